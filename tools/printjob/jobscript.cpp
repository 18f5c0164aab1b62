/*
 * Turns the text of a print-job script into a Job, line by line: a line is split into words, its
 * first word is looked up in a table, and the parser found there checks the rest and stores it.
 * Setting lines write straight into the Job, while drawing lines fill a Command of the open page.
 * A script can be checked without keeping its commands; a page remembers where its text starts, so
 * its commands can be read again later from that same text. Both passes share one routine for
 * drawing lines and so accept the same syntax.
 */
#include "jobscript.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "../common/utf8.h"

namespace printjob {
namespace {

constexpr long kMaxCoord = 100000;  // about 4 metres at 600 dpi
constexpr size_t kMaxPages = 100000;  // a long job; what the script holds is bounded by its commands
constexpr size_t kMaxCommands = 100000;

// Also strips the carriage return of a CRLF line. A blank line has no first character to find, and
// the npos test keeps substr from throwing on it.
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
      // Only its length and digits tell a colour from a comment, so the word is cut out first:
      // "#ff0000" is a colour, while "#note" or a lone "#" ends the line. A comment that opens
      // with a word like "#decade" is read as a colour. A # inside a word starts nothing, because
      // the unquoted branch below takes the whole word.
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
        // A backslash takes the next character as it stands, so \n yields the letter n. At the
        // very end of the line it is kept as a character, and the text then fails as unterminated.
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
      // The mark keeps "12" and 12 apart: the number parsers stop at the quote, and IsText looks
      // for it. An empty text is the mark alone, which is why some parsers ask for a size of at
      // least 2.
      out->push_back("\"" + w);  // marked as text
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
      out->push_back(w);
    }
  }
  return true;
}

// Decimal only. strtol reads an empty word as 0 with nothing left over, hence the first test. An
// overflow comes back as LONG_MAX or LONG_MIN, which the range refuses as long as lo and hi lie
// inside those limits. *v is untouched on failure.
bool Number(const std::string &w, long lo, long hi, long *v) {
  if (w.empty()) return false;
  char *end = nullptr;
  long x = std::strtol(w.c_str(), &end, 10);
  if (*end || x < lo || x > hi) return false;
  *v = x;
  return true;
}

// Red ends up in the low byte: #FF8000 is read as 0xFF8000 and stored as 0x000080FF.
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
  // The result is appended to *out, and the loop relies on Utf8Next to move i forward.
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    if (!Utf8Next(s, &i, &cp)) return false;
    // Beyond U+FFFF a character becomes a surrogate pair and counts as two in the callers' length
    // limits: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *out += char16_t(0xD800 + (cp >> 10));
      *out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      *out += char16_t(cp);
    }
  }
  return true;
}

// What a line's parser sees. A parser returns false to fail with its
// kind's usage text, or sets `error` for a message of its own.
struct Ctx {
  // A reference to the caller's words, so a Ctx must not outlive the line it was made for.
  const std::vector<std::string> &w;
  Job *job;
  // Null for setting lines, so only parsers listed as kOnPage may call numbers().
  Command *cmd;  // drawing commands fill it
  int lineNo;
  std::string error;
  // ParseResetDc leaves its result in these two fields; ParseScript copies them out, since this
  // Ctx is gone when the next page line comes.
  bool resetPending = false;
  short resetOrientation = 0;
  // A word past the end reads as empty, and Number refuses an empty word, so numbers() fails on a
  // short line instead of reading outside the vector.
  const std::string &arg(size_t i) const {
    static const std::string none;
    return i < w.size() ? w[i] : none;
  }
  // For lines made of one keyword and one choice. *out changes only on a match, and a quoted
  // choice does not match because its mark is still in front.
  bool choose(std::initializer_list<std::pair<const char *, short>> opts, short *out) const {
    if (w.size() != 2) return false;
    for (auto &o : opts)
      if (w[1] == o.first) {
        *out = o.second;
        return true;
      }
    return false;
  }
  // count numbers from word `from` on, each from lo to the coordinate limit.
  bool numbers(size_t from, size_t count, long lo) {
    // Values are appended to cmd->n, so the order of a parser's calls fixes where each value sits.
    // A failure part-way leaves the earlier ones behind; the whole command is then dropped.
    for (size_t i = from; i < from + count; ++i) {
      long v;
      if (!Number(arg(i), lo, kMaxCoord, &v)) return false;
      cmd->n.push_back(static_cast<int32_t>(v));
    }
    return true;
  }
};

bool IsText(const std::string &w) { return !w.empty() && w[0] == '"'; }

// A number as C writes it: decimal, 0x hexadecimal, a sign.
bool AnyNumber(const std::string &w, int64_t lo, int64_t hi, int64_t *v) {
  if (w.empty()) return false;
  char *end = nullptr;
  // strtoll sets errno on overflow but does not reset it on success, so it is cleared first. Base
  // 0 also makes a leading zero octal: 010 is 8.
  errno = 0;
  long long x = std::strtoll(w.c_str(), &end, 0);
  if (*end || errno || x < lo || x > hi) return false;
  *v = x;
  return true;
}

bool ParseDevmode(Ctx &c) {
  if (c.w.size() != 2 || !IsText(c.w[1]) || c.w[1].size() < 2) return false;
  c.job->devmodeFile = c.w[1].substr(1);
  return true;
}

bool ParseDocument(Ctx &c) {
  if (c.w.size() != 2 || !IsText(c.w[1])) return false;
  // Utf16 appends, so without this a second document line would extend the first name instead of
  // replacing it.
  c.job->document.clear();
  if (!Utf16(c.w[1].substr(1), &c.job->document) || c.job->document.size() > 255) {
    c.error = "bad document name";
    return false;
  }
  return true;
}

bool ParseDriver(Ctx &c) {
  short ps = 0;
  if (!c.choose({{"pclxl", 0}, {"postscript", 1}}, &ps)) return false;
  c.job->postscript = ps == 1;
  return true;
}

bool ParsePrinter(Ctx &c) {
  short fax = 0;
  if (!c.choose({{"c550", 0}, {"fax", 1}}, &fax)) return false;
  c.job->fax = fax == 1;
  return true;
}

// The send list holds at most 86 destinations; a number goes into a
// 128-character code string with its prefix and codes.
bool ParseFax(Ctx &c) {
  if ((c.w.size() != 2 && c.w.size() != 3) || !IsText(c.w[1]) || (c.w.size() == 3 && !IsText(c.w[2]))) return false;
  // Tested before the new entry is added: the 86th fax line passes, the 87th fails.
  if (c.job->destinations.size() >= 86) {
    c.error = "at most 86 fax destinations";
    return false;
  }
  FaxDestination d;
  d.line = c.lineNo;
  // The limit of 40 counts blanks and signs as well as digits.
  if (!Utf16(c.w[1].substr(1), &d.number) || d.number.empty() || d.number.size() > 40 ||
      d.number.find_first_not_of(u"0123456789*#-+ ") != std::u16string::npos) {
    c.error = "a fax number is 1 to 40 digits (and * # - + blanks)";
    return false;
  }
  if (c.w.size() == 3 && (!Utf16(c.w[2].substr(1), &d.name) || d.name.size() > 31)) {
    c.error = "a recipient name has at most 31 characters";
    return false;
  }
  c.job->destinations.push_back(std::move(d));
  return true;
}

bool ParseDialog(Ctx &c) {
  DialogAction a;
  a.line = c.lineNo;
  long id = 0, index = 0;
  // All three actions carry the control ID in word 2, so it is checked once here, after the size
  // test that makes reading w[2] valid.
  if (c.w.size() < 3 || !Number(c.w[2], 1, 0xFFFF, &id)) return false;
  a.control = int(id);
  if (c.w[1] == "click" && c.w.size() == 3) {
    a.kind = DialogAction::Click;
  } else if (c.w[1] == "type" && c.w.size() == 4 && IsText(c.w[3])) {
    a.kind = DialogAction::Type;
    // An empty text is accepted here, unlike in the drawing commands.
    if (!Utf16(c.w[3].substr(1), &a.text) || a.text.size() > 1000) return false;
  } else if (c.w[1] == "select" && c.w.size() == 4 && Number(c.w[3], 0, 0xFFFF, &index)) {
    a.kind = DialogAction::Select;
    a.index = int(index);
  } else {
    return false;
  }
  c.job->dialog.push_back(std::move(a));
  return true;
}

bool ParseOrientation(Ctx &c) { return c.choose({{"portrait", 1}, {"landscape", 2}}, &c.job->orientation); }
bool ParsePaper(Ctx &c) { return c.choose({{"letter", 1}, {"legal", 5}, {"a4", 9}, {"a5", 11}}, &c.job->paper); }
// The driver prints by its colour mode (0x010E: 2 colour, 1 black and
// white) and reports dmColor from its colour output (0x0159: 1 gray), so
// the public field alone would change nothing.
bool ParseColor(Ctx &c) {
  if (!c.choose({{"off", 1}, {"on", 2}}, &c.job->color)) return false;
  const bool mono = c.job->color == 1;
  // "color off" adds 0x010E = 1 and 0x0159 = 1; "color on" adds 0x010E = 2 and 0x0159 = 0. Both
  // carry this line's number, like settings from a set line.
  for (auto [id, value] : {std::pair<uint16_t, int64_t>{0x010E, mono ? 1 : 2}, {0x0159, mono ? 1 : 0}}) {
    Setting s;
    s.id = id;
    s.number = value;
    s.line = c.lineNo;
    c.job->settings.push_back(s);
  }
  return true;
}
bool ParseDuplex(Ctx &c) { return c.choose({{"none", 1}, {"long", 2}, {"short", 3}}, &c.job->duplex); }

bool ParseFault(Ctx &c) {
  if (c.w.size() != 2 || !IsText(c.w[1]) || c.w[1].size() < 2) return false;
  // Stored without a check of its content. Words has already resolved the escapes, so a backslash
  // meant for the fault line itself must be written twice.
  c.job->faults.push_back(c.w[1].substr(1));
  return true;
}

// The limit of 31 leaves room for the terminating null in the 32 characters of a LOGFONT face
// name.
bool ParseSubstitute(Ctx &c) {
  if (c.w.size() != 3 || !IsText(c.w[1]) || !IsText(c.w[2])) return false;
  std::u16string face, device;
  // One face name of a LOGFONT each.
  if (!Utf16(c.w[1].substr(1), &face) || !Utf16(c.w[2].substr(1), &device) || face.empty() || device.empty() ||
      face.size() > 31 || device.size() > 31) {
    c.error = "substitute takes two names of 1 to 31 characters";
    return false;
  }
  c.job->substitutes.emplace_back(face, device);
  return true;
}

bool ParseMargins(Ctx &c) {
  if (c.w.size() != 5) return false;
  for (size_t i = 0; i < 4; ++i) {
    long v;
    if (!Number(c.w[i + 1], 0, 1000, &v)) return false;
    c.job->margins[i] = static_cast<int32_t>(v);
  }
  // Beyond the four values, the job is marked as having its own margins and setting 0x0183 is
  // added with value 1 to the list that set lines fill.
  c.job->ownMargins = true;
  Setting s;
  s.id = 0x0183;
  s.number = 1;
  s.line = c.lineNo;
  c.job->settings.push_back(s);
  return true;
}

bool ParseCopies(Ctx &c) {
  long v;
  if (c.w.size() != 2 || !Number(c.w[1], 1, 999, &v)) return false;
  c.job->copies = static_cast<short>(v);
  return true;
}

bool ParseSet(Ctx &c) {
  if (c.w.size() != 3) return false;
  Setting s;
  s.line = c.lineNo;
  int64_t id;
  // A quoted first word is taken as a name, an unquoted one only if it is no number from 0 to
  // 0xFFFF. So 0x10 is ID 16, while 70000 is out of range and becomes the name "70000".
  if (IsText(c.w[1]) || !AnyNumber(c.w[1], 0, 0xFFFF, &id)) {
    std::string name = IsText(c.w[1]) ? c.w[1].substr(1) : c.w[1];
    if (name.empty() || !Utf16(name, &s.name) || s.name.size() > 255) return false;
  } else {
    // An unquoted 0 fails outright and is not tried as a name; a quoted "0" is a name.
    if (id == 0) return false;
    s.id = static_cast<uint16_t>(id);
  }
  // The number range runs from INT32_MIN to UINT32_MAX, so both -1 and 0xFFFFFFFF are accepted;
  // they stay different values in the 64-bit number.
  if (IsText(c.w[2])) {
    s.isText = true;
    if (!Utf16(c.w[2].substr(1), &s.text) || s.text.size() > 1000) return false;
  } else if (!AnyNumber(c.w[2], INT32_MIN, UINT32_MAX, &s.number)) {
    return false;
  }
  c.job->settings.push_back(std::move(s));
  return true;
}

// Leaves X, Y, W, H in n. The lower limit of 0 also lets an empty rectangle through.
bool ParseRect(Ctx &c) {
  c.cmd->kind = Command::Rect;
  return c.w.size() == 6 && c.numbers(1, 4, 0) && Color(c.w[5], &c.cmd->color);
}

// The width stands after the colour and is read last, so n is X1, Y1, X2, Y2, width, with a width
// of at least 1.
bool ParseLine(Ctx &c) {
  c.cmd->kind = Command::Line;
  return c.w.size() == 7 && c.numbers(1, 4, 0) && Color(c.w[5], &c.cmd->color) && c.numbers(6, 1, 1);
}

// Points X,Y from word `from` to the end.
bool Points(Ctx &c, size_t from) {
  for (size_t i = from; i < c.w.size(); ++i) {
    // Splits at the first comma: "10,20" adds 10 and 20 to n. "1,2,3" fails because "2,3" is no
    // number, and ",5" because its first half is empty.
    size_t comma = c.w[i].find(',');
    long x, y;
    if (comma == std::string::npos || !Number(c.w[i].substr(0, comma), 0, kMaxCoord, &x) ||
        !Number(c.w[i].substr(comma + 1), 0, kMaxCoord, &y)) {
      c.error = "a point is X,Y";
      return false;
    }
    c.cmd->n.push_back(static_cast<int32_t>(x));
    c.cmd->n.push_back(static_cast<int32_t>(y));
  }
  return true;
}

bool ParsePolygon(Ctx &c) {
  c.cmd->kind = Command::Polygon;
  if (c.w.size() < 5 || (c.w[1] != "fill" && c.w[1] != "stroke") || !Color(c.w[2], &c.cmd->color)) return false;
  c.cmd->fill = c.w[1] == "fill";
  return Points(c, 3);
}

// Keyword, colour, width and start point make four words, and each segment adds three: 7 words are
// one curve, 10 are two, 8 are refused. n holds the width first, then the coordinates, so one
// segment gives 9 numbers.
bool ParseBezier(Ctx &c) {
  c.cmd->kind = Command::Bezier;
  // A start point and three points per segment.
  return c.w.size() >= 7 && (c.w.size() - 4) % 3 == 0 && Color(c.w[1], &c.cmd->color) && c.numbers(2, 1, 1) &&
         Points(c, 3);
}

bool QuotedText(const std::string &w, std::u16string *out) {
  return IsText(w) && Utf16(w.substr(1), out) && !out->empty() && out->size() <= 1000;
}

bool ParseText(Ctx &c) {
  Command &k = *c.cmd;
  k.kind = Command::Text;
  if (c.w.size() < 6 || !c.numbers(1, 2, 0) || !c.numbers(3, 1, 1) || !Color(c.w[4], &k.color) ||
      !QuotedText(c.w[5], &k.text))
    return false;
  // Options may come in any order. A branch that takes a value also steps i past it, and the i + 1
  // test sends an option without its value to the usage error.
  for (size_t i = 6; i < c.w.size(); ++i) {
    long v;
    if (c.w[i] == "face" && i + 1 < c.w.size() && IsText(c.w[i + 1])) {
      if (!Utf16(c.w[++i].substr(1), &k.face) || k.face.empty() || k.face.size() > 31) return false;
    } else if (c.w[i] == "angle" && i + 1 < c.w.size() && Number(c.w[i + 1], 0, 359, &v)) {
      k.angle = static_cast<int>(v);
      ++i;
    } else if (c.w[i] == "bold") {
      k.bold = true;
    } else if (c.w[i] == "italic") {
      k.italic = true;
    } else {
      return false;
    }
  }
  return true;
}

// n is X, Y, SIZE, FACE. The order of the terms matters: n[3] exists only once the call for word 5
// has succeeded.
bool ParseDevText(Ctx &c) {
  c.cmd->kind = Command::DevText;
  return c.w.size() == 7 && c.numbers(1, 2, 0) && c.numbers(3, 1, 1) && Color(c.w[4], &c.cmd->color) &&
         c.numbers(5, 1, 1) && c.cmd->n[3] <= 100 && QuotedText(c.w[6], &c.cmd->text);
}

bool ParseImage(Ctx &c) {
  Command &k = *c.cmd;
  k.kind = Command::Image;
  // numbers() allows up to kMaxCoord, so the tighter limit on width and height is tested
  // separately, after both calls have filled n[2] and n[3].
  if (c.w.size() < 5 || !c.numbers(1, 2, 0) || !c.numbers(3, 2, 1) || k.n[2] > 4000 || k.n[3] > 4000) return false;
  for (size_t i = 5; i < c.w.size(); ++i) {
    long a, b;
    if (c.w[i] == "bits" && i + 1 < c.w.size() && Number(c.w[i + 1], 1, 24, &a) && (a == 1 || a == 8 || a == 24)) {
      k.bits = static_cast<int>(a);
      ++i;
    } else if (c.w[i] == "to" && i + 2 < c.w.size() && Number(c.w[i + 1], 1, 20000, &a) &&
               Number(c.w[i + 2], 1, 20000, &b)) {
      k.destWidth = static_cast<int32_t>(a);
      k.destHeight = static_cast<int32_t>(b);
      i += 2;
    } else if (c.w[i] == "mirror") {
      k.mirror = true;
    } else {
      return false;
    }
  }
  return true;
}

bool ParseClip(Ctx &c) {
  c.cmd->kind = Command::Clip;
  // "clip none" leaves n empty, which tells it from a rectangle with its four numbers.
  if (c.w.size() == 2 && c.w[1] == "none") return true;
  return c.w.size() == 5 && c.numbers(1, 2, 0) && c.numbers(3, 2, 1);
}

bool ParseJpeg(Ctx &c) {
  Command &k = *c.cmd;
  k.kind = Command::Jpeg;
  if (c.w.size() < 5 || !c.numbers(1, 2, 0) || !c.numbers(3, 2, 8) || k.n[2] > 2000 || k.n[3] > 2000) return false;
  for (size_t i = 5; i < c.w.size(); ++i) {
    long v;
    if (c.w[i] == "parts" && i + 1 < c.w.size() && Number(c.w[i + 1], 1, 16, &v)) {
      k.parts = static_cast<int>(v);
      ++i;
    } else if (c.w[i] == "interrupted") {
      k.interrupted = true;
    } else {
      return false;
    }
  }
  // Tested after the loop so that "interrupted" may stand before or after "parts": an interrupted
  // image needs at least two parts.
  return !k.interrupted || k.parts > 1;
}

// ResetDC before the next page: the parser keeps it until that page starts.
bool ParseResetDc(Ctx &c) {
  if (c.w.size() > 2) return false;
  // 0 means that the line named no orientation.
  short orientation = 0;
  if (c.w.size() == 2 && !c.choose({{"portrait", 1}, {"landscape", 2}}, &orientation)) return false;
  if (c.job->pages.empty()) {
    c.error = "resetdc stands between pages";
    return false;
  }
  c.resetPending = true;
  c.resetOrientation = orientation;
  return true;
}

// Every kind of line: where it may stand, its parser, its usage. "page"
// and "end" are the parser's own.
enum Place { kSetup, kOnPage };
// usage doubles as the error message when parse returns false without setting Ctx::error.
struct LineKind {
  const char *word;
  Place place;
  bool (*parse)(Ctx &);
  const char *usage;
};
// Lookups walk the whole table without stopping, so each word may occur only once; of two equal
// entries the last would win. resetdc is listed as kSetup because it stands between pages.
constexpr LineKind kLineKinds[] = {
    {"driver", kSetup, ParseDriver, "driver pclxl|postscript"},
    {"printer", kSetup, ParsePrinter, "printer c550|fax"},
    {"fax", kSetup, ParseFax, "fax \"NUMBER\" [\"NAME\"]"},
    {"dialog", kSetup, ParseDialog, "dialog type ID \"text\" | dialog click ID | dialog select ID INDEX"},
    {"document", kSetup, ParseDocument, "document takes one quoted name"},
    {"devmode", kSetup, ParseDevmode, "devmode \"FILE\" (a DEVMODE a property sheet handed back)"},
    {"orientation", kSetup, ParseOrientation, "orientation portrait|landscape"},
    {"paper", kSetup, ParsePaper, "paper a4|letter|legal|a5"},
    {"copies", kSetup, ParseCopies, "copies 1 to 999"},
    {"color", kSetup, ParseColor, "color on|off"},
    {"duplex", kSetup, ParseDuplex, "duplex none|long|short"},
    {"fault", kSetup, ParseFault, "fault \"LINE\" (a line of the printer's fault script)"},
    {"substitute", kSetup, ParseSubstitute, "substitute \"TrueType face\" \"device font\""},
    {"margins", kSetup, ParseMargins, "margins LEFT TOP RIGHT BOTTOM (0 to 1000 tenths of a millimetre)"},
    {"set", kSetup, ParseSet, "set ID|NAME NUMBER|\"text\" (ID 1 to 0xFFFF)"},
    {"rect", kOnPage, ParseRect, "rect X Y W H #RRGGBB"},
    {"line", kOnPage, ParseLine, "line X1 Y1 X2 Y2 #RRGGBB WIDTH"},
    {"polygon", kOnPage, ParsePolygon, "polygon fill|stroke #RRGGBB X,Y X,Y X,Y ..."},
    {"resetdc", kSetup, ParseResetDc, "resetdc [portrait|landscape]"},
    {"text", kOnPage, ParseText, "text X Y SIZE #RRGGBB \"text\" [face \"Name\"] [angle DEG] [bold] [italic]"},
    {"devtext", kOnPage, ParseDevText, "devtext X Y SIZE #RRGGBB FACE \"text\""},
    {"image", kOnPage, ParseImage, "image X Y W H [bits 1|8|24] [to DW DH] [mirror] (at most 4000 by 4000)"},
    {"bezier", kOnPage, ParseBezier, "bezier #RRGGBB WIDTH X,Y X,Y X,Y X,Y ..."},
    {"clip", kOnPage, ParseClip, "clip X Y W H | clip none"},
    {"jpeg", kOnPage, ParseJpeg, "jpeg X Y W H [parts N] [interrupted] (8 to 2000 pixels a side)"},
};

}  // namespace

namespace {

// One drawing line of a page into *out; false with the message.
bool ParseDrawing(const std::vector<std::string> &w, int lineNo, Job *job, Command *out, std::string *error) {
  // w must hold at least one word; both callers skip empty lines first.
  const LineKind *kind = nullptr;
  for (const LineKind &lk : kLineKinds)
    if (w[0] == lk.word) kind = &lk;
  if (!kind) {
    *error = "unknown drawing command \"" + w[0] + "\"";
    return false;
  }
  if (kind->place != kOnPage) {
    *error = "\"" + w[0] + "\" stands inside a page";
    return false;
  }
  out->line = lineNo;
  // The kOnPage parsers do not touch job, which lets ReadPageCommands pass an empty one. A new
  // drawing parser that used it would break that second pass.
  Ctx ctx{w, job, out, lineNo, {}};
  if (kind->parse(ctx)) return true;
  *error = ctx.error.empty() ? kind->usage : ctx.error;
  return false;
}

}  // namespace

// *job is neither cleared first nor rolled back: pages and settings are appended, and after a
// failure those of the earlier lines remain.
bool ParseScript(const std::string &text, Job *job, std::string *error, bool keepCommands) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  // Points into job->pages while a page is open and is null otherwise. It stays valid because the
  // vector grows only at a page line, which is refused until "end" has reset this pointer.
  Page *page = nullptr;
  // Counts over all pages together, and also when the commands are not kept.
  size_t commands = 0;
  bool resetPending = false;
  short resetOrientation = 0;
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
    if (k == "page" || k == "end") {
      if (w.size() != 1) return fail(k + " takes nothing");
      // "page" needs no open page and "end" needs one; the comparison is true exactly in the two
      // wrong cases.
      if ((k == "page") != (page == nullptr)) return fail(k == "page" ? "a page inside a page" : "end without page");
      if (k == "end") {
        page = nullptr;
        continue;
      }
      if (job->pages.size() >= kMaxPages) return fail("too many pages");
      job->pages.emplace_back();
      page = &job->pages.back();
      page->resetBefore = resetPending;
      // The variable keeps its value after this page, so a page's resetOrientation has meaning
      // only when its resetBefore is set.
      page->resetOrientation = resetOrientation;
      page->lineNo = lineNo;
      // getline has consumed the newline, so tellg is the start of the next line: 5 for a text
      // that begins "page\n". When the page line ends the text without a newline, tellg would give
      // -1, hence the eof case.
      page->textAt = in.eof() ? text.size() : size_t(in.tellg());
      resetPending = false;
      continue;
    }
    if (page) {
      Command c;
      if (!ParseDrawing(w, lineNo, job, &c, &err)) return fail(err);
      if (++commands > kMaxCommands) return fail("too many drawing commands");
      // The command was parsed in full either way, so errors show up here even when the commands
      // are left for ReadPageCommands.
      if (keepCommands) page->commands.push_back(std::move(c));
      continue;
    }
    // Setting lines are also taken between pages; they still change the one Job, not just the
    // pages that follow.
    const LineKind *kind = nullptr;
    for (const LineKind &lk : kLineKinds)
      if (k == lk.word) kind = &lk;
    if (!kind) return fail("unknown setting \"" + k + "\"");
    if (kind->place == kOnPage) return fail("\"" + k + "\" stands before the first page");
    Ctx ctx{w, job, nullptr, lineNo, {}};
    if (!kind->parse(ctx)) return fail(ctx.error.empty() ? kind->usage : ctx.error);
    // A second resetdc before the same page replaces the first, orientation included: "resetdc
    // landscape" followed by a plain "resetdc" leaves 0.
    if (ctx.resetPending) {
      resetPending = true;
      resetOrientation = ctx.resetOrientation;
    }
  }
  if (page) return fail("the last page has no end");
  if (resetPending) return fail("resetdc after the last page");
  if (job->pages.empty()) {
    lineNo = 0;
    return fail("the job has no page");
  }
  return true;
}

// text must be the one ParseScript read, since textAt is an offset into it. On failure *out keeps
// the commands read before the bad line.
bool ReadPageCommands(const std::string &text, const Page &page, std::vector<Command> *out, std::string *error) {
  out->clear();
  // An offset equal to the size is let through: the loop then reads nothing and the missing end is
  // reported.
  if (page.textAt > text.size()) {
    *error = "the page lies beyond the script";
    return false;
  }
  std::string err;
  Job unused;
  size_t at = page.textAt;
  // The count advances in the loop header, so blank and comment lines are counted too and errors
  // carry the same line numbers as in ParseScript.
  for (int lineNo = page.lineNo + 1; at < text.size(); ++lineNo) {
    size_t nl = text.find('\n', at);
    std::string raw = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? text.size() : nl + 1;
    std::vector<std::string> w;
    if (!Words(Trim(raw), &w, &err)) {
      *error = "line " + std::to_string(lineNo) + ": " + err;
      return false;
    }
    if (w.empty()) continue;
    // Words after "end" are not looked at here; ParseScript refuses such a line.
    if (w[0] == "end") return true;
    Command c;
    if (!ParseDrawing(w, lineNo, &unused, &c, &err)) {
      *error = "line " + std::to_string(lineNo) + ": " + err;
      return false;
    }
    out->push_back(std::move(c));
  }
  *error = "line " + std::to_string(page.lineNo) + ": the page has no end";
  return false;
}

}  // namespace printjob
