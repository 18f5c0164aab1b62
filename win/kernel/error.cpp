/*
 * Keeps one last-error code for each thread, passes handle closing to the host layer and reports
 * stubbed calls on stderr with ERROR_CALL_NOT_IMPLEMENTED.
 */
#include <cstdio>

#include "object.h"
#include "win/host.h"

namespace {
thread_local DWORD t_lastError = 0;
}

extern "C" {

DWORD WINAPI GetLastError(void) { return t_lastError; }

void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

BOOL WINAPI CloseHandle(HANDLE hObject) { return host::HandleClose(hObject); }

void HostStub(const char *name) {
  std::fprintf(stderr, "stub: %s\n", name);
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
}

}  // extern "C"
