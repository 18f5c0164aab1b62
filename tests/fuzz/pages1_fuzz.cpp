// Printer data and settings the Init and Output pages read: the stored
// colour-protection password against a typed text, the insert-position
// text of any values, and the automatic owner name of any user and host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ddm_types.h"
#include "ui/pages/pages1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<BYTE> pd(DDM_PRINTERDATA_SIZE, 0);
  memcpy(pd.data() + UI_COLORPROTECT_OFFSET, data, size < UI_COLORPROTECT_BYTES ? size : UI_COLORPROTECT_BYTES);
  const uint8_t *rest = size > UI_COLORPROTECT_BYTES ? data + UI_COLORPROTECT_BYTES : data + size;
  size_t restSize = size > UI_COLORPROTECT_BYTES ? size - UI_COLORPROTECT_BYTES : 0;

  // A typed text: the rest as UTF-16, terminated.
  std::vector<WCHAR> typed(restSize / 2 + 1, 0);
  if (restSize >= 2) memcpy(typed.data(), rest, (restSize / 2) * 2);
  if (LPWSTR pw = local_GetColorProtectionPassword(pd.data())) free(pw);
  uiInit_PasswordMatches(pd.data(), typed.data());

  std::vector<LONG> values(restSize / 4);
  if (!values.empty()) memcpy(values.data(), rest, values.size() * 4);
  WCHAR out[64];
  local_MakeDispStr(out, 64, values.data(), DWORD(values.size()));

  const BYTE range1[] = {0x20, 0x7E, 0, 0, 0, 0};
  size_t half = typed.size() / 2;
  std::vector<WCHAR> user(typed.begin(), typed.begin() + half);
  user.push_back(0);
  WCHAR name[40];
  uiInit_ComposeOwnerName(name, 40, int(restSize % 64), user.data(), typed.data() + half, range1, nullptr, 0,
                          restSize & 1);
  return 0;
}
