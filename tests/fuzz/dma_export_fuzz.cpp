// fuzz-libs: orvudma_exports orvudma_app winkernel
// The settings access library's exports over arbitrary contexts, blocks,
// DmaIDs, sizes, strings, fonts and per-user blocks. Every caller buffer is
// a heap block of exactly the size declared, so that a read or write past
// it is caught.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>

#include <algorithm>
#include <vector>

// dma.h names the driver build dma_GetValue; the library exports the
// application build under that name.
#define dma_GetValue dma_GetValueDriverBuild
#define dma_SetValue dma_SetValueDriverBuild
#include "dma.h"
#undef dma_GetValue
#undef dma_SetValue
#include "dma/dma_export.h"

extern "C" WORD dma_GetValue(WORD, void *, void *, WORD *, WORD *, void *, WORD *);
extern "C" WORD dma_SetValue(WORD, void *, void *, WORD, DWORD, const void *);

namespace {

// Mostly IDs near the conversion ranges, so that most calls reach a setting.
WORD PickDmaId(FuzzedDataProvider &in) {
  static constexpr WORD kStarts[] = {0x0001, 0x0101, 0x0130, 0x0160, 0x0190, 0x1001, 0x01C1,
                                     0x0201, 0x0301, 0x0381, 0x0401, 0x0501, 0x9001};
  if (in.ConsumeBool()) return in.ConsumeIntegral<WORD>();
  return WORD(kStarts[in.ConsumeIntegralInRange<size_t>(0, std::size(kStarts) - 1)] +
              in.ConsumeIntegralInRange<WORD>(0, 0x50));
}

DWORD PickSize(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return 0;
    case 1: return in.ConsumeIntegralInRange<DWORD>(0, 64);
    case 2: return in.ConsumeIntegralInRange<DWORD>(0, 600);
    default: return in.ConsumeIntegral<DWORD>();
  }
}

void PutHeader(std::vector<BYTE> &dm) {
  const WORD fields[][2] = {{36, DMAA_PUBLIC_SIZE}, {38, DMAA_DEVMODE_SIZE - DMAA_PUBLIC_SIZE},
                            {DMAA_PUBLIC_SIZE, VRD_STRUCT_VERSION}};
  for (const auto &f : fields) memcpy(dm.data() + f[0], &f[1], 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<BYTE> dm(DMAA_FULL_SIZE), pd(DMAA_PRINTERDATA_SIZE);
  for (std::vector<BYTE> *b : {&dm, &pd}) {
    std::vector<BYTE> seed = in.ConsumeBytes<BYTE>(in.ConsumeIntegralInRange<size_t>(0, b->size()));
    std::copy(seed.begin(), seed.end(), b->begin());
  }
  if (in.ConsumeBool()) PutHeader(dm);

  DmaContext ctx;
  std::vector<BYTE> head = in.ConsumeBytes<BYTE>(offsetof(DmaContext, dwDevmode));
  head.resize(offsetof(DmaContext, dwDevmode));
  memcpy(&ctx, head.data(), head.size());
  // The blocks attached for this input; now and then a reference that names
  // nothing, or a block one byte short.
  DWORD dmBytes = in.ConsumeIntegralInRange<int>(0, 15) ? DWORD(dm.size()) : DWORD(dm.size() - 1);
  DWORD dmRef = DMA_AttachBlock(dm.data(), dmBytes), pdRef = DMA_AttachBlock(pd.data(), DWORD(pd.size()));
  ctx.dwDevmode = in.ConsumeIntegralInRange<int>(0, 7) ? dmRef : in.ConsumeBool() ? 0 : in.ConsumeIntegral<DWORD>();
  ctx.dwPrinterData = in.ConsumeIntegralInRange<int>(0, 7) ? pdRef : 0;
  DmaContext *c = in.ConsumeIntegralInRange<int>(0, 15) ? &ctx : nullptr;
  BYTE *rawDm = ctx.dwDevmode == dmRef && dmBytes == dm.size() ? dm.data() : nullptr;
  BYTE *rawPd = ctx.dwPrinterData == pdRef ? pd.data() : nullptr;

  for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
    WORD id = PickDmaId(in);
    DWORD n = PickSize(in);
    bool none = in.ConsumeIntegralInRange<int>(0, 7) == 0;  // a missing buffer now and then
    std::vector<char> buf(n < 4096 ? n : 4096);
    DWORD sizeInOut = n;
    switch (in.ConsumeIntegralInRange<int>(0, 10)) {
      case 0: {
        DWORD v = 0;
        DMA_GetValue(c, id, none ? nullptr : &v);
        break;
      }
      case 1: DMA_SetValue(c, id, in.ConsumeIntegral<DWORD>()); break;
      case 2:
        // The buffer is as large as the size said, up to what was allocated.
        sizeInOut = DWORD(buf.size());
        if (in.ConsumeBool()) sizeInOut = 0;
        DMA_GetStringData(c, id, none ? nullptr : buf.data(), &sizeInOut);
        break;
      case 3: {
        std::vector<char> text = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<size_t>(0, 300));
        if (in.ConsumeBool()) text.push_back(0);
        DWORD declared = in.ConsumeBool() ? DWORD(text.size()) : n;
        // Never more declared than is there, except sizes beyond every field,
        // which must be refused before the text is read.
        if (declared > text.size() && declared <= 4096) text.resize(declared, 0);
        DMA_SetStringData(c, id, none || text.empty() ? nullptr : text.data(), declared);
        break;
      }
      case 4: {
        LOGFONTA *lf = new LOGFONTA;
        sizeInOut = in.ConsumeBool() ? DWORD(sizeof *lf) : n % 80;
        if (sizeInOut > sizeof *lf) sizeInOut = sizeof *lf;
        DMA_GetLogFontData(c, id, none ? nullptr : lf, &sizeInOut);
        delete lf;
        break;
      }
      case 5: {
        std::vector<BYTE> raw = in.ConsumeBytes<BYTE>(sizeof(LOGFONTA));
        raw.resize(sizeof(LOGFONTA));
        LOGFONTA lf;
        memcpy(&lf, raw.data(), sizeof lf);
        DMA_SetLogFontData(c, id, none ? nullptr : &lf, in.ConsumeBool() ? DWORD(sizeof lf) : n);
        break;
      }
      case 6: {
        std::vector<BYTE> out(DMA_USERSETTING_SIZE);
        sizeInOut = in.ConsumeBool() ? DWORD(out.size()) : n % 600;
        if (sizeInOut > out.size()) sizeInOut = DWORD(out.size());
        DMA_GetUserSettingInfo(c, none ? nullptr : out.data(), &sizeInOut);
        break;
      }
      case 7: {
        std::vector<BYTE> blk = in.ConsumeBytes<BYTE>(DMA_USERSETTING_SIZE);
        blk.resize(DMA_USERSETTING_SIZE);
        if (in.ConsumeBool()) {
          WORD version = in.ConsumeIntegralInRange<WORD>(1, 3);
          memcpy(blk.data(), &version, 2);
        }
        DMA_SetUserSettingInfo(c, none ? nullptr : blk.data(), 0);
        break;
      }
      case 8: {
        WORD type = 0, got = 0, block = 0;
        DWORD cell = 0;
        dma_GetValue(in.ConsumeIntegral<WORD>(), rawDm, rawPd, &type, &got, &cell, &block);
        break;
      }
      default: {
        // Strings and fonts are passed by reference to a reference; give
        // every type a referenced block large enough for any field.
        std::vector<BYTE> value = in.ConsumeBytes<BYTE>(300);
        value.resize(300);
        const BYTE *ref = value.data();
        DWORD plain = 0;
        memcpy(&plain, value.data(), 4);
        WORD type = in.ConsumeIntegralInRange<WORD>(0, 11);
        DWORD sz = n % 301;
        const void *arg = (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) ? static_cast<const void *>(&ref)
                                                                             : static_cast<const void *>(&plain);
        dma_SetValue(in.ConsumeIntegral<WORD>(), rawDm, rawPd, type, sz, arg);
        break;
      }
    }
  }
  DMA_DetachBlock(dmRef);
  DMA_DetachBlock(pdRef);
  return 0;
}
