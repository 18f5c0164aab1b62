// The colour parameters a job's settings make, and the conversion of text
// and graphics colours.
#include "spool/color.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hosttest.h"

namespace {

using Bytes = std::vector<BYTE>;

// A setting is whatever a test puts in these two maps; an id in neither counts as unreadable,
// which is how a test makes a read fail.
std::map<DdmID, LONG> g_num;
std::map<DdmID, std::u16string> g_str;

// Strings are looked up first, so an id present in both maps answers as a string. The pointer
// handed out is the map's own storage and holds only until that entry is changed or erased.
// Numbers go out as 16 bits: -5 leaves as 0xFFFB, and the reader has to take it as a signed short
// to get -5 back.
WORD Get(DdmID id, void *, void *, WORD *type, DWORD *size, ULONG_PTR *value) {
  if (auto s = g_str.find(id); s != g_str.end()) {
    *type = DDM_TYPE_STRING;
    *size = 258;
    *value = reinterpret_cast<ULONG_PTR>(s->second.c_str());
    return 0;
  }
  auto it = g_num.find(id);
  if (it == g_num.end()) return 3;
  *type = DDM_TYPE_SHORT;
  *size = 2;
  *value = (ULONG_PTR)(WORD)it->second;
  return 0;
}

class ColorParam : public hosttest::HostTest {
 protected:
  // ConditionFlagsFollowTheSettings also calls this between its cases, to drop the previous case's
  // settings. It leaves p_ alone; the next Make disposes of that block.
  void SetUp() override {
    HostTest::SetUp();
    g_num = {{CC_ID_COLORMODE, 0},  {CC_ID_PER_OBJECT, 0}, {CC_ID_ADJ_OBJECTS, 0}, {CC_ID_PROFILE_TYPE, 0},
             {CC_ID_TEXT_GRAYH, 0}, {CC_ID_GRAPH_GRAYH, 0}, {CC_ID_ENHANCE, 0},     {CC_ID_BLACK, 0}};
    g_str.clear();
  }
  void TearDown() override { ColorConv_DisposeParam(&p_); }
  // Disposes of the old block first, so a pointer taken out of p_ earlier is dead after this call.
  // The answer is 0 or a negative code, and with no host there is nobody to find the engine or ask
  // the user.
  int Make(const ColorConvHost *host = nullptr) {
    ColorConv_DisposeParam(&p_);
    return ColorConv_CreateParam(&p_, &settings_, host);
  }
  BYTE devmode_[16] = {};
  ColorSettings settings_{devmode_, Get};
  ColorConvParam *p_ = nullptr;
};

TEST_F(ColorParam, WhitePointAndGammaByIndex) {
  EXPECT_EQ(ColorConv_WhitePointOf(1), 6500);
  EXPECT_EQ(ColorConv_WhitePointOf(3), 0);
  EXPECT_EQ(ColorConv_WhitePointOf(4), 0);
  EXPECT_EQ(ColorConv_WhitePointOf(-1), 0);
  EXPECT_EQ(ColorConv_GammaOf(3), 22);
  EXPECT_EQ(ColorConv_GammaOf(5), 0);

  // Index 3 has no white point (0), so although the profile type asks for one, neither the flag
  // nor the parameter block may appear.
  g_num[CC_ID_PROFILE_TYPE] = 1;
  g_num[CC_ID_WHITEPOINT] = 3;
  g_num[CC_ID_GAMMA] = 3;
  ASSERT_EQ(Make(), 0);
  EXPECT_FALSE(p_->conditions & CC_WHITEPOINT);
  EXPECT_EQ(ColorConv_GetParamAddr(p_, 2), nullptr);

  g_num[CC_ID_WHITEPOINT] = 1;
  ASSERT_EQ(Make(), 0);
  EXPECT_TRUE(p_->conditions & CC_WHITEPOINT);
  ASSERT_NE(p_->whitePoint, nullptr);
  EXPECT_EQ(ColorConv_GetParamAddr(p_, 2), p_->whitePoint);
  cil_CST_Param want;
  // The same transform is built directly from 6500 and 22, and the two are compared by what they
  // do to a pixel, not by their memory. This one belongs to the test, which disposes of it below.
  ASSERT_EQ(cil_Create_CST_Param_WpGm(&want, 6500, 22), CIL_OK);
  const BYTE px[3] = {30, 120, 200};
  BYTE a[3], b[3];
  cil_CST_Conv_sBGR(&want, px, a, 1);
  cil_CST_Conv_sBGR(p_->whitePoint, px, b, 1);
  EXPECT_EQ(Bytes(a, a + 3), Bytes(b, b + 3));
  cil_Dispose_CST_Param(&want);
}

// With per-object adjustment, the objects value is a set of bits: 1 is text, and 6 (2 + 4) is
// graphics and images together. The fourth case differs from the third only in the colour mode,
// and that alone removes the gray flag. Without per-object adjustment the common flags are used
// instead.
TEST_F(ColorParam, ConditionFlagsFollowTheSettings) {
  struct Case {
    std::map<DdmID, LONG> set;
    WORD want;
  } cases[] = {
      {{}, 0},
      {{{CC_ID_PER_OBJECT, 1}, {CC_ID_ADJ_OBJECTS, 1}, {0x0113, 10}}, CC_TEXT_ADJ},
      {{{CC_ID_PER_OBJECT, 1}, {CC_ID_ADJ_OBJECTS, 1}, {0x0113, 10}, {CC_ID_TEXT_GRAYH, 1}}, CC_TEXT_ADJ | CC_TEXT_GRAY},
      {{{CC_ID_PER_OBJECT, 1}, {CC_ID_ADJ_OBJECTS, 1}, {0x0113, 10}, {CC_ID_TEXT_GRAYH, 1}, {CC_ID_COLORMODE, 1}},
       CC_TEXT_ADJ},
      {{{CC_ID_PER_OBJECT, 1}, {CC_ID_ADJ_OBJECTS, 6}, {0x0118, -5}, {0x011D, 3}, {CC_ID_GRAPH_GRAYH, 1}},
       CC_GRAPH_ADJ | CC_GRAPH_GRAY | CC_IMAGE_ADJ},
      {{{CC_ID_PER_OBJECT, 1}, {CC_ID_ADJ_OBJECTS, 0}, {0x0113, 10}}, 0},
      {{{CC_ID_ADJ_OBJECTS, 4}, {CC_ID_LIGHT_ALL, 10}, {CC_ID_TEXT_GRAYH, 1}}, CC_COMMON_ADJ | CC_COMMON_GRAY},
      {{{CC_ID_ADJ_OBJECTS, 4}, {0x0113, 10}}, 0},  // per-object values count only per object
  };
  int i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(i++);
    SetUp();
    for (const auto &[id, v] : c.set) g_num[id] = v;
    // emplace keeps what the case has set and fills in only the missing ids with 0. Left out, they
    // would be unreadable, and an unreadable setting empties the whole block.
    for (DdmID id : {0x0113, 0x0114, 0x0115, 0x0117, 0x0118, 0x0119, 0x011B, 0x011C, 0x011D, 0x0112, 0x0116, 0x011A})
      g_num.emplace((DdmID)id, 0);
    ASSERT_EQ(Make(), 0);
    EXPECT_EQ(p_->conditions, c.want);
  }
  // The common set serves every object.
  ASSERT_NE(p_, nullptr);
  // Only the three common ids get values here, so the common path must not need the per-object
  // ones. The three pointers are then equal: one parameter set with three names, not three copies.
  SetUp();
  g_num[CC_ID_ADJ_OBJECTS] = 1;
  for (DdmID id : {0x0112, 0x0116, 0x011A}) g_num[id] = 20;
  ASSERT_EQ(Make(), 0);
  EXPECT_NE(p_->textAdj, nullptr);
  EXPECT_EQ(p_->textAdj, p_->graphAdj);
  EXPECT_EQ(p_->textAdj, p_->imageAdj);
  EXPECT_EQ(ColorConv_GetParamAddr(p_, 1), p_->imageAdj);
  EXPECT_EQ(ColorConv_GetParamAddr(p_, 12), nullptr);
  EXPECT_EQ(ColorConv_GetParamAddr(nullptr, 1), nullptr);
  // A setting that cannot be read leaves the block empty, not failed.
  g_num.erase(CC_ID_ENHANCE);
  ASSERT_EQ(Make(), 0);
  EXPECT_EQ(p_->conditions, 0);
  EXPECT_EQ(ColorConv_CreateParam(nullptr, &settings_, nullptr), -1);
}

// Enhancement asked for and no engine to give it: the block, and with it
// the job, fails rather than print the images plainly.
TEST_F(ColorParam, EnhancementWithoutItsEngineFails) {
  g_num[CC_ID_ENHANCE] = 1;
  struct Case {
    const char *name;
    BOOL (*path)(void *, int, LPWSTR, DWORD);
  } cases[] = {
      {"the model names no engine", [](void *, int, LPWSTR, DWORD) -> BOOL { return FALSE; }},
      {"the engine's module is missing",
       [](void *, int, LPWSTR buf, DWORD cch) -> BOOL {
         const char16_t p[] = u"C:\\nowhere\\ORVUIE.DLL";
         // cch counts characters while sizeof counts bytes, hence the division. The path takes 22
         // characters with its NUL, and the copy includes that NUL.
         if (cch < sizeof p / 2) return FALSE;
         memcpy(buf, p, sizeof p);
         return TRUE;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ColorConvHost host{};
    host.dllPath = c.path;
    int told = 0;
    host.arg = &told;
    host.engineUnusable = [](void *a) { ++*static_cast<int *>(a); };
    EXPECT_EQ(Make(&host), -5);
    EXPECT_EQ(p_, nullptr);
    EXPECT_EQ(told, 1) << "the user is told";
  }
  // The code is the same when there is no host at all, so a caller cannot tell from -5 whether the
  // user was told.
  EXPECT_EQ(Make(), -5) << "no host to find it";
  g_num[CC_ID_ENHANCE] = 0;
  ASSERT_EQ(Make(), 0);
  EXPECT_EQ(p_->conditions & CC_ENGINE, 0);
}

TEST_F(ColorParam, UnusableProfileAsksTheUser) {
  g_num[CC_ID_PROFILE_TYPE] = 2;
  g_num[CC_ID_MONITOR_PROF] = 1;
  g_str[CC_ID_MONITOR_NAME] = u"C:\\nowhere\\monitor.icm";
  struct Asked {
    int answer;
    int times = 0;
    std::u16string text, caption;
  } asked{1};
  ColorConvHost host{};
  host.arg = &asked;
  host.messageBox = [](void *a, LPCWSTR text, LPCWSTR caption, UINT) {
    auto *s = static_cast<Asked *>(a);
    s->times++;
    s->text = text;
    s->caption = caption;
    return s->answer;
  };
  ASSERT_EQ(Make(&host), 0);  // OK: on without the transform
  EXPECT_EQ(asked.times, 1);
  EXPECT_EQ(asked.caption, u"警告");
  EXPECT_NE(asked.text.find(u"ICC"), std::u16string::npos);
  ASSERT_NE(p_, nullptr);
  EXPECT_EQ(p_->monitorProfile, nullptr);
  asked.answer = 2;  // Cancel
  // Cancel answers -3 for the monitor profile and -4 for the image profile; the answer is still
  // Cancel at the second check below.
  EXPECT_EQ(Make(&host), -3);
  EXPECT_EQ(p_, nullptr);
  // The image profile named on its own.
  g_num[CC_ID_MONITOR_PROF] = 0;
  g_num[CC_ID_IMAGE_PROF] = 1;
  g_num[CC_ID_IMAGE_IS_MONITOR] = 0;
  g_str[CC_ID_IMAGE_NAME] = u"C:\\nowhere\\image.icm";
  EXPECT_EQ(Make(&host), -4);
  // The image profile that is the monitor profile makes no second warning.
  g_num[CC_ID_IMAGE_IS_MONITOR] = 1;
  asked.times = 0;
  asked.answer = 1;
  EXPECT_EQ(Make(&host), 0);
  EXPECT_EQ(asked.times, 0);
  // The flag is set though no profile was loaded, so code that sees CC_IMAGE_PROF must still check
  // the pointer.
  EXPECT_TRUE(p_->conditions & CC_IMAGE_PROF);
  EXPECT_EQ(p_->imageProfile, nullptr);
}

class TextGraph : public ColorParam {
 protected:
  // Makes the block only if there is none, so settings changed between two calls reach the
  // converter through settings_, not through p_. The result is 1 for three bytes a pixel, 2 for
  // one gray byte a pixel, and negative for a refusal. The 0xEE fill shows up bytes that were
  // never written.
  int Convert(const Bytes &src, Bytes *dst, int object, BOOL stamp = FALSE) {
    if (!p_) {
      EXPECT_EQ(Make(), 0);
    }
    dst->assign(src.size(), 0xEE);
    LONG judged = 0;
    return ColorConv_ConvertTextGraph(p_, &judged, &settings_, src.data(), dst->data(), (DWORD)src.size() / 3, 1,
                                      object, 1, stamp);
  }
};

TEST_F(TextGraph, StepsByObjectAndSettings) {
  const Bytes gray = {128, 128, 128}, red = {0, 0, 255}, white = {255, 255, 255, 9, 9, 9};
  Bytes out;
  EXPECT_EQ(Convert(gray, &out, 0), 1);  // no steps: copied
  EXPECT_EQ(out, gray);
  g_num[CC_ID_TEXT_GRAYH] = 1;
  EXPECT_EQ(Convert(gray, &out, 0), 2);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(Convert(red, &out, 0), 1);
  EXPECT_EQ(out, red);
  EXPECT_EQ(Convert(gray, &out, 1), 1);  // graphics gray handling is off
  // Value 2 blackens graphics only, value 3 text as well. White stays white and everything else
  // becomes 0, even the near-black 9, 9, 9.
  g_num[CC_ID_BLACK] = 2;
  EXPECT_EQ(Convert(white, &out, 1), 1);
  EXPECT_EQ(out, (Bytes{255, 255, 255, 0, 0, 0}));
  const Bytes mixed = {255, 255, 255, 0, 0, 200};
  EXPECT_EQ(Convert(mixed, &out, 0), 1);  // black conversion is for graphics only
  EXPECT_EQ(out, mixed);
  g_num[CC_ID_BLACK] = 3;
  EXPECT_EQ(Convert(mixed, &out, 0), 1);
  EXPECT_EQ(out, (Bytes{255, 255, 255, 0, 0, 0}));
  // A gray text object turns flat gray first; black conversion then works on
  // its gray levels.
  EXPECT_EQ(Convert(white, &out, 0), 2);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{255, 0}));
  EXPECT_EQ(Convert(mixed, &out, 0, TRUE), 1);  // stamp drawing is not converted
  EXPECT_EQ(out, mixed);
  EXPECT_EQ(Convert(white, &out, 2), -1);
  LONG judged = 0;
  BYTE big[3];
  // The width is one more than 16 bits can hold, and the buffer has just three bytes, so the
  // refusal has to come before any pixel is touched.
  EXPECT_EQ(ColorConv_ConvertTextGraph(p_, &judged, &settings_, big, big, 65536, 1, 0, 1, FALSE), -5);
}

TEST_F(TextGraph, GrayAdjustmentFollowsTheFlatGray) {
  g_num[CC_ID_PER_OBJECT] = 1;
  g_num[CC_ID_ADJ_OBJECTS] = 1;
  g_num[CC_ID_TEXT_GRAYH] = 1;
  // These two have to be readable, even as 0, or the block would come out empty and the gray table
  // asserted below would be missing.
  for (DdmID id : {0x0117, 0x011B}) g_num[id] = 0;
  g_num[0x0113] = 30;  // lighter text
  ASSERT_EQ(Make(), 0);
  ASSERT_NE(p_->textGray, nullptr);
  Bytes out;
  EXPECT_EQ(Convert({100, 100, 100}, &out, 0), 2);
  // Flat gray leaves 100 at 100, so the table's answer for 100 is the expected byte. The check
  // that it is above 100 rules out a table that changes nothing.
  BYTE want = 0, in = 100;
  cil_LCC_Conv_sGray(p_->textGray, &in, &want, 1);
  EXPECT_EQ(out[0], want);
  EXPECT_GT(out[0], 100);
  // A colour keeps the colour adjustment.
  Bytes red = {0, 0, 200};
  BYTE adj[3];
  cil_LCC_Conv_sBGR(p_->textAdj, red.data(), adj, 1);
  EXPECT_EQ(Convert(red, &out, 0), 1);
  EXPECT_EQ(out, Bytes(adj, adj + 3));
}

TEST(ColorHelpers, GrayLevelsPalettesAndOrder) {
  const Bytes px = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  Bytes gray(4);
  ColorToBlanceGray(px.data(), gray.data(), 2, 2);
  // The weights are 28 blue, 151 green and 77 red, 256 together, and the fraction is cut: pure
  // blue gives 255 * 28 / 256 = 27. Rows are not padded here; 2 x 2 pixels fill exactly four
  // bytes.
  EXPECT_EQ(gray, (Bytes{27, 150, 76, (28 * 10 + 151 * 20 + 77 * 30) >> 8}));
  Bytes bgr = {1, 2, 3, 4, 5, 6};
  BGRtoRGB(bgr.data(), 2, 1);
  EXPECT_EQ(bgr, (Bytes{3, 2, 1, 6, 5, 4}));
  // Lengths around the 32 pixels the vector path takes at once (it needs
  // one pixel more), each pixel distinct, and nothing beyond the pixels
  // touched.
  for (DWORD n : {15u, 16u, 17u, 31u, 32u, 33u, 34u, 64u, 65u, 66u, 97u, 100u, 4960u}) {
    Bytes px(n * 3 + 1), want(n * 3 + 1);
    // The outer bytes of a pixel differ by 14, so a missed swap always shows. The one byte past
    // the last pixel is the guard against writing too far.
    for (DWORD i = 0; i < n * 3 + 1; ++i) px[i] = want[i] = BYTE(i * 7 + 1);
    for (DWORD i = 0; i < n; ++i) std::swap(want[i * 3], want[i * 3 + 2]);
    BGRtoRGB(px.data(), n, 1);
    EXPECT_EQ(px, want) << n << " pixels";
  }
  // Gray paper (nothing to swap) with one pixel whose outer bytes differ
  // at the first and last places of the vector path's blocks of 32, and
  // just past them.
  for (DWORD at : {0u, 1u, 31u, 32u, 63u, 64u, 65u, 98u}) {
    Bytes px(100 * 3, 200);
    px[at * 3] = 10;
    px[at * 3 + 2] = 30;
    Bytes want = px;
    std::swap(want[at * 3], want[at * 3 + 2]);
    BGRtoRGB(px.data(), 100, 1);
    EXPECT_EQ(px, want) << "colour at pixel " << at;
  }
  const Bytes bw = {0, 0, 0, 255, 255, 255, 0, 0, 0};
  // A colour may repeat, as black does here, but one mid-gray entry is enough for a 0, and so is
  // an empty palette.
  EXPECT_EQ(CheckBWPalette(bw.data(), 3), 1);
  const Bytes grayPal = {0, 0, 0, 128, 128, 128};
  EXPECT_EQ(CheckBWPalette(grayPal.data(), 2), 0);
  EXPECT_EQ(CheckBWPalette(bw.data(), 0), 0);
}

}  // namespace
