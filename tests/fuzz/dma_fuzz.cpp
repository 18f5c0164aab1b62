// Reads and writes of arbitrary IDs over arbitrary blocks, in both builds of
// the access by ID. Blocks are heap copies of exactly their length, so any
// access past them is caught.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "dma.h"

namespace {

struct In {
  const uint8_t *p;
  size_t n;
  uint16_t u16() {
    uint16_t v = 0;
    if (n >= 2) {
      memcpy(&v, p, 2);
      p += 2;
      n -= 2;
    }
    return v;
  }
  uint8_t u8() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::vector<uint8_t> take(size_t k) {
    k = k < n ? k : n;
    std::vector<uint8_t> v(p, p + k);
    p += k;
    n -= k;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  In in{data, size};
  WORD id = in.u16();
  uint8_t mode = in.u8();
  WORD type = in.u8();
  WORD vsize = in.u16();
  bool app = mode & 2, plain = mode & 4;
  std::vector<uint8_t> value = in.take(vsize);  // exactly as long as the size passed
  vsize = static_cast<WORD>(value.size());
  std::vector<uint8_t> dm, pd;
  if (plain) {
    // The plain entry points take whole blocks.
    dm.assign(app ? DMAA_FULL_SIZE : VRD_FULL_SIZE, 0);
    pd.assign(app ? DMAA_PRINTERDATA_SIZE : DDM_PRINTERDATA_SIZE, 0);
    std::vector<uint8_t> fill = in.take(dm.size() + pd.size());
    for (size_t i = 0; i < fill.size(); ++i) (i < dm.size() ? dm[i] : pd[i - dm.size()]) = fill[i];
  } else {
    dm = in.take(in.u16());
    pd = in.take(in.n);
  }
  const void *ref = value.data();
  const void *refRef = &ref;
  const void *arg = (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) ? refRef : (value.empty() ? nullptr : ref);
  // The value cell of a write is read for as many bytes as the size passed.
  if (type != DDM_TYPE_STRING && type != DDM_TYPE_FONT && value.size() < 4) {
    value.resize(4, 0);
    ref = value.data();
    arg = ref;
  }
  void *d = dm.empty() || (mode & 8) ? nullptr : dm.data();
  void *p = pd.empty() || (mode & 16) ? nullptr : pd.data();
  DMA_BLOCKS b{d, static_cast<DWORD>(dm.size()), p, static_cast<DWORD>(pd.size())};
  WORD t = 0, s16 = 0, blk = 0;
  DWORD s = 0;
  uint32_t cell = 0;
  if (mode & 1) {
    if (app) plain ? dmaA_SetValue(id, d, p, type, vsize, arg) : dmaA_SetValueInBlocks(id, &b, type, vsize, arg);
    else plain ? dma_SetValue(id, d, p, type, vsize, arg) : dma_SetValueInBlocks(id, &b, type, vsize, arg);
  }
  if (app) plain ? dmaA_GetValue(id, d, p, &t, &s16, &cell, &blk) : dmaA_GetValueInBlocks(id, &b, &t, &s16, &cell, &blk);
  else plain ? dma_GetValue(id, d, p, &t, &s, &cell, &blk) : dma_GetValueInBlocks(id, &b, &t, &s, &cell, &blk);
  return 0;
}
