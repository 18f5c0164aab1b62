// The PostScript deliverables' log. The shared code writes through one sink
// that the spool-side DLL installs; the rendering plug-in installs none and
// so writes nothing. Never pass a secret (PIN, password) to it.
#pragma once

#include <cstdarg>

namespace kvps {

enum LogLevel { kLogNone = 0, kLogInfo = 1, kLogNotice = 2, kLogWarn = 3, kLogError = 4, kLogAssert = 5 };

using LogSink = void (*)(int level, const char *file, int line, const char *fmt, va_list args);

void SetLogSink(LogSink sink);
void Log(int level, const char *file, int line, const char *fmt, ...) __attribute__((format(printf, 4, 5)));

}  // namespace kvps

#define KVPS_LOG(level, ...) ::kvps::Log((level), __FILE__, __LINE__, __VA_ARGS__)
