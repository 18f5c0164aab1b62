// The graphics-state filter drops only what repeats the printer's state.
#include "tests/spool/stagefixture.h"

namespace stagetest {
namespace {

class StateFilter : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    InitXLCGS(ctx_);
  }
};

const Bytes kCapRound = {0xC0, 0x01, 0xF8, 0x47, 0x71};
const Bytes kClipBox = {0xC0, 0x00, 0xF8, 0x53, 0xE3, 1, 0, 2, 0, 3, 0, 4, 0, 0xF8, 0x42, 0x68};
const Bytes kScale = {0xD5, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0xF8, 0x2B, 0x77};

TEST_F(StateFilter, RepeatsAreDroppedUntilTheStateChanges) {
  struct Step {
    Bytes group;
    bool written;
  } steps[] = {
      {kCapRound, true},
      {kCapRound, false},
      {{0xC0, 0x00, 0xF8, 0x47, 0x71}, true},
      {{0xC0, 0x00, 0xF8, 0x47, 0x71}, false},
      {kClipBox, true},
      {kClipBox, false},
      {kScale, true},  // a new transform: the box means another area
      {kClipBox, true},
      {{0x69}, true},  // clip to page after a rectangle
      {{0x69}, false},
      {{0xC1, 1, 0, 0xF8, 0x4B, 0x7A}, false},  // pen width 1 is the reset value
      {{0xC1, 3, 0, 0xF8, 0x4B, 0x7A}, true},
      {{0xC0, 0xFC, 0xF8, 0x2C, 0x7B}, false},  // ROP 252 after reset
      {{0xC0, 0x01, 0xF8, 0x2D, 0x78}, true},
      {{0xC0, 0x01, 0xF8, 0x2D, 0x7C}, true},   // source mode is tracked apart
      {{0xC0, 0x00, 0xF8, 0x46, 0x6E}, false},
      {{0xC0, 0x01, 0xF8, 0x54, 0x7F}, true},
      {{0x74}, true},  // the scale above left the default transform
      {{0x74}, false},
      {{0x43}, true},
      {{0x85}, true},
  };
  int i = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(Filter(s.group), s.written);
  }
  // A new page resets the state: the cap is written again.
  EXPECT_TRUE(Filter(kCapRound));
  EXPECT_FALSE(Filter(kCapRound));
  InitXLCGS(ctx_);
  EXPECT_TRUE(Filter(kCapRound));
  EXPECT_FALSE(Filter({0x69}));  // a page starts clipped to the page
}

TEST_F(StateFilter, MiterLimitInEitherEncoding) {
  EXPECT_FALSE(Filter({0xC1, 10, 0, 0xF8, 0x49, 0x73}));
  EXPECT_TRUE(Filter({0xC5, 0, 0, 0x20, 0x41, 0xF8, 0x49, 0x73}));   // 10.0 as real: the real was made unknown
  EXPECT_FALSE(Filter({0xC5, 0, 0, 0x20, 0x41, 0xF8, 0x49, 0x73}));
  EXPECT_TRUE(Filter({0xC1, 10, 0, 0xF8, 0x49, 0x73}));
  EXPECT_TRUE(Filter({0xC1, 4, 0, 0xF8, 0x4A, 0x73}));  // no miter attribute at all
}

TEST_F(StateFilter, DashesAndSolidLines) {
  EXPECT_FALSE(Filter({0xC0, 0x00, 0xF8, 0x4E, 0x70}));  // solid after reset
  Bytes dash = {0xC9, 0xC0, 20};
  for (int k = 0; k < 20; ++k) dash.insert(dash.end(), {BYTE(k + 1), 0});
  dash.insert(dash.end(), {0xF8, 0x4A, 0xC1, 0, 0, 0xF8, 0x43, 0x70});
  EXPECT_TRUE(Filter(dash));
  EXPECT_FALSE(Filter(dash));
  EXPECT_TRUE(Filter({0xC0, 0x00, 0xF8, 0x4E, 0x70}));
  // A short dash array cannot be compared, but it is no solid line either.
  const Bytes shortDash = {0xC9, 0xC0, 2, 3, 0, 3, 0, 0xF8, 0x4A, 0xC1, 0, 0, 0xF8, 0x43, 0x70};
  EXPECT_TRUE(Filter(shortDash));
  EXPECT_TRUE(Filter(shortDash));
  EXPECT_TRUE(Filter({0xC0, 0x00, 0xF8, 0x4E, 0x70}));
}

TEST_F(StateFilter, ColourSpacesAndPalettes) {
  const Bytes gray = {0xC0, 0x01, 0xF8, 0x03, 0x6A};
  EXPECT_FALSE(Filter({0xC0, 0x02, 0xF8, 0x03, 0x6A}, nullptr, 0x6A));
  EXPECT_TRUE(Filter(gray, nullptr, 0x6A));
  EXPECT_FALSE(Filter(gray, nullptr, 0x6A));
  EXPECT_FALSE(Filter({0xC0, 0x00, 0xF8, 0x04, 0x6A}, nullptr, 0x6A));  // NullBrush
  // A 6-byte palette never counts as the same.
  const Bytes small = {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x06, 1, 2, 3, 4, 5, 6,
                       0xF8, 0x06, 0x6A};
  EXPECT_TRUE(Filter(small, nullptr, 0x6A));
  EXPECT_TRUE(Filter(small, nullptr, 0x6A));
  // A full 256-entry palette does.
  Bytes full = {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC1, 0x00, 0x03};
  for (int k = 0; k < 768; ++k) full.push_back(BYTE(k));
  full.insert(full.end(), {0xF8, 0x06, 0x6A});
  EXPECT_TRUE(Filter(full, nullptr, 0x6A));
  EXPECT_FALSE(Filter(full, nullptr, 0x6A));
}

TEST_F(StateFilter, JoinedBrushGroups) {
  const Bytes joined = {0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC8, 0xC0, 0x03, 1, 2, 3, 0xF8, 0x0B, 0x63};
  Bytes out;
  EXPECT_TRUE(Filter(joined, &out, 0x63, 0x6A));
  EXPECT_EQ(out, (Bytes{0xC8, 0xC0, 0x03, 1, 2, 3, 0xF8, 0x0B, 0x63}));  // RGB was already set
  EXPECT_FALSE(Filter(joined, &out, 0x63, 0x6A));
  const Bytes other = {0xC0, 0x01, 0xF8, 0x03, 0x6A, 0xC0, 7, 0xF8, 0x09, 0x63};
  EXPECT_TRUE(Filter(other, &out, 0x63, 0x6A));
  EXPECT_EQ(out, other);
  // The pen is tracked apart from the brush.
  EXPECT_TRUE(Filter(joined, &out, 0x79, 0x6A));
  // EndPage forgets both sources; the pen above made the printer RGB again.
  EXPECT_TRUE(Filter({0x44}));
  EXPECT_TRUE(Filter(other, &out, 0x63, 0x6A));
  EXPECT_EQ(out, other);
  EXPECT_TRUE(Filter({0x44}));
  EXPECT_TRUE(Filter(other, &out, 0x63, 0x6A));
  EXPECT_EQ(out, (Bytes{0xC0, 7, 0xF8, 0x09, 0x63}));
}

TEST_F(StateFilter, ControlRecordsNeverReachThePrinter) {
  EXPECT_FALSE(Filter({0xC0, 130, 0xF8, 0xFF, 0xFF}));
  EXPECT_TRUE(Filter({0xC0, 0x01, 0xF8, 0x53, 0xE3, 1, 0, 2, 0, 3, 0, 4, 0, 0xF8, 0x42, 0x68}));
  EXPECT_FALSE(Filter({0x74}));
  // The page transform record leaves the default transform.
  EXPECT_FALSE(Filter({0xC0, 137, 0xF8, 0xFF, 0xFF, 0xFB, 0x01, 0x00}));
  EXPECT_TRUE(Filter({0x74}));
}

TEST_F(StateFilter, CompositeGroupsAreThinned) {
  // A linked image: two pieces whose second repeats the colour space.
  Bytes composite = {0xD3, 1, 0, 1, 0, 0xF8, 0x4C, 0x6B,  // SetCursor
                     0xC0, 0x01, 0xF8, 0x03, 0x6A,        // gray: new
                     0xB0, 0xB1, 0xFB, 0x01, 0x55, 0xB2,
                     0xD3, 2, 0, 2, 0, 0xF8, 0x4C, 0x6B,
                     0xC0, 0x01, 0xF8, 0x03, 0x6A,        // the same again
                     0xB0, 0xB1, 0xFB, 0x01, 0x66, 0xB2};
  Bytes out;
  EXPECT_TRUE(Filter(composite, &out, XL_GROUP_COMPOSITE, 0x6B));
  Bytes want = {0xD3, 1, 0, 1, 0, 0xF8, 0x4C, 0x6B, 0xC0, 0x01, 0xF8, 0x03, 0x6A, 0xB0, 0xB1, 0xFB, 0x01, 0x55, 0xB2,
                0xD3, 2, 0, 2, 0, 0xF8, 0x4C, 0x6B, 0xB0, 0xB1, 0xFB, 0x01, 0x66, 0xB2};
  EXPECT_EQ(out, want);
  // Nothing left: nothing written.
  EXPECT_FALSE(Filter({0xC0, 0x01, 0xF8, 0x03, 0x6A}, &out, XL_GROUP_COMPOSITE, 0x6B));
}

}  // namespace
}  // namespace stagetest
