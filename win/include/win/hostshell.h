// What the host's shell was asked to open. Not Windows functions.
//
// ShellExecuteW records every request. It runs nothing unless the
// environment names an opener program in ORVU_HOST_OPENER (for example
// xdg-open); then only the verb "open" of a web address (http, https) or of
// an existing file under the host root is handed to it, as one argument,
// without a shell between.
#pragma once

#include "shellapi.h"

WIN_BEGIN_DECLS

typedef struct _HOSTSHELLREQUEST {
  WCHAR verb[32];
  WCHAR file[MAX_PATH];
  WCHAR parameters[MAX_PATH];
  INT show;
} HOSTSHELLREQUEST;

// The number of requests so far; the last one into *last when given.
HOSTAPI DWORD HostShellRequests(HOSTSHELLREQUEST *last);

WIN_END_DECLS
