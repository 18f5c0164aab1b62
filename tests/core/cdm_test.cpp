// The private DEVMODE core over the sample model: defaults, checks, the
// merge of foreign DEVMODEs, form search and the value functions.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "core/environ.h"
#include "devmode_fixture.h"
#include "tests/core/ddd_fixture.h"

namespace {

using devmodetest::ModelTest;

// The defaults of the sample model, read back through the setting IDs.
TEST_F(ModelTest, DefaultDevmodeAndPrinterData) {
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0xCC), pd(DDM_PRINTERDATA_SIZE, 0xCC);
  EXPECT_EQ(cdm_SetDefaultDevmode(sample_, dm.data(), pd.data(), u"A device name longer than thirty-one characters"), 1);
  struct Row {
    DdmID id;
    LONG value;
  } rows[] = {
      {0x0002, 0x401}, {0x0004, 220}, {0x0005, 1312}, {0x0008, 9},   {0x0009, 2970}, {0x000A, 2100},
      {0x000C, 1},     {0x000F, 2},   {0x0016, 1},    {0x0102, 0x1004}, {0x010E, 2},  {0x1001, 0},
      {0x1002, 1},     {0x1701, 2100}, {0x1714, 2100}, {0x1715, 2970}, {0x200A, 0x1178}, {0x200B, 0x1004},
      {0x200D, 0x02010000},
  };
  for (const Row &r : rows) EXPECT_EQ(Num(dm.data(), pd.data(), r.id), r.value) << std::hex << r.id;
  EXPECT_EQ(Str(dm.data(), pd.data(), 0x0001), u"A device name longer than thirt");
  EXPECT_EQ(Str(dm.data(), pd.data(), 0x0013), u"A4");
  EXPECT_EQ(Str(dm.data(), pd.data(), 0x0103), u"Orvu C550 PCL XL");
  EXPECT_EQ(Str(dm.data(), pd.data(), 0x0152), u"fine");  // a string option's default
  DWORD fields = 0;
  ASSERT_EQ(cdmGetFields(sample_, &fields, CDM_FIELDS_OWN), 1);
  EXPECT_EQ(DWORD(Num(dm.data(), pd.data(), 0x0006)), fields);
  EXPECT_TRUE(fields & DM_ICMMETHOD);  // ICM is there on this system
  EXPECT_EQ(cdm_IsDevmode(sample_, dm.data(), pd.data()), 1);
}

TEST_F(ModelTest, DefaultsWithoutPrinterDataTouchOnlyTheDevmode) {
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0xCC);
  EXPECT_EQ(cdm_SetDefaultDevmode(sample_, dm.data(), nullptr, u"C550"), 1);
  EXPECT_EQ(Num(dm.data(), nullptr, 0x0004), 220);
  EXPECT_EQ(Str(dm.data(), nullptr, 0x0103), u"Orvu C550 PCL XL");
  std::vector<BYTE> pd(DDM_PRINTERDATA_SIZE, 0xCC);
  EXPECT_EQ(cdm_SetDefaultDevmode(sample_, nullptr, pd.data(), u"C550"), 1);
  EXPECT_EQ(Num(nullptr, pd.data(), 0x200A), 0x1178);
}

// A model whose paper-size default points past its items: that setting
// ends its kind, the rest are written, and the result says the blocks pass
// for the driver's own.
TEST_F(ModelTest, DefaultsResultIsWhetherTheBlocksAreTheDriversOwn) {
  dddtest::Opened broken(dddtest::Model("docoption 0x0008 { name = \"P\" display = 1 default = 3 items = [1] }\n"
                                        "docitem 1 { name = \"A4\" value = word 9 }"));
  ASSERT_EQ(broken.rc, DDD_OK);
  FINFO f{&broken.main, &broken.linked, nullptr};
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0xCC), pd(DDM_PRINTERDATA_SIZE, 0xCC);
  EXPECT_EQ(cdm_SetDefaultDevmode(&f, dm.data(), pd.data(), u"C550"), 1);
  EXPECT_EQ(Num(dm.data(), pd.data(), 0x0008), 0);
  EXPECT_EQ(Num(dm.data(), pd.data(), 0x0101), LONG(VRD_STRUCT_VERSION));
  EXPECT_EQ(Num(nullptr, pd.data(), 0x200A), 0x1178);
  EXPECT_EQ(env_WriteDefaults(&f, dm.data(), pd.data(), nullptr), 1);
}

TEST_F(ModelTest, IsDevmodeRefusesOthersAndShortOnes) {
  std::vector<BYTE> dm, pd;
  Defaults(&dm, &pd);
  struct Case {
    const char *what;
    void (*spoil)(std::vector<BYTE> &dm, std::vector<BYTE> &pd);
  } cases[] = {
      {"public DEVMODE version", [](auto &d, auto &p) { Set(d.data(), p.data(), 0x0002, 0x400); }},
      {"driver extra", [](auto &d, auto &) { reinterpret_cast<DEVMODEW *>(d.data())->dmDriverExtra = 100; }},
      {"private version", [](auto &d, auto &p) { Set(d.data(), p.data(), 0x0102, 0x1003); }},
      {"model name", [](auto &d, auto &) { d[224] = 'X'; }},
  };
  for (const Case &c : cases) {
    std::vector<BYTE> d = dm;
    c.spoil(d, pd);
    EXPECT_EQ(cdm_IsDevmode(sample_, d.data(), pd.data()), 0) << c.what;
  }
}

TEST_F(ModelTest, ChecksOfPublicValues) {
  std::vector<BYTE> dm, pd;
  Defaults(&dm, &pd);
  struct Case {
    DdmID id;
    DWORD value;
    int mode, valid;
  } cases[] = {
      {0x000C, 0, CDM_MODE_CHECK, 0},     {0x000C, 999, CDM_MODE_CHECK, 1}, {0x000C, 1000, CDM_MODE_CHECK, 0},
      {0x000C, 1000, CDM_MODE_CAPS, 1},   {0x0017, 4, CDM_MODE_CHECK, 0},   {0x0017, 3, CDM_MODE_CHECK, 1},
      {0x0007, 3, CDM_MODE_CHECK, 0},     {0x0010, 2, CDM_MODE_CAPS, 1},    {0x0010, 4, CDM_MODE_CAPS, 0},
      {0x0011, 4, CDM_MODE_CHECK, 1},     {0x0013, 0, CDM_MODE_CHECK, 0},   {0x0008, 9, CDM_MODE_CHECK, 1},
      {0x0008, 77, CDM_MODE_CHECK, 0},    {0x0018, 12345, CDM_MODE_CAPS, 1},
  };
  for (const Case &c : cases) {
    std::vector<BYTE> d = dm;
    if (c.id != 0x0013) Set(d.data(), pd.data(), c.id, c.value);
    EXPECT_EQ(cdmCheckData(sample_, c.id, d.data(), pd.data(), c.mode), c.valid) << std::hex << c.id << " " << c.value;
  }
}

// An application's DEVMODE of exactly dmSize + dmDriverExtra bytes.
std::vector<BYTE> Foreign(WORD size, DWORD fields) {
  std::vector<BYTE> b(std::max<size_t>(size, 72));
  auto *d = reinterpret_cast<DEVMODEW *>(b.data());
  memcpy(d->dmDeviceName, u"App", 8);
  d->dmSpecVersion = 0x401;
  d->dmSize = size;
  if (b.size() >= offsetof(DEVMODEW, dmFields) + 4) d->dmFields = fields;
  return b;
}

DEVMODEW *Pub(std::vector<BYTE> &b) { return reinterpret_cast<DEVMODEW *>(b.data()); }

TEST_F(ModelTest, MergeTakesOnlyValidPresentFields) {
  std::vector<BYTE> base, pd;
  Defaults(&base, &pd);
  const DWORD model = Pub(base)->dmICMIntent;  // the model's default intent
  ASSERT_NE(model, 1u);
  struct Case {
    const char *what;
    WORD size;
    DWORD fields;
    void (*fill)(DEVMODEW *d);
    int mode;
    SHORT copies;
    DWORD intent;  // 0: the model's
    SHORT duplex;
  } cases[] = {
      {"copies taken", 220, DM_COPIES, [](DEVMODEW *d) { d->dmCopies = 5; }, CDM_MODE_CHECK, 5, 0, -1},
      {"copies 0 refused", 220, DM_COPIES, [](DEVMODEW *d) { d->dmCopies = 0; }, CDM_MODE_CHECK, 1, 0, -1},
      {"above maximum, strict", 220, DM_COPIES, [](DEVMODEW *d) { d->dmCopies = 5000; }, CDM_MODE_CHECK, 1, 0, -1},
      {"above maximum, lenient", 220, DM_COPIES, [](DEVMODEW *d) { d->dmCopies = 5000; }, CDM_MODE_CAPS, 5000, 0,
       -1},
      {"ICM intent 4 refused", 220, DM_ICMINTENT, [](DEVMODEW *d) { d->dmICMIntent = 4; }, CDM_MODE_CHECK, 1, 0, -1},
      {"ICM intent 1 taken", 220, DM_ICMINTENT, [](DEVMODEW *d) { d->dmICMIntent = 1; }, CDM_MODE_CHECK, 1, 1, -1},
      // An older, shorter DEVMODE: fields past its end are not there, whatever dmFields says.
      {"short: copies outside", 86, DM_COPIES | DM_ORIENTATION, [](DEVMODEW *) {}, CDM_MODE_CAPS, 1, 0, -1},
      {"short: duplex inside", 96, DM_DUPLEX | DM_ICMINTENT, [](DEVMODEW *d) { d->dmDuplex = 2; }, CDM_MODE_CAPS, 1,
       0, 2},
      {"no fields at all", 40, 0, [](DEVMODEW *) {}, CDM_MODE_CAPS, 1, 0, -1},
  };
  for (const Case &c : cases) {
    std::vector<BYTE> dst = base;
    std::vector<BYTE> src = Foreign(c.size, c.fields);
    // Write only the bytes the DEVMODE really has.
    DEVMODEW full{};
    memcpy(&full, src.data(), std::min<size_t>(src.size(), sizeof full));
    c.fill(&full);
    memcpy(src.data(), &full, std::min<size_t>(src.size(), sizeof full));
    src.resize(std::max<size_t>(c.size, 72));
    ASSERT_EQ(cdm_ModifyDevmode(sample_, dst.data(), src.data(), pd.data(), printer_, c.mode), 1) << c.what;
    EXPECT_EQ(Pub(dst)->dmCopies, c.copies) << c.what;
    EXPECT_EQ(Pub(dst)->dmICMIntent, c.intent ? c.intent : model) << c.what;
    if (c.duplex >= 0) {
      EXPECT_EQ(Pub(dst)->dmDuplex, c.duplex) << c.what;
    }
    // The private part stays the driver's own.
    EXPECT_EQ(memcmp(dst.data() + 220, base.data() + 220, 1312), 0) << c.what;
  }
}

TEST_F(ModelTest, MergeOfOurOwnDevmode) {
  std::vector<BYTE> dst, src, pd;
  Defaults(&dst, &pd);
  Defaults(&src, &pd);
  src.resize(VRD_DEVMODE_SIZE);  // what an application hands back: the DEVMODE part
  Pub(src)->dmFields |= DM_SCALE;
  Pub(src)->dmScale = 50;
  Set(src.data(), pd.data(), 0x052C, 0);  // not zoomed by the application
  Set(src.data(), pd.data(), 0x010E, 0);  // a choice the model offers
  ASSERT_EQ(cdm_ModifyDevmode(sample_, dst.data(), src.data(), pd.data(), printer_, CDM_MODE_CHECK), 1);
  EXPECT_NE(Pub(dst)->dmScale, 50);
  EXPECT_EQ(Num(dst.data(), pd.data(), 0x010E), 0);

  // The private part is taken over; only a value the model does not allow
  // goes back to the model's default: a list allows its items, a range
  // (the zoom) everything from its minimum to its maximum.
  struct Case {
    DdmID id;
    DWORD value;
    LONG want;
  } cases[] = {
      {0x010E, 7, 2},        // not an item of the colour modes
      {0x0107, 150, 150},    // inside the zoom's range
      {0x0107, 25, 25},      // its minimum
      {0x0107, 400, 400},    // its maximum
      {0x0107, 401, 100},    // above it
      {0x0107, 24, 100},     // below it
  };
  for (const Case &c : cases) {
    Set(src.data(), pd.data(), c.id, c.value);
    ASSERT_EQ(cdm_ModifyDevmode(sample_, dst.data(), src.data(), pd.data(), printer_, CDM_MODE_CHECK), 1);
    EXPECT_EQ(Num(dst.data(), pd.data(), c.id), c.want) << std::hex << c.id << " " << std::dec << c.value;
    Set(src.data(), pd.data(), c.id, Num(dst.data(), pd.data(), c.id));
  }
}

// The TrueType choice through a merge and the sheet's conversions: the
// model's substitution (0) and download (2) survive in the driver's own
// DEVMODE; an application's dmTTOption decides where it sets one, and what
// it asks for comes back out as dmTTOption.
TEST_F(ModelTest, MergeKeepsTheTrueTypeChoice) {
  constexpr DdmID kHandling = 0x0124;
  std::vector<BYTE> base, pd;
  Defaults(&base, &pd);
  ASSERT_EQ(Num(base.data(), pd.data(), kHandling), 0);
  struct Case {
    const char *what;
    bool ours;
    LONG handling;  // in the source (ours) or the destination (an application's)
    SHORT option;   // 0: DM_TTOPTION not set
    LONG merged;
    SHORT converted;
  } cases[] = {
      {"ours, substitute", true, 0, 0, 0, DMTT_SUBDEV},
      {"ours, download", true, 2, 0, 2, DMTT_SUBDEV},
      {"ours, download as the sheet hands it back", true, 2, DMTT_SUBDEV, 2, DMTT_SUBDEV},
      {"ours, every face downloaded", true, 1, DMTT_BITMAP, 1, DMTT_BITMAP},
      {"application asks for bitmaps", false, 0, DMTT_BITMAP, 1, DMTT_BITMAP},
      {"application asks for downloads", false, 0, DMTT_DOWNLOAD, 2, DMTT_SUBDEV},
      {"application asks for outlines", false, 0, DMTT_DOWNLOAD_OUTLINE, 2, DMTT_SUBDEV},
      {"application asks for device fonts", false, 0, DMTT_SUBDEV, 0, DMTT_SUBDEV},
      {"application's device fonts keep the user's download", false, 2, DMTT_SUBDEV, 2, DMTT_SUBDEV},
      {"application asks for nothing", false, 2, 0, 2, DMTT_SUBDEV},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> dst = base, src;
    if (c.ours) {
      src = base;
      src.resize(VRD_DEVMODE_SIZE);
      Pub(src)->dmFields &= ~DWORD(DM_TTOPTION);
      Set(src.data(), pd.data(), kHandling, DWORD(c.handling));
    } else {
      src = Foreign(220, 0);
      Set(dst.data(), pd.data(), kHandling, DWORD(c.handling));
    }
    if (c.option) {
      Pub(src)->dmTTOption = c.option;
      Pub(src)->dmFields |= DM_TTOPTION;
    }
    ASSERT_EQ(cdm_ModifyDevmode(sample_, dst.data(), src.data(), pd.data(), printer_, CDM_MODE_CHECK), 1);
    EXPECT_EQ(Num(dst.data(), pd.data(), kHandling), c.merged);
    // Printed at once, the merge's result goes out as after the sheet's OK.
    EXPECT_EQ(Pub(dst)->dmTTOption, c.converted);
    cdmApplyConversions(sample_, printer_, dst.data(), pd.data());
    EXPECT_EQ(Pub(dst)->dmTTOption, c.converted);
    EXPECT_EQ(Num(dst.data(), pd.data(), kHandling), c.merged);
  }
}

// A fresh DEVMODE carries dmTTOption as the sheet's OK derives it from
// the font handling, for the model's default handling and for one an
// administrator presets: an OK without changes, or any other change,
// then leaves how TrueType text prints.
TEST_F(ModelTest, TheDefaultsDmTTOptionGoesWithTheirFontHandling) {
  constexpr DdmID kHandling = 0x0124;
  const std::string cfg = RootDir() + "/c/WINDOWS/system32/spool/drivers/x64/3/ORVUC55L.cfg";
  struct Case {
    const char *preset;  // the pre-configuration file's line; null: no file
    LONG handling;
    SHORT option;
  } cases[] = {
      {nullptr, 0, DMTT_SUBDEV},
      {"font_subst.default=1", 1, DMTT_BITMAP},
      {"font_subst.default=0", 2, DMTT_SUBDEV},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.preset ? c.preset : "the model's default");
    if (c.preset) std::ofstream(cfg) << "[default]\n" << c.preset << "\n";
    cddd_Close(sample_);
    sample_ = cddd_Open(printer_);
    ASSERT_NE(sample_, nullptr);
    std::vector<BYTE> dm, pd;
    Defaults(&dm, &pd);
    EXPECT_EQ(Num(dm.data(), pd.data(), kHandling), c.handling);
    EXPECT_EQ(Pub(dm)->dmTTOption, c.option);
    cdmApplyConversions(sample_, printer_, dm.data(), pd.data());
    EXPECT_EQ(Pub(dm)->dmTTOption, c.option);
  }
}

// An administrator's enforced font handling, set over an application's
// request in the merge, goes out as it prints after the sheet's OK.
TEST_F(ModelTest, AnEnforcedFontHandlingGoesOutWithItsDmTTOption) {
  std::ofstream(RootDir() + "/c/WINDOWS/system32/spool/drivers/x64/3/ORVUC55L.cfg")
      << "[default]\nfont_subst.enforced=1\n";
  cddd_Close(sample_);
  sample_ = cddd_Open(printer_);
  ASSERT_NE(sample_, nullptr);
  std::vector<BYTE> dst, pd;
  Defaults(&dst, &pd);
  std::vector<BYTE> src = Foreign(220, DM_TTOPTION);
  Pub(src)->dmTTOption = DMTT_SUBDEV;
  ASSERT_EQ(cdm_ModifyDevmode(sample_, dst.data(), src.data(), pd.data(), printer_, CDM_MODE_CHECK), 1);
  EXPECT_EQ(Num(dst.data(), pd.data(), 0x0124), 1);
  EXPECT_EQ(Pub(dst)->dmTTOption, DMTT_BITMAP);
}

TEST_F(ModelTest, MergeFindsTheFormOfAUserSize) {
  std::vector<BYTE> base, pd;
  Defaults(&base, &pd);
  struct Case {
    WORD length, width;
    WORD code;
    const char16_t *name;
  } cases[] = {
      {2970, 2100, 0, u"A4"},       // an A4 form the model knows by name
      {1000, 1000, 256, nullptr},   // no form of that size: stays a user size
  };
  for (const Case &c : cases) {
    std::vector<BYTE> dst = base;
    std::vector<BYTE> src = Foreign(220, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    Pub(src)->dmPaperSize = 256;
    Pub(src)->dmPaperLength = SHORT(c.length);
    Pub(src)->dmPaperWidth = SHORT(c.width);
    ASSERT_EQ(cdm_ModifyDevmode(sample_, dst.data(), src.data(), pd.data(), printer_, CDM_MODE_CHECK), 1);
    EXPECT_EQ(Pub(dst)->dmPaperLength, SHORT(c.length));
    EXPECT_EQ(Pub(dst)->dmPaperWidth, SHORT(c.width));
    const DWORD sizeBits = DM_PAPERLENGTH | DM_PAPERWIDTH;
    if (c.name) {
      EXPECT_NE(Pub(dst)->dmPaperSize, 256);
      EXPECT_EQ(Str(dst.data(), pd.data(), 0x0013), c.name);
      EXPECT_TRUE(Pub(dst)->dmFields & DM_PAPERSIZE);
    } else {
      // A user size carries its length and width, never a form name.
      EXPECT_EQ(Pub(dst)->dmPaperSize, 256);
      EXPECT_FALSE(Pub(dst)->dmFields & DM_FORMNAME);
      EXPECT_EQ(Pub(dst)->dmFields & sizeBits, sizeBits);
    }
  }
}

TEST_F(ModelTest, UserPaperNameIsSizedFromTheFormattedText) {
  CDM_PAPER_TEXT paper{2100, 2970, u"User Defined Size"};
  CDM_UNITS mm{FALSE, 0}, inch{TRUE, 0};
  LPWSTR s = cdmGetDefinePaperName(module_, nullptr, nullptr, &paper, &mm);
  ASSERT_NE(s, nullptr);
  std::u16string text(s);
  free(s);
  EXPECT_EQ(text.substr(0, 32), u"User Defined Size 210 x 297 mm .");
  EXPECT_GT(text.size(), 200u);
  s = cdmGetDefinePaperName(module_, nullptr, nullptr, &paper, &inch);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::u16string(s), u"User Defined Size 8.27 x 11.69 in");
  free(s);
  EXPECT_EQ(cdmGetDefinePaperName(nullptr, nullptr, nullptr, &paper, &mm), nullptr);
}

TEST(CdmValues, CompareConvertAndSize) {
  auto c = [](WORD t, ULONG_PTR a, ULONG_PTR b) { return cdmCompare(t, &a, &b); };
  EXPECT_EQ(c(DDM_TYPE_SHORT, 0xFFFF, 1), -1);  // signed
  EXPECT_EQ(c(DDM_TYPE_WORD, 0xFFFF, 1), 1);    // unsigned
  EXPECT_EQ(c(DDM_TYPE_LONG, 0xFFFFFFFF, 0), -1);
  EXPECT_EQ(c(DDM_TYPE_DWORD, 0xFFFFFFFF, 0), 1);
  EXPECT_EQ(c(DDM_TYPE_BYTE, 0x80, 0x7F), 1);
  EXPECT_EQ(c(DDM_TYPE_FONT, 1, 1), 2);
  EXPECT_EQ(c(DDM_TYPE_FLOAT, 1, 1), 2);
  EXPECT_EQ(cdmCompare(DDM_TYPE_WORD, nullptr, nullptr), 2);
  ULONG_PTR a = reinterpret_cast<ULONG_PTR>(u"abc"), b = reinterpret_cast<ULONG_PTR>(u"abd"), z = 0;
  EXPECT_EQ(cdmCompare(DDM_TYPE_STRING, &a, &b), -1);
  EXPECT_EQ(cdmCompare(DDM_TYPE_STRING, &a, &a), 0);
  EXPECT_EQ(cdmCompare(DDM_TYPE_STRING, &a, &z), 2);

  EXPECT_EQ(cdmDmConvertDWORD(DDM_TYPE_SHORT, 0xFFFE), 0xFFFFFFFEu);
  EXPECT_EQ(cdmDmConvertDWORD(DDM_TYPE_WORD, 0x1FFFE), 0xFFFEu);
  EXPECT_EQ(cdmDmConvertDWORD(DDM_TYPE_STRING, 5), 0u);
  EXPECT_EQ(cdmSetParamSize(&a, DDM_TYPE_STRING, -1), 8u);
  EXPECT_EQ(cdmSetParamSize(&a, DDM_TYPE_STRING, 64), 64u);
  EXPECT_EQ(cdmSetParamSize(nullptr, DDM_TYPE_FONT, -1), 92u);
  LPWSTR t = cdmDmConvertStr(DDM_TYPE_SHORT, 0xFFFF);
  EXPECT_EQ(std::u16string(t), u"-1");
  free(t);
  t = cdmDmConvertStr(DDM_TYPE_DWORD, 0xFFFFFFFF);
  EXPECT_EQ(std::u16string(t), u"-1");  // "%ld" of the 32 bits
  free(t);
  EXPECT_EQ(cdmDmConvertStr(DDM_TYPE_FONT, 0), nullptr);
}

TEST(CdmValues, SkipArraysAndStampColours) {
  CDM_SKIP *skip = cdmNewSkipArray();
  ASSERT_NE(skip, nullptr);
  for (DdmID id = 1; id <= 100; ++id) ASSERT_EQ(cdmSkipAddID(skip, id, FALSE), 1);
  EXPECT_EQ(cdmSkipAddID(skip, 101, FALSE), 0);  // full
  EXPECT_EQ(cdmSkipAddID(skip, 50, TRUE), 1);    // present: no new entry
  DdmID on = 0;
  EXPECT_EQ(cdmIsSkipFlagOffAll(skip, &on), 0);
  EXPECT_EQ(on, 50);
  EXPECT_EQ(cdmSkipAddID(skip, 50, FALSE), 1);  // a flag is never cleared by adding
  EXPECT_EQ(cdmIsSkipFlagOffAll(skip, &on), 0);
  cdmInitSkipFlag(skip);
  EXPECT_EQ(cdmIsSkipFlagOffAll(skip, &on), 1);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(cdmFindSkipDataByDdmID(skip, 100, FALSE), 1);
  EXPECT_EQ(cdmFindSkipDataByDdmID(skip, 101, FALSE), 0);
  dmDeleteVRDDEVMODE(skip);

  int pos = -1;
  EXPECT_EQ(cdmStampColorGet(8, &pos), 0u);
  EXPECT_EQ(pos, 7);
  pos = -1;
  EXPECT_EQ(cdmStampColorGet(2, &pos), 0x3399FFu);
  EXPECT_EQ(pos, 1);
}

}  // namespace

namespace {

TEST_F(ModelTest, ListsTheCallbacksGive) {
  CDM_LIST_INFO info{};
  ASSERT_EQ(cdmGetDescriptorListInfo(sample_, 0x000C, nullptr, &info), 1);
  EXPECT_EQ(info.method, 4);
  EXPECT_EQ(info.count, 3);
  LONG range[3];
  for (LONG i = 0; i < 3; ++i) {
    CDM_LIST_ITEM item{};
    ASSERT_EQ(cdmGetDescriptorListItem(sample_, 0x000C, nullptr, i, &item), 1);
    range[i] = LONG(item.value);
    cdmListItemFree(&item);
  }
  EXPECT_EQ(range[0], 1);
  EXPECT_EQ(range[1], 999);
  EXPECT_EQ(range[2], 1);

  // Face names come from the caller's enumeration, in its order.
  WCHAR faces[] = u"Arial\0Courier New\0";
  CDM_ENUM_ITEM_DATA names{2, faces};
  ASSERT_EQ(cdmGetDescriptorListInfo(sample_, 0x0131, &names, &info), 1);
  EXPECT_EQ(info.count, 2);
  CDM_LIST_ITEM item{};
  ASSERT_EQ(cdmGetDescriptorListItem(sample_, 0x0166, &names, 1, &item), 1);
  EXPECT_EQ(std::u16string(item.name), u"Courier New");
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(item.value)), u"Courier New");
  cdmListItemFree(&item);
  EXPECT_EQ(cdmGetDescriptorListItem(sample_, 0x0166, &names, 2, &item), 0);
  EXPECT_EQ(cdmGetDescriptorListItem(sample_, 0x000C, nullptr, 3, &item), 0);
  EXPECT_EQ(cdmGetDescriptorListInfo(sample_, 0x0007, nullptr, &info), 0);

  // The stamp list: the printer's stamps after the "no stamp" choice.
  CDM_ENUM_ITEM_DATA *stamps = cdmCreateEnumItemData(printer_, sample_);
  ASSERT_NE(stamps, nullptr);
  ASSERT_EQ(cdmGetDescriptorListInfo(sample_, 0x012A, stamps, &info), 1);
  EXPECT_EQ(info.count, LONG(stamps->count) + 1);
  if (stamps->count) {
    ASSERT_EQ(cdmGetDescriptorListItem(sample_, 0x012A, stamps, 1, &item), 1);
    EXPECT_EQ(std::u16string(item.name), std::u16string(stamps->names));
    cdmListItemFree(&item);
  }
  cdmDestroyEnumItemData(stamps);
}

}  // namespace

namespace {

TEST_F(ModelTest, EnforcedPresetsWinAfterAMerge) {
  std::vector<BYTE> dst, pd;
  Defaults(&dst, &pd);
  // The administrator's file beside the driver, named after the linked model file.
  std::filesystem::copy_file(std::string(ORVU_SAMPLE_PRECONFIG) + "/ORVUC55L.cfg",
                             RootDir() + "/c/WINDOWS/system32/spool/drivers/x64/3/ORVUC55L.cfg");
  cddd_Close(sample_);
  sample_ = cddd_Open(printer_);
  ASSERT_NE(sample_, nullptr);
  ASSERT_NE(sample_->preconfig, nullptr);
  ULONG_PTR enforced = 0;
  ASSERT_TRUE(PreConfig_GetDefaultData(0x0010, sample_->preconfig, &enforced, DDM_TYPE_SHORT));

  std::vector<BYTE> src = Foreign(220, DM_DUPLEX);
  Pub(src)->dmDuplex = SHORT(enforced == 3 ? 2 : 3);
  ASSERT_EQ(cdm_ModifyDevmode(sample_, dst.data(), src.data(), pd.data(), printer_, CDM_MODE_CAPS), 1);
  EXPECT_EQ(Pub(dst)->dmDuplex, SHORT(enforced));
}

}  // namespace
