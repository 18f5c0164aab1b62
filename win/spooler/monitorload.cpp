// Loading a print monitor as the spooler does, and the MONITORREG
// callbacks through which a monitor reads and writes its own registry key.
// The callbacks' key handles are registry HKEYs; hSpooler is not used.
#include "win/hostspool.h"
#include "kernel/object.h"
#include "spool_printer.h"
#include "win/windows.h"

namespace {

// Loads a print monitor's DLL, hands it a registry key of its own with a table of callbacks, and
// later shuts it down. HostMonitorLoad opens the key, loads the DLL and calls its
// InitializePrintMonitor2; the HOST_MONITOR it fills owns both the key and the module until
// HostMonitorUnload releases them. The callbacks pass the monitor's calls on to the registry
// functions and return their error codes directly. One static callback table serves all monitors.
HKEY K(HANDLE h) { return static_cast<HKEY>(h); }

LONG WINAPI McCreateKey(HANDLE hcKey, LPCWSTR pszSubKey, DWORD dwOptions, REGSAM samDesired,
                        PSECURITY_ATTRIBUTES psa, PHANDLE phckResult, PDWORD pdwDisposition, HANDLE) {
  // Refused before the call, since a key opened with nowhere to return its handle would stay open.
  if (!phckResult) return ERROR_INVALID_PARAMETER;
  HKEY out = nullptr;
  LONG rc = RegCreateKeyExW(K(hcKey), pszSubKey, 0, nullptr, dwOptions, samDesired, psa, &out, pdwDisposition);
  *phckResult = rc == ERROR_SUCCESS ? out : nullptr;
  return rc;
}

LONG WINAPI McOpenKey(HANDLE hcKey, LPCWSTR pszSubKey, REGSAM samDesired, PHANDLE phkResult, HANDLE) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  HKEY out = nullptr;
  LONG rc = RegOpenKeyExW(K(hcKey), pszSubKey ? pszSubKey : u"", 0, samDesired, &out);
  *phkResult = rc == ERROR_SUCCESS ? out : nullptr;
  return rc;
}

LONG WINAPI McCloseKey(HANDLE hcKey, HANDLE) { return RegCloseKey(K(hcKey)); }

LONG WINAPI McDeleteKey(HANDLE hcKey, LPCWSTR pszSubKey, HANDLE) { return RegDeleteKeyW(K(hcKey), pszSubKey); }

LONG WINAPI McEnumKey(HANDLE hcKey, DWORD dwIndex, LPWSTR pszName, PDWORD pcchName, PFILETIME pft, HANDLE) {
  // The nulls are the reserved argument and the key's class, which the callback has no parameters
  // for.
  return RegEnumKeyExW(K(hcKey), dwIndex, pszName, pcchName, nullptr, nullptr, nullptr, pft);
}

LONG WINAPI McQueryInfoKey(HANDLE hcKey, PDWORD pcSubKeys, PDWORD pcbKey, PDWORD pcValues, PDWORD pcbValue,
                           PDWORD pcbData, PDWORD pcbSecurityDescriptor, PFILETIME pft, HANDLE) {
  // The nulls stand for the class name, its length, the reserved argument and the longest class
  // length, none of which a monitor can ask for here.
  return RegQueryInfoKeyW(K(hcKey), nullptr, nullptr, nullptr, pcSubKeys, pcbKey, nullptr, pcValues, pcbValue,
                          pcbData, pcbSecurityDescriptor, pft);
}

LONG WINAPI McSetValue(HANDLE hcKey, LPCWSTR pszValue, DWORD dwType, const BYTE *pData, DWORD cbData, HANDLE) {
  return RegSetValueExW(K(hcKey), pszValue, 0, dwType, pData, cbData);
}

LONG WINAPI McDeleteValue(HANDLE hcKey, LPCWSTR pszValue, HANDLE) { return RegDeleteValueW(K(hcKey), pszValue); }

LONG WINAPI McEnumValue(HANDLE hcKey, DWORD dwIndex, LPWSTR pszValue, PDWORD pcbValue, PDWORD pType, PBYTE pData,
                        PDWORD pcbData, HANDLE) {
  // pcbValue counts bytes here, the registry's own call characters.
  if (!pcbValue) return ERROR_INVALID_PARAMETER;
  // A 64-byte buffer is passed on as 32 characters, and a name of 4 characters comes back as 8
  // bytes, its terminator not counted.
  DWORD cch = *pcbValue / sizeof(WCHAR);
  LONG rc = RegEnumValueW(K(hcKey), dwIndex, pszValue, &cch, nullptr, pType, pData, pcbData);
  *pcbValue = cch * sizeof(WCHAR);
  return rc;
}

LONG WINAPI McQueryValue(HANDLE hcKey, LPCWSTR pszValue, PDWORD pType, PBYTE pData, PDWORD pcbData, HANDLE) {
  return RegQueryValueExW(K(hcKey), pszValue, nullptr, pType, pData, pcbData);
}

// Filled by position, so the order must follow MONITORREG's members. McDeleteKey and McDeleteValue
// have the same signature; swapped, they would still compile.
MONITORREG g_reg = {sizeof(MONITORREG), McCreateKey,  McOpenKey,  McCloseKey,  McDeleteKey, McEnumKey,
                    McQueryInfoKey,     McSetValue,   McDeleteValue, McEnumValue, McQueryValue};

// Only its address is used, as a non-null hSpooler; the callbacks ignore that argument.
char g_spooler;

}  // namespace

extern "C" {

PMONITORREG HostMonitorReg(void) { return &g_reg; }

// On success the caller must end with HostMonitorUnload. Each failure past the key's opening
// undoes the earlier steps itself and leaves *out empty.
BOOL HostMonitorLoad(LPCWSTR dllName, LPCWSTR monitorName, HOST_MONITOR *out) {
  if (!dllName || !monitorName || !*monitorName || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = HOST_MONITOR{};
  // The name becomes a registry path: it must stay one key.
  for (const WCHAR *c = monitorName; *c; ++c)
    if (*c == u'\\') {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
  std::u16string path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
  path += monitorName;
  HKEY root = nullptr;
  // Lives until the function returns, so it also spans the DLL's loading and its initialization.
  spool::AsSpooler sys;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr);
  if (rc != ERROR_SUCCESS) {
    SetLastError(DWORD(rc));
    return FALSE;
  }
  HMODULE mod = LoadLibraryW(dllName);
  if (!mod) {
    // Saved first, because the cleanup calls may overwrite the last error.
    DWORD e = GetLastError();
    RegCloseKey(root);
    SetLastError(e);
    return FALSE;
  }
  auto init2 = reinterpret_cast<PFN_INITIALIZEPRINTMONITOR2>(GetProcAddress(mod, "InitializePrintMonitor2"));
  if (!init2) {
    FreeLibrary(mod);
    RegCloseKey(root);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  out->init.cbSize = sizeof(MONITORINIT);
  out->init.hSpooler = &g_spooler;
  // The monitor works on this handle through the callbacks, so it stays open after a successful
  // load.
  out->init.hckRegistryRoot = root;
  out->init.pMonitorReg = &g_reg;
  out->init.bLocal = TRUE;
  out->module = mod;
  // Everything in init is set by now, as the monitor may already use its key and the callbacks
  // during this call.
  out->table = init2(&out->init, &out->hMonitor);
  // A null table is the monitor's way of reporting failure; its own last error is passed on to the
  // caller.
  if (!out->table) {
    DWORD e = GetLastError();
    FreeLibrary(mod);
    RegCloseKey(root);
    *out = HOST_MONITOR{};
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

void HostMonitorUnload(HOST_MONITOR *m) {
  // module is null after a failed load or an earlier unload, so unloading again does nothing.
  if (!m || !m->module) return;
  // Shutdown has to run while the DLL is still mapped and the key still open, since its code may
  // use both.
  if (m->table && m->table->pfnShutdown) m->table->pfnShutdown(m->hMonitor);
  FreeLibrary(m->module);
  if (m->init.hckRegistryRoot) RegCloseKey(K(m->init.hckRegistryRoot));
  *m = HOST_MONITOR{};
}

}  // extern "C"
