// What a recording printer device of a test keeps of the text and paths a
// printer DC sends it (the host's HOST_PRINTER_DEVICE Text and Path).
#pragma once

#include <string>
#include <vector>

#include "win/windows.h"

namespace hosttest {

struct Drawn {
  std::string kind;  // "text" or "path"
  std::string file;  // text: the font file
  LONG em = 0, emWidth = 0, escapement = 0, x = 0, y = 0;
  ULONG sim = 0;
  std::u16string text;
  COLORREF color = 0;  // text colour, or the stroke's (else the fill's) for a path
  std::vector<POINT> pts;
  std::vector<BYTE> types;
  BOOL fill = FALSE, stroke = FALSE;
  COLORREF fillColor = 0, strokeColor = 0;
  LONG width = 0;
};

inline Drawn DrawnText(const char *file, LONG em, LONG emWidth, LONG escapement, ULONG sim, LONG x, LONG y,
                       LPCWSTR text, ULONG cch, COLORREF color) {
  Drawn d;
  d.kind = "text";
  d.file = file ? file : "";
  d.em = em;
  d.emWidth = emWidth;
  d.escapement = escapement;
  d.sim = sim;
  d.x = x;
  d.y = y;
  d.text.assign(text, cch);
  d.color = color;
  return d;
}

inline Drawn DrawnPath(const POINT *pts, const BYTE *types, ULONG c, BOOL fill, COLORREF fillColor, BOOL stroke,
                       COLORREF strokeColor, LONG width) {
  Drawn d;
  d.kind = "path";
  d.pts.assign(pts, pts + c);
  d.types.assign(types, types + c);
  d.fill = fill;
  d.fillColor = fillColor;
  d.stroke = stroke;
  d.strokeColor = strokeColor;
  d.color = stroke ? strokeColor : fillColor;
  d.width = width;
  return d;
}

}  // namespace hosttest
