// Debug output, system attributes and local time.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "eng.h"
#include "win/windows.h"

namespace {
// Gives drivers debug output, the last error, figures about the host and the local time.
// EngDebugPrint formats a message into one line and passes it to DebugSink, which sends it to the
// installed sink or, without one, to stderr. The sink pointer is shared state, read and changed
// under g_sinkLock.
std::mutex g_sinkLock;
HOSTENG_DEBUG_SINK g_sink = nullptr;
}  // namespace

namespace eng {
void DebugSink(const char *line) {
  // The lock is held while the sink runs and is not recursive, so a sink must not call DebugSink
  // or HostEngSetDebugSink itself.
  std::lock_guard<std::mutex> g(g_sinkLock);
  if (g_sink)
    g_sink(line);
  else
    fprintf(stderr, "%s\n", line);
}
}  // namespace eng

// Null brings back output to stderr. The call waits for a line being written to finish.
void HostEngSetDebugSink(HOSTENG_DEBUG_SINK sink) {
  std::lock_guard<std::mutex> g(g_sinkLock);
  g_sink = sink;
}

void EngSetLastError(ULONG iError) { SetLastError(iError); }

ULONG EngGetLastError(void) { return GetLastError(); }

void EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap) {
  char body[2048];
  body[0] = 0;
  // Longer messages are cut to 2047 characters plus the terminator.
  if (DebugMessage) vsnprintf(body, sizeof body, DebugMessage, ap);
  std::string line = StandardPrefix ? StandardPrefix : "";
  line += body;
  // The sink takes whole lines; the message's own line feed is not doubled.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  eng::DebugSink(line.c_str());
}

BOOL EngQuerySystemAttribute(ENG_SYSTEM_ATTRIBUTE CapNum, PDWORD pCapability) {
  if (!pCapability) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (CapNum) {
    case EngNumberOfProcessors: {
      // sysconf returns -1 on failure; the count is then given as 1.
      long n = sysconf(_SC_NPROCESSORS_ONLN);
      *pCapability = n > 0 ? DWORD(n) : 1;
      return TRUE;
    }
    case EngOptimumAvailableUserMemory:
    case EngOptimumAvailableSystemMemory: {
      // Both attributes report the physical memory free now. The product is formed in 64 bits and
      // capped, so 8 GB free reads as 0xFFFFFFFF instead of wrapping to 0.
      long pages = sysconf(_SC_AVPHYS_PAGES), sz = sysconf(_SC_PAGESIZE);
      uint64_t bytes = pages > 0 && sz > 0 ? uint64_t(pages) * uint64_t(sz) : 0;
      *pCapability = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(bytes);
      return TRUE;
    }
    case EngProcessorFeature:
      HostStub("EngQuerySystemAttribute(EngProcessorFeature)");
      return FALSE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

void EngQueryLocalTime(PENG_TIME_FIELDS ptf) {
  if (!ptf) return;
  SYSTEMTIME st;
  GetLocalTime(&st);
  ptf->usYear = st.wYear;
  ptf->usMonth = st.wMonth;
  ptf->usDay = st.wDay;
  ptf->usHour = st.wHour;
  ptf->usMinute = st.wMinute;
  ptf->usSecond = st.wSecond;
  ptf->usMilliseconds = st.wMilliseconds;
  ptf->usWeekday = st.wDayOfWeek;
}
