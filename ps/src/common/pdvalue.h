// The PostScript plug-ins' per-printer switches, read from the printer's
// printer data with a table of defaults for missing values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/windows.h"

namespace kvps {

// How printer data is read: the spooler's GetPrinterDataW on the spool side,
// the engine's EngGetPrinterData in the rendering plug-in. Same contract:
// a Win32 error code, the stored size in *needed.
using PrinterDataReader = DWORD (*)(HANDLE printer, LPCWSTR name, LPDWORD type, LPBYTE data, DWORD size,
                                    LPDWORD needed);

enum PdSource { kPdDefaults = 0, kPdPrinter = 1 };

// Job account record (536 bytes): flags, then ten UTF-16 fields.
struct JobAccountInfo {
  uint32_t flags;
  WCHAR userId[33];
  WCHAR accountId[33];
  WCHAR password[17];
  WCHAR chargeUserId[33];
  WCHAR chargePassword[17];
  WCHAR popupUserId[33];
  WCHAR popupAccountId[33];
  WCHAR popupPassword[17];
  WCHAR popupChargeUserId[33];
  WCHAR popupChargePassword[17];
};
static_assert(sizeof(JobAccountInfo) == 536, "job account record is 536 bytes");

void JobAccountInfoDefaults(JobAccountInfo *info);
// Applies "key=value" UTF-16 strings (ended by an empty string) from at most
// bytes bytes of data.
void JobAccountInfoApply(JobAccountInfo *info, const BYTE *data, size_t bytes);

class PdValue {
 public:
  PdValue(HANDLE printer, PrinterDataReader reader) : printer_(printer), reader_(reader) {}
  virtual ~PdValue() = default;

  virtual bool Get(LPCWSTR name, void *buffer, DWORD size, int source) const;
  virtual bool HasCapability(uint32_t mask) const;
  virtual bool IsFunctionEnabled(uint32_t mask, int slot, int source) const;

  // scope 0: holding disabled (bit 0); scope 1: bit 31; any negative value
  // disables everything.
  bool IsPSFeatureDisabled(int scope) const;
  // 0 "OEMSupportJCL", 1 "OEMSupportQuillora", 2 "OEMSupportSecurePrint".
  uint16_t GetSupportLevel(int which) const;
  void GetJobAccountInfo(JobAccountInfo *info, int source) const;

  // Spool side.
  uint16_t GetSpecifyJobOwner(int source) const;
  bool GetJobOwnerName(void *buffer, DWORD size) const;
  bool GetJobOwnerPassword(void *buffer, DWORD size) const;
  bool GetSecurePrintUserName(void *buffer, DWORD size) const;
  bool GetSecurePrintPIN(void *buffer, DWORD size) const;
  bool GetMailAddress(void *buffer, DWORD size) const;
  uint32_t GetJobAccountMode(int source) const;
  bool IsAccountFunctionEnabled(int source) const;

  HANDLE printer() const { return printer_; }

 private:
  // Reads the value itself: ERROR_SUCCESS, or the reader's error.
  DWORD Read(LPCWSTR name, void *buffer, DWORD size, DWORD *needed) const;
  uint32_t Read32(LPCWSTR name, int source, uint32_t missing) const;

  HANDLE printer_;
  PrinterDataReader reader_;
};

// The default of a named value, or nullptr when it has none.
const BYTE *PdDefault(LPCWSTR name, DWORD *size);

}  // namespace kvps
