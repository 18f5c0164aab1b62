// The user-defined paper sizes: a private list of the 20 sizes that the
// dialog edits (form, limits, size and display name), the value texts in
// millimetres or inches, and the checks a new width or length must pass.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kvlib.h"
#include "ddd.h"
#include "ddm_access.h"
#include "ui/pages/userpaper.h"
#include "win/winspool.h"

namespace {

// Name buffers hold 32 characters and a terminator. They come zeroed from calloc, so a new one is
// an empty string.
constexpr DWORD kNameChars = 33;
// Sizes are stored in tenths of a millimetre, so these defaults are 210.0 by 297.0 mm, which is
// A4.
constexpr WORD kDefaultWidth = 2100, kDefaultLength = 2970;

LPWSTR NewText() { return static_cast<LPWSTR>(calloc(kNameChars, sizeof(WCHAR))); }

// The size of a spooler form in tenths of a millimetre.
bool FormSize(HANDLE printer, LPWSTR name, WORD *w, WORD *l) {
  DWORD need = 0;
  // The first call has no buffer and is expected to fail while reporting the bytes needed. Success
  // or a zero size at this point means there is no usable form.
  if (!printer || GetFormW(printer, name, 1, nullptr, 0, &need) || !need) return false;
  std::vector<BYTE> buf(need);
  if (!GetFormW(printer, name, 1, buf.data(), need, &need)) return false;
  FORM_INFO_1W f;
  memcpy(&f, buf.data(), sizeof f);
  // The spooler counts in thousandths of a millimetre, so 210000 becomes 2100. A side that would
  // not fit a WORD after the division is refused instead of wrapping round.
  if (f.Size.cx <= 0 || f.Size.cy <= 0 || f.Size.cx / 100 > 0xFFFF || f.Size.cy / 100 > 0xFFFF) return false;
  *w = WORD(f.Size.cx / 100);
  *l = WORD(f.Size.cy / 100);
  return true;
}

// Inch values in this file are whole hundredths: 827 stands for 8.27 inches.
LONG ToInch(LONG tenthsMM) { return kvlib_MMToInch(tenthsMM); }

}  // namespace

// The index counts from 0. An empty list or an index past its end gives null, so callers have to
// test the result.
UserPaperEntry *uiUspEntry(UserPaperEntry *list, DWORD index) {
  for (; list && index; --index) list = list->next;
  return list;
}

void uiFreeDefineInfo(UserPaperEntry **list) {
  if (!list) return;
  for (UserPaperEntry *e = *list; e;) {
    // The link is read before its entry is freed. At the end the caller's pointer is cleared, so a
    // second call finds nothing to free.
    UserPaperEntry *next = e->next;
    free(e->formName);
    free(e->displayName);
    free(e);
    e = next;
  }
  *list = nullptr;
}

// The result is a list of USP_COUNT entries that the caller owns and gives back through
// uiFreeDefineInfo, or null when memory runs out. A missing model, printer or data block does not
// make it fail; the affected fields get zeros, defaults or empty names.
UserPaperEntry *uiInitDefineInfo(HANDLE printer, PFINFO model, BYTE *printerData, WORD unit, DWORD admin) {
  // The variable-size papers of the model, in file order; the limits are the last one's.
  WORD codes[USP_COUNT] = {};
  DWORD found = 0, minW = 0, minL = 0, maxW = 0, maxL = 0;
  if (model && model->main) {
    WORD n = ddd_GetNumOfData(model->main, DDD_PAPER);
    // The records are numbered from 1. The first one that cannot be read ends the search, and what
    // was found up to there is kept.
    for (WORD i = 1; i <= n; ++i) {
      void *rec = nullptr;
      if (ddd_GetDataByIndexX(FALSE, model->main, model->linked, DDD_PAPER, i, &rec) != DDD_OK || !rec) break;
      const auto *p = static_cast<const DDD_PAPER_REC *>(rec);
      // A paper counts as variable when its lower and upper bounds differ in both directions.
      if (p->lower.x != p->upper.x && p->lower.y != p->upper.y) {
        // More than 20 such papers: the first 20 get a size, the limits stay the last one's.
        if (found < USP_COUNT) codes[found] = p->h.id;
        ++found;
        minW = p->lower.x, maxW = p->upper.x, minL = p->lower.y, maxL = p->upper.y;
      }
      // The values needed were copied out above, so the record can go at the end of each round.
      ddd_Free(&rec, DDD_KIND_ANY);
    }
  }
  // tail points at the link to be filled next, first head and then the last entry's next, so
  // entries are appended in index order without a special case.
  UserPaperEntry *head = nullptr, **tail = &head;
  for (DWORD i = 0; i < USP_COUNT; ++i) {
    auto *e = static_cast<UserPaperEntry *>(calloc(1, sizeof(UserPaperEntry)));
    // The entry is not linked yet when an allocation fails, so its own parts are freed by hand and
    // the finished entries through the list. calloc left the pointers null, which free accepts.
    if (!e || !(e->formName = NewText()) || !(e->displayName = NewText())) {
      if (e) {
        free(e->formName);
        free(e);
      }
      uiFreeDefineInfo(&head);
      return nullptr;
    }
    *tail = e;
    tail = &e->next;
    kvLib_GetUsrDefPap_DefaultName(WORD(i), e->formName, kNameChars);
    // When the model has fewer variable papers than the list has entries, the remaining entries
    // keep paper code 0.
    e->paper = codes[i];
    e->minWidth = minW, e->maxWidth = maxW, e->minLength = minL, e->maxLength = maxL;
    // FormSize writes the size just on success, so the defaults apply whenever the form is missing
    // or unusable.
    if (!FormSize(printer, e->formName, &e->width, &e->length)) {
      e->width = kDefaultWidth;
      e->length = kDefaultLength;
    }
    // An unreadable display name is shown empty.
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR cell = 0;
    if (printerData && ddm_GetValue(WORD(0x1729 + i), nullptr, printerData, &type, &size, &cell) == DMA_OK &&
        type == DDM_TYPE_STRING && cell) {
      const BYTE *b = reinterpret_cast<const BYTE *>(cell);
      // Both bytes of a character must lie within the stored size: a size of 5 gives two
      // characters, and the odd byte is ignored. At most 32 are copied, which leaves the zeroed
      // last place as terminator.
      for (DWORD k = 0; k + 1 < kNameChars && 2 * k + 1 < size; ++k) {
        memcpy(&e->displayName[k], b + 2 * k, 2);
        if (!e->displayName[k]) break;
      }
    }
  }
  // Unit and admin flag are set on the head alone. Code that works on another entry must read them
  // from the list's head, since the entry's own fields stay 0.
  head->unit = unit;
  head->admin = admin;
  return head;
}

// The inverse of uiGetDefineValue. 827 in unit 1 gives "8.27" and 2100 in another unit gives
// "210.0". Negative values are written as 0, and a text too long for the buffer is cut but still
// terminated.
int uiSetDefineValue(LONG value, LPWSTR out, int cch, WORD unit) {
  if (!out || cch <= 0) return 0;
  if (value < 0) value = 0;
  char buf[32];
  if (unit == 1)
    snprintf(buf, sizeof buf, "%ld.%02ld", long(value / 100), long(value % 100));
  else
    snprintf(buf, sizeof buf, "%ld.%ld", long(value / 10), long(value % 10));
  int i = 0;
  for (; buf[i] && i < cch - 1; ++i) out[i] = WCHAR(buf[i]);
  out[i] = 0;
  return 1;
}

// Turns typed text into hundredths of an inch for unit 1, otherwise into tenths of a millimetre.
// Anything but digits and one point gives -1, which also rules out signs and spaces; an empty text
// gives 0.
LONG uiGetDefineValue(LPCWSTR text, WORD unit) {
  if (!text) return -1;
  const int places = unit == 1 ? 2 : 1;
  int64_t whole = 0;
  size_t i = 0;
  for (; text[i] && text[i] != u'.'; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return -1;
    whole = whole * 10 + (text[i] - u'0');
    // Stopping at this bound keeps the final value at 10000099 or less, which fits a LONG.
    if (whole > 100000) return -1;  // far beyond any paper
  }
  int decimals[2] = {0, 0}, n = 0;
  if (text[i] == u'.') {
    for (++i; text[i]; ++i) {
      // Decimals beyond the unit's places are refused, not rounded: "210.05" in millimetres gives
      // -1.
      if (text[i] < u'0' || text[i] > u'9' || n >= places) return -1;
      decimals[n++] = text[i] - u'0';
    }
  }
  // Missing decimals count as zero: "8.5" in unit 1 becomes 85 and then 850.
  int64_t v = whole * 10 + decimals[0];
  if (unit == 1) v = v * 10 + decimals[1];
  return LONG(v);
}

int uiUspGetMinMax(const UserPaperEntry *e, WORD unit, BOOL tenthsOfInch, LONG *minW, LONG *maxW, LONG *minL,
                   LONG *maxL) {
  if (!e || !minW || !maxW || !minL || !maxL) return 0;
  LONG v[4] = {LONG(e->minWidth), LONG(e->maxWidth), LONG(e->minLength), LONG(e->maxLength)};
  if (unit == 1)
    for (LONG &x : v) {
      x = ToInch(x);
      // Rounds to the nearest tenth of an inch but stays in hundredths: 827 becomes 830 and 824
      // becomes 820.
      if (tenthsOfInch) x = (x + 5) / 10 * 10;
    }
  *minW = v[0], *maxW = v[1], *minL = v[2], *maxL = v[3];
  return 1;
}

namespace {

// The stored width and length in the unit shown.
void Shown(const UserPaperEntry *e, WORD unit, BOOL tenths, LONG *w, LONG *l) {
  LONG minW = 0, maxW = 0, minL = 0, maxL = 0;
  uiUspGetMinMax(e, unit, tenths, &minW, &maxW, &minL, &maxL);
  *w = e->width;
  *l = e->length;
  // Millimetres pass through unclamped, so a stored size outside the limits is shown as it is. For
  // that reason the callers test the other side against its limits before comparing with it.
  if (unit == 1) {
    // Converted, then held within the inch limits.
    *w = std::min(std::max(ToInch(*w), minW), maxW);
    *l = std::min(std::max(ToInch(*l), minL), maxL);
  }
}

}  // namespace

// Dimension 0 is the width and anything else the length. The answer is 1 for a good value, -1
// outside the limits, -3 for a width above the length and -2 for a length below the width.
// SizeMessage picks its text from these codes.
int uiUspCheckSize(const UserPaperEntry *e, WORD unit, BOOL tenths, int dimension, LONG value) {
  if (!e || value < 0) return -1;
  LONG minW = 0, maxW = 0, minL = 0, maxL = 0, w = 0, l = 0;
  uiUspGetMinMax(e, unit, tenths, &minW, &maxW, &minL, &maxL);
  Shown(e, unit, tenths, &w, &l);
  if (dimension == 0) {
    if (value < minW || value > maxW) return -1;
    // The stored length has a say only while it is within its own limits; otherwise an unusable
    // one would block good widths. Equal sides pass. With a length of 2970, a width of 3000 inside
    // the limits gives -3.
    if (l >= minL && l <= maxL && l < value) return -3;
  } else {
    if (value < minL || value > maxL) return -1;
    if (w >= minW && w <= maxW && value < w) return -2;
  }
  return 1;
}

void uiUspStoreSize(UserPaperEntry *e, WORD unit, int dimension, LONG value) {
  if (!e) return;
  LONG mm = value;
  LONG lo = LONG(dimension == 0 ? e->minWidth : e->minLength), hi = LONG(dimension == 0 ? e->maxWidth : e->maxLength);
  // Rounding in the conversion can carry a value at the edge just past a limit, so the result is
  // held inside. Millimetres are stored as given and rely on the check made before this call.
  if (unit == 1) mm = std::min(std::max(kvlib_InchToMM(value), lo), hi);
  (dimension == 0 ? e->width : e->length) = WORD(mm);
}

// Limits one spin step. A value past the limits is pulled back; -1 means the width would exceed
// the length, and the caller warns instead of storing.
LONG uiUspLimitStep(const UserPaperEntry *e, WORD unit, BOOL tenths, int dimension, LONG v) {
  if (!e) return -1;
  LONG minW = 0, maxW = 0, minL = 0, maxL = 0, w = 0, l = 0;
  uiUspGetMinMax(e, unit, tenths, &minW, &maxW, &minL, &maxL);
  Shown(e, unit, tenths, &w, &l);
  const bool lengthValid = l >= minL && l <= maxL, widthValid = w >= minW && w <= maxW;
  if (dimension == 0) {
    if (v < minW) v = minW;
    // Past the upper limit the width falls back to the length if that is shorter, so the test
    // below does not refuse it. With a limit of 3300 and a length of 2970, a step to 3301 gives
    // 2970.
    if (v > maxW) v = lengthValid && l < maxW ? l : maxW;
    if (lengthValid && v > l) return -1;
  } else {
    // The mirror case: a length below its minimum rises to the width if that is greater. With a
    // minimum of 1480 and a width of 2100, a step to 1479 gives 2100.
    if (v < minL) v = widthValid && w > minL ? w : minL;
    if (v > maxL) v = maxL;
    if (widthValid && v < w) return -1;
  }
  return v;
}

int uiUspListLine(HMODULE module, const UserPaperEntry *e, WORD unit, BOOL tenths, LPWSTR out, int cch) {
  if (!e || !out || cch <= 0) return 0;
  LONG w = 0, l = 0;
  Shown(e, unit, tenths, &w, &l);
  WCHAR fmt[64] = {};
  if (!module || LoadStringW(module, unit == 1 ? 9255 : 9254, fmt, 64) <= 0) {
    // Without the resource the two numbers stand alone.
    const char16_t plain[] = u"%s x %s";
    memcpy(fmt, plain, sizeof plain);
  }
  char a[16], b[16];
  if (unit == 1) {
    if (tenths) {
      snprintf(a, sizeof a, "%2ld.%ld", long(w / 100), long(w % 100 / 10));
      snprintf(b, sizeof b, "%2ld.%ld", long(l / 100), long(l % 100 / 10));
    } else {
      snprintf(a, sizeof a, "%2ld.%02ld", long(w / 100), long(w % 100));
      snprintf(b, sizeof b, "%2ld.%02ld", long(l / 100), long(l % 100));
    }
  } else {
    // Millimetres are listed whole with the tenth dropped, so 2105 shows as 210. The padding to a
    // fixed width keeps short numbers in line.
    snprintf(a, sizeof a, "%3ld", long(w / 10));
    snprintf(b, sizeof b, "%3ld", long(l / 10));
  }
  std::u16string wa(a, a + strlen(a)), wb(b, b + strlen(b));
  // The size text from the resource format with the two numbers.
  std::u16string sizeText;
  int arg = 0;
  // The format is expanded by hand. The first %s takes the width, a later one the length, and
  // everything else is copied as it stands.
  for (const WCHAR *p = fmt; *p; ++p) {
    if (p[0] == u'%' && p[1] == u's') {
      sizeText += arg++ == 0 ? wa : wb;
      ++p;
    } else {
      sizeText += *p;
    }
  }
  // The two tabs split the line into form name, size and display name. They match the two tab
  // stops set in uiSetDefineLB.
  std::u16string line = std::u16string(e->formName) + u"\t" + sizeText + u"\t" + e->displayName;
  size_t n = std::min(line.size(), size_t(cch) - 1);
  line.copy(out, n);
  // The string's copy writes no terminator, so it is added here; n leaves room for it.
  out[n] = 0;
  return 1;
}

// ---- the dialog ---------------------------------------------------------------------------------

#include "core/environ.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "core/usrreg.h"
#include "ui/const/cnst.h"
#include "ui/kinds/kinds.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"

namespace {

constexpr int kList = 1286, kWidthEdit = 1010, kLengthEdit = 1011, kWidthSpin = 1029, kLengthSpin = 1030,
              kMm = 1565, kInch = 1566, kNameCheck = 1014, kNameEdit = 1204, kNameLabel = 1274, kDefault = 1304,
              kOk = 1306, kCancel = 1305, kWidthLimit = 1275, kLengthLimit = 1276;
// Entry i uses base + i. With 20 entries the widths end at 0x1714 and the lengths at 0x1728,
// directly before the next base, so a longer list would run into the neighbouring ids.
constexpr WORD kWidthId = 0x1701, kLengthId = 0x1715, kNameId = 0x1729;
// The stored name takes 30 bytes: 14 characters and a terminator, which is where kNameMax comes
// from.
constexpr DWORD kCaption = 265, kMsgRange = 700, kMsgWidthOverLength = 379, kMsgLengthUnderWidth = 377,
                kMsgImageable = 728, kNameBytes = 30, kNameMax = 14;
const DWORD kUnitTexts[] = {1278, 1279, 0};

UserPaperEntry *ListOf(HWND w) {
  UiData *ui = uiGetUiData(w);
  return ui ? static_cast<UserPaperEntry *>(ui->userPapers) : nullptr;
}

void FreeList(HWND w) {
  UiData *ui = uiGetUiData(w);
  if (!ui) return;
  auto *list = static_cast<UserPaperEntry *>(ui->userPapers);
  uiFreeDefineInfo(&list);
  // Clearing the pointer makes repeated calls harmless: after OK or Cancel the WM_DESTROY call
  // finds no list.
  ui->userPapers = nullptr;
}

BOOL TenthsOfInch(HWND w) {
  DWORD units[2] = {0, 0};
  return uiCom_GetPaperSizeUnit(uiGetUiData(w), units) && units[1] ? TRUE : FALSE;
}

LONG Selected(HWND w) {
  LRESULT at = SendDlgItemMessageW(w, kList, LB_GETCURSEL, 0, 0);
  // No selection comes back as a negative number and counts as the first entry, so Current finds
  // an entry as long as there is a list.
  return at >= 0 && at < LRESULT(USP_COUNT) ? LONG(at) : 0;
}

UserPaperEntry *Current(HWND w) { return uiUspEntry(ListOf(w), DWORD(Selected(w))); }

std::u16string Load(DWORD id) {
  WCHAR buf[257] = {};
  int n = LoadStringW(resource_get_hInstance(), id, buf, 257);
  return std::u16string(buf, n > 0 ? size_t(n) : 0);
}

void SetValueText(HWND w, int id, LONG value, WORD unit) {
  WCHAR text[32] = {};
  uiSetDefineValue(value, text, 32, unit);
  SetDlgItemTextW(w, id, text);
}

std::u16string EditText(HWND w, int id) {
  WCHAR text[33] = {};
  GetDlgItemTextW(w, id, text, 33);
  return text;
}

}  // namespace

// The list with the selection and top line kept.
void uiSetDefineLB(HWND w, UserPaperEntry *list, LONG select) {
  HWND lb = GetDlgItem(w, kList);
  if (!lb || !list) return;
  const INT stops[2] = {70, 120};
  SendMessageW(lb, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  // The top line has to be read before the reset, which empties the box and loses it.
  LRESULT top = SendMessageW(lb, LB_GETTOPINDEX, 0, 0);
  SendMessageW(lb, LB_RESETCONTENT, 0, 0);
  BOOL tenths = TenthsOfInch(w);
  for (UserPaperEntry *e = list; e; e = e->next) {
    WCHAR line[160] = {};
    uiUspListLine(resource_get_hInstance(), e, list->unit, tenths, line, 160);
    SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  if (top > 0) SendMessageW(lb, LB_SETTOPINDEX, WPARAM(top), 0);
  // Selecting by message sends no LBN_SELCHANGE, so refilling the list from its own selection
  // handler does not start that handler again. It comes after the top line is restored, and
  // scrolls if the selection would be out of view.
  SendMessageW(lb, LB_SETCURSEL, WPARAM(select), 0);
}

namespace {

void ShowSize(HWND w, UserPaperEntry *list, UserPaperEntry *e) {
  LONG shown[2] = {0, 0};
  Shown(e, list->unit, TenthsOfInch(w), &shown[0], &shown[1]);
  SetValueText(w, kWidthEdit, shown[0], list->unit);
  SetValueText(w, kLengthEdit, shown[1], list->unit);
}

// Set while a size's name is being shown: the edit's change is no user's
// typing, and a disabled edit would otherwise empty the name it shows.
bool g_showingName = false;

void ShowName(HWND w, UserPaperEntry *e) {
  // An empty display name stands for "no name", and the check box is derived from that. The edit
  // opens only with a name and the user's permission.
  bool named = e->displayName[0] != 0, may = uiGetUserPermission() != FALSE;
  g_showingName = true;
  CheckDlgButton(w, kNameCheck, named ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(w, kNameEdit, named ? e->displayName : u"");
  EnableWindow(GetDlgItem(w, kNameEdit), named && may);
  EnableWindow(GetDlgItem(w, kNameLabel), named && may);
  g_showingName = false;
}

// The limit texts and the unit texts in the unit shown.
void ShowLimits(HWND w, UserPaperEntry *list) {
  const struct {
    int control;
    WORD id;
    DWORD name, key;
    DWORD lo, hi;
  } dims[2] = {{kWidthLimit, kWidthId, 372, 9214, list->minWidth, list->maxWidth},
               {kLengthLimit, kLengthId, 373, 9213, list->minLength, list->maxLength}};
  for (const auto &d : dims) {
    WCHAR range[129] = {};
    // If the range text cannot be made, the control keeps the text it has and the other dimension
    // is still handled.
    if (!uiMakeMMInchLimitTxt(w, DWORD(d.control), d.id, LONG(d.lo), LONG(d.hi), list->unit, range, 129)) continue;
    std::u16string title = Load(d.name) + Load(d.key) + Load(466) + u" " + range;
    SetDlgItemTextW(w, d.control, title.c_str());
  }
  uiMmInchUpdateUnitTxt(w, list->unit, kUnitTexts);
  CheckDlgButton(w, kMm, list->unit ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(w, kInch, list->unit ? BST_CHECKED : BST_UNCHECKED);
}

void ShowAll(HWND w, LONG select) {
  UserPaperEntry *list = ListOf(w), *e = uiUspEntry(list, DWORD(select));
  if (!list || !e) return;
  uiSetDefineLB(w, list, select);
  ShowLimits(w, list);
  ShowSize(w, list, e);
  ShowName(w, e);
}

// The imageable-area check of a size in tenths of a millimetre: only a
// definite refusal counts; a paper the engine knows no margins for passes.
bool FitsImageableArea(MsgInfo *ctx, const UserPaperEntry *e, int dimension, LONG tenthsMM) {
  UiData *ui = uiGetUiData(ctx->window);
  CNST_ENV env{ctx->model, ctx->devmode, ctx->printerData};
  return uiCnstIA_UICheckImageableArea(ui ? ui->printer : nullptr, &env, nullptr, e->paper, WORD(dimension), tenthsMM,
                                       1) != -1;
}

// 1 stored; -1 bad or out of the limits, -2/-3 against the other side, -4 the imageable area.
int UpdateSize(MsgInfo *ctx, int dimension) {
  HWND w = ctx->window;
  UserPaperEntry *list = ListOf(w), *e = Current(w);
  // Without a list there is nothing to refuse, so the answer is the one for success.
  if (!list || !e) return 1;
  LONG v = uiGetDefineValue(EditText(w, dimension == 0 ? kWidthEdit : kLengthEdit).c_str(), list->unit);
  int r = v < 0 ? -1 : uiUspCheckSize(e, list->unit, TenthsOfInch(w), dimension, v);
  if (r != 1) return r;
  // The imageable area is checked in tenths of a millimetre, so an inch value is converted first.
  // The entry itself changes only once all checks have passed.
  LONG mm = list->unit == 1 ? kvlib_InchToMM(v) : v;
  if (!FitsImageableArea(ctx, e, dimension, mm)) return -4;
  uiUspStoreSize(e, list->unit, dimension, v);
  return 1;
}

int Warn(HWND w, UserPaperEntry *e, DWORD textId, LPWSTR text) {
  // The focus change the box causes is not checked again.
  e->messageShown = 1;
  // A given text takes precedence over the id. Warn owns that text and frees it, so callers must
  // not use it afterwards.
  int r = uiMsgWindow(w, kCaption, nullptr, MB_ICONWARNING | MB_OK, text ? UI_NONE : textId, text);
  e->messageShown = 0;
  free(text);
  return r;
}

// The answer's message; the edit shows the stored value again and keeps the focus.
void SizeMessage(MsgInfo *ctx, int dimension, int answer) {
  HWND w = ctx->window;
  UserPaperEntry *list = ListOf(w), *e = Current(w);
  if (!list || !e) return;
  if (answer == -1) {
    LONG lim[4] = {};
    uiUspGetMinMax(e, list->unit, TenthsOfInch(w), &lim[0], &lim[1], &lim[2], &lim[3]);
    WCHAR lo[32] = {}, hi[32] = {};
    // lim holds minimum and maximum in pairs, width first, so dimension 1 reads places 2 and 3.
    uiSetDefineValue(lim[dimension * 2], lo, 32, list->unit);
    uiSetDefineValue(lim[dimension * 2 + 1], hi, 32, list->unit);
    std::u16string name = Load(dimension == 0 ? 372 : 373);
    LPWSTR text = nullptr;
    if (uiMakeMsg(nullptr, &text, 1022, kMsgRange, "sss", name.c_str(), lo, hi) && text) Warn(w, e, 0, text);
    else free(text);
  } else {
    Warn(w, e, answer == -3 ? kMsgWidthOverLength : answer == -2 ? kMsgLengthUnderWidth : kMsgImageable, nullptr);
  }
  // The refused text is replaced by the stored size, so the edit again matches the entry before
  // the focus returns to it.
  ShowSize(w, list, e);
  SetFocus(GetDlgItem(w, dimension == 0 ? kWidthEdit : kLengthEdit));
}

int SizeEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, int dimension) {
  if (!ctx || !ctx->window || msg != WM_COMMAND || HIWORD(wParam) != EN_KILLFOCUS) return 0;
  HWND w = ctx->window;
  UserPaperEntry *e = Current(w);
  // Leaving for Cancel keeps nothing, so there is nothing to check.
  if (!e || e->messageShown || GetFocus() == GetDlgItem(w, kCancel)) return 0;
  int r = UpdateSize(ctx, dimension);
  if (r != 1) {
    SizeMessage(ctx, dimension, r);
    return 1;
  }
  // Showing everything again also puts the typed text into standard form: "210" in millimetres
  // becomes "210.0".
  ShowAll(w, Selected(w));
  return 0;
}

// Writes the sheet's printer data and the printer's block through a
// full-access handle; false when the printer cannot be opened or a write fails.
template <typename Fill>
bool WriteSettings(MsgInfo *ctx, Fill fill) {
  UiData *ui = uiGetUiData(ctx->window);
  if (!ui || !ui->printer || !ctx->model) return false;
  auto *p2 = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(ui->printer, 2));
  HANDLE full = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // The printer name lies inside the p2 block, so the block can be freed only after this open.
  bool opened = p2 && p2->pPrinterName && OpenPrinterW(p2->pPrinterName, &full, &all);
  if (p2) GlobalFree(p2);
  if (!opened) return false;
  std::vector<BYTE> block(DDM_PRINTERDATA_SIZE, 0);
  // The block is read, changed by fill and written back, so values fill does not touch are kept.
  // Fill runs after the open and the read, so when either fails, the sheet's own data is not
  // changed. If fill itself fails, the printer's block is not written.
  bool ok = pd_GetPrinterData(full, block.data(), ctx->model) == 1 && fill(block.data());
  if (ok) ok = pd_SetPrinterData(full, block.data(), TRUE) == 1;
  ClosePrinter(full);
  return ok;
}

// The forms of the sizes; a form the printer does not have yet is added.
void SaveForms(HANDLE full, UserPaperEntry *list) {
  for (UserPaperEntry *e = list; e; e = e->next) {
    WCHAR name[32] = {};
    for (int k = 0; k < 31 && e->formName[k]; ++k) name[k] = e->formName[k];
    FORM_INFO_1W f{};
    f.Flags = FORM_USER;
    f.pName = name;
    // Tenths of a millimetre become the spooler's thousandths, the reverse of FormSize: 2100 gives
    // 210000. The imageable area below is the full sheet.
    f.Size = {LONG(e->width) * 100, LONG(e->length) * 100};
    f.ImageableArea = {0, 0, f.Size.cx, f.Size.cy};
    // SetForm changes an existing form and fails when there is none by that name, and then AddForm
    // creates it.
    if (!SetFormW(full, name, 1, reinterpret_cast<LPBYTE>(&f))) AddFormW(full, 1, reinterpret_cast<LPBYTE>(&f));
  }
}

void uiSaveDefineSize(MsgInfo *ctx, UserPaperEntry *list) {
  UiData *ui = uiGetUiData(ctx->window);
  auto *p2 = ui && ui->printer ? reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(ui->printer, 2)) : nullptr;
  HANDLE full = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // The forms are saved first, through a handle of their own. The settings follow in a separate
  // step that runs even if the forms could not be saved.
  if (p2 && p2->pPrinterName && OpenPrinterW(p2->pPrinterName, &full, &all)) {
    SaveForms(full, list);
    ClosePrinter(full);
  }
  if (p2) GlobalFree(p2);
  WriteSettings(ctx, [&](BYTE *block) {
    DWORD i = 0;
    for (UserPaperEntry *e = list; e; e = e->next, ++i) {
      // Both numbers go into the sheet's data and into the printer's block, so the open dialog and
      // the printer agree afterwards. The first failing write stops the loop and keeps the block
      // from being written back.
      WORD id[2] = {WORD(kWidthId + i), WORD(kLengthId + i)}, v[2] = {e->width, e->length};
      for (int k = 0; k < 2; ++k)
        if (ddm_SetValue(id[k], nullptr, ctx->printerData, DDM_TYPE_WORD, 2, &v[k]) != DMA_OK ||
            ddm_SetValue(id[k], nullptr, block, DDM_TYPE_WORD, 2, &v[k]) != DMA_OK)
          return false;
    }
    return true;
  });
}

void uiSaveDefineName(MsgInfo *ctx, UserPaperEntry *list) {
  WriteSettings(ctx, [&](BYTE *block) {
    DWORD i = 0;
    for (UserPaperEntry *e = list; e; e = e->next, ++i) {
      // The buffer is zeroed and filled with at most 14 characters, so the full 30 bytes are
      // defined and terminated. A longer display name is cut here.
      WCHAR name[kNameBytes / 2] = {};
      for (DWORD k = 0; k + 1 < kNameBytes / 2 && e->displayName[k]; ++k) name[k] = e->displayName[k];
      WORD id = WORD(kNameId + i);
      const WCHAR *text = name;  // strings go by reference
      if (ddm_SetValue(id, nullptr, ctx->printerData, DDM_TYPE_STRING, kNameBytes, &text) != DMA_OK ||
          ddm_SetValue(id, nullptr, block, DDM_TYPE_STRING, kNameBytes, &text) != DMA_OK)
        return false;
    }
    return true;
  });
}

bool Clicked(UINT msg, WPARAM wParam) { return msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED; }

}  // namespace

int uiUspDfnPprList(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window || msg != WM_COMMAND || HIWORD(wParam) != LBN_SELCHANGE) return 0;
  // The selected line is the sole record of the current entry, so the edits, limits and name are
  // all shown again from it.
  ShowAll(ctx->window, Selected(ctx->window));
  return 0;
}

int uiUspDfnShrtEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  return SizeEdit(ctx, msg, wParam, 0);
}

int uiUspDfnLngEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  return SizeEdit(ctx, msg, wParam, 1);
}

int uiUspSpin(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *row, const void *) {
  if (!ctx || !ctx->window || !row || msg != WM_VSCROLL) return 0;
  HWND w = ctx->window;
  UserPaperEntry *list = ListOf(w), *e = Current(w);
  if (!list || !e) return 0;
  // While the spin runs, just the edit and the entry change. The list box is rebuilt once the
  // button is released.
  if (LOWORD(wParam) == SB_ENDSCROLL) {
    uiSetDefineLB(w, list, Selected(w));
    return 0;
  }
  if (LOWORD(wParam) != SB_THUMBPOSITION) return 0;
  const int dimension = row->controlId == DWORD(kWidthSpin) ? 0 : 1, edit = dimension ? kLengthEdit : kWidthEdit;
  const WORD unit = list->unit;
  const BOOL tenths = TenthsOfInch(w);
  // The up-down's range runs downwards: a higher position is a step down.
  WORD pos = HIWORD(wParam);
  // The direction comes from comparing with the last position: after 5, a 6 steps down and a 4
  // steps up. A repeated position steps down, except 0, which steps up.
  int step = pos != 0 && pos >= e->lastPos[dimension] ? -1 : 1;
  // The last position is kept per entry and dimension, so moving to another size does not disturb
  // the comparison for this one.
  e->lastPos[dimension] = pos;
  LONG shown[2] = {0, 0};
  Shown(e, unit, tenths, &shown[0], &shown[1]);
  LONG v = uiGetDefineValue(EditText(w, edit).c_str(), unit);
  // If the edit holds no readable number, the step starts from the stored size. One step is a
  // tenth of a millimetre, or a hundredth of an inch in unit 1.
  if (v < 0) v = shown[dimension];
  v += step;
  // This check comes before the limits are applied. When it refuses, neither the edit nor the
  // entry has changed yet, so there is nothing to put back.
  if (!FitsImageableArea(ctx, e, dimension, unit == 1 ? kvlib_InchToMM(v) : v)) {
    Warn(w, e, kMsgImageable, nullptr);
    return 0;
  }
  LONG limited = uiUspLimitStep(e, unit, tenths, dimension, v);
  if (limited < 0) {
    if (!e->messageShown) Warn(w, e, dimension ? kMsgLengthUnderWidth : kMsgWidthOverLength, nullptr);
    e->messageShown = 0;
    ShowSize(w, list, e);
    SetFocus(GetDlgItem(w, edit));
    return 0;
  }
  SetValueText(w, edit, limited, unit);
  uiUspStoreSize(e, unit, dimension, limited);
  return 0;
}

int uiUspDfnRadio(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window || !Clicked(msg, wParam)) return 0;
  UserPaperEntry *list = ListOf(ctx->window);
  if (!list) return 0;
  // Only the shown unit changes. The stored sizes stay in tenths of a millimetre, so switching
  // back and forth loses nothing.
  list->unit = LOWORD(wParam) == kInch ? 1 : 0;
  ShowAll(ctx->window, Selected(ctx->window));
  return 0;
}

int uiUspNameCheck(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window || !Clicked(msg, wParam)) return 0;
  HWND w = ctx->window;
  UserPaperEntry *list = ListOf(w), *e = Current(w);
  if (!list || !e) return 0;
  bool on = IsDlgButtonChecked(w, kNameCheck) == BST_CHECKED;
  // Clearing the check drops the name at once, so checking it again starts with an empty edit.
  if (!on) e->displayName[0] = 0;
  EnableWindow(GetDlgItem(w, kNameEdit), on);
  EnableWindow(GetDlgItem(w, kNameLabel), on);
  // Setting the text sends EN_CHANGE before the call returns. The flag makes uiUspDfnNameEdit
  // ignore that change.
  g_showingName = true;
  SetDlgItemTextW(w, kNameEdit, on ? e->displayName : u"");
  g_showingName = false;
  uiSetDefineLB(w, list, Selected(w));
  return 0;
}

int uiUspDfnNameEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window || msg != WM_COMMAND || HIWORD(wParam) != EN_CHANGE || g_showingName) return 0;
  HWND w = ctx->window;
  UserPaperEntry *list = ListOf(w), *e = Current(w);
  if (!list || !e) return 0;
  if (!IsWindowEnabled(GetDlgItem(w, kNameEdit))) {
    e->displayName[0] = 0;
  } else {
    std::u16string typed = EditText(w, kNameEdit);
    if (uiCom_GetStringLength(typed.c_str()) <= int(kNameMax)) {
      // The copy stops at 32 characters and adds no terminator, which the next statement does.
      typed.copy(e->displayName, std::min(typed.size(), size_t(kNameChars - 1)));
      e->displayName[std::min(typed.size(), size_t(kNameChars - 1))] = 0;
    } else if (typed != e->displayName) {
      // Too long a name: the last one the printer can hold stays.
      SetDlgItemTextW(w, kNameEdit, e->displayName);
    }
  }
  uiSetDefineLB(w, list, Selected(w));
  return 0;
}

int uiUspDEFAULT(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window || !Clicked(msg, wParam)) return 0;
  HWND w = ctx->window;
  UserPaperEntry *list = ListOf(w);
  if (!list) return 0;
  // The focus moves first, so an edit that is losing it has its check while the old sizes are
  // still there, not after the reset.
  SetFocus(GetDlgItem(w, kDefault));
  list->unit = uiData_GetDefaultUnit(uiGetUiData(w));
  for (UserPaperEntry *e = list; e; e = e->next) {
    // The remembered positions go to 0 together with the spin controls at the end, so the next
    // step is compared with a matching value.
    e->lastPos[0] = e->lastPos[1] = 0;
    e->messageShown = 0;
    // Without admin rights the sizes stay, since that user cannot save them either. The names are
    // reset for everyone.
    if (list->admin) {
      e->width = kDefaultWidth;
      e->length = kDefaultLength;
    }
    // Both buffers have kNameChars places, so the full copy with its terminator fits.
    memcpy(e->displayName, e->formName, kNameChars * sizeof(WCHAR));
  }
  ShowAll(w, 0);
  for (int spin : {kWidthSpin, kLengthSpin}) SendDlgItemMessageW(w, spin, UDM_SETPOS, 0, 0);
  return 0;
}

int uiUspOK(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window || !Clicked(msg, wParam)) return 0;
  HWND w = ctx->window;
  UserPaperEntry *list = ListOf(w);
  if (!list) {
    // Without a list there is nothing to save or free, so the dialog just closes.
    EndDialog(w, kOk);
    return 0;
  }
  // The size being typed is checked before anything is written.
  HWND focus = GetFocus();
  // An edit that lost the focus was checked at that moment. One that still has it, as when Enter
  // presses OK, has not been, so it is checked here.
  for (int dimension = 0; dimension < 2; ++dimension) {
    if (focus != GetDlgItem(w, dimension == 0 ? kWidthEdit : kLengthEdit)) continue;
    int r = UpdateSize(ctx, dimension);
    if (r != 1) {
      SizeMessage(ctx, dimension, r);
      // On a refusal the dialog stays open with its list intact and nothing written.
      return 1;
    }
  }
  // Sizes are written for an admin only, names for everyone.
  if (list->admin) uiSaveDefineSize(ctx, list);
  uiSaveDefineName(ctx, list);
  FreeList(w);
  EndDialog(w, kOk);
  return 0;
}

int uiUspCANCEL(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window || !Clicked(msg, wParam)) return 0;
  FreeList(ctx->window);
  // Closing without saving drops all edits, because they were made in the private list that was
  // just freed.
  EndDialog(ctx->window, kCancel);
  return 0;
}

// Both spins share one handler, which tells them apart by the row's control id. The two unit
// buttons share another, which looks at the id in the message.
const UiIdTbl UiIdTblUsrDfnPpr[UI_ROWS_USRDFNPPR] = {
    {1286, 0, nullptr, 0, uiUspDfnPprList, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1010, 0, nullptr, 0, uiUspDfnShrtEdit, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1029, 0, nullptr, 0, uiUspSpin, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1011, 0, nullptr, 0, uiUspDfnLngEdit, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1030, 0, nullptr, 0, uiUspSpin, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1565, 0, nullptr, 0, uiUspDfnRadio, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1566, 0, nullptr, 0, uiUspDfnRadio, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1014, 0, nullptr, 0, uiUspNameCheck, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1204, 0, nullptr, 0, uiUspDfnNameEdit, nullptr, 1274, UI_NONE, SubIdTbl_Admin},
    {1274, 0, nullptr, 0, uiUspDfnNameEdit, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1304, 0, nullptr, 0, uiUspDEFAULT, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1306, 0, nullptr, 0, uiUspOK, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1305, 0, nullptr, 0, uiUspCANCEL, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
};

INT_PTR uiDlgUserDefine_InitDialog(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number,
                                   UiHandlerCtx *hc) {
  auto *tbl = reinterpret_cast<LParamTbl *>(lParam);
  if (!tbl || !tbl->ui || !tbl->current) return 0;
  SetWindowLongPtrW(window, DWLP_USER, lParam);
  UiData *ui = tbl->ui;
  auto *old = static_cast<UserPaperEntry *>(ui->userPapers);
  // A list left from an earlier opening is freed before its pointer is overwritten.
  uiFreeDefineInfo(&old);
  // The list is in place before the base handler runs, so a row handler called from there would
  // find it.
  ui->userPapers = uiInitDefineInfo(ui->printer, ui->model, tbl->current->printerData, uiData_GetDefaultUnit(ui),
                                    uiCom_IsAdmin() == 1 ? 1 : 0);
  UI_MSGFUNC base = uiMsg_BaseHandler(msg, wParam, lParam, UI_WND_CHILDDLG);
  INT_PTR r = base ? base(window, msg, wParam, lParam, number, hc) : 0;
  auto *list = static_cast<UserPaperEntry *>(ui->userPapers);
  if (!list) return r;
  // Without admin rights the four size controls are switched off, while the names stay open to
  // editing.
  if (!list->admin)
    for (int id : {kWidthEdit, kLengthEdit, kWidthSpin, kLengthSpin}) EnableWindow(GetDlgItem(window, id), FALSE);
  ShowAll(window, 0);
  SendDlgItemMessageW(window, kNameEdit, EM_LIMITTEXT, kNameMax, 0);
  // Twenty characters leave room in the 33-character buffer that EditText reads into, so typed
  // text is not cut there.
  SendDlgItemMessageW(window, kWidthEdit, EM_LIMITTEXT, 20, 0);
  SendDlgItemMessageW(window, kLengthEdit, EM_LIMITTEXT, 20, 0);
  return r;
}

INT_PTR uiDlgUserDefine_Command(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number,
                                UiHandlerCtx *hc) {
  // Escape and the close box arrive as IDCANCEL and do not pass through uiUspCANCEL, so the list
  // is freed here as well.
  if (LOWORD(wParam) == IDCANCEL) FreeList(window);
  UI_MSGFUNC base = uiMsg_BaseHandler(msg, wParam, lParam, UI_WND_CHILDDLG);
  return base ? base(window, msg, wParam, lParam, number, hc) : 0;
}

INT_PTR CALLBACK uiDlgUserDefine(HWND h, UINT m, WPARAM w, LPARAM l) {
  // A dialog destroyed without OK or Cancel must not keep its list.
  if (m == WM_DESTROY) FreeList(h);
  return uiMsg_ChildDlgProc(h, m, w, l, 24, uiDlgUserDefine_InitDialog, uiDlgUserDefine_Command);
}
