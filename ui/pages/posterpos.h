// The poster and booklet, ICC profile and print position pages' own parts:
// which controls each layout kind shows, the profile checks and the
// profile boxes' bits, and the reference-point icons.
#pragma once

#include "ui/pages/pages3.h"

// 0 normal, 1 poster, 2 booklet.
DWORD uiPosterBooklet_Mode(DWORD layoutKind);
// Whether the control shows in that mode; controls without a mask always show.
BOOL uiPosterBooklet_Shown(DWORD controlId, DWORD mode);
// The group box's title string for the mode (438 poster, 439 booklet; 0 none).
DWORD uiPosterBooklet_TitleId(DWORD mode);
// Shows, enables and titles the page's controls for the layout kind; the
// help text names the largest number of booklet sheets and their pages.
int local_PosterBookletShow(HWND dialog, DWORD layoutKind, DWORD maxSheets);
// The offsets show only for reference mode 1.
int local_PrintPositionShow(HWND dialog, DWORD mode);

// 1 usable; 0 not, after message 381 (cannot be opened) or 388.
int local_CheckICCProfile(HWND dialog, HMODULE resources, LPCWSTR path);
// The image-profile box's entry to its two bits (0x0518, 0x0519).
int uiDspPro_ImageBits(LONG entry, BYTE *bit0518, BYTE *bit0519);
// The entry the image-profile box opens with.
LONG uiDspPro_ImageInitialEntry(BYTE bit0518, BYTE bit0519, BOOL havePath);

// The reference-point icon of 1645 or 1646; 0 when the key is not among the model's choices.
DWORD uiPrp_GetPrpIconID(DWORD controlId, DWORD key, DWORD rotation, DWORD choices);

// ---- the windows' rows and handlers ----------------------------------------------------------

inline constexpr DWORD UI_ROWS_POSTERBOOKLET = 36, UI_ROWS_PRINTPOSITION = 18, UI_ROWS_PROFILE = 14;
extern const UiIdTbl UiIdTblPosterBooklet[UI_ROWS_POSTERBOOKLET];
extern const UiIdTbl UiIdTblPrintPosition[UI_ROWS_PRINTPOSITION];
extern const UiIdTbl UiIdTblProfile[UI_ROWS_PROFILE];

int uiPosterBookletShowChange(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                              const void *param);
int uiPrintPositionShowChange(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                              const void *param);
int uiPrp_PrintPositionIcon(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                            const void *param);
int uiDspPro_MonitorCombo(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                          const void *param);
int uiDspPro_ImageCombo(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                        const void *param);
int uiDspPro_Default(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param);
// The open-file buttons' checks: 1 takes the profile, 0 opens the dialog again.
int uiDspPro_CheckFileNameMonitor(LPWSTR *path, MsgInfo *ctx, LPCWSTR full, WORD fileOffset, WORD extOffset);
int uiDspPro_CheckFileNameImage(LPWSTR *path, MsgInfo *ctx, LPCWSTR full, WORD fileOffset, WORD extOffset);
