// Drawing: paths, fills, images and text in device pixels (the page setup
// maps them onto the sheet). Text goes out as a Type 3 font made from the
// glyph outlines, shown with the application's characters where they fit
// a single byte, so the document carries the text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "orvu/strobj.h"
#include "pscore.h"
#include "win/windows.h"

namespace pscore {

namespace {

// Writes at most two decimals: 12.50 becomes 12.5, 100.00 becomes 100 and -0.001 becomes 0. The
// decimal point stops the stripping, so the zeros of 100 survive.
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  std::string s = b;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}
// FIX counts sixteenths of a pixel: 24 becomes 1.5, and a single sixteenth, 0.0625, is rounded to
// 0.06.
std::string Fix(FIX f) { return Num(f / 16.0); }

// The colour operator of a device colour (0x00BBGGRR in the surface's
// palette); gray on a monochrome job.
std::string Color(Pdev *p, ULONG c) {
  // 0x000000FF gives "1 0 0 rgb" on a colour job and, as 0.299 rounded to two places, "0.3 g" on a
  // gray one.
  double r = (c & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0, b = ((c >> 16) & 0xFF) / 255.0;
  if (!p->color) return Num(0.299 * r + 0.587 * g + 0.114 * b) + " g\r\n";
  return Num(r) + " " + Num(g) + " " + Num(b) + " rgb\r\n";
}

// An iSolidColor of 0xFFFFFFFF marks a pattern brush, which has no single colour to write; a null
// brush counts as not solid.
bool Solid(BRUSHOBJ *pbo) { return pbo && pbo->iSolidColor != 0xFFFFFFFF; }

BOOL Unsupported() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

// Puts swapped edges in order and writes x, y, width and height: left 110, top 20, right 10,
// bottom 70 gives "10 20 100 50 re". The rectangles all run in the same direction, so ClipBegin
// can join several in one path under the nonzero rule.
std::string Rect(const RECTL &r) {
  RECTL o{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
  return std::to_string(o.left) + " " + std::to_string(o.top) + " " + std::to_string(o.right - o.left) + " " +
         std::to_string(o.bottom - o.top) + " re\r\n";
}

// A clip other than the whole page: gsave and the clip path; false when
// nothing of the call is visible.
bool ClipBegin(Pdev *p, CLIPOBJ *pco, bool *saved) {
  *saved = false;
  // No gsave is written for a trivial clip, so *saved stays false and ClipEnd writes no grestore.
  // Callers hand the same flag on to ClipEnd.
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return true;
  std::string path = "gsave newpath\r\n";
  size_t rects = 0;
  if (pco->iDComplexity == DC_RECT) {
    path += Rect(pco->rclBounds);
    rects = 1;
  } else {
    struct {
      ULONG c;
      RECTL r[32];
    } batch;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    BOOL more;
    do {
      // A complex clip arrives in batches of up to 32 rectangles. The last batch carries
      // rectangles too, so they are added before more is tested.
      more = CLIPOBJ_bEnum(pco, sizeof batch, reinterpret_cast<ULONG *>(&batch));
      for (ULONG i = 0; i < batch.c && i < 32; ++i, ++rects) path += Rect(batch.r[i]);
    } while (more);
  }
  // Nothing has been written at this point, so a caller can return without ClipEnd.
  if (!rects) return false;
  // clip leaves its path current; newpath keeps it out of the next painting operator.
  Emit(p, path + "clip newpath\r\n");
  *saved = true;
  return true;
}
void ClipEnd(Pdev *p, bool saved) {
  if (saved) Emit(p, "grestore\r\n");
}

// Page content uses the prolog's short operator names; the glyph procedures of DrawTextOut pass
// the full PostScript names instead.
void PathOut(Pdev *p, PATHOBJ *ppo, const char *move = "m", const char *line = "l", const char *curve = "c",
             const char *close = "h") {
  std::string s;
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    std::memset(&pd, 0, sizeof pd);
    more = PATHOBJ_bEnum(ppo, &pd);
    ULONG i = 0;
    // A figure may be spread over several PATHDATA records. The one that opens it has
    // PD_BEGINSUBPATH, and its first point is the moveto; in a continuing record i stays 0, so the
    // first point extends the figure.
    if ((pd.flags & PD_BEGINSUBPATH) && pd.count) {
      s += Fix(pd.pptfx[0].x) + " " + Fix(pd.pptfx[0].y) + " " + move + "\r\n";
      i = 1;
    }
    if (pd.flags & PD_BEZIERS) {
      // A curve takes three points, two controls and the end, and starts at the current point: 7
      // points in an opening record are one moveto and two curves.
      for (; i + 2 < pd.count; i += 3)
        s += Fix(pd.pptfx[i].x) + " " + Fix(pd.pptfx[i].y) + " " + Fix(pd.pptfx[i + 1].x) + " " +
             Fix(pd.pptfx[i + 1].y) + " " + Fix(pd.pptfx[i + 2].x) + " " + Fix(pd.pptfx[i + 2].y) + " " + curve +
             "\r\n";
    } else {
      for (; i < pd.count; ++i) s += Fix(pd.pptfx[i].x) + " " + Fix(pd.pptfx[i].y) + " " + line + "\r\n";
    }
    if (pd.flags & PD_CLOSEFIGURE) s += std::string(close) + "\r\n";
    if (s.size() > 4096) {
      Emit(p, s);
      s.clear();
    }
  } while (more);
  Emit(p, s);
}

std::string Pen(LINEATTRS *la) {
  double width = 1;
  // elWidth is a union: a geometric pen keeps a float in e, another pen an integer in l. A missing
  // pen, or a width of 0 or less, draws one pixel wide.
  if (la) width = (la->fl & LA_GEOMETRIC) ? double(la->elWidth.e) : double(la->elWidth.l);
  if (width <= 0) width = 1;
  int cap = 0, join = 0;
  if (la && (la->fl & LA_GEOMETRIC)) {
    cap = la->iEndCap == ENDCAP_ROUND ? 1 : la->iEndCap == ENDCAP_SQUARE ? 2 : 0;
    join = la->iJoin == JOIN_ROUND ? 1 : la->iJoin == JOIN_BEVEL ? 2 : 0;
  }
  return Num(width) + " w " + std::to_string(cap) + " setlinecap " + std::to_string(join) + " setlinejoin\r\n";
}

bool Drawable(Pdev *p) { return p && p->inPage; }

// One pixel of a bitmap as the translation reads it.
ULONG Pixel(SURFOBJ *so, LONG x, LONG y) {
  // lDelta is negative for a bottom-up bitmap, where pvScan0 is still the top row, so the offset
  // is computed signed.
  const BYTE *row = static_cast<const BYTE *>(so->pvScan0) + ptrdiff_t(y) * so->lDelta;
  switch (so->iBitmapFormat) {
    // The leftmost pixel is in the high bit: x = 10 reads byte 1 shifted right by 5.
    case BMF_1BPP: return (row[x / 8] >> (7 - x % 8)) & 1;
    case BMF_4BPP: return x % 2 ? row[x / 2] & 0xF : row[x / 2] >> 4;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return ULONG(row[2 * x] | row[2 * x + 1] << 8);
    case BMF_24BPP: return ULONG(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
    case BMF_32BPP: return ULONG(row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16);
  }
  return 0;
}

BOOL Image(Pdev *p, SURFOBJ *src, XLATEOBJ *pxlo, RECTL s, const RECTL &d, CLIPOBJ *pco) {
  if (!src || !src->pvScan0 || src->iBitmapFormat < BMF_1BPP || src->iBitmapFormat > BMF_32BPP) return Unsupported();
  // Only what lies inside the bitmap is read.
  s.left = std::max<LONG>(s.left, 0);
  s.top = std::max<LONG>(s.top, 0);
  s.right = std::min<LONG>(s.right, src->sizlBitmap.cx);
  s.bottom = std::min<LONG>(s.bottom, src->sizlBitmap.cy);
  const LONG sw = s.right - s.left, sh = s.bottom - s.top;
  if (sw <= 0 || sh <= 0) return TRUE;
  bool saved;
  if (!ClipBegin(p, pco, &saved)) return TRUE;
  const LONG dw = d.right - d.left, dh = d.bottom - d.top;
  Emit(p, "gsave " + std::to_string(d.left) + " " + std::to_string(d.top) + " translate " + std::to_string(dw) +
              " " + std::to_string(dh) + " scale\r\n");
  const int comps = p->color ? 3 : 1;
  // The matrix [sw 0 0 sh 0 0] puts the first data row at y = 0, which is the top because the
  // page's y axis runs down. Hex digits keep the data within the Clean7Bit that CoreStartDoc
  // declares, and the > written after the rows ends the filter's data.
  std::string head = std::to_string(sw) + " " + std::to_string(sh) + " 8 [" + std::to_string(sw) + " 0 0 " +
                     std::to_string(sh) + " 0 0] currentfile /ASCIIHexDecode filter ";
  Emit(p, head + (p->color ? "false 3 colorimage\r\n" : "image\r\n"));
  static const char kHex[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(size_t(sw) * comps * 2 + 2);
  for (LONG y = s.top; y < s.bottom; ++y) {
    line.clear();
    for (LONG x = s.left; x < s.right; ++x) {
      // A translated value has red in the low byte, as Color expects. Without a translation the
      // value is the bitmap's own: 24-bit bytes 10 20 30 read as 0x302010, where red is 0x30.
      ULONG v = pxlo ? XLATEOBJ_iXlate(pxlo, Pixel(src, x, y)) : Pixel(src, x, y);
      BYTE r = BYTE(v), g = BYTE(v >> 8), b = BYTE(v >> 16);
      if (!pxlo) std::swap(r, b);  // the bitmap's own order: blue lowest
      BYTE c[3] = {r, g, b};
      // The same weights as in Color, as integers; they add up to 1000, so white stays 255.
      if (comps == 1) c[0] = BYTE((299 * r + 587 * g + 114 * b) / 1000);
      for (int i = 0; i < comps; ++i) {
        line += kHex[c[i] >> 4];
        line += kHex[c[i] & 15];
      }
    }
    line += "\r\n";
    Emit(p, line);
  }
  Emit(p, ">\r\ngrestore\r\n");
  ClipEnd(p, saved);
  return TRUE;
}

RECTL Ordered(const RECTL &r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

BOOL Fill(Pdev *p, const RECTL &r, const std::string &color, CLIPOBJ *pco) {
  bool saved;
  if (!ClipBegin(p, pco, &saved)) return TRUE;
  Emit(p, color + "newpath " + Rect(r) + "f\r\n");
  ClipEnd(p, saved);
  return TRUE;
}

// A PostScript string of single-byte codes.
std::string PsString(const std::string &codes) {
  std::string s = "(";
  for (unsigned char c : codes) {
    if (c == '(' || c == ')' || c == '\\') {
      s += '\\';
      s += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      s += char(c);
    } else {
      char o[8];
      // The code takes exactly three octal digits, 0x80 becoming \200, so a digit that follows in
      // the text is not read as part of it.
      std::snprintf(o, sizeof o, "\\%03o", c);
      s += o;
    }
  }
  return s + ")";
}

}  // namespace

BOOL DrawBitBlt(SURFOBJ *pso, SURFOBJ *src, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, POINTL *pptlSrc,
                POINTL *, BRUSHOBJ *pbo, POINTL *, ROP4 rop4) {
  Pdev *p = PdevOf(pso);
  if (!Drawable(p) || !prcl) return FALSE;
  const RECTL d = Ordered(*prcl);
  // The low word holds two ROP3 codes, foreground and background. They are equal in the cases
  // handled, so a mask would not change the result.
  switch (rop4 & 0xFFFF) {
    case 0xCCCC: {
      if (!src || !pptlSrc) return Unsupported();
      // A blit does not scale, so the source rectangle takes the size of the destination.
      RECTL s{pptlSrc->x, pptlSrc->y, pptlSrc->x + (d.right - d.left), pptlSrc->y + (d.bottom - d.top)};
      return Image(p, src, pxlo, s, d, pco);
    }
    case 0xF0F0:
      if (!Solid(pbo)) return Unsupported();
      return Fill(p, d, Color(p, pbo->iSolidColor), pco);
    case 0x0000: return Fill(p, d, p->color ? "0 0 0 rgb\r\n" : "0 g\r\n", pco);
    case 0xFFFF: return Fill(p, d, p->color ? "1 1 1 rgb\r\n" : "1 g\r\n", pco);
    case 0xAAAA: return TRUE;  // the destination as it is
  }
  return Unsupported();
}

BOOL DrawCopyBits(SURFOBJ *pso, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, POINTL *pptlSrc) {
  return DrawBitBlt(pso, src, nullptr, pco, pxlo, prcl, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL DrawStretchBlt(SURFOBJ *pso, SURFOBJ *src, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *,
                    POINTL *, RECTL *prclDest, RECTL *prclSrc, POINTL *, ULONG) {
  Pdev *p = PdevOf(pso);
  if (!Drawable(p) || !prclDest || !prclSrc) return FALSE;
  // A mirrored destination turns the picture over; an image drawn into the
  // ordered rectangle with its rows or columns reversed does the same.
  RECTL d = *prclDest;
  RECTL s = Ordered(*prclSrc);
  if (d.right < d.left || d.bottom < d.top) {
    RECTL o = Ordered(d);
    bool flipX = d.right < d.left, flipY = d.bottom < d.top;
    // Reflects x about the middle of the rectangle: for a destination running from 300 to 100,
    // translate 400 and scale -1 send 100 to 300 and 300 to 100. An axis that is not flipped gets
    // 0 and 1 and is unchanged.
    Emit(p, "gsave " + std::to_string(flipX ? o.left + o.right : 0) + " " +
                std::to_string(flipY ? o.top + o.bottom : 0) + " translate " + (flipX ? "-1" : "1") + " " +
                (flipY ? "-1" : "1") + " scale\r\n");
    BOOL ok = Image(p, src, pxlo, s, o, pco);
    Emit(p, "grestore\r\n");
    return ok;
  }
  return Image(p, src, pxlo, s, d, pco);
}

BOOL DrawFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *, MIX, FLONG fl) {
  Pdev *p = PdevOf(pso);
  if (!Drawable(p) || !ppo) return FALSE;
  if (!Solid(pbo)) return Unsupported();
  bool saved;
  if (!ClipBegin(p, pco, &saved)) return TRUE;
  Emit(p, Color(p, pbo->iSolidColor) + "newpath\r\n");
  PathOut(p, ppo);
  Emit(p, fl & FP_WINDINGMODE ? "f\r\n" : "ef\r\n");
  ClipEnd(p, saved);
  return TRUE;
}

BOOL DrawStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pbo, POINTL *, LINEATTRS *la,
                    MIX) {
  Pdev *p = PdevOf(pso);
  if (!Drawable(p) || !ppo) return FALSE;
  if (!Solid(pbo)) return Unsupported();
  bool saved;
  if (!ClipBegin(p, pco, &saved)) return TRUE;
  Emit(p, Color(p, pbo->iSolidColor) + Pen(la) + "newpath\r\n");
  PathOut(p, ppo);
  Emit(p, "s\r\n");
  ClipEnd(p, saved);
  return TRUE;
}

BOOL DrawStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pboStroke,
                           LINEATTRS *la, BRUSHOBJ *pboFill, POINTL *, MIX, FLONG fl) {
  Pdev *p = PdevOf(pso);
  if (!Drawable(p) || !ppo) return FALSE;
  if (!Solid(pboStroke) || !Solid(pboFill)) return Unsupported();
  bool saved;
  if (!ClipBegin(p, pco, &saved)) return TRUE;
  Emit(p, "newpath\r\n");
  PathOut(p, ppo);
  // fill consumes the current path, so it runs between gsave and grestore; the stroke then reuses
  // the path and lies on top of the fill.
  Emit(p, "gsave " + Color(p, pboFill->iSolidColor) + (fl & FP_WINDINGMODE ? "f" : "ef") + " grestore\r\n" +
              Color(p, pboStroke->iSolidColor) + Pen(la) + "s\r\n");
  ClipEnd(p, saved);
  return TRUE;
}

BOOL DrawTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *, RECTL *prclOpaque,
                 BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *, MIX) {
  Pdev *p = PdevOf(pso);
  if (!Drawable(p) || !pstro || !pfo) return FALSE;
  if (!Solid(pboFore)) return Unsupported();
  // The background goes first, under its own clip, so the glyphs are painted over it.
  if (prclOpaque && Solid(pboOpaque)) Fill(p, Ordered(*prclOpaque), Color(p, pboOpaque->iSolidColor), pco);
  std::vector<GLYPHPOS> glyphs;
  strobj_ForEachRun(pstro, false, [&](ULONG n, GLYPHPOS *gp, ULONG) {
    glyphs.insert(glyphs.end(), gp, gp + n);
    return true;
  });
  if (glyphs.empty()) return TRUE;
  const size_t textLen = pstro->pwszOrg ? std::char_traits<char16_t>::length(pstro->pwszOrg) : 0;
  // A code for each glyph: its own character where that is plain ASCII.
  std::map<HGLYPH, int> codeOf;
  bool used[256] = {};
  std::string codes;
  int next = 0x80;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    auto it = codeOf.find(glyphs[i].hg);
    if (it == codeOf.end()) {
      int code = -1;
      // Characters are paired with glyphs by index, which needs equal counts. When they differ, as
      // with a ligature, ch is 0 and the glyph takes a code from 0x80 up.
      WCHAR ch = textLen == glyphs.size() ? pstro->pwszOrg[i] : 0;
      if (ch >= 0x20 && ch < 0x7F && !used[ch]) code = ch;
      // A glyph whose character already stands for another shape also gets one of the 128 codes
      // from 0x80 to 0xFF. A shape that repeats keeps its code, so "aba" normally needs two.
      while (code < 0 && next < 256) {
        if (!used[next]) code = next;
        ++next;
      }
      if (code < 0) return Unsupported();  // more shapes than one font holds
      used[code] = true;
      it = codeOf.emplace(glyphs[i].hg, code).first;
    }
    codes += char(it->second);
  }
  bool saved;
  if (!ClipBegin(p, pco, &saved)) return TRUE;
  const std::string font = "OrvuF" + std::to_string(++p->fonts);
  // The outlines are already in page pixels, hence the identity FontMatrix and a setfont without
  // scaling. A FontBBox of zeros makes no promise about the glyphs' extent. CharProcs has one
  // place more than the codes, for .notdef.
  Emit(p, "/" + font +
              " 8 dict dup begin\r\n/FontType 3 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 0 0] def\r\n"
              "/Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for\r\n/CharProcs " +
              std::to_string(codeOf.size() + 1) + " dict def CharProcs /.notdef {0 0 setcharwidth} put\r\n");
  for (const auto &[hg, code] : codeOf) {
    HGLYPH h = hg;
    PVOID pv = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &h, &pv) != 1 || !pv) {
      ClipEnd(p, saved);
      return FALSE;
    }
    auto *gd = static_cast<GLYPHDATA *>(pv);
    const std::string name = "/g" + std::to_string(code);
    // setcharwidth leaves the colour to the graphics state, so the glyph takes the text colour set
    // after the definition. xyshow uses the advances below in place of this width.
    Emit(p, "Encoding " + std::to_string(code) + " " + name + " put\r\nCharProcs " + name + " {" + Fix(gd->fxD) +
                " 0 setcharwidth newpath\r\n");
    // A glyph without an outline, such as a space, keeps an empty path and just its width.
    if (gd->gdf.ppo) PathOut(p, gd->gdf.ppo, "moveto", "lineto", "curveto", "closepath");
    Emit(p, "fill} bind put\r\n");
  }
  // BuildChar, the entry Level 1 interpreters use, turns the code into a name through Encoding and
  // passes it to BuildGlyph, which replaces an unknown name with .notdef.
  Emit(p,
       "/BuildGlyph {exch /CharProcs get exch 2 copy known not {pop /.notdef} if get exec} bind def\r\n"
       "/BuildChar {1 index /Encoding get exch get 1 index /BuildGlyph get exec} bind def\r\n"
       "end definefont pop\r\n/" +
           font + " findfont setfont " + Color(p, pboFore->iSolidColor));
  // Each glyph at its own position: the advances to the next one.
  std::string adv = "[";
  for (size_t i = 0; i < glyphs.size(); ++i) {
    LONG dx = 0, dy = 0;
    // xyshow wants an x and y pair for each character. Glyphs at x = 100, 130 and 145 on one line
    // give [30 0 15 0 0 0]; nothing follows the last one, so its advance is 0 0.
    if (i + 1 < glyphs.size()) {
      dx = glyphs[i + 1].ptl.x - glyphs[i].ptl.x;
      dy = glyphs[i + 1].ptl.y - glyphs[i].ptl.y;
    }
    adv += std::to_string(dx) + " " + std::to_string(dy) + (i + 1 < glyphs.size() ? " " : "");
  }
  Emit(p, std::to_string(glyphs[0].ptl.x) + " " + std::to_string(glyphs[0].ptl.y) + " m " + PsString(codes) + " " +
              adv + "] xyshow\r\n");
  ClipEnd(p, saved);
  return TRUE;
}

}  // namespace pscore
