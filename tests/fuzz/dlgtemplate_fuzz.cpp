// fuzz-libs: winuser wingdi winkernel
// Dialog templates of every shape become windows or fail cleanly. The input
// is followed by zeros, as a template in memory carries no size of its own
// and the parser stops at its ceiling.
#include <cstdint>
#include <cstring>
#include <vector>

#include "win/hostuser.h"
#include "win/windows.h"
#include "win/winuser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  static std::vector<uint8_t> buf(0x10000 + 8);
  std::memset(buf.data(), 0, buf.size());
  std::memcpy(buf.data(), data, size);
  HWND d = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(buf.data()), nullptr, nullptr, 0);
  if (d) DestroyWindow(d);
  if (HostUserWindowCount() != 0) __builtin_trap();
  return 0;
}
