#include "reghandle.h"

#include <vector>

#include "win/host.h"

namespace reg {

namespace {

constexpr uint64_t kTag = 0x5247;
constexpr uint32_t kSignature = 0x4B455952;  // "RYEK"
constexpr size_t kMaxSlots = size_t(1) << 20;

struct Slot {
  uint32_t sig = 0;
  uint32_t gen = 1;
  KeyRef key;
};

std::vector<Slot> g_slots;
std::vector<size_t> g_free;
size_t g_open = 0;

Slot *Find(HKEY h) {
  uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(h));
  if ((v >> 48) != kTag) return nullptr;
  uint64_t slot = v & 0xFFFFFF;
  uint32_t gen = uint32_t((v >> 24) & 0xFFFFFF);
  if (slot == 0 || slot > g_slots.size()) return nullptr;
  Slot &s = g_slots[slot - 1];
  if (s.sig != kSignature || s.gen != gen) return nullptr;
  return &s;
}

// The current user's hive under HKEY_USERS, named for the call to find.
LONG UserHive(KeyRef *out) {
  LPCWSTR user = HostUserName();
  if (!user || !*user) return ERROR_BADKEY;
  std::u16string name(user);
  if (name.size() > kMaxKeyNameChars || name.find(u'\\') != std::u16string::npos) return ERROR_BADKEY;
  out->owner = Fold(name);
  out->hive = std::move(name);
  return ERROR_SUCCESS;
}

// HKEY_CLASSES_ROOT is HKLM\Software\Classes.
LONG ClassesRoot(KeyRef *out) {
  auto walk = [&](Txn &t, bool create) {
    KeyId cur = kMachineRoot;
    for (std::u16string_view part : {u"Software", u"Classes"}) {
      KeyId next = 0;
      LONG f = t.FindChild(cur, part, &next);
      if (f == ERROR_FILE_NOT_FOUND && create) f = t.CreateChild(cur, part, u"", 0, &next);
      if (f) return f;
      cur = next;
    }
    out->id = cur;
    return LONG(ERROR_SUCCESS);
  };
  LONG e = Run(
      false, [&](Txn &t) { return walk(t, false); }, &out->epoch);
  if (e == ERROR_FILE_NOT_FOUND)
    e = Run(
        true, [&](Txn &t) { return walk(t, true); }, &out->epoch);
  return e;
}

}  // namespace

LONG HandleMakeHive(KeyRef *k) {
  KeyId id = 0;
  LONG e = Run(
      true,
      [&](Txn &t) {
        LONG f = t.FindChild(kUsersRoot, k->hive, &id);
        if (f == ERROR_FILE_NOT_FOUND) f = t.CreateChild(kUsersRoot, k->hive, u"", 0, &id);
        return f;
      },
      &k->epoch);
  if (e) return e;
  k->id = id;
  k->hive.clear();
  return ERROR_SUCCESS;
}

std::mutex &RegLock() {
  static std::mutex m;
  return m;
}

bool IsPredefined(HKEY h) {
  return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE || h == HKEY_USERS;
}

LONG HandleResolve(HKEY h, KeyRef *out) {
  if (IsPredefined(h)) {
    *out = KeyRef{};
    out->predefined = true;
    out->access = KEY_ALL_ACCESS;
    if (h == HKEY_CURRENT_USER) return UserHive(out);
    if (h == HKEY_CLASSES_ROOT) return ClassesRoot(out);
    out->id = h == HKEY_LOCAL_MACHINE ? kMachineRoot : kUsersRoot;
    return ERROR_SUCCESS;
  }
  Slot *s = Find(h);
  if (!s) return ERROR_INVALID_HANDLE;
  *out = s->key;
  return ERROR_SUCCESS;
}

LONG HandleInsert(const KeyRef &k, HKEY *out) {
  size_t i;
  if (!g_free.empty()) {
    i = g_free.back();
    g_free.pop_back();
  } else {
    if (g_slots.size() >= kMaxSlots) return ERROR_NOT_ENOUGH_MEMORY;
    g_slots.emplace_back();
    i = g_slots.size() - 1;
  }
  Slot &s = g_slots[i];
  s.sig = kSignature;
  s.key = k;
  s.key.predefined = false;
  ++g_open;
  *out = reinterpret_cast<HKEY>(uintptr_t((kTag << 48) | (uint64_t(s.gen) << 24) | uint64_t(i + 1)));
  return ERROR_SUCCESS;
}

LONG HandleClose(HKEY h) {
  if (IsPredefined(h)) return ERROR_SUCCESS;
  Slot *s = Find(h);
  if (!s) return ERROR_INVALID_HANDLE;
  s->sig = 0;
  s->key = KeyRef{};
  s->gen = (s->gen + 1) & 0xFFFFFF;
  if (!s->gen) s->gen = 1;
  g_free.push_back(size_t(s - g_slots.data()));
  --g_open;
  return ERROR_SUCCESS;
}

size_t HandleCount() { return g_open; }

}  // namespace reg
