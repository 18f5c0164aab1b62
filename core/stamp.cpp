// The built-in stamps and the header font assembled from resource strings,
// and the input-bin table. The user's own stamps are kept by um/stamp_um.cpp.
#include <string.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/coreplat.h"
#include "core/resstr.h"
#include "core/stamp_internal.h"
#include "core/usrreg.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

// A LOGFONT made of resource strings: numbers are decimal texts.
struct FontDescriptor {
  // Height, escapement, orientation, charSet and face are resource string IDs that buildFont looks
  // up; width, weight and the byte fields go into the LOGFONT as they stand.
  WORD height, width, escapement, orientation, weight;
  BYTE italic, underline, strikeOut, spare;
  WORD charSet;
  BYTE outPrecision, clipPrecision, quality, pitchAndFamily;
  WORD face, spare2;
};
// Ten bytes of words, four flag bytes, charSet, four more bytes and two words make 24, so there is
// no padding.
static_assert(sizeof(FontDescriptor) == 24, "font descriptor is 24 bytes");

// Name and text are string IDs; the fields from color to flag0508 are plain values that
// SetValueStampInfo copies unchanged.
struct StampRow {
  WORD name, text;
  DWORD color;
  WORD kind;
  DWORD flag0507;
  WORD value012E, value012F;
  DWORD flag0508;
  FontDescriptor font;
};

constexpr WORD kCharSetString = 1790;
constexpr BYTE kProofQuality = 2;

// The first four arguments are split: h, esc, ori and face are string IDs, while weight is the
// value itself. So font(5151, 5162, 5163, 1799, 700) reads the height from string 5151 but stores
// 700 as the weight.
constexpr FontDescriptor font(WORD h, WORD esc, WORD ori, WORD face, WORD weight) {
  return {h, 0, esc, ori, weight, 0, 0, 0, 0, kCharSetString, 0, 0, kProofQuality, 0, face, 0};
}

// The six built-ins, then the fallback.
constexpr std::array<StampRow, 7> KvStampValue = {{
    {1794, 1795, 13311, 1, 1, 2, 514, 0, font(5150, 5160, 5161, 1796, 0)},
    {1797, 1798, 13311, 1, 0, 1, 769, 0, font(5151, 5162, 5163, 1799, 700)},
    {1800, 1801, 13311, 1, 0, 1, 769, 0, font(5152, 5164, 5165, 1802, 700)},
    {1803, 1804, 13311, 1, 0, 1, 769, 0, font(5153, 5166, 5167, 1805, 700)},
    {1806, 1807, 13311, 1, 1, 0, 514, 0, font(5154, 5168, 5169, 1808, 0)},
    {1809, 1810, 13311, 1, 1, 0, 514, 0, font(5155, 5170, 5171, 1811, 0)},
    {1791, 1792, 13311, 1, 1, 0, 514, 0, font(5149, 5158, 5159, 1793, 700)},  // DefaultStampValue
}};
constexpr FontDescriptor DefaultHeaderLogFont = font(5156, 5172, 5173, 1812, 400);

// InputBinConfig: a DEVMODE bin code and the five settings of its tray
// (columns A to E: A, A + 15, A + 30, A + 45, A + 60).
constexpr std::array<std::array<WORD, 6>, 11> makeInputBinConfig() {
  // The position of a code in this list fixes its setting numbers, so reordering or inserting
  // codes renumbers the trays.
  constexpr WORD bins[11] = {1, 3, 2, 257, 261, 262, 11, 265, 266, 267, 268};
  std::array<std::array<WORD, 6>, 11> t{};
  for (int r = 0; r < 11; ++r) {
    t[r][0] = bins[r];
    // With 11 rows and a step of 15 the columns can't overlap. Code 257 stands at r = 3 and gets
    // 0x1804, 0x1813, 0x1822, 0x1831 and 0x1840.
    for (int c = 0; c < 5; ++c) t[r][c + 1] = static_cast<WORD>(0x1801 + r + 15 * c);
  }
  return t;
}
constexpr auto InputBinConfig = makeInputBinConfig();
static_assert(InputBinConfig[0][1] == 0x1801 && InputBinConfig[0][2] == 0x1810 && InputBinConfig[0][5] == 0x183D &&
                  InputBinConfig[10][0] == 268 && InputBinConfig[10][1] == 0x180B,
              "input-bin rows");

constexpr char16_t kUndefined[] = u"Undefined";

// A resource string of at most chars - 1 characters, "Undefined" when it is
// missing or empty.
void loadText(WORD id, LPWSTR out, int chars) {
  // The whole buffer is cleared, so `out` must really hold `chars` units, and the rest after the
  // text stays zero.
  memset(out, 0, chars * sizeof(WCHAR));
  if (corePlat_LoadString(resource_get_hInstance(), id, out, chars) <= 0 || !out[0]) {
    memset(out, 0, chars * sizeof(WCHAR));
    // At most chars - 1 units are copied, so even a buffer shorter than the word keeps a closing
    // zero from the clearing above.
    memcpy(out, kUndefined, std::min<size_t>(sizeof kUndefined, (chars - 1) * sizeof(WCHAR)));
  }
}

// A decimal number of at most 11 characters, optionally signed.
LONG loadNumber(WORD id) {
  WCHAR t[12] = {};
  // A missing or empty string counts as 0.
  if (corePlat_LoadString(resource_get_hInstance(), id, t, 12) <= 0) return 0;
  const WCHAR *p = t;
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  LONGLONG v = 0;
  // Reading ends at the first character that isn't a digit, or once v has passed the LONG maximum,
  // which keeps the 64-bit sum from overflowing on long input.
  for (; *p >= u'0' && *p <= u'9' && v <= 0x7FFFFFFF; ++p) v = v * 10 + (*p - u'0');
  // The limit is applied before the sign: "2147483648" gives 2147483647, and with a minus sign
  // -2147483647.
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  return static_cast<LONG>(negative ? -v : v);
}

void buildFont(const FontDescriptor &d, LOGFONTW *f) {
  memset(f, 0, sizeof *f);
  f->lfHeight = loadNumber(d.height);
  f->lfWidth = d.width;
  f->lfEscapement = loadNumber(d.escapement);
  f->lfOrientation = loadNumber(d.orientation);
  f->lfWeight = d.weight;
  f->lfItalic = d.italic;
  f->lfUnderline = d.underline;
  f->lfStrikeOut = d.strikeOut;
  // LOGFONT holds the character set in one byte, so only the low eight bits of the number are
  // kept.
  f->lfCharSet = static_cast<BYTE>(loadNumber(d.charSet));
  f->lfOutPrecision = d.outPrecision;
  f->lfClipPrecision = d.clipPrecision;
  f->lfQuality = d.quality;
  f->lfPitchAndFamily = d.pitchAndFamily;
  loadText(d.face, f->lfFaceName, 32);
}

}  // namespace

// The row of a built-in name, or -1.
int stamp_BuiltInRow(LPCWSTR name) {
  if (!name) return -1;
  // The loop stops before the fallback row, so the fallback's name is not reported as a built-in.
  for (int r = 0; r < static_cast<int>(STAMP_BUILTIN_COUNT); ++r) {
    WCHAR n[STAMP_NAME_CHARS];
    loadText(KvStampValue[r].name, n, STAMP_NAME_CHARS);
    // The comparison is exact, including case, against the name as the resources give it now; the
    // first match wins.
    if (std::u16string(n) == name) return r;
  }
  return -1;
}

// `row` indexes the table unchecked, so the caller must keep it in range.
void stamp_BuiltInName(int row, LPWSTR out) { loadText(KvStampValue[row].name, out, STAMP_NAME_CHARS); }

namespace {

}  // namespace

extern "C" {

int SetValueStampInfo(StampInfo *out, int row) {
  if (!out) return 0;
  // An unknown row, including the -1 of stamp_BuiltInRow, selects the fallback stamp stored after
  // the built-ins; the call still returns 1.
  if (row < 0 || row >= static_cast<int>(STAMP_BUILTIN_COUNT)) row = STAMP_BUILTIN_COUNT;
  const StampRow &r = KvStampValue[row];
  memset(out, 0, sizeof *out);
  loadText(r.name, out->name, STAMP_NAME_CHARS);
  loadText(r.text, out->text, STAMP_TEXT_CHARS);
  out->color = r.color;
  out->kind = r.kind;
  out->flag0507 = r.flag0507;
  out->value012E = r.value012E;
  out->value012F = r.value012F;
  out->flag0508 = r.flag0508;
  buildFont(r.font, &out->font);
  return 1;
}

int SetDefaultHeaderLogFont(LOGFONTW *out) {
  if (!out) return 0;
  buildFont(DefaultHeaderLogFont, out);
  return 1;
}

// ---- input bins ------------------------------------------------------------------

BOOL ioBinLib_GetInputBinConfig(WORD binCode, WORD ids[5]) {
  if (!ids) return FALSE;
  for (const auto &row : InputBinConfig)
    if (row[0] == binCode) {
      // Skips the bin code in element 0 and copies the five setting IDs.
      std::copy(row.begin() + 1, row.end(), ids);
      return TRUE;
    }
  return FALSE;
}

// Looks a tray up by its column A setting instead of its bin code: 0x1801 gives 0x182E for D and
// 0x183D for E. Either output may be null.
BOOL ioBinLib_GetDimIdByConfigTray(WORD columnA, WORD *columnD, WORD *columnE) {
  for (const auto &row : InputBinConfig)
    if (row[1] == columnA) {
      if (columnD) *columnD = row[4];
      if (columnE) *columnE = row[5];
      return TRUE;
    }
  return FALSE;
}

}  // extern "C"
