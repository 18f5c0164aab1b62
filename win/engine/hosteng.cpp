// The engine side: loads a graphics driver, enables it, a device and its
// surface, and plays a document through the driver's hooks. A drawing call
// goes to the driver's hook when the surface hooks it, else to the engine's
// own fallback on the surface.
//
// Device life: created (driver, PDEV, surface enabled) -> documents, each
// StartDoc (StartPage ... SendPage)* EndDoc -> deleted (surface, PDEV and
// driver disabled, module unloaded). The engine serialises the calls on one
// device.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "eng.h"

// Keeps one driver instance per device and turns each public call into a driver hook call or an
// engine fallback. HostEngCreateDevice loads the module, fills the table d.fn and enables a PDEV
// and then a surface; Teardown undoes this in reverse and also cleans up after a failed create.
// Document and drawing calls first pass Valid, then take the device's mutex, and work on the
// surface that d.hsurf names at that moment. Drawing calls share the one clip object, and
// HostEngFontText keeps its fonts in the map. HostEngResetDevice swaps in a new PDEV and surface
// under the same device pointer.
struct HOSTENG_DEVICE_ {
  eng::Device d;
  // Owned by the device: made in HostEngCreateDevice and freed in Teardown. HostEngSetClip changes
  // it, and each drawing call passes it on through ClipFor.
  CLIPOBJ *clip = nullptr;
  // Not recursive. An entry point that forwards to another, as HostEngLine and HostEngText do,
  // must not hold it, since the callee takes it.
  std::mutex m;
  // Realized TrueType fonts by file, height, width, escapement and simulations: an
  // engine keeps one font object per realized font while the DC uses it, so
  // that the driver's per-font state (its download cache) lasts.
  std::map<std::tuple<std::string, LONG, LONG, LONG, FLONG>, FONTOBJ *> fonts;
};

namespace {

using eng::Device;
using eng::Hook;

constexpr size_t kMaxRealizedFonts = 64;

// The surface's hook flag and the function must both be present: a driver may supply DrvBitBlt and
// still leave HOOK_BITBLT off its surface, and the engine then draws. Without a surface the answer
// is false.
bool Hooked(HOSTENG_DEVICE *dev, FLONG hook, ULONG index) {
  eng::Surface *s = eng::SurfaceFromHandle(dev->d.hsurf);
  return s && (s->hooks & hook) && dev->d.fn[index];
}

// Looks the surface up again at each call, because a reset replaces it. Do not keep the pointer
// past the lock.
SURFOBJ *Surf(HOSTENG_DEVICE *dev) {
  eng::Surface *s = eng::SurfaceFromHandle(dev->d.hsurf);
  return s ? &s->so : nullptr;
}

// Converts through the surface's own palette, so the same COLORREF can give different values on
// two devices. The 24 bpp palette stands in when there is no surface.
ULONG DeviceColor(HOSTENG_DEVICE *dev, COLORREF c) {
  eng::Surface *s = eng::SurfaceFromHandle(dev->d.hsurf);
  return eng::PalFromRgb(s ? s->pal : eng::DefaultPalette(BMF_24BPP), eng::ColorrefToRgb(c));
}

// The clip of a call: a trivial clip carries the call's bounds.
CLIPOBJ *ClipFor(HOSTENG_DEVICE *dev, const RECTL &bounds) {
  // The clip object is shared, so bounds written here stay until the next call. Each drawing call
  // must come through here first, or a fill would inherit the box of the text before it. A clip
  // that is not trivial keeps its own bounds.
  if (dev->clip->iDComplexity == DC_TRIVIAL) dev->clip->rclBounds = bounds;
  return dev->clip;
}

// The string in one colour, through the device's text hook when it has one.
BOOL TextInColor(HOSTENG_DEVICE *dev, STROBJ *pstro, FONTOBJ *pfo, COLORREF color) {
  SURFOBJ *so = Surf(dev);
  BRUSHOBJ *fore = HostEngCreateSolidBrush(DeviceColor(dev, color), color);
  // A null string is accepted here and gives FALSE, so callers can pass on a failed string
  // creation without testing it.
  BOOL ok = pstro && fore;
  if (ok) {
    HostEngBrushSetTarget(fore, so);
    POINTL org{0, 0};
    CLIPOBJ *pco = ClipFor(dev, pstro->rclBkGround);
    // The low byte is the foreground mix and the next byte the background mix: glyphs are painted
    // and the pixels around them stay as they are.
    MIX mix = R2_COPYPEN | (R2_NOP << 8);
    ok = Hooked(dev, HOOK_TEXTOUT, INDEX_DrvTextOut)
             ? Hook<PFN_DrvTextOut>(dev->d.fn[INDEX_DrvTextOut])(so, pstro, pfo, pco, nullptr, nullptr, fore, nullptr,
                                                                 &org, mix)
             : EngTextOut(so, pstro, pfo, pco, nullptr, nullptr, fore, nullptr, &org, mix);
  }
  HostEngDeleteBrush(fore);
  return ok;
}

// IsLive gets only an address, so a deleted device is refused before Surf reads its fields. A
// device that lost its surface in a failed reset is refused too. This runs before the mutex is
// taken, as the mutex lives inside the device.
bool Valid(HOSTENG_DEVICE *dev) {
  if (!dev || !eng::IsLive(&dev->d, eng::Kind::Device) || !Surf(dev)) {
    eng::SetLastErr(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

// Lets the driver drop its state of every realized font, then the fonts go.
void ReleaseFonts(HOSTENG_DEVICE *dev) {
  // The driver's hook comes before the font is deleted, because it receives the FONTOBJ itself.
  // The hook is skipped when there is no PDEV.
  for (auto &f : dev->fonts) {
    if (dev->d.dhpdev && dev->d.fn[INDEX_DrvDestroyFont])
      Hook<PFN_DrvDestroyFont>(dev->d.fn[INDEX_DrvDestroyFont])(f.second);
    HostEngDeleteFont(f.second);
  }
  dev->fonts.clear();
}

// Also runs on a half-built device, so each step tests what it undoes. The order is fixed:
// surface, PDEV, driver, and the module last, since every hook pointer leads into the module's
// code. The device stays registered while the hooks run.
void Teardown(HOSTENG_DEVICE *dev) {
  Device &d = dev->d;
  ReleaseFonts(dev);
  if (d.hsurf && d.fn[INDEX_DrvDisableSurface]) Hook<PFN_DrvDisableSurface>(d.fn[INDEX_DrvDisableSurface])(d.dhpdev);
  d.hsurf = nullptr;
  if (d.dhpdev && d.fn[INDEX_DrvDisablePDEV]) Hook<PFN_DrvDisablePDEV>(d.fn[INDEX_DrvDisablePDEV])(d.dhpdev);
  d.dhpdev = nullptr;
  if (d.fn[INDEX_DrvDisableDriver]) Hook<PFN_DrvDisableDriver>(d.fn[INDEX_DrvDisableDriver])();
  eng::Unregister(&d);
  if (dev->clip) EngDeleteClip(dev->clip);
  if (d.module) FreeLibrary(d.module);
  delete dev;
}

void ReadDriverFiles(Device &d) {
  if (!d.hPrinter) return;
  DWORD need = 0;
  // The first call passes no buffer and only asks for the size. On any failure both file names
  // simply stay unset, and device creation goes on.
  GetPrinterDriverW(d.hPrinter, nullptr, 2, nullptr, 0, &need);
  if (!need) return;
  // Words of 64 bits keep the structure aligned, with the size rounded up: 50 bytes need (50 + 7)
  // / 8 = 7 words, or 56 bytes.
  std::vector<uint64_t> buf((need + 7) / 8);
  if (!GetPrinterDriverW(d.hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) return;
  const DRIVER_INFO_2W *di = reinterpret_cast<const DRIVER_INFO_2W *>(buf.data());
  // The structure's strings lie inside buf, so they are copied out before it goes.
  if (di->pDataFile) d.dataFile = di->pDataFile;
  if (di->pDriverPath) d.driverFile = di->pDriverPath;
}

bool DevmodeOk(const DEVMODEW *pdm) {
  // No DEVMODE at all is valid. The lower bound makes sure that dmSize, dmDriverExtra and dmFields
  // are really present, as EnablePdev reads the first two to size its copy; the upper bound
  // rejects a public part larger than the one known here.
  return !pdm || (pdm->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) && pdm->dmSize <= sizeof(DEVMODEW));
}

// A PDEV being enabled: what the driver filled, and the DEVMODE copy it
// may keep pointers into until the PDEV goes.
struct Pdev {
  DHPDEV dhpdev = nullptr;
  GDIINFO gdi{};
  DEVINFO devinfo{};
  std::vector<BYTE> devmode;
};

// Writes its results only to p and leaves the device's current PDEV alone, so a reset can enable
// the new PDEV while the old one still works.
bool EnablePdev(Device &d, const DEVMODEW *pdm, Pdev *p) {
  if (pdm) {
    // The driver's private data follows the public part directly, so both are copied as one block:
    // dmSize 220 with dmDriverExtra 100 copies 320 bytes.
    size_t total = size_t(pdm->dmSize) + pdm->dmDriverExtra;
    p->devmode.assign(reinterpret_cast<const BYTE *>(pdm), reinterpret_cast<const BYTE *>(pdm) + total);
  }
  HSURF patterns[HS_DDI_MAX] = {};
  HDEV hdev = reinterpret_cast<HDEV>(&d);
  p->dhpdev = Hook<PFN_DrvEnablePDEV>(d.fn[INDEX_DrvEnablePDEV])(
      pdm ? reinterpret_cast<DEVMODEW *>(p->devmode.data()) : nullptr, nullptr, HS_DDI_MAX, patterns,
      sizeof(GDIINFO), reinterpret_cast<ULONG *>(&p->gdi), sizeof(DEVINFO), &p->devinfo, hdev, d.deviceName.data(),
      d.hPrinter);
  if (!p->dhpdev) return false;
  Hook<PFN_DrvCompletePDEV>(d.fn[INDEX_DrvCompletePDEV])(p->dhpdev, hdev);
  return true;
}

bool EnableSurf(Device &d) {
  d.hsurf = Hook<PFN_DrvEnableSurface>(d.fn[INDEX_DrvEnableSurface])(d.dhpdev);
  eng::Surface *s = eng::SurfaceFromHandle(d.hsurf);
  // A handle that names no engine surface counts as a failure. Clearing it keeps hsurf either null
  // or usable, which Valid and Teardown rely on.
  if (!s) {
    d.hsurf = nullptr;
    return false;
  }
  if (!s->dev) {
    // A surface the driver never associated still belongs to its device.
    s->dev = &d;
    s->so.hdev = reinterpret_cast<HDEV>(&d);
    s->so.dhpdev = d.dhpdev;
    // Without this the surface would keep the palette it was created with, and DeviceColor would
    // convert for the wrong one.
    if (eng::Palette *p = eng::PaletteFromHandle(d.devinfo.hpalDefault)) s->pal = *p;
  }
  return true;
}

}  // namespace

HOSTENG_DEVICE *HostEngCreateDevice(LPCWSTR driver, HANDLE hPrinter, const DEVMODEW *pdm, LPCWSTR deviceName) {
  if (!driver) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!DevmodeOk(pdm)) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HOSTENG_DEVICE *dev = new (std::nothrow) HOSTENG_DEVICE;
  if (!dev) {
    eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Device &d = dev->d;
  eng::Register(&d, eng::Kind::Device);
  d.hPrinter = hPrinter;
  d.deviceName = deviceName ? deviceName : u"";
  dev->clip = EngCreateClip();
  d.module = LoadLibraryW(driver);
  DWORD err = ERROR_SUCCESS;
  // Fetches the error code before Teardown and sets it again after, because the driver's disable
  // hooks and FreeLibrary may change the last error. Passing 0 means the last error is to be used,
  // or ERROR_GEN_FAILURE if none is set.
  auto fail = [&](DWORD e) {
    err = e ? e : (GetLastError() ? GetLastError() : ERROR_GEN_FAILURE);
    Teardown(dev);
    eng::SetLastErr(err);
    return nullptr;
  };
  if (!dev->clip || !d.module) return fail(0);
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(
      reinterpret_cast<void (*)()>(GetProcAddress(d.module, "DrvEnableDriver")));
  if (!enable) return fail(ERROR_PROC_NOT_FOUND);
  if (!enable(ENGINE_VERSION_NT5, sizeof(DRVENABLEDATA), &d.ded)) return fail(0);
  // The count comes from the driver, so it is bounded before the loop trusts it. The limit leaves
  // room for repeated entries and for indexes not known here.
  if (!d.ded.pdrvfn || d.ded.c > 4 * (INDEX_LAST + 1)) return fail(ERROR_INVALID_DATA);
  for (ULONG i = 0; i < d.ded.c; ++i) {
    const DRVFN &f = d.ded.pdrvfn[i];
    // Indexes above INDEX_LAST are skipped, as they would write past the table. If an index
    // appears twice, the later entry wins.
    if (f.iFunc <= INDEX_LAST) d.fn[f.iFunc] = f.pfn;
  }
  // These five are called elsewhere without a test, by EnablePdev, EnableSurf and the reset. Every
  // other hook is optional and must be tested before use.
  if (!d.fn[INDEX_DrvEnablePDEV] || !d.fn[INDEX_DrvCompletePDEV] || !d.fn[INDEX_DrvEnableSurface] ||
      !d.fn[INDEX_DrvDisablePDEV] || !d.fn[INDEX_DrvDisableSurface])
    return fail(ERROR_PROC_NOT_FOUND);
  ReadDriverFiles(d);
  Pdev p;
  if (!EnablePdev(d, pdm, &p)) return fail(0);
  // Must be stored before EnableSurf, which passes it to the driver, and so that Teardown disables
  // the PDEV if the surface fails.
  d.dhpdev = p.dhpdev;
  d.gdi = p.gdi;
  d.devinfo = p.devinfo;
  // Moving the vector keeps its buffer at the same address, so pointers the driver kept into the
  // DEVMODE remain good. A copy would break them.
  d.devmode = std::move(p.devmode);
  if (!EnableSurf(d)) return fail(0);
  return dev;
}

// The old PDEV stays in place until the new one is enabled and the driver has accepted the change.
// A failure up to that point leaves the device usable with its old settings, though its fonts are
// gone and will be realized again on demand.
BOOL HostEngResetDevice(HOSTENG_DEVICE *dev, const DEVMODEW *pdm) {
  if (!Valid(dev)) return FALSE;
  if (!DevmodeOk(pdm)) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(dev->m);
  Device &d = dev->d;
  // Fonts were realized for the old PDEV.
  ReleaseFonts(dev);
  Pdev p;
  if (!EnablePdev(d, pdm, &p)) return FALSE;
  if (d.fn[INDEX_DrvResetPDEV] && !Hook<PFN_DrvResetPDEV>(d.fn[INDEX_DrvResetPDEV])(d.dhpdev, p.dhpdev)) {
    // Read before the new PDEV is disabled, since that hook may change the last error.
    DWORD e = GetLastError();
    Hook<PFN_DrvDisablePDEV>(d.fn[INDEX_DrvDisablePDEV])(p.dhpdev);
    eng::SetLastErr(e ? e : ERROR_GEN_FAILURE);
    return FALSE;
  }
  // The old surface goes before the old PDEV it belongs to, and both go before the new surface is
  // enabled.
  Hook<PFN_DrvDisableSurface>(d.fn[INDEX_DrvDisableSurface])(d.dhpdev);
  d.hsurf = nullptr;
  Hook<PFN_DrvDisablePDEV>(d.fn[INDEX_DrvDisablePDEV])(d.dhpdev);
  // The old DEVMODE copy goes only now: the old PDEV could use it until here.
  d.dhpdev = p.dhpdev;
  d.gdi = p.gdi;
  d.devinfo = p.devinfo;
  d.devmode = std::move(p.devmode);
  if (!EnableSurf(d)) {
    // The device has a PDEV and no surface: every further call fails.
    eng::SetLastErr(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return TRUE;
}

void HostEngDeleteDevice(HOSTENG_DEVICE *dev) {
  // Tests only that the device is live, not that it has a surface, so one left without a surface
  // by a failed reset can still be deleted.
  if (!dev || !eng::IsLive(&dev->d, eng::Kind::Device)) return;
  Teardown(dev);
}

// These accessors take no lock. The GDIINFO and DEVINFO pointers lead into the device, so they
// last until it is deleted and their contents change with a reset; the surface pointer ends with a
// reset.
HDEV HostEngDeviceHandle(HOSTENG_DEVICE *dev) { return dev ? reinterpret_cast<HDEV>(&dev->d) : nullptr; }
SURFOBJ *HostEngDeviceSurface(HOSTENG_DEVICE *dev) { return dev ? Surf(dev) : nullptr; }
const GDIINFO *HostEngDeviceGdiInfo(HOSTENG_DEVICE *dev) { return dev ? &dev->d.gdi : nullptr; }
const DEVINFO *HostEngDeviceDevInfo(HOSTENG_DEVICE *dev) { return dev ? &dev->d.devinfo : nullptr; }

void HostEngAbort(HOSTENG_DEVICE *dev) {
  // Takes no lock, so it does not wait for a drawing call in progress. The next HostEngStartDoc
  // clears the flag.
  if (dev) dev->d.aborted = true;
}

BOOL HostEngStartDoc(HOSTENG_DEVICE *dev, LPCWSTR docName, DWORD jobId) {
  if (!Valid(dev)) return FALSE;
  std::lock_guard<std::mutex> g(dev->m);
  // The hook takes a writable string, so it gets a copy, which lasts only for this call.
  std::u16string name = docName ? docName : u"";
  dev->d.inDoc = true;
  dev->d.aborted = false;
  // A missing document or page hook counts as success, as the driver has nothing to do at that
  // point. Escapes differ: there a missing hook is an error.
  if (!dev->d.fn[INDEX_DrvStartDoc]) return TRUE;
  return Hook<PFN_DrvStartDoc>(dev->d.fn[INDEX_DrvStartDoc])(Surf(dev), name.data(), jobId);
}

BOOL HostEngStartPage(HOSTENG_DEVICE *dev) {
  if (!Valid(dev)) return FALSE;
  std::lock_guard<std::mutex> g(dev->m);
  if (!dev->d.fn[INDEX_DrvStartPage]) return TRUE;
  return Hook<PFN_DrvStartPage>(dev->d.fn[INDEX_DrvStartPage])(Surf(dev));
}

BOOL HostEngSendPage(HOSTENG_DEVICE *dev) {
  if (!Valid(dev)) return FALSE;
  std::lock_guard<std::mutex> g(dev->m);
  if (!dev->d.fn[INDEX_DrvSendPage]) return TRUE;
  return Hook<PFN_DrvSendPage>(dev->d.fn[INDEX_DrvSendPage])(Surf(dev));
}

BOOL HostEngEndDoc(HOSTENG_DEVICE *dev, FLONG fl) {
  if (!Valid(dev)) return FALSE;
  std::lock_guard<std::mutex> g(dev->m);
  dev->d.inDoc = false;
  if (!dev->d.fn[INDEX_DrvEndDoc]) return TRUE;
  return Hook<PFN_DrvEndDoc>(dev->d.fn[INDEX_DrvEndDoc])(Surf(dev), fl);
}

ULONG HostEngEscape(HOSTENG_DEVICE *dev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  if (!Valid(dev)) return 0;
  std::lock_guard<std::mutex> g(dev->m);
  if (!dev->d.fn[INDEX_DrvEscape]) {
    eng::SetLastErr(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return Hook<PFN_DrvEscape>(dev->d.fn[INDEX_DrvEscape])(Surf(dev), iEsc, cjIn, pvIn, cjOut, pvOut);
}

ULONG HostEngDrawEscape(HOSTENG_DEVICE *dev, ULONG iEsc, const RECTL *prcl, ULONG cjIn, PVOID pvIn) {
  if (!Valid(dev)) return 0;
  std::lock_guard<std::mutex> g(dev->m);
  if (!dev->d.fn[INDEX_DrvDrawEscape]) {
    eng::SetLastErr(ERROR_NOT_SUPPORTED);
    return 0;
  }
  SURFOBJ *so = Surf(dev);
  // No rectangle means the whole surface. The driver gets the address of this local copy, so the
  // caller's rectangle cannot be changed.
  RECTL r = prcl ? *prcl : RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  return Hook<PFN_DrvDrawEscape>(dev->d.fn[INDEX_DrvDrawEscape])(so, iEsc, ClipFor(dev, r), &r, cjIn, pvIn);
}

BOOL HostEngSetClip(HOSTENG_DEVICE *dev, const RECTL *prcl, ULONG c) {
  if (!Valid(dev)) return FALSE;
  std::lock_guard<std::mutex> g(dev->m);
  return HostEngClipSetRects(dev->clip, prcl, c);
}

BOOL HostEngFillRect(HOSTENG_DEVICE *dev, const RECTL *prcl, COLORREF color) {
  if (!Valid(dev)) return FALSE;
  if (!prcl) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(dev->m);
  SURFOBJ *so = Surf(dev);
  RECTL r = eng::Ordered(*prcl);
  BRUSHOBJ *pbo = HostEngCreateSolidBrush(DeviceColor(dev, color), color);
  if (!pbo) return FALSE;
  // Ties the brush to the target surface before a hook or the engine draws with it.
  HostEngBrushSetTarget(pbo, so);
  POINTL org{0, 0};
  CLIPOBJ *pco = ClipFor(dev, r);
  BOOL ok = Hooked(dev, HOOK_BITBLT, INDEX_DrvBitBlt)
                ? Hook<PFN_DrvBitBlt>(dev->d.fn[INDEX_DrvBitBlt])(so, nullptr, nullptr, pco, nullptr, &r, nullptr,
                                                                  nullptr, pbo, &org, ROP4_PATCOPY)
                : EngBitBlt(so, nullptr, nullptr, pco, nullptr, &r, nullptr, nullptr, pbo, &org, ROP4_PATCOPY);
  HostEngDeleteBrush(pbo);
  return ok;
}

namespace {

// Strokes and/or fills an engine path through the hooks or the fallbacks.
BOOL DrawPath(HOSTENG_DEVICE *dev, PATHOBJ *ppo, ULONG how, COLORREF fill, COLORREF stroke, LONG width) {
  SURFOBJ *so = Surf(dev);
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  // Widens the bounds for the pen, so that a trivial clip does not cut the stroke. With width 5
  // the pad is 5 / 2 + 2 = 4, and a path from x 10 to 20 gets bounds from 6 to 24.
  LONG pad = width / 2 + 2;
  RECTL bounds{FXTOLFLOOR(b.xLeft) - pad, FXTOLFLOOR(b.yTop) - pad, FXTOLCEILING(b.xRight) + pad,
               FXTOLCEILING(b.yBottom) + pad};
  CLIPOBJ *pco = ClipFor(dev, bounds);
  BRUSHOBJ *pbFill = HostEngCreateSolidBrush(DeviceColor(dev, fill), fill);
  BRUSHOBJ *pbStroke = HostEngCreateSolidBrush(DeviceColor(dev, stroke), stroke);
  const double id[6] = {1, 0, 0, 1, 0, 0};
  XFORMOBJ *pxo = eng::NewXform(id);
  BOOL ok = pbFill && pbStroke && pxo;
  if (ok) {
    HostEngBrushSetTarget(pbFill, so);
    HostEngBrushSetTarget(pbStroke, so);
  }
  LINEATTRS la{};
  // Pens wider than one pixel are geometric, with a floating-point width. Widths 0 and 1 both give
  // a cosmetic line one pixel wide, whose width is an integer in the same union, so the flag and
  // the member set must agree.
  if (width > 1) {
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = FLOATL(width);
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
  } else {
    la.elWidth.l = 1;
  }
  la.eMiterLimit = 10.0f;
  POINTL org{0, 0};
  MIX mix = R2_COPYPEN | (R2_COPYPEN << 8);
  FLONG fo = (how & HOSTENG_PATH_WINDING) ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  bool doFill = how & HOSTENG_PATH_FILL, doStroke = how & HOSTENG_PATH_STROKE;
  // The combined hook is tried only when both operations are asked for. Otherwise the fill comes
  // first and the stroke second, so that the outline lies over the edge of the fill.
  if (ok && doFill && doStroke && Hooked(dev, HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath)) {
    ok = Hook<PFN_DrvStrokeAndFillPath>(dev->d.fn[INDEX_DrvStrokeAndFillPath])(so, ppo, pco, pxo, pbStroke, &la,
                                                                               pbFill, &org, mix, fo);
    // Keeps the separate steps below from painting the path a second time.
    doFill = doStroke = false;
  }
  if (ok && doFill) {
    PATHOBJ_vEnumStart(ppo);
    ok = Hooked(dev, HOOK_FILLPATH, INDEX_DrvFillPath)
             ? Hook<PFN_DrvFillPath>(dev->d.fn[INDEX_DrvFillPath])(so, ppo, pco, pbFill, &org, mix, fo)
             : EngFillPath(so, ppo, pco, pbFill, &org, mix, fo);
  }
  if (ok && doStroke) {
    // The fill may have walked the path to its end, so the enumeration starts again for the
    // stroke.
    PATHOBJ_vEnumStart(ppo);
    ok = Hooked(dev, HOOK_STROKEPATH, INDEX_DrvStrokePath)
             ? Hook<PFN_DrvStrokePath>(dev->d.fn[INDEX_DrvStrokePath])(so, ppo, pco, pxo, pbStroke, &org, &la, mix)
             : EngStrokePath(so, ppo, pco, pxo, pbStroke, &org, &la, mix);
  }
  HostEngDeleteBrush(pbFill);
  HostEngDeleteBrush(pbStroke);
  eng::DeleteXform(pxo);
  return ok;
}

}  // namespace

// Draws the line as a path of two points. The checks of device and width, and the locking, happen
// in HostEngPath; the fill colour 0 is never painted, as only the stroke is asked for.
BOOL HostEngLine(HOSTENG_DEVICE *dev, LONG x1, LONG y1, LONG x2, LONG y2, COLORREF color, LONG width) {
  POINTL pts[2] = {{x1, y1}, {x2, y2}};
  BYTE types[2] = {HOSTENG_PT_MOVETO, HOSTENG_PT_LINETO};
  return HostEngPath(dev, pts, types, 2, HOSTENG_PATH_STROKE, 0, color, width);
}

BOOL HostEngPath(HOSTENG_DEVICE *dev, const POINTL *ppt, const BYTE *types, ULONG c, ULONG how, COLORREF fill,
                 COLORREF stroke, LONG width) {
  if (!Valid(dev)) return FALSE;
  if (!ppt || !types || c == 0 || !(how & (HOSTENG_PATH_FILL | HOSTENG_PATH_STROKE)) || width < 0) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(dev->m);
  PATHOBJ *ppo = EngCreatePath();
  if (!ppo) return FALSE;
  auto fx = [](const POINTL &p) {
    // Device pixels beyond the 28.4 range are clamped, never wrapped.
    auto one = [](LONG v) { return FIX(v > 0x7FFFFFF ? 0x7FFFFFF : v < -0x7FFFFFF ? -0x7FFFFFF : v) * 16; };
    return POINTFIX{one(p.x), one(p.y)};
  };
  BOOL ok = TRUE;
  for (ULONG i = 0; i < c && ok; ++i) {
    // The close flag can be combined with a point type, so it is removed before the comparison.
    BYTE t = types[i] & ~HOSTENG_PT_CLOSEFIGURE;
    if (t == HOSTENG_PT_MOVETO) {
      ok = PATHOBJ_bMoveTo(ppo, fx(ppt[i]));
    } else if (t == HOSTENG_PT_LINETO) {
      POINTFIX p = fx(ppt[i]);
      ok = PATHOBJ_bPolyLineTo(ppo, &p, 1);
    } else if (t == HOSTENG_PT_BEZIERTO) {
      // A curve needs three Bezier points in a row: two control points and the end. With c = 6, a
      // curve starting at i = 4 fails, because i + 2 = 6 is past the last point.
      if (i + 2 >= c || (types[i + 1] & ~HOSTENG_PT_CLOSEFIGURE) != HOSTENG_PT_BEZIERTO ||
          (types[i + 2] & ~HOSTENG_PT_CLOSEFIGURE) != HOSTENG_PT_BEZIERTO) {
        ok = FALSE;
        break;
      }
      POINTFIX p[3] = {fx(ppt[i]), fx(ppt[i + 1]), fx(ppt[i + 2])};
      ok = PATHOBJ_bPolyBezierTo(ppo, p, 3);
      // With the loop's own step this passes all three points. It also makes the test below read
      // the flag of the curve's end point; a close flag on the control points has no effect.
      i += 2;
    } else {
      ok = FALSE;
    }
    if (ok && (types[i] & HOSTENG_PT_CLOSEFIGURE) && t != HOSTENG_PT_MOVETO) ok = PATHOBJ_bCloseFigure(ppo);
  }
  if (!ok) {
    EngDeletePath(ppo);
    // Every failure while building the path is reported as a bad parameter, whichever call
    // refused.
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ok = DrawPath(dev, ppo, how, fill, stroke, width);
  EngDeletePath(ppo);
  return ok;
}

namespace {

// An engine bitmap over the caller's DIB (header and bits checked against
// the sizes given), with its palette.
HSURF DibSurface(const BITMAPINFO *pbmi, ULONG cbInfo, const void *pvBits, SIZE_T cbBits) {
  if (!pbmi || !pvBits || cbInfo < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  memcpy(&h, pbmi, sizeof h);
  // A negative height means rows from top to bottom, and INT32_MIN is refused because it has no
  // positive 32-bit counterpart. The width limit keeps the stride within a LONG: 0x7FFFFF pixels
  // at 32 bpp take 33554428 bytes.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > cbInfo || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN || h.biPlanes != 1 || h.biWidth > 0x7FFFFF)
    return nullptr;
  ULONG fmt;
  switch (h.biBitCount) {
    case 1: fmt = BMF_1BPP; break;
    case 4: fmt = BMF_4BPP; break;
    case 8: fmt = BMF_8BPP; break;
    case 16: fmt = BMF_16BPP; break;
    case 24: fmt = BMF_24BPP; break;
    case 32: fmt = BMF_32BPP; break;
    default: return nullptr;
  }
  bool bitfields = h.biCompression == BI_BITFIELDS;
  if (h.biCompression != BI_RGB && !(bitfields && (h.biBitCount == 16 || h.biBitCount == 32))) return nullptr;
  const BYTE *tail = reinterpret_cast<const BYTE *>(pbmi) + h.biSize;
  uint64_t tailBytes = uint64_t(cbInfo) - h.biSize;
  eng::Palette pal = eng::DefaultPalette(fmt);
  if (h.biBitCount <= 8) {
    // A colour count of 0 means the full table, so 8 bpp needs 256 * 4 = 1024 bytes after the
    // header.
    uint64_t n = h.biClrUsed ? h.biClrUsed : (uint64_t(1) << h.biBitCount);
    if (n > (uint64_t(1) << h.biBitCount) || n * 4 > tailBytes) return nullptr;
    pal.mode = PAL_INDEXED;
    // The table always has its full size, so no pixel value can index past it. At 4 bpp with 3
    // colours given, the other 13 entries are 0.
    pal.entries.assign(size_t(1) << h.biBitCount, 0);
    for (uint64_t i = 0; i < n; ++i) {
      RGBQUAD q;
      memcpy(&q, tail + i * 4, 4);
      // Turns the DIB's blue, green, red byte order into red in the low byte: red 0x11, green
      // 0x22, blue 0x33 gives 0x332211.
      pal.entries[i] = ULONG(q.rgbRed) | ULONG(q.rgbGreen) << 8 | ULONG(q.rgbBlue) << 16;
    }
  } else if (bitfields) {
    if (tailBytes < 12) return nullptr;
    pal.mode = PAL_BITFIELDS;
    memcpy(pal.masks, tail, 12);
    if (!pal.masks[0] || !pal.masks[1] || !pal.masks[2]) return nullptr;
  }
  // Rows are padded to 32 bits: 5 pixels at 24 bpp are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes. The 64-bit arithmetic keeps stride * rows from wrapping before it is compared with
  // cbBits.
  uint64_t stride = ((uint64_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  uint64_t rows = h.biHeight < 0 ? uint64_t(-int64_t(h.biHeight)) : uint64_t(h.biHeight);
  if (stride * rows > cbBits) return nullptr;
  SIZEL sz{h.biWidth, LONG(rows)};
  HBITMAP b = EngCreateBitmap(sz, LONG(stride), fmt, h.biHeight < 0 ? BMF_TOPDOWN : 0, const_cast<void *>(pvBits));
  eng::Surface *s = eng::SurfaceFromHandle(reinterpret_cast<HSURF>(b));
  if (!s) return nullptr;
  s->pal = pal;
  return reinterpret_cast<HSURF>(b);
}

}  // namespace

BOOL HostEngBlt(HOSTENG_DEVICE *dev, const BITMAPINFO *pbmi, ULONG cbInfo, const void *pvBits, SIZE_T cbBits,
                const RECTL *prclDest, const RECTL *prclSrc) {
  if (!Valid(dev)) return FALSE;
  if (!prclDest || !prclSrc) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Works on the caller's data only, so it needs no lock. The surface must be deleted on every way
  // out from here.
  HSURF hs = DibSurface(pbmi, cbInfo, pvBits, cbBits);
  if (!hs) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(dev->m);
  SURFOBJ *so = Surf(dev);
  eng::Surface *src = eng::SurfaceFromHandle(hs);
  XLATEOBJ *pxlo = eng::NewXlate(src->pal, eng::SurfaceFromObj(so)->pal);
  RECTL d = *prclDest, s = *prclSrc;
  RECTL dOrd = eng::Ordered(d);
  CLIPOBJ *pco = ClipFor(dev, dOrd);
  // The direct copy needs equal sizes and a destination that is not mirrored. A destination from x
  // 110 to 10 and a source from 100 to 0 both have width -100, yet the swapped destination edges
  // send the call to the stretch branch.
  bool same = (d.right - d.left) == (s.right - s.left) && (d.bottom - d.top) == (s.bottom - s.top) &&
              d.left <= d.right && d.top <= d.bottom;
  BOOL ok;
  if (!pxlo) {
    ok = FALSE;
  } else if (same) {
    POINTL ptl{s.left, s.top};
    if (Hooked(dev, HOOK_BITBLT, INDEX_DrvBitBlt))
      ok = Hook<PFN_DrvBitBlt>(dev->d.fn[INDEX_DrvBitBlt])(so, &src->so, nullptr, pco, pxlo, &d, &ptl, nullptr,
                                                           nullptr, nullptr, ROP4_SRCCOPY);
    else if (Hooked(dev, HOOK_COPYBITS, INDEX_DrvCopyBits))
      ok = Hook<PFN_DrvCopyBits>(dev->d.fn[INDEX_DrvCopyBits])(so, &src->so, pco, pxlo, &d, &ptl);
    else
      ok = EngBitBlt(so, &src->so, nullptr, pco, pxlo, &d, &ptl, nullptr, nullptr, nullptr, ROP4_SRCCOPY);
  } else {
    COLORADJUSTMENT ca{};
    ca.caSize = sizeof ca;
    POINTL ht{0, 0};
    // The rectangles go on with their edges as given, so that mirroring is not lost; only the clip
    // uses the ordered one.
    ok = Hooked(dev, HOOK_STRETCHBLT, INDEX_DrvStretchBlt)
             ? Hook<PFN_DrvStretchBlt>(dev->d.fn[INDEX_DrvStretchBlt])(so, &src->so, nullptr, pco, pxlo, &ca, &ht,
                                                                       &d, &s, nullptr, COLORONCOLOR)
             : EngStretchBlt(so, &src->so, nullptr, pco, pxlo, &ca, &ht, &d, &s, nullptr, COLORONCOLOR);
  }
  HostEngDeleteXlate(pxlo);
  EngDeleteSurface(hs);
  return ok;
}

BOOL HostEngText(HOSTENG_DEVICE *dev, const char *unixFontFile, LONG emHeight, LONG x, LONG y, LPCWSTR text,
                 ULONG cch, COLORREF color) {
  // The zeros ask for the face's own width, no escapement and no simulations.
  return HostEngFontText(dev, unixFontFile, emHeight, 0, 0, 0, x, y, text, cch, color);
}

BOOL HostEngFontText(HOSTENG_DEVICE *dev, const char *unixFontFile, LONG emHeight, LONG emWidth, LONG escapement,
                     FLONG flSim, LONG x, LONG y, LPCWSTR text, ULONG cch, COLORREF color) {
  if (!Valid(dev)) return FALSE;
  if (!text || cch == 0) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(dev->m);
  // A width equal to the height is the face's own: one font for both.
  if (emWidth == emHeight) emWidth = 0;
  auto key = std::make_tuple(std::string(unixFontFile ? unixFontFile : ""), emHeight, emWidth, escapement, flSim);
  auto it = dev->fonts.find(key);
  FONTOBJ *pfo = it != dev->fonts.end() ? it->second : nullptr;
  if (!pfo) {
    // A DC that goes through many sizes and angles keeps a bounded set.
    if (dev->fonts.size() >= kMaxRealizedFonts) ReleaseFonts(dev);
    pfo = HostEngCreateWideFont(unixFontFile, emHeight, emWidth, escapement, flSim);
    if (!pfo) return FALSE;
    dev->fonts.emplace(std::move(key), pfo);
  }
  STROBJ *pstro = HostEngCreateString(pfo, text, cch, x, y, FALSE);
  BOOL ok = TextInColor(dev, pstro, pfo, color);
  // Only the string goes; the font stays in the map for the next call.
  HostEngDeleteString(pstro);
  return ok;
}

BOOL HostEngDeviceText(HOSTENG_DEVICE *dev, ULONG iFace, LONG emHeight, LONG x, LONG y, LPCWSTR text, ULONG cch,
                       COLORREF color) {
  if (!Valid(dev)) return FALSE;
  // Face numbers start at 1, because the driver's query uses 0 to ask for the count.
  if (!text || cch == 0 || cch > 65535 || iFace == 0) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(dev->m);
  Device &d = dev->d;
  auto queryFont = Hook<PFN_DrvQueryFont>(d.fn[INDEX_DrvQueryFont]);
  auto queryTree = Hook<PFN_DrvQueryFontTree>(d.fn[INDEX_DrvQueryFontTree]);
  // Device faces have no engine fallback, so the text hook is required here, along with both font
  // queries.
  if (!Hooked(dev, HOOK_TEXTOUT, INDEX_DrvTextOut) || !queryFont || !queryTree) {
    eng::SetLastErr(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  ULONG_PTR id = 0;
  // Face 0 asks for the number of faces.
  ULONG_PTR faces = reinterpret_cast<ULONG_PTR>(queryFont(d.dhpdev, 0, 0, &id));
  IFIMETRICS *ifi = iFace <= faces ? queryFont(d.dhpdev, 0, iFace, &id) : nullptr;
  FD_GLYPHSET *gs = ifi ? static_cast<FD_GLYPHSET *>(queryTree(d.dhpdev, 0, iFace, QFT_GLYPHSET, &id)) : nullptr;
  if (!ifi || !gs) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto handleOf = [&](WCHAR c, HGLYPH *out) {
    for (ULONG r = 0; r < gs->cRuns; ++r) {
      const WCRUN &run = gs->awcrun[r];
      // The sum is taken in 32 bits, since in 16 it would wrap for a run that ends at 0xFFFF:
      // 0xFFF0 plus 16 glyphs is 0x10000.
      if (c >= run.wcLow && uint32_t(c) < uint32_t(run.wcLow) + run.cGlyphs) {
        *out = run.phg ? run.phg[c - run.wcLow] : HGLYPH(c);
        return true;
      }
    }
    return false;
  };
  std::vector<HGLYPH> hg(cch);
  HGLYPH dflt = 0;
  // Characters outside every run use the face's default character. If that is missing as well, the
  // handle stays 0.
  handleOf(ifi->wcDefaultChar, &dflt);
  for (ULONG i = 0; i < cch; ++i)
    if (!handleOf(text[i], &hg[i])) hg[i] = dflt;
  FONTOBJ *pfo = eng::NewDeviceFont(iFace, ifi, gs, emHeight);
  if (!pfo) return FALSE;
  std::vector<double> adv(cch, 0);
  double scale = double(emHeight) / (ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000);
  std::vector<USHORT> w(cch, 0);
  auto widths = Hook<PFN_DrvQueryAdvanceWidths>(d.fn[INDEX_DrvQueryAdvanceWidths]);
  bool have = widths && widths(d.dhpdev, pfo, QAW_GETWIDTHS, hg.data(), w.data(), cch);
  // The driver's widths are in sixteenths of a pixel, so 200 is 12.5. If the hook is missing or
  // fails, every character gets the scaled average width: 500 units at height 50 with 1000 units
  // per em give 25.
  for (ULONG i = 0; i < cch; ++i) adv[i] = have ? w[i] / 16.0 : ifi->fwdAveCharWidth * scale;
  STROBJ *pstro = eng::NewPlacedString(pfo, text, cch, hg.data(), adv.data(), x, y);
  BOOL ok = TextInColor(dev, pstro, pfo, color);  // hooked: checked above
  // This font lives for one call and never enters the map, so the driver must drop its state for
  // it here, before the FONTOBJ is deleted.
  if (d.fn[INDEX_DrvDestroyFont]) Hook<PFN_DrvDestroyFont>(d.fn[INDEX_DrvDestroyFont])(pfo);
  HostEngDeleteString(pstro);
  HostEngDeleteFont(pfo);
  return ok;
}
