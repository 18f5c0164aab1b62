// The default and check descriptors against the layout tables.
#include <gtest/gtest.h>

#include "ddm_cdm.h"
#include "ddm_layout.h"

namespace {

// A zero ID ends each row, so the inner loop fetches and tests in one step, and an id of 0 is
// never found.
bool hasLayoutRow(DdmID id) {
  for (int row = 0; row < DDM_LAYOUT_INDEX_ROWS; ++row)
    for (int n = 0; DdmID x = dmGetDevmodeDdmID(row, n); ++n)
      if (x == id) return true;
  return false;
}

TEST(DescriptorTables, RowsAreSettingsOfTheirKind) {
  // order is indexed by table position, rows by kind: position 0 holds kind 5, so its expected
  // count is rows[5], 45. A -1 skips only the count check; the rows of that kind are still checked
  // below.
  const DWORD order[] = {5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4};
  // Kinds 3 and 6 are left out: their full lists of IDs without a default
  // are not known yet.
  const int rows[] = {40, 32, 60, -1, 23, 45, -1, 36, 27, 16, 96, 97};
  ASSERT_EQ(std::size(cdmFuncTbl), 12u);
  for (size_t i = 0; i < 12; ++i) {
    const CdmFuncTblRow &t = cdmFuncTbl[i];
    EXPECT_EQ(t.kind, order[i]);
    if (rows[t.kind] >= 0) {
      EXPECT_EQ(t.rows, rows[t.kind]) << "kind " << t.kind;
    }
    const CdmKindRange &range = cdmKindTbl[t.kind];
    // The range table is indexed by kind, so this must hold before its limits are used.
    ASSERT_EQ(range.kind, t.kind);
    for (WORD r = 0; r < t.rows; ++r) {
      DWORD id = t.table[r].id;
      EXPECT_TRUE(id >= range.lowId && id <= range.highId) << std::hex << id;
      EXPECT_TRUE(hasLayoutRow(static_cast<DdmID>(id))) << std::hex << id;
      // Comparing addresses also catches an ID listed twice, since the lookup can return only one
      // of the two rows.
      EXPECT_EQ(cdmSerchDmDataFuncTbl(id), &t.table[r]);
    }
  }
}

TEST(DescriptorTables, Lookups) {
  ASSERT_NE(cdmSerchDmDataFuncTbl(0x0003), nullptr);
  EXPECT_EQ(cdmSerchDmDataFuncTbl(0x0003)->desc->constant, &SetDataDmStructVersion);
  EXPECT_EQ(cdmSerchDmDataFuncTbl(0x200C)->desc, cdmSerchDmDataFuncTbl(0x0701)->desc);
  EXPECT_EQ(cdmSerchDmDataFuncTbl(0x172A)->desc->callback, CDM_CB_DEFINENAME);
  EXPECT_EQ(cdmSerchDmDataFuncTbl(0x0007)->desc->flags, 0x12u);
  // Here the row exists but has no descriptor, unlike the IDs below, which have no row at all.
  EXPECT_EQ(cdmSerchDmDataFuncTbl(0x0108)->desc, nullptr) << "the model file answers";
  for (DWORD id : {0x0014u, 0x0015u, 0x0130u, 0x016Au, 0x01BAu, 0x1601u, 0x0121u, 0x3000u})
    EXPECT_EQ(cdmSerchDmDataFuncTbl(id), nullptr) << std::hex << id;
  const CdmDmDataFuncRow *t = nullptr;
  // The 9 is a marker that shows block was really written.
  WORD n = 0, block = 9;
  EXPECT_EQ(local_GetCdmDmDataFuncTbl(11, &t, &n, &block), 1);
  EXPECT_EQ(block, DDM_BLOCK_NONDEV);
  EXPECT_EQ(local_GetCdmDmDataFuncTbl(12, &t, &n, &block), 0);
}

}  // namespace
