// Per-user settings of a printer: the per-printer ID ("PRNID" in the
// printer data) that names one key per printer under HKEY_CURRENT_USER, the
// generic access to that key, the per-user settings block, the favourites,
// the paper margins, the stamps, the default fonts and the input-bin table.
//
// Per-user key: HKCU\<model text of printer-information key 33><32 hex
// digits of the ID>[\<subkey>], at most 259 characters.
#pragma once

#include <stddef.h>

#include "core/cddd.h"
#include "ddd.h"
#include "win/windef.h"
#include "win/wingdi.h"
#include "win/winreg.h"

WIN_BEGIN_DECLS

enum : DWORD {
  PRNID_SIZE = 16,
  USR_KEY_CHARS = 260,  // 259 characters and the NUL
};

// ---- per-printer ID ---------------------------------------------------------

BOOL CrUsrReg_KvzCreatePRNID(HANDLE printer, BYTE id[PRNID_SIZE]);
// Exactly 16 stored bytes; anything else counts as no ID.
BOOL getPRNID(HANDLE printer, BYTE id[PRNID_SIZE]);
// Writes only when none is stored; an existing ID stays and is success.
BOOL setPRNID(HANDLE printer, const BYTE id[PRNID_SIZE]);
// base + 32 upper-case hex digits [+ "\" subkey] into out (USR_KEY_CHARS).
BOOL local_CreatePRNIDKey(LPCWSTR base, const BYTE id[PRNID_SIZE], LPCWSTR subkey, LPWSTR out);

// The printer's model file, as the per-user code needs it: the registry
// texts of printer-information key 30 (kind 0, machine) and 33 (kind 1, user)
// and the model name. 1 with a new copy (free()), 0 when there is none, -1
// when the model file cannot be opened.
int usrreg_GetModelRegistry(HANDLE printer, WORD kind, LPWSTR *out);
int usrreg_GetModelName(HANDLE printer, LPWSTR *out);

// ---- per-user key -------------------------------------------------------------

BOOL SaveCurrentUserData(HANDLE printer, const void *data, DWORD bytes, DWORD type, LPCWSTR subkey,
                         LPCWSTR valueName);
// 0 read, 1 ID, key or value missing, -1 model file unusable. The value must
// fit the capacity (bytes of the buffer); a longer one fails with 1 and
// leaves the buffer untouched. read (may be null) gets the stored size.
int LoadCurrentUserData(HANDLE printer, void *buffer, DWORD capacity, DWORD *type, LPCWSTR subkey,
                        LPCWSTR valueName, DWORD *read);
BOOL OpenCurrentUser(HANDLE printer, LPCWSTR subkey, HKEY *key);
BOOL DeleteCurrentUser(HANDLE printer, LPCWSTR subkey);
// which 0 "Stamps", 1 "Stamps\Others". out holds USR_KEY_CHARS.
BOOL GetCurrentUserStampKey(HANDLE printer, LPWSTR out, int which);
BOOL GetCurrentUserPpMgnKey(HANDLE printer, LPWSTR out);
// The user-key path of the printer, creating the ID when create is set:
// 1 done, 0 no ID (or it cannot be made), -1 model file unusable.
int usrreg_UserKeyPath(HANDLE printer, LPCWSTR subkey, BOOL create, LPWSTR out);
BOOL RegCopyAll(HKEY destination, HKEY source);

// ---- per-user settings block ------------------------------------------------------

enum : DWORD {
  USI_SIZE = 980,
  USI_VERSION = 3,
  USI_DOC_OFFSET = 74,
  USI_DOC_SIZE = 354,
  USI_PRN_OFFSET = 432,
  USI_PRN_SIZE = 548,
  USI_V2_BYTES = 556,
  USI_OPTION_STATE = 979,
  USI_COLOR_PROTECT = 978,
};
enum : int { USI_PART_ALL = 0, USI_PART_PRINTER = 1, USI_PART_DOCUMENT = 2 };

BOOL GetCurrentUserSettingInfo(HANDLE printer, void *printerData, BYTE *out);
BOOL SetCurrentUserSettingInfo(HANDLE printer, void *printerData, BYTE *block, int part);
BOOL SaveCurrentUserSettingInfo(HANDLE printer, BYTE *block, int part);
BOOL LoadCurrentUserSettingInfo(HANDLE printer, BYTE *out);
int SetDefaultCurrentUserSettingInfo(HANDLE printer, BYTE *block);
// stored and storedBytes: the value as read. FALSE for an unknown version.
BOOL VersionUpCurrentUserSettingInfo(const BYTE *stored, DWORD storedBytes, BYTE *out);
BOOL CurrentUserSettingInfoRegCheck(HANDLE printer);
// Default colour-protection flag of a printer-data block.
BOOL usrreg_DefaultColorProtect(void *printerData);

// ---- favourites -------------------------------------------------------------------

BOOL SaveCurrentUserUserSel(HANDLE printer, WORD number, void *devmode, LPCWSTR name, LPCWSTR comment,
                            const DWORD *flag);
// name and comment hold nameChars and commentChars characters.
BOOL LoadCurrentUserUserSel(HANDLE printer, void *currentDevmode, void *printerData, WORD number, void *outDevmode,
                            LPWSTR name, DWORD nameChars, LPWSTR comment, DWORD commentChars, DWORD *flag,
                            WORD capacity);
// The favourites the model file defines (its pseudo setting 0x9018), as
// favourites 1 and up with flag 0, and their index list.
BOOL CreateCurrentUserBaseSel(HANDLE printer, PFINFO f, LPCWSTR deviceName, WORD *list, BYTE *changed,
                              WORD capacity);
BOOL SaveCurrentUserUserInfo(HANDLE printer, const WORD *list, WORD capacity);
BOOL LoadCurrentUserUserInfo(HANDLE printer, WORD *list, WORD capacity);
// Removes one favourite's key and its number from the index list.
BOOL DeleteCurrentUserUserSel(HANDLE printer, WORD number, WORD capacity);

// ---- rights -----------------------------------------------------------------------

BOOL uiGetUserPermission(void);

// ---- paper margins ------------------------------------------------------------------

enum : SHORT {
  PPMGN_OK = 1,
  PPMGN_ERR_KEY = -1,
  PPMGN_ERR_READ = -2,
  PPMGN_ERR_WRITE = -3,
  PPMGN_ERR_MEMORY = -4,
  PPMGN_ERR_ARG = -5,
  PPMGN_ERR_PATH = -100,
};
enum : LONG { PPMGN_DEFAULT = 46 };

SHORT PpMgn_GetMargin(HANDLE printer, LPCWSTR machinePath, WORD paperId, LONG margins[4]);
SHORT PpMgn_SetMargin(HANDLE printer, LPCWSTR machinePath, WORD paperId, const LONG margins[4]);
SHORT PpMgn_GetUiMargin(HANDLE printer, WORD paperId, LONG ui[4], LPCWSTR machinePath, WORD orientation);
SHORT PpMgn_SetUiMargin(HANDLE printer, WORD paperId, const LONG ui[4], LPCWSTR machinePath, WORD orientation);
SHORT PpMgn_GetUiMargin_Priority(HANDLE printer, WORD paperId, LONG ui[4], LPCWSTR machinePath, WORD orientation);
SHORT PpMgn_GetDefaultMargin(LONG margins[4]);
SHORT PpMgn_GetDefaultUiMargin(LONG ui[4], WORD orientation);
// direction 1 UI to stored, 2 stored to UI.
SHORT PpMgn_TranslateMargin(int direction, WORD orientation, LONG stored[4], LONG ui[4]);
SHORT PpMgn_DeleteRegData(HANDLE printer, LPCWSTR machinePath);

BOOL SaveCurrentUserUserSelPpMgn(HANDLE printer, PFINFO model, WORD number, WORD orientation);
BOOL SaveCurrentUserUserSelPpMgnbyPaperID(HANDLE printer, WORD number, WORD orientation, LPCWSTR valueName,
                                          const LONG ui[4]);
BOOL SaveCurrentUserUserSelPpMgnNum(HANDLE printer, WORD number, DWORD count);
BOOL DeleteCurrentUserUserSelPpMgn(HANDLE printer, WORD number);
DWORD GetCurrentUserUserSelPpMgnNum(HANDLE printer, WORD number);
BOOL OpenCurrentUserUserSelPpMgn(HANDLE printer, HKEY *key, WORD number);
// valueName holds 256 characters.
BOOL GetCurrentUserUserSelPpMgnbyIndex(HKEY key, DWORD index, WORD orientation, LPWSTR valueName, LONG ui[4]);
BOOL GetCurrentUserUserSelPpMgnbyPaperID(HKEY key, LPCWSTR valueName, WORD orientation, LONG ui[4]);

// ---- stamps -------------------------------------------------------------------------

enum : DWORD {
  STAMP_INFO_SIZE = 308,
  STAMP_MAX = 32,
  STAMP_BUILTIN_COUNT = 6,
  STAMP_NAME_CHARS = 33,
  STAMP_TEXT_CHARS = 65,
};
enum : int {
  STAMP_OK = 1,
  STAMP_NAME_TAKEN = 2,
  STAMP_BUILTIN = 3,
  STAMP_FULL = 4,
  STAMP_NO_SUCH = 6,
  STAMP_DIFFERS = 7,
  STAMP_NO_KEY = 8,
  STAMP_ENUM_FAILED = 9,
  STAMP_WRITE_FAILED = 10,
  STAMP_DELETE_FAILED = 11,
  STAMP_BUFFER_SMALL = 12,
  STAMP_BAD_ARG = 99,
};

// StampInfo, 308 bytes, stored as REG_BINARY under its name:
//   0 66 name (33 UTF-16 units)     66 130 text (65 units)
//   196 4 setting 0x012D   200 2 0x012C   202 2 unused   204 4 flag 0x0507
//   208 2 0x012E   210 2 0x012F   212 4 flag 0x0508   216 92 LOGFONTW (0x0130)
// Every field falls on its natural alignment: no packing needed.
typedef struct _StampInfo {
  WCHAR name[STAMP_NAME_CHARS];
  WCHAR text[STAMP_TEXT_CHARS];
  DWORD color;
  WORD kind;
  WORD unused;
  DWORD flag0507;
  WORD value012E;
  WORD value012F;
  DWORD flag0508;
  LOGFONTW font;
} StampInfo;

int kvStamp_GetEntryNum(HANDLE printer, DWORD *count, void *model);
int kvStamp_GetStampInfo(HANDLE printer, LPCWSTR name, StampInfo *out, BOOL builtInOnly, void *model);
int kvStamp_GetStampList(HANDLE printer, LPWSTR list, DWORD *count, DWORD *bytes, void *model);
int kvStamp_EliminationCheck(HANDLE printer, LPCWSTR name, void *model);
int kvStamp_Elimination(HANDLE printer, LPCWSTR name, void *model);
int kvStamp_RegistrationCheck(HANDLE printer, LPCWSTR name, void *model);
int kvStamp_Registration(HANDLE printer, const StampInfo *entry, void *model);
int kvStamp_AdjustmentCheck(HANDLE printer, const StampInfo *entry, void *model);
// row 0-5 the built-ins, anything else the fallback stamp.
int SetValueStampInfo(StampInfo *out, int row);
int SetDefaultHeaderLogFont(LOGFONTW *out);

// ---- input bins ---------------------------------------------------------------------

BOOL ioBinLib_GetInputBinConfig(WORD binCode, WORD ids[5]);
BOOL ioBinLib_GetDimIdByConfigTray(WORD columnA, WORD *columnD, WORD *columnE);

WIN_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(StampInfo) == STAMP_INFO_SIZE, "StampInfo is 308 bytes");
static_assert(offsetof(StampInfo, color) == 196 && offsetof(StampInfo, flag0507) == 204 &&
                  offsetof(StampInfo, value012E) == 208 && offsetof(StampInfo, flag0508) == 212 &&
                  offsetof(StampInfo, font) == 216,
              "StampInfo field offsets");
#endif
