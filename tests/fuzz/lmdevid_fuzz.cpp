// fuzz-libs: orvulm2 winkernel
// Device-ID text: its fields, the emulation list, and the Base64 status
// block decoded and evaluated as a printer's answer would be.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "langmon/backchannel/lmback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy, so that a read past the count is caught.
  std::vector<char> text(data, data + size);
  const char *t = text.empty() ? nullptr : text.data();
  LmDeviceIdFields f;
  LmScanDeviceId(t, size, &f);
  LmDeviceIdComplete(t ? t : "", size);
  DWORD emu[3];
  LmEmulationInfo(f.cmd, f.cmdLen, emu);
  char field[32];
  LmCopyField32(field, f.mfg, f.mfgLen);
  LmCopyField32(field, f.mdl, f.mdlLen);
  LmModelClassOf(f.mdl, f.mdlLen);
  LmStatusBlock b;
  LmBlockEval e;
  if (f.sts && LmDecodeStatusBlock(f.sts, f.stsLen, &b)) {
    LmEvalStatusBlock(&b, TRUE, &e);
    LmEvalStatusBlock(&b, FALSE, &e);
  }
  // The same bytes as a raw block, so every field value is reached.
  if (size >= LM_STS_BYTES) {
    char enc[LM_STS_TEXT + 1];
    LmEncodeStatusBlock(data, enc);
    if (!LmDecodeStatusBlock(enc, LM_STS_TEXT, &b)) __builtin_trap();
    BYTE again[LM_STS_BYTES];
    LmPackStatusBlock(&b, again);
    if (memcmp(again, data, LM_STS_BYTES) != 0) __builtin_trap();
    LmEvalStatusBlock(&b, TRUE, &e);
    DWORD w[3];
    LmPrinterStatusOfState(e.state, w, nullptr);
  }
  return 0;
}
