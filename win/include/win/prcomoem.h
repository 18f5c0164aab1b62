// The system PostScript driver's plug-in interfaces: IPrintOemPS2, which a
// rendering plug-in implements, and IPrintCorePS2, the core driver's
// services that a plug-in uses, with the records both sides pass.
// Written from what the plug-ins call; only these slots exist here.
#pragma once

#include "objbase.h"
#include "winddi.h"
#include "wingdi.h"

WIN_BEGIN_DECLS
WINOLEAPI extern const CLSID CLSID_OEMRENDER;    // {6D6ABF26-9F38-11D1-882A-00C04FB961EC}
WINOLEAPI extern const IID IID_IPrintOemPS;      // {688342B5-8E1A-11D1-881F-00C04FB961EC}
WINOLEAPI extern const IID IID_IPrintOemPS2;     // {BECF7F34-51B3-46C9-8A1C-18679BD21F36}
WINOLEAPI extern const IID IID_IPrintCorePS2;    // {CDBB0B0B-A917-40D7-9FBF-483B3BE7EF22}
WIN_END_DECLS

typedef void *PDEVOEM;

// The core driver's per-PDEV object handed to every plug-in call; the core
// driver's own PDEV begins with it, so a surface's dhpdev leads to it.
typedef struct _DEVOBJ {
  DWORD dwSize;
  PDEVOEM pdevOEM;     // the plug-in's block from EnablePDEV
  HANDLE hEngine;      // the engine's handle of the device (HDEV)
  HANDLE hPrinter;     // the spooler's printer handle
  HANDLE hOEM;         // the plug-in module
  PDEVMODEW pPublicDM;
  PVOID pOEMDM;        // this plug-in's private DEVMODE
  PVOID pDrvProcs;
} DEVOBJ, *PDEVOBJ;

// Every plug-in's private DEVMODE begins with this header.
typedef struct _OEM_DMEXTRAHEADER {
  DWORD dwSize;
  DWORD dwSignature;
  DWORD dwVersion;
} OEM_DMEXTRAHEADER, *POEM_DMEXTRAHEADER;
static_assert(sizeof(OEM_DMEXTRAHEADER) == 12, "OEM_DMEXTRAHEADER");

typedef struct _OEMDMPARAM {
  DWORD cbSize;
  PVOID pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  PDEVMODEW pPublicDMIn;
  PDEVMODEW pPublicDMOut;
  PVOID pOEMDMIn;
  PVOID pOEMDMOut;
  DWORD cbBufSize;
} OEMDMPARAM, *POEMDMPARAM;

// GetInfo modes.
#define OEMGI_GETSIGNATURE 1
#define OEMGI_GETINTERFACEVERSION 2
#define OEMGI_GETVERSION 3
#define OEMGI_GETPUBLISHERINFO 4

// DevMode modes.
#define OEMDM_SIZE 1
#define OEMDM_DEFAULT 2
#define OEMDM_CONVERT 3
#define OEMDM_MERGE 4

// GetPDEVAdjustment types.
#define PDEV_ADJUST_PAPER_MARGIN_TYPE 1

// Data types of attribute answers.
#define kADT_BOOL 0
#define kADT_INT 1
#define kADT_LONG 2
#define kADT_DWORD 3
#define kADT_ASCII 4
#define kADT_UTF8 5
#define kADT_UNICODE 6
#define kADT_BINARY 7
#define kADT_SIZE 8
#define kADT_RECT 9
#define kADT_CUSTOMSIZEPARAMS 10

// PostScript injection points.
#define PSINJECT_BEGINSTREAM 1
#define PSINJECT_PSADOBE 2
#define PSINJECT_PAGESATEND 3
#define PSINJECT_PAGES 4
#define PSINJECT_DOCNEEDEDRES 5
#define PSINJECT_DOCSUPPLIEDRES 6
#define PSINJECT_PAGEORDER 7
#define PSINJECT_ORIENTATION 8
#define PSINJECT_BOUNDINGBOX 9
#define PSINJECT_DOCUMENTPROCESSCOLORS 10
#define PSINJECT_COMMENTS 11
#define PSINJECT_BEGINDEFAULTS 12
#define PSINJECT_ENDDEFAULTS 13
#define PSINJECT_BEGINPROLOG 14
#define PSINJECT_ENDPROLOG 15
#define PSINJECT_BEGINSETUP 16
#define PSINJECT_ENDSETUP 17
#define PSINJECT_TRAILER 18
#define PSINJECT_EOF 19
#define PSINJECT_ENDSTREAM 20
#define PSINJECT_PAGENUMBER 100
#define PSINJECT_BEGINPAGESETUP 101
#define PSINJECT_ENDPAGESETUP 102

#ifdef __cplusplus
struct IPrintCorePS2 : IUnknown {
  STDMETHOD(DrvWriteSpoolBuf)(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD *written) PURE;
  STDMETHOD(GetGlobalAttribute)(PDEVOBJ pdevobj, DWORD flags, PCSTR attribute, PDWORD dataType, PBYTE out,
                                DWORD size, PDWORD needed) PURE;
  STDMETHOD(GetFeatureAttribute)(PDEVOBJ pdevobj, DWORD flags, PCSTR feature, PCSTR attribute, PDWORD dataType,
                                 PBYTE out, DWORD size, PDWORD needed) PURE;
  STDMETHOD(GetOptionAttribute)(PDEVOBJ pdevobj, DWORD flags, PCSTR feature, PCSTR option, PCSTR attribute,
                                PDWORD dataType, PBYTE out, DWORD size, PDWORD needed) PURE;
  // in: feature keywords as a multi-string; out: feature and option pairs.
  STDMETHOD(GetOptions)(PDEVOBJ pdevobj, DWORD flags, PCSTR in, DWORD inSize, PSTR out, DWORD outSize,
                        PDWORD needed) PURE;
  STDMETHOD(EnumFeatures)(PDEVOBJ pdevobj, DWORD flags, PSTR out, DWORD size, PDWORD needed) PURE;
  STDMETHOD(EnumOptions)(PDEVOBJ pdevobj, DWORD flags, PCSTR feature, PSTR out, DWORD size, PDWORD needed) PURE;

 protected:
  ~IPrintCorePS2() = default;
};

struct IPrintOemPS2 : IUnknown {
  STDMETHOD(GetInfo)(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) PURE;
  STDMETHOD(DevMode)(DWORD mode, POEMDMPARAM param) PURE;
  STDMETHOD(EnableDriver)(DWORD version, DWORD size, PDRVENABLEDATA data) PURE;
  STDMETHOD(DisableDriver)() PURE;
  STDMETHOD(EnablePDEV)(PDEVOBJ pdevobj, PWSTR printerName, ULONG cPatterns, HSURF *patterns, ULONG cjGdiInfo,
                        GDIINFO *gdiInfo, ULONG cjDevInfo, DEVINFO *devInfo, DRVENABLEDATA *coreFunctions,
                        PDEVOEM *out) PURE;
  STDMETHOD(DisablePDEV)(PDEVOBJ pdevobj) PURE;
  STDMETHOD(ResetPDEV)(PDEVOBJ oldDev, PDEVOBJ newDev) PURE;
  STDMETHOD(PublishDriverInterface)(IUnknown *driverInterface) PURE;
  STDMETHOD(Command)(PDEVOBJ pdevobj, DWORD index, PVOID data, DWORD size, PDWORD result) PURE;
  STDMETHOD(WritePrinter)(PDEVOBJ pdevobj, PVOID buffer, DWORD size, PDWORD written) PURE;
  STDMETHOD(GetPDEVAdjustment)(PDEVOBJ pdevobj, DWORD type, PVOID buffer, DWORD size, PBOOL done) PURE;

 protected:
  ~IPrintOemPS2() = default;
};
#endif
