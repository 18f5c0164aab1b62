// A module standing in for a deliverable: it binds the settings DLL by its
// string 32766 and carries the fax recipient texts of the resource file.
#include "win/windef.h"

extern "C" DRVEXPORT int zjcltest_marker(void) { return 1; }
