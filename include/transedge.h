// Binding-edge translation: the binding edge of a job is described both by
// edge codes (0x0145, 0x0146, 0x0158) and by margin and position codes
// (0x010B, 0x0140, 0x0155); how they correspond depends on the orientation
// (0x0007: 1 portrait, 2 landscape) and on the paper class of 0x0127.
// Results: 0 success, 1 failure.
#pragma once

#include "ddm_types.h"

WIN_BEGIN_DECLS

typedef struct _TRANSEDGE_RECORD {
  WORD orientation;  // 1 portrait, 2 landscape
  WORD classCode;    // value of 0x0127: 1, 4, 16 class 1; 2, 8, 32 class 2
  WORD code;         // the code to translate
} TRANSEDGE_RECORD;

// Row of a search table: orientation, class (1 or 2), value A, value B;
// the table ends in a row whose class is 99.
typedef WORD TRANSEDGE_ROW[4];
enum : int { TRANSEDGE_PICK_B = 1, TRANSEDGE_PICK_A = 2 };
enum : WORD { TRANSEDGE_END_CLASS = 99 };

// Two columns: 0 serves 0x0140, 1 serves 0x0155; 0xFFFF marks a value the
// column does not have.
enum : WORD { TRANSEDGE_NONE = 0xFFFF };
extern const WORD wTblTransEdge[11][2];
extern const WORD wTblTransPos[11][2];

int TransEdge_TranslateOtherToMargin(const TRANSEDGE_RECORD *rec, WORD *margin);
int TransEdge_TranslateOtherToPos(DdmID target, const TRANSEDGE_RECORD *rec, WORD *pos);
// Exported by the settings access library for applications.
DRVEXPORT int TransEdge_TranslateMarginToEdge(WORD margin, WORD *edge);
DRVEXPORT int TransEdge_TranslatePosToEdge(DdmID target, const TRANSEDGE_RECORD *rec, WORD *edge);
int local_TransEdge_SearchTable(int pick, const TRANSEDGE_ROW *rows, const TRANSEDGE_RECORD *rec, WORD *out);

WIN_END_DECLS
