// Reading and writing settings by ID through both builds of the access code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dma.h"

namespace {

// One row per build of the access code, so the same tests run against both. The two builds lay out
// their blocks differently: characters take 2 bytes or 1, the font record 92 bytes or 50, and
// offsets differ throughout.
struct Build {
  const char *name;
  // Also picks the column in the two-element arrays of Case and of the string table, so it must
  // stay 0 or 1.
  int app;  // index into the per-build columns below: 0 driver, 1 application
  DWORD fullSize, printerDataSize, charSize, fontSize;
  WORD (*get)(WORD, void *, void *, WORD *, DWORD *, void *, WORD *);
  WORD (*set)(WORD, void *, void *, WORD, DWORD, const void *);
};

// Adapts the application getter, which reports its size through a WORD, to the DWORD signature
// that Build expects. The size starts at 0xEEEE, so a call that succeeds without setting it fails
// the size checks. The result is copied even after an error, so size must not be null here.
WORD appGet(WORD id, void *dm, void *pd, WORD *type, DWORD *size, void *value, WORD *block) {
  WORD s = 0xEEEE;
  WORD code = dmaA_GetValue(id, dm, pd, type, &s, value, block);
  *size = s;
  return code;
}

// The font sizes follow from the layout used in the font test: 28 bytes before a face name of 32
// two-byte characters gives 92, and 18 bytes before 32 single bytes gives 50.
const Build kBuilds[] = {
    {"driver", 0, VRD_FULL_SIZE, DDM_PRINTERDATA_SIZE, 2, 92, dma_GetValue, dma_SetValue},
    {"application", 1, DMAA_FULL_SIZE, DMAA_PRINTERDATA_SIZE, 1, 50, appGet, dmaA_SetValue},
};

// gtest builds a new fixture for each test and sets the parameter before construction, so the
// member initialisers can size the buffers from GetParam(). Both blocks start zeroed, which
// several tests rely on.
class Access : public ::testing::TestWithParam<Build> {
 protected:
  const Build &b() const { return GetParam(); }
  std::vector<BYTE> dm = std::vector<BYTE>(GetParam().fullSize);
  std::vector<BYTE> pd = std::vector<BYTE>(GetParam().printerDataSize);

  // Hands over the address of a full four-byte value whatever the size says. On a little-endian
  // host, size 1 or 2 therefore means the low byte or low word of v.
  WORD set32(WORD id, WORD type, DWORD size, uint32_t v) { return b().set(id, dm.data(), pd.data(), type, size, &v); }
  // The value is seeded with 0xCCCCCCCC, so bytes the getter leaves alone stay visible; callers
  // mask the result when the setting is narrower than four bytes. For strings and fonts v receives
  // an offset into the block, not the content.
  WORD get(WORD id, uint32_t &v, WORD *type = nullptr, DWORD *size = nullptr, WORD *block = nullptr) {
    WORD t = 0;
    DWORD s = 0;
    v = 0xCCCCCCCC;
    WORD code = b().get(id, dm.data(), pd.data(), &t, &s, &v, block);
    if (type) *type = t;
    if (size) *size = s;
    return code;
  }
  // Reads the stored bytes directly, bypassing the access code, so a write and a read that are
  // wrong in the same way can't hide each other. Width may be at most 4; the bytes above it come
  // back as zero.
  uint32_t raw(bool printerData, DWORD off, DWORD width) {
    uint32_t v = 0;
    memcpy(&v, (printerData ? pd.data() : dm.data()) + off, width);
    return v;
  }
  void putRaw(DWORD off, uint32_t v, DWORD width) { memcpy(dm.data() + off, &v, width); }
  // A string in the build's encoding, with its NUL.
  std::vector<BYTE> text(const std::string &s) {
    // For example, "Hi" becomes 48 00 69 00 00 00 for the driver and 48 69 00 for the application.
    // The zero high byte is right for ASCII input only.
    std::vector<BYTE> out;
    for (char c : s) {
      out.push_back(static_cast<BYTE>(c));
      if (b().charSize == 2) out.push_back(0);
    }
    out.insert(out.end(), b().charSize, 0);
    return out;
  }
  // A string setting takes the address of a pointer to the characters, not the characters
  // themselves. The size is separate from the buffer so that tests can pass one that cuts off the
  // NUL.
  WORD setText(WORD id, const std::vector<BYTE> &t, DWORD size) {
    const BYTE *p = t.data();
    return b().set(id, dm.data(), pd.data(), DDM_TYPE_STRING, size, &p);
  }
};

// One setting of every value type and block; columns are {driver, application}.
struct Case {
  const char *what;
  WORD id;
  WORD type;
  DWORD size[2];
  uint32_t value;
  // The type reported on reading can differ from the one accepted on writing: 0x0108 is written as
  // type 8 with size 1 and read back as type 3 with size 2.
  WORD readType;
  DWORD readSize[2];
  uint32_t readValue[2];
  bool printerData;
  DWORD off[2];
  DWORD width[2];
  // What the block must hold at off after the write, seen as a little-endian number of width
  // bytes. It differs from value for flags, where it is the bit mask: writing 1 to 0x0510 stores
  // 0x8000.
  uint32_t stored;
};

// Offsets written as a sum are the start of the non-device data, 1532 or 925, plus the offset
// inside it. The resolution row checks just the first of its two fields, the 300 from the high
// half of 0x012C0258.
const Case kCases[] = {
    {"SHORT", 0x000C, 2, {2, 2}, 3, 2, {2, 2}, {3, 3}, false, {86, 54}, {2, 2}, 3},
    {"DWORD", 0x0006, 5, {4, 4}, 0x12345678, 5, {4, 4}, {0x12345678, 0x12345678}, false, {72, 40}, {4, 4}, 0x12345678},
    {"LONG in non-device data", 0x0721, 4, {4, 4}, 0xFFFFFFFB, 4, {4, 4}, {0xFFFFFFFB, 0xFFFFFFFB}, false,
     {1532 + 2052, 925 + 1042}, {4, 4}, 0xFFFFFFFB},
    {"BYTE reported as WORD", 0x0108, 8, {1, 1}, 2, 3, {2, 2}, {2, 2}, false, {300, 196}, {2, 2}, 2},
    {"BYTE passed as WORD keeps its neighbour", 0x011E, 3, {2, 2}, 5, 3, {2, 2}, {5, 5}, false, {372, 260}, {2, 2}, 5},
    {"WORD in printer data", 0x1403, 3, {2, 2}, 0xBEEF, 3, {2, 2}, {0xBEEF, 0xBEEF}, true, {884, 446}, {2, 2}, 0xBEEF},
    {"font member", 0x0132, 10, {4, 2}, 0xFFFFFFF6, 10, {4, 2}, {0xFFFFFFF6, 0xFFF6}, false, {588, 376}, {4, 2},
     0xFFFFFFF6},
    {"flag outside the bit-flag ranges", 0x1430, 1, {4, 2}, 1, 1, {4, 2}, {1, 1}, true, {3980, 2166}, {4, 2}, 1},
    {"bit flag written with size 2", 0x0521, 1, {2, 2}, 1, 1, {4, 2}, {1, 1}, false, {292, 188}, {4, 4}, 1},
    {"bit flag through its reported BYTE", 0x0510, 8, {1, 1}, 1, 8, {1, 1}, {1, 1}, false, {288, 184}, {4, 4}, 0x8000},
    {"inverted flag", 0x0504, 1, {4, 4}, 0, 5, {4, 4}, {0, 0}, false, {288, 184}, {4, 4}, 0x8},
    {"printer-data flag", 0x120D, 1, {4, 4}, 1, 1, {4, 2}, {1, 1}, true, {2988, 1638}, {4, 4}, 0x1000},
    {"installed option", 0x101E, 1, {4, 4}, 1, 1, {4, 2}, {1, 1}, true, {8, 6}, {4, 4}, 0x20000000},
    {"third DEVMODE flag container", 0x0560, 1, {4, 4}, 1, 1, {4, 2}, {1, 1}, false, {1516, 920}, {4, 4}, 0x80000000},
    {"resolution", 0x000E, 5, {4, 4}, 0x012C0258, 5, {4, 4}, {0x012C0258, 0x012C0258}, false, {90, 58}, {2, 2}, 300},
    {"byte lane", 0x0189, 5, {4, 4}, 0x1200, 5, {4, 4}, {0x1200, 0x1200}, false, {356, 244}, {4, 4}, 0x1200},
    {"flag of one stored byte", 0x0761, 1, {4, 2}, 1, 1, {4, 2}, {1, 1}, false, {1532 + 3804, 925 + 1948}, {4, 4}, 1},
    {"stamp angle", 0x0137, 10, {4, 2}, 900, 10, {4, 2}, {900, 900}, false, {596, 380}, {4, 2}, 900},
};

TEST_P(Access, EveryValueTypeRoundTrips) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Clearing both blocks for each case lets the raw check compare a whole flag container with a
    // single mask. Without it, bits from earlier cases in the same DWORD, such as 0x0510 and
    // 0x0504, would add up.
    std::fill(dm.begin(), dm.end(), 0);
    std::fill(pd.begin(), pd.end(), 0);
    int i = b().app;
    ASSERT_EQ(set32(c.id, c.type, c.size[i], c.value), DMA_OK);
    // Width 4 is handled apart because shifting a 32-bit value by 32 is undefined. With width 2
    // the mask is 0xFFFF, so the stored 0xFFFFFFF6 of the font member is compared as 0xFFF6.
    uint32_t widthMask = c.width[i] < 4 ? (1u << (8 * c.width[i])) - 1 : 0xFFFFFFFF;
    EXPECT_EQ(raw(c.printerData, c.off[i], c.width[i]), c.stored & widthMask);
    uint32_t v;
    WORD type;
    DWORD size;
    ASSERT_EQ(get(c.id, v, &type, &size), DMA_OK);
    EXPECT_EQ(type, c.readType);
    EXPECT_EQ(size, c.readSize[i]);
    if (c.readSize[i] < 4) v &= (1u << (8 * c.readSize[i])) - 1;  // bytes past the reported size are not ours
    EXPECT_EQ(v, c.readValue[i]);
  }
}

TEST_P(Access, ResolutionJoinsTwoSignedFields) {
  // The first field goes into the high half of the value and the second into the low half: 600 and
  // 600 join as 0x02580258.
  DWORD q = b().app ? 58 : 90, y = b().app ? 64 : 96;
  putRaw(q, 600, 2);
  putRaw(y, 600, 2);
  uint32_t v;
  ASSERT_EQ(get(0x000E, v), DMA_OK);
  EXPECT_EQ(v, 0x02580258u);
  // As a 16-bit field -4 is 0xFFFC, so with 300 in the low half the result is 0xFFFC012C, or
  // -261844 when read as signed.
  putRaw(q, static_cast<uint16_t>(-4), 2);  // DMRES_HIGH
  putRaw(y, 300, 2);
  ASSERT_EQ(get(0x000E, v), DMA_OK);
  EXPECT_EQ(static_cast<int32_t>(v), -4 * 65536 + 300);
  // Splitting goes the other way: 0x012C lands in the first field as 300 and 0x0258 in the second
  // as 600.
  ASSERT_EQ(set32(0x000E, 5, 4, 0x012C0258), DMA_OK);
  EXPECT_EQ(raw(false, q, 2), 300u);
  EXPECT_EQ(raw(false, y, 2), 600u);
  EXPECT_EQ(raw(false, q + 2, 2), 0u) << "dmColor between the two stays";
  ASSERT_EQ(get(0x0014, v), DMA_OK);
  EXPECT_EQ(v & 0xFFFF, 300u);
}

TEST_P(Access, ByteLanesShareOneDword) {
  DWORD at = b().app ? 244 : 356;
  // Each lane is returned in place, not shifted down: 0x0189 covers bits 8 to 15 and yields
  // 0xCD00, 0x018A covers bits 16 to 23 and yields 0xAB0000. Writing 0x1200 must replace CD alone,
  // leaving AB and EF.
  putRaw(at, 0x00ABCDEF, 4);
  uint32_t v;
  ASSERT_EQ(get(0x0189, v), DMA_OK);
  EXPECT_EQ(v, 0xCD00u);
  ASSERT_EQ(get(0x018A, v), DMA_OK);
  EXPECT_EQ(v, 0xAB0000u);
  ASSERT_EQ(set32(0x0189, 5, 4, 0x1200), DMA_OK);
  EXPECT_EQ(raw(false, at, 4), 0x00AB12EFu);
}

TEST_P(Access, StampAngleReadsOnlyWhileBothFieldsAgree) {
  DWORD esc = b().app ? 380 : 596, orient = b().app ? 382 : 600, w = b().app ? 2 : 4;
  // With 450 in one field and 0 in the other there is no single angle to report, so 0x0137 fails
  // while 0x0135 still reads the first field by itself. Writing 0x0137 sets both fields and makes
  // it readable again.
  putRaw(esc, 450, w);
  putRaw(orient, 0, w);
  uint32_t v;
  EXPECT_EQ(get(0x0137, v), DMA_ERR_FAIL);
  ASSERT_EQ(get(0x0135, v), DMA_OK);
  EXPECT_EQ(v & 0xFFFF, 450u);
  ASSERT_EQ(set32(0x0137, 10, w, 900), DMA_OK);
  EXPECT_EQ(raw(false, esc, w), 900u);
  EXPECT_EQ(raw(false, orient, w), 900u);
  ASSERT_EQ(get(0x0137, v), DMA_OK);
  // The header/footer angle moves its second field the same way.
  DWORD hf2 = b().app ? 545 : 828;
  ASSERT_EQ(set32(0x016C, 10, w, 450), DMA_OK);
  EXPECT_EQ(raw(false, hf2, w), 450u);
}

TEST_P(Access, OneByteFlagLeavesItsNeighboursAlone) {
  DWORD base = b().app ? 925 : 1532, flag = base + (b().app ? 1948 : 3804), w = b().app ? 2 : 4;
  // Gives each neighbour a different value, 0x45 to 0x47, so a flag write that spills over or
  // shifts bytes shows up.
  for (WORD id = 0x0745; id <= 0x0747; ++id) ASSERT_EQ(set32(id, 8, 1, id & 0xFF), DMA_OK);
  ASSERT_EQ(set32(0x0761, 1, w, 1), DMA_OK);
  uint32_t v;
  for (WORD id = 0x0745; id <= 0x0747; ++id) {
    ASSERT_EQ(get(id, v), DMA_OK);
    EXPECT_EQ(v & 0xFF, id & 0xFFu);
  }
  EXPECT_EQ(raw(false, flag, 1), 1u);
  EXPECT_EQ(set32(0x0761, 1, w, 0x100), DMA_ERR_SIZE) << "a value wider than its byte is refused";
  // The opposite direction: after a neighbour changes, the flag must still read as exactly 1, so
  // none of the neighbour's byte may leak into the wider value the getter returns. The mask drops
  // the seed bytes that the application's two-byte read leaves.
  ASSERT_EQ(set32(0x0745, 8, 1, 0x77), DMA_OK);
  ASSERT_EQ(get(0x0761, v), DMA_OK);
  EXPECT_EQ(v & (b().app ? 0xFFFF : 0xFFFFFFFF), 1u);
}

TEST_P(Access, InvertedFlagReadsSetWhileItsBitIsClear) {
  uint32_t v;
  // The block is still all zeros here, and a clear bit reads as 1. Writing 1 must then keep the
  // bit clear.
  ASSERT_EQ(get(0x0504, v), DMA_OK);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(set32(0x0504, 1, 4, 1), DMA_OK);
  EXPECT_EQ(raw(false, b().app ? 184 : 288, 4), 0u);
}

TEST_P(Access, StringsInEveryBlock) {
  struct S {
    WORD id;
    WORD block;
    DWORD offset[2];
  } const kStrings[] = {
      {0x0149, 0, {693, 438}},  // odd offset
      {0x0703, 1, {4, 4}},
      {0x1401, 2, {18, 14}},
  };
  for (const S &s : kStrings) {
    SCOPED_TRACE(s.id);
    auto t = text("Hello");
    ASSERT_EQ(setText(s.id, t, static_cast<DWORD>(t.size())), DMA_OK);
    uint32_t v;
    WORD type, block;
    DWORD size;
    ASSERT_EQ(get(s.id, v, &type, &size, &block), DMA_OK);
    EXPECT_EQ(type, DDM_TYPE_STRING);
    EXPECT_EQ(size, t.size());
    EXPECT_EQ(block, s.block);
    // The offset counts from the start of the block named by the returned block number, so a
    // caller needs both to find the text.
    EXPECT_EQ(v, s.offset[b().app]);
    // Block 0 starts at the DEVMODE, block 1 at the non-device data inside the same buffer, and
    // block 2 is the separate printer-data buffer.
    const BYTE *base = s.block == 2 ? pd.data() : dm.data() + (s.block == 1 ? (b().app ? 925 : 1532) : 0);
    EXPECT_EQ(0, memcmp(base + v, t.data(), t.size()));
    // A shorter string leaves nothing of the longer one behind.
    auto shorter = text("Hi");
    ASSERT_EQ(setText(s.id, shorter, static_cast<DWORD>(shorter.size())), DMA_OK);
    EXPECT_EQ(base[v + t.size() - 1 - b().charSize], 0);
  }
}

TEST_P(Access, StringLengthIsBoundedByFieldAndSizePassed) {
  // 0x1401 holds 32 characters (driver) or 32 bytes and a NUL (application).
  auto fits = text(std::string(32, 'x'));
  EXPECT_EQ(setText(0x1401, fits, static_cast<DWORD>(fits.size())), DMA_OK);
  auto tooLong = text(std::string(40, 'x'));
  EXPECT_EQ(setText(0x1401, tooLong, static_cast<DWORD>(tooLong.size())), DMA_ERR_TOOLONG);
  // The size now equals that of a string that fits, 32 characters and a NUL, but the first 33 or
  // 66 bytes of this text contain no NUL. A check of the size alone would accept it.
  EXPECT_EQ(setText(0x1401, tooLong, b().app ? 33 : 66), DMA_ERR_TOOLONG);
  auto small = text("abc");
  EXPECT_EQ(setText(0x1401, small, static_cast<DWORD>(small.size()) - b().charSize), DMA_ERR_TOOLONG)
      << "the NUL must lie within the size passed";
  // The value argument itself is valid here; it is the string pointer it leads to that is null.
  const BYTE *none = nullptr;
  EXPECT_EQ(b().set(0x1401, dm.data(), pd.data(), DDM_TYPE_STRING, 4, &none), DMA_ERR_FAIL);
}

TEST_P(Access, FontAndItsMembersAreViewsOfOneRecord) {
  std::vector<BYTE> font(b().fontSize);
  int16_t h16 = -12;
  int32_t h32 = -12;
  // The height opens the record as a 16-bit field in the application build and a 32-bit one in the
  // driver, so the negative value has to be stored at the matching width.
  if (b().app) memcpy(font.data(), &h16, 2);
  else memcpy(font.data(), &h32, 4);
  auto face = text("Arial");
  memcpy(font.data() + (b().app ? 18 : 28), face.data(), face.size());
  const BYTE *p = font.data();
  // The size must match the record exactly, and the two directions give different codes: one byte
  // short is a size error, one byte over is too long.
  EXPECT_EQ(b().set(0x0130, dm.data(), pd.data(), DDM_TYPE_FONT, b().fontSize - 1, &p), DMA_ERR_SIZE);
  EXPECT_EQ(b().set(0x0130, dm.data(), pd.data(), DDM_TYPE_FONT, b().fontSize + 1, &p), DMA_ERR_TOOLONG);
  ASSERT_EQ(b().set(0x0130, dm.data(), pd.data(), DDM_TYPE_FONT, b().fontSize, &p), DMA_OK);
  uint32_t v;
  WORD type;
  DWORD size;
  ASSERT_EQ(get(0x0130, v, &type, &size), DMA_OK);
  EXPECT_EQ(type, DDM_TYPE_FONT);
  EXPECT_EQ(size, b().fontSize);
  ASSERT_EQ(get(0x0132, v), DMA_OK);
  EXPECT_EQ(b().app ? static_cast<int16_t>(v) : static_cast<int32_t>(v), -12);
  // Member 0x0131 returns the offset of the face name inside the DEVMODE, and its size counts the
  // text with its NUL: 12 bytes for the driver, 6 for the application.
  ASSERT_EQ(get(0x0131, v, &type, &size), DMA_OK);
  EXPECT_EQ(size, face.size());
  EXPECT_EQ(0, memcmp(dm.data() + v, face.data(), face.size()));
}

TEST_P(Access, BindingSideAndPositionsKeepTheirEdgesInStep) {
  uint32_t v;
  // Writing the margin also updates the edge setting 0x0145: margin 6 gives edge 1.
  ASSERT_EQ(set32(0x010B, 8, 1, 6), DMA_OK);
  ASSERT_EQ(get(0x0145, v), DMA_OK);
  EXPECT_EQ(v & 0xFFFF, 1u);
  EXPECT_EQ(set32(0x010B, 8, 1, 9), DMA_ERR_FAIL) << "margin 9 has no edge";

  ASSERT_EQ(set32(0x0127, 8, 1, 2), DMA_OK);  // paper class 2
  ASSERT_EQ(set32(0x0007, 2, 2, 1), DMA_OK);  // portrait: crossed
  // The paper class and orientation are written first because the edges expected below belong to
  // that combination. Position 3 in 0x0140 then yields 0x0303 in 0x0146, while position 3 in
  // 0x0155 yields 0x0101 in 0x0158.
  ASSERT_EQ(set32(0x0140, 8, 1, 3), DMA_OK);
  ASSERT_EQ(get(0x0146, v), DMA_OK);
  EXPECT_EQ(v & 0xFFFF, 0x0303u);
  ASSERT_EQ(set32(0x0155, 8, 1, 3), DMA_OK);
  ASSERT_EQ(get(0x0158, v), DMA_OK);
  EXPECT_EQ(v & 0xFFFF, 0x0101u);
  // v still holds the value read from 0x0158, so with size 1 the byte written is its low byte, 1.
  EXPECT_EQ(b().set(0x0140, dm.data(), nullptr, 8, 1, &v), DMA_OK) << "the follow-up needs no printer data";
}

TEST_P(Access, Errors) {
  uint32_t v = 0;
  WORD t;
  DWORD s;
  // The calls run while the table is being initialised, in the order listed; the loop afterwards
  // just compares the codes. None of them may succeed in writing, as the final check expects the
  // DEVMODE to be all zeros.
  struct E {
    const char *what;
    WORD code;
    WORD got;
  } const kErrors[] = {
      {"ID in a range without a row", DMA_ERR_FAIL, get(0x0121, v)},
      {"ID 0x017A", DMA_ERR_FAIL, get(0x017A, v)},
      {"ID outside every range", DMA_ERR_RANGE, get(0x3000, v)},
      {"ID 0", DMA_ERR_RANGE, get(0x0000, v)},
      {"ID past the last range", DMA_ERR_RANGE, get(0x2014, v)},
      {"model-file pseudo ID", DMA_ERR_RANGE, get(0x8001, v)},
      {"WORD written with size 4", DMA_ERR_SIZE, set32(0x0106, 3, 4, 1)},
      {"WORD written as DWORD", DMA_ERR_TYPE, set32(0x0106, 5, 4, 1)},
      {"BYTE value too wide for its field", DMA_ERR_SIZE, set32(0x0108, 3, 2, 0x1FF)},
      {"no printer-data block", DMA_ERR_FAIL, b().get(0x1401, dm.data(), nullptr, &t, &s, &v, nullptr)},
      {"no DEVMODE", DMA_ERR_FAIL, b().get(0x0703, nullptr, pd.data(), &t, &s, &v, nullptr)},
      {"no type out", DMA_ERR_FAIL, b().get(0x000C, dm.data(), pd.data(), nullptr, &s, &v, nullptr)},
      {"no value out", DMA_ERR_FAIL, b().get(0x000C, dm.data(), pd.data(), &t, &s, nullptr, nullptr)},
      {"no value to write", DMA_ERR_FAIL, b().set(0x000C, dm.data(), pd.data(), 2, 2, nullptr)},
      {"unknown ID written", DMA_ERR_RANGE, set32(0x3000, 3, 2, 1)},
  };
  for (const E &e : kErrors) EXPECT_EQ(e.got, e.code) << e.what;
  for (BYTE x : dm) ASSERT_EQ(x, 0) << "a refused write changed the DEVMODE";
}

// The row name becomes the suffix of the test name, so it must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Builds, Access, ::testing::ValuesIn(kBuilds),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
