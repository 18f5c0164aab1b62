// Typed text and the character-class strings of the resource file: the hex
// list parser, the text check over the tables it makes, and the number parser.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/fw/uifw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  size_t split = data[0] % size;
  std::string list(reinterpret_cast<const char *>(data + 1), split > 0 ? split - 1 : 0);
  BYTE table[64];
  int n = uiComParseHexList(list.c_str(), table, 60);
  std::vector<BYTE> t(table, table + (n > 0 ? n : 0));
  t.insert(t.end(), 4, 0);
  std::string rest(reinterpret_cast<const char *>(data + split), size - split);
  std::u16string text;
  for (unsigned char c : rest) text += char16_t(c);
  WORD flags = static_cast<WORD>(data[size - 1] * 257);
  uiIsStr(text.c_str(), t.data(), t.data(), t.data(), t.data(), flags, data[1] % 8);
  LONG v = 0;
  uiComAtoDW(rest.c_str(), &v);
  return 0;
}
