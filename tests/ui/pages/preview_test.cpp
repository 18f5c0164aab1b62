// Layer lists and their drawing through the magenta mask, bitmap loading
// with the paint's shared palette, the graphics-mode picture and the icon
// choices, and the picture controls' subclassing.
#include <vector>

#include "tests/support/pagetest.h"
#include "ui/pages/pages3.h"

namespace {

const COLORREF kMagenta = RGB(255, 0, 255);

// A memory DC over a new 32-bit bitmap filled with one colour.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  Canvas(LONG w, LONG h, COLORREF fill, WORD bpp = 32) {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(w, h, 1, bpp, nullptr);
    SelectObject(dc, bmp);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) SetPixel(dc, x, y, fill);
  }
  // Hands the bitmap out of the DC (a layer list owns it then).
  HBITMAP Release() {
    DeleteDC(dc);
    dc = nullptr;
    HBITMAP b = bmp;
    bmp = nullptr;
    return b;
  }
  ~Canvas() {
    if (dc) DeleteDC(dc);
    if (bmp) DeleteObject(bmp);
  }
  COLORREF At(LONG x, LONG y) const { return GetPixel(dc, x, y); }
};

// A 4 x 2 layer: magenta left half, the given colours right.
HBITMAP Layer(COLORREF right, WORD bpp = 32) {
  Canvas c(4, 2, kMagenta, bpp);
  for (LONG y = 0; y < 2; ++y) {
    SetPixel(c.dc, 2, y, right);
    SetPixel(c.dc, 3, y, right);
  }
  return c.Release();
}

TEST(PreviewDrawTest, MagentaPixelsShowWhatLiesBelow) {
  // Near-white and white are opaque: the mask has no stray colours.
  for (WORD bpp : {WORD(32), WORD(16)})
    for (COLORREF right : {RGB(255, 0, 0), RGB(255, 255, 255), RGB(240, 240, 240)}) {
      Canvas target(6, 3, RGB(0, 0, 255));
      HBITMAP layer = Layer(right, bpp);
      COLORREF kept = 0;
      {
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, layer);
        kept = GetPixel(dc, 2, 0);  // as the layer's depth keeps it
        DeleteDC(dc);
      }
      ASSERT_EQ(bmp_DrawParts(target.dc, layer, 1, 1), BMP_OK);
      EXPECT_EQ(target.At(0, 1), RGB(0, 0, 255));
      EXPECT_EQ(target.At(1, 1), RGB(0, 0, 255)) << bpp;  // magenta: transparent
      EXPECT_EQ(target.At(2, 2), RGB(0, 0, 255));
      EXPECT_EQ(target.At(3, 1), kept) << bpp << " " << std::hex << right;
      EXPECT_EQ(target.At(4, 2), kept);
      EXPECT_EQ(target.At(4, 0), RGB(0, 0, 255));  // above the layer
      DeleteObject(layer);
    }
}

TEST(PreviewDrawTest, LayersAreDrawnInOrderOverTheBackground) {
  struct Mode {
    BOOL offScreen, clear, transparent;
  };
  for (Mode m : {Mode{TRUE, TRUE, TRUE}, Mode{FALSE, TRUE, TRUE}, Mode{FALSE, FALSE, FALSE}}) {
    // A list lives for one paint: drawing blackens its transparent pixels.
    LayerEntry *list = bmp_AllocLayer(2);
    ASSERT_NE(list, nullptr);
    list[0] = {Layer(RGB(255, 0, 0)), 0, 0};
    list[1] = {Layer(RGB(0, 255, 0)), 1, 0};
    Canvas target(8, 4, RGB(1, 2, 3));
    RECT r{0, 0, 8, 4};
    ASSERT_EQ(bmp_DrawLayerOnSpecifiedDC(target.dc, &r, list, nullptr, m.offScreen, m.clear, 0, m.transparent),
              BMP_OK);
    const COLORREF back = m.clear ? GetSysColor(COLOR_BTNFACE) : RGB(1, 2, 3);
    if (m.transparent) {
      EXPECT_EQ(target.At(0, 0), back);
      EXPECT_EQ(target.At(2, 0), RGB(255, 0, 0));  // the first layer under the second's magenta
      EXPECT_EQ(target.At(3, 1), RGB(0, 255, 0));  // the later layer on top
      EXPECT_EQ(target.At(5, 0), back);
    } else {
      EXPECT_EQ(target.At(0, 0), kMagenta);  // opaque copies keep the key colour
      EXPECT_EQ(target.At(2, 0), kMagenta);
      EXPECT_EQ(target.At(3, 1), RGB(0, 255, 0));
    }
    EXPECT_EQ(target.At(7, 3), back);
    bmp_FreeBitmap(&list);
    EXPECT_EQ(list, nullptr);
  }
}

TEST(PreviewDrawTest, BadArgumentsAndAFailingLayerEndTheList) {
  Canvas target(4, 4, 0);
  RECT r{0, 0, 4, 4};
  LayerEntry *list = bmp_AllocLayer(2);
  HBITMAP stale = Layer(RGB(255, 0, 0));
  DeleteObject(stale);
  list[0] = {stale, 0, 0};
  EXPECT_EQ(bmp_DrawLayerOnSpecifiedDC(target.dc, &r, list, nullptr, TRUE, TRUE, 0, TRUE), BMP_ERR_DRAW);
  EXPECT_EQ(target.At(0, 0), GetSysColor(COLOR_BTNFACE));  // the buffer is still copied
  list[0].bitmap = nullptr;
  bmp_FreeBitmap(&list);
  EXPECT_EQ(bmp_DrawLayerOnSpecifiedDC(nullptr, &r, list, nullptr, TRUE, TRUE, 0, TRUE), BMP_ERR_ARG);
  RECT empty{0, 0, 0, 4};
  LayerEntry none[1] = {};
  EXPECT_EQ(bmp_DrawLayerOnSpecifiedDC(target.dc, &empty, none, nullptr, TRUE, TRUE, 0, TRUE), BMP_ERR_ARG);
}

class PreviewSheetTest : public pagetest::DialogTest {};

TEST_F(PreviewSheetTest, EightBitLayersShareThePaletteOfTheFirst) {
  HPALETTE pal = nullptr;
  HBITMAP a = nullptr, b = nullptr, c = nullptr;
  ASSERT_EQ(bmp_LoadBitmap(self_, dlg_, 9001, &pal, &a), BMP_OK);
  ASSERT_NE(pal, nullptr);
  HPALETTE first = pal;
  ASSERT_EQ(bmp_LoadBitmap(self_, dlg_, 9002, &pal, &b), BMP_OK);
  EXPECT_EQ(pal, first);
  PALETTEENTRY e[3] = {};
  ASSERT_EQ(GetPaletteEntries(pal, 0, 3, e), 3u);
  EXPECT_EQ(e[2].peRed, 255);  // the first bitmap's red, not the second's green
  EXPECT_EQ(e[2].peGreen, 0);
  // A 24-bit bitmap goes through the plain loader and leaves the palette alone.
  ASSERT_EQ(bmp_LoadBitmap(self_, dlg_, 9003, &pal, &c), BMP_OK);
  EXPECT_EQ(pal, first);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, b);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 3, 3), kMagenta);
  DeleteDC(dc);
  HBITMAP missing = reinterpret_cast<HBITMAP>(1);
  EXPECT_EQ(bmp_LoadBitmap(self_, dlg_, 9999, &pal, &missing), BMP_ERR_LOAD);
  EXPECT_EQ(missing, nullptr);
  for (HGDIOBJ o : {HGDIOBJ(a), HGDIOBJ(b), HGDIOBJ(c), HGDIOBJ(pal)}) DeleteObject(o);
}

TEST_F(PreviewSheetTest, PackedBitmapsAreCheckedAgainstTheirBytes) {
  HRSRC r = FindResourceW(self_, MAKEINTRESOURCEW(9001), RT_BITMAP);
  ASSERT_NE(r, nullptr);
  const BYTE *p = static_cast<const BYTE *>(LockResource(LoadResource(self_, r)));
  DWORD size = SizeofResource(self_, r);
  std::vector<BYTE> bytes(p, p + size);
  HPALETTE pal = nullptr;
  HBITMAP b = nullptr;
  ASSERT_EQ(bmp_CreateDIBitmap(self_, dlg_, bytes.data(), size, &pal, &b), BMP_OK);
  DeleteObject(b);
  DeleteObject(pal);
  // One pixel byte short, a colour count beyond the depth, a negative width.
  for (int variant = 0; variant < 3; ++variant) {
    std::vector<BYTE> bad = bytes;
    DWORD n = size;
    if (variant == 0) n = size - 1;
    if (variant == 1) {
      DWORD used = 300;
      memcpy(bad.data() + 32, &used, 4);
    }
    if (variant == 2) {
      LONG w = -4;
      memcpy(bad.data() + 4, &w, 4);
    }
    std::vector<BYTE> exact(bad.begin(), bad.begin() + n);  // nothing past the block
    pal = nullptr;
    b = reinterpret_cast<HBITMAP>(1);
    EXPECT_EQ(bmp_CreateDIBitmap(self_, dlg_, exact.data(), n, &pal, &b), BMP_ERR_DRAW) << variant;
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(pal, nullptr);
  }
  // Sides whose product of rows and row bytes passes 64 bits.
  BITMAPINFOHEADER huge{};
  huge.biSize = sizeof huge;
  huge.biWidth = 0x7FFFFFFF;
  huge.biHeight = -0x7FFFFFFF;
  huge.biPlanes = 1;
  huge.biBitCount = 24;
  pal = nullptr;
  EXPECT_EQ(bmp_CreateDIBitmap(self_, dlg_, reinterpret_cast<const BYTE *>(&huge), sizeof huge, &pal, &b),
            BMP_ERR_DRAW);
}

struct GraphicsCase {
  DWORD mode, b0125, code, b0186, want;
};

TEST(PreviewChoiceTest, GraphicsModePictureFollowsTheTable) {
  const GraphicsCase cases[] = {
      {1, 9, 0x0108, 9, 903},  {1, 2, 0x0308, 0, 902},  {1, 2, 0x0401, 0, 901},  {1, 2, 0x0408, 0, 0},
      {2, 2, 0x0101, 0, 906},  {2, 2, 0x0001, 8, 922},  {2, 2, 0x0001, 9, 0},    {2, 2, 0x0301, 4, 942},
      {2, 2, 0x0408, 6, 930},  {2, 2, 0x0201, 0, 0},    {2, 3, 0x0201, 5, 915},  {2, 5, 0x0001, 0, 0},
      {0, 2, 0x0108, 9, 1015}, {3, 2, 0x0308, 9, 1014}, {0, 2, 0x0201, 1, 0},    {0, 2, 0x0201, 9, 1013},
      {0, 2, 0x0408, 2, 948},  {3, 4, 0x0000, 7, 916},  {0, 2, 0x0001, 3, 0},    {4, 2, 0x0001, 0, 0},
  };
  for (const GraphicsCase &c : cases)
    EXPECT_EQ(bmp_GraphicsBitmapNumber(c.mode, c.b0125, c.code, c.b0186), c.want)
        << c.mode << " " << c.b0125 << " " << std::hex << c.code << " " << c.b0186;
}

TEST(PreviewChoiceTest, MarginAndBookletIcons) {
  struct Margin {
    DWORD id, edge, rotation, want;
  } margins[] = {
      {1199, 0, 0, 358}, {1199, 0, 2, 1000}, {1199, 4, 3, 996}, {1199, 4, 1, 361},
      {1205, 2, 1, 370}, {1205, 2, 2, 365},  {1205, 8, 3, 372}, {1199, 9, 0, 0}, {1200, 0, 0, 0},
  };
  for (const Margin &m : margins)
    EXPECT_EQ(bmp_MarginIconNumber(m.id, m.edge, m.rotation), m.want) << m.id << " " << m.edge << " " << m.rotation;
  EXPECT_EQ(GetBookletIconID(1531, TRUE, 0), 808u);
  EXPECT_EQ(GetBookletIconID(1508, TRUE, 2), 803u);
  EXPECT_EQ(GetBookletIconID(1531, FALSE, 1), 801u);
  EXPECT_EQ(GetBookletIconID(1508, FALSE, 0), 806u);
  EXPECT_EQ(GetBookletIconID(1509, FALSE, 0), 0u);
}

TEST_F(PreviewSheetTest, GraphicsLayerReadsItsSettings) {
  LayerEntry *list = nullptr;
  HPALETTE pal = nullptr;
  // Whatever the sample model's values, the answer is a layer or the
  // "no picture" or "no bitmap" result, never a half-made list.
  WORD rc = bmp_MakeLayerGraphics(self_, GetDlgItem(dlg_, 1285), 1285, Dm(), nullptr, &list, &pal);
  EXPECT_TRUE(rc == BMP_ERR_DRAW || rc == BMP_ERR_LOAD || rc == BMP_ERR_SETTING) << rc;
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(bmp_MakeLayerGraphics(self_, nullptr, 1285, nullptr, nullptr, &list, &pal), BMP_ERR_ARG);
}

TEST_F(PreviewSheetTest, PictureControlIsSubclassedOnceAndPassesMessagesOn) {
  HWND pic = GetDlgItem(dlg_, 1285);
  ASSERT_NE(pic, nullptr);
  LONG_PTR own = GetWindowLongPtrW(pic, GWLP_WNDPROC);
  const UiIdTbl row{1285, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr};
  EXPECT_EQ(uiBitmap(&ctx_, WM_INITDIALOG, 0, 0, &row, nullptr), 0);
  EXPECT_EQ(GetWindowLongPtrW(pic, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&bmp_ControlPaintProc));
  EXPECT_EQ(uiBitmap(&ctx_, WM_INITDIALOG, 0, 0, &row, nullptr), 0);
  // Text still reaches the static control's own procedure.
  SetWindowTextW(pic, u"abc");
  WCHAR t[8] = {};
  GetWindowTextW(pic, t, 8);
  EXPECT_EQ(std::u16string(t), u"abc");
  // A paint with no picture for the values leaves the control as it is.
  InvalidateRect(pic, nullptr, FALSE);
  UpdateWindow(pic);
  (void)own;
  // The icon controls are not subclassed.
  HWND icon = GetDlgItem(dlg_, 1199);
  LONG_PTR iconProc = GetWindowLongPtrW(icon, GWLP_WNDPROC);
  const UiIdTbl iconRow{1199, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr};
  uiBitmap(&ctx_, WM_INITDIALOG, 0, 0, &iconRow, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(icon, GWLP_WNDPROC), iconProc);
}

}  // namespace

// Every bitmap and icon the pages name, from the external resource file as shipped.
TEST_F(PreviewSheetTest, EveryPictureLoadsFromTheShippedResourceFile) {
  HMODULE res = resource_get_hInstance_forBitmap();
  ASSERT_NE(res, nullptr);
  std::vector<DWORD> bitmaps = {373, 374, 529, 530, 5135, 5136, 5137, 1013, 1014, 1015};
  for (DWORD n = 7000; n <= 7577; ++n) bitmaps.push_back(n);
  for (DWORD n = 7706; n <= 7749; ++n) bitmaps.push_back(n);
  for (DWORD n : {895, 896, 897, 898, 899, 900, 901, 902, 903, 905, 906, 907, 908, 909, 910, 911, 912, 913, 914, 915,
                  916, 917, 918, 919, 920, 921, 922, 923, 924, 925, 926, 930, 931, 932, 933, 935, 936, 937, 938, 939,
                  940, 941, 942, 943, 944, 945, 946, 947, 948})
    bitmaps.push_back(n);
  for (DWORD n : bitmaps) {
    HPALETTE pal = nullptr;
    HBITMAP b = nullptr;
    EXPECT_EQ(bmp_LoadBitmap(res, dlg_, n, &pal, &b), BMP_OK) << "bitmap " << n;
    if (b) DeleteObject(b);
    if (pal) DeleteObject(pal);
  }
  std::vector<DWORD> icons = {252, 253, 384, 859, 1011, 1012, 64082};
  for (DWORD n = 2354; n <= 2381; ++n) icons.push_back(n);
  for (DWORD n = 2400; n <= 2407; ++n) icons.push_back(n);
  for (DWORD n = 358; n <= 372; ++n) icons.push_back(n);
  for (DWORD n = 996; n <= 1005; ++n) icons.push_back(n);
  for (DWORD n = 801; n <= 808; ++n) icons.push_back(n);
  for (DWORD n = 875; n <= 898; ++n)
    if (n != 877 && n != 878) icons.push_back(n);
  icons.push_back(900);
  for (DWORD n : icons) {
    HICON i = LoadIconW(res, MAKEINTRESOURCEW(n));
    EXPECT_NE(i, nullptr) << "icon " << n;
    if (i) DestroyIcon(i);
  }
}
