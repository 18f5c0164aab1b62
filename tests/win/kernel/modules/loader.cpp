// Loads a module by a bare name on behalf of a test, so that the search
// starts in this module's own directory.
#include "win/windows.h"

extern "C" {
DRVEXPORT HMODULE TmodLoadNeighbour(LPCWSTR name) {
  HMODULE h = LoadLibraryW(name);
  // Not a tail call: the loader must see this module as its caller.
  __asm__ volatile("");
  return h;
}
}
