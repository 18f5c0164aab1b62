// A tiny graphics driver for the engine's tests: it hooks what the test
// asks for, records every hook it gets, and punts drawing back to the
// engine so that the pixels can be checked too.
#include <cstdio>
#include <string>
#include <vector>

#include "win/winddi.h"
#include "win/windows.h"

namespace {

// The engine holds this block's address as its DHPDEV, and EnableSurface reuses the same address
// as the DHSURF. It is made with EngAllocMem, so the initializers below do not run for it and the
// null values come from FL_ZERO_MEMORY.
struct Pdev {
  HDEV hdev = nullptr;
  HSURF hsurf = nullptr;
  HANDLE hPrinter = nullptr;
  HPALETTE pal = nullptr;
};

std::vector<std::string> g_log;
// Read when EnableSurface associates the surface, so a change made later does not affect a surface
// that already exists.
FLONG g_hooks = 0;
bool g_failEnablePDEV = false;
bool g_failReset = false;
// Used for both the reported resolution and the surface size, which keeps the two equal.
LONG g_cx = 64, g_cy = 48;

void Log(const std::string &s) { g_log.push_back(s); }

DHPDEV EnablePDEV(DEVMODEW *pdm, LPWSTR, ULONG, HSURF *, ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo,
                  DEVINFO *pdi, HDEV hdev, LPWSTR pwszDeviceName, HANDLE hDriver) {
  // Logged ahead of the checks, so a refused call shows up in the log too.
  Log("EnablePDEV");
  if (g_failEnablePDEV) return nullptr;
  // Both structures are written through the caller's buffers below, so a short buffer must be
  // turned away before the first write.
  if (cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO)) return nullptr;
  Pdev *p = static_cast<Pdev *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(Pdev), 0x62757473));
  if (!p) return nullptr;
  p->hPrinter = hDriver;
  GDIINFO *gi = reinterpret_cast<GDIINFO *>(pdevcaps);
  gi->ulVersion = GDI_DRIVER_VERSION;
  gi->ulTechnology = DT_RASPRINTER;
  gi->ulHorzRes = ULONG(g_cx);
  gi->ulVertRes = ULONG(g_cy);
  // 24 bits in one plane has to match BMF_24BPP in pdi->iDitherFormat and in EnableSurface.
  gi->cBitsPixel = 24;
  gi->cPlanes = 1;
  // The Pdev owns this palette. The engine receives the same handle as hpalDefault, and
  // DisablePDEV deletes it.
  p->pal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  pdi->flGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL;
  pdi->iDitherFormat = BMF_24BPP;
  pdi->hpalDefault = p->pal;
  // Logs public size plus private size: dmSize 220 with dmDriverExtra 16 gives "devmode 220+16".
  if (pdm) Log("devmode " + std::to_string(pdm->dmSize) + "+" + std::to_string(pdm->dmDriverExtra));
  if (pwszDeviceName && pwszDeviceName[0]) Log("device named");
  (void)hdev;
  return reinterpret_cast<DHPDEV>(p);
}

// EnableSurface passes the hdev stored here to EngAssociateSurface, so this call has to come
// first; until then the field is null.
void CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  Log("CompletePDEV");
  reinterpret_cast<Pdev *>(dhpdev)->hdev = hdev;
}

void DisablePDEV(DHPDEV dhpdev) {
  Log("DisablePDEV");
  Pdev *p = reinterpret_cast<Pdev *>(dhpdev);
  // The palette handle lives in the block, so it is deleted before the block is freed. After that
  // the DHPDEV is dead.
  EngDeletePalette(p->pal);
  EngFreeMem(p);
}

HSURF EnableSurface(DHPDEV dhpdev) {
  Log("EnableSurface");
  Pdev *p = reinterpret_cast<Pdev *>(dhpdev);
  SIZEL sz{g_cx, g_cy};
  p->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), sz, BMF_24BPP);
  if (!p->hsurf) return nullptr;
  // Association is what tells the engine which drawing calls to send here. If it fails, the new
  // surface is deleted and hsurf cleared, so the Pdev keeps no stale handle.
  if (!EngAssociateSurface(p->hsurf, p->hdev, g_hooks)) {
    EngDeleteSurface(p->hsurf);
    return p->hsurf = nullptr;
  }
  return p->hsurf;
}

void DisableSurface(DHPDEV dhpdev) {
  Log("DisableSurface");
  Pdev *p = reinterpret_cast<Pdev *>(dhpdev);
  EngDeleteSurface(p->hsurf);
  p->hsurf = nullptr;
}

BOOL StartDoc(SURFOBJ *, LPWSTR name, DWORD job) {
  // Job 7 named "Doc" logs "StartDoc 7 D". A null, empty or differently named document gets no
  // suffix.
  Log("StartDoc " + std::to_string(job) + (name && name[0] == u'D' ? " D" : ""));
  return TRUE;
}
BOOL StartPage(SURFOBJ *) { return Log("StartPage"), TRUE; }
BOOL SendPage(SURFOBJ *pso) {
  // An abort changes only the log text; the page is still reported as sent.
  Log(EngCheckAbort(pso) ? "SendPage aborted" : "SendPage");
  return TRUE;
}
BOOL EndDoc(SURFOBJ *, FLONG fl) { return Log("EndDoc " + std::to_string(fl)), TRUE; }

// Answers every escape code alike: 7 as the result and 0x1234 as output data, so a caller can tell
// the two return paths apart.
ULONG Escape(SURFOBJ *, ULONG iEsc, ULONG cjIn, PVOID, ULONG cjOut, PVOID pvOut) {
  Log("Escape " + std::to_string(iEsc) + " " + std::to_string(cjIn));
  // An output buffer shorter than one ULONG is left untouched.
  if (pvOut && cjOut >= 4) *static_cast<ULONG *>(pvOut) = 0x1234;
  return 7;
}

ULONG DrawEscape(SURFOBJ *, ULONG iEsc, CLIPOBJ *pco, RECTL *prcl, ULONG, PVOID) {
  // A null rectangle is logged as -1, so the line keeps its shape.
  Log("DrawEscape " + std::to_string(iEsc) + " " + std::to_string(prcl ? prcl->right : -1) + (pco ? " clip" : ""));
  return 1;
}

BOOL BitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
            POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4) {
  char buf[96];
  // A plain copy, ROP4 0xCCCC, with a source at the origin logs "BitBlt CCCC src 0,0". The casts
  // to long make the arguments fit %ld whatever type LONG is.
  snprintf(buf, sizeof buf, "BitBlt %04X %s %ld,%ld", unsigned(rop4), psoSrc ? "src" : "nosrc", long(prclTrg->left),
           long(prclTrg->top));
  Log(buf);
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL StretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask,
                ULONG iMode) {
  Log("StretchBlt " + std::to_string(iMode));
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

// One device font: metrics with its name behind them, printable ASCII.
struct DeviceFace {
  // Must stay the first member: dpwszFamilyName is counted from the start of the IFIMETRICS, while
  // the offset below is taken from the start of DeviceFace.
  IFIMETRICS ifi;
  char16_t name[8];
} g_face = [] {
  DeviceFace f{};
  // The size covers the name as well, since it is part of the variable-length metrics.
  f.ifi.cjThis = sizeof f;
  f.ifi.dpwszFamilyName = offsetof(DeviceFace, name);
  f.ifi.fwdUnitsPerEm = 1000;
  f.ifi.fwdAveCharWidth = 500;
  f.ifi.fwdMaxCharInc = 600;
  f.ifi.wcDefaultChar = u'?';
  const char16_t n[] = u"Courier";
  // Eight units are the seven letters of "Courier" and the terminator.
  for (int i = 0; i < 8; ++i) f.name[i] = n[i];
  return f;
}();
// One run of 95 characters, 0x20 to 0x7E. The null handle array means that a glyph's handle is its
// character code, which QueryAdvanceWidths relies on when it compares with 'W'.
FD_GLYPHSET g_glyphs{sizeof(FD_GLYPHSET), 0, 95, 1, {{0x20, 95, nullptr}}};

PIFIMETRICS QueryFont(DHPDEV, ULONG_PTR, ULONG iFace, ULONG_PTR *) {
  // Face 0 asks for the number of faces, so this pointer is really the count 1 and must not be
  // dereferenced. Real faces are numbered from 1.
  if (iFace == 0) return reinterpret_cast<PIFIMETRICS>(ULONG_PTR(1));
  return iFace == 1 ? &g_face.ifi : nullptr;
}

PVOID QueryFontTree(DHPDEV, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR *) {
  return iFace == 1 && iMode == QFT_GLYPHSET ? &g_glyphs : nullptr;
}

// Every glyph is 10 pixels wide, except 'W' with 15.
BOOL QueryAdvanceWidths(DHPDEV, FONTOBJ *, ULONG, HGLYPH *phg, PVOID pvWidths, ULONG c) {
  USHORT *w = static_cast<USHORT *>(pvWidths);
  // Widths are in sixteenths of a pixel: 10 pixels are stored as 160 and 15 as 240.
  for (ULONG i = 0; i < c; ++i) w[i] = USHORT((phg[i] == u'W' ? 15 : 10) * 16);
  return TRUE;
}

void DestroyFont(FONTOBJ *pfo) { Log(std::string("DestroyFont") + (pfo->flFontType & FO_TYPE_DEVICE ? " device" : "")); }

BOOL TextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
             BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  // Device glyphs are only logged, never passed to EngTextOut, so this branch leaves no pixels. An
  // 'A' at x 10 adds " 65@10" to the line.
  if (pfo->flFontType & FO_TYPE_DEVICE) {
    std::string glyphs;
    STROBJ_vEnumStart(pstro);
    BOOL more;
    do {
      ULONG c = 0;
      GLYPHPOS *pg = nullptr;
      // The last batch arrives together with FALSE, so each batch is used before the result is
      // tested.
      more = STROBJ_bEnum(pstro, &c, &pg);
      for (ULONG i = 0; i < c; ++i) glyphs += " " + std::to_string(pg[i].hg) + "@" + std::to_string(pg[i].ptl.x);
    } while (more);
    // " ifi" appears only if the engine hands back the very metrics that QueryFont gave it, not a
    // copy.
    Log("TextOut device " + std::to_string(pfo->iFace) + (FONTOBJ_pifi(pfo) == &g_face.ifi ? " ifi" : "") + glyphs);
    return TRUE;
  }
  ULONG total = 0, calls = 0;
  // A non-null pgp means the glyphs are already in one array. Nothing is enumerated then, and the
  // line reads "TextOut 0 in 0".
  if (!pstro->pgp) {
    STROBJ_vEnumStart(pstro);
    BOOL more;
    do {
      ULONG c = 0;
      GLYPHPOS *pg = nullptr;
      more = STROBJ_bEnum(pstro, &c, &pg);
      total += c;
      ++calls;
    } while (more);
  }
  IFIMETRICS *ifi = FONTOBJ_pifi(pfo);
  Log("TextOut " + std::to_string(total) + " in " + std::to_string(calls) + (ifi ? " ifi" : ""));
  Log("TextOut font " + std::to_string(pfo->iUniq));
  return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

BOOL StrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *org,
                LINEATTRS *la, MIX mix) {
  Log(std::string("StrokePath") + ((la->fl & LA_GEOMETRIC) ? " geometric" : " cosmetic"));
  return EngStrokePath(pso, ppo, pco, pxo, pbo, org, la, mix);
}

BOOL FillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *org, MIX mix, FLONG fl) {
  std::string recs;
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    // As with glyphs, the final record comes with FALSE. A closed triangle in one record logs as "
    // 11:3", begin, end and close flags with three points.
    more = PATHOBJ_bEnum(ppo, &pd);
    recs += " " + std::to_string(pd.flags) + ":" + std::to_string(pd.count);
  } while (more);
  Log("FillPath " + std::to_string(fl) + recs);
  return EngFillPath(pso, ppo, pco, pbo, org, mix, fl);
}

BOOL StrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbs, LINEATTRS *la,
                       BRUSHOBJ *pbf, POINTL *org, MIX mix, FLONG fl) {
  Log("StrokeAndFillPath");
  return EngStrokeAndFillPath(pso, ppo, pco, pxo, pbs, la, pbf, org, mix, fl);
}

BOOL RealizeBrush(BRUSHOBJ *pbo, SURFOBJ *, SURFOBJ *psoPattern, SURFOBJ *, XLATEOBJ *, ULONG iHatch) {
  Log("RealizeBrush " + std::to_string(iHatch) + (psoPattern ? " pattern" : ""));
  // Room for the two ULONGs written below. The memory belongs to the brush object, so nothing here
  // frees it.
  ULONG *rb = static_cast<ULONG *>(BRUSHOBJ_pvAllocRbrush(pbo, 8));
  if (!rb) return FALSE;
  rb[0] = 0x52425253;  // "SRBR"
  rb[1] = iHatch;
  return TRUE;
}

BOOL ResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  Log(oldPdev != newPdev ? "ResetPDEV" : "ResetPDEV same");
  // The refusal comes after the log entry, so a failed reset is still recorded. No state moves
  // between the two PDEVs.
  return !g_failReset;
}

void DisableDriver() { Log("DisableDriver"); }

// The cast to PFN drops the signature, so the compiler cannot notice a function that does not fit
// its index.
#define FN(i, f) {INDEX_Drv##i, reinterpret_cast<PFN>(f)}
// Each entry carries its own index, so the order is free. The engine gets a pointer to this array,
// which therefore needs static storage.
DRVFN g_fns[] = {
    FN(EnablePDEV, EnablePDEV),   FN(CompletePDEV, CompletePDEV), FN(DisablePDEV, DisablePDEV),
    FN(EnableSurface, EnableSurface), FN(DisableSurface, DisableSurface), FN(StartDoc, StartDoc),
    FN(StartPage, StartPage),     FN(SendPage, SendPage),         FN(EndDoc, EndDoc),
    FN(Escape, Escape),           FN(DrawEscape, DrawEscape),     FN(BitBlt, BitBlt),
    FN(StretchBlt, StretchBlt),   FN(TextOut, TextOut),           FN(StrokePath, StrokePath),
    FN(FillPath, FillPath),       FN(StrokeAndFillPath, StrokeAndFillPath), FN(RealizeBrush, RealizeBrush),
    FN(ResetPDEV, ResetPDEV),     FN(DisableDriver, DisableDriver), FN(QueryFont, QueryFont),
    FN(QueryFontTree, QueryFontTree), FN(QueryAdvanceWidths, QueryAdvanceWidths), FN(DestroyFont, DestroyFont),
};

}  // namespace

extern "C" {

DRVEXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded) {
  Log("EnableDriver");
  // Nothing is written to pded before both the version and the size have passed.
  if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA)) return FALSE;
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  pded->c = sizeof g_fns / sizeof g_fns[0];
  pded->pdrvfn = g_fns;
  return TRUE;
}

// Test controls.
DRVEXPORT void StubReset(FLONG hooks, BOOL failEnablePDEV) {
  g_log.clear();
  g_hooks = hooks;
  g_failEnablePDEV = failEnablePDEV != FALSE;
  g_failReset = false;
}

DRVEXPORT void StubFailReset(BOOL fail) { g_failReset = fail != FALSE; }

DRVEXPORT size_t StubLogCount() { return g_log.size(); }
// The pointer goes into g_log and lasts only until the log grows or is cleared, so copy the text
// before the next driver call. Null marks the end.
DRVEXPORT const char *StubLogLine(size_t i) { return i < g_log.size() ? g_log[i].c_str() : nullptr; }
}
