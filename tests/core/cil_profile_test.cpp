// Reading ICC profiles: the header checks, the tags, the bounds of every
// tag, the lookup-table build and the file step through the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/cil.h"
#include "tests/core/icc_image.h"
#include "tests/support/hosttest.h"
#include "win/winbase.h"

namespace {

using icctest::Bytes;
using icctest::Profile;

// Colourants (columns red, green, blue) of a wide-gamut display with a D65 white.
const double kWide[9] = {0.5767, 0.1856, 0.1882, 0.2973, 0.6274, 0.0753, 0.0270, 0.0707, 0.9911};
// The rows of kWide add up to about these values, so full red, green and blue together make the
// media white.
const double kD65[3] = {0.9504, 1.0, 1.0889};
const double kD50[3] = {0.9642, 1.0, 0.8294};

// The sound profile that most cases damage in one place. They reach its tags by position: 0 is the
// white, 1 a colourant, 4 a curve and 6, the last, the blue curve. A change in that order would
// silently aim the cases at other tags.
Profile GoodMonitor() {
  return icctest::Monitor(kWide, kD65, icctest::GammaCurve(2.2), icctest::GammaCurve(2.2), icctest::GammaCurve(2.2));
}

icctest::Lut GreyLut() {
  icctest::Lut l;
  l.inTable = [](uint32_t, uint32_t i) { return uint16_t(i * 257); };
  // Lab: L along the first input, a and b neutral.
  l.node = [grid = l.grid](int r, int g, int b, uint16_t v[3]) {
    // 0xFF00 is L 100 in the 16-bit Lab encoding of lut16, reached at the last node; 0x8000 is
    // zero for a and b.
    v[0] = uint16_t(r * 0xFF00 / (grid - 1));
    v[1] = v[2] = 0x8000;
  };
  return l;
}

// The white is tag 0 and the table tag 1, which the cases rely on. A2B0 comes last, so cutting the
// image's end cuts into the table.
Profile Scanner(const icctest::Lut &l) {
  Profile p;
  p.deviceClass = "scnr";
  p.pcs = "Lab ";
  p.Tag("wtpt", icctest::Xyz(kD50[0], kD50[1], kD50[2])).Tag("A2B0", icctest::LutTag(l));
  return p;
}

// There is no destructor: whoever receives a Made passes param to cil_Dispose_CST_Param when it
// holds a table. Copies share the same lut pointer, so one of them is to be disposed, not both.
struct Made {
  int rc;
  cil_CST_Param param;
};

Made Make(const Bytes &b) {
  Made m;
  m.rc = cil_Create_CST_Param_ProfMem(&m.param, b.data(), b.size());
  return m;
}

// The tag's bytes inside a built image, by index.
size_t TagOffset(const Bytes &b, int index) {
  // The tag directory follows the 128-byte header and a 4-byte count. Entries take 12 bytes
  // (signature, offset, size, all big-endian), and the last + 4 steps over the signature: index 4
  // has its offset at 132 + 48 + 4 = 184.
  size_t e = 132 + 12 * size_t(index) + 4;
  return size_t(b[e]) << 24 | size_t(b[e + 1]) << 16 | size_t(b[e + 2]) << 8 | b[e + 3];
}

// The two results differ because the check judges the header alone: a profile with broken or
// absent tags passes it and fails in create. The image is a function, so it is built when its case
// runs.
struct Case {
  const char *name;
  std::function<Bytes()> image;
  int create;  // cil_Create_CST_Param_ProfMem
  int check;   // cil_Check_ICC_ProfMem
};

// Large values probe 32-bit wrap-around: an offset of 0xFFFFFFF0 plus a 20-byte XYZ tag wraps to
// 4, which a bounds check on the plain sum would accept. Set32 at entry + 4 changes the offset, at
// entry + 8 the size, and at a curve tag + 8 its point count. Byte 10 of a lut tag is the grid
// size; 200 would need 200 * 200 * 200 * 3 values. Table shapes that the build refuses are
// expected as CIL_E_MEMORY, missing bytes as CIL_E_READ.
const Case kCases[] = {
    {"monitor", [] { return GoodMonitor().Build(); }, CIL_OK, CIL_OK},
    {"scanner", [] { return Scanner(GreyLut()).Build(); }, CIL_OK, CIL_OK},
    {"empty", [] { return Bytes(); }, CIL_E_READ, CIL_E_READ},
    {"header without tag count", [] { Bytes b = GoodMonitor().Build(); b.resize(130); return b; }, CIL_E_READ,
     CIL_E_READ},
    {"no signature", [] { Profile p = GoodMonitor(); p.magic = "ascp"; return p.Build(); }, CIL_E_NOTICC,
     CIL_E_NOTICC},
    {"CMYK", [] { Profile p = GoodMonitor(); p.colourSpace = "CMYK"; return p.Build(); }, CIL_E_CLASS, CIL_E_CLASS},
    {"printer class", [] { Profile p = GoodMonitor(); p.deviceClass = "prtr"; return p.Build(); }, CIL_E_CLASS,
     CIL_E_CLASS},
    {"connection space Luv", [] { Profile p = GoodMonitor(); p.pcs = "Luv "; return p.Build(); }, CIL_E_TAGS,
     CIL_E_TAGS},
    {"monitor with Lab", [] { Profile p = GoodMonitor(); p.pcs = "Lab "; return p.Build(); }, CIL_E_CLASS, CIL_OK},
    {"tag count past the end",
     [] { Bytes b = GoodMonitor().Build(); icctest::Set32(b, 128, 0x20000000); return b; }, CIL_E_READ, CIL_OK},
    {"tag past the end",
     [] { Bytes b = GoodMonitor().Build(); icctest::Set32(b, 132 + 8, 0xFFFFFFF0); return b; }, CIL_E_READ, CIL_OK},
    {"tag offset past the end",
     [] { Bytes b = GoodMonitor().Build(); icctest::Set32(b, 132 + 4, 0xFFFFFFF0); return b; }, CIL_E_READ, CIL_OK},
    {"curve count beyond its tag",
     [] { Bytes b = GoodMonitor().Build(); icctest::Set32(b, TagOffset(b, 4) + 8, 40000); return b; }, CIL_E_READ,
     CIL_OK},
    {"short XYZ tag",
     [] { Profile p = GoodMonitor(); p.tags[1].second.resize(16); return p.Build(); }, CIL_E_READ, CIL_OK},
    {"missing blue curve", [] { Profile p = GoodMonitor(); p.tags.pop_back(); return p.Build(); }, CIL_E_TAGS, CIL_OK},
    {"parametric curve is not read",
     [] { Profile p = GoodMonitor(); p.tags[6].second = {'p', 'a', 'r', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0x33, 0x33};
          // The replacement is a well-formed curve of the parametric type, a plain gamma of
          // 0x00023333 / 65536 = 2.2, so the refusal comes from its type and not from damaged
          // data.
          return p.Build(); }, CIL_E_TAGS, CIL_OK},
    {"scanner without white",
     [] { Profile p = GoodMonitor(); p.deviceClass = "scnr"; p.tags.erase(p.tags.begin()); return p.Build(); },
     CIL_E_TAGS, CIL_OK},
    {"white of zeros",
     [] { Profile p = GoodMonitor(); p.tags[0].second = icctest::Xyz(0, 0, 0); return p.Build(); }, CIL_E_TAGS,
     CIL_OK},
    {"lut with four inputs", [] { icctest::Lut l = GreyLut(); l.in = 4; return Scanner(l).Build(); }, CIL_E_MEMORY,
     CIL_OK},
    {"lut with one output", [] { icctest::Lut l = GreyLut(); l.out = 1; return Scanner(l).Build(); }, CIL_E_MEMORY,
     CIL_OK},
    {"lut of one grid point", [] { icctest::Lut l = GreyLut(); l.grid = 1; return Scanner(l).Build(); },
     CIL_E_MEMORY, CIL_OK},
    {"lut of one table entry",
     [] { icctest::Lut l = GreyLut(); l.inEntries = 1; return Scanner(l).Build(); }, CIL_E_MEMORY, CIL_OK},
    {"lut tables past the tag",
     [] { Profile p = Scanner(GreyLut()); p.tags[1].second.resize(p.tags[1].second.size() - 2); return p.Build(); },
     CIL_E_READ, CIL_OK},
    {"lut grid claimed larger",
     [] { Profile p = Scanner(GreyLut()); p.tags[1].second[10] = 200; return p.Build(); }, CIL_E_READ, CIL_OK},
};

class ProfileCases : public ::testing::TestWithParam<Case> {};

TEST_P(ProfileCases, CreateAndCheck) {
  const Case &c = GetParam();
  const Bytes b = c.image();
  Made m = Make(b);
  EXPECT_EQ(m.rc, c.create);
  // Whatever the reason for the failure, the record must be left usable: mode none, no table, and
  // conversion that copies.
  if (m.rc != CIL_OK) {
    EXPECT_EQ(m.param.mode, CIL_MODE_NONE);
    EXPECT_EQ(m.param.lut, nullptr);
    // A failed transform copies.
    const BYTE src[6] = {1, 2, 3, 250, 128, 7};
    BYTE dst[6];
    cil_CST_Conv_sBGR(&m.param, src, dst, 2);
    EXPECT_EQ(0, memcmp(src, dst, 6));
  }
  // Runs after failures as well, so disposing a record left by a failed create must be harmless.
  cil_Dispose_CST_Param(&m.param);
  EXPECT_EQ(cil_Check_ICC_ProfMem(b.data(), b.size()), c.check);
}

INSTANTIATE_TEST_SUITE_P(Images, ProfileCases, ::testing::ValuesIn(kCases), [](const auto &info) {
  std::string n;
  // Test names may hold just letters, digits and underscores, so "tag past the end" becomes
  // tag_past_the_end. The cast keeps a negative char from reaching isalnum, where it is undefined.
  for (const char *p = info.param.name; *p; p++) n += isalnum(uint8_t(*p)) ? *p : '_';
  return n;
});

// Every cut of a profile whose last tag ends the file fails cleanly.
TEST(Profile, EveryTruncationFails) {
  for (const Bytes &full : {GoodMonitor().Build(), Scanner(GreyLut()).Build()}) {
    // Runs from the empty image to one byte short. The full length is left out because it
    // succeeds.
    for (size_t n = 0; n < full.size(); n++) {
      Bytes cut(full.begin(), full.begin() + n);
      Made m = Make(cut);
      // The code depends on where the cut falls, so any negative result is accepted.
      ASSERT_LT(m.rc, 0) << "length " << n;
      ASSERT_EQ(m.param.mode, CIL_MODE_NONE);
      cil_Dispose_CST_Param(&m.param);
    }
  }
}

TEST(Profile, CurveKinds) {
  std::vector<uint16_t> stored(256);
  // A falling curve, from 65535 down to 14535, shows that 256 stored points are taken over as they
  // are, with no assumption that they rise.
  for (int i = 0; i < 256; i++) stored[i] = uint16_t(65535 - i * 200);
  const auto resampled = icctest::PowerTable(1024, 1.8);
  // Red has a curve with no points, which means identity: level i becomes 257 * i, so 255 gives
  // 65535.
  Profile p = icctest::Monitor(kWide, kD65, icctest::Curve({}), icctest::Curve(stored), icctest::Curve(resampled));
  Made m = Make(p.Build());
  ASSERT_EQ(m.rc, CIL_OK);
  EXPECT_EQ(m.param.mode, CIL_MODE_MATRIX);
  for (int i = 0; i < 256; i++) {
    ASSERT_EQ(m.param.trc[0][i], 257 * i) << i;
    ASSERT_EQ(m.param.trc[1][i], stored[i]) << i;
    // Stored points fall on the 256 positions every 1023/255 entries.
    const double pos = i * 1023.0 / 255.0;
    const size_t k = size_t(pos);
    // Linear interpolation between neighbours: level 1 lies at 4.01, so it takes entry 4 plus
    // about 1 percent of the step to entry 5. Level 255 lies exactly on entry 1023, which has no
    // neighbour above, hence the bound.
    const double want = k + 1 < 1024 ? resampled[k] + (resampled[k + 1] - resampled[k]) * (pos - k) : resampled[k];
    ASSERT_NEAR(m.param.trc[2][i], want, 1.0) << i;
  }
  EXPECT_EQ(m.param.trc[2][0], resampled[0]);
  EXPECT_EQ(m.param.trc[2][255], resampled[1023]);

  Made g = Make(GoodMonitor().Build());
  ASSERT_EQ(g.rc, CIL_OK);
  // A one-point curve stores gamma in 1/256 steps: 2.2 * 256 = 563.2 is kept as 563, or about
  // 2.1992. The expected entries below use that value and are cut, not rounded, to 16 bits.
  const double gamma = lround(2.2 * 256) / 256.0;
  for (int i = 0; i < 256; i += 17) EXPECT_EQ(g.param.trc[0][i], uint16_t(65535.0 * pow(i / 255.0, gamma)));
}

// The adaptation carries the media white to D65, so white stays white and
// the neutral axis stays neutral whatever the display's white.
TEST(Profile, DisplayWhiteBecomesSRGBWhite) {
  const double d50Colourants[9] = {0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141};
  for (const double *white : {kD50, kD65}) {
    // Compares addresses, not values: the loop runs over the arrays themselves. Each white needs
    // colourants that add up to roughly that white, or full input would not be neutral.
    Made m = Make(icctest::Monitor(white == kD65 ? kWide : d50Colourants, white, icctest::GammaCurve(2.2),
                                   icctest::GammaCurve(2.2), icctest::GammaCurve(2.2))
                      .Build());
    ASSERT_EQ(m.rc, CIL_OK);
    for (int v : {255, 128, 30}) {
      const BYTE src[3] = {BYTE(v), BYTE(v), BYTE(v)};
      BYTE dst[3];
      cil_CST_Conv_sBGR(&m.param, src, dst, 1);
      // Neutral means that blue and red stay within one level of green, which leaves room for
      // rounding.
      for (int c = 0; c < 3; c++) EXPECT_NEAR(dst[c], dst[1], 1) << v;
      if (v == 255) {
        for (int c = 0; c < 3; c++) EXPECT_GE(dst[c], 254);
      }
    }
  }
}

TEST(Profile, UnknownLutTypeFallsBackToMatrix) {
  Profile p = GoodMonitor();
  // The class has to change first, since a display profile would take the matrix path whatever its
  // A2B0 held.
  p.deviceClass = "scnr";
  // A table type the library does not read. The colourants and curves are still in the profile, so
  // create succeeds with them instead of failing.
  p.Tag("A2B0", {'m', 'A', 'B', ' ', 0, 0, 0, 0, 3, 3, 0, 0});
  Made m = Make(p.Build());
  ASSERT_EQ(m.rc, CIL_OK);
  EXPECT_EQ(m.param.mode, CIL_MODE_MATRIX);
  EXPECT_EQ(m.param.lut, nullptr);
}

// The counterpart of the previous test: this table is readable, yet a display profile with
// colourants and curves still becomes a matrix transform.
TEST(Profile, MonitorIgnoresItsLut) {
  Profile p = GoodMonitor();
  p.Tag("A2B0", icctest::LutTag(GreyLut()));
  Made m = Make(p.Build());
  ASSERT_EQ(m.rc, CIL_OK);
  EXPECT_EQ(m.param.mode, CIL_MODE_MATRIX);
}

// The same table as 8-bit and as 16-bit values builds the same transform.
TEST(Profile, Lut8AndLut16Agree) {
  icctest::Lut l;
  l.grid = 5;
  // Values here and below are whole multiples of 256, so an 8-bit tag can hold them without loss.
  // The curve runs from 0 to 255 in its high byte: entry 128 gives 255 - 127 * 127 / 255 = 192,
  // stored as 49152.
  l.inTable = [](uint32_t c, uint32_t i) { return uint16_t((255 - (255 - i) * (255 - i) / 255) << 8); };
  l.node = [](int r, int g, int b, uint16_t v[3]) {
    // With nodes 0 to 4 the bytes stay in range: L from 40 to 200, a from 48 to 208, b from 68 to
    // 188.
    v[0] = uint16_t((40 + r * 40) << 8);
    v[1] = uint16_t((128 + (g - b) * 20) << 8);
    v[2] = uint16_t((128 + (r - g) * 15) << 8);
  };
  l.outTable = [](uint32_t, uint32_t i, uint32_t) { return uint16_t(i << 8); };
  Made a = Make(Scanner(l).Build());
  l.eight = true;
  Made b = Make(Scanner(l).Build());
  ASSERT_EQ(a.rc, CIL_OK);
  ASSERT_EQ(b.rc, CIL_OK);
  EXPECT_EQ(a.param.mode, CIL_MODE_LUT);
  EXPECT_EQ(0, memcmp(a.param.trc, b.param.trc, sizeof a.param.trc));
  // Compared byte for byte, so both forms must reach the same 16-bit values before any arithmetic
  // on them.
  EXPECT_EQ(0, memcmp(a.param.lut, b.param.lut, CIL_LUT_BYTES));
  cil_Dispose_CST_Param(&a.param);
  cil_Dispose_CST_Param(&b.param);
  // Dispose also resets the record, leaving neither a stale table pointer nor a mode that would
  // use it.
  EXPECT_EQ(a.param.lut, nullptr);
  EXPECT_EQ(a.param.mode, CIL_MODE_NONE);
}

// Coefficients above 2 overflow a 32-bit sum of products with 16-bit values.
TEST(Profile, LargeCoefficientsDoNotWrap) {
  // Filled by hand, since no profile is needed to reach such coefficients; zeroing leaves the
  // near-white handling off and the table null.
  cil_CST_Param p = {};
  for (int i = 0; i < 256; i++) p.trc[0][i] = p.trc[1][i] = p.trc[2][i] = WORD(i * 257);
  // Coefficients count 65536 as 1.0. One product alone, 3 * 65536 * 65535, is about 12.9 thousand
  // million, far past 32 bits.
  const LONG big = 3 * 65536, neg = -1 * 65536;
  const LONG m[9] = {big, neg, neg, neg, big, neg, neg, neg, big};
  memcpy(p.matrix, m, sizeof m);
  p.mode = CIL_MODE_MATRIX;
  // White meets rows that add up to 3 - 1 - 1 = 1 and stays white. Pure red comes to 3 in its own
  // row, which clips to 255, and to -1 in the others, which clips to 0.
  const BYTE src[6] = {255, 255, 255, 0, 0, 255};
  BYTE dst[6];
  cil_CST_Conv_sBGR(&p, src, dst, 2);
  EXPECT_EQ(dst[0], 255);
  EXPECT_EQ(dst[1], 255);
  EXPECT_EQ(dst[2], 255);
  EXPECT_EQ(dst[3], 0);
  EXPECT_EQ(dst[4], 0);
  EXPECT_EQ(dst[5], 255);
}

// Profiles in the host's colour directory, read through its files.
class ProfileFile : public hosttest::HostTest {
 protected:
  // Writes the file by its Unix path and returns the Windows path of the same file, the form the
  // library is given.
  std::string Put(const char *name, const Bytes &b) {
    std::u16string dir = u"C:\\WINDOWS\\system32\\spool\\drivers\\color";
    char unixDir[4096];
    EXPECT_TRUE(HostPathToUnix(dir.c_str(), unixDir, sizeof unixDir));
    // Does nothing when the directory exists, so a test can call Put more than once.
    std::filesystem::create_directories(unixDir);
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the library opens it.
    std::ofstream(std::string(unixDir) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    return std::string("C:\\WINDOWS\\system32\\spool\\drivers\\color\\") + name;
  }
};

TEST_F(ProfileFile, ReadsThroughTheHost) {
  const Bytes scanner = Scanner(GreyLut()).Build();
  const std::string path = Put("scan.icm", scanner);
  cil_CST_Param fromFile;
  ASSERT_EQ(cil_Create_CST_Param_Prof(&fromFile, path.c_str()), CIL_OK);
  Made fromMem = Make(scanner);
  ASSERT_EQ(fromMem.rc, CIL_OK);
  EXPECT_EQ(fromFile.mode, CIL_MODE_LUT);
  // Reading by path must give the same table as reading the same bytes from memory.
  EXPECT_EQ(0, memcmp(fromFile.lut, fromMem.param.lut, CIL_LUT_BYTES));
  EXPECT_EQ(cil_Check_ICC_Prof(path.c_str()), CIL_OK);
  cil_Dispose_CST_Param(&fromFile);
  cil_Dispose_CST_Param(&fromMem.param);

  Bytes cut = scanner;
  // One byte short is enough, because the table's data runs to the end of the file.
  cut.resize(cut.size() - 1);
  const std::string cutPath = Put("cut.icm", cut);
  cil_CST_Param p;
  EXPECT_EQ(cil_Create_CST_Param_Prof(&p, cutPath.c_str()), CIL_E_READ);
  EXPECT_EQ(p.mode, CIL_MODE_NONE);

  Profile lab = GoodMonitor();
  lab.pcs = "Lab ";
  const std::string labPath = Put("lab.icm", lab.Build());
  EXPECT_EQ(cil_Create_CST_Param_Prof(&p, labPath.c_str()), CIL_E_CLASS);
  EXPECT_EQ(cil_Check_ICC_Prof(labPath.c_str()), CIL_OK);
}

TEST_F(ProfileFile, MissingFileAndNullArguments) {
  cil_CST_Param p;
  EXPECT_EQ(cil_Create_CST_Param_Prof(&p, "C:\\WINDOWS\\system32\\spool\\drivers\\color\\none.icm"), CIL_E_OPEN);
  EXPECT_EQ(p.mode, CIL_MODE_NONE);
  EXPECT_EQ(cil_Check_ICC_Prof("C:\\none.icm"), CIL_E_OPEN);
  // The file does not exist either, so this result shows that the null record is noticed before
  // the file is opened.
  EXPECT_EQ(cil_Create_CST_Param_Prof(nullptr, "C:\\none.icm"), CIL_E_PARAM);
  EXPECT_EQ(cil_Create_CST_Param_ProfMem(nullptr, nullptr, 0), CIL_E_PARAM);
  EXPECT_EQ(cil_Check_ICC_Prof(nullptr), CIL_E_PARAM);
}

}  // namespace
