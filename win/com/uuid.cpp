// The RPC run-time's UUID functions: random UUIDs and their text form.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win/rpcdce.h"

namespace {

// Creates random UUIDs and converts them to and from the 36-character text form. The A and W entry
// points share Format and Parse, so both character widths follow the same rules. Strings handed
// out are malloc blocks that the caller gives back through RpcStringFreeA or RpcStringFreeW.
constexpr size_t kTextChars = 36;

void Format(const UUID &u, char out[kTextChars + 1]) {
  std::snprintf(out, kTextChars + 1, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(u.Data1),
                unsigned(u.Data2), unsigned(u.Data3), u.Data4[0], u.Data4[1], u.Data4[2], u.Data4[3], u.Data4[4],
                u.Data4[5], u.Data4[6], u.Data4[7]);
}

int HexValue(unsigned c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// text holds at least kTextChars units (checked by the callers' NUL scan).
template <typename Ch>
RPC_STATUS Parse(const Ch *text, UUID *uuid) {
  // A null text is not an error: it yields the nil UUID.
  if (!uuid) return RPC_S_INVALID_ARG;
  if (!text) {
    std::memset(uuid, 0, sizeof *uuid);
    return RPC_S_OK;
  }
  // The scan gives up after 37 units, so an overlong text is rejected without being read to its
  // end.
  size_t len = 0;
  while (len <= kTextChars && text[len]) ++len;
  if (len != kTextChars) return RPC_S_INVALID_STRING_UUID;
  // The bytes are collected here first, so *uuid is unchanged when the text turns out to be
  // invalid.
  BYTE b[16];
  size_t n = 0;
  for (size_t i = 0; i < kTextChars;) {
    // The groups have 8, 4, 4, 4 and 12 digits, all even, so a digit pair never straddles a
    // hyphen.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != Ch('-')) return RPC_S_INVALID_STRING_UUID;
      ++i;
      continue;
    }
    int hi = HexValue(unsigned(text[i])), lo = HexValue(unsigned(text[i + 1]));
    if (hi < 0 || lo < 0) return RPC_S_INVALID_STRING_UUID;
    b[n++] = BYTE(hi << 4 | lo);
    i += 2;
  }
  // The text has the most significant byte first: "12345678" gives 0x12345678 on any byte order.
  uuid->Data1 = DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
  uuid->Data2 = WORD(b[4] << 8 | b[5]);
  uuid->Data3 = WORD(b[6] << 8 | b[7]);
  std::memcpy(uuid->Data4, b + 8, 8);
  return RPC_S_OK;
}

}  // namespace

extern "C" {

RPC_STATUS WINAPI UuidCreate(UUID *uuid) {
  if (!uuid) return RPC_S_INVALID_ARG;
  BYTE b[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on until all 16 are there.
  while (got < sizeof b) {
    ssize_t r = getrandom(b + got, sizeof b - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return RPC_S_UUID_NO_ADDRESS;
    }
    got += size_t(r);
  }
  // Fixed bits replace random ones: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in b[8].
  b[6] = BYTE((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = BYTE((b[8] & 0x3F) | 0x80);  // variant 10
  uuid->Data1 = DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
  uuid->Data2 = WORD(b[4] << 8 | b[5]);
  uuid->Data3 = WORD(b[6] << 8 | b[7]);
  std::memcpy(uuid->Data4, b + 8, 8);
  return RPC_S_OK;
}

RPC_STATUS WINAPI UuidCreateNil(UUID *uuid) {
  if (!uuid) return RPC_S_INVALID_ARG;
  std::memset(uuid, 0, sizeof *uuid);
  return RPC_S_OK;
}

// A null pointer counts as nil.
int WINAPI UuidIsNil(UUID *uuid, RPC_STATUS *status) {
  if (status) *status = RPC_S_OK;
  if (!uuid) return 1;
  static const UUID kNil = {};
  return std::memcmp(uuid, &kNil, sizeof kNil) == 0;
}

RPC_STATUS WINAPI UuidToStringA(const UUID *uuid, RPC_CSTR *out) {
  if (!uuid || !out) return RPC_S_INVALID_ARG;
  *out = nullptr;
  auto *s = static_cast<unsigned char *>(std::malloc(kTextChars + 1));
  if (!s) return RPC_S_OUT_OF_MEMORY;
  Format(*uuid, reinterpret_cast<char *>(s));
  *out = s;
  return RPC_S_OK;
}

RPC_STATUS WINAPI UuidToStringW(const UUID *uuid, RPC_WSTR *out) {
  if (!uuid || !out) return RPC_S_INVALID_ARG;
  *out = nullptr;
  auto *s = static_cast<WCHAR *>(std::malloc((kTextChars + 1) * sizeof(WCHAR)));
  if (!s) return RPC_S_OUT_OF_MEMORY;
  char text[kTextChars + 1];
  Format(*uuid, text);
  // The bound includes kTextChars, so the NUL is copied as well.
  for (size_t i = 0; i <= kTextChars; ++i) s[i] = WCHAR(static_cast<unsigned char>(text[i]));
  *out = s;
  return RPC_S_OK;
}

RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR text, UUID *uuid) { return Parse(text, uuid); }
RPC_STATUS WINAPI UuidFromStringW(RPC_WSTR text, UUID *uuid) { return Parse(text, uuid); }

// The caller's pointer is cleared, so freeing the same variable again does nothing.
RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR *text) {
  if (!text) return RPC_S_INVALID_ARG;
  std::free(*text);
  *text = nullptr;
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcStringFreeW(RPC_WSTR *text) {
  if (!text) return RPC_S_INVALID_ARG;
  std::free(*text);
  *text = nullptr;
  return RPC_S_OK;
}

}  // extern "C"
