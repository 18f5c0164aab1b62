/*
 * Turns the text of a PPD into a Ppd in one pass and looks up features and options in the result.
 * ParsePpd cuts the text into entries of keyword, option and value, and remembers which OpenUI
 * block it is in, so that option lines are added to the right feature. The first structural error
 * ends the parse with a message, and the output may then be partly filled, so a caller should use
 * it only after true.
 */
#include "ppd.h"

#include <cstdlib>
#include <cstring>

namespace pscore {

// Names are compared exactly, including case, and the first match wins. The pointer leads into
// this feature's own list and is good only while that list is unchanged.
const PpdOption *PpdFeature::Find(const std::string &option) const {
  for (const PpdOption &o : options)
    if (o.name == option) return &o;
  return nullptr;
}

const PpdFeature *Ppd::Find(const std::string &keyword) const {
  for (const PpdFeature &f : features)
    if (f.keyword == keyword) return &f;
  return nullptr;
}

namespace {

// One main-keyword entry: *Keyword Option/Translation: Value
struct Entry {
  std::string keyword, option, value;
};

bool ParseBox(const std::string &v, PpdBox *b) {
  char *end = nullptr;
  const char *p = v.c_str();
  double n[4];
  for (double &x : n) {
    x = std::strtod(p, &end);
    // strtod leaves end at its start when it finds no number, which is how a box with fewer than
    // four is noticed. Text after the fourth is ignored.
    if (end == p) return false;
    p = end;
  }
  *b = {n[0], n[1], n[2], n[3]};
  return true;
}

}  // namespace

bool ParsePpd(const char *text, size_t size, Ppd *out, std::string *error) {
  *out = Ppd();
  size_t pos = 0;
  int line = 0;
  // Points into out->features while a block is open. A feature is appended only when this is null,
  // so the append cannot move the one it points to.
  PpdFeature *open = nullptr;
  bool installableGroup = false;
  auto fail = [&](const char *what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  while (pos < size) {
    size_t eol = pos;
    while (eol < size && text[eol] != '\n' && text[eol] != '\r') ++eol;
    std::string l(text + pos, eol - pos);
    ++line;
    pos = eol;
    // Steps over the line end, taking a carriage return and the line feed after it as one.
    while (pos < size && (text[pos] == '\n' || text[pos] == '\r')) {
      if (text[pos] == '\n') {
        ++pos;
        break;
      }
      ++pos;
    }
    // Lines that do not start with a star, and "*%" comments, carry no entry.
    if (l.size() < 2 || l[0] != '*' || l[1] == '%') continue;
    size_t colon = l.find(':');
    std::string head = colon == std::string::npos ? l.substr(1) : l.substr(1, colon - 1);
    std::string value = colon == std::string::npos ? std::string() : l.substr(colon + 1);
    while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.erase(0, 1);
    // A quoted value may run over several lines up to its closing quote.
    if (!value.empty() && value[0] == '"') {
      std::string v = value.substr(1);
      size_t q = v.find('"');
      while (q == std::string::npos) {
        if (pos >= size) return fail("a quoted value is not closed");
        size_t e = pos;
        while (e < size && text[e] != '\n' && text[e] != '\r') ++e;
        v += "\n";
        v.append(text + pos, e - pos);
        ++line;
        pos = e;
        if (pos < size && text[pos] == '\r') ++pos;
        if (pos < size && text[pos] == '\n') ++pos;
        q = v.find('"');
      }
      // What follows the closing quote on its line is dropped.
      value = v.substr(0, q);
    }
    Entry e;
    // For "*PageSize A4/A4 paper: ..." the head splits into keyword "PageSize" and option "A4";
    // the translation after the slash is cut off.
    size_t sp = head.find_first_of(" \t");
    e.keyword = head.substr(0, sp);
    if (sp != std::string::npos) {
      e.option = head.substr(sp + 1);
      size_t slash = e.option.find('/');
      if (slash != std::string::npos) e.option.resize(slash);
      while (!e.option.empty() && (e.option.back() == ' ' || e.option.back() == '\t')) e.option.pop_back();
    }
    e.value = value;
    if (e.keyword == "OpenGroup") {
      // Only the start is compared, as a translation may follow the group's name.
      installableGroup = value.rfind("InstallableOptions", 0) == 0;
    } else if (e.keyword == "CloseGroup") {
      installableGroup = false;
    } else if (e.keyword == "OpenUI") {
      if (open) return fail("OpenUI inside another");
      std::string k = e.option;
      if (k.empty() || k[0] != '*') return fail("OpenUI without a keyword");
      out->features.push_back(PpdFeature());
      open = &out->features.back();
      // "*OpenUI *PageSize/Media Size: PickOne" arrives with option "*PageSize" and is stored
      // without its star.
      open->keyword = k.substr(1);
      open->installable = installableGroup;
    } else if (e.keyword == "CloseUI") {
      if (!open) return fail("CloseUI without OpenUI");
      open = nullptr;
    } else if (e.keyword == "Product") {
      out->product = e.value;
    } else if (e.keyword == "NickName") {
      out->nickName = e.value;
    } else if (e.keyword == "LanguageLevel") {
      out->languageLevel = std::atoi(e.value.c_str());
    } else if (e.keyword == "ImageableArea" || e.keyword == "PaperDimension") {
      PpdBox b;
      if (e.keyword == "ImageableArea") {
        if (!ParseBox(e.value, &b)) return fail("ImageableArea needs four numbers");
        out->imageable[e.option] = b;
      } else {
        char *end = nullptr;
        b.urx = std::strtod(e.value.c_str(), &end);
        // The second number is read from where the first ended. With "595" alone it comes out as
        // 0, and the test below refuses the entry.
        b.ury = std::strtod(end, nullptr);
        if (b.urx <= 0 || b.ury <= 0) return fail("PaperDimension needs a width and a height");
        out->dimension[e.option] = b;
      }
    } else if (e.keyword.rfind("Default", 0) == 0 && e.option.empty()) {
      std::string k = e.keyword.substr(7);
      for (PpdFeature &f : out->features)
        if (f.keyword == k) f.defaultOption = e.value;
      if (open && open->keyword == k) open->defaultOption = e.value;
    } else if (open && e.keyword == open->keyword && !e.option.empty()) {
      open->options.push_back({e.option, e.value});
    }
  }
  // A block still open at the end is an error, so a text cut off inside one is refused.
  if (open) return fail("OpenUI not closed");
  return true;
}

}  // namespace pscore
