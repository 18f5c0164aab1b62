// Model facts, user-defined papers, the country paper defaults table and
// units; the user's locale and name are the build's (um/, km/).
#include "core/kvlib.h"

#include <string.h>

#include <array>
#include <string>

#include "core/resstr.h"
#include "core/coreplat.h"

namespace {

constexpr DWORD kKeyDevice = 23;
constexpr DWORD kKeyCaps1 = 26;
constexpr DWORD kKeyCaps2 = 39;

// ---- locale -----------------------------------------------------------------------------

struct CountryRow {
  DWORD country;
  BYTE group;
  BYTE k8k16;
};
// Searched from the top by country, so the order of rows is free. The array size must match the
// rows: a larger one would add zeroed rows, and country 0 would then be found.
constexpr std::array<CountryRow, 47> PapSizeGrp_8K16K_DefTable = {{
    {1, 4, 0},    {2, 4, 0},   {51, 3, 0},  {52, 3, 0},  {54, 3, 0},  {55, 3, 0},  {56, 3, 0},  {57, 3, 0},
    {58, 3, 0},   {60, 2, 0},  {63, 2, 0},  {65, 2, 0},  {66, 2, 0},  {82, 2, 0},  {886, 2, 0}, {86, 2, 1},
    {852, 2, 1},  {81, 1, 0},  {7, 0, 0},   {20, 0, 0},  {27, 0, 0},  {30, 0, 0},  {31, 0, 0},  {32, 0, 0},
    {33, 0, 0},   {34, 0, 0},  {36, 0, 0},  {39, 0, 0},  {40, 0, 0},  {41, 0, 0},  {43, 0, 0},  {44, 0, 0},
    {45, 0, 0},   {46, 0, 0},  {47, 0, 0},  {48, 0, 0},  {49, 0, 0},  {61, 0, 0},  {64, 0, 0},  {90, 0, 0},
    {91, 0, 0},   {212, 0, 0}, {351, 0, 0}, {353, 0, 0}, {358, 0, 0}, {359, 0, 0}, {420, 0, 0},
}};

}  // namespace

extern "C" {

// ---- model facts -----------------------------------------------------------------------

int kvLib_WhatDevice(DDDFILE *main, DDDFILE *) {
  BYTE v = 0xFF;
  if (!main || ddd_GetPrinterInfo_orderedItem(main, kKeyDevice, 1, 0, &v) != DDD_OK) return 0;
  return v == 0 ? 1 : v == 1 ? 2 : 0;
}

int kvLib_GetDDDCapabilities(DDDFILE *main, DWORD caps[2]) {
  if (!main || !caps) return 0;
  // Cleared before any read, so a failure after the argument check leaves no capability set.
  caps[0] = caps[1] = 0;
  BYTE b[4];
  if (ddd_GetPrinterInfo_orderedItem(main, kKeyCaps1, 4, 0, b) != DDD_OK) return 0;
  memcpy(&caps[0], b, 4);  // little-endian in the file and here
  // The second word is optional. When the format is too old or the item cannot be read, it stays 0
  // and the call still succeeds.
  if (main->formatVersion >= DDD_FMT_CAPS2 && ddd_GetPrinterInfo_numOfItem(main, kKeyCaps2) >= 1 &&
      ddd_GetPrinterInfo_orderedItem(main, kKeyCaps2, 4, 0, b) == DDD_OK)
    memcpy(&caps[1], b, 4);
  return 1;
}

int kvLib_CheckCapability(const DWORD caps[2], DWORD test) {
  if (!caps) return 0;
  // A test value with its upper 16 bits all set is taken as an index, so it cannot serve as a
  // mask. 0xFFFF0021 is n = 33, which is bit 1 of caps[1].
  if ((test & 0xFFFF0000u) == KVLIB_CAP_INDEX) {
    DWORD n = test & 0xFFFF;
    if (n < 32) return (caps[0] >> n) & 1;
    if (n < 64) return (caps[1] >> (n - 32)) & 1;
    return 0;
  }
  // Every bit of the mask must be present: with caps[0] = 5, mask 4 gives 1 and mask 6 gives 0. An
  // empty mask gives 0.
  return test != 0 && (caps[0] & test) == test ? 1 : 0;
}

int kvLib_CheckCapability_Indirect(DDDFILE *main, DWORD test) {
  DWORD caps[2];
  // Capabilities that cannot be read count as not supported.
  if (!kvLib_GetDDDCapabilities(main, caps)) return 0;
  return kvLib_CheckCapability(caps, test);
}

int kvLib_IsSupportFuncWithVersion(DWORD version, DWORD required) { return version >= required ? 1 : 0; }

// ---- user-defined papers --------------------------------------------------------------------

int kvLib_IsUsrDefPaper(WORD code) { return kvLib_GetUsrDefPapIndex(code) != 0xFFFF; }

// Joins the two code ranges into one run of indexes: 262-266 become 0-4, and 287-301 become 5-19.
WORD kvLib_GetUsrDefPapIndex(WORD code) {
  if (code >= 262 && code <= 266) return WORD(code - 262);
  if (code >= 287 && code <= 301) return WORD(code - 287 + 5);
  return 0xFFFF;
}

// Inverse of kvLib_GetUsrDefPapIndex: index 7 lies in the second range and gives 287 + 7 - 5 =
// 289.
WORD kvLib_GetUsrDefPapID(WORD index) {
  if (index < 5) return WORD(262 + index);
  if (index < 20) return WORD(287 + index - 5);
  return 0xFFFF;
}

int kvLib_IsUsrDefPapSizeDdmId(WORD id) { return id >= 0x1701 && id <= 0x1728 ? 1 : 0; }

int kvLib_GetUsrDefPap_DefaultName(WORD index, LPWSTR dest, DWORD cch) {
  if (!dest || index >= 20) return 0;
  WCHAR text[32] = {};
  int n = corePlat_LoadString(resource_get_hInstance(), 16, text, 32);
  // The built-in text stands in when the string cannot be loaded or is empty. Digits at its end
  // are then removed so that a number in the resource does not run into the one appended.
  std::u16string base = n > 0 ? std::u16string(text, size_t(n)) : std::u16string(u"\u30e6\u30fc\u30b6\u30fc\u5b9a\u7fa9");
  while (!base.empty() && base.back() >= u'0' && base.back() <= u'9') base.pop_back();
  // Names count from 1 while indexes count from 0: index 4 ends in "5".
  std::string num = std::to_string(index + 1);
  base.append(num.begin(), num.end());
  // The extra character is the NUL. A name that does not fit leaves dest untouched.
  if (base.size() + 1 > cch) return 0;
  memcpy(dest, base.c_str(), (base.size() + 1) * sizeof(WCHAR));
  return 1;
}

int kvLib_atoi(LPCWSTR text) {
  if (!text) return 0;
  size_t i = 0;
  while (text[i] == u' ' || (text[i] >= 9 && text[i] <= 13)) ++i;
  bool neg = false;
  // One sign is accepted; a second one stops the digit loop at once and the result is 0.
  if (text[i] == u'-' || text[i] == u'+') neg = text[i++] == u'-';
  long long v = 0;
  for (; text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    // Holding v at 2^31 on each step keeps v * 10 within 64 bits however long the text is.
    if (v > 0x80000000LL) v = 0x80000000LL;  // saturate as the wide conversion does
  }
  if (neg) v = -v;
  // Comes after the sign because 2^31 fits as a negative int but not as a positive one:
  // "3000000000" gives 2147483647, "-3000000000" gives -2147483648.
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  return int(v);
}

// ---- locale paper defaults ---------------------------------------------------------------

int kvlib_LookupCountryPaperDefaults(DWORD country, BYTE *group, BYTE *k8k16) {
  // Either output may be null. When the country is absent both keep their old values, so a caller
  // must set its own default or test the result.
  for (const CountryRow &r : PapSizeGrp_8K16K_DefTable)
    if (r.country == country) {
      if (group) *group = r.group;
      if (k8k16) *k8k16 = r.k8k16;
      return 1;
    }
  return 0;
}

// ---- units --------------------------------------------------------------------------------------

LONG kvlib_MMToInch(LONG v) {
  // Works on the magnitude, so negative values round the same way as positive ones. The wider type
  // lets the lowest LONG be negated.
  long long m = v < 0 ? -static_cast<long long>(v) : v;
  // Keeps one extra decimal and adds 5 to round: 2100 tenths of a millimetre give 8267, then 8272
  // / 10 = 827.
  long long r = (m * 1000 / 254 + 5) / 10;
  return LONG(v < 0 ? -r : r);
}

LONG kvlib_InchToMM(LONG v) {
  long long m = v < 0 ? -static_cast<long long>(v) : v;
  // Rounds as kvlib_MMToInch does, but a round trip need not be exact: 827 gives 21005, then 21010
  // / 10 = 2101, where 2100 went in.
  long long r = (m * 254 / 10 + 5) / 10;
  return LONG(v < 0 ? -r : r);
}

// Splits a value held in hundredths: 1159 gives 11 and 59, or 11 and 5 with tenths set, the last
// digit being cut and not rounded.
int kvlib_SeparatePaperSize(BOOL tenths, WORD value, WORD *whole, WORD *fraction) {
  if (!whole || !fraction) return 0;
  *whole = WORD(value / 100);
  *fraction = tenths ? WORD(value % 100 / 10) : WORD(value % 100);
  return 1;
}

}  // extern "C"
