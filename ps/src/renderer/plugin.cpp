// The plug-in object: its two faces (IPrintOemPS2 for the core driver,
// RenderingSystem for the Functions) and the per-PDEV block.
#include <cstring>
#include <new>

#include "kvpslog.h"
#include "memblock.h"
#include "plugin.h"
#include "psdevmode.h"
#include "psproc.h"

namespace kvps {

namespace {
PdValue PrinterOf(HANDLE printer) { return PdValue(printer, GetPrinterDataReader()); }
}  // namespace

// A null device or printer handle counts as holding enabled, so a caller with nothing to ask about
// gets the holding path.
bool HoldingDisabled(PDEVOBJ devobj) {
  return devobj && devobj->hPrinter && PrinterOf(devobj->hPrinter).IsPSFeatureDisabled(0);
}

RenderingContainer::RenderingContainer() {
  // A null entry from a failed allocation is skipped in the loop. AddFunction takes ownership when
  // it succeeds, so an object is deleted here just when the container refused it.
  RenderingFunction *made[] = {new (std::nothrow) DocumentMonitor, new (std::nothrow) PSProcServer};
  for (RenderingFunction *f : made)
    if (f && FAILED(AddFunction(0, f))) delete f;
}

PluginRenderingSystem::~PluginRenderingSystem() {
  if (proxyFace_) proxyFace_->Release();
  if (core_) core_->Release();
}

// The faces are separate bases of one object, so each id needs its own cast. IUnknown is answered
// through the IPrintOemPS2 base, which keeps its pointer the same for repeated queries. Asking for
// IPrintOemPS2 also sets ps2_, and without that Command injects nothing. The older IPrintOemPS id
// gets the same pointer but leaves the flag alone.
STDMETHODIMP PluginRenderingSystem::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IPrintOemPS2 *>(this);
  } else if (IsEqualIID(riid, IID_IPrintOemPS2)) {
    ps2_ = true;
    *ppv = static_cast<IPrintOemPS2 *>(this);
  } else if (IsEqualIID(riid, IID_IPrintOemPS)) {
    *ppv = static_cast<IPrintOemPS2 *>(this);
  } else if (IsEqualIID(riid, IID_RenderingSystem)) {
    *ppv = static_cast<RenderingSystem *>(this);
  } else {
    KVPS_LOG(kLogWarn, "unsupported interface id.\n");
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// ---- RenderingSystem ---------------------------------------------------------------

STDMETHODIMP PluginRenderingSystem::GetPdev(PDEVOBJ *out) {
  if (!out) return E_INVALIDARG;
  *out = devobj_;
  return devobj_ ? S_OK : E_FAIL;
}

// Hands out the keyword-translating proxy rather than the published core interface. The proxy is
// made by the first StartDoc, so before that the answer is null and E_FAIL. The reference added
// here belongs to the caller.
STDMETHODIMP PluginRenderingSystem::GetDriverInterface(IUnknown **out) {
  if (!out) return E_INVALIDARG;
  *out = proxyFace_;
  if (!proxyFace_) return E_FAIL;
  proxyFace_->AddRef();
  return S_OK;
}

STDMETHODIMP PluginRenderingSystem::GetPrinterHandle(HANDLE *out) {
  if (!out) return E_INVALIDARG;
  *out = devobj_ ? devobj_->hPrinter : nullptr;
  return *out ? S_OK : E_FAIL;
}

STDMETHODIMP PluginRenderingSystem::GetPublicDevmode(PDEVMODEW *out, DWORD *avail) {
  if (!out) return E_INVALIDARG;
  *out = devobj_ ? devobj_->pPublicDM : nullptr;
  // The size covers the public part and the private bytes behind it: a dmSize of 220 with a
  // dmDriverExtra of 1000 gives 1220. It is 0 when there is no devmode.
  if (avail) *avail = *out ? DWORD((*out)->dmSize) + (*out)->dmDriverExtra : 0;
  return *out ? S_OK : E_FAIL;
}

// The table lives inside the PDEV's DocumentInfo and is not copied. The pointer is good until
// DisablePDEV destroys that block, or ResetPDEV replaces it on the target PDEV. There is none
// before a named start of document.
STDMETHODIMP PluginRenderingSystem::GetJobInfo(JobInfoTable **out) {
  if (!out) return E_INVALIDARG;
  OemPdev *pdev = Pdev();
  *out = pdev && pdev->doc ? &pdev->doc->table : nullptr;
  return *out ? S_OK : E_FAIL;
}

STDMETHODIMP PluginRenderingSystem::WriteProperty(const char *owner, const char *name, DWORD type, DWORD size,
                                                  const void *data) {
  OemPdev *pdev = Pdev();
  if (!pdev || !pdev->props) return E_FAIL;
  return pdev->props->WriteProperty(owner, name, type, size, data);
}

// Calls the engine's writer itself instead of going through WritePrinter, so the bytes never enter
// the held buffer and reach the spooler ahead of whatever is still held.
STDMETHODIMP PluginRenderingSystem::WriteDirect(const void *data, DWORD size) {
  if (!data) return E_INVALIDARG;
  if (!devobj_) return E_FAIL;
  DWORD written = 0;
  Eng().writePrinter(devobj_->hPrinter, const_cast<void *>(data), size, &written);
  return S_OK;
}

STDMETHODIMP PluginRenderingSystem::WriteThroughDriver(const void *data, DWORD size) {
  if (!data) return E_INVALIDARG;
  if (!proxyFace_ || !devobj_) return E_FAIL;
  DWORD written = 0;
  return proxyFace_->DrvWriteSpoolBuf(devobj_, const_cast<void *>(data), size, &written);
}

// ---- IPrintOemPS2 ----------------------------------------------------------------------

STDMETHODIMP PluginRenderingSystem::GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) {
  // The needed size is stored before the buffer is checked, so a probe with a null or short buffer
  // fails but still learns that 4 bytes are wanted. All three answers have that size.
  if (!needed) return E_INVALIDARG;
  *needed = 4;
  if (!buffer || size < 4) return E_FAIL;
  switch (mode) {
    case OEMGI_GETSIGNATURE: std::memcpy(buffer, "ZWNW", 4); return S_OK;
    case OEMGI_GETINTERFACEVERSION: {
      DWORD v = 0x00010000;
      std::memcpy(buffer, &v, 4);
      return S_OK;
    }
    case OEMGI_GETVERSION: std::memcpy(buffer, "0040", 4); return S_OK;
  }
  return E_NOTIMPL;
}

STDMETHODIMP PluginRenderingSystem::DevMode(DWORD mode, POEMDMPARAM p) {
  if (!p) return E_INVALIDARG;
  PdValue pd = PrinterOf(p->hPrinter);
  auto *out = static_cast<BYTE *>(p->pOEMDMOut);
  const auto *in = static_cast<const BYTE *>(p->pOEMDMIn);
  bool ok = false;
  switch (mode) {
    // A size query returns before the buffers are looked at, since the caller has none to give
    // yet.
    case OEMDM_SIZE: p->cbBufSize = kPsDevmodeSize; return S_OK;
    case OEMDM_DEFAULT:
      ok = out && PsDevmodeDefaultsForPrinter(out, &pd);
      break;
    case OEMDM_CONVERT: {
      // The input's size is its header's, never more than any version has.
      DWORD inSize = 0;
      // The first four bytes of the input hold its size. They are copied out rather than read
      // through a cast, so the input needs no alignment. A null input leaves 0 and is refused
      // below.
      if (in) std::memcpy(&inSize, in, 4);
      if (inSize > kPsDevmodeMaxSize) inSize = kPsDevmodeMaxSize;
      ok = out && in && PsDevmodeConvert(out, p->cbBufSize, in, inSize);
      break;
    }
    case OEMDM_MERGE: {
      ok = out && in && PsDevmodeMerge(out, in, p->cbBufSize);
      if (out && p->pPublicDMOut) {
        // The private job type has a public side effect: a proof job sets collation in the public
        // devmode, where 1 means DMCOLLATE_TRUE.
        DmValue dm(&pd, out);
        char type[16] = {};
        if (dm.Get("$JobType", kPsKeyword, type, sizeof type, false) && std::strcmp(type, "Proof") == 0)
          p->pPublicDMOut->dmCollate = 1;
      }
      break;
    }
    default: return E_FAIL;
  }
  return ok ? S_OK : E_FAIL;
}

namespace {
BOOL HookDrvStartDoc(SURFOBJ *pso, LPWSTR docName, DWORD jobId);
BOOL HookDrvEndDoc(SURFOBJ *pso, FLONG fl);
BOOL HookDrvSendPage(SURFOBJ *pso);
ULONG HookDrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// EnableDriver gives out this table's address, so it needs static storage. EnablePDEV looks up the
// core driver's functions for the same four indexes; a hook added here needs a saved core pointer
// in OemPdev as well, or it has nothing to call on to.
DRVFN g_hooks[] = {
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(HookDrvSendPage)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(HookDrvEscape)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(HookDrvStartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(HookDrvEndDoc)},
};

// Null means the core has no function for that index. The hooks test for it and return FALSE or 0
// themselves.
PFN FindCore(const DRVENABLEDATA *core, ULONG index) {
  if (!core || !core->pdrvfn) return nullptr;
  for (ULONG i = 0; i < core->c; ++i)
    if (core->pdrvfn[i].iFunc == index) return core->pdrvfn[i].pfn;
  return nullptr;
}

// Both the surface and the plug-in's block must be there.
bool Resolve(SURFOBJ *pso, PDEVOBJ *devobj, OemPdev **pdev) {
  *devobj = pso ? reinterpret_cast<PDEVOBJ>(pso->dhpdev) : nullptr;
  *pdev = *devobj ? static_cast<OemPdev *>((*devobj)->pdevOEM) : nullptr;
  // EnablePDEV fills in the owner, so a block without one was never set up. On true, the device,
  // the block and its owner are all non-null, and the hooks use them without further tests.
  return *pdev && (*pdev)->owner;
}

// The plug-in's StartDoc runs first so that the document block and the container exist before the
// core starts its own document, during which output or injection calls may come in. If it fails,
// the core is not called and the job is refused.
BOOL HookDrvStartDoc(SURFOBJ *pso, LPWSTR docName, DWORD jobId) {
  PDEVOBJ devobj;
  OemPdev *pdev;
  if (!Resolve(pso, &devobj, &pdev)) return FALSE;
  if (!pdev->owner->StartDoc(devobj, pso, docName, jobId) || !pdev->coreStartDoc) return FALSE;
  return pdev->coreStartDoc(pso, docName, jobId);
}

// The Functions get their end-of-document event before the core finishes the job. They are not
// released here, so Command still finds a container while the core ends the document; the next
// StartDoc sees the ended flag and replaces them.
BOOL HookDrvEndDoc(SURFOBJ *pso, FLONG fl) {
  PDEVOBJ devobj;
  OemPdev *pdev;
  if (!Resolve(pso, &devobj, &pdev)) return FALSE;
  // Functions reach the device through the RenderingSystem methods, which answer from the recorded
  // device. It must be this one before an event is dispatched.
  pdev->owner->Record(devobj);
  // A start of document that failed left no container: nothing to end.
  if (pdev->container && SUCCEEDED(pdev->container->Dispatch(RF_ENDDOC, nullptr, nullptr)) && pdev->doc)
    pdev->doc->ended = true;
  return pdev->coreEndDoc ? pdev->coreEndDoc(pso, fl) : FALSE;
}

BOOL HookDrvSendPage(SURFOBJ *pso) {
  PDEVOBJ devobj;
  OemPdev *pdev;
  if (!Resolve(pso, &devobj, &pdev)) return FALSE;
  // The first page ends the holding phase, before the core sends it. On later pages the flush
  // returns at once because passThrough is already set.
  if (!HoldingDisabled(devobj) && pdev->doc) pdev->owner->FlushHeldOutput(devobj);
  return pdev->coreSendPage ? pdev->coreSendPage(pso) : FALSE;
}

constexpr ULONG kQueryEscSupport = 8;

// Answers two private uses and leaves the rest to the core. A support query for kEscKVPV returns
// 1; queries about other codes, or with fewer than four input bytes, go on to the core, while one
// with a null input returns 0 here.
ULONG HookDrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  PDEVOBJ devobj;
  OemPdev *pdev;
  if (!Resolve(pso, &devobj, &pdev)) return 0;
  if (iEsc == kQueryEscSupport) {
    if (!pvIn) return 0;
    DWORD asked = 0;
    if (cjIn >= 4) std::memcpy(&asked, pvIn, 4);
    if (cjIn >= 4 && asked == kEscKVPV) return 1;
  } else if (iEsc == kEscKVPV) {
    // The tag stays 0 for a null or short input, so a match proves at least four bytes and cjIn -
    // 4 cannot wrap. With 20 bytes in, the image is the 16 bytes after the tag. The result is 1
    // whether or not the tag matched.
    DWORD tag = 0;
    if (pvIn && cjIn >= 4) std::memcpy(&tag, pvIn, 4);
    if (tag == kEscKVPS && pdev->doc) pdev->doc->table.ApplyImage(static_cast<const BYTE *>(pvIn) + 4, cjIn - 4);
    return 1;
  }
  return pdev->coreEscape ? pdev->coreEscape(pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}
}  // namespace

STDMETHODIMP PluginRenderingSystem::EnableDriver(DWORD, DWORD, PDRVENABLEDATA data) {
  if (!data) return E_INVALIDARG;
  data->iDriverVersion = 0x00010000;
  data->c = sizeof g_hooks / sizeof g_hooks[0];
  data->pdrvfn = g_hooks;
  return S_OK;
}

// Both pointers are cleared after their release so that the destructor does not release them
// again. A later StartDoc then builds a new proxy from whatever core interface has been published
// by that time.
STDMETHODIMP PluginRenderingSystem::DisableDriver() {
  if (proxyFace_) proxyFace_->Release();
  proxyFace_ = nullptr;
  if (core_) core_->Release();
  core_ = nullptr;
  return S_OK;
}

// Builds the per-device block. The container, handlers and document are not set here, yet StartDoc
// and ReleaseFunctions test them for null, so the block has to come zeroed from the allocator.
STDMETHODIMP PluginRenderingSystem::EnablePDEV(PDEVOBJ devobj, PWSTR, ULONG, HSURF *, ULONG, GDIINFO *, ULONG,
                                               DEVINFO *, DRVENABLEDATA *core, PDEVOEM *out) {
  if (!devobj || !out) return E_INVALIDARG;
  devobj_ = devobj;
  auto *pdev = static_cast<OemPdev *>(MemBlockAlloc(sizeof(OemPdev), true));
  if (!pdev) {
    KVPS_LOG(kLogError, "cannot allocate OEM PDEV.\n");
    *out = nullptr;
    return E_FAIL;
  }
  pdev->coreSendPage = reinterpret_cast<PFN_DrvSendPage>(FindCore(core, INDEX_DrvSendPage));
  pdev->coreEscape = reinterpret_cast<PFN_DrvEscape>(FindCore(core, INDEX_DrvEscape));
  pdev->coreStartDoc = reinterpret_cast<PFN_DrvStartDoc>(FindCore(core, INDEX_DrvStartDoc));
  pdev->coreEndDoc = reinterpret_cast<PFN_DrvEndDoc>(FindCore(core, INDEX_DrvEndDoc));
  pdev->owner = this;
  // The block gets a copy of the margins recorded so far. A later GetPDEVAdjustment changes
  // margins_ but not this copy, which is the one the rotation code reads.
  std::memcpy(pdev->margins, margins_, sizeof margins_);
  *out = pdev;
  return S_OK;
}

// Once a container exists it owns the two handlers, and deleting them as well would free them
// twice. All three pointers are cleared, so a second call does nothing.
void PluginRenderingSystem::ReleaseFunctions(OemPdev *pdev) {
  if (pdev->container) pdev->container->Release();
  // Handlers not yet handed to a container are the block's own.
  else {
    delete pdev->jcl;
    delete pdev->props;
  }
  pdev->container = nullptr;
  pdev->jcl = nullptr;
  pdev->props = nullptr;
}

STDMETHODIMP PluginRenderingSystem::DisablePDEV(PDEVOBJ devobj) {
  if (!devobj) return E_INVALIDARG;
  auto *pdev = static_cast<OemPdev *>(devobj->pdevOEM);
  if (!pdev) return S_OK;
  ReleaseFunctions(pdev);
  if (pdev->doc) {
    // The DocumentInfo was built by placement new in engine memory, so its destructor has to be
    // called by hand before the block is freed; plain delete would use the wrong allocator.
    pdev->doc->~DocumentInfo();
    MemBlockFree(pdev->doc);
  }
  MemBlockFree(pdev);
  // With the pointer cleared, a second call for this device returns S_OK early. The recorded
  // device is dropped just when it is this one, because another PDEV may be current.
  devobj->pdevOEM = nullptr;
  if (devobj_ == devobj) devobj_ = nullptr;
  return S_OK;
}

// Moves a running document to the device that replaces its old one, so the holding state, held
// bytes, job table and Functions carry on. Ownership is moved, not shared: the old block's
// pointers are cleared so that its DisablePDEV cannot free what the new block now uses.
STDMETHODIMP PluginRenderingSystem::ResetPDEV(PDEVOBJ oldDev, PDEVOBJ newDev) {
  if (!oldDev || !newDev) return E_INVALIDARG;
  auto *from = static_cast<OemPdev *>(oldDev->pdevOEM);
  auto *to = static_cast<OemPdev *>(newDev->pdevOEM);
  // Resetting a device onto itself succeeds without work; going on would destroy the document it
  // is meant to keep.
  if (!from || !to || from == to) return from && to ? S_OK : E_FAIL;
  if (to->doc) {
    to->doc->~DocumentInfo();
    MemBlockFree(to->doc);
  }
  to->doc = from->doc;
  from->doc = nullptr;
  if (!from->container) return S_OK;
  ReleaseFunctions(to);
  to->container = from->container;
  to->jcl = from->jcl;
  to->props = from->props;
  from->container = nullptr;
  from->jcl = nullptr;
  from->props = nullptr;
  // Recorded before Initialize, since the Functions are bound again to the new device through this
  // object. PSProcServer, for one, takes its printer handle and devmode pointer there and would
  // otherwise keep those of the old device.
  devobj_ = newDev;
  return SUCCEEDED(to->container->Initialize(static_cast<RenderingSystem *>(this))) ? S_OK : E_FAIL;
}

STDMETHODIMP PluginRenderingSystem::PublishDriverInterface(IUnknown *driverInterface) {
  if (!driverInterface) return E_INVALIDARG;
  // The new reference is taken before the old one is dropped, so publishing the same pointer twice
  // cannot bring its count to zero in between.
  driverInterface->AddRef();
  if (core_) core_->Release();
  core_ = driverInterface;
  return S_OK;
}

// The buffer is read and never changed. Margins are recorded from it when it holds at least four
// DWORDs, 16 bytes; other adjustment types are accepted and ignored.
STDMETHODIMP PluginRenderingSystem::GetPDEVAdjustment(PDEVOBJ, DWORD type, PVOID buffer, DWORD size, PBOOL) {
  if (type == PDEV_ADJUST_PAPER_MARGIN_TYPE && buffer && size >= sizeof margins_)
    std::memcpy(margins_, buffer, sizeof margins_);
  return S_OK;
}

// ---- start of document, held output, injection points -----------------------------------

bool PluginRenderingSystem::StartDoc(PDEVOBJ devobj, SURFOBJ *pso, LPWSTR docName, DWORD jobId) {
  OemPdev *pdev = static_cast<OemPdev *>(devobj->pdevOEM);
  // The proxy is made once, at the first start of document, because choosing the prefix needs a
  // device with its data file. It then serves later documents until DisableDriver.
  if (!proxyFace_) {
    void *real = nullptr;
    if (!core_ || FAILED(core_->QueryInterface(IID_IPrintCorePS2, &real)) || !real) return false;
    // "KV" is the starting value that means no translation. It stays when there is no data file
    // name or the name is too short to give a prefix.
    char prefix[2] = {'K', 'V'};
    LPWSTR ppd = devobj->hEngine ? Eng().dataFileName(static_cast<HDEV>(devobj->hEngine)) : nullptr;
    if (ppd) CorePS2Proxy::PrefixOf(ppd, prefix);
    auto *proxy = new (std::nothrow) CorePS2Proxy(static_cast<IPrintCorePS2 *>(real), prefix);
    // The proxy's constructor took its own reference, so the one from QueryInterface is returned
    // here. If the proxy could not be allocated, this also leaves nothing behind.
    static_cast<IPrintCorePS2 *>(real)->Release();
    proxyFace_ = proxy;
  }
  devobj_ = devobj;
  const bool holdingOff = HoldingDisabled(devobj);
  // Without a name and a job id no document block is made, and WritePrinter treats a missing block
  // as pass-through.
  const bool named = docName && jobId;
  if (named) {
    if (!pdev->doc) {
      void *mem = MemBlockAlloc(sizeof(DocumentInfo), true);
      if (!mem) {
        KVPS_LOG(kLogError, "Cannot create the DocumentInfo.");
        return false;
      }
      pdev->doc = new (mem) DocumentInfo();
      if (holdingOff) pdev->doc->passThrough = true;
    }
    if (proxyFace_) {
      static const char kRequest[] = "%PagePerSheet\0";  // with the list's final NUL: 15 bytes
      char answer[256] = {};
      DWORD needed = 0;
      // Two bytes of the zeroed buffer are withheld from the call, so the answer stays terminated
      // even when it fills the rest.
      if (SUCCEEDED(proxyFace_->GetOptions(devobj, 0, kRequest, sizeof kRequest, answer, sizeof answer - 2, &needed)) &&
          std::strcmp(answer, "%PagePerSheet") == 0) {
        // The answer is the keyword, a NUL, then the value. The sizeof is 14 with its NUL, so the
        // number is read from answer + 14: "%PagePerSheet", NUL, "4" gives 4. The table field has
        // 16 bits, so values outside 1 to 65535 are not stored.
        long n = std::strtol(answer + sizeof "%PagePerSheet", nullptr, 10);
        if (n > 0 && n <= 0xFFFF) pdev->doc->table.Set16(kPagesPerSide, uint16_t(n));
      }
    }
    pdev->doc->table.Set32(kJobId, jobId);
    pdev->doc->table.SetText(kDocumentName, docName);
  }
  // The block outlives its job, so a finished one is turned back to the start of the cycle here.
  // Releasing the Functions makes the next step build new ones with fresh page counters. A block
  // that has not ended keeps its phase and container.
  if (pdev->doc && pdev->doc->ended) {
    ReleaseFunctions(pdev);
    // What a page-less document held was never sent: it is not this job's.
    pdev->doc->held.Clear();
    pdev->doc->ended = false;
    pdev->doc->passThrough = holdingOff;
  }
  if (!pdev->container) {
    auto *jcl = new (std::nothrow) JclHandler;
    auto *props = new (std::nothrow) PropertyHandler;
    RenderingSystem *rs = this;
    // Both handlers are stored in the block before they are initialised: WriteProperty finds the
    // property handler there, and ReleaseFunctions can delete them if a later step fails.
    pdev->jcl = jcl;
    pdev->props = props;
    // The property handler goes first, so it is ready for any property written while the other one
    // initialises.
    bool ok = jcl && props && SUCCEEDED(props->Initialize(rs)) && SUCCEEDED(jcl->Initialize(rs));
    auto *c = ok ? new (std::nothrow) RenderingContainer : nullptr;
    if (c) {
      pdev->container = c;
      ok = SUCCEEDED(c->Initialize(rs));
      // A successful AddFunction passes the handler to the container; a refused one is still owned
      // here and is deleted.
      if (SUCCEEDED(c->AddFunction(1, jcl))) pdev->jcl = jcl;
      else delete jcl;
      if (SUCCEEDED(c->AddFunction(1, props))) pdev->props = props;
      else delete props;
    } else {
      ok = false;
    }
    if (!ok) {
      KVPS_LOG(kLogError, "cannot create the Function, StartDoc failed.\n");
      ReleaseFunctions(pdev);
      return false;
    }
  }
  // In pass-through the start event goes out now, and its failure fails the job. While holding it
  // is left to FlushHeldOutput, which sends it just ahead of the held bytes.
  if (named && pdev->doc && pdev->doc->passThrough) {
    StartDocPayload sd{docName, jobId};
    if (FAILED(pdev->container->Dispatch(RF_STARTDOC, &sd, nullptr))) {
      KVPS_LOG(kLogError, "RF_STARTDOC event failed.\n");
      return false;
    }
  }
  (void)pso;
  return true;
}

// Ends the holding phase once per document: the start and stream events go out first, so their
// records come before the PostScript, then the held bytes follow. Both the first page and the size
// limit in WritePrinter lead here.
void PluginRenderingSystem::FlushHeldOutput(PDEVOBJ devobj) {
  OemPdev *pdev = static_cast<OemPdev *>(devobj->pdevOEM);
  if (!pdev || !pdev->doc || pdev->doc->passThrough) return;
  devobj_ = devobj;
  DocumentInfo *doc = pdev->doc;
  // Set before the events, so output that they cause to pass through WritePrinter goes straight to
  // the spooler. Otherwise it would be added behind the held PostScript or start this flush again.
  doc->passThrough = true;
  if (pdev->container && !HoldingDisabled(devobj)) {
    WCHAR name[261] = {};
    // The name has 261 characters and the size passed leaves out the last one, which is then set
    // to NUL.
    doc->table.GetTextW(kDocumentName, name, sizeof name - 2);
    name[260] = 0;
    StartDocPayload sd{name, doc->table.Get32(kJobId)};
    pdev->container->Dispatch(RF_STARTDOC, &sd, nullptr);
    // Command skips these two events while holding is enabled, so they are made up for here, after
    // the start event and in the same order.
    pdev->container->Dispatch(RF_BEGINSTREAM, nullptr, nullptr);
    pdev->container->Dispatch(RF_POSTBEGINSTREAM, nullptr, nullptr);
  }
  if (doc->held.Size()) {
    DWORD written = 0;
    Eng().writePrinter(devobj->hPrinter, const_cast<BYTE *>(doc->held.Data()), doc->held.Size(), &written);
  }
  doc->held.Clear();
}

// Passes core output on or holds it, depending on the document's phase. Null or empty input
// succeeds with nothing done and leaves the written count untouched.
STDMETHODIMP PluginRenderingSystem::WritePrinter(PDEVOBJ devobj, PVOID buffer, DWORD size, PDWORD written) {
  if (!devobj || !buffer || size == 0) return S_OK;
  OemPdev *pdev = static_cast<OemPdev *>(devobj->pdevOEM);
  DocumentInfo *doc = pdev ? pdev->doc : nullptr;
  if (!doc || doc->passThrough) {
    DWORD done = 0;
    if (Eng().writePrinter(devobj->hPrinter, buffer, size, written ? written : &done)) return S_OK;
    // A failure without an error code is still a failure.
    DWORD e = GetLastError();
    if (e == 0) return E_FAIL;
    // A Win32 code is wrapped as an HRESULT, for example 5 becomes 0x80070005. A value that is
    // already negative as an HRESULT is returned unchanged.
    return HRESULT(e) < 0 ? HRESULT(e) : HRESULT(0x80070000u | (e & 0xFFFF));
  }
  if (!doc->held.Append(buffer, size)) return E_OUTOFMEMORY;
  // Held bytes are reported as written, since the caller must not send them again.
  if (written) *written = size;
  // The limit of 4190208 bytes is tested after the append, so the buffer can pass it by the last
  // piece. Exactly that size is still held.
  if (doc->held.Size() > kHeldFlushAt) FlushHeldOutput(devobj);
  return S_OK;
}

// Turns the core's injection points into container events. A host that never asked for
// IPrintOemPS2 gets S_OK and no injection.
STDMETHODIMP PluginRenderingSystem::Command(PDEVOBJ devobj, DWORD index, PVOID, DWORD, PDWORD result) {
  if (!devobj || !result) return E_INVALIDARG;
  devobj_ = devobj;
  if (!ps2_) return S_OK;
  OemPdev *pdev = Pdev();
  if (!pdev || !pdev->container) return E_FAIL;
  FunctionContainer *c = pdev->container;
  // At the end of the stream the Functions see the command itself first, then the two closing
  // events. The first failure stops the chain and is returned.
  if (index == PSINJECT_ENDSTREAM) {
    HRESULT hr = c->Dispatch(RF_COMMAND, &index, nullptr);
    if (FAILED(hr)) return hr;
    hr = c->Dispatch(RF_PREENDSTREAM, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    return c->Dispatch(RF_ENDSTREAM, nullptr, nullptr);
  }
  if (index == PSINJECT_BEGINSTREAM) {
    if (!pdev->doc) return E_FAIL;
    // With holding disabled no flush will send these events, so they are sent here, ahead of the
    // ordinary command event below.
    if (HoldingDisabled(devobj)) {
      HRESULT hr = c->Dispatch(RF_BEGINSTREAM, nullptr, nullptr);
      if (FAILED(hr)) return hr;
      hr = c->Dispatch(RF_POSTBEGINSTREAM, nullptr, nullptr);
      if (FAILED(hr)) return hr;
    }
  }
  return c->Dispatch(RF_COMMAND, &index, nullptr);
}

}  // namespace kvps
