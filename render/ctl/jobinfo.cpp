// The job-information and layout blocks, filled from a job's settings in the
// order of their offsets; the cross-rules between values come last.
#include "render/ctl/jobinfo.h"

#include "render/ctl/ctlsetting.h"

#include <cstring>

namespace {

// Setting IDs read here.
enum : WORD {
  S_ORIENTATION = 7,
  S_COPIES = 12,
  S_DUPLEX = 16,
  S_COLLATE = 18,
  S_PRINTQUALITY = 20,
  S_OUTPAPER = 262,
  S_ZOOM = 263,
  S_NUPORDER = 264,
  S_FITMODE = 267,
  S_FRONTMARGIN = 268,
  S_BACKMARGIN = 269,
  S_COLORMODE = 270,
  S_NUPORIENT = 294,
  S_NUP = 295,
  S_POSTERGRID = 296,
  S_STAMPTEXT1 = 297,
  S_STAMPTEXT2 = 299,
  S_POSTERBOOKLET = 321,
  S_BOOKLETBIND = 322,
  S_BOOKLETVALUE2 = 323,
  S_BOOKLET324 = 324,
  S_FINISH1 = 326,
  S_COVER = 332,
  S_COVERTRAY = 333,
  S_JOBTYPE = 334,
  S_FORMREG = 336,
  S_FORMOVERLAY = 339,
  S_FINISH2 = 344,
  S_HFPOS = 351,  // to 356
  S_PRINTPOS = 382,
  S_NOMARGINS = 383,
  S_APPMARGINS = 387,
  S_COVERSHEET = 404,
  S_SEPARATOR = 405,
  S_INSERT = 406,
  S_COVERSHEETTRAY = 407,
  S_SEPARATORTRAY = 408,
  S_INSERTTRAY = 409,
  S_ROTATE180 = 437,
  S_1313VALUE = 441,
  S_BOOKLETKIND = 446,
  S_ADJUSTKIND = 459,
  S_ADJUSTX = 460,
  S_ADJUSTY = 461,
  S_FIXEDZOOM = 1281,
  S_AUTOSCALE = 1283,
  S_CROPMARKS = 1285,
  S_STAMPFIRST = 1286,
  S_STAMPTRANSP = 1287,
  S_STAMPPHYS = 1288,
  S_VAGUEAUTO = 1289,
  S_BOOKLET1291 = 1291,
  S_BOOKLET1292 = 1292,
  S_THINLINE = 1293,
  S_SUBPATH = 1294,
  S_FEWCOLOR = 1295,
  S_HFON = 1296,  // to 1301
  S_REVERSE = 1312,
  S_1313 = 1313,
  S_1320 = 1320,
  S_DEFERHEADER = 1328,
  S_SKIPBLANK = 1334,
  S_COVERFIRST = 1340,
  S_COLLATEGATE = 1341,
  S_INSERTLIST = 1834,  // to 1853
  P_4099 = 4099,
  P_4123 = 4123,
  P_FEWCOLOR = 5126,
  P_ORIENTNOTICE = 5149,
  P_FEWCOLORON = 5153,
  P_BOOKLETVALUE1 = 5158,
};

enum : unsigned { CAP_COLLATE = 16, CAP_18 = 18, CAP_DEFERHEADER = 26, CAP_SHEETS = 38 };

// Binds both setting blocks so that a lookup reads as s(ID). An unreadable setting comes back as
// 0, so the checks below cannot tell it from a stored 0.
struct Reader {
  const BYTE* dm;
  const BYTE* pd;
  LONG operator()(WORD id) const { return ctl_setting(dm, pd, id); }
  bool on(WORD id) const { return ctl_on(dm, pd, id); }
};

// Bit k sits in word k / 32: CAP_SHEETS, 38, is bit 6 of caps[1]. A null table counts as having no
// capability.
bool cap(const DWORD caps[2], unsigned k) { return caps && ((caps[k / 32] >> (k % 32)) & 1u); }

}  // namespace

// Either output may be null, which lets callers use this as a plain test of the count. Nothing is
// written for a refused count.
bool jobInfo_nupGrid(WORD n, WORD* columns, WORD* rows) {
  WORD c, r;
  switch (n) {
    case 1: c = 1; r = 1; break;
    case 2: c = 1; r = 2; break;
    case 4: c = 2; r = 2; break;
    case 8: c = 2; r = 4; break;
    case 16: c = 4; r = 4; break;
    case 32: c = 4; r = 8; break;
    default: return false;
  }
  if (columns) *columns = c;
  if (rows) *rows = r;
  return true;
}

// Clears even the fields that jobInfo_jobInfo_initAtJobStart leaves alone, so it has to run before
// that call, not after.
int jobInfo_jobInfo_init(jobInfo* block) {
  if (!block) return -1;
  std::memset(block, 0, sizeof *block);
  return 0;
}

int jobInfo_layoutInfo_init(layoutInfo* block) {
  if (!block) return -1;
  std::memset(block, 0, sizeof *block);
  return 0;
}

int jobInfo_pageCtrl_init(pageCtrl* block) {
  if (!block) return -1;
  std::memset(block, 0, sizeof *block);
  return 0;
}

// The sign is tested first because a negative LONG turns into a huge DWORD and would end at the
// maximum; -1 gives PDL_VERSION_MIN.
DWORD jobInfo_clampPDLVersion(LONG version) {
  const DWORD v = static_cast<DWORD>(version);
  if (version < 0 || v < PDL_VERSION_MIN) return PDL_VERSION_MIN;
  if (v > PDL_VERSION_MAX) return PDL_VERSION_MAX;
  return v;
}

// A version above the range falls to the minimum here, whereas jobInfo_clampPDLVersion brings it
// to the maximum.
DWORD jobInfo_getPDLVersion_forApplink(DWORD version, const BYTE* devmode, const BYTE* printerData) {
  if (version >= PDL_VERSION_MIN && version <= PDL_VERSION_MAX && ctl_on(devmode, printerData, 1332))
    return version;
  return PDL_VERSION_MIN;
}

int jobInfo_pageColorMode_init(pageCtrl* block, LONG mode) {
  if (!block || mode < 0 || mode > 3) return -1;
  block->pageColorMode = static_cast<DWORD>(mode);
  return 0;
}

// The version must already lie in the PDL range. Later fields read earlier ones of the same block
// (colorMode, booklet, copies, formRegistration), so the order of the assignments matters.
int jobInfo_jobInfo_initAtJobStart(jobInfo* b, DWORD pdlVersion, const BYTE* devmode, const BYTE* printerData,
                                   const DWORD caps[2]) {
  if (!b || !devmode) return -1;
  const Reader s{devmode, printerData};
  if (pdlVersion < PDL_VERSION_MIN || pdlVersion > PDL_VERSION_MAX) return -1;
  b->pdlVersion = pdlVersion;
  std::memset(b->zero4, 0, sizeof b->zero4);

  switch (s(S_COLORMODE)) {
    case 0: b->colorMode = 0; break;
    case 1: b->colorMode = 1; break;
    case 2: b->colorMode = 2; break;
    // Mode 3 is never stored: it becomes 0 with S_VAGUEAUTO on and 2 without.
    case 3: b->colorMode = s.on(S_VAGUEAUTO) ? 0 : 2; break;
    default: return -1;
  }
  b->vagueAuto = s.on(S_VAGUEAUTO);
  // Tests the colorMode just stored, not the setting, so a mode 3 that became 0 qualifies too.
  b->fewColor = s.on(S_FEWCOLOR) && (s(P_FEWCOLORON) & 0xFF) == 1 && b->colorMode == 0;
  b->fewColorLimit = 0;
  b->fewColorWhite = 0;
  if (b->fewColor) {
    // Two values are packed here: the low byte is the limit and bits 8 to 11 the white flag.
    // 0x0105 gives limit 5 and white 1; 0x0205 is refused.
    const LONG v = s(P_FEWCOLOR);
    b->fewColorLimit = static_cast<WORD>(v & 0xFF);
    const LONG white = (v >> 8) & 0xF;
    if (white > 1) return -1;
    b->fewColorWhite = static_cast<DWORD>(white);
  }

  // Both two-sided choices count as 2 here; the layout block tells them apart in its binding. An
  // unreadable setting reads as 0 and is refused.
  switch (s(S_DUPLEX)) {
    case 1: b->sides = 1; break;
    case 2:
    case 3: b->sides = 2; break;
    default: return -1;
  }
  const LONG nup = s(S_NUP);
  // The range is checked before the cast, which would otherwise cut 0x10002 down to a valid 2.
  if (nup < 0 || nup > 0xFFFF || !jobInfo_nupGrid(static_cast<WORD>(nup), nullptr, nullptr)) return -1;
  b->nup = static_cast<WORD>(nup);
  b->skipBlank = static_cast<DWORD>(s(S_SKIPBLANK));
  b->zero44 = 0;

  // One setting selects poster (1) or booklet (2), so the two cannot both be on.
  const LONG pb = s(S_POSTERBOOKLET);
  b->poster = pb == 1;
  b->posterColumns = b->posterRows = 0;
  b->posterCropMarks = 0;
  if (b->poster) {
    // Only square grids are accepted, so one number serves for columns and rows: 0x0303 gives 3 by
    // 3.
    switch (s(S_POSTERGRID)) {
      case 0x0202: b->posterColumns = 2; break;
      case 0x0303: b->posterColumns = 3; break;
      case 0x0404: b->posterColumns = 4; break;
      default: return -1;
    }
    b->posterRows = b->posterColumns;
    b->posterCropMarks = static_cast<DWORD>(s(S_CROPMARKS));
  }
  if (pb < 0 || pb > 2) return -1;
  b->booklet = pb == 2;
  b->bookletKind = 0;
  b->bookletValue = 0;
  if (b->booklet) {
    const LONG kind = s(S_BOOKLETKIND);
    if (kind < 0 || kind > 2) return -1;
    b->bookletKind = static_cast<DWORD>(kind);
    // Each kind takes its value from a different setting; kind 0 keeps the 0 stored above.
    if (kind == 1) b->bookletValue = static_cast<WORD>(s(P_BOOKLETVALUE1));
    if (kind == 2) b->bookletValue = static_cast<WORD>(s(S_BOOKLETVALUE2));
  }
  b->bookletSurfaceOrder = 0;
  b->oneSidedCover = 0;
  b->deferHeader = cap(caps, CAP_DEFERHEADER) && b->booklet && b->bookletKind == 1 && s.on(S_DEFERHEADER);

  // A stamp needs both strings. Once it has them, S_STAMPPHYS sets exactly one of stampPhysical
  // and stampLogical; without them all four stamp fields are 0.
  const bool stamp = ctl_stringNonEmpty(devmode, printerData, S_STAMPTEXT1) &&
                     ctl_stringNonEmpty(devmode, printerData, S_STAMPTEXT2);
  b->stampPhysical = stamp && s.on(S_STAMPPHYS);
  b->stampLogical = stamp && !s.on(S_STAMPPHYS);
  b->stampFirstOnly = stamp ? static_cast<DWORD>(s(S_STAMPFIRST)) : 0;
  b->stampTransparent = stamp ? static_cast<DWORD>(s(S_STAMPTRANSP)) : 0;

  b->outputFollowsPaper = s(S_OUTPAPER) == 267;
  b->trackTray = 1;
  b->zero108 = 0;
  b->prepared = 0;
  b->thinLineMode = s(S_THINLINE) == 1;
  b->subpathMode = s(S_SUBPATH) == 1;
  b->formRegistration = s(S_FORMREG) == 1;
  b->formOverlay = s(S_FORMOVERLAY) == 1;

  // With the capability present and S_COVERSHEET on, S_COVER is not consulted at all. Both
  // branches fill the same two fields.
  if (cap(caps, CAP_SHEETS) && s(S_COVERSHEET) == 1) {
    b->coverSheet = s.on(S_COVERFIRST) ? 1 : 2;
    b->coverTray = static_cast<WORD>(s(S_COVERSHEETTRAY));
  } else {
    switch (s(S_COVER)) {
      case 0: b->coverSheet = 0; break;
      case 1: b->coverSheet = 1; break;
      case 2: b->coverSheet = pdlVersion >= 0x01020000 ? 2 : 0; break;
      default: return -1;
    }
    b->coverTray = static_cast<WORD>(s(S_COVERTRAY));
  }

  b->headerFooter = 0;
  for (WORD i = 0; i < 6; ++i) {
    // Switch and position are paired by index: 1298 goes with 353. An item that is off gets
    // position -1, and a single item that is on sets headerFooter.
    const bool item = (s(static_cast<WORD>(S_HFON + i)) & 0xFF) == 1;
    if (item) b->headerFooter = 1;
    b->hfPositions[i] = item ? static_cast<SHORT>(s(static_cast<WORD>(S_HFPOS + i))) : static_cast<SHORT>(-1);
  }
  b->imageTurnJudge = 1;
  b->finishing1 = static_cast<WORD>(s(S_FINISH1));
  b->finishing2 = static_cast<WORD>(s(S_FINISH2));
  b->noMargins = s(S_NOMARGINS) == 1;
  b->appMargins = s(S_APPMARGINS) == 1;
  b->copies = static_cast<WORD>(s(S_COPIES));
  // With S_COLLATEGATE on, either of the two P_ settings being on prevents collation; with the
  // gate off they are ignored. dmCollate below keeps the plain setting, whatever is decided here.
  b->collate = b->copies != 1 && cap(caps, CAP_COLLATE) && s(S_COLLATE) == 1 &&
               (!s.on(S_COLLATEGATE) || (!s.on(P_4123) && !s.on(P_4099)));
  b->reverse = s(S_REVERSE) == 1;
  // Derived from the two flags above, so it must follow both.
  b->storeAll = b->collate || b->reverse;
  b->zero184 = 0;
  b->firstTray = 0;
  b->informOrientation = (s(P_ORIENTNOTICE) & 0xFF) == 1 && !b->formRegistration;
  b->zero196 = 0;
  b->capBit18 = cap(caps, CAP_18);
  b->dmCollate = s(S_COLLATE) == 1;
  b->setting1320 = s(S_1320) == 1;
  const LONG type = s(S_JOBTYPE);
  // An unknown type becomes 0 instead of refusing the job.
  b->jobType = type >= 1 && type <= 3 ? static_cast<DWORD>(type) : 0;
  // Three states: 0 when S_1313 is off, 1 when it is on with a zero low byte in S_1313VALUE, 2
  // when that byte is nonzero.
  b->setting1313 = s.on(S_1313) ? ((s(S_1313VALUE) & 0xFF) ? 2 : 1) : 0;

  b->separatorAtEnd = cap(caps, CAP_SHEETS) && s(S_SEPARATOR) == 1;
  b->insertSheets = cap(caps, CAP_SHEETS) && s(S_INSERT) == 1;
  b->separatorTray = static_cast<WORD>(s(S_SEPARATORTRAY));
  b->insertTray = static_cast<WORD>(s(S_INSERTTRAY));
  for (WORD i = 0; i < 20; ++i) b->insertList[i] = static_cast<WORD>(s(static_cast<WORD>(S_INSERTLIST + i)));

  // Has to come after the general assignments, which it overrides: with nup 2, outputFollowsPaper
  // ends as 0 even when S_OUTPAPER is 267.
  if (b->nup > 1 || b->booklet) {
    b->outputFollowsPaper = 0;
    b->trackTray = 0;
  }
  return 0;
}

// Needs a job block already filled by jobInfo_jobInfo_initAtJobStart, because poster, booklet, nup
// and the poster grid are taken from it. Settings are looked up here without a printer-data block.
int jobInfo_layoutInfo_initAtJobStart(layoutInfo* l, const jobInfo* job, const BYTE* devmode) {
  if (!l || !job || !devmode) return -1;
  const Reader s{devmode, nullptr};
  const bool pb = job->poster || job->booklet;

  const LONG r180 = s(S_ROTATE180) & 0xFF;
  if (r180 > 3) return -1;
  l->rotate180 = static_cast<BYTE>(r180);
  std::memset(l->pad69, 0, sizeof l->pad69);

  switch (s(S_DUPLEX)) {
    case 2: l->binding = 2; break;
    case 3: l->binding = 1; break;
    default: l->binding = 0; break;
  }
  // Several fit modes share a side. setMarginOnOutputPaper reads 1 as outLeft, 2 as outRight, 3 as
  // outBottom and 4 as outTop; 0 means no binding margin.
  const LONG fit = s(S_FITMODE);
  switch (fit) {
    case 0: l->marginSide = 0; break;
    case 2: case 7: l->marginSide = 2; break;
    case 4: case 8: l->marginSide = 4; break;
    case 5: case 6: l->marginSide = 3; break;
    case 1: case 3: l->marginSide = 1; break;
    default: return -1;
  }
  // Done before the margins are read, so a poster or booklet gets 0 for both of them.
  if (pb) l->binding = l->marginSide = 0;
  l->frontMargin = l->marginSide ? static_cast<WORD>(s(S_FRONTMARGIN)) : 0;
  l->backMargin = l->marginSide ? static_cast<WORD>(s(S_BACKMARGIN)) : 0;

  l->fixedZoom = static_cast<DWORD>(s(S_FIXEDZOOM));
  // The zoom setting is read and checked only when the zoom is fixed; otherwise a stored value
  // outside 25 to 400 does no harm.
  const LONG zoom = l->fixedZoom ? s(S_ZOOM) : 100;
  if (zoom < 25 || zoom > 400) return -1;
  l->zoom = static_cast<WORD>(zoom);
  l->autoScale = static_cast<DWORD>(s(S_AUTOSCALE));

  const LONG order = s(S_NUPORDER);
  if (order < 0 || order > 6) return -1;
  // The order is range-checked even for a poster or booklet, which then uses 0 and one page per
  // sheet.
  l->nupOrder = pb ? 0 : static_cast<DWORD>(order);
  l->nup = pb ? 1 : job->nup;
  if (!jobInfo_nupGrid(l->nup, &l->columns, &l->rows)) return -1;
  // These counts have twice as many rows as columns: 1 by 2, 2 by 4 and 4 by 8.
  l->nupTurns = l->nup == 2 || l->nup == 8 || l->nup == 32;

  LONG orient = s(S_NUPORIENT);
  // 0 means that the sheet follows the page orientation, so 0 with S_ORIENTATION 2 gives nupOrient
  // 1.
  if (orient == 0) orient = s(S_ORIENTATION);
  if (orient != 1 && orient != 2) return -1;
  l->nupOrient = orient == 2;
  // An exclusive or: nup 2 with nupOrient 0 gives 1, nup 2 with nupOrient 1 gives 0, and nup 4
  // simply follows nupOrient.
  l->nupDirection = l->nupOrient != l->nupTurns;

  const LONG res = s(S_PRINTQUALITY);
  l->xRes = l->yRes = res <= 0 || res > 0xFFFF ? 600 : static_cast<WORD>(res);

  l->bookletOpt = job->booklet ? static_cast<DWORD>(s(S_BOOKLET1291)) : 0;
  // The second and third options count only when the first is nonzero, so bookletOpt must be set
  // before them.
  l->bookletOpt2 = job->booklet && l->bookletOpt ? static_cast<DWORD>(s(S_BOOKLET1292)) : 0;
  l->bookletOpt3 = job->booklet && l->bookletOpt ? static_cast<WORD>(s(S_BOOKLET324)) : 0;
  l->bookletBinding = 0;
  if (job->booklet) {
    // Stored one higher than the setting, which leaves 0 to mean no booklet.
    switch (s(S_BOOKLETBIND)) {
      case 0: l->bookletBinding = 1; break;
      case 1: l->bookletBinding = 2; break;
      default: return -1;
    }
  }
  l->posterColumns = job->poster ? job->posterColumns : 1;
  l->posterRows = job->poster ? job->posterRows : 1;
  const LONG pos = s(S_PRINTPOS);
  l->printPosition = !job->poster && pos >= 1 && pos <= 4 ? static_cast<DWORD>(pos) : 0;

  const LONG adjust = s(S_ADJUSTKIND) & 0xFF;
  l->adjustKind = adjust == 1 || adjust == 2 ? static_cast<DWORD>(adjust) : 0;
  // Only kind 1 carries offsets; kind 2 is kept as a kind but with both offsets 0.
  l->adjustX = l->adjustKind == 1 ? static_cast<SHORT>(s(S_ADJUSTX)) : 0;
  l->adjustY = l->adjustKind == 1 ? static_cast<SHORT>(s(S_ADJUSTY)) : 0;

  // A sheet of several pages has no room for a fixed zoom; a zoom leaves
  // nothing to scale.
  if (l->nup > 1) {
    l->fixedZoom = 0;
    l->zoom = 100;
  }
  // Must follow the reset above: with nup 4 and a fixed zoom of 50, fixedZoom is already 0 here
  // and autoScale keeps its setting.
  if (l->fixedZoom) l->autoScale = 0;
  return 0;
}

// The shift drops the four fraction bits by rounding down, not toward zero: 24 (1.5) gives 1,
// while -24 gives -2. Converting an array onto itself works, since each point is read before it is
// overwritten.
void ConvertPointfixParam(POINTL* destination, const POINTL* source, DWORD count) {
  if (!destination || !source) return;
  for (DWORD i = 0; i < count; ++i) {
    destination[i].x = source[i].x >> 4;
    destination[i].y = source[i].y >> 4;
  }
}
