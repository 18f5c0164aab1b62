// The window, tab and common-row tables of both property sheets. The rows
// of each window come with its page; until then a window has none, and the
// framework delivers its messages to no row.
#include "ui/tables/uitables.h"
#include "ui/pages/pages1.h"
#include "ui/pages/pages2.h"
#include "ui/fav/favdlg.h"
#include "ui/pages/posterpos.h"
#include "ui/pages/secprint.h"
#include "ui/pages/stamp.h"
#include "ui/pages/userpaper.h"
#include "win/host.h"

// Ties each property page and dialog number to its control rows, help context, dim-out list and,
// for a root tab, the sheet that opens it. A tab list points at window infos; a root window's info
// points at its tab sheet, whose sub list points at the infos of the windows opened from that tab.
// Those have a null tab sheet, so the chain ends there. The generated dialog procedures pass only
// a number and kind to the framework, so the number in a window info, a tab sheet and
// UI_DLGPROC_LIST has to agree.
const WORD SubIdTbl_Admin[1] = {UI_ADMIN_KEEPENABLED};
const WORD SubIdTbl_AdminDspByControl[1] = {UI_ADMIN_LABELBYCONTROL};
// Same content as SubIdTbl_Admin, but this copy is the one the common button rows refer to, so a
// change here reaches the buttons alone.
const WORD ComSubIdTbl_Admin[1] = {UI_ADMIN_KEEPENABLED};

namespace {
// The button rows store the addresses of these parameters, so they need static storage; the empty
// braces fill the three trailing values with zeros.
constexpr UiComButtonParam kOk{1, {}}, kCancel{2, {}}, kDefault{3, {}}, kHelpBtn{6, {}};
}

// Control 1091 and IDCANCEL share kCancel, so the cancel command Windows sends for Esc in a dialog
// carries the same parameter as the button. The Default button, 1090, has no admin table and
// therefore does not ask to be kept enabled as the other rows do.
const UiIdTbl UiIdTblComButton[UI_COMBUTTON_ROWS] = {
    {1092, 0, nullptr, 6, nullptr, &kOk, UI_NONE, UI_NONE, ComSubIdTbl_Admin},
    {1091, 0, nullptr, 6, nullptr, &kCancel, UI_NONE, UI_NONE, ComSubIdTbl_Admin},
    {IDCANCEL, 0, nullptr, 6, nullptr, &kCancel, UI_NONE, UI_NONE, ComSubIdTbl_Admin},
    {1090, 0, nullptr, 6, nullptr, &kDefault, UI_NONE, UI_NONE, nullptr},
    {1341, 0, nullptr, 6, nullptr, &kHelpBtn, UI_NONE, UI_NONE, ComSubIdTbl_Admin},
};

// Kind 3 has no function: its rows are served by their handler alone.
const uiControlFuncRow uiControlFunc[] = {
    {1, uiComboBox}, {2, uiListBox},     {4, uiEdit},      {5, uiRadio},   {6, uiButton},
    {7, uiCheckBox}, {8, uiScroll},      {9, uiSpin},      {10, uiStaticText}, {11, uiHelpText},
    {12, uiSlider},  {13, uiIcon},       {14, uiCtDmy},    {0, nullptr},
};

namespace {

// A window whose rows are not built yet shows nothing of its settings:
// that is said at its opening, never passed over.
void CheckBuilt(const char *procedure, DWORD number) {
  // The search goes on past an entry with the right number but no rows, because a number may occur
  // twice: 3 belongs to both the color and the mono graphics page, and rows in either one satisfy
  // the check.
  for (DWORD i = 0; i < uiAllWndInfoCount; ++i)
    if (uiAllWndInfo[i]->number == number && uiAllWndInfo[i]->control && uiAllWndInfo[i]->control->rowCount)
      return;
  // Reached when no entry has both the number and some rows, which includes a window that was
  // never added to uiAllWndInfo.
  HostStub(procedure);
}

}  // namespace

// The dialog procedures name their window's number and kind; weak, so that a
// page with replacements of its own gives the procedure instead.
#define UI_DEFINE_DLGPROC(name, no, kind)                                          \
  __attribute__((weak)) INT_PTR CALLBACK name(HWND h, UINT m, WPARAM w, LPARAM l) { \
    if (m == WM_INITDIALOG) CheckBuilt(#name ": the window has no rows", no);      \
    return uiMsg_DefDlgProc(h, m, w, l, no, kind);                                 \
  }
// Each list entry becomes one weak procedure, and the linker prefers an ordinary definition of the
// same name from a page. Such a replacement does not get the row check, since CheckBuilt is local
// to this file, and it must pass the same number and kind if it calls uiMsg_DefDlgProc itself.
UI_DLGPROC_LIST(UI_DEFINE_DLGPROC)
#undef UI_DEFINE_DLGPROC

namespace {

// Help contexts by window; rows, help tables and dim-out lists come with the pages.
uiControlInfo ciPaper{UiIdTblPaper, UI_ROWS_PAPER, 9999, nullptr, nullptr, 0};
// The row table and its count come from the page as a pair; a count larger than the table would
// send the framework past its end.
uiControlInfo ciOutput{UiIdTblOutput, UI_ROWS_OUTPUT, 9999, nullptr, nullptr, 0};
// The color and mono graphics pages have separate rows and dim-out lists although they share a
// window number and a dialog procedure.
uiControlInfo ciGraphicsColor{UiIdTblGraphicsColor, UI_ROWS_GRAPHICSCOLOR, 9999, nullptr, uiDimOutGraphicsColor, 0};
uiControlInfo ciGrpMono{UiIdTblGrpMono, UI_ROWS_GRPMONO, 9999, nullptr, uiDimOutLCC_Mono, 0};
uiControlInfo ciStamp{UiIdTblStamp, UI_ROWS_STAMP, 9999, nullptr, nullptr, 0};
uiControlInfo ciDetail{UiIdTblDetail, UI_ROWS_DETAIL, 9999, nullptr, uiDimOutDetAll, 0};
uiControlInfo ciInit{UiIdTblInit, UI_ROWS_INIT, 9999, nullptr, nullptr, 0};
uiControlInfo ciInitJAC{UiIdTblInitJAC, UI_ROWS_INITJAC, 9999, nullptr, nullptr, 0};
// The one window here with a help table of its own; the others leave that pointer null and give
// just a help context.
uiControlInfo ciOption{UiIdTblOption, UI_ROWS_OPTION, 9999, UiHelpOption, uiDimOutOptionAll, 0};
uiControlInfo ciPosterBooklet{UiIdTblPosterBooklet, UI_ROWS_POSTERBOOKLET, 1730, nullptr, nullptr, 0};
uiControlInfo ciUad{UiIdTblUad, UI_ROWS_UAD, 92030, nullptr, nullptr, 0};
uiControlInfo ciUed{UiIdTblUed, UI_ROWS_UED, 93100, nullptr, nullptr, 0};
uiControlInfo ciMargin{UiIdTblMargin, UI_ROWS_MARGIN, 1630, nullptr, uiDimOutMargin, 0};
uiControlInfo ciPrintPosition{UiIdTblPrintPosition, UI_ROWS_PRINTPOSITION, 8040, nullptr, nullptr, 0};
uiControlInfo ciFullScale{UiIdTblFullScalePrinting, UI_ROWS_FULLSCALE, 9060, nullptr, uiDimOutFullScalePrinting, 0};
uiControlInfo ciSecurity{UiIdTblSecurityPrint, UI_ROWS_SECURITY, 90080, nullptr, nullptr, 0};
uiControlInfo ciSample{UiIdTblSamplePrint, UI_ROWS_SAMPLE, 90150, nullptr, nullptr, 0};
uiControlInfo ciStorvik{UiIdTblStorvikPrint, UI_ROWS_STORVIK, 90170, nullptr, nullptr, 0};
uiControlInfo ciDelay{UiIdTblDelayPrint, UI_ROWS_DELAY, 90160, nullptr, nullptr, 0};
uiControlInfo ciManualTray{UiIdTblManualTray, UI_ROWS_MANUALTRAY, 96050, nullptr, nullptr, 0};
uiControlInfo ciPapTypeAPS{UiIdTblPaperTypeForAPS, UI_ROWS_PAPTYPEAPS, 97030, nullptr, nullptr, 0};
uiControlInfo ciOHP{UiIdTblOhpSheet, UI_ROWS_OHP, 1550, nullptr, nullptr, 0};
uiControlInfo ciColor{UiIdTblColor, UI_ROWS_COLOR, 8888, nullptr, uiDimOutColor, 0};
uiControlInfo ciClrBlnc{UiIdTblClrBlnc, UI_ROWS_CLRBLNC, 8888, nullptr, nullptr, 0};
uiControlInfo ciProfile{UiIdTblProfile, UI_ROWS_PROFILE, 8888, nullptr, nullptr, 0};
// Windows 18 and 19 both point at this object, so a change to its rows, or to the object at run
// time, shows in both dialogs.
uiControlInfo ciStampEdit{UiIdTblStampEdit, UI_ROWS_STAMPEDIT, 7250, nullptr, nullptr, 0};  // new and edit share it
uiControlInfo ciHeaderPrint{UiIdTblHeaderPrint, UI_ROWS_HEADERPRINT, 9260, nullptr, uiDimOutHeader, 0};
uiControlInfo ciFont{UiIdTblFont, UI_ROWS_FONT, 3080, nullptr, nullptr, 0};
uiControlInfo ciVersion{UiIdTblVersion, UI_ROWS_VERSION, 9999, nullptr, nullptr, 0};
uiControlInfo ciFontSubst{UiIdTblFntSbst, UI_ROWS_FONTSUBST, 4150, nullptr, nullptr, 0};
uiControlInfo ciUsrDfnPpr{UiIdTblUsrDfnPpr, UI_ROWS_USRDFNPPR, 4270, nullptr, nullptr, 0};
uiControlInfo ciJACDetail{UiIdTblJACDetail, UI_ROWS_JACDETAIL, 42570, nullptr, nullptr, 0};

// The addresses of windows defined further down can be taken here because the header declares them
// extern. A window may stand in several sub lists: print position and full-scale printing are
// reached from the paper tab and from the output tab.
const uiWndInfo *const subPaper[] = {&uiWndInfoPosterBooklet, &uiWndInfoFullScalePrinting, &uiWndInfoPrintPosition,
                                     &uiWndInfoUad,           &uiWndInfoUed,               &uiWndInfoSecurityPrint,
                                     &uiWndInfoSamplePrint,   &uiWndInfoStorvikPrint,      &uiWndInfoDelayPrint};
const uiWndInfo *const subOutput[] = {&uiWndInfoOHPSheet,          &uiWndInfoMargin,     &uiWndInfoPrintPosition,
                                      &uiWndInfoFullScalePrinting, &uiWndInfoPapTypeAPS, &uiWndInfoManualTray};
const uiWndInfo *const subGraphics[] = {&uiWndInfoColor, &uiWndInfoClrBlnc, &uiWndInfoProfile};
const uiWndInfo *const subStamp[] = {&uiWndInfoNewStamp, &uiWndInfoEditStamp, &uiWndInfoHeaderPrint};
const uiWndInfo *const subDetail[] = {&uiWndInfoFont, &uiWndInfoVersion};
const uiWndInfo *const subInit[] = {&uiWndInfoFontSubst, &uiWndInfoUsrDfnPpr};
// The font substitution and user-defined paper windows are the same objects that subInit lists,
// not copies.
const uiWndInfo *const subInitJAC[] = {&uiWndInfoJACDetail, &uiWndInfoFontSubst, &uiWndInfoUsrDfnPpr};

// Takes the list by reference to array, so the compiler supplies the length and a plain pointer is
// refused. Adding a window to a sub list therefore corrects the count in its tab sheet:
// subGraphics gives 3 without a number written anywhere.
template <size_t N>
constexpr DWORD Count(const uiWndInfo *const (&)[N]) {
  return N;
}

const uiTabSheet tsPaper{520, uiDlgPaper, 1, UI_NONE, 0, subPaper, Count(subPaper), 0};
const uiTabSheet tsOutput{521, uiDlgOutput, 2, UI_NONE, 0, subOutput, Count(subOutput), 0};
const uiTabSheet tsGraphicsColor{505, uiDlgGraphics, 3, UI_NONE, 0, subGraphics, Count(subGraphics), 0};
// Uses the same procedure and number 3 as tsGraphicsColor and differs in its first value, 537
// against 505. It opens no further windows, and as Count cannot take a null list, the length 0 is
// written out.
const uiTabSheet tsGrpMono{537, uiDlgGraphics, 3, UI_NONE, 0, nullptr, 0, 0};
const uiTabSheet tsStamp{524, uiDlgStamp, 17, UI_NONE, 36894, subStamp, Count(subStamp), 0};
const uiTabSheet tsDetail{504, uiDlgDetail, 13, UI_NONE, 0, subDetail, Count(subDetail), 0};
const uiTabSheet tsInit{501, uiDlgInit, 5, UI_NONE, 0, subInit, Count(subInit), 0};
const uiTabSheet tsInitJAC{3580, uiDlgInitJAC, 46, UI_NONE, 0, subInitJAC, Count(subInitJAC), 0};
const uiTabSheet tsOption{503, uiDlgOption, 6, UI_NONE, 0, nullptr, 0, 0};

}  // namespace

const uiWndInfo uiWndInfoPaper{1, &ciPaper, &tsPaper};
const uiWndInfo uiWndInfoOutput{2, &ciOutput, &tsOutput};
const uiWndInfo uiWndInfoGraphicsColor{3, &ciGraphicsColor, &tsGraphicsColor};
// Repeats number 3, so a search by number alone meets the color page first in uiAllWndInfo; code
// that needs the mono page has to hold this object's address.
const uiWndInfo uiWndInfoGrpMono{3, &ciGrpMono, &tsGrpMono};
const uiWndInfo uiWndInfoStamp{17, &ciStamp, &tsStamp};
const uiWndInfo uiWndInfoDetail{13, &ciDetail, &tsDetail};
const uiWndInfo uiWndInfoInit{5, &ciInit, &tsInit};
const uiWndInfo uiWndInfoInitJAC{46, &ciInitJAC, &tsInitJAC};
const uiWndInfo uiWndInfoOptionPrt{6, &ciOption, &tsOption};
// From here on the tab sheet is null: these windows are opened from a root tab and are not tabs
// themselves.
const uiWndInfo uiWndInfoPosterBooklet{16, &ciPosterBooklet, nullptr};
const uiWndInfo uiWndInfoUad{35, &ciUad, nullptr};
const uiWndInfo uiWndInfoUed{36, &ciUed, nullptr};
const uiWndInfo uiWndInfoMargin{14, &ciMargin, nullptr};
const uiWndInfo uiWndInfoPrintPosition{29, &ciPrintPosition, nullptr};
const uiWndInfo uiWndInfoFullScalePrinting{28, &ciFullScale, nullptr};
const uiWndInfo uiWndInfoSecurityPrint{22, &ciSecurity, nullptr};
const uiWndInfo uiWndInfoSamplePrint{42, &ciSample, nullptr};
const uiWndInfo uiWndInfoStorvikPrint{44, &ciStorvik, nullptr};
const uiWndInfo uiWndInfoDelayPrint{43, &ciDelay, nullptr};
const uiWndInfo uiWndInfoManualTray{40, &ciManualTray, nullptr};
const uiWndInfo uiWndInfoPapTypeAPS{41, &ciPapTypeAPS, nullptr};
const uiWndInfo uiWndInfoOHPSheet{10, &ciOHP, nullptr};
const uiWndInfo uiWndInfoColor{11, &ciColor, nullptr};
const uiWndInfo uiWndInfoClrBlnc{26, &ciClrBlnc, nullptr};
const uiWndInfo uiWndInfoProfile{27, &ciProfile, nullptr};
const uiWndInfo uiWndInfoNewStamp{18, &ciStampEdit, nullptr};
const uiWndInfo uiWndInfoEditStamp{19, &ciStampEdit, nullptr};
const uiWndInfo uiWndInfoHeaderPrint{25, &ciHeaderPrint, nullptr};
const uiWndInfo uiWndInfoFont{4, &ciFont, nullptr};
const uiWndInfo uiWndInfoVersion{8, &ciVersion, nullptr};
const uiWndInfo uiWndInfoFontSubst{23, &ciFontSubst, nullptr};
const uiWndInfo uiWndInfoUsrDfnPpr{24, &ciUsrDfnPpr, nullptr};
const uiWndInfo uiWndInfoJACDetail{47, &ciJACDetail, nullptr};

// The array sizes come from the header. An extra entry fails to compile, but a missing one would
// leave a null pointer at the end, so the constant and the list change together. The mono graphics
// page and the JAC init page are in neither default list.
const uiWndInfo *const DefaultTabListDoc[UI_TABS_DOC] = {&uiWndInfoPaper, &uiWndInfoOutput, &uiWndInfoGraphicsColor,
                                                         &uiWndInfoStamp, &uiWndInfoDetail};
const uiWndInfo *const DefaultTabListPrn[UI_TABS_PRN] = {&uiWndInfoInit, &uiWndInfoOptionPrt};

// A new window has to be entered here as well as defined above, or CheckBuilt reports it as having
// no rows even when it has them.
const uiWndInfo *const uiAllWndInfo[] = {
    &uiWndInfoPaper,         &uiWndInfoOutput,        &uiWndInfoGraphicsColor, &uiWndInfoGrpMono,
    &uiWndInfoStamp,         &uiWndInfoDetail,        &uiWndInfoInit,          &uiWndInfoInitJAC,
    &uiWndInfoOptionPrt,     &uiWndInfoPosterBooklet, &uiWndInfoUad,           &uiWndInfoUed,
    &uiWndInfoMargin,        &uiWndInfoPrintPosition, &uiWndInfoFullScalePrinting, &uiWndInfoSecurityPrint,
    &uiWndInfoSamplePrint,   &uiWndInfoStorvikPrint,  &uiWndInfoDelayPrint,    &uiWndInfoManualTray,
    &uiWndInfoPapTypeAPS,    &uiWndInfoOHPSheet,      &uiWndInfoColor,         &uiWndInfoClrBlnc,
    &uiWndInfoProfile,       &uiWndInfoNewStamp,      &uiWndInfoEditStamp,     &uiWndInfoHeaderPrint,
    &uiWndInfoFont,          &uiWndInfoVersion,       &uiWndInfoFontSubst,     &uiWndInfoUsrDfnPpr,
    &uiWndInfoJACDetail};
// Computed from the array, so it follows each added entry. The header's extern declaration is what
// makes this constant visible to other files; a namespace-level const is otherwise local to its
// own.
const DWORD uiAllWndInfoCount = sizeof uiAllWndInfo / sizeof uiAllWndInfo[0];
