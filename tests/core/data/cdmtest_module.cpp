// A module standing in for a deliverable: it binds the settings DLL and
// carries the size formats of the user-defined paper names.
#include "win/windef.h"

extern "C" DRVEXPORT int cdmtest_marker(void) { return 1; }
