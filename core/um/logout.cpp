// The user-mode trace log.
//
// The trace file is appended to from the spooler's process, so it is opened
// without following links (a link planted in the log folder, symbolic or
// hard, is refused) and kept writable by its owner only.
#include "core/logout.h"

#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/resstr.h"
#include "win/host.h"
#include "win/kernel/sys.h"
#include "win/windows.h"

namespace {

constexpr size_t kFormatMax = 1024;  // wvsprintfW's output limit
// Sits just above the 32 bits of the switch, so a switch that was read as 0 can be told from one
// not read yet.
constexpr uint64_t kSeen = uint64_t(1) << 32;  // State::seen holds a switch read

// One instance serves the process. Apart from seen, the fields are read and written under the
// lock.
struct State {
  std::mutex lock;  // lines come from several threads; fds are not shared blindly
  bool read = false;
  DWORD status = 0;
  // The switch as last read, for the DDI trace's check without the lock
  // (every buffer of a job passes two of them); 0 until it is read.
  std::atomic<uint64_t> seen{0};
  // -1 while no file is held open; PutLine then opens and closes the file around each line.
  int fd = -1;
  // Counts the opens beyond the first. After three calls of Logout_OpenFile it is 2, and the third
  // close is the one that closes the descriptor.
  int openCount = 0;
  std::u16string folder = u"c:\\DEBUG_LOG\\WINNT";
  std::u16string name = u"\\DDI_PRNUI_TRACE_LOG.txt";
};

State &S() {
  static State *s = new State;  // lives past static destruction: detach may trace
  return *s;
}

// ---- formatting (wvsprintfW rules) -------------------------------------------

void AppendNumber(std::u16string &out, unsigned long long mag, bool negative, unsigned base, bool upper,
                  bool left, bool zero, bool alt, int width, int precision) {
  // Digits are collected from the lowest up and copied out backwards. A 64-bit value takes at most
  // 20 decimal digits, so 32 is enough. The do loop runs at least once, so 0 prints as "0".
  char digits[32];
  int n = 0;
  const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[mag % base];
    mag /= base;
  } while (mag && n < 32);
  std::u16string body;
  if (negative) body += u'-';
  if (alt && base == 16) body += upper ? u"0X" : u"0x";
  // Precision is a least number of digits: 7 with precision 3 becomes "007". It never shortens a
  // number.
  for (int i = n; i < precision; ++i) body += u'0';
  for (int i = n - 1; i >= 0; --i) body += char16_t(digits[i]);
  int pad = width - int(body.size());
  if (pad <= 0) {
    out += body;
  } else if (left) {
    out += body;
    out.append(size_t(pad), u' ');
  } else if (zero) {
    // Zero padding goes between the sign or prefix and the digits: -42 in width 6 gives "-00042",
    // and 0x1f in width 8 gives "0x00001f".
    size_t sign = (negative ? 1 : 0) + (alt && base == 16 ? 2 : 0);
    out += body.substr(0, sign);
    out.append(size_t(pad), u'0');
    out += body.substr(sign);
  } else {
    out.append(size_t(pad), u' ');
    out += body;
  }
}

void AppendText(std::u16string &out, const std::u16string &s, bool left, int width) {
  int pad = width - int(s.size());
  if (pad > 0 && !left) out.append(size_t(pad), u' ');
  out += s;
  if (pad > 0 && left) out.append(size_t(pad), u' ');
}

// Walks the format once and takes one argument for each known conversion. The types asked of
// va_arg must match what the caller passed, because nothing here can check them. A null format
// gives an empty text.
std::u16string VFormat(LPCWSTR f, va_list ap) {
  std::u16string out;
  if (!f) return out;
  for (; *f && out.size() < kFormatMax; ++f) {
    if (*f != u'%') {
      out += *f;
      continue;
    }
    ++f;
    bool left = false, zero = false, alt = false;
    for (;; ++f) {
      if (*f == u'-') left = true;
      else if (*f == u'0') zero = true;
      else if (*f == u'#') alt = true;
      else break;
    }
    // The bound is tested before each digit, so a width or a precision ends at 9999 at most and
    // cannot overflow the int.
    int width = 0, precision = -1;
    while (*f >= u'0' && *f <= u'9' && width < 1000) width = width * 10 + (*f++ - u'0');
    if (*f == u'.') {
      ++f;
      // A point with no digits after it means precision 0, so "%.s" prints no text at all.
      precision = 0;
      while (*f >= u'0' && *f <= u'9' && precision < 1000) precision = precision * 10 + (*f++ - u'0');
    }
    bool wide64 = false, shortArg = false, narrowText = false;
    // An "l" is skipped without effect, since a Windows LONG or DWORD has 32 bits and is read as
    // an int. Only "I64" makes the number conversions take a 64-bit argument.
    if (*f == u'l') {
      ++f;
    } else if (*f == u'h') {
      shortArg = narrowText = true;
      ++f;
    } else if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
      wide64 = true;
      f += 3;
    }
    char16_t c = *f;
    // The format ended inside an escape. Leaving here keeps the loop's ++f from stepping past the
    // terminator.
    if (!c) break;
    switch (c) {
      case u'd':
      case u'i': {
        long long v = wide64 ? va_arg(ap, long long) : va_arg(ap, int);
        // A short travels through the ellipsis as an int, so the int is fetched first and cut
        // afterwards: 65535 with "%hd" prints -1.
        if (shortArg) v = short(v);
        // The negation is done in unsigned arithmetic, because the lowest long long has no
        // positive counterpart.
        unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        AppendNumber(out, mag, v < 0, 10, false, left, zero, false, width, precision);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        unsigned long long v = wide64 ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned);
        if (shortArg) v = static_cast<unsigned short>(v);
        AppendNumber(out, v, false, c == u'u' ? 10 : 16, c == u'X', left, zero, alt, width, precision);
        break;
      }
      case u'c':
      case u'C': {
        int v = va_arg(ap, int);
        // The narrow forms keep just the low byte, without a code page conversion; the wide form
        // keeps the 16-bit unit.
        char16_t ch = (c == u'C' || narrowText) ? char16_t(static_cast<unsigned char>(v)) : char16_t(v);
        AppendText(out, std::u16string(1, ch), left, width);
        break;
      }
      case u's':
      case u'S': {
        std::u16string s;
        if (c == u's' && !narrowText) {
          const WCHAR *p = va_arg(ap, const WCHAR *);
          if (!p) p = u"(null)";
          for (size_t i = 0; p[i] && (precision < 0 || int(i) < precision) && i < kFormatMax; ++i) s += p[i];
        } else {
          const char *p = va_arg(ap, const char *);
          if (!p) p = "(null)";
          // For narrow text the precision counts bytes, before the conversion. The first call to
          // MultiByteToWideChar asks for the length and the second fills the string; a failed
          // conversion leaves the text empty.
          size_t n = 0;
          while (p[n] && (precision < 0 || int(n) < precision) && n < kFormatMax) ++n;
          int w = MultiByteToWideChar(CP_ACP, 0, p, int(n), nullptr, 0);
          if (w > 0) {
            s.resize(size_t(w));
            MultiByteToWideChar(CP_ACP, 0, p, int(n), s.data(), w);
          }
        }
        AppendText(out, s, left, width);
        break;
      }
      default:  // "%%" and unknown escapes print the character
        out += c;
        break;
    }
  }
  // The loop tests the length only between conversions, so one wide field or long text can run
  // past the limit and is cut here.
  if (out.size() > kFormatMax) out.resize(kFormatMax);
  return out;
}

// ---- the switch ------------------------------------------------------------------

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Reads the switch from the configuration file in the driver directory. A missing directory, file
// or key, or a malformed value, gives 0, which leaves the trace off. The file name is joined on
// directly, so the directory has to end in its separator.
DWORD ReadSwitch() {
  WCHAR dir[MAX_PATH + 1] = {};
  if (!kvlib_GetDriverDirectory(dir, sizeof(dir)) || !dir[0]) return 0;
  std::u16string path = std::u16string(dir) + u"orvu.cfg";
  WCHAR value[256] = {};
  GetPrivateProfileStringW(u"DEFAULT", u"Log", u"0", value, 256, path.c_str());
  DWORD v = 0;
  return Logout_CheckStrHex(value, &v) ? v : 0;
}

// The caller holds the lock. The file is read on the first call; a later edit of it goes unnoticed
// until Logout_SetLogoutStatus runs.
DWORD Status(State &s) {
  if (!s.read) {
    s.status = ReadSwitch();
    s.read = true;
    // Published last, together with kSeen, for the check that DdiTraceOff makes without the lock.
    s.seen.store(s.status | kSeen, std::memory_order_release);
  }
  return s.status;
}

// The DDI trace is off by the switch last read (a switch not yet read is
// read under the lock).
bool DdiTraceOff(const State &s) {
  uint64_t v = s.seen.load(std::memory_order_acquire);
  // True needs a switch that was read and that lacks at least one of the two bits. While it is
  // unread the answer is false, which sends the caller on to the lock and to Status.
  return (v & kSeen) && (v & (LOGOUT_ON | LOGOUT_DDI)) != (LOGOUT_ON | LOGOUT_DDI);
}

// ---- the file ----------------------------------------------------------------------

// Opens the trace file for appending, creating the folders. -1 on failure.
int OpenTrace(State &s) {
  // Each folder level in turn, so that a missing C:\DEBUG_LOG is made too.
  for (size_t at = s.folder.find(u'\\', 3); ; at = s.folder.find(u'\\', at + 1)) {
    // The search starts at index 3, behind the "c:\" of the drive. The default folder therefore
    // yields c:\DEBUG_LOG first and c:\DEBUG_LOG\WINNT second. A folder that could not be made
    // shows up when the file is opened.
    std::u16string part = at == std::u16string::npos ? s.folder : s.folder.substr(0, at);
    if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(part.c_str(), nullptr);
    if (at == std::u16string::npos) break;
  }
  std::u16string win = s.folder + s.name;
  char upath[4096];
  if (!HostPathToUnix(win.c_str(), upath, sizeof(upath))) return -1;  // refuses a path through a link
  const host::Sys &sys = host::SysGet();
  // O_APPEND puts each write at the current end, even when another process writes too. O_NOFOLLOW
  // covers just the last part of the path; links further up are the business of HostPathToUnix.
  int fd = sys.open(upath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(host::SysErrorToWin(errno));
    return -1;
  }
  struct stat st;
  // The checks are made on the open descriptor, so they hold for the very file that will be
  // written, whatever happens to the path meanwhile. A link count above 1 marks a hard link.
  bool ok = sys.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid();
  // Takes write permission from group and others on a file that already existed: 0666 becomes
  // 0644. If that fails, the file is refused.
  if (ok && (st.st_mode & 022)) ok = sys.fchmod(fd, st.st_mode & 0755) == 0;
  if (!ok) {
    sys.close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return fd;
}

// Writes one line; the caller holds the lock.
BOOL PutLine(State &s, const std::u16string &line) {
  // Tested before the switch, so a line that is too long gives FALSE even while the log is off.
  if (line.size() > size_t(LOGOUT_MAX_LINE)) return FALSE;
  DWORD status = Status(s);
  if (!(status & LOGOUT_ON)) return TRUE;
  // Output to the debugger replaces the file; a line never goes to both.
  if (status & LOGOUT_DEBUGGER) {
    OutputDebugStringW((line + u"\n").c_str());
    return TRUE;
  }
  // A double-byte code page may need two bytes a character.
  std::string ansi(line.size() * 2 + 2, '\0');
  int n = line.empty() ? 0
                       : WideCharToMultiByte(CP_ACP, 0, line.data(), int(line.size()), ansi.data(),
                                             int(ansi.size() - 1), nullptr, nullptr);
  if (n < 0 || (n == 0 && !line.empty())) return FALSE;
  ansi.resize(size_t(n));
  ansi += '\n';
  // A descriptor held by Logout_OpenFile is used and left open. One opened here belongs to this
  // line and is closed after the write, even when the write failed.
  bool own = s.fd < 0;
  int fd = own ? OpenTrace(s) : s.fd;
  if (fd < 0) return FALSE;
  size_t done = 0;
  int err = host::SysWriteAll(fd, ansi.data(), ansi.size(), -1, &done);
  if (own) host::SysGet().close(fd);
  return err == 0 ? TRUE : FALSE;
}

}  // namespace

extern "C" {

int Logout_CheckStrHex(LPCWSTR text, DWORD *value) {
  if (value) *value = 0;
  if (!text || !value) return 0;
  // Counting stops at 16, since anything over 10 is refused anyway and a long text need not be
  // measured to its end.
  size_t n = 0;
  while (text[n] && n < 16) ++n;
  if (n > 10 || n < 3) return 0;  // "0x" and one to eight digits
  if (text[0] != u'0' || text[1] != u'x') return 0;
  DWORD v = 0;
  for (size_t i = 2; i < n; ++i) {
    char16_t c = text[i];
    if (!IsHex(c)) return 0;
    // Setting bit 0x20 turns A-F into a-f, so "B" gives 11. Eight digits fill the 32 bits exactly,
    // so the shift drops nothing.
    v = v << 4 | DWORD(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  }
  *value = v;
  // "0x0" is reported like a malformed text. ReadSwitch loses nothing by it, as both mean 0 there.
  return v != 0;
}

DWORD Logout_GetLogoutStatus(void) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return Status(s);
}

// Reads the configuration file again even if it was read before, and renews both the locked copy
// and the one DdiTraceOff looks at.
int Logout_SetLogoutStatus(void) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.status = ReadSwitch();
  s.read = true;
  s.seen.store(s.status | kSeen, std::memory_order_release);
  return 1;
}

// A held file belongs to the old path, so it is closed and its open count dropped; the next line
// opens the new one. A null argument keeps that part of the path. The name is joined on without a
// separator, so it must bring its own backslash, as the default does.
void Logout_SetTraceFile(LPCWSTR folder, LPCWSTR name) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.fd >= 0) host::SysGet().close(s.fd);
  s.fd = -1;
  s.openCount = 0;
  if (folder) s.folder = folder;
  if (name) s.name = name;
}

// Holds the file open over many lines. TRUE also means that no file is needed, because the log is
// off or goes to the debugger.
BOOL Logout_OpenFile(void) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.lock);
  DWORD status = Status(s);
  if (!(status & LOGOUT_ON) || (status & LOGOUT_DEBUGGER)) return TRUE;
  if (s.fd >= 0) {
    ++s.openCount;
    return TRUE;
  }
  s.fd = OpenTrace(s);
  s.openCount = 0;
  return s.fd >= 0 ? TRUE : FALSE;
}

BOOL Logout_CloseFile(void) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // A close without a held file is no error, which matches Logout_OpenFile returning TRUE without
  // opening anything.
  if (s.fd < 0) return TRUE;
  if (s.openCount > 0) {
    --s.openCount;
    return TRUE;
  }
  BOOL ok = host::SysGet().close(s.fd) == 0 ? TRUE : FALSE;
  s.fd = -1;
  return ok;
}

BOOL Logout_InDDIFunctionTraceLog(LPCWSTR name) {
  State &s = S();
  if (DdiTraceOff(s)) return TRUE;
  std::lock_guard<std::mutex> g(s.lock);
  // Asked again under the lock: the check before it lets an unread switch through, and the switch
  // may have changed in between.
  if ((Status(s) & (LOGOUT_ON | LOGOUT_DDI)) != (LOGOUT_ON | LOGOUT_DDI)) return TRUE;
  std::u16string line = u"IN <<";
  for (size_t i = 0; name && name[i]; ++i) {
    // Ends the copy as soon as the line is too long for PutLine, however long the name is.
    if (line.size() > size_t(LOGOUT_MAX_LINE)) return FALSE;
    line += name[i];
  }
  return PutLine(s, line);
}

BOOL Logout_OutDDIFunctionTraceLog(LPCWSTR format, ...) {
  State &s = S();
  if (DdiTraceOff(s)) return TRUE;
  std::lock_guard<std::mutex> g(s.lock);
  if ((Status(s) & (LOGOUT_ON | LOGOUT_DDI)) != (LOGOUT_ON | LOGOUT_DDI)) return TRUE;
  va_list ap;
  va_start(ap, format);
  std::u16string text = VFormat(format, ap);
  va_end(ap);
  // The exit line carries its own line feed, so an empty line follows it.
  return PutLine(s, u"OUT>>" + text + u"\n");
}

BOOL Logout_OutputString(LPCWSTR format, ...) {
  State &s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // Tested before the arguments are touched, so a switched-off log costs no formatting.
  if (!(Status(s) & LOGOUT_ON)) return TRUE;
  va_list ap;
  va_start(ap, format);
  std::u16string text = VFormat(format, ap);
  va_end(ap);
  return PutLine(s, text);
}

}  // extern "C"
