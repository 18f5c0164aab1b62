// COM as the driver set uses it: IUnknown, class factories, GUID helpers and
// finding a class object inside a module without a registry of classes.
// Interfaces are C++ abstract classes whose virtual slots stand in the order
// of the Windows interface, so a table of a peer lines up slot by slot.
#pragma once

#include <string.h>

#include "windef.h"
#include "winerror.h"

#ifndef WINOLEAPI
#define WINOLEAPI __attribute__((visibility("default")))
#endif

#define STDMETHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define STDMETHOD_(type, name) virtual type STDMETHODCALLTYPE name
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0

WIN_BEGIN_DECLS

WINOLEAPI extern const IID IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}
WINOLEAPI extern const IID IID_IClassFactory;  // {00000001-0000-0000-C000-000000000046}
WINOLEAPI extern const GUID GUID_NULL;

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in upper case; the count of
// characters written with the NUL (39), 0 when cchMax is too small.
WINOLEAPI int WINAPI StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax);

WIN_END_DECLS

#ifdef __cplusplus
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

 protected:
  ~IUnknown() = default;  // objects go away through Release only
};
typedef IUnknown *LPUNKNOWN;

struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown *outer, REFIID riid, void **ppv) PURE;
  STDMETHOD(LockServer)(BOOL lock) PURE;

 protected:
  ~IClassFactory() = default;
};
typedef IClassFactory *LPCLASSFACTORY;

// The export a COM server module offers.
typedef HRESULT(WINAPI *LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, void **ppv);
typedef HRESULT(WINAPI *LPFNCANUNLOADNOW)(void);

WIN_BEGIN_DECLS
// Host: asks the module's DllGetClassObject for the class object, in place
// of CoGetClassObject and a registry of classes. E_INVALIDARG for a null
// module or out-pointer (*ppv is cleared whenever ppv is given), E_FAIL when
// the module has no such export, else the export's answer.
WINOLEAPI HRESULT HostGetClassObject(HMODULE module, REFCLSID rclsid, REFIID riid, void **ppv);
WIN_END_DECLS
#endif
