// The model-file lister: everything the reader finds in a model, as text.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/ddd_internal.h"
#include "orvu/bytes.h"
#include "tools/dddc.h"

namespace ddddump {
namespace {

const char *const kNames[24] = {nullptr,     "file information", "printer information", "devoption", "docoption",
                                "intray",    "outtray",          "constraint1",         "constraint2", "imagecond",
                                "paper",     "font",             "image",               "devitem",   "docitem",
                                "zjcl",      "family",           "size",                "icon",      "papertype",
                                "group",     "favorite",         "query",               "trayindex"};
const WORD kOrder[] = {3, 4, 5, 6, 17, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23};

// The parts of a line, each appended to the one text as it is written: no
// string of its own per field, number or ID.
struct Num {
  long long v;
};
struct Hex4 {  // 0x and at least four hex digits
  unsigned v;
};
struct Quoted {
  LPCWSTR s;
};
struct Bytes {
  const void *p;
  size_t n, max;
};
struct Pt {
  DDD_POINT p;
};
Num N(long long v) { return {v}; }
Hex4 X(unsigned v) { return {v}; }
Quoted Q(LPCWSTR s) { return {s}; }
Quoted Q(const DDD_STRING &s) { return {s.str}; }
Bytes Hex(const void *p, size_t n, size_t max = 32) { return {p, n, max}; }

const char kDigits[] = "0123456789abcdef";

// An ID in decimal (lists run to thousands of IDs): its five digits put
// together from digit pairs in one word, its digit count from its bit width
// and one comparison; no loop, no branch, no buffer, and no table larger
// than a few hundred bytes (a table of every ID missed the cache on the IDs
// of a damaged file).
struct IdTables {
  uint16_t pairs[100];  // two digits, the first in the low byte
  BYTE digitsAt[33];    // the digits of the smallest number of each bit width
  DWORD tenTo[33];      // the first number with one digit more
  constexpr IdTables() : pairs{}, digitsAt{}, tenTo{} {
    for (int i = 0; i < 100; ++i) pairs[i] = static_cast<uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    for (int bw = 0; bw < 33; ++bw) {
      unsigned long long low = bw ? 1ull << (bw - 1) : 0, ten = 10;
      BYTE d = 1;
      while (low >= ten) ten *= 10, ++d;
      digitsAt[bw] = d;
      tenTo[bw] = ten > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(ten);
    }
  }
};
constexpr IdTables kIdTables;

// Writes v's digits at w, which has room for eight bytes; past them.
char *Id(char *w, WORD v) {
  const unsigned bw = static_cast<unsigned>(std::bit_width(unsigned(v) | 1u));
  const unsigned n = kIdTables.digitsAt[bw] + (v >= kIdTables.tenTo[bw]);
  const unsigned hi = v / 100u, lo = v % 100u;
  // The five digits from the first byte, leading zeros and all; then from
  // the first that counts. What follows them is overwritten or cut.
  uint64_t d = uint64_t('0' + hi / 100u) | uint64_t(kIdTables.pairs[hi % 100u]) << 8 |
               uint64_t(kIdTables.pairs[lo]) << 24;
  d >>= 8 * (5 - n);
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(w, &d, 8);
  } else {
    for (int k = 0; k < 8; ++k) w[k] = static_cast<char>(d >> 8 * k);
  }
  return w + n;
}

class Text {
 public:
  explicit Text(std::string &o) : o_(o) {}

  template <class... A>
  void Line(std::string_view key, const A &...parts) {
    *this << "    " << key << " = ";
    (*this << ... << parts);
    o_ += '\n';
  }

  // A literal's length is known where it is written: no strlen per field.
  Text &operator<<(std::string_view s) {
    o_.append(s.data(), s.size());
    return *this;
  }
  Text &operator<<(char c) {
    o_ += c;
    return *this;
  }
  // A bare integer would be taken for a character: numbers go through N().
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, char>)
  Text &operator<<(T) = delete;

  Text &operator<<(Num n) {
    char b[24];
    o_.append(b, std::to_chars(b, b + sizeof b, n.v).ptr);
    return *this;
  }
  Text &operator<<(Hex4 x) {
    char b[16];
    char *e = std::to_chars(b, b + sizeof b, x.v, 16).ptr;
    o_ += "0x";
    if (e - b < 4) o_.append(size_t(4 - (e - b)), '0');
    o_.append(b, e);
    return *this;
  }
  Text &operator<<(const Bytes &h) {
    const size_t shown = h.n < h.max ? h.n : h.max;
    const size_t at = o_.size();
    o_.resize(at + 4 + 2 * shown + 1);
    char *w = o_.data() + at;
    memcpy(w, "hex\"", 4);
    w += 4;
    for (size_t i = 0; i < shown; ++i) {
      const BYTE b = static_cast<const BYTE *>(h.p)[i];
      *w++ = kDigits[b >> 4];
      *w++ = kDigits[b & 15];
    }
    *w = '"';
    if (h.n > h.max) *this << " (" << N(static_cast<long long>(h.n)) << " bytes)";
    return *this;
  }
  // UTF-8 in quotes, '"' and '\' escaped and a line break written \n; a
  // surrogate without its partner is encoded on its own.
  Text &operator<<(Quoted q) {
    if (!q.s) return *this << "none";
    size_t len = 0;
    while (q.s[len]) ++len;
    const size_t at = o_.size();
    o_.resize(at + 2 + 3 * len);  // no unit takes more than three bytes
    char *w = o_.data() + at;
    *w++ = '"';
    for (LPCWSTR s = q.s; *s; ++s) {
      unsigned c = *s;
      if (c < 0x80) {
        if (c == '"' || c == '\\') *w++ = '\\';
        if (c == '\n') *w++ = '\\', *w++ = 'n';
        else *w++ = static_cast<char>(c);
        continue;
      }
      if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++s - 0xDC00);
      if (c < 0x800) {
        *w++ = static_cast<char>(0xC0 | c >> 6);
      } else if (c < 0x10000) {
        *w++ = static_cast<char>(0xE0 | c >> 12);
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      } else {
        *w++ = static_cast<char>(0xF0 | c >> 18);
        *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      }
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    *w++ = '"';
    o_.resize(size_t(w - o_.data()));
    return *this;
  }
  Text &operator<<(Pt p) { return *this << '(' << N(p.p.x) << ", " << N(p.p.y) << ')'; }

  Text &operator<<(const DDD_VALUE &v) {
    static const char *const t[] = {"?", "flag", "short", "word", "long", "dword", "str", "float", "byte", "font", "fm"};
    if (v.size == 0) {
      if (v.type) *this << (v.type <= 10 ? t[v.type] : "type") << ' ';
      return *this << "none";
    }
    const void *b = ddd_ValueBytes(&v);
    const BYTE *p = static_cast<const BYTE *>(b);
    switch (v.type) {
      case 1: case 10: return *this << t[v.type] << ' ' << N(v.cell);
      case 6: return *this << "str " << Q(static_cast<LPCWSTR>(b));
      case 2: *this << "short ";
        return v.size >= 2 ? *this << N(static_cast<short>(p[0] | p[1] << 8)) : *this << Hex(p, v.size);
      case 3: *this << "word ";
        return v.size >= 2 ? *this << N(p[0] | p[1] << 8) : *this << Hex(p, v.size);
      case 4: case 5:
        *this << t[v.type] << ' ';
        if (v.size >= 4) {
          DWORD d = static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24;
          return *this << (v.type == 4 ? N(static_cast<LONG>(d)) : N(d));
        }
        return *this << Hex(p, v.size);
      case 7:
        if (v.size >= 4) {
          float f;
          memcpy(&f, p, 4);
          char buf[32];
          snprintf(buf, sizeof buf, "float %g", f);
          return *this << buf;
        }
        return *this << "float " << Hex(p, v.size);
      case 8: return *this << "byte " << N(p[0]);
      case 128: *this << "group ";
        return v.size >= 2 ? *this << N(p[0] | p[1] << 8) : *this << Hex(p, v.size);
      default: return *this << "typed(" << N(v.type) << ", " << N(v.size) << ", " << Hex(p, v.size) << ')';
    }
  }
  // Lists run to thousands of IDs.
  Text &operator<<(const DDD_REFLIST &l) {
    const size_t at = o_.size();
    o_.resize(at + 2 + 7 * size_t(l.count) + 8);  // ", " and at most five digits each; an ID writes eight
    char *w = o_.data() + at;
    *w++ = '[';
    if (l.count) w = Id(w, l.ids[0]);
    for (WORD i = 1; i < l.count; ++i) {
      *w++ = ',', *w++ = ' ';
      w = Id(w, l.ids[i]);
    }
    *w++ = ']';
    o_.resize(size_t(w - o_.data()));
    return *this;
  }
  Text &operator<<(const DDD_ITEM &it) {
    return *this << '(' << N(it.compare) << ", " << X(it.settingId) << ", " << it.value << ')';
  }
  Text &operator<<(const DDD_CONDLIST &l) {
    return List(l.count, [&](WORD i) {
      const DDD_CONDITION &c = l.conds[i];
      *this << '(' << N(c.item.compare) << ", " << X(c.item.settingId) << ", " << c.item.value << ", " << N(c.extra)
            << ')';
    });
  }
  Text &operator<<(const DDD_ITEMLIST &l) {
    return List(l.count, [&](WORD i) { *this << l.items[i]; });
  }
  Text &operator<<(const DDD_STRLIST &l) {
    return List(l.count, [&](WORD i) { *this << Q(l.strs[i]); });
  }
  Text &operator<<(const DDD_VALUELIST &l) {
    return List(l.count, [&](WORD i) { *this << l.values[i]; });
  }

  // [a, b, ...], each element written by one(i).
  template <class F>
  Text &List(size_t count, F &&one) {
    o_ += '[';
    for (size_t i = 0; i < count; ++i) {
      if (i) o_ += ", ";
      one(WORD(i));
    }
    o_ += ']';
    return *this;
  }

 private:
  std::string &o_;
};

}  // namespace

void Record(std::string &o, DDDFILE *main, DDDFILE *linked, const void *rec) {
  Text t(o);
  const DDD_HEAD *h = static_cast<const DDD_HEAD *>(rec);
  switch (h->kind) {
    case 3: case 4: {
      auto *r = static_cast<const DDD_OPTION_REC *>(rec);
      t.Line("name", Q(r->name));
      t.Line("display", N(r->display));
      t.Line("default", N(r->defaultItem));
      t.Line("sizerange", N(r->sizeRange));
      t.Line("items", r->items);
      t.Line("cons1", r->cons1);
      t.Line("cons2", r->cons2);
      t.Line("icon", N(r->icon));
      t.Line("description", Q(r->description));
      WORD flag = ddma_IsDefaultOption(main, linked, h->id);
      if (h->kind == 3 && flag == 0) t.Line("standard", "yes");
      break;
    }
    case 5: case 6: {
      auto *r = static_cast<const DDD_TRAY_REC *>(rec);
      t.Line("name", Q(r->name));
      t.Line("size", N(r->sizeId), "  # ", Pt{r->lower}, " to ", Pt{r->upper});
      t.Line("arg", N(r->trayArg));
      t.Line("papers", r->papers);
      t.Line("feeds", r->feeds);
      t.Line("duplex", N(r->duplex));
      t.Line("description", Q(r->description));
      break;
    }
    case 7: case 8: {
      auto *r = static_cast<const DDD_CONSTRAINT_REC *>(rec);
      t.Line("target", r->target);
      t.Line("value", N(r->value));
      t.Line("message", Q(r->message));
      t.Line("conditions", r->conditions);
      t.Line("solutions", r->solutions);
      break;
    }
    case 9: {
      auto *r = static_cast<const DDD_IMAGECOND_REC *>(rec);
      t.Line("conditions", r->conditions);
      t.Line("placement", '(', N(r->placement.x), ", ", N(r->placement.y), ") image ", N(r->placement.image));
      break;
    }
    case 10: {
      auto *r = static_cast<const DDD_PAPER_REC *>(rec);
      t.Line("name", Q(r->name));
      t.Line("byte", N(r->paperByte));
      t.Line("size", N(r->sizeIds[0]), "  # ", Pt{r->lower}, " to ", Pt{r->upper});
      t.Line("imageable", N(r->sizeIds[1]), "  # ", Pt{r->imageableLower}, " to ", Pt{r->imageableUpper});
      t.Line("margins", N(r->sizeIds[2]), "  # left/top ", Pt{r->marginLT}, " right/bottom ", Pt{r->marginRB});
      t.Line("portrait", N(r->portraitArg));
      t.Line("second", N(r->secondArg));
      t.Line("duplex", N(r->duplex));
      t.Line("duplexsize", N(r->sizeIds[3]), "  # ", Pt{r->duplexLower}, " to ", Pt{r->duplexUpper});
      t.Line("flag", N(r->additionalFlag));
      break;
    }
    case 11: {
      auto *r = static_cast<const DDD_FONT_REC *>(rec);
      t.Line("name", Q(r->name));
      t.Line("second", Q(r->secondName));
      t.Line("substitutes", r->substitutes);
      t.Line("texts", r->texts);
      if (r->metrics) t.Line("metrics", Hex(r->metrics, r->metricsSize));
      else t.Line("metrics", N(r->metricsSize), " bytes");
      t.Line("flag", N(r->additionalFlag));
      t.Line("values", r->values);
      break;
    }
    case 12: {
      auto *r = static_cast<const DDD_IMAGE_REC *>(rec);
      t.Line("format", N(r->format));
      t.Line("first", N(r->first));
      t.Line("second", N(r->second));
      if (r->bitmap) t.Line("bitmap", Hex(r->bitmap, r->bitmapSize, 16));
      else t.Line("bitmap", "none");
      break;
    }
    case 13: case 14: {
      auto *r = static_cast<const DDD_OPTITEM_REC *>(rec);
      t.Line("name", Q(r->name));
      t.Line("category", N(r->targetCategory));
      t.Line("target", N(r->target));
      t.Line("sizerange", N(r->sizeRange));
      t.Line("cons1", r->cons1);
      t.Line("cons2", r->cons2);
      t.Line("value", r->value);
      t.Line("icon", N(r->icon));
      break;
    }
    case 15: {
      auto *r = static_cast<const DDD_ZJCL_REC *>(rec);
      t.Line("setting", X(r->setting));
      t.Line("conditions", r->conditions);
      t.Line("command", Q(r->command));
      t.Line("argument", Q(r->argument));
      t.Line("flag", N(r->flag));
      break;
    }
    case 16: {
      auto *r = static_cast<const DDD_FAMILY_REC *>(rec);
      t.Line("conditions", r->conditions);
      t.Line("first", N(r->first));
      t.Line("second", N(r->second));
      t.Line("data", Hex(r->data, r->dataSize));
      break;
    }
    case 17: {
      auto *r = static_cast<const DDD_SIZE_REC *>(rec);
      t.Line("lower", Pt{r->lower});
      t.Line("upper", Pt{r->upper});
      break;
    }
    case 18: {
      auto *r = static_cast<const DDD_ICON_REC *>(rec);
      t.Line("data", Hex(r->raw->data, r->raw->size, 16));
      break;
    }
    case 19: {
      auto *r = static_cast<const DDD_PAPERTYPE_REC *>(rec);
      t.Line("name", Q(r->name));
      t.Line("duplex", N(r->duplex));
      t.Line("description", Q(r->description));
      break;
    }
    case 20: {
      auto *r = static_cast<const DDD_GROUP_REC *>(rec);
      t.Line("first", N(r->first));
      t.Line("type", N(r->elemType));
      t.Line("size", N(r->elemSize));
      t.Line("count", N(r->count));
      t.Line("data", Hex(r->elems, static_cast<size_t>(r->count) * r->elemSize));
      break;
    }
    case 21: {
      auto *r = static_cast<const DDD_FAVORITE_REC *>(rec);
      t.Line("name", Q(r->name));
      t << "    settings = ";
      t.List(r->count, [&](WORD i) {
        const DDD_FAVSETTING &f = r->settings[i];
        t << '(' << X(f.settingId) << ", " << f.value;
        if (f.value.type == DDD_TYPE_GROUPREF) {
          DDD_GROUPED g;
          if (DFILE_ExpandGroupedDevmodeValues(h->file, &f.value, &g) == DDD_OK) {
            t << " = " << N(g.count) << " x " << N(g.elemSize) << " bytes of type " << N(g.type);
            free(g.owned);
          } else {
            t << " = unresolved";
          }
        }
        t << ')';
      });
      t << '\n';
      break;
    }
    case 22: {
      auto *r = static_cast<const DDD_QUERY_REC *>(rec);
      t.Line("first", N(r->first));
      t.Line("second", N(r->second));
      t.Line("type", N(r->valueType));
      t.Line("size", N(r->valueSize));
      t.Line("third", N(r->third));
      t.Line("flag", N(r->additionalFlag));
      t.Line("fourth", N(r->fourth));
      t.Line("queries", r->queries);
      t.Line("values", r->values);
      break;
    }
    case 23: {
      auto *r = static_cast<const DDD_TRAYINDEX_REC *>(rec);
      t.Line("conditions", r->conditions);
      t << "    trays = ";
      t.List(r->count, [&](WORD i) {
        t << '(' << N(r->trays[i].v[0]) << ", " << N(r->trays[i].v[1]) << ", " << N(r->trays[i].v[2]) << ')';
      });
      t << '\n';
      break;
    }
  }
}

void Keys(std::string &o, DDDFILE *f) {
  Text t(o);
  t << "printer information\n";
  for (WORD k = 0; k < DDD_KEY_END; ++k) {
    const DDD_KEYDEF &d = def_PrinterInfo[k];
    WORD claimed = ddd_GetPrinterInfo_numOfItem(f, k);
    // A count the file cannot hold (items of at least 2 bytes) is said, not
    // walked item by item past the file's end.
    unsigned long long fits = f->size / (d.itemSize ? d.itemSize : 2);
    WORD count = claimed > fits ? static_cast<WORD>(fits) : claimed;
    t << "  key " << (k < 10 ? " " : "") << N(k) << " = " << (d.count == 0 ? "[" : "");
    // The items one after another from the key's first (an item looked up
    // by its index walks every string before it).
    WORD n;
    bool readable = !DFILE_KeyCount(f, k, &n, nullptr);
    DWORD at = f->cursor;
    for (WORD i = 0; i < count; ++i) {
      if (i) t << ", ";
      if (d.itemSize == 0) {
        LPWSTR s = nullptr;
        WORD len;
        f->cursor = at;
        if (readable && !DFILE_ReadU16(f, &len) && !DFILE_Seek(f, len, DFILE_SEEK_CUR)) {
          at = f->cursor;
          f->cursor -= len;
          WORD bytes;
          if (len == 0) s = static_cast<LPWSTR>(calloc(1, sizeof(WCHAR)));
          else DFILE_ReadNegativeString(f, len, &s, &bytes);
        } else {
          readable = false;
        }
        if (s) t << Q(s);
        else t << "unreadable";
        free(s);
      } else {
        const BYTE *p = readable && d.itemSize <= 4 ? DFILE_Take(f, d.itemSize) : nullptr;
        if (!p) readable = false;
        DWORD x = p ? le_GetN(p, d.itemSize) : 0;
        if (d.itemSize == 4) {
          char b[8];
          for (int j = 7; j >= 0; --j, x >>= 4) b[j] = kDigits[x & 15];
          o += "0x";
          o.append(b, sizeof b);
        } else {
          t << N(x);
        }
      }
    }
    if (count < claimed) t << (count ? ", " : "") << "... (" << N(claimed) << " claimed, more than the file holds)";
    t << (d.count == 0 ? "]" : "") << '\n';
  }
}

namespace {

void Header(std::string &o, DDDFILE *f, const char *which) {
  Text t(o);
  DDD_FILEINFO_REC *info;
  t << which << " file\n";
  if (ddd_GetFileInfo(f, &info)) {
    t << "  unreadable header\n";
    return;
  }
  t << "  description = " << Q(info->description) << '\n';
  t << "  version = " << N(info->major) << '.' << N(info->minor) << '.' << N(info->build) << '\n';
  t << "  format = " << X(info->formatVersion) << '\n';
  t << "  model = " << Q(info->model) << '\n';
  t << "  linked = " << Q(info->linked) << '\n';
  ddd_Free(&info, DDD_FILEINFO);
}

// How many 7-byte entries of a category's table the file holds.
DWORD EntriesThere(DDDFILE *f, WORD cat) {
  WORD n = 0;
  if (DFILE_GotoDataOffsetTable(f, cat, &n) || f->cursor > f->size) return 0;
  return DWORD((f->size - f->cursor) / 7);
}

// "  #3 paper 12" and where it lies, before a record's fields.
void EntryHead(Text &t, DWORD i, WORD cat, const DDD_HEAD *h) {
  t << "  #" << N(i) << ' ' << kNames[cat] << ' ' << N(h->id);
}

// The records that only the linked file's own tables reach (the items of an
// option that lies in the linked file, which the reader finds through that
// file's table), each once: an entry that a main-file entry already lists is
// skipped.
void LinkedTables(std::string &o, DDDFILE *main, DDDFILE *linked) {
  std::string part;  // a category's records, said after their number
  Text t(o), pt(part);
  std::vector<uint64_t> listed;  // the entries of the main file's table
  for (WORD cat : kOrder) {
    WORD m = 0;
    if (DFILE_GotoDataOffsetTable(linked, cat, &m) || m == 0) continue;
    if (m > EntriesThere(linked, cat)) m = WORD(EntriesThere(linked, cat));  // those past the end cannot be there
    // In the main file (bit 32) and offset, sorted.
    listed.clear();
    WORD n = 0;
    if (!DFILE_GotoDataOffsetTable(main, cat, &n))
      for (DWORD i = 1, there = EntriesThere(main, cat); i <= n && i <= there; ++i) {
        BYTE loc;
        WORD id;
        DWORD off;
        if (!DFILE_GotoDataOffsetByIndex(main, cat, WORD(i), &loc, &id, &off))
          listed.push_back(uint64_t(loc == DDD_LOCATION_MAIN) << 32 | off);
      }
    std::sort(listed.begin(), listed.end());
    part.clear();
    DWORD shown = 0;
    for (DWORD i = 1; i <= m; ++i) {
      BYTE loc;
      WORD id;
      DWORD off;
      WORD rc = DFILE_GotoDataOffsetByIndex(linked, cat, WORD(i), &loc, &id, &off);
      if (!rc && std::binary_search(listed.begin(), listed.end(), uint64_t(loc == DDD_LOCATION_MAIN) << 32 | off))
        continue;
      DDDFILE *holder = nullptr;
      void *rec = nullptr;
      if (!rc) rc = DFILE_GotoData(linked, main, linked, cat, WORD(i), &holder, &loc);
      if (!rc) rc = DFILE_GetData(TRUE, holder, main, linked, cat, loc, &rec);
      ++shown;
      if (rc) {
        pt << "  #" << N(i) << " unreadable (" << N(rc) << ")\n";
        continue;
      }
      const DDD_HEAD *h = static_cast<const DDD_HEAD *>(rec);
      EntryHead(pt, i, cat, h);
      pt << (h->location == DDD_LOCATION_MAIN ? " (main file)\n" : " (linked file)\n");
      Record(part, main, linked, rec);
      ddd_Free(&rec, DDD_KIND_ANY);
    }
    if (shown) {
      t << "linked file's category " << N(cat) << ' ' << kNames[cat] << ": " << N(shown)
        << (shown == 1 ? " more record\n" : " more records\n");
      o += part;
    }
  }
}

}  // namespace

std::string List(DDDFILE *main, DDDFILE *linked) {
  std::string o;
  // Most of a model's text is its records' fields, a few times its bytes.
  o.reserve(4096 + 4 * size_t(main->size));
  Text t(o);
  Header(o, main, "main");
  if (linked && linked->isOpen) Header(o, linked, "linked");
  Keys(o, main);
  for (WORD cat : kOrder) {
    WORD n = ddd_GetNumOfData(main, cat);
    t << "category " << N(cat) << ' ' << kNames[cat] << ": " << N(n) << (n == 1 ? " record\n" : " records\n");
    // Table entries are 7 bytes: those past the file's end are said once.
    DWORD shown = n > EntriesThere(main, cat) ? EntriesThere(main, cat) : n;
    if (shown < n) t << "  #" << N(shown + 1) << "-#" << N(n) << " beyond the end of the file\n";
    for (DWORD i = 1; i <= shown; ++i) {  // a WORD would wrap at a count of 65535
      void *rec;
      WORD rc = ddd_GetDataByIndexX(TRUE, main, linked, cat, i, &rec);
      if (rc) {
        t << "  #" << N(i) << " unreadable (" << N(rc) << ")\n";
        continue;
      }
      const DDD_HEAD *h = static_cast<const DDD_HEAD *>(rec);
      EntryHead(t, i, cat, h);
      t << (h->location == DDD_LOCATION_MAIN ? "\n" : " (linked file)\n");
      Record(o, main, linked, rec);
      ddd_Free(&rec, DDD_KIND_ANY);
    }
  }
  if (linked && linked->isOpen) LinkedTables(o, main, linked);
  return o;
}

}  // namespace ddddump
