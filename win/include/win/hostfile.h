// What the host adds for looking at files by their Windows paths (not
// Windows functions).
#pragma once

#include <sys/stat.h>

#include "windef.h"

WIN_BEGIN_DECLS
// What lstat says of the file winPath names, resolved as HostPathToUnix
// does (so never a symbolic link): one look instead of a resolution and a
// stat. FALSE with the resolution's error, or ERROR_FILE_NOT_FOUND.
HOSTAPI BOOL HostPathStat(LPCWSTR winPath, struct stat *st);

// A watch over what looking up winPaths depends on: each file (its content,
// attributes, removal or replacement) and the folders it is found through
// from the drive down (an entry of the name the path goes on with made,
// removed or renamed, in any case). HostPathWatchUnchanged answers TRUE
// only while nothing of it changed since the watch was made, by this
// process or another; a change it cannot rule out (too many at once, a
// fork) answers FALSE. Made before a caller looks at the files, it vouches
// for what that look saw. NULL when no watch can be made (no notification
// support, a path the host does not resolve). Thread-safe.
typedef struct HOST_PATH_WATCH *HPATHWATCH;
HOSTAPI HPATHWATCH HostPathWatch(const LPCWSTR *winPaths, DWORD count);
HOSTAPI BOOL HostPathWatchUnchanged(HPATHWATCH watch);
HOSTAPI void HostPathWatchClose(HPATHWATCH watch);
// The same over files of the host's own, by their host paths (the
// registry's database): each file and its folder's entry of that name.
HOSTAPI HPATHWATCH HostPathWatchHostFiles(const char *const *paths, DWORD count);
// After a change that only wrote to the watched files or changed their
// attributes (the same files are found at the same paths), makes the watch
// vouch again from now on and answers TRUE; FALSE after any other change,
// and the watch must then be made anew.
HOSTAPI BOOL HostPathWatchRenew(HPATHWATCH watch);
WIN_END_DECLS
