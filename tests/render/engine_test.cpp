// The deliverable as the engine drives it: loaded from the driver folder of
// a printer of the sample model, a device enabled with its surface, and a
// document played through its hooks into the printer job.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "render/devdesc.h"
#include "core/km/kmplat.h"
#include "tests/render/kmfixture.h"
#include "win/hostengine.h"

namespace kmtest {
namespace {

namespace fs = std::filesystem;

TEST_F(EngineTest, ADeviceOfTheSampleModelDescribesItself) {
  dev_ = CreateDevice();
  ASSERT_NE(dev_, nullptr) << GetLastError();
  const GDIINFO *g = HostEngDeviceGdiInfo(dev_);
  const DEVINFO *i = HostEngDeviceDevInfo(dev_);
  ASSERT_TRUE(g && i);
  const DEVMODEW *dm = reinterpret_cast<const DEVMODEW *>(dm_.data());
  EXPECT_EQ(g->ulVersion, 0x400u);
  EXPECT_EQ(g->ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
  EXPECT_EQ(g->cBitsPixel, dm->dmColor == 2 ? 24u : 1u);
  EXPECT_GT(g->ulHorzRes, 0u);
  EXPECT_GT(g->szlPhysSize.cy, g->szlPhysSize.cx);  // a portrait page
  EXPECT_EQ(i->flGraphicsCaps & 0x11Fu, 0x11Fu);
  EXPECT_NE(i->hpalDefault, nullptr);
  SURFOBJ *so = HostEngDeviceSurface(dev_);
  ASSERT_NE(so, nullptr);
  EXPECT_GT(so->sizlBitmap.cx, 0);
  // The private escapes answer through the engine.
  std::vector<BYTE> back(VRD_FULL_SIZE);
  EXPECT_EQ(HostEngEscape(dev_, CTLFC_GETDEVMODE, 0, nullptr, VRD_FULL_SIZE, back.data()), 1u);
  EXPECT_EQ(memcmp(back.data(), dm_.data(), 32), 0);  // the device name leads the DEVMODE
}

TEST_F(EngineTest, ADocumentIsBracketedByItsRecords) {
  dev_ = CreateDevice();
  ASSERT_NE(dev_, nullptr) << GetLastError();
  ASSERT_TRUE(HostEngStartDoc(dev_, u"engine doc", 1));
  ASSERT_TRUE(HostEngStartPage(dev_));
  HostEngSendPage(dev_);
  ASSERT_TRUE(HostEngEndDoc(dev_, 0));
  std::vector<BYTE> b = TheJob().Bytes();
  // The job opens at the end of its empty page; the PCL XL session follows
  // the opening records.
  std::vector<int> codes = RecordCodes(b);
  EXPECT_EQ(codes, (std::vector<int>{128, 130, 150, 152, 142, 151, 153, 154, 155, 150, 152, -1}));
  const BYTE tail[] = {0xC0, 131, 0xF8, 0xFF, 0xFF, 0xC0, 129, 0xF8, 0xFF, 0xFF};
  ASSERT_GE(b.size(), sizeof tail);
  EXPECT_EQ(memcmp(b.data() + b.size() - sizeof tail, tail, sizeof tail), 0);
  for (const auto &w : TheJob().writes) EXPECT_LE(w.size(), 4096u);  // in buffer-sized pieces
}

TEST_F(EngineTest, ADeviceDisabledInsideAPageFreesItsDownloadedFonts) {
  const char *sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (access(sans, R_OK) != 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ASSERT_TRUE(km_SetSetting(dm_.data(), nullptr, 0x0011, 2));  // download TrueType, never substitute
  for (DdmID id : {7, 13, 265}) ASSERT_TRUE(km_SetSetting(dm_.data(), nullptr, id, 1)) << id;
  ASSERT_TRUE(km_SetSetting(dm_.data(), nullptr, 262, 9));
  // A device that goes away inside its page, without SendPage or EndDoc:
  // the engine blocks it leaves behind, with and without a text download.
  auto leftBehind = [&](bool text) -> size_t {
    const size_t before = HostEngLiveBlocks();
    HOSTENG_DEVICE *dev = CreateDevice();
    EXPECT_NE(dev, nullptr) << GetLastError();
    if (!dev) return 0;
    EXPECT_TRUE(HostEngStartDoc(dev, u"fonts", 1));
    EXPECT_TRUE(HostEngStartPage(dev));
    if (text) {
      const size_t beforeText = HostEngLiveBlocks();
      EXPECT_TRUE(HostEngText(dev, sans, 80, 300, 400, u"Abc", 3, 0));
      EXPECT_GT(HostEngLiveBlocks(), beforeText);  // the download cache holds the font
    }
    HostEngDeleteDevice(dev);
    return HostEngLiveBlocks() - before;
  };
  const size_t plain = leftBehind(false);
  EXPECT_EQ(leftBehind(true), plain);
}

TEST_F(EngineTest, ApplicationMarginsBehindTheDevmodeAreTakenOff) {
  // Setting 387 on and ten more bytes counted in dmDriverExtra: the paper
  // number and the left, right, top and bottom margins.
  ASSERT_TRUE(km_SetSetting(dm_.data(), nullptr, 387, 1));
  DEVMODEW *dm = reinterpret_cast<DEVMODEW *>(dm_.data());
  dm->dmDriverExtra = static_cast<WORD>(VRD_DRIVER_EXTRA + APPMARGIN_SIZE);
  dm->dmOrientation = 1;
  const WORD app[5] = {static_cast<WORD>(dm->dmPaperSize), 100, 200, 300, 400};
  memcpy(dm_.data() + VRD_DEVMODE_SIZE, app, sizeof app);
  dev_ = CreateDevice();
  ASSERT_NE(dev_, nullptr) << GetLastError();
  const GDIINFO *g = HostEngDeviceGdiInfo(dev_);
  LONG r = dm->dmPrintQuality > 0 ? dm->dmPrintQuality : 600;
  EXPECT_EQ(g->ptlPhysOffset.x, w40c_Round(100, r, 254));
  EXPECT_EQ(g->ptlPhysOffset.y, w40c_Round(300, r, 254));
  // The device keeps a DEVMODE of the driver's own size.
  std::vector<BYTE> back(VRD_FULL_SIZE);
  ASSERT_EQ(HostEngEscape(dev_, CTLFC_GETDEVMODE, 0, nullptr, VRD_FULL_SIZE, back.data()), 1u);
  EXPECT_EQ(reinterpret_cast<DEVMODEW *>(back.data())->dmDriverExtra, VRD_DRIVER_EXTRA);
}

TEST_F(EngineTest, AModelFileThatCannotBeOpenedFailsTheDevice) {
  fs::remove(fs::path(RootDir()) / "driver-src" / "ORVUC550.DDD");
  char unix[4096];
  ASSERT_TRUE(HostPathToUnix(u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\ORVUC550.DDD", unix, sizeof unix));
  fs::remove(unix);
  EXPECT_EQ(CreateDevice(), nullptr);
  dev_ = CreateDevice();  // the model-file semaphore was given back: a second try fails the same way
  EXPECT_EQ(dev_, nullptr);
}

}  // namespace
}  // namespace kmtest
