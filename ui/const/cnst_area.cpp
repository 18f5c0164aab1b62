// Imageable-area checks: along each dimension of a paper the two margins
// together must stay below the paper's size. Used while a margin or a
// user-defined size is edited, and at sheet creation over every
// user-defined paper against the user's stored margins.
#include <stdio.h>

#include "cnst_internal.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "core/usrreg.h"
#include "win/winbase.h"

using namespace cnsti;

namespace {

// Value 1 of this setting selects the portrait row of kSideClass; any other value selects the
// turned row.
constexpr WORD kOrientation = 0x0007;
// Indexed by turned, then by side (left, top, right, bottom). Class 0 is measured against the
// paper's width, class 1 against its length. In portrait, left and right share the width; turned,
// they share the length.
constexpr int kSideClass[2][4] = {{0, 1, 0, 1}, {1, 0, 1, 0}};  // portrait, turned

bool Orientation(const CNST_ENV *env, WORD *orientation) {
  Value v;
  if (Read(env, kOrientation, &v) != DMA_OK) return false;
  *orientation = static_cast<WORD>(AsLong(v.type, v.cell));
  return true;
}

// The margin store's key: printer-information string 30 of the model.
bool StoreKey(const CNST_ENV *env, std::u16string *key) {
  // The string is copied into key and released with ddd_Free at once, so callers have nothing to
  // free.
  LPWSTR text = nullptr;
  if (ddd_GetPrinterInfo_orderedString(env->model->main, 30, 0, &text) != DDD_OK || !text) return false;
  *key = text;
  ddd_Free(&text, 0);
  return true;
}

std::u16string Ascii(const char *s) { return std::u16string(s, s + strlen(s)); }

}  // namespace

// Adds the two margins that lie along one paper dimension and compares them with that dimension. A
// margin edit (mode 0) brings the margins and looks up the paper's size; a size edit brings the
// size and takes the margins from the store. In portrait, width 1000 with left 400 and right 500
// gives 1000 > 900 and so 1.
int local_Const_CheckImageableArea(HANDLE printer, const CNST_ENV *env, WORD paper, WORD side, const LONG *rect,
                                   const WORD *size, WORD mode) {
  if (!env || !env->model) return 0;
  WORD orientation = 0;
  if (!Orientation(env, &orientation)) return 0;
  const int turned = orientation == 1 ? 0 : 1;
  LONG r[4];
  WORD width = 0, length = 0, index = side;
  if (mode == 0) {
    if (!rect || side > 3 || !cnstUtil_GetPaperSize(env, paper, &width, &length)) return 0;
    memcpy(r, rect, sizeof r);
  } else {
    // The printer is needed in this branch only, because the stored margins are looked up by it.
    if (!size || !printer) return 0;
    std::u16string key;
    LONG m[4] = {};
    if (!StoreKey(env, &key) || PpMgn_GetUiMargin_Priority(printer, paper, m, key.c_str(), orientation) != PPMGN_OK)
      return 0;
    // Stored order top, bottom, right, left; sides left, top, right, bottom.
    r[0] = m[3];
    r[1] = m[0];
    r[2] = m[2];
    r[3] = m[1];
    width = size[0];
    length = size[1];
    // Here side names a dimension, not a margin, so it is turned into some side of the right
    // class. Width when turned gives index 1, and kSideClass[1][1] is 0, the width again.
    index = side == 0 ? (turned ? 1 : 0) : (turned ? 0 : 1);
  }
  const int cls = kSideClass[turned][index];
  WORD dim = cls == 0 ? width : length;
  WORD sum = 0;
  for (int s = 0; s < 4; ++s)
    if (kSideClass[turned][s] == cls) sum = static_cast<WORD>(sum + static_cast<WORD>(r[s]));
  // The comparison is strict: margins of 500 and 500 on a width of 1000 leave nothing to print on
  // and give -1.
  return dim > sum ? 1 : -1;
}

int uiCnstIA_UICheckImageableArea(HANDLE printer, const CNST_ENV *env, const LONG rect[4], WORD paper, WORD side,
                                  LONG value, WORD mode) {
  if (!env || !env->model || !env->devmode || !env->printerData) return 0;
  if (mode == 0) {
    if (!rect || side > 3) return 0;
    LONG copy[4];
    memcpy(copy, rect, sizeof copy);
    // The proposed value replaces the edited side in a copy, so the caller's rectangle keeps the
    // old margin whatever the answer is.
    copy[side] = value;
    return local_Const_CheckImageableArea(printer, env, paper, side, copy, nullptr, 0);
  }
  WORD pair[2] = {0, 0};
  // Only the edited dimension is filled in. The other stays 0 without harm, since the check reads
  // just the dimension that side selects.
  pair[side == 0 ? 0 : 1] = static_cast<WORD>(value);
  return local_Const_CheckImageableArea(printer, env, paper, side == 0 ? 0 : 1, nullptr, pair, mode);
}

// Collects the papers of variable size first, then tests both dimensions of each against the
// stored margins. Slots of failed follow the order of the collected papers, so zeros can stand
// between failing ones and readers must go through all 20.
int uiCnstIA_CheckUsrDfnPpr_ImageableArea(HANDLE printer, void *devmode, void *printerData, PFINFO model,
                                          WORD failed[20]) {
  if (!model || !model->main || !devmode || !printerData || !failed) return 0;
  CNST_ENV env{model, devmode, printerData};
  WORD listed[20] = {};
  WORD count = 0;
  WORD n = ddd_GetNumOfData(model->main, DDD_PAPER);
  for (WORD i = 1; i <= n && count < 20; ++i) {
    Rec r;
    if (ddd_GetDataByIndexX(FALSE, model->main, model->linked, DDD_PAPER, i, &r.p) != DDD_OK || r.Kind() != DDD_PAPER)
      return 0;
    DDD_POINT lo = ddd_GetPaperLower(r.p), hi = ddd_GetPaperUpper(r.p);
    // A paper whose lower and upper sizes are equal has a fixed size and is passed over; a
    // difference in one direction is enough to list it.
    if (lo.x != hi.x || lo.y != hi.y) listed[count++] = static_cast<const DDD_HEAD *>(r.p)->id;
  }
  WORD sizes[20][2] = {};
  for (WORD i = 0; i < count; ++i)
    if (!cnstUtil_GetPaperSize(&env, listed[i], &sizes[i][0], &sizes[i][1])) return 0;
  // Cleared only after every size has been read, so a failure up to here leaves the caller's array
  // as it was.
  memset(failed, 0, 20 * sizeof(WORD));
  int result = 1;
  for (WORD i = 0; i < count; ++i) {
    // dim serves as both the index into pair and the side argument: 0 width, 1 length. A paper
    // that fails in both is still recorded once, in its own slot.
    for (WORD dim = 0; dim < 2; ++dim) {
      WORD pair[2] = {0, 0};
      pair[dim] = sizes[i][dim];
      int a = local_Const_CheckImageableArea(printer, &env, listed[i], dim, nullptr, pair, 1);
      if (a == -1) {
        failed[i] = listed[i];
        result = -1;
      } else if (a == 0) {
        result = 0;
        break;
      }
    }
  }
  return result;
}

// Writes the default margins of the current orientation for each paper in failed, skipping zero
// slots. It stops at the first store error, and papers handled before that keep their new margins.
int uiCnstIA_SetUsrDfnPprMrgn_Default(HANDLE printer, const CNST_ENV *env, const WORD failed[20]) {
  if (!env || !env->model || !failed) return 0;
  WORD orientation = 0;
  LONG m[4] = {};
  std::u16string key;
  if (!Orientation(env, &orientation) || PpMgn_GetDefaultUiMargin(m, orientation) != PPMGN_OK ||
      !StoreKey(env, &key))
    return 0;
  for (int i = 0; i < 20; ++i)
    if (failed[i] && PpMgn_SetUiMargin(printer, failed[i], m, key.c_str(), orientation) != PPMGN_OK) return 0;
  return 1;
}

namespace {

bool MarginText(HMODULE res, std::u16string *out) {
  LONG m[4] = {};
  if (PpMgn_GetDefaultMargin(m) != PPMGN_OK) return false;
  char num[32];
  // The margin is held in tenths, so 42 is shown as "4.2" and 50 as "5.0".
  snprintf(num, sizeof num, "%lu.%lu", static_cast<unsigned long>(static_cast<DWORD>(m[3]) / 10),
           static_cast<unsigned long>(static_cast<DWORD>(m[3]) % 10));
  std::u16string unit = LoadStr(res, 460, 128);
  if (unit.empty()) return false;
  *out = Ascii(num) + u" " + unit;
  return true;
}

bool PaperText(HMODULE res, const CNST_ENV *env, WORD paper, std::u16string *out) {
  WORD i = kvLib_GetUsrDefPapIndex(paper);
  // Names, widths and lengths sit in three blocks of 20 consecutive IDs: widths from 0x1701,
  // lengths from 0x1715, names from 0x1729. Index 2 reads 0x1703, 0x1717 and 0x172B; an index of
  // 20 would run from the widths into the lengths.
  if (i >= 20) return false;
  Value name, w, l;
  if (Read(env, static_cast<WORD>(0x1729 + i), &name) != DMA_OK || name.type != DDM_TYPE_STRING ||
      Read(env, static_cast<WORD>(0x1701 + i), &w) != DMA_OK || Read(env, static_cast<WORD>(0x1715 + i), &l) != DMA_OK)
    return false;
  std::u16string by = LoadStr(res, 736, 128), mm = LoadStr(res, 460, 128), tail = LoadStr(res, 729, 128);
  if (by.empty() || mm.empty() || tail.empty()) return false;
  char wn[16], ln[16];
  // Whole millimetres only: the division drops the tenths, so 2105 is shown as 210.
  snprintf(wn, sizeof wn, "%u", unsigned((w.cell & 0xFFFF) / 10));
  snprintf(ln, sizeof ln, "%u", unsigned((l.cell & 0xFFFF) / 10));
  std::u16string t = StrAt(reinterpret_cast<const void *>(name.cell), 32) + u" (" + Ascii(wn) + by + Ascii(ln) + mm +
                     u")";
  *out = t + u" " + tail;
  return true;
}

}  // namespace

// Builds one line per failing paper from string 706, then hands the lines out in one of three
// ways: appended to *text, alone for stringId -3, or set into string stringId. With no failing
// paper it answers 1 and leaves *text alone.
int uiCnstIA_MkErrMsg_UsrDfnPprIA(HMODULE resources, const CNST_ENV *env, int stringId, const WORD failed[20],
                                  LPWSTR *text, BOOL append) {
  if (!env || !env->model || !failed || !text) return 0;
  bool any = false;
  for (int i = 0; i < 20; ++i) any = any || failed[i] != 0;
  if (!any) return 1;
  std::u16string margin, lines;
  if (!MarginText(resources, &margin)) return 0;
  std::u16string fmt = LoadStr(resources, 706, 128);
  if (fmt.empty()) return 0;
  for (int i = 0; i < 20; ++i) {
    if (!failed[i]) continue;
    std::u16string paper;
    if (!PaperText(resources, env, failed[i], &paper)) return 0;
    WCHAR line[512];
    if (OrderedSprintf(line, 512, fmt.c_str(), "ss", paper.c_str(), margin.c_str()) < 0) return 0;
    lines += line;
  }
  if (append) {
    // The existing text grows as far as the lines need.
    std::u16string all = (*text ? std::u16string(*text) : std::u16string()) + lines;
    LPWSTR grown = HeapText(all, CNST_MSG_LIMIT);
    if (!grown) return 0;
    // The old text is freed only once the longer one exists, so when memory runs out the caller
    // still owns a valid *text.
    if (*text) GlobalFree(*text);
    *text = grown;
    return 1;
  }
  if (stringId == -3) {
    *text = HeapText(lines, CNST_MSG_LIMIT);
    return *text ? 1 : 0;
  }
  return CnsMkMsg_MakeMsg(resources, text, 0, static_cast<UINT>(stringId), "s", lines.c_str());
}
