// fuzz-libs: pscore_core
// PPD files as a printer's driver package brings them, read by the host's
// PostScript core driver.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ppd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pscore::Ppd ppd;
  std::string error;
  if (pscore::ParsePpd(reinterpret_cast<const char *>(data), size, &ppd, &error)) {
    for (const pscore::PpdFeature &f : ppd.features) {
      const pscore::PpdFeature *again = ppd.Find(f.keyword);
      if (!again) __builtin_trap();
      (void)f.Find(f.defaultOption);
    }
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
