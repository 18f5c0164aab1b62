// Opening model files from the driver directory, the lookups by setting ID
// over the sample model, resource strings, and the message formatter.

#include <string.h>

#include "core/cddd.h"
#include "ddm_types.h"
#include "core/ddd_internal.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddd_fixture.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "win/windows.h"

using namespace dddtest;

namespace {

using sampleprinter::kDriverDir;

// Stages the sample model in the emulated driver directory and opens it as a main and linked pair
// for each test. Without a sample directory the skip ends SetUp and the test body does not run,
// but TearDown still does.
class DddSample : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (SampleDir().empty()) {
      GTEST_SKIP();
    }
    std::string dir = RootDir() + "/c/WINDOWS/system32/spool/drivers/x64/3";
    ASSERT_TRUE(sampleprinter::Stage(dir, SampleDir().c_str()));
    // The names the tests expect, such as "A4", are read out of this DLL, so it is set up along
    // with the model and let go after the files are closed.
    resource_startToUse(nullptr, (std::u16string(kDriverDir) + u"orvuui.dll").c_str());
    path_ = std::u16string(kDriverDir) + u"orvuc550.ddd";  // the extension test ignores case
    ASSERT_EQ(ddd_OpenFile(path_.c_str(), nullptr, &main_, &linked_), DDD_OK);
  }
  void TearDown() override {
    // A skipped or failed SetUp leaves main_ closed, so the close and its check apply only to a
    // pair that was opened.
    if (main_.isOpen) {
      EXPECT_EQ(ddd_CloseFile(&main_, &linked_), DDD_OK);
    }
    resource_finishToUse();
  }
  std::u16string path_;
  DDDFILE main_ = {}, linked_ = {};
};

}  // namespace

// A choice found by the value it stores is the record its index gives: the
// same item, whole when asked whole (its size range and constraint lists).
TEST_F(DddSample, ChoiceByValueIsTheChoiceByIndex) {
  // Counts the compared choices that carry constraints. The check at the end keeps the test from
  // passing on choices whose constraint lists are all empty.
  size_t withCons = 0;
  for (WORD id : {WORD(0x0007), WORD(0x0008), WORD(0x000C), WORD(0x0106), WORD(0x0107), WORD(0x1001)}) {
    // Indexes start at 1 and no count is known here, so the loop runs until a read does not return
    // DDD_OK.
    for (WORD index = 1;; ++index) {
      void *byIndex;
      WORD kind;
      if (ddma_GetItemDataX(TRUE, &main_, &linked_, id, index, &kind, &byIndex) != DDD_OK) break;
      const auto *want = static_cast<const DDD_OPTITEM_REC *>(byIndex);
      const void *bytes = ddd_ValueBytes(&want->value);
      // The first choice storing a value is the one it finds.
      bool first = bytes != nullptr;
      // Two choices may store the same value, and a lookup by value can only return one of them.
      // With values 9, 1, 9 the third choice equals the first, so it is left out of the
      // comparison. A choice without value bytes is left out too.
      for (WORD earlier = 1; first && earlier < index; ++earlier) {
        void *e;
        ASSERT_EQ(ddma_GetItemDataX(FALSE, &main_, &linked_, id, earlier, &kind, &e), DDD_OK);
        const DDD_VALUE &v = static_cast<const DDD_OPTITEM_REC *>(e)->value;
        // Sizes are compared first, so memcmp runs over a length that both values have. The bytes
        // belong to the record in e, which is why it is freed only afterwards.
        first = !(v.size == want->value.size && memcmp(ddd_ValueBytes(&v), bytes, v.size) == 0);
        ddd_Free(&e, DDD_KIND_ANY);
      }
      for (BOOL full : {FALSE, TRUE}) {
        if (!first) break;
        SCOPED_TRACE(testing::Message() << std::hex << id << " item " << index << " full " << full);
        void *byValue;
        ASSERT_EQ(ddma_GetDataX(full, &main_, &linked_, id, bytes, &kind, &byValue), DDD_OK);
        const auto *got = static_cast<const DDD_OPTITEM_REC *>(byValue);
        EXPECT_EQ(kind, want->h.kind);
        EXPECT_EQ(got->h.id, want->h.id);
        EXPECT_EQ(std::u16string(ddd_GetNameFromData(byValue)), std::u16string(ddd_GetNameFromData(byIndex)));
        // Size range and constraint lists are compared only when the lookup also asked for the
        // whole record; the record read by index was always asked for whole.
        if (full) {
          EXPECT_EQ(got->sizeRange, want->sizeRange);
          EXPECT_EQ(got->cons1.count, want->cons1.count);
          EXPECT_EQ(got->cons2.count, want->cons2.count);
          withCons += want->cons1.count + want->cons2.count > 0;
        }
        ddd_Free(&byValue, DDD_KIND_ANY);
      }
      // Both want and bytes point into this record, so it has to outlive the lookups by value
      // above.
      ddd_Free(&byIndex, DDD_KIND_ANY);
    }
  }
  EXPECT_GT(withCons, 0u) << "no choice with constraints was compared";
}

TEST_F(DddSample, NamesComeFromTheResourceDll) {
  LPWSTR name = nullptr;
  WORD paper = 1;
  // The same call serves two cases: with a pointer to a key it names the paper with ID 1, and with
  // a null key it names the model itself under 0x0001.
  ASSERT_EQ(ddma_GetNameFromDDD(&main_, &linked_, 0x8001, &paper, &name), DDD_OK);
  EXPECT_EQ(std::u16string(name), u"A4");
  ddd_Free(&name, 0);
  ASSERT_EQ(ddma_GetNameFromDDD(&main_, &linked_, 0x0001, nullptr, &name), DDD_OK);
  EXPECT_EQ(std::u16string(name), u"Orvu C550 PCL XL");
  ddd_Free(&name, 0);
}

TEST_F(DddSample, SettingLookups) {
  void *rec;
  WORD kind;
  WORD tray = 3;  // by ID, and it lies in the linked file
  ASSERT_EQ(ddma_GetDataX(FALSE, &main_, &linked_, 0x8002, &tray, &kind, &rec), DDD_OK);
  EXPECT_EQ(kind, DDD_INTRAY);
  EXPECT_EQ(DDD_Head(rec)->id, 3);
  EXPECT_EQ(DDD_Head(rec)->location, DDD_LOCATION_LINKED);
  EXPECT_EQ(std::u16string(ddd_GetNameFromData(rec)), u"Optional Tray 3");
  ddd_Free(&rec, DDD_KIND_ANY);

  // For setting 0x0008 the key is the stored value, not a position: 1 finds Letter, although
  // Letter is the second choice of the list.
  WORD letter = 1, missing = 77;
  ASSERT_EQ(ddma_GetDataX(TRUE, &main_, &linked_, 0x0008, &letter, &kind, &rec), DDD_OK);
  EXPECT_EQ(kind, DDD_DOCITEM);
  EXPECT_EQ(std::u16string(ddd_GetNameFromData(rec)), u"Letter");
  void *paper;
  // Follows the choice to the paper record it refers to. Letter is 8.5 inches wide, which is 2159
  // tenths of a millimetre. The choice is freed only after its reference has been resolved.
  ASSERT_EQ(ddma_GetRefDataX(FALSE, &main_, &linked_, rec, &kind, &paper), DDD_OK);
  EXPECT_EQ(ddd_GetPaperLower(paper).x, 2159);
  ddd_Free(&paper, DDD_PAPER);
  ddd_Free(&rec, DDD_KIND_ANY);
  EXPECT_EQ(ddma_GetDataX(FALSE, &main_, &linked_, 0x0008, &missing, &kind, &rec), DDD_ERR_NOTFOUND);

  ASSERT_EQ(ddma_GetItemDataX(FALSE, &main_, &linked_, 0x0008, 1, &kind, &rec), DDD_OK);
  EXPECT_EQ(DDD_Head(rec)->id, 1);
  ddd_Free(&rec, DDD_DOCITEM);
  // An index past the last choice is not found, whereas index 0 is a bad argument because
  // positions start at 1.
  EXPECT_EQ(ddma_GetItemDataX(FALSE, &main_, &linked_, 0x0008, 6, &kind, &rec), DDD_ERR_NOTFOUND);
  EXPECT_EQ(ddma_GetItemDataX(FALSE, &main_, &linked_, 0x0008, 0, &kind, &rec), DDD_ERR_ARG);

  void *value;
  WORD type;
  // The sample asks for Letter where the user's locale calls for it.
  for (auto [lcid, paper] : {std::pair{LCID(0x0407), WORD(9)}, std::pair{LCID(0x0409), WORD(1)}}) {
    HostSetUserLocale(lcid);
    // Without this the default worked out for the previous locale could answer the next read.
    // German (0x0407) must give 9, the Windows number for A4, and US English (0x0409) must give 1,
    // Letter.
    kvlib_ForgetLocaleDefaults();
    ASSERT_EQ(ddma_GetDefaultPDEV(&main_, &linked_, 0x0008, &value, &type), DDD_OK);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(*static_cast<WORD *>(value), paper) << std::hex << lcid;
    // The default comes back as a plain block owned by the caller, released with free and not with
    // ddd_Free.
    free(value);
  }
  HostSetUserLocale(0x0409);
  kvlib_ForgetLocaleDefaults();
  ASSERT_EQ(ddma_GetDefaultPDEV(&main_, &linked_, 0x0152, &value, &type), DDD_OK);
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(value)), u"fine");
  free(value);

  struct {
    WORD id, want;
  } standard[] = {{0x1001, 1}, {0x1002, 0}, {0x1021, 1}, {0x0008, 1}};
  for (auto &s : standard) EXPECT_EQ(ddma_IsDefaultOption(&main_, &linked_, s.id), s.want) << s.id;
}

TEST_F(DddSample, InterfaceDataCarriesNameValueAndIcon) {
  DDD_GUIDATA_REC *g;
  ASSERT_EQ(ddma_GetGUIData(&main_, &linked_, 0x0008, 2, &g), DDD_OK);
  EXPECT_EQ(std::u16string(g->name.str), u"Letter");
  EXPECT_EQ(g->valueType, 3);
  EXPECT_EQ(*static_cast<WORD *>(g->value), 1);
  ASSERT_NE(g->icon, nullptr);
  // 40 bytes of header, 16 palette entries of 4 bytes (64), 16 rows of 8 bytes of pixels (128) and
  // 16 mask rows padded to 4 bytes (64) make 296.
  EXPECT_EQ(g->icon->size, 296);  // 16x16, 16 colours
  ddd_Free(&g, DDD_KIND_GUIDATA);
  ASSERT_EQ(ddma_GetGUIData(&main_, &linked_, 0x0008, 3, &g), DDD_OK);
  EXPECT_EQ(g->icon, nullptr);  // an item without icon is no failure
  ddd_Free(&g, DDD_KIND_GUIDATA);
  WORD w1, w2;
  DWORD size;
  void *bmp = ddd_GetPrinterLogoBitmap(&main_, &linked_, &w1, &w2, &size);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(w1, 120);
  EXPECT_EQ(size, 40u + 64u + 64u);
  free(bmp);
}

// No setting of a real printer's model takes a group of flags, so the
// expansion is shown on a model of its own.
TEST(DddGroups, GroupedValuesExpandToCells) {
  Opened o(Model("group 1 { first = 0 type = word values = [1, 2, 4] }\n"
                 "group 2 { first = 0 type = flag values = [1, 0, 1, 1] }\n"
                 "favorite 1 { name = \"F\" settings = [(0x0008, word 9), (0x010E, byte 2), (0x0183, group 2)] }\n"));
  ASSERT_EQ(o.rc, DDD_OK);
  void *rec;
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &o.main, &o.linked, DDD_FAVORITE, 1, 0, &rec), DDD_OK);
  WORD id, size, type;
  const void *v;
  // Settings are counted from 1 here, so position 3 is settings[2] in the record, the one that
  // refers to group 2. Position 4 is therefore not found further down.
  ASSERT_EQ(ddd_GetFavoriteSetting(rec, 3, &id, &size, &type, &v), DDD_OK);
  EXPECT_EQ(type, DDD_TYPE_GROUPREF);
  DDD_GROUPED g;
  ASSERT_EQ(DFILE_ExpandGroupedDevmodeValues(DDD_Head(rec)->file, &static_cast<DDD_FAVORITE_REC *>(rec)->settings[2].value, &g), DDD_OK);
  ASSERT_EQ(g.count, 4);
  const DWORD *cells = static_cast<const DWORD *>(g.elems);
  // Weighs the cells as bits so that one number checks their order as well: 1, 0, 1, 1 gives 1 + 0
  // + 4 + 8 = 13.
  EXPECT_EQ(cells[0] + cells[1] * 2 + cells[2] * 4 + cells[3] * 8, 13u);
  free(g.owned);
  EXPECT_EQ(ddd_GetFavoriteSetting(rec, 4, &id, &size, &type, &v), DDD_ERR_NOTFOUND);
  ddd_Free(&rec, DDD_FAVORITE);
}

TEST_F(DddSample, ListingIsCompleteAndResolvesStrings) {
  std::string dump = ddddump::List(&main_, &linked_);
  EXPECT_EQ(dump.find("unreadable"), std::string::npos);
  // The picked lines cover a record count, a resolved name, a record from the linked file and a
  // message text.
  for (const char *s : {"category 10 paper: 5 records", "name = \"User Defined Size\"", "#3 intray 3 (linked file)",
                        "category 23 trayindex: 2 records", "message = \"Transparencies cannot be printed on both sides.\""})
    EXPECT_NE(dump.find(s), std::string::npos) << s;
}

TEST_F(DddSample, OpenRefusesBadPathsAndLinkedNamesWithPaths) {
  DDDFILE m = {}, l = {};
  for (const char16_t *p : {u"C:\\x.dd", u"C:\\noext", u"C:\\missing.DDD"})
    EXPECT_EQ(ddd_OpenFile(p, nullptr, &m, &l), DDD_ERR_ARG);
  EXPECT_FALSE(m.isOpen || l.isOpen);
  // A linked-file name that climbs out of the directory is refused.
  auto files = Compile(Model("") );
  Bytes img = files[0].bytes;
  // The name is 15 characters long, so 16 bytes include its terminator.
  memcpy(img.data() + DDD_OFF_LINKED, "..\\..\\other.ddd", 16);
  // The image is also passed as the linked one, so the refusal cannot come from a linked image
  // being absent.
  EXPECT_EQ(ddd_OpenImage(img.data(), img.size(), img.data(), img.size(), &m, &l), DDD_ERR_ARG);
  EXPECT_FALSE(m.isOpen || l.isOpen);
  // Without a linked file the pair opens, and closing it says one was not open.
  Opened single(Model(""));
  ASSERT_EQ(single.rc, DDD_OK);
  EXPECT_EQ(ddd_CloseFile(&single.main, &single.linked), DDD_ERR_ARG);
}

// A default is what the model stores, widened by its type: a value stored
// shorter than its type (a group reference in 2 bytes, nothing at all) is
// never read past its end.
TEST(DddDefaults, StoredBytesWidenedByType) {
  // In typed(type, size, bytes) the size may disagree with the type. The bytes fe ff widen to
  // 0xFFFFFFFE as a signed LONG but to 0xFFFE as a DWORD, and a WORD stored in 4 bytes uses just
  // the first two, 34 12, giving 0x1234.
  struct Case {
    const char *value;
    WORD type;
    WORD stored;
    DWORD want;
  } cases[] = {
      {"group 0xABCD", DDD_TYPE_GROUPREF, 2, 0xABCD},
      {"typed(4, 0, hex\"\")", DDM_TYPE_LONG, 0, 0},
      {"typed(5, 0, hex\"\")", DDM_TYPE_DWORD, 0, 0},
      {"typed(4, 2, hex\"feff\")", DDM_TYPE_LONG, 2, 0xFFFFFFFE},
      {"typed(5, 2, hex\"feff\")", DDM_TYPE_DWORD, 2, 0xFFFE},
      {"typed(2, 1, hex\"ff\")", DDM_TYPE_SHORT, 1, 0xFFFFFFFF},
      {"short -3", DDM_TYPE_SHORT, 2, 0xFFFFFFFD},
      {"typed(3, 4, hex\"34127856\")", DDM_TYPE_WORD, 4, 0x1234},
      {"typed(7, 2, hex\"803f\")", DDM_TYPE_FLOAT, 2, 0x3F80},
      {"fm 0xFFFFFFFE", DDM_TYPE_FONTMEMBER, 4, 0xFFFFFFFE},
      {"flag 1", DDM_TYPE_FLAG, 4, 1},
      {"byte 7", DDM_TYPE_BYTE, 1, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // Builds a model with one option whose default is item 1, and puts the value under test into
    // that item.
    Opened m(Model(std::string("docoption 0x0120 { name = \"O\" display = 1 default = 1 items = [1] }\n"
                               "docitem 1 { name = \"I\" value = ") +
                   c.value + " }"));
    ASSERT_EQ(m.rc, DDD_OK);
    void *block = nullptr;
    // The 9 here, like the fill values of v and err below, matches no expected result, so an
    // output left unwritten shows up as a failure.
    WORD type = 0, stored = 9;
    ASSERT_EQ(ddma_GetDefaultPDEVSized(&m.main, &m.linked, 0x0120, &block, &type, &stored), DDD_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(stored, c.stored);
    free(block);
    FINFO f{&m.main, &m.linked, nullptr};
    ULONG_PTR v = 0x5A5A5A5A;
    WORD err = 9;
    ASSERT_EQ(cdddGetDefaultDataInfo(&f, 0x0120, &v, &type, &err), 1);
    // The wanted DWORD is zero-extended for this comparison, so where ULONG_PTR is 64 bits wide a
    // negative value must leave the upper half clear: -3 reads as 0xFFFFFFFD.
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(err, 0);
  }
  // An empty string is an empty string, not an unterminated block.
  Opened m(Model("docoption 0x0120 { name = \"O\" display = 1 default = 1 items = [1] }\n"
                 "docitem 1 { name = \"I\" value = typed(6, 0, hex\"\") }"));
  FINFO f{&m.main, &m.linked, nullptr};
  ULONG_PTR v = 0;
  WORD type = 0, err = 0;
  ASSERT_EQ(cdddGetDefaultDataInfo(&f, 0x0120, &v, &type, &err), 1);
  ASSERT_EQ(type, DDM_TYPE_STRING);
  // For a string v holds a pointer rather than the value itself, so it is handed back through
  // cdddGetDefaultDataFree.
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(v)), u"");
  cdddGetDefaultDataFree(v, type);
}

TEST(DddResources, DriverDirectoryNeedsRoomFor260Characters) {
  WCHAR buf[260];
  // The size is given in bytes: 260 characters of 2 bytes need 520, and one byte less is refused.
  EXPECT_FALSE(kvlib_GetDriverDirectory(buf, 519));
  EXPECT_TRUE(kvlib_GetDriverDirectory(buf, 520));
}

TEST(OrderedSprintf, PositionsInvisibleEscapesAndCapacity) {
  // The types string has one letter for each argument the formatter may read. The result is the
  // number of characters written, or -1 with an empty text. A capital S uses its argument without
  // printing it, and the cases with cap 0 are not cut short.
  struct Case {
    const char16_t *fmt;
    const char *types;
    DWORD cap;
    const char16_t *want;
    int rc;
  } cases[] = {
      {u"%2s%1s", "ss", 0, u"BA", 2},
      {u"%1S%2s", "ss", 0, u"B", 1},
      {u"100%%", "", 0, u"100%", 4},
      {u"%s%s", "ss", 5, u"A", 1},  // A fits; BCDE would not leave room for the NUL
      {u"%3s", "s", 0, u"%3s", 3},  // only one argument escape
      {u"%d and %s", "ds", 0, u"-5 and B", 8},
      {u"%s", "d", 0, u"", -1},     // asks for a string where a number is passed
      {u"%s%s%s", "ss", 0, u"", -1},  // asks for more arguments than passed
  };
  for (const Case &c : cases) {
    WCHAR out[64];
    int rc;
    // Variable arguments must match the types string, so the call is chosen by its letters. The
    // cases without a leading d share the last call, and those that name fewer than two strings
    // leave the surplus arguments unread.
    if (c.types[0] == 'd' && c.types[1] == 's')
      rc = OrderedSprintf(out, c.cap, c.fmt, c.types, -5, u"B");
    else if (c.types[0] == 'd')
      rc = OrderedSprintf(out, c.cap, c.fmt, c.types, 7);
    else
      rc = OrderedSprintf(out, c.cap, c.fmt, c.types, u"A", c.cap ? u"BCDE" : u"B");
    // With cap 5, "A" and "BCDE" would fill all five places and leave none for the terminator, so
    // the second argument is dropped whole and the result is 1.
    EXPECT_EQ(std::u16string(out), c.want) << Utf8(c.fmt);
    EXPECT_EQ(rc, c.rc) << Utf8(c.fmt);
  }
}
