// Page matrices: where each logical page lies on the output sheet.
//
// A matrix is six values M11, M12, M21, M22, Dx, Dy; (x, y) maps to
// (M11 x + M21 y + Dx, M12 x + M22 y + Dy), and A x B applies A first. The
// float form goes into the control records; the arithmetic is done in the
// engine's double precision. Inputs are the layout block (lengths in 0.1 mm)
// and the N-up position and sheet side of the page-control block.
//
// Every function returns 0 or -1 (a missing argument, a refused cell or
// side); a result matrix is only stored when every step succeeded.
#pragma once

#include "include/xlctl.h"
#include "render/ctl/ctljob.h"

struct Mat {
  double m11, m12, m21, m22, dx, dy;
};

// The page geometry in device pixels of a layout block.
struct PageInfoStruct {
  double paperWidth, paperHeight;
  double printLeft, printBottom, printRight, printTop;
  double outWidth, outHeight;
  double outLeft, outBottom, outRight, outTop;
  BYTE rotate180;
  DWORD fixedZoom;
  WORD zoom;
  DWORD landscape;
  DWORD zero;
  DWORD nupOrient;
  DWORD binding;
  DWORD nupOrder;
  WORD nup;
  DWORD nupTurns;
  WORD columns, rows;
  DWORD direction;
  DWORD marginSide;
  double frontMargin, backMargin;
  DWORD autoScale;
  DWORD printPosition;
  double appMargin[4];
  DWORD adjustKind;
  double adjustX, adjustY;
};

// An N-up cell in the layout frame (y up).
struct XupCell {
  double x0, y0, x1, y1;
};

void vrdxform_setBaseMatrix(FLOAT m[6]);
int vrdxform_concatMatrix(FLOAT result[6], const FLOAT a[6], const FLOAT b[6]);
int vrdxform_shiftMatrix(FLOAT m[6], FLOAT dx, FLOAT dy);
int vrdxform_upSideDownMatrix(FLOAT m[6]);
Mat layout_concatMatrix(const Mat& a, const Mat& b);
Mat layout_translation(double x, double y);
// The matrix in the six floats the stored-page records carry.
void layout_toFloat(FLOAT out[6], const Mat& m);
void comm_Matrix_Product(Mat* p, const Mat& b);

// Length in 0.1 mm to device units; axis 1 the horizontal resolution, any
// other value the vertical one. 0 without a block or with a resolution of 0.
LONG l_dmm2dev(const layoutInfo* layout, LONG value, int axis);
FLOAT f_dmm2dev(const layoutInfo* layout, LONG value, int axis);

int pagemat_setPageInfoStruct(PageInfoStruct* g, const layoutInfo* layout);
void pagemat_setBaseMatrix(FLOAT m[6]);
// Cell index below 32, side 0 (front) or 1 (back).
int pagemat_setPageMatrix_byLayoutInfo(FLOAT m[6], const layoutInfo* layout, DWORD cell, DWORD side);
int pagemat_setPageMatrix_current(const CtlJob* job, FLOAT m[6]);
// The cell's rectangle on the sheet in pixels (y down): left, top, right, bottom.
int pagemat_setLogPageArea_current(const CtlJob* job, RECTL* rect, DWORD cell);
int pagemat_setPageMatrix_outputPaper(const CtlJob* job, FLOAT m[6], LONG dx, LONG dy, DWORD orient);
int pagemat_setPageMatrix_NupFrame(const CtlJob* job, FLOAT m[6]);
int pagemat_setPageMatrix_phsycalStamppPaper(const CtlJob* job, FLOAT m[6], LONG dx, LONG dy, DWORD orient);
// 1 when the device block is missing.
DWORD pagemat_getOutputPaperOrient(const CtlJob* job);

// The steps, for the tests and for the poster and booklet layers.
int comm_Page_Layout(Mat* p, const PageInfoStruct* g, DWORD position, DWORD sideNumber, XupCell* area);
DWORD GetXupLayout(WORD n, DWORD order, DWORD direction);
void GetXupCell(const PageInfoStruct* g, DWORD type, DWORD position, XupCell* cell);
double GetXupRatio(const PageInfoStruct* g, const XupCell* cell);
bool isRotate180Original(BYTE kind, DWORD landscape);
