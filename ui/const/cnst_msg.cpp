// Constraint messages: names and value texts of settings, the lists of
// conflicting settings, of changes and of enumerated settings, the message
// texts of every action and the boxes that show them.
//
// Every format string is a resource string of the external resource file;
// the engine passes all its arguments as texts ('s'), numbers formatted
// beforehand. A finished message holds at most 1022 characters.
#include <stdarg.h>
#include <stdio.h>

#include <vector>

#include "cnst_internal.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "win/host.h"
#include "win/winbase.h"

using namespace cnsti;

namespace {

using Str = std::u16string;

constexpr UINT kTitle = 265;
constexpr size_t kListLarge = 640;  // lists of the error and warning messages
constexpr size_t kListSmall = 512;

// Keeps the first line only, short enough to fit CNST_NAME_CHARS with its closing zero.
Str Cut(Str s) {
  size_t p = s.find_first_of(u"\r\n");
  if (p != Str::npos) s.resize(p);
  if (s.size() > CNST_NAME_CHARS - 1) s.resize(CNST_NAME_CHARS - 1);
  return s;
}

Str Ascii(const char *s) { return Str(s, s + strlen(s)); }

// Returns an empty text when formatting fails. The type string follows the number of arguments, so
// the empty fillers in the array are passed but not consumed.
Str Format(const Str &fmt, const std::vector<Str> &args) {
  // At most four texts go into one format.
  const Str a[4] = {args.size() > 0 ? args[0] : Str(), args.size() > 1 ? args[1] : Str(),
                    args.size() > 2 ? args[2] : Str(), args.size() > 3 ? args[3] : Str()};
  std::vector<WCHAR> out(CNST_MSG_LIMIT);
  const char *types = args.size() >= 4 ? "ssss" : args.size() == 3 ? "sss" : args.size() == 2 ? "ss" : "s";
  int n = OrderedSprintf(out.data(), CNST_MSG_LIMIT, fmt.c_str(), types, a[0].c_str(), a[1].c_str(), a[2].c_str(),
                         a[3].c_str());
  return n < 0 ? Str() : Str(out.data());
}

// A list that stops taking lines at its limit.
struct Lines {
  Str text;
  size_t limit;
  WORD count = 0;
  CNST_LIST listed;
  // The list of IDs is a plain structure that has to be initialised and cleared by hand; copying
  // is barred because two copies would clear the same list.
  explicit Lines(size_t lim, WORD inlineCap = 20) : limit(lim) { cnstList_Init(&listed, inlineCap); }
  ~Lines() { cnstList_Clear(&listed); }
  Lines(const Lines &) = delete;
  Lines &operator=(const Lines &) = delete;
  // A line that does not fit is dropped whole, and a shorter one may still follow. With a limit of
  // 512 and 500 characters taken, 11 more fit and 12 do not.
  void Add(const Str &line) {
    if (text.size() + line.size() >= limit) return;
    text += line;
    ++count;
  }
  // At most 19 IDs are remembered.
  bool Listed(WORD id) const { return cnstList_Has(&listed, id); }
  void Remember(WORD id) {
    if (listed.count < 19) cnstUtil_AddWordArray(&listed, id);
  }
};

// The setting is read for its type alone; the number shown comes from the value bytes, which must
// be as wide as that type.
bool ReadNumberText(const CNST_UI *ui, const CNST_ENV *env, WORD id, const void *value, Str *out, WORD divisor) {
  (void)ui;
  Value cur;
  if (Read(env, id, &cur) != DMA_OK) return false;
  WCHAR buf[64];
  if (!cnstUtil_ValueToString(FALSE, buf, divisor, cur.type, value)) return false;
  *out = buf;
  return true;
}

// Copied bytewise because a value may lie at an odd address; null gives 0.
WORD Word(const void *value) {
  WORD w = 0;
  if (value) memcpy(&w, value, 2);
  return w;
}

// The lookup hands over a text that is released here with free. Success without a text counts as a
// failure.
Str ModelName(const CNST_ENV *env, WORD id, const void *value, bool *ok) {
  LPWSTR n = nullptr;
  *ok = ddma_GetNameFromDDD(env->model->main, env->model->linked, id, value, &n) == DDD_OK && n;
  Str s = *ok ? Str(n) : Str();
  free(n);
  return s;
}

Str UserPaperSize(const CNST_UI *ui, WORD width, WORD length) {
  char w[32], l[32];
  // Metric sizes are divided by 10 and the rest dropped, so 2105 is shown as 210.
  if (!ui->inch) {
    snprintf(w, sizeof w, "%u", unsigned(width / 10));
    snprintf(l, sizeof l, "%u", unsigned(length / 10));
  } else {
    WORD wi = 0, wf = 0, li = 0, lf = 0;
    kvlib_SeparatePaperSize(ui->tenths, WORD(kvlib_MMToInch(width)), &wi, &wf);
    kvlib_SeparatePaperSize(ui->tenths, WORD(kvlib_MMToInch(length)), &li, &lf);
    // The fraction is padded to two digits unless tenths are asked for: 8 and 5 give 8.05, not
    // 8.5.
    const char *fmt = ui->tenths ? "%u.%u" : "%u.%02u";
    snprintf(w, sizeof w, fmt, unsigned(wi), unsigned(wf));
    snprintf(l, sizeof l, fmt, unsigned(li), unsigned(lf));
  }
  Str f = LoadStr(ui->resources, ui->inch ? 9247 : 703, 128);
  return f.empty() ? Str() : Format(f, {Ascii(w), Ascii(l)});
}

// Gives the smallest and largest width, then the smallest and largest length. An empty text means
// that no range could be had, and the caller then shows the bare tray name.
Str BinSize(const CNST_UI *ui, const CNST_ENV *env, WORD kind, WORD tray) {
  DDD_POINT lo{}, hi{};
  if (cnstUtil_getTrayAcceptableSize(env, kind, tray, &lo, &hi) != 0) return Str();
  char t[4][16];
  snprintf(t[0], 16, "%u", unsigned(lo.x / 10));
  snprintf(t[1], 16, "%u", unsigned(hi.x / 10));
  snprintf(t[2], 16, "%u", unsigned(lo.y / 10));
  snprintf(t[3], 16, "%u", unsigned(hi.y / 10));
  Str f = LoadStr(ui->resources, 704, 128);
  return f.empty() ? Str() : Format(f, {Ascii(t[0]), Ascii(t[1]), Ascii(t[2]), Ascii(t[3])});
}

// The name of a setting (value null) or of one of its values (the value's
// bytes; strings their characters).
bool ItemName(BOOL paperFlag, const CNST_UI *ui, const CNST_ENV *env, WORD id, const void *value, Str *out) {
  bool ok = false;
  if (!value) {
    Str n = ModelName(env, id, nullptr, &ok);
    if (!ok) return false;
    // These two settings get an extra resource text, added before the cut so that the whole name
    // still obeys the length limit.
    if (id == 0x0147 || id == 0x0148) n += LoadStr(ui->resources, 305, 128);
    *out = Cut(n);
    return true;
  }
  switch (id) {
    case 0x000C: case 0x0107: case 0x010C: case 0x010D: case 0x0143:
    case 0x0112: case 0x0113: case 0x0114: case 0x0115: case 0x0116: case 0x0117: case 0x0118:
    case 0x0119: case 0x011A: case 0x011B: case 0x011C: case 0x011D: {
      Str n;
      // Values shown as numbers and not by a name from the model. Two of the settings are stored
      // in tenths, so 125 appears as 12.5.
      if (!ReadNumberText(ui, env, id, value, &n, id == 0x010C || id == 0x010D ? 10 : 1)) return false;
      *out = Cut(n);
      return true;
    }
    case 0x1409: {
      // Free text is its own name; an empty one is replaced by a resource string.
      Str n = StrAt(value, 64);
      *out = Cut(n.empty() ? LoadStr(ui->resources, 306, 128) : n);
      return true;
    }
    default: break;
  }
  WORD w = Word(value);
  // User-defined papers take their name and size from the user's settings. The same-as-original
  // choice of 0x0106 is kept out and goes to the model's names.
  if ((id == 0x0008 || (id == 0x0106 && w != CNST_PAPER_SAME)) && kvLib_IsUsrDefPaper(w)) {
    WORD i = kvLib_GetUsrDefPapIndex(w), width = 0, length = 0;
    Value name;
    // There are 20 slots, with the names in consecutive settings from 0x1729: index 3 is read from
    // 0x172C.
    if (i >= 20 || Read(env, static_cast<WORD>(0x1729 + i), &name) != DMA_OK || name.type != DDM_TYPE_STRING ||
        !cnstUtil_getUserPaperSize(env, w, &width, &length))
      return false;
    *out = Cut(StrAt(reinterpret_cast<const void *>(name.cell), 32) + u" " + UserPaperSize(ui, width, length));
    return true;
  }
  Str n = ModelName(env, id, value, &ok);
  if (!ok) return false;
  n = Cut(n);
  // Tray settings can show the paper sizes they accept. The values 15 and 258 are left out, and so
  // keep their plain names.
  bool tray = (id == 0x000D && w != 15) || (id == 0x0109 && w != 258) || id == 0x010A || id == 0x0185;
  if (tray && paperFlag) {
    Str range = BinSize(ui, env, id == 0x010A ? DDD_OUTTRAY : DDD_INTRAY, w);
    if (!range.empty()) n += u" " + range;
  }
  *out = n;
  return true;
}

// One list line of a setting and a value; an empty line for a setting
// whose name begins with "!".
bool ConditionLine(BOOL paperFlag, const CNST_UI *ui, const CNST_ENV *env, WORD id, const void *value, Str *line) {
  Str name, vname;
  if (!ItemName(FALSE, ui, env, id, nullptr, &name)) return false;
  // This is a success, so the caller goes on with the next setting; adding the empty line changes
  // no text.
  if (!name.empty() && name[0] == u'!') {
    line->clear();
    return true;
  }
  if (!ItemName(paperFlag, ui, env, id, value, &vname)) return false;
  Str fmt = LoadStr(ui->resources, 706, 128);
  if (fmt.empty()) return false;
  *line = Format(fmt, {name, vname});
  return true;
}

bool CurrentLine(BOOL paperFlag, const CNST_UI *ui, const CNST_ENV *env, WORD id, Str *line) {
  Value v;
  if (Read(env, id, &v) != DMA_OK) return false;
  // Bytes gives the characters for a string and the cell itself for a number, as the name lookup
  // expects.
  return ConditionLine(paperFlag, ui, env, id, v.Bytes(), line);
}

// G: the settings through which the hit kind-7 records hold.
bool ConflictList(BOOL paperFlag, const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item,
                  const CNST_LIST *hits, Lines *out) {
  // Walks each record's conditions as the check does and lists the ones that made it hold, with
  // their current values. False means that a record or value could not be read, and then no
  // message is made.
  const WORD *nums = cnstList_Data(hits);
  for (WORD h = 0; h < hits->count; ++h) {
    Rec rec;
    if (GetConstraint(env, DDD_CONSTRAINT1, nums[h], &rec) != DDD_OK) return false;
    auto *c = static_cast<const DDD_CONSTRAINT_REC *>(rec.p);
    if (c->value == CNST_ACT_SILENT) continue;
    const WORD n = c->conditions.count;
    // The link to the next condition: 2 joins alternatives, 1 joins terms that must all hold, and
    // anything else ends the group. Alternatives bind tighter.
    auto conn = [&](WORD i) { return c->conditions.conds[i].extra; };
    auto ends = [&](WORD i) { return conn(i) != 1 && conn(i) != 2; };
    // Conditions that hold in the group under way, listed only once the group is complete. For A
    // or B, and C, with A false and B and C true, B and C are listed; if C is false, B is dropped
    // too.
    std::vector<WORD> members;
    for (WORD i = 0; i < n;) {
      WORD f = 0;
      WORD r = cnstUtil_CheckConstAcceptCondition(env, item, &c->conditions.conds[i], nullptr, &f);
      if (r == 2) return false;
      if (r == 1) {
        // One true alternative settles its term, so the loop below skips the others.
        members.push_back(i);
        while (conn(i) == 2 && i + 1 < n) ++i;
        bool complete = ends(i);
        ++i;
        if (!complete) continue;
        for (WORD m : members) {
          const DDD_ITEM &ci = c->conditions.conds[m].item;
          // The item's own setting is left out since the message names it separately; conditions
          // with compare code 9 and settings already listed are skipped as well.
          if ((item && ci.settingId == item->id) || ci.compare == 9 || out->Listed(ci.settingId)) continue;
          Str line;
          if (!CurrentLine(paperFlag, ui, env, ci.settingId, &line)) return false;
          out->Add(line);
          out->Remember(ci.settingId);
        }
        members.clear();
      } else {
        // A false alternative is no verdict yet, so the next one is tried before the group is
        // given up.
        if (conn(i) == 2) {
          ++i;
          continue;
        }
        while (i < n && !ends(i)) ++i;
        // The term failed, so the rest of the group is passed over and the search goes on with the
        // next group.
        ++i;
        members.clear();
      }
    }
  }
  return true;
}

// Each pair is a flag bit and its setting: flags 0x0005 list 0x0008 and 0x000D, in table order.
// The list is shared with ConflictList, so a setting that is already there is not repeated.
bool PaperTrayLines(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, WORD flags, Lines *out) {
  static constexpr WORD kBits[12][2] = {
      {0x0001, 0x0008}, {0x0002, 0x0106}, {0x0004, 0x000D}, {0x0008, 0x0109}, {0x0010, 0x0185}, {0x0020, 0x010A},
      {0x0040, 0x019A}, {0x0080, 0x019B}, {0x0100, 0x0197}, {0x0200, 0x0198}, {0x0400, 0x0199}, {0x0800, 0x014D},
  };
  for (const auto &b : kBits) {
    if (!(flags & b[0]) || (item && item->id == b[1]) || out->Listed(b[1])) continue;
    Str line;
    // TRUE makes tray names carry their size range, which is what the user needs to see in a paper
    // conflict.
    if (!CurrentLine(TRUE, ui, env, b[1], &line)) return false;
    out->Add(line);
    out->Remember(b[1]);
  }
  return true;
}

// Settings that are kept out of the lists shown to the user; 0x0187 is withheld only from lists of
// changes.
bool Internal(WORD id, bool withPrinterSolution) {
  return id == 0x015A || id == 0x015C || id == 0x200D || (withPrinterSolution && id == 0x0187);
}

// S: what the records of a list write.
bool ChangeList(const CNST_UI *ui, const CNST_ENV *env, const WORD *nums, WORD count, Lines *out) {
  for (WORD h = 0; h < count; ++h) {
    Rec rec;
    if (GetConstraint(env, DDD_CONSTRAINT1, nums[h], &rec) != DDD_OK) return false;
    auto *c = static_cast<const DDD_CONSTRAINT_REC *>(rec.p);
    for (WORD i = 0; i < c->solutions.count; ++i) {
      const DDD_ITEM &s = c->solutions.items[i];
      // If several records write the same setting, the first one supplies the line.
      if (Internal(s.settingId, true) || out->Listed(s.settingId)) continue;
      // Declared after the record it expands, so it is destroyed before the record is freed.
      Values vals(&c->h, s);
      std::string copy;
      // Default markers are resolved first, so the line names the real value and not the marker.
      if (!vals.ok || !SolutionValue(env, s, vals.g, &copy)) return false;
      Str line;
      if (!ConditionLine(FALSE, ui, env, s.settingId, copy.data(), &line)) return false;
      out->Add(line);
      out->Remember(s.settingId);
    }
  }
  return true;
}

// L: settings with their current values.
bool Enumerate(const CNST_UI *ui, const CNST_ENV *env, const WORD *ids, WORD count, Lines *out) {
  // A count of 0 means that the list ends with a 0 entry, as the poster check builds it; otherwise
  // exactly count entries are read.
  for (WORD i = 0; ids && (count ? i < count : ids[i] != 0); ++i) {
    WORD id = ids[i];
    if (Internal(id, false) || id == 0x01BB || out->Listed(id)) continue;
    Str line;
    if (!CurrentLine(FALSE, ui, env, id, &line)) return false;
    out->Add(line);
    out->Remember(id);
  }
  return true;
}

// Returns a GlobalAlloc text that the caller must free, or null when the string is missing or the
// message would be too long.
LPWSTR Make(const CNST_UI *ui, UINT id, const std::vector<Str> &args) {
  const Str a[4] = {args.size() > 0 ? args[0] : Str(), args.size() > 1 ? args[1] : Str(),
                    args.size() > 2 ? args[2] : Str(), args.size() > 3 ? args[3] : Str()};
  const char *types = args.size() >= 4 ? "ssss" : args.size() == 3 ? "sss" : args.size() == 2 ? "ss" : "s";
  LPWSTR text = nullptr;
  CnsMkMsg_MakeMsg(ui->resources, &text, 0, id, types, a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str());
  return text;
}

// The box's answer, 0 when the text or the box failed.
int ShowAndFree(const CNST_UI *ui, LPWSTR text, UINT style) {
  if (!text) return 0;
  int r = cnstMsg_Show(ui, text, style);
  // Frees the text whatever the box answered, so callers must not use it afterwards.
  GlobalFree(text);
  return r;
}

// F and I of the item.
bool NameAndValue(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, Str *f, Str *i) {
  if (!ItemName(FALSE, ui, env, item->id, nullptr, f)) return false;
  i->clear();
  // Without a proposed value the second text stays empty, and callers with a choice take a string
  // that has no place for it.
  if (!item->value) return true;
  return ItemName(FALSE, ui, env, item->id, LookupBytes(item), i);
}

// Builds the conflict list and, with withChanges, the list of changes, then picks one of four
// strings by whether changes and a value are shown. A failed read returns null, so no half-filled
// message appears.
LPWSTR MakeConfirm7or8(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, const CNST_SOLPACK *pack,
                       const ConstData *state, bool withChanges) {
  BOOL paper = state->sizeFlags != 0;
  Lines g(kListLarge);
  if (!ConflictList(paper, ui, env, item, &state->hit7, &g)) return nullptr;
  // The pack's texts are finished lines from the built-in solution. They come before the tray
  // lines and so get room first.
  if (pack && pack->text1) g.Add(pack->text1);
  if (paper && !PaperTrayLines(ui, env, item, state->sizeFlags, &g)) return nullptr;
  Lines s(kListLarge);
  if (withChanges) {
    if (!ChangeList(ui, env, cnstList_Data(&state->hit7), state->hit7.count, &s)) return nullptr;
    if (pack && pack->text2) s.Add(pack->text2);
  }
  Str f, i;
  if (!NameAndValue(ui, env, item, &f, &i)) return nullptr;
  bool hasValue = item->value != nullptr;
  if (withChanges) return hasValue ? Make(ui, 705, {f, i, g.text, s.text}) : Make(ui, 725, {f, g.text, s.text});
  return hasValue ? Make(ui, 701, {f, i, g.text}) : Make(ui, 724, {f, g.text});
}

// Besides the changes, the message names the current value of the first condition on 0x010B or
// 0x0140 found in the hit records; if there is none, no message is made.
LPWSTR MakeConfirmMargin(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, const ConstData *state) {
  Lines s(kListSmall);
  if (!ChangeList(ui, env, cnstList_Data(&state->hit7), state->hit7.count, &s)) return nullptr;
  Str f, i, n;
  if (!NameAndValue(ui, env, item, &f, &i)) return nullptr;
  bool found = false;
  const WORD *nums = cnstList_Data(&state->hit7);
  for (WORD h = 0; h < state->hit7.count && !found; ++h) {
    Rec rec;
    if (GetConstraint(env, DDD_CONSTRAINT1, nums[h], &rec) != DDD_OK) return nullptr;
    auto *c = static_cast<const DDD_CONSTRAINT_REC *>(rec.p);
    for (WORD k = 0; k < c->conditions.count && !found; ++k) {
      WORD id = c->conditions.conds[k].item.settingId;
      if (id != 0x010B && id != 0x0140) continue;
      Value v;
      bool ok = false;
      if (Read(env, id, &v) != DMA_OK) return nullptr;
      n = Cut(ModelName(env, id, v.Bytes(), &ok));
      if (!ok) return nullptr;
      found = true;
    }
  }
  if (!found) return nullptr;
  return Make(ui, 709, {f, i, n, s.text});
}

// Names the setting without a value, because the message is about the setting as a whole; the
// conflicts are listed as in the other confirmations.
LPWSTR MakeConfirmNotOpen(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, const ConstData *state) {
  BOOL paper = state->sizeFlags != 0;
  Lines g(kListSmall);
  if (!ConflictList(paper, ui, env, item, &state->hit7, &g)) return nullptr;
  if (paper && !PaperTrayLines(ui, env, item, state->sizeFlags, &g)) return nullptr;
  Str f;
  if (!ItemName(FALSE, ui, env, item->id, nullptr, &f)) return nullptr;
  return Make(ui, 710, {f, g.text});
}

LPWSTR MakeConfirmMix(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, const ConstData *state) {
  Str f, i;
  if (!NameAndValue(ui, env, item, &f, &i)) return nullptr;
  // Actions 12 and 13 share one string, 10 and 11 the other.
  return Make(ui, state->action == 12 || state->action == 13 ? 4733 : 708, {f, i});
}

}  // namespace

// ---- formatting -------------------------------------------------------------------

int CnsMkMsg_MakeMsg(HMODULE resources, LPWSTR *text, int limit, UINT stringId, const char *types, ...) {
  if (!text || !types) return 0;
  *text = nullptr;
  // The limit counts characters, the closing zero included; 0 or less selects the usual one.
  if (limit <= 0) limit = CNST_MSG_LIMIT;
  auto *fmt = static_cast<LPWSTR>(GlobalAlloc(GPTR, static_cast<SIZE_T>(limit) * sizeof(WCHAR)));
  int fmtLen = fmt && resources ? LoadStringW(resources, stringId, fmt, limit) : 0;
  if (fmtLen <= 0) {
    if (fmt) GlobalFree(fmt);
    return 0;
  }
  // The formatter leaves out what does not fit its capacity: the text is
  // made whole and then measured, so that a message never loses a part.
  va_list args;
  va_start(args, types);
  // The start value leaves room for any int, which takes at most 11 characters. The first pass
  // over the arguments looks for the longest text.
  size_t longest = 16;
  for (const char *t = types; *t; ++t) {
    if (*t == 's') {
      const char16_t *a = va_arg(args, const char16_t *);
      size_t n = a ? std::char_traits<char16_t>::length(a) : 0;
      if (n > longest) longest = n;
    } else {
      (void)va_arg(args, int);
    }
  }
  va_end(args);
  size_t escapes = 0;
  // Every percent sign is counted as a place for the longest argument. A format of 20 characters
  // with 2 signs and a longest text of 30 gives 20 + 60 + 1 = 81.
  for (int i = 0; i < fmtLen; ++i) escapes += fmt[i] == u'%';
  std::vector<WCHAR> whole(static_cast<size_t>(fmtLen) + escapes * longest + 1);
  // The list was used up by the first pass, so it has to be started again.
  va_start(args, types);
  int n = OrderedVSprintf(whole.data(), 0, fmt, types, args);
  va_end(args);
  GlobalFree(fmt);
  // At most limit - 2 characters: a text at the limit is not shown.
  if (n < 0 || n >= limit - 1) return 0;
  // Zeroed memory supplies the closing zero, since only the n characters are copied.
  auto *out = static_cast<LPWSTR>(GlobalAlloc(GPTR, static_cast<SIZE_T>(limit) * sizeof(WCHAR)));
  if (!out) return 0;
  memcpy(out, whole.data(), static_cast<size_t>(n) * sizeof(WCHAR));
  *text = out;
  return 1;
}

// Returns 0 for a type it does not know. For a string, dest must have room for CNST_NAME_CHARS
// characters.
int cnstUtil_ValueToString(BOOL integerOnly, LPWSTR dest, WORD divisor, WORD type, const void *value) {
  if (!dest || !value) return 0;
  if (type == DDM_TYPE_STRING) {
    Str s = StrAt(value, CNST_NAME_CHARS - 1);
    memcpy(dest, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    return 1;
  }
  int64_t v;
  // The type decides width and sign: the bytes FF FF are -1 as type 2 and 65535 as type 3.
  switch (type) {
    case 2: { int16_t x; memcpy(&x, value, 2); v = x; break; }
    case 3: { uint16_t x; memcpy(&x, value, 2); v = x; break; }
    case 8: v = *static_cast<const BYTE *>(value); break;
    case 4: case 10: case 1: { int32_t x; memcpy(&x, value, 4); v = x; break; }
    case 5: { uint32_t x; memcpy(&x, value, 4); v = x; break; }
    default: return 0;
  }
  char buf[96];
  if (divisor <= 1) {
    snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  } else {
    int digits = 0;
    // One decimal per factor of ten in the divisor: 10 gives one digit, 100 gives two.
    for (WORD d = divisor; d > 1 && digits < 5; d /= 10) ++digits;
    uint64_t m = v < 0 ? uint64_t(-v) : uint64_t(v);
    // The sign is written apart because the whole part may be 0: -5 with divisor 100 becomes
    // -0.05.
    const char *sign = v < 0 ? "-" : "";
    if (integerOnly)
      snprintf(buf, sizeof buf, "%s%llu", sign, static_cast<unsigned long long>(m / divisor));
    else
      snprintf(buf, sizeof buf, "%s%llu.%0*llu", sign, static_cast<unsigned long long>(m / divisor), digits,
               static_cast<unsigned long long>(m % divisor));
  }
  Str s = Ascii(buf);
  memcpy(dest, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return 1;
}

// With paperFlag a tray's size range is added after the name was cut, so dest can need more than
// CNST_NAME_CHARS characters.
int CnsMkMsg_MakeFunctionItemName(BOOL paperFlag, const CNST_UI *ui, const CNST_ENV *env, LPWSTR dest, WORD id,
                                  const void *value) {
  if (!ui || !env || !env->model || !dest) return 0;
  Str n;
  if (!ItemName(paperFlag, ui, env, id, value, &n)) return 0;
  memcpy(dest, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
  return 1;
}

int cnstMsg_Show(const CNST_UI *ui, LPCWSTR text, UINT style) {
  if (!ui || !text) return 0;
  // Without a box function the answer is 0, which the callers that ask a question treat like a
  // refusal.
  if (!ui->messageBox) {
    HostStub("MessageBoxW");
    return 0;
  }
  Str title = LoadStr(ui->resources, kTitle, 128);
  return ui->messageBox(ui->context, ui->window, text, title.c_str(), style);
}

// ---- the dispatch ----------------------------------------------------------------

WORD constDDD_ActionConfirmMsg(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item,
                               const CNST_SOLPACK *pack, const ConstData *state) {
  // Maps the action to a box and a result. Actions 2, 7 and 10 to 13 only inform, so their result
  // is fixed; 3, 5 and 8 ask, and only OK gives 9. A message that could not be made counts as not
  // confirmed.
  if (!ui || !env || !env->model || !item || !state) return 1;
  const UINT warn = CNST_BOX_OK | CNST_BOX_ICONWARNING, ask = CNST_BOX_OKCANCEL | CNST_BOX_ICONINFORMATION;
  switch (state->action) {
    case 0: case 4: case 9: return 9;
    case 2: ShowAndFree(ui, MakeConfirm7or8(ui, env, item, pack, state, false), warn); return 3;
    case 3: return ShowAndFree(ui, MakeConfirm7or8(ui, env, item, pack, state, true), ask) == CNST_ID_OK ? 9 : 3;
    case 5: return ShowAndFree(ui, MakeConfirmMargin(ui, env, item, state), ask) == CNST_ID_OK ? 9 : 3;
    case 7: ShowAndFree(ui, MakeConfirmNotOpen(ui, env, item, state), warn); return 10;
    case 8: return ShowAndFree(ui, MakeConfirm7or8(ui, env, item, pack, state, true), ask) == CNST_ID_OK ? 9 : 10;
    case 10: case 11: case 12: case 13: ShowAndFree(ui, MakeConfirmMix(ui, env, item, state), warn); return 3;
    default: return 1;
  }
}

WORD cnstDDD_MsgConstraintsCHANGE_CONFIRM(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *,
                                          const ConstData *state) {
  // Returns 4 even when no record matches or the box fails, since the user is only informed; 1
  // means that an argument was missing or a record or value could not be read.
  if (!ui || !env || !env->model || !state) return 1;
  CNST_LIST own;
  cnstList_Init(&own, 8);
  const WORD *nums = cnstList_Data(&state->hit7);
  for (WORD h = 0; h < state->hit7.count; ++h) {
    Rec rec;
    if (GetConstraint(env, DDD_CONSTRAINT1, nums[h], &rec) != DDD_OK) {
      cnstList_Clear(&own);
      return 1;
    }
    // Only the low byte carries the action here, so the bits above it are masked off.
    if ((static_cast<const DDD_CONSTRAINT_REC *>(rec.p)->value & 0xFF) == CNST_ACT_CHANGECONFIRM)
      cnstUtil_AddWordArray(&own, nums[h]);
  }
  WORD rc = 4;
  if (own.count) {
    Lines s(kListSmall);
    if (!ChangeList(ui, env, cnstList_Data(&own), own.count, &s)) rc = 1;
    else ShowAndFree(ui, Make(ui, 711, {s.text}), CNST_BOX_OK | CNST_BOX_ICONINFORMATION);
  }
  cnstList_Clear(&own);
  return rc;
}

// ---- other messages -------------------------------------------------------------------

int cnsMkMsg_MakePOSTERMessage(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, WORD kind,
                               const WORD *ids, LPWSTR *text) {
  if (!text) return 0;
  *text = nullptr;
  // Kinds 16 and 17 name the item and its value and so need one; 18 and 19 show just the list.
  if (!ui || !env || !env->model || kind < 16 || kind > 19) return 0;
  Lines l(kListSmall);
  if (!Enumerate(ui, env, ids, 0, &l)) return 0;
  if (kind >= 18) {
    *text = Make(ui, kind == 18 ? 714 : 713, {l.text});
  } else {
    Str f, i;
    if (!item || !NameAndValue(ui, env, item, &f, &i)) return 0;
    *text = Make(ui, kind == 16 ? 716 : 715, {f, i, l.text});
  }
  return *text ? 1 : 0;
}

// Returns 0 only when the box was shown and answered with OK.
int cnstMsg_POSTERMessage(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, WORD kind,
                          const WORD *ids) {
  LPWSTR text = nullptr;
  if (!cnsMkMsg_MakePOSTERMessage(ui, env, item, kind, ids, &text)) return 1;
  return ShowAndFree(ui, text, CNST_BOX_OK | CNST_BOX_ICONINFORMATION) == CNST_ID_OK ? 0 : 1;
}

int cnsMkMsg_ConfirmUpdatedDEVMODE(const CNST_UI *ui, const CNST_ENV *env, const WORD *ids, WORD count,
                                   int stringId, LPWSTR *text) {
  if (!text) return 0;
  *text = nullptr;
  if (!ui || !env || !env->model || !ids) return 0;
  // The list may be the whole message here, so it gets the full length that a message can have.
  Lines l(CNST_MSG_LIMIT - 1);
  if (!Enumerate(ui, env, ids, count, &l)) return 0;
  // Distinguishes nothing to report from a failure, which is 0.
  if (l.text.empty()) return -1;
  // Hands out the bare list without a resource string, asking for a buffer of at least
  // CNST_MSG_LIMIT characters.
  if (stringId == -3) {
    *text = HeapText(l.text, CNST_MSG_LIMIT);
  } else {
    *text = Make(ui, static_cast<UINT>(stringId), {l.text});
  }
  return *text ? 1 : 0;
}

WORD const_ShowChengeDevmodeConfirm(const CNST_UI *ui, const CNST_ENV *env, const WORD *ids, WORD count) {
  // A count of 0 is refused because Enumerate would take it for a list that ends with a 0.
  if (!ui || !env || !env->model || !ids || count == 0) return 1;
  Lines l(kListSmall);
  if (!Enumerate(ui, env, ids, count, &l)) return 1;
  if (l.text.empty()) return 0;
  LPWSTR text = Make(ui, 712, {l.text});
  // Tested before the box is shown, so that a missing message returns 1 and is not mistaken for
  // the 8 of a refusal.
  if (!text) return 1;
  return ShowAndFree(ui, text, CNST_BOX_OKCANCEL | CNST_BOX_ICONINFORMATION) == CNST_ID_OK ? 0 : 8;
}

int cnstMsg_ConfirmRangeOver(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, LPCWSTR name,
                             LONG lower, LONG upper, WORD type, WORD divisor, BOOL integerOnly) {
  if (!ui || !env || !env->model || !item) return 1;
  Str f = name && name[0] ? Str(name) : Str();
  // The model's name is looked up only if the caller gave none.
  if (f.empty() && !ItemName(FALSE, ui, env, item->id, nullptr, &f)) return 1;
  WCHAR lo[64], hi[64];
  int32_t l = lower, u = upper;
  // Both bounds are written like the setting's own values: 5 and 100 with divisor 10 appear as 0.5
  // and 10.0.
  if (!cnstUtil_ValueToString(integerOnly, lo, divisor, type, &l) ||
      !cnstUtil_ValueToString(integerOnly, hi, divisor, type, &u))
    return 1;
  LPWSTR text = Make(ui, 700, {f, lo, hi});
  if (!text) return 1;
  ShowAndFree(ui, text, CNST_BOX_OK | CNST_BOX_ICONWARNING);
  return 0;
}

// Names a setting with its current value, not a proposed one. The caller owns the text, and it is
// null whenever the result is 0.
int cnsMkMsg_MakeConfirm40(const CNST_UI *ui, const CNST_ENV *env, WORD id, LPWSTR *text) {
  if (!text) return 0;
  *text = nullptr;
  if (!ui || !env || !env->model) return 0;
  Str f, i;
  Value v;
  if (!ItemName(FALSE, ui, env, id, nullptr, &f) || Read(env, id, &v) != DMA_OK ||
      !ItemName(FALSE, ui, env, id, v.Bytes(), &i))
    return 0;
  *text = Make(ui, 707, {f, i});
  return *text ? 1 : 0;
}
