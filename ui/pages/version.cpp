// The version dialog: model logo, product name in a large font, a version
// block in a small font, a special text, and the maker's web page.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/resstr.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages2.h"
#include "ui/pages/pages3.h"
#include "ui/tables/uitables.h"

namespace {

const UiStaticTextParam kSpecialText{3, 0};
const UiShellRecord kWebPage{UI_NONE};
const UiButtonParam kWebButton{UI_BTN_SHELL, &kWebPage, {}};

// Shared by every version dialog of the process, from its first paint to
// the destruction of a version dialog.
HFONT g_productFont = nullptr;
HFONT g_versionFont = nullptr;

// Converts points to pixels at 72 points an inch. The product is 64-bit so it can't overflow, and
// adding or subtracting 36 before the division rounds to nearest: 11 points at 96 dpi give 1056,
// then 1092 / 72 = 15.
int Scale(int points, int dpi) {
  int64_t v = int64_t(points) * dpi;
  return int((v + (v >= 0 ? 36 : -36)) / 72);
}

// Text beyond 256 characters is cut. A missing string yields an empty one, which callers take as
// "keep the default" or "show nothing".
std::u16string ResString(UINT id) {
  WCHAR s[257] = {};
  int n = LoadStringW(resource_get_hInstance(), id, s, 257);
  return n > 0 ? std::u16string(s, size_t(n)) : std::u16string();
}

// The looked-up string is owned here and freed on both paths; a missing model or key gives an
// empty string, so callers can join results untested.
std::u16string InfoString(PFINFO model, DWORD key) {
  LPWSTR s = nullptr;
  if (!model || !model->main || ddd_GetPrinterInfo_orderedString(model->main, key, 0, &s) != DDD_OK || !s) {
    free(s);
    return {};
  }
  std::u16string r(s);
  free(s);
  return r;
}

// Accepts digits only; empty text or any other character, a sign or space included, gives -1.
int ParseNumber(const std::u16string &s) {
  int v = 0;
  for (char16_t c : s) {
    // Testing v before the multiplication keeps it from overflowing: 10000 may still take one more
    // digit, so no result exceeds 100009.
    if (c < u'0' || c > u'9' || v > 10000) return -1;
    v = v * 10 + (c - u'0');
  }
  return s.empty() ? -1 : v;
}

}  // namespace

const UiIdTbl UiIdTblVersion[UI_ROWS_VERSION] = {
    {1761, 0, nullptr, 10, uiDspVer_Special, &kSpecialText, UI_NONE, UI_NONE, nullptr},
    {1353, 0, nullptr, 6, nullptr, &kWebButton, UI_NONE, UI_NONE, nullptr},
    {1217, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
};

const LOGFONTW lfDefaultFont = [] {
  LOGFONTW lf{};
  lf.lfHeight = 12;
  lf.lfWeight = 400;
  lf.lfCharSet = 0;
  memcpy(lf.lfFaceName, u"Arial", sizeof u"Arial");
  return lf;
}();

// The dialog font's character set wins only from 128 up and outside the four excluded values: 204
// replaces the caller's 0, while 128 leaves it.
BYTE local_replaceCharSet(HWND dialog, BYTE charSet) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  LOGFONTW own{};
  if (!font || GetObjectW(font, sizeof own, &own) != int(sizeof own)) return charSet;
  BYTE c = own.lfCharSet;
  // Far-East sets keep the template's: their dialog faces differ from ours.
  if (c >= 128 && c != 128 && c != 129 && c != 134 && c != 136) return c;
  return charSet;
}

// Starts from the default font, then lets the face and size resources override it. The caller owns
// the returned font, which is null if creation fails.
HFONT local_setFontInfoCommon(HWND dialog, int points, LONG weight, UINT faceId, UINT sizeId) {
  LOGFONTW lf = lfDefaultFont;
  lf.lfCharSet = local_replaceCharSet(dialog, lf.lfCharSet);
  HDC dc = CreateCompatibleDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) DeleteDC(dc);
  if (dpi <= 0) dpi = 96;
  // A negative height asks for the character height, without the internal leading that a positive
  // cell height includes.
  lf.lfHeight = -Scale(points, dpi);
  lf.lfWeight = weight;
  std::u16string face = ResString(faceId);
  // A face name that would leave no room for its NUL is ignored, and the default face stays.
  if (!face.empty() && face.size() < LF_FACESIZE) {
    memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    memcpy(lf.lfFaceName, face.data(), face.size() * sizeof(WCHAR));
  }
  int size = ParseNumber(ResString(sizeId));
  // Zero and unparsable sizes (-1) keep the height from the points argument.
  if (size > 0) lf.lfHeight = -Scale(size, dpi);
  return CreateFontIndirectW(&lf);
}

HFONT local_setFontInfoforProduct(HWND dialog) { return local_setFontInfoCommon(dialog, 18, 700, 5182, 5183); }
HFONT local_setFontInfoforVersion(HWND dialog) { return local_setFontInfoCommon(dialog, 9, 400, 5185, 5186); }

std::u16string local_setVersionNum(PFINFO model) {
  int low = model && model->main ? int(model->main->formatVersion & 0xFFFF) : 0;
  std::u16string format = ResString(490);
  if (format.empty()) return {};
  WCHAR out[128] = {};
  if (OrderedSprintf(out, 128, format.c_str(), "ddddd", 1, 0, 4, 0, low) < 0) return {};
  return out;
}

int local_setProductString(HWND dialog, PFINFO model) {
  std::u16string product = InfoString(model, 38);
  if (product.empty()) return 0;
  SetDlgItemTextW(dialog, 1215, product.c_str());
  if (g_productFont) SendDlgItemMessageW(dialog, 1215, WM_SETFONT, reinterpret_cast<WPARAM>(g_productFont), TRUE);
  return 1;
}

// The separators are fixed, so an absent part leaves its gap: with every string empty the text is
// a space and three line breaks.
int local_setVersionString(HWND dialog, PFINFO model) {
  std::u16string text = InfoString(model, 31) + u" " + local_setVersionNum(model) + u"\n" + ResString(384) +
                        u"\n\n" + InfoString(model, 32);
  SetDlgItemTextW(dialog, 1213, text.c_str());
  SendDlgItemMessageW(dialog, 1213, WM_SETFONT, reinterpret_cast<WPARAM>(g_versionFont), TRUE);
  return 1;
}

int uiDspVer_Special(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (uiKindNotifyCode(msg, lParam) != UINT(PSN_SETACTIVE) || !ctx->model) return 0;
  WCHAR text[129] = {};
  if (LoadStringW(resource_get_hInstance(), 491, text, 129) > 0) SetDlgItemTextW(ctx->window, int(row->controlId), text);
  return 0;
}

// Fonts are created on first need and kept; one that failed is tried again at the next paint.
// Without the version font the version block is left untouched, while the product name is still
// set, in the control's current font.
INT_PTR uiDlgVersion_PaintDialog(HWND window, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *hc) {
  PFINFO model = hc && hc->ctx ? hc->ctx->model : nullptr;
  if (!g_productFont) g_productFont = local_setFontInfoforProduct(window);
  local_setProductString(window, model);
  if (!g_versionFont) g_versionFont = local_setFontInfoforVersion(window);
  if (!g_versionFont) return 0;
  local_setVersionString(window, model);
  return 0;
}

INT_PTR uiDlgVersion_Destroy(HWND, UINT, WPARAM, LPARAM, DWORD, UiHandlerCtx *) {
  if (g_productFont) DeleteObject(g_productFont);
  if (g_versionFont) DeleteObject(g_versionFont);
  // Paint creates a font only when its handle is null, so a deleted handle left here would be used
  // again.
  g_productFont = g_versionFont = nullptr;
  return 0;
}

HFONT uiDlgVersion_Font(int which) { return which == 0 ? g_productFont : g_versionFont; }

INT_PTR CALLBACK uiDlgVersion(HWND h, UINT m, WPARAM w, LPARAM l) {
  UI_MSGFUNC handler = nullptr;
  int slot = -1;
  bool known = uiMsg_GetMsgFncTemplete(m, w, l, UI_WND_CHILDDLG, &handler, &slot) != 0;
  if (!known) return 0;
  // The replacements must come between the lookup, which fills handler and slot, and the call,
  // which runs whatever handler then holds.
  uiMsg_ReplaceMsgFnc(uiDlgVersion_PaintDialog, 18, &handler, slot);
  uiMsg_ReplaceMsgFnc(uiDlgVersion_Destroy, 20, &handler, slot);
  return uiMsg_CallMsgFnc(h, m, w, l, 8, UI_WND_CHILDDLG, handler);
}
