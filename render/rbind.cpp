// The renderer's own glue for the entries of the layer table that the
// record writers and the job blocks already serve; a layer that registers
// its own entry keeps it.
#include "render/ctl/jobinfo.h"
#include "render/jobctrl.h"
#include "render/rops.h"
#include "render/xl/xlic.h"

namespace {

// The record writers report success as 0 and failure by other values; the layer table allows just
// 0 and -1, so these wrappers pass their result through here.
int rc(int r) { return r == 0 ? 0 : -1; }

int ctrlEnable(PDEV *p) { return rc(xl_ic_enable(&p->out)); }
int ctrlDisable(PDEV *p) { return rc(xl_ic_disable(&p->out)); }

// Counts the title's units without its terminator and stops at DOCNAME_UNITS, so a longer title is
// cut. With no title the count stays 0. The printer handle and the second name are not used.
int ctrlOpen(PDEV *p, HANDLE, LPCWSTR, LPCWSTR doc) {
  DWORD n = 0;
  while (doc && n < DOCNAME_UNITS && doc[n]) ++n;
  return rc(xl_ic_open(&p->out, doc ? doc : u"", n));
}

// The flush stands left of the && so that it runs even when the close record failed; success needs
// both.
int ctrlClose(PDEV *p, BOOL) {
  int r = xl_ic_close(&p->out);
  return psflush(p) && r == 0 ? 0 : -1;
}

int ctrlStartJob(PDEV *p) { return rc(xl_ic_startjob(&p->out)); }

// The count is stored in the device's own DEVMODE before the record is written, so later readers
// of p->devmode see it too.
int setDevmode(PDEV *p) {
  // The copy count travels in the DEVMODE record.
  reinterpret_cast<DEVMODEW *>(p->devmode)->dmCopies = static_cast<short>(p->copies);
  return rc(xl_ic_setdevmode(&p->out, p->devmode));
}

int setPrinterData(PDEV *p) { return rc(xl_ic_setprinterdata(&p->out, p->printerData)); }
int setDocName(PDEV *p) { return rc(xl_ic_setdocname(&p->out, p->ji.docName, DOCNAME_UNITS)); }
int setJobInfo(PDEV *p) { return rc(xl_ic_setjobinfo(&p->out, &p->ji)); }
int setLayoutInfo(PDEV *p) { return rc(xl_ic_setlayoutinfo(&p->out, &p->li)); }
int setPageCtrl(PDEV *p) { return rc(xl_ic_setpagectrl(&p->out, &p->pc)); }
int timeout(PDEV *p, BYTE code) { return rc(xl_ic_timeout(&p->out, code)); }
int beginStamp(PDEV *p) { return rc(xl_ic_beginstamp(&p->out)); }
int endStamp(PDEV *p) { return rc(xl_ic_endstamp(&p->out)); }
int setJCLHeaders(PDEV *p, const BYTE *block, DWORD bytes) { return rc(xl_ic_setjclheaders(&p->out, block, bytes)); }

// Fills p->ji in place; setDocName and setJobInfo send from that block, so they must run after it.
int jobInfoAtJobStart(PDEV *p, DWORD version) {
  return rc(jobInfo_jobInfo_initAtJobStart(&p->ji, version, p->devmode, p->printerData, p->caps));
}

}  // namespace

// Fills null slots only, so it may run before or after a layer registers. Entries left unset here
// stay null and still fail through their rop_ wrapper.
void render_BindDefaultOps(void) {
  RenderOps d{};
  d.ctrlEnable = ctrlEnable;
  d.ctrlDisable = ctrlDisable;
  d.ctrlOpen = ctrlOpen;
  d.ctrlClose = ctrlClose;
  d.ctrlStartJob = ctrlStartJob;
  d.setDevmode = setDevmode;
  d.setPrinterData = setPrinterData;
  d.setDocName = setDocName;
  d.setJobInfo = setJobInfo;
  d.setLayoutInfo = setLayoutInfo;
  d.setPageCtrl = setPageCtrl;
  d.timeout = timeout;
  d.beginStamp = beginStamp;
  d.endStamp = endStamp;
  d.setJCLHeaders = setJCLHeaders;
  d.jobInfoAtJobStart = jobInfoAtJobStart;
#define RENDER_OP_FILL(name, stub, params, args) \
  if (!g_renderOps.name) g_renderOps.name = d.name;
  RENDER_OPS(RENDER_OP_FILL)
#undef RENDER_OP_FILL
}
