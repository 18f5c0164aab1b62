// fuzz-libs: orvupsm_core
// Sections of the option-override file, and job texts, as an administrator
// or an application gives them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "override.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static kvps::OptionOverrides ov;
  ov.LoadSection(reinterpret_cast<const char *>(data), size);
  ov.Find("$JobType");
  ov.Find("KVHardDisk");
  char product[64];
  kvps::FindPpdProduct(reinterpret_cast<const char *>(data), size, product, sizeof product);
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  uint32_t flags = size >= 4 ? uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2] : 0xE000F;
  kvps::CheckJobText(text.c_str(), flags, size % 5, int(size % 40));
  return 0;
}
