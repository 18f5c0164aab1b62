// The page pipeline: logical pages (what the application draws between two
// page calls) on physical pages (sheet sides holding up to 32 logical pages),
// framed by control records for the spool side.
//
// Job control calls it: at the first drawing call of a page
// StartPage_Common, StartPage_Physical when no physical page is open, then
// StartPage_Logical; at the end of a page EndPage_Logical, which ends the
// physical page once its side is full; at the end of the document
// pipeline_endDocPages. Results are 0 or -1 (the steps' results or-ed, later
// steps still run so that records stay paired).
//
// Page states (pc->state):
//   idle --StartPage_Physical--> PHYSICAL --StartPage_Logical--> PHYSICAL|LOGICAL
//   PHYSICAL|LOGICAL --EndPage_Logical--> PHYSICAL (or idle when the side is full)
//   PHYSICAL --EndPage_Physical--> idle; ABORTED refuses everything.
#pragma once

#include "render/ctl/ctljob.h"

// Function codes of the model's PDL version test.
inline constexpr DWORD QF_UNCHARGED_WHITE_PAGE = 0x01020000;

int setJobCtrl_atJobStart(CtlJob* job);
int StartPage_Common(CtlJob* job);
int StartPage_Physical(CtlJob* job);
int StartPage_Logical(CtlJob* job);
int EndPage_Logical(CtlJob* job);
int EndPage_Physical(CtlJob* job);
// The end of the document's pages: an open logical and physical page end
// (with the end-of-job marker), a duplex sheet gets its white back side, and
// the page-control block goes out.
int pipeline_endDocPages(CtlJob* job);

int skip_backfaceInDuplex(CtlJob* job, BOOL forceWhite);
// 1 when a white page is needed (kind 0 paper change, 1 end of job, 2 cover).
int isNeed_InsertWhitePage(CtlJob* job, int kind);
int skipNextSurface_pdl(CtlJob* job);
int outputWhitePage_pdl(CtlJob* job);
int output_WhitePage(CtlJob* job, WORD tray);
int output_startpage_current(CtlJob* job);
int checkChangingPaperOrTray(CtlJob* job, BOOL* changed);

int sendJobHeader(CtlJob* job, DWORD destination);
int sendJobFooter(CtlJob* job);
int setUsermode_pdl(CtlJob* job);
int setPageCtrl_pdl(CtlJob* job);
int pageCtrl_init(CtlJob* job);
// With records, the DEVMODE and document-name records first; the graphics
// state is then reset only when both went out.
int initCGS(CtlJob* job, BOOL withRecords);

int getInputPaper(CtlJob* job);
int getOutputPaper(CtlJob* job);
// The page's input tray; -1 when it cannot be determined.
int getInputTray(CtlJob* job, WORD* tray);
int queryDup_isEnableDuplex(const CtlJob* job, const PaperInfo* paper, WORD tray);
int JudgeImageRotation(const CtlJob* job);
int Qf_IsSupportFunction(const CtlJob* job, DWORD function);
int drawNupFrame(CtlJob* job);
LONG PSRealToDeciMM(LONG value);
// The frame pen (round joins and caps, black, no brush; solid without a
// dash) and one line as its own path, in the page transform in force; for
// the frames and crop marks drawn on the sheet.
int ctl_framePen(XlOutput* out, WORD width, const WORD* dash, DWORD dashCount);
int ctl_frameLine(XlOutput* out, LONG x0, LONG y0, LONG x1, LONG y1);
