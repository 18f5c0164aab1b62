// Checks the layout tables of both builds against one another and against
// the blocks they describe: IDs in their ranges, rows inside their blocks,
// and no two rows sharing bytes unless they are views of one field.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ddm_layout.h"
#include "dma.h"
#include "dma/dma_tables_app.h"

namespace {

// Each layout row is turned into Pieces, the byte spans its value occupies, which are claimed byte
// by byte in a map per block. A BuildShape holds the figures that differ between builds, so one
// templated checker serves both indexes and returns Seen records, which the first test compares
// position by position. Later tests set the lookups of masks and rows against plain linear walks
// of the same tables over all 16-bit IDs, and pin row counts, block sizes and clearing to fixed
// numbers.
struct Piece {
  DWORD offset;
  DWORD width;
};

struct BuildShape {
  const char *name;
  bool app;
  // Indexed by an index entry's block number, so the three sizes must stay in that order.
  DWORD blockSize[3];
  // The first four are byte offsets that piecesOf adds for settings stored in two places;
  // angleWidth is the width of each angle half.
  DWORD quality, yres, angle2, hfAngle2, angleWidth;
};

constexpr BuildShape kDrv{"driver", false, {VRD_DEVMODE_SIZE, VRD_NONDEV_SIZE, DDM_PRINTERDATA_SIZE}, 90, 96, 600, 828, 4};
constexpr BuildShape kApp{"application", true, {DMAA_DEVMODE_SIZE, DMAA_NONDEV_SIZE, DMAA_PRINTERDATA_SIZE}, 58, 64, 382, 545, 2};

// Which group of views an ID belongs to; rows of one group may share bytes.
int viewGroup(DdmID id) {
  if (id == 0x000E || id == 0x0014 || id == 0x0015) return 1;
  if (id == 0x0129 || id == 0x012A) return 2;
  if (id >= 0x0130 && id <= 0x013F) return 3;
  if (id >= 0x0165 && id <= 0x0174) return 4;
  // 0x018B gives 5 + 3 / 3 = 6 and the last ID, 0x0193, gives 5 + 11 / 3 = 8, so these groups stay
  // clear of 10 and above.
  if (id >= 0x0188 && id <= 0x0193) return 5 + (id - 0x0188) / 3;  // one DWORD per three lanes
  if (id == 0x0104 || (id >= 0x0501 && id <= 0x0520)) return 10;
  if (id == 0x0105 || (id >= 0x0521 && id <= 0x0540)) return 11;
  if (id == 0x01CE || (id >= 0x0541 && id <= 0x0560)) return 12;
  if (id >= 0x1001 && id <= 0x1020) return 13;
  if (id >= 0x1201 && id <= 0x1220) return 14;
  // Zero means no group: two different IDs that both land here may not share a byte.
  return 0;
}

// Gives the width of a value held in one place. Bit flags count as their whole DWORD in both
// builds, so flags of one word overlap here and need a common view group.
DWORD plainWidth(const BuildShape &b, DdmID id, WORD type) {
  if (id == DDMID_NONDEV_FLAG) return 1;  // kept to its first byte
  switch (type) {
    case 1: return ddmIsBitFlagId(id) ? 4 : (b.app ? 2 : 4);
    case 2: case 3: return 2;
    case 4: case 5: return 4;
    case 8: return 1;
    case 10: return b.app ? 2 : 4;
    // A type without a known width yields 0, which the width check in checkBuild reports.
    default: return 0;
  }
}

// The special IDs are tested before the type, since a width by type would miss their second half.
// In the application build a stamp angle covers two bytes at the row's offset and two at 382.
template <class Row>
std::vector<Piece> piecesOf(const BuildShape &b, const Row &r) {
  if (r.id == DDMID_RESOLUTION) return {{b.quality, 2}, {b.yres, 2}};
  if (r.id == DDMID_STAMP_ANGLE) return {{r.offset, b.angleWidth}, {b.angle2, b.angleWidth}};
  if (r.id == DDMID_HF_ANGLE) return {{r.offset, b.angleWidth}, {b.hfAngle2, b.angleWidth}};
  if (r.type == DDM_TYPE_STRING || r.type == DDM_TYPE_FONT) return {{r.offset, r.size}};
  return {{r.offset, plainWidth(b, r.id, r.type)}};
}

struct Seen {
  DdmID id;
  WORD type;
  WORD reported;
};

template <class Index>
std::vector<std::vector<Seen>> checkBuild(const BuildShape &b, const Index &index) {
  SCOPED_TRACE(b.name);
  std::vector<std::vector<Seen>> tables;
  // One map per block, because offsets in different blocks don't compete; the ID set below spans
  // all tables of the build.
  std::map<DWORD, DdmID> owner[3];
  std::set<DdmID> ids;
  for (const auto &ix : index) {
    // An entry with a null table ends the index.
    if (!ix.table) break;
    std::vector<Seen> rows;
    for (auto *r = ix.table; r->id != 0; ++r) {
      // The ANSI rows are packed: take the fields by value, not by reference.
      const DdmLayoutRow row{r->id, r->type, r->reported, r->offset, r->size};
      SCOPED_TRACE(testing::Message() << "ID 0x" << std::hex << row.id);
      EXPECT_GE(row.id, ix.lowId);
      EXPECT_LE(row.id, ix.highId);
      EXPECT_TRUE(ids.insert(row.id).second) << "ID listed twice";
      EXPECT_TRUE(row.type >= 1 && row.type <= 10 && row.type != 7);
      EXPECT_EQ(row.size != 0, row.type == DDM_TYPE_STRING || row.type == DDM_TYPE_FONT);
      if (row.type == DDM_TYPE_FONT) {
        EXPECT_EQ(row.size, b.app ? DWORD{DMAA_FONT_SIZE} : DWORD{sizeof(LOGFONTW)});
      }
      if (row.type == DDM_TYPE_FLAG && ddmIsBitFlagId(row.id)) {
        DWORD mask = 0;
        EXPECT_EQ(b.app ? dmaA_GetBitFlagValue(row.id, &mask) : dma_GetBitFlagValue(row.id, &mask), 1);
        // Finds the first ID of the flag's 32-bit word. For 0x0525 the distance 36 rounds down to
        // 32, so the word starts at 0x0521 and the flag is bit 4, mask 0x10.
        DWORD first = row.id >= 0x1201 ? 0x1201 : row.id >= 0x1001 ? 0x1001 : 0x0501 + (row.id - 0x0501) / 32 * 32;
        EXPECT_EQ(mask, 1u << ((row.id - first) % 32));
      }
      for (const Piece &p : piecesOf(b, row)) {
        EXPECT_GT(p.width, 0u);
        // Widened to 64 bits so that a huge offset can't wrap round and appear to fit.
        EXPECT_LE(uint64_t(p.offset) + p.width, b.blockSize[ix.block]) << "row past its block";
        for (DWORD k = p.offset; k < p.offset + p.width; ++k) {
          // emplace keeps the first claimant of a byte. Comparing later rows with it alone is
          // enough, since being in the same non-zero group carries over from one row to the next.
          auto [it, fresh] = owner[ix.block].emplace(k, row.id);
          if (!fresh && it->second != row.id) {
            int g = viewGroup(row.id);
            EXPECT_TRUE(g != 0 && g == viewGroup(it->second))
                << "byte " << std::dec << k << " shared with 0x" << std::hex << it->second;
          }
        }
      }
      rows.push_back({row.id, row.type, static_cast<WORD>(row.reported)});
    }
    tables.push_back(rows);
  }
  return tables;
}

TEST(LayoutTables, RowsFitTheirBlocksAndShareBytesOnlyAsViews) {
  auto drv = checkBuild(kDrv, aId_FuncTbl);
  auto app = checkBuild(kApp, aId_FuncTblA);
  // Rows per table without the end row; they add up to the 710 settings counted in
  // WalkVisitsEverySettingOnce.
  const size_t counts[] = {45, 46, 47, 28, 16, 96, 97, 40, 32, 60, 178, 25};
  // Fatal, like the row count check below, because the loops index both results by the same
  // positions.
  ASSERT_EQ(drv.size(), 12u);
  ASSERT_EQ(app.size(), 12u);
  for (size_t t = 0; t < 12; ++t) {
    EXPECT_EQ(drv[t].size(), counts[t]) << "table " << t;
    ASSERT_EQ(app[t].size(), drv[t].size()) << "table " << t;
    for (size_t i = 0; i < drv[t].size(); ++i) {
      EXPECT_EQ(app[t][i].id, drv[t][i].id) << "row order differs in table " << t;
      EXPECT_EQ(app[t][i].type, drv[t][i].type);
      EXPECT_EQ(app[t][i].reported, drv[t][i].reported);
    }
  }
}

TEST(LayoutTables, OptionMaskTableRepeatsOneFlag) {
  size_t rows = 0, repeats = 0;
  for (const DdmBitFlagRow *r = OptionTbl; r->id; ++r, ++rows)
    if (r->id == 0x101E) ++repeats;
  // 32 distinct flags plus the second row of 0x101E.
  EXPECT_EQ(rows, 33u);
  EXPECT_EQ(repeats, 2u);
  EXPECT_EQ(OptionTbl[11].id, 0x101E);
  // Bit 29, the distance of 0x101E from 0x1001, although the row stands at index 11.
  EXPECT_EQ(OptionTbl[11].mask, 0x20000000u);
}

// Every ID's bit-flag mask is what the mask tables give it, their first row
// of the ID winning (0x101E is listed twice), in both builds; an ID of no
// row, inside the flag ranges or at their edges, has none.
TEST(LayoutTables, EveryIdHasTheMaskOfItsFirstTableRow) {
  // Generic because the two builds have different row types. Reaching a table's end row moves on
  // to the next table, so ID 0 is never found and the mask stays untouched.
  auto walk = [](const auto &tables, WORD id, DWORD *mask) {
    for (auto *t : tables)
      for (; t->id; ++t)
        if (t->id == id) {
          *mask = t->mask;
          return 1;
        }
    return 0;
  };
  const DdmBitFlagRow *drv[] = {DevmodeBitFlagTbl, OptionTbl, PrinterDataBitFlagTbl};
  const DdmBitFlagRowA *app[] = {DevmodeBitFlagTblA, OptionTblA, PrinterDataBitFlagTblA};
  int found = 0;
  // The counter is wider than a WORD, which would wrap after 0xFFFF and never end the loop.
  for (unsigned id = 0; id <= 0xFFFF; ++id) {
    DWORD want = 0, mask = 0, wantA = 0, maskA = 0;
    const int has = walk(drv, WORD(id), &want);
    ASSERT_EQ(dma_GetBitFlagValue(WORD(id), &mask), has) << std::hex << id;
    if (has) {
      EXPECT_EQ(mask, want) << std::hex << id;
    }
    const int hasA = walk(app, WORD(id), &wantA);
    ASSERT_EQ(dmaA_GetBitFlagValue(WORD(id), &maskA), hasA) << std::hex << id;
    if (hasA) {
      EXPECT_EQ(maskA, wantA) << std::hex << id;
    }
    found += has;
  }
  // Counts IDs of the driver build, not rows, so the repeated 0x101E adds one and the option table
  // gives 32.
  EXPECT_EQ(found, 96 + 32 + 32);
}

TEST(LayoutTables, WalkVisitsEverySettingOnce) {
  std::set<DdmID> seen;
  int total = 0;
  for (int row = 0;; ++row) {
    // A value preset here shows whether the call that fails past the last table wrote to it.
    WORD block = 0xFFFF;
    if (!dmGetDevmodeTableKind(row, &block)) {
      EXPECT_EQ(row, 12);
      EXPECT_EQ(block, 0xFFFF) << "no block stored past the index";
      break;
    }
    for (int n = 0; DdmID id = dmGetDevmodeDdmID(row, n); ++n, ++total) seen.insert(id);
  }
  EXPECT_EQ(total, 710);
  // As many distinct IDs as visits means no setting came up twice.
  EXPECT_EQ(seen.size(), 710u);
  EXPECT_EQ(dmGetDevmodeDdmID(12, 0), 0);
  EXPECT_EQ(dmGetDevmodeDdmID(4, 16), 0);   // the end row
  EXPECT_EQ(dmGetDevmodeDdmID(4, 400), 0);  // past it
}

TEST(VrdDevmode, KindsGiveTheirSizes) {
  EXPECT_EQ(dmGetSizeVRDDEVMODE(VRD_KIND_DEVMODE), 1532u);
  EXPECT_EQ(dmGetSizeVRDDEVMODE(VRD_KIND_FULL), 5368u);
  // A kind that is neither of the two named ones gets the full size.
  EXPECT_EQ(dmGetSizeVRDDEVMODE(7), 5368u);
  // The private part of the DEVMODE block: 1532 less the 220 bytes that precede the address
  // checked below.
  EXPECT_EQ(cdm_GetExtraSize(), 1312u);
  VRDDEVMODE *full = dmCreateVRDDEVMODE(VRD_KIND_FULL);
  ASSERT_NE(full, nullptr);
  auto *bytes = reinterpret_cast<BYTE *>(full);
  for (DWORD i = 0; i < 5368; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // A non-zero fill makes cleared bytes stand out; 1531 is the last byte of the DEVMODE part and
  // 1532 the first after it.
  memset(bytes, 0xA5, 5368);
  EXPECT_EQ(dmZeroClearVRDDEVMODE(full, VRD_KIND_DEVMODE), 0);
  EXPECT_EQ(bytes[1531], 0);
  EXPECT_EQ(bytes[1532], 0xA5) << "a kind-1 clear stops at the DEVMODE part";
  EXPECT_EQ(cdm_GetPrivateDataAddr(full), bytes + 220);
  EXPECT_EQ(cdm_GetPrivateDataAddr(nullptr), nullptr);
  dmDeleteVRDDEVMODE(full);
}

}  // namespace

// The lookup by ID answers as a walk of the index would, in both builds'
// tables: the first table whose range holds the ID, its first row of the ID.
template <const auto &kIndex>
void ExpectLookupAsWalk() {
  for (unsigned id = 0; id <= 0xFFFF; ++id) {
    int wantRow = -1;
    const void *want = nullptr;
    for (size_t r = 0; kIndex[r].table; ++r) {
      if (id < kIndex[r].lowId || id > kIndex[r].highId) continue;
      // Set even if the table turns out not to list the ID: the lookup must then report this row
      // number with a null result.
      wantRow = static_cast<int>(r);
      for (auto *row = kIndex[r].table; row->id && !want; ++row)
        if (row->id == id) want = row;
      // Only the first range holding the ID counts; later tables aren't tried.
      break;
    }
    // Differs from -1, the answer for an ID outside all ranges, so a lookup that leaves the row
    // number unset fails.
    int row = -2;
    const void *got = ddmFindLayoutRow<kIndex>(static_cast<DdmID>(id), &row);
    ASSERT_EQ(row, wantRow) << std::hex << id;
    ASSERT_EQ(got, want) << std::hex << id;
  }
}

TEST(LayoutTables, LookupByIdFindsWhatAWalkFinds) {
  ExpectLookupAsWalk<aId_FuncTbl>();
  ExpectLookupAsWalk<aId_FuncTblA>();
}
