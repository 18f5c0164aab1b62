// Feeds arbitrary bytes to the INI reader as a profile file, then reads and
// rewrites it through the profile functions.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/fuzz/scratch.h"
#include "win/host.h"
#include "win/windows.h"

namespace {

std::string g_file;
constexpr int kQueried = 6;

bool Init() {
  std::string root = fuzzscratch::Dir("orvu-inifuzz");
  if (root.empty() || !HostSetRoot(root.c_str())) abort();
  g_file = root + "/c/WINDOWS/fuzz.ini";
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = Init();
  (void)ready;
  // Written in place, as an editor would: the reader must see the change.
  int fd = open(g_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || (size && write(fd, data, size) != ssize_t(size)) || close(fd) != 0) abort();
  WCHAR names[4096], keys[4096], value[64], section[4096];
  DWORD n = GetPrivateProfileSectionNamesW(names, 4096, u"fuzz.ini");
  // Every read resolves and looks at the file again: a few sections and
  // keys reach all the reader does, more only repeat it.
  int sections = 0;
  for (const WCHAR *s = names; s < names + n && *s && sections++ < kQueried;) {
    size_t len = 0;
    while (s[len]) ++len;
    DWORD k = GetPrivateProfileStringW(s, nullptr, u"", keys, 4096, u"fuzz.ini");
    int queried = 0;
    for (const WCHAR *key = keys; key < keys + k && *key && queried++ < kQueried;) {
      size_t kl = 0;
      while (key[kl]) ++kl;
      GetPrivateProfileStringW(s, key, u"d", value, 7, u"fuzz.ini");
      GetPrivateProfileIntW(s, key, 3, u"fuzz.ini");
      key += kl + 1;
    }
    GetPrivateProfileSectionW(s, section, 17, u"fuzz.ini");
    s += len + 1;
  }
  char a[32];
  GetPrivateProfileSectionNamesA(a, sizeof a, "fuzz.ini");
  WritePrivateProfileStringW(u"Fuzz", u"Key", u"Value", u"fuzz.ini");
  if (n) WritePrivateProfileStringW(names, nullptr, nullptr, u"fuzz.ini");
  GetPrivateProfileStringW(u"Fuzz", u"Key", u"", value, 64, u"fuzz.ini");
  // Nothing of this input is kept for the next, so that libFuzzer sees no
  // allocation outlive the run and does not run it again to look for a leak.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"fuzz.ini");
  return 0;
}
