// The ZJCL job-control header: the universal exit, three comment lines and
// one line per job-control command of the model file whose conditions the
// job's settings meet, plus the hard-coded commands the maker's ZJCL string
// library supplies and, for a fax job, one destination line per fax
// destination.
//
// Every write appends ANSI bytes and a NUL inside the caller's capacity and
// returns the byte count without the NUL, so the header is one
// NUL-terminated text. Results: a byte count, or a ZJCL_ERR_* code.
//
// Text that comes from outside the model file (document name, user and host
// names, text settings, the library's answers) is emitted with CR, LF, ESC,
// every other control byte and '"' replaced, so that it cannot end the line
// or the quoted value it sits in.
#pragma once

#include "ddd.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

enum : int {
  ZJCL_ERR_READ = -110,         // model-file record read failed
  ZJCL_ERR_NOCOMMAND = -120,    // record without command
  ZJCL_ERR_NOARGUMENT = -130,   // record without setting and argument
  ZJCL_ERR_NOSIZE = -140,       // header size not available
  ZJCL_ERR_OPERATOR = -160,     // unknown comparison operator
  ZJCL_ERR_TYPE = -170,         // unsupported value type
  ZJCL_ERR_ORDERING = -175,     // ordering operator on a switch or text
  ZJCL_ERR_ACCESS = -210,       // setting access failed
  ZJCL_ERR_NOTPRINTABLE = -220, // type not printable
  ZJCL_ERR_SIZE = -230,         // value size does not match its type
  ZJCL_ERR_COPY = -310,         // text copy failed, or the buffer is full
  ZJCL_ERR_COPY2 = -320,
  ZJCL_ERR_MEMORY = -340,
  ZJCL_ERR_UNAVAILABLE = -410,  // setting not available
  ZJCL_ERR_CONDTYPE = -420,     // condition type differs from the setting's
  ZJCL_ERR_MALFORMED = -440,    // malformed job-attribute argument, box number of zeros
  ZJCL_ERR_LIBRARY = -510,      // ZJCL string library missing or refusing
  ZJCL_ERR_VALUE = -610,        // paper, user size, direction, fax lines, secure text
  ZJCL_ERR_SECUREMODE = -620,   // unknown secure-name mode
};

// Flag bits of printer-information key 26 that the writer reads.
enum : DWORD {
  ZJCL_CAP_SECURE_DBCS = 0x2,
  ZJCL_CAP_NUP = 0x4,
  ZJCL_CAP_HOSTADDRESS = 0x8,
  ZJCL_CAP_PUBLIC_SOURCE = 0x10,
  ZJCL_CAP_COLLATE1 = 0x10000,
  ZJCL_CAP_COLLATE2 = 0x20000,
  ZJCL_CAP_JOBATTR = 0x40000,
  ZJCL_CAP_COMPUTERNAME = 0x200000,
  ZJCL_CAP_JOBOWNER = 0x2000000,
  ZJCL_CAP_BOOKLET = 0x4000000,
  ZJCL_CAP_FAEN = 0x40000000,
};

typedef BYTE *FAXADDRESSBOOK;

// The fax destinations one header covers: first to last, indexes into the
// book, which must hold setting 380 destinations.
typedef struct _ZJCLFaxRange {
  WORD first;
  WORD last;
  FAXADDRESSBOOK book;
} ZJCLFaxRange;

typedef struct _ZJCLHeaderArgs {
  void *devmode;           // the job's internal VRDDEVMODE, 5368 bytes
  void *printerData;       // the printer-data block, 4472 bytes
  DWORD docMonFlag;        // 1 when the document monitor follows this job
  char docMonJobId[64];    // ANSI identifier at the document monitor, NUL-terminated
  WCHAR userName[65];      // for the caller's registration; the writer ignores it
  LPCWSTR documentName;
  DWORD hardCoded;         // write the library's commands (callers pass 1)
  const ZJCLFaxRange *fax; // or none
  HANDLE printer;          // reads user-defined forms
  WORD booklet;            // sheets of a booklet; 0 when not known yet
  DWORD bookletOffset;     // out: offset of the booklet placeholder, 0 for none
} ZJCLHeaderArgs;

// The buffer to allocate for one header, or ZJCL_ERR_NOSIZE.
int zjcl_bufferSizeHead(DDDFILE *main, DDDFILE *linked);
// Writes the header into buffer (capacity bytes, the NUL included).
int zjcl_getZJCLCommandsHead(DDDFILE *main, DDDFILE *linked, ZJCLHeaderArgs *args, char *buffer, DWORD capacity);
// The three comment lines alone.
int zjcl_getZJCLCommandsHeadComment(DDDFILE *main, DDDFILE *linked, char *buffer, DWORD capacity,
                                    const ZJCLHeaderArgs *args);

// Shared with the spool side's header and trailer. Each returns the bytes
// written without the NUL, or -1 when they do not fit capacity.
int zjclUtil_WriteUniversalExit(char *buffer, DWORD capacity);
int zjclUtil_GetCommandDelimiter(char *buffer, DWORD capacity);
// UTF-16 text in the ANSI code page, control bytes and '"' replaced.
int zjclUtil_WriteStringToBuffer(LPCWSTR text, char *buffer, DWORD capacity);
int zjclUtil_WriteCommandDirect(LPCSTR command, LPCSTR value, char *buffer, DWORD capacity);
// Replaces the bytes that could break a command line; returns n.
size_t zjclUtil_SanitizeText(char *text, size_t n);

// The one rule for a delayed print time, shared by the header and the
// document-monitor record: the time is compared with now to the minute, so
// a time equal to the current minute is today and an earlier one tomorrow.
// Returns the seconds from now until the time (0 when it is within the
// current minute).
LONG zjcl_DelayedPrintSeconds(WORD hour, WORD minute, WORD nowHour, WORD nowMinute, WORD nowSecond);

// ---- fax destination lines ---------------------------------------------------

// Sender settings collected from the printer data.
typedef struct _FAXSENDERINFO {
  WORD setting4111;
  WCHAR prefixLine2[7];  // setting 5141, outside-line prefix for line kind 2
  WORD switchLine2;      // setting 5142
  WCHAR prefixLine1[7];  // setting 5143, for line kind 1
  WORD switchLine1;      // setting 5144
  WORD switchOther;      // setting 5145
} FAXSENDERINFO;

enum : WORD { FAX_FORM_FANU = 1, FAX_FORM_FAEN = 2 };
enum : int {
  FAX_CODES_MAIN_MAX = 128,  // number, relay, box, line and mode groups
  FAX_CODES_SUB_MAX = 46,    // F-code and P-code groups
};

// One destination line "@FANU=..." or "@FAEN=..." ended by CR LF (wrapped
// as a job attribute when jobAttr is set) from a 742-byte record of the fax
// address book. With a NULL output only the length of the code string is
// computed. 1 on success; 0 on failure, *outLen then -1 for a code string
// beyond its limits and 0 for a line beyond bufferSize.
int GetFANUString(WORD form, const BYTE *record, const FAXSENDERINFO *sender, DWORD bufferSize, BOOL jobAttr,
                  BOOL enciphered, char *output, int *outLen);

WIN_END_DECLS
