/*
 * Runs the printer helper calls against an emulated spooler and registry, checking results through
 * the ordinary printer-data and registry functions. The tests cover three jobs: giving a printer a
 * lasting identifier, removing per-user keys named after identifiers, and listing a driver's
 * dependent files. The identifier links the first two, since it is stored as printer data and then
 * serves as the name of a key under the user root. Each test starts from a reset spooler with two
 * printers, PS1 and PS2.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvpshelp.h"
#include "tests/support/pstestutil.h"
#include "tests/support/hosttest.h"
#include "win/hostspool.h"

namespace {

// Supplies the two printers and small readers and writers for the stored identifier and the user
// keys. The spooler must be reset before the printers are added, or the reset would drop them
// again.
class HelperTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    HostSetRunAsSystem(TRUE);
    for (const char16_t *p : {u"PS1", u"PS2"}) ASSERT_TRUE(HostSpoolAddPrinter(p, u"USB001", u"Tarvo PS"));
  }
  // Undoes the setting made in SetUp so that it does not carry over into a later test.
  void TearDown() override { HostSetRunAsSystem(FALSE); }
  // Reads at most 63 bytes into a zeroed 64-byte buffer, so the text ends in a NUL even if the
  // stored data has none. A missing value gives an empty string.
  static std::string StoredId(const char *printer) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterA(const_cast<char *>(printer), &h, nullptr));
    char id[64] = {};
    DWORD type = 0, needed = 0;
    DWORD rc = GetPrinterDataA(h, const_cast<char *>("OEMPrinterID"), &type, reinterpret_cast<BYTE *>(id), 63, &needed);
    ClosePrinter(h);
    return rc == ERROR_SUCCESS ? std::string(id) : std::string();
  }
  // ASSERT_EQ needs a void function and leaves only this helper when it fails; the calling test
  // runs on.
  static void UserKey(const std::string &name) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (kKvpsUserRoot + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static bool UserKeyExists(const std::string &name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (kKvpsUserRoot + name).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
      return false;
    RegCloseKey(k);
    return true;
  }
};

TEST_F(HelperTest, IdentifierIsMadeOnceAndKeptAfterwards) {
  ASSERT_TRUE(KvpsCreatePRNID("PS1", nullptr));
  std::string first = StoredId("PS1");
  ASSERT_EQ(first.size(), 36u);
  UUID u{};
  // A zeroed UUID asks for the identifier: the call fills it in from the one already stored. Since
  // first was read before this call, the match shows that no second identifier was made.
  ASSERT_TRUE(KvpsCreatePRNID("PS1", &u));
  RPC_CSTR text = nullptr;
  UuidToStringA(&u, &text);
  EXPECT_EQ(first, reinterpret_cast<char *>(text));
  RpcStringFreeA(&text);
  EXPECT_FALSE(KvpsCreatePRNID(nullptr, &u));
  EXPECT_FALSE(KvpsCreatePRNID("nobody", &u));
}

TEST_F(HelperTest, CallersUuidIsStoredAsGiven) {
  // A UUID that is not zero goes the other way: it is stored as the printer's identifier and comes
  // back unchanged.
  UUID mine = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  UUID in = mine;
  ASSERT_TRUE(KvpsCreatePRNID("PS2", &in));
  EXPECT_EQ(StoredId("PS2"), "12345678-9abc-def0-0102-030405060708");
  EXPECT_TRUE(IsEqualGUID(in, mine));
}

TEST_F(HelperTest, GarbageKeepsKeysOfExistingPrintersAndDeletesTheRest) {
  ASSERT_TRUE(KvpsCreatePRNID("PS1", nullptr));
  ASSERT_TRUE(KvpsCreatePRNID("PS2", nullptr));
  const std::string a = StoredId("PS1"), b = StoredId("PS2");
  // Two stale keys that follow each other in the enumeration.
  for (const std::string &k : {a, b, std::string("aaaa-stale-1"), std::string("aaaa-stale-2")}) UserKey(k);
  // With no name, the keys that match no printer's identifier go, here 2 of 4. Removing a key
  // moves the later ones down in the enumeration, so a loop that steps its index after each
  // deletion would pass over the second stale key.
  EXPECT_EQ(KvpsGarbageUserPrinterData(nullptr), 2u);
  EXPECT_TRUE(UserKeyExists(a));
  EXPECT_TRUE(UserKeyExists(b));
  EXPECT_FALSE(UserKeyExists("aaaa-stale-1"));
  EXPECT_FALSE(UserKeyExists("aaaa-stale-2"));
  // By name: that printer's key goes.
  EXPECT_EQ(KvpsGarbageUserPrinterData("PS1"), 1u);
  // PS1 still exists, so a call by name removes the key even of a live printer, and leaves that of
  // PS2 alone.
  EXPECT_FALSE(UserKeyExists(a));
  EXPECT_TRUE(UserKeyExists(b));
}

TEST_F(HelperTest, IdentifierThatIsNoUuidDeletesNothing) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterA(const_cast<char *>("PS1"), &h, &all));
  // The stored identifier becomes part of a registry path, so text that is not a UUID must be
  // turned down before it is used as a key name.
  const char bad[] = "..";
  ASSERT_EQ(SetPrinterDataA(h, const_cast<char *>("OEMPrinterID"), REG_SZ,
                            reinterpret_cast<BYTE *>(const_cast<char *>(bad)), sizeof bad),
            DWORD(ERROR_SUCCESS));
  ClosePrinter(h);
  UserKey("keep");
  EXPECT_EQ(KvpsGarbageUserPrinterData("PS1"), 0u);
  EXPECT_TRUE(UserKeyExists("keep"));
}

TEST_F(HelperTest, DependentFilesAreCopiedWithTheirFinalEmptyString) {
  // The literal's own closing NUL follows the last \0 and makes the empty string that ends the
  // file list.
  ASSERT_TRUE(pstest::InstallDriver(RootDir() + "/drv", u"Tarvo PS5", u"orvupsk.dll\0orvupse.cfg\0")) << GetLastError();
  HOST_PRINTER_W p{};
  p.pPrinterName = u"PS5";
  p.pPortName = u"USB005";
  p.pDriverName = u"Tarvo PS5";
  ASSERT_TRUE(HostAddPrinter(&p)) << GetLastError();
  char buf[512];
  // Filling the buffer with 'x' means the closing empty string must come from the call itself.
  // Over a zeroed buffer the loop below would stop even if it were missing.
  std::memset(buf, 'x', sizeof buf);
  ASSERT_TRUE(KvpsEnumDependentFiles("PS5", buf));
  std::vector<std::string> names;
  for (const char *p = buf; *p; p += std::strlen(p) + 1) names.push_back(p);
  ASSERT_EQ(names.size(), 2u);
  // Compares only what follows the last backslash. Without a backslash, rfind gives npos, which
  // wraps to 0 when 1 is added, so the whole name is compared.
  EXPECT_EQ(names[0].substr(names[0].rfind('\\') + 1), "orvupsk.dll");
  EXPECT_EQ(names[1].substr(names[1].rfind('\\') + 1), "orvupse.cfg");
}

TEST_F(HelperTest, NoPrinterNoDependentFiles) {
  char buf[256];
  EXPECT_FALSE(KvpsEnumDependentFiles(nullptr, buf));
  EXPECT_FALSE(KvpsEnumDependentFiles("nobody", buf));
}

}  // namespace
