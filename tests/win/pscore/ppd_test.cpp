/*
 * Feeds PPD text to ParsePpd and checks the resulting Ppd: a small built-in file for the parsed
 * values, broken fragments for the error messages, and a sample file from the source tree for
 * completeness. Success and failure both come back as the return value, with the reason in the
 * error string.
 */
#include "ppd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using pscore::ParsePpd;
using pscore::Ppd;

TEST(Ppd, FeaturesOptionsDefaultsAndPageGeometry) {
  const std::string text =
      "*PPD-Adobe: \"4.3\"\r\n*% a comment\r\n*Product: \"(Model X)\"\r\n*LanguageLevel: \"3\"\r\n"
      "*OpenGroup: InstallableOptions/Options\r\n*OpenUI *XDisk/Disk: Boolean\r\n*DefaultXDisk: False\r\n"
      "*XDisk True/Yes: \"\"\r\n*XDisk False/No: \"\"\r\n*CloseUI: *XDisk\r\n*CloseGroup: InstallableOptions\r\n"
      "*OpenUI *PageSize: PickOne\r\n*DefaultPageSize: A4\r\n"
      "*PageSize A4/A4 paper: \"<</PageSize [595 842]>>\r\nsetpagedevice\"\r\n*End\r\n"
      "*PageSize Letter: \"<</PageSize [612 792]>> setpagedevice\"\r\n*CloseUI: *PageSize\r\n"
      "*ImageableArea A4/A4: \"12 12 583 830\"\r\n*PaperDimension A4/A4: \"595 842\"\r\n";
  Ppd ppd;
  std::string error;
  ASSERT_TRUE(ParsePpd(text.data(), text.size(), &ppd, &error)) << error;
  EXPECT_EQ(ppd.product, "(Model X)");
  EXPECT_EQ(ppd.languageLevel, 3);
  // The two OpenUI blocks, in file order: XDisk, then PageSize.
  ASSERT_EQ(ppd.features.size(), 2u);
  // XDisk stands inside the InstallableOptions group, while PageSize opens after that group has
  // closed.
  EXPECT_TRUE(ppd.features[0].installable);
  EXPECT_EQ(ppd.features[0].defaultOption, "False");
  const pscore::PpdFeature *size = ppd.Find("PageSize");
  ASSERT_NE(size, nullptr);
  EXPECT_FALSE(size->installable);
  EXPECT_EQ(size->defaultOption, "A4");
  ASSERT_EQ(size->options.size(), 2u);
  // A value in quotes runs over its lines.
  EXPECT_EQ(size->Find("A4")->invocation, "<</PageSize [595 842]>>\nsetpagedevice");
  EXPECT_EQ(size->Find("Legal"), nullptr);
  // The four numbers are left, bottom, right and top, so 583 is the third of "12 12 583 830". A
  // dimension has only width and height, and 842, the second, lands in ury.
  EXPECT_DOUBLE_EQ(ppd.imageable["A4"].urx, 583);
  EXPECT_DOUBLE_EQ(ppd.dimension["A4"].ury, 842);
}

TEST(Ppd, MalformedFilesAreRefusedWithTheirLine) {
  // The expected text is only searched for within the message. The two cases that fail at the end
  // of the input therefore name no line here.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"*OpenUI *A: PickOne\n*A x: \"1\"\n", "OpenUI not closed"},
      {"*CloseUI: *A\n", "line 1: CloseUI without OpenUI"},
      {"*OpenUI *A: PickOne\n*OpenUI *B: PickOne\n", "line 2: OpenUI inside another"},
      {"*PageSize A4: \"<<\n/PageSize", "a quoted value is not closed"},
      {"*ImageableArea A4: \"1 2 3\"\n", "line 1: ImageableArea needs four numbers"},
      {"*PaperDimension A4: \"0 0\"\n", "line 1: PaperDimension needs a width and a height"},
  };
  for (const auto &c : cases) {
    Ppd ppd;
    std::string error;
    EXPECT_FALSE(ParsePpd(c.text.data(), c.text.size(), &ppd, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The sample printer's PPD as shipped: every option of a feature has code
// or is an installed option, and every paper has its geometry.
TEST(Ppd, TheSamplePrintersPpdReads) {
  // Binary mode hands the file's line endings to the parser unchanged.
  std::ifstream f(std::string(ORVU_SOURCE_DIR) + "/samples/ps/KVC550.PPD", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  const std::string text = s.str();
  Ppd ppd;
  std::string error;
  ASSERT_TRUE(ParsePpd(text.data(), text.size(), &ppd, &error)) << error;
  EXPECT_EQ(ppd.product, "(Orvu C550)");
  for (const char *k : {"KVHardDisk", "PageSize", "InputSlot", "Duplex", "Collate", "ColorModel", "KVRGBCorrection",
                        "KVRGBCCorrection"}) {
    const pscore::PpdFeature *feature = ppd.Find(k);
    ASSERT_NE(feature, nullptr) << k;
    // A default naming an option the feature does not list would give null here.
    EXPECT_NE(feature->Find(feature->defaultOption), nullptr) << k;
  }
  for (const pscore::PpdOption &o : ppd.Find("PageSize")->options) {
    // Both tables are keyed by the paper's option name, so a paper without an entry counts 0.
    EXPECT_EQ(ppd.imageable.count(o.name), 1u) << o.name;
    EXPECT_EQ(ppd.dimension.count(o.name), 1u) << o.name;
  }
}

}  // namespace
