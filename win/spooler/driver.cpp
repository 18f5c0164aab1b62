// Printer drivers: HostInstallDriver, GetPrinterDriverW/A (levels 1 to 3)
// and GetPrinterDriverDirectoryW.
//
// A driver is its key under spool::kDriversKey with the values Windows
// keeps there: "Driver", "Data File", "Configuration File", "Help File",
// "Dependent Files" (REG_MULTI_SZ), "Monitor", "Datatype" (file names only)
// and "Version" (3). Its files lie in the driver directory.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "kernel/object.h"
#include "kernel/sys.h"
#include "spool_printer.h"
#include "spool_util.h"
#include "win/host.h"
#include "win/hostspool.h"

namespace spool {

namespace {

// The name is joined on unchecked; DriverLoad and HostInstallDriver pass it through NameUsable
// first.
std::u16string DriverPath(LPCWSTR name) { return std::u16string(kDriversKey) + u"\\" + name; }

// A file name that stays inside the driver directory.
bool PlainFileName(const std::u16string &n) {
  if (n.empty() || n == u"." || n == u"..") return false;
  for (char16_t c : n)
    if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
  return true;
}

// The file on disk for a recorded name: deliverables "x.dll" are "x.so".
std::u16string DiskName(const std::u16string &n) {
  // A bare ".dll" has no stem and is left alone. The extension is compared in lower case but the
  // stem keeps its own: "UI.DLL" gives "UI.so".
  if (n.size() > 4) {
    std::u16string ext = n.substr(n.size() - 4);
    for (auto &c : ext)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (ext == u".dll") return n.substr(0, n.size() - 4) + u".so";
  }
  return n;
}

// Copies sourceDir/<file> to the driver directory, or links it (link); a
// Windows error or 0. A linked file is made the root's own before the host
// writes it, so nothing written there reaches the source.
DWORD CopyIn(const char *sourceDir, const std::u16string &file, bool link) {
  // Only the file on disk gets the changed name; the registry values and the paths given to
  // callers keep the recorded one.
  std::u16string disk = DiskName(file);
  std::string src = std::string(sourceDir) + "/" + host::Utf16ToUtf8(disk.data(), disk.size());
  std::u16string dst = std::u16string(kDriverDir) + u"\\" + disk;
  char udst[4096];
  if (!HostPathToUnix(dst.c_str(), udst, sizeof udst)) return GetLastError();
  const host::Sys &sys = host::SysGet();
  std::string tmp = std::string(udst) + ".part";
  // A leftover from an interrupted linked install may be a second link to a source file: opening
  // it with O_TRUNC below would empty that source. A link also cannot be made over an existing
  // name.
  sys.unlink(tmp.c_str());
  DWORD err = 0;
  if (link) {
    int e = host::SysLinkOrCopy(src.c_str(), tmp.c_str());
    if (e) err = e == ENOENT ? DWORD(ERROR_FILE_NOT_FOUND) : host::SysErrorToWin(e);
  } else {
    int in = sys.open(src.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) return ERROR_FILE_NOT_FOUND;
    int out = sys.open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    err = out < 0 ? host::SysErrorToWin(errno) : 0;
    if (!err) {
      int e = host::SysCopyAll(in, out);
      if (e) err = host::SysErrorToWin(e);
    }
    sys.close(in);
    // The close stands before the test of err, so the file is closed after a failed copy too. Its
    // result counts because a write error may show only at close, but it does not replace an
    // earlier error.
    if (out >= 0 && sys.close(out) != 0 && !err) err = host::SysErrorToWin(errno);
    if (err && out >= 0) sys.unlink(tmp.c_str());
  }
  // The bytes are gathered under the ".part" name and take the final name in one step, so a reader
  // of the final name does not meet a half-copied file, and a failed copy leaves the previous one
  // in place.
  if (!err && sys.rename(tmp.c_str(), udst) != 0) err = host::SysErrorToWin(errno);
  // A rename between two links of one file leaves both.
  if (err || link) sys.unlink(tmp.c_str());
  return err;
}

// A text left null is handled as an empty one.
std::u16string Opt(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// The values as the registry has them: file names without a directory, and in deps several names
// parted by NULs, which FullList takes apart.
struct DriverRec {
  std::u16string name, driver, data, config, help, deps, monitor, datatype;
};

bool DriverRead(const std::u16string &name, DriverRec *out) {
  const KeyValues kv(HKEY_LOCAL_MACHINE, DriverPath(name.c_str()));
  // Only a missing key is a failure. The results of the reads below are not checked, so a driver
  // that lacks a value, such as a help file, still loads.
  if (!kv.ok()) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return false;
  }
  out->name = name;
  kv.String(u"Driver", &out->driver);
  kv.String(u"Data File", &out->data);
  kv.String(u"Configuration File", &out->config);
  kv.String(u"Help File", &out->help);
  kv.String(u"Dependent Files", &out->deps);
  kv.String(u"Monitor", &out->monitor);
  kv.String(u"Datatype", &out->datatype);
  return true;
}

// Asked for at every look at the printer's model and at every printer DC: the kept record is
// shared, not copied.
std::shared_ptr<const DriverRec> DriverLoad(const std::u16string &name) {
  if (name.empty() || !NameUsable(name.c_str())) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  // Allocated once and never freed, so no destructor runs on it at process exit.
  static auto *kept = new KeptByName<DriverRec>;
  return kept->Get(name.c_str(), [&]() -> std::shared_ptr<const DriverRec> {
    auto r = std::make_shared<DriverRec>();
    return DriverRead(name, r.get()) ? r : nullptr;
  });
}

// An empty name stays empty: with the directory put before it, a driver without a help file would
// seem to have the directory itself as one.
std::u16string Full(const std::u16string &file) {
  return file.empty() ? file : std::u16string(kDriverDir) + u"\\" + file;
}

// The dependent files as full paths, each ended by NUL (the packer adds
// the list's closing NUL).
std::u16string FullList(const std::u16string &deps) {
  std::u16string out;
  size_t at = 0;
  // For "a.dll", NUL, "b.dll", NUL, NUL (13 units) the names end at 5 and 11; the closing NUL at
  // 12 gives an empty piece, which is skipped, and at becomes 13, the end. A last name without its
  // NUL is taken up to the end of the text.
  while (at < deps.size()) {
    size_t z = deps.find(u'\0', at);
    if (z == std::u16string::npos) z = deps.size();
    if (z > at) out += Full(deps.substr(at, z - at)) + u'\0';
    at = z + 1;
  }
  return out;
}

// A size of 0 marks a level that is not supported; GetPrinterDriverW refuses the call on it.
size_t DriverRecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(DRIVER_INFO_1W);
    case 2: return sizeof(DRIVER_INFO_2W);
    case 3: return sizeof(DRIVER_INFO_3W);
  }
  return 0;
}

BOOL PackDriver(const DriverRec &d, DWORD level, LPBYTE buf, DWORD cb, LPDWORD pcbNeeded) {
  // Only the strings the level holds are built: a DC asks level 2 and no dependent files.
  const size_t nStrings = level == 1 ? 1 : level == 2 ? 5 : 9;
  // The order is that of the slots below, and each level takes a leading part of it: 1 string for
  // level 1, 5 for level 2, 9 for level 3.
  std::u16string f[9];
  f[0] = d.name;
  if (nStrings > 1) {
    f[1] = kEnvironment;
    f[2] = Full(d.driver);
    f[3] = Full(d.data);
    f[4] = Full(d.config);
  }
  if (nStrings > 5) {
    f[5] = Full(d.help);
    f[6] = FullList(d.deps);
    f[7] = d.monitor;
    f[8] = d.datatype;
  }
  Packer pk(buf, cb, DriverRecordSize(level));
  // Two passes over the same strings: they are all counted first, and nothing is placed in the
  // buffer until PackResult has accepted the size.
  for (size_t i = 0; i < nStrings; ++i) pk.Count(f[i]);
  if (!PackResult(pk, pcbNeeded)) return FALSE;
  // Filled in the level 3 layout at every level. Level 2 is its leading part, up to pConfigFile,
  // so a shorter copy of the same record serves it.
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  LPWSTR *slots[] = {&di.pName,     &di.pEnvironment,     &di.pDriverPath,  &di.pDataFile,      &di.pConfigFile,
                     &di.pHelpFile, &di.pDependentFiles, &di.pMonitorName, &di.pDefaultDataType};
  for (size_t i = 0; i < nStrings; ++i) *slots[i] = pk.Place(f[i]);
  // Level 1 is no leading part of level 3: it holds pName alone, while level 3 starts with
  // cVersion.
  if (level == 1)
    memcpy(buf, &di.pName, sizeof(DRIVER_INFO_1W));
  else
    memcpy(buf, &di, DriverRecordSize(level));
  return TRUE;
}

}  // namespace

// Goes through the same load as the queries, so a name that NameUsable refuses is simply unknown.
bool DriverKnown(LPCWSTR driverName) {
  return driverName && DriverLoad(driverName) != nullptr;
}

}  // namespace spool

using namespace spool;

extern "C" {

BOOL HostInstallDriver(const HOST_DRIVER_W *d) {
  if (!d || !d->sourceDir) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!NameUsable(d->pName)) return FALSE;
  std::vector<std::u16string> files;
  // Files that are null or empty are optional and are not copied.
  for (LPCWSTR f : {d->pDriverPath, d->pDataFile, d->pConfigFile, d->pHelpFile})
    if (f && *f) files.push_back(f);
  std::u16string deps;
  // Steps over each name and its NUL until it meets an empty one: for "a", NUL, "b", NUL, NUL it
  // stands at 0, 2 and 4, and stops there.
  for (LPCWSTR p = d->pDependentFiles; p && *p; p += std::char_traits<char16_t>::length(p) + 1) {
    files.push_back(p);
    deps += std::u16string(p) + u'\0';
  }
  // The list's closing NUL; without dependent files it is the whole value.
  deps += u'\0';
  // Every name is checked before the first copy, so a bad one fails the install with nothing
  // written.
  for (auto &f : files)
    if (!PlainFileName(f)) {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
  AsSpooler sys;
  // The files go before the key: a failed copy returns with the registry untouched, though files
  // copied before it stay in the directory.
  for (auto &f : files)
    if (DWORD e = CopyIn(d->sourceDir, f, d->linkFiles)) {
      SetLastError(e);
      return FALSE;
    }
  HKEY k = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, DriverPath(d->pName).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &k, nullptr);
  // Texts that were not given are written as empty strings, so installing over an older driver of
  // the same name clears its values.
  struct {
    LPCWSTR value;
    std::u16string text;
  } strs[] = {{u"Driver", Opt(d->pDriverPath)},          {u"Data File", Opt(d->pDataFile)},
              {u"Configuration File", Opt(d->pConfigFile)}, {u"Help File", Opt(d->pHelpFile)},
              {u"Monitor", Opt(d->pMonitorName)},         {u"Datatype", Opt(d->pDefaultDataType)}};
  // The first failure is kept in rc and skips all later writes. The sizes are in bytes with the
  // ending NUL: "RAW" takes 8.
  for (auto &s : strs)
    if (rc == ERROR_SUCCESS)
      rc = RegSetValueExW(k, s.value, 0, REG_SZ, reinterpret_cast<const BYTE *>(s.text.c_str()),
                          DWORD((s.text.size() + 1) * sizeof(WCHAR)));
  // No unit is added here, as deps already counts its NULs: "a" with its own NUL and the closing
  // one is 3 units, 6 bytes.
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExW(k, u"Dependent Files", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(deps.data()),
                        DWORD(deps.size() * sizeof(WCHAR)));
  DWORD version = 3;
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExW(k, u"Version", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&version), sizeof version);
  if (k) RegCloseKey(k);
  // Registry calls return their error instead of setting the last error, so it is passed on here.
  if (rc != ERROR_SUCCESS) {
    SetLastError(DWORD(rc));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  std::u16string name;
  if (!QueryStart(hPrinter, DriverRecordSize(Level) != 0, pcbNeeded, &name)) return FALSE;
  // Null or empty means the host's own environment; its name is compared without regard to case.
  if (pEnvironment && *pEnvironment && lstrcmpiW(pEnvironment, kEnvironment) != 0) {
    SetLastError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  std::u16string driver;
  if (!PrinterDriverName(name.c_str(), &driver)) return FALSE;
  // The shared pointer keeps the record alive until it is packed.
  std::shared_ptr<const DriverRec> d = DriverLoad(driver);
  return d && PackDriver(*d, Level, pDriverInfo, cbBuf, pcbNeeded);
}

BOOL WINAPI GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  std::u16string env = pEnvironment ? ToWide(pEnvironment) : std::u16string();
  DWORD need = 0;
  std::vector<BYTE> w;
  bool ok = false;
  // The first try has an empty buffer and learns the size, the second normally succeeds. The
  // others are for a record that grows between two calls; any error but a short buffer ends the
  // loop at once.
  for (int tries = 0; tries < 4 && !ok; ++tries) {
    ok = GetPrinterDriverW(hPrinter, pEnvironment ? env.data() : nullptr, Level, w.data(), DWORD(w.size()), &need);
    if (!ok && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
    if (!ok) w.assign(need, 0);
  }
  if (!ok) return FALSE;
  std::vector<size_t> strs = {offsetof(DRIVER_INFO_3W, pName)};
  if (Level >= 2) {
    // The level 3 offsets hold for level 2 as well, whose fields lie at the same places; level 1
    // needs its own.
    strs = {offsetof(DRIVER_INFO_3W, pName), offsetof(DRIVER_INFO_3W, pEnvironment),
            offsetof(DRIVER_INFO_3W, pDriverPath), offsetof(DRIVER_INFO_3W, pDataFile),
            offsetof(DRIVER_INFO_3W, pConfigFile)};
    if (Level == 3)
      for (size_t o : {offsetof(DRIVER_INFO_3W, pHelpFile), offsetof(DRIVER_INFO_3W, pDependentFiles),
                       offsetof(DRIVER_INFO_3W, pMonitorName), offsetof(DRIVER_INFO_3W, pDefaultDataType)})
        strs.push_back(o);
  } else {
    strs = {offsetof(DRIVER_INFO_1W, pName)};
  }
  // The field named last is a list of strings: its text does not end at the first NUL.
  return NarrowRecords(w.data(), 1, DriverRecordSize(Level), strs, pDriverInfo, cbBuf, pcbNeeded,
                       {offsetof(DRIVER_INFO_3W, pDependentFiles)});
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
  // No server may be named, only the local machine is answered for.
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (pEnvironment && *pEnvironment && lstrcmpiW(pEnvironment, kEnvironment) != 0) {
    SetLastError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::u16string dir = kDriverDir;
  DWORD need = DWORD((dir.size() + 1) * sizeof(WCHAR));
  // Set before the buffer is looked at, so a caller can ask for the size with no buffer. It counts
  // bytes, the ending NUL included.
  if (pcbNeeded) *pcbNeeded = need;
  if (!pDriverDirectory || cbBuf < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(pDriverDirectory, dir.c_str(), need);
  return TRUE;
}

}  // extern "C"
