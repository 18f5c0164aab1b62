/*
 * Checks the gray and colour decisions for pixels, direct and indexed images and whole pages, and
 * the record that counts a page's few distinct colours. Pixel cases come first, then image data,
 * then a page object that joins both: judging an object can turn the page to colour while its
 * pixels are also added to the colour record. State carries over from step to step inside a test,
 * so the order of calls matters there. Short buffers, bad indexes and unknown depths must be
 * refused, not read.
 */
#include "spool/judge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The vague test compares each channel with the mean of the three, and the tolerance drops from 5
// to 2 once the mean reaches 192. For 0, 0, 6 the mean is 2 and the largest distance 4, so it
// passes; the strict test wants three equal channels.
TEST(ColorJudge, VagueAndStrictGrayPixels) {
  struct Case {
    BYTE a, b, c;
    int strict, vague;
  } cases[] = {
      {100, 104, 96, 0, 1},   // mean 100, tolerance 5
      {191, 195, 187, 0, 1},  // mean 191, tolerance 5
      {192, 196, 188, 0, 0},  // mean 192, tolerance 2
      {200, 204, 200, 0, 0},  // mean 201.33, tolerance 2
      {128, 128, 128, 1, 1},
      {128, 128, 129, 0, 1},
      {0, 0, 12, 0, 0},  // mean 4: 12 lies beyond the tolerance
      {0, 0, 6, 0, 1},
      {255, 255, 253, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.a) << "," << int(c.b) << "," << int(c.c));
    EXPECT_EQ(ColoJudge_IsStrictGrayPixel(c.a, c.b, c.c), c.strict);
    EXPECT_EQ(ColoJudge_IsVagueGrayPixel(c.a, c.b, c.c), c.vague);
  }
}

TEST(ColorJudge, DirectDataStopsAtFirstColourAndChecksLength) {
  std::vector<BYTE> px = {10, 10, 10, 20, 20, 20, 1, 2, 3};
  EXPECT_EQ(ColorJudge_JudgeFullColorData(px.data(), px.size(), 3, 1, CJ_TEST_STRICT), CJ_COLOR);
  // A width of 2 ends before the coloured third pixel, though its bytes are in the buffer.
  EXPECT_EQ(ColorJudge_JudgeFullColorData(px.data(), px.size(), 2, 1, CJ_TEST_STRICT), CJ_GRAY);
  EXPECT_EQ(ColorJudge_JudgeFullColorData(px.data(), px.size(), 2, 1, CJ_TEST_VAGUE), CJ_VAGUE_GRAY);
  // With no rows there is no colour to find, so the answer is gray.
  EXPECT_EQ(ColorJudge_JudgeFullColorData(px.data(), px.size(), 3, 0, CJ_TEST_STRICT), CJ_GRAY);
  // 7 is neither of the two tests.
  EXPECT_EQ(ColorJudge_JudgeFullColorData(px.data(), px.size(), 2, 1, 7), CJ_NOT_JUDGED);
  // Dimensions beyond the bytes really there are not judged.
  EXPECT_EQ(ColorJudge_JudgeFullColorData(px.data(), px.size(), 4, 1, CJ_TEST_STRICT), CJ_NOT_JUDGED);
}

TEST(ColorJudge, IndexedDataByPaletteThenPixels) {
  const BYTE bw[] = {0, 0, 0, 255, 255, 255};
  // A gray palette decides without any pixel: none are given.
  EXPECT_EQ(ColorJudge_JudgeIndexColorData(nullptr, 0, 100, 100, bw, 2, 1, CJ_TEST_STRICT), CJ_GRAY);
  // Entry 1 is the only coloured one, so the result depends on whether a pixel within the width
  // uses it.
  const BYTE pal[] = {0, 0, 0, 0, 0, 255, 9, 9, 9};
  const BYTE gray4[] = {0x20, 0x02};  // indexes 2 0 | 0 2
  const BYTE red4[] = {0x20, 0x01};   // ... 0 1
  EXPECT_EQ(ColorJudge_JudgeIndexColorData(gray4, 2, 4, 1, pal, 3, 4, CJ_TEST_STRICT), CJ_GRAY);
  EXPECT_EQ(ColorJudge_JudgeIndexColorData(red4, 2, 4, 1, pal, 3, 4, CJ_TEST_STRICT), CJ_COLOR);
  // The same bytes as above, but at width 3 the indexes read are 2, 0, 0; the last nibble, which
  // holds index 1, is outside the row.
  EXPECT_EQ(ColorJudge_JudgeIndexColorData(red4, 2, 3, 1, pal, 3, 4, CJ_TEST_STRICT), CJ_GRAY);
  const BYTE bits1[] = {0x40};  // second pixel index 1
  EXPECT_EQ(ColorJudge_JudgeIndexColorData(bits1, 1, 2, 1, pal, 3, 1, CJ_TEST_STRICT), CJ_COLOR);
  const BYTE out8[] = {0, 7};  // index 7 beyond a 3-entry palette
  EXPECT_EQ(ColorJudge_JudgeIndexColorData(out8, 2, 2, 1, pal, 3, 8, CJ_TEST_STRICT), CJ_NOT_JUDGED);
  // A depth of 2 bits is not supported. The next case gives one byte for two 8-bit pixels.
  EXPECT_EQ(ColorJudge_JudgeIndexColorData(out8, 2, 2, 1, pal, 3, 2, CJ_TEST_STRICT), CJ_NOT_JUDGED);
  EXPECT_EQ(ColorJudge_JudgeIndexColorData(out8, 1, 2, 1, pal, 3, 8, CJ_TEST_STRICT), CJ_NOT_JUDGED);
}

// A page as the job output keeps it.
struct Page {
  int mode = 0;  // 0 undecided, 2 colour
  bool fixedByJob = false;
  bool vague = false;
  // The lambdas capture nothing, so they convert to plain function pointers and get the page
  // through the first member. The Page must stay in place while the interface is used. In order
  // they tell whether the page is decided, whether to test strictly (0 asks for the vague test),
  // and turn an undecided page to colour, or return -1 if it was decided already.
  ColorJudgePage iface() {
    return {this, [](void *a) { auto *p = static_cast<Page *>(a); return (p->fixedByJob || p->mode != 0) ? 1 : 0; },
            [](void *a) { return static_cast<Page *>(a)->vague ? 0 : 1; },
            [](void *a) {
              auto *p = static_cast<Page *>(a);
              if (p->mode != 0) return -1;
              p->mode = 2;
              return 0;
            }};
  }
};

// The object only points at px, so the vector must outlive it and keep its size.
ColorJudgeObject Direct(const std::vector<BYTE> &px, DWORD w, DWORD h) {
  ColorJudgeObject o{};
  o.pixels = px.data();
  o.pixelBytes = px.size();
  o.width = w;
  o.rows = h;
  o.kind = XLIMG_RGB_DIRECT;
  o.bitsPerPixel = 24;
  return o;
}

TEST(ColorJudge, PageTurnsColourAtFirstColourObjectAndStillCounts) {
  LONG *info = nullptr;
  ASSERT_EQ(ColorJudge_InitColorJudgeInfo(&info), 0);
  EXPECT_EQ(*info, 0);
  FewColorRecord few;
  ASSERT_EQ(fewColor_init(&few, 1, 15, 0), 0);
  Page page;
  ColorJudgePage pi = page.iface();

  std::vector<BYTE> grayText = {128, 128, 128};
  ColorJudgeObject o = Direct(grayText, 1, 1);
  EXPECT_EQ(ColorJudge_JudgeObjectColor(info, &few, &pi, &o), 0);
  EXPECT_EQ(*info, CJ_GRAY);
  EXPECT_EQ(page.mode, 0);
  // The gray handling question takes no page, so it still gets an answer below once the page is
  // decided.
  EXPECT_EQ(ColorJudge_JudgeObjectColorForGrayH(info, &o, 1), CJ_GRAY);

  // The first byte becomes the top byte of the counted value, so 0, 0, 255 is stored as 0x0000FF.
  std::vector<BYTE> red = {0, 0, 255};
  o = Direct(red, 1, 1);
  EXPECT_EQ(ColorJudge_JudgeObjectColor(info, &few, &pi, &o), 0);
  EXPECT_EQ(*info, CJ_COLOR);
  EXPECT_EQ(page.mode, 2);
  EXPECT_EQ(ColorJudge_JudgeObjectColorForGrayH(info, &o, 1), CJ_COLOR);

  std::vector<BYTE> image = {0, 255, 0, 255, 0, 0, 0, 255, 0};
  o = Direct(image, 3, 1);
  EXPECT_EQ(ColorJudge_JudgeObjectColor(info, &few, &pi, &o), 0);
  // The page is colour already, so the image is not judged, yet the call succeeds and its pixels
  // are counted. Green occurs twice and is counted once.
  EXPECT_EQ(*info, CJ_NOT_JUDGED);
  EXPECT_EQ(few.count, 4);  // gray, red, green, blue
  EXPECT_EQ(few.slots[0], 0x808080u);
  EXPECT_EQ(few.slots[1], 0x0000FFu);
  EXPECT_EQ(few.slots[2], 0x00FF00u);
  EXPECT_EQ(few.slots[3], 0xFF0000u);

  // Unsupported kinds on an undecided page fail.
  page.mode = 0;
  o.kind = 7;
  EXPECT_EQ(ColorJudge_JudgeObjectColor(info, &few, &pi, &o), -1);
  EXPECT_EQ(*info, CJ_NOT_JUDGED);
  EXPECT_EQ(ColorJudge_JudgeObjectColor(info, &few, &pi, nullptr), -1);

  // Vague test on a job that asks for it.
  page.vague = true;
  std::vector<BYTE> nearGray = {100, 104, 96};
  o = Direct(nearGray, 1, 1);
  EXPECT_EQ(ColorJudge_JudgeObjectColor(info, &few, &pi, &o), 0);
  EXPECT_EQ(*info, CJ_VAGUE_GRAY);
  // A vaguely gray object leaves the page undecided, as a strictly gray one does.
  EXPECT_EQ(page.mode, 0);
  // Gray handling asks the strict question.
  EXPECT_EQ(ColorJudge_JudgeObjectColorForGrayH(info, &o, 1), CJ_COLOR);

  EXPECT_EQ(ColorJudge_DisposeColorJudgeInfo(&info), 0);
  EXPECT_EQ(info, nullptr);
  // Disposing sets the caller's pointer to null, so a second call succeeds; only a null address is
  // an error.
  EXPECT_EQ(ColorJudge_DisposeColorJudgeInfo(&info), 0);
  EXPECT_EQ(ColorJudge_DisposeColorJudgeInfo(nullptr), -1);
}

TEST(FewColor, LimitAndWhiteMode) {
  FewColorRecord few;
  ASSERT_EQ(fewColor_init(&few, 1, 3, 0), 0);
  // In mode 0 white is kept apart in the slot after the limit and not counted, so five pixels give
  // three colours and the record stays active at its limit of 3.
  for (DWORD v : {0xFF0000u, 0xFFFFFFu, 0x00FF00u, 0x0000FFu, 0xFF0000u}) EXPECT_EQ(fewColor_countColorsOnPixel(&few, v), 0);
  EXPECT_EQ(few.count, 3);
  EXPECT_EQ(few.active, 1u);
  EXPECT_EQ(few.slots[3], 0xFFFFFFu);
  // A fourth colour goes past the limit: the record turns inactive with a count of limit + 1, and
  // the white slot is not overwritten.
  fewColor_countColorsOnPixel(&few, 0x123456);
  EXPECT_EQ(few.active, 0u);
  EXPECT_EQ(few.count, 4);
  EXPECT_EQ(few.slots[3], 0xFFFFFFu);

  // With a limit of 0 white is still free, but the first other colour ends the counting.
  ASSERT_EQ(fewColor_init(&few, 1, 0, 0), 0);
  fewColor_countColorsOnPixel(&few, 0xFFFFFF);
  EXPECT_EQ(few.active, 1u);
  EXPECT_EQ(few.count, 0);
  fewColor_countColorsOnPixel(&few, 0x000001);
  EXPECT_EQ(few.active, 0u);

  // Mode 1 counts white like any other colour; mode 2 is refused when a pixel is counted.
  ASSERT_EQ(fewColor_init(&few, 1, 2, 1), 0);
  fewColor_countColorsOnPixel(&few, 0xFFFFFF);
  EXPECT_EQ(few.count, 1);
  ASSERT_EQ(fewColor_init(&few, 1, 2, 2), 0);
  EXPECT_EQ(fewColor_countColorsOnPixel(&few, 0x000000), -1);

  // 15 is the highest limit accepted, and a refused init must leave the record as it was.
  FewColorRecord before = few;
  EXPECT_EQ(fewColor_init(&few, 1, 16, 0), -1);
  EXPECT_EQ(memcmp(&before, &few, sizeof few), 0);
  EXPECT_EQ(fewColor_init(nullptr, 1, 1, 0), -1);
}

TEST(FewColor, ImagesByDepth) {
  FewColorRecord few;
  const BYTE pal[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  const BYTE bits1[] = {0x80, 0x00};  // width 9: entry 1 then zeros
  fewColor_init(&few, 1, 15, 0);
  EXPECT_EQ(fewColor_countColorsInDIB(&few, bits1, 2, 9, 1, 1, 1, pal, 4), 0);
  EXPECT_EQ(few.count, 2);
  EXPECT_EQ(few.slots[0], 0x020202u);
  // The high nibble comes first. The fourth nibble is 0 and lies beyond the width, so a count of 3
  // shows that padding is not counted.
  const BYTE bits4[] = {0x32, 0x10};  // width 3: 3 2 1
  fewColor_init(&few, 1, 15, 0);
  EXPECT_EQ(fewColor_countColorsInDIB(&few, bits4, 2, 3, 1, 4, 1, pal, 4), 0);
  EXPECT_EQ(few.count, 3);
  EXPECT_EQ(few.slots[0], 0x040404u);
  // Two rows of 8-bit indexes, the second row repeating the first.
  const BYTE bits8[] = {0, 3, 0, 3};
  fewColor_init(&few, 1, 15, 0);
  EXPECT_EQ(fewColor_countColorsInDIB(&few, bits8, 4, 2, 2, 8, 1, pal, 4), 0);
  EXPECT_EQ(few.count, 2);
  // Bad input: indexes beyond the palette, no palette, short data, depth.
  const BYTE wild[] = {9};
  fewColor_init(&few, 1, 15, 0);
  EXPECT_EQ(fewColor_countColorsInDIB(&few, wild, 1, 1, 1, 8, 1, pal, 4), -1);
  EXPECT_EQ(fewColor_countColorsInDIB(&few, bits8, 4, 2, 2, 8, 1, nullptr, 0), -1);
  EXPECT_EQ(fewColor_countColorsInDIB(&few, bits8, 3, 2, 2, 8, 1, pal, 4), -1);
  EXPECT_EQ(fewColor_countColorsInDIB(&few, bits8, 4, 2, 2, 2, 1, pal, 4), -1);
  // An inactive record refuses even an image that was counted without error above.
  few.active = 0;
  EXPECT_EQ(fewColor_countColorsInDIB(&few, bits8, 4, 2, 2, 8, 1, pal, 4), -1);
}

TEST(FewColor, MergeAndCountBits) {
  FewColorRecord a, b;
  fewColor_init(&a, 1, 15, 0);
  fewColor_init(&b, 1, 15, 0);
  fewColor_countColorsOnPixel(&a, 1);
  fewColor_countColorsOnPixel(&a, 2);
  fewColor_countColorsOnPixel(&b, 2);
  fewColor_countColorsOnPixel(&b, 3);
  EXPECT_EQ(fewColor_margeInfo(&a, &b), 0);
  EXPECT_EQ(a.count, 3);
  // The shared colour 2 is not added again, and 3 goes behind the colours already there.
  EXPECT_EQ(a.slots[2], 3u);
  BYTE out = 0;
  EXPECT_EQ(fewColor_addColorCountBits(&a, 2, &out), 0);
  // The count of 3 goes in the high nibble above the value 2. The value 1, or an inactive record,
  // gets no count.
  EXPECT_EQ(out, 0x32);
  EXPECT_EQ(fewColor_addColorCountBits(&a, 1, &out), 0);
  EXPECT_EQ(out, 1);
  a.active = 0;
  fewColor_addColorCountBits(&a, 2, &out);
  EXPECT_EQ(out, 2);
  // A stored record whose count runs past its slots reads no further.
  b.count = 900;
  b.limit = 900;
  fewColor_init(&a, 1, 15, 0);
  EXPECT_EQ(fewColor_margeInfo(&a, &b), 0);
  EXPECT_LE(a.count, 16);
  FewColorRecord wild;
  fewColor_init(&wild, 1, 15, 0);
  wild.limit = 40;
  for (DWORD v = 1; v < 40; ++v) fewColor_countColorsOnPixel(&wild, v);
  EXPECT_EQ(wild.active, 0u);
  // 39 different colours stay below the forced limit of 40, so it is the room in the slots that
  // ends the counting here, at 17.
  EXPECT_EQ(wild.count, 17);
}

}  // namespace
