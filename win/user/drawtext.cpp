// DrawTextW: text laid out in a rectangle through the DC's font, one line
// per line feed, with '&' prefixes taken out (the mnemonic is not
// underlined here).
#include <algorithm>
#include <string>
#include <vector>

#include "win/host.h"
#include "win/windows.h"
#include "win/winuser.h"
#include "win/winerror.h"

extern "C" int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  if (!lprc || (cchText != -1 && cchText < 0) || (cchText > 0 && !lpchText)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (format & (DT_WORDBREAK | DT_EXPANDTABS | DT_END_ELLIPSIS)) {
    HostStub("DrawTextW: word breaks, tabs or ellipses");
    return 0;
  }
  size_t n = 0;
  if (cchText == -1) {
    if (lpchText)
      while (lpchText[n]) ++n;
  } else {
    n = size_t(cchText);
  }
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < n; ++i) {
    char16_t ch = lpchText[i];
    if (!(format & DT_SINGLELINE) && (ch == u'\n' || ch == u'\r')) {
      if (ch == u'\r' && i + 1 < n && lpchText[i + 1] == u'\n') ++i;
      lines.emplace_back();
      continue;
    }
    if (!(format & DT_NOPREFIX) && ch == u'&') {
      if (i + 1 < n && lpchText[i + 1] == u'&') ++i;
      else continue;
      ch = u'&';
    }
    lines.back().push_back(ch);
  }
  TEXTMETRICW tm;
  if (!GetTextMetricsW(hdc, &tm)) return 0;
  const LONG lineHeight = tm.tmHeight;
  std::vector<LONG> widths;
  LONG widest = 0;
  for (const auto &l : lines) {
    SIZE sz{0, 0};
    if (!l.empty() && !GetTextExtentPoint32W(hdc, l.data(), int(l.size()), &sz)) return 0;
    widths.push_back(sz.cx);
    widest = std::max(widest, sz.cx);
  }
  const LONG height = LONG(lines.size()) * lineHeight;
  if (format & DT_CALCRECT) {
    lprc->right = lprc->left + widest;
    lprc->bottom = lprc->top + height;
    return height;
  }
  if (!(format & DT_NOCLIP)) {
    HostStub("DrawTextW clipped to its rectangle");
    return 0;
  }
  LONG top = lprc->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_BOTTOM) top = lprc->bottom - lineHeight;
    else if (format & DT_VCENTER) top = lprc->top + (lprc->bottom - lprc->top - lineHeight) / 2;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    LONG left = lprc->left;
    if (format & DT_RIGHT) left = lprc->right - widths[i];
    else if (format & DT_CENTER) left = lprc->left + (lprc->right - lprc->left - widths[i]) / 2;
    if (!lines[i].empty() && !TextOutW(hdc, left, top + LONG(i) * lineHeight, lines[i].data(), int(lines[i].size())))
      return 0;
  }
  return height;
}
