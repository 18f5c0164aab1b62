// Path translation shared by the file, directory, find, mapping and profile
// functions of the host layer. Not exported.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <functional>
#include <string>

#include "object.h"
#include "win/hostfile.h"
#include "win/windows.h"

namespace host {

// A Windows path made absolute and lexically clean.
struct FullPath {
  enum Kind { Drive, Unc, Device } kind = Drive;
  char16_t drive = u'C';        // upper case
  std::u16string text;          // "C:\a\b", "C:\" for the root; UNC and device paths as given
  bool trailingSep = false;     // the input ended with a separator
  bool escaped = false;         // ".." climbed above the root (and was dropped)
};

// Makes winPath absolute against the current directory, resolves "." and
// "..", and drops the trailing dots and spaces Windows ignores in names.
// Returns ERROR_SUCCESS, ERROR_PATH_NOT_FOUND for an empty path.
DWORD PathMakeFull(const WCHAR *winPath, FullPath *out);

// A Windows path located under the host root.
struct HostPath {
  std::string upath;        // where it is (or would be) under the root
  std::u16string win;      // its canonical Windows form
  std::string upathParent;  // its directory
  std::u16string name;     // last component as given (empty for C:\)
  bool exists = false;     // the last component exists (lstat)
  bool parentOk = false;   // every directory above it exists
  bool isRoot = false;     // C:\ itself
  mode_t mode = 0;         // st_mode when exists
  struct stat st = {};     // what lstat said of it, when exists
};

enum : unsigned {
  kPathWildcardLast = 1,  // '*' and '?' allowed in the last component
};

// Translates and checks confinement: ERROR_ACCESS_DENIED for a path that
// leaves the root or runs through a symbolic link, ERROR_INVALID_NAME for
// reserved characters. Components that exist under another case are
// resolved to the entry on disk.
DWORD PathResolve(const WCHAR *winPath, HostPath *out, unsigned flags = 0);

// The path the kernel has for what fd is open on: with every link
// resolved, " (deleted)" behind it once it is gone; empty if it cannot say.
std::string KernelPathOf(int fd);

// The error for an operation on a path that does not exist.
inline DWORD PathMissingError(const HostPath &p) {
  return p.parentOk ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The process's current directory, "C:\..." without a trailing separator
// except for the root.
std::u16string PathCurrentDir();
void PathSetCurrentDir(const std::u16string &canonical);
// What a path is found from, the root and the current directory: the same
// value while neither changes, a value never given before after a change.
uint64_t PathContextStamp();

// HostPathWatch over one path, and in *found what its look after the marks
// found there (for the caller to read by, instead of a look of its own).
HPATHWATCH PathWatchFound(LPCWSTR winPath, HostPath *found);

// Moves a file this process just wrote (from: its name, made: its fstat)
// over upath with replace (a rename: 0 or its errno into *err) and, when
// watch (of HostPathWatch, over that one path, last answered unchanged)
// saw nothing but that move since, makes it vouch for the new file from
// then on: true. false otherwise, the watch left to report the change.
bool PathWatchReplaceFile(HPATHWATCH watch, const std::string &from, const struct stat &made, const std::string &upath,
                          const std::function<int()> &replace, int *err);

// For tests: hook runs in each watch's making between a path's look-up and
// its marks (look: 0 for the first, 1 on for those after a change seen), under
// the watches' lock: it must not make or ask a watch.
HOSTAPI void PathWatchOnResolved(void (*hook)(const std::string &upath, int look));

// The root as a Unix directory (created on first use).
std::string RootDir();

// Case folding for name comparison, as Windows compares file and key names.
char16_t FoldChar(char16_t c);
bool NameEqualNoCase(const char16_t *a, size_t na, const char16_t *b, size_t nb);
inline bool NameEqualNoCase(const std::u16string &a, const std::u16string &b) {
  return NameEqualNoCase(a.data(), a.size(), b.data(), b.size());
}

// ANSI text of the A functions, in the host's ANSI code page.
std::u16string AnsiToWide(const char *s, size_t n);
std::u16string AnsiToWide(const char *s);
std::string WideToAnsi(const char16_t *s, size_t n);

// Modes for files and directories the host creates.
mode_t CreateFileMode();
mode_t CreateDirMode();

// Copies s into buf the way the directory functions return strings:
// the length without the NUL when it fits, else the size needed with the NUL.
DWORD CopyOutW(const std::u16string &s, WCHAR *buf, DWORD cch);
DWORD CopyOutA(const std::u16string &s, char *buf, DWORD cch);

// FILETIME of a Unix time stamp.
FILETIME FileTimeFromUnix(const struct timespec &ts);

// An open file. The share mode of every open is published as byte-range
// locks on the file itself, so handles of this and other processes see it.
struct FileObj : KObject {
  FileObj() : KObject(ObjType::File) {}
  ~FileObj() override;
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  bool deleteOnClose = false;
  std::string unixPath;
  dev_t dev = 0;
  ino_t ino = 0;
};

// The open of CreateFileW without the handle. *existed tells whether the
// file was there before.
DWORD FileOpen(const WCHAR *path, DWORD access, DWORD share, DWORD disposition, DWORD flagsAndAttributes,
               FileObj **out, bool *existed);

}  // namespace host
