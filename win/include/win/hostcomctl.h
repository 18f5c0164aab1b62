// The host's own controls over its common controls. Not Windows functions.
#pragma once

#include "commctrl.h"

WIN_BEGIN_DECLS

// The text the tool tip would show for a tool now (asking the tool's owner
// when the text is a callback); FALSE when there is no such tool or the tips
// are switched off.
HOSTAPI BOOL HostComctlTipText(HWND hTips, HWND hTool, UINT_PTR uId, LPWSTR text, DWORD cch);

WIN_END_DECLS
