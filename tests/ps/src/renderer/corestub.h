// A stand-in of the system PostScript driver's core for the rendering
// plug-in's tests: it creates the plug-in through its class factory, owns
// the DEVOBJ and the surface, answers IPrintCorePS2 from tables, routes its
// own PostScript through the plug-in's WritePrinter as the real core does,
// and records which of its own hooked functions ran. The engine's printer
// output and printer data are caught in memory.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugin.h"
#include "win/prcomoem.h"
#include "win/winddi.h"

namespace pstest {

struct EngineState {
  std::string spooled;  // what EngWritePrinter took
  std::vector<std::string> chunks;  // the same, one entry per call
  int writes = 0;
  std::map<std::u16string, std::vector<BYTE>> printerData;
  std::u16string ppdPath = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\KVC600.PPD";
  std::vector<std::string> coreCalls;
  bool failWrites = false;  // EngWritePrinter refuses, with this last error
  DWORD failError = 0;
};
inline EngineState &Engine() {
  static EngineState e;
  return e;
}

inline PVOID TestAlloc(ULONG flags, ULONG size, ULONG) {
  void *p = std::malloc(size ? size : 1);
  if (p && (flags & FL_ZERO_MEMORY)) std::memset(p, 0, size);
  return p;
}
inline void TestFree(PVOID p) { std::free(p); }
inline BOOL TestWrite(HANDLE, LPVOID data, DWORD size, LPDWORD written) {
  if (Engine().failWrites) {
    SetLastError(Engine().failError);
    if (written) *written = 0;
    return FALSE;
  }
  Engine().spooled.append(static_cast<const char *>(data), size);
  Engine().chunks.emplace_back(static_cast<const char *>(data), size);
  ++Engine().writes;
  if (written) *written = size;
  return TRUE;
}
inline DWORD TestPrinterData(HANDLE, LPWSTR name, LPDWORD type, LPBYTE out, DWORD size, LPDWORD needed) {
  auto it = Engine().printerData.find(name);
  if (it == Engine().printerData.end()) {
    if (needed) *needed = 0;
    return ERROR_FILE_NOT_FOUND;
  }
  if (type) *type = REG_BINARY;
  if (needed) *needed = DWORD(it->second.size());
  if (size < it->second.size()) return ERROR_MORE_DATA;
  std::memcpy(out, it->second.data(), it->second.size());
  return ERROR_SUCCESS;
}
inline LPWSTR TestDataFile(HDEV) { return Engine().ppdPath.data(); }

inline void SetPrinterDword(const std::u16string &name, DWORD v) {
  std::vector<BYTE> b(4);
  std::memcpy(b.data(), &v, 4);
  Engine().printerData[name] = b;
}

class StandInCore : public IPrintCorePS2 {
 public:
  // Feature keywords as the PPD names them (with its own prefix).
  std::map<std::string, std::string> options;
  std::map<std::string, std::string> invocations;  // "feature option" -> code
  IPrintOemPS2 *plugin = nullptr;
  long refs = 1;

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualIID(riid, IID_IPrintCorePS2) || IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IPrintCorePS2 *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  STDMETHODIMP DrvWriteSpoolBuf(PDEVOBJ d, PVOID buffer, DWORD size, DWORD *written) override {
    return plugin->WritePrinter(d, buffer, size, written);
  }
  STDMETHODIMP GetGlobalAttribute(PDEVOBJ, DWORD, PCSTR, PDWORD, PBYTE, DWORD, PDWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetFeatureAttribute(PDEVOBJ, DWORD, PCSTR, PCSTR, PDWORD, PBYTE, DWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetOptionAttribute(PDEVOBJ, DWORD, PCSTR feature, PCSTR option, PCSTR attribute, PDWORD type,
                                  PBYTE out, DWORD size, PDWORD needed) override {
    auto it = invocations.find(std::string(feature) + " " + option);
    if (it == invocations.end() || std::strcmp(attribute, "Invocation") != 0) return E_INVALIDARG;
    *type = kADT_BINARY;
    *needed = DWORD(it->second.size());
    if (size < it->second.size()) return E_OUTOFMEMORY;
    std::memcpy(out, it->second.data(), it->second.size());
    return S_OK;
  }
  STDMETHODIMP GetOptions(PDEVOBJ, DWORD, PCSTR in, DWORD inSize, PSTR out, DWORD outSize, PDWORD needed) override {
    std::string answer;
    for (DWORD p = 0; p < inSize && in[p];) {
      std::string f(in + p);
      p += DWORD(f.size()) + 1;
      lastRequest.push_back(f);
      auto it = options.find(f);
      if (it == options.end()) continue;
      answer += f;
      answer += '\0';
      answer += it->second;
      answer += '\0';
    }
    answer += '\0';
    *needed = DWORD(answer.size());
    if (answer.size() == 1) return E_INVALIDARG;
    if (answer.size() > outSize) return E_OUTOFMEMORY;
    std::memcpy(out, answer.data(), answer.size());
    return S_OK;
  }
  STDMETHODIMP EnumFeatures(PDEVOBJ, DWORD, PSTR out, DWORD size, PDWORD needed) override {
    std::string all;
    for (auto &o : options) {
      all += o.first;
      all += '\0';
    }
    all += '\0';
    *needed = DWORD(all.size());
    if (all.size() > size) return E_OUTOFMEMORY;
    std::memcpy(out, all.data(), all.size());
    return S_OK;
  }
  STDMETHODIMP EnumOptions(PDEVOBJ, DWORD, PCSTR, PSTR, DWORD, PDWORD) override { return E_NOTIMPL; }

  std::vector<std::string> lastRequest;
};

// The core driver's own hooked functions.
inline BOOL CoreStartDoc(SURFOBJ *, LPWSTR, DWORD) {
  Engine().coreCalls.push_back("StartDoc");
  return TRUE;
}
inline BOOL CoreEndDoc(SURFOBJ *, FLONG) {
  Engine().coreCalls.push_back("EndDoc");
  return TRUE;
}
inline BOOL CoreSendPage(SURFOBJ *) {
  Engine().coreCalls.push_back("SendPage");
  return TRUE;
}
inline ULONG CoreEscape(SURFOBJ *, ULONG esc, ULONG, PVOID, ULONG, PVOID) {
  Engine().coreCalls.push_back("Escape" + std::to_string(esc));
  return 77;
}

// One core PDEV: the DEVOBJ first, as the surface's dhpdev finds it. The
// public DEVMODE carries the core driver's own 16 private bytes and then
// the plug-in's private DEVMODE, as the core driver lays them out.
constexpr WORD kCoreExtra = 16 + 200;
struct CorePdev {
  DEVOBJ devobj = {};
  alignas(8) BYTE dm[sizeof(DEVMODEW) + kCoreExtra] = {};
  BYTE *oemDm = dm + sizeof(DEVMODEW) + 16;
  SURFOBJ surface = {};
  CorePdev() = default;
  CorePdev(const CorePdev &) = delete;
};

}  // namespace pstest
