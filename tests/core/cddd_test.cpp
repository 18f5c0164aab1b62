// The model-file handle over the sample model.
#include "devmode_fixture.h"

namespace {

using devmodetest::ModelTest;

// Exercises the cddd functions that open a model file through a printer handle and read facts,
// defaults, papers and selectable items from it. Apart from the paper-size comparison, the tests
// work on the fixture's open handle, sample_. The lookups return 1 or 0 and deliver values and an
// error code through pointers. Names and records they hand out belong to the caller, so each test
// compares the contents first and then releases them with free or the matching cddd function.
TEST(CdddPaperSize, MatchesWithinOneMillimetreAndTurned) {
  struct Case {
    // Sizes are in tenths of a millimetre, so the tolerance is 10 on each side, inclusive: 2110
    // against 2100 still matches, while 2959 against 2970 is 11 off and does not.
    LONG w1, l1, w2, l2;
    int same;
  } cases[] = {
      {2100, 2970, 2975, 2105, 1},  // turned, within 5
      {2100, 2970, 2111, 2970, 0},  // widths 11 apart
      {2100, 2970, 2110, 2980, 1},  // both at the limit
      {2970, 2100, 2100, 2970, 1},  // landscape against portrait
      {2100, 2970, 2100, 2959, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(cdddIsSamePaperSize(c.w1, c.l1, c.w2, c.l2), c.same) << c.w1 << "x" << c.l1 << " " << c.w2 << "x" << c.l2;
}

TEST_F(ModelTest, ModelFacts) {
  // Starts non-zero so that the later check for 0 proves the call wrote it.
  WORD err = 9;
  LPWSTR model = cdddGetModelName(sample_, &err);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(std::u16string(model), u"Orvu C550 PCL XL");
  EXPECT_EQ(err, 0);
  free(model);
  EXPECT_EQ(cdddGetPrinterColor(sample_), 2);
  EXPECT_EQ(cdddGetICMVersion(sample_), 2);
  EXPECT_EQ(cdddGetMaxCopies(sample_), 999);
  EXPECT_EQ(cdddGetPrinterColor(nullptr), 0xFFFF);
  EXPECT_EQ(cdddGetICMVersion(nullptr), -1);
  EXPECT_EQ(cddd_Open(nullptr), nullptr);
  EXPECT_EQ(cddd_Close(nullptr), 0);
  // Both files were open: closing says so.
  EXPECT_EQ(cddd_Close(sample_), 1);
  // The handle was closed by this test, so the fixture must not be left holding it; a null handle
  // is harmless to close, as checked above.
  sample_ = nullptr;
}

TEST_F(ModelTest, OpenFailsWithoutAModelFile) {
  ASSERT_TRUE(HostSpoolAddPrinter(u"Bare", u"LPT2:", u"Not Installed"));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Bare"), &h, nullptr));
  EXPECT_EQ(cddd_Open(h), nullptr);
  // A failed cddd_Open leaves the printer handle with the caller, who still has to close it.
  ClosePrinter(h);
}

TEST_F(ModelTest, DefaultsAndPapersOfASetting) {
  // Holds either the number itself or a pointer to a string; the returned type tells which, and
  // cdddGetDefaultDataFree needs that type along with the value.
  ULONG_PTR v = 0;
  WORD type = 0, err = 0;
  // Colour mode: its first item, byte 2 (colour).
  ASSERT_EQ(cdddGetDefaultDataInfo(sample_, 0x010E, &v, &type, &err), 1);
  EXPECT_EQ(type, DDM_TYPE_BYTE);
  EXPECT_EQ(v, 2u);
  // A string default is a block of its own.
  ASSERT_EQ(cdddGetDefaultDataInfo(sample_, 0x0152, &v, &type, &err), 1);
  ASSERT_EQ(type, DDM_TYPE_STRING);
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(v)), u"fine");
  EXPECT_EQ(cdddGetDefaultDataFree(v, type), 1);
  // The zoom, a range, defaults to the item past its minimum, maximum and step.
  ASSERT_EQ(cdddGetDefaultDataInfo(sample_, 0x0107, &v, &type, &err), 1);
  EXPECT_EQ(v, 100u);
  // Orientation: portrait.
  ASSERT_EQ(cdddGetDefaultDataInfo(sample_, 0x0007, &v, &type, &err), 1);
  EXPECT_EQ(v, 1u);
  // Nothing in the model for the TrueType option: error 2, which callers skip.
  EXPECT_EQ(cdddGetDefaultDataInfo(sample_, 0x0011, &v, &type, &err), 0);
  EXPECT_EQ(err, CDDD_ERR_NOTFOUND);

  WORD a4 = 9, w = 0, l = 0, W = 0, L = 0;
  ASSERT_EQ(cdddGetPaperSize(sample_, 0x0008, &a4, &w, &l, &W, &L, &err), 1);
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  // An ID the model does not list, so both the size lookup and the plain membership test must
  // refuse it.
  WORD none = 77;
  EXPECT_EQ(cdddGetPaperSize(sample_, 0x0008, &none, &w, &l, nullptr, nullptr, &err), 0);
  EXPECT_EQ(err, CDDD_ERR_NOTFOUND);
  EXPECT_EQ(cdddSearchItemData(sample_, 0x0008, &a4), 1);
  EXPECT_EQ(cdddSearchItemData(sample_, 0x0008, &none), 0);

  LPWSTR name = cdddGetDefaultPaperName(sample_, 0x0008, &err);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"A4");
  free(name);
}

TEST_F(ModelTest, SamePaperByIdSizeAndExactName) {
  struct Case {
    int mode;
    CDDD_PAPER wanted;
    WORD id;
    const char16_t *name;
  } cases[] = {
      {CDDD_SAME_ID, {2, 0, 0, nullptr}, 2, u"Letter"},
      {CDDD_SAME_SIZE, {0, 2796, 2160, nullptr}, 2, u"Letter"},  // turned, within a millimetre
      {CDDD_SAME_NAME, {0, 0, 0, const_cast<LPWSTR>(u"A4")}, 1, u"A4"},
      {CDDD_SAME_NAME, {0, 0, 0, const_cast<LPWSTR>(u"a4")}, 0, nullptr},  // names compare exactly
      {CDDD_SAME_SIZE, {0, 1000, 1000, nullptr}, 0, nullptr},
  };
  for (const Case &c : cases) {
    CDDD_PAPER found{};
    WORD err = 0;
    int r = cdddSamePaper(sample_, 0x0008, c.mode, &c.wanted, &found, &err);
    // A null name marks a case that must find nothing; it skips the release because there is no
    // result to free.
    if (!c.name) {
      EXPECT_EQ(r, 0) << c.mode;
      EXPECT_EQ(err, CDDD_ERR_NOTFOUND) << c.mode;
      continue;
    }
    ASSERT_EQ(r, 1) << c.mode;
    EXPECT_EQ(found.id, c.id);
    EXPECT_EQ(std::u16string(found.name), c.name);
    cdddSamePaperFree(&found);
  }
  // With no name to look for, a search by name fails. The null handle then gives CDDD_ERR_FAIL,
  // which keeps a bad call distinct from a paper that was not found.
  CDDD_PAPER noName{}, found{};
  WORD err = 0;
  EXPECT_EQ(cdddSamePaper(sample_, 0x0008, CDDD_SAME_NAME, &noName, &found, &err), 0);
  EXPECT_EQ(cdddSamePaper(nullptr, 0x0008, CDDD_SAME_ID, &noName, &found, &err), 0);
  EXPECT_EQ(err, CDDD_ERR_FAIL);
}

TEST_F(ModelTest, SelectItems) {
  WORD display = 0, err = 0;
  LONG count = 0;
  LPCWSTR name = nullptr;
  void *rec = nullptr;
  ASSERT_EQ(cdddGetSelectItemInfo(sample_, 0x000D, &display, &count, &name, &rec, &err), 1);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(display, 1);
  cdddSelectItemInfoFree(rec);
  DDD_GUIDATA_REC *data = nullptr;
  // The 2 is an item's position, not its value: this item holds byte 1, while byte 2 is the colour
  // item that serves as the default.
  ASSERT_EQ(cdddGetSelectItemData(sample_, 0x010E, 2, &data, &err), 1);
  const void *value = nullptr;
  WORD type = 0;
  ASSERT_EQ(cdddGetSelectItemForDataTbl(data, &value, &name, &type, nullptr), 1);
  EXPECT_EQ(type, DDM_TYPE_BYTE);
  EXPECT_EQ(*static_cast<const BYTE *>(value), 1) << "black and white";
  // Released only after the value has been read through the pointer obtained from this record.
  cdddSelectItemDataFree(data);
  EXPECT_EQ(cdddGetSelectItemData(sample_, 0x010E, 4, &data, &err), 0);
  EXPECT_EQ(err, CDDD_ERR_NOTFOUND);
}

}  // namespace
