// The host's own controls over its headless windows: what a user would do
// (click, type, choose, scroll) and who answers modal dialogs and message
// boxes. Not Windows functions.
#pragma once

#include "winuser.h"

WIN_BEGIN_DECLS

// Runs once a modal dialog has had WM_INITDIALOG; it may drive the dialog
// and end it with EndDialog. A modal dialog still open when the script has
// returned and its messages are drained ends as if Esc were pressed
// (IDCANCEL): a headless run has nobody else to answer it.
typedef void(CALLBACK *HOSTDIALOGSCRIPT)(HWND hDlg, void *ctx);
HOSTAPI void HostUserSetDialogScript(HOSTDIALOGSCRIPT fn, void *ctx);

// Runs the dialog script, if any, on a modal window that other libraries
// make (property sheets).
HOSTAPI void HostUserRunDialogScript(HWND hWnd);

// Answers MessageBoxW; without one, the box's default button answers.
typedef int(CALLBACK *HOSTMSGBOXSCRIPT)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, void *ctx);
HOSTAPI void HostUserSetMessageBoxScript(HOSTMSGBOXSCRIPT fn, void *ctx);
// The text and type of the last message box of this process (tests read it);
// returns the number of message boxes shown so far.
HOSTAPI DWORD HostUserLastMessageBox(LPWSTR text, DWORD cchText, UINT *type);

// User actions, delivered with the notifications a real control sends.
// Each fails (FALSE) on a disabled or hidden control, as a user could not.
HOSTAPI BOOL HostUserClick(HWND hCtl);
HOSTAPI BOOL HostUserType(HWND hCtl, LPCWSTR text);
HOSTAPI BOOL HostUserSelect(HWND hCtl, int index);
HOSTAPI BOOL HostUserScroll(HWND hCtl, int code, int pos);

// Messages the user actions send to controls of other libraries (the
// common controls), which answer TRUE when they took the action.
#define HOSTUM_CLICK 0x0390
#define HOSTUM_SELECT 0x0391
#define HOSTUM_SCROLL 0x0392

// What WinHelpW was asked; the host shows no help.
typedef struct _HOSTHELPREQUEST {
  WCHAR file[MAX_PATH];
  UINT command;
  ULONG_PTR data;
} HOSTHELPREQUEST;
// The number of help requests so far; the last one into *last when given.
HOSTAPI DWORD HostUserHelpRequests(HOSTHELPREQUEST *last);

// Live windows of the process (tests find leaks with it).
HOSTAPI DWORD HostUserWindowCount(void);
// The window's backing bitmap (24-bit, client size), made on first paint;
// owned by the window.
HOSTAPI HBITMAP HostUserWindowBitmap(HWND hWnd);
// Paints the window and every visible window inside it, as a user would see
// them, into a new 24-bit bitmap of the window's size (the caller deletes it).
HOSTAPI HBITMAP HostUserCaptureWindow(HWND hWnd);

WIN_END_DECLS
