// Icons: their own copies of a mask and a colour bitmap.
#include "gdiobj.h"
#include "win/winbase.h"
#include "win/winerror.h"

using namespace gdi;

extern "C" {

// Builds, reads and frees icons held in the shared handle table, with the lock held throughout
// each call. Creation checks the caller's bitmaps and stores clones of them, so the caller keeps
// its own and may delete them at once. Reading back inserts fresh clones, which the caller then
// owns. An icon marked as shared stays in the table when it is destroyed, though the call still
// reports success.
HICON WINAPI CreateIconIndirect(PICONINFO piconinfo) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!piconinfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Bitmap *mask = GetAs<Bitmap>(piconinfo->hbmMask, kBitmap);
  if (!mask) return nullptr;
  const Bitmap *color = nullptr;
  // A null colour handle means a monochrome icon; a handle that is set but not a bitmap fails the
  // call.
  if (piconinfo->hbmColor && !(color = GetAs<Bitmap>(piconinfo->hbmColor, kBitmap))) return nullptr;
  // A colour icon's mask covers the image; a monochrome one stacks the
  // AND and XOR halves.
  if (color ? (mask->width != color->width || mask->height != color->height) : mask->height % 2 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_unique<Icon>();
  icon->isIcon = piconinfo->fIcon;
  icon->hotX = piconinfo->xHotspot;
  icon->hotY = piconinfo->yHotspot;
  icon->mask = Clone(*mask);
  if (color) icon->color = Clone(*color);
  return static_cast<HICON>(Insert(std::move(icon)));
}

BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  const Icon *icon = GetAs<Icon>(hIcon, kIcon);
  if (!icon || !piconinfo) {
    if (icon) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HBITMAP mask = static_cast<HBITMAP>(Insert(Clone(*icon->mask)));
  HBITMAP color = icon->color ? static_cast<HBITMAP>(Insert(Clone(*icon->color))) : nullptr;
  // The caller's structure is written only once the handles it needs exist, so a failure leaves it
  // untouched.
  if (!mask || (icon->color && !color)) {
    if (mask) DeleteObject(mask);
    return FALSE;
  }
  piconinfo->fIcon = icon->isIcon;
  piconinfo->xHotspot = icon->hotX;
  piconinfo->yHotspot = icon->hotY;
  piconinfo->hbmMask = mask;
  piconinfo->hbmColor = color;
  return TRUE;
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto *icon = GetAs<Icon>(hIcon, kIcon);
  if (!icon) return FALSE;
  if (icon->shared) return TRUE;
  return Remove(hIcon) ? TRUE : FALSE;
}

void HostGdiShareIcon(HICON hIcon) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (auto *icon = GetAs<Icon>(hIcon, kIcon)) icon->shared = true;
}

}  // extern "C"
