// The Linux system calls of the host layer, as one table of function
// pointers. Every file, directory, mapping and lock operation of win/ goes
// through SysGet(), so a test can swap in a table that fails with ENOSPC,
// is interrupted with EINTR or writes short, without mocks in the code.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "win/windef.h"

namespace host {

struct Sys {
  int (*open)(const char *path, int flags, mode_t mode);
  int (*openat)(int dirfd, const char *path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void *buf, size_t n);
  ssize_t (*write)(int fd, const void *buf, size_t n);
  ssize_t (*pread)(int fd, void *buf, size_t n, off_t off);
  ssize_t (*pwrite)(int fd, const void *buf, size_t n, off_t off);
  off_t (*lseek)(int fd, off_t off, int whence);
  int (*fsync)(int fd);
  int (*ftruncate)(int fd, off_t len);
  int (*fstat)(int fd, struct stat *st);
  int (*stat)(const char *path, struct stat *st);
  int (*lstat)(const char *path, struct stat *st);
  int (*fchmod)(int fd, mode_t mode);
  int (*futimens)(int fd, const struct timespec times[2]);
  int (*chmod)(const char *path, mode_t mode);
  int (*mkdir)(const char *path, mode_t mode);
  int (*rmdir)(const char *path);
  int (*unlink)(const char *path);
  int (*rename)(const char *from, const char *to);
  // rename that fails with EEXIST instead of replacing (renameat2
  // RENAME_NOREPLACE); EINVAL where the file system cannot do it.
  int (*renameNoReplace)(const char *from, const char *to);
  int (*dup)(int fd);
  void *(*mmap)(void *addr, size_t len, int prot, int flags, int fd, off_t off);
  int (*munmap)(void *addr, size_t len);
  int (*flock)(int fd, int op);
  // fcntl with a struct flock argument (F_OFD_SETLK, F_OFD_GETLK, ...).
  int (*fcntlLock)(int fd, int cmd, struct flock *fl);
  DIR *(*opendir)(const char *path);
  struct dirent *(*readdir)(DIR *d);
  int (*closedir)(DIR *d);
  ssize_t (*readlink)(const char *path, char *buf, size_t n);
  // A new name for the file that from names (a link at from followed).
  int (*link)(const char *from, const char *to);
};

// The table in force. SysSet(nullptr) restores the real system calls;
// SysDefault() gives them, so a test table can forward to them.
HOSTAPI const Sys &SysGet();
HOSTAPI void SysSet(const Sys *table);
HOSTAPI const Sys &SysDefault();

// Writes all n bytes, retrying EINTR and short writes. Returns 0, or the
// errno of the call that failed; *done is always the count really written.
// off < 0 writes at the file position, else at off (pwrite).
HOSTAPI int SysWriteAll(int fd, const void *buf, size_t n, off_t off, size_t *done);
// Reads until n bytes or end of file, retrying EINTR. Returns 0 or errno.
HOSTAPI int SysReadAll(int fd, void *buf, size_t n, off_t off, size_t *done);

// Copies the rest of in to out from their file positions: by the kernel
// within a file system (the bytes never come up here), else in pieces.
// Returns 0 or the errno of the call that failed.
HOSTAPI int SysCopyAll(int in, int out);

// Puts the file from at to, a new name (EEXIST where to exists): a second
// link to the same file where the file system allows one, else a copy with
// from's permissions. For files that nothing writes in place where they
// come from (the build's deliverables, the system's fonts): what the host
// writes through to is first made a file of its own (FileOpen). Returns 0
// or errno.
HOSTAPI int SysLinkOrCopy(const char *from, const char *to);

// The Windows error for an errno of the file functions.
HOSTAPI DWORD SysErrorToWin(int err);

}  // namespace host
