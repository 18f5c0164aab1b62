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
WIN_END_DECLS
