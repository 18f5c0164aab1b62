// Stored secrets from outside through the Base64 decoder and the unscramble:
// the decoder stays inside the capacity its size function gives, and what it
// accepts encodes back to a text that decodes to the same bytes.
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <vector>

#include "core/encipher.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  auto *text = reinterpret_cast<const char *>(data);
  int n = int(size);
  int cap = ZSPB64ToBinAndEncryptBuffSize(n) - 1;
  std::vector<BYTE> bin(static_cast<size_t>(cap));  // exact, so that ASan sees any overrun
  int got = -1;
  int r = ZSPB64ToBin(text, n, bin.data(), &got, cap);
  Check(r == ZSP_OK || r == ZSP_ERR_TEXT);
  if (r == ZSP_OK) {
    Check(got >= 0 && got <= cap);
    if (got > 0) {
      std::vector<char> enc(size_t(ZSPEncryptAndBinToB64BuffSize(got)));
      int m = 0;
      Check(ZSPBinToB64(bin.data(), got, enc.data(), &m, int(enc.size())) == ZSP_OK);
      Check(m % 4 == 0 && size_t(m) < enc.size());
      std::vector<BYTE> again(size_t(ZSPB64ToBinAndEncryptBuffSize(m)) - 1);
      int k = 0;
      Check(ZSPB64ToBin(enc.data(), m, again.data(), &k, int(again.size())) == ZSP_OK);
      Check(k == got && memcmp(again.data(), bin.data(), size_t(got)) == 0);
    }
  }
  // The combined operation over the same text with a capacity just too small.
  std::vector<BYTE> small(size_t(got > 0 ? got - 1 : 0) + 1);
  int s = 0;
  int r2 = ZSPB64ToBinAndEncrypt(text, n, small.data(), &s, int(small.size()));
  Check(r2 == ZSP_OK || r2 == ZSP_ERR_TEXT || r2 == ZSP_ERR_CAPACITY);
  Check(s >= 0 && size_t(s) <= small.size());

  // The text form: the bytes as UTF-16 units.
  std::vector<WCHAR> w(size / 2 + 1, 0);
  memcpy(w.data(), data, size / 2 * 2);
  LPWSTR out = nullptr;
  if (kvlib_EncodeOrDecodeData(data[0] & 1, w.data(), &out)) Check(out != nullptr);
  free(out);
  return 0;
}
