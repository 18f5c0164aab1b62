// The renderer-to-spool-side control records and the blocks they carry.
//
// A control record is a PCL XL command with an operator byte PCL XL does not
// define:
//
//   C0 cc        ubyte: the command code (128..156)
//   F8 FF        attribute 255: the command is its value
//   FF           the control-record operator
//   [payload]    FB len8 data (fewer than 256 bytes) or FA len32 data
//
// Every payload field is little-endian, floats are IEEE single precision and
// every byte no field covers is zero. Both the renderer (render/ctl) and the
// spool side (spool/) include this header; the records below are the wire.
#pragma once

#include <win/windef.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ddm_types.h"

static_assert(sizeof(WCHAR) == 2, "UTF-16 units");

// ---- Framing --------------------------------------------------------------

inline constexpr BYTE XLCTL_TAG_UBYTE = 0xC0;
inline constexpr BYTE XLCTL_TAG_ATTR_UBYTE = 0xF8;
inline constexpr BYTE XLCTL_ATTR_COMMAND = 0xFF;
inline constexpr BYTE XLCTL_OPERATOR = 0xFF;
inline constexpr BYTE XLCTL_TAG_DATA_BYTE = 0xFB;  // one length byte
inline constexpr BYTE XLCTL_TAG_DATA_LONG = 0xFA;  // four length bytes
// Bytes of a record without payload: C0 cc F8 FF FF.
inline constexpr DWORD XLCTL_HEAD_SIZE = 5;
// The framing of a payload of n bytes: 2 bytes below 256, else 5.
inline constexpr DWORD xlctl_dataHeadSize(uint64_t n) { return n < 256 ? 2u : 5u; }

enum XlIcCode : BYTE {
  XLIC_ENABLE = 128,
  XLIC_DISABLE = 129,
  XLIC_OPEN = 130,
  XLIC_CLOSE = 131,
  XLIC_PAGESTORING_INIT = 132,
  XLIC_PAGESTORING_START = 133,
  XLIC_PAGESTORING_STOP = 134,
  XLIC_PAGESTORING_DISPOSE = 135,
  XLIC_OUTPUT_STOREDPAGE = 136,
  XLIC_SETCOORDINATE = 137,
  XLIC_STARTPAGE = 138,
  XLIC_SHOWPAGE = 139,
  XLIC_ENDPAGE = 140,
  XLIC_SETCOLORMODE = 141,
  XLIC_STARTJOB = 142,
  XLIC_OPENPRINTER = 143,
  XLIC_CLOSEPRINTER = 144,
  XLIC_TIMEOUT = 145,
  XLIC_BEGINSTAMP = 146,
  XLIC_ENDSTAMP = 147,
  XLIC_LINKIMAGESTART = 148,
  XLIC_LINKIMAGEEND = 149,
  XLIC_SETDEVMODE = 150,
  XLIC_SETPRINTERDATA = 151,
  XLIC_SETDOCNAME = 152,
  XLIC_SETJOBINFO = 153,
  XLIC_SETLAYOUTINFO = 154,
  XLIC_SETPAGECTRL = 155,
  XLIC_SETJCLHEADERS = 156,
};
inline constexpr BYTE XLIC_FIRST = XLIC_ENABLE;
inline constexpr BYTE XLIC_LAST = XLIC_SETJCLHEADERS;

// Fixed payload sizes (records 130, 152 and 156 are variable).
inline constexpr DWORD XLIC_SIZE_PAGESTORING_INIT = 4;
inline constexpr DWORD XLIC_SIZE_PAGESTORING_START = 20;
inline constexpr DWORD XLIC_SIZE_PAGESTORING_STOP = 2;
inline constexpr DWORD XLIC_SIZE_OUTPUT_STOREDPAGE = 40;
inline constexpr DWORD XLIC_SIZE_SETCOORDINATE = 24;
inline constexpr DWORD XLIC_SIZE_STARTPAGE = 12;
inline constexpr DWORD XLIC_SIZE_SETCOLORMODE = 8;
inline constexpr DWORD XLIC_SIZE_CLOSEPRINTER = 1;
inline constexpr DWORD XLIC_SIZE_TIMEOUT = 1;
inline constexpr DWORD XLIC_SIZE_SETDEVMODE = 8192;  // the DEVMODE, then zeros
// The whole DEVMODE and the whole printer-data block, as the data core lays them out.
inline constexpr DWORD XLIC_DEVMODE_SIZE = VRD_FULL_SIZE;
inline constexpr DWORD XLIC_SIZE_SETPRINTERDATA = DDM_PRINTERDATA_SIZE;
inline constexpr DWORD XLIC_SIZE_SETJOBINFO = 1340;
inline constexpr DWORD XLIC_SIZE_SETLAYOUTINFO = 172;
inline constexpr DWORD XLIC_SIZE_SETPAGECTRL = 140;
// The spool side keeps at most this many bytes of record 152.
inline constexpr DWORD XLIC_DOCNAME_KEPT_MAX = 520;

// Timing-marker codes of record 145.
enum XlIcTimeout : BYTE {
  XLIC_TIME_JOBSTART = 1,
  XLIC_TIME_PAGESTART = 2,
  XLIC_TIME_PHYSICALEND = 3,
  XLIC_TIME_LOGICALEND = 4,
  XLIC_TIME_JOBEND = 5,
  XLIC_TIME_VERSION = 6,
};

// Storing mode bits of record 133: only bits in XLIC_STORE_MASK, at least one.
inline constexpr DWORD XLIC_STORE_ALL = 0x02;
inline constexpr DWORD XLIC_STORE_AUTOCOLOR = 0x04;
inline constexpr DWORD XLIC_STORE_AUTOCOLOR_ALL = 0x06;
inline constexpr DWORD XLIC_STORE_POSTER = 0x26;
inline constexpr DWORD XLIC_STORE_BOOKLET = 0x3E;
inline constexpr DWORD XLIC_STORE_POSTER_BIT = 0x20;
inline constexpr DWORD XLIC_STORE_MASK = 0x3E;

// Page-storing state word (pageCtrl.storingState).
inline constexpr DWORD XLIC_STORING_IDLE = 0;
inline constexpr DWORD XLIC_STORING_READY = 0x8000;
inline constexpr DWORD XLIC_STORING_PAGE = 0x8001;  // combined with the mode bits

// Replay kinds of record 136.
inline constexpr DWORD XLIC_REPLAY_WHOLE = 1;
inline constexpr DWORD XLIC_REPLAY_POSTERPART = 9;

// Paper argument of record 138 for a custom size.
inline constexpr BYTE XLIC_PAPER_CUSTOM = 81;

// ---- Payloads ---------------------------------------------------------------

// Record 132. 0 first stored page, 2 growth step of the stored-page table.
struct XlIcStoringInit {
  WORD firstPage;
  WORD growth;
};
static_assert(sizeof(XlIcStoringInit) == XLIC_SIZE_PAGESTORING_INIT);

// Record 133. 0 page colour mode, 4 mode bits, 8 jobInfo+20, 12 jobInfo+28,
// 16 page number, 18 jobInfo+24.
struct XlIcStoringStart {
  DWORD pageColorMode;
  DWORD modeBits;
  DWORD fewColorOn;
  DWORD fewColorWhite;
  WORD page;
  WORD fewColorLimit;
};
static_assert(sizeof(XlIcStoringStart) == XLIC_SIZE_PAGESTORING_START);
static_assert(offsetof(XlIcStoringStart, page) == 16 && offsetof(XlIcStoringStart, fewColorLimit) == 18);

// Record 136. 0 matrix, 24 kind, 28 page, 30 colour mode (-1: the page's
// own), 32 job colour mode, 36 0xFFFF, 38 zero.
struct XlIcReplay {
  FLOAT matrix[6];
  DWORD kind;
  WORD page;
  SHORT colorMode;
  DWORD jobColorMode;
  WORD last;
  WORD zero;
};
static_assert(sizeof(XlIcReplay) == XLIC_SIZE_OUTPUT_STOREDPAGE);
static_assert(offsetof(XlIcReplay, kind) == 24 && offsetof(XlIcReplay, page) == 28 &&
              offsetof(XlIcReplay, colorMode) == 30 && offsetof(XlIcReplay, jobColorMode) == 32 &&
              offsetof(XlIcReplay, last) == 36);

// Record 138. 0 and 4 custom width and height in mm (0 for a fixed size),
// 8 colour-mode argument, 9 input-tray argument, 10 paper argument, 11 zero.
struct XlIcStartPage {
  FLOAT width;
  FLOAT height;
  BYTE colorArg;
  BYTE trayArg;
  BYTE paperArg;
  BYTE zero;
};
static_assert(sizeof(XlIcStartPage) == XLIC_SIZE_STARTPAGE);
static_assert(offsetof(XlIcStartPage, colorArg) == 8 && offsetof(XlIcStartPage, paperArg) == 10);

// Record 141. 0 jobInfo+16, 4 page colour mode, 6 zero.
struct XlIcColorMode {
  DWORD vagueAuto;
  WORD pageColorMode;
  WORD zero;
};
static_assert(sizeof(XlIcColorMode) == XLIC_SIZE_SETCOLORMODE);

// ---- Paper record (32 bytes, lengths in 0.1 mm) ------------------------------
//
//  0 paper ID        2 width        4 height       6 printable width
//  8 printable ht   10 left offset 12 top offset  14,16 zero
// 18 left margin    20 right       22 top         24 bottom     26 unused
// 28 uint32 flag: input paper 1; output paper 1 when duplex is possible.
struct PaperInfo {
  WORD paperId;
  WORD width;
  WORD height;
  WORD printWidth;
  WORD printHeight;
  WORD left;
  WORD top;
  WORD left2;
  WORD top2;
  WORD marginLeft;
  WORD marginRight;
  WORD marginTop;
  WORD marginBottom;
  WORD unused;
  DWORD flag;
};
static_assert(sizeof(PaperInfo) == 32);
static_assert(offsetof(PaperInfo, marginLeft) == 18 && offsetof(PaperInfo, flag) == 28);

// ---- jobInfo (1340 bytes) ------------------------------------------------------
struct jobInfo {
  DWORD pdlVersion;          // 0
  BYTE zero4[8];             // 4
  DWORD colorMode;           // 12  0 auto, 1 mono, 2 colour
  DWORD vagueAuto;           // 16  setting 1289
  DWORD fewColor;            // 20
  WORD fewColorLimit;        // 24
  WORD pad26;
  DWORD fewColorWhite;       // 28
  WORD sides;                // 32  1 simplex, 2 duplex
  WORD nup;                  // 34
  BYTE pad36[4];
  DWORD skipBlank;           // 40  setting 1334
  DWORD zero44;              // 44
  DWORD poster;              // 48
  WORD posterColumns;        // 52
  WORD posterRows;           // 54
  DWORD posterCropMarks;     // 56
  DWORD booklet;             // 60
  DWORD bookletKind;         // 64
  WORD bookletValue;         // 68
  WORD pad70;
  DWORD bookletSurfaceOrder; // 72
  DWORD oneSidedCover;       // 76
  DWORD deferHeader;         // 80
  DWORD stampPhysical;       // 84
  DWORD stampLogical;        // 88
  DWORD stampFirstOnly;      // 92
  DWORD stampTransparent;    // 96
  DWORD outputFollowsPaper;  // 100
  DWORD trackTray;           // 104
  DWORD zero108;             // 108
  DWORD prepared;            // 112
  DWORD thinLineMode;        // 116
  DWORD subpathMode;         // 120
  DWORD formRegistration;    // 124
  DWORD formOverlay;         // 128
  DWORD coverSheet;          // 132  0 none, 1 first page from the cover tray, 2 blank sheet first
  DWORD headerFooter;        // 136
  SHORT hfPositions[6];      // 140
  DWORD imageTurnJudge;      // 152
  WORD finishing1;           // 156  setting 326
  WORD finishing2;           // 158  setting 344
  DWORD noMargins;           // 160  setting 383
  DWORD appMargins;          // 164  setting 387
  WORD copies;               // 168
  WORD pad170;
  DWORD storeAll;            // 172
  DWORD collate;             // 176
  DWORD reverse;             // 180
  DWORD zero184;             // 184
  WORD coverTray;            // 188
  WORD firstTray;            // 190
  DWORD informOrientation;   // 192
  DWORD zero196;             // 196
  WORD escapeStatus;         // 200
  WORD pad202;
  DWORD formFile;            // 204
  DWORD capBit18;            // 208
  DWORD dmCollate;           // 212
  DWORD setting1320;         // 216
  DWORD jobType;             // 220
  DWORD setting1313;         // 224
  WCHAR docName[260];        // 228
  WCHAR docNameEnd;          // 748
  WCHAR secondName[260];     // 750
  BYTE pad1270[2];
  DWORD printer;             // 1272
  DWORD zero1276;            // 1276
  DWORD escape5030[2];       // 1280
  DWORD separatorAtEnd;      // 1288
  DWORD insertSheets;        // 1292
  WORD separatorTray;        // 1296
  WORD insertTray;           // 1298
  WORD insertList[20];       // 1300
};
static_assert(sizeof(jobInfo) == XLIC_SIZE_SETJOBINFO);
static_assert(offsetof(jobInfo, colorMode) == 12 && offsetof(jobInfo, fewColorLimit) == 24 &&
              offsetof(jobInfo, sides) == 32 && offsetof(jobInfo, skipBlank) == 40 &&
              offsetof(jobInfo, poster) == 48 && offsetof(jobInfo, bookletValue) == 68 &&
              offsetof(jobInfo, outputFollowsPaper) == 100 && offsetof(jobInfo, coverSheet) == 132 &&
              offsetof(jobInfo, hfPositions) == 140 && offsetof(jobInfo, imageTurnJudge) == 152 &&
              offsetof(jobInfo, copies) == 168 && offsetof(jobInfo, storeAll) == 172 &&
              offsetof(jobInfo, coverTray) == 188 && offsetof(jobInfo, escapeStatus) == 200 &&
              offsetof(jobInfo, setting1313) == 224 && offsetof(jobInfo, docName) == 228 &&
              offsetof(jobInfo, docNameEnd) == 748 && offsetof(jobInfo, secondName) == 750 &&
              offsetof(jobInfo, printer) == 1272 && offsetof(jobInfo, escape5030) == 1280 &&
              offsetof(jobInfo, separatorAtEnd) == 1288 && offsetof(jobInfo, insertList) == 1300);

// ---- layoutInfo (172 bytes, lengths in 0.1 mm) ----------------------------------
struct layoutInfo {
  PaperInfo input;           // 0
  DWORD landscapeInput;      // 32  the input page is landscape
  PaperInfo output;          // 36
  BYTE rotate180;            // 68  0..3
  BYTE pad69[3];
  DWORD binding;             // 72  0 none, 1, 2
  DWORD marginSide;          // 76  fit mode 0..4
  WORD frontMargin;          // 80
  WORD backMargin;           // 82
  DWORD fixedZoom;           // 84
  WORD zoom;                 // 88  percent
  WORD pad90;
  DWORD autoScale;           // 92
  WORD tray;                 // 96
  WORD pad98;
  DWORD nupOrder;            // 100 0..6
  WORD nup;                  // 104
  WORD pad106;
  DWORD nupTurns;            // 108 1 for 2, 8 and 32
  WORD columns;              // 112
  WORD rows;                 // 114
  DWORD nupOrient;           // 116 the pages are landscape
  DWORD nupDirection;        // 120 the sheet is landscape
  WORD xRes;                 // 124
  WORD yRes;                 // 126
  DWORD bookletOpt;          // 128 setting 1291
  DWORD bookletOpt2;         // 132 setting 1292
  WORD bookletOpt3;          // 136 setting 324
  WORD pad138;
  DWORD bookletBinding;      // 140 1 or 2
  WORD posterColumns;        // 144
  WORD posterRows;           // 146
  DWORD printPosition;       // 148 0..4
  SHORT appMargin[4];        // 152 left, right, top, bottom
  WORD appMarginPaper;       // 160
  WORD pad162;
  DWORD adjustKind;          // 164
  SHORT adjustX;             // 168
  SHORT adjustY;             // 170
};
static_assert(sizeof(layoutInfo) == XLIC_SIZE_SETLAYOUTINFO);
static_assert(offsetof(layoutInfo, landscapeInput) == 32 && offsetof(layoutInfo, output) == 36 &&
              offsetof(layoutInfo, rotate180) == 68 && offsetof(layoutInfo, binding) == 72 &&
              offsetof(layoutInfo, frontMargin) == 80 && offsetof(layoutInfo, zoom) == 88 &&
              offsetof(layoutInfo, tray) == 96 && offsetof(layoutInfo, nup) == 104 &&
              offsetof(layoutInfo, columns) == 112 && offsetof(layoutInfo, nupOrient) == 116 &&
              offsetof(layoutInfo, xRes) == 124 && offsetof(layoutInfo, bookletBinding) == 140 &&
              offsetof(layoutInfo, posterColumns) == 144 && offsetof(layoutInfo, printPosition) == 148 &&
              offsetof(layoutInfo, appMargin) == 152 && offsetof(layoutInfo, appMarginPaper) == 160 &&
              offsetof(layoutInfo, adjustKind) == 164 && offsetof(layoutInfo, adjustY) == 170);

// ---- Few-colour record (76 bytes) ----------------------------------------------
inline constexpr DWORD FEWCOLOR_SLOTS = 16;
inline constexpr DWORD FEWCOLOR_UNUSED = 0xFFFFFF;
struct FewColorRecord {
  DWORD active;
  WORD count;
  WORD limit;      // 0..15
  DWORD whiteMode; // 0 white not counted, 1 counted
  DWORD slots[FEWCOLOR_SLOTS];
};
static_assert(sizeof(FewColorRecord) == 76);
static_assert(offsetof(FewColorRecord, whiteMode) == 8 && offsetof(FewColorRecord, slots) == 12);

// ---- pageCtrl (140 bytes) -------------------------------------------------------

// Job state flags (pageCtrl.state).
inline constexpr DWORD PAGECTRL_STARTED = 0x1;
inline constexpr DWORD PAGECTRL_HEADER = 0x2;
inline constexpr DWORD PAGECTRL_PHYSICAL = 0x4;
inline constexpr DWORD PAGECTRL_LOGICAL = 0x8;
inline constexpr DWORD PAGECTRL_RESET = 0x40;
inline constexpr DWORD PAGECTRL_ABORTED = 0x8000;

// Charge kinds of the last record 138 (pageCtrl.chargeKind).
inline constexpr DWORD PAGECTRL_CHARGE_UNCHARGED_WHITE = 0;
inline constexpr DWORD PAGECTRL_CHARGE_WHITE = 1;
inline constexpr DWORD PAGECTRL_CHARGE_NORMAL = 2;

struct pageCtrl {
  DWORD state;               // 0
  DWORD storingState;        // 4
  DWORD pageColorMode;       // 8
  FewColorRecord fewColor;   // 12  zero from the renderer; the spool side's own
  WORD sheets;               // 88
  WORD physicalPages;        // 90
  WORD logicalPages;         // 92
  WORD nupPosition;          // 94
  WORD side;                 // 96  0 front, 1 back
  WORD cleared98;            // 98
  WORD firstStored;          // 100
  WORD storedCount;          // 102
  DWORD stampMode;           // 104
  BYTE zero108[8];           // 108
  DWORD headerMode;          // 116
  DWORD imageTurn;           // 120
  DWORD noPaperCommand;      // 124
  WORD zero128;              // 128
  WORD tray;                 // 130
  DWORD chargeKind;          // 132
  DWORD physicalStamp;       // 136
};
static_assert(sizeof(pageCtrl) == XLIC_SIZE_SETPAGECTRL);
static_assert(offsetof(pageCtrl, fewColor) == 12 && offsetof(pageCtrl, sheets) == 88 &&
              offsetof(pageCtrl, side) == 96 && offsetof(pageCtrl, storedCount) == 102 &&
              offsetof(pageCtrl, stampMode) == 104 && offsetof(pageCtrl, headerMode) == 116 &&
              offsetof(pageCtrl, tray) == 130 && offsetof(pageCtrl, chargeKind) == 132 &&
              offsetof(pageCtrl, physicalStamp) == 136);

// ---- JCLHeaderBlock ----------------------------------------------------------------
//
//  0 uint32 count of header texts
//  4 uint32 item size (the header writer's buffer size)
//  8 uint32 items position  \ meaningless in transit; the spool side sets
// 12 uint32 offsets position / them to start + 16 and that + count x size
// 16 count items at a stride of the item size: uint32 text length, ANSI text
// then count uint32: the booklet placeholder's offset in each text (0: none)
struct JCLHeaderBlock {
  DWORD count;
  DWORD itemSize;
  DWORD items;
  DWORD offsets;
};
static_assert(sizeof(JCLHeaderBlock) == 16);
inline constexpr DWORD JCLHEADER_HEAD_SIZE = 16;

// The bytes a block of this count and item size spans, in 64 bits.
inline constexpr uint64_t jclHeaderBlock_size(DWORD count, DWORD itemSize) {
  return JCLHEADER_HEAD_SIZE + static_cast<uint64_t>(count) * (static_cast<uint64_t>(itemSize) + 4);
}

// The span of a block held in `length` bytes, or 0 when the bytes do not
// hold its head, items and offsets (or the span passes 32 bits).
inline uint64_t jclHeaderBlock_checkedSize(const void* data, uint64_t length) {
  if (!data || length < JCLHEADER_HEAD_SIZE) return 0;
  JCLHeaderBlock head;
  std::memcpy(&head, data, sizeof head);
  const uint64_t need = jclHeaderBlock_size(head.count, head.itemSize);
  if (need > length || need > 0xFFFFFFFFu) return 0;
  return need;
}

// Item i of a checked block: its text and length, FALSE when the item's own
// length passes its slot.
inline BOOL jclHeaderBlock_item(const BYTE* block, uint64_t span, DWORD i, const BYTE** text,
                                DWORD* textLength, DWORD* placeholder) {
  JCLHeaderBlock head;
  if (!block || span < JCLHEADER_HEAD_SIZE) return FALSE;
  std::memcpy(&head, block, sizeof head);
  if (i >= head.count || head.itemSize < 4 || jclHeaderBlock_size(head.count, head.itemSize) > span)
    return FALSE;
  const uint64_t at = JCLHEADER_HEAD_SIZE + static_cast<uint64_t>(i) * head.itemSize;
  DWORD n;
  std::memcpy(&n, block + at, 4);
  if (n > head.itemSize - 4) return FALSE;
  const uint64_t off = JCLHEADER_HEAD_SIZE + static_cast<uint64_t>(head.count) * head.itemSize + 4ull * i;
  DWORD p;
  std::memcpy(&p, block + off, 4);
  if (text) *text = block + at + 4;
  if (textLength) *textLength = n;
  if (placeholder) *placeholder = p;
  return TRUE;
}
