// Non-device data (the 3836 bytes behind the DEVMODE part of the internal
// VRDDEVMODE), the security-mark data and the fax destination data: kept
// in the document-property file and in the printer data ("N_Dev",
// "SWBInfo", read-only "FaxSendList"), and the fax address book over them.
//
// Tags are UTF-16 in 16 bytes, NUL-terminated and NUL-padded.
// Non-device-data block "NDEV001": 0 tag, 16 version (0x5010), 20 size S
//   (3836), 24 the S bytes.
// Security-mark block "SWBINFO": 0 tag, 16 size D (0 allowed), 20 the D bytes.
// Fax destination data "QFAX001": 0 tag, 16 record count C (16 bits),
//   18 first header text (82 bytes), 100 second header text (1342 bytes),
//   1442 + 742 i record i. Its length is kept in 16 bits wherever it is
//   saved, so C is at most 86.
// Document-property file: the non-device-data block, the security-mark
//   block (always, D may be 0), then the fax data of a fax job to the end.
// "N_Dev": the non-device-data block, then the fax data when some was saved.
//
// Every block returned through a pointer is a zero-filled global-memory
// block (GMEM_FIXED, so the pointer is its handle) that the caller frees.
#pragma once

#include "win/windef.h"

WIN_BEGIN_DECLS

enum : DWORD {
  NONDEV_HEADER_SIZE = 24,
  NONDEV_DATA_SIZE = 3836,
  NONDEV_VERSION = 0x5010,
  SWB_HEADER_SIZE = 20,
  QFAX_HEADER_SIZE = 1442,
  QFAX_RECORD_SIZE = 742,
  QFAX_MAX_RECORDS = 86,  // 1442 + 742 * 86 = 65,254
  QFAX_MAX_BYTES = 0xFFFF,
  DOCPROP_MAX_FILE = 1u << 20,  // far above anything the driver writes
};

// Destination record: the fields the system reads.
enum : DWORD {
  QFAX_REC_KIND = 0,          // 1 short number, else a fax number
  QFAX_REC_NUMBER = 2,        // 258 bytes
  QFAX_REC_LINE = 260,
  QFAX_REC_NAME = 262,        // 248 bytes
  QFAX_REC_MODE = 510,
  QFAX_REC_SPECIAL = 512,     // 1 confidential box, 2 relay
  QFAX_REC_BOX = 514,
  QFAX_REC_BOXPASS = 516,     // 18 bytes
  QFAX_REC_RELAYBOX = 534,
  QFAX_REC_RELAYREPORT = 536,
  QFAX_REC_RELAYLIST = 538,   // 120 bytes
  QFAX_REC_FCODE = 658,       // 42 bytes
  QFAX_REC_PCODE = 700,       // 42 bytes
};

// With a path: writes the document-property file, which must exist and be
// one the driver made and listed (nonDev_MakeDocPropFile). Without a path
// but with a printer: "N_Dev" and "SWBInfo". Fax data must be a whole fax
// destination image of at most 86 records.
BOOL nonDev_SaveNonDevDat(HANDLE printer, LPCWSTR path, const BYTE *fax, DWORD faxLength, const BYTE *nonDev,
                          const BYTE *swb, DWORD swbSize);
// Restores the blocks. fax and swb are set only on success; swb needs
// swbSize. A block of an older version is upgraded over the model's
// defaults in "N_Dev" only; a file path is opened only when it names a
// file the driver made and listed.
BOOL nonDev_LoadNonDevDat(HANDLE printer, LPCWSTR path, BYTE **fax, BYTE *nonDev, BYTE **swb, DWORD *swbSize);
// The model's defaults of the non-device data.
BOOL nonDev_SetDefaultData(HANDLE printer, BYTE *nonDev);

// A fresh, empty document-property file "KVF*.tmp" in the temporary folder,
// listed for the calling process; path holds MAX_PATH characters.
BOOL nonDev_MakeDocPropFile(LPWSTR path);
// 1 when a path (setting 0x0176 of a DEVMODE) may be opened as a
// document-property file: one the driver made, listed for this user.
int nonDev_IsDocPropFileUsable(LPCWSTR path);

// The parsers behind the two loads, over bytes in memory. printer is used
// only for the defaults under an older non-device-data block.
BOOL nonDev_ParseFileImage(const BYTE *data, DWORD length, BYTE **fax, BYTE *nonDev, BYTE **swb, DWORD *swbSize);
BOOL nonDev_ParseNDevImage(HANDLE printer, const BYTE *data, DWORD length, BYTE **fax, BYTE *nonDev);
BOOL nonDev_ParseSwbImage(const BYTE *data, DWORD length, BYTE **swb, DWORD *swbSize);
// 1 when the bytes are a whole fax destination image: tag, at most 86
// records, 1442 + 742 C == length (exact) or <= length (not exact).
int nonDev_CheckFaxImage(const BYTE *data, DWORD length, BOOL exact);

// ---- fax address book --------------------------------------------------------
// A book is a global-memory block holding a checked fax destination image.
typedef BYTE *FAXADDRESSBOOK;

// With an image: a copy of bytes bytes; without: "FaxSendList" of the
// printer. NULL when the image is not a whole one.
FAXADDRESSBOOK CreateFaxAddressInfoFromMem(HANDLE printer, DWORD bytes, const BYTE *image, WORD *count);
BOOL GetFaxAddressHeaderInfo(FAXADDRESSBOOK book, BYTE *header /* 1442 */);
BOOL GetFaxAddressData(FAXADDRESSBOOK book, DWORD index, BYTE *record /* 742 */);
int DeleteFaxAddressInfo(FAXADDRESSBOOK book);
// which 0: the header, 1: record index.
BOOL GetAddressDataPointer(int which, FAXADDRESSBOOK book, DWORD index, BYTE **out);
// Reads "FaxSendList" into a new block (the name notwithstanding).
BOOL LoadFaxAddressDataToRegistry(HANDLE printer, BYTE **out, DWORD *bytes);

WIN_END_DECLS
