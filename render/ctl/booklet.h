// Booklet printing: pages imposed two to a sheet side so that the folded
// stack reads as a book. Every page is stored (capture bits 62) and the book
// is replayed at its end in sheet order; a book may be split into partitions
// of equal size (kind 1) or of a fixed number of sheets (kind 2).
//
// Page numbers below are slots; -100 (BOOKLET_NO_PAGE) is a place on a side
// with no page. Results are 0 or -1 unless said otherwise.
#pragma once

#include "render/ctl/ctljob.h"

inline constexpr int BOOKLET_NO_PAGE = -100;

// The geometry of one booklet page in device pixels.
struct BookletParams {
  double paperWidth, paperHeight;
  double printLeft, printBottom, printRight, printTop;
  DWORD landscape;
  double outWidth, outHeight;
  double outLeft, outBottom, outRight, outTop;
  DWORD zero;
  DWORD nupOrient;
  double appMargin[4];
  DWORD printPosition;
  WORD xRes, yRes;
  double gutter;
  DWORD half;      // 0 or 1
  DWORD binding2;  // bound on side 2
  BYTE rotate180;
  DWORD autoScale;
  DWORD adjustKind;
  double adjustX, adjustY;
};

// One partition of a book: its first and last page.
struct BookletPartition {
  WORD first, last;
};

int booklet_startBook(CtlJob* job);
int booklet_startPage(CtlJob* job);
int booklet_endPage(CtlJob* job);
int booklet_finishBook(CtlJob* job);

int outputStoredPage_forBooklet(CtlJob* job);
int outputStoredPage_forBookletWithPage(CtlJob* job, WORD first, WORD last);

// 1 when the pages first..last complete a partition of `sheets` sheets.
int booklet_checkSession(DWORD first, DWORD last, DWORD sheets, DWORD oneSidedCover);
// The number of partitions, filled into list when one is given (room for
// that many); -1 for no pages or no sheets per partition.
int booklet_getBookletPartitionList(DWORD pageCount, DWORD reverse, DWORD sheetsPerPartition,
                                    BookletPartition* list);
DWORD booklet_getNumOfPaperSurfaces(DWORD first, DWORD last, DWORD oneSidedCover);
int booklet_getLogicalPage(DWORD first, DWORD last, DWORD surface, DWORD bindingSide, DWORD half, DWORD order,
                           DWORD oneSidedCover);
// `layout` holds the page's stored paper.
int set_bookletParams(BookletParams* b, const layoutInfo* layout, DWORD page, DWORD half, DWORD bindingSide);
int booklet_getLayoutMatrics(FLOAT m[6], const BookletParams* b);
// The print position of a page: odd pages mirror it.
DWORD booklet_printPosition(DWORD position, DWORD page, DWORD nupOrient);
