// Settings of a DEVMODE and printer-data block changed and read through the
// settings access, as the driver's code does: a number by its setting's own
// type through the data core's checked store, a text as a string. No test
// framework here; the callers assert.
#pragma once

#include <string.h>

#include <string>

#include "core/cdm.h"
#include "ddm_access.h"

namespace settingstest {

// False when the model has no such setting or the store refuses the value.
inline bool SetNumber(void *dm, void *pd, DdmID id, DWORD v) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR old = 0;
  if (ddm_GetValue(id, dm, pd, &type, &size, &old) != 0) return false;
  ULONG_PTR cell = v;
  return cdm_SetValue(id, dm, pd, -1, type, &cell) == 1;
}

inline bool SetText(void *dm, void *pd, DdmID id, LPCWSTR text) {
  ULONG_PTR cell = reinterpret_cast<ULONG_PTR>(text);
  return cdm_SetValue(id, dm, pd, -1, DDM_TYPE_STRING, &cell) == 1;
}

// The text of a string setting; "<none>" when the ID is no string.
inline std::u16string Text(void *dm, void *pd, DdmID id) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (ddm_GetValue(id, dm, pd, &type, &size, &v) != 0 || type != DDM_TYPE_STRING) return u"<none>";
  std::u16string s;
  const BYTE *b = reinterpret_cast<const BYTE *>(v);
  for (size_t i = 0;; i += 2) {
    char16_t c;
    memcpy(&c, b + i, 2);
    if (!c) break;
    s += c;
  }
  return s;
}

}  // namespace settingstest
