// The common dialogs the driver set opens: the open and save file dialogs
// and the colour dialog.
#pragma once

#include "winuser.h"

// Declares the calls that put up a modal dialog and the structures they work on. The caller fills
// a structure, the call returns once the dialog closes, and the answer is in that structure and
// the buffers it points to. FALSE covers both a cancelled dialog and a failed one;
// CommDlgExtendedError, asked right afterwards, gives 0 for a cancel.
WIN_BEGIN_DECLS

#ifndef WINCOMDLGAPI
#define WINCOMDLGAPI WINBASEAPI
#endif

typedef UINT_PTR(CALLBACK *LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK *LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of description and pattern, ended by an empty string
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  // Counts the filter pairs from 1; on return it holds the user's choice.
  DWORD nFilterIndex;
  LPWSTR lpstrFile;  // in: the initial name; out: the full path
  // Size of lpstrFile in characters including the NUL, not in bytes.
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  // Both offsets count characters from the start of lpstrFile: C:\dir\a.txt gives 7 for the name
  // and 9 for the extension.
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void *pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_EXPLORER 0x00080000

typedef struct tagCHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF *lpCustColors;  // 16 colours
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;

// Without this flag the dialog ignores the rgbResult passed in.
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// CommDlgExtendedError codes.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_DIALOGFAILURE 0xFFFF
#define FNERR_BUFFERTOOSMALL 0x3003
#define FNERR_INVALIDFILENAME 0x3002

WINCOMDLGAPI BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn);
WINCOMDLGAPI BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn);
WINCOMDLGAPI BOOL WINAPI ChooseColorW(LPCHOOSECOLORW cc);
WINCOMDLGAPI DWORD WINAPI CommDlgExtendedError(void);

WIN_END_DECLS
