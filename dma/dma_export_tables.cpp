// The settings access library's own tables: the secret strings and the
// rows that copy the per-user settings block to and from the printer-data
// block. The DmaID conversion is the data core's.
#include "dma/dma_export_tables.h"

// clang-format off
const DmaUserSettingRow CurUser_HeaderDataTable[] = {
    {0x200B, DDM_TYPE_WORD, 2, 2},
    {0x200C, DDM_TYPE_WORD, 4, 2},
    {0x1411, DDM_TYPE_WORD, 6, 2},
    {0, 0, 0, 0},
};

const DmaUserSettingRow CurUser_DocDataTable[] = {
    {0x1409, DDM_TYPE_STRING, 42, 25},
    {0x140A, DDM_TYPE_STRING, 67, 5},
    {0x141A, DDM_TYPE_WORD, 72, 2},
    {0x141B, DDM_TYPE_STRING, 74, 129},
    {0x1427, DDM_TYPE_STRING, 203, 17},
    {0, 0, 0, 0},
};

const DmaUserSettingRow CurUser_PrnDataTable[] = {
    {0x141E, DDM_TYPE_STRING, 222, 33},
    {0x141C, DDM_TYPE_STRING, 255, 13},
    {0x1429, DDM_TYPE_STRING, 268, 17},
    {0x142F, DDM_TYPE_STRING, 285, 33},
    {0x142D, DDM_TYPE_BYTE, 318, 1},
    {0x1431, DDM_TYPE_FLAG, 319, 2},
    {0x1433, DDM_TYPE_FLAG, 321, 2},
    {0x1435, DDM_TYPE_FLAG, 323, 2},
    {0x143A, DDM_TYPE_WORD, 325, 2},
    {0x1436, DDM_TYPE_STRING, 327, 33},
    {0x1437, DDM_TYPE_STRING, 360, 17},
    {0x1438, DDM_TYPE_STRING, 377, 33},
    {0x143C, DDM_TYPE_STRING, 410, 25},
    {0x143E, DDM_TYPE_STRING, 435, 17},
    {0x143F, DDM_TYPE_BYTE, 452, 1},
    {0x1440, DDM_TYPE_STRING, 453, 25},
    {0x1441, DDM_TYPE_STRING, 478, 17},
    {0, 0, 0, 0},
};

const DmaSecretRow BuffSize_EncryptedPasswordWithEncrypting[kDmaSecrets] = {
    {0x9001, 0x1427, 13}, {0x9002, 0x1428, 13}, {0x9003, 0x1429, 13}, {0x9004, 0x1437, 13},
    {0x9005, 0x0742, 21}, {0x9006, 0x143D, 13}, {0x9007, 0x143E, 13}, {0x9008, 0x1441, 13},
};
// clang-format on

const DmaSecretRow *DmaSecretOfFuncID(WORD funcId) {
  for (const DmaSecretRow &s : BuffSize_EncryptedPasswordWithEncrypting)
    if (s.funcId == funcId) return &s;
  return nullptr;
}
