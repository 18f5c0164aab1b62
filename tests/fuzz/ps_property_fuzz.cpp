// fuzz-libs: orvupsfunc
// Property records read back from spool data.
#include <cstddef>
#include <cstdint>

#include "builtins.h"
#include "memblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  // The same bytes as a printer's feature-keyword list.
  kvps::FindFeatureKeyword(data, size, "KVHardDisk");
  if (!kvps::PropertyHandler::IsProperty(text, size)) return 0;
  kvps::PropertyRecord r;
  if (kvps::PropertyHandler::ReadProperty(text, size, &r) == S_OK) {
    volatile uint8_t sink = 0;
    for (DWORD i = 0; i < r.size; ++i) sink = sink ^ r.data[i];
    kvps::MemBlockFree(r.data);
  }
  return 0;
}
