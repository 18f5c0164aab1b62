// Byte strings from outside through MultiByteToWideChar and back, in every
// code page the host has, with the size protocol exercised on each call.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "win/windows.h"

namespace {

const UINT kPages[] = {1252, 437, 932, 936, 949, 950, CP_UTF8};

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  UINT cp = kPages[data[0] % std::size(kPages)];
  DWORD flags = (data[0] & 0x80) ? MB_ERR_INVALID_CHARS : 0;
  auto *s = reinterpret_cast<const char *>(data + 1);
  int n = int(size - 1);
  if (n == 0) return 0;

  int need = MultiByteToWideChar(cp, flags, s, n, nullptr, 0);
  if (need == 0) {
    Check(flags && GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  std::vector<WCHAR> w(size_t(need) + 1, u'#');
  Check(MultiByteToWideChar(cp, flags, s, n, w.data(), need) == need);
  Check(w[size_t(need)] == u'#');
  if (need > 1) {
    std::vector<WCHAR> shortBuf(size_t(need) - 1);
    Check(MultiByteToWideChar(cp, flags, s, n, shortBuf.data(), need - 1) == 0);
    Check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  }

  const DWORD wflags = cp == CP_UTF8 && flags ? WC_ERR_INVALID_CHARS : 0;
  BOOL used = FALSE;
  LPBOOL pused = cp == CP_UTF8 ? nullptr : &used;
  int back = WideCharToMultiByte(cp, wflags, w.data(), need, nullptr, 0, nullptr, pused);
  Check(back > 0);
  std::vector<char> m(size_t(back) + 1, '#');
  Check(WideCharToMultiByte(cp, wflags, w.data(), need, m.data(), back, nullptr, pused) == back);
  Check(m[size_t(back)] == '#');
  // Valid UTF-8 comes back byte for byte.
  if (cp == CP_UTF8 && flags) Check(back == n && memcmp(m.data(), s, size_t(n)) == 0);

  // The same bytes read as UTF-16, lone surrogates and all.
  if (n >= 2) {
    std::vector<WCHAR> u(size_t(n) / 2);
    memcpy(u.data(), s, u.size() * 2);
    int k = WideCharToMultiByte(cp, 0, u.data(), int(u.size()), nullptr, 0, nullptr, nullptr);
    if (k > 0) {
      std::vector<char> out(static_cast<size_t>(k));
      Check(WideCharToMultiByte(cp, 0, u.data(), int(u.size()), out.data(), k, nullptr, nullptr) == k);
    }
  }
  return 0;
}
