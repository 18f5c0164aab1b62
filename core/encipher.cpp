// The scramble of stored secrets and the operations that pair it with
// Base64. The key is fixed by what the printer and the stored values expect;
// it is a build setting so that a site build can carry its own.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/encipher.h"
#include "win/winnls.h"

#ifndef ORVU_ZSP_KEY
// A replacement has to be a string literal, since it initialises a char array and its size is
// checked below. Values stored under one key do not read back under another.
#define ORVU_ZSP_KEY "tkbq"
#endif

namespace {

// Stored in an 8-byte field, the last four bytes zero.
constexpr char zspkey[8] = ORVU_ZSP_KEY;
// The size of the literal counts its NUL, hence 5 for four key bytes.
static_assert(sizeof(ORVU_ZSP_KEY) == 5, "the key has four bytes");

// Secrets pass through these blocks: clear them before they go back.
void FreeClear(void *p, size_t n) {
  if (!p) return;
  // Writing through volatile keeps the compiler from dropping the stores as useless just before
  // the free.
  volatile BYTE *b = static_cast<volatile BYTE *>(p);
  for (size_t i = 0; i < n; ++i) b[i] = 0;
  free(p);
}

}  // namespace

extern "C" {

// Scrambles whole groups of four, then the remainder. Capacity is tested per group, so a failure
// can leave partial output: 6 bytes into a capacity of 5 write 4, set *outLen to 4 and return
// ZSP_ERR_CAPACITY.
int ZSPEncrypt(const BYTE *in, int inLen, BYTE *out, int *outLen, int capacity) {
  if (!in || !out || !outLen) return ZSP_ERR_POINTER;
  if (inLen <= 0 || capacity <= 0) return ZSP_ERR_LENGTH;
  *outLen = 0;
  int whole = inLen / 4 * 4;
  for (int i = 0; i < whole; i += 4) {
    if (*outLen + 4 > capacity) return ZSP_ERR_CAPACITY;
    for (int k = 0; k < 4; ++k) out[i + k] = static_cast<BYTE>(in[i + k] ^ BYTE(zspkey[k]));
    *outLen += 4;
  }
  if (int rest = inLen - whole; rest > 0) {
    if (*outLen + rest > capacity) return ZSP_ERR_CAPACITY;
    // The remainder starts at a multiple of 4, so the key starts again at its first byte.
    for (int k = 0; k < rest; ++k) out[whole + k] = static_cast<BYTE>(in[whole + k] ^ BYTE(zspkey[k]));
    *outLen += rest;
  }
  return ZSP_OK;
}

int ZSPEncryptAndBinToB64(const BYTE *in, int inLen, char *out, int *outLen, int capacity) {
  if (!in || !out || !outLen) return ZSP_ERR_POINTER;
  // Tested ahead of the zero length, because a negative length has its own result here, while
  // ZSPEncrypt answers it with ZSP_ERR_LENGTH.
  if (inLen < 0) return ZSP_ERR_MEMORY;
  if (inLen == 0 || capacity <= 0) return ZSP_ERR_LENGTH;
  size_t blockLen = size_t(inLen) + 1;
  BYTE *block = static_cast<BYTE *>(calloc(blockLen, 1));
  if (!block) return ZSP_ERR_MEMORY;
  int scrambled = 0;
  int r = ZSPEncrypt(in, inLen, block, &scrambled, inLen + 1);
  // The count is passed on because a scrambled byte can be 0, wherever the input equals the key
  // byte, so the block cannot be measured as a text.
  if (r == ZSP_OK) r = ZSPBinToB64(block, scrambled, out, outLen, capacity);
  FreeClear(block, blockLen);
  return r;
}

// Undoes ZSPEncryptAndBinToB64 by taking its steps in reverse: Base64 first, then the XOR.
int ZSPB64ToBinAndEncrypt(const char *text, int textLen, BYTE *out, int *outLen, int capacity) {
  if (!text || !out || !outLen) return ZSP_ERR_POINTER;
  if (textLen < 0) return ZSP_ERR_MEMORY;
  if (textLen == 0 || capacity <= 0) return ZSP_ERR_LENGTH;
  size_t blockLen = size_t(textLen) + 1;
  BYTE *block = static_cast<BYTE *>(calloc(blockLen, 1));
  if (!block) return ZSP_ERR_MEMORY;
  int decoded = 0;
  int r = ZSPB64ToBin(text, textLen, block, &decoded, textLen + 1);
  // Without this, ZSPEncrypt would report the empty block as a length error instead of a bad text.
  if (r == ZSP_OK && decoded == 0) r = ZSP_ERR_TEXT;  // white space only
  if (r == ZSP_OK) r = ZSPEncrypt(block, decoded, out, outLen, capacity);
  FreeClear(block, blockLen);
  return r;
}

int kvlib_EncodeOrDecodeData(int mode, LPCWSTR text, LPWSTR *out) {
  if (!out) return 0;
  *out = nullptr;
  if (!text || !text[0]) return 0;
  // The count includes the NUL, so 1 means that no text is left.
  int ansiLen = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (ansiLen <= 1) return 0;
  char *ansi = static_cast<char *>(calloc(size_t(ansiLen), 1));
  if (!ansi) return 0;
  int ok = 0;
  char *result = nullptr;
  int resultSize = 0;
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, ansiLen, nullptr, nullptr) == ansiLen) {
    int n = ansiLen - 1;
    int written = 0;
    // Encoding 5 bytes needs (5 + 2) / 3 * 4 + 1 = 9; decoding 8 characters needs (8 + 3) / 4 * 3
    // + 1 = 7.
    resultSize = mode == 1 ? ZSPEncryptAndBinToB64BuffSize(n) : ZSPB64ToBinAndEncryptBuffSize(n);
    if (resultSize > 0 && (result = static_cast<char *>(calloc(size_t(resultSize), 1)))) {
      // The encoder's capacity must include room for a NUL, so it gets the full size. The decoder
      // could fill all it is given, so one byte is held back for the NUL set below.
      int r = mode == 1
                  ? ZSPEncryptAndBinToB64(reinterpret_cast<BYTE *>(ansi), n, result, &written, resultSize)
                  : ZSPB64ToBinAndEncrypt(ansi, n, reinterpret_cast<BYTE *>(result), &written, resultSize - 1);
      if (r == ZSP_OK) {
        result[written] = 0;  // the result is a text up to its first NUL
        int wlen = MultiByteToWideChar(CP_ACP, 0, result, -1, nullptr, 0);
        if (wlen > 0) {
          *out = static_cast<LPWSTR>(calloc(size_t(wlen), sizeof(WCHAR)));
          // The output is kept only if the second conversion fills exactly the measured length;
          // otherwise the caller gets a null pointer.
          if (*out && MultiByteToWideChar(CP_ACP, 0, result, -1, *out, wlen) == wlen) {
            ok = 1;
          } else {
            free(*out);
            *out = nullptr;
          }
        }
      }
    }
  }
  // Reached on failure too: result may still be null, and a size of 0 or less must not turn into a
  // huge size_t.
  FreeClear(result, size_t(resultSize > 0 ? resultSize : 0));
  FreeClear(ansi, size_t(ansiLen));
  return ok;
}

}  // extern "C"
