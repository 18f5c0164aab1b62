// fuzz-libs: orvupscommon
// Serialised job-information images as they arrive in the print stream.
#include <vector>

#include "jobinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvps::JobInfoTable t;
  std::vector<uint8_t> img(data, data + size);
  if (t.ApplyImage(img.data(), img.size())) {
    std::vector<uint8_t> again(t.SerializedSize());
    t.Serialize(again.data(), again.size());
    kvps::JobInfoTable u;
    if (!u.ApplyImage(again.data(), again.size())) __builtin_trap();
    for (int id = 1; id <= kvps::kJobInfoItems; ++id) (void)t.GetText(id);
  }
  return 0;
}
