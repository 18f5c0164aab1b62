// Keys: creation and opening, paths, case, handles, enumeration, deletion.
#include <vector>

#include "regtest.h"

namespace {

using regtest::RegTest;

// The fixture closes the handles made through Create and Open in TearDown, then compares the
// handle count with the one taken in SetUp. A test that calls RegCreateKeyExW directly has to
// close that handle itself, or the count no longer matches.
class KeyTest : public RegTest {};

TEST_F(KeyTest, CreateMakesEveryLevelAndReportsDisposition) {
  DWORD disp = 0;
  HKEY deep = Create(HKEY_CURRENT_USER, u"Software\\Orvu\\Deep\\Er", KEY_ALL_ACCESS, &disp);
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetDword(deep, u"x", 7), ERROR_SUCCESS);

  Create(HKEY_CURRENT_USER, u"Software\\Orvu\\Deep\\Er", KEY_READ, &disp);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
  // The levels above Other exist by now, yet the answer is "created": the disposition speaks of
  // the last key of the path, not of its parents.
  Create(HKEY_CURRENT_USER, u"Software\\Orvu\\Deep\\Other", KEY_READ, &disp);
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));

  LONG e;
  // Opening a middle level shows that Create left a real key there, and the relative path below it
  // must then lead to the key written through deep.
  HKEY mid = Open(HKEY_CURRENT_USER, u"Software\\Orvu", KEY_READ, &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  HKEY again = Open(mid, u"Deep\\Er\\", KEY_READ, &e);  // one trailing backslash is fine
  ASSERT_EQ(e, ERROR_SUCCESS);
  std::string v = Get(again, u"x", &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  // The DWORD 7 is stored with its low byte first. The length is given because the literal holds
  // NULs, at which a plain const char * would end after one byte.
  EXPECT_EQ(v, std::string("\7\0\0\0", 4));

  Open(HKEY_CURRENT_USER, u"Software\\Orvu\\Missing", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND);
}

TEST_F(KeyTest, MalformedPathsAreRefusedAndCreateNothing) {
  // One character over the longest name allowed; maxName below sits right on the limit and has to
  // succeed.
  const std::u16string longName(256, u'k');
  const std::u16string maxName(255, u'k');
  struct Case {
    std::u16string path;
    LONG want;
  } cases[] = {
      {u"\\Lead", ERROR_INVALID_NAME},
      {u"a\\\\b", ERROR_INVALID_NAME},
      {u"a\\\\", ERROR_INVALID_NAME},
      {longName, ERROR_INVALID_PARAMETER},
      {u"x\\" + longName, ERROR_INVALID_PARAMETER},
      {maxName, ERROR_SUCCESS},
  };
  HKEY base = Create(HKEY_CURRENT_USER, u"Paths");
  for (const Case &c : cases) {
    // Starts as a non-null value, so that the null check below proves that a refused call cleared
    // the result rather than left it alone.
    HKEY h = reinterpret_cast<HKEY>(1);
    // Called directly, since Create expects success and would keep the handle, while most rows
    // here have to fail.
    LONG e = RegCreateKeyExW(base, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    EXPECT_EQ(e, c.want) << std::string(c.path.begin(), c.path.end()).substr(0, 20);
    if (e == ERROR_SUCCESS)
      RegCloseKey(h);
    else
      EXPECT_EQ(h, nullptr);
  }
  DWORD subKeys = 99;
  ASSERT_EQ(RegQueryInfoKeyW(base, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // The row "x\" plus a name too long counts here: had x been made before the second part was
  // checked, there would be two subkeys.
  EXPECT_EQ(subKeys, 1u) << "only the 255-character key may exist";
}

TEST_F(KeyTest, NamesCompareWithoutCaseAndKeepTheirCase) {
  HKEY base = Create(HKEY_CURRENT_USER, u"Case");
  Create(base, u"\u00C9cole\\Stra\u00DFe");
  DWORD disp = 0;
  // The accented E and the ASCII letters change case, while the sharp s is the same character in
  // both spellings.
  HKEY same = Create(base, u"\u00E9COLE\\STRA\u00DFE", KEY_ALL_ACCESS, &disp);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
  Create(base, u"\u0161um", KEY_ALL_ACCESS, &disp);  // Latin Extended-A: s with caron
  Create(base, u"\u0160UM", KEY_ALL_ACCESS, &disp);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));

  WCHAR name[64];
  // The second Create spelled the name in capitals, but the spelling of the first one is what
  // enumeration returns. Both spellings of the other name gave one key, so index 2 is past the
  // end.
  ASSERT_EQ(RegEnumKeyW(base, 0, name, 64), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"\u00C9cole");
  EXPECT_EQ(RegEnumKeyW(base, 1, name, 64), ERROR_SUCCESS);
  EXPECT_EQ(RegEnumKeyW(base, 2, name, 64), ERROR_NO_MORE_ITEMS);

  // Two spellings of one value: the second call replaces the data (1 becomes 2) but leaves the
  // name as first written.
  ASSERT_EQ(SetDword(same, u"Mode", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(same, u"MODE", 2), ERROR_SUCCESS);
  LONG e;
  EXPECT_EQ(Get(same, u"mode", &e), std::string("\2\0\0\0", 4));
  DWORD cch = 64;
  ASSERT_EQ(RegEnumValueW(same, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Mode");
  // The count is in and out: the call before left the length of "Mode" in it, so it is set back to
  // the buffer's size within the argument.
  EXPECT_EQ(RegEnumValueW(same, 1, name, &(cch = 64), nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(KeyTest, CurrentUserAndClassesRootMapOntoTheirHives) {
  HKEY mine = Create(HKEY_CURRENT_USER, u"Software\\Orvu");
  ASSERT_EQ(SetDword(mine, u"who", 1), ERROR_SUCCESS);
  LONG e;
  // The current user's hive is the key of that user's name below HKEY_USERS, so the value written
  // through one root is readable through the other.
  HKEY viaUsers = Open(HKEY_USERS, u"tester\\Software\\Orvu", KEY_READ, &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  Get(viaUsers, u"who", &e);
  EXPECT_EQ(e, ERROR_SUCCESS);

  // The root is resolved for the user of the moment: after the switch the same path leads into
  // another hive, where the key was never made.
  HostSetUser(u"other", FALSE);
  Open(HKEY_CURRENT_USER, u"Software\\Orvu", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND) << "each user has an own HKEY_CURRENT_USER";

  HostSetUser(u"admin", TRUE);
  HKEY cls = Create(HKEY_CLASSES_ROOT, u".orvu");
  ASSERT_EQ(SetSz(cls, nullptr, u"OrvuFile"), ERROR_SUCCESS);
  HKEY viaMachine = Open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.ORVU", KEY_READ, &e);
  ASSERT_EQ(e, ERROR_SUCCESS);
  // A null name on writing and an empty name on reading both mean the key's default value.
  EXPECT_EQ(Get(viaMachine, u""), Bytes(u"OrvuFile"));
}

TEST_F(KeyTest, BadHandlesAreRefused) {
  HKEY closed = nullptr;
  // Made without Create so that the fixture does not keep a handle which this test closes at once.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"H", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &closed, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // Opened after the close, so it may be given the place closed had; the old handle must be
  // refused even then.
  HKEY live = Create(HKEY_CURRENT_USER, u"H");
  uintptr_t bits = reinterpret_cast<uintptr_t>(live);
  int local = 0;
  const HKEY bad[] = {
      nullptr,
      closed,
      reinterpret_cast<HKEY>(bits ^ (uintptr_t(1) << 24)),  // right slot, wrong generation
      reinterpret_cast<HKEY>(bits + 1000),                   // a slot never handed out
      reinterpret_cast<HKEY>(uintptr_t(4)),                  // looks like a kernel HANDLE
      reinterpret_cast<HKEY>(&local),
      reinterpret_cast<HKEY>(uintptr_t(0x80000004)),
  };
  for (HKEY h : bad) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(h, u"x", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(h, u"x", 1), ERROR_INVALID_HANDLE);
    HKEY out = nullptr;
    // An empty path would open the key itself on a good handle, so the refusal can come only from
    // the handle.
    EXPECT_EQ(RegOpenKeyExW(h, u"", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    // Closing a bad handle must not release the live one that shares its slot; the write after the
    // loop checks that.
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(SetDword(live, u"x", 1), ERROR_SUCCESS) << "the live handle is untouched";
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "closing a root is harmless";
}

TEST_F(KeyTest, HandleToADeletedKeyReportsKeyDeleted) {
  HKEY parent = Create(HKEY_CURRENT_USER, u"Del");
  HKEY doomed = Create(parent, u"Doomed");
  ASSERT_EQ(SetDword(doomed, u"v", 1), ERROR_SUCCESS);
  // Deleted by name while doomed is still open. The handle is not closed by this: it goes on
  // existing, answers ERROR_KEY_DELETED, and TearDown closes it as usual.
  ASSERT_EQ(RegDeleteKeyW(parent, u"doomed"), ERROR_SUCCESS);

  DWORD cb = 0;
  WCHAR name[8];
  HKEY out = nullptr;
  EXPECT_EQ(RegQueryValueExW(doomed, u"v", nullptr, nullptr, nullptr, &cb), ERROR_KEY_DELETED);
  EXPECT_EQ(SetDword(doomed, u"v", 2), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyW(doomed, 0, name, 8), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(doomed, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegFlushKey(doomed), ERROR_KEY_DELETED);

  // A new key of the same name is another key: the old handle stays dead.
  HKEY reborn = Create(parent, u"Doomed");
  EXPECT_EQ(SetDword(doomed, u"v", 3), ERROR_KEY_DELETED);
  LONG e;
  Get(reborn, u"v", &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND) << "values went with the deleted key";
}

TEST_F(KeyTest, EnumerationIsStableAndProbesTheNameBuffer) {
  HKEY base = Create(HKEY_CURRENT_USER, u"Enum");
  // Made in the order b, A, g and listed as Alpha, beta, gamma: keys come back sorted. Values come
  // back in the order they were first set, z, a, m.
  for (const char16_t *n : {u"beta", u"Alpha", u"gamma"}) Create(base, n);
  for (const char16_t *n : {u"z", u"a", u"m"}) ASSERT_EQ(SetDword(base, n, 0), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(base, u"z", 9), ERROR_SUCCESS);  // rewriting keeps the place

  std::vector<std::u16string> keys, values;
  WCHAR buf[32];
  DWORD i = 0;
  for (LONG e; (e = RegEnumKeyW(base, i, buf, 32)) == ERROR_SUCCESS; ++i) keys.push_back(buf);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
  for (i = 0;; ++i) {
    // Set anew on each turn, because the call overwrites it with the length of the name it
    // returned.
    DWORD cch = 32;
    LONG e = RegEnumValueW(base, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
    // Any error ends the loop, so an unexpected one fails the check instead of looping on.
    if (e) {
      EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
      break;
    }
    values.push_back(buf);
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"z", u"a", u"m"}));

  // "Alpha" needs 6 characters with its NUL.
  for (DWORD cch : {5u, 6u, 7u}) {
    DWORD have = cch;
    // A marker just behind the length the call is told of. buf itself has 32 characters, so the
    // marker lies within it even for 7.
    buf[cch] = u'#';
    LONG e = RegEnumKeyExW(base, 0, buf, &have, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(buf[cch], u'#') << "wrote past the buffer at " << cch;
    if (cch < 6) {
      EXPECT_EQ(e, ERROR_MORE_DATA);
      // A refused call reports the room needed with the NUL, 6; a successful one reports the
      // length without it, 5.
      EXPECT_EQ(have, 6u);
    } else {
      EXPECT_EQ(e, ERROR_SUCCESS);
      EXPECT_EQ(have, 5u);
      EXPECT_EQ(std::u16string(buf), u"Alpha");
    }
  }

  DWORD subKeys, maxSub, values2, maxName, maxData;
  ASSERT_EQ(RegQueryInfoKeyW(base, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values2, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  // Lengths are in characters without the NUL: "Alpha" and "gamma" give 5. Setting z a second time
  // added no value, so there are three, each a 4-byte DWORD.
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(values2, 3u);
  EXPECT_EQ(maxName, 1u);
  EXPECT_EQ(maxData, 4u);
}

TEST_F(KeyTest, DeletionRules) {
  HKEY base = Create(HKEY_CURRENT_USER, u"Tree");
  Create(base, u"A\\B\\C");
  HKEY a = Create(base, u"A");
  ASSERT_EQ(SetDword(a, u"v", 1), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyW(base, u"A"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  LONG e;
  // The refused deletion must not have removed part of the branch on its way.
  Open(base, u"A\\B\\C", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(base, u"Nope"), ERROR_FILE_NOT_FOUND);
  // A null name is an error here, whereas RegDeleteTreeW takes it to mean "empty this key".
  EXPECT_EQ(RegDeleteKeyW(base, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteValueW(a, u"nope"), ERROR_FILE_NOT_FOUND);

  // Emptying a key keeps the key itself.
  ASSERT_EQ(RegDeleteTreeW(a, nullptr), ERROR_SUCCESS);
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyW(a, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);

  // A survived being emptied and gets a new branch. With a name given, the tree deletion then
  // removes A itself along with what is below it.
  Create(base, u"A\\B2\\C2");
  Create(base, u"Keep");
  ASSERT_EQ(RegDeleteTreeW(base, u"a"), ERROR_SUCCESS);
  Open(base, u"A", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND);
  Open(base, u"Keep", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_SUCCESS) << "a sibling outlives the tree";
  EXPECT_EQ(RegDeleteTreeW(base, u"A"), ERROR_FILE_NOT_FOUND);

  // A key may delete itself through its own handle when opened with DELETE.
  HKEY keep = Open(base, u"Keep", KEY_READ | DELETE, &e);
  ASSERT_EQ(RegDeleteKeyW(keep, u""), ERROR_SUCCESS);
  Open(base, u"Keep", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND);

  HostSetUser(u"admin", TRUE);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED) << "a hive root is never deleted";
}

TEST_F(KeyTest, ClassAndTimesAreKept) {
  HKEY base = Create(HKEY_CURRENT_USER, u"Cls");
  WCHAR cls[] = u"OrvuClass";
  HKEY h = nullptr;
  // Create passes no class, so the key is made directly; the class must still be there after the
  // handle is closed.
  ASSERT_EQ(RegCreateKeyExW(base, u"Sub", 0, cls, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
  RegCloseKey(h);
  WCHAR name[16], got[16];
  DWORD cch = 16, cchCls = 16;
  FILETIME ft{};
  ASSERT_EQ(RegEnumKeyExW(base, 0, name, &cch, nullptr, got, &cchCls, &ft), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(got), u"OrvuClass");
  EXPECT_EQ(cchCls, 9u);
  ULONGLONG t = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // A FILETIME counts units of 100 ns, 10000 to the millisecond, so the 600000000 units added
  // below are 60 seconds.
  ULONGLONG now = HostClockNowMs() * 10000;
  EXPECT_LE(t, now);
  EXPECT_GT(t + 600000000ull, now) << "written within the last minute";
}

}  // namespace
