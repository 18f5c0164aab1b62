// The hooks the engine calls: each writes its trace lines around its
// worker, and the table of them that DrvEnableDriver hands out.
#include <stdint.h>

#include "render/enable.h"
#include "render/escape.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/rops.h"

RenderDdiOps g_ddiOps = {};

void render_RegisterDdiOps(const RenderDdiOps *ops) {
  if (!ops) return;
  auto take = [](auto &dst, auto src) {
    if (src) dst = src;
  };
  take(g_ddiOps.bitBlt, ops->bitBlt);
  take(g_ddiOps.stretchBlt, ops->stretchBlt);
  take(g_ddiOps.copyBits, ops->copyBits);
  take(g_ddiOps.textOut, ops->textOut);
  take(g_ddiOps.queryFont, ops->queryFont);
  take(g_ddiOps.queryFontTree, ops->queryFontTree);
  take(g_ddiOps.queryFontData, ops->queryFontData);
  take(g_ddiOps.queryAdvanceWidths, ops->queryAdvanceWidths);
  take(g_ddiOps.strokePath, ops->strokePath);
  take(g_ddiOps.fillPath, ops->fillPath);
  take(g_ddiOps.strokeAndFillPath, ops->strokeAndFillPath);
  take(g_ddiOps.realizeBrush, ops->realizeBrush);
  take(g_ddiOps.getGlyphMode, ops->getGlyphMode);
}

namespace {

unsigned low32(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// A drawing worker of a layer not built in: fail loudly, draw nothing.
#define DDI_CALL(member, stub, fail, ...) \
  (g_ddiOps.member ? g_ddiOps.member(__VA_ARGS__) : (km_Stub(stub), fail))

}  // namespace

extern "C" {

DHPDEV DrvEnablePDEV(DEVMODEW *pdm, LPWSTR logAddress, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                     ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev, LPWSTR deviceName, HANDLE hDriver) {
  km_ReadLogSwitch();
  km_TraceIn(u"DrvEnablePDEV");
  DHPDEV r = DDI_DrvEnablePDEV(pdm, logAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev,
                               deviceName, hDriver);
  km_TraceOut(u"DrvEnablePDEV RetValue = 0x%08X", low32(r));
  return r;
}

BOOL DrvResetPDEV(DHPDEV o, DHPDEV n) {
  km_TraceIn(u"DrvResetPDEV");
  BOOL r = DDI_DrvResetPDEV(o, n);
  km_TraceOut(u"DrvResetPDEV RetValue = %d", r);
  return r;
}

void DrvCompletePDEV(DHPDEV d, HDEV hdev) {
  km_TraceIn(u"DrvCompletePDEV");
  DDI_DrvCompletePDEV(d, hdev);
  km_TraceOut(u"DrvCompletePDEV");
}

void DrvDisablePDEV(DHPDEV d) {
  km_TraceIn(u"DrvDisablePDEV");
  DDI_DrvDisablePDEV(d);
  km_TraceOut(u"DrvDisablePDEV RetValue");
}

HSURF DrvEnableSurface(DHPDEV d) {
  km_TraceIn(u"DrvEnableSurface");
  HSURF r = DDI_DrvEnableSurface(d);
  km_TraceOut(u"DrvEnableSurface RetValue = 0x%08X", low32(r));
  return r;
}

void DrvDisableSurface(DHPDEV d) {
  km_TraceIn(u"DrvDisableSurface");
  DDI_DrvDisableSurface(d);
  km_TraceOut(u"DrvDisableSurface");
}

BOOL DrvBitBlt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4) {
  km_TraceIn(u"DrvBitBlt");
  BOOL r = DDI_CALL(bitBlt, "DDI_DrvBitBlt", FALSE, trg, src, mask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                    pptlBrush, rop4);
  km_TraceOut(u"DrvBitBlt RetValue = %d", r);
  return r;
}

BOOL DrvStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *pca,
                   POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode) {
  km_TraceIn(u"DrvStretchBlt");
  BOOL r = DDI_CALL(stretchBlt, "DDI_DrvStretchBlt", FALSE, dst, src, mask, pco, pxlo, pca, pptlHTOrg, prclDest,
                    prclSrc, pptlMask, iMode);
  km_TraceOut(u"DrvStretchBlt RetValue = %d", r);
  return r;
}

BOOL DrvCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest, POINTL *pptlSrc) {
  km_TraceIn(u"DrvCopyBits");
  BOOL r = DDI_CALL(copyBits, "DDI_DrvCopyBits", FALSE, dst, src, pco, pxlo, prclDest, pptlSrc);
  km_TraceOut(u"DrvCopyBits RetValue = %d", r);
  return r;
}

BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  km_TraceIn(u"DrvTextOut");
  BOOL r = DDI_CALL(textOut, "DDI_DrvTextOut", FALSE, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore,
                    pboOpaque, pptlOrg, mix);
  km_TraceOut(u"DrvTextOut RetValue = %d", r);
  return r;
}

PIFIMETRICS DrvQueryFont(DHPDEV d, ULONG_PTR iFile, ULONG iFace, ULONG_PTR *pid) {
  km_TraceIn(u"DrvQueryFont");
  PIFIMETRICS r = DDI_CALL(queryFont, "DDI_DrvQueryFont", nullptr, d, iFile, iFace, pid);
  km_TraceOut(u"DrvQueryFont RetValue = 0x%08X", low32(r));
  return r;
}

PVOID DrvQueryFontTree(DHPDEV d, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR *pid) {
  km_TraceIn(u"DrvQueryFontTree");
  PVOID r = DDI_CALL(queryFontTree, "DDI_DrvQueryFontTree", nullptr, d, iFile, iFace, iMode, pid);
  km_TraceOut(u"DrvQueryFontTree RetValue = 0x%08X", low32(r));
  return r;
}

LONG DrvQueryFontData(DHPDEV d, FONTOBJ *pfo, ULONG iMode, HGLYPH hg, GLYPHDATA *pgd, PVOID pv, ULONG cjSize) {
  km_TraceIn(u"DrvQueryFontData");
  LONG r = DDI_CALL(queryFontData, "DDI_DrvQueryFontData", -1, d, pfo, iMode, hg, pgd, pv, cjSize);
  km_TraceOut(u"DrvQueryFontData RetValue = %ld", r);
  return r;
}

BOOL DrvQueryAdvanceWidths(DHPDEV d, FONTOBJ *pfo, ULONG iMode, HGLYPH *phg, PVOID pvWidths, ULONG cGlyphs) {
  km_TraceIn(u"DrvQueryAdvanceWidths");
  BOOL r = DDI_CALL(queryAdvanceWidths, "DDI_DrvQueryAdvanceWidths", FALSE, d, pfo, iMode, phg, pvWidths, cGlyphs);
  km_TraceOut(u"DrvQueryAdvanceWidths RetValue = %d", r);
  return r;
}

BOOL DrvSendPage(SURFOBJ *pso) {
  km_TraceIn(u"DrvSendPage");
  BOOL r = DDI_DrvSendPage(pso);
  km_TraceOut(u"DrvSendPage RetValue = %d", r);
  return r;
}

BOOL DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, MIX mix) {
  km_TraceIn(u"DrvStrokePath");
  BOOL r = DDI_CALL(strokePath, "DDI_DrvStrokePath", FALSE, pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  km_TraceOut(u"DrvStrokePath RetValue = %d", r);
  return r;
}

BOOL DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  km_TraceIn(u"DrvFillPath");
  BOOL r = DDI_CALL(fillPath, "DDI_DrvFillPath", FALSE, pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  km_TraceOut(u"DrvFillPath RetValue = %d", r);
  return r;
}

BOOL DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pboStroke,
                          LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  km_TraceIn(u"DrvStrokeAndFillPath");
  BOOL r = DDI_CALL(strokeAndFillPath, "DDI_DrvStrokeAndFillPath", FALSE, pso, ppo, pco, pxo, pboStroke, plineattrs,
                    pboFill, pptlBrushOrg, mixFill, flOptions);
  km_TraceOut(u"DrvStrokeAndFillPath RetValue = %d", r);
  return r;
}

BOOL DrvRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *psoMask, XLATEOBJ *pxlo,
                     ULONG iHatch) {
  km_TraceIn(u"DrvRealizeBrush");
  BOOL r = DDI_CALL(realizeBrush, "DDI_DrvRealizeBrush", FALSE, pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
  km_TraceOut(u"DrvRealizeBrush RetValue = %d", r);
  return r;
}

BOOL DrvStartPage(SURFOBJ *pso) {
  km_TraceIn(u"DrvStartPage");
  BOOL r = DDI_DrvStartPage(pso);
  km_TraceOut(u"DrvStartPage RetValue = %d", r);
  return r;
}

BOOL DrvStartDoc(SURFOBJ *pso, LPWSTR docName, DWORD jobId) {
  km_TraceIn(u"DrvStartDoc");
  BOOL r = DDI_DrvStartDoc(pso, docName, jobId);
  km_TraceOut(u"DrvStartDoc RetValue = %d", r);
  return r;
}

ULONG DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  km_TraceIn(u"DrvEscape");
  ULONG r = DDI_DrvEscape(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
  km_TraceOut(u"DrvEscape RetValue = %ld", static_cast<LONG>(r));
  return r;
}

BOOL DrvEndDoc(SURFOBJ *pso, FLONG fl) {
  km_TraceIn(u"DrvEndDoc");
  BOOL r = DDI_DrvEndDoc(pso, fl);
  km_TraceOut(u"DrvEndDoc RetValue = %d", r);
  return r;
}

ULONG DrvGetGlyphMode(DHPDEV d, FONTOBJ *pfo) {
  km_TraceIn(u"DrvGetGlyphMode");
  ULONG r = DDI_CALL(getGlyphMode, "DDI_DrvGetGlyphMode", 0u, d, pfo);
  km_TraceOut(u"DrvGetGlyphMode RetValue = %ld", static_cast<LONG>(r));
  return r;
}

BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded) {
  km_TraceIn(u"DrvEnableDriver");
  BOOL r = DDI_DrvEnableDriver(iEngineVersion, cj, pded);
  km_TraceOut(u"DrvEnableDriver RetValue = %d", r);
  return r;
}

}  // extern "C"

namespace {

#define HOOK(index, fn) {index, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(fn))}
const DRVFN gadrvfn[] = {
    HOOK(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    HOOK(INDEX_DrvResetPDEV, DrvResetPDEV),
    HOOK(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    HOOK(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    HOOK(INDEX_DrvEnableSurface, DrvEnableSurface),
    HOOK(INDEX_DrvDisableSurface, DrvDisableSurface),
    HOOK(INDEX_DrvBitBlt, DrvBitBlt),
    HOOK(INDEX_DrvStretchBlt, DrvStretchBlt),
    HOOK(INDEX_DrvCopyBits, DrvCopyBits),
    HOOK(INDEX_DrvTextOut, DrvTextOut),
    HOOK(INDEX_DrvQueryFont, DrvQueryFont),
    HOOK(INDEX_DrvQueryFontTree, DrvQueryFontTree),
    HOOK(INDEX_DrvQueryFontData, DrvQueryFontData),
    HOOK(INDEX_DrvQueryAdvanceWidths, DrvQueryAdvanceWidths),
    HOOK(INDEX_DrvSendPage, DrvSendPage),
    HOOK(INDEX_DrvStrokePath, DrvStrokePath),
    HOOK(INDEX_DrvFillPath, DrvFillPath),
    HOOK(INDEX_DrvStrokeAndFillPath, DrvStrokeAndFillPath),
    HOOK(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    HOOK(INDEX_DrvStartPage, DrvStartPage),
    HOOK(INDEX_DrvStartDoc, DrvStartDoc),
    HOOK(INDEX_DrvEscape, DrvEscape),
    HOOK(INDEX_DrvEndDoc, DrvEndDoc),
    HOOK(INDEX_DrvGetGlyphMode, DrvGetGlyphMode),
};
#undef HOOK
static_assert(sizeof gadrvfn / sizeof gadrvfn[0] == 24);

}  // namespace

const DRVFN *render_HookTable(void) { return gadrvfn; }
