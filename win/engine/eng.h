// Internals of the graphics engine: the records behind the public engine
// objects and the table that tells the engine's own objects from anything
// else a driver hands back. Not exported.
//
// Every public object (SURFOBJ, CLIPOBJ, PATHOBJ, ...) is the first member
// of an engine record. A pointer a driver passes in is first looked up in
// the live-object table by kind; only then is it cast to the record, so a
// stale or foreign pointer is refused instead of being read past its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvu/bmf.h"
#include "win/hostengine.h"
#include "win/winddi.h"
#include "win/host.h"
#include "win/windows.h"

namespace eng {

enum class Kind : uint32_t {
  Surface = 1,
  Clip,
  Path,
  Brush,
  Xlate,
  Xform,
  Font,
  Str,
  Palette,
  Semaphore,
  Device,
  Module,
  MappedFile,
};

// A driver hook from its table entry.
template <class F>
F Hook(PFN p) {
  return reinterpret_cast<F>(p);
}

// The live-object table.
void Register(const void *p, Kind k);
void Unregister(const void *p);
bool IsLive(const void *p, Kind k);

template <class T>
T *As(const void *p, Kind k) {
  return IsLive(p, k) ? static_cast<T *>(const_cast<void *>(p)) : nullptr;
}

// ---- colours and palettes ----------------------------------------------------

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Palette {
  ULONG mode = PAL_BGR;          // PAL_INDEXED, PAL_BITFIELDS, PAL_RGB, PAL_BGR
  std::vector<ULONG> entries;    // indexed: 0x00BBGGRR, red lowest
  ULONG masks[3] = {0, 0, 0};    // bitfields: red, green, blue
};

Rgb PalToRgb(const Palette &p, ULONG v);
ULONG PalFromRgb(const Palette &p, Rgb c);
// The palette an engine bitmap of this format gets when none is given.
Palette DefaultPalette(ULONG iFormat);
Palette *PaletteFromHandle(HPALETTE h);
bool SamePalette(const Palette &a, const Palette &b);

inline Rgb ColorrefToRgb(ULONG c) { return Rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}; }

// ---- surfaces ----------------------------------------------------------------

struct Device;

struct Surface {
  SURFOBJ so{};
  std::vector<uint8_t> own;      // bits the engine allocated (empty for user memory)
  Palette pal;                   // how the pixel values read
  FLONG hooks = 0;
  Device *dev = nullptr;
  bool banding = false;
  int locks = 0;
  // A device surface has no bits of its own; fallbacks draw into this shadow
  // bitmap of the same size, made on first need.
  std::unique_ptr<Surface> shadow;
  ULONG formatCompat = BMF_24BPP;
};

Surface *SurfaceFromHandle(HSURF h);
Surface *SurfaceFromObj(SURFOBJ *so);
// The surface whose pixels a fallback changes: the bitmap itself, or the
// shadow of a device surface (made here); nullptr when it cannot be had.
Surface *DrawTarget(SURFOBJ *so);
ULONG GetPixel(const Surface &s, LONG x, LONG y);
void PutPixel(Surface &s, LONG x, LONG y, ULONG v);

// ---- clip --------------------------------------------------------------------

struct Clip {
  CLIPOBJ co{};
  std::vector<RECTL> rects;      // disjoint; the region, for DC_COMPLEX
  std::vector<RECTL> order;      // the enumeration in progress
  size_t next = 0;
};

// The rectangles a drawing call may touch, intersected with bounds: the
// bounds alone for no clip or DC_TRIVIAL.
std::vector<RECTL> ClipRects(CLIPOBJ *pco, const RECTL &bounds);
void ClipSetRects(Clip *c, const RECTL *r, ULONG n);

// ---- paths -------------------------------------------------------------------

struct Run {
  bool bezier = false;
  std::vector<POINTFIX> pts;
};

struct SubPath {
  POINTFIX start{};
  std::vector<Run> runs;
  bool closed = false;
};

struct Path {
  PATHOBJ po{};
  std::vector<SubPath> subs;
  bool open = false;             // a subpath takes more segments
  size_t enumSub = 0, enumRun = 0;
  bool enumStartSent = false;
  std::vector<POINTFIX> enumBuf;
};

// Polygons of the path in device pixels (beziers flattened), for filling.
std::vector<std::vector<std::pair<double, double>>> Flatten(const Path &p);
void PathRecount(Path *p);
bool HatchBit(ULONG hatch, LONG x, LONG y);

// ---- brushes, xlate, xform ---------------------------------------------------

struct Brush {
  BRUSHOBJ bo{};
  std::vector<uint8_t> rbrush;   // the driver's realisation
  bool realized = false;
  // Pattern (when iSolidColor is 0xFFFFFFFF): a surface and its palette.
  HSURF pattern = nullptr;
  ULONG hatch = 0xFFFFFFFF;
  ULONG hatchColor = 0;          // device colour of a hatch
  ULONG rgb = 0;                 // the logical colour, 0x00BBGGRR
  Device *dev = nullptr;
  SURFOBJ *target = nullptr;
};

struct Xlate {
  XLATEOBJ xo{};
  Palette src, dst;
  std::vector<ULONG> table;
};

struct Xform {
  XFORMOBJ xo{};
  double m[6] = {1, 0, 0, 1, 0, 0};   // M11 M12 M21 M22 Dx Dy
};

ULONG XformComplexity(const Xform &x);
XLATEOBJ *NewXlate(const Palette &src, const Palette &dst);
XFORMOBJ *NewXform(const double m[6]);
void DeleteXform(XFORMOBJ *pxo);
Path *NewPath();

// ---- fonts and strings -------------------------------------------------------

struct Font;    // font.cpp
struct Str;     // font.cpp
// A device font: the driver's own metrics and glyph set (which stay the
// driver's), em height in pixels.
FONTOBJ *NewDeviceFont(ULONG iFace, IFIMETRICS *ifi, FD_GLYPHSET *gs, LONG emHeight);
STROBJ *NewPlacedString(FONTOBJ *pfo, LPCWSTR text, ULONG cch, const HGLYPH *hg, const double *adv, LONG x, LONG y);

// ---- devices (the engine side) -----------------------------------------------

struct Device {
  HMODULE module = nullptr;
  DRVENABLEDATA ded{};
  PFN fn[INDEX_LAST + 1] = {};
  HANDLE hPrinter = nullptr;
  DHPDEV dhpdev = nullptr;
  HSURF hsurf = nullptr;
  GDIINFO gdi{};
  DEVINFO devinfo{};
  std::u16string deviceName;
  std::u16string dataFile;
  std::u16string driverFile;
  std::vector<BYTE> devmode;
  bool aborted = false;
  bool inDoc = false;
};

// ---- shared helpers ----------------------------------------------------------

void SetLastErr(DWORD e);
// Windows path as the kernel writes it ("\SystemRoot\...", "\??\C:\...") to
// the form the host's file functions take.
std::u16string KernelPathToWin32(LPCWSTR p);
// "Eng" trace sink of EngDebugPrint (tests capture it).
void DebugSink(const char *line);

inline bool RectEmpty(const RECTL &r) { return r.left >= r.right || r.top >= r.bottom; }
inline RECTL RectAnd(const RECTL &a, const RECTL &b) {
  RECTL r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  return r;
}
inline RECTL Ordered(const RECTL &r) {
  RECTL o = r;
  if (o.left > o.right) std::swap(o.left, o.right);
  if (o.top > o.bottom) std::swap(o.top, o.bottom);
  return o;
}

}  // namespace eng
