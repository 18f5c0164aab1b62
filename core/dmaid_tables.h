// The settings access library's public setting IDs (DmaIDs) and the setting
// IDs they stand for. The data core owns the table: it converts stored
// favourites and presets by it, and the library converts its callers' IDs.
#pragma once

#include "ddm_types.h"

// {DmaID, FuncID}; a list ends in a zero pair.
struct DmaIdPair {
  WORD dmaId;
  WORD funcId;
};

// {list, lowest DmaID, highest DmaID}; the table ends in a zero row.
struct DmaConvertRow {
  const DmaIdPair *list;
  WORD lowId;
  WORD highId;
};

inline constexpr int kDmaConvertRows = 13;
extern const DmaConvertRow SerchConvertFuncID_Tbl[kDmaConvertRows + 1];

// 0 when the DmaID has no setting; the first row whose range holds the
// DmaID decides.
WORD DmaConvertFuncID(WORD dmaId);
