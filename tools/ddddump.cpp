// ddddump: lists a model file, its linked file beside it and the strings
// of the resource DLLs beside them.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/resstr.h"
#include "tools/dddc.h"
#include "tools/readfile.h"
#include "win/windows.h"

// Reads the model, then the linked file its header names, opens both as in-memory images and
// writes one listing to stdout. Messages about failures go to stderr, so redirected output holds
// only the listing. The exit code is 0 for success or help, 1 for an unreadable or unopenable
// model and 2 for wrong usage.
int main(int argc, char **argv) {
  if (argc != 2 || !strcmp(argv[1], "--help")) {
    fputs("usage: ddddump MODEL.DDD\nLists the header, the printer-information keys and every record of every\n"
          "category, strings decoded (resource DLLs are looked up beside the model).\n",
          argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  std::string path = argv[1];
  char real[4096];
  if (realpath(path.c_str(), real)) path = real;
  size_t slash = path.rfind('/');
  // A model directly under the root gives an empty dir, which still works because the later joins
  // add the separator.
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string why;
  std::vector<char> main;
  if (!tools::ReadWholeFile(path, &main, &why)) {
    fprintf(stderr, "ddddump: cannot read %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  // The model's directory plays the driver directory, in the host's form
  // for a folder outside its root.
  std::u16string wdir = u"\\\\?\\unix";
  // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (char c : dir) wdir += c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c));
  resource_startToUse(nullptr, (wdir + u"\\ddddump").c_str());
  std::vector<char> linked;
  if (main.size() >= DDD_HEADER_SIZE) {
    // strnlen stops at 64 because a name filling the field has no terminator.
    std::string name(main.data() + DDD_OFF_LINKED, strnlen(main.data() + DDD_OFF_LINKED, 64));
    if (!name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos) {
      // A failed read here is only reported; the listing goes on.
      if (!tools::ReadWholeFile(dir + "/" + name, &linked, &why)) fprintf(stderr, "ddddump: linked file %s: %s\n", name.c_str(), why.c_str());
    }
  }
  DDDFILE m = {}, l = {};
  WORD rc = ddd_OpenImage(main.data(), main.size(), linked.empty() ? nullptr : linked.data(), linked.size(), &m, &l);
  if (rc) {
    fprintf(stderr, "ddddump: %s: cannot open the model (%u)\n", argv[1], rc);
    return 1;
  }
  std::string text = ddddump::List(&m, &l);
  // Writing by length keeps any zero bytes from cutting the listing short.
  fwrite(text.data(), 1, text.size(), stdout);
  ddd_CloseFile(&m, &l);
  resource_finishToUse();
  return 0;
}
