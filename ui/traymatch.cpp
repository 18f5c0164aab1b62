// Tray matching: the trays the printer reports matched to the model's
// trays by tray index, and each matched tray's reported size, direction and
// media type turned into the model's paper code, orientation and paper
// type, as the settings of that tray.
#include <cstdlib>
#include <cstring>

#include "core/kvlib.h"
#include "core/usrreg.h"
#include "ddd.h"
#include "ui/adc.h"

namespace {

// Turns what the printer reports about its trays into setting values for the model's trays. The
// model's papers, paper types and trays are read first, and each tray gets an index from the first
// fitting record whose conditions the sheet's current items meet. The printer's trays are then
// read and paired by that index, and each pair yields size, width, length, orientation and type,
// plus a name for a custom type. Names are allocated texts owned by the result, which tm_FreeItems
// releases.
constexpr BYTE kOr = 2;
// A connector belongs to the condition before it and tells how the list goes on; 3 and 4 both
// close a group.
bool GroupEnd(BYTE connector) { return connector == 3 || connector == 4; }

// Custom paper types and the settings that hold their names.
WORD NameSettingOf(WORD type) { return type >= 13 && type <= 17 ? WORD(6401 + (type - 13)) : 0; }

// 1 met, 0 not, -1 an operator the type does not take.
int Compare(BYTE op, int64_t b, int64_t a) {
  switch (op) {
    // These six operator codes all test for equality.
    case 1: case 7: case 8: case 10: case 11: case 12: return b == a;
    case 2: return b != a;
    case 3: return b < a;
    case 4: return b <= a;
    case 5: return b > a;
    case 6: return b >= a;
    default: return -1;
  }
}

std::u16string TextAt(ULONG_PTR p) {
  std::u16string s;
  if (!p) return s;
  // Characters are copied out bytewise because the address may be odd, and the scan stops after
  // 65536 of them if no zero turns up.
  const BYTE *b = reinterpret_cast<const BYTE *>(p);
  for (size_t i = 0; i < 0x10000; ++i) {
    char16_t c;
    memcpy(&c, b + 2 * i, 2);
    if (!c) break;
    s += c;
  }
  return s;
}

LONG NumberOf(const DDD_VALUE &v) {
  const BYTE *b = static_cast<const BYTE *>(ddd_ValueBytes(&v));
  if (!b) return 0;
  // The type decides the sign: the bytes FF FF give -1 as type 2 and 65535 as type 3.
  switch (v.type) {
    case 2: { int16_t x; memcpy(&x, b, 2); return x; }
    case 3: { uint16_t x; memcpy(&x, b, 2); return x; }
    case 8: return b[0];
    default: { int32_t x; memcpy(&x, b, v.size >= 4 ? 4 : v.size); return x; }
  }
}

}  // namespace

// Reaches from the first "(" to the last ")", so "X(a(b))" gives "a(b)". Empty parentheses succeed
// with an empty text, and on failure the output is not touched.
bool uiCom_CutOutString(const std::u16string &text, std::u16string *out) {
  size_t open = text.find(u'(');
  size_t close = text.rfind(u')');
  if (open == std::u16string::npos || close == std::u16string::npos || close < open) return false;
  *out = text.substr(open + 1, close - open - 1);
  return true;
}

// Gives 1 for met, 0 for not met and -1 when the test cannot be made: no item with the id, another
// type or size, or an operator the type does not take. The first item with the id counts, and a
// condition without a value is simply not met.
int local_CheckOptionCondition(const TmCondition &c, const AdcItem *items, size_t count) {
  const AdcItem *it = nullptr;
  for (size_t i = 0; i < count && !it; ++i)
    if (items[i].id == c.id) it = &items[i];
  if (!it || it->type != c.type) return -1;
  if (!c.hasValue) return 0;
  // The number was read as a signed 32-bit value, so the casts below bring it back to its own
  // type: an unsigned FFFFFFFF arrives as -1 and is compared as 4294967295.
  const int64_t a = c.number;
  switch (c.type) {
    case 1:
      if (it->size != 4 || (c.op != 1 && c.op != 2)) return -1;
      // Operator 2 is the negation: the equality result must agree with whether equality was asked
      // for.
      return (DWORD(it->value) == DWORD(a)) == (c.op == 1);
    case 2:
      return it->size == 2 ? Compare(c.op, int16_t(it->value), int16_t(a)) : -1;
    case 3:
      return it->size == 2 ? Compare(c.op, uint16_t(it->value), uint16_t(a)) : -1;
    case 4:
    case 10:
      return it->size == 4 ? Compare(c.op, int32_t(it->value), int32_t(a)) : -1;
    case 5:
      return it->size == 4 ? Compare(c.op, uint32_t(it->value), uint32_t(a)) : -1;
    case 8:
      return it->size == 1 ? Compare(c.op, uint8_t(it->value), uint8_t(a)) : -1;
    case 6: {
      if (c.op != 1 && c.op != 2) return -1;
      return (TextAt(it->value) == c.text) == (c.op == 1);
    }
    default:
      return -1;
  }
}

// Evaluates left to right without a tree. Groups are alternatives, and inside a group runs joined
// by "or" must each have one met condition. An empty list is met, and an error ends the whole
// check, but conditions that are skipped are never tested and so cannot raise one.
int local_TrayIndexCheckConditionsOf(const std::vector<TmCondition> &c, const AdcItem *items, size_t count) {
  if (c.empty()) return 1;
  size_t n = c.size(), i = 0;
  int met = 0;
  while (i < n) {
    int r = local_CheckOptionCondition(c[i], items, count);
    if (r < 0) return r;
    if (r == 1) {
      ++met;
      if (GroupEnd(c[i].connector)) break;
      if (c[i].connector == kOr) {
        // One met condition settles its run, so the rest is skipped, including the last member,
        // whose own connector is not "or". In "1 or 2 and 3", a met 1 skips 2 and goes on with 3.
        size_t j = i + 1;
        while (j < n && c[j].connector == kOr) ++j;
        if (j >= n || GroupEnd(c[j].connector)) break;
        i = j + 1;
      } else {
        ++i;
      }
    } else if (c[i].connector == kOr) {
      ++i;
    } else {
      // The group has failed, so what was met in it is forgotten and the next group starts afresh.
      met = 0;
      size_t k = i;
      while (k < n && !GroupEnd(c[k].connector)) ++k;
      // A failed condition of an AND chain with no group after it: the list
      // cannot be met any more.
      if (k >= n) break;
      i = k + 1;
    }
  }
  return met != 0 ? 1 : 0;
}

// Records are tried in order. One that is met but does not list the tray passes on to the next,
// while a condition that cannot be tested ends the search with 0, the value for no index.
WORD local_GetTrayIndex(WORD trayId, const std::vector<TmIndexRecord> &records, const AdcItem *items,
                        size_t count) {
  for (const TmIndexRecord &r : records) {
    int met = local_TrayIndexCheckConditionsOf(r.conditions, items, count);
    if (met < 0) return 0;
    if (met == 0) continue;
    for (const auto &p : r.trays)
      if (p.first == trayId) return p.second;
  }
  return 0;
}

// The reported dimensions are a hundred times finer than the model's: 297000 by 210000 is sorted
// to width 210000 and length 297000 and returned as 2100 and 2970. The order of attempts matters:
// a standard paper the tray accepts, then a user size, then the tray's custom range. A negative
// dimension means unknown, with both outputs 0.
WORD local_SearchPaperSizeId(const TmDeviceTray &t, const TmTray &tray, const std::vector<TmPaper> &papers,
                             const std::vector<TmUserSize> &users, WORD *width, WORD *length) {
  if (t.feed < 0 || t.across < 0) {
    *width = *length = 0;
    return TM_PAPER_UNKNOWN;
  }
  const int64_t w = std::min(t.feed, t.across), l = std::max(t.feed, t.across);
  *width = WORD(std::min<int64_t>(w / 100, 0xFFFF));
  *length = WORD(std::min<int64_t>(l / 100, 0xFFFF));
  for (const TmPaper &p : papers) {
    // User-defined papers are left to the user list below, which holds their actual sizes.
    if (kvLib_IsUsrDefPaper(p.id)) continue;
    if (int64_t(p.width) * 100 == w && int64_t(p.length) * 100 == l) {
      for (WORD id : tray.papers)
        if (id == p.id) return p.id;
      // A standard paper of this size that the tray does not list ends this search, but the user
      // sizes and the custom range are still tried.
      break;
    }
  }
  for (const TmUserSize &u : users) {
    // User sizes may differ by up to 1000 on each side, which is 10 in the model's unit; the limit
    // itself still matches.
    if (std::llabs(int64_t(u.width) * 100 - w) <= 1000 && std::llabs(int64_t(u.length) * 100 - l) <= 1000)
      return u.code;
  }
  const int64_t w10 = w / 100, l10 = l / 100;
  if (w10 >= tray.lowerWidth && w10 <= tray.upperWidth && l10 >= tray.lowerLength && l10 <= tray.upperLength)
    return TM_PAPER_CUSTOM;
  return TM_PAPER_UNKNOWN;
}

WORD tm_Orientation(const TmDeviceTray &t, bool capBit31) {
  if (t.direction == 1) {
    // Direction 1 leaves the orientation to the two dimensions. With feed 297000 and across 210000
    // the result is 2 when the capability is set and 1 when it is not; equal dimensions give 2
    // either way.
    bool two = capBit31 ? t.feed >= t.across : t.feed <= t.across;
    return two ? 2 : 1;
  }
  return t.direction == (capBit31 ? 3 : 2) ? 2 : 1;
}

WORD local_SearchPaperTypeId(const std::u16string &media, const std::vector<TmPaperType> &types,
                             std::u16string *name) {
  name->clear();
  for (const TmPaperType &pt : types) {
    // A custom type needs "(" directly after its name, and the text inside becomes the stored
    // name: if type 13 is called "Custom 1", the medium "Custom 1(Blue)" gives 13 and "Blue".
    // Other types must match in full.
    if (NameSettingOf(pt.id)) {
      if (media.size() > pt.name.size() && media.compare(0, pt.name.size(), pt.name) == 0 &&
          media[pt.name.size()] == u'(') {
        std::u16string cut;
        if (!uiCom_CutOutString(media, &cut)) return TM_TYPE_UNKNOWN;
        *name = cut;
        return pt.id;
      }
    } else if (pt.name == media) {
      return pt.id;
    }
  }
  return TM_TYPE_UNKNOWN;
}

// Items of type 6 carry text from malloc, so a result list has to be released here; clearing the
// vector alone would leak the names.
void tm_FreeItems(std::vector<AdcItem> *items) {
  for (AdcItem &i : *items)
    if (i.type == 6 && i.value) free(reinterpret_cast<void *>(i.value));
  items->clear();
}

bool local_SearchInputBinPapers(const std::vector<TmDeviceTray> &devices, const std::vector<TmTray> &trays,
                                const std::vector<TmPaper> &papers, const std::vector<TmPaperType> &types,
                                const std::vector<TmUserSize> &users, bool capBit31, std::vector<AdcItem> *out) {
  // Six places per reported tray: five numbers and possibly one name. Filled items are packed at
  // the front, so trays that found no partner leave empty items at the end, which a reader of the
  // list must expect.
  out->assign(devices.size() * 6, AdcItem{});
  size_t at = 0;
  for (const TmDeviceTray &d : devices) {
    const TmTray *tray = nullptr;
    for (const TmTray &t : trays)
      if (t.index == d.index) {
        tray = &t;
        break;
      }
    WORD ids[5];
    if (!tray || !ioBinLib_GetInputBinConfig(tray->id, ids)) continue;
    WORD width = 0, length = 0;
    WORD code = local_SearchPaperSizeId(d, *tray, papers, users, &width, &length);
    WORD orient = tm_Orientation(d, capBit31);
    std::u16string name;
    WORD type = local_SearchPaperTypeId(d.mediaType, types, &name);
    // Order of the configuration row: size, orientation, type, width, length.
    const WORD order[5][2] = {{ids[0], code}, {ids[3], width}, {ids[4], length}, {ids[1], orient}, {ids[2], type}};
    // Type 3 with size 2 is the unsigned 16-bit form that the condition check also expects.
    for (const auto &o : order) (*out)[at++] = AdcItem{o[0], 3, 2, o[1]};
    if (WORD setting = NameSettingOf(type); setting && !name.empty()) {
      // The size is in bytes and includes the closing zero: "Blue" takes (4 + 1) * 2 = 10.
      size_t bytes = (name.size() + 1) * 2;
      auto *text = static_cast<char16_t *>(malloc(bytes));
      if (!text) {
        // Names already stored for earlier trays are released too, so a failed call leaves an
        // empty list and nothing to free.
        tm_FreeItems(out);
        return false;
      }
      memcpy(text, name.c_str(), bytes);
      (*out)[at++] = AdcItem{setting, 6, DWORD(bytes), reinterpret_cast<ULONG_PTR>(text)};
    }
  }
  return true;
}

bool tm_ReadModel(PFINFO f, const AdcItem *items, size_t count, std::vector<TmPaper> *papers,
                  std::vector<TmPaperType> *types, std::vector<TmTray> *trays) {
  if (!f || !f->main) return false;
  // Visits the records of a category, numbered from 1, and fails if there are none. Each record is
  // freed right after the callback, even when that reports failure, so callbacks must copy what
  // they keep.
  auto each = [&](WORD category, bool full, auto fn) {
    WORD n = ddd_GetNumOfData(f->main, category);
    if (n == 0) return false;
    // The counter is wider than the count; a 16-bit one would wrap at 65535 and never end the
    // loop.
    for (DWORD i = 1; i <= n; ++i) {
      void *rec = nullptr;
      if (ddd_GetDataByIndexX(full, f->main, f->linked, category, WORD(i), &rec) != DDD_OK || !rec) return false;
      bool ok = fn(rec);
      ddd_Free(&rec, DDD_KIND_ANY);
      if (!ok) return false;
    }
    return true;
  };
  bool ok = each(DDD_PAPER, FALSE, [&](void *r) {
    auto *p = static_cast<DDD_PAPER_REC *>(r);
    papers->push_back({p->h.id, p->lower.x, p->lower.y});
    return true;
  });
  ok = ok && each(DDD_PAPERTYPE, FALSE, [&](void *r) {
    auto *p = static_cast<DDD_PAPERTYPE_REC *>(r);
    std::u16string name;
    if (p->name.str) name = p->name.str;
    if (name.size() > 255) name.resize(255);
    types->push_back({p->h.id, name});
    return true;
  });
  // The index records have to be complete before the trays are read, as each tray looks up its
  // index in them. Unlike the other categories this one may be empty, and then every tray gets
  // index 0.
  std::vector<TmIndexRecord> records;
  WORD nIndex = ddd_GetNumOfData(f->main, DDD_TRAYINDEX);
  for (DWORD i = 1; ok && i <= nIndex; ++i) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(TRUE, f->main, f->linked, DDD_TRAYINDEX, WORD(i), &rec) != DDD_OK || !rec) {
      ok = false;
      break;
    }
    auto *t = static_cast<DDD_TRAYINDEX_REC *>(rec);
    TmIndexRecord r;
    for (WORD k = 0; k < t->conditions.count; ++k) {
      const DDD_CONDITION &c = t->conditions.conds[k];
      TmCondition tc{};
      tc.op = c.item.compare;
      tc.id = c.item.settingId;
      tc.type = c.item.value.type;
      tc.size = c.item.value.size;
      // Recorded separately because a condition without value bytes gets the number 0, which could
      // otherwise pass for a real operand.
      tc.hasValue = ddd_ValueBytes(&c.item.value) != nullptr;
      if (tc.type == 6) {
        if (const void *b = ddd_ValueBytes(&c.item.value)) tc.text = TextAt(reinterpret_cast<ULONG_PTR>(b));
      } else {
        tc.number = NumberOf(c.item.value);
      }
      tc.connector = c.extra;
      r.conditions.push_back(tc);
    }
    // Entries {tray ID, tray index, a value this matching does not read}.
    for (WORD k = 0; k < t->count; ++k) r.trays.push_back({t->trays[k].v[0], t->trays[k].v[1]});
    records.push_back(std::move(r));
    ddd_Free(&rec, DDD_KIND_ANY);
  }
  ok = ok && each(DDD_INTRAY, FALSE, [&](void *r) {
    auto *t = static_cast<DDD_TRAY_REC *>(r);
    TmTray tray{};
    tray.id = t->h.id;
    DDD_POINT lo = ddd_GetTrayLowerPaper(t), up = ddd_GetTrayUpperPaper(t);
    tray.lowerWidth = lo.x;
    tray.lowerLength = lo.y;
    tray.upperWidth = up.x;
    tray.upperLength = up.y;
    for (WORD k = 0; k < t->papers.count; ++k) tray.papers.push_back(t->papers.ids[k]);
    tray.index = local_GetTrayIndex(tray.id, records, items, count);
    trays->push_back(std::move(tray));
    return true;
  });
  // The lists are checked as well as the reads, since matching needs at least one paper, type and
  // tray.
  return ok && !papers->empty() && !types->empty() && !trays->empty();
}

// The count comes first and then five values for each tray. One failed read fails the whole call,
// and the trays read before it stay in the list, so the caller must not use the list after a false
// result.
bool local_GetInputBinStatus(const AdcReader &reader, std::vector<TmDeviceTray> *out) {
  out->clear();
  LONG n = 0;
  std::u16string text;
  if (!reader.read(reader.context, ADC_KIND_INT, u"NumberOfInputTray", 0, &n, &text) || n < 0 || n > 0xFFFF)
    return false;
  for (LONG i = 0; i < n; ++i) {
    TmDeviceTray t{};
    if (!reader.read(reader.context, ADC_KIND_INT, u"InputTrayIndex", DWORD(i), &t.index, &text) ||
        !reader.read(reader.context, ADC_KIND_INT, u"InputTrayMediaDirection", DWORD(i), &t.direction, &text) ||
        !reader.read(reader.context, ADC_KIND_INT, u"InputTrayMediaDimFeedDirChosen", DWORD(i), &t.feed, &text) ||
        !reader.read(reader.context, ADC_KIND_INT, u"InputTrayMediaDimXFeedDirChosen", DWORD(i), &t.across,
                     &text))
      return false;
    LONG unused = 0;
    if (!reader.read(reader.context, ADC_KIND_STRING, u"InputTrayMediaType", DWORD(i), &unused, &t.mediaType))
      return false;
    if (t.mediaType.size() > 255) t.mediaType.resize(255);
    // A local reader's values are scaled to the finer unit the size search works in, 2970 becoming
    // 297000; other readers' values are taken as they come. A negative report stays negative and
    // so still ends as an unknown size.
    if (reader.local) {
      // The monitor reports 0.1 mm; 64-bit so a large report cannot wrap.
      t.feed = LONG(std::max<int64_t>(std::min<int64_t>(int64_t(t.feed) * 100, 0x7FFFFFFF), -0x7FFFFFFF));
      t.across = LONG(std::max<int64_t>(std::min<int64_t>(int64_t(t.across) * 100, 0x7FFFFFFF), -0x7FFFFFFF));
    }
    out->push_back(std::move(t));
  }
  return true;
}

// The model is read first, so the printer is not asked when the model cannot be used; that step
// also proves f and f->main non-null for the capability check below. After success the caller owns
// the items and releases them with tm_FreeItems.
bool local_GetInputTrayInfo(PFINFO f, const AdcReader &reader, const AdcItem *sheetItems, size_t sheetCount,
                            const std::vector<TmUserSize> &users, std::vector<AdcItem> *out) {
  std::vector<TmPaper> papers;
  std::vector<TmPaperType> types;
  std::vector<TmTray> trays;
  std::vector<TmDeviceTray> devices;
  if (!tm_ReadModel(f, sheetItems, sheetCount, &papers, &types, &trays)) return false;
  if (!local_GetInputBinStatus(reader, &devices)) return false;
  bool bit31 = kvLib_CheckCapability_Indirect(f->main, 0x80000000u) != 0;
  return local_SearchInputBinPapers(devices, trays, papers, types, users, bit31, out);
}
