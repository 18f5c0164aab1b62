// Font selection: the substitution table, the scores and the installed
// TrueType families.
#include "render/fontsel.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "core/ttsub.h"
#include "core/km/kmplat.h"

namespace {

// ---- alias groups -------------------------------------------------------------

const LPCWSTR kAliasArial[] = {u"Arial", u"CS Triumvirate", u"Helv", u"Helvetica", u"Swiss", nullptr};
const LPCWSTR kAliasCourier[] = {u"Courier New", u"CS Courier", u"Courier", nullptr};
const LPCWSTR kAliasTimes[] = {u"Times New Roman", u"CS Times Roman", u"Tms Rmn", u"Times Roman", u"TimesRoman",
                               u"Times", u"TmsRmn", u"Varitimes", u"Dutch", u"TimesNewRomanPS", nullptr};
// The position of a list here is its group number, which groupOf returns and aliasFace and
// aliasTableFuncs take. Each list must end in nullptr, since the walks stop only there.
const LPCWSTR *const szAliasTblPCL[] = {kAliasArial, kAliasCourier, kAliasTimes};

// Every job sets the same table, so the unlocked driver-wide pair is safe.
const LPCWSTR *const *szAliasTbl = szAliasTblPCL;
// Must equal the number of lists behind szAliasTbl. The same value also serves as groupOf's answer
// for a face in no group.
DWORD ALIAS_GROUP_NUM = 3;

// These two lists matter only to scorePAndF, and only for a font whose family bits are 0x20.
const LPCWSTR kRomanList[] = {u"Century", u"Century Gothic", u"Colonna MT", u"Footlight MT Light", u"Garamond"};
const LPCWSTR kModernList[] = {u"Arial", u"Arial Black", u"Arial Narrow", u"Arial Rounded MT Bold", u"Kino MT"};

// Folds ASCII and Latin-1 capitals by adding 0x20. 0xD7 is left out because it is the
// multiplication sign, not a letter; other characters come back unchanged.
WCHAR lower(WCHAR c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<WCHAR>(c + 0x20);
  return c;
}

size_t len(LPCWSTR s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

bool equalNoCase(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

template <size_t N>
bool inList(LPCWSTR face, const LPCWSTR (&list)[N]) {
  for (LPCWSTR n : list)
    if (equalNoCase(face, n)) return true;
  return false;
}

// The scorers read the face names without checking again, so one entry with a null name rejects
// the whole step.
bool validScore(const FontScore *s, const DevFontInfo *entries) {
  if (!s || !s->scores || !entries) return false;
  for (DWORD i = 0; i < s->count; ++i)
    if (!entries[i].faceName) return false;
  return true;
}

// Adds score(i) to every entry that holds the best score (or to all), then
// raises the best to the new maximum. Scores stop at 255.
template <typename F>
void addScores(FontScore *s, bool all, F score) {
  // Unless all is set, only entries level with the leader can gain, so an earlier step outranks a
  // later one. With scores 2, 0, 2 and 16 offered to the last two entries, the result is 2, 0, 18:
  // the middle entry is already out.
  BYTE start = s->best;
  for (DWORD i = 0; i < s->count; ++i) {
    if (!all && s->scores[i] != start) continue;
    int v = s->scores[i] + std::max(0, score(i));
    s->scores[i] = static_cast<BYTE>(std::min(v, 255));
  }
  for (DWORD i = 0; i < s->count; ++i) s->best = std::max(s->best, s->scores[i]);
}

// Ties go to the lowest index, so the order of the device's entries decides between equal fonts.
DWORD firstBest(const FontScore &s) {
  for (DWORD i = 0; i < s.count; ++i)
    if (s.scores[i] == s.best) return i;
  return 0;
}

// The match is by prefix, so "Arial Black" lands in group 0 through "Arial". The first group that
// matches wins.
DWORD groupOf(LPCWSTR face) {
  for (DWORD g = 0; g < ALIAS_GROUP_NUM; ++g)
    for (const LPCWSTR *n = szAliasTbl[g]; *n; ++n)
      if (compareLimitStringL(*n, face) == 0) return g;
  return ALIAS_GROUP_NUM;
}

// The score buffer: on the stack for a few entries.
struct Buffer {
  BYTE local[80];
  BYTE *heap = nullptr;
  FontScore s{};
  bool Init(DWORD count) {
    if (count <= sizeof local) {
      memset(local, 0, sizeof local);
      // The pointer leads into the object itself, so a Buffer must not be copied or moved after
      // Init.
      s.scores = local;
    } else {
      heap = static_cast<BYTE *>(NTKernel_MAlloc(count));
      if (!heap) return false;
      s.scores = heap;
    }
    s.count = count;
    s.best = 0;
    return true;
  }
  ~Buffer() { NTKernel_MFree(heap); }
};

BOOL italicWanted(const FONTOBJ *fo, const IFIMETRICS *ifi) {
  return (fo->flFontType & FO_SIM_ITALIC) || (ifi->fsSelection & FM_SEL_ITALIC);
}

}  // namespace

// ---- alias table ------------------------------------------------------------------

int common_set_Fontset(int set) {
  if (set != 2) return 0;
  szAliasTbl = szAliasTblPCL;
  ALIAS_GROUP_NUM = 3;
  return 1;
}

// For a name request, TRUE with a null *name means the index lies past the end of the group, which
// lets a caller count up until then. A name that is returned is a fresh NTKernel_MAlloc copy that
// belongs to the caller.
BOOL aliasTableFuncs(int request, DWORD *groups, DWORD group, DWORD index, WCHAR **name) {
  if (request == ALIAS_REQ_COUNT) {
    if (!groups) return FALSE;
    *groups = ALIAS_GROUP_NUM;
    return TRUE;
  }
  if (request != ALIAS_REQ_NAME || !name || group >= ALIAS_GROUP_NUM) return FALSE;
  *name = nullptr;
  const LPCWSTR *n = szAliasTbl[group];
  // Steps through the list instead of indexing directly, so a large index stops at the nullptr and
  // reads nothing behind it.
  for (DWORD i = 0; i < index; ++i)
    if (!n[i]) return TRUE;
  if (!n[index]) return TRUE;
  size_t units = len(n[index]) + 1;
  *name = static_cast<WCHAR *>(NTKernel_MAlloc(units * 2));
  if (!*name) return FALSE;
  memcpy(*name, n[index], units * 2);
  return TRUE;
}

int aliasFace(LPCWSTR face, DWORD group) {
  if (!face || group >= ALIAS_GROUP_NUM) return 0;
  for (const LPCWSTR *n = szAliasTbl[group]; *n; ++n)
    if (compareLimitStringL(*n, face) == 0) return 1;
  return 0;
}

// Compares only as far as the shorter string reaches: "Helv" equals "Helvetica", and an empty
// string equals anything. Returns 0 for a match, 1 for a difference and -1 for a null argument, so
// callers must test for 0.
int compareLimitStringL(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return -1;
  size_t n = std::min(len(a), len(b));
  for (size_t i = 0; i < n; ++i)
    if (lower(a[i]) != lower(b[i])) return 1;
  return 0;
}

// ---- per-entry scores -----------------------------------------------------------------

int scoreCharset(BYTE entry, BYTE font) { return entry == font ? 16 : 0; }

// Character sets 0, 1 and 2 count as interchangeable; from 3 up they must be identical. So 0
// against 2 gives 16, while 128 against 0 gives nothing.
int scoreNearCharset(BYTE entry, BYTE font) {
  if (entry < 3 && font < 3) return 16;
  return entry >= 3 && font >= 3 && entry == font ? 16 : 0;
}

int scoreNames(LPCWSTR entryFace, LPCWSTR fontFace, DWORD group) {
  if (!entryFace || !fontFace || !*entryFace || !*fontFace) return 0;
  // A leading @ marks a face for vertical writing, so such a face and a plain one never score
  // together.
  if ((entryFace[0] == u'@') != (fontFace[0] == u'@')) return 0;
  // The group is the font's own. This test comes first, so an entry in that group gets 2 even when
  // the names are identical; 4 is left for equal names outside the group.
  if (aliasFace(entryFace, group)) return 2;
  return equalNoCase(entryFace, fontFace) ? 4 : 1;
}

int scorePAndF(LPCWSTR fontFace, BYTE entryPF, BYTE fontPF) {
  int score = 0;
  BYTE pitch = fontPF & 0x03;
  // Bit 0 of the entry means variable pitch, as in TEXTMETRIC, while the font's low bits use 1 for
  // fixed and 2 for variable. Entry 0x21 and font 0x22 therefore agree on pitch and family: 16 + 8
  // = 24.
  if (((entryPF & 1) && pitch == 2) || (!(entryPF & 1) && pitch == 1)) score += 16;
  if ((entryPF & 0xF0) == (fontPF & 0xF0)) score += 8;
  // Listed faces that report family 0x20 also get a smaller bonus for a roman or modern entry.
  // "Garamond" with 0x22 scores 16 + 4 = 20 against entry 0x11, still below the 24 of entry 0x21.
  if ((fontPF & 0xF0) == 0x20 && fontFace) {
    BYTE family = entryPF & 0xF0;
    if ((family == 0x10 && inList(fontFace, kRomanList)) || (family == 0x30 && inList(fontFace, kModernList)))
      score += 4;
  }
  return score;
}

// An upright entry can stand in for an italic font (45), but an italic entry for an upright font
// gets no style points. Entries no heavier than the font gain 30: for an upright font of 700, an
// upright 400 entry scores 57 + 10 - 3 + 30 = 94, whereas entry 700 for font 400 scores 64.
int scoreIAndB(WORD entryWeight, WORD fontWeight, BYTE entryItalic, BOOL italicWanted) {
  int e;
  if ((entryItalic != 0) == (italicWanted != FALSE)) e = 57;
  else if (italicWanted) e = 45;
  else e = 0;
  int diff = entryWeight > fontWeight ? entryWeight - fontWeight : fontWeight - entryWeight;
  int score = e + 10 - diff / 100;
  if (entryWeight <= fontWeight) score += 30;
  return std::max(score, 0);
}

// ---- scoring steps ------------------------------------------------------------------------

int scoreSubstFonts(FontScore *s, const DevFontInfo *entries, LPCWSTR device) {
  if (!validScore(s, entries) || !device) return 0;
  addScores(s, false, [&](DWORD i) {
    const WCHAR *a = entries[i].faceName;
    size_t n = len(a);
    return n == len(device) && memcmp(a, device, n * 2) == 0 ? 2 : 0;
  });
  return 1;
}

int scoreSameCharsetFonts(FontScore *s, const DevFontInfo *entries, BYTE charSet) {
  if (!validScore(s, entries)) return 0;
  addScores(s, false, [&](DWORD i) { return scoreCharset(entries[i].charSet, charSet); });
  return 1;
}

int scoreNearCharsetFonts(FontScore *s, const DevFontInfo *entries, BYTE charSet) {
  if (!validScore(s, entries)) return 0;
  addScores(s, false, [&](DWORD i) { return scoreNearCharset(entries[i].charSet, charSet); });
  return 1;
}

int scoreFaceName(FontScore *s, const DevFontInfo *entries, LPCWSTR face) {
  if (!validScore(s, entries) || !face) return 0;
  DWORD group = groupOf(face);
  // Every entry takes part here, not just the leaders. A name adds at most 4, so it cannot lift an
  // entry past one that already holds 16 for its character set.
  addScores(s, true, [&](DWORD i) { return scoreNames(entries[i].faceName, face, group); });
  return 1;
}

int scorePitchAndFamily(FontScore *s, const DevFontInfo *entries, LPCWSTR face, BYTE pitchAndFamily) {
  if (!validScore(s, entries)) return 0;
  addScores(s, false, [&](DWORD i) { return scorePAndF(face, entries[i].pitchAndFamily, pitchAndFamily); });
  return 1;
}

int scoreItalicsAndBold(FontScore *s, const DevFontInfo *entries, USHORT weight, BOOL italic) {
  if (!validScore(s, entries)) return 0;
  addScores(s, false, [&](DWORD i) { return scoreIAndB(entries[i].weight, weight, entries[i].italic, italic); });
  return 1;
}

// ---- selections ------------------------------------------------------------------------------

WORD common_selectSubstFont(void **slot, FONTOBJ *fo, LPCWSTR face, HANDLE printer, PFINFO model, DWORD count,
                            const DevFontInfo *entries, DWORD *index) {
  if (!slot || !fo || !face || !index || (count && !entries)) return FONTSEL_FAIL;
  if (count == 0 || !*face) return FONTSEL_NONE;
  // The table is looked up only while the slot is null, then kept there for later calls. After a
  // failed lookup the slot stays null and the next call tries again.
  if (!*slot) *slot = km_CurrentTrueTypeSubstTable(printer, model);
  if (!*slot) return FONTSEL_FAIL;
  LPCWSTR device = ttsb_FindTrueTypeSubstTable(static_cast<const TrueTypeSubstTable *>(*slot), face);
  if (!device) return FONTSEL_NONE;
  const IFIMETRICS *ifi = FONTOBJ_pifi(fo);
  if (!ifi) return FONTSEL_NOMETRICS;
  Buffer b;
  if (!b.Init(count)) return FONTSEL_NOMEM;
  if (!scoreSubstFonts(&b.s, entries, device)) return FONTSEL_FAIL;
  if (b.s.best == 0) return FONTSEL_NONE;
  BYTE before = b.s.best;
  if (!scoreNearCharsetFonts(&b.s, entries, ifi->jWinCharSet)) return FONTSEL_FAIL;
  // Only entries with the device name could gain, from 2 to 18. An unchanged best means none of
  // them covers the font's character set.
  if (b.s.best == before) return FONTSEL_NONE;
  if (!scoreItalicsAndBold(&b.s, entries, ifi->usWinWeight, italicWanted(fo, ifi))) return FONTSEL_FAIL;
  *index = firstBest(b.s);
  return FONTSEL_FOUND;
}

WORD common_selectDevFont(void **slot, FONTOBJ *fo, LPCWSTR face, HANDLE printer, PFINFO model, DWORD count,
                          const DevFontInfo *entries, DWORD *index) {
  if (!slot || !fo || !face || !index || !entries || count == 0) return FONTSEL_FAIL;
  WORD r = common_selectSubstFont(slot, fo, face, printer, model, count, entries, index);
  // FONTSEL_NONE and FONTSEL_FAIL fall through to the general scoring, so a missing substitution
  // table does not prevent a choice.
  if (r == FONTSEL_FOUND || r == FONTSEL_NOMEM || r == FONTSEL_NOMETRICS) return r;
  const IFIMETRICS *ifi = FONTOBJ_pifi(fo);
  if (!ifi) return FONTSEL_NOMETRICS;
  Buffer b;
  if (!b.Init(count)) return FONTSEL_NOMEM;
  // If no entry has the character set, best stays 0 and all entries remain in the running.
  if (!scoreSameCharsetFonts(&b.s, entries, ifi->jWinCharSet)) return FONTSEL_FAIL;
  bool named = false;
  if (*face) {
    BYTE before = b.s.best;
    if (!scoreFaceName(&b.s, entries, face)) return FONTSEL_FAIL;
    // Any name with the same @ state adds 1, so a rise of 1 proves nothing; an alias or equal name
    // adds at least 2. From 16, a best of 17 is unnamed and 18 is named.
    named = b.s.best >= before + 2;
  }
  // Pitch and family decide only when the name did not.
  if (!named && !scorePitchAndFamily(&b.s, entries, face, ifi->jWinPitchAndFamily)) return FONTSEL_FAIL;
  if (!scoreItalicsAndBold(&b.s, entries, ifi->usWinWeight, italicWanted(fo, ifi))) return FONTSEL_FAIL;
  *index = firstBest(b.s);
  return FONTSEL_FOUND;
}

// ---- installed TrueType families ---------------------------------------------------------------

WCHAR *dfont_ParseTTFamilyList(const BYTE *bytes, DWORD size) {
  if (!bytes || size < 4) return nullptr;
  DWORD n;
  memcpy(&n, bytes, 4);
  // The first four bytes give the length of the names in bytes. The sum is made in 64 bits so that
  // a huge count cannot wrap round and match size.
  if (static_cast<uint64_t>(n) + 4 != size || n < 2 || (n & 1)) return nullptr;
  // The list must end with an empty name inside the bytes.
  const BYTE *names = bytes + 4;
  DWORD units = n / 2;
  bool ended = false;
  bool atStart = true;
  for (DWORD i = 0; i < units; ++i) {
    WCHAR c;
    memcpy(&c, names + 2 * i, 2);
    // A zero unit at the start of a name is the empty name that ends the list. "A", 0, 0 is
    // accepted with n = 6; "A", 0 alone is rejected.
    if (c == 0 && atStart) {
      ended = true;
      break;
    }
    atStart = c == 0;
  }
  if (!ended) return nullptr;
  auto *out = static_cast<WCHAR *>(NTKernel_MAlloc(static_cast<size_t>(n) + 4));
  if (out) memcpy(out, names, n);
  return out;
}

BOOL GetSysTTFListFileName(LPCWSTR modelPath, WCHAR *out, DWORD units) {
  static const char16_t kSys[] = u"system32";
  static const char16_t kFile[] = u"\\kvxttpcl.tmp";
  if (!modelPath || !out) return FALSE;
  size_t n = len(modelPath), k = len(kSys);
  size_t end = 0;
  bool found = false;
  // The search does not stop at a match, so the last "system32" in the path wins, in any case. The
  // path is cut right behind it and the file name appended.
  for (size_t i = 0; i + k <= n; ++i) {
    bool eq = true;
    for (size_t j = 0; j < k && eq; ++j) eq = lower(modelPath[i + j]) == kSys[j];
    if (eq) {
      end = i + k;
      found = true;
    }
  }
  size_t f = len(kFile);
  // The extra unit is the terminating zero. On failure out is left untouched.
  if (!found || end + f + 1 > units) return FALSE;
  memcpy(out, modelPath, end * 2);
  memcpy(out + end, kFile, (f + 1) * 2);
  return TRUE;
}

WCHAR *GetSystemTrueTypeFontList_FromFile(LPCWSTR path) {
  HANDLE module = nullptr;
  void *view = nullptr;
  DWORD size = 0;
  if (!path || !km_MapFile(path, &module, &view, &size)) return nullptr;
  // The parser returns its own copy, so the list outlives the mapping, which is released whether
  // or not parsing succeeded. The caller owns the list.
  WCHAR *list = dfont_ParseTTFamilyList(static_cast<const BYTE *>(view), size);
  EngFreeModule(module);
  return list;
}

WCHAR *GetSystemTrueTypeFontFamilyList(HDEV hdev) {
  if (!hdev) return nullptr;
  LPWSTR model = EngGetPrinterDataFileName(hdev);
  WCHAR path[MAX_PATH];
  if (!model || !GetSysTTFListFileName(model, path, MAX_PATH)) return nullptr;
  return GetSystemTrueTypeFontList_FromFile(path);
}
