// The printer's forms from the spooler.
#include <stdlib.h>

#include "core/kvlib.h"
#include "win/windows.h"

extern "C" {

// Gets the printer's level 1 forms in two EnumFormsW calls, first the size, then the data. On 1
// the caller must free() the buffer; 10 means a null argument or no memory.
int MyEnumForms(HANDLE printer, FORM_INFO_1W **forms, DWORD *needed, DWORD *count) {
  if (!forms || !needed || !count) return 10;
  *forms = nullptr;
  *needed = *count = 0;
  DWORD need = 0, got = 0;
  // Success without a buffer means no forms, which also ends as 3.
  if (EnumFormsW(printer, 1, nullptr, 0, &need, &got) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || need == 0)
    return 3;
  auto *buf = static_cast<BYTE *>(malloc(need));
  if (!buf) return 10;
  DWORD need2 = 0;
  if (!EnumFormsW(printer, 1, buf, need, &need2, &got)) {
    free(buf);
    return 3;
  }
  *forms = reinterpret_cast<FORM_INFO_1W *>(buf);
  *needed = need;
  *count = got;
  return 1;
}

}  // extern "C"
