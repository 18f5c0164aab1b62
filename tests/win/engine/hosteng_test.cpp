// The engine side with the test driver: enabling, the document calls, and
// each drawing call going to the driver's hook or to the fallback.
#include <unistd.h>

#include <cstring>

#include "engtest.h"
#include "win/hostspool.h"

namespace {

// These must match the driver's exports exactly, since GetProcAddress checks no signature.
typedef void (*StubResetFn)(FLONG, BOOL);
typedef size_t (*StubCountFn)();
typedef const char *(*StubLineFn)(size_t);

// Runs the engine against a driver that logs the calls it gets. A test opens a device with chosen
// hooks, draws, and then checks both the log and the pixels on the device's surface.
class EngSide : public hosttest::HostTest {
 protected:
  void SetUp() override {
    hosttest::HostTest::SetUp();
    // The fixture holds its own reference to the driver, so the log can still be read after a
    // device is deleted.
    mod_ = LoadLibraryW(u"enginestub.dll");
    ASSERT_NE(mod_, nullptr) << GetLastError();
    // The step through a plain void function pointer avoids the compiler's warning about casting
    // between unlike function types.
    reset_ = reinterpret_cast<StubResetFn>(reinterpret_cast<void (*)()>(GetProcAddress(mod_, "StubReset")));
    count_ = reinterpret_cast<StubCountFn>(reinterpret_cast<void (*)()>(GetProcAddress(mod_, "StubLogCount")));
    line_ = reinterpret_cast<StubLineFn>(reinterpret_cast<void (*)()>(GetProcAddress(mod_, "StubLogLine")));
    ASSERT_TRUE(reset_ && count_ && line_);
  }
  // The device goes first, because deleting it calls into the driver. A test that deletes its
  // device and opens no other sets dev_ to null, so it is not deleted twice here.
  void TearDown() override {
    if (dev_) HostEngDeleteDevice(dev_);
    if (mod_) FreeLibrary(mod_);
  }
  // The reset also empties the log, so a test that opens a second device sees only the calls for
  // that one. dev_ is overwritten, so an earlier device must be deleted first.
  HOSTENG_DEVICE *Open(FLONG hooks, BOOL fail = FALSE) {
    reset_(hooks, fail);
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dev_ = HostEngCreateDevice(u"enginestub.dll", nullptr, &dm, u"Stub Printer");
    return dev_;
  }
  std::vector<std::string> Log() {
    std::vector<std::string> v;
    for (size_t i = 0; i < count_(); ++i) v.push_back(line_(i));
    return v;
  }
  // Matches from the start of a line only, so "FillPath" does not find "StrokeAndFillPath".
  bool Logged(const std::string &prefix) {
    for (auto &l : Log())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  // The surface is looked up on each call, so after a reset the pixels come from the new one.
  ULONG Pixel(LONG x, LONG y) {
    ULONG v = 0xDEADBEEF;
    HostEngReadPixel(HostEngDeviceSurface(dev_)->hsurf, x, y, &v);
    return v;
  }
  HMODULE mod_ = nullptr;
  StubResetFn reset_ = nullptr;
  StubCountFn count_ = nullptr;
  StubLineFn line_ = nullptr;
  HOSTENG_DEVICE *dev_ = nullptr;
};

TEST_F(EngSide, EnablesInOrderAndPlaysADocument) {
  ASSERT_NE(Open(HOOK_BITBLT), nullptr) << GetLastError();
  EXPECT_EQ(HostEngDeviceGdiInfo(dev_)->ulTechnology, ULONG(DT_RASPRINTER));
  EXPECT_EQ(HostEngDeviceSurface(dev_)->iType, STYPE_DEVICE);
  ASSERT_TRUE(HostEngStartDoc(dev_, u"Doc", 12));
  ASSERT_TRUE(HostEngStartPage(dev_));
  ASSERT_TRUE(HostEngSendPage(dev_));
  // An abort does not stop the page calls: the next SendPage still succeeds, but the driver is
  // told of the abort.
  HostEngAbort(dev_);
  ASSERT_TRUE(HostEngSendPage(dev_));
  ASSERT_TRUE(HostEngEndDoc(dev_, ED_ABORTDOC));
  // Deleted here and not in TearDown, because the closing calls are part of the expected log.
  HostEngDeleteDevice(dev_);
  dev_ = nullptr;
  // "220+0" is the size of the DEVMODEW and its private bytes, 12 is the job number given to
  // StartDoc, and the 1 after EndDoc is ED_ABORTDOC.
  std::vector<std::string> want = {"EnableDriver",  "EnablePDEV", "devmode 220+0", "device named",
                                   "CompletePDEV",  "EnableSurface", "StartDoc 12 D", "StartPage",
                                   "SendPage",      "SendPage aborted", "EndDoc 1", "DisableSurface",
                                   "DisablePDEV",   "DisableDriver"};
  EXPECT_EQ(Log(), want);
}

TEST_F(EngSide, ResetInsideADocumentSwapsThePdev) {
  ASSERT_NE(Open(HOOK_BITBLT), nullptr);
  auto failReset = reinterpret_cast<void (*)(BOOL)>(reinterpret_cast<void (*)()>(GetProcAddress(mod_, "StubFailReset")));
  ASSERT_NE(failReset, nullptr);
  ASSERT_TRUE(HostEngStartDoc(dev_, u"Doc", 1));
  // A driver's private data lies directly behind the public DEVMODEW, and dmDriverExtra gives its
  // length. With 8 bytes here the driver logs "220+8".
  struct {
    DEVMODEW dm;
    BYTE priv[8];
  } dmx{};
  dmx.dm.dmSize = sizeof(DEVMODEW);
  dmx.dm.dmDriverExtra = sizeof dmx.priv;
  // Remembers where the log stood, so that only the lines of the reset are compared.
  size_t before = count_();
  ASSERT_TRUE(HostEngResetDevice(dev_, &dmx.dm));
  std::vector<std::string> log = Log();
  std::vector<std::string> tail(log.begin() + long(before), log.end());
  // The new PDEV is complete and has taken over from the old one before the old surface and PDEV
  // are disabled; the new surface comes last. No EndDoc appears, as the document stays open.
  std::vector<std::string> want = {"EnablePDEV", "devmode 220+8", "device named", "CompletePDEV", "ResetPDEV",
                                   "DisableSurface", "DisablePDEV", "EnableSurface"};
  EXPECT_EQ(tail, want);
  // Drawing goes on, on the new surface.
  RECTL r{0, 0, 2, 2};
  EXPECT_TRUE(HostEngFillRect(dev_, &r, 0));
  EXPECT_EQ(Pixel(1, 1), 0u);
  // A refused reset keeps the device as it was.
  failReset(TRUE);
  SURFOBJ *so = HostEngDeviceSurface(dev_);
  // The PDEV made for the attempt is thrown away again, hence the final DisablePDEV, while the old
  // surface and the open document carry on.
  EXPECT_FALSE(HostEngResetDevice(dev_, &dmx.dm));
  EXPECT_EQ(HostEngDeviceSurface(dev_), so);
  EXPECT_EQ(Log().back(), "DisablePDEV");
  EXPECT_TRUE(HostEngEndDoc(dev_, 0));
}

TEST_F(EngSide, FailedEnableLeavesNothingBehind) {
  // Taken before the failed enable, so an engine block left over from it shows up as a difference.
  size_t blocks = HostEngLiveBlocks();
  SetLastError(0);
  EXPECT_EQ(Open(0, TRUE), nullptr);
  EXPECT_EQ(HostEngLiveBlocks(), blocks);
  // The driver had been enabled before the failure, so it must be disabled again; its surface was
  // never reached.
  EXPECT_TRUE(Logged("DisableDriver"));
  EXPECT_FALSE(Logged("EnableSurface"));
  EXPECT_EQ(HostEngCreateDevice(u"no-such-driver.dll", nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
  DEVMODEW bad{};
  // Too small to hold a DEVMODEW, so the device is refused.
  bad.dmSize = 4;
  SetLastError(0);
  EXPECT_EQ(HostEngCreateDevice(u"enginestub.dll", nullptr, &bad, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(EngSide, HookedFillGoesToTheDriverUnhookedToTheFallback) {
  ASSERT_NE(Open(HOOK_BITBLT), nullptr);
  RECTL r{2, 3, 6, 5};
  // The colour is a COLORREF with red in its low byte, while the surface keeps red in the high
  // one, so 0x0000FF is read back as 0xFF0000.
  ASSERT_TRUE(HostEngFillRect(dev_, &r, 0x0000FF));
  EXPECT_TRUE(Logged("BitBlt F0F0 nosrc 2,3"));
  // The stub punts to the engine: the device's palette is blue lowest.
  EXPECT_EQ(Pixel(2, 3), 0xFF0000u);
  // The right and bottom edges are exclusive: columns 2 to 5 and rows 3 and 4 are filled, so
  // column 6 stays white.
  EXPECT_EQ(Pixel(6, 3), 0xFFFFFFu);
  HostEngDeleteDevice(dev_);
  ASSERT_NE(Open(0), nullptr);
  // Green is the middle byte in both orders, so this value reads back unchanged.
  ASSERT_TRUE(HostEngFillRect(dev_, &r, 0x00FF00));
  EXPECT_FALSE(Logged("BitBlt"));
  EXPECT_EQ(Pixel(5, 4), 0x00FF00u);
  EXPECT_EQ(Pixel(5, 5), 0xFFFFFFu);
}

TEST_F(EngSide, ClipAppliesToTheCallsThatFollow) {
  ASSERT_NE(Open(0), nullptr);
  RECTL clip{0, 0, 3, 48};
  // The clip stays with the device until it is set again. This one lets columns 0 to 2 through, so
  // the wider fill stops before column 3.
  ASSERT_TRUE(HostEngSetClip(dev_, &clip, 1));
  RECTL r{0, 0, 10, 10};
  ASSERT_TRUE(HostEngFillRect(dev_, &r, 0));
  EXPECT_EQ(Pixel(2, 2), 0u);
  EXPECT_EQ(Pixel(3, 2), 0xFFFFFFu);
  // No rectangles means no clip, so the same fill now reaches column 3.
  ASSERT_TRUE(HostEngSetClip(dev_, nullptr, 0));
  ASSERT_TRUE(HostEngFillRect(dev_, &r, 0));
  EXPECT_EQ(Pixel(3, 2), 0u);
}

TEST_F(EngSide, PathsLinesAndTheirHooks) {
  ASSERT_NE(Open(HOOK_FILLPATH | HOOK_STROKEPATH), nullptr);
  POINTL pts[5] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {30, 30}};
  BYTE types[5] = {HOSTENG_PT_MOVETO, HOSTENG_PT_LINETO, HOSTENG_PT_LINETO,
                   HOSTENG_PT_LINETO | HOSTENG_PT_CLOSEFIGURE, HOSTENG_PT_MOVETO};
  // Only four of the five points are passed. They form a closed square, filled red and outlined in
  // black with a pen one pixel wide.
  ASSERT_TRUE(HostEngPath(dev_, pts, types, 4, HOSTENG_PATH_FILL | HOSTENG_PATH_STROKE, 0x0000FF, 0, 1));
  EXPECT_TRUE(Logged("FillPath 1 11:4")) << "one closed record of four points, even-odd";
  EXPECT_TRUE(Logged("StrokePath cosmetic"));
  EXPECT_EQ(Pixel(15, 15), 0xFF0000u);
  EXPECT_EQ(Pixel(10, 15), 0u) << "outline";
  // A width of 3 makes the pen geometric, where the outline's width of 1 was cosmetic. Centred on
  // row 40 the line covers rows 39 to 41.
  ASSERT_TRUE(HostEngLine(dev_, 0, 40, 30, 40, 0, 3));
  EXPECT_TRUE(Logged("StrokePath geometric"));
  EXPECT_EQ(Pixel(15, 41), 0u);
  // A curve needs three points after the start and only one is given, so the whole path is
  // refused.
  BYTE bad[2] = {HOSTENG_PT_MOVETO, HOSTENG_PT_BEZIERTO};
  SetLastError(0);
  EXPECT_FALSE(HostEngPath(dev_, pts, bad, 2, HOSTENG_PATH_FILL, 0, 0, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HostEngDeleteDevice(dev_);
  ASSERT_NE(Open(HOOK_STROKEANDFILLPATH), nullptr);
  // With only the combined hook set, fill and outline reach the driver as one call and not as two.
  ASSERT_TRUE(HostEngPath(dev_, pts, types, 4, HOSTENG_PATH_FILL | HOSTENG_PATH_STROKE, 0x0000FF, 0, 1));
  EXPECT_TRUE(Logged("StrokeAndFillPath"));
  EXPECT_FALSE(Logged("FillPath"));
}

TEST_F(EngSide, BitmapsBlitOrStretch) {
  ASSERT_NE(Open(HOOK_BITBLT | HOOK_STRETCHBLT), nullptr);
  // A 2x2 top-down 24-bit DIB: blue, green / red, white.
  struct {
    BITMAPINFOHEADER h;
  } info{};
  info.h.biSize = sizeof(BITMAPINFOHEADER);
  info.h.biWidth = 2;
  // A negative height means the first row in memory is the top one.
  info.h.biHeight = -2;
  info.h.biPlanes = 1;
  info.h.biBitCount = 24;
  // Pixels are stored blue, green, red. A row of two takes 6 bytes and is padded to 8, so the two
  // rows fill all 16.
  BYTE bits[16] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  RECTL d{4, 4, 6, 6}, s{0, 0, 2, 2};
  const BITMAPINFO *bmi = reinterpret_cast<const BITMAPINFO *>(&info);
  // Source and target are the same size, so this goes out as a plain copy.
  ASSERT_TRUE(HostEngBlt(dev_, bmi, sizeof info, bits, sizeof bits, &d, &s));
  EXPECT_TRUE(Logged("BitBlt CCCC src 4,4"));
  EXPECT_EQ(Pixel(4, 4), 0x0000FFu);
  EXPECT_EQ(Pixel(5, 4), 0x00FF00u);
  EXPECT_EQ(Pixel(4, 5), 0xFF0000u);
  // Twice the size in each direction, so a target pixel comes from half its offset: (13,13) from
  // the white (1,1) and (11,12) from the red (0,1).
  RECTL big{10, 10, 14, 14};
  ASSERT_TRUE(HostEngBlt(dev_, bmi, sizeof info, bits, sizeof bits, &big, &s));
  EXPECT_TRUE(Logged("StretchBlt 3"));
  EXPECT_EQ(Pixel(13, 13), 0xFFFFFFu);
  EXPECT_EQ(Pixel(11, 12), 0xFF0000u);
  // Bits shorter than the header says, or a header that overruns, fail.
  EXPECT_FALSE(HostEngBlt(dev_, bmi, sizeof info, bits, 15, &d, &s));
  EXPECT_FALSE(HostEngBlt(dev_, bmi, sizeof info - 1, bits, sizeof bits, &d, &s));
  // At 8 bits a pixel a colour table must follow the header, and this structure ends with the
  // header.
  info.h.biBitCount = 8;
  EXPECT_FALSE(HostEngBlt(dev_, bmi, sizeof info, bits, sizeof bits, &d, &s)) << "no room for the colour table";
}

TEST_F(EngSide, TextThroughTheHookEnumeratesGlyphs) {
  ASSERT_NE(Open(HOOK_TEXTOUT), nullptr);
  std::u16string text = u"ABCDEFGHIJKLMNOPQRST";  // 20 glyphs: two batches
  ASSERT_TRUE(HostEngText(dev_, engtest::kFont, 12, 1, 20, text.data(), ULONG(text.size()), 0));
  EXPECT_TRUE(Logged("TextOut 20 in 2 ifi"));
  size_t ink = 0;
  // Black pixels are merely counted, so the test does not depend on the exact glyph shapes.
  for (LONG y = 0; y < 48; ++y)
    for (LONG x = 0; x < 64; ++x) ink += Pixel(x, y) == 0;
  EXPECT_GT(ink, 30u);
  EXPECT_FALSE(HostEngText(dev_, "/no/such/font.ttf", 12, 0, 0, text.data(), 1, 0));
}

// One font object per realized font while the device lives, so that the
// driver's state of a font (its downloads) lasts from call to call; the
// driver lets go of it when the device goes or is reset.
TEST_F(EngSide, ARealizedFontLastsWhileTheDeviceDoes) {
  ASSERT_NE(Open(HOOK_TEXTOUT), nullptr);
  std::u16string text = u"AB";
  // Gives the whole log line of the latest text call. The line identifies the font object, so
  // equal lines mean that the same object was used again.
  auto fontOfLastText = [&] {
    std::string last;
    for (auto &l : Log())
      if (l.rfind("TextOut font ", 0) == 0) last = l;
    return last;
  };
  // Compares the full line, so "DestroyFont device", logged for device fonts, is not counted.
  auto destroyed = [&] {
    size_t n = 0;
    for (auto &l : Log()) n += l == "DestroyFont";
    return n;
  };
  ASSERT_TRUE(HostEngText(dev_, engtest::kFont, 12, 0, 20, text.data(), 2, 0));
  std::string first = fontOfLastText();
  // Only the position differs from the first call, so the font is reused.
  ASSERT_TRUE(HostEngText(dev_, engtest::kFont, 12, 0, 40, text.data(), 2, 0));
  EXPECT_EQ(fontOfLastText(), first);
  ASSERT_TRUE(HostEngFontText(dev_, engtest::kFont, 12, 0, 900, 0, 0, 60, text.data(), 2, 0));
  EXPECT_NE(fontOfLastText(), first) << "another angle is another font";
  ASSERT_TRUE(HostEngText(dev_, engtest::kFont, 14, 0, 60, text.data(), 2, 0));
  EXPECT_NE(fontOfLastText(), first) << "another height is another font";
  EXPECT_EQ(destroyed(), 0u);
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  ASSERT_TRUE(HostEngResetDevice(dev_, &dm));
  // Three fonts were realized by now: 12 upright, 12 turned and 14 upright.
  EXPECT_EQ(destroyed(), 3u);
  ASSERT_TRUE(HostEngText(dev_, engtest::kFont, 12, 0, 20, text.data(), 2, 0));
  EXPECT_NE(fontOfLastText(), first) << "a reset device realizes its fonts anew";
  HostEngDeleteDevice(dev_);
  dev_ = nullptr;
  // The three from before the reset and the one realized after it.
  EXPECT_EQ(destroyed(), 4u);
}

TEST_F(EngSide, DeviceFontTextGoesToTheDriverWithItsHandlesAndWidths) {
  ASSERT_NE(Open(HOOK_TEXTOUT), nullptr);
  // The literal is split because B is a hex digit and would otherwise be read as part of the
  // escape.
  std::u16string text = u"AW\x20AC" u"B";  // the euro sign is not in the face: its default
  ASSERT_TRUE(HostEngDeviceText(dev_, 1, 20, 5, 30, text.data(), ULONG(text.size()), 0)) << GetLastError();
  // Each entry is a handle and its x position. From 5, A advances by 10 and W by 15; the euro is
  // replaced by 63, the question mark, which advances by 10 and puts B at 40.
  EXPECT_TRUE(Logged("TextOut device 1 ifi 65@5 87@15 63@30 66@40"));
  // Already logged while the device lives: unlike a realized TrueType font, a device font is not
  // kept between calls.
  EXPECT_TRUE(Logged("DestroyFont device"));
  SetLastError(0);
  EXPECT_FALSE(HostEngDeviceText(dev_, 2, 20, 5, 30, text.data(), 1, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HostEngDeleteDevice(dev_);
  ASSERT_NE(Open(0), nullptr);
  SetLastError(0);
  EXPECT_FALSE(HostEngDeviceText(dev_, 1, 20, 5, 30, text.data(), 1, 0)) << "the engine cannot draw device fonts";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST_F(EngSide, EscapesAndBrushRealisation) {
  ASSERT_NE(Open(HOOK_BITBLT), nullptr);
  ULONG out = 0;
  BYTE in[3] = {1, 2, 3};
  // The driver's return value and its output both come back to the caller; 0x5001 is the 20481
  // seen in the log.
  EXPECT_EQ(HostEngEscape(dev_, 0x5001, 3, in, sizeof out, &out), 7u);
  EXPECT_EQ(out, 0x1234u);
  EXPECT_TRUE(Logged("Escape 20481 3"));
  RECTL r{0, 0, 5, 5};
  EXPECT_EQ(HostEngDrawEscape(dev_, 9, &r, 0, nullptr), 1u);
  EXPECT_TRUE(Logged("DrawEscape 9 5 clip"));
  // A hatch brush is realised once, through the driver, for its surface.
  BRUSHOBJ *b = HostEngCreateHatchBrush(HS_CROSS, 0);
  // A brush is realized for one surface, so the target is set before the driver's data is asked
  // for.
  HostEngBrushSetTarget(b, HostEngDeviceSurface(dev_));
  ULONG *rb = static_cast<ULONG *>(BRUSHOBJ_pvGetRbrush(b));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb[0], 0x52425253u);
  EXPECT_EQ(rb[1], ULONG(HS_CROSS));
  // The second request returns the stored data without asking the driver again, which the count of
  // log lines confirms.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(b), rb);
  size_t realised = 0;
  for (auto &l : Log()) realised += l.rfind("RealizeBrush 4 pattern", 0) == 0;
  EXPECT_EQ(realised, 1u);
  HostEngDeleteBrush(b);
}

TEST_F(EngSide, DeviceHandleAnswersWhatTheEngineKnows) {
  ASSERT_NE(Open(0), nullptr);
  HDEV h = HostEngDeviceHandle(dev_);
  SetLastError(0);
  EXPECT_EQ(EngGetPrinterDataFileName(h), nullptr) << "no printer, no data file";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  int junk = 0;
  // A pointer that is not a device is turned down with an error, so the engine must check handles
  // before using them.
  EXPECT_EQ(EngGetPrinterDataFileName(reinterpret_cast<HDEV>(&junk)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // The abort is asked for by surface, as a driver would do while drawing, and changes once the
  // device is aborted.
  EXPECT_FALSE(EngCheckAbort(HostEngDeviceSurface(dev_)));
  HostEngAbort(dev_);
  EXPECT_TRUE(EngCheckAbort(HostEngDeviceSurface(dev_)));
}

}  // namespace

namespace {

// The test driver installed for a printer, as the spooler keeps drivers:
// the engine finds its files by the device and loads its resources.
TEST_F(EngSide, InstalledDriverFilesAndResources) {
  // CTest says where the build's bin folder is; run by hand, it is ours.
  std::string binDir = getenv("ORVU_BUILD_BIN") ? getenv("ORVU_BUILD_BIN") : "";
  if (binDir.empty()) {
    char self[4096];
    // readlink adds no terminator, so the path is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    binDir.assign(self, size_t(n));
    binDir.erase(binDir.rfind('/'));
  }
  const char *bin = binDir.c_str();
  HostSpoolReset();
  // Driver and printer are set up as an administrator; the rest of the test runs as an ordinary
  // user.
  HostSetUser(u"admin", TRUE);
  HOST_DRIVER_W drv{};
  drv.pName = u"Stub Driver";
  drv.sourceDir = bin;
  drv.pDriverPath = u"enginestub.dll";
  // The driver also serves as its own data file, so the file the engine names can be loaded as a
  // module with resources.
  drv.pDataFile = u"enginestub.dll";
  drv.pConfigFile = u"enginestub.dll";
  ASSERT_TRUE(HostInstallDriver(&drv)) << GetLastError();
  HOST_PRINTER_W pr{};
  pr.pPrinterName = u"Stub";
  pr.pPortName = u"LPT1:";
  pr.pDriverName = u"Stub Driver";
  ASSERT_TRUE(HostAddPrinter(&pr)) << GetLastError();
  HostSetUser(u"tester", FALSE);
  HANDLE h = nullptr;
  std::u16string name = u"Stub";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  // Passing the printer handle ties the device to the printer, which is how the engine can find
  // the data file.
  dev_ = HostEngCreateDevice(u"enginestub.dll", h, nullptr, u"Stub");
  ASSERT_NE(dev_, nullptr) << GetLastError();
  LPWSTR data = EngGetPrinterDataFileName(HostEngDeviceHandle(dev_));
  ASSERT_NE(data, nullptr);
  std::u16string path(data);
  EXPECT_EQ(path.substr(path.size() - 14), u"enginestub.dll");
  // The installed file is "enginestub.so"; the module still loads by the
  // name the spooler gives.
  HANDLE m = EngLoadModule(data);
  ASSERT_NE(m, nullptr) << GetLastError();
  ULONG size = 0;
  const BYTE *image = static_cast<const BYTE *>(EngMapModule(m, &size));
  ASSERT_NE(image, nullptr);
  // The literal is split because the E would otherwise be taken into the hex escape.
  EXPECT_EQ(memcmp(image, "\x7f" "ELF", 4), 0);
  // String 32767 is the last of block 2048: sixteen counted strings.
  ULONG cb = 0;
  // Strings are stored in blocks of 16, numbered from 1: 32767 / 16 + 1 is 2048, and the remainder
  // of 15 makes it the last in the block. Type 6 is RT_STRING.
  const WCHAR *blk = static_cast<const WCHAR *>(EngFindResource(m, 32767 / 16 + 1, 6, &cb));
  ASSERT_NE(blk, nullptr) << GetLastError();
  size_t at = 0;
  // Each string is a length word followed by that many characters, so skipping 15 of them lands on
  // the sixteenth. An empty one is just its zero length word.
  for (int i = 0; i < 15; ++i) {
    // The position counts characters and cb counts bytes, hence the doubling.
    ASSERT_LT(at * 2, cb);
    at += 1 + blk[at];
  }
  ASSERT_LE((at + 1 + blk[at]) * 2, cb);
  // Strings in a block have no terminator, so the length word sets the end.
  EXPECT_EQ(std::u16string(blk + at + 1, blk[at]), u"orvures.dll");
  EXPECT_EQ(EngFindResource(m, 5, 6, &cb), nullptr) << "no such block";
  EXPECT_EQ(EngFindResource(m, 0, 6, &cb), nullptr);
  EngFreeModule(m);
  // The device was made with the printer handle, so it is deleted before the handle is closed.
  HostEngDeleteDevice(dev_);
  dev_ = nullptr;
  ClosePrinter(h);
}

}  // namespace
