// The renderer's trace: switched by "LOG=0x<hex>" in the switch file of the
// spool driver folder, written through the engine's debug output. No file.
#include <stdarg.h>
#include <string.h>

#include <string>

#include "core/coreplat.h"
#include "core/km/kmplat.h"
#include "win/winerror.h"
#include "win/winnls.h"

namespace {

// sizeof this path counts its NUL. km_ReadLogSwitch sizes its wide buffer from that, at one UTF-16
// unit for each byte.
constexpr char kSwitchFile[] = "\\SystemRoot\\system32\\spool\\drivers\\w32x86\\2\\orvu.cfg";
// Limit in UTF-16 units before the line feed is added. kMaxAnsi follows from it: 513 units at two
// bytes each and one byte for the line feed make 1027.
constexpr size_t kMaxUnits = 513;
constexpr int kMaxAnsi = 1027;

DWORD g_switch = 0;
// Set once the switch file has been tried, even when that failed, so a missing file is not looked
// for again on each trace call.
bool g_read = false;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

DWORD current() {
  if (!g_read) km_ReadLogSwitch();
  return g_switch;
}

// Collects the digits lowest first and writes them out backwards. 24 places hold the 20 decimal
// digits of the largest 64-bit value.
void appendNumber(std::u16string &out, unsigned long long v, bool neg, unsigned base, bool upper, int width,
                  bool zero) {
  char digits[24];
  int n = 0;
  // The body runs before the test so that 0 still yields one digit.
  do {
    unsigned d = static_cast<unsigned>(v % base);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10);
    v /= base;
  } while (v);
  int len = n + (neg ? 1 : 0);
  // Spaces go before the sign and zeros after it: -5 at width 4 gives "  -5", or "-005" with the
  // zero flag.
  if (!zero)
    for (; len < width; ++len) out += u' ';
  if (neg) out += u'-';
  if (zero)
    for (; len < width; ++len) out += u'0';
  while (n) out += static_cast<char16_t>(digits[--n]);
}

std::u16string vformat(LPCWSTR f, va_list ap) {
  std::u16string out;
  for (size_t i = 0; f && f[i]; ++i) {
    if (f[i] != u'%') {
      out += f[i];
      continue;
    }
    ++i;
    if (f[i] == u'%') {
      out += u'%';
      continue;
    }
    bool zero = false;
    if (f[i] == u'0') {
      zero = true;
      ++i;
    }
    int width = 0;
    while (f[i] >= u'0' && f[i] <= u'9') width = width * 10 + (f[i++] - u'0');
    if (f[i] == u'l' || f[i] == u'h') ++i;  // 'l' is 32 bits, as the system has it
    switch (f[i]) {
      case u'd': {
        int v = va_arg(ap, int);
        // Negated in 64 bits because the lowest int has no positive counterpart in 32: -2147483648
        // becomes 2147483648.
        appendNumber(out, v < 0 ? 0ull - static_cast<long long>(v) : static_cast<unsigned long long>(v), v < 0, 10,
                     false, width, zero);
        break;
      }
      case u'u': appendNumber(out, va_arg(ap, unsigned), false, 10, false, width, zero); break;
      case u'x': appendNumber(out, va_arg(ap, unsigned), false, 16, false, width, zero); break;
      case u'X': appendNumber(out, va_arg(ap, unsigned), false, 16, true, width, zero); break;
      case u's': {
        LPCWSTR s = va_arg(ap, LPCWSTR);
        out += s ? s : u"(null)";
        break;
      }
      // The format ended inside a specifier. Returning here keeps the loop's ++i from stepping
      // past the terminator.
      case 0: return out;
      // An unknown letter is copied and takes no argument, so the specifiers after it read from
      // that same argument onwards.
      default: out += f[i]; break;
    }
  }
  return out;
}

void debugPrint(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  EngDebugPrint(const_cast<PCHAR>(""), const_cast<PCHAR>(fmt), ap);
  va_end(ap);
}

// Drops a line that is too long instead of cutting it. The engine call wants the source length in
// bytes, hence size() * 2.
BOOL sink(std::u16string line) {
  if (line.size() > kMaxUnits) return FALSE;
  line += u'\n';
  char ansi[kMaxAnsi + 1];
  int n = EngWideCharToMultiByte(MyGetACP(), const_cast<LPWSTR>(line.c_str()), static_cast<int>(line.size() * 2),
                                 ansi, kMaxAnsi);
  if (n <= 0) return FALSE;
  ansi[n] = 0;
  // The text is the message, never the format.
  debugPrint("%s", ansi);
  return TRUE;
}

}  // namespace

// Everything from the key to the NUL or the end must be one to eight hex digits. "LOG=0x1F" gives
// 31 (1, then 1 << 4 | 15), while a line break after the digits gives 0.
DWORD km_ParseLogSwitch(const char *text, size_t length) {
  if (!text) return 0;
  size_t end = 0;
  while (end < length && text[end]) ++end;
  static constexpr char kKey[] = "LOG=0x";
  constexpr size_t kKeyLen = sizeof kKey - 1;
  for (size_t i = 0; i + kKeyLen <= end; ++i) {
    // The first key found decides: a bad value there returns 0 without looking for a second key.
    if (memcmp(text + i, kKey, kKeyLen) != 0) continue;
    size_t d = i + kKeyLen;
    size_t n = end - d;
    if (n < 1 || n > 8) return 0;
    DWORD v = 0;
    for (size_t k = d; k < end; ++k) {
      if (!isHex(text[k])) return 0;
      char c = text[k];
      v = v << 4 | static_cast<DWORD>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  }
  return 0;
}

void km_ReadLogSwitch(void) {
  g_read = true;
  g_switch = 0;
  WCHAR path[sizeof kSwitchFile];
  int n = corePlat_AnsiToWide(1252, kSwitchFile, -1, path, static_cast<int>(sizeof kSwitchFile));
  if (n <= 0) return;
  HANDLE module = nullptr;
  void *view = nullptr;
  DWORD size = 0;
  if (!km_MapFile(path, &module, &view, &size)) return;
  // The text is parsed before the module is freed, since the view points into the mapped file.
  g_switch = km_ParseLogSwitch(static_cast<const char *>(view), size);
  EngFreeModule(module);
}

DWORD km_LogSwitch(void) { return current(); }

void km_SetLogSwitch(DWORD value) {
  g_switch = value;
  // Marks the switch as read so that the next trace call does not replace this value with the
  // file's.
  g_read = true;
}

BOOL km_TraceIn(LPCWSTR name) {
  DWORD s = current();
  // Entry and exit lines need both bits. Tracing that is off counts as success.
  if (!(s & 1) || !(s & 2)) return TRUE;
  return sink(std::u16string(u"IN <<") + (name ? name : u""));
}

BOOL km_TraceOut(LPCWSTR format, ...) {
  DWORD s = current();
  if (!(s & 1) || !(s & 2)) return TRUE;
  va_list ap;
  va_start(ap, format);
  std::u16string line = u"OUT>>" + vformat(format, ap);
  va_end(ap);
  return sink(line);
}

BOOL km_TraceLine(LPCWSTR format, ...) {
  if (!(current() & 1)) return TRUE;
  va_list ap;
  va_start(ap, format);
  std::u16string line = vformat(format, ap);
  va_end(ap);
  return sink(line);
}

void km_Stub(const char *name) {
  // Written whatever the switch says, as current() is not asked.
  debugPrint("stub: %s\n", name ? name : "");
  EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED);
}
