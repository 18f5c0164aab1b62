// DrawTextW: text laid out in a rectangle through the DC's font: lines at
// line feeds and, with DT_WORDBREAK, at blanks to fit the width; '&'
// prefixes taken out (the mnemonic is not underlined here); clipped to the
// rectangle unless DT_NOCLIP.
#include <algorithm>
#include <string>
#include <vector>

#include "win/host.h"
#include "win/windows.h"
#include "win/winerror.h"
#include "win/winuser.h"

extern "C" int WINAPI DrawTextW(HDC dc, LPCWSTR text, int n, LPRECT rc, UINT fmt) {
  if (!rc || (n != -1 && n < 0) || (n > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (fmt & (DT_EXPANDTABS | DT_END_ELLIPSIS)) {
    HostStub("DrawTextW: tabs or ellipses");
    return 0;
  }
  std::u16string s = n < 0 ? std::u16string(text ? text : u"") : std::u16string(text, size_t(n));
  if (!(fmt & DT_NOPREFIX)) {
    // "&x" shows x (underlined on a screen); "&&" shows "&".
    std::u16string t;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == u'&' && i + 1 < s.size()) ++i;
      t += s[i];
    }
    s.swap(t);
  }
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc, &tm)) return 0;
  const LONG lineH = std::max<LONG>(1, tm.tmHeight);
  auto width = [&](const std::u16string &t) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &sz);
    return sz.cx;
  };
  // Lines: broken at line feeds, and at blanks to fit the width when asked.
  std::vector<std::u16string> lines;
  const LONG avail = rc->right - rc->left;
  std::u16string cur;
  auto flush = [&] {
    lines.push_back(cur);
    cur.clear();
  };
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || ((s[i] == u'\n' || s[i] == u'\r') && !(fmt & DT_SINGLELINE))) {
      if (i < s.size() && s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      flush();
      continue;
    }
    cur += s[i];
    if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) && width(cur) > avail) {
      size_t sp = cur.rfind(u' ');
      if (sp != std::u16string::npos && sp > 0) {
        std::u16string rest = cur.substr(sp + 1);
        cur.resize(sp);
        flush();
        cur = rest;
      }
    }
  }
  LONG maxW = 0;
  for (const auto &l : lines) maxW = std::max(maxW, width(l));
  const LONG totalH = lineH * LONG(lines.size());
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + maxW;
    rc->bottom = rc->top + totalH;
    return int(totalH);
  }
  LONG y = rc->top;
  if ((fmt & DT_SINGLELINE) && (fmt & DT_VCENTER)) y = rc->top + (rc->bottom - rc->top - lineH) / 2;
  if ((fmt & DT_SINGLELINE) && (fmt & DT_BOTTOM)) y = rc->bottom - lineH;
  for (const auto &l : lines) {
    LONG lw = width(l), x = rc->left;
    if (fmt & DT_CENTER) x = rc->left + (avail - lw) / 2;
    if (fmt & DT_RIGHT) x = rc->right - lw;
    ExtTextOutW(dc, x, y, (fmt & DT_NOCLIP) ? 0 : ETO_CLIPPED, rc, l.c_str(), UINT(l.size()), nullptr);
    y += lineH;
  }
  return int(totalH);
}
