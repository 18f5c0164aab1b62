// A module standing in for the user-interface deliverable: it binds the
// settings DLL and carries the strings of the constraint messages.
#include "win/windef.h"

extern "C" DRVEXPORT int cnsttest_marker(void) { return 1; }
