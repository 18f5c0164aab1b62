// The sample image-enhancement engine: one levels stretch for every piece
// of an image, worked out from all of them; bad calls answer an error and
// touch nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "win/windows.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Engine {
  void *lib = nullptr;
  DWORD(WINAPI *load)(LPCWSTR);
  void(WINAPI *free_)(DWORD);
  WORD(WINAPI *begin)(DWORD, BYTE);
  WORD(WINAPI *piece)(DWORD, const BYTE *, DWORD, DWORD);
  WORD(WINAPI *end)(DWORD);
  void(WINAPI *drop)(DWORD);
  WORD(WINAPI *convert)(DWORD, const BYTE *, BYTE *, DWORD, DWORD);
};

class SampleEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    e_.lib = dlopen(ORVU_SAMPLE_MODELS "/ORVUIE.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(e_.lib, nullptr) << dlerror();
    Bind(&e_.load, "QIE_LoadQIE32");
    Bind(&e_.free_, "QIE_FreeQIE32");
    Bind(&e_.begin, "QIE_CreateParam_Begin32");
    Bind(&e_.piece, "QIE_CreateParam32");
    Bind(&e_.end, "QIE_CreateParam_End32");
    Bind(&e_.drop, "QIE_DeleteParam32");
    Bind(&e_.convert, "QIE_ColorConvert32");
    id_ = e_.load(u"C:\\drv\\ORVUIE.DAT");
    ASSERT_NE(id_, 0u);
  }
  void TearDown() override {
    if (e_.free_ && id_) e_.free_(id_);
    if (e_.lib) dlclose(e_.lib);
  }
  template <class F>
  void Bind(F *f, const char *name) {
    *f = reinterpret_cast<F>(dlsym(e_.lib, name));
    ASSERT_NE(*f, nullptr) << name;
  }
  // A piece of `n` pixels, every byte from lo to hi in turn.
  static Bytes Ramp(size_t n, int lo, int hi) {
    Bytes b(n * 3);
    for (size_t i = 0; i < b.size(); ++i) b[i] = BYTE(lo + int(i % size_t(hi - lo + 1)));
    return b;
  }
  // Begins, looks at every piece, ends; then converts each.
  std::vector<Bytes> Enhance(BYTE mode, const std::vector<Bytes> &pieces) {
    EXPECT_EQ(e_.begin(id_, mode), 0);
    for (const Bytes &p : pieces) EXPECT_EQ(e_.piece(id_, p.data(), DWORD(p.size() / 3), 1), 0);
    EXPECT_EQ(e_.end(id_), 0);
    std::vector<Bytes> out;
    for (const Bytes &p : pieces) {
      Bytes d(p.size(), 0xAA);
      EXPECT_EQ(e_.convert(id_, p.data(), d.data(), DWORD(p.size() / 3), 1), 0);
      out.push_back(d);
    }
    e_.drop(id_);
    return out;
  }
  Engine e_{};
  DWORD id_ = 0;
};

TEST_F(SampleEngine, StretchesTheLevelsOfTheWholeImageAlikeInEveryPiece) {
  // A dull image in two pieces: one dark (40..100), one light (100..160).
  const std::vector<Bytes> pieces = {Ramp(1000, 40, 100), Ramp(1000, 100, 160)};
  for (BYTE mode : {1, 2}) {
    SCOPED_TRACE(int(mode));
    const std::vector<Bytes> out = Enhance(mode, pieces);
    BYTE lo = 255, hi = 0;
    for (size_t k = 0; k < pieces.size(); ++k)
      for (size_t i = 0; i < pieces[k].size(); ++i) {
        lo = std::min(lo, out[k][i]);
        hi = std::max(hi, out[k][i]);
      }
    // The image's span now covers the whole range ...
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);
    // ... through one rising mapping: the byte 100 both pieces hold comes
    // out the same, mid-grey stays mid-grey.
    std::vector<int> of(256, -1);
    for (size_t k = 0; k < pieces.size(); ++k)
      for (size_t i = 0; i < pieces[k].size(); ++i) {
        int &m = of[pieces[k][i]];
        if (m < 0) m = out[k][i];
        EXPECT_EQ(m, out[k][i]) << "byte " << int(pieces[k][i]) << " of piece " << k;
      }
    for (int v = 41; v <= 160; ++v) EXPECT_GE(of[v], of[v - 1]) << v;
    EXPECT_NEAR(of[100], 128, 3);
  }
  // Strong clips more of either end than Standard.
  const auto standard = Enhance(1, pieces), strong = Enhance(2, pieces);
  auto clipped = [](const std::vector<Bytes> &o) {
    size_t n = 0;
    for (const Bytes &b : o)
      for (BYTE v : b) n += v == 0 || v == 255;
    return n;
  };
  EXPECT_GT(clipped(strong), clipped(standard));
}

TEST_F(SampleEngine, APlainColourIsNotPushedToBlackOrWhite) {
  const Bytes flat(300, 120);
  const auto out = Enhance(2, {flat});
  EXPECT_NEAR(out[0][0], 128, 8);
  for (BYTE v : out[0]) EXPECT_EQ(v, out[0][0]);
}

TEST_F(SampleEngine, BadCallsAnswerAnErrorAndWriteNothing) {
  const Bytes px = Ramp(4, 0, 255);
  Bytes dst(px.size(), 0xAA);
  const Bytes untouched = dst;
  // Out of order: converting before an image was looked at; looking at a
  // piece before one was begun; ending with nothing seen.
  EXPECT_NE(e_.convert(id_, px.data(), dst.data(), 4, 1), 0);
  EXPECT_NE(e_.piece(id_, px.data(), 4, 1), 0);
  EXPECT_NE(e_.end(id_), 0);
  EXPECT_NE(e_.begin(id_, 0), 0) << "off is no mode";
  EXPECT_NE(e_.begin(id_, 3), 0) << "a mode the engine does not offer";
  EXPECT_NE(e_.begin(id_ + 1000, 1), 0) << "no such instance";
  EXPECT_EQ(e_.load(nullptr), 0u);
  ASSERT_EQ(e_.begin(id_, 1), 0);
  EXPECT_NE(e_.end(id_), 0) << "an image of no pixels";
  struct Case {
    const BYTE *pixels;
    DWORD width, rows;
  } bad[] = {
      {nullptr, 4, 1}, {px.data(), 0, 1}, {px.data(), 4, 0}, {px.data(), 0x10000, 1}, {px.data(), 1, 0x10000},
      {px.data(), 0xFFFF, 0xFFFF},  // over 2 GiB of pixels
      {px.data(), 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case &c : bad) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.rows));
    EXPECT_NE(e_.piece(id_, c.pixels, c.width, c.rows), 0);
  }
  ASSERT_EQ(e_.piece(id_, px.data(), 4, 1), 0);
  ASSERT_EQ(e_.end(id_), 0);
  for (const Case &c : bad) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.rows));
    EXPECT_NE(e_.convert(id_, c.pixels, dst.data(), c.width, c.rows), 0);
  }
  EXPECT_NE(e_.convert(id_, px.data(), nullptr, 4, 1), 0);
  EXPECT_EQ(dst, untouched);
  // Once the image is forgotten, its mapping is gone too.
  e_.drop(id_);
  EXPECT_NE(e_.convert(id_, px.data(), dst.data(), 4, 1), 0);
  EXPECT_EQ(dst, untouched);
  // A freed instance answers no more.
  e_.free_(id_);
  EXPECT_NE(e_.begin(id_, 1), 0);
  id_ = 0;
}

}  // namespace
