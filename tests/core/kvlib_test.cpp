// Model facts, user-defined papers, the user name, locale defaults, units,
// code pages, file age and mapping, the system version.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "core/kvlib.h"
#include "core/resstr.h"
#include "tests/core/modelimage.h"
#include "tests/support/hosttest.h"
#include "win/kernel/object.h"
#include "win/windows.h"

namespace {

using utiltest::ModelImage;
using utiltest::OpenModel;

// Calls the core library's helpers with literal inputs and compares the results with literal
// expectations, mostly through small case tables that name the failing input. Model facts come
// from an image that ModelImage encodes in memory and OpenModel opens for the length of a scope.
// Tests that depend on the user, locale, clock, registry or files use fixtures derived from
// HostTest and set that host state themselves before the call. The locale answers are cached and
// the user-name calls overwrite their size argument, so the order of steps inside those tests
// matters.
TEST(Capability, MaskAndIndexedForms) {
  // Word 0 has bits 0, 18 and 22 set; word 1 has bits 1 and 31, which are indexes 33 and 63 when
  // the two words are counted as one run.
  const DWORD caps[2] = {0x00440001u, 0x80000002u};
  struct Case {
    DWORD test;
    int expect;
  };
  // A high half of 0xFFFF makes the low half a bit index; otherwise the value is a mask that must
  // be wholly present in word 0. Index 0x21 is 33, so word 33 / 32 = 1 and bit 33 % 32 = 1. Mask
  // 0x00000002 fails although word 1 has that bit, because a mask is not tried against word 1.
  const Case cases[] = {
      {0x40000, 1},       // bit 18 of word 0 by mask
      {0x00440000, 1},    // every bit of the mask
      {0x00440002, 0},    // one bit of the mask missing
      {0x00000002, 0},
      {0xFFFF0000, 1},    // bit 0
      {0xFFFF0012, 1},    // bit 18
      {0xFFFF0013, 0},
      {0xFFFF0021, 1},    // bit 1 of word 1
      {0xFFFF0020, 0},
      {0xFFFF003F, 1},    // bit 31 of word 1
      {0xFFFF0040, 0},    // beyond both words
      {0xFFFFFFFF, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(kvLib_CheckCapability(caps, c.test), c.expect) << std::hex << c.test;
  EXPECT_EQ(kvLib_CheckCapability(nullptr, 1), 0);
}

TEST(Capability, ReadFromModelByFormatVersion) {
  struct Case {
    DWORD format;
    std::vector<DWORD> key39;
    DWORD word1;
  };
  // Word 1 is the first item of key 39, and the item 0x4 behind it is not used. The older format
  // gives 0 even though its key holds 0x2, and an empty list gives 0 in the newer format.
  const Case cases[] = {{0x1600, {0x2, 0x4}, 0x2}, {0x1500, {0x2}, 0}, {0x1600, {}, 0}};
  for (const Case &c : cases) {
    ModelImage m;
    m.format = c.format;
    // Key 26 is four plain little-endian bytes, while key 39 carries a 16-bit count in front of
    // its items, hence the two encoders.
    m.keys[26] = ModelImage::U32(0x00400000);
    m.keys[39] = ModelImage::Counted(c.key39);
    OpenModel f(m);
    ASSERT_EQ(f.rc, DDD_OK);
    // The 9s would survive in a word the call forgot to write, which matters where word 1 is
    // expected to be 0.
    DWORD caps[2] = {9, 9};
    ASSERT_EQ(kvLib_GetDDDCapabilities(&f.main, caps), 1);
    EXPECT_EQ(caps[0], 0x00400000u);
    EXPECT_EQ(caps[1], c.word1) << std::hex << c.format;
    // Index 0x16 is 22, the bit of 0x00400000. Index 0x21 is bit 1 of word 1, so it follows
    // whether key 39 was used.
    EXPECT_EQ(kvLib_CheckCapability_Indirect(&f.main, 0xFFFF0016), 1);
    EXPECT_EQ(kvLib_CheckCapability_Indirect(&f.main, 0xFFFF0021), c.word1 ? 1 : 0);
  }
  EXPECT_EQ(kvLib_GetDDDCapabilities(nullptr, nullptr), 0);
  EXPECT_EQ(kvLib_CheckCapability_Indirect(nullptr, 1), 0);
}

TEST(Capability, DeviceKind) {
  // Key values 0 and 1 map to kinds 1 and 2. The value 2 gives 0, the same answer as a null model,
  // so 0 means no known kind.
  for (auto [key23, kind] : {std::pair{0, 1}, {1, 2}, {2, 0}}) {
    ModelImage m;
    m.keys[23] = {BYTE(key23)};
    OpenModel f(m);
    ASSERT_EQ(f.rc, DDD_OK);
    EXPECT_EQ(kvLib_WhatDevice(&f.main, &f.linked), kind);
  }
  EXPECT_EQ(kvLib_WhatDevice(nullptr, nullptr), 0);
}

TEST(UserDefinedPaper, CodesAndIndexes) {
  for (WORD i = 0; i < 20; ++i) {
    WORD code = kvLib_GetUsrDefPapID(i);
    EXPECT_EQ(kvLib_GetUsrDefPapIndex(code), i);
    EXPECT_TRUE(kvLib_IsUsrDefPaper(code));
  }
  // The codes lie in two separate runs: 262 to 266 are indexes 0 to 4, and 287 to 301 are indexes
  // 5 to 19. Code 287 is therefore index 287 - 282 = 5.
  EXPECT_EQ(kvLib_GetUsrDefPapIndex(262), 0);
  EXPECT_EQ(kvLib_GetUsrDefPapIndex(266), 4);
  EXPECT_EQ(kvLib_GetUsrDefPapIndex(287), 5);
  EXPECT_EQ(kvLib_GetUsrDefPapIndex(301), 19);
  // These are the neighbours just outside both runs; 267 and 286 are the edges of the gap between
  // them.
  for (WORD c : {261, 267, 286, 302}) {
    EXPECT_EQ(kvLib_GetUsrDefPapIndex(c), 0xFFFF) << c;
    EXPECT_FALSE(kvLib_IsUsrDefPaper(c));
  }
  EXPECT_EQ(kvLib_GetUsrDefPapID(20), 0xFFFF);
  // The accepted identifiers run from 0x1701 to 0x1728 with both ends included.
  EXPECT_FALSE(kvLib_IsUsrDefPapSizeDdmId(0x1700));
  EXPECT_TRUE(kvLib_IsUsrDefPapSizeDdmId(0x1701));
  EXPECT_TRUE(kvLib_IsUsrDefPapSizeDdmId(0x1728));
  EXPECT_FALSE(kvLib_IsUsrDefPapSizeDdmId(0x1729));
}

TEST(UserDefinedPaper, DefaultNameWithoutResourceFile) {
  WCHAR name[40];
  ASSERT_EQ(kvLib_GetUsrDefPap_DefaultName(2, name, 40), 1);
  EXPECT_EQ(std::u16string(name), u"\u30e6\u30fc\u30b6\u30fc\u5b9a\u7fa93");
  ASSERT_EQ(kvLib_GetUsrDefPap_DefaultName(19, name, 40), 1);
  EXPECT_EQ(std::u16string(name), u"\u30e6\u30fc\u30b6\u30fc\u5b9a\u7fa920");
  EXPECT_EQ(kvLib_GetUsrDefPap_DefaultName(2, nullptr, 40), 0);
  EXPECT_EQ(kvLib_GetUsrDefPap_DefaultName(20, name, 40), 0);
  // Six characters of text and one digit make 7, and the terminator needs an eighth place. The
  // call fails instead of returning a shortened name.
  EXPECT_EQ(kvLib_GetUsrDefPap_DefaultName(2, name, 7), 0) << "the NUL does not fit";
}

TEST(Units, RoundingBothWays) {
  struct Case {
    LONG in, out;
  };
  // The factor is 1 / 2.54 with rounding to the nearest unit: 1 gives 0.39 and so 0, 2 gives 0.79
  // and so 1, and 2970 gives 1169.3 and so 1169. The other way, 1 gives 2.54 and so 3. Negative
  // input mirrors positive input.
  const Case mmToInch[] = {{2540, 1000}, {-2540, -1000}, {1, 0}, {2, 1}, {0, 0}, {2970, 1169}};
  for (const Case &c : mmToInch) EXPECT_EQ(kvlib_MMToInch(c.in), c.out) << c.in;
  const Case inchToMM[] = {{1000, 2540}, {1, 3}, {-1, -3}, {850, 2159}};
  for (const Case &c : inchToMM) EXPECT_EQ(kvlib_InchToMM(c.in), c.out) << c.in;
  // The exact quotient is about 845466002.76. Multiplying the input before dividing needs more
  // than 32 bits.
  EXPECT_EQ(kvlib_MMToInch(0x7FFFFFFF), 845466003) << "no overflow in the intermediate";
  WORD whole = 0, frac = 0;
  // TRUE asks for one decimal and FALSE for two. 2159 splits into 21 and 59, and with one decimal
  // the 59 is cut to 5, not rounded to 6.
  ASSERT_EQ(kvlib_SeparatePaperSize(TRUE, 2159, &whole, &frac), 1);
  EXPECT_EQ(whole, 21);
  EXPECT_EQ(frac, 5);
  ASSERT_EQ(kvlib_SeparatePaperSize(FALSE, 2159, &whole, &frac), 1);
  EXPECT_EQ(frac, 59);
  EXPECT_EQ(kvlib_SeparatePaperSize(FALSE, 1, nullptr, &frac), 0);
}

TEST(Locale, CountryTable) {
  struct Case {
    DWORD country;
    int found;
    BYTE group, k;
  };
  // An unknown country must leave both outputs at their preset 9. Country 420 is found with 0 and
  // 0, so a caller has to look at the return value to tell a hit from a miss.
  const Case cases[] = {{1, 1, 4, 0},  {58, 1, 3, 0},  {86, 1, 2, 1},  {852, 1, 2, 1}, {886, 1, 2, 0},
                        {81, 1, 1, 0}, {420, 1, 0, 0}, {999, 0, 9, 9}, {0, 0, 9, 9}};
  for (const Case &c : cases) {
    BYTE g = 9, k = 9;
    EXPECT_EQ(kvlib_LookupCountryPaperDefaults(c.country, &g, &k), c.found) << c.country;
    EXPECT_EQ(g, c.group) << c.country;
    EXPECT_EQ(k, c.k) << c.country;
  }
}

// The locale answers are cached for the whole process, so TearDown must clear them as well as
// restore the locale; otherwise a 254 found by one test would be served to the next.
class Host : public hosttest::HostTest {
 protected:
  void TearDown() override {
    HostSetUserLocale(0x0409);
    HostSetRunAsSystem(FALSE);
    kvlib_ForgetLocaleDefaults();
    HostTest::TearDown();
  }
};

TEST_F(Host, UnreadableLocaleGives254AndKeepsIt) {
  HostSetUserLocale(0x7F7F);  // a locale the system does not know
  // Without this the helpers could answer from a value cached before the locale was changed.
  kvlib_ForgetLocaleDefaults();
  EXPECT_EQ(kvlib_GetPaperSizeGroupDefault(), 254);
  EXPECT_EQ(kvlib_Get8K16KDefault(), 254);
  EXPECT_EQ(driver_get_letter_flag(1), 2);
  EXPECT_EQ(driver_get_letter_flag(0), 2);
  // The locale is readable again, but the cache has not been cleared since the failed lookup, so
  // the old answer is still expected.
  HostSetUserLocale(0x0409);
  EXPECT_EQ(kvlib_GetPaperSizeGroupDefault(), 254) << "kept for the process";
}

TEST_F(Host, UserNameFallbacks) {
  WCHAR buf[64];
  // The size is the buffer's capacity in characters on entry and is overwritten on return, so it
  // is set again before each call.
  DWORD n = 64;
  HostSetUser(u"alice", FALSE);
  ASSERT_TRUE(kvLib_GetUserNameForJob(u"bob", buf, &n));
  EXPECT_EQ(std::u16string(buf), u"alice") << "an interactive user prints as themselves";

  HostSetRunAsSystem(TRUE);
  n = 64;
  ASSERT_TRUE(kvLib_GetUserName(buf, &n));
  EXPECT_EQ(std::u16string(buf), u"UnknownUser");
  // The spool side's job header names nobody rather than a made-up user.
  n = 64;
  ASSERT_TRUE(kvLib_GetJobHeaderUserName(buf, &n));
  EXPECT_EQ(std::u16string(buf), u"");

  // TRUE gives this user write access to the machine key, which creating the value below requires.
  HostSetUser(u"admin", TRUE);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The registry size is in bytes and includes the terminator: ten characters make 20 bytes, which
  // is what sizeof gives for this array.
  const char16_t last[] = u"lastlogon";
  ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE *>(last), sizeof last),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Set once more after the user change, so that the lookups below run as the system account
  // again.
  HostSetRunAsSystem(TRUE);
  n = 64;
  ASSERT_TRUE(kvLib_GetUserNameForJob(u"bob", buf, &n));
  EXPECT_EQ(std::u16string(buf), u"bob") << "the job's owner before the last interactive user";
  n = 64;
  ASSERT_TRUE(kvLib_GetUserNameForJob(nullptr, buf, &n));
  EXPECT_EQ(std::u16string(buf), u"lastlogon");
  EXPECT_EQ(n, 10u);
  n = 64;
  ASSERT_TRUE(kvLib_GetJobHeaderUserName(buf, &n));
  EXPECT_EQ(std::u16string(buf), u"lastlogon");

  // Clearing the last error shows that the code checked afterwards comes from this call. The name
  // needs 9 characters and a terminator, so a capacity of 9 is one short and the needed 10 is
  // handed back.
  SetLastError(0);
  n = 10 - 1;
  EXPECT_FALSE(kvLib_GetUserName(buf, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(n, 10u);
}

TEST(Text, AtoiAndGlobalSize) {
  // Leading blanks and one sign are accepted, and reading stops at the first character that is not
  // a digit. Text without leading digits gives 0, and a value too large for 32 bits stops at the
  // maximum instead of wrapping.
  EXPECT_EQ(kvLib_atoi(u"  -42abc"), -42);
  EXPECT_EQ(kvLib_atoi(u"+7"), 7);
  EXPECT_EQ(kvLib_atoi(u"x1"), 0);
  EXPECT_EQ(kvLib_atoi(nullptr), 0);
  EXPECT_EQ(kvLib_atoi(u"99999999999"), 0x7FFFFFFF);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 100);
  EXPECT_EQ(kvLib_GetGlobalSize(g), 100u);
  GlobalFree(g);
  EXPECT_EQ(kvLib_GetGlobalSize(nullptr), 0u);
}

class CodePages : public hosttest::HostTest {
 protected:
  void TearDown() override {
    HostSetAnsiCodePage(1252);
    HostTest::TearDown();
  }
};

TEST_F(CodePages, DoubleByteCountsAndCuts) {
  // Zero and an unknown number both fall back to the system's ANSI code page.
  EXPECT_EQ(GetValidCodePage(0), GetACP());
  EXPECT_EQ(GetValidCodePage(54321), GetACP());
  EXPECT_EQ(GetValidCodePage(932), 932u);
  // The literal is split because a hex escape takes as many hex digits as follow, and 'b' is one:
  // written together, the escape would swallow it.
  const char sjis[] = "a\x82\xa0" "b";  // 'a', HIRAGANA A, 'b'
  WCHAR out[8];
  EXPECT_EQ(CopyStr2WideChar(932, nullptr, sjis, 0), 3) << "lead and trail byte count once";
  EXPECT_EQ(CopyStr2WideChar(932, out, sjis, 8), 3);
  EXPECT_EQ(std::u16string(out), u"a\u3042b");
  // A capacity of 3 leaves room for two characters and the terminator. The result is 3, as for the
  // full copy above, so the return value alone does not reveal the cut.
  EXPECT_EQ(CopyStr2WideChar(932, out, sjis, 3), 3);
  EXPECT_EQ(std::u16string(out), u"a\u3042") << "cut to the capacity and terminated";

  char mb[8];
  // In this direction the count includes the terminator: one byte, two bytes and the NUL make 4.
  EXPECT_EQ(copyWideCharStr2MultiByteStr(932, u"a\u3042", nullptr, 0), 4);
  EXPECT_EQ(copyWideCharStr2MultiByteStr(932, u"a\u3042", mb, 8), 4);
  EXPECT_STREQ(mb, "a\x82\xa0");
  EXPECT_EQ(copyWideCharStr2MultiByteStr(932, u"a\u3042", mb, -1), 0);
  EXPECT_EQ(copyWideCharStr2MultiByteStr(932, u"a\u3042", nullptr, 8), 0);
  // Two bytes would hold the first half of the double-byte character. The call fails and leaves an
  // empty string, not a broken one.
  EXPECT_EQ(copyWideCharStr2MultiByteStr(932, u"a\u3042", mb, 2), 0);
  EXPECT_STREQ(mb, "");

  LPSTR a = nullptr;
  int bytes = 0;
  ASSERT_EQ(kvlib_WideCharToMultiByte(u"a\u3042", &a, &bytes, 932), 1);
  EXPECT_EQ(bytes, 3) << "without the NUL";
  LPWSTR w = nullptr;
  int chars = 0;
  ASSERT_EQ(kvlib_MultiByteToWideChar(a, &w, &chars, 932), 1);
  EXPECT_EQ(chars, 3) << "with the NUL";
  EXPECT_EQ(std::u16string(w), u"a\u3042");
  // Both results are allocated by the converters and belong to the caller, who releases them with
  // free.
  free(a);
  free(w);
  // The pointer still holds the freed address here, so the null check below proves that a failed
  // call clears it.
  EXPECT_EQ(kvlib_MultiByteToWideChar(nullptr, &w, &chars, 932), 0);
  EXPECT_EQ(w, nullptr);
}

TEST(Paths, ModelFilePath) {
  WCHAR out[32];
  ASSERT_TRUE(makeDDDFilePath(out, 32, u"C:\\drv\\orvuc550.ddd", u"orvuc550.dat"));
  EXPECT_EQ(std::u16string(out), u"C:\\drv\\orvuc550.dat");
  ASSERT_TRUE(makeDDDFilePath(out, 32, u"bare.ddd", u"x.cfg"));
  EXPECT_EQ(std::u16string(out), u"x.cfg");
  // The folder takes 7 characters, the name 12 and the terminator one, so 20 places are needed.
  EXPECT_FALSE(makeDDDFilePath(out, 12, u"C:\\drv\\orvuc550.ddd", u"orvuc550.dat"));
}

class Files : public hosttest::HostTest {};

TEST_F(Files, AgeOfAFile) {
  HostClockSetManual(TRUE);
  HostClockSetMs(13'000'000'000'000ull);
  HANDLE h = CreateFileW(u"C:\\aged.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  FILETIME ft;
  h = CreateFileW(u"C:\\aged.tmp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
  // File times count 100-nanosecond units, 10000 to a millisecond. Adding 9999 rounds up, so 10001
  // units become 2 ms. Rounding down could place the start before the real write time and make the
  // exact-limit check below fall short.
  ULONGLONG written = ((ULONGLONG(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) + 9999) / 10000;
  // The limit is 604800 seconds, or seven days. One second less has not passed it, and exactly the
  // limit has.
  HostClockSetMs(written + 604'799'000ull);
  EXPECT_EQ(kvlib_isFilePassage(u"C:\\aged.tmp", 604800), 0);
  HostClockSetMs(written + 604'800'000ull);
  EXPECT_EQ(kvlib_isFilePassage(u"C:\\aged.tmp", 604800), 1);
  // The age is negative here; taken as an unsigned difference it would look enormous and pass the
  // limit of 0.
  HostClockSetMs(written - 1000);
  EXPECT_EQ(kvlib_isFilePassage(u"C:\\aged.tmp", 0), 0) << "written in the future";
  EXPECT_EQ(kvlib_isFilePassage(u"C:\\missing.tmp", 0), 0);
  HostClockSetManual(FALSE);
}

TEST_F(Files, MapWholeFileReadOnly) {
  HANDLE h = CreateFileW(u"C:\\m.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD w = 0;
  ASSERT_TRUE(WriteFile(h, "mapped", 6, &w, nullptr));
  CloseHandle(h);
  // Counted after the test's own handle is closed, so a later difference can come only from
  // MAPFILE.
  size_t handles = host::HandleCount();
  void *v1 = nullptr, *v2 = nullptr;
  DWORD size = 0;
  ASSERT_EQ(MAPFILE(u"C:\\m.bin", &v1, &v2, &size), 1);
  EXPECT_EQ(v1, v2);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::string(static_cast<char *>(v1), 6), "mapped");
  EXPECT_EQ(host::HandleCount(), handles) << "the file and mapping handles are closed";
  // Both pointers name the same view, so it is unmapped once. A view stays valid after its file
  // and mapping handles are closed.
  UnmapViewOfFile(v1);
  EXPECT_EQ(MAPFILE(u"C:\\none.bin", &v1, &v2, nullptr), 0);
  EXPECT_EQ(v1, nullptr);
}

TEST(System, VersionCodes) {
  DWORD code = 0;
  ASSERT_EQ(osVer_GetOS(&code), 1);
  EXPECT_EQ(code, DWORD(OSVER_NT5));
  EXPECT_EQ(osVer_IsAvaliableICM(nullptr), 1);
  // A null output gives -1 here, not the 0 that many of the other helpers return.
  EXPECT_EQ(osVer_GetOS(nullptr), -1);
}

}  // namespace

namespace {

TEST(PublicIds, BothWaysThroughTheTable) {
  struct Case {
    WORD dma, version;
    int found;
    WORD func;
  };
  // The version can change the answer: 0x01C1 becomes 0x0501 for version 0 but stays 0x01C1 for
  // 0x5002, while 0x0121 becomes 0x0728 for both.
  const Case cases[] = {
      {0x0001, 0, 1, 0x0001},      {0x0121, 0, 1, 0x0728},      {0x1001, 0, 1, 0x01C0},
      {0x01C1, 0, 1, 0x0501},      {0x01FA, 0, 0, 0},           // a pair outside its row's range
      {0x0327, 0, 0, 0},           {0x0320, 0, 0, 0},           {0x7777, 0, 0, 0},
      {0x01C1, 0x5002, 1, 0x01C1}, {0x0532, 0x5002, 1, 0x0532}, {0x0121, 0x5002, 1, 0x0728},
  };
  for (const Case &c : cases) {
    WORD f = 0;
    EXPECT_EQ(kvLib_ConvertDmaIDtoFuncID(c.dma, &f, c.version), c.found) << std::hex << c.dma;
    // The function column of a row that is not found is filler, so the output is compared for hits
    // alone.
    if (c.found) {
      EXPECT_EQ(f, c.func) << std::hex << c.dma;
    }
  }
  WORD d = 0;
  ASSERT_EQ(kvLib_ConvertFuncIDtoDmaID(0x0728, &d), 1);
  EXPECT_EQ(d, 0x0121);
  EXPECT_EQ(kvLib_ConvertFuncIDtoDmaID(0x7777, &d), 0);
  EXPECT_EQ(kvLib_ConvertDmaIDtoFuncID(1, nullptr, 0), 0);
}

}  // namespace
