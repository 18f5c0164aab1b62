// A stand-in for the maker's status manager: it keeps the status variables
// each printer is told, by name, and lets tests read them back. Entry
// points the monitor looks up but never calls fail loudly.
#include "tests/langmon/stubs/srm.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "langmon/lmsrm.h"
#include "win/host.h"

namespace {

// One open handle. Its address is what OpenManagerExW gives out as the HANDLE, and the printer
// name it carries picks the row of each map in State that a call works on.
struct Manager {
  std::string printer;
};

// State shared by the status calls and the tests' own calls, guarded by m. The maps are keyed by
// printer, then by value name: values holds the latest bytes, updates the number of publications,
// history each published value in order. SrmTestSet touches only values, so the three can differ
// on purpose.
struct State {
  std::mutex m;
  std::map<std::string, std::map<std::string, std::string>> values;
  std::map<std::string, std::map<std::string, DWORD>> updates;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> history;
  std::set<Manager *> open;
  LONG openResult = 0;
  bool failUpdates = false;
};

// Lives as long as the module: a monitor that loads its own copy and
// unloads it takes everything the copy was told along.
State &S() {
  // Built on the first call, so no entry point depends on the order in which static objects are
  // initialised.
  static State s;
  return s;
}

// Turns each UTF-16 unit from 0x80 up into '?', so names that differ only in such characters share
// one key. A null pointer gives an empty string.
std::string Narrow(LPCWSTR w) {
  std::string s;
  for (; w && *w; ++w) s += *w < 0x80 ? char(*w) : '?';
  return s;
}

// Only compares the pointer with the open set and never follows it, so a closed or foreign handle
// gives null instead of a bad read. The caller must hold s.m.
Manager *Resolve(State &s, HANDLE h) {
  auto *m = static_cast<Manager *>(h);
  return s.open.count(m) ? m : nullptr;
}

// Shared by both status getters. The length goes to needed before the size checks, so a caller can
// ask first and read afterwards. For a 5-byte value, size 0 gives SRM_MORE_DATA, size 4 gives
// SRM_BUFFER_SMALL and size 5 copies. An unknown handle gives -1, a name with no value -2.
LONG Get(HANDLE h, const std::string &name, void *data, DWORD size, DWORD *needed) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  Manager *m = Resolve(s, h);
  if (!m) return -1;
  auto &vals = s.values[m->printer];
  auto it = vals.find(name);
  if (it == vals.end()) return -2;
  if (needed) *needed = DWORD(it->second.size());
  if (size == 0) return SRM_MORE_DATA;
  if (!data || size < it->second.size()) return SRM_BUFFER_SMALL;
  memcpy(data, it->second.data(), it->second.size());
  return SRM_OK;
}

LONG NotCalled(const char *name) {
  HostStub(name);
  return -1;
}

}  // namespace

extern "C" {

DRVEXPORT LONG WINAPI OpenManagerExW(LPCWSTR printerName, LPCWSTR clientName, DWORD, HANDLE *phManager) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  if (!printerName || !clientName || !phManager) return -1;
  // A forced failure creates no manager and leaves *phManager as it was. It repeats on later opens
  // until SrmTestReset gives another result.
  if (s.openResult) return s.openResult;
  auto *m = new Manager{Narrow(printerName)};
  s.open.insert(m);
  *phManager = m;
  return SRM_OK;
}

DRVEXPORT LONG WINAPI CloseManager(HANDLE h) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  Manager *m = Resolve(s, h);
  if (!m) return -1;
  // Taken out of the set before it is freed, so a second close of the same handle fails in Resolve
  // with -1.
  s.open.erase(m);
  delete m;
  return SRM_OK;
}

DRVEXPORT LONG WINAPI GetPrinterStatusA(HANDLE h, LPCSTR name, void *data, DWORD size, DWORD *needed) {
  return name ? Get(h, name, data, size, needed) : -1;
}

DRVEXPORT LONG WINAPI GetPrinterStatusW(HANDLE h, LPCWSTR name, void *data, DWORD size, DWORD *needed) {
  return name ? Get(h, Narrow(name), data, size, needed) : -1;
}

DRVEXPORT LONG WINAPI UpdatePrinterStatusA(HANDLE h, LPCSTR name, const void *data, DWORD size) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  Manager *m = Resolve(s, h);
  // Null data is accepted only with size 0. A refused update changes neither the value, the count
  // nor the history.
  if (!m || !name || (!data && size) || s.failUpdates) return -1;
  // The explicit size keeps embedded NULs, and a terminator is stored only if the caller counted
  // it.
  s.values[m->printer][name] = std::string(static_cast<const char *>(data), size);
  ++s.updates[m->printer][name];
  s.history[m->printer][name].emplace_back(static_cast<const char *>(data), size);
  return SRM_OK;
}

DRVEXPORT LONG WINAPI SetReqPrinterStatusEventA(void) { return NotCalled("SetReqPrinterStatusEventA"); }
DRVEXPORT LONG WINAPI ResSetPrinterStatus(void) { return NotCalled("ResSetPrinterStatus"); }
DRVEXPORT LONG WINAPI SetNotificationEventA(void) { return NotCalled("SetNotificationEventA"); }
DRVEXPORT LONG WINAPI SetNotificationEventExA(HANDLE, DWORD, LPCSTR, const HANDLE *, HANDLE *) {
  return NotCalled("SetNotificationEventExA");
}
DRVEXPORT LONG WINAPI KillNotificationEvent(HANDLE, HANDLE) { return NotCalled("KillNotificationEvent"); }
DRVEXPORT LONG WINAPI SetNotificationCallbackExA(void) { return NotCalled("SetNotificationCallbackExA"); }
DRVEXPORT LONG WINAPI KillNotificationCallback(void) { return NotCalled("KillNotificationCallback"); }

// Handles stay open across a reset: they remain valid and still count in SrmTestOpenCount.
DRVEXPORT void SrmTestReset(LONG openResult) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  s.values.clear();
  s.updates.clear();
  s.history.clear();
  s.openResult = openResult;
  s.failUpdates = false;
}

DRVEXPORT bool SrmTestValue(const char *printer, const char *name, std::string *out) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  auto p = s.values.find(printer);
  if (p == s.values.end()) return false;
  auto v = p->second.find(name);
  if (v == p->second.end()) return false;
  *out = v->second;
  return true;
}

DRVEXPORT DWORD SrmTestUpdates(const char *printer, const char *name) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  // A name that was never updated reads as 0, because the lookup creates a zero entry.
  return s.updates[printer][name];
}

DRVEXPORT void SrmTestHistory(const char *printer, const char *name, std::vector<std::string> *out) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  *out = s.history[printer][name];
}

// Needs no open handle and ignores failUpdates. The count and history stay as they were, so tests
// can tell this value from one the monitor published.
DRVEXPORT void SrmTestSet(const char *printer, const char *name, const void *data, DWORD size) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  s.values[printer][name] = std::string(static_cast<const char *>(data), size);
}

DRVEXPORT void SrmTestFailUpdates(bool fail) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  s.failUpdates = fail;
}

DRVEXPORT DWORD SrmTestOpenCount(void) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.m);
  return DWORD(s.open.size());
}

}  // extern "C"
