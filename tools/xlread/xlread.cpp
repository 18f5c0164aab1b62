// The PCL XL reader: checks a printer file and tells what it prints.
#include <cstdio>
#include <string>

#include "tools/readfile.h"
#include "tools/xlread/printerfile.h"

int main(int argc, char **argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::printf(
        "usage: xlread PRINTERFILE\n\n"
        "Reads a printer file as printjob writes it (PJL, the PCL XL stream header,\n"
        "the stream), checks that it is well formed and lists its pages, colour\n"
        "spaces, images and texts. Exits 1 with the first fault.\n");
    // With two arguments counted, only --help leads here, and that is a success; a wrong argument
    // count exits with 2, apart from the 1 for faults.
    return argc == 2 ? 0 : 2;
  }
  std::string bytes, why;
  if (!tools::ReadWholeFile(argv[1], &bytes, &why)) {
    std::fprintf(stderr, "xlread: cannot read %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  xlread::PrinterFile f = xlread::ReadPrinterFile(bytes);
  // Printed before ok is tested, so the pages read ahead of a fault still show; the fault itself
  // goes to stderr.
  std::fputs(xlread::Describe(f).c_str(), stdout);
  if (!f.ok) {
    std::fprintf(stderr, "xlread: %s: %s\n", argv[1], f.error.c_str());
    return 1;
  }
  return 0;
}
