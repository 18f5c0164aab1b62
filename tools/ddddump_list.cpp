// The model-file lister: everything the reader finds in a model, as text.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <set>
#include <string>
#include <utility>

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

std::string Utf8(LPCWSTR s) {
  std::string o;
  if (!s) return o;
  for (; *s; ++s) {
    unsigned c = *s;
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++s - 0xDC00);
    if (c < 0x80) o += static_cast<char>(c);
    else if (c < 0x800) o += static_cast<char>(0xC0 | c >> 6), o += static_cast<char>(0x80 | (c & 0x3F));
    else if (c < 0x10000)
      o += static_cast<char>(0xE0 | c >> 12), o += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          o += static_cast<char>(0x80 | (c & 0x3F));
    else
      o += static_cast<char>(0xF0 | c >> 18), o += static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
          o += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), o += static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}

std::string Q(LPCWSTR s) {
  if (!s) return "none";
  std::string o = "\"";
  for (char c : Utf8(s)) {
    if (c == '"' || c == '\\') o += '\\';
    if (c == '\n') o += "\\n";
    else o += c;
  }
  return o + "\"";
}
std::string Q(const DDD_STRING &s) { return Q(s.str); }

std::string Hex(const void *p, size_t n, size_t max = 32) {
  std::string o = "hex\"";
  char b[4];
  for (size_t i = 0; i < n && i < max; ++i) {
    snprintf(b, sizeof b, "%02x", static_cast<const BYTE *>(p)[i]);
    o += b;
  }
  o += "\"";
  if (n > max) o += " (" + std::to_string(n) + " bytes)";
  return o;
}

std::string N(long long v) { return std::to_string(v); }
std::string X(unsigned v) {
  char b[16];
  snprintf(b, sizeof b, "0x%04x", v);
  return b;
}

std::string Value(const DDD_VALUE &v) {
  static const char *const t[] = {"?", "flag", "short", "word", "long", "dword", "str", "float", "byte", "font", "fm"};
  if (v.size == 0) return v.type ? std::string(v.type <= 10 ? t[v.type] : "type") + " none" : "none";
  const void *b = ddd_ValueBytes(&v);
  const BYTE *p = static_cast<const BYTE *>(b);
  switch (v.type) {
    case 1: case 10: return std::string(t[v.type]) + " " + N(v.cell);
    case 6: return "str " + Q(static_cast<LPCWSTR>(b));
    case 2: return v.size >= 2 ? "short " + N(static_cast<short>(p[0] | p[1] << 8)) : "short " + Hex(p, v.size);
    case 3: return v.size >= 2 ? "word " + N(p[0] | p[1] << 8) : "word " + Hex(p, v.size);
    case 4: case 5:
      if (v.size >= 4) {
        DWORD d = static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24;
        return std::string(t[v.type]) + " " + (v.type == 4 ? N(static_cast<LONG>(d)) : N(d));
      }
      return std::string(t[v.type]) + " " + Hex(p, v.size);
    case 7:
      if (v.size >= 4) {
        float f;
        memcpy(&f, p, 4);
        char buf[32];
        snprintf(buf, sizeof buf, "float %g", f);
        return buf;
      }
      return "float " + Hex(p, v.size);
    case 8: return "byte " + N(p[0]);
    case 128: return v.size >= 2 ? "group " + N(p[0] | p[1] << 8) : "group " + Hex(p, v.size);
    default: return "typed(" + N(v.type) + ", " + N(v.size) + ", " + Hex(p, v.size) + ")";
  }
}

// Lists run to thousands of IDs: written straight into the text.
std::string Refs(const DDD_REFLIST &l) {
  std::string o(2 + 7 * size_t(l.count), '\0');  // ", " and at most five digits each
  char *w = o.data();
  *w++ = '[';
  for (WORD i = 0; i < l.count; ++i) {
    if (i) *w++ = ',', *w++ = ' ';
    w = std::to_chars(w, w + 5, l.ids[i]).ptr;
  }
  *w++ = ']';
  o.resize(size_t(w - o.data()));
  return o;
}
std::string Item(const DDD_ITEM &it) { return "(" + N(it.compare) + ", " + X(it.settingId) + ", " + Value(it.value) + ")"; }
std::string Conds(const DDD_CONDLIST &l) {
  std::string o = "[";
  for (WORD i = 0; i < l.count; ++i) {
    const DDD_CONDITION &c = l.conds[i];
    o += std::string(i ? ", " : "") + "(" + N(c.item.compare) + ", " + X(c.item.settingId) + ", " + Value(c.item.value) +
         ", " + N(c.extra) + ")";
  }
  return o + "]";
}
std::string Items(const DDD_ITEMLIST &l) {
  std::string o = "[";
  for (WORD i = 0; i < l.count; ++i) o += (i ? ", " : "") + Item(l.items[i]);
  return o + "]";
}
std::string Strs(const DDD_STRLIST &l) {
  std::string o = "[";
  for (WORD i = 0; i < l.count; ++i) o += (i ? ", " : "") + Q(l.strs[i]);
  return o + "]";
}
std::string Vals(const DDD_VALUELIST &l) {
  std::string o = "[";
  for (WORD i = 0; i < l.count; ++i) o += (i ? ", " : "") + Value(l.values[i]);
  return o + "]";
}
std::string Pt(DDD_POINT p) { return "(" + N(p.x) + ", " + N(p.y) + ")"; }

}  // namespace

void Record(std::string &o, DDDFILE *main, DDDFILE *linked, const void *rec) {
  auto line = [&](const std::string &k, const std::string &v) { o += "    " + k + " = " + v + "\n"; };
  const DDD_HEAD *h = static_cast<const DDD_HEAD *>(rec);
  switch (h->kind) {
    case 3: case 4: {
      auto *r = static_cast<const DDD_OPTION_REC *>(rec);
      line("name", Q(r->name));
      line("display", N(r->display));
      line("default", N(r->defaultItem));
      line("sizerange", N(r->sizeRange));
      line("items", Refs(r->items));
      line("cons1", Refs(r->cons1));
      line("cons2", Refs(r->cons2));
      line("icon", N(r->icon));
      line("description", Q(r->description));
      WORD flag = ddma_IsDefaultOption(main, linked, h->id);
      if (h->kind == 3 && flag == 0) line("standard", "yes");
      break;
    }
    case 5: case 6: {
      auto *r = static_cast<const DDD_TRAY_REC *>(rec);
      line("name", Q(r->name));
      line("size", N(r->sizeId) + "  # " + Pt(r->lower) + " to " + Pt(r->upper));
      line("arg", N(r->trayArg));
      line("papers", Refs(r->papers));
      line("feeds", Refs(r->feeds));
      line("duplex", N(r->duplex));
      line("description", Q(r->description));
      break;
    }
    case 7: case 8: {
      auto *r = static_cast<const DDD_CONSTRAINT_REC *>(rec);
      line("target", Item(r->target));
      line("value", N(r->value));
      line("message", Q(r->message));
      line("conditions", Conds(r->conditions));
      line("solutions", Items(r->solutions));
      break;
    }
    case 9: {
      auto *r = static_cast<const DDD_IMAGECOND_REC *>(rec);
      line("conditions", Conds(r->conditions));
      line("placement", "(" + N(r->placement.x) + ", " + N(r->placement.y) + ") image " + N(r->placement.image));
      break;
    }
    case 10: {
      auto *r = static_cast<const DDD_PAPER_REC *>(rec);
      line("name", Q(r->name));
      line("byte", N(r->paperByte));
      line("size", N(r->sizeIds[0]) + "  # " + Pt(r->lower) + " to " + Pt(r->upper));
      line("imageable", N(r->sizeIds[1]) + "  # " + Pt(r->imageableLower) + " to " + Pt(r->imageableUpper));
      line("margins", N(r->sizeIds[2]) + "  # left/top " + Pt(r->marginLT) + " right/bottom " + Pt(r->marginRB));
      line("portrait", N(r->portraitArg));
      line("second", N(r->secondArg));
      line("duplex", N(r->duplex));
      line("duplexsize", N(r->sizeIds[3]) + "  # " + Pt(r->duplexLower) + " to " + Pt(r->duplexUpper));
      line("flag", N(r->additionalFlag));
      break;
    }
    case 11: {
      auto *r = static_cast<const DDD_FONT_REC *>(rec);
      line("name", Q(r->name));
      line("second", Q(r->secondName));
      line("substitutes", Strs(r->substitutes));
      line("texts", Strs(r->texts));
      line("metrics", r->metrics ? Hex(r->metrics, r->metricsSize) : N(r->metricsSize) + " bytes");
      line("flag", N(r->additionalFlag));
      line("values", Vals(r->values));
      break;
    }
    case 12: {
      auto *r = static_cast<const DDD_IMAGE_REC *>(rec);
      line("format", N(r->format));
      line("first", N(r->first));
      line("second", N(r->second));
      line("bitmap", r->bitmap ? Hex(r->bitmap, r->bitmapSize, 16) : "none");
      break;
    }
    case 13: case 14: {
      auto *r = static_cast<const DDD_OPTITEM_REC *>(rec);
      line("name", Q(r->name));
      line("category", N(r->targetCategory));
      line("target", N(r->target));
      line("sizerange", N(r->sizeRange));
      line("cons1", Refs(r->cons1));
      line("cons2", Refs(r->cons2));
      line("value", Value(r->value));
      line("icon", N(r->icon));
      break;
    }
    case 15: {
      auto *r = static_cast<const DDD_ZJCL_REC *>(rec);
      line("setting", X(r->setting));
      line("conditions", Conds(r->conditions));
      line("command", Q(r->command));
      line("argument", Q(r->argument));
      line("flag", N(r->flag));
      break;
    }
    case 16: {
      auto *r = static_cast<const DDD_FAMILY_REC *>(rec);
      line("conditions", Conds(r->conditions));
      line("first", N(r->first));
      line("second", N(r->second));
      line("data", Hex(r->data, r->dataSize));
      break;
    }
    case 17: {
      auto *r = static_cast<const DDD_SIZE_REC *>(rec);
      line("lower", Pt(r->lower));
      line("upper", Pt(r->upper));
      break;
    }
    case 18: {
      auto *r = static_cast<const DDD_ICON_REC *>(rec);
      line("data", Hex(r->raw->data, r->raw->size, 16));
      break;
    }
    case 19: {
      auto *r = static_cast<const DDD_PAPERTYPE_REC *>(rec);
      line("name", Q(r->name));
      line("duplex", N(r->duplex));
      line("description", Q(r->description));
      break;
    }
    case 20: {
      auto *r = static_cast<const DDD_GROUP_REC *>(rec);
      line("first", N(r->first));
      line("type", N(r->elemType));
      line("size", N(r->elemSize));
      line("count", N(r->count));
      line("data", Hex(r->elems, static_cast<size_t>(r->count) * r->elemSize));
      break;
    }
    case 21: {
      auto *r = static_cast<const DDD_FAVORITE_REC *>(rec);
      line("name", Q(r->name));
      std::string s = "[";
      for (WORD i = 0; i < r->count; ++i) {
        const DDD_FAVSETTING &f = r->settings[i];
        s += std::string(i ? ", " : "") + "(" + X(f.settingId) + ", " + Value(f.value);
        if (f.value.type == DDD_TYPE_GROUPREF) {
          DDD_GROUPED g;
          if (DFILE_ExpandGroupedDevmodeValues(h->file, &f.value, &g) == DDD_OK) {
            s += " = " + N(g.count) + " x " + N(g.elemSize) + " bytes of type " + N(g.type);
            free(g.owned);
          } else {
            s += " = unresolved";
          }
        }
        s += ")";
      }
      line("settings", s + "]");
      break;
    }
    case 22: {
      auto *r = static_cast<const DDD_QUERY_REC *>(rec);
      line("first", N(r->first));
      line("second", N(r->second));
      line("type", N(r->valueType));
      line("size", N(r->valueSize));
      line("third", N(r->third));
      line("flag", N(r->additionalFlag));
      line("fourth", N(r->fourth));
      line("queries", Strs(r->queries));
      line("values", Vals(r->values));
      break;
    }
    case 23: {
      auto *r = static_cast<const DDD_TRAYINDEX_REC *>(rec);
      line("conditions", Conds(r->conditions));
      std::string s = "[";
      for (WORD i = 0; i < r->count; ++i)
        s += std::string(i ? ", " : "") + "(" + N(r->trays[i].v[0]) + ", " + N(r->trays[i].v[1]) + ", " +
             N(r->trays[i].v[2]) + ")";
      line("trays", s + "]");
      break;
    }
  }
}

void Keys(std::string &o, DDDFILE *f) {
  o += "printer information\n";
  for (WORD k = 0; k < DDD_KEY_END; ++k) {
    const DDD_KEYDEF &d = def_PrinterInfo[k];
    WORD claimed = ddd_GetPrinterInfo_numOfItem(f, k);
    // A count the file cannot hold (items of at least 2 bytes) is said, not
    // walked item by item past the file's end.
    unsigned long long fits = f->size / (d.itemSize ? d.itemSize : 2);
    WORD count = claimed > fits ? static_cast<WORD>(fits) : claimed;
    std::string v;
    // The items one after another from the key's first (an item looked up
    // by its index walks every string before it).
    WORD n;
    bool readable = !DFILE_KeyCount(f, k, &n, nullptr);
    DWORD at = f->cursor;
    for (WORD i = 0; i < count; ++i) {
      if (i) v += ", ";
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
        v += s ? Q(s) : "unreadable";
        free(s);
      } else {
        const BYTE *p = readable && d.itemSize <= 4 ? DFILE_Take(f, d.itemSize) : nullptr;
        if (!p) readable = false;
        DWORD x = p ? le_GetN(p, d.itemSize) : 0;
        char t[16];
        snprintf(t, sizeof t, d.itemSize == 4 ? "0x%08x" : "%u", x);
        v += t;
      }
    }
    if (count < claimed) v += std::string(count ? ", " : "") + "... (" + N(claimed) + " claimed, more than the file holds)";
    if (d.count == 0) v = "[" + v + "]";
    char head[16];
    snprintf(head, sizeof head, "  key %2u = ", k);
    o += head + v + "\n";
  }
}

namespace {

void Header(std::string &o, DDDFILE *f, const char *which) {
  DDD_FILEINFO_REC *info;
  o += std::string(which) + " file\n";
  if (ddd_GetFileInfo(f, &info)) {
    o += "  unreadable header\n";
    return;
  }
  char v[64];
  snprintf(v, sizeof v, "%u.%u.%u", info->major, info->minor, info->build);
  o += "  description = " + Q(info->description) + "\n";
  o += std::string("  version = ") + v + "\n";
  o += "  format = " + X(info->formatVersion) + "\n";
  o += "  model = " + Q(info->model) + "\n";
  o += "  linked = " + Q(info->linked) + "\n";
  ddd_Free(&info, DDD_FILEINFO);
}

// How many 7-byte entries of a category's table the file holds.
DWORD EntriesThere(DDDFILE *f, WORD cat) {
  WORD n = 0;
  if (DFILE_GotoDataOffsetTable(f, cat, &n) || f->cursor > f->size) return 0;
  return DWORD((f->size - f->cursor) / 7);
}

// The records that only the linked file's own tables reach (the items of an
// option that lies in the linked file, which the reader finds through that
// file's table), each once: an entry that a main-file entry already lists is
// skipped.
void LinkedTables(std::string &o, DDDFILE *main, DDDFILE *linked) {
  for (WORD cat : kOrder) {
    WORD m = 0;
    if (DFILE_GotoDataOffsetTable(linked, cat, &m) || m == 0) continue;
    if (m > EntriesThere(linked, cat)) m = WORD(EntriesThere(linked, cat));  // those past the end cannot be there
    std::set<std::pair<bool, DWORD>> listed;  // {in the main file, offset}
    WORD n = 0;
    if (!DFILE_GotoDataOffsetTable(main, cat, &n))
      for (DWORD i = 1; i <= n && i <= EntriesThere(main, cat); ++i) {
        BYTE loc;
        WORD id;
        DWORD off;
        if (!DFILE_GotoDataOffsetByIndex(main, cat, WORD(i), &loc, &id, &off))
          listed.insert({loc == DDD_LOCATION_MAIN, off});
      }
    std::string part;
    DWORD shown = 0;
    for (DWORD i = 1; i <= m; ++i) {
      BYTE loc;
      WORD id;
      DWORD off;
      WORD rc = DFILE_GotoDataOffsetByIndex(linked, cat, WORD(i), &loc, &id, &off);
      if (!rc && listed.count({loc == DDD_LOCATION_MAIN, off})) continue;
      DDDFILE *holder = nullptr;
      void *rec = nullptr;
      if (!rc) rc = DFILE_GotoData(linked, main, linked, cat, WORD(i), &holder, &loc);
      if (!rc) rc = DFILE_GetData(TRUE, holder, main, linked, cat, loc, &rec);
      ++shown;
      if (rc) {
        part += "  #" + N(i) + " unreadable (" + N(rc) + ")\n";
        continue;
      }
      const DDD_HEAD *h = static_cast<const DDD_HEAD *>(rec);
      part += "  #" + N(i) + " " + kNames[cat] + " " + N(h->id) +
              (h->location == DDD_LOCATION_MAIN ? " (main file)" : " (linked file)") + "\n";
      Record(part, main, linked, rec);
      ddd_Free(&rec, DDD_KIND_ANY);
    }
    if (shown)
      o += "linked file's category " + N(cat) + " " + kNames[cat] + ": " + N(shown) +
           (shown == 1 ? " more record\n" : " more records\n") + part;
  }
}

}  // namespace

std::string List(DDDFILE *main, DDDFILE *linked) {
  std::string o;
  Header(o, main, "main");
  if (linked && linked->isOpen) Header(o, linked, "linked");
  Keys(o, main);
  for (WORD cat : kOrder) {
    WORD n = ddd_GetNumOfData(main, cat);
    o += "category " + N(cat) + " " + kNames[cat] + ": " + N(n) + (n == 1 ? " record\n" : " records\n");
    // Table entries are 7 bytes: those past the file's end are said once.
    DWORD shown = n > EntriesThere(main, cat) ? EntriesThere(main, cat) : n;
    if (shown < n) o += "  #" + N(shown + 1) + "-#" + N(n) + " beyond the end of the file\n";
    for (DWORD i = 1; i <= shown; ++i) {  // a WORD would wrap at a count of 65535
      void *rec;
      WORD rc = ddd_GetDataByIndexX(TRUE, main, linked, cat, i, &rec);
      if (rc) {
        o += "  #" + N(i) + " unreadable (" + N(rc) + ")\n";
        continue;
      }
      const DDD_HEAD *h = static_cast<const DDD_HEAD *>(rec);
      o += "  #" + N(i) + " " + kNames[cat] + " " + N(h->id) + (h->location == DDD_LOCATION_MAIN ? "" : " (linked file)") + "\n";
      Record(o, main, linked, rec);
      ddd_Free(&rec, DDD_KIND_ANY);
    }
  }
  if (linked && linked->isOpen) LinkedTables(o, main, linked);
  return o;
}

}  // namespace ddddump
