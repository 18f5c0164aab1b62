// The renderer's private escapes with arbitrary payloads: input bytes, an
// output size and the escape chosen from the input, on one device of the
// sample printer with a job running.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cddd.h"
#include "core/environ.h"
#include "core/kvlib.h"
#include "ddm_access.h"
#include "dma.h"
#include "render/escape.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/rops.h"
#include "tests/fuzz/sample_printer.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

// One device is built on first use and kept, so job and escape state can carry over from one input
// to the next. Each input picks an escape from this table, an output size and three mode bits from
// its first four bytes, and the rest is the payload. Depending on the bits, a job is started
// before the escape and ended after it.
constexpr ULONG kCodes[] = {
    ESC_QUERYESCSUPPORT,  ESC_SETCOPYCOUNT,      ESC_GETTECHNOLOGY,     PESC_GATE,            PESC_DIRECTBLT,
    PESC_PAGECOLOR,       PESC_LAYOUT,           PESC_SWB_INTERACTION,  CTLFC_GETPAGEINFO,    CTLFC_GETDEVMODE,
    CTLFC_STAMPMODE,      CTLFC_PAPEROFFSET,     CTLFC_SETDEVMODE,      CTLFC_GETHEADERFOOTER, CTLFC_SETHEADERFOOTER,
    CTLFC_HEADERMODE,     CTLFC_GETISFAX,        CTLFC_GETPAGENUMBER,   CTLFC_SETPRINTERDATA, CTLFC_SETAPPMARGIN,
    CTLFC_STARTDOCFLAG,   CTLFC_SETSTATUS,       CTLFC_SETDOCNAME,      CTLFC_SETFAXADDRESS,  CTLFC_SETJCLHEADER,
    CTLFC_GETPESCSTATUS,  CTLFC_SETPESCSTATUS,   CTLFC_QUERYEMFSPOOL,   CTLFC_DISABLEFORMFILE, CTLFC_SETCSDX,
    CTLFC_SETSWBDATA,     CTLFC_GETSWBDATA,      CTLFC_SETSWBJCID,      CTLFC_SETSWBSTATUS,   CTLFC_SETLETTERFLAG,
};
constexpr size_t kNumCodes = sizeof kCodes / sizeof kCodes[0];

int ok(PDEV *) { return 0; }
int okTray(PDEV *, WORD) { return 0; }
int okOffset(PDEV *, LONG, LONG) { return 0; }
int okFax(PDEV *, DWORD, const void *) { return 0; }
int okFonts(PDEV *, int) { return 0; }
int okImage(PDEV *, const BYTE *, DWORD, const BYTE *, DWORD, DWORD, WORD, const SHORT *, BOOL, BOOL) { return 0; }
// Unlike the other stubs, this one changes the device: both page bits are set, so code that tests
// them finds a page begun.
int startPage(PDEV *p) {
  p->pc.state |= PAGECTRL_PHYSICAL | PAGECTRL_LOGICAL;
  return 0;
}

PDEV *g_pdev = nullptr;
PFINFO g_model = nullptr;  // kept for the whole run

// g_pdev is set only once every step has succeeded, and the checked failures abort, so a
// half-built device is never handed out.
PDEV *Device() {
  if (g_pdev) return g_pdev;
  std::string root = fuzzprinter::ScratchDir("orvu-escfuzz");
  if (root.empty() || !HostSetRoot(root.c_str())) abort();
  HANDLE printer = nullptr;
  if (!fuzzprinter::InstallSample(&printer)) abort();
  ddm_AccessBindDirect(dma_GetValue, dma_SetValue);
  PFINFO f = g_model = cddd_Open(printer);
  if (!f) abort();
  RenderOps o{};
  o.prepareJob = o.startJob = o.endJob = o.endLogicalPage = o.endPhysicalPage = o.duplexWhitePage = ok;
  o.fontCacheInit = o.fontCacheDelete = o.initGraphicsState = o.closeLinkedImage = o.endStoredJob = ok;
  o.startPage = startPage;
  o.whitePage = okTray;
  o.setStampPaperOffset = okOffset;
  o.setFaxInfo = okFax;
  o.selectFontSet = okFonts;
  o.writeDirectImage = okImage;
  render_RegisterOps(&o);
  // Zeroed memory gives every field not set below a known start.
  auto *p = static_cast<PDEV *>(calloc(1, sizeof(PDEV)));
  p->printerData = static_cast<BYTE *>(calloc(1, DDM_PRINTERDATA_SIZE));
  p->signature = p->signatureEnd = PDEV_SIGNATURE;
  p->printer = printer;
  p->dddMain = f->main;
  p->dddLinked = f->linked;
  p->model = FINFO{f->main, f->linked, nullptr};
  // Needs p->model, filled just above, and writes the default settings that the two km_SetSetting
  // calls then change.
  if (env_WriteDefaults(&p->model, p->devmode, p->printerData, u"C550") != 1) abort();
  km_SetSetting(p->devmode, p->printerData, 16, 1);
  km_SetSetting(p->devmode, p->printerData, 295, 1);
  kvLib_GetDDDCapabilities(p->dddMain, p->caps);
  xl_output_initBuffered(&p->out, ps_SinkWrite, p, nullptr);
  psinitbuf(p);
  p->flags |= PDEVF_OUTPUT_FAILED;  // nothing reaches a printer
  pesc_InitState(p);
  g_pdev = p;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Runs before the length check, so even an input too short to use builds the device.
  PDEV *p = Device();
  if (size < 4) return 0;
  // The remainder keeps any byte inside the table of 35 codes: 40 gives index 5, PESC_PAGECOLOR.
  ULONG code = kCodes[data[0] % kNumCodes];
  // The range is 0 to 8999: bytes 0x10 and 0x27 make 10000, which becomes 1000.
  ULONG cjOut = static_cast<ULONG>(data[1] | data[2] << 8) % 9000;
  BYTE mode = data[3];
  data += 4;
  size -= 4;
  // Some runs inside a job, with the gate open and the PDL version high.
  if (mode & 1) {
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(p);
    // A job left open by an earlier input is continued, not started a second time.
    if (!(p->pc.state & PAGECTRL_STARTED)) DDI_DrvStartDoc(&so, const_cast<LPWSTR>(u"fuzz"), 1);
    jobCtrl_informStartDDI(p);
  }
  if (mode & 2) {
    p->pesc.gate = 1;
    p->pesc.pdlVersion = 0x02010000;
  }
  // Exact-size buffers, so that a read or write past them is caught.
  std::vector<BYTE> in(data, data + size);
  // A size of 0 is passed on as a null pointer, as is an empty payload.
  std::vector<BYTE> out(cjOut);
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(p);
  DDI_DrvEscape(&so, code, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(), cjOut,
                out.empty() ? nullptr : out.data());
  // Without this bit the job stays open for the next input. Clearing the state drops
  // PAGECTRL_STARTED, so a later run with bit 0 set starts a new job.
  if (mode & 4) {
    jobCtrl_EndDoc(p);
    jobCtrl_Disable(p);
    p->pc.state = 0;
  }
  return 0;
}
