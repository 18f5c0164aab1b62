// The host's PostScript core driver (pscore): the private part it keeps in
// a DEVMODE, right after the public fields and ahead of its plug-in's
// private DEVMODE. Not a Windows structure: the layout is the host's own.
#pragma once

#include "windef.h"

#define HOSTPS_SIGNATURE 0x44535048u  // "HPSD"
#define HOSTPS_FEATURES 512

// Output formats (the core's "%OutputFormat" feature).
#define HOSTPS_FORMAT_SPEED 0
#define HOSTPS_FORMAT_PORTABILITY 1
#define HOSTPS_FORMAT_EPS 2
#define HOSTPS_FORMAT_ARCHIVE 3

#define HOSTPS_FLAG_CTRLD_AFTER 0x1
#define HOSTPS_FLAG_MIRROR 0x2

// offset size
//   0     4   dwSize (sizeof HOSTPS_DEVMODE)
//   4     4   dwSignature "HPSD"
//   8     4   dwPagesPerSheet (1, 2, 4, 6, 8, 9, 16)
//  12     4   dwOutputFormat
//  16     4   dwFlags
//  20   512   szFeatures: the PPD options chosen, "Feature\0Option\0" pairs
//             ended by an empty string; a feature not named keeps the
//             PPD's default or what the public fields say
typedef struct HOSTPS_DEVMODE_ {
  DWORD dwSize;
  DWORD dwSignature;
  DWORD dwPagesPerSheet;
  DWORD dwOutputFormat;
  DWORD dwFlags;
  CHAR szFeatures[HOSTPS_FEATURES];
} HOSTPS_DEVMODE;
static_assert(sizeof(HOSTPS_DEVMODE) == 532, "HOSTPS_DEVMODE");
