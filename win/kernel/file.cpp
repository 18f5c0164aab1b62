// Files: CreateFile and the functions on file handles and file names.
//
// Share modes: every open with read, write or delete access publishes what
// it holds and what it denies as shared byte-range locks (open file
// description locks) on six bytes far beyond any real data. A new open
// tests the bytes that would conflict and takes its own under an flock of
// its descriptor, so the check and the publication are one step for every
// open, whether of this process or another one on the same host root.
#include <errno.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "hostpath.h"
#include "sys.h"

namespace host {

namespace {

// Close to the top of the signed 64-bit range, yet base plus 5 still fits in off_t.
constexpr off_t kLockBase = 0x7FFFFFFFFFFFFF00;
// Offsets from kLockBase. The first three say what an open holds, the last three what it refuses
// to others; LocksTake and AnyLockHeld count on kDenyDelete being last.
enum LockByte { kHasRead, kHasWrite, kHasDelete, kDenyRead, kDenyWrite, kDenyDelete };

// Specific rights that a caller may pass in place of the generic ones; FileOpen folds both kinds
// into one read or write intent.
constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kFileAppendData = 0x0004;

// Probes with a write lock because published bytes are read locks, and only a write lock collides
// with those. F_OFD_GETLK takes nothing and does not report locks of fd's own open file
// description.
bool LockHeld(int fd, LockByte b) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + b;
  fl.l_len = 1;
  if (SysGet().fcntlLock(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Whether any other open holds any of the six bytes: one look, so an open
// of a file nobody else has open tests nothing more.
bool AnyLockHeld(int fd) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase;
  fl.l_len = kDenyDelete + 1;
  if (SysGet().fcntlLock(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: each byte is asked
  return fl.l_type != F_UNLCK;
}

// Takes the bytes of `bytes` (bit b: byte b), each run of neighbours in one call.
bool LocksTake(int fd, unsigned bytes) {
  // Read locks let several opens hold the same byte together. Bits 0x31, for example, take byte 0
  // in one call and bytes 4 and 5 in a second.
  bool ok = true;
  for (int b = 0; b <= kDenyDelete;) {
    if (!(bytes >> b & 1)) {
      ++b;
      continue;
    }
    int end = b;
    while (end + 1 <= kDenyDelete && (bytes >> (end + 1) & 1)) ++end;
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + b;
    fl.l_len = end - b + 1;
    // A failed run does not stop the loop; the caller gets false and has to close fd, which drops
    // whatever was taken.
    ok &= SysGet().fcntlLock(fd, F_OFD_SETLK, &fl) == 0;
    b = end + 1;
  }
  return ok;
}

// An flock belongs to the open file description, so it also shuts out other opens made by this
// same process. The loop repeats only when a signal interrupts the wait.
void Guard(int fd, bool on) {
  while (SysGet().flock(fd, on ? LOCK_EX : LOCK_UN) != 0 && errno == EINTR) {
  }
}

// One open's side of the share rules: the access it asks for, and in share the FILE_SHARE_ bits it
// grants to others.
struct Want {
  bool read, write, del;
  DWORD share;
};

// Called under the guard.
bool ShareConflict(int fd, const Want &w) {
  if (!AnyLockHeld(fd)) return false;
  // The test runs both ways: what this open wants against what others deny, then what it denies
  // against what others hold. A writer fails on a reader that shared only reading, and an open
  // that does not share writing fails while a writer is there.
  return (w.read && LockHeld(fd, kDenyRead)) || (w.write && LockHeld(fd, kDenyWrite)) ||
         (w.del && LockHeld(fd, kDenyDelete)) || (!(w.share & FILE_SHARE_READ) && LockHeld(fd, kHasRead)) ||
         (!(w.share & FILE_SHARE_WRITE) && LockHeld(fd, kHasWrite)) ||
         (!(w.share & FILE_SHARE_DELETE) && LockHeld(fd, kHasDelete));
}

// Turns the request into lock bytes. Read access with only FILE_SHARE_READ gives kHasRead,
// kDenyWrite and kDenyDelete, bits 0x31. Must run under the same guard as ShareConflict, or two
// opens could both pass the test before either is visible.
bool SharePublish(int fd, const Want &w) {
  unsigned bytes = 0;
  if (w.read) bytes |= 1u << kHasRead;
  if (w.write) bytes |= 1u << kHasWrite;
  if (w.del) bytes |= 1u << kHasDelete;
  if (!(w.share & FILE_SHARE_READ)) bytes |= 1u << kDenyRead;
  if (!(w.share & FILE_SHARE_WRITE)) bytes |= 1u << kDenyWrite;
  if (!(w.share & FILE_SHARE_DELETE)) bytes |= 1u << kDenyDelete;
  return LocksTake(fd, bytes);
}

// Whether an existing file may be deleted or renamed now: no open of it
// denies delete access. Runs op under the guard so no open slips between.
template <class Op>
DWORD WithDeleteCheck(const std::string &path, Op op) {
  const Sys &s = SysGet();
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a symbolic link as
  // the last component.
  int fd = s.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
  // Without a descriptor no lock can be asked about, so op runs unchecked and its own result is
  // returned.
  if (fd < 0) return op();
  Guard(fd, true);
  DWORD e = LockHeld(fd, kDenyDelete) ? ERROR_SHARING_VIOLATION : op();
  Guard(fd, false);
  s.close(fd);
  return e;
}

// Device and inode together identify a file, so this tells whether path still names the one that
// was opened. lstat keeps a link to that file from counting as the file.
bool SameFile(const std::string &path, dev_t dev, ino_t ino) {
  struct stat st;
  return SysGet().lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Only the owner's write bit decides; group and other bits play no part in the read-only
// attribute.
bool ReadOnlyMode(mode_t m) { return !(m & S_IWUSR); }

FileObj *GetFile(HANDLE h) { return HandleGetAs<FileObj>(h, ObjType::File); }

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// A file with other names (linked in from outside the root: an installed
// driver's files, the fonts) becomes a file of its own at path before it is
// opened to change: a write never reaches its other names. Its share modes
// are then those of the new file; truncate: its bytes need no copy.
DWORD MakeOwn(const std::string &path, bool truncate) {
  const Sys &s = SysGet();
  struct stat st;
  // A missing path, anything but a regular file, and a file with a single name need no copy.
  // FileOpen reports the first two itself later on.
  if (s.lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1) return ERROR_SUCCESS;
  std::string tmp;
  int out = -1;
  for (unsigned n = 0; out < 0 && n < 100; ++n) {
    // The copy sits beside the original because rename cannot cross file systems. O_EXCL makes a
    // name that is already taken fail with EEXIST, and the next n is tried, up to 100 names.
    tmp = path + ".own" + std::to_string(getpid()) + "-" + std::to_string(n);
    out = s.open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, st.st_mode & 07777);
    if (out < 0 && errno != EEXIST) return SysErrorToWin(errno);
  }
  if (out < 0) return ERROR_SHARING_VIOLATION;
  int err = 0;
  if (!truncate) {
    int in = s.open(path.c_str(), O_RDONLY | O_NOFOLLOW, 0);
    err = in < 0 ? errno : SysCopyAll(in, out);
    if (in >= 0) s.close(in);
  }
  // Set after the copy, since writing the bytes would move the modification time again. A failure
  // here is ignored.
  if (!err) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    s.futimens(out, times);
  }
  // close can report a delayed write error, so it is checked before the copy may replace the
  // original.
  if (s.close(out) != 0 && !err) err = errno;
  // rename swaps the name in one step: path shows either the old file or the finished copy. On any
  // error the temporary file goes and path keeps its old file.
  if (!err && s.rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) s.unlink(tmp.c_str());
  return err ? SysErrorToWin(err) : ERROR_SUCCESS;
}

}  // namespace

FILETIME FileTimeFromUnix(const struct timespec &ts) {
  // 100-ns intervals between 1601-01-01 and 1970-01-01.
  constexpr int64_t kEpoch = 116444736000000000LL;
  // One second is 10,000,000 units and 100 ns is one, so 1 s and 500 ns after the Unix epoch gives
  // 116444736010000005. Times before 1601 come out negative and are clamped to 0.
  int64_t v = kEpoch + int64_t(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
  if (v < 0) v = 0;
  FILETIME ft;
  ft.dwLowDateTime = DWORD(uint64_t(v));
  ft.dwHighDateTime = DWORD(uint64_t(v) >> 32);
  return ft;
}

// The unlink comes before the close so the share locks still stand while the name goes away.
// SameFile spares another file that has since taken the name.
FileObj::~FileObj() {
  const Sys &s = SysGet();
  if (deleteOnClose && SameFile(unixPath, dev, ino)) s.unlink(unixPath.c_str());
  if (fd >= 0) s.close(fd);
}

// Returns a Windows error code and leaves the last error to the caller. On success *out is a new
// object that the caller must release or hand to a handle, and *existed is false only if this call
// created the file.
DWORD FileOpen(const WCHAR *path, DWORD access, DWORD share, DWORD disposition, DWORD flags, FileObj **out,
               bool *existed) {
  *out = nullptr;
  *existed = false;
  if (!path) return ERROR_PATH_NOT_FOUND;
  // The five dispositions are consecutive numbers, so a range test covers them; 0 is refused too.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return ERROR_INVALID_PARAMETER;
  Want w;
  w.read = access & (GENERIC_READ | GENERIC_ALL | kFileReadData);
  w.write = access & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData);
  bool delOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
  // Deleting on close counts as delete access, so it conflicts with opens that do not share
  // deletion.
  w.del = (access & (DELETE | GENERIC_ALL)) || delOnClose;
  w.share = share;
  if (disposition == TRUNCATE_EXISTING && !w.write) return ERROR_INVALID_PARAMETER;

  HostPath p;
  DWORD e = PathResolve(path, &p);
  if (e) return e;
  if (p.isRoot || (p.exists && S_ISDIR(p.mode))) return ERROR_ACCESS_DENIED;
  if (!p.parentOk) return ERROR_PATH_NOT_FOUND;
  // Tested ahead of the read-only check, so CREATE_NEW on a read-only file reports that it exists
  // and not that access is denied.
  if (p.exists && disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
  // CREATE_ALWAYS counts as a change even without write access, because it empties an existing
  // file.
  bool modifies = w.write || delOnClose || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (p.exists && ReadOnlyMode(p.mode) && modifies) return ERROR_ACCESS_DENIED;

  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // Has to come before the open below: a descriptor opened earlier would still refer to the file
  // shared with the other names.
  if (p.exists && (w.write || truncates))
    if (DWORD own = MakeOwn(p.upath, truncates)) return own;

  const Sys &s = SysGet();
  // An open with none of the three accesses, such as one that only queries attributes, neither
  // tests nor publishes share locks.
  bool locks = w.read || w.write || w.del;
  int mode = (w.write || locks) ? O_RDWR : O_RDONLY;
  mode_t perm = CreateFileMode();
  // Clears every write bit, so 0644 would become 0444. The mode applies to later opens; the
  // descriptor that creates the file stays writable.
  if (flags & FILE_ATTRIBUTE_READONLY) perm &= mode_t(~0222);
  bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  bool created = false;
  int fd = -1;
  // Opening and creating are separate steps so that created is certain. Another process may create
  // or remove the file between them, which sends the loop round again, at most 8 times.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    if (disposition != CREATE_NEW) {
      fd = s.open(p.upath.c_str(), mode | O_NOFOLLOW, 0);
      if (fd < 0 && errno == EACCES && !w.write && mode == O_RDWR) {
        // Cannot take part in share locks without read-write access; a
        // plain reader still gets its file.
        mode = O_RDONLY;
        // From here on the open skips both the conflict test and the publication, so other opens
        // do not see it.
        locks = false;
        fd = s.open(p.upath.c_str(), mode | O_NOFOLLOW, 0);
      }
      if (fd >= 0) break;
      // Only a missing file that the disposition may create goes on to the create step.
      if (errno != ENOENT || !mayCreate) return SysErrorToWin(errno);
    }
    fd = s.open(p.upath.c_str(), mode | O_NOFOLLOW | O_CREAT | O_EXCL, perm);
    if (fd >= 0) {
      created = true;
      break;
    }
    // EEXIST here means the file appeared after the open above failed, so the next round opens it.
    // For CREATE_NEW that is the final answer.
    if (errno != EEXIST || disposition == CREATE_NEW) return SysErrorToWin(errno);
  }
  if (fd < 0) return ERROR_SHARING_VIOLATION;

  struct stat st;
  // Checked on the descriptor, not the path, so it judges what was really opened.
  if (s.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    s.close(fd);
    return ERROR_ACCESS_DENIED;
  }
  if (locks) {
    Guard(fd, true);
    // Publishes only when nothing conflicts, and a failed publication counts as a conflict.
    // Closing fd then releases any bytes already taken.
    bool conflict = ShareConflict(fd, w) || !SharePublish(fd, w);
    Guard(fd, false);
    if (conflict) {
      if (created) s.unlink(p.upath.c_str());
      s.close(fd);
      return ERROR_SHARING_VIOLATION;
    }
  }
  // Emptied only after the share check has passed; with O_TRUNC in the open, a refused call would
  // already have destroyed the contents.
  if (!created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    if (s.ftruncate(fd, 0) != 0) {
      int err = errno;
      s.close(fd);
      return SysErrorToWin(err);
    }
    if (flags & FILE_ATTRIBUTE_READONLY) s.fchmod(fd, st.st_mode & 07555);
  }
  auto *f = new FileObj();
  f->fd = fd;
  // fd may be open for reading and writing just to take locks, so these flags, not the descriptor,
  // hold what the caller may do. ReadFile and WriteFile check them.
  f->canRead = w.read;
  f->canWrite = w.write;
  f->deleteOnClose = delOnClose;
  f->unixPath = p.upath;
  // Identity of the file, compared by the destructor before it deletes by name.
  f->dev = st.st_dev;
  f->ino = st.st_ino;
  *out = f;
  *existed = !created;
  return ERROR_SUCCESS;
}

}  // namespace host

using namespace host;

extern "C" {

// lpSecurityAttributes and hTemplateFile have no effect.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  FileObj *f;
  bool existed;
  DWORD e = FileOpen(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes, &f,
                     &existed);
  if (e) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = HandleInsert(f);
  if (!h) return INVALID_HANDLE_VALUE;
  // These two dispositions succeed whether or not the file was there, so the last error tells the
  // caller which case it was.
  if (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  // Answers a null name with the same error that FileOpen gives for one.
  if (!lpFileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string w = AnsiToWide(lpFileName);
  return CreateFileW(w.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                     dwFlagsAndAttributes, hTemplateFile);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  ObjRef<FileObj> f(GetFile(hFile));
  if (!f) return FALSE;
  if (!f->canRead) return Fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToRead) return Fail(ERROR_NOACCESS);
  // Stays -1 without an OVERLAPPED. With one, the two halves are joined: OffsetHigh 1 and Offset
  // 0x10 give 0x100000010.
  off_t off = -1;
  if (lpOverlapped) off = off_t((uint64_t(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset);
  size_t done = 0;
  int err = SysReadAll(f->fd, lpBuffer, nNumberOfBytesToRead, off, &done);
  // Stored before the error test, so a transfer that breaks off partway still reports the bytes it
  // moved.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = DWORD(done);
  if (lpOverlapped) lpOverlapped->InternalHigh = done;
  if (err) return Fail(SysErrorToWin(err));
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  // Cleared before the first check, so every failing path leaves a count of 0 or of the bytes
  // really written.
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  ObjRef<FileObj> f(GetFile(hFile));
  if (!f) return FALSE;
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToWrite) return Fail(ERROR_NOACCESS);
  off_t off = -1;
  if (lpOverlapped) off = off_t((uint64_t(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset);
  size_t done = 0;
  int err = SysWriteAll(f->fd, lpBuffer, nNumberOfBytesToWrite, off, &done);
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = DWORD(done);
  // The transfer is finished before the call returns, even with an OVERLAPPED; nothing is left
  // pending.
  if (lpOverlapped) lpOverlapped->InternalHigh = done;
  if (err) return Fail(SysErrorToWin(err));
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  ObjRef<FileObj> f(GetFile(hFile));
  if (!f) return FALSE;
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED);
  if (SysGet().fsync(f->fd) != 0) return Fail(SysErrorToWin(errno));
  return TRUE;
}

// Works out the absolute target itself instead of passing the method to lseek, so overflow and
// negative results get their own errors before the pointer moves. Base 10 and distance -20 give
// -10 and ERROR_NEGATIVE_SEEK.
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
  ObjRef<FileObj> f(GetFile(hFile));
  if (!f) return FALSE;
  const Sys &s = SysGet();
  int64_t base;
  if (dwMoveMethod == FILE_BEGIN) {
    base = 0;
  } else if (dwMoveMethod == FILE_CURRENT) {
    base = s.lseek(f->fd, 0, SEEK_CUR);
    if (base < 0) return Fail(SysErrorToWin(errno));
  } else if (dwMoveMethod == FILE_END) {
    struct stat st;
    if (s.fstat(f->fd, &st) != 0) return Fail(SysErrorToWin(errno));
    base = st.st_size;
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  int64_t pos;
  if (__builtin_add_overflow(base, int64_t(liDistanceToMove.QuadPart), &pos)) return Fail(ERROR_INVALID_PARAMETER);
  if (pos < 0) return Fail(ERROR_NEGATIVE_SEEK);
  if (s.lseek(f->fd, off_t(pos), SEEK_SET) < 0) return Fail(SysErrorToWin(errno));
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = pos;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  LARGE_INTEGER dist, now;
  // With a high part the low part is unsigned, and the casts prevent sign extension: high 0 and
  // low -1 mean 4294967295. Without one, -1 means one byte back.
  if (lpDistanceToMoveHigh)
    dist.QuadPart = int64_t((uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32) | uint32_t(lDistanceToMove));
  else
    dist.QuadPart = lDistanceToMove;
  if (!lpDistanceToMoveHigh) {
    // Without the high part the new position must fit in 32 bits; find it
    // first so that a refused move leaves the pointer where it was.
    LARGE_INTEGER zero, cur;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(hFile, zero, &cur, FILE_CURRENT)) return INVALID_SET_FILE_POINTER;
    if (!SetFilePointerEx(hFile, dist, &now, dwMoveMethod)) return INVALID_SET_FILE_POINTER;
    // Position 0x100000000 is the first one refused; the saved position is then restored.
    if (now.QuadPart > int64_t(0xFFFFFFFF)) {
      SetFilePointerEx(hFile, cur, nullptr, FILE_BEGIN);
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
  } else if (!SetFilePointerEx(hFile, dist, &now, dwMoveMethod)) {
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(uint64_t(now.QuadPart) >> 32);
  // Position 0x1FFFFFFFF, for example, returns 0xFFFFFFFF here and 1 in the high part.
  DWORD low = DWORD(uint64_t(now.QuadPart));
  // The low part may be 0xFFFFFFFF for a real position; the last error tells.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  ObjRef<FileObj> f(GetFile(hFile));
  if (!f) return FALSE;
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED);
  const Sys &s = SysGet();
  off_t pos = s.lseek(f->fd, 0, SEEK_CUR);
  // Cuts the file at the pointer, or extends it with zeros when the pointer lies past the end.
  if (pos < 0 || s.ftruncate(f->fd, pos) != 0) return Fail(SysErrorToWin(errno));
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  ObjRef<FileObj> f(GetFile(hFile));
  if (!f) return FALSE;
  if (!lpFileSize) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (SysGet().fstat(f->fd, &st) != 0) return Fail(SysErrorToWin(errno));
  lpFileSize->QuadPart = st.st_size;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER sz;
  if (!GetFileSizeEx(hFile, &sz)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(uint64_t(sz.QuadPart) >> 32);
  DWORD low = DWORD(uint64_t(sz.QuadPart));
  // A file of 4294967295 bytes has the same low part as the failure value, so the last error is
  // cleared to mark success.
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
  ObjRef<FileObj> f(GetFile(hFile));
  if (!f) return FALSE;
  struct stat st;
  if (SysGet().fstat(f->fd, &st) != 0) return Fail(SysErrorToWin(errno));
  // Linux keeps no creation time in stat; the change time is the closest.
  if (lpCreationTime) *lpCreationTime = FileTimeFromUnix(st.st_ctim);
  if (lpLastAccessTime) *lpLastAccessTime = FileTimeFromUnix(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = FileTimeFromUnix(st.st_mtim);
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  HostPath p;
  DWORD e = PathResolve(lpFileName, &p);
  if (e) return Fail(e);
  if (!p.exists) return Fail(PathMissingError(p));
  // unlink needs write permission only on the directory, so a read-only file must be refused here.
  if (S_ISDIR(p.mode) || ReadOnlyMode(p.mode)) return Fail(ERROR_ACCESS_DENIED);
  e = WithDeleteCheck(p.upath, [&]() -> DWORD {
    return SysGet().unlink(p.upath.c_str()) == 0 ? ERROR_SUCCESS : SysErrorToWin(errno);
  });
  if (e) return Fail(e);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  if (!lpFileName) return Fail(ERROR_PATH_NOT_FOUND);
  // The converted string is a temporary that lives until the end of this statement, long enough
  // for the call.
  return DeleteFileW(AnsiToWide(lpFileName).c_str());
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  FileObj *src, *dst;
  bool existed;
  // The source is opened first, so a missing one leaves the target untouched. Sharing only reads
  // keeps writers away while the bytes are copied.
  DWORD e = FileOpen(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, &src, &existed);
  if (e) return Fail(e);
  ObjRef<FileObj> srcRef(src);
  struct stat st;
  const Sys &s = SysGet();
  if (s.fstat(src->fd, &st) != 0) return Fail(SysErrorToWin(errno));
  e = FileOpen(lpNewFileName, GENERIC_WRITE, 0, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, &dst, &existed);
  if (e) return Fail(e);
  // When this reference is the last to go, the destructor closes the target, and after a failed
  // copy deletes it as well.
  ObjRef<FileObj> dstRef(dst);
  if (dst->dev == src->dev && dst->ino == src->ino) return Fail(ERROR_SHARING_VIOLATION);
  if (int err = SysCopyAll(src->fd, dst->fd)) {
    // Leave no half copy behind.
    dst->deleteOnClose = true;
    return Fail(SysErrorToWin(err));
  }
  // Set after the data, because writing changes the modification time. The times come from the
  // stat taken before the copy.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  s.futimens(dst->fd, times);
  // Of the source's permissions only the read-only state carries over; the other bits come from
  // CreateFileMode.
  if (ReadOnlyMode(st.st_mode)) s.fchmod(dst->fd, CreateFileMode() & mode_t(~0222));
  return TRUE;
}

BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  HostPath from, to;
  DWORD e = PathResolve(lpExistingFileName, &from);
  if (!e) e = PathResolve(lpNewFileName, &to);
  if (e) return Fail(e);
  if (!from.exists) return Fail(PathMissingError(from));
  if (from.isRoot || to.isRoot) return Fail(ERROR_ACCESS_DENIED);
  if (to.exists) return Fail(ERROR_ALREADY_EXISTS);
  if (!to.parentOk) return Fail(ERROR_PATH_NOT_FOUND);
  auto op = [&]() -> DWORD {
    const Sys &s = SysGet();
    // Refuses an existing target in the same step as the move, which covers a file created since
    // PathResolve looked.
    if (s.renameNoReplace(from.upath.c_str(), to.upath.c_str()) == 0) return ERROR_SUCCESS;
    if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
    // EINVAL and ENOSYS mean the file system or kernel lacks that operation, so a separate look
    // followed by a plain rename stands in for it.
    if (errno != EINVAL && errno != ENOSYS) return SysErrorToWin(errno);
    struct stat st;
    if (s.lstat(to.upath.c_str(), &st) == 0) return ERROR_ALREADY_EXISTS;
    return s.rename(from.upath.c_str(), to.upath.c_str()) == 0 ? ERROR_SUCCESS : SysErrorToWin(errno);
  };
  // FileOpen refuses directories, so they carry no share locks to check.
  e = S_ISDIR(from.mode) ? op() : WithDeleteCheck(from.upath, op);
  if (e) return Fail(e);
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  HostPath p;
  DWORD e = PathResolve(lpPathName, &p);
  if (e) return Fail(e);
  if (p.exists) return Fail(ERROR_ALREADY_EXISTS);
  if (!p.parentOk) return Fail(ERROR_PATH_NOT_FOUND);
  // EEXIST is still possible after the test above if something else creates the name in between.
  if (SysGet().mkdir(p.upath.c_str(), CreateDirMode()) != 0)
    return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : SysErrorToWin(errno));
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  if (!lpPathName) return Fail(ERROR_PATH_NOT_FOUND);
  return CreateDirectoryW(AnsiToWide(lpPathName).c_str(), lpSecurityAttributes);
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  HostPath p;
  DWORD e = PathResolve(lpPathName, &p);
  if (e) return Fail(e);
  if (!p.exists) return Fail(PathMissingError(p));
  if (p.isRoot) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISDIR(p.mode)) return Fail(ERROR_DIRECTORY);
  // rmdir removes only an empty directory; otherwise its error is translated for the caller.
  if (SysGet().rmdir(p.upath.c_str()) != 0) return Fail(SysErrorToWin(errno));
  return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  HostPath p;
  DWORD e = PathResolve(lpFileName, &p);
  if (!e && !p.exists) e = PathMissingError(p);
  if (e) {
    SetLastError(e);
    return INVALID_FILE_ATTRIBUTES;
  }
  // A directory reports only this bit, whatever its write permission.
  if (S_ISDIR(p.mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Every file carries the archive bit, so the result is not 0 even for a plain writable file.
  return FILE_ATTRIBUTE_ARCHIVE | (ReadOnlyMode(p.mode) ? FILE_ATTRIBUTE_READONLY : 0);
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  if (!lpFileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(AnsiToWide(lpFileName).c_str());
}

}  // extern "C"
