// The printer-hardware picture, made of the model file's images whose
// conditions on the settings hold, and the colour-adjustment sample: a
// fixed picture recoloured from its stored colour table with the current
// lightness, saturation and contrast.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/cil.h"
#include "ddm_access.h"
#include "ui/pages/hardware.h"

// ---- hardware picture ------------------------------------------------------------------------

int CheckOptionFuncID(const DDD_CONDITION *c, DWORD controlId, DWORD flags) {
  if (!c) return 0;
  // For any control other than 1310 and 1187 the answer is 0, and bmp_MatchImageCondition then
  // counts the condition as not holding, without reading its setting.
  const WORD id = c->item.settingId;
  // Both ends belong to the range: 0x1108 passes, 0x1109 does not, and 0x1403 is let in on its
  // own.
  if (controlId == 1310) return (id >= 0x1001 && id <= 0x1108) || id == 0x1403;
  if (controlId == 1187) return !(id == 0x1012 && (flags & 0x100000));
  return 0;
}

namespace {

// The condition's value as the setting's width; false when it has no bytes for it.
bool CondNumber(const DDD_VALUE &v, DWORD width, DWORD *out) {
  // For these two types, or when there is no reference, the value is the cell itself; otherwise
  // its bytes lie behind ref.
  if (v.type == DDM_TYPE_FLAG || v.type == DDM_TYPE_FONTMEMBER || !v.ref) {
    *out = v.cell;
    return true;
  }
  // At most width bytes go over a zeroed DWORD, so a shorter value is filled up with zeros, not
  // sign-extended. The width may not exceed 4, the size of x.
  DWORD n = v.size < width ? v.size : width;
  DWORD x = 0;
  memcpy(&x, v.ref, n);
  *out = x;
  return true;
}

}  // namespace

// Compares at the width that the setting's own type calls for, not the condition's. The -1 is kept
// apart from "does not hold" because bmp_MatchImageCondition gives up the whole list on it.
int CheckCondition(const DDD_CONDITION *c, DWORD, BYTE compare, BYTE *devmode, BYTE *printerData) {
  if (!c) return -1;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(c->item.settingId, devmode, printerData, &type, &size, &cell) != DMA_OK) return -1;
  bool equal = false;
  DWORD want = 0;
  switch (type) {
    case DDM_TYPE_LONG:
    case DDM_TYPE_DWORD:
    case DDM_TYPE_FONTMEMBER:
      equal = CondNumber(c->item.value, 4, &want) && DWORD(cell) == want;
      break;
    case DDM_TYPE_SHORT:
    case DDM_TYPE_WORD:
      // Cutting both sides to 16 bits lets a sign-extended cell match: 0xFFFFFFFF in the cell
      // equals a stored 0xFFFF.
      equal = CondNumber(c->item.value, 2, &want) && WORD(cell) == WORD(want);
      break;
    case DDM_TYPE_BYTE:
    case DDM_TYPE_FLAG:
      equal = CondNumber(c->item.value, 1, &want) && BYTE(cell) == BYTE(want);
      break;
    case DDM_TYPE_STRING: {
      const WCHAR *s = static_cast<const WCHAR *>(c->item.value.ref);
      // A missing text on either side leaves equal false, so the condition then holds under
      // operator 2.
      if (!s || !cell) break;
      // The setting's text lies inside the DEVMODE, maybe at an odd address.
      const BYTE *b = reinterpret_cast<const BYTE *>(cell);
      equal = true;
      for (DWORD i = 0;; ++i) {
        WCHAR a = 0;
        // Anything past the setting's size reads as the terminator. With a size of 4 bytes holding
        // "AB", i = 2 gives a = 0, and the texts match only if s ends there too.
        if (2 * i + 1 < size) memcpy(&a, b + 2 * i, 2);
        if (a != s[i]) {
          equal = false;
          break;
        }
        if (!a) break;
      }
      break;
    }
    default: return 1;  // no comparison for this type: false whatever the operator
  }
  // Operator 2 means "not equal"; every other operator value is taken as "equal".
  if (compare == 2) equal = !equal;
  return equal ? 0 : 1;
}

// The list is flat, and each condition's extra byte says how it joins the next: 2 is OR, 3 or 4
// ends the group, anything else is AND. One group that holds is enough. A(2) B(1) C(3) D(4) reads
// as ((A or B) and C) or D.
int bmp_MatchImageCondition(const DDD_CONDLIST *list, DWORD controlId, DWORD flags, BYTE *devmode,
                            BYTE *printerData) {
  // A record without conditions matches, so its picture is always part of the image; a count
  // without an array is an error instead.
  if (!list || !list->count) return 1;
  if (!list->conds) return -1;
  const DWORD n = list->count;
  DWORD i = 0;
  auto endsGroup = [](BYTE conn) { return conn == 3 || conn == 4; };
  while (i < n) {
    bool group = true;
    for (;;) {
      // A run of conditions joined by OR holds when one of them holds.
      bool run = false;
      for (;;) {
        const DDD_CONDITION &c = list->conds[i];
        // Once one condition of the run holds, the others are only stepped over. Their settings
        // are not read, so an unreadable one among them cannot fail the list.
        if (!run) {
          int r = CheckOptionFuncID(&c, controlId, flags)
                      ? CheckCondition(&c, controlId, c.item.compare, devmode, printerData)
                      : 1;
          if (r < 0) return -1;
          run = r == 0;
        }
        // The bound keeps an OR on the very last condition from leading past the end of the array.
        if (c.extra == 2 && i + 1 < n) {
          ++i;
          continue;
        }
        break;
      }
      // The index stands on the last condition of the run here, and that one's connector tells
      // what follows the run.
      const BYTE conn = list->conds[i].extra;
      ++i;
      // One failed run fails the group. The skip starts from the run's own connector, so when that
      // already ended the group, no condition of the next group is lost.
      if (!run) {
        group = false;
        // Skip the rest of the group.
        BYTE last = conn;
        while (!endsGroup(last) && i < n) last = list->conds[i++].extra;
        break;
      }
      // A list whose last condition carries no group end is closed by its end.
      if (endsGroup(conn) || i >= n) break;
    }
    if (group) return 1;
  }
  return 0;
}

// Converts the picture before touching the list, so when growing fails there is only the new
// bitmap to delete, and the caller's list, capacity and count are as before.
WORD AddDispList(HWND window, HDC, const BYTE *packed, DWORD size, LONG x, LONG y, LayerEntry **list,
                 DWORD *capacity, DWORD *count, HPALETTE *palette) {
  if (!list || !*list || !capacity || !count) return BMP_ERR_ARG;
  HBITMAP b = nullptr;
  if (bmp_CreateDIBitmap(nullptr, window, packed, size, palette, &b) != BMP_OK) return BMP_ERR_LOAD;
  // Room for the new entry and the terminator.
  if (*count + 2 > *capacity) {
    // With a capacity of 10, the ninth entry still fits (8 + 2 = 10), while the tenth (9 + 2 = 11)
    // raises it to 15.
    DWORD cap = *capacity + 5;
    // The result goes to a pointer of its own: when realloc fails the old block stays valid, and
    // the caller still has to release it through *list.
    auto *grown = static_cast<LayerEntry *>(realloc(*list, size_t(cap) * sizeof(LayerEntry)));
    if (!grown) {
      DeleteObject(b);
      return BMP_ERR_MEMORY;
    }
    // realloc leaves the added part undefined, but the slot behind the last entry must be zero to
    // serve as the terminator.
    memset(grown + *capacity, 0, size_t(cap - *capacity) * sizeof(LayerEntry));
    *list = grown;
    *capacity = cap;
  }
  (*list)[(*count)++] = {b, x, y};
  return BMP_OK;
}

// Goes through the image records in index order and appends the picture of each one that matches.
// The caller receives the list only on success; on failure *out stays null and everything gathered
// so far is released.
WORD bmp_MakeLayerHardware(HMODULE, HWND control, DWORD controlId, BYTE *devmode, BYTE *printerData,
                           LayerEntry **out, HPALETTE *palette) {
  if (!control || !out) return BMP_ERR_ARG;
  *out = nullptr;
  // The UI data is looked up on the control's parent, so the control has to be a direct child of
  // the page.
  UiData *ui = uiGetUiData(GetParent(control));
  if (!ui || !ui->model) return BMP_ERR_MODEL;
  DWORD flags = 0;
  {
    BYTE b[4] = {};
    // If the item cannot be read the flags stay 0, and CheckOptionFuncID then lets conditions on
    // 0x1012 count for control 1187.
    if (ddd_GetPrinterInfo_orderedItem(ui->model->main, 26, 4, 0, b) == DDD_OK) memcpy(&flags, b, 4);
  }
  DWORD capacity = 10, count = 0;
  LayerEntry *list = static_cast<LayerEntry *>(calloc(capacity, sizeof(LayerEntry)));
  if (!list) return BMP_ERR_MEMORY;
  WORD rc = BMP_OK;
  // Record indexes start at 1, and running past the last record is the normal way out: the loop
  // breaks with rc still BMP_OK.
  for (WORD index = 1; rc == BMP_OK; ++index) {
    void *rec = nullptr;
    WORD r = ddd_GetDataByIndexX(TRUE, ui->model->main, ui->model->linked, DDD_IMAGECOND, index, &rec);
    if (r == DDD_ERR_NOTFOUND) break;
    if (r != DDD_OK || !rec) {
      rc = BMP_ERR_MODEL;
      break;
    }
    const auto *ic = static_cast<const DDD_IMAGECOND_REC *>(rec);
    int m = bmp_MatchImageCondition(&ic->conditions, controlId, flags, devmode, printerData);
    if (m < 0) {
      // One unreadable setting gives up the whole picture instead of showing it with a part left
      // out. The record is still freed below before the loop condition ends the walk.
      rc = BMP_ERR_SETTING;
    } else if (m == 1) {
      WORD x = 0, y = 0;
      void *bmp = nullptr;
      DWORD size = 0;
      WORD g = ddd_GetImageFromImageCondition(ui->model->main, ui->model->linked, rec, &x, &y, &bmp, &size);
      if (g == DDD_ERR_ARG) {
        rc = BMP_ERR_MODEL;
      } else if (g == DDD_OK && bmp) {
        // A picture that cannot be converted is only missing.
        WORD a = AddDispList(control, nullptr, static_cast<const BYTE *>(bmp), size, x, y, &list, &capacity,
                             &count, palette);
        // Only a lack of memory stops the walk; the other failures of AddDispList pass over this
        // one picture.
        if (a == BMP_ERR_MEMORY) rc = a;
      }
      // The packed bytes are released whether or not they became an entry; bmp starts as null,
      // which free accepts.
      free(bmp);
    }
    ddd_Free(&rec, DDD_KIND_ANY);
  }
  // AddDispList may have moved the list, so the release goes through the local pointer that it
  // keeps up to date.
  if (rc != BMP_OK) {
    bmp_FreeBitmap(&list);
    return rc;
  }
  *out = list;
  return BMP_OK;
}

// ---- colour-adjustment sample ----------------------------------------------------------------

namespace {

// One sample per page. The stored bytes are pointed to and never written; only work is recoloured.
// Each change starts again from the stored colours, so repeated changes do not add up.
struct LccState {
  const BYTE *stored = nullptr;  // the bitmap as the resource holds it
  DWORD size = 0;
  DWORD colors = 0;
  DWORD bitsOffset = 0;
  std::vector<BYTE> work;        // header and colour table
};

// Each function that reaches States() takes this mutex first and holds it as long as it uses an
// entry.
std::mutex &Mu() {
  static std::mutex m;
  return m;
}
std::map<const UiData *, LccState> &States() {
  static std::map<const UiData *, LccState> m;
  return m;
}

// A run of colour table entries, both ends included, with the object kind whose values recolour
// it. A last of 0 ends an array of them.
struct ObjectRange {
  int kind;
  DWORD first, last;
};
constexpr ObjectRange kAllData[] = {{3, 2, 127}, {0, 0, 0}};
// The three parts together cover the same entries, 2 to 127, as kAllData, so switching between the
// two leaves no entry with old colours. Entries 0 and 1 are in neither and keep their stored
// colours.
constexpr ObjectRange kObjectData[] = {{2, 2, 97}, {0, 98, 113}, {1, 114, 127}, {0, 0, 0}};

// The order inside each of these four tables is lightness, saturation, contrast; GetLCCValue
// copies it straight into out[0] to out[2].
constexpr WORD wDDMIDTEXT[3] = {0x0113, 0x0117, 0x011B};
constexpr WORD wDDMIDGRAPH[3] = {0x0114, 0x0118, 0x011C};
constexpr WORD wDDMIDIMAGE[3] = {0x0115, 0x0119, 0x011D};
constexpr WORD wDDMIDALL[3] = {0x0112, 0x0116, 0x011A};

// One- and two-byte values are sign-extended, since the adjustments can be negative: a two-byte
// 0xFFF6 gives -10.
bool ReadShort(BYTE *devmode, BYTE *printerData, WORD id, LONG *v) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, devmode, printerData, &type, &size, &cell) != DMA_OK) return false;
  *v = size == 1 ? LONG(int8_t(cell)) : size == 2 ? LONG(int16_t(cell)) : LONG(cell);
  return true;
}

}  // namespace

// All checks on the bitmap come before the state is stored. bmp_MakeLayerLCC and
// ChangeInfoHeaderLCC rely on them and index the table and the pixels without checking again.
WORD bmp_InitLCC(HMODULE module, HWND dialog) {
  UiData *ui = uiGetUiData(dialog);
  if (!module || !ui) return BMP_ERR_ARG;
  HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(373), RT_BITMAP);
  HGLOBAL g = r ? LoadResource(module, r) : nullptr;
  const BYTE *p = g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
  if (!p) return BMP_ERR_LOAD;
  DWORD size = SizeofResource(module, r);
  BITMAPINFOHEADER h{};
  if (size < sizeof h) return BMP_ERR_DRAW;
  memcpy(&h, p, sizeof h);
  if (h.biSize != sizeof h || h.biBitCount > 8 || h.biBitCount == 0 || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biCompression != BI_RGB)
    return BMP_ERR_DRAW;
  // A count of 0 in the header stands for the full table, 256 entries at 8 bits.
  DWORD colors = h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount;
  if (colors > (1u << h.biBitCount) || colors < 128) return BMP_ERR_DRAW;  // the ranges need 128 entries
  // In 64 bits the negation cannot overflow, even for the smallest LONG. A negative height marks a
  // top-down bitmap.
  int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  // Rows are padded to 4 bytes: 10 pixels at 8 bits give (80 + 31) / 32 * 4 = 12.
  int64_t stride = ((int64_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  int64_t head = int64_t(sizeof h) + int64_t(colors) * 4;
  // Dividing the space that is left by the stride avoids a height times stride product that might
  // overflow. The stride is at least 4 because the width is positive.
  if (head > int64_t(size) || stride > int64_t(size) || height > (int64_t(size) - head) / stride) return BMP_ERR_DRAW;
  std::lock_guard<std::mutex> lock(Mu());
  // A second call for the same page replaces its state.
  LccState &s = States()[ui];
  s.stored = p;
  s.size = size;
  s.colors = colors;
  s.bitsOffset = DWORD(head);
  s.work.assign(p, p + head);
  return BMP_OK;
}

void bmp_EndLCC(HWND dialog) {
  UiData *ui = uiGetUiData(dialog);
  std::lock_guard<std::mutex> lock(Mu());
  // Erasing a page that has no state does nothing, so this may follow a failed bmp_InitLCC.
  States().erase(ui);
}

int bmp_HasLCC(HWND dialog) {
  UiData *ui = uiGetUiData(dialog);
  std::lock_guard<std::mutex> lock(Mu());
  return States().count(ui) ? 1 : 0;
}

WORD GetLCCValue(int kind, BYTE *devmode, BYTE *printerData, LONG out[4]) {
  const WORD *ids = nullptr;
  switch (kind) {
    case 0: ids = wDDMIDTEXT; break;
    case 1: ids = wDDMIDGRAPH; break;
    case 2: ids = wDDMIDIMAGE; break;
    case 3: ids = wDDMIDALL; break;
    default: return BMP_ERR_DRAW;
  }
  for (int i = 0; i < 3; ++i)
    if (!ReadShort(devmode, printerData, ids[i], &out[i])) return BMP_ERR_SETTING;
  // The colour mode is one setting shared by all kinds. When a read fails, the earlier elements of
  // out are already written.
  if (!ReadShort(devmode, printerData, 0x010E, &out[3])) return BMP_ERR_SETTING;
  return BMP_OK;
}

// Needs first <= last and an entry at last in both tables; the ranges above end at 127, and
// bmp_InitLCC refuses tables under 128 entries.
WORD ChangeInfoHeaderLCC(const LONG values[4], DWORD first, DWORD last, BYTE *work, const BYTE *stored) {
  const DWORD n = last - first + 1;
  std::vector<BYTE> bgr(size_t(n) * 3), out(size_t(n) * 3);
  const BYTE *table = stored + sizeof(BITMAPINFOHEADER);
  // A table entry takes 4 bytes, blue, green, red and a reserved one, and only the three colours
  // are packed for the conversion.
  for (DWORD i = 0; i < n; ++i) memcpy(&bgr[3 * i], table + 4 * (first + i), 3);
  const bool gray = values[3] == 1;
  const LONG lightness = values[0], saturation = gray ? 0 : values[1], contrast = values[2];
  // In gray mode saturation counts as 0, so a saturation setting alone does not start the
  // conversion. With all three at 0 the stored colours pass through unchanged.
  if (!lightness && !saturation && !contrast) {
    out = bgr;
  } else {
    cil_LCC_Param_sBGR param{};
    if (cil_Create_LCC_Param_sBGR(&param, lightness, saturation, contrast) != CIL_OK ||
        cil_LCC_Conv_sBGR(&param, bgr.data(), out.data(), n) != CIL_OK)
      return BMP_ERR_DRAW;
  }
  // Gray is made from the adjusted colours, so lightness and contrast still show in it.
  if (gray) {
    std::vector<BYTE> g(n);
    if (cil_ColorToFlatGray(out.data(), g.data(), n, 1) != CIL_OK) return BMP_ERR_DRAW;
    for (DWORD i = 0; i < n; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = g[i];
  }
  BYTE *dst = work + sizeof(BITMAPINFOHEADER);
  // The reserved fourth byte of each entry keeps what it had.
  for (DWORD i = 0; i < n; ++i) memcpy(dst + 4 * (first + i), &out[3 * i], 3);
  return BMP_OK;
}

WORD bmp_MakeLayerLCC(HMODULE, HWND control, DWORD, BYTE *devmode, BYTE *printerData, LayerEntry **out,
                      HPALETTE *palette) {
  if (!control || !out || !devmode) return BMP_ERR_ARG;
  *out = nullptr;
  UiData *ui = uiGetUiData(GetParent(control));
  // Held to the end, because the work table is rewritten and the stored pixels are read while the
  // bitmap is built.
  std::lock_guard<std::mutex> lock(Mu());
  auto it = States().find(ui);
  if (it == States().end()) return BMP_ERR_ARG;
  LccState &s = it->second;
  DWORD perObject = 0;
  {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR cell = 0;
    if (ddm_GetValue(0x0522, devmode, printerData, &type, &size, &cell) != DMA_OK) return BMP_ERR_SETTING;
    // Only the low byte of the setting counts: 0 recolours the sample with the one set for all
    // objects, anything else with a set per kind.
    perObject = DWORD(cell & 0xFF);
  }
  for (const ObjectRange *r = perObject ? kObjectData : kAllData; r->last; ++r) {
    LONG v[4] = {};
    WORD rc = GetLCCValue(r->kind, devmode, printerData, v);
    if (rc == BMP_OK) rc = ChangeInfoHeaderLCC(v, r->first, r->last, s.work.data(), s.stored);
    // Leaving midway may have recoloured only some ranges; the next call writes them all anew from
    // the stored table.
    if (rc != BMP_OK) return rc;
  }
  // The working header and colour table over the stored pixels.
  std::vector<BYTE> packed(s.work);
  packed.insert(packed.end(), s.stored + s.bitsOffset, s.stored + s.size);
  HPALETTE pal = nullptr;
  HBITMAP b = nullptr;
  WORD rc = bmp_CreateDIBitmap(nullptr, control, packed.data(), DWORD(packed.size()), &pal, &b);
  // The palette goes to the caller only if it asked for one and has none yet. This comes before
  // the test of rc so that a palette is not leaked when the bitmap failed.
  if (palette && !*palette) {
    *palette = pal;
  } else if (pal) {
    DeleteObject(pal);
  }
  if (rc != BMP_OK) return rc;
  LayerEntry *list = bmp_AllocLayer(1);
  if (!list) {
    DeleteObject(b);
    return BMP_ERR_MEMORY;
  }
  // From here on the bitmap belongs to the list, which the caller has to release.
  list[0].bitmap = b;
  *out = list;
  return BMP_OK;
}
