// The graphics-state filter: drops state operators that repeat the
// printer's current graphics state, every control record, and the redundant
// parts of a composite (linked-image) group. Reset at each start of page.
#pragma once

#include <win/windef.h>

#include "spool/xlparse.h"

// The state as the printer holds it.
struct XLCGSState {
  BYTE colorSpace;
  BYTE paletteDepth;
  WORD paletteLength;
  BYTE palette[768];
  XLTagNode *brush;  // copy of the last SetBrushSource group written
  XLTagNode *pen;
  BYTE fillMode;
  WORD miterU16;
  FLOAT miterReal;
  BYTE lineCap, lineJoin;
  WORD dashLength;  // bytes of the dash array; 0 a solid line
  BYTE dash[40];
  WORD dashOffset;
  WORD penWidth;
  DWORD clipState;  // 0 page, 1 rectangle, 2 path
  BYTE clipMode, clipRegion;
  BYTE clipRect[8];
  BYTE paintTx, sourceTx;
  BYTE rop3;
  DWORD defaultCtm;
};

// SetCgsData results.
enum : int {
  CGS_SAME = 1,
  CGS_STORED = 2,
  CGS_ABSENT = 3,
  CGS_WRONG_TYPE = 4,
  CGS_SHORT = 5,
};

// Compares the attribute's value with the tracked field of fieldSize bytes
// (tracked length *trackedLength, may be null) and stores it when it
// differs; *newLength is the payload length for CGS_STORED, else -1.
int SetCgsData(XLTagNode *head, BYTE id, BYTE expectedTag, BYTE *field, const WORD *trackedLength, DWORD fieldSize,
               LONG *newLength);

BOOL IsNewXLCGSAttr(StreamJobContext *ctx, XLOperatorGroup *group);
void InitXLCGS(StreamJobContext *ctx);
void ExitXLCGS(StreamJobContext *ctx);
// Frees the whole state (end of the job).
void XLCGS_Dispose(StreamJobContext *ctx);
// The tracked paint and source transfer modes (0 before any state).
void XLCGS_TxModes(StreamJobContext *ctx, BYTE *paint, BYTE *source);
