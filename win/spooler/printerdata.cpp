// Printer data: the values of a printer's "PrinterDriverData" key.
// GetPrinterData[Ex]W/A, SetPrinterData[Ex]W/A, DeletePrinterDataW/A.
//
// Reading needs an open printer handle; changing needs one opened with
// PRINTER_ACCESS_ADMINISTER (ERROR_ACCESS_DENIED otherwise), as Windows
// checks the handle and not the caller. A value the key lacks is asked of
// the language monitor on the printer's port (despool.h).
#include <cstring>
#include <vector>

#include "despool.h"
#include "spool_printer.h"
#include "spool_util.h"
#include "win/host.h"

using namespace spool;

namespace {

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The printer behind a handle, with the rights the call needs.
DWORD Target(HANDLE h, bool write, std::u16string *name) {
  ACCESS_MASK access = 0;
  if (!PrinterFromHandle(h, name, &access)) return ERROR_INVALID_HANDLE;
  if (write && !(access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// Only the driver's own key is kept below a printer.
bool DataKeyName(LPCWSTR key) { return !key || !*key || lstrcmpiW(key, kDataKey) == 0; }

// The printer's data key read whole: the driver asks for value after value
// at every step of a document. rc() is ERROR_FILE_NOT_FOUND when there is
// no such key.
std::shared_ptr<const KeyValues> DataValues(const std::u16string &printer) {
  static auto *kept = new KeptByName<KeyValues>;
  return kept->Get(
      printer.c_str(),
      [&] {
        return std::make_shared<const KeyValues>(
            HKEY_LOCAL_MACHINE, std::u16string(kPrintersKey) + u"\\" + printer + u"\\" + kDataKey);
      },
      [](const KeyValues &kv) { return kv.ok() || kv.rc() == ERROR_FILE_NOT_FOUND; });
}

DWORD Get(HANDLE h, LPCWSTR value, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  std::u16string name;
  if (DWORD e = Target(h, false, &name)) return e;
  if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
  const std::shared_ptr<const KeyValues> kv = DataValues(name);
  DWORD type = 0;
  const std::string *data = kv->ok() ? kv->Bytes(value ? value : u"", &type) : nullptr;
  // What the printer's data lacks, the port's language monitor may answer.
  if (kv->rc() == ERROR_FILE_NOT_FOUND || (kv->ok() && !data))
    return PortPrinterData(name, value, pType, pData, nSize, pcbNeeded);
  if (!kv->ok()) return DWORD(kv->rc());
  const DWORD cb = DWORD(data->size());
  *pcbNeeded = cb;
  if (pType) *pType = type;
  if ((cb && !pData) || nSize < cb) return ERROR_MORE_DATA;
  if (cb) memcpy(pData, data->data(), cb);
  return ERROR_SUCCESS;
}

DWORD Set(HANDLE h, LPCWSTR value, DWORD type, const BYTE *pData, DWORD cbData) {
  std::u16string name;
  if (DWORD e = Target(h, true, &name)) return e;
  if (!pData && cbData) return ERROR_INVALID_PARAMETER;
  HKEY k = nullptr;
  LONG rc = PrinterKeyOpen(name, true, true, &k);
  if (rc != ERROR_SUCCESS) return DWORD(rc);
  rc = RegSetValueExW(k, value, 0, type, pData, cbData);
  RegCloseKey(k);
  return DWORD(rc);
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
  return Get(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded) {
  if (!DataKeyName(pKeyName)) {
    HostStub("GetPrinterDataExW(other key)");
    return ERROR_CALL_NOT_IMPLEMENTED;
  }
  return Get(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return Set(hPrinter, pValueName, Type, pData, cbData);
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                               DWORD cbData) {
  if (!DataKeyName(pKeyName)) {
    HostStub("SetPrinterDataExW(other key)");
    return ERROR_CALL_NOT_IMPLEMENTED;
  }
  return Set(hPrinter, pValueName, Type, pData, cbData);
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  std::u16string name;
  if (DWORD e = Target(hPrinter, true, &name)) return e;
  HKEY k = nullptr;
  LONG rc = PrinterKeyOpen(name, true, true, &k);
  if (rc != ERROR_SUCCESS) return DWORD(rc);
  rc = RegDeleteValueW(k, pValueName);
  RegCloseKey(k);
  return DWORD(rc);
}

// The A forms convert the value name, and string data between the ANSI
// code page and UTF-16, as Windows does.
DWORD WINAPI GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
  std::u16string value = pValueName ? ToWide(pValueName) : std::u16string();
  LPCWSTR v = pValueName ? value.c_str() : nullptr;
  if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
  DWORD type = 0, need = 0;
  std::vector<BYTE> w;
  DWORD rc = ERROR_MORE_DATA;
  for (int tries = 0; tries < 4 && rc == ERROR_MORE_DATA; ++tries) {
    rc = Get(hPrinter, v, &type, w.data(), DWORD(w.size()), &need);
    if (rc == ERROR_MORE_DATA) w.assign(need, 0);
  }
  if (rc != ERROR_SUCCESS) return rc;
  w.resize(need);
  std::string a;
  if (IsString(type))
    a = ToAnsi(reinterpret_cast<const char16_t *>(w.data()), w.size() / sizeof(WCHAR));
  else
    a.assign(reinterpret_cast<const char *>(w.data()), w.size());
  if (pType) *pType = type;
  *pcbNeeded = DWORD(a.size());
  if ((!a.empty() && !pData) || nSize < a.size()) return ERROR_MORE_DATA;
  if (!a.empty()) memcpy(pData, a.data(), a.size());
  return ERROR_SUCCESS;
}

DWORD WINAPI SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  std::u16string value = pValueName ? ToWide(pValueName) : std::u16string();
  LPCWSTR v = pValueName ? value.c_str() : nullptr;
  if (!pData && cbData) return ERROR_INVALID_PARAMETER;
  if (!IsString(Type)) return Set(hPrinter, v, Type, pData, cbData);
  std::u16string w = ToWide(reinterpret_cast<const char *>(pData), cbData);
  return Set(hPrinter, v, Type, reinterpret_cast<const BYTE *>(w.data()), DWORD(w.size() * sizeof(WCHAR)));
}

DWORD WINAPI DeletePrinterDataA(HANDLE hPrinter, LPSTR pValueName) {
  std::u16string value = pValueName ? ToWide(pValueName) : std::u16string();
  return DeletePrinterDataW(hPrinter, pValueName ? value.data() : nullptr);
}

}  // extern "C"
