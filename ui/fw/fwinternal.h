// What the framework's own files share and the pages need not see.
#pragma once

#include <string>

#include "ui/fw/uifw.h"

// Windows values the host's headers do not carry yet.
#ifndef WM_VKEYTOITEM
#define WM_VKEYTOITEM 0x002E
#endif
#ifndef WM_QUERYNEWPALETTE
#define WM_QUERYNEWPALETTE 0x030F
#endif
#ifndef WM_PALETTECHANGED
#define WM_PALETTECHANGED 0x0311
#endif
#ifndef HELP_CONTEXTMENU
#define HELP_CONTEXTMENU 0x000AL
#endif
#ifndef TCN_SELCHANGE
#define TCN_SELCHANGE (0U - 551U)
#endif
#ifndef CPSFUNC_SET_RESULT
#define CPSFUNC_SET_RESULT 9
#endif

// The record of WM_HELP's lParam, laid out as the system sends it.
struct UiHelpInfo {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};

// The display name of a setting from the model file; false when it has none.
bool uiFw_SettingName(PFINFO model, WORD id, std::u16string *name);
// Calls one row with its kind function kept in the context; 0 without a function.
int uiFw_CallRow(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, bool *called);
// The current value of a setting as 32 bits.
bool uiFw_GetValue(BYTE *devmode, BYTE *printerData, WORD id, DWORD *value);
