// Shared helpers of the pages: the queue of constraint messages found when
// a sheet opens, message texts and boxes from the resource file, the check
// of typed text against character classes, string utilities, and number and
// unit conversions for displayed values.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cdm.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/const/cnst.h"
#include "ui/fw/uifw.h"
#include "win/winnls.h"
#include "win/winreg.h"

namespace {

// Gives the dialog pages their common tools: constraint checks gathered into a queue of at most
// two texts, messages built from string resources, typed text tested against byte tables, and
// values turned into display text and back. Texts returned through these helpers are malloc copies
// that the caller frees, while texts from the constraint engine arrive as GlobalAlloc memory and
// are converted on the way in. Typed text is judged in the ANSI code page, so tables and length
// limits work on bytes rather than UTF-16 units. Most functions answer bad arguments with 0 or
// null.
size_t Len(LPCWSTR s) { return s ? std::char_traits<char16_t>::length(s) : 0; }

LPWSTR DupHeap(LPCWSTR s) { return uiComDupString(s); }

// Takes a GlobalAlloc text of the engine into our own heap.
LPWSTR TakeGlobal(LPWSTR g) {
  // Takes ownership of g: it is released even if the copy fails, in which case the result is null.
  if (!g) return nullptr;
  LPWSTR d = DupHeap(g);
  GlobalFree(g);
  return d;
}

// Converts in two passes, one to measure and one to write. Null text and a failed conversion both
// give an empty string, so callers that must tell them apart test the input themselves.
std::string ToAnsi(LPCWSTR s) {
  if (!s) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, s, -1, out.data(), n, nullptr, nullptr);
  // The measured length includes the terminator because the input length was given as -1; this
  // takes it off again.
  out.resize(strlen(out.c_str()));
  return out;
}

}  // namespace

// The copy comes from malloc and is released with free; null gives null, an empty string gives an
// allocated empty string.
LPWSTR uiComDupString(LPCWSTR s) {
  if (!s) return nullptr;
  size_t n = Len(s) + 1;
  auto *d = static_cast<LPWSTR>(malloc(n * sizeof(WCHAR)));
  if (d) memcpy(d, s, n * sizeof(WCHAR));
  return d;
}

// ---- constraint-message queue -------------------------------------------------------------

int uiComAllConstCheckCreate(HMODULE resources, HANDLE printer, PFINFO model, BYTE *devmode, BYTE *printerData,
                             DWORD, DWORD checks, BOOL userPaper, int messageId, const DWORD unit[2],
                             UiConstQueue **queue) {
  // The result and the queue say different things: 1 with a null queue means the checks found
  // nothing to tell, 1 with a queue means there are messages, and 0 means bad arguments, no memory
  // or a failed paper step.
  if (!queue) return 0;
  *queue = nullptr;
  if (!model || !devmode || !printerData) return 0;
  auto *q = static_cast<UiConstQueue *>(calloc(1, sizeof(UiConstQueue)));
  if (!q) return 0;
  CNST_UI ui{};
  ui.resources = resources;
  // unit[0] selects inches and unit[1] tenths; without the array both stay off.
  ui.inch = unit ? unit[0] != 0 : FALSE;
  ui.tenths = unit ? unit[1] != 0 : FALSE;
  // Bit 1 of checks asks for the general settings check and bit 2 for the poster check; the
  // user-defined paper check between them has its own switch.
  if (checks & 1) {
    LPWSTR text = nullptr;
    // Only result 4 has its text kept. A text that comes with another result still has to be
    // released here.
    if (const_CheckAndSolveDEVMODE(TRUE, &ui, printer, model, devmode, printerData, messageId, &text) == 4)
      q->text[0] = TakeGlobal(text);
    else if (text)
      GlobalFree(text);
  }
  if (userPaper) {
    WORD failed[20] = {};
    // 0 ends the whole call, -1 means the margins do not fit and are replaced by defaults, and
    // other results need no action.
    int r = uiCnstIA_CheckUsrDfnPpr_ImageableArea(printer, devmode, printerData, model, failed);
    if (r == 0) {
      // Also frees a text the first check may already have stored.
      uiComAllConstCheckDestroy(&q);
      return 0;
    }
    if (r == -1) {
      CNST_ENV env{model, devmode, printerData};
      if (!uiCnstIA_SetUsrDfnPprMrgn_Default(printer, &env, failed)) {
        uiComAllConstCheckDestroy(&q);
        return 0;
      }
      LPWSTR text = nullptr;
      // The engine appends to a text it is given; ours is kept apart.
      if (uiCnstIA_MkErrMsg_UsrDfnPprIA(resources, &env, 0, failed, &text, FALSE) && text) {
        LPWSTR area = TakeGlobal(text);
        // The paper text is joined to the one from the first check, so both share slot 0 and slot
        // 1 stays free for the poster text.
        if (q->text[0] && area) {
          std::u16string joined(q->text[0]);
          joined += area;
          free(area);
          free(q->text[0]);
          q->text[0] = DupHeap(joined.c_str());
        } else if (area) {
          q->text[0] = area;
        }
      }
    }
  }
  if (checks & 2) {
    LPWSTR text = nullptr;
    // Result 11 is the one with a message. It takes the first empty slot, so a lone poster text is
    // found at index 0.
    if (const_CheckDEVMODE_POSTER(&ui, printer, model, devmode, printerData, &text) == 11 && text) {
      (q->text[0] ? q->text[1] : q->text[0]) = TakeGlobal(text);
    } else if (text) {
      GlobalFree(text);
    }
  }
  // An empty queue is not handed out, which lets callers take a non-null queue as a sign of
  // something to show.
  if (!q->text[0] && !q->text[1]) {
    free(q);
    return 1;
  }
  *queue = q;
  return 1;
}

// The text stays the queue's property and ends with it. Status tells a bad index (1) from a valid
// slot that is merely empty (0); both return null.
LPCWSTR uiComAllConstCheckStrGet(const UiConstQueue *q, DWORD index, DWORD *status) {
  if (status) *status = 0;
  if (!q) return nullptr;
  if (index > 1) {
    if (status) *status = 1;
    return nullptr;
  }
  return q->text[index];
}

// Accepts a null or already destroyed queue and clears the caller's pointer, so a second call does
// nothing.
void uiComAllConstCheckDestroy(UiConstQueue **q) {
  if (!q || !*q) return;
  free((*q)->text[0]);
  free((*q)->text[1]);
  free(*q);
  *q = nullptr;
}

// ---- messages ----------------------------------------------------------------------------------

int uiMakeMsg(void *, LPWSTR *text, int maxChars, UINT stringId, const char *types, ...) {
  // On success *text is a malloc buffer for the caller to free; on failure it is null. The types
  // string describes the variable arguments, one letter for each, as in "sss".
  if (!text) return 0;
  *text = nullptr;
  // Zero or less asks for the default size.
  if (maxChars <= 0) maxChars = 256;
  WCHAR format[257] = {};
  if (LoadStringW(resource_get_hInstance(), stringId, format, 257) <= 0) return 0;
  auto *out = static_cast<LPWSTR>(calloc(size_t(maxChars) + 1, sizeof(WCHAR)));
  if (!out) return 0;
  va_list ap;
  va_start(ap, types);
  // One character more than allowed shows whether the expansion was cut.
  int n = OrderedVSprintf(out, DWORD(maxChars) + 1, format, types ? types : "", ap);
  va_end(ap);
  // A cut message is dropped as a whole rather than shown in part: for maxChars 1022, a result of
  // 1020 is the highest accepted.
  if (n < 0 || n >= maxChars - 1) {
    free(out);
    return 0;
  }
  *text = out;
  return 1;
}

// An id other than UI_NONE replaces the pointer passed beside it; with UI_NONE the pointer is used
// as given. Returns -1 without showing a box when a string can't be loaded or there is no text,
// otherwise the MessageBoxW result.
int uiMsgWindow(HWND owner, DWORD captionId, LPCWSTR caption, UINT type, DWORD textId, LPCWSTR text) {
  WCHAR cap[129] = {}, body[257] = {};
  HMODULE res = resource_get_hInstance();
  if (captionId != UI_NONE) {
    if (LoadStringW(res, captionId, cap, 129) <= 0) return -1;
    caption = cap;
  }
  if (textId != UI_NONE) {
    if (LoadStringW(res, textId, body, 257) <= 0) return -1;
    text = body;
  }
  if (!text) return -1;
  return MessageBoxW(owner, text, caption, type);
}

// ---- character classes and text checks ----------------------------------------------------------

int uiComParseHexList(const char *text, BYTE *out, int cap) {
  // Reads comma-separated hex bytes and returns how many were stored, or -1 for a malformed list
  // or a full buffer: "41, 0x5A" gives 2 with 0x41 and 0x5A.
  if (!text || !out || cap < 0) return -1;
  int n = 0;
  const char *p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    unsigned v = 0;
    int digits = 0;
    // Three digits are read, one more than a byte needs, so that "100" shows up as 0x100 and is
    // refused below, while v can't overflow.
    while (isxdigit(static_cast<unsigned char>(*p)) && digits < 3) {
      v = v * 16 + unsigned(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10));
      ++p;
      ++digits;
    }
    // "0x" prefixes are allowed for a byte written that way.
    if (digits == 1 && v == 0 && (*p == 'x' || *p == 'X')) {
      ++p;
      v = 0;
      digits = 0;
      while (isxdigit(static_cast<unsigned char>(*p)) && digits < 3) {
        v = v * 16 + unsigned(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10));
        ++p;
        ++digits;
      }
    }
    // No digits covers a bare "0x", a foreign character and an empty entry such as the middle of
    // "41,,42".
    if (digits == 0 || v > 0xFF) return -1;
    while (*p == ' ' || *p == '\t') ++p;
    // A comma at the very end is accepted, because the outer loop then simply stops: "41," holds
    // one byte.
    if (*p == ',') {
      ++p;
    } else if (*p) {
      return -1;
    }
    if (n >= cap) return -1;
    out[n++] = static_cast<BYTE>(v);
  }
  return n;
}

// Joins the byte lists of several string resources into one malloc table; ids ends at 0. A string
// that can't be loaded is skipped, but a malformed one makes the whole table fail.
BYTE *uiComMakeCharTable(HMODULE resources, const DWORD *ids) {
  if (!ids) return nullptr;
  std::string joined;
  for (const DWORD *id = ids; *id; ++id) {
    char s[256] = {};
    if (loadString(resources, *id, s, sizeof s) <= 0) continue;
    BYTE buf[256];
    int n = uiComParseHexList(s, buf, sizeof buf);
    if (n < 0) return nullptr;
    joined.append(reinterpret_cast<const char *>(buf), size_t(n));
  }
  // The zero bytes mark the end for the lookups below, and they make a table without entries
  // valid: it is just empty.
  auto *t = static_cast<BYTE *>(malloc(joined.size() + 4));
  if (!t) return nullptr;
  memcpy(t, joined.data(), joined.size());
  memset(t + joined.size(), 0, 4);
  return t;
}

namespace {

// Tables end at their first zero byte; a partial group at the end is ignored.
size_t TableLen(const BYTE *t) {
  size_t n = 0;
  while (t[n]) ++n;
  return n;
}

// The table is a row of low and high pairs, both ends included: 0x41, 0x5A accepts 0x41 through
// 0x5A.
bool InRange1(const BYTE *t, BYTE c) {
  size_t n = TableLen(t);
  for (size_t i = 0; i + 1 < n; i += 2)
    if (c >= t[i] && c <= t[i + 1]) return true;
  return false;
}

// Groups of four hold a low and a high two-byte character, lead byte first. Each is compared as
// one number: lead 0x82 with trail 0x60 is 0x8260.
bool InRange2(const BYTE *t, BYTE lead, BYTE trail) {
  size_t n = TableLen(t);
  unsigned v = unsigned(lead) << 8 | trail;
  for (size_t i = 0; i + 3 < n; i += 4) {
    unsigned lo = unsigned(t[i]) << 8 | t[i + 1], hi = unsigned(t[i + 2]) << 8 | t[i + 3];
    if (v >= lo && v <= hi) return true;
  }
  return false;
}

bool Excluded1(const BYTE *t, BYTE c) {
  for (size_t i = 0; t[i]; ++i)
    if (t[i] == c) return true;
  return false;
}

// Steps by two so that a trail byte of one entry is never matched with the lead byte of the next.
bool Excluded2(const BYTE *t, BYTE lead, BYTE trail) {
  size_t n = TableLen(t);
  for (size_t i = 0; i + 1 < n; i += 2)
    if (t[i] == lead && t[i + 1] == trail) return true;
  return false;
}

// Returns 0 when the string is missing or empty, which makes the caller fall back to its built-in
// character.
char FirstAnsi(UINT id) {
  char s[256] = {};
  return loadString(resource_get_hInstance(), id, s, sizeof s) > 0 ? s[0] : 0;
}

}  // namespace

// Returns 1 if the text passes, 0 if not. A null table skips its test, so each of the four can be
// left out. Flags 0x0001 and 0x0040 turn on the handling of a sign and a decimal point before the
// bytes are tested.
int uiIsStr(LPCWSTR text, const BYTE *range1, const BYTE *range2, const BYTE *excl1, const BYTE *excl2, WORD flags,
            int maxDecimals) {
  if (!text) return 0;
  std::string s;
  if (text[0]) {
    s = ToAnsi(text);
    // Text that was there but converted to nothing is refused here; otherwise it would pass for
    // empty input below.
    if (s.empty()) return 0;
  }
  if (s.empty()) return (flags & 0x0200) ? 1 : 0;
  if (flags & (0x0001 | 0x0040)) {
    char minus = FirstAnsi(9239), plus = FirstAnsi(9240), point = FirstAnsi(9241);
    if (!minus) minus = '-';
    if (!plus) plus = '+';
    if (!point) point = '.';
    // 0x0010 takes the leading sign off, 0x0020 refuses it, and 0x0010 wins if both are set. With
    // neither, the sign stays and must pass the tables like any other byte.
    if ((flags & 0x0001) && (s[0] == minus || s[0] == plus)) {
      if (flags & 0x0010)
        s.erase(0, 1);
      else if (flags & 0x0020)
        return 0;
    }
    if (flags & 0x0040) {
      size_t at = s.find(point);
      if (at != std::string::npos) {
        if (s.find(point, at + 1) != std::string::npos) return 0;
        // For "12.345" the point is at 2 and the size 6, so 6 - 2 - 1 = 3 decimals, too many for a
        // maxDecimals of 2. With 0x0200 the count is not checked.
        if (!(flags & 0x0200) && int(s.size() - at - 1) > maxDecimals) return 0;
        // The point is removed so that a table of digits alone is enough: "12.34" is tested as
        // "1234".
        s.erase(at, 1);
      }
    }
    // Input of nothing but a sign or a point, such as "-", ends here.
    if (s.empty()) return 0;
  }
  // The two-byte blank comes from a resource; zeros mean there is none and its comparison is
  // skipped.
  BYTE blank2[2] = {0, 0};
  {
    char b[256] = {};
    if (loadString(resource_get_hInstance(), 9236, b, sizeof b) >= 2) {
      blank2[0] = BYTE(b[0]);
      blank2[1] = BYTE(b[1]);
    }
  }
  size_t blanks = 0;
  for (size_t i = 0; i < s.size();) {
    BYTE c = BYTE(s[i]);
    // A lead byte at the very end has no partner and is tested as a single byte.
    if (IsDBCSLeadByte(c) && i + 1 < s.size()) {
      BYTE t = BYTE(s[i + 1]);
      if (range2 && !InRange2(range2, c, t)) return 0;
      if (excl2 && Excluded2(excl2, c, t)) return 0;
      // Blanks are counted in bytes, two for this character, since the total is compared with the
      // byte length at the end.
      if (blank2[0] && c == blank2[0] && t == blank2[1]) blanks += 2;
      i += 2;
      continue;
    }
    if (range1 && !InRange1(range1, c)) return 0;
    if (excl1 && Excluded1(excl1, c)) return 0;
    if (isspace(c)) ++blanks;
    ++i;
  }
  if ((flags & 0x0100) && blanks == s.size()) return 0;
  return 1;
}

// ---- strings ---------------------------------------------------------------------------------

int uiComNotFileChar(LPWSTR text, LPCWSTR chars) {
  if (!text || !chars) return 0;
  // Characters of UTF-16 are whole: a surrogate pair is never one of these.
  LPWSTR w = text;
  // Text is compacted in place: w never overtakes r, so nothing is overwritten before it is read
  // and the buffer never grows.
  for (LPCWSTR r = text; *r; ++r) {
    bool drop = false;
    for (LPCWSTR c = chars; *c; ++c) drop = drop || *r == *c;
    if (!drop) *w++ = *r;
  }
  *w = 0;
  return 1;
}

// The length is in ANSI bytes, not characters: a double-byte character counts as 2.
int uiCom_GetStringLength(LPCWSTR text) {
  if (!text) return 0;
  return static_cast<int>(ToAnsi(text).size());
}

// Cuts text in place so that it fits maxBytes in the ANSI code page without splitting a
// double-byte character: with a limit of 3, two such characters leave only the first.
int uiCom_CutString(int maxBytes, LPWSTR text) {
  if (!text || maxBytes < 0) return 0;
  int bytes = 0;
  for (size_t i = 0; text[i]; ++i) {
    WCHAR one[2] = {text[i], 0};
    char buf[8];
    int n = WideCharToMultiByte(CP_ACP, 0, one, 1, buf, sizeof buf, nullptr, nullptr);
    // A unit that can't be converted still counts as one byte.
    if (n <= 0) n = 1;
    if (bytes + n > maxBytes) {
      text[i] = 0;
      return 1;
    }
    bytes += n;
  }
  return 1;
}

// maxChars is the size of the buffer including the terminator. What does not fit is dropped and
// the result is still 1; 0 means bad arguments or no room at all.
int uiCom_StrCat_toMax(LPWSTR text, LPCWSTR add, int maxChars) {
  if (!text || !add || maxChars <= 0) return 0;
  size_t have = Len(text), more = Len(add);
  if (have >= size_t(maxChars)) return 0;
  // With maxChars 8 and 5 characters present, 8 - 1 - 5 = 2 more can be added.
  size_t room = size_t(maxChars) - 1 - have;
  size_t n = more < room ? more : room;
  memcpy(text + have, add, n * sizeof(WCHAR));
  text[have + n] = 0;
  return 1;
}

// Copies what stands between the first open and the last close character, so nested pairs stay
// whole: "a(b(c)d)e" gives "b(c)d". No size is passed, so out must hold the enclosed text and a
// terminator.
int uiCom_CutOutString(LPWSTR out, int *length, LPCWSTR text, WCHAR open, WCHAR close) {
  if (!out || !text) return 0;
  size_t n = Len(text);
  if (n < 2) return 0;
  const WCHAR *a = nullptr, *b = nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (!a && text[i] == open) a = text + i;
    if (text[i] == close) b = text + i;
  }
  if (!a || !b || b <= a) return 0;
  size_t k = size_t(b - a - 1);
  memcpy(out, a + 1, k * sizeof(WCHAR));
  out[k] = 0;
  if (length) *length = int(k);
  return 1;
}

// Cuts at the last opening parenthesis and keeps any space before it: "A (1) (2)" becomes "A (1)
// ".
int uiCom_CutParenthesis(LPWSTR text) {
  if (!text) return 0;
  WCHAR *at = nullptr;
  for (WCHAR *p = text; *p; ++p)
    if (*p == u'(') at = p;
  if (at) *at = 0;
  return 1;
}

// The result points into path and is not a copy. Only a backslash separates; a path ending in one
// gives an empty name.
LPCWSTR uiCom_GetFileNamePointer(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR last = path;
  for (LPCWSTR p = path; *p; ++p)
    if (*p == u'\\') last = p + 1;
  return last;
}

int uiComWideCharToMultiByte_forDeviceUI(LPCWSTR text, char *out, int bytes) {
  if (!text || !out || bytes <= 0) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, bytes, nullptr, nullptr);
  // A conversion that runs out of space may leave no terminator, so one is forced into the last
  // byte. The returned count is then 0 although out may hold a part.
  out[bytes - 1] = 0;
  return n;
}

int uiComMultiByteToWideChar(const char *text, LPWSTR out, int chars) {
  if (!text || !out || chars <= 0) return 0;
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, out, chars);
  out[chars - 1] = 0;
  return n;
}

// ---- numbers and units -----------------------------------------------------------------------

int uiCom_FloatNumtoStr(LPWSTR out, int cch, int decimals, BOOL isSigned, WORD flags, LONG value) {
  // Works only with flag 0x40 and up to nine decimals, which keeps the power of ten within 32
  // bits.
  if (!out || cch <= 0 || !(flags & 0x40) || decimals < 0 || decimals > 9) return 0;
  unsigned long pow10 = 1;
  for (int i = 0; i < decimals; ++i) pow10 *= 10;
  bool negative = isSigned && value < 0;
  // The sign is removed in unsigned arithmetic because the smallest LONG has no positive
  // counterpart.
  unsigned long mag = negative ? 0UL - static_cast<unsigned long>(static_cast<long>(value))
                               : static_cast<unsigned long>(static_cast<DWORD>(value));
  if (isSigned && !negative) mag = static_cast<unsigned long>(value);
  // The value is an integer scaled by the decimals: -1205 with two decimals gives 12 and 5, and
  // one padding zero turns that into "-12.05".
  unsigned long ip = mag / pow10, fp = mag % pow10;
  char buf[64];
  // Flag 0x100 drops a fraction of zero: 1200 with two decimals is then "12".
  if ((flags & 0x100) && fp == 0) {
    snprintf(buf, sizeof buf, "%s%lu", negative ? "-" : "", ip);
  } else {
    char zeros[16] = {};
    int digits = 1;
    for (unsigned long v = fp; v >= 10; v /= 10) ++digits;
    int pad = decimals - digits;
    for (int i = 0; i < pad && i < 15; ++i) zeros[i] = '0';
    snprintf(buf, sizeof buf, "%s%lu.%s%lu", negative ? "-" : "", ip, zeros, fp);
  }
  int i = 0;
  for (; buf[i] && i < cch - 1; ++i) out[i] = static_cast<WCHAR>(buf[i]);
  out[i] = 0;
  return 1;
}

// The result is a malloc buffer of 24 characters for the caller to free. With decimals the value
// is shown as a scaled number, without them it is converted according to type.
int uiNumtoStr(LPWSTR *out, int decimals, BOOL isSigned, WORD type, ULONG_PTR value) {
  if (!out) return 0;
  *out = nullptr;
  auto *t = static_cast<LPWSTR>(calloc(24, sizeof(WCHAR)));
  if (!t) return 0;
  if (decimals > 0) {
    if (!uiCom_FloatNumtoStr(t, 24, decimals, isSigned, 0x40, static_cast<LONG>(value))) {
      free(t);
      return 0;
    }
  } else {
    LPWSTR s = cdmDmConvertStr(type, value);
    if (!s) {
      free(t);
      return 0;
    }
    // At most 23 characters are copied, so the last of the zeroed buffer remains as terminator.
    size_t n = Len(s) < 23 ? Len(s) : 23;
    memcpy(t, s, n * sizeof(WCHAR));
    free(s);
  }
  *out = t;
  return 1;
}

// Takes an optional sign and one to ten digits, nothing else, blanks included. The full unsigned
// range is accepted and stored by its bits, so "4294967295" arrives as -1.
int uiComAtoDW(const char *text, LONG *value) {
  if (!text || !value) return 0;
  const char *p = text;
  bool minus = false;
  if (*p == '-' || *p == '+') minus = *p++ == '-';
  size_t n = strlen(p);
  if (n < 1 || n > 10) return 0;
  for (size_t i = 0; i < n; ++i)
    if (!isdigit(static_cast<unsigned char>(p[i]))) return 0;
  // Both strings have ten digits here, so comparing them as text is the same as comparing numbers.
  // Shorter input always fits.
  if (n == 10 && strcmp(p, minus ? "2147483648" : "4294967295") > 0) return 0;
  unsigned long long v = strtoull(p, nullptr, 10);
  DWORD w = static_cast<DWORD>(v);
  *value = static_cast<LONG>(minus ? 0U - w : w);
  return 1;
}

// For 268, 269 and 324 the converted value is held within -19 to 19; a result of 20 becomes 19.
LONG uiMMToInchByDdmId(LONG value, WORD id) {
  LONG r = kvlib_MMToInch(value);
  if (id == 268 || id == 269 || id == 324) r = r < -19 ? -19 : r > 19 ? 19 : r;
  return r;
}

LONG uiInchToMMByDdmId(LONG value) { return kvlib_InchToMM(value); }

// Inches get one decimal more than millimetres: 0 and 1 for the first group, 1 and 2 for the
// second. Other settings return 0 and leave *decimals as it was.
int uiGetMmInchDotPos(WORD id, WORD unit, int *decimals) {
  if (!decimals) return 0;
  int base = unit ? 1 : 0;
  if (id == 268 || id == 269 || id == 324) {
    *decimals = base;
    return 1;
  }
  if (id == 460 || id == 461 || (id >= 1825 && id <= 1828) || kvLib_IsUsrDefPapSizeDdmId(id)) {
    *decimals = base + 1;
    return 1;
  }
  return 0;
}

int uiCom_MakeMmInchRangeString(HMODULE resources, LONG minimum, LONG maximum, int decimals, WORD unit, LPWSTR out,
                                int cch) {
  if (!out || cch <= 0) return 0;
  WCHAR lo[32] = {}, hi[32] = {}, name[33] = {}, format[257] = {};
  // Limits are scaled integers: 100 and 999 with one decimal appear as "10.0" and "99.9".
  if (decimals > 0) {
    uiCom_FloatNumtoStr(lo, 32, decimals, TRUE, 0x40, minimum);
    uiCom_FloatNumtoStr(hi, 32, decimals, TRUE, 0x40, maximum);
  } else {
    char b[32];
    snprintf(b, sizeof b, "%ld", static_cast<long>(minimum));
    uiComMultiByteToWideChar(b, lo, 32);
    snprintf(b, sizeof b, "%ld", static_cast<long>(maximum));
    uiComMultiByteToWideChar(b, hi, 32);
  }
  if (LoadStringW(resources, unit ? 461 : 460, name, 33) <= 0) return 0;
  if (LoadStringW(resources, 730, format, 257) <= 0) return 0;
  return OrderedSprintf(out, DWORD(cch), format, "sss", lo, hi, name) >= 0 ? 1 : 0;
}

int uiGetMinMax(MsgInfo *ctx, const UiIdTbl *row, LONG *minimum, LONG *maximum) {
  if (!ctx || !row || !minimum || !maximum) return 0;
  WORD id = uiTab_GetNowFuncID(ctx->window, row);
  // Rows of this kind have fixed limits by setting. For a setting not named here the outputs keep
  // what the caller put in, and the result is still 1.
  if (row->kind == 1) {
    if (id == 306) *minimum = 7, *maximum = 600;
    if (id == 359) *minimum = 5, *maximum = 24;
    if (id == 385) *minimum = 50, *maximum = 240;
    return 1;
  }
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
  if (!si) return 0;
  WORD method = cdmGetSelMethod(si);
  // For a list the range is that of the position, counted from 1, and not of the values behind it.
  if (method == SELMETHOD_LIST) {
    *minimum = 1;
    *maximum = cdmGetSelectItemNum(si);
    return 1;
  }
  if (method != SELMETHOD_MAXMIN && method != SELMETHOD_INPUT) return 0;
  SELECT_ITEM_DATA *a = cdmGetSelectItemData(si, 0), *b = cdmGetSelectItemData(si, 1);
  if (!a || !b) return 0;
  // Typed-in limits are read as signed 16-bit numbers, so a stored 0xFFFB means -5.
  if (method == SELMETHOD_INPUT) {
    *minimum = static_cast<SHORT>(a->value);
    *maximum = static_cast<SHORT>(b->value);
  } else {
    *minimum = static_cast<LONG>(cdmDmConvertDWORD(si->type, a->value));
    *maximum = static_cast<LONG>(cdmDmConvertDWORD(si->type, b->value));
  }
  return 1;
}

// Side 0 to 3 picks left, top, right or bottom and 4 all of them. The source is v[side] even for
// one side, so v is always laid out in that order.
int uiCom_SetRectValue(RECT *r, int side, const LONG v[4]) {
  if (!r || !v || side < 0 || side > 4) return 0;
  LONG *f[4] = {&r->left, &r->top, &r->right, &r->bottom};
  if (side == 4)
    for (int i = 0; i < 4; ++i) *f[i] = v[i];
  else
    *f[side] = v[side];
  return 1;
}

// The counterpart of uiCom_SetRectValue; for a single side the other elements of v are left alone.
int uiCom_GetRectValue(const RECT *r, int side, LONG v[4]) {
  if (!r || !v || side < 0 || side > 4) return 0;
  const LONG *f[4] = {&r->left, &r->top, &r->right, &r->bottom};
  if (side == 4)
    for (int i = 0; i < 4; ++i) v[i] = *f[i];
  else
    v[side] = *f[side];
  return 1;
}

// ---- other utilities ---------------------------------------------------------------------------

int uiComExistDir(LPCWSTR path) {
  if (!path) return 0;
  WCHAR cur[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryW(MAX_PATH, cur);
  // Success in entering the directory is the test, so a file of that name fails. The current
  // directory belongs to the whole process and is therefore put back afterwards.
  BOOL ok = SetCurrentDirectoryW(path);
  if (n && n < MAX_PATH) SetCurrentDirectoryW(cur);
  return ok ? 1 : 0;
}

int uiCom_CreateDirectory(LPCWSTR path) {
  if (!path || !path[0]) return 0;
  std::u16string p(path);
  // Each prefix that ends before a separator is created in turn: "C:\a\b" gives "C:", "C:\a" and
  // "C:\a\b". Starting at 1 avoids an empty first part for a leading separator.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == u'\\' || p[i] == u'/') {
      std::u16string part = p.substr(0, i);
      // A bare drive is not a directory to create.
      if (part.size() == 2 && part[1] == u':') continue;
      if (!uiComExistDir(part.c_str()) && !CreateDirectoryW(part.c_str(), nullptr)) return 0;
    }
  }
  return 1;
}

// Decides by trying: the trial value is written to the machine's registry root and removed again,
// so the answer is whether this process may write there.
int uiCom_IsAdmin(void) {
  DWORD one = 1;
  if (RegSetValueExW(HKEY_LOCAL_MACHINE, u"WriteCheck", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one),
                     sizeof one) != ERROR_SUCCESS)
    return 0;
  RegDeleteValueW(HKEY_LOCAL_MACHINE, u"WriteCheck");
  return 1;
}

int uiCom_CheckCapabilityWords(const DWORD caps[2], DWORD code) {
  return caps && kvLib_CheckCapability(caps, code) ? 1 : 0;
}

int uiCom_CheckCapability(UiData *ui, DWORD code) {
  if (!ui || !ui->fw) return 0;
  return uiCom_CheckCapabilityWords(ui->fw->caps, code);
}

// Swaps the model's code: 1 becomes 2 and 2 becomes 1; no model or another code gives -1.
// uiCom_IsUiGray relies on 2 meaning grey whatever the settings say.
int uiCom_CheckPrinterSupportColor(PFINFO model) {
  if (!model) return -1;
  int c = cdmGetPrinterColor(model);
  if (c == 1) return 2;
  return c == 2 ? 1 : -1;
}

// Returns 1 for grey, 2 for colour and -1 if it can't be told. Setting 270 must be readable even
// when the printer alone decides.
int uiCom_IsUiGray(BYTE *devmode, PFINFO model) {
  int c = uiCom_CheckPrinterSupportColor(model);
  if (c < 0 || !devmode) return -1;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (ddm_GetValue(270, devmode, nullptr, &type, &size, &v) != DMA_OK) return -1;
  if (c == 2 || cdmDmConvertDWORD(type, v) == 1) return 1;
  return 2;
}

int uiCom_IsFaxDriver(UiData *ui) {
  return ui && ui->model && kvLib_WhatDevice(ui->model->main, ui->model->linked) == 2 ? 1 : 0;
}

// Only the low 16 bits of the converted value are kept; *value is untouched on failure.
int uiCom_GetDmWordValue(MsgInfo *ctx, WORD id, WORD *value) {
  if (!ctx || !value || !ctx->devmode) return 0;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (ddm_GetValue(id, ctx->devmode, ctx->printerData, &type, &size, &v) != DMA_OK) return 0;
  *value = static_cast<WORD>(cdmDmConvertDWORD(type, v));
  return 1;
}

// Kind 0 is a model without the first capability; with it, the second one decides between 1 and 2.
// The second is not even asked for without the first.
int uiCom_GetCoverInsertDlgKind(UiData *ui, DWORD *kind) {
  if (!ui || !kind) return 0;
  *kind = 0;
  if (uiCom_CheckCapability(ui, 0x8000000)) *kind = uiCom_CheckCapability(ui, 0xFFFF0000 + 38) ? 2 : 1;
  return 1;
}

// The result is 0 on every path, so it can't tell whether an icon was set.
int uiCom_DrawIconByUiSetting(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row,
                              UI_ICONSELECT selector) {
  if (!ctx || !row || !selector) return 0;
  // The icon is renewed when the page asks for a display update or becomes the active page; other
  // messages are ignored.
  bool active = msg == UIM_UPDATEDISPLAY ||
                (msg == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR *>(lParam)->code == PSN_SETACTIVE);
  if (!active) return 0;
  DWORD icon = 0;
  // A nonzero answer from the selector leaves the present icon in place.
  if (selector(ctx, uiTab_GetNowFuncID(ctx->window, row), row->controlId, &icon) != 0) return 0;
  // The low word of the selector's answer is a resource number, passed in the pointer argument as
  // Windows expects.
  HICON h = LoadIconW(resource_get_hInstance_forBitmap(), reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(LOWORD(icon))));
  if (!h) return 0;
  // A loaded icon is shared: the control shows it as long as it likes.
  SendDlgItemMessageW(ctx->window, int(row->controlId), STM_SETICON, reinterpret_cast<WPARAM>(h), 0);
  return 0;
}
