// The frames a device sends the host's port monitor.
#include <cstdint>
#include <string>

#include "win/spooler/portwire.h"

// Takes frames off the front of one buffer for as long as Parse returns 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string buf(reinterpret_cast<const char *>(data), size);
  uint8_t type;
  std::string payload;
  size_t before = buf.size();
  int r;
  while ((r = portwire::Parse(buf, &type, &payload)) == 1) {
    // What left the buffer must be exactly one header and the payload handed back.
    if (payload.size() > portwire::kMaxPayload || buf.size() + payload.size() + portwire::kHeaderSize != before)
      __builtin_trap();
    before = buf.size();
    (void)portwire::U32(payload);
  }
  return 0;
}
