// Entry points of the rendering plug-in: the module, its class factory and
// the engine services behind the shared code.
#include <atomic>
#include <new>

#include "kvpslog.h"
#include "memblock.h"
#include "plugin.h"

namespace kvps {

namespace {

// Looks up the engine table on each call, so a later SetEngOps also affects a reader that is
// already installed.
DWORD EngReader(HANDLE printer, LPCWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
  return Eng().getPrinterData(printer, const_cast<LPWSTR>(name), type, data, size, needed);
}

const EngOps kEngine = {EngAllocMem, EngFreeMem, EngWritePrinter, EngGetPrinterData, EngGetPrinterDataFileName};
EngOps g_eng = kEngine;

void *EngBlockAlloc(void *, size_t bytes) {
  // The engine takes a 32-bit size. A larger request is refused, as the cast would turn
  // 0x100000010 into a block of 16 bytes.
  return bytes > 0xFFFFFFFFu ? nullptr : Eng().alloc(0, ULONG(bytes), kPoolTag);
}
void EngBlockFree(void *, void *p) { Eng().free(p); }

HSEMAPHORE g_sem = nullptr;
// Counts LockServer calls that have not been undone; together with the live objects it keeps the
// module loaded.
std::atomic<long> g_locks{0};

class PluginClassFactory : public IClassFactory, public RenderingUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) {
      KVPS_LOG(kLogError, "non-Null pUnknownOuter.\n");
      return CLASS_E_NOAGGREGATION;
    }
    auto *obj = new (std::nothrow) PluginRenderingSystem;
    if (!obj) {
      KVPS_LOG(kLogError, "cannot create the PluginRenderingSystem.\n");
      return E_OUTOFMEMORY;
    }
    // The new object starts with one reference and QueryInterface adds the caller's. The Release
    // then leaves just that one, or deletes the object when riid is not supported.
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (g_sem) EngAcquireSemaphore(g_sem);
    g_locks += lock ? 1 : -1;
    if (g_sem) EngReleaseSemaphore(g_sem);
    return S_OK;
  }

 protected:
  ~PluginClassFactory() override = default;
};

}  // namespace

// The table is copied, so the caller's need not outlive the call. Null restores the engine's own
// functions.
void SetEngOps(const EngOps *ops) { g_eng = ops ? *ops : kEngine; }
const EngOps &Eng() { return g_eng; }

// Must run before shared code allocates blocks or reads printer data. It can run more than once,
// as it sets the same values each time.
void BindRendererPlatform() {
  static const MemBackend backend = {EngBlockAlloc, EngBlockFree, nullptr};
  SetMemBackend(&backend);
  SetPrinterDataReader(EngReader);
  SetLogSink(nullptr);  // the rendering plug-in writes no log
}

}  // namespace kvps

using namespace kvps;

extern "C" {

BOOL WINAPI DllInitialize(ULONG reason) {
  if (reason == 1) {
    BindRendererPlatform();
    // The semaphore comes after the services are bound, and loading fails without it. Reason 0
    // deletes it and clears the handle, so LockServer will not use a deleted one.
    g_sem = EngCreateSemaphore();
    return g_sem ? TRUE : FALSE;
  }
  if (reason == 0) {
    if (g_sem) EngDeleteSemaphore(g_sem);
    g_sem = nullptr;
  }
  return TRUE;
}

// The factory and the objects it creates count themselves as live, so S_OK needs all of them
// released and every lock undone.
HRESULT WINAPI DllCanUnloadNow(void) { return LiveObjectCount() + g_locks != 0 ? S_FALSE : S_OK; }

HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // A loader that never called DllInitialize still gets the engine's services.
  if (!g_sem) BindRendererPlatform();
  if (!IsEqualCLSID(rclsid, CLSID_OEMRENDER)) {
    KVPS_LOG(kLogError, "unsupported class id.\n");
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  auto *factory = new (std::nothrow) PluginClassFactory;
  if (!factory) {
    KVPS_LOG(kLogError, "cannot create the PluginClassFactory.\n");
    return E_OUTOFMEMORY;
  }
  HRESULT hr = factory->QueryInterface(riid, ppv);
  // Drops the creation reference, so the factory lives on only through the pointer handed to the
  // caller.
  factory->Release();
  return hr;
}

}  // extern "C"
