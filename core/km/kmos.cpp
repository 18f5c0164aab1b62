// The system version, the locale defaults and the administrator's
// pre-configuration as the kernel-mode build sees them: the renderer runs on
// one engine version without a user locale, and the DEVMODE it receives
// already carries what the user interface applied.
#include "core/km/kmplat.h"
#include "core/kvlib.h"
#include "core/preconfig.h"
#include "win/winerror.h"

extern "C" {

int osVer_GetOS(DWORD *code) {
  if (!code) return -1;
  *code = OSVER_NT4;
  return 1;
}

// The letter flag escape 0x5100 stored, A4 without one.
int driver_get_letter_flag(int enable) { return km_GetLetterFlag(enable ? TRUE : FALSE); }

// No locale: the model's own paper-group default stands (254, unreadable),
// and there is no 8K/16K default.
BYTE kvlib_GetPaperSizeGroupDefault(void) { return 254; }

BYTE kvlib_Get8K16KDefault(void) { return 0; }

LPWSTR PreConfig_GetPreConfigFileName(DDDFILE *) { return nullptr; }

PRECONFIG *PreConfig_OpenFileEx(LPCWSTR, LPCWSTR) {
  km_ReadLogSwitch();
  return nullptr;
}

int PreConfig_CloseFileEx(PRECONFIG *) { return 1; }

int PreConfig_SetAllDataToDDM(const PRECONFIG *, void *, void *, int) { return 1; }

BOOL PreConfig_GetDefaultData(WORD, const PRECONFIG *, ULONG_PTR *, WORD) { return FALSE; }

// The engine knows no user account: the job header, the only asker, is
// written on the spool side. Refused, so no caller takes a name for one.
BOOL kvLib_GetUserNameForJob(LPCWSTR, LPWSTR, LPDWORD) {
  EngSetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // extern "C"
