#include "jobscript.h"

#include <cstdlib>
#include <sstream>

namespace printjob {
namespace {

constexpr long kMaxCoord = 100000;  // about 4 metres at 600 dpi
constexpr size_t kMaxPages = 1000;
constexpr size_t kMaxCommands = 100000;

std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Splits on blanks; a double-quoted word may hold blanks and \" \\.
bool Words(const std::string &line, std::vector<std::string> *out, std::string *err) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    // "#RRGGBB" is a colour; any other word that starts with "#" starts a comment.
    if (line[i] == '#') {
      size_t e = line.find_first_of(" \t", i);
      std::string word = line.substr(i, e == std::string::npos ? std::string::npos : e - i);
      bool colour = word.size() == 7 && word.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
      if (!colour) break;
    }
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\' && i < line.size()) {
          w += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          w += c;
        }
      }
      if (!closed) {
        *err = "unterminated text";
        return false;
      }
      out->push_back("\"" + w);  // marked as text
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
      out->push_back(w);
    }
  }
  return true;
}

bool Number(const std::string &w, long lo, long hi, long *v) {
  if (w.empty()) return false;
  char *end = nullptr;
  long x = std::strtol(w.c_str(), &end, 10);
  if (*end || x < lo || x > hi) return false;
  *v = x;
  return true;
}

bool Color(const std::string &w, uint32_t *c) {
  if (w.size() != 7 || w[0] != '#') return false;
  char *end = nullptr;
  unsigned long v = std::strtoul(w.c_str() + 1, &end, 16);
  if (*end) return false;
  // #RRGGBB to 0x00BBGGRR
  *c = uint32_t(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
  return true;
}

// UTF-8 to UTF-16; false on a malformed sequence.
bool Utf16(const std::string &s, std::u16string *out) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 4;
    else return false;
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *out += char16_t(0xD800 + (cp >> 10));
      *out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      *out += char16_t(cp);
    }
    i += n;
  }
  return true;
}

}  // namespace

bool ParseScript(const std::string &text, Job *job, std::string *error) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  Page *page = nullptr;
  size_t commands = 0;
  auto fail = [&](const std::string &what) {
    *error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    std::vector<std::string> w;
    std::string err;
    if (!Words(line, &w, &err)) return fail(err);
    if (w.empty()) continue;
    const std::string &k = w[0];
    auto arg = [&](size_t i) -> const std::string & {
      static const std::string none;
      return i < w.size() ? w[i] : none;
    };
    auto choose = [&](std::initializer_list<std::pair<const char *, short>> opts, short *out) {
      if (w.size() != 2) return false;
      for (auto &o : opts)
        if (w[1] == o.first) {
          *out = o.second;
          return true;
        }
      return false;
    };
    if (!page) {
      if (k == "document") {
        if (w.size() != 2 || w[1][0] != '"') return fail("document takes one quoted name");
        job->document.clear();
        if (!Utf16(w[1].substr(1), &job->document) || job->document.size() > 255) return fail("bad document name");
      } else if (k == "orientation") {
        if (!choose({{"portrait", 1}, {"landscape", 2}}, &job->orientation)) return fail("orientation portrait|landscape");
      } else if (k == "paper") {
        if (!choose({{"letter", 1}, {"legal", 5}, {"a4", 9}, {"a5", 11}}, &job->paper)) return fail("paper a4|letter|legal|a5");
      } else if (k == "copies") {
        long v;
        if (w.size() != 2 || !Number(w[1], 1, 999, &v)) return fail("copies 1 to 999");
        job->copies = static_cast<short>(v);
      } else if (k == "color") {
        if (!choose({{"off", 1}, {"on", 2}}, &job->color)) return fail("color on|off");
      } else if (k == "duplex") {
        if (!choose({{"none", 1}, {"long", 2}, {"short", 3}}, &job->duplex)) return fail("duplex none|long|short");
      } else if (k == "page") {
        if (w.size() != 1) return fail("page takes nothing");
        if (job->pages.size() >= kMaxPages) return fail("too many pages");
        job->pages.emplace_back();
        page = &job->pages.back();
      } else {
        return fail("unknown setting \"" + k + "\"");
      }
      continue;
    }
    if (k == "end") {
      if (w.size() != 1) return fail("end takes nothing");
      page = nullptr;
      continue;
    }
    if (++commands > kMaxCommands) return fail("too many drawing commands");
    Command c;
    c.line = lineNo;
    auto numbers = [&](size_t from, size_t count, long lo) {
      for (size_t i = from; i < from + count; ++i) {
        long v;
        if (!Number(arg(i), lo, kMaxCoord, &v)) return false;
        c.n.push_back(static_cast<int32_t>(v));
      }
      return true;
    };
    if (k == "rect") {
      c.kind = Command::Rect;
      if (w.size() != 6 || !numbers(1, 4, 0) || !Color(w[5], &c.color)) return fail("rect X Y W H #RRGGBB");
    } else if (k == "line") {
      c.kind = Command::Line;
      if (w.size() != 7 || !numbers(1, 4, 0) || !Color(w[5], &c.color) || !numbers(6, 1, 1))
        return fail("line X1 Y1 X2 Y2 #RRGGBB WIDTH");
    } else if (k == "polygon") {
      c.kind = Command::Polygon;
      if (w.size() < 5 || (w[1] != "fill" && w[1] != "stroke") || !Color(w[2], &c.color))
        return fail("polygon fill|stroke #RRGGBB X,Y X,Y X,Y ...");
      c.fill = w[1] == "fill";
      for (size_t i = 3; i < w.size(); ++i) {
        size_t comma = w[i].find(',');
        long x, y;
        if (comma == std::string::npos || !Number(w[i].substr(0, comma), 0, kMaxCoord, &x) ||
            !Number(w[i].substr(comma + 1), 0, kMaxCoord, &y))
          return fail("a polygon point is X,Y");
        c.n.push_back(static_cast<int32_t>(x));
        c.n.push_back(static_cast<int32_t>(y));
      }
    } else if (k == "text") {
      c.kind = Command::Text;
      if (w.size() != 6 || !numbers(1, 2, 0) || !numbers(3, 1, 1) || !Color(w[4], &c.color) || w[5][0] != '"' ||
          !Utf16(w[5].substr(1), &c.text) || c.text.empty() || c.text.size() > 1000)
        return fail("text X Y SIZE #RRGGBB \"text\"");
    } else if (k == "image") {
      c.kind = Command::Image;
      if (w.size() != 5 || !numbers(1, 2, 0) || !numbers(3, 2, 1) || c.n[2] > 4000 || c.n[3] > 4000)
        return fail("image X Y W H (at most 4000 by 4000)");
    } else {
      return fail("unknown drawing command \"" + k + "\"");
    }
    page->commands.push_back(std::move(c));
  }
  if (page) return fail("the last page has no end");
  if (job->pages.empty()) {
    lineNo = 0;
    return fail("the job has no page");
  }
  return true;
}

}  // namespace printjob
