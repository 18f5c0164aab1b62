// The TrueType substitution table: reading with its checks, the default from
// the model file, editing and storing.
#include "core/ttsub.h"

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "core/coreplat.h"
#include "win/winbase.h"

namespace {

using Pair = std::pair<std::u16string, std::u16string>;

constexpr DWORD kFirstBlock = 1279;  // the default starts one byte short of its 1280-byte steps
constexpr DWORD kGrowBy = 1280;

// The end (in units) of the string starting at unit i, or -1 when no NUL
// lies inside n units.
long stringEnd(const WCHAR *t, DWORD i, DWORD n) {
  for (; i < n; ++i)
    if (t[i] == 0) return static_cast<long>(i);
  return -1;
}

// Splits a table into pairs in their stored order. An empty table is valid and gives true with no
// pairs; a null or malformed one gives false.
bool parse(const TrueTypeSubstTable *table, std::vector<Pair> *out) {
  // The pointer carries no length, so the scan gets the maximum and relies on the table's own
  // closing empty string to stop it.
  DWORD size = ttsb_TrueTypeSubstTableSize(table, TTSB_MAX_BYTES);
  if (!size) return false;
  DWORD units = size / 2, i = 0;
  while (table[i]) {
    // Neither search can return -1 here, because the size check has already found both terminators
    // of each pair.
    long f = stringEnd(table, i, units), d = stringEnd(table, static_cast<DWORD>(f) + 1, units);
    out->emplace_back(std::u16string(table + i, table + f), std::u16string(table + f + 1, table + d));
    i = static_cast<DWORD>(d) + 1;
  }
  return true;
}

// The reverse of parse: packs the pairs into a new block, or returns null when they exceed the
// limit or memory runs out.
TrueTypeSubstTable *build(const std::vector<Pair> &pairs) {
  // Starts at one for the closing empty string; each pair adds its two terminators. One pair of
  // five-letter names takes 1 + 5 + 5 + 2 = 13 units, 26 bytes.
  size_t units = 1;
  for (const Pair &p : pairs) units += p.first.size() + p.second.size() + 2;
  if (units * 2 > TTSB_MAX_BYTES) return nullptr;
  auto *t = static_cast<TrueTypeSubstTable *>(corePlat_Alloc(units * 2));
  if (!t) return nullptr;
  WCHAR *p = t;
  for (const Pair &q : pairs) {
    memcpy(p, q.first.c_str(), (q.first.size() + 1) * 2);
    p += q.first.size() + 1;
    memcpy(p, q.second.c_str(), (q.second.size() + 1) * 2);
    p += q.second.size() + 1;
  }
  // The closing empty string is not written here; it is the last unit of the zero-filled block.
  return t;
}

}  // namespace

extern "C" {

// Measures up to the closing empty string and ignores bytes after it. The units "A", 0, "B", 0, 0
// give 10 bytes, and a lone zero unit gives 2.
DWORD ttsb_TrueTypeSubstTableSize(const void *bytes, DWORD available) {
  if (!bytes || available < 2) return 0;
  DWORD n = available > TTSB_MAX_BYTES ? TTSB_MAX_BYTES : available;
  DWORD units = n / 2;
  // Copies of the units read bytewise: a stored block may be odd-aligned.
  const BYTE *b = static_cast<const BYTE *>(bytes);
  auto at = [b](DWORD i) { return static_cast<WCHAR>(b[2 * i] | b[2 * i + 1] << 8); };
  DWORD i = 0;
  while (i < units) {
    if (at(i) == 0) return (i + 1) * 2;
    // Only an empty face ends the table; an empty device font is passed over as a string of no
    // characters.
    for (int s = 0; s < 2; ++s) {  // face, then device font
      while (i < units && at(i) != 0) ++i;
      // The bytes ran out before the string's terminator, so the table is damaged.
      if (i >= units) return 0;
      ++i;
    }
  }
  return 0;
}

TrueTypeSubstTable *ttsb_ReadTrueTypeSubstTable(HANDLE printer, PRNDATA_GET get) {
  DWORD total = 0;
  LPBYTE data = nullptr;
  if (!kvGetChunkedPrinterData(printer, kvPrinterRegInfoName(PRNREG_FONTSUBTABLE), &total, &data, FALSE, 0, get))
    return nullptr;
  // Odd, unterminated or oversized tables are not used: the renderer would
  // read past them.
  if (total % 2 != 0 || total > TTSB_MAX_BYTES || ttsb_TrueTypeSubstTableSize(data, total) == 0) {
    corePlat_Free(data);
    return nullptr;
  }
  // The block that was read is itself handed to the caller, who must free it.
  return reinterpret_cast<TrueTypeSubstTable *>(data);
}

TrueTypeSubstTable *ttsb_DefaultTrueTypeSubstTable(PFINFO model) {
  if (!model || !model->main) return nullptr;
  DDDFILE *main = model->main, *linked = model->linked;
  DWORD cap = kFirstBlock, used = 0;
  auto *t = static_cast<BYTE *>(corePlat_Alloc(cap));
  if (!t) return nullptr;
  // Frees only the table; a font record that is still held must be released before calling it.
  auto fail = [&]() -> TrueTypeSubstTable * {
    corePlat_Free(t);
    return nullptr;
  };
  WORD fonts = ddd_GetNumOfData(main, DDD_FONT);
  // The counter is wider than the WORD count, so the loop still ends when there are 65,535 fonts.
  for (DWORD i = 1; i <= fonts; ++i) {
    void *rec = nullptr;
    WORD rc = ddd_GetDataByIndexX(FALSE, main, linked, DDD_FONT, static_cast<WORD>(i), &rec);
    // A missing record ends the list and keeps the pairs gathered so far, while other errors
    // discard the whole table.
    if (rc == DDD_ERR_NOTFOUND) break;
    if (rc != DDD_OK || !rec) return fail();
    const auto *font = static_cast<const DDD_FONT_REC *>(rec);
    if (!font->name.str) {
      ddd_Free(&rec, DDD_KIND_ANY);
      return fail();
    }
    std::u16string device(font->name.str);
    for (WORD s = 0; s < font->substitutes.count; ++s) {
      std::u16string face(font->substitutes.strs[s].str ? font->substitutes.strs[s].str : u"");
      if (face.empty()) continue;  // an empty face would end the table early
      DWORD pair = static_cast<DWORD>((face.size() + device.size() + 2) * 2);
      // The extra 2 bytes keep room for the closing empty string after every pair.
      if (used + pair + 2 > TTSB_MAX_BYTES) {
        ddd_Free(&rec, DDD_KIND_ANY);
        return fail();
      }
      // This is a loop because one pair may need more than a single step. The old block stays in
      // `t` until the new one exists, so a failed allocation can still free it.
      while (used + pair + 2 > cap) {
        auto *g = static_cast<BYTE *>(corePlat_Alloc(cap + kGrowBy));
        if (!g) {
          ddd_Free(&rec, DDD_KIND_ANY);
          return fail();
        }
        memcpy(g, t, used);
        corePlat_Free(t);
        t = g;
        cap += kGrowBy;
      }
      memcpy(t + used, face.c_str(), (face.size() + 1) * 2);
      used += static_cast<DWORD>((face.size() + 1) * 2);
      memcpy(t + used, device.c_str(), (device.size() + 1) * 2);
      used += static_cast<DWORD>((device.size() + 1) * 2);
    }
    ddd_Free(&rec, DDD_KIND_ANY);
  }
  // Space for this was reserved with each pair. Without any substitutes the result is an empty
  // table of 2 bytes, not null.
  t[used] = t[used + 1] = 0;
  return reinterpret_cast<TrueTypeSubstTable *>(t);
}

// The result points into the table and is valid only as long as the table is. If a face occurs
// twice, the first pair wins.
LPCWSTR ttsb_FindTrueTypeSubstTable(const TrueTypeSubstTable *table, LPCWSTR face) {
  if (!face || !ttsb_TrueTypeSubstTableSize(table, TTSB_MAX_BYTES)) return nullptr;
  for (const WCHAR *p = table; *p;) {
    const WCHAR *device = p + std::char_traits<char16_t>::length(p) + 1;
    if (std::u16string_view(p) == face) return device;
    p = device + std::char_traits<char16_t>::length(device) + 1;
  }
  return nullptr;
}

TrueTypeSubstTable *ttsb_ModifyTrueTypeSubstTable(const TrueTypeSubstTable *table, LPCWSTR face, LPCWSTR device) {
  std::vector<Pair> pairs;
  // An empty face would read as the end of the table, so it is refused, as is an empty device; a
  // null device asks for removal.
  if (!face || !*face || (device && !*device) || !parse(table, &pairs)) return nullptr;
  bool found = false;
  for (size_t i = 0; i < pairs.size() && !found; ++i)
    if (pairs[i].first == face) {
      // Ends the loop after this pass, so the index is not used again once erase has shifted the
      // pairs.
      found = true;
      if (device)
        pairs[i].second = device;
      else
        pairs.erase(pairs.begin() + static_cast<long>(i));
    }
  // A new face goes to the end. Removing a face that is not listed just yields a copy.
  if (!found && device) pairs.emplace_back(face, device);
  // The input table is left as it was, so the caller has two blocks to free.
  return build(pairs);
}

void ttsb_FreeTrueTypeSubstTable(TrueTypeSubstTable *table) {
  if (table) corePlat_Free(table);
}

}  // extern "C"
