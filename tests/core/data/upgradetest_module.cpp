// A module standing in for a deliverable that binds the settings DLL.
#include "win/windef.h"

extern "C" DRVEXPORT int upgradetest_marker(void) { return 1; }
