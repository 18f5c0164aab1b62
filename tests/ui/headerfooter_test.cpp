/*
 * Builds raw header and footer blocks and checks the lines made from them: texts placed at one
 * position are joined with " : ", and short, null or switched-off blocks give no lines.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ui/overlay.h"
#include "ui/uiescape.h"

using namespace orvu::ui;

namespace {

struct Block {
  uint8_t b[HF_BLOCK_SIZE] = {};
  // Switches the block on through its first four bytes and sets all six items to 0xFFFF, so each
  // test places the items it needs.
  Block() {
    DWORD on = 1;
    memcpy(b, &on, 4);
    for (int i = 0; i < 6; ++i) Pos(i, 0xFFFF);
  }
  void Pos(int item, uint16_t p) { memcpy(b + HF_OFF_POSITIONS + 2 * item, &p, 2); }
  void Text(DWORD off, const std::u16string &s) { memcpy(b + off, s.data(), 2 * s.size()); }
};

TEST(OverlayHeaderFooter, ItemsAtOnePositionAreJoined) {
  Block k;
  k.Text(HF_OFF_USER, u"alice");
  k.Text(HF_OFF_DATE, u"2026/12/27");
  k.Text(HF_OFF_DOCNAME, u"report");
  uint16_t page = 7;
  memcpy(k.b + HF_OFF_PAGE, &page, 2);
  k.Pos(0, 0x101);
  k.Pos(4, 0x101);
  k.Pos(2, 0x303);
  k.Pos(3, 0x303);
  k.Pos(1, 0x101);  // empty user\host is left out of the join
  auto lines = HeaderFooterLines(k.b, sizeof k.b, u" page");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].position, 0x101);
  EXPECT_EQ(lines[0].text, u"alice : 2026/12/27");
  EXPECT_EQ(lines[1].position, 0x303);
  EXPECT_EQ(lines[1].text, u"report : 7 page");
}

TEST(OverlayHeaderFooter, OffShortOrUnterminatedBlocks) {
  Block k;
  k.Pos(5, 0x303);
  EXPECT_TRUE(HeaderFooterLines(k.b, HF_BLOCK_SIZE - 1, u"").empty());
  EXPECT_TRUE(HeaderFooterLines(nullptr, HF_BLOCK_SIZE, u"").empty());
  // A time field filled to its end stops there, not in what follows.
  std::u16string full(HF_TIME_CHARS, u'9');
  k.Text(HF_OFF_TIME, full);
  // Puts a non-zero character right behind the full time field, so that reading past the field
  // would lengthen the text and fail the comparison.
  memset(k.b + HF_OFF_TIME + 2 * HF_TIME_CHARS, 0x41, 2);
  auto lines = HeaderFooterLines(k.b, sizeof k.b, u"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, full);
  // Clearing the first four bytes switches the block off, although the time and its position are
  // still there.
  memset(k.b, 0, 4);
  EXPECT_TRUE(HeaderFooterLines(k.b, sizeof k.b, u"").empty());
}

}  // namespace
