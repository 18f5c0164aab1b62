// Access to settings by ID from the user-interface and spool-side
// deliverables: the binding of the settings DLL (named by string 32766 of
// the deliverable, loaded from the deliverable's own directory), the thin
// wrappers over its dma_GetValue and dma_SetValue, and the helpers built on
// them.
//
// Value cells are pointer-sized: for strings and fonts they receive the
// address of the value inside the caller's block (which may be odd: copy
// strings bytewise), for everything else the value in their low bytes.
#pragma once

#include "ddm_types.h"

WIN_BEGIN_DECLS

// Result of every wrapper when the settings DLL or its entry point is missing.
enum : WORD { DDM_ERR_NO_DLL = 16 };

// Process attach and detach of the calling deliverable; a use count keeps
// one load per process. 1 success, 0 failure (a failed load is not retried).
int ddm_AccessInit(HINSTANCE instance);
void ddm_AccessEnd(void);
// The kernel-mode renderer links the access code itself instead of loading
// the settings DLL: it hands the two entry points over directly.
void ddm_AccessBindDirect(WORD (*get)(WORD, void *, void *, WORD *, DWORD *, void *, WORD *),
                          WORD (*set)(WORD, void *, void *, WORD, DWORD, const void *));
// Moves on at every change of the binding (a load, an unload, a direct
// binding), so that what was built through one binding is known for it.
ULONGLONG ddm_AccessGeneration(void);
void ddm_AccessRebound(void);

WORD ddm_GetValue(DdmID id, void *devmode, void *printerData, WORD *type, DWORD *size, ULONG_PTR *value);
WORD ddm_SetValue(DdmID id, void *devmode, void *printerData, WORD type, DWORD size, const void *value);
// A plain setting as 32 bits; false when it cannot be read.
bool ddm_GetNumber(DdmID id, void *devmode, void *printerData, DWORD *out);
// A plain setting set in the type it reports; strings and fonts are refused.
bool ddm_SetNumber(DdmID id, void *devmode, void *printerData, DWORD value);

// The value (for strings their address), or 0 on any failure.
LONG_PTR ctl_GetDDMValue(void *devmode, void *printerData, DdmID id, WORD type);
// For type 6 the value is the address of a NUL-terminated UTF-16 string, for
// type 9 of a LOGFONTW. -1 without a DEVMODE, else the access code's result.
int ctl_SetDDMValue(void *devmode, void *printerData, DdmID id, WORD type, LONG_PTR value);

// 0: value delivered (the neutral value of a setting that the colour and ICM
// settings make unavailable); 3: failure.
WORD CoreDDM_GetValue(DdmID id, void *devmode, void *printerData, WORD *type, DWORD *size, ULONG_PTR *value);
// The value as 32 bits, -1 on failure.
LONG CoreDDM_GetValueEx(void *devmode, void *printerData, DdmID id);

// 1 when B matches A for the favourites.
int ddm_CompFavoriteDevmode(void *devmodeA, void *devmodeB, void *printerData);
int ddm_IsStampDdmId(DdmID id);

WIN_END_DECLS
