/*
 * Replaces the printer and the layers that job control calls, so that tests can read back what the
 * driver sends and which operations it uses. WritePrinter appends each accepted block to the Job
 * from TheJob(), RecordCodes() turns such bytes into record codes, and the logging fakes add their
 * names to Calls(). Both stores are static and outlive a test, so KmTest::SetUp clears them.
 * EngineTest installs a staged driver and creates its device through the host engine, while KmTest
 * builds a PDEV by hand over the fakes.
 */
#include "tests/render/kmfixture.h"

#include <string.h>

#include "render/ctl/pdlctrl.h"
#include "tests/support/sampleprinter.h"

// Takes at most shortAfter bytes per job and returns TRUE even when it takes fewer than offered.
// With a limit of 10, a write of 100 stores 10 bytes and the next one stores an empty entry.
extern "C" __attribute__((visibility("default"))) BOOL WritePrinter(HANDLE printer, LPVOID buf, DWORD cb,
                                                                     LPDWORD written) {
  kmtest::Job &j = kmtest::TheJob();
  if (!printer || !written) return FALSE;
  // Comparing first keeps the unsigned subtraction from wrapping if the limit is below the total.
  size_t room = j.shortAfter > j.total ? j.shortAfter - j.total : 0;
  DWORD n = cb < room ? cb : static_cast<DWORD>(room);
  const BYTE *b = static_cast<const BYTE *>(buf);
  j.writes.emplace_back(b, b + n);
  j.total += n;
  *written = n;
  return TRUE;
}

namespace kmtest {

Job &TheJob() {
  static Job j;
  return j;
}

std::vector<std::string> &Calls() {
  static std::vector<std::string> c;
  return c;
}

// Steps over each record's data by its length, so data bytes are not taken for a record head. A
// record whose data is cut short is still listed: the step passes the end of the stream and the
// loop stops.
std::vector<int> RecordCodes(const std::vector<BYTE> &s) {
  std::vector<int> codes;
  size_t i = 0;
  while (i + 5 <= s.size()) {
    if (s[i] != 0xC0 || s[i + 2] != 0xF8 || s[i + 3] != 0xFF || s[i + 4] != 0xFF) {
      codes.push_back(-1);  // not a record: stop
      break;
    }
    codes.push_back(s[i + 1]);
    i += 5;
    // This form has a one-byte length: tag and length take 2 bytes, so a length of 3 moves i by 5.
    if (i < s.size() && s[i] == 0xFB && i + 1 < s.size()) {
      i += 2 + s[i + 1];
    } else if (i < s.size() && s[i] == 0xFA && i + 5 <= s.size()) {
      DWORD n;
      memcpy(&n, &s[i + 1], 4);
      i += 5 + n;
    }
  }
  return codes;
}

namespace {

int note(const char *what) {
  Calls().push_back(what);
  return 0;
}

int prepareJob(PDEV *) { return note("prepareJob"); }
int startPage(PDEV *p) {
  p->pc.state |= PAGECTRL_PHYSICAL | PAGECTRL_LOGICAL;
  return note("startPage");
}
// One call closes the logical and the physical page and counts both, so both page bits are clear
// without endPhysicalPage.
int endLogicalPage(PDEV *p) {
  p->pc.state &= ~(PAGECTRL_LOGICAL | PAGECTRL_PHYSICAL);
  ++p->pc.logicalPages;
  ++p->pc.physicalPages;
  return note("endLogicalPage");
}
int endPhysicalPage(PDEV *p) {
  p->pc.state &= ~PAGECTRL_PHYSICAL;
  return note("endPhysicalPage");
}
int whitePage(PDEV *, WORD) { return note("whitePage"); }
int duplexWhitePage(PDEV *) { return note("duplexWhitePage"); }
int startJob(PDEV *) { return note("startJob"); }
int endJob(PDEV *) { return note("endJob"); }
int endStoredJob(PDEV *) { return note("endStoredJob"); }
// This one and none() do not log, so they cannot disturb the exact lists that tests compare with
// Calls().
int selectFontSet(PDEV *, int) { return 0; }
int none(PDEV *) { return 0; }
int stampOffset(PDEV *, LONG, LONG) { return note("stampOffset"); }
int writeImage(PDEV *, const BYTE *, DWORD, const BYTE *, DWORD, DWORD, WORD, const SHORT *, BOOL first, BOOL last) {
  return note(first && last ? "image:first+last" : first ? "image:first" : last ? "image:last" : "image:part");
}

}  // namespace

void InstallFakeLayers() {
  // Operations not assigned below stay null, graphicsRelease among them; FreeDevice checks that
  // one before calling it.
  RenderOps o{};
  o.prepareJob = prepareJob;
  o.startPage = startPage;
  o.endLogicalPage = endLogicalPage;
  o.endPhysicalPage = endPhysicalPage;
  o.whitePage = whitePage;
  o.duplexWhitePage = duplexWhitePage;
  o.startJob = startJob;
  o.endJob = endJob;
  o.endStoredJob = endStoredJob;
  o.selectFontSet = selectFontSet;
  o.fontCacheInit = none;
  o.fontCacheDelete = none;
  o.initGraphicsState = none;
  o.closeLinkedImage = none;
  o.setStampPaperOffset = stampOffset;
  o.writeDirectImage = writeImage;
  render_RegisterOps(&o);
}

// An ASSERT failure only returns from here, so a caller has to test HasFatalFailure() before it
// uses the printer.
void InstallSamplePrinter(const char *sourceDir, LPCWSTR driverPath, HANDLE *printer) {
  HostSetUserLocale(0x0407);  // an A4 country, whatever the machine's locale
  ASSERT_TRUE(sampleprinter::Install({sourceDir, driverPath})) << GetLastError();
  ASSERT_TRUE(sampleprinter::Open(printer));
}

bool UiDefaults(void *devmode, void *printerData) {
  for (auto [id, v] : {std::pair<DdmID, LONG>{7, 1}, {16, 1}, {295, 1}, {263, 100}}) {
    if (!km_SetSetting(devmode, printerData, id, v)) return false;
  }
  return true;
}

void EngineTest::SetUp() {
  HostTest::SetUp();
  // The model and the deliverable come from two build folders; the driver
  // is installed from one.
  const std::string src = RootDir() + "/driver-src";
  ASSERT_TRUE(sampleprinter::Stage(src, ORVU_SAMPLE_MODELS, ORVU_BIN_DIR, {"orvukm.so"}));
  InstallSamplePrinter(src.c_str(), u"orvukm.dll", &printer_);
  if (HasFatalFailure()) return;
  ddm_AccessBindDirect(dma_GetValue, dma_SetValue);
  PFINFO f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  dm_.assign(VRD_FULL_SIZE, 0);
  ASSERT_EQ(env_WriteDefaults(f, dm_.data(), nullptr, u"C550"), 1);
  ASSERT_TRUE(UiDefaults(dm_.data(), nullptr));
  // The defaults are now in dm_, so the model can be closed, unlike in KmTest, where the device
  // keeps pointers taken from f_.
  cddd_Close(f);
  TheJob() = Job{};
}

void EngineTest::TearDown() {
  if (dev_) HostEngDeleteDevice(dev_);
  if (printer_) ClosePrinter(printer_);
}

HOSTENG_DEVICE *EngineTest::CreateDevice() {
  return HostEngCreateDevice(sampleprinter::InDriverDir(u"orvukm.dll").c_str(), printer_,
                             reinterpret_cast<const DEVMODEW *>(dm_.data()), u"C550");
}

void KmTest::SetUp() {
  HostTest::SetUp();
  InstallSamplePrinter(ORVU_SAMPLE_MODELS, nullptr, &printer_);
  if (HasFatalFailure()) return;
  // As the driver's enable does: the model's strings come through the engine.
  km_resource_startToUse(sampleprinter::InDriverDir(u"orvukm.dll").c_str());
  ddm_AccessBindDirect(dma_GetValue, dma_SetValue);
  f_ = cddd_Open(printer_);
  ASSERT_NE(f_, nullptr);
  TheJob() = Job{};
  Calls().clear();
  km_ResetLetterFlag();
  km_SetLogSwitch(0);
  InstallFakeLayers();
  p_ = NewDevice();
  ASSERT_NE(p_, nullptr);
}

void KmTest::TearDown() {
  // The device borrows main and linked from f_, so it is freed before the model is closed.
  if (p_) FreeDevice(p_);
  if (f_) cddd_Close(f_);
  if (printer_) ClosePrinter(printer_);
  while (km_resource_UseCount() > 0) km_resource_unload();
}

PDEV *KmTest::NewDevice() {
  // Zeroed memory matters: FreeDevice tells from null pointers what was not set up.
  auto *p = static_cast<PDEV *>(calloc(1, sizeof(PDEV)));
  auto *pd = static_cast<BYTE *>(calloc(1, DDM_PRINTERDATA_SIZE));
  if (!p || !pd) return nullptr;
  p->signature = p->signatureEnd = PDEV_SIGNATURE;
  p->printer = printer_;
  p->printerData = pd;
  p->dddMain = f_->main;
  p->dddLinked = f_->linked;
  p->model = FINFO{f_->main, f_->linked, nullptr};
  if (env_WriteDefaults(&p->model, p->devmode, p->printerData, u"C550") != 1) return nullptr;
  kvLib_GetDDDCapabilities(p->dddMain, p->caps);
  // Comes after env_WriteDefaults so that these values replace the model's defaults.
  if (!UiDefaults(p->devmode, p->printerData)) return nullptr;
  p->copies = 1;
  pesc_InitState(p);
  xl_output_initBuffered(&p->out, ps_SinkWrite, p, nullptr);
  psinitbuf(p);
  if (rop_ctlAttach(p) != 0) return nullptr;
  return p;
}

void KmTest::FreeDevice(PDEV *p) {
  if (g_renderOps.graphicsRelease) rop_graphicsRelease(p);
  if (p->ctl.jobData) pdl_ctrl_disable(&p->ctl);
  jobCtrl_FreeJobMemory(p);
  NTKernel_MFree(p->csdx);
  NTKernel_MFree(p->swbJcid);
  if (p->curForm.paper) ddd_Free(&p->curForm.paper, DDD_KIND_ANY);
  if (p->outForm.paper) ddd_Free(&p->outForm.paper, DDD_KIND_ANY);
  if (p->palette) EngDeletePalette(p->palette);
  // p goes last because printerData is reached through it.
  free(p->printerData);
  free(p);
}

}  // namespace kmtest
