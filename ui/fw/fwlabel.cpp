// Row labels: the static text beside a control names the setting the row
// shows, follows the row's constraint state, and on a sheet the user may
// not change is dimmed with the page's controls.
#include <cwctype>

#include "core/resstr.h"
#include "ui/const/cnst.h"
#include "ui/fw/fwinternal.h"
#include "ui/tables/uitables.h"

namespace {

// Composes label captions and keeps labels and controls shown, hidden or greyed as constraints and
// the right to change settings demand. uiDspCom_MakeTitle joins the caption from a name and
// resource strings; two variants first fetch the name from a resource or the model. uiFuncNameSet
// walks a window's rows, writes captions and hands each row's action to
// local_UpdateDisplyByConstAction. That step may copy the enabled state of the row's control, so
// controls must be settled before their labels. local_SetActive_NoPermissionDimout greys the
// controls themselves.
std::u16string Load(HMODULE m, DWORD id, int cch) {
  if (id == UI_NONE || !m) return {};
  WCHAR buf[260] = {};
  if (cch > 259) cch = 259;
  int n = LoadStringW(m, id, buf, cch + 1);
  return n > 0 ? std::u16string(buf, size_t(n)) : std::u16string();
}

void Show(HWND w, bool show) { ShowWindow(w, show ? SW_SHOW : SW_HIDE); }

}  // namespace

// Takes the character after the marker in shortcut and puts "&" before its first match in name, in
// either case. With marker "&", name "Duplex" and shortcut "(&X)" give "Duple&x" and 1. Without a
// match, out holds the plain name and the result is 0.
int local_InsertShortCutKey(std::u16string *out, LPCWSTR name, LPCWSTR shortcut, LPCWSTR marker) {
  if (!out || !name || !shortcut) return 0;
  *out = name;
  if (!marker || !marker[0]) return 0;
  const char16_t *at = std::char_traits<char16_t>::find(shortcut, std::char_traits<char16_t>::length(shortcut),
                                                        marker[0]);
  // Covers a shortcut without the marker and one that ends with it, where no key character
  // follows.
  if (!at || !at[1]) return 0;
  char16_t up = char16_t(towupper(at[1])), low = char16_t(towlower(at[1]));
  for (size_t i = 0; name[i]; ++i)
    if (name[i] == up || name[i] == low) {
      out->insert(i, u"&");
      return 1;
    }
  return 0;
}

int uiDspCom_MakeTitle(HMODULE module, LPWSTR out, int cch, LPCWSTR name, DWORD shortcutId, DWORD endingId,
                       LPCWSTR extra) {
  if (!module || !out || cch <= 0) return 0;
  std::u16string shortcut = Load(module, shortcutId, 15), ending = Load(module, endingId, 15),
                 marker = Load(module, 5188, 15), title;
  int marked = local_InsertShortCutKey(&title, name ? name : u"", shortcut.c_str(), marker.c_str());
  if (extra) title += extra;
  // A key that is not in the name is shown after it: "Duplex" with "(&Y)" becomes "Duplex(&Y)",
  // and then the ending follows.
  if (!marked) title += shortcut;
  title += ending;
  // A long title is cut and still counts as success: with cch 257, a title of 300 characters keeps
  // 256 and the terminator.
  size_t n = title.size() < size_t(cch) ? title.size() : size_t(cch) - 1;
  title.copy(out, n);
  out[n] = 0;
  return 1;
}

int uiDspCom_MakeResTitle(HMODULE module, LPWSTR out, int cch, DWORD nameId, DWORD shortcutId, DWORD endingId,
                           LPCWSTR extra) {
  if (!module || !out || nameId == UI_NONE) return 0;
  std::u16string name = Load(module, nameId, 127);
  return uiDspCom_MakeTitle(module, out, cch, name.c_str(), shortcutId, endingId, extra);
}

int uiDspCom_MakeDDDTitle(HWND window, LPWSTR out, int cch, WORD id, DWORD shortcutId, DWORD endingId,
                          LPCWSTR extra) {
  if (!window || !out) return 0;
  UiData *ui = uiGetUiData(window);
  HMODULE m = uiGetDlgHInst(window);
  std::u16string name;
  if (!ui || !m || !uiFw_SettingName(ui->model, id, &name)) return 0;
  return uiDspCom_MakeTitle(m, out, cch, name.c_str(), shortcutId, endingId, extra);
}

void local_UpdateDisplyByConstAction(HWND label, const UiIdTbl *row, DWORD mayChange, WORD action) {
  if (!label || !row) return;
  if (mayChange) {
    if (action == CNST_ACT_GREY || action == CNST_ACT_GREYSHOWN) {
      Show(label, true);
      EnableWindow(label, FALSE);
    } else if (action == CNST_ACT_HIDE) {
      EnableWindow(label, FALSE);
      Show(label, false);
    } else {
      Show(label, true);
      EnableWindow(label, TRUE);
    }
    return;
  }
  WORD admin = row->admin ? row->admin[0] : 0;
  // For a user who may not change settings, a row with admin words has its label touched only when
  // UI_ADMIN_LABELBYCONTROL is set and UI_ADMIN_KEEPENABLED is not.
  if (row->admin && ((admin & UI_ADMIN_KEEPENABLED) || !(admin & UI_ADMIN_LABELBYCONTROL))) return;
  Show(label, action != CNST_ACT_HIDE);
  if (row->admin) {
    HWND ctl = GetDlgItem(GetParent(label), int(row->controlId));
    // The label copies its control's present state; a missing control greys it.
    EnableWindow(label, ctl && IsWindowEnabled(ctl));
  } else {
    EnableWindow(label, FALSE);
  }
}

int uiFuncNameSet(MsgInfo *ctx, const UiIdTbl *rows, DWORD count, int mode) {
  if (!ctx || !ctx->window || !ctx->tbl || !ctx->tbl->ui) return 0;
  WCHAR buf[257];
  HWND w = ctx->window;
  HMODULE res = uiGetDlgHInst(w);
  for (DWORD r = 0; rows && r < count; ++r) {
    const UiIdTbl *row = &rows[r];
    if (row->labelId == UI_NONE) continue;
    HWND label = GetDlgItem(w, int(row->labelId));
    if (!label) continue;
    UiDmData *d = uiGetNowDmData(w, row);
    if (!d) continue;
    WORD id = d->id;
    bool write = true;
    // In mode 1 a row with a single item is rewritten only if its setting changed; its shown and
    // enabled state is still updated below.
    if (mode == 1 && row->itemCount == 1 && !uiSearchChangedId(ctx, id)) write = false;
    WORD action = 0;
    ConstData *rec = nullptr;
    UiSelInfo *si = uiTabGetUiSelInfoTblPtr(w, id);
    if (si && uiGetNowFuncConst(w, row, &action, &rec) && rec) {
      if (mode == 1 && action == CNST_ACT_HIDE && row->nameId == UI_NONE) write = false;
      if (write && uiDspCom_MakeTitle(res, buf, 257, cdmGetSelectFuncName(si->info), row->nameId,
                                      row->kind == 7 ? UI_NONE : 466, nullptr))
        SetWindowTextW(label, buf);
    } else {
      // The lookup may have set an action before this branch was taken, so it is dropped.
      action = 0;
      if (id == 0x9029) {
        SetWindowTextW(label, u"");
      } else if (id >= 0x9000 && id <= 0x9028) {
        // These ids are evaluated here in a temporary state record. Its action counts only when
        // the update returns 0; otherwise action stays 0.
        ConstData *state = const_AllocConstData();
        if (state && const_UpdateConstDataX(CNST_MODE_DISPLAY, ctx->tbl->ui->printer, ctx->model, ctx->devmode,
                                            ctx->printerData, nullptr, id, 0, nullptr, state, nullptr, 1) == 0)
          action = state->action;
        if (state) const_FreeConstData(state);
        if (action == CNST_ACT_HIDE) write = false;
        DWORD ending = row->kind == 6 ? 477 : row->kind == 7 ? UI_NONE : 466;
        if (write && uiDspCom_MakeDDDTitle(w, buf, 257, id, row->nameId, ending, nullptr))
          SetWindowTextW(label, buf);
      }
    }
    local_UpdateDisplyByConstAction(label, row, ctx->mayChange, action);
  }
  return 1;
}

namespace {

void DimRows(HWND window, const UiIdTbl *rows, DWORD count) {
  for (DWORD i = 0; rows && i < count; ++i) {
    const UiIdTbl &row = rows[i];
    if (row.controlId == UI_NONE) continue;
    HWND ctl = GetDlgItem(window, int(row.controlId));
    // Rows with admin words are not dimmed here: UI_ADMIN_KEEPENABLED turns the control on, and
    // others stay as they are.
    if (row.admin) {
      if ((row.admin[0] & UI_ADMIN_KEEPENABLED) && ctl) EnableWindow(ctl, TRUE);
      continue;
    }
    // A control already disabled is skipped, so one that is disabled and hidden is not brought
    // back into view.
    if (!ctl || !IsWindowEnabled(ctl)) continue;
    WORD action = 0;
    if (uiGetNowFuncConst(window, &row, &action, nullptr) && action == CNST_ACT_HIDE) {
      EnableWindow(ctl, FALSE);
      ShowWindow(ctl, SW_HIDE);
    } else {
      ShowWindow(ctl, SW_SHOW);
      EnableWindow(ctl, FALSE);
    }
  }
}

// Unlike DimRows, it asks for no constraint: each enabled control listed before UI_NONE is shown
// greyed.
void DimList(HWND window, const DWORD *ids) {
  for (const DWORD *p = ids; p && *p != UI_NONE; ++p) {
    HWND ctl = GetDlgItem(window, int(*p));
    if (ctl && IsWindowEnabled(ctl)) {
      ShowWindow(ctl, SW_SHOW);
      EnableWindow(ctl, FALSE);
    }
  }
}

}  // namespace

INT_PTR local_SetActive_NoPermissionDimout(HWND window, UINT, WPARAM, LPARAM, DWORD number, UiHandlerCtx *hc) {
  uiControlInfo *ci = uiGetControlInfoByDlgNo(window, number);
  const DWORD *dim = ci ? ci->dimOut : nullptr;
  DimRows(window, UiIdTblComButton, UI_COMBUTTON_ROWS);
  // Listed controls are disabled before the page's rows run, so DimRows passes over those without
  // admin words and does not hide them.
  DimList(window, dim);
  if (hc) DimRows(window, hc->rows, hc->count);
  // The second pass greys listed controls that a row with UI_ADMIN_KEEPENABLED has just enabled,
  // so the list has the last word.
  DimList(window, dim);
  return 1;
}
