// The PJL reply parser: splits the back channel into replies ended by a
// form feed and walks each through keyword tables, reporting what it finds
// as events. It keeps no more than LM_PJL_KEEP_MAX bytes of a reply that
// has not completed, and gives a reply up when the same unparsed rest
// comes back a second time, so that a silent or babbling printer can
// neither grow the spooler's memory nor hold a rest for ever.
#include <array>
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

constexpr char FF = 0x0C;
// Doubles as "not found" from the searches and as the stop answer of an item callback in
// WalkItems. No real offset can reach it.
constexpr size_t kNone = ~size_t(0);

// The order must match kTop: LPE_REPLY_DONE hands this value out as an index into that table, and
// LmPjlParser::currentRow stores it between reads.
enum Row { R_INFO_STATUS, R_EOJ, R_DEVICE, R_JOB, R_PAGE, R_PAGECOUNT, R_VARIABLES, R_INQUIRE, R_CONFIG, R_SERVICETAG };
struct TopRow {
  const char *header;
  Row row;
};
constexpr std::array<TopRow, 10> kTop = {{
    {"@PJL INFO STATUS", R_INFO_STATUS},
    {"@PJL USTATUS EOJ", R_EOJ},
    {"@PJL USTATUS DEVICE", R_DEVICE},
    {"@PJL USTATUS JOB", R_JOB},
    {"@PJL USTATUS PAGE", R_PAGE},
    {"@PJL INFO PAGECOUNT", R_PAGECOUNT},
    {"@PJL INFO VARIABLES", R_VARIABLES},
    {"@PJL INQUIRE", R_INQUIRE},
    {"@PJL INFO CONFIG", R_CONFIG},
    {"@PJL INFO SERVICETAG", R_SERVICETAG},
}};

// I_SKIP marks a keyword that is known but reports nothing. It is not the same as a missing row:
// WalkLines steps over an I_SKIP line but stops at a keyword it cannot find.
enum Item { I_SKIP, I_DISPLAY, I_START, I_END, I_NAME, I_COLORPAGE, I_BWPAGE, I_COVERAGE, I_CANCELED,
            I_INTRAY, I_PAPER, I_POWERSAVETIME, I_OUTBIN, I_DUPLEX, I_OUTTRAYS, I_CFG_INTRAY };
struct ItemRow {
  const char *key;
  Item item;
};
constexpr ItemRow kStatusItems[] = {{"CODE", I_SKIP}, {"DISPLAY", I_DISPLAY}, {"ONLINE", I_SKIP}};
constexpr ItemRow kEojItems[] = {{"END", I_SKIP}, {"NAME", I_NAME}, {"PAGE", I_SKIP}};
constexpr ItemRow kJobItems[] = {{"START", I_START},       {"END", I_END},       {"NAME", I_NAME},
                                 {"PAGE", I_SKIP},         {"COLORPAGE", I_COLORPAGE}, {"BWPAGE", I_BWPAGE},
                                 {"COVERAGE", I_COVERAGE}, {"CANCELED", I_CANCELED}, {"RESULT", I_CANCELED}};
// FindItem takes the first row whose key is a prefix of the line, so POWERSAVETIME has to stand
// before POWERSAVE, or its value would be skipped.
constexpr ItemRow kVarItems[] = {{"INTRAY", I_INTRAY},   {"PAPER", I_PAPER},   {"POWERSAVETIME", I_POWERSAVETIME},
                                 {"OUTBIN", I_OUTBIN},   {"COPIES", I_SKIP},   {"ORIENTATION", I_SKIP},
                                 {"RET", I_SKIP},        {"ECONOMODE", I_SKIP}, {"POWERSAVE", I_SKIP},
                                 {"TIMEOUT", I_SKIP},    {"DUPLEX", I_SKIP},   {"BINDPOSITION", I_SKIP}};
constexpr ItemRow kConfigItems[] = {{"INTRAY", I_CFG_INTRAY}, {"DUPLEX", I_DUPLEX},  {"OUT TRAYS", I_OUTTRAYS},
                                    {"PAPER", I_SKIP},        {"LANGUAGES", I_SKIP}, {"USTATUS", I_SKIP},
                                    {"MEMORY", I_SKIP}};

struct PaperType {
  const char *name;
  DWORD code;
};
// Names are matched as prefixes, first row first, so "COATED2" already hits the COATED row. That
// is harmless while both give 17; with different codes the longer name would have to come first.
constexpr PaperType kPaperTypes[] = {{"NORMAL", 16}, {"HEAVY", 18},   {"OHP", 2},      {"CARD", 3},    {"RECYCLE", 16},
                                     {"COATED", 17}, {"LABEL", 6},    {"ENVELOPE", 7}, {"MLIGHT", 11}, {"COATED2", 17},
                                     {"SHEAVY", 18}, {"NOSEL", 14},   {"USER", 19}};
// Indexed by the digit after PAPERTYPE; entry 0 serves the form without a digit.
constexpr const char *kPaperTypeVars[6] = {"OppPaperType",  "OppPaperType1", "OppPaperType2",
                                           "OppPaperType3", "OppPaperType4", "OppPaperType5"};

// A run of text: [p, p + n).
struct Span {
  const char *p;
  size_t n;
  // Spans are not NUL-terminated, so the length test must come before memcmp; strlen is only ever
  // applied to the literal.
  bool Starts(const char *lit) const {
    size_t l = strlen(lit);
    return n >= l && memcmp(p, lit, l) == 0;
  }
  // An offset past the end gives an empty span at the end, so callers can cut off a prefix without
  // checking the length first.
  Span From(size_t k) const { return k <= n ? Span{p + k, n - k} : Span{p + n, 0}; }
  Span TrimCr() const { return n && p[n - 1] == '\r' ? Span{p, n - 1} : *this; }
  Span TrimLead() const {
    size_t k = 0;
    while (k < n && (p[k] == ' ' || p[k] == '\t')) ++k;
    return From(k);
  }
  size_t Find(char ch) const {
    for (size_t i = 0; i < n; ++i)
      if (p[i] == ch) return i;
    return kNone;
  }
  bool Contains(const char *lit) const {
    size_t l = strlen(lit);
    for (size_t i = 0; i + l <= n; ++i)
      if (memcmp(p + i, lit, l) == 0) return true;
    return false;
  }
};

size_t FindFrom(const char *t, size_t n, size_t pos, char ch) {
  for (size_t i = pos; i < n; ++i)
    if (t[i] == ch) return i;
  return kNone;
}

// Leading decimal digits; saturates at 0xFFFFFFFF. FALSE when there are none.
bool Number(Span s, DWORD *v) {
  // The accumulator is clamped after every digit, so the next multiplication by ten cannot
  // overflow 64 bits. "4294967296" gives 4294967295, and the remaining digits are still consumed.
  // Without digits *v becomes 0 and the result is false.
  uint64_t acc = 0;
  size_t i = 0;
  while (i < s.n && s.p[i] >= '0' && s.p[i] <= '9') {
    acc = acc * 10 + DWORD(s.p[i] - '0');
    if (acc > 0xFFFFFFFFull) acc = 0xFFFFFFFFull;
    ++i;
  }
  *v = DWORD(acc);
  return i > 0;
}

// "=value": the value after "=", or an empty span when there is none.
bool EqValue(Span s, Span *v) {
  // Without a leading "=" *v is left as it was, so callers may use it only after a true result.
  if (!s.n || s.p[0] != '=') return false;
  *v = s.From(1);
  return true;
}

const ItemRow *FindItem(const ItemRow *rows, size_t count, Span line) {
  for (size_t i = 0; i < count; ++i)
    if (line.Starts(rows[i].key)) return &rows[i];
  return nullptr;
}

struct Ctx {
  LmPjlParser *p;
  const LmPjlSink *sink;
  BOOL publish;
  void Emit(int kind, DWORD a = 0, DWORD b = 0, const char *text = nullptr, size_t len = 0,
            const BYTE *data = nullptr) const {
    // Text and data point into the work buffer or the caller's stack and are valid only during the
    // call; a sink that needs them later must copy them. Spans carry their length and no NUL,
    // while LPE_VARIABLE passes a NUL-terminated name with length 0.
    if (!sink || !sink->event) return;
    LmPjlEvent e{kind, a, b, text, len, data};
    sink->event(sink->user, &e, publish);
  }
};

void OnName(const Ctx &cx, Span v) {
  Span q;
  if (!EqValue(v, &q)) return;
  // The quote, "MSJOB" and the space make 7 bytes, so ="MSJOB 12" reports job ID 12. A name of
  // this form without digits is dropped and never reported as an ordinary job name.
  if (q.Starts("\"MSJOB ")) {
    DWORD id;
    if (Number(q.From(7), &id)) cx.Emit(LPE_JOB_ID, id);
    return;
  }
  // Other names are taken with their opening quote removed, or unquoted when they begin with "03";
  // everything else is ignored.
  if (q.Starts("\""))
    q = q.From(1);
  else if (!q.Starts("03"))
    return;
  // The event promises exactly 24 characters, so a shorter name is not reported.
  if (q.n < 24) return;
  cx.Emit(LPE_JOB_NAME, 0, 0, q.p, 24);
}

// Status, end-of-job and job items: each consumes its own line.
void OnLineItem(const Ctx &cx, Item item, Span v) {
  DWORD n;
  Span q;
  switch (item) {
    case I_DISPLAY:
      if (v.Starts("=\"")) {
        // The CR must go before the closing quote can be seen as the last byte: ="READY" followed
        // by CR becomes READY. A missing closing quote is tolerated.
        Span text = v.From(2).TrimCr();
        if (text.n && text.p[text.n - 1] == '"') --text.n;
        BYTE display[132];
        LmBuildDisplay(text.p, text.n, display);
        cx.Emit(LPE_DISPLAY, 0, 0, nullptr, 0, display);
      }
      break;
    case I_START:
      cx.Emit(LPE_JOB_START);
      break;
    case I_END:
      cx.Emit(LPE_JOB_END);
      break;
    case I_NAME:
      OnName(cx, v.TrimCr());
      break;
    case I_COLORPAGE:
      if (EqValue(v, &q) && Number(q, &n)) cx.Emit(LPE_COLORPAGE, n);
      break;
    case I_BWPAGE:
      if (EqValue(v, &q) && Number(q, &n)) cx.Emit(LPE_BWPAGE, n);
      break;
    case I_COVERAGE:
      // The line has the form "COVERAGE C=37", which reports a = 67 (the letter C) and b = 37.
      // strchr also matches the terminating NUL of its string, so a zero byte from the printer
      // needs the separate v.p[1] test.
      if (v.n >= 3 && v.p[0] == ' ' && strchr("CMYK", v.p[1]) && v.p[1] && v.p[2] == '=' && Number(v.From(3), &n))
        cx.Emit(LPE_COVERAGE, DWORD(BYTE(v.p[1])), n);
      break;
    case I_CANCELED: {
      // No "=" at all reports 0 and HOST_CALCELED reports 1; any other value reports nothing. The
      // word is compared byte for byte, so its spelling must stay.
      Span t = v.TrimCr();
      if (!t.n || t.p[0] != '=')
        cx.Emit(LPE_CANCELED, 0);
      else if (t.From(1).Starts("HOST_CALCELED"))
        cx.Emit(LPE_CANCELED, 1);
      break;
    }
    default:
      break;
  }
}

// A value that is one of two words, each standing for a number.
void EmitChoice(const Ctx &cx, Span value, const char *var, const char *w1, DWORD v1, const char *w2, DWORD v2) {
  if (value.Starts(w1))
    cx.Emit(LPE_VARIABLE, v1, 0, var);
  else if (value.Starts(w2))
    cx.Emit(LPE_VARIABLE, v2, 0, var);
}

// A variable item: after is the text after the keyword (up to "=" or the
// line's end), value the value text.
void OnVariable(const Ctx &cx, Item item, Span after, Span value) {
  value = value.TrimLead();
  DWORD n;
  switch (item) {
    case I_INTRAY:
      if (after.Starts("MTDIR")) EmitChoice(cx, value, "OppIntrayMTDir", "SHORT", 0, "LONG", 1);
      break;
    case I_PAPER:
      if (after.Starts("SORT")) {
        EmitChoice(cx, value, "OppPaperSort", "ON", 1, "OFF", 0);
      } else if (after.Starts("TYPE")) {
        DWORD t = 0;
        // A missing number or one above 5 falls back to 0, which keeps the index inside
        // kPaperTypeVars. "PAPERTYPE3=HEAVY" sets OppPaperType3 to 18, "PAPERTYPE=OHP" sets
        // OppPaperType to 2.
        if (!Number(after.From(4), &t) || t > 5) t = 0;
        for (const auto &pt : kPaperTypes)
          if (value.Starts(pt.name)) {
            cx.Emit(LPE_VARIABLE, pt.code, 0, kPaperTypeVars[t]);
            break;
          }
      }
      break;
    case I_POWERSAVETIME:
      if (Number(value, &n)) cx.Emit(LPE_VARIABLE, n, 0, "OppPowerSaveTime");
      break;
    case I_OUTBIN:
      EmitChoice(cx, value, "OppOuttray", "OUTTRAY1", 1, "OUTTRAY2", 2);
      break;
    default:
      break;
  }
}

void OnConfig(const Ctx &cx, Item item, Span after, Span more) {
  switch (item) {
    case I_CFG_INTRAY: {
      DWORD tray;
      if (!Number(after, &tray) || tray < 1) break;
      size_t k = 0;
      while (k < after.n && after.p[k] >= '0' && after.p[k] <= '9') ++k;
      Span rest = after.From(k);
      // One separator of any kind may stand between the tray number and TYPE: "INTRAY2 TYPE=LARGE"
      // reports tray 2 with size class 3. Tray 0 and other types report nothing.
      if (rest.n && !rest.Starts("TYPE")) rest = rest.From(1);
      if (!rest.Starts("TYPE=")) break;
      rest = rest.From(5);
      if (rest.Starts("LARGE"))
        cx.Emit(LPE_CONFIG_INTRAY, tray, 3);
      else if (rest.Starts("NORMAL"))
        cx.Emit(LPE_CONFIG_INTRAY, tray, 2);
      break;
    }
    case I_DUPLEX:
      cx.Emit(LPE_CONFIG_DUPLEX);
      break;
    case I_OUTTRAYS:
      // The keyword line only opens the list; the trays themselves are looked for in the TAB lines
      // that follow it.
      if (more.Contains("OUTTRAY2")) cx.Emit(LPE_CONFIG_OUTTRAY2);
      break;
    default:
      break;
  }
}

// The frame both walks share: item after item up to the form feed. `item`
// takes an item whose first line ends at lf and gives where the next item
// starts, or kNone where the reply is incomplete or unknown. Returns 5 at the
// form feed, 6 where the walk stops short of it.
template <class Item>
int WalkItems(const char *t, size_t n, size_t *pos, Item item) {
  // Within this template Item names the callback's type and hides the enum. *pos moves only once
  // an item has been consumed whole, so when a walk stops and is resumed with more bytes, the
  // items already reported are not reported again.
  for (;;) {
    size_t at = *pos;
    if (at >= n) return 6;
    if (t[at] == FF) return 5;
    size_t lf = FindFrom(t, n, at, '\n');
    if (lf == kNone) return 6;
    size_t next = item(at, lf);
    if (next == kNone) return 6;
    *pos = next;
  }
}

// Walk of items that each take one line; an unknown one stops it.
int WalkLines(const Ctx &cx, const ItemRow *rows, size_t count, const char *t, size_t n, size_t *pos) {
  return WalkItems(t, n, pos, [&](size_t at, size_t lf) {
    Span line{t + at, lf - at};
    const ItemRow *r = FindItem(rows, count, line);
    // *pos stays at the unknown line, which then becomes the unparsed rest that LmDispatchReply
    // compares on the next call.
    if (!r) return kNone;
    OnLineItem(cx, r->item, line.From(strlen(r->key)));
    return lf + 1;
  });
}

// Walk of items that may continue on TAB lines; unknown items are consumed.
int WalkBlocks(const Ctx &cx, bool config, const char *t, size_t n, size_t *pos) {
  const ItemRow *rows = config ? kConfigItems : kVarItems;
  size_t count = config ? std::size(kConfigItems) : std::size(kVarItems);
  return WalkItems(t, n, pos, [&](size_t at, size_t lf) {
    // q runs to the start of the first line that does not begin with a TAB. A continuation line
    // without its newline leaves the whole item for the next read, so an item is never reported
    // with half its lines.
    size_t q = lf + 1;
    while (q < n && t[q] == '\t') {
      size_t l2 = FindFrom(t, n, q, '\n');
      if (l2 == kNone) return kNone;
      q = l2 + 1;
    }
    if (q >= n) return kNone;  // more continuation lines may follow
    Span line = Span{t + at, lf - at}.TrimCr();
    Span more{t + lf + 1, q - lf - 1};
    if (const ItemRow *r = FindItem(rows, count, line)) {
      Span after = line.From(strlen(r->key));
      if (config) {
        OnConfig(cx, r->item, after, more);
      } else {
        size_t eq = after.Find('=');
        // The value must be cut out before after is shortened, because From cannot reach beyond
        // the span's current length. OnConfig gets the text uncut since it looks for "TYPE="
        // itself.
        Span value = eq == kNone ? Span{after.p + after.n, 0} : after.From(eq + 1);
        if (eq != kNone) after.n = eq;
        OnVariable(cx, r->item, after, value);
      }
    }
    return q;
  });
}

// Replies of a single item: nothing is taken until the form feed is there.
int SingleReply(const Ctx &cx, Row row, const char *t, size_t n, size_t *pos) {
  size_t at = *pos;
  size_t ff = FindFrom(t, n, at, FF);
  // *pos is untouched here, so the next read starts again at the body, with the header already
  // gone and the row remembered in currentRow.
  if (ff == kNone) return 6;
  Span body{t + at, ff - at};
  size_t lf = body.Find('\n');
  Span first = lf == kNone ? Span{body.p, 0} : Span{body.p, lf};
  DWORD v;
  switch (row) {
    case R_PAGE:
      if (lf != kNone && Number(first, &v)) cx.Emit(LPE_PAGE, v);
      break;
    case R_PAGECOUNT:
      // The body must be exactly one line. "PAGECOUNT=" is 10 bytes long, so "PAGECOUNT=1234"
      // yields 1234.
      if (lf != kNone && lf + 1 == body.n && first.n > 10 && Number(first.From(10), &v)) cx.Emit(LPE_PAGECOUNT, v);
      break;
    case R_SERVICETAG:
      if (lf != kNone && body.n >= 7) cx.Emit(LPE_SERVICETAG, 0, 0, body.p, 7);
      break;
    case R_INQUIRE:
      if (lf != kNone) {
        // The first line is the variable's name, left over from the header line, and the second
        // its value: "@PJL INQUIRE PAPERTYPE3" followed by "HEAVY" sets OppPaperType3 to 18, just
        // as an INFO VARIABLES line would.
        Span item = first.TrimCr();
        Span rest = body.From(lf + 1);
        size_t l2 = rest.Find('\n');
        if (l2 != kNone) {
          Span value{rest.p, l2};
          if (const ItemRow *r = FindItem(kVarItems, std::size(kVarItems), item))
            OnVariable(cx, r->item, item.From(strlen(r->key)), value.TrimCr());
        }
      }
      break;
    default:
      break;
  }
  *pos = ff;
  return 5;
}

int RunRow(const Ctx &cx, int row, const char *t, size_t n, size_t *pos) {
  switch (Row(row)) {
    case R_INFO_STATUS:
    case R_DEVICE:
      return WalkLines(cx, kStatusItems, std::size(kStatusItems), t, n, pos);
    case R_EOJ:
      return WalkLines(cx, kEojItems, std::size(kEojItems), t, n, pos);
    case R_JOB:
      return WalkLines(cx, kJobItems, std::size(kJobItems), t, n, pos);
    case R_VARIABLES:
      return WalkBlocks(cx, false, t, n, pos);
    case R_CONFIG:
      return WalkBlocks(cx, true, t, n, pos);
    default:
      return SingleReply(cx, Row(row), t, n, pos);
  }
}

void ResetReply(LmPjlParser *p) {
  // Leaves partialLength alone, because this also runs in the middle of LmPjlFeed, which manages
  // the kept bytes itself. Since skipping is cleared too, a caller that wants to skip must set it
  // afterwards.
  p->currentRow = -1;
  p->lastResult = 5;
  p->skipping = FALSE;
  p->resync = FALSE;
  p->inquireMode = FALSE;
  p->seenTwice = FALSE;
  p->heldValid = FALSE;
  p->heldLength = 0;
}

// Skipping: up to the form feed, or in resync also to the next "@PJL" line.
int Skip(LmPjlParser *p, const char *t, size_t n, size_t *cursor) {
  for (size_t i = *cursor; i < n; ++i) {
    if (t[i] == FF) {
      p->skipping = p->resync = FALSE;
      *cursor = i + 1;
      return 0;
    }
    // The length test makes sure four bytes follow the newline before they are compared. The
    // cursor stops on the "@", so the next call sees a complete header.
    if (p->resync && t[i] == '\n' && n - i > 4 && memcmp(t + i + 1, "@PJL", 4) == 0) {
      p->skipping = p->resync = FALSE;
      *cursor = i + 1;
      return 0;
    }
  }
  *cursor = n;
  return 1;
}

}  // namespace

void LmBuildDisplay(const char *s, size_t n, BYTE out[132]) {
  memset(out, 0, 132);
  // Layout: the 4-byte number, 32 UTF-16 units (64 bytes), then 64 bytes that stay zero. Text
  // beyond 32 characters is cut, and shorter text is padded with NULs.
  DWORD tag = 16;
  memcpy(out, &tag, 4);
  char16_t chars[32] = {};
  size_t count = 0, i = 0;
  while (i < n && count < 32) {
    auto b = BYTE(s[i]);
    uint32_t cp = 0xFFFD;
    // The lead byte gives the sequence length; 0 means a stray continuation byte or an impossible
    // lead byte. E2 82 AC has length 3 and decodes to U+20AC.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      ++i;
    } else {
      cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        auto c = BYTE(s[i + k]);
        if ((c & 0xC0) != 0x80) ok = false;
        cp = cp << 6 | (c & 0x3Fu);
      }
      // Only the lead byte of a bad sequence is consumed, so a good character right after it
      // survives: E2 82 41 gives two U+FFFD and then "A".
      if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
        ++i;
      } else {
        i += len;
      }
    }
    // The panel shows one cell per character; a character outside the
    // basic plane has no cell of its own.
    if (cp > 0xFFFF) cp = 0xFFFD;
    chars[count++] = char16_t(cp);
  }
  // When the second half of the 32 cells is framed by these two codes, the whole half is blanked,
  // the frame included.
  if (chars[16] == 0xE001 && chars[31] == 0xE002)
    for (size_t k = 16; k < 32; ++k) chars[k] = u' ';
  // U+2190 to U+2193 are the left, up, right and down arrows; each becomes a space.
  for (auto &ch : chars)
    if (ch >= 0x2190 && ch <= 0x2193) ch = u' ';
  memcpy(out + 4, chars, sizeof chars);
}

void LmPjlReset(LmPjlParser *p) {
  ResetReply(p);
  p->partialLength = 0;
}

int LmDispatchReply(LmPjlParser *p, const char *t, size_t n, size_t *cursor, const LmPjlSink *sink, BOOL publish) {
  if (!p || !t || !cursor || *cursor > n) return 2;
  if (*cursor == n) return 1;  // nothing left to parse
  Ctx cx{p, sink, publish};
  if (p->skipping) return Skip(p, t, n, cursor);
  size_t pos = *cursor;
  int result;
  // A reply in progress resumes in its own walk, as its header was consumed earlier. A header that
  // was itself cut off also leaves 6 but no row, so it is read again from its start.
  if (p->lastResult == 6 && p->currentRow >= 0) {
    result = RunRow(cx, p->currentRow, t, n, &pos);
  } else {
    p->currentRow = -1;
    size_t lf = FindFrom(t, n, pos, '\n');
    int row = -1;
    if (lf != kNone) {
      Span line{t + pos, lf - pos};
      for (const auto &r : kTop)
        if (line.Starts(r.header)) {
          row = r.row;
          break;
        }
    }
    if (row < 0) {
      // A line that starts with "@" and has no newline yet may be a known header still arriving,
      // so it is kept rather than skipped.
      if (t[pos] == '@' && lf == kNone) {
        result = 6;
      } else {
        // An unknown reply: up to its form feed.
        p->skipping = TRUE;
        return Skip(p, t, n, cursor);
      }
    } else {
      p->currentRow = row;
      p->inquireMode = row == R_INQUIRE;
      size_t body = lf + 1;
      if (row == R_INQUIRE) {
        // For INQUIRE the body starts inside the header line, one byte after the keyword, so that
        // SingleReply finds the variable's name there. With nothing behind the keyword the body
        // stays at the next line.
        size_t after = pos + strlen("@PJL INQUIRE") + 1;
        if (after < body) body = after;
      }
      if (row == R_CONFIG) cx.Emit(LPE_CONFIG_BEGIN);
      pos = body;
      result = RunRow(cx, row, t, n, &pos);
    }
  }
  p->lastResult = result;
  if (result == 5) {
    // The row has to be read before ResetReply sets it to -1.
    int row = p->currentRow;
    ResetReply(p);
    cx.Emit(LPE_REPLY_DONE, DWORD(row));
    *cursor = pos + 1;
    return 0;
  }
  if (result != 6) return 2;
  size_t rest = n - pos;
  if (rest == 0) {
    // Ended at a line's end: no evidence of a stuck reply.
    p->heldValid = FALSE;
    *cursor = pos;
    return 1;
  }
  // New bytes normally change the rest, while a feed of zero bytes presents the kept one
  // unchanged, which is how a printer that has gone quiet in mid-reply is noticed.
  if (p->heldValid && p->heldLength == rest && memcmp(p->held, t + pos, rest) == 0) {
    // The same rest a second time: it will not complete.
    ResetReply(p);
    cx.Emit(LPE_REPLY_DROPPED);
    // Set after ResetReply, which would clear it. Skip then discards the rest up to a form feed,
    // or all of it and goes on skipping in the next read.
    p->skipping = TRUE;
    *cursor = pos;
    return Skip(p, t, n, cursor);
  }
  // held and partial have room for no more than this. Returning 0 with the cursor moved on makes
  // the caller come back at once, and that call enters Skip.
  if (rest > LM_PJL_KEEP_MAX) {
    ResetReply(p);
    cx.Emit(LPE_REPLY_DROPPED);
    p->skipping = p->resync = TRUE;
    *cursor = pos + 1;
    return 0;
  }
  p->seenTwice = p->heldValid;
  memcpy(p->held, t + pos, rest);
  p->heldLength = DWORD(rest);
  p->heldValid = TRUE;
  *cursor = pos;
  return 1;
}

void LmPjlFeed(LmPjlParser *p, const BYTE *bytes, size_t n, const LmPjlSink *sink, BOOL publish) {
  if (!p || (!bytes && n)) return;
  size_t off = 0;
  // The body runs once even for n = 0, so that an empty read still parses the kept rest again and
  // LmDispatchReply can recognise it as stuck.
  do {
    size_t chunk = n - off < LM_PJL_READ_MAX ? n - off : LM_PJL_READ_MAX;
    size_t len = p->partialLength;
    // The kept rest (at most 8192 bytes), one chunk (at most 1024) and the NUL fill work exactly
    // at its largest, so the three sizes must change together.
    memcpy(p->work, p->partial, len);
    if (chunk) memcpy(p->work + len, bytes + off, chunk);
    len += chunk;
    p->partialLength = 0;
    off += chunk;
    p->work[len] = 0;
    size_t cur = 0;
    // This ends because each result of 0 has moved cur forward by at least one byte.
    while (cur < len) {
      int r = LmDispatchReply(p, p->work, len, &cur, sink, publish);
      if (r == 0) continue;
      // The bound protects partial. After result 2 nothing is kept, and after a skip that reached
      // the end cur equals len, so the kept length is 0.
      if (r == 1 && len - cur <= LM_PJL_KEEP_MAX) {
        p->partialLength = DWORD(len - cur);
        memcpy(p->partial, p->work + cur, p->partialLength);
      }
      break;
    }
  } while (off < n);
}
