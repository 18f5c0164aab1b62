// A printer of the sample model in a fresh host root, for the fuzz targets
// that run over the DEVMODE core: the model installed as a driver, a
// stand-in deliverable that binds the settings DLL, the model file open.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cddd.h"
#include "core/resstr.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "tests/fuzz/scratch.h"
#include "tests/support/sampleprinter.h"
#include "tools/dddc.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winddiui.h"
#include "win/winspool.h"

namespace fuzzprinter {

inline std::string BuildDir() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) abort();
  exe[n] = 0;
  std::string dir(exe);
  dir.resize(dir.rfind('/'));            // build/fuzz
  return dir.substr(0, dir.rfind('/'));  // build
}

inline void Install(LPCWSTR name, const std::string &dir, LPCWSTR data, LPCWSTR deps) {
  HOST_DRIVER_W d{};
  d.pName = name;
  d.sourceDir = dir.c_str();
  d.pDataFile = data;
  d.pDependentFiles = deps;
  if (!HostInstallDriver(&d)) abort();
}

// The sample printer over the build's sample model.
inline bool InstallSample(HANDLE *printer) {
  std::string models = BuildDir() + "/samples/models";
  return sampleprinter::Install({models.c_str()}) && sampleprinter::Open(printer);
}

// boundDll: the stand-in deliverable in the build's bin folder, "x.dll".
inline std::string ScratchDir(const char *prefix) { return fuzzscratch::Dir(prefix); }

inline bool Setup(const char *rootPrefix, const char16_t *boundDll, PFINFO *f, HANDLE *printer) {
  std::string root = ScratchDir(rootPrefix);
  if (root.empty() || !HostSetRoot(root.c_str())) return false;
  // The resource file beside the deliverables, as an installation has it:
  // without it every string the user-interface DLL asks for would look for
  // the file again.
  std::u16string deps = u"orvujdm.dll";
  deps.push_back(u'\0');
  deps += u"orvures.zrs";
  deps.push_back(u'\0');
  Install(u"Bindings", BuildDir() + "/bin", boundDll, deps.c_str());
  if (!InstallSample(printer)) return false;
  // A library the driver loads and frees again within an input stays
  // loaded: the fuzzer reads every instrumented module's coverage counters
  // after each input, and those of a module unloaded are gone.
  if (!LoadLibraryW(sampleprinter::InDriverDir(u"ORVUZJ.dll").c_str())) return false;
  resource_startToUse(nullptr, sampleprinter::InDriverDir(u"orvuui.dll").c_str());
  HMODULE m = LoadLibraryW(sampleprinter::InDriverDir(boundDll).c_str());
  if (!m || ddm_AccessInit(m) != 1) return false;
  // The user-interface DLL initialises the printer when the spooler adds it
  // (its printer data, forms and per-user settings stored), so that an
  // entry point reads them as it does on an installed printer instead of
  // building them anew at every call.
  using PrinterEvent = BOOL(WINAPI *)(LPWSTR, int, DWORD, LPARAM);
  if (auto event = reinterpret_cast<PrinterEvent>(GetProcAddress(m, "DrvPrinterEvent"))) {
    HostSetRunAsSystem(TRUE);
    event(const_cast<LPWSTR>(sampleprinter::kPrinter), PRINTER_EVENT_INITIALIZE, 0, 0);
    HostSetRunAsSystem(FALSE);
  }
  // The printer's ID, as the first user with the right to change it leaves
  // it: without it every look-up of a user's key makes one anew and fails
  // to store it (the fuzzing user has no such right).
  HANDLE full = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  BYTE id[PRNID_SIZE];
  HostSetRunAsSystem(TRUE);
  bool hasId = OpenPrinterW(const_cast<LPWSTR>(sampleprinter::kPrinter), &full, &all) &&
               (getPRNID(full, id) || (CrUsrReg_KvzCreatePRNID(full, id) && setPRNID(full, id)));
  if (full) ClosePrinter(full);
  HostSetRunAsSystem(FALSE);
  if (!hasId) return false;
  *f = cddd_Open(*printer);
  return *f != nullptr;
}

// Settings the sample model leaves out (under record numbers it does not
// use), with values of every kind the reader knows: a font, an empty font
// and a short one, strings empty and unterminated, a float range, a group
// reference, an empty word and a word of eight bytes. The DEVMODE core
// holds a DEVMODE against them as against any model.
inline const char kVariantOptions[] = R"(
docoption 0x0130 { name = "Font" display = 1 default = 1 items = [9901, 9902, 9903] }
docitem 9901 { name = "Set" value = font hex"%LOGFONT%" }
docitem 9902 { name = "Empty" value = typed(9, 0, hex"") }
docitem 9903 { name = "Short" value = typed(9, 4, hex"01020304") }
docoption 0x0131 { name = "Text" display = 6 default = 2 items = [9911, 9912, 9913] }
docitem 9911 { name = "Plain" value = str "abc" }
docitem 9912 { name = "None" value = typed(6, 0, hex"") }
docitem 9913 { name = "Open" value = typed(6, 4, hex"41004200") }
docoption 0x0113 { name = "Float Range" display = 4 default = 3 items = [9921, 9922, 9923] }
docitem 9921 { name = "Low" value = float 0.5 }
docitem 9922 { name = "High" value = float 2.5 }
docitem 9923 { name = "Step" value = float 0.25 }
docoption 0x0146 { name = "Grouped" display = 1 default = 1 items = [9931, 9932] }
docitem 9931 { name = "Group" value = group 99 }
docitem 9932 { name = "Zero" value = typed(3, 0, hex"") }
docoption 0x0114 { name = "Wide" display = 4 default = 1 items = [9941, 9942] }
docitem 9941 { name = "Long" value = typed(2, 8, hex"0102030405060708") }
docitem 9942 { name = "Byte" value = byte 7 }
group 99 { first = 1 type = word size = 2 values = [3, 5, 7] }
)";

inline std::string Replaced(std::string s, const std::string &from, const std::string &to) {
  size_t at = s.find(from);
  if (at == std::string::npos) abort();
  return s.replace(at, from.size(), to);
}

// A second printer, "C550V", of the sample model with kVariantOptions
// added, compiled from the sample's source under files of its own names.
// Needs Setup first (the resource DLL and the settings binding).
inline bool SetupVariant(PFINFO *f, HANDLE *printer) {
  // The source tree, as the build's cache names it.
  std::ifstream cache(BuildDir() + "/CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  std::string line, models;
  while (models.empty() && std::getline(cache, line))
    if (line.compare(0, key.size(), key) == 0) models = line.substr(key.size()) + "/samples/models";
  std::ifstream in(models + "/orvuc550.ddds", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A LOGFONTW: height -12, weight 400, face "Orvu".
  std::string src = text.str(), logfont = "f4ffffff" + std::string(24, '0') + "90010000" + std::string(16, '0');
  logfont += "4f00720076007500";
  logfont += std::string(2 * sizeof(LOGFONTW) - logfont.size(), '0');
  std::string options = Replaced(kVariantOptions, "%LOGFONT%", logfont);
  src = Replaced(src, "file \"ORVUC550.DDD\"", "file \"ORVUXV50.DDD\"");
  src = Replaced(src, "linked \"ORVUC55L.DDD\"", "linked \"ORVUXV5L.DDD\"");
  src = Replaced(src, "file \"ORVUC55L.DDD\"", options + "file \"ORVUXV5L.DDD\"");
  std::vector<dddc::OutputFile> files;
  std::string error, dir = ScratchDir("orvu-variant");
  if (dir.empty() || !dddc::Compile(src, models, &files, &error)) {
    fprintf(stderr, "the variant model: %s\n", error.c_str());
    return false;
  }
  for (const dddc::OutputFile &o : files) {
    std::ofstream(dir + "/" + o.name, std::ios::binary)
        .write(reinterpret_cast<const char *>(o.bytes.data()), std::streamsize(o.bytes.size()));
  }
  Install(u"Orvu C550 Variant", dir, u"ORVUXV50.DDD", u"ORVUXV5L.DDD\0");
  HOST_PRINTER_W p{};
  p.pPrinterName = u"C550V";
  p.pDriverName = u"Orvu C550 Variant";
  if (!HostAddPrinter(&p) || !OpenPrinterW(const_cast<LPWSTR>(u"C550V"), printer, nullptr)) return false;
  *f = cddd_Open(*printer);
  return *f != nullptr;
}

}  // namespace fuzzprinter
