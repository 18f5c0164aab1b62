// The document-monitor client: the API binding, the monitor handle of a
// registration and the job record in its two versions.
//
// Lifecycle of one registration: pxdm_ReadyEx opens a handle (the API DLL
// is loaded once more per handle) and registers the job; pxdm_Go starts the
// monitor and releases the handle in every case. A failed registration
// releases the handle itself. Invariant: g_nInstanceCount equals the
// handles opened and not released, and the entry table is filled while it
// is above 0.
#include "pxdm.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "ddm_access.h"
#include "kvlib.h"
#include "resstr.h"
#include "win/winbase.h"
#include "win/winerror.h"
#include "win/winnls.h"
#include "win/winreg.h"
#include "win/winspool.h"
#include "zjcl.h"
#include "zjcl_text.h"

using namespace zjcltext;

namespace {

// Registers one print or fax job with an external document monitor, whose API library is found
// through the registry and bound at run time. Plexane_Ready collects printer, port, user, document
// and destination from the job's settings and the fax book, and pxdm_ReadyEx checks them, obtains
// the identifiers and hands over the record. The caller then passes the handle to pxdm_Go. The
// handles share one set of globals: the library path, the entry table, the module and the count. A
// library without the extended data entry gets the record converted to the older layout.
char g_szDmFileName[128];
// Filled by VerifyDocMonRegistry and read by loadApi, so the registry check has to run before the
// library is loaded.
char g_szZdmApiFileName[128];
HMODULE g_hInstanceZdmApi = nullptr;
int g_nInstanceCount = 0;
// Set when the library exports the extended data entry; SetZdmDataEx then passes the newer record
// unconverted.
BOOL g_bPX40Client = FALSE;

typedef HZDM (*PFN_INIT)(DWORD);
typedef BOOL (*PFN_HANDLE)(HZDM);
typedef BOOL (*PFN_ID)(HZDM, char *);
typedef BOOL (*PFN_DATA)(HZDM, const void *);

// loadApi fills this as a plain array of pointers, so the members must stay in the order of
// kRequired followed by kOptional.
struct Entries {
  FARPROC setGroupStyle, createJobId, setJobId, unInit, init, setDestCount, setPortName, setFriendlyName,
      setParamStyle, createClientId, exec, execPrefs, setJobDestinations, setData;
  FARPROC execWithStatus, execPrefsWithStatus, setDataEx;
};
Entries g_api{};

constexpr const char *kRequired[] = {"ZdmSetGroupStyle",    "ZdmCreateJobId",       "ZdmSetJobId",
                                     "ZdmUnInitializeDocMon", "ZdmInitializeDocMon", "ZdmSetDestinationCount",
                                     "ZdmSetPortName",       "ZdmSetFriendlyName",   "ZdmSetParamStyle",
                                     "ZdmCreateClientId",    "ZdmExecDocMon",        "ZdmExecDocMonPreferences",
                                     "ZdmSetJobDestinations", "ZdmSetZdmData"};
constexpr const char *kOptional[] = {"ZdmExecDocMonWithStatus", "ZdmExecDocMonPreferencesWithStatus",
                                     "ZdmSetZdmDataEx"};
// Catches a missing or surplus name, but not two names swapped; a swap would bind a call to the
// wrong entry.
static_assert(sizeof(Entries) / sizeof(FARPROC) == std::size(kRequired) + std::size(kOptional),
              "one entry per name");

constexpr char kDocMonKey[] = "SOFTWARE\\Velmar\\Plexane\\Client\\DocMon";
constexpr REGSAM kDocMonAccess = 0x2001F;  // read plus set value and create subkey

// Nothing checks the signature: the caller must name the type that belongs to the entry.
template <class Fn>
Fn fn(FARPROC p) {
  return reinterpret_cast<Fn>(p);
}

// A registry text of at most cap bytes, NUL-terminated.
bool readText(HKEY key, const char *name, char *out, DWORD cap) {
  DWORD type = 0, n = cap;
  memset(out, 0, cap);
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(out), &n) != ERROR_SUCCESS) return false;
  // Other value types and empty data are refused; a text longer than the buffer has already failed
  // in the query.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || n == 0) return false;
  // Registry data need not end in a NUL, so the last byte is forced to one; a text filling all cap
  // bytes without a NUL loses its final byte.
  out[cap - 1] = 0;
  return out[0] != 0;
}

// Resolves the names into a local table and copies it over the shared one when every required
// entry is there, so a failed load leaves the entries of handles still open as they were.
bool loadApi() {
  HMODULE m = LoadLibraryA(g_szZdmApiFileName);
  if (!m) return false;
  FARPROC *slot = reinterpret_cast<FARPROC *>(&g_api);
  Entries got{};
  FARPROC *g = reinterpret_cast<FARPROC *>(&got);
  size_t i = 0;
  for (const char *name : kRequired) {
    g[i] = GetProcAddress(m, name);
    if (!g[i]) {
      FreeLibrary(m);
      if (g_nInstanceCount == 0) g_api = Entries{};
      // Set after FreeLibrary, which could otherwise replace the error code.
      SetLastError(static_cast<DWORD>(-996));
      return false;
    }
    ++i;
  }
  // A missing optional entry stays null and does not fail the load, so its users must test it
  // first.
  for (const char *name : kOptional) g[i++] = GetProcAddress(m, name);
  memcpy(slot, g, sizeof got);
  g_bPX40Client = got.setDataEx != nullptr;
  g_hInstanceZdmApi = m;
  return true;
}

// A text of at most n - 1 bytes into a field of n, NUL-filled.
void field(char *dst, size_t n, const char *src) {
  memset(dst, 0, n);
  if (src) memcpy(dst, src, strnlen(src, n - 1));
}

// Turns 100-nanosecond units since 1601 into whole seconds since 1970: a file time of
// 116444736010000000 gives 1. The result is cut to 32 bits.
DWORD submitTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULONGLONG t = static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
  return static_cast<DWORD>((t - 116444736000000000ull) / 10000000ull);
}

// ---- settings of the job ---------------------------------------------------------

LONG num(const PXDM_PARAM *p, WORD id) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, p->devmode, p->printerData, &type, &size, &cell) != DMA_OK) return 0;
  switch (type) {
    case 2: return static_cast<SHORT>(cell);
    case 3: return static_cast<WORD>(cell);
    case 8: return static_cast<BYTE>(cell);
    default: return static_cast<LONG>(static_cast<DWORD>(cell));
  }
}

// Accepts type 6, where the cell holds a pointer to wide text and size its length in bytes. The
// output is cleared first, so callers that ignore the result get an empty text on failure.
bool textSetting(const PXDM_PARAM *p, WORD id, std::string &out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  out.clear();
  if (ddm_GetValue(id, p->devmode, p->printerData, &type, &size, &cell) != DMA_OK || type != 6 || !cell) return false;
  out = ansi(wideField(reinterpret_cast<const BYTE *>(cell), size));
  return true;
}

// Setting 0x1407 picks the source: 1 or 4 takes the text of 0x1401, 5 or 6 that of 0x141E, and
// other values the caller's user or else the logged-on name. The result is never empty and has at
// most 63 bytes, which fits the limit pxdm_ReadyEx enforces.
std::string userForPX(const PXDM_PARAM *p) {
  std::string u;
  LONG type = num(p, 0x1407);
  if (type == 1 || type == 4) textSetting(p, 0x1401, u);
  else if (type == 5 || type == 6) textSetting(p, 0x141E, u);
  else if (p->user) u = ansi(p->user);
  else {
    WCHAR buf[66];
    // The name SYSTEM is asked for again, up to four times in all with a 1 ms pause; if it
    // persists it counts as no name.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD n = 65;
      u.clear();
      if (!GetUserNameW(buf, &n)) break;
      buf[65] = 0;
      u = ansi(buf);
      if (u != "SYSTEM") break;
      Sleep(1);
    }
    if (u == "SYSTEM") u.clear();
  }
  u = cutAnsi(u, 63);
  return u.empty() ? "UnknownUser" : u;
}

// Gives an empty text when there is no module, no such string or a refused format, so callers can
// append the result without a test.
std::string resString(HMODULE m, UINT id, int number, bool formatted) {
  WCHAR raw[256], out[256];
  int n = m ? LoadStringW(m, id, raw, 256) : 0;
  if (n <= 0) return {};
  raw[n < 255 ? n : 255] = 0;
  if (!formatted) return ansi(raw);
  // The resource text is outside input: the formatter refuses a format that
  // asks for more than the one number.
  if (OrderedSprintf(out, 256, raw, "d", number) < 0) return {};
  return ansi(out);
}

// Appends within a field of 32 bytes (31 and the NUL).
void appendBounded(std::string &s, const std::string &tail) { s = cutAnsi(s + tail, 31); }

// Looks up the display name of the current 0x010A value and keeps what precedes a carriage return.
// The 79-byte limit leaves room for the NUL in the 80-byte destination; without a name the result
// is empty.
std::string outputTray(const PXDM_PARAM *p) {
  LONG v = num(p, 0x010A);
  WORD w = static_cast<WORD>(v);
  LPWSTR name = nullptr;
  std::string s;
  if (p->main && ddma_GetNameFromDDD(p->main, p->linked, 0x010A, &w, &name) == DDD_OK && name) s = ansi(name);
  free(name);
  size_t cr = s.find('\r');
  if (cr != std::string::npos) s.resize(cr);
  return cutAnsi(s, 79);
}

// Builds the destination from the option's name, resource text 5144 and the box text of setting
// 0x01B3. It fails if the option record or the box text cannot be read, and then the job is not
// registered.
bool docBox(const PXDM_PARAM *p, std::string &out) {
  if (!p->main) return false;
  void *rec = nullptr;
  WORD kind = 0;
  std::string option;
  if (ddma_GetDataX(FALSE, p->main, p->linked, 0x01B3, nullptr, &kind, &rec) != DDD_OK || !rec) return false;
  // The name is copied into a string before the record is released, because it is obtained from
  // that record.
  option = ansi(ddd_GetNameFromData(rec));
  ddd_Free(&rec, DDD_KIND_ANY);
  std::string box;
  if (!textSetting(p, 0x01B3, box)) return false;
  out = cutAnsi(option + resString(p->resource, 5144, 0, false) + box, 79);
  return true;
}

}  // namespace

extern "C" {

int GetOsVersion(void) {
  DWORD c = 0;
  if (osVer_GetOS(&c) != 1) return 0;
  if (c >= OSVER_NT3 && c <= OSVER_NT5) return 3;
  if (c >= OSVER_9X_OLD && c <= OSVER_98) return 2;
  return 0;
}

// The key's unnamed value must be the path of an existing file, and its ZdmApi value names the
// library to load. Both are left in the globals, so this is a setup step as well as a test.
int VerifyDocMonRegistry(void) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDocMonKey, 0, kDocMonAccess, &key) != ERROR_SUCCESS) return 0;
  bool ok = readText(key, nullptr, g_szDmFileName, sizeof g_szDmFileName) &&
            GetFileAttributesA(g_szDmFileName) != INVALID_FILE_ATTRIBUTES &&
            readText(key, "ZdmApi", g_szZdmApiFileName, sizeof g_szZdmApiFileName);
  RegCloseKey(key);
  return ok ? 1 : 0;
}

int DocMonInstalled(int osCode) { return (osCode == 2 || osCode == 3) && VerifyDocMonRegistry() ? 2 : 0; }

// Repeats the registry check for each handle, which also refreshes the library path before
// loading.
HZDM InitializeDocMon(DWORD value) {
  if (!DocMonInstalled(GetOsVersion())) return nullptr;
  if (!loadApi()) return nullptr;
  // Counted before the API call, so that the failure path can go through UnInitializeDocMon and
  // balance both the load and the count.
  ++g_nInstanceCount;
  HZDM h = fn<PFN_INIT>(g_api.init)(value);
  if (!h) UnInitializeDocMon(nullptr);
  return h;
}

// With a null handle the API is not called, but the library reference and the count are still
// given back; the result is then 0.
int UnInitializeDocMon(HZDM handle) {
  if (!g_hInstanceZdmApi || g_nInstanceCount <= 0) return 0;
  int rc = handle ? fn<PFN_HANDLE>(g_api.unInit)(handle) : 0;
  // Each open handle holds one library reference, so the module stays mapped until the last of
  // them is released.
  FreeLibrary(g_hInstanceZdmApi);
  if (--g_nInstanceCount == 0) {
    g_api = Entries{};
    g_hInstanceZdmApi = nullptr;
    g_bPX40Client = FALSE;
  }
  return rc;
}

// The API writes the identifier without a length: it gets room to spare,
// and only an identifier ended inside 64 bytes is taken.
static int createId(FARPROC entry, HZDM handle, char *buffer) {
  if (!g_hInstanceZdmApi || !entry || !buffer) return 0;
  char scratch[512] = {};
  int rc = fn<PFN_ID>(entry)(handle, scratch);
  // An identifier of 63 bytes is accepted, one of 64 is refused because its NUL would not fit.
  if (!rc || strnlen(scratch, PXDM_ID_BYTES) >= PXDM_ID_BYTES) return 0;
  // Copies the whole zero-padded field, so the caller's buffer must hold PXDM_ID_BYTES even for a
  // short identifier.
  memcpy(buffer, scratch, PXDM_ID_BYTES);
  return rc;
}

int CreateClientId(HZDM handle, char *buffer) { return createId(g_api.createClientId, handle, buffer); }
int CreateJobId(HZDM handle, char *buffer) { return createId(g_api.createJobId, handle, buffer); }

int ExecDocMon(HZDM handle) { return g_hInstanceZdmApi ? fn<PFN_HANDLE>(g_api.exec)(handle) : 0; }

// Writes the older record into dst, which must have room for one ZDM3_DATA and count ZDM3_DEST
// entries. The user, destination text, value and delay of the newer record are not carried over.
void ConvertZdm4To3(const ZDM_DATA *rec, BYTE *dst) {
  if (!rec || !dst) return;
  ZDM3_DATA h{};
  h.count = rec->count;
  h.kind = rec->recordKind == 3 ? 2 : 0;
  h.version = rec->version;
  field(h.port, sizeof h.port, rec->port);
  field(h.printer, sizeof h.printer, rec->printer);
  h.firstOffset = sizeof(ZDM3_DATA);
  memcpy(dst, &h, sizeof h);
  // Destinations are taken from directly behind the header; firstOffset is not consulted, so the
  // input must be laid out that way.
  const BYTE *src = reinterpret_cast<const BYTE *>(rec) + sizeof(ZDM_DATA);
  for (DWORD i = 0; i < rec->count; ++i) {
    ZDM_DEST d4;
    memcpy(&d4, src + static_cast<size_t>(i) * sizeof(ZDM_DEST), sizeof d4);
    ZDM3_DEST d{};
    d.size = sizeof(ZDM3_DEST);
    // A timer fax alone sets this flag; a plain fax is passed on with 0.
    d.fax = d4.kind == PXDM_KIND_TIMERFAX ? 1 : 0;
    d.submitTime = d4.submitTime;
    field(d.port, sizeof d.port, d4.port);
    field(d.jobId, sizeof d.jobId, d4.jobId);
    field(d.document, sizeof d.document, d4.document);
    field(d.recipient, sizeof d.recipient, d4.recipient);
    field(d.recipient2, sizeof d.recipient2, d4.recipient2);
    memcpy(dst + sizeof(ZDM3_DATA) + static_cast<size_t>(i) * sizeof(ZDM3_DEST), &d, sizeof d);
  }
}

// Picks the layout the loaded library understands. The converted copy lives just for the call and
// is freed whatever the API returns.
int SetZdmDataEx(HZDM handle, const ZDM_DATA *record) {
  if (!g_hInstanceZdmApi || !record) return 0;
  if (g_bPX40Client && g_api.setDataEx) return fn<PFN_DATA>(g_api.setDataEx)(handle, record);
  if (!g_api.setData) return 0;
  size_t bytes = sizeof(ZDM3_DATA) + static_cast<size_t>(record->count) * sizeof(ZDM3_DEST);
  BYTE *v3 = static_cast<BYTE *>(calloc(1, bytes));
  if (!v3) return 0;
  ConvertZdm4To3(record, v3);
  int rc = fn<PFN_DATA>(g_api.setData)(handle, v3);
  free(v3);
  return rc;
}

int pxdm_InstanceCount(void) { return g_nInstanceCount; }

// Tests the whole chain by opening a handle and releasing it at once; no job data is passed.
int pxdm_IsValid(void) {
  HZDM h = InitializeDocMon(0);
  if (!h) return 0;
  UnInitializeDocMon(h);
  return 1;
}

// Mode 0 is a print job and needs a destination, mode 1 a fax and needs both recipient texts. The
// unnamed parameters are ignored. On success the caller owns the handle and must end it with
// pxdm_Go or UnInitializeDocMon.
int pxdm_ReadyEx(HZDM *handle, char *combinedId, int mode, DWORD value, DWORD, DWORD kind, LPCSTR port,
                 LPCSTR document, LPCSTR destination, LPCSTR printer, LPCSTR user, DWORD, LPCSTR recipient,
                 LPCSTR recipient2, WORD delayed) {
  if (!handle || !combinedId || !port || !document || !printer || !user) return PXDM_ERR_ARGUMENT;
  *handle = nullptr;
  if (mode == 0) {
    if (!destination) return PXDM_ERR_ARGUMENT;
  } else if (mode == 1) {
    if (!recipient || !recipient2) return PXDM_ERR_ARGUMENT;
  } else {
    return PXDM_ERR_MODE;
  }
  // Texts that would not fit their fields are refused, not shortened; the limits count the NUL, so
  // a port may have 259 bytes.
  if (strnlen(port, 260) >= 260 || strnlen(document, 260) >= 260 || strnlen(printer, 256) >= 256 ||
      strnlen(user, 64) >= 64)
    return PXDM_ERR_TOOLONG;
  if (mode == 0 && strnlen(destination, 80) >= 80) return PXDM_ERR_TOOLONG;
  if (mode == 1 && (strnlen(recipient, 32) >= 32 || strnlen(recipient2, 32) >= 32)) return PXDM_ERR_TOOLONG;

  // From here on the handle is open, so each failure return has to release it first.
  HZDM h = InitializeDocMon(0);
  if (!h) return PXDM_ERR_MONITOR;
  char client[PXDM_ID_BYTES] = {}, job[PXDM_ID_BYTES] = {};
  if (!CreateClientId(h, client) || !CreateJobId(h, job)) {
    UnInitializeDocMon(h);
    return PXDM_ERR_MONITOR;
  }
  std::string combined = std::string(client) + "." + job;
  if (combined.size() >= PXDM_COMBINED_BYTES) {
    UnInitializeDocMon(h);
    return PXDM_ERR_TOOLONG;
  }
  // Written before the record is handed over, so the buffer may hold an identifier even when the
  // call then fails; the return code decides. It must hold PXDM_COMBINED_BYTES.
  memcpy(combinedId, combined.c_str(), combined.size() + 1);

  // Header and destination sit in one block because the conversion reads the destination right
  // behind the header.
  struct {
    ZDM_DATA head;
    ZDM_DEST dest;
  } rec{};
  static_assert(sizeof rec == 600 + 812, "one destination follows the header");
  ZDM_DEST &d = rec.dest;
  d.size = sizeof(ZDM_DEST);
  d.kind = kind;
  d.submitTime = submitTime();
  field(d.port, sizeof d.port, port);
  field(d.jobId, sizeof d.jobId, job);
  field(d.document, sizeof d.document, document);
  if (mode == 0) {
    field(d.destination, sizeof d.destination, destination);
    d.value = value;
  } else {
    field(d.recipient, sizeof d.recipient, recipient);
    field(d.recipient2, sizeof d.recipient2, recipient2);
  }
  // The low byte of delayed is passed first and the high byte second, followed by the local time:
  // 0x1E0E passes 14 and 30.
  if (kind == PXDM_KIND_DELAYED) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    d.delay = static_cast<DWORD>(zjcl_DelayedPrintSeconds(static_cast<WORD>(delayed & 0xFF),
                                                          static_cast<WORD>(delayed >> 8), now.wHour, now.wMinute,
                                                          now.wSecond));
  }
  ZDM_DATA &hd = rec.head;
  hd.headerSize = sizeof(ZDM_DATA);
  hd.count = 1;
  hd.recordKind = 3;
  hd.version = 11;
  field(hd.port, sizeof hd.port, port);
  field(hd.printer, sizeof hd.printer, printer);
  field(hd.user, sizeof hd.user, user);
  hd.firstOffset = sizeof(ZDM_DATA);
  if (!SetZdmDataEx(h, &rec.head)) {
    UnInitializeDocMon(h);
    return PXDM_ERR_MONITOR;
  }
  *handle = h;
  return PXDM_OK;
}

// The handle is spent after this call even when the start fails, so it must not be used or
// released again.
int pxdm_Go(HZDM handle) {
  if (!handle) return PXDM_ERR_ARGUMENT;
  int started = ExecDocMon(handle);
  int released = UnInitializeDocMon(handle);
  return started && released ? PXDM_OK : PXDM_ERR_MONITOR;
}

// Makes the two display texts for record index of a fax book, with a group suffix when count is
// above 1. The outputs are written at the end, so a refused call leaves them unchanged.
int GetRecipNameForPX(const BYTE *book, DWORD bookBytes, WORD index, WORD count, HMODULE resource,
                      char recipient[32], char recipient2[32]) {
  if (!book || !recipient || !recipient2 || count == 0) return 0;
  WORD inBook = 0;
  if (bookBytes < 1442) return 0;
  memcpy(&inBook, book + 16, 2);
  // The book's own count and its real length must both cover the record: index 1 needs 1442 + 2 *
  // 742 = 2926 bytes.
  if (index >= inBook || 1442ull + 742ull * (index + 1ull) > bookBytes) return 0;
  const BYTE *rec = book + 1442 + 742ull * index;
  auto wide = [rec](DWORD off, DWORD bytes) { return wideField(rec + off, bytes); };
  std::string name = cutAnsi(ansi(wide(262, 248)), 32);
  // Copy to the field, double-byte characters whole, before position 31;
  // note where a group suffix may go.
  std::string kept;
  size_t at = std::string::npos;
  for (size_t i = 0; i < name.size() && i < 31;) {
    bool lead = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(name[i])) && i + 1 < name.size();
    // A two-byte character starting at byte 30 would end past the 31 bytes of text allowed, so
    // copying stops before it.
    if (lead && i >= 30) break;
    // The suffix goes at byte 20, or at 19 when a two-byte character occupies bytes 19 and 20, so
    // that it is not split. Names under 20 bytes set no position and are kept whole.
    if (!lead && i == 19) at = 20;
    if (lead && i == 18) at = 20;
    if (lead && i == 19) at = 19;
    kept.append(name, i, lead ? 2 : 1);
    i += lead ? 2 : 1;
  }
  if (count > 1) {
    // The number shown is that of the other recipients: a count of 3 passes 2.
    std::string suffix = resString(resource, kept.size() > 24 ? 5139 : 5140, count - 1, true);
    std::string head = at != std::string::npos && at <= kept.size() ? kept.substr(0, at) : kept;
    kept = head;
    appendBounded(kept, suffix);
  }
  std::string second;
  WORD kind;
  memcpy(&kind, rec, 2);
  if (kind == 1) second = resString(resource, 5143, 0, false);
  appendBounded(second, ansi(wide(2, 258)));
  if (count > 1) {
    // Up to 28 bytes leave at least 3 for text 5142; longer ones are cut to 25, leaving at least 6
    // for text 5141.
    if (second.size() > 28) second = cutAnsi(second, 25), appendBounded(second, resString(resource, 5141, 0, false));
    else appendBounded(second, resString(resource, 5142, 0, false));
  }
  field(recipient, 32, kept.c_str());
  field(recipient2, 32, second.c_str());
  return 1;
}

// Returns a registered handle for pxdm_Go, or null. The caller's identifier buffer is written on
// success alone, because the identifier is first built in a local one.
HZDM Plexane_Ready(const PXDM_PARAM *p, char *combinedId) {
  if (!p || !combinedId) return nullptr;
  std::string port = ansi(p->port), printer = ansi(p->printerName);
  // The spooler is asked just for what the caller left out; a name or port given by the caller
  // wins.
  if ((!p->port || !p->printerName) && p->printer) {
    DWORD needed = 0;
    GetPrinterW(p->printer, 2, nullptr, 0, &needed);
    if (needed >= sizeof(PRINTER_INFO_2W) && needed < (1u << 20)) {
      std::string block(needed, '\0');
      if (GetPrinterW(p->printer, 2, reinterpret_cast<LPBYTE>(block.data()), needed, &needed)) {
        // Copied out because the string's storage need not be aligned for the structure. Its text
        // pointers still point into block, so they are converted while block exists.
        PRINTER_INFO_2W pi;
        memcpy(&pi, block.data(), sizeof pi);
        if (!p->printerName) printer = ansi(pi.pPrinterName);
        if (!p->port) port = ansi(pi.pPortName);
      }
    }
  }
  std::string user = userForPX(p);
  // A long document name is shortened to fit here, whereas an overlong port or printer name makes
  // the registration fail.
  std::string document = cutAnsi(ansi(p->document), 259);
  int mode = 0;
  DWORD kind = PXDM_KIND_PRINT;
  std::string dest;
  char r1[32] = {}, r2[32] = {};
  WORD delayed = 0;
  // A fax job with setting 0x017D equal to 1 is registered as a print job through the branches
  // below.
  if (p->faxJob && num(p, 0x017D) != 1) {
    mode = 1;
    kind = num(p, 0x0708) == 1 ? PXDM_KIND_TIMERFAX : PXDM_KIND_FAX;
    if (!GetRecipNameForPX(p->faxBook, p->faxBookBytes, p->destIndex, p->destCount, p->resource, r1, r2))
      return nullptr;
  } else if (num(p, 0x0150) == 1) {
    kind = PXDM_KIND_FORM;
    // The result is ignored: without the text the destination is empty, which pxdm_ReadyEx
    // accepts.
    textSetting(p, 0x0152, dest);
    dest = cutAnsi(dest, 79);
  } else {
    switch (num(p, 0x014E)) {
      case 1: kind = PXDM_KIND_PRINTTYPE1; break;
      case 2: kind = PXDM_KIND_PRINTTYPE2; break;
      case 3: kind = PXDM_KIND_DOCBOX; break;
      case 4: kind = PXDM_KIND_DELAYED; break;
      default: kind = PXDM_KIND_PRINT; break;
    }
    if (kind == PXDM_KIND_DOCBOX) {
      if (!docBox(p, dest)) return nullptr;
    } else {
      dest = outputTray(p);
    }
    // Packs setting 0x01C3 into the low byte and 0x01C4 into the high one, the order in which
    // pxdm_ReadyEx unpacks them.
    if (kind == PXDM_KIND_DELAYED)
      delayed = static_cast<WORD>((num(p, 0x01C3) & 0xFF) | (num(p, 0x01C4) & 0xFF) << 8);
  }
  DWORD value = mode == 0 ? static_cast<DWORD>(num(p, 0x0140)) : 0;
  HZDM h = nullptr;
  char id[PXDM_COMBINED_BYTES] = {};
  if (pxdm_ReadyEx(&h, id, mode, value, 0, kind, port.c_str(), document.c_str(), dest.c_str(), printer.c_str(),
                   user.c_str(), 0, r1, r2, delayed) != PXDM_OK)
    return nullptr;
  memset(combinedId, 0, PXDM_ID_BYTES);
  memcpy(combinedId, id, sizeof id);
  return h;
}

size_t pxdm_GetStrLen(LPCSTR text) { return text ? strlen(text) : 0; }

// Copies the whole text or nothing: a capacity of 8 takes up to 7 characters, and a longer text
// leaves dst unchanged.
int pxdm_CopyStr(char *dst, size_t capacity, LPCSTR src) {
  if (!dst || !src || capacity == 0) return 0;
  size_t n = strlen(src);
  if (n >= capacity) return 0;
  memcpy(dst, src, n + 1);
  return 1;
}

int pxdm_AppendStr(char *dst, size_t capacity, LPCSTR src) {
  if (!dst || !src) return 0;
  // The search for the end stays within capacity, so a buffer without a NUL is refused, as is a
  // capacity of 0.
  size_t have = strnlen(dst, capacity);
  if (have >= capacity) return 0;
  return pxdm_CopyStr(dst + have, capacity - have, src);
}

}  // extern "C"
