// The tray lists' line layout: which settings describe a tray, the four
// columns' widths, and the texts of a line. Drawing the line is the list
// kinds' owner-draw step over the host's windows.
#pragma once

#include <string>

#include "win/windef.h"

// 1 with the tray's paper-size, orientation and paper-type settings; 0 for
// a tray without a configuration row.
int uiAdcDsp_GetTraySettingFuncId(WORD tray, WORD *size, WORD *orientation, WORD *type);
// 1 when a zero-ended list names a setting the tray display shows.
int uiAdcDsp_SearchChangedId(const WORD *ids);

// What a column's texts measure: smallest (9999 when none), largest, average.
struct TdColumnStats {
  int smallest, largest, average;
};
enum { TD_TRAY = 0, TD_PAPER = 1, TD_ORIENT = 2, TD_TYPE = 3 };
// The three candidate widths of each column (level 0 widest).
void tdsp_ColumnLevels(const TdColumnStats stats[4], int width, bool combo, int levels[4][3]);
// The widths fitted to the control's width.
void local_TrimItemWidth(const int levels[4][3], int width, int out[4]);
std::u16string uiCom_CutParenthesis(const std::u16string &text);
// The size text of a configured tray: the paper item's name shortened by
// the code, a blank, the orientation's name.
std::u16string local_MakeDspSizeItem(const std::u16string &paperName, WORD code, const std::u16string &orientName);

// The text that fits from left to right as the measure says: cut to 255
// characters, then shortened a character at a time with the truncation mark
// appended; the mark alone when nothing else fits.
using TdMeasure = int (*)(void *context, const std::u16string &text);
std::u16string local_FitText(const std::u16string &text, const std::u16string &mark, int available,
                             TdMeasure measure, void *context);
// The paper-type setting shown for a tray without a configuration row in
// the list of a control, or 0 for none (value453: setting 453's value).
WORD local_TypeSettingOfTray(WORD tray, WORD control, WORD value453);

// ---- drawing a line --------------------------------------------------------------------------

struct MsgInfo;
struct UiIdTbl;
struct UiLbCbParam;
typedef struct tagDRAWITEMSTRUCT DRAWITEMSTRUCT;

// The window's selection information of a setting, made when missing; null
// when the model has no such setting.
struct _SELECT_ITEM_INFO;
_SELECT_ITEM_INFO *uiAdcDsp_SelInfo(MsgInfo *ctx, WORD id);

// The custom drawing of the tray lists: the list kinds' owner-draw step with
// the tray line's text drawn by uiAdcDsp_OwnerDrawTrayLcbx.
int uiAdcDsp_PaperTrayLcbxCustomDisp(MsgInfo *ctx, const DRAWITEMSTRUCT *dis, const UiIdTbl *row,
                                     const UiLbCbParam *param, int index);
// One line's text: tray name, paper size with orientation icon, paper type.
int uiAdcDsp_OwnerDrawTrayLcbx(MsgInfo *ctx, const UiIdTbl *row, const DRAWITEMSTRUCT *dis, int index, int x, int y);
