// The button kind: OK and Cancel of sub-dialogs, the page's Default, sub-
// dialogs and sub-sheets on a copy of the settings, and help. Between
// clicks a button follows the constraint state of its setting.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/adcctl.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "win/host.h"

namespace {

// Copies of the window's current settings; freed with the scope.
struct SettingCopy {
  // Stays null when the allocation or the copy fails, so code that makes a SettingCopy must test d
  // before using it.
  SettingData *d = nullptr;
  explicit SettingCopy(const SettingData *src) {
    d = uiSetDat_AllocSettingData();
    if (d && !uiSetDat_MemcpySettingData(d, src)) {
      uiSetDat_FreeSettingData(d);
      d = nullptr;
    }
  }
  ~SettingCopy() { uiSetDat_FreeSettingData(d); }
};

// Hands back the raw value and its type but drops the size. For a string, value is a pointer into
// the settings themselves, so it is good only until that setting is written again.
bool ReadValue(MsgInfo *ctx, WORD id, WORD *type, ULONG_PTR *value) {
  DWORD size = 0;
  return ddm_GetValue(id, ctx->devmode, ctx->printerData, type, &size, value) == 0;
}

}  // namespace

// Closes the dialog only when the UIM_CHECKINPUT pass over its rows returns 0. A refused input
// leaves the dialog open and still returns 1; 0 means that an argument or the control table was
// missing.
int uiButtonOK(HWND dialog, MsgInfo *ctx) {
  const UiIdTbl *rows = nullptr;
  DWORD count = 0;
  if (!dialog || !ctx || !uiGetControlTblPtrAndNum(dialog, ctx->number, &rows, &count)) return 0;
  if (uiAllControl(ctx, UIM_CHECKINPUT, 0, 0, rows, count, 0) == 0) {
    // A modal dialog gets no property sheet notifications from Windows, so the leave step is built
    // by hand here. It runs before uiApply, and EndDialog comes last because the steps before it
    // still work with the dialog.
    PSHNOTIFY n{};
    n.hdr.hwndFrom = dialog;
    n.hdr.code = PSN_KILLACTIVE;
    uiKillActive(ctx, dialog, 2, reinterpret_cast<LPARAM>(&n), rows, count);
    uiApply(ctx, dialog, WM_NOTIFY, 2, nullptr, rows, count, ctx->windowKind);
    EndDialog(dialog, UI_BTN_OK);
    return 1;
  }
  // The input check failed and may have left a pending redisplay. The flag is cleared before the
  // redraw, and the ID list is detached from ctx before it is freed, so ctx does not keep a
  // dangling pointer.
  if (uiGetUpDateFlag(ctx)) {
    uiSetUpDateFlag(ctx, 0);
    WORD *changed = uiGetChangedID(ctx);
    uiUpdateDisplay(ctx, changed);
    uiSetChangedID(ctx, nullptr);
    free(changed);
  }
  return 1;
}

int uiButtonCancel(HWND dialog, MsgInfo *ctx) {
  const UiIdTbl *rows = nullptr;
  DWORD count = 0;
  if (!dialog || !ctx || !uiGetControlTblPtrAndNum(dialog, ctx->number, &rows, &count)) return 0;
  // Restoring comes before the leave and reset steps. uiButtonMakeScreen relies on it: it copies
  // the child settings back whichever button closed the sub-window.
  uiAllControl(ctx, UIM_RESTOREDATA, 0, 0, rows, count, 0);
  PSHNOTIFY n{};
  n.hdr.hwndFrom = dialog;
  n.hdr.code = PSN_KILLACTIVE;
  uiAllControl(ctx, WM_NOTIFY, 2, reinterpret_cast<LPARAM>(&n), rows, count, 0);
  uiReset(ctx, dialog, WM_NOTIFY, 2, nullptr, rows, count, ctx->windowKind);
  EndDialog(dialog, UI_BTN_CANCEL);
  return 1;
}

// The IDs that a constraint reset only back to their page defaults need no
// confirmation.
static void local_CutConstDefaultSetting(std::vector<WORD> *ids, const WORD *defaults, DWORD defaultCount,
                                         MsgInfo *ctx, SettingData *defaultsState) {
  // An ID is dropped only if it is in defaults and its value now equals the one in defaultsState.
  // With IDs 5 and 9 gathered, 5 listed and unchanged, 9 not listed, only 9 is kept.
  std::vector<WORD> kept;
  for (WORD id : *ids) {
    bool inDefaults = false;
    for (DWORD i = 0; i < defaultCount; ++i) inDefaults |= defaults[i] == id;
    if (inDefaults) {
      WORD t1 = 0, t2 = 0;
      DWORD s1 = 0, s2 = 0;
      ULONG_PTR now = 0, then = 0;
      // If either read fails the ID is kept, so a doubtful setting is shown to the user instead of
      // being passed over silently.
      if (ddm_GetValue(id, ctx->devmode, ctx->printerData, &t1, &s1, &now) == 0 &&
          ddm_GetValue(id, defaultsState->devmode, defaultsState->printerData, &t2, &s2, &then) == 0 &&
          cdmCompare(t1, &now, &then) == 0)
        continue;
    }
    kept.push_back(id);
  }
  ids->swap(kept);
}

// Sets the page defaults, then resets further settings until the constraint search has nothing
// left, then asks the user if other values had to change. ctx->ctrRet ends as 1 when accepted or
// no question was needed, 2 when the answer 8 took everything back, and 0 otherwise. The return
// value tells only whether the work succeeded, so a declined reset still returns 1.
int uiButtonDefault(MsgInfo *ctx, const UiIdTbl *row) {
  if (!ctx) return 0;
  ctx->ctrRet = 0;
  SettingData *current = nullptr;
  if (!ctx->window || !ctx->model || !ctx->tbl || !ctx->tbl->ui || !uiGetSettingData(ctx, &current)) return 0;
  UiData *ui = ctx->tbl->ui;
  uiData_InitDspUnit(ui);
  // Must be taken before uiSetDefaultCurrentDialog changes the settings; each failure after that
  // point, and the answer 8, copies it back.
  SettingCopy backup(current);
  if (!backup.d) return 0;
  DWORD defCount = 0;
  WORD *defList = nullptr;
  if (!uiSetDefaultCurrentDialog(ctx, ctx->devmode, ctx->printerData, &defCount, &defList)) {
    uiSetDat_MemcpySettingData(current, backup.d);
    uiSetUpDateMsgInfo(ctx, 1, nullptr, row);
    return 0;
  }
  // Taken between the page defaults and the constraint loop, so it holds the pure defaults that
  // local_CutConstDefaultSetting compares against.
  SettingCopy defaults(current);
  CDM_SKIP *skip = cdmNewSkipArray();
  std::vector<WORD> gathered;
  bool ok = defaults.d && skip;
  // Declared outside the loop, like skip, because both carry the state of the search from one
  // round to the next.
  WORD last = 0;
  // The search ends by its skip array; the bound keeps bad model data from
  // looping for ever.
  for (int round = 0; ok && round < 4096; ++round) {
    WORD *out = nullptr;
    int r = cdmAllDataConstUpdate(resource_get_hInstance(), ui->printer, ctx->model, ctx->devmode, ctx->printerData,
                                  &out, ctx->window, skip, &last);
    // 1 ends the search with success and 2 delivers another list to handle; any other result is a
    // failure that leads to the backup being restored.
    if (r == 1) break;
    if (r != 2) {
      ok = false;
      if (out) GlobalFree(out);
      break;
    }
    // The list ends with a zero ID. Each listed setting is put to its default, and only those
    // whose value really changed are gathered for the question.
    for (WORD *p = out; ok && p && *p; ++p) {
      WORD t1 = 0, t2 = 0;
      ULONG_PTR before = 0, after = 0;
      // Strings are compared as copies: the value points into the settings.
      bool read = ReadValue(ctx, *p, &t1, &before);
      LPWSTR keep = read && t1 == 6 ? uiComDupString(reinterpret_cast<LPCWSTR>(before)) : nullptr;
      if (keep) before = reinterpret_cast<ULONG_PTR>(keep);
      // The old value has to be read, and a string duplicated, before this call; otherwise before
      // and after could point to the same text and a change would go unseen.
      cdmSetDefaultData(ctx->model, ctx->devmode, *p, ctx->printerData);
      if (!read || !ReadValue(ctx, *p, &t2, &after)) {
        free(keep);
        ok = false;
        break;
      }
      int c = cdmCompare(t1, &before, &after);
      free(keep);
      // A comparison result of 2 counts as an error and undoes the whole reset; 0 means unchanged
      // and is skipped.
      if (c == 2) ok = false;
      else if (c != 0) gathered.push_back(*p);
    }
    if (out) GlobalFree(out);
  }
  WORD answer = 0;
  bool confirmed = true;
  if (ok) {
    if (gathered.empty()) {
      ctx->ctrRet = 1;
    } else {
      // May empty the list, in which case the answer is taken as 0 and no question appears.
      local_CutConstDefaultSetting(&gathered, defList, defCount, ctx, defaults.d);
      CNST_UI eui = uiCom_EngineUi(ctx);
      CNST_ENV env{ctx->model, ctx->devmode, ctx->printerData};
      answer = gathered.empty() ? 0
                                : const_ShowChengeDevmodeConfirm(&eui, &env, gathered.data(), WORD(gathered.size()));
      // Only 8 brings the old settings back. Other nonzero answers leave the settings as they are
      // but give ctrRet 0 and no redisplay list.
      if (answer == 8) {
        uiSetDat_MemcpySettingData(current, backup.d);
        ctx->ctrRet = 2;
      } else {
        ctx->ctrRet = answer == 0 ? 1 : 0;
      }
      confirmed = answer == 0;
    }
  } else {
    uiSetDat_MemcpySettingData(current, backup.d);
  }
  WORD *redisplay = nullptr;
  if (ok && confirmed && defCount) {
    // Holds the default IDs, then the gathered ones, then a closing zero: 5 defaults and 2
    // gathered IDs need 8 WORDs. It stays null after a failure or an unconfirmed reset, and it is
    // not freed here because it is handed to uiSetUpDateMsgInfo.
    redisplay = static_cast<WORD *>(calloc(defCount + gathered.size() + 1, sizeof(WORD)));
    if (redisplay) {
      memcpy(redisplay, defList, defCount * sizeof(WORD));
      if (!gathered.empty()) memcpy(redisplay + defCount, gathered.data(), gathered.size() * sizeof(WORD));
    }
  }
  // Saved and put back so that the outcome survives whatever uiSetUpDateMsgInfo does to ctrRet.
  LONG result = ctx->ctrRet;
  uiSetUpDateMsgInfo(ctx, 1, redisplay, row);
  ctx->ctrRet = result;
  free(defList);
  free(skip);
  return ok ? 1 : 0;
}

namespace {

// Returns the value given to EndDialog, which is UI_BTN_OK or UI_BTN_CANCEL when those handlers
// close the dialog, or -1 if it has no procedure or template. The child block reaches the dialog
// as the lParam of WM_INITDIALOG.
int MakeDialog(HWND dialog, const Dialog *entry, LParamTbl *child) {
  DLGPROC proc = uiGetDlgProc(entry);
  LONG tpl = uiGetDlgID(entry);
  if (!proc || tpl == -1) return -1;
  return int(DialogBoxParamW(uiGetDlgHInst(dialog), reinterpret_cast<LPCWSTR>(ULONG_PTR(DWORD(tpl))), dialog, proc,
                             reinterpret_cast<LPARAM>(child)));
}

int MakeTabSheet(MsgInfo *ctx, HWND dialog, const UiSubSheetRecord *rec, LParamTbl *child) {
  // Zeroed and one longer than the 128 characters copied below, so a longer name is cut and still
  // terminated.
  WCHAR caption[129] = {};
  HMODULE module = uiGetDlgHInst(dialog);
  if (rec->titleSettingId) {
    LPCWSTR name = nullptr;
    if (uiDoc_GetNowSelectItemNameByDdmID(ctx, rec->titleSettingId, &name) && name) {
      for (int i = 0; i < 128 && name[i]; ++i) caption[i] = name[i];
    }
  } else if (rec->titleId != UI_NONE) {
    LoadStringW(resource_get_hInstance(), UINT(rec->titleId), caption, 129);
  }
  // A sheet without a caption is not opened; a failed name lookup or string load therefore ends
  // here as -1.
  if (!caption[0] || !module || !rec->pages) return -1;
  std::vector<PROPSHEETPAGEW> pages(rec->pages);
  UINT start = 0;
  for (WORD i = 0; i < rec->pages; ++i) {
    const Dialog *e = uiGetDialogBoxByIndex(rec->dialogs, i);
    if (!e) return -1;
    PROPSHEETPAGEW &p = pages[i];
    p.dwSize = sizeof p;
    p.dwFlags = PSP_HASHELP;
    p.hInstance = module;
    p.pszTemplate = reinterpret_cast<LPCWSTR>(ULONG_PTR(e->templateId));
    p.pfnDlgProc = e->dlgProc;
    // All pages get the same child block, so they work on one shared copy of the settings.
    p.lParam = reinterpret_cast<LPARAM>(child);
    if (rec->startTemplate != UI_NONE && e->templateId == rec->startTemplate) start = i;
  }
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  h.hwndParent = dialog;
  h.hInstance = module;
  h.pszCaption = caption;
  h.nPages = rec->pages;
  h.nStartPage = start;
  h.ppsp = pages.data();
  INT_PTR r = PropertySheetW(&h);
  // PropertySheetW gives 1 for OK and 0 for Cancel; these become 1 and 2, and everything else
  // becomes -1, the one value the caller treats as failure.
  return r == 1 ? 1 : r == 0 ? 2 : -1;
}

}  // namespace

// Opens a sub-dialog or sub-sheet on child settings, between a leave and an enter step for the
// calling page, and copies the child settings back afterwards. Cancelling counts as success; 0
// means the window could not be shown or a step before it failed.
int uiButtonMakeScreen(HWND dialog, MsgInfo *ctx, const UiIdTbl *, const UiButtonParam *param) {
  const UiIdTbl *rows = nullptr;
  DWORD count = 0;
  if (!dialog || !ctx || !param || !param->record || !ctx->tbl || !ctx->tbl->ui ||
      !uiGetControlTblPtrAndNum(dialog, ctx->number, &rows, &count))
    return 0;
  UiData *ui = ctx->tbl->ui;
  // The record is untyped, so param->type alone decides how it is read and must match what it
  // points to.
  const Dialog *list = param->type == UI_BTN_DIALOG ? static_cast<const UiSubDlgRecord *>(param->record)->dialogs
                                                    : static_cast<const UiSubSheetRecord *>(param->record)->dialogs;
  if (param->type == UI_BTN_DIALOG) {
    auto *rec = static_cast<const UiSubDlgRecord *>(param->record);
    if (rec->check == 1) {
      ConstData *state = const_AllocConstData();
      if (!state) return 0;
      // The constraint state is brought up to date first, since the check below works on it. If
      // the update fails, r is forced to 1 and takes the same failure path as the check.
      WORD r = const_UpdateConstDataX(CNST_MODE_DISPLAY, ui->printer, ctx->model, ctx->devmode, ctx->printerData,
                                      nullptr, rec->checkId, 0, nullptr, state, nullptr, 1);
      if (r == 0) {
        CNST_UI eui = uiCom_EngineUi(ctx);
        WORD *out = nullptr;
        // The ID stands for opening the dialog: there is no value to propose.
        r = const_CheckCnst_CnfmMsg_SetDev(&eui, ui->printer, ctx->model, ctx->devmode, ctx->printerData,
                                           rec->checkId, 0, nullptr, &out, state, nullptr);
        if (out) GlobalFree(out);
      } else {
        r = 1;
      }
      const_FreeConstData(state);
      // 10 means the dialog stays closed but the click counts as handled, and 1 is a failure;
      // other results go on to open it.
      if (r == 10) return 1;
      if (r == 1) return 0;
    }
  }
  const Dialog *first = uiGetDialogBoxByIndex(list, 0);
  if (!first || first->templateId == UI_PICEND) return 0;
  if (first->titleSettingId) uiData_SetChildDlgTitleDdmId(ui, WORD(first->titleSettingId));
  LParamTbl *child = uiLParamMakeLParamTbl(dialog, ui, ctx->tbl->current, ctx->tbl->applied);
  if (!child) return 0;
  PSHNOTIFY leave{};
  leave.hdr.hwndFrom = dialog;
  leave.hdr.code = PSN_KILLACTIVE;
  // A row can refuse to leave the page. The child block is then dropped and the sub-window is not
  // opened, though the click counts as handled.
  if (uiKillActive(ctx, dialog, 0, reinterpret_cast<LPARAM>(&leave), rows, count) == 1) {
    uiLParamDeleteLParamTbl(&child);
    return 1;
  }
  int r = param->type == UI_BTN_DIALOG
              ? MakeDialog(dialog, first, child)
              : MakeTabSheet(ctx, dialog, static_cast<const UiSubSheetRecord *>(param->record), child);
  uiSetEndCopy(ui, 1);
  // Whatever the sub-window answered, its settings come back to the page:
  // its own Cancel has restored them already.
  uiSetDat_MemcpySettingData(ctx->tbl->current, child->current);
  if (child->applied) {
    // The page may have no applied settings yet, so they are allocated when the child brings some;
    // if that fails, only this copy is skipped.
    if (!ctx->tbl->applied) ctx->tbl->applied = uiSetDat_AllocSettingData();
    if (ctx->tbl->applied) uiSetDat_MemcpySettingData(ctx->tbl->applied, child->applied);
  }
  uiLParamDeleteLParamTbl(&child);
  PSHNOTIFY n{};
  n.hdr.hwndFrom = dialog;
  n.hdr.code = PSN_SETACTIVE;
  // Mirrors the earlier PSN_KILLACTIVE: the page's rows run their activation step again, now on
  // the settings copied back.
  uiSetActive(ctx, dialog, 0, reinterpret_cast<LPARAM>(&n), rows, count);
  return r == -1 ? 0 : 1;
}

namespace {

// The button kind is recorded in ctx while the handler runs and cleared afterwards. The handlers'
// results are not returned; the file dialogs pass theirs on through ctrRet.
int uiButtonCommand(MsgInfo *ctx, const UiIdTbl *row, const UiButtonParam *p) {
  if (!p) return 0;
  if (!row) return 1;
  HWND dialog = ctx->window;
  uiSetDialogButtonKind(ctx, LONG(p->type));
  switch (p->type) {
    case UI_BTN_OK:
      uiButtonOK(dialog, ctx);
      break;
    case UI_BTN_CANCEL:
      uiButtonCancel(dialog, ctx);
      break;
    case UI_BTN_DEFAULT:
      uiButtonDefault(ctx, row);
      break;
    case UI_BTN_DIALOG:
    case UI_BTN_SHEET:
      uiButtonMakeScreen(dialog, ctx, row, p);
      break;
    case UI_BTN_HELP:
      uiHelp(dialog, WM_NOTIFY, 0, 0, ctx->number);
      break;
    case UI_BTN_OPEN:
    case UI_BTN_SAVE:
      uiMsgInf_SetCtrRet(ctx, uiButtonOpenFileDialog(dialog, ctx, row, p));
      break;
    case UI_BTN_SHELL:
      uiButtonShellOpen(ctx, static_cast<const UiShellRecord *>(p->record));
      break;
    default:
      break;
  }
  uiSetDialogButtonKind(ctx, 0);
  // These kinds can put another window in front, so the focus returns to the button. OK and Cancel
  // are left out because their dialog may already be ending.
  if (p->type == UI_BTN_DEFAULT || p->type == UI_BTN_DIALOG || p->type == UI_BTN_SHEET || p->type == UI_BTN_OPEN ||
      p->type == UI_BTN_SAVE)
    if (HWND ctl = uiKindControl(ctx, row)) SetFocus(ctl);
  return 0;
}

}  // namespace

int uiButton(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (!ctx) return 0;
  if (msg == UIM_UPDATEDISPLAY || uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    // Rows with an itemCount of zero skip the constraint check and keep their state.
    if (row && row->itemCount) uiCtDmyConstCheck(ctx, row);
    return 0;
  }
  if (msg == WM_COMMAND) return uiButtonCommand(ctx, row, static_cast<const UiButtonParam *>(param));
  return 0;
}

// Runs the normal button handling first; on a click, a nonzero result from uiAdcDsp_DispEWSWindow
// then turns the return value into 0.
int uiEWSBtn(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  int r = uiButton(ctx, msg, wParam, lParam, row, param);
  if (msg == WM_COMMAND && uiAdcDsp_DispEWSWindow(ctx)) return 0;
  return r;
}

// Expands a directory name between percent signs: with Windows in C:\Windows, "%ICM%" gives
// "C:\Windows". Text without a percent sign is copied unchanged. On failure the result is 0 and
// *result stays null if both pointers were given; on success the caller owns the string and
// releases it with free.
int uiButtonParseDirString(LPCWSTR text, LPWSTR *result) {
  if (!text || !result) return 0;
  *result = nullptr;
  std::u16string s(text), out;
  size_t open = s.find(u'%');
  if (open == std::u16string::npos) {
    out = s;
  } else {
    size_t close = s.find(u'%', open + 1);
    // A lone percent sign or an empty name, as in "%%", is rejected.
    if (close == std::u16string::npos || close == open + 1) return 0;
    std::u16string name = s.substr(open + 1, close - open - 1);
    WCHAR dir[MAX_PATH + 1] = {};
    UINT n = 0;
    if (name == u"SYSTEM" || name == u"DRIVER")
      n = GetSystemDirectoryW(dir, MAX_PATH);
    else if (name == u"ICM")
      n = GetWindowsDirectoryW(dir, MAX_PATH);
    else
      return 0;
    // Both calls return 0 on failure and the needed size when the buffer is too small, so a value
    // of MAX_PATH or more means dir holds no usable path.
    if (n == 0 || n >= MAX_PATH) return 0;
    out = s.substr(0, open) + dir;
    if (name == u"DRIVER") out += u"\\Spool\\Drivers\\w32x86\\2";
  }
  // The extra zeroed WCHAR is the terminator, which the memcpy below does not write.
  auto *r = static_cast<LPWSTR>(calloc(out.size() + 1, sizeof(WCHAR)));
  if (!r) return 0;
  memcpy(r, out.c_str(), out.size() * sizeof(WCHAR));
  *result = r;
  return 1;
}
