// A device of the sample printer inside an open page, whose PCL XL goes to
// a memory sink with the graphics layer's state cache, and helpers that
// build engine objects and read the operators back.
#pragma once

#include <vector>

#include "render/brush.h"
#include "render/clip.h"
#include "render/path.h"
#include "render/xl/xlgfx.h"
#include "tests/render/kmfixture.h"
#include "tests/render/xl/xlreader.h"
#include "win/hostengine.h"

namespace gfxtest {

using Ops = std::vector<xltest::Operator>;

// The nth operator of a tag (null: none), and how many there are.
inline const xltest::Operator *Find(const Ops &ops, BYTE tag, size_t nth = 0) {
  for (const auto &o : ops)
    if (o.tag == tag && nth-- == 0) return &o;
  return nullptr;
}
inline size_t Count(const Ops &ops, BYTE tag) {
  size_t n = 0;
  for (const auto &o : ops) n += o.tag == tag;
  return n;
}

inline POINTFIX fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// A path of subpaths of device-pixel points; closed ones get a close figure.
struct Sub {
  std::vector<POINTFIX> pts;  // first is the move
  bool closed = false;
  bool bezier = false;
};
PATHOBJ *MakePath(const std::vector<Sub> &subs);
CLIPOBJ *MakeClip(const std::vector<RECTL> &rects);

inline LINEATTRS Cosmetic(LONG width = 1) {
  LINEATTRS la{};
  la.iJoin = JOIN_MITER;
  la.iEndCap = ENDCAP_BUTT;
  la.elWidth.l = width;
  la.eMiterLimit = 10;
  return la;
}

class GfxTest : public kmtest::KmTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The operators written since the last call (the stream must read).
  std::vector<xltest::Operator> Take();
  std::vector<BYTE> TakeTags();

  XlMemorySink sink_;
  std::vector<PATHOBJ *> paths_;
  std::vector<CLIPOBJ *> clips_;
  std::vector<BRUSHOBJ *> brushes_;
  PATHOBJ *Path(const std::vector<Sub> &subs) { return paths_.emplace_back(MakePath(subs)); }
  CLIPOBJ *Clip(const std::vector<RECTL> &rects) { return clips_.emplace_back(MakeClip(rects)); }
  BRUSHOBJ *Solid(COLORREF c) { return brushes_.emplace_back(HostEngCreateSolidBrush(c, c)); }
};

}  // namespace gfxtest
