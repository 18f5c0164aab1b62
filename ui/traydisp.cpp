// The tray lists' line layout: settings of a tray, column widths fitted to
// the control, and the size and type texts of a line.
#include "ui/traydisp.h"

#include <algorithm>

#include "core/usrreg.h"
#include "ui/adc.h"

namespace {

// Works out how one line of a tray list is laid out, without drawing it. Text measurements of the
// four columns become three candidate widths each, and these are scaled or interpolated to the
// width of the control with this rounding division, which gives -1 for a zero divisor. The
// remaining functions choose the settings that describe a tray and build or shorten the texts that
// go into the columns.
int MulDiv32(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t v = int64_t(a) * b;
  // Rounded half away from zero, as MulDiv does.
  int64_t q = (v >= 0) == (c > 0) ? (std::llabs(v) + std::llabs(c) / 2) / std::llabs(c)
                                  : -((std::llabs(v) + std::llabs(c) / 2) / std::llabs(c));
  return int(q);
}

}  // namespace

int uiAdcDsp_GetTraySettingFuncId(WORD tray, WORD *size, WORD *orientation, WORD *type) {
  WORD ids[5];
  if (!ioBinLib_GetInputBinConfig(tray, ids)) return 0;
  if (size) *size = ids[0];
  if (orientation) *orientation = ids[1];
  if (type) *type = ids[2];
  return 1;
}

int uiAdcDsp_SearchChangedId(const WORD *ids) {
  for (const WORD *p = ids; p && *p; ++p) {
    WORD v = *p;
    if ((v >= 4097 && v <= 4360) || (v >= 6145 && v <= 6189) || (v >= 6401 && v <= 6410)) return 1;
  }
  return 0;
}

// The cap of half the width comes before the fixed extras: at width 400 a largest paper text of
// 250 is cut to 200 and then gets 14, giving 214. Those 14 are the room the drawing code leaves
// for the orientation icon.
void tdsp_ColumnLevels(const TdColumnStats s[4], int w, bool combo, int levels[4][3]) {
  auto clamp = [&](int v) { return std::min(v, w / 2); };
  const TdColumnStats &t = s[TD_TRAY], &p = s[TD_PAPER], &o = s[TD_ORIENT], &y = s[TD_TYPE];
  int trayAdd = combo ? 20 : 0, typeAdd = combo ? 16 : 0;
  int tray[3] = {clamp(std::max(w / 4, t.largest)), clamp(std::max(w / 5, t.largest)),
                 clamp(std::max(w / 6, t.average))};
  int paper[3] = {clamp(std::max(w / 4, p.largest)), clamp(std::max(w / 6, p.average)),
                  clamp(std::max(w / 8, p.smallest))};
  int type[3] = {clamp(std::max(w / 4, y.largest)), clamp(std::max(w / 6, y.average)),
                 clamp(std::max(w / 8, y.smallest))};
  for (int k = 0; k < 3; ++k) {
    levels[TD_TRAY][k] = tray[k] + trayAdd;
    levels[TD_PAPER][k] = paper[k] + 14;
    levels[TD_ORIENT][k] = k == 0 ? std::min(o.largest, w / 6) : 0;
    levels[TD_TYPE][k] = type[k] + typeAdd;
  }
}

// Candidates that fit at level 0 are stretched to fill the width; if even level 2 is too wide,
// they are shrunk in proportion.
void local_TrimItemWidth(const int lv[4][3], int w, int out[4]) {
  int sum[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 4; ++c) sum[k] += lv[c][k];
  if (sum[0] <= w) {
    for (int c = 0; c < 4; ++c) out[c] = MulDiv32(lv[c][0], w, sum[0]);
    return;
  }
  for (int k = 1; k <= 2; ++k) {
    if (sum[k] <= w) {
      // The divisor is positive, since level k - 1 was too wide and level k fits. With sums 600
      // and 400 and a width of 500, a column of 200 and 120 gets 120 + 80 * 100 / 200 = 160.
      for (int c = 0; c < 4; ++c)
        out[c] = lv[c][k] + MulDiv32(lv[c][k - 1] - lv[c][k], w - sum[k], sum[k - 1] - sum[k]);
      return;
    }
  }
  for (int c = 0; c < 4; ++c) out[c] = MulDiv32(lv[c][2], w, sum[2]);
}

std::u16string uiCom_CutParenthesis(const std::u16string &text) {
  size_t open = text.rfind(u'(');
  return open == std::u16string::npos ? text : text.substr(0, open);
}

// "A4 (210x297)" is cut to "A4 " and keeps its blank, so another is added just when the name lacks
// one. A custom size shows the text inside its parentheses.
std::u16string local_MakeDspSizeItem(const std::u16string &paperName, WORD code, const std::u16string &orientName) {
  std::u16string s;
  if (code == TM_PAPER_CUSTOM) {
    if (!uiCom_CutOutString(paperName, &s)) s.clear();
  } else {
    s = uiCom_CutParenthesis(paperName);
  }
  if (!s.empty() && s.back() != u' ') s += u' ';
  return s + orientName;
}

std::u16string local_FitText(const std::u16string &text, const std::u16string &mark, int available,
                             TdMeasure measure, void *context) {
  std::u16string t = text.substr(0, 255);
  std::u16string shown = t;
  while (!t.empty() && measure(context, shown) > available) {
    t.pop_back();
    shown = t + mark;
  }
  return t.empty() ? mark : shown;
}

WORD local_TypeSettingOfTray(WORD tray, WORD control, WORD value453) {
  if (tray == 4 || tray == 260) return 388;
  // Tray 7 shows setting 453 except in control 1210, and in control 1016 while that setting is 48.
  if (tray == 7 && control != 1210 && !(control == 1016 && value453 == 48)) return 453;
  return 0;
}
