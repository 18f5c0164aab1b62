// Status blocks packed by the tests as the printer sends them.
#pragma once

#include <string>

#include "langmon/backchannel/lmback.h"

namespace lm2test {

// The block's 60 Base64 characters.
inline std::string Sts(const LmStatusBlock &b) {
  BYTE raw[LM_STS_BYTES];
  LmPackStatusBlock(&b, raw);
  char text[LM_STS_TEXT + 1];
  LmEncodeStatusBlock(raw, text);
  return text;
}

inline WORD Tray(DWORD state, DWORD level, DWORD media, DWORD size) {
  return WORD(state << 14 | level << 12 | media << 7 | size);
}

}  // namespace lm2test
