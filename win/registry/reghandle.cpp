/*
 * Maps HKEY values to KeyRefs through a table of reusable slots. HandleResolve only names the
 * current user's hive or the classes key; HiveIn finds or creates it later inside a transaction,
 * and HandleMakeHive gives it a write transaction of its own. The table does no locking itself, so
 * callers hold RegLock around its use.
 */
#include "reghandle.h"

#include <span>
#include <vector>

#include "win/host.h"

namespace reg {

namespace {

constexpr uint64_t kTag = 0x5247;
constexpr uint32_t kSignature = 0x4B455952;  // "RYEK"
constexpr size_t kMaxSlots = size_t(1) << 20;

// sig equals kSignature only while the slot is open. gen outlives a close, so an old handle to a
// reused slot no longer matches.
struct Slot {
  uint32_t sig = 0;
  uint32_t gen = 1;
  KeyRef key;
};

std::vector<Slot> g_slots;
std::vector<size_t> g_free;
size_t g_open = 0;

// The pointer is good only until the next HandleInsert, which may grow the vector and move its
// slots.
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
  // Folded before the move below, which leaves name unusable.
  out->owner = Fold(name);
  out->hive = std::move(name);
  return ERROR_SUCCESS;
}

}  // namespace

// Walks down from a root, each key found becoming the next parent: 1, Software, Classes, or 2 and
// then the hive. Use *id only on success, as a failure midway may leave a parent in it.
LONG HiveIn(Txn &t, const KeyRef &k, bool make, KeyId *id) {
  KeyId cur = k.classes ? kMachineRoot : kUsersRoot;
  const std::u16string_view classes[] = {u"Software", u"Classes"};
  const std::u16string_view hive[] = {k.hive};
  for (std::u16string_view part :
       k.classes ? std::span<const std::u16string_view>(classes) : std::span<const std::u16string_view>(hive)) {
    LONG f = t.FindChild(cur, part, id);
    if (f == ERROR_FILE_NOT_FOUND) {
      if (!make) return kNoHive;
      // Below a hive root or the machine's: never a user's own keys.
      t.ChangesMachineKeys();
      f = t.CreateChild(cur, part, u"", 0, id);
    }
    if (f) return f;
    cur = *id;
  }
  return ERROR_SUCCESS;
}

LONG HandleMakeHive(KeyRef *k) {
  KeyId id = 0;
  LONG e = Run(true, [&](Txn &t) { return HiveIn(t, *k, true, &id); }, &k->epoch);
  if (e) return e;
  k->id = id;
  // With both markers cleared, k is an ordinary reference by id; owner stays.
  k->hive.clear();
  k->classes = false;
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
    out->classes = h == HKEY_CLASSES_ROOT;
    out->id = h == HKEY_LOCAL_MACHINE ? kMachineRoot : kUsersRoot;
    return ERROR_SUCCESS;
  }
  Slot *s = Find(h);
  if (!s) return ERROR_INVALID_HANDLE;
  *out = s->key;
  return ERROR_SUCCESS;
}

// Reuses the slot closed last before growing the table. The first insertion takes index 0 with
// generation 1, so the handle's low 48 bits are 0x1000001.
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
  // Generations run from 1 to 0xFFFFFF, then start at 1 again.
  if (!s->gen) s->gen = 1;
  g_free.push_back(size_t(s - g_slots.data()));
  --g_open;
  return ERROR_SUCCESS;
}

size_t HandleCount() { return g_open; }

}  // namespace reg
