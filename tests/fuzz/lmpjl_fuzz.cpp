// fuzz-libs: orvulm2 winkernel
// The PJL reply parser over arbitrary back-channel bytes, cut into reads
// of the sizes the first bytes give, with empty reads between some of them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "langmon/backchannel/lmback.h"

namespace {
void Event(void *, const LmPjlEvent *e, BOOL) {
  volatile size_t sink = 0;
  if (e->text)
    for (size_t i = 0; i < e->textLen; ++i) sink = sink + static_cast<unsigned char>(e->text[i]);
  if (e->data)
    for (size_t i = 0; i < 132; ++i) sink = sink + e->data[i];
  (void)sink;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static auto parser = std::make_unique<LmPjlParser>();
  LmPjlReset(parser.get());
  LmPjlSink sink{nullptr, Event};
  size_t i = 0;
  while (i < size) {
    size_t cut = 1 + data[i] * 8u;
    ++i;
    size_t n = size - i < cut ? size - i : cut;
    LmPjlFeed(parser.get(), data + i, n, &sink, TRUE);
    if (cut & 8) LmPjlFeed(parser.get(), nullptr, 0, &sink, TRUE);
    i += n;
  }
  if (parser->partialLength > LM_PJL_KEEP_MAX) __builtin_trap();
  return 0;
}
