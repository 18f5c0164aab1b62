// The renderer's private escapes as the user interface sends them on the
// printer DC, and the records they carry.
//
// HeaderFooterBlock, 768 bytes, little-endian:
//   0 DWORD print switch   4 six WORD positions (0xFFFF not printed)
//   16 user name, 64 UTF-16   144 user\host, 32   208 document name, 260
//   728 2 reserved   730 WORD page number   732 date, 11   754 time, 6
//   766 2 reserved
// StampPageInfo, 44 bytes: DWORD sheet stamp, DWORD page stamp, DWORD
//   header/footer, float[4] printable area, float[4] paper extents.
// AppMarginInfo, 10 bytes: WORD key (form or paper number), four WORD margins.
// JCLHeaderBlock: 0 count n, 4 item size s, 8 and 12 sender's addresses
//   (0 here: receivers use the offsets), 16 n slots of s bytes {DWORD text
//   length c, c ANSI bytes}, 16 + n s the n DWORD patch offsets. Sent as
//   (s + 4) n + 16 bytes.
#pragma once

#include <stddef.h>

#include "ctlesc.h"
#include "win/windef.h"

enum : int {
  ESC_GETPAGEINFO = CTLFC_GETPAGEINFO,
  ESC_GETDEVMODE = CTLFC_GETDEVMODE,
  ESC_GETSETSTAMPMODE = CTLFC_STAMPMODE,
  ESC_SETPAPEROFFSET = CTLFC_PAPEROFFSET,
  ESC_SETDEVMODE = CTLFC_SETDEVMODE,
  ESC_GETHEADERFOOTER = CTLFC_GETHEADERFOOTER,
  ESC_SETHEADERFOOTER = CTLFC_SETHEADERFOOTER,
  ESC_GETSETHEADERMODE = CTLFC_HEADERMODE,
  ESC_GETISFAX = CTLFC_GETISFAX,
  ESC_SETPRINTERDATA = CTLFC_SETPRINTERDATA,
  ESC_SETAPPMARGIN = CTLFC_SETAPPMARGIN,
  ESC_SETSTARTDOCFLAG = CTLFC_STARTDOCFLAG,
  ESC_SETSTATUS = CTLFC_SETSTATUS,
  ESC_SETDOCNAME = CTLFC_SETDOCNAME,
  ESC_SETFAXADDRESSINFO = CTLFC_SETFAXADDRESS,
  ESC_SETJCLHEADER = CTLFC_SETJCLHEADER,
  ESC_GETPESCAPESTATUS = CTLFC_GETPESCSTATUS,
  ESC_SETPESCAPESTATUS = CTLFC_SETPESCSTATUS,
  ESC_QUERY_EMFSPOOL = CTLFC_QUERYEMFSPOOL,
  ESC_DISABLEFORMFILE = CTLFC_DISABLEFORMFILE,
  ESC_SETLETTERFLAG = CTLFC_SETLETTERFLAG,
};

enum : DWORD {
  HF_BLOCK_SIZE = HEADERFOOTER_SIZE,
  HF_OFF_SWITCH = 0,
  HF_OFF_POSITIONS = 4,
  HF_OFF_USER = 16,
  HF_USER_CHARS = 64,
  HF_OFF_USERHOST = 144,
  HF_USERHOST_CHARS = 32,
  HF_OFF_DOCNAME = 208,
  HF_DOCNAME_CHARS = 260,
  HF_OFF_PAGE = 730,
  HF_OFF_DATE = 732,
  HF_DATE_CHARS = 11,
  HF_OFF_TIME = 754,
  HF_TIME_CHARS = 6,
  STAMP_PAGEINFO_SIZE = STAMPPAGEINFO_SIZE,
  ESCSTATUS_SIZE = PESCSTATUS_SIZE,
  JCL_BLOCK_HEADER = 16,
  DOCNAME_CHARS = 260,
};

#pragma pack(push, 2)
typedef struct _AppMarginInfo {
  WORD key;
  WORD margin[4];
} AppMarginInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(AppMarginInfo) == APPMARGIN_SIZE, "AppMarginInfo is 10 bytes");
static_assert(HF_OFF_USERHOST == HF_OFF_USER + 2 * HF_USER_CHARS, "header/footer user\\host offset");
static_assert(HF_OFF_DOCNAME == HF_OFF_USERHOST + 2 * HF_USERHOST_CHARS, "header/footer document offset");
static_assert(HF_OFF_DATE == HF_OFF_PAGE + 2 && HF_OFF_TIME == HF_OFF_DATE + 2 * HF_DATE_CHARS,
              "header/footer date and time offsets");
static_assert(HF_OFF_TIME + 2 * HF_TIME_CHARS + 2 == HF_BLOCK_SIZE, "header/footer block is 768 bytes");
#endif
