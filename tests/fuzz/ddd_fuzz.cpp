// fuzz-libs: ddddtools orvucore
// Opens a model file (the input; its second half, when the header names a
// linked file, plays the linked file), walks every key and record of every
// kind (the lister), and asks every option of the file for its default,
// its choices and their interface data, as the DEVMODE core and the sheets
// do.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "core/cddd.h"
#include "core/ddd_internal.h"
#include "ddd.h"
#include "tools/dddc.h"

namespace {

constexpr size_t kListedMax = 4096;
constexpr WORD kFirstCategory = 3;

// Every question the settings ask of one option setting.
void AskSetting(PFINFO f, WORD id) {
  ULONG_PTR v = 0;
  WORD type = 0, err = 0;
  if (cdddGetDefaultDataInfo(f, id, &v, &type, &err)) cdddGetDefaultDataFree(v, type);
  void *block = nullptr;
  WORD stored = 0;
  if (!ddma_GetDefaultPDEVSized(f->main, f->linked, id, &block, &type, &stored)) free(block);
  WORD display = 0;
  LONG count = 0;
  LPCWSTR name = nullptr;
  void *rec = nullptr;
  if (cdddGetSelectItemInfo(f, id, &display, &count, &name, &rec, &err)) cdddSelectItemInfoFree(rec);
  // The setting itself and its first choices, and the last one.
  WORD last = count > 0 && count < 0xFFFF ? WORD(count) : 1;
  for (WORD i : {WORD(0), WORD(1), WORD(2), WORD(3), last}) {
    DDD_GUIDATA_REC *g = nullptr;
    if (cdddGetSelectItemData(f, id, i, &g, &err)) cdddSelectItemDataFree(g);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t half = size / 2;
  DDDFILE m = {}, l = {};
  if (ddd_OpenImage(data, size, data + half, size - half, &m, &l)) return 0;
  // The lister's text costs more than the reading it does; it stays for
  // small files, while a large one has its every record read without it.
  if (size <= kListedMax) {
    ddddump::List(&m, &l);
  } else {
    for (WORD cat = kFirstCategory; cat < kFirstCategory + DDD_NUM_CATEGORIES; ++cat) {
      WORD n = ddd_GetNumOfData(&m, cat);
      // Table entries are 7 bytes: no more can lie in the file.
      for (DWORD i = 1; i <= n && i <= size / 7; ++i) {
        void *rec = nullptr;
        if (!ddd_GetDataByIndexX(TRUE, &m, &l, cat, WORD(i), &rec)) ddd_Free(&rec, DDD_KIND_ANY);
      }
    }
  }
  FINFO f{&m, &l, nullptr};
  // The options the file holds: an option's record ID is its setting ID.
  for (WORD cat : {WORD(DDD_DEVOPTION), WORD(DDD_DOCOPTION)}) {
    WORD n = ddd_GetNumOfData(&m, cat);
    for (WORD i = 1; i <= n && i <= 64; ++i) {
      void *rec = nullptr;
      if (ddd_GetDataByIndexX(FALSE, &m, &l, cat, i, &rec)) continue;
      WORD id = DDD_Head(rec)->id;
      ddd_Free(&rec, DDD_KIND_ANY);
      AskSetting(&f, id);
    }
  }
  // Settings of every kind the reader maps, present or not.
  static const WORD ids[] = {0x0008, 0x0009, 0x000D, 0x010E, 0x0107, 0x0130, 0x1001, 0x1002, 0x8001, 0x8002};
  for (WORD id : ids) AskSetting(&f, id);
  DWORD bytes;
  free(ddd_GetPrinterLogoBitmap(&m, &l, nullptr, nullptr, &bytes));
  ddd_CloseFile(&m, &l);
  return 0;
}
