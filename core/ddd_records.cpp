// The record readers of the model file, one per category, the allocator
// and the freer. A record owns a chain of blocks (its texts, lists and
// copies), so that freeing it needs no knowledge of its kind's fields.
#include <stdlib.h>
#include <string.h>

#include <bit>

#include "core/ddd_internal.h"
#include "orvu/bytes.h"

// Turns the packed bytes at a file's cursor into a zero-filled heap record. DFILE_GetData
// allocates the record, takes its six-byte prefix and passes a Ctx to the reader of its category.
// The readers and their helpers all advance the same cursor, so the order of their calls is the
// file layout and cannot be changed freely. Texts, lists and copies become blocks chained to the
// record, so a failure at any depth returns through TRY and one DFREE_Record call releases the
// partly filled record. Some values point straight into the file image instead, so a record must
// not be used after its file is closed.
#define TRY(x)                \
  do {                        \
    WORD rc_ = (x);           \
    if (rc_) return rc_;      \
  } while (0)

namespace {

// The header in front of a payload. Callers get the address just past it, which is not what calloc
// returned, so a block can be freed only through its record's chain.
struct Block {
  Block *next;
  size_t pad;  // keeps the payload 16-byte aligned
};

// Zero means the kind has no record. The readers cast to the structure chosen here, so this switch
// and the one in ReadFields must agree on each category.
size_t RecordSize(WORD kind) {
  switch (kind) {
    case DDD_FILEINFO: return sizeof(DDD_FILEINFO_REC);
    case DDD_PRINTERINFO: return sizeof(DDD_HEAD);
    case DDD_DEVOPTION: case DDD_DOCOPTION: return sizeof(DDD_OPTION_REC);
    case DDD_INTRAY: case DDD_OUTTRAY: return sizeof(DDD_TRAY_REC);
    case DDD_CONSTRAINT1: case DDD_CONSTRAINT2: return sizeof(DDD_CONSTRAINT_REC);
    case DDD_IMAGECOND: return sizeof(DDD_IMAGECOND_REC);
    case DDD_PAPER: return sizeof(DDD_PAPER_REC);
    case DDD_FONT: return sizeof(DDD_FONT_REC);
    case DDD_IMAGE: return sizeof(DDD_IMAGE_REC);
    case DDD_DEVITEM: case DDD_DOCITEM: return sizeof(DDD_OPTITEM_REC);
    case DDD_ZJCL: return sizeof(DDD_ZJCL_REC);
    case DDD_FAMILY: return sizeof(DDD_FAMILY_REC);
    case DDD_SIZE: return sizeof(DDD_SIZE_REC);
    case DDD_ICON: return sizeof(DDD_ICON_REC);
    case DDD_PAPERTYPE: return sizeof(DDD_PAPERTYPE_REC);
    case DDD_GROUP: return sizeof(DDD_GROUP_REC);
    case DDD_FAVORITE: return sizeof(DDD_FAVORITE_REC);
    case DDD_QUERY: return sizeof(DDD_QUERY_REC);
    case DDD_TRAYINDEX: return sizeof(DDD_TRAYINDEX_REC);
    case DDD_KIND_RAWICON: return sizeof(DDD_RAWICON);
    case DDD_KIND_GUIDATA: return sizeof(DDD_GUIDATA_REC);
    default: return 0;
  }
}

}  // namespace

// The zero fill matters: fields that a light read or an older format skips stay 0 or null, and the
// empty block chain lets DFREE_Record run at any point of a read. The cast relies on each record
// structure starting with a DDD_HEAD.
void *DALLOC_AllocData(WORD kind, DDDFILE *file) {
  size_t n = RecordSize(kind);
  if (!n) return nullptr;
  auto *h = static_cast<DDD_HEAD *>(calloc(1, n));
  if (!h) return nullptr;
  h->kind = kind;
  h->file = file;
  return h;
}

// Pushes the new block at the front of the record's chain. A request for 0 bytes still allocates
// one, so null means out of memory and nothing else.
void *DALLOC_Block(void *record, size_t n) {
  auto *b = static_cast<Block *>(calloc(1, sizeof(Block) + (n ? n : 1)));
  if (!b) return nullptr;
  DDD_HEAD *h = DDD_Head(record);
  b->next = static_cast<Block *>(h->blocks);
  h->blocks = b;
  return b + 1;
}

void DFREE_Record(void *record) {
  if (!record) return;
  auto *b = static_cast<Block *>(DDD_Head(record)->blocks);
  while (b) {
    // The link lives inside the block, so it is read before the block is freed.
    Block *next = b->next;
    free(b);
    b = next;
  }
  free(record);
}

// Takes over s on every path: it is freed after the copy and also when the block cannot be made,
// so the caller must not touch it again. A null s succeeds with an empty out.
WORD DALLOC_TakeString(void *record, LPWSTR s, WORD bytes, DDD_STRING *out) {
  out->str = nullptr;
  out->bytes = 0;
  if (!s) return DDD_OK;
  auto *copy = static_cast<LPWSTR>(DALLOC_Block(record, bytes));
  if (!copy) {
    free(s);
    return DDD_ERR_NOMEM;
  }
  memcpy(copy, s, bytes);
  free(s);
  out->str = copy;
  out->bytes = bytes;
  return DDD_OK;
}

// Types 1 and 10 are stored in the value itself, so the pointer returned for them lies inside *v
// and lasts only as long as *v stays in place. An empty value gives null whatever its type.
const void *ddd_ValueBytes(const DDD_VALUE *v) {
  if (!v || v->size == 0) return nullptr;
  return (v->type == 1 || v->type == 10) ? static_cast<const void *>(&v->cell) : v->ref;
}

namespace {

// One record being read: where, with what, and into which record.
struct Ctx {
  DDDFILE *f;
  // Size records are looked up through this file's tables, even when the record being read lies in
  // the linked file.
  DDDFILE *main;
  DDDFILE *linked;
  // When false, the readers of fonts, images and option items step over their bulky parts.
  BOOL full;
  void *rec;
  // The version of the file that holds the record, which need not be the main file's.
  DWORD fmt() const { return f->formatVersion; }
};

WORD U8(Ctx &c, BYTE *v) { return DFILE_ReadU8(c.f, v); }
WORD U8W(Ctx &c, WORD *v) {
  BYTE b;
  TRY(DFILE_ReadU8(c.f, &b));
  *v = b;
  return DDD_OK;
}
WORD U16(Ctx &c, WORD *v) { return DFILE_ReadU16(c.f, v); }
WORD U32(Ctx &c, DWORD *v) { return DFILE_ReadU32(c.f, v); }
WORD Skip(Ctx &c, long long n) { return DFILE_Seek(c.f, n, DFILE_SEEK_CUR); }

// Fixed fields that follow one another are taken as one span, checked once:
// the record is refused as a whole if any of them lies outside the file.
#define SPAN(p, n)                           \
  const BYTE *p = DFILE_Take(c.f, (n));      \
  if (!p) return DDD_ERR_ARG

WORD Str(Ctx &c, DDD_STRING *s) { return DFILE_ReadLenStringIn(c.f, c.rec, s); }

WORD Point(Ctx &c, DDD_POINT *p) {
  TRY(U16(c, &p->x));
  return U16(c, &p->y);
}

// The list head: skips the byte length, reads the count and checks that
// count elements of at least minSize bytes can be there.
WORD ListHead(Ctx &c, WORD *count, DWORD minSize) {
  SPAN(p, 6);  // the byte length, skipped, and the count
  *count = le_Get16(p, 4);
  // Runs before the array is allocated, so a false count cannot ask for more elements than the
  // file could hold. With count 1000 and minSize 9, 9000 bytes must remain after the cursor.
  if (static_cast<unsigned long long>(c.f->cursor) + static_cast<unsigned long long>(*count) * minSize > c.f->size)
    return DDD_ERR_ARG;
  return DDD_OK;
}

// A count of 0 succeeds with a null array. Otherwise the elements start zero-filled, so those not
// yet read when an error strikes are empty.
template <class T>
WORD Elems(Ctx &c, WORD count, T **out) {
  *out = nullptr;
  if (!count) return DDD_OK;
  *out = static_cast<T *>(DALLOC_Block(c.rec, sizeof(T) * count));
  return *out ? DDD_OK : DDD_ERR_NOMEM;
}

// The head has checked that the whole list lies in the file: it is taken
// at once (lists run to thousands of IDs).
WORD RefList(Ctx &c, DDD_REFLIST *l) {
  TRY(ListHead(c, &l->count, 2));
  TRY(Elems(c, l->count, &l->ids));
  if (!l->count) return DDD_OK;
  const BYTE *p = DFILE_Take(c.f, DWORD(l->count) * 2);
  if (!p) return DDD_ERR_ARG;
  // The file's little-endian words are the host's: one copy, no loop.
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(l->ids, p, size_t(l->count) * 2);
  } else {
    for (WORD i = 0; i < l->count; ++i) l->ids[i] = le_Get16(p, 2 * size_t(i));
  }
  return DDD_OK;
}

// Steps over a list by its byte length.
WORD SkipList(Ctx &c) {
  // The length covers everything after itself, including the count that ListHead reads: a list of
  // two IDs has length 2 + 2 * 2 = 6.
  DWORD len;
  TRY(U32(c, &len));
  return Skip(c, len);
}

}  // namespace

// Reads a type byte and a 16-bit size, then a payload whose form depends on the type. On success,
// v->size is the size of the value in memory, which can differ from the stored size.
WORD DFILE_ReadValue(DDDFILE *f, void *rec, DDD_VALUE *v) {
  const BYTE *head = DFILE_Take(f, 3);
  if (!head) return DDD_ERR_ARG;
  const BYTE type = head[0];
  const WORD size = le_Get16(head, 1);
  *v = DDD_VALUE{};
  v->type = type;
  // An empty value has no payload, so the cursor is already past it.
  if (size == 0) return DDD_OK;
  if (type == 1) {
    BYTE b;
    TRY(DFILE_ReadU8(f, &b));
    // One byte is consumed and any nonzero value becomes 1. The size is 4 because the value is now
    // held in the DWORD cell.
    v->cell = b ? 1 : 0;
    v->size = 4;
  } else if (type == 10) {
    TRY(DFILE_ReadU32(f, &v->cell));
    v->size = 4;
  } else if (type == 6) {
    DDD_STRING s;
    // The text is decoded into a block of rec, and its size is that of the decoded string, not the
    // stored one.
    TRY(DFILE_ReadNegativeStringIn(f, size, rec, &s));
    v->ref = s.str;
    v->size = s.bytes;
    v->owned = TRUE;
  } else {
    const BYTE *p = DFILE_Take(f, size);
    if (!p) return DDD_ERR_ARG;
    // Not copied: ref points into the file image and owned stays false, so it is valid only while
    // the file is open.
    v->ref = p;
    v->size = size;
  }
  return DDD_OK;
}

namespace {

WORD Value(Ctx &c, DDD_VALUE *v) { return DFILE_ReadValue(c.f, c.rec, v); }

WORD Item(Ctx &c, DDD_ITEM *it) {
  SPAN(p, 5);
  it->reserved = le_Get16(p, 0);
  it->compare = p[2];
  it->settingId = le_Get16(p, 3);
  return Value(c, &it->value);
}

WORD ItemList(Ctx &c, DDD_ITEMLIST *l) {
  // The shortest item is 8 bytes: 5 fixed ones and the 3-byte head of an empty value.
  TRY(ListHead(c, &l->count, 8));
  TRY(Elems(c, l->count, &l->items));
  for (WORD i = 0; i < l->count; ++i) TRY(Item(c, &l->items[i]));
  return DDD_OK;
}

WORD CondList(Ctx &c, DDD_CONDLIST *l) {
  // An item of at least 8 bytes plus the extra byte.
  TRY(ListHead(c, &l->count, 9));
  TRY(Elems(c, l->count, &l->conds));
  for (WORD i = 0; i < l->count; ++i) {
    TRY(Item(c, &l->conds[i].item));
    TRY(U8(c, &l->conds[i].extra));
  }
  return DDD_OK;
}

// With a head, the list starts with a byte length and a count, and each value needs at least its
// 3-byte head. Without one, only the count comes first.
WORD ValueList(Ctx &c, DDD_VALUELIST *l, bool withHead) {
  if (withHead) {
    TRY(ListHead(c, &l->count, 3));
  } else {
    TRY(U16(c, &l->count));
  }
  TRY(Elems(c, l->count, &l->values));
  for (WORD i = 0; i < l->count; ++i) TRY(Value(c, &l->values[i]));
  return DDD_OK;
}

// count lengths first, then the texts.
WORD TextList(Ctx &c, DDD_STRLIST *l) {
  TRY(U16(c, &l->count));
  // A count whose lengths the file cannot hold fails before its table is made.
  const BYTE *lens = l->count ? DFILE_Take(c.f, 2u * l->count) : nullptr;
  if (l->count && !lens) return DDD_ERR_ARG;
  TRY(Elems(c, l->count, &l->strs));
  for (WORD i = 0; i < l->count; ++i) {
    // lens still points at the length table while the cursor moves through the texts, because the
    // image stays put. Lengths 4, 0, 6 are followed by 10 bytes of text, and the middle entry
    // stays an empty string.
    const WORD len = le_Get16(lens, 2 * size_t(i));
    if (!len) continue;
    TRY(DFILE_ReadNegativeStringIn(c.f, len, c.rec, &l->strs[i]));
  }
  return DDD_OK;
}

WORD Copy(Ctx &c, DWORD n, BYTE **out) {
  // The bytes are claimed before the block is made, so a size that runs past the file fails
  // without an allocation.
  const BYTE *p = DFILE_Take(c.f, n);
  if (!p) return DDD_ERR_ARG;
  *out = static_cast<BYTE *>(DALLOC_Block(c.rec, n));
  if (!*out) return DDD_ERR_NOMEM;
  memcpy(*out, p, n);
  return DDD_OK;
}

// A size record by ID in the main file's tables, read without moving the
// cursor of the record being read.
WORD SizeRef(Ctx &c, WORD id, DDD_POINT *lower, DDD_POINT *upper) {
  // The lookup moves the main file's cursor through its tables, then the cursor of whichever file
  // holds the size record. One of them may be the cursor of the record being read, so both are
  // saved.
  DWORD savedMain = c.main->cursor;
  DWORD savedLinked = c.linked ? c.linked->cursor : 0;
  DDDFILE *holder;
  BYTE loc;
  WORD rc = DFILE_GotoDataByID(c.main, c.main, c.linked, DDD_SIZE, id, &holder, &loc);
  if (!rc) {
    // The record's length and ID, skipped, and its two points.
    if (const BYTE *p = DFILE_Take(holder, 14)) {
      *lower = DDD_POINT{le_Get16(p, 6), le_Get16(p, 8)};
      *upper = DDD_POINT{le_Get16(p, 10), le_Get16(p, 12)};
    } else {
      rc = DDD_ERR_ARG;
    }
  }
  // Restored on failure too.
  c.main->cursor = savedMain;
  if (c.linked) c.linked->cursor = savedLinked;
  return rc;
}

WORD ReadOption(Ctx &c) {
  auto *r = static_cast<DDD_OPTION_REC *>(c.rec);
  TRY(Str(c, &r->name));
  {
    SPAN(p, 5);
    r->display = p[0];
    r->defaultItem = le_Get16(p, 1);
    r->sizeRange = le_Get16(p, 3);
  }
  TRY(RefList(c, &r->items));
  TRY(RefList(c, &r->cons1));
  TRY(RefList(c, &r->cons2));
  TRY(U16(c, &r->icon));
  // Older formats lack this field, and the description then stays empty.
  if (c.fmt() >= DDD_FMT_DESCRIPTION) TRY(Str(c, &r->description));
  return DDD_OK;
}

WORD ReadTray(Ctx &c) {
  auto *r = static_cast<DDD_TRAY_REC *>(c.rec);
  TRY(Str(c, &r->name));
  TRY(U16(c, &r->sizeId));
  TRY(U16(c, &r->trayArg));
  TRY(RefList(c, &r->papers));
  TRY(RefList(c, &r->feeds));
  if (c.fmt() >= DDD_FMT_DUPLEX) TRY(U8(c, &r->duplex));
  if (c.fmt() >= DDD_FMT_DESCRIPTION) TRY(Str(c, &r->description));
  // A size ID that cannot be resolved refuses the whole tray.
  return SizeRef(c, r->sizeId, &r->lower, &r->upper);
}

WORD ReadConstraint(Ctx &c) {
  auto *r = static_cast<DDD_CONSTRAINT_REC *>(c.rec);
  TRY(Item(c, &r->target));
  TRY(U16(c, &r->value));
  TRY(Str(c, &r->message));
  TRY(CondList(c, &r->conditions));
  return ItemList(c, &r->solutions);
}

WORD ReadImageCond(Ctx &c) {
  auto *r = static_cast<DDD_IMAGECOND_REC *>(c.rec);
  TRY(CondList(c, &r->conditions));
  TRY(U16(c, &r->placement.x));
  TRY(U16(c, &r->placement.y));
  return U16(c, &r->placement.image);
}

WORD ReadPaper(Ctx &c) {
  auto *r = static_cast<DDD_PAPER_REC *>(c.rec);
  TRY(Str(c, &r->name));
  TRY(U8W(c, &r->paperByte));
  for (int i = 0; i < 3; ++i) TRY(U16(c, &r->sizeIds[i]));
  TRY(U16(c, &r->portraitArg));
  TRY(U16(c, &r->secondArg));
  if (c.fmt() >= DDD_FMT_DUPLEX) {
    TRY(U8(c, &r->duplex));
    TRY(U16(c, &r->sizeIds[3]));
  }
  if (c.fmt() >= DDD_FMT_FLAG) TRY(U16(c, &r->additionalFlag));
  TRY(SizeRef(c, r->sizeIds[0], &r->lower, &r->upper));
  TRY(SizeRef(c, r->sizeIds[1], &r->imageableLower, &r->imageableUpper));
  TRY(SizeRef(c, r->sizeIds[2], &r->marginLT, &r->marginRB));
  // The fourth ID is read only from newer formats and otherwise stays 0, which means no such size.
  // The first three are always looked up, and a failure refuses the paper.
  if (r->sizeIds[3]) TRY(SizeRef(c, r->sizeIds[3], &r->duplexLower, &r->duplexUpper));
  return DDD_OK;
}

WORD ReadFont(Ctx &c) {
  auto *r = static_cast<DDD_FONT_REC *>(c.rec);
  TRY(Str(c, &r->name));
  TRY(Str(c, &r->secondName));
  TRY(TextList(c, &r->substitutes));
  TRY(TextList(c, &r->texts));
  WORD skip;
  TRY(U16(c, &skip));
  TRY(Skip(c, skip));
  TRY(U32(c, &r->metricsSize));
  // The size is kept even when the metrics are skipped, so a light read still tells how large they
  // are.
  if (c.full && r->metricsSize) {
    TRY(Copy(c, r->metricsSize, &r->metrics));
  } else {
    TRY(Skip(c, r->metricsSize));
  }
  TRY(U16(c, &r->additionalFlag));
  if (c.fmt() >= DDD_FMT_DESCRIPTION) TRY(ValueList(c, &r->values, false));
  return DDD_OK;
}

enum : DWORD { kBitmapFileHeader = 14 };

WORD ReadImage(Ctx &c) {
  auto *r = static_cast<DDD_IMAGE_REC *>(c.rec);
  TRY(U8(c, &r->format));
  TRY(U16(c, &r->first));
  TRY(U16(c, &r->second));
  WORD skip;
  TRY(U16(c, &skip));
  TRY(Skip(c, skip));
  DWORD size;
  TRY(U32(c, &size));
  // A light read returns before the format is checked and leaves bitmapSize at 0.
  if (!c.full) return Skip(c, size);
  // The size test keeps the subtraction below from wrapping. A size of exactly 14 passes and gives
  // an empty bitmap with a null pointer.
  if ((r->format != 1 && r->format != 2) || size < kBitmapFileHeader) return DDD_ERR_ARG;
  TRY(Skip(c, kBitmapFileHeader));
  r->bitmapSize = size - kBitmapFileHeader;
  return r->bitmapSize ? Copy(c, r->bitmapSize, &r->bitmap) : DDD_OK;
}

WORD ReadOptItem(Ctx &c) {
  auto *r = static_cast<DDD_OPTITEM_REC *>(c.rec);
  TRY(Str(c, &r->name));
  TRY(U16(c, &r->targetCategory));
  TRY(U16(c, &r->target));
  if (c.full) {
    TRY(U16(c, &r->sizeRange));
    TRY(RefList(c, &r->cons1));
    TRY(RefList(c, &r->cons2));
  } else {
    // Steps over the same fields as the full branch, the size range and two lists, so that the
    // value is read from the same place either way.
    TRY(Skip(c, 2));
    TRY(SkipList(c));
    TRY(SkipList(c));
  }
  TRY(Value(c, &r->value));
  return U16(c, &r->icon);
}

WORD ReadZjcl(Ctx &c) {
  auto *r = static_cast<DDD_ZJCL_REC *>(c.rec);
  TRY(U16(c, &r->setting));
  TRY(CondList(c, &r->conditions));
  TRY(Str(c, &r->command));
  TRY(Str(c, &r->argument));
  if (c.fmt() >= DDD_FMT_FLAG) TRY(U16(c, &r->flag));
  return DDD_OK;
}

WORD ReadFamily(Ctx &c) {
  auto *r = static_cast<DDD_FAMILY_REC *>(c.rec);
  TRY(CondList(c, &r->conditions));
  TRY(U8(c, &r->first));
  TRY(U8(c, &r->second));
  TRY(U16(c, &r->dataSize));
  return r->dataSize ? Copy(c, r->dataSize, &r->data) : DDD_OK;
}

WORD ReadSize(Ctx &c) {
  auto *r = static_cast<DDD_SIZE_REC *>(c.rec);
  TRY(Point(c, &r->lower));
  return Point(c, &r->upper);
}

WORD ReadIcon(Ctx &c) {
  auto *r = static_cast<DDD_ICON_REC *>(c.rec);
  WORD size;
  TRY(U16(c, &size));
  if (!size) return DDD_ERR_ARG;
  // The inner icon is a block of the outer record, and so is its data. It has a record's head but
  // must not be passed to DFREE_Record; it goes when the outer record is freed.
  r->raw = static_cast<DDD_RAWICON *>(DALLOC_Block(c.rec, sizeof(DDD_RAWICON)));
  if (!r->raw) return DDD_ERR_NOMEM;
  r->raw->h.kind = DDD_KIND_RAWICON;
  r->raw->h.file = c.f;
  r->raw->size = size;
  return Copy(c, size, &r->raw->data);
}

WORD ReadPaperType(Ctx &c) {
  auto *r = static_cast<DDD_PAPERTYPE_REC *>(c.rec);
  // The category is accepted only from this format version on.
  if (c.fmt() < DDD_FMT_DUPLEX) return DDD_ERR_ARG;
  TRY(Str(c, &r->name));
  TRY(U8(c, &r->duplex));
  if (c.fmt() >= DDD_FMT_DESCRIPTION) TRY(Str(c, &r->description));
  return DDD_OK;
}

WORD ReadGroup(Ctx &c) {
  auto *r = static_cast<DDD_GROUP_REC *>(c.rec);
  TRY(U16(c, &r->first));
  TRY(U8W(c, &r->elemType));
  TRY(U16(c, &r->count));
  TRY(Skip(c, 4));
  TRY(U16(c, &r->elemSize));
  // The elements stay in the file image. The product fits a DWORD, since 65535 * 65535 is
  // 4294836225, and an empty group still gets a non-null pointer.
  r->elems = DFILE_Take(c.f, static_cast<DWORD>(r->count) * r->elemSize);
  return r->elems ? DDD_OK : DDD_ERR_ARG;
}

WORD ReadFavorite(Ctx &c) {
  auto *r = static_cast<DDD_FAVORITE_REC *>(c.rec);
  TRY(Str(c, &r->name));
  TRY(Skip(c, 4));
  TRY(U16(c, &r->count));
  // Each setting takes at least 5 bytes: its ID and the head of an empty value.
  if (static_cast<unsigned long long>(c.f->cursor) + 5ull * r->count > c.f->size) return DDD_ERR_ARG;
  TRY(Elems(c, r->count, &r->settings));
  for (WORD i = 0; i < r->count; ++i) {
    TRY(U16(c, &r->settings[i].settingId));
    TRY(Value(c, &r->settings[i].value));
  }
  return DDD_OK;
}

WORD ReadQuery(Ctx &c) {
  auto *r = static_cast<DDD_QUERY_REC *>(c.rec);
  TRY(U16(c, &r->first));
  TRY(U16(c, &r->second));
  TRY(U8W(c, &r->valueType));
  TRY(U16(c, &r->valueSize));
  // Values of type 1 are widened to a 4-byte cell by DFILE_ReadValue, so the recorded size is made
  // to match.
  if (r->valueType == 1) r->valueSize = 4;
  TRY(U8W(c, &r->third));
  TRY(U16(c, &r->additionalFlag));
  TRY(U16(c, &r->fourth));
  // An empty string still takes its 2-byte length.
  TRY(ListHead(c, &r->queries.count, 2));
  TRY(Elems(c, r->queries.count, &r->queries.strs));
  for (WORD i = 0; i < r->queries.count; ++i) TRY(Str(c, &r->queries.strs[i]));
  return ValueList(c, &r->values, true);
}

WORD ReadTrayIndex(Ctx &c) {
  auto *r = static_cast<DDD_TRAYINDEX_REC *>(c.rec);
  TRY(CondList(c, &r->conditions));
  TRY(ListHead(c, &r->count, 6));
  TRY(Elems(c, r->count, &r->trays));
  for (WORD i = 0; i < r->count; ++i)
    for (WORD &v : r->trays[i].v) TRY(U16(c, &v));
  return DDD_OK;
}

// A new category needs a case here and one in RecordSize.
WORD ReadFields(Ctx &c, WORD category) {
  switch (category) {
    case DDD_DEVOPTION: case DDD_DOCOPTION: return ReadOption(c);
    case DDD_INTRAY: case DDD_OUTTRAY: return ReadTray(c);
    case DDD_CONSTRAINT1: case DDD_CONSTRAINT2: return ReadConstraint(c);
    case DDD_IMAGECOND: return ReadImageCond(c);
    case DDD_PAPER: return ReadPaper(c);
    case DDD_FONT: return ReadFont(c);
    case DDD_IMAGE: return ReadImage(c);
    case DDD_DEVITEM: case DDD_DOCITEM: return ReadOptItem(c);
    case DDD_ZJCL: return ReadZjcl(c);
    case DDD_FAMILY: return ReadFamily(c);
    case DDD_SIZE: return ReadSize(c);
    case DDD_ICON: return ReadIcon(c);
    case DDD_PAPERTYPE: return ReadPaperType(c);
    case DDD_GROUP: return ReadGroup(c);
    case DDD_FAVORITE: return ReadFavorite(c);
    case DDD_QUERY: return ReadQuery(c);
    case DDD_TRAYINDEX: return ReadTrayIndex(c);
    default: return DDD_ERR_ARG;
  }
}

}  // namespace

// Expects the holder's cursor at the start of the record, where DFILE_GotoData leaves it. On
// success the caller owns *out and frees it with DFREE_Record; on failure *out is null and the
// cursor stays where reading stopped. The main file is required even for a linked record, while
// linked may be null.
WORD DFILE_GetData(BOOL full, DDDFILE *holder, DDDFILE *main, DDDFILE *linked, WORD category, BYTE location,
                   void **out) {
  *out = nullptr;
  if (!holder || !main || category < DDD_DEVOPTION || category > DDD_TRAYINDEX) return DDD_ERR_ARG;
  void *rec = DALLOC_AllocData(category, holder);
  if (!rec) return DDD_ERR_NOMEM;
  Ctx c{holder, main, linked, full, rec};
  // Stands if the six-byte prefix does not fit in the file.
  WORD rc = DDD_ERR_ARG;
  if (const BYTE *p = DFILE_Take(holder, 6)) {  // the length, skipped, and the ID
    DDD_Head(rec)->id = le_Get16(p, 4);
    rc = ReadFields(c, category);
  }
  if (rc) {
    DFREE_Record(rec);
    return rc;
  }
  DDD_Head(rec)->location = location;
  *out = rec;
  return DDD_OK;
}
