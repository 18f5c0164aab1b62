// The application's zoom, printed: the device reports a logical resolution
// scaled by the zoom, and a page laid out in it comes out that much smaller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/xl/xltags.h"
#include "tests/e2e/printed.h"

namespace {

struct Box {
  int64_t left, top, right, bottom;
};

// The rectangles of a one-page job with the settings given, and its text's sizes.
std::vector<Box> Rectangles(const std::string &settings, std::vector<double> *textSizes) {
  e2e::Printed r = e2e::Print("document \"Zoom\"\n" + settings +
                              "page\n"
                              "  rect 600 1200 1200 600 #000000\n"
                              "  text 600 2400 200 #000000 \"Zoomed\"\n"
                              "end\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("0 drawing command(s) not drawn"), std::string::npos) << r.output;
  xltest::ReadResult ops = e2e::Operators(r.job);
  EXPECT_TRUE(ops.ok) << ops.error;
  std::vector<Box> out;
  for (const xltest::Operator &o : ops.ops) {
    if (o.tag == xl::kRectangle)
      if (const xltest::Attribute *a = o.find(xl::kBoundingBox))
        out.push_back({a->value.integer(0), a->value.integer(1), a->value.integer(2), a->value.integer(3)});
    if (o.tag == xl::kSetCharScale || o.tag == xl::kSetFont)
      if (const xltest::Attribute *a = o.find(xl::kCharSize)) textSizes->push_back(a->value.real(0));
  }
  return out;
}

TEST(ZoomJob, TheApplicationsZoomScalesThePage) {
  std::vector<double> plainText;
  const std::vector<Box> plain = Rectangles("", &plainText);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_FALSE(plainText.empty());
  struct Case {
    const char *name, *settings;
    int percent;
  } cases[] = {
      {"half size", "set 0x052C 1\nset 0x000B 50\n", 50},
      {"double size", "set 0x052C 1\nset 0x000B 200\n", 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> text;
    const std::vector<Box> got = Rectangles(c.settings, &text);
    ASSERT_EQ(got.size(), 1u);
    // Positions and sizes on the printable area scale alike.
    EXPECT_NEAR(got[0].left, plain[0].left * c.percent / 100, 2);
    EXPECT_NEAR(got[0].top, plain[0].top * c.percent / 100, 2);
    EXPECT_NEAR(got[0].right - got[0].left, (plain[0].right - plain[0].left) * c.percent / 100, 2);
    EXPECT_NEAR(got[0].bottom - got[0].top, (plain[0].bottom - plain[0].top) * c.percent / 100, 2);
    ASSERT_EQ(text.size(), plainText.size());
    for (size_t i = 0; i < text.size(); ++i) EXPECT_NEAR(text[i], plainText[i] * c.percent / 100, 1);
  }
}

}  // namespace
