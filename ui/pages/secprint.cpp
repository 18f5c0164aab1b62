// The held-job dialogs (secure, sample, delayed and box print): their edit
// rules follow the model's capabilities; the entries a printer must accept
// are checked before they are stored.
#include <cstdio>
#include <cstring>

#include "ui/fw/uifw.h"
#include "ui/pages/secprint.h"

namespace {

// Choose keeps only the low byte of these, so kEvery arrives there as 0xFF.
constexpr WORD kEvery = 0xFFFF, kLeaving = 0x35, kValidation = 0x11;

}  // namespace

// Fills in setting, flags, length limit, character lists, message and checks for one field.
// Returns 0 with *out zeroed for an unknown field, and 0 for a null out. It depends on its
// arguments alone, so the result must be asked for again when print type or capabilities change.
int uiSec_GetEditRule(int field, DWORD jobType, BOOL dbcs, BOOL cipher, SecEditRule *out) {
  if (!out) return 0;
  *out = SecEditRule{};
  const DWORD names[3] = {9235, 9220, 9221};
  // Has to be called after the assignment to *out, which would wipe the lists again.
  auto nameLists = [&](DWORD dbcsList) {
    memcpy(out->single, names, sizeof names);
    out->dbcs = dbcsList;
  };
  switch (field) {
    case SEC_DOCNAME:
      out->setting = 0x0727;
      // Print type 3 allows 24 characters whatever dbcs says; otherwise the limit is 24 with dbcs
      // and 12 without.
      if (jobType == 3) {
        *out = {0x0727, 0x0102, 24, {}, 0, 4723, kValidation};
        nameLists(9222);
      } else if (dbcs) {
        *out = {0x0727, 0x0202, 24, {}, 0, 425, kEvery};
        nameLists(9222);
      } else {
        *out = {0x0727, 0x0202, 12, {}, 0, 445, kEvery};
        nameLists(9233);
      }
      return 1;
    case SEC_USERID:
      *out = {0x1409, 0x0302, WORD(dbcs ? 24 : 8), {}, 0, DWORD(dbcs ? 425 : 445), kEvery};
      nameLists(dbcs ? 9222 : 9233);
      return 1;
    // The cipher capability changes the setting itself and not just the length: 12 characters in
    // 0x1427 against 4 in 0x140A. ClearPassword makes the same choice and must stay in step.
    case SEC_PASSWORD:
      *out = cipher ? SecEditRule{0x1427, 0x2602, 12, {9219, 0, 0}, 9233, 0, kEvery}
                    : SecEditRule{0x140A, 0x0602, 4, {9219, 0, 0}, 9233, 0, kEvery};
      return 1;
    // Three characters are enough for the highest number that local_StvBoxNumValidation accepts,
    // 500.
    case SEC_BOXNUMBER: *out = {0x01B3, 0x0102, 3, {9219, 0, 0}, 9233, 4726, kLeaving}; return 1;
    // The limits 20 and 4 are also the lengths that local_StvBoxPasswordCheck demands, so a box
    // password has exactly that length or is empty.
    case SEC_BOXPASSWORD:
      *out = cipher ? SecEditRule{0x0742, 0x2302, 20, {9219, 0, 0}, 9233, 737, kLeaving}
                    : SecEditRule{0x01B4, 0x0302, 4, {9219, 0, 0}, 9233, 737, kLeaving};
      return 1;
    case SEC_TIME: *out = {0, 0x0021, 2, {}, 0, 0, kEvery}; return 1;
    default: return 0;
  }
}

// Returns 0 for an acceptable number, 1 for a number outside 1 to 500 and 2 for text that is no
// number. Empty text passes, as the field may be left blank. The caller warns only for 1.
int local_StvBoxNumValidation(LPCWSTR text) {
  if (!text || !text[0]) return 0;
  char ansi[16] = {};
  int i = 0;
  // The narrowing to char comes after the range test; otherwise U+0131 would lose its high byte
  // and turn into the digit 1. The limit of 15 leaves room for the final zero.
  for (; text[i]; ++i) {
    // Only digits make a number; longer texts than the field holds are no number either.
    if (i >= 15 || text[i] > 0x7F) return 2;
    ansi[i] = char(text[i]);
  }
  LONG v = 0;
  if (uiComAtoDW(ansi, &v) != 1) return 2;
  // So 500 gives 0, while 0 and 501 give 1.
  return v >= 1 && v <= 500 ? 0 : 1;
}

// Returns 1 for a password that was begun but is too short: three characters without cipher fail,
// four pass. Empty text passes.
int local_StvBoxPasswordCheck(LPCWSTR text, BOOL cipher) {
  if (!text || !text[0]) return 0;
  const size_t full = cipher ? 20 : 4;
  return std::char_traits<char16_t>::length(text) < full ? 1 : 0;
}

// Here value is the number still stored and position the one the spin control now reports. A step
// at the end of the range leaves position where it was, and that is how wrapping is recognised: in
// a range of 0 to 23, value 23 with position 23 gives 0, but value 22 with position 23 stays 23.
LONG local_DelayTimeWrap(LONG value, LONG position, LONG minimum, LONG maximum) {
  if (position <= minimum && value == minimum) return maximum;
  if (position >= maximum && value == maximum) return minimum;
  return position;
}

// Writes 7 as 07 and 12 as 12; negative numbers get no zero. Text that does not fit is cut, but
// the result is always terminated. Returns 0 only when there is no buffer to write to.
int local_DelayTimePadding(LONG value, LPWSTR out, int cch) {
  if (!out || cch <= 0) return 0;
  char buf[16];
  snprintf(buf, sizeof buf, value >= 0 && value < 10 ? "0%ld" : "%ld", long(value));
  int i = 0;
  for (; buf[i] && i < cch - 1; ++i) out[i] = WCHAR(buf[i]);
  out[i] = 0;
  return 1;
}

// ---- the dialogs' rows ----------------------------------------------------------------------

#include <cstdlib>
#include <string>

#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/fw/fwinternal.h"
#include "ui/kinds/kinds.h"
#include "win/commctrl.h"

namespace {

constexpr WORD kPrintType = 0x014E, kUserId = 0x1409, kPasswordPlain = 0x140A, kPasswordCipher = 0x1427,
               kBoxNumber = 0x01B3;
constexpr DWORD kTitle = 265, kMsgNoUser = 701, kMsgUserHead = 706, kMsgNoName = 306, kMsgBackToNormal = 711,
                kMsgTypeIs = 702, kMsgBoxNumber = 446, kMsgBoxPassword = 737;
constexpr int kUserEdit = 1549, kBoxNumberEdit = 1557;

// The edit information a field takes now: chosen again at every
// activation and redisplay from the print type and the model's capabilities.
struct Field {
  // Three ids at most and a zero that ends the list; dbcs below works likewise with one id.
  DWORD single[4];
  DWORD dbcs[2];
  // The structures point at each other inside the same Field: param to info, info to rule, rule to
  // the lists. A copied Field would still point into the old one, so it is filled in place and
  // never moved.
  UiCharRule rule;
  UiEditInfo info;
  UiEditParam param;
};
// Static because uiEdit receives a pointer into it. The field number is the index, so SEC_TIME has
// to remain the highest of them.
Field g_fields[SEC_TIME + 1];

// Returns null when there is no context or table; uiCom_CheckCapability receives that null as it
// is.
UiData *UiOf(MsgInfo *ctx) { return ctx && ctx->tbl ? ctx->tbl->ui : nullptr; }
bool Cap(MsgInfo *ctx, DWORD code) { return uiCom_CheckCapability(UiOf(ctx), code) == 1; }

LONG Number(MsgInfo *ctx, WORD id) { return LONG(ctl_GetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_BYTE)); }

// Returns a copy, and an empty string when the setting has no text, so callers can test with
// empty() alone.
std::u16string Text(MsgInfo *ctx, WORD id) {
  auto s = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_STRING));
  return s ? s : u"";
}

// An unknown field yields an all-zero rule, as the return value is not looked at.
const SecEditRule Rule(MsgInfo *ctx, int field) {
  SecEditRule r{};
  uiSec_GetEditRule(field, DWORD(Number(ctx, kPrintType)), Cap(ctx, SEC_CAP_DBCS), Cap(ctx, SEC_CAP_CIPHER), &r);
  return r;
}

// Turns the rule for the current settings into the form uiEdit takes. Each call rewrites the
// field's slot, so the returned pointer is good until the next call for the same field.
UiEditParam *Choose(MsgInfo *ctx, int field) {
  SecEditRule r = Rule(ctx, field);
  Field &f = g_fields[field];
  f = Field{};
  for (int i = 0; i < 3 && r.single[i]; ++i) f.single[i] = r.single[i];
  f.dbcs[0] = r.dbcs;
  // Empty lists are passed as null and message 0 as UI_NONE, so that zero is not taken for a list
  // or a text id.
  f.rule = UiCharRule{f.single[0] ? f.single : nullptr, f.dbcs[0] ? f.dbcs : nullptr, nullptr, nullptr,
                      r.message ? r.message : UI_NONE, 0};
  f.info = UiEditInfo{r.flags, 0, r.maxText, field == SEC_TIME ? nullptr : &f.rule, nullptr, DWORD(BYTE(r.checks))};
  f.param.info = &f.info;
  return &f.param;
}

// EM_LIMITTEXT only restricts what the user enters; text set by the program may still be longer.
void Limit(MsgInfo *ctx, const UiIdTbl *row, const UiEditParam *p) {
  if (HWND c = uiKindControl(ctx, row)) SendMessageW(c, EM_LIMITTEXT, p->info->maxText, 0);
}

// Common path of the edit rows: choose the rule for this very message, set the length limit when
// the page is shown, then let uiEdit do the work.
int Edit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, int field) {
  UiEditParam *p = Choose(ctx, field);
  if (uiKindShows(msg, lParam)) Limit(ctx, row, p);
  return uiEdit(ctx, msg, wParam, lParam, row, p);
}

// Keeps the first line of the name only; without a line break find returns npos and the whole name
// stays.
std::u16string SettingName(MsgInfo *ctx, WORD id) {
  std::u16string n;
  uiFw_SettingName(ctx->model, id, &n);
  return n.substr(0, n.find(u'\n'));
}

// The name of the setting's choice at index, or of its current value.
std::u16string ChoiceName(MsgInfo *ctx, WORD id, LONG index) {
  SELECT_ITEM_INFO *si = cdmCreateSelectItemInfo(resource_get_hInstance(), ctx->model, id, UiOf(ctx)->printer,
                                                 nullptr, nullptr, ctx->devmode, ctx->printerData, nullptr);
  if (!si) return {};
  // A negative index asks for the current value, whose position is looked up in the list. If it
  // cannot be read or found, the index stays negative and the name is empty.
  if (index < 0) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR v = 0;
    index = ddm_GetValue(id, ctx->devmode, ctx->printerData, &type, &size, &v) == 0
                ? uiSelectSearchSelPos(si, &v, type)
                : -1;
  }
  SELECT_ITEM_DATA *d = index >= 0 ? cdmGetSelectItemData(si, index) : nullptr;
  // Copied before the next line frees the list that the item's name belongs to.
  std::u16string n = d && d->name ? std::u16string(d->name) : u"";
  cdmSelectInfoFree(si);
  return n.substr(0, n.find(u'\r'));
}

// Returns an empty string if the text cannot be loaded; longer texts are cut at 256 characters.
std::u16string LoadText(DWORD id) {
  WCHAR buf[257] = {};
  int n = LoadStringW(resource_get_hInstance(), id, buf, 257);
  return std::u16string(buf, n > 0 ? size_t(n) : 0);
}

// Takes over the text and frees it, so callers must not use it afterwards. Null shows nothing and
// returns 0.
int Warn(MsgInfo *ctx, LPWSTR text) {
  int r = text ? uiMsgWindow(ctx->window, kTitle, nullptr, MB_ICONWARNING | MB_OK, UI_NONE, text) : 0;
  free(text);
  return r;
}

bool EmptyText(MsgInfo *ctx, int id) { return GetWindowTextLengthW(GetDlgItem(ctx->window, id)) == 0; }

// Cancel with nothing to hold the job under: the job goes back to normal print, and the user is told.
void BackToNormal(MsgInfo *ctx) {
  // The message is built in two stages, the inner one naming setting and new choice and the outer
  // one enclosing it. Warn frees text, so only the branch that does not call it frees it here.
  LPWSTR inner = nullptr, text = nullptr;
  std::u16string type = SettingName(ctx, kPrintType), normal = ChoiceName(ctx, kPrintType, 0);
  if (uiMakeMsg(nullptr, &inner, 1022, kMsgTypeIs, "ss", type.c_str(), normal.c_str()) && inner &&
      uiMakeMsg(nullptr, &text, 1022, kMsgBackToNormal, "s", inner))
    Warn(ctx, text);
  else
    free(text);
  free(inner);
  // Stored whether or not a message could be built, so the print type is reset even when memory is
  // short.
  BYTE zero = 0;
  ddm_SetValue(kPrintType, ctx->devmode, ctx->printerData, DDM_TYPE_BYTE, 1, &zero);
}

// Clears the password setting that matches the cipher capability, and writes only if something is
// stored there.
void ClearPassword(MsgInfo *ctx) {
  WORD id = Cap(ctx, SEC_CAP_CIPHER) ? kPasswordCipher : kPasswordPlain;
  if (!Text(ctx, id).empty())
    ctl_SetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_STRING, reinterpret_cast<LONG_PTR>(u""));
}

const UiLbCbParam cbPlain{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
// Shared by the hour and the minute field. Their ranges are not held here, only the two-digit
// limit and the rule that digits without a sign are entered.
UiEditInfo eiTime{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED, 0, 2, nullptr, nullptr,
                  UI_CHECK_KILLACTIVE | UI_CHECK_KILLFOCUS | UI_CHECK_INPUT};
UiEditParam epTime{&eiTime};

// Changes the displayed text only; the setting keeps the plain number.
void PadTime(MsgInfo *ctx, int edit, WORD id) {
  WCHAR buf[8] = {};
  if (local_DelayTimePadding(Number(ctx, id), buf, 8)) SetDlgItemTextW(ctx->window, edit, buf);
}

const DspInfo dUser[] = {{kUserId, 3}};
// The order matters: uiDspSec_PasswordEditBox selects entry 0 with cipher and entry 1 without. The
// box password below follows the same pattern.
const DspInfo dPassword[] = {{kPasswordCipher, 3}, {kPasswordPlain, 3}};
const DspInfo dDocName[] = {{0x0727, 3}};
const DspInfo dHold[] = {{0x014F, 3}};
const DspInfo dHour[] = {{0x01C3, 3}};
const DspInfo dMinute[] = {{0x01C4, 3}};
const DspInfo dBoxNumber[] = {{kBoxNumber, 3}};
const DspInfo dBoxPassword[] = {{0x0742, 3}, {0x01B4, 3}};

}  // namespace

int uiSecDsp_UserNameEditBox(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                             const void *) {
  if (!ctx || !ctx->window) return 0;
  // An empty user name is refused here: the user is told, the focus goes back to the field, and 1
  // is returned without asking uiEdit.
  if (msg == UIM_CHECKINPUT && EmptyText(ctx, kUserEdit)) {
    LPWSTR inner = nullptr, text = nullptr;
    std::u16string user = SettingName(ctx, kUserId), none = LoadText(kMsgNoName);
    std::u16string type = SettingName(ctx, kPrintType), chosen = ChoiceName(ctx, kPrintType, -1);
    if (uiMakeMsg(nullptr, &inner, 1022, kMsgUserHead, "ss", user.c_str(), none.c_str()) && inner &&
        uiMakeMsg(nullptr, &text, 1022, kMsgNoUser, "sss", type.c_str(), chosen.c_str(), inner))
      Warn(ctx, text);
    else
      free(text);
    free(inner);
    SetFocus(GetDlgItem(ctx->window, kUserEdit));
    return 1;
  }
  // Looks at the stored name and not at the text in the field, so a name typed but never stored
  // still counts as none on cancel.
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_RESET) && Text(ctx, kUserId).empty()) BackToNormal(ctx);
  int r = Edit(ctx, msg, wParam, lParam, row, SEC_USERID);
  // A stored password is of no use without a user name, so it is cleared whenever the page shows
  // an empty name.
  if (uiKindShows(msg, lParam) && Text(ctx, kUserId).empty()) ClearPassword(ctx);
  return r;
}

int uiDspSec_PasswordEditBox(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (!ctx || !ctx->window) return 0;
  // Selects the setting behind this row before Edit handles the same message, so that display and
  // storage use the one that fits the capability.
  if (uiKindShows(msg, lParam)) uiTabSetDspPos(ctx->window, row, Cap(ctx, SEC_CAP_CIPHER) ? 0 : 1);
  return Edit(ctx, msg, wParam, lParam, row, SEC_PASSWORD);
}

int uiDspSec_ChangeSecurityDocNameEditTbl(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                                          const void *) {
  if (!ctx || !ctx->window) return 0;
  return Edit(ctx, msg, wParam, lParam, row, SEC_DOCNAME);
}

int uiStorvikBoxNumDsp_Proc(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (!ctx || !ctx->window) return 0;
  // The field commits as it is typed: a refused number goes back to the last accepted one.
  static std::u16string accepted;
  // Starts from the stored number at each activation, so a refused entry cannot bring back a
  // number from an earlier visit.
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) accepted = Text(ctx, kBoxNumber);
  bool kill = msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  // Moving the focus to control 1091 does not trigger the check, while UIM_CHECKINPUT always does.
  if ((kill && GetFocus() != GetDlgItem(ctx->window, 1091)) || msg == UIM_CHECKINPUT) {
    HWND edit = GetDlgItem(ctx->window, kBoxNumberEdit);
    int n = GetWindowTextLengthW(edit);
    // One character more than the text, for the terminator that GetWindowTextW writes; it is cut
    // off again below.
    std::u16string typed(size_t(n > 0 ? n : 0) + 1, u'\0');
    GetWindowTextW(edit, typed.data(), int(typed.size()));
    typed.resize(size_t(n > 0 ? n : 0));
    // The message box moves the focus and can bring this code here again; the flag stops a second
    // box from opening over the first.
    static bool showing = false;
    int verdict = local_StvBoxNumValidation(typed.c_str());
    if (verdict != 0) {
      // For 501 the user is told the range 1 to 500; text such as 12a is replaced without a
      // message.
      if (verdict == 1 && !showing) {
        showing = true;
        LPWSTR text = nullptr;
        std::u16string name = SettingName(ctx, kBoxNumber);
        if (uiMakeMsg(nullptr, &text, 1022, kMsgBoxNumber, "sdd", name.c_str(), 1, 500))
          Warn(ctx, text);
        else
          free(text);
        showing = false;
      }
      // Setting and field are both put back, since the setting may already hold the refused
      // digits.
      ctl_SetDDMValue(ctx->devmode, ctx->printerData, kBoxNumber, DDM_TYPE_STRING,
                      reinterpret_cast<LONG_PTR>(accepted.c_str()));
      SetWindowTextW(edit, accepted.c_str());
      SetFocus(edit);
      return 1;
    }
    // Reached only after a passed check, which includes an empty field.
    accepted = typed;
  }
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_RESET) && Text(ctx, kBoxNumber).empty()) BackToNormal(ctx);
  return Edit(ctx, msg, wParam, lParam, row, SEC_BOXNUMBER);
}

int uiStorvikBoxPasswordDsp_Proc(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                                 const void *) {
  if (!ctx || !ctx->window) return 0;
  BOOL cipher = Cap(ctx, SEC_CAP_CIPHER);
  if (uiKindShows(msg, lParam)) uiTabSetDspPos(ctx->window, row, cipher ? 0 : 1);
  // Checked on leaving the field only, with the same exception for control 1091 as the box number.
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS && GetFocus() != GetDlgItem(ctx->window, 1091)) {
    static bool showing = false;
    HWND edit = uiKindControl(ctx, row);
    WCHAR typed[64] = {};
    if (edit) GetWindowTextW(edit, typed, 64);
    // Unlike a refused box number, a short password stays in the field, and the focus returns so
    // that it can be completed. The flag guards against a second box while the first is open.
    if (!showing && local_StvBoxPasswordCheck(typed, cipher)) {
      showing = true;
      LPWSTR text = nullptr;
      std::u16string name = SettingName(ctx, cipher ? 0x0742 : 0x01B4);
      // The length named in the message has to match the one local_StvBoxPasswordCheck uses.
      if (uiMakeMsg(nullptr, &text, 1022, kMsgBoxPassword, "sd", name.c_str(), cipher ? 20 : 4))
        Warn(ctx, text);
      else
        free(text);
      showing = false;
      SetFocus(edit);
      return 1;
    }
  }
  return Edit(ctx, msg, wParam, lParam, row, SEC_BOXPASSWORD);
}

int uiDlyDsp_TimeEditBox(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window) return 0;
  // uiEdit comes first, so that the two-digit form is what remains visible after it has handled
  // the message.
  int r = uiEdit(ctx, msg, wParam, lParam, row, param);
  DWORD id = row->controlId;
  if (uiKindShows(msg, lParam) || (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS))
    PadTime(ctx, int(id), id == 3371 ? 0x01C3 : 0x01C4);
  return r;
}

int uiDlyDsp_TimeSpin(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx || !ctx->window) return 0;
  // Spin 3372 belongs to edit 3371 and setting 0x01C3, the other spin to 3374 and 0x01C4; both
  // pairs must agree with the rows of UiIdTblDelayPrint.
  int edit = row->controlId == 3372 ? 3371 : 3374;
  WORD id = row->controlId == 3372 ? 0x01C3 : 0x01C4;
  // Runs before uiSpin, while the setting still holds the old number that local_DelayTimeWrap
  // compares with.
  if (msg == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
    LONG minimum = 0, maximum = 0;
    HWND spin = uiKindControl(ctx, row);
    if (spin && uiGetMinMax(ctx, row, &minimum, &maximum)) {
      // The position arrives as 16 bits; SHORT keeps its sign.
      LONG pos = SHORT(HIWORD(wParam));
      LONG wrapped = local_DelayTimeWrap(Number(ctx, id), pos, minimum, maximum);
      if (wrapped != pos) {
        // The control and the message are both corrected, so uiSpin handles the wrapped position
        // and the arrows continue from there.
        SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(WORD(wrapped), 0));
        wParam = MAKEWPARAM(SB_THUMBPOSITION, WORD(wrapped));
      }
    }
  }
  int r = uiSpin(ctx, msg, wParam, lParam, row, param);
  if (uiKindShows(msg, lParam) || msg == WM_VSCROLL) PadTime(ctx, edit, id);
  return r;
}

// The second column is the number of settings in the third, 2 for the password with its cipher and
// plain form. The edit rows pass no parameter, because their handlers obtain it from Choose.
const UiIdTbl UiIdTblSecurityPrint[UI_ROWS_SECURITY] = {
    {1549, 1, dUser, 4, uiSecDsp_UserNameEditBox, nullptr, UI_NONE, UI_NONE, nullptr},
    {1550, 2, dPassword, 4, uiDspSec_PasswordEditBox, nullptr, UI_NONE, UI_NONE, nullptr},
    {1552, 1, dDocName, 4, uiDspSec_ChangeSecurityDocNameEditTbl, nullptr, UI_NONE, UI_NONE, nullptr},
    {1553, 1, dHold, 1, nullptr, &cbPlain, UI_NONE, UI_NONE, nullptr},
};
// The user name handler is the same as in the table above, so cancelling without a stored name
// resets the print type here too.
const UiIdTbl UiIdTblSamplePrint[UI_ROWS_SAMPLE] = {
    {1549, 1, dUser, 4, uiSecDsp_UserNameEditBox, nullptr, UI_NONE, UI_NONE, nullptr},
    {1552, 1, dDocName, 4, uiDspSec_ChangeSecurityDocNameEditTbl, nullptr, UI_NONE, UI_NONE, nullptr},
    {1553, 1, dHold, 1, nullptr, &cbPlain, UI_NONE, UI_NONE, nullptr},
};
// Edit and spin of a pair refer to the same setting. The time fields pass epTime here, since
// uiDlyDsp_TimeEditBox hands the row's parameter straight to uiEdit.
const UiIdTbl UiIdTblDelayPrint[UI_ROWS_DELAY] = {
    {3371, 1, dHour, 4, uiDlyDsp_TimeEditBox, &epTime, UI_NONE, UI_NONE, nullptr},
    {3372, 1, dHour, 9, uiDlyDsp_TimeSpin, nullptr, UI_NONE, UI_NONE, nullptr},
    {3374, 1, dMinute, 4, uiDlyDsp_TimeEditBox, &epTime, UI_NONE, UI_NONE, nullptr},
    {3375, 1, dMinute, 9, uiDlyDsp_TimeSpin, nullptr, UI_NONE, UI_NONE, nullptr},
    {1552, 1, dDocName, 4, uiDspSec_ChangeSecurityDocNameEditTbl, nullptr, UI_NONE, UI_NONE, nullptr},
    {1553, 1, dHold, 1, nullptr, &cbPlain, UI_NONE, UI_NONE, nullptr},
};
// Document name 1552 and list 1553 appear in all four tables, so a change to their handling
// affects each of these dialogs.
const UiIdTbl UiIdTblStorvikPrint[UI_ROWS_STORVIK] = {
    {1557, 1, dBoxNumber, 4, uiStorvikBoxNumDsp_Proc, nullptr, UI_NONE, UI_NONE, nullptr},
    {1558, 2, dBoxPassword, 4, uiStorvikBoxPasswordDsp_Proc, nullptr, UI_NONE, UI_NONE, nullptr},
    {1552, 1, dDocName, 4, uiDspSec_ChangeSecurityDocNameEditTbl, nullptr, UI_NONE, UI_NONE, nullptr},
    {1553, 1, dHold, 1, nullptr, &cbPlain, UI_NONE, UI_NONE, nullptr},
};
