// The settings of a device's internal DEVMODE and printer-data block.
#pragma once

#include "ddm_types.h"
#include "win/windef.h"

struct PDEV;

// One setting of the device's DEVMODE and printer-data block; -1 when it
// cannot be read.
LONG DDMS_GetWord(PDEV *p, DdmID id);
BOOL DDMS_GetBool(PDEV *p, DdmID id);
// The address of a string setting inside the device's blocks (may be odd:
// read it bytewise), none when the read fails.
const BYTE *DDMS_GetPStr(PDEV *p, DdmID id);
BOOL DDMS_SetShort(PDEV *p, DdmID id, LONG value);
