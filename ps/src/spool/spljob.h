// One PostScript job on the spool side: its context, the RenderingSystem
// its Functions see, and the routing of each spooled buffer.
#pragma once

#include <string>

#include "builtins.h"
#include "jcl.h"
#include "override.h"

namespace kvps {

constexpr uint32_t kJobSignature = 0x5A574E57;  // "ZWNW"
// The longest property record held back for the next buffer.
constexpr size_t kMaxPendingRecord = 16u << 20;

class SystemFunction;
class UmpdRenderingSystem;

struct SplJobContext {
  uint32_t signature;
  HANDLE printer;
  DWORD jobId;
  UmpdRenderingSystem *rs;
  SystemFunction *container;
  SplJclHandler *jcl;
  PropertyHandler *props;
  JobInfoTable *table;
  OptionOverrides overrides;
  std::string pending;  // a property record that goes on in the next buffer
  DWORD devmodeBytes;
  alignas(8) BYTE devmode[kDevmodeArea];
};

class UmpdRenderingSystem : public RenderingSystem, public RenderingUnknown {
 public:
  explicit UmpdRenderingSystem(SplJobContext *job) : job_(job) {}
  void Point(SplJobContext *job) { job_ = job; }

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP_(LONG) GetKind() override { return kRsSpool; }
  STDMETHODIMP GetPdev(PDEVOBJ *out) override;
  STDMETHODIMP GetDriverInterface(IUnknown **out) override;
  STDMETHODIMP GetPrinterHandle(HANDLE *out) override;
  STDMETHODIMP GetPublicDevmode(PDEVMODEW *out, DWORD *avail) override;
  STDMETHODIMP GetJobInfo(JobInfoTable **out) override;
  STDMETHODIMP WriteProperty(const char *owner, const char *name, DWORD type, DWORD size, const void *data) override;
  STDMETHODIMP Write(const void *data, DWORD size) override { return WriteDirect(data, size); }
  STDMETHODIMP Reserved(const void *data, DWORD size) override { return WriteDirect(data, size); }
  STDMETHODIMP WriteDirect(const void *data, DWORD size) override;
  STDMETHODIMP WriteThroughDriver(const void *data, DWORD size) override { return WriteDirect(data, size); }

  // Makes a container from a module's class factory, initialised over rs.
  HRESULT CreateFunctionFromModule(HMODULE module, RenderingSystem *rs, FunctionContainer **out);
  HRESULT WriteData(const void *buffer, DWORD size, DWORD *written);
  // Applies the record at the start of buffer; end: where it ends.
  HRESULT HandleProperty(const char *buffer, size_t size, size_t *end, bool *truncated);
  // At the end of the job: bytes held for the next buffer go to the port
  // when they were only a record's first characters; a record cut short
  // fails (ERROR_INVALID_DATA).
  HRESULT FinishPending();

 private:
  SplJobContext *job_;
};

// The spool side's container: the document monitor, then the two system
// Functions made at the start of the job.
class SystemFunction : public FunctionContainer {
 public:
  explicit SystemFunction(const OptionOverrides *overrides);
};

// Job information the spooler and the printer data give (no library text).
bool FillFromSpooler(JobInfoTable *table, HANDLE printer, DWORD jobId);
// keepPresent: items the table already holds stay as they are.
void FillFromPrinterData(JobInfoTable *table, const PdValue &pd, int source, bool keepPresent);

}  // namespace kvps

extern "C" {
DRVEXPORT HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD JobId);
DRVEXPORT BOOL WINAPI DrvSplWritePrinter(HANDLE hDriver, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
DRVEXPORT BOOL WINAPI DrvSplEndDoc(HANDLE hDriver);
DRVEXPORT void WINAPI DrvSplClose(HANDLE hDriver);
DRVEXPORT BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID reserved);
}
