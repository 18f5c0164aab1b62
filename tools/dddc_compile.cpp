// The model-file compiler: a readable model description in, the model
// file and its linked file out, byte for byte as the reader expects them.
#include <math.h>
#include <string.h>

#include <map>

#include "common/utf8.h"
#include "tools/dddc.h"
#include "tools/readfile.h"

namespace dddc {
namespace {

using Bytes = std::vector<unsigned char>;

// Carries a finished message from any depth of parsing or layout up to Compile, which turns it
// into false and *error. The parsing methods can therefore return plain values.
struct Error {
  std::string msg;
};

// ---- tokens -------------------------------------------------------------------

struct Tok {
  // End is the default, so a fresh Tok already stands for the end of the source.
  enum Kind { End, Num, Str, Hex, Word, Punct } kind = End;
  std::string text;  // word, punctuation, string contents, hex bytes
  // A whole number fills both num and real; one with a point fills real and leaves num at 0.
  long long num = 0;
  double real = 0;
  bool isReal = false;
  int line = 0;
};

// Splits the source with one token of lookahead: cur_ is already read and p_ stands behind it. The
// constructor reads the first token, so Peek works at once and a bad first token throws from
// there. At the end of the source, Take keeps returning End.
class Lexer {
 public:
  explicit Lexer(const std::string &s) : s_(s) { Next(); }
  const Tok &Peek() const { return cur_; }
  Tok Take() {
    Tok t = cur_;
    Next();
    return t;
  }
  // Names the line of the lookahead token, which after a Take is the one behind the token just
  // taken. It does not return, so a method with a result may end in a call to it.
  [[noreturn]] void Fail(const std::string &m) const { throw Error{"line " + std::to_string(cur_.line) + ": " + m}; }

 private:
  void Next() {
    for (;;) {
      while (p_ < s_.size() && isspace(static_cast<unsigned char>(s_[p_]))) {
        if (s_[p_] == '\n') ++line_;
        ++p_;
      }
      if (p_ < s_.size() && s_[p_] == '#') {
        while (p_ < s_.size() && s_[p_] != '\n') ++p_;
        continue;
      }
      break;
    }
    cur_ = Tok{};
    // Set before the token is read, so a string that runs over several lines belongs to the line
    // it starts on.
    cur_.line = line_;
    if (p_ >= s_.size()) return;
    char c = s_[p_];
    if (c == '"') {
      cur_.kind = Tok::Str;
      cur_.text = Quoted();
    } else if (isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '+') && p_ + 1 < s_.size() && isdigit(static_cast<unsigned char>(s_[p_ + 1])))) {
      size_t start = p_;
      // The first character may be a sign, which the loop below would not accept.
      ++p_;
      while (p_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.')) ++p_;
      std::string t = s_.substr(start, p_ - start);
      cur_.kind = Tok::Num;
      cur_.text = t;
      char *end = nullptr;
      if (t.find('.') != std::string::npos) {
        cur_.isReal = true;
        cur_.real = strtod(t.c_str(), &end);
      } else {
        // Base 0 lets the prefix decide: 0x1F is 31 and 010 is octal 8. The token holds all
        // letters and digits that follow, so for 12abc the conversion stops at the a and the check
        // below refuses it.
        cur_.num = strtoll(t.c_str(), &end, 0);
        cur_.real = static_cast<double>(cur_.num);
      }
      if (!end || *end) throw Error{"line " + std::to_string(line_) + ": bad number " + t};
    } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = p_;
      while (p_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_')) ++p_;
      cur_.text = s_.substr(start, p_ - start);
      cur_.kind = Tok::Word;
      // Only a quote directly behind the word makes it hex data. Characters that are not hex
      // digits are skipped, so hex"DE AD" and hex"DEAD" give the same two bytes, and an odd number
      // of digits is refused.
      if (cur_.text == "hex" && p_ < s_.size() && s_[p_] == '"') {
        cur_.kind = Tok::Hex;
        std::string h = Quoted(), bytes;
        std::string digits;
        for (char d : h)
          if (isxdigit(static_cast<unsigned char>(d))) digits += d;
        if (digits.size() % 2) throw Error{"line " + std::to_string(line_) + ": odd hex digits"};
        for (size_t i = 0; i < digits.size(); i += 2)
          bytes += static_cast<char>(strtol(digits.substr(i, 2).c_str(), nullptr, 16));
        cur_.text = bytes;
      }
    } else {
      cur_.kind = Tok::Punct;
      cur_.text = std::string(1, c);
      ++p_;
    }
  }
  // Expects p_ on the opening quote and leaves it behind the closing one. Line breaks inside are
  // kept. A backslash before a character other than n, t or x gives that character itself, which
  // is how a quote or a backslash gets into a string.
  std::string Quoted() {
    std::string out;
    ++p_;
    while (p_ < s_.size() && s_[p_] != '"') {
      char c = s_[p_++];
      if (c == '\n') ++line_;
      if (c == '\\' && p_ < s_.size()) {
        char e = s_[p_++];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'x' && p_ + 1 < s_.size()) {
          out += static_cast<char>(strtol(s_.substr(p_, 2).c_str(), nullptr, 16));
          p_ += 2;
        } else out += e;
      } else {
        out += c;
      }
    }
    if (p_ >= s_.size()) throw Error{"line " + std::to_string(line_) + ": unterminated string"};
    ++p_;
    return out;
  }
  // A reference, not a copy: the source has to outlive the lexer, as Compile's argument does.
  const std::string &s_;
  size_t p_ = 0;
  int line_ = 1;
  Tok cur_;
};

// ---- byte writing ---------------------------------------------------------------

void Put8(Bytes &b, long long v) { b.push_back(static_cast<unsigned char>(v)); }
// Low byte first: 0x1234 becomes 34 12 and -2 becomes FE FF. Higher bits are dropped without an
// error, here as in Put8 and Put32, so a limit that matters is checked before the call.
void Put16(Bytes &b, long long v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
void Put32(Bytes &b, long long v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
void Append(Bytes &b, const Bytes &x) { b.insert(b.end(), x.begin(), x.end()); }

// UTF-8 source text to the ANSI code page 1252 of the sample models.
std::string ToAnsi(const std::string &u, const Lexer &lx) {
  // Each code point becomes one byte, so U+00E9, two bytes in the source, is stored as E9, and a
  // length taken afterwards counts characters. The lexer is passed only to give errors a line.
  std::string out;
  for (size_t i = 0; i < u.size();) {
    uint32_t cp;
    if (!Utf8Next(u, &i, &cp)) lx.Fail("bad UTF-8 in a text");
    if (cp > 0xFF) lx.Fail("a text holds a character outside the ANSI code page");
    out += static_cast<char>(cp);
  }
  return out;
}

extern const char *const kCategoryNames[24];

// Parses straight into bytes, without a tree between. ParseFile gathers each file's keys and
// finished record bodies; once all source is read, Layout works out the offsets and joins the
// parts. Commas are read with Accept and its result is ignored, so they may be left out.
class Compiler {
 public:
  Compiler(const std::string &src, const std::string &baseDir) : lx_(src), base_(baseDir) {}
  void Run(std::vector<OutputFile> *out);

 private:
  // Names both the source syntax and the encoding of a field. FieldValue writes it, and
  // ParseRecord supplies the default when it is left out; the default there for kinds not listed
  // is an empty list with a length in front, so a new kind must be considered in both.
  enum Field {
    U8, U16, U32, STR, REFLIST, ITEM, ITEMLIST, CONDLIST, VALUE, VALUELIST, VALUES16, TEXTS, BLOB16, BLOB32, BMP,
    STRLIST, TRAYS, POINT, FAVS, VTYPE
  };
  struct FieldDef {
    const char *name;
    Field kind;
    DWORD minFormat;
  };
  struct Record {
    WORD category;
    WORD id;
    Bytes body;  // after the head
    // A link has no body; Layout points its table entry at the record with the same category and
    // id in the linked file.
    bool link = false;
  };
  struct File {
    std::string name;
    std::string description, version = "DDD:1.0.0", model, linked;
    // Higher than every minFormat in Schema, so a file without a format statement gets all the
    // fields.
    DWORD format = 0x1600;
    std::map<int, Bytes> keys;
    std::vector<Record> records;
    std::vector<DWORD> offsets;  // of records, once laid out
  };

  // A second record of one kind and number would shadow the first in the
  // reader without a word: the author gets the line instead.
  void AddRecord(File &f, Record r, int line) {
    // Links count as well: a record and a link with the same category and id cannot stand in one
    // file.
    for (const Record &o : f.records)
      if (o.category == r.category && o.id == r.id)
        throw Error{"line " + std::to_string(line) + ": " + kCategoryNames[r.category] + " " + std::to_string(r.id) +
                    " stands twice"};
    f.records.push_back(std::move(r));
  }

  static const std::vector<FieldDef> &Schema(WORD category);
  static int CategoryOf(const std::string &w);

  void Expect(const char *p) {
    Tok t = lx_.Take();
    if (t.kind == Tok::End || t.text != p) lx_.Fail(std::string("expected '") + p + "'");
  }
  bool Accept(const char *p) {
    if (lx_.Peek().kind == Tok::Punct && lx_.Peek().text == p) {
      lx_.Take();
      return true;
    }
    return false;
  }
  long long Number() {
    Tok t = lx_.Take();
    if (t.kind != Tok::Num) lx_.Fail("expected a number");
    return t.num;
  }
  std::string String() {
    Tok t = lx_.Take();
    if (t.kind != Tok::Str) lx_.Fail("expected a string");
    return t.text;
  }
  Bytes Blob();
  Bytes Stored();
  void StoredField(Bytes &b) {
    Bytes s = Stored();
    Put16(b, static_cast<long long>(s.size()));
    Append(b, s);
  }
  void Value(Bytes &b);
  long long TypeCode();
  void Item(Bytes &b, bool condition);
  template <class F>
  void List(Bytes &b, F elem, bool head);
  void FieldValue(Bytes &b, Field kind);
  void ParseFile(File &f);
  void ParseRecord(File &f, WORD category);
  void ParseGroup(Record &r);
  void ParseKey(File &f);
  Bytes Layout(File &f, bool isMain, const File *other);

  Lexer lx_;
  std::string base_;
};

// The order of the entries is the order of the fields in a record's body, so moving one changes
// the file format, while the names matter only to the source. Groups have no list because
// ParseRecord hands them to ParseGroup. The lists are static, so pointers into them stay valid.
const std::vector<Compiler::FieldDef> &Compiler::Schema(WORD c) {
  static const std::vector<FieldDef> option = {{"name", STR, 0},       {"display", U8, 0},      {"default", U16, 0},
                                               {"sizerange", U16, 0},  {"items", REFLIST, 0},   {"cons1", REFLIST, 0},
                                               {"cons2", REFLIST, 0},  {"icon", U16, 0},        {"description", STR, 0x400}};
  static const std::vector<FieldDef> tray = {{"name", STR, 0},         {"size", U16, 0},        {"arg", U16, 0},
                                             {"papers", REFLIST, 0},   {"feeds", REFLIST, 0},   {"duplex", U8, 0x200},
                                             {"description", STR, 0x400}};
  static const std::vector<FieldDef> constraint = {{"target", ITEM, 0},       {"value", U16, 0},
                                                   {"message", STR, 0},       {"conditions", CONDLIST, 0},
                                                   {"solutions", ITEMLIST, 0}};
  static const std::vector<FieldDef> imagecond = {
      {"conditions", CONDLIST, 0}, {"x", U16, 0}, {"y", U16, 0}, {"image", U16, 0}};
  static const std::vector<FieldDef> paper = {{"name", STR, 0},       {"byte", U8, 0},          {"size", U16, 0},
                                              {"imageable", U16, 0},  {"margins", U16, 0},      {"portrait", U16, 0},
                                              {"second", U16, 0},     {"duplex", U8, 0x200},    {"duplexsize", U16, 0x200},
                                              {"flag", U16, 0x500}};
  static const std::vector<FieldDef> font = {{"name", STR, 0},         {"second", STR, 0},   {"substitutes", TEXTS, 0},
                                             {"texts", TEXTS, 0},      {"skipped", BLOB16, 0}, {"metrics", BLOB32, 0},
                                             {"flag", U16, 0},         {"values", VALUES16, 0x400}};
  static const std::vector<FieldDef> image = {
      {"format", U8, 0}, {"first", U16, 0}, {"second", U16, 0}, {"skipped", BLOB16, 0}, {"bitmap", BMP, 0}};
  static const std::vector<FieldDef> item = {{"name", STR, 0},       {"category", U16, 0}, {"target", U16, 0},
                                             {"sizerange", U16, 0},  {"cons1", REFLIST, 0}, {"cons2", REFLIST, 0},
                                             {"value", VALUE, 0},    {"icon", U16, 0}};
  static const std::vector<FieldDef> zjcl = {{"setting", U16, 0}, {"conditions", CONDLIST, 0}, {"command", STR, 0},
                                             {"argument", STR, 0}, {"flag", U16, 0x500}};
  static const std::vector<FieldDef> family = {
      {"conditions", CONDLIST, 0}, {"first", U8, 0}, {"second", U8, 0}, {"data", BLOB16, 0}};
  static const std::vector<FieldDef> size = {{"lower", POINT, 0}, {"upper", POINT, 0}};
  static const std::vector<FieldDef> icon = {{"data", BLOB16, 0}};
  static const std::vector<FieldDef> papertype = {{"name", STR, 0}, {"duplex", U8, 0}, {"description", STR, 0x400}};
  static const std::vector<FieldDef> favorite = {{"name", STR, 0}, {"skipped", U32, 0}, {"settings", FAVS, 0}};
  static const std::vector<FieldDef> query = {{"first", U16, 0},       {"second", U16, 0},   {"type", VTYPE, 0},
                                              {"size", U16, 0},        {"third", U8, 0},     {"flag", U16, 0},
                                              {"fourth", U16, 0},      {"queries", STRLIST, 0}, {"values", VALUELIST, 0}};
  static const std::vector<FieldDef> trayindex = {{"conditions", CONDLIST, 0}, {"trays", TRAYS, 0}};
  static const std::vector<FieldDef> none;
  switch (c) {
    case 3: case 4: return option;
    case 5: case 6: return tray;
    case 7: case 8: return constraint;
    case 9: return imagecond;
    case 10: return paper;
    case 11: return font;
    case 12: return image;
    case 13: case 14: return item;
    case 15: return zjcl;
    case 16: return family;
    case 17: return size;
    case 18: return icon;
    case 19: return papertype;
    case 21: return favorite;
    case 22: return query;
    case 23: return trayindex;
    default: return none;
  }
}

const char *const kCategoryNames[24] = {nullptr,      nullptr,     nullptr,    "devoption", "docoption", "intray",
                                        "outtray",    "constraint1", "constraint2", "imagecond", "paper",  "font",
                                        "image",      "devitem",   "docitem",  "zjcl",      "family",    "size",
                                        "icon",       "papertype", "group",    "favorite",  "query",     "trayindex"};

// Starts at 3 because the names before it are null and must not be compared with a string. That
// leaves 0 free to mean no match, which the callers test as false.
int Compiler::CategoryOf(const std::string &w) {
  for (int i = 3; i < 24; ++i)
    if (w == kCategoryNames[i]) return i;
  return 0;
}

Bytes Compiler::Blob() {
  Tok t = lx_.Take();
  if (t.kind == Tok::Hex) return Bytes(t.text.begin(), t.text.end());
  if (t.kind == Tok::Word && t.text == "file") {
    std::string name = String();
    Bytes bytes;
    std::string why;
    // A relative name is resolved against base_, not the working folder; one that starts with / is
    // used as it stands.
    if (!tools::ReadWholeFile(name.size() && name[0] == '/' ? name : base_ + "/" + name, &bytes, &why))
      lx_.Fail("cannot read " + name + ": " + why);
    return bytes;
  }
  if (t.kind == Tok::Word && t.text == "zeros") {
    Expect("(");
    long long n = Number();
    Expect(")");
    return Bytes(static_cast<size_t>(n), 0);
  }
  lx_.Fail("expected hex\"..\", file \"..\" or zeros(n)");
}

// "text" (inverted ANSI with its NUL), res(kind, id), raw hex"..", or none.
Bytes Compiler::Stored() {
  // p refers to the lexer's own token, which Take replaces, so each branch tests it first and does
  // not use it after taking. Value follows the same rule.
  const Tok &p = lx_.Peek();
  if (p.kind == Tok::Str) {
    std::string a = ToAnsi(lx_.Take().text, lx_);
    Bytes b;
    // Each byte is inverted, and the FF added below is the inverted NUL: "A", byte 41, is stored
    // as BE FF.
    for (char c : a) b.push_back(static_cast<unsigned char>(~static_cast<unsigned char>(c)));
    b.push_back(0xFF);
    return b;
  }
  if (p.kind == Tok::Word && p.text == "res") {
    lx_.Take();
    Expect("(");
    long long kind = Number();
    Accept(",");
    long long id = Number();
    Expect(")");
    // res(1, 7) becomes the six bytes 00 01 00 07 00 00.
    Bytes b{0};
    Put16(b, kind);
    Put16(b, id);
    Put8(b, 0);
    return b;
  }
  if (p.kind == Tok::Word && p.text == "none") {
    // No bytes at all, so a field written by StoredField is just a length of 0.
    lx_.Take();
    return {};
  }
  if (p.kind == Tok::Word && p.text == "raw") {
    lx_.Take();
    return Blob();
  }
  lx_.Fail("expected a text, res(kind, id), raw hex\"..\" or none");
}

long long Compiler::TypeCode() {
  static const std::map<std::string, int> names = {{"flag", 1},  {"short", 2}, {"word", 3},   {"long", 4},
                                                   {"dword", 5}, {"str", 6},   {"float", 7},  {"byte", 8},
                                                   {"font", 9},  {"fm", 10},   {"group", 128}};
  Tok t = lx_.Take();
  // A number is accepted without a look at the table, so types without a name can be written;
  // Value then reads their data with Blob.
  if (t.kind == Tok::Num) return t.num;
  auto it = names.find(t.text);
  if (t.kind != Tok::Word || it == names.end()) lx_.Fail("expected a value type");
  return it->second;
}

// A typed value: flag 1, short -2, word 3, long 4, dword 5, str "x" or
// str res(1, 7), float 1.5, byte 8, font hex"..", fm 10, group 2,
// none, or typed(type, size, hex"..") written exactly as given.
void Compiler::Value(Bytes &b) {
  const Tok &p = lx_.Peek();
  if (p.kind == Tok::Word && p.text == "none") {
    lx_.Take();
    Put8(b, 0);
    Put16(b, 0);
    return;
  }
  if (p.kind == Tok::Word && p.text == "typed") {
    lx_.Take();
    Expect("(");
    long long type = Number();
    Accept(",");
    // Written as given and not compared with the data, so the two may differ on purpose.
    long long size = Number();
    Accept(",");
    Bytes data = Blob();
    Expect(")");
    Put8(b, type);
    Put16(b, size);
    Append(b, data);
    return;
  }
  long long type = TypeCode();
  // The encoding is a type byte, a 16-bit size and the data: word 3 becomes 03 02 00 03 00.
  Put8(b, type);
  switch (type) {
    case 1: Put16(b, 1); Put8(b, Number() ? 1 : 0); break;
    case 2: case 3: Put16(b, 2); Put16(b, Number()); break;
    case 4: case 5: case 10: Put16(b, 4); Put32(b, Number()); break;
    case 8: Put16(b, 1); Put8(b, Number()); break;
    case 128: Put16(b, 2); Put16(b, Number()); break;
    case 7: {
      // Taken directly because Number returns num, which is 0 for a token with a point. real is
      // set for whole numbers too, so float 2 works.
      Tok t = lx_.Take();
      if (t.kind != Tok::Num) lx_.Fail("expected a number");
      float f = static_cast<float>(t.real);
      unsigned char raw[4];
      memcpy(raw, &f, 4);
      Put16(b, 4);
      b.insert(b.end(), raw, raw + 4);
      break;
    }
    case 6: {
      Bytes s = Stored();
      Put16(b, static_cast<long long>(s.size()));
      Append(b, s);
      break;
    }
    default: {
      Bytes s = Blob();
      Put16(b, static_cast<long long>(s.size()));
      Append(b, s);
    }
  }
}

// (compare, setting, value) or, for a condition, (compare, setting, value, extra).
void Compiler::Item(Bytes &b, bool condition) {
  Expect("(");
  long long cmp = Number();
  Accept(",");
  long long setting = Number();
  Accept(",");
  // These two zero bytes have no place in the source syntax. (1, 20, word 3) becomes 00 00 01 14
  // 00 followed by the value 03 02 00 03 00; a condition adds one byte at the end.
  Put16(b, 0);
  Put8(b, cmp);
  Put16(b, setting);
  Value(b);
  if (condition) {
    Accept(",");
    Put8(b, Number());
  }
  Expect(")");
}

template <class F>
void Compiler::List(Bytes &b, F elem, bool head) {
  Expect("[");
  // Elements are collected apart because their count, and with head their length, stand in front
  // of them.
  Bytes body;
  long long count = 0;
  while (!Accept("]")) {
    elem(body);
    ++count;
    Accept(",");
    if (lx_.Peek().kind == Tok::End) lx_.Fail("unterminated list");
  }
  // The length includes the two bytes of the count but not itself: [5, 6, 7] in a REFLIST gives
  // length 8, count 3, then six bytes of numbers.
  if (head) Put32(b, static_cast<long long>(body.size()) + 2);
  Put16(b, count);
  Append(b, body);
}

void Compiler::FieldValue(Bytes &b, Field kind) {
  switch (kind) {
    case U8: Put8(b, Number()); break;
    case U16: Put16(b, Number()); break;
    case U32: Put32(b, Number()); break;
    case VTYPE: Put8(b, TypeCode()); break;
    case STR: StoredField(b); break;
    case REFLIST: List(b, [&](Bytes &o) { Put16(o, Number()); }, true); break;
    case ITEM: Item(b, false); break;
    case ITEMLIST: List(b, [&](Bytes &o) { Item(o, false); }, true); break;
    case CONDLIST: List(b, [&](Bytes &o) { Item(o, true); }, true); break;
    case VALUE: Value(b); break;
    case VALUELIST: List(b, [&](Bytes &o) { Value(o); }, true); break;
    case VALUES16: List(b, [&](Bytes &o) { Value(o); }, false); break;
    case STRLIST: List(b, [&](Bytes &o) { StoredField(o); }, true); break;
    case TEXTS: {
      Expect("[");
      // All lengths precede all bytes, so the texts are held until the bracket closes: ["A", none]
      // becomes count 2, lengths 2 and 0, then BE FF.
      std::vector<Bytes> texts;
      while (!Accept("]")) {
        texts.push_back(Stored());
        Accept(",");
      }
      Put16(b, static_cast<long long>(texts.size()));
      for (auto &t : texts) Put16(b, static_cast<long long>(t.size()));
      for (auto &t : texts) Append(b, t);
      break;
    }
    case BLOB16: {
      Bytes d = Blob();
      // Put16 would cut a larger length while all the bytes were still written, and the fields
      // behind the block would then be read from the wrong place.
      if (d.size() > 0xFFFF) lx_.Fail("block longer than 65535 bytes");
      Put16(b, static_cast<long long>(d.size()));
      Append(b, d);
      break;
    }
    case BLOB32: {
      Bytes d = Blob();
      Put32(b, static_cast<long long>(d.size()));
      Append(b, d);
      break;
    }
    case BMP: {  // the DIB; the 14-byte bitmap file header is made here
      Bytes d = Blob();
      // Both lengths include the 14 header bytes: a DIB of 1000 bytes gives 1014 here and again
      // after the BM mark.
      Put32(b, static_cast<long long>(d.size()) + 14);
      Put8(b, 'B');
      Put8(b, 'M');
      Put32(b, static_cast<long long>(d.size()) + 14);
      Put32(b, 0);
      Put32(b, 14 + 40);
      Append(b, d);
      break;
    }
    case POINT:
      Expect("(");
      Put16(b, Number());
      Accept(",");
      Put16(b, Number());
      Expect(")");
      break;
    case TRAYS:
      List(b, [&](Bytes &o) {
        Expect("(");
        for (int i = 0; i < 3; ++i) {
          Put16(o, Number());
          Accept(",");
        }
        Expect(")");
      }, true);
      break;
    case FAVS:
      List(b, [&](Bytes &o) {
        Expect("(");
        Put16(o, Number());
        Accept(",");
        Value(o);
        Expect(")");
      }, false);
      break;
  }
}

void Compiler::ParseGroup(Record &r) {
  // -1 marks size and count as not given, so they can be worked out after the closing brace,
  // whatever the order of the fields. The type is word unless the source names another.
  long long first = 0, type = 3, size = -1;
  std::vector<long long> values;
  Bytes data;
  bool haveData = false;
  long long count = -1;
  while (!Accept("}")) {
    Tok name = lx_.Take();
    Expect("=");
    if (name.text == "first") first = Number();
    else if (name.text == "type") type = TypeCode();
    else if (name.text == "size") size = Number();
    else if (name.text == "count") count = Number();
    else if (name.text == "data") data = Blob(), haveData = true;
    else if (name.text == "values") {
      Expect("[");
      while (!Accept("]")) {
        values.push_back(Number());
        Accept(",");
      }
    } else lx_.Fail("unknown group field " + name.text);
  }
  // The width follows the type: 2 for short and word, 4 for long, dword, fm and float, 1 for the
  // rest. A size from the source takes precedence.
  if (size < 0) size = (type == 2 || type == 3) ? 2 : (type == 4 || type == 5 || type == 10 || type == 7) ? 4 : 1;
  // data wins when values are given too. Otherwise each value fills size bytes, low byte first:
  // [1, 258] as words becomes 01 00 02 01. From the ninth byte on zeros are written, since a shift
  // by 64 bits is undefined.
  Bytes elems = data;
  if (!haveData)
    for (long long v : values)
      for (long long i = 0; i < size; ++i) Put8(elems, i < 8 ? v >> (8 * i) : 0);
  // Only whole elements count: 10 bytes of data with size 4 give 2, though all 10 are written.
  // Testing size first avoids a division by zero.
  if (count < 0) count = haveData ? (size ? static_cast<long long>(data.size()) / size : 0) : static_cast<long long>(values.size());
  Put16(r.body, first);
  Put8(r.body, type);
  Put16(r.body, count);
  Put32(r.body, 0);
  Put16(r.body, size);
  Append(r.body, elems);
}

void Compiler::ParseRecord(File &f, WORD category) {
  Record r;
  r.category = category;
  // Kept now because the lookahead will be past the closing brace when AddRecord needs a line to
  // name.
  const int line = lx_.Peek().line;
  r.id = static_cast<WORD>(Number());
  Expect("{");
  if (category == DDD_GROUP) {
    ParseGroup(r);
  } else {
    const auto &schema = Schema(category);
    // Held by name so that the source may give fields in any order; a repeated field replaces the
    // earlier one.
    std::map<std::string, Bytes> given;
    while (!Accept("}")) {
      Tok name = lx_.Take();
      if (name.kind != Tok::Word) lx_.Fail("expected a field name");
      const FieldDef *def = nullptr;
      for (const auto &d : schema)
        if (name.text == d.name) def = &d;
      if (!def) lx_.Fail("no field '" + name.text + "' in " + kCategoryNames[category]);
      Expect("=");
      Bytes v;
      FieldValue(v, def->kind);
      given[def->name] = v;
    }
    for (const auto &d : schema) {
      // The format has to be known by now, so a format statement affects only the records after
      // it. A field the format lacks is parsed like the others, then left out of the body.
      if (f.format < d.minFormat) continue;
      auto it = given.find(d.name);
      if (it != given.end()) {
        Append(r.body, it->second);
        continue;
      }
      // Each default needs the shape FieldValue gives that kind, or the fields behind it would
      // shift. An ITEM takes 8 bytes: two zeros, compare, setting and an empty value. A list holds
      // length 2 and count 0.
      switch (d.kind) {  // defaults: zero, empty text, empty list
        case U8: case VTYPE: Put8(r.body, 0); break;
        case U16: case STR: case TEXTS: case BLOB16: case VALUES16: case FAVS: Put16(r.body, 0); break;
        case U32: case BLOB32: case BMP: Put32(r.body, 0); break;
        case POINT: Put32(r.body, 0); break;
        case ITEM: Put16(r.body, 0); Put8(r.body, 0); Put16(r.body, 0); Put8(r.body, 0); Put16(r.body, 0); break;
        case VALUE: Put8(r.body, 0); Put16(r.body, 0); break;
        default: Put32(r.body, 2); Put16(r.body, 0); break;  // lists
      }
    }
  }
  AddRecord(f, std::move(r), line);
}

void Compiler::ParseKey(File &f) {
  long long key = Number();
  // Has to come before the key indexes def_PrinterInfo.
  if (key < 0 || key >= DDD_KEY_END) lx_.Fail("no such printer-information key");
  Expect("=");
  const DDD_KEYDEF &def = def_PrinterInfo[key];
  auto item = [&](Bytes &b) {
    // An itemSize of 0 means bytes of varying length behind a 16-bit length; otherwise the item is
    // a number of exactly itemSize bytes.
    if (def.itemSize == 0) {
      Bytes s = (lx_.Peek().kind == Tok::Hex) ? Blob() : Stored();
      Put16(b, static_cast<long long>(s.size()));
      Append(b, s);
    } else {
      long long v = Number();
      for (int i = 0; i < def.itemSize; ++i) Put8(b, v >> (8 * i));
    }
  };
  Bytes b;
  // A count of 0 means a bracketed list, written with its number of items in front. Any other
  // count takes one item without a bracket.
  if (def.count == 0) {
    Expect("[");
    Bytes body;
    long long n = 0;
    while (!Accept("]")) {
      item(body);
      ++n;
      Accept(",");
    }
    Put16(b, n);
    Append(b, body);
  } else {
    item(b);
  }
  f.keys[static_cast<int>(key)] = b;
}

void Compiler::ParseFile(File &f) {
  while (lx_.Peek().kind != Tok::End) {
    const Tok &p = lx_.Peek();
    // Left untaken, because Run starts the next file with this word. The word file of a blob does
    // not arrive here, as Blob takes it within its record.
    if (p.kind == Tok::Word && p.text == "file") return;
    Tok w = lx_.Take();
    if (w.kind != Tok::Word) lx_.Fail("expected a statement");
    if (w.text == "description") f.description = String();
    else if (w.text == "version") f.version = String();
    else if (w.text == "model") f.model = String();
    else if (w.text == "linked") f.linked = String();
    else if (w.text == "format") f.format = static_cast<DWORD>(Number());
    else if (w.text == "key") ParseKey(f);
    else if (w.text == "link") {
      Tok c = lx_.Take();
      int cat = CategoryOf(c.text);
      if (!cat) lx_.Fail("no category " + c.text);
      Record r;
      r.category = static_cast<WORD>(cat);
      const int line = lx_.Peek().line;
      r.id = static_cast<WORD>(Number());
      r.link = true;
      AddRecord(f, std::move(r), line);
    } else if (int cat = CategoryOf(w.text)) {
      ParseRecord(f, static_cast<WORD>(cat));
    } else {
      lx_.Fail("unknown statement " + w.text);
    }
  }
}

// The category order of the category table.
constexpr int kNumCat = DDD_NUM_CATEGORIES;
// The position in this array, not the category number, indexes perCat, dotAt and the tables in the
// file. size, number 17, stands between outtray and constraint1.
const WORD kOrder[kNumCat] = {3, 4, 5, 6, 17, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23};

// Assigns all offsets first and writes the tables and records afterwards in the same order. What
// is added to at must equal what the writing loops put out, or later offsets point to the wrong
// bytes.
Bytes Compiler::Layout(File &f, bool isMain, const File *other) {
  Bytes out(DDD_HEADER_SIZE, 0);
  auto text = [&](DWORD off, const std::string &s, size_t n) {
    std::string a = ToAnsi(s, lx_);
    // The header is already zeroed and a text that would fill its field is refused, so a zero
    // always ends it: a 64-byte field takes 63 characters.
    if (a.size() >= n) throw Error{"file " + f.name + ": header text too long: " + s};
    memcpy(out.data() + off, a.data(), a.size());
  };
  text(DDD_OFF_DESCRIPTION, f.description, 64);
  text(DDD_OFF_VERSION, f.version, 24);
  text(DDD_OFF_MODEL, f.model, 64);
  text(DDD_OFF_LINKED, f.linked, 64);
  ddd_EncodeFormatVersion(f.format, out.data() + DDD_OFF_FORMAT);
  // Keys 1..39 after key 0; the category table right after them.
  Bytes rest;
  // Key 0 is skipped because its value, the place of the category table, depends on the length of
  // the others. A key left out becomes an empty list or text, or a zero number of its own width.
  for (int k = 1; k < static_cast<int>(DDD_KEY_END); ++k) {
    auto it = f.keys.find(k);
    if (it != f.keys.end()) {
      Append(rest, it->second);
      continue;
    }
    const DDD_KEYDEF &d = def_PrinterInfo[k];
    if (d.count == 0 || d.itemSize == 0) Put16(rest, 0);
    else rest.insert(rest.end(), d.itemSize, 0);
  }
  // The 4 is key 0 itself, which is written in front of rest.
  DWORD tableAt = DDD_OFF_KEYS + 4 + static_cast<DWORD>(rest.size());
  Put32(out, tableAt - DDD_CATEGORY_BASE);
  Append(out, rest);
  // Category table, then one data-offset table per category, then records.
  DWORD tablesAt = tableAt + 6 + 7 * DDD_NUM_CATEGORIES;
  std::vector<DWORD> dotAt(DDD_NUM_CATEGORIES);
  DWORD at = tablesAt;
  std::vector<std::vector<size_t>> perCat(DDD_NUM_CATEGORIES);
  for (size_t i = 0; i < f.records.size(); ++i)
    for (int c = 0; c < kNumCat; ++c)
      if (kOrder[c] == f.records[i].category) perCat[c].push_back(i);
  for (int c = 0; c < kNumCat; ++c) {
    dotAt[c] = at;
    at += 6 + 7 * static_cast<DWORD>(perCat[c].size());
  }
  f.offsets.assign(f.records.size(), 0);
  for (size_t i = 0; i < f.records.size(); ++i) {
    // A link takes no room in this file, and its offset stays 0 until the lookup below.
    if (f.records[i].link) continue;
    f.offsets[i] = at;
    // The 6 covers the record's 32-bit length and 16-bit id, so a body of 10 bytes moves the next
    // record by 16.
    at += 6 + static_cast<DWORD>(f.records[i].body.size());
  }
  Put32(out, 7 * DDD_NUM_CATEGORIES + 2);
  Put16(out, DDD_NUM_CATEGORIES);
  for (int c = 0; c < kNumCat; ++c) {
    Put8(out, 0);
    Put16(out, kOrder[c]);  // the unused bytes name the category, for people reading a dump
    Put32(out, dotAt[c]);
  }
  for (int c = 0; c < kNumCat; ++c) {
    Put32(out, 2 + 7 * static_cast<long long>(perCat[c].size()));
    Put16(out, static_cast<long long>(perCat[c].size()));
    for (size_t i : perCat[c]) {
      const Record &r = f.records[i];
      DWORD off = f.offsets[i];
      BYTE loc = isMain ? DDD_LOCATION_MAIN : DDD_LOCATION_LINKED;
      if (r.link) {
        // other is null while the linked file is laid out and when the source has one file, so a
        // link in either case ends here.
        if (!other || !isMain) throw Error{"file " + f.name + ": a link needs a linked file after the main file"};
        bool found = false;
        for (size_t j = 0; j < other->records.size() && !found; ++j)
          if (!other->records[j].link && other->records[j].category == r.category && other->records[j].id == r.id) {
            off = other->offsets[j];
            found = true;
          }
        if (!found) throw Error{"file " + f.name + ": link to a record the linked file lacks"};
        loc = DDD_LOCATION_LINKED;
      }
      Put8(out, loc);
      Put16(out, r.id);
      Put32(out, off);
    }
  }
  // Has to skip links and keep the order of records exactly as the loop that assigned the offsets
  // did.
  for (const Record &r : f.records) {
    if (r.link) continue;
    Put32(out, 2 + static_cast<long long>(r.body.size()));
    Put16(out, r.id);
    Append(out, r.body);
  }
  return out;
}

void Compiler::Run(std::vector<OutputFile> *out) {
  File files[2];
  int n = 0;
  while (lx_.Peek().kind != Tok::End) {
    Tok w = lx_.Take();
    if (w.kind != Tok::Word || w.text != "file") lx_.Fail("expected file \"NAME\"");
    // Checked before files[n] is touched, as the array holds two.
    if (n == 2) lx_.Fail("a model has at most a main file and a linked file");
    files[n].name = String();
    ParseFile(files[n]);
    ++n;
  }
  if (n == 0) throw Error{"no file in the source"};
  File *linked = n == 2 ? &files[1] : nullptr;
  // The linked file first: the main file's links need its offsets.
  Bytes lb = linked ? Layout(*linked, false, nullptr) : Bytes();
  Bytes mb = Layout(files[0], true, linked);
  // Reached only when both layouts succeeded, so a failing one adds no file.
  out->push_back({files[0].name, mb});
  if (linked) out->push_back({linked->name, lb});
}

}  // namespace

bool Compile(const std::string &source, const std::string &baseDir, std::vector<OutputFile> *out,
             std::string *error) {
  out->clear();
  try {
    // Built inside the try because the lexer reads its first token on construction and can already
    // throw. error may be null. Messages that Layout composes itself name the file instead of a
    // line.
    Compiler c(source, baseDir);
    c.Run(out);
    return true;
  } catch (const Error &e) {
    if (error) *error = e.msg;
    out->clear();
    return false;
  }
}

}  // namespace dddc
