// The renderer's entry and the life of its devices.
//
// Driver-wide: the model-file semaphore (held while a device opens its
// model files) lives until the module goes; the renderer has no disable
// hook. A device: DrvEnablePDEV creates it in its own heap, DrvCompletePDEV
// completes it, DrvEnableSurface and DrvDisableSurface bracket its surface,
// DrvResetPDEV may hand its job to a successor, DrvDisablePDEV frees it and
// everything in its heap.
#pragma once

#include "render/pdev.h"

WIN_BEGIN_DECLS
DRVEXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded);
WIN_END_DECLS

// The 24 rows handed to the engine.
const DRVFN *render_HookTable(void);

BOOL DDI_DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded);
DHPDEV DDI_DrvEnablePDEV(DEVMODEW *pdm, LPWSTR logAddress, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                         ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev, LPWSTR deviceName,
                         HANDLE hDriver);
void DDI_DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
HSURF DDI_DrvEnableSurface(DHPDEV dhpdev);
void DDI_DrvDisableSurface(DHPDEV dhpdev);
void DDI_DrvDisablePDEV(DHPDEV dhpdev);
BOOL DDI_DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
