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

constexpr DWORD kNameChars = 33;
constexpr WORD kDefaultWidth = 2100, kDefaultLength = 2970;

LPWSTR NewText() { return static_cast<LPWSTR>(calloc(kNameChars, sizeof(WCHAR))); }

// The size of a spooler form in tenths of a millimetre.
bool FormSize(HANDLE printer, LPWSTR name, WORD *w, WORD *l) {
  DWORD need = 0;
  if (!printer || GetFormW(printer, name, 1, nullptr, 0, &need) || !need) return false;
  std::vector<BYTE> buf(need);
  if (!GetFormW(printer, name, 1, buf.data(), need, &need)) return false;
  FORM_INFO_1W f;
  memcpy(&f, buf.data(), sizeof f);
  if (f.Size.cx <= 0 || f.Size.cy <= 0 || f.Size.cx / 100 > 0xFFFF || f.Size.cy / 100 > 0xFFFF) return false;
  *w = WORD(f.Size.cx / 100);
  *l = WORD(f.Size.cy / 100);
  return true;
}

LONG ToInch(LONG tenthsMM) { return kvlib_MMToInch(tenthsMM); }

}  // namespace

UserPaperEntry *uiUspEntry(UserPaperEntry *list, DWORD index) {
  for (; list && index; --index) list = list->next;
  return list;
}

void uiFreeDefineInfo(UserPaperEntry **list) {
  if (!list) return;
  for (UserPaperEntry *e = *list; e;) {
    UserPaperEntry *next = e->next;
    free(e->formName);
    free(e->displayName);
    free(e);
    e = next;
  }
  *list = nullptr;
}

UserPaperEntry *uiInitDefineInfo(HANDLE printer, PFINFO model, BYTE *printerData, WORD unit, DWORD admin) {
  // The variable-size papers of the model, in file order; the limits are the last one's.
  WORD codes[USP_COUNT] = {};
  DWORD found = 0, minW = 0, minL = 0, maxW = 0, maxL = 0;
  if (model && model->main) {
    WORD n = ddd_GetNumOfData(model->main, DDD_PAPER);
    for (WORD i = 1; i <= n; ++i) {
      void *rec = nullptr;
      if (ddd_GetDataByIndexX(FALSE, model->main, model->linked, DDD_PAPER, i, &rec) != DDD_OK || !rec) break;
      const auto *p = static_cast<const DDD_PAPER_REC *>(rec);
      if (p->lower.x != p->upper.x && p->lower.y != p->upper.y) {
        // More than 20 such papers: the first 20 get a size, the limits stay the last one's.
        if (found < USP_COUNT) codes[found] = p->h.id;
        ++found;
        minW = p->lower.x, maxW = p->upper.x, minL = p->lower.y, maxL = p->upper.y;
      }
      ddd_Free(&rec, DDD_KIND_ANY);
    }
  }
  UserPaperEntry *head = nullptr, **tail = &head;
  for (DWORD i = 0; i < USP_COUNT; ++i) {
    auto *e = static_cast<UserPaperEntry *>(calloc(1, sizeof(UserPaperEntry)));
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
    e->paper = codes[i];
    e->minWidth = minW, e->maxWidth = maxW, e->minLength = minL, e->maxLength = maxL;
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
      for (DWORD k = 0; k + 1 < kNameChars && 2 * k + 1 < size; ++k) {
        memcpy(&e->displayName[k], b + 2 * k, 2);
        if (!e->displayName[k]) break;
      }
    }
  }
  head->unit = unit;
  head->admin = admin;
  return head;
}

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

LONG uiGetDefineValue(LPCWSTR text, WORD unit) {
  if (!text) return -1;
  const int places = unit == 1 ? 2 : 1;
  int64_t whole = 0;
  size_t i = 0;
  for (; text[i] && text[i] != u'.'; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return -1;
    whole = whole * 10 + (text[i] - u'0');
    if (whole > 100000) return -1;  // far beyond any paper
  }
  int decimals[2] = {0, 0}, n = 0;
  if (text[i] == u'.') {
    for (++i; text[i]; ++i) {
      if (text[i] < u'0' || text[i] > u'9' || n >= places) return -1;
      decimals[n++] = text[i] - u'0';
    }
  }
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
  if (unit == 1) {
    // Converted, then held within the inch limits.
    *w = std::min(std::max(ToInch(*w), minW), maxW);
    *l = std::min(std::max(ToInch(*l), minL), maxL);
  }
}

}  // namespace

int uiUspCheckSize(const UserPaperEntry *e, WORD unit, BOOL tenths, int dimension, LONG value) {
  if (!e || value < 0) return -1;
  LONG minW = 0, maxW = 0, minL = 0, maxL = 0, w = 0, l = 0;
  uiUspGetMinMax(e, unit, tenths, &minW, &maxW, &minL, &maxL);
  Shown(e, unit, tenths, &w, &l);
  if (dimension == 0) {
    if (value < minW || value > maxW) return -1;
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
  if (unit == 1) mm = std::min(std::max(kvlib_InchToMM(value), lo), hi);
  (dimension == 0 ? e->width : e->length) = WORD(mm);
}

LONG uiUspLimitStep(const UserPaperEntry *e, WORD unit, BOOL tenths, int dimension, LONG v) {
  if (!e) return -1;
  LONG minW = 0, maxW = 0, minL = 0, maxL = 0, w = 0, l = 0;
  uiUspGetMinMax(e, unit, tenths, &minW, &maxW, &minL, &maxL);
  Shown(e, unit, tenths, &w, &l);
  const bool lengthValid = l >= minL && l <= maxL, widthValid = w >= minW && w <= maxW;
  if (dimension == 0) {
    if (v < minW) v = minW;
    if (v > maxW) v = lengthValid && l < maxW ? l : maxW;
    if (lengthValid && v > l) return -1;
  } else {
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
    snprintf(a, sizeof a, "%3ld", long(w / 10));
    snprintf(b, sizeof b, "%3ld", long(l / 10));
  }
  std::u16string wa(a, a + strlen(a)), wb(b, b + strlen(b));
  // The size text from the resource format with the two numbers.
  std::u16string sizeText;
  int arg = 0;
  for (const WCHAR *p = fmt; *p; ++p) {
    if (p[0] == u'%' && p[1] == u's') {
      sizeText += arg++ == 0 ? wa : wb;
      ++p;
    } else {
      sizeText += *p;
    }
  }
  std::u16string line = std::u16string(e->formName) + u"\t" + sizeText + u"\t" + e->displayName;
  size_t n = std::min(line.size(), size_t(cch) - 1);
  line.copy(out, n);
  out[n] = 0;
  return 1;
}
