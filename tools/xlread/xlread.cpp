// The PCL XL reader: checks a printer file and tells what it prints.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/xlread/printerfile.h"

int main(int argc, char **argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::printf(
        "usage: xlread PRINTERFILE\n\n"
        "Reads a printer file as printjob writes it (PJL, the PCL XL stream header,\n"
        "the stream), checks that it is well formed and lists its pages, colour\n"
        "spaces, images and texts. Exits 1 with the first fault.\n");
    return argc == 2 ? 0 : 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "xlread: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream s;
  s << in.rdbuf();
  xlread::PrinterFile f = xlread::ReadPrinterFile(s.str());
  std::fputs(xlread::Describe(f).c_str(), stdout);
  if (!f.ok) {
    std::fprintf(stderr, "xlread: %s: %s\n", argv[1], f.error.c_str());
    return 1;
  }
  return 0;
}
