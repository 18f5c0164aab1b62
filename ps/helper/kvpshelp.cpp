/*
 * Gives each printer an identifier, kept as text in its OEMPrinterID printer data, and removes the
 * per-user registry keys named after such identifiers. KvpsCreatePRNID reads or stores the
 * identifier; KvpsGarbageUserPrinterData reads it back to choose which keys under kKvpsUserRoot
 * go. KvpsEnumDependentFiles stands apart and copies out the driver's dependent file list. Each
 * export opens its own printer handle and closes it before returning, while DllMain fills
 * g_process at load.
 */
#include "kvpshelp.h"

#include <locale.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

const char kKvpsUserRoot[] = "Software\\Tarvo\\Tarvo PostScript Printer Driver\\PrinterDriverData\\";

namespace {

constexpr size_t kIdBytes = 64;

struct Process {
  HMODULE module = nullptr;
  HANDLE heap = nullptr;
  std::u16string dir;  // with its trailing backslash
  std::u16string fileName;
  CRITICAL_SECTION lock;
  bool lockMade = false;
} g_process;

// Full access is tried first because storing printer data needs it; the default access of the
// second try still serves reading. The caller closes the handle.
HANDLE OpenNamed(LPCSTR name) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenPrinterA(const_cast<LPSTR>(name), &h, &all)) return h;
  if (OpenPrinterA(const_cast<LPSTR>(name), &h, nullptr)) return h;
  return nullptr;
}

bool ReadId(HANDLE printer, char id[kIdBytes]) {
  DWORD type = 0, needed = 0;
  std::memset(id, 0, kIdBytes);
  // One byte less than the array is offered, so the last byte stays zero even if the stored text
  // lacks its terminator. Data over 63 bytes makes the call fail and counts as no identifier.
  if (GetPrinterDataA(printer, const_cast<LPSTR>("OEMPrinterID"), &type, reinterpret_cast<BYTE *>(id), kIdBytes - 1,
                      &needed) != ERROR_SUCCESS)
    return false;
  id[kIdBytes - 1] = 0;
  return true;
}

// An identifier names a key under the root only when it is a UUID's text:
// anything else could reach another key.
bool IsUuidText(const char *id) {
  UUID u;
  return UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char *>(id)), &u) == RPC_S_OK && id[0];
}

}  // namespace

extern "C" {

// An existing identifier wins over the caller's. If its text does not parse as a UUID, the result
// is still TRUE and *uuid stays as it was.
BOOL WINAPI KvpsCreatePRNID(LPCSTR printerName, UUID *uuid) {
  if (!printerName) return FALSE;
  HANDLE printer = OpenNamed(printerName);
  if (!printer) return FALSE;
  BOOL result = FALSE;
  char id[kIdBytes];
  if (ReadId(printer, id)) {
    UUID stored;
    if (uuid && UuidFromStringA(reinterpret_cast<RPC_CSTR>(id), &stored) == RPC_S_OK) *uuid = stored;
    result = TRUE;
  } else {
    UUID fresh = {};
    RPC_STATUS st = RPC_S_OK;
    // A null pointer or a nil UUID asks for a new value; any other UUID is stored as given.
    if (!uuid || UuidIsNil(uuid, &st)) {
      st = UuidCreate(&fresh);
    } else {
      fresh = *uuid;
    }
    RPC_CSTR text = nullptr;
    if ((st == RPC_S_OK || st == RPC_S_UUID_LOCAL_ONLY) && UuidToStringA(&fresh, &text) == RPC_S_OK) {
      // REG_SZ data counts its terminator: 36 characters of UUID text give 37 bytes.
      DWORD n = DWORD(std::strlen(reinterpret_cast<char *>(text)) + 1);
      if (SetPrinterDataA(printer, const_cast<LPSTR>("OEMPrinterID"), REG_SZ, text, n) == ERROR_SUCCESS) {
        if (uuid) *uuid = fresh;
        result = TRUE;
      }
      RpcStringFreeA(&text);
    }
  }
  ClosePrinter(printer);
  return result;
}

// With a printer that opens, returns 1 or 0 for its one key; otherwise sweeps the keys of all
// identifiers not found on a local printer and returns how many went.
DWORD WINAPI KvpsGarbageUserPrinterData(LPCSTR printerName) {
  HANDLE printer = printerName ? OpenNamed(printerName) : nullptr;
  if (printer) {
    char id[kIdBytes];
    DWORD result = 0;
    if (ReadId(printer, id) && IsUuidText(id)) {
      HKEY root = nullptr;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, kKvpsUserRoot, 0, KEY_ALL_ACCESS, &root) == ERROR_SUCCESS) {
        // RegDeleteKeyA refuses a key that has subkeys, which then counts as 0.
        result = RegDeleteKeyA(root, id) == ERROR_SUCCESS ? 1 : 0;
        RegCloseKey(root);
      }
    }
    ClosePrinter(printer);
    return result;
  }
  // Identifiers of every local printer.
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  if (needed == 0) return 0;
  std::vector<BYTE> buf(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), needed, &needed, &count) || count == 0) return 0;
  std::set<std::string> keep;
  auto *info = reinterpret_cast<PRINTER_INFO_5A *>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    HANDLE h = info[i].pPrinterName ? OpenNamed(info[i].pPrinterName) : nullptr;
    if (!h) continue;
    char id[kIdBytes];
    if (ReadId(h, id)) keep.insert(id);
    ClosePrinter(h);
  }
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKvpsUserRoot, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) return 0;
  // Names first, deletions after: deleting shifts the enumeration.
  std::vector<std::string> stale;
  for (DWORD i = 0;; ++i) {
    char name[64];
    // Reset on each pass, since the call overwrites it with the length of the name found.
    DWORD cch = sizeof name;
    LONG rc = RegEnumKeyExA(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;  // longer than an identifier: not ours to judge
    if (rc != ERROR_SUCCESS) break;
    if (!keep.count(name)) stale.push_back(name);
  }
  DWORD deleted = 0;
  for (const std::string &name : stale)
    if (RegDeleteKeyA(root, name.c_str()) == ERROR_SUCCESS) ++deleted;
  RegCloseKey(root);
  return deleted;
}

BOOL WINAPI KvpsEnumDependentFiles(LPCSTR printerName, LPSTR buffer) {
  if (!printerName || !buffer) return FALSE;
  HANDLE printer = OpenNamed(printerName);
  if (!printer) return FALSE;
  DWORD needed = 0;
  GetPrinterDriverA(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed ? needed : 1);
  BOOL ok = needed && GetPrinterDriverA(printer, nullptr, 3, buf.data(), needed, &needed);
  ClosePrinter(printer);
  if (!ok) return FALSE;
  const char *list = reinterpret_cast<DRIVER_INFO_3A *>(buf.data())->pDependentFiles;
  // The list ends with an empty string: "a.dll", "b.dll" moves n to 6, then 12, and the closing
  // zero lands at buffer[12]. The caller's buffer must hold n + 1 bytes; a null list yields just
  // that zero.
  size_t n = 0;
  if (list) {
    while (list[n]) n += std::strlen(list + n) + 1;
    std::memcpy(buffer, list, n);
  }
  buffer[n] = 0;
  return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_process.module = hinst;
    g_process.heap = GetProcessHeap();
    InitializeCriticalSection(&g_process.lock);
    g_process.lockMade = true;
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(hinst, path, MAX_PATH);
    if (!g_process.heap || n == 0 || n >= MAX_PATH) {
      // A failed attach is followed by a detach call, so lockMade is cleared here to keep the lock
      // from being deleted twice.
      DeleteCriticalSection(&g_process.lock);
      g_process.lockMade = false;
      return FALSE;
    }
    std::u16string full(path, n);
    // "C:\d\k.dll" has its last separator at 4, giving dir "C:\d\" and fileName "k.dll".
    size_t cut = full.find_last_of(u"\\/");
    g_process.dir = cut == std::u16string::npos ? std::u16string() : full.substr(0, cut + 1);
    g_process.fileName = cut == std::u16string::npos ? full : full.substr(cut + 1);
    setlocale(LC_CTYPE, "");
  } else if (reason == DLL_PROCESS_DETACH && g_process.lockMade) {
    DeleteCriticalSection(&g_process.lock);
    g_process.lockMade = false;
  }
  return TRUE;
}

}  // extern "C"
