// The document-monitor client: finding the maker's monitor API through the
// registry, opening a monitor handle for a job, registering the job (one
// registration may cover one destination or a group of them) and starting
// the monitor for it.
//
// The API DLL is named by the value "ZdmApi" of
// HKLM "SOFTWARE\Velmar\Plexane\Client\DocMon", whose default value is the
// monitor program's path. State is process-wide and unlocked: jobs are
// registered from the thread that runs the document events.
#pragma once

#include <stddef.h>

#include "ddd.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

// Results of pxdm_ReadyEx and pxdm_Go.
enum : int {
  PXDM_OK = 1,
  PXDM_ERR_MONITOR = 3,
  PXDM_ERR_TOOLONG = 5,
  PXDM_ERR_ARGUMENT = 6,
  PXDM_ERR_MODE = 7,
};

enum : DWORD {
  PXDM_KIND_PRINT = 0,
  PXDM_KIND_FAX = 1,
  PXDM_KIND_PRINTTYPE1 = 3,
  PXDM_KIND_PRINTTYPE2 = 4,
  PXDM_KIND_DELAYED = 5,
  PXDM_KIND_TIMERFAX = 6,
  PXDM_KIND_FORM = 8,
  PXDM_KIND_DOCBOX = 9,
};

typedef void *HZDM;  // a monitor handle of the API

// Version-4 job record: this header, then its destination records. Texts
// are ANSI, NUL-terminated inside their fields.
//   0 header size (600)   4 destinations   8 record kind (3)   12 11
//   16 port[260]   276 printer[256]   532 user[64]
//   596 offset of the first destination from the record start (600)
typedef struct _ZDM_DATA {
  DWORD headerSize;
  DWORD count;
  DWORD recordKind;
  DWORD version;
  char port[260];
  char printer[256];
  char user[64];
  DWORD firstOffset;
} ZDM_DATA;
static_assert(sizeof(ZDM_DATA) == 600, "ZDM_DATA header is 600 bytes");
static_assert(offsetof(ZDM_DATA, port) == 16 && offsetof(ZDM_DATA, user) == 532 &&
                  offsetof(ZDM_DATA, firstOffset) == 596,
              "ZDM_DATA offsets");

//   0 size (812)   4 kind   8 submit time (s since 1970 UTC)   12 port[260]
//   272 job ID[64]   336 document[260]   596 recipient[32]   628 recipient2[32]
//   660 value   664 delay (s)   668 zero[64]   732 destination text[80]
typedef struct _ZDM_DEST {
  DWORD size;
  DWORD kind;
  DWORD submitTime;
  char port[260];
  char jobId[64];
  char document[260];
  char recipient[32];
  char recipient2[32];
  DWORD value;
  DWORD delay;
  BYTE zero[64];
  char destination[80];
} ZDM_DEST;
static_assert(sizeof(ZDM_DEST) == 812, "ZDM_DEST is 812 bytes");
static_assert(offsetof(ZDM_DEST, jobId) == 272 && offsetof(ZDM_DEST, recipient) == 596 &&
                  offsetof(ZDM_DEST, value) == 660 && offsetof(ZDM_DEST, destination) == 732,
              "ZDM_DEST offsets");

// Version 3: header, then destinations.
//   0 count   4 kind (2 for record kind 3, else 0)   8 version   12 port[260]
//   272 printer[256]   528 offset of the first destination (532)
typedef struct _ZDM3_DATA {
  DWORD count;
  DWORD kind;
  DWORD version;
  char port[260];
  char printer[256];
  DWORD firstOffset;
} ZDM3_DATA;
static_assert(sizeof(ZDM3_DATA) == 532 && offsetof(ZDM3_DATA, firstOffset) == 528, "ZDM3_DATA");

//   0 size (660)   4 fax (1 for kind 6)   8 submit time   12 port[260]
//   272 job ID[64]   336 document[260]   596 recipient[32]   628 recipient2[32]
typedef struct _ZDM3_DEST {
  DWORD size;
  DWORD fax;
  DWORD submitTime;
  char port[260];
  char jobId[64];
  char document[260];
  char recipient[32];
  char recipient2[32];
} ZDM3_DEST;
static_assert(sizeof(ZDM3_DEST) == 660 && offsetof(ZDM3_DEST, recipient2) == 628, "ZDM3_DEST");

enum : DWORD { PXDM_ID_BYTES = 64, PXDM_COMBINED_BYTES = 48 };

// ---- the API --------------------------------------------------------------------
int GetOsVersion(void);               // 3 NT family, 2 9x family, 0 other
int DocMonInstalled(int osCode);      // 2 when installed, else 0
int VerifyDocMonRegistry(void);       // 1 when the installation is complete
HZDM InitializeDocMon(DWORD value);
int UnInitializeDocMon(HZDM handle);
int CreateClientId(HZDM handle, char *buffer /* 64 bytes */);
int CreateJobId(HZDM handle, char *buffer /* 64 bytes */);
int ExecDocMon(HZDM handle);
int SetZdmDataEx(HZDM handle, const ZDM_DATA *record);
// dst is a zero-filled block of 532 + 660 x count bytes.
void ConvertZdm4To3(const ZDM_DATA *record, BYTE *dst);
// Open handles not yet released (tests check the balance).
int pxdm_InstanceCount(void);

// ---- jobs -------------------------------------------------------------------------
int pxdm_IsValid(void);
// delayed: hours in the low byte, minutes in the high byte (kind 5).
int pxdm_ReadyEx(HZDM *handle, char *combinedId /* 48 bytes */, int mode, DWORD value, DWORD reserved, DWORD kind,
                 LPCSTR port, LPCSTR document, LPCSTR destination, LPCSTR printer, LPCSTR user, DWORD reserved2,
                 LPCSTR recipient, LPCSTR recipient2, WORD delayed);
int pxdm_Go(HZDM handle);

// The user interface's record for one registration: a print job is one
// group of one destination; a fax job may register every destination as
// one group or each as its own.
typedef struct _PXDM_PARAM {
  HANDLE printer;        // gives port and printer names when they are missing
  void *devmode;         // the job's internal VRDDEVMODE
  void *printerData;
  DDDFILE *main;         // the printer's open model file
  DDDFILE *linked;
  LPCWSTR document;
  LPCWSTR user;          // none: the settings or the logged-on user
  LPCWSTR port;
  LPCWSTR printerName;
  HMODULE resource;      // the external resource file (strings 5139-5144)
  DWORD reserved;
  WORD destIndex;        // first destination of the group
  WORD destCount;        // destinations in the group
  BOOL faxJob;
  const BYTE *faxBook;   // fax destination image (1442-byte header, 742-byte records)
  DWORD faxBookBytes;
} PXDM_PARAM;

HZDM Plexane_Ready(const PXDM_PARAM *param, char *combinedId /* 64 bytes */);

// The two recipient texts of fax destination index for a group of count.
int GetRecipNameForPX(const BYTE *book, DWORD bookBytes, WORD index, WORD count, HMODULE resource,
                      char recipient[32], char recipient2[32]);

size_t pxdm_GetStrLen(LPCSTR text);
int pxdm_CopyStr(char *dst, size_t capacity, LPCSTR src);
int pxdm_AppendStr(char *dst, size_t capacity, LPCSTR src);

WIN_END_DECLS
