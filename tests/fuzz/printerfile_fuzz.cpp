// fuzz-libs:
// fuzz-sources: tools/xlread/xlreader.cpp tools/xlread/printerfile.cpp spool/recomp_decode.cpp
// Printer files read by the PCL XL reader: any bytes are read or refused
// with a reason, and nothing is read outside them.
#include <cstdint>
#include <string>

#include "tools/xlread/printerfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  // Half the inputs get a valid wrapper, so the stream itself is reached.
  std::string bytes(reinterpret_cast<const char *>(data), size);
  if (size && (data[0] & 1))
    bytes = "\x1b%-12345X) HP-PCL XL;2;1;\n" + bytes.substr(1) + "\x1b%-12345X";
  xlread::PrinterFile f = xlread::ReadPrinterFile(bytes);
  if (!f.ok && f.error.empty()) __builtin_trap();
  (void)xlread::Describe(f);
  return 0;
}
