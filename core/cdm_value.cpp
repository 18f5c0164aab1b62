// Value functions of the DEVMODE core: typed conversions, comparison and
// formatting, stamp colours and skip arrays.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cdm.h"

namespace {

// COLORREF 0x00BBGGRR by the stamp colour codes 1 to 7; code 8 has none.
constexpr WORD cdmStampSelectTbl[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr COLORREF cdmStampColorTbl[7] = {0x0033FF, 0x3399FF, 0x00CCFF, 0x658963, 0xCC6633, 0x93518D, 0x000000};

template <class T>
int Cmp(T a, T b) {
  return a == b ? 0 : a > b ? 1 : -1;
}

// The loop runs up to and including n, so the terminator is copied too. The caller releases the
// result with free(); null means no memory.
LPWSTR Widen(const char *s) {
  size_t n = strlen(s);
  auto *w = static_cast<LPWSTR>(malloc((n + 1) * sizeof(WCHAR)));
  if (!w) return nullptr;
  for (size_t i = 0; i <= n; ++i) w[i] = char16_t(static_cast<unsigned char>(s[i]));
  return w;
}

}  // namespace

// Cuts the value to the width of its type before widening it, so stray upper bits do not count.
// 0xFFFF becomes 0xFFFFFFFF as a SHORT but 0x0000FFFF as a WORD. Strings and unlisted types give
// 0.
DWORD cdmDmConvertDWORD(WORD type, ULONG_PTR value) {
  switch (type) {
    case DDM_TYPE_FLAG: case DDM_TYPE_LONG: case DDM_TYPE_DWORD: case DDM_TYPE_FONTMEMBER: return DWORD(value);
    case DDM_TYPE_SHORT: return DWORD(LONG(SHORT(value)));
    case DDM_TYPE_WORD: return DWORD(WORD(value));
    case DDM_TYPE_BYTE: return DWORD(BYTE(value));
  }
  return 0;
}

WORD cdmDmConvertWORD(WORD type, ULONG_PTR value) { return WORD(cdmDmConvertDWORD(type, value)); }

INT cdmDmConvertINT(WORD type, ULONG_PTR value) { return INT(cdmDmConvertDWORD(type, value)); }

// Stores a value in a cell cut to its type and returns the type's size in bytes. For a null cell
// or an unlisted type it returns 0 and writes nothing.
int cdmSetData(ULONG_PTR *cell, WORD type, ULONG_PTR value) {
  if (!cell) return 0;
  switch (type) {
    case DDM_TYPE_FLAG: case DDM_TYPE_LONG: case DDM_TYPE_DWORD: case DDM_TYPE_FONTMEMBER:
      *cell = DWORD(value);
      return 4;
    // A SHORT is stored without its sign extended: -1 becomes 0xFFFF. Readers must go through the
    // type, as cdmDmConvertDWORD and cdmCompareS do.
    case DDM_TYPE_SHORT: case DDM_TYPE_WORD: *cell = WORD(value); return 2;
    // Only the pointer is stored; the text must outlive the cell's use.
    case DDM_TYPE_STRING: *cell = value; return int(sizeof(ULONG_PTR));
    case DDM_TYPE_BYTE: *cell = BYTE(value); return 1;
  }
  return 0;
}

// The typed comparisons return 0, 1 or -1, and 2 when either cell is missing. Just the low bits of
// the type's width take part, so 0x1FF and 0xFF are equal as bytes.
int cdmCompareC(const ULONG_PTR *a, const ULONG_PTR *b) {
  return a && b ? Cmp(BYTE(*a), BYTE(*b)) : 2;
}
int cdmCompareS(const ULONG_PTR *a, const ULONG_PTR *b) {
  return a && b ? Cmp(SHORT(*a), SHORT(*b)) : 2;
}
int cdmCompareUS(const ULONG_PTR *a, const ULONG_PTR *b) {
  return a && b ? Cmp(WORD(*a), WORD(*b)) : 2;
}
int cdmCompareL(const ULONG_PTR *a, const ULONG_PTR *b) {
  return a && b ? Cmp(LONG(*a), LONG(*b)) : 2;
}
int cdmCompareUL(const ULONG_PTR *a, const ULONG_PTR *b) {
  return a && b ? Cmp(DWORD(*a), DWORD(*b)) : 2;
}
// Compares code units without regard to language or case. The terminator is the lowest value, so
// "A4" sorts before "A4R" and gives -1.
int cdmCompareStr(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return 2;
  for (size_t i = 0;; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    if (!a[i]) return 0;
  }
}

// The type decides the sign: 0xFFFF against 1 gives -1 as SHORT and 1 as WORD. The result 2 means
// not comparable, so a caller has to rule it out before taking a positive result as greater.
int cdmCompare(WORD type, const ULONG_PTR *a, const ULONG_PTR *b) {
  if (!a || !b) return 2;
  switch (type) {
    case DDM_TYPE_FLAG: case DDM_TYPE_LONG: case DDM_TYPE_FONTMEMBER: return cdmCompareL(a, b);
    case DDM_TYPE_SHORT: return cdmCompareS(a, b);
    case DDM_TYPE_WORD: return cdmCompareUS(a, b);
    case DDM_TYPE_DWORD: return cdmCompareUL(a, b);
    case DDM_TYPE_BYTE: return cdmCompareC(a, b);
    case DDM_TYPE_STRING:
      return cdmCompareStr(reinterpret_cast<LPCWSTR>(*a), reinterpret_cast<LPCWSTR>(*b));
  }
  return 2;
}

// Returns the value as newly allocated text that the caller releases with free(), or null for a
// null string, an unlisted type or lack of memory.
LPWSTR cdmDmConvertStr(WORD type, ULONG_PTR value) {
  // The longest number, "-2147483648", takes 12 characters with its terminator.
  char text[16];
  switch (type) {
    case DDM_TYPE_FLAG: case DDM_TYPE_SHORT: case DDM_TYPE_WORD: case DDM_TYPE_BYTE: case DDM_TYPE_FONTMEMBER:
      snprintf(text, sizeof text, "%d", cdmDmConvertINT(type, value));
      return Widen(text);
    case DDM_TYPE_LONG: snprintf(text, sizeof text, "%ld", long(LONG(value))); return Widen(text);
    case DDM_TYPE_DWORD: snprintf(text, sizeof text, "%ld", long(LONG(DWORD(value)))); return Widen(text);
    case DDM_TYPE_STRING: {
      auto s = reinterpret_cast<LPCWSTR>(value);
      if (!s) return nullptr;
      size_t n = std::char_traits<char16_t>::length(s) + 1;
      auto *w = static_cast<LPWSTR>(malloc(n * sizeof(WCHAR)));
      if (w) memcpy(w, s, n * sizeof(WCHAR));
      return w;
    }
  }
  return nullptr;
}

// A position of 0 or more on entry is used directly and code is ignored. A negative one is looked
// up from code and written back, so it stays -1 for an unknown code.
COLORREF cdmStampColorGet(WORD code, int *position) {
  int pos = position ? *position : -1;
  if (pos < 0) {
    for (int i = 0; i < 8; ++i)
      if (cdmStampSelectTbl[i] == code) pos = i;
    if (position) *position = pos;
  }
  // Position 7 (code 8) and unknown codes give 0, which is also the black of code 7; only the
  // position tells them apart.
  return pos >= 0 && pos < 7 ? cdmStampColorTbl[pos] : 0;
}

// The zeroed entries matter: id 0 marks a free slot for cdmSkipAddID. The caller releases the
// array with free().
CDM_SKIP *cdmNewSkipArray(void) { return static_cast<CDM_SKIP *>(calloc(CDM_SKIP_ENTRIES, sizeof(CDM_SKIP))); }

void cdmInitSkipFlag(CDM_SKIP *skip) {
  for (int i = 0; skip && i < CDM_SKIP_ENTRIES; ++i) skip[i].flag = 0;
}

// Entries fill from the front and are not removed here, so an existing id is met before the first
// free slot and is not entered twice. Returns 0 when the array is full; id 0 is refused because it
// marks a free slot.
int cdmSkipAddID(CDM_SKIP *skip, DdmID id, BOOL setFlag) {
  if (!skip || id == 0) return 0;
  for (int i = 0; i < CDM_SKIP_ENTRIES; ++i)
    if (skip[i].id == id || skip[i].id == 0) {
      skip[i].id = id;
      // Without setFlag an entry that is already there keeps its flag.
      if (setFlag) skip[i].flag = 1;
      return 1;
    }
  return 0;
}

int cdmFindSkipDataByDdmID(CDM_SKIP *skip, DdmID id, BOOL setFlag) {
  for (int i = 0; skip && id && i < CDM_SKIP_ENTRIES; ++i)
    if (skip[i].id == id) {
      if (setFlag) skip[i].flag = 1;
      return 1;
    }
  return 0;
}

// Returns 1 if no used entry has its flag on, which includes a null array. Otherwise it returns 0
// and firstOn receives the first such id.
int cdmIsSkipFlagOffAll(const CDM_SKIP *skip, DdmID *firstOn) {
  if (firstOn) *firstOn = 0;
  for (int i = 0; skip && i < CDM_SKIP_ENTRIES; ++i)
    if (skip[i].id && skip[i].flag) {
      if (firstOn) *firstOn = skip[i].id;
      return 0;
    }
  return 1;
}
