// The colour stage over groups: holding and joining, solid colours,
// patterns and images, as the printer receives them.
#include <algorithm>

#include "tests/spool/stagefixture.h"
#include "win/hostuser.h"

namespace stagetest {
namespace {

const Bytes kRgbSpace = {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x00, 0xF8, 0xFE, 0x6A};
const Bytes kTextSpace = {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x01, 0xF8, 0xFE, 0x6A};
const Bytes kBrush = {0xC8, 0xC0, 0x03, 0x10, 0x20, 0x30, 0xF8, 0x0B, 0x63};

class ColorStage : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    ASSERT_EQ(InitXLCC(ctx_), 1);
    InitXLCGS(ctx_);
  }
  // A direct or indexed image: SetColorSpace, BeginImage, ReadImage with
  // its data, EndImage; the bytes the printer gets.
  Bytes Image(const Bytes &space, WORD w, WORD h, BYTE depth, BYTE mapping, const Bytes &px, int *verdict = nullptr) {
    int v = 0;
    EXPECT_TRUE(Run(space, &v).empty());
    EXPECT_EQ(v, XL_STAGE_DROP);
    Bytes begin = {0xC0, mapping, 0xF8, 0x64, 0xC0, depth, 0xF8, 0x62, 0xC1, BYTE(w), BYTE(w >> 8), 0xF8, 0x6C,
                   0xC1, BYTE(h), BYTE(h >> 8), 0xF8, 0x6B, 0xB0};
    EXPECT_TRUE(Run(begin, &v).empty());
    Bytes read = {0xC1, 0, 0, 0xF8, 0x6D, 0xC1, BYTE(h), BYTE(h >> 8), 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB1};
    DWORD n = (DWORD)px.size();
    Bytes len = n < 256 ? Bytes{0xFB, BYTE(n)} : Bytes{0xFA, BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)};
    for (BYTE b : len) read.push_back(b);
    for (BYTE b : px) read.push_back(b);
    EXPECT_TRUE(Run(read, &v).empty());
    EXPECT_EQ(v, XL_STAGE_DROP);
    return Run({0xB2}, verdict);
  }
};

TEST_F(ColorStage, BrushColourJoinsItsColourSpaceInRedGreenBlue) {
  int v = 0;
  EXPECT_TRUE(Run(kRgbSpace, &v).empty());
  EXPECT_EQ(v, XL_STAGE_DROP);
  XLOperatorGroup g = Group(kBrush);
  ASSERT_EQ(XLColorConv(ctx_, &g), XL_STAGE_KEEP);
  EXPECT_EQ(g.op, 0x6A);
  EXPECT_EQ(g.mark, 0x63);
  EXPECT_EQ(Flat(g.head), (Bytes{0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC8, 0xC0, 0x03, 0x30, 0x20, 0x10, 0xF8, 0x0B, 0x63}));
  EXPECT_TRUE(IsNewXLCGSAttr(ctx_, &g));
  Free(&g);
  // The same brush again is not sent twice.
  Run(kRgbSpace);
  EXPECT_TRUE(Run(kBrush).empty());
  // A page colour judged on the way.
  EXPECT_EQ(SjcGet32(ctx_->pageCtrl + PAGECTRL_COLOR_MODE), 2u);
}

TEST_F(ColorStage, UnusableMonitorProfileWarnsAndCancelEndsTheStart) {
  Settings()[CC_ID_PROFILE_TYPE] = 2;
  Settings()[CC_ID_MONITOR_PROF] = 1;
  StringSettings()[CC_ID_MONITOR_NAME] = u"C:\\nowhere.icm";
  struct Box {
    int answer, shown = 0;
    UINT type = 0;
  } box{IDOK};
  HostUserSetMessageBoxScript(
      [](HWND, LPCWSTR, LPCWSTR caption, UINT type, void *c) {
        auto *b = static_cast<Box *>(c);
        b->shown++;
        b->type = type;
        EXPECT_EQ(std::u16string(caption), u"警告");
        return b->answer;
      },
      &box);
  EXPECT_EQ(InitXLCC(ctx_), 1);  // OK: printing goes on without the profile
  EXPECT_EQ(box.shown, 1);
  EXPECT_EQ(box.type, UINT(MB_OKCANCEL | MB_ICONINFORMATION));
  box.answer = IDCANCEL;
  EXPECT_EQ(InitXLCC(ctx_), 0);
  int v = -1;
  Run({0x41}, &v);  // at BeginSession the job ends
  EXPECT_EQ(v, 0);
  HostUserSetMessageBoxScript(nullptr, nullptr);
}

TEST_F(ColorStage, StampDrawingIsJudgedButNotConverted) {
  Settings()[CC_ID_BLACK] = 3;  // would turn every colour black
  ASSERT_EQ(InitXLCC(ctx_), 1);
  ctx_->stampFlag = 1;
  Run(kRgbSpace);
  Bytes out = Run(kBrush);
  EXPECT_EQ(out, (Bytes{0xC8, 0xC0, 0x03, 0x30, 0x20, 0x10, 0xF8, 0x0B, 0x63}));
  EXPECT_EQ(SjcGet32(ctx_->pageCtrl + PAGECTRL_COLOR_MODE), 2u);
  ctx_->stampFlag = 0;
  Run(kRgbSpace);
  out = Run({0xC8, 0xC0, 0x03, 0x11, 0x22, 0x33, 0xF8, 0x0B, 0x63});
  EXPECT_EQ(out, (Bytes{0xC8, 0xC0, 0x03, 0, 0, 0, 0xF8, 0x0B, 0x63}));
}

TEST_F(ColorStage, IndexedPatternPaletteIsReordered) {
  // Four entries for a 4 x 4 pattern of 8-bit indexes: the palette is
  // judged as the colours it holds and leaves red first.
  const Bytes space = {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                       10, 11, 12, 0xF8, 0x06, 0xC0, 0x00, 0xF8, 0xFE, 0x6A};
  Run(space);
  Run({0xC0, 0x02, 0xF8, 0x62, 0xC1, 4, 0, 0xF8, 0x6C, 0xC1, 4, 0, 0xF8, 0x6B, 0xB3});
  Bytes read = {0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 4, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB4, 0xFB, 16};
  for (int k = 0; k < 16; ++k) read.push_back(BYTE(k % 4));
  Run(read);
  Run({0xB5});
  Bytes out = Run({0xC0, 0x01, 0xF8, 0x2A, 0x63});
  ASSERT_GE(out.size(), 23u);
  EXPECT_EQ(Bytes(out.begin() + 11, out.begin() + 23), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
  EXPECT_EQ(SjcGet32(ctx_->pageCtrl + PAGECTRL_COLOR_MODE), 2u);
}

TEST_F(ColorStage, GrayPaletteImageIsNotReadAsColourEntries) {
  // A gray indexed image whose palette has one byte an entry: judging it
  // must stay inside those bytes.
  const Bytes space = {0xC0, 0x01, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x02, 0x10, 0xF0,
                       0xF8, 0x06, 0xC0, 0x02, 0xF8, 0xFE, 0x6A};
  int v = 0;
  Bytes out = Image(space, 4, 1, 2, 1, {0, 1, 1, 0}, &v);
  EXPECT_EQ(v, XL_STAGE_KEEP);
  EXPECT_EQ(out.back(), 0xB2);
}

TEST_F(ColorStage, StreamOrderViolationsFail) {
  Run(kRgbSpace);
  int v = -1;
  Run(kRgbSpace, &v);
  EXPECT_NE(v, XL_STAGE_KEEP);
  EXPECT_NE(v, XL_STAGE_DROP);
  Run({0x85}, &v);  // a path operator may wait with a held colour space
  EXPECT_EQ(v, XL_STAGE_KEEP);
  Run({0xC0, 0x00, 0xF8, 0x6E, 0x6E}, &v);  // SetFillMode may not
  EXPECT_EQ(v, 0);
  // EndSession with a colour space held frees it and fails.
  Run({0x42}, &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ctx_->colorState, nullptr);  // everything of the session is gone
  // A source without a colour space fails.
  Run(kBrush, &v);
  EXPECT_EQ(v, 0);
  // EndImage with nothing held is dropped.
  Run({0xB2}, &v);
  EXPECT_EQ(v, XL_STAGE_DROP);
}

TEST_F(ColorStage, GrayTextColourBecomesGrayLevel) {
  Settings()[CC_ID_TEXT_GRAYH] = 1;
  ASSERT_EQ(InitXLCC(ctx_), 1);
  Run(kTextSpace);
  Bytes out = Run({0xC8, 0xC0, 0x03, 128, 128, 128, 0xF8, 0x0B, 0x63});
  EXPECT_EQ(out, (Bytes{0xC0, 0x01, 0xF8, 0x03, 0x6A, 0xC0, 128, 0xF8, 0x09, 0x63}));
  EXPECT_EQ(ctx_->colorState->graySource, 1u);
  // A gray colour leaves the page undecided.
  EXPECT_EQ(SjcGet32(ctx_->pageCtrl + PAGECTRL_COLOR_MODE), 0u);
  // A colour that stays colour clears the flag.
  Run(kTextSpace);
  Run(kBrush);
  EXPECT_EQ(ctx_->colorState->graySource, 0u);
}

TEST_F(ColorStage, MonochromeDirectImageGoesOutGray) {
  Settings()[CC_ID_COLORMODE] = 1;
  ASSERT_EQ(InitXLCC(ctx_), 1);
  Bytes px = {0, 0, 255, 255, 255, 255, 0, 255, 0, 10, 10, 10};  // 2 x 2, blue-green-red
  int v = 0;
  Bytes out = Image({0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0xFE, 0x6A}, 2, 2, 2, 0, px, &v);
  EXPECT_EQ(v, XL_STAGE_KEEP);
  Bytes want = {0xC0, 0x01, 0xF8, 0x03, 0x6A,
                0xC0, 0x00, 0xF8, 0x64, 0xC0, 0x02, 0xF8, 0x62, 0xC1, 2, 0, 0xF8, 0x6C, 0xC1, 2, 0, 0xF8, 0x6B, 0xB0,
                0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 2, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xC0, 4, 0xF8, 0x6E, 0xB1,
                0xFB, 8, 76, 255, 0, 0, 150, 10, 0, 0,  // gray levels of each pixel, rows padded to 4
                0xB2};
  EXPECT_EQ(out, want);
}

TEST_F(ColorStage, BlackAndWhitePaletteTurnsGrayUnlessTheRopIsSource) {
  // SetColorSpace with a black and white palette of an indexed image.
  const Bytes space = {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x06, 0, 0, 0, 255, 255, 255,
                       0xF8, 0x06, 0xC0, 0x02, 0xF8, 0xFE, 0x6A};
  Run({0xC0, 0xB8, 0xF8, 0x2C, 0x7B});
  Bytes out = Image(space, 8, 1, 0, 1, {0x0F});
  ASSERT_GE(out.size(), 12u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 13),
            (Bytes{0xC0, 0x01, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x02, 0, 255}));
  Run({0xC0, 0xCC, 0xF8, 0x2C, 0x7B});
  out = Image(space, 8, 1, 0, 1, {0x0F});
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 17),
            (Bytes{0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x06, 0, 0, 0, 255, 255, 255}));
}

TEST_F(ColorStage, JpegImageCarriesDirectMapping) {
  Settings()[CC_ID_IMAGE_COMPRESSION] = 2;
  ASSERT_EQ(InitXLCC(ctx_), 1);
  const WORD w = 64, h = 32;
  Bytes px(w * h * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = 40;
    px[i + 1] = BYTE(i / 3 % w * 2);
    px[i + 2] = 200;
  }
  Bytes out = Image(kRgbSpace, w, h, 2, 1, px);
  // The colour space repeats the printer's (RGB), so BeginImage leads; its
  // ColorMapping is now direct and the new ReadImage is JPEG.
  const Bytes mapping = {0xC0, 0x00, 0xF8, 0x64};
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), mapping);
  const Bytes jpegMode = {0xC0, 0x02, 0xF8, 0x65, 0xC0, 0x03, 0xF8, 0x6E, 0xB1, 0xFA};
  auto it = std::search(out.begin(), out.end(), jpegMode.begin(), jpegMode.end());
  ASSERT_NE(it, out.end());
  DWORD n;
  memcpy(&n, &*(it + jpegMode.size()), 4);
  EXPECT_LT(n, px.size());
  const BYTE *jpeg = &*(it + jpegMode.size() + 4);
  DWORD dw, dh;
  int comps;
  BYTE *rgb = nullptr;
  ASSERT_TRUE(JPEGDecompress(jpeg, n, &dw, &dh, &comps, &rgb));
  EXPECT_NEAR(rgb[(16 * w + 32) * 3], 200, 8);  // red stays red
  free(rgb);
  EXPECT_EQ(out.back(), 0xB2);
}

// The conversions' work buffer is kept from image to image: images that
// grow and shrink come out as each does in a session of its own.
TEST_F(ColorStage, ImagesOfChangingSizesConvertAsInASessionOfTheirOwn) {
  auto pixels = [](WORD w, WORD h) {
    Bytes px(size_t(w) * h * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = BYTE(i * 37 + i / 3);
    return px;
  };
  auto session = [&] {  // the colour state and the tracked graphics state anew
    ExitXLCC(ctx_);
    ASSERT_EQ(InitXLCC(ctx_), 1);
    InitXLCGS(ctx_);
  };
  session();
  const Bytes plain = Image(kRgbSpace, 16, 8, 2, 0, pixels(16, 8));
  // White point and gamma, then a lightness adjustment of every object.
  Settings()[CC_ID_PROFILE_TYPE] = 1;
  Settings()[CC_ID_WHITEPOINT] = 1;
  Settings()[CC_ID_GAMMA] = 3;
  Settings()[CC_ID_ADJ_OBJECTS] = 4;
  for (DdmID id : {0x0112, 0x0113, 0x0114, 0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011A, 0x011B, 0x011C, 0x011D})
    Settings()[id] = 0;
  Settings()[CC_ID_LIGHT_ALL] = 20;
  const struct {
    WORD w, h;
  } sizes[] = {{16, 8}, {2, 1}, {24, 12}, {3, 3}, {24, 12}};
  session();
  std::vector<Bytes> inSession;
  for (const auto &z : sizes) {
    XLCGS_Dispose(ctx_);  // each image's colour space is sent
    InitXLCGS(ctx_);
    inSession.push_back(Image(kRgbSpace, z.w, z.h, 2, 0, pixels(z.w, z.h)));
  }
  EXPECT_NE(inSession[0], plain) << "the settings convert nothing";
  for (size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(i);
    session();
    EXPECT_EQ(inSession[i], Image(kRgbSpace, sizes[i].w, sizes[i].h, 2, 0, pixels(sizes[i].w, sizes[i].h)));
  }
}

TEST_F(ColorStage, DirectPatternTurnsGrayWithItsLength) {
  Settings()[CC_ID_GRAPH_GRAYH] = 1;
  ASSERT_EQ(InitXLCC(ctx_), 1);
  Run(kRgbSpace);
  Run({0xC1, 2, 0, 0xF8, 0x6C, 0xC1, 1, 0, 0xF8, 0x6B, 0xB3});
  Run({0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 1, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB4, 0xFB, 6, 9, 9, 9, 7, 7, 7});
  Run({0xB5});
  Bytes out = Run({0xC0, 0x01, 0xF8, 0x2A, 0x63});
  const Bytes want = {0xC0, 0x01, 0xF8, 0x03, 0x6A, 0xC1, 2, 0, 0xF8, 0x6C, 0xC1, 1, 0, 0xF8, 0x6B, 0xB3,
                      0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 1, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB4, 0xFB, 2, 9, 7,
                      0xB5, 0xC0, 0x01, 0xF8, 0x2A, 0x63};
  EXPECT_EQ(out, want);
}

TEST_F(ColorStage, TransparentPatternKeepsItsColourVisible) {
  // A white colour in a transparent 1-bit pattern: palette colour, white.
  Run({0xC0, 0x01, 0xF8, 0x2D, 0x78});
  IsNewXLCGSAttr(ctx_, nullptr);
  XLOperatorGroup tx = Group({0xC0, 0x01, 0xF8, 0x2D, 0x78});
  IsNewXLCGSAttr(ctx_, &tx);
  Free(&tx);
  const Bytes space = {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x00, 0xF8, 0x02, 0xC8, 0xC0, 0x06, 255, 255, 255, 255, 255,
                       255, 0xF8, 0x06, 0xC0, 0x00, 0xF8, 0xFE, 0x6A};
  Run(space);
  Run({0xC0, 0x00, 0xF8, 0x62, 0xC1, 8, 0, 0xF8, 0x6C, 0xC1, 8, 0, 0xF8, 0x6B, 0xB3});
  Bytes pat(8, 0x55);
  Bytes read = {0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 8, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB4, 0xFB, 8};
  for (BYTE b : pat) read.push_back(b);
  Run(read);
  Run({0xB5});
  Bytes out = Run({0xC0, 0x01, 0xF8, 0x2A, 0x63});
  ASSERT_GE(out.size(), 17u);
  EXPECT_EQ(Bytes(out.begin() + 11, out.begin() + 17), (Bytes{254, 254, 254, 255, 255, 255}));
}

}  // namespace
}  // namespace stagetest

namespace stagetest {
namespace {

// A stand-in for the image-enhancement engine: it counts what it is given
// and inverts every byte it converts.
struct Engine {
  int begun = 0, pieces = 0, ended = 0, converted = 0, deleted = 0;
  WORD refuseFrom = 0xFFFF;  // the piece number it refuses
} g_engine;

WORD WINAPI FakeBegin(DWORD, BYTE) { return ++g_engine.begun, 0; }
WORD WINAPI FakePiece(DWORD, const BYTE *, DWORD, DWORD) {
  return g_engine.pieces++ >= g_engine.refuseFrom ? 1 : 0;
}
WORD WINAPI FakeEnd(DWORD) { return ++g_engine.ended, 0; }
void WINAPI FakeDelete(DWORD) { ++g_engine.deleted; }
WORD WINAPI FakeConvert(DWORD, const BYTE *src, BYTE *dst, DWORD w, DWORD h) {
  ++g_engine.converted;
  for (DWORD i = 0; i < w * h * 3; ++i) dst[i] = BYTE(255 - src[i]);
  return 0;
}

class LinkedImage : public ColorStage {
 protected:
  void SetUp() override {
    ColorStage::SetUp();
    g_engine = Engine{};
    Settings()[CC_ID_ENHANCE] = 1;
    ColorConvParam *p = ctx_->colorState->param;
    ASSERT_NE(p, nullptr);
    p->engine = 7;
    p->QIE_CreateParam_Begin32 = FakeBegin;
    p->QIE_CreateParam32 = FakePiece;
    p->QIE_CreateParam_End32 = FakeEnd;
    p->QIE_DeleteParam32 = FakeDelete;
    p->QIE_ColorConvert32 = FakeConvert;
  }
  void TearDown() override {
    // The stand-in has no instance to free.
    if (ctx_->colorState && ctx_->colorState->param) ctx_->colorState->param->engine = 0;
    if (ctx_->linkedImages) XLDataListFree(ctx_, &ctx_->linkedImages);
    ColorStage::TearDown();
  }
  // One piece: its SetCursor, then a 1 x 1 image of one colour.
  void Piece(BYTE x, BYTE blue, int wantVerdict) {
    int v = 0;
    Run({0xD3, x, 0, 0, 0, 0xF8, 0x4C, 0x6B}, &v);
    EXPECT_EQ(v, XL_STAGE_DROP);
    EXPECT_TRUE(Image(kRgbSpace, 1, 1, 2, 0, {blue, 0x20, 0x30}, &v).empty() == (wantVerdict == XL_STAGE_DROP));
    EXPECT_EQ(v, wantVerdict);
  }
};

TEST_F(LinkedImage, PiecesReachThePrinterAtTheEndInTheirOrder) {
  XLCC_LinkImageStart(ctx_);
  ASSERT_EQ(ctx_->linking, 1u);
  for (BYTE k = 0; k < 3; ++k) Piece(k, 0x10 + k, XL_STAGE_DROP);
  EXPECT_EQ(g_engine.pieces, 3);
  ASSERT_EQ(XLCC_LinkImageEnd(ctx_), 1);
  EXPECT_EQ(g_engine.ended, 1);
  EXPECT_EQ(g_engine.converted, 3);
  EXPECT_EQ(g_engine.deleted, 1);
  // What record 149 sends: the list as one composite group.
  XLOperatorGroup comp{ctx_->linkedImages, 0x6B, XL_GROUP_COMPOSITE};
  ctx_->linkedImages = nullptr;
  ASSERT_TRUE(IsNewXLCGSAttr(ctx_, &comp));
  Bytes out = Flat(comp.head);
  Free(&comp);
  Bytes want;
  for (BYTE k = 0; k < 3; ++k) {
    Bytes piece = {0xD3, k, 0, 0, 0, 0xF8, 0x4C, 0x6B,
                   // the colour space repeats the printer's (RGB): not sent
                   0xC0, 0x00, 0xF8, 0x64, 0xC0, 0x02, 0xF8, 0x62, 0xC1, 1, 0, 0xF8, 0x6C, 0xC1, 1, 0, 0xF8, 0x6B, 0xB0,
                   0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 1, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xC0, 4, 0xF8, 0x6E, 0xB1,
                   // inverted by the engine, red first, padded to 4
                   0xFB, 4, 0xCF, 0xDF, BYTE(0xEF - k), 0, 0xB2};
    want.insert(want.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(out, want);
}

TEST_F(LinkedImage, RefusedPieceSendsTheCollectedOnesFirst) {
  g_engine.refuseFrom = 1;
  XLCC_LinkImageStart(ctx_);
  Piece(0, 0x10, XL_STAGE_DROP);
  // The engine refuses the second piece: it goes as an ordinary image and
  // the collected one goes ahead of it.
  Piece(1, 0x11, XL_STAGE_KEEP);
  EXPECT_EQ(ctx_->linking, 0u);
  EXPECT_EQ(ctx_->linkedImages, nullptr);
  // The engine never finished collecting: nothing is engine-converted.
  EXPECT_EQ(g_engine.converted, 0);
  EXPECT_EQ(XLCC_LinkImageEnd(ctx_), 0);  // nothing left for record 149
}

// The engine fails to convert: the pieces print as with enhancement off, and
// a black-and-white job's stay gray.
WORD WINAPI FailedConvert(DWORD, const BYTE *, BYTE *, DWORD, DWORD) { return ++g_engine.converted, 1; }

TEST_F(LinkedImage, FailedConversionStillPrintsBlackAndWhiteGray) {
  for (LONG mode : {0, 1}) {
    SCOPED_TRACE(mode);
    g_engine = Engine{};
    Settings()[CC_ID_COLORMODE] = mode;
    ctx_->colorState->param->QIE_ColorConvert32 = FailedConvert;
    XLCC_LinkImageStart(ctx_);
    for (BYTE k = 0; k < 2; ++k) Piece(k, 0x10 + k, XL_STAGE_DROP);
    ASSERT_EQ(XLCC_LinkImageEnd(ctx_), 1);
    EXPECT_EQ(g_engine.converted, 1);  // the first failure ends the engine's part
    XLOperatorGroup comp{ctx_->linkedImages, 0x6B, XL_GROUP_COMPOSITE};
    ctx_->linkedImages = nullptr;
    ASSERT_TRUE(IsNewXLCGSAttr(ctx_, &comp));
    Bytes out = Flat(comp.head);
    Free(&comp);
    // Each piece's data as drawn (not inverted), red first; in black and
    // white none is left in colour, the one the engine failed on included.
    for (BYTE k = 0; k < 2; ++k) {
      const Bytes colour = {0xB1, 0xFB, 4, 0x30, 0x20, BYTE(0x10 + k), 0};
      EXPECT_EQ(std::search(out.begin(), out.end(), colour.begin(), colour.end()) != out.end(), mode == 0) << int(k);
    }
    const Bytes gray = {0xC0, 0x01, 0xF8, 0x03};
    EXPECT_EQ(std::search(out.begin(), out.end(), gray.begin(), gray.end()) != out.end(), mode == 1);
  }
}

// The job asks for enhancement and the printer has no engine: the session
// fails, and the user is told once though the job's start and its session
// both make the parameters.
TEST_F(StageTest, EnhancementWithoutItsEngineFailsTheSessionAndTellsTheUserOnce) {
  Settings()[CC_ID_ENHANCE] = 1;
  const DWORD before = HostUserLastMessageBox(nullptr, 0, nullptr);
  EXPECT_EQ(InitXLCC(ctx_), 0);  // the job's start: its answer is not used
  int v = -1;
  EXPECT_TRUE(Run({0x41}, &v).empty());
  EXPECT_EQ(v, 0) << "BeginSession fails";
  WCHAR text[512] = {};
  EXPECT_EQ(HostUserLastMessageBox(text, 512, nullptr), before + 1);
  EXPECT_NE(std::u16string(text).find(u"not printed"), std::u16string::npos);
}

TEST_F(LinkedImage, NoEngineNoLinking) {
  ctx_->colorState->param->QIE_CreateParam_Begin32 = nullptr;
  XLCC_LinkImageStart(ctx_);
  EXPECT_EQ(ctx_->linking, 0u);
  Settings()[CC_ID_ENHANCE] = 0;
  ctx_->colorState->param->QIE_CreateParam_Begin32 = FakeBegin;
  XLCC_LinkImageStart(ctx_);
  EXPECT_EQ(ctx_->linking, 0u);
  EXPECT_EQ(g_engine.begun, 0);
}

}  // namespace
}  // namespace stagetest
