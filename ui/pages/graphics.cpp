// The Graphics page (colour and monochrome variants) and the colour
// sub-sheet's adjustment and balance pages: their rows and the handlers
// that choose which item a row shows, the guarantee note, the balance
// picture and what the Default button adds to the kind's reset.
#include <cstdlib>
#include <cstring>

#include "core/cdm.h"
#include "ddm_access.h"
#include "core/resstr.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages2.h"
#include "ui/pages/pages3.h"
#include "ui/tables/uitables.h"

namespace {

// Shows the row's item of setting `id`; 0 when the row has no such item.
int ShowItem(MsgInfo *ctx, const UiIdTbl *row, WORD id) {
  // A failed search and a negative index both mean the row lacks the setting. The row then keeps
  // the item it already shows.
  LONG index = -1;
  if (!uiSerchDispInfoNum(row, id, &index) || index < 0) return 0;
  return uiTabSetDspPos(ctx->window, row, index);
}

// ---- kind parameters ------------------------------------------------------------------------

const UiLbCbParam kList{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
const UiLbCbParam kColorModeCombo{UI_LBCB_NORMAL, 0, 0, UI_LBCB_ITEMICON, nullptr, nullptr,
                                  ItemIcon_SelectIconResID_ColorMode};
// The two radio buttons of the pair, 1311 and 1317. Both rows point to this one list and to the
// same setting, so they work as one choice.
const DWORD kAdjustRadio[] = {1311, 1317};
const UiRadioParam kAdjustRadioParam{2, kAdjustRadio};
const UiStaticTextParam kGuaranteeText{2, 463};
const UiHelpTextParam kHelpOwn{UI_NONE};
const UiSpinParam kSpin{1};
// The bars lie across the page: right (line and page down) raises the
// value, the way the thumb moves it.
const UiScrollParam kScroll{1, 10};
// This edit description is shared by the lightness, chroma and contrast rows of both the
// monochrome page and the colour sheet, so a change here reaches all of them.
UiEditInfo gAdjustEdit{UI_EDIT_NUMBER | UI_EDIT_SIGNED, 0, 4, nullptr, nullptr, UI_CHECK_KILLFOCUS | UI_CHECK_INPUT};
UiEditParam gAdjustEditParam{&gAdjustEdit};
// A density is shown as its step, -3 to +3, not as the bit it stores.
UiNumFormat gBalanceFormat{0, 1};
// Differs from the adjustment edit in its length field and in the number format, which lets the
// density be typed as a signed step.
UiEditInfo gBalanceEdit{UI_EDIT_NUMBER | UI_EDIT_SIGNED, 0, 2, nullptr, &gBalanceFormat,
                        UI_CHECK_KILLFOCUS | UI_CHECK_INPUT};
UiEditParam gBalanceEditParam{&gBalanceEdit};
const UiButtonParam kDefaultButton{UI_BTN_DEFAULT, nullptr, {}};

// The number 26 on the balance entry must match the one uiDlgBalance passes to uiMsg_DefDlgProc.
// The zero entry ends the list and is not counted in the 3 given by the records below.
const Dialog kColorSheet[] = {{506, uiDlgLCC_Color, 11, UI_NONE, 0},
                              {512, uiDlgBalance, 26, UI_NONE, 0},
                              {507, uiDlgICCProfile, 27, UI_NONE, 0},
                              {0, nullptr, 0, 0, 0}};
// The sub-sheet is captioned with string 9502.
const UiSubSheetRecord kSheetAdjust{kColorSheet, 3, 506, 0, 0, 9502, 0, 0};
// Same sheet as the other two records. Only the third field differs, and it must be the dialog
// number of an entry in kColorSheet, here 512.
const UiSubSheetRecord kSheetBalance{kColorSheet, 3, 512, 0, 0, 9502, 0, 0};
const UiSubSheetRecord kSheetProfile{kColorSheet, 3, 507, 0, 0, 9502, 0, 0};
const UiButtonParam kOpenAdjust{UI_BTN_SHEET, &kSheetAdjust, {}};
const UiButtonParam kOpenBalance{UI_BTN_SHEET, &kSheetBalance, {}};
const UiButtonParam kOpenProfile{UI_BTN_SHEET, &kSheetProfile, {}};

// ---- items ------------------------------------------------------------------------------------

const DspInfo kColorMode[] = {{0x010E, 3}};
const DspInfo kDepth[] = {{0x010F, 3}};
const DspInfo kMatching[] = {{0x0125, 3}};
// Here 0x9029 is the placeholder item, used when the matching mode has no parameter list.
// uiGrpParamListCng finds these items by id, so their order does not matter to it.
const DspInfo kMatchParam[] = {{0x9029, 0}, {0x0017, 3}, {0x0186, 3}};
const DspInfo kBlackOverprint[] = {{0x0509, 3}};
const DspInfo kGrpConst[] = {{0x900F, 3}};
// The order matters here, unlike in kMatchParam: uiGrpHelpText reads the matching mode through
// position 0 and picks positions 0 to 2 by number. UiIdTblGraphicsHelpText repeats the same order.
const DspInfo kMatchHelp[] = {{0x0125, 3}, {0x0017, 3}, {0x0186, 3}};
const DspInfo kEnhance[] = {{0x0123, 3}};
const DspInfo kSeparate[] = {{0x0522, 3}};
const DspInfo kObject[] = {{0x0110, 3}};
// The first three items are indexed by the object setting 0x0110, and the last is the one used
// when objects are not adjusted separately. uiHVC_ChangeDspInfoPos relies on this order, for
// chroma and contrast too. With separate on and object 1 it shows 0x0114; with separate off it
// shows 0x0112.
const DspInfo kLightness[] = {{0x0113, 3}, {0x0114, 3}, {0x0115, 3}, {0x0112, 3}};
const DspInfo kChroma[] = {{0x0117, 3}, {0x0118, 3}, {0x0119, 3}, {0x0116, 3}};
const DspInfo kContrast[] = {{0x011B, 3}, {0x011C, 3}, {0x011D, 3}, {0x011A, 3}};
const DspInfo kBalanceOn[] = {{0x0523, 3}};
const DspInfo kBalanceColor[] = {{0x0187, 3}};
// Indexed by the colour setting 0x0187, 0 to 3. The three density arrays are the columns of
// wIDtable, so kLow[2] and wIDtable[2][0] are both 0x018B. Change them together, or the picture
// will show other values than the edit boxes.
const DspInfo kLow[] = {{0x0191, 3}, {0x0188, 3}, {0x018B, 3}, {0x018E, 3}};
const DspInfo kMiddle[] = {{0x0192, 3}, {0x0189, 3}, {0x018C, 3}, {0x018F, 3}};
const DspInfo kHigh[] = {{0x0193, 3}, {0x018A, 3}, {0x018D, 3}, {0x0190, 3}};

// Takes the array by reference so that its length is known at compile time. A plain pointer would
// not compile, which keeps a row from getting a wrong count.
template <size_t N>
constexpr DWORD N_(const DspInfo (&)[N]) {
  return N;
}
// Expands to two row fields, the item count and the array, so it must stand where those two fields
// are. Rows without items write 0, nullptr instead.
#define ITEMS(a) N_(a), a

}  // namespace

// ---- rows ---------------------------------------------------------------------------------------

const UiIdTbl UiIdTblGraphicsColor[UI_ROWS_GRAPHICSCOLOR] = {
    {1079, ITEMS(kColorMode), 1, nullptr, &kColorModeCombo, 1075, 9048, nullptr},
    {1080, ITEMS(kDepth), 1, nullptr, &kList, 1077, 9049, nullptr},
    {1093, ITEMS(kMatching), 1, nullptr, &kList, 1082, 9050, nullptr},
    {1224, ITEMS(kMatchParam), 2, uiGrpParamListCng, &kList, 1084, 9051, nullptr},
    {1353, ITEMS(kBlackOverprint), 7, nullptr, nullptr, 1353, 9052, nullptr},
    {1094, ITEMS(kGrpConst), 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1086, ITEMS(kMatchHelp), 11, uiGrpHelpText, &kHelpOwn, UI_NONE, UI_NONE, nullptr},
    {1225, ITEMS(kEnhance), 2, nullptr, &kList, 1170, 9053, nullptr},
    {1087, 0, nullptr, 6, nullptr, &kOpenAdjust, UI_NONE, UI_NONE, nullptr},
    {1091, 0, nullptr, 6, nullptr, &kOpenBalance, UI_NONE, UI_NONE, nullptr},
    {1088, 0, nullptr, 6, nullptr, &kOpenProfile, UI_NONE, UI_NONE, nullptr},
    {1285, 0, nullptr, 3, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1092, 0, nullptr, 10, uiDspGrpGuaranteeHelp, &kGuaranteeText, UI_NONE, UI_NONE, nullptr},
    {1090, 0, nullptr, 6, uiDspGrp_Default, &kDefaultButton, UI_NONE, UI_NONE, nullptr},
};

// The help texts by matching mode. The help kind is run with the page's
// own row at the same position, since only page rows hold display state.
const UiIdTbl UiIdTblGraphicsHelpText[3] = {
    {1086, 1, &kMatchHelp[0], 11, nullptr, &kHelpOwn, UI_NONE, UI_NONE, nullptr},
    {1086, 1, &kMatchHelp[1], 11, nullptr, &kHelpOwn, UI_NONE, UI_NONE, nullptr},
    {1086, 1, &kMatchHelp[2], 11, nullptr, &kHelpOwn, UI_NONE, UI_NONE, nullptr},
};

// An edit box, its spin and its scroll bar each have a row with the same items and the same
// handler, so all of them move to the same item when the object changes. A row left with another
// handler would go on editing the previous item. The array bound is fixed, so too few rows here
// would leave zeroed ones rather than fail to build.
const UiIdTbl UiIdTblGrpMono[UI_ROWS_GRPMONO] = {
    {1080, ITEMS(kDepth), 1, nullptr, &kList, 1077, 9054, nullptr},
    {1311, ITEMS(kSeparate), 5, nullptr, &kAdjustRadioParam, UI_NONE, UI_NONE, nullptr},
    {1317, ITEMS(kSeparate), 5, nullptr, &kAdjustRadioParam, UI_NONE, UI_NONE, nullptr},
    {1098, ITEMS(kObject), 2, nullptr, &kList, 3560, 9055, nullptr},
    {1094, ITEMS(kLightness), 4, uiHVC_ChangeDspInfoPos, &gAdjustEditParam, UI_NONE, UI_NONE, nullptr},
    {3563, ITEMS(kLightness), 9, uiHVC_ChangeDspInfoPos, &kSpin, UI_NONE, UI_NONE, nullptr},
    {1097, ITEMS(kLightness), 8, uiHVC_ChangeDspInfoPos, &kScroll, UI_NONE, UI_NONE, nullptr},
    {1147, ITEMS(kLightness), 10, uiHVC_ChangeDspInfoPos, nullptr, UI_NONE, UI_NONE, nullptr},
    {1146, ITEMS(kLightness), 10, uiHVC_ChangeDspInfoPos, nullptr, UI_NONE, UI_NONE, nullptr},
    {1103, ITEMS(kContrast), 4, uiHVC_ChangeDspInfoPos, &gAdjustEditParam, UI_NONE, UI_NONE, nullptr},
    {3562, ITEMS(kContrast), 9, uiHVC_ChangeDspInfoPos, &kSpin, UI_NONE, UI_NONE, nullptr},
    {1104, ITEMS(kContrast), 8, uiHVC_ChangeDspInfoPos, &kScroll, UI_NONE, UI_NONE, nullptr},
    {1151, ITEMS(kContrast), 10, uiHVC_ChangeDspInfoPos, nullptr, UI_NONE, UI_NONE, nullptr},
    {1150, ITEMS(kContrast), 10, uiHVC_ChangeDspInfoPos, nullptr, UI_NONE, UI_NONE, nullptr},
    {1282, 0, nullptr, 3, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1090, 0, nullptr, 6, uiDspGrp_Default, &kDefaultButton, UI_NONE, UI_NONE, nullptr},
};

// Follows the same scheme as the monochrome rows, with a third group for chroma. The lightness,
// chroma and contrast groups must keep uiHVC_ChangeDspInfoPos on each of their controls.
const UiIdTbl UiIdTblColor[UI_ROWS_COLOR] = {
    {1311, ITEMS(kSeparate), 5, nullptr, &kAdjustRadioParam, UI_NONE, UI_NONE, nullptr},
    {1317, ITEMS(kSeparate), 5, nullptr, &kAdjustRadioParam, UI_NONE, UI_NONE, nullptr},
    {1098, ITEMS(kObject), 2, nullptr, &kList, 3530, 9002, nullptr},
    {1094, ITEMS(kLightness), 4, uiHVC_ChangeDspInfoPos, &gAdjustEditParam, 1173, 9003, nullptr},
    {3531, ITEMS(kLightness), 9, uiHVC_ChangeDspInfoPos, &kSpin, UI_NONE, UI_NONE, nullptr},
    {1097, ITEMS(kLightness), 8, uiHVC_ChangeDspInfoPos, &kScroll, UI_NONE, UI_NONE, nullptr},
    {1099, ITEMS(kChroma), 4, uiHVC_ChangeDspInfoPos, &gAdjustEditParam, 1106, 9004, nullptr},
    {3533, ITEMS(kChroma), 9, uiHVC_ChangeDspInfoPos, &kSpin, UI_NONE, UI_NONE, nullptr},
    {1101, ITEMS(kChroma), 8, uiHVC_ChangeDspInfoPos, &kScroll, UI_NONE, UI_NONE, nullptr},
    {1103, ITEMS(kContrast), 4, uiHVC_ChangeDspInfoPos, &gAdjustEditParam, 1107, 9005, nullptr},
    {3532, ITEMS(kContrast), 9, uiHVC_ChangeDspInfoPos, &kSpin, UI_NONE, UI_NONE, nullptr},
    {1104, ITEMS(kContrast), 8, uiHVC_ChangeDspInfoPos, &kScroll, UI_NONE, UI_NONE, nullptr},
    {1282, 0, nullptr, 3, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
};

// Two control numbers from this table are also written directly in code: 1227 in uiDspClb_Bitmap
// and 2607 in uiDlgBalance. Renumbering either row means changing it there as well.
const UiIdTbl UiIdTblClrBlnc[UI_ROWS_CLRBLNC] = {
    {1227, ITEMS(kBalanceOn), 7, nullptr, nullptr, 1227, 9000, nullptr},
    {1228, ITEMS(kBalanceColor), 2, nullptr, &kList, 2606, 9001, nullptr},
    {2600, ITEMS(kLow), 4, uiDspClb_ChangeDspInfoPos, &gBalanceEditParam, UI_NONE, UI_NONE, nullptr},
    {2603, ITEMS(kLow), 9, uiDspClb_ChangeDspInfoPos, &kSpin, UI_NONE, UI_NONE, nullptr},
    {2601, ITEMS(kMiddle), 4, uiDspClb_ChangeDspInfoPos, &gBalanceEditParam, UI_NONE, UI_NONE, nullptr},
    {2604, ITEMS(kMiddle), 9, uiDspClb_ChangeDspInfoPos, &kSpin, UI_NONE, UI_NONE, nullptr},
    {2602, ITEMS(kHigh), 4, uiDspClb_ChangeDspInfoPos, &gBalanceEditParam, UI_NONE, UI_NONE, nullptr},
    {2605, ITEMS(kHigh), 9, uiDspClb_ChangeDspInfoPos, &kSpin, UI_NONE, UI_NONE, nullptr},
    {2607, 0, nullptr, 3, uiDspClb_Bitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1260, ITEMS(kBalanceColor), 10, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1261, ITEMS(kBalanceColor), 10, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1262, ITEMS(kBalanceColor), 10, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
};

const DWORD uiDimOutGraphicsColor[] = {UI_NONE};
const DWORD uiDimOutLCC_Mono[] = {UI_NONE};
const DWORD uiDimOutColor[] = {UI_NONE};

// ---- balance-picture tables ---------------------------------------------------------------------

const DWORD iRangeToBitmapID[3][7] = {{1242, 1241, 1240, 1239, 1238, 1237, 1236},
                                      {1249, 1248, 1247, 1246, 1245, 1244, 1243},
                                      {1256, 1255, 1254, 1253, 1252, 1251, 1250}};
// One bit stands for each step, with a separate byte for each density: bits 0 to 6, 8 to 14 and 16
// to 22. The column number is the same as in iRangeToBitmapID, so 0x800 in the second row is
// column 3, the fourth of seven cells.
const DWORD dwRangeToDEVMODE[3][7] = {{0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40},
                                      {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000},
                                      {0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000}};
// The row is the colour 0 to 3 and the column is the low, middle or high density.
const WORD wIDtable[4][3] = {
    {0x0191, 0x0192, 0x0193}, {0x0188, 0x0189, 0x018A}, {0x018B, 0x018C, 0x018D}, {0x018E, 0x018F, 0x0190}};
// Same rows and columns as wIDtable. COLORREF keeps blue in the high byte, so 0xFFFF00 is cyan and
// 0x00FFFF is yellow. Each row gets darker from low to high.
const COLORREF dwColorToDensity[4][3] = {{0x787878, 0x464646, 0x000000},
                                         {0xF9F9A4, 0xFFFF00, 0xCDCD30},
                                         {0xF9A4F9, 0xFF00FF, 0xCD1ECD},
                                         {0xA4F9F9, 0x00FFFF, 0x30CDCD}};

// ---- handlers -----------------------------------------------------------------------------------

int uiGrpParamListCng(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  // Stays false for messages that do not show the row, so the clearing at the end happens only
  // after a refresh.
  bool placeholder = false;
  if (uiKindShows(msg, lParam)) {
    WORD mode = 0;
    WORD id = 0x9029;
    // Mode 2 gives 0x0186 and mode 3 gives 0x0017. Other modes, and a mode that cannot be read,
    // give the placeholder.
    if (uiCom_GetDmWordValue(ctx, 0x0125, &mode)) id = mode == 2 ? 0x0186 : mode == 3 ? 0x0017 : 0x9029;
    ShowItem(ctx, row, id);
    placeholder = id == 0x9029;
  }
  // The item has to be chosen before this call, because the common code works on the item the row
  // currently shows.
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // The placeholder has nothing to offer, so the list and its label are emptied. This comes after
  // the common run, which could otherwise fill them again.
  if (placeholder) {
    SendDlgItemMessageW(ctx->window, int(row->controlId), LB_RESETCONTENT, 0, 0);
    if (row->labelId != UI_NONE) SetDlgItemTextW(ctx->window, int(row->labelId), u"");
  }
  return r;
}

int uiGrpHelpText(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  // Messages that do not refresh the row need no choice of text and go straight to the common
  // code.
  if (!uiKindShows(msg, lParam)) return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  UiDmData *d = uiGetPosDmData(ctx, row, 0);
  LONG pos = -1;
  if (d) {
    // Turns the matching mode into a position in kMatchHelp: 1 and 4 give 0, 3 gives 1, and 2
    // gives 2. Missing data leaves the position at -1.
    switch (cdmDmConvertDWORD(d->type, d->value)) {
      case 1:
      case 4: pos = 0; break;
      case 3: pos = 1; break;
      case 2: pos = 2; break;
      default: break;
    }
  }
  if (pos < 0) return 0;  // any other mode leaves the text as it stands
  // The position is set on the page's row first; then the kind runs with that row and only the
  // parameter is taken from the help table.
  if (!uiTabSetDspPos(ctx->window, row, pos)) return 0;
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, UiIdTblGraphicsHelpText[pos].param);
}

int uiDspGrpGuaranteeHelp(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                          const void *param) {
  // The common code runs first so that the show or hide below has the last word on the note's
  // visibility.
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  if (!uiKindShows(msg, lParam)) return r;
  WORD limit = 0, mode = 0, depth = 0;
  HWND ctl = uiKindControl(ctx, row);
  // All three settings are needed for the decision. If one cannot be read, or the control is
  // absent, the note's visibility is left alone.
  if (!ctl || !uiCom_GetDmWordValue(ctx, 0x1008, &limit) || !uiCom_GetDmWordValue(ctx, 0x010E, &mode) ||
      !uiCom_GetDmWordValue(ctx, 0x010F, &depth))
    return r;
  // All three conditions must hold. With 0x1008 at 0 and mode 3, a depth of 0x0201 shows the note,
  // while 0x0408 hides it.
  ShowWindow(ctl, limit == 0 && mode == 3 && depth == 0x0201 ? SW_SHOW : SW_HIDE);
  return r;
}

int uiHVC_ChangeDspInfoPos(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                           const void *param) {
  if (uiKindShows(msg, lParam) && row->itemCount) {
    // The object number is used as an index, so it is checked against the item count. If a read
    // fails or the number is too large, the row keeps its item and the common code still runs.
    WORD separate = 0, object = 0;
    if (uiCom_GetDmWordValue(ctx, 0x0522, &separate) && uiCom_GetDmWordValue(ctx, 0x0110, &object) &&
        object < row->itemCount)
      uiTabSetDspPos(ctx->window, row, separate ? LONG(object) : LONG(row->itemCount) - 1);
  }
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

int uiDspClb_ChangeDspInfoPos(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                              const void *param) {
  if (uiKindShows(msg, lParam)) {
    WORD on = 0, color = 0;
    // Without both settings the handler stops with 1, and the common code does not run for this
    // message.
    if (!uiCom_GetDmWordValue(ctx, 0x0523, &on) || !uiCom_GetDmWordValue(ctx, 0x0187, &color)) return 1;
    if (color < row->itemCount && uiTabSetDspPos(ctx->window, row, color)) {
      // The density controls follow the colour list: the list as a whole
      // and the colour chosen in it (a colour the printer cannot make now,
      // such as cyan in black and white, greys its densities, not black's).
      WORD action = 0, item = 0;
      // The action starts with that of the whole list, then the chosen colour's own action is
      // merged in. If the colour is not found among the selections, the list's action stands
      // alone. The result goes to the density item now shown, before the common code runs.
      uiTabGetFuncConstAction(ctx->window, 0x0187, &action, nullptr);
      const ULONG_PTR value = color;
      LONG at = uiSelectSearchSelPos(uiTabGetSelInfoTblPtr(ctx, 0x0187), &value, DDM_TYPE_BYTE);
      if (at >= 0 && uiTabGetItemConstAction(ctx->window, 0x0187, at, &item, nullptr))
        cnstUtil_UpdateAction(&action, item);
      uiTabSetFuncConstAction(ctx->window, row->items[color].id, action);
    }
  }
  return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
}

namespace {

// The right and bottom edges are excluded, as in a RECT, so an empty or inverted rectangle draws
// nothing.
void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF c) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) SetPixel(dc, x, y, c);
}
// Paints the whole rectangle black and then its inside, which leaves a border one pixel wide. A 10
// by 6 cell gets an 8 by 4 inside; one only two pixels wide stays all black.
void Cell(HDC dc, const RECT &r, COLORREF inner) {
  Fill(dc, r.left, r.top, r.right, r.bottom, 0x000000);
  Fill(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, inner);
}

}  // namespace

// Returns 0 when the picture was drawn and 1 on failure. When coloured is false no settings are
// read, and the cells are drawn white.
int uiDspClb_DrawBalance(MsgInfo *ctx, HWND picture, bool coloured) {
  RECT client{};
  if (!GetClientRect(picture, &client) || client.right <= 0 || client.bottom <= 0) return 1;
  WORD color = 0;
  // The colour indexes tables of four rows, so anything above 3 is refused.
  if (coloured && (!uiCom_GetDmWordValue(ctx, 0x0187, &color) || color > 3)) return 1;
  // The number of filled cells for each density, 0 to 7. Zero leaves the bar empty.
  DWORD ranges[3] = {};
  for (int d = 0; coloured && d < 3; ++d) {
    LONG v = 0;
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR cell = 0;
    // Leaving here is simple because no drawing object has been created yet.
    if (ddm_GetValue(wIDtable[color][d], ctx->devmode, ctx->printerData, &type, &size, &cell) != 0) return 1;
    v = LONG(cdmDmConvertDWORD(type, cell));
    // The lowest matching bit wins. For the middle density 0x800 matches at i = 3, which gives 4
    // filled cells. Bits that belong to the other densities are ignored, and no match leaves 0.
    for (int i = 0; i < 7; ++i)
      if (DWORD(v) & dwRangeToDEVMODE[d][i]) {
        ranges[d] = DWORD(i + 1);
        break;
      }
  }
  HDC mem = CreateCompatibleDC(nullptr);
  // A bitmap compatible with a fresh memory DC would be monochrome.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = client.right;
  bi.bmiHeader.biHeight = -client.bottom;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bmp = mem ? CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  // A null here covers a failure of the DC, the bitmap or the selection, so one test below handles
  // all three.
  HGDIOBJ old = bmp ? SelectObject(mem, bmp) : nullptr;
  int result = 0;
  if (!old) {
    result = 1;
  } else {
    Cell(mem, client, 0xFFFFFF);
    for (int d = 0; d < 3; ++d)
      for (int i = 0; i < 7; ++i) {
        // The cells take their places from dialog controls, so the drawing follows the dialog's
        // layout. A missing control only leaves out its own cell.
        HWND c = GetDlgItem(ctx->window, int(iRangeToBitmapID[d][i]));
        RECT r{};
        if (!c || !GetWindowRect(c, &r)) continue;
        // GetWindowRect gives screen coordinates, but the bitmap is drawn in the picture's client
        // coordinates. The RECT is passed as its two corner points.
        MapWindowPoints(nullptr, picture, reinterpret_cast<POINT *>(&r), 2);
        // Cells below the count get the colour's shade for this density and the rest stay white.
        // With a count of 4, columns 0 to 3 are filled.
        Cell(mem, r, DWORD(i) < ranges[d] ? dwColorToDensity[color][d] : 0xFFFFFF);
      }
    // Onto the picture through its window DC.
    HDC dst = GetDC(picture);
    if (!dst || !BitBlt(dst, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY)) result = 1;
    if (dst) ReleaseDC(picture, dst);
    // The bitmap must be out of the memory DC before it is handed to the control or deleted, since
    // GDI does not delete a selected bitmap.
    SelectObject(mem, old);
    // The picture keeps the drawing as its image: a picture control paints
    // itself after its dialog, over what was drawn on it.
    if (!result) {
      // Ownership passes to the control here. The image it held before comes back and is deleted,
      // and bmp is cleared so that the cleanup below does not delete the new one.
      auto prev = reinterpret_cast<HGDIOBJ>(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)));
      if (prev && prev != bmp) DeleteObject(prev);
      bmp = nullptr;
    }
  }
  if (bmp) DeleteObject(bmp);
  if (mem) DeleteDC(mem);
  return result;
}

int uiDspClb_Bitmap(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row, const void *) {
  // Besides the refresh messages this also answers WM_PAINT; other messages return 0 at once.
  if (msg != WM_PAINT && !uiKindShows(msg, lParam)) return 0;
  HWND picture = uiKindControl(ctx, row);
  if (!picture) return 0;
  HWND check = GetDlgItem(ctx->window, 1227);
  WORD on = 0;
  // The bars are coloured only if the check box and the picture are both enabled and 0x0523 is not
  // 0. Otherwise the picture is still redrawn, with empty cells, so old colours do not remain.
  bool coloured = check && IsWindowEnabled(check) && IsWindowEnabled(picture) &&
                  uiCom_GetDmWordValue(ctx, 0x0523, &on) && on != 0;
  return uiDspClb_DrawBalance(ctx, picture, coloured);
}

// The page's own procedure only lets go of the picture's last drawing.
INT_PTR CALLBACK uiDlgBalance(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The child controls still exist when the dialog gets WM_DESTROY, so the picture can still give
  // back its bitmap. Setting a null image returns the one it held, which is then deleted. The
  // message goes on to the common procedure afterwards.
  if (m == WM_DESTROY)
    if (auto img = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(h, 2607, STM_SETIMAGE, IMAGE_BITMAP, 0)))
      DeleteObject(img);
  return uiMsg_DefDlgProc(h, m, w, l, 26, UI_WND_CHILDTAB);
}

namespace {

int ResetDefault(MsgInfo *ctx, WORD id) {
  return cdmSetDefaultData(ctx->model, ctx->devmode, id, ctx->printerData) == 1;
}

// True only if the default can be read and equals `now` as a WORD; a failed read counts as not
// default. The comparison is made before the default data is freed, as the value comes from that
// data.
bool IsDefault(MsgInfo *ctx, WORD id, WORD now) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (cdmGetDefaultData(ctx->model, id, &type, &size, &v) != 1) return false;
  bool same = WORD(cdmDmConvertDWORD(type, v)) == now;
  cdmDmIdDefaultDataFree(id, v, type);
  return same;
}


}  // namespace

int uiDspGrp_Default(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  // Only WM_COMMAND gets the extra steps; everything else is left to the common code.
  if (msg != WM_COMMAND) return uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // The depth has to be read before the common code resets the page, because the test for 0x0408
  // below needs the old value.
  WORD before = 0;
  if (!uiCom_GetDmWordValue(ctx, 0x010F, &before)) return 1;
  int r = uiKindRunCommon(ctx, msg, wParam, lParam, row, param);
  // The extra resets follow only when the control result is 1. With any other result the common
  // code's return value is passed on and nothing more is changed.
  if (uiMsgInf_GetCtrRet(ctx) != 1) return r;
  uiCom_SetPrtQltyByDpthAndRsltn(ctx, 0x010F);
  // Leaving depth 0x0408 through this button also resets 0x000E. The user is told with a message
  // built for that setting, if the builder succeeds and gives a text, which is then freed here.
  if (before == 0x0408) {
    ResetDefault(ctx, 0x000E);
    CNST_UI cui = uiCom_EngineUi(ctx);
    CNST_ENV env{ctx->model, ctx->devmode, ctx->printerData};
    LPWSTR text = nullptr;
    if (cnsMkMsg_MakeConfirm40(&cui, &env, 0x000E, &text) == 1 && text) {
      uiMsgWindow(ctx->window, 265, nullptr, MB_OK | MB_ICONINFORMATION, UI_NONE, text);
      GlobalFree(text);
    }
  }
  // The depth is read again because the reset may have changed it.
  WORD depth = 0, mode = 0, gray = 0;
  if (!uiCom_GetDmWordValue(ctx, 0x010F, &depth)) return 1;
  // 0x015E goes back to its default only when the depth now equals its own default.
  if (IsDefault(ctx, 0x010F, depth)) ResetDefault(ctx, 0x015E);
  if (!uiCom_GetDmWordValue(ctx, 0x010E, &mode) || !uiCom_GetDmWordValue(ctx, 0x0159, &gray)) return 1;
  // The two gray settings are reset together, and only if 0x0159 is 1 while the colour mode is not
  // 1. Mode 3 with gray 1 resets both; mode 1 leaves them as they are.
  if (mode != 1 && gray == 1) {
    ResetDefault(ctx, 0x0159);
    ResetDefault(ctx, 0x000F);
  }
  return r;
}
