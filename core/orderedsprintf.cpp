// Positional message formatting: translations may put the arguments of a
// message in another order, so escapes name argument positions. The format
// comes from a translatable string, so the caller states what it passes and
// a format that would read anything else is refused.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/resstr.h"

namespace {

constexpr int kMaxItems = 19;
constexpr int kMaxPositions = 9;

struct Item {
  bool escape = false;
  bool percent = false;  // "%%"
  bool visible = true;
  char type = 0;         // 'd' or 's'
  int position = 0;
  std::u16string text;   // a literal run, or the escape's own text
  std::u16string out;    // what the escape prints
};

bool IsType(char16_t c) { return c == u'd' || c == u's' || c == u'D' || c == u'S'; }

std::vector<Item> Parse(const char16_t *f) {
  std::vector<Item> items;
  int argEscapes = 0;
  while (*f) {
    if (static_cast<int>(items.size()) < kMaxItems && *f == u'%') {
      Item it;
      it.escape = true;
      if (f[1] == u'%') {
        it.percent = true;
        it.text = u"%%";
        f += 2;
        items.push_back(std::move(it));
        continue;
      }
      int len = 0;
      int pos = -1;
      if (f[1] >= u'1' && f[1] <= u'9' && IsType(f[2])) {
        pos = f[1] - u'1';
        len = 3;
      } else if (IsType(f[1])) {
        pos = argEscapes;
        len = 2;
      }
      if (len) {
        char16_t t = f[len - 1];
        it.type = (t == u'd' || t == u'D') ? 'd' : 's';
        it.visible = (t == u'd' || t == u's');
        it.position = pos;
        it.text.assign(f, static_cast<size_t>(len));
        ++argEscapes;
        f += len;
        items.push_back(std::move(it));
        continue;
      }
    }
    if (items.empty() || items.back().escape) items.emplace_back();
    items.back().text += *f++;
  }
  return items;
}

}  // namespace

int OrderedVSprintf(LPWSTR dst, DWORD capacity, LPCWSTR format, const char *types, va_list args) {
  if (!dst) return -1;
  dst[0] = 0;
  if (!format) return -1;
  std::vector<Item> items = Parse(format);
  int argEscapes = 0;
  for (const Item &it : items)
    if (it.escape && !it.percent) {
      ++argEscapes;
      if (it.position >= kMaxPositions) return -1;
    }
  if (argEscapes > kMaxPositions) return -1;
  // Consume in position order; check each against what the caller passes.
  size_t next = 0;
  size_t declared = types ? strlen(types) : 0;
  for (int p = 0; p < argEscapes; ++p)
    for (Item &it : items) {
      if (!it.escape || it.percent || it.position != p) continue;
      if (next >= declared || types[next] != it.type) {
        dst[0] = 0;
        return -1;
      }
      ++next;
      if (it.type == 'd') {
        char num[16];
        snprintf(num, sizeof num, "%d", va_arg(args, int));
        for (const char *c = num; *c; ++c) it.out += static_cast<char16_t>(*c);
      } else {
        const char16_t *s = va_arg(args, const char16_t *);
        if (s) it.out = s;
      }
    }
  std::u16string res;
  for (const Item &it : items) {
    const std::u16string *piece = &it.text;
    std::u16string pct(u"%");
    if (it.percent) {
      piece = &pct;
    } else if (it.escape && it.position < argEscapes) {
      if (!it.visible) continue;
      piece = &it.out;
    }
    if (capacity && res.size() + piece->size() >= capacity) continue;
    res += *piece;
  }
  memcpy(dst, res.data(), res.size() * sizeof(char16_t));
  dst[res.size()] = 0;
  return static_cast<int>(res.size());
}

int OrderedSprintf(LPWSTR dst, DWORD capacity, LPCWSTR format, const char *types, ...) {
  va_list ap;
  va_start(ap, types);
  int n = OrderedVSprintf(dst, capacity, format, types, ap);
  va_end(ap);
  return n;
}
