// Reading the pre-configuration file and applying its presets.
#include "core/preconfig.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/logout.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "win/windows.h"

extern "C" {

// Each name is the stem of up to three keys, such as "duplex.enforced", "duplex.default" and
// "duplex.display". The null name ends the table.
const PRECONFIG_NAME PreConfigFuncIdTbl[] = {
    {u"Special1", 0x1421},    {u"ColorMode", 0x010E},   {u"JobType", 0x014E},    {u"duplex", 0x0010},
    {u"banner", 0x014C},      {u"staple", 0x0140},      {u"punch", 0x0155},      {u"fonttype", 0x0537},
    {u"font_subst", 0x0124},  {u"AccountMode", 0x142B}, {u"popup_admin", 0x142C}, {u"popup_user", 0x142D},
    {nullptr, 0},
};

// One list serves all settings, so a word has the same number everywhere: "off", "gray" and "show"
// give 0, 1 and 2 whichever key they stand behind. Translate then decides whether the setting
// takes that number.
const PRECONFIG_WORD PreConfigValueTbl[] = {
    {u"on", 1},           {u"off", 0},          {u"true", 1},         {u"false", 0},
    {u"auto_color", 0},   {u"gray", 1},         {u"color", 2},        {u"hide", 0},
    {u"dimout", 1},       {u"show", 2},         {u"normal_print", 0}, {u"secure_print", 1},
    {u"sample_print", 2}, {u"box_print", 3},    {u"delay_print", 4},  {nullptr, 0},
};

// The numbers are the keys of MacroInfo. "LOG" leads to an empty group there, so it presets
// nothing.
const PRECONFIG_NAME PreConfigMacroIdTbl[] = {
    {u"USE_SPECIAL1", 0}, {u"MONOCOLOR_PRINT", 1}, {u"SECURE_PRINT", 2}, {u"LOG", 999}, {nullptr, 0},
};

}  // extern "C"

namespace {

// Counts the terminator, so a value keeps at most 31 characters.
constexpr DWORD kValueChars = 32;

// DataToDdm: the file's value → the setting's value, per setting.
struct Translation {
  WORD id;
  std::vector<std::pair<DWORD, DWORD>> pairs;
};

// The last value is included: Same(2) accepts 0, 1 and 2 and passes them on unchanged.
std::vector<std::pair<DWORD, DWORD>> Same(DWORD last) {
  std::vector<std::pair<DWORD, DWORD>> v;
  for (DWORD i = 0; i <= last; ++i) v.push_back({i, i});
  return v;
}

// Lists the values each setting accepts as well as their translation; a value without a pair is
// refused. The table is built on first use and is not destroyed, so it can still be used late in
// the shutdown of the process.
const std::vector<Translation> &DataToDdm() {
  static const std::vector<Translation> *t = new std::vector<Translation>{
      {0x1421, Same(1)},
      {0x010E, Same(2)},
      {0x014E, Same(4)},
      {0x0010, {{0, 1}, {1, 2}, {2, 3}}},
      {0x014C, Same(2)},
      {0x0140, [] {
         // Values 0 to 8 pass unchanged, while 9 and 10 change places.
         auto v = Same(8);
         v.push_back({9, 10});
         v.push_back({10, 9});
         return v;
       }()},
      {0x0155, Same(5)},
      {0x0537, Same(1)},
      {0x0124, {{0, 2}, {1, 1}, {2, 0}}},
      {0x142B, Same(1)},
      {0x142C, Same(1)},
      {0x142D, Same(1)},
      {0x050F, Same(1)},
  };
  return *t;
}

// For 0x0010 the file's 0 becomes 1 and its 2 becomes 3, while 3 has no pair and fails. On failure
// *out is not written and the callers drop the preset.
bool Translate(WORD id, DWORD in, DWORD *out) {
  for (const Translation &t : DataToDdm())
    if (t.id == id) {
      for (auto [from, to] : t.pairs)
        if (from == in) {
          *out = to;
          return true;
        }
      return false;
    }
  return false;
}

// MacroInfo: the presets a macro switches on.
struct MacroGroup {
  DWORD macro;
  std::vector<PRECONFIG_PRESET> presets;
};

// 0x050F has no name in PreConfigFuncIdTbl, so with the standard tables it is preset through macro
// 1 and not by a key of its own. Its values still need an entry in DataToDdm, or Translate would
// refuse them.
const std::vector<MacroGroup> &MacroInfo() {
  static const std::vector<MacroGroup> *m = new std::vector<MacroGroup>{
      {0, {{0x1421, 1, PRECONFIG_ENFORCED | PRECONFIG_SHOW}}},
      {1, {{0x010E, 1, PRECONFIG_ENFORCED | PRECONFIG_DIMOUT}, {0x050F, 0, PRECONFIG_ENFORCED}}},
      {2, {{0x014E, 1, PRECONFIG_ENFORCED | PRECONFIG_DIMOUT}}},
      {999, {}},
  };
  return *m;
}

// Null means an unknown macro; a known macro without presets gives an empty list.
const std::vector<PRECONFIG_PRESET> *GroupOf(DWORD macro) {
  for (const MacroGroup &g : MacroInfo())
    if (g.macro == macro) return &g.presets;
  return nullptr;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// The words and names are ASCII; compared as the INI reader compares keys.
bool EqualNoCase(const std::u16string &a, const char16_t *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return i == a.size() && !b[i];
}

}  // namespace

namespace {

// The entries of one section, read from the file once: a file read per key
// would read it some forty times for every model opened. Keys compare as
// the profile functions compare them, values lose their quotes as there.
struct SectionKeys {
  std::vector<std::pair<std::u16string, std::u16string>> entries;  // in the file's order

  bool Read(const std::u16string &section, LPCWSTR path) {
    std::vector<WCHAR> buf(1024);
    for (;;) {
      DWORD n = GetPrivateProfileSectionW(section.c_str(), buf.data(), DWORD(buf.size()), path);
      // A cut-off section is reported as the buffer size less 2, so only a smaller count proves
      // that everything fitted. Otherwise the buffer is doubled and the section read again.
      if (n + 2 < buf.size()) {
        buf.resize(n);
        break;
      }
      if (buf.size() >= (1u << 22)) return false;  // beyond any pre-configuration
      buf.resize(buf.size() * 2);
    }
    entries.clear();
    for (size_t i = 0; i < buf.size();) {
      // The entries stand one after another, each ended by a zero; the walk cuts one out and steps
      // over its zero.
      size_t end = i;
      while (end < buf.size() && buf[end]) ++end;
      std::u16string line(buf.data() + i, end - i);
      size_t eq = line.find(u'=');
      // A line without "=" becomes a key with an empty value, which Get reports as absent.
      std::u16string value = eq == std::u16string::npos ? std::u16string() : line.substr(eq + 1);
      // Quotes are taken off only as a matching pair: "on" in quotes becomes on, while a single
      // quote mark at one end stays.
      if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      entries.emplace_back(line.substr(0, eq), std::move(value));
      i = end + 1;
    }
    return !entries.empty();
  }

  // One key; false when absent ("NODATA" or empty). At most the characters
  // the reader's buffer took.
  bool Get(const std::u16string &key, std::u16string *value) const {
    // The first entry with the key decides, even if it is empty and a later duplicate holds a
    // value.
    for (const auto &[k, v] : entries)
      if (lstrcmpiW(k.c_str(), key.c_str()) == 0) {
        *value = v.substr(0, kValueChars - 1);
        return !value->empty() && *value != u"NODATA";
      }
    value->clear();
    return false;
  }
};

// The enforced pass takes enforced presets alone; any other kind takes both sorts. A preset that
// carries nothing but a display flag qualifies for neither, so its value is not applied.
bool Qualifies(WORD flags, int kind) {
  return kind == PRECONFIG_KIND_ENFORCED ? (flags & PRECONFIG_ENFORCED) != 0
                                         : (flags & (PRECONFIG_DEFAULT | PRECONFIG_ENFORCED)) != 0;
}

void Apply(const PRECONFIG_PRESET &p, void *devmode, void *printerData, int kind) {
  DWORD v = 0;
  // Strings and fonts are never preset.
  if (Qualifies(p.flags, kind) && Translate(p.id, p.value, &v)) ddm_SetNumber(p.id, devmode, printerData, v);
}

// The first entry for a setting: the groups of macros that are on, then the
// file's presets.
const PRECONFIG_PRESET *Find(WORD id, const PRECONFIG *pc) {
  if (!pc) return nullptr;
  // Macros come before the file's own presets here, while PreConfig_SetAllDataToDDM applies them
  // after the presets. Both orders let the macro win, so they have to be changed together.
  for (WORD i = 0; i < pc->macroCount; ++i) {
    // A macro is on when its value is exactly 1, as "on" and "true" give; 2 leaves it off.
    if (pc->macros[i].value != 1) continue;
    if (const auto *g = GroupOf(pc->macros[i].id))
      for (const PRECONFIG_PRESET &p : *g)
        if (p.id == id) return &p;
  }
  for (WORD i = 0; i < pc->presetCount; ++i)
    if (pc->presets[i].id == id) return &pc->presets[i];
  return nullptr;
}

// The name is joined to the driver directory, so separators, a drive colon and the dot names are
// refused to keep the path inside that directory.
bool IsBareName(const std::u16string &n) {
  if (n.empty() || n == u"." || n == u"..") return false;
  for (char16_t c : n)
    if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
  return true;
}

}  // namespace

extern "C" {

// A known word wins. Otherwise the leading digits count: "12abc" gives 12 and "abc" gives 0.
DWORD PreConfig_ValueOf(LPCWSTR text, const PRECONFIG_WORD *words) {
  if (!text) return 0;
  std::u16string t(text);
  for (const PRECONFIG_WORD *w = words; w && w->word; ++w)
    if (EqualNoCase(t, w->word)) return w->value;
  unsigned long long v = 0;
  for (size_t i = 0; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    // Held at the top of the DWORD range on every round, so further digits can neither wrap the
    // result nor overflow v.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  }
  return DWORD(v);
}

// A model called "AB-12 C" is looked up as "AB_12_C". Names too long for the buffer are cut, with
// the terminator kept; a null name gives an empty section.
void PreConfig_SectionName(LPCWSTR modelName, LPWSTR section, DWORD cch) {
  if (!section || cch == 0) return;
  DWORD i = 0;
  for (; modelName && modelName[i] && i + 1 < cch; ++i) {
    char16_t c = modelName[i];
    section[i] = (c == u' ' || c == u'-' || c == u'/') ? u'_' : c;
  }
  section[i] = 0;
}

LPWSTR PreConfig_GetPreConfigFileName(DDDFILE *main) {
  if (!main) return nullptr;
  DDD_FILEINFO_REC *info = nullptr;
  if (ddd_GetFileInfo(main, &info) != DDD_OK) return nullptr;
  // Copied before ddd_Free releases the record that holds the text.
  std::u16string linked = info->linked.str ? info->linked.str : u"";
  ddd_Free(&info, DDD_FILEINFO);
  size_t dot = linked.rfind(u'.');
  if (!IsBareName(linked) || dot == std::u16string::npos) return nullptr;
  WCHAR dir[MAX_PATH + 1] = {};
  if (!kvlib_GetDriverDirectory(dir, sizeof(dir)) || !dir[0]) return nullptr;
  // The extension after the last dot is replaced, so "a.b.xyz" becomes "a.b.cfg". The result is
  // allocated with malloc and belongs to the caller.
  std::u16string path = std::u16string(dir) + linked.substr(0, dot + 1) + u"cfg";
  if (path.size() >= MAX_PATH) return nullptr;
  auto *out = static_cast<LPWSTR>(malloc((path.size() + 1) * sizeof(WCHAR)));
  if (out) memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return out;
}

PRECONFIG *PreConfig_OpenFile(LPCWSTR modelName, LPCWSTR path, const PRECONFIG_NAME *names,
                              const PRECONFIG_WORD *words, const PRECONFIG_NAME *macros) {
  if (!path) return nullptr;
  WCHAR sect[MAX_PATH] = {};
  PreConfig_SectionName(modelName, sect, MAX_PATH);
  // A section that is missing or holds no key falls back to "default".
  SectionKeys file;
  // The second result is not tested: if "default" is missing too, the lists stay empty and the
  // caller still gets a valid PRECONFIG with counts of 0.
  if (!sect[0] || !file.Read(sect, path)) file.Read(u"default", path);

  std::vector<PRECONFIG_PRESET> presets;
  std::vector<PRECONFIG_MACRO> macroList;
  for (const PRECONFIG_NAME *n = names; n && n->name; ++n) {
    std::u16string base(n->name), text, display;
    WORD flags = 0;
    // An enforced key hides a default key of the same setting. With neither, the text is empty and
    // the value 0, but a display key can still produce an entry that carries just its flag.
    if (file.Get(base + u".enforced", &text))
      flags |= PRECONFIG_ENFORCED;
    else if (file.Get(base + u".default", &text))
      flags |= PRECONFIG_DEFAULT;
    else
      text.clear();
    if (file.Get(base + u".display", &display)) {
      if (EqualNoCase(display, u"hide")) flags |= PRECONFIG_HIDE;
      else if (EqualNoCase(display, u"dimout")) flags |= PRECONFIG_DIMOUT;
      else if (EqualNoCase(display, u"show")) flags |= PRECONFIG_SHOW;
    }
    // Inserted at the front, so the list runs in the reverse order of the name table. A setting
    // without any flag gets no entry.
    if (flags) presets.insert(presets.begin(), {WORD(n->id), PreConfig_ValueOf(text.c_str(), words), flags});
  }
  for (const PRECONFIG_NAME *m = macros; m && m->name; ++m) {
    std::u16string text;
    if (file.Get(m->name, &text)) macroList.insert(macroList.begin(), {m->id, PreConfig_ValueOf(text.c_str(), words)});
  }

  auto *pc = static_cast<PRECONFIG *>(calloc(1, sizeof(PRECONFIG)));
  if (!pc) return nullptr;
  // One entry more than needed, so the request is never for 0 bytes, where calloc may return null
  // without having failed.
  pc->presets = static_cast<PRECONFIG_PRESET *>(calloc(presets.size() + 1, sizeof(PRECONFIG_PRESET)));
  pc->macros = static_cast<PRECONFIG_MACRO *>(calloc(macroList.size() + 1, sizeof(PRECONFIG_MACRO)));
  if (!pc->presets || !pc->macros) {
    // Works on a half-built object as well: calloc cleared the pointers, and free accepts null.
    PreConfig_CloseFile(pc);
    return nullptr;
  }
  if (!presets.empty()) memcpy(pc->presets, presets.data(), presets.size() * sizeof(PRECONFIG_PRESET));
  if (!macroList.empty()) memcpy(pc->macros, macroList.data(), macroList.size() * sizeof(PRECONFIG_MACRO));
  pc->presetCount = WORD(presets.size());
  pc->macroCount = WORD(macroList.size());
  return pc;
}

PRECONFIG *PreConfig_OpenFileEx(LPCWSTR modelName, LPCWSTR path) {
  if (!path) return nullptr;
  DWORD attr = GetFileAttributesW(path);
  // A missing file ends in null here, whereas PreConfig_OpenFile would return an object without
  // entries.
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  PRECONFIG *pc = PreConfig_OpenFile(modelName, path, PreConfigFuncIdTbl, PreConfigValueTbl, PreConfigMacroIdTbl);
  // Opening a model's configuration is also the moment when the trace switch is read afresh.
  Logout_SetLogoutStatus();
  return pc;
}

int PreConfig_CloseFile(PRECONFIG *pc) {
  if (pc) {
    free(pc->presets);
    free(pc->macros);
    free(pc);
  }
  return 1;
}

int PreConfig_CloseFileEx(PRECONFIG *pc) { return PreConfig_CloseFile(pc); }

// Writes the file's presets first and the groups of active macros after them, so a macro overrides
// a preset of the same setting. Entries that do not qualify or do not translate are passed over
// silently, and the result is 1 in every case.
int PreConfig_SetAllDataToDDM(const PRECONFIG *pc, void *devmode, void *printerData, int kind) {
  if (!pc) return 1;
  for (WORD i = 0; i < pc->presetCount; ++i) Apply(pc->presets[i], devmode, printerData, kind);
  for (WORD i = 0; i < pc->macroCount; ++i) {
    if (pc->macros[i].value != 1) continue;
    if (const auto *g = GroupOf(pc->macros[i].id))
      for (const PRECONFIG_PRESET &p : *g) Apply(p, devmode, printerData, kind);
  }
  // A preset font handling goes out as the sheets' OK would send it.
  if (devmode && Find(0x0124, pc)) cdmConvertTTOptionAndFontType(devmode, printerData, 292);
  return 1;
}

// Looks up one setting instead of applying them all. *cell is written only when the entry
// qualifies and its value translates; the defaults kind accepts enforced entries too.
BOOL PreConfig_GetDefaultData(WORD id, const PRECONFIG *pc, ULONG_PTR *cell, WORD type) {
  if (!cell || type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) return FALSE;
  const PRECONFIG_PRESET *p = Find(id, pc);
  DWORD v = 0;
  if (!p || !Qualifies(p->flags, PRECONFIG_KIND_DEFAULTS) || !Translate(id, p->value, &v)) return FALSE;
  *cell = v;
  return TRUE;
}

// Needs no qualifying value, so an entry made by a display key alone is reported too. For a
// setting preset by an active macro the macro's flags are returned, not those of the file.
BOOL PreConfig_GetPropertyFlg(WORD id, const PRECONFIG *pc, WORD *flags) {
  if (!flags) return FALSE;
  const PRECONFIG_PRESET *p = Find(id, pc);
  if (!p) return FALSE;
  *flags = p->flags;
  return TRUE;
}

}  // extern "C"
