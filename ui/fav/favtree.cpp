// Building the favourites' settings tree: one level per table, each line
// inserted last under its parent, a group opened when a line below it
// differs from the model's default.
#include "ui/fav/favtree.h"
#include "ui/pages/pages1.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "core/cdm.h"
#include "core/encipher.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "core/selitem.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "ui/fav/fav.h"
#include "ui/fw/uifw.h"
#include "win/commctrl.h"
#include "win/host.h"

namespace {

// When env->caps has this bit, Password() takes the text from setting 5159 and decodes it; without
// it, the text is read directly from setting 5130.
constexpr DWORD kCapPassword = 0x40000000;

// One setting as read from the devmode. The type decides how cell is to be taken: a number in the
// cell itself, or for texts and fonts the address of the data, with size in bytes. Nothing but ok
// tells a failed read from a setting whose value is 0.
struct Value {
  bool ok = false;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
};

// ddm_GetValue reports success as 0, so ok is the inverse of its result. Callers test ok before
// they use the cell.
Value Read(const FavTreeEnv *env, WORD id) {
  Value v;
  v.ok = ddm_GetValue(id, env->devmode, env->printerData, &v.type, &v.size, &v.cell) == 0;
  return v;
}

// Copies the text out by its byte size and cuts it at the first 0, so a stored text needs no
// terminator. A size of 10 bytes gives 5 units; if they hold "A4" followed by zeros, the result is
// "A4". A failed read, another type or a null address all give an empty text.
std::u16string Text(const Value &v) {
  if (!v.ok || v.type != DDM_TYPE_STRING || !v.cell) return {};
  std::u16string s(v.size / 2, u'\0');
  memcpy(s.data(), reinterpret_cast<const void *>(v.cell), s.size() * 2);
  return s.substr(0, s.find(u'\0'));
}

// Leaves *out untouched when the string is absent or empty, since LoadStringW returns 0 for both.
// The callers then drop their line.
bool Resource(const FavTreeEnv *env, DWORD id, std::u16string *out) {
  WCHAR buf[257] = {};
  int n = LoadStringW(env->resources, id, buf, 257);
  if (n <= 0) return false;
  *out = std::u16string(buf, static_cast<size_t>(n));
  return true;
}

// The value differs from the model's default (no default: no difference).
bool Differs(const FavTreeEnv *env, WORD id, const Value &v) {
  if (!v.ok) return false;
  ULONG_PTR def = 0;
  // The default is described by its own type, which may not be the type of v, so both types are
  // looked at before the cells are compared.
  WORD type = 0, err = 0;
  if (!cdddGetDefaultDataInfo(env->model, id, &def, &type, &err)) return false;
  ULONG_PTR mine = v.cell;
  std::u16string text;
  // The cell may point at a text that fills its whole size without a terminator, so the comparison
  // gets a terminated copy. That copy has to stay alive until cdmCompare has returned.
  if (v.type == DDM_TYPE_STRING) {
    text = Text(v);
    mine = reinterpret_cast<ULONG_PTR>(text.c_str());
  }
  // The model may store a number in a type of another width: numbers
  // compare by the setting's own type.
  bool bothText = type == DDM_TYPE_STRING && v.type == DDM_TYPE_STRING;
  // A text is never compared with a number, because one cell would then be an address and the
  // other a value. Such a pair counts as no difference, so the line gets no asterisk.
  bool differs = (bothText || (type != DDM_TYPE_STRING && v.type != DDM_TYPE_STRING)) &&
                 cdmCompare(v.type, &mine, &def) == 1;
  // Released only after the comparison, since def may refer to data that goes with it.
  cdddGetDefaultDataFree(def, type);
  return differs;
}

// Only a result of exactly 1 counts as available; the version that comes back is not used.
bool IcmAvailable() {
  WORD version = 0;
  return osVer_IsAvaliableICM(&version) == 1;
}

LONG Number(const FavTreeEnv *env, WORD id) { return CoreDDM_GetValueEx(env->devmode, env->printerData, id); }

// Owns the option record of one setting for the length of a scope, so the many early returns below
// need no clean-up of their own. p can be null and is tested before use. Copying is barred because
// two copies would free the same record.
struct Info {
  SELECT_ITEM_INFO *p = nullptr;
  Info(const FavTreeEnv *env, WORD id)
      : p(cdmCreateSelectItemInfo(env->resources, env->model, id, env->printer, nullptr, nullptr, env->devmode,
                                  env->printerData, nullptr)) {}
  ~Info() { cdmSelectInfoFree(p); }
  Info(const Info &) = delete;
  Info &operator=(const Info &) = delete;
};

// Without the character, find gives npos and substr then returns the whole text.
std::u16string CutAt(std::u16string s, char16_t c) { return s.substr(0, s.find(c)); }

// The display name of a setting, or none when it is hidden ("!").
bool DisplayName(const SELECT_ITEM_INFO *info, bool group, std::u16string *out) {
  LPCWSTR n = cdmGetSelectFuncName(info);
  if (!n || n[0] == u'!') return false;
  std::u16string s(n);
  // Names may carry line breaks. A group joins the parts, a setting keeps only the first:
  // "Paper\nSize" becomes "PaperSize" for a group and "Paper" for a setting.
  if (group) {
    std::u16string joined;
    for (char16_t c : s)
      if (c != u'\n') joined += c;
    *out = joined;
  } else {
    *out = CutAt(s, u'\n');
  }
  return true;
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::u16string &text) {
  // pszText is a non-const pointer, so the message gets a writable copy. The tree view keeps its
  // own text, and the copy may go when this returns.
  std::u16string copy = text;
  TVINSERTSTRUCTW is{};
  is.hParent = parent;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT;
  is.item.pszText = copy.data();
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
}

// The value part of a setting line by the setting's selection method;
// false when the method gives no line.
bool ValueText(const FavTreeEnv *env, WORD id, const SELECT_ITEM_INFO *info, const Value &v, std::u16string *out) {
  out->clear();
  switch (cdmGetSelMethod(info)) {
    case 1:
    case 2: {
      // These two settings show their own value as text; no option list is searched.
      if (id == 306 || id == 359) {
        LPWSTR s = cdmDmConvertStr(v.type, v.cell);
        if (s) *out = s;
        free(s);
        return true;
      }
      if (id == 385) {
        WCHAR buf[24] = {};
        if (uiCom_FloatNumtoStr(buf, 24, 1, TRUE, 0x40, cdmDmConvertINT(v.type, v.cell))) *out = buf;
        return true;
      }
      ULONG_PTR mine = v.cell;
      std::u16string text;
      if (v.type == DDM_TYPE_STRING) {
        text = Text(v);
        mine = reinterpret_cast<ULONG_PTR>(text.c_str());
      }
      // The position is looked up by value in the option list. A value that is not in the list
      // still gives a line, with nothing after the colon, because the method returns true either
      // way.
      LONG pos = uiSelectSearchSelPos(info, &mine, v.type);
      SELECT_ITEM_DATA *d = pos >= 0 ? cdmGetSelectItemData(info, pos) : nullptr;
      if (d && d->name) *out = CutAt(d->name, u'\r');
      return true;
    }
    case 3: {
      // This method shows the name of the first option whatever the value is; v is not used.
      SELECT_ITEM_DATA *d = cdmGetSelectItemData(info, 0);
      if (d && d->name) *out = CutAt(d->name, u'\r');
      return true;
    }
    case 4: {
      // The number passes through up to three steps in a fixed order: uiCalcSetData turns the
      // stored value into the shown one, in place, then inches are applied, then the decimal
      // places are fetched for the unit that was really used.
      LONG shown = cdmDmConvertINT(v.type, v.cell);
      uiCalcSetData(2, id, 0, shown, &shown);
      int decimals = 0;
      // Only these five settings change to inches. All others keep their number and the decimal
      // places of unit 0 even when env->unit is 1.
      bool inches = env->unit == 1 && (id == 268 || id == 269 || id == 324 || id == 460 || id == 461);
      if (inches) shown = uiMMToInchByDdmId(shown, id);
      uiGetMmInchDotPos(id, inches ? 1 : 0, &decimals);
      LPWSTR s = nullptr;
      // The cast through DWORD keeps a negative number to 32 bits: -1 is passed as 0xFFFFFFFF, not
      // sign-extended to a 64-bit cell.
      if (uiNumtoStr(&s, decimals, TRUE, DDM_TYPE_LONG, static_cast<ULONG_PTR>(static_cast<DWORD>(shown))) && s)
        *out = s;
      free(s);
      return true;
    }
    case 6:
      *out = Text(v);
      return true;
  }
  return false;
}

// Walks the tables recursively. Level() asks Line() for the text of a row and inserts it; Line()
// hands settings to SettingLine(), which passes the special ones to their own methods and the rest
// to ValueText(). The mark travels back up so that each parent knows whether to open. Colour() and
// Margins() also insert lines themselves. The env and the tree handle are only referenced, so both
// must outlive the builder.
class Builder {
 public:
  Builder(const FavTreeEnv *env, HWND tree) : env_(env), tree_(tree) {}
  bool Level(const FavTreeRow *rows, HTREEITEM parent);

 private:
  // A line for the row; false when it makes none. *mark: it differs.
  bool Line(const FavTreeRow &row, HTREEITEM parent, std::u16string *text, bool *mark);
  // For this method and the ones down to Colour(), the return value says whether the row has a
  // line, and the mark comes back separately. *mark is already false when they are called.
  bool SettingLine(const FavTreeRow &row, HTREEITEM parent, std::u16string *text, bool *mark);
  bool Password(const FavTreeRow &row, std::u16string *text, bool *mark);
  bool FaceLine(const FavTreeRow &row, std::u16string *text, bool *mark);
  bool InsertLine(const FavTreeRow &row, std::u16string *text, bool *mark);
  bool ProfileLine(const FavTreeRow &row, std::u16string *text, bool *mark);
  bool Colour(const FavTreeRow &row, HTREEITEM parent, std::u16string *text, bool *mark);
  // Unlike the methods above, the result here is the mark and not whether a line was made.
  bool Margins(HTREEITEM parent);
  bool MarginLine(HTREEITEM parent, WORD id, LONG value);

  const FavTreeEnv *env_;
  HWND tree_;
};

// Returns whether any line at this level or below is marked, which is what the caller uses to open
// the parent. A null table gives no lines and false.
bool Builder::Level(const FavTreeRow *rows, HTREEITEM parent) {
  bool marked = false;
  for (const FavTreeRow *row = rows; row && row->title != FAVTREE_END; ++row) {
    const FavTreeRow *children = row->children;
    // The table's own children are replaced where they depend on a setting's value, the dialog
    // kind or a monochrome printer. This has to be settled before the recursion below.
    if (row->id == 334 || row->id == 321) children = favTree_ChildrenByValue(row->id, Number(env_, row->id));
    if (row->id == 0x900A) children = favTree_ChildrenByValue(row->id, static_cast<LONG>(env_->coverKind));
    if (row->title == 5104 && env_->monochrome) children = UserDevmodeTblMono;
    std::u16string text;
    bool mark = false;
    if (row->title == 5133 && !row->id) {
      // Margins() stands on the left of the || so that it runs even when an earlier row has
      // already set marked. Swapped round, the margin group would vanish whenever something above
      // it differs.
      marked = Margins(parent) || marked;
      continue;
    }
    // A row without a line takes its whole subtree with it, as its children would have no parent
    // item.
    if (!Line(*row, parent, &text, &mark)) continue;
    HTREEITEM item = Insert(tree_, parent, text);
    if (!item) continue;
    // The children go in first because a tree item without children cannot be expanded. Setting
    // mark here carries a difference in the deepest line up through every ancestor, so the whole
    // path to it is opened.
    if (children && Level(children, item)) {
      SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
      mark = true;
    }
    marked = marked || mark;
  }
  return marked;
}

bool Builder::Line(const FavTreeRow &row, HTREEITEM parent, std::u16string *text, bool *mark) {
  *mark = false;
  // A row without a setting id is a plain heading from the resources. Heading 5121 is left out
  // when the text of setting 297 is empty.
  if (!row.id) {
    if (row.title == 5121 && Text(Read(env_, 297)).empty()) return false;
    return Resource(env_, row.title, text);
  }
  // These two rows have children and yet are settings with a value of their own, so they take the
  // path of a setting line and not that of a group heading.
  bool byValue = row.id == 334 || row.id == 321;
  // The cover and insert group takes its children by the dialog kind.
  if ((row.children || row.id == 0x900A) && !byValue) {
    Info info(env_, row.id);
    return info.p && DisplayName(info.p, true, text);
  }
  return SettingLine(row, parent, text, mark);
}

bool Builder::SettingLine(const FavTreeRow &row, HTREEITEM parent, std::u16string *text, bool *mark) {
  WORD id = row.id;
  // The rows that depend on the system or on another setting are dropped first, then the ids with
  // their own format are passed on. What remains is built from the option record and ValueText().
  if (id == 23 && !IcmAvailable()) return false;
  if (id == 303 && Number(env_, 1288) != 0) return false;
  if (id == 5130) return Password(row, text, mark);
  if (id == 301) return Colour(row, parent, text, mark);
  switch (id) {
    case 305: case 358: return FaceLine(row, text, mark);
    case 1832: case 1833: return ProfileLine(row, text, mark);
    case 1834: return InsertLine(row, text, mark);
  }
  Info info(env_, id);
  if (!info.p) return false;
  std::u16string name;
  // A title in the table takes the place of the setting's display name, and the "!" test in
  // DisplayName() is then not made.
  if (row.title) {
    if (!Resource(env_, row.title, &name)) return false;
  } else if (!DisplayName(info.p, false, &name)) {
    return false;
  }
  Value v = Read(env_, id);
  if (!v.ok) return false;
  *mark = Differs(env_, id, v);
  if (id == 11 && Number(env_, 1324) == 0) {
    // The favourite's own value does not apply: the model's default shows.
    ULONG_PTR def = 0;
    WORD type = 0, err = 0;
    if (cdddGetDefaultDataInfo(env_->model, id, &def, &type, &err) && type != DDM_TYPE_STRING) v.cell = def;
    *mark = false;
  }
  std::u16string value;
  if (!ValueText(env_, id, info.p, v, &value)) return false;
  *text = (*mark ? u"*" : u"") + name + u" : " + value;
  return true;
}

// The insert positions: the 20 page numbers of 1834 to 1853 as the Output
// page shows them, marked when any differs from its default.
bool Builder::InsertLine(const FavTreeRow &row, std::u16string *text, bool *mark) {
  constexpr WORD kFirst = 1834, kCount = 20;
  DspInfo items[kCount];
  for (WORD i = 0; i < kCount; ++i) {
    // The sum of two WORDs is an int, and the braces do not allow it to narrow silently, hence the
    // cast. The ids run from 1834 for i = 0 to 1853 for i = 19.
    items[i] = {WORD(kFirst + i), 3};
    Value v = Read(env_, WORD(kFirst + i));
    // One unreadable position drops the whole line, since the text is made from all 20 together.
    if (!v.ok) return false;
    *mark = *mark || Differs(env_, WORD(kFirst + i), v);
  }
  Info info(env_, row.id);
  std::u16string name;
  if (!info.p || !DisplayName(info.p, false, &name)) return false;
  WCHAR positions[257] = {};
  if (!uiCvi_MakeDispPosStrByDmValue(positions, sizeof positions, nullptr, env_->devmode, items, kCount)) return false;
  *text = (*mark ? u"*" : u"") + name + u" : " + positions;
  return true;
}

// A font's face name, marked when it is not the model's default face.
bool Builder::FaceLine(const FavTreeRow &row, std::u16string *text, bool *mark) {
  Value v = Read(env_, row.id);
  std::u16string name;
  if (!v.ok || !Resource(env_, 5131, &name)) return false;
  std::u16string face;
  // The face comes either as a plain text or inside a LOGFONTW, depending on how the setting is
  // stored. Any other type, or a font without an address, gives no line.
  if (v.type == DDM_TYPE_STRING) {
    face = Text(v);
  } else if (v.type == DDM_TYPE_FONT && v.cell) {
    LOGFONTW lf{};
    memcpy(&lf, reinterpret_cast<const void *>(v.cell), sizeof lf);
    face.assign(lf.lfFaceName, std::char_traits<char16_t>::length(lf.lfFaceName) < LF_FACESIZE
                                   ? std::char_traits<char16_t>::length(lf.lfFaceName)
                                   : size_t(LF_FACESIZE));
  } else {
    return false;
  }
  *mark = Differs(env_, row.id, v);
  *text = (*mark ? u"*" : u"") + name + u" : " + face;
  return true;
}

// The colour profiles: the monitor profile (1832) by setting 1303, the
// image profile (1833) by settings 1304 and 1305.
bool Builder::ProfileLine(const FavTreeRow &row, std::u16string *text, bool *mark) {
  // The first id supplies the name and the value of the line, the second decides the asterisk. For
  // 1832 they are the same setting; for 1833 the asterisk follows 1305 while the value comes from
  // 1304.
  WORD shown = row.id == 1832 ? 1303 : 1304, marker = row.id == 1832 ? 1303 : 1305;
  Info info(env_, shown);
  std::u16string name;
  if (!info.p || !DisplayName(info.p, false, &name)) return false;
  *mark = Differs(env_, marker, Read(env_, marker));
  std::u16string value;
  Value v = Read(env_, shown);
  bool none = Number(env_, shown) == 0;
  // Setting 1305 is tested before the zero test on 1304. With 1305 = 1 and 1304 = 0 the line
  // therefore shows string 80, not string 79.
  if (row.id == 1833 && Number(env_, 1305) != 0) {
    if (!Resource(env_, 80, &value)) return false;
  } else if (none) {
    if (!Resource(env_, 79, &value)) return false;
  } else if (!ValueText(env_, shown, info.p, v, &value)) {
    return false;
  }
  *text = (*mark ? u"*" : u"") + name + u" : " + value;
  return true;
}

bool Builder::Password(const FavTreeRow &row, std::u16string *text, bool *mark) {
  std::u16string secret;
  if (kvLib_CheckCapability(env_->caps, kCapPassword)) {
    LPWSTR plain = nullptr;
    std::u16string stored = Text(Read(env_, 5159));
    // When decoding fails, secret stays empty and the line is still made, with nothing after the
    // colon.
    if (kvlib_EncodeOrDecodeData(2, stored.c_str(), &plain) && plain) secret = plain;
    if (plain) {
      // The clear text goes no further than its length.
      memset(plain, 0, std::char_traits<char16_t>::length(plain) * sizeof(WCHAR));
      free(plain);
    }
  } else {
    secret = Text(Read(env_, 5130));
  }
  // One asterisk per character: a text of five gives "*****". The asterisk in front of the name is
  // separate and means a difference from the default, as on the other lines.
  std::u16string masked(secret.size(), u'*');
  std::fill(secret.begin(), secret.end(), u'\0');
  Info info(env_, row.id);
  std::u16string name;
  if (!info.p || !DisplayName(info.p, false, &name)) return false;
  // The mark is taken from setting 5130 in both cases, also when the text shown came from 5159.
  Value v = Read(env_, 5130);
  *mark = Differs(env_, 5130, v);
  *text = (*mark ? u"*" : u"") + name + u" : " + masked;
  return true;
}

bool Builder::Colour(const FavTreeRow &row, HTREEITEM parent, std::u16string *text, bool *mark) {
  Value v = Read(env_, row.id);
  if (!v.ok) return false;
  ULONG_PTR def = 0;
  WORD type = 0, err = 0;
  bool hasDef = cdddGetDefaultDataInfo(env_->model, row.id, &def, &type, &err) != 0;
  // Without a default the colour is compared with itself, so no component is marked.
  DWORD rgb = static_cast<DWORD>(v.cell), drgb = hasDef ? static_cast<DWORD>(def) : rgb;
  if (hasDef) cdddGetDefaultDataFree(def, type);
  const char16_t *letters[3] = {u"R", u"G", u"B"};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    // The lowest byte is red, the next green, the third blue. For 0x000080FF the lines read R :
    // 255, G : 128 and B : 0; against a default of 0x000000FF only G gets the asterisk.
    DWORD b = (rgb >> (8 * i)) & 0xFF, d = (drgb >> (8 * i)) & 0xFF;
    bool m = b != d;
    std::string num = std::to_string(b);
    std::u16string line = (m ? u"*" : u"") + std::u16string(letters[i]) + u" : " + std::u16string(num.begin(), num.end());
    // Red and green are inserted here, while blue goes back as the row's text for Level() to
    // insert after them, which keeps the order R, G, B. *mark covers all three, so the parent
    // opens even when only red differs and the blue line has no asterisk.
    if (i < 2) {
      Insert(tree_, parent, line);
      any = any || m;
    } else {
      *text = line;
      *mark = m || any;
    }
  }
  return true;
}

// One of the four margin lines of a paper; true when it is marked.
bool Builder::MarginLine(HTREEITEM parent, WORD id, LONG value) {
  Info info(env_, id);
  std::u16string name;
  if (!info.p || !DisplayName(info.p, false, &name)) return false;
  ULONG_PTR def = 0;
  WORD type = 0, err = 0;
  bool mark = false;
  if (cdddGetDefaultDataInfo(env_->model, id, &def, &type, &err)) {
    // The comparison uses the stored value before any change to inches, so the chosen unit cannot
    // affect the mark.
    mark = type != DDM_TYPE_STRING && static_cast<LONG>(cdmDmConvertINT(DDM_TYPE_LONG, def)) != value;
    cdddGetDefaultDataFree(def, type);
  }
  int decimals = 0;
  uiGetMmInchDotPos(id, env_->unit, &decimals);
  LONG shown = env_->unit == 1 ? kvlib_MMToInch(value) : value;
  LPWSTR s = nullptr;
  std::u16string number;
  if (uiNumtoStr(&s, decimals, TRUE, DDM_TYPE_LONG, static_cast<ULONG_PTR>(static_cast<DWORD>(shown))) && s)
    number = s;
  free(s);
  Insert(tree_, parent, (mark ? u"*" : u"") + name + u" : " + number);
  return mark;
}

// The favourite's paper margins, only when its application-margin setting
// is off the model's default: per paper of setting 8 its stored margins or
// the defaults of the orientation.
bool Builder::Margins(HTREEITEM parent) {
  if (!Differs(env_, 387, Read(env_, 387))) return false;
  std::u16string title;
  if (!Resource(env_, 5133, &title)) return false;
  HTREEITEM group = Insert(tree_, parent, title);
  if (!group) return false;
  WORD orientation = static_cast<WORD>(Number(env_, 7));
  HKEY key = nullptr;
  // Favourite number 0 has no stored margins, and a failed open is treated the same way: with key
  // null, each paper below shows the defaults of the orientation. Setting it back to null also
  // keeps RegCloseKey from getting a handle that was never opened.
  if (!env_->number || !OpenCurrentUserUserSelPpMgn(env_->printer, &key, env_->number)) key = nullptr;
  Info papers(env_, 8);
  bool marked = false;
  LONG count = papers.p ? cdmGetSelectItemNum(papers.p) : 0;
  for (LONG i = 0; i < count; ++i) {
    SELECT_ITEM_DATA *d = cdmGetSelectItemData(papers.p, i);
    // Options without a value or a name cannot be looked up or shown as a paper and are passed
    // over.
    if (!d || !d->hasValue || !d->name) continue;
    WORD paper = static_cast<WORD>(d->value);
    LONG ui[4] = {};
    // Stored margins are found by the paper's value in decimal: paper 9 is looked up under the
    // name "9".
    std::string n = std::to_string(paper);
    std::u16string valueName(n.begin(), n.end());
    if (!key || !GetCurrentUserUserSelPpMgnbyPaperID(key, valueName.c_str(), orientation, ui))
      PpMgn_GetDefaultUiMargin(ui, orientation);
    HTREEITEM line = Insert(tree_, group, CutAt(d->name, u'\r'));
    if (!line) continue;
    bool any = false;
    // The call comes before the || so that all four lines, 1825 to 1828, are inserted even after
    // one is marked. ui[0] belongs to 1825 and ui[3] to 1828.
    for (int k = 0; k < 4; ++k) any = MarginLine(line, static_cast<WORD>(1825 + k), ui[k]) || any;
    if (any) {
      SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(line));
      marked = true;
    }
  }
  if (key) RegCloseKey(key);
  // Opened last, once its papers are in. The group line itself stays in the tree, closed, when no
  // margin differs.
  if (marked) SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(group));
  return marked;
}

}  // namespace

int favTree_Build(const FavTreeEnv *env, HWND tree) { return favTree_BuildFrom(env, tree, UserDevmodeTbl); }

// Empties the tree and fills it again from the given table. Returns 0 with the tree untouched when
// an argument it needs is missing; after that it returns 1, even if no row produced a line.
int favTree_BuildFrom(const FavTreeEnv *env, HWND tree, const FavTreeRow *rows) {
  if (!env || !env->model || !env->devmode || !tree || !rows) return 0;
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  Builder b(env, tree);
  b.Level(rows, TVI_ROOT);
  LRESULT first = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  // TVGN_FIRSTVISIBLE only scrolls: the first line comes to the top of the view and the selection
  // does not change.
  if (first) SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, first);
  return 1;
}

// Shows either the settings passed in or, when devmode is null, those stored under number. The
// number matters in both cases, because Margins() uses it to find the favourite's stored margins.
int uiDispFavoriteTree(MsgInfo *ctx, HWND dialog, PFINFO model, const BYTE *devmode, WORD number, DWORD treeId) {
  UiData *ui = uiGetUiData(dialog);
  auto *work = static_cast<UserSelWorkArea *>(uiGetUserSelWorkAreabyUiData(ui));
  if (!ctx || !ui || !work || !model) return 0;
  // The buffer belongs to the work area: it is allocated at first use, used again on later calls
  // and freed by uiUedFreeUserSelWorkArea().
  if (!work->treeDevmode) {
    work->treeDevmode = static_cast<BYTE *>(calloc(1, VRD_FULL_SIZE));
    if (!work->treeDevmode) return 0;
  }
  BYTE *current = uiGetDevmodeData(ctx), *printerData = uiGetPrinterData(ctx);
  if (devmode) {
    // The caller's devmode must have VRD_FULL_SIZE readable bytes and must not overlap the buffer.
    // The tree is built from the copy, so the caller's block is not what the builder works on.
    memcpy(work->treeDevmode, devmode, VRD_FULL_SIZE);
  } else if (!LoadCurrentUserUserSel(ui->printer, current, printerData, number, work->treeDevmode, nullptr, 0,
                                     nullptr, 0, nullptr, work->largest)) {
    return 0;
  }
  FavTreeEnv env{};
  env.printer = ui->printer;
  env.model = model;
  env.resources = resource_get_hInstance();
  env.devmode = work->treeDevmode;
  env.printerData = printerData;
  env.unit = uiData_GetDefaultUnit(ui);
  env.monochrome = uiCom_CheckPrinterSupportColor(model) == 2;
  uiCom_GetCoverInsertDlgKind(ui, &env.coverKind);
  uiData_GetDDDCapabilities(ui, env.caps);
  env.number = number;
  return favTree_Build(&env, GetDlgItem(dialog, static_cast<int>(treeId)));
}
