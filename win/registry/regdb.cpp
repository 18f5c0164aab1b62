// The registry's SQLite store: the connection, its transactions and the
// statements. Every statement is a constant with bound parameters; no name
// or value is ever spliced into SQL text.
#include "regdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "win/host.h"
#include "win/hostfile.h"

namespace reg {

static_assert(std::endian::native == std::endian::little, "names are stored as UTF-16LE");

char16_t FoldChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs capital/small; the runs shift parity at 0x139 and 0x179.
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : char16_t(c - 1);
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178) return c;
    return (c & 1) ? char16_t(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return char16_t(c - 0x20);
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
  return c;
}

std::u16string Fold(std::u16string_view s) {
  std::u16string r(s);
  for (auto &c : r) c = FoldChar(c);
  return r;
}

uint64_t NowFileTime() { return uint64_t(HostClockNowMs()) * 10000; }

// What read transactions found, answered again while nothing was committed
// since: every commit of this process clears it, and so does every
// notification of the kernel about the database's files (a commit of any
// process writes its log; a file replaced, removed or made beside them is
// an entry of their folder). Results that are failures of the database
// itself are never kept.
struct ReadCache {
  std::map<KeyId, LONG> exists;
  // By NameKey: looked up by hash, as most reads are of a name.
  std::unordered_map<std::u16string, std::pair<LONG, KeyId>> child;
  std::unordered_map<std::u16string, std::pair<LONG, ValueRow>> value;
  std::map<std::pair<KeyId, DWORD>, std::pair<LONG, ValueRow>> valueAt;
  std::map<KeyId, std::pair<LONG, std::vector<ValueRow>>> all;
  std::map<std::pair<KeyId, DWORD>, std::pair<LONG, KeyInfo>> childAt;
  std::map<KeyId, std::pair<LONG, KeyInfo>> info;
  std::map<KeyId, std::pair<LONG, Counts>> counts;
  std::optional<uint32_t> dataVersion;
  std::optional<uint64_t> machineStamp;
  // Kept over a commit of this process: the other connections' commit
  // count its transaction saw, which must still hold before the next
  // answer (another process may have committed before the watch looked
  // again).
  std::optional<int64_t> othersAtCommit;
  size_t size = 0;
  // Answers are kept from the second read after a change on: a read that
  // follows a commit is mostly followed by another commit, which would
  // throw them away unused.
  bool fill = false;

  void Clear() { *this = ReadCache(); }

  // What a write of this process changed, dropped so that the rest stays
  // true after its commit.
  // A key's own row and lists: every change below or to it touches it.
  void DropKey(KeyId id);
  void DropChild(KeyId parent, std::u16string_view name);
  void DropValue(KeyId key, std::u16string_view name);
  // Every value of the key, by name.
  void DropValuesOf(KeyId key);
  // Keys deleted: everything about them and every name found to lead to one.
  void DropGone(const std::vector<KeyId> &ids);
};

constexpr size_t kMaxCached = 8192;

// A key's id and a folded name, as one string.
std::u16string NameKey(KeyId id, std::u16string_view name) {
  std::u16string k(4 + name.size(), u'\0');
  for (int i = 0; i < 4; ++i) k[size_t(i)] = char16_t(uint64_t(id) >> (16 * i));
  for (size_t i = 0; i < name.size(); ++i) k[4 + i] = FoldChar(name[i]);
  return k;
}

KeyId NameKeyId(const std::u16string &k) {
  uint64_t id = 0;
  for (int i = 0; i < 4 && size_t(i) < k.size(); ++i) id |= uint64_t(k[size_t(i)]) << (16 * i);
  return KeyId(id);
}

template <class Map>
void EraseKeyRange(Map &m, KeyId id) {
  m.erase(m.lower_bound({id, 0}), id == INT64_MAX ? m.end() : m.lower_bound({id + 1, 0}));
}

void ReadCache::DropKey(KeyId id) {
  info.erase(id);
  counts.erase(id);
  all.erase(id);
  EraseKeyRange(valueAt, id);
  EraseKeyRange(childAt, id);
}

void ReadCache::DropChild(KeyId parent, std::u16string_view name) { child.erase(NameKey(parent, name)); }

void ReadCache::DropValue(KeyId key, std::u16string_view name) { value.erase(NameKey(key, name)); }

void ReadCache::DropValuesOf(KeyId key) {
  std::erase_if(value, [&](const auto &kv) { return NameKeyId(kv.first) == key; });
}

void ReadCache::DropGone(const std::vector<KeyId> &ids) {
  if (ids.empty()) return;
  const std::unordered_set<KeyId> gone(ids.begin(), ids.end());
  for (KeyId id : ids) {
    DropKey(id);
    exists.erase(id);
  }
  std::erase_if(child, [&](const auto &kv) {
    return gone.count(NameKeyId(kv.first)) || (!kv.second.first && gone.count(kv.second.second));
  });
  std::erase_if(value, [&](const auto &kv) { return gone.count(NameKeyId(kv.first)) != 0; });
}

struct Conn {
  sqlite3 *db = nullptr;
  std::string root;  // the host root it was opened under
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  pid_t pid = 0;
  unsigned forks = 0;  // g_forks when it was opened
  uint64_t epoch = 0;
  uint64_t serial = 0;  // one number per connection ever opened
  bool busy = false;  // a statement of this attempt met another process's lock
  int64_t checkedMs = 0;  // when the file was last found still at path
  bool leavesMachine = false;  // this attempt changes no key outside the users' hives
  bool changesMachine = false;  // this attempt changes one (overrides leavesMachine)
  uint64_t machineGen = 0;    // see MachineStamp
  int64_t othersSeen = 0;     // the last data_version, which counts other connections' commits
  std::unordered_map<const char *, sqlite3_stmt *> stmts;
  HPATHWATCH watch = nullptr;  // over the database's files (else nothing is kept)
  bool cached = false;     // this attempt is a read that may answer from the cache
  bool deferred = false;   // this attempt's BEGIN waits for its first statement
  bool recheck = false;    // a write that may answer from the cache until its BEGIN
  bool writing = false;    // this attempt is a write
  bool keep = false;       // this write began on the view the cache holds: it survives the commit
  int64_t othersAtView = 0;  // PRAGMA data_version where this attempt's view began
  uint64_t flushed = 0;    // the change stamp at the last whole checkpoint
  ReadCache cache;
};

namespace {

Conn g_conn;
uint64_t g_epochs = 0;
uint64_t g_connections = 0;
std::string g_lastPath;
dev_t g_lastDev = 0;
ino_t g_lastIno = 0;
bool g_forceNewEpoch = false;
// Moves in every child of fork(): a connection opened under another number
// was inherited. (Asking getpid() was a system call per transaction.)
std::atomic<unsigned> g_forks{0};
[[maybe_unused]] const int g_forkWatch = pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });

// Connections inherited over fork() are never used or closed by the child;
// they stay reachable here.
std::vector<sqlite3 *> *g_abandoned = nullptr;

constexpr int kBusyTimeoutMs = 2000;
constexpr int64_t kRecheckMs = 20;

// Real time, whatever the host clock does: a test's frozen clock must not
// keep a replaced file in use.
int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
constexpr int kBusyRetries = 20;
constexpr uint32_t kApplicationId = 0x4F525247;  // "ORRG"
constexpr int kSchemaVersion = 1;

LONG MapRc(Conn *c, int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      c->busy = true;
      return ERROR_REGISTRY_IO_FAILED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_NOMEM:
      return ERROR_OUTOFMEMORY;
    case SQLITE_TOOBIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

const char kEmpty[1] = {0};
const char kBeginRead[] = "BEGIN";

class Stmt {
 public:
  Stmt(Conn *c, const char *sql) : c_(c) {
    if (c->deferred) {
      // The call's first look at the database opens its transaction.
      c->deferred = false;
      if ((err_ = Stmt(c, kBeginRead).Exec())) return;
      if (c->recheck) {
        // A write answered from the cache so far: its view of the database
        // starts here, and those answers hold only if nothing was
        // committed since they were kept. Else it runs again from the
        // start, under the lock.
        c->recheck = false;
        Stmt view(c, "PRAGMA data_version");
        const int r = view.Step();
        if ((err_ = view.err())) return;
        if (!HostPathWatchUnchanged(c->watch)) {
          c->busy = true;
          err_ = ERROR_REGISTRY_IO_FAILED;
          return;
        }
        // The cache holds this view: once the write has the lock (no
        // commit came between), it holds the view of its commit too, less
        // what the write changes.
        if (r == SQLITE_ROW) {
          c->othersAtView = view.ColInt(0);
          c->keep = true;
        }
      }
    }
    auto it = c->stmts.find(sql);
    if (it != c->stmts.end()) {
      s_ = it->second;
      Writes();
      return;
    }
    int rc = sqlite3_prepare_v3(c->db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
    if (rc != SQLITE_OK) {
      // Our statements are fixed and valid: one that does not prepare meets
      // tables that are not the ones we made.
      err_ = (rc & 0xFF) == SQLITE_ERROR ? LONG(ERROR_REGISTRY_CORRUPT) : MapRc(c, rc);
      if (!err_) err_ = ERROR_REGISTRY_IO_FAILED;
      s_ = nullptr;
      return;
    }
    c->stmts[sql] = s_;
    Writes();
  }
  ~Stmt() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Stmt(const Stmt &) = delete;
  Stmt &operator=(const Stmt &) = delete;

  Stmt &Int(int i, int64_t v) {
    if (s_ && !err_) Check(sqlite3_bind_int64(s_, i, v));
    return *this;
  }
  // Bound in place, not copied: what is bound outlives the statement's
  // use, which ends with this object (a Stmt is always a local of the
  // call whose arguments it binds).
  Stmt &Blob(int i, const void *p, size_t n) {
    if (s_ && !err_) Check(sqlite3_bind_blob64(s_, i, n ? p : kEmpty, n, SQLITE_STATIC));
    return *this;
  }
  Stmt &Name(int i, std::u16string_view s) { return Blob(i, s.data(), s.size() * 2); }
  Stmt &FoldOf(int i, std::u16string_view s) {
    // Most names fold into the statement's own buffer, bound in place; a
    // long value name is copied by the library.
    std::string longer;
    char *b = fold_;
    if (s.size() * 2 > sizeof fold_ || folded_) {
      longer.resize(s.size() * 2);
      b = longer.data();
    }
    for (size_t k = 0; k < s.size(); ++k) {
      char16_t f = FoldChar(s[k]);
      b[2 * k] = char(f >> 8);
      b[2 * k + 1] = char(f & 0xFF);
    }
    if (b == fold_) {
      folded_ = true;
      return Blob(i, b, s.size() * 2);
    }
    if (s_ && !err_) Check(sqlite3_bind_blob64(s_, i, s.empty() ? kEmpty : b, s.size() * 2, SQLITE_TRANSIENT));
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE, or 0 after an error (then err() says which).
  int Step() {
    if (!s_ || err_) return 0;
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    Check(rc);
    return 0;
  }
  LONG err() const { return err_; }
  // Runs a statement that returns no rows.
  LONG Exec() {
    Step();
    return err_;
  }

  int64_t ColInt(int i) const { return sqlite3_column_int64(s_, i); }
  std::string ColBytes(int i) {
    const void *p = sqlite3_column_blob(s_, i);
    int n = sqlite3_column_bytes(s_, i);
    if (n <= 0) return {};
    if (!p) {
      err_ = ERROR_OUTOFMEMORY;
      return {};
    }
    return std::string(static_cast<const char *>(p), size_t(n));
  }
  std::u16string ColName(int i) {
    std::string b = ColBytes(i);
    std::u16string r(b.size() / 2, u'\0');
    std::memcpy(r.data(), b.data(), r.size() * 2);
    return r;
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
      err_ = MapRc(c_, rc);
      if (!err_) err_ = ERROR_REGISTRY_IO_FAILED;
    }
  }
  // After a write's first change the cache knows less than the
  // transaction: the rest of the call reads the database.
  void Writes() {
    if (c_->cached && c_->writing && !sqlite3_stmt_readonly(s_)) c_->cached = false;
  }
  Conn *c_;
  sqlite3_stmt *s_ = nullptr;
  LONG err_ = 0;
  char fold_[2 * kMaxKeyNameChars];  // a folded name bound in place
  bool folded_ = false;
};

LONG ExecSql(Conn *c, const char *sql) {
  int rc = sqlite3_exec(c->db, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? ERROR_SUCCESS : MapRc(c, rc);
}

// Every call opens and ends a transaction: kept prepared, so that the
// statements are not parsed again each time.
const char *const kBegin = kBeginRead;
const char kBeginWrite[] = "BEGIN IMMEDIATE";
const char kCommit[] = "COMMIT";
const char kRollback[] = "ROLLBACK";

LONG ExecKept(Conn *c, const char *sql) { return Stmt(c, sql).Exec(); }

void Unwatch(Conn *c) {
  HostPathWatchClose(c->watch);
  c->watch = nullptr;
  c->cache.Clear();
}

// Watches the database file and its log (every process's commit writes
// it), and their folder for the entries of their names.
HPATHWATCH Watch(const Conn *c) {
  const std::string wal = c->path + "-wal";
  const char *const files[] = {c->path.c_str(), wal.c_str()};
  return HostPathWatchHostFiles(files, 2);
}

// Whether this read may answer from the cache: any change to the files
// clears it; a file made, removed or replaced asks for a new watch first
// (another file at the path is another thing to watch), then the read.
bool CacheUsable(Conn *c) {
  if (c->watch && HostPathWatchUnchanged(c->watch)) {
    c->cache.fill = true;
    return true;
  }
  c->cache.Clear();
  if (c->watch && HostPathWatchRenew(c->watch)) return true;
  HPATHWATCH w = Watch(c);
  // Made before the old one is let go, the marks they share stay.
  HostPathWatchClose(c->watch);
  c->watch = w;
  return w != nullptr;
}

void CloseConn(Conn *c) {
  Unwatch(c);
  for (auto &kv : c->stmts) sqlite3_finalize(kv.second);
  c->stmts.clear();
  if (c->db) sqlite3_close_v2(c->db);
  c->db = nullptr;
}

// A child of fork() must not touch the parent's connection: its locks and
// file state belong to the parent.
void AbandonConn(Conn *c) {
  if (!g_abandoned) g_abandoned = new std::vector<sqlite3 *>;
  g_abandoned->push_back(c->db);
  c->stmts.clear();
  c->db = nullptr;
  // The inherited notifications are the parent's too: this copy is closed
  // and the child watches on its own.
  Unwatch(c);
}

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS regkey("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " fold BLOB NOT NULL,"
    " class BLOB NOT NULL,"
    " options INTEGER NOT NULL,"
    " mtime INTEGER NOT NULL,"
    " UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS regval("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " fold BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, fold));";

LONG PragmaInt(Conn *c, const char *sql, int64_t *out) {
  Stmt s(c, sql);
  int r = s.Step();
  if (s.err()) return s.err();
  *out = r == SQLITE_ROW ? s.ColInt(0) : 0;
  return ERROR_SUCCESS;
}

LONG InitSchema(Conn *c) {
  int64_t ver = 0, app = 0;
  if (LONG e = PragmaInt(c, "PRAGMA user_version", &ver)) return e;
  if (LONG e = PragmaInt(c, "PRAGMA application_id", &app)) return e;
  if (ver == kSchemaVersion && uint32_t(app) == kApplicationId) return ERROR_SUCCESS;
  if (ver != 0) return ERROR_REGISTRY_CORRUPT;
  if (LONG e = ExecSql(c, "BEGIN IMMEDIATE")) return e;
  LONG e = PragmaInt(c, "PRAGMA user_version", &ver);
  if (!e && ver == 0) {
    int64_t others = 0;
    e = PragmaInt(c, "SELECT count(*) FROM sqlite_master WHERE name NOT IN ('regkey', 'regval', 'sqlite_sequence') "
                    "AND name NOT LIKE 'sqlite\\_autoindex\\_%' ESCAPE '\\'",
                  &others);
    // Somebody else's database is not ours to extend.
    if (!e && others) e = ERROR_REGISTRY_CORRUPT;
    if (!e) e = ExecSql(c, kSchema);
    for (KeyId id : {kMachineRoot, kUsersRoot}) {
      if (e) break;
      std::u16string_view name = id == kMachineRoot ? u"MACHINE" : u"USER";
      Stmt s(c,
             "INSERT OR IGNORE INTO regkey(id, parent, name, fold, class, options, mtime) "
             "VALUES(?1, 0, ?2, ?3, ?4, 0, ?5)");
      e = s.Int(1, id).Name(2, name).FoldOf(3, name).Name(4, u"").Int(5, int64_t(NowFileTime())).Exec();
    }
    if (!e) e = ExecSql(c, "PRAGMA application_id=1330795079; PRAGMA user_version=1");
  } else if (!e && ver != kSchemaVersion) {
    e = ERROR_REGISTRY_CORRUPT;
  }
  if (!e) e = ExecSql(c, "COMMIT");
  if (e && c->db && !sqlite3_get_autocommit(c->db)) ExecSql(c, "ROLLBACK");
  if (!e) {
    if (LONG e2 = PragmaInt(c, "PRAGMA application_id", &app)) return e2;
    if (uint32_t(app) != kApplicationId) return ERROR_REGISTRY_CORRUPT;
  }
  return e;
}
static_assert(kApplicationId == 1330795079u, "the literal in InitSchema");

LONG OpenConn(Conn *c, const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return ERROR_REGISTRY_IO_FAILED;
    close(fd);
    if (lstat(path.c_str(), &st) != 0) return ERROR_REGISTRY_IO_FAILED;
  }
  if (!S_ISREG(st.st_mode)) return ERROR_REGISTRY_IO_FAILED;

  // The library's count of its memory sizes every block at each malloc and
  // free; nothing here asks for it. (Refused once the library has started.)
  static const bool noMemStatus [[maybe_unused]] = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  int rc = sqlite3_open_v2(path.c_str(), &c->db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  if (rc != SQLITE_OK) {
    LONG e = MapRc(c, rc);
    CloseConn(c);
    return e ? e : ERROR_REGISTRY_IO_FAILED;
  }
  sqlite3_extended_result_codes(c->db, 1);
  sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
  // A crafted file must not be able to run anything or corrupt memory.
  sqlite3_db_config(c->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(c->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  c->path = path;
  c->dev = st.st_dev;
  c->ino = st.st_ino;
  c->pid = getpid();
  c->forks = g_forks.load(std::memory_order_relaxed);
  c->checkedMs = MonotonicMs();

  // WAL lets readers go on while a writer commits. As with the system's own
  // registry, a change is on disk lazily: every commit survives the process
  // crashing, the log is synced at its checkpoints, and RegFlushKey forces it
  // (a sync per commit cost a one-page job up to half a second on a busy disk).
  // An empty file holds nothing to lose: its switch to the log and its
  // schema go unsynced (six disk syncs), since a power loss before the first
  // checkpoint only leaves an empty registry, made again at the next open.
  // The first checkpoint syncs the log and then the whole file.
  const bool fresh = st.st_size == 0;
  LONG e = ExecSql(c, fresh ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL");
  if (!e) e = ExecSql(c, "PRAGMA journal_mode=WAL");
  if (!e) e = InitSchema(c);
  if (!e && fresh) e = ExecSql(c, "PRAGMA synchronous=NORMAL");
  if (e) {
    CloseConn(c);
    return e;
  }
  if (g_forceNewEpoch || path != g_lastPath || st.st_dev != g_lastDev || st.st_ino != g_lastIno || !g_epochs) {
    ++g_epochs;
    g_forceNewEpoch = false;
    g_lastPath = path;
    g_lastDev = st.st_dev;
    g_lastIno = st.st_ino;
  }
  c->epoch = g_epochs;
  c->serial = ++g_connections;
  c->watch = Watch(c);
  return ERROR_SUCCESS;
}

LONG Ensure(Conn *c) {
  const char *root = HostGetRoot();
  if (!root || !*root) return ERROR_REGISTRY_IO_FAILED;
  if (c->db && c->forks != g_forks.load(std::memory_order_relaxed)) AbandonConn(c);
  // Compared as the root, not as a path made anew for every call.
  if (c->db && c->root == root) {
    const std::string &path = c->path;
    // A new host root is a new path and is seen at once. The file replaced
    // under the same path is looked for at most every kRecheckMs: a look per
    // transaction was a path walk a call, a tenth of a job's system time.
    int64_t now = MonotonicMs();
    if (now - c->checkedMs < kRecheckMs) return ERROR_SUCCESS;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && st.st_dev == c->dev && st.st_ino == c->ino) {
      c->checkedMs = now;
      return ERROR_SUCCESS;
    }
  }
  if (c->db) CloseConn(c);
  LONG e = OpenConn(c, std::string(root) + "/registry.db");
  if (!e) c->root = root;
  return e;
}

std::atomic<void (*)()> g_onOwnCommit{nullptr};

// A use of answers kept over this process's last commit: they hold if no
// other connection committed since its view began (none could until it
// committed, as it had the lock). The view is opened here, before any
// answer.
LONG CheckKeptCommit(Conn *c, bool write) {
  if (LONG e = ExecKept(c, kBegin)) return e;
  int64_t others = -1;
  LONG e = 0;
  {
    Stmt view(c, "PRAGMA data_version");
    if (view.Step() == SQLITE_ROW) others = view.ColInt(0);
    e = view.err();
  }
  if (e) {
    ExecKept(c, kRollback);
    return e;
  }
  if (others == *c->cache.othersAtCommit) {
    c->cache.othersAtCommit.reset();
    c->othersAtView = others;
    c->keep = write;
  } else {
    c->cache.Clear();
  }
  return ERROR_SUCCESS;
}

// After a commit of a write that began on the cache's view: our own writes
// to the files are what the watch saw, so it is made to vouch from here on,
// and the next use checks that no other process committed before that.
bool KeepOverCommit(Conn *c) {
  if (auto hook = g_onOwnCommit.load(std::memory_order_acquire)) hook();
  // Both count this commit.
  c->cache.dataVersion.reset();
  c->cache.machineStamp.reset();
  if (!c->watch || !HostPathWatchRenew(c->watch)) return false;
  c->cache.othersAtCommit = c->othersAtView;
  return true;
}

struct Closer {
  ~Closer() {
    if (g_conn.db && g_conn.pid == getpid()) CloseConn(&g_conn);
  }
} g_closer;

}  // namespace

LONG Run(bool write, const std::function<LONG(Txn &)> &fn, uint64_t *epoch) {
  for (int attempt = 0;; ++attempt) {
    Conn *c = &g_conn;
    c->busy = false;
    c->leavesMachine = c->changesMachine = false;
    // A write's first attempt begins as a read: a call that finds nothing
    // to change (the key is there, the name is not) takes no write lock
    // and commits nothing. Its first change takes the lock, unless another
    // process committed since the read began or holds the lock: then the
    // call runs again at once, under the lock from its start.
    const bool lazy = write && attempt == 0;
    LONG e = Ensure(c);
    if (!e) {
      // A call answered wholly from the cache never opens a transaction; a
      // write may, until its first look at the database.
      c->cached = (!write || lazy) && CacheUsable(c);
      c->keep = false;
      c->writing = write;
      if (c->cached && c->cache.othersAtCommit) {
        e = CheckKeptCommit(c, write);
      } else {
        c->deferred = c->cached;
        c->recheck = write && c->cached;
        if (!c->deferred) e = ExecKept(c, write && !lazy ? kBeginWrite : kBegin);
      }
      const sqlite3_int64 changes = sqlite3_total_changes64(c->db);
      bool committed = false;
      if (!e) {
        Txn t(c);
        e = fn(t);
        c->deferred = false;
        if (!e && !sqlite3_get_autocommit(c->db)) {
          e = ExecKept(c, kCommit);
          committed = !e;
        }
        if (e && !sqlite3_get_autocommit(c->db)) ExecKept(c, kRollback);
      }
      c->cached = c->deferred = c->recheck = c->writing = false;
      // Whether or not it took: a move too many only makes a reader look
      // again. A write that changed no row left the files as they were.
      if (write && sqlite3_total_changes64(c->db) != changes) {
        if (!c->leavesMachine || c->changesMachine) ++c->machineGen;
        if (!(committed && c->keep && KeepOverCommit(c))) c->cache.Clear();
      }
      c->keep = false;
    }
    if (e && c->busy && attempt < kBusyRetries) {
      if (!lazy) std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt));
      continue;
    }
    if ((e == ERROR_REGISTRY_CORRUPT || e == ERROR_REGISTRY_IO_FAILED) && c->db) CloseConn(c);
    if (!e && epoch) *epoch = c->epoch;
    return e;
  }
}

LONG FlushDb() {
  Conn *c = &g_conn;
  // Nothing committed since the last whole checkpoint of this connection
  // (by any process): the file holds it all already, and is synced.
  uint64_t stamp = 0;
  if (LONG e = Run(false, [&](Txn &t) {
        uint32_t v = 0;
        LONG f = t.DataVersion(&v);
        stamp = t.Connection() << 32 | v;
        return f;
      }))
    return e;
  if (stamp == c->flushed) return ERROR_SUCCESS;
  Stmt s(c, "PRAGMA wal_checkpoint(FULL)");
  int r = s.Step();
  if (s.err()) return s.err();
  // (busy, log frames, frames checkpointed): only a whole one counts.
  if (r == SQLITE_ROW && s.ColInt(0) == 0 && s.ColInt(1) == s.ColInt(2)) c->flushed = stamp;
  return ERROR_SUCCESS;
}

void ForgetReads() { g_conn.cache.Clear(); }

void OnOwnCommit(void (*hook)()) { g_onOwnCommit.store(hook, std::memory_order_release); }

void CloseDb() {
  if (g_conn.db && g_conn.pid != getpid()) AbandonConn(&g_conn);
  CloseConn(&g_conn);
  g_forceNewEpoch = true;
}

// ---- Txn ----

namespace {

// Answers of the database about its contents, not failures to read it.
bool Keepable(LONG e) {
  return e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND || e == ERROR_KEY_DELETED || e == ERROR_NO_MORE_ITEMS;
}

// The answer kept under k, or read by fill and kept.
template <class Map, class Value, class Fill>
LONG Cached(Conn *c, Map &m, const typename Map::key_type &k, Value *out, Fill &&fill) {
  if (c->cached && !m.empty()) {
    auto it = m.find(k);
    if (it != m.end()) {
      if (!it->second.first) *out = it->second.second;
      return it->second.first;
    }
  }
  LONG e = fill(out);
  if (c->cached && c->cache.fill && Keepable(e)) {
    if (c->cache.size >= kMaxCached) c->cache.Clear();
    ++c->cache.size;
    m[k] = {e, e ? Value() : *out};
  }
  return e;
}

// A key's name, class and time from a row of (name, class, mtime); missing
// when there is no row.
LONG KeyRow(Stmt &s, int r, LONG missing, KeyInfo *o) {
  if (s.err()) return s.err();
  if (r != SQLITE_ROW) return missing;
  o->name = s.ColName(0);
  o->cls = s.ColName(1);
  o->mtime = uint64_t(s.ColInt(2));
  return s.err();
}

}  // namespace

uint64_t Txn::Epoch() const { return c_->epoch; }

uint64_t Txn::Connection() const { return c_->serial; }

LONG Txn::DataVersion(uint32_t *out) {
  if (c_->cached && c_->cache.dataVersion) {
    *out = *c_->cache.dataVersion;
    return ERROR_SUCCESS;
  }
  // The pragma's read opens the transaction's view, where the pager takes
  // in what other connections committed; its own counter also counts this
  // connection's commits, which the pragma's value leaves out.
  Stmt s(c_, "PRAGMA data_version");
  s.Step();
  if (s.err()) return s.err();
  unsigned v = 0;
  int rc = sqlite3_file_control(c_->db, "main", SQLITE_FCNTL_DATA_VERSION, &v);
  if (rc != SQLITE_OK) return MapRc(c_, rc) ? MapRc(c_, rc) : LONG(ERROR_REGISTRY_IO_FAILED);
  *out = v;
  if (c_->cached && c_->cache.fill) c_->cache.dataVersion = v;
  return ERROR_SUCCESS;
}

void Txn::LeavesMachineKeys() { c_->leavesMachine = true; }

void Txn::ChangesMachineKeys() { c_->changesMachine = true; }

LONG Txn::MachineStamp(uint64_t *out) {
  if (c_->cached && c_->cache.machineStamp) {
    *out = *c_->cache.machineStamp;
    return ERROR_SUCCESS;
  }
  Stmt s(c_, "PRAGMA data_version");
  int r = s.Step();
  if (s.err()) return s.err();
  const int64_t others = r == SQLITE_ROW ? s.ColInt(0) : 0;
  if (others != c_->othersSeen) {
    c_->othersSeen = others;
    ++c_->machineGen;
  }
  *out = c_->serial << 32 | (c_->machineGen & 0xFFFFFFFFu);
  if (c_->cached && c_->cache.fill) c_->cache.machineStamp = *out;
  return ERROR_SUCCESS;
}

LONG Txn::KeyExists(KeyId id) {
  if (c_->cached) {
    auto it = c_->cache.exists.find(id);
    if (it != c_->cache.exists.end()) return it->second;
  }
  Stmt s(c_, "SELECT 1 FROM regkey WHERE id = ?1");
  int r = s.Int(1, id).Step();
  if (s.err()) return s.err();
  LONG e = r == SQLITE_ROW ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  if (c_->cached && c_->cache.fill) {
    if (c_->cache.size >= kMaxCached) c_->cache.Clear();
    ++c_->cache.size;
    c_->cache.exists[id] = e;
  }
  return e;
}

LONG Txn::Parent(KeyId id, KeyId *parent) {
  Stmt s(c_, "SELECT parent FROM regkey WHERE id = ?1");
  int r = s.Int(1, id).Step();
  if (s.err()) return s.err();
  if (r != SQLITE_ROW) return ERROR_KEY_DELETED;
  *parent = s.ColInt(0);
  return ERROR_SUCCESS;
}

LONG Txn::FindChild(KeyId parent, std::u16string_view name, KeyId *out) {
  auto read = [&](KeyId *o) {
    Stmt s(c_, "SELECT id FROM regkey WHERE parent = ?1 AND fold = ?2");
    int r = s.Int(1, parent).FoldOf(2, name).Step();
    if (s.err()) return s.err();
    if (r != SQLITE_ROW) return LONG(ERROR_FILE_NOT_FOUND);
    *o = s.ColInt(0);
    return LONG(ERROR_SUCCESS);
  };
  if (!c_->cached || (!c_->cache.fill && c_->cache.child.empty())) return read(out);
  return Cached(c_, c_->cache.child, NameKey(parent, name), out, read);
}

LONG Txn::CreateChild(KeyId parent, std::u16string_view name, std::u16string_view cls, DWORD options, KeyId *out) {
  {
    Stmt s(c_,
           "INSERT INTO regkey(parent, name, fold, class, options, mtime) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (LONG e = s.Int(1, parent)
                     .Name(2, name)
                     .FoldOf(3, name)
                     .Name(4, cls)
                     .Int(5, options)
                     .Int(6, int64_t(NowFileTime()))
                     .Exec())
      return e;
  }
  *out = sqlite3_last_insert_rowid(c_->db);
  if (c_->keep) {
    c_->cache.DropChild(parent, name);
    c_->cache.exists.erase(*out);
  }
  return Touch(parent);
}

LONG Txn::HasChildren(KeyId id, bool *yes) {
  Stmt s(c_, "SELECT 1 FROM regkey WHERE parent = ?1 LIMIT 1");
  int r = s.Int(1, id).Step();
  if (s.err()) return s.err();
  *yes = r == SQLITE_ROW;
  return ERROR_SUCCESS;
}

LONG Txn::Info(KeyId id, KeyInfo *out) {
  return Cached(c_, c_->cache.info, id, out, [&](KeyInfo *o) {
    Stmt s(c_, "SELECT name, class, mtime FROM regkey WHERE id = ?1");
    return KeyRow(s, s.Int(1, id).Step(), ERROR_KEY_DELETED, o);
  });
}

LONG Txn::ChildAt(KeyId parent, DWORD index, KeyInfo *out) {
  return Cached(c_, c_->cache.childAt, {parent, index}, out, [&](KeyInfo *o) {
    Stmt s(c_, "SELECT name, class, mtime FROM regkey WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    return KeyRow(s, s.Int(1, parent).Int(2, index).Step(), ERROR_NO_MORE_ITEMS, o);
  });
}

static DWORD Clamp(int64_t v) { return v < 0 ? 0 : v > int64_t(kMaxDword) ? kMaxDword : DWORD(v); }

LONG Txn::GetCounts(KeyId id, Counts *out) {
  return Cached(c_, c_->cache.counts, id, out, [&](Counts *o) { return ReadCounts(id, o); });
}

LONG Txn::ReadCounts(KeyId id, Counts *out) {
  KeyInfo ki;
  if (LONG e = Info(id, &ki)) return e;
  out->mtime = ki.mtime;
  {
    Stmt s(c_,
           "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(class)), 0) "
           "FROM regkey WHERE parent = ?1");
    int r = s.Int(1, id).Step();
    if (s.err()) return s.err();
    if (r == SQLITE_ROW) {
      out->subKeys = Clamp(s.ColInt(0));
      out->maxSubKeyChars = Clamp(s.ColInt(1) / 2);
      out->maxClassChars = Clamp(s.ColInt(2) / 2);
    }
  }
  Stmt s(c_,
         "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) "
         "FROM regval WHERE key = ?1");
  int r = s.Int(1, id).Step();
  if (s.err()) return s.err();
  if (r == SQLITE_ROW) {
    out->values = Clamp(s.ColInt(0));
    out->maxValueNameChars = Clamp(s.ColInt(1) / 2);
    out->maxValueBytes = Clamp(s.ColInt(2));
  }
  return ERROR_SUCCESS;
}

LONG Txn::DeleteKey(KeyId id) {
  KeyId parent = 0;
  if (LONG e = Parent(id, &parent)) return e;
  {
    Stmt s(c_, "DELETE FROM regval WHERE key = ?1");
    if (LONG e = s.Int(1, id).Exec()) return e;
  }
  {
    Stmt s(c_, "DELETE FROM regkey WHERE id = ?1");
    if (LONG e = s.Int(1, id).Exec()) return e;
  }
  if (c_->keep) c_->cache.DropGone({id});
  return Touch(parent);
}

LONG Txn::DeleteTree(KeyId id, bool withSelf) {
  // Every key below, found level by level through the parent index (the
  // keys seen are not taken again: a damaged file whose parents form a loop
  // still ends). Most trees deleted are a key without subkeys: one look.
  std::vector<KeyId> below, todo{id};
  std::unordered_set<KeyId> seen{id};
  while (!todo.empty()) {
    const KeyId parent = todo.back();
    todo.pop_back();
    Stmt s(c_, "SELECT id FROM regkey WHERE parent = ?1");
    s.Int(1, parent);
    while (s.Step() == SQLITE_ROW) {
      const KeyId k = s.ColInt(0);
      if (seen.insert(k).second) {
        below.push_back(k);
        todo.push_back(k);
      }
    }
    if (s.err()) return s.err();
  }
  for (KeyId k : below) {
    {
      Stmt s(c_, "DELETE FROM regval WHERE key = ?1");
      if (LONG e = s.Int(1, k).Exec()) return e;
    }
    Stmt s(c_, "DELETE FROM regkey WHERE id = ?1");
    if (LONG e = s.Int(1, k).Exec()) return e;
  }
  if (c_->keep) c_->cache.DropGone(below);
  if (withSelf) return DeleteKey(id);
  if (below.empty()) {
    // Emptying an empty key changes nothing (and takes no write lock).
    Stmt s(c_, "SELECT 1 FROM regval WHERE key = ?1 LIMIT 1");
    int r = s.Int(1, id).Step();
    if (s.err()) return s.err();
    if (r != SQLITE_ROW) return ERROR_SUCCESS;
  }
  {
    Stmt s(c_, "DELETE FROM regval WHERE key = ?1");
    if (LONG e = s.Int(1, id).Exec()) return e;
  }
  if (c_->keep) c_->cache.DropValuesOf(id);
  return Touch(id);
}

LONG Txn::GetValue(KeyId key, std::u16string_view name, DWORD *type, std::string *data) {
  auto read = [&](ValueRow *o) {
    Stmt s(c_, "SELECT type, data FROM regval WHERE key = ?1 AND fold = ?2");
    int r = s.Int(1, key).FoldOf(2, name).Step();
    if (s.err()) return s.err();
    if (r != SQLITE_ROW) return LONG(ERROR_FILE_NOT_FOUND);
    o->type = DWORD(s.ColInt(0));
    o->data = s.ColBytes(1);
    return s.err();
  };
  ValueRow v;
  LONG e = c_->cached && (c_->cache.fill || !c_->cache.value.empty())
               ? Cached(c_, c_->cache.value, NameKey(key, name), &v, read)
               : read(&v);
  if (e) return e;
  *type = v.type;
  *data = std::move(v.data);
  return ERROR_SUCCESS;
}

LONG Txn::SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE *data, size_t size) {
  {
    // The same type and bytes again change nothing: no write, no new time
    // on the key (settings are written back whole on every job and sheet).
    DWORD had = 0;
    std::string bytes;
    LONG e = GetValue(key, name, &had, &bytes);
    if (e && e != ERROR_FILE_NOT_FOUND) return e;
    if (!e && had == type && bytes.size() == size && (!size || !std::memcmp(bytes.data(), data, size)))
      return ERROR_SUCCESS;
  }
  {
    Stmt s(c_,
           "INSERT INTO regval(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
           "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (LONG e = s.Int(1, key).Name(2, name).FoldOf(3, name).Int(4, type).Blob(5, data, size).Exec()) return e;
  }
  if (c_->keep) c_->cache.DropValue(key, name);
  return Touch(key);
}

LONG Txn::DeleteValue(KeyId key, std::u16string_view name) {
  {
    // A name that is not there takes no write lock.
    DWORD type = 0;
    std::string bytes;
    if (LONG e = GetValue(key, name, &type, &bytes)) return e;
  }
  {
    Stmt s(c_, "DELETE FROM regval WHERE key = ?1 AND fold = ?2");
    if (LONG e = s.Int(1, key).FoldOf(2, name).Exec()) return e;
  }
  if (sqlite3_changes(c_->db) == 0) return ERROR_FILE_NOT_FOUND;
  if (c_->keep) c_->cache.DropValue(key, name);
  return Touch(key);
}

// Values go in the order they were first set (seq). The statements read the
// key's values through its index and leave the order to us: an ORDER BY seq
// there sorts them in a temporary table made and dropped at every call.
LONG Txn::ValueAt(KeyId key, DWORD index, ValueRow *out) {
  return Cached(c_, c_->cache.valueAt, {key, index}, out, [&](ValueRow *o) {
    std::vector<int64_t> seqs;
    {
      Stmt s(c_, "SELECT seq FROM regval WHERE key = ?1");
      s.Int(1, key);
      while (s.Step() == SQLITE_ROW) seqs.push_back(s.ColInt(0));
      if (s.err()) return s.err();
    }
    if (index >= seqs.size()) return LONG(ERROR_NO_MORE_ITEMS);
    std::nth_element(seqs.begin(), seqs.begin() + index, seqs.end());
    Stmt s(c_, "SELECT name, type, data FROM regval WHERE seq = ?1");
    int r = s.Int(1, seqs[index]).Step();
    if (s.err()) return s.err();
    if (r != SQLITE_ROW) return LONG(ERROR_NO_MORE_ITEMS);
    o->name = s.ColName(0);
    o->type = DWORD(s.ColInt(1));
    o->data = s.ColBytes(2);
    return s.err();
  });
}

LONG Txn::AllValues(KeyId key, std::vector<ValueRow> *out) {
  out->clear();
  return Cached(c_, c_->cache.all, key, out, [&](std::vector<ValueRow> *o) {
    std::vector<std::pair<int64_t, ValueRow>> rows;
    Stmt s(c_, "SELECT seq, name, type, data FROM regval WHERE key = ?1");
    s.Int(1, key);
    while (s.Step() == SQLITE_ROW) {
      ValueRow r;
      r.name = s.ColName(1);
      r.type = DWORD(s.ColInt(2));
      r.data = s.ColBytes(3);
      rows.emplace_back(s.ColInt(0), std::move(r));
    }
    if (s.err()) return s.err();
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    o->reserve(rows.size());
    for (auto &r : rows) o->push_back(std::move(r.second));
    return LONG(ERROR_SUCCESS);
  });
}

static_assert(kMachineRoot == 1 && kUsersRoot == 2, "the ids in EmptyAll's statements");

LONG Txn::EmptyAll() {
  bool held[2] = {};
  for (KeyId root : {kMachineRoot, kUsersRoot}) {
    bool children = false;
    if (LONG e = HasChildren(root, &children)) return e;
    Stmt s(c_, "SELECT 1 FROM regval WHERE key = ?1 LIMIT 1");
    const int r = s.Int(1, root).Step();
    if (s.err()) return s.err();
    held[root - kMachineRoot] = children || r == SQLITE_ROW;
  }
  // Rows no root leads to (a damaged file) go too; with none at all the
  // call changes nothing and takes no write lock.
  {
    Stmt s(c_, "SELECT EXISTS(SELECT 1 FROM regkey WHERE id NOT IN (1, 2)) OR EXISTS(SELECT 1 FROM regval)");
    const int r = s.Step();
    if (s.err()) return s.err();
    if (!held[0] && !held[1] && (r != SQLITE_ROW || !s.ColInt(0))) return ERROR_SUCCESS;
  }
  for (const char *sql : {"DELETE FROM regval", "DELETE FROM regkey WHERE id NOT IN (1, 2)"}) {
    Stmt s(c_, sql);
    if (LONG e = s.Exec()) return e;
  }
  for (KeyId root : {kMachineRoot, kUsersRoot})
    if (held[root - kMachineRoot])
      if (LONG e = Touch(root)) return e;
  return ERROR_SUCCESS;
}

LONG Txn::Touch(KeyId id) {
  if (c_->keep) c_->cache.DropKey(id);
  Stmt s(c_, "UPDATE regkey SET mtime = ?2 WHERE id = ?1");
  return s.Int(1, id).Int(2, int64_t(NowFileTime())).Exec();
}

}  // namespace reg
