// Installed fonts, their enumeration, font selection, measurement and text
// drawn into memory DCs, over a fonts folder each test fills itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/hostgdi.h"
#include "win/winbase.h"
#include "win/winerror.h"
#include "win/wingdi.h"

namespace fs = std::filesystem;

namespace {

// SetUp copies from this folder and skips the test when one of the files is missing from it.
const char *kSystemFonts = "/usr/share/fonts/truetype/dejavu";
// The order counts, because SetUp and the cut-file test pick entries by index: 1 is the bold face
// that goes into a subfolder, 3 the monospaced one.
const char *kFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"};

// HostTest::SetUp has to run first, since the source folder is made under RootDir(). Every test
// gets its own source folder and memory DC.
class Fonts : public hosttest::HostTest {
 protected:
  // GTEST_SKIP returns from this function only, before dc_ is created. A derived SetUp therefore
  // goes on running and has to ask IsSkipped() itself.
  void SetUp() override {
    HostTest::SetUp();
    for (const char *f : kFiles)
      if (!fs::exists(fs::path(kSystemFonts) / f)) GTEST_SKIP() << "needs the DejaVu fonts";
    source_ = fs::path(RootDir()) / "source";
    fs::create_directories(source_ / "sub");
    fs::copy_file(fs::path(kSystemFonts) / kFiles[0], source_ / kFiles[0]);
    // The bold file lies one level down, so a test that finds it among the fonts also shows that
    // subfolders of the source are searched.
    fs::copy_file(fs::path(kSystemFonts) / kFiles[1], source_ / "sub" / kFiles[1]);
    fs::copy_file(fs::path(kSystemFonts) / kFiles[2], source_ / kFiles[2]);
    fs::copy_file(fs::path(kSystemFonts) / kFiles[3], source_ / kFiles[3]);
    // One file has a font's extension without a font's contents, the other is no font by either.
    // Neither may turn up in the filled folder.
    std::ofstream(source_ / "broken.ttf") << "not a font at all";
    std::ofstream(source_ / "readme.txt") << "text";
    HostGdiSetFontSource(source_.c_str());
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  // dc_ is still null after a skipped SetUp. The font source is set outside the fixture object, so
  // it is put back here or the next test would inherit a path from this root.
  void TearDown() override {
    if (dc_) DeleteDC(dc_);
    HostGdiSetFontSource(nullptr);
  }
  // A negative height asks for the em, a positive one for the whole cell. The escapement is in
  // tenths of a degree and is passed as the orientation too, so characters turn with their line.
  // The caller deletes the font.
  HFONT Font(LONG height, const char16_t *face, LONG weight = FW_NORMAL, LONG escapement = 0) {
    return CreateFontW(height, 0, escapement, escapement, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
  }
  fs::path source_;
  HDC dc_ = nullptr;
};

// Holds copies of the strings and metrics, so they can be checked after the enumeration has
// returned.
struct Seen {
  std::u16string face, full, style, script;
  DWORD type;
  NEWTEXTMETRICEXW ntm;
  LONG lfHeight;
};

// Appends one Seen to the vector whose address is passed as p. The LOGFONTW is the first member of
// the larger structure, which is why the cast reaches the full name and style. Returning 1 keeps
// the enumeration going, and that last value becomes the result of EnumFontFamiliesW.
int CALLBACK Record(const LOGFONTW *lf, const TEXTMETRICW *tm, DWORD type, LPARAM p) {
  auto *v = reinterpret_cast<std::vector<Seen> *>(p);
  const auto *elf = reinterpret_cast<const ENUMLOGFONTEXW *>(lf);
  Seen s{lf->lfFaceName, elf->elfFullName, elf->elfStyle, u"", type, {}, lf->lfHeight};
  // Only the part that the plain enumeration supplies is copied. The font signature behind it
  // stays zero, as script stays empty, until RecordEx fills them.
  memcpy(&s.ntm, tm, sizeof(NEWTEXTMETRICW));
  v->push_back(s);
  return 1;
}

// For EnumFontFamiliesExW only: Record appends the entry, then the script name and the longer
// metrics with the font signature are added to that same last element.
int CALLBACK RecordEx(const LOGFONTW *lf, const TEXTMETRICW *tm, DWORD type, LPARAM p) {
  Record(lf, tm, type, p);
  auto &s = reinterpret_cast<std::vector<Seen> *>(p)->back();
  s.script = reinterpret_cast<const ENUMLOGFONTEXW *>(lf)->elfScript;
  memcpy(&s.ntm, tm, sizeof(NEWTEXTMETRICEXW));
  return 1;
}

// Counts its calls in the int behind p and returns 0, which ends the enumeration after the first
// font.
int CALLBACK StopAtFirst(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM p) {
  ++*reinterpret_cast<int *>(p);
  return 0;
}

TEST_F(Fonts, FolderIsFilledWithTheSourceFontsOnly) {
  std::vector<Seen> seen;
  // Called for its effect on the folder; what it lists is not checked here.
  EnumFontFamiliesW(dc_, nullptr, Record, reinterpret_cast<LPARAM>(&seen));
  fs::path folder = fs::path(RootDir());
  std::vector<std::string> names;
  // Walks the whole root and keeps files whose direct parent is called "Fonts", so the originals
  // under "source" are not counted.
  for (const auto &e : fs::recursive_directory_iterator(folder))
    if (e.path().parent_path().filename() == "Fonts") names.push_back(e.path().filename().string());
  // Directory order is unspecified. After sorting, "DejaVuSans-Bold.ttf" comes before
  // "DejaVuSans.ttf" because '-' is 0x2D and '.' is 0x2E.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DejaVuSans-Bold.ttf", "DejaVuSans.ttf", "DejaVuSansMono.ttf",
                                             "DejaVuSerif.ttf"}));
}

TEST_F(Fonts, AllFamiliesAreListedOnceByTheirRegularFace) {
  std::vector<Seen> seen;
  SetLastError(0xBEEF);
  EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, Record, reinterpret_cast<LPARAM>(&seen)), 1);
  // Four files make three entries, as the regular and bold Sans share one family.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].face, u"DejaVu Sans");
  EXPECT_EQ(seen[1].face, u"DejaVu Sans Mono");
  EXPECT_EQ(seen[2].face, u"DejaVu Serif");
  for (const auto &s : seen) {
    EXPECT_EQ(s.type, DWORD(TRUETYPE_FONTTYPE));
    EXPECT_EQ(s.ntm.ntmTm.ntmFlags, DWORD(NTM_REGULAR)) << "the bold face is not the family's listing";
    EXPECT_EQ(s.ntm.ntmTm.ntmSizeEM, 2048u);
    // The listed height is the cell height with its positive sign, not the negative em form.
    EXPECT_EQ(s.lfHeight, s.ntm.ntmTm.tmHeight);
    EXPECT_TRUE(s.ntm.ntmTm.tmPitchAndFamily & TMPF_TRUETYPE);
  }
  // The flag's name reads backwards: TMPF_FIXED_PITCH is set for variable pitch fonts and clear
  // for fixed pitch ones.
  EXPECT_FALSE(seen[1].ntm.ntmTm.tmPitchAndFamily & TMPF_FIXED_PITCH) << "mono is fixed pitch";
  EXPECT_TRUE(seen[0].ntm.ntmTm.tmPitchAndFamily & TMPF_FIXED_PITCH);
  EXPECT_EQ(seen[0].full, u"DejaVu Sans");
}

// Font files are read where their tables are, not whole: a file cut short
// anywhere, in the source or already in the folder, is read as far as it
// goes and the whole ones are all there.
TEST_F(Fonts, FilesCutShortLeaveTheWholeOnesListed) {
  std::ifstream in(fs::path(kSystemFonts) / kFiles[3], std::ios::binary);
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::path folder = fs::path(RootDir()) / "c" / "WINDOWS" / "Fonts";
  fs::create_directories(folder);
  // The cuts run from a few bytes to one byte short of the whole file. All are pieces of the
  // monospaced font, whose whole copy is in the source as well, so that family must still be
  // listed exactly once.
  for (size_t cut : {size_t(12), size_t(1000), size_t(30000), whole.size() / 2, whole.size() - 1}) {
    std::ofstream(source_ / ("cut" + std::to_string(cut) + ".ttf"), std::ios::binary) << whole.substr(0, cut);
    std::ofstream(folder / ("Cut" + std::to_string(cut) + ".ttf"), std::ios::binary) << whole.substr(0, cut);
  }
  // Has the fonts read again, now with the cut files in both places.
  HostGdiRescanFonts();
  std::vector<Seen> seen;
  EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, Record, reinterpret_cast<LPARAM>(&seen)), 1);
  std::vector<std::u16string> families;
  for (const auto &f : seen) families.push_back(f.face);
  std::sort(families.begin(), families.end());
  EXPECT_EQ(families, (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Mono", u"DejaVu Serif"}));
  HFONT f = Font(-40, u"DejaVu Sans");
  HGDIOBJ old = SelectObject(dc_, f);
  TEXTMETRICW tm;
  EXPECT_TRUE(GetTextMetricsW(dc_, &tm));
  // The em is 40 here, and the cell is taller than the em by the internal leading.
  EXPECT_GT(tm.tmHeight, 40);
  SelectObject(dc_, old);
  DeleteObject(f);
}

TEST_F(Fonts, OneFamilyListsEachStyle) {
  std::vector<Seen> seen;
  // The name is given in lower case, so this also checks that families match without regard to
  // case. Naming a family lists every face of it, where a null name gives one face per family.
  EnumFontFamiliesW(dc_, u"dejavu sans", Record, reinterpret_cast<LPARAM>(&seen));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].style, u"Bold");  // file-name order
  EXPECT_EQ(seen[0].ntm.ntmTm.ntmFlags, DWORD(NTM_BOLD));
  EXPECT_EQ(seen[0].ntm.ntmTm.tmWeight, FW_BOLD);
  EXPECT_EQ(seen[1].style, u"Book");

  seen.clear();
  // A family that is not there is no error: the callback is not called, and the result is 1
  // because nothing stopped the enumeration.
  EXPECT_EQ(EnumFontFamiliesW(dc_, u"No Such Family", Record, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_TRUE(seen.empty());

  int calls = 0;
  // The callback's 0 comes back as the result.
  EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, StopAtFirst, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 1);
}

// An empty face name walks the families, a given one the scripts of that family. The bounds are a
// range for the case where the number of scripts depends on the font file.
TEST_F(Fonts, ExtendedEnumerationFiltersByCharacterSet) {
  struct Case {
    BYTE charSet;
    const char16_t *face;
    size_t atLeast, atMost;
  } cases[] = {
      {ANSI_CHARSET, u"", 3, 3},             // one per family
      {DEFAULT_CHARSET, u"DejaVu Serif", 3, 20},  // one per script
      {SHIFTJIS_CHARSET, u"", 0, 0},
  };
  for (const auto &c : cases) {
    LOGFONTW lf{};
    lf.lfCharSet = c.charSet;
    // The copy adds no NUL. The structure was zeroed and at most LF_FACESIZE - 1 characters are
    // written, so the last one stays zero.
    std::u16string(c.face).copy(lf.lfFaceName, LF_FACESIZE - 1);
    std::vector<Seen> seen;
    EnumFontFamiliesExW(dc_, &lf, RecordEx, reinterpret_cast<LPARAM>(&seen), 0);
    EXPECT_GE(seen.size(), c.atLeast) << int(c.charSet);
    EXPECT_LE(seen.size(), c.atMost) << int(c.charSet);
    for (const auto &s : seen) {
      EXPECT_FALSE(s.script.empty());
      // Bit 0 of the first code page word stands for Latin 1. It lies in the part of the metrics
      // that only RecordEx copies.
      EXPECT_TRUE(s.ntm.ntmFontSig.fsCsb[0] & 1) << "DejaVu covers Latin 1";
    }
    // The size checks above do not stop the test, so an empty list has to be kept away from
    // seen[0].
    if (c.charSet == ANSI_CHARSET && !seen.empty()) {
      EXPECT_EQ(seen[0].script, u"Western");
    }
  }
}

// Record is passed with a null p in some cases. That works only because the call is refused before
// any callback, since Record would write through p.
TEST_F(Fonts, BadArgumentsAreRefused) {
  LOGFONTW lf{};
  HDC stale = reinterpret_cast<HDC>(0x1234);
  struct Case {
    const char *what;
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {"stale DC", [&] { return EnumFontFamiliesW(stale, nullptr, Record, 0); }, ERROR_INVALID_HANDLE},
      {"no callback", [&] { return EnumFontFamiliesW(dc_, nullptr, nullptr, 0); }, ERROR_INVALID_PARAMETER},
      {"no LOGFONT", [&] { return EnumFontFamiliesExW(dc_, nullptr, Record, 0, 0); }, ERROR_INVALID_PARAMETER},
      {"flags", [&] { return EnumFontFamiliesExW(dc_, &lf, Record, 0, 1); }, ERROR_INVALID_PARAMETER},
      {"face of stale DC", [&] { return GetTextFaceW(stale, 0, nullptr); }, ERROR_INVALID_HANDLE},
  };
  for (const auto &c : cases) {
    // A value that none of the cases expects, so an error code left from an earlier call cannot
    // pass for the right one.
    SetLastError(0xBEEF);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }

  SIZE sz;
  TEXTMETRICW tm;
  SetLastError(0);
  EXPECT_FALSE(GetTextExtentPoint32W(dc_, u"abc", -1, &sz));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A null string is refused when the count says there are characters to read.
  EXPECT_FALSE(GetTextExtentPoint32W(dc_, nullptr, 3, &sz));
  EXPECT_FALSE(TextOutW(dc_, 0, 0, nullptr, 2));
  // ETO_OPAQUE needs a rectangle to fill, so a null one is refused.
  EXPECT_FALSE(ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, nullptr, u"a", 1, nullptr));
  SetLastError(0);
  EXPECT_FALSE(GetTextMetricsW(reinterpret_cast<HDC>(0x1234), &tm));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // The mode is either TRANSPARENT or OPAQUE; 0 is neither, which lets it signal failure.
  EXPECT_EQ(SetBkMode(dc_, 7), 0);
  // Failure is CLR_INVALID and not 0, because 0 is the colour black.
  EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(0x1234), 0), CLR_INVALID);
}

TEST_F(Fonts, SelectedFontGivesFaceAndMetrics) {
  HFONT f = Font(-20, u"DejaVu Serif");
  LOGFONTW back{};
  // The result is the number of bytes written, so it equals the full structure size.
  ASSERT_EQ(GetObjectW(f, sizeof back, &back), int(sizeof back));
  EXPECT_EQ(std::u16string(back.lfFaceName), u"DejaVu Serif");
  HGDIOBJ old = SelectObject(dc_, f);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(GetObjectType(old), DWORD(OBJ_FONT)) << "the default font comes back";
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), f);

  // Two-pass face name: the size with the NUL, then truncation.
  EXPECT_EQ(GetTextFaceW(dc_, 0, nullptr), 13);
  WCHAR name[32];
  // "DejaVu Serif" has 12 characters, and the NUL makes 13.
  EXPECT_EQ(GetTextFaceW(dc_, 32, name), 13);
  EXPECT_EQ(std::u16string(name), u"DejaVu Serif");
  // Room for 7 holds the six characters of "DejaVu" and the NUL, and the count returned includes
  // that NUL.
  EXPECT_EQ(GetTextFaceW(dc_, 7, name), 7);
  EXPECT_EQ(std::u16string(name), u"DejaVu");

  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20) << "a negative height is the em";
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  EXPECT_GT(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);

  HFONT cell = Font(30, u"DejaVu Sans", FW_BOLD);
  EXPECT_EQ(SelectObject(dc_, cell), f);
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  // The cell is scaled to whole pixels, so one pixel of difference is allowed.
  EXPECT_NEAR(tm.tmHeight, 30, 1) << "a positive height is the cell";
  EXPECT_EQ(tm.tmWeight, FW_BOLD);

  // An unknown family falls back to an installed one; a font deleted while
  // selected leaves the DC usable.
  HFONT unknown = Font(-12, u"Nowhere Grotesk");
  // The previous font is not kept, because old still holds the DC's first one for the restore at
  // the end.
  SelectObject(dc_, unknown);
  // "DejaVu Sans" is 11 characters and the NUL. The name is that of the font really used, not the
  // one asked for.
  EXPECT_EQ(GetTextFaceW(dc_, 32, name), 12);
  EXPECT_EQ(std::u16string(name), u"DejaVu Sans");
  // Deleting a selected font succeeds, unlike a bitmap, which has to leave its DC first.
  EXPECT_TRUE(DeleteObject(unknown));
  EXPECT_TRUE(GetTextMetricsW(dc_, &tm));
  SelectObject(dc_, old);
  DeleteObject(f);
  DeleteObject(cell);
}

TEST_F(Fonts, ExtentsAddUpAndFollowThePitch) {
  // The size starts at -1 so that a call which leaves it unwritten shows up in the comparisons.
  auto extent = [&](const char16_t *s) {
    SIZE sz{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32W(dc_, s, int(std::char_traits<char16_t>::length(s)), &sz));
    return sz;
  };
  HFONT sans = Font(-16, u"DejaVu Sans"), mono = Font(-16, u"DejaVu Sans Mono");
  HGDIOBJ old = SelectObject(dc_, sans);
  TEXTMETRICW tm;
  GetTextMetricsW(dc_, &tm);
  EXPECT_EQ(extent(u"").cx, 0);
  // Empty text has no width but still the full height of a line.
  EXPECT_EQ(extent(u"").cy, tm.tmHeight);
  // The width of a string is the sum of its characters' widths, with no kerning between them.
  EXPECT_EQ(extent(u"ab").cx, extent(u"a").cx + extent(u"b").cx);
  EXPECT_LT(extent(u"iiii").cx, extent(u"WWWW").cx);
  SelectObject(dc_, mono);
  EXPECT_EQ(extent(u"iiii").cx, extent(u"WWWW").cx);
  // Two high halves without a low one are two characters. The emoji is two code units as well, so
  // only the joining of the pair can make it narrower.
  const char16_t lone[] = {0xD83D, 0xD83D, 0};
  EXPECT_LT(extent(u"\U0001F600").cx, extent(lone).cx) << "a surrogate pair is one character";
  SelectObject(dc_, old);
  DeleteObject(sans);
  DeleteObject(mono);
}

// A face is shared by every size of it: a font asked for again, after
// another size of its face was used on this or another DC, measures as it
// did, and as it does once the fonts are read anew.
TEST_F(Fonts, EachFontKeepsItsSizeWhenItsFaceIsShared) {
  HDC other = CreateCompatibleDC(nullptr);
  ASSERT_NE(other, nullptr);
  HFONT small = Font(-12, u"DejaVu Sans"), large = Font(-40, u"DejaVu Sans");
  // Puts the DC's own font back before returning, so each measurement starts from the same state
  // and both fonts can be deleted at the end.
  auto measure = [](HDC dc, HFONT f) {
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICW tm{};
    SIZE sz{-1, -1};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_TRUE(GetTextExtentPoint32W(dc, u"Kerning", 7, &sz));
    SelectObject(dc, old);
    return std::vector<LONG>{tm.tmHeight, tm.tmAscent, tm.tmAveCharWidth, sz.cx, sz.cy};
  };
  const std::vector<LONG> first = measure(dc_, small), big = measure(other, large);
  // Index 3 is the text width. 40 is more than three times 12, so twice the small width leaves
  // room for rounding.
  EXPECT_LT(first[3] * 2, big[3]);
  EXPECT_EQ(measure(dc_, small), first) << "after the large size on another DC";
  EXPECT_EQ(measure(dc_, large), big);
  EXPECT_EQ(measure(dc_, small), first) << "after the large size on the same DC";
  // The HFONT handles outlive the rescan and must find their face again.
  HostGdiRescanFonts();
  EXPECT_EQ(measure(other, large), big) << "the fonts read anew";
  EXPECT_EQ(measure(dc_, small), first);
  DeleteObject(small);
  DeleteObject(large);
  DeleteDC(other);
}

// Measurements are kept by face, size, width and character in a table of
// fixed size: more of them than it holds, asked for interleaved, measure
// as each does alone on fonts read anew.
TEST_F(Fonts, KeptAdvancesAnswerForTheirOwnFaceSizeAndCharacter) {
  struct Asked {
    LONG height, width;
    const char16_t *face;
  };
  std::vector<Asked> fonts;
  // Eight heights, 6 to 62 in steps of 8, times two faces and two widths give 32 fonts. Width 0
  // leaves the face its natural proportions, 9 asks for that average character width.
  for (LONG h = 6; h <= 62; h += 8)
    for (const char16_t *face : {u"DejaVu Sans", u"DejaVu Serif"})
      for (LONG w : {0, 9}) fonts.push_back({-h, w, face});
  auto measure = [&](const Asked &f, char16_t c) {
    HFONT font = CreateFontW(f.height, f.width, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.face);
    HGDIOBJ old = SelectObject(dc_, font);
    SIZE sz{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32W(dc_, &c, 1, &sz));
    SelectObject(dc_, old);
    DeleteObject(font);
    return sz.cx;
  };
  // 0x24F - 0x21 + 1 is 559 characters, so one pass makes 17,888 measurements. The result for
  // character c is kept at index c - kFirst.
  constexpr char16_t kFirst = 0x21, kLast = 0x24F;  // 32 x 559 measurements, more than are kept
  std::vector<std::vector<LONG>> alone(fonts.size());
  for (size_t i = 0; i < fonts.size(); ++i) {
    // A rescan before each font keeps the reference values free of anything stored for another
    // font.
    HostGdiRescanFonts();
    for (char16_t c = kFirst; c <= kLast; ++c) alone[i].push_back(measure(fonts[i], c));
  }
  // Guards against a reference that is the same for all fonts, with which the comparison below
  // would prove nothing.
  EXPECT_NE(alone.front(), alone.back());
  int wrong = 0;
  // The font changes in the innermost loop, so neighbouring requests differ in face, size or
  // width. The second pass asks again after the first has gone through more entries than fit.
  // Every mismatch is counted, but only the first four are printed.
  for (int pass = 0; pass < 2; ++pass)
    for (char16_t c = kFirst; c <= kLast; ++c)
      for (size_t i = 0; i < fonts.size(); ++i)
        if (measure(fonts[i], c) != alone[i][c - kFirst] && ++wrong < 5)
          ADD_FAILURE() << "U+" << std::hex << int(c) << std::dec << " at " << fonts[i].height << "/" << fonts[i].width;
  EXPECT_EQ(wrong, 0);
}

// A 24-bit top-down DIB section selected into the fixture's DC, white.
class Drawing : public Fonts {
 protected:
  void SetUp() override {
    Fonts::SetUp();
    // Without this a skipped base SetUp would lead on to drawing with a null DC.
    if (IsSkipped()) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kW;
    bi.bmiHeader.biHeight = -kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    bm_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm_, nullptr);
    old_ = SelectObject(dc_, bm_);
    // A new section starts out as zeros, which is black and also the default text colour. White
    // makes the ink countable.
    Clear(dc_, kW, kH);
    font_ = Font(-24, u"DejaVu Sans");
    oldFont_ = SelectObject(dc_, font_);
  }
  // The font and bitmap are taken out of the DC before they are deleted, and the DC goes last.
  // old_ is null when SetUp stopped early, and then there is nothing to undo.
  void TearDown() override {
    if (dc_ && old_) {
      SelectObject(dc_, oldFont_);
      SelectObject(dc_, old_);
      DeleteObject(bm_);
      DeleteObject(font_);
    }
    Fonts::TearDown();
  }
  static void Clear(HDC dc, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixel(dc, x, y, RGB(255, 255, 255));
  }
  // Pixels of the colour inside and outside the rectangle.
  std::pair<int, int> Count(COLORREF c, RECT in) {
    // The right and bottom edges are outside the rectangle. Colours must match exactly, so a pixel
    // blended with the background counts on neither side.
    int inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (GetPixel(dc_, x, y) == c) ++((x >= in.left && x < in.right && y >= in.top && y < in.bottom) ? inside : outside);
    return {inside, outside};
  }
  static constexpr int kW = 160, kH = 60;
  HBITMAP bm_ = nullptr;
  HGDIOBJ old_ = nullptr, oldFont_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(Drawing, TextLandsInItsCellInTheTextColour) {
  const COLORREF red = RGB(200, 0, 0), blue = RGB(0, 0, 255);
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Hg", 2, &sz));
  // The setters return the previous value, which here shows a new DC's defaults: black text on an
  // opaque background.
  EXPECT_EQ(SetTextColor(dc_, red), RGB(0, 0, 0));
  EXPECT_EQ(SetBkMode(dc_, TRANSPARENT), OPAQUE);
  ASSERT_TRUE(TextOutW(dc_, 10, 5, u"Hg", 2));
  RECT cell{10, 5, 10 + sz.cx, 5 + sz.cy};
  auto [in, out] = Count(red, cell);
  EXPECT_GT(in, 40);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Count(blue, {0, 0, kW, kH}).first, 0) << "transparent: no background";

  // Opaque: the cell's corners take the background colour, the glyphs stay.
  Clear(dc_, kW, kH);
  SetBkMode(dc_, OPAQUE);
  SetBkColor(dc_, blue);
  ASSERT_TRUE(TextOutW(dc_, 10, 5, u"Hg", 2));
  EXPECT_EQ(GetPixel(dc_, 10, 5), blue);
  // The last pixel inside the cell: 10 + cx - 1 and 5 + cy - 1. The next check looks one pixel
  // left of the cell, which must stay white.
  EXPECT_EQ(GetPixel(dc_, 9 + sz.cx, 4 + sz.cy), blue);
  EXPECT_EQ(GetPixel(dc_, 9, 5), RGB(255, 255, 255));
  EXPECT_EQ(Count(red, cell).first, in) << "the same glyphs";
}

// A turned font turns the string about its cell's top left corner: at 90
// degrees "HH" runs up the bitmap, its ink taller than wide, beside x.
TEST_F(Drawing, TurnedTextRunsAlongItsTurnedBaseline) {
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"HH", 2, &sz));
  HFONT turned = Font(-24, u"DejaVu Sans", FW_NORMAL, 900);
  HGDIOBJ before = SelectObject(dc_, turned);
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, RGB(0, 0, 0));
  // The origin is near the bottom of the 60 pixel high bitmap, because the string needs the room
  // above it.
  ASSERT_TRUE(TextOutW(dc_, 20, 55, u"HH", 2));
  SelectObject(dc_, before);
  DeleteObject(turned);
  // The bounds start inside out, so the first black pixel sets all four; r stays -1 when there is
  // none.
  int l = kW, t = kH, r = -1, b = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (GetPixel(dc_, x, y) == RGB(0, 0, 0)) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  ASSERT_GE(r, 0) << "no ink";
  EXPECT_GT(b - t, r - l) << "the string runs up, not along";
  EXPECT_GE(l, 20);
  // After the quarter turn the cell's height runs along x and its length along y, so cy limits the
  // right edge and cx the top.
  EXPECT_LE(r, 20 + sz.cy);
  EXPECT_LE(b, 55);
  EXPECT_GE(t, 55 - sz.cx - 1);
}

TEST_F(Drawing, ClippingOpaqueRectanglesAndOffBitmapText) {
  const COLORREF green = RGB(0, 160, 0);
  SetTextColor(dc_, green);
  SetBkMode(dc_, TRANSPARENT);
  SetBkColor(dc_, RGB(10, 20, 30));
  RECT clip{0, 0, 20, kH};
  // The text starts at x = 5 and four W are far wider than the 15 pixels left in the rectangle, so
  // the clipping really has something to cut.
  ASSERT_TRUE(ExtTextOutW(dc_, 5, 5, ETO_CLIPPED | ETO_OPAQUE, &clip, u"WWWW", 4, nullptr));
  auto [in, out] = Count(green, clip);
  EXPECT_GT(in, 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(GetPixel(dc_, 0, kH - 1), RGB(10, 20, 30)) << "ETO_OPAQUE fills the rectangle";

  // Own advances: each character where the caller puts it.
  Clear(dc_, kW, kH);
  // The first l stands at 0 and the second at 60, which leaves columns 30 to 59 empty. The last
  // advance moves only the end of the string.
  const INT dx[] = {60, 60};
  ASSERT_TRUE(ExtTextOutW(dc_, 0, 0, 0, nullptr, u"ll", 2, dx));
  EXPECT_GT(Count(green, {0, 0, 30, kH}).first, 0);
  EXPECT_EQ(Count(green, {30, 0, 60, kH}).first, 0);
  EXPECT_GT(Count(green, {60, 0, 90, kH}).first, 0);

  // Far outside the bitmap, and at the ends of the coordinate range.
  Clear(dc_, kW, kH);
  EXPECT_TRUE(TextOutW(dc_, -1000, -1000, u"abc", 3));
  // INT32_MAX - 5 plus the width of the text does not fit in 32 bits, so a position that wrapped
  // round could land on the bitmap. The calls must succeed and draw nothing.
  EXPECT_TRUE(TextOutW(dc_, INT32_MAX - 5, INT32_MIN, u"abc", 3));
  EXPECT_TRUE(TextOutW(dc_, INT32_MIN, INT32_MAX, u"abc", 3));
  EXPECT_EQ(Count(green, {0, 0, kW, kH}).first, 0);
}

TEST_F(Fonts, MonochromeBitmapsTakeText) {
  HBITMAP mono = CreateBitmap(64, 32, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(dc_, mono);
  // CreateBitmap was given no bits, so the pixels are set before black ones are counted.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) SetPixel(dc_, x, y, RGB(255, 255, 255));
  SetBkMode(dc_, TRANSPARENT);
  // No font or colour has been selected, so this draws with the DC's default font in black.
  ASSERT_TRUE(TextOutW(dc_, 2, 2, u"X", 1));
  int black = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) black += GetPixel(dc_, x, y) == RGB(0, 0, 0);
  EXPECT_GT(black, 10);
  SelectObject(dc_, old);
  DeleteObject(mono);
}

// Runs without the fixture and so sets its own root. With no font to use, measuring fails with an
// error, while an enumeration merely finds nothing and still returns 1.
TEST(FontsNone, NoInstalledFontIsAClearError) {
  hosttest::TempRoot root;
  ASSERT_TRUE(HostSetRoot(root.dir().c_str()));
  HostGdiSetFontSource("");
  HDC dc = CreateCompatibleDC(nullptr);
  TEXTMETRICW tm;
  SetLastError(0);
  EXPECT_FALSE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  std::vector<Seen> seen;
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, Record, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_TRUE(seen.empty());
  DeleteDC(dc);
  // There is no TearDown here, so the source is put back by hand for the tests that follow.
  HostGdiSetFontSource(nullptr);
}

}  // namespace
