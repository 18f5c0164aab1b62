// The Output page: the paper source with the offer to switch it to the tray
// that a dialog concerns, and the text form of the insert positions.
#include <cstdlib>
#include <cstring>
#include <string>

#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"

namespace {

// Runs the two tray buttons of the page and writes a list of positions as comma-separated text. A
// command from a button first goes through local_CheckAndSolvePaperSourceCnst, which may ask the
// user to switch the paper source, and then on to uiButton whatever the answer. An accepted switch
// goes to the devmode first, then to the combo box, whose line number uiOut_VisiblePosition works
// out. Separately, uiCvi_MakeDispPosStrByDmValue reads the settings and local_MakeDispStr formats
// them.
constexpr WORD kPaperSource = 0x0109;
constexpr DWORD kSourceCombo = 1016;
constexpr WORD kActHidden = 6;

// Offers to switch the paper source to `wanted` before a tray dialog opens.
void local_CheckAndSolvePaperSourceCnst(MsgInfo *ctx, const UiIdTbl *row, WORD id, DWORD comboId, LONG wanted,
                                        UINT stringId) {
  if (!ctx || !ctx->window || !ctx->devmode) return;
  SELECT_ITEM_INFO *info = uiTabGetSelInfoTblPtr(ctx, id);
  if (!info || !info->items || info->count <= 0) return;
  LONG found = -1;
  for (LONG i = 0; i < info->count; ++i)
    if (LONG(info->items[i].value) == wanted) {
      found = i;
      break;
    }
  if (found < 0) return;
  WORD action = 0;
  struct _ConstData *rec = nullptr;
  // An item under any constraint is not offered; a failed lookup counts as unconstrained.
  if (uiTabGetItemConstAction(ctx->window, id, found, &action, &rec) && action != 0) return;
  LONG_PTR now = ctl_GetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_WORD);
  if (now == wanted) return;

  LPCWSTR itemName = info->items[found].name ? info->items[found].name : u"";
  LPCWSTR setName = info->name ? info->name : u"";
  LPWSTR text = nullptr;
  if (!uiMakeMsg(nullptr, &text, 1022, stringId, "sss", setName, itemName, itemName) || !text) return;
  int answer = uiMsgWindow(ctx->window, 265, nullptr, MB_ICONQUESTION | MB_YESNO, UI_NONE, text);
  // The message text belongs to this function and is freed before the answer is looked at, so both
  // answers release it.
  free(text);
  if (answer != IDYES) return;
  WORD v = WORD(wanted);
  if (ddm_SetValue(id, ctx->devmode, ctx->printerData, DDM_TYPE_WORD, sizeof v, &v) != 0) return;

  // The combo box lists only the items that are not hidden.
  std::basic_string<WORD> actions;
  for (LONG i = 0; i < info->count; ++i) {
    WORD a = 0;
    struct _ConstData *r = nullptr;
    if (!uiTabGetItemConstAction(ctx->window, id, i, &a, &r)) a = 0;
    actions.push_back(a);
  }
  LONG pos = uiOut_VisiblePosition(actions.data(), DWORD(actions.size()), DWORD(found));
  if (pos >= 0) SendDlgItemMessageW(ctx->window, int(comboId), CB_SETCURSEL, WPARAM(pos), 0);
  uiGetDmIdData(ctx, row);
  if (const UiIdTbl *src = uiSameIdTbl(ctx->window, ctx->number, comboId)) uiGetDmIdData(ctx, src);
}

}  // namespace

LONG uiOut_VisiblePosition(const WORD *actions, DWORD count, DWORD index) {
  if (!actions || index >= count || actions[index] == kActHidden) return -1;
  LONG pos = 0;
  // Counts the shown items before index: with actions 0, 6, 0 and index 2 the combo position is 1.
  for (DWORD i = 0; i < index; ++i)
    if (actions[i] != kActHidden) ++pos;
  return pos;
}

int uiOutPprSource(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  // The combo-box kind keeps its items' constraint states from activation.
  if (msg == UIM_UPDATEDISPLAY) uiLbCbConstUpDate(ctx, row);
  return uiComboBox(ctx, msg, wParam, lParam, row, param);
}

int uiOutManualTray(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  // The offer comes before uiButton, so an accepted switch is already stored when the button acts.
  if (msg == WM_COMMAND) local_CheckAndSolvePaperSourceCnst(ctx, row, kPaperSource, kSourceCombo, 4, 5189);
  return uiButton(ctx, msg, wParam, lParam, row, param);
}

int uiOutPreferenceOfPapertype(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                               const void *param) {
  if (msg == WM_COMMAND) local_CheckAndSolvePaperSourceCnst(ctx, row, kPaperSource, kSourceCombo, 7, 5190);
  return uiButton(ctx, msg, wParam, lParam, row, param);
}

int local_MakeDispStr(LPWSTR out, DWORD outChars, const LONG *values, DWORD count) {
  if (!out || outChars == 0 || (!values && count)) return 0;
  std::u16string s;
  for (DWORD i = 0; i < count; ++i) {
    // Leading zeros are skipped and the first zero after a value ends the list: 0, 3, 5, 0, 7
    // gives "3,5". All zeros give an empty string and still return 1.
    if (values[i] == 0) {
      if (!s.empty()) break;
      continue;
    }
    if (!s.empty()) s += u',';
    for (char c : std::to_string(values[i])) s += char16_t(c);
  }
  // The terminator counts, so "3,5" needs four characters. A text that does not fit is dropped
  // whole, never cut.
  if (s.size() + 1 > outChars) {
    out[0] = 0;
    return 0;
  }
  memcpy(out, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return 1;
}

int uiCvi_MakeDispPosStrByDmValue(LPWSTR out, DWORD outBytes, HWND, BYTE *devmode, const DspInfo *items,
                                  DWORD count) {
  if (!out || outBytes < sizeof(WCHAR) || !devmode || !items || count == 0) return 0;
  out[0] = 0;
  auto *values = static_cast<LONG *>(calloc(count, sizeof(LONG)));
  if (!values) return 0;
  int ok = 1;
  // Only the low 16 bits of each cell are used. The first failed read ends the loop, and out stays
  // the empty string set above.
  for (DWORD i = 0; i < count && ok; ++i) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR cell = 0;
    if (ddm_GetValue(items[i].id, devmode, nullptr, &type, &size, &cell) != 0)
      ok = 0;
    else
      values[i] = LONG(WORD(cell));
  }
  // outBytes is in bytes, while the formatter counts characters.
  if (ok) ok = local_MakeDispStr(out, outBytes / sizeof(WCHAR), values, count);
  free(values);
  return ok;
}
