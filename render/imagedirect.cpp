// An application's JPEG image, handed over in parts by the direct-image
// escape, written as one image with JPEG data.
#include <string.h>

#include "render/clip.h"
#include "render/escape.h"
#include "render/image.h"
#include "render/path.h"
#include "render/xl/xlgfx.h"
#include "render/xl/xlop.h"
#include "render/xl/xltags.h"
#include "orvu/bytes.h"

namespace {

// Writes a JPEG as a single PCL XL image whose data may arrive over several calls. The first part
// makes begin set the clip, paint state, page turn and cursor and announce the total data size;
// each part then adds its bytes, and the last closes the image and turns the page back. If the
// parts stop early, img_FinishDirectImage uses the counts in p->pesc to fill up the announced size
// and close it.
constexpr BYTE kSRGB = 6;  // ColorSpace eSRGB
constexpr BYTE kImageKind = 2;
// The last field read is the four-byte value at offset 28.
constexpr DWORD kHeaderBytes = 32;

// The image's opening operators, from its header and first bytes.
int begin(PDEV *p, const BYTE *h, const BYTE *data, DWORD dataBytes, DWORD total, WORD rotation, const SHORT *clip) {
  XlOutput *o = &p->out;
  const LONG x = SHORT(le_Get16(h, 4)), y = SHORT(le_Get16(h, 6));
  const WORD dw = le_Get16(h, 8), dh = le_Get16(h, 10), sw = le_Get16(h, 16), sh = le_Get16(h, 18);
  LONG ox, oy;
  // The cursor is given in the turned page's coordinates. At 180, a 200 by 80 image at (100, 50)
  // starts at (-300, -130). Other angles fail before anything is written.
  switch (rotation) {
    case 0: ox = x, oy = y; break;
    case 90: ox = y, oy = -LONG(dh) - x; break;
    case 180: ox = -LONG(dw) - x, oy = -LONG(dh) - y; break;
    case 270: ox = -LONG(dw) - y, oy = x; break;
    default: return -1;
  }
  const RECTL bounds{x, y, x + LONG(dw), y + LONG(dh)};
  if (clip) {
    CLIPOBJ c{};
    c.iDComplexity = DC_RECT;
    c.rclBounds = RECTL{clip[0], clip[1], clip[2], clip[3]};
    if (!bDoClipObj(p, &c, &bounds)) return -1;
  } else if (!bDoClipObj(p, nullptr, &bounds)) {
    return -1;
  }
  xl_setfillmode(o, xl::eEvenOdd);
  xl_setpainttxmode(o, 0);
  xl_setsourcetxmode(o, 0);
  // The operation code is the third byte: 0x00CC0020 gives 0xCC.
  xl_setrop(o, (le_Get32(h, 28) >> 16) & 0xFF);
  const BYTE space = pesc_JpegComponents(data, dataBytes) == 1 ? BYTE(xl::eGray) : kSRGB;
  if (xl_setcolorspace_simple(o, kImageKind, space)) return -1;
  // Follows the clip, which uses unturned coordinates, and precedes the cursor, which uses turned
  // ones.
  if (rotation) xl_setpagerotation(o, SHORT(360 - rotation));
  if (xl_setcursor(o, ox, oy)) return -1;
  if (xl_beginimage(o, xl::eDirectPixel, xl::e8Bit, sw, sh, dw, dh)) return -1;
  return xl_readimage_hdr(o, 0, sh, xl::eJPEGCompression, 0, total);
}

}  // namespace

int img_FinishDirectImage(PDEV *p) {
  if (!p) return -1;
  PEscState &s = p->pesc;
  const bool open = s.currentImage != 0 && s.imageWritten;
  // Cleared before any output, so a failed write does not leave the image marked open.
  s.currentImage = 0;
  s.imageWritten = 0;
  if (!open) return 0;
  static const BYTE zeros[4096] = {};
  // 10000 missing bytes go out as 4096, 4096 and 1808.
  for (DWORD left = s.imageTotal - s.imageReceived; left > 0;) {
    const DWORD n = left < sizeof zeros ? left : DWORD(sizeof zeros);
    if (xl_readrastpattern_data(&p->out, zeros, n)) return -1;
    left -= n;
  }
  if (xl_endimage(&p->out)) return -1;
  if (s.imageRotation) xl_setpagerotation(&p->out, SHORT(s.imageRotation));
  return 0;
}

int img_WriteDirectImage(PDEV *p, const BYTE *header, DWORD headerBytes, const BYTE *data, DWORD dataBytes, DWORD total,
                     WORD rotation, const SHORT *clip, BOOL first, BOOL last) {
  // The header is required with every part, though only the first part's is read.
  if (!gfx_State(p) || !header || headerBytes < kHeaderBytes || (dataBytes && !data)) return -1;
  if (first && begin(p, header, data, dataBytes, total, rotation, clip) != 0) return -1;
  if (dataBytes && xl_readrastpattern_data(&p->out, data, dataBytes)) return -1;
  if (last) {
    if (xl_endimage(&p->out)) return -1;
    // Completes the full turn: 270 at the start, then 90.
    if (rotation) xl_setpagerotation(&p->out, SHORT(rotation));
  }
  return 0;
}
