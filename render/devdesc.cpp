// Forms and imageable areas, GDIINFO and DEVINFO.
#include "render/devdesc.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/kvlib.h"
#include "render/escape.h"
#include "core/km/kmplat.h"
#include "render/ddms.h"
#include "render/rops.h"

namespace {

// Works out which paper the pages are drawn on and which they come out on, then describes the
// device to the graphics engine. SetFormMetrics resolves curForm from the DEVMODE, derives outForm
// while curForm is still portrait, and last turns curForm for landscape. FillPsDevCaps reads
// curForm afterwards for sizes, offsets and resolutions; FillPsDevInfo adds fonts and palette.
// Both forms own their model paper record, so records are handed over or freed through keepPaper,
// copyForm and freePaper.
constexpr DdmID kSetOutPaper = 262;
constexpr DdmID kSetColorMode = 270;
constexpr DdmID kSetNoMargins = 383;
constexpr DdmID kSetAppMargins = 387;
constexpr DdmID kSetNoJournal = 1333;
constexpr DdmID kSetFontSubst = 292;
constexpr WORD kPaperSameAsInput = 267;
constexpr WORD kPaperCustom = 262;
constexpr WORD kPaperUser = 256;
constexpr WORD kPaperLetter = 1;
constexpr DWORD kCapLetter = 22;
constexpr LONG kSameWithin = 10;  // 1 mm in 0.1 mm
constexpr ULONG kGdiCopy = 264;
// 296 bytes in the 32-bit layout end with the palette handle; here the
// handle is 8 bytes and ends at 304.
constexpr ULONG kDevInfoCopy = offsetof(DEVINFO, flGraphicsCaps2);

LONG mul64(LONG a, LONG b, LONG c) {
  if (c == 0) return 0;
  // The product is formed in 64 bits because it outgrows a LONG: 210000 um * 18432 is 3870720000,
  // and / 25400 gives 152390. The division truncates, which is why several callers going back to
  // 0.1 mm add 50 um first.
  return static_cast<LONG>(static_cast<long long>(a) * b / c);
}

DEVMODEW *dm(PDEV *p) { return reinterpret_cast<DEVMODEW *>(p->devmode); }
bool noMargins(PDEV *p) { return DDMS_GetWord(p, kSetNoMargins) == 1; }

// ---- model papers -----------------------------------------------------------

DDD_PAPER_REC *loadPaper(PDEV *p, WORD id) {
  // The record belongs to the caller, who hands it to a form or to freePaper.
  void *rec = nullptr;
  if (!p->dddMain || ddd_GetDataByIDX(FALSE, p->dddMain, p->dddLinked, DDD_PAPER, id, 0, &rec) != DDD_OK) return nullptr;
  return static_cast<DDD_PAPER_REC *>(rec);
}

void freePaper(DDD_PAPER_REC *&paper) {
  if (paper) ddd_Free(&paper, DDD_KIND_ANY);
  paper = nullptr;
}

// A paper whose smallest and largest width agree has one size; otherwise the two are the limits of
// a custom size.
bool isFixed(const DDD_PAPER_REC *paper) { return paper->lower.x == paper->upper.x; }
bool hasCommand(const DDD_PAPER_REC *paper) { return paper->portraitArg != 0; }

// Hands the first matching record to the caller, who then owns it; records the predicate turns
// down are freed on the way and unreadable ones are skipped.
template <class Pred>
DDD_PAPER_REC *findPaper(PDEV *p, Pred pred) {
  if (!p->dddMain) return nullptr;
  WORD n = ddd_GetNumOfData(p->dddMain, DDD_PAPER);
  for (WORD i = 1; i <= n; ++i) {  // records count from 1
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, p->dddMain, p->dddLinked, DDD_PAPER, i, &rec) != DDD_OK || !rec) continue;
    auto *paper = static_cast<DDD_PAPER_REC *>(rec);
    if (pred(paper)) return paper;
    freePaper(paper);
  }
  return nullptr;
}

bool sameName(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return false;
  size_t i = 0;
  for (; a[i] && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

DDD_PAPER_REC *paperByName(PDEV *p, LPCWSTR name) {
  return findPaper(p, [&](DDD_PAPER_REC *r) { return sameName(r->name.str, name); });
}

DDD_PAPER_REC *paperByFormIndex(PDEV *p, DWORD index) {
  return findPaper(p, [&](DDD_PAPER_REC *r) { return DddID2FormID(r->h.id) == index; });
}

DDD_PAPER_REC *sameSizePaper(PDEV *p, LONG w, LONG h) {
  return findPaper(p, [&](DDD_PAPER_REC *r) {
    // A request for 2105 x 2975 finds a 2100 x 2970 paper; one that is 2111 wide does not.
    return !kvLib_IsUsrDefPaper(r->h.id) && std::abs(r->lower.x - w) <= kSameWithin &&
           std::abs(r->lower.y - h) <= kSameWithin;
  });
}

WORD defaultPaperId(PDEV *p) {
  void *value = nullptr;
  WORD type = 0;
  WORD id = kPaperLetter;
  // The model's default overrides Letter when it can be read; value is freed on both paths.
  if (p->dddMain && ddma_GetDefaultPDEV(p->dddMain, p->dddLinked, 8, &value, &type) == DDD_OK && value) {
    memcpy(&id, value, 2);
  }
  free(value);
  // The letter flag the user interface passed on (escape 0x5100) asks
  // for Letter on a model that follows it.
  if (kvLib_CheckCapability(p->caps, KVLIB_CAP_INDEX + kCapLetter) && km_GetLetterFlag(TRUE) == 1) id = kPaperLetter;
  return id;
}

// ---- forms database -----------------------------------------------------------

struct DbForm {
  DWORD index;  // from 1
  WCHAR name[32];
  LONG width, height;  // 0.1 mm
  bool builtin;
};

// Rounds to the nearest tenth: 104775 um gives 104825 / 100 = 1048.
LONG umToTenth(LONG um) { return (um + 50) / 100; }

// 1 found, 2 not found, 3 no forms, 10 bad argument.
int dbLookup(PDEV *p, LPCWSTR name, DWORD index, DbForm *out) {
  FORM_INFO_1W *forms = nullptr;
  DWORD count = 0;
  int rc = km_EnumForms(p->printer, &forms, &count);
  if (rc != 1) return rc;
  int result = 2;
  for (DWORD i = 0; i < count; ++i) {
    bool hit = name ? sameName(forms[i].pName, name) : i + 1 == index;
    if (!hit) continue;
    out->index = i + 1;
    CopyStringW(out->name, forms[i].pName, 32);
    out->width = umToTenth(forms[i].Size.cx);
    out->height = umToTenth(forms[i].Size.cy);
    out->builtin = (forms[i].Flags & FORM_BUILTIN) != 0;
    result = 1;
    break;
  }
  NTKernel_MFree(forms);
  return result;
}

// ---- filling forms --------------------------------------------------------------

void paperMargins(PDEV *p, const DDD_PAPER_REC *paper, LONG m[4]) {
  m[0] = m[1] = m[2] = m[3] = 0;
  if (!paper || noMargins(p)) return;
  m[0] = paper->marginLT.x;
  m[1] = paper->marginLT.y;
  m[2] = paper->marginRB.x;
  m[3] = paper->marginRB.y;
}

// Margins are distances from the edges, but right and bottom are kept as coordinates: a width of
// 2100 with a right margin of 42 puts the right edge at 2058 before conversion.
void setArea(KmForm &f, LONG w, LONG h, const LONG m[4]) {
  f.width = psr_FromTenthMM(w);
  f.height = psr_FromTenthMM(h);
  f.left = psr_FromTenthMM(m[0]);
  f.top = psr_FromTenthMM(m[1]);
  f.right = psr_FromTenthMM(w - m[2]);
  f.bottom = psr_FromTenthMM(h - m[3]);
}

void setName(KmForm &f, LPCWSTR name) { CopyStringW(f.name, name, 32); }

void keepPaper(KmForm &f, DDD_PAPER_REC *paper) {
  // The form takes ownership. The comparison keeps a record that is set again from being freed
  // under the form.
  if (f.paper != paper) freePaper(f.paper);
  f.paper = paper;
}

void SetPrinterForm(PDEV *p, DDD_PAPER_REC *paper, KmForm &f) {
  LONG m[4];
  paperMargins(p, paper, m);
  setName(f, paper->name.str);
  setArea(f, paper->lower.x, paper->lower.y, m);
  keepPaper(f, paper);
  f.landscape = FALSE;
}

void SetPrinterFormImageableArea(PDEV *p, KmForm &f, const DDD_PAPER_REC *paper, LONG w, LONG h) {
  LONG m[4];
  paperMargins(p, paper, m);
  setArea(f, w, h, m);
}

bool AdjustCustomPaper(PDEV *p, LONG w, LONG h, KmForm &f) {
  DDD_PAPER_REC *custom = loadPaper(p, kPaperCustom);
  LONG m[4];
  paperMargins(p, custom, m);
  freePaper(custom);
  BYTE step[2] = {};
  // The model may give a step for custom sizes as two bytes, low byte first. The remainder goes to
  // the right and bottom margins: with a step of 25, a width of 2110 adds 10, so the printable
  // edge counts from 2100.
  if (p->dddMain && ddd_GetPrinterInfo_orderedItem(p->dddMain, 10, 2, 0, step) == DDD_OK) {
    LONG s = step[0] | step[1] << 8;
    if (s > 1) {
      m[2] += w % s;
      m[3] += h % s;
    }
  }
  setArea(f, w, h, m);
  return true;
}

// Takes name and area from the default paper but frees the record, leaving f.paper untouched;
// without such a paper the form stays unchanged.
void GetDefaultPrinterForm(PDEV *p, KmForm &f) {
  DDD_PAPER_REC *paper = loadPaper(p, defaultPaperId(p));
  if (!paper) return;
  LONG m[4];
  paperMargins(p, paper, m);
  setName(f, paper->name.str);
  setArea(f, paper->lower.x, paper->lower.y, m);
  freePaper(paper);
}

void ReviseBuiltinFormName(PDEV *p, KmForm &f) {
  if (!f.paper) return;
  DbForm db{};
  if (dbLookup(p, nullptr, DddID2FormID(f.paper->h.id), &db) == 1 && db.builtin) setName(f, db.name);
}

// The model paper of a database form: by its built-in index, else by name.
DDD_PAPER_REC *paperOfDbForm(PDEV *p, const DbForm &db) {
  DDD_PAPER_REC *paper = db.builtin ? paperByFormIndex(p, db.index) : nullptr;
  return paper ? paper : paperByName(p, db.name);
}

// Tries the DEVMODE's form name, then its width and length, then its paper number, and last the
// model default. A name the database lacks (2) moves on to the next source, while 3 or 10 from the
// lookup fails the whole call.
bool GetCurForm(PDEV *p) {
  KmForm &f = p->curForm;
  const DEVMODEW *d = dm(p);
  if (d->dmFields & DM_FORMNAME) {
    WCHAR name[32];
    CopyStringW(name, d->dmFormName, 32);
    DbForm db{};
    int rc = dbLookup(p, name, 0, &db);
    if (rc == 1) {
      setName(f, db.name);
      DDD_PAPER_REC *paper = paperOfDbForm(p, db);
      if (!paper) return AdjustCustomPaper(p, db.width, db.height, f);
      // A fixed paper supplies margins and record here, but the size comes from the database form.
      if (isFixed(paper)) {
        SetPrinterFormImageableArea(p, f, paper, db.width, db.height);
        keepPaper(f, paper);
        return true;
      }
      bool ok = AdjustCustomPaper(p, db.width, db.height, f);
      if (ok) keepPaper(f, paper);
      else freePaper(paper);
      return ok;
    }
    if (rc != 2) return false;
  }
  if (d->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) {
    LONG w = d->dmPaperWidth, h = d->dmPaperLength;
    DDD_PAPER_REC *paper = sameSizePaper(p, w, h);
    if (!paper) {
      setName(f, u"");
      return AdjustCustomPaper(p, w, h, f);
    }
    if (isFixed(paper)) {
      SetPrinterForm(p, paper, f);
      ReviseBuiltinFormName(p, f);
      return true;
    }
    setName(f, u"");
    bool ok = AdjustCustomPaper(p, w, h, f);
    if (ok) keepPaper(f, paper);
    else freePaper(paper);
    return ok;
  }
  if (d->dmFields & DM_PAPERSIZE) {
    DDD_PAPER_REC *paper = loadPaper(p, static_cast<WORD>(d->dmPaperSize));
    if (paper && isFixed(paper)) {
      SetPrinterForm(p, paper, f);
      ReviseBuiltinFormName(p, f);
      return true;
    }
    freePaper(paper);
    DbForm db{};
    // A number that is no fixed model paper is tried as an index into the forms database. Testing
    // for above 0 first keeps a negative number from turning into a huge DWORD.
    if (d->dmPaperSize > 0 && dbLookup(p, nullptr, static_cast<DWORD>(d->dmPaperSize), &db) == 1) {
      setName(f, u"");
      return AdjustCustomPaper(p, db.width, db.height, f);
    }
  }
  GetDefaultPrinterForm(p, f);
  return true;
}

void copyForm(PDEV *p, KmForm &dst, const KmForm &src, DDD_PAPER_REC *paper) {
  // The struct copy also copies src's paper pointer, so it is replaced at once: two forms sharing
  // a record would free it twice.
  DDD_PAPER_REC *old = dst.paper;
  dst = src;
  dst.paper = paper;
  dst.isDefault = FALSE;
  dst.landscape = FALSE;
  if (old != paper) freePaper(old);
}

// A model whose default paper is none of its papers prints on the input
// paper.
void defaultOutForm(PDEV *p, KmForm &o) {
  DDD_PAPER_REC *paper = loadPaper(p, defaultPaperId(p));
  if (paper) {
    SetPrinterForm(p, paper, o);
    ReviseBuiltinFormName(p, o);
  } else {
    copyForm(p, o, p->curForm, nullptr);
  }
  // Set last because copyForm clears the flag.
  o.isDefault = TRUE;
}

// Tries the output paper setting, then the input paper's own record, then the custom paper for
// user sizes, and last the model default. It must run before curForm is turned, since copyForm
// takes over the area as it stands and marks it portrait.
bool GetOutForm(PDEV *p) {
  KmForm &o = p->outForm;
  const KmForm &c = p->curForm;
  LONG out = DDMS_GetWord(p, kSetOutPaper);
  if (out >= 0 && out != kPaperSameAsInput) {
    if (DDD_PAPER_REC *paper = loadPaper(p, static_cast<WORD>(out))) {
      DbForm db{};
      // db must hold the entry that matched: the built-in form at the paper's index if there is
      // one, otherwise the form of the same name. Its size is then combined with the model paper's
      // margins.
      bool known = dbLookup(p, nullptr, DddID2FormID(paper->h.id), &db) == 1 && db.builtin;
      if (!known) known = dbLookup(p, paper->name.str, 0, &db) == 1;
      if (known) {
        setName(o, paper->name.str);
        SetPrinterFormImageableArea(p, o, paper, db.width, db.height);
        keepPaper(o, paper);
        o.isDefault = FALSE;
        ReviseBuiltinFormName(p, o);
        return true;
      }
      if (isFixed(paper)) {
        SetPrinterForm(p, paper, o);
        o.isDefault = FALSE;
        ReviseBuiltinFormName(p, o);
        return true;
      }
      freePaper(paper);
    }
  }
  // The input paper is loaded a second time rather than shared, because each form frees its own
  // record.
  DDD_PAPER_REC *paper = c.paper ? loadPaper(p, c.paper->h.id) : paperByName(p, c.name);
  if (paper) {
    if (!hasCommand(paper)) {
      freePaper(paper);
      DDD_PAPER_REC *def = loadPaper(p, defaultPaperId(p));
      if (!def) {
        defaultOutForm(p, o);
        return true;
      }
      LONG w = psr_ToMicrons(c.width) / 100, h = psr_ToMicrons(c.height) / 100;
      if (w > def->lower.x || h > def->lower.y) {
        SetPrinterForm(p, def, o);
        ReviseBuiltinFormName(p, o);
      } else {
        keepPaper(o, def);
      }
      o.isDefault = TRUE;
      return true;
    }
    LONG w = (psr_ToMicrons(c.width) + 50) / 100, h = (psr_ToMicrons(c.height) + 50) / 100;
    bool outside = w < paper->lower.x || h < paper->lower.y || w > paper->upper.x || h > paper->upper.y;
    // A fixed paper is taken whatever the form's size; a custom-size one must have both sides
    // within its limits.
    if (isFixed(paper) || !outside) {
      copyForm(p, o, c, paper);
      return true;
    }
    freePaper(paper);
  }
  if (dm(p)->dmPaperSize == kPaperUser) {
    if (DDD_PAPER_REC *custom = loadPaper(p, kPaperCustom)) {
      copyForm(p, o, c, custom);
      return true;
    }
  }
  defaultOutForm(p, o);
  return true;
}

// ---- halftone description ------------------------------------------------------

constexpr COLORINFO kColorInfo = {
    {6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},
    {3127, 3290, 0}, 12500,           12500,          12500,          585,            120,
    0,               0,               0,              10000};

}  // namespace

// ---- units -------------------------------------------------------------------------

LONG psr_FromMicrons(LONG um) { return mul64(um, PSREAL_PER_INCH, 25400); }
LONG psr_ToMicrons(LONG v) { return mul64(v, 25400, PSREAL_PER_INCH); }
LONG psr_ToPixels(LONG v, LONG dpi) { return mul64(v, dpi, PSREAL_PER_INCH); }

LONG w40c_Round(LONG a, LONG b, LONG c) {
  if (c == 0) return 0;
  long long prod = static_cast<long long>(a) * b;
  long long q = prod / c, r = prod % c;
  if (r < 0) r = -r;
  // Tests the first decimal of the remainder: 2000 * 600 / 254 leaves 104, 1040 / 254 = 4, so 4724
  // stays; a remainder of 127 gives 5 and rounds away from zero.
  if (r * 10 / (c < 0 ? -c : c) > 4) q += prod < 0 ? -1 : 1;
  return static_cast<LONG>(q);
}

ULONG PickDefaultHTPatSize(ULONG x, ULONG y, BOOL lower) {
  ULONG r = x < y ? x : y;
  ULONG size = r >= 2400 ? 15 : r >= 1800 ? 13 : r >= 1200 ? 11 : r >= 900 ? 9 : r >= 400 ? 7 : r >= 180 ? 5 : 3;
  return lower ? size - 2 : size;
}

// ---- forms --------------------------------------------------------------------------

void AdjustPrinterFormLandscape(PDEV *p) {
  const DEVMODEW *d = dm(p);
  if (!(d->dmFields & DM_ORIENTATION) || d->dmOrientation != 2) return;
  KmForm &f = p->curForm;
  // All values are saved before any is overwritten. For a 100 x 200 form with left 5, top 10,
  // right 92 and bottom 180 the turned form is 200 x 100 with left 10, top 8, right 180 and bottom
  // 95. A second call would turn the form again, as the landscape flag is not tested.
  LONG l = f.left, t = f.top, r = f.right, b = f.bottom, w = f.width;
  f.left = t;
  f.top = w - r;
  f.right = b;
  f.bottom = w - l;
  f.width = f.height;
  f.height = w;
  f.landscape = TRUE;
}

BOOL SetFormMetrics(PDEV *p) {
  if (!p || !GetCurForm(p) || !GetOutForm(p)) return FALSE;
  AdjustPrinterFormLandscape(p);
  return TRUE;
}

BOOL devdesc_ResetDefaultOutForm(PDEV *p) {
  if (!p) return FALSE;
  defaultOutForm(p, p->outForm);
  return TRUE;
}

void devdesc_FreeOutForm(PDEV *p) {
  if (p) freePaper(p->outForm.paper);
}

void devdesc_FreeForms(PDEV *p) {
  if (!p) return;
  freePaper(p->curForm.paper);
  freePaper(p->outForm.paper);
}

// ---- GDIINFO and DEVINFO ----------------------------------------------------------

BOOL FillPsDevCaps(PDEV *p, const WORD *app, ULONG size, GDIINFO *out) {
  if (!p || !out) return FALSE;
  const DEVMODEW *d = dm(p);
  const KmForm &f = p->curForm;
  LONG r = d->dmPrintQuality > 0 ? d->dmPrintQuality : 600;
  LONG s = d->dmScale > 0 ? d->dmScale : 100;
  LONG W, H, pw, ph, ox, oy;
  // With a model paper, sizes and margins are worked out in portrait and swapped at the end.
  // curForm is already turned by then, so in landscape its height is the portrait width.
  if (f.paper) {
    LONG m[4];
    paperMargins(p, f.paper, m);
    DbForm db{};
    bool known = dbLookup(p, f.name, 0, &db) == 1;
    // A custom size the database does not know keeps its own size.
    W = known ? db.width : (psr_ToMicrons(f.landscape ? f.height : f.width) + 50) / 100;
    H = known ? db.height : (psr_ToMicrons(f.landscape ? f.width : f.height) + 50) / 100;
    // The lower limit is applied last and wins if the margins would leave less than the smallest
    // imageable size.
    pw = std::max<LONG>(std::min<LONG>(W - m[0] - m[2], f.paper->imageableUpper.x), f.paper->imageableLower.x);
    ph = std::max<LONG>(std::min<LONG>(H - m[1] - m[3], f.paper->imageableUpper.y), f.paper->imageableLower.y);
    ox = m[0];
    oy = m[1];
    if (f.landscape) {
      std::swap(W, H);
      std::swap(pw, ph);
      ox = m[1];
      oy = m[0];
    }
  } else {
    W = (psr_ToMicrons(f.width) + 50) / 100;
    H = (psr_ToMicrons(f.height) + 50) / 100;
    pw = (psr_ToMicrons(f.right - f.left) + 50) / 100;
    ph = (psr_ToMicrons(f.bottom - f.top) + 50) / 100;
    ox = (W - pw) / 2;
    oy = (H - ph) / 2;
  }
  if (noMargins(p)) {
    ox = oy = 0;
    pw = W;
    ph = H;
  }
  // The application's margins count when setting 387 is 1 and the block carries the current paper
  // number. They replace the results above, including those for no margins.
  if (app && DDMS_GetWord(p, kSetAppMargins) == 1 && app[0] == static_cast<WORD>(d->dmPaperSize)) {
    LONG l = app[1], rt = app[2], t = app[3], b = app[4];
    if (d->dmOrientation == 1) {
      pw = W - l - rt;
      ph = H - t - b;
      ox = l;
      oy = t;
    } else {
      pw = W - t - b;
      ph = H - l - rt;
      ox = b;
      oy = l;
    }
  }
  GDIINFO g{};
  g.ulVersion = 0x400;
  g.ulTechnology = DT_RASPRINTER;
  // Scale changes the reported millimetres, not the pixels: 2000 tenths at 50 % report 400 mm and
  // 300 dpi but still 4724 pixels at 600 dpi.
  g.ulHorzSize = static_cast<ULONG>(w40c_Round(pw, 10, s));
  g.ulVertSize = static_cast<ULONG>(w40c_Round(ph, 10, s));
  g.ulHorzRes = static_cast<ULONG>(w40c_Round(pw, r, 254));
  g.ulVertRes = static_cast<ULONG>(w40c_Round(ph, r, 254));
  bool color = d->dmColor == 2;
  g.cBitsPixel = color ? 24 : 1;
  g.ulNumColors = color ? 16 : 2;
  g.cPlanes = 1;
  g.ulLogPixelsX = g.ulLogPixelsY = static_cast<ULONG>(r * s / 100);
  g.flTextCaps = 0x19F7;
  g.ulAspectX = g.ulAspectY = static_cast<ULONG>(r);
  g.ulAspectXY = static_cast<ULONG>(r * 1414 / 1000);
  g.xStyleStep = g.yStyleStep = 1;
  g.denStyleStep = r / 25;
  g.ptlPhysOffset.x = w40c_Round(ox, r, 254);
  g.ptlPhysOffset.y = w40c_Round(oy, r, 254);
  g.szlPhysSize.cx = w40c_Round(W, r, 254);
  g.szlPhysSize.cy = w40c_Round(H, r, 254);
  g.ciDevice = kColorInfo;
  g.ulHTPatternSize = PickDefaultHTPatSize(static_cast<ULONG>(r), static_cast<ULONG>(r), FALSE);
  g.ulHTOutputFormat = color && DDMS_GetWord(p, kSetColorMode) != 1 ? HT_FORMAT_4BPP : HT_FORMAT_1BPP;
  g.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  // A shorter caller buffer gets the leading part, and never more than 264 bytes are written.
  memcpy(out, &g, std::min<ULONG>(size, kGdiCopy));
  pesc_InitState(p);
  return TRUE;
}

BOOL FillPsDevInfo(PDEV *p, ULONG size, DEVINFO *out) {
  if (!p || !out) return FALSE;
  DEVINFO info{};
  info.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                        GCAPS_HALFTONE | GCAPS_OPAQUERECT;
  if (DDMS_GetWord(p, kSetNoJournal) != 1) info.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  ULONG fonts = 0;
  if (g_renderOps.describeFonts && rop_describeFonts(p, &info.lfDefaultFont, &info.lfAnsiVarFont,
                                                     &info.lfAnsiFixFont, &fonts) != 0) {
    return FALSE;
  }
  info.cFonts = DDMS_GetWord(p, kSetFontSubst) == 1 ? 0 : fonts;
  info.iDitherFormat = BMF_24BPP;
  // The device keeps one palette. The old one is deleted first so that a repeated call does not
  // leak it, and a failed creation leaves p->palette null for the next call.
  if (p->palette) EngDeletePalette(p->palette);
  p->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  if (!p->palette) return FALSE;
  info.hpalDefault = p->palette;
  memcpy(out, &info, std::min<ULONG>(size, kDevInfoCopy));
  return TRUE;
}
