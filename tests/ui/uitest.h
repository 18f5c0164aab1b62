// The sample model installed with the user-interface DLL as its
// configuration file, the DLL's code linked into the test (its strings
// carried by the test program), and a recording printer device behind the
// host's printer DCs.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cddd.h"
#include "core/cdm.h"
#include "core/prndata.h"
#include "core/usrreg.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "tests/support/drawnpage.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "tests/support/settings.h"
#include "ui/uihost.h"
#ifdef ORVU_SAMPLE_SOURCE
#include "tools/dddc.h"
#endif
#include "win/host.h"
#include "win/hostgdi.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace uitest {

using sampleprinter::kDriverDir;

// What the renderer would answer, and what it was sent.
struct Recorder {
  struct Call {
    int code;
    std::vector<BYTE> in;
    int cbOut;
  };
  std::vector<Call> calls;
  std::vector<BYTE> enabledWith;    // the DEVMODE the device got at Enable
  std::vector<BYTE> devmode;        // answered to 0x5002 (5368 bytes)
  DWORD fax = 0;
  DWORD emf = 0;
  BYTE escStatus[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  int failCode = 0;                 // an escape that answers -1
  std::vector<std::string> steps;   // StartDoc, StartPage, ...
  // The page information answered to 0x5001, one per call in order (then
  // all zero), and the block answered to 0x5006.
  std::vector<std::vector<BYTE>> pageInfo;
  size_t pageInfoAt = 0;
  std::vector<BYTE> headerFooter;
  // What was drawn on the page through GDI, and how many escapes came
  // before each.
  using Drawn = hosttest::Drawn;
  std::vector<Drawn> drawn;
  std::vector<size_t> drawnAfter;
  bool failDrawing = false;

  static Recorder *Of(void *p) { return static_cast<Recorder *>(p); }
  static BOOL Enable(void *ctx, HANDLE, LPCWSTR, const DEVMODEW *dm, void **pdev) {
    Recorder *r = Of(ctx);
    r->enabledWith.clear();
    if (dm) {
      const BYTE *b = reinterpret_cast<const BYTE *>(dm);
      size_t n = size_t(dm->dmSize) + dm->dmDriverExtra;
      r->enabledWith.assign(b, b + n);
      r->devmode.assign(VRD_FULL_SIZE, 0);
      memcpy(r->devmode.data(), b, std::min<size_t>(n, VRD_DEVMODE_SIZE));
    }
    *pdev = ctx;
    return TRUE;
  }
  static BOOL Reset(void *pdev, const DEVMODEW *) {
    Of(pdev)->steps.push_back("Reset");
    return TRUE;
  }
  static void Disable(void *pdev) { Of(pdev)->steps.push_back("Disable"); }
  static int Escape(void *pdev, int code, int cbIn, const void *in, int cbOut, void *out) {
    Recorder *r = Of(pdev);
    const BYTE *b = static_cast<const BYTE *>(in);
    r->calls.push_back({code, std::vector<BYTE>(b, b + cbIn), cbOut});
    if (code == r->failCode) return -1;
    switch (code) {
      case 0x5002:
        if (cbOut != int(VRD_FULL_SIZE) || r->devmode.size() != VRD_FULL_SIZE) return -1;
        memcpy(out, r->devmode.data(), VRD_FULL_SIZE);
        return 1;
      case 0x5009:
        if (cbOut < 4) return 0;
        memcpy(out, &r->fax, 4);
        return 1;
      case 0x502A:
        if (cbOut != 4) return -1;
        memcpy(out, &r->emf, 4);
        return 1;
      case 0x5028:
        if (cbOut != 12) return -1;
        memcpy(out, r->escStatus, 12);
        return 1;
      case 0x5001:
        if (cbOut != 44) return -1;
        memset(out, 0, 44);
        if (r->pageInfoAt < r->pageInfo.size()) memcpy(out, r->pageInfo[r->pageInfoAt++].data(), 44);
        return 1;
      case 0x5006:
        if (cbOut != 768) return -1;
        memset(out, 0, 768);
        if (r->headerFooter.size() != 768) return -1;
        memcpy(out, r->headerFooter.data(), 768);
        return 1;
      case 0x5005:
        if (cbIn == int(VRD_FULL_SIZE)) r->devmode.assign(b, b + cbIn);
        return 1;
      default:
        return 1;
    }
  }
  static DWORD StartDoc(void *pdev, const DOCINFOW *) {
    Of(pdev)->steps.push_back("StartDoc");
    return 7;
  }
  static BOOL StartPage(void *pdev) {
    Of(pdev)->steps.push_back("StartPage");
    return TRUE;
  }
  static BOOL EndPage(void *pdev) {
    Of(pdev)->steps.push_back("EndPage");
    return TRUE;
  }
  static BOOL EndDoc(void *pdev, BOOL aborted) {
    Of(pdev)->steps.push_back(aborted ? "AbortDoc" : "EndDoc");
    return TRUE;
  }
  static BOOL Text(void *pdev, const char *file, LONG em, LONG emWidth, LONG escapement, ULONG sim, LONG x, LONG y,
                   LPCWSTR text, ULONG cch, COLORREF color) {
    Recorder *r = Of(pdev);
    r->drawn.push_back(hosttest::DrawnText(file, em, emWidth, escapement, sim, x, y, text, cch, color));
    r->drawnAfter.push_back(r->calls.size());
    return !r->failDrawing;
  }
  static BOOL Path(void *pdev, const POINT *pts, const BYTE *types, ULONG c, BOOL fill, COLORREF fillColor,
                   BOOL stroke, COLORREF strokeColor, LONG width) {
    Recorder *r = Of(pdev);
    r->drawn.push_back(hosttest::DrawnPath(pts, types, c, fill, fillColor, stroke, strokeColor, width));
    r->drawnAfter.push_back(r->calls.size());
    return !r->failDrawing;
  }
  HOST_PRINTER_DEVICE Table() {
    return {this, Enable, Reset, Disable, Escape, StartDoc, StartPage, EndPage, EndDoc, Text, Path};
  }
  std::vector<int> Codes() const {
    std::vector<int> c;
    for (const Call &k : calls) c.push_back(k.code);
    return c;
  }
};

class UiTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSetUserLocale(0x0407);
    namespace fs = std::filesystem;
    stage_ = fs::path(RootDir()) / "stage";
    ASSERT_TRUE(sampleprinter::Stage(stage_.string(), ORVU_SAMPLE_MODELS, ORVU_BUILD_BIN,
                                     {"orvuui.so", "orvujdm.so", "orvures.zrs"}));
    std::string stage = stage_.string();
    ASSERT_TRUE(sampleprinter::Install(
        {stage.c_str(), nullptr, u"orvuui.dll", u"ORVUC55L.DDD\0ORVUC5R.DLL\0ORVUZJ.DLL\0orvujdm.dll\0orvures.zrs\0"}))
        << GetLastError();
    ASSERT_TRUE(sampleprinter::Open(&printer_));
    // The test program is the DLL here: its strings name the settings DLL
    // (beside it in the build) and the resource file (in the driver folder).
    resource_startToUse(nullptr, (std::u16string(kDriverDir) + u"orvuui.dll").c_str());
    self_ = HostModuleFromAddress(reinterpret_cast<const void *>(&DrvDocumentProperties));
    ASSERT_EQ(ddm_AccessInit(self_), 1);
    // The printer's default DEVMODE, made by the driver as the spooler has it made.
    std::vector<BYTE> dm(VRD_DEVMODE_SIZE, 0);
    LONG size = VRD_DEVMODE_SIZE;
    ASSERT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(u"C550"), nullptr, reinterpret_cast<PDEVMODEW>(dm.data()),
                                  &size, CDM_DRIVER_DEFAULT));
    SetPrinterDevmode(dm);
    // The DLL as the DCs load it, held for the process: the trace log keeps
    // one record per load of a module that its unloading would lose.
    ASSERT_NE(LoadLibraryW((std::u16string(kDriverDir) + u"orvuui.dll").c_str()), nullptr);
    table_ = rec_.Table();
    HostGdiSetPrinterDevice(&table_);
  }
  void TearDown() override {
    HostGdiSetPrinterDevice(nullptr);
    ddm_AccessEnd();
    if (printer_) ClosePrinter(printer_);
    resource_finishToUse();
  }

  // The printer's ID, as the printer's installation by an administrator
  // made it: the per-user settings and favourites live under it.
  void MakePrinterId() {
    HostSetUser(u"admin", TRUE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE full = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &full, &all));
    BYTE id[PRNID_SIZE];
    EXPECT_TRUE(CrUsrReg_KvzCreatePRNID(full, id) && setPRNID(full, id));
    ClosePrinter(full);
    HostSetUser(u"user", FALSE);
  }

#ifdef ORVU_SAMPLE_SOURCE
  // Another printer of the sample's line: the sample model with one line of
  // its source replaced, installed over the sample's model file.
  void UseSampleEdited(const std::string &line, const std::string &replacement) {
    std::ifstream in(std::string(ORVU_SAMPLE_SOURCE) + "/orvuc550.ddds");
    std::stringstream src;
    src << in.rdbuf();
    std::string text = src.str();
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << "the sample no longer says: " << line;
    text.replace(at, line.size(), replacement);
    std::vector<dddc::OutputFile> files;
    std::string error;
    ASSERT_TRUE(dddc::Compile(text, ORVU_SAMPLE_SOURCE, &files, &error)) << error;
    char path[1024] = {};
    ASSERT_TRUE(HostPathToUnix((std::u16string(kDriverDir) + u"ORVUC550.DDD").c_str(), path, sizeof path));
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(files[0].bytes.data()), std::streamsize(files[0].bytes.size()));
    ASSERT_TRUE(out.good());
  }
  // The fax side of the sample's printer: the fax model and its linked
  // model installed in the sample's place.
  void UseFaxSample() {
    std::ifstream in(std::string(ORVU_SAMPLE_SOURCE) + "/orvuf550.ddds");
    std::stringstream src;
    src << in.rdbuf();
    std::vector<dddc::OutputFile> files;
    std::string error;
    ASSERT_TRUE(dddc::Compile(src.str(), ORVU_SAMPLE_SOURCE, &files, &error)) << error;
    ASSERT_EQ(files.size(), 2u);
    for (const auto &[name, bytes] : {std::pair{std::u16string(u"ORVUC550.DDD"), &files[0].bytes},
                                      std::pair{std::u16string(u"ORVUF55L.DDD"), &files[1].bytes}}) {
      char path[1024] = {};
      ASSERT_TRUE(HostPathToUnix((std::u16string(kDriverDir) + name).c_str(), path, sizeof path));
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(bytes->data()), std::streamsize(bytes->size()));
      ASSERT_TRUE(out.good());
    }
  }
  // Without job accounting: capability bit 25 cleared.
  void UseSampleWithoutAccounting() { UseSampleEdited("key 26 = 0x03470001", "key 26 = 0x01470001"); }
  // A black-and-white printer.
  void UseSampleMonochrome() { UseSampleEdited("key 5 = 2 ", "key 5 = 1 "); }
#endif

  // The printer's settings as DrvDocumentProperties gives them (1532 bytes).
  std::vector<BYTE> PrinterDevmode() {
    std::vector<BYTE> dm(VRD_DEVMODE_SIZE, 0);
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                    reinterpret_cast<PDEVMODEW>(dm.data()), nullptr, DM_COPY),
              IDOK);
    return dm;
  }
  static void SetPrinterDevmode(const std::vector<BYTE> &dm, const std::u16string &printer = u"C550") {
    // As the spooler service writes it.
    HostSetRunAsSystem(TRUE);
    HKEY k = nullptr;
    const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k), 0);
    ASSERT_EQ(RegSetValueExW(k, u"Default DevMode", 0, REG_BINARY, dm.data(), DWORD(dm.size())), 0);
    RegCloseKey(k);
    HostSetRunAsSystem(FALSE);
  }
  static LONG Get(void *dm, DdmID id) { return CoreDDM_GetValueEx(dm, nullptr, id); }
  static bool Set(void *dm, DdmID id, DWORD v) { return settingstest::SetNumber(dm, nullptr, id, v); }

  std::filesystem::path stage_;
  HANDLE printer_ = nullptr;
  HMODULE self_ = nullptr;
  Recorder rec_;
  HOST_PRINTER_DEVICE table_{};
};

}  // namespace uitest
