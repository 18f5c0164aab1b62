// Public setting IDs of the settings access library beside the driver's
// setting IDs, over the conversion table.
#include "core/dmaid_tables.h"
#include "core/kvlib.h"

namespace {

// Data of version 0x5002 stored these IDs as they are now.
bool Kept5002(WORD id) { return (id >= 0x01C0 && id <= 0x01C2) || (id >= 0x0501 && id <= 0x0532); }

}  // namespace

extern "C" {

int kvLib_ConvertDmaIDtoFuncID(WORD dmaId, WORD *funcId, WORD dataVersion) {
  if (!funcId) return 0;
  if (dataVersion == 0x5002 && Kept5002(dmaId)) {
    *funcId = dmaId;
    return 1;
  }
  WORD id = DmaConvertFuncID(dmaId);
  if (!id) return 0;
  *funcId = id;
  return 1;
}

int kvLib_ConvertFuncIDtoDmaID(WORD funcId, WORD *dmaId) {
  if (!dmaId || !funcId) return 0;
  for (const DmaConvertRow *row = SerchConvertFuncID_Tbl; row->list; ++row)
    for (const DmaIdPair *p = row->list; p->dmaId; ++p)
      if (p->funcId == funcId) {
        *dmaId = p->dmaId;
        return 1;
      }
  return 0;
}

}  // extern "C"
