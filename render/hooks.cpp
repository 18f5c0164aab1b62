// The hooks the engine calls: each writes its trace lines around its
// worker, and the table of them that DrvEnableDriver hands out.
#include <stdint.h>

#include <type_traits>

#include "render/enable.h"
#include "render/escape.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "render/rops.h"

// Puts each engine hook between two trace lines around its worker. Device, surface, page and job
// hooks call their worker directly. Drawing and font hooks go through the slots of this table,
// which the layers fill with render_RegisterDdiOps. A slot is looked up at the moment of the call,
// and an empty one makes the hook report a stub and return its failure value. render_HookTable
// gives out the array that pairs engine indexes with these hooks.
RenderDdiOps g_ddiOps = {};

// Merges a partial table into g_ddiOps: a null member leaves its slot as it was, so several layers
// can each register only the workers they own. The image layer, for one, sets three slots and
// leaves the rest null. A later non-null worker replaces an earlier one, and no call here can
// empty a slot again. The image layer registers from a static object's constructor, so g_ddiOps
// must keep an initializer that needs no code at start-up; otherwise it could be cleared after a
// layer had filled it.
void render_RegisterDdiOps(const RenderDdiOps *ops) {
  if (!ops) return;
  // Generic because the members are function pointers with different signatures; dst is a
  // reference so that the slot itself is changed.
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

// Goes through uintptr_t because a pointer cannot be cast straight to a narrower integer on a
// 64-bit build. 0xFFFF800012345678 shows as 0x12345678, so two different pointers can print alike.
unsigned low32(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The worker between the hook's two trace lines; the line out shows a
// handle or pointer by its low 32 bits in hex, a number in decimal.
template <class Work>
auto traced(LPCWSTR name, Work work) {
  // The entry line is written before the work runs, so the lines of nested calls fall between it
  // and the exit line. The work must return a value, which is why the void hooks below write their
  // two lines themselves.
  km_TraceIn(name);
  auto r = work();
  // The choice is made at compile time: the cast to int in the other branch would not compile for
  // a pointer. An unsigned result above 0x7FFFFFFF is shown as a negative number.
  if constexpr (std::is_pointer_v<decltype(r)>)
    km_TraceOut(u"%s RetValue = 0x%08X", name, low32(r));
  else
    km_TraceOut(u"%s RetValue = %d", name, static_cast<int>(r));
  return r;
}

// A drawing worker of a layer not built in: fail loudly, draw nothing.
#define DDI_CALL(member, stub, fail, ...) \
  (g_ddiOps.member ? g_ddiOps.member(__VA_ARGS__) : (km_Stub(stub), fail))

}  // namespace

extern "C" {

DHPDEV DrvEnablePDEV(DEVMODEW *pdm, LPWSTR logAddress, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                     ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev, LPWSTR deviceName, HANDLE hDriver) {
  // Stays ahead of traced, so it has run before this hook writes its entry line.
  km_ReadLogSwitch();
  return traced(u"DrvEnablePDEV", [&] {
    return DDI_DrvEnablePDEV(pdm, logAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev, deviceName,
                             hDriver);
  });
}

BOOL DrvResetPDEV(DHPDEV o, DHPDEV n) {
  // Hooks that name their DDI_ worker directly, like this one, have no slot in g_ddiOps and no
  // fallback; the worker must be linked in.
  return traced(u"DrvResetPDEV", [&] { return DDI_DrvResetPDEV(o, n); });
}

void DrvCompletePDEV(DHPDEV d, HDEV hdev) {
  // Traced by hand because the worker returns nothing for traced to hold.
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
  return traced(u"DrvEnableSurface", [&] { return DDI_DrvEnableSurface(d); });
}

void DrvDisableSurface(DHPDEV d) {
  km_TraceIn(u"DrvDisableSurface");
  DDI_DrvDisableSurface(d);
  km_TraceOut(u"DrvDisableSurface");
}

BOOL DrvBitBlt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4) {
  return traced(u"DrvBitBlt", [&] {
    // The string is the worker's name for km_Stub and FALSE is what the engine gets while the slot
    // is empty. The arguments must follow the order of the slot's signature, since neighbouring
    // ones of the same type could be swapped without a compile error.
    return DDI_CALL(bitBlt, "DDI_DrvBitBlt", FALSE, trg, src, mask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                    pptlBrush, rop4);
  });
}

BOOL DrvStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *pca,
                   POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode) {
  return traced(u"DrvStretchBlt", [&] {
    // The worker in image.cpp ignores pca, pptlHTOrg and iMode, but they are passed on to keep the
    // engine's full signature.
    return DDI_CALL(stretchBlt, "DDI_DrvStretchBlt", FALSE, dst, src, mask, pco, pxlo, pca, pptlHTOrg, prclDest,
                    prclSrc, pptlMask, iMode);
  });
}

BOOL DrvCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest, POINTL *pptlSrc) {
  return traced(u"DrvCopyBits",
                [&] { return DDI_CALL(copyBits, "DDI_DrvCopyBits", FALSE, dst, src, pco, pxlo, prclDest, pptlSrc); });
}

BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  return traced(u"DrvTextOut", [&] {
    return DDI_CALL(textOut, "DDI_DrvTextOut", FALSE, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                    pptlOrg, mix);
  });
}

PIFIMETRICS DrvQueryFont(DHPDEV d, ULONG_PTR iFile, ULONG iFace, ULONG_PTR *pid) {
  return traced(u"DrvQueryFont",
                [&] { return DDI_CALL(queryFont, "DDI_DrvQueryFont", nullptr, d, iFile, iFace, pid); });
}

PVOID DrvQueryFontTree(DHPDEV d, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR *pid) {
  return traced(u"DrvQueryFontTree",
                [&] { return DDI_CALL(queryFontTree, "DDI_DrvQueryFontTree", nullptr, d, iFile, iFace, iMode, pid); });
}

LONG DrvQueryFontData(DHPDEV d, FONTOBJ *pfo, ULONG iMode, HGLYPH hg, GLYPHDATA *pgd, PVOID pv, ULONG cjSize) {
  return traced(u"DrvQueryFontData", [&] {
    // The failure value is -1 here because the engine reads that as FD_ERROR, while 0 could be
    // taken for a valid size.
    return DDI_CALL(queryFontData, "DDI_DrvQueryFontData", -1, d, pfo, iMode, hg, pgd, pv, cjSize);
  });
}

BOOL DrvQueryAdvanceWidths(DHPDEV d, FONTOBJ *pfo, ULONG iMode, HGLYPH *phg, PVOID pvWidths, ULONG cGlyphs) {
  return traced(u"DrvQueryAdvanceWidths", [&] {
    return DDI_CALL(queryAdvanceWidths, "DDI_DrvQueryAdvanceWidths", FALSE, d, pfo, iMode, phg, pvWidths, cGlyphs);
  });
}

BOOL DrvSendPage(SURFOBJ *pso) {
  return traced(u"DrvSendPage", [&] { return DDI_DrvSendPage(pso); });
}

BOOL DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, MIX mix) {
  return traced(u"DrvStrokePath", [&] {
    return DDI_CALL(strokePath, "DDI_DrvStrokePath", FALSE, pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  });
}

BOOL DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  return traced(u"DrvFillPath", [&] {
    return DDI_CALL(fillPath, "DDI_DrvFillPath", FALSE, pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  });
}

BOOL DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pboStroke,
                          LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  return traced(u"DrvStrokeAndFillPath", [&] {
    return DDI_CALL(strokeAndFillPath, "DDI_DrvStrokeAndFillPath", FALSE, pso, ppo, pco, pxo, pboStroke, plineattrs,
                    pboFill, pptlBrushOrg, mixFill, flOptions);
  });
}

BOOL DrvRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *psoMask, XLATEOBJ *pxlo,
                     ULONG iHatch) {
  return traced(u"DrvRealizeBrush", [&] {
    return DDI_CALL(realizeBrush, "DDI_DrvRealizeBrush", FALSE, pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
  });
}

BOOL DrvStartPage(SURFOBJ *pso) {
  return traced(u"DrvStartPage", [&] { return DDI_DrvStartPage(pso); });
}

BOOL DrvStartDoc(SURFOBJ *pso, LPWSTR docName, DWORD jobId) {
  return traced(u"DrvStartDoc", [&] { return DDI_DrvStartDoc(pso, docName, jobId); });
}

ULONG DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  return traced(u"DrvEscape", [&] { return DDI_DrvEscape(pso, iEsc, cjIn, pvIn, cjOut, pvOut); });
}

BOOL DrvEndDoc(SURFOBJ *pso, FLONG fl) {
  return traced(u"DrvEndDoc", [&] { return DDI_DrvEndDoc(pso, fl); });
}

ULONG DrvGetGlyphMode(DHPDEV d, FONTOBJ *pfo) {
  // Zero is written as unsigned so that both arms of the conditional have the ULONG type the hook
  // returns.
  return traced(u"DrvGetGlyphMode", [&] { return DDI_CALL(getGlyphMode, "DDI_DrvGetGlyphMode", 0u, d, pfo); });
}

BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded) {
  // The engine calls this one as the driver's entry point, so it has no index and no row in the
  // table below.
  return traced(u"DrvEnableDriver", [&] { return DDI_DrvEnableDriver(iEngineVersion, cj, pded); });
}

}  // extern "C"

namespace {

// The cast passes through a plain void function pointer because the hooks' signatures all differ
// from PFN. It also switches off type checking, so a hook paired with another hook's index
// compiles and is then called with the wrong arguments.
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
// render_HookTable returns only a pointer, with no length, so whoever passes the table on has to
// know the count. This stops the build when a row is added or removed without that number being
// changed too.
static_assert(sizeof gadrvfn / sizeof gadrvfn[0] == 24);

}  // namespace

// The array is constant and lives as long as the driver, so the caller must not free or change it.
const DRVFN *render_HookTable(void) { return gadrvfn; }
