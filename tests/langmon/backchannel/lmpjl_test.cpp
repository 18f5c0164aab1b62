// The PJL reply parser over replies as the printer sends them, whole and
// split at every byte, with a recorder of the events it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "langmon/backchannel/lmback.h"

namespace {

// Feeds reply text to the PJL parser and compares the events it reports, in order, with expected
// lists. Parser owns one parser state and a Recorder; each Feed runs the parser, which calls
// Recorder::On through the sink, and On turns the event into a short string. Parser state carries
// over between Feed calls, so a reply may arrive in pieces, and an empty Feed stands for silence
// from the printer. The table-driven test covers complete replies, and the later ones cover
// display text, dropped replies, bounded buffering and cursor limits.
struct Recorder {
  std::vector<std::string> events;
  std::vector<std::vector<BYTE>> displays;
  static void On(void *user, const LmPjlEvent *e, BOOL) {
    auto *r = static_cast<Recorder *>(user);
    std::string s;
    switch (e->kind) {
      // The full 132-byte block is copied because DisplayText examines it after Feed has returned;
      // the event string alone carries no text.
      case LPE_DISPLAY: s = "DISPLAY"; r->displays.emplace_back(e->data, e->data + 132); break;
      case LPE_JOB_START: s = "START"; break;
      case LPE_JOB_END: s = "END"; break;
      // The text is taken by its length here and for the service tag, while LPE_VARIABLE below
      // reads its text up to a terminating NUL.
      case LPE_JOB_NAME: s = "NAME " + std::string(e->text, e->textLen); break;
      case LPE_JOB_ID: s = "JOBID " + std::to_string(e->a); break;
      case LPE_PAGE: s = "PAGE " + std::to_string(e->a); break;
      case LPE_COLORPAGE: s = "COLORPAGE " + std::to_string(e->a); break;
      case LPE_COVERAGE: s = std::string("COVERAGE ") + char(e->a) + " " + std::to_string(e->b); break;
      case LPE_BWPAGE: s = "BWPAGE " + std::to_string(e->a); break;
      case LPE_CANCELED: s = "CANCELED " + std::to_string(e->a); break;
      case LPE_PAGECOUNT: s = "PAGECOUNT " + std::to_string(e->a); break;
      case LPE_SERVICETAG: s = "TAG " + std::string(e->text, e->textLen); break;
      case LPE_CONFIG_BEGIN: s = "CONFIG"; break;
      case LPE_CONFIG_INTRAY: s = "INTRAY " + std::to_string(e->a) + " " + std::to_string(e->b); break;
      case LPE_CONFIG_DUPLEX: s = "DUPLEX"; break;
      case LPE_CONFIG_OUTTRAY2: s = "OUTTRAY2"; break;
      case LPE_VARIABLE: s = std::string(e->text) + " " + std::to_string(e->a); break;
      case LPE_REPLY_DONE: s = "DONE"; break;
      case LPE_REPLY_DROPPED: s = "DROPPED"; break;
      // A kind without a case still leaves a mark, so an unexpected event breaks the list
      // comparison instead of passing unnoticed.
      default: s = "?"; break;
    }
    r->events.push_back(s);
  }
};

struct Parser {
  std::unique_ptr<LmPjlParser> p = std::make_unique<LmPjlParser>();
  Recorder rec;
  // The sink holds the address of this object's own rec, so a Parser must stay where it was built;
  // a moved one would still report into the old recorder.
  LmPjlSink sink{&rec, &Recorder::On};
  Parser() { LmPjlReset(p.get()); }
  void Feed(const std::string &s) { LmPjlFeed(p.get(), reinterpret_cast<const BYTE *>(s.data()), s.size(), &sink, TRUE); }
};

// 24 hex digits, the form of job name that is reported as NAME. "MSJOB 42" gives JOBID 42 instead,
// and "other" gives no event.
const std::string kName = "03414200000012AB0000BEEF";

struct Case {
  const char *what;
  std::string reply;
  std::vector<std::string> events;
};

// Lines that yield no event matter as much as those that do: PAGE=3 in a job reply, END in an EOJ
// reply and the tab-indented value lists all stay silent. A tray number outside the known ones
// falls back to the plain name, so PAPERTYPE9=CARD is expected as "OppPaperType 3", whereas
// PAPERTYPE2=COATED2 keeps its digit and gives "OppPaperType2 17".
std::vector<Case> Cases() {
  return {
      {"unsolicited end of job",
       "@PJL USTATUS JOB\r\nEND\r\nNAME=\"" + kName + "\"\r\nPAGE=3\r\n\f",
       {"END", "NAME " + kName, "DONE"}},
      {"job start with counts",
       "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"" + kName +
           "\"\r\nCOLORPAGE=2\r\nCOVERAGE C=10\r\nCOVERAGE K=7\r\nBWPAGE=1\r\n\f",
       {"START", "NAME " + kName, "COLORPAGE 2", "COVERAGE C 10", "COVERAGE K 7", "BWPAGE 1", "DONE"}},
      {"spooler job name", "@PJL USTATUS JOB\r\nEND\r\nNAME=\"MSJOB 42\"\r\n\f", {"END", "JOBID 42", "DONE"}},
      {"end of job", "@PJL USTATUS EOJ\r\nEND\r\nNAME=\"" + kName + "\"\r\nPAGE=1\r\n\f", {"NAME " + kName, "DONE"}},
      {"page", "@PJL USTATUS PAGE\r\n12\r\n\f", {"PAGE 12", "DONE"}},
      {"device status",
       "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f",
       {"DISPLAY", "DONE"}},
      {"info status", "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f", {"DISPLAY", "DONE"}},
      {"cancel confirmed", "@PJL USTATUS JOB\r\nRESULT=HOST_CALCELED\r\nCANCELED\r\n\f",
       {"CANCELED 1", "CANCELED 0", "DONE"}},
      {"other result", "@PJL USTATUS JOB\r\nRESULT=OK\r\n\f", {"DONE"}},
      {"page count", "@PJL INFO PAGECOUNT\r\nPAGECOUNT=1234\r\n\f", {"PAGECOUNT 1234", "DONE"}},
      {"page count without form feed after its line", "@PJL INFO PAGECOUNT\r\nPAGECOUNT=5\r\nX\r\n\f", {"DONE"}},
      {"service tag", "@PJL INFO SERVICETAG\r\nAB12CDE\r\n\f", {"TAG AB12CDE", "DONE"}},
      {"variables",
       "@PJL INFO VARIABLES\r\nCOPIES=1 [2 RANGE]\r\n\t1\r\n\t999\r\nPAPERTYPE2=COATED2 [13 ENUMERATED]\r\n"
       "\tNORMAL\r\n\tCOATED2\r\nPAPERTYPE=OHP\r\nPAPERTYPE9=CARD\r\nPAPERSORT=ON\r\nPAPERFEED=X\r\n"
       "INTRAYMTDIR=LONG\r\nINTRAY1FIXED=ON\r\nPOWERSAVETIME=15\r\nOUTBIN=OUTTRAY2\r\nUNKNOWN=1\r\n\tA\r\n\f",
       {"OppPaperType2 17", "OppPaperType 2", "OppPaperType 3", "OppPaperSort 1", "OppIntrayMTDir 1",
        "OppPowerSaveTime 15", "OppOuttray 2", "DONE"}},
      {"inquire", "@PJL INQUIRE PAPERTYPE1\r\nHEAVY\r\n\f", {"OppPaperType1 18", "DONE"}},
      {"configuration",
       "@PJL INFO CONFIG\r\nINTRAY1 TYPE=LARGE\r\nINTRAY2 TYPE=NORMAL\r\nDUPLEX\r\nOUT TRAYS [2 ENUMERATED]\r\n"
       "\tOUTTRAY1\r\n\tOUTTRAY2\r\nMEMORY=256MB\r\nLANGUAGES [1]\r\n\tPCLXL\r\n\f",
       {"CONFIG", "INTRAY 1 3", "INTRAY 2 2", "DUPLEX", "OUTTRAY2", "DONE"}},
      {"unknown reply is skipped", "@PJL ECHO HELLO\r\nX\r\n\f@PJL USTATUS PAGE\r\n1\r\n\f", {"PAGE 1", "DONE"}},
      {"two replies", "@PJL USTATUS PAGE\r\n1\r\n\f@PJL USTATUS PAGE\r\n2\r\n\f",
       {"PAGE 1", "DONE", "PAGE 2", "DONE"}},
      {"name that is no identifier", "@PJL USTATUS JOB\r\nEND\r\nNAME=\"other\"\r\n\f", {"END", "DONE"}},
  };
}

TEST(PjlReplies, WholeAndSplitAtEveryByte) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.what);
    {
      Parser p;
      p.Feed(c.reply);
      EXPECT_EQ(p.rec.events, c.events);
    }
    // k runs from 1 to size - 1 so that both pieces hold at least one byte. An empty piece would
    // count as silence and could drop the half-read reply.
    for (size_t k = 1; k < c.reply.size(); ++k) {
      Parser p;
      p.Feed(c.reply.substr(0, k));
      p.Feed(c.reply.substr(k));
      ASSERT_EQ(p.rec.events, c.events) << "split at " << k;
    }
  }
}

TEST(PjlReplies, DisplayText) {
  struct D {
    std::string text;
    std::u16string want;
  };
  // Literals are broken after some hex escapes because an escape swallows following hex digits:
  // "\xFF" "B" must not become one escape. In the last case 16 + 1 + 14 + 1 characters fill the 32
  // cells, and the two marks blank the second 16 along with themselves.
  std::vector<D> cases = {
      {"READY", u"READY"},
      {"\xE2\x86\x90OK\xE2\x86\x93", u" OK "},                  // arrows become spaces
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},                   // UTF-8 to UTF-16
      {"A\xFF" "B", u"A\uFFFDB"},                                // a bad byte is one replacement
      {std::string(40, 'x'), std::u16string(32, u'x')},          // 32 cells at most
      {std::string(16, 'a') + "\xEE\x80\x81" + std::string(14, 'b') + "\xEE\x80\x82",
       std::u16string(16, u'a') + std::u16string(16, u' ')},    // the marked half is blanked
  };
  for (const auto &d : cases) {
    Parser p;
    p.Feed("@PJL USTATUS DEVICE\r\nDISPLAY=\"" + d.text + "\"\r\n\f");
    ASSERT_EQ(p.rec.displays.size(), 1u);
    const auto &v = p.rec.displays[0];
    DWORD tag;
    // The block is a 4-byte tag, 64 bytes of UTF-16 text (32 cells) from offset 4, and zeros from
    // offset 68 to 131.
    memcpy(&tag, v.data(), 4);
    EXPECT_EQ(tag, 16u);
    std::u16string got(32, u'\0');
    memcpy(got.data(), v.data() + 4, 64);
    // Cuts the text at its first NUL. With all 32 cells filled there is none in the block, and the
    // string's own terminator ends the count.
    got.resize(std::char_traits<char16_t>::length(got.c_str()));
    EXPECT_EQ(got, d.want) << d.text;
    EXPECT_TRUE(std::all_of(v.begin() + 68, v.end(), [](BYTE b) { return b == 0; }));
  }
}

TEST(PjlReplies, IncompleteReplyIsDroppedAfterSilenceAndParsingGoesOn) {
  Parser p;
  p.Feed("@PJL USTATUS JOB\r\nEND\r\nNAME=\"03AB");
  // END is reported as soon as its line is complete, before the form feed; the unfinished NAME
  // line waits for more input.
  EXPECT_EQ(p.rec.events, std::vector<std::string>{"END"});
  p.Feed("");  // a read with nothing new
  EXPECT_EQ(p.rec.events, (std::vector<std::string>{"END", "DROPPED"}));
  EXPECT_EQ(p.p->partialLength, 0u);
  // The rest of the dropped reply is skipped to its form feed.
  p.Feed("CDEF\"\r\n\f@PJL USTATUS PAGE\r\n4\r\n\f");
  EXPECT_EQ(p.rec.events, (std::vector<std::string>{"END", "DROPPED", "PAGE 4", "DONE"}));
}

TEST(PjlReplies, UnknownItemHoldsTheReplyUntilDropped) {
  Parser p;
  p.Feed("@PJL USTATUS JOB\r\nSTART\r\nWHAT=1\r\n\f");
  // The unknown item stops the reply, so even the form feed already received brings no DONE. Only
  // the empty read releases it, and the next reply then parses normally.
  EXPECT_EQ(p.rec.events, std::vector<std::string>{"START"});
  p.Feed("");
  p.Feed("@PJL USTATUS PAGE\r\n2\r\n\f");
  EXPECT_EQ(p.rec.events, (std::vector<std::string>{"START", "DROPPED", "PAGE 2", "DONE"}));
}

TEST(PjlReplies, StreamWithoutFormFeedsStaysBoundedAndResynchronises) {
  Parser p;
  std::string line = "@PJL USTATUS JOB\r\n";
  p.Feed(line);
  std::string junk = "START\r\n";
  // An endless job reply: every START is taken, nothing piles up.
  for (int i = 0; i < 3000; ++i) p.Feed(junk);
  // 3000 lines of 7 bytes are 21,000 bytes in one unfinished reply, so lines already taken must
  // leave the buffer.
  EXPECT_LE(p.p->partialLength, LM_PJL_KEEP_MAX);
  // A header line that never ends.
  Parser q;
  std::string chunk(1000, 'x');
  q.Feed("@PJL USTATUS DEVICE");
  for (int i = 0; i < 50; ++i) {
    q.Feed(chunk);
    // Checked after each chunk, since a single check at the end would miss a buffer that outgrew
    // the limit and was then emptied.
    ASSERT_LE(q.p->partialLength, LM_PJL_KEEP_MAX);
  }
  q.Feed("\n@PJL USTATUS PAGE\r\n7\r\n\f");
  ASSERT_FALSE(q.rec.events.empty());
  EXPECT_EQ(q.rec.events.front(), "DROPPED");
  EXPECT_EQ(q.rec.events.back(), "DONE");
  // Searched for rather than compared as a whole list, so the test fixes only the first event, the
  // last one and that PAGE 7 got through.
  EXPECT_NE(std::find(q.rec.events.begin(), q.rec.events.end(), "PAGE 7"), q.rec.events.end());
}

TEST(PjlReplies, BadCursorStops) {
  Parser p;
  size_t cur = 5;
  // Cursor 5 lies past the 3 bytes given and returns 2; a cursor equal to the length is valid and
  // returns 1.
  EXPECT_EQ(LmDispatchReply(p.p.get(), "abc", 3, &cur, &p.sink, TRUE), 2);
  cur = 3;  // at the end: nothing to parse, nothing read beyond
  EXPECT_EQ(LmDispatchReply(p.p.get(), "abc", 3, &cur, &p.sink, TRUE), 1);
  EXPECT_TRUE(p.rec.events.empty());
}

}  // namespace
