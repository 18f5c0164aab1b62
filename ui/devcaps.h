// The lists behind the device capabilities.
#pragma once

#include <vector>

#include "core/cddd.h"
#include "win/windef.h"

struct DcPaperEntry {
  WORD form;        // form number
  WCHAR name[65];   // up to 64 characters and a NUL
  DWORD width;      // 0.1 mm
  DWORD length;
};

struct DcBinEntry {
  WORD bin;         // the DEVMODE value of the bin
  WCHAR name[25];
};

// The papers of the paper-size option in item order; without an output the
// count only. 0 on failure.
int local_GetDDDPaperInfo(HANDLE printer, void *devmode, void *printerData, PFINFO f, DcPaperEntry *out);
// The bins of the input-bin option the settings leave usable; 1 or 0.
int local_GetDDDBinInfo(HANDLE printer, PFINFO f, void *devmode, void *printerData, std::vector<DcBinEntry> *out);
// The resolutions as {x, y} pairs; without an output the count. -1 when an
// item cannot be read.
int local_GetDDDResInfo(PFINFO f, LONG *pairs);
