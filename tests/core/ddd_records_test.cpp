// Record kinds: one small model per kind, read back through the reader and
// listed; and the optional fields gated by each file's own format version.
#include <algorithm>

#include "core/ddd_internal.h"
#include "ddd_fixture.h"

using namespace dddtest;

namespace {

struct KindCase {
  const char *name;
  std::string body;
  std::vector<std::string> expect;  // lines of the listing
};

}  // namespace

TEST(DddRecords, EveryKindRoundTripsThroughCompilerReaderAndLister) {
  const std::string sizes = "size 1 { lower = (2100, 2970) upper = (2100, 2970) } size 2 { lower = (42, 43) upper = (44, 45) }\n";
  KindCase cases[] = {
      {"option", "docoption 0x0120 { name = \"Density\" display = 1 default = 2 sizerange = 1 items = [5, 6] cons1 = [1] cons2 = [2, 3] icon = 4 description = \"d\" }",
       {"name = \"Density\"", "default = 2", "items = [5, 6]", "cons2 = [2, 3]", "icon = 4", "description = \"d\""}},
      {"ID lists at every digit count", "docoption 0x0121 { name = \"N\" display = 1 default = 1 items = [] cons1 = [0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535] cons2 = [7] }",
       {"cons1 = [0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535]\n", "cons2 = [7]\n", "items = []\n"}},
      {"tray", sizes + "intray 3 { name = \"T\" size = 1 arg = 9 papers = [1, 2] feeds = [4] duplex = 1 description = \"x\" }",
       {"size = 1  # (2100, 2970) to (2100, 2970)", "arg = 9", "papers = [1, 2]", "feeds = [4]", "duplex = 1"}},
      {"constraint", "constraint2 1 { target = (1, 0x0011, word 2) value = 7 message = \"m\" conditions = [(2, 0x800B, word 3, 5)] solutions = [(1, 0x0011, word 1)] }",
       {"target = (1, 0x0011, word 2)", "value = 7", "message = \"m\"", "conditions = [(2, 0x800b, word 3, 5)]", "solutions = [(1, 0x0011, word 1)]"}},
      {"imagecond", "imagecond 1 { conditions = [(1, 0x010E, byte 1, 0)] x = 10 y = 20 image = 3 }",
       {"placement = (10, 20) image 3"}},
      {"paper", sizes + "paper 5 { name = \"P\" byte = 1 size = 1 imageable = 1 margins = 2 portrait = 26 second = 4 duplex = 1 duplexsize = 0 flag = 3 }",
       {"margins = 2  # left/top (42, 43) right/bottom (44, 45)", "portrait = 26", "duplexsize = 0  # (0, 0) to (0, 0)", "flag = 3"}},
      {"font", "font 1 { name = \"F\" second = \"G\" substitutes = [\"A\", \"B\"] texts = [\"t\"] skipped = hex\"0102\" metrics = hex\"aabbcc\" flag = 1 values = [str \"PX\", word 277] }",
       {"substitutes = [\"A\", \"B\"]", "texts = [\"t\"]", "metrics = hex\"aabbcc\"", "values = [str \"PX\", word 277]"}},
      {"image", "image 1 { format = 2 first = 3 second = 4 skipped = hex\"00\" bitmap = hex\"28000000\" }",
       {"format = 2", "first = 3", "bitmap = hex\"28000000\""}},
      {"item", "devitem 1 { name = \"I\" category = 5 target = 3 sizerange = 2 cons1 = [1] cons2 = [] value = typed(1, 2, hex\"05\") icon = 9 }",
       {"category = 5", "target = 3", "cons1 = [1]", "value = flag 1", "icon = 9"}},
      {"zjcl", "zjcl 1 { setting = 0x010E conditions = [] command = \"@PJL SET X\" argument = \"ON\" flag = 2 }",
       {"setting = 0x010e", "command = \"@PJL SET X\"", "argument = \"ON\"", "flag = 2"}},
      {"family", "family 1 { first = 1 second = 2 data = hex\"4142\" }", {"data = hex\"4142\""}},
      {"icon", "icon 1 { data = hex\"0001\" }", {"data = hex\"0001\""}},
      {"papertype", "papertype 1 { name = \"Thick\" duplex = 1 description = \"heavy\" }", {"name = \"Thick\"", "description = \"heavy\""}},
      {"group", "group 1 { type = word values = [1, 2, 3] }", {"count = 3", "data = hex\"010002000300\""}},
      {"favorite", "group 1 { type = fm values = [7, 8] } favorite 1 { name = \"Fav\" settings = [(0x0008, word 9), (0x0130, group 1), (0x011A, str \"s\")] }",
       {"settings = [(0x0008, word 9), (0x0130, group 1 = 2 x 4 bytes of type 10), (0x011a, str \"s\")]"}},
      {"query", "query 1 { first = 1 type = flag size = 1 third = 2 flag = 3 fourth = 4 queries = [\"Q1\", \"Q2\"] values = [flag 1, str \"x\", float 1.5] }",
       {"size = 4", "queries = [\"Q1\", \"Q2\"]", "values = [flag 1, str \"x\", float 1.5]"}},
      {"trayindex", "trayindex 1 { conditions = [(1, 0x1001, flag 1, 0)] trays = [(1, 2, 3), (4, 5, 6)] }",
       {"trays = [(1, 2, 3), (4, 5, 6)]"}},
  };
  for (const KindCase &c : cases) {
    Opened m(Model(c.body));
    ASSERT_EQ(m.rc, DDD_OK) << c.name;
    std::string dump = m.Dump();
    EXPECT_EQ(dump.find("unreadable"), std::string::npos) << c.name << "\n" << dump;
    for (const std::string &e : c.expect) EXPECT_NE(dump.find(e), std::string::npos) << c.name << ": " << e << "\n" << dump;
  }
}

TEST(DddRecords, ReadsWithoutFullDataStepOverTheirBlocks) {
  Opened m(Model("font 1 { name = \"F\" metrics = hex\"010203\" flag = 4 values = [word 1] }\n"
                 "image 1 { format = 7 bitmap = hex\"00\" }\n"
                 "devitem 1 { name = \"I\" sizerange = 3 cons1 = [1, 2] cons2 = [3] value = word 5 icon = 6 }\n"
                 "image 2 { format = 1 }\n"));
  ASSERT_EQ(m.rc, DDD_OK);
  void *rec;
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &m.main, &m.linked, DDD_FONT, 1, 0, &rec), DDD_OK);
  EXPECT_EQ(ddd_GetXFMData(rec), nullptr);
  EXPECT_EQ(ddd_GetXFMSize(rec), 3u);
  WORD flag;
  EXPECT_EQ(ddd_GetAdditionalFlag(rec, &flag), DDD_OK);
  EXPECT_EQ(flag, 4);
  ddd_Free(&rec, DDD_KIND_ANY);
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &m.main, &m.linked, DDD_DEVITEM, 1, 0, &rec), DDD_OK);
  auto *it = static_cast<DDD_OPTITEM_REC *>(rec);
  EXPECT_EQ(it->cons1.count, 0);  // stepped over
  WORD v;  // values other than types 1 and 10 stay in the image, unaligned
  memcpy(&v, ddd_ValueBytes(&it->value), 2);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(it->icon, 6);
  ddd_Free(&rec, DDD_DEVITEM);
  // An image of an unknown format reads only without its bitmap; one whose
  // bitmap is shorter than the file header fails.
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &m.main, &m.linked, DDD_IMAGE, 1, 0, &rec), DDD_OK);
  ddd_Free(&rec, DDD_IMAGE);
  EXPECT_EQ(ddd_GetDataByIDX(TRUE, &m.main, &m.linked, DDD_IMAGE, 1, 0, &rec), DDD_ERR_ARG);
  EXPECT_EQ(ddd_Free(&rec, DDD_IMAGE), DDD_ERR_ARG);  // nothing left to free
}

TEST(DddRecords, PaperTypeNeedsFormat0200AndTypeOneTakesOneByte) {
  Opened old(Model("papertype 1 { name = \"T\" duplex = 1 }", "0x01FF"));
  ASSERT_EQ(old.rc, DDD_OK);
  void *rec;
  EXPECT_EQ(ddd_GetDataByIDX(FALSE, &old.main, &old.linked, DDD_PAPERTYPE, 1, 0, &rec), DDD_ERR_ARG);
  Opened m(Model("docitem 1 { name = \"I\" value = typed(1, 2, hex\"01\") icon = 0x0707 }"));
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &m.main, &m.linked, DDD_DOCITEM, 1, 0, &rec), DDD_OK);
  EXPECT_EQ(static_cast<DDD_OPTITEM_REC *>(rec)->value.size, 4);
  EXPECT_EQ(static_cast<DDD_OPTITEM_REC *>(rec)->icon, 0x0707);
  ddd_Free(&rec, DDD_DOCITEM);
}

// Two models of different format versions open at once: each record is
// read and reported by the version of its own file.
TEST(DddRecords, OptionalFieldsFollowTheirOwnFilesVersion) {
  const std::string body =
      "size 1 { lower = (1, 1) upper = (1, 1) }\n"
      "paper 1 { name = \"P\" size = 1 imageable = 1 margins = 1 duplex = 1 duplexsize = 1 flag = 9 }\n"
      "favorite 1 { name = \"F\" settings = [(8, word 1)] }\n";
  Opened v5(Model(body, "0x0500"));
  Opened v1(Model(body, "0x0100"));
  ASSERT_EQ(v5.rc, DDD_OK);
  ASSERT_EQ(v1.rc, DDD_OK);
  EXPECT_EQ(dwDACCESSSTATICPackedDDDFormatVersion, 0x0100u);
  void *p5, *p1;
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &v5.main, &v5.linked, DDD_PAPER, 1, 0, &p5), DDD_OK);
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &v1.main, &v1.linked, DDD_PAPER, 1, 0, &p1), DDD_OK);
  WORD flag;
  EXPECT_EQ(ddd_GetAdditionalFlag(p5, &flag), DDD_OK);
  EXPECT_EQ(flag, 9);
  EXPECT_EQ(ddd_GetAdditionalFlag(p1, &flag), DDD_ERR_ARG);
  BYTE duplex;
  EXPECT_EQ(ddd_GetPaperDuplexAvailability(p1, &duplex, nullptr, nullptr), DDD_ERR_ARG);
  EXPECT_EQ(ddd_GetPaperDuplexAvailability(p5, &duplex, nullptr, nullptr), DDD_OK);
  EXPECT_EQ(duplex, 1);
  ddd_Free(&p5, DDD_PAPER);
  ddd_Free(&p1, DDD_PAPER);
  void *f1;
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &v1.main, &v1.linked, DDD_FAVORITE, 1, 0, &f1), DDD_OK);
  WORD n;
  EXPECT_EQ(ddd_GetFavoriteSettingNum(f1, &n), DDD_ERR_ARG);  // reported from 0x0300 on
  ddd_Free(&f1, DDD_FAVORITE);
}

TEST(DddRecords, ListCountsBeyondTheFileFail) {
  // A reference list claiming 0xFFFF elements at the end of the file.
  Opened m(Model("docoption 9 { name = \"O\" cons2 = [1] }"));
  ASSERT_EQ(m.rc, DDD_OK);
  Bytes img = m.files[0].bytes;
  // The option is the last record; its icon and cons2 list end the file.
  size_t countAt = img.size() - 2 - 2 - 2 - 2;  // description, icon, the one element, the count
  img[countAt] = 0xFF;
  img[countAt + 1] = 0xFF;
  DDDFILE a = {}, b = {};
  ASSERT_EQ(ddd_OpenImage(img.data(), img.size(), nullptr, 0, &a, &b), DDD_OK);
  void *rec;
  EXPECT_EQ(ddd_GetDataByIDX(FALSE, &a, &b, DDD_DOCOPTION, 9, 0, &rec), DDD_ERR_ARG);
  ddd_CloseFile(&a, &b);
}

// An option of the linked file has its items in that file's own table: the
// reader finds them there, and so does the listing.
TEST(DddListing, ShowsWhatOnlyTheLinkedFilesTableReaches) {
  Opened m("file \"T.DDD\" version \"T:1.2.3\" model \"Test\" linked \"T2.DDD\" format 0x1600\n"
           "devitem 1 { name = \"Main item\" value = flag 1 }\n"
           "link devoption 0x1003\n"
           "file \"T2.DDD\" version \"T:1.2.3\" model \"Test\" format 0x1600\n"
           "devoption 0x1003 { name = \"Unit\" display = 1 default = 2 items = [7, 8] }\n"
           "devitem 7 { name = \"Off\" value = flag 0 }\n"
           "devitem 8 { name = \"On\" value = flag 1 }\n");
  ASSERT_EQ(m.rc, DDD_OK);
  void *item = nullptr;
  WORD kind = 0;
  ASSERT_EQ(ddma_GetItemDataX(FALSE, &m.main, &m.linked, 0x1003, 2, &kind, &item), DDD_OK);
  EXPECT_EQ(Utf8(ddd_GetNameFromData(item)), "On");
  ddd_Free(&item, DDD_KIND_ANY);
  std::string dump = m.Dump();
  EXPECT_EQ(dump.find("unreadable"), std::string::npos) << dump;
  for (const char *s : {"linked file's category 13 devitem: 2 more records", "devitem 7 (linked file)",
                        "name = \"Off\"", "devitem 8 (linked file)", "name = \"On\""})
    EXPECT_NE(dump.find(s), std::string::npos) << s << "\n" << dump;
  // The option itself is listed once, through the main file's entry.
  EXPECT_EQ(dump.find("linked file's category 3"), std::string::npos) << dump;
}

// A table that claims more entries than the file holds is listed as far as
// the file goes and the rest said once, never walked entry by entry.
TEST(DddListing, TableCountsBeyondTheFileAreSaidOnce) {
  Opened m(Model("docoption 9 { name = \"O\" display = 1 default = 1 items = [] }"));
  ASSERT_EQ(m.rc, DDD_OK);
  WORD n = 0;
  ASSERT_EQ(DFILE_GotoDataOffsetTable(&m.main, DDD_DOCOPTION, &n), DDD_OK);
  ASSERT_EQ(n, 1);
  Bytes img = m.files[0].bytes;
  size_t at = m.main.cursor - 2;
  img[at] = 0xFF;
  img[at + 1] = 0xFF;
  DDDFILE a = {}, b = {};
  ASSERT_EQ(ddd_OpenImage(img.data(), img.size(), nullptr, 0, &a, &b), DDD_OK);
  std::string dump = ddddump::List(&a, &b);
  EXPECT_NE(dump.find("category 4 docoption: 65535 records"), std::string::npos) << dump;
  EXPECT_NE(dump.find("beyond the end of the file"), std::string::npos);
  EXPECT_NE(dump.find("#1 docoption 9"), std::string::npos);
  EXPECT_LT(std::count(dump.begin(), dump.end(), '\n'), long(img.size() / 7 + 200));
  ddd_CloseFile(&a, &b);
}

// A record number given twice would leave one of them unreachable: the
// compiler names it and its line instead of writing the file.
TEST(DddRecords, ARecordNumberGivenTwiceIsRefusedWithItsLine) {
  struct Case {
    const char *body, *message;
  } cases[] = {
      {"docitem 7 { value = byte 1 }\ndocitem 7 { value = byte 2 }\n", "line 3: docitem 7 stands twice"},
      {"docitem 7 { value = byte 1 }\ndevitem 7 { value = byte 2 }\n", nullptr},  // another kind: no clash
  };
  for (const Case &c : cases) {
    std::vector<dddc::OutputFile> out;
    std::string err;
    bool ok = dddc::Compile(dddtest::Model(c.body), ".", &out, &err);
    EXPECT_EQ(ok, c.message == nullptr) << c.body << err;
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

TEST(DddRecords, TextsAreReadAsUtf8IntoTheAnsiCodePage) {
  struct Case {
    const char *model, *message;
  } cases[] = {
      {"Caf\xC3\xA9", nullptr},                                          // e acute: in the code page
      {"Caf\xC3(", "bad UTF-8 in a text"},                                 // a continuation byte missing
      {"Caf\xC3", "bad UTF-8 in a text"},                                  // cut short
      {"\xED\xA0\x80", "bad UTF-8 in a text"},                            // a surrogate
      {"\xE2\x82\xAC", "a text holds a character outside the ANSI code page"},  // the euro sign
  };
  for (const Case &c : cases) {
    const std::string src = std::string("file \"T.DDD\" version \"T:1.2.3\" model \"") + c.model +
                            "\" format 0x1600\n";
    std::vector<dddc::OutputFile> out;
    std::string err;
    const bool ok = dddc::Compile(src, ".", &out, &err);
    EXPECT_EQ(ok, c.message == nullptr) << c.model << ": " << err;
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}
