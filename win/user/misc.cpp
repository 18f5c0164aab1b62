// System colours and metrics, keyboard, icons and bitmaps from resources,
// help.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "user/wnd.h"
#include "win/host.h"
#include "win/hostgdi.h"
#include "win/hostuser.h"

namespace {

// Answers what a program asks of the system around its windows from fixed values, and turns the
// icon and bitmap resources of a module into GDI objects. Resource loading follows one path:
// ResourceBytes finds the raw bytes, DibFromPacked checks them and copies them into a DIB section,
// and IconFromResource picks an image and pairs its colours with a mask. LoadIconW and LoadImageW
// sit on top of it, and LoadIconW adds a cache for icons named by number. The help count and the
// last help request are shared by WinHelpW and HostUserHelpRequests under g_helpMutex.
std::mutex g_helpMutex;
DWORD g_helpCount = 0;
HOSTHELPREQUEST g_help{};

constexpr WORD kRtBitmap = 2, kRtIcon = 3, kRtGroupIcon = 14;

// The number of four-byte entries between the header and the bits. biClrUsed counts only when it
// is below the full palette: at 4 bits a value of 10 gives 10, while 0 or 300 gives 16. Above 8
// bits the only entries counted are the three masks of BI_BITFIELDS.
DWORD ColorCount(const BITMAPINFOHEADER &h) {
  if (h.biBitCount > 8) return h.biCompression == 3 /* BI_BITFIELDS */ ? 3 : 0;
  DWORD full = 1u << h.biBitCount;
  return (h.biClrUsed && h.biClrUsed < full) ? h.biClrUsed : full;
}

// Bytes in one row, rounded up to a multiple of four as DIB rows are: 33 pixels at 1 bit make (33
// + 31) / 32 = 2 units, so 8 bytes.
size_t Stride(LONG w, WORD bpp) { return ((size_t(w) * bpp + 31) / 32) * 4; }

// A DIB section made from a packed DIB (header, colours, bits) of `height`
// rows taken from the start of the bits; checked against n bytes.
HBITMAP DibFromPacked(const BYTE *p, size_t n, LONG height, const BYTE **bitsEnd) {
  BITMAPINFOHEADER h;
  if (n < sizeof h) return nullptr;
  std::memcpy(&h, p, sizeof h);
  // These limits must come before the size sums: with both sides at most 0x4000 and at most 4
  // bytes a pixel, the bits stay within 2^30 bytes and the product cannot wrap.
  if (h.biSize < sizeof h || h.biSize > n || h.biWidth <= 0 || h.biWidth > 0x4000 || height <= 0 || height > 0x4000 ||
      !(h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 24 || h.biBitCount == 32) ||
      (h.biCompression != 0 && h.biCompression != 3))
    return nullptr;
  size_t colors = size_t(ColorCount(h)) * 4;
  size_t bytes = Stride(h.biWidth, h.biBitCount) * size_t(height);
  if (uint64_t(h.biSize) + colors + bytes > n) return nullptr;
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + colors);
  // The section gets a plain BITMAPINFOHEADER. A longer header in the resource is cut down to it,
  // which is why the colours are read from p + h.biSize and not from the end of the struct.
  BITMAPINFOHEADER out = h;
  out.biSize = sizeof out;
  // The caller's row count replaces the stated one, since an icon's header counts its mask rows
  // too. Only the sign is kept, as it tells whether the rows run from the top or the bottom.
  out.biHeight = h.biHeight < 0 ? -height : height;
  out.biSizeImage = 0;
  std::memcpy(info.data(), &out, sizeof out);
  std::memcpy(info.data() + sizeof out, p + h.biSize, colors);
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) return bmp;
  std::memcpy(bits, p + h.biSize + colors, bytes);
  if (bitsEnd) *bitsEnd = p + h.biSize + colors + bytes;
  return bmp;
}

// Gives a pointer into the loaded resource, not a copy, so callers read from it and never free it.
// False means *p must not be used.
bool ResourceBytes(HINSTANCE inst, LPCWSTR name, WORD type, const BYTE **p, size_t *n) {
  HRSRC r = FindResourceW(inst, name, MAKEINTRESOURCEW(type));
  if (!r) return false;
  HGLOBAL g = LoadResource(inst, r);
  *p = g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
  *n = SizeofResource(inst, r);
  return *p != nullptr;
}

HICON IconFromResource(HINSTANCE inst, LPCWSTR name, int cx) {
  const BYTE *dir;
  size_t n;
  if (!ResourceBytes(inst, name, kRtGroupIcon, &dir, &n)) return nullptr;
  if (n < 6) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The group starts with 6 bytes, its count at offset 4, followed by entries of 14 bytes. Fields
  // are copied out with memcpy because an entry's address need not be aligned.
  WORD count;
  std::memcpy(&count, dir + 4, 2);
  if (n < 6 + size_t(count) * 14 || count == 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The entry nearest the wanted width, the deepest colour among equals.
  int best = -1, bestDist = 0, bestBpp = 0;
  for (WORD i = 0; i < count; ++i) {
    const BYTE *e = dir + 6 + size_t(i) * 14;
    // The width is stored in one byte, so 256 appears as 0.
    int w = e[0] ? e[0] : 256;
    WORD bpp;
    std::memcpy(&bpp, e + 6, 2);
    int dist = w > cx ? w - cx : cx - w;
    // With 32 wanted, widths of 16 and 48 both miss by 16, and the deeper one wins. On a full tie
    // the earlier entry stays.
    if (best < 0 || dist < bestDist || (dist == bestDist && bpp > bestBpp)) best = i, bestDist = dist, bestBpp = bpp;
  }
  WORD id;
  std::memcpy(&id, dir + 6 + size_t(best) * 14 + 12, 2);
  const BYTE *img;
  size_t m;
  if (!ResourceBytes(inst, MAKEINTRESOURCEW(id), kRtIcon, &img, &m)) return nullptr;
  BITMAPINFOHEADER h;
  if (m < sizeof h) return nullptr;
  std::memcpy(&h, img, sizeof h);
  // The stated height covers the colour rows and the mask rows together, so it has to be even, and
  // half of it is the height of the icon.
  if (h.biHeight <= 0 || h.biHeight % 2) return nullptr;
  LONG height = h.biHeight / 2;
  const BYTE *maskBits = nullptr;
  HBITMAP color = DibFromPacked(img, m, height, &maskBits);
  // A bitmap can come back without maskBits being set, when the section gave no bits, so both are
  // tested and the bitmap is freed.
  if (!color || !maskBits) {
    if (color) DeleteObject(color);
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  size_t maskBytes = Stride(h.biWidth, 1) * size_t(height);
  HBITMAP mask = nullptr;
  // A resource too short for its mask leaves mask null, and the whole icon then fails below
  // instead of being drawn without transparency.
  if (size_t(img + m - maskBits) >= maskBytes) {
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD c[2];
    } mi{};
    mi.h.biSize = sizeof mi.h;
    mi.h.biWidth = h.biWidth;
    mi.h.biHeight = height;
    mi.h.biPlanes = 1;
    mi.h.biBitCount = 1;
    mi.c[1] = {255, 255, 255, 0};
    void *bits = nullptr;
    mask = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&mi), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mask && bits) std::memcpy(bits, maskBits, maskBytes);
  }
  HICON icon = nullptr;
  if (mask) {
    ICONINFO ii{TRUE, 0, 0, mask, color};
    icon = CreateIconIndirect(&ii);
    // Both source bitmaps are deleted whether or not the icon was made; the icon must not depend
    // on them afterwards.
    DeleteObject(mask);
  }
  DeleteObject(color);
  if (!icon) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return icon;
}

}  // namespace

extern "C" {

DWORD WINAPI GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
  }
  return RGB(192, 192, 192);
}

// One brush per system colour, made at first use and kept for the process,
// as the system's own: callers never delete them.
HBRUSH WINAPI GetSysColorBrush(int index) {
  if (index < 0 || index >= 64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  static std::mutex lock;
  static HBRUSH brushes[64] = {};
  std::lock_guard<std::mutex> g(lock);
  // A failed creation leaves the slot null, so the next call for that colour tries again.
  if (!brushes[index]) brushes[index] = CreateSolidBrush(GetSysColor(index));
  return brushes[index];
}

int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1280;
    case SM_CYSCREEN: return 1024;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
  }
  return 0;
}

// A 101/102-key keyboard: type 4, subtype 0, 12 function keys.
int WINAPI GetKeyboardType(int flag) {
  switch (flag) {
    case 0: return 4;
    case 1: return 0;
    case 2: return 12;
  }
  return 0;
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }

HICON WINAPI LoadIconW(HINSTANCE inst, LPCWSTR name) {
  if (!inst) {
    HostStub("LoadIconW: system icons");
    return nullptr;
  }
  // An icon loaded by number is shared: loaded once per module, handed out
  // again, never destroyed by its users.
  if (!IS_INTRESOURCE(name)) return IconFromResource(inst, name, GetSystemMetrics(SM_CXICON));
  static std::mutex lock;
  static std::map<std::pair<HINSTANCE, ULONG_PTR>, HICON> loaded;
  // The lock is held through the load, so two threads asking for the same icon cannot both load
  // it.
  std::lock_guard<std::mutex> g(lock);
  auto key = std::make_pair(inst, ULONG_PTR(name));
  auto it = loaded.find(key);
  ICONINFO info{};
  // GetIconInfo doubles as a test that the cached handle still names an icon. It hands out two
  // bitmaps that belong to the caller, so they are deleted at once; if it fails, the icon is
  // loaded anew and replaces the entry.
  if (it != loaded.end() && GetIconInfo(it->second, &info)) {
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return it->second;
  }
  HICON icon = IconFromResource(inst, name, GetSystemMetrics(SM_CXICON));
  if (!icon) return nullptr;
  HostGdiShareIcon(icon);
  loaded[key] = icon;
  return icon;
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE inst, LPCWSTR name) {
  return static_cast<HBITMAP>(LoadImageW(inst, name, IMAGE_BITMAP, 0, 0, 0));
}

HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR) {
  // Headless windows show no pointer; a null cursor is what a window without
  // one has.
  return nullptr;
}

HANDLE WINAPI LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    HostStub("LoadImageW: from file");
    return nullptr;
  }
  if (!inst) {
    HostStub("LoadImageW: system images");
    return nullptr;
  }
  // Unlike LoadIconW with a number, this makes a new icon on each call. Only the width steers the
  // choice of image, and 0 means the standard 32.
  if (type == IMAGE_ICON) return IconFromResource(inst, name, cx ? cx : GetSystemMetrics(SM_CXICON));
  if (type != IMAGE_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BYTE *p;
  size_t n;
  if (!ResourceBytes(inst, name, kRtBitmap, &p, &n)) return nullptr;
  BITMAPINFOHEADER h;
  if (n < sizeof h) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::memcpy(&h, p, sizeof h);
  HBITMAP bmp = DibFromPacked(p, n, h.biHeight < 0 ? -h.biHeight : h.biHeight, nullptr);
  if (!bmp) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return bmp;
}

// Help is recorded, never shown: there is no help viewer on the host.
BOOL WINAPI WinHelpW(HWND, LPCWSTR file, UINT command, ULONG_PTR data) {
  std::lock_guard<std::mutex> lock(g_helpMutex);
  ++g_helpCount;
  // Clearing first also ends the file name: the loop copies at most MAX_PATH - 1 characters and
  // writes no terminator itself.
  g_help = {};
  for (size_t i = 0; file && file[i] && i + 1 < MAX_PATH; ++i) g_help.file[i] = file[i];
  g_help.command = command;
  g_help.data = data;
  return TRUE;
}

// The count and the copy are taken under one lock, so they belong to the same moment. Before the
// first request *last is all zero.
DWORD HostUserHelpRequests(HOSTHELPREQUEST *last) {
  std::lock_guard<std::mutex> lock(g_helpMutex);
  if (last) *last = g_help;
  return g_helpCount;
}

}  // extern "C"
