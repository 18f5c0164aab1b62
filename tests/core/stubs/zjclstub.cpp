// A stand-in for the maker's ZJCL string library: each function answers
// with a recognisable command text built from its arguments and records
// the call, so tests see what the header writer passed.
#include <stdio.h>
#include <string.h>

#include <string>

#include "win/windef.h"

namespace {
std::string g_log;
std::string g_refuse;
std::string g_owner;  // replaces the owner text in answers when set

int answer(const char *fn, const std::string &text, LPSTR out, LPDWORD size) {
  g_log += std::string(fn) + "(" + text + ");";
  if (g_refuse == fn || !out || !size || *size == 0) return 0;
  size_t n = text.size() < *size - 1 ? text.size() : *size - 1;
  memcpy(out, text.data(), n);
  out[n] = 0;
  *size = static_cast<DWORD>(n + 1);
  return 1;
}
}  // namespace

extern "C" {

DRVEXPORT void zjclstub_Reset(void) {
  g_log.clear();
  g_refuse.clear();
  g_owner.clear();
}
DRVEXPORT const char *zjclstub_Log(void) { return g_log.c_str(); }
DRVEXPORT void zjclstub_Refuse(const char *fn) { g_refuse = fn ? fn : ""; }
DRVEXPORT void zjclstub_SetOwnerAnswer(const char *text) { g_owner = text ? text : ""; }

DRVEXPORT int QLGetZJCLStringOfNup(WORD code, LPSTR out, LPDWORD size, WORD) {
  return answer("Nup", "@NLPP=" + std::to_string(code), out, size);
}
DRVEXPORT int QLGetZJCLStringOfHostAddress(LPSTR out, LPDWORD size, WORD) {
  return answer("HostAddress", "@HOAD=192.0.2.7", out, size);
}
DRVEXPORT int QLGetZJCLStringOfJobOwnerFromInputA(WORD kind, LPCSTR owner, WORD layout, WORD bin, LPSTR out,
                                                   LPDWORD size, WORD) {
  std::string o = g_owner.empty() ? std::string(owner ? owner : "") : g_owner;
  return answer("OwnerFromInput",
                "@JOAU=" + std::to_string(kind) + "," + o + "," + std::to_string(layout) + "," + std::to_string(bin),
                out, size);
}
DRVEXPORT int QLGetZJCLStringOfJobOwnerStringFromUserHostName(WORD kind, WORD layout, WORD bin, LPSTR out,
                                                               LPDWORD size, WORD) {
  return answer("OwnerUserHost",
                "@JOAU=" + std::to_string(kind) + ",user@host," + std::to_string(layout) + "," + std::to_string(bin),
                out, size);
}
DRVEXPORT int QLGetZJCLStringOfHostNameEx(WORD value, LPSTR out, LPDWORD size, void *, WORD) {
  return answer("HostName", "@CNAM=HOST" + std::to_string(value), out, size);
}

}  // extern "C"
