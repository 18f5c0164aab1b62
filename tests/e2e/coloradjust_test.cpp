// The colour adjustments of the Graphics page, printed: under the driver's
// colour matching the lightness the user set changes the colours that
// reach the printer; under the printer's own matching it changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/xl/xltags.h"
#include "tests/e2e/printed.h"

namespace {

// The RGB brush colours of a one-page job with the settings given.
std::vector<std::vector<int64_t>> Brushes(const std::string &settings) {
  e2e::Printed r = e2e::Print("document \"Adjusted\"\n" + settings +
                              "page\n  polygon fill #806040 600,600 1400,600 1000,1300\nend\n");
  EXPECT_EQ(r.status, 0) << r.output;
  xltest::ReadResult ops = e2e::Operators(r.job);
  EXPECT_TRUE(ops.ok) << ops.error;
  std::vector<std::vector<int64_t>> out;
  for (const xltest::Operator &o : ops.ops)
    if (o.tag == xl::kSetBrushSource)
      if (const xltest::Attribute *a = o.find(xl::kRGBColor); a && a->value.count == 3)
        out.push_back({a->value.integer(0), a->value.integer(1), a->value.integer(2)});
  return out;
}

TEST(ColourAdjustmentJob, LightnessReachesThePrinterOnlyUnderTheDriversMatching) {
  const auto plain = Brushes("");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain[0], (std::vector<int64_t>{0x80, 0x60, 0x40}));
  // As in the sheet, the objects the adjustment covers (0x0111) follow
  // from it.
  const std::string lighter = "set 0x0112 30\n";
  struct Case {
    const char *name;
    std::string settings;
    bool lighter;
  } cases[] = {
      {"the model's preset matching", lighter, true},
      {"the driver's custom matching", "set 0x0125 4\n" + lighter, true},
      {"the printer's matching", "set 0x0125 1\n" + lighter, false},
      // A paper of the user's size has no form of the model's to convert to.
      {"a paper of the user's size", "set 0x0008 256\nset 0x000A 1500\nset 0x0009 2000\n" + lighter, true},
      {"the preset matching, no adjustment", "set 0x0112 0\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = Brushes(c.settings);
    ASSERT_EQ(b.size(), plain.size());
    if (c.lighter) {
      for (size_t k = 0; k < 3; ++k) EXPECT_GT(b[0][k], plain[0][k]) << "component " << k;
    } else {
      EXPECT_EQ(b[0], plain[0]);
    }
  }
}

}  // namespace
