// Poster and booklet, ICC profile and print position pages: the few things
// they add to the plain control kinds.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cil.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/posterpos.h"
#include "win/commctrl.h"

namespace {

// Keeps the controls of three pages in step with the stored settings: it shows or hides booklet
// and offset controls, picks reference-point icons, and fills and reads two profile boxes. The row
// handlers at the end take window messages, fetch settings through Read and pass plain numbers to
// the earlier functions, which know nothing of the settings. The state they share is the devmode
// and printer data reached through MsgInfo; ProfileBox and CheckFile also write to it. A profile
// box must receive its fixed entries at WM_INITDIALOG before ProfileBox can put the file's entry
// behind them.
struct Masked {
  DWORD controlId, mask;
};
// The group box shows for poster and booklet, the booklet controls for booklet only.
constexpr Masked kMasks[] = {{1519, 3}, {1498, 2}, {1504, 2}, {1531, 2}, {1508, 2}, {1503, 2}, {1777, 2}};

// Disabling as well as hiding keeps an unseen control from answering a keyboard shortcut. An id
// the dialog does not have is skipped, so one list can serve dialogs that lack some controls.
void Show(HWND dialog, DWORD id, bool on) {
  HWND c = GetDlgItem(dialog, int(id));
  if (!c) return;
  EnableWindow(c, on ? TRUE : FALSE);
  ShowWindow(c, on ? SW_SHOW : SW_HIDE);
}

}  // namespace

// The result doubles as a bit to test against kMasks, so an unknown kind must become 0, which
// matches no mask.
DWORD uiPosterBooklet_Mode(DWORD kind) { return kind == 1 ? 1 : kind == 2 ? 2 : 0; }

BOOL uiPosterBooklet_Shown(DWORD controlId, DWORD mode) {
  // For 1519 in mode 1, 3 & 1 is 1 and it shows; for 1498, 2 & 1 is 0 and it does not. Mode 0
  // hides every control in the list.
  for (const Masked &m : kMasks)
    if (m.controlId == controlId) return (m.mask & mode) ? TRUE : FALSE;
  return TRUE;
}

DWORD uiPosterBooklet_TitleId(DWORD mode) { return mode == 1 ? 438 : mode == 2 ? 439 : 0; }

int local_PosterBookletShow(HWND dialog, DWORD layoutKind, DWORD maxSheets) {
  if (!dialog) return 0;
  const DWORD mode = uiPosterBooklet_Mode(layoutKind);
  for (const Masked &m : kMasks) Show(dialog, m.controlId, (m.mask & mode) != 0);
  HMODULE res = uiGetDlgHInst(dialog);
  // In mode 0 there is no title to load, and the group box is hidden anyway.
  if (DWORD title = uiPosterBooklet_TitleId(mode)) {
    WCHAR t[128] = {};
    // A string that cannot be loaded leaves the old caption in place.
    if (LoadStringW(res, title, t, 128) > 0) SetDlgItemTextW(dialog, 1519, t);
  }
  if (mode == 2) {
    LPWSTR help = nullptr;
    // Each booklet sheet carries four pages, so a limit of 15 sheets gives the numbers 15 and 60.
    // The old help text stays if the message cannot be built.
    if (uiMakeMsg(nullptr, &help, 256, 1814, "dd", int(maxSheets), int(maxSheets * 4)) >= 0 && help)
      SetDlgItemTextW(dialog, 1777, help);
    // The message buffer belongs to this function once it is made; free accepts the null left by a
    // failure.
    free(help);
  }
  return 1;
}

// Any mode other than 1 hides and disables the whole list, unit radios included.
int local_PrintPositionShow(HWND dialog, DWORD mode) {
  if (!dialog) return 0;
  // The offsets' own edits, up-downs and texts go with their labels: an
  // offset the user may not use is not shown either.
  for (DWORD id : {2781u, 2782u, 2785u, 2784u, 2771u, 2772u, 2773u, 2774u, 2775u, 2776u, 2777u, 2778u, 2779u, 2780u})
    Show(dialog, id, mode == 1);
  return 1;
}

// An empty or null path gives 0 without a message, so callers need not warn about a file that was
// never chosen.
int local_CheckICCProfile(HWND dialog, HMODULE, LPCWSTR path) {
  if (!path || !path[0]) return 0;
  // The conversion's limit of 128 includes the closing null, so 127 bytes of path fit. Characters
  // that take two bytes in the ANSI code page use up the room sooner.
  char ansi[129] = {};
  // A path longer than the check takes cannot be opened by it.
  int r = WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, 128, nullptr, nullptr) <= 0 ? CIL_E_OPEN
                                                                                     : cil_Check_ICC_Prof(ansi);
  if (r == 0) return 1;
  if (r == CIL_E_OPEN) {
    // Cannot be opened: the text and the file's name.
    WCHAR head[257] = {};
    LoadStringW(resource_get_hInstance(), 381, head, 257);
    std::u16string text = std::u16string(head) + u"\n" + path;
    uiMsgWindow(dialog, 265, nullptr, MB_OK | MB_ICONWARNING, UI_NONE, text.c_str());
  } else {
    // Any other failure means the file was opened but not accepted, so the text comes from string
    // 388 and the name is left out.
    uiMsgWindow(dialog, 265, nullptr, MB_OK | MB_ICONWARNING, 388, nullptr);
  }
  return 0;
}

// An entry outside 0 to 2 returns 0 and leaves both bytes as they were, so the caller must test
// the result before storing them.
int uiDspPro_ImageBits(LONG entry, BYTE *a, BYTE *b) {
  if (!a || !b) return 0;
  switch (entry) {
    case 0: *a = 1, *b = 1; return 1;
    case 1: *a = 0, *b = 0; return 1;
    case 2: *a = 1, *b = 0; return 1;
    default: return 0;
  }
}

// Bits 1 and 0 mean the file entry, 2, only when there is a path; without one they fall back to
// entry 0. Both bits clear give entry 1.
LONG uiDspPro_ImageInitialEntry(BYTE a, BYTE b, BOOL havePath) {
  if (havePath && a && !b) return 2;
  return a || b ? 0 : 1;
}

DWORD uiPrp_GetPrpIconID(DWORD controlId, DWORD key, DWORD rotation, DWORD choices) {
  static constexpr WORD k1645[5][2] = {{893, 1003}, {875, 1001}, {896, 1004}, {890, 1002}, {887, 1005}};
  static constexpr WORD k1646[5][2] = {{891, 892}, {897, 898}, {894, 895}, {888, 889}, {885, 886}};
  // The first test protects the five-row tables, the second honours the model's choices. A
  // negative key arrives as a huge DWORD and is refused too.
  if (key > 4 || key >= choices) return 0;
  // The comparison serves as column 0 or 1: key 1 with rotation 2 gives 1001 here, but 897 for
  // control 1646, whose second column belongs to rotations 1 and 3.
  if (controlId == 1645) return k1645[key][rotation == 2 || rotation == 3];
  if (controlId == 1646) return k1646[key][rotation == 1 || rotation == 3];
  return 0;
}

// ---- row handlers ----------------------------------------------------------------------------

namespace {

// Apart from kMaxBooklet, these setting ids also stand in the watch lists of posterpostbl.cpp, and
// the two places must agree.
constexpr WORD kLayoutKind = 0x0141, kMaxBooklet = 0x1426, kAdjust = 0x01CB, kRotation = 0x01B5;
constexpr WORD kMonitorBit = 0x0517, kImageBit = 0x0518, kPrinterImageBit = 0x0519, kMonitorPath = 0x0728,
               kImagePath = 0x0729;
constexpr int kMonitorCombo = 1081, kImageCombo = 1082;

// Long and short values are taken from the cell directly and other types are converted. On failure
// the output is untouched, so callers set a default first.
bool Read(MsgInfo *ctx, WORD id, LONG *out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (!ctx || ddm_GetValue(id, ctx->devmode, ctx->printerData, &type, &size, &cell) != 0) return false;
  *out = type == DDM_TYPE_LONG || type == DDM_TYPE_SHORT ? LONG(LONG_PTR(cell)) : LONG(cdmDmConvertDWORD(type, cell));
  return true;
}

bool WriteBit(MsgInfo *ctx, WORD id, BYTE on) {
  return ctl_SetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_FLAG, on ? 1 : 0) == 0;
}

// Returns its own copy of the text, which stays usable after the setting is overwritten; a missing
// value becomes an empty string.
std::u16string Path(MsgInfo *ctx, WORD id) {
  auto v = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_STRING));
  return v ? v : u"";
}

bool WritePath(MsgInfo *ctx, WORD id, const std::u16string &path) {
  return ctl_SetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_STRING,
                         reinterpret_cast<LONG_PTR>(path.c_str())) == 0;
}

// The file-name part of a path; empty when the path ends in a folder.
std::u16string FileName(const std::u16string &path) {
  // The colon counts as a separator too, so "C:a.icc" gives "a.icc".
  size_t slash = path.find_last_of(u"\\/:");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool Activating(UINT msg, LPARAM lParam) { return uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE); }


std::u16string LoadText(HMODULE res, DWORD id) {
  WCHAR t[128] = {};
  LoadStringW(res, id, t, 128);
  return t;
}

void Constraint(MsgInfo *ctx, const UiIdTbl *row) {
  WORD action = 0;
  if (uiCheckFuncConst(ctx->window, row, &action)) uiUpdateDisplayByConstAction(GetDlgItem(ctx->window, int(row->controlId)), action);
}

// The profile box's entry that holds the chosen file, after the fixed ones.
void SetFileEntry(HWND box, LONG fixed, const std::u16string &name) {
  while (SendMessageW(box, CB_GETCOUNT, 0, 0) > fixed) SendMessageW(box, CB_DELETESTRING, WPARAM(fixed), 0);
  // An empty name only removes the old file entry.
  if (!name.empty()) SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

enum : int { kInit = 1, kDisplay = 2 };

// Steps of both profile boxes once their fixed entries are there: the
// stored file as the last entry (dropped at opening when it cannot be
// used), the selection from the bits, then the bits from the selection.
void ProfileBox(MsgInfo *ctx, const UiIdTbl *row, bool image, int flags) {
  HWND box = GetDlgItem(ctx->window, image ? kImageCombo : kMonitorCombo);
  if (!box) return;
  // The number of fixed entries is also the index of the file's entry: 2 in the image box, 1 in
  // the monitor box.
  const LONG fixed = image ? 2 : 1;
  const WORD pathId = image ? kImagePath : kMonitorPath;
  LONG a = 0, b = 0;
  if (!Read(ctx, image ? kImageBit : kMonitorBit, &a) || (image && !Read(ctx, kPrinterImageBit, &b))) return;
  std::u16string path = Path(ctx, pathId), name = FileName(path);
  if (!name.empty()) {
    SetFileEntry(box, fixed, name);
    // The file is checked only at opening, so a bad profile does not raise its warning again at
    // each display update.
    if (flags & kInit) {
      if (!local_CheckICCProfile(ctx->window, uiGetDlgHInst(ctx->window), path.c_str())) {
        WritePath(ctx, pathId, u"");
        WriteBit(ctx, image ? kImageBit : kMonitorBit, 0);
        SetFileEntry(box, fixed, u"");
        SendMessageW(box, CB_SETCURSEL, 0, 0);
      } else if (image ? (a && !b) : a != 0) {
        SendMessageW(box, CB_SETCURSEL, WPARAM(fixed), 0);
      }
    }
  } else {
    // The selection must leave the file's entry before that entry is deleted, or the box would be
    // left with nothing selected.
    if (SendMessageW(box, CB_GETCURSEL, 0, 0) >= fixed) SendMessageW(box, CB_SETCURSEL, 0, 0);
    SetFileEntry(box, fixed, u"");
  }
  const bool hasFile = SendMessageW(box, CB_GETCOUNT, 0, 0) > fixed;
  // Replacing the file's entry loses a selection that stood on it, so a display update restores it
  // from the bits.
  if ((flags & kDisplay) && hasFile && (image ? (a && !b) : a != 0)) SendMessageW(box, CB_SETCURSEL, WPARAM(fixed), 0);
  LONG sel = LONG(SendMessageW(box, CB_GETCURSEL, 0, 0));
  if (sel < 0) sel = 0;
  if (image) {
    BYTE x = 0, y = 0;
    if (uiDspPro_ImageBits(sel, &x, &y)) {
      WriteBit(ctx, kImageBit, x);
      WriteBit(ctx, kPrinterImageBit, y);
    }
  } else {
    WriteBit(ctx, kMonitorBit, sel == fixed ? 1 : 0);
  }
  if (flags & kDisplay) Constraint(ctx, row);
}

int ProfileCombo(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, bool image) {
  if (!ctx || !ctx->window || !ctx->devmode || !row) return 0;
  HWND box = GetDlgItem(ctx->window, int(row->controlId));
  if (!box) return 0;
  if (msg == WM_INITDIALOG) {
    HMODULE res = uiGetDlgHInst(ctx->window);
    // Clearing first keeps a repeated initialisation from doubling the fixed entries.
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    static constexpr DWORD kImageEntries[] = {80, 79}, kMonitorEntries[] = {79};
    const DWORD *entries = image ? kImageEntries : kMonitorEntries;
    for (LONG i = 0; i < (image ? 2 : 1); ++i)
      SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(res, entries[i]).c_str()));
    LONG a = 0, b = 0;
    LONG first = 0;
    // The file entry is not considered yet because it does not exist; ProfileBox adds it and moves
    // the selection there if the bits ask for it.
    if (image && Read(ctx, kImageBit, &a) && Read(ctx, kPrinterImageBit, &b)) first = a || b ? 0 : 1;
    SendMessageW(box, CB_SETCURSEL, WPARAM(first), 0);
    ProfileBox(ctx, row, image, kInit);
  } else if (msg == WM_COMMAND && LOWORD(wParam) == row->controlId && HIWORD(wParam) == CBN_SELCHANGE) {
    ProfileBox(ctx, row, image, 0);
  } else if (msg == UIM_UPDATEDISPLAY || Activating(msg, lParam)) {
    ProfileBox(ctx, row, image, kDisplay);
  }
  return 0;
}

int CheckFile(MsgInfo *ctx, LPCWSTR full, bool image) {
  if (!ctx || !full || !ctx->devmode) return 0;
  if (!local_CheckICCProfile(ctx->window, uiGetDlgHInst(ctx->window), full)) return 0;
  if (image) {
    // Bits 1 and 0 are the pair that uiDspPro_ImageBits gives for entry 2, the file's own.
    if (!WriteBit(ctx, kImageBit, 1) || !WriteBit(ctx, kPrinterImageBit, 0) || !WritePath(ctx, kImagePath, full)) return 0;
  } else if (!WriteBit(ctx, kMonitorBit, 1) || !WritePath(ctx, kMonitorPath, full)) {
    return 0;
  }
  // The update is flagged only after all writes have succeeded.
  uiSetUpDateFlag(ctx, 1);
  return 1;
}

// Returns 0 when an icon was found and 1 when not, the reverse of CheckFile. Without a choices
// table the count is 0, which refuses every key.
int PrpIcon(MsgInfo *ctx, WORD id, DWORD controlId, DWORD *iconId) {
  LONG key = 0, rotation = 0;
  if (!Read(ctx, id, &key) || !Read(ctx, kRotation, &rotation)) return 1;
  SELECT_ITEM_INFO *choices = uiTabGetSelInfoTblPtr(ctx, id);
  DWORD icon = uiPrp_GetPrpIconID(controlId, DWORD(key), DWORD(rotation), choices ? DWORD(choices->count) : 0);
  if (!icon) return 1;
  *iconId = icon;
  return 0;
}

}  // namespace

int uiPosterBookletShowChange(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window) return 0;
  if (!Activating(msg, lParam) && !(msg == UIM_UPDATEDISPLAY && uiKindChanged(ctx, lParam, kLayoutKind))) return 0;
  LONG kind = 0, sheets = 0;
  if (!Read(ctx, kLayoutKind, &kind)) return 0;
  if (!Read(ctx, kMaxBooklet, &sheets)) sheets = 0;
  // A negative limit is cut to 0 first, since -1 as a DWORD would be 4294967295 sheets.
  local_PosterBookletShow(ctx->window, DWORD(kind), sheets > 0 ? DWORD(sheets) : 0);
  return 0;
}

int uiPrintPositionShowChange(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window) return 0;
  if (!Activating(msg, lParam) && !(msg == UIM_UPDATEDISPLAY && uiKindChanged(ctx, lParam, kAdjust))) return 0;
  LONG mode = 0;
  // If the mode cannot be read, the offset controls stay as they are.
  if (Read(ctx, kAdjust, &mode)) local_PrintPositionShow(ctx->window, DWORD(mode));
  return 0;
}

int uiPrp_PrintPositionIcon(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  return uiCom_DrawIconByUiSetting(ctx, msg, wParam, lParam, row, PrpIcon);
}

int uiDspPro_MonitorCombo(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  return ProfileCombo(ctx, msg, wParam, lParam, row, false);
}

int uiDspPro_ImageCombo(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  return ProfileCombo(ctx, msg, wParam, lParam, row, true);
}

int uiDspPro_Default(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  int r = uiButton(ctx, msg, wParam, lParam, row, param);
  if (msg == WM_COMMAND && ctx && ctx->window) {
    // CB_SETCURSEL sends no CBN_SELCHANGE, so these calls move the selections without running
    // ProfileBox.
    SendDlgItemMessageW(ctx->window, kMonitorCombo, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageW(ctx->window, kImageCombo, CB_SETCURSEL, 0, 0);
  }
  return r;
}

int uiDspPro_CheckFileNameMonitor(LPWSTR *, MsgInfo *ctx, LPCWSTR full, WORD, WORD) { return CheckFile(ctx, full, false); }

int uiDspPro_CheckFileNameImage(LPWSTR *, MsgInfo *ctx, LPCWSTR full, WORD, WORD) { return CheckFile(ctx, full, true); }
