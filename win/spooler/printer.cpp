// The printer store and printer handles: HostAddPrinter, HostDeletePrinter,
// OpenPrinterW/A, ClosePrinter, GetPrinterW (levels 1, 2, 4, 5) and
// EnumPrintersW/A.
//
// A printer is its registry key (see spool_printer.h) with the values
// Windows keeps there: "Name", "Share Name", "Port", "Printer Driver",
// "Description", "Location", "Separator File", "Print Processor",
// "Datatype", "Parameters", "Attributes", "Priority", "Default Priority",
// "StartTime", "UntilTime", "Status" and "Default DevMode".
//
// A printer handle is a heap record with a signature, valid only while it
// is in the live set; it records the rights OpenPrinterW granted.
#include <mutex>
#include <set>
#include <vector>

#include "jobpack.h"
#include "registry/hostreg.h"
#include "spool_printer.h"
#include "spool_util.h"
#include "win/host.h"
#include "win/hostspool.h"

namespace spool {

namespace {

// OpenPrinterW stamps this value into each record and ClosePrinter clears it. Lookups check it
// after they have found the pointer in the live set.
constexpr DWORD kPrinterSig = 0x48525250;  // "PRRH"

// Holds the printer's name and not its settings, so a query through the handle loads the record by
// name each time. The access mask is fixed when the handle is opened.
struct PrinterHandle {
  DWORD sig = kPrinterSig;
  std::u16string name;
  ACCESS_MASK access = 0;
};

// The set owns the records: OpenPrinterW inserts them and ClosePrinter erases and deletes them,
// both under the lock. A record may be read only while the lock is held.
struct Handles {
  std::mutex lock;
  std::set<PrinterHandle *> live;
};

Handles &H() {
  static Handles *h = new Handles;
  return *h;
}

std::u16string PrinterPath(const std::u16string &name) { return std::u16string(kPrintersKey) + u"\\" + name; }

LONG SetStr(HKEY k, LPCWSTR value, const std::u16string &s) {
  // The size is in bytes and includes the terminator, as REG_SZ expects: "RAW" is stored as (3 +
  // 1) * 2 = 8 bytes.
  return RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE *>(s.c_str()),
                        DWORD((s.size() + 1) * sizeof(WCHAR)));
}

LONG SetDword(HKEY k, LPCWSTR value, DWORD v) {
  return RegSetValueExW(k, value, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v);
}

// Rights asked for, generic ones mapped as the spooler maps them.
ACCESS_MASK MapAccess(ACCESS_MASK a) {
  // The generic bits add the printer rights first and are stripped afterwards, so the granted mask
  // holds specific rights only. GENERIC_READ alone becomes PRINTER_READ.
  if (a & GENERIC_READ) a |= PRINTER_READ;
  if (a & GENERIC_WRITE) a |= PRINTER_WRITE;
  if (a & GENERIC_EXECUTE) a |= PRINTER_EXECUTE;
  if (a & GENERIC_ALL) a |= PRINTER_ALL_ACCESS;
  a &= ~ACCESS_MASK(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  // A caller that asks for nothing, as with a null pDefault in OpenPrinterW, gets the right to use
  // the printer.
  return a ? a : ACCESS_MASK(PRINTER_ACCESS_USE);
}

// Rights only an administrator gets on a printer.
constexpr ACCESS_MASK kAdminRights = PRINTER_ACCESS_ADMINISTER | DELETE | WRITE_DAC | 0x00080000L /* WRITE_OWNER */;

// True when no bit lies outside the printer rights and SYNCHRONIZE. It expects a mask from
// MapAccess, since generic bits would count as unknown here.
bool Known(ACCESS_MASK a) { return (a & ~ACCESS_MASK(PRINTER_ALL_ACCESS | 0x00100000L /* SYNCHRONIZE */)) == 0; }

}  // namespace

// The name becomes one registry key component under the printers key, so a backslash, which would
// split it into two keys, is refused along with control characters.
bool NameUsable(LPCWSTR name) {
  size_t n = 0;
  // The loop stops at the terminator or at the first character that rules the name out, and
  // name[n] tells which. A name of 220 characters ends on its terminator and passes; with 221 the
  // break at n = 220 leaves a character there and it fails.
  for (; name && name[n]; ++n)
    if (name[n] == u'\\' || name[n] < 0x20 || name[n] == 0x7F || n >= 220) break;
  if (!name || n == 0 || name[n]) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  return true;
}

namespace {

// Strings lose their terminator; a list keeps its inner ones.
void TrimString(DWORD type, std::u16string &s) {
  // A list stored as "a\0b\0\0" becomes "a\0b\0": the closing empty string goes, while the
  // terminator of the last item stays. An empty list, a lone terminator, becomes an empty string.
  if (type == REG_MULTI_SZ) {
    while (s.size() >= 2 && s[s.size() - 1] == 0 && s[s.size() - 2] == 0) s.pop_back();
    if (s == std::u16string(1, u'\0')) s.clear();
  } else {
    // Registry strings may come with or without a terminator, so the text is cut at the first one
    // if there is one.
    size_t z = s.find(u'\0');
    if (z != std::u16string::npos) s.resize(z);
  }
}

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

// Reads one string value from an open key. On failure *out is empty and the result is false; no
// last error is set here.
bool RegGetString(HKEY k, LPCWSTR value, std::u16string *out) {
  out->clear();
  // Most strings fit the first guess: one registry transaction, not one for
  // the size and one for the bytes.
  std::u16string s(MAX_PATH, u'\0');
  DWORD type = 0, cb = DWORD(s.size() * sizeof(WCHAR));
  LONG rc = RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(s.data()), &cb);
  // The value can grow between two queries, so a size that was just reported may already be too
  // small. Four retries bound the loop, and a value that is not a string is not fetched again.
  for (int tries = 0; rc == ERROR_MORE_DATA && IsString(type) && tries < 4; ++tries) {
    // cb is now the size in bytes that the registry asked for. The extra unit covers an odd size:
    // 7 bytes give 3 + 1 units, or 8 bytes.
    s.assign(cb / sizeof(WCHAR) + 1, u'\0');
    cb = DWORD(s.size() * sizeof(WCHAR));
    rc = RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(s.data()), &cb);
  }
  if (rc != ERROR_SUCCESS || !IsString(type)) return false;
  // cb now holds the bytes really read, so the unused tail of the guess is dropped before
  // trimming.
  s.resize(cb / sizeof(WCHAR));
  TrimString(type, s);
  *out = std::move(s);
  return true;
}

// Called once for each value of the key, with ctx pointing at values_. Name and data are copied
// with their given lengths, so neither needs a terminator and data may hold zero bytes.
BOOL KeyValues::Take(void *ctx, LPCWSTR name, DWORD n, DWORD type, const BYTE *data, DWORD size) {
  static_cast<std::vector<Value> *>(ctx)->push_back(
      {std::u16string(name, n), type, std::string(reinterpret_cast<const char *>(data), size)});
  return TRUE;
}

// The callback appends to values_ while rc_ is being initialized. Members are initialized in
// declaration order, so values_ must be declared before rc_ in the class.
KeyValues::KeyValues(HKEY k) : rc_(HostRegReadValues(k, Take, &values_)) {}

KeyValues::KeyValues(HKEY root, const std::u16string &path)
    : rc_(HostRegReadSubKeyValues(root, path.c_str(), Take, &values_)) {}

// Finds a value by name without regard to case. The pointer returned leads into values_, so it
// must not outlive this object; null means there is no such value, and *type is then left alone.
const std::string *KeyValues::Bytes(LPCWSTR value, DWORD *type) const {
  // Case folds letter for letter: names of another length, or with a pair
  // of plain ASCII characters that differ by more than case, never match.
  // Compared from the end: a driver's names share long heads ("PrinterData1",
  // "PrinterData2", ...).
  const size_t n = std::char_traits<char16_t>::length(value);
  // A cheap filter ahead of lstrcmpiW, which has the final word. It may let a wrong name through
  // but must not reject one that lstrcmpiW would accept.
  auto maybe = [&](const std::u16string &name) {
    if (name.size() != n) return false;
    for (size_t i = n; i-- > 0;) {
      char16_t a = name[i], b = value[i];
      // A pair with a character outside ASCII is not judged here, since its case rules belong to
      // lstrcmpiW.
      if (a == b || a >= 0x80 || b >= 0x80) continue;
      if (a >= u'a' && a <= u'z') a = char16_t(a - 32);
      if (b >= u'a' && b <= u'z') b = char16_t(b - 32);
      if (a != b) return false;
    }
    return true;
  };
  for (const Value &v : values_)
    if (maybe(v.name) && lstrcmpiW(v.name.c_str(), value) == 0) {
      *type = v.type;
      return &v.data;
    }
  return nullptr;
}

bool KeyValues::String(LPCWSTR value, std::u16string *out) const {
  out->clear();
  DWORD type = 0;
  const std::string *b = Bytes(value, &type);
  if (!b || !IsString(type)) return false;
  // The bytes are copied into 16-bit units because a std::string buffer is not typed or aligned as
  // char16_t. An odd last byte is dropped.
  std::u16string s(b->size() / sizeof(WCHAR), u'\0');
  memcpy(s.data(), b->data(), s.size() * sizeof(WCHAR));
  TrimString(type, s);
  *out = std::move(s);
  return true;
}

DWORD KeyValues::Dword(LPCWSTR value, DWORD dflt) const {
  DWORD type = 0, v = 0;
  const std::string *b = Bytes(value, &type);
  // A missing value, another type and a wrong size all give the default, so a caller cannot tell a
  // damaged value from an absent one.
  if (!b || type != REG_DWORD || b->size() != sizeof v) return dflt;
  memcpy(&v, b->data(), sizeof v);
  return v;
}

// The same rule as KeyValues::Dword for a caller that has an open key and needs one value only.
DWORD RegGetDword(HKEY k, LPCWSTR value, DWORD dflt) {
  DWORD type = 0, v = 0, cb = sizeof v;
  if (RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &cb) != ERROR_SUCCESS ||
      type != REG_DWORD || cb != sizeof v)
    return dflt;
  return v;
}

// Returns the registry's error code and sets no last error itself. On success the caller owns *out
// and must close it.
LONG PrinterKeyOpen(const std::u16string &name, bool dataKey, bool write, HKEY *out) {
  std::u16string path = PrinterPath(name);
  if (dataKey) path += std::u16string(u"\\") + kDataKey;
  REGSAM sam = write ? KEY_ALL_ACCESS : KEY_READ;
  // The data subkey is created if it is absent when it is opened for writing. Other requests open
  // what exists, so asking for a missing printer's own key fails instead of creating it.
  if (dataKey && write)
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, sam, nullptr, out, nullptr);
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, sam, out);
}

namespace {

// Builds the record in a local and moves it out at the end, so *out is unchanged when the read
// fails.
bool PrinterRead(LPCWSTR name, PrinterRec *out) {
  HKEY k = nullptr;
  if (PrinterKeyOpen(name, false, false, &k) != ERROR_SUCCESS) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  PrinterRec r;
  // All values are read in one pass and the key is closed at once; the lookups below work on the
  // copies in kv.
  const KeyValues kv(k);
  RegCloseKey(k);
  if (!kv.ok()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  // A key without a usable "Name" takes the name it was asked for by, so a record always has one.
  if (!kv.String(u"Name", &r.name) || r.name.empty()) r.name = name;
  kv.String(u"Share Name", &r.share);
  kv.String(u"Port", &r.port);
  kv.String(u"Printer Driver", &r.driver);
  kv.String(u"Description", &r.comment);
  kv.String(u"Location", &r.location);
  kv.String(u"Separator File", &r.sepFile);
  kv.String(u"Print Processor", &r.printProcessor);
  kv.String(u"Datatype", &r.datatype);
  kv.String(u"Parameters", &r.parameters);
  // The defaults here and below serve keys that lack a value, such as a printer from AddPrinter,
  // which writes no "Default Priority", "StartTime" or "UntilTime".
  r.attributes = kv.Dword(u"Attributes", PRINTER_ATTRIBUTE_LOCAL);
  r.priority = kv.Dword(u"Priority", 1);
  r.defaultPriority = kv.Dword(u"Default Priority", 0);
  r.startTime = kv.Dword(u"StartTime", 0);
  r.untilTime = kv.Dword(u"UntilTime", 0);
  r.status = kv.Dword(u"Status", 0);
  DWORD type = 0;
  const std::string *dm = kv.Bytes(u"Default DevMode", &type);
  if (dm && type == REG_BINARY) {
    r.devmode = *dm;
    const size_t cb = r.devmode.size();
    // A stored DEVMODE is used only when its own sizes agree with it.
    WORD size = 0, extra = 0;
    // Both size fields lie before dmFields, so a blob that reaches that offset is long enough to
    // read them. A shorter one leaves size at 0 and is dropped below.
    if (cb >= offsetof(DEVMODEW, dmFields)) {
      memcpy(&size, r.devmode.data() + offsetof(DEVMODEW, dmSize), 2);
      memcpy(&extra, r.devmode.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
    }
    // The public part plus the driver's part must fill the blob exactly: dmSize 220 and
    // dmDriverExtra 100 need 320 bytes, and 319 or 321 leave the record without a DEVMODE.
    if (size < offsetof(DEVMODEW, dmFields) || uint64_t(size) + extra != cb) r.devmode.clear();
  }
  *out = std::move(r);
  return true;
}

}  // namespace

bool MachineStamp(ULONGLONG *stamp) { return HostRegMachineChangeStamp(stamp) == ERROR_SUCCESS; }

// Returns the record kept for this name, with PrinterRead as the loader. A refused name or a
// failed read gives null. The record is shared and const, so a caller that wants to change it
// copies it through PrinterLoad.
std::shared_ptr<const PrinterRec> PrinterShared(LPCWSTR name) {
  if (!NameUsable(name)) return nullptr;
  static auto *kept = new KeptByName<PrinterRec>;
  return kept->Get(name, [&]() -> std::shared_ptr<const PrinterRec> {
    auto r = std::make_shared<PrinterRec>();
    return PrinterRead(name, r.get()) ? r : nullptr;
  });
}

bool PrinterLoad(LPCWSTR name, PrinterRec *out) {
  std::shared_ptr<const PrinterRec> r = PrinterShared(name);
  if (r) *out = *r;
  return r != nullptr;
}

bool PrinterDriverName(LPCWSTR name, std::u16string *driver) {
  if (!NameUsable(name)) return false;
  // Asked for at every look at the printer's model: the kept record serves.
  std::shared_ptr<const PrinterRec> r = PrinterShared(name);
  if (r) *driver = r->driver;
  return r != nullptr;
}

// Turns a handle into its name and access rights; either output may be null. Both are copied under
// the lock, because ClosePrinter may delete the record as soon as the lock is released.
bool PrinterFromHandle(HANDLE h, std::u16string *name, ACCESS_MASK *access) {
  Handles &hs = H();
  std::lock_guard<std::mutex> g(hs.lock);
  // The pointer is looked up by value before it is followed, so a closed or made-up handle is not
  // dereferenced.
  auto it = hs.live.find(static_cast<PrinterHandle *>(h));
  if (it == hs.live.end() || (*it)->sig != kPrinterSig) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (name) *name = (*it)->name;
  if (access) *access = (*it)->access;
  return true;
}

// Raises to the system account for the life of the object, and only when the user is not already
// an administrator. raised_ remembers that choice, so the destructor undoes just what this object
// did.
AsSpooler::AsSpooler() : raised_(!HostUserIsAdmin()) {
  if (raised_) HostSetRunAsSystem(TRUE);
}

AsSpooler::~AsSpooler() {
  if (raised_) HostSetRunAsSystem(FALSE);
}

// The common opening of a handle query. The order decides the error: a bad handle is reported
// before an unknown level, and that before a missing pcbNeeded.
bool QueryStart(HANDLE h, bool levelKnown, LPDWORD pcbNeeded, std::u16string *name) {
  if (!PrinterFromHandle(h, name, nullptr)) return false;
  if (!levelKnown) {
    SetLastError(ERROR_INVALID_LEVEL);
    return false;
  }
  if (!pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

bool AddPrinter(const HOST_PRINTER_W *p, bool needDriver) {
  if (!p || !NameUsable(p->pPrinterName)) {
    // NameUsable has set its own error for a bad name; only the null record needs one here.
    if (!p) SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (needDriver && !DriverKnown(p->pDriverName)) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return false;
  }
  // Raised only after the arguments have passed, and held until return, so the rollback below runs
  // with the same rights as the writes.
  AsSpooler sys;
  HKEY k = nullptr;
  DWORD disp = 0;
  std::u16string path = PrinterPath(p->pPrinterName);
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp);
  // Creating the key doubles as the test for an existing printer: two callers with one name cannot
  // both see REG_CREATED_NEW_KEY. The existing key is closed and left untouched.
  if (rc == ERROR_SUCCESS && disp != REG_CREATED_NEW_KEY) {
    RegCloseKey(k);
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return false;
  }
  auto s = [](LPCWSTR v) { return v ? std::u16string(v) : std::u16string(); };
  // From here each step runs only if the ones before it succeeded, so rc ends up as the first
  // error.
  if (rc == ERROR_SUCCESS) rc = SetStr(k, u"Name", p->pPrinterName);
  if (rc == ERROR_SUCCESS) rc = SetStr(k, u"Share Name", s(p->pShareName));
  if (rc == ERROR_SUCCESS) rc = SetStr(k, u"Port", s(p->pPortName));
  if (rc == ERROR_SUCCESS) rc = SetStr(k, u"Printer Driver", s(p->pDriverName));
  if (rc == ERROR_SUCCESS) rc = SetStr(k, u"Description", s(p->pComment));
  if (rc == ERROR_SUCCESS) rc = SetStr(k, u"Location", s(p->pLocation));
  if (rc == ERROR_SUCCESS) rc = SetStr(k, u"Print Processor", u"winprint");
  if (rc == ERROR_SUCCESS) rc = SetStr(k, u"Datatype", u"RAW");
  if (rc == ERROR_SUCCESS) rc = SetDword(k, u"Attributes", p->Attributes ? p->Attributes : PRINTER_ATTRIBUTE_LOCAL);
  if (rc == ERROR_SUCCESS) rc = SetDword(k, u"Priority", 1);
  if (rc == ERROR_SUCCESS) rc = SetDword(k, u"Status", 0);
  HKEY data = nullptr;
  if (rc == ERROR_SUCCESS)
    rc = RegCreateKeyExW(k, kDataKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &data, nullptr);
  if (data) RegCloseKey(data);
  if (k) RegCloseKey(k);
  // A failure part way removes the whole new key, so no half-written printer stays in the list. k
  // is already closed and serves only to show that the key was made.
  if (rc != ERROR_SUCCESS) {
    if (k) RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    SetLastError(DWORD(rc));
    return false;
  }
  return true;
}

}  // namespace spool

BOOL HostSpoolPrinterName(HANDLE printer, LPWSTR name, DWORD cch, LPDWORD needed) {
  std::u16string n;
  if (!spool::PrinterFromHandle(printer, &n, nullptr)) return FALSE;
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *needed = DWORD(n.size() + 1);
  // Sizes are in characters with the terminator: "Lab" needs 4. *needed is set before this test,
  // so a caller can ask for the size with a null buffer.
  if (!name || cch < n.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(name, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

using namespace spool;

namespace {

// Must count exactly the strings that PlacePrinter places for the same level, including the empty
// ones. A new string field has to be added to both.
void CountPrinter(Packer &pk, const PrinterRec &r, DWORD level) {
  switch (level) {
    case 1:
      pk.Count(r.name + u"," + r.driver + u"," + r.location);
      pk.Count(r.name);
      pk.Count(r.comment);
      break;
    case 2:
      for (auto *s : {&r.name, &r.share, &r.port, &r.driver, &r.comment, &r.location, &r.sepFile, &r.printProcessor,
                      &r.datatype, &r.parameters})
        pk.Count(*s);
      pk.Count(u"");  // server
      break;
    case 4: pk.Count(r.name); pk.Count(u""); break;
    case 5: pk.Count(r.name); pk.Count(r.port); break;
  }
}

// The 0 for an unknown level is also the level check of GetPrinterW and EnumPrintersW, so a new
// level starts here.
size_t RecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 5: return sizeof(PRINTER_INFO_5W);
  }
  return 0;
}

// Level 2 records carry their DEVMODE in the fixed part, after the records.
size_t DevmodeSpace(const PrinterRec &r, DWORD level) { return level == 2 ? (r.devmode.size() + 7) / 8 * 8 : 0; }

// Writes one record at `at`, with its strings placed through pk. Each record is built locally and
// copied, since the caller's byte buffer may not be aligned. devmodeAt is used at level 2 only.
void PlacePrinter(Packer &pk, const PrinterRec &r, DWORD level, LPBYTE at, LPBYTE devmodeAt) {
  switch (level) {
    case 1: {
      PRINTER_INFO_1W pi{};
      pi.Flags = PRINTER_ENUM_ICON8;
      // Name, driver and location joined by commas. Empty parts keep their commas: a printer "Lab"
      // without the other two reads "Lab,,".
      pi.pDescription = pk.Place(r.name + u"," + r.driver + u"," + r.location);
      pi.pName = pk.Place(r.name);
      pi.pComment = pk.Place(r.comment);
      memcpy(at, &pi, sizeof pi);
      break;
    }
    case 2: {
      PRINTER_INFO_2W pi{};
      pi.pPrinterName = pk.Place(r.name);
      pi.pShareName = pk.Place(r.share);
      pi.pPortName = pk.Place(r.port);
      pi.pDriverName = pk.Place(r.driver);
      pi.pComment = pk.Place(r.comment);
      pi.pLocation = pk.Place(r.location);
      pi.pSepFile = pk.Place(r.sepFile);
      pi.pPrintProcessor = pk.Place(r.printProcessor);
      pi.pDatatype = pk.Place(r.datatype);
      pi.pParameters = pk.Place(r.parameters);
      pi.pServerName = pk.Place(u"");
      // Without a stored DEVMODE the pointer stays null from the initializer, and DevmodeSpace has
      // reserved nothing.
      if (!r.devmode.empty()) {
        memcpy(devmodeAt, r.devmode.data(), r.devmode.size());
        pi.pDevMode = reinterpret_cast<LPDEVMODEW>(devmodeAt);
      }
      pi.Attributes = r.attributes;
      pi.Priority = r.priority;
      pi.DefaultPriority = r.defaultPriority;
      pi.StartTime = r.startTime;
      pi.UntilTime = r.untilTime;
      pi.Status = r.status;
      // The job count is asked for as the record is written; the other fields come from the loaded
      // record.
      pi.cJobs = JobCount(r.name);
      memcpy(at, &pi, sizeof pi);
      break;
    }
    case 4: {
      PRINTER_INFO_4W pi{};
      pi.pPrinterName = pk.Place(r.name);
      pi.pServerName = pk.Place(u"");
      pi.Attributes = r.attributes;
      memcpy(at, &pi, sizeof pi);
      break;
    }
    case 5: {
      PRINTER_INFO_5W pi{};
      pi.pPrinterName = pk.Place(r.name);
      pi.pPortName = pk.Place(r.port);
      pi.Attributes = r.attributes;
      // Fixed answers in milliseconds, 15 and 45 seconds, the same for each printer.
      pi.DeviceNotSelectedTimeout = 15000;
      pi.TransmissionRetryTimeout = 45000;
      memcpy(at, &pi, sizeof pi);
      break;
    }
  }
}

// Packs records of the given level for the printers in list.
BOOL PackPrinters(const std::vector<PrinterRec> &list, DWORD level, LPBYTE buf, DWORD cb, LPDWORD pcbNeeded) {
  size_t fixed = 0;
  // The fixed part is the records plus the DEVMODEs rounded up to 8 bytes. Two level 2 printers,
  // one with a 220-byte DEVMODE and one with none, need two records and 224 bytes.
  for (auto &r : list) fixed += RecordSize(level) + DevmodeSpace(r, level);
  Packer pk(buf, cb, fixed);
  for (auto &r : list) CountPrinter(pk, r, level);
  // The caller's buffer must not be written before this passes.
  if (!PackResult(pk, pcbNeeded)) return FALSE;
  // The DEVMODEs follow the whole array of records. dm moves on by the rounded size, as it was
  // counted in fixed, so each keeps its 8-byte step.
  LPBYTE dm = buf + list.size() * RecordSize(level);
  for (size_t i = 0; i < list.size(); ++i) {
    PlacePrinter(pk, list[i], level, buf + i * RecordSize(level), dm);
    dm += DevmodeSpace(list[i], level);
  }
  return TRUE;
}

// String fields of the A forms of the printer records.
const std::vector<size_t> &PrinterStrings(DWORD level) {
  static const std::vector<size_t> l1 = {offsetof(PRINTER_INFO_1W, pDescription), offsetof(PRINTER_INFO_1W, pName),
                                         offsetof(PRINTER_INFO_1W, pComment)};
  static const std::vector<size_t> l4 = {offsetof(PRINTER_INFO_4W, pPrinterName),
                                         offsetof(PRINTER_INFO_4W, pServerName)};
  static const std::vector<size_t> l5 = {offsetof(PRINTER_INFO_5W, pPrinterName), offsetof(PRINTER_INFO_5W, pPortName)};
  static const std::vector<size_t> none;
  // Level 2 has no list here and would yield the empty one; EnumPrintersA turns that level away
  // before it gets this far.
  return level == 1 ? l1 : level == 4 ? l4 : level == 5 ? l5 : none;
}

}  // namespace

extern "C" {

BOOL HostAddPrinter(const HOST_PRINTER_W *printer) { return AddPrinter(printer, true) ? TRUE : FALSE; }

// Adds a printer without asking whether its driver is known, unlike HostAddPrinter. The fields not
// set here are zero, which AddPrinter stores as empty strings and a local printer.
BOOL HostSpoolAddPrinter(LPCWSTR printerName, LPCWSTR portName, LPCWSTR driverName) {
  HOST_PRINTER_W p{};
  p.pPrinterName = printerName;
  p.pPortName = portName;
  p.pDriverName = driverName;
  return AddPrinter(&p, false) ? TRUE : FALSE;
}

BOOL HostDeletePrinter(LPCWSTR printerName) {
  if (!NameUsable(printerName)) return FALSE;
  AsSpooler sys;
  // Removes the printer's key with its subkeys, the data key included.
  LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::u16string(kPrintersKey) + u"\\" + printerName).c_str());
  if (rc != ERROR_SUCCESS) {
    // A missing key means there is no such printer, so the registry's "file not found" is reported
    // as a bad printer name.
    SetLastError(rc == ERROR_FILE_NOT_FOUND ? DWORD(ERROR_INVALID_PRINTER_NAME) : DWORD(rc));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  // Also covers a null, empty or ill-formed name: NameUsable refuses it inside and sets the error.
  const std::shared_ptr<const PrinterRec> r = PrinterShared(pPrinterName);
  if (!r) return FALSE;
  ACCESS_MASK want = MapAccess(pDefault ? pDefault->DesiredAccess : 0);
  if (!Known(want)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Tested on the mapped mask, so GENERIC_ALL, which becomes PRINTER_ALL_ACCESS, needs an
  // administrator just as PRINTER_ACCESS_ADMINISTER does.
  if ((want & kAdminRights) && !HostUserIsAdmin()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto *h = new PrinterHandle;
  // The handle keeps the name stored with the printer, which may differ in case from the one the
  // caller typed.
  h->name = r->name;
  h->access = want;
  Handles &hs = H();
  std::lock_guard<std::mutex> g(hs.lock);
  hs.live.insert(h);
  *phPrinter = h;
  return TRUE;
}

BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  std::u16string name = pPrinterName ? ToWide(pPrinterName) : std::u16string();
  PRINTER_DEFAULTSW d{};
  // Declared outside the block because d.pDatatype points into it until OpenPrinterW returns.
  std::u16string type;
  if (pDefault) {
    // A DEVMODE given here only sets a job's defaults, which nothing keeps yet.
    if (pDefault->pDatatype) type = ToWide(pDefault->pDatatype);
    d.pDatatype = pDefault->pDatatype ? type.data() : nullptr;
    d.DesiredAccess = pDefault->DesiredAccess;
  }
  // A null name or null defaults stay null, so OpenPrinterW applies its own rules to them.
  return OpenPrinterW(pPrinterName ? name.data() : nullptr, phPrinter, pDefault ? &d : nullptr);
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  // Outside the handle lock: the driver's close writes through the spooler.
  UmDocClose(hPrinter);
  Handles &hs = H();
  std::lock_guard<std::mutex> g(hs.lock);
  // Lookup and removal happen under one lock, so of two threads that close the same handle only
  // one finds it; the other gets ERROR_INVALID_HANDLE.
  auto it = hs.live.find(static_cast<PrinterHandle *>(hPrinter));
  if (it == hs.live.end() || (*it)->sig != kPrinterSig) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  PrinterHandle *h = *it;
  hs.live.erase(it);
  h->sig = 0;
  delete h;
  return TRUE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  std::u16string name;
  if (!QueryStart(hPrinter, RecordSize(Level) != 0, pcbNeeded, &name)) return FALSE;
  // A list of one, so that a single printer is packed by the same code as an enumeration.
  std::vector<PrinterRec> list(1);
  if (!PrinterLoad(name.c_str(), &list[0])) return FALSE;
  return PackPrinters(list, Level, pPrinter, cbBuf, pcbNeeded);
}

BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  if (!RecordSize(Level)) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Only the local machine is served: no name, or PRINTER_ENUM_NAME without one.
  if (Name && *Name) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  std::vector<PrinterRec> list;
  // With neither flag the list stays empty and the call succeeds with no printers. A printers key
  // that cannot be opened has the same result.
  if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, &k) == ERROR_SUCCESS) {
      WCHAR key[256];
      for (DWORD i = 0;; ++i) {
        DWORD cch = 256;
        LONG rc = RegEnumKeyExW(k, i, key, &cch, nullptr, nullptr, nullptr, nullptr);
        // A key name too long for the buffer is passed over, and i still moves on, so the loop
        // ends.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        PrinterRec r;
        // A printer that cannot be read, for instance because it was deleted during the loop, is
        // left out and does not fail the whole call.
        if (PrinterLoad(key, &r)) list.push_back(std::move(r));
      }
      RegCloseKey(k);
    }
  }
  if (!PackPrinters(list, Level, pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = DWORD(list.size());
  return TRUE;
}

BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned) {
  if (Level == 2) {
    HostStub("EnumPrintersA(level 2)");
    return FALSE;
  }
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  std::u16string name = Name ? ToWide(Name) : std::u16string();
  DWORD need = 0, count = 0;
  std::vector<BYTE> w;
  // The W list may grow between the two calls; ask until it fits.
  bool ok = false;
  // The first pass has an empty buffer and mostly learns the size; with no printers it can already
  // succeed. Each later pass uses the size the last one asked for.
  for (int tries = 0; tries < 4 && !ok; ++tries) {
    ok = EnumPrintersW(Flags, Name ? name.data() : nullptr, Level, w.data(), DWORD(w.size()), &need, &count);
    // Errors other than a short buffer, such as an unknown level, go straight to the caller with
    // the last error that EnumPrintersW set.
    if (!ok && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
    if (!ok) w.assign(need, 0);
  }
  if (!ok) return FALSE;
  // w.data() still holds the wide records, whose string fields PrinterStrings names by offset. The
  // caller's buffer is measured here for the first time, and a failure leaves *pcReturned at 0.
  if (!NarrowRecords(w.data(), count, RecordSize(Level), PrinterStrings(Level), pPrinterEnum, cbBuf, pcbNeeded))
    return FALSE;
  *pcReturned = count;
  return TRUE;
}

}  // extern "C"
