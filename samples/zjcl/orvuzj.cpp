// The sample printers' ZJCL string library (ORVUZJ.DLL): the command texts
// of the lines the driver's job header writes itself. The printer reads
//   @NLPP=CODE                     pages per sheet (the driver's N-up code)
//   @HOAD=ADDRESS                  the host's address
//   @JOAU=KIND:OWNER:LAYOUT:BIN    the job's owner, with the owner kind, the
//                                  pages per sheet and the input bin
//   @CNAM=NAME                     the computer's name
// Each function fills out (ANSI, NUL-terminated) and sets *size to the
// bytes written with the NUL; 0 when the text does not fit. An owner the
// driver cannot name is "UnknownUser", as the driver names such a user:
// a job is never refused for want of a name.
#include <stdio.h>
#include <string.h>

#include <string>

#include "win/windows.h"

namespace {

int Answer(const std::string &text, LPSTR out, LPDWORD size) {
  if (!out || !size || text.size() + 1 > *size) return 0;
  memcpy(out, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size() + 1);
  return 1;
}

// Names go into a command: only printable ASCII, no ':' or '"' that would
// end a field or the job attribute.
std::string Field(const char16_t *s) {
  std::string r;
  for (; s && *s; ++s) r += (*s >= 0x20 && *s < 0x7F && *s != u':' && *s != u'"') ? char(*s) : '_';
  return r;
}

std::string UserName() {
  WCHAR b[257] = {};
  DWORD n = 257;
  return GetUserNameW(b, &n) ? Field(b) : std::string();
}

std::string ComputerName() {
  WCHAR b[64] = {};
  DWORD n = 64;
  return GetComputerNameW(b, &n) ? Field(b) : std::string();
}

constexpr char kUnknown[] = "UnknownUser";

std::string Owner(WORD kind, const std::string &who, WORD layout, WORD bin) {
  char tail[32];
  snprintf(tail, sizeof tail, ":%u:%u", unsigned(layout), unsigned(bin));
  return "@JOAU=" + std::to_string(kind) + ":" + (who.empty() ? kUnknown : who) + tail;
}

}  // namespace

extern "C" {

DRVEXPORT int QLGetZJCLStringOfNup(WORD code, LPSTR out, LPDWORD size, WORD) {
  return Answer("@NLPP=" + std::to_string(code), out, size);
}

DRVEXPORT int QLGetZJCLStringOfHostAddress(LPSTR out, LPDWORD size, WORD) {
  const std::string host = ComputerName();
  return !host.empty() && Answer("@HOAD=" + host, out, size);
}

// A typed owner (an ID the printer accounts the job to) is sent whole or
// not at all.
DRVEXPORT int QLGetZJCLStringOfJobOwnerFromInputA(WORD kind, LPCSTR owner, WORD layout, WORD bin, LPSTR out,
                                                   LPDWORD size, WORD) {
  std::u16string w;
  for (const char *c = owner; c && *c; ++c) w += char16_t(static_cast<unsigned char>(*c));
  return Answer(Owner(kind, Field(w.c_str()), layout, bin), out, size);
}

// The user at the computer; where both do not fit, the user alone, cut to
// what fits.
DRVEXPORT int QLGetZJCLStringOfJobOwnerStringFromUserHostName(WORD kind, WORD layout, WORD bin, LPSTR out,
                                                               LPDWORD size, WORD) {
  if (!out || !size) return 0;
  const std::string user = UserName(), host = ComputerName();
  std::string text = Owner(kind, host.empty() || user.empty() ? user : user + "@" + host, layout, bin);
  if (text.size() + 1 > *size) {
    const size_t rest = Owner(kind, "", layout, bin).size() - strlen(kUnknown);
    if (rest + 2 > *size) return 0;
    text = Owner(kind, user.substr(0, *size - 1 - rest), layout, bin);
  }
  return Answer(text, out, size);
}

DRVEXPORT int QLGetZJCLStringOfHostNameEx(WORD, LPSTR out, LPDWORD size, void *, WORD) {
  const std::string host = ComputerName();
  return !host.empty() && Answer("@CNAM=" + host, out, size);
}

}  // extern "C"
