// Fax jobs over the page store: the sheet page ahead of a fax's pages, and
// the repeat send that prints the stored job once for every destination.
//
// Results are 0 or -1.
#pragma once

#include "render/ctl/ctljob.h"

// The paper of the fax sheet page: the model's paper record 9.
inline constexpr WORD FAX_SHEET_PAPER = 9;

int faxctrl_initJobStart(CtlJob* job);
// The destinations were handed over: the fax values, then the DEVMODE
// record again.
int faxCtrl_setFaxInfo(CtlJob* job);
int faxctrl_setFirstPaper(CtlJob* job);
// The sheet paper as a paper record; its paper argument when arg is given.
int faxctrl_GetSheetPaperInfo(CtlJob* job, PaperInfo* paper, BYTE* arg);
int faxctrl_SendSheetPage(CtlJob* job);
int faxctrl_RepeatSendJob(CtlJob* job);

// At job start, before the job header: a repeat send stores all pages and
// holds the header back (*holdHeader TRUE).
int faxctrl_atJobStart(CtlJob* job, BOOL* holdHeader);
// Right after the job header: the sheet page when sheet pages are on.
int faxctrl_afterJobHeader(CtlJob* job);
