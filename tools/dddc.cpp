// dddc: compiles a model description into its model files.
#include <stdio.h>
#include <string.h>

#include <fstream>

#include "tools/dddc.h"
#include "tools/readfile.h"

// Exit codes are 0 for success or help, 1 when reading, compiling or writing fails, and 2 for
// wrong arguments. Errors go to stderr, help that was asked for to stdout.
int main(int argc, char **argv) {
  std::string outDir = ".", src;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
      fputs(dddc::HelpText(), stdout);
      return 0;
    }
    if (!strcmp(argv[i], "-o") && i + 1 < argc) {
      outDir = argv[++i];
    } else if (src.empty()) {
      src = argv[i];
    } else {
      fputs(dddc::HelpText(), stderr);
      return 2;
    }
  }
  if (src.empty()) {
    fputs(dddc::HelpText(), stderr);
    return 2;
  }
  std::string text, why;
  if (!tools::ReadWholeFile(src, &text, &why)) {
    fprintf(stderr, "dddc: cannot read %s: %s\n", src.c_str(), why.c_str());
    return 1;
  }
  size_t slash = src.rfind('/');
  // Blobs are looked up beside the source. For /m.txt this gives an empty base, and joining it
  // with "/" still reaches the root folder.
  std::string base = slash == std::string::npos ? "." : src.substr(0, slash);
  std::vector<dddc::OutputFile> files;
  std::string err;
  if (!dddc::Compile(text, base, &files, &err)) {
    fprintf(stderr, "%s: %s\n", src.c_str(), err.c_str());
    return 1;
  }
  // Files are written only after the whole compile succeeded; a write that fails leaves the
  // earlier ones in place.
  for (const auto &f : files) {
    std::string path = outDir + "/" + f.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) {
      fprintf(stderr, "dddc: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
