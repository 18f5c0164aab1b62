// The sheet's root data: the UI root record (UiData), the sheet's setting
// data in its current, opening and applied copies, and the root data that
// the common property-sheet UI keeps between calls (UiLParam). The page
// framework builds on these; the host fills what it sets and frees all.
#pragma once

#include "core/cddd.h"
#include "ddm_types.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

// Sheet kinds; bit 0 marks the document sheets.
enum : WORD {
  UI_SHEET_DOCUMENT = 33,
  UI_SHEET_USERDEFAULT = 17,
  UI_SHEET_PRINTER = 18,
};

// The settings of a sheet at one moment.
typedef struct _SettingData {
  BYTE devmode[VRD_FULL_SIZE];             // internal VRDDEVMODE with its non-device data
  BYTE printerData[DDM_PRINTERDATA_SIZE];  // printer-data block
  DWORD swbSize;                           // SWB block size
  BYTE *swb;                               // SWB block (malloc), or none
} SettingData;

struct UiDoc;  // the framework's UI document (made when the pages exist)
struct UiFwData;  // the page framework's own sheet data

typedef struct _UiData {
  LPWSTR printerName;    // own copy
  HANDLE printer;        // the caller's, not owned
  DWORD docMonitor;      // 1: document monitor available and switched on by default
  PFINFO model;          // open from INIT to DESTROY
  void *cpsCallback;     // the common UI's callback (PFNCOMPROPSHEET)
  HANDLE cpsSheet;       // its sheet handle
  LONG_PTR *pages;       // one value per added page, as the common UI returned it
  DWORD pageCount;
  DWORD mayChange;       // 1: the user may change the settings
  void *constMessages;   // messages of the whole-settings check, shown once the pages exist
  WORD sheetKind;
  LPWSTR driverKey;      // printer-information string 30, own copy
  struct UiDoc *doc;
  void *favouriteWork;   // favourites work area of the framework (UserSelWorkArea)
  void *paperFavWork;    // the Paper page's favourites list (UiFavWork), its own
  struct UiFwData *fw;   // the framework's, freed with uiData_FreeFw
  void *fontInfo;        // the TrueType substitution dialog's, while it is open
  void *userPapers;      // the user-defined paper sizes dialog's list (UserPaperEntry), while it is open
} UiData;

typedef struct _UiLParam {
  UiData *ui;
  SettingData current;   // what the pages show and change
  SettingData opening;   // as the sheet opened
  SettingData applied;   // as last applied
  HWND topWindow;        // set by the framework
} UiLParam;

// FillUiLParam's mode: the caller's DEVMODE mode bits (DM_*).
UiLParam *FillUiLParam(HANDLE printer, const void *inDevmode, DWORD mode);
void destroyUiLParam(UiLParam *root);
// Copies one setting data into another (its own SWB copy); FALSE on no memory.
BOOL uiSettingData_Copy(SettingData *dst, const SettingData *src);
void uiSettingData_Free(SettingData *d);
// Frees the framework's data of a sheet and its UI document (ui/fw).
void uiData_FreeFw(UiData *ui);

WIN_END_DECLS
