// Code pages: MultiByteToWideChar, WideCharToMultiByte and their kin, and
// the locale the host presents.
//
// Each single- and double-byte code page is read out of iconv once, on
// first use, into a forward table (byte or byte pair to UTF-16) and a
// reverse table (UTF-16 unit to bytes). The conversions themselves are
// table look-ups: thread-safe, and with Windows' rules for invalid input,
// default characters and sizes under our control rather than iconv's.
// UTF-8 is coded directly.
#include <iconv.h>
#include <string.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "object.h"
#include "win/host.h"
#include "win/windows.h"

namespace {

struct LeadRange {
  BYTE lo, hi;
};

struct PageDef {
  UINT cp;
  const char *iconvName;
  // Windows' lead-byte ranges; empty for a single-byte page.
  std::array<LeadRange, 2> leads;
  // What an undecodable byte sequence becomes.
  char16_t unicodeDefault;
};

constexpr PageDef kPages[] = {
    {1252, "CP1252", {{{0, 0}, {0, 0}}}, u'?'},
    {437, "IBM437", {{{0, 0}, {0, 0}}}, u'?'},
    {932, "CP932", {{{0x81, 0x9F}, {0xE0, 0xFC}}}, u'\u30FB'},
    {936, "CP936", {{{0x81, 0xFE}, {0, 0}}}, u'?'},
    {949, "CP949", {{{0x81, 0xFE}, {0, 0}}}, u'?'},
    {950, "CP950", {{{0x81, 0xFE}, {0, 0}}}, u'?'},
};

struct Page {
  const PageDef *def = nullptr;
  bool dbcs = false;
  std::array<bool, 256> lead{};
  // Every ASCII byte is its own character (true of every page here): runs
  // of them are widened without the tables.
  bool asciiSame = false;
  // Forward: single bytes, then pairs indexed lead << 8 | trail. 0 marks a
  // sequence with no character (no valid one decodes to U+0000 but 0x00).
  std::array<char16_t, 256> single{};
  // single with each byte of no character turned into the default one,
  // for the lenient decoding of a single-byte page: one look-up a byte and
  // no test.
  std::array<char16_t, 256> lenient{};
  std::vector<char16_t> pair;
  // Reverse: a single byte, or lead << 8 | trail; 0 marks no mapping.
  std::vector<uint16_t> rev;
};

// Converts in to UTF-16LE; true when all of it became exactly one unit.
bool OneUnit(iconv_t cd, const char *in, size_t n, char16_t *out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[8];
  char *ip = const_cast<char *>(in), *op = buf;
  size_t il = n, ol = sizeof(buf);
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return false;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1)) return false;
  if (op - buf != 2) return false;
  *out = char16_t(uint8_t(buf[0]) | uint8_t(buf[1]) << 8);
  return true;
}

bool Build(const PageDef &def, Page *p) {
  iconv_t to = iconv_open("UTF-16LE", def.iconvName);
  if (to == iconv_t(-1)) return false;
  iconv_t from = iconv_open(def.iconvName, "UTF-16LE");
  if (from == iconv_t(-1)) {
    iconv_close(to);
    return false;
  }
  p->def = &def;
  for (const LeadRange &r : def.leads)
    for (unsigned b = r.lo; r.lo && b <= r.hi; ++b) p->lead[b] = p->dbcs = true;
  p->rev.assign(65536, 0);
  for (unsigned b = 1; b < 256; ++b) {
    if (p->lead[b]) continue;
    char c = char(b);
    char16_t u;
    if (OneUnit(to, &c, 1, &u)) p->single[b] = u;
  }
  if (p->dbcs) {
    p->pair.assign(65536, 0);
    for (unsigned l = 0; l < 256; ++l) {
      if (!p->lead[l]) continue;
      for (unsigned t = 1; t < 256; ++t) {
        char in[2] = {char(l), char(t)};
        char16_t u;
        if (OneUnit(to, in, 2, &u) && u) p->pair[l << 8 | t] = u;
      }
    }
  }
  // Windows 1252 passes its five unassigned bytes through as C1 controls.
  if (def.cp == 1252)
    for (unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) p->single[b] = char16_t(b);
  for (unsigned b = 0; b < 256; ++b) p->lenient[b] = p->single[b] || !b ? p->single[b] : def.unicodeDefault;
  p->asciiSame = true;
  for (unsigned b = 1; b < 0x80; ++b)
    if (p->lead[b] || p->single[b] != b) p->asciiSame = false;
  for (unsigned u = 1; u < 65536; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    char in[2] = {char(u & 0xFF), char(u >> 8)};
    iconv(from, nullptr, nullptr, nullptr, nullptr);
    char buf[8];
    char *ip = in, *op = buf;
    size_t il = 2, ol = sizeof(buf);
    if (iconv(from, &ip, &il, &op, &ol) == size_t(-1)) continue;
    size_t n = size_t(op - buf);
    if (n == 1 && !p->lead[uint8_t(buf[0])])
      p->rev[u] = uint8_t(buf[0]);
    else if (n == 2 && p->lead[uint8_t(buf[0])])
      p->rev[u] = uint16_t(uint8_t(buf[0]) << 8 | uint8_t(buf[1]));
  }
  if (def.cp == 1252)
    for (unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) p->rev[b] = uint16_t(b);
  // No character outside ASCII may turn into an ASCII byte (932 would make
  // U+00A5 a backslash and U+203E a tilde): such look-alikes change what a
  // path or a command says after the conversion.
  for (unsigned u = 0x80; u < 65536; ++u)
    if (p->rev[u] && p->rev[u] < 0x80) p->rev[u] = 0;
  iconv_close(to);
  iconv_close(from);
  return true;
}

// nullptr for a code page the host does not have.
const Page *GetPage(UINT cp) {
  static std::once_flag once[std::size(kPages)];
  static Page pages[std::size(kPages)];
  static bool ok[std::size(kPages)];
  for (size_t i = 0; i < std::size(kPages); ++i) {
    if (kPages[i].cp != cp) continue;
    std::call_once(once[i], [i] { ok[i] = Build(kPages[i], &pages[i]); });
    return ok[i] ? &pages[i] : nullptr;
  }
  return nullptr;
}

std::atomic<UINT> g_acp{1252};
std::atomic<LCID> g_lcid{0x0409};

UINT OemFor(UINT acp) { return acp == 1252 || acp == CP_UTF8 ? 437 : acp; }

UINT Resolve(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return g_acp.load();
    case CP_OEMCP:
      return OemFor(g_acp.load());
    default:
      return cp;
  }
}

bool Known(UINT cp) { return cp == CP_UTF8 || GetPage(cp) != nullptr; }

// ---- decoding ----------------------------------------------------------------
//
// No byte gives more than one UTF-16 unit but a 4-byte UTF-8 sequence, which
// gives two: n bytes never decode to more than n units.

// How many bytes from s are ASCII, taken eight at a time.
size_t AsciiRun(const uint8_t *s, size_t n) {
  size_t i = 0;
  for (uint64_t w; i + 8 <= n; i += 8) {
    memcpy(&w, s + i, 8);
    if (w & 0x8080808080808080u) break;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

void Widen(const uint8_t *s, size_t n, char16_t *o) {
  for (size_t i = 0; i < n; ++i) o[i] = char16_t(s[i]);
}

// Decodes into o (room for n units); the units written, or -1 on an
// invalid sequence when strict.
ptrdiff_t DecodeUtf8(const uint8_t *s, size_t n, bool strict, char16_t *o) {
  size_t i = 0, k = 0;
  while (i < n) {
    uint8_t b = s[i];
    if (b < 0x80) {
      size_t run = AsciiRun(s + i, n - i);
      Widen(s + i, run, o + k);
      i += run;
      k += run;
      continue;
    }
    size_t len;
    uint8_t lo = 0x80, hi = 0xBF;
    uint32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      if (strict) return -1;
      o[k++] = u'\uFFFD';
      ++i;
      continue;
    }
    // The longest valid prefix becomes one U+FFFD.
    size_t m = 1;
    for (; m < len && i + m < n; ++m) {
      uint8_t cb = s[i + m];
      if (cb < (m == 1 ? lo : 0x80) || cb > (m == 1 ? hi : 0xBF)) break;
      c = c << 6 | (cb & 0x3F);
    }
    if (m < len) {
      if (strict) return -1;
      o[k++] = u'\uFFFD';
      i += m;
      continue;
    }
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      o[k++] = char16_t(0xD800 + (c >> 10));
      o[k++] = char16_t(0xDC00 + (c & 0x3FF));
    } else {
      o[k++] = char16_t(c);
    }
  }
  return ptrdiff_t(k);
}

ptrdiff_t DecodePage(const Page &p, const uint8_t *s, size_t n, bool strict, char16_t *o) {
  if (!p.dbcs && !strict) {  // eight bytes a step: texts run to 64 KB
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const uint8_t *b = s + i;
      char16_t *w = o + i;
      w[0] = p.lenient[b[0]], w[1] = p.lenient[b[1]], w[2] = p.lenient[b[2]], w[3] = p.lenient[b[3]];
      w[4] = p.lenient[b[4]], w[5] = p.lenient[b[5]], w[6] = p.lenient[b[6]], w[7] = p.lenient[b[7]];
    }
    for (; i < n; ++i) o[i] = p.lenient[s[i]];
    return ptrdiff_t(n);
  }
  if (!p.dbcs) {  // one look-up a byte
    for (size_t i = 0; i < n; ++i) {
      char16_t u = p.single[s[i]];
      if (!u && s[i]) {
        if (strict) return -1;
        u = p.def->unicodeDefault;
      }
      o[i] = u;
    }
    return ptrdiff_t(n);
  }
  size_t k = 0;
  for (size_t i = 0; i < n;) {
    uint8_t b = s[i];
    if (b < 0x80 && p.asciiSame) {
      size_t run = AsciiRun(s + i, n - i);
      Widen(s + i, run, o + k);
      i += run;
      k += run;
      continue;
    }
    if (b == 0) {
      o[k++] = u'\0';
      ++i;
      continue;
    }
    if (!p.lead[b]) {
      char16_t u = p.single[b];
      if (!u) {
        if (strict) return -1;
        u = p.def->unicodeDefault;
      }
      o[k++] = u;
      ++i;
      continue;
    }
    char16_t u = i + 1 < n ? p.pair[size_t(b) << 8 | s[i + 1]] : 0;
    if (u) {
      o[k++] = u;
      i += 2;
      continue;
    }
    if (strict) return -1;
    o[k++] = p.def->unicodeDefault;
    // A trail byte that cannot pair is read again as a character of its own.
    i += (i + 1 < n && s[i + 1] >= 0x40 && p.lead[b]) ? 2 : 1;
  }
  return ptrdiff_t(k);
}

// ---- encoding ----------------------------------------------------------------

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool EncodeUtf8(const char16_t *s, size_t n, bool strict, std::string *out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (IsHigh(s[i]) && i + 1 < n && IsLow(s[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      ++i;
    } else if (IsHigh(s[i]) || IsLow(s[i])) {
      if (strict) return false;
      c = 0xFFFD;
    }
    if (c < 0x80) {
      *out += char(c);
    } else if (c < 0x800) {
      *out += char(0xC0 | c >> 6);
      *out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += char(0xE0 | c >> 12);
      *out += char(0x80 | (c >> 6 & 0x3F));
      *out += char(0x80 | (c & 0x3F));
    } else {
      *out += char(0xF0 | c >> 18);
      *out += char(0x80 | (c >> 12 & 0x3F));
      *out += char(0x80 | (c >> 6 & 0x3F));
      *out += char(0x80 | (c & 0x3F));
    }
  }
  return true;
}

void EncodePage(const Page &p, const char16_t *s, size_t n, const std::string &def, bool *usedDefault,
                std::string *out) {
  for (size_t i = 0; i < n; ++i) {
    char16_t u = s[i];
    uint16_t v = u ? p.rev[u] : 0;
    if (u == 0) {
      *out += '\0';
    } else if (v == 0) {
      // A surrogate pair is one character and gets one default character.
      if (IsHigh(u) && i + 1 < n && IsLow(s[i + 1])) ++i;
      *out += def;
      *usedDefault = true;
    } else if (v > 0xFF) {
      *out += char(v >> 8);
      *out += char(v & 0xFF);
    } else {
      *out += char(v);
    }
  }
}

// Lengths of whole characters of s that fit in cap bytes.
size_t FitBytes(const Page *p, const std::string &s, size_t cap) {
  size_t i = 0;
  while (i < s.size()) {
    size_t len = 1;
    uint8_t b = uint8_t(s[i]);
    if (p && p->lead[b]) {
      len = 2;
    } else if (!p && b >= 0xC0) {
      len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    }
    if (i + len > cap) break;
    i += len;
  }
  return i;
}

// The checks both directions share. Sets *page (nullptr for UTF-8) or
// ERROR_INVALID_PARAMETER.
bool CheckArgs(UINT cp, const void *in, int inLen, const void *out, int outLen, const Page **page) {
  if (!in || inLen == 0 || inLen < -1 || outLen < 0 || (outLen > 0 && (!out || out == in))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *page = cp == CP_UTF8 ? nullptr : GetPage(cp);
  if (cp != CP_UTF8 && !*page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  UINT cp = Resolve(CodePage);
  const Page *page;
  if (!CheckArgs(cp, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar, &page)) return 0;
  DWORD allowed = cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | 0x2 | 0x4 | MB_ERR_INVALID_CHARS);
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
  auto *s = reinterpret_cast<const uint8_t *>(lpMultiByteStr);
  bool strict = dwFlags & MB_ERR_INVALID_CHARS;
  const char16_t *out;
  size_t len;
  // Most texts are ASCII: each byte is its unit, widened straight into the
  // caller's buffer.
  const bool ascii = (!page || page->asciiSame) && AsciiRun(s, n) == n;
  char16_t small[256];
  std::unique_ptr<char16_t[]> big;
  if (ascii) {
    out = nullptr;
    len = n;
  } else {
    // Decoded aside first: a caller's buffer gets nothing of an invalid text.
    char16_t *o = n <= std::size(small) ? small : (big.reset(new char16_t[n]), big.get());
    ptrdiff_t got = page ? DecodePage(*page, s, n, strict, o) : DecodeUtf8(s, n, strict, o);
    if (got < 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    out = o;
    len = size_t(got);
  }
  if (len > size_t(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cchWideChar == 0) return int(len);
  size_t fit = len;
  if (len > size_t(cchWideChar)) {
    fit = size_t(cchWideChar);
    if (!ascii && fit > 0 && IsHigh(out[fit - 1])) --fit;  // never half a pair
  }
  if (ascii) Widen(s, fit, lpWideCharStr);
  else memcpy(lpWideCharStr, out, fit * sizeof(WCHAR));
  if (fit < len) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return int(len);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
  UINT cp = Resolve(CodePage);
  const Page *page;
  if (!CheckArgs(cp, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte, &page)) return 0;
  if (cp == CP_UTF8) {
    if (dwFlags & ~DWORD(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // UTF-8 can say everything; a default character makes no sense there.
    if (lpDefaultChar || lpUsedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else if (dwFlags & ~DWORD(WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS | 0x10 | 0x20 | 0x40)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = cchWideChar == -1 ? host::Wcslen(lpWideCharStr) + 1 : size_t(cchWideChar);
  std::string out;
  out.reserve(n);
  bool used = false;
  if (page) {
    std::string def = "?";
    if (lpDefaultChar && *lpDefaultChar) {
      def.assign(1, lpDefaultChar[0]);
      if (page->lead[uint8_t(lpDefaultChar[0])] && lpDefaultChar[1]) def += lpDefaultChar[1];
    }
    EncodePage(*page, lpWideCharStr, n, def, &used, &out);
  } else if (!EncodeUtf8(lpWideCharStr, n, dwFlags & WC_ERR_INVALID_CHARS, &out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (out.size() > size_t(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  if (cbMultiByte == 0) return int(out.size());
  if (out.size() > size_t(cbMultiByte)) {
    memcpy(lpMultiByteStr, out.data(), FitBytes(page, out, size_t(cbMultiByte)));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(lpMultiByteStr, out.data(), out.size());
  return int(out.size());
}

UINT WINAPI GetACP(void) { return g_acp.load(); }
UINT WINAPI GetOEMCP(void) { return OemFor(g_acp.load()); }

BOOL WINAPI IsValidCodePage(UINT CodePage) {
  // The aliases CP_ACP and kin are not code pages of their own.
  if (CodePage == CP_ACP || CodePage == CP_OEMCP || CodePage == CP_THREAD_ACP) return FALSE;
  return Known(CodePage) ? TRUE : FALSE;
}

BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  UINT cp = Resolve(CodePage);
  if (!lpCPInfo || !Known(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  memset(lpCPInfo, 0, sizeof(*lpCPInfo));
  lpCPInfo->DefaultChar[0] = '?';
  if (cp == CP_UTF8) {
    lpCPInfo->MaxCharSize = 4;
    return TRUE;
  }
  const Page *p = GetPage(cp);
  lpCPInfo->MaxCharSize = p->dbcs ? 2 : 1;
  size_t k = 0;
  for (const LeadRange &r : p->def->leads)
    if (r.lo) {
      lpCPInfo->LeadByte[k++] = r.lo;
      lpCPInfo->LeadByte[k++] = r.hi;
    }
  return TRUE;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  UINT cp = Resolve(CodePage);
  if (cp == CP_UTF8) return FALSE;
  const Page *p = GetPage(cp);
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return p->lead[TestChar] ? TRUE : FALSE;
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

BOOL HostSetAnsiCodePage(UINT codePage) {
  if (!Known(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_acp = codePage;
  return TRUE;
}

}  // extern "C"

// ---- locale --------------------------------------------------------------------

namespace {

struct LocaleDef {
  LCID lcid;
  UINT acp;
  // LOCALE_IMEASURE: 0 metric, 1 U.S.; LOCALE_IPAPERSIZE: 1 Letter, 9 A4.
  int measure;
  int paper;
  const char *country;
  int icountry;  // LOCALE_ICOUNTRY: the dialling code, 2 for Canada
  int idate;     // LOCALE_IDATE: 0 month-day-year, 1 day-month-year, 2 year-month-day
};

constexpr LocaleDef kLocales[] = {
    {0x0409, 1252, 1, 1, "US", 1, 0},
    {0x0809, 1252, 0, 9, "GB", 44, 1},
    {0x1009, 1252, 0, 1, "CA", 2, 1},
    {0x0C0C, 1252, 0, 1, "CA", 2, 2},
    {0x0C09, 1252, 0, 9, "AU", 61, 1},
    {0x0407, 1252, 0, 9, "DE", 49, 1},
    {0x040C, 1252, 0, 9, "FR", 33, 1},
    {0x0410, 1252, 0, 9, "IT", 39, 1},
    {0x0C0A, 1252, 0, 9, "ES", 34, 1},
    {0x080A, 1252, 0, 1, "MX", 52, 1},
    {0x0413, 1252, 0, 9, "NL", 31, 1},
    {0x0416, 1252, 0, 9, "BR", 55, 1},
    {0x0816, 1252, 0, 9, "PT", 351, 1},
    {0x041D, 1252, 0, 9, "SE", 46, 2},
    {0x0411, 932, 0, 9, "JP", 81, 2},
    {0x0804, 936, 0, 9, "CN", 86, 2},
    {0x0412, 949, 0, 9, "KR", 82, 2},
    {0x0404, 950, 0, 9, "TW", 886, 2},
};

const LocaleDef *FindLocale(LCID lcid) {
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == 0) lcid = g_lcid.load();
  for (const LocaleDef &l : kLocales)
    if (l.lcid == lcid) return &l;
  return nullptr;
}

}  // namespace

extern "C" {

void HostSetUserLocale(LCID lcid) { g_lcid = lcid; }

LCID WINAPI GetUserDefaultLCID(void) { return g_lcid.load(); }
LCID WINAPI GetSystemDefaultLCID(void) { return g_lcid.load(); }
LANGID WINAPI GetUserDefaultLangID(void) { return LANGID(g_lcid.load() & 0xFFFF); }
LANGID WINAPI GetSystemDefaultLangID(void) { return LANGID(g_lcid.load() & 0xFFFF); }

int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData) {
  const LocaleDef *l = FindLocale(Locale);
  if (!l || cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string v;
  switch (LCType & ~0x80000000u) {  // LOCALE_NOUSEROVERRIDE changes nothing here
    case LOCALE_IDEFAULTANSICODEPAGE:
      v = std::to_string(l->acp);
      break;
    case LOCALE_IMEASURE:
      v = std::to_string(l->measure);
      break;
    case LOCALE_IPAPERSIZE:
      v = std::to_string(l->paper);
      break;
    case LOCALE_SISO3166CTRYNAME:
      v = l->country;
      break;
    case LOCALE_ICOUNTRY:
      v = std::to_string(l->icountry);
      break;
    case LOCALE_IDATE:
      v = std::to_string(l->idate);
      break;
    default:
      HostStub("GetLocaleInfoW(LCType)");
      return 0;
  }
  int needed = int(v.size() + 1);
  if (cchData == 0) return needed;
  if (cchData < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i <= v.size(); ++i) lpLCData[i] = char16_t(uint8_t(v.c_str()[i]));
  return needed;
}

}  // extern "C"
