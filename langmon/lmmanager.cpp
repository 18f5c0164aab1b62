// Printer nodes and their status-manager binding. A node is made for each
// printer that prints through the port; its manager is loaded only for
// printers whose driver is registered with a "Status Variables" subkey.
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

const char16_t kDriversKey[] = u"Software\\Tarvo\\Ravozo Rodazid\\Printers\\";
const char16_t kClientName[] = u"\\\\.\\qermon";

// The driver of a printer, as a heap string.
WCHAR *DriverOf(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (!needed) return nullptr;
  auto *buf = static_cast<BYTE *>(LmAlloc(needed));
  WCHAR *out = nullptr;
  if (buf && GetPrinterW(printer, 2, buf, needed, &needed)) {
    PRINTER_INFO_2W pi;
    memcpy(&pi, buf, sizeof pi);
    out = LmDupW(pi.pDriverName);
  }
  LmFree(buf);
  return out;
}

bool DriverHasStatusVariables(LPCWSTR driver) {
  if (!driver || !*driver || !LmNameIsSafe(driver)) return false;
  size_t n = sizeof(kDriversKey) / sizeof(WCHAR) - 1, d = size_t(lstrlenW(driver));
  const char16_t tailName[] = u"\\Status Variables";
  size_t t = sizeof(tailName) / sizeof(WCHAR);
  auto *path = static_cast<WCHAR *>(LmAlloc((n + d + t) * sizeof(WCHAR)));
  if (!path) return false;
  memcpy(path, kDriversKey, n * sizeof(WCHAR));
  memcpy(path + n, driver, d * sizeof(WCHAR));
  memcpy(path + n + d, tailName, t * sizeof(WCHAR));
  HKEY k;
  bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) == ERROR_SUCCESS;
  if (ok) RegCloseKey(k);
  LmFree(path);
  return ok;
}

void BindManager(LmPrinterNode *n) {
  if (!n->printer) return;
  WCHAR *driver = DriverOf(n->printer);
  bool wanted = DriverHasStatusVariables(driver);
  LmFree(driver);
  if (!wanted) return;
  HMODULE m = LoadLibraryW(u"ORVUSRM.DLL");
  if (!m) return;
  for (int i = 0; i < SRM_ENTRY_COUNT; ++i) n->entries[i] = GetProcAddress(m, kSrmEntryNames[i]);
  auto open = reinterpret_cast<PFN_SRM_OPENMANAGEREXW>(n->entries[0]);
  HANDLE h = nullptr;
  if (!open || !n->entries[1] || !n->entries[2] || !n->entries[6] ||
      open(n->printerName, kClientName, 1, &h) != SRM_OK || !h) {
    FreeLibrary(m);
    memset(n->entries, 0, sizeof n->entries);
    return;
  }
  n->manager = m;
  n->managerHandle = h;
}

// The class of the printer's model: its "Printer Driver" value against the
// driver names of the model table.
uint64_t ModelClassOfPrinter(LPCWSTR printer) {
  static const char16_t kPrinters[] = u"System\\CurrentControlSet\\control\\Print\\Printers\\";
  size_t n = sizeof kPrinters / sizeof(WCHAR) - 1, p = size_t(lstrlenW(printer));
  auto *path = static_cast<WCHAR *>(LmAlloc((n + p + 1) * sizeof(WCHAR)));
  if (!path) return 0;
  memcpy(path, kPrinters, n * sizeof(WCHAR));
  // The key of a printer named with a backslash has a comma for it.
  for (size_t i = 0; i < p; ++i) path[n + i] = printer[i] == u'\\' ? WCHAR(u',') : printer[i];
  uint64_t cls = 0;
  HKEY k;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) == ERROR_SUCCESS) {
    WCHAR driver[260] = {};
    DWORD type = 0, cb = sizeof driver - sizeof(WCHAR);
    if (RegQueryValueExW(k, u"Printer Driver", nullptr, &type, reinterpret_cast<BYTE *>(driver), &cb) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
      cls = LmModelClassOfDriver(driver);
    RegCloseKey(k);
  }
  LmFree(path);
  return cls;
}

void ReleaseNode(LmPrinterNode *n) {
  if (n->managerHandle && n->entries[1]) reinterpret_cast<PFN_SRM_CLOSEMANAGER>(n->entries[1])(n->managerHandle);
  if (n->manager) FreeLibrary(n->manager);
  if (n->printer) ClosePrinter(n->printer);
  LmFree(n->printerName);
  LmFree(n);
}

}  // namespace

BOOL LmNameIsSafe(LPCWSTR name) {
  if (!name) return FALSE;
  for (const WCHAR *p = name; *p; ++p)
    if (*p == u'\\' || *p < 0x20) return FALSE;
  return TRUE;
}

LmPrinterNode *LmFindOrCreateNode(LmPortContext *c, LPCWSTR printerName, BOOL suspended) {
  if (!printerName) return nullptr;
  for (LmPrinterNode *n = c->printerNodes; n; n = n->next)
    if (lstrcmpW(n->printerName, printerName) == 0) return n;
  auto *n = static_cast<LmPrinterNode *>(LmAlloc(sizeof(LmPrinterNode)));
  if (!n) return nullptr;
  n->printerName = LmDupW(printerName);
  if (!n->printerName) {
    LmFree(n);
    return nullptr;
  }
  if (!OpenPrinterW(n->printerName, &n->printer, nullptr)) n->printer = nullptr;
  n->modelClass = ModelClassOfPrinter(n->printerName);
  n->suspended = suspended;
  BindManager(n);
  LmPrinterNode **pp = &c->printerNodes;
  while (*pp) pp = &(*pp)->next;
  *pp = n;
  if (n->managerHandle) LmPublishAllStatus(c, n);
  LmStartNotificationThread(c, n);
  return n;
}

void LmReleaseNode(LmPortContext *c, LmPrinterNode *n) {
  if (!n) return;
  LmStopNotificationThreads(c, n);
  EnterCriticalSection(&c->portLock);
  bool found = false;
  for (LmPrinterNode **pp = &c->printerNodes; *pp; pp = &(*pp)->next)
    if (*pp == n) {
      *pp = n->next;
      found = true;
      break;
    }
  if (found) {
    if (c->currentNode == n) c->currentNode = nullptr;
    for (LmSentJob *j = c->sentHead; j; j = j->next)
      if (j->node == n) j->node = nullptr;
    ReleaseNode(n);
  }
  LeaveCriticalSection(&c->portLock);
}

void LmFreeNodes(LmPortContext *c) {
  while (LmPrinterNode *n = c->printerNodes) {
    c->printerNodes = n->next;
    ReleaseNode(n);
  }
  c->currentNode = nullptr;
  for (LmSentJob *j = c->sentHead; j; j = j->next) j->node = nullptr;
}

LONG LmManagerUpdate(LmPrinterNode *n, const char *name, const void *data, DWORD size) {
  auto f = reinterpret_cast<PFN_SRM_UPDATEPRINTERSTATUSA>(n->entries[6]);
  return (f && n->managerHandle) ? f(n->managerHandle, name, data, size) : -1;
}

LONG LmManagerGet(LmPrinterNode *n, const char *name, void *data, DWORD size, DWORD *needed) {
  auto f = reinterpret_cast<PFN_SRM_GETPRINTERSTATUSA>(n->entries[2]);
  return (f && n->managerHandle) ? f(n->managerHandle, name, data, size, needed) : -1;
}
