// The print-time accounting prompt: a plain modal dialog over a copy of the
// job's DEVMODE in which the user enters either a user ID with password and
// account ID, or a charge user ID with password. Entries are checked
// against the model's length limits and their character ranges and stored
// keystroke by keystroke; passwords are kept enciphered.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cdm.h"
#include "core/encipher.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/const/cnst.h"
#include "ui/fw/fwinternal.h"
#include "ui/pages/pages2.h"
#include "win/winspool.h"

namespace {

// These arrays name the settings each type owns, so that OK and the initial clearing can reset one
// group as a whole. kType selects the group: 1 is the charge entries, anything else the user
// entries.
constexpr WORD kType = 0x143F;
constexpr WORD kUserEntries[] = {0x1436, 0x1437, 0x1438};
constexpr WORD kChargeEntries[] = {0x1440, 0x1441};

// One row ties an edit control to its setting. chars caps the length in UTF-16 units, while the
// model's own limits count bytes. The flags go whole to uiIsStr, and two bits are also tested
// here: 0x0200 lets an empty entry pass unchecked, and kCipher marks a value stored enciphered.
struct JacEdit {
  int control;
  WORD id;
  WORD flags;
  DWORD chars;
  DWORD single[4];  // zero-ended string IDs
  DWORD dbcs[2];
  DWORD message;    // UI_NONE: none
};

constexpr WORD kCipher = 0x2000;
const JacEdit kEdits[] = {
    {1343, 0x1436, 0x0202, 32, {9235, 9220, 9221, 0}, {9222, 0}, 425},
    {1347, 0x1437, 0x2202, 12, {9235, 9220, 0, 0}, {9233, 0}, 738},
    {3523, 0x1438, 0x0202, 32, {9235, 9220, 0, 0}, {9233, 0}, 738},
    {3531, 0x1440, 0x0302, 24, {9235, 9220, 9221, 0}, {9222, 0}, 425},
    {3532, 0x1441, 0x2602, 12, {9219, 0, 0, 0}, {9233, 0}, 743},
};

const JacEdit *EditOf(int control) {
  for (const JacEdit &e : kEdits)
    if (e.control == control) return &e;
  return nullptr;
}

// Gives null until InitDialog has stored the pointer, so the dialog procedure ignores messages
// that arrive before WM_INITDIALOG.
UiJacParam *ParamOf(HWND dlg) { return reinterpret_cast<UiJacParam *>(GetWindowLongPtrW(dlg, DWLP_USER)); }

// On failure *out keeps what the caller put there, so callers preset the value that should hold
// when the setting cannot be read.
bool ReadWord(const UiJacParam *p, WORD id, DWORD *out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (ddm_GetValue(id, p->devmode, p->printerData, &type, &size, &v) != 0) return false;
  *out = cdmDmConvertDWORD(type, v);
  return true;
}

// A setting that is not a string counts as a failure, whereas a string setting with a null pointer
// reads as empty text.
bool ReadText(const UiJacParam *p, WORD id, std::u16string *out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (ddm_GetValue(id, p->devmode, p->printerData, &type, &size, &v) != 0 || type != DDM_TYPE_STRING) return false;
  out->assign(v ? reinterpret_cast<LPCWSTR>(v) : u"");
  return true;
}

void WriteText(const UiJacParam *p, WORD id, LPCWSTR text) {
  ULONG_PTR cell = reinterpret_cast<ULONG_PTR>(text);
  cdm_SetValue(id, p->devmode, p->printerData, -1, DDM_TYPE_STRING, &cell);
}

// Emptied first: a model without a default for an entry leaves it alone,
// and a prompt that should start empty must not show the last user's IDs.
void ResetDefault(const UiJacParam *p, WORD id) {
  // The type is a byte cell and the entries are strings, so each must be emptied in its own form.
  // Zero leaves the user ID entries selected.
  if (id == kType) {
    ULONG_PTR zero = 0;
    cdm_SetValue(kType, p->devmode, p->printerData, 1, DDM_TYPE_BYTE, &zero);
  } else {
    WriteText(p, id, u"");
  }
  cdmSetDefaultData(p->model, p->devmode, id, p->printerData);
}

// The entry's length limits in bytes: option items 1 and 2 of its setting.
bool Limits(const UiJacParam *p, WORD id, LONG *lo, LONG *hi) {
  // Without a model there are no limits. Callers then skip the byte checks and rely on the
  // character cap alone.
  if (!p->model) return false;
  LONG v[2] = {};
  for (WORD i = 1; i <= 2; ++i) {
    LPWSTR name = nullptr;
    void *value = nullptr;
    WORD type = 0;
    // Either buffer may have been filled before the failure was noticed, so both are freed on this
    // path as well.
    if (ddma_GetNameAndDEVMODE(FALSE, p->model->main, p->model->linked, id, i, &name, &value, &type) != DDD_OK ||
        !value) {
      free(name);
      free(value);
      return false;
    }
    DWORD raw = 0;
    // Only as many bytes as the type holds are copied into the zeroed DWORD. Types not named here
    // are read as four bytes.
    size_t bytes = type == DDM_TYPE_BYTE || type == DDM_TYPE_FLAG ? 1 : type == DDM_TYPE_WORD || type == DDM_TYPE_SHORT ? 2 : 4;
    memcpy(&raw, value, bytes);
    // A signed 16-bit value needs its sign extended: 0xFFFF must become -1, not 65535.
    v[i - 1] = type == DDM_TYPE_SHORT ? LONG(int16_t(raw)) : LONG(raw);
    free(name);
    free(value);
  }
  *lo = v[0];
  *hi = v[1];
  return true;
}

// With a length of -1 the count includes the terminator, hence n - 1. In a double-byte code page a
// two-byte character counts twice, so this can exceed the UTF-16 length.
LONG AnsiLength(LPCWSTR text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  return n > 0 ? n - 1 : 0;
}

std::u16string EditText(HWND dlg, const JacEdit &e) {
  // One unit is for the terminator and one lets a text that is too long show itself. With chars at
  // 32 up to 33 characters are read, so EditEnChange can see a size above 32 instead of a silently
  // cut text.
  std::u16string s(e.chars + 2, u'\0');
  int n = GetDlgItemTextW(dlg, e.control, s.data(), int(s.size()));
  s.resize(n > 0 ? size_t(n) : 0);
  return s;
}

// The stored value as the edit shows it.
std::u16string Shown(const UiJacParam *p, const JacEdit &e) {
  std::u16string v;
  if (!ReadText(p, e.id, &v)) return {};
  // Mode 2 deciphers and mode 1, in Store, enciphers. Empty text skips both ways, so an empty
  // password is stored as plain empty text. If deciphering fails the edit shows nothing.
  if ((e.flags & kCipher) && !v.empty()) {
    LPWSTR plain = nullptr;
    if (!kvlib_EncodeOrDecodeData(2, v.c_str(), &plain) || !plain) return {};
    v = plain;
    free(plain);
  }
  return v;
}

void Store(const UiJacParam *p, const JacEdit &e, const std::u16string &text) {
  if ((e.flags & kCipher) && !text.empty()) {
    LPWSTR coded = nullptr;
    // If enciphering fails nothing is written: the earlier value stays, and the password never
    // reaches the DEVMODE in plain form.
    if (!kvlib_EncodeOrDecodeData(1, text.c_str(), &coded) || !coded) return;
    WriteText(p, e.id, coded);
    free(coded);
    return;
  }
  WriteText(p, e.id, text.c_str());
}

// Setting the text of a single-line edit sends EN_CHANGE, which comes back through uiDlgJACPopup
// and stores the text again. The dialog pointer and the type must therefore be in place before
// this runs.
void SetEdits(HWND dlg, const UiJacParam *p) {
  for (const JacEdit &e : kEdits) {
    SendDlgItemMessageW(dlg, e.control, EM_LIMITTEXT, e.chars, 0);
    SetDlgItemTextW(dlg, e.control, Shown(p, e).c_str());
  }
}

void ShowControls(HWND dlg, DWORD type) {
  const int charge[] = {3529, 3531, 3530, 3532};
  const int user[] = {1299, 1343, 1300, 1347, 3522, 3523};
  for (int id : charge) ShowWindow(GetDlgItem(dlg, id), type == 1 ? SW_SHOW : SW_HIDE);
  for (int id : user) ShowWindow(GetDlgItem(dlg, id), type == 1 ? SW_HIDE : SW_SHOW);
}

// A failed read and any value other than 1 count as type 0, so a damaged setting falls back to the
// user ID entries.
DWORD CurrentType(const UiJacParam *p) {
  DWORD t = 0;
  return ReadWord(p, kType, &t) && t == 1 ? 1 : 0;
}

void SetType(const UiJacParam *p, DWORD type) {
  ULONG_PTR cell = type;
  cdm_SetValue(kType, p->devmode, p->printerData, 1, DDM_TYPE_BYTE, &cell);
}

// Only the ID of the chosen type decides whether OK is enabled; a change to the other type's ID
// leaves the button alone. An empty charge user ID also disables its password controls, since a
// password without an ID has no use.
void SetEnableOKButton(HWND dlg, const UiJacParam *p, int changed) {
  DWORD type = CurrentType(p);
  bool filled = GetWindowTextLengthW(GetDlgItem(dlg, changed)) > 0;
  if ((type == 0 && changed == 1343) || (type == 1 && changed == 3531))
    EnableWindow(GetDlgItem(dlg, 1092), filled ? TRUE : FALSE);
  if (type == 1 && changed == 3531) {
    EnableWindow(GetDlgItem(dlg, 3530), filled ? TRUE : FALSE);
    EnableWindow(GetDlgItem(dlg, 3532), filled ? TRUE : FALSE);
  }
}

// While typing only the upper limits can be enforced, because every entry starts out too short.
// The lower limit and the character ranges wait for EditKillChange.
void EditEnChange(HWND dlg, const UiJacParam *p, const JacEdit &e) {
  std::u16string text = EditText(dlg, e);
  LONG lo = 0, hi = 0;
  bool haveLimits = Limits(p, e.id, &lo, &hi);
  LONG bytes = AnsiLength(text.c_str());
  // Both caps matter. If hi is 32, 17 two-byte characters make 34 bytes and are refused although
  // they are well under 32 characters.
  if ((haveLimits && bytes > hi) || text.size() > e.chars) {
    // The keystroke is undone.
    SetDlgItemTextW(dlg, e.control, Shown(p, e).c_str());
    return;
  }
  Store(p, e, text);
}

std::u16string DisplayName(HWND dlg, const UiJacParam *p, WORD id) {
  WCHAR name[CNST_NAME_CHARS] = {};
  CNST_UI cui = uiCom_EngineUi(dlg, nullptr);
  CNST_ENV env{p->model, p->devmode, p->printerData};
  if (!CnsMkMsg_MakeFunctionItemName(FALSE, &cui, &env, name, id, nullptr)) return {};
  return name;
}

// 1 when a message was shown.
int EditErrMsgWindow(HWND dlg, const UiJacParam *p, const JacEdit &e, LONG lo, LONG hi) {
  // The return value tells the caller whether the user was told anything; focus and text are only
  // touched after a message.
  if (e.message == UI_NONE) return 0;
  std::u16string name = DisplayName(dlg, p, e.id);
  LPWSTR text = nullptr;
  int ok = 0;
  switch (e.message) {
    // The arguments must match the format letters in number and order. With lo 1 and hi 32 this
    // message gets 1, 32, 32 and 16.
    case 425: ok = uiMakeMsg(nullptr, &text, 1022, 425, "sdddd", name.c_str(), int(lo), int(hi), int(hi), int(hi / 2)); break;
    case 445:
    case 447:
    case 743: ok = uiMakeMsg(nullptr, &text, 1022, e.message, "sdd", name.c_str(), int(lo), int(hi)); break;
    case 737: ok = uiMakeMsg(nullptr, &text, 1022, 737, "sd", name.c_str(), int(hi)); break;
    // The lower bound shown is always 1 here, whatever lo holds.
    case 738: ok = uiMakeMsg(nullptr, &text, 1022, 738, "sdd", name.c_str(), 1, int(hi)); break;
    default: ok = uiMakeMsg(nullptr, &text, 1022, e.message, ""); break;
  }
  if (!ok || !text) return 0;
  uiMsgWindow(dlg, 265, nullptr, MB_OK | MB_ICONWARNING, UI_NONE, text);
  free(text);
  return 1;
}

void EditKillChange(HWND dlg, const UiJacParam *p, const JacEdit &e) {
  std::u16string text = EditText(dlg, e);
  LONG lo = 0, hi = 0;
  bool haveLimits = Limits(p, e.id, &lo, &hi);
  bool pass = true;
  // An empty entry whose row has 0x0200 skips the range and length checks and is stored as empty,
  // even if the model's lower limit is above zero.
  if (!text.empty() || !(e.flags & 0x0200)) {
    HMODULE res = resource_get_hInstance();
    BYTE *single = uiComMakeCharTable(res, e.single);
    BYTE *dbcs = uiComMakeCharTable(res, e.dbcs);
    // A character table that could not be built counts as a failed check. The tables belong to
    // this function and are freed whatever the result.
    pass = single && dbcs && uiIsStr(text.c_str(), single, dbcs, nullptr, nullptr, e.flags, 0) == 1;
    free(single);
    free(dbcs);
    LONG bytes = AnsiLength(text.c_str());
    if (pass && haveLimits && (bytes < lo || bytes > hi)) pass = false;
  }
  if (pass) {
    Store(p, e, text);
    return;
  }
  if (EditErrMsgWindow(dlg, p, e, lo, hi)) {
    SetFocus(GetDlgItem(dlg, e.control));
    SetDlgItemTextW(dlg, e.control, Shown(p, e).c_str());
  }
}

void InitDialog(HWND dlg, UiJacParam *p) {
  // This must come first: SetEdits below raises EN_CHANGE, whose handler finds the parameters only
  // through this slot.
  SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
  // The entries are cleared only if the setting can be read and is 0. A failed read leaves 1 and
  // so keeps the earlier entries.
  DWORD keep = 1;
  if (ReadWord(p, p->mode0 ? 0x1430 : 0x1431, &keep) && keep == 0) {
    ResetDefault(p, kType);
    for (WORD id : kUserEntries) ResetDefault(p, id);
    for (WORD id : kChargeEntries) ResetDefault(p, id);
  }
  auto mask = [&](int control, WORD flagId) {
    DWORD on = 0;
    if (ReadWord(p, flagId, &on) && on) SendDlgItemMessageW(dlg, control, EM_SETPASSWORDCHAR, u'*', 0);
  };
  // In mode0 the two IDs share one flag and the account ID has its own. Otherwise 0x1433 masks all
  // three together.
  if (p->mode0) {
    mask(1343, 0x1432);
    mask(3531, 0x1432);
    mask(3523, 0x1434);
  } else {
    for (int c : {1343, 3531, 3523}) mask(c, 0x1433);
  }
  // A fixed type is forced to 0 in the DEVMODE too, not just on the buttons, since CurrentType
  // reads the setting.
  if (p->fixedType) {
    SetType(p, 0);
    CheckDlgButton(dlg, 3552, BST_CHECKED);
    CheckDlgButton(dlg, 3553, BST_UNCHECKED);
    EnableWindow(GetDlgItem(dlg, 3552), FALSE);
    EnableWindow(GetDlgItem(dlg, 3553), FALSE);
  } else {
    DWORD t = CurrentType(p);
    CheckDlgButton(dlg, 3552, t == 1 ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(dlg, 3553, t == 1 ? BST_CHECKED : BST_UNCHECKED);
  }
  // Runs after the resets and the type choice, so the edits show the final values.
  SetEdits(dlg, p);
  DWORD type = CurrentType(p);
  ShowControls(dlg, type);
  SetEnableOKButton(dlg, p, type == 1 ? 3531 : 1343);
}

// The driver information is fetched for each request and freed here. Without a printer or a help
// file name the request is dropped quietly.
void Help(HWND dlg, const UiJacParam *p, UINT command, ULONG_PTR data) {
  auto *d3 = p->printer ? reinterpret_cast<DRIVER_INFO_3W *>(MyGetPrinterDriver(p->printer, 3)) : nullptr;
  if (d3 && d3->pHelpFile && *d3->pHelpFile) WinHelpW(dlg, d3->pHelpFile, command, data);
  if (d3) GlobalFree(d3);
}

// Pairs of control ID and help context ID, ended by a zero pair, as WinHelpW expects for
// HELP_WM_HELP and HELP_CONTEXTMENU.
const DWORD UiHelpJACPopup[] = {3552, 42710, 3553, 42720, 1299, 40080, 1343, 40080, 1300, 40090, 1347, 40090,
                                3522, 42530, 3523, 42530, 3529, 42580, 3531, 42580, 3530, 42590, 3532, 42590,
                                1092, 1520,  1091, 1530,  1090, 1540,  1341, 7777,  0,    0};

}  // namespace

// Ends with 1 for OK and 0 for cancel or missing parameters. Entries go straight into the given
// DEVMODE as they are typed, so cancelling does not take them back.
INT_PTR CALLBACK uiDlgJACPopup(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto *p = reinterpret_cast<UiJacParam *>(lParam);
    if (!p || !p->devmode) {
      EndDialog(dlg, 0);
      return TRUE;
    }
    InitDialog(dlg, p);
    return TRUE;
  }
  UiJacParam *p = ParamOf(dlg);
  if (!p) return FALSE;
  if (msg == WM_HELP) {
    auto *info = reinterpret_cast<const UiHelpInfo *>(lParam);
    if (info) Help(reinterpret_cast<HWND>(info->hItemHandle), p, HELP_WM_HELP,
                   reinterpret_cast<ULONG_PTR>(UiHelpJACPopup));
    return TRUE;
  }
  if (msg == WM_CONTEXTMENU) {
    Help(reinterpret_cast<HWND>(wParam), p, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(UiHelpJACPopup));
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  int id = LOWORD(wParam);
  WORD code = HIWORD(wParam);
  switch (id) {
    case IDOK:
    case 1092:
      // Only the entries of the chosen type go with the job.
      if (CurrentType(p) == 1) {
        for (WORD s : kUserEntries) ResetDefault(p, s);
      } else {
        for (WORD s : kChargeEntries) ResetDefault(p, s);
      }
      EndDialog(dlg, 1);
      return TRUE;
    case IDCANCEL:
    case 1091:
      uiMsgWindow(dlg, 265, nullptr, MB_OK | MB_ICONWARNING, 5192, nullptr);
      EndDialog(dlg, 0);
      return TRUE;
    case 1341:
      Help(dlg, p, HELP_CONTEXT, 42730);
      return TRUE;
    case 3552:
    case 3553:
      if (code != BN_CLICKED) return FALSE;
      // The type is stored before SetEdits, because the EN_CHANGE messages it raises make
      // SetEnableOKButton read the type again.
      SetType(p, id == 3553 ? 1 : 0);
      SetEdits(dlg, p);
      ShowControls(dlg, id == 3553 ? 1 : 0);
      return TRUE;
    default:
      break;
  }
  const JacEdit *e = EditOf(id);
  if (!e) return FALSE;
  if (code == EN_CHANGE) {
    // The text is stored, or put back, before the OK button is judged from what the edit then
    // holds.
    EditEnChange(dlg, p, *e);
    if (id == 1343 || id == 3531) SetEnableOKButton(dlg, p, id);
  } else if (code == EN_KILLFOCUS) {
    EditKillChange(dlg, p, *e);
  }
  return TRUE;
}
