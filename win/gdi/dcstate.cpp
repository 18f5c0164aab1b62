// The drawing state of a DC: pens and brushes selected, the mapping of
// logical to device points, text alignment, the mix mode, and the states
// that SaveDC keeps and RestoreDC puts back.
#include <cstring>

#include "gdiobj.h"
#include "win/host.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace gdi {

namespace {

// Makes a pen and hands it to the handle table. Insert takes ownership and returns the handle, so
// Stock keeps only handles and no pointers.
HGDIOBJ StockPen(COLORREF color, UINT style) {
  auto p = std::make_unique<Pen>();
  p->stock = true;
  p->lp = {style, {0, 0}, color};
  return Insert(std::move(p));
}

HGDIOBJ StockBrush(COLORREF color, bool hollow) {
  auto b = std::make_unique<Brush>();
  b->stock = true;
  b->color = color;
  b->hollow = hollow;
  return Insert(std::move(b));
}

// All six objects are made together on the first call, whichever index is asked for, and every
// later call gives the same handles. An index outside these six gives null, which GetStockObject
// turns into an error. The first call adds to the handle table, so the GDI lock should be held.
HGDIOBJ Stock(int i) {
  static HGDIOBJ white = StockBrush(0xFFFFFF, false), black = StockBrush(0, false), hollow = StockBrush(0, true);
  static HGDIOBJ whitePen = StockPen(0xFFFFFF, PS_SOLID), blackPen = StockPen(0, PS_SOLID),
                 nullPen = StockPen(0, PS_NULL);
  switch (i) {
    case WHITE_BRUSH: return white;
    case BLACK_BRUSH: return black;
    case NULL_BRUSH: return hollow;
    case WHITE_PEN: return whitePen;
    case BLACK_PEN: return blackPen;
    case NULL_PEN: return nullPen;
    default: return nullptr;
  }
}

// Takes no lock despite its name: the caller must already hold Lock() and keep it for as long as
// it uses the pointer.
DC *LockedDC(HDC hdc) { return GetAs<DC>(hdc, kDC); }

// A drawing-state field of the DC, replaced by *set when set is given and
// valid takes it (valid reports why not); the field's old value, or fail.
template <class T, class Valid>
T SwapDrawField(HDC hdc, T DrawState::*field, T fail, const T *set, Valid valid) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = LockedDC(hdc);
  if (!dc) return fail;
  // The check comes before the field is touched, so a refused value leaves the DC as it was. It
  // runs after the handle check, so a bad DC never reaches the validator.
  if (set && !valid(*set)) return fail;
  T old = dc->draw.*field;
  if (set) dc->draw.*field = *set;
  return old;
}
template <class T>
T DrawField(HDC hdc, T DrawState::*field, T fail) {
  // The typed null pointer means read only. The validator passed here is never run and only
  // completes the call.
  return SwapDrawField(hdc, field, fail, static_cast<const T *>(nullptr), [](T) { return true; });
}

}  // namespace

// Anything that is not a pen is stored as a brush, so the caller must have checked the kind first.
// If the handle selected before no longer names an object of its kind, the stock black pen or
// white brush is returned, so the caller still gets something it can select back later.
HGDIOBJ SelectDrawObject(DC &dc, HGDIOBJ h) {
  if (KindOf(h) == kPen) {
    HGDIOBJ old = dc.draw.pen && KindOf(dc.draw.pen) == kPen ? dc.draw.pen : Stock(BLACK_PEN);
    dc.draw.pen = static_cast<HPEN>(h);
    return old;
  }
  HGDIOBJ old = dc.draw.brush && KindOf(dc.draw.brush) == kBrush ? dc.draw.brush : Stock(WHITE_BRUSH);
  dc.draw.brush = static_cast<HBRUSH>(h);
  return old;
}

// The result refers to the pen object itself, not to a copy. Use it under the GDI lock and copy
// out what is needed before letting go, as DrawOutline does. A selected handle that has stopped
// being a pen falls back to the stock black one.
const Pen &CurrentPen(const DC &dc) {
  const Pen *p = dc.draw.pen && KindOf(dc.draw.pen) == kPen ? GetAs<Pen>(dc.draw.pen, kPen) : nullptr;
  return p ? *p : *GetAs<Pen>(Stock(BLACK_PEN), kPen);
}

const Brush &CurrentBrush(const DC &dc) {
  const Brush *b = dc.draw.brush && KindOf(dc.draw.brush) == kBrush ? GetAs<Brush>(dc.draw.brush, kBrush) : nullptr;
  return b ? *b : *GetAs<Brush>(Stock(WHITE_BRUSH), kBrush);
}

POINT ToDevice(const DC &dc, LONG x, LONG y) {
  const DrawState &s = dc.draw;
  // MM_TEXT is the only mode SetMapMode takes, so mapping is a shift with no scaling. With window
  // origin 30 and viewport origin 10, x = 100 becomes 100 - 30 + 10 = 80. The sum is made in 64
  // bits so that extreme coordinates do not overflow on the way.
  return {LONG(int64_t(x) - s.windowOrg.x + s.viewportOrg.x), LONG(int64_t(y) - s.windowOrg.y + s.viewportOrg.y)};
}

}  // namespace gdi

using namespace gdi;

extern "C" {

// Returns the depth of the stack after the push, so the first save is level 1 and 0 is left to
// mean failure. That number is what RestoreDC takes as a positive level.
int WINAPI SaveDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = LockedDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back({dc->draw, dc->font, dc->textColor, dc->bkColor, dc->bkMode});
  return static_cast<int>(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = LockedDC(hdc);
  if (!dc) return FALSE;
  const int64_t depth = int64_t(dc->saved.size());
  // A negative number counts back from the newest state. With three states saved, -1 gives 3 - 1 +
  // 1 = 3, the newest, and -3 gives 1, the oldest. -4 gives 0 and is refused below.
  const int64_t level = nSavedDC < 0 ? depth + nSavedDC + 1 : nSavedDC;
  if (nSavedDC == 0 || level < 1 || level > depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Copied, not referenced, because the resize on the next line destroys this entry. The resize
  // also drops every state saved after it: restoring level 2 of 3 leaves only level 1.
  const DC::Saved s = dc->saved[size_t(level - 1)];
  dc->saved.resize(size_t(level - 1));
  dc->draw = s.draw;
  dc->font = s.font;
  dc->textColor = s.textColor;
  dc->bkColor = s.bkColor;
  dc->bkMode = s.bkMode;
  return TRUE;
}

int WINAPI SetMapMode(HDC hdc, int iMode) {
  // Returns the mode before the call. 0 is the failure result, both for a handle that is no DC and
  // for a mode other than MM_TEXT.
  return SwapDrawField(hdc, &DrawState::mapMode, 0, &iMode, [](int mode) {
    if (mode == MM_TEXT) return true;
    HostStub("SetMapMode other than MM_TEXT");
    return false;
  });
}

int WINAPI GetMapMode(HDC hdc) { return DrawField(hdc, &DrawState::mapMode, 0); }

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  // Failure is GDI_ERROR because 0 is a real alignment, left and top.
  return SwapDrawField(hdc, &DrawState::textAlign, UINT(GDI_ERROR), &align, [](UINT a) {
    // Updating the current position and right-to-left reading are not kept.
    if (!(a & ~UINT(TA_CENTER | TA_BASELINE))) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  });
}

UINT WINAPI GetTextAlign(HDC hdc) { return DrawField(hdc, &DrawState::textAlign, UINT(GDI_ERROR)); }

// The two origins share this instead of SwapDrawField because they report success as a BOOL and
// hand the old point back through a pointer. A null old means the caller does not want it, and a
// null set means read only.
static BOOL SwapOrigin(HDC hdc, POINT DrawState::*field, const POINT *set, LPPOINT old) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  DC *dc = LockedDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->draw.*field;
  if (set) dc->draw.*field = *set;
  return TRUE;
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  POINT p{x, y};
  return SwapOrigin(hdc, &DrawState::viewportOrg, &p, lppt);
}
BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
  // Checked here because SwapOrigin accepts a null pointer and would report success without having
  // returned anything.
  if (!lppoint) return FALSE;
  return SwapOrigin(hdc, &DrawState::viewportOrg, nullptr, lppoint);
}
BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  POINT p{x, y};
  return SwapOrigin(hdc, &DrawState::windowOrg, &p, lppt);
}
BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint) {
  if (!lppoint) return FALSE;
  return SwapOrigin(hdc, &DrawState::windowOrg, nullptr, lppoint);
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!LockedDC(hdc)) return ERROR_REGION;
  // Only a null region, which asks for no clipping, is accepted. Nothing is stored in the DC for
  // it.
  if (hrgn) {
    HostStub("SelectClipRgn with a region");
    return ERROR_REGION;
  }
  return SIMPLEREGION;
}

int WINAPI SetROP2(HDC hdc, int rop2) {
  return SwapDrawField(hdc, &DrawState::rop2, 0, &rop2, [](int r) {
    // The valid mixes run from 1 to 16, which leaves 0 free as the failure result. The mix is only
    // recorded here; drawing code decides which ones it can honour, and DrawOutline takes just
    // R2_COPYPEN and R2_NOP.
    if (r >= R2_BLACK && r <= R2_WHITE) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  });
}

int WINAPI GetROP2(HDC hdc) { return DrawField(hdc, &DrawState::rop2, 0); }

HGDIOBJ WINAPI GetStockObject(int i) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  HGDIOBJ h = Stock(i);
  if (!h) SetLastError(ERROR_INVALID_PARAMETER);
  return h;
}

HPEN WINAPI CreatePenIndirect(const LOGPEN *plpen) {
  if (!plpen || (plpen->lopnStyle != PS_SOLID && plpen->lopnStyle != PS_NULL) || plpen->lopnWidth.x < 0) {
    // Dashed and styled pens are not drawn by this host.
    if (plpen && plpen->lopnStyle != PS_SOLID && plpen->lopnStyle != PS_NULL) HostStub("styled pens");
    else SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_unique<Pen>();
  p->lp = *plpen;
  // Keeps only the 24 colour bits, so 0x02FF0000 is stored as 0xFF0000. Stored colours then
  // compare directly with pixel values.
  p->lp.lopnColor &= 0xFFFFFF;
  // The pen is built before the lock is taken; only putting it in the handle table needs the lock.
  std::lock_guard<std::recursive_mutex> g(Lock());
  return static_cast<HPEN>(Insert(std::move(p)));
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  // A pen's width is the x of a POINT and y is left at 0. A negative style turns into a large UINT
  // and is refused as a styled pen.
  LOGPEN lp{UINT(iStyle), {cWidth, 0}, color};
  return CreatePenIndirect(&lp);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *plbrush) {
  if (!plbrush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (plbrush->lbStyle == BS_SOLID) return CreateSolidBrush(plbrush->lbColor);
  if (plbrush->lbStyle != BS_NULL) {
    HostStub("CreateBrushIndirect of a hatch or pattern style");
    return nullptr;
  }
  auto b = std::make_unique<Brush>();
  // No colour is set, since fills test hollow before they look at the colour.
  b->hollow = true;
  std::lock_guard<std::recursive_mutex> g(Lock());
  return static_cast<HBRUSH>(Insert(std::move(b)));
}

}  // extern "C"
