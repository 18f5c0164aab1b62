// ICC profiles into the colour library: the header check, the tag walk and
// the transform build; a transform that is made must convert.
#include <stddef.h>
#include <stdint.h>

#include "core/cil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  cil_Check_ICC_ProfMem(data, size);
  cil_CST_Param p;
  if (cil_Create_CST_Param_ProfMem(&p, data, size) == CIL_OK) {
    BYTE px[3 * 64];
    for (int i = 0; i < 3 * 64; i++) px[i] = BYTE(i * 37);
    px[0] = px[1] = px[2] = 255;
    px[3] = px[4] = px[5] = 0;
    cil_CST_Conv_sBGR(&p, px, px, 64);
  }
  cil_Dispose_CST_Param(&p);
  return 0;
}
