// The fax values of a job, kept in its CtlJob: set when the user interface
// hands over the fax destinations, read at the job's start and end.
#pragma once

#include "include/xlctl.h"

struct CtlFax {
  DWORD active;        // the job is a fax job
  DWORD coverOnly;     // only the cover sheet is sent (setting 381)
  DWORD sheetPage;     // a sheet page goes ahead of the pages (setting 376)
  DWORD sheetKind;     // 0 none, 1 on the job's paper, 2 on the fax sheet paper
  WORD destinations;   // setting 380
  WORD pad;
  DWORD repeatSend;    // the job is sent again to each destination
  DWORD flag1800;      // setting 1800
  // The job's first paper, for the sheet pages of a repeat send.
  DWORD firstSaved;
  PaperInfo firstPaper;
  BYTE firstPaperArg;
  FLOAT firstWidth, firstHeight;
};
