// The Option page of the printer sheet: installed options, memory, what
// each input tray holds and the printer's network address, set by hand or
// taken over from the device-configuration query.
#include <cstdlib>
#include <vector>

#include "core/cdm.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "ui/adcctl.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages2.h"
#include "ui/pages/pages3.h"
#include "ui/tables/uitables.h"
#include "ui/traydisp.h"

namespace {

// Shows the settings of one tray at a time and moves the answer of a device query into the devmode
// and printer data. The row table binds controls to setting ids and handlers; several handlers
// first pick which id of their row is current, then let uiKindRunCommon do the common work. The
// kTray setting is the state they share: the tray list sets it on activation and uiOptSelChange
// reads it. The query button writes the address, sheet, tray and stored values, then rebuilds the
// size lists and refreshes the page.
constexpr WORD kTray = 0x2010, kAddress = 0x2011;

// The rows for 1046 and 3742 both use this array with a count of 41 written out, so a new entry
// needs both counts changed.
const DspInfo DspInfoOptList[41] = {
    {0x1001, 3}, {0x1002, 3}, {0x1003, 3}, {0x1004, 3}, {0x1005, 3}, {0x1006, 3}, {0x1007, 3}, {0x1009, 3},
    {0x100A, 3}, {0x100B, 3}, {0x100C, 3}, {0x100D, 3}, {0x100E, 3}, {0x100F, 3}, {0x1010, 3}, {0x1011, 3},
    {0x1012, 3}, {0x1013, 3}, {0x1014, 3}, {0x1015, 3}, {0x1016, 3}, {0x1017, 3}, {0x1018, 3}, {0x1422, 3},
    {0x1019, 3}, {0x101A, 3}, {0x1426, 3}, {0x101F, 3}, {0x101B, 3}, {0x101C, 3}, {0x101D, 3}, {0x101E, 3},
    {0x1020, 3}, {0x1108, 3}, {0x1107, 3}, {0x1101, 3}, {0x1102, 3}, {0x1103, 3}, {0x1105, 3}, {0x1104, 3},
    {0x1106, 3}};
const DspInfo kTrayItems[] = {{kTray, 3}};
// Fills fifteen consecutive ids at compile time: a First of 0x1801 gives 0x1801 to 0x180F, and the
// next run starts at 0x1810.
template <WORD First>
struct Run15 {
  DspInfo v[15];
  constexpr Run15() : v{} {
    for (WORD i = 0; i < 15; ++i) v[i] = {WORD(First + i), 3};
  }
};
constexpr Run15<0x1801> kSizes{};
constexpr Run15<0x1810> kOrients{};
constexpr Run15<0x181F> kTypes{};
// 0x9029 is the entry for a paper type without a name setting of its own;
// uiOptPaperKindNameEditChange finds entries by id, not by place.
const DspInfo kNames[] = {{0x9029, 0}, {0x1901, 3}, {0x1902, 3}, {0x1903, 3}, {0x1904, 3}, {0x1905, 3}};
const DspInfo kQuery[] = {{0x901F, 3}};
const DspInfo kAddressItem[] = {{kAddress, 3}};
const DspInfo kMemory[] = {{0x2012, 3}};
const DspInfo kHardware[] = {{0x1201, 3}, {0x1202, 3}, {0x1203, 3}, {0x1204, 3}, {0x120E, 3}, {0x120D, 3},
                             {0x1206, 3}, {0x1207, 3}, {0x1208, 3}, {0x1209, 3}, {0x120A, 3}, {0x120B, 3},
                             {0x1205, 3}};

const UiLbCbParam LbCbOptLst{UI_LBCB_MANY, 3, 100, UI_LBCB_TOGGLE, nullptr, nullptr, nullptr};
// The tray list draws each line with the tray's paper.
const UiLbCbParam LbCbPapTrayLst{UI_LBCB_NORMAL, 0, 0, UI_LBCB_CUSTOMDRAW,
                                 nullptr, reinterpret_cast<void *>(&uiAdcDsp_PaperTrayLcbxCustomDisp), nullptr};
const UiLbCbParam LbCbNormal{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
// Each list ends with 0, and kNone holds nothing but that end.
const DWORD kNameSingle[] = {9235, 9220, 9221, 0}, kNameDouble[] = {9222, 0}, kAddrSingle[] = {9225, 0},
            kAddrDouble[] = {9233, 0}, kNone[] = {0};
const UiCharRule kNameRule{kNameSingle, kNameDouble, kNone, kNone, 425, 0};
const UiCharRule kAddrRule{kAddrSingle, kAddrDouble, kNone, kNone, UI_NONE, 0};
UiEditInfo EditInfoPaperKindName{0x0302, 0, 24, &kNameRule, nullptr, 0xFF};
UiEditInfo EditInfoNetworkAddress{0x0002, 0, 22, &kAddrRule, nullptr, 0};
UiEditParam gNameEdit{&EditInfoPaperKindName};
UiEditParam gAddressEdit{&EditInfoNetworkAddress};
const UiButtonParam ButtonGetInfoByADC{UI_BTN_NONE, nullptr, {}};

}  // namespace

// The second column is the length of the array in the third and must follow it. uiOptSelChange
// serves three rows and tells them apart by control id, so renumbering 1743 or 1744 means changing
// the handler too.
const UiIdTbl UiIdTblOption[UI_ROWS_OPTION] = {
    {1046, 41, DspInfoOptList, 2, nullptr, &LbCbOptLst, UI_NONE, UI_NONE, nullptr},
    {3742, 41, DspInfoOptList, 1, uiOptConfigListShowChange, &LbCbNormal, 3741, 9088, nullptr},
    {1310, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1739, 1, kTrayItems, 2, uiOptTraySettingList, &LbCbPapTrayLst, 1740, 9089, nullptr},
    {1743, 15, kSizes.v, 1, uiOptSelChange, &LbCbNormal, 1745, 9090, nullptr},
    {1744, 15, kOrients.v, 1, uiOptSelChange, &LbCbNormal, 1746, 9091, nullptr},
    {1741, 15, kTypes.v, 1, uiOptSelChange, &LbCbNormal, 1747, 9092, nullptr},
    {1752, 6, kNames, 4, uiOptPaperKindNameEditChange, &gNameEdit, UI_NONE, UI_NONE, nullptr},
    {1749, 1, kQuery, 6, uiOptBtnGetInfoByADC, &ButtonGetInfoByADC, UI_NONE, UI_NONE, nullptr},
    {1738, 1, kQuery, 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1750, 1, kAddressItem, 4, uiOptDispNetworkAddress, &gAddressEdit, 1751, UI_NONE, nullptr},
    {UI_NONE, 1, kMemory, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1189, 13, kHardware, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
};
// A label and its control carry the same help number, as 1745 and 1743 do with 50030; the pair of
// zeros ends the list.
const UiHelp UiHelpOption[] = {{1050, 5000},  {1046, 5000},  {3740, 50080}, {3741, 50080}, {3742, 50080},
                               {1310, 5010},  {1330, 5010},  {1740, 50010}, {1739, 50010}, {1749, 50020},
                               {1745, 50030}, {1743, 50030}, {1746, 50040}, {1744, 50040}, {1747, 50050},
                               {1741, 50050}, {1748, 50060}, {1752, 50060}, {1751, 50070}, {1750, 50070},
                               {1090, 1540},  {0, 0}};
const DWORD uiDimOutOptionAll[] = {1050, 3740, 1748, UI_NONE};

int uiOptConfigListShowChange(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                              const void *param) {
  // The row's position has to follow control 1046 before the common handling runs, so that it
  // works with the right setting.
  if (uiKindShows(msg, lParam)) {
    const UiIdTbl *rows = nullptr;
    DWORD n = 0;
    if (uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &n))
      uiTabChangedDspInfoTblPosByOtherCtlId(ctx->window, rows, row, ctx->number, 1046);
  }
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

int uiOptTraySettingList(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                         const void *param) {
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  if (uiKindNotifyCode(msg, lParam) != UINT(PSN_SETACTIVE)) return r;
  // LB_SETCURSEL sends no selection notification, so the tray setting is written below by hand.
  SendDlgItemMessageW(ctx->window, int(row->controlId), LB_SETCURSEL, 0, 0);
  SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(ctx, kTray);
  for (LONG i = 0, n = si ? cdmGetSelectItemNum(si) : 0; i < n; ++i) {
    WORD action = 0;
    // The first item that is neither greyed nor hidden becomes the current tray; an item whose
    // constraint state cannot be read is passed over too. With item 0 grey and item 1 free, item
    // 1's value is stored.
    if (!uiTabGetItemConstAction(ctx->window, kTray, i, &action, nullptr)) continue;
    if (action == CNST_ACT_GREY || action == CNST_ACT_HIDE) continue;
    SELECT_ITEM_DATA *it = cdmGetSelectItemDevData(si, i);
    if (!it) break;
    WORD tray = WORD(it->value);
    // The shown tray only chooses what the tray controls show: no constraint pass.
    if (ddm_SetValue(kTray, ctx->devmode, ctx->printerData, DDM_TYPE_WORD, 2, &tray) != 0) break;
    uiGetDmIdData(ctx, row);
    break;
  }
  return r;
}

int uiOptSelChange(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (uiKindShows(msg, lParam)) {
    WORD tray = 0, size = 0, orient = 0, type = 0;
    // One tray value yields three setting ids, and the row takes the one that belongs to its
    // control.
    if (uiCom_GetDmWordValue(ctx, kTray, &tray) && uiAdcDsp_GetTraySettingFuncId(tray, &size, &orient, &type)) {
      WORD id = row->controlId == 1743 ? size : row->controlId == 1744 ? orient : type;
      LONG index = -1;
      // An id of 0, or one that the row does not list, leaves the position as it was.
      if (id && uiSerchDispInfoNum(row, id, &index) && index >= 0) {
        uiTabSetDspPos(ctx->window, row, index);
        if (row->controlId == 1743) {
          // Size 275 is what the query sets for a tray of an unlisted size:
          // shown when it is the tray's, never chosen by hand.
          WORD now = 0;
          // now stays 0 when the read fails, and the item is then greyed.
          uiCom_GetDmWordValue(ctx, id, &now);
          SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(ctx, id);
          for (LONG i = 0, n = si ? cdmGetSelectItemNum(si) : 0; i < n; ++i) {
            SELECT_ITEM_DATA *it = cdmGetSelectItemDevData(si, i);
            if (it && WORD(it->value) == 275)
              uiTabSetConstInfoByAppointDdmId(ctx->window, id, i, now == 275 ? CNST_ACT_NONE : CNST_ACT_GREY);
          }
        }
      }
    }
  }
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

int uiOptPaperKindNameEditChange(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                                 const void *param) {
  bool shows = uiKindShows(msg, lParam);
  const UiIdTbl *typeRow = uiSameIdTbl(ctx->window, ctx->number, 1741);
  // This id stays when the type cannot be read or has no name setting; further down it also marks
  // the edit as disabled and blank.
  WORD nameId = 0x9029;
  if (shows && typeRow) {
    UiDmData *d = uiGetNowDmData(ctx->window, typeRow);
    WORD setting = 0;
    if (d && uiAdcDsp_GetPaperTypeNameFuncId(WORD(cdmDmConvertDWORD(d->type, d->value)), &setting) && setting)
      nameId = setting;
    LONG index = -1;
    if (uiSerchDispInfoNum(row, nameId, &index) && index >= 0) uiTabSetDspPos(ctx->window, row, index);
  }
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  if (!shows || !typeRow) return r;
  HWND edit = uiKindControl(ctx, row), label = GetDlgItem(ctx->window, 1748);
  WORD action = 0;
  // The edit and its label follow the type row's constraint: hidden with it, otherwise shown, and
  // enabled just when the type has a name setting. This comes after the common handling so that
  // its result stands.
  if (!uiGetNowFuncConst(ctx->window, typeRow, &action, nullptr)) return r;
  for (HWND w : {edit, label}) {
    if (!w) continue;
    if (action == CNST_ACT_HIDE) {
      ShowWindow(w, SW_HIDE);
    } else {
      ShowWindow(w, SW_SHOW);
      EnableWindow(w, nameId != 0x9029 ? TRUE : FALSE);
    }
  }
  if (action != CNST_ACT_HIDE && nameId == 0x9029 && edit) SetWindowTextW(edit, u"");
  return r;
}

namespace {

void ClearAddress(MsgInfo *ctx) {
  // A string value is passed as a cell holding the pointer, so cdm_SetValue gets the address of
  // that cell.
  ULONG_PTR empty = reinterpret_cast<ULONG_PTR>(u"");
  cdm_SetValue(kAddress, ctx->devmode, ctx->printerData, 2, DDM_TYPE_STRING, &empty);
}

}  // namespace

int uiOptBtnGetInfoByADC(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                         const void *param) {
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  if (msg != WM_COMMAND || LOWORD(wParam) != row->controlId) return r;
  HWND w = ctx->window;
  // A query that finds nothing gives the address the user typed back.
  WCHAR before[256] = {};
  GetDlgItemTextW(w, 1750, before, 256);
  SetDlgItemTextW(w, 1750, u"");
  // Each early exit from here on goes through keep, which restores the field and returns the
  // common handling's result.
  auto keep = [&] {
    SetDlgItemTextW(w, 1750, before);
    return r;
  };
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR model = 0;
  if (ddm_GetValue(0x0103, ctx->devmode, ctx->printerData, &type, &size, &model) != 0 || !model) return keep();
  // The first call, with 0 and no outputs, yields the number of entries; the later calls take a
  // 1-based index.
  WORD count = 0;
  if (!uiAdcDsp_GetUserDefSizeData(&count, ctx->printerData, nullptr, nullptr, nullptr, nullptr)) return keep();
  // Three WORDs per entry: with count 2 there are six, and entry 2 fills places 3 to 5.
  std::vector<WORD> sizes(size_t(count) * 3, 0);
  for (WORD i = 1; i <= count; ++i) {
    WORD index = i;
    uiAdcDsp_GetUserDefSizeData(&index, ctx->printerData, &sizes[(i - 1) * 3], &sizes[(i - 1) * 3 + 1],
                                &sizes[(i - 1) * 3 + 2], nullptr);
  }
  UiData *ui = uiGetUiData(w);
  LPCWSTR port = ui && ui->fw ? ui->fw->portName : nullptr;
  AdcInfo *info = nullptr;
  if (!ui || !AdcCtl_GetInfo(w, ui->printer, ctx->model, port, reinterpret_cast<LPCWSTR>(model), count,
                             sizes.data(), &info) ||
      !info)
    return keep();
  // An answer without an address empties the stored one, so an old address does not outlast a
  // successful query.
  if (info->address && info->address->id)
    cdm_SetValue(info->address->id, ctx->devmode, ctx->printerData, LONG(info->address->size), info->address->type,
                 &info->address->value);
  else
    ClearAddress(ctx);
  // Sheet items go the way a user's change goes; trays and stored values directly.
  for (DWORD i = 0; i < info->sheetCount; ++i) {
    const AdcItem &it = info->sheetItems[i];
    if (!it.id) continue;
    // The record starts from the current value, type and size, then takes the item's type; an item
    // whose current value cannot be read is skipped.
    UiDmData rec{};
    rec.listPos = -1;
    rec.id = it.id;
    if (ddm_GetValue(it.id, ctx->devmode, ctx->printerData, &rec.type, &rec.size, &rec.value) != 0) continue;
    rec.type = it.type;
    WORD *changed = nullptr;
    uiSetRightData(ctx, &rec, &it.value, &changed);
    // The list of changes that uiSetRightData hands back is the caller's to free, even though it
    // is not used here.
    free(changed);
  }
  for (DWORD i = 0; i < info->trayCount; ++i)
    if (info->trayItems[i].id)
      cdm_SetValue(info->trayItems[i].id, ctx->devmode, ctx->printerData, LONG(info->trayItems[i].size),
                   info->trayItems[i].type, &info->trayItems[i].value);
  for (DWORD i = 0; i < info->storedCount; ++i)
    if (info->storedItems[i].id)
      cdm_SetValue(info->storedItems[i].id, ctx->devmode, ctx->printerData, LONG(info->storedItems[i].size),
                   info->storedItems[i].type, &info->storedItems[i].value);
  // Only a string value is shown, otherwise the field goes blank. The text is read out of info, so
  // this must come before AdcCtl_DelInfo.
  SetDlgItemTextW(w, 1750, info->address && info->address->value && info->address->type == DDM_TYPE_STRING
                               ? reinterpret_cast<LPCWSTR>(info->address->value)
                               : u"");
  // These are the fifteen size settings of kSizes; their selection data is rebuilt before the page
  // is drawn again.
  for (WORD id = 0x1801; id <= 0x180F; ++id) uiSelectinfoReMake(w, 6, id);
  // The 1 is set just for the display update and taken back by the call with 0, so the three calls
  // belong together in this order.
  uiSetUpDateMsgInfo(ctx, 1, nullptr, row);
  uiUpdateDisplay(ctx, nullptr);
  uiSetUpDateMsgInfo(ctx, 0, nullptr, nullptr);
  AdcCtl_DelInfo(info);
  return r;
}

int uiOptDispNetworkAddress(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                            const void *param) {
  if (msg == UIM_UPDATEDISPLAY) {
    const WORD *changed = uiGetChangedID(ctx);
    // When uiAdcDsp_SearchChangedId finds a match among the changed ids, the stored address is
    // cleared and the row read again before the common handling, which then works with the cleared
    // value.
    if (changed && uiAdcDsp_SearchChangedId(changed)) {
      ClearAddress(ctx);
      uiGetDmIdData(ctx, row);
    }
  }
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}
