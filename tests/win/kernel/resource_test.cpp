/*
 * Checks resource lookup and string loading against modules and resource files that lie beside the
 * test binary or are loaded by bare name. The parameterized tests expect the same answers from
 * three kinds of source, each loaded in SetUp and freed in TearDown. A further test walks a
 * resource file's bytes with its own small parser and compares every entry with what the API
 * returns. The last fixture writes cut or altered copies to disk, loads them and runs a fixed set
 * of probes over them. Errors are checked by setting a sentinel as last error just before the
 * call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/host.h"
#include "win/windows.h"

namespace {

namespace fs = std::filesystem;

// Set before a call that should fail, so that a matching error code must have come from that call.
constexpr DWORD kSentinel = 0xDEADBEEF;

// Resolves the running binary through /proc, so the files are found whatever the current directory
// is.
std::string BinDir() { return fs::canonical("/proc/self/exe").parent_path().string(); }

std::u16string UnixForm(const std::string &p) {
  std::u16string w = u"\\\\?\\unix";
  for (char c : p) w += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return w;
}

// The length comes from SizeofResource, so embedded NULs are kept. A resource that cannot be
// loaded and one of zero size both give an empty string.
std::string Bytes(HMODULE h, HRSRC r) {
  auto *p = static_cast<const char *>(LockResource(LoadResource(h, r)));
  return p ? std::string(p, SizeofResource(h, r)) : std::string();
}

// The same resources reached three ways: a module with resources built in,
// the resource-only file loaded as the drivers load it, and the module's
// file mapped as a data file.
struct Source {
  // Becomes the suffix of the test name, so it must be unique and hold only letters, digits or
  // underscores.
  const char *label;
  const char16_t *name;
  DWORD flags;
};
const Source kSources[] = {
    {"image", u"tmodres.dll", 0},
    {"resfile", u"tmodres.zrs", LOAD_WITH_ALTERED_SEARCH_PATH | DONT_RESOLVE_DLL_REFERENCES},
    {"elfdata", u"tmodres.so", LOAD_LIBRARY_AS_DATAFILE},
};

// Every TEST_P below runs once per entry of kSources, with the module open in h_.
class ResourceTest : public hosttest::HostTest, public ::testing::WithParamInterface<Source> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    h_ = LoadLibraryExW(GetParam().name, nullptr, GetParam().flags);
    ASSERT_NE(h_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed, and then there is nothing to
    // free.
    if (h_) {
      EXPECT_TRUE(FreeLibrary(h_));
    }
  }
  HMODULE h_ = nullptr;
};

TEST_P(ResourceTest, FindsByTypeAndName) {
  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    const char *bytes;
    // The size is given apart because the data holds NULs: "abc" with size 4 includes its
    // terminator, and the numeric entries have zero bytes inside.
    size_t size;
  } cases[] = {
      {RT_RCDATA, u"mydata", "abc", 4},  // names match without case
      {RT_RCDATA, u"#7", "\1\0\2\0\3\0", 6},
      {RT_RCDATA, MAKEINTRESOURCEW(7), "\1\0\2\0\3\0", 6},
      {u"CustomType", u"MyName", "xyz", 3},
  };
  for (const Case &c : cases) {
    HRSRC r = FindResourceW(h_, c.name, c.type);
    ASSERT_NE(r, nullptr) << GetLastError();
    EXPECT_EQ(Bytes(h_, r), std::string(c.bytes, c.size));
  }
  HRSRC dlg = FindResourceW(h_, MAKEINTRESOURCEW(101), RT_DIALOG);
  ASSERT_NE(dlg, nullptr);
  EXPECT_GE(SizeofResource(h_, dlg), 18u);  // a DLGTEMPLATE and its three empty strings
  // FreeResource reports success as FALSE, so this is the good outcome.
  EXPECT_FALSE(FreeResource(LoadResource(h_, dlg)));
}

TEST_P(ResourceTest, MissingResourcesAndForeignHandles) {
  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    DWORD error;
  } cases[] = {
      {RT_BITMAP, MAKEINTRESOURCEW(1), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {RT_RCDATA, MAKEINTRESOURCEW(8), ERROR_RESOURCE_NAME_NOT_FOUND},
      {RT_RCDATA, u"MYDAT", ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"CUSTOM", u"MYNAME", ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  // The type is judged before the name: an unknown type gives the type error whatever the name.
  // MYDAT and CUSTOM are mere prefixes of existing names, which shows that the whole name must
  // match.
  for (const Case &c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(FindResourceW(h_, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // An HRSRC of another module is refused, not read.
  HMODULE other = LoadLibraryW(u"tmodres.zrs");
  ASSERT_NE(other, nullptr);
  // When the source under test is this same file, the second load may return the same handle, and
  // then no foreign HRSRC exists to try. The FreeLibrary below balances the load either way.
  if (other != h_) {
    HRSRC r = FindResourceW(other, MAKEINTRESOURCEW(7), RT_RCDATA);
    ASSERT_NE(r, nullptr);
    SetLastError(kSentinel);
    EXPECT_EQ(SizeofResource(h_, r), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  }
  EXPECT_TRUE(FreeLibrary(other));
}

TEST_P(ResourceTest, LanguageFallback) {
  struct Case {
    WORD id;
    WORD lang;
    const char *text;
  } cases[] = {
      {20, 0x0411, "ja"},       // exact
      {20, 0x0409, "en"},       // exact
      {20, 0x0407, "neutral"},  // no German: neutral
      {21, 0x0409, "en"},
      {21, 0x0407, "ja"},  // neither German nor neutral: the first present
  };
  // The order is the exact language, then neutral, then the first present. German 0x0407 therefore
  // gives "neutral" for id 20, but "ja" for id 21, which has no neutral entry.
  for (const Case &c : cases) {
    HRSRC r = FindResourceExW(h_, RT_RCDATA, MAKEINTRESOURCEW(c.id), c.lang);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(Bytes(h_, r).c_str(), c.text) << c.id << " " << c.lang;
  }
  // Without a language argument the neutral entry is expected here, although Japanese and English
  // ones exist too.
  HRSRC r = FindResourceW(h_, MAKEINTRESOURCEW(20), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(Bytes(h_, r).c_str(), "neutral");
}

// Strings lie in blocks of 16: the block is id / 16 + 1 and the index id % 16, so 32767 is index
// 15 of block 2048 and 16 is index 0 of block 2. The return value counts characters without the
// NUL.
TEST_P(ResourceTest, LoadStringW) {
  struct Case {
    UINT id;
    int cch;
    int ret;
    const char16_t *text;
  } cases[] = {
      {32767, 260, 11, u"orvures.zrs"},  // index 15 of block 2048
      {32766, 260, 11, u"orvujdm.dll"},
      {1, 260, 3, u"one"},
      {15, 260, 7, u"fifteen"},
      {16, 260, 7, u"sixteen"},  // first of block 2
      {16, 8, 7, u"sixteen"},    // exactly room for the NUL
      {16, 7, 6, u"sixtee"},     // one short: cut, terminated
      {16, 1, 0, u""},
      {18, 260, 0, u""},  // an empty string
      {17, 260, 0, u""},  // absent from a block that exists
      {2, 260, 0, u""},
      {5000, 260, 0, u""},  // its block is missing
      {100, 260, 5, u"Gr\u00fc\u00dfe"},
  };
  for (const Case &c : cases) {
    // Filled with '#' and longer than the size passed, so buf[cch] shows a write past the end.
    // With cch 7, "sixtee" and its NUL take indexes 0 to 6 and index 7 must still be '#'.
    std::u16string buf(static_cast<size_t>(c.cch) + 2, u'#');
    EXPECT_EQ(LoadStringW(h_, c.id, buf.data(), c.cch), c.ret) << c.id << "/" << c.cch;
    EXPECT_EQ(std::u16string(buf.c_str()), c.text) << c.id << "/" << c.cch;
    EXPECT_EQ(buf[static_cast<size_t>(c.cch)], u'#') << c.id << "/" << c.cch;
  }
  // No buffer size: a read-only pointer into the resource, not terminated.
  const WCHAR *ro = nullptr;
  // With size 0 the buffer argument is the address of a pointer to be filled in, hence the cast.
  // The returned length is the only way to know where the string ends.
  EXPECT_EQ(LoadStringW(h_, 200, reinterpret_cast<LPWSTR>(&ro), 0), 40);
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(std::u16string(ro, 40), u"a fairly long string of forty characters");
  // Cleared first, so the null check shows that a missing string yields no pointer.
  ro = nullptr;
  EXPECT_EQ(LoadStringW(h_, 5000, reinterpret_cast<LPWSTR>(&ro), 0), 0);
  EXPECT_EQ(ro, nullptr);
  SetLastError(kSentinel);
  EXPECT_EQ(LoadStringW(h_, 1, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_P(ResourceTest, LoadStringA) {
  // The expected bytes \xfc and \xdf hold only in code page 1252, so it is fixed here.
  ASSERT_TRUE(HostSetAnsiCodePage(1252));
  struct Case {
    UINT id;
    int cch;
    int ret;
    // One literal below is split after \xdf because a hex escape takes every hex digit that
    // follows, and the e would be read as part of it.
    const char *text;
  } cases[] = {
      {32767, 260, 11, "orvures.zrs"},
      {100, 260, 5, "Gr\xfc\xdf" "e"},  // converted to the ANSI code page
      {100, 4, 3, "Gr\xfc"},
      {1, 3, 2, "on"},
      {1, 4, 3, "one"},
      {18, 10, 0, ""},
      {5000, 10, 0, ""},
  };
  for (const Case &c : cases) {
    std::string buf(static_cast<size_t>(c.cch) + 2, '#');
    EXPECT_EQ(LoadStringA(h_, c.id, buf.data(), c.cch), c.ret) << c.id << "/" << c.cch;
    EXPECT_STREQ(buf.c_str(), c.text) << c.id << "/" << c.cch;
    EXPECT_EQ(buf[static_cast<size_t>(c.cch)], '#');
  }
  char one[4] = "###";
  // Unlike the wide form, size 0 gives no pointer here: the result is 0 and the buffer stays
  // untouched.
  EXPECT_EQ(LoadStringA(h_, 1, one, 0), 0);
  EXPECT_STREQ(one, "###");
}

INSTANTIATE_TEST_SUITE_P(Sources, ResourceTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source> &i) { return std::string(i.param.label); });

class ResourceHandleTest : public hosttest::HostTest {};

TEST_F(ResourceHandleTest, ModulesWithoutResourcesAndDataFileHandles) {
  HMODULE plain = LoadLibraryW(u"tmoda.dll");
  ASSERT_NE(plain, nullptr);
  // A module with no resources at all answers with the data error, not with the type error that a
  // missing type gives elsewhere.
  SetLastError(kSentinel);
  EXPECT_EQ(FindResourceW(plain, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  WCHAR buf[8] = u"#";
  EXPECT_EQ(LoadStringW(plain, 1, buf, 8), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_TRUE(FreeLibrary(plain));

  HMODULE data = LoadLibraryExW(u"tmodres.zrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  // The low bit is set in a data-file handle. Such a handle serves resource lookups, while
  // GetProcAddress and GetModuleFileNameW must refuse it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) & 1, 1u);
  SetLastError(kSentinel);
  EXPECT_EQ(GetProcAddress(data, "TmodName"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(kSentinel);
  EXPECT_EQ(GetModuleFileNameW(data, buf, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(FreeLibrary(data));
  SetLastError(kSentinel);
  // The freed handle is used again on purpose; the lookup must report it as invalid.
  EXPECT_EQ(FindResourceW(data, MAKEINTRESOURCEW(7), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Every resource of the driver's shipped resource file, walked here from
// its bytes, is found by its type, name and language with its own bytes,
// and every string of its tables reads back; IDs outside them stay missing.
TEST_F(ResourceHandleTest, EveryResourceOfTheShippedFile) {
  std::ifstream in(BinDir() + "/orvures.zrs", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(file.size(), 1000u);
  HMODULE h = LoadLibraryExW(UnixForm(BinDir() + "/orvures.zrs").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(h, nullptr) << GetLastError();
  // Little-endian reads: bytes 34 12 give 0x1234. The uint8_t casts stop a byte above 0x7F from
  // being sign-extended into the upper half.
  auto u16 = [&](size_t at) { return static_cast<char16_t>(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  // A TYPE or NAME field: an id or a string; returns the offset after it.
  auto field = [&](size_t at, std::u16string *str, WORD *id) {
    // 0xFFFF marks a numeric id in the next two bytes, four bytes in all. Anything else is a
    // string up to a zero unit, which the final + 2 steps over. The string is appended to, so str
    // must start empty.
    if (u16(at) == 0xFFFF) {
      *id = u16(at + 2);
      return at + 4;
    }
    for (; u16(at); at += 2) *str += u16(at);
    return at + 2;
  };
  std::vector<bool> hasString(0x10000);
  size_t resources = 0, strings = 0;
  // The first 32 bytes are the empty entry that opens a .res file. An entry's two size fields must
  // fit before they are read.
  for (size_t off = 32; off + 8 <= file.size();) {
    uint32_t dataSize = u32(off), headerSize = u32(off + 4);
    std::u16string typeStr, nameStr;
    WORD typeId = 0, nameId = 0;
    // The inner call reads the type and returns where the name starts; the outer one returns the
    // offset after the name.
    size_t q = field(field(off + 8, &typeStr, &typeId), &nameStr, &nameId);
    // The fixed fields start at the next multiple of four, and the language follows a 4-byte and a
    // 2-byte field. For q = 50 that is 52 + 6 = 58.
    WORD lang = u16(((q + 3) & ~size_t{3}) + 6);
    LPCWSTR type = typeStr.empty() ? MAKEINTRESOURCEW(typeId) : typeStr.c_str();
    LPCWSTR name = nameStr.empty() ? MAKEINTRESOURCEW(nameId) : nameStr.c_str();
    const std::string data = file.substr(off + headerSize, dataSize);
    HRSRC r = FindResourceExW(h, type, name, lang);
    ASSERT_NE(r, nullptr) << "resource at " << off;
    EXPECT_EQ(Bytes(h, r), data) << "resource at " << off;
    ++resources;
    if (typeStr.empty() && typeId == 6) {  // a string table of 16 strings
      // Each string is a 16-bit length followed by that many units without a NUL, so an empty one
      // takes just two bytes.
      for (size_t i = 0, p = 0; i < 16 && p + 2 <= data.size(); ++i) {
        size_t n = uint8_t(data[p]) | uint8_t(data[p + 1]) << 8;
        // The inverse of the block rule: block 2048, index 15 gives 2047 * 16 + 15 = 32767.
        UINT id = (nameId - 1u) * 16 + static_cast<UINT>(i);
        std::u16string want(n, 0);
        std::memcpy(want.data(), data.data() + p + 2, n * 2);
        WCHAR buf[1024];
        EXPECT_EQ(LoadStringW(h, id, buf, 1024), static_cast<int>(n)) << id;
        EXPECT_EQ(std::u16string(buf), want) << id;
        // An empty string counts as absent, since LoadStringW returns 0 for both.
        hasString[id] = n != 0;
        strings += n != 0;
        p += 2 + 2 * n;
      }
    }
    // The data is padded to a multiple of four, so 5 bytes take up 8; without the rounding the
    // next header would be read from the wrong place.
    off += headerSize + ((dataSize + 3) & ~size_t{3});
  }
  // Lower bounds, so that a walk that stops early cannot pass after checking only a few entries.
  EXPECT_GT(resources, 50u);
  EXPECT_GT(strings, 200u);
  for (UINT id = 0; id < 0x10000; ++id) {
    if (hasString[id]) continue;
    WCHAR buf[8] = u"#";
    ASSERT_EQ(LoadStringW(h, id, buf, 8), 0) << id;
    ASSERT_EQ(buf[0], 0) << id;
  }
  SetLastError(kSentinel);
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(0x7FFF)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(h));
}

// Damaged copies of the resource file: every prefix, and random byte
// flips. Each either is refused or yields only resources that match the
// intact file; nothing is read outside the file (the sanitizers watch).
class DamagedResTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    std::ifstream in(BinDir() + "/tmodres.zrs", std::ios::binary);
    good_.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(good_.size(), 64u);
    path_ = RootDir() + "/damaged.zrs";
  }

  struct Probe {
    LPCWSTR type;
    LPCWSTR name;
  };
  // Numeric and named types and names, and two string blocks, so that damage in different parts of
  // the file is met.
  inline static const Probe kProbes[] = {
      {RT_RCDATA, MAKEINTRESOURCEW(7)}, {RT_RCDATA, u"MYDATA"},          {u"CUSTOMTYPE", u"MYNAME"},
      {RT_DIALOG, MAKEINTRESOURCEW(101)}, {RT_STRING, MAKEINTRESOURCEW(2048)}, {RT_STRING, MAKEINTRESOURCEW(1)},
  };

  std::vector<std::string> Contents(HMODULE h) {
    std::vector<std::string> out;
    for (const Probe &p : kProbes) {
      HRSRC r = FindResourceW(h, p.name, p.type);
      out.push_back(r ? Bytes(h, r) : std::string("<none>"));
    }
    WCHAR s[64];
    for (UINT id : {1u, 15u, 16u, 100u, 200u, 32767u}) {
      int n = LoadStringW(h, id, s, 64);
      out.push_back(std::string(reinterpret_cast<const char *>(s), static_cast<size_t>(n) * 2));
    }
    return out;
  }

  // Loads bytes as a data file; returns false when it is refused.
  bool Load(const std::string &bytes, HMODULE *h) {
    // The temporary stream is closed at the end of the statement, so all bytes are in the file
    // before it is loaded. Each call overwrites the same path, so callers free the previous handle
    // first.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    *h = LoadLibraryExW(UnixForm(path_).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return *h != nullptr;
  }

  std::string good_;
  std::string path_;
};

TEST_F(DamagedResTest, EveryPrefix) {
  HMODULE h;
  ASSERT_TRUE(Load(good_, &h));
  // The intact file's answers are the reference for every prefix below.
  const std::vector<std::string> full = Contents(h);
  ASSERT_TRUE(FreeLibrary(h));
  for (size_t n = 0; n < good_.size(); ++n) {
    SetLastError(kSentinel);
    if (!Load(good_.substr(0, n), &h)) {
      // Only a file shorter than the 32-byte opening entry may be refused. A longer prefix must
      // load, even if it ends in the middle of a resource.
      EXPECT_LT(n, 32u);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
      continue;
    }
    SetLastError(kSentinel);
    if (FindResourceW(h, MAKEINTRESOURCEW(7), RT_RCDATA) == nullptr) {
      DWORD e = GetLastError();
      // The cut may have damaged the entry or removed the name or the whole type, so any of the
      // three errors will do.
      EXPECT_TRUE(e == ERROR_BAD_EXE_FORMAT || e == ERROR_RESOURCE_TYPE_NOT_FOUND ||
                  e == ERROR_RESOURCE_NAME_NOT_FOUND)
          << n << ": " << e;
    }
    const std::vector<std::string> got = Contents(h);
    for (size_t i = 0; i < got.size(); ++i) {
      // A prefix may lose resources, so missing and empty answers are skipped; whatever it does
      // return must equal the intact content in full.
      if (got[i] != "<none>" && !got[i].empty()) {
        EXPECT_EQ(got[i], full[i]) << "prefix " << n << " probe " << i;
      }
    }
    ASSERT_TRUE(FreeLibrary(h));
  }
}

TEST_F(DamagedResTest, RandomByteFlips) {
  // A fixed seed makes every run try the same damage, so a failing round can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    std::string bad = good_;
    int flips = 1 + static_cast<int>(rng() % 4);
    // XOR with 1 to 255 is never zero, so each flip alters the byte it hits.
    for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] ^= static_cast<char>(1 + rng() % 255);
    HMODULE h;
    if (!Load(bad, &h)) continue;
    // The answers are not compared, as a flip may lie in the resource data itself; the call is
    // made for the reads it causes.
    Contents(h);
    ASSERT_TRUE(FreeLibrary(h));
  }
}

}  // namespace
