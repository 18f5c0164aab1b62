// fuzz-libs: orvucore winkernel
// Stored per-user and printer-data blocks from outside: a "FontSubTable" as
// checked, found in and edited, and a "UserSettingInfo" of any version and
// size brought to version 3. Inputs are heap copies of exactly their
// length, so any read past them is caught.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "core/ttsub.h"
#include "core/usrreg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 70000) return 0;
  void *copy = malloc(size ? size : 1);
  memcpy(copy, data, size);
  DWORD n = ttsb_TrueTypeSubstTableSize(copy, static_cast<DWORD>(size));
  if (n) {
    // A table that checks out is walked and edited; results check out too.
    auto *t = static_cast<const TrueTypeSubstTable *>(copy);
    if (n % 2 == 0 && reinterpret_cast<uintptr_t>(copy) % 2 == 0) {
      LPCWSTR dev = ttsb_FindTrueTypeSubstTable(t, t);
      (void)dev;
      for (LPCWSTR d : {static_cast<LPCWSTR>(u"Dev"), static_cast<LPCWSTR>(nullptr)}) {
        TrueTypeSubstTable *m = ttsb_ModifyTrueTypeSubstTable(t, *t ? t : u"Face", d);
        if (m && ttsb_TrueTypeSubstTableSize(m, TTSB_MAX_BYTES) == 0) abort();
        ttsb_FreeTrueTypeSubstTable(m);
      }
    }
  }
  BYTE out[USI_SIZE] = {};
  if (VersionUpCurrentUserSettingInfo(static_cast<const BYTE *>(copy), static_cast<DWORD>(size), out) &&
      out[0] != USI_VERSION)
    abort();
  free(copy);
  return 0;
}
