// Device fonts: widths out of an XFM, the metrics record the engine gets,
// the device's tables and the engine's font queries.
#include <memory>

#include "fonttest.h"
#include "win/hostengine.h"
#include "win/windows.h"

using fonttest::Bytes;
using fonttest::FontRec;
using fonttest::Xfm;

namespace {

// Builds small XFM blocks in memory and tests each layer above them: width lookup in the block,
// the NTFM record with its IFIMETRICS, the device's font tables, and the DDI font queries. The
// tests alter the block from Proportional, so its widths 600, -5 and 700 for 0x41 to 0x43 run
// through the expected numbers. Entries count the font records from 0, while faces count from 1
// and skip records that are not registered. Strings in an IFIMETRICS are found by byte offsets
// from its start.
std::u16string Str(const IFIMETRICS *ifi, PTRDIFF off) {
  return std::u16string(reinterpret_cast<const char16_t *>(reinterpret_cast<const BYTE *>(ifi) + off));
}

// Pairs with the malloc that Build hands to dfont_BuildNtfm. Metrics, names, kerning pairs and the
// XFM copy share one allocation, so a single free releases them all.
struct Freed {
  void operator()(NTFM *m) const { free(m); }
};
using Ntfm = std::unique_ptr<NTFM, Freed>;
// A refused block gives an empty pointer. The block may be a temporary, because the record carries
// its own copy of the XFM.
Ntfm Build(const Bytes &b) { return Ntfm(dfont_BuildNtfm(b.data(), static_cast<DWORD>(b.size()), malloc)); }

// The default character is given as a distance from first: 1 means 0x42, whose width is negative.
// Characters that fall back to it therefore count as 0 wide in the metrics record.
Xfm Proportional() {
  Xfm x;
  x.first = 0x41;
  x.last = 0x43;
  x.dflt = 1;
  x.widths = {600, -5, 700};
  return x;
}

TEST(XfmWidth, TablesInTheirOrder) {
  Xfm x = Proportional();
  x.pairs = {{0x2022, 350}};
  // The ranges overlap from 0x0150 to 0x017F. 0x0160 lies in both and has to give 500, the width
  // of the range that comes first.
  x.defaults = {{0x0100, 0x017F, 500}, {0x0150, 0x0200, 999}};
  // The area starts at 0x0400 and lists one width per code, so 0x0402 takes the third, 630.
  x.areas = {{0x0400, {610, 620, 630}}};
  Bytes b = x.Build();
  XfmReader r;
  ASSERT_TRUE(setVrdFontInfo(&r, b.data(), static_cast<DWORD>(b.size())));
  const struct {
    WORD code;
    LONG width;
  } cases[] = {
      {0x41, 600}, {0x42, -5},  {0x43, 700},            // the width table
      {0x2022, 350},                                    // the only pair
      {0x0100, 500}, {0x0160, 500},                     // first matching default range
      {0x0402, 630},                                    // area
      {0x44, -1},  {0x20, -1},  {0xFFFF, -1},           // nowhere
  };
  // Compares -5 for 0x42 as well: the lookup returns a stored negative width as it is, and only -1
  // stands for a missing one.
  for (const auto &c : cases) EXPECT_EQ(xfm_getCharWidth(&r, c.code), c.width) << std::hex << c.code;
  // Codes that were not found leave the reader valid; only a read outside the block clears the
  // mark.
  EXPECT_TRUE(r.valid);
}

TEST(XfmWidth, PairsFoundAnywhereInTheirOrder) {
  Xfm x = Proportional();
  // Nine neighbouring codes with the widths 1 to 9, so each position in the table is looked up and
  // a search that misses either end shows.
  for (WORD c = 0x300; c < 0x300 + 9; ++c) x.pairs.push_back({c, static_cast<SHORT>(c - 0x300 + 1)});
  x.pairs.push_back({0xFF00, 77});  // above 0x7FFF: compared unsigned
  Bytes b = x.Build();
  XfmReader r;
  ASSERT_TRUE(setVrdFontInfo(&r, b.data(), static_cast<DWORD>(b.size())));
  for (WORD c = 0x300; c < 0x309; ++c) EXPECT_EQ(xfm_getCharWidth(&r, c), c - 0x300 + 1);
  EXPECT_EQ(xfm_getCharWidth(&r, 0xFF00), 77);
  // 0x309 falls in the gap between the last neighbour, 0x308, and 0xFF00, so the search has to end
  // without a match.
  EXPECT_EQ(xfm_getCharWidth(&r, 0x309), -1);
}

TEST(XfmWidth, NoTableAndReadsOutsideTheBlock) {
  Xfm x = Proportional();
  // The range 0x41 to 0x43 stays in the header although the widths are gone, so the range alone
  // must not lead to a read.
  x.widths.clear();
  Bytes b = x.Build();
  XfmReader r;
  ASSERT_TRUE(setVrdFontInfo(&r, b.data(), static_cast<DWORD>(b.size())));
  EXPECT_EQ(xfm_getCharWidth(&r, 0x41), -1) << "inside first..last without a table";
  // A width table that runs off the end: the read gives -1 and marks the reader.
  Bytes bad = Proportional().Build();
  // The block's size is the first offset past its end.
  DWORD off = static_cast<DWORD>(bad.size());
  // Byte 63 holds the offset of the width table. It is not aligned, hence the memcpy.
  memcpy(&bad[63], &off, 4);
  // Set-up accepts this block because the offset is followed only when a width is looked up.
  ASSERT_TRUE(setVrdFontInfo(&r, bad.data(), static_cast<DWORD>(bad.size())));
  EXPECT_EQ(xfm_getCharWidth(&r, 0x41), -1);
  EXPECT_FALSE(r.valid);
  EXPECT_FALSE(setVrdFontInfo(&r, bad.data(), XFM_MIN_SIZE - 1));
}

TEST(XfmText, HexValues) {
  const struct {
    const char *text;
    WORD word;
    // The two parsers treat bad text differently. xfmStrToHex gives 0xFFFF for a wrong digit, more
    // than four digits, an empty text or null, whereas HEXStr2DWORD keeps what it has read up to
    // the wrong digit: 12G gives 0x12, and the empty text gives 0.
    DWORD dword;
  } cases[] = {{"1A2B", 0x1A2B, 0x1A2B}, {"ff", 0xFF, 0xFF}, {"", 0xFFFF, 0}, {"12G", 0xFFFF, 0x12},
               {"12345", 0xFFFF, 0x12345}, {"FFFFFFFF", 0xFFFF, 0xFFFFFFFF}};
  for (const auto &c : cases) {
    EXPECT_EQ(xfmStrToHex(c.text), c.word) << c.text;
    EXPECT_EQ(HEXStr2DWORD(c.text), c.dword) << c.text;
  }
  EXPECT_EQ(xfmStrToHex(nullptr), 0xFFFF);
}

TEST(Ntfm, MetricsOfAProportionalFace) {
  // Each value set below differs from the builder's own, so that a field copied from the wrong
  // place shows up in the metrics.
  Xfm x = Proportional();
  x.face = "Orvu Sans";
  x.family = "Orvu";
  x.underline = 1;
  x.kerns = {{"AV", -80}, {"BC", 12}};
  x.etm[4] = 3;      // minimum scale
  x.etm[9] = 900;    // lower-case ascent above 880
  x.etm[11] = -12;   // slant
  x.etm[17] = 50;    // underline width
  Bytes b = x.Build();
  Ntfm m = Build(b);
  ASSERT_TRUE(m);
  // The size is worked out in a separate pass that has to agree with what the builder fills. In
  // the sum below, Orvu Sans takes 10 characters of 2 bytes, Orvu takes 10 bytes rounded up to 12,
  // and the kerning takes three pairs of 6 bytes, the third being the end mark.
  EXPECT_EQ(m->size, MakeNtfmSZ(b.data(), static_cast<DWORD>(b.size())));
  // 676 + 256 + names ("Orvu Sans" 20, "Orvu" 12) + 3 pairs of kerning + the XFM.
  EXPECT_EQ(m->size, 676u + 256 + 20 + 12 + 18 + b.size());
  EXPECT_EQ(m->fontId, 0x12u);
  IFIMETRICS *ifi = ntfm_Ifi(m.get());
  EXPECT_EQ(Str(ifi, ifi->dpwszFaceName), u"Orvu Sans");
  EXPECT_EQ(Str(ifi, ifi->dpwszFamilyName), u"Orvu");
  EXPECT_EQ(Str(ifi, ifi->dpwszStyleName), u"");
  // The engine's view ends after the names: 256 + 20 + 12 = 288. The kerning pairs and the XFM
  // copy lie beyond cjThis.
  EXPECT_EQ(ifi->cjThis, 256u + 20 + 12);
  EXPECT_EQ(ifi->dpFontSim, static_cast<PTRDIFF>(sizeof(IFIMETRICS) + 32));
  EXPECT_EQ(ifi->flInfo, 0x82010u);
  EXPECT_EQ(ifi->jWinPitchAndFamily, 0x22);
  EXPECT_EQ(ifi->fsSelection, FM_SEL_UNDERSCORE);
  // The same descent appears with two signs: positive in the Windows field and negative in the
  // typographic one.
  EXPECT_EQ(ifi->fwdWinDescender, 300);
  EXPECT_EQ(ifi->fwdTypoDescender, -300);
  EXPECT_EQ(ifi->fwdTypoLineGap, 50);
  // (600 + 0 + 700) / 3 is 433.3, cut to 433. The negative width enters as 0 and still counts as a
  // character.
  EXPECT_EQ(ifi->fwdAveCharWidth, 433) << "mean of 600, 0 and 700";
  EXPECT_EQ(ifi->fwdMaxCharInc, 900);
  EXPECT_EQ(ifi->fwdLowestPPEm, 3);
  EXPECT_EQ(ifi->fwdStrikeoutPosition, 225);
  EXPECT_EQ(ifi->fwdUnderscorePosition, -25);
  EXPECT_EQ(ifi->ptlCaret.x, 1);
  EXPECT_EQ(ifi->ptlCaret.y, 2);
  EXPECT_EQ(ifi->ptlAspect.x, 300);
  EXPECT_EQ(ifi->chDefaultChar, 0x42);
  EXPECT_EQ(ifi->wcDefaultChar, u'B');
  EXPECT_EQ(ifi->wcLastChar, 0x2122) << "the highest code-page 1252 character";
  EXPECT_EQ(ifi->rclFontBox.top, 800);
  EXPECT_EQ(ifi->rclFontBox.right, 900);
  EXPECT_EQ(ifi->cKerningPairs, 2u);
  EXPECT_EQ(ifi->panose.bWeight, 5);
  EXPECT_EQ(ifi->panose.bFamilyType, 1);
  // Widths: the default character's everywhere, negative as 0.
  EXPECT_EQ(m->widths[0x20], 0);
  // Characters inside the table keep their own widths; the fallback to the default character is
  // for the others, such as 0x20 above.
  EXPECT_EQ(m->widths[0x41], 600);
  EXPECT_EQ(m->widths[0x43], 700);
  // Kerning pairs and their end.
  FD_KERNINGPAIR *k = ntfm_Kern(m.get());
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k[0].wcFirst, u'A');
  EXPECT_EQ(k[0].wcSecond, u'V');
  EXPECT_EQ(k[0].fwdKern, -80);
  // A pair of zeros ends the list, which is why the size counts three pairs for two.
  EXPECT_EQ(k[2].wcFirst, 0);
  // The bold simulation.
  const BYTE *sim = reinterpret_cast<const BYTE *>(ifi) + ifi->dpFontSim;
  // The simulation block starts with the offset of its bold part, counted from the block and not
  // from the IFIMETRICS. In that part the weight is at byte 4 and the selection flags at byte 6.
  PTRDIFF dpBold;
  memcpy(&dpBold, sim, 4);
  USHORT boldWeight, boldSel;
  memcpy(&boldWeight, sim + dpBold + 4, 2);
  memcpy(&boldSel, sim + dpBold + 6, 2);
  EXPECT_EQ(boldWeight, 700);
  EXPECT_EQ(boldSel, FM_SEL_UNDERSCORE | FM_SEL_BOLD);
  // The reader works on the record's own copy.
  EXPECT_TRUE(m->readerValid);
  // Works through the reader stored in the record, which therefore has to point into the copy and
  // not into b.
  EXPECT_EQ(xfm_getCharWidth(&m->reader, 0x43), 700);
}

TEST(Ntfm, PitchWeightAndCharacterSets) {
  const struct {
    BYTE pf, cs;
    WORD weight;
    bool table;
    ULONG flInfo;
    USHORT winWeight;
    // width20 is the width of 0x20, which has no entry in the table. With a table it comes from
    // the default character, -5 taken as 0. Without one it is the maximum of 900, halved to 450
    // for the double-byte character sets. A weight of 0 or 1200 falls back to 400, while 700 and
    // 900 are kept.
    WORD width20;
  } cases[] = {
      {0x30, 0, 0, true, 0x483010, 400, 0},         // fixed: constant width, weight 0 is 400
      {0x30, 0x80, 1200, false, 0x10482010, 400, 450},  // fixed Shift-JIS; no table: half the maximum
      {0x31, 0x81, 700, false, 0x82010, 700, 450},  // proportional DBCS
      {0x21, 0, 900, false, 0x82010, 900, 900},     // no table: the maximum
  };
  for (const auto &c : cases) {
    Xfm x = Proportional();
    x.pitchFamily = c.pf;
    x.charSet = c.cs;
    x.weight = c.weight;
    if (!c.table) x.widths.clear();
    // An average that fits none of the expected widths, so a fallback to it would be noticed.
    x.avg = 500;
    Ntfm m = Build(x.Build());
    ASSERT_TRUE(m);
    IFIMETRICS *ifi = ntfm_Ifi(m.get());
    // Printed as int, since a BYTE would come out as a character.
    EXPECT_EQ(ifi->flInfo, c.flInfo) << int(c.pf) << " " << int(c.cs);
    EXPECT_EQ(ifi->usWinWeight, c.winWeight);
    EXPECT_EQ(m->widths[0x20], c.width20);
    if (c.cs == 0x80) {
      EXPECT_EQ(ifi->wcDefaultChar, 0xFF65);
      EXPECT_EQ(ifi->wcLastChar, 0xFFE5);
    }
  }
}

TEST(Ntfm, DamagedBlocksAreRefused) {
  // Overwrites one 4-byte field of a good block, so each case has a single fault.
  auto with = [](DWORD at, DWORD value) {
    Bytes b = Proportional().Build();
    memcpy(&b[at], &value, 4);
    return b;
  };
  Bytes noNul = Proportional().Build();
  noNul.resize(87 + 5);  // the face name runs off the end
  Xfm many = Proportional();
  // One pair is needed so that the block has a kerning table whose count can be spoilt.
  many.kerns = {{"AB", 1}};
  Bytes kern = many.Build();
  DWORD kernAt;
  // Byte 71 holds the offset of the kerning table, which is read here to find the count inside it.
  memcpy(&kernAt, &kern[71], 4);
  kern[6 + kernAt] = 0xFF;  // 255 pairs where one stands
  // The metrics offset 0xFFFFFFF0 is chosen near the top of 32 bits: adding a length to it wraps
  // round to a small number, and a bounds check made on that sum would let it through.
  const std::pair<const char *, Bytes> cases[] = {
      {"short", Bytes(40, 0)},
      {"face outside", with(45, 100000)},
      {"face runs off", noNul},
      {"metrics outside", with(59, 0xFFFFFFF0)},
      {"kerning count", kern},
  };
  for (const auto &c : cases) {
    // Both passes have to refuse: the size comes back as 0 and the builder returns nothing.
    EXPECT_EQ(MakeNtfmSZ(c.second.data(), static_cast<DWORD>(c.second.size())), 0u) << c.first;
    EXPECT_FALSE(Build(c.second)) << c.first;
  }
}

class DevFontTest : public fonttest::FontDevice {};

// The id is text in hexadecimal, so "11" is looked up later as 0x11.
Bytes Family(const std::string &face, const std::string &family, const std::string &id, WORD weight = 400) {
  Xfm x = Proportional();
  x.face = face;
  x.family = family;
  x.fontId = id;
  x.weight = weight;
  return x.Build();
}

TEST_F(DevFontTest, OneFaceEngineFacePerFamilyAndAnEntryPerRecord) {
  Xfm mono = Proportional();
  mono.face = mono.family = "Mono";
  mono.pitchFamily = 0x30;
  mono.fontId = "3c";
  // The last record repeats the family Sans but follows Mono. The final false leaves out its
  // sub-entries for the name and the symbol set.
  PDEV *p = Open({{"A", "", Family("Sans", "Sans", "10")},
                  {"A bold", "", Family("Sans Bold", "Sans", "11", 700)},
                  {"M", "", mono.Build(), "Mono16CharsLong!"},
                  {"N", "", Family("Sans", "Sans", "12"), "", 0, false}});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetXFMnum(p), 4);
  ASSERT_EQ(EnablePDEVDeviceFonts(p), 1);
  DevFontTables *t = dfont_Tables(p);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->entries, 4u);
  // A record is compared with the family just before it, so the bold joins Sans, while the fourth
  // record starts a face again after Mono. That leaves entries 0, 2 and 3 as faces.
  EXPECT_EQ(t->registered, 3u) << "the bold of the family before is not a face of its own";
  EXPECT_EQ(std::u16string(t->info[1].faceName), u"Sans Bold");
  EXPECT_EQ(t->info[1].weight, 700);
  EXPECT_STREQ(t->info[0].xlName, "TestFont        ") << "padded with blanks";
  EXPECT_EQ(t->info[0].symbolSet, 277);
  EXPECT_STREQ(t->info[2].xlName, "Mono16CharsLong!");
  EXPECT_EQ(t->info[2].pitchAndFamily, 0x30);
  // A record without the sub-entries keeps the name and symbol set before it.
  EXPECT_STREQ(t->info[3].xlName, "Mono16CharsLong!");
  EXPECT_EQ(FontID2FontIndex(p, 0x11), 1);
  EXPECT_EQ(FontID2FontIndex(p, 0x99), -1);
  // Face 2 is entry 2 because the bold at entry 1 is passed over; a plain subtraction of 1 would
  // pick the bold.
  EXPECT_EQ(dfont_EntryOfFace(p, 2), 2);
  EXPECT_EQ(dfont_EntryOfFace(p, 3), 3);
  EXPECT_EQ(dfont_EntryOfFace(p, 4), -1);
  // Text output checks characters against any entry, registered or not.
  NTFM *bold = dfont_LoadEntryMetrics(p, 1);
  ASSERT_NE(bold, nullptr);
  // Weight 700 proves that the metrics belong to the bold entry and not to the registered face of
  // its family.
  EXPECT_EQ(ntfm_Ifi(bold)->usWinWeight, 700);
  EXPECT_EQ(xfm_getCharWidth(&bold->reader, 0x43), 700);
  // Metrics loaded by entry are handed to the caller, who frees them through the same device.
  NtfmFree(p, bold);
  // Four entries end at index 3, so 4 is the first one refused.
  EXPECT_EQ(dfont_LoadEntryMetrics(p, 4), nullptr);
  EXPECT_EQ(dfont_LoadEntryMetrics(p, -1), nullptr);
}

TEST_F(DevFontTest, ABrokenRecordLeavesNoDeviceFonts) {
  Bytes bad = Family("Sans", "Sans", "1");
  // 60 bytes cut the record off inside its fixed head. The sound record before it is lost too,
  // because one failure gives up the device's whole font set.
  bad.resize(60);
  PDEV *p = Open({{"A", "", Family("Sans", "Sans", "10")}, {"B", "", bad}});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(EnablePDEVDeviceFonts(p), 0);
  EXPECT_EQ(dfont_Tables(p), nullptr);
  p = Open({});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(EnablePDEVDeviceFonts(p), 0) << "no font records";
}

// The engine's questions, over a font object whose transform halves the
// notional units (a 1024-pixel em of a 2048-unit TrueType face).
class FontQueryTest : public DevFontTest {
 protected:
  void SetUp() override {
    DevFontTest::SetUp();
    // Device fonts are switched on for the driver before a device is opened and its tables are
    // built.
    ASSERT_TRUE(EnableDriverDeviceFonts());
    Xfm x = Proportional();
    x.kerns = {{"AB", -7}};
    x.pairs = {{0x2022, 350}};
    x.avg = 500;
    x.etm[17] = 50;
    Xfm sjis = Proportional();
    // The second face is fixed-pitch Shift-JIS, which gives the queries a face without kerning
    // pairs and with other metrics flags.
    sjis.charSet = 0x80;
    sjis.pitchFamily = 0x30;
    sjis.fontId = "99";
    sjis.family = "Other";
    PDEV *p = Open({{"A", "", x.Build()}, {"J", "", sjis.Build()}});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(EnablePDEVDeviceFonts(p), 1);
    // 1024 pixels over 2048 units make the scale of one half used in the expected values: 600
    // units become 300 pixels.
    fo_ = HostEngCreateFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1024, 0, 0);
    ASSERT_NE(fo_, nullptr);
    // Faces count from 1, so this is the first record.
    fo_->iFace = 1;
  }
  void TearDown() override {
    if (fo_) HostEngDeleteFont(fo_);
    DevFontTest::TearDown();
  }
  DHPDEV D() { return reinterpret_cast<DHPDEV>(p_); }
  FONTOBJ *fo_ = nullptr;
};

TEST_F(FontQueryTest, FacesKerningAndGlyphSets) {
  // Starts at 5 so that the 0 expected after the query for face 1 must have been written by the
  // driver.
  ULONG_PTR id = 5;
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(DDI_DrvQueryFont(D(), 0, 0, &id)), 2u) << "face 0 counts the faces";
  IFIMETRICS *ifi = DDI_DrvQueryFont(D(), 0, 1, &id);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(id, 0u);
  // The engine gets a pointer into the device's own metrics and not a copy.
  EXPECT_EQ(ifi, ntfm_Ifi(dfont_FaceMetrics(p_, 1)));
  // 3 is the first face past the two, and the largest value catches a check that treats the number
  // as signed.
  for (ULONG bad : {3u, 0xFFFFFFFFu}) {
    // Cleared before each call so that an error left by an earlier one cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(DDI_DrvQueryFont(D(), 0, bad, &id), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  auto *k = static_cast<FD_KERNINGPAIR *>(DDI_DrvQueryFontTree(D(), 0, 1, QFT_KERNPAIRS, &id));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k[0].fwdKern, -7);
  EXPECT_EQ(DDI_DrvQueryFontTree(D(), 0, 2, QFT_KERNPAIRS, &id), nullptr) << "no pairs";
  auto *gs = static_cast<FD_GLYPHSET *>(DDI_DrvQueryFontTree(D(), 0, 1, QFT_GLYPHSET, &id));
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(gs->cGlyphsSupported, 256u);
  EXPECT_EQ(DDI_DrvQueryFontTree(D(), 0, 2, QFT_GLYPHSET, &id), nullptr) << "no Shift-JIS set in the resources";
  SetLastError(0);
  EXPECT_EQ(DDI_DrvQueryFontTree(D(), 0, 1, QFT_LIGATURES, &id), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DDI_DrvGetGlyphMode(D(), fo_), ULONG(FO_GLYPHBITS));
}

TEST_F(FontQueryTest, AdvanceWidthsInWholePixels) {
  // 600 units at half scale: 300 pixels; 0x44 has no width: the average 500.
  HGLYPH hg[] = {0x41, 0x44, 0x2022, 0x10042};
  // The results are in sixteenths of a pixel, hence the factor 16: 600 units make 300 pixels, or
  // 4800.
  USHORT w[4] = {};
  ASSERT_TRUE(DDI_DrvQueryAdvanceWidths(D(), fo_, QAW_GETWIDTHS, hg, w, 4));
  EXPECT_EQ(w[0], 300 * 16);
  // 0x44 has no width in any table, so the average of 500 stands in and gives 250 pixels.
  EXPECT_EQ(w[1], 250 * 16);
  EXPECT_EQ(w[2], 175 * 16);
  EXPECT_EQ(w[3], 0) << "the low 16 bits are the code: 0x42 is 0 wide";
  // A count of 0 succeeds before the mode or the pointers are looked at; 7 is no valid mode, and
  // the same kind of mode fails below once there is a glyph to measure.
  EXPECT_TRUE(DDI_DrvQueryAdvanceWidths(D(), fo_, 7, nullptr, nullptr, 0)) << "nothing to do";
  SetLastError(0);
  EXPECT_FALSE(DDI_DrvQueryAdvanceWidths(D(), fo_, 2, hg, w, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The face number comes from the font object and is checked against the device's faces.
  fo_->iFace = 9;
  SetLastError(0);
  EXPECT_FALSE(DDI_DrvQueryAdvanceWidths(D(), fo_, QAW_GETWIDTHS, hg, w, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(FontQueryTest, GlyphDataAndDeviceMetrics) {
  GLYPHDATA gd{};
  EXPECT_EQ(DDI_DrvQueryFontData(D(), fo_, QFD_GLYPHANDBITMAP, 0x43, &gd, nullptr, 0), 0);
  EXPECT_EQ(gd.hg, 0x43u);
  // 700 units at half scale are 350 pixels, in sixteenths.
  EXPECT_EQ(gd.fxD, 350 * 16);
  EXPECT_EQ(gd.fxAB, gd.fxD);
  // The box takes the font's ascent and descent, 800 and 300 units at half scale, and not the
  // outline of the single glyph. The bottom is negative because it lies below the baseline.
  EXPECT_EQ(gd.fxInkTop, 400 * 16);
  EXPECT_EQ(gd.fxInkBottom, -150 * 16);
  // Without a buffer the call only reports how many bytes it needs.
  EXPECT_EQ(DDI_DrvQueryFontData(D(), fo_, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 124);
  FD_DEVICEMETRICS dm{};
  ASSERT_EQ(DDI_DrvQueryFontData(D(), fo_, QFD_MAXEXTENTS, 0, nullptr, &dm, sizeof dm), 124);
  EXPECT_FLOAT_EQ(dm.pteBase.x, 1.0f);
  EXPECT_FLOAT_EQ(dm.pteSide.y, -1.0f);
  EXPECT_EQ(dm.fxMaxAscender, 400 * 16);
  EXPECT_EQ(dm.fxMaxDescender, 150 * 16);
  // In whole pixels, unlike the ascender and descender, which are in sixteenths: 900 units give
  // 450.
  EXPECT_EQ(dm.cxMax, 450u);
  EXPECT_EQ(dm.lD, 0) << "proportional";
  EXPECT_EQ(dm.lNonLinearIntLeading, 50 * 16) << "(800 + 300 - 1000) of the 500-pixel em";
  // The underline width of 50 units set in SetUp, at half scale.
  EXPECT_EQ(dm.ptlULThickness.y, 25);
  // A fixed-pitch Shift-JIS face has no non-linear leadings and no fixed advance.
  fo_->iFace = 2;
  FD_DEVICEMETRICS sj{};
  ASSERT_EQ(DDI_DrvQueryFontData(D(), fo_, QFD_MAXEXTENTS, 0, nullptr, &sj, sizeof sj), 124);
  // Makes sure that the face really has the fixed Shift-JIS flags, so the zeros below come from
  // that case.
  EXPECT_EQ(ntfm_Ifi(dfont_FaceMetrics(p_, 2))->flInfo, 0x10482010u);
  EXPECT_EQ(sj.lNonLinearIntLeading, 0);
  EXPECT_EQ(sj.lNonLinearExtLeading, 0);
  EXPECT_EQ(sj.lD, 0);
  fo_->iFace = 1;
  EXPECT_EQ(DDI_DrvQueryFontData(D(), fo_, QFD_GLYPHANDOUTLINE, 0, &gd, nullptr, 0), -1);
  SetLastError(0);
  // A missing font object gives 0, while a face number of 0 gives -1 below; both set the same
  // error.
  EXPECT_EQ(DDI_DrvQueryFontData(D(), nullptr, QFD_MAXEXTENTS, 0, nullptr, &dm, sizeof dm), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  fo_->iFace = 0;
  SetLastError(0);
  EXPECT_EQ(DDI_DrvQueryFontData(D(), fo_, QFD_MAXEXTENTS, 0, nullptr, &dm, sizeof dm), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(FontQueryTest, AStaleDeviceIsRefused) {
  // Spoils the closing signature, the mark by which the entry points recognise a live device.
  p_->signatureEnd = 0;
  SetLastError(0);
  EXPECT_EQ(DDI_DrvQueryFont(D(), 0, 1, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HGLYPH hg = 0x41;
  USHORT w = 0;
  EXPECT_FALSE(DDI_DrvQueryAdvanceWidths(D(), fo_, QAW_GETWIDTHS, &hg, &w, 1));
  // Put back so that TearDown works on a device that is recognised again.
  p_->signatureEnd = PDEV_SIGNATURE;
}

TEST(GlyphSetResource, StoredRunsAndDamage) {
  // Two runs: 0x20..0x21 and 0x8140, handles 1, 2, 3.
  Bytes b = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,  // head
             0x20, 0, 2, 0, 0, 0, 0, 0, 0x40, 0x81, 1, 0, 0, 0, 0, 0,
             1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  // The head gives 3 glyphs at byte 8 and 2 runs at byte 12. Two runs of 8 bytes and three handles
  // of 4 follow, 44 bytes in all.
  FD_GLYPHSET *gs = dfont_LoadGlyphSet(b.data(), static_cast<DWORD>(b.size()));
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(gs->cRuns, 2u);
  EXPECT_EQ(gs->awcrun[1].wcLow, 0x8140);
  // Stored runs hold an offset into the handles where the loaded ones need a pointer. The first
  // run uses handles 1 and 2, so the second starts at 3.
  EXPECT_EQ(gs->awcrun[1].phg[0], 3u);
  EXPECT_EQ(gs->awcrun[0].phg[1], 2u);
  EngFreeMem(gs);
  // One byte less cuts the last handle, and the length check has to notice it.
  Bytes shortOne(b.begin(), b.end() - 1);
  EXPECT_EQ(dfont_LoadGlyphSet(shortOne.data(), static_cast<DWORD>(shortOne.size())), nullptr);
  Bytes many = b;
  // 255 runs do not fit in the block, so the count must be checked before the runs are read.
  many[12] = 0xFF;
  EXPECT_EQ(dfont_LoadGlyphSet(many.data(), static_cast<DWORD>(many.size())), nullptr);
}

}  // namespace
