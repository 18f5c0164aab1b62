// The control-record layer the rest of the renderer calls: each function
// keeps the job's state in step with the record it writes. Results are 0 or
// -1 unless said otherwise; the pdl_set* and pdl_*job functions give TRUE
// when their record was written.
#pragma once

#include "render/ctl/ctljob.h"

#include <win/winddi.h>

int pdl_ctrl_enable(CtlJob* job);
int pdl_ctrl_disable(CtlJob* job);
int pdl_ctrl_open(CtlJob* job, HANDLE printer, LPCWSTR secondName, LPCWSTR docName, DWORD flag);
int pdl_ctrl_close(CtlJob* job, BOOL success);

// Page storing; each record is refused (-1, nothing written) unless the
// storing state word allows it.
int pdl_ctrl_pageStoring_init(CtlJob* job, WORD firstPage, WORD growth);
int pdl_ctrl_pageStoring_start(CtlJob* job, WORD page, DWORD pageColorMode, DWORD modeBits, DWORD fewColorOn,
                               WORD fewColorLimit, DWORD fewColorWhite);
int pdl_ctrl_pageStoring_stop(CtlJob* job, WORD page);
int pdl_ctrl_pageStoring_dispose(CtlJob* job);
int pdl_ctrl_flushCurrentPage_forColors(CtlJob* job);
// Without a matrix the base matrix goes out. colorMode names the other
// slot whose colour the page takes (-1: its own); a slot without bit 15
// naming itself is refused.
int pdl_ctrl_output_aStoredPage_withOtherPageColor(CtlJob* job, WORD page, DWORD kind, const FLOAT* matrix,
                                                   SHORT colorMode, DWORD jobColorMode, WORD last);
// The stored value of a skipped duplex back side carries this flag beside
// the landscape flag: the side comes back as one white page, never in parts.
inline constexpr DWORD PDL_PAPERINFO_WHITE_SIDE = 0x80000000;
int pdl_ctrl_setPaperInfo(CtlJob* job, const layoutInfo* layout, DWORD value, WORD page);
int pdl_ctrl_getPaperInfo(CtlJob* job, WORD paper[16], DWORD* value, WORD page);

int pdl_ctrl_setcoordinate(CtlJob* job, const FLOAT matrix[6]);
// The matrix as PCL XL page operators instead of a record. TRUE or FALSE.
BOOL pdl_setcoordinate(CtlJob* job, const FLOAT matrix[6]);

// A matrix of six floats to the engine's reals and back; -1 without one.
int conv_vrdxform_foxform(FLOATOBJ out[6], const FLOAT* matrix);
int conv_foxform_vrdxform(FLOAT out[6], const FLOATOBJ* matrix);

int pagecmd_GetInputbinArg(const CtlJob* job, WORD tray, BYTE* arg);
// The paper argument of record 138 and, for a custom size, its size in mm.
int pagecmd_GetPaperArg(const CtlJob* job, const PaperInfo* paper, BYTE* arg, FLOAT* width, FLOAT* height);

int pdl_ctrl_startpage(CtlJob* job, FLOAT width, FLOAT height, BYTE colorArg, BYTE trayArg, BYTE paperArg);
int pdl_ctrl_showpage(CtlJob* job);
int pdl_ctrl_endpage(CtlJob* job);
int pdl_ctrl_setcolormode(CtlJob* job, DWORD vagueAuto, WORD pageColorMode);
int pdl_ctrl_startjob(CtlJob* job);
int pdl_ctrl_openPrinter(CtlJob* job);
int pdl_ctrl_closePrinter(CtlJob* job, BOOL succeeded);
int pdl_timeout(CtlJob* job, BYTE code);
int pdl_beginstamp(CtlJob* job);
int pdl_endstamp(CtlJob* job);
int pdl_setJCLHeaders(CtlJob* job, const void* block, DWORD length);

BOOL pdl_setdevmode(CtlJob* job);
BOOL pdl_setprinterdata(CtlJob* job);
BOOL pdl_setjobinfo(CtlJob* job);
BOOL pdl_setlayoutinfo(CtlJob* job);
BOOL pdl_setpagectrl(CtlJob* job);
BOOL pdl_setdocname(CtlJob* job);
BOOL pdl_startjob(CtlJob* job);
BOOL pdl_endjob(CtlJob* job);

int pdl_ctrl_SendsheetUserForm(CtlJob* job);
int pdl_ctrl_CreateAddressInfo(CtlJob* job);
int pdl_ctrl_SetSheetPaper(CtlJob* job);
