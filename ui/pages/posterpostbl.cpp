// The control rows of the poster and booklet dialog and of the print
// position and ICC profile pages, with their kind parameters.
#include "ui/kinds/kinds.h"
#include "ui/pages/layout.h"
#include "ui/pages/pages3.h"
#include "ui/pages/posterpos.h"
#include "ui/tables/uitables.h"

namespace {

// Constant tables that tie control ids to the settings they follow, a kind number, an optional
// handler and the kind's parameter. The parameter objects and watch lists come first because the
// rows at the end hold their addresses. Radio buttons of one group share a single setting and a
// single parameter, while edits get an object each. The second number of a row is the length of
// its watch list, and the UI_ROWS_ constants in posterpos.h fix the table sizes, so a new setting
// or row means changing the matching count as well.
constexpr DWORD kEditChecks = UI_CHECK_KILLACTIVE | UI_CHECK_KILLFOCUS | UI_CHECK_INPUT;
const UiLbCbParam cbPlain{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
// Differs from cbPlain in asking for an icon beside each item, which needs the callback that
// chooses the icon.
const UiLbCbParam cbDivision{UI_LBCB_NORMAL, 0, 0, UI_LBCB_ITEMICON, nullptr, nullptr,
                             ItemIcon_SelectIconResID_PboDivision};
const UiStaticTextParam stNone{3, 0};
const UiButtonParam bpDefault{UI_BTN_DEFAULT, nullptr, {}};

// ---- poster and booklet ------------------------------------------------------------------------

const DspInfo dDivision[] = {{0x0128, 3}};
const DspInfo dCutLines[] = {{0x0505, 3}};
// The same setting as kLayoutKind in posterpos.cpp, whose change makes uiPosterBookletShowChange
// show or hide the booklet controls.
const DspInfo dLayout[] = {{0x0141, 3}};
const DspInfo dDirection[] = {{0x0142, 3}};
const DspInfo dPartition[] = {{0x01BE, 3}};
// Four rows follow this setting, among them 1777, whose text is written by
// local_PosterBookletShow.
const DspInfo dFinishing[] = {{0x0530, 3}};
const DspInfo dSheets[] = {{0x0143, 3}};
const DspInfo dGutterOn[] = {{0x050B, 3}};
const DspInfo dReduce[] = {{0x050C, 3}};
const DspInfo dGutter[] = {{0x0144, 3}};
// Shared by the gutter's unit radios and the offsets' unit radios, so both dialogs work on one
// unit setting.
const DspInfo dUnit[] = {{0x9019, 3}};
const DspInfo dRotation[] = {{0x01B5, 3}};
const DspInfo dNupDirection[] = {{0x0126, 3}};
const DspInfo dMixed[] = {{0x0532, 3}};
// The booklet pictures depend on two settings, so their rows give a count of 2; with 1 the
// direction would not be followed.
const DspInfo dBookletIcon[] = {{0x050B, 3}, {0x0142, 3}};
// This list is defined elsewhere, so its length must come from kPreviewItems and not from a number
// written here.
const DspInfo *const dLayoutPreview = uiLayoutPreviewWatch;
constexpr DWORD kPreviewItems = UI_LAYOUT_PREVIEW_WATCH;

const DWORD kLayoutRadios[] = {1513, 1514, 1515}, kDirectionRadios[] = {1496, 1497},
            kPartitionRadios[] = {1507, 1517, 1518}, kGutterUnitRadios[] = {1752, 1753};
// The leading number is the length of the id list beside it; adding a button means changing the
// list, this number and the table.
const UiRadioParam rpLayout{3, kLayoutRadios}, rpDirection{2, kDirectionRadios}, rpPartition{3, kPartitionRadios},
    rpGutterUnit{2, kGutterUnitRadios};

// Stored in tenths of a millimetre, shown in whole millimetres.
UiNumFormat nfGutter{0, 1};
// A count of sheets, not a length, so it has neither the millimetre and inch flag nor a number
// format.
UiEditInfo eiSheets{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED, 0, 2, nullptr, nullptr, kEditChecks};
// A length that cannot be negative: it follows the unit setting through UI_EDIT_MMINCH and takes
// its scaling from nfGutter.
UiEditInfo eiGutter{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED | UI_EDIT_MMINCH, 0, 4, nullptr, &nfGutter, kEditChecks};
UiEditParam epSheets{&eiSheets}, epGutter{&eiGutter};

// ---- print position ------------------------------------------------------------------------------

const DspInfo dReference[] = {{0x017E, 3}};
// uiPrintPositionShowChange reads this setting too and shows the offset controls only when it is
// 1.
const DspInfo dAdjust[] = {{0x01CB, 3}};
const DspInfo dOffsetX[] = {{0x01CC, 3}};
const DspInfo dOffsetY[] = {{0x01CD, 3}};
// Both unit radios are also in the list of local_PrintPositionShow, so they disappear together
// with the offsets.
const DWORD kAdjustRadios[] = {2786, 2787}, kOffsetUnitRadios[] = {2782, 2785};
const UiRadioParam rpAdjust{2, kAdjustRadios}, rpOffsetUnit{2, kOffsetUnitRadios};
const UiHelpTextParam htOwn{UI_NONE};
// One format serves both offsets, so a change here affects the horizontal and the vertical edit
// alike.
UiNumFormat nfOffset{0, 0};
// Millimetres with one decimal or inches with two, in either unit a decimal.
UiEditInfo eiOffsetX{UI_EDIT_NUMBER | UI_EDIT_SIGNED | UI_EDIT_DECIMAL | UI_EDIT_MMINCH, 0, 5, nullptr, &nfOffset, kEditChecks};
// Signed like its partner, since an offset may go either way from the reference point; each edit
// still has its own info object.
UiEditInfo eiOffsetY{UI_EDIT_NUMBER | UI_EDIT_SIGNED | UI_EDIT_DECIMAL | UI_EDIT_MMINCH, 0, 5, nullptr, &nfOffset, kEditChecks};
UiEditParam epOffsetX{&eiOffsetX}, epOffsetY{&eiOffsetY};

// ---- ICC profile ---------------------------------------------------------------------------------

const DspInfo dMatching[] = {{0x011E, 3}};
const DspInfo dWhitePoint[] = {{0x011F, 3}};
const DspInfo dGamma[] = {{0x0120, 3}};
// The bit and the path are both watched, because either one can change what the monitor box must
// show.
const DspInfo dMonitor[] = {{0x0517, 3}, {0x0728, 3}};
// Three settings here, as the image box needs two bits to tell its three entries apart, plus the
// path.
const DspInfo dImage[] = {{0x0518, 3}, {0x0519, 3}, {0x0729, 3}};
// The text beside the box follows the bit alone and does not react to a new path.
const DspInfo dMonitorText[] = {{0x0517, 3}};
const DspInfo dImageText[] = {{0x0518, 3}};
const DWORD kMatchingRadios[] = {1190, 1191, 1192};
const UiRadioParam rpMatching{3, kMatchingRadios};
// The profile check takes a path of at most 128 bytes.
const UiFileDlgRecord kMonitorFile{1815, 1816, 1, 128, 128, 128, UI_NONE, 0, 0, UI_NONE, 0, 1817,
                                   UI_FILE_DEFAULTFLAGS, UI_NONE, uiDspPro_CheckFileNameMonitor, 0, 0, 0, 0,
                                   nullptr, nullptr};
// Matches the monitor's record except for 1818 and the check function, which stores the choice in
// the image profile's settings.
const UiFileDlgRecord kImageFile{1815, 1816, 1, 128, 128, 128, UI_NONE, 0, 0, UI_NONE, 0, 1818,
                                 UI_FILE_DEFAULTFLAGS, UI_NONE, uiDspPro_CheckFileNameImage, 0, 0, 0, 0,
                                 nullptr, nullptr};
// The two buttons differ only in the record they open with, and that record decides which profile
// is set.
const UiButtonParam bpMonitorFile{UI_BTN_OPEN, &kMonitorFile, {}}, bpImageFile{UI_BTN_OPEN, &kImageFile, {}};

}  // namespace

// The ids 1519, 1498 and 1504 from kMasks have no row here; local_PosterBookletShow reaches them
// directly by id. A row with UI_NONE as its control stands for no single control: the preview row
// only watches settings, and the last one only runs a handler.
const UiIdTbl UiIdTblPosterBooklet[UI_ROWS_POSTERBOOKLET] = {
    {1476, 1, dDivision, 1, nullptr, &cbDivision, 1475, UI_NONE, nullptr},
    {1477, 1, dCutLines, 7, nullptr, nullptr, 1477, UI_NONE, nullptr},
    {1513, 1, dLayout, 5, nullptr, &rpLayout, UI_NONE, UI_NONE, nullptr},
    {1514, 1, dLayout, 5, nullptr, &rpLayout, UI_NONE, UI_NONE, nullptr},
    {1515, 1, dLayout, 5, nullptr, &rpLayout, UI_NONE, UI_NONE, nullptr},
    {1496, 1, dDirection, 5, nullptr, &rpDirection, UI_NONE, UI_NONE, nullptr},
    {1497, 1, dDirection, 5, nullptr, &rpDirection, UI_NONE, UI_NONE, nullptr},
    {1507, 1, dPartition, 5, nullptr, &rpPartition, UI_NONE, UI_NONE, nullptr},
    {1517, 1, dPartition, 5, nullptr, &rpPartition, UI_NONE, UI_NONE, nullptr},
    {1518, 1, dPartition, 5, nullptr, &rpPartition, UI_NONE, UI_NONE, nullptr},
    {1520, 1, dPartition, 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1521, 1, dFinishing, 7, nullptr, nullptr, 1521, UI_NONE, nullptr},
    {2980, 1, dFinishing, 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1765, 1, dFinishing, 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1777, 1, dFinishing, 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1501, 1, dSheets, 4, nullptr, &epSheets, UI_NONE, UI_NONE, nullptr},
    {1502, 1, dSheets, 9, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1503, 1, dSheets, 10, nullptr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1505, 1, dGutterOn, 7, nullptr, nullptr, 1505, UI_NONE, nullptr},
    {1506, 1, dReduce, 7, nullptr, nullptr, 1506, UI_NONE, nullptr},
    {1509, 1, dGutter, 4, nullptr, &epGutter, UI_NONE, UI_NONE, nullptr},
    {1510, 1, dGutter, 9, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1511, 1, dGutter, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1533, 1, dGutter, 10, uiMmInchUnitTxtCtr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1756, 1, dUnit, 14, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1752, 1, dUnit, 5, uiMmInchUnitRadioCtr, &rpGutterUnit, UI_NONE, 9207, nullptr},
    {1753, 1, dUnit, 5, uiMmInchUnitRadioCtr, &rpGutterUnit, UI_NONE, 9208, nullptr},
    {2982, 1, dRotation, 1, nullptr, &cbPlain, 2981, UI_NONE, nullptr},
    {2984, 1, dNupDirection, 1, nullptr, &cbPlain, 2983, UI_NONE, nullptr},
    {2986, 1, dMixed, 1, nullptr, &cbPlain, 2985, UI_NONE, nullptr},
    {3838, 0, nullptr, 10, uiZoomCondition, nullptr, UI_NONE, UI_NONE, nullptr},
    {1534, 0, nullptr, 0, uiBitmap_withToolTip, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_NONE, kPreviewItems, dLayoutPreview, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1531, 2, dBookletIcon, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1508, 2, dBookletIcon, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    // Last, so that what the layout hides stays hidden after the kinds have shown their rows.
    {UI_NONE, 0, nullptr, 0, uiPosterBookletShowChange, nullptr, UI_NONE, UI_NONE, nullptr},
};

// The show handler is last here for the same reason as in the poster table: the kinds of the
// offset rows must not show again what it has hidden. The ids 2771, 2772, 2781 and 2784 have no
// rows and are handled only by local_PrintPositionShow.
const UiIdTbl UiIdTblPrintPosition[UI_ROWS_PRINTPOSITION] = {
    {1648, 1, dReference, 1, nullptr, &cbPlain, 1647, UI_NONE, nullptr},
    {1645, 1, dReference, 0, uiPrp_PrintPositionIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1646, 1, dReference, 0, uiPrp_PrintPositionIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1651, 1, dReference, 11, nullptr, &htOwn, UI_NONE, UI_NONE, nullptr},
    {1653, 1, dAdjust, 11, nullptr, &htOwn, UI_NONE, UI_NONE, nullptr},
    {2786, 1, dAdjust, 5, nullptr, &rpAdjust, UI_NONE, UI_NONE, nullptr},
    {2787, 1, dAdjust, 5, nullptr, &rpAdjust, UI_NONE, UI_NONE, nullptr},
    {2782, 1, dUnit, 5, uiMmInchUnitRadioCtr, &rpOffsetUnit, UI_NONE, 9207, nullptr},
    {2785, 1, dUnit, 5, uiMmInchUnitRadioCtr, &rpOffsetUnit, UI_NONE, 9208, nullptr},
    {2773, 1, dOffsetX, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, UI_NONE, nullptr},
    {2774, 1, dOffsetX, 4, nullptr, &epOffsetX, UI_NONE, UI_NONE, nullptr},
    {2775, 1, dOffsetX, 9, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {2776, 1, dOffsetX, 10, uiMmInchUnitTxtCtr, &stNone, UI_NONE, UI_NONE, nullptr},
    {2777, 1, dOffsetY, 10, uiMMInchLimitTxtCtr, &stNone, UI_NONE, UI_NONE, nullptr},
    {2778, 1, dOffsetY, 4, nullptr, &epOffsetY, UI_NONE, UI_NONE, nullptr},
    {2779, 1, dOffsetY, 9, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {2780, 1, dOffsetY, 10, uiMmInchUnitTxtCtr, &stNone, UI_NONE, UI_NONE, nullptr},
    {UI_NONE, 0, nullptr, 0, uiPrintPositionShowChange, nullptr, UI_NONE, UI_NONE, nullptr},
};

// The file buttons 1000 and 1001 watch nothing themselves; what their checks store is watched by
// the boxes 1081 and 1082. Those two ids must equal kMonitorCombo and kImageCombo in
// posterpos.cpp, because ProfileBox and uiDspPro_Default find the boxes by those constants and not
// by the row.
const UiIdTbl UiIdTblProfile[UI_ROWS_PROFILE] = {
    {1190, 1, dMatching, 5, nullptr, &rpMatching, UI_NONE, UI_NONE, nullptr},
    {1191, 1, dMatching, 5, nullptr, &rpMatching, UI_NONE, UI_NONE, nullptr},
    {1192, 1, dMatching, 5, nullptr, &rpMatching, UI_NONE, UI_NONE, nullptr},
    {1196, 1, dWhitePoint, 1, nullptr, &cbPlain, 1193, UI_NONE, nullptr},
    {1195, 1, dGamma, 1, nullptr, &cbPlain, 1194, UI_NONE, nullptr},
    {1193, 1, dWhitePoint, 10, nullptr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1194, 1, dGamma, 10, nullptr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1000, 0, nullptr, 6, nullptr, &bpMonitorFile, UI_NONE, UI_NONE, nullptr},
    {1001, 0, nullptr, 6, nullptr, &bpImageFile, UI_NONE, UI_NONE, nullptr},
    {1081, 2, dMonitor, 3, uiDspPro_MonitorCombo, nullptr, 1076, UI_NONE, nullptr},
    {1082, 3, dImage, 3, uiDspPro_ImageCombo, nullptr, 1078, UI_NONE, nullptr},
    {1076, 1, dMonitorText, 10, nullptr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1078, 1, dImageText, 10, nullptr, &stNone, UI_NONE, UI_NONE, nullptr},
    {1090, 0, nullptr, 6, uiDspPro_Default, &bpDefault, UI_NONE, UI_NONE, nullptr},
};
