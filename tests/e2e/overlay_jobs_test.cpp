// The sample jobs with print-time overlays, printed on the sample printer:
// the stamps and the header and footer line reach the printer as text of
// their own, on every page and where their settings place them.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <map>

#include "tests/e2e/printed.h"

namespace {

// One text as the printer draws it: the operators of one cursor position
// joined (the renderer may split a string over several Text operators).
struct DrawnText {
  int page = 0;
  double originX = 0, originY = 0;  // the page origin then
  double x = 0, y = 0;              // the cursor
  double angle = 0, size = 0;
  std::vector<int64_t> codes;
  double advanceX = 0, advanceY = 0;  // to the last glyph's origin
  std::vector<int64_t> color;
};

// A scalar of either kind.
double Number(const xltest::Value &v) {
  return (v.type & 0x0F) == 5 ? double(v.real()) : double(v.integer());
}

std::vector<DrawnText> Texts(const xltest::ReadResult &r) {
  std::vector<DrawnText> runs;
  int page = 0;
  double ox = 0, oy = 0, cx = 0, cy = 0, angle = 0, size = 0;
  std::vector<int64_t> color;
  bool joined = false, prevText = false;
  for (size_t k = 0; k < r.ops.size(); ++k) {
    const xltest::Operator &op = r.ops[k];
    // Glyphs downloaded halfway through a string split it in two.
    auto glyph = [&](size_t i) {
      BYTE t = r.ops[i].tag;
      return t == xl::kBeginChar || t == xl::kReadChar || t == xl::kEndChar;
    };
    size_t before = k, after = k + 1;
    while (before > 0 && glyph(before - 1)) --before;
    while (after < r.ops.size() && glyph(after)) ++after;
    prevText = before > 0 && r.ops[before - 1].tag == xl::kText && after < r.ops.size() && r.ops[after].tag == xl::kText;
    auto attr = [&](WORD id) { return op.find(id); };
    switch (op.tag) {
      case xl::kBeginPage: ++page; break;
      case xl::kSetPageDefaultCTM: ox = oy = 0; break;
      case xl::kSetPageOrigin:
        if (auto *a = attr(xl::kPageOrigin)) ox += double(a->value.integer(0)), oy += double(a->value.integer(1));
        break;
      case xl::kSetCursor:
        // A cursor set between two Text operators goes on with the text: the
        // run so far reaches it.
        if (prevText && !runs.empty()) {
          if (auto *a = attr(xl::kPoint)) {
            runs.back().advanceX = double(a->value.integer(0)) - runs.back().x;
            runs.back().advanceY = double(a->value.integer(1)) - runs.back().y;
          }
          break;
        }
        if (auto *a = attr(xl::kPoint)) cx = double(a->value.integer(0)), cy = double(a->value.integer(1));
        joined = false;
        break;
      case xl::kSetCharAngle:
        if (auto *a = attr(xl::kCharAngle)) angle = Number(a->value);
        break;
      case xl::kSetFont:
        if (auto *a = attr(xl::kCharSize)) size = Number(a->value);
        break;
      case xl::kSetBrushSource:
        color.clear();
        if (auto *a = attr(xl::kRGBColor))
          for (DWORD i = 0; i < a->value.count; ++i) color.push_back(a->value.integer(i));
        break;
      case xl::kText: {
        if (!joined) runs.push_back({page, ox, oy, cx, cy, angle, size, {}, 0, 0, color});
        joined = true;
        DrawnText &t = runs.back();
        if (auto *a = attr(xl::kTextData))
          for (DWORD i = 0; i < a->value.count; ++i) t.codes.push_back(a->value.integer(i));
        if (auto *a = attr(xl::kXSpacingData))
          for (DWORD i = 0; i < a->value.count; ++i) t.advanceX += double(a->value.integer(i));
        if (auto *a = attr(xl::kYSpacingData))
          for (DWORD i = 0; i < a->value.count; ++i) t.advanceY += double(a->value.integer(i));
        break;
      }
      default: break;
    }
  }
  return runs;
}

// Character codes of downloaded fonts are the font's own: a text is known
// by its length and which of its characters repeat.
bool Spells(const DrawnText &t, const std::u16string &text) {
  if (t.codes.size() != text.size()) return false;
  std::map<int64_t, char16_t> seen;
  std::map<char16_t, int64_t> back;
  for (size_t i = 0; i < text.size(); ++i) {
    auto a = seen.emplace(t.codes[i], text[i]);
    auto b = back.emplace(text[i], t.codes[i]);
    if (a.first->second != text[i] || b.first->second != t.codes[i]) return false;
  }
  return true;
}

std::vector<const DrawnText *> Spelling(const std::vector<DrawnText> &runs, const std::u16string &text) {
  std::vector<const DrawnText *> v;
  for (const DrawnText &r : runs)
    if (Spells(r, text)) v.push_back(&r);
  return v;
}

// The printable area of A4 at 600 dots per inch on the sample printer.
constexpr double kAreaW = 4762, kAreaH = 6817;

// The texts of a sample job as they reached the printer, and its operators.
std::vector<DrawnText> PrintedTexts(const char *sample, xltest::ReadResult *ops) {
  e2e::Printed r = e2e::PrintSample(sample);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("0 drawing command(s) not drawn"), std::string::npos) << r.output;
  *ops = e2e::Operators(r.job);
  EXPECT_TRUE(ops->ok) << ops->error;
  return Texts(*ops);
}

TEST(OverlayJobs, FramedTurnedStampOnEveryPageInTheMiddle) {
  xltest::ReadResult ops;
  auto texts = PrintedTexts("overlay_stamp.job", &ops);
  auto stamps = Spelling(texts, u"CONFIDENTIAL");
  ASSERT_EQ(stamps.size(), 2u);
  for (int page = 1; page <= 2; ++page) {
    const DrawnText &s = *stamps[size_t(page - 1)];
    EXPECT_EQ(s.page, page);
    EXPECT_NEAR(s.size, 400, 1) << "48 points at 600 dots per inch";
    EXPECT_NEAR(s.angle, 30, 0.01);
    EXPECT_EQ(s.color, (std::vector<int64_t>{255, 0, 0}));
    // The baseline runs up at 30 degrees. The middle of the printable area
    // lies above it by half the cell's ascent less its descent (DejaVu
    // Sans: 0.928 and 0.236 of the em), and half the text's width along it.
    EXPECT_NEAR(std::atan2(-s.advanceY, s.advanceX) * 180 / 3.14159265, 30, 1);
    const double rad = 30 * 3.14159265 / 180, ux = std::cos(rad), uy = -std::sin(rad);
    const double dx = kAreaW / 2 - s.x, dy = kAreaH / 2 - s.y;
    const double along = dx * ux + dy * uy, up = -(dx * -uy + dy * ux);
    EXPECT_NEAR(up, s.size * (0.928 - 0.236) / 2, s.size * 0.03);
    EXPECT_GT(along, s.size * 3.0);
    EXPECT_LT(along, s.size * 4.5);
  }
  // The frame is a path of its own on each page.
  std::vector<int> framed;
  int page = 0;
  for (const xltest::Operator &op : ops.ops) {
    if (op.tag == xl::kBeginPage) ++page;
    if (op.tag == xl::kPaintPath) framed.push_back(page);
  }
  EXPECT_EQ(framed, (std::vector<int>{1, 2}));
}

TEST(OverlayJobs, TiledStampCoversTheSheetRowByRow) {
  xltest::ReadResult ops;
  auto texts = PrintedTexts("overlay_tiled.job", &ops);
  auto tiles = Spelling(texts, u"DRAFT");
  ASSERT_GT(tiles.size(), 4u);
  // Every tile at the same cursor on a sheet moved by whole tile steps.
  std::vector<double> xs, ys;
  for (const DrawnText *t : tiles) {
    EXPECT_NEAR(t->x, tiles[0]->x, 1);
    EXPECT_NEAR(t->y, tiles[0]->y, 1);
    EXPECT_EQ(t->page, 1);
    xs.push_back(t->originX);
    ys.push_back(t->originY);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  ASSERT_GT(xs.size(), 1u);
  ASSERT_GT(ys.size(), 1u);
  EXPECT_EQ(tiles.size(), xs.size() * ys.size()) << "a whole grid";
  const double stepX = xs[1] - xs[0], stepY = ys[1] - ys[0];
  // Enough columns and rows to cover the area, none more.
  EXPECT_GE(double(xs.size()) * stepX, kAreaW - 2);
  EXPECT_LT(double(xs.size() - 1) * stepX, kAreaW);
  EXPECT_GE(double(ys.size()) * stepY, kAreaH - 2);
  EXPECT_LT(double(ys.size() - 1) * stepY, kAreaH);
}

TEST(OverlayJobs, HeaderAndFooterOnEveryPageWithItsNumber) {
  xltest::ReadResult ops;
  auto texts = PrintedTexts("overlay_header.job", &ops);
  // The date in the order of the runner's British locale: day first.
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char date[40];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  const std::u16string day(date, date + 10);
  auto names = Spelling(texts, u"Quarterly figures");
  auto dates = Spelling(texts, day);
  std::string seen;
  for (const DrawnText &r : texts) {
    seen += "\n page " + std::to_string(r.page) + ":";
    for (int64_t c : r.codes) seen += " " + std::to_string(c);
  }
  ASSERT_EQ(names.size(), 3u) << seen;
  ASSERT_EQ(dates.size(), 3u) << seen;
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    std::u16string number = std::u16string(1, char16_t(u'0' + page)) + u" page";
    auto numbers = Spelling(texts, number);
    ASSERT_FALSE(numbers.empty());
    const DrawnText *n = nullptr;
    for (const DrawnText *r : numbers)
      if (r->page == page) n = r;
    ASSERT_NE(n, nullptr) << "the page number on its own page";
    const DrawnText &name = *names[size_t(page - 1)], &d = *dates[size_t(page - 1)];
    EXPECT_EQ(name.page, page);
    EXPECT_EQ(d.page, page);
    EXPECT_NEAR(name.size, 83, 1) << "10 points";
    // Date at the top left, the name centred at the top, the number at
    // the bottom right of the sheet.
    const double left = 99, top = 99;
    EXPECT_NEAR(d.originX + d.x, left, 2);
    EXPECT_LT(d.originY + d.y, top + name.size);
    // (The advances end at the last glyph's origin: it adds up to about
    // half an em.)
    EXPECT_NEAR(name.originX + name.x + name.advanceX / 2, left + kAreaW / 2 - name.size / 4, name.size / 4);
    EXPECT_NEAR(name.originY + name.y, d.originY + d.y, 1);
    EXPECT_NEAR(n->originX + n->x + n->advanceX, left + kAreaW - n->size / 2, n->size / 4);
    EXPECT_GT(n->originY + n->y, top + kAreaH - n->size);
    EXPECT_LE(n->originY + n->y, top + kAreaH);
  }
}

// The header dialog's Default stores the face's own average width with the
// face (8 for DejaVu Sans); the header then prints at the face's own
// proportions, as with no width stored: neither narrow nor stretched.
TEST(OverlayJobs, HeaderPrintsAtTheFacesWidthAfterTheDialogsDefault) {
  const std::string sample = e2e::Slurp(std::string(ORVU_SOURCE_DIR) + "/samples/jobs/overlay_header.job");
  const size_t firstPage = sample.find("\npage");
  ASSERT_NE(firstPage, std::string::npos);
  double advance[2] = {}, size[2] = {};
  for (int width : {0, 8}) {
    SCOPED_TRACE(width);
    std::string job = sample;
    job.insert(firstPage + 1, "set 0x0174 " + std::to_string(width) + "\n");
    e2e::Printed p = e2e::Print(job);
    ASSERT_EQ(p.status, 0) << p.output;
    xltest::ReadResult ops = e2e::Operators(p.job);
    ASSERT_TRUE(ops.ok) << ops.error;
    const std::vector<DrawnText> texts = Texts(ops);
    auto names = Spelling(texts, u"Quarterly figures");
    ASSERT_FALSE(names.empty());
    advance[width != 0] = names[0]->advanceX;
    size[width != 0] = names[0]->size;
  }
  EXPECT_EQ(size[1], size[0]);
  EXPECT_EQ(advance[1], advance[0]);
  // 16 steps between the 17 glyphs' origins, about half an em each.
  EXPECT_GT(advance[1], 16 * size[1] * 0.4);
  EXPECT_LT(advance[1], 16 * size[1] * 0.7);
}

// Not a sample job: a user who cancels the prompt prints nothing, which a
// sample job must never do.
TEST(OverlayJobs, CancelledPromptSendsNothing) {
  e2e::Printed p = e2e::Print(e2e::Slurp(std::string(ORVU_SOURCE_DIR) + "/tests/e2e/jobs/prompt_cancel.job"));
  EXPECT_NE(p.status, 0);
  EXPECT_NE(p.output.find("the document did not start"), std::string::npos) << p.output;
  EXPECT_TRUE(p.job.empty()) << "nothing reached the printer";
}

}  // namespace
