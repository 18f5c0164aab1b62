/*
 * Sets up a PostScript printer from staged files and turns a job's settings into printer data and
 * a DEVMODE. PsStage fills the folder that PsInstallDriver installs from, and PsPrinterData and
 * PsJobDevmode each parse the PPD from that same folder, so staging comes first. Those two walk
 * the same settings and split them by KindOf: the first stores the printer-data values, the second
 * handles the other kinds. No state is kept between calls; a failure returns false with a text for
 * the caller.
 */
#include "psprinter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ppd.h"
#include "psdevmode.h"
#include "samplehost.h"
#include "win/hostps.h"
#include "win/hostspool.h"
#include "win/winspool.h"

namespace fs = std::filesystem;

namespace printjob {

const char16_t kPsPrinter[] = u"Orvu C550 PS";

namespace {

constexpr char16_t kPsDriver[] = u"Orvu C550 PS";

std::string Narrow(const std::u16string &s) {
  std::string r;
  for (char16_t c : s) r += c < 0x80 ? char(c) : '?';
  return r;
}

enum class Kind { Plugin, Core, Ppd, PrinterData, PclXl };

// `set` names: "$" options of the plug-ins' private DEVMODE, the core's
// "%" features, the PPD's features, the printer-data values of the
// PostScript driver ("OEM..." and the feature-keyword list). Numbered
// settings and other names belong to the PCL XL printer's model.
Kind KindOf(const Setting &s, const pscore::Ppd &ppd) {
  // A numbered setting is decided here, before its name is looked at.
  if (s.id) return Kind::PclXl;
  std::string name;
  for (char16_t c : s.name) name += c < 0x80 ? char(c) : '?';
  // An empty name is fine: name[0] is then the terminating zero and matches neither mark.
  if (name[0] == '$') return Kind::Plugin;
  if (name[0] == '%') return Kind::Core;
  // Asked before the prefixes below, so a PPD feature whose name begins with "OEM" still counts as
  // the PPD's.
  if (ppd.Find(name)) return Kind::Ppd;
  if (name.rfind("OEM", 0) == 0 || name.rfind("FeatureKeyword", 0) == 0) return Kind::PrinterData;
  return Kind::PclXl;
}

bool LoadPpd(const std::string &stageDir, pscore::Ppd *ppd, std::string *err) {
  std::ifstream f(fs::path(stageDir) / "KVC550.PPD", std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  const std::string t = text.str();
  std::string why;
  // The stream is tested first, so a file that did not open never reaches the parser.
  if (f && pscore::ParsePpd(t.data(), t.size(), ppd, &why)) return true;
  *err = "the sample PPD does not read: " + why;
  return false;
}

// Numbers become decimal text, so a numeric 1 and the text "1" compare alike later on.
std::string ValueText(const Setting &s) { return s.isText ? Narrow(s.text) : std::to_string(s.number); }

// The size is in bytes, not characters, and for strings the callers include the terminator.
bool SetData(HANDLE printer, const char16_t *name, DWORD type, const void *data, DWORD size) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), type,
                         static_cast<LPBYTE>(const_cast<void *>(data)), size) == ERROR_SUCCESS;
}

}  // namespace

bool PsStage(const fs::path &bin, const fs::path &stage, std::string *missing) {
  // Two levels up from bin: /w/build/bin gives /w/samples/ps. A trailing slash would use up one of
  // the two steps.
  const fs::path ps = bin.parent_path().parent_path() / "samples" / "ps";
  const std::pair<fs::path, const char *> files[] = {{bin, "pscore.so"},  {bin, "orvupsk.so"},  {bin, "orvupsm.so"},
                                                     {bin, "orvupsz.so"}, {bin, "ORVULM.so"},   {ps, "KVC550.PPD"},
                                                     {ps, "KVC550.INI"}};
  std::error_code ec;
  fs::create_directories(stage, ec);
  for (const auto &[dir, name] : files) {
    samplehost::StageFile(dir / name, stage / name, &ec);
    // Stops at the first file that fails and reports its source path; files staged before it stay.
    if (ec) {
      *missing = (dir / name).string();
      return false;
    }
  }
  return true;
}

// The dependent files form a multi-string: the zero written after the last name and the literal's
// own terminator make the double zero that ends the list.
bool PsInstallDriver(const std::string &stageDir, std::string *err) {
  HOST_DRIVER_W d{};
  d.pName = kPsDriver;
  d.sourceDir = stageDir.c_str();
  d.pDriverPath = u"pscore.dll";
  d.pDataFile = u"KVC550.PPD";
  // The PostScript user interface is not ours: no configuration file.
  d.pDependentFiles = u"KVC550.INI\0orvupsk.dll\0orvupsm.dll\0orvupsz.dll\0ORVULM.dll\0";
  d.pMonitorName = u"ORVULM";
  d.linkFiles = TRUE;
  if (HostInstallDriver(&d)) return true;
  *err = "cannot install the PostScript driver (error " + std::to_string(GetLastError()) + ")";
  return false;
}

bool PsPrinterData(HANDLE printer, const std::string &stageDir, const Job &job, std::string *err) {
  pscore::Ppd ppd;
  if (!LoadPpd(stageDir, &ppd, err)) return false;
  // What the PostScript driver's installer writes for this model: the
  // spool side, the PJL job header, the document monitor and the sheet
  // rotation it supports, and the installed options the PPD defaults to.
  const char16_t spl[] = u"orvupsm.dll";
  DWORD jcl = 2, capability[4] = {0x2 | 0x8, 0, 0, 0};
  std::string list;
  // Each entry is name, zero, value, zero, newline, and one more zero ends the list: 17 + 19 + 1 =
  // 37 bytes. The zeros are added as chars because a C string would end at them.
  for (const auto &[f, o] : {std::pair<const char *, const char *>{"KVHardDisk", "True"}, {"KVDuplexUnit", "True"}})
    list += std::string(f) + '\0' + o + '\0' + "\n";
  list += '\0';
  DWORD listSize = DWORD(list.size());
  // The && chain stops at the first failed write; values already written stay.
  bool ok = SetData(printer, u"SPLUserModePrinterDriver", REG_SZ, spl, sizeof spl) &&
            SetData(printer, u"OEMSupportJCL", REG_DWORD, &jcl, 4) &&
            SetData(printer, u"OEMSupportCapability", REG_BINARY, capability, sizeof capability) &&
            SetData(printer, u"FeatureKeyword", REG_BINARY, list.data(), listSize) &&
            SetData(printer, u"FeatureKeywordSize", REG_DWORD, &listSize, 4);
  if (!ok) {
    *err = "cannot write the PostScript printer's data";
    return false;
  }
  // Runs after the defaults above, so a job line naming the same value replaces it.
  for (const Setting &s : job.settings) {
    if (KindOf(s, ppd) != Kind::PrinterData) continue;
    std::string name = Narrow(s.name);
    DWORD number = DWORD(s.number);
    // Two bytes a unit plus the terminator: "True" is stored as 10 bytes.
    ok = s.isText ? SetData(printer, s.name.c_str(), REG_SZ, s.text.c_str(), DWORD(2 * s.text.size() + 2))
                  : SetData(printer, s.name.c_str(), REG_DWORD, &number, 4);
    if (!ok) {
      *err = "line " + std::to_string(s.line) + ": cannot set printer data " + name;
      return false;
    }
  }
  return true;
}

// The buffer is filled in place, so after a false return it may hold a half-built DEVMODE.
bool PsJobDevmode(const std::string &stageDir, const Job &job, std::vector<BYTE> *devmode, std::string *err) {
  pscore::Ppd ppd;
  if (!LoadPpd(stageDir, &ppd, err)) return false;
  const size_t pub = sizeof(DEVMODEW);
  // One zeroed block holds the public part, the core's and the plug-ins', in that order. The
  // pointers taken into it below hold only while the vector is not resized.
  devmode->assign(pub + sizeof(HOSTPS_DEVMODE) + kvps::kPsDevmodeSize, 0);
  auto *dm = reinterpret_cast<DEVMODEW *>(devmode->data());
  dm->dmSize = WORD(pub);
  dm->dmDriverExtra = WORD(sizeof(HOSTPS_DEVMODE) + kvps::kPsDevmodeSize);
  dm->dmSpecVersion = 0x0401;
  // In the job, zero means not given, here and in the next four fields, and picks the default.
  dm->dmOrientation = job.orientation ? job.orientation : DMORIENT_PORTRAIT;
  dm->dmPaperSize = job.paper ? job.paper : 9;
  dm->dmCopies = job.copies ? job.copies : 1;
  dm->dmColor = job.color ? job.color : DMCOLOR_COLOR;
  dm->dmDuplex = job.duplex ? job.duplex : DMDUP_SIMPLEX;
  dm->dmCollate = DMCOLLATE_TRUE;
  dm->dmPrintQuality = 600;
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLOR | DM_DUPLEX | DM_COLLATE;
  // Copies no terminator; the zeroed buffer supplies it. The 12 characters fit the 32 of
  // dmDeviceName.
  std::char_traits<char16_t>::copy(dm->dmDeviceName, kPsPrinter, std::char_traits<char16_t>::length(kPsPrinter));
  auto *core = reinterpret_cast<HOSTPS_DEVMODE *>(devmode->data() + pub);
  core->dwSize = sizeof *core;
  core->dwSignature = HOSTPS_SIGNATURE;
  core->dwPagesPerSheet = 1;
  BYTE *oem = devmode->data() + pub + sizeof *core;
  // Must come before the loop, whose "$" options are set over these defaults.
  kvps::PsDevmodeDefaults(oem);
  std::string features;
  for (const Setting &s : job.settings) {
    std::string name = Narrow(s.name), value = ValueText(s);
    const std::string where = "line " + std::to_string(s.line) + ": ";
    switch (KindOf(s, ppd)) {
      case Kind::PclXl:
        // The same script prints on either printer.
        std::fprintf(stderr, "printjob: %sa setting of the PCL XL printer, not of the PostScript one\n",
                     where.c_str());
        break;
      case Kind::Ppd: {
        // Not null: KindOf chose this case because the same lookup succeeded.
        const pscore::PpdFeature *f = ppd.Find(name);
        if (!f->Find(value)) {
          *err = where + "the PPD's " + name + " has no option " + value;
          return false;
        }
        // Pairs are appended in the order of the settings; a feature set twice appears twice.
        features += name + '\0' + value + '\0';
        break;
      }
      case Kind::Plugin: {
        // A number goes in as the option's 32-bit value, a text as its keyword.
        uint32_t n = uint32_t(s.number);
        // The text's size counts its terminator, so "True" passes 5.
        bool ok = s.isText ? kvps::SetOption(oem, name.c_str(), value.c_str(), value.size() + 1)
                           : kvps::SetOption(oem, name.c_str(), &n, sizeof n);
        if (!ok) {
          *err = where + "the plug-ins refuse " + name + " " + value;
          return false;
        }
        break;
      }
      case Kind::Core:
        if (name == "%PagePerSheet") {
          core->dwPagesPerSheet = DWORD(s.number);
        } else if (name == "%OutputFormat") {
          const char *formats[] = {"Speed", "Portability", "EPS", "Archive"};
          // 4 marks no match; otherwise the position in the list is the stored value, so "EPS"
          // gives 2.
          DWORD f = 4;
          for (DWORD i = 0; i < 4; ++i)
            if (value == formats[i]) f = i;
          if (f == 4) {
            *err = where + "%OutputFormat is Speed, Portability, EPS or Archive";
            return false;
          }
          core->dwOutputFormat = f;
        } else if (name == "%CtrlDAfter" || name == "%Mirroring") {
          DWORD bit = name == "%CtrlDAfter" ? HOSTPS_FLAG_CTRLD_AFTER : HOSTPS_FLAG_MIRROR;
          // Any value but "True" or "1" clears the bit.
          if (value == "True" || value == "1") core->dwFlags |= bit;
          else core->dwFlags &= ~bit;
        } else {
          *err = where + "no such core feature " + name;
          return false;
        }
        break;
      case Kind::PrinterData: break;  // PsPrinterData's
    }
  }
  // The extra byte keeps a zero after the last pair, left from the zeroed buffer since the copy
  // below does not write it. A single pair KVDuplexUnit, True takes 18 bytes and needs 19.
  if (features.size() + 1 > sizeof core->szFeatures) {
    *err = "too many PPD features set";
    return false;
  }
  std::memcpy(core->szFeatures, features.data(), features.size());
  return true;
}

}  // namespace printjob
