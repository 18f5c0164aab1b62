// HKEY handles: the predefined roots and a table of opened keys.
//
// An opened HKEY is (kTag << 48 | generation << 24 | slot + 1): far above
// any user-space address and unlike the predefined values, so a stale,
// closed or foreign value fails the tag, slot or generation check with
// ERROR_INVALID_HANDLE.
#pragma once

#include <mutex>
#include <string>

#include "regdb.h"

namespace reg {

// What a call knows about the key behind a handle.
struct KeyRef {
  KeyId id = 0;
  REGSAM access = 0;
  // Folded name of the user hive the key lies in; empty for the machine's
  // keys and for the HKEY_USERS root itself.
  std::u16string owner;
  uint64_t epoch = 0;
  bool predefined = false;
  // HKEY_CURRENT_USER: the user whose hive the call's own transaction looks
  // up (id is then set there).
  std::u16string hive;
  // HKEY_CLASSES_ROOT: HKLM\Software\Classes, looked up the same way.
  bool classes = false;
};

// What a transaction answers when the user's hive is not there yet: a
// write makes it in its own transaction; a read makes it (HandleMakeHive)
// and runs again.
constexpr LONG kNoHive = -2;

// One lock for the handle table and the connection: calls are short and the
// connection is not shared between threads.
std::mutex &RegLock();

// Resolves h (the lock held). The current user's hive and the classes key
// are named for the call's transaction to find (see KeyRef).
LONG HandleResolve(HKEY h, KeyRef *out);
// Finds or makes the user's hive or the classes key of k (a transaction of
// its own, as making it changes its parent); k then names it by id.
LONG HandleMakeHive(KeyRef *k);
// Finds in t the user's hive or the classes key k names; what is missing is
// made when make, else the answer is kNoHive.
LONG HiveIn(Txn &t, const KeyRef &k, bool make, KeyId *id);
// Inserts an opened key; ERROR_NOT_ENOUGH_MEMORY when the table is full.
LONG HandleInsert(const KeyRef &k, HKEY *out);
LONG HandleClose(HKEY h);
size_t HandleCount();
bool IsPredefined(HKEY h);

}  // namespace reg
