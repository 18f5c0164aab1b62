// Sinks of the PCL XL output context.
#include "render/xl/xlout.h"

#include <cstring>

namespace {

BOOL putDataWrite(void* sink, const BYTE* data, DWORD count) {
  auto* s = static_cast<XlPutDataSink*>(sink);
  if (!s->putData) return FALSE;
  LONG n = s->putData(s->job, data, count);
  // A partial take is a failure: the rest of the element would be lost.
  return n >= 0 && static_cast<DWORD>(n) == count;
}

BOOL memoryWrite(void* sink, const BYTE* data, DWORD count) {
  auto* s = static_cast<XlMemorySink*>(sink);
  if (s->failed) {
    ++s->writesAfterFailure;
    return FALSE;
  }
  if (count > s->limit - s->bytes.size()) {
    s->failed = true;
    return FALSE;
  }
  // Operators come a few bytes at a time: one copy, not a range insert.
  const size_t at = s->bytes.size();
  s->bytes.resize(at + count);
  std::memcpy(s->bytes.data() + at, data, count);
  return TRUE;
}

}  // namespace

void xl_output_initBuffered(XlOutput* out, XlBufferWriteFn write, void* device, XlStateCache* cache) {
  *out = XlOutput{write, device, XL_SIDE_RENDERER, cache};
}

void xl_output_initPutData(XlOutput* out, XlPutDataSink* sink, XlPutDataFn putData, void* job) {
  *sink = XlPutDataSink{putData, job};
  *out = XlOutput{putDataWrite, sink, XL_SIDE_SPOOL, nullptr};
}

void xl_output_initMemory(XlOutput* out, XlMemorySink* sink, XlSide side, XlStateCache* cache) {
  *out = XlOutput{memoryWrite, sink, side, cache};
}

int xl_write(XlOutput* out, const BYTE* data, DWORD count) {
  if (!out || !out->write) return -1;
  if (count == 0) return 0;
  if (!data) return -1;
  return out->write(out->sink, data, count) ? 0 : -1;
}
