// Paper and tray size checks: the paper-and-tray picture of the current
// settings (with the proposed value in place), tray and paper ranges, the
// imageable area, and the size checks that constraint records and
// conditions hand over.
//
// Sizes are (width, length) in tenths of a millimetre.
#include "cnst_internal.h"
#include "core/kvlib.h"

using namespace cnsti;

namespace {

// These are setting ids handed to Num, and some of them to RecordOf as well. The last constant,
// 258, is different: it is a value that kPaperSource may hold.
constexpr WORD kPaperSize = 0x0008;
constexpr WORD kDefaultSource = 0x000D;
constexpr WORD kOutputPaper = 0x0106;
constexpr WORD kPaperSource = 0x0109;
constexpr WORD kSecondTray = 0x010A;
constexpr WORD kCoverType = 0x014C;
constexpr WORD kCoverTray = 0x014D;
constexpr WORD kInterleaveTray = 0x0185;
constexpr WORD kManualPaper = 0x019A;
constexpr WORD kInterposerPaper = 0x019B;
constexpr WORD kInterleaveOn = 0x0521;
constexpr WORD kTraySameAsDefault = 258;

// Apart from traySetting the fields start at zero and are filled one after another, so after a
// failed DecidePaperTray a zero can mean "not read" instead of "off" or "none".
struct Picture {
  WORD outPaper = 0;
  WORD tray = 0;
  // Names the setting the tray value came from, because RecordOf resolves a value through the
  // option items of that setting. It has to change together with tray.
  WORD traySetting = kPaperSource;
  WORD interleaveTray = 0;
  DWORD interleaveOn = 0;
  WORD coverTray = 0;
  WORD coverType = 0;
  WORD secondTray = 0;
  WORD manualPaper = 0;
  WORD interposerPaper = 0;
};

// A proposed value wins over the stored one when the ids match. Strings and fonts are refused
// because their cell is not taken as a number; out is written only on success.
bool Num(const CNST_ENV *env, const CNST_ITEM *item, WORD id, DWORD *out) {
  Value v;
  if (!ValueOf(env, item, id, &v) || v.type == DDM_TYPE_STRING || v.type == DDM_TYPE_FONT) return false;
  *out = static_cast<DWORD>(AsLong(v.type, v.cell));
  return true;
}

// Reads the picture in table order; false at the first failed read, with
// the flags gathered so far ORed in.
bool DecidePaperTray(const CNST_ENV *env, const CNST_ITEM *item, Picture *p, WORD *flags) {
  DWORD v = 0;
  // The bits tell which settings shaped the picture: 0x0001 kPaperSize, 0x0002 output paper,
  // 0x0004 kDefaultSource, 0x0008 tray, 0x0010 interleave tray, 0x0020 second tray, 0x0040 manual
  // paper, 0x0080 interposer paper, 0x0800 cover tray. The row masks in local_Check_PaperTraySize
  // and the masks in cnstUtil_TraySizeCheck rely on these same values.
  WORD f = 0;
  bool ok = false;
  do {
    if (!Num(env, item, kOutputPaper, &v)) break;
    // CNST_PAPER_SAME is a reference to another setting, so v is replaced by the kPaperSize value
    // before outPaper is stored.
    if (v == CNST_PAPER_SAME) {
      if (!Num(env, item, kPaperSize, &v)) break;
      f |= 0x0001;
    }
    p->outPaper = static_cast<WORD>(v);
    f |= 0x0002;
    if (!Num(env, item, kPaperSource, &v)) break;
    DWORD caps[2] = {};
    if (kvLib_GetDDDCapabilities(env->model->main, caps) != 1) break;
    // The value 258 is followed to kDefaultSource only while bit 0x10 of the first capability word
    // is clear. With the bit set, 258 itself stays as the tray value.
    if (!(caps[0] & 0x10) && v == kTraySameAsDefault) {
      if (!Num(env, item, kDefaultSource, &v)) break;
      p->traySetting = kDefaultSource;
      f |= 0x0004;
    }
    p->tray = static_cast<WORD>(v);
    f |= 0x0008;
    if (!Num(env, item, kInterleaveTray, &v)) break;
    p->interleaveTray = static_cast<WORD>(v);
    f |= 0x0010;
    // interleaveOn, like coverType below, sets no bit: it decides whether a row applies and is not
    // reported as part of a misfit.
    if (!Num(env, item, kInterleaveOn, &v)) break;
    p->interleaveOn = v;
    if (!Num(env, item, kCoverTray, &v)) break;
    p->coverTray = static_cast<WORD>(v);
    f |= 0x0800;
    if (!Num(env, item, kCoverType, &v)) break;
    p->coverType = static_cast<WORD>(v);
    if (!Num(env, item, kSecondTray, &v)) break;
    p->secondTray = static_cast<WORD>(v);
    f |= 0x0020;
    if (!Num(env, item, kManualPaper, &v)) break;
    p->manualPaper = static_cast<WORD>(v);
    f |= 0x0040;
    if (!Num(env, item, kInterposerPaper, &v)) break;
    p->interposerPaper = static_cast<WORD>(v);
    f |= 0x0080;
    ok = true;
  } while (false);
  *flags |= f;
  return ok;
}

// The record a value of a setting stands for: the target of its option item
// when that names a record of the kind, else the record of that number.
WORD RecordOf(const CNST_ENV *env, WORD setting, WORD value, WORD kind, Rec *out) {
  DDDFILE *main = env->model->main, *linked = env->model->linked;
  // A setting of 0 skips the option item, so the value is used directly as a record number.
  if (setting) {
    Rec item;
    WORD k = 0;
    ULONG_PTR wide = value;
    if (ddma_GetDataX(FALSE, main, linked, setting, &wide, &k, &item.p) == DDD_OK && IsItemKind(item.Kind())) {
      auto *it = static_cast<const DDD_OPTITEM_REC *>(item.p);
      // A failed lookup, a target of another category or a zero target leaves value as it was, and
      // the search by number below still runs.
      if (it->targetCategory == kind && it->target != 0) value = it->target;
    }
  }
  WORD rc = ddd_GetDataByIDX(TRUE, main, linked, kind, value, 0, &out->p);
  // Every user-defined paper code stands for the one user-defined paper.
  if (rc != DDD_OK && kind == DDD_PAPER && kvLib_IsUsrDefPaper(value) && value != CNST_PAPER_USER)
    rc = ddd_GetDataByIDX(TRUE, main, linked, kind, CNST_PAPER_USER, 0, &out->p);
  // A record of another kind counts as a failure although out->p has been set, so callers must
  // test the return code before using out.
  if (rc == DDD_OK && out->Kind() != kind) return DDD_ERR_ARG;
  return rc;
}

// Papers are resolved through the kPaperSize items whichever setting the code came from, so
// output, manual feed and interposer papers share one mapping.
WORD PaperRecord(const CNST_ENV *env, WORD paper, Rec *out) { return RecordOf(env, kPaperSize, paper, DDD_PAPER, out); }

// The tray's range; 0, 7 without a user-size range, 1 failure.
WORD TrayRange(const CNST_ENV *env, WORD kind, WORD tray, WORD setting, DDD_POINT *lo, DDD_POINT *hi) {
  // Tray 0 and kinds other than the two tray kinds are failures, not trays without a range.
  if ((kind != DDD_INTRAY && kind != DDD_OUTTRAY) || tray == 0) return 1;
  Rec r;
  if (RecordOf(env, setting, tray, kind, &r) != DDD_OK) return 1;
  // Walks the tray's accepted papers from 1 until a lookup fails. The user-defined code in that
  // list is what shows that the tray's lower and upper sizes apply.
  for (WORD n = 1;; ++n) {
    WORD id = 0;
    if (ddd_GetAcceptablePaperID(r.p, n, &id) != DDD_OK) break;
    if (id == CNST_PAPER_USER) {
      *lo = ddd_GetTrayLowerPaper(r.p);
      *hi = ddd_GetTrayUpperPaper(r.p);
      return 0;
    }
  }
  // The list ended without the user-defined code; lo and hi are untouched, so the caller must not
  // compare against them.
  return 7;
}

// Both limits are inclusive and the sheet is not turned. Callers that accept a rotated sheet call
// again with w and l swapped.
bool Within(WORD w, WORD l, DDD_POINT lo, DDD_POINT hi) { return w >= lo.x && w <= hi.x && l >= lo.y && l <= hi.y; }

// The record-level checks skip what the mode passes over.
bool Gated(WORD mode, const void *record) {
  return cnstUtil_ModeSkips(mode, static_cast<const DDD_CONSTRAINT_REC *>(record)->value);
}

// The output paper and its user size; 0 not user-defined, 1 size read, 2 failure.
int UserOutputPaper(const CNST_ENV *env, const CNST_ITEM *item, WORD *paper, WORD *w, WORD *l) {
  // The whole picture has to be readable although only the output paper is used, so a failed tray
  // read also gives 2. The size is filled in only when the result is 1.
  Picture p;
  WORD f = 0;
  if (!DecidePaperTray(env, item, &p, &f)) return 2;
  *paper = p.outPaper;
  if (!kvLib_IsUsrDefPaper(p.outPaper)) return 0;
  return cnstUtil_getUserPaperSize(env, p.outPaper, w, l) ? 1 : 2;
}

}  // namespace

// Returns 1 on success and 0 on failure, the reverse of the WORD functions here that return 0 when
// all is well. Either output pointer may be null.
int cnstUtil_getUserPaperSize(const CNST_ENV *env, WORD paper, WORD *width, WORD *length) {
  if (!env || !kvLib_IsUsrDefPaper(paper)) return 0;
  WORD i = kvLib_GetUsrDefPapIndex(paper);
  Value w, l;
  // Widths start at 0x1701 and lengths at 0x1715, 20 slots each: index 3 reads 0x1704 and 0x1718.
  // Without the limit, index 20 would take the first length, 0x1715, for a width. Both reads must
  // succeed before an output is written.
  if (i >= 20 || Read(env, static_cast<WORD>(0x1701 + i), &w) != DMA_OK ||
      Read(env, static_cast<WORD>(0x1715 + i), &l) != DMA_OK)
    return 0;
  if (width) *width = static_cast<WORD>(w.cell);
  if (length) *length = static_cast<WORD>(l.cell);
  return 1;
}

int cnstUtil_GetPaperSize(const CNST_ENV *env, WORD paper, WORD *width, WORD *length) {
  if (!env || !env->model) return 0;
  if (kvLib_IsUsrDefPaper(paper)) return cnstUtil_getUserPaperSize(env, paper, width, length);
  Rec r;
  if (PaperRecord(env, paper, &r) != DDD_OK) return 0;
  // For a paper that is not user-defined, the lower size in its record serves as its size.
  DDD_POINT lo = ddd_GetPaperLower(r.p);
  if (width) *width = lo.x;
  if (length) *length = lo.y;
  return 1;
}

WORD cnstUtil_getTrayAcceptableSize(const CNST_ENV *env, WORD kind, WORD tray, DDD_POINT *lower, DDD_POINT *upper) {
  if (!env || !env->model || !lower || !upper) return 1;
  // Passing setting 0 makes TrayRange take tray as a record number, with no option item in
  // between.
  return TrayRange(env, kind, tray, 0, lower, upper);
}

WORD cnstUtil_GetRealImageableArea(const CNST_ENV *env, WORD paper, DWORD *width, DWORD *length) {
  if (!env || !env->model || !width || !length) return 1;
  Rec r;
  if (PaperRecord(env, paper, &r) != DDD_OK) return 1;
  DDD_POINT lo = ddd_GetImageableSizeLower(r.p), hi = ddd_GetImageableSizeUpper(r.p);
  // Other papers take the lower imageable size from the record as it stands; user-defined ones are
  // worked out from the entered size and the default margins.
  if (!kvLib_IsUsrDefPaper(paper)) {
    *width = lo.x;
    *length = lo.y;
    return 0;
  }
  WORD w = 0, l = 0;
  DDD_POINT lt{}, rb{};
  if (!cnstUtil_getUserPaperSize(env, paper, &w, &l) || ddd_GetMarginDefault(r.p, &lt, &rb) != DDD_OK) return 1;
  WORD iw = static_cast<WORD>(w - lt.x - rb.x), il = static_cast<WORD>(l - lt.y - rb.y);
  // The result is held between the record's imageable limits. A width of 2100 with margins of 50
  // on each side gives 2000, and an upper limit of 1950 would cut that to 1950.
  if (iw > hi.x) iw = hi.x;
  if (iw < lo.x) iw = lo.x;
  if (il > hi.y) il = hi.y;
  if (il < lo.y) il = lo.y;
  *width = iw;
  *length = il;
  return 0;
}

// Returns 0 for no conflict, 1 for a misfit and 2 when something could not be read. sizeFlags is
// set to 0 when the check passes, but on a misfit the new bits are added to what it already holds.
// A gated record leaves it alone.
WORD local_Check_PaperTraySize(WORD mode, const CNST_ENV *env, const CNST_ITEM *item, const void *record,
                               WORD *sizeFlags) {
  if (!env || !record || !sizeFlags) return 2;
  if (Gated(mode, record)) return 0;
  struct Row {
    WORD type, kind;
    int tray;   // 0 tray, 1 interleave, 2 second, 3 tray 4, 4 tray 264, 5 cover
    int paper;  // 0 output, 1 manual feed, 2 interposer
    int when;   // 0 always, 1 interleave on, 2 cover type set
    WORD mask;
  };
  // Each row ties a constraint type to a tray, a paper, a precondition and the bits it may report.
  // For example 0x0800 checks the output paper against the interleave tray while interleaving is
  // on, and mask 0x0013 keeps the two paper bits and the interleave tray bit.
  static constexpr Row kRows[] = {
      {0x0400, 5, 0, 0, 0, 0x000F}, {0x0800, 5, 1, 0, 1, 0x0013}, {0x0C00, 6, 2, 0, 0, 0x0023},
      {0x1400, 5, 3, 1, 0, 0x0040}, {0x1800, 5, 4, 2, 0, 0x0080}, {0x1C00, 6, 2, 2, 0, 0x00A0},
      {0x2000, 6, 2, 1, 0, 0x0060}, {0x2400, 5, 5, 0, 2, 0x0803},
  };
  WORD type = static_cast<const DDD_CONSTRAINT_REC *>(record)->value & CNST_AW_SIZE_MASK;
  const Row *row = nullptr;
  for (const Row &r : kRows)
    if (r.type == type) row = &r;
  Picture p;
  WORD f = 0;
  bool built = DecidePaperTray(env, item, &p, &f);
  // An unlisted type passes even if the picture failed. The when conditions count only for a
  // complete picture, because an unread interleaveOn is also 0 and would pass for "off"; that case
  // must reach the failure below.
  if (!row || (built && ((row->when == 1 && !p.interleaveOn) || (row->when == 2 && !p.coverType)))) {
    *sizeFlags = 0;
    return 0;
  }
  if (!built) return 2;
  WORD paper = row->paper == 0 ? p.outPaper : row->paper == 1 ? p.manualPaper : p.interposerPaper;
  // The setting is chosen along with the tray so that the right option items are searched. The
  // fixed trays 4 and 264 keep setting 0 and are looked up by record number.
  WORD tray = 0, setting = 0;
  switch (row->tray) {
    case 0: tray = p.tray; setting = p.traySetting; break;
    case 1: tray = p.interleaveTray; setting = kInterleaveTray; break;
    case 2: tray = p.secondTray; setting = kSecondTray; break;
    case 3: tray = 4; break;
    case 4: tray = 264; break;
    default: tray = p.coverTray; setting = kCoverTray; break;
  }
  WORD w = 0, l = 0;
  if (!cnstUtil_GetPaperSize(env, paper, &w, &l)) return 2;
  DDD_POINT lo{}, hi{};
  WORD rc = TrayRange(env, row->kind, tray, setting, &lo, &hi);
  if (rc == 1) return 2;
  // A tray without a user-size range takes its listed papers: only a
  // user-defined size can be at fault there.
  bool fits = rc == 7 ? !kvLib_IsUsrDefPaper(paper) : Within(w, l, lo, hi);
  if (fits) {
    *sizeFlags = 0;
    return 0;
  }
  *sizeFlags |= static_cast<WORD>(f & row->mask);
  // These two types test a fixed tray, so the settings that currently point at it are reported
  // too. With type 0x1400 the tray is 4, and if setting 0x0198 holds 4, bit 0x0200 is added.
  if (type == 0x1400 || type == 0x1800) {
    static constexpr WORD kFeeds[3][2] = {{0x0197, 0x0100}, {0x0198, 0x0200}, {0x0199, 0x0400}};
    for (const auto &fd : kFeeds) {
      DWORD v = 0;
      if (!Num(env, item, fd[0], &v)) return 2;
      if (v == tray) *sizeFlags |= fd[1];
    }
  }
  return 1;
}

WORD local_Check_UserDefRange(WORD mode, const CNST_ENV *env, const CNST_ITEM *item, const void *record) {
  if (!env || !record) return 2;
  if (Gated(mode, record)) return 0;
  WORD paper = 0, w = 0, l = 0;
  // A paper that is not user-defined has no entered size to test and passes; a failed read becomes
  // 2.
  int u = UserOutputPaper(env, item, &paper, &w, &l);
  if (u != 1) return u == 0 ? 0 : 2;
  Rec r;
  if (PaperRecord(env, paper, &r) != DDD_OK) return 2;
  return Within(w, l, ddd_GetPaperLower(r.p), ddd_GetPaperUpper(r.p)) ? 0 : 1;
}

WORD local_Check_PaperDuplexSize(WORD mode, const CNST_ENV *env, const CNST_ITEM *item, const void *record,
                                 WORD sizeType) {
  if (!env || !record) return 2;
  if (Gated(mode, record)) return 0;
  WORD paper = 0, w = 0, l = 0;
  int u = UserOutputPaper(env, item, &paper, &w, &l);
  if (u != 1) return u == 0 ? 0 : 2;
  // The limits are 100 x 139.7 mm and 304.8 x 431.8 mm, both inclusive.
  const DDD_POINT lo{1000, 1397}, hi{3048, 4318};
  bool a = Within(w, l, lo, hi), b = Within(l, w, lo, hi);
  // The types separate sheets that fit only as entered, only when turned, or neither way. 2970 x
  // 4200 fits only as entered and hits 0x2800; 2000 x 1200 fits only when turned and hits 0x2C00;
  // 2100 x 2970 fits both ways and hits none.
  switch (sizeType) {
    case 0x2800: return a && !b ? 1 : 0;
    case 0x2C00: return !a && b ? 1 : 0;
    case 0x3000: return !a && !b ? 1 : 0;
    default: return 2;
  }
}

WORD cnstUtil_TraySizeCheck(const CNST_ENV *env, const CNST_ITEM *item, BYTE op, WORD *sizeFlags) {
  if (!env || !sizeFlags) return 1;
  *sizeFlags = 0;
  Picture p;
  WORD f = 0;
  if (!DecidePaperTray(env, item, &p, &f)) return 1;
  // Keeps the bits for paper, main tray and interleave tray; the second tray, cover and feed bits
  // play no part in this check.
  f &= 0x001F;
  if (!kvLib_IsUsrDefPaper(p.outPaper)) return 10;
  WORD w = 0, l = 0;
  if (!cnstUtil_getUserPaperSize(env, p.outPaper, &w, &l)) return 1;
  bool paperOk = false;
  DDD_POINT lo{}, hi{};
  // Operator 8 tests the interleave tray, so the main tray bits go first. A fit clears 0x0013 and
  // leaves nothing; a misfit, or a tray without a user-size range, leaves bits behind and gives 9.
  if (op == 8) {
    f &= static_cast<WORD>(~0x000C);
    paperOk = true;
    WORD rc = TrayRange(env, DDD_INTRAY, p.interleaveTray, kInterleaveTray, &lo, &hi);
    if (rc == 1) return 1;
    if (rc == 0 && Within(w, l, lo, hi)) f &= static_cast<WORD>(~0x0013);
  } else {
    WORD rc = TrayRange(env, DDD_INTRAY, p.tray, p.traySetting, &lo, &hi);
    if (rc == 1) return 1;
    if (rc == 0) {
      // Operator 11 wants the sheet turned, 12 accepts either direction, and the others take it as
      // entered.
      bool fits = op == 11 ? Within(l, w, lo, hi)
                  : op == 12 ? (Within(w, l, lo, hi) || Within(l, w, lo, hi))
                             : Within(w, l, lo, hi);
      if (fits) {
        f &= static_cast<WORD>(~0x000C);
        paperOk = true;
      }
    }
    if (paperOk) f &= static_cast<WORD>(~0x0003);
    // The interleave tray was not tested on this path, so its bit must go or the result could
    // never be 10. With f at 0x001A, a fit removes 0x0008, then 0x0002, and this line removes the
    // final 0x0010.
    f &= static_cast<WORD>(~0x0010);
  }
  *sizeFlags = f;
  return f ? 9 : 10;
}

WORD cnstUtil_SizeCheck(const CNST_ENV *env, const CNST_ITEM *item, WORD sizeNumber, WORD *sizeFlags) {
  if (!env || !env->model || !sizeFlags) return 1;
  *sizeFlags = 0;
  DWORD paper = 0;
  // Reads just the paper settings instead of the whole picture, so an unreadable tray setting does
  // not fail this check.
  if (!Num(env, item, kOutputPaper, &paper)) return 1;
  if (paper == CNST_PAPER_SAME && !Num(env, item, kPaperSize, &paper)) return 1;
  if (!kvLib_IsUsrDefPaper(static_cast<WORD>(paper))) return 10;
  WORD w = 0, l = 0;
  if (!cnstUtil_getUserPaperSize(env, static_cast<WORD>(paper), &w, &l)) return 1;
  Rec r;
  if (ddd_GetDataByIDX(TRUE, env->model->main, env->model->linked, DDD_SIZE, sizeNumber, 0, &r.p) != DDD_OK ||
      r.Kind() != DDD_SIZE)
    return 1;
  auto *s = static_cast<const DDD_SIZE_REC *>(r.p);
  if (Within(w, l, s->lower, s->upper)) return 10;
  *sizeFlags = 0x0002;
  return 9;
}

WORD local_AddRelationID_Tray_Paper(WORD actionWord, CNST_LIST *list) {
  static constexpr struct {
    WORD type;
    WORD ids[4];
  } kRel[] = {
      {0x0400, {0x0106, 0x0008, 0x0109, 0x000D}}, {0x0800, {0x0106, 0x0008, 0x0185, 0}},
      {0x0C00, {0x0106, 0x0008, 0x010A, 0}},      {0x1400, {0x019A, 0, 0, 0}},
      {0x1800, {0x019B, 0, 0, 0}},                {0x1C00, {0x019B, 0x010A, 0, 0}},
      {0x2000, {0x019A, 0x010A, 0, 0}},           {0x2400, {0x0106, 0x0008, 0x014D, 0}},
  };
  // The type codes match those in kRows. A type without an entry adds nothing and still returns 0.
  WORD type = actionWord & CNST_AW_SIZE_MASK;
  for (const auto &r : kRel) {
    if (r.type != type) continue;
    // Zeros only pad the shorter rows and are skipped. If an add fails, the ids added before it
    // stay in the list.
    for (WORD id : r.ids)
      if (id)
        if (WORD rc = cnstUtil_AddWordArray(list, id)) return rc;
  }
  return 0;
}
