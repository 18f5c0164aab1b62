// Transform objects: x' = x*M11 + y*M21 + Dx, y' = x*M12 + y*M22 + Dy.
#include <cmath>

#include "eng.h"

namespace eng {

// Tests run from the most general class to the simplest, and the first match wins. The matrix 2,
// 0, 0, 2, 5, 0 is GX_SCALE although it also moves, so a caller must still apply the offset there.
// The comparisons are exact, with no tolerance.
ULONG XformComplexity(const Xform &x) {
  const double *m = x.m;
  if (m[1] != 0 || m[2] != 0) return GX_GENERAL;
  if (m[0] != 1 || m[3] != 1) return GX_SCALE;
  if (m[4] != 0 || m[5] != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

// Copies the six values, so the caller's array may go away. Failure is a plain null;
// HostEngCreateXform sets the error code.
XFORMOBJ *NewXform(const double m[6]) {
  Xform *x = new (std::nothrow) Xform;
  if (!x) return nullptr;
  for (int i = 0; i < 6; ++i) x->m[i] = m[i];
  Register(x, Kind::Xform);
  return &x->xo;
}

void DeleteXform(XFORMOBJ *pxo) {
  Xform *x = As<Xform>(pxo, Kind::Xform);
  if (!x) return;
  Unregister(x);
  delete x;
}

}  // namespace eng

using eng::Xform;

XFORMOBJ *HostEngCreateXform(const FLOATL m[6]) {
  if (!m) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  double d[6];
  for (int i = 0; i < 6; ++i) d[i] = m[i];
  XFORMOBJ *x = eng::NewXform(d);
  if (!x) eng::SetLastErr(ERROR_NOT_ENOUGH_MEMORY);
  return x;
}

void HostEngDeleteXform(XFORMOBJ *pxo) { eng::DeleteXform(pxo); }

// Tells a null pointer, which is the identity, from an unknown one, which returns 0xFFFFFFFF. The
// identity is written to the output in both cases.
ULONG XFORMOBJ_iGetXform(XFORMOBJ *pxo, XFORML *pxform) {
  Xform *x = eng::As<Xform>(pxo, eng::Kind::Xform);
  if (!x) {
    // No transform object is the identity.
    if (pxform) *pxform = XFORML{1, 0, 0, 1, 0, 0};
    return pxo ? 0xFFFFFFFF : GX_IDENTITY;
  }
  if (pxform)
    *pxform = XFORML{FLOATL(x->m[0]), FLOATL(x->m[1]), FLOATL(x->m[2]),
                     FLOATL(x->m[3]), FLOATL(x->m[4]), FLOATL(x->m[5])};
  return eng::XformComplexity(*x);
}

// Unlike XFORMOBJ_iGetXform, an unknown object leaves the output untouched. The values are stored
// as doubles without narrowing.
ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ *pxo, FLOATOBJ_XFORM *pxfo) {
  Xform *x = eng::As<Xform>(pxo, eng::Kind::Xform);
  double id[6] = {1, 0, 0, 1, 0, 0};
  const double *m = x ? x->m : id;
  if (!x && pxo) return 0xFFFFFFFF;
  if (pxfo) {
    pxfo->eM11.v = m[0];
    pxfo->eM12.v = m[1];
    pxfo->eM21.v = m[2];
    pxfo->eM22.v = m[3];
    pxfo->eDx.v = m[4];
    pxfo->eDy.v = m[5];
  }
  return x ? eng::XformComplexity(*x) : GX_IDENTITY;
}

// Here a null transform is an error and not the identity. The matrix is copied first, so inverting
// it does not change the object.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ *pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  Xform *x = eng::As<Xform>(pxo, eng::Kind::Xform);
  if (!x || !pvIn || !pvOut || iMode > XF_INV_FXTOL) {
    eng::SetLastErr(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = x->m[i];
  if (iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL) {
    double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0) {
      eng::SetLastErr(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Inverts the 2 by 2 part, then sends the negated offset through it. With scale 2 and Dx 10
    // this gives factor 0.5 and offset -5, so 14 goes back to 2.
    double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
    double dx = -(m[4] * a + m[5] * c), dy = -(m[4] * b + m[5] * d);
    m[0] = a, m[1] = b, m[2] = c, m[3] = d, m[4] = dx, m[5] = dy;
  }
  auto clampl = [](double v) -> LONG {
    // Halves round upwards, so 2.5 becomes 3 and -2.5 becomes -2. Results outside the LONG range
    // stop at its ends, since converting them directly would be undefined.
    v = std::floor(v + 0.5);
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return LONG(-2147483647 - 1);
    return LONG(v);
  };
  // In and out may be the same array: read each point before writing it.
  const POINTL *in = static_cast<const POINTL *>(pvIn);
  POINTL *out = static_cast<POINTL *>(pvOut);
  for (ULONG i = 0; i < cPoints; ++i) {
    double px = in[i].x, py = in[i].y;
    if (iMode == XF_INV_FXTOL) px /= 16.0, py /= 16.0;
    double qx = px * m[0] + py * m[2] + m[4], qy = px * m[1] + py * m[3] + m[5];
    // Scaling by 16 comes before rounding, so the fraction survives: 1.5 becomes 24.
    if (iMode == XF_LTOFX) qx *= 16.0, qy *= 16.0;
    out[i].x = clampl(qx);
    out[i].y = clampl(qy);
  }
  return TRUE;
}
