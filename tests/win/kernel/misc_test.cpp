/*
 * Checks string comparison and length, environment lookup and expansion, and version queries made
 * through the Windows API. Comparison and expansion run over tables of inputs with their expected
 * results. The environment tests put a variable into the real process environment with setenv and
 * take it out again at their end, so the lookups run against live state.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "win/host.h"
#include "win/windows.h"

namespace {

TEST(LstrTest, ComparisonOrder) {
  struct Case {
    const char16_t *a, *b;
    int cmp, cmpi;
  } cases[] = {
      {u"a", u"B", -1, -1},  // letters before case, unlike code-unit order
      {u"abc", u"ABC", -1, 0},
      {u"ABC", u"abd", -1, -1},
      {u"", u"a", -1, -1},
      {u"ab", u"a", 1, 1},
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", 1, 0},
      {u"\u041F\u0420\u0418", u"\u043F\u0440\u0438", 1, 0},
      {u"\u0178", u"\u00FF", 1, 0},
      {nullptr, u"", 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);
    EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
    // Swapping the arguments must flip the sign, so "ab" against "a" gives 1 and the reverse -1,
    // while equal rows stay 0.
    EXPECT_EQ(lstrcmpW(c.b, c.a), -c.cmp) << "antisymmetric";
  }
  EXPECT_EQ(lstrcmpiA("Printer", "PRINTER"), 0);
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenA(nullptr), 0);
}

TEST(EnvironmentTest, SizeProtocolAndCase) {
  setenv("ORVU_TEST_VAR", "value", 1);
  WCHAR buf[16];
  // "value" has 5 characters. A call that cannot store it answers 6, counting the terminator, and
  // a call that stores it answers 5, without it.
  EXPECT_EQ(GetEnvironmentVariableW(u"ORVU_TEST_VAR", nullptr, 0), 6u);
  EXPECT_EQ(GetEnvironmentVariableW(u"ORVU_TEST_VAR", buf, 5), 6u) << "too small: the size needed";
  EXPECT_EQ(GetEnvironmentVariableW(u"ORVU_TEST_VAR", buf, 6), 5u);
  EXPECT_EQ(std::u16string(buf), u"value");
  EXPECT_EQ(GetEnvironmentVariableW(u"orvu_test_var", buf, 16), 5u) << "names ignore case";
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"ORVU_NO_SUCH_VAR", buf, 16), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
  // The host's own view wins over the Linux environment.
  HostSetUser(u"tester", FALSE);
  ASSERT_EQ(GetEnvironmentVariableW(u"USERNAME", buf, 16), 6u);
  EXPECT_EQ(std::u16string(buf), u"tester");
  unsetenv("ORVU_TEST_VAR");
}

TEST(EnvironmentTest, Expand) {
  setenv("ORVU_TEST_VAR", "value", 1);
  struct Case {
    const char16_t *in, *out;
  } cases[] = {
      {u"%ORVU_TEST_VAR%\\x", u"value\\x"},
      {u"a %NO_SUCH% b", u"a %NO_SUCH% b"},
      {u"50% of %ORVU_TEST_VAR%", u"50% of value"},
      {u"100%", u"100%"},
      {u"%SystemRoot%\\system32", u"C:\\WINDOWS\\system32"},
  };
  for (const Case &c : cases) {
    WCHAR buf[64];
    DWORD need = ExpandEnvironmentStringsW(c.in, nullptr, 0);
    // The size counts the terminator, so "100%" needs 5. Unlike the lookup above, a successful
    // expansion returns this same count.
    EXPECT_EQ(need, std::u16string(c.out).size() + 1) << std::string(c.in, c.in + 4);
    buf[0] = u'#';
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in, buf, need - 1), need);
    EXPECT_EQ(buf[0], u'#') << "nothing written to a short buffer";
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in, buf, need), need);
    EXPECT_EQ(std::u16string(buf), c.out);
  }
  unsetenv("ORVU_TEST_VAR");
}

TEST(VersionTest, SizeIsChecked) {
  OSVERSIONINFOW v{};
  // One byte short of the structure must be refused before any field is relied on.
  v.dwOSVersionInfoSize = sizeof(v) - 1;
  EXPECT_FALSE(GetVersionExW(&v));
  v.dwOSVersionInfoSize = sizeof(v);
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  // GetVersion packs the major version into its low byte and the build number into its high word.
  EXPECT_EQ(LOBYTE(GetVersion()), v.dwMajorVersion);
  EXPECT_EQ(HIWORD(GetVersion()), v.dwBuildNumber);
}

}  // namespace
