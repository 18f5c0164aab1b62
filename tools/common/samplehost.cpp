/*
 * Stages the sample driver's files, installs the driver and prepares a printer that uses it.
 * InstallDriver collects the files for the chosen model with StageFile and passes the stage to the
 * host's installer. InitializePrinter and MakePrinterDevmode then call entry points exported by
 * the driver's UI module, so the caller must have loaded that module first. Failures come back as
 * false, null or an empty path, and InstallDriver also gives a reason in text.
 */
#include "samplehost.h"

#include <unistd.h>

#include <vector>

#include "win/host.h"
#include "win/hostspool.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace fs = std::filesystem;

namespace samplehost {

fs::path BinDir() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return fs::path();
  // readlink writes no NUL; the buffer was offered one byte short to leave room for this one.
  exe[n] = 0;
  return fs::path(exe).parent_path();
}

void StageFile(const fs::path &from, const fs::path &to, std::error_code *ec) {
  ec->clear();
  // A hard link cannot be made over an existing name, and overwriting an old link in place would
  // change the build's own file. A failed removal is ignored, as the steps below report what
  // matters.
  fs::remove(to, *ec);
  ec->clear();
  fs::create_hard_link(from, to, *ec);
  if (!*ec) return;
  ec->clear();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, *ec);
}

bool InstallDriver(const fs::path &bin, const fs::path &stage, LPCWSTR driverName, std::string *err, Model model) {
  struct F {
    fs::path dir;
    const char *name;
  };
  const fs::path models = bin.parent_path() / "samples" / "models";
  const bool fax = model == kFax;
  std::vector<F> files = {{bin, "orvukm.so"},  {bin, "orvuui.so"},   {bin, "orvuum.so"}, {bin, "orvujdm.so"},
                          {bin, "orvures.zrs"}, {bin, "ORVULM.so"},  {models, "ORVUC5R.so"}};
  if (fax) {
    files.insert(files.end(), {{models, "ORVUF550.DDD"}, {models, "ORVUF55L.DDD"}, {models, "ORVUZJ.so"}});
  } else {
    files.insert(files.end(), {{models, "ORVUC550.DDD"}, {models, "ORVUC55L.DDD"}, {models, "ORVUIE.so"},
                            {models, "ORVUDC.so"}, {models, "ORVUZJ.so"}});
  }
  std::error_code ec;
  fs::create_directories(stage, ec);
  for (const F &f : files) {
    ec.clear();
    const fs::path from = f.dir / f.name;
    if (fs::exists(from)) StageFile(from, stage / f.name, &ec);
    if (ec || !fs::exists(from)) {
      *err = "missing " + (f.dir / f.name).string() + " (build everything first)";
      return false;
    }
  }
  HOST_DRIVER_W d{};
  d.pName = driverName;
  std::string stageDir = stage.string();
  // d only borrows this pointer, so stageDir has to live until HostInstallDriver returns.
  d.sourceDir = stageDir.c_str();
  d.pDriverPath = u"orvukm.dll";
  d.pConfigFile = u"orvuui.dll";
  d.pDataFile = fax ? u"ORVUF550.DDD" : u"ORVUC550.DDD";
  // The string list's own NULs end each name; the list ends with two.
  static const char16_t kC550Files[] =
      u"ORVUC55L.DDD\0ORVUC5R.DLL\0ORVUIE.DLL\0ORVUDC.DLL\0ORVUZJ.DLL\0orvuum.dll\0orvujdm.dll\0orvures.zrs\0ORVULM.dll\0";
  static const char16_t kFaxFiles[] =
      u"ORVUF55L.DDD\0ORVUC5R.DLL\0ORVUZJ.DLL\0orvuum.dll\0orvujdm.dll\0orvures.zrs\0ORVULM.dll\0";
  d.pDependentFiles = fax ? kFaxFiles : kC550Files;
  d.pMonitorName = u"ORVULM";
  d.linkFiles = TRUE;  // the stage holds the build's own files
  if (!HostInstallDriver(&d)) {
    *err = "cannot install the driver (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

const DRIVER_INFO_2W *PrinterDriver(HANDLE printer, std::vector<BYTE> *buf) {
  DWORD needed = 0;
  // This call passes no buffer and only asks for the size. The second call fills buf, and the
  // returned record points into it, so it is valid only while buf is left alone.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  buf->assign(needed ? needed : 1, 0);
  if (!GetPrinterDriverW(printer, nullptr, 2, buf->data(), needed, &needed)) return nullptr;
  return reinterpret_cast<const DRIVER_INFO_2W *>(buf->data());
}

void InitializePrinter(HMODULE ui, LPCWSTR printer) {
  constexpr int kPrinterEventInitialize = 3;
  using PFN = BOOL(WINAPI *)(LPWSTR, int, DWORD, LPARAM);
  if (auto ev = reinterpret_cast<PFN>(GetProcAddress(ui, "DrvPrinterEvent")))
    ev(const_cast<LPWSTR>(printer), kPrinterEventInitialize, 0, 0);
}

bool MakePrinterDevmode(HMODULE ui, LPCWSTR printer) {
  constexpr DWORD kCdmDriverDefault = 4;
  using PFN = BOOL(WINAPI *)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
  auto convert = reinterpret_cast<PFN>(GetProcAddress(ui, "DrvConvertDevMode"));
  if (!convert) return false;
  std::vector<BYTE> dm(0x4000, 0);
  // Goes in as the room available and is then used as the number of bytes to store.
  LONG size = static_cast<LONG>(dm.size());
  if (!convert(const_cast<LPWSTR>(printer), nullptr, reinterpret_cast<PDEVMODEW>(dm.data()), &size, kCdmDriverDefault))
    return false;
  // Everything up to the matching FALSE runs without an early return, so the system identity is
  // dropped on failure too.
  HostSetRunAsSystem(TRUE);
  HKEY k = nullptr;
  std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + printer;
  bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k) == 0 &&
            RegSetValueExW(k, u"Default DevMode", 0, REG_BINARY, dm.data(), static_cast<DWORD>(size)) == 0;
  if (k) RegCloseKey(k);
  HostSetRunAsSystem(FALSE);
  return ok;
}

}  // namespace samplehost
