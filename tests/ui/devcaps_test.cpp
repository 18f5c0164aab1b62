// Device capabilities on the sample model: every index, the two-pass size
// protocol of the lists, and the answers without a model file.
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/ui/uitest.h"

namespace {

using uitest::UiTest;

class DevCapsTest : public UiTest {
 protected:
  DWORD Cap(WORD index, void *out = nullptr, PDEVMODEW dm = nullptr) {
    return DrvDeviceCapabilities(printer_, nullptr, index, out, dm);
  }
};

TEST_F(DevCapsTest, ScalarCapabilities) {
  struct Case {
    WORD index;
    DWORD want;
  } cases[] = {{DC_SIZE, 220},       {DC_EXTRA, 1312},    {DC_VERSION, 0x401}, {DC_DRIVER, 0x1004},
               {DC_TRUETYPE, 6},     {DC_ORIENTATION, 90}, {DC_COPIES, 999},    {DC_COLLATE, GDI_ERROR},
               {19, GDI_ERROR},      {100, GDI_ERROR},    {DC_ENUMRESOLUTIONS, 1}};
  for (const Case &c : cases) EXPECT_EQ(Cap(c.index), c.want) << c.index;
  LONG resolutions[4] = {-1, -1, -1, -1};
  EXPECT_EQ(Cap(DC_ENUMRESOLUTIONS, resolutions), 1u);
  EXPECT_EQ(resolutions[0], 600);
  EXPECT_EQ(resolutions[1], 600);
  EXPECT_EQ(resolutions[2], -1);
  DWORD duplex = Cap(DC_DUPLEX);
  EXPECT_TRUE(duplex == 0 || duplex == 1);
  std::vector<BYTE> dm = PrinterDevmode();
  EXPECT_EQ(Cap(DC_FIELDS), reinterpret_cast<DEVMODEW *>(dm.data())->dmFields);
  WCHAR deps[4] = {u'x', u'y', 0, 0};
  EXPECT_EQ(Cap(DC_FILEDEPENDENCIES, deps), 0u);
  EXPECT_EQ(deps[0], 0);
}

// The host keeps the folders it found; a driver folder moved out of the
// host root and linked back in its place is not read through the link,
// and once put back it is read again.
TEST_F(DevCapsTest, DriverFolderLinkedInFromOutsideIsNotRead) {
  namespace fs = std::filesystem;
  // Once the freshly copied model files are past the moment a change can be
  // told by their times, the model read is kept: the look after the link
  // must not take the kept one.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_EQ(Cap(DC_PAPERS), 5u);
  ASSERT_EQ(Cap(DC_PAPERS), 5u);
  char unix[4096];
  ASSERT_TRUE(HostPathToUnix(u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3", unix, sizeof unix));
  const fs::path folder = unix;
  hosttest::TempRoot outside;
  const fs::path moved = fs::path(outside.dir()) / "3";
  fs::rename(folder, moved);
  fs::create_directory_symlink(moved, folder);
  EXPECT_EQ(Cap(DC_PAPERS), GDI_ERROR);
  fs::remove(folder);
  fs::rename(moved, folder);
  EXPECT_EQ(Cap(DC_PAPERS), 5u);
}

TEST_F(DevCapsTest, WithoutModelFileTheFallbacksAnswer) {
  HANDLE none = reinterpret_cast<HANDLE>(0x1234);
  EXPECT_EQ(DrvDeviceCapabilities(none, nullptr, DC_COPIES, nullptr, nullptr), 999u);
  EXPECT_EQ(DrvDeviceCapabilities(none, nullptr, DC_SIZE, nullptr, nullptr), 220u);
  EXPECT_EQ(DrvDeviceCapabilities(none, nullptr, DC_EXTRA, nullptr, nullptr), 1312u);
  EXPECT_EQ(DrvDeviceCapabilities(none, nullptr, DC_FIELDS, nullptr, nullptr), 0x1FF13u);
  EXPECT_EQ(DrvDeviceCapabilities(none, nullptr, DC_PAPERS, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(DrvDeviceCapabilities(none, nullptr, DC_BINS, nullptr, nullptr), GDI_ERROR);
}

TEST_F(DevCapsTest, PaperListsInTwoPasses) {
  ASSERT_EQ(Cap(DC_PAPERS), 5u) << "the paper option's items, the user-defined one included";
  ASSERT_EQ(Cap(DC_PAPERSIZE), 5u);
  ASSERT_EQ(Cap(DC_PAPERNAMES), 5u);
  std::vector<WORD> forms(6, 0xEEEE);
  EXPECT_EQ(Cap(DC_PAPERS, forms.data()), 5u);
  EXPECT_EQ(forms, (std::vector<WORD>{9, 1, 5, 11, 0, 0xEEEE})) << "built-in forms; the user size has none yet";
  std::vector<LONG> sizes(12, -7);
  EXPECT_EQ(Cap(DC_PAPERSIZE, sizes.data()), 5u);
  EXPECT_EQ(sizes, (std::vector<LONG>{2100, 2970, 2159, 2794, 2159, 3556, 1480, 2100, 0, 0, -7, -7}));
  std::vector<WCHAR> names(64 * 5 + 1, u'#');
  EXPECT_EQ(Cap(DC_PAPERNAMES, names.data()), 5u);
  EXPECT_EQ(std::u16string(names.data()), u"A4");
  EXPECT_EQ(std::u16string(names.data() + 64), u"Letter");
  EXPECT_EQ(std::u16string(names.data() + 192), u"A5");
  EXPECT_EQ(names[64 * 5], u'#');
  // Extents: smallest and largest width and length, each on its own.
  EXPECT_EQ(Cap(DC_MINEXTENT), 0u) << "the user size without a form counts as 0 x 0";
  EXPECT_EQ(Cap(DC_MAXEXTENT), DWORD(3556) << 16 | 2159);
}

// Printer initialisation adds the user-defined paper's form under the name
// the sheets use: the lists then give that form and its size.
TEST_F(DevCapsTest, UserPaperFindsTheFormThatInitialisationAdded) {
  HostSetUser(u"admin", TRUE);  // the spooler installs the printer
  ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"C550"), PRINTER_EVENT_INITIALIZE, 0, 0));
  std::vector<WORD> forms(5, 0);
  ASSERT_EQ(Cap(DC_PAPERS, forms.data()), 5u);
  EXPECT_NE(forms[4], 0) << "the user size has its form";
  std::vector<LONG> sizes(10, -7);
  ASSERT_EQ(Cap(DC_PAPERSIZE, sizes.data()), 5u);
  EXPECT_EQ(sizes[8], 2100);
  EXPECT_EQ(sizes[9], 2970);
  EXPECT_EQ(Cap(DC_MINEXTENT), DWORD(2100) << 16 | 1480);
}

TEST_F(DevCapsTest, CallersDevmodeIsMergedFirst) {
  std::vector<BYTE> dm = PrinterDevmode();
  auto *d = reinterpret_cast<DEVMODEW *>(dm.data());
  d->dmFields = DM_ORIENTATION;  // a DEVMODE that says less
  DWORD fields = Cap(DC_FIELDS, nullptr, d);
  EXPECT_NE(fields, GDI_ERROR);
  EXPECT_TRUE(fields & DM_ORIENTATION);
}

#ifdef ORVU_HAVE_UICONST
// The sample's constraints grey no tray: every bin of the option is listed.
TEST_F(DevCapsTest, BinsInTwoPasses) {
  ASSERT_EQ(Cap(DC_BINS), 4u);
  ASSERT_EQ(Cap(DC_BINNAMES), 4u);
  std::vector<WORD> bins(5, 0xEEEE);
  std::vector<WCHAR> names(24 * 4 + 1, u'#');
  EXPECT_EQ(Cap(DC_BINS, bins.data()), 4u);
  EXPECT_EQ(Cap(DC_BINNAMES, names.data()), 4u);
  EXPECT_EQ(bins, (std::vector<WORD>{7, 4, 1, 2, 0xEEEE}));
  EXPECT_EQ(std::u16string(names.data()), u"Automatically Select");
  EXPECT_EQ(std::u16string(names.data() + 24), u"Tray 1 (Bypass)");
  EXPECT_EQ(names[24 * 4], u'#');
}
#endif

}  // namespace
