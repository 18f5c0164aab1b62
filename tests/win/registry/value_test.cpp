// Values: every type stored as given, the size protocol in both forms, the
// default value, ANSI conversion.
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "regtest.h"

namespace {

using regtest::RegTest;

// Gives each test an open key under HKEY_CURRENT_USER to write values into. Tests that enumerate
// from index 0 or count what they read rely on that key holding nothing but what they put there
// themselves.
class ValueTest : public RegTest {
 protected:
  HKEY key_ = nullptr;
  // The base set-up runs first, since Create belongs to the fixture it prepares. GoogleTest calls
  // this before each test, so key_ is set before any test body runs.
  void SetUp() override {
    RegTest::SetUp();
    key_ = Create(HKEY_CURRENT_USER, u"Software\\Orvu\\Values");
  }
};

// One value to store, with the bytes expected back from each form. The strings carry explicit
// lengths because the data holds NULs, which would otherwise cut them short.
struct Stored {
  const char *what;
  DWORD type;
  std::string data;   // as written with the W form
  std::string ansi;   // as the A form reads it
};

// For the string types the W data is UTF-16 little-endian and the A data has one byte per
// character, so "sz" is 12 bytes in one form and 6 in the other, NUL included. The other types
// have the same bytes in both. "odd sz" has 3 bytes, which make one whole UTF-16 unit: the A form
// gives just "a", with the odd byte dropped and no NUL added. Entry 0 is also used by index in
// later tests.
const Stored kStored[] = {
    {"sz", REG_SZ, std::string("h\0\xE9\0l\0l\0o\0\0\0", 12), std::string("h\xE9llo\0", 6)},
    {"expand", REG_EXPAND_SZ, std::string("%\0X\0%\0\0\0", 8), std::string("%X%\0", 4)},
    {"multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10), std::string("a\0b\0\0", 5)},
    {"binary", REG_BINARY, std::string("\1\2\0\3\4", 5), std::string("\1\2\0\3\4", 5)},
    {"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4), std::string("\x78\x56\x34\x12", 4)},
    {"qword", REG_QWORD, std::string("\1\2\3\4\5\6\7\x8", 8), std::string("\1\2\3\4\5\6\7\x8", 8)},
    // Odd sizes are kept as given; readers check them.
    {"short dword", REG_DWORD, std::string("\1\2", 2), std::string("\1\2", 2)},
    {"odd sz", REG_SZ, std::string("a\0b", 3), std::string("a", 1)},
    {"empty", REG_NONE, std::string(), std::string()},
};

// Probes one value at needed - 1, needed and needed + 1 and with no buffer.
template <class Query>
void Probe(const char *form, const std::string &want, DWORD wantType, Query query) {
  // The ASSERT below returns from this function alone, so the trace tells which form failed while
  // the caller goes on to its next probe.
  SCOPED_TRACE(form);
  const DWORD needed = DWORD(want.size());
  // The 12345 is a marker: with no buffer the size is output only, so it has to be overwritten by
  // the needed size, even when that is 0.
  DWORD type = 0, cb = 12345;
  ASSERT_EQ(query(&type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, needed);
  EXPECT_EQ(type, wantType);
  for (DWORD have : {needed - 1, needed, needed + 1}) {
    // For an empty value needed - 1 wraps round to DWORD(-1), so there is no smaller buffer to
    // try.
    if (have == DWORD(-1)) continue;
    // Four guard bytes follow the size that is declared to the query. With needed = 6 and have = 5
    // the string is 9 long, and bytes 5 to 8 must still be '#' afterwards.
    std::string buf(have + 4, '#');
    cb = have;
    type = 0;
    LONG e = query(&type, reinterpret_cast<BYTE *>(buf.data()), &cb);
    EXPECT_EQ(buf.substr(have), "####") << "wrote past " << have;
    // The size comes back as the needed one in all three cases: a short buffer learns what to
    // allocate, and a larger one learns how much of it was filled.
    EXPECT_EQ(cb, needed) << have;
    EXPECT_EQ(type, wantType);
    if (have < needed) {
      EXPECT_EQ(e, ERROR_MORE_DATA) << have;
    } else {
      EXPECT_EQ(e, ERROR_SUCCESS) << have;
      EXPECT_EQ(buf.substr(0, needed), want);
    }
  }
}

TEST_F(ValueTest, SizeProtocolInBothForms) {
  for (const Stored &s : kStored) {
    SCOPED_TRACE(s.what);
    // Widening char by char is enough because the names in the table are plain ASCII.
    std::u16string name(s.what, s.what + std::strlen(s.what));
    ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, s.type, reinterpret_cast<const BYTE *>(s.data.data()),
                             DWORD(s.data.size())),
              ERROR_SUCCESS);
    Probe("W", s.data, s.type, [&](DWORD *t, BYTE *d, DWORD *cb) {
      return RegQueryValueExW(key_, name.c_str(), nullptr, t, d, cb);
    });
    Probe("A", s.ansi, s.type, [&](DWORD *t, BYTE *d, DWORD *cb) {
      return RegQueryValueExA(key_, s.what, nullptr, t, d, cb);
    });
  }
}

TEST_F(ValueTest, EnumValueProbesTheDataBuffer) {
  const Stored &s = kStored[0];
  ASSERT_EQ(RegSetValueExW(key_, u"n\u00E9", 0, s.type, reinterpret_cast<const BYTE *>(s.data.data()),
                           DWORD(s.data.size())),
            ERROR_SUCCESS);
  Probe("W", s.data, s.type, [&](DWORD *t, BYTE *d, DWORD *cb) {
    WCHAR name[8];
    // The name length is both input and output, so it is set afresh for each query Probe makes; a
    // count left from the call before would shrink the buffer.
    DWORD cch = 8;
    return RegEnumValueW(key_, 0, name, &cch, nullptr, t, d, cb);
  });
  Probe("A", s.ansi, s.type, [&](DWORD *t, BYTE *d, DWORD *cb) {
    char name[8];
    DWORD cch = 8;
    LONG e = RegEnumValueA(key_, 0, name, &cch, nullptr, t, d, cb);
    // The name is compared only on success, as the short data buffer makes Probe expect
    // ERROR_MORE_DATA from this same call.
    if (!e) {
      EXPECT_EQ(std::string(name, cch), "n\xE9");
    }
    return e;
  });
  // The ANSI name is 2 bytes: a 2-byte buffer has no room for the NUL.
  char name[8];
  DWORD cch = 2, cb = 0;
  EXPECT_EQ(RegEnumValueA(key_, 0, name, &cch, nullptr, nullptr, nullptr, &cb), ERROR_MORE_DATA);
  // On failure the count includes the NUL, 2 + 1 = 3, while the successful call above gives the
  // length without it. The data size is reported too, though the name did not fit.
  EXPECT_EQ(cch, 3u);
  EXPECT_EQ(cb, s.ansi.size());
}

TEST_F(ValueTest, DefaultValueIsTheEmptyOrNullName) {
  LONG e;
  // Nothing has been set yet, so the default value is missing rather than empty.
  Get(key_, nullptr, &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetSz(key_, nullptr, u"dflt"), ERROR_SUCCESS);
  EXPECT_EQ(Get(key_, u""), Bytes(u"dflt"));
  EXPECT_EQ(Get(key_, nullptr), Bytes(u"dflt"));
  char a[8];
  DWORD cb = sizeof a;
  ASSERT_EQ(RegQueryValueExA(key_, "", nullptr, nullptr, reinterpret_cast<BYTE *>(a), &cb), ERROR_SUCCESS);
  // The size counts the NUL: four characters and the terminator make 5.
  EXPECT_EQ(std::string(a, cb), std::string("dflt\0", 5));
  // Deleting by null and then reading by the empty name shows that both reach the same value on
  // the way out as well.
  ASSERT_EQ(RegDeleteValueA(key_, nullptr), ERROR_SUCCESS);
  Get(key_, u"", &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND);
}

TEST_F(ValueTest, AnsiWritesAreConvertedToUtf16) {
  const char sz[] = "caf\xE9";  // with its NUL
  ASSERT_EQ(RegSetValueExA(key_, "Name\xC9", 0, REG_SZ, reinterpret_cast<const BYTE *>(sz), sizeof sz),
            ERROR_SUCCESS);
  const BYTE bin[] = {0xE9, 0, 0xFF};
  ASSERT_EQ(RegSetValueExA(key_, "bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Get(key_, u"name\u00E9", nullptr, &type), Bytes(u"caf\u00E9"));
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(Get(key_, u"bin"), std::string("\xE9\0\xFF", 3)) << "binary data is not converted";

  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyExA(key_, "Sub\xE9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  char name[8];
  DWORD cch = 8;
  // Enumeration gives the name back in the case it was created with, whereas the open and the
  // delete below use other cases and still find the key.
  ASSERT_EQ(RegEnumKeyExA(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, cch), "Sub\xE9");
  ASSERT_EQ(RegOpenKeyExA(key_, "SUB\xC9", 0, KEY_READ, &sub), ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(RegDeleteKeyA(key_, "sub\xE9"), ERROR_SUCCESS);
}

// The whole key at once gives what the values are one by one, in the
// order they were first set (a value set again keeps its place).
TEST_F(ValueTest, ReadValuesGivesEveryValueOnce) {
  std::vector<std::u16string> names;
  for (const Stored &st : kStored) {
    names.push_back(std::u16string(st.what, st.what + strlen(st.what)));
    ASSERT_EQ(RegSetValueExW(key_, names.back().c_str(), 0, st.type, reinterpret_cast<const BYTE *>(st.data.data()),
                             DWORD(st.data.size())),
              ERROR_SUCCESS);
  }
  // Names match without regard to case, so this replaces "sz" instead of adding a value. Entry 0
  // keeps its place and its first spelling, but now has type REG_BINARY and the single byte "x".
  ASSERT_EQ(RegSetValueExW(key_, u"SZ", 0, REG_BINARY, reinterpret_cast<const BYTE *>("x"), 1), ERROR_SUCCESS);
  struct Got {
    std::u16string name;
    DWORD type;
    std::string data;
  };
  std::vector<Got> got;
  // The lambda captures nothing so that it can be passed as a plain callback; its state travels
  // through ctx. The name length n leaves out the NUL, which must still be there at name[n].
  auto collect = [](void *ctx, LPCWSTR name, DWORD n, DWORD type, const BYTE *data, DWORD size) -> BOOL {
    EXPECT_EQ(name[n], u'\0');
    static_cast<std::vector<Got> *>(ctx)->push_back(
        {std::u16string(name, n), type, std::string(reinterpret_cast<const char *>(data), size)});
    return TRUE;
  };
  ASSERT_EQ(HostRegReadValues(key_, collect, &got), ERROR_SUCCESS);
  // This has to stop the test on a mismatch, because the loop indexes names and kStored by
  // positions in got.
  ASSERT_EQ(got.size(), std::size(kStored));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(kStored[i].what);
    EXPECT_EQ(got[i].name, names[i]);
    EXPECT_EQ(got[i].type, i == 0 ? DWORD(REG_BINARY) : kStored[i].type);
    EXPECT_EQ(got[i].data, i == 0 ? std::string("x") : kStored[i].data);
  }
  // A FALSE answer stops; a key without values calls nothing.
  int calls = 0;
  // The first call raises the count to 1 and answers FALSE, as 1 > 1 does not hold. Being called
  // again would show as a count above 1. Stopping this way still returns ERROR_SUCCESS.
  auto once = [](void *ctx, LPCWSTR, DWORD, DWORD, const BYTE *, DWORD) -> BOOL { return ++*static_cast<int *>(ctx) > 1; };
  ASSERT_EQ(HostRegReadValues(key_, once, &calls), ERROR_SUCCESS);
  EXPECT_EQ(calls, 1);
  calls = 0;
  HKEY empty = Create(key_, u"Empty");
  EXPECT_EQ(HostRegReadValues(empty, once, &calls), ERROR_SUCCESS);
  EXPECT_EQ(calls, 0);
  // The handle's rights, a deleted key and a closed handle.
  LONG e = 0;
  // This handle may list subkeys but lacks the right to query values, so the read is denied even
  // though the key has none.
  HKEY enumOnly = Open(key_, u"Empty", KEY_ENUMERATE_SUB_KEYS, &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  EXPECT_EQ(HostRegReadValues(enumOnly, once, &calls), ERROR_ACCESS_DENIED);
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key_, u"Empty", 0, KEY_READ, &closed), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  EXPECT_EQ(HostRegReadValues(closed, once, &calls), ERROR_INVALID_HANDLE);
  ASSERT_EQ(RegDeleteKeyW(key_, u"Empty"), ERROR_SUCCESS);
  // The handle in empty was opened before the delete and is still open, so the error is about the
  // key being deleted, not about a bad handle.
  EXPECT_EQ(HostRegReadValues(empty, once, &calls), ERROR_KEY_DELETED);
  EXPECT_EQ(HostRegReadValues(key_, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  // The count was last reset before the empty key was read, so 0 here means that none of the
  // refused reads reached the callback.
  EXPECT_EQ(calls, 0);
}

// A subkey read by path gives what opening it and reading it gives, and
// fails where that open fails, with the same error.
TEST_F(ValueTest, ReadSubKeyValuesIsOpenThenRead) {
  HKEY sub = Create(key_, u"Sub\\Leaf");
  // The 4 bytes are one UTF-16 character and its NUL.
  ASSERT_EQ(RegSetValueExW(sub, u"a", 0, REG_SZ, reinterpret_cast<const BYTE *>(u"x"), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(sub, u"b", 0, REG_DWORD, reinterpret_cast<const BYTE *>("\1\0\0\0"), 4), ERROR_SUCCESS);
  using Rows = std::vector<std::pair<std::u16string, std::string>>;
  // The type is folded into the text so that a plain comparison of rows covers it: the REG_DWORD
  // value gives "4:" followed by its four bytes.
  auto collect = [](void *ctx, LPCWSTR name, DWORD n, DWORD type, const BYTE *data, DWORD size) -> BOOL {
    static_cast<Rows *>(ctx)->push_back(
        {std::u16string(name, n), std::to_string(type) + ":" + std::string(reinterpret_cast<const char *>(data), size)});
    return TRUE;
  };
  Rows viaHandle, viaPath;
  ASSERT_EQ(HostRegReadValues(sub, collect, &viaHandle), ERROR_SUCCESS);
  ASSERT_EQ(HostRegReadSubKeyValues(key_, u"sub\\LEAF", collect, &viaPath), ERROR_SUCCESS);
  EXPECT_EQ(viaPath, viaHandle);
  EXPECT_EQ(viaPath.size(), 2u);

  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key_, u"Sub", 0, KEY_READ, &closed), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // A missing leaf, a doubled separator, a closed base handle and an empty path. No result is
  // written down for them: RegOpenKeyExW is asked first, and the read by path must return the same
  // code.
  struct Case {
    HKEY base;
    const char16_t *path;
  } cases[] = {{key_, u"Sub\\Missing"}, {key_, u"Sub\\\\Leaf"}, {closed, u"Leaf"}, {key_, u""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    HKEY h = nullptr;
    LONG open = RegOpenKeyExW(c.base, c.path, 0, KEY_READ, &h);
    if (h) RegCloseKey(h);
    Rows rows;
    EXPECT_EQ(HostRegReadSubKeyValues(c.base, c.path, collect, &rows), open);
    // Rows must be empty only when the open failed; where it succeeds, the key may have values to
    // deliver.
    if (open != ERROR_SUCCESS) {
      EXPECT_TRUE(rows.empty());
    }
  }
  ASSERT_EQ(RegDeleteKeyW(key_, u"Sub\\Leaf"), ERROR_SUCCESS);
  Rows rows;
  // A path to the deleted key is looked up anew and finds nothing, unlike a handle held across the
  // delete, which gives ERROR_KEY_DELETED in the test before.
  EXPECT_EQ(HostRegReadSubKeyValues(key_, u"Sub\\Leaf", collect, &rows), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(HostRegReadSubKeyValues(key_, u"Sub", nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(ValueTest, BadArgumentsAreRefused) {
  DWORD reserved = 0, cb = 4;
  BYTE buf[4];
  EXPECT_EQ(RegQueryValueExW(key_, u"x", &reserved, nullptr, nullptr, &cb), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key_, u"x", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  // Null data is refused only when a size goes with it; the next line passes size 0 and stores an
  // empty value.
  EXPECT_EQ(RegSetValueExW(key_, u"x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(RegSetValueExW(key_, u"x", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS) << "an empty value is fine";
  // One character over the 16383 that a value name may have.
  std::u16string tooLong(16384, u'v');
  EXPECT_EQ(RegSetValueExW(key_, tooLong.c_str(), 0, REG_BINARY, buf, 4), ERROR_INVALID_PARAMETER);
  WCHAR name[4];
  EXPECT_EQ(RegEnumValueW(key_, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  DWORD cch = 4;
  // The empty "x" stored above is the only write that succeeded, so index 0 exists and index 1 is
  // the first past the end.
  EXPECT_EQ(RegEnumValueW(key_, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

}  // namespace
