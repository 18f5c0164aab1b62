// The sample fonts of the font dialogs' bold and
// bold-italic boxes, and the font information of a chosen face written into
// the stamp or header font settings.
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages3.h"
#include "ui/pages/pages3sheet.h"

int uiDspCom_uiDispFontSize(HWND window, LPARAM, const DWORD controlIds[2]) {
  UiData *ui = uiGetUiData(window);
  if (!ui || !controlIds) return 0;
  // The window's own device context stands for the display's.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  int res = GetDeviceCaps(dc, LOGPIXELSY);
  DeleteDC(dc);
  LONG height = -LONG((int64_t(res) * 10 + 36) / 72);
  HFONT fonts[2] = {};
  for (int i = 0; i < 2; ++i) {
    fonts[i] = CreateFontW(height, 0, 0, 0, FW_BOLD, i == 1, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Times New Roman");
    SendDlgItemMessageW(window, int(controlIds[i]), WM_SETFONT, reinterpret_cast<WPARAM>(fonts[i]), FALSE);
  }
  uiPages3_SetSampleFonts(ui, fonts);
  return 1;
}

namespace {

struct FontInfoEntry {
  WORD id[2];  // stamp, header
  WORD type;
  DWORD size;
  int field;   // index into the fields below
};

enum Field { kFace, kUnderline, kStrikeOut, kCharSet, kOutPrecision, kClipPrecision, kQuality, kPitch, kWidth };

constexpr FontInfoEntry kFontInfo[UI_FONTINFO_FIELDS] = {
    {{0x0131, 0x0166}, DDM_TYPE_STRING, 64, kFace},
    {{0x0138, 0x016D}, DDM_TYPE_BYTE, 1, kUnderline},
    {{0x0139, 0x016E}, DDM_TYPE_BYTE, 1, kStrikeOut},
    {{0x013A, 0x016F}, DDM_TYPE_BYTE, 1, kCharSet},
    {{0x013B, 0x0170}, DDM_TYPE_BYTE, 1, kOutPrecision},
    {{0x013C, 0x0171}, DDM_TYPE_BYTE, 1, kClipPrecision},
    {{0x013D, 0x0172}, DDM_TYPE_BYTE, 1, kQuality},
    {{0x013E, 0x0173}, DDM_TYPE_BYTE, 1, kPitch},
    {{0x013F, 0x0174}, DDM_TYPE_FONTMEMBER, 4, kWidth},
};

const BYTE *ByteField(const LOGFONTW &lf, int f) {
  switch (f) {
    case kUnderline: return &lf.lfUnderline;
    case kStrikeOut: return &lf.lfStrikeOut;
    case kCharSet: return &lf.lfCharSet;
    case kOutPrecision: return &lf.lfOutPrecision;
    case kClipPrecision: return &lf.lfClipPrecision;
    case kQuality: return &lf.lfQuality;
    default: return &lf.lfPitchAndFamily;
  }
}

}  // namespace

int uiDspCom_SetFontNameInfo(MsgInfo *ctx, WORD **changed, DWORD *count, BYTE *devmode, BYTE *printerData,
                             int kind) {
  if (changed) *changed = nullptr;
  if (count) *count = 0;
  if (!ctx || !changed || !count) return 0;
  HWND window = uiGetDlgHWnd(ctx);
  UiData *ui = uiGetUiData(window);
  if (!window || !ui) return 0;
  if (kind != UI_FONTINFO_STAMP && kind != UI_FONTINFO_HEADER) return 0;
  const int k = kind - 1;
  int lookup = 0;
  BYTE charSet = 0, pitch = 0;
  LOGFONTW *entry = const_cast<LOGFONTW *>(uiCom_GetLogFont(window, ui, kFontInfo[0].id[k], &lookup, &charSet,
                                                            &pitch));
  if (entry && (lookup == 3 || lookup == 4)) {
    // A device font shown through a TrueType face keeps the device font's
    // character set and pitch, in the sheet font list itself.
    entry->lfCharSet = charSet;
    entry->lfPitchAndFamily = pitch;
  }
  if (!entry) {
    UiFwData *fw = uiData_Fw(ui);
    if (!fw || !fw->fonts || !fw->fontCount) return 1;
    entry = &fw->fonts[0];
    lookup = 1;
  }
  const LOGFONTW lf = *entry;
  WORD *list = static_cast<WORD *>(calloc(9, sizeof(WORD)));
  if (!list) return 0;
  const bool keepFace = lookup == 3 || lookup == 4;
  DWORD n = 0;
  for (int i = 0; i < 9; ++i) {
    const FontInfoEntry &e = kFontInfo[i];
    if (e.field == kFace && keepFace) continue;
    WORD r;
    if (e.field == kFace) {
      WCHAR face[LF_FACESIZE] = {};
      memcpy(face, lf.lfFaceName, sizeof face);
      face[LF_FACESIZE - 1] = 0;
      const WCHAR *p = face;
      r = ddm_SetValue(e.id[k], devmode, printerData, e.type, e.size, &p);
    } else if (e.field == kWidth) {
      // The listed width is the face's average at the size it was listed
      // in, in screen units; the setting's width is in points at the
      // setting's own size, where it would stretch or squeeze the face. The
      // face's own proportions at any size are width 0.
      LONG w = 0;
      r = ddm_SetValue(e.id[k], devmode, printerData, e.type, e.size, &w);
    } else {
      r = ddm_SetValue(e.id[k], devmode, printerData, e.type, e.size, ByteField(lf, e.field));
    }
    if (r != DMA_OK) {
      free(list);
      *count = n;
      return 0;
    }
    list[i] = e.id[k];
    ++n;
  }
  *changed = list;
  *count = n;
  return 1;
}

int uiDspCom_FollowFontName(MsgInfo *ctx, int kind) {
  WORD *changed = nullptr;
  DWORD count = 0;
  int ok = uiDspCom_SetFontNameInfo(ctx, &changed, &count, ctx ? ctx->devmode : nullptr,
                                    ctx ? ctx->printerData : nullptr, kind);
  if (ok && changed) {
    // The list has an entry per field; a device font leaves the face's at 0,
    // so the count of written fields does not bound it.
    WORD ids[UI_FONTINFO_FIELDS] = {};
    DWORD n = 0;
    for (DWORD i = 0; i < UI_FONTINFO_FIELDS; ++i)
      if (changed[i]) ids[n++] = changed[i];
    uiAddChangedId(ctx, ids, n);
  }
  free(changed);
  return ok;
}

void uiDspCom_FreeSampleFonts(HWND window, UiData *ui, const DWORD controlIds[2]) {
  HFONT fonts[2] = {};
  if (!ui || !controlIds || !uiDspCom_GetSampleFonts(ui, fonts)) return;
  for (int i = 0; i < 2; ++i) SendDlgItemMessageW(window, int(controlIds[i]), WM_SETFONT, 0, FALSE);
  for (HFONT f : fonts)
    if (f) DeleteObject(f);
  // Leaving and applying both come here: the sheet forgets what is deleted.
  const HFONT none[2] = {nullptr, nullptr};
  uiPages3_SetSampleFonts(ui, none);
}
