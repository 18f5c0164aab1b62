// Control-record writers: each writes one record (include/xlctl.h) through
// the PCL XL output context, element by element, and returns 0 when every
// byte was taken, -1 at the first refused element. Payloads are built here
// in their wire layout, so their padding is always zero.
#pragma once

#include "include/xlctl.h"
#include "render/xl/xlout.h"

// Any record: the head, then, when size is non-zero, one embedded-data block.
int xl_ic_record(XlOutput* out, BYTE code, const void* payload, DWORD size);

int xl_ic_enable(XlOutput* out);
int xl_ic_disable(XlOutput* out);
// The name, n units, and a terminating zero (2n + 2 bytes); none is empty.
int xl_ic_open(XlOutput* out, LPCWSTR name, DWORD n);
int xl_ic_close(XlOutput* out);
int xl_ic_pageStoring_init(XlOutput* out, WORD firstPage, WORD growth);
// Refused (-1, nothing written) unless the mode bits lie in XLIC_STORE_MASK
// and at least one is set.
int xl_ic_pageStoring_start(XlOutput* out, const XlIcStoringStart* start);
int xl_ic_pageStoring_stop(XlOutput* out, WORD page);
int xl_ic_pageStoring_dispose(XlOutput* out);
int xl_ic_output_aStoredPage_withOtherPageColor(XlOutput* out, const FLOAT matrix[6], DWORD kind, WORD page,
                                                SHORT colorMode, DWORD jobColorMode, WORD last);
int xl_ic_setcoordinate(XlOutput* out, const FLOAT matrix[6]);
int xl_ic_startpage(XlOutput* out, FLOAT width, FLOAT height, BYTE colorArg, BYTE trayArg, BYTE paperArg);
int xl_ic_showpage(XlOutput* out);
int xl_ic_endpage(XlOutput* out);
int xl_ic_setcolormode(XlOutput* out, DWORD vagueAuto, WORD pageColorMode);
int xl_ic_startjob(XlOutput* out);
int xl_ic_openprinter(XlOutput* out);
int xl_ic_closeprinter(XlOutput* out, BOOL succeeded);
int xl_ic_timeout(XlOutput* out, BYTE code);
int xl_ic_beginstamp(XlOutput* out);
int xl_ic_endstamp(XlOutput* out);
int xl_ic_linkimagestart(XlOutput* out);
int xl_ic_linkimageend(XlOutput* out);
// The 5368-byte DEVMODE, then zeros up to 8192 bytes.
int xl_ic_setdevmode(XlOutput* out, const void* devmode);
int xl_ic_setprinterdata(XlOutput* out, const void* printerData);
// The name up to and with its terminating zero, at most 260 units; an
// unterminated name of 260 units is sent with a zero added (522 bytes).
int xl_ic_setdocname(XlOutput* out, const WCHAR* name, DWORD maxUnits);
int xl_ic_setjobinfo(XlOutput* out, const jobInfo* block);
int xl_ic_setlayoutinfo(XlOutput* out, const layoutInfo* block);
int xl_ic_setpagectrl(XlOutput* out, const pageCtrl* block);
// The block's own span (16 + count x (item size + 4)); refused (-1, nothing
// written) when the length given does not hold that span.
int xl_ic_setjclheaders(XlOutput* out, const void* block, DWORD length);
