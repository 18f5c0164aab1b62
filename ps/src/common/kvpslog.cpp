/*
 * Passes each message, still unformatted, to the one installed sink, and drops it while there is
 * none.
 */
#include "kvpslog.h"

#include <atomic>

namespace kvps {

namespace {
std::atomic<LogSink> g_sink{nullptr};
}

void SetLogSink(LogSink sink) { g_sink.store(sink); }

void Log(int level, const char *file, int line, const char *fmt, ...) {
  // Loaded once, so a concurrent SetLogSink(nullptr) cannot slip in between the test and the call.
  LogSink sink = g_sink.load();
  if (!sink) return;
  va_list args;
  va_start(args, fmt);
  sink(level, file, line, fmt, args);
  va_end(args);
}

}  // namespace kvps
