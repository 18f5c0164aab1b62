/*
 * Starts a document whose output then goes to memory, and turns lists of points and rectangles
 * into engine paths and clips. Order counts in SetUp: what the job start wrote is flushed before
 * the output is pointed at the sink, so it stays out of what tests read. Take parses the sink and
 * empties it, so a call sees what was written since the one before.
 */
#include "tests/render/gfxfixture.h"

namespace gfxtest {

PATHOBJ *MakePath(const std::vector<Sub> &subs) {
  PATHOBJ *ppo = EngCreatePath();
  for (const Sub &s : subs) {
    // The first point is read unchecked, so a subpath needs at least one; a lone point is just a
    // move.
    PATHOBJ_bMoveTo(ppo, s.pts[0]);
    std::vector<POINTFIX> rest(s.pts.begin() + 1, s.pts.end());
    if (!rest.empty()) {
      if (s.bezier)
        PATHOBJ_bPolyBezierTo(ppo, rest.data(), ULONG(rest.size()));
      else
        PATHOBJ_bPolyLineTo(ppo, rest.data(), ULONG(rest.size()));
    }
    if (s.closed) PATHOBJ_bCloseFigure(ppo);
  }
  return ppo;
}

CLIPOBJ *MakeClip(const std::vector<RECTL> &rects) {
  CLIPOBJ *c = EngCreateClip();
  HostEngClipSetRects(c, rects.data(), ULONG(rects.size()));
  return c;
}

void GfxTest::SetUp() {
  KmTest::SetUp();
  if (HasFatalFailure()) return;
  gfx_Register();  // over the fixture's stand-in
  ASSERT_TRUE(DDI_DrvStartDoc(Surface(p_), const_cast<LPWSTR>(u"doc"), 1));
  ASSERT_EQ(jobCtrl_informStartDDI(p_), 0);
  psflush(p_);
  xl_output_initMemory(&p_->out, &sink_, XL_SIDE_RENDERER, nullptr);
  ASSERT_EQ(gfx_InitPage(p_), 0);
  ASSERT_NE(p_->out.cache, nullptr);
}

void GfxTest::TearDown() {
  for (PATHOBJ *p : paths_) EngDeletePath(p);
  for (CLIPOBJ *c : clips_) EngDeleteClip(c);
  for (BRUSHOBJ *b : brushes_) HostEngDeleteBrush(b);
  if (p_) gfx_Release(p_);
  KmTest::TearDown();
}

std::vector<xltest::Operator> GfxTest::Take() {
  auto r = xltest::readXl(sink_.bytes, xltest::ReadMode::Operators);
  EXPECT_TRUE(r.ok) << r.error << " at " << r.errorOffset;
  sink_.bytes.clear();
  return r.ops;
}

std::vector<BYTE> GfxTest::TakeTags() {
  std::vector<BYTE> t;
  for (const auto &o : Take()) t.push_back(o.tag);
  return t;
}

}  // namespace gfxtest
