// The layout preview: which bitmaps, in which order and where, for a set
// of option values; and reading the options through the page's state.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/pagetest.h"
#include "ui/pages/pages3.h"
#include "ui/const/cnst.h"
#include "ui/pages/layout.h"

namespace {

// Returns the picture numbers in drawing order, the first one lying at the bottom. A failure can't
// be told from the list alone, so callers that care pass rc.
std::vector<DWORD> Numbers(const LayoutOption &o, BOOL fax = FALSE, WORD *rc = nullptr) {
  LayerKey keys[LAYOUT_MAX_KEYS] = {};
  DWORD n = 0;
  WORD r = bmp_LayoutKeys(&o, fax, keys, &n);
  if (rc) *rc = r;
  std::vector<DWORD> v;
  for (DWORD i = 0; i < n; ++i) v.push_back(keys[i].number);
  return v;
}

// A valid starting point on which each test changes only what it is about; everything else keeps
// the defaults of LayoutOption.
LayoutOption Portrait1up() {
  LayoutOption o;
  o.paperOrientation = 1;
  return o;
}

TEST(LayoutKeysTest, PlainPortraitPageIsPaperPageColourAndIcons) {
  LayoutOption o = Portrait1up();
  // Paper 7000, page 7002, colour 7126, direction icon 7706, no collation 7714,
  // added-paper row (0*3+0)*2+0 is empty, stamp row 0 empty.
  EXPECT_EQ(Numbers(o), (std::vector<DWORD>{7000, 7002, 7126, 7706, 7714}));
  o.colorMode = 1;  // gray: no colour layer
  EXPECT_EQ(Numbers(o), (std::vector<DWORD>{7000, 7002, 7706, 7714}));
  LayerKey keys[LAYOUT_MAX_KEYS] = {};
  DWORD n = 0;
  ASSERT_EQ(bmp_LayoutKeys(&o, FALSE, keys, &n), BMP_OK);
  // The page lies 9 further in than the paper both ways, from 95,15 to 104,24. colorMode is still
  // 1 here, so keys[2] is the direction icon 7706 and not the colour layer.
  EXPECT_EQ(keys[0].x, 95);
  EXPECT_EQ(keys[0].y, 15);
  EXPECT_EQ(keys[1].x, 104);
  EXPECT_EQ(keys[1].y, 24);
  EXPECT_EQ(keys[2].x, 2);
  EXPECT_EQ(keys[2].y, 0);
}

// An index is built digit by digit: multiply by the number of choices of the next option, then add
// its zero-based choice. For the 2-up case 0, 1, 1, 1 with two choices each give 7. A changed
// number of choices therefore shifts every row after it.
TEST(LayoutKeysTest, IndexesFollowTheDigits) {
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*set)(LayoutOption &);
    std::vector<DWORD> want;
  };
  const Case cases[] = {
      {"2-up landscape sheet, order 2, direction 2, rotation 3",
       [](LayoutOption &o) {
         o.pagesPerSheet = 2, o.paperOrientation = 2, o.nupOrder = 2, o.nupDirection = 2, o.rotation = 3;
         o.colorMode = 1;
       },
       // page: ((0*2+1)*2+1)*2+1 = 7: 7013; icon 1: 0*4+3
       {7001, 7013, 7709, 7714}},
      {"8-up landscape",
       [](LayoutOption &o) {
         o.orientation = 2, o.pagesPerSheet = 8, o.paperOrientation = 1, o.nupOrder = 4, o.colorMode = 1;
       },
       // page: (((1*2+1)*4+1)*2+0)*2+0 = 52
       {7000, 7022 + 52, 7710, 7714}},
      {"duplex 3 with staple 5 and punch 3 on 1-up",
       [](LayoutOption &o) {
         o.duplex = 3, o.staple = 5, o.punch = 3, o.colorMode = 1;
       },
       // back: ((1*2+0)*2+0)*2+0 = 8: 7290; ground (1*2+0)*2+0 = 4: 7499;
       // staple digit 4, portrait: 8: 7511; punch digit 2*3+0, portrait: 12: 7517
       {7000, 7002, 7290, 7499, 7511, 7517, 7706, 7714}},
      {"collated, banner 2, added paper of kind 1, header and stamp, 0x0153 1, mixed sizes, fold 3 side 1",
       [](LayoutOption &o) {
         o.colorMode = 1, o.collate = 1, o.banner = 2, o.addedPaper = 1, o.addedPaperKind = 1, o.value01CA = 1;
         o.headerFooter = 1, o.stampName = 1, o.value0153 = 1, o.mixedSizes = 1, o.foldKind = 3, o.foldSide = 1;
       },
       // icon 3: (2*3+2)*2+1 = 17: 7739; icon 4: 3*2+1 = 7: 7722; fold (2*2+1) = 5: 7747
       {7000, 7002, 7706, 7715, 7739, 7722, 7740, 7747}},
  };
  for (const Case &c : cases) {
    LayoutOption o = Portrait1up();
    c.set(o);
    // Preset to 99, so that a call that stored no result can't be taken for BMP_OK.
    WORD rc = 99;
    // The order is compared as well, and it isn't ascending: in the last case 7739 comes before
    // 7722. Sorting the keys would change which picture covers which.
    EXPECT_EQ(Numbers(o, FALSE, &rc), c.want) << c.what;
    EXPECT_EQ(rc, BMP_OK) << c.what;
  }
}

// Every case spoils the plain page with a value the tables have no row for, often just past the
// last good one: rotation 3 and banner 2 work above, 4 and 3 don't. An unknown layout kind is told
// apart by BMP_ERR_SETTING, because it selects no set of tables at all.
TEST(LayoutKeysTest, OutOfRangeValuesGiveNoPicture) {
  struct Case {
    const char *what;
    void (*set)(LayoutOption &);
    WORD rc;
  };
  const Case cases[] = {
      {"3 pages per sheet", [](LayoutOption &o) { o.pagesPerSheet = 3, o.duplex = 2; }, BMP_ERR_DRAW},
      {"staple 12", [](LayoutOption &o) { o.staple = 12; }, BMP_ERR_DRAW},
      {"punch 6", [](LayoutOption &o) { o.punch = 6; }, BMP_ERR_DRAW},
      {"2-up of order 3", [](LayoutOption &o) { o.pagesPerSheet = 2, o.nupOrder = 3; }, BMP_ERR_DRAW},
      {"rotation 4", [](LayoutOption &o) { o.rotation = 4; }, BMP_ERR_DRAW},
      {"duplex 4", [](LayoutOption &o) { o.duplex = 4; }, BMP_ERR_DRAW},
      {"banner 3", [](LayoutOption &o) { o.banner = 3; }, BMP_ERR_DRAW},
      {"fold 5", [](LayoutOption &o) { o.foldKind = 5; }, BMP_ERR_DRAW},
      {"layout kind 3", [](LayoutOption &o) { o.layoutKind = 3; }, BMP_ERR_SETTING},
      {"poster of 5 x 5", [](LayoutOption &o) { o.layoutKind = 1, o.posterDivision = 0x0505; }, BMP_ERR_DRAW},
  };
  for (const Case &c : cases) {
    LayoutOption o = Portrait1up();
    c.set(o);
    WORD rc = 0;
    // The keys are dropped on purpose; after a failure only the result code counts.
    Numbers(o, FALSE, &rc);
    EXPECT_EQ(rc, c.rc) << c.what;
  }
}

TEST(LayoutKeysTest, PosterAndBookletIgnoreNupAndDuplex) {
  LayoutOption o = Portrait1up();
  o.layoutKind = 1;
  // The division packs two counts into one number, a byte each: 0x0303 is 3 by 3.
  o.posterDivision = 0x0303;
  o.posterCutLines = 1;
  // These three values would add or change layers on an ordinary page. Here they must leave no
  // trace in the list.
  o.pagesPerSheet = 4;
  o.duplex = 2;
  o.staple = 3;
  // poster page ((1*2+0)*3+1)*2+0 = 14: 7567; lines 0*3+1: 7578
  EXPECT_EQ(Numbers(o), (std::vector<DWORD>{7567, 7578, 7706, 7714}));
  o = Portrait1up();
  o.layoutKind = 2;
  o.bookletDirection = 1;
  o.rotation = 3;
  // page 1: 7538; reverse (1*2+1) = 3: 7542; colour 7548; no staple without the bit
  EXPECT_EQ(Numbers(o), (std::vector<DWORD>{7538, 7542, 7548, 7709, 7714}));
  // The two switches put 7530 and 7534 in front and draw 7534 a second time after the colour layer
  // 7548. A number may thus occur twice, and duplicates must not be removed.
  o.bookletStaple = 1;
  o.bookletPartition = 1;
  EXPECT_EQ(Numbers(o), (std::vector<DWORD>{7530, 7534, 7538, 7542, 7548, 7534, 7709, 7714}));
}

// The same options run through both drivers. The fax list stops after 7706, while the other adds
// 7715 for collation, 7728 for the added paper and 7742 for the fold.
TEST(LayoutKeysTest, FaxDriverShowsNoCollationAddedPaperOrFoldingIcon) {
  LayoutOption o = Portrait1up();
  o.colorMode = 1;
  o.collate = 1;
  o.addedPaper = 1;
  o.foldKind = 1;
  EXPECT_EQ(Numbers(o, TRUE), (std::vector<DWORD>{7000, 7002, 7706}));
  EXPECT_EQ(Numbers(o, FALSE), (std::vector<DWORD>{7000, 7002, 7706, 7715, 7728, 7742}));
}

// An empty row is a valid one: the lookup returns 1 with number 0, and nothing is drawn. Only an
// index or table outside the bounds returns 0. The rows sit where the numbering jumps, such as
// 7209 at index 7 and 7290 at index 8.
TEST(LayoutKeysTest, TablesHoldTheirRowsAndEmptyRows) {
  LayerKey k{};
  struct Row {
    int table;
    DWORD index, number;
  } rows[] = {
      {LT_PageImageBack1up, 7, 7209},  {LT_PageImageBack1up, 8, 7290},   {LT_PageImageBackNup, 159, 7377},
      {LT_ColorBack1up, 5, 0},         {LT_ColorBack1up, 7, 7128},       {LT_ColorBack1up, 13, 7379},
      {LT_ColorBackNup, 0, 7382},      {LT_ColorBackNup, 1, 0},          {LT_ColorBackNup, 10, 7136},
      {LT_ColorBackNup, 143, 0},       {LT_Punch, 13, 7518},             {LT_BookPageRev, 2, 0},
      {LT_BookPageRev, 3, 7542},       {LT_Icon3, 0, 0},                 {LT_Icon4, 1, 7716},
  };
  for (const Row &r : rows) {
    ASSERT_EQ(bmp_LayoutKey(r.table, r.index, 1, &k), 1) << r.table << " " << r.index;
    EXPECT_EQ(k.number, r.number) << r.table << " " << r.index;
  }
  // This table has 160 rows, so 159 is the last good index. LT_COUNT is one past the last table.
  EXPECT_EQ(bmp_LayoutKey(LT_ColorBackNup, 160, 1, &k), 0);
  EXPECT_EQ(bmp_LayoutKey(LT_COUNT, 0, 1, &k), 0);
  // Every picture of the back colours lies between 7382 and 7494.
  for (DWORD i = 0; i < 160; ++i) {
    ASSERT_EQ(bmp_LayoutKey(LT_ColorBackNup, i, 1, &k), 1);
    // Row 10 holds 7136, a picture from outside the range, and row 15 is exempt as well; empty
    // rows are passed over.
    if (k.number && i != 10 && i != 15) {
      EXPECT_GE(k.number, 7382u) << i;
      EXPECT_LE(k.number, 7494u) << i;
    }
  }
}

class LayoutSheetTest : public pagetest::DialogTest {
 protected:
  // The page holds the state of every setting the picture reads.
  void Watch() {
    // A setting missing here raises no error, its option just stays at the default. The list must
    // therefore grow with whatever bmp_GetLayoutOption reads.
    for (WORD id : {0x0126, 0x0007, 0x0012, 0x0010, 0x0521, 0x0127, 0x0108, 0x0141, 0x0128, 0x0505, 0x0129, 0x0140,
                    0x0155, 0x1422, 0x01BD, 0x0142, 0x01BE, 0x01B5, 0x01B9, 0x0530, 0x014C, 0x01CA, 0x0153, 0x0532,
                    0x01C0, 0x01C1, 0x0510, 0x0511, 0x0512, 0x0513, 0x0514, 0x0515})
      uiTabConstInfoMake(dlg_, id, 0);
  }
};

TEST_F(LayoutSheetTest, OptionsComeFromTheSettingsTheRowShows) {
  LayoutOption o;
  // Without state on the page every field keeps its default.
  ASSERT_EQ(bmp_GetLayoutOption(Dm(), dlg_, &o), 0);
  EXPECT_EQ(o.pagesPerSheet, 1u);
  Watch();
  ASSERT_TRUE(SetDm(0x0007, 1));
  ASSERT_TRUE(SetDm(0x0127, 2));
  ASSERT_EQ(bmp_GetLayoutOption(Dm(), dlg_, &o), 0);
  EXPECT_EQ(o.pagesPerSheet, 2u);
  EXPECT_EQ(o.paperOrientation, 2u);  // 2-up portrait: a landscape sheet
  // The sheet turns only for 2-up; 4-up on portrait pages goes back to a portrait sheet.
  ASSERT_TRUE(SetDm(0x0127, 4));
  ASSERT_EQ(bmp_GetLayoutOption(Dm(), dlg_, &o), 0);
  EXPECT_EQ(o.paperOrientation, 1u);
  // A hidden or greyed setting shows its default.
  ASSERT_EQ(uiTabSetFuncConstAction(dlg_, 0x0127, CNST_ACT_HIDE), 1);
  ASSERT_EQ(bmp_GetLayoutOption(Dm(), dlg_, &o), 0);
  EXPECT_EQ(o.pagesPerSheet, 1u);
  DWORD v = 9;
  // Result 1 means there is no value to show, and v is left alone so that the caller's default
  // survives.
  EXPECT_EQ(bmp_GetOptionValue(Dm(), dlg_, 0x0127, &v), 1);
  EXPECT_EQ(v, 9u);
  // A window without any page state is a different case: it gives 2, and bmp_GetLayoutOption hands
  // that on instead of returning defaults with 0.
  HWND bare = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(bmp_GetOptionValue(Dm(), bare, 0x0127, &v), 2);
  EXPECT_EQ(bmp_GetLayoutOption(Dm(), bare, &o), 2);
  DestroyWindow(bare);
}

TEST_F(LayoutSheetTest, MissingBitmapsGiveNoPicture) {
  Watch();
  LayerEntry *list = nullptr;
  HPALETTE pal = nullptr;
  // The test program has none of the layout pictures.
  WORD rc = bmp_MakeLayerLayout(self_, GetDlgItem(dlg_, 1285), 1186, Dm(), nullptr, &list, &pal);
  EXPECT_TRUE(rc == BMP_ERR_LOAD || rc == BMP_ERR_DRAW) << rc;
  // A failed call may still hand back a list, whose first entry then has no bitmap. List and
  // palette are the caller's to release after a failure too.
  if (list) {
    EXPECT_EQ(list[0].bitmap, nullptr);
  }
  bmp_FreeBitmap(&list);
  if (pal) DeleteObject(pal);
}

// The preview as the shipped pictures draw it, for a few settings: the
// layers the tables name, and the picture's pixels against a digest
// (tests/ui/pages/update_preview_digests.py rewrites the digests
// when the artwork changes on purpose).
struct PreviewCase {
  const char *name;
  std::vector<std::pair<WORD, DWORD>> settings;
  // Null leaves the stamp name untouched.
  const char16_t *stamp;
  std::vector<DWORD> layers;
  uint64_t digest;
};

// Every colour byte is mixed in by xor and a multiplication, row by row, so the position of a
// pixel counts as well as its colour. Start value, factor and loop order are part of the stored
// digests; changing one makes all of them stale.
uint64_t PixelDigest(HDC dc, LONG w, LONG h) {
  uint64_t d = 1469598103934665603ULL;
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // Takes the three low bytes of the COLORREF, which are red, green and blue in that order.
      for (int k = 0; k < 3; ++k) d = (d ^ ((c >> (8 * k)) & 0xFF)) * 1099511628211ULL;
    }
  return d;
}

TEST_F(LayoutSheetTest, ShippedPicturesOfSomeLayouts) {
  // digests: begin
  const PreviewCase cases[] = {
      {"4-up", {{0x0127, 4}, {0x0108, 3}}, nullptr, {7000, 7022, 7138, 7706, 7714}, 0xc2b32c74ede41a72},
      {"duplex", {{0x0010, 2}}, nullptr, {7000, 7002, 7126, 7202, 7378, 7495, 7706, 7714}, 0x8ac31bc6766fe57b},
      {"poster", {{0x0141, 1}, {0x0128, 0x0202}}, nullptr, {7565, 7706, 7714}, 0xdcaa3f6096d2065a},
      {"booklet", {{0x0141, 2}, {0x0142, 0}}, nullptr, {7537, 7545, 7706, 7714}, 0xa4c91a267c06aafc},
      {"stamp", {}, u"Draft", {7000, 7002, 7126, 7706, 7714, 7717}, 0x8277e09133ab47d9},
  };
  // digests: end
  const bool update = getenv("ORVU_UPDATE_DIGESTS") != nullptr;
  HMODULE res = resource_get_hInstance_forBitmap();
  ASSERT_NE(res, nullptr);
  Watch();
  // Every case starts again from this copy. Without it the 4-up setting of the first case would
  // carry over into the duplex one.
  const std::vector<BYTE> base(Dm(), Dm() + VRD_FULL_SIZE);
  for (const PreviewCase &c : cases) {
    SCOPED_TRACE(c.name);
    memcpy(Dm(), base.data(), base.size());
    ASSERT_TRUE(SetDm(0x0007, 1));
    for (auto [id, v] : c.settings) ASSERT_TRUE(SetDm(id, v)) << id;
    if (c.stamp) {
      LPCWSTR name = c.stamp;
      // The size is in bytes and includes the terminator: "Draft" gives (5 + 1) * 2 = 12. The
      // value is passed as the address of the string pointer.
      ASSERT_EQ(ddm_SetValue(0x0129, Dm(), nullptr, DDM_TYPE_STRING,
                             DWORD((std::char_traits<char16_t>::length(name) + 1) * 2), &name),
                DMA_OK);
    }
    LayoutOption o;
    ASSERT_EQ(bmp_GetLayoutOption(Dm(), dlg_, &o), 0);
    LayerKey keys[LAYOUT_MAX_KEYS];
    DWORD n = 0;
    ASSERT_EQ(bmp_LayoutKeys(&o, FALSE, keys, &n), 0);
    std::vector<DWORD> numbers;
    for (DWORD i = 0; i < n; ++i) numbers.push_back(keys[i].number);
    // Checked before anything is drawn, so a wrong choice of layers can be told from a change in
    // the artwork, which shows only in the digest.
    EXPECT_EQ(numbers, c.layers);
    LayerEntry *list = nullptr;
    HPALETTE pal = nullptr;
    // Reads the options from the DEVMODE again by itself, so the keys worked out above serve only
    // for the comparison.
    ASSERT_EQ(bmp_MakeLayerLayout(res, GetDlgItem(dlg_, 1285), 1186, Dm(), nullptr, &list, &pal), BMP_OK);
    // The picture control of the Paper page, 125 by 90 dialog units.
    const LONG w = 187, h = 146;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(w, h, 1, 32, nullptr);
    // A new memory DC holds a bitmap of a single pixel, so the target has to be selected before
    // anything is drawn.
    SelectObject(dc, target);
    RECT r{0, 0, w, h};
    EXPECT_EQ(bmp_DrawLayerOnSpecifiedDC(dc, &r, list, pal, TRUE, TRUE, BMP_BACK_PATTERN, TRUE), BMP_OK);
    // The pixels are read back through the DC, so this must come before it is deleted.
    uint64_t digest = PixelDigest(dc, w, h);
    if (update) printf("digest %s 0x%016llx\n", c.name, static_cast<unsigned long long>(digest));
    else EXPECT_EQ(digest, c.digest) << std::hex << digest;
    // The DC goes first, because a bitmap can't be deleted while it is selected into one.
    DeleteDC(dc);
    DeleteObject(target);
    // List and palette are made anew for each case and so are released inside the loop.
    bmp_FreeBitmap(&list);
    if (pal) DeleteObject(pal);
  }
}

}  // namespace
