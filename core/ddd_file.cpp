// The file and cursor layer of the model-file reader: the private image of
// a file, bounded reads, the printer-information keys, the category and
// data-offset tables, the version texts.
//
// Every read is checked against the image: a read, skip or seek that would
// leave it fails with DDD_ERR_ARG and moves nothing. Offsets from the file
// are added in 64 bits.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "core/coreplat.h"
#include "core/ddd_internal.h"
#include "orvu/bytes.h"
#include "win/windows.h"

const DDD_KEYDEF def_PrinterInfo[41] = {
    {0, 1, 4},  {1, 1, 2},  {2, 1, 4},  {3, 0, 2},  {4, 1, 2},  {5, 1, 1},  {6, 1, 4},  {7, 1, 1},  {8, 1, 4},
    {9, 1, 4},  {10, 1, 2}, {11, 1, 4}, {12, 1, 4}, {13, 1, 0}, {14, 0, 1}, {15, 1, 4}, {16, 1, 2}, {17, 1, 0},
    {18, 1, 0}, {19, 1, 0}, {20, 1, 0}, {21, 1, 0}, {22, 1, 0}, {23, 1, 1}, {24, 1, 2}, {25, 1, 2}, {26, 1, 4},
    {27, 0, 2}, {28, 0, 0}, {29, 1, 0}, {30, 1, 0}, {31, 1, 0}, {32, 1, 0}, {33, 1, 0}, {34, 0, 2}, {35, 0, 0},
    {36, 0, 0}, {37, 1, 0}, {38, 1, 0}, {39, 0, 4}, {40, 0, 0},
};

// Category numbers in the order of the category table's entries.
static constexpr WORD kCategoryOrder[DDD_NUM_CATEGORIES] = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12,
                                                        13, 14, 15, 16, 18, 19, 20, 21, 22, 23};

// A category's place in the category table, or -1. A constant table: every
// record read asks it.
static constexpr struct CategorySlots {
  signed char of[24];
  constexpr CategorySlots() : of{} {
    for (signed char &s : of) s = -1;
    for (int i = 0; i < static_cast<int>(DDD_NUM_CATEGORIES); ++i) of[kCategoryOrder[i]] = static_cast<signed char>(i);
  }
} kCategorySlots;

static int CategorySlot(WORD category) {
  return category < std::size(kCategorySlots.of) ? kCategorySlots.of[category] : -1;
}

DWORD dwDACCESSSTATICPackedDDDFormatVersion = 0;

// The image never changes while the file is open, so where each key and
// each category's entries lie is found once: a lookup by setting ID no
// longer scans a category's table, nor a key walks every key before it.
struct DDD_INDEX {
  static constexpr DWORD kUnreachable = 0xFFFFFFFFu;
  bool keysWalked = false;
  DWORD keyAt[DDD_KEY_END + 1];  // the cursor where the key's row is read, or kUnreachable
  struct Category {
    bool located = false;
    WORD locatedRc = 0;  // of finding the table
    DWORD tableAt = 0;    // its first entry
    WORD count = 0;       // the entries it claims
    bool built = false;
    DWORD scanned = 0;                           // entries looked at by searches in place
    DWORD inFile = 0;                            // entries that lie inside the image
    // ID << 16 | entry of the first entry of each ID (a table has at most
    // 65535), open addressing at most half full: a look-up costs a probe or
    // two where a sorted index took a search, and it is made in one pass.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // entry 65535 never is one
    std::unique_ptr<uint32_t[]> byId;
    size_t mask = 0;      // slots less one
    unsigned shift = 32;  // 32 less the table's bit count
    size_t Home(WORD id) const { return (uint32_t(id) * 0x9E3779B1u) >> shift; }
  } categories[DDD_NUM_CATEGORIES];
};

static DDD_INDEX *Index(DDDFILE *f) {
  if (!f->index) f->index = new (std::nothrow) DDD_INDEX;
  return f->index;
}

// ---- the image ------------------------------------------------------------------

WORD DFILE_OpenImageX(DDDFILE *f, const void *image, size_t size) {
  if (!f || (!image && size) || size > 0x7FFFFFFFu) return DDD_ERR_ARG;
  BYTE *copy = static_cast<BYTE *>(malloc(size ? size : 1));  // nothing is read past size
  if (!copy) return DDD_ERR_NOMEM;
  if (size) memcpy(copy, image, size);
  f->image = copy;
  f->index = nullptr;  // a closed or fresh file holds none
  f->size = static_cast<DWORD>(size);
  f->cursor = 0;
  f->isOpen = TRUE;
  return DDD_OK;
}

// Maps the file read-only, copies the view and releases it at once, so that
// no view stays mapped while the file is open.
WORD DFILE_OpenFileX(DDDFILE *f, LPCWSTR path) {
  if (!f || !path) return DDD_ERR_ARG;
  HANDLE mapping = nullptr;
  const void *view = nullptr;
  DWORD size = 0;
  if (!corePlat_MapFile(path, &mapping, &view, &size)) return DDD_ERR_ARG;
  WORD rc = DFILE_OpenImageX(f, view, size);
  corePlat_UnmapFile(mapping, view);
  return rc;
}

void DFILE_CloseFileX(DDDFILE *f) {
  if (!f) return;
  free(f->image);
  f->image = nullptr;
  delete f->index;
  f->index = nullptr;
  f->size = 0;
  f->cursor = 0;
  f->isOpen = FALSE;
  if (f->which == DDD_LOCATION_MAIN && f->res) local_releaseAccel(f->res);
  f->res = nullptr;
  f->main = nullptr;
}

// ---- the cursor ------------------------------------------------------------------

WORD DFILE_Seek(DDDFILE *f, long long offset, int origin) {
  if (!f || !f->isOpen) return DDD_ERR_ARG;
  long long to = origin == DFILE_SEEK_CUR ? static_cast<long long>(f->cursor) + offset : offset;
  if (to < 0 || to > static_cast<long long>(f->size)) return DDD_ERR_ARG;
  f->cursor = static_cast<DWORD>(to);
  return DDD_OK;
}

WORD DFILE_SeekBack(DDDFILE *f, DWORD n) {
  if (!f || !f->isOpen || n > f->cursor) return DDD_ERR_ARG;
  f->cursor -= n;
  return DDD_OK;
}

const BYTE *DFILE_Take(DDDFILE *f, DWORD n) {
  if (!f || !f->isOpen || static_cast<unsigned long long>(f->cursor) + n > f->size) return nullptr;
  const BYTE *p = f->image + f->cursor;
  f->cursor += n;
  return p;
}

WORD DFILE_ReadFile(DDDFILE *f, void *dst, DWORD n) {
  if (!dst || n == 0) return DDD_ERR_ARG;
  const BYTE *p = DFILE_Take(f, n);
  if (!p) return DDD_ERR_ARG;
  memcpy(dst, p, n);
  return DDD_OK;
}

WORD DFILE_ReadU8(DDDFILE *f, BYTE *v) { return DFILE_ReadFile(f, v, 1); }

WORD DFILE_ReadU16(DDDFILE *f, WORD *v) {
  const BYTE *p = DFILE_Take(f, 2);
  if (!p) return DDD_ERR_ARG;
  *v = static_cast<WORD>(p[0] | p[1] << 8);
  return DDD_OK;
}

WORD DFILE_ReadU32(DDDFILE *f, DWORD *v) {
  const BYTE *p = DFILE_Take(f, 4);
  if (!p) return DDD_ERR_ARG;
  *v = static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
       static_cast<DWORD>(p[3]) << 24;
  return DDD_OK;
}

// ---- printer information ------------------------------------------------------------

// Walks the keys from the first, noting where each one's row is read.
static void WalkKeys(DDDFILE *f, DDD_INDEX *ix) {
  std::fill(std::begin(ix->keyAt), std::end(ix->keyAt), DDD_INDEX::kUnreachable);
  ix->keysWalked = true;
  if (DFILE_Seek(f, DDD_OFF_KEYS, DFILE_SEEK_SET)) return;
  for (const DDD_KEYDEF &row : def_PrinterInfo) {
    if (row.key > DDD_KEY_END) return;
    ix->keyAt[row.key] = f->cursor;
    if (row.key == DDD_KEY_END) return;
    WORD count = row.count;
    if (count == 0 && DFILE_ReadU16(f, &count)) return;
    if (row.itemSize) {
      if (DFILE_Seek(f, static_cast<long long>(count) * row.itemSize, DFILE_SEEK_CUR)) return;
      continue;
    }
    for (WORD i = 0; i < count; ++i) {
      WORD size;
      if (DFILE_ReadU16(f, &size) || DFILE_Seek(f, size, DFILE_SEEK_CUR)) return;
    }
  }
}

const DDD_KEYDEF *DFILE_GotoPrinterInfo(DDDFILE *f, DWORD key) {
  if (!f || !f->isOpen || key >= DDD_KEY_END) return nullptr;
  DDD_INDEX *ix = Index(f);
  if (!ix) return nullptr;
  if (!ix->keysWalked) WalkKeys(f, ix);
  const DWORD at = ix->keyAt[key];
  if (at == DDD_INDEX::kUnreachable || DFILE_Seek(f, at, DFILE_SEEK_SET)) return nullptr;
  for (const DDD_KEYDEF &row : def_PrinterInfo)
    if (row.key == key) return &row;
  return nullptr;
}

WORD DFILE_KeyCount(DDDFILE *f, DWORD key, WORD *count, const DDD_KEYDEF **def) {
  const DDD_KEYDEF *row = DFILE_GotoPrinterInfo(f, key);
  if (!row) return DDD_ERR_ARG;
  WORD n = row->count;
  if (n == 0 && DFILE_ReadU16(f, &n)) return DDD_ERR_ARG;
  *count = n;
  if (def) *def = row;
  return DDD_OK;
}

// ---- category and data-offset tables ---------------------------------------------------

// Where a category's table lies, found once per file: every record read
// by index or by ID starts here.
static WORD LocateTable(DDDFILE *f, long long i, DWORD *at, WORD *count) {
  DWORD key0, table;
  if (!DFILE_GotoPrinterInfo(f, 0) || DFILE_ReadU32(f, &key0)) return DDD_ERR_ARG;
  if (DFILE_Seek(f, static_cast<long long>(DDD_CATEGORY_BASE) + key0 + 9 + 7 * i, DFILE_SEEK_SET) ||
      DFILE_ReadU32(f, &table))
    return DDD_ERR_ARG;
  if (DFILE_Seek(f, static_cast<long long>(table) + 4, DFILE_SEEK_SET) || DFILE_ReadU16(f, count))
    return DDD_ERR_ARG;
  *at = f->cursor;
  return DDD_OK;
}

WORD DFILE_GotoDataOffsetTable(DDDFILE *f, WORD category, WORD *count) {
  const int slot = CategorySlot(category);
  if (slot < 0) return DDD_ERR_NOTFOUND;
  if (!f || !f->isOpen) return DDD_ERR_ARG;
  DDD_INDEX *ix = Index(f);
  if (!ix) return DDD_ERR_NOMEM;
  DDD_INDEX::Category &c = ix->categories[slot];
  if (!c.located) {
    c.locatedRc = LocateTable(f, slot, &c.tableAt, &c.count);
    c.located = true;
  }
  if (c.locatedRc) return c.locatedRc;
  f->cursor = c.tableAt;
  *count = c.count;
  return DDD_OK;
}

WORD DFILE_GotoDataOffsetByIndex(DDDFILE *f, WORD category, WORD index, BYTE *location, WORD *id, DWORD *offset) {
  if (index == 0) return DDD_ERR_ARG;
  WORD count;
  WORD rc = DFILE_GotoDataOffsetTable(f, category, &count);
  if (rc) return rc;
  if (index > count) return DDD_ERR_NOTFOUND;
  // Read in place: the table lies below 2 GB and has at most 65535 entries.
  const DWORD at = f->cursor + 7 * DWORD(index - 1);
  if (at > f->size) return DDD_ERR_ARG;  // the cursor stays at the table
  f->cursor = at;
  if (f->size - at < 7) return DDD_ERR_ARG;
  const BYTE *p = f->image + at;
  f->cursor = at + 7;
  *location = p[0];
  *id = le_Get16(p, 1);
  *offset = le_Get32(p, 3);
  return DDD_OK;
}

// Every setting read looks its record up here: the first entry of the ID
// among those that lie inside the file, else an error if the table claimed
// more than that. The cursor is left past the entry found, or past the
// entries in the file.
WORD DFILE_GotoDataOffsetByID(DDDFILE *f, WORD category, WORD id, BYTE *location, DWORD *offset) {
  WORD count;
  WORD rc = DFILE_GotoDataOffsetTable(f, category, &count);
  if (rc) return rc;
  DDD_INDEX *ix = Index(f);
  if (!ix) return DDD_ERR_NOMEM;
  constexpr DWORD kEntry = 7;  // location, ID, offset
  const DWORD start = f->cursor;
  const BYTE *table = f->image + start;
  DDD_INDEX::Category &c = ix->categories[CategorySlot(category)];
  DWORD entry = DDD_INDEX::kUnreachable;
  if (!c.built) {
    const DWORD inFile = (f->size - start) / kEntry;
    c.inFile = count < inFile ? count : inFile;
  }
  // The first lookups of a table search it in place, until they have looked
  // at half its entries: a table asked once or twice is not worth an index,
  // one asked more (the items of every option) is.
  if (!c.built && c.scanned <= c.inFile / 2) {
    DWORD i = 0;
    for (const BYTE *p = table + 1; i < c.inFile; ++i, p += kEntry)
      if (le_Get16(p) == id) {
        entry = i++;
        break;
      }
    c.scanned += i + 1;
  } else {
    using Cat = DDD_INDEX::Category;
    if (!c.built) {
      const unsigned bits = std::bit_width(2 * c.inFile | 31u);  // at least 32 slots
      c.shift = 32 - bits;
      c.byId.reset(new (std::nothrow) uint32_t[size_t(1) << bits]);
      if (!c.byId) return DDD_ERR_NOMEM;
      c.mask = (size_t(1) << bits) - 1;
      memset(c.byId.get(), 0xFF, (c.mask + 1) * sizeof(uint32_t));  // all kEmpty
      const size_t mask = c.mask;
      const BYTE *p = table + 1;
      for (uint32_t i = 0; i < c.inFile; ++i, p += kEntry) {
        const WORD key = le_Get16(p);
        size_t h = c.Home(key);
        while (c.byId[h] != Cat::kEmpty && c.byId[h] >> 16 != key) h = (h + 1) & mask;
        if (c.byId[h] == Cat::kEmpty) c.byId[h] = uint32_t(key) << 16 | i;  // a later entry of an ID is no answer
      }
      c.built = true;
    }
    const size_t mask = c.mask;
    for (size_t h = c.Home(id); c.byId[h] != Cat::kEmpty; h = (h + 1) & mask)
      if (c.byId[h] >> 16 == id) {
        entry = c.byId[h] & 0xFFFF;
        break;
      }
  }
  if (entry == DDD_INDEX::kUnreachable) {
    f->cursor = start + c.inFile * kEntry;
    return c.inFile < count ? DDD_ERR_ARG : DDD_ERR_NOTFOUND;
  }
  const BYTE *p = table + size_t(entry) * kEntry;
  f->cursor = start + (entry + 1) * kEntry;
  *location = p[0];
  *offset = le_Get32(p, 3);
  return DDD_OK;
}

static WORD GotoHolder(DDDFILE *main, DDDFILE *linked, BYTE location, DWORD offset, DDDFILE **holder) {
  DDDFILE *h = location == DDD_LOCATION_MAIN ? main : linked;
  if (!h || !h->isOpen) return DDD_ERR_ARG;
  if (DFILE_Seek(h, offset, DFILE_SEEK_SET)) return DDD_ERR_ARG;
  *holder = h;
  return DDD_OK;
}

WORD DFILE_GotoData(DDDFILE *tables, DDDFILE *main, DDDFILE *linked, WORD category, WORD index, DDDFILE **holder,
                    BYTE *location) {
  WORD id;
  DWORD offset;
  WORD rc = DFILE_GotoDataOffsetByIndex(tables, category, index, location, &id, &offset);
  return rc ? rc : GotoHolder(main, linked, *location, offset, holder);
}

WORD DFILE_GotoDataByID(DDDFILE *tables, DDDFILE *main, DDDFILE *linked, WORD category, WORD id,
                        DDDFILE **holder, BYTE *location) {
  DWORD offset;
  WORD rc = DFILE_GotoDataOffsetByID(tables, category, id, location, &offset);
  return rc ? rc : GotoHolder(main, linked, *location, offset, holder);
}

// ---- versions ------------------------------------------------------------------------

DWORD ddd_DecodeFormatVersion(const BYTE b[4]) {
  long long v = 0;
  for (int i = 0; i < 4; ++i) v = v * 256 + static_cast<signed char>(b[i]);
  return static_cast<DWORD>(v);
}

// The inverse of the decoding: a byte of 0x80 or more counts as negative, so
// the byte above it carries one more.
void ddd_EncodeFormatVersion(DWORD version, BYTE out[4]) {
  long long r = version;
  for (int i = 3; i >= 0; --i) {
    int b = static_cast<int>(r & 0xFF);
    out[i] = static_cast<BYTE>(b);
    r = (r - (b >= 128 ? b - 256 : b)) >> 8;
  }
}

WORD ddd_ParseVersionText(const char *text, size_t n, WORD *major, WORD *minor, WORD *build) {
  if (!text) return DDD_ERR_ARG;
  size_t len = strnlen(text, n);
  size_t i = 0;
  while (i < len && text[i] != ':') ++i;
  if (i == len) return DDD_ERR_ARG;
  ++i;
  unsigned long long part[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= len) return DDD_ERR_ARG;  // ended before this part
      ++i;                                // the separator, whatever it is
      if (k == 2 && i >= len) return DDD_ERR_ARG;
    }
    while (i < len && text[i] >= '0' && text[i] <= '9') {
      part[k] = part[k] * 10 + static_cast<unsigned>(text[i] - '0');
      if (part[k] > 65535) return DDD_ERR_ARG;
      ++i;
    }
  }
  if (part[0] > 255 || part[1] > 255) return DDD_ERR_ARG;
  *major = static_cast<WORD>(part[0]);
  *minor = static_cast<WORD>(part[1]);
  *build = static_cast<WORD>(part[2]);
  return DDD_OK;
}

WORD ddd_VersionCheck(DDDFILE *f) {
  if (!f || !f->isOpen || f->size < DDD_HEADER_SIZE) return DDD_ERR_ARG;
  WORD major, minor, build;
  WORD rc = ddd_ParseVersionText(reinterpret_cast<const char *>(f->image + DDD_OFF_VERSION), 24, &major, &minor,
                                 &build);
  if (rc) return rc;
  f->fileVersion = static_cast<DWORD>(major) << 24 | static_cast<DWORD>(minor) << 16 | build;
  f->formatVersion = ddd_DecodeFormatVersion(f->image + DDD_OFF_FORMAT);
  return DDD_OK;
}
