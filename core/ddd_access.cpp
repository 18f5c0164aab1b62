// The small accessors over the records of the model-file reader. Optional
// fields are reported by the format version of the file the record came
// from, so that one process can serve models of different versions.
#include <stdlib.h>

#include "core/ddd_internal.h"

namespace {

// Answers field queries on an untyped record pointer by reading the kind in its common head before
// casting to the matching record type. A null record counts as kind 0, so it meets the same
// refusal as a record of the wrong kind: an error code, a null pointer, a zero or a zeroed point.
// Fields tied to a format add a version test against the file the head points to. Lists are
// numbered from 1. Pointers come straight from the record, which must outlive them; the image
// lookup alone builds another record and hands out a block of its own.
WORD KindOf(const void *r) { return r ? DDD_Head(r)->kind : 0; }
// Needs a non-null record, so callers test the kind first. A record with no file counts as version
// 0, the lowest there is.
DWORD FmtOf(const void *r) { return DDD_Head(r)->file ? DDD_Head(r)->file->formatVersion : 0; }
bool IsTray(const void *r) { return KindOf(r) == DDD_INTRAY || KindOf(r) == DDD_OUTTRAY; }

// With three entries, n 3 reads ids[2], n 4 gives DDD_ERR_NOTFOUND and n 0 is an argument error.
// The output is left untouched on failure.
WORD NthRef(const DDD_REFLIST &l, WORD n, WORD *id) {
  if (!id || n == 0) return DDD_ERR_ARG;
  if (n > l.count) return DDD_ERR_NOTFOUND;
  *id = l.ids[n - 1];
  return DDD_OK;
}

WORD NthString(const DDD_STRLIST &l, WORD n, LPCWSTR *s) {
  if (!s || n == 0) return DDD_ERR_ARG;
  if (n > l.count) return DDD_ERR_NOTFOUND;
  *s = l.strs[n - 1].str;
  return DDD_OK;
}

// Lets ddd_GetNumOfDataEx and ddd_GetDataEx serve fonts and queries alike; null means the kind
// carries no value list.
const DDD_VALUELIST *Values(const void *r) {
  if (KindOf(r) == DDD_FONT) return &static_cast<const DDD_FONT_REC *>(r)->values;
  if (KindOf(r) == DDD_QUERY) return &static_cast<const DDD_QUERY_REC *>(r)->values;
  return nullptr;
}

}  // namespace

// Kinds without a case here, paper types among them, give null, which ddma_GetNameFromDDD turns
// into DDD_ERR_ARG. The text lives with the record, so that function copies it before freeing the
// record.
LPCWSTR ddd_GetNameFromData(const void *r) {
  switch (KindOf(r)) {
    case DDD_DEVOPTION: case DDD_DOCOPTION: return static_cast<const DDD_OPTION_REC *>(r)->name.str;
    case DDD_INTRAY: case DDD_OUTTRAY: return static_cast<const DDD_TRAY_REC *>(r)->name.str;
    case DDD_PAPER: return static_cast<const DDD_PAPER_REC *>(r)->name.str;
    case DDD_FONT: return static_cast<const DDD_FONT_REC *>(r)->name.str;
    case DDD_DEVITEM: case DDD_DOCITEM: return static_cast<const DDD_OPTITEM_REC *>(r)->name.str;
    default: return nullptr;
  }
}

// The flag is cleared before the kind is looked at, so a refusal leaves 0 behind. Papers and ZJCL
// records share one version threshold, while fonts and queries each have their own.
WORD ddd_GetAdditionalFlag(const void *r, WORD *flag) {
  if (!flag) return DDD_ERR_ARG;
  *flag = 0;
  switch (KindOf(r)) {
    case DDD_PAPER:
      if (FmtOf(r) < DDD_FMT_FLAG) return DDD_ERR_ARG;
      *flag = static_cast<const DDD_PAPER_REC *>(r)->additionalFlag;
      return DDD_OK;
    case DDD_ZJCL:
      if (FmtOf(r) < DDD_FMT_FLAG) return DDD_ERR_ARG;
      *flag = static_cast<const DDD_ZJCL_REC *>(r)->flag;
      return DDD_OK;
    case DDD_FONT:
      if (FmtOf(r) < DDD_FMT_FONTFLAG) return DDD_ERR_ARG;
      *flag = static_cast<const DDD_FONT_REC *>(r)->additionalFlag;
      return DDD_OK;
    case DDD_QUERY:
      if (FmtOf(r) < DDD_FMT_QUERYFLAG) return DDD_ERR_ARG;
      *flag = static_cast<const DDD_QUERY_REC *>(r)->additionalFlag;
      return DDD_OK;
    default: return DDD_ERR_ARG;
  }
}

// The bitmap handed back is a malloc block of the caller's. When the image can't be found, x and y
// keep their old values.
WORD ddd_GetImageFromImageCondition(DDDFILE *main, DDDFILE *linked, const void *r, WORD *x, WORD *y, void **bitmap,
                                    DWORD *size) {
  if (!bitmap) return DDD_ERR_ARG;
  *bitmap = nullptr;
  if (size) *size = 0;
  if (KindOf(r) != DDD_IMAGECOND) return DDD_ERR_ARG;
  auto *c = static_cast<const DDD_IMAGECOND_REC *>(r);
  void *rec;
  WORD rc = ddd_GetDataByIDX(TRUE, main, linked, DDD_IMAGE, c->placement.image, 0, &rec);
  if (rc) return rc;
  auto *img = static_cast<DDD_IMAGE_REC *>(rec);
  // An image with no bytes is still a success: the bitmap stays null and the size 0, so callers
  // must test the pointer as well as the return code.
  if (img->bitmapSize) {
    *bitmap = malloc(img->bitmapSize);
    if (!*bitmap) rc = DDD_ERR_NOMEM;
    else {
      memcpy(*bitmap, img->bitmap, img->bitmapSize);
      if (size) *size = img->bitmapSize;
    }
  }
  if (x) *x = c->placement.x;
  if (y) *y = c->placement.y;
  // The image record can go now because its bytes have been copied. After DDD_ERR_NOMEM the
  // position has been stored all the same.
  ddd_Free(&rec, DDD_IMAGE);
  return rc;
}

// The zeroed point returned for a record that is no tray can't be told from a stored limit of
// zero.
DDD_POINT ddd_GetTrayLowerPaper(const void *r) {
  return IsTray(r) ? static_cast<const DDD_TRAY_REC *>(r)->lower : DDD_POINT{};
}
DDD_POINT ddd_GetTrayUpperPaper(const void *r) {
  return IsTray(r) ? static_cast<const DDD_TRAY_REC *>(r)->upper : DDD_POINT{};
}

WORD ddd_GetAcceptablePaperID(const void *r, WORD n, WORD *id) {
  return IsTray(r) ? NthRef(static_cast<const DDD_TRAY_REC *>(r)->papers, n, id) : DDD_ERR_ARG;
}
WORD ddd_GetAcceptableFeedID(const void *r, WORD n, WORD *id) {
  return IsTray(r) ? NthRef(static_cast<const DDD_TRAY_REC *>(r)->feeds, n, id) : DDD_ERR_ARG;
}

// Null stands both for a missing record and for one of another kind, so the paper accessors need a
// single test.
static const DDD_PAPER_REC *Paper(const void *r) {
  return KindOf(r) == DDD_PAPER ? static_cast<const DDD_PAPER_REC *>(r) : nullptr;
}
DDD_POINT ddd_GetPaperLower(const void *r) { return Paper(r) ? Paper(r)->lower : DDD_POINT{}; }
DDD_POINT ddd_GetPaperUpper(const void *r) { return Paper(r) ? Paper(r)->upper : DDD_POINT{}; }
DDD_POINT ddd_GetImageableSizeLower(const void *r) { return Paper(r) ? Paper(r)->imageableLower : DDD_POINT{}; }
DDD_POINT ddd_GetImageableSizeUpper(const void *r) { return Paper(r) ? Paper(r)->imageableUpper : DDD_POINT{}; }

// Both corners are required, and neither is written unless the call succeeds.
WORD ddd_GetMarginDefault(const void *r, DDD_POINT *lt, DDD_POINT *rb) {
  if (!Paper(r) || !lt || !rb) return DDD_ERR_ARG;
  *lt = Paper(r)->marginLT;
  *rb = Paper(r)->marginRB;
  return DDD_OK;
}

WORD ddd_GetPortraitArg(const void *r) { return Paper(r) ? Paper(r)->portraitArg : 0; }

WORD ddd_GetPaperDuplexAvailability(const void *r, BYTE *duplex, DDD_POINT *lower, DDD_POINT *upper) {
  // The order of the tests matters: FmtOf reads through the record, so Paper must have accepted it
  // first. The two size limits are optional outputs, the duplex byte is not.
  if (!Paper(r) || !duplex || FmtOf(r) < DDD_FMT_DUPLEX) return DDD_ERR_ARG;
  *duplex = Paper(r)->duplex;
  if (lower) *lower = Paper(r)->duplexLower;
  if (upper) *upper = Paper(r)->duplexUpper;
  return DDD_OK;
}

WORD ddd_GetSubstFontName(const void *r, WORD n, LPCWSTR *name) {
  if (KindOf(r) != DDD_FONT) return DDD_ERR_ARG;
  return NthString(static_cast<const DDD_FONT_REC *>(r)->substitutes, n, name);
}

const BYTE *ddd_GetXFMData(const void *r) {
  return KindOf(r) == DDD_FONT ? static_cast<const DDD_FONT_REC *>(r)->metrics : nullptr;
}

DWORD ddd_GetXFMSize(const void *r) {
  return KindOf(r) == DDD_FONT ? static_cast<const DDD_FONT_REC *>(r)->metricsSize : 0;
}

WORD ddd_GetNumOfDataEx(const void *r, WORD *count) {
  const DDD_VALUELIST *l = Values(r);
  if (!l || !count) return DDD_ERR_ARG;
  *count = l->count;
  return DDD_OK;
}

// Size, type and value may each be null when the caller doesn't want them, so a call with none of
// them just checks that entry n exists.
WORD ddd_GetDataEx(const void *r, WORD n, WORD *size, WORD *type, const void **value) {
  const DDD_VALUELIST *l = Values(r);
  if (!l || n == 0) return DDD_ERR_ARG;
  if (n > l->count) return DDD_ERR_NOTFOUND;
  const DDD_VALUE &v = l->values[n - 1];
  if (size) *size = v.size;
  if (type) *type = v.type;
  if (value) *value = ddd_ValueBytes(&v);
  return DDD_OK;
}

LPCWSTR ddd_GetZJCLCommand(const void *r) {
  return KindOf(r) == DDD_ZJCL ? static_cast<const DDD_ZJCL_REC *>(r)->command.str : nullptr;
}
LPCWSTR ddd_GetZJCLArgument(const void *r) {
  return KindOf(r) == DDD_ZJCL ? static_cast<const DDD_ZJCL_REC *>(r)->argument.str : nullptr;
}

WORD ddd_GetPaperTypeDuplexAvailability(const void *r, BYTE *duplex) {
  if (KindOf(r) != DDD_PAPERTYPE || !duplex || FmtOf(r) < DDD_FMT_DUPLEX) return DDD_ERR_ARG;
  *duplex = static_cast<const DDD_PAPERTYPE_REC *>(r)->duplex;
  return DDD_OK;
}

WORD ddd_GetFavoriteSettingNum(const void *r, WORD *count) {
  if (KindOf(r) != DDD_FAVORITE || !count || FmtOf(r) < DDD_FMT_FAVORITE) return DDD_ERR_ARG;
  *count = static_cast<const DDD_FAVORITE_REC *>(r)->count;
  return DDD_OK;
}

// Valid numbers run from 1 to the count given by ddd_GetFavoriteSettingNum: with two settings, n 2
// reads settings[1] and n 3 gives DDD_ERR_NOTFOUND.
WORD ddd_GetFavoriteSetting(const void *r, WORD n, WORD *id, WORD *size, WORD *type, const void **value) {
  if (KindOf(r) != DDD_FAVORITE || FmtOf(r) < DDD_FMT_FAVORITE || n == 0) return DDD_ERR_ARG;
  auto *f = static_cast<const DDD_FAVORITE_REC *>(r);
  if (n > f->count) return DDD_ERR_NOTFOUND;
  const DDD_FAVSETTING &s = f->settings[n - 1];
  if (id) *id = s.settingId;
  if (size) *size = s.value.size;
  if (type) *type = s.value.type;
  if (value) *value = ddd_ValueBytes(&s.value);
  return DDD_OK;
}

WORD ddd_GetQueryString(const void *r, WORD n, LPCWSTR *s) {
  if (KindOf(r) != DDD_QUERY) return DDD_ERR_ARG;
  return NthString(static_cast<const DDD_QUERY_REC *>(r)->queries, n, s);
}

// Only input trays answer here, although output trays use the same record type and the other tray
// accessors take both.
WORD ddd_GetTrayVRDArg(const void *r, WORD *arg) {
  if (KindOf(r) != DDD_INTRAY || !arg) return DDD_ERR_ARG;
  *arg = static_cast<const DDD_TRAY_REC *>(r)->trayArg;
  return DDD_OK;
}

WORD ddd_GetTrayDuplexAvailability(const void *r, BYTE *duplex) {
  if (!IsTray(r) || !duplex || FmtOf(r) < DDD_FMT_DUPLEX) return DDD_ERR_ARG;
  *duplex = static_cast<const DDD_TRAY_REC *>(r)->duplex;
  return DDD_OK;
}
