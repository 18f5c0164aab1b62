// Blocks handed in from outside: every access stays inside the bytes given,
// and the private part is reached only behind the driver's own header.
#include <gtest/gtest.h>

#include <vector>

#include "dma.h"

namespace {

// Both blocks start zeroed, and the three header words set here are all that private access needs
// to succeed. Tests then spoil one word or pass a smaller byte count. The vectors keep their full
// size, so an access past a shortened count shows up as a wrong return code.
class OutsideBlocks : public ::testing::Test {
 protected:
  OutsideBlocks() : dm(VRD_FULL_SIZE), pd(DDM_PRINTERDATA_SIZE) {
    putWord(68, VRD_PUBLIC_SIZE);
    putWord(70, VRD_DRIVER_EXTRA);
    putWord(220, VRD_STRUCT_VERSION);
  }
  void putWord(DWORD off, WORD v) { memcpy(dm.data() + off, &v, 2); }

  // The byte counts are passed on as claimed, independent of the vectors' real sizes. The cell
  // starts at 0 and is copied to v whatever the code is, so check the code first.
  WORD get(WORD id, DWORD dmBytes, DWORD pdBytes, uint32_t *v = nullptr) {
    DMA_BLOCKS b{dm.data(), dmBytes, pd.data(), pdBytes};
    WORD t = 0;
    DWORD s = 0;
    uint32_t cell = 0;
    WORD code = dma_GetValueInBlocks(id, &b, &t, &s, &cell, nullptr);
    if (v) *v = cell;
    return code;
  }
  // The value is handed over as a 32-bit cell even when size is 1 or 2; on a little-endian host
  // its low bytes come first.
  WORD set(WORD id, DWORD dmBytes, WORD type, DWORD size, uint32_t v) {
    DMA_BLOCKS b{dm.data(), dmBytes, pd.data(), DDM_PRINTERDATA_SIZE};
    return dma_SetValueInBlocks(id, &b, type, size, &v);
  }

  std::vector<BYTE> dm, pd;
};

TEST_F(OutsideBlocks, PrivatePartNeedsTheDriversHeader) {
  struct C {
    const char *what;
    DWORD off;
    WORD value;
    WORD publicCode, privateCode;
  } const kCases[] = {
      {"the driver's header", 0, 0, DMA_OK, DMA_OK},
      {"dmSize of another DEVMODE", 68, 156, DMA_OK, DMA_ERR_FAIL},
      {"dmSize shorter than the field", 68, 80, DMA_ERR_FAIL, DMA_ERR_FAIL},
      {"dmDriverExtra too small", 70, 100, DMA_OK, DMA_ERR_FAIL},
      {"private version of another driver", 220, 0x4000, DMA_OK, DMA_ERR_FAIL},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> keep = dm;
    // Offset 0 marks the row that leaves the header as built, so this table cannot patch the word
    // at offset 0.
    if (c.off) putWord(c.off, c.value);
    EXPECT_EQ(get(0x000C, VRD_FULL_SIZE, DDM_PRINTERDATA_SIZE), c.publicCode);
    EXPECT_EQ(get(0x0106, VRD_FULL_SIZE, DDM_PRINTERDATA_SIZE), c.privateCode);
    EXPECT_EQ(get(0x0703, VRD_FULL_SIZE, DDM_PRINTERDATA_SIZE), c.privateCode);
    EXPECT_EQ(set(0x0106, VRD_FULL_SIZE, 3, 2, 7), c.privateCode);
    // The rows must stay independent: without this, the dmSize of 80 would still be in place when
    // the dmDriverExtra row runs, and its public read would fail.
    dm = keep;
  }
}

TEST_F(OutsideBlocks, AccessStopsAtTheBytesGiven) {
  uint32_t v;
  EXPECT_EQ(get(0x0703, VRD_DEVMODE_SIZE, DDM_PRINTERDATA_SIZE), DMA_ERR_FAIL) << "kind 1 has no non-device data";
  EXPECT_EQ(get(0x0759, VRD_NONDEV_OFFSET + 3832, DDM_PRINTERDATA_SIZE), DMA_OK);  // 3830-3831
  EXPECT_EQ(get(0x0759, VRD_NONDEV_OFFSET + 3831, DDM_PRINTERDATA_SIZE), DMA_ERR_FAIL);
  EXPECT_EQ(get(0x0761, VRD_NONDEV_OFFSET + 3805, DDM_PRINTERDATA_SIZE), DMA_OK) << "its one byte is there";
  EXPECT_EQ(get(0x0107, 300, DDM_PRINTERDATA_SIZE), DMA_OK);  // 298-299
  EXPECT_EQ(get(0x0108, 300, DDM_PRINTERDATA_SIZE), DMA_ERR_FAIL);
  EXPECT_EQ(get(0x01CE, VRD_DEVMODE_SIZE - 13, DDM_PRINTERDATA_SIZE), DMA_ERR_FAIL);
  EXPECT_EQ(get(0x200A, VRD_FULL_SIZE, 2, &v), DMA_OK);
  // 84 is the smallest count that works: the setting's last byte is at offset 83, so a count of 83
  // cuts it off.
  EXPECT_EQ(get(0x1401, VRD_FULL_SIZE, 84), DMA_OK);
  EXPECT_EQ(get(0x1401, VRD_FULL_SIZE, 83), DMA_ERR_FAIL);
  EXPECT_EQ(get(0x1108, VRD_FULL_SIZE, DDM_PRINTERDATA_SIZE - 6), DMA_ERR_FAIL);
  // A public DEVMODE field needs no printer data, so a count of 0 for that block does not matter.
  EXPECT_EQ(get(0x000C, 100, 0), DMA_OK);
  EXPECT_EQ(get(0x000C, 60, 0), DMA_ERR_FAIL);
  EXPECT_EQ(dma_GetValueInBlocks(0x000C, nullptr, nullptr, nullptr, nullptr, nullptr), DMA_ERR_FAIL);

  // A refused write must not store part of the value, so the whole block is compared afterwards.
  std::vector<BYTE> before = dm;
  EXPECT_EQ(set(0x0108, 300, 8, 1, 1), DMA_ERR_FAIL);
  EXPECT_EQ(dm, before);
}

TEST_F(OutsideBlocks, UnterminatedStringIsRefused) {
  memset(dm.data() + 224, 'A', 64);  // model name 0x0103, no NUL in its field
  EXPECT_EQ(get(0x0103, VRD_FULL_SIZE, DDM_PRINTERDATA_SIZE), DMA_ERR_TOOLONG);
  WORD t;
  DWORD s;
  uint32_t v;
  EXPECT_EQ(dma_GetValue(0x0103, dm.data(), pd.data(), &t, &s, &v, nullptr), DMA_ERR_TOOLONG);
  // One 16-bit NUL in the last two of the 64 bytes is enough: 31 characters and the NUL make the
  // size of 64 expected below.
  dm[224 + 62] = dm[224 + 63] = 0;
  EXPECT_EQ(dma_GetValue(0x0103, dm.data(), pd.data(), &t, &s, &v, nullptr), DMA_OK);
  EXPECT_EQ(s, 64u);
}

TEST(OutsideBlocksAnsi, HeaderAndBoundsOfTheApplicationBuild) {
  std::vector<BYTE> dm(DMAA_FULL_SIZE), pd(DMAA_PRINTERDATA_SIZE);
  WORD v16 = DMAA_PUBLIC_SIZE;
  memcpy(dm.data() + 36, &v16, 2);
  v16 = DMAA_DEVMODE_SIZE - DMAA_PUBLIC_SIZE;
  memcpy(dm.data() + 38, &v16, 2);
  v16 = VRD_STRUCT_VERSION;
  memcpy(dm.data() + 148, &v16, 2);
  DMA_BLOCKS b{dm.data(), DMAA_FULL_SIZE, pd.data(), DMAA_PRINTERDATA_SIZE};
  WORD t, s;
  uint32_t cell;
  EXPECT_EQ(dmaA_GetValueInBlocks(0x01CF, &b, &t, &s, &cell, nullptr), DMA_OK);
  EXPECT_EQ(dmaA_GetValueInBlocks(0x0759, &b, &t, &s, &cell, nullptr), DMA_OK);
  EXPECT_EQ(dmaA_GetValueInBlocks(0x1108, &b, &t, &s, &cell, nullptr), DMA_OK);
  // Only the count shrinks; the header still holds, so 0x0701 now fails for lack of bytes.
  b.devmodeBytes = DMAA_DEVMODE_SIZE;
  EXPECT_EQ(dmaA_GetValueInBlocks(0x0701, &b, &t, &s, &cell, nullptr), DMA_ERR_FAIL);
  dm[148] = 0;
  EXPECT_EQ(dmaA_GetValueInBlocks(0x01CF, &b, &t, &s, &cell, nullptr), DMA_ERR_FAIL);
}

}  // namespace
