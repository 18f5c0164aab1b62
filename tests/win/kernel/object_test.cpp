/*
 * Checks the handle table's reference counting and its refusal of bad handles, then the
 * conversions between UTF-8 and UTF-16. A probe object counts its own destruction, which shows
 * when the last reference goes.
 */
#include "kernel/object.h"

#include <gtest/gtest.h>

namespace {

// The counter is borrowed and must outlive the probe.
struct Probe : host::KObject {
  explicit Probe(int *deaths) : KObject(host::ObjType::Other), deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }
  int *deaths_;
};

TEST(HandleTable, StaleAndForeignHandlesAreRefused) {
  int deaths = 0;
  HANDLE h = host::HandleInsert(new Probe(&deaths));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  // This lookup takes a reference of its own, which ObjRelease has to give back after the handle
  // is closed.
  auto *p = host::HandleGetAs<Probe>(h, host::ObjType::Other);
  ASSERT_NE(p, nullptr);
  SetLastError(0xDEAD);
  EXPECT_EQ(host::HandleGet(h, host::ObjType::Event), nullptr);  // wrong type
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(deaths, 0);  // still referenced by p
  host::ObjRelease(p);
  EXPECT_EQ(deaths, 1);

  // The slot is reused with a new generation: the old value stays dead.
  HANDLE h2 = host::HandleInsert(new Probe(&deaths));
  EXPECT_NE(h2, h);
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(h2));

  for (HANDLE bad : {HANDLE(nullptr), INVALID_HANDLE_VALUE, HANDLE(uintptr_t(0x1235)), HANDLE(uintptr_t(~0ull))}) {
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
}

TEST(Utf, RoundTripAndBadSequences) {
  std::u16string s = u"A\u00e9\u65e5\U0001F600";
  // The four characters take 1, 2, 3 and 4 bytes in UTF-8, and the last is a surrogate pair in
  // UTF-16.
  EXPECT_EQ(host::Utf8ToUtf16(host::Utf16ToUtf8(s.c_str())), s);
  EXPECT_EQ(host::Utf8ToUtf16("\xC0\xAF"), std::u16string(u"\uFFFD\uFFFD"));  // overlong
  const char16_t lone[] = {0xD800, u'x', 0};
  // EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(host::Utf16ToUtf8(lone), "\xEF\xBF\xBDx");
}

}  // namespace
