// Print-time overlays: placing stamp and header/footer texts on the sheet.
#include "ui/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/docevent.h"
#include "ui/uiescape.h"
#include "win/winuser.h"

namespace orvu::ui {

namespace {
constexpr double kPi = 3.1415926536;
constexpr int64_t kMaxPlacements = 0x7FFFFFF;
// Columns times rows may reach this and no more: 128 by 128 tiles still pass in wml_create_wmc,
// 129 by 128 do not.
constexpr uint32_t kMaxTiles = 16384;

// Tiles along one axis: enough to cover the area, none beyond it.
bool TileCount(double area, double step, uint16_t *count) {
  // The comparisons are negated so that a NaN fails them too; an ordinary step <= 0 test would let
  // it through.
  if (!(step > 0) || !(area >= 0) || !std::isfinite(area)) return false;
  double n = std::floor(area / step);
  // A remainder needs one more tile, an exact fit does not: area 1000 with step 300 gives 3, then
  // 4 because 900 < 1000, while area 900 stays at 3. An area of 0 gives no tiles.
  if (n * step < area) n += 1;
  // WmlMatrix holds the count in 16 bits, so a larger one must be refused before the cast cuts it.
  if (n > 0xFFFF) return false;
  *count = static_cast<uint16_t>(n);
  return true;
}
// A text field of the block: up to its size, not past its end even when
// the renderer left it unterminated.
std::u16string Field(const uint8_t *block, size_t off, size_t chars) {
  std::u16string s;
  for (size_t i = 0; i < chars; ++i) {
    char16_t ch;
    memcpy(&ch, block + off + 2 * i, 2);
    if (!ch) break;
    s.push_back(ch);
  }
  return s;
}
// Rounded a * b / c, as the points-to-pixels conversions want it; held
// within what a LONG can take either way round (a job's font size can be
// any number, and the result is negated).
LONG MulDivRound(LONG a, LONG b, LONG c) {
  if (c == 0) return -1;
  int64_t p = int64_t{a} * b;
  int64_t q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                  : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
  return static_cast<LONG>(std::clamp<int64_t>(q, -INT32_MAX, INT32_MAX));
}
}  // namespace

// Everything but height and width is copied, so the escapement that turns the text stays in the
// font. A positive point height becomes negative, which GDI reads as character height without
// internal leading: 10 points at 600 dots per inch give -83.
int stpMakeLOGFONT(int resolution, const LOGFONTW *points, LOGFONTW *device) {
  if (!points || !device) return 0;
  *device = *points;
  device->lfHeight = -MulDivRound(points->lfHeight, resolution, 72);
  device->lfWidth = -MulDivRound(points->lfWidth, resolution, 72);
  return 1;
}

// The pen is a share of the font's pixel height, cut to whole pixels: 72 points at 600 dots per
// inch are 600 pixels, so 36 for a normal weight. Only a weight of exactly FW_BOLD gets the wider
// share.
int FramePenWidth(LONG heightPoints, int resolution, LONG weight) {
  return static_cast<int>(MulDivRound(heightPoints, resolution, 72) * (weight == FW_BOLD ? 0.07 : 0.06));
}

// A rectangle leaves a tenth of the text size free on either side, so text of 300 by 100 with a
// pen of 10 needs 370 by 130. A circle must enclose the text's corners, so its diameter is the
// diagonal plus the pen on both sides: 300 by 400 with a pen of 10 gives 520. An unknown type
// leaves the outputs untouched.
int GetFrameBBoxSize(int frameType, float textW, float textH, int penWidth, float *boxW, float *boxH) {
  if (!boxW || !boxH) return 0;
  if (frameType == WML_FRAME_RECT) {
    *boxW = textW * 1.2f + penWidth;
    *boxH = textH * 1.2f + penWidth;
    return 1;
  }
  if (frameType == WML_FRAME_CIRCLE) {
    *boxW = *boxH = std::sqrt(textW * textW + textH * textH) + 2.0f * penWidth;
    return 1;
  }
  return 0;
}

// GDI centres a wide pen on the line it draws, so the outline is moved in by half the pen to keep
// the stroke inside the box. With a box width of 370 and a pen of 10, the corners lie at 5 and 365
// before turning. The same matrix and index as for the text keep the two together.
int GetFramePoint(const WmlMatrix *m, int frameType, WmlPoint origin, float boxW, float boxH, int penWidth,
                  int32_t index, POINT out[4]) {
  if (!m || !out) return -1;
  const float p = static_cast<float>(penWidth / 2);
  auto at = [&](float x, float y, POINT *pt) {
    WmlPoint in{origin.x + x, origin.y + y}, o;
    if (wml_transPos(m, &in, index, &o) != 0) return false;
    pt->x = static_cast<LONG>(o.x);
    pt->y = static_cast<LONG>(o.y);
    return true;
  };
  if (frameType == WML_FRAME_RECT) {
    const float r = p + boxW - penWidth, b = p + boxH - penWidth;
    return at(p, p, &out[0]) && at(r, p, &out[1]) && at(r, b, &out[2]) && at(p, b, &out[3]) ? 1 : -1;
  }
  if (frameType == WML_FRAME_CIRCLE) {
    // Turning does not change a circle, so only its centre goes through the matrix; the bounding
    // rectangle is then built upright around it, as Ellipse needs.
    WmlPoint in{origin.x + boxW / 2, origin.y + boxH / 2}, c;
    if (wml_transPos(m, &in, index, &c) != 0) return -1;
    out[0] = {static_cast<LONG>(c.x - boxW / 2 + p), static_cast<LONG>(c.y - boxH / 2 + p)};
    out[1] = {static_cast<LONG>(c.x + boxW / 2 - p), static_cast<LONG>(c.y + boxH / 2 - p)};
    return 1;
  }
  return 0;
}

// The six positions run parallel to the six items, and items that share a position become one
// line. If the first item and the page number share one, the text is "first : 3" for page 3 and an
// empty suffix. The block is read with memcpy, so it needs no alignment.
std::vector<HeaderFooterText> HeaderFooterLines(const uint8_t *block, size_t size, const std::u16string &pageSuffix) {
  std::vector<HeaderFooterText> lines;
  if (!block || size < HF_BLOCK_SIZE) return lines;
  DWORD on;
  memcpy(&on, block + HF_OFF_SWITCH, 4);
  if (!on) return lines;
  uint16_t pos[6];
  memcpy(pos, block + HF_OFF_POSITIONS, sizeof pos);
  uint16_t page;
  memcpy(&page, block + HF_OFF_PAGE, 2);
  std::u16string items[6] = {
      Field(block, HF_OFF_USER, HF_USER_CHARS),
      Field(block, HF_OFF_USERHOST, HF_USERHOST_CHARS),
      Field(block, HF_OFF_DOCNAME, HF_DOCNAME_CHARS),
      {},
      Field(block, HF_OFF_DATE, HF_DATE_CHARS),
      Field(block, HF_OFF_TIME, HF_TIME_CHARS),
  };
  for (char ch : std::to_string(page)) items[3].push_back(static_cast<char16_t>(ch));
  items[3] += pageSuffix.substr(0, 20);
  constexpr uint16_t kNotPrinted = 0xFFFF;
  // An item takes in all later items at its position and marks them as not printed, so the outer
  // loop does not give them a line of their own. The line thus stands where its first item stood.
  for (int i = 0; i < 6; ++i) {
    if (pos[i] == kNotPrinted) continue;
    HeaderFooterText line{pos[i], items[i]};
    for (int j = i + 1; j < 6; ++j) {
      if (pos[j] != pos[i]) continue;
      // Only an empty second item is joined without its separator; any other empty item still adds
      // " : ".
      if (!(j == 1 && items[j].empty())) line.text += u" : " + items[j];
      pos[j] = kNotPrinted;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The box is turned about its top left corner, which would push part of it out of the area, so tx
// and ty bring the turned bounds (b by cc) back to start at 0, 0. Code 0 then tiles these bounds
// over the area, and any other code places them once. The angle is in whole degrees, and the
// bounds formulas are meant for -90 to 90.
int wml_create_wmc(float areaW, float areaH, float boxW, float boxH, int16_t angle, int frameType, uint16_t code,
                   WmlMatrix *out) {
  if (!out) return -1;
  const double rad = angle * kPi / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  const double w = boxW, h = boxH;
  double b, cc, tx, ty;
  // A circle keeps its bounds at any angle, so the offset only has to hold the centre still while
  // the text inside turns.
  if (frameType == WML_FRAME_CIRCLE) {
    b = w;
    cc = h;
    tx = -((c * w / 2 + s * h / 2) - w / 2);
    ty = -((-s * w / 2 + c * h / 2) - h / 2);
  } else if (angle < 0) {
    const double s2 = std::sin(-rad), c2 = std::cos(-rad);
    b = c2 * w + s2 * h;
    cc = s2 * w + c2 * h;
    tx = s2 * h;
    ty = 0;
  } else {
    // A positive angle turns the text counterclockwise on a y axis that grows downward, so its end
    // rises and the start must move down by s * w. At 90 degrees a 200 by 50 box has bounds of 50
    // by 200 and ty = 200. A negative angle instead moves the start right by the turned height.
    b = c * w + s * h;
    cc = s * w + c * h;
    tx = 0;
    ty = s * w;
  }
  // Filled locally, so a return of -1 leaves the caller's matrix as it was. With a nonzero code,
  // columns and rows stay 0, which wml_transPos takes as a single placement.
  WmlMatrix m;
  if (code != 0) {
    // This digit of the code picks the horizontal place: 2 is the centre, 3 the right edge,
    // anything else the left. The lowest digit does the same for middle, bottom and top. On an
    // area 1000 wide, bounds of 200 with code 0x302 start 800 from the left, halfway down.
    switch (code & 0xF00) {
      case 0x200: tx += areaW / 2.0 - b / 2; break;
      case 0x300: tx += areaW - b; break;
      default: break;
    }
    switch (code & 0xF) {
      case 2: ty += areaH / 2.0 - cc / 2; break;
      case 3: ty += areaH - cc; break;
      default: break;
    }
  } else {
    // An empty or endless box would tile without end.
    if (!TileCount(areaW, b, &m.columns) || !TileCount(areaH, cc, &m.rows)) return -1;
    // A stamp of the smallest sensible size tiles a few thousand times on
    // the largest paper; a box so small that it tiles far more is bad input,
    // and its text calls would hold the page for minutes.
    if (uint32_t(m.columns) * m.rows > kMaxTiles) return -1;
    m.stepX = static_cast<float>(b);
    m.stepY = static_cast<float>(cc);
  }
  m.m0 = static_cast<float>(c);
  m.m1 = static_cast<float>(s);
  m.m2 = static_cast<float>(-s);
  m.m3 = static_cast<float>(c);
  m.tx = static_cast<float>(tx);
  m.ty = static_cast<float>(ty);
  *out = m;
  if (code != 0) return 1;
  int64_t n = int64_t{m.columns} * m.rows;
  return static_cast<int>(n > kMaxPlacements ? kMaxPlacements : n);
}

// Turns the point first and adds the tile step afterwards, so the tile grid itself stays upright.
// A caller passes a point inside the box, such as the text origin or a frame corner.
int wml_transPos(const WmlMatrix *m, const WmlPoint *in, int32_t index, WmlPoint *out) {
  if (!m || !in || !out) return -1;
  float x = in->x * m->m0 + in->y * m->m1 + m->tx;
  float y = in->x * m->m2 + in->y * m->m3 + m->ty;
  if (m->columns || m->rows) {
    // Tiles are counted along the rows: with 4 columns, index 5 is column 1 of row 1. This check
    // must stay ahead of the division, because with 0 columns no index passes and the modulo is
    // never reached. A single placement ignores the index.
    if (index < 0 || int64_t{index} >= int64_t{m->columns} * m->rows) return -1;
    x += static_cast<float>(index % m->columns) * m->stepX;
    y += static_cast<float>(index / m->columns) * m->stepY;
  }
  out->x = x;
  out->y = y;
  return 0;
}

}  // namespace orvu::ui

// ---- the drawers ---------------------------------------------------------------------

namespace orvu::ui {

namespace {

constexpr WORD kSetResolution = 20;
// Setting numbers looked up in the job's DEVMODE. They hold different types of value, so Number,
// Font or Text must be chosen to suit the setting.
constexpr WORD kSetStampText = 299, kSetStampColor = 301, kSetStampFrame = 302, kSetStampPlace = 303,
               kSetStampFont = 304, kSetStampTile = 1288;
constexpr WORD kSetHeaderFont = 357, kSetHeaderColor = 373;
constexpr UINT kPageSuffix = 5145;
constexpr size_t kStampTextChars = 128;

// A device coordinate from placement arithmetic; false when it is no number
// or lies beyond what a page can take (settings from a job can say anything).
bool DeviceUnits(double v, int32_t *out) {
  constexpr double kLimit = 1 << 28;
  if (!(v > -kLimit && v < kLimit)) return false;
  *out = int32_t(v);
  return true;
}

// ExtEscape returns 0 for an escape that is not supported and a negative value on error, which is
// why callers treat anything <= 0 as failure.
int Esc(HDC hdc, int code, DWORD cbIn, const void *in, DWORD cbOut, void *out) {
  return ExtEscape(hdc, code, int(cbIn), static_cast<LPCSTR>(in), int(cbOut), static_cast<LPSTR>(out));
}

// A drawing mode of the renderer switched on (1) or off (0).
int DrawMode(HDC hdc, int code, DWORD on) {
  DWORD before = 0;
  return Esc(hdc, code, 4, &on, 4, &before);
}

// The cell holds the value itself for numeric types but an address for strings and fonts, so those
// two are refused before the conversion.
bool Number(uint8_t *dm, WORD id, DWORD *out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, dm, nullptr, &type, &size, &cell) != DMA_OK || type == DDM_TYPE_STRING ||
      type == DDM_TYPE_FONT)
    return false;
  *out = cdmDmConvertDWORD(type, cell);
  return true;
}

// A text setting, bounded by its own size (its bytes may lie unaligned).
bool Text(uint8_t *dm, WORD id, std::u16string *out, size_t chars) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, dm, nullptr, &type, &size, &cell) != DMA_OK || type != DDM_TYPE_STRING || !cell)
    return false;
  const auto *b = reinterpret_cast<const uint8_t *>(cell);
  out->clear();
  // Both bytes of a character must lie within the size, so an odd last byte is ignored: a size of
  // 5 yields at most 2 characters.
  for (size_t i = 0; i < chars && 2 * i + 1 < size; ++i) {
    char16_t ch;
    memcpy(&ch, b + 2 * i, 2);
    if (!ch) break;
    out->push_back(ch);
  }
  return true;
}

// The size is checked before copying a whole LOGFONTW, and the face name gets a terminator in case
// the job's bytes have none.
bool Font(uint8_t *dm, WORD id, LOGFONTW *out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, dm, nullptr, &type, &size, &cell) != DMA_OK || type != DDM_TYPE_FONT || !cell ||
      size < sizeof(LOGFONTW))
    return false;
  memcpy(out, reinterpret_cast<const void *>(cell), sizeof *out);
  out->lfFaceName[LF_FACESIZE - 1] = 0;
  return true;
}

// The job's resolution as the renderer takes it: a print quality that is
// no number of dots (a draft or high level) is its 600 dots per inch.
int Resolution(uint8_t *dm) {
  DWORD r = 0;
  if (!Number(dm, kSetResolution, &r)) return 0;
  return LONG(r) > 0 ? int(r) : 600;
}

// Infinity and NaN become 0 so that the sizes and tile counts worked out from the page information
// start from finite numbers.
float InfoFloat(const uint8_t *info, size_t off) {
  float f;
  memcpy(&f, info + off, 4);
  return std::isfinite(f) ? f : 0.0f;
}

}  // namespace

// After three 4-byte flags the information holds two rectangles of four floats, at bytes 12 and
// 28, the second ending at byte 44. Taking the absolute difference makes the size independent of
// which edge comes first.
int GetImageableSize(const uint8_t info[44], int areaSwitch, float *width, float *height) {
  if (!info || !width || !height) return 0;
  const size_t at = areaSwitch ? 12 : 28;
  *width = std::fabs(InfoFloat(info, at + 8) - InfoFloat(info, at));
  *height = std::fabs(InfoFloat(info, at + 12) - InfoFloat(info, at + 4));
  return 1;
}

// Only measures, so the caller must have selected the font into the DC already. DT_NOPREFIX keeps
// an ampersand as text; otherwise it would be measured as an underline mark. For an italic font, a
// height of 100 adds about 27 to the width.
int GetTextBBoxSize(HDC hdc, LPCWSTR text, BOOL italic, float *width, float *height) {
  if (!hdc || !text || !width || !height) return 0;
  RECT rc{0, 0, 0, 0};
  if (DrawTextW(hdc, text, -1, &rc, DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE | DT_NOPREFIX) <= 0) return 0;
  *width = float(rc.right - rc.left);
  *height = float(rc.bottom - rc.top);
  // The slant of an italic font reaches past its advance.
  if (italic) *width += *height * 0.2679492f;
  return 1;
}

// A LOGFONT height may be negative, so its sign is dropped before the width is taken from it.
int MakeFramePen(COLORREF color, const LOGFONTW *points, int resolution, LOGPEN *pen) {
  if (!points || !pen) return 0;
  *pen = {PS_SOLID, {FramePenWidth(std::labs(points->lfHeight), resolution, points->lfWeight), 0}, color};
  return 1;
}

// Ellipse takes only points 0 and 1, as opposite corners. The current pen and brush do the
// drawing, so the caller must have selected a hollow brush to get a bare outline.
int DrawFrame(HDC hdc, int frameType, const POINT pts[4]) {
  if (frameType == WML_FRAME_RECT) return Polygon(hdc, pts, 4) ? 1 : -1;
  if (frameType == WML_FRAME_CIRCLE) return Ellipse(hdc, pts[0].x, pts[0].y, pts[1].x, pts[1].y) ? 1 : -1;
  return 0;
}

// Measures the text, has wml_create_wmc lay it out, then prints text and frame for one placement
// at a time. Code 0 tiles. A failure part way returns -1, but the placements already printed stay
// on the page.
int PrintWaterMark(HDC hdc, const uint8_t info[44], int resolution, uint16_t code, const LOGFONTW *points,
                   LPCWSTR text, COLORREF color, int frameType, int areaSwitch) {
  if (!hdc || !info || !points || !text || resolution <= 0) return -1;
  const int saved = SaveDC(hdc);
  if (saved <= 0) return -1;
  // MM_TEXT makes one unit one pixel with y growing downward, which the sizes and the rotation
  // below assume. The clip region is dropped so that what the page set does not cut the overlay.
  SetMapMode(hdc, MM_TEXT);
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
  SetViewportOrgEx(hdc, 0, 0, nullptr);
  SetBkMode(hdc, TRANSPARENT);
  SelectClipRgn(hdc, nullptr);
  int result = -1;
  HFONT font = nullptr;
  HPEN pen = nullptr;
  HGDIOBJ oldFont = nullptr, oldPen = nullptr, oldBrush = nullptr;
  const bool framed = frameType == WML_FRAME_RECT || frameType == WML_FRAME_CIRCLE;
  // The loop runs once; it exists so that any failure can break out to the clean-up below with
  // result still -1.
  do {
    LOGFONTW device;
    stpMakeLOGFONT(resolution, points, &device);
    font = CreateFontIndirectW(&device);
    // The font must be selected before the measuring, which uses whatever font the DC holds.
    if (!font || !(oldFont = SelectObject(hdc, font))) break;
    float w = 0, h = 0, areaW = 0, areaH = 0;
    if (!GetTextBBoxSize(hdc, text, device.lfItalic, &w, &h) || !GetImageableSize(info, areaSwitch, &areaW, &areaH))
      break;
    POINT org{0, 0};
    GetWindowOrgEx(hdc, &org);
    float boxW = w, boxH = h;
    int penWidth = 0;
    WmlPoint textAt{0, 0};
    if (framed) {
      LOGPEN lp;
      MakeFramePen(color, points, resolution, &lp);
      penWidth = int(lp.lopnWidth.x);
      pen = CreatePenIndirect(&lp);
      // The frame is drawn after its text, so a filled brush would paint over the text. The hollow
      // brush is a stock object and is therefore not deleted at the end.
      if (!pen || !(oldPen = SelectObject(hdc, pen)) || !(oldBrush = SelectObject(hdc, GetStockObject(HOLLOW_BRUSH))))
        break;
      GetFrameBBoxSize(frameType, w, h, penWidth, &boxW, &boxH);
      // Centres the text in its box: text of 300 by 100 in a box of 370 by 130 starts at 35, 15.
      textAt = {(boxW - w) / 2, (boxH - h) / 2};
    }
    WmlMatrix m;
    // The escapement counts tenths of a degree, so 450 becomes 45.
    const int count = wml_create_wmc(areaW, areaH, boxW, boxH, int16_t(points->lfEscapement / 10), frameType, code, &m);
    if (count < 0) break;
    // GDI subtracts the window origin from logical coordinates; adding it to the offset here
    // cancels that.
    m.tx += float(org.x);
    m.ty += float(org.y);
    SetROP2(hdc, R2_COPYPEN);
    SetTextColor(hdc, color);
    WmlPoint first;
    if (wml_transPos(&m, &textAt, 0, &first) != 0) break;
    const int len = int(std::char_traits<char16_t>::length(text));
    int i = 0;
    for (; i < count; ++i) {
      WmlPoint at;
      if (wml_transPos(&m, &textAt, i, &at) != 0) break;
      // The renderer moves the stamp sheet; the text goes where the move
      // leaves it.
      int32_t offset[2] = {0, 0};
      // When tiling, the offset is the distance from the first tile, so the text keeps the same
      // coordinates throughout: with the first tile at 40, 60 and the next at 340, 60, the sheet
      // moves by 300, 0 and the text is again drawn at 40, 60. A single placement on the paper
      // extents moves by its whole position. One on the printable area does not move.
      bool moved = code == 0 || areaSwitch == 0;
      if (code == 0) {
        if (!DeviceUnits(double(at.x) - first.x, &offset[0]) || !DeviceUnits(double(at.y) - first.y, &offset[1])) break;
      } else if (areaSwitch == 0) {
        if (!DeviceUnits(first.x, &offset[0]) || !DeviceUnits(first.y, &offset[1])) break;
      }
      int32_t tx = 0, ty = 0;
      if (!DeviceUnits(double(at.x) - offset[0], &tx) || !DeviceUnits(double(at.y) - offset[1], &ty)) break;
      if (moved && Esc(hdc, ESC_SETPAPEROFFSET, 8, offset, 0, nullptr) <= 0) break;
      if (!TextOutW(hdc, tx, ty, text, len)) break;
      if (framed) {
        POINT pts[4] = {};
        if (GetFramePoint(&m, frameType, WmlPoint{0, 0}, boxW, boxH, penWidth, i, pts) != 1) break;
        bool inside = true;
        // The frame points need the same offset taken off as the text, or the frame would part
        // from it. One point out of range spoils the whole frame, and nothing is drawn from it.
        for (POINT &p : pts) {
          int32_t x = 0, y = 0;
          inside = inside && DeviceUnits(double(p.x) - offset[0], &x) && DeviceUnits(double(p.y) - offset[1], &y);
          p = {x, y};
        }
        if (!inside || DrawFrame(hdc, frameType, pts) != 1) break;
      }
    }
    // Any break inside the loop leaves i below count, so only a full run counts as success.
    if (i == count) result = 1;
  } while (false);
  // The old objects go back first, because a pen or font must not be deleted while it is selected
  // in a DC. RestoreDC then undoes the mapping, clip and colour changes.
  if (oldBrush) SelectObject(hdc, oldBrush);
  if (oldPen) SelectObject(hdc, oldPen);
  if (oldFont) SelectObject(hdc, oldFont);
  if (pen) DeleteObject(pen);
  if (font) DeleteObject(font);
  RestoreDC(hdc, saved);
  return result;
}

// Stamp mode is switched on before the settings are read and, once on, is switched off on every
// way out. A setting that is missing or of the wrong type means nothing is drawn and -1 is
// returned.
int PrintStamp(HDC hdc, uint8_t *devmode, const uint8_t info[44]) {
  if (!hdc || !devmode || !info) return -1;
  if (DrawMode(hdc, ESC_GETSETSTAMPMODE, 1) <= 0) return -1;
  int result = -1;
  const int resolution = Resolution(devmode);
  DWORD tile = 0, place = 0, color = 0, frame = 0;
  LOGFONTW font;
  std::u16string text;
  if (resolution > 0 && Number(devmode, kSetStampTile, &tile) &&
      Number(devmode, kSetStampPlace, &place) && Number(devmode, kSetStampColor, &color) &&
      Number(devmode, kSetStampFrame, &frame) && Font(devmode, kSetStampFont, &font) &&
      Text(devmode, kSetStampText, &text, kStampTextChars)) {
    // Tiled stamps cover the whole sheet; a single one sits in the
    // printable area.
    const bool tiled = tile != 0;
    // Only the low 16 bits of the place are passed on. A frame value other than rectangle or
    // circle prints the text without a frame.
    result = PrintWaterMark(hdc, info, resolution, tiled ? 0 : uint16_t(place), &font, text.c_str(), color,
                            int(frame), tiled ? 0 : 1);
  }
  DrawMode(hdc, ESC_GETSETSTAMPMODE, 0);
  return result;
}

int HeaderFooter(HDC hdc, uint8_t *devmode, const uint8_t info[44]) {
  if (!hdc || !devmode || !info) return -1;
  uint8_t block[HF_BLOCK_SIZE] = {};
  if (Esc(hdc, ESC_GETHEADERFOOTER, 0, nullptr, HF_BLOCK_SIZE, block) <= 0) return -1;
  DWORD on = 0;
  memcpy(&on, block + HF_OFF_SWITCH, 4);
  // A switched-off header is a success, and it returns before the drawing mode is touched.
  if (!on) return 1;
  if (DrawMode(hdc, ESC_GETSETHEADERMODE, 1) <= 0) return -1;
  int result = -1;
  const int resolution = Resolution(devmode);
  DWORD color = 0;
  LOGFONTW font;
  if (resolution > 0 && Number(devmode, kSetHeaderColor, &color) &&
      Font(devmode, kSetHeaderFont, &font)) {
    // Holds 20 characters and a terminator, matching the 20 that HeaderFooterLines takes. If the
    // resource cannot be loaded the suffix stays empty and the page number stands alone.
    WCHAR suffix[21] = {};
    HMODULE res = resource_get_hInstance();
    if (res) LoadStringW(res, kPageSuffix, suffix, 21);
    // Set before the loop so that a block without any printed item counts as success.
    result = 1;
    for (const HeaderFooterText &line : HeaderFooterLines(block, sizeof block, suffix)) {
      // A header line has one place; place 0 would tile it over the sheet.
      if (line.position == 0) {
        result = -1;
        break;
      }
      result = PrintWaterMark(hdc, info, resolution, line.position, &font, line.text.c_str(), color,
                              WML_FRAME_NONE, 0);
      if (result != 1) break;
    }
  }
  DrawMode(hdc, ESC_GETSETHEADERMODE, 0);
  return result;
}

}  // namespace orvu::ui

// Which overlays the renderer says are due at the end of a page (0) or of
// the document (1). At the end of the document a partly filled sheet gets
// one more page for them.
int stampCheckAndCall(HANDLE, HDC hdc, DWORD endOfDocument) {
  using namespace orvu::ui;
  if (!hdc) return -1;
  uint8_t info[STAMP_PAGEINFO_SIZE] = {};
  // An unanswered query is treated as no overlay being due, not as an error, so the result is 1.
  if (Esc(hdc, ESC_GETPAGEINFO, 4, &endOfDocument, STAMP_PAGEINFO_SIZE, info) <= 0) return 1;
  DWORD sheet, page, hf;
  memcpy(&sheet, info, 4);
  memcpy(&page, info + 4, 4);
  memcpy(&hf, info + 8, 4);
  if (!sheet && !page && !hf) return 1;
  alignas(8) uint8_t dm[VRD_FULL_SIZE] = {};
  if (Esc(hdc, ESC_GETDEVMODE, 0, nullptr, VRD_FULL_SIZE, dm) <= 0) return 1;
  int result = 1;
  bool started = false;
  // A drawer that failed fails the event even when a later one succeeds.
  auto keep = [&](int r) {
    if (r != 1) result = -1;
  };
  // Drawn before extraPage can be called, so this stamp goes on the current page and never on the
  // added one.
  if (page) keep(PrintStamp(hdc, dm, info));
  // The page is started when first needed and shared by the sheet stamp and the header/footer. If
  // StartPage fails, the overlay that asked for it counts as failed, and a later one tries again.
  auto extraPage = [&] {
    if (!endOfDocument || started) return true;
    started = StartPage(hdc) > 0;
    return started;
  };
  if (sheet) keep(extraPage() ? PrintStamp(hdc, dm, info) : -1);
  if (hf) keep(extraPage() ? HeaderFooter(hdc, dm, info) : -1);
  // Ends only the page started here; a page that was already open is left to the caller.
  if (started) EndPage(hdc);
  return result;
}
