// The private DEVMODE core: defaults of every setting written into a fresh
// VRDDEVMODE and printer-data block, checks, the merge of a foreign DEVMODE,
// the public fields kept in step with private settings, the search of the
// Windows form that matches a paper, value functions and skip arrays.
//
// Values travel in pointer-sized cells: strings (type 6) and fonts (type 9)
// as the address of the data, everything else in the cell's low bytes.
#pragma once

#include "cddd.h"
#include "ddm_cdm.h"
#include "ddm_types.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

// Check modes, and the callback modes beside them.
enum : int {
  CDM_MODE_DEFAULT = 1,
  CDM_MODE_CHECK = 2,      // strict
  CDM_MODE_LISTINFO = 4,
  CDM_MODE_LISTITEM = 8,
  CDM_MODE_CAPS = 16,      // lenient, for device capabilities
};

// Selectors of cdmGetFields.
enum : int {
  CDM_FIELDS_OWN = 1,
  CDM_FIELDS_MERGE = 2,
};

typedef struct _CDM_DEFAULT {
  WORD type;
  ULONG_PTR value;
  DWORD size;
} CDM_DEFAULT;

// ---- defaults -------------------------------------------------------------------

// Writes every default it can into the given blocks (zeroed first): a
// setting whose default cannot be had or written ends its kind and keeps
// zero there, as do the rest of that kind. The result is one rule for every
// caller: 1 when the blocks carry the driver's key (the DEVMODE's private
// structure version and dmSize, the printer data's size), so that they pass
// for the driver's own and every upgrade accepts them; 0 otherwise.
int cdm_SetDefaultDevmode(PFINFO f, void *devmode, void *printerData, LPCWSTR deviceName);
int cdmGetDefaultDataInfo(PFINFO f, void *printerData, LPCWSTR deviceName, const CdmDmDataFuncRow *row,
                          ULONG_PTR *value, WORD *type, DWORD *size, WORD *err);
int cdmGetDefaultDataFree(const CdmDmDataFuncRow *row, ULONG_PTR value, WORD type);
int cdmDmIdDefaultDataFree(DdmID id, ULONG_PTR value, WORD type);
// 1 found, 2 the model file has nothing, -1 failure or an unknown ID. A
// string default is a new block: free it with cdmDmIdDefaultDataFree.
int cdmGetDefaultData(PFINFO f, DdmID id, WORD *type, DWORD *size, ULONG_PTR *value);
int cdmSetDefaultData(PFINFO f, void *devmode, DdmID id, void *printerData);
DWORD cdmSetParamDefaultData(ULONG_PTR value, WORD type, LONG size, CDM_DEFAULT *out);
DWORD cdmSetParamSize(const ULONG_PTR *value, WORD type, LONG size);
int cdm_SetValue(DdmID id, void *devmode, void *printerData, LONG size, WORD type, const ULONG_PTR *value);

// ---- lists of choices the callbacks give (modes 4 and 8) -------------------------

// Names for the list callbacks: count strings, each ended by a NUL.
typedef struct _CDM_ENUM_ITEM_DATA {
  DWORD count;
  LPWSTR names;
} CDM_ENUM_ITEM_DATA;
// The printer's stamp names (setting 0x012A) as a new block, or none.
CDM_ENUM_ITEM_DATA *cdmCreateEnumItemData(HANDLE printer, PFINFO f);
void cdmDestroyEnumItemData(CDM_ENUM_ITEM_DATA *data);

typedef struct _CDM_LIST_INFO {
  WORD method;  // 2 a list, 4 a spin range (minimum, maximum, step)
  LONG count;
} CDM_LIST_INFO;
typedef struct _CDM_LIST_ITEM {
  WORD type;
  ULONG_PTR value;  // type 6: a new string block
  LPWSTR name;      // a new block, or none
} CDM_LIST_ITEM;
// For copies (0x000C), the stamp list (0x012A, names from
// cdmCreateEnumItemData) and the face names (0x0131, 0x0166, names the
// caller enumerated); 0 for any other setting or index.
int cdmGetDescriptorListInfo(PFINFO f, DdmID id, const CDM_ENUM_ITEM_DATA *names, CDM_LIST_INFO *out);
int cdmGetDescriptorListItem(PFINFO f, DdmID id, const CDM_ENUM_ITEM_DATA *names, LONG index, CDM_LIST_ITEM *out);
void cdmListItemFree(CDM_LIST_ITEM *item);

// ---- checks ---------------------------------------------------------------------

int cdmCheckData(PFINFO f, DdmID id, void *devmode, void *printerData, int mode);
// The DEVMODE must hold dmSize + dmDriverExtra bytes; one too short for the
// private part is never ours.
int cdm_IsDevmode(PFINFO f, void *devmode, void *printerData);
int cdmPublicDataCheck(PFINFO f, void *devmode, void *printerData, DdmID id, int mode);
int cdmGetFields(PFINFO f, DWORD *fields, int selector);

// ---- merge and conversions --------------------------------------------------------

// Merges source into the driver's full DEVMODE destination. The source
// holds dmSize + dmDriverExtra bytes (and at least the 72 up to dmFields);
// nothing past them is read, fields past dmSize count as absent, and its
// private part is used only when its sizes reach it and it is ours.
int cdm_ModifyDevmode(PFINFO f, void *dst, const void *src, void *printerData, HANDLE printer, int mode);
int local_AdjustDevmode(PFINFO f, void *dst, void *src, void *printerData, HANDLE printer, DWORD mergeFields,
                        DWORD srcFields, int mode);
int local_CheckAndModifyResolution(PFINFO f, void *dst, void *src, void *printerData, int mode);
int cdmConvertInputBinAndDefaultSource(void *devmode, void *printerData, DWORD neutral, DdmID from, DdmID to);
int cdmInputBinToDefaultSource(void *devmode, void *printerData);
int cdmDefaultSourceToInputBin(void *devmode, void *printerData);
int cdmColorCapabilityTodmColor(void *devmode, void *printerData);
int cdmGetColorFromColorCapability(WORD type, ULONG_PTR value, WORD *color);
int cdmConvertTTOptionAndFontType(void *devmode, void *printerData, DdmID direction);
int cdmIcmModeToIcmMethod(void *devmode, void *printerData);
int cdmApplicationZoomToDmScale(void *devmode);
int cdmEnableDmPaperWidthLength(void *devmode);
int cdmAdjustObjectSet(void *devmode, void *printerData);
// What a property sheet's OK runs on the settings it hands back, in this
// order: the private settings into the public fields, and the settings
// worked out from others (0x0111 from the colour adjustments). Every step
// runs; 1 when every one succeeded.
int cdmApplyConversions(PFINFO f, HANDLE printer, void *devmode, void *printerData);
int cdmGetPrinterColor(PFINFO f);

// ---- papers and forms -------------------------------------------------------------

typedef struct _CDM_FORM {  // a paper as the form search sees it
  WORD code;                // form index + 1, or 256 (DMPAPER_USER)
  WORD width;               // 0.1 mm
  WORD length;
  WCHAR name[32];           // empty: none
} CDM_FORM;

int cdmConvertPaperSize_NT(PFINFO f, HANDLE printer, void *devmode, void *printerData);
int cdmCheckAndModifyPaper(PFINFO f, void *dst, void *src, void *printerData, HANDLE printer, DWORD fields);
int local_CheckAndModifyPaper(PFINFO f, void *dst, void *src, void *printerData, HANDLE printer, DWORD fields);
int local_SearchSamePaper_NT(PFINFO f, void *src, void *printerData, HANDLE printer, const CDM_FORM *wanted,
                             CDM_FORM *found, DWORD fields);
int cdmFormSearchBySize(PFINFO f, HANDLE printer, const CDM_FORM *wanted, BOOL codeKey, BOOL nameKey,
                        CDM_FORM *found);
// By code (name none) or by exact name.
int cdmFormSearch(PFINFO f, HANDLE printer, WORD code, LPCWSTR name, CDM_FORM *found);
int cdmFormSearchFromPaperInfo(PFINFO f, HANDLE printer, const CDM_FORM *wanted, CDM_FORM *found);
int cdmIsFormDataInDDD(PFINFO f, void *devmode, void *printerData, HANDLE printer, CDM_FORM *form);
int cdmPaperInfoDefaultSet(PFINFO f, void *devmode, void *printerData, HANDLE printer);
int local_SetPrtIconRegData(PFINFO f, void *devmode, DdmID id, void *printerData, HANDLE printer);
int cdmCheckDmPaperUser(WORD code, WORD length, WORD width);
int cdmGetMaxDefineNum(void);
int cdmSearchDefineId(WORD code, WORD type, DdmID *widthId, DdmID *lengthId, DdmID *nameId, LPWSTR defaultName,
                      DWORD cch);
typedef struct _CDM_DEFINE_INFO {
  WORD width;
  WORD length;
  WCHAR name[32];
} CDM_DEFINE_INFO;
int cdmSearchDefineInfo(void *devmode, void *printerData, WORD code, WORD type, CDM_DEFINE_INFO *out,
                        LPWSTR defaultName, DWORD cch);
enum : int { CDM_DEFINE_STORED = 1, CDM_DEFINE_DEFAULT = 2 };
int cdmSearchDefineFormName(void *devmode, void *printerData, LPCWSTR name, int source);
typedef struct _CDM_PAPER_TEXT {
  WORD width;
  WORD length;
  LPCWSTR name;
} CDM_PAPER_TEXT;
typedef struct _CDM_UNITS {
  BOOL inch;
  int fractionMode;  // not 0: one decimal ("%u.%u"), else two ("%u.%02u")
} CDM_UNITS;
// A new block (free()) "name size", the size joined by string 703 (mm) or
// 9247 (inch) of the resource module; none when it cannot be built.
LPWSTR cdmGetDefinePaperName(HMODULE resources, void *context1, void *context2, const CDM_PAPER_TEXT *paper,
                             const CDM_UNITS *units);

// ---- values ---------------------------------------------------------------------

WORD cdmDmConvertWORD(WORD type, ULONG_PTR value);
INT cdmDmConvertINT(WORD type, ULONG_PTR value);
DWORD cdmDmConvertDWORD(WORD type, ULONG_PTR value);
int cdmSetData(ULONG_PTR *cell, WORD type, ULONG_PTR value);
// 0 equal, 1 a greater, -1 a smaller, 2 missing or not comparable.
int cdmCompare(WORD type, const ULONG_PTR *a, const ULONG_PTR *b);
int cdmCompareC(const ULONG_PTR *a, const ULONG_PTR *b);
int cdmCompareS(const ULONG_PTR *a, const ULONG_PTR *b);
int cdmCompareUS(const ULONG_PTR *a, const ULONG_PTR *b);
int cdmCompareL(const ULONG_PTR *a, const ULONG_PTR *b);
int cdmCompareUL(const ULONG_PTR *a, const ULONG_PTR *b);
int cdmCompareStr(LPCWSTR a, LPCWSTR b);
LPWSTR cdmDmConvertStr(WORD type, ULONG_PTR value);  // free()

// Stamp colours: codes 1-8 at positions 0-7. With *position below 0 the
// code's position is found and stored. 0 for code 8 (no colour).
COLORREF cdmStampColorGet(WORD code, int *position);

// Skip arrays: 100 entries {ID, flag}; free with dmDeleteVRDDEVMODE.
enum : int { CDM_SKIP_ENTRIES = 100 };
#pragma pack(push, 1)
typedef struct _CDM_SKIP {
  WORD id;
  WORD pad;
  DWORD flag;
} CDM_SKIP;
#pragma pack(pop)
CDM_SKIP *cdmNewSkipArray(void);
void cdmInitSkipFlag(CDM_SKIP *skip);
int cdmSkipAddID(CDM_SKIP *skip, DdmID id, BOOL setFlag);
int cdmFindSkipDataByDdmID(CDM_SKIP *skip, DdmID id, BOOL setFlag);
int cdmIsSkipFlagOffAll(const CDM_SKIP *skip, DdmID *firstOn);

WIN_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(CDM_SKIP) * CDM_SKIP_ENTRIES == 800, "skip array is 800 bytes");
#endif
