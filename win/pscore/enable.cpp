// The core driver's entry: DrvEnableDriver and the life of a device, with
// the PPD it reads and the plug-in it runs.
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "pscore.h"
#include "win/windows.h"

namespace pscore {

namespace {

// Hands the engine a table of entry points and carries a device from creation to deletion.
// EnablePdev gathers the PPD, the DEVMODE and the plug-in into one Pdev, derives the page geometry
// from them and shows its answers to the plug-in before copying them to the engine. The surface
// made afterwards belongs to the same Pdev, and document calls find that Pdev through the surface
// and go on to the handler in its hooked slots. Parsed PPDs are shared between devices through a
// locked map.
constexpr FLONG kHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                         HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;

std::mutex g_ppdLock;
// Entries are weak, so a Ppd lives only as long as some device holds it.
std::map<std::u16string, std::weak_ptr<Ppd>> g_ppds;

// The PPD of the device, read once per file while any device uses it.
std::shared_ptr<Ppd> LoadPpd(HDEV hdev) {
  LPWSTR path = EngGetPrinterDataFileName(hdev);
  if (!path) return nullptr;
  // Held through the whole read, so two devices opening the same file at once cannot both parse
  // it.
  std::lock_guard<std::mutex> hold(g_ppdLock);
  // An unknown path gets an empty entry here, and lock() gives null for that as well as for a Ppd
  // already let go; both lead to a fresh read.
  if (auto known = g_ppds[path].lock()) return known;
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  std::string text;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) {
    text.append(buf, got);
    if (text.size() > (16u << 20)) break;  // no PPD is this large
  }
  CloseHandle(f);
  auto ppd = std::make_shared<Ppd>();
  std::string error;
  // The loop stops at the first chunk that takes the text past 16 MiB, so the size is tested again
  // to refuse a file that was cut short.
  if (text.size() > (16u << 20) || !ParsePpd(text.data(), text.size(), ppd.get(), &error)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Stored only after a good parse, so a file that failed is read again at the next request.
  g_ppds[path] = ppd;
  return ppd;
}

// Points to device pixels, rounded to the nearest: 72 points give kDpi pixels.
LONG Px(double points) { return LONG(std::lround(points * kDpi / 72.0)); }

// Needs p->ppd and the finished DEVMODE, so it runs after LoadPpd and PluginLoad.
void Geometry(Pdev *p) {
  std::string paper = OptionOf(p, "PageSize");
  auto dim = p->ppd->dimension.find(paper);
  auto area = p->ppd->imageable.find(paper);
  // A paper the PPD does not list counts as A4, 595 by 842 points; one without an imageable area
  // counts as printable to its edges.
  p->paperW = dim != p->ppd->dimension.end() ? dim->second.urx : 595;
  p->paperH = dim != p->ppd->dimension.end() ? dim->second.ury : 842;
  p->imageable = area != p->ppd->imageable.end() ? area->second : PpdBox{0, 0, p->paperW, p->paperH};
  const DEVMODEW *dm = p->Public();
  p->landscape = dm->dmOrientation == DMORIENT_LANDSCAPE;
  p->color = dm->dmColor != DMCOLOR_MONOCHROME && OptionOf(p, "ColorModel") != "Gray";
  SIZEL s{Px(p->imageable.urx - p->imageable.llx), Px(p->imageable.ury - p->imageable.lly)};
  // The boxes in the Pdev stay upright and only the pixel size turns: an area of 559 by 806 points
  // gives a landscape surface Px(806) wide and Px(559) high.
  if (p->landscape) std::swap(s.cx, s.cy);
  p->pixels = s;
}

void FillGdiInfo(Pdev *p, GDIINFO *g) {
  std::memset(g, 0, sizeof *g);
  g->ulVersion = 0x400;
  g->ulTechnology = DT_RASPRINTER;
  g->ulHorzRes = ULONG(p->pixels.cx);
  g->ulVertRes = ULONG(p->pixels.cy);
  // Whole millimetres, with 25.4 written as 254/10 to stay in integers: a width of 10 * kDpi
  // pixels gives 254, and fractions are dropped.
  g->ulHorzSize = ULONG(p->pixels.cx * 254 / (kDpi * 10));
  g->ulVertSize = ULONG(p->pixels.cy * 254 / (kDpi * 10));
  g->cBitsPixel = 24;
  g->cPlanes = 1;
  g->ulNumColors = 16;
  g->ulLogPixelsX = g->ulLogPixelsY = kDpi;
  g->flTextCaps = 0x19F7;
  g->ulAspectX = g->ulAspectY = kDpi;
  g->ulAspectXY = kDpi * 1414 / 1000;
  g->xStyleStep = g->yStyleStep = 1;
  g->denStyleStep = kDpi / 25;
  // PPD boxes count from the bottom left, the engine's offset from the top left: with a height of
  // 842 and ury of 806, the top margin is 36 points.
  LONG left = Px(p->imageable.llx), top = Px(p->paperH - p->imageable.ury);
  SIZEL paper{Px(p->paperW), Px(p->paperH)};
  if (p->landscape) {
    std::swap(paper.cx, paper.cy);
    left = Px(p->imageable.lly);
    top = Px(p->imageable.llx);
  }
  g->ptlPhysOffset = POINTL{left, top};
  g->szlPhysSize = paper;
  g->ulDevicePelsDPI = kDpi;
}

// The steps depend on each other: PluginLoad builds the DEVMODE that Geometry reads, and
// PluginEnable needs the margins from Geometry and the filled gdi and info. The caller's buffers
// are written only once everything has succeeded.
DHPDEV EnablePdev(DEVMODEW *pdm, LPWSTR, ULONG cPat, HSURF *patterns, ULONG cjCaps, ULONG *caps, ULONG cjDevInfo,
                  DEVINFO *devInfo, HDEV hdev, LPWSTR deviceName, HANDLE printer) {
  if (!caps || !devInfo || !hdev || !printer || cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // dmSize must reach past dmFields, which also covers dmDriverExtra, and must not exceed the
  // structure known here, because BuildDevmode relies on both sizes to find the private data.
  if (pdm && (pdm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || pdm->dmSize > sizeof(DEVMODEW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *p = new Pdev;
  std::memset(&p->devobj, 0, sizeof p->devobj);
  p->devobj.dwSize = sizeof(DEVOBJ);
  p->devobj.hEngine = hdev;
  p->devobj.hPrinter = printer;
  p->hdev = hdev;
  p->printer = printer;
  p->ppd = LoadPpd(hdev);
  // PluginLoad keeps no plug-in when it fails, so deleting the Pdev is enough here.
  if (!p->ppd || !PluginLoad(p, pdm)) {
    delete p;
    return nullptr;
  }
  Geometry(p);
  GDIINFO gdi;
  FillGdiInfo(p, &gdi);
  DEVINFO info{};
  info.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                        GCAPS_OPAQUERECT;
  info.iDitherFormat = BMF_24BPP;
  p->palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  info.hpalDefault = p->palette;
  if (!p->palette || !PluginEnable(p, deviceName, &gdi, &info)) {
    // Covers both failures: without a palette the plug-in is still waiting in p->loaded and is
    // released, while a failed PluginEnable has already cleared it.
    PluginDetach(p);
    if (p->palette) EngDeletePalette(p->palette);
    delete p;
    return nullptr;
  }
  std::memcpy(caps, &gdi, sizeof gdi);
  std::memcpy(devInfo, &info, sizeof info);
  for (ULONG i = 0; patterns && i < cPat; ++i) patterns[i] = nullptr;
  return reinterpret_cast<DHPDEV>(p);
}

void CompletePdev(DHPDEV d, HDEV hdev) {
  if (Pdev *p = AsPdev(d)) p->hdev = hdev;
}

HSURF EnableSurface(DHPDEV d) {
  Pdev *p = AsPdev(d);
  if (!p) return nullptr;
  HSURF s = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), p->pixels, BMF_24BPP);
  if (!s) return nullptr;
  // kHooks names the drawing calls the engine sends to the driver for this surface.
  if (!EngAssociateSurface(s, p->hdev, kHooks)) {
    EngDeleteSurface(s);
    return nullptr;
  }
  p->surface = s;
  return s;
}

void DisableSurface(DHPDEV d) {
  Pdev *p = AsPdev(d);
  if (!p || !p->surface) return;
  EngDeleteSurface(p->surface);
  p->surface = nullptr;
}

void DisablePdev(DHPDEV d) {
  Pdev *p = AsPdev(d);
  if (!p) return;
  // Comes before the delete because the plug-in's DisablePDEV is passed the DEVOBJ inside the
  // Pdev.
  PluginDetach(p);
  if (p->palette) EngDeletePalette(p->palette);
  p->signature = 0;
  delete p;
}

// A document going on in a new DEVMODE: the document state and the
// plug-in's Functions move to the new PDEV.
BOOL ResetPdev(DHPDEV oldD, DHPDEV newD) {
  Pdev *o = AsPdev(oldD), *n = AsPdev(newD);
  if (!o || !n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Asked first, so a refusal leaves the document state of both PDEVs untouched.
  if (!PluginReset(o, n)) return FALSE;
  n->inDoc = o->inDoc;
  n->inPage = o->inPage;
  n->sheetOpen = o->sheetOpen;
  n->logicalPages = o->logicalPages;
  n->sheetSides = o->sheetSides;
  n->cell = o->cell;
  n->title = o->title;
  n->fonts = o->fonts;
  n->writeFailed = o->writeFailed;
  n->out.swap(o->out);
  // The old PDEV no longer counts as being in a document once the new one has taken it over.
  o->inDoc = o->inPage = o->sheetOpen = false;
  return TRUE;
}

void DisableDriver() {}

// The engine calls these; each goes to the plug-in's hook when it has one.
BOOL StartDoc(SURFOBJ *pso, LPWSTR name, DWORD job) {
  // The slots of hooked are 0 StartDoc, 1 EndDoc, 2 SendPage and 3 Escape, the order of kHookIndex
  // and g_coreFns in plugin.cpp; the casts here must match that order.
  Pdev *p = PdevOf(pso);
  return p ? reinterpret_cast<PFN_DrvStartDoc>(p->hooked[0])(pso, name, job) : FALSE;
}
BOOL EndDoc(SURFOBJ *pso, FLONG fl) {
  Pdev *p = PdevOf(pso);
  return p ? reinterpret_cast<PFN_DrvEndDoc>(p->hooked[1])(pso, fl) : FALSE;
}
BOOL SendPage(SURFOBJ *pso) {
  Pdev *p = PdevOf(pso);
  return p ? reinterpret_cast<PFN_DrvSendPage>(p->hooked[2])(pso) : FALSE;
}
ULONG Escape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  Pdev *p = PdevOf(pso);
  return p ? reinterpret_cast<PFN_DrvEscape>(p->hooked[3])(pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}

// Static because DrvEnableDriver gives out its address, not a copy. StartPage goes straight to the
// core, without a slot in hooked.
const DRVFN kTable[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(EnablePdev)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(CompletePdev)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(DisablePdev)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(ResetPdev)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(DisableSurface)},
    {INDEX_DrvDisableDriver, reinterpret_cast<PFN>(DisableDriver)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(EndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(CoreStartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(SendPage)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(Escape)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(DrawBitBlt)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(DrawCopyBits)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(DrawStretchBlt)},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(DrawStrokePath)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(DrawFillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(DrawStrokeAndFillPath)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(DrawTextOut)},
};

}  // namespace
}  // namespace pscore

extern "C" DRVEXPORT BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded) {
  if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || !pded || cj < sizeof(DRVENABLEDATA)) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = sizeof pscore::kTable / sizeof pscore::kTable[0];
  pded->pdrvfn = const_cast<DRVFN *>(pscore::kTable);
  return TRUE;
}
