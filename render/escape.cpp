// The private escapes. Every payload comes from user mode: each handler
// checks the sizes it was given before it reads or writes a byte.
#include "render/escape.h"

#include <string.h>

#include <array>

#include "core/kvlib.h"
#include "render/devdesc.h"
#include "render/jobctrl.h"
#include "core/km/kmplat.h"
#include "orvu/bytes.h"
#include "render/ddms.h"
#include "render/rops.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

// Answers the escapes sent to the driver: DDI_DrvEscape checks the device and dispatch passes the
// payload to the handler for its code. The page colour, layout and direct image escapes work only
// while the application gate is open and the function table has a row for the device's PDL
// version. Their state lives in the device's PEscState, which pesc_InitState sets up. Layout
// requests are only recorded there; pesc_ApplyForcedLayout writes them into the DEVMODE and
// pesc_RestoreForcedLayout takes them out again. The user interface's escapes mostly read or
// replace job and device data, and several of them do nothing while the status is locked.
constexpr LONG kFail = -1;
constexpr LONG kUnknownSub = -2;
constexpr LONG kUnknownFunc = -3;
constexpr LONG kBadSize = -4;
constexpr LONG kBadValue = -5;
// For a request that is valid in itself but comes at the wrong time, such as switching page colour
// control after the document has started.
constexpr LONG kNotNow = -6;

// findFunction offers no function at all to a device whose PDL version lies outside this range,
// both ends included.
constexpr DWORD kPdlMin = 0x02000000;
constexpr DWORD kPdlMax = 0x02010000;

// Settings the escapes read or force.
constexpr DdmID kSetDuplex = 16;
constexpr DdmID kSetPrintQuality = 20;
constexpr DdmID kSetColorMode = 270;
constexpr DdmID kSetNup = 295;
constexpr DdmID kSetNupOrder = 264;
constexpr DdmID kSetNupOrient = 294;
constexpr DdmID kSetPosterBooklet = 321;
constexpr DdmID kSetPosterGrid = 296;
constexpr DdmID kSetNoJournal = 1333;
constexpr DdmID kSetApplinkVersion = 1332;
constexpr DdmID kSetLayoutFunctions = 4103;
constexpr DWORD kDmDuplexBit = 0x1000;
constexpr DWORD kCapLetter = 22;
constexpr DWORD kCapAccount = 25;

// Forced values, in the order of PEscState::forced, and the colour mode.
constexpr std::array<DdmID, 7> kForcedIds = {kSetNup,           kSetNupOrder,   kSetNupOrient, kSetPosterBooklet,
                                             kSetPosterGrid, kSetDuplex, kSetColorMode};
enum { F_NUP, F_ORDER, F_ORIENT, F_POSTER, F_GRID, F_DUPLEX };
// Marks a setting that keeps the DEVMODE's own value. Zero could not serve, since 0 is a value
// that layout really forces for order and grid.
constexpr WORD kNotForced = 0xFFFF;

// One function as the gate reports it: the escape that carries it out, the lowest PDL version that
// has it, and three values handed to the caller as they are.
struct FuncRow {
  WORD id;
  WORD escape;
  DWORD minVersion;
  DWORD v1, v2, v3;
};
// findFunction takes the first row that fits, so rows with the same id must go from the highest
// minVersion down. For 0x1102, version 0x02010000 finds the row with 16, while 0x02000000 passes
// it over and finds the row of zeros.
constexpr std::array<FuncRow, 8> kFunctions = {{
    {0x1101, 0x1071, 0x02000000, 15, 0xFF00, 0xFF00},
    {0x1102, 0x1072, 0x02010000, 16, 0, 0},
    {0x1102, 0x1072, 0x02000000, 0, 0, 0},
    {0x1103, 0x1073, 0x02010000, 31, 0, 0},
    {0x1104, 0x1074, 0x02000000, 0x31F, 0x8B, 0},
    {0x1105, 0x1075, 0x02000000, 0, 0, 0},
    {0x1106, 0x1077, 0x02000000, 0, 0, 0},
    {0x1107, 0x1077, 0x02000000, 0, 0, 0},
}};

// The user interface's escapes that QUERYESCSUPPORT reports.
constexpr std::array<ULONG, 26> kUiEscapes = {
    CTLFC_GETPAGEINFO,    CTLFC_GETDEVMODE,     CTLFC_STAMPMODE,      CTLFC_PAPEROFFSET,    CTLFC_SETDEVMODE,
    CTLFC_GETHEADERFOOTER, CTLFC_SETHEADERFOOTER, CTLFC_HEADERMODE,    CTLFC_GETISFAX,       CTLFC_GETPAGENUMBER,
    CTLFC_SETPRINTERDATA, CTLFC_SETAPPMARGIN,   CTLFC_STARTDOCFLAG,   CTLFC_SETSTATUS,      CTLFC_SETDOCNAME,
    CTLFC_SETFAXADDRESS,  CTLFC_SETJCLHEADER,   CTLFC_GETPESCSTATUS,  CTLFC_SETPESCSTATUS,  CTLFC_QUERYEMFSPOOL,
    CTLFC_DISABLEFORMFILE, CTLFC_SETCSDX,       CTLFC_SETSWBDATA,     CTLFC_GETSWBDATA,     CTLFC_SETSWBJCID,
    CTLFC_SETSWBSTATUS};

// Copied bytewise because the offset into the caller's buffer need not be aligned for a float.
void putF(void *b, size_t off, float v) { memcpy(static_cast<BYTE *>(b) + off, &v, 4); }

bool locked(PDEV *p) { return (p->ji.escapeStatus & ESCST_LOCKED) != 0; }
bool jobStarted(PDEV *p) { return (p->pc.state & PAGECTRL_STARTED) != 0; }

// The function-table row that applies to the device, or none.
const FuncRow *findFunction(PDEV *p, WORD id, FuncRow *out) {
  DWORD v = p->pesc.pdlVersion;
  if (v < kPdlMin || v > kPdlMax) return nullptr;
  for (const FuncRow &row : kFunctions) {
    if (row.id != id || v < row.minVersion) continue;
    // A device setting or a missing ability can withdraw a function that the version alone would
    // allow.
    if (id == 0x1102 && DDMS_GetBool(p, kSetNoJournal)) return nullptr;
    if (id == 0x1103 && !p->pesc.pageColorSupported) return nullptr;
    *out = row;
    // Without layout functions, bits 2 and 3 are cleared, turning 0x31F into 0x313. Only the
    // caller's copy changes, never the table.
    if (id == 0x1104 && p->pesc.layoutFunctions == 0) out->v1 &= ~0xCu;
    return out;
  }
  return nullptr;
}

// Needs the open gate as well as a table row, whereas sub-function 3 of privateGate describes a
// function even while the gate is closed.
bool functionEnabled(PDEV *p, WORD id) {
  FuncRow row;
  return p->pesc.gate && findFunction(p, id, &row);
}

// ---- standard escapes ----------------------------------------------------------

LONG setCopyCount(PDEV *p, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  if (!in || cjIn < 4) return kFail;
  WORD max = cdddGetMaxCopies(&p->model);
  // A request is held between 1 and the model's maximum: with a maximum of 99, 150 becomes 99 and
  // 0 becomes 1. When the maximum is 0 the request is ignored, yet the call succeeds and reports
  // the count in force.
  if (max) {
    DWORD want = le_Get32(in, 0);
    DWORD copies = want < max ? want : max;
    p->copies = copies ? copies : 1;
  }
  if (out && cjOut >= 4) le_Put32(out, 0, p->copies);
  return 1;
}

LONG getTechnology(ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  if (!in) return 0;
  // Five bytes are needed, four letters and the terminating zero.
  if (!out || cjOut <= 4) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  memcpy(out, "PCL6", 5);
  return 1;
}

// ---- the applications' gate ------------------------------------------------------

LONG privateGate(PDEV *p, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  // The record states its own size in its first four bytes, followed by the sub-function at 4 and
  // the function id at 6.
  if (!in || cjIn < GATE_RECORD_SIZE || le_Get32(in, 0) != GATE_RECORD_SIZE) return kBadSize;
  WORD sub = le_Get16(in, 4);
  WORD func = le_Get16(in, 6);
  switch (sub) {
    case 1: p->pesc.gate = 1; return 1;
    case 2: p->pesc.gate = 0; return 1;
    case 3: {
      if (!out || cjOut < FUNCINFO_SIZE) return kBadSize;
      // A larger output buffer is accepted if its first four bytes already state the record size;
      // a buffer of exactly that size need not be filled in beforehand.
      if (le_Get32(out, 0) != FUNCINFO_SIZE && cjOut != FUNCINFO_SIZE) return kBadSize;
      FuncRow row;
      if (!findFunction(p, func, &row)) return kUnknownFunc;
      le_Put32(out, 0, FUNCINFO_SIZE);
      // The record is packed: the 16-bit escape at 4 is followed directly by 32-bit values at 6,
      // 10 and 14, so they are not aligned.
      le_Put16(out, 4, row.escape);
      le_Put32(out, 6, row.v1);
      le_Put32(out, 10, row.v2);
      le_Put32(out, 14, row.v3);
      return 1;
    }
    case 0x6585:
      if (!out || cjOut < 4) return kBadSize;
      le_Put32(out, 0, 0x4B565045);  // "KVPE", K in the most significant byte
      return 1;
    default: return kUnknownSub;
  }
}

// Called without input it only reports the gate. Codes 0x1201 and 0x1202 switch the control on and
// off and are refused once the document has started; 0x1203 to 0x1205 choose the colour value and
// need the control switched on first.
LONG setPageColorMode(PDEV *p, ULONG cjIn, const void *in) {
  if (!in || cjIn == 0) return static_cast<LONG>(p->pesc.gate);
  if (!functionEnabled(p, 0x1103)) return 0;
  if (cjIn < 2) return kBadSize;
  WORD code = le_Get16(in, 0);
  if (code < 0x1201 || code > 0x1205) return kUnknownFunc;
  bool docStarted = (p->flags & PDEVF_DOC_STARTED) != 0;
  switch (code) {
    case 0x1201:
      if (docStarted) return kNotNow;
      p->pesc.pageColorControl = 1;
      p->pesc.pageColorValue = 0;
      return 1;
    case 0x1202:
      if (docStarted) return kNotNow;
      p->pesc.pageColorControl = 0;
      return 1;
    default:
      if (!p->pesc.pageColorControl) return kNotNow;
      // 0x1203 gives 1, 0x1204 gives 2 and the one remaining code, 0x1205, gives 0.
      p->pesc.pageColorValue = code == 0x1203 ? 1 : code == 0x1204 ? 2 : 0;
      return 1;
  }
}

// Sub-functions 0x1301 and 0x1303 read the current settings, while 0x1302 and 0x1304 only note a
// wish in forced. The DEVMODE stays as it is until pesc_ApplyForcedLayout runs.
LONG layout(PDEV *p, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  if (!in || cjIn == 0) return static_cast<LONG>(p->pesc.gate);
  if (!functionEnabled(p, 0x1104)) return 0;
  if (cjIn < GATE_RECORD_SIZE || le_Get32(in, 0) != GATE_RECORD_SIZE) return kBadSize;
  WORD sub = le_Get16(in, 4);
  WORD value = le_Get16(in, 6);
  WORD *forced = p->pesc.forced;
  switch (sub) {
    case 0x1301: {
      if (!out || cjOut < 2) return kBadSize;
      LONG d = DDMS_GetWord(p, kSetDuplex);
      if (d < 1 || d > 3) return kFail;
      // Settings 1 to 3 become 0x1311 to 0x1313, the same codes that sub-function 0x1302 accepts,
      // so an answer can be sent back as a request.
      le_Put16(out, 0, static_cast<WORD>(0x1310 + d));
      return 1;
    }
    case 0x1302: {
      if (value == 0x1311) {
        forced[F_DUPLEX] = 1;
      } else if (value == 0x1312 || value == 0x1313) {
        DWORD fields = reinterpret_cast<DEVMODEW *>(p->devmode)->dmFields;
        // The two-sided modes need the duplex field marked in the DEVMODE; one-sided printing
        // (0x1311) is accepted without it.
        if (!(fields & kDmDuplexBit)) return kNotNow;
        forced[F_DUPLEX] = value == 0x1312 ? 2 : 3;
      } else if (value == 0x1314) {
        forced[F_DUPLEX] = kNotForced;
      } else {
        return kBadValue;
      }
      return 1;
    }
    case 0x1303: {
      if (!out || cjOut < 2) return kBadSize;
      // A non-zero value here is reported as 0 pages per sheet, before the N-up setting is looked
      // at.
      if (DDMS_GetWord(p, kSetPosterBooklet) != 0) {
        le_Put16(out, 0, 0);
        return 1;
      }
      LONG n = DDMS_GetWord(p, kSetNup);
      if (n != 1 && n != 2 && n != 4 && n != 8 && n != 16 && n != 32) return kFail;
      le_Put16(out, 0, static_cast<WORD>(n));
      return 1;
    }
    case 0x1304: {
      if (value == 0) {
        // Lifts the five layout values but leaves duplex alone, which has its own release code,
        // 0x1314.
        for (int i = F_NUP; i <= F_GRID; ++i) forced[i] = kNotForced;
        return 1;
      }
      if (value != 1 && value != 2 && value != 4 && value != 8 && value != 16 && value != 32) return kBadValue;
      forced[F_NUP] = value;
      // The order follows from the page count: 1 gives 0, 2 gives 1, and 4 or more gives 3.
      forced[F_ORDER] = value == 1 ? 0 : value == 2 ? 1 : 3;
      forced[F_ORIENT] = 1;
      forced[F_GRID] = 0;
      forced[F_POSTER] = kNotForced;
      return 1;
    }
    default: return kUnknownFunc;
  }
}

}  // namespace

// Walks the JPEG segments from the start marker to the first frame header and returns its
// component count, or 0 when the data is malformed or ends too early.
BYTE pesc_JpegComponents(const BYTE *d, DWORD n) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return 0;
  DWORD at = 2;
  while (at + 4 <= n) {
    if (d[at] != 0xFF) return 0;
    BYTE m = d[at + 1];
    DWORD len = static_cast<DWORD>(d[at + 2] << 8 | d[at + 3]);
    // Markers C0 to CF are frame headers except C4, C8 and CC, which have other uses in JPEG. The
    // count sits 9 bytes from the marker, after 2 bytes of marker, 2 of length, 1 of precision, 2
    // of height and 2 of width.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      return at + 9 < n ? d[at + 9] : 0;
    }
    if (len < 2) return 0;
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
    // followed by one at 20.
    at += 2 + len;
  }
  return 0;
}

namespace {

// Takes one part of an image sent over several calls and returns the image's number. The first
// part has number 0 and offset 0; later ones carry the returned number and an offset equal to the
// bytes received so far. An image of 100000 bytes may come as 65000 at offset 0 and 35000 at
// offset 65000. A result of 0 means the function is off or the raster operation is not a plain
// copy.
LONG directBlt(PDEV *p, ULONG cjIn, const BYTE *in) {
  if (!in || cjIn == 0) return static_cast<LONG>(p->pesc.gate);
  // The part (36 bytes from offset 4) must be there, and the total the
  // caller states must not pass the bytes given.
  constexpr DWORD kPart = 4, kPartEnd = 40, kHeader = 32;
  if (cjIn < kPartEnd) return kBadSize;
  DWORD total = le_Get32(in, 0);
  if (total < kPartEnd || total > cjIn) return kBadSize;
  DWORD headerOff = le_Get32(in, kPart + 4);
  // Offsets count from the start of the input, including the leading total. The sum is widened to
  // 64 bits so that an offset close to 4 GB cannot wrap past the check.
  if (headerOff == 0 || static_cast<ULONGLONG>(headerOff) + kHeader > total) return kBadSize;
  if (le_Get32(in, headerOff + 28) != 0xCC0020 || !functionEnabled(p, 0x1102)) return 0;

  DWORD imageTotal = le_Get32(in, kPart + 8);
  DWORD partOffset = le_Get32(in, kPart + 12);
  DWORD partSize = le_Get32(in, kPart + 16);
  WORD number = le_Get16(in, kPart + 20);
  WORD rotation = le_Get16(in, kPart + 22);
  DWORD clipOff = le_Get32(in, kPart + 32);

  // The whole part is judged before it counts: a part refused after the
  // image was begun would leave its ReadImage short, and the spool side
  // drops a job with a broken image.
  PEscState &s = p->pesc;
  const bool first = s.currentImage == 0;
  if (first) {
    if (partOffset != 0 || number != 0) return kBadSize;
  } else if (number != s.currentImage) {
    rop_finishDirectImage(p);  // the image in progress is dropped
    return kBadSize;
  }
  const DWORD received = first ? 0 : s.imageReceived, expected = first ? imageTotal : s.imageTotal;
  // A part out of sequence, or one that runs past the total, is refused without touching the
  // state, so the image in progress can still be continued with the right part.
  if (partOffset != received || static_cast<ULONGLONG>(received) + partSize > expected) return kBadSize;

  // Image header: source origin at +12, +14; source size at +16, +18; data
  // at +20; bitmap information header at +24.
  const BYTE *h = in + headerOff;
  DWORD bihOff = le_Get32(h, 24);
  if (bihOff == 0 || static_cast<ULONGLONG>(bihOff) + 40 > total) return kBadSize;
  const BYTE *bih = in + bihOff;
  LONG bw = static_cast<LONG>(le_Get32(bih, 4));
  LONG bh = static_cast<LONG>(le_Get32(bih, 8));
  // A bitmap header uses a negative height for rows stored top down; the size comparison needs the
  // plain height.
  if (bh < 0) bh = -bh;
  if (le_Get16(h, 12) != 0 || le_Get16(h, 14) != 0 || bw != le_Get16(h, 16) || bh != le_Get16(h, 18)) return kBadValue;
  const bool jpeg = le_Get32(bih, 16) == 4;  // only JPEG data is printed
  if (jpeg && rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) return kBadValue;
  DWORD dataOff = le_Get32(h, 20);
  // A JPEG part may hold at most 0xFF00 (65280) bytes, so a longer image has to be split. The data
  // range is checked for JPEG alone, because other data is not read.
  if (jpeg && (partSize > 0xFF00 || static_cast<ULONGLONG>(dataOff) + partSize > total)) return kFail;
  SHORT clip[4];
  const SHORT *clipPtr = nullptr;
  if (jpeg && clipOff) {
    if (static_cast<ULONGLONG>(clipOff) + 8 > total) return kBadSize;
    memcpy(clip, in + clipOff, 8);
    clipPtr = clip;
  }

  // Only the first part opens the page: it ends any image left open, and a
  // later part finds its page still open with its image.
  if (first && jobCtrl_informStartDDI(p) != 0) return kFail;
  if (first) {
    // Numbers run from 1 to 0x3FFF and then start again at 1. Zero is left out because it means
    // that no image is in progress.
    s.lastImage = static_cast<WORD>(s.lastImage >= 0x3FFF ? 1 : s.lastImage + 1);
    s.currentImage = s.lastImage;
    s.imageTotal = imageTotal;
    s.imageReceived = 0;
    s.imageRotation = rotation;
    s.imageWritten = 0;
  }
  WORD image = s.currentImage;
  s.imageReceived += partSize;
  const bool last = s.imageReceived == s.imageTotal;

  // Data in other formats is counted and acknowledged with the image number but not printed, so
  // the caller sees the same sequence of answers.
  if (!jpeg) {
    if (last) s.currentImage = 0;
    return image;
  }
  if (first && rop_closeLinkedImage(p) != 0) return kFail;
  if (rop_writeDirectImage(p, h, kHeader, in + dataOff, partSize, imageTotal, rotation, clipPtr, first, last) != 0) {
    // A failed write ends the image: later parts with its number are refused and the next image
    // starts with a new first part.
    s.currentImage = 0;
    return kFail;
  }
  s.imageWritten = last ? 0 : 1;
  if (last) s.currentImage = 0;
  return image;
}

// The input is a 4-byte length followed by that many bytes. Data of the same length overwrites the
// block in place; another length frees the old block first, so a failed allocation leaves no data
// and a size of 0. Length 0 deletes the data and succeeds.
LONG swbInteraction(PDEV *p, ULONG cjIn, const void *in) {
  if (!in || cjIn < 4) return kBadSize;
  DWORD n = le_Get32(in, 0);
  if (static_cast<ULONGLONG>(n) + 4 > SWB_INTERACTION_MAX || static_cast<ULONGLONG>(n) + 4 > cjIn) return kBadSize;
  if (p->swbData && p->swbSize == n) {
    memcpy(p->swbData, static_cast<const BYTE *>(in) + 4, n);
    return 1;
  }
  NTKernel_MFree(p->swbData);
  p->swbData = nullptr;
  p->swbSize = 0;
  if (n == 0) return 1;
  p->swbData = static_cast<BYTE *>(NTKernel_MAlloc(n));
  if (!p->swbData) return kFail;
  memcpy(p->swbData, static_cast<const BYTE *>(in) + 4, n);
  p->swbSize = n;
  return 1;
}

// ---- the user interface's escapes --------------------------------------------

float toPixels(LONG psreal, LONG dpi) { return static_cast<float>(psr_ToPixels(psreal, dpi)); }

// Tells the caller what would have to be stamped if the page ended now. The record has three flags
// (sheet, logical page, header) at 0, 4 and 8, the drawing rectangle as four floats from 12 and
// the output form as four floats from 28.
LONG getPageInfo(PDEV *p, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  if (!out || cjOut != STAMPPAGEINFO_SIZE) return kFail;
  memset(out, 0, STAMPPAGEINFO_SIZE);
  constexpr DWORD kOpen = PAGECTRL_STARTED | PAGECTRL_HEADER | PAGECTRL_PHYSICAL;
  // With no page fully open there is nothing to stamp, so the zeroed record counts as success.
  if ((p->pc.state & kOpen) != kOpen) return 1;
  DWORD n = p->ji.nup;
  if (n == 0) return kFail;
  // The flag is one uint32; an input of another size is no flag.
  bool endOfDoc = in && cjIn == 4 && le_Get32(in, 0) != 0;
  bool logicalOpen = (p->pc.state & PAGECTRL_LOGICAL) != 0;
  // The counts that the page would have after it is ended.
  DWORD L = p->pc.logicalPages;
  DWORD P = p->pc.physicalPages;
  DWORD logical, physical;
  // With 4 pages per sheet and 3 done, this page makes 4 and completes a sheet. At the end of the
  // document no page is added, but with 5 done the second sheet is only partly filled and still
  // has to be finished.
  if (!endOfDoc) {
    ++L;
    physical = L % n == 0;
    if (physical) ++P;
    logical = 1;
  } else {
    physical = L % n != 0;
    if (physical) ++P;
    logical = 0;
  }
  if (!(p->ji.stampLogical && (!p->ji.stampFirstOnly || L == 1))) logical = 0;
  // Has to come before the next line, which may clear physical because of the stamp settings; the
  // header depends only on a sheet being completed.
  DWORD header = physical ? p->ji.headerFooter : 0;
  if (!(p->ji.stampPhysical && (!p->ji.stampFirstOnly || P == 1))) physical = 0;
  // When blank pages are skipped, a page on which nothing opened a logical page is dropped and so
  // gets no marks.
  if (!endOfDoc && !logicalOpen && p->ji.skipBlank) logical = physical = header = 0;
  le_Put32(out, 0, physical);
  le_Put32(out, 4, logical);
  le_Put32(out, 8, header);

  LONG r = DDMS_GetWord(p, kSetPrintQuality);
  if (r <= 0) r = 600;
  LONG rect[4] = {p->curForm.left, p->curForm.top, p->curForm.right, p->curForm.bottom};
  if (logical) {
    const PaperInfo &ip = p->li.input;
    LONG dl, dt, dr, db;
    // For landscape input the sides are turned a quarter: the bottom, left, top and right margins
    // act as left, top, right and bottom.
    if (p->li.landscapeInput) {
      dl = ip.marginBottom - ip.top;
      dt = ip.marginLeft - ip.left;
      dr = ip.marginTop - ip.top;
      db = ip.marginRight - ip.left;
    } else {
      dl = ip.marginLeft - ip.left;
      dt = ip.marginTop - ip.top;
      dr = ip.marginRight - ip.left;
      db = ip.marginBottom - ip.top;
    }
    rect[0] += psr_FromTenthMM(dl);
    rect[1] += psr_FromTenthMM(dt);
    rect[2] -= psr_FromTenthMM(dr);
    rect[3] -= psr_FromTenthMM(db);
  }
  for (int i = 0; i < 4; ++i) putF(out, 12 + 4 * i, toPixels(rect[i], r));
  LONG o[4] = {p->outForm.left, p->outForm.top, p->outForm.right, p->outForm.bottom};
  const int outLandscape = rop_outputPaperOrient(p);
  if (outLandscape < 0) return kFail;
  // Swaps x and y in both corners: (10, 20, 500, 700) becomes (20, 10, 700, 500). A negative
  // orientation has already been rejected as a failure.
  if (outLandscape) {
    LONG t = o[0];
    o[0] = o[1];
    o[1] = t;
    t = o[2];
    o[2] = o[3];
    o[3] = t;
  }
  for (int i = 0; i < 4; ++i) putF(out, 28 + 4 * i, toPixels(o[i], r));
  return 1;
}

// Both steps run even if the first fails, so the drawing mode and the stamp are still switched
// together; success needs both to return 0.
LONG stampSwitch(PDEV *p, BOOL stamp, BOOL header, bool on) {
  int r = jobCtrl_setStampDrawMode(p, stamp, header);
  int rec = on ? rop_beginStamp(p) : rop_endStamp(p);
  return (r == 0 && rec == 0) ? 1 : kFail;
}

// The old mode is written out before the new one is stored, so one call can fetch and replace it.
// Only the value 1 switches stamping on; another value is kept but switches it off.
LONG stampMode(PDEV *p, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  if (out && cjOut == 4) le_Put32(out, 0, p->stampMode);
  if (in && cjIn == 4) {
    p->stampMode = le_Get32(in, 0);
    bool on = p->stampMode == 1;
    return stampSwitch(p, on, FALSE, on);
  }
  return 1;
}

LONG headerMode(PDEV *p, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  if (out && cjOut == 4) le_Put32(out, 0, p->pc.headerMode);
  if (in && cjIn == 4) {
    bool on = le_Get32(in, 0) == 1;
    return stampSwitch(p, FALSE, on, on);
  }
  return 1;
}

LONG paperOffset(PDEV *p, ULONG cjIn, const void *in) {
  if (!in || cjIn != 8) return 1;
  LONG x = static_cast<LONG>(le_Get32(in, 0));
  LONG y = static_cast<LONG>(le_Get32(in, 4));
  // The offset needs an open logical page, so one is started if necessary, and a linked image
  // still open is closed before the offset changes.
  if (!(p->pc.state & PAGECTRL_LOGICAL) && jobCtrl_StartPage(p) != 0) return kFail;
  if (rop_closeLinkedImage(p) != 0) return kFail;
  return rop_setStampPaperOffset(p, x, y) == 0 ? 1 : kFail;
}

// The text of a string setting, bytewise (it may lie at an odd offset).
bool settingText(PDEV *p, DdmID id, WCHAR *dst, size_t units) {
  const BYTE *s = DDMS_GetPStr(p, id);
  if (!s) return false;
  size_t i = 0;
  // Stops one unit early to leave room for the terminator, so longer text is cut: 32 units hold at
  // most 31 characters.
  for (; i + 1 < units; ++i) {
    WCHAR c;
    memcpy(&c, s + 2 * i, 2);
    if (!c) break;
    dst[i] = c;
  }
  dst[i] = 0;
  return true;
}

// Which accounting name stands for the user and host, 0 for the caller's text.
DdmID accountName(PDEV *p) {
  // Setting 5163 chooses between two groups of settings. With the capability present, 5174 is
  // taken if 5164 (or 5165) is 1, otherwise 5121 (or 5150) if its own setting is 7. Without the
  // capability a positive value of that setting is enough.
  bool account = DDMS_GetBool(p, 5163);
  if (kvLib_CheckCapability(p->caps, KVLIB_CAP_INDEX + kCapAccount)) {
    if (!account) {
      if (DDMS_GetWord(p, 5164) == 1) return 5174;
      if (DDMS_GetWord(p, 5127) == 7) return 5121;
    } else {
      if (DDMS_GetWord(p, 5165) == 1) return 5174;
      if (DDMS_GetWord(p, 5178) == 7) return 5150;
    }
    return 0;
  }
  if (!account) return DDMS_GetWord(p, 5127) > 0 ? 5121 : 0;
  return DDMS_GetWord(p, 5178) > 0 ? 5150 : 0;
}

// The block is allocated once and then reused, so a slot must be given the same units on later
// calls. The last unit is always zeroed, whatever the source holds there.
bool keepText(WCHAR **slot, size_t units, const BYTE *src) {
  if (!*slot) *slot = static_cast<WCHAR *>(NTKernel_MAlloc(units * sizeof(WCHAR)));
  if (!*slot) return false;
  memcpy(*slot, src, (units - 1) * sizeof(WCHAR));
  (*slot)[units - 1] = 0;
  return true;
}

// The texts lie back to back in the record: 64 units at 16, 32 at 144, 261 at 208, then the page
// number at 730, 11 units at 732 and 6 at 754. A text counts as given when its first character is
// not zero; otherwise the earlier one stays.
LONG setHeaderFooter(PDEV *p, ULONG cjIn, const BYTE *in) {
  if (locked(p)) return 1;
  if (!in || cjIn != HEADERFOOTER_SIZE) return kFail;
  bool ok = true;
  HFTexts &t = p->hf;
  if (le_Get16(in, 16)) ok = keepText(&t.userName, 64, in + 16) && ok;
  if (le_Get16(in, 144)) {
    BYTE host[64];
    memcpy(host, in + 144, sizeof host);
    if (DdmID id = accountName(p)) {
      // Cleared first because all 64 bytes are copied over the host name, including those behind a
      // short name.
      WCHAR name[32] = {};
      if (settingText(p, id, name, 32)) memcpy(host, name, sizeof host);
    }
    ok = keepText(&t.userHost, 32, host) && ok;
  }
  // Like the names, the other texts are kept only when given.
  if (le_Get16(in, 208)) ok = keepText(&t.docName, 261, in + 208) && ok;
  if (le_Get16(in, 732)) ok = keepText(&t.date, 11, in + 732) && ok;
  if (le_Get16(in, 754)) ok = keepText(&t.time, 6, in + 754) && ok;
  t.set = TRUE;
  return ok ? 1 : kFail;
}

// Leaves out the last unit, which stays zero from the caller's memset and terminates the text.
void putText(BYTE *out, size_t off, const WCHAR *text, size_t units) {
  if (!text) return;
  memcpy(out + off, text, (units - 1) * sizeof(WCHAR));
}

// A position of -1 means the text is not wanted and its field stays empty. The document name comes
// from the job, not from the text that setHeaderFooter kept. Before any texts are set the call
// fails, but the page number is still filled in.
LONG getHeaderFooter(PDEV *p, ULONG cjOut, BYTE *out) {
  if (!out || cjOut != HEADERFOOTER_SIZE) return kFail;
  memset(out, 0, HEADERFOOTER_SIZE);
  const HFTexts &t = p->hf;
  if (!t.set) {
    le_Put16(out, 730, p->pc.physicalPages);
    return kFail;
  }
  le_Put32(out, 0, p->ji.headerFooter);
  memcpy(out + 4, p->ji.hfPositions, 12);
  const SHORT *pos = p->ji.hfPositions;
  if (pos[0] != -1) putText(out, 16, t.userName, 64);
  if (pos[1] != -1) putText(out, 144, t.userHost, 32);
  if (pos[2] != -1) memcpy(out + 208, p->ji.docName, DOCNAME_UNITS * sizeof(WCHAR));
  if (pos[4] != -1) putText(out, 732, t.date, 11);
  if (pos[5] != -1) putText(out, 754, t.time, 6);
  // Numbers the sheet in progress, one more than the sheets already counted.
  le_Put16(out, 730, static_cast<WORD>(p->pc.physicalPages + 1));
  return 1;
}

LONG setDocName(PDEV *p, ULONG cjIn, const BYTE *in) {
  if (locked(p)) return 1;
  if (!in || cjIn < 2 || le_Get16(in, 0) == 0) return kFail;
  // An odd last byte is ignored: 7 bytes hold 3 characters.
  size_t units = cjIn / 2;
  size_t i = 0;
  for (; i < units && i < DOCNAME_UNITS; ++i) {
    WCHAR c = le_Get16(in, 2 * i);
    if (!c) break;
    p->ji.docName[i] = c;
  }
  // Clears the rest so that no tail of a longer earlier name remains; getHeaderFooter copies the
  // whole array.
  for (size_t k = i; k < DOCNAME_UNITS; ++k) p->ji.docName[k] = 0;
  p->ji.docNameEnd = 0;
  return 1;
}

LONG setJclHeader(PDEV *p, ULONG cjIn, const void *in) {
  if (locked(p)) return 1;
  if (!in || cjIn <= 15) return kFail;
  // A block whose count and item size claim more than it holds is refused.
  ULONGLONG span = jclHeaderBlock_checkedSize(in, cjIn);
  if (span == 0) return kFail;
  // Passes on the checked span instead of cjIn, so bytes behind the block are not taken for
  // headers.
  return rop_setJCLHeaders(p, static_cast<const BYTE *>(in), static_cast<DWORD>(span)) == 0 ? 1 : kFail;
}

LONG setStatus(PDEV *p, ULONG cjIn, const void *in) {
  if (!in || cjIn < 2) return kFail;
  WORD v = le_Get16(in, 0);
  WORD st = p->ji.escapeStatus;
  if (v == 0) {
    bool headerOut = (p->pc.state & PAGECTRL_HEADER) != 0;
    // Locks before the job starts or once its header is out. Between those two points a value of 0
    // changes nothing, and the settings can still be replaced.
    if (!jobStarted(p) || headerOut) st |= ESCST_LOCKED;
  } else if (v == 1) {
    // Value 1 lifts the lock and marks a batch in one step. Values other than 0 and 1 leave the
    // status alone and still succeed.
    st = static_cast<WORD>((st & ~ESCST_LOCKED) | ESCST_BATCH);
  }
  p->ji.escapeStatus = st;
  return 1;
}

// The start-document flag reverses the answer: with it the result is 1 until the job starts,
// without it 1 once the job has started. Without both the output is 0 and the call fails.
LONG queryEmfSpool(PDEV *p, ULONG cjOut, void *out) {
  if (!out || cjOut != 4) return kFail;
  bool started = jobStarted(p);
  if (p->startDocFlag) {
    le_Put32(out, 0, started ? 0 : 1);
    return 1;
  }
  le_Put32(out, 0, started ? 1 : 0);
  return started ? 1 : kFail;
}

// Replaces a stored block. The old one is freed first, so empty input deletes it and a failed
// allocation leaves none; the size is set only once the new bytes are in place.
LONG keepBlob(BYTE **slot, DWORD *size, ULONG cjIn, const void *in) {
  NTKernel_MFree(*slot);
  *slot = nullptr;
  if (size) *size = 0;
  if (!in || cjIn == 0) return 1;
  *slot = static_cast<BYTE *>(NTKernel_MAlloc(cjIn));
  if (!*slot) return kFail;
  memcpy(*slot, in, cjIn);
  if (size) *size = cjIn;
  return 1;
}

// Meant for two calls: sub-function 0 returns the size, then sub-function 1 copies the data into a
// buffer of exactly that size. With no data stored, the first returns 0 and the second fails.
LONG getSwbData(PDEV *p, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  if (!in || cjIn != 2 || !out) return kFail;
  WORD sub = le_Get16(in, 0);
  if (sub == 0 && cjOut == 4) {
    le_Put32(out, 0, p->swbSize);
    return 1;
  }
  if (sub == 1 && p->swbData && cjOut == p->swbSize) {
    memcpy(out, p->swbData, p->swbSize);
    return 1;
  }
  return kFail;
}

LONG setLetterFlag(PDEV *p, ULONG cjIn, const BYTE *in) {
  if (!in || cjIn < 1) return kFail;
  BOOL hasLetter = kvLib_CheckCapability(p->caps, KVLIB_CAP_INDEX + kCapLetter);
  // The flag is read before and after the change through the same capability, so the default
  // output form is rebuilt only when the effective value really differs.
  int before = km_GetLetterFlag(hasLetter);
  km_PutLetterFlag(in[0]);
  int after = km_GetLetterFlag(hasLetter);
  if (p->outForm.isDefault && before != after && !devdesc_ResetDefaultOutForm(p)) return kFail;
  return 1;
}

LONG dispatch(PDEV *p, ULONG code, ULONG cjIn, const BYTE *in, ULONG cjOut, BYTE *out) {
  switch (code) {
    case ESC_SETCOPYCOUNT: return setCopyCount(p, cjIn, in, cjOut, out);
    case ESC_GETTECHNOLOGY: return getTechnology(cjIn, in, cjOut, out);
    case PESC_GATE: return privateGate(p, cjIn, in, cjOut, out);
    case PESC_DIRECTBLT: return directBlt(p, cjIn, in);
    case PESC_PAGECOLOR: return setPageColorMode(p, cjIn, in);
    case PESC_LAYOUT: return layout(p, cjIn, in, cjOut, out);
    case PESC_SWB_INTERACTION: return swbInteraction(p, cjIn, in);
    case CTLFC_GETPAGEINFO: return getPageInfo(p, cjIn, in, cjOut, out);
    case CTLFC_GETDEVMODE:
      if (!out || cjOut != VRD_FULL_SIZE) return kFail;
      memcpy(out, p->devmode, VRD_FULL_SIZE);
      return 1;
    case CTLFC_STAMPMODE: return stampMode(p, cjIn, in, cjOut, out);
    case CTLFC_PAPEROFFSET: return paperOffset(p, cjIn, in);
    case CTLFC_SETDEVMODE:
      if (locked(p)) return 1;
      if (!in || cjIn != VRD_FULL_SIZE) return kFail;
      memcpy(p->devmode, in, VRD_FULL_SIZE);
      // A running job has to take up the replaced settings, so a failure there fails the escape
      // although the copy has been made.
      if (jobStarted(p) && rop_setDevmode(p) != 0) return kFail;
      return 1;
    case CTLFC_GETHEADERFOOTER: return getHeaderFooter(p, cjOut, out);
    case CTLFC_SETHEADERFOOTER: return setHeaderFooter(p, cjIn, in);
    case CTLFC_HEADERMODE: return headerMode(p, cjIn, in, cjOut, out);
    case CTLFC_GETISFAX:
      if (!out || cjOut < 4) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      le_Put32(out, 0, p->isFax);
      return 1;
    case CTLFC_GETPAGENUMBER:
      if (!out || cjOut < 4) return kFail;
      le_Put32(out, 0, p->pc.physicalPages);
      return 1;
    case CTLFC_SETPRINTERDATA:
      if (locked(p)) return 1;
      if (!in || cjIn != DDM_PRINTERDATA_SIZE) return kFail;
      memcpy(p->printerData, in, DDM_PRINTERDATA_SIZE);
      if (jobStarted(p) && rop_setDevmode(p) != 0) return kFail;
      return 1;
    case CTLFC_SETAPPMARGIN:
      if (!in || cjIn != APPMARGIN_SIZE) return kFail;
      // The ten bytes are five 16-bit words: the paper first, then four signed margins at 2, 4, 6
      // and 8.
      p->li.appMarginPaper = le_Get16(in, 0);
      for (int i = 0; i < 4; ++i) p->li.appMargin[i] = static_cast<SHORT>(le_Get16(in, 2 + 2 * i));
      return 1;
    // Besides turning round the answer of queryEmfSpool, this flag makes DDI_DrvResetPDEV hand the
    // job over even if no document has started.
    case CTLFC_STARTDOCFLAG: p->startDocFlag = 1; return 1;
    case CTLFC_SETSTATUS: return setStatus(p, cjIn, in);
    case CTLFC_SETDOCNAME: return setDocName(p, cjIn, in);
    case CTLFC_SETFAXADDRESS:
      if (!in || cjIn == 0) return 0;
      if (locked(p)) return 1;
      return jobCtrl_setFaxInfo(p, cjIn, in) == 0 ? 1 : kFail;
    case CTLFC_SETJCLHEADER: return setJclHeader(p, cjIn, in);
    case CTLFC_GETPESCSTATUS:
      if (!out || cjOut != PESCSTATUS_SIZE) return kFail;
      // The same three 32-bit fields that CTLFC_SETPESCSTATUS reads, so a saved record can be put
      // back later.
      le_Put32(out, 0, p->pesc.gate);
      le_Put32(out, 4, p->pesc.pageColorControl);
      le_Put32(out, 8, p->pesc.pageColorValue);
      return 1;
    case CTLFC_SETPESCSTATUS:
      if (!in || cjIn != PESCSTATUS_SIZE) return kFail;
      p->pesc.gate = le_Get32(in, 0);
      p->pesc.pageColorControl = le_Get32(in, 4);
      p->pesc.pageColorValue = static_cast<WORD>(le_Get32(in, 8));
      return 1;
    case CTLFC_QUERYEMFSPOOL: return queryEmfSpool(p, cjOut, out);
    case CTLFC_DISABLEFORMFILE:
      if (!in || cjIn != 4) return kFail;
      p->ji.formFile = le_Get32(in, 0);
      return 1;
    case CTLFC_SETCSDX:
      if (!in || cjIn != CSDX_SIZE) return kFail;
      if (!p->csdx) p->csdx = static_cast<BYTE *>(NTKernel_MAlloc(CSDX_SIZE));
      if (!p->csdx) return kFail;
      memcpy(p->csdx, in, CSDX_SIZE);
      return 1;
    // Shares its storage with swbInteraction, so whichever of the two comes last determines what
    // getSwbData returns.
    case CTLFC_SETSWBDATA: return keepBlob(&p->swbData, &p->swbSize, cjIn, in);
    case CTLFC_GETSWBDATA: return getSwbData(p, cjIn, in, cjOut, out);
    case CTLFC_SETSWBJCID: return keepBlob(&p->swbJcid, &p->swbJcidSize, cjIn, in);
    case CTLFC_SETSWBSTATUS:
      if (!in || cjIn != 8) return kFail;
      p->ji.escape5030[0] = le_Get32(in, 0);
      p->ji.escape5030[1] = le_Get32(in, 4);
      return 1;
    case CTLFC_SETLETTERFLAG: return setLetterFlag(p, cjIn, in);
    default: return 0;
  }
}

LONG querySupport(PDEV *p, ULONG cjIn, const void *in) {
  if (!in || cjIn < 2) return kFail;
  ULONG code = le_Get16(in, 0);
  // This query is answered before the device has been checked, so the gate may be read only after
  // pdev_IsValid has accepted the pointer.
  bool gate = pdev_IsValid(p) && p->pesc.gate;
  switch (code) {
    case ESC_SETCOPYCOUNT: return 999;
    case ESC_GETTECHNOLOGY: return PESC_GATE;
    case PESC_GATE: return 1;
    case PESC_DIRECTBLT:
    case PESC_PAGECOLOR:
    case PESC_LAYOUT:
    case PESC_SWB_INTERACTION: return gate ? 1 : 0;
    // Has a case of its own because it is not in kUiEscapes.
    case CTLFC_SETLETTERFLAG: return 1;
    default:
      for (ULONG c : kUiEscapes)
        if (c == code) return 1;
      return 0;
  }
}

}  // namespace

ULONG DDI_DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  if (!pso) return static_cast<ULONG>(kFail);
  ULONG code = iEsc & 0xFFFF;
  PDEV *p = reinterpret_cast<PDEV *>(pso->dhpdev);
  if (code == ESC_QUERYESCSUPPORT) return static_cast<ULONG>(querySupport(p, cjIn, pvIn));
  if (!pdev_IsValid(p)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A null pointer gets size 0, so a handler that tests only the size also refuses a missing
  // buffer.
  if (!pvIn) cjIn = 0;
  if (!pvOut) cjOut = 0;
  return static_cast<ULONG>(
      dispatch(p, code, cjIn, static_cast<const BYTE *>(pvIn), cjOut, static_cast<BYTE *>(pvOut)));
}

// ---- state ---------------------------------------------------------------------

void pesc_InitState(PDEV *p) {
  if (!p) return;
  BYTE colorModes = 0;
  // Without an open model file or its colour entry the function returns early and the state stays
  // as it was.
  if (!p->dddMain || ddd_GetPrinterInfo_orderedItem(p->dddMain, 5, 1, 0, &colorModes) != DDD_OK) return;
  PEscState &s = p->pesc;
  s.gate = 0;
  DWORD v = jobCtrl_PdlVersion(p);
  // With setting 1332 off the lowest version is assumed, which leaves only the rows of kFunctions
  // that ask for 0x02000000.
  s.pdlVersion = DDMS_GetBool(p, kSetApplinkVersion) ? v : kPdlMin;
  LONG lf = DDMS_GetWord(p, kSetLayoutFunctions);
  s.layoutFunctions = lf > 0 ? static_cast<DWORD>(lf) : 0;
  s.pageColorSupported = colorModes == 2;
  for (WORD &f : s.forced) f = kNotForced;
  s.pageColorControl = 0;
  s.pageColorValue = kNotForced;
}

// Puts the recorded layout wishes into the DEVMODE and keeps the previous values for
// pesc_RestoreForcedLayout. Earlier forced values are taken out first; otherwise a second call
// would save them as if they were the user's own.
int pesc_ApplyForcedLayout(PDEV *p) {
  if (!p) return -1;
  pesc_RestoreForcedLayout(p);
  PEscState &s = p->pesc;
  for (size_t i = 0; i < kForcedIds.size(); ++i) {
    LONG v = DDMS_GetWord(p, kForcedIds[i]);
    s.saved[i] = static_cast<WORD>(v);
  }
  bool ok = true;
  for (size_t i = 0; i < 6; ++i) {
    if (s.forced[i] != kNotForced) ok = DDMS_SetShort(p, kForcedIds[i], s.forced[i]) && ok;
  }
  if (s.pageColorControl) ok = DDMS_SetShort(p, kSetColorMode, 0) && ok;
  // Set even when a setting could not be written, so that a restore also undoes a partly applied
  // layout.
  s.forcedInDevmode = 1;
  return ok ? 0 : -1;
}

void pesc_RestoreForcedLayout(PDEV *p) {
  if (!p || !p->pesc.forcedInDevmode) return;
  // Writes back all seven saved values, including those that were not forced. Clearing the flag
  // afterwards makes a second call do nothing.
  for (size_t i = 0; i < kForcedIds.size(); ++i) DDMS_SetShort(p, kForcedIds[i], p->pesc.saved[i]);
  p->pesc.forcedInDevmode = 0;
}

void pesc_FreeHeaderFooter(PDEV *p) {
  if (!p) return;
  HFTexts &t = p->hf;
  for (WCHAR **slot : {&t.userName, &t.userHost, &t.docName, &t.date, &t.time}) {
    NTKernel_MFree(*slot);
    *slot = nullptr;
  }
  // From here getHeaderFooter reports failure until texts are set again; the cleared slots make
  // keepText allocate new blocks.
  t.set = FALSE;
}
