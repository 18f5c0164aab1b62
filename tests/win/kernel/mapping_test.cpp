/*
 * Checks file mappings: which ones a file handle allows, which views a mapping allows, and that
 * writes through a view reach the file. MakeFile supplies files whose bytes follow from their
 * offset, so a view can be checked by its content alone. Each test goes from file to mapping to
 * view, and closes the file handle early where it shows that the mapping does not need it.
 */
#include <cstring>
#include <string>

#include "tests/support/hosttest.h"
#include "win/windows.h"

namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;
// View offsets must be multiples of this; the table below has offset 100 refused for its
// alignment.
constexpr DWORD kGran = 64 * 1024;

class MappingTest : public hosttest::HostTest {
 protected:
  // Writes the file through a first handle and returns a second one opened with the access under
  // test, so even a read-only handle has content behind it. The caller closes it.
  HANDLE MakeFile(const char16_t *name, size_t size, DWORD access) {
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string data(size, '\0');
    // Byte i is the letter i % 26, so offset 65536 holds q, as 65536 % 26 is 16.
    for (size_t i = 0; i < size; ++i) data[i] = char('a' + i % 26);
    DWORD n;
    if (size) WriteFile(h, data.data(), DWORD(size), &n, nullptr);
    CloseHandle(h);
    return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
};

TEST_F(MappingTest, CreationChecksFileAndAccess) {
  HANDLE empty = MakeFile(u"C:\\empty", 0, GENERIC_READ | GENERIC_WRITE);
  SetLastError(kSentinel);
  // Size 0 asks for the size of the file, and an empty file leaves nothing to map.
  EXPECT_EQ(nullptr, CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr));
  EXPECT_EQ(DWORD(ERROR_FILE_INVALID), GetLastError());
  CloseHandle(empty);

  HANDLE ro = MakeFile(u"C:\\ro", 100, GENERIC_READ);
  SetLastError(kSentinel);
  EXPECT_EQ(nullptr, CreateFileMappingW(ro, nullptr, PAGE_READWRITE, 0, 0, nullptr));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  // A read-only mapping cannot be larger than its file; a writable one grows it.
  EXPECT_EQ(nullptr, CreateFileMappingW(ro, nullptr, PAGE_READONLY, 0, 200, nullptr));
  EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
  HANDLE m = CreateFileMappingW(ro, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(nullptr, m);
  CloseHandle(ro);  // the mapping stands on its own
  SetLastError(kSentinel);
  // The mapping was made read-only, so a writable view is refused when it is asked for.
  EXPECT_EQ(nullptr, MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  const char *v = static_cast<const char *>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(0, std::memcmp(v, "abcdef", 6));
  EXPECT_TRUE(UnmapViewOfFile(v));
  CloseHandle(m);

  HANDLE rw = MakeFile(u"C:\\rw", 100, GENERIC_READ | GENERIC_WRITE);
  m = CreateFileMappingW(rw, nullptr, PAGE_READWRITE, 0, 5000, nullptr);
  ASSERT_NE(nullptr, m);
  // The file grew from 100 to 5000 bytes when the mapping was made, before any view existed.
  EXPECT_EQ(5000u, GetFileSize(rw, nullptr));
  char *w = static_cast<char *>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(nullptr, w);
  // Offset 4990 lies in the grown part, so reading it back through the file handle proves both the
  // growth and the write.
  std::memcpy(w + 4990, "XYZ", 3);
  EXPECT_TRUE(UnmapViewOfFile(w));
  CloseHandle(m);
  char buf[3];
  DWORD n;
  SetFilePointer(rw, 4990, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(rw, buf, 3, &n, nullptr));
  EXPECT_EQ(0, std::memcmp(buf, "XYZ", 3));
  CloseHandle(rw);
}

TEST_F(MappingTest, ViewsStayInsideTheMapping) {
  HANDLE f = MakeFile(u"C:\\big", 3 * kGran, GENERIC_READ);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(nullptr, m);
  CloseHandle(f);
  // Size 0 means up to the end of the mapping, so offset 2 * kGran with size 0 gives one last unit
  // of 64 KiB. An offset equal to the whole size is refused even then, as nothing is left to show.
  // One byte past the end is enough for a refusal.
  struct Case {
    DWORD offset;
    SIZE_T size;
    DWORD err;
  } cases[] = {
      {0, 0, 0},
      {0, 3 * kGran, 0},
      {kGran, 2 * kGran, 0},
      {2 * kGran, 0, 0},
      {kGran, 2 * kGran + 1, ERROR_ACCESS_DENIED},
      {3 * kGran, 0, ERROR_ACCESS_DENIED},
      {3 * kGran, 1, ERROR_ACCESS_DENIED},
      {0, SIZE_T(-1), ERROR_ACCESS_DENIED},
      {100, 10, ERROR_MAPPED_ALIGNMENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
    SetLastError(kSentinel);
    const char *v = static_cast<const char *>(MapViewOfFile(m, FILE_MAP_READ, 0, c.offset, c.size));
    if (c.err) {
      EXPECT_EQ(nullptr, v);
      EXPECT_EQ(c.err, GetLastError());
      continue;
    }
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(char('a' + c.offset % 26), v[0]);
    // Works out the real length for size 0 so that the last byte can be checked. For offset 2 *
    // kGran that byte is at 196607, and 196607 % 26 is 21, the letter v.
    SIZE_T len = c.size ? c.size : 3 * kGran - c.offset;
    EXPECT_EQ(char('a' + (c.offset + len - 1) % 26), v[len - 1]);
    SetLastError(kSentinel);
    EXPECT_FALSE(UnmapViewOfFile(v + 1));  // only a view's base
    EXPECT_EQ(DWORD(ERROR_INVALID_ADDRESS), GetLastError());
    EXPECT_TRUE(UnmapViewOfFile(v));
    // The view is gone after the first call, so its old base no longer counts as one.
    EXPECT_FALSE(UnmapViewOfFile(v));
  }
  SetLastError(kSentinel);
  EXPECT_EQ(nullptr, MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  CloseHandle(m);
}

}  // namespace
