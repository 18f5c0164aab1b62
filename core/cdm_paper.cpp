// Papers and forms of the DEVMODE core: the Windows form that matches a
// paper, the paper settings of the printer's default DEVMODE, and the 20
// user-defined papers kept in the printer-data block.
//
// Sizes are in tenths of a millimetre; forms come in thousandths and are
// converted with (size + 50) / 100.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "cdm.h"
#include "cdm_internal.h"
#include "kvlib.h"
#include "prndata.h"
#include "win/windows.h"
#include "win/winspool.h"

using namespace cdmi;

namespace {

constexpr WORD kPaperUser = 256;  // DMPAPER_USER
constexpr DdmID kPaperSetting = 0x0008;

// Rounds to the nearest tenth: 215900 thousandths become (215900 + 50) / 100 = 2159. Zero and
// negative sizes become 0, which the searches below treat as no size given.
WORD FormTenths(LONG thousandths) { return thousandths <= 0 ? 0 : WORD((thousandths + 50) / 100); }

void SetName(CDM_FORM *f, LPCWSTR name) {
  // The whole field is cleared first, so the at most 31 characters copied below are followed by a
  // terminator. A null name leaves the field empty.
  memset(f->name, 0, sizeof f->name);
  if (!name) return;
  for (size_t i = 0; i < 31 && name[i]; ++i) f->name[i] = name[i];
}

// The spooler's forms, read once per search.
struct Forms {
  // Filled by MyEnumForms and released with free() in the destructor, so every return from a
  // search gives the list back.
  FORM_INFO_1W *list = nullptr;
  DWORD count = 0;
  ~Forms() { free(list); }
  bool Load(HANDLE printer) {
    DWORD needed = 0;
    return MyEnumForms(printer, &list, &needed, &count) == 1;
  }
};

bool ModelHasPaperNamed(PFINFO f, LPCWSTR name) {
  if (!name || !*name) return false;
  CDDD_PAPER want{0, 0, 0, const_cast<LPWSTR>(name)}, found{};
  WORD err = 0;
  // Only the name is compared here. A successful call fills found, which must then be given back
  // with cdddSamePaperFree even though just the yes or no is wanted.
  if (!cdddSamePaper(f, kPaperSetting, CDDD_SAME_NAME, &want, &found, &err)) return false;
  cdddSamePaperFree(&found);
  return true;
}

void FromForm(const FORM_INFO_1W &form, DWORD index, CDM_FORM *out) {
  // A form's code is its position in the spooler's list counted from 1, so index 0 gets code 1.
  // The searches compare i + 1 with a code for the same reason.
  out->code = WORD(index + 1);
  out->width = FormTenths(form.Size.cx);
  out->length = FormTenths(form.Size.cy);
  SetName(out, form.pName);
}

// A string setting read into a terminated local copy.
void ReadName(DdmID id, void *dm, void *pd, WCHAR *out, size_t cch) {
  // Clearing the buffer first means that an unreadable setting, or one of another type, yields an
  // empty string. The loop below stops one short of cch, so the last character stays a terminator.
  memset(out, 0, cch * sizeof(WCHAR));
  ULONG_PTR v = 0;
  WORD type = 0;
  if (!Get(id, dm, pd, &v, &type) || type != DDM_TYPE_STRING || !v) return;
  const BYTE *s = reinterpret_cast<const BYTE *>(v);
  for (size_t i = 0; i + 1 < cch; ++i) {
    WCHAR c;
    memcpy(&c, s + 2 * i, 2);  // strings may lie at odd offsets
    if (!c) break;
    out[i] = c;
  }
}

bool WriteName(DdmID id, void *dm, void *pd, LPCWSTR name) {
  // A string setting travels as a cell that holds the pointer to its text; cdm_SetValue is given
  // the address of that cell, not the text itself.
  ULONG_PTR cell = reinterpret_cast<ULONG_PTR>(name);
  return cdm_SetValue(id, dm, pd, -1, DDM_TYPE_STRING, &cell) == 1;
}

}  // namespace

// Finds a spooler form that has the wanted size and whose name the model knows. The code and name
// keys only choose among such forms. A search without a match still returns 1, with found
// describing a user paper; 0 means a null argument or a form list that could not be read.
int cdmFormSearchBySize(PFINFO f, HANDLE printer, const CDM_FORM *wanted, BOOL codeKey, BOOL nameKey,
                        CDM_FORM *found) {
  if (!wanted || !found) return 0;
  Forms forms;
  if (!forms.Load(printer)) return 0;
  int byCode = -1, byName = -1, first = -1;
  for (DWORD i = 0; i < forms.count; ++i) {
    const FORM_INFO_1W &fm = forms.list[i];
    // Sizes are compared after conversion to tenths, the unit of wanted. A form with the right
    // code or name but another size is dropped here, before either key is looked at.
    if (!cdddIsSamePaperSize(FormTenths(fm.Size.cx), FormTenths(fm.Size.cy), wanted->width, wanted->length)) continue;
    if (!ModelHasPaperNamed(f, fm.pName)) continue;
    if (codeKey && byCode < 0 && i + 1 == wanted->code) byCode = int(i);
    if (nameKey && byName < 0 && wanted->name[0] && std::u16string(fm.pName) == wanted->name) byName = int(i);
    if (first < 0) first = int(i);
  }
  // The code beats the name, and the name beats list order. With matching forms at indexes 2, 5
  // and 7 and a wanted code of 6, index 5 is taken; if neither key hits, index 2 is.
  int pick = byCode >= 0 ? byCode : byName >= 0 ? byName : first;
  if (pick >= 0) {
    FromForm(forms.list[pick], DWORD(pick), found);
  } else {
    // Without a matching form the wanted size is kept under code 256, and the empty name tells the
    // caller that there is no form name to write.
    found->code = kPaperUser;
    found->width = wanted->width;
    found->length = wanted->length;
    SetName(found, nullptr);
  }
  return 1;
}

// Accepts a form by built-in code or by name and then leaves it as it is. Failing both, it asks
// the model for a paper of the same size and looks for the spooler form with that paper's name; if
// there is one, form is overwritten with its code, size and name. On a 0 return form is unchanged.
int cdmIsFormDataInDDD(PFINFO f, void *, void *, HANDLE printer, CDM_FORM *form) {
  if (!form) return 0;
  if (form->code != kPaperUser && IsSystemBuiltinPaperID(printer, form->code)) return 1;
  if (ModelHasPaperNamed(f, form->name)) return 1;
  CDDD_PAPER want{0, form->width, form->length, nullptr}, found{};
  WORD err = 0;
  if (!cdddSamePaper(f, kPaperSetting, CDDD_SAME_SIZE, &want, &found, &err)) return 0;
  int r = 0;
  Forms forms;
  // The model's paper name is needed until the loop ends, so found is released only after it.
  if (found.name && forms.Load(printer))
    for (DWORD i = 0; i < forms.count; ++i)
      if (std::u16string(forms.list[i].pName) == found.name) {
        FromForm(forms.list[i], i, form);
        r = 1;
        break;
      }
  cdddSamePaperFree(&found);
  return r;
}

// Looks a form up by name if one is given, and otherwise by its position in the list; code is
// ignored when name is not null. The first match decides the result.
int cdmFormSearch(PFINFO f, HANDLE printer, WORD code, LPCWSTR name, CDM_FORM *found) {
  if (!found) return 0;
  Forms forms;
  if (!forms.Load(printer)) return 0;
  for (DWORD i = 0; i < forms.count; ++i) {
    bool match = name ? std::u16string(forms.list[i].pName) == name : i + 1 == code;
    if (!match) continue;
    FromForm(forms.list[i], i, found);
    // This call may replace found with another form of the same size. If the model has no
    // counterpart at all, the form's size is kept but it is passed on as a user paper without a
    // name, and the search still counts as successful.
    if (!cdmIsFormDataInDDD(f, nullptr, nullptr, printer, found)) {
      found->code = kPaperUser;
      SetName(found, nullptr);
    }
    return 1;
  }
  return 0;
}

int cdmFormSearchFromPaperInfo(PFINFO f, HANDLE printer, const CDM_FORM *wanted, CDM_FORM *found) {
  return cdmFormSearchBySize(f, printer, wanted, TRUE, TRUE, found);
}

// Chooses the search by what the caller marks as present in fields. A complete user size goes by
// size alone; a marked size with both sides non-zero goes by size, with code and name as
// tie-breakers; otherwise the code is tried first and then the name. Returns 0 if no paper field
// is marked or nothing is found.
int local_SearchSamePaper_NT(PFINFO f, void *, void *, HANDLE printer, const CDM_FORM *wanted, CDM_FORM *found,
                             DWORD fields) {
  if (!wanted || !found || !(fields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME))) return 0;
  bool sized = wanted->width && wanted->length;
  // Code 256 stands for any user size, so neither it nor a leftover name may steer the choice
  // among forms of equal size.
  if (cdmCheckDmPaperUser(wanted->code, wanted->length, wanted->width))
    return cdmFormSearchBySize(f, printer, wanted, FALSE, FALSE, found);
  bool codeKey = (fields & DM_PAPERSIZE) != 0;
  bool nameKey = (fields & DM_FORMNAME) && wanted->name[0];
  if ((fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && sized)
    return cdmFormSearchBySize(f, printer, wanted, codeKey, nameKey, found);
  if (codeKey && cdmFormSearch(f, printer, wanted->code, nullptr, found)) return 1;
  if (nameKey && cdmFormSearch(f, printer, 0, wanted->name, found)) return 1;
  return 0;
}

// Reads the paper from src, finds its form and writes size, code and name to dst, or back into src
// when dst is null. If no form is found, a given dst keeps its paper and the result is 1, while a
// null dst makes src take over the paper of the printer's stored DEVMODE.
int local_CheckAndModifyPaper(PFINFO f, void *dst, void *src, void *printerData, HANDLE printer, DWORD fields) {
  if (!src) return 0;
  CDM_FORM wanted{};
  wanted.length = WORD(GetNum(0x0009, src, printerData, 0));
  wanted.width = WORD(GetNum(0x000A, src, printerData, 0));
  wanted.code = WORD(GetNum(kPaperSetting, src, printerData, 0));
  ReadName(DDMID_FORMNAME, src, printerData, wanted.name, 32);
  bool sizeFlag = GetNum(0x0533, src, printerData, 0) == 1;
  CDM_FORM found{};
  if (local_SearchSamePaper_NT(f, src, printerData, printer, &wanted, &found, fields)) {
    void *to = dst ? dst : src;
    if (!SetNum(0x0009, to, printerData, found.length) || !SetNum(0x000A, to, printerData, found.width) ||
        !SetNum(kPaperSetting, to, printerData, found.code))
      return 0;
    // A user paper comes back without a name, so the old text stays in place; the field bits below
    // then drop DM_FORMNAME so that it does not count as present.
    if (found.name[0] && !WriteName(DDMID_FORMNAME, to, printerData, found.name)) return 0;
    DWORD out = Pub(to)->dmFields | (fields & (DM_FORMNAME | DM_PAPERSIZE));
    if (sizeFlag) out |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    // A user paper is described by its size. With fields = DM_FORMNAME (0x10000) and a found code
    // of 256, bit 0x10000 is added above and removed again here, and the length and width bits
    // (0xC) are set.
    if (found.code == kPaperUser) out = (out & ~DWORD(DM_FORMNAME)) | DM_PAPERLENGTH | DM_PAPERWIDTH;
    Pub(to)->dmFields = out;
    return 1;
  }
  if (!dst) return cdmPaperInfoDefaultSet(f, src, printerData, printer);
  return 1;
}

int cdmCheckAndModifyPaper(PFINFO f, void *dst, void *src, void *printerData, HANDLE printer, DWORD fields) {
  return local_CheckAndModifyPaper(f, dst, src, printerData, printer, fields);
}

// Copies one setting from the printer's stored DEVMODE into devmode. Returns 0 if the printer
// cannot be read, has no DEVMODE, or the setting cannot be read or written.
int local_SetPrtIconRegData(PFINFO, void *devmode, DdmID id, void *printerData, HANDLE printer) {
  if (!devmode) return 0;
  auto *info = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(printer, 2));
  if (!info) return 0;
  int r = 0;
  if (info->pDevMode) {
    // The stored DEVMODE counts only as far as its own sizes reach.
    auto *safe = new (std::nothrow) SafeDevmode;
    if (safe) {
      MakeSafe(info->pDevMode, safe);
      ULONG_PTR v = 0;
      WORD type = 0;
      // The value is written before the copy is deleted, because a string value is a pointer and
      // may lead into that copy.
      r = Get(id, &safe->dm, printerData, &v, &type) && cdm_SetValue(id, devmode, printerData, -1, type, &v);
      delete safe;
    }
  }
  // The DEVMODE lies in the same block as the printer info, so the block is released only after
  // the setting has been taken over.
  GlobalFree(info);
  return r;
}

// Each setting makes its own query to the printer. The first failure ends the loop, and settings
// already copied stay changed.
int cdmPaperInfoDefaultSet(PFINFO f, void *devmode, void *printerData, HANDLE printer) {
  for (DdmID id : {kPaperSetting, DdmID{0x0009}, DdmID{0x000A}, DdmID{DDMID_FORMNAME}})
    if (!local_SetPrtIconRegData(f, devmode, id, printerData, printer)) return 0;
  return 1;
}

// Picks the key by which the paper's form is to be found, then lets cdmCheckAndModifyPaper rewrite
// devmode in place. Built-in papers are searched by code; user-defined papers and the model's own
// papers are searched by a form name that is first written into devmode.
int cdmConvertPaperSize_NT(PFINFO f, HANDLE printer, void *devmode, void *printerData) {
  if (!devmode) return 0;
  WORD code = WORD(GetNum(kPaperSetting, devmode, printerData, 0));
  DWORD fields = DM_FORMNAME;
  if (kvLib_IsUsrDefPaper(code)) {
    // The user's size is kept in the form of the paper's own form name; the
    // name the user gave it is for display only and names no form.
    WCHAR name[64] = {};
    if (!kvLib_GetUsrDefPap_DefaultName(kvLib_GetUsrDefPapIndex(code), name, 64) ||
        !WriteName(DDMID_FORMNAME, devmode, printerData, name))
      return 0;
  } else {
    WORD form = DddID2FormID(code);
    if (IsSystemBuiltinPaperID(printer, form)) {
      if (form != code && !SetNum(kPaperSetting, devmode, printerData, form)) return 0;
      fields = DM_PAPERSIZE;
    } else {
      // The code is no built-in form, so the model is asked for the paper with this id and its
      // name becomes the search key.
      CDDD_PAPER want{code, 0, 0, nullptr}, found{};
      WORD err = 0;
      if (!cdddSamePaper(f, kPaperSetting, CDDD_SAME_ID, &want, &found, &err)) return 0;
      // The name belongs to found and has to be written before found is released on the next line.
      bool ok = found.name && WriteName(DDMID_FORMNAME, devmode, printerData, found.name);
      cdddSamePaperFree(&found);
      if (!ok) return 0;
    }
  }
  // The null destination makes devmode both source and target, and selects the fallback to the
  // printer's stored paper.
  return cdmCheckAndModifyPaper(f, nullptr, devmode, printerData, printer, fields);
}

// The length comes before the width here, unlike in most size calls of this file. Code 256 without
// both sizes is not a usable user paper.
int cdmCheckDmPaperUser(WORD code, WORD length, WORD width) {
  return code == kPaperUser && length && width ? 1 : 0;
}

int cdmGetMaxDefineNum(void) { return 20; }

// Maps a user paper's code to its three settings, which lie in consecutive runs of 20: widths from
// 0x1701, lengths from 0x1715, names from 0x1729. Index 3 gives 0x1704, 0x1718 and 0x172C. Output
// pointers may be null.
int cdmSearchDefineId(WORD code, WORD, DdmID *widthId, DdmID *lengthId, DdmID *nameId, LPWSTR defaultName,
                      DWORD cch) {
  if (!kvLib_IsUsrDefPaper(code)) return 0;
  WORD i = kvLib_GetUsrDefPapIndex(code);
  // Index 20 would already reach 0x1715, the first length setting, so the runs would overlap
  // without this limit.
  if (i >= 20) return 0;
  if (widthId) *widthId = DdmID(0x1701 + i);
  if (lengthId) *lengthId = DdmID(0x1715 + i);
  if (nameId) *nameId = DdmID(0x1729 + i);
  // A missing default name does not fail the call; the buffer is just left empty.
  if (defaultName && cch && !kvLib_GetUsrDefPap_DefaultName(i, defaultName, cch)) defaultName[0] = 0;
  return 1;
}

// Succeeds for every valid user paper code: a size that cannot be read becomes 0 and such a name
// becomes empty, so callers have to look at the values themselves.
int cdmSearchDefineInfo(void *devmode, void *printerData, WORD code, WORD type, CDM_DEFINE_INFO *out,
                        LPWSTR defaultName, DWORD cch) {
  DdmID w = 0, l = 0, n = 0;
  if (!out || !cdmSearchDefineId(code, type, &w, &l, &n, defaultName, cch)) return 0;
  out->width = WORD(GetNum(w, devmode, printerData, 0));
  out->length = WORD(GetNum(l, devmode, printerData, 0));
  ReadName(n, devmode, printerData, out->name, 32);
  return 1;
}

// Tests whether name begins with one of the user papers' names, not whether it equals one: a user
// name "Card" also matches "Card 2". The names are the stored ones or the defaults, depending on
// source.
int cdmSearchDefineFormName(void *devmode, void *printerData, LPCWSTR name, int source) {
  if (!name) return 0;
  size_t have = std::char_traits<char16_t>::length(name);
  for (WORD i = 0; i < 20; ++i) {
    WCHAR user[64] = {};
    if (source == CDM_DEFINE_STORED)
      ReadName(DdmID(0x1729 + i), devmode, printerData, user, 64);
    else if (!kvLib_GetUsrDefPap_DefaultName(i, user, 64))
      continue;
    size_t n = std::char_traits<char16_t>::length(user);
    // An empty user name is skipped because it would be a prefix of everything, and n <= have
    // keeps memcmp inside name.
    if (n && n <= have && memcmp(user, name, n * sizeof(WCHAR)) == 0) return 1;
  }
  return 0;
}

// Builds the paper's name, a space and its formatted size. The result is allocated with malloc and
// belongs to the caller; null means missing input, no format string or no memory.
LPWSTR cdmGetDefinePaperName(HMODULE resources, void *, void *, const CDM_PAPER_TEXT *paper, const CDM_UNITS *units) {
  if (!paper || !units || !paper->name) return nullptr;
  WCHAR format[256] = {};
  if (LoadStringW(resources, units->inch ? 9247 : 703, format, 256) <= 0) return nullptr;
  char w[32], l[32];
  if (!units->inch) {
    // Whole millimetres only: the division drops the tenths, so 2159 is shown as 215.
    snprintf(w, sizeof w, "%u", unsigned(paper->width / 10));
    snprintf(l, sizeof l, "%u", unsigned(paper->length / 10));
  } else {
    WORD wi = 0, wf = 0, li = 0, lf = 0;
    kvlib_SeparatePaperSize(units->fractionMode != 0, WORD(kvlib_MMToInch(paper->width)), &wi, &wf);
    kvlib_SeparatePaperSize(units->fractionMode != 0, WORD(kvlib_MMToInch(paper->length)), &li, &lf);
    // Outside fraction mode the fraction counts hundredths and needs its leading zero: 8 and 5
    // print as "8.05". In fraction mode the same pair prints as "8.5".
    const char *fmt = units->fractionMode ? "%u.%u" : "%u.%02u";
    snprintf(w, sizeof w, fmt, unsigned(wi), unsigned(wf));
    snprintf(l, sizeof l, fmt, unsigned(li), unsigned(lf));
  }
  std::u16string ws(w, w + strlen(w)), ls(l, l + strlen(l));
  // The block is sized from the formatted text, not from the name alone:
  // the format string may be up to 255 characters.
  std::u16string size;
  for (size_t i = 0, arg = 0; format[i]; ++i) {
    if (format[i] == u'%' && format[i + 1] == u's') {
      // The first %s takes the width. At the second, arg has just been raised to 2, which selects
      // the length; further ones yield nothing. The string is expanded by hand, so other percent
      // sequences are copied as plain text.
      size += arg++ == 0 ? ws : arg == 2 ? ls : std::u16string();
      ++i;
    } else if (format[i] == u'%' && format[i + 1] == u'%') {
      size += u'%';
      ++i;
    } else {
      size += format[i];
    }
  }
  std::u16string text = std::u16string(paper->name) + u" " + size;
  auto *out = static_cast<LPWSTR>(malloc((text.size() + 1) * sizeof(WCHAR)));
  if (out) memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return out;
}
