// Printers in the registry store: set-up, handles and their rights,
// GetPrinterW and EnumPrintersW/A, printer data, drivers.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

// Set as the last error before a call that should fail, so the code read afterwards must have come
// from that call and not from an earlier one.
constexpr DWORD kSentinel = 0xDEADBEEF;

// Gives each test an installed driver and one printer, "Office", that uses it. Tests reach the
// printer through Open, whose handles TearDown closes.
class PrinterTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    src_ = RootDir() + "/build-bin";
    std::filesystem::create_directories(src_);
    // Each source file holds "file " and its own name, so model.ddd reads "file model.ddd". The
    // linked-install test compares against that text later.
    for (const char *f : {"orvukm.so", "orvuui.so", "model.ddd", "orvures.dll.res"})
      std::ofstream(src_ + "/" + f) << "file " << f;
    // The structure stays in the fixture so that a test can copy it and change a field or two. Its
    // sourceDir points into src_, which must therefore stay unchanged while the structure or a
    // copy is in use.
    HOST_DRIVER_W &d = driver_;
    d.pName = u"Orvu Colour";
    d.sourceDir = src_.c_str();
    d.pDriverPath = u"orvukm.dll";
    d.pDataFile = u"model.ddd";
    d.pConfigFile = u"orvuui.dll";
    // The written \0 and the literal's own terminator together make the double null that ends a
    // list of strings.
    d.pDependentFiles = u"orvures.dll.res\0";
    d.pMonitorName = u"ORVULM";
    ASSERT_TRUE(HostInstallDriver(&d)) << GetLastError();
    // The driver has to be in place by now, since adding a printer with an unknown driver fails.
    HOST_PRINTER_W p{};
    p.pPrinterName = u"Office";
    p.pPortName = u"LPT1:";
    p.pDriverName = u"Orvu Colour";
    p.pComment = u"second floor";
    ASSERT_TRUE(HostAddPrinter(&p)) << GetLastError();
  }
  void TearDown() override {
    // A test that closes a handle itself must take it out of open_ first, or it would be closed a
    // second time here.
    for (HANDLE h : open_) ClosePrinter(h);
  }
  // Gives null on failure and leaves the last error as OpenPrinterW set it, so the caller can
  // check the code straight away. Only handles that did open are remembered for TearDown.
  HANDLE Open(ACCESS_MASK access, LPCWSTR name = u"Office") {
    PRINTER_DEFAULTSW d{nullptr, nullptr, access};
    HANDLE h = nullptr;
    SetLastError(kSentinel);
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, &d)) return nullptr;
    open_.push_back(h);
    return h;
  }
  std::string src_;
  HOST_DRIVER_W driver_{};  // the driver SetUp installed
  std::vector<HANDLE> open_;
};

// Turns a null pointer into visible text, so that a missing string fails a comparison with a
// readable message instead of crashing the test.
std::u16string S(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// Looks at the registry and the disk directly instead of asking the spooler calls, so the storage
// layout itself is pinned down.
TEST_F(PrinterTest, KeptWhereWindowsKeepsThem) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office", 0,
                          KEY_READ, &k),
            ERROR_SUCCESS);
  WCHAR buf[64];
  // The size is in bytes, 128 for these 64 characters, as the registry calls count it.
  DWORD cb = sizeof buf, type = 0;
  ASSERT_EQ(RegQueryValueExW(k, u"Printer Driver", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &cb), ERROR_SUCCESS);
  EXPECT_EQ(S(buf), u"Orvu Colour");
  HKEY data = nullptr;
  // The key for the driver's data is there as soon as the printer is added, before anything has
  // been written to it.
  EXPECT_EQ(RegOpenKeyExW(k, u"PrinterDriverData", 0, KEY_READ, &data), ERROR_SUCCESS);
  RegCloseKey(data);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\"
                          u"Orvu Colour",
                          0, KEY_READ, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // The deliverable went in under its Linux name, the rest as named.
  std::string dir = RootDir() + "/c/WINDOWS/system32/spool/drivers/x64/3/";
  for (const char *f : {"orvukm.so", "orvuui.so", "model.ddd", "orvures.dll.res"})
    EXPECT_TRUE(std::filesystem::exists(dir + f)) << f;
}

TEST_F(PrinterTest, SetUpRefusesBadNamesDuplicatesAndUnknownDrivers) {
  // Each row breaks one thing. The first four name a driver that exists, so only the printer name
  // can be at fault; the last has a free, valid name, so only the driver can.
  struct Case {
    LPCWSTR name, driver;
    DWORD error;
  } cases[] = {
      {u"a\\b", u"Orvu Colour", ERROR_INVALID_PRINTER_NAME},
      {u"tab\there", u"Orvu Colour", ERROR_INVALID_PRINTER_NAME},
      {u"", u"Orvu Colour", ERROR_INVALID_PRINTER_NAME},
      {u"office", u"Orvu Colour", ERROR_PRINTER_ALREADY_EXISTS},  // names compare without case
      {u"Other", u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
  };
  for (const Case &c : cases) {
    HOST_PRINTER_W p{};
    p.pPrinterName = c.name;
    p.pDriverName = c.driver;
    SetLastError(kSentinel);
    // PrintToString is needed because a UTF-16 string has no stream output of its own; it also
    // shows the tab in a readable form.
    EXPECT_FALSE(HostAddPrinter(&p)) << testing::PrintToString(S(c.name));
    EXPECT_EQ(GetLastError(), c.error) << testing::PrintToString(S(c.name));
  }
  // Opening applies the name rule too: a backslash gives the invalid-name error, and the handle
  // variable is left null.
  HANDLE h = nullptr;
  SetLastError(kSentinel);
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"..\\Office"), &h, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(h, nullptr);

  // The source directory is real, so the path in the driver's file name is what gets refused. The
  // code is ERROR_INVALID_NAME, not the printer-name error used above.
  HOST_DRIVER_W d{};
  d.pName = u"Evil";
  d.sourceDir = src_.c_str();
  d.pDriverPath = u"..\\..\\orvukm.dll";
  SetLastError(kSentinel);
  EXPECT_FALSE(HostInstallDriver(&d));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
}

// A driver whose source files stay (a build's own) is linked in, once or
// installed again, and what the host writes to its files never reaches them.
TEST_F(PrinterTest, ALinkedInstallSharesTheSourceFilesButNotWritesToThem) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(RootDir()) / "c/WINDOWS/system32/spool/drivers/x64/3";
  // The copy keeps the file names of the driver SetUp installed. The first round therefore
  // replaces plain copies with links, and the second installs over links that already lead to the
  // source.
  HOST_DRIVER_W d = driver_;
  d.pName = u"Orvu Linked";
  d.linkFiles = TRUE;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(HostInstallDriver(&d)) << GetLastError();
    // equivalent() asks whether both paths lead to the same file on disk, so a copy with equal
    // bytes would not pass.
    for (const char *f : {"orvukm.so", "orvuui.so", "model.ddd", "orvures.dll.res"})
      EXPECT_TRUE(fs::equivalent(dir / f, fs::path(src_) / f)) << f;
    // No file with a .part ending may remain in the driver directory after an install, whether it
    // was the first or a repeat.
    for (const auto &e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().extension(), ".part") << "round " << round << ": " << e.path();
  }
  // Truncating is the hardest case: done through the link, it would empty the source file before a
  // single byte was written.
  HANDLE h = CreateFileW(u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\model.ddd", GENERIC_WRITE, 0, nullptr,
                         TRUNCATE_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "changed", 7, &n, nullptr));
  CloseHandle(h);
  // The source must still have its 14 bytes, while the installed file has become a separate one
  // holding just the 7 bytes of "changed".
  std::ifstream in(src_ + "/model.ddd");
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(source, "file model.ddd");
  EXPECT_FALSE(fs::equivalent(dir / "model.ddd", fs::path(src_) / "model.ddd"));
  EXPECT_EQ(fs::file_size(dir / "model.ddd"), 7u);
}

// Rights are settled when the handle is opened, from the user's administrator flag and the access
// asked for. Asking for nothing opens, GENERIC_READ needs no administrator, GENERIC_ALL does, and
// a bit that is no printer right is refused even to an administrator.
TEST_F(PrinterTest, OpenGrantsAdministerOnlyToAdministrators) {
  struct Case {
    BOOL admin;
    ACCESS_MASK want;
    bool opens;
  } cases[] = {
      {FALSE, PRINTER_ACCESS_USE, true},     {FALSE, 0, true},
      {FALSE, PRINTER_ALL_ACCESS, false},    {FALSE, PRINTER_ACCESS_ADMINISTER, false},
      {FALSE, GENERIC_ALL, false},           {FALSE, GENERIC_READ, true},
      {TRUE, PRINTER_ALL_ACCESS, true},      {TRUE, 0x00000100 /* not a printer right */, false},
  };
  for (const Case &c : cases) {
    // The user must be set before Open, because each row tests what that user is given at opening.
    HostSetUser(u"tester", c.admin);
    HANDLE h = Open(c.want);
    EXPECT_EQ(h != nullptr, c.opens) << c.admin << " " << std::hex << c.want;
    if (!h) {
      // Open put the sentinel in place before its call, so this code comes from the refused open.
      EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
  }
}

// The same administrator opens both handles, so what differs is the access each handle was opened
// with, not who holds it.
TEST_F(PrinterTest, WritingPrinterDataNeedsAdministerAccess) {
  HostSetUser(u"boss", TRUE);
  HANDLE all = Open(PRINTER_ALL_ACCESS);
  HANDLE use = Open(PRINTER_ACCESS_USE);
  ASSERT_TRUE(all && use);
  BYTE v[3] = {1, 2, 3};
  EXPECT_EQ(SetPrinterDataW(use, const_cast<LPWSTR>(u"Blob"), REG_BINARY, v, 3), DWORD(ERROR_ACCESS_DENIED));
  // Blob does not exist yet, so getting "access denied" instead of "not found" shows that the
  // right is checked before the value is looked up.
  EXPECT_EQ(DeletePrinterDataW(use, const_cast<LPWSTR>(u"Blob")), DWORD(ERROR_ACCESS_DENIED));
  ASSERT_EQ(SetPrinterDataW(all, const_cast<LPWSTR>(u"Blob"), REG_BINARY, v, 3), DWORD(ERROR_SUCCESS));

  // Anyone with a handle reads; the size protocol as the registry gives it.
  DWORD type = 0, need = 0;
  BYTE out[3] = {};
  // With no buffer the call still reports the size, but returns ERROR_MORE_DATA, unlike
  // GetPrinterW, which fails with ERROR_INSUFFICIENT_BUFFER. Two bytes for a three-byte value fail
  // the same way.
  EXPECT_EQ(GetPrinterDataW(use, const_cast<LPWSTR>(u"Blob"), &type, nullptr, 0, &need), DWORD(ERROR_MORE_DATA));
  EXPECT_EQ(need, 3u);
  EXPECT_EQ(GetPrinterDataW(use, const_cast<LPWSTR>(u"Blob"), &type, out, 2, &need), DWORD(ERROR_MORE_DATA));
  EXPECT_EQ(GetPrinterDataW(use, const_cast<LPWSTR>(u"Blob"), &type, out, 3, &need), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // Checking the last byte shows that the value arrived to its end.
  EXPECT_EQ(out[2], 3);
  // Stored where the driver's data lives.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office\\PrinterDriverData", 0,
                          KEY_READ, &k),
            ERROR_SUCCESS);
  // With every output null the query just tells whether the value exists.
  EXPECT_EQ(RegQueryValueExW(k, u"Blob", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(k);

  EXPECT_EQ(DeletePrinterDataW(all, const_cast<LPWSTR>(u"Blob")), DWORD(ERROR_SUCCESS));
  // The deletion made through one handle is seen at once through the other, as both read the same
  // stored value.
  EXPECT_EQ(GetPrinterDataW(use, const_cast<LPWSTR>(u"Blob"), &type, out, 3, &need), DWORD(ERROR_FILE_NOT_FOUND));
}

// Text set through the A call is stored as UTF-16, and each reading call reports sizes in its own
// encoding.
TEST_F(PrinterTest, AnsiPrinterDataConvertsStrings) {
  HostSetUser(u"boss", TRUE);
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  ASSERT_TRUE(h);
  char text[] = "caf\xe9";  // 1252
  // Five bytes: four characters and the terminator.
  ASSERT_EQ(SetPrinterDataA(h, const_cast<LPSTR>("Note"), REG_SZ, reinterpret_cast<LPBYTE>(text), 5),
            DWORD(ERROR_SUCCESS));
  WCHAR w[8] = {};
  DWORD type = 0, need = 0;
  ASSERT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Note"), &type, reinterpret_cast<LPBYTE>(w), sizeof w, &need),
            DWORD(ERROR_SUCCESS));
  // The same five characters take two bytes each once stored wide.
  EXPECT_EQ(need, 10u);
  EXPECT_EQ(S(w), u"caf\u00e9");
  char a[8] = {};
  // The A call counts converted bytes, not the ten stored ones: four are too few for the text with
  // its terminator, five are enough.
  EXPECT_EQ(GetPrinterDataA(h, const_cast<LPSTR>("Note"), &type, reinterpret_cast<LPBYTE>(a), 4, &need),
            DWORD(ERROR_MORE_DATA));
  EXPECT_EQ(need, 5u);
  ASSERT_EQ(GetPrinterDataA(h, const_cast<LPSTR>("Note"), &type, reinterpret_cast<LPBYTE>(a), 5, &need),
            DWORD(ERROR_SUCCESS));
  EXPECT_STREQ(a, text);
}

TEST_F(PrinterTest, StaleAndForeignHandlesAreRefused) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  ASSERT_TRUE(h);
  // The test closes this handle itself, so TearDown must not see it again.
  open_.clear();
  ASSERT_TRUE(ClosePrinter(h));
  int local = 0;
  // Three kinds of bad handle: one already closed, one that points at an ordinary variable, and
  // null. Each must be recognised as no printer handle by every call below.
  for (HANDLE bad : {h, static_cast<HANDLE>(&local), static_cast<HANDLE>(nullptr)}) {
    DWORD need = 0;
    BYTE buf[512];
    SetLastError(kSentinel);
    EXPECT_FALSE(GetPrinterW(bad, 2, buf, sizeof buf, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The printer data calls return their error code directly, where the others return FALSE and
    // set the last error.
    EXPECT_EQ(GetPrinterDataW(bad, const_cast<LPWSTR>(u"x"), nullptr, buf, 4, &need), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetPrinterDriverW(bad, nullptr, 1, buf, sizeof buf, &need));
    EXPECT_FALSE(ClosePrinter(bad));
  }
}

TEST_F(PrinterTest, GetPrinterLevelsAndSizeProtocol) {
  // Opened in capitals to show that lookup ignores case while the answer keeps the stored
  // spelling.
  HANDLE h = Open(PRINTER_ACCESS_USE, u"OFFICE");
  ASSERT_TRUE(h);
  // Each level is asked three times: with no buffer to learn the size, with one byte too few, and
  // with exactly the size reported. The short call must report the same size again.
  for (DWORD level : {1u, 2u, 4u, 5u}) {
    DWORD need = 0;
    SetLastError(kSentinel);
    ASSERT_FALSE(GetPrinterW(h, level, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(need + 1);
    DWORD again = 0;
    EXPECT_FALSE(GetPrinterW(h, level, buf.data(), need - 1, &again)) << level;
    EXPECT_EQ(again, need);
    ASSERT_TRUE(GetPrinterW(h, level, buf.data(), need, &again)) << level;
    if (level == 2) {
      auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(buf.data());
      EXPECT_EQ(S(pi->pPrinterName), u"Office");  // the stored name, not the one asked with
      EXPECT_EQ(S(pi->pPortName), u"LPT1:");
      EXPECT_EQ(S(pi->pDriverName), u"Orvu Colour");
      EXPECT_EQ(S(pi->pComment), u"second floor");
      EXPECT_EQ(pi->Attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL));
    }
    if (level == 5) {
      EXPECT_EQ(S(reinterpret_cast<PRINTER_INFO_5W *>(buf.data())->pPortName), u"LPT1:");
    }
    if (level == 1) {
      EXPECT_EQ(S(reinterpret_cast<PRINTER_INFO_1W *>(buf.data())->pName), u"Office");
    }
  }
  // An unknown level must be reported as such even though the buffer is tiny; a complaint about
  // its size would send the caller into a pointless retry.
  DWORD need = 0;
  BYTE buf[8];
  SetLastError(kSentinel);
  EXPECT_FALSE(GetPrinterW(h, 3, buf, sizeof buf, &need));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(PrinterTest, EnumPrintersWideAndAnsi) {
  HOST_PRINTER_W p{};
  p.pPrinterName = u"Lab";
  p.pPortName = u"FILE:";
  p.pDriverName = u"Orvu Colour";
  ASSERT_TRUE(HostAddPrinter(&p));
  DWORD need = 0, n = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &need, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // One buffer takes the structures and the strings they point to, so the reported size covers
  // both.
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), need, &need, &n));
  ASSERT_EQ(n, 2u);
  auto *w = reinterpret_cast<PRINTER_INFO_4W *>(buf.data());
  std::vector<std::u16string> names = {S(w[0].pPrinterName), S(w[1].pPrinterName)};
  // Sorted first, so the test does not depend on the order in which printers are listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Lab", u"Office"}));

  ASSERT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &need, &n));
  std::vector<BYTE> abuf(need);
  ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, abuf.data(), need, &need, &n));
  ASSERT_EQ(n, 2u);
  auto *a = reinterpret_cast<PRINTER_INFO_5A *>(abuf.data());
  for (DWORD i = 0; i < n; ++i) {
    // The strings must lie inside the caller's buffer. These checks stop the test before a stray
    // pointer is read as text.
    ASSERT_GE(reinterpret_cast<BYTE *>(a[i].pPortName), abuf.data());
    ASSERT_LT(reinterpret_cast<BYTE *>(a[i].pPortName), abuf.data() + abuf.size());
    // Ports are matched by printer name, which also shows that the converted strings stayed with
    // their own entries.
    EXPECT_STREQ(a[i].pPortName, std::string(a[i].pPrinterName) == "Lab" ? "FILE:" : "LPT1:");
  }
}

TEST_F(PrinterTest, DriverLevelsGiveFullPaths) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  ASSERT_TRUE(h);
  DWORD need = 0;
  ASSERT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need));
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buf.data(), need, &need));
  auto *d = reinterpret_cast<DRIVER_INFO_3W *>(buf.data());
  const std::u16string dir = u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\";
  EXPECT_EQ(d->cVersion, 3u);
  EXPECT_EQ(S(d->pName), u"Orvu Colour");
  EXPECT_EQ(S(d->pEnvironment), u"Windows x64");
  EXPECT_EQ(S(d->pDriverPath), dir + u"orvukm.dll");
  EXPECT_EQ(S(d->pDataFile), dir + u"model.ddd");
  EXPECT_EQ(S(d->pConfigFile), dir + u"orvuui.dll");
  EXPECT_EQ(S(d->pDependentFiles), dir + u"orvures.dll.res");
  // The file name has 15 characters, so dir.size() + 15 is its own terminator and the next
  // position holds the second null that closes the list.
  EXPECT_EQ(d->pDependentFiles[dir.size() + 15 + 1], 0);  // the list ends
  EXPECT_EQ(S(d->pMonitorName), u"ORVULM");

  ASSERT_FALSE(GetPrinterDriverA(h, nullptr, 2, nullptr, 0, &need));
  std::vector<BYTE> abuf(need);
  // The size was asked for with a null environment and is used here with the name spelled out;
  // both mean the same one.
  ASSERT_TRUE(GetPrinterDriverA(h, const_cast<LPSTR>("Windows x64"), 2, abuf.data(), need, &need));
  EXPECT_STREQ(reinterpret_cast<DRIVER_INFO_2A *>(abuf.data())->pDataFile,
               "C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\model.ddd");

  SetLastError(kSentinel);
  EXPECT_FALSE(GetPrinterDriverW(h, const_cast<LPWSTR>(u"Windows NT x86"), 1, buf.data(), need, &need));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ENVIRONMENT));
  // The last error still holds the environment code from the call above, so the different code
  // expected next must come from this one.
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 4, buf.data(), need, &need));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

}  // namespace
