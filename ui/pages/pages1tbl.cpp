// The control rows of the Paper and Output pages, their tray dialogs, the
// margin and full-scale printing pages and the Init pages, with the kind
// parameters and the sub-dialog lists their buttons open.
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"
#include "ui/pages/layout.h"
#include "ui/pages/pages3.h"
#include "ui/traydisp.h"
#include "ui/tables/uitables.h"

namespace {

// Ties the controls of the Paper, Output, margin, full-scale printing and Init windows to the
// settings they show, as static tables with no functions of their own. A row holds a control id,
// the number of settings and their list, a kind number, an optional special handler and the
// parameter for that kind. A button that opens a window is described by a chain of addresses: a
// Dialog list, a sub-dialog or sub-sheet record, a button parameter and then the row, so each link
// is defined before the next. Rows without a control of their own carry UI_NONE as the id and
// serve a handler or a list of watched settings. The edit descriptions and number formats are the
// writable part, and rows that share one also share what is written to it.
const Dialog kEnd{0, nullptr, 0, 0, 0};

// ---- kind parameters -------------------------------------------------------------------------

constexpr DWORD kEditChecks = UI_CHECK_KILLACTIVE | UI_CHECK_KILLFOCUS | UI_CHECK_INPUT;
// The edit descriptions are not const, unlike the list, radio and button parameters, because
// UiEditParam is filled with their plain addresses. A write made through a row's parameter stays
// for the life of the process, not just for one opening of the window.
UiEditInfo eiScale{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED, 0, 3, nullptr, nullptr, kEditChecks};
// Limited to 4 where the scale has 3. The copies spin control, 1029, has no parameter and is tied
// to this edit by the shared setting 0x000C.
UiEditInfo eiCopies{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED, 0, 4, nullptr, nullptr, kEditChecks};
UiEditParam epScale{&eiScale}, epCopies{&eiCopies};

const UiLbCbParam cbPlain{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
// The icon lists differ from cbPlain in the UI_LBCB_ITEMICON flag and in the last field, the
// function that picks an icon for an item. The two belong together, so a new icon list needs both.
const UiLbCbParam cbNup{UI_LBCB_NORMAL, 0, 0, UI_LBCB_ITEMICON, nullptr, nullptr, ItemIcon_SelectIconResID_Nup};
const UiLbCbParam cbNupOrder{UI_LBCB_NORMAL, 0, 0, UI_LBCB_ITEMICON, nullptr, nullptr,
                             ItemIcon_SelectIconResID_NupOrient};
const UiLbCbParam cbDuplex{UI_LBCB_NORMAL, 0, 0, UI_LBCB_ITEMICON, nullptr, nullptr, ItemIcon_SelectIconResID_Duplex};
const UiLbCbParam cbColorMode{UI_LBCB_NORMAL, 0, 0, UI_LBCB_ITEMICON, nullptr, nullptr,
                              ItemIcon_SelectIconResID_ColorMode};
// The paper-source lists draw each line with the tray's paper.
const UiLbCbParam cbTray{UI_LBCB_NORMAL, 0, 0, UI_LBCB_CUSTOMDRAW | UI_LBCB_MARKS, nullptr,
                         reinterpret_cast<void *>(&uiAdcDsp_PaperTrayLcbxCustomDisp), nullptr};
// Holds the same values as cbPlain but serves the one row of kind 2, the paper list 1361 of the
// full-scale printing page. Keeping it apart lets either kind change without touching the other.
const UiLbCbParam lbPlain{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};

// The fixed pictures: the bitmap each shows.
const DWORD kPicPaperSize[] = {5135}, kPicArrow[] = {5136}, kPicOutputSize[] = {5137};

const DWORD kOrientRadios[] = {3836, 3837};
// The count must equal the length of the id list, since the list is held only as a pointer. Rows
// 3836 and 3837 both carry this parameter and the same setting, which makes them one group over
// one value.
const UiRadioParam rpOrientation{2, kOrientRadios};
const UiStaticTextParam stNone{3, 0};
// Names no window to open, so what the button does is left to the row's handler, uiEWSBtn.
const UiButtonParam bpWeb{UI_BTN_NONE, nullptr, {}};
// Shared by the Default buttons of several windows. Where the row also has a handler, as on the
// Paper page, that handler can add to the kind's own reset. Row 3533 of the accounting detail
// dialog has no handler and relies on the kind alone.
const UiButtonParam bpDefault{UI_BTN_DEFAULT, nullptr, {}};

// ---- settings --------------------------------------------------------------------------------

const DspInfo dManualZoom[] = {{0x0501, 3}};
// Three Paper rows name this setting: the edit 1010 and the texts 1177 and 1185. They share the
// array, so changing the id here moves the number and its texts together.
const DspInfo dScale[] = {{0x0107, 3}};
const DspInfo dCopies[] = {{0x000C, 3}};
const DspInfo dPaper[] = {{0x0008, 3}};
const DspInfo dOrientation[] = {{0x0007, 3}};
const DspInfo dOutPaper[] = {{0x0106, 3}};
const DspInfo dNup[] = {{0x0127, 3}};
const DspInfo dNupOrder[] = {{0x0108, 3}};
const DspInfo dNupFrame[] = {{0x0539, 3}};
const DspInfo dDuplex[] = {{0x0010, 3}};
const DspInfo dPoster[] = {{0x901B, 3}};
const DspInfo dColorMode[] = {{0x010E, 3}};
const DspInfo dPrintType[] = {{0x014E, 3}};
const DspInfo dMarginBtn[] = {{0x9010, 3}};
const DspInfo dWeb[] = {{0x9021, 3}};
// The Paper row for this setting is a button without a parameter, because its look depends on a
// value. The handler uiPrintTypeBtn goes with the separate UiIdTblPrintTypeBtn rows, from which
// uiPap_PrintTypeRow gives one for print types 0 to 4 and none beyond.
const DspInfo dPrintTypeBtn[] = {{0x9020, 3}};
// This is a pointer to a list defined elsewhere, not an array, so its length cannot be taken from
// it. Rows must pair it with kPreviewItems. The Paper, Output, OHP and margin tables each use the
// pair in a row without a control, so an addition to that list reaches the four windows.
const DspInfo *const dLayoutPreview = uiLayoutPreviewWatch;
constexpr DWORD kPreviewItems = UI_LAYOUT_PREVIEW_WATCH;

// ---- buttons that open windows -----------------------------------------------------------------

const Dialog dlgPoster[] = {{529, uiDlgPosterBooklet, 16, UI_NONE, 0}, kEnd};
const Dialog dlgFavAdd[] = {{929, uiDlgUserAdd, 35, UI_NONE, 0}, kEnd};
const Dialog dlgFavEdit[] = {{930, uiDlgUserEdit, 36, UI_NONE, 0}, kEnd};
// Three pages open together as one sheet, unlike the single-dialog lists above. The number 3 in
// ssMargin repeats this count without kEnd, so adding or removing a page means changing both.
const Dialog dlgMarginSheet[] = {{2590, uiDlgMargin, 14, UI_NONE, 0},
                                 {2770, uiDlgPrintPosition, 29, UI_NONE, 0},
                                 {2440, uiDlgFullScalePrinting, 28, UI_NONE, 0},
                                 kEnd};
const UiSubDlgRecord sdPoster{dlgPoster, 0, 0, 0}, sdFavAdd{dlgFavAdd, 0, 0, 0}, sdFavEdit{dlgFavEdit, 0, 0, 0};
const UiSubSheetRecord ssMargin{dlgMarginSheet, 3, UI_NONE, 0, 0, 9501, 0, 0};  // captioned by string 9501
const UiButtonParam bpPoster{UI_BTN_DIALOG, &sdPoster, {}}, bpFavAdd{UI_BTN_DIALOG, &sdFavAdd, {}},
    bpFavEdit{UI_BTN_DIALOG, &sdFavEdit, {}}, bpMargin{UI_BTN_SHEET, &ssMargin, {}};

}  // namespace

// ---- Paper page ----------------------------------------------------------------------------------

const UiIdTbl UiIdTblPaper[UI_ROWS_PAPER] = {
    {UI_NONE, 0, nullptr, 0, uiPap_FreeToolInfo, nullptr, UI_NONE, UI_NONE, nullptr},
    {1184, 1, dManualZoom, 7, nullptr, nullptr, 1184, 9110, nullptr},
    {1010, 1, dScale, 4, uiEditZoom, &epScale, UI_NONE, UI_NONE, nullptr},
    {1177, 1, dScale, 10, nullptr, &stNone, 1177, 9111, nullptr},
    {1185, 1, dScale, 10, nullptr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1011, 1, dCopies, 4, uiDspEditCopies, &epCopies, 1327, 9112, nullptr},
    {1029, 1, dCopies, 9, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1006, 1, dPaper, 1, uiPaperOutput, &cbPlain, 1174, 9113, nullptr},
    {3836, 1, dOrientation, 5, nullptr, &rpOrientation, UI_NONE, UI_NONE, nullptr},
    {3837, 1, dOrientation, 5, nullptr, &rpOrientation, UI_NONE, UI_NONE, nullptr},
    {1008, 1, dOutPaper, 1, uiPaperOutput, &cbPlain, 1175, 9114, nullptr},
    {1351, 1, dNup, 1, nullptr, &cbNup, 1350, 9115, nullptr},
    {1007, 1, dNupOrder, 1, uiPap_NupOrient, &cbNupOrder, 1176, 9116, nullptr},
    {3834, 1, dNupFrame, 7, nullptr, nullptr, 3834, 9282, nullptr},
    {1012, 1, dDuplex, 1, nullptr, &cbDuplex, 1179, 9118, nullptr},
    {1352, 1, dPoster, 6, nullptr, &bpPoster, 1352, 9120, nullptr},
    {1187, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1186, 0, nullptr, 0, uiBitmap_withToolTip, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_NONE, kPreviewItems, dLayoutPreview, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1615, 1, dColorMode, 1, nullptr, &cbColorMode, 1616, 9121, nullptr},
    {1013, 0, nullptr, 1, uiPapUserSelComb, nullptr, UI_NONE, UI_NONE, nullptr},
    {1355, 0, nullptr, 6, uiPapUadButton, &bpFavAdd, UI_NONE, UI_NONE, nullptr},
    {1356, 0, nullptr, 6, uiPapUedButton, &bpFavEdit, UI_NONE, UI_NONE, nullptr},
    {1105, 0, nullptr, 0, uiBitmap, kPicPaperSize, UI_NONE, UI_NONE, nullptr},
    {1761, 0, nullptr, 0, uiBitmap, kPicArrow, UI_NONE, UI_NONE, nullptr},
    {1762, 0, nullptr, 0, uiBitmap, kPicOutputSize, UI_NONE, UI_NONE, nullptr},
    {1699, 1, dPrintType, 1, nullptr, &cbPlain, 1698, 9123, nullptr},
    {1354, 1, dMarginBtn, 6, nullptr, &bpMargin, 1354, 9124, nullptr},
    {3831, 1, dWeb, 6, uiEWSBtn, &bpWeb, UI_NONE, UI_NONE, nullptr},
    {3838, 0, nullptr, 10, uiZoomCondition, nullptr, UI_NONE, UI_NONE, nullptr},
    {3833, 1, dPrintTypeBtn, 6, uiPrintTypeBtn, nullptr, 3833, 9125, SubIdTbl_Admin},
    {1090, 0, nullptr, 6, uiDspPap_Default, &bpDefault, UI_NONE, UI_NONE, nullptr},
};

// ---- Output page and its tray dialogs ---------------------------------------------------------

namespace {
const DspInfo dSource[] = {{0x0109, 3}};
// The id 0x9022 appears again in sdManualTray, and 0x9023 of the next list in sdPapTypeAPS, where
// the constraint engine is asked about it. Change each pair together, or the row would show one
// setting while the opening of the dialog depends on another.
const DspInfo dManualBtn[] = {{0x9022, 3}};
const DspInfo dPapTypeBtn[] = {{0x9023, 3}};
const DspInfo dOhpBtn[] = {{0x9012, 3}};
const DspInfo dCollate[] = {{0x0012, 3}};
// Shared by two dialogs: list 3464 of the manual-tray dialog and list 2711 of the OHP dialog edit
// the same setting.
const DspInfo dMnlType[] = {{0x0184, 3}};
// Named by both the list 3462 and the icon 3465, so the picture belongs to the value chosen in the
// list beside it.
const DspInfo dMnlOrient[] = {{0x01B6, 3}};
const DspInfo dApsType[] = {{0x01C5, 3}};
const DspInfo dOhp[] = {{0x0521, 3}};
const DspInfo dOhpPrint[] = {{0x01B9, 3}};
const DspInfo dOhpTray[] = {{0x0185, 3}};

const Dialog dlgManualTray[] = {{3460, uiDlgManualTray, 40, UI_NONE, 0}, kEnd};
const Dialog dlgPapTypeAPS[] = {{3490, uiDlgPaperTypeForAPS, 41, UI_NONE, 0}, kEnd};
const Dialog dlgOhp[] = {{509, uiDlgOhpSheet, 10, UI_NONE, 0}, kEnd};
// The tray buttons ask the constraint engine before their dialogs open.
const UiSubDlgRecord sdManualTray{dlgManualTray, 1, 0x9022, 0}, sdPapTypeAPS{dlgPapTypeAPS, 1, 0x9023, 0},
    sdOhp{dlgOhp, 0, 0, 0};
const UiButtonParam bpManualTray{UI_BTN_DIALOG, &sdManualTray, {}}, bpPapTypeAPS{UI_BTN_DIALOG, &sdPapTypeAPS, {}},
    bpOhp{UI_BTN_DIALOG, &sdOhp, {}};
const UiIconParam ipMnlOrient{1, 0, 0};
const UiHelpTextParam htOhp{UI_NONE};
}  // namespace

// The second column must equal the length of the settings array in the third, because the row
// keeps only a pointer; most rows here have 1, rows without settings have 0 and nullptr. The
// declared row count matters too: too many rows fail to compile, but too few leave zeroed rows at
// the end without an error. Control ids are unique only within a window: 1006 is the manual-tray
// button here, the paper list on the Paper page and the binding list on the margin page.
const UiIdTbl UiIdTblOutput[UI_ROWS_OUTPUT] = {
    {1016, 1, dSource, 1, uiOutPprSource, &cbTray, 1182, 9096, nullptr},
    {1006, 1, dManualBtn, 6, uiOutManualTray, &bpManualTray, 1006, 9097, SubIdTbl_AdminDspByControl},
    {1008, 1, dPapTypeBtn, 6, uiOutPreferenceOfPapertype, &bpPapTypeAPS, 1008, 9098, SubIdTbl_Admin},
    {1001, 1, dOhpBtn, 6, nullptr, &bpOhp, 1001, 9100, SubIdTbl_Admin},
    {1031, 1, dCollate, 7, nullptr, nullptr, 1031, 9103, nullptr},
    {1187, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1186, 0, nullptr, 0, uiBitmap_withToolTip, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_NONE, kPreviewItems, dLayoutPreview, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {3831, 1, dWeb, 6, uiEWSBtn, &bpWeb, UI_NONE, UI_NONE, nullptr},
    {3838, 0, nullptr, 10, uiZoomCondition, nullptr, UI_NONE, UI_NONE, nullptr},
};

const UiIdTbl UiIdTblManualTray[UI_ROWS_MANUALTRAY] = {
    {3464, 1, dMnlType, 1, nullptr, &cbPlain, 3463, 9082, nullptr},
    {3462, 1, dMnlOrient, 1, nullptr, &cbPlain, 3461, 9083, nullptr},
    {3465, 1, dMnlOrient, 13, nullptr, &ipMnlOrient, UI_NONE, UI_NONE, nullptr},
};

const UiIdTbl UiIdTblPaperTypeForAPS[UI_ROWS_PAPTYPEAPS] = {
    {3492, 1, dApsType, 1, nullptr, &cbPlain, 3491, 9141, nullptr},
};

// The check box 1211 and the help text 1619 share the setting 0x0521. The tray list 1210 uses
// cbTray like the source list of the Output page, so a change to that drawing shows in both
// places.
const UiIdTbl UiIdTblOhpSheet[UI_ROWS_OHP] = {
    {1211, 1, dOhp, 7, nullptr, nullptr, 1211, 9084, nullptr},
    {1213, 1, dOhpPrint, 1, nullptr, &cbPlain, 1214, 9085, nullptr},
    {1210, 1, dOhpTray, 1, nullptr, &cbTray, 1209, 9086, nullptr},
    {1212, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_NONE, kPreviewItems, dLayoutPreview, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {2711, 1, dMnlType, 1, nullptr, &cbPlain, 2710, 9087, nullptr},
    {1619, 1, dOhp, 11, nullptr, &htOhp, UI_NONE, UI_NONE, nullptr},
    {3838, 0, nullptr, 10, uiZoomCondition, nullptr, UI_NONE, UI_NONE, nullptr},
};

// ---- Init pages ---------------------------------------------------------------------------------

namespace {
const DspInfo dAccounting[] = {{0x142B, 3}};
// Two settings for one list control, since the accounting mode decides which applies.
// uiInit_NameTypeSetting gives 0x143A for mode 1 and 0x1407 for other modes. Both must stay
// listed, with a count of 2 in the rows that use them.
const DspInfo dNameType[] = {{0x1407, 3}, {0x143A, 3}};
// One edit stands for four settings. uiInit_OwnerNameSetting picks the one to show from the mode,
// the name type and whether an automatic name exists. The last entry differs from the others in
// its second field, so do not make them alike when editing.
const DspInfo dOwnerName[] = {{0x9017, 3}, {0x1401, 3}, {0x141E, 3}, {0x9029, 0}};
const DspInfo dHeaderLimit[] = {{0x1412, 3}};
const DspInfo dColorProtect[] = {{0x1442, 3}};
const DspInfo dPrompt[] = {{0x142C, 3}, {0x142D, 3}};
const Dialog dlgFontSubst[] = {{513, uiDlgFontSubst, 23, UI_NONE, 0}, kEnd};
const Dialog dlgUserPaper[] = {{514, uiDlgUserDefine, 24, UI_NONE, 0}, kEnd};
// Opened by button 3581 of the accounting variant of the Init page. This dialog holds the
// name-type and owner-name rows that the plain Init page carries itself.
const Dialog dlgJacDetail[] = {{3520, uiDlgJACDetail, 47, UI_NONE, 0}, kEnd};
const UiSubDlgRecord sdFontSubst{dlgFontSubst, 0, 0, 0}, sdUserPaper{dlgUserPaper, 0, 0, 0},
    sdJacDetail{dlgJacDetail, 0, 0, 0};
const UiButtonParam bpFontSubst{UI_BTN_DIALOG, &sdFontSubst, {}}, bpUserPaper{UI_BTN_DIALOG, &sdUserPaper, {}},
    bpJacDetail{UI_BTN_DIALOG, &sdJacDetail, {}};

// Owner names: one-byte ranges of strings 9235, 9220 and 9221, two-byte ones of 9222.
const DWORD kOwnerAllow1[] = {9235, 9220, 9221, 0};
// Character-range lists hold string ids and end with 0, whereas the lists of controls to dim end
// with UI_NONE.
const DWORD kOwnerAllow2[] = {9222, 0};
// The third and fourth fields stay null, so the rule names no further lists beyond the two allowed
// ones.
const UiCharRule crOwnerName{kOwnerAllow1, kOwnerAllow2, nullptr, nullptr, 425, 0};
// Unlike the number edits this one has a character rule and no number format. The rows for control
// 1343 on the Init page and in the accounting detail dialog both point to it through epOwnerName,
// so a limit or rule changed here applies to both.
UiEditInfo eiOwnerName{UI_EDIT_LIVE | UI_EDIT_LENIENT, 0, 31, &crOwnerName, nullptr, kEditChecks};
UiEditParam epOwnerName{&eiOwnerName};
}  // namespace


const UiIdTbl UiIdTblInit[UI_ROWS_INIT] = {
    {3474, 1, dAccounting, 1, nullptr, &cbPlain, 3473, 9300, nullptr},
    {1061, 2, dNameType, 1, uiInitJobOwnerProc, &cbPlain, 1298, 9060, SubIdTbl_AdminDspByControl},
    {1343, 4, dOwnerName, 4, uiInitConstDetailSetForEdit, &epOwnerName, 1299, 9061, nullptr},
    {1064, 0, nullptr, 6, nullptr, &bpFontSubst, UI_NONE, UI_NONE, nullptr},
    {1065, 0, nullptr, 6, nullptr, &bpUserPaper, UI_NONE, UI_NONE, nullptr},
    {1090, 0, nullptr, 6, uiIntDefaultButton, &bpDefault, UI_NONE, UI_NONE, nullptr},
    {1063, 1, dHeaderLimit, 1, nullptr, &cbPlain, 1301, 9063, nullptr},
    {3476, 1, dColorProtect, 7, uiIntColorProtectButton, nullptr, 3476, 9064, nullptr},
};

// Used in place of UiIdTblInit when accounting details have their own dialog: the rows 1061 and
// 1343 are absent and button 3581 stands in for them. The colour-protection row 3476 has no
// counterpart here. The remaining rows repeat those of UiIdTblInit, so a change to one of them
// usually belongs in both tables.
const UiIdTbl UiIdTblInitJAC[UI_ROWS_INITJAC] = {
    {3474, 1, dAccounting, 1, nullptr, &cbPlain, 3473, 9300, nullptr},
    {3581, 0, nullptr, 6, nullptr, &bpJacDetail, UI_NONE, UI_NONE, nullptr},
    {1064, 0, nullptr, 6, nullptr, &bpFontSubst, UI_NONE, UI_NONE, nullptr},
    {1065, 0, nullptr, 6, nullptr, &bpUserPaper, UI_NONE, UI_NONE, nullptr},
    {1090, 0, nullptr, 6, uiIntDefaultButton, &bpDefault, UI_NONE, UI_NONE, nullptr},
    {1063, 1, dHeaderLimit, 1, nullptr, &cbPlain, 1301, 9063, nullptr},
};

// ---- margin and full-scale printing pages ------------------------------------------------------

namespace {
const DspInfo dBinding[] = {{0x010B, 3}};
const DspInfo dAutoReduce[] = {{0x0503, 3}};
const DspInfo dFront[] = {{0x010C, 3}};
const DspInfo dBack[] = {{0x010D, 3}};
// The unit is one setting for both the margin page and the full-scale printing page. Each page has
// its own pair of radio buttons for it.
const DspInfo dUnit[] = {{0x9019, 3}};
const DspInfo dUseOwn[] = {{0x0183, 3}};
const DspInfo dEditPaper[] = {{0x0720, 3}};
// The ids run left, right, top, bottom, which is neither the UI_SIDE order nor the order of the
// margin store. For example, right is 0x0722 but side 2, and top is 0x0723 but side 1, so
// subtracting 0x0721 does not give the side. Use uiFll_SideOfSetting to convert.
const DspInfo dLeft[] = {{0x0721, 3}};
const DspInfo dRight[] = {{0x0722, 3}};
const DspInfo dTop[] = {{0x0723, 3}};
const DspInfo dBottom[] = {{0x0724, 3}};
const DspInfo dOrientationIcon[] = {{0x0007, 3}};

// The binding margins are stored in tenths of a millimetre and typed in
// whole millimetres or in inches.
UiNumFormat nfMargin{0, 0}, nfBinding{0, 1};
// With nfBinding a binding margin of 12 mm is typed as 12 and stored as 120. The front and back
// edits have separate descriptions but share this number format, so a change to the format affects
// both.
UiEditInfo eiFront{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED | UI_EDIT_MMINCH, 0, 3, nullptr, &nfBinding, kEditChecks};
UiEditInfo eiBack{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED | UI_EDIT_MMINCH, 0, 3, nullptr, &nfBinding, kEditChecks};
// The four side margins each have their own description, so a limit written for one does not reach
// the others. They share nfMargin, not nfBinding, and allow 4 where the binding edits allow 3.
UiEditInfo eiLeft{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED | UI_EDIT_MMINCH, 0, 4, nullptr, &nfMargin, kEditChecks};
UiEditInfo eiRight{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED | UI_EDIT_MMINCH, 0, 4, nullptr, &nfMargin, kEditChecks};
UiEditInfo eiTop{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED | UI_EDIT_MMINCH, 0, 4, nullptr, &nfMargin, kEditChecks};
UiEditInfo eiBottom{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED | UI_EDIT_MMINCH, 0, 4, nullptr, &nfMargin, kEditChecks};
// Serves both binding spins, 1029 and 1206. The spins of the full-scale printing page have no
// parameter and go through uiFll_MarginSpin instead.
const UiSpinParam spBinding{1};
UiEditParam epFront{&eiFront}, epBack{&eiBack}, epLeft{&eiLeft}, epRight{&eiRight}, epTop{&eiTop},
    epBottom{&eiBottom};
// The order of the ids matters to a group that maps position to value, so keep the millimetre and
// inch buttons in matching places in both lists.
const DWORD kMarginUnitRadios[] = {1757, 1758}, kFllUnitRadios[] = {1674, 1690};
const UiRadioParam rpMarginUnit{2, kMarginUnitRadios}, rpFllUnit{2, kFllUnitRadios};
}  // namespace

// Lists of control ids closed by UI_NONE, without a stored length. Control 1200 has no row in
// UiIdTblMargin, so this list is where the tables reach it.
const DWORD uiDimOutMargin[] = {1200, UI_NONE};
// The last four ids, 1665, 1680, 1675 and 1685, are the limit texts for left, right, top and
// bottom, which also have rows below. The first two have none. If a limit text gets a new id,
// change it both here and in its row.
const DWORD uiDimOutFullScalePrinting[] = {1652, 1659, 1665, 1680, 1675, 1685, UI_NONE};

// Each binding margin is spread over four rows with one setting: edit, spin, unit text and limit
// text. For the front margin these are 1204, 1029, 1208 and 1202. The unit and limit texts have
// handlers of their own because their wording depends on the chosen unit.
const UiIdTbl UiIdTblMargin[UI_ROWS_MARGIN] = {
    {1006, 1, dBinding, 1, nullptr, &cbPlain, UI_NONE, UI_NONE, nullptr},
    {1201, 1, dAutoReduce, 7, nullptr, nullptr, 1201, 9072, nullptr},
    {1204, 1, dFront, 4, nullptr, &epFront, UI_NONE, UI_NONE, nullptr},
    {1010, 1, dBack, 4, nullptr, &epBack, UI_NONE, UI_NONE, nullptr},
    {1029, 1, dFront, 9, nullptr, &spBinding, UI_NONE, UI_NONE, nullptr},
    {1206, 1, dBack, 9, nullptr, &spBinding, UI_NONE, UI_NONE, nullptr},
    {1208, 1, dFront, 10, uiMmInchUnitTxtCtr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1209, 1, dBack, 10, uiMmInchUnitTxtCtr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1202, 1, dFront, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, 9073, nullptr},
    {1203, 1, dBack, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, 9074, nullptr},
    {1199, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1205, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_NONE, kPreviewItems, dLayoutPreview, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1756, 1, dUnit, 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1757, 1, dUnit, 5, uiMmInchUnitRadioCtr, &rpMarginUnit, UI_NONE, 9207, nullptr},
    {1758, 1, dUnit, 5, uiMmInchUnitRadioCtr, &rpMarginUnit, UI_NONE, 9208, nullptr},
};

// Each side has an edit, a spin and a limit text on the same setting, for example 1666, 1667 and
// 1665 for left. The four icon rows instead watch the orientation, 0x0007, which is edited on the
// Paper page. The first row has no control and exists for uiImageableAreaInfo, which deals with
// the margin information the page holds.
const UiIdTbl UiIdTblFullScalePrinting[UI_ROWS_FULLSCALE] = {
    {UI_NONE, 0, nullptr, 0, uiImageableAreaInfo, nullptr, UI_NONE, UI_NONE, nullptr},
    {1658, 1, dUseOwn, 7, nullptr, nullptr, 1658, 9038, nullptr},
    {1361, 1, dEditPaper, 2, uiFll_PaperList, &lbPlain, 1660, 9039, nullptr},
    {1674, 1, dUnit, 5, uiPaperMarginUnitRadio, &rpFllUnit, UI_NONE, 9207, nullptr},
    {1690, 1, dUnit, 5, uiPaperMarginUnitRadio, &rpFllUnit, UI_NONE, 9208, nullptr},
    {1666, 1, dLeft, 4, uiFll_MarginEdit, &epLeft, UI_NONE, UI_NONE, nullptr},
    {1681, 1, dRight, 4, uiFll_MarginEdit, &epRight, UI_NONE, UI_NONE, nullptr},
    {1676, 1, dTop, 4, uiFll_MarginEdit, &epTop, UI_NONE, UI_NONE, nullptr},
    {1686, 1, dBottom, 4, uiFll_MarginEdit, &epBottom, UI_NONE, UI_NONE, nullptr},
    {1667, 1, dLeft, 9, uiFll_MarginSpin, nullptr, UI_NONE, UI_NONE, nullptr},
    {1677, 1, dTop, 9, uiFll_MarginSpin, nullptr, UI_NONE, UI_NONE, nullptr},
    {1682, 1, dRight, 9, uiFll_MarginSpin, nullptr, UI_NONE, UI_NONE, nullptr},
    {1687, 1, dBottom, 9, uiFll_MarginSpin, nullptr, UI_NONE, UI_NONE, nullptr},
    {1661, 1, dOrientationIcon, 0, uiFll_SpaceIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1662, 1, dOrientationIcon, 0, uiFll_SpaceIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1663, 1, dOrientationIcon, 0, uiFll_SpaceIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1664, 1, dOrientationIcon, 0, uiFll_SpaceIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1665, 1, dLeft, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, 9040, nullptr},
    {1680, 1, dRight, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, 9041, nullptr},
    {1675, 1, dTop, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, 9042, nullptr},
    {1685, 1, dBottom, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, 9043, nullptr},
    {1090, 0, nullptr, 6, uiFll_Default, &bpDefault, UI_NONE, UI_NONE, nullptr},
};

// Controls 1061 and 1343 use the same settings as on the plain Init page. The name-type list has a
// different handler, uiInitChangeDdmIDProc, which the prompt check box 3525 shares with its two
// settings. The last row has no control and only gives uiDlgInitJACDisplayInit a place in the
// table.
const UiIdTbl UiIdTblJACDetail[UI_ROWS_JACDETAIL] = {
    {1061, 2, dNameType, 1, uiInitChangeDdmIDProc, &cbPlain, 1298, 9302, nullptr},
    {1343, 4, dOwnerName, 4, uiInitConstDetailSetForEdit, &epOwnerName, 1299, 9303, nullptr},
    {3525, 2, dPrompt, 7, uiInitChangeDdmIDProc, nullptr, 3525, 9304, nullptr},
    {3533, 0, nullptr, 6, nullptr, &bpDefault, UI_NONE, UI_NONE, nullptr},
    {UI_NONE, 0, nullptr, 0, uiDlgInitJACDisplayInit, nullptr, UI_NONE, UI_NONE, nullptr},
};
