// Spooler records used across the driver set. The spooler's functions come
// with win/spooler/ as the printer, job and port issues need them.
#pragma once

#include "windef.h"
#include "wingdi.h"

// Form sizes are in thousandths of a millimetre, a hundred times finer than the tenths used for
// paper sizes in a DEVMODE: an A4 sheet is 210000 by 297000 here and 2100 by 2970 there. Convert
// whenever a value crosses between the two.
typedef struct _FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;           // thousandths of a millimetre
  // These are edges measured from the sheet's corner, not a width and height. A4 with a 5 mm
  // margin all round is left 5000, top 5000, right 205000, bottom 292000.
  RECTL ImageableArea;  // thousandths of a millimetre
} FORM_INFO_1W, *PFORM_INFO_1W, *LPFORM_INFO_1W;
// FORM_USER is zero, so a test such as Flags & FORM_USER can't succeed. Compare the whole value,
// or check that the other two bits are clear.
#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002

// Each record's fields are written once for its W and A forms, whose
// strings (and DEVMODE) are of the form's own type.
#define WIN_PRINTER_DEFAULTS_FIELDS(str, devmode)  \
  str pDatatype;                                   \
  devmode pDevMode;                                \
  ACCESS_MASK DesiredAccess;
// The field macro already ends its last member with a semicolon, so its use here takes none.
// DesiredAccess takes the access bits defined just below.
typedef struct _PRINTER_DEFAULTSW {
  WIN_PRINTER_DEFAULTS_FIELDS(LPWSTR, LPDEVMODEW)
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

// Printer rights use bits 4 and 8 while server rights use 1 and 2, so the two sets don't collide
// in one access mask. PRINTER_ALL_ACCESS comes to 0x000F000C and holds neither server bit.
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ALL_ACCESS (0x000F0000L | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
// The read, write and execute masks have the same value, 0x00020008. Code that gets such a mask
// back can't tell which of the three names was used to build it.
#define PRINTER_READ (0x00020000L | PRINTER_ACCESS_USE)
#define PRINTER_WRITE (0x00020000L | PRINTER_ACCESS_USE)
#define PRINTER_EXECUTE (0x00020000L | PRINTER_ACCESS_USE)

#define WIN_PRINTER_INFO_1_FIELDS(str)  \
  DWORD Flags;                          \
  str pDescription;                     \
  str pName;                            \
  str pComment;
// The four-byte Flags comes before pointers, so on a 64-bit build four bytes of padding follow it
// and pDescription starts at offset 8.
typedef struct _PRINTER_INFO_1W {
  WIN_PRINTER_INFO_1_FIELDS(LPWSTR)
} PRINTER_INFO_1W, *PPRINTER_INFO_1W, *LPPRINTER_INFO_1W;

// This is the long printer record, with 13 pointers followed by 8 DWORDs. Pointers first means
// there is no padding: 13 * 8 + 8 * 4 = 136, the size asserted below. Inserting a field or
// changing the order shifts every later offset for code built against the old layout.
typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  // The DEVMODEW is reached through a pointer, so copying the record doesn't copy the settings.
  // The same goes for the strings and the security descriptor.
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  // On Windows both times are minutes after midnight UTC, not clock values: 08:30 is 8 * 60 + 30 =
  // 510.
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

#define WIN_PRINTER_INFO_4_FIELDS(str)  \
  str pPrinterName;                     \
  str pServerName;                      \
  DWORD Attributes;
// The printer name comes before the server name here, the reverse of PRINTER_INFO_2W. A buffer
// read with the wrong record type still compiles but swaps the two strings.
typedef struct _PRINTER_INFO_4W {
  WIN_PRINTER_INFO_4_FIELDS(LPWSTR)
} PRINTER_INFO_4W, *PPRINTER_INFO_4W, *LPPRINTER_INFO_4W;

#define WIN_PRINTER_INFO_5_FIELDS(str)  \
  str pPrinterName;                     \
  str pPortName;                        \
  DWORD Attributes;                     \
  DWORD DeviceNotSelectedTimeout;       \
  DWORD TransmissionRetryTimeout;
// Two pointers and three DWORDs make 28 bytes, which pointer alignment rounds up to 32. Step
// through an array of these by sizeof, not by the sum of the fields.
typedef struct _PRINTER_INFO_5W {
  WIN_PRINTER_INFO_5_FIELDS(LPWSTR)
} PRINTER_INFO_5W, *PPRINTER_INFO_5W, *LPPRINTER_INFO_5W;

// Attributes are single bits meant to be combined: a shared local printer carries 0x08 | 0x40 =
// 0x48. Test one with & rather than by comparing the whole value.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000

#define WIN_DRIVER_INFO_1_FIELDS(str)  \
  str pName;
typedef struct _DRIVER_INFO_1W {
  WIN_DRIVER_INFO_1_FIELDS(LPWSTR)
} DRIVER_INFO_1W, *PDRIVER_INFO_1W, *LPDRIVER_INFO_1W;

#define WIN_DRIVER_INFO_2_FIELDS(str)  \
  DWORD cVersion;                      \
  str pName;                           \
  str pEnvironment;                    \
  str pDriverPath;                     \
  str pDataFile;                       \
  str pConfigFile;
// The first six fields match the start of DRIVER_INFO_3W, in the same order and types. Keep the
// two macros in step so that code reading the common part works on either record.
typedef struct _DRIVER_INFO_2W {
  WIN_DRIVER_INFO_2_FIELDS(LPWSTR)
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

#define WIN_DRIVER_INFO_3_FIELDS(str)  \
  DWORD cVersion;                      \
  str pName;                           \
  str pEnvironment;                    \
  str pDriverPath;                     \
  str pDataFile;                       \
  str pConfigFile;                     \
  str pHelpFile;                       \
  str pDependentFiles;                 \
  str pMonitorName;                    \
  str pDefaultDataType;
// The dependent files are a list inside one string block: each name ends with a null and an extra
// null ends the list. Reading pDependentFiles as an ordinary string yields just the first name.
typedef struct _DRIVER_INFO_3W {
  WIN_DRIVER_INFO_3_FIELDS(LPWSTR)
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

#ifdef __cplusplus
// In-memory records: their sizes are those of the 64-bit build.
static_assert(sizeof(FORM_INFO_1W) == 40, "FORM_INFO_1W");
// Pointer sizes are built into these numbers, so a 32-bit C++ build stops here instead of running
// with other layouts. C sources skip the checks.
static_assert(sizeof(PRINTER_INFO_2W) == 136, "PRINTER_INFO_2W");
// cVersion takes 8 bytes with its padding and nine pointers take 72, giving 80.
static_assert(sizeof(DRIVER_INFO_3W) == 80, "DRIVER_INFO_3W");
#endif

// ---- jobs, ports and the spooler functions the port side calls -------------

typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

// The first three pointers sit at offsets 0, 8 and 16, as in DOC_INFO_1W and DOC_INFO_3W. The
// level passed with the record tells the callee whether the fields after them may be read.
typedef struct _DOC_INFO_2W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
  DWORD dwMode;
  DWORD JobId;
} DOC_INFO_2W, *PDOC_INFO_2W, *LPDOC_INFO_2W;

typedef struct _DOC_INFO_3W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
  DWORD dwFlags;
} DOC_INFO_3W, *PDOC_INFO_3W, *LPDOC_INFO_3W;

// The record ends with four bytes of padding: 8 for JobId, 48 for six pointers, 20 for five DWORDs
// and 16 for the SYSTEMTIME make 92, rounded up to 96.
typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  // By the Win32 convention a non-null status string takes precedence over the Status bits, so
  // look at this pointer first when showing a job's state.
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;

// This is not an extension of JOB_INFO_1W: pNotifyName comes before pDatatype, so the layouts part
// after pDocument. A level 2 buffer can't be read through the level 1 type.
typedef struct _JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PVOID pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W, *LPJOB_INFO_2W;

// These commands are consecutive numbers, not flags. Combining pause and resume gives 1 | 2 = 3,
// which is cancel, so send one command per SetJobW call.
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7

// Status values, unlike the commands above, are separate bits and can occur together: a printing
// job that is out of paper has 0x10 | 0x40 = 0x50.
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *PPORT_INFO_1W, *LPPORT_INFO_1W;

typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W, *PPORT_INFO_2W, *LPPORT_INFO_2W;

// The severity takes one of the PORT_STATUS_TYPE values. pszStatus sits between two DWORDs, so
// each of them is followed by four bytes of padding and the record is 24 bytes, not 16.
typedef struct _PORT_INFO_3W {
  DWORD dwStatus;
  LPWSTR pszStatus;
  DWORD dwSeverity;
} PORT_INFO_3W, *PPORT_INFO_3W, *LPPORT_INFO_3W;

// A port's type is a set of bits, so one that can be both written and read has 1 | 2 = 3.
#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

// Severities are plain numbers: compare them for equality. Masking would take information (3) for
// both an error and a warning.
#define PORT_STATUS_TYPE_ERROR 1
#define PORT_STATUS_TYPE_WARNING 2
#define PORT_STATUS_TYPE_INFO 3

// Enumeration flags combine, so asking for local printers and connections together is 2 | 4 = 6.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008

WIN_BEGIN_DECLS
WINSPOOLAPI BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
// One close function serves handles from both OpenPrinterW and OpenPrinterA. Each successful open
// needs its own close.
WINSPOOLAPI BOOL WINAPI ClosePrinter(HANDLE hPrinter);
// Level picks the record type written into pPrinter: 2 means PRINTER_INFO_2W. The byte pointer
// hides a mismatch from the compiler, so level and cast must be changed together. Sizes are in
// bytes; callers usually ask first with an empty buffer, then allocate what pcbNeeded reports.
WINSPOOLAPI BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// The result is an array of records whose strings lie in the same buffer. Keep the buffer until
// the last use of a name, and don't move it, since the pointers would still refer to the old
// place.
WINSPOOLAPI BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                      LPDWORD pcbNeeded, LPDWORD pcReturned);
WINSPOOLAPI BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                LPDWORD pcbNeeded);
// Command is a JOB_CONTROL value. A caller that wants just the command passes level 0 and a null
// record, which leaves the job's other settings alone.
WINSPOOLAPI BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
// FirstJob is a zero-based position in the queue, not a job identifier, and NoJobs limits how many
// jobs are returned.
WINSPOOLAPI BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                                  DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
WINSPOOLAPI BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                                   LPDWORD pcReturned);
WINSPOOLAPI BOOL WINAPI SetPortW(LPWSTR pName, LPWSTR pPortName, DWORD dwLevel, LPBYTE pPortInfo);
// A document on a printer handle: the job's data, or the printer's
// user-mode driver when its printer data "SPLUserModePrinterDriver" names one.
WINSPOOLAPI DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
// Calls nest in the order start document, start page, write, end page, end document.
// StartDocPrinterW returns a job identifier, with zero for failure, while the calls from here on
// return a BOOL.
WINSPOOLAPI BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
// The length is in bytes. Check pcWritten as well as the result, because a port may take less than
// was offered and the rest must be sent again.
WINSPOOLAPI BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
WINSPOOLAPI BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
WINSPOOLAPI BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
// This ends a document by discarding it, where EndDocPrinter completes it.
WINSPOOLAPI BOOL WINAPI AbortPrinter(HANDLE hPrinter);
WIN_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(JOB_INFO_1W) == 96, "JOB_INFO_1W");
static_assert(sizeof(JOB_INFO_2W) == 160, "JOB_INFO_2W");
// Three pointers and two DWORDs fill 32 bytes exactly, so Reserved also keeps the record a
// multiple of eight.
static_assert(sizeof(PORT_INFO_2W) == 32, "PORT_INFO_2W");
static_assert(sizeof(PORT_INFO_3W) == 24, "PORT_INFO_3W");
#endif

// ---- printers, printer data and drivers -------------------------------------

typedef struct _PRINTER_DEFAULTSA {
  WIN_PRINTER_DEFAULTS_FIELDS(LPSTR, LPDEVMODEA)
} PRINTER_DEFAULTSA, *PPRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

typedef struct _PRINTER_INFO_1A {
  WIN_PRINTER_INFO_1_FIELDS(LPSTR)
} PRINTER_INFO_1A, *PPRINTER_INFO_1A, *LPPRINTER_INFO_1A;

typedef struct _PRINTER_INFO_4A {
  WIN_PRINTER_INFO_4_FIELDS(LPSTR)
} PRINTER_INFO_4A, *PPRINTER_INFO_4A, *LPPRINTER_INFO_4A;

typedef struct _PRINTER_INFO_5A {
  WIN_PRINTER_INFO_5_FIELDS(LPSTR)
} PRINTER_INFO_5A, *PPRINTER_INFO_5A, *LPPRINTER_INFO_5A;

typedef struct _DRIVER_INFO_1A {
  WIN_DRIVER_INFO_1_FIELDS(LPSTR)
} DRIVER_INFO_1A, *PDRIVER_INFO_1A, *LPDRIVER_INFO_1A;

typedef struct _DRIVER_INFO_2A {
  WIN_DRIVER_INFO_2_FIELDS(LPSTR)
} DRIVER_INFO_2A, *PDRIVER_INFO_2A, *LPDRIVER_INFO_2A;

typedef struct _DRIVER_INFO_3A {
  WIN_DRIVER_INFO_3_FIELDS(LPSTR)
} DRIVER_INFO_3A, *PDRIVER_INFO_3A, *LPDRIVER_INFO_3A;

#define PRINTER_ENUM_ICON8 0x00800000
#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002

WIN_BEGIN_DECLS
WINSPOOLAPI BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
WINSPOOLAPI BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                      LPDWORD pcbNeeded, LPDWORD pcReturned);
WINSPOOLAPI BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                          DWORD cbBuf, LPDWORD pcbNeeded);
WINSPOOLAPI BOOL WINAPI GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                          DWORD cbBuf, LPDWORD pcbNeeded);
// What comes back at level 1 is a bare string rather than a record, yet cbBuf still counts bytes:
// a path of n characters needs (n + 1) * sizeof(WCHAR).
WINSPOOLAPI BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                   LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);
// Printer data: the values of the printer's "PrinterDriverData" key. The
// Get forms return a Windows error code (not BOOL), as on Windows.
WINSPOOLAPI DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                         DWORD nSize, LPDWORD pcbNeeded);
WINSPOOLAPI DWORD WINAPI GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData,
                                         DWORD nSize, LPDWORD pcbNeeded);
// Setting and deleting return an error code too, so zero is success. A BOOL-style test such as if
// (!SetPrinterDataW(...)) runs its branch when the call worked.
WINSPOOLAPI DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
WINSPOOLAPI DWORD WINAPI SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
WINSPOOLAPI DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);
WINSPOOLAPI DWORD WINAPI DeletePrinterDataA(HANDLE hPrinter, LPSTR pValueName);
// The Ex forms name a key below the printer; only "PrinterDriverData" (or
// an empty key name, meaning it) is kept.
WINSPOOLAPI DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                           LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
WINSPOOLAPI DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                           LPBYTE pData, DWORD cbData);
WIN_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(PRINTER_INFO_1A) == sizeof(PRINTER_INFO_1W) && sizeof(PRINTER_INFO_4A) == sizeof(PRINTER_INFO_4W) &&
                  sizeof(PRINTER_INFO_5A) == sizeof(PRINTER_INFO_5W),
              "A and W printer records share their layout");
// The macros give both forms the same fields in the same order and pointers have one size, so the
// sizes agree. The strings behind the pointers still differ in character type, so an A record
// can't simply be cast to its W form.
static_assert(sizeof(DRIVER_INFO_3A) == sizeof(DRIVER_INFO_3W) && sizeof(DRIVER_INFO_2A) == sizeof(DRIVER_INFO_2W),
              "A and W driver records share their layout");
#endif

// ---- forms (the server's forms database) --------------------------------------
WIN_BEGIN_DECLS
WINSPOOLAPI BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                                   LPDWORD pcReturned);
WINSPOOLAPI BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                                 LPDWORD pcbNeeded);
WINSPOOLAPI BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
// pFormName selects the form to change, while pForm holds the new FORM_INFO_1W contents. AddFormW
// has no such argument and takes the name from the record.
WINSPOOLAPI BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);
// The driver's property sheets, through its user-interface DLL.
WINSPOOLAPI LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                            PDEVMODEW pDevModeInput, DWORD fMode);
// There is no mode argument here, unlike DocumentPropertiesW, whose fMode selects what is done
// with the two DEVMODEs. Called with fMode zero, that function returns the bytes needed, which can
// exceed sizeof(DEVMODEW) because drivers append private data.
WINSPOOLAPI LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                    PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput);
WINSPOOLAPI BOOL WINAPI PrinterPropertiesW(HWND hWnd, HANDLE hPrinter);
WIN_END_DECLS
