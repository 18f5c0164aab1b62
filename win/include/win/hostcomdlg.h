// How a test (the dialog script) answers the host's common dialogs. Not
// Windows functions.
//
// The file dialogs and the colour dialog are headless modal dialogs that
// run the dialog script like any other: the script puts the answer into
// the dialog's edit (HOSTCDLG_EDIT) and clicks IDOK, or clicks IDCANCEL.
// A file dialog's edit takes a path (relative ones go under the initial
// folder); the colour dialog's takes "R,G,B" in decimal. A refused answer
// (a missing file, a bad colour) leaves the dialog open, as a real one
// stays open, and the dialog's HOSTCDLG_NOTE tells why.
#pragma once

#include "commdlg.h"

WIN_BEGIN_DECLS

#define HOSTCDLG_EDIT 1152
#define HOSTCDLG_NOTE 1153
// What kind of common dialog a window is: 1 open, 2 save, 3 colour, 0 none.
HOSTAPI int HostComdlgKind(HWND hDlg);

WIN_END_DECLS
