// Settings by ID for the job blocks: the driver build of the access code
// over the job's DEVMODE and printer-data block.
#pragma once

#include <win/windef.h>

// The value, sign-extended for the signed types; false when the setting
// cannot be read.
bool ctl_getSetting(const BYTE* devmode, const BYTE* printerData, WORD id, LONG* value);
// The value, or 0 when it cannot be read.
LONG ctl_setting(const BYTE* devmode, const BYTE* printerData, WORD id);
inline bool ctl_on(const BYTE* devmode, const BYTE* printerData, WORD id) {
  return ctl_setting(devmode, printerData, id) == 1;
}
// A string setting that holds at least one character.
bool ctl_stringNonEmpty(const BYTE* devmode, const BYTE* printerData, WORD id);
