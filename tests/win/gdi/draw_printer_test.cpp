// Drawing on printer DCs: text reaches the device as the font file, em
// height, turn and baseline origin the DC's font and alignment give;
// outlines as paths in device pixels with the selected pen and brush; the
// DC state that SaveDC keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/drawnpage.h"
#include "tests/support/hosttest.h"
#include "win/hostgdi.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

using hosttest::Drawn;

// Records what the host asks to have drawn, texts and outlines in separate lists, each in call
// order.
struct Device {
  std::vector<Drawn> texts, paths;
  static Device *Of(void *p) { return static_cast<Device *>(p); }
  static BOOL Enable(void *ctx, HANDLE, LPCWSTR, const DEVMODEW *, void **pdev) {
    *pdev = ctx;
    return TRUE;
  }
  static DWORD StartDoc(void *, const DOCINFOW *) { return 1; }
  // Serves as both StartPage and EndPage, whose results are all these tests need.
  static BOOL Yes(void *) { return TRUE; }
  static BOOL EndDoc(void *, BOOL) { return TRUE; }
  static BOOL Text(void *p, const char *file, LONG em, LONG emWidth, LONG esc, ULONG sim, LONG x, LONG y, LPCWSTR t,
                   ULONG n, COLORREF c) {
    Of(p)->texts.push_back(hosttest::DrawnText(file, em, emWidth, esc, sim, x, y, t, n, c));
    return TRUE;
  }
  static BOOL Path(void *p, const POINT *pts, const BYTE *types, ULONG n, BOOL fill, COLORREF fc, BOOL stroke,
                   COLORREF sc, LONG width) {
    Of(p)->paths.push_back(hosttest::DrawnPath(pts, types, n, fill, fc, stroke, sc, width));
    return TRUE;
  }
};

class PrinterDraw : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    ASSERT_TRUE(HostSpoolAddPrinter(u"P1", u"LPT1:", u"No Such Driver"));
    // Filled by position. Reset, Disable and Escape are null, so the DC made here must open, draw
    // and be deleted without them.
    table_ = {&dev_,           Device::Enable, nullptr,   nullptr,      nullptr,     Device::StartDoc,
              Device::Yes,     Device::Yes,    Device::EndDoc, Device::Text, Device::Path};
    HostGdiSetPrinterDevice(&table_);
    dc_ = CreateDCW(nullptr, u"P1", nullptr, nullptr);
    ASSERT_NE(dc_, nullptr);
    DOCINFOW di{sizeof di, u"doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
    // Each test starts inside an open page, because drawing outside one is refused.
    ASSERT_EQ(StartPage(dc_), 1);
  }
  void TearDown() override {
    // The DC goes while its device is still registered. It is null if SetUp failed early, since
    // TearDown runs in that case too.
    if (dc_) DeleteDC(dc_);
    HostGdiSetPrinterDevice(nullptr);
    HostSpoolReset();
  }
  HFONT Font(LONG height, LONG escapement, LONG weight = FW_NORMAL, LONG width = 0) {
    LOGFONTW lf{};
    // The tests pass negative heights, which ask for an em height: -100 reaches the device as 100.
    // A positive value would mean the cell height.
    lf.lfHeight = height;
    lf.lfWidth = width;
    // Both angles are in tenths of a degree, so 900 is a quarter turn.
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfWeight = weight;
    std::u16string face = u"DejaVu Sans";
    // copy adds no terminator; the zeroed LOGFONTW supplies it.
    face.copy(lf.lfFaceName, face.size());
    return CreateFontIndirectW(&lf);
  }
  // "Stamp" measured in the selected font and drawn at (1000, 2000) as the
  // one text the device gets.
  bool MeasureAndDrawStamp(TEXTMETRICW *tm, SIZE *ext) {
    return GetTextMetricsW(dc_, tm) && GetTextExtentPoint32W(dc_, u"Stamp", 5, ext) &&
           TextOutW(dc_, 1000, 2000, u"Stamp", 5) && dev_.texts.size() == 1;
  }
  Device dev_;
  HOST_PRINTER_DEVICE table_{};
  HDC dc_ = nullptr;
};

TEST_F(PrinterDraw, TextOriginFollowsTheAlignmentAlongTheTurnedAxes) {
  struct Case {
    const char *name;
    LONG escapement;
    UINT align;
    // Where the baseline origin lies from the reference point, before turning. Top alignment puts
    // it one ascent down (1), bottom alignment one descent up (-1), and centring half an extent
    // back (-0.5).
    double along, down;  // in extents and in ascents/descents
  } cases[] = {
      {"top left", 0, TA_TOP | TA_LEFT, 0, 1},
      {"baseline left", 0, TA_BASELINE | TA_LEFT, 0, 0},
      {"bottom right", 0, TA_BOTTOM | TA_RIGHT, -1, -1},
      {"top centre turned up", 900, TA_TOP | TA_CENTER, -0.5, 1},
      {"top left turned 30", 300, TA_TOP | TA_LEFT, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dev_.texts.clear();
    HFONT f = Font(-100, c.escapement);
    HGDIOBJ old = SelectObject(dc_, f);
    ASSERT_NE(SetTextAlign(dc_, c.align), GDI_ERROR);
    SetTextColor(dc_, RGB(1, 2, 3));
    SetBkMode(dc_, TRANSPARENT);
    TEXTMETRICW tm;
    SIZE ext;
    ASSERT_TRUE(MeasureAndDrawStamp(&tm, &ext));
    const Drawn &d = dev_.texts[0];
    EXPECT_EQ(d.text, u"Stamp");
    EXPECT_EQ(d.em, 100);
    EXPECT_EQ(d.escapement, c.escapement);
    EXPECT_EQ(d.color, RGB(1, 2, 3));
    EXPECT_NE(d.file.find(".ttf"), std::string::npos);
    // Escapement 1800 is half a turn, so dividing by 1800 turns tenths of a degree into radians.
    const double a = c.escapement * 3.14159265358979 / 1800, u = c.along * ext.cx;
    // The sign picks the metric: downward moves count in ascents, upward ones in descents. For
    // baseline alignment the result is zero either way.
    const double v = c.down > 0 ? c.down * tm.tmAscent : c.down * tm.tmDescent;
    // Device y grows downward, so an upward turn subtracts from y. For the centred text at 900, u
    // is minus half the extent and v the ascent, which gives x = 1000 + ascent and y = 2000 + half
    // the extent.
    EXPECT_NEAR(d.x, 1000 + u * std::cos(a) + v * std::sin(a), 1);
    EXPECT_NEAR(d.y, 2000 - u * std::sin(a) + v * std::cos(a), 1);
    // The font must be out of the DC before it is deleted, or the next round would start with a
    // dead font selected.
    SelectObject(dc_, old);
    DeleteObject(f);
  }
}

// A LOGFONT's width is the average character width, of either sign; the
// device gets the em's width that gives it, and measuring agrees with what
// is drawn. DejaVu Sans averages 1038 of its 2048 units: 51 at an em of 100.
TEST_F(PrinterDraw, TextWidthIsTheAverageCharacterWidthOfEitherSign) {
  struct Case {
    // The em's width is width * 2048 / 1038 without its fraction: 101 gives 199.3, so 199, and 25
    // gives 49.3, so 49. Width 0 keeps the font's natural shape, as wide as the em of 100.
    LONG width, emWidth;
  } cases[] = {{0, 100}, {51, 100}, {101, 199}, {-101, 199}, {25, 49}};
  // Set by the width 0 case and used as the divisor in every round, so that case must stay first.
  SIZE own{};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    dev_.texts.clear();
    HFONT f = Font(-100, 0, FW_NORMAL, c.width);
    HGDIOBJ old = SelectObject(dc_, f);
    TEXTMETRICW tm;
    SIZE ext;
    ASSERT_TRUE(MeasureAndDrawStamp(&tm, &ext));
    EXPECT_EQ(dev_.texts[0].em, 100);
    EXPECT_EQ(dev_.texts[0].emWidth, c.emWidth);
    if (c.width) {
      EXPECT_NEAR(tm.tmAveCharWidth, std::labs(c.width), 1);
    }
    if (c.width == 0) own = ext;
    // Width stretches the text sideways only; its height must not change.
    EXPECT_EQ(ext.cy, own.cy);
    // The measured extent has to grow with the width sent to the device. Extents are whole pixels,
    // hence the tolerance.
    EXPECT_NEAR(double(ext.cx) / own.cx, c.emWidth / 100.0, 0.03);
    SelectObject(dc_, old);
    DeleteObject(f);
  }
}

// A tiled stamp draws with one font call after call; each call still
// takes the font as it stands: the one selected now, the default one when
// the selected font was deleted, the faces as read now, and its own size
// even when another DC sized the shared face in between.
TEST_F(PrinterDraw, EachTextTakesTheFontAsItStandsNow) {
  SetBkMode(dc_, TRANSPARENT);
  HFONT big = Font(-100, 0), small = Font(-40, 0);
  HGDIOBJ old = SelectObject(dc_, big);
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"a", 1));
  SelectObject(dc_, small);
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"a", 1));
  // Going back to the first font must bring back its size, not keep the one used last.
  SelectObject(dc_, big);
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"a", 1));
  // Another DC measures at another size of the same face; this DC's next
  // text, of characters not measured at its size before, is placed by its
  // own extent.
  HDC mem = CreateCompatibleDC(nullptr);
  ASSERT_NE(mem, nullptr);
  HGDIOBJ memOld = SelectObject(mem, small);
  SIZE other{};
  ASSERT_TRUE(GetTextExtentPoint32W(mem, u"Wq", 2, &other));
  // Right alignment makes the drawn x depend on the measured extent, so a width taken at the wrong
  // size shows up as a wrong x.
  SetTextAlign(dc_, TA_TOP | TA_RIGHT);
  ASSERT_TRUE(TextOutW(dc_, 1000, 0, u"Wq", 2));
  // Measured afresh: nothing kept from before the new reading of the faces.
  HostGdiRescanFonts();
  SIZE own{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Wq", 2, &own));
  // Makes sure the two sizes really measure differently; otherwise the x checks below could not
  // tell them apart.
  ASSERT_GT(own.cx, other.cx);
  ASSERT_TRUE(TextOutW(dc_, 1000, 0, u"Wq", 2));
  // Deleted while selected: the default font draws.
  SetTextAlign(dc_, TA_TOP | TA_LEFT);
  DeleteObject(big);
  // A new font may be given the handle just freed. The text that follows must still use the
  // default font, so an em of 70 would mean the new font was taken by mistake.
  HFONT after = Font(-70, 0);
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"a", 1));
  // In order: three single letters at 100, 40 and 100, "Wq" before and after the rescan, and the
  // letter drawn after the deletion.
  ASSERT_EQ(dev_.texts.size(), 6u);
  EXPECT_EQ(dev_.texts[0].em, 100);
  EXPECT_EQ(dev_.texts[1].em, 40);
  EXPECT_EQ(dev_.texts[2].em, 100);
  // Drawn before the rescan but compared with an extent measured after it, so both readings of the
  // face must agree.
  EXPECT_EQ(dev_.texts[3].x, 1000 - own.cx);
  EXPECT_EQ(dev_.texts[4].x, 1000 - own.cx);
  EXPECT_NE(dev_.texts[4].file.find(".ttf"), std::string::npos);
  EXPECT_EQ(dev_.texts[5].em, 16);
  SelectObject(dc_, old);
  SelectObject(mem, memOld);
  DeleteDC(mem);
  DeleteObject(small);
  DeleteObject(after);
}

TEST_F(PrinterDraw, LogicalPointsMoveWithTheOrigins) {
  // With baseline alignment the reference point is the text origin, so no ascent enters the
  // numbers below.
  SetTextAlign(dc_, TA_BASELINE);
  SetBkMode(dc_, TRANSPARENT);
  SetWindowOrgEx(dc_, 10, 20, nullptr);
  SetViewportOrgEx(dc_, 5, 7, nullptr);
  ASSERT_TRUE(TextOutW(dc_, 100, 100, u"x", 1));
  POINT tri[3] = {{100, 100}, {200, 100}, {150, 200}};
  ASSERT_TRUE(Polygon(dc_, tri, 3));
  ASSERT_EQ(dev_.texts.size(), 1u);
  // Logical minus window origin plus viewport origin: 100 - 10 + 5 = 95, and for y 100 - 20 + 7 =
  // 87. The triangle's last point moves the same way, from (150, 200) to (145, 187).
  EXPECT_EQ(dev_.texts[0].x, 95);
  EXPECT_EQ(dev_.texts[0].y, 87);
  ASSERT_EQ(dev_.paths.size(), 1u);
  EXPECT_EQ(dev_.paths[0].pts[2].x, 145);
  EXPECT_EQ(dev_.paths[0].pts[2].y, 187);
}

TEST_F(PrinterDraw, OpaqueTextHasItsCellFilledFirst) {
  SetBkColor(dc_, RGB(9, 9, 9));
  // The test never sets the mode; it relies on a new DC being opaque.
  ASSERT_EQ(GetBkMode(dc_), OPAQUE);
  ASSERT_TRUE(TextOutW(dc_, 100, 100, u"ab", 2));
  ASSERT_EQ(dev_.paths.size(), 1u);
  ASSERT_EQ(dev_.texts.size(), 1u);
  const Drawn &cell = dev_.paths[0];
  EXPECT_TRUE(cell.fill);
  EXPECT_EQ(cell.fillColor, RGB(9, 9, 9));
  // The cell is a four-cornered outline. It starts at the text's own point because the default
  // alignment is top left.
  ASSERT_EQ(cell.pts.size(), 4u);
  EXPECT_EQ(cell.pts[0].x, 100);
  EXPECT_EQ(cell.pts[0].y, 100);
}

TEST_F(PrinterDraw, OutlinesUseTheSelectedPenAndBrush) {
  HPEN pen = CreatePen(PS_SOLID, 12, RGB(255, 0, 0));
  ASSERT_NE(pen, nullptr);
  HGDIOBJ oldPen = SelectObject(dc_, pen);
  // A hollow brush leaves only the outline, so the first two paths must arrive without a fill. The
  // null pen further down does the reverse.
  HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(HOLLOW_BRUSH));
  POINT box[4] = {{10, 10}, {110, 10}, {110, 60}, {10, 60}};
  ASSERT_TRUE(Polygon(dc_, box, 4));
  ASSERT_TRUE(Ellipse(dc_, 0, 0, 200, 100));
  SelectObject(dc_, GetStockObject(NULL_PEN));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc_, blue);
  ASSERT_TRUE(Polygon(dc_, box, 4));
  ASSERT_EQ(dev_.paths.size(), 3u);
  const Drawn &frame = dev_.paths[0];
  EXPECT_TRUE(frame.stroke);
  EXPECT_FALSE(frame.fill);
  EXPECT_EQ(frame.width, 12);
  EXPECT_EQ(frame.strokeColor, RGB(255, 0, 0));
  // The closing flag sits on the last corner, and the first corner is not repeated.
  EXPECT_EQ(frame.types, (std::vector<BYTE>{PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE}));
  const Drawn &ring = dev_.paths[1];
  // An ellipse is four Bezier curves: one starting point and three more for each curve, 1 + 4 * 3
  // = 13.
  ASSERT_EQ(ring.pts.size(), 13u);
  for (const POINT &p : ring.pts) {
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 200);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 100);
  }
  // Unlike the polygon, the ring comes back to its starting point and then carries the closing
  // flag as well.
  EXPECT_EQ(ring.pts.front().x, ring.pts.back().x);
  EXPECT_EQ(ring.types.back(), PT_BEZIERTO | PT_CLOSEFIGURE);
  const Drawn &filled = dev_.paths[2];
  EXPECT_TRUE(filled.fill);
  EXPECT_FALSE(filled.stroke);
  EXPECT_EQ(filled.fillColor, RGB(0, 0, 255));
  // The original pen and brush go back in first, so neither object is still selected when it is
  // deleted.
  SelectObject(dc_, oldPen);
  SelectObject(dc_, oldBrush);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(blue));
}

TEST_F(PrinterDraw, RestoreDCPutsBackWhatSaveDCKept) {
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 255, 0));
  int saved = SaveDC(dc_);
  ASSERT_EQ(saved, 1);
  SetTextAlign(dc_, TA_BASELINE | TA_RIGHT);
  SetROP2(dc_, R2_NOP);
  SelectObject(dc_, pen);
  SetViewportOrgEx(dc_, 50, 50, nullptr);
  // A second level on top, so restoring level 1 has to drop this one too.
  ASSERT_EQ(SaveDC(dc_), 2);
  EXPECT_TRUE(RestoreDC(dc_, saved));
  EXPECT_EQ(GetTextAlign(dc_), UINT(TA_TOP | TA_LEFT));
  EXPECT_EQ(GetROP2(dc_), R2_COPYPEN);
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), GetStockObject(BLACK_PEN));
  // Starts away from zero, so a call that wrote nothing would not pass for a restored origin.
  POINT org{1, 1};
  GetViewportOrgEx(dc_, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_FALSE(RestoreDC(dc_, 1)) << "that level is gone";
  // -1 means the most recently saved state. Restoring level 1 used that level up as well, so none
  // remains.
  EXPECT_FALSE(RestoreDC(dc_, -1));
  // RestoreDC put the stock pen back, which leaves this one free to delete.
  EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(PrinterDraw, NothingIsDrawnOffThePageOrWithAMixItCannotDraw) {
  SetROP2(dc_, R2_NOP);
  POINT box[3] = {{0, 0}, {10, 0}, {0, 10}};
  // A mix that changes nothing counts as success, although the device is never called.
  EXPECT_TRUE(Polygon(dc_, box, 3));
  EXPECT_TRUE(dev_.paths.empty()) << "R2_NOP draws nothing";
  SetROP2(dc_, R2_XORPEN);
  // A mix the device cannot produce fails with an error instead of being drawn as a plain copy.
  EXPECT_FALSE(Polygon(dc_, box, 3));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  // Back to a mix that works, so the refusals below are due to the closed page alone.
  SetROP2(dc_, R2_COPYPEN);
  // The document stays open; only the page is missing.
  ASSERT_EQ(EndPage(dc_), 1);
  SetLastError(0);
  EXPECT_FALSE(TextOutW(dc_, 0, 0, u"x", 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(Polygon(dc_, box, 3));
  EXPECT_TRUE(dev_.texts.empty());
}

}  // namespace
