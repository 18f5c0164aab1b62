// Poster and booklet, ICC profile and print position pages: the few things
// they add to the plain control kinds.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cil.h"
#include "core/resstr.h"
#include "ui/pages/posterpos.h"

namespace {

struct Masked {
  DWORD controlId, mask;
};
// The group box shows for poster and booklet, the booklet controls for booklet only.
constexpr Masked kMasks[] = {{1519, 3}, {1498, 2}, {1504, 2}, {1531, 2}, {1508, 2}, {1503, 2}, {1777, 2}};

void Show(HWND dialog, DWORD id, bool on) {
  HWND c = GetDlgItem(dialog, int(id));
  if (!c) return;
  EnableWindow(c, on ? TRUE : FALSE);
  ShowWindow(c, on ? SW_SHOW : SW_HIDE);
}

}  // namespace

DWORD uiPosterBooklet_Mode(DWORD kind) { return kind == 1 ? 1 : kind == 2 ? 2 : 0; }

BOOL uiPosterBooklet_Shown(DWORD controlId, DWORD mode) {
  for (const Masked &m : kMasks)
    if (m.controlId == controlId) return (m.mask & mode) ? TRUE : FALSE;
  return TRUE;
}

DWORD uiPosterBooklet_TitleId(DWORD mode) { return mode == 1 ? 438 : mode == 2 ? 439 : 0; }

int uiPosterBookletShowChange(HWND dialog, DWORD layoutKind, DWORD maxSheets) {
  if (!dialog) return 0;
  const DWORD mode = uiPosterBooklet_Mode(layoutKind);
  for (const Masked &m : kMasks) Show(dialog, m.controlId, (m.mask & mode) != 0);
  HMODULE res = uiGetDlgHInst(dialog);
  if (DWORD title = uiPosterBooklet_TitleId(mode)) {
    WCHAR t[128] = {};
    if (LoadStringW(res, title, t, 128) > 0) SetDlgItemTextW(dialog, 1519, t);
  }
  if (mode == 2) {
    LPWSTR help = nullptr;
    if (uiMakeMsg(nullptr, &help, 256, 1814, "dd", int(maxSheets), int(maxSheets * 4)) >= 0 && help)
      SetDlgItemTextW(dialog, 1777, help);
    free(help);
  }
  return 1;
}

int uiPrintPositionShowChange(HWND dialog, DWORD mode) {
  if (!dialog) return 0;
  for (DWORD id : {2781u, 2782u, 2785u, 2784u, 2771u, 2772u}) Show(dialog, id, mode == 1);
  return 1;
}

int local_CheckICCProfile(HWND dialog, HMODULE, LPCWSTR path) {
  if (!path || !path[0]) return 0;
  char ansi[129] = {};
  if (WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, 128, nullptr, nullptr) <= 0) return 0;
  int r = cil_Check_ICC_Prof(ansi);
  if (r == 0) return 1;
  if (r == CIL_E_OPEN) {
    // Cannot be opened: the text and the file's name.
    WCHAR head[257] = {};
    LoadStringW(resource_get_hInstance(), 381, head, 257);
    std::u16string text = std::u16string(head) + u"\n" + path;
    uiMsgWindow(dialog, 265, nullptr, MB_OK | MB_ICONWARNING, UI_NONE, text.c_str());
  } else {
    uiMsgWindow(dialog, 265, nullptr, MB_OK | MB_ICONWARNING, 388, nullptr);
  }
  return 0;
}

int uiDspPro_ImageBits(LONG entry, BYTE *a, BYTE *b) {
  if (!a || !b) return 0;
  switch (entry) {
    case 0: *a = 1, *b = 1; return 1;
    case 1: *a = 0, *b = 0; return 1;
    case 2: *a = 1, *b = 0; return 1;
    default: return 0;
  }
}

LONG uiDspPro_ImageInitialEntry(BYTE a, BYTE b, BOOL havePath) {
  if (havePath && a && !b) return 2;
  return a || b ? 0 : 1;
}

DWORD uiPrp_GetPrpIconID(DWORD controlId, DWORD key, DWORD rotation, DWORD choices) {
  static constexpr WORD k1645[5][2] = {{893, 1003}, {875, 1001}, {896, 1004}, {890, 1002}, {887, 1005}};
  static constexpr WORD k1646[5][2] = {{891, 892}, {897, 898}, {894, 895}, {888, 889}, {885, 886}};
  if (key > 4 || key >= choices) return 0;
  if (controlId == 1645) return k1645[key][rotation == 2 || rotation == 3];
  if (controlId == 1646) return k1646[key][rotation == 1 || rotation == 3];
  return 0;
}
