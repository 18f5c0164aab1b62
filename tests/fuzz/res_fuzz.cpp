// Resource files of any content, loaded as data files: the .res parser,
// the note lookup in ELF files and the string-table reader must refuse what
// is damaged and never read outside the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "win/windows.h"

namespace {

std::string &Path() {
  static std::string p = "/tmp/res_fuzz." + std::to_string(getpid()) + ".zrs";
  return p;
}

std::u16string UnixForm(const std::string &p) {
  std::u16string w = u"\\\\?\\unix";
  for (char c : p) w += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return w;
}

void Probe(HMODULE h) {
  for (WORD type : {2, 5, 6, 10, 24}) {
    for (WORD id = 1; id < 4; ++id) {
      HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
      if (!r) continue;
      auto *p = static_cast<const volatile uint8_t *>(LockResource(LoadResource(h, r)));
      DWORD n = SizeofResource(h, r);
      uint8_t sum = 0;
      for (DWORD i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
      (void)sum;
    }
  }
  FindResourceExW(h, RT_RCDATA, u"NAME", 0x0409);
  FindResourceW(h, u"#7", u"CUSTOM");
  WCHAR buf[32];
  char abuf[32];
  for (UINT id : {0u, 1u, 15u, 16u, 17u, 100u, 32767u}) {
    LoadStringW(h, id, buf, 32);
    LoadStringA(h, id, abuf, 32);
    const WCHAR *ro = nullptr;
    int n = LoadStringW(h, id, reinterpret_cast<LPWSTR>(&ro), 0);
    unsigned sum = 0;
    for (int i = 0; i < n; ++i) sum += ro[i];
    (void)sum;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = std::fopen(Path().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  HMODULE h = LoadLibraryExW(UnixForm(Path()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (h) {
    Probe(h);
    FreeLibrary(h);
  }
  unlink(Path().c_str());
  return 0;
}
