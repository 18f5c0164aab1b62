// The installed fonts of the host's GDI and the realisation of a LOGFONTW
// as a FreeType face at a pixel size. Called with gdi::Lock() held.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fontface.h"
#include "win/wingdi.h"

namespace gdi {

struct InstalledFace {
  FaceInfo info;
  // Unix path of the file in the fonts folder; shared, so that text handed
  // to a device outside the lock holds it without a copy per call.
  std::shared_ptr<const std::string> path;
};

// The faces of the fonts folder of the current host root, in file-name
// order, filled and read on first use.
const std::vector<InstalledFace> &InstalledFaces();

// A font made ready to measure and draw: the pixel metrics of a TEXTMETRICW.
struct Realized {
  const InstalledFace *face = nullptr;
  FT_Face ft = nullptr;  // sized to ppem; valid until the next call here
  LONG ppem = 0;
  LONG xppem = 0;  // the em's width: ppem unless the font asks for a width
  LONG ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  LONG avgWidth = 0, maxWidth = 0;
  LONG weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  BYTE charSet = ANSI_CHARSET;
  FT_UInt sizeW = 0, sizeH = 0;  // the pixel size asked of ft for it
};

// The installed face nearest to the LOGFONTW (its family, else the default
// family), sized. False with ERROR_FILE_NOT_FOUND when no font is installed.
bool Realize(const LOGFONTW &lf, Realized *r);

// The glyph's hinted advance in pixels at the realised size (set again on
// the face when another size was set since), -1 when FreeType cannot load
// it. Asked with the face untransformed.
LONG Advance(const Realized &r, char32_t c);

// Moves on whenever the faces are read anew (a face's address may then be
// another face's).
uint64_t FacesSerial();

// The character sets a face is enumerated under, from its code-page bits.
struct CharSetName {
  BYTE charSet;
  const char16_t *script;
};
std::vector<CharSetName> CharSetsOf(const FaceInfo &f);

// Copies the UTF-16 string into a fixed field, truncated, NUL-ended.
void CopyName(WCHAR *dst, size_t cap, const std::u16string &s);
bool SameName(const std::u16string &a, const WCHAR *b);

}  // namespace gdi

namespace gdi {
// The text metrics of a realised font (text.cpp), shared with enumeration.
void FillTextMetric(const Realized &r, NEWTEXTMETRICW *tm);
}  // namespace gdi
