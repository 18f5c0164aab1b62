// fuzz-libs: orvuspool orvucore orvuxl winspool winreg winkernel
// The spool side's control records: the input is a list of records, each
// a code byte, a 16-bit payload length and the payload, framed as the
// renderer frames them after an enabled and opened job output, so that the
// handlers and the page store get payloads of every shape. The records run
// on the parse of the whole stream; the hand-off is spool_stream's.
#include <vector>

#include "tests/fuzz/spool_fuzz.h"
#include "xlctl.h"

namespace {

void frame(std::vector<BYTE>& out, BYTE code, const BYTE* payload, size_t n, bool withPayload) {
  const BYTE head[] = {XLCTL_TAG_UBYTE, code, XLCTL_TAG_ATTR_UBYTE, XLCTL_ATTR_COMMAND, XLCTL_OPERATOR};
  out.insert(out.end(), head, head + sizeof head);
  if (!withPayload) return;
  if (n < 256) {
    out.push_back(XLCTL_TAG_DATA_BYTE);
    out.push_back(static_cast<BYTE>(n));
  } else {
    out.push_back(XLCTL_TAG_DATA_LONG);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(n >> (8 * i)));
  }
  out.insert(out.end(), payload, payload + n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> s;
  frame(s, XLIC_ENABLE, nullptr, 0, false);
  const BYTE name[] = {'d', 0, 0, 0};
  frame(s, XLIC_OPEN, name, sizeof name, true);
  size_t at = 0;
  while (at + 3 <= size) {
    BYTE code = static_cast<BYTE>(XLIC_FIRST + data[at] % (XLIC_LAST - XLIC_FIRST + 1));
    bool withPayload = (data[at] & 0x80) != 0;
    size_t n = static_cast<size_t>(data[at + 1]) | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    if (n > size - at) n = size - at;
    frame(s, code, data + at, n, withPayload);
    at += n;
    // Operators between records, so page records have something to hold.
    s.push_back(0x47);  // a Comment operator without attributes
  }
  frame(s, XLIC_CLOSE, nullptr, 0, false);
  frame(s, XLIC_DISABLE, nullptr, 0, false);
  spoolfuzz::ParseWhole(s.data(), s.size());
  return 0;
}
