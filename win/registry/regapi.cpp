// The W forms of the registry functions: key paths, access checks, the
// size protocols.
//
// Who may write: a handle carries the rights it was opened with, and a
// user who is not an administrator may change only the keys of the own
// hive (HKEY_USERS\<user>, i.e. HKEY_CURRENT_USER); everything else, the
// machine's keys and the HKEY_USERS root among them, that user may read.
// Adding or removing a key changes its parent, so it is the parent's hive
// that counts there.
#include <cstring>
#include <vector>

#include "hostreg.h"
#include "regdb.h"
#include "reghandle.h"
#include "regops.h"
#include "win/host.h"
#include "win/winreg.h"

namespace reg {

namespace {

// Resolves a handle to a key reference, checks its rights, and does the work in one transaction
// under the registry lock. OnKey is the common route for calls on the key itself; calls with a
// subkey path split it first and walk it inside the transaction. The Op functions serve both the A
// and the W forms. The lock is a plain mutex taken at the outer functions, so the helpers expect
// it held and code that holds it must not call those functions again. Writes also tell the
// transaction when they stay within a user's hive, which keeps the machine's change stamp still.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
// Rights that allow a handle to add or remove subkeys.
constexpr REGSAM kSubKeyRights = KEY_CREATE_SUB_KEY | DELETE;

using Parts = std::vector<std::u16string_view>;

// An empty owner means a key outside the users' hives, which only an administrator may change. The
// owner must come in folded, since only the user's name is folded for the comparison; without a
// user name the key counts as protected.
bool OwnerProtected(const std::u16string &owner) {
  if (HostUserIsAdmin()) return false;
  if (owner.empty()) return true;
  LPCWSTR user = HostUserName();
  return !user || Fold(user) != owner;
}

// One of the rights in the mask is enough. For a mask with write rights the owner is checked as
// well, so a handle's own rights do not suffice for a write to a protected key.
LONG Need(const KeyRef &k, REGSAM any) {
  if (!(k.access & any)) return ERROR_ACCESS_DENIED;
  if ((any & kWriteRights) && OwnerProtected(k.owner)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// The rights a new handle gets for samDesired, or ERROR_ACCESS_DENIED.
LONG Grant(REGSAM sam, bool prot, REGSAM *out) {
  // These bits choose a registry view on Windows and grant nothing, so they are dropped before the
  // rights are worked out.
  sam &= ~REGSAM(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  // Generic rights are widened to the registry's own and then removed, so the stored rights can be
  // tested bit by bit.
  if (sam & GENERIC_READ) sam |= KEY_READ;
  if (sam & GENERIC_WRITE) sam |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) sam |= KEY_EXECUTE;
  if (sam & GENERIC_ALL) sam |= KEY_ALL_ACCESS;
  sam &= ~REGSAM(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  REGSAM allowed = prot ? REGSAM(KEY_READ) : REGSAM(KEY_ALL_ACCESS);
  // MAXIMUM_ALLOWED becomes what the user may have, so alone it never fails: on a protected key it
  // gives KEY_READ. A write right asked for by name is still refused below, even beside
  // MAXIMUM_ALLOWED.
  if (sam & MAXIMUM_ALLOWED) sam = (sam & ~REGSAM(MAXIMUM_ALLOWED)) | allowed;
  if (prot && (sam & kWriteRights)) return ERROR_ACCESS_DENIED;
  *out = sam;
  return ERROR_SUCCESS;
}

// Splits a subkey path. NULL or "" is the key itself; one trailing
// backslash is allowed, an empty component is not.
LONG SplitPath(LPCWSTR sub, Parts *parts) {
  if (!sub) return ERROR_SUCCESS;
  // The parts are views into the caller's string, so that string must stay in place as long as
  // they are used.
  std::u16string_view s(sub);
  if (!s.empty() && s.front() == u'\\') return ERROR_INVALID_NAME;
  // Only one backslash is taken off: "A\B\" gives A and B, while a second one at the end leaves an
  // empty component and ERROR_INVALID_NAME.
  if (!s.empty() && s.back() == u'\\') s.remove_suffix(1);
  if (s.empty()) return ERROR_SUCCESS;
  size_t i = 0;
  for (;;) {
    size_t j = s.find(u'\\', i);
    std::u16string_view part = s.substr(i, j == std::u16string_view::npos ? std::u16string_view::npos : j - i);
    if (part.empty()) return ERROR_INVALID_NAME;
    // The depth limit here counts the components of this path, not the levels above the base key.
    if (part.size() > kMaxKeyNameChars || parts->size() >= kMaxDepth) return ERROR_INVALID_PARAMETER;
    parts->push_back(part);
    if (j == std::u16string_view::npos) break;
    i = j + 1;
  }
  return ERROR_SUCCESS;
}

// The hive owner of the key reached from base by the first n parts.
std::u16string OwnerAfter(const KeyRef &base, const Parts &parts, size_t n) {
  // Directly below the users' root the first component names the hive. From there "X\Software"
  // belongs to X for n of 1 or 2, but for n = 0 the key is the root itself and keeps the base's
  // owner. Below other keys the owner cannot change along the path.
  if (base.id == kUsersRoot && n > 0) return Fold(parts[0]);
  return base.owner;
}

// The handle still refers to a key of the open database; the user's hive
// is found here, in the call's own transaction, and made there for a write
// (a write that then fails leaves it unmade).
LONG Alive(Txn &t, KeyRef &k, bool write) {
  // For such a handle the key's id is looked up anew and written into k, so callers must read k.id
  // only after this call.
  if (!k.hive.empty() || k.classes) return HiveIn(t, k, write, &k.id);
  // An epoch that differs from the open database's means the handle dates from an earlier opening,
  // where its id may have named another key. Predefined handles are exempt.
  if (!k.predefined && k.epoch != t.Epoch()) return ERROR_INVALID_HANDLE;
  return t.KeyExists(k.id);
}

// Run for a call on base: a read that finds the user's hive not there yet
// makes it, and runs again (a write makes it in its own transaction).
LONG RunOn(KeyRef &base, bool write, const std::function<LONG(Txn &)> &fn, uint64_t *epoch = nullptr) {
  // fn can run twice, so it must set its results afresh on each run and not build on those of the
  // first.
  LONG e = Run(write, fn, epoch);
  if (e != kNoHive) return e;
  if (LONG f = HandleMakeHive(&base)) return f;
  return Run(write, fn, epoch);
}

// With n = 0 the result is the starting key itself, which is how an empty subkey path works. The
// first component that is not found ends the walk with its error.
LONG Walk(Txn &t, KeyId from, const Parts &parts, size_t n, KeyId *out) {
  KeyId cur = from;
  for (size_t i = 0; i < n; ++i) {
    KeyId next = 0;
    if (LONG e = t.FindChild(cur, parts[i], &next)) return e;
    cur = next;
  }
  *out = cur;
  return ERROR_SUCCESS;
}

// A write whose keys all lie in the hive of owner (none: the machine's
// keys or the users' root) leaves the machine's change stamp alone.
void ConfineTo(Txn &t, const std::u16string &owner) {
  // With an empty owner nothing is said to the transaction, and the machine's stamp moves with the
  // commit.
  if (!owner.empty()) t.LeavesMachineKeys();
}

// Checks in order: the handle resolves, it carries the right, the key still exists; only then f
// runs, with k.id up to date. A need of 0 skips the rights check.
template <class F>
LONG OnKey(HKEY h, REGSAM need, bool write, F &&f) {
  KeyRef k;
  if (LONG e = HandleResolve(h, &k)) return e;
  if (need)
    if (LONG e = Need(k, need)) return e;
  return RunOn(k, write, [&](Txn &t) {
    if (LONG e = Alive(t, k, write)) return e;
    return f(t, k);
  });
}

// RegOpenKey and RegCreateKey give back the handle itself for no subkey, as
// Windows does; it must be a valid one.
LONG SameHandle(HKEY h, PHKEY out) {
  // No new handle is made and no rights are worked out again, so closing the result closes the
  // caller's handle too.
  std::lock_guard<std::mutex> l(RegLock());
  KeyRef k;
  if (LONG e = HandleResolve(h, &k)) return e;
  *out = h;
  return ERROR_SUCCESS;
}

// NULL and "" mean the same: the value without a name, or no class.
std::u16string_view NameOf(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// Touches no key below the handle: a bad handle or malformed path fails before a transaction is
// begun.
LONG BaseAndPath(HKEY h, LPCWSTR sub, KeyRef *base, Parts *parts) {
  if (LONG e = HandleResolve(h, base)) return e;
  return SplitPath(sub, parts);
}

LONG CreateKey(HKEY hKey, LPCWSTR sub, LPCWSTR cls, DWORD options, REGSAM sam, PHKEY out, LPDWORD disp) {
  std::lock_guard<std::mutex> l(RegLock());
  KeyRef base, res;
  Parts parts;
  if (LONG e = BaseAndPath(hKey, sub, &base, &parts)) return e;
  // The new handle's rights depend on the hive the path ends in, which the path alone tells. They
  // are settled before the transaction, so a refused request creates nothing.
  res.owner = OwnerAfter(base, parts, parts.size());
  if (LONG e = Grant(sam, OwnerProtected(res.owner), &res.access)) return e;
  std::u16string_view klass = NameOf(cls);
  // Checked even if the key turns out to exist and the class is not used.
  if (klass.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  DWORD d = REG_OPENED_EXISTING_KEY;
  LONG e = RunOn(
      base, true,
      [&](Txn &t) {
        // Set again because RunOn may run this function a second time.
        d = REG_OPENED_EXISTING_KEY;
        if (LONG f = Alive(t, base, true)) return f;
        KeyId cur = base.id;
        // Follows the hive of cur, the parent of the component being looked up, unlike res.owner,
        // which is that of the last key.
        std::u16string owner = base.owner;
        bool confined = true;  // no key made outside a user's hive
        for (size_t i = 0; i < parts.size(); ++i) {
          KeyId next = 0;
          LONG f = t.FindChild(cur, parts[i], &next);
          if (f == ERROR_FILE_NOT_FOUND) {
            // Only a missing component needs these rights; a path that exists in full is opened
            // without them. The parent's hive counts, so a user who is not an administrator cannot
            // add a key right below the users' root.
            if (!(base.access & KEY_CREATE_SUB_KEY) || OwnerProtected(owner)) return LONG(ERROR_ACCESS_DENIED);
            // The class goes to the last component alone, while the volatile option applies to
            // each key made on the way.
            f = t.CreateChild(cur, parts[i], i + 1 == parts.size() ? klass : u"", options & REG_OPTION_VOLATILE,
                              &next);
            // One new component is enough, since those after it must then be new as well.
            d = REG_CREATED_NEW_KEY;
            // A key made under a parent without an owner changes the machine's part, even if later
            // components lie in a user's hive.
            if (owner.empty()) confined = false;
          }
          if (f) return f;
          // Runs after the component was found or made, so a new hive key is still judged by the
          // root's owner and its children by the hive's.
          if (cur == kUsersRoot) owner = Fold(parts[i]);
          cur = next;
        }
        res.id = cur;
        if (confined) t.LeavesMachineKeys();
        return LONG(ERROR_SUCCESS);
      },
      &res.epoch);
  if (e) return e;
  // The disposition is written only once the caller has a handle.
  if (LONG f = HandleInsert(res, out)) return f;
  if (disp) *disp = d;
  return ERROR_SUCCESS;
}

LONG OpenKey(HKEY hKey, LPCWSTR sub, REGSAM sam, PHKEY out) {
  std::lock_guard<std::mutex> l(RegLock());
  KeyRef base, res;
  Parts parts;
  if (LONG e = BaseAndPath(hKey, sub, &base, &parts)) return e;
  // The key is looked up before the rights are judged, so a missing key gives the walk's error and
  // not ERROR_ACCESS_DENIED. CreateKey does it the other way round.
  LONG e = RunOn(
      base, false,
      [&](Txn &t) {
        if (LONG f = Alive(t, base, false)) return f;
        return Walk(t, base.id, parts, parts.size(), &res.id);
      },
      &res.epoch);
  if (e) return e;
  res.owner = OwnerAfter(base, parts, parts.size());
  // Judged by the hive the key lies in, not by the rights of the base handle, so a handle opened
  // for reading can lead to a writable one.
  if (LONG f = Grant(sam, OwnerProtected(res.owner), &res.access)) return f;
  return HandleInsert(res, out);
}

}  // namespace

// The size protocol for value data. With 10 bytes to give and room for 4, *pcb becomes 10, nothing
// is copied and the result is ERROR_MORE_DATA; without a buffer the same size comes with
// ERROR_SUCCESS.
LONG PutBytes(const void *src, size_t n, LPBYTE out, LPDWORD pcb) {
  if (!pcb) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (n > kMaxDword) return ERROR_MORE_DATA;
  // The caller's room is read before the needed size overwrites it.
  DWORD have = *pcb;
  *pcb = DWORD(n);
  if (!out) return ERROR_SUCCESS;
  if (have < n) return ERROR_MORE_DATA;
  if (n) std::memcpy(out, src, n);
  return ERROR_SUCCESS;
}

// Gives the data as stored; conversion and the size protocol are left to the A and W forms.
LONG OpQueryValue(HKEY h, std::u16string_view name, DWORD *type, std::string *data) {
  std::lock_guard<std::mutex> l(RegLock());
  return OnKey(h, KEY_QUERY_VALUE, false, [&](Txn &t, KeyRef &k) { return t.GetValue(k.id, name, type, data); });
}

LONG OpSetValue(HKEY h, std::u16string_view name, DWORD type, const BYTE *data, size_t size) {
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> l(RegLock());
  return OnKey(h, KEY_SET_VALUE, true, [&](Txn &t, KeyRef &k) {
    // A value belongs to its key, so the key's own hive counts here, not the parent's as when keys
    // are added or removed.
    ConfineTo(t, k.owner);
    return t.SetValue(k.id, name, type, data, size);
  });
}

// Each call is a transaction of its own, so keys added or removed between two calls may shift what
// an index refers to.
LONG OpEnumKey(HKEY h, DWORD index, KeyInfo *out) {
  std::lock_guard<std::mutex> l(RegLock());
  return OnKey(h, KEY_ENUMERATE_SUB_KEYS, false, [&](Txn &t, KeyRef &k) { return t.ChildAt(k.id, index, out); });
}

LONG OpEnumValue(HKEY h, DWORD index, ValueRow *out) {
  std::lock_guard<std::mutex> l(RegLock());
  return OnKey(h, KEY_QUERY_VALUE, false, [&](Txn &t, KeyRef &k) { return t.ValueAt(k.id, index, out); });
}

}  // namespace reg

using namespace reg;

extern "C" {

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
  // The result is nulled before further checks, so a failed call leaves no stale handle with the
  // caller.
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // Links and backup semantics have no use in the driver set.
  if (dwOptions & ~DWORD(REG_OPTION_VOLATILE)) {
    // Refused outright, so a caller does not get an ordinary key where it asked for a special one.
    HostStub("RegCreateKeyExW options");
    return ERROR_CALL_NOT_IMPLEMENTED;
  }
  return CreateKey(hKey, lpSubKey, lpClass, dwOptions, samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return SameHandle(hKey, phkResult);
  // This form has no rights argument: the handle gets full access where the user may write and
  // KEY_READ elsewhere.
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, 0, MAXIMUM_ALLOWED, nullptr, phkResult, nullptr);
}

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return OpenKey(hKey, lpSubKey, samDesired, phkResult);
}

LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // An empty path returns the caller's handle with the rights it has, whereas RegOpenKeyExW would
  // make a new one for the same key.
  if (!lpSubKey || !*lpSubKey) return SameHandle(hKey, phkResult);
  return RegOpenKeyExW(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  std::lock_guard<std::mutex> l(RegLock());
  return reg::HandleClose(hKey);
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  DWORD type = 0;
  std::string data;
  if (LONG e = OpQueryValue(hKey, NameOf(lpValueName), &type, &data)) return e;
  // Written even when the data does not fit, so that one failed call gives both type and size.
  if (lpType) *lpType = type;
  return PutBytes(data.data(), data.size(), lpData, lpcbData);
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData,
                           DWORD cbData) {
  // Without this check a size with no data behind it would reach the database write.
  if (!lpData && cbData) return ERROR_NOACCESS;
  return OpSetValue(hKey, NameOf(lpValueName), dwType, lpData, cbData);
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  // A name buffer is required here, as are the counts that go with the name and class buffers.
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  KeyInfo ki;
  if (LONG e = OpEnumKey(hKey, dwIndex, &ki)) return e;
  if (LONG e = PutName(ki.name.data(), ki.name.size(), lpName, lpcchName)) return e;
  if (lpClass)
    if (LONG e = PutName(ki.cls.data(), ki.cls.size(), lpClass, lpcchClass)) return e;
  PutTime(ki.mtime, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  // RegEnumKeyExW writes the length back through a pointer; here it lands in this copy, so the
  // caller does not learn it.
  DWORD cch = cchName;
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  ValueRow r;
  if (LONG e = OpEnumValue(hKey, dwIndex, &r)) return e;
  if (lpType) *lpType = r.type;
  // A name that does not fit still yields the type and the data size, but no data.
  if (LONG e = PutName(r.name.data(), r.name.size(), lpValueName, lpcchValueName)) {
    if (lpcbData) *lpcbData = DWORD(r.data.size());
    return e;
  }
  return PutBytes(r.data.data(), r.data.size(), lpData, lpcbData);
}

LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                             LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  Counts c;
  KeyInfo ki;
  {
    std::lock_guard<std::mutex> l(RegLock());
    // Counts and class are read in one transaction and so describe the same state. The results are
    // handed out after the lock is released.
    LONG e = OnKey(hKey, KEY_QUERY_VALUE, false, [&](Txn &t, KeyRef &k) {
      if (LONG f = t.GetCounts(k.id, &c)) return f;
      return t.Info(k.id, &ki);
    });
    if (e) return e;
  }
  if (lpcSubKeys) *lpcSubKeys = c.subKeys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = c.maxSubKeyChars;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = c.maxClassChars;
  if (lpcValues) *lpcValues = c.values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = c.maxValueNameChars;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = c.maxValueBytes;
  // No security descriptors are kept.
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  PutTime(c.mtime, lpftLastWriteTime);
  // The class comes last: if its buffer is too small, the counts and sizes above have already been
  // written. Without a buffer only the length is given, without the NUL.
  if (lpClass) return PutName(ki.cls.data(), ki.cls.size(), lpClass, lpcchClass);
  if (lpcchClass) *lpcchClass = DWORD(ki.cls.size());
  return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  Parts parts;
  // The path is checked before the handle, so a malformed path is reported even for an invalid
  // handle.
  if (LONG e = SplitPath(lpSubKey, &parts)) return e;
  std::lock_guard<std::mutex> l(RegLock());
  KeyRef base;
  if (LONG e = HandleResolve(hKey, &base)) return e;
  // Deleting the key itself needs DELETE on it; deleting a subkey, a handle
  // that may change its subkeys.
  if (!(base.access & (parts.empty() ? REGSAM(DELETE) : kSubKeyRights))) return ERROR_ACCESS_DENIED;
  return RunOn(base, true, [&](Txn &t) {
    if (LONG e = Alive(t, base, true)) return e;
    KeyId target = 0;
    // An empty path makes the base key itself the target.
    if (LONG e = Walk(t, base.id, parts, parts.size(), &target)) return e;
    KeyId parent = 0;
    if (LONG e = t.Parent(target, &parent)) return e;
    // The predefined roots have no parent and cannot be deleted, not even by an administrator.
    if (parent == 0) return LONG(ERROR_ACCESS_DENIED);  // a hive root
    // Stays empty when the target lies directly below the users' root, so removing a whole hive is
    // left to administrators. For a path "A\B" the owner is taken after A, the parent of B.
    std::u16string parentOwner;
    if (!parts.empty())
      parentOwner = OwnerAfter(base, parts, parts.size() - 1);
    else if (parent != kUsersRoot)
      parentOwner = base.owner;
    if (OwnerProtected(parentOwner)) return LONG(ERROR_ACCESS_DENIED);
    bool children = false;
    if (LONG e = t.HasChildren(target, &children)) return e;
    // Only a key without subkeys is deleted here; RegDeleteTreeW takes the subkeys along.
    if (children) return LONG(ERROR_ACCESS_DENIED);
    ConfineTo(t, parentOwner);
    return t.DeleteKey(target);
  });
}

LONG WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  Parts parts;
  // NULL or "" is allowed: the key is then emptied but stays, and its handle remains usable.
  if (LONG e = SplitPath(lpSubKey, &parts)) return e;
  std::lock_guard<std::mutex> l(RegLock());
  KeyRef base;
  if (LONG e = HandleResolve(hKey, &base)) return e;
  if (!(base.access & kSubKeyRights)) return ERROR_ACCESS_DENIED;
  // Emptying the key itself removes its values too, which needs the right to change values.
  if (parts.empty() && !(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return RunOn(base, true, [&](Txn &t) {
    if (LONG e = Alive(t, base, true)) return e;
    KeyId target = 0;
    if (LONG e = Walk(t, base.id, parts, parts.size(), &target)) return e;
    // Emptying a key changes that key; removing it changes its parent.
    std::u16string owner = OwnerAfter(base, parts, parts.empty() ? 0 : parts.size() - 1);
    if (OwnerProtected(owner)) return LONG(ERROR_ACCESS_DENIED);
    ConfineTo(t, owner);
    // The flag says whether the target goes as well: true for a named subkey, false for the
    // handle's own key.
    return t.DeleteTree(target, !parts.empty());
  });
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::u16string_view name = NameOf(lpValueName);
  std::lock_guard<std::mutex> l(RegLock());
  return OnKey(hKey, KEY_SET_VALUE, true, [&](Txn &t, KeyRef &k) {
    // The confinement is declared inside the transaction, as it holds for this one write.
    ConfineTo(t, k.owner);
    return t.DeleteValue(k.id, name);
  });
}

LONG WINAPI RegFlushKey(HKEY hKey) {
  std::lock_guard<std::mutex> l(RegLock());
  // No particular right is asked for, but the handle must still refer to an existing key. The
  // flush follows once this transaction is over.
  LONG e = OnKey(hKey, 0, false, [](Txn &, KeyRef &) { return LONG(ERROR_SUCCESS); });
  return e ? e : reg::FlushDb();
}

void HostRegistryClose(void) {
  std::lock_guard<std::mutex> l(RegLock());
  CloseDb();
}

void HostRegistryForget(void) {
  std::lock_guard<std::mutex> l(RegLock());
  ForgetReads();
}

LONG HostRegistryEmpty(void) {
  std::lock_guard<std::mutex> l(RegLock());
  // Run is called directly because there is no handle, and so no user's hive to make first.
  LONG e = Run(true, [](Txn &t) { return t.EmptyAll(); });
  // Done whether or not the emptying succeeded, so later reads ask the database in either case.
  ForgetReads();
  return e;
}

DWORD HostRegistryHandleCount(void) {
  std::lock_guard<std::mutex> l(RegLock());
  return DWORD(reg::HandleCount());
}

namespace {

LONG GiveValues(const std::vector<ValueRow> &rows, HOST_REG_VALUE_CB cb, void *ctx) {
  // A callback that answers FALSE ends the loop, and the result is still ERROR_SUCCESS: stopping
  // early is no error.
  for (const ValueRow &r : rows)
    if (r.name.size() >= kMaxDword || r.data.size() >= kMaxDword ||
        !cb(ctx, r.name.c_str(), DWORD(r.name.size()), r.type, reinterpret_cast<const BYTE *>(r.data.data()),
            DWORD(r.data.size())))
      break;
  return ERROR_SUCCESS;
}

}  // namespace

LONG HostRegReadValues(HKEY hKey, HOST_REG_VALUE_CB cb, void *ctx) {
  if (!cb) return ERROR_INVALID_PARAMETER;
  // The rows are copied out under the lock and handed over after it, so the callback may call
  // registry functions without blocking on the lock.
  std::vector<ValueRow> rows;
  {
    std::lock_guard<std::mutex> l(RegLock());
    if (LONG e = OnKey(hKey, KEY_QUERY_VALUE, false, [&](Txn &t, KeyRef &k) { return t.AllValues(k.id, &rows); }))
      return e;
  }
  return GiveValues(rows, cb, ctx);
}

LONG HostRegReadSubKeyValues(HKEY hKey, LPCWSTR subKey, HOST_REG_VALUE_CB cb, void *ctx) {
  if (!cb) return ERROR_INVALID_PARAMETER;
  std::vector<ValueRow> rows;
  {
    std::lock_guard<std::mutex> l(RegLock());
    KeyRef base;
    Parts parts;
    // The parts point into subKey and are used inside the transaction below, within this same
    // scope.
    if (LONG e = BaseAndPath(hKey, subKey, &base, &parts)) return e;
    // Reading a key is never refused once it is found (as KEY_READ opens).
    if (LONG e = RunOn(base, false, [&](Txn &t) {
          KeyId id = 0;
          if (LONG f = Alive(t, base, false)) return f;
          if (LONG f = Walk(t, base.id, parts, parts.size(), &id)) return f;
          return t.AllValues(id, &rows);
        }))
      return e;
  }
  return GiveValues(rows, cb, ctx);
}

LONG HostRegChangeStamp(ULONGLONG *stamp) {
  if (!stamp) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> l(RegLock());
  uint32_t version = 0;
  uint64_t conn = 0;
  // Both numbers come from one transaction and so belong together. The connection fills the upper
  // half and the version the lower 32 bits: connection 3 with version 7 gives 3 * 2^32 + 7 =
  // 12884901895.
  if (LONG e = Run(false, [&](Txn &t) {
        conn = t.Connection();
        return t.DataVersion(&version);
      }))
    return e;
  // The counter starts afresh with each connection: its number tells them apart.
  *stamp = conn << 32 | version;
  return ERROR_SUCCESS;
}

LONG HostRegMachineChangeStamp(ULONGLONG *stamp) {
  if (!stamp) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> l(RegLock());
  // Read into a local first, so a failed call leaves the caller's stamp as it was.
  uint64_t s = 0;
  if (LONG e = Run(false, [&](Txn &t) { return t.MachineStamp(&s); })) return e;
  *stamp = s;
  return ERROR_SUCCESS;
}

}  // extern "C"
