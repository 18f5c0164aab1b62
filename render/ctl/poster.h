// Poster printing: each logical page enlarged over columns x rows sheets.
// The page is stored while it is drawn (capture bits 38) and replayed once
// per part with a matrix that shows one printable-area-sized window of the
// enlarged page; crop marks are drawn into the stored page in sheet
// coordinates, so every part carries them at the same place.
//
// Results are 0 or -1.
#pragma once

#include "render/ctl/ctljob.h"

struct PosterParam {
  FLOAT matrix[6];  // the page matrix of the enlarged output paper
  FLOAT partWidth, partHeight;  // device pixels
  WORD columns, rows;
  DWORD columnsFirst;  // 1: the column varies fastest, 0: the row
  WORD firstColumn, lastColumn, lastRow;
  WORD columnStep;
  WORD firstRow;
  SHORT rowStep;  // 1 or -1
};

int poster_start(CtlJob* job);
int poster_endPage(CtlJob* job);
int drawPosterTonbo(CtlJob* job);

// `layout` is the layout block with the stored page's paper put back.
int pstrJob_getLayoutParam(const layoutInfo* layout, PosterParam* param);
int pstrJob_getDirection(PosterParam* param);
int pstrJob_getPageXform(FLOAT m[6], const PosterParam* param, DWORD part);
int pstrJob_drawPosterTonbo(CtlJob* job);

int outputStoredPage_forPosterWithPage(CtlJob* job, WORD slot);
int outputStoredPage_forPosterOnePartPage(CtlJob* job, const PosterParam* param, WORD slot, DWORD part);
