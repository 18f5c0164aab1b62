// GUID constants and text forms, and the class-object lookup of a module.
#include <cstdio>

#include "win/objbase.h"
#include "win/prcomoem.h"
#include "win/winbase.h"

extern "C" {

// Defines the interface and class identifiers that COM callers compare against, turns a GUID into
// its braced text, and fetches a class object from a loaded module through its exported entry
// point.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The 39 units are 38 visible characters and the NUL, and the count returned includes the NUL. A
// smaller buffer gets 0 and is left untouched.
int WINAPI StringFromGUID2(REFGUID g, LPWSTR out, int cchMax) {
  constexpr int kChars = 39;
  if (!out || cchMax < kChars) return 0;
  char text[kChars + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < kChars; ++i) out[i] = WCHAR(static_cast<unsigned char>(text[i]));
  return kChars;
}

// *ppv is cleared before the other checks, so a caller sees null on each early failure. A module
// without the export gives E_FAIL; otherwise the module's own answer is passed on.
HRESULT HostGetClassObject(HMODULE module, REFCLSID rclsid, REFIID riid, void **ppv) {
  if (ppv) *ppv = nullptr;
  if (!module || !ppv) return E_INVALIDARG;
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) return E_FAIL;
  return get(rclsid, riid, ppv);
}

}  // extern "C"

// The PostScript driver's plug-in interfaces (win/prcomoem.h).
extern "C" {
const CLSID CLSID_OEMRENDER = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
const IID IID_IPrintCorePS2 = {0xCDBB0B0B, 0xA917, 0x40D7, {0x9F, 0xBF, 0x48, 0x3B, 0x3B, 0xE7, 0xEF, 0x22}};
const IID IID_IPrintOemPS = {0x688342B5, 0x8E1A, 0x11D1, {0x88, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
const IID IID_IPrintOemPS2 = {0xBECF7F34, 0x51B3, 0x46C9, {0x8A, 0x1C, 0x18, 0x67, 0x9B, 0xD2, 0x1F, 0x36}};
}
