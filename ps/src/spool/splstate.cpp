/*
 * Sets up and tears down what the spool-side DLL shares across the process, writes its log lines
 * and holds the way out for job data. SplAttach fills the one SplProcess object, creates the
 * private heap and points the memory, log and printer-data hooks at it; SplDetach runs the
 * registered clean-ups before it destroys that heap. Log text passes from the sink through
 * FormatLogLine into a file in the temp directory named after the module. RegisterCleanup succeeds
 * only between attach and detach, because it needs the critical section that SplAttach makes.
 */
#include "splstate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "kvpslog.h"
#include "memblock.h"
#include "function.h"
#include "override.h"
#include "win/winspool.h"

namespace kvps {

const WCHAR kDriverKey[] = u"Software\\Tarvo\\Tarvo PostScript Printer Driver\\";
const WCHAR kDataModuleBase[] = u"orvupse";

namespace {

constexpr int kMaxCleanups = 16;
void (*g_cleanups[kMaxCleanups])() = {};
int g_cleanupCount = 0;
// A CRITICAL_SECTION cannot be asked whether it is initialized, so this flag keeps RegisterCleanup
// off a missing lock and a repeated SplDetach from deleting it twice.
bool g_lockMade = false;

const SplPortOps kSpooler = {WritePrinter, AbortPrinter};
SplPortOps g_port = kSpooler;

void *HeapBlockAlloc(void *ctx, size_t bytes) { return HeapAlloc(static_cast<HANDLE>(ctx), 0, bytes); }
void HeapBlockFree(void *ctx, void *p) { HeapFree(static_cast<HANDLE>(ctx), 0, p); }

DWORD ReadMachineDword(LPCWSTR name, DWORD missing) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDriverKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return missing;
  DWORD type = 0, v = 0, size = sizeof v;
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&v), &size);
  RegCloseKey(key);
  // A value of another type or size counts as missing, so a string stored under the name never
  // reaches the caller as a number.
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof v ? v : missing;
}

const char *const kLevelNames[] = {"NONE", "INFO", "NOTICE", "WARN", "ERROR", "ASSERT"};

void LogToFile(int level, const char *file, int line, const char *fmt, va_list args) {
  SplProcess &p = Spl();
  // The debug level is a threshold: at 3 the levels 3 to 5 are written and 0 to 2 dropped.
  if (p.debugLevel == 0 || level < p.debugLevel) return;
  char message[512];
  std::vsnprintf(message, sizeof message, fmt, args);
  std::string text = FormatLogLine(level, file, line, message);
  WCHAR tempDir[MAX_PATH];
  // When the buffer is too small the call returns the length it needs, hence the upper check. The
  // path ends in a backslash, so the file name is appended directly.
  DWORD n = GetTempPathW(259, tempDir);
  if (n == 0 || n >= 259) return;
  std::u16string path(tempDir, n);
  path += p.fileName;
  path += u".log";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  // OPEN_ALWAYS keeps the earlier contents, so without this seek each line would overwrite the
  // start of the log.
  SetFilePointer(f, 0, nullptr, FILE_END);
  SYSTEMTIME t;
  GetLocalTime(&t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  std::string out = stamp;
  if (text.find('\n') != std::string::npos && !text.empty()) text.pop_back();
  out += text;
  out += "\r\n";
  DWORD written = 0;
  WriteFile(f, out.data(), DWORD(out.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

SplProcess &Spl() {
  static SplProcess p;
  return p;
}

std::string FormatLogLine(int level, const char *file, int line, const char *message) {
  if (level < 0 || level > 5) level = 0;
  const char *base = file ? file : "";
  for (const char *s = base; *s; ++s)
    if (*s == '\\' || *s == '/') base = s + 1;
  char head[300];
  std::snprintf(head, sizeof head, "KVPS[%s]: %s(%d): ", kLevelNames[level], base, line);
  std::string text = head;
  text += message ? message : "";
  if (text.size() > 255) text.resize(255);
  return text;
}

void SetSplPortOps(const SplPortOps *ops) { g_port = ops ? *ops : kSpooler; }
const SplPortOps &SplPort() { return g_port; }

bool RegisterCleanup(void (*fn)()) {
  SplProcess &p = Spl();
  if (!fn || !g_lockMade) return false;
  EnterCriticalSection(&p.lock);
  bool ok = g_cleanupCount < kMaxCleanups;
  if (ok) g_cleanups[g_cleanupCount++] = fn;
  LeaveCriticalSection(&p.lock);
  return ok;
}

BOOL SplAttach(HMODULE module) {
  SplProcess &p = Spl();
  p.module = module;
  p.debugLevel = 0;
  InitializeCriticalSection(&p.lock);
  g_lockMade = true;
  DWORD maxHeap = ReadMachineDword(u"MaxHeapSize", 0);
  // A maximum of 0, also used when the setting is missing, makes a heap that can grow; any other
  // value fixes its limit.
  p.heap = HeapCreate(0, 0x10000, maxHeap);
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (!p.heap || n == 0 || n >= MAX_PATH) {
    SplDetach();
    return FALSE;
  }
  std::u16string full(path, n);
  size_t cut = full.find_last_of(u"\\/");
  p.dir = cut == std::u16string::npos ? std::u16string() : full.substr(0, cut);
  p.fileName = cut == std::u16string::npos ? full : full.substr(cut + 1);
  static const MemBackend backend = {HeapBlockAlloc, HeapBlockFree, nullptr};
  MemBackend b = backend;
  b.ctx = p.heap;
  SetMemBackend(&b);
  setlocale(LC_CTYPE, "");
  DWORD level = ReadMachineDword(u"DebugLevel", 0);
  p.debugLevel = level >= 1 && level <= 5 ? int(level) : 0;
  SetLogSink(LogToFile);
  SetPrinterDataReader([](HANDLE printer, LPCWSTR name, LPDWORD type, LPBYTE data, DWORD size,
                          LPDWORD needed) -> DWORD {
    return GetPrinterDataW(printer, const_cast<LPWSTR>(name), type, data, size, needed);
  });
  return TRUE;
}

void SplDetach() {
  SplProcess &p = Spl();
  // Last registered runs first, while the heap, the log sink and the lock still exist.
  for (int i = g_cleanupCount - 1; i >= 0; --i) g_cleanups[i]();
  g_cleanupCount = 0;
  UnloadModel();
  SetLogSink(nullptr);
  SetMemBackend(nullptr);
  if (p.heap && p.heap != GetProcessHeap()) HeapDestroy(p.heap);
  p.heap = nullptr;
  if (g_lockMade) DeleteCriticalSection(&p.lock);
  g_lockMade = false;
}

}  // namespace kvps
