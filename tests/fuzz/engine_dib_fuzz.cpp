// fuzz-libs: winengine winkernel
// An application's bitmap (header, colour table, bits) drawn on a device
// through the engine side, copied and stretched: the engine must check the
// header against the bytes given and never read beyond them.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/fuzz/engine_fuzz.h"
#include "win/hostengine.h"
#include "win/windows.h"

using engfuzz::Device;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 6) return 0;
  // Byte 0..1: size of the header part; 2..5: destination and source corners.
  size_t cbInfo = (size_t(data[0]) | size_t(data[1]) << 8) % 1200;
  const uint8_t *rest = data + 6;
  size_t left = size - 6;
  if (cbInfo > left) cbInfo = left;
  // Copies with exactly the sizes given, so reading past them is caught.
  std::vector<uint8_t> info(rest, rest + cbInfo), bits(rest + cbInfo, rest + left);
  RECTL d{LONG(int8_t(data[2])), LONG(int8_t(data[3])), LONG(int8_t(data[2])) + (data[4] % 40),
          LONG(int8_t(data[3])) + (data[5] % 40)};
  RECTL s{0, 0, data[4] % 17, data[5] % 13};
  HostEngBlt(Device(), info.empty() ? nullptr : reinterpret_cast<const BITMAPINFO *>(info.data()), ULONG(info.size()),
             bits.empty() ? nullptr : bits.data(), bits.size(), &d, &s);
  return 0;
}
