// The document the core driver writes: DSC comments, its prolog, the
// document setup with the PPD's feature code, pages placed on sheet sides
// (several when pages per sheet is above 1), and the trailer; the plug-in
// is asked at each injection point on the way.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pscore.h"
#include "win/windows.h"

namespace pscore {

namespace {

// Emit sends the buffer on once it reaches 64 KiB, which keeps a long image or path from piling up
// in memory.
constexpr size_t kFlushAt = 1u << 16;

// The core's procedures. featurebegin{...}featurecleanup runs a feature's
// code in a stopped context, so a printer without that feature (or without
// a resource the code asks for) goes on, with the stacks as they were.
const char kProlog[] =
    "%%BeginResource: procset OrvuCore 1.0 0\r\n"
    "userdict /OrvuDict 64 dict put\r\n"
    "OrvuDict begin\r\n"
    "/featurebegin {count OrvuDict /fops 3 -1 roll put countdictstack OrvuDict /fdicts 3 -1 roll put} bind def\r\n"
    "/featurecleanup {stopped pop\r\n"
    "  count OrvuDict /fops get sub dup 0 gt {{pop} repeat} {pop} ifelse\r\n"
    "  countdictstack OrvuDict /fdicts get sub dup 0 gt {{end} repeat} {pop} ifelse} bind def\r\n"
    "/mysetup matrix def\r\n"
    "/startpage {gsave} bind def\r\n"
    "/endpage {grestore showpage} bind def\r\n"
    "/m /moveto load def /l /lineto load def /c /curveto load def /h /closepath load def\r\n"
    "/f /fill load def /ef /eofill load def /s /stroke load def /w /setlinewidth load def\r\n"
    "/rgb /setrgbcolor load def /g /setgray load def\r\n"
    "/re {4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath} bind def\r\n"
    "end\r\n"
    "%%EndResource\r\n";

// A DSC text: printable ASCII only, no parentheses or backslashes.
std::string DscText(LPCWSTR s) {
  // A null or empty name gives "Untitled". "a(b)" becomes "a_b_", which keeps the parentheses
  // around the Title text balanced.
  std::string r;
  for (; s && *s && r.size() < 200; ++s)
    r += (*s >= 0x20 && *s < 0x7F && *s != '(' && *s != ')' && *s != '\\') ? char(*s) : '_';
  return r.empty() ? "Untitled" : r;
}

// Every injection point sees the document as written so far.
void InjectAt(Pdev *p, DWORD index) {
  Flush(p);
  Inject(p, index);
}

bool Portability(Pdev *p) { return p->core && p->core->dwOutputFormat == HOSTPS_FORMAT_PORTABILITY; }
bool Eps(Pdev *p) {
  return p->core && (p->core->dwOutputFormat == HOSTPS_FORMAT_EPS || p->core->dwOutputFormat == HOSTPS_FORMAT_ARCHIVE);
}

// The OrvuDict begin written here stays in force for the pages, whose content uses the short names
// of the prolog. The matching end is written by CoreEndDoc.
void Setup(Pdev *p) {
  Emit(p, "%%BeginSetup\r\nOrvuDict begin\r\n");
  InjectAt(p, PSINJECT_BEGINSETUP);
  // An EPS file is placed inside other documents and must not reconfigure the device, so it gets
  // no features and no copy count; archive output is treated the same way.
  if (!Eps(p)) {
    for (const PpdFeature &f : p->ppd->features) {
      if (f.installable || f.keyword == "PageRegion") continue;
      std::string option = OptionOf(p, f.keyword);
      const PpdOption *o = f.Find(option);
      if (!o || o->invocation.empty()) continue;
      // Emit and not Emitf, because an invocation may be longer than Emitf's buffer.
      Emit(p, "featurebegin{\r\n%%BeginFeature: *" + f.keyword + " " + option + "\r\n" + o->invocation +
                  "\r\n%%EndFeature\r\n}featurecleanup\r\n");
    }
    const DEVMODEW *dm = p->Public();
    if (dm->dmCopies > 1)
      Emitf(p,
            "featurebegin{\r\n%%%%BeginNonPPDFeature: NumCopies %d\r\n<</NumCopies %d>> setpagedevice\r\n"
            "%%%%EndNonPPDFeature\r\n}featurecleanup\r\n",
            dm->dmCopies, dm->dmCopies);
  }
  Emitf(p, "/colspRefresh {/%s setcolorspace} bind def\r\n", p->color ? "DeviceRGB" : "DeviceGray");
  InjectAt(p, PSINJECT_ENDSETUP);
  Emit(p, "%%EndSetup\r\n");
}

// A PostScript matrix: x' = a*x + c*y + e and y' = b*x + d*y + f. It leads from device pixels,
// with y down, to points on the sheet, with y up.
struct Placement {
  double a, b, c, d, e, f;
};

// Where logical page number cell of a sheet side goes: the grid and the
// turn that give the pages the largest scale, in reading order.
Placement Place(Pdev *p, ULONG n, ULONG cell) {
  const double k = 72.0 / kDpi;
  const double W = p->paperW, H = p->paperH;
  // LW and LH are the logical page as it is read, and (ox, oy) is the offset of its printable area
  // from its top left corner.
  double LW = W, LH = H, ox = p->imageable.llx, oy = H - p->imageable.ury;
  if (p->landscape) {
    LW = H;
    LH = W;
    ox = p->imageable.lly;
    oy = p->imageable.llx;
  }
  // n has to be the product of one of these pairs (1, 2, 4, 6, 8, 9 or 16), since the grid and the
  // scale are set on a match. A new pages-per-sheet value needs a pair here.
  static const int kGrids[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}, {4, 2},
                                  {2, 4}, {3, 3}, {4, 4}};
  int cols = 1, rows = 1;
  bool turned = false;
  double best = -1;
  for (bool t : {false, true})
    for (const auto &g : kGrids) {
      if (ULONG(g[0] * g[1]) != n) continue;
      double pw = t ? LH : LW, ph = t ? LW : LH;
      // The scale at which a page fits its cell. For two portrait pages on a 612 x 792 sheet,
      // upright gives 0.5 with either grid, while turned gives min(612 / 792, 396 / 612) = 0.647
      // with one column of two rows and wins. A single landscape page comes out turned at scale 1.
      // Ties keep the earlier candidate, so upright is preferred.
      double s = std::min(W / g[0] / pw, H / g[1] / ph);
      if (s > best + 1e-9) {
        best = s;
        cols = g[0];
        rows = g[1];
        turned = t;
      }
    }
  const double s = best, cw = W / cols, ch = H / rows;
  Placement m{};
  if (!turned) {
    const ULONG col = cell % ULONG(cols), row = cell / ULONG(cols);
    const double dx = (cw - s * LW) / 2, dy = (ch - s * LH) / 2;
    const double left = col * cw, top = H - row * ch;
    // The negative d turns the y axis over, so the origin is measured down from the cell's top
    // edge.
    m = {s * k, 0, 0, -s * k, left + dx + s * ox, top - dy - s * oy};
  } else {
    // The page's top faces the sheet's left edge: read from the bottom up,
    // then left to right.
    const ULONG viewCol = cell % ULONG(rows), viewRow = cell / ULONG(rows);
    const double dx = (cw - s * LH) / 2, dy = (ch - s * LW) / 2;
    const double left = viewRow * cw, bottom = viewCol * ch;
    m = {0, s * k, s * k, 0, left + dx + s * oy, bottom + dy + s * ox};
  }
  if (p->core && (p->core->dwFlags & HOSTPS_FLAG_MIRROR)) {
    // Mirrors the finished matrix by turning x' into W - x'; b, d and f belong to y' and stay as
    // they are.
    m.a = -m.a;
    m.c = -m.c;
    m.e = W - m.e;
  }
  return m;
}

void EndSheet(Pdev *p) {
  // Lets CoreEndDoc call this unconditionally: a side left partly filled is printed, and one
  // already finished is not printed twice.
  if (!p->sheetOpen) return;
  Emit(p, "endpage\r\n");
  p->sheetOpen = false;
  p->cell = 0;
}

}  // namespace

void Emit(Pdev *p, const std::string &s) {
  p->out += s;
  if (p->out.size() >= kFlushAt) Flush(p);
}

void Emitf(Pdev *p, const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted, so longer text is cut to the 1023 characters buf
  // holds. A negative result writes nothing.
  if (n > 0) Emit(p, std::string(buf, size_t(std::min(n, int(sizeof buf) - 1))));
}

bool Flush(Pdev *p) {
  // The plug-in may write again while it takes these bytes.
  std::string now;
  now.swap(p->out);
  // The failure flag stays set until the next CoreStartDoc, so a flush with nothing to send still
  // reports an earlier failure.
  if (now.empty()) return !p->writeFailed;
  DWORD written = 0;
  bool ok;
  if (IPrintOemPS2 *pl = PluginObject(p))
    ok = SUCCEEDED(pl->WritePrinter(&p->devobj, now.data(), DWORD(now.size()), &written));
  else
    ok = EngWritePrinter(p->printer, now.data(), DWORD(now.size()), &written) && written == now.size();
  if (!ok) p->writeFailed = true;
  return ok;
}

BOOL CoreStartDoc(SURFOBJ *pso, LPWSTR docName, DWORD) {
  Pdev *p = PdevOf(pso);
  if (!p) return FALSE;
  // State left by an earlier or aborted job has to be cleared before the first InjectAt, which
  // would otherwise flush old bytes into this document.
  p->inDoc = true;
  p->inPage = p->sheetOpen = false;
  p->logicalPages = p->sheetSides = p->cell = 0;
  p->writeFailed = false;
  p->out.clear();
  p->title = DscText(docName);
  InjectAt(p, PSINJECT_BEGINSTREAM);
  Emit(p, Eps(p) ? "%!PS-Adobe-3.0 EPSF-3.0\r\n" : "%!PS-Adobe-3.0\r\n");
  InjectAt(p, PSINJECT_PSADOBE);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  Emitf(p, "%%%%Title: (%s)\r\n%%%%Creator: (Orvu PostScript driver)\r\n", p->title.c_str());
  Emitf(p, "%%%%CreationDate: (%04u-%02u-%02u %02u:%02u:%02u)\r\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
        t.wSecond);
  Emitf(p, "%%%%BoundingBox: 0 0 %ld %ld\r\n", long(std::lround(p->paperW)), long(std::lround(p->paperH)));
  Emitf(p, "%%%%LanguageLevel: %d\r\n", p->ppd->languageLevel >= 2 ? 2 : 1);
  // The values deferred with (atend) are supplied by CoreEndDoc, when the page count is known.
  Emit(p, "%%DocumentData: Clean7Bit\r\n%%Pages: (atend)\r\n%%PageOrder: Ascend\r\n");
  Emit(p, "%%DocumentSuppliedResources: (atend)\r\n");
  InjectAt(p, PSINJECT_COMMENTS);
  Emit(p, "%%EndComments\r\n%%BeginDefaults\r\n");
  InjectAt(p, PSINJECT_BEGINDEFAULTS);
  InjectAt(p, PSINJECT_ENDDEFAULTS);
  Emit(p, "%%EndDefaults\r\n%%BeginProlog\r\n");
  InjectAt(p, PSINJECT_BEGINPROLOG);
  Emit(p, kProlog);
  InjectAt(p, PSINJECT_ENDPROLOG);
  Emit(p, "%%EndProlog\r\n");
  Setup(p);
  return Flush(p);
}

BOOL CoreStartPage(SURFOBJ *pso) {
  Pdev *p = PdevOf(pso);
  if (!p || !p->inDoc) return FALSE;
  const ULONG n = PagesPerSheet(p);
  ++p->logicalPages;
  Emitf(p, "%%%%Page: %u %u\r\n%%%%BeginPageSetup\r\n", p->logicalPages, p->logicalPages);
  InjectAt(p, PSINJECT_BEGINPAGESETUP);
  // A sheet side opens with its first page. With two pages per sheet, page 1 writes startpage and
  // uses cell 0, page 2 uses cell 1 of the same side, and CoreSendPage closes the side when cell
  // reaches 2.
  if (!p->sheetOpen) {
    Emit(p, "startpage\r\n");
    p->sheetOpen = true;
    p->cell = 0;
    ++p->sheetSides;
  }
  Placement m = Place(p, n, p->cell);
  Emitf(p, "OrvuDict /mysetup [%.6f %.6f %.6f %.6f %.4f %.4f] put\r\n", m.a, m.b, m.c, m.d, m.e, m.f);
  Emit(p, Portability(p) ? "gsave userdict begin /pagesave save def end mysetup concat colspRefresh\r\n"
                         : "gsave mysetup concat colspRefresh\r\n");
  InjectAt(p, PSINJECT_ENDPAGESETUP);
  Emit(p, "%%EndPageSetup\r\n");
  p->inPage = true;
  return Flush(p);
}

BOOL CoreSendPage(SURFOBJ *pso) {
  Pdev *p = PdevOf(pso);
  if (!p || !p->inPage) return FALSE;
  // Undoes CoreStartPage in reverse order, the save before the gsave, so the next cell's matrix
  // applies to the plain sheet and not on top of this one.
  Emit(p, Portability(p) ? "userdict /pagesave get restore\r\ngrestore\r\n" : "grestore\r\n");
  if (++p->cell >= PagesPerSheet(p)) EndSheet(p);
  Emit(p, "%%PageTrailer\r\n");
  p->inPage = false;
  return Flush(p);
}

BOOL CoreEndDoc(SURFOBJ *pso, FLONG fl) {
  Pdev *p = PdevOf(pso);
  if (!p || !p->inDoc) return FALSE;
  p->inDoc = false;
  if (fl & ED_ABORTDOC) {
    p->out.clear();
    return TRUE;
  }
  EndSheet(p);
  Emit(p, "%%Trailer\r\n");
  InjectAt(p, PSINJECT_TRAILER);
  Emitf(p, "%%%%Pages: %u\r\n", p->logicalPages);
  Emit(p, "%%DocumentSuppliedResources: procset OrvuCore 1.0 0\r\n");
  InjectAt(p, PSINJECT_DOCSUPPLIEDRES);
  Emit(p, "end\r\n%%EOF\r\n");
  InjectAt(p, PSINJECT_EOF);
  if (p->core && (p->core->dwFlags & HOSTPS_FLAG_CTRLD_AFTER)) Emit(p, "\x04");
  InjectAt(p, PSINJECT_ENDSTREAM);
  return Flush(p) ? TRUE : FALSE;
}

ULONG CoreEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG, PVOID) {
  constexpr ULONG kQuery = 8, kPassThrough = 4115;
  Pdev *p = PdevOf(pso);
  if (!p) return 0;
  if (iEsc == kQuery) {
    ULONG asked = 0;
    if (!pvIn || cjIn < 2) return 0;
    std::memcpy(&asked, pvIn, cjIn >= 4 ? 4 : 2);
    return asked == kQuery || asked == kPassThrough ? 1 : 0;
  }
  if (iEsc == kPassThrough && p->inDoc) {
    // A count of bytes, then the bytes, as the application gives them.
    WORD n = 0;
    if (!pvIn || cjIn < 2) return ULONG(-1);
    std::memcpy(&n, pvIn, 2);
    // The count has to fit what was passed: n = 5 needs a cjIn of at least 7. The bytes then join
    // the stream unchanged, in order with the driver's own operators.
    if (size_t(n) + 2 > cjIn) return ULONG(-1);
    Emit(p, std::string(static_cast<const char *>(pvIn) + 2, n));
    return n;
  }
  return 0;
}

}  // namespace pscore
