// fuzz-libs: orvucore wingdi winuser winkernel
// fuzz-sources: ui/overlay.cpp
// The renderer's header/footer block and placement geometry from any bytes.
#include <cstring>

#include "ui/overlay.h"

using namespace orvu::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  (void)HeaderFooterLines(data, size, u" page");
  if (size >= 24) {
    float f[4];
    int16_t angle;
    uint16_t code;
    int32_t index;
    memcpy(f, data, 16);
    memcpy(&angle, data + 16, 2);
    memcpy(&code, data + 18, 2);
    memcpy(&index, data + 20, 4);
    WmlMatrix m;
    if (wml_create_wmc(f[0], f[1], f[2], f[3], angle, data[0] % 3, code, &m) >= 0) {
      WmlPoint p{f[2], f[3]}, out;
      (void)wml_transPos(&m, &p, index, &out);
    }
  }
  return 0;
}
