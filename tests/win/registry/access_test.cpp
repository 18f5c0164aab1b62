// Access rights: what a handle was opened for, and who may change the
// machine's keys.
#include <functional>

#include "regtest.h"

namespace {

using regtest::RegTest;

enum Who { kUser, kAdmin };

// An operation on a key opened from base\path with sam; returns its result.
using Op = std::function<LONG(HKEY key)>;

// One row of the table. With a null path nothing is opened: op receives the predefined base key
// itself, and sam and wantOpen play no part.
struct Case {
  const char *what;
  Who who;
  HKEY base;
  const char16_t *path;
  REGSAM sam;
  Op op;  // null: only the open is checked
  LONG wantOpen, wantOp;
};

// Also used by Restore to create the value v that the query and delete operations rely on.
LONG SetV(HKEY k) {
  DWORD v = 1;
  return RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);
}
// Passes no data buffer and asks only for the size, which still needs the right to query values.
LONG QueryV(HKEY k) {
  DWORD cb = 0;
  return RegQueryValueExW(k, u"v", nullptr, nullptr, nullptr, &cb);
}
// The tree that Restore builds has no "New", so this has to create a key. OpenExistingSub makes
// the same call for "Sub", which exists, and so needs no right to create.
LONG CreateSub(HKEY k) {
  HKEY h = nullptr;
  LONG e = RegCreateKeyExW(k, u"New", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr);
  if (h) RegCloseKey(h);
  return e;
}
LONG OpenExistingSub(HKEY k) {
  HKEY h = nullptr;
  LONG e = RegCreateKeyExW(k, u"Sub", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr);
  if (h) RegCloseKey(h);
  return e;
}
LONG DeleteV(HKEY k) { return RegDeleteValueW(k, u"v"); }
LONG DeleteSub(HKEY k) { return RegDeleteKeyW(k, u"Sub"); }
LONG DeleteTree(HKEY k) { return RegDeleteTreeW(k, u"Sub"); }
// The buffer of 8 holds "Sub" and its NUL, so a failure comes from the handle's rights and not
// from the size.
LONG EnumSub(HKEY k) {
  WCHAR n[8];
  return RegEnumKeyW(k, 0, n, 8);
}

const LONG OK = ERROR_SUCCESS, DENIED = ERROR_ACCESS_DENIED;
const HKEY HKLM = HKEY_LOCAL_MACHINE, HKCU = HKEY_CURRENT_USER, HKU = HKEY_USERS;

// Order matters for CreateSub: Restore puts back "Sub" and the value but does not remove "New".
// Once a row has created it under a key, the same call would merely open it, so rows expecting a
// refusal there must come earlier.
const Case kCases[] = {
    // A read-only handle to the user's own key.
    {"read handle: query", kUser, HKCU, u"Soft", KEY_READ, QueryV, OK, OK},
    {"read handle: set", kUser, HKCU, u"Soft", KEY_READ, SetV, OK, DENIED},
    {"read handle: delete value", kUser, HKCU, u"Soft", KEY_READ, DeleteV, OK, DENIED},
    {"read handle: create subkey", kUser, HKCU, u"Soft", KEY_READ, CreateSub, OK, DENIED},
    {"read handle: open existing subkey", kUser, HKCU, u"Soft", KEY_READ, OpenExistingSub, OK, OK},
    {"read handle: delete subkey", kUser, HKCU, u"Soft", KEY_READ, DeleteSub, OK, DENIED},
    {"read handle: delete tree", kUser, HKCU, u"Soft", KEY_READ, DeleteTree, OK, DENIED},
    // Single rights gate single operations.
    {"set-value handle: set", kUser, HKCU, u"Soft", KEY_SET_VALUE, SetV, OK, OK},
    {"set-value handle: query", kUser, HKCU, u"Soft", KEY_SET_VALUE, QueryV, OK, DENIED},
    {"set-value handle: create subkey", kUser, HKCU, u"Soft", KEY_SET_VALUE, CreateSub, OK, DENIED},
    {"create-sub handle: create", kUser, HKCU, u"Soft", KEY_CREATE_SUB_KEY, CreateSub, OK, OK},
    {"create-sub handle: enumerate", kUser, HKCU, u"Soft", KEY_CREATE_SUB_KEY, EnumSub, OK, DENIED},
    {"write handle: delete subkey", kUser, HKCU, u"Soft", KEY_WRITE, DeleteSub, OK, OK},
    {"own hive: everything", kUser, HKCU, u"Soft", KEY_ALL_ACCESS, DeleteTree, OK, OK},
    {"own hive via HKEY_USERS", kUser, HKU, u"tester\\Soft", KEY_ALL_ACCESS, SetV, OK, OK},
    // An ordinary user reads the machine's keys but changes none.
    {"user HKLM: read", kUser, HKLM, u"Soft", KEY_READ, QueryV, OK, OK},
    {"user HKLM: open for writing", kUser, HKLM, u"Soft", KEY_WRITE, nullptr, DENIED, 0},
    {"user HKLM: open for all", kUser, HKLM, u"Soft", KEY_ALL_ACCESS, nullptr, DENIED, 0},
    {"user HKLM: open for delete", kUser, HKLM, u"Soft", DELETE, nullptr, DENIED, 0},
    {"user HKLM: generic write", kUser, HKLM, u"Soft", GENERIC_WRITE, nullptr, DENIED, 0},
    {"user HKLM: maximum allowed reads", kUser, HKLM, u"Soft", MAXIMUM_ALLOWED, QueryV, OK, OK},
    {"user HKLM: maximum allowed sets", kUser, HKLM, u"Soft", MAXIMUM_ALLOWED, SetV, OK, DENIED},
    {"user HKLM root: set", kUser, HKLM, nullptr, 0, SetV, OK, DENIED},
    {"user HKLM root: create", kUser, HKLM, nullptr, 0, CreateSub, OK, DENIED},
    {"user HKLM root: delete", kUser, HKLM, nullptr, 0, [](HKEY k) { return RegDeleteKeyW(k, u"Soft\\Sub"); },
     OK, DENIED},
    {"user HKLM root: delete tree", kUser, HKLM, nullptr, 0,
     [](HKEY k) { return RegDeleteTreeW(k, u"Soft"); }, OK, DENIED},
    {"user HKLM root: delete value", kUser, HKLM, nullptr, 0,
     [](HKEY k) {
       HKEY h = nullptr;
       // Opens for reading only, because a user's open for writing would already be refused. That
       // way the refusal comes from the delete itself.
       LONG e = RegOpenKeyExW(k, u"Soft", 0, KEY_READ, &h);
       if (e) return e;
       e = RegDeleteValueW(h, u"v");
       RegCloseKey(h);
       return e;
     },
     OK, DENIED},
    {"user: another user's hive", kUser, HKU, u"other\\Soft", KEY_SET_VALUE, nullptr, DENIED, 0},
    {"user: HKEY_USERS root", kUser, HKU, nullptr, 0, CreateSub, OK, DENIED},
    {"user: classes root", kUser, HKEY_CLASSES_ROOT, nullptr, 0, CreateSub, OK, DENIED},
    // An administrator may do all of it.
    {"admin HKLM: set", kAdmin, HKLM, u"Soft", KEY_WRITE, SetV, OK, OK},
    {"admin HKLM: create", kAdmin, HKLM, u"Soft", KEY_ALL_ACCESS, CreateSub, OK, OK},
    {"admin HKLM: delete tree", kAdmin, HKLM, u"Soft", KEY_ALL_ACCESS, DeleteTree, OK, OK},
    {"admin: another user's hive", kAdmin, HKU, u"other\\Soft", KEY_ALL_ACCESS, SetV, OK, OK},
};

class AccessTest : public RegTest {
 protected:
  // The same small tree in the machine's, the tester's and another user's
  // hive, made by an administrator.
  void SetUp() override {
    RegTest::SetUp();
    Restore();
  }
  // Rebuilds what a row may have deleted. It leaves the administrator "root" as the current user,
  // so callers must select their own user afterwards.
  void Restore() {
    HostSetUser(u"root", TRUE);
    // "tester\Soft" under HKEY_USERS is the key the rows reach as HKCU\Soft once tester is the
    // current user.
    for (auto [base, path] : {std::pair{HKLM, u"Soft"}, {HKU, u"tester\\Soft"}, {HKU, u"other\\Soft"}}) {
      HKEY k = Create(base, path);
      Close(Create(k, u"Sub"));
      ASSERT_EQ(SetV(k), ERROR_SUCCESS);
      Close(k);
    }
  }
};

TEST_F(AccessTest, Table) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Has to precede the open, since Restore left an administrator selected and the open is judged
    // by the current user.
    HostSetUser(u"tester", c.who == kAdmin);
    HKEY k = c.base;
    if (c.path) {
      LONG e;
      k = Open(c.base, c.path, c.sam, &e);
      EXPECT_EQ(e, c.wantOpen);
      // With no handle there is nothing to run or close, and the tree is unchanged, so Restore can
      // be skipped.
      if (e) continue;
    }
    if (c.op) {
      EXPECT_EQ(c.op(k), c.wantOp);
    }
    // Only handles opened here are closed; a row without a path works on a predefined key.
    if (c.path) Close(k);
    Restore();  // for the next case
  }
}

TEST_F(AccessTest, UserCannotCreateUnderTheMachineEvenWithMaximumAllowed) {
  HostSetUser(u"tester", FALSE);
  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyW(HKLM, u"Soft\\Fresh", &h), ERROR_ACCESS_DENIED);
  // Asking for mere read access does not help: what is refused is adding a key below the
  // machine's, not the access wanted to the new one.
  EXPECT_EQ(RegCreateKeyExW(HKLM, u"Soft\\Fresh", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
            ERROR_ACCESS_DENIED);
  // An existing key opens for reading through the create call.
  ASSERT_EQ(RegCreateKeyW(HKLM, u"Soft\\Sub", &h), ERROR_SUCCESS);
  // The handle was granted only what the user may have, so reading is possible but setting a value
  // is not.
  EXPECT_EQ(SetV(h), ERROR_ACCESS_DENIED);
  RegCloseKey(h);
  // Looks again as an administrator, so that the answer depends on whether the key exists and not
  // on the user's rights.
  HostSetUser(u"root", TRUE);
  LONG e;
  Open(HKLM, u"Soft\\Fresh", KEY_READ, &e);
  EXPECT_EQ(e, ERROR_FILE_NOT_FOUND) << "the refused create left nothing behind";
}

}  // namespace
