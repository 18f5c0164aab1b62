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
// HostPathStat of each of count paths (a null one is not found), in one
// call: a folder they share is checked once for the call, not once per
// path. found[i] tells whether sts[i] holds what lstat said. FALSE only
// for missing arrays.
HOSTAPI BOOL HostPathStatMany(const LPCWSTR *winPaths, DWORD count, struct stat *sts, BOOL *found);
WIN_END_DECLS
