// What the framework's own files share and the pages need not see.
#pragma once

#include <string>

#include "ui/fw/uifw.h"
#include "win/commctrl.h"
#include "win/compstui.h"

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
