// Functions: the small objects that each handle one concern of a PostScript
// job (job header, document monitor, PostScript injection, property
// records), driven by numbered events from a container of up to 64. Both
// the rendering plug-in and the spool-side DLL build them over their own
// RenderingSystem.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "jobinfo.h"
#include "pdvalue.h"
#include "psdevmode.h"
#include "win/objbase.h"
#include "win/prcomoem.h"
#include "win/windows.h"

namespace kvps {

extern const IID IID_RenderingSystem;    // {91B71B91-F738-4559-A585-E2C3EE028CB7}
extern const IID IID_FunctionContainer;  // {FF01F86A-4A88-443E-80B2-75A3D22F8369}

enum RfEvent : DWORD {
  RF_STARTDOC = 1,
  RF_ENDDOC = 2,
  RF_BEGINSTREAM = 3,
  RF_ENDSTREAM = 4,
  RF_POSTBEGINSTREAM = 5,
  RF_PREENDSTREAM = 6,
  RF_COMMAND = 7,
  RF_RESERVED = 8,
};

enum RsKind : LONG { kRsRendering = 1, kRsSpool = 3 };

struct StartDocPayload {
  LPCWSTR docName;
  DWORD jobId;
};

constexpr DWORD kPropertyBinary = 1;
constexpr size_t kDevmodeArea = 8192;  // the spool side's copy of a job's DEVMODE

// Objects count themselves in the module's process-wide count, which with
// the server locks decides whether the module may be unloaded.
std::atomic<long> &LiveObjectCount();

// The printer-data reader of this module: EngGetPrinterData in the
// rendering plug-in, GetPrinterDataW on the spool side.
void SetPrinterDataReader(PrinterDataReader reader);
PrinterDataReader GetPrinterDataReader();

// The face the Functions talk to. Getters give E_INVALIDARG for a null
// out-pointer and E_FAIL, with the out value cleared, when the thing is absent.
struct RenderingSystem : IUnknown {
  STDMETHOD_(LONG, GetKind)() PURE;
  STDMETHOD(GetPdev)(PDEVOBJ *out) PURE;
  STDMETHOD(GetDriverInterface)(IUnknown **out) PURE;
  STDMETHOD(GetPrinterHandle)(HANDLE *out) PURE;
  // avail: bytes readable at the DEVMODE (its sizes are trusted up to that).
  STDMETHOD(GetPublicDevmode)(PDEVMODEW *out, DWORD *avail) PURE;
  STDMETHOD(GetJobInfo)(JobInfoTable **out) PURE;
  STDMETHOD(WriteProperty)(const char *owner, const char *name, DWORD type, DWORD size, const void *data) PURE;
  STDMETHOD(Write)(const void *data, DWORD size) PURE;
  STDMETHOD(Reserved)(const void *data, DWORD size) PURE;
  STDMETHOD(WriteDirect)(const void *data, DWORD size) PURE;
  STDMETHOD(WriteThroughDriver)(const void *data, DWORD size) PURE;

 protected:
  ~RenderingSystem() = default;
};

// Reference counting shared by the modules' COM objects.
class RenderingUnknown {
 public:
  RenderingUnknown() { ++LiveObjectCount(); }
  virtual ~RenderingUnknown() { --LiveObjectCount(); }
  RenderingUnknown(const RenderingUnknown &) = delete;
  RenderingUnknown &operator=(const RenderingUnknown &) = delete;

  ULONG AddRefImpl() { return ULONG(++refs_); }
  ULONG ReleaseImpl() {
    long n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }

 private:
  std::atomic<long> refs_{1};
};

class RenderingFunction {
 public:
  RenderingFunction() = default;
  virtual ~RenderingFunction();
  RenderingFunction(const RenderingFunction &) = delete;
  RenderingFunction &operator=(const RenderingFunction &) = delete;

  virtual HRESULT Initialize(RenderingSystem *rs);
  virtual HRESULT Attach(RenderingSystem *rs);
  virtual HRESULT GetName(const char **name) { return E_FAIL; }
  virtual HRESULT ReceiveProperty(const char *name, const BYTE *data, DWORD size);
  virtual HRESULT SerializeState() { return E_FAIL; }
  virtual HRESULT RestoreState(const BYTE *data, DWORD size) { return S_OK; }
  virtual HRESULT OnStartDoc(LPCWSTR docName, DWORD jobId) { return S_OK; }
  virtual HRESULT OnEndDoc() { return S_OK; }
  virtual HRESULT OnSystemBeginStream() { return S_OK; }
  virtual HRESULT OnSystemEndStream() { return S_OK; }
  virtual HRESULT OnBeginStream() { return S_OK; }
  virtual HRESULT OnEndStream() { return S_OK; }
  virtual HRESULT OnPostBeginStream() { return S_OK; }
  virtual HRESULT OnPreEndStream() { return S_OK; }
  virtual HRESULT Command(DWORD index) { return S_OK; }

  // Feature lookups (core driver first, printer data second).
  bool GetFeatureOptions(const char *request, DWORD requestSize, char *answer, DWORD answerSize);
  bool GetFeatureOption(const char *keyword, char *out, size_t outSize);
  bool GetFeatureBool(const char *keyword, bool *out);
  bool GetFeatureNumber(const char *keyword, long *out);

 protected:
  // The plug-in's private DEVMODE: the DEVOBJ's one, else the block inside
  // the public DEVMODE; nullptr when there is none.
  const BYTE *GetPrivateDevmode() const;
  bool WriteText(const char *text, size_t length = 0);
  HRESULT WriteProperty(const char *name, const void *data, DWORD size);
  HRESULT WriteState(const void *data, DWORD size) { return WriteProperty("__Serialize__", data, size); }
  PdValue Printer() const { return PdValue(printer_, GetPrinterDataReader()); }
  // Holding of output is disabled for the printer ("OEMDisablePSFeatures").
  bool HoldingDisabled() const;

  bool initialized_ = false;
  RenderingSystem *rs_ = nullptr;  // not counted
  LONG kind_ = 0;
  HANDLE printer_ = nullptr;
  PDEVMODEW publicDm_ = nullptr;
  DWORD publicDmAvail_ = 0;
  JobInfoTable *jobInfo_ = nullptr;
  PDEVOBJ devobj_ = nullptr;
  IPrintCorePS2 *core_ = nullptr;  // counted
  char work_[1028] = {};
};

// Looks a feature keyword up in a "FeatureKeyword" list (records of
// feature NUL option NUL ... LF, ended by a record beginning with NUL) of
// size bytes; the option (NUL-ended inside the list) or nullptr.
const char *FindFeatureKeyword(const BYTE *list, size_t size, const char *feature);
// Reads "FeatureKeywordSize" and "FeatureKeyword" of a printer; false when
// either is missing or unreadable.
bool ReadFeatureKeywordList(const PdValue &pd, BYTE **list, DWORD *size);

class FunctionContainer : public IUnknown, public RenderingUnknown {
 public:
  static constexpr int kMaxFunctions = 64;

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  virtual HRESULT Initialize(RenderingSystem *rs);
  virtual HRESULT AddFunction(int kind, RenderingFunction *function);
  virtual HRESULT Dispatch(DWORD event, const void *payload, void *reserved);
  virtual HRESULT DispatchProperty(const char *owner, const char *name, DWORD type, DWORD size,
                                   const BYTE *data);

  int Count() const { return count_; }
  HRESULT ResultOf(int index) const { return index >= 0 && index < count_ ? entries_[index].result : E_FAIL; }

 protected:
  FunctionContainer() = default;
  ~FunctionContainer() override;

 private:
  struct Entry {
    int kind;
    RenderingFunction *function;
    char name[64];
    HRESULT result;
  };
  HRESULT Pass(int kind, HRESULT (*step)(RenderingFunction *, const void *), const void *payload);
  HRESULT WriteSections(DWORD event, const void *payload);

  Entry entries_[kMaxFunctions] = {};
  int count_ = 0;
  bool initialized_ = false;
  RenderingSystem *rs_ = nullptr;  // counted
};

}  // namespace kvps
