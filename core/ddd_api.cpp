// The public operations of the model-file reader: opening and closing a
// main file with its linked file, the printer-information keys, records by
// category and by setting ID, and the accessors of the records.
#include <stdlib.h>
#include <strings.h>

#include <string>

#include "core/coreplat.h"
#include "core/ddd_internal.h"
#include "core/kvlib.h"
#include "win/windows.h"

namespace {

// Opens a main model file with the linked file it names, then finds data in the pair and turns it
// into records, copies or plain numbers. Lookups work by position: a DFILE_ call moves the read
// position of the file holding the data and later reads go on from there, so their order matters.
// Record numbers count from 1, items of a printer-information key from 0. Calls that look up a
// record by setting ID go through DDMIDtoCategory first. Results belong to the caller: records go
// back through ddd_Free or DFREE_Record, plain text and value blocks through free.
WORD Fail(void **out, WORD rc) {
  if (out) *out = nullptr;
  return rc;
}

// Converts a fixed-width text field that may fill its n bytes without a terminator, hence strnlen.
// An empty or unconvertible field gives an empty string, so null means only that memory ran out.
// The byte count includes the terminator: five units give 12.
LPWSTR AnsiField(const BYTE *p, size_t n, WORD *bytes) {
  size_t len = strnlen(reinterpret_cast<const char *>(p), n);
  int chars = len ? corePlat_AnsiToWide(CP_ACP, reinterpret_cast<const char *>(p), static_cast<int>(len), nullptr, 0) : 0;
  if (chars < 0) chars = 0;
  // The extra zeroed unit is the terminator, since the conversion is given a length that leaves
  // the terminator out.
  auto *w = static_cast<LPWSTR>(calloc(static_cast<size_t>(chars) + 1, sizeof(WCHAR)));
  if (!w) return nullptr;
  if (chars) corePlat_AnsiToWide(CP_ACP, reinterpret_cast<const char *>(p), static_cast<int>(len), w, chars);
  if (bytes) *bytes = static_cast<WORD>(chars * 2 + 2);
  return w;
}

// The block has at least 2 bytes and starts zeroed, so a zero length or a null source still gives
// a terminated empty string.
LPWSTR CopyW(LPCWSTR s, size_t bytes) {
  auto *w = static_cast<LPWSTR>(calloc(1, bytes < 2 ? 2 : bytes));
  if (w && s) memcpy(w, s, bytes);
  return w;
}

bool IsOption(WORD k) { return k == DDD_DEVOPTION || k == DDD_DOCOPTION; }
bool IsItem(WORD k) { return k == DDD_DEVITEM || k == DDD_DOCITEM; }
WORD ItemCategory(WORD optionKind) { return optionKind == DDD_DEVOPTION ? DDD_DEVITEM : DDD_DOCITEM; }

// Fills both handles or leaves both closed. How the bytes are obtained is passed in, so files on
// disk and images in memory share the same checks. A main file that names no linked file is a
// success with linked left unopened.
template <class F>
WORD OpenPair(DDDFILE *main, DDDFILE *linked, F openMain, LPCWSTR mainPath,
              WORD (*openLinked)(DDDFILE *, LPCWSTR, const void *, size_t), const void *limg, size_t lsize) {
  // Both handles are cleared before anything can fail, because the failure path below also hands
  // DFILE_CloseFileX a linked handle that was never opened.
  memset(main, 0, sizeof *main);
  memset(linked, 0, sizeof *linked);
  main->which = DDD_LOCATION_MAIN;
  linked->which = DDD_LOCATION_LINKED;
  WORD rc = openMain(main);
  if (rc) return rc;
  if (mainPath) {
    size_t n = std::char_traits<char16_t>::length(mainPath);
    // The stored path is cut to 259 units, which leaves the cleared last unit as its terminator.
    if (n >= 260) n = 259;
    memcpy(main->path, mainPath, n * sizeof(WCHAR));
  }
  if ((rc = local_initAccel(&main->res)) || (rc = ddd_VersionCheck(main))) {
    DFILE_CloseFileX(main);
    return rc;
  }
  LPWSTR name = AnsiField(main->image + DDD_OFF_LINKED, 64, nullptr);
  if (!name) {
    DFILE_CloseFileX(main);
    return DDD_ERR_NOMEM;
  }
  if (*name) {
    // The name comes from the file: a bare name beside the main file only.
    std::u16string path;
    // A name that is not bare leaves path empty, which the next test refuses with DDD_ERR_ARG.
    // With a main path of C:\m\a.ddd and the name b.ddd, the result is C:\m\b.ddd; without a
    // backslash the name stands alone.
    if (DFILE_IsBareFileName(name)) {
      std::u16string mp(main->path);
      size_t slash = mp.rfind(u'\\');
      path = (slash == std::u16string::npos ? std::u16string() : mp.substr(0, slash + 1)) + name;
    }
    rc = path.empty() || path.size() >= 260 ? DDD_ERR_ARG : openLinked(linked, path.c_str(), limg, lsize);
    if (!rc) {
      memcpy(linked->path, path.data(), path.size() * sizeof(WCHAR));
      // The linked file shares the main file's resources and points back to it. Both are set
      // before its version check, and the back pointer later lets a group be resolved from a value
      // in the linked file.
      linked->res = main->res;
      linked->main = main;
      rc = ddd_VersionCheck(linked);
    }
    // A main file whose linked file can't be used is not left open on its own.
    if (rc) {
      DFILE_CloseFileX(linked);
      DFILE_CloseFileX(main);
    }
  }
  free(name);
  // This process-wide version follows the last pair opened with success; a failed open leaves it
  // as it was.
  if (!rc) dwDACCESSSTATICPackedDDDFormatVersion = main->formatVersion;
  return rc;
}

WORD OpenLinkedFile(DDDFILE *f, LPCWSTR path, const void *, size_t) { return DFILE_OpenFileX(f, path); }
// The path is ignored, yet OpenPair has still checked the name. A main image that names a linked
// file fails when no linked image is given.
WORD OpenLinkedImage(DDDFILE *f, LPCWSTR, const void *img, size_t n) {
  return img ? DFILE_OpenImageX(f, img, n) : DDD_ERR_ARG;
}

}  // namespace

// ---- opening and closing ----------------------------------------------------------

WORD ddd_OpenFile(LPCWSTR path, void *reserved, DDDFILE *main, DDDFILE *linked) {
  if (!path || !main || !linked) return DDD_ERR_ARG;
  std::u16string p(path);
  size_t dot = p.rfind(u'.');
  // The dot must be followed by exactly three characters: x.ddd has size 5 and its dot at 1, which
  // gives the 4 expected here.
  if (dot == std::u16string::npos || p.size() - dot != 4) return DDD_ERR_ARG;
  for (int i = 0; i < 3; ++i) {
    char16_t c = p[dot + 1 + i];
    // Setting bit 0x20 turns an upper-case letter into lower case, so .DDD and .ddd both pass.
    if ((c | 0x20) != u"ddd"[i]) return DDD_ERR_ARG;
  }
  return OpenPair(main, linked, [&](DDDFILE *f) { return DFILE_OpenFileX(f, path); }, path, OpenLinkedFile,
                  nullptr, 0);
}

WORD ddd_OpenImage(const void *mainImage, size_t mainSize, const void *linkedImage, size_t linkedSize,
                   DDDFILE *main, DDDFILE *linked) {
  if (!mainImage || !main || !linked) return DDD_ERR_ARG;
  return OpenPair(main, linked, [&](DDDFILE *f) { return DFILE_OpenImageX(f, mainImage, mainSize); }, u"",
                  OpenLinkedImage, linkedImage, linkedSize);
}

WORD ddd_CloseFile(DDDFILE *main, DDDFILE *linked) {
  // Taken before the closing calls, which act on the same handles. A main file without an open
  // linked file is still closed, but the result is then DDD_ERR_ARG.
  BOOL both = main && linked && main->isOpen && linked->isOpen;
  if (linked) DFILE_CloseFileX(linked);
  if (main) DFILE_CloseFileX(main);
  return both ? DDD_OK : DDD_ERR_ARG;
}

WORD ddd_GetFileInfo(DDDFILE *f, DDD_FILEINFO_REC **out) {
  if (!out) return DDD_ERR_ARG;
  *out = nullptr;
  if (!f || !f->isOpen || f->size < DDD_HEADER_SIZE) return DDD_ERR_ARG;
  WORD major, minor, build;
  // The version text is parsed before anything is allocated, so a malformed one needs no clean-up.
  WORD rc = ddd_ParseVersionText(reinterpret_cast<const char *>(f->image + DDD_OFF_VERSION), 24, &major, &minor, &build);
  if (rc) return rc;
  auto *r = static_cast<DDD_FILEINFO_REC *>(DALLOC_AllocData(DDD_FILEINFO, f));
  if (!r) return DDD_ERR_NOMEM;
  struct {
    DWORD off;
    DDD_STRING *s;
  } fields[] = {{DDD_OFF_DESCRIPTION, &r->description}, {DDD_OFF_MODEL, &r->model}, {DDD_OFF_LINKED, &r->linked}};
  for (auto &fl : fields) {
    WORD bytes = 0;
    LPWSTR w = AnsiField(f->image + fl.off, 64, &bytes);
    // The record takes over the converted text, so w is not freed here; freeing the record gives
    // up the fields already taken.
    if (!w || DALLOC_TakeString(r, w, bytes, fl.s)) {
      DFREE_Record(r);
      return DDD_ERR_NOMEM;
    }
  }
  r->major = major;
  r->minor = minor;
  r->build = build;
  r->formatVersion = ddd_DecodeFormatVersion(f->image + DDD_OFF_FORMAT);
  r->h.location = f->which;
  *out = r;
  return DDD_OK;
}

// Takes the address of the caller's pointer and nulls it on success, so a second call gives
// DDD_ERR_ARG. Kind 0 means a plain malloc block, which has no head to read.
WORD ddd_Free(void *recordRef, WORD kind) {
  void **ref = static_cast<void **>(recordRef);
  if (!ref || !*ref) return DDD_ERR_ARG;
  if (kind == 0) {
    free(*ref);
  } else {
    WORD actual = DDD_Head(*ref)->kind;
    // A kind that doesn't match frees nothing and leaves the pointer as it was; DDD_KIND_ANY skips
    // the comparison.
    if (kind != DDD_KIND_ANY && kind != actual) return DDD_ERR_ARG;
    DFREE_Record(*ref);
  }
  *ref = nullptr;
  return DDD_OK;
}

// ---- printer information -------------------------------------------------------------

const DDD_KEYDEF *ddd_GotoPrinterInfoDef(DDDFILE *f, DWORD key) { return DFILE_GotoPrinterInfo(f, key); }

// A key that can't be read gives 0, the same as a key with no items.
WORD ddd_GetPrinterInfo_numOfItem(DDDFILE *f, DWORD key) {
  WORD n;
  return DFILE_KeyCount(f, key, &n, nullptr) ? 0 : n;
}

// Items of a key have a fixed size and are numbered from 0, and itemSize has to match what the key
// stores. The count is read first because it leaves the position at item 0.
WORD ddd_GetPrinterInfo_orderedItem(DDDFILE *f, DWORD key, WORD itemSize, WORD index, void *dst) {
  WORD count;
  if (!dst || !itemSize || DFILE_KeyCount(f, key, &count, nullptr)) return DDD_ERR_ARG;
  if (index >= count) return DDD_ERR_NOTFOUND;
  // Item 3 of 2-byte items lies 6 bytes on. The product is formed in 64 bits so that a large index
  // can't overflow.
  if (DFILE_Seek(f, static_cast<long long>(index) * itemSize, DFILE_SEEK_CUR)) return DDD_ERR_ARG;
  return DFILE_ReadFile(f, dst, itemSize);
}

// Builds the number low byte first: the bytes 34 12 give 0x1234, with the missing high bytes zero.
// A failed read and an item size above 4 also give 0.
DWORD ddd_GetPrinterInfo_orderedItem_Indirect(DDDFILE *f, DWORD key, WORD itemSize, WORD index) {
  BYTE b[4] = {};
  if (itemSize > 4 || ddd_GetPrinterInfo_orderedItem(f, key, itemSize, index, b)) return 0;
  return static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
         static_cast<DWORD>(b[3]) << 24;
}

WORD ddd_GetPrinterInfo_allItems(DDDFILE *f, DWORD key, WORD itemSize, WORD *count, void **block) {
  if (!count || !block || !itemSize) return DDD_ERR_ARG;
  *block = nullptr;
  *count = 0;
  WORD n;
  if (DFILE_KeyCount(f, key, &n, nullptr)) return DDD_ERR_ARG;
  // The product of two 16-bit numbers is at most 4294836225, so the cast to DWORD below loses
  // nothing.
  size_t bytes = static_cast<size_t>(n) * itemSize;
  const BYTE *p = DFILE_Take(f, static_cast<DWORD>(bytes));
  if (!p) return DDD_ERR_ARG;
  // One byte is asked for when there are no items, so that a null block can only mean a lack of
  // memory.
  void *b = malloc(bytes ? bytes : 1);
  if (!b) return DDD_ERR_NOMEM;
  memcpy(b, p, bytes);
  *block = b;
  *count = n;
  return DDD_OK;
}

WORD ddd_GetPrinterInfo_orderedString(DDDFILE *f, DWORD key, WORD index, LPWSTR *out) {
  if (!out) return DDD_ERR_ARG;
  // The old string is released first, so *out must be null or a malloc block when the call is
  // made, never an uninitialized pointer.
  free(*out);
  *out = nullptr;
  WORD count, len, bytes;
  if (DFILE_KeyCount(f, key, &count, nullptr) || index >= count) return DDD_ERR_ARG;
  // Strings vary in length, so the way to string 2 is to read and skip strings 0 and 1, each with
  // its 16-bit byte length in front.
  for (WORD i = 0; i < index; ++i)
    if (DFILE_ReadU16(f, &len) || DFILE_Seek(f, len, DFILE_SEEK_CUR)) return DDD_ERR_ARG;
  if (DFILE_ReadU16(f, &len)) return DDD_ERR_ARG;
  // A stored length of 0 gives an allocated empty string, which keeps it apart from the null of a
  // failure.
  if (len == 0) {
    *out = static_cast<LPWSTR>(calloc(1, sizeof(WCHAR)));
    return *out ? DDD_OK : DDD_ERR_NOMEM;
  }
  return DFILE_ReadNegativeString(f, len, out, &bytes);
}

LPWSTR ddd_GetPrinterInfo_orderedString_Indirect(DDDFILE *f, DWORD key, WORD index) {
  LPWSTR s = nullptr;
  return ddd_GetPrinterInfo_orderedString(f, key, index, &s) ? nullptr : s;
}

WORD ddd_GetDLLName(DDDFILE *f, WORD kind, LPWSTR *out) {
  if (!out) return DDD_ERR_ARG;
  // Kinds 0 to 5 each have a key of their own, 17 to 22, with one string read from it.
  if (kind <= 5) return ddd_GetPrinterInfo_orderedString(f, 17u + kind, 0, out);
  // Kinds 6 to 13 share key 36 and select one of its strings: kind 8 reads string 2.
  if (kind <= 13) return ddd_GetPrinterInfo_orderedString(f, 36, static_cast<WORD>(kind - 6), out);
  *out = nullptr;
  return DDD_ERR_ARG;
}

WORD ddd_GetRegistry(DDDFILE *f, WORD kind, LPWSTR *out) {
  if (!out) return DDD_ERR_ARG;
  if (kind > 1) {
    *out = nullptr;
    return DDD_ERR_ARG;
  }
  return ddd_GetPrinterInfo_orderedString(f, kind == 0 ? 30 : 33, 0, out);
}

// Copies the bitmap so that it can outlive the image record. The size is reported only with a
// block, so it is 0 when the copy fails.
static void *TakeBitmap(DDD_IMAGE_REC *img, DWORD *size) {
  void *b = img->bitmap ? malloc(img->bitmapSize) : nullptr;
  if (b) memcpy(b, img->bitmap, img->bitmapSize);
  if (size) *size = b ? img->bitmapSize : 0;
  return b;
}

void *ddd_GetPrinterLogoBitmap(DDDFILE *main, DDDFILE *linked, WORD *first, WORD *second, DWORD *size) {
  WORD id;
  if (size) *size = 0;
  // The image ID is the first 2-byte item of key 1. A key that can't be read gives no logo, and
  // first and second are then left unset.
  if (ddd_GetPrinterInfo_orderedItem(main, 1, 2, 0, &id)) return nullptr;
  void *rec;
  if (ddd_GetDataByIDX(TRUE, main, linked, DDD_IMAGE, id, 0, &rec)) return nullptr;
  auto *img = static_cast<DDD_IMAGE_REC *>(rec);
  if (first) *first = img->first;
  if (second) *second = img->second;
  void *b = TakeBitmap(img, size);
  ddd_Free(&rec, DDD_IMAGE);
  return b;
}

// ---- records by category ----------------------------------------------------------------

WORD ddd_GetNumOfData(DDDFILE *main, WORD category) {
  WORD n;
  return DFILE_GotoDataOffsetTable(main, category, &n) ? 0 : n;
}

WORD ddd_GetDataByIndexX(BOOL full, DDDFILE *main, DDDFILE *linked, WORD category, WORD index, void **out) {
  if (!out) return DDD_ERR_ARG;
  *out = nullptr;
  if (!main || index == 0) return DDD_ERR_ARG;
  DDDFILE *holder;
  BYTE loc;
  // The data may lie in either file: holder receives the file whose position is now at the record,
  // and DFILE_GetData builds the record from there.
  WORD rc = DFILE_GotoData(main, main, linked, category, index, &holder, &loc);
  return rc ? rc : DFILE_GetData(full, holder, main, linked, category, loc, out);
}

// The record of an item by ID, searched in the tables of `tables`.
static WORD ItemByID(BOOL full, DDDFILE *tables, DDDFILE *main, DDDFILE *linked, WORD category, WORD id, void **out) {
  DDDFILE *holder;
  BYTE loc;
  // The tables searched are passed apart from the main file because an option's item IDs are
  // looked up through the file that holds the option, which may be the linked one.
  WORD rc = DFILE_GotoDataByID(tables, main, linked, category, id, &holder, &loc);
  return rc ? Fail(out, rc) : DFILE_GetData(full, holder, main, linked, category, loc, out);
}

WORD ddd_GetDataByIDX(BOOL full, DDDFILE *main, DDDFILE *linked, WORD category, WORD id, WORD itemIndex,
                      void **out) {
  if (!out) return DDD_ERR_ARG;
  *out = nullptr;
  if (!main) return DDD_ERR_ARG;
  // An item index of 0 asks for the record itself, and for categories other than options the index
  // is ignored.
  if (!IsOption(category) || itemIndex == 0) return ItemByID(full, main, main, linked, category, id, out);
  // The n-th item of an option, found without building the option.
  DDDFILE *holder;
  BYTE loc;
  WORD rc = DFILE_GotoDataByID(main, main, linked, category, id, &holder, &loc);
  if (rc) return rc;
  WORD nameLen, count, itemId;
  // The 9 bytes skipped after the name are the 1 + 2 + 6 that ddma_GetDefaultPDEVSized steps
  // through one by one; both walks must change together when the layout does.
  if (DFILE_Seek(holder, 6, DFILE_SEEK_CUR) || DFILE_ReadU16(holder, &nameLen) ||
      DFILE_Seek(holder, nameLen + 9LL, DFILE_SEEK_CUR) || DFILE_ReadU16(holder, &count))
    return DDD_ERR_ARG;
  if (itemIndex > count) return DDD_ERR_NOTFOUND;
  // The IDs are 2 bytes each and numbered from 1, so item 3 is reached by skipping 4 bytes.
  if (DFILE_Seek(holder, 2LL * (itemIndex - 1), DFILE_SEEK_CUR) || DFILE_ReadU16(holder, &itemId))
    return DDD_ERR_ARG;
  return ItemByID(full, holder, main, linked, ItemCategory(category), itemId, out);
}

WORD ddd_GetItemDataByIndexX(BOOL full, BOOL useDefault, DDDFILE *main, DDDFILE *linked, const void *option,
                             WORD index, WORD *outKind, void **out) {
  if (outKind) *outKind = 0;
  if (!out) return DDD_ERR_ARG;
  *out = nullptr;
  if (!option || !IsOption(DDD_Head(option)->kind)) return DDD_ERR_ARG;
  auto *o = static_cast<const DDD_OPTION_REC *>(option);
  if (useDefault) {
    index = o->defaultItem;
    // An option without a usable default gives DDD_ERR_NOTFOUND, while an explicit index of 0 is
    // the caller's mistake and gives DDD_ERR_ARG.
    if (index == 0 || index > o->items.count) return DDD_ERR_NOTFOUND;
  } else if (index == 0) {
    return DDD_ERR_ARG;
  }
  if (index > o->items.count) return DDD_ERR_NOTFOUND;
  WORD cat = ItemCategory(o->h.kind);
  WORD rc = ItemByID(full, o->h.file, main, linked, cat, o->items.ids[index - 1], out);
  if (!rc && outKind) *outKind = cat;
  return rc;
}

// Gives a setting value as an array of elements, whether it holds the data itself or names a
// group. When owned is set, the cells are a calloc block that has to be freed.
WORD DFILE_ExpandGroupedDevmodeValues(DDDFILE *f, const DDD_VALUE *value, DDD_GROUPED *out) {
  if (!f || !value || !out) return DDD_ERR_ARG;
  *out = DDD_GROUPED{};
  // A value that is no group reference becomes an array of one element over its own bytes, or of
  // none when it is empty. Nothing is copied, so it lasts no longer than the value.
  if (value->type != DDD_TYPE_GROUPREF) {
    out->type = value->type;
    out->elemSize = value->size;
    out->count = value->size ? 1 : 0;
    out->elems = ddd_ValueBytes(value);
    return DDD_OK;
  }
  if (value->size < 2 || !value->ref) return DDD_ERR_ARG;
  const BYTE *p = static_cast<const BYTE *>(value->ref);
  // The group number is stored low byte first and counts from 1: the bytes 02 00 name the second
  // group.
  WORD index = static_cast<WORD>(p[0] | p[1] << 8);
  if (index == 0) return DDD_ERR_ARG;
  // The group lies in the same file as the value that names it.
  DDDFILE *pairMain = f->which == DDD_LOCATION_MAIN ? f : f->main;
  DDDFILE *pairLinked = f->which == DDD_LOCATION_MAIN ? nullptr : f;
  DDDFILE *holder;
  BYTE loc;
  WORD rc = DFILE_GotoData(f, pairMain, pairLinked, DDD_GROUP, index, &holder, &loc);
  if (rc) return rc;
  // The lookup may end in the other file of the pair; such a group is refused.
  if (holder != f) return DDD_ERR_ARG;
  void *rec;
  if ((rc = DFILE_GetData(FALSE, holder, pairMain ? pairMain : f, pairLinked, DDD_GROUP, loc, &rec))) return rc;
  auto *g = static_cast<DDD_GROUP_REC *>(rec);
  out->type = g->elemType;
  out->count = g->count;
  out->elemSize = g->elemSize;
  out->elems = g->elems;
  // Types 1 and 10 are widened to 4-byte cells whatever their stored size. An empty group is left
  // out because calloc for no elements may return null, which would look like a lack of memory.
  if ((g->elemType == 1 || g->elemType == 10) && g->count) {
    auto *cells = static_cast<DWORD *>(calloc(g->count, sizeof(DWORD)));
    if (!cells) {
      DFREE_Record(rec);
      return DDD_ERR_NOMEM;
    }
    for (WORD i = 0; i < g->count; ++i) {
      const BYTE *e = g->elems + static_cast<size_t>(i) * g->elemSize;
      if (g->elemType == 1) {
        // Only the first byte decides, and any non-zero value becomes 1.
        cells[i] = g->elemSize && e[0] ? 1 : 0;
      } else {
        BYTE b[4] = {};
        // At most 4 bytes are taken and shorter elements are padded with zeros: the bytes 34 12
        // become the cell 0x1234.
        memcpy(b, e, g->elemSize < 4 ? g->elemSize : 4);
        cells[i] = static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
                   static_cast<DWORD>(b[3]) << 24;
      }
    }
    out->elemSize = 4;
    out->elems = cells;
    out->owned = cells;
  }
  DFREE_Record(rec);
  return DDD_OK;
}

// ---- settings by setting ID -----------------------------------------------------------

WORD DDMIDtoCategory(WORD id, const void *value, WORD *category, WORD *recordId) {
  // An ID that no range below claims is a document option under its own number. The return value
  // is 1 in every case and is not a DDD_ error code.
  WORD cat = DDD_DOCOPTION, rec = id;
  WORD first = 0;
  // Two bytes are read whenever a value is given, even for IDs that make no use of it, so a value
  // must be at least that long.
  if (value) memcpy(&first, value, 2);
  if (id >= 0x1001 && id <= 0x1108) {
    cat = DDD_DEVOPTION;
  } else if (id == 0x0001 || id == 0x0103) {
    cat = DDD_FILEINFO;
  } else if (id >= 0x0112 && id <= 0x011D) {
    // These IDs share one option record per four settings: 0x0117 lies 5 past the start, 5 / 4 * 4
    // is 4, and the record is 0x0116.
    rec = static_cast<WORD>(0x0112 + (id - 0x0112) / 4 * 4);
  } else if (id == 0x8001 || id == 0x8002 || id == 0x8003 || id == 0x800B) {
    cat = id == 0x8001 ? DDD_PAPER : id == 0x8002 ? DDD_INTRAY : id == 0x8003 ? DDD_OUTTRAY : DDD_PAPERTYPE;
    // Here the value is itself the record ID, so without a value the ID is 0.
    rec = first;
  }
  if (category) *category = cat;
  if (recordId) *recordId = rec;
  return 1;
}

// Only the stored value has a known size; the caller's value must hold as many bytes as the type
// compares, and type 6 needs terminated text.
static bool ValueMatches(const DDD_VALUE &v, const void *want) {
  const void *have = ddd_ValueBytes(&v);
  // Type 9 matches anything, even a null value, so this test has to come before the null check.
  if (v.type == 9) return true;
  if (!have || !want) return false;
  switch (v.type) {
    case 2: case 3: return v.size >= 2 && memcmp(have, want, 2) == 0;
    case 8: return v.size >= 1 && memcmp(have, want, 1) == 0;
    case 6: return std::u16string(static_cast<LPCWSTR>(have)) == std::u16string(static_cast<LPCWSTR>(want));
    case 7: {
      if (v.size < 4) return false;
      float a, b;
      memcpy(&a, have, 4);
      memcpy(&b, want, 4);
      // Compared as numbers and not as bytes, so 0.0 equals -0.0 and a NaN matches nothing.
      return a == b;
    }
    case 1: case 4: case 5: case 10: return v.size >= 4 && memcmp(have, want, 4) == 0;
    default: return false;
  }
}

WORD ddma_GetItemDataByDEVMODE(BOOL full, DDDFILE *main, DDDFILE *linked, const void *option, const void *value,
                               WORD *outKind, void **out) {
  if (outKind) *outKind = 0;
  if (!out) return DDD_ERR_ARG;
  *out = nullptr;
  if (!option || !IsOption(DDD_Head(option)->kind)) return DDD_ERR_ARG;
  auto *o = static_cast<const DDD_OPTION_REC *>(option);
  WORD cat = ItemCategory(o->h.kind);
  for (WORD i = 0; i < o->items.count; ++i) {
    void *item;
    WORD rc = ItemByID(full, o->h.file, main, linked, cat, o->items.ids[i], &item);
    // One item that can't be read ends the search, even if a later one would have matched.
    if (rc) return rc;
    // The first match in list order wins, so an item of type 9 hides those listed after it.
    if (ValueMatches(static_cast<DDD_OPTITEM_REC *>(item)->value, value)) {
      *out = item;
      if (outKind) *outKind = cat;
      return DDD_OK;
    }
    DFREE_Record(item);
  }
  return DDD_ERR_NOTFOUND;
}

// What comes back depends on the setting and the value: the model name as a plain block with kind
// 0, the item of an option that matches the value, or the record itself. The caller needs outKind
// to know how to free it.
WORD ddma_GetDataX(BOOL full, DDDFILE *main, DDDFILE *linked, WORD settingId, const void *value, WORD *outKind,
                   void **out) {
  if (outKind) *outKind = 0;
  if (!main || !linked || !out) return Fail(out, DDD_ERR_ARG);
  *out = nullptr;
  WORD cat, rec;
  DDMIDtoCategory(settingId, value, &cat, &rec);
  if (cat == DDD_FILEINFO) {
    DDD_FILEINFO_REC *info;
    WORD rc = ddd_GetFileInfo(main, &info);
    if (rc) return rc;
    *out = CopyW(info->model.str, info->model.bytes);
    DFREE_Record(info);
    if (!*out) return DDD_ERR_NOMEM;
    if (outKind) *outKind = 0;  // a plain block
    return DDD_OK;
  }
  if (IsOption(cat) && value) {
    void *option;
    // The option is built in full whatever the caller asked for, as its item list is searched
    // next; the caller's flag applies to the item returned.
    WORD rc = ddd_GetDataByIDX(TRUE, main, linked, cat, rec, 0, &option);
    if (rc) return rc;
    rc = ddma_GetItemDataByDEVMODE(full, main, linked, option, value, outKind, out);
    DFREE_Record(option);
    return rc;
  }
  WORD rc = ddd_GetDataByIDX(full, main, linked, cat, rec, 0, out);
  if (!rc && outKind) *outKind = cat;
  return rc;
}

WORD ddma_GetItemDataX(BOOL full, DDDFILE *main, DDDFILE *linked, WORD settingId, WORD index, WORD *outKind,
                       void **out) {
  if (outKind) *outKind = 0;
  if (!main || !out) return Fail(out, DDD_ERR_ARG);
  *out = nullptr;
  WORD cat, rec;
  DDMIDtoCategory(settingId, nullptr, &cat, &rec);
  // Trays and papers are listed by their place in the whole category. Paper types are not among
  // them and end in DDD_ERR_NOTFOUND below.
  if (cat == DDD_INTRAY || cat == DDD_OUTTRAY || cat == DDD_PAPER) {
    WORD rc = ddd_GetDataByIndexX(full, main, linked, cat, index, out);
    if (!rc && outKind) *outKind = cat;
    return rc;
  }
  if (!IsOption(cat)) return DDD_ERR_NOTFOUND;
  // Index 0 must be stopped here: ddd_GetDataByIDX would take it as a request for the option
  // itself and the kind reported below would be wrong.
  if (index == 0) return DDD_ERR_ARG;
  // The sheets ask for every choice of an option in turn: the item's ID is
  // read from the option's list in place, the option is not built each time.
  WORD rc = ddd_GetDataByIDX(full, main, linked, cat, rec, index, out);
  // The record is an item, so its kind is the item category and not that of the option.
  if (!rc && outKind) *outKind = ItemCategory(cat);
  return rc;
}

// The name of a choice and the value choosing it stores.
static WORD NameAndValue(const void *record, LPWSTR *name, void **value, DWORD *valueSize, WORD *valueType) {
  *name = nullptr;
  *value = nullptr;
  *valueSize = 0;
  *valueType = 0;
  // On failure the outputs may already hold a block, so both callers free name and value whatever
  // the result.
  WORD kind = DDD_Head(record)->kind;
  const DDD_STRING *n;
  if (kind == DDD_INTRAY || kind == DDD_OUTTRAY) {
    n = &static_cast<const DDD_TRAY_REC *>(record)->name;
  } else if (kind == DDD_PAPER) {
    n = &static_cast<const DDD_PAPER_REC *>(record)->name;
  } else if (IsItem(kind)) {
    n = &static_cast<const DDD_OPTITEM_REC *>(record)->name;
  } else if (IsOption(kind)) {
    n = &static_cast<const DDD_OPTION_REC *>(record)->name;
  } else {
    return DDD_ERR_ARG;
  }
  if (n->str && !(*name = CopyW(n->str, n->bytes))) return DDD_ERR_NOMEM;
  // Choosing a tray or paper stores its record ID, given as a 2-byte value of type 3.
  if (kind == DDD_INTRAY || kind == DDD_OUTTRAY || kind == DDD_PAPER) {
    auto *w = static_cast<WORD *>(malloc(2));
    if (!w) return DDD_ERR_NOMEM;
    *w = DDD_Head(record)->id;
    *value = w;
    *valueSize = 2;
    *valueType = 3;
  } else if (IsItem(kind)) {
    const DDD_VALUE &v = static_cast<const DDD_OPTITEM_REC *>(record)->value;
    *valueType = v.type;
    // An item without value bytes keeps its type but has a null value and size 0. Options come
    // this far with a name only.
    if (const void *b = ddd_ValueBytes(&v)) {
      if (!(*value = malloc(v.size))) return DDD_ERR_NOMEM;
      memcpy(*value, b, v.size);
      *valueSize = v.size;
    }
  }
  return DDD_OK;
}

WORD ddma_GetNameAndDEVMODE(BOOL full, DDDFILE *main, DDDFILE *linked, WORD settingId, WORD index, LPWSTR *name,
                            void **value, WORD *valueType) {
  if (!name || !value || !valueType) return DDD_ERR_ARG;
  *name = nullptr;
  *value = nullptr;
  void *rec;
  WORD kind;
  WORD rc = ddma_GetItemDataX(full, main, linked, settingId, index, &kind, &rec);
  if (rc) return rc;
  DWORD size;
  rc = NameAndValue(rec, name, value, &size, valueType);
  DFREE_Record(rec);
  // NameAndValue may have made the name before running out of memory for the value, so both are
  // released and the caller sees only nulls.
  if (rc) {
    free(*name);
    free(*value);
    *name = nullptr;
    *value = nullptr;
  }
  return rc;
}

WORD ddma_GetNameFromDDD(DDDFILE *main, DDDFILE *linked, WORD settingId, const void *value, LPWSTR *name) {
  if (!name) return DDD_ERR_ARG;
  *name = nullptr;
  void *rec;
  WORD kind;
  WORD rc = ddma_GetDataX(FALSE, main, linked, settingId, value, &kind, &rec);
  if (rc) return rc;
  // Kind 0 is a block and not a record, so it passes to the caller as it is and must not reach
  // DFREE_Record.
  if (kind == 0) {  // the model name, already a copy
    *name = static_cast<LPWSTR>(rec);
    return DDD_OK;
  }
  LPCWSTR n = ddd_GetNameFromData(rec);
  if (n) *name = CopyW(n, (std::char_traits<char16_t>::length(n) + 1) * 2);
  DFREE_Record(rec);
  return n ? (*name ? DDD_OK : DDD_ERR_NOMEM) : DDD_ERR_ARG;
}

// Follows an item to the record it names by category and ID. The item index passed is 0, so a
// target that is an option comes back whole and not as one of its items.
WORD ddma_GetRefDataX(BOOL full, DDDFILE *main, DDDFILE *linked, const void *item, WORD *outKind, void **out) {
  if (outKind) *outKind = 0;
  if (!out) return DDD_ERR_ARG;
  *out = nullptr;
  if (!item || !IsItem(DDD_Head(item)->kind)) return DDD_ERR_ARG;
  auto *it = static_cast<const DDD_OPTITEM_REC *>(item);
  WORD rc = ddd_GetDataByIDX(full, main, linked, it->targetCategory, it->target, 0, out);
  if (!rc && outKind) *outKind = it->targetCategory;
  return rc;
}

namespace {

// Paper defaults that follow the user's locale where the model asks for it.
void ApplyLocaleDefault(DDDFILE *main, WORD settingId, BYTE *value, size_t size) {
  constexpr BYTE kUnknown = 254;
  // The size is that of the stored value, so a value too short for the override is left alone.
  if (settingId == 0x0008 && size >= 2) {
    // Both must hold: the model offers the capability and the letter flag is 1. Otherwise the
    // model's own default stays.
    if (kvLib_CheckCapability_Indirect(main, 0xFFFF0000u + 22) && driver_get_letter_flag(1) == 1) {
      const WORD letter = 1;
      memcpy(value, &letter, 2);
    }
  } else if (settingId == 0x1104 && size >= 1) {
    BYTE g = kvlib_GetPaperSizeGroupDefault();
    // 254 means the locale gives no answer, and the default read from the model then stands.
    if (kvLib_CheckCapability_Indirect(main, 0xFFFF0020u) && g != kUnknown) value[0] = g;
  } else if (settingId == 0x1106 && size >= 1) {
    BYTE k = kvlib_Get8K16KDefault();
    if (kvLib_CheckCapability_Indirect(main, 0xFFFF0021u) && k != kUnknown) value[0] = k;
  }
}

}  // namespace

WORD ddma_GetDefaultPDEV(DDDFILE *main, DDDFILE *linked, WORD settingId, void **value, WORD *valueType) {
  WORD stored;
  return ddma_GetDefaultPDEVSized(main, linked, settingId, value, valueType, &stored);
}

// Reads the default straight from the file, from the option to its default item to that item's
// value, without building either record. The block returned is the caller's to free, and
// storedSize tells how much of it came from the file.
WORD ddma_GetDefaultPDEVSized(DDDFILE *main, DDDFILE *linked, WORD settingId, void **value, WORD *valueType,
                              WORD *storedSize) {
  if (!main || !value || !valueType || !storedSize) return DDD_ERR_ARG;
  *value = nullptr;
  *valueType = 0;
  *storedSize = 0;
  WORD cat, rec;
  DDMIDtoCategory(settingId, nullptr, &cat, &rec);
  if (!IsOption(cat)) return DDD_ERR_ARG;
  // Setting ID 0 falls through to the document options and would otherwise be looked up as record
  // 0.
  if (rec == 0) return DDD_ERR_NOTFOUND;
  DDDFILE *h;
  BYTE loc;
  WORD rc = DFILE_GotoDataByID(main, main, linked, cat, rec, &h, &loc);
  if (rc) return rc;
  WORD len, pos, count, itemId;
  // The steps are relative: past the fixed part and the name to the default's position, then past
  // 6 more bytes to the item count, which leaves the position at the first item ID.
  if (DFILE_Seek(h, 6, DFILE_SEEK_CUR) || DFILE_ReadU16(h, &len) || DFILE_Seek(h, len + 1LL, DFILE_SEEK_CUR) ||
      DFILE_ReadU16(h, &pos) || DFILE_Seek(h, 6, DFILE_SEEK_CUR) || DFILE_ReadU16(h, &count))
    return DDD_ERR_ARG;
  // The position counts from 1, so with three items 1 to 3 are valid and 3 skips two IDs, or 4
  // bytes.
  if (pos == 0 || pos > count) return DDD_ERR_ARG;
  if (DFILE_Seek(h, 2LL * (pos - 1), DFILE_SEEK_CUR) || DFILE_ReadU16(h, &itemId)) return DDD_ERR_ARG;
  DDDFILE *ih;
  if ((rc = DFILE_GotoDataByID(h, main, linked, ItemCategory(cat), itemId, &ih, &loc))) return rc;
  DWORD l1, l2;
  // Two blocks with 32-bit lengths stand between the item's name and its value, and both have to
  // be skipped to reach it.
  if (DFILE_Seek(ih, 6, DFILE_SEEK_CUR) || DFILE_ReadU16(ih, &len) || DFILE_Seek(ih, len + 6LL, DFILE_SEEK_CUR) ||
      DFILE_ReadU32(ih, &l1) || DFILE_Seek(ih, l1, DFILE_SEEK_CUR) || DFILE_ReadU32(ih, &l2) ||
      DFILE_Seek(ih, l2, DFILE_SEEK_CUR))
    return DDD_ERR_ARG;
  // A scratch record holds the value while it is read.
  void *scratch = DALLOC_AllocData(DDD_PRINTERINFO, ih);
  if (!scratch) return DDD_ERR_NOMEM;
  DDD_VALUE v;
  rc = DFILE_ReadValue(ih, scratch, &v);
  if (!rc) {
    const void *b = ddd_ValueBytes(&v);
    // Values may be stored shorter than their type (a group reference in
    // 2 bytes, or none at all): the padding reads as zero, never as heap.
    void *copy = calloc(size_t(v.size < 4 ? 4 : v.size) + 2, 1);
    if (!copy) {
      rc = DDD_ERR_NOMEM;
    } else {
      if (b) memcpy(copy, b, v.size);
      // Comes after the copy, or the stored default would overwrite the locale's choice. With a
      // stored size of 0 nothing is changed, although the block has room.
      ApplyLocaleDefault(main, settingId, static_cast<BYTE *>(copy), v.size);
      *value = copy;
      *valueType = v.type;
      *storedSize = static_cast<WORD>(v.size);
    }
  }
  DFREE_Record(scratch);
  return rc;
}

// Answers 1 unless the mask in key 12 has the setting's bit set; a setting outside the range and a
// mask that can't be read also give 1.
WORD ddma_IsDefaultOption(DDDFILE *main, DDDFILE *linked, WORD settingId) {
  if (settingId < 0x1001 || settingId > 0x1020) return 1;
  BYTE b[4];
  if (ddd_GetPrinterInfo_orderedItem(main, 12, 4, 0, b)) return 1;
  DWORD mask = static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
               static_cast<DWORD>(b[3]) << 24;
  // The range checked above is 32 IDs wide, so the shift stays within 0 to 31: 0x1003 tests bit 2.
  return (mask >> (settingId - 0x1001)) & 1 ? 0 : 1;
}

WORD ddma_GetIconData(DDDFILE *main, DDDFILE *linked, const void *record, DDD_RAWICON **out) {
  if (!out) return DDD_ERR_ARG;
  *out = nullptr;
  if (!record) return DDD_ERR_ARG;
  WORD kind = DDD_Head(record)->kind, icon;
  if (IsOption(kind)) {
    icon = static_cast<const DDD_OPTION_REC *>(record)->icon;
  } else if (IsItem(kind)) {
    icon = static_cast<const DDD_OPTITEM_REC *>(record)->icon;
  } else {
    return DDD_ERR_ARG;
  }
  // An icon number of 0 means there is none. ddma_GetGUIData relies on this code to tell a missing
  // icon from a real failure.
  if (icon == 0) return DDD_ERR_NOTFOUND;
  void *rec;
  WORD rc = ddd_GetDataByIDX(TRUE, main, linked, DDD_ICON, icon, 0, &rec);
  if (rc) return rc;
  const DDD_RAWICON *src = static_cast<DDD_ICON_REC *>(rec)->raw;
  // The icon is copied into a record of its own, so that the one it was read from can be freed
  // before returning.
  auto *raw = static_cast<DDD_RAWICON *>(DALLOC_AllocData(DDD_KIND_RAWICON, src->h.file));
  BYTE *data = raw ? static_cast<BYTE *>(DALLOC_Block(raw, src->size)) : nullptr;
  if (!data) {
    DFREE_Record(raw);
    DFREE_Record(rec);
    return DDD_ERR_NOMEM;
  }
  memcpy(data, src->data, src->size);
  raw->size = src->size;
  raw->data = data;
  raw->h.id = icon;
  DFREE_Record(rec);
  *out = raw;
  return DDD_OK;
}

// Gathers name, value and icon in one record that owns all its parts, so freeing it frees
// everything. Index 0 describes the setting itself, and higher ones its choices.
WORD ddma_GetGUIData(DDDFILE *main, DDDFILE *linked, WORD settingId, WORD index, DDD_GUIDATA_REC **out) {
  if (!out) return DDD_ERR_ARG;
  *out = nullptr;
  void *rec;
  WORD kind;
  WORD rc = index ? ddma_GetItemDataX(FALSE, main, linked, settingId, index, &kind, &rec)
                  : ddma_GetDataX(FALSE, main, linked, settingId, nullptr, &kind, &rec);
  if (rc) return rc;
  // The model name is a plain block with no record head, so it is freed as one and refused.
  if (kind == 0) {
    free(rec);
    return DDD_ERR_ARG;
  }
  auto *g = static_cast<DDD_GUIDATA_REC *>(DALLOC_AllocData(DDD_KIND_GUIDATA, DDD_Head(rec)->file));
  LPWSTR name = nullptr;
  void *value = nullptr;
  rc = g ? NameAndValue(rec, &name, &value, &g->valueSize, &g->valueType) : DDD_ERR_NOMEM;
  if (!rc && name) {
    rc = DALLOC_TakeString(g, name, static_cast<WORD>((std::char_traits<char16_t>::length(name) + 1) * 2), &g->name);
    // The record has taken the name over, also when the call failed; clearing it keeps the free
    // below from releasing it twice.
    name = nullptr;
  }
  if (!rc && value) {
    g->value = DALLOC_Block(g, g->valueSize);
    if (g->value) memcpy(g->value, value, g->valueSize);
    else rc = DDD_ERR_NOMEM;
  }
  // Reached on success and failure alike, which also clears up what NameAndValue left behind when
  // it stopped halfway.
  free(name);
  free(value);
  if (!rc && (IsOption(kind) || IsItem(kind))) {
    DDD_RAWICON *icon;
    WORD irc = ddma_GetIconData(main, linked, rec, &icon);
    if (irc == DDD_OK) {
      BYTE *data = static_cast<BYTE *>(DALLOC_Block(g, icon->size));
      g->icon = static_cast<DDD_RAWICON *>(DALLOC_Block(g, sizeof(DDD_RAWICON)));
      if (data && g->icon) {
        memcpy(data, icon->data, icon->size);
        *g->icon = *icon;
        // The structure copy also copied the source's block list and data pointer. Both belong to
        // the icon record freed below, so the list is cleared and the data pointed at the copy
        // owned by g.
        g->icon->h.blocks = nullptr;
        g->icon->data = data;
      } else {
        rc = DDD_ERR_NOMEM;
      }
      DFREE_Record(icon);
    } else if (irc != DDD_ERR_NOTFOUND) {
      rc = irc;
    }
  }
  g && (g->h.id = DDD_Head(rec)->id);
  DFREE_Record(rec);
  if (rc) {
    DFREE_Record(g);
    return rc;
  }
  *out = g;
  return DDD_OK;
}
