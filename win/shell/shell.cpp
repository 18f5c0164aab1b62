// The shell's "open": every request recorded; one handed to the opener
// program that the environment names, and only a web address or an existing
// file under the host root, as a single argument with no shell between.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "win/host.h"
#include "win/hostshell.h"
#include "win/windows.h"

extern char **environ;

namespace {

std::mutex g_mutex;
DWORD g_count = 0;
HOSTSHELLREQUEST g_last{};

void Copy(WCHAR *dst, size_t cch, LPCWSTR src) {
  size_t n = 0;
  for (; src && src[n] && n + 1 < cch; ++n) dst[n] = src[n];
  dst[n] = 0;
}

bool Equal(LPCWSTR a, const char16_t *b) { return a && std::u16string(a) == b; }

bool IsWebAddress(const std::u16string &s) {
  auto starts = [&](const char16_t *p) { return s.compare(0, std::char_traits<char16_t>::length(p), p) == 0; };
  if (!starts(u"http://") && !starts(u"https://")) return false;
  for (char16_t c : s)
    if (c <= u' ' || c == 0x7F) return false;
  return true;
}

std::string Utf8(const std::u16string &s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Openers such as xdg-open hand the target over and return; waiting for
// that leaves no child behind.
INT_PTR Open(const std::string &opener, const std::string &target) {
  char *argv[] = {const_cast<char *>(opener.c_str()), const_cast<char *>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return SE_ERR_NOASSOC;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 42 : SE_ERR_NOASSOC;
}

}  // namespace

extern "C" {

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT show) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_count;
    g_last = {};
    Copy(g_last.verb, 32, verb ? verb : u"open");
    Copy(g_last.file, MAX_PATH, file);
    Copy(g_last.parameters, MAX_PATH, parameters);
    g_last.show = show;
  }
  if (!file || !file[0]) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
  const char *opener = std::getenv("ORVU_HOST_OPENER");
  // Without an opener the request stays recorded only, as in every test.
  if (!opener || !opener[0]) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
  if (verb && !Equal(verb, u"open")) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
  if (parameters && parameters[0]) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
  std::u16string target(file);
  std::string arg;
  if (IsWebAddress(target)) {
    arg = Utf8(target);
  } else {
    char unix[4096];
    DWORD a = GetFileAttributesW(file);
    if (a == INVALID_FILE_ATTRIBUTES || !HostPathToUnix(file, unix, sizeof unix))
      return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
    arg = unix;
  }
  return reinterpret_cast<HINSTANCE>(Open(opener, arg));
}

DWORD HostShellRequests(HOSTSHELLREQUEST *last) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (last) *last = g_last;
  return g_count;
}

}  // extern "C"
