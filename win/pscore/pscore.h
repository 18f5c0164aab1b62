// The host's PostScript core driver: a graphics driver that turns the
// engine's drawing calls into a DSC-conforming PostScript document with a
// prolog of its own, and that runs the printer's rendering plug-in as the
// plug-in interface defines: created through its class factory, given the
// core's services (IPrintCorePS2) over the printer's PPD, hooked into
// DrvStartDoc, DrvEndDoc, DrvSendPage and DrvEscape, asked at every
// PostScript injection point, and handed all output through its
// WritePrinter.
//
// Document of a PDEV:
//   DrvStartDoc   header comments, defaults, prolog, document setup
//   DrvStartPage  %%Page, page setup (a new sheet side starts with startpage)
//   drawing       paths, fills, images, text in device pixels
//   DrvSendPage   page end (the sheet side is shown when it is full)
//   DrvEndDoc     the last sheet side, trailer, %%EOF
// Invariants: 1. every byte reaches the spooler through the plug-in's
// WritePrinter when there is a plug-in; 2. the injection points come in
// the order of the document; 3. sheet sides are shown exactly once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ppd.h"
#include "win/hostps.h"
#include "win/prcomoem.h"
#include "win/winddi.h"

namespace pscore {

constexpr ULONG kPdevSignature = 0x56445050;  // "PPDV"
constexpr LONG kDpi = 600;

struct Plugin;

struct Pdev {
  DEVOBJ devobj;  // first: the plug-in finds it through the surface's dhpdev
  ULONG signature = kPdevSignature;
  HDEV hdev = nullptr;
  HANDLE printer = nullptr;
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  std::vector<BYTE> devmode;  // public part, HOSTPS_DEVMODE, plug-in part
  HOSTPS_DEVMODE *core = nullptr;
  std::shared_ptr<Ppd> ppd;
  Plugin *plugin = nullptr;  // enabled on this PDEV
  Plugin *loaded = nullptr;  // loaded, not yet enabled
  // The four functions the plug-in hooks: its hook, else ours.
  PFN hooked[4] = {};

  // Page geometry, in points, and the device page in pixels.
  double paperW = 595, paperH = 842;
  PpdBox imageable;
  SIZEL pixels{};      // the device surface (the imageable area)
  bool landscape = false;
  bool color = true;

  // Document state.
  bool inDoc = false, inPage = false, sheetOpen = false;
  ULONG logicalPages = 0, sheetSides = 0, cell = 0;
  std::string title;
  std::string out;       // PostScript not yet handed on
  bool writeFailed = false;
  ULONG fonts = 0;

  DEVMODEW *Public() { return reinterpret_cast<DEVMODEW *>(devmode.data()); }
};

inline Pdev *AsPdev(DHPDEV d) {
  auto *p = reinterpret_cast<Pdev *>(d);
  return p && p->signature == kPdevSignature ? p : nullptr;
}
inline Pdev *AsPdev(PDEVOBJ d) { return AsPdev(reinterpret_cast<DHPDEV>(d)); }
inline Pdev *PdevOf(SURFOBJ *pso) { return pso ? AsPdev(pso->dhpdev) : nullptr; }

// ---- settings (settings.cpp) --------------------------------------------------
// The option of a feature as the job has it: the core's own "%" features,
// the PPD features from the core's private DEVMODE, the public fields, or
// the PPD default. Empty when the PPD has no such feature.
std::string OptionOf(Pdev *p, const std::string &feature);
ULONG PagesPerSheet(const Pdev *p);
const char *PaperOption(short dmPaperSize);

// ---- the plug-in (plugin.cpp) -------------------------------------------------
// Loads the plug-in the driver names (none is fine) and builds the job's
// DEVMODE: the public part, the core's settings, the plug-in's part made
// by its DevMode from what came in. False when a named plug-in cannot be
// used or refuses the DEVMODE.
bool PluginLoad(Pdev *p, const DEVMODEW *in);
// The plug-in's EnablePDEV over the finished device, and its margins.
bool PluginEnable(Pdev *p, PWSTR deviceName, GDIINFO *gdi, DEVINFO *info);
void PluginDetach(Pdev *p);
bool PluginReset(Pdev *from, Pdev *to);
IPrintOemPS2 *PluginObject(Pdev *p);
// Command at an injection point (no plug-in: nothing).
void Inject(Pdev *p, DWORD index);

// ---- output (doc.cpp) --------------------------------------------------------
void Emit(Pdev *p, const std::string &s);
void Emitf(Pdev *p, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool Flush(Pdev *p);  // hands the text on: through the plug-in, else the spooler
// The core's own functions behind the plug-in's hooks.
BOOL CoreStartDoc(SURFOBJ *pso, LPWSTR docName, DWORD jobId);
BOOL CoreEndDoc(SURFOBJ *pso, FLONG fl);
BOOL CoreSendPage(SURFOBJ *pso);
ULONG CoreEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL CoreStartPage(SURFOBJ *pso);

// ---- drawing (draw.cpp) ------------------------------------------------------
BOOL DrawBitBlt(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *, POINTL *, BRUSHOBJ *,
                POINTL *, ROP4);
BOOL DrawCopyBits(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *);
BOOL DrawStretchBlt(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, COLORADJUSTMENT *, POINTL *, RECTL *,
                    RECTL *, POINTL *, ULONG);
BOOL DrawStrokePath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, XFORMOBJ *, BRUSHOBJ *, POINTL *, LINEATTRS *, MIX);
BOOL DrawFillPath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, MIX, FLONG);
BOOL DrawStrokeAndFillPath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, XFORMOBJ *, BRUSHOBJ *, LINEATTRS *, BRUSHOBJ *,
                           POINTL *, MIX, FLONG);
BOOL DrawTextOut(SURFOBJ *, STROBJ *, FONTOBJ *, CLIPOBJ *, RECTL *, RECTL *, BRUSHOBJ *, BRUSHOBJ *, POINTL *,
                 MIX);

}  // namespace pscore
