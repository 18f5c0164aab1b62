// The model-file handle and its queries.
#include "cddd.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "ddm_types.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace {

void Clear(WORD *err) {
  if (err) *err = CDDD_OK;
}

// The result is 0 so that a query returning int can set its error and leave in one statement.
int Fail(WORD *err, WORD code) {
  if (err) *err = code;
  return 0;
}

// The pre-configuration is not asked for, since a handle may have none.
bool Usable(PFINFO f) { return f && f->main && f->linked; }

// The record's own ID and lower size, whatever kind of paper-bearing record it is.
bool PaperLower(const DDD_PAPER_REC *p, WORD *w, WORD *l) {
  if (!p) return false;
  DDD_POINT lo = ddd_GetPaperLower(p);
  *w = lo.x;
  *l = lo.y;
  return true;
}

}  // namespace

LPWSTR cddd_CopyString(LPCWSTR s) {
  // A missing string and a failed allocation both give null, so callers look at the source string
  // to tell the two apart.
  if (!s) return nullptr;
  // Counts 16-bit units and includes the NUL, so the memcpy below ends the copy as well.
  size_t n = std::char_traits<char16_t>::length(s) + 1;
  auto *p = static_cast<LPWSTR>(malloc(n * sizeof(WCHAR)));
  if (p) memcpy(p, s, n * sizeof(WCHAR));
  return p;
}

void cdddErrSet(WORD status, WORD *err) {
  if (!err) return;
  *err = status == DDD_OK ? CDDD_OK
         : status == DDD_ERR_NOTFOUND ? CDDD_ERR_NOTFOUND
         : status == DDD_ERR_NOMEM   ? CDDD_ERR_NOMEM
                                     : CDDD_ERR_FAIL;
}

PFINFO cdddAllocFinfo(void) {
  // Zeroed memory matters here: if an allocation below fails, cddd_HandleFree sees null pointers
  // for whatever was not reached.
  auto *f = static_cast<PFINFO>(calloc(1, sizeof(FINFO)));
  if (!f) return nullptr;
  f->main = static_cast<DDDFILE *>(calloc(1, sizeof(DDDFILE)));
  f->linked = static_cast<DDDFILE *>(calloc(1, sizeof(DDDFILE)));
  if (!f->main || !f->linked) {
    cddd_HandleFree(f);
    return nullptr;
  }
  return f;
}

void cddd_HandleFree(PFINFO f) {
  if (!f) return;
  // Only memory is released for the two model files; cddd_Close has to run ddd_CloseFile before it
  // comes here.
  free(f->main);
  free(f->linked);
  if (f->preconfig) PreConfig_CloseFileEx(f->preconfig);  // none in kernel mode
  free(f);
}

int cddd_Close(PFINFO f) {
  if (!f) return 0;
  // What closing would have said, before the handle is another caller's.
  const int both = Usable(f) && f->main->isOpen && f->linked->isOpen ? 1 : 0;
  // A handle taken back is neither closed nor freed here, and must not be touched after this call.
  if (cdddReturnHandle(f)) return both;
  // A handle without both files skips the close and reports 0, but is still freed below.
  WORD rc = Usable(f) ? ddd_CloseFile(f->main, f->linked) : DDD_ERR_ARG;
  cddd_HandleFree(f);
  return rc == DDD_OK ? 1 : 0;
}

int cdddGetDefaultDataInfo(PFINFO f, WORD id, ULONG_PTR *value, WORD *type, WORD *err) {
  Clear(err);
  if (!Usable(f) || !value || !type) return Fail(err, CDDD_ERR_FAIL);
  void *block = nullptr;
  WORD t = 0, stored = 0;
  WORD rc = ddma_GetDefaultPDEVSized(f->main, f->linked, id, &block, &t, &stored);
  if (rc != DDD_OK) {
    cdddErrSet(rc, err);
    return 0;
  }
  // A string is handed over as the block itself; any other type is copied into the cell and its
  // block freed here.
  if (t == DDM_TYPE_STRING) {
    *value = reinterpret_cast<ULONG_PTR>(block);  // the caller frees it
  } else {
    // What the model stores, at most as wide as the type, widened to 32
    // bits: signed types by their sign, the others with zeros.
    size_t n = t == DDM_TYPE_SHORT || t == DDM_TYPE_WORD ? 2 : t == DDM_TYPE_BYTE ? 1 : 4;
    // The model may store fewer bytes than the type has; copying the full width would read past
    // what it stored.
    if (stored < n) n = stored;
    // Starting from zero gives the unsigned types their zero extension, as the copy fills only the
    // low bytes.
    DWORD v = 0;
    memcpy(&v, block, n);
    // A two-byte 0xFFFE has bit 15 set and becomes 0xFFFFFFFE, that is -2. The limits on n keep
    // both shifts within the 32 bits: 0 would shift by -1 and 4 by 32.
    if ((t == DDM_TYPE_SHORT || t == DDM_TYPE_LONG) && n > 0 && n < 4 && (v >> (8 * n - 1)) & 1)
      v |= ~DWORD(0) << (8 * n);
    *value = v;
    free(block);
  }
  *type = t;
  return 1;
}

int cdddGetDefaultDataFree(ULONG_PTR value, WORD type) {
  if (!value) return 0;
  // Only strings own memory, so the type must be the one delivered with the value; freeing a
  // number as a pointer would corrupt the heap.
  if (type == DDM_TYPE_STRING) free(reinterpret_cast<void *>(value));
  return 1;
}

int cdddGetSelectItemInfo(PFINFO f, WORD id, WORD *display, LONG *count, LPCWSTR *name, void **record, WORD *err) {
  Clear(err);
  // Cleared before any check, so that after a failure the caller holds null, which
  // cdddSelectItemInfoFree ignores.
  if (record) *record = nullptr;
  if (!Usable(f) || !record) return Fail(err, CDDD_ERR_FAIL);
  void *rec = nullptr;
  WORD kind = 0;
  WORD rc = ddma_GetDataX(FALSE, f->main, f->linked, id, nullptr, &kind, &rec);
  if (rc != DDD_OK) {
    cdddErrSet(rc, err);
    return 0;
  }
  // Only these two kinds are read as DDD_OPTION_REC. Any other result is released first: kind 0
  // with free(), a record with ddd_Free.
  if (kind != DDD_DEVOPTION && kind != DDD_DOCOPTION) {
    if (kind == 0) free(rec);
    else ddd_Free(&rec, DDD_KIND_ANY);
    return Fail(err, CDDD_ERR_FAIL);
  }
  auto *opt = static_cast<DDD_OPTION_REC *>(rec);
  if (display) *display = opt->display;
  if (count) *count = opt->items.count;
  if (name) *name = opt->name.str;
  *record = rec;
  return 1;
}

void cdddSelectItemInfoFree(void *record) {
  // ddd_Free gets the address of the local parameter, so the caller's own pointer keeps its old
  // value and must not be used again.
  if (record) ddd_Free(&record, DDD_KIND_ANY);
}

int cdddGetSelectItemData(PFINFO f, WORD id, WORD index, DDD_GUIDATA_REC **data, WORD *err) {
  Clear(err);
  if (data) *data = nullptr;
  if (!Usable(f) || !data) return Fail(err, CDDD_ERR_FAIL);
  WORD rc = ddma_GetGUIData(f->main, f->linked, id, index, data);
  if (rc != DDD_OK) {
    cdddErrSet(rc, err);
    return 0;
  }
  return 1;
}

void cdddSelectItemDataFree(DDD_GUIDATA_REC *data) {
  if (data) ddd_Free(&data, DDD_KIND_GUIDATA);
}

int cdddGetSelectItemForDataTbl(const DDD_GUIDATA_REC *data, const void **value, LPCWSTR *name, WORD *type,
                                const DDD_RAWICON **icon) {
  if (!data) return 0;
  // Nothing is copied: value, name and icon are pointers taken from the record, to be used only
  // until cdddSelectItemDataFree.
  if (value) *value = data->value;
  if (name) *name = data->name.str;
  if (type) *type = data->valueType;
  if (icon) *icon = data->icon;
  return 1;
}

WORD cdddGetMaxCopies(PFINFO f) {
  if (!Usable(f)) return 0;
  BYTE b[2] = {};
  if (ddd_GetPrinterInfo_orderedItem(f->main, 4, 2, 0, b) != DDD_OK) return 0;
  // The low byte comes first: 0x0F, 0x27 gives 0x270F, or 9999. A failed read gives 0.
  return WORD(b[0] | b[1] << 8);
}

int cdddSearchItemData(PFINFO f, WORD id, const void *value) {
  if (!Usable(f) || !value) return 0;
  void *rec = nullptr;
  WORD kind = 0;
  // Only the existence of the value counts, so the record found is released at once. A failed
  // lookup and an absent value both give 0.
  if (ddma_GetDataX(FALSE, f->main, f->linked, id, value, &kind, &rec) != DDD_OK) return 0;
  if (kind == 0) free(rec);
  else ddd_Free(&rec, DDD_KIND_ANY);
  return 1;
}

int cdddIsSamePaperSize(LONG width1, LONG length1, LONG width2, LONG length2) {
  bool portrait1 = length1 > width1, portrait2 = length2 > width2;
  bool landscape1 = width1 > length1, landscape2 = width2 > length2;
  bool same = (portrait1 && portrait2) || (landscape1 && landscape2);
  // Squares have no orientation and compare as they stand.
  if (!portrait1 && !landscape1) same = true;
  if (!portrait2 && !landscape2) same = true;
  // For 2100 x 2970 against 2970 x 2100 the orientations differ, so width is compared with length
  // and both differences are 0.
  LONG dw = same ? width1 - width2 : width1 - length2;
  LONG dl = same ? length1 - length2 : length1 - width2;
  // The tolerance is inclusive and holds for each side separately: a difference of 10 matches, 11
  // does not.
  return labs(dw) <= 10 && labs(dl) <= 10 ? 1 : 0;
}

DDD_PAPER_REC *cdddGetPaperSizeInfo(PFINFO f, WORD id, const void *value, WORD *kind, WORD *err) {
  Clear(err);
  if (kind) *kind = 0;
  if (!Usable(f) || !value) {
    Fail(err, CDDD_ERR_FAIL);
    return nullptr;
  }
  void *rec = nullptr;
  WORD k = 0;
  WORD rc = ddma_GetDataX(FALSE, f->main, f->linked, id, value, &k, &rec);
  if (rc != DDD_OK) {
    cdddErrSet(rc, err);
    return nullptr;
  }
  // An item record only refers to its paper, so the reference is followed, one level deep; what it
  // leads to must be a DDD_PAPER record itself.
  if (k == DDD_DEVITEM || k == DDD_DOCITEM) {
    void *paper = nullptr;
    WORD pk = 0;
    rc = ddma_GetRefDataX(FALSE, f->main, f->linked, rec, &pk, &paper);
    // The item is released before the status is looked at, so neither outcome leaks it.
    ddd_Free(&rec, DDD_KIND_ANY);
    if (rc != DDD_OK) {
      cdddErrSet(rc, err);
      return nullptr;
    }
    rec = paper;
    k = pk;
  }
  if (k != DDD_PAPER) {
    // The record is still owned here and has to be released in the way its kind asks for.
    if (k == 0) free(rec);
    else ddd_Free(&rec, DDD_KIND_ANY);
    Fail(err, CDDD_ERR_FAIL);
    return nullptr;
  }
  if (kind) *kind = k;
  return static_cast<DDD_PAPER_REC *>(rec);
}

void cdddGetPaperSizeInfoFree(DDD_PAPER_REC *paper) {
  if (paper) ddd_Free(&paper, DDD_PAPER);
}

int cdddGetPaperSize(PFINFO f, WORD id, const void *value, WORD *minWidth, WORD *minLength, WORD *maxWidth,
                     WORD *maxLength, WORD *err) {
  // The error is already set by this call, so a failure only needs to return 0.
  DDD_PAPER_REC *p = cdddGetPaperSizeInfo(f, id, value, nullptr, err);
  if (!p) return 0;
  DDD_POINT lo = ddd_GetPaperLower(p), hi = ddd_GetPaperUpper(p);
  if (minWidth) *minWidth = lo.x;
  if (minLength) *minLength = lo.y;
  if (maxWidth) *maxWidth = hi.x;
  if (maxLength) *maxLength = hi.y;
  cdddGetPaperSizeInfoFree(p);
  return 1;
}

int cdddGetDefaultPDEV(PFINFO f, WORD id, void **value, WORD *type, WORD *err) {
  Clear(err);
  if (value) *value = nullptr;
  if (!Usable(f) || !value) return Fail(err, CDDD_ERR_FAIL);
  WORD t = 0;
  WORD rc = ddma_GetDefaultPDEV(f->main, f->linked, id, value, &t);
  if (rc != DDD_OK) {
    cdddErrSet(rc, err);
    return 0;
  }
  if (type) *type = t;
  return 1;
}

void cdddGetDefaultPDEVFree(void *value) { free(value); }

int cdddGetDefaultPaperSize(PFINFO f, WORD id, WORD *minWidth, WORD *minLength, WORD *maxWidth, WORD *maxLength,
                            WORD *err) {
  void *v = nullptr;
  if (!cdddGetDefaultPDEV(f, id, &v, nullptr, err)) return 0;
  // The default value serves as the search key for the paper; its block stays owned here and is
  // freed whatever the result.
  int r = cdddGetPaperSize(f, id, v, minWidth, minLength, maxWidth, maxLength, err);
  free(v);
  return r;
}

LPWSTR cdddGetDefaultPaperName(PFINFO f, WORD id, WORD *err) {
  void *v = nullptr;
  if (!cdddGetDefaultPDEV(f, id, &v, nullptr, err)) return nullptr;
  DDD_PAPER_REC *p = cdddGetPaperSizeInfo(f, id, v, nullptr, err);
  free(v);
  if (!p) return nullptr;
  // The name belongs to the paper record, which is freed below, so the caller gets a copy. A paper
  // without a name is CDDD_ERR_FAIL, a failed copy CDDD_ERR_NOMEM.
  LPWSTR name = p->name.str ? cddd_CopyString(p->name.str) : nullptr;
  if (p->name.str && !name) Fail(err, CDDD_ERR_NOMEM);
  if (!p->name.str) Fail(err, CDDD_ERR_FAIL);
  cdddGetPaperSizeInfoFree(p);
  return name;
}

int cdddSamePaper(PFINFO f, WORD id, int mode, const CDDD_PAPER *wanted, CDDD_PAPER *found, WORD *err) {
  Clear(err);
  if (!Usable(f) || !wanted || !found) return Fail(err, CDDD_ERR_FAIL);
  // A search by name without a name finds nothing but leaves the error at CDDD_OK.
  if (mode == CDDD_SAME_NAME && !wanted->name) return 0;
  void *info = nullptr;
  LONG count = 0;
  // The option record is fetched for its number of choices alone and released straight away.
  if (!cdddGetSelectItemInfo(f, id, nullptr, &count, nullptr, &info, err)) return 0;
  cdddSelectItemInfoFree(info);
  if (count <= 0) return Fail(err, CDDD_ERR_NOTFOUND);
  // Choices count from 1, as index 0 is the setting itself. The upper limit keeps the WORD cast
  // from wrapping round to 0.
  for (LONG i = 1; i <= count && i <= 0xFFFF; ++i) {
    DDD_GUIDATA_REC *data = nullptr;
    if (!cdddGetSelectItemData(f, id, WORD(i), &data, err)) return 0;
    const void *value = nullptr;
    cdddGetSelectItemForDataTbl(data, &value, nullptr, nullptr, nullptr);
    DDD_PAPER_REC *p = value ? cdddGetPaperSizeInfo(f, id, value, nullptr, err) : nullptr;
    // value points into data, so data may go only after the paper lookup has used it.
    cdddSelectItemDataFree(data);
    // A choice that cannot be read ends the whole search instead of being passed over. An error
    // the lookup has set is kept; a choice without a value sets none, so it becomes CDDD_ERR_FAIL.
    if (!p) return err && *err ? 0 : Fail(err, CDDD_ERR_FAIL);
    WORD w = 0, l = 0;
    // Only the lower size is compared and reported, also for a paper that has a range of sizes.
    PaperLower(p, &w, &l);
    bool match = mode == CDDD_SAME_ID     ? p->h.id == wanted->id
                 : mode == CDDD_SAME_SIZE ? cdddIsSamePaperSize(w, l, wanted->width, wanted->length) != 0
                 : mode == CDDD_SAME_NAME ? p->name.str && std::u16string(p->name.str) == wanted->name
                                          : false;
    // The first match in the order of the choices wins. The ID is the paper record's own, and the
    // size is as the record has it, even when it matched turned.
    if (match) {
      found->id = p->h.id;
      found->width = w;
      found->length = l;
      found->name = p->name.str ? cddd_CopyString(p->name.str) : nullptr;
      bool nomem = p->name.str && !found->name;
      cdddGetPaperSizeInfoFree(p);
      // When the name could not be copied the call fails, although the ID and size in found are
      // already filled in.
      return nomem ? Fail(err, CDDD_ERR_NOMEM) : 1;
    }
    cdddGetPaperSizeInfoFree(p);
  }
  return Fail(err, CDDD_ERR_NOTFOUND);
}

void cdddSamePaperFree(CDDD_PAPER *found) {
  if (!found) return;
  // The structure stays the caller's; only the name is freed, and clearing it lets a second call
  // do nothing.
  free(found->name);
  found->name = nullptr;
}

LPWSTR cdddGetModelName(PFINFO f, WORD *err) {
  Clear(err);
  if (!Usable(f)) {
    Fail(err, CDDD_ERR_FAIL);
    return nullptr;
  }
  DDD_FILEINFO_REC *info = nullptr;
  WORD rc = ddd_GetFileInfo(f->main, &info);
  if (rc != DDD_OK) {
    cdddErrSet(rc, err);
    return nullptr;
  }
  LPWSTR name = info->model.str ? cddd_CopyString(info->model.str) : nullptr;
  // Has to run before the record is freed, because the choice of error reads the model string in
  // it.
  if (!name) Fail(err, info->model.str ? CDDD_ERR_NOMEM : CDDD_ERR_FAIL);
  ddd_Free(&info, DDD_FILEINFO);
  return name;
}

int cdddGetPrinterColor(PFINFO f) {
  if (!Usable(f)) return 0xFFFF;
  BYTE v = 0;  // key 5 is one byte
  if (ddd_GetPrinterInfo_orderedItem(f->main, 5, 1, 0, &v) != DDD_OK) return -1;
  // A stored 0 counts as unknown, 2 as colour, and any other value as monochrome.
  return v == 0 ? -1 : v == 2 ? 2 : 1;
}

int cdddGetICMVersion(PFINFO f) {
  if (!Usable(f)) return -1;
  BYTE b = 0;
  if (ddd_GetPrinterInfo_orderedItem(f->main, 7, 1, 0, &b) != DDD_OK) return -1;
  // The byte is returned as 0 to 255, so it cannot be mistaken for the -1 of a failure.
  return b;
}
