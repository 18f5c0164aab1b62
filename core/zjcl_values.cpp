// Values of the ZJCL header: what a command record's setting ID writes, and
// the hard-coded commands with the maker's ZJCL string library and the fax
// destination lines.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>

#include "ddm_access.h"
#include "kvlib.h"
#include "resstr.h"
#include "win/winbase.h"
#include "win/winnls.h"
#include "win/winspool.h"
#include "zjcl_internal.h"
#include "zjcl_text.h"

namespace zjcl {
namespace {

// Turns setting IDs into the text that command records write, and produces the lines of a "%"
// record. valueForSetting treats the settings that need special forms one by one and leaves the
// rest to plainValue, which prints by stored type. hardCoded writes the booklet line, then lines
// made by a string library that is loaded on first use, then the fax lines. The library handle
// lives in State and is kept between calls until freeLibrary, which must run once the header is
// done. Some values come from outside the settings: the clock, the user name, the spooler's forms
// and the header arguments.
enum : WORD {
  ID_COPIES = 0x000C,
  ID_DEFSOURCE = 0x000D,
  ID_COLLATE = 0x0012,
  ID_BIN = 0x0109,
  ID_NUP = 0x0127,
  ID_POSTER = 0x0128,
  ID_LAYOUT = 0x0141,
  ID_SECUREMODE = 0x014F,
  ID_JOBNAME329 = 0x0149,
  ID_FAXCOUNT = 0x017C,
  ID_PAPERTYPE = 0x0184,
  ID_FRONT = 0x0194,
  ID_FRONTTRAY = 0x0197,
  ID_MANUALPAPER = 0x019A,
  ID_INSERTPAPER = 0x019B,
  ID_MANUALDIR = 0x019C,
  ID_INSERTDIR = 0x019D,
  ID_BOXNUMBER = 0x01B3,
  ID_MANUALORIENT = 0x01B6,
  ID_BOOKLETCMD = 0x01BE,
  ID_DELAYHOUR = 0x01C3,
  ID_DELAYMINUTE = 0x01C4,
  ID_DOCMON = 0x0529,
  ID_BOOKLETON = 0x0530,
  ID_TIMERON = 0x0708,
  ID_TIMERHOUR = 0x0709,
  ID_TIMERMINUTE = 0x070A,
  ID_SECURETEXT = 0x0727,
  ID_INSERT_FIRST = 0x072A,
  ID_INSERT_LAST = 0x073D,
  ID_4099 = 0x1003,
  ID_FAXSENDER = 0x100F,
  ID_4123 = 0x101B,
  ID_OWNERNAME = 0x1401,
  ID_OWNERTYPE = 0x1407,
  ID_FAXPREFIX2 = 0x1415,
  ID_FAXSWITCH2 = 0x1416,
  ID_FAXPREFIX1 = 0x1417,
  ID_FAXSWITCH1 = 0x1418,
  ID_FAXSWITCHOTHER = 0x1419,
  ID_ACCOUNTOWNER = 0x141E,
  ID_ACCOUNTING = 0x142B,
  ID_POPUP = 0x142C,
  ID_ACCOUNTPOPUP = 0x142D,
  ID_POPUPOWNER = 0x1436,
  ID_ACCOUNTTYPE = 0x143A,
  ID_UNKNOWNOWNER = 0x143F,
  ID_USERNAME = 0x2001,
  ID_DMJOBID = 0x2009,
  ID_DRIVERVERSION = 0x200D,
  ID_USERPAPER_NAME = 0x1729,
  ID_DELAYTIME = 0x8010,
  ID_SECURENAME = 0x9026,
};

// 18 bytes; whoever writes it must add the closing quote after the text.
constexpr char kJobAttr[] = "@PJL SET JOBATTR=\"";

std::string fmt(const char *f, long long v) {
  // The format must hold exactly one %lld. The buffer takes the longest 64-bit number, 20
  // characters with its sign, but leaves little room for text around it.
  char b[32];
  snprintf(b, sizeof b, f, v);
  return b;
}

bool isLead(BYTE c) { return IsDBCSLeadByteEx(CP_ACP, c) != 0; }

// Name characters: single bytes 0x20-0x7E and 0xA1-0xDF, double-byte ones
// 0x8140-0xFCFC when allowed; not blanks alone.
bool acceptableName(const std::string &s, bool dbcs) {
  bool nonBlank = false;
  for (size_t i = 0; i < s.size();) {
    BYTE c = static_cast<BYTE>(s[i]);
    // A lead byte at the very end has no partner and falls through to the single-byte test.
    if (isLead(c) && i + 1 < s.size()) {
      WORD w = static_cast<WORD>(c << 8 | static_cast<BYTE>(s[i + 1]));
      if (!dbcs || w < 0x8140 || w > 0xFCFC) return false;
      // 0x8140 is the double-byte blank, so a name made only of such blanks is refused like one of
      // plain spaces.
      if (w != 0x8140) nonBlank = true;
      i += 2;
      continue;
    }
    if (!((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF))) return false;
    if (c != ' ') nonBlank = true;
    ++i;
  }
  return nonBlank;
}

std::string secureName(State &st) {
  bool dbcs = (st.caps & ZJCL_CAP_SECURE_DBCS) != 0;
  std::string s = st.args->documentName ? ansi(std::u16string(st.args->documentName)) : std::string();
  if (s.empty() || !acceptableName(s, dbcs)) return {};
  // Without double-byte support a name is written whole or not at all: 13 bytes give an empty
  // result. With it, a longer name is cut to 24 bytes, or to 23 if a double-byte character would
  // straddle the limit.
  size_t limit = dbcs ? 24 : 12;
  if (s.size() <= limit) return s;
  if (!dbcs) return {};
  return zjcltext::cutAnsi(s, 24);
}

std::string userName() {
  WCHAR buf[256];
  DWORD cch = 256;
  std::string s;
  // cch goes in as the buffer size in characters. If the call fails, s stays empty and the
  // fallback name is used.
  if (kvLib_GetUserNameForJob(nullptr, buf, &cch)) s = ansi(std::u16string(buf));
  if (s.size() > 255) s.resize(255);
  // A name cut inside a double-byte character, or odd bytes, fail the check.
  if (s.empty() || !acceptableName(s, true)) return "UnknownUser";
  return s;
}

struct PaperName {
  WORD code;
  const char *name;
};
// Codes with a fixed name. paperValue searches this table first; a code not listed must be a
// user-defined paper or it is an error.
constexpr PaperName kPapers[] = {
    {8, "A3"},         {9, "A4"},         {11, "A5"},         {70, "A6"},          {12, "B4"},
    {13, "B5"},        {1, "INCH85_11"},  {14, "INCH85_13"},  {5, "INCH85_14"},    {3, "INCH11_17"},
    {6, "INCH55_85"},  {259, "INCH8_10"}, {260, "INCH12_18"}, {261, "SRA3"},       {257, "8KAI"},
    {258, "16KAI"},    {43, "HAGAKI"},
};

// Thousandths of a millimetre to 0.1 mm, then to whole millimetres.
WORD wholeMM(LONG thousandths) {
  // Rounding twice can differ from rounding once: 209450 becomes 2095 tenths and then 210 mm,
  // while direct rounding would give 209.
  LONG tenths = (thousandths + 50) / 100;
  return static_cast<WORD>((tenths + 5) / 10);
}

int paperValue(State &st, WORD id, std::string &out) {
  LONG code = 0;
  int rc = number(st, id, code);
  if (rc) return rc;
  for (const PaperName &p : kPapers)
    if (p.code == code) return out = p.name, 0;
  if (!kvLib_IsUsrDefPaper(static_cast<WORD>(code))) return ZJCL_ERR_VALUE;
  // 0x0199 is ID_FRONTTRAY + 2. The tray decides which direction setting counts, 4 for manual and
  // 264 for insert; a user paper from another tray has no value to write.
  LONG tray = numberOr0(st, 0x0199), dir = 0;
  if (tray == 4) rc = number(st, ID_MANUALDIR, dir);
  else if (tray == 264) rc = number(st, ID_INSERTDIR, dir);
  else return ZJCL_ERR_VALUE;
  if (rc) return ZJCL_ERR_VALUE;
  // The spooler's form of the user paper gives its size.
  std::u16string name;
  // The index picks the setting that holds the paper's name, counted up from ID_USERPAPER_NAME.
  // 0xFFFF means there is none. The name and an open printer are both needed to ask the spooler.
  WORD index = kvLib_GetUsrDefPapIndex(static_cast<WORD>(code));
  if (index == 0xFFFF || text(st, static_cast<WORD>(ID_USERPAPER_NAME + index), name) || name.empty() ||
      !st.args->printer)
    return ZJCL_ERR_VALUE;
  DWORD needed = 0;
  // The first call, without a buffer, only reports the size needed. That size is checked before
  // memory is taken for it: at least the fixed structure and at most 64 KB.
  GetFormW(st.args->printer, name.data(), 1, nullptr, 0, &needed);
  if (needed < sizeof(FORM_INFO_1W) || needed > 65536) return ZJCL_ERR_VALUE;
  std::string block(needed, '\0');
  if (!GetFormW(st.args->printer, name.data(), 1, reinterpret_cast<LPBYTE>(block.data()), needed, &needed))
    return ZJCL_ERR_VALUE;
  FORM_INFO_1W f;
  // Copied out because the string's bytes need not be aligned for the structure. Only the size is
  // used, not the pointers in it.
  memcpy(&f, block.data(), sizeof f);
  WORD w = wholeMM(f.Size.cx), l = wholeMM(f.Size.cy);
  char b[40];
  // The direction decides which side comes first. A form 100 mm wide and 200 mm long gives
  // UNFIXED:100:200 for direction 2 and UNFIXED:200:100 for the others.
  if (dir == 2) snprintf(b, sizeof b, "UNFIXED:%hu:%hu", w, l);
  else snprintf(b, sizeof b, "UNFIXED:%hu:%hu", l, w);
  out = b;
  return 0;
}

int directionValue(State &st, WORD id, std::string &out) {
  // The manual direction counts only if at least one of three front entries is in use (not 0) and
  // takes its paper from tray 4. Otherwise ID_MANUALORIENT decides, also for a record that names
  // ID_MANUALDIR.
  WORD decide = ID_MANUALORIENT;
  if (id == ID_MANUALDIR) {
    for (WORD k = 0; k < 3; ++k)
      if (numberOr0(st, static_cast<WORD>(ID_FRONT + k)) != 0 &&
          numberOr0(st, static_cast<WORD>(ID_FRONTTRAY + k)) == 4)
        decide = ID_MANUALDIR;
  }
  LONG v = 0;
  int rc = number(st, decide, v);
  if (rc) return rc;
  out = v == 2 ? "SEF" : "LEF";
  return 0;
}

int insertPositions(State &st, std::string &out) {
  // One record collects the whole range of insert settings. The set sorts them and drops
  // duplicates, and values outside 2 to 9998 are ignored: 7, 3, 0, 7 gives 3:7. If none is left
  // the result is empty and no line is written.
  std::set<LONG> pos;
  for (WORD id = ID_INSERT_FIRST; id <= ID_INSERT_LAST; ++id) {
    LONG v = 0;
    int rc = number(st, id, v);
    if (rc) return rc;
    if (v >= 2 && v <= 9998) pos.insert(v);
  }
  for (LONG p : pos) out += (out.empty() ? "" : ":") + fmt("%lld", p);
  return 0;
}

int delayedTime(State &st, std::string &out) {
  LONG h = 0, m = 0;
  int rc = number(st, ID_DELAYHOUR, h);
  if (!rc) rc = number(st, ID_DELAYMINUTE, m);
  if (rc) return rc;
  SYSTEMTIME now;
  GetLocalTime(&now);
  SYSTEMTIME day = now;
  // Earlier than the current minute is tomorrow (zjcl_DelayedPrintSeconds).
  if (h * 60 + m < now.wHour * 60 + now.wMinute) {
    FILETIME ft;
    SystemTimeToFileTime(&now, &ft);
    // Adds 24 hours in units of 100 ns. Going through FILETIME carries the day over month and year
    // ends: at 23:30 on 31 December, a time of 01:15 gets 1 January of the next year.
    ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) + 864000000000ull;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    FileTimeToSystemTime(&ft, &day);
  }
  char b[40];
  // The date comes from the day found above, but hour and minute are the settings themselves.
  snprintf(b, sizeof b, "%04d:%02d:%02d:%02d:%02d", day.wYear, day.wMonth, day.wDay, static_cast<int>(h),
           static_cast<int>(m));
  out = b;
  return 0;
}

int copiesValue(State &st, std::string &out) {
  DWORD both = ZJCL_CAP_COLLATE1 | ZJCL_CAP_COLLATE2;
  // With both collate capabilities, a new enough driver version and collating on, the line says 1
  // instead of the real count. The version is cast back to DWORD because number returns it signed.
  // An unreadable setting counts as 0 here, which passes the tests for 0 and fails the other two.
  if ((st.caps & both) == both && numberOr0(st, ID_4099) == 0 && numberOr0(st, ID_4123) == 0 &&
      static_cast<DWORD>(numberOr0(st, ID_DRIVERVERSION)) >= 0x01010903u && numberOr0(st, ID_COLLATE) == 1)
    return out = "1", 0;
  return plainValue(st, ID_COPIES, out);
}

}  // namespace

// Unlike number, this insists that the reported size matches the type exactly.
int plainValue(State &st, WORD id, std::string &out) {
  Value v;
  int rc = get(st, id, v);
  if (rc) return rc;
  switch (v.type) {
    case DDM_TYPE_FLAG:
      if (v.size != 4) return ZJCL_ERR_SIZE;
      // Only 1 is ON; every other value, not just 0, is written as OFF.
      out = static_cast<DWORD>(v.cell) == 1 ? "ON" : "OFF";
      return 0;
    case DDM_TYPE_SHORT:
      if (v.size != 2) return ZJCL_ERR_SIZE;
      out = fmt("%lld", static_cast<SHORT>(v.cell));
      return 0;
    case DDM_TYPE_WORD:
      if (v.size != 2) return ZJCL_ERR_SIZE;
      out = fmt("%lld", static_cast<WORD>(v.cell));
      return 0;
    case DDM_TYPE_LONG: case DDM_TYPE_FONTMEMBER:
      if (v.size != 4) return ZJCL_ERR_SIZE;
      out = fmt("%lld", static_cast<LONG>(static_cast<DWORD>(v.cell)));
      return 0;
    case DDM_TYPE_DWORD:
      if (v.size != 4) return ZJCL_ERR_SIZE;
      // Printed unsigned: 0xFFFFFFFF gives 4294967295, where number would give -1.
      out = fmt("%lld", static_cast<DWORD>(v.cell));
      return 0;
    case DDM_TYPE_BYTE:
      if (v.size != 1) return ZJCL_ERR_SIZE;
      out = fmt("%lld", static_cast<BYTE>(v.cell));
      return 0;
    case DDM_TYPE_STRING:
      // Cleaned because a quote or line feed in the text would end the command early.
      out = clean(ansi(textOf(v)));
      return 0;
    case DDM_TYPE_FONT: return ZJCL_ERR_NOTPRINTABLE;
    default: return ZJCL_ERR_TYPE;
  }
}

int valueForSetting(State &st, WORD id, std::string &out) {
  out.clear();
  int rc = 0;
  switch (id) {
    case ID_COPIES: return copiesValue(st, out);
    case ID_JOBNAME329: {
      // An empty result with code 0 means "write no line", not a failure.
      if (numberOr0(st, ID_DOCMON) != 0) return 0;
      std::u16string t;
      if ((rc = text(st, id, t)) != 0) return rc;
      if (t.empty()) return 0;
      out = clean(ansi(t));
      // Written once: the text must not reach a later job.
      const char16_t empty[1] = {0};
      const char16_t *p = empty;
      // The size of 2 is the terminator alone. As the setting is overwritten, this value must be
      // fetched only once for each line that is written.
      ddm_SetValue(id, st.args->devmode, st.args->printerData, DDM_TYPE_STRING, 2, &p);
      return 0;
    }
    case ID_MANUALPAPER: case ID_INSERTPAPER: return paperValue(st, id, out);
    case ID_MANUALDIR: case ID_MANUALORIENT: return directionValue(st, id, out);
    case ID_BOXNUMBER: {
      std::u16string t;
      if ((rc = text(st, id, t)) != 0) return rc;
      // Leading zeros are dropped: 0012 becomes 12. An empty text or one of zeros only leaves no
      // digit and is malformed, as is anything with a non-digit after the zeros.
      size_t i = 0;
      while (i < t.size() && t[i] == u'0') ++i;
      if (i == t.size()) return ZJCL_ERR_MALFORMED;
      for (size_t k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9') return ZJCL_ERR_MALFORMED;
      out = ansi(t.substr(i));
      return 0;
    }
    case ID_TIMERON:
      // On device type 2 a timer that is on writes its time, such as 08:05, in place of ON. In
      // other cases the flag is printed as it is.
      if (kvLib_WhatDevice(st.main, st.linked) == 2 && numberOr0(st, ID_TIMERON) == 1) {
        LONG h = 0, m = 0;
        if ((rc = number(st, ID_TIMERHOUR, h)) || (rc = number(st, ID_TIMERMINUTE, m))) return rc;
        char b[24];
        snprintf(b, sizeof b, "%02d:%02d", static_cast<int>(h), static_cast<int>(m));
        out = b;
        return 0;
      }
      return plainValue(st, id, out);
    case ID_SECURETEXT: {
      LONG mode = 0;
      if ((rc = number(st, ID_SECUREMODE, mode)) != 0) return rc;
      if (mode == 0) {
        if ((rc = plainValue(st, id, out)) != 0) return rc;
        // In mode 0 the text is required, so an empty one is an error. In mode 1 the document name
        // takes its place, and a name that cannot be used just writes nothing.
        return out.empty() ? ZJCL_ERR_VALUE : 0;
      }
      if (mode == 1) return out = clean(secureName(st)), 0;
      return ZJCL_ERR_SECUREMODE;
    }
    case ID_INSERT_FIRST: return insertPositions(st, out);
    // The name check lets a quote through, since 0x22 lies in its range, so the text still has to
    // be cleaned.
    case ID_USERNAME: return out = clean(userName()), 0;
    case ID_DMJOBID:
      if (st.args->docMonFlag == 1) {
        const char *j = st.args->docMonJobId;
        // The length is bounded by the array because the ID may fill it without a terminator.
        out = clean(std::string(j, strnlen(j, sizeof st.args->docMonJobId)));
      }
      return 0;
    case ID_DELAYTIME: return delayedTime(st, out);
    case ID_SECURENAME: return out = clean(secureName(st)), 0;
    default: return plainValue(st, id, out);
  }
}

// ---- the ZJCL string library ------------------------------------------------------

namespace {

// These types must match the library's exports; GetProcAddress returns an untyped address, so the
// compiler cannot notice a difference. The LPDWORD parameter carries the buffer size in.
typedef int (*PFN_NUP)(WORD, LPSTR, LPDWORD, WORD);
typedef int (*PFN_HOSTADDRESS)(LPSTR, LPDWORD, WORD);
typedef int (*PFN_OWNERINPUT)(WORD, LPCSTR, WORD, WORD, LPSTR, LPDWORD, WORD);
typedef int (*PFN_OWNERUSERHOST)(WORD, WORD, WORD, LPSTR, LPDWORD, WORD);
typedef int (*PFN_HOSTNAME)(WORD, LPSTR, LPDWORD, void *, WORD);

FARPROC entry(State &st, const char *name) {
  if (!st.libTried) {
    // Set before the attempt, so a library that cannot be loaded is tried once per header and not
    // for each line.
    st.libTried = true;
    LPWSTR dll = nullptr;
    WCHAR dir[MAX_PATH];
    if (ddd_GetDLLName(st.main, 3, &dll) == DDD_OK && dll && dll[0] && kvlib_GetDriverDirectory(dir, sizeof dir)) {
      // The two parts are joined as they are; no separator is added between them.
      std::u16string path = std::u16string(dir) + dll;
      st.lib = LoadLibraryW(path.c_str());
    }
    // The name is freed whether or not the load worked; free accepts the null it starts with.
    free(dll);
  }
  return st.lib ? GetProcAddress(st.lib, name) : nullptr;
}

// The library's answer as a text: bounded by the buffer and the size it
// reports, cleaned of anything that would break the line.
bool answer(int ok, const char *buf, DWORD size, DWORD cap, std::string &out) {
  if (!ok) return false;
  // The text may lack a terminator, so the search for one stops at the smaller of the two sizes.
  size_t n = strnlen(buf, std::min<DWORD>(size, cap));
  out = clean(std::string(buf, n));
  return true;
}

int libNup(State &st, WORD code, std::string &out) {
  auto fn = reinterpret_cast<PFN_NUP>(entry(st, "QLGetZJCLStringOfNup"));
  char b[18] = {};
  DWORD size = sizeof b;
  // A null fn, from a missing library or export, stops the expression before the call and ends in
  // the same error as a refused call. The other library wrappers work the same way.
  return fn && answer(fn(code, b, &size, 0), b, size, sizeof b, out) ? 0 : ZJCL_ERR_LIBRARY;
}

int libHostAddress(State &st, std::string &out) {
  auto fn = reinterpret_cast<PFN_HOSTADDRESS>(entry(st, "QLGetZJCLStringOfHostAddress"));
  char b[28] = {};
  DWORD size = sizeof b;
  return fn && answer(fn(b, &size, 0), b, size, sizeof b, out) ? 0 : ZJCL_ERR_LIBRARY;
}

int libOwnerInput(State &st, WORD kind, const std::string &owner, WORD layout, WORD bin, std::string &out) {
  auto fn = reinterpret_cast<PFN_OWNERINPUT>(entry(st, "QLGetZJCLStringOfJobOwnerFromInputA"));
  char b[47] = {};
  DWORD size = sizeof b;
  return fn && answer(fn(kind, owner.c_str(), layout, bin, b, &size, 0), b, size, sizeof b, out) ? 0
                                                                                                 : ZJCL_ERR_LIBRARY;
}

int libOwnerUserHost(State &st, WORD kind, WORD layout, WORD bin, std::string &out) {
  auto fn = reinterpret_cast<PFN_OWNERUSERHOST>(entry(st, "QLGetZJCLStringOfJobOwnerStringFromUserHostName"));
  char b[47] = {};
  DWORD size = sizeof b;
  return fn && answer(fn(kind, layout, bin, b, &size, 0), b, size, sizeof b, out) ? 0 : ZJCL_ERR_LIBRARY;
}

int libHostName(State &st, std::string &out) {
  auto fn = reinterpret_cast<PFN_HOSTNAME>(entry(st, "QLGetZJCLStringOfHostNameEx"));
  char b[47] = {};
  DWORD size = sizeof b;
  return fn && answer(fn(32, b, &size, nullptr, 0), b, size, sizeof b, out) ? 0 : ZJCL_ERR_LIBRARY;
}

// -1 when the N-up count writes no line.
int nupCode(State &st) {
  LONG layout = numberOr0(st, ID_LAYOUT);
  // Layout 2 gives the same code as two pages per sheet, whatever the N-up setting says.
  if (layout == 2) return 1;
  // For layout 1 the three known poster sizes have their own codes; any other falls through to the
  // N-up count.
  if (layout == 1) {
    switch (numberOr0(st, ID_POSTER)) {
      case 0x202: return 8;
      case 0x303: return 10;
      case 0x404: return 11;
      default: break;
    }
  }
  switch (numberOr0(st, ID_NUP)) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 4;
    case 16: return 6;
    case 32: return 12;
    default: return -1;
  }
}

WORD inputBin(State &st) {
  LONG bin = numberOr0(st, ID_BIN), pub = numberOr0(st, ID_DEFSOURCE);
  if (bin == 258) bin = pub;
  // With this capability the default source decides, unless it is 15, which hands the choice back
  // to ID_BIN. That value is read afresh, so a 258 there is not replaced and ends as code 11.
  // Without the capability, bin 258 with default source 3 becomes 3 and gives code 2.
  if (st.caps & ZJCL_CAP_PUBLIC_SOURCE) bin = pub == 15 ? numberOr0(st, ID_BIN) : pub;
  // For these two sources the code depends on the paper type instead of the tray.
  if (bin == 4 || bin == 260) {
    LONG type = numberOr0(st, ID_PAPERTYPE);
    return type == 3 ? 9 : (type == 1 || type == 2 || type == 7 || type == 8) ? 10 : 8;
  }
  switch (bin) {
    case 7: return 0;
    case 1: return 1;
    case 3: return 2;
    case 265: return 3;
    case 266: return 4;
    case 267: return 5;
    case 2: return 6;
    case 257: return 7;
    default: return 11;
  }
}

// The job-owner line; empty when the owner type writes none.
int ownerLine(State &st, std::string &out) {
  // Accounting switches to a parallel set of settings for type, popup flag and owner name.
  bool accounting = numberOr0(st, ID_ACCOUNTING) != 0;
  LONG type = numberOr0(st, accounting ? ID_ACCOUNTTYPE : ID_OWNERTYPE);
  std::string owner;
  bool haveOwner = false;
  if ((st.caps & ZJCL_CAP_JOBOWNER) && numberOr0(st, accounting ? ID_ACCOUNTPOPUP : ID_POPUP) == 1) {
    std::u16string t;
    if (numberOr0(st, ID_UNKNOWNOWNER) == 1) owner = "UnknownUser";
    else if (text(st, ID_POPUPOWNER, t) == 0) owner = ansi(t);
    // A popup name that is empty or unreadable does not count, and the owner type decides below.
    haveOwner = !owner.empty();
  }
  WORD kind, layout = 0, bin = 0;
  // With either capability, hardCoded writes separate lines for the layout or the host address, so
  // layout and bin stay 0. Otherwise both are passed along with the owner, and a type without a
  // kind writes no line, even when a popup name was found.
  if (st.caps & (ZJCL_CAP_NUP | ZJCL_CAP_HOSTADDRESS)) {
    kind = (st.caps & ZJCL_CAP_COMPUTERNAME) ? 5 : 1;
  } else {
    if (type == 0 || type == 1 || type == 5 || type == 7) kind = 3;
    else if (type == 3 || type == 4 || type == 6) kind = 4;
    else return 0;
    LONG n = numberOr0(st, ID_NUP), l = numberOr0(st, ID_LAYOUT);
    // The count setting alone cannot tell these layouts from plain printing, so layout 1 is passed
    // as 100 and layout 2 as 2.
    if (n == 1 && l == 1) n = 100;
    else if (n == 1 && l == 2) n = 2;
    layout = static_cast<WORD>(n);
    bin = inputBin(st);
  }
  if (haveOwner) return libOwnerInput(st, kind, owner, layout, bin, out);
  // For these types the library finds the owner by itself; for the rest the stored name is passed,
  // which is empty if it cannot be read.
  if (type == 0 || type == 3) return libOwnerUserHost(st, kind, layout, bin, out);
  if (type >= 1 && type <= 7 && type != 3) {
    std::u16string t;
    text(st, accounting ? ID_ACCOUNTOWNER : ID_OWNERNAME, t);
    return libOwnerInput(st, kind, ansi(t), layout, bin, out);
  }
  return 0;
}

// One library text as a line: wrapped in the job-attribute dialect.
int putLine(State &st, Out &out, const std::string &text) {
  // An empty text writes nothing at all, not even the line feed or an empty attribute.
  if (text.empty()) return 0;
  bool ok = st.jobAttr ? out.put(kJobAttr, strlen(kJobAttr)) && out.put(text) && out.put("\"", 1) : out.put(text);
  return ok && out.put("\n", 1) ? 0 : ZJCL_ERR_COPY;
}

int faxLines(State &st, Out &out) {
  const ZJCLFaxRange *r = st.args->fax;
  LONG count = 0;
  // The range is inclusive and counts from 0, so last must be below the count.
  if (number(st, ID_FAXCOUNT, count) || !r->book || r->first > r->last || r->last >= count) return ZJCL_ERR_VALUE;
  // The book is a global-memory block holding a checked destination image.
  SIZE_T have = GlobalSize(r->book);
  WORD inBook = 0;
  if (have < 1442) return ZJCL_ERR_VALUE;
  memcpy(&inBook, r->book + 16, 2);
  // The image is 1442 bytes followed by 742 for each destination: two destinations need 2926. Its
  // own count at offset 16 must agree with the setting, so every entry read below lies inside the
  // block.
  if (inBook != count || 1442ull + 742ull * inBook > have) return ZJCL_ERR_VALUE;
  FAXSENDERINFO s{};
  LONG v = 0;
  std::u16string t;
  s.setting4111 = static_cast<WORD>(numberOr0(st, ID_FAXSENDER));
  // At most six UTF-16 units are copied. The structure starts zeroed, so a shorter prefix is
  // padded with zeros and an unreadable one stays empty.
  if (text(st, ID_FAXPREFIX2, t) == 0) memcpy(s.prefixLine2, t.data(), std::min<size_t>(t.size(), 6) * 2);
  if (text(st, ID_FAXPREFIX1, t) == 0) memcpy(s.prefixLine1, t.data(), std::min<size_t>(t.size(), 6) * 2);
  s.switchLine2 = static_cast<WORD>(number(st, ID_FAXSWITCH2, v) ? 0 : v);
  s.switchLine1 = static_cast<WORD>(number(st, ID_FAXSWITCH1, v) ? 0 : v);
  s.switchOther = static_cast<WORD>(number(st, ID_FAXSWITCHOTHER, v) ? 0 : v);
  WORD form = (st.caps & ZJCL_CAP_FAEN) ? FAX_FORM_FAEN : FAX_FORM_FANU;
  for (DWORD i = r->first; i <= r->last; ++i) {
    char line[512];
    int n = 0;
    if (!GetFANUString(form, r->book + 1442 + 742ull * i, &s, sizeof line, st.jobAttr, FALSE, line, &n) || n <= 0)
      return ZJCL_ERR_VALUE;
    // The n bytes go out as they are. Neither a line feed nor the job-attribute wrapping is added
    // here; the dialect flag is passed to GetFANUString instead.
    if (!out.put(line, static_cast<size_t>(n))) return ZJCL_ERR_COPY;
  }
  return 0;
}

}  // namespace

void freeLibrary(State &st) {
  // Pointers obtained from entry are invalid after this. Clearing libTried as well lets a later
  // call load the library again.
  if (st.lib) FreeLibrary(st.lib);
  st.lib = nullptr;
  st.libTried = false;
}

int hardCoded(State &st, Out &out) {
  ZJCLHeaderArgs *a = st.args;
  // The booklet line needs all four: the booklet layout, the capability and both settings at 1. It
  // does not depend on the hardCoded flag.
  if (numberOr0(st, ID_LAYOUT) == 2 && (st.caps & ZJCL_CAP_BOOKLET) && numberOr0(st, ID_BOOKLETCMD) == 1 &&
      numberOr0(st, ID_BOOKLETON) == 1) {
    bool ok;
    if (a->booklet) {
      std::string cmd = "@BKTP=" + fmt("%lld", a->booklet);
      ok = st.jobAttr ? out.put(kJobAttr, strlen(kJobAttr)) && out.put(cmd) && out.put("\"", 1) : out.put(cmd);
    } else {
      // The spool side writes the sheet count over these spaces.
      a->bookletOffset = out.len;
      // The job-attribute form has 18 more spaces, the length of its prefix.
      ok = out.put(std::string(st.jobAttr ? 38 : 20, ' '));
    }
    if (!ok || !out.put("\n", 1)) return ZJCL_ERR_COPY;
  }
  if (a->hardCoded) {
    std::string t;
    int rc;
    if (st.caps & ZJCL_CAP_NUP) {
      int code = nupCode(st);
      // Code 0 is valid and stands for one page per sheet; only -1 skips the line.
      if (code >= 0) {
        if ((rc = libNup(st, static_cast<WORD>(code), t)) || (rc = putLine(st, out, t))) return rc;
      }
    }
    if (st.caps & ZJCL_CAP_HOSTADDRESS) {
      if ((rc = libHostAddress(st, t)) || (rc = putLine(st, out, t))) return rc;
    }
    // ownerLine leaves the text untouched when it writes no owner. Without this, the N-up or host
    // address line still in t would be written a second time.
    t.clear();
    if ((rc = ownerLine(st, t)) || (rc = putLine(st, out, t))) return rc;
    if (st.caps & ZJCL_CAP_COMPUTERNAME) {
      if ((rc = libHostName(st, t)) || (rc = putLine(st, out, t))) return rc;
    }
  }
  // Fax lines come last and do not depend on the hardCoded flag, only on a fax range and device
  // type 2.
  if (a->fax && kvLib_WhatDevice(st.main, st.linked) == 2) return faxLines(st, out);
  return 0;
}

}  // namespace zjcl

extern "C" LONG zjcl_DelayedPrintSeconds(WORD hour, WORD minute, WORD nowHour, WORD nowMinute, WORD nowSecond) {
  // Out-of-range settings are folded back, so hour 24 counts as 0.
  LONG want = (hour % 24) * 60 + minute % 60, now = nowHour * 60 + nowMinute;
  LONG d = (want - now) * 60 - nowSecond;
  // Within the current minute the difference is zero or negative, so it is raised to 0: at
  // 10:30:20 a time of 10:30 means now.
  if (want >= now) return d > 0 ? d : 0;
  // An earlier time means tomorrow: at 23:30:00 a time of 01:15 gives -80100, and adding a day's
  // 86400 seconds makes 6300, or 1 h 45 min.
  return d + 86400;
}
