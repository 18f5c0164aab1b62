// A module standing in for a deliverable: its strings name the settings DLL
// and the external resource file of the tests.
#include "win/windef.h"

extern "C" DRVEXPORT int usertest_marker(void) { return 1; }
