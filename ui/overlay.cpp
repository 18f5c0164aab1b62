// Print-time overlays: placing stamp and header/footer texts on the sheet.
#include "ui/overlay.h"

#include <cmath>
#include <cstring>

#include "ui/uiescape.h"

namespace orvu::ui {

namespace {
constexpr double kPi = 3.1415926536;
constexpr int64_t kMaxPlacements = 0x7FFFFFF;

// Tiles along one axis: enough to cover the area, none beyond it.
bool TileCount(double area, double step, uint16_t *count) {
  if (!(step > 0) || !(area >= 0) || !std::isfinite(area)) return false;
  double n = std::floor(area / step);
  if (n * step < area) n += 1;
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
// Rounded a * b / c, as the points-to-pixels conversions want it.
LONG MulDivRound(LONG a, LONG b, LONG c) {
  if (c == 0) return -1;
  int64_t p = int64_t{a} * b;
  int64_t q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                  : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
  return static_cast<LONG>(q);
}
}  // namespace

int stpMakeLOGFONT(int resolution, const LOGFONTW *points, LOGFONTW *device) {
  if (!points || !device) return 0;
  *device = *points;
  device->lfHeight = -MulDivRound(points->lfHeight, resolution, 72);
  device->lfWidth = -MulDivRound(points->lfWidth, resolution, 72);
  return 1;
}

int FramePenWidth(LONG heightPoints, int resolution, LONG weight) {
  return static_cast<int>(MulDivRound(heightPoints, resolution, 72) * (weight == FW_BOLD ? 0.07 : 0.06));
}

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
    WmlPoint in{origin.x + boxW / 2, origin.y + boxH / 2}, c;
    if (wml_transPos(m, &in, index, &c) != 0) return -1;
    out[0] = {static_cast<LONG>(c.x - boxW / 2 + p), static_cast<LONG>(c.y - boxH / 2 + p)};
    out[1] = {static_cast<LONG>(c.x + boxW / 2 - p), static_cast<LONG>(c.y + boxH / 2 - p)};
    return 1;
  }
  return 0;
}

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
  for (int i = 0; i < 6; ++i) {
    if (pos[i] == kNotPrinted) continue;
    HeaderFooterText line{pos[i], items[i]};
    for (int j = i + 1; j < 6; ++j) {
      if (pos[j] != pos[i]) continue;
      if (!(j == 1 && items[j].empty())) line.text += u" : " + items[j];
      pos[j] = kNotPrinted;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

int wml_create_wmc(float areaW, float areaH, float boxW, float boxH, int16_t angle, int frameType, uint16_t code,
                   WmlMatrix *out) {
  if (!out) return -1;
  const double rad = angle * kPi / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  const double w = boxW, h = boxH;
  double b, cc, tx, ty;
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
    b = c * w + s * h;
    cc = s * w + c * h;
    tx = 0;
    ty = s * w;
  }
  WmlMatrix m;
  if (code != 0) {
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

int wml_transPos(const WmlMatrix *m, const WmlPoint *in, int32_t index, WmlPoint *out) {
  if (!m || !in || !out) return -1;
  float x = in->x * m->m0 + in->y * m->m1 + m->tx;
  float y = in->x * m->m2 + in->y * m->m3 + m->ty;
  if (m->columns || m->rows) {
    if (index < 0 || int64_t{index} >= int64_t{m->columns} * m->rows) return -1;
    x += static_cast<float>(index % m->columns) * m->stepX;
    y += static_cast<float>(index / m->columns) * m->stepY;
  }
  out->x = x;
  out->y = y;
  return 0;
}

}  // namespace orvu::ui
