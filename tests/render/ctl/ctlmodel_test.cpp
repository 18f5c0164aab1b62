// The pipeline's model-file lookups over a small compiled model.
#include "render/ctl/ctlmodel.h"

#include "tools/dddc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Papers and input trays are found through the options of their settings
// (paper size 0x0008, paper source 0x000D); output trays and media types
// have no option here, so their records carry the values as IDs.
const char* kModel = R"(file "T.DDD" version "T:1.2.3" model "Test" format 0x1600
size 1 { lower = (2100, 2970) upper = (2100, 2970) }
size 2 { lower = (900, 1480) upper = (2159, 3556) }
size 3 { lower = (42, 42) upper = (42, 42) }
size 4 { lower = (2016, 2886) upper = (2016, 2886) }
size 5 { lower = (1480, 2100) upper = (2159, 2970) }
paper 1 { name = "A4" size = 1 imageable = 4 margins = 3 portrait = 26 duplex = 1 duplexsize = 5 }
paper 2 { name = "User" size = 2 imageable = 4 margins = 3 portrait = 81 duplex = 2 duplexsize = 5 }
paper 3 { name = "A5" size = 1 imageable = 4 margins = 3 portrait = 25 duplex = 0 duplexsize = 5 }
intray 1 { name = "Bypass" size = 2 arg = 2 papers = [1, 2] feeds = [1, 3] duplex = 0 description = "b" }
intray 2 { name = "Tray" size = 2 arg = 4 papers = [1] feeds = [2] duplex = 1 description = "t" }
outtray 1 { name = "Out" size = 2 arg = 0 papers = [1] feeds = [] duplex = 0 description = "o" }
papertype 3 { name = "Labels" duplex = 0 description = "l" }
docoption 0x0008 { name = "Paper" display = 1 default = 1 items = [1, 2, 3] description = "p" }
docitem 1 { name = "A4" category = 10 target = 1 value = word 9 }
docitem 2 { name = "User" category = 10 target = 2 value = word 256 }
docitem 3 { name = "A5" category = 10 target = 3 value = word 11 }
docoption 0x000D { name = "Source" display = 1 default = 1 items = [11, 12, 13] description = "s" }
docitem 11 { name = "Auto" category = 5 target = 0 value = word 7 }
docitem 12 { name = "Bypass" category = 5 target = 1 value = word 4 }
docitem 13 { name = "Tray" category = 5 target = 2 value = word 1 }
)";

struct Files {
  DDDFILE main{}, linked{};
  CtlModelFiles f{&main, &linked};
  std::vector<dddc::OutputFile> out;
  Files() {
    std::string err;
    EXPECT_TRUE(dddc::Compile(kModel, ".", &out, &err)) << err;
    if (out.empty()) return;
    const auto* l = out.size() > 1 ? &out[1].bytes : nullptr;
    EXPECT_EQ(ddd_OpenImage(out[0].bytes.data(), out[0].bytes.size(), l ? l->data() : nullptr, l ? l->size() : 0,
                            &main, &linked),
              DDD_OK);
  }
  ~Files() {
    if (main.isOpen || linked.isOpen) ddd_CloseFile(&main, &linked);
  }
};

TEST(CtlModel, LookupsOverTheModelFile) {
  Files m;
  ASSERT_TRUE(m.main.isOpen);
  const CtlModel* t = ctlmodel_table();
  BYTE arg = 0;
  EXPECT_EQ(t->trayArg(&m.f, 1, &arg), 0);  // source 1 is tray record 2
  EXPECT_EQ(arg, 4);
  EXPECT_EQ(t->trayArg(&m.f, 4, &arg), 0);
  EXPECT_EQ(arg, 2);
  EXPECT_EQ(t->trayArg(&m.f, 7, &arg), -1);  // automatic selection names no tray
  EXPECT_EQ(t->trayArg(&m.f, 2, &arg), -1);  // no item: record 2 is not taken by its number
  BOOL fixed = FALSE;
  EXPECT_EQ(t->paperArg(&m.f, 9, &arg, &fixed), 0);
  EXPECT_EQ(arg, 26);
  EXPECT_TRUE(fixed);
  EXPECT_EQ(t->paperArg(&m.f, 256, &arg, &fixed), 0);
  EXPECT_EQ(arg, 81);
  EXPECT_FALSE(fixed);
  EXPECT_EQ(t->paperArg(&m.f, 77, &arg, &fixed), -1);

  EXPECT_EQ(t->paperDuplex(&m.f, 9, 2100, 2970), 1);
  EXPECT_EQ(t->paperDuplex(&m.f, 11, 1480, 2100), 0);
  EXPECT_EQ(t->paperDuplex(&m.f, 256, 2000, 2800), 1);  // within the limits
  EXPECT_EQ(t->paperDuplex(&m.f, 256, 1000, 1500), 0);
  EXPECT_EQ(t->paperDuplex(&m.f, 77, 1, 1), -1);

  EXPECT_EQ(t->trayDuplex(&m.f, 4), 0);
  EXPECT_EQ(t->trayDuplex(&m.f, 1), 1);
  EXPECT_EQ(t->trayDuplex(&m.f, 0), 1);
  EXPECT_EQ(t->trayDuplex(&m.f, 40), 1);  // nothing known forbids it
  EXPECT_EQ(t->outTrayDuplex(&m.f, 1), 0);
  EXPECT_EQ(t->mediaDuplex(&m.f, 3), 0);
  EXPECT_EQ(t->mediaDuplex(&m.f, 4), 1);

  WORD feed = 0;
  EXPECT_EQ(t->feedId(&m.f, 4, 256, &feed), 0);
  EXPECT_EQ(feed, 3);
  EXPECT_EQ(t->feedId(&m.f, 1, 256, &feed), -1);  // not among the tray's papers
  CtlModelFiles none{nullptr, nullptr};
  EXPECT_EQ(t->trayArg(&none, 2, &arg), -1);
}

}  // namespace
