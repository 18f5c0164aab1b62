// The full-scale printing page: the user's own margins per paper. Its
// helpers turn the margin store's records into side order, pick the
// orientation icons and write the margin limits.
#include <cstdio>
#include <cstring>

#include "ui/pages/pages1.h"

namespace {

struct SpaceIcon {
  DWORD controlId;
  WORD portrait, landscape;
};
constexpr SpaceIcon kSpaceIcons[] = {{1661, 876, 900}, {1662, 882, 881}, {1663, 884, 883}, {1664, 880, 879}};

}  // namespace

// The store keeps (top, bottom, right, left); a rectangle is (left, top, right, bottom).
void uiFll_StoreToRect(const LONG store[4], LONG rect[4]) {
  rect[UI_SIDE_LEFT] = store[3];
  rect[UI_SIDE_TOP] = store[0];
  rect[UI_SIDE_RIGHT] = store[2];
  rect[UI_SIDE_BOTTOM] = store[1];
}

void uiFll_RectToStore(const LONG rect[4], LONG store[4]) {
  store[0] = rect[UI_SIDE_TOP];
  store[1] = rect[UI_SIDE_BOTTOM];
  store[2] = rect[UI_SIDE_RIGHT];
  store[3] = rect[UI_SIDE_LEFT];
}

int uiFll_SideOfSetting(WORD id) {
  switch (id) {
    case 0x0721: return UI_SIDE_LEFT;
    case 0x0723: return UI_SIDE_TOP;
    case 0x0722: return UI_SIDE_RIGHT;
    case 0x0724: return UI_SIDE_BOTTOM;
    default: return -1;
  }
}

WORD uiFll_GetSpaceIconID(DWORD controlId, WORD orientation) {
  if (orientation != 1 && orientation != 2) return 0;
  for (const SpaceIcon &s : kSpaceIcons)
    if (s.controlId == controlId) return orientation == 1 ? s.portrait : s.landscape;
  return 0;
}

int uiFll_FormatLimit(LPWSTR out, int cch, LONG value, int decimals) {
  if (!out || cch <= 0) return 0;
  out[0] = 0;
  char buf[48];
  if (decimals <= 0) {
    snprintf(buf, sizeof buf, "%ld", long(value));
  } else {
    long div = decimals == 1 ? 10 : 100;
    long v = value < 0 ? -long(value) : long(value);
    snprintf(buf, sizeof buf, decimals == 1 ? "%s%ld.%01ld" : "%s%ld.%02ld", value < 0 ? "-" : "", v / div, v % div);
  }
  size_t n = strlen(buf);
  if (n + 1 > size_t(cch)) return 0;
  for (size_t i = 0; i <= n; ++i) out[i] = WCHAR(static_cast<unsigned char>(buf[i]));
  return 1;
}
