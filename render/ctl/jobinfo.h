// Filling the job-information and layout blocks from a job's settings.
// Each returns 0, or -1 for a missing block or a refused setting value; a
// refused value stops the filling, so the block is then partly filled.
#pragma once

#include "include/xlctl.h"

inline constexpr DWORD PDL_VERSION_MIN = 0x02000000;
inline constexpr DWORD PDL_VERSION_MAX = 0x02010000;

int jobInfo_jobInfo_init(jobInfo* block);
int jobInfo_layoutInfo_init(layoutInfo* block);
int jobInfo_pageCtrl_init(pageCtrl* block);

// Offsets 0 to 224 and 1288 to 1339. The escape status (200) and the
// form-file flag (204), which the private escapes keep, stay as they are.
int jobInfo_jobInfo_initAtJobStart(jobInfo* block, DWORD pdlVersion, const BYTE* devmode,
                                   const BYTE* printerData, const DWORD caps[2]);
// Offsets 68 to 170 but the tray (96) and the application margins (152 to
// 160), which the job's preparation and escape 0x5010 set.
int jobInfo_layoutInfo_initAtJobStart(layoutInfo* block, const jobInfo* job, const BYTE* devmode);
// 0..3; -1 for other values.
int jobInfo_pageColorMode_init(pageCtrl* block, LONG mode);
// The version offered to applications: itself within the PDL range when
// setting 1332 is on, else the lowest.
DWORD jobInfo_getPDLVersion_forApplink(DWORD version, const BYTE* devmode, const BYTE* printerData);
// The job's PDL version from setting 8205, clamped into the PDL range.
DWORD jobInfo_clampPDLVersion(LONG version);

// Columns and rows of n pages per sheet; false for a count not offered.
bool jobInfo_nupGrid(WORD n, WORD* columns, WORD* rows);

// 28.4 fixed-point points to integers.
void ConvertPointfixParam(POINTL* destination, const POINTL* source, DWORD count);
