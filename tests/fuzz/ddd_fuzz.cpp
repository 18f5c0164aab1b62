// fuzz-libs: ddddtools orvucore
// Opens a model file (the input; its second half, when the header names a
// linked file, plays the linked file) and walks every key and record.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "ddd.h"
#include "tools/dddc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t half = size / 2;
  DDDFILE m = {}, l = {};
  if (ddd_OpenImage(data, size, data + half, size - half, &m, &l)) return 0;
  ddddump::List(&m, &l);
  static const WORD ids[] = {0x0008, 0x0009, 0x010E, 0x1001, 0x1002, 0x8001, 0x8002};
  for (WORD id : ids) {
    void *value = nullptr;
    WORD type;
    if (!ddma_GetDefaultPDEV(&m, &l, id, &value, &type)) free(value);
    for (WORD i = 0; i < 3; ++i) {
      DDD_GUIDATA_REC *g;
      if (!ddma_GetGUIData(&m, &l, id, i, &g)) ddd_Free(&g, DDD_KIND_GUIDATA);
    }
  }
  DWORD bytes;
  free(ddd_GetPrinterLogoBitmap(&m, &l, nullptr, nullptr, &bytes));
  ddd_CloseFile(&m, &l);
  return 0;
}
