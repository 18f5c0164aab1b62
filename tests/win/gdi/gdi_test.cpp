// GDI objects hold real pixels and refuse handles that are not theirs.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "win/winbase.h"
#include "win/winerror.h"
#include "win/hostgdi.h"
#include "win/wingdi.h"

namespace {

// The colour table follows the header directly, the layout of a BITMAPINFO with a full table, so a
// pointer to this can be passed as one.
struct Dib8 {
  BITMAPINFOHEADER h;
  RGBQUAD colors[256];
};

// Nothing is checked, so tests can build invalid headers as well. A negative height means top-down
// rows, and used = 0 means the full table for the depth.
Dib8 dibHeader(LONG w, LONG h, WORD bpp, DWORD used) {
  Dib8 d{};
  d.h.biSize = sizeof(BITMAPINFOHEADER);
  d.h.biWidth = w;
  d.h.biHeight = h;
  d.h.biPlanes = 1;
  d.h.biBitCount = bpp;
  d.h.biCompression = BI_RGB;
  d.h.biClrUsed = used;
  return d;
}

TEST(GdiHandles, ForeignStaleAndWrongKindHandlesAreRefused) {
  HBITMAP bm = CreateBitmap(2, 2, 1, 1, nullptr);
  ASSERT_NE(bm, nullptr);
  // The variable keeps its value after the deletion and serves below as the stale handle.
  ASSERT_TRUE(DeleteObject(bm));
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // The address of a local is a non-null value that was never a GDI object.
  int fake = 0;
  // A handle that names no live object is counted for the tests to see: a
  // second delete of the same object is a caller's fault.
  struct Case {
    const char *what;
    HGDIOBJ h;
    DWORD counted;
  } cases[] = {{"null", nullptr, 0}, {"stale", bm, 1}, {"foreign", &fake, 1}, {"a DC", dc, 0}};
  for (const Case &c : cases) {
    SetLastError(0xDEAD);
    // The counter is compared by its increase, so earlier deletions do not matter. The DC adds
    // nothing to it, because it is live and merely of the wrong kind.
    const DWORD stale = HostGdiStaleDeletes();
    EXPECT_FALSE(DeleteObject(c.h)) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << c.what;
    EXPECT_EQ(HostGdiStaleDeletes() - stale, c.counted) << c.what;
    SetLastError(0xDEAD);
    EXPECT_EQ(GetObjectW(c.h, 0, nullptr), 0) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << c.what;
    EXPECT_EQ(SelectObject(dc, c.h), nullptr) << c.what;
  }
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(bm)));
  // The refused calls above, among them a DeleteObject on this DC, have left it alive.
  EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc)) << "a DC is deleted once";
}

TEST(GdiBitmaps, DeviceBitmapRowsAreWordAligned) {
  // 17 pixels of one bit: 3 bytes of pixels, 4 with the WORD alignment.
  BYTE bits[8] = {0x80, 0x00, 0x80, 0xFF, 0x00, 0x01, 0x00, 0x00};
  HBITMAP bm = CreateBitmap(17, 2, 1, 1, bits);
  ASSERT_NE(bm, nullptr);
  BITMAP info{};
  EXPECT_EQ(GetObjectW(bm, 0, nullptr), int(sizeof(BITMAP)));
  ASSERT_EQ(GetObjectW(bm, sizeof info, &info), int(sizeof(BITMAP)));
  EXPECT_EQ(info.bmWidth, 17);
  EXPECT_EQ(info.bmWidthBytes, 4);
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(info.bmBits, nullptr);
  // A buffer one byte too small gets nothing, not a shortened structure.
  EXPECT_EQ(GetObjectW(bm, sizeof info - 1, &info), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 16, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 15, 1), RGB(255, 255, 255)) << "row 1 starts at byte 4";
  // Column 17 exists in the padded row but not in the bitmap.
  EXPECT_EQ(GetPixel(dc, 17, 0), CLR_INVALID);
  EXPECT_FALSE(DeleteObject(bm)) << "selected into a DC";
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bm), nullptr) << "one DC at a time";
  // Selecting the old bitmap hands bm back, and only then can it be deleted.
  EXPECT_EQ(SelectObject(dc, old), bm);
  EXPECT_TRUE(DeleteObject(bm));
  DeleteDC(other);
  DeleteDC(dc);
}

TEST(GdiBitmaps, DibSectionIsBottomUpWithItsColourTable) {
  Dib8 d = dibHeader(3, 2, 8, 2);
  // An RGBQUAD is stored blue, green, red, so the third byte is the red one.
  d.colors[0] = {0, 0, 255, 0};  // red
  d.colors[1] = {255, 0, 0, 0};  // blue
  void *bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&d), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  ASSERT_NE(bits, nullptr);
  static_cast<BYTE *>(bits)[0] = 1;  // first stored row is the bottom one; rows are 4 bytes
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(bm, sizeof ds, &ds), int(sizeof(DIBSECTION)));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 4);
  EXPECT_EQ(ds.dsBmih.biClrUsed, 2u);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bm);
  // The byte written at offset 0 shows up at y = 1, the lower row. The untouched bytes are index
  // 0, which is red.
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(SetPixel(dc, 2, 0, RGB(10, 0, 250)), RGB(0, 0, 255)) << "the nearest colour of the table";
  // y = 0 is the second stored row, so the pixel at x = 2 is byte 4 + 2, and it now holds the
  // index of blue.
  EXPECT_EQ(static_cast<BYTE *>(bits)[4 + 2], 1);
  // Deleting the DC releases the bitmap still selected in it, so the deletion after it succeeds.
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bm));
}

TEST(GdiBitmaps, DibBecomesADisplayBitmap) {
  Dib8 d = dibHeader(2, -2, 4, 0);  // top-down
  d.colors[3] = {0x30, 0x20, 0x10, 0};
  d.colors[0xC] = {0xFF, 0xFF, 0xFF, 0};
  // Each byte holds two pixels with the left one in the high half: 0x3C is colour 3, then colour
  // 0xC. Rows are padded to 4 bytes.
  BYTE pixels[8] = {0x3C, 0, 0, 0, 0xC3, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateDIBitmap(dc, &d.h, CBM_INIT, pixels, reinterpret_cast<BITMAPINFO *>(&d), DIB_RGB_COLORS);
  ASSERT_NE(bm, nullptr);
  BITMAP info{};
  GetObjectW(bm, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 32);
  // With no buffer the call returns the size needed: 2 x 2 pixels of 4 bytes are 16.
  std::vector<BYTE> raw(GetBitmapBits(bm, 0, nullptr));
  ASSERT_EQ(raw.size(), 16u);
  GetBitmapBits(bm, LONG(raw.size()), raw.data());
  const BYTE want[16] = {0x30, 0x20, 0x10, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0x30, 0x20, 0x10, 0};
  EXPECT_EQ(memcmp(raw.data(), want, 16), 0);
  DeleteObject(bm);

  struct Bad {
    const char *what;
    Dib8 d;
    UINT usage;
  } bad[] = {
      {"compressed", [] { Dib8 x = dibHeader(2, 2, 8, 0); x.h.biCompression = BI_RLE8; return x; }(), DIB_RGB_COLORS},
      {"too many colours", dibHeader(2, 2, 4, 17), DIB_RGB_COLORS},
      {"no width", dibHeader(0, 2, 8, 0), DIB_RGB_COLORS},
      {"odd depth", dibHeader(2, 2, 3, 0), DIB_RGB_COLORS},
      {"palette indexes", dibHeader(2, 2, 8, 0), DIB_PAL_COLORS},
  };
  for (Bad &b : bad) {
    std::vector<BYTE> px(64);
    EXPECT_EQ(CreateDIBitmap(dc, &b.d.h, CBM_INIT, px.data(), reinterpret_cast<BITMAPINFO *>(&b.d), b.usage), nullptr)
        << b.what;
    // Starts as null and must still be null after the refusal.
    void *bits = nullptr;
    EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&b.d), b.usage, &bits, nullptr, 0), nullptr) << b.what;
    EXPECT_EQ(bits, nullptr);
  }
  DeleteDC(dc);
}

TEST(GdiPalettes, CreateSelectRealize) {
  // LOGPALETTE already contains one entry, so four need room for three more.
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto *lp = reinterpret_cast<LOGPALETTE *>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 4;
  for (int i = 0; i < 4; ++i) lp->palPalEntry[i] = {BYTE(i * 10), BYTE(i), 0, 0};
  HPALETTE p = CreatePalette(lp);
  ASSERT_NE(p, nullptr);
  WORD n = 0;
  // For a palette GetObjectW gives just the number of entries, as a WORD.
  ASSERT_EQ(GetObjectW(p, sizeof n, &n), 2);
  EXPECT_EQ(n, 4);
  PALETTEENTRY e[4] = {};
  EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 4u);
  // Eight are asked for from index 2 of 4, so two are copied. e[0] is entry 2, with red 2 x 10.
  EXPECT_EQ(GetPaletteEntries(p, 2, 8, e), 2u);
  EXPECT_EQ(e[0].peRed, 20);
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE def = SelectPalette(dc, p, FALSE);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(RealizePalette(dc), 4u);
  // Selecting the default again returns p, which frees it for deletion.
  EXPECT_EQ(SelectPalette(dc, def, FALSE), p);
  EXPECT_TRUE(DeleteObject(def)) << "the stock palette ignores deletion";
  EXPECT_EQ(GetObjectType(def), DWORD(OBJ_PAL));
  EXPECT_TRUE(DeleteObject(p));
  DeleteDC(dc);
  lp->palVersion = 0x200;
  EXPECT_EQ(CreatePalette(lp), nullptr);
}

TEST(GdiIcons, IconKeepsItsOwnPixels) {
  // The top row has both bits set, the lower one only its right bit, so (0, 1) reads black below.
  BYTE maskBits[4] = {0xC0, 0, 0x40, 0};  // 2x2, rows WORD-aligned
  ICONINFO ii{TRUE, 0, 0, CreateBitmap(2, 2, 1, 1, maskBits), CreateBitmap(2, 2, 1, 32, nullptr)};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ii.hbmColor);
  SetPixel(dc, 1, 1, RGB(1, 2, 3));
  SelectObject(dc, old);
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  // The source bitmaps are deleted before the icon is read, so what comes back must be the icon's
  // own copy.
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  ICONINFO out{};
  // The call hands out new bitmaps that the caller must delete.
  ASSERT_TRUE(GetIconInfo(icon, &out));
  SelectObject(dc, out.hbmColor);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(1, 2, 3));
  SelectObject(dc, out.hbmMask);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(out.hbmMask);
  DeleteObject(out.hbmColor);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(GetIconInfo(icon, &out));
  // The mask is 2 x 2 and the colour bitmap 4 x 4. After the refusal both still belong to the
  // test.
  ICONINFO mismatched{TRUE, 0, 0, CreateBitmap(2, 2, 1, 1, nullptr), CreateBitmap(4, 4, 1, 32, nullptr)};
  EXPECT_EQ(CreateIconIndirect(&mismatched), nullptr);
  DeleteObject(mismatched.hbmMask);
  DeleteObject(mismatched.hbmColor);
  DeleteDC(dc);
}

}  // namespace
