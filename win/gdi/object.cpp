// The GDI object table, device contexts and the generic object calls.
#include <string.h>

#include "gdiobj.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace gdi {

namespace {

// Keeps GDI objects in one table of slots and gives callers handles that encode where an object
// sits, which use of the slot it belongs to and what kind it is. Calls take the lock, resolve a
// handle to its object, then act on it. Device contexts refer to bitmaps, pens, fonts and palettes
// by handle rather than by pointer, so a selected object that has been deleted is found out at the
// next lookup. A bitmap also records the DC it is selected into, and selecting, deleting and DC
// teardown must keep both sides in step.
constexpr uintptr_t kTag = 0x4744ULL << 48;
// From the low end a handle holds 4 bits of kind, 20 of slot, 24 of generation and 16 of tag. Slot
// 2 in its first use gives 0x1000020 below the tag, plus the kind.
constexpr uintptr_t kSlotBits = 20, kGenBits = 24;

struct Slot {
  std::unique_ptr<Object> obj;
  // Outlives the object: it stays when the slot is emptied, so the next use of the slot gets a
  // different handle.
  uintptr_t gen = 0;
};

// Made at the first Insert and kept for the life of the process: a lookup
// needs no guard of a first use, and a static object's destructor at exit
// may still ask for a handle.
constinit std::vector<Slot> *g_slots = nullptr;

std::vector<Slot> &slots() {
  if (!g_slots) g_slots = new std::vector<Slot>;
  return *g_slots;
}

bool decode(HANDLE h, size_t *slot, uintptr_t *gen, unsigned *kind) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if ((v & (0xFFFFULL << 48)) != kTag) return false;
  *kind = static_cast<unsigned>(v & 15);
  *slot = (v >> 4) & ((1u << kSlotBits) - 1);
  *gen = (v >> 24) & ((1u << kGenBits) - 1);
  return true;
}

// Every GDI call starts here: one pass over the handle's fields.
Object *lookup(HANDLE h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  const size_t slot = (v >> 4) & ((1u << kSlotBits) - 1);
  if ((v & (0xFFFFULL << 48)) != kTag || !g_slots || slot >= g_slots->size()) return nullptr;
  const Slot &s = (*g_slots)[slot];
  Object *o = s.obj.get();
  // An emptied slot, an older generation or a kind that differs from the one in the handle all
  // give null, so a handle kept after deletion does not reach the slot's next object.
  return o && s.gen == ((v >> 24) & ((1u << kGenBits) - 1)) && o->kind == (v & 15) ? o : nullptr;
}

}  // namespace

namespace {
// Constant-initialised and never destroyed: no guard of a first use at
// every call.
constinit std::recursive_mutex g_lock;
}  // namespace

std::recursive_mutex &Lock() { return g_lock; }

HANDLE Insert(std::unique_ptr<Object> obj) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto &s = slots();
  size_t i = 0;
  while (i < s.size() && s[i].obj) ++i;
  // The first empty slot is reused, so this is reached only when all 1048576 slots are taken.
  if (i >= (1u << kSlotBits)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (i == s.size()) s.emplace_back();
  // Raised before use, so a new slot starts at generation 1, and masked to stay within its 24 bits
  // of the handle.
  s[i].gen = (s[i].gen + 1) & ((1u << kGenBits) - 1);
  // The kind must be read here, before the object is moved into the slot.
  uintptr_t v = kTag | s[i].gen << 24 | static_cast<uintptr_t>(i) << 4 | obj->kind;
  s[i].obj = std::move(obj);
  return reinterpret_cast<HANDLE>(v);
}

Object *Get(HANDLE h, Kind kind, bool setError) {
  Object *o = lookup(h);
  if (!o || o->kind != kind) {
    if (setError) SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

// Sets no error, so callers use it to test a handle that may be stale before they call Get.
Kind KindOf(HANDLE h) {
  Object *o = lookup(h);
  return o ? o->kind : static_cast<Kind>(0);
}

bool Remove(HANDLE h) {
  size_t slot;
  uintptr_t gen;
  unsigned kind;
  // The lookup proves that the handle is current; decode alone would also accept a stale one and
  // empty a slot now used by another object.
  if (!lookup(h) || !decode(h, &slot, &gen, &kind)) return false;
  slots()[slot].obj.reset();
  return true;
}

HPALETTE DefaultPalette() {
  static HPALETTE stock = [] {
    // The twenty static colours of the default palette.
    static constexpr BYTE kColors[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    auto p = std::make_unique<Palette>();
    // Makes DeleteObject report success and leave the palette in place, as every new DC shares it.
    p->stock = true;
    for (const auto &c : kColors) p->entries.push_back({c[0], c[1], c[2], 0});
    return static_cast<HPALETTE>(Insert(std::move(p)));
  }();
  return stock;
}

}  // namespace gdi

using namespace gdi;

namespace {
DWORD g_staleDeletes = 0;  // under Lock()
uint64_t g_fontDeletions = 0;  // under Lock()
}  // namespace

// Takes no lock itself. A printer DC's kept font is realised again once this count has moved, even
// if the DC still holds the same font handle.
uint64_t gdi::FontDeletions() { return g_fontDeletions; }

extern "C" {

DWORD HostGdiStaleDeletes(void) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return g_staleDeletes;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (hdc && !Get(hdc, kDC)) return nullptr;
  // Each DC owns a 1 by 1 monochrome bitmap, so it has something selected from the start; DeleteDC
  // removes it.
  HBITMAP mono = CreateBitmap(1, 1, 1, 1, nullptr);
  if (!mono) return nullptr;
  auto dc = std::make_unique<DC>();
  dc->bitmap = dc->initial = mono;
  dc->palette = DefaultPalette();
  HDC h = static_cast<HDC>(Insert(std::move(dc)));
  if (!h) {
    DeleteObject(mono);
    return nullptr;
  }
  // Set last because the DC's handle exists only after Insert. Until then DeleteObject can still
  // free the bitmap on the failure path above.
  GetAs<Bitmap>(mono, kBitmap)->selectedIn = h;
  return h;
}

BOOL WINAPI DeleteDC(HDC hdc) {
  bool printer = false;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    DC *dc = GetAs<DC>(hdc, kDC);
    if (!dc) return FALSE;
    printer = dc->printer != nullptr;
  }
  // A printer DC calls out to its configuration DLL: not under the lock.
  if (printer) return DeletePrinterDC(hdc);
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Looked up again, since the lock was released in between and another thread may have deleted
  // the DC.
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc) return FALSE;
  if (Bitmap *b = static_cast<Bitmap *>(KindOf(dc->bitmap) == kBitmap ? Get(dc->bitmap, kBitmap) : nullptr))
    b->selectedIn = nullptr;
  // Copied out first, because Remove destroys the DC that dc points to.
  HBITMAP initial = dc->initial;
  Remove(hdc);
  // The program may have deleted the initial bitmap while another was selected, so its kind is
  // tested first.
  if (Bitmap *b = static_cast<Bitmap *>(KindOf(initial) == kBitmap ? Get(initial, kBitmap) : nullptr)) {
    b->selectedIn = nullptr;
    Remove(initial);
  }
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  int printer = 0;
  // Asked before the lock is taken; the fixed values below describe a 1024 by 768 display at 96
  // dpi and serve DCs it does not answer for.
  if (PrinterDeviceCaps(hdc, index, &printer)) return printer;
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!Get(hdc, kDC)) return 0;
  switch (index) {
    case HORZRES: return 1024;
    case VERTRES: return 768;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0;  // true colour: no palette device
    case SIZEPALETTE: return 0;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc) return nullptr;
  if (KindOf(h) == kFont) return SelectFont(*dc, static_cast<HFONT>(h));
  if (KindOf(h) == kPen || KindOf(h) == kBrush) return SelectDrawObject(*dc, h);
  if (KindOf(h) != kBitmap) {
    // Palettes go through SelectPalette; other kinds are not kept here.
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Bitmap *b = GetAs<Bitmap>(h, kBitmap);
  if (b->selectedIn && b->selectedIn != hdc) {
    SetLastError(ERROR_INVALID_PARAMETER);  // one DC at a time
    return nullptr;
  }
  HGDIOBJ old = dc->bitmap;
  // The old bitmap is released before the new one is marked, so selecting the bitmap that is
  // already selected leaves it marked with this DC.
  if (Bitmap *o = static_cast<Bitmap *>(KindOf(old) == kBitmap ? Get(old, kBitmap) : nullptr)) o->selectedIn = nullptr;
  b->selectedIn = hdc;
  dc->bitmap = static_cast<HBITMAP>(h);
  return old;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = GetAs<DC>(hdc, kDC);
  if (!dc) return nullptr;
  if (type == OBJ_BITMAP) return dc->bitmap;
  if (type == OBJ_PAL) return dc->palette;
  if (type == OBJ_FONT) return dc->font ? dc->font : DefaultFont();
  // A pen or brush deleted while selected no longer has its kind, and the stock one is reported in
  // its place.
  if (type == OBJ_PEN) return KindOf(dc->draw.pen) == kPen ? dc->draw.pen : GetStockObject(BLACK_PEN);
  if (type == OBJ_BRUSH) return KindOf(dc->draw.brush) == kBrush ? dc->draw.brush : GetStockObject(WHITE_BRUSH);
  return nullptr;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = GetAs<DC>(hdc, kDC);
  Bitmap *b = dc ? GetAs<Bitmap>(dc->bitmap, kBitmap) : nullptr;
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
  return ReadPixel(*b, x, y);
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = GetAs<DC>(hdc, kDC);
  Bitmap *b = dc ? GetAs<Bitmap>(dc->bitmap, kBitmap) : nullptr;
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
  WritePixel(*b, x, y, color);
  // Returns what the bitmap now holds, which can differ from the colour asked for at lower depths.
  return ReadPixel(*b, x, y);
}

BOOL WINAPI DeleteObject(HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Kind k = KindOf(h);
  if (k != kBitmap && k != kPalette && k != kBrush && k != kFont && k != kPen) {
    // A handle deleted already (or never made) points at a caller's fault
    // that Windows may let pass or turn against a reused handle: counted.
    if (h && k != kDC) ++g_staleDeletes;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Object *o = Get(h, k);
  // Stock objects report success but stay in the table.
  if (o->stock) return TRUE;
  // Only bitmaps are held back by a selection; other kinds go at once, and a DC may keep their
  // dead handles.
  if (k == kBitmap && static_cast<Bitmap *>(o)->selectedIn) {
    SetLastError(ERROR_BUSY);  // still selected into a DC
    return FALSE;
  }
  if (k == kFont) ++g_fontDeletions;
  return Remove(h) ? TRUE : FALSE;
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  switch (KindOf(h)) {
    case kBitmap: return OBJ_BITMAP;
    case kPalette: return OBJ_PAL;
    case kDC: return OBJ_MEMDC;
    case kBrush: return OBJ_BRUSH;
    case kFont: return OBJ_FONT;
    case kPen: return OBJ_PEN;
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
  }
}

int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Kind k = KindOf(h);
  if (k == kPalette) {
    WORD n = static_cast<WORD>(GetAs<Palette>(h, kPalette)->entries.size());
    if (!pv) return sizeof(WORD);
    if (c < static_cast<int>(sizeof(WORD))) return 0;
    memcpy(pv, &n, sizeof n);
    return sizeof(WORD);
  }
  if (k == kBrush || k == kFont || k == kPen) return GetDrawObject(h, k, c, pv);
  if (k != kBitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const Bitmap *b = GetAs<Bitmap>(h, kBitmap);
  DIBSECTION ds{};
  ds.dsBm.bmType = 0;
  ds.dsBm.bmWidth = b->width;
  ds.dsBm.bmHeight = b->height;
  ds.dsBm.bmWidthBytes = b->stride;
  ds.dsBm.bmPlanes = 1;
  ds.dsBm.bmBitsPixel = b->bpp;
  // Points into the bitmap's own storage, so it is valid no longer than the bitmap itself.
  ds.dsBm.bmBits = b->dib ? const_cast<BYTE *>(b->bits.data()) : nullptr;
  int need = sizeof(BITMAP);
  if (b->dib) {
    ds.dsBmih = b->header;
    // A DIB section gives its full record only if the buffer has room; a smaller one that fits a
    // BITMAP gets just that.
    if (c >= static_cast<int>(sizeof(DIBSECTION))) need = sizeof(DIBSECTION);
  }
  if (!pv) return b->dib ? static_cast<int>(sizeof(DIBSECTION)) : need;
  if (c < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The BITMAP is the first member of DIBSECTION, so one copy serves both sizes.
  memcpy(pv, &ds, need);
  return need;
}

}  // extern "C"
