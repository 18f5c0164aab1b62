// The registry calls with names already in UTF-16, shared by the W and A
// forms, and the Windows size protocols for what they return.
#pragma once

#include <string>
#include <string_view>

#include "regdb.h"

namespace reg {

LONG OpQueryValue(HKEY h, std::u16string_view name, DWORD *type, std::string *data);
LONG OpSetValue(HKEY h, std::u16string_view name, DWORD type, const BYTE *data, size_t size);
LONG OpEnumKey(HKEY h, DWORD index, KeyInfo *out);
LONG OpEnumValue(HKEY h, DWORD index, ValueRow *out);

// Copies n bytes to out when *pcb holds them: ERROR_MORE_DATA otherwise.
// *pcb always gets n; out NULL only asks for the size.
LONG PutBytes(const void *src, size_t n, LPBYTE out, LPDWORD pcb);
// Copies a name of n units plus a NUL: on success *pcch gets n; when it does
// not fit, ERROR_MORE_DATA and *pcch gets n + 1, the size to ask for.
template <class Ch>
LONG PutName(const Ch *src, size_t n, Ch *out, LPDWORD pcch) {
  if (!out || !pcch) return ERROR_INVALID_PARAMETER;
  if (n >= kMaxDword || *pcch < n + 1) {
    *pcch = n >= kMaxDword ? kMaxDword : DWORD(n + 1);
    return ERROR_MORE_DATA;
  }
  for (size_t i = 0; i < n; ++i) out[i] = src[i];
  out[n] = 0;
  *pcch = DWORD(n);
  return ERROR_SUCCESS;
}

inline void PutTime(uint64_t t, PFILETIME out) {
  if (!out) return;
  out->dwLowDateTime = DWORD(t);
  out->dwHighDateTime = DWORD(t >> 32);
}

inline bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace reg
