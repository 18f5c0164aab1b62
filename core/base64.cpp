// Base64 of RFC 4648 for the stored secrets.
#include <array>

#include "core/encipher.h"

namespace {

constexpr char B64CHR[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof(B64CHR) == 65);

constexpr BYTE kBad = 0xFF;

constexpr std::array<BYTE, 128> MakeTable() {
  std::array<BYTE, 128> t{};
  for (auto &v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(B64CHR[i])] = static_cast<BYTE>(i);
  return t;
}
constexpr std::array<BYTE, 128> B64TBL = MakeTable();

BYTE Value(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 128 ? B64TBL[u] : kBad;
}

bool IsSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Capacity for the bytes of textLen characters; the buffer-size function
// adds one for the NUL, so both use this one formula.
long long DecodedCapacity(long long textLen) { return (textLen + 3) / 4 * 3; }

}  // namespace

extern "C" {

int ZSPB64ToBinAndEncryptBuffSize(int n) {
  if (n < 0) return ZSP_ERR_MEMORY;
  return static_cast<int>(DecodedCapacity(n) + 1);
}

int ZSPEncryptAndBinToB64BuffSize(int n) {
  if (n < 0) return ZSP_ERR_MEMORY;
  long long need = (static_cast<long long>(n) + 2) / 3 * 4 + 1;
  return need > 0x7FFFFFFF ? ZSP_ERR_MEMORY : static_cast<int>(need);
}

int ZSPBinToB64(const BYTE *in, int inLen, char *out, int *outLen, int capacity) {
  if (!in || !out || !outLen) return ZSP_ERR_POINTER;
  if (inLen <= 0 || capacity <= 0) return ZSP_ERR_LENGTH;
  *outLen = 0;
  long long need = (static_cast<long long>(inLen) + 2) / 3 * 4 + 1;
  if (capacity < need) return ZSP_ERR_CAPACITY;
  int o = 0;
  int i = 0;
  for (; i + 3 <= inLen; i += 3) {
    DWORD w = DWORD(in[i]) << 16 | DWORD(in[i + 1]) << 8 | in[i + 2];
    out[o++] = B64CHR[w >> 18 & 63];
    out[o++] = B64CHR[w >> 12 & 63];
    out[o++] = B64CHR[w >> 6 & 63];
    out[o++] = B64CHR[w & 63];
  }
  if (int rest = inLen - i; rest > 0) {
    DWORD w = DWORD(in[i]) << 16 | (rest == 2 ? DWORD(in[i + 1]) << 8 : 0);
    out[o++] = B64CHR[w >> 18 & 63];
    out[o++] = B64CHR[w >> 12 & 63];
    out[o++] = rest == 2 ? B64CHR[w >> 6 & 63] : '=';
    out[o++] = '=';
  }
  *outLen = o;
  return ZSP_OK;
}

int ZSPB64ToBin(const char *text, int textLen, BYTE *out, int *outLen, int capacity) {
  if (!text || !out || !outLen) return ZSP_ERR_POINTER;
  if (textLen <= 0 || capacity <= 0) return ZSP_ERR_LENGTH;
  *outLen = 0;
  if (capacity < DecodedCapacity(textLen)) return ZSP_ERR_CAPACITY;

  int o = 0;
  int pos = 0;
  // Next significant character, or 0 at the end of the text.
  auto next = [&]() -> char {
    while (pos < textLen && text[pos] && IsSpace(text[pos])) ++pos;
    if (pos >= textLen || !text[pos]) return 0;
    return text[pos++];
  };
  for (;;) {
    char c[4];
    c[0] = next();
    if (!c[0]) break;
    for (int k = 1; k < 4; ++k) c[k] = next();
    // A whole group: two alphabet characters, then either two more, one
    // and '=', or "==".
    BYTE v[4];
    for (int k = 0; k < 2; ++k)
      if ((v[k] = Value(c[k])) == kBad) return ZSP_ERR_TEXT;
    int padding = 0;
    if (c[2] == '=') {
      if (c[3] != '=') return ZSP_ERR_TEXT;
      padding = 2;
    } else {
      if ((v[2] = Value(c[2])) == kBad) return ZSP_ERR_TEXT;
      if (c[3] == '=') {
        padding = 1;
      } else if ((v[3] = Value(c[3])) == kBad) {
        return ZSP_ERR_TEXT;
      }
    }
    // Bounded by the capacity check above: every group stands on four
    // characters of the text and gives at most three bytes.
    out[o++] = static_cast<BYTE>(v[0] << 2 | v[1] >> 4);
    if (padding < 2) out[o++] = static_cast<BYTE>(v[1] << 4 | v[2] >> 2);
    if (padding < 1) out[o++] = static_cast<BYTE>(v[2] << 6 | v[3]);
    if (padding) {
      if (next()) return ZSP_ERR_TEXT;  // nothing but white space after the padding
      break;
    }
  }
  *outLen = o;
  return ZSP_OK;
}

}  // extern "C"
