// Child processes: CreateProcessW starts the program its command line (or
// application name) names with the arguments split as the platform splits
// them, through posix_spawn and never a shell; the process handle signals
// when the child has exited and then gives its exit code.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "object.h"
#include "sync.h"
#include "win/host.h"
#include "win/windows.h"

extern char **environ;

namespace host {
namespace {

struct ChildObj : KObject, Waitable {
  ChildObj() : KObject(ObjType::Process) {}
  pid_t pid = 0;
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  bool Signaled(DWORD, uint64_t) const override { return done; }
};

// The platform's splitting: blanks separate, quotes group, 2n backslashes
// before a quote give n and the quote groups, 2n+1 give n and a quote.
std::vector<std::u16string> SplitCommandLine(const std::u16string &s) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    if (i >= s.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != u' ' && s[i] != u'\t'))) {
      size_t slashes = 0;
      while (i < s.size() && s[i] == u'\\') ++slashes, ++i;
      if (i < s.size() && s[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg += u'"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, u'\\');
        if (i < s.size() && (quoted || (s[i] != u' ' && s[i] != u'\t'))) arg += s[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

std::string Utf8(const std::u16string &s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The host program a name stands for: a Windows path maps into the host
// root, an absolute host path stands as it is; anything else is not found.
bool ProgramPath(const std::u16string &name, std::string *out) {
  bool windows = (name.size() >= 3 && name[1] == u':') || (!name.empty() && name[0] == u'\\');
  if (windows) {
    char buf[4096];
    if (!HostPathToUnix(name.c_str(), buf, sizeof buf)) return false;
    *out = buf;
  } else if (!name.empty() && name[0] == u'/') {
    *out = Utf8(name);
  } else {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  struct stat st {};
  if (stat(out->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (access(out->c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

void Reap(ChildObj *c) {
  int status = 0;
  while (waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(DispatchLock());
    c->exitCode = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(0xC000013A);  // killed: as a break
    c->done = true;
    DispatchNotifyAll();
  }
  ObjRelease(c);
}

}  // namespace
}  // namespace host

using namespace host;

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR app, LPWSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                           DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi) {
  if ((!app && !cmdLine) || !si || !pi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A console or a window of its own means nothing on the host; suspended
  // starts, debugging and environments of the caller's are not built.
  if ((flags & (CREATE_SUSPENDED | DEBUG_PROCESS)) || env) {
    HostStub("CreateProcessW: suspended, debugged or with an environment");
    return FALSE;
  }
  std::vector<std::u16string> args = SplitCommandLine(cmdLine ? cmdLine : u"");
  std::u16string program = app ? std::u16string(app) : (args.empty() ? u"" : args[0]);
  if (app && args.empty()) args.push_back(program);
  std::string path;
  if (!ProgramPath(program, &path)) return FALSE;
  std::vector<std::string> argv8;
  argv8.push_back(path);
  for (size_t i = 1; i < args.size(); ++i) argv8.push_back(Utf8(args[i]));
  std::vector<char *> argv;
  for (std::string &a : argv8) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (dir && dir[0]) {
    char buf[4096];
    if (!HostPathToUnix(dir, buf, sizeof buf)) {
      posix_spawn_file_actions_destroy(&fa);
      return FALSE;
    }
    posix_spawn_file_actions_addchdir_np(&fa, buf);
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    SetLastError(rc == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  auto *child = new ChildObj;
  child->pid = pid;
  ObjAddRef(child);  // the reaper's
  ObjAddRef(child);  // the thread handle's: it ends with the process
  HANDLE process = HandleInsert(child), thread = process ? HandleInsert(child) : nullptr;
  std::thread(Reap, child).detach();
  if (!process || !thread) {
    if (process) HandleClose(process);
    return FALSE;
  }
  pi->hProcess = process;
  pi->hThread = thread;
  pi->dwProcessId = DWORD(pid);
  pi->dwThreadId = DWORD(pid);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE h, LPDWORD code) {
  if (!code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KObject *o = HandleGet(h, ObjType::Process);
  if (!o) return FALSE;
  auto *c = dynamic_cast<ChildObj *>(o);
  if (c) {
    std::lock_guard<std::mutex> lock(DispatchLock());
    *code = c->done ? c->exitCode : STILL_ACTIVE;
  } else {
    *code = STILL_ACTIVE;  // this process
  }
  ObjRelease(o);
  return TRUE;
}

}  // extern "C"
