// A RenderingSystem over plain memory for the Functions' tests: what is
// written lands in strings, printer data comes from a map.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtins.h"
#include "function.h"

namespace pstest {

// A static local of an inline function is one object for the whole program, so values left by one
// test are still there for the next unless it clears the map.
inline std::map<std::u16string, std::vector<BYTE>> &PrinterData() {
  static std::map<std::u16string, std::vector<BYTE>> data;
  return data;
}

// Sets needed before it compares sizes, so a caller can ask with size 0, get ERROR_MORE_DATA and
// the length, and call again. The type is REG_BINARY even for values stored by SetDword.
inline DWORD ReadPrinterData(HANDLE, LPCWSTR name, LPDWORD type, LPBYTE out, DWORD size, LPDWORD needed) {
  auto it = PrinterData().find(name);
  if (it == PrinterData().end()) {
    if (needed) *needed = 0;
    return ERROR_FILE_NOT_FOUND;
  }
  if (type) *type = REG_BINARY;
  if (needed) *needed = DWORD(it->second.size());
  if (size < it->second.size()) return ERROR_MORE_DATA;
  // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
  if (!it->second.empty()) std::memcpy(out, it->second.data(), it->second.size());
  return ERROR_SUCCESS;
}

inline void SetDword(const std::u16string &name, DWORD v) {
  std::vector<BYTE> b(4);
  std::memcpy(b.data(), &v, 4);
  PrinterData()[name] = b;
}

class FakeRs : public kvps::RenderingSystem {
 public:
  // Lays out a public DEVMODEW with 200 private bytes right behind it; dmDriverExtra must agree
  // with the tail of dm_. It also installs ReadPrinterData as the reader, so a test needs a FakeRs
  // before printer data comes from the map.
  explicit FakeRs(LONG kind = kvps::kRsRendering) : kind_(kind) {
    std::memset(dm_, 0, sizeof dm_);
    auto *dm = reinterpret_cast<DEVMODEW *>(dm_);
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 200;
    dm->dmCopies = 1;
    kvps::PsDevmodeDefaults(dm_ + sizeof(DEVMODEW));
    kvps::SetPrinterDataReader(ReadPrinterData);
  }
  STDMETHODIMP QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  // Counts without deleting, because the tests keep the object on the stack. The count starts at
  // 1, so 2 means that one holder has added a reference.
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  STDMETHODIMP_(LONG) GetKind() override { return kind_; }
  STDMETHODIMP GetPdev(PDEVOBJ *out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDriverInterface(IUnknown **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  // Any non-null value will do, as ReadPrinterData ignores its handle.
  STDMETHODIMP GetPrinterHandle(HANDLE *out) override {
    *out = reinterpret_cast<HANDLE>(0x1234);
    return S_OK;
  }
  STDMETHODIMP GetPublicDevmode(PDEVMODEW *out, DWORD *avail) override {
    *out = reinterpret_cast<PDEVMODEW>(dm_);
    if (avail) *avail = sizeof dm_;
    return S_OK;
  }
  STDMETHODIMP GetJobInfo(kvps::JobInfoTable **out) override {
    *out = &table;
    return S_OK;
  }
  // Fails until a test sets props, which is borrowed and not freed here.
  STDMETHODIMP WriteProperty(const char *owner, const char *name, DWORD type, DWORD size,
                             const void *data) override {
    if (!props) return E_FAIL;
    return props->WriteProperty(owner, name, type, size, data);
  }
  STDMETHODIMP Write(const void *data, DWORD size) override {
    if (failWrites) return E_FAIL;
    stream.append(static_cast<const char *>(data), size);
    return S_OK;
  }
  STDMETHODIMP Reserved(const void *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteDirect(const void *data, DWORD size) override {
    if (failWrites) return E_FAIL;
    direct.push_back(std::string(static_cast<const char *>(data), size));
    return S_OK;
  }
  STDMETHODIMP WriteThroughDriver(const void *data, DWORD size) override { return Write(data, size); }

  BYTE *Private() { return dm_ + sizeof(DEVMODEW); }
  DEVMODEW *Public() { return reinterpret_cast<DEVMODEW *>(dm_); }

  long refs = 1;
  bool failWrites = false;
  std::string stream;               // Write
  std::vector<std::string> direct;  // WriteDirect, one entry per call
  kvps::JobInfoTable table;
  kvps::PropertyHandler *props = nullptr;

 private:
  LONG kind_;
  BYTE dm_[sizeof(DEVMODEW) + 200];
};

}  // namespace pstest
