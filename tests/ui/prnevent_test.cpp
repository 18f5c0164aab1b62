// Printer events, the driver upgrade and the system TrueType family list.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/usrreg.h"
#include "tests/ui/uitest.h"
#include "win/hostgdi.h"

namespace {

using uitest::UiTest;

// Both globals steer FakeFamilies, which is a plain function and cannot reach the fixture's
// members. Each test sets the names it needs.
std::vector<std::u16string> g_families;
bool g_enumFails = false;

int FakeFamilies(UI_TTFAMILY_ADD add, void *context) {
  if (g_enumFails) return 0;
  for (const std::u16string &f : g_families) add(f.c_str(), context);
  return 1;
}

// Replaces the system's font enumeration by the fake one for each test, so that the list does not
// depend on the fonts installed.
class PrinterEventTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    uiSetTrueTypeFamilyEnumerator(FakeFamilies);
    g_enumFails = false;
  }
  void TearDown() override {
    uiSetTrueTypeFamilyEnumerator(nullptr);
    UiTest::TearDown();
  }
  // Reads the list file as bytes. The name is the caller's to free, and a file that cannot be
  // opened gives an empty result, just as an empty file does.
  std::vector<BYTE> ListFile() {
    LPWSTR name = GetSysTTFListFileName();
    char unix[4096];
    EXPECT_TRUE(HostPathToUnix(name, unix, sizeof unix));
    free(name);
    std::ifstream in(unix, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(PrinterEventTest, FamilyListHoldsTheNamesAndItsByteCount) {
  g_families = {u"Arial", u"Courier New"};
  EXPECT_EQ(SetSystemTrueTypeFontFamilyList(), 1);
  std::vector<BYTE> file = ListFile();
  // Four bytes of count, then 19 characters of two bytes: 5 + 1 for Arial, 11 + 1 for Courier New
  // and one more zero that ends the list. The count, 38, leaves itself out.
  ASSERT_EQ(file.size(), 42u);
  DWORD n;
  memcpy(&n, file.data(), 4);
  EXPECT_EQ(n, 38u);
  std::u16string list(reinterpret_cast<const char16_t *>(file.data() + 4), 19);
  // The length is given because the text holds zeros; without it the string would end after Arial.
  EXPECT_EQ(list, std::u16string(u"Arial\0Courier New\0\0", 19));
}

// The host's own enumeration over a fonts folder holding exactly these
// files: each family once, in the order the host lists them.
TEST_F(PrinterEventTest, FamilyListComesFromTheInstalledFonts) {
  namespace fs = std::filesystem;
  const fs::path sys = "/usr/share/fonts/truetype/dejavu";
  HostGdiSetFontSource("");
  char unix[4096];
  ASSERT_TRUE(HostPathToUnix(u"C:\\WINDOWS\\Fonts", unix, sizeof unix));
  const fs::path fonts = unix;
  // Emptied first, so that the folder holds no fonts but the three copied below.
  fs::remove_all(fonts);
  fs::create_directories(fonts);
  for (const char *f : {"DejaVuSerif.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
    if (!fs::exists(sys / f)) GTEST_SKIP() << "needs the DejaVu fonts";
    fs::copy_file(sys / f, fonts / f);
  }
  HostGdiRescanFonts();
  // Drops the fake that SetUp installed, so the host's own enumeration is used.
  uiSetTrueTypeFamilyEnumerator(nullptr);
  // Returns the names without the count, after checking that the count fits the file's size. Fewer
  // than four bytes give an empty string.
  auto list = [&] {
    std::vector<BYTE> file = ListFile();
    DWORD n = 0;
    if (file.size() >= 4) memcpy(&n, file.data(), 4);
    EXPECT_EQ(file.size(), n + 4u);
    return file.size() < 4 ? std::u16string()
                           : std::u16string(reinterpret_cast<const char16_t *>(file.data() + 4), (file.size() - 4) / 2);
  };
  EXPECT_EQ(SetSystemTrueTypeFontFamilyList(), 1);
  // Three files but two names, as the bold face belongs to the DejaVu Sans family: 12 + 13
  // characters with their zeros, and the closing zero.
  EXPECT_EQ(list(), std::u16string(u"DejaVu Sans\0DejaVu Serif\0\0", 26));

  // Process attach writes it anew from a folder that changed.
  ASSERT_TRUE(fs::remove(fonts / "DejaVuSerif.ttf"));
  HostGdiRescanFonts();
  ASSERT_TRUE(DllInitialize(self_, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_TRUE(DllInitialize(self_, DLL_PROCESS_DETACH, nullptr));
  // Detaching also ended the fixture's use of the resource file and the settings DLL, so both are
  // taken up again.
  resource_startToUse(nullptr, (std::u16string(uitest::kDriverDir) + u"orvuui.dll").c_str());
  ASSERT_EQ(ddm_AccessInit(self_), 1);
  EXPECT_EQ(list(), std::u16string(u"DejaVu Sans\0\0", 13));
  HostGdiSetFontSource(nullptr);
}

TEST_F(PrinterEventTest, FamilyListTooLongOrUnreadableLeavesAnEmptyFile) {
  // In bytes 2 * 0x40001 * 2 = 1048580, just above the 1048576 of 1 MiB. A list too long still
  // counts as success; only a failed enumeration returns 0.
  g_families.assign(2, std::u16string(0x40000, u'f'));  // 2 x (0x40001) characters: over 1 MiB
  EXPECT_EQ(SetSystemTrueTypeFontFamilyList(), 1);
  EXPECT_TRUE(ListFile().empty());
  // With a short, valid name in place, only the failed enumeration can account for the empty file.
  g_families = {u"Arial"};
  g_enumFails = true;
  EXPECT_EQ(SetSystemTrueTypeFontFamilyList(), 0);
  EXPECT_TRUE(ListFile().empty());
}

TEST_F(PrinterEventTest, UpgradeRefusesBadArgumentsAndKeepsThePrinterId) {
  DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(u"C550"), nullptr};
  // Cleared before each call, so that the error read afterwards comes from that call.
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  DRIVER_UPGRADE_INFO_1 nobody{const_cast<LPWSTR>(u"nobody"), nullptr};
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&nobody)));

  HostSetUser(u"admin", TRUE);
  BYTE id[PRNID_SIZE];
  // The printer has no ID yet: the first upgrade makes one, and the second must leave the same
  // bytes.
  EXPECT_FALSE(getPRNID(printer_, id));
  EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
  ASSERT_TRUE(getPRNID(printer_, id));
  EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
  BYTE again[PRNID_SIZE];
  ASSERT_TRUE(getPRNID(printer_, again));
  EXPECT_EQ(memcmp(id, again, PRNID_SIZE), 0);
}

// The machine value "CreateProcess" of the driver's key is started at
// initialisation; a value over 260 bytes is not.
TEST_F(PrinterEventTest, InitializeStartsTheCommandOfTheDriversMachineKey) {
  HostSetUser(u"admin", TRUE);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\tools", nullptr));
  char unix[4096];
  ASSERT_TRUE(HostPathToUnix(u"C:\\tools\\setup.sh", unix, sizeof unix));
  std::string log = RootDir() + "/setup.txt";
  {
    std::ofstream s(unix);
    // The script appends its argument instead of overwriting, so a second start would show in the
    // file as well. The inner block closes the file before it is run.
    s << "#!/bin/sh\nprintf '%s' \"$1\" >> '" << log << "'\n";
  }
  ASSERT_EQ(chmod(unix, 0700), 0);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvu\\C550", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  // The second makes a value of 262 bytes.
  for (const std::u16string &arg : {std::u16string(u"set"), std::u16string(112, u'x')}) {
    // The path and the blank take 18 characters; with 112 more and the terminator that is 131, or
    // 262 bytes. The event reports success for both values, so only the script's output tells them
    // apart.
    std::u16string cmd = u"C:\\tools\\setup.sh " + arg;
    ASSERT_EQ(RegSetValueExW(k, u"CreateProcess", 0, REG_SZ, reinterpret_cast<const BYTE *>(cmd.c_str()),
                             DWORD((cmd.size() + 1) * 2)),
              ERROR_SUCCESS);
    EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"C550"), PRINTER_EVENT_INITIALIZE, 0, 0));
  }
  RegCloseKey(k);
  // The first is started and left running; wait for what it writes.
  std::string got;
  // Polls for up to about five seconds, 500 times 10 ms, and stops as soon as something has been
  // written.
  for (int i = 0; i < 500 && got.empty(); ++i) {
    std::ifstream in(log);
    got.assign(std::istreambuf_iterator<char>(in), {});
    if (got.empty()) Sleep(10);
  }
  // Leaves a wrongly started second command time to write before the file is read for good.
  Sleep(50);
  std::ifstream in(log);
  got.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(got, "set");
}

TEST_F(PrinterEventTest, InitializeBindsTheSpoolSideAndNeverFails) {
  HostSetUser(u"admin", TRUE);
  DWORD type = 0, needed = 0;
  LPWSTR value = const_cast<LPWSTR>(u"SPLUserModePrinterDriver");
  // Called without a buffer, this only asks for the size: before the event the value cannot be
  // read, afterwards its size is above zero. The second call's result is not looked at, since a
  // missing buffer may be reported as an error.
  EXPECT_NE(GetPrinterDataW(printer_, value, &type, nullptr, 0, &needed), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"C550"), PRINTER_EVENT_INITIALIZE, 0, 0));
  GetPrinterDataW(printer_, value, &type, nullptr, 0, &needed);
  EXPECT_GT(needed, 0u);
  // An unknown printer, a deletion and even a null name all return TRUE.
  EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"nobody"), PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"C550"), PRINTER_EVENT_DELETE, 0, 0));
  EXPECT_TRUE(DrvPrinterEvent(nullptr, PRINTER_EVENT_ADD_CONNECTION, 0, 0));
}

}  // namespace

namespace {

TEST_F(PrinterEventTest, AttachAndDetachLeaveNothingBehind) {
  g_families = {u"Arial"};
  EXPECT_TRUE(DllInitialize(self_, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_TRUE(DllInitialize(self_, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(DllInitialize(self_, DLL_PROCESS_DETACH, nullptr));
  // The fixture's own users of the resource file and settings DLL again.
  resource_startToUse(nullptr, (std::u16string(uitest::kDriverDir) + u"orvuui.dll").c_str());
  ASSERT_EQ(ddm_AccessInit(self_), 1);
}

}  // namespace
