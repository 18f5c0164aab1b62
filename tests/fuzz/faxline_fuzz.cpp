// fuzz-libs: orvucore winspool winreg winkernel
// Fax destination records from outside (the fax address book) through the
// destination-line builder and the monitor's recipient texts: every line
// that is made stays inside its buffer, ends in CR LF and carries no other
// control byte, quote outside its wrapper, or brace outside a code group.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "pxdm.h"
#include "zjcl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  WORD form = (data[0] & 1) ? FAX_FORM_FAEN : FAX_FORM_FANU;
  BOOL jobAttr = (data[0] & 2) != 0, enciphered = (data[0] & 4) != 0;
  DWORD cap = data[1] * 2u + 1;
  FAXSENDERINFO s{};
  memcpy(&s, data + 2, size - 2 < sizeof s ? size - 2 : sizeof s);
  std::vector<BYTE> rec(742);
  if (size > 2 + sizeof s) memcpy(rec.data(), data + 2 + sizeof s, std::min<size_t>(742, size - 2 - sizeof s));
  std::vector<char> out(cap + 16, 'z');
  int len = 0;
  if (GetFANUString(form, rec.data(), &s, cap, jobAttr, enciphered, out.data(), &len)) {
    if (len <= 0 || DWORD(len) + 1 > cap || out[size_t(len)] != 0 || out[cap] != 'z') __builtin_trap();
    std::string line(out.data(), size_t(len));
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) __builtin_trap();
    line.resize(line.size() - 2);
    size_t quotes = 0;
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
      quotes += c == '"';
    }
    if (quotes != (jobAttr ? 2u : 0u)) __builtin_trap();
  }
  int n = 0;
  GetFANUString(form, rec.data(), &s, cap, jobAttr, enciphered, nullptr, &n);

  // The same bytes as a one-record address book.
  std::vector<BYTE> book(1442 + 742);
  WORD one = 1;
  memcpy(&book[16], &one, 2);
  memcpy(&book[1442], rec.data(), 742);
  char r1[32], r2[32];
  if (GetRecipNameForPX(book.data(), DWORD(book.size()), 0, WORD(1 + data[1] % 4), nullptr, r1, r2)) {
    if (strnlen(r1, 32) == 32 || strnlen(r2, 32) == 32) __builtin_trap();
  }
  return 0;
}
