// The rendering plug-in of the system PostScript driver. Document cycle of
// a PDEV (DocumentInfo):
//   1. holding   from the start of document: the core driver's output is
//                kept in the held buffer, the property records wait;
//   2. passing   from the first DrvSendPage, or once more than 0x3FF000
//                bytes are held: the records go straight to the spooler,
//                then the held bytes, then everything else as it comes;
//   3. ended     after a successful end-of-document event; the next start
//                of document makes new Functions and holds again.
// Invariants: the records of a job precede its PostScript in the spool
// file; with holding disabled for the printer the cycle starts in passing.
#pragma once

#include <atomic>

#include "builtins.h"
#include "function.h"
#include "jobinfo.h"
#include "win/prcomoem.h"
#include "win/winddi.h"

namespace kvps {

constexpr uint32_t kEscKVPV = 0x4B565056;  // "KVPV"
constexpr uint32_t kEscKVPS = 0x4B565053;  // "KVPS"
constexpr uint32_t kPoolTag = 0x4B567044;  // "KVpD"
constexpr uint32_t kHeldFlushAt = 0x3FF000;

// The engine services the plug-in uses; tests put their own in place.
struct EngOps {
  PVOID (*alloc)(ULONG flags, ULONG size, ULONG tag);
  void (*free)(PVOID p);
  BOOL (*writePrinter)(HANDLE printer, LPVOID data, DWORD size, LPDWORD written);
  DWORD (*getPrinterData)(HANDLE printer, LPWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
  LPWSTR (*dataFileName)(HDEV hdev);
};
void SetEngOps(const EngOps *ops);  // nullptr: the engine's
const EngOps &Eng();
// Binds the shared code (memory, printer data) to the engine services.
void BindRendererPlatform();

struct DocumentInfo {
  bool ended = false;
  bool passThrough = false;
  JobInfoTable table;
  ByteBuffer held{0x10000};
};

class PluginRenderingSystem;
class CorePS2Proxy;

struct OemPdev {
  PFN_DrvSendPage coreSendPage;
  PFN_DrvEscape coreEscape;
  PFN_DrvStartDoc coreStartDoc;
  PFN_DrvEndDoc coreEndDoc;
  PluginRenderingSystem *owner;
  FunctionContainer *container;
  JclHandler *jcl;
  PropertyHandler *props;
  DocumentInfo *doc;
  DWORD margins[4];
};

// Holding is disabled when "OEMDisablePSFeatures" has bit 0 or bit 31.
bool HoldingDisabled(PDEVOBJ devobj);

// The rendering plug-in's container: the document monitor and the
// PostScript injection server.
class RenderingContainer : public FunctionContainer {
 public:
  RenderingContainer();
};

class PluginRenderingSystem : public RenderingSystem, public IPrintOemPS2, public RenderingUnknown {
 public:
  PluginRenderingSystem() = default;

  // IUnknown (both faces)
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  HRESULT CreateFunctionFromModule(HMODULE, RenderingSystem *, FunctionContainer **) { return E_NOTIMPL; }

  // RenderingSystem
  STDMETHODIMP_(LONG) GetKind() override { return kRsRendering; }
  STDMETHODIMP GetPdev(PDEVOBJ *out) override;
  STDMETHODIMP GetDriverInterface(IUnknown **out) override;
  STDMETHODIMP GetPrinterHandle(HANDLE *out) override;
  STDMETHODIMP GetPublicDevmode(PDEVMODEW *out, DWORD *avail) override;
  STDMETHODIMP GetJobInfo(JobInfoTable **out) override;
  STDMETHODIMP WriteProperty(const char *owner, const char *name, DWORD type, DWORD size, const void *data) override;
  STDMETHODIMP Write(const void *data, DWORD size) override { return WriteThroughDriver(data, size); }
  STDMETHODIMP Reserved(const void *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteDirect(const void *data, DWORD size) override;
  STDMETHODIMP WriteThroughDriver(const void *data, DWORD size) override;

  // IPrintOemPS2
  STDMETHODIMP GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) override;
  STDMETHODIMP DevMode(DWORD mode, POEMDMPARAM param) override;
  STDMETHODIMP EnableDriver(DWORD version, DWORD size, PDRVENABLEDATA data) override;
  STDMETHODIMP DisableDriver() override;
  STDMETHODIMP EnablePDEV(PDEVOBJ pdevobj, PWSTR printerName, ULONG cPatterns, HSURF *patterns, ULONG cjGdiInfo,
                          GDIINFO *gdiInfo, ULONG cjDevInfo, DEVINFO *devInfo, DRVENABLEDATA *coreFunctions,
                          PDEVOEM *out) override;
  STDMETHODIMP DisablePDEV(PDEVOBJ pdevobj) override;
  STDMETHODIMP ResetPDEV(PDEVOBJ oldDev, PDEVOBJ newDev) override;
  STDMETHODIMP PublishDriverInterface(IUnknown *driverInterface) override;
  STDMETHODIMP Command(PDEVOBJ pdevobj, DWORD index, PVOID data, DWORD size, PDWORD result) override;
  STDMETHODIMP WritePrinter(PDEVOBJ pdevobj, PVOID buffer, DWORD size, PDWORD written) override;
  STDMETHODIMP GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD type, PVOID buffer, DWORD size, PBOOL done) override;

  // The hooks' side.
  bool StartDoc(PDEVOBJ devobj, SURFOBJ *pso, LPWSTR docName, DWORD jobId);
  void FlushHeldOutput(PDEVOBJ devobj);
  void Record(PDEVOBJ devobj) { devobj_ = devobj; }
  const DWORD *margins() const { return margins_; }
  bool askedForPS2() const { return ps2_; }

 protected:
  ~PluginRenderingSystem() override;

 private:
  OemPdev *Pdev() const { return devobj_ ? static_cast<OemPdev *>(devobj_->pdevOEM) : nullptr; }
  static void ReleaseFunctions(OemPdev *pdev);

  IPrintCorePS2 *proxyFace_ = nullptr;  // the CorePS2Proxy's face, counted
  PDEVOBJ devobj_ = nullptr;
  IUnknown *core_ = nullptr;  // as published, counted
  bool ps2_ = false;
  DWORD margins_[4] = {};
};

// Keyword-translating wrapper over the core driver's services: the
// plug-in's keywords begin with "KV", the printer's PPD may use another
// two-letter prefix of the same length.
class CorePS2Proxy : public IPrintCorePS2, public RenderingUnknown {
 public:
  CorePS2Proxy(IPrintCorePS2 *real, const char prefix[2]);

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD *written) override;
  STDMETHODIMP GetGlobalAttribute(PDEVOBJ pdevobj, DWORD flags, PCSTR attribute, PDWORD dataType, PBYTE out,
                                  DWORD size, PDWORD needed) override;
  STDMETHODIMP GetFeatureAttribute(PDEVOBJ pdevobj, DWORD flags, PCSTR feature, PCSTR attribute, PDWORD dataType,
                                   PBYTE out, DWORD size, PDWORD needed) override;
  STDMETHODIMP GetOptionAttribute(PDEVOBJ pdevobj, DWORD flags, PCSTR feature, PCSTR option, PCSTR attribute,
                                  PDWORD dataType, PBYTE out, DWORD size, PDWORD needed) override;
  STDMETHODIMP GetOptions(PDEVOBJ pdevobj, DWORD flags, PCSTR in, DWORD inSize, PSTR out, DWORD outSize,
                          PDWORD needed) override;
  STDMETHODIMP EnumFeatures(PDEVOBJ pdevobj, DWORD flags, PSTR out, DWORD size, PDWORD needed) override;
  STDMETHODIMP EnumOptions(PDEVOBJ pdevobj, DWORD flags, PCSTR feature, PSTR out, DWORD size,
                           PDWORD needed) override;

  bool translating() const { return translate_; }
  // The model prefix of a PPD path: the first two characters of its base
  // name, upper-cased.
  static void PrefixOf(LPCWSTR ppdPath, char prefix[2]);

 protected:
  ~CorePS2Proxy() override;

 private:
  const char *In(const char *keyword, char *work);
  void Back(char *multi, DWORD size);

  IPrintCorePS2 *real_;
  bool translate_;
  char prefix_[2];
};

}  // namespace kvps

extern "C" {
DRVEXPORT BOOL WINAPI DllInitialize(ULONG reason);
DRVEXPORT HRESULT WINAPI DllCanUnloadNow(void);
DRVEXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv);
}
