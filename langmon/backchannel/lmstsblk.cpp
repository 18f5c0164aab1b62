// The device ID's fields and its "STS:" status block: a strict Base64
// decoder (only exactly 60 characters of the standard alphabet), the block's
// fields in host order, and the evaluation of a block into printer state,
// supplies, trays, options and input-buffer figures. Every table index that
// comes from the printer is range-checked.
#include <array>
#include <cstring>

#include "langmon/backchannel/lmback.h"
#include "orvu/bytes.h"

namespace {

// Text from the printer passes through here in stages. LmScanDeviceId finds the fields of the ID,
// LmDecodeStatusBlock turns the STS value into a block, and LmEvalStatusBlock turns that block
// into plain values for the caller to store. The constant tables translate printer codes into
// numbers. State numbers double as urgency: evaluation starts from the state the code maps to and
// can only lower it as covers, jams and supplies are examined. Nothing here keeps state between
// calls or takes a lock, and the scanned fields point into the caller's text.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for a character outside the alphabet, which makes the decoder refuse the whole block.
// '=' counts as zero bits wherever it stands.
int B64Value(char ch) {
  auto u = static_cast<unsigned char>(ch);
  if (u >= 'A' && u <= 'Z') return u - 'A';
  if (u >= 'a' && u <= 'z') return u - 'a' + 26;
  if (u >= '0' && u <= '9') return u - '0' + 52;
  if (u == '+') return 62;
  if (u == '/') return 63;
  if (u == '=') return 0;
  return -1;
}

// ---- status code to printer state ----
constexpr BYTE kClass4[] = {4, 5, 0};
constexpr BYTE kClass5[] = {0, 0};
constexpr BYTE kClass6[] = {0, 18};
constexpr BYTE kClass7[] = {18, 18, 18, 18, 17, 0};
constexpr BYTE kClass8[] = {11, 11, 11, 11, 11, 11, 11, 14, 14, 14, 14, 19, 19, 19, 19, 19, 19, 19,
                            19, 19, 19, 19, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13};
// The counts in kClasses are typed by hand, so this stops the build if an entry is added or lost
// here without the bound being looked at.
static_assert(sizeof(kClass8) == 33);
constexpr BYTE kClass9[] = {13, 13, 22, 0};
constexpr BYTE kClass11[] = {28, 29, 21, 20, 29, 25, 26, 27, 27, 0};
constexpr BYTE kClass12[] = {0, 31, 43, 43, 35, 34, 36};
constexpr BYTE kClass13[] = {36, 36, 36, 36, 19};
constexpr BYTE kClass14[] = {19, 19, 19, 19, 41, 41, 41, 41, 41, 41, 19, 41, 41, 41, 41, 41, 44, 42, 42, 0};
static_assert(sizeof(kClass14) == 20);
constexpr BYTE kClass15[] = {34, 44};

// The count is the bound that LmStateOfCode checks before it reads states, so it must equal the
// length of the array.
struct ClassTable {
  const BYTE *states;
  size_t count;
};
// Indexed by bits 8 to 11 of the status code. Classes 0 to 3 and 10 have no table because
// LmStateOfCode answers them before it looks here.
constexpr ClassTable kClasses[16] = {
    {nullptr, 0},     {nullptr, 0},     {nullptr, 0},     {nullptr, 0},
    {kClass4, 3},     {kClass5, 2},     {kClass6, 2},     {kClass7, 6},
    {kClass8, 33},    {kClass9, 4},     {nullptr, 0},     {kClass11, 10},
    {kClass12, 7},    {kClass13, 5},    {kClass14, 20},   {kClass15, 2},
};

struct StateRow {
  DWORD state, icon, w0, w1, w2;
};
// Each row sets one bit in one of the three status words. Rows may share a bit: 34 and 35 differ
// only in the icon, and 42 and 44 are alike.
constexpr std::array<StateRow, 28> kStates = {{
    {7, 1, 0, 0x80, 0},          {10, 1, 0, 0, 0x8000},      {11, 1, 0, 0, 0x2000},
    {12, 1, 0x8000, 0, 0},       {13, 1, 0, 0x80000000, 0},  {14, 1, 0x4000, 0, 0},
    {15, 1, 0, 0x4, 0},          {17, 1, 0, 0x8, 0},         {18, 1, 0, 0, 0x10000},
    {19, 1, 0, 0, 0x4000},       {20, 1, 0, 0, 0x4000000},   {21, 1, 0, 0, 0x40000},
    {22, 1, 0x20, 0, 0},         {25, 1, 0, 0, 0x200000},    {26, 1, 0x1000, 0, 0},
    {27, 1, 0x2000, 0, 0},       {28, 1, 0, 0, 0x1000000},   {29, 1, 0, 0, 0x40000000},
    {30, 1, 0, 0, 0x800000},     {31, 1, 0, 0, 0x1000},      {33, 2, 0, 0, 0x200},
    {34, 2, 0, 0, 0x10},         {35, 0, 0, 0, 0x10},        {36, 0, 0, 0, 0x8},
    {41, 2, 0, 0, 0x2},          {42, 0, 0, 0, 0x1},         {43, 0, 0, 0, 0x40},
    {44, 0, 0, 0, 0x1},
}};

// ---- trays ----
// Paper-size code of a tray word (0 to 26) to the size number.
constexpr WORD kSizeNumbers[27] = {0xFFFF, 8,  9,  11, 12,   13, 1,  4,    41,   5,  1234, 58, 1236, 7,
                                   6,      43, 69, 20, 37,   28, 27, 31,   1237, 91, 73,   256, 1238};
// d1 and d2 are the sheet's sides in tenths of a millimetre, so size 9 is 2970 by 2100; -1 means
// no fixed measure.
struct PaperRow {
  WORD size;
  DWORD paper;
  LONG d1, d2;
};
// Each number in kSizeNumbers has a row here, which is why the tray loop can ignore the result of
// LmPaperOfSize. Keep the two tables in step. Several sizes share paper 10015, so the mapping
// can't be reversed.
constexpr PaperRow kPapers[] = {
    {0xFFFF, 10000, -1, -1}, {8, 24, 4200, 2970},      {9, 25, 2970, 2100},     {11, 26, 2100, 1480},
    {12, 45, 3640, 2570},    {13, 46, 2570, 1820},     {1, 1, 2794, 2159},      {4, 10001, 4318, 2794},
    {41, 10002, 3302, 2159}, {5, 2, 3556, 2159},       {1234, 10012, 4530, 3280}, {58, 10009, 4572, 3048},
    {1236, 10011, 4572, 3200}, {7, 10014, 1842, 2667}, {6, 10, 2159, 1397},     {43, 10003, 1480, 1000},
    {69, 10015, 2000, 1480}, {20, 5, 2413, 1048},      {37, 12, 1905, 984},     {28, 66, 2290, 1620},
    {27, 70, 2200, 1100},    {31, 10015, 1620, 1140},  {1237, 10015, 1480, 980}, {91, 10015, 2350, 1050},
    {73, 10015, 2350, 1200}, {256, 10004, -1, -1},     {1238, 10015, -1, -1},
};
// Media code (5 bits) to the media number of PrinterBinConfig.
constexpr BYTE kMedia[32] = {15, 0, 2, 6, 1, 15, 4, 5, 23, 15, 13, 12, 24, 19, 3, 7,
                             15, 0, 19, 19, 1, 15, 4, 5, 23, 15, 13, 12, 24, 15, 3, 15};
// Position in the block to tray number. The feed word names a tray by the same position, so both
// uses depend on this order.
constexpr WORD kTraySlots[LM_TRAY_SLOTS] = {2001, 1, 2, 3, 4};
constexpr BYTE kLevels[4] = {253, 253, 0, 254};

bool MediaIsClass(DWORD m) {
  switch (m) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 10: case 11: case 12: case 14: case 15:
    case 17: case 20: case 22: case 23: case 24: case 26: case 27: case 28: case 30:
      return true;
    default:
      return false;
  }
}

// The field has five bits and can reach 31, but the table ends at 26. Codes 27 to 31 give 0xFFFF,
// the same answer as code 0.
WORD SizeNumberOf(DWORD code) { return code < 27 ? kSizeNumbers[code] : WORD(0xFFFF); }

// ---- supplies ----
constexpr DWORD kPriority[8] = {44, 11, 19, 41, 13, 14, 42, 12};

// Turns the two state bits 0, 1, 2, 3 into conditions 1, 2, 3, 0.
DWORD StateBitsCondition(DWORD bits) { return bits == 3 ? 0 : bits + 1; }

// The order of the tests is the precedence. Condition 1 beats all flags, then 0x40, 0x8008, 0x80
// and 0x4 follow. The result stays within 0 to 7, which keeps the kPriority lookup in range.
DWORD SupplyCondition(WORD w) {
  DWORD c = StateBitsCondition(w & 3u);
  if (c == 1) return c;
  if (w & 0x40) return 7;
  if (w & 0x8008) return 4;
  if (w & 0x80) return 5;
  // State bits of 1 already gave condition 2, and this flag doesn't override that.
  if ((w & 0x4) && c != 2) return 3;
  if (w == 0x7F03) return 6;
  return c;
}

// The level is in bits 8 to 14, so 0x3203 gives 50. The word 0x7F03 is a special value and gives
// 254 rather than 127.
BYTE LevelOf(WORD w) { return w == 0x7F03 ? 254 : BYTE((w >> 8) & 0x7F); }

// A lower number is more urgent, so this only makes a state more urgent. State 0 stays 0.
DWORD Cap(DWORD state, DWORD cap) { return state < cap ? state : cap; }

// The key in the ID text has no terminator, so the lengths are compared first. Case matters.
bool KeyEq(const char *p, size_t n, const char *key) {
  size_t k = strlen(key);
  return n == k && memcmp(p, key, k) == 0;
}

}  // namespace

// The text is decoded in full into a local buffer first, so a refused block leaves *b as it was.
BOOL LmDecodeStatusBlock(const char *text, size_t n, LmStatusBlock *b) {
  if (!text || !b || n != LM_STS_TEXT) return FALSE;
  BYTE raw[LM_STS_BYTES];
  for (size_t i = 0, o = 0; i < n; i += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k)
      if ((v[k] = B64Value(text[i + k])) < 0) return FALSE;
    // Four characters make 24 bits, the first one highest. "AQID" has the values 0, 16, 8, 3,
    // which give 0x010203 and so the bytes 1, 2, 3.
    DWORD q = DWORD(v[0]) << 18 | DWORD(v[1]) << 12 | DWORD(v[2]) << 6 | DWORD(v[3]);
    raw[o++] = BYTE(q >> 16);
    raw[o++] = BYTE(q >> 8);
    raw[o++] = BYTE(q);
  }
  *b = LmStatusBlock{};
  b->code = be_Get32(raw);
  b->hwError = be_Get16(raw + 4);
  b->hwDetail = be_Get16(raw + 6);
  b->jobIndicator = raw[8];
  b->memory32 = raw[9];
  b->cover = be_Get16(raw + 10);
  for (int k = 0; k < 4; ++k) b->toner[k] = be_Get16(raw + 12 + 2 * k);
  b->drum = be_Get16(raw + 20);
  b->cru2 = raw[22];
  b->units = raw[23];
  // Five words fill bytes 24 to 33 and the feed word follows at 34. A different slot count would
  // need all later offsets moved.
  for (int k = 0; k < LM_TRAY_SLOTS; ++k) b->tray[k] = be_Get16(raw + 24 + 2 * k);
  b->feed = be_Get16(raw + 34);
  b->options = be_Get16(raw + 36);
  b->error = be_Get32(raw + 38);
  b->bufferUnit = raw[42];
  b->bufferUnitsFree = raw[43];
  b->spare = raw[44];
  return TRUE;
}

// The inverse of LmDecodeStatusBlock. The offsets are written out in both, so a change to the
// layout has to be made twice.
void LmPackStatusBlock(const LmStatusBlock *b, BYTE raw[LM_STS_BYTES]) {
  be_Put32(raw, b->code);
  be_Put16(raw + 4, b->hwError);
  be_Put16(raw + 6, b->hwDetail);
  raw[8] = b->jobIndicator;
  raw[9] = b->memory32;
  be_Put16(raw + 10, b->cover);
  for (int k = 0; k < 4; ++k) be_Put16(raw + 12 + 2 * k, b->toner[k]);
  be_Put16(raw + 20, b->drum);
  raw[22] = b->cru2;
  raw[23] = b->units;
  for (int k = 0; k < LM_TRAY_SLOTS; ++k) be_Put16(raw + 24 + 2 * k, b->tray[k]);
  be_Put16(raw + 34, b->feed);
  be_Put16(raw + 36, b->options);
  be_Put32(raw + 38, b->error);
  raw[42] = b->bufferUnit;
  raw[43] = b->bufferUnitsFree;
  raw[44] = b->spare;
}

// The length is a multiple of three, so no padding is needed. The buffer must have room for the
// terminator as well.
void LmEncodeStatusBlock(const BYTE raw[LM_STS_BYTES], char text[LM_STS_TEXT + 1]) {
  for (size_t i = 0, o = 0; i < LM_STS_BYTES; i += 3) {
    DWORD q = DWORD(raw[i]) << 16 | DWORD(raw[i + 1]) << 8 | raw[i + 2];
    for (int k = 3; k >= 0; --k) text[o++] = kB64[(q >> (6 * k)) & 63];
  }
  text[LM_STS_TEXT] = 0;
}

// Bits 8 to 11 choose the table and the low byte the entry: 0x0B03 is class 11, entry 3, and gives
// state 20. Codes above 0x0FFF and entries past the end of a table give 0.
DWORD LmStateOfCode(DWORD code) {
  if (code > 0x0FFF) return 0;
  DWORD cls = (code >> 8) & 0xF, index = code & 0xFF;
  if (cls <= 3) return 7;
  if (cls == 10) return 10;
  const ClassTable &t = kClasses[cls];
  return index < t.count ? t.states[index] : 0;
}

// The words are written in either case. A state without a row, such as the 4 and 5 that class 4
// yields, gives three zero words, icon 0 and FALSE.
BOOL LmPrinterStatusOfState(DWORD state, DWORD w[3], DWORD *icon) {
  for (const auto &r : kStates)
    if (r.state == state) {
      w[0] = r.w0;
      w[1] = r.w1;
      w[2] = r.w2;
      if (icon) *icon = r.icon;
      return TRUE;
    }
  w[0] = w[1] = w[2] = 0;
  if (icon) *icon = 0;
  return FALSE;
}

// All three outputs must be valid pointers. They are zeroed when the size is unknown.
BOOL LmPaperOfSize(WORD size, DWORD *paper, LONG *d1, LONG *d2) {
  for (const auto &r : kPapers)
    if (r.size == size) {
      *paper = r.paper;
      *d1 = r.d1;
      *d2 = r.d2;
      return TRUE;
    }
  *paper = 0;
  *d1 = *d2 = 0;
  return FALSE;
}

// mappedState keeps what the code alone said, while the local state is lowered step by step and
// stored at the end. sentJobsQueued matters only to the feeder part.
void LmEvalStatusBlock(const LmStatusBlock *b, BOOL sentJobsQueued, LmBlockEval *e) {
  *e = LmBlockEval{};
  DWORD state = LmStateOfCode(b->code);
  e->mappedState = state;
  // memory
  if (b->memory32) {
    // The byte counts units of 32 MB: 4 gives 128 MB and 131072 KB. Zero leaves both figures 0,
    // and the caller then keeps the ones it has.
    e->memoryMb = DWORD(b->memory32) * 32;
    e->memoryKb = e->memoryMb * 1024;
  }
  // covers
  e->coverOpen = (DWORD(b->cover) ^ 1u) | (b->error & 0x10000000u);
  // Bit 0 of the cover word was inverted, so a word of 1 gives 0 here and a word of 0 gives 1. The
  // bit from the error word is tested first: when both are set, the cap is 28 and not 10.
  if (e->coverOpen & 0x10000000u)
    state = Cap(state, 28);
  else if (e->coverOpen & 1u)
    state = Cap(state, 10);
  // remaining supplies
  for (int k = 0; k < 4; ++k) e->tonerRemain[k] = LevelOf(b->toner[k]);
  e->cruRemain[0] = LevelOf(b->drum);
  e->cruRemain[1] = BYTE(b->cru2 & 0x7F);
  constexpr BYTE kUnit1[4] = {255, 0, 20, 100};
  // Bits 2 and 3 of the byte are a step, not a percentage. Its values 0 to 3 give 255, 0, 20 and
  // 100.
  e->cruRemain[2] = kUnit1[(b->units >> 2) & 3];
  // paper jam
  e->paperJam = b->error & 0xFu;
  if (e->paperJam) state = Cap(state, 18);
  // trays
  for (int k = 0; k < LM_TRAY_SLOTS; ++k) {
    WORD w = b->tray[k];
    DWORD trayState = (w >> 14) & 3u;
    // Skipped slots leave no gap, so an index into bins isn't a slot number. The feeder search
    // below therefore compares tray numbers.
    if (!trayState) continue;
    // Bit 13 is the upper of the two level bits. Forcing it limits the level to 0 or 254 unless
    // the tray state is 3. The size and media bits aren't touched.
    if (trayState != 3) w = WORD(w | 0x2000);
    LmBinEntry &en = e->bins[e->binCount];
    en.tray = kTraySlots[k];
    en.capacity = trayState == 1 ? 2001 : trayState == 2 ? 1 : 3;
    // For example, 0xF002 has tray state 3, size code 2 and level bits 3. It becomes size 9, level
    // 254 and media 15.
    en.size = SizeNumberOf(w & 0x1Fu);
    en.level = kLevels[(w >> 12) & 3u];
    DWORD mediaCode = (w >> 7) & 0x1Fu;
    en.media = kMedia[mediaCode];
    DWORD *t = e->trayList[e->binCount];
    // The row number starts at 1, and the first tray listed gets 5 where the others get 4. The
    // media column holds the printer's own code, not the number from kMedia.
    t[0] = e->binCount + 1;
    t[1] = e->binCount == 0 ? 5 : 4;
    t[2] = 0;
    t[3] = MediaIsClass(mediaCode) ? mediaCode : 0;
    LONG d1, d2;
    LmPaperOfSize(en.size, &t[4], &d1, &d2);
    t[5] = DWORD(d1);
    t[6] = DWORD(d2);
    t[7] = 3;
    ++e->binCount;
  }
  // options
  e->hardDisk = (b->options & 0x2) != 0;
  e->option3001 = (b->options & 0x4) != 0;
  e->ramDisk = (b->options & 0x800) != 0;
  // supplies: four toners, the drum, two units of byte 23
  DWORD cond[7];
  for (int k = 0; k < 4; ++k) cond[k] = SupplyCondition(b->toner[k]);
  cond[4] = SupplyCondition(b->drum);
  cond[5] = StateBitsCondition((b->units >> 2) & 3u);
  cond[6] = StateBitsCondition((b->units >> 4) & 3u);
  // The same precedence as in SupplyCondition: condition 1 stands, then 0x40 beats 0x80.
  if (cond[6] != 1) {
    if (b->units & 0x40)
      cond[6] = 7;
    else if (b->units & 0x80)
      cond[6] = 4;
  }
  DWORD lowest = 0xFFFFFFFF, lowestToner = 0xFFFFFFFF;
  for (int k = 0; k < 7; ++k) {
    // The condition becomes a state number and the lowest one wins. One toner with condition 7
    // gives 12 while the rest at condition 0 give 44, so a printer in state 36 ends in state 12.
    DWORD p = kPriority[cond[k]];
    if (p < lowest) lowest = p;
    if (k < 4 && p < lowestToner) lowestToner = p;
  }
  // Strictly lower: a drum that is only as urgent as the worst toner doesn't count as worse.
  e->drumWorse = kPriority[cond[4]] < lowestToner;
  if (lowest < state) state = lowest;
  for (int k = 0; k < 4; ++k) e->supplies[k] = BYTE(cond[k]);
  e->periodic[0] = BYTE(cond[4]);
  e->periodic[1] = BYTE(cond[5]);
  e->periodic[2] = BYTE(cond[6]);
  // Conditions 1, 4, 5 and 7 have priorities of 14 or less. For those the remaining level is
  // replaced by 0xFF.
  if (lowest <= 14) {
    for (int k = 0; k < 4; ++k)
      if (kPriority[cond[k]] <= 14) e->tonerRemain[k] = 0xFF;
    if (kPriority[cond[4]] <= 14) e->cruRemain[0] = 0xFF;
    // The indexes cross. Condition 5 comes from the same bits as cruRemain[2], and condition 6
    // belongs to cruRemain[1].
    if (kPriority[cond[5]] <= 14) e->cruRemain[2] = 0xFF;
    if (kPriority[cond[6]] <= 14) e->cruRemain[1] = 0xFF;
  }
  if (e->mappedState == 7) {
    e->hwErrorSet = TRUE;
    // The error goes in the upper half: 0x0012 with detail 0x0034 gives 0x00120034.
    e->hwError = DWORD(b->hwError) << 16 | b->hwDetail;
  }
  // input buffer
  e->bufferUnit = b->bufferUnit;
  e->bufferUnitsFree = b->bufferUnitsFree;
  // In bytes: 10 free units of 8 KB give 81920. The largest product, 255 by 255 by 1024, still
  // fits in 32 bits.
  e->bufferFree = DWORD(b->bufferUnitsFree) * b->bufferUnit * 1024u;
  // the tray feeding now and the paper it was asked for
  if (sentJobsQueued) {
    DWORD slot = (b->feed >> 13) & 7u;
    // The media code has four bits here, not five as in a tray word, so it reaches only the first
    // half of kMedia.
    DWORD sizeCode = (b->feed >> 8) & 0x1Fu, mediaCode = b->feed & 0xFu;
    if (slot < LM_TRAY_SLOTS)
      for (DWORD i = 0; i < e->binCount; ++i)
        if (e->bins[i].tray == kTraySlots[slot]) {
          const LmBinEntry &en = e->bins[i];
          e->feederKnown = TRUE;
          e->currentFeeder = en.tray;
          WORD want = SizeNumberOf(sizeCode);
          // Bytes 0 and 1 are the tray, 2 and 3 the wanted size, both in host order, and byte 5 is
          // the media.
          memcpy(e->noPaper2, &en.tray, 2);
          memcpy(e->noPaper2 + 2, &want, 2);
          e->noPaper2[4] = 0;
          e->noPaper2[5] = kMedia[mediaCode];
          // State 20 becomes 30 when the tray already has the wanted size, or when its level is 0.
          if (state == 20 && (want == en.size || en.level == 0)) state = 30;
          break;
        }
  }
  e->state = state;
}

// ---- device ID ----

void LmScanDeviceId(const char *text, size_t n, LmDeviceIdFields *f) {
  *f = LmDeviceIdFields{};
  if (!text) return;
  size_t i = 0;
  while (i < n) {
    size_t semi = i;
    while (semi < n && text[semi] != ';') ++semi;
    // The search ends at the first colon, so a value may contain colons. In "MDL:X1;" the colon is
    // at 3 and the semicolon at 6, which gives a key of 3 and a value of 2 characters.
    size_t colon = i;
    while (colon < semi && text[colon] != ':') ++colon;
    if (colon < semi) {
      const char *k = text + i, *v = text + colon + 1;
      size_t kl = colon - i, vl = semi - colon - 1;
      // Keys match exactly, without trimming. If a key occurs twice, the later field replaces the
      // earlier one.
      if (KeyEq(k, kl, "MFG") || KeyEq(k, kl, "MANUFACTURER")) {
        f->mfg = v;
        f->mfgLen = vl;
      } else if (KeyEq(k, kl, "MDL") || KeyEq(k, kl, "MODEL")) {
        f->mdl = v;
        f->mdlLen = vl;
      } else if (KeyEq(k, kl, "CMD")) {
        f->cmd = v;
        f->cmdLen = vl;
      } else if (KeyEq(k, kl, "STS")) {
        f->sts = v;
        f->stsLen = vl;
      }
    }
    i = semi + 1;
  }
}

// Allows for padding by skipping up to 256 trailing spaces. Empty text, or text of nothing but
// spaces within that limit, isn't complete.
BOOL LmDeviceIdComplete(const char *text, size_t n) {
  size_t spaces = 0;
  while (n && text[n - 1] == ' ' && spaces < 256) {
    --n;
    ++spaces;
  }
  return n && text[n - 1] == ';';
}

// Returns the size in bytes of what was written to out: 4 with no match, 12 with both.
// "NMPS-C,NPDL" gives 2, 0, 5, because the order is that of the table and not the printer's.
DWORD LmEmulationInfo(const char *cmd, size_t n, DWORD out[3]) {
  struct Emu {
    const char *name;
    DWORD code;
  };
  constexpr Emu kEmu[] = {{"NPDL", 0}, {"NMPS-C", 5}};  // ascending codes
  bool found[2] = {false, false};
  size_t i = 0;
  while (cmd && i < n) {
    size_t end = i;
    while (end < n && cmd[end] != ',') ++end;
    for (size_t k = 0; k < 2; ++k) {
      size_t l = strlen(kEmu[k].name);
      // A prefix is enough, so an entry with a suffix counts too. The flag makes repeated entries
      // count once.
      if (end - i >= l && memcmp(cmd + i, kEmu[k].name, l) == 0) found[k] = true;
    }
    i = end + 1;
  }
  DWORD count = 0;
  for (size_t k = 0; k < 2; ++k)
    if (found[k]) out[1 + count++] = kEmu[k].code;
  out[0] = count;
  return 4 + 4 * count;
}

// Copies at most 31 bytes, so the last byte stays zero and the field is terminated. A null source
// gives 32 zero bytes.
void LmCopyField32(char dst[32], const char *src, size_t n) {
  memset(dst, 0, 32);
  if (src) memcpy(dst, src, n < 31 ? n : 31);
}

// The models this monitor serves: the MDL a printer answers, the name of
// a driver for it, its model class. The bundled sample printer's driver
// is one of them.
constexpr LmModelRow kModelTable[] = {
    {"Laser Printer M770", u"Tarvo Printer M770 PS", 0x0000000400000000ull},
    {"Laser Printer M770", u"Tarvo Printer M770 mono PS", 0x0000000400000000ull},
    {"Laser Printer M770", u"Tarvo Laser Printer M770 PCL6", 0x0000000400000000ull},
    {"Laser Printer M770", u"Orvu C550", 0x0000000400000000ull},
};

const LmModelRow *LmModelTable(size_t *count) {
  *count = sizeof kModelTable / sizeof kModelTable[0];
  return kModelTable;
}

// The lengths must agree as well, so a model name that merely begins like a known one gets class
// 0.
uint64_t LmModelClassOf(const char *mdl, size_t n) {
  if (!mdl) return 0;
  for (const auto &r : kModelTable)
    if (n == strlen(r.mdl) && memcmp(mdl, r.mdl, n) == 0) return r.modelClass;
  return 0;
}

uint64_t LmModelClassOfDriver(const WCHAR *driver) {
  if (!driver) return 0;
  for (const auto &r : kModelTable) {
    size_t i = 0;
    while (r.driver[i] && driver[i] == r.driver[i]) ++i;
    // Both strings have to end together, otherwise one is just a prefix of the other.
    if (!r.driver[i] && !driver[i]) return r.modelClass;
  }
  return 0;
}
