// The per-printer ID, the per-user key and its generic access, the seeding
// copy and the administrator check.
#include <string.h>

#include "core/usrreg.h"
#include "tests/core/usertest.h"
#include "win/host.h"

namespace {

using usertest::PrinterTest;

TEST_F(PrinterTest, IdIsMd5OfTimeAndPrinterName) {
  // The ID depends on the time, so the clock has to stand still for the digest to be predictable.
  HostClockSetManual(TRUE);
  // The host clock counts milliseconds from 1601, and 11644473600 is the number of seconds from
  // there to 1970. The hashed time is therefore the Unix time 1700000000.
  HostClockSetMs((1700000000ULL + 11644473600ULL) * 1000ULL);
  BYTE id[16];
  ASSERT_TRUE(CrUsrReg_KvzCreatePRNID(printer_, id));
  // md5(le32(1700000000) + utf16le("Orvu C550")), computed apart.
  const BYTE want[16] = {0x17, 0x46, 0x70, 0xA4, 0x10, 0xEF, 0x06, 0xBA,
                         0xAE, 0xEF, 0x7A, 0x2F, 0xF8, 0x31, 0xA6, 0x40};
  EXPECT_EQ(memcmp(id, want, 16), 0);
}

// The 32 upper-case digits follow the base directly: "K" gives "KAB01...", so a caller that wants
// a separate key must end the base with a backslash. The subkey, in contrast, gets its backslash
// from the function.
TEST(KeyPath, HexDigitsSubkeyAndLength) {
  BYTE id[16];
  for (int i = 0; i < 16; ++i) id[i] = static_cast<BYTE>(i);
  WCHAR out[USR_KEY_CHARS];
  ASSERT_TRUE(local_CreatePRNIDKey(u"Software\\X\\", id, nullptr, out));
  EXPECT_EQ(std::u16string(out), u"Software\\X\\000102030405060708090A0B0C0D0E0F");
  id[0] = 0xAB;
  ASSERT_TRUE(local_CreatePRNIDKey(u"K", id, u"Stamps", out));
  EXPECT_EQ(std::u16string(out), u"KAB0102030405060708090A0B0C0D0E0F\\Stamps");
  std::u16string base(227, u'a');  // 227 + 32 = 259 characters fit, one more does not
  EXPECT_TRUE(local_CreatePRNIDKey(base.c_str(), id, nullptr, out));
  base += u'a';
  EXPECT_FALSE(local_CreatePRNIDKey(base.c_str(), id, nullptr, out));
}

TEST_F(PrinterTest, SavingCreatesTheIdOnceAndLoadingNever) {
  BYTE buf[8];
  DWORD type = 0;
  // LoadCurrentUserData returns 0 for success and 1 for failure, the opposite sense of the BOOL
  // from SaveCurrentUserData.
  EXPECT_EQ(LoadCurrentUserData(printer_, buf, sizeof buf, &type, nullptr, u"V", nullptr), 1);
  BYTE id[16];
  EXPECT_FALSE(getPRNID(printer_, id)) << "a load makes no ID";

  DWORD v = 0x11223344;
  ASSERT_TRUE(SaveCurrentUserData(printer_, &v, 4, REG_DWORD, u"Sub", u"V"));
  ASSERT_TRUE(getPRNID(printer_, id));
  // Differs from an MD5 result, so an overwritten ID would show in the comparison below.
  BYTE other[16] = {1};
  EXPECT_TRUE(setPRNID(printer_, other)) << "an existing ID counts as success";
  BYTE again[16];
  ASSERT_TRUE(getPRNID(printer_, again));
  EXPECT_EQ(memcmp(id, again, 16), 0) << "and stays";

  DWORD read = 0, got = 0;
  EXPECT_EQ(LoadCurrentUserData(printer_, &got, 4, &type, u"Sub", u"V", &read), 0);
  EXPECT_EQ(got, v);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (UserKey() + u"\\Sub").c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(PrinterTest, StoredValueLongerThanTheBufferIsRefused) {
  std::vector<BYTE> big(64, 0xEE);
  ASSERT_TRUE(SaveCurrentUserData(printer_, big.data(), 64, REG_BINARY, nullptr, u"Big"));
  // The four bytes past the 32 offered act as a guard. All 36 must keep 0x5A: the 64-byte value is
  // refused whole, without a partial copy.
  BYTE buf[32 + 4];
  memset(buf, 0x5A, sizeof buf);
  DWORD type = 0;
  EXPECT_EQ(LoadCurrentUserData(printer_, buf, 32, &type, nullptr, u"Big", nullptr), 1);
  for (BYTE b : buf) EXPECT_EQ(b, 0x5A);
}

TEST_F(PrinterTest, ShortIdValueIsNoId) {
  // The value exists and has the binary type, so its length of 8 instead of 16 is the reason for
  // the refusal.
  BYTE shortId[8] = {};
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PRNID"), REG_BINARY, shortId, 8), DWORD(ERROR_SUCCESS));
  BYTE id[16];
  EXPECT_FALSE(getPRNID(printer_, id));
}

TEST_F(PrinterTest, RegCopyAllCopiesValuesAndNestedKeys) {
  HKEY src = nullptr, dst = nullptr, sub = nullptr;
  // Creates Src, A and B in one call. Two levels below Src show that the copy descends further
  // than the direct subkeys.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Src\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  DWORD v = 7;
  RegSetValueExW(sub, u"Deep", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4);
  RegCloseKey(sub);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Src", 0, KEY_ALL_ACCESS, &src), ERROR_SUCCESS);
  // Six bytes are the two characters and the terminator in UTF-16.
  RegSetValueExW(src, u"Top", 0, REG_SZ, reinterpret_cast<const BYTE *>(u"hi"), 6);
  RegSetValueExW(src, u"Empty", 0, REG_BINARY, nullptr, 0);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Dst", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &dst, nullptr),
            ERROR_SUCCESS);
  EXPECT_TRUE(RegCopyAll(dst, src));
  WCHAR text[8] = {};
  DWORD size = sizeof text, type = 0;
  EXPECT_EQ(RegQueryValueExW(dst, u"Top", nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"hi");
  // With no buffer the query reports just the size. Success with size 0 shows that a value without
  // data was copied and not skipped.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(dst, u"Empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  RegCloseKey(src);
  RegCloseKey(dst);
  // Opened from the root by its full path, so the nested keys must really lie under Dst.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Dst\\A\\B", 0, KEY_READ, &sub), ERROR_SUCCESS);
  DWORD got = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExW(sub, u"Deep", nullptr, &type, reinterpret_cast<BYTE *>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 7u);
  RegCloseKey(sub);
}

// The ordinary user's token lists Administrators as deny-only: that is no
// administrator.
TEST_F(PrinterTest, PermissionNeedsAnEnabledAdministratorsGroup) {
  HostSetUser(u"root", TRUE);
  EXPECT_TRUE(uiGetUserPermission());
  // A second user within the same process: the answer has to follow the current user and not
  // repeat the first result.
  HostSetUser(u"plain", FALSE);
  EXPECT_FALSE(uiGetUserPermission());
}

}  // namespace
