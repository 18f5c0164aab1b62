// Select-item records: for one setting its display name, its selection
// method, its value type and its choices, each with a display name, the
// value that choosing it stores, and an icon with its palette. The choices
// come from the setting's descriptor (the DEVMODE core's list callbacks) or
// from the model file; paper lists get user-defined papers labelled with
// their sizes.
#pragma once

#include "core/cdm.h"
#include "core/cddd.h"
#include "win/windef.h"
#include "win/wingdi.h"

WIN_BEGIN_DECLS

// Selection methods: 1 two-way switch, 2 list, 3 one entry, 4 range
// (minimum, maximum, step), 6 input range (minimum, maximum, no value).
enum : WORD {
  SELMETHOD_BOOL = 1,
  SELMETHOD_LIST = 2,
  SELMETHOD_ONE = 3,
  SELMETHOD_MAXMIN = 4,
  SELMETHOD_INPUT = 6,
};

typedef struct _SELECT_ITEM_DATA {
  ULONG_PTR value;  // a typed cell; type 6 a new copy of the string
  BOOL hasValue;    // the third choice of method 6 has none
  LPWSTR name;      // a new string, or none
  HICON icon;
  HPALETTE palette;
} SELECT_ITEM_DATA;

typedef struct _SELECT_ITEM_INFO {
  WORD id;
  SELECT_ITEM_DATA *items;
  WORD method;
  WORD type;
  LONG count;
  LPWSTR name;
} SELECT_ITEM_INFO;

// A constant description of a list of choices (the list description a
// built-in constant points to). Method 1 stores 1 and 0; 2 stores the
// `count` values, named by string (nameBase + index) of the resource
// module or, with nameBase -1, by `names` (or none); 3 one choice of
// values[0]; 4 minimum, maximum and step from values[0..2]; 6 minimum and
// maximum from values[0..1] and a third choice without a value. String
// values (type 6) are LPCWSTR in the cells.
typedef struct _CDM_SELECT_LIST_DESC {
  WORD method;
  WORD type;
  LONG stringId;  // the record's display name, -1 none
  DWORD count;
  const ULONG_PTR *values;
  LONG nameBase;
  const LPCWSTR *names;
} CDM_SELECT_LIST_DESC;

// Where a filler writes: the record, the choice being filled and the
// module whose strings name it.
typedef struct _CDM_SELECT_FRAME {
  SELECT_ITEM_INFO *info;
  LONG index;
  HMODULE resources;
} CDM_SELECT_FRAME;

// Method and count of the record; with a string ID (not -1) also its
// display name, at most 128 characters of the resource module. 1 or 0.
int cdmSetParamSelectItemInfoData(WORD method, LONG count, LONG stringId, CDM_SELECT_FRAME *frame);
// One choice of a list: the value and the name of string stringId of the
// resource module, or with -1 the given name (or none).
int cdmSetParamSelectItemListData(WORD type, ULONG_PTR value, LONG stringId, LPCWSTR name, CDM_SELECT_FRAME *frame);
// One choice of a range: index 0 the minimum, 1 the maximum, 2 the step.
int cdmSetParamSelectItemMaxMinData(WORD type, LONG minimum, LONG maximum, LONG step, CDM_SELECT_FRAME *frame);
// One choice of a switch: index 0 the first value, 1 the second.
int cdmSetParamSelectItemBoolData(WORD type, ULONG_PTR first, ULONG_PTR second, CDM_SELECT_FRAME *frame);
// One choice of an input range: index 0 the minimum, 1 the maximum (type
// 3), 2 no value.
int cdmSetParamSelectItemInputData(LONG minimum, LONG maximum, CDM_SELECT_FRAME *frame);

// Method, count and name of the record from the descriptor-table row (a
// constant list description or the callbacks; none or a row without a list
// description: the model file). `context` is kept for the callbacks. 1 or 0.
int cdmCreateSelectItemInfoData(PFINFO f, WORD id, void *context, SELECT_ITEM_INFO *info,
                                const CdmDmDataFuncRow *row, HMODULE resources, const CDM_ENUM_ITEM_DATA *names);
// Every choice of a record whose method and count are filled, from the
// given descriptor-table row (or the model file). 1 or 0; on 0 the choices
// made so far stay in the record for cdmSelectInfoFree.
int cdmInitSelectItemDataTblFromRow(PFINFO f, const CdmDmDataFuncRow *row, SELECT_ITEM_INFO *info, HMODULE resources,
                                    const CDM_ENUM_ITEM_DATA *names);
// As above with the setting's own row; paper lists are relabelled with the
// given units.
int cdmInitSelectItemDataTbl(PFINFO f, WORD id, SELECT_ITEM_INFO *info, HMODULE resources,
                             const CDM_ENUM_ITEM_DATA *names, void *devmode, void *printerData,
                             const CDM_UNITS *units);

// context1 is the printer handle (the stamp list of setting 0x012A),
// context2 the caller's face names (CDM_ENUM_ITEM_DATA, settings 0x0131
// and 0x0166) or none; both go on to the paper-name formatter.
SELECT_ITEM_INFO *cdmCreateSelectItemInfo(HMODULE resources, PFINFO f, WORD id, void *context1, void *context2,
                                          const CDM_UNITS *paperUnits, void *devmode, void *printerData,
                                          const CDM_UNITS *userUnits);
// The record with its ID, method, count and name, without choices.
SELECT_ITEM_INFO *local_CreateSelectInfoExceptItemInfo(HMODULE resources, PFINFO f, WORD id, void *context1,
                                                       void *context2, const CDM_UNITS *paperUnits, void *devmode,
                                                       void *printerData, const CDM_UNITS *userUnits);
// Relabels the choices of a paper list: user-defined papers and the
// custom size of a tray show their sizes in the given units. 1.
int cdmEditPaperSelectData(HMODULE resources, WORD type, SELECT_ITEM_INFO *info, void *devmode, void *printerData,
                           const CDM_UNITS *units);
int cdmSelectInfoFree(SELECT_ITEM_INFO *info);

LPCWSTR cdmGetSelectFuncName(const SELECT_ITEM_INFO *info);
SELECT_ITEM_DATA *cdmGetSelectItem(const SELECT_ITEM_INFO *info);
LONG cdmGetSelectItemNum(const SELECT_ITEM_INFO *info);
SELECT_ITEM_DATA *cdmGetSelectItemData(const SELECT_ITEM_INFO *info, LONG index);
SELECT_ITEM_DATA *cdmGetSelectItemDevData(const SELECT_ITEM_INFO *info, LONG index);
LPCWSTR cdmGetSelectItemName(const SELECT_ITEM_INFO *info, LONG index);
// The first choice whose name begins with the given name.
SELECT_ITEM_DATA *cdmGetSelectItemDevDataByItemName(const SELECT_ITEM_INFO *info, LPCWSTR name);
HICON cdmGetIconHandle(const SELECT_ITEM_INFO *info, LONG index);
HPALETTE cdmGetPaletteHandle(const SELECT_ITEM_INFO *info, LONG index);
WORD cdmGetSelMethod(const SELECT_ITEM_INFO *info);
int cdmSetSelMethod(SELECT_ITEM_INFO *info, WORD method);

// An icon from a model file's icon bitmap of `size` bytes: a packed DIB
// whose height counts the colour image and a 1-bit mask of 32-pixel rows
// stored after it. Every count of its header is checked against the size.
// 1 and the icon (and for 256-colour bitmaps a palette), else 0.
int cdmCreateSelectItemIcon(HINSTANCE instance, const void *bitmap, DWORD size, HICON *icon, HPALETTE *palette);
// A palette of the bitmap's colour table; the header must be followed by
// its table inside `size` bytes.
HPALETTE cdmDIBCreatePalette(const void *header, DWORD size);
WORD cdmDIBNumColors(const void *header);

WIN_END_DECLS
