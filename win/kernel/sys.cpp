/*
 * Routes the host layer's file operations through a replaceable table of Linux calls and builds
 * retrying helpers on top of it. The table in force is one atomic pointer, which starts at the
 * real calls. The read and write helpers fetch it once on entry, so a swap in mid-call does not
 * affect them. Linking falls back to copying, and copying falls back from the kernel to the read
 * and write loops. Failures travel up as plain errno values, which the last function turns into
 * Windows codes.
 */
#include "sys.h"

#include <errno.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "win/winerror.h"

namespace host {

namespace {

int SysOpen(const char *p, int f, mode_t m) { return ::open(p, f | O_CLOEXEC, m); }
int SysOpenAt(int d, const char *p, int f, mode_t m) { return ::openat(d, p, f | O_CLOEXEC, m); }
int SysRenameNoReplace(const char *from, const char *to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
// Names the file a link names, as open would.
int SysLink(const char *from, const char *to) { return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW); }
// A plain dup would clear close-on-exec on the new descriptor, and a program started later would
// inherit it.
int SysDup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
int SysFcntlLock(int fd, int cmd, struct flock *fl) { return ::fcntl(fd, cmd, fl); }

// The entries are matched to the fields of Sys by position. Neighbours such as stat and lstat or
// rmdir and unlink have the same signature, so swapping them would still compile.
const Sys kReal = {
    SysOpen,   SysOpenAt, ::close,   ::read,   ::write,  ::pread,  ::pwrite,
    ::lseek,   ::fsync,   ::ftruncate, ::fstat, ::stat,  ::lstat,  ::fchmod, ::futimens,
    ::chmod,   ::mkdir,   ::rmdir,   ::unlink, ::rename, SysRenameNoReplace,
    SysDup,    ::mmap,    ::munmap,  ::flock,  SysFcntlLock, ::opendir, ::readdir,
    ::closedir, ::readlink, SysLink,
};

std::atomic<const Sys *> g_table{&kReal};

}  // namespace

const Sys &SysGet() { return *g_table.load(std::memory_order_acquire); }
// Only the pointer is stored, so the table must outlive its use. Release here pairs with acquire
// in SysGet(): a thread that sees the pointer also sees the entries filled in before.
void SysSet(const Sys *table) { g_table.store(table ? table : &kReal, std::memory_order_release); }
const Sys &SysDefault() { return kReal; }

int SysWriteAll(int fd, const void *buf, size_t n, off_t off, size_t *done) {
  const Sys &s = SysGet();
  const char *p = static_cast<const char *>(buf);
  size_t total = 0;
  int err = 0;
  while (total < n) {
    // With n 100 and off 4096, a first pwrite that takes 60 bytes is followed by one for 40 bytes
    // at 4156.
    ssize_t w = off < 0 ? s.write(fd, p + total, n - total) : s.pwrite(fd, p + total, n - total, off + off_t(total));
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    // A write that takes nothing and reports no error would loop forever.
    if (w == 0) {
      err = ENOSPC;
      break;
    }
    total += size_t(w);
  }
  if (done) *done = total;
  return err;
}

int SysReadAll(int fd, void *buf, size_t n, off_t off, size_t *done) {
  const Sys &s = SysGet();
  char *p = static_cast<char *>(buf);
  size_t total = 0;
  int err = 0;
  while (total < n) {
    ssize_t r = off < 0 ? s.read(fd, p + total, n - total) : s.pread(fd, p + total, n - total, off + off_t(total));
    if (r < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    // End of file is no error: the result is 0 with *done below n, so callers must check the
    // count.
    if (r == 0) break;
    total += size_t(r);
  }
  if (done) *done = total;
  return err;
}

int SysCopyAll(int in, int out) {
  // copy_file_range bypasses the table, so a test table that fails reads or
  // writes is honoured by copying through it.
  bool inKernel = g_table.load(std::memory_order_acquire) == &kReal;
  while (inKernel) {
    // Null offsets make the kernel advance both file positions, so the fallback loop below resumes
    // exactly where this one stopped.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (n > 0) continue;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
    inKernel = false;
  }
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<char> buf(kChunk);
  for (;;) {
    size_t got = 0;
    if (int err = SysReadAll(in, buf.data(), kChunk, -1, &got)) return err;
    if (got == 0) return 0;
    size_t put = 0;
    if (int err = SysWriteAll(out, buf.data(), got, -1, &put)) return err;
  }
}

int SysLinkOrCopy(const char *from, const char *to) {
  const Sys &s = SysGet();
  if (s.link(from, to) == 0) return 0;
  // These errors concern linking alone, so a copy may still work. Others, EEXIST among them, go
  // straight back.
  if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) return errno;
  int in = s.open(from, O_RDONLY, 0);
  if (in < 0) return errno;
  struct stat st;
  int err = s.fstat(in, &st) != 0 ? errno : 0;
  // O_EXCL ensures that an open that succeeds created the file, so the unlink below cannot remove
  // somebody else's.
  int out = err ? -1 : s.open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, st.st_mode & 0777);
  if (!err && out < 0) err = errno;
  if (!err) err = SysCopyAll(in, out);
  // Close can report a delayed write error, which counts as a failed copy, but an earlier error
  // takes precedence.
  if (out >= 0 && s.close(out) != 0 && !err) err = errno;
  s.close(in);
  if (err && out >= 0) s.unlink(to);  // no half copies
  return err;
}

DWORD SysErrorToWin(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:  // O_NOFOLLOW met a symbolic link
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EXDEV: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_GEN_FAILURE;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace host
