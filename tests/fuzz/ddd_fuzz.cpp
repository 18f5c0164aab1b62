// fuzz-libs: ddddtools orvucore
// Opens a model file (the input; its second half, when the header names a
// linked file, plays the linked file), walks every key and record of every
// kind (the lister), and asks every option of the file for its default,
// its choices and their interface data, as the DEVMODE core and the sheets
// do.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <bitset>
#include <iterator>
#include <string>
#include <utility>

#include "core/cddd.h"
#include "core/ddd_internal.h"
#include "ddd.h"
#include "orvu/bytes.h"
#include "tools/dddc.h"

namespace {

// The lister lists every key and every entry of every table; a larger file
// has its keys read and, of each table, the first records its entries point
// at read and listed, each once. One reader and one lister serve every record of a
// kind wherever it lies, so the first ones reach all their paths; the
// mutations that would damage a later one damage an earlier one as well.
constexpr size_t kListedMax = 1024;
constexpr DWORD kRecordsPerKind = 16;
constexpr DWORD kEntriesPerKind = 256;  // walked to find them
constexpr WORD kStringsPerKey = 4;
constexpr WORD kFirstCategory = 3;
// Settings of every kind the reader maps, present or not.
constexpr WORD kIds[] = {0x0008, 0x0009, 0x000D, 0x010E, 0x0107, 0x0130, 0x1001, 0x1002, 0x8001, 0x8002};

// Every question the settings ask of one option setting.
void AskSetting(PFINFO f, WORD id) {
  ULONG_PTR v = 0;
  WORD type = 0, err = 0;
  // The default as the DEVMODE core reads it (the stored value, then widened).
  if (cdddGetDefaultDataInfo(f, id, &v, &type, &err)) cdddGetDefaultDataFree(v, type);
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
  if (size <= kListedMax) {
    ddddump::List(&m, &l);
  } else {
    // The keys as the settings read them: fixed-size items all at once, the
    // first strings of a list (no reader asks for a later one).
    for (WORD k = 0; k < DDD_KEY_END; ++k) {
      const DDD_KEYDEF *d = ddd_GotoPrinterInfoDef(&m, k);
      if (!d) continue;
      if (d->itemSize) {
        WORD count;
        void *items = nullptr;
        if (!ddd_GetPrinterInfo_allItems(&m, k, d->itemSize, &count, &items)) free(items);
        continue;
      }
      WORD count = ddd_GetPrinterInfo_numOfItem(&m, k);
      for (WORD i = 0; i < count && i < kStringsPerKey; ++i) free(ddd_GetPrinterInfo_orderedString_Indirect(&m, k, i));
    }
    std::string text;
    // A record that several entries (or tables of one kind) point at is
    // read once: the same bytes read as the same kind take the same path.
    for (WORD cat = kFirstCategory; cat < kFirstCategory + DDD_NUM_CATEGORIES; ++cat) {
      WORD n;
      if (DFILE_GotoDataOffsetTable(&m, cat, &n)) continue;
      uint64_t read[kRecordsPerKind];  // in the main file (bit 32), offset; past the end: all ones
      DWORD records = 0;
      bool pastEnd = false;  // one of those read
      // The entries that lie in the file, read in place.
      const DWORD walk = std::min({DWORD(n), (m.size - m.cursor) / 7, kEntriesPerKind});
      const BYTE *e = m.image + m.cursor;
      for (DWORD i = 0; i < walk && records < kRecordsPerKind; ++i, e += 7) {
        const BYTE loc = e[0];
        const DWORD off = le_Get32(e, 3);
        // Past the end every offset fails alike: one of them is read.
        const uint64_t key = off < size ? uint64_t(loc == DDD_LOCATION_MAIN) << 32 | off : ~uint64_t(0);
        if (off >= size ? std::exchange(pastEnd, true) : std::find(read, read + records, key) != read + records)
          continue;
        read[records++] = key;
        // As the reader goes from an entry to its record.
        DDDFILE *holder = loc == DDD_LOCATION_MAIN ? &m : &l;
        void *rec = nullptr;
        if (holder->isOpen && !DFILE_Seek(holder, off, DFILE_SEEK_SET) &&
            !DFILE_GetData(TRUE, holder, &m, &l, cat, loc, &rec)) {
          text.clear();
          ddddump::Record(text, &m, &l, rec);
          ddd_Free(&rec, DDD_KIND_ANY);
        }
      }
    }
  }
  FINFO f{&m, &l, nullptr};
  // The options the file holds: an option's record ID is its setting ID.
  // The answers depend on the ID alone (the first entry of an ID is its
  // record), so each ID is asked once.
  // Kept between inputs and emptied by what this input asked: no table of
  // every ID made and wiped per input.
  static std::bitset<0x10000> asked;
  WORD askedIds[2 * 64 + std::size(kIds)];
  size_t nAsked = 0;
  auto ask = [&](WORD id) {
    if (asked[id]) return;
    asked[id] = true;
    askedIds[nAsked++] = id;
    AskSetting(&f, id);
  };
  for (WORD cat : {WORD(DDD_DEVOPTION), WORD(DDD_DOCOPTION)}) {
    WORD n = ddd_GetNumOfData(&m, cat);
    for (WORD i = 1; i <= n && i <= 64; ++i) {
      void *rec = nullptr;
      if (ddd_GetDataByIndexX(FALSE, &m, &l, cat, i, &rec)) continue;
      WORD id = DDD_Head(rec)->id;
      ddd_Free(&rec, DDD_KIND_ANY);
      ask(id);
    }
  }
  for (WORD id : kIds) ask(id);
  for (size_t i = 0; i < nAsked; ++i) asked[askedIds[i]] = false;
  DWORD bytes;
  free(ddd_GetPrinterLogoBitmap(&m, &l, nullptr, nullptr, &bytes));
  ddd_CloseFile(&m, &l);
  return 0;
}
