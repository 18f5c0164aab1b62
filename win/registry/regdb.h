// The registry's store: one SQLite database under the host root.
//
// Tables (all names kept as UTF-16LE blobs, exactly as created):
//   regkey(id, parent, name, fold, class, options, mtime)   UNIQUE(parent, fold)
//   regval(seq, key, name, fold, type, data)                UNIQUE(key, fold)
// `fold` is the upper-cased name in UTF-16BE, so that byte order is code-unit
// order and names compare without case. Ids come from AUTOINCREMENT and are
// never reused: a handle to a deleted key can never reach a newer one.
// Rows 1 and 2 are the two hive roots, HKEY_LOCAL_MACHINE and HKEY_USERS.
//
// Every call runs inside one transaction (writes BEGIN IMMEDIATE, synchronous
// FULL in WAL mode), retried as a whole while another process holds the lock.
// What reads find is kept for the connection until anything is committed:
// the kernel's notifications of writes to the database's files (any
// process's commit writes its log) or of entries of their folder clear it
// at the next read. A commit of this process keeps it, less what it
// changed, when its transaction began on what was kept (it then had the
// lock: nothing came between); the next use checks first that no other
// process committed since. A read answered wholly from what was kept opens
// no transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win/windows.h"

namespace reg {

using KeyId = int64_t;
constexpr KeyId kMachineRoot = 1;
constexpr KeyId kUsersRoot = 2;
constexpr DWORD kMaxDword = 0xFFFFFFFFu;

// Limits Windows also keeps.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
constexpr size_t kMaxDepth = 512;

// Upper case for comparing names: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic.
char16_t FoldChar(char16_t c);
std::u16string Fold(std::u16string_view s);

struct KeyInfo {
  std::u16string name;
  std::u16string cls;
  uint64_t mtime = 0;  // FILETIME units
};

struct ValueRow {
  std::u16string name;
  DWORD type = 0;
  std::string data;
};

struct Counts {
  DWORD subKeys = 0, maxSubKeyChars = 0, maxClassChars = 0;
  DWORD values = 0, maxValueNameChars = 0, maxValueBytes = 0;
  uint64_t mtime = 0;
};

// One transaction. Every method returns a Windows error code; a database
// failure is mapped and the transaction is rolled back by Run().
class Txn {
 public:
  explicit Txn(struct Conn *c) : c_(c) {}
  // The database this transaction runs on (see Run).
  uint64_t Epoch() const;
  // Which connection: a new one for every opening of the database.
  uint64_t Connection() const;
  LONG KeyExists(KeyId id);
  LONG Parent(KeyId id, KeyId *parent);
  LONG FindChild(KeyId parent, std::u16string_view name, KeyId *out);
  LONG CreateChild(KeyId parent, std::u16string_view name, std::u16string_view cls, DWORD options, KeyId *out);
  LONG HasChildren(KeyId id, bool *yes);
  LONG Info(KeyId id, KeyInfo *out);
  LONG ChildAt(KeyId parent, DWORD index, KeyInfo *out);
  LONG GetCounts(KeyId id, Counts *out);
  LONG DeleteKey(KeyId id);
  // Deletes every subkey and value below id, and id itself when withSelf.
  LONG DeleteTree(KeyId id, bool withSelf);

  LONG GetValue(KeyId key, std::u16string_view name, DWORD *type, std::string *data);
  LONG SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE *data, size_t size);
  LONG DeleteValue(KeyId key, std::u16string_view name);
  LONG ValueAt(KeyId key, DWORD index, ValueRow *out);
  LONG AllValues(KeyId key, std::vector<ValueRow> *out);
  LONG Touch(KeyId id);
  // Deletes every key but the two roots and every value; a root that held
  // anything gets a new time, as emptying it would give it.
  LONG EmptyAll();
  // The database's change counter: moves with every commit, this
  // connection's and any other process's alike.
  LONG DataVersion(uint32_t *out);
  // Declares that this transaction changes no key outside the users'
  // hives, so that it leaves MachineStamp as it is.
  void LeavesMachineKeys();
  // Declares that it changes keys outside the users' hives, whatever else
  // it declares.
  void ChangesMachineKeys();
  // A number that moves at every commit of this process not declared
  // confined to a user's hive, at every commit of another process, and
  // with each new connection.
  LONG MachineStamp(uint64_t *out);

 private:
  LONG ReadCounts(KeyId id, Counts *out);
  struct Conn *c_;
};

// Runs fn in a transaction on the process's connection, opening it (or
// opening it again for a new host root) first. *epoch, when given, gets the
// number of the database the connection is open on: handles made under
// another number belong to a database that is no longer in use.
LONG Run(bool write, const std::function<LONG(Txn &)> &fn, uint64_t *epoch = nullptr);

// Syncs every committed change to the disk.
LONG FlushDb();

// Drops the answers kept from reads.
void ForgetReads();

// For tests: hook runs after each commit of this process whose kept answers
// are to survive it, before the registry looks at what else changed.
HOSTAPI void OnOwnCommit(void (*hook)());

// Closes the connection; the next call opens it again under a new epoch.
void CloseDb();

// Now in FILETIME units.
uint64_t NowFileTime();

}  // namespace reg
