/*
 * Compares, byte for byte, the PostScript that the plug-in inserts when the core calls Command at
 * an injection point. A test sets printer data, core options and private DEVMODE options, begins a
 * document with Start, and then collects the text of single injection points with Run. Private
 * options are set before the document starts, while the public DEVMODE and the core options may
 * also change between pages. Page tests call begin and end of page setup in turn, because the
 * plug-in follows from these calls where a sheet side begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "pluginfixture.h"
#include "psproc.h"

using namespace kvps;
using pstest::Engine;

namespace {

// Text inserted by a command is expected between these two lines, with one exception, the resource
// line for the document comments.
const std::string kBegin = "%-OEMPluginInsertBegin\r\n";
const std::string kEnd = "%-OEMPluginInsertEnd\r\n";

// Builds the expected call of a procedure in a ProcSet resource. The argument appears twice, in
// the feature comment and as the operand: "PaperOrientation" with "1" gives
// "OEMPluginPaperOrientation 1" and then "1/Custom/ProcSet findresource/setpaperorientation get
// exec".
std::string ProcSet(const std::string &name, const std::string &proc, const std::string &arg) {
  return "featurebegin{\r\n%%BeginNonPPDFeature: OEMPlugin" + name + " " + arg + "\r\n" + arg +
         "/Custom/ProcSet findresource/" + proc + " get exec\r\n%%EndNonPPDFeature\r\n}featurecleanup\r\n";
}

// After the half turn, pathbbox gives the page box in turned coordinates, and the rolls add its
// left to its right and its bottom to its top. A page of 595 by 842 has the box -595 -842 0 0, so
// the sums are -595 and -842, and the translation moves the origin to the opposite corner.
const std::string kRotate180 =
    "grestore\r\ngrestore\r\n180 rotate\r\nclippath pathbbox exch 4 -1 roll add 3 1 roll add translate\r\n"
    "startpage\r\ngsave mysetup concat colspRefresh\r\n";

// Output passes straight through, so each command's PostScript can be
// read as it comes.
class InjectionTest : public pstest::PluginTest {
 protected:
  // The base SetUp resets the engine state, so the printer value is set after it. By then the PDEV
  // is already enabled, which means the plug-in has to read the value later than that.
  void SetUp() override {
    PluginTest::SetUp();
    pstest::SetPrinterDword(u"OEMDisablePSFeatures", 1);
  }
  // The buffer is emptied first, so the result holds the text of this one command.
  std::string Run(DWORD index) {
    Engine().spooled.clear();
    EXPECT_EQ(Command(index), S_OK);
    return Engine().spooled;
  }
  // Frame N-up is off by default; the tests that want it set it.
  void Start(bool keepFrameNup = false) {
    uint32_t off = 0;
    if (!keepFrameNup) {
      // This overwrites whatever the test stored, so a test that sets the option itself must pass
      // true to Start.
      ASSERT_TRUE(SetOption(Private(), "$DisableFrameNup", &off, 4));
    }
    ASSERT_TRUE(StartDoc());
    // Drops what StartDoc wrote, which is not part of any injection.
    Engine().spooled.clear();
  }
  DEVMODEW *Public() { return pdev_.devobj.pPublicDM; }
  BYTE *Private() { return pdev_.oemDm; }
};

// With two pages to a sheet side, pages 1 and 3 begin a side and get both insertions, while pages
// 2 and 4 share that side and get none.
TEST_F(InjectionTest, TwoUpPortraitJobTurnsEverySheetSide) {
  core_.options["%PagePerSheet"] = "2";
  pstest::SetPrinterDword(u"OEMSupportCapability", 8);
  Start();
  const std::string paper = kBegin + ProcSet("PaperOrientation", "setpaperorientation", "1") + kEnd;
  const std::string turn = kBegin + kRotate180 + kEnd;
  for (int page = 1; page <= 4; ++page) {
    bool first = page % 2 == 1;
    EXPECT_EQ(Run(PSINJECT_BEGINPAGESETUP), first ? paper : "") << page;
    EXPECT_EQ(Run(PSINJECT_ENDPAGESETUP), first ? turn : "") << page;
  }
  // A paper change in the middle of a sheet side begins a new one.
  Run(PSINJECT_BEGINPAGESETUP);
  // The page just begun is the fifth and opens a side, so the next would normally be its second
  // half and insert nothing. The new paper size makes it a first page again, and the new tray does
  // the same for the page after it.
  Public()->dmPaperSize = 8;
  EXPECT_EQ(Run(PSINJECT_BEGINPAGESETUP), paper);
  core_.options["InputSlot"] = "Tray2";
  Run(PSINJECT_ENDPAGESETUP);
  EXPECT_EQ(Run(PSINJECT_BEGINPAGESETUP), paper);
}

TEST_F(InjectionTest, CommandsThatInsertNothingWriteNoMarkers) {
  Start();
  for (DWORD index : {DWORD(PSINJECT_BEGINSETUP), DWORD(PSINJECT_ENDSETUP), DWORD(PSINJECT_ENDPROLOG),
                      DWORD(PSINJECT_DOCSUPPLIEDRES), DWORD(PSINJECT_TRAILER)})
    EXPECT_EQ(Run(index), "") << index;
}

TEST_F(InjectionTest, PortraitOnlyRotationRegistersItsResourceOnceAndTurnsPortraitPages) {
  DWORD margins[4] = {5000, 6000, 7000, 8000};
  plugin_->GetPDEVAdjustment(&pdev_.devobj, PDEV_ADJUST_PAPER_MARGIN_TYPE, margins, sizeof margins, nullptr);
  // The block takes the margins when it is made.
  plugin_->DisablePDEV(&pdev_.devobj);
  Enable(&pdev_);
  // The length counts the terminating zero: eight letters and one more byte.
  ASSERT_TRUE(SetOption(Private(), "$ImageRotation", "PortOnly", 9));
  Start();
  std::string prolog = Run(PSINJECT_ENDPROLOG);
  // Guards the substr from the end below, which would start before the text if it were shorter.
  // The 5 is the length of "end" with its line break.
  ASSERT_GT(prolog.size(), kBegin.size() + kEnd.size() + 5);
  EXPECT_EQ(prolog.substr(0, kBegin.size()), kBegin);
  EXPECT_NE(prolog.find("userdict /OEMPluginDict 100 dict dup begin put\r\n%%BeginResource: file OEMVerticalRotation 1.0 0\r\n"),
            std::string::npos);
  EXPECT_EQ(prolog.substr(prolog.size() - 5 - kEnd.size()), "end\r\n" + kEnd);
  // This line continues a list in the document comments, so it stands without the insert markers.
  EXPECT_EQ(Run(PSINJECT_DOCSUPPLIEDRES), "%%+ procset OEMVerticalRotation 1.0 0\r\n");
  // Not mirrored, portrait: m3 and m2 in points.
  Run(PSINJECT_BEGINPAGESETUP);
  // The margins are thousandths of a millimetre, and a point is 25.4/72 mm. The third margin,
  // 7000, is 19.8425196 points and is expected as 19.84251, so the digits after the fifth are cut,
  // not rounded.
  EXPECT_EQ(Run(PSINJECT_ENDPAGESETUP),
            kBegin + "19.84251 17.00787 OEMPluginDict /VerticalRotation get exec\r\n" + kEnd);
  Public()->dmOrientation = 2;
  Run(PSINJECT_BEGINPAGESETUP);
  EXPECT_EQ(Run(PSINJECT_ENDPAGESETUP), "");
}

TEST_F(InjectionTest, EndOfSetupCarriesTheLayoutFeatures) {
  ASSERT_TRUE(SetOption(Private(), "$BindMarginLocation", "LeftSef", 8));
  // Widths are stored in thousandths and written with three decimals: 12345 becomes 12.345 and
  // 2500 becomes 2.500.
  uint32_t front = 5000, back = 12345, saddle = 1, width = 2500, frame = 1;
  ASSERT_TRUE(SetOption(Private(), "$BindMarginFrontWidth", &front, 4));
  ASSERT_TRUE(SetOption(Private(), "$BindMarginBackWidth", &back, 4));
  ASSERT_TRUE(SetOption(Private(), "$SaddleMargin", &saddle, 4));
  ASSERT_TRUE(SetOption(Private(), "$SaddleMarginWidth", &width, 4));
  ASSERT_TRUE(SetOption(Private(), "$DisableFrameNup", &frame, 4));
  Start(true);
  // The order is part of the check: frame N-up first, then the image shift, then the signature
  // shift, all inside one pair of markers.
  EXPECT_EQ(Run(PSINJECT_ENDSETUP),
            kBegin +
                "featurebegin{\r\n%%BeginNonPPDFeature: OEMPluginFrameNup False\r\n/framenup where {pop /framenup "
                "false store} if\r\n%%EndNonPPDFeature\r\n}featurecleanup\r\n" +
                ProcSet("ImageShift", "setimageshift", "3 5.000 4 12.345") +
                ProcSet("SignatureImageShift", "setsignatureimageshift", "2.500") + kEnd);
}

TEST_F(InjectionTest, RgbCorrectionInsertsTheCoreDriversInvocation) {
  ASSERT_TRUE(SetOption(Private(), "$GraphicsMode", "General", 8));
  // The two option names differ by a single C. The first switches the correction on, and the
  // second holds the choice whose invocation the core is asked for.
  core_.options["KVRGBCorrection"] = "On";
  core_.options["KVRGBCCorrection"] = "Vivid";
  core_.invocations["KVRGBCCorrection Vivid"] = "<</Vivid true>> setpagedevice";
  Start();
  EXPECT_EQ(Run(PSINJECT_ENDSETUP), kBegin +
                                        "featurebegin{\r\n%%BeginFeature: *KVRGBCCorrection Vivid\r\n<</Vivid true>> "
                                        "setpagedevice\r\n%%EndFeature\r\n}featurecleanup\r\n" +
                                        kEnd);
}

TEST_F(InjectionTest, RotationOriginFollowsMirroringAndOrientation) {
  DWORD margins[4] = {5000, 6000, 7000, 8000};  // m1..m4: 14.17322 17.00787 19.84251 22.67716 points
  plugin_->GetPDEVAdjustment(&pdev_.devobj, PDEV_ADJUST_PAPER_MARGIN_TYPE, margins, sizeof margins, nullptr);
  plugin_->DisablePDEV(&pdev_.devobj);
  Enable(&pdev_);
  ASSERT_TRUE(SetOption(Private(), "$ImageRotation", "All", 4));
  Start();
  // The second number is the fourth margin for landscape and the second margin otherwise. The
  // first number is the first margin for mirrored portrait and landscape pages and the third when
  // they are not mirrored; for any other orientation these two change places.
  const struct {
    const char *mirroring, *orientation, *origin;
  } rows[] = {
      {"True", "Portrait", "14.17322 17.00787"},  {"True", "Landscape", "14.17322 22.67716"},
      {"True", "Other", "19.84251 17.00787"},     {"False", "Portrait", "19.84251 17.00787"},
      {"False", "Landscape", "19.84251 22.67716"}, {"False", "Other", "14.17322 17.00787"},
  };
  // All rows run as pages of one document, so the plug-in has to ask for both core options again
  // on each page.
  for (const auto &r : rows) {
    core_.options["%Mirroring"] = r.mirroring;
    core_.options["%Orientation"] = r.orientation;
    Run(PSINJECT_BEGINPAGESETUP);
    EXPECT_EQ(Run(PSINJECT_ENDPAGESETUP),
              kBegin + r.origin + " OEMPluginDict /VerticalRotation get exec\r\n" + kEnd)
        << r.mirroring << " " << r.orientation;
  }
}

TEST_F(InjectionTest, LandscapeOnlyRotationTurnsOnlyLandscapePages) {
  ASSERT_TRUE(SetOption(Private(), "$ImageRotation", "LandOnly", 9));
  Start();
  // The return to portrait at the end shows that a landscape page leaves nothing behind for the
  // next one.
  for (short orientation : {1, 2, 1}) {
    Public()->dmOrientation = orientation;
    Run(PSINJECT_BEGINPAGESETUP);
    std::string text = Run(PSINJECT_ENDPAGESETUP);
    EXPECT_EQ(text.find("/VerticalRotation get exec") != std::string::npos, orientation == 2) << orientation;
  }
}

TEST_F(InjectionTest, PortableOutputRestoresThePageSaveBeforeTheSheetTurns) {
  core_.options["%PagePerSheet"] = "6";
  core_.options["%OutputFormat"] = "Portability";
  pstest::SetPrinterDword(u"OEMSupportCapability", 8);
  Start();
  Run(PSINJECT_BEGINPAGESETUP);
  // The usual turn is kept up to and including startpage. Its last line is replaced by one that
  // saves the page state again as pagesave, because the restore at the top has used up the earlier
  // save.
  EXPECT_EQ(Run(PSINJECT_ENDPAGESETUP), kBegin + "userdict pagesave restore\r\n" + kRotate180.substr(0, kRotate180.find("gsave mysetup")) +
                                            "gsave userdict begin /pagesave save def end mysetup concat colspRefresh\r\n" + kEnd);
}

TEST_F(InjectionTest, InsertedSheetSizeNamesItsDirection) {
  const struct {
    uint32_t width, height;
    int direction;
  } cases[] = {{842, 595, 1}, {595, 842, 0}, {600, 600, 1}};
  // Direction 1 is expected when the width is at least the height, so the square 600 by 600 sheet
  // gets 1 and 595 by 842 gets 0.
  for (const auto &c : cases) {
    uint32_t on = 1;
    ASSERT_TRUE(SetOption(Private(), "$IntUserSize", &on, 4));
    ASSERT_TRUE(SetOption(Private(), "$IntUserPtWidth", &c.width, 4));
    ASSERT_TRUE(SetOption(Private(), "$IntUserPtHeight", &c.height, 4));
    Start();
    const std::string code = "/Custom /ProcSet findresource dup /setinsertsheet known {\r\n    /setinsertsheet get 2 dict dup\r\n"
                             "    /ManualPageSize [" + std::to_string(c.width) + " " + std::to_string(c.height) +
                             "] put\r\n    dup /ManualDirection " + std::to_string(c.direction) +
                             " put\r\n    exch exec pop\r\n}{pop} ifelse";
    EXPECT_EQ(Run(PSINJECT_ENDSETUP), kBegin + "featurebegin{\r\n%%BeginNonPPDFeature: OEMPluginIntManualSize Custom\r\n" +
                                          code + "\r\n%%EndNonPPDFeature\r\n}featurecleanup\r\n" + kEnd)
        << c.width << "x" << c.height;
    // The cases share one PDEV, so each document is closed before the next one starts.
    EXPECT_TRUE(EndDoc());
  }
}

// The private DEVMODE keeps no densities: with colour balance on, no
// density is guessed and the setup stays without one.
TEST_F(InjectionTest, ColourBalanceWritesNoDensityItCannotRead) {
  uint32_t on = 1;
  ASSERT_TRUE(SetOption(Private(), "$ColorBalanceAdjustment", &on, 4));
  Start();
  EXPECT_EQ(Run(PSINJECT_BEGINSETUP), "");
}

}  // namespace
