// What the system version allows, in either build.
#include "core/kvlib.h"

extern "C" {

int osVer_IsAvaliableICM(void *) {
  DWORD c = 0;
  if (osVer_GetOS(&c) != 1) return -1;
  return (c == OSVER_9X_OLD || c == OSVER_95 || c == OSVER_NT3 || c == OSVER_NT4) ? 0 : 1;
}

}  // extern "C"
