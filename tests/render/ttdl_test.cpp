// TrueType tables, soft-font headers and characters, and the download cache,
// over fonts built table by table and a memory sink read back.
#include "render/ttdl.h"

#include <gtest/gtest.h>

#include "tests/render/ttbuild.h"
#include "tests/render/xl/xlreader.h"

using namespace tttest;

namespace {

// A font of n glyphs: glyph i is simple with i+8 bytes (glyph 0 empty).
Tables BaseTables(unsigned glyphs, unsigned hmetrics = 2) {
  // Glyph 0 stays empty. The others take 8 + i % 5 bytes, so glyph 1 has 9, glyph 4 has 12 and
  // glyph 5 is back at 8. The lengths give neighbouring glyphs different sizes, so a wrong glyph
  // index tends to show as a wrong length.
  std::vector<Bytes> gl;
  for (unsigned i = 0; i < glyphs; ++i) gl.push_back(i == 0 ? Bytes{} : Simple(BYTE(i), 8 + (i % 5)));
  Bytes glyf, loca;
  Glyphs(gl, &glyf, &loca);
  // The first hmetrics glyphs get four-byte pairs of advance and side bearing, the rest a bare
  // two-byte bearing of 100 + i. With 6 glyphs and 2 pairs that is 8 + 8 = 16 bytes.
  Bytes hmtx;
  for (unsigned i = 0; i < hmetrics; ++i) {
    App16(hmtx, 500 + i);
    App16(hmtx, 10 + i);
  }
  for (unsigned i = hmetrics; i < glyphs; ++i) App16(hmtx, 100 + i);
  // Tests rely on this order: "fpgm" is directory entry 1 and "prep" entry 8. The 6, 9 and 3 byte
  // tables need padding to a multiple of four, and "kern" stands for a table the download does not
  // record.
  return Tables{{"cvt ", Bytes(6, 0x11)}, {"fpgm", Bytes(9, 0x22)}, {"glyf", glyf},     {"head", Head(1)},
                {"hhea", Hhea(hmetrics)}, {"hmtx", hmtx},           {"loca", loca},     {"maxp", Maxp(glyphs)},
                {"prep", Bytes(3, 0x33)}, {"kern", Bytes(8, 0x44)}};
}

// Works on its own copy of the list and drops the first table with the tag; a tag that is absent
// leaves the list as it was.
Tables Without(Tables t, const std::string &tag) {
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->first == tag) {
      // The erase invalidates the iterator, so the loop has to end here.
      t.erase(it);
      break;
    }
  return t;
}

// Shared setting of the tests: the code under test writes through ctx into the memory sink, and
// Take parses those bytes back into operators. Font tests call Load first, since it fills ti.
class DownloadTest : public ::testing::Test {
 protected:
  XlMemorySink sink;
  XlStateCache state{};
  XlOutput out{};
  DlCache cache{};
  DlContext ctx{};
  Bytes file;
  TtTableInfo ti{};

  void SetUp() override {
    xl_initcgs(&state);
    xl_output_initMemory(&out, &sink, XL_SIDE_RENDERER, &state);
    xlfont_InitCache(&cache);
    // Capabilities start at 0, which keeps glyph metrics in the font header; tests that want them
    // in the characters set ctx.caps themselves. Both resolutions are 600.
    ctx = DlContext{&cache, &out, 0, 600, 600};
  }
  // Gets the cache without the output, so fonts left over from a test are released with no
  // RemoveFont written.
  void TearDown() override { xlfont_FreeCache(&cache); }

  // Keeps the font bytes in a member, because later calls pass ti without them. A failed assertion
  // here ends Load but not the test that called it.
  void Load(const Tables &t) {
    file = Sfnt(t);
    ASSERT_EQ(xltext_CreateTableInfo(file.data(), DWORD(file.size()), u"Face", &ti), 0);
  }

  // Returns the operators written since the last call: the sink is emptied after parsing. The
  // bytes must form whole operators, or the test fails with the reader's error and offset.
  std::vector<xltest::Operator> Take() {
    auto r = xltest::readXl(sink.bytes, xltest::ReadMode::Operators);
    EXPECT_TRUE(r.ok) << r.error << " at " << r.errorOffset;
    sink.bytes.clear();
    return r.ops;
  }

  static std::vector<BYTE> Tags(const std::vector<xltest::Operator> &ops) {
    std::vector<BYTE> t;
    for (auto &o : ops) t.push_back(o.tag);
    return t;
  }

  // The header's bytes: every ReadFontHeader's data joined.
  static Bytes HeaderBytes(const std::vector<xltest::Operator> &ops) {
    Bytes h;
    for (auto &o : ops)
      if (o.tag == xl::kReadFontHeader) h.insert(h.end(), o.data.begin(), o.data.end());
    return h;
  }

  // Sends one text run in the order a page needs, font header before characters. SendChar replaces
  // the glyph indices in keys with character codes, so the copy returned here holds the codes.
  std::vector<WORD> Run(const char *name, BYTE kind, std::vector<WORD> keys) {
    DlRun run{kind, name, kind == FONTKIND_TRUETYPE ? XL_TT_SYMBOLSET : XL_BM_SYMBOLSET, 12.0f, 0};
    std::vector<GLYPHPOS> gp(keys.size());
    EXPECT_EQ(xltext_SendFontHeader(&ctx, &run, DWORD(keys.size()), keys.data(), &ti), 0);
    EXPECT_EQ(xltext_SendChar(&ctx, &run, nullptr, DWORD(keys.size()), gp.data(), keys.data(), &ti), 0);
    return keys;
  }
};

TEST_F(DownloadTest, TableInfoRecordsKnownTablesInDirectoryOrder) {
  Load(BaseTables(5, 3));
  EXPECT_EQ(ti.numGlyphs, 5);
  EXPECT_EQ(ti.numHMetrics, 3);
  EXPECT_EQ(ti.locFormat, 1);
  ASSERT_EQ(ti.count, 9u);  // "kern" is not one of them
  EXPECT_EQ(ti.tables[0].tag, TtTag("cvt "));
  EXPECT_EQ(ti.tables[8].tag, TtTag("prep"));
  EXPECT_EQ(memcmp(ti.version, "\0\1\0\0", 4), 0);
  EXPECT_EQ(xltext_GetTable(&ti, TtTag("kern"), nullptr, nullptr), -1);
  // "fpgm" has 9 bytes and the length comes back rounded up to a multiple of four, 12.
  EXPECT_EQ(xltext_GetTable_4B(&ti, TtTag("fpgm")), 12u);
}

TEST_F(DownloadTest, TableInfoRefusesDamagedFonts) {
  // Glyph count, metrics count and loca format come from these three tables, so losing any one of
  // them fails the whole call.
  for (const char *missing : {"maxp", "hhea", "head"}) {
    Bytes f = Sfnt(Without(BaseTables(3), missing));
    EXPECT_EQ(xltext_CreateTableInfo(f.data(), DWORD(f.size()), u"Face", &ti), -1) << missing;
  }
  Bytes f = Sfnt(BaseTables(3));
  // A table reaching past the end of the file.
  Bytes longer = f;
  // Offset 40 is the length field of directory entry 1, "fpgm": 12 header bytes, one 16-byte
  // entry, then 12 bytes into the next.
  Put32(longer, 12 + 16 * 1 + 12, 0x7FFFFFF0);
  EXPECT_EQ(xltext_CreateTableInfo(longer.data(), DWORD(longer.size()), u"Face", &ti), -1);
  // A directory longer than the file.
  Bytes dir = f;
  // 65,535 entries of 16 bytes would need over a million bytes of directory.
  Put16(dir, 4, 0xFFFF);
  EXPECT_EQ(xltext_CreateTableInfo(dir.data(), DWORD(dir.size()), u"Face", &ti), -1);
  // One byte less than the 12-byte sfnt header.
  EXPECT_EQ(xltext_CreateTableInfo(f.data(), 11, u"Face", &ti), -1);
  EXPECT_EQ(xltext_CreateTableInfo(nullptr, 0, u"Face", &ti), -1);
}

TEST_F(DownloadTest, CollectionMemberFoundByFullName) {
  Tables a = BaseTables(3), b = BaseTables(7);
  // The members differ in glyph count, 3 and 7, so numGlyphs tells which one was picked.
  a.push_back({"name", NameTable(u"Alpha")});
  b.push_back({"name", NameTable(u"Beta Bold")});
  Bytes f = Collection({a, b});
  // The leading "@" of the face name is left out of the comparison: the member's own name is "Beta
  // Bold".
  ASSERT_EQ(xltext_CreateTableInfo(f.data(), DWORD(f.size()), u"@Beta Bold", &ti), 0);
  EXPECT_EQ(ti.numGlyphs, 7);
  // The download is one sfnt: the member's own version, not the collection's tag.
  EXPECT_EQ(memcmp(ti.version, "\0\1\0\0", 4), 0);
  ASSERT_EQ(xltext_CreateTableInfo(f.data(), DWORD(f.size()), u"Alpha", &ti), 0);
  EXPECT_EQ(ti.numGlyphs, 3);
  EXPECT_EQ(xltext_CreateTableInfo(f.data(), DWORD(f.size()), u"Gamma", &ti), -1);
  Bytes many = f;
  // Four bytes per member offset times 0x40000000 is 2^32, which wraps to 0 in 32 bits. A size
  // check done that way would pass, so the count must be refused even though "Alpha" is the first
  // member.
  Put32(many, 8, 0x40000000);
  EXPECT_EQ(xltext_CreateTableInfo(many.data(), DWORD(many.size()), u"Alpha", &ti), -1);
}

TEST_F(DownloadTest, TrueTypeHeaderWithoutFpgmKeepsAZeroEntryAtTheEnd) {
  Load(Without(BaseTables(4), "fpgm"));
  DlRun run{FONTKIND_TRUETYPE, "Face:OL:1", XL_TT_SYMBOLSET, 12.0f, 0};
  ASSERT_EQ(xltext_SendFontHeader_TT(&ctx, &run, 1024, &ti), 0);
  auto ops = Take();
  ASSERT_EQ(Tags(ops), (std::vector<BYTE>{xl::kBeginFontHeader, xl::kReadFontHeader, xl::kEndFontHeader}));
  EXPECT_EQ(ops[0].find(xl::kFontName)->value.text(), "Face:OL:1");
  Bytes h = HeaderBytes(ops);
  // The header opens with eight bytes, the capacity at offset 6. Then comes the "GT" segment: two
  // bytes of tag, four of length, and the tables.
  EXPECT_EQ(Get16(h, 2), 590u);
  EXPECT_EQ(h[4], 1);
  EXPECT_EQ(Get16(h, 6), 1024u);
  ASSERT_EQ(std::string(h.begin() + 8, h.begin() + 10), "GT");
  uint32_t gt = Get32(h, 10);
  // cvt 8, head 56, hhea 36, hmtx 12, maxp 32, prep 4 (padded).
  uint32_t tables = 8 + 56 + 36 + 12 + 32 + 4;
  // 12 + 128 + 148 = 288. The missing "fpgm" still costs its 16-byte directory entry, but no data.
  EXPECT_EQ(gt, 12 + 16 * 8 + tables);
  // The 8 opening bytes, 6 of segment tag and length, 288 of tables and 6 of closing segment make
  // 308.
  EXPECT_EQ(h.size(), 8 + 6 + gt + 6);
  // The embedded sfnt starts after the 8 + 6 bytes, and its table offsets count from here, not
  // from the start of the header.
  const size_t g = 14;
  EXPECT_EQ(Get16(h, g + 4), 8u);   // the list's length, not the tables found
  // The search fields follow from eight entries: 8 * 16 = 128, log2 of 8 is 3, and 8 * 16 - 128
  // leaves 0.
  EXPECT_EQ(Get16(h, g + 6), 128u);
  EXPECT_EQ(Get16(h, g + 8), 3u);
  EXPECT_EQ(Get16(h, g + 10), 0u);
  std::vector<std::string> tags;
  for (int i = 0; i < 8; ++i) tags.push_back(std::string(h.begin() + g + 12 + 16 * i, h.begin() + g + 16 + 16 * i));
  EXPECT_EQ(tags, (std::vector<std::string>{"cvt ", "gdir", "head", "hhea", "hmtx", "maxp", "prep",
                                            std::string(4, '\0')}));
  // "gdir" carries just its tag: checksum, offset and length, bytes 4 to 15 of the entry, stay
  // zero.
  for (int k = 4; k < 16; ++k) EXPECT_EQ(h[g + 12 + 16 * 1 + k], 0) << "gdir";
  for (int k = 0; k < 16; ++k) EXPECT_EQ(h[g + 12 + 16 * 7 + k], 0) << "the unused entry";
  // Each table entry points at its bytes with their checksum.
  for (int i : {0, 2, 3, 4, 5, 6}) {
    size_t e = g + 12 + 16 * i;
    uint32_t off = Get32(h, e + 8), len = Get32(h, e + 12);
    // Checked before the checksum is computed, so that a wrong offset fails the test instead of
    // reading past the header.
    ASSERT_LE(g + off + len, h.size());
    EXPECT_EQ(Get32(h, e + 4), xltext_CalcCheckSum(&h[g + off], len)) << tags[i];
    EXPECT_EQ(off % 4, 0u);
  }
  // The last six bytes are the closing segment: the tag 0xFFFF and a length of zero.
  EXPECT_EQ(h[h.size() - 6], 0xFF);
  EXPECT_EQ(h[h.size() - 5], 0xFF);
}

TEST_F(DownloadTest, MetricsInCharactersLeaveHorizontalMetricsOut) {
  Load(BaseTables(4));
  ctx.caps = CAPS_GLYPH_METRICS_IN_CHAR;
  DlRun run{FONTKIND_TRUETYPE, "F", XL_TT_SYMBOLSET, 12.0f, 0};
  ASSERT_EQ(xltext_SendFontHeader_TT(&ctx, &run, 1024, &ti), 0);
  Bytes h = HeaderBytes(Take());
  // The eight entries of the full list less "hhea" and "hmtx"; with this capability each character
  // brings its own metrics.
  EXPECT_EQ(Get16(h, 14 + 4), 6u);
  for (int i = 0; i < 6; ++i) {
    std::string tag(h.begin() + 14 + 12 + 16 * i, h.begin() + 14 + 16 + 16 * i);
    EXPECT_NE(tag, "hmtx");
    EXPECT_NE(tag, "hhea");
  }
}

TEST_F(DownloadTest, LargeHeaderGoesOutInPiecesOf65535) {
  // 8 + 6 + 12 + 128 + head 56 + hhea 36 + maxp 32 + hmtx + 6 = 70,000.
  Tables t{{"head", Head(1)}, {"hhea", Hhea(1)}, {"maxp", Maxp(1)}, {"hmtx", Bytes(69716, 1)},
           {"loca", Bytes(8, 0)}, {"glyf", Bytes{}}};
  // The font lacks "cvt ", "fpgm" and "prep", yet the directory part of the sum is 128, since the
  // list keeps eight entries of 16 bytes.
  Load(t);
  DlRun run{FONTKIND_TRUETYPE, "Big", XL_TT_SYMBOLSET, 12.0f, 0};
  ASSERT_EQ(xltext_SendFontHeader_TT(&ctx, &run, 1024, &ti), 0);
  auto ops = Take();
  std::vector<size_t> pieces;
  for (auto &o : ops)
    if (o.tag == xl::kReadFontHeader) {
      pieces.push_back(o.data.size());
      // Each piece states its own length, not that of the whole header.
      EXPECT_EQ(size_t(o.find(xl::kFontHeaderLength)->value.integer()), o.data.size());
    }
  // 65,535 is the largest length 16 bits can hold; 70,000 - 65,535 leaves 4,465.
  EXPECT_EQ(pieces, (std::vector<size_t>{65535, 4465}));
}

TEST_F(DownloadTest, BitmapHeaderIs24BytesWithResolution) {
  DlRun run{FONTKIND_BITMAP, "B", XL_BM_SYMBOLSET, 12.0f, 0};
  // Differs from the horizontal 600, so swapped resolutions would show: 600 is 02 58 and 300 is 01
  // 2C.
  ctx.yRes = 300;
  ASSERT_EQ(xltext_SendFontHeader_BM(&ctx, &run, 1024), 0);
  Bytes h = HeaderBytes(Take());
  // Eight opening bytes with the capacity 1024 as 04 00, a "BR" segment of length 4 with both
  // resolutions, and the six-byte closing segment: 8 + 10 + 6 = 24.
  Bytes want{0, 0, 0x01, 0x35, 254, 0, 0x04, 0x00, 'B', 'R', 0, 0, 0, 4, 0x02, 0x58, 0x01, 0x2C, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(h, want);
}

TEST_F(DownloadTest, GlyphLocationBothFormatsAndBadOffsets) {
  // Format 0: offsets halved; glyph 1 has 6 bytes, glyph 0 none.
  Bytes loca;
  // Two glyphs need three entries, as a glyph ends where the next begins. Doubled, they put glyph
  // 1 at bytes 0 to 6.
  for (unsigned v : {0u, 0u, 3u}) App16(loca, v);
  Tables t{{"glyf", Simple(7, 6)}, {"head", Head(0)}, {"hhea", Hhea(1)}, {"loca", loca}, {"maxp", Maxp(2)}};
  Load(t);
  const BYTE *g;
  DWORD len;
  ASSERT_EQ(xltext_GetGlyph(&ti, 0, &g, &len), 0);
  // An empty glyph counts as success with length 0, not as an error.
  EXPECT_EQ(len, 0u);
  ASSERT_EQ(xltext_GetGlyph(&ti, 1, &g, &len), 0);
  EXPECT_EQ(len, 6u);
  EXPECT_EQ(xltext_GetGlyph(&ti, 2, &g, &len), -1);  // beyond the glyph count
  // Offsets that go backwards or past 'glyf'.
  for (std::vector<unsigned> bad : {std::vector<unsigned>{0, 3, 1}, std::vector<unsigned>{0, 0, 40}}) {
    Bytes l;
    for (unsigned v : bad) App16(l, v);
    // Doubled, {0, 3, 1} makes glyph 1 run from 6 back to 2, and {0, 0, 40} makes it end at 80 in
    // a "glyf" of 6 bytes.
    Load(Tables{{"glyf", Simple(7, 6)}, {"head", Head(0)}, {"hhea", Hhea(1)}, {"loca", l}, {"maxp", Maxp(2)}});
    EXPECT_EQ(xltext_GetGlyph(&ti, 1, &g, &len), -1);
  }
}

TEST_F(DownloadTest, AdvanceAndSideBearingRules) {
  Load(BaseTables(6, 2));  // pairs (500,10) (501,11), then lsb 102..105
  struct Case {
    WORD glyph;
    WORD aw;
    SHORT lsb;
  } cases[] = {{0, 500, 10}, {1, 501, 11}, {2, 501, 102}, {5, 501, 105}};
  // Glyphs 0 and 1 have pairs of their own. From glyph 2 on the advance is that of the last pair,
  // 501, and the bearing is entry glyph - 2 of the array: glyph 5 takes entry 3, which is 105.
  for (auto &c : cases) {
    WORD aw = 0;
    SHORT lsb = 0;
    ASSERT_EQ(xltext_GetAWandLSB(&ti, c.glyph, &aw, &lsb), 0) << c.glyph;
    EXPECT_EQ(aw, c.aw) << c.glyph;
    EXPECT_EQ(lsb, c.lsb) << c.glyph;
  }
  WORD aw;
  SHORT lsb;
  // The glyph count itself reads its own pair, which this table lacks.
  EXPECT_EQ(xltext_GetAWandLSB(&ti, 6, &aw, &lsb), -1);
  // The table has 16 bytes, far short of a pair for glyph 40 at byte 160.
  EXPECT_EQ(xltext_GetAWandLSB(&ti, 40, &aw, &lsb), -1);
}

TEST_F(DownloadTest, CharactersOfBothClasses) {
  Load(BaseTables(4, 2));
  std::vector<BYTE> g2(file.begin(), file.begin());
  const BYTE *gd;
  DWORD len;
  ASSERT_EQ(xltext_GetGlyph(&ti, 2, &gd, &len), 0);
  ASSERT_EQ(xltext_SendChar_TT(&ctx, 2, 7, &ti), 0);
  // From here characters are of class 1, with side bearing and advance ahead of the glyph index.
  ctx.caps = CAPS_GLYPH_METRICS_IN_CHAR;
  ASSERT_EQ(xltext_SendChar_TT(&ctx, 2, 8, &ti), 0);
  ASSERT_EQ(xltext_SendChar_TT(&ctx, 0, 9, &ti), 0);  // an empty glyph
  auto ops = Take();
  ASSERT_EQ(ops.size(), 3u);
  Bytes c0 = ops[0].data, c1 = ops[1].data, e = ops[2].data;
  EXPECT_EQ(ops[0].find(xl::kCharCode)->value.integer(), 7);
  EXPECT_EQ(size_t(ops[0].find(xl::kCharDataSize)->value.integer()), c0.size());
  ASSERT_EQ(c0.size(), 6 + len);
  // The size field counts itself, the glyph index and the data: glyph 2 has 10 bytes, so 2 + 2 +
  // 10 = 14.
  EXPECT_EQ(Bytes(c0.begin(), c0.begin() + 6), (Bytes{1, 0, 0, BYTE(len + 4), 0, 2}));
  EXPECT_EQ(Bytes(c0.begin() + 6, c0.end()), Bytes(gd, gd + len));
  ASSERT_EQ(c1.size(), 10 + len);
  // lsb of glyph 2 is 102 (from the array), advance 501 (the last pair).
  EXPECT_EQ(Bytes(c1.begin(), c1.begin() + 10), (Bytes{1, 1, 0, BYTE(len + 8), 0, 102, 0x01, 0xF5, 0, 2}));
  // An empty glyph is still sent, as metrics and index without data: size 8, bearing 10, advance
  // 500 (01 F4), index 0.
  EXPECT_EQ(e, (Bytes{1, 1, 0, 8, 0, 10, 0x01, 0xF4, 0, 0}));
}

TEST_F(DownloadTest, CompositesSendTheirComponentsEachTime) {
  // Glyph 3 is made of 1 and 2, glyph 4 of 3 and 1, and glyph 5 of itself.
  std::vector<Bytes> gl{Bytes{}, Simple(1), Simple(2), Composite({1, 2}), Composite({3, 1}), Composite({5})};
  Bytes glyf, loca;
  Glyphs(gl, &glyf, &loca);
  Load(Tables{{"glyf", glyf}, {"head", Head(1)}, {"hhea", Hhea(1)}, {"hmtx", Bytes(4, 0)}, {"loca", loca},
              {"maxp", Maxp(6)}});
  ASSERT_EQ(xltext_SendChar_TT(&ctx, 4, 3, &ti), 0);
  std::vector<std::pair<int64_t, unsigned>> sent;  // code, glyph index
  for (auto &o : Take())
    sent.push_back({o.find(xl::kCharCode)->value.integer(), Get16(o.data, 4)});
  // A composite goes out before its components, depth first: 4, then 3 with its 1 and 2, then 1
  // again. Components get the code 0xFFFF, and glyph 1 is sent twice because repeats are not
  // filtered.
  EXPECT_EQ(sent, (std::vector<std::pair<int64_t, unsigned>>{{3, 4}, {0xFFFF, 3}, {0xFFFF, 1}, {0xFFFF, 2}, {0xFFFF, 1}}));
  // A composite that names itself ends instead of looping.
  EXPECT_EQ(xltext_SendChar_TT(&ctx, 5, 4, &ti), -1);
  // What was written before the failure must still parse as whole operators.
  Take();
}

TEST_F(DownloadTest, CacheHoldsGlyphsPerPage) {
  Load(BaseTables(20));
  auto codes = Run("F", FONTKIND_TRUETYPE, {5, 6, 5});
  // Codes are given in order of first use, and the repeated glyph 5 shares code 0, so two
  // characters go out for three keys.
  EXPECT_EQ(codes, (std::vector<WORD>{0, 1, 0}));
  auto ops = Take();
  EXPECT_EQ(Tags(ops), (std::vector<BYTE>{xl::kBeginFontHeader, xl::kReadFontHeader, xl::kEndFontHeader,
                                          xl::kBeginChar, xl::kReadChar, xl::kReadChar, xl::kEndChar}));
  // Known glyphs are not sent again; a new one is.
  EXPECT_EQ(Run("F", FONTKIND_TRUETYPE, {6, 5}), (std::vector<WORD>{1, 0}));
  // With nothing new to send, even BeginChar and EndChar are left out.
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Run("F", FONTKIND_TRUETYPE, {7, 6}), (std::vector<WORD>{2, 1}));
  EXPECT_EQ(Tags(Take()), (std::vector<BYTE>{xl::kBeginChar, xl::kReadChar, xl::kEndChar}));
  // The page's end removes the font; the next page downloads it anew.
  ASSERT_EQ(xlfont_DeleteCache(&ctx), 0);
  EXPECT_EQ(Tags(Take()), (std::vector<BYTE>{xl::kRemoveFont}));
  EXPECT_EQ(cache.count, 0);
  EXPECT_EQ(Run("F", FONTKIND_TRUETYPE, {6}), (std::vector<WORD>{0}));
  // Three operators for the header and three for the single character.
  EXPECT_EQ(Tags(Take()).size(), 6u);
}

TEST_F(DownloadTest, InlineTableOverflowDownloadsTheFontAgain) {
  Load(BaseTables(1100));
  std::vector<WORD> first;
  for (WORD i = 1; i <= 1000; ++i) first.push_back(i);
  Run("F", FONTKIND_TRUETYPE, first);
  Take();
  std::vector<WORD> more;
  for (WORD i = 1001; i <= 1030; ++i) more.push_back(i);
  // The 1,000 codes in use and 30 new ones make 1,030, more than the inline table takes. The font
  // is removed and its codes start again at 0.
  auto codes = Run("F", FONTKIND_TRUETYPE, more);
  EXPECT_EQ(codes.front(), 0);
  EXPECT_EQ(codes.back(), 29);
  auto ops = Take();
  ASSERT_GE(ops.size(), 4u);
  EXPECT_EQ(ops[0].tag, xl::kRemoveFont);
  EXPECT_EQ(ops[1].tag, xl::kBeginFontHeader);
  // The font replaced its old entry instead of getting a second one.
  EXPECT_EQ(cache.count, 1);
}

TEST_F(DownloadTest, LongRunGetsATableSizedToTheFont) {
  Load(BaseTables(1500));
  std::vector<WORD> keys;
  for (WORD i = 0; i < 1100; ++i) keys.push_back(WORD(i + 1));
  auto codes = Run("F", FONTKIND_TRUETYPE, keys);
  EXPECT_EQ(codes.back(), 1099);
  Bytes h = HeaderBytes(Take());
  // The capacity comes from the font's 1,500 glyphs, not from the run's 1,100, so later runs with
  // the remaining glyphs still fit.
  EXPECT_EQ(Get16(h, 6), 1500u);
  ASSERT_NE(cache.first, nullptr);
  EXPECT_EQ(cache.first->separate, 1u);
  EXPECT_EQ(cache.first->capacity, 1500);
}

TEST_F(DownloadTest, BitmapTableTooSmallStartsOver) {
  // A bitmap font sized by its first long run, then a run of other glyphs.
  std::vector<WORD> keys;
  for (WORD i = 0; i < 1024; ++i) keys.push_back(i);
  DlRun run{FONTKIND_BITMAP, "B", XL_BM_SYMBOLSET, 12.0f, 0};
  // GLYPHBITS ends in a variable-length pixel array, so the buffer adds room for the pixels behind
  // the structure.
  BYTE bits[sizeof(GLYPHBITS) + 8] = {};
  GLYPHBITS *gb = reinterpret_cast<GLYPHBITS *>(bits);
  gb->sizlBitmap = SIZEL{1, 1};
  GLYPHDEF def{};
  def.pgb = gb;
  std::vector<GLYPHPOS> gp(2048);
  for (auto &g : gp) g.pgdf = &def;
  // Bitmap fonts pass no table info, so there is no glyph count to size the table by.
  ASSERT_EQ(xltext_SendFontHeader(&ctx, &run, 1024, keys.data(), nullptr), 0);
  ASSERT_EQ(xltext_SendChar(&ctx, &run, nullptr, 1024, gp.data(), keys.data(), nullptr), 0);
  Take();
  std::vector<WORD> other;
  // None of these overlap the first run, so both together would need 2,048 codes.
  for (WORD i = 0; i < 1024; ++i) other.push_back(WORD(5000 + i));
  ASSERT_EQ(xltext_SendFontHeader(&ctx, &run, 1024, other.data(), nullptr), 0);
  ASSERT_EQ(xltext_SendChar(&ctx, &run, nullptr, 1024, gp.data(), other.data(), nullptr), 0);
  // The last code is 1023 and not 2047, because the numbering restarted with the new download.
  EXPECT_EQ(other.back(), 1023);
  EXPECT_EQ(Take()[0].tag, xl::kRemoveFont);
}

TEST_F(DownloadTest, CacheOrderAndFailedRemoval) {
  BOOL present;
  for (const char *n : {"A", "B", "C"}) ASSERT_EQ(xlfont_CheckAndAddFont(&cache, 2, FALSE, 1024, n, &present), 0);
  // Asking for a cached font adds no entry but moves it to the end, which is why the removals
  // below run B, C, A.
  ASSERT_EQ(xlfont_CheckAndAddFont(&cache, 2, FALSE, 1024, "A", &present), 0);
  EXPECT_TRUE(present);
  EXPECT_EQ(cache.count, 3);
  // A font that is not cached cannot overflow, whatever the number of glyphs.
  EXPECT_EQ(xlfont_CheckOverflow(&cache, "Z", 5000), 0);
  ASSERT_EQ(xlfont_DeleteCache(&ctx), 0);
  std::vector<std::string> removed;
  for (auto &o : Take()) removed.push_back(o.find(xl::kFontName)->value.text());
  EXPECT_EQ(removed, (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(xlfont_DeleteFont(&ctx, "A"), -1);
  WORD code;
  EXPECT_EQ(xlfont_CheckAndAddGlyphID(&cache, 1, &code, "A", &present), -1);
  // Output that fails: the emptying stops writing but frees every entry.
  for (const char *n : {"A", "B"}) ASSERT_EQ(xlfont_CheckAndAddFont(&cache, 2, FALSE, 1024, n, &present), 0);
  // The limit equals what the sink already holds, so the next byte written fails.
  sink.limit = sink.bytes.size();
  EXPECT_EQ(xlfont_DeleteCache(&ctx), -1);
  EXPECT_EQ(cache.first, nullptr);
  EXPECT_EQ(cache.count, 0);
  sink.bytes.clear();
}

TEST_F(DownloadTest, SimulatedBoldExtensions) {
  struct Case {
    LONG size;
    LONG ext[4];
  } cases[] = {
      {50, {0, 0, 0, 0}},  {60, {0, 1, 1, 0}},  {130, {1, 1, 1, 1}}, {200, {1, 2, 2, 1}},
      {220, {2, 2, 2, 2}}, {250, {2, 3, 3, 2}}, {350, {3, 4, 4, 3}},
  };
  // The extensions grow with the size, and the amount added per axis is split in two. When it is
  // odd, the larger half goes to the middle entries: 7 at size 350 becomes 3 and 4.
  for (auto &c : cases) {
    LONG e[4];
    xltext_CalcSimBoldBitmap(c.size, 600, e);
    EXPECT_EQ(std::vector<LONG>(e, e + 4), std::vector<LONG>(c.ext, c.ext + 4)) << c.size;
  }
  LONG e[4];
  // The substitute also keeps the resolution from being a zero divisor. 10 at 72 is a ratio of
  // about 0.14, between those of the 60 and 130 rows at 600, so one pixel per axis is added.
  xltext_CalcSimBoldBitmap(10, 0, e);  // no resolution: 72
  EXPECT_EQ(std::vector<LONG>(e, e + 4), (std::vector<LONG>{0, 1, 1, 0}));
}

TEST_F(DownloadTest, BoldBitmapGlyphGrowsByItsExtensions) {
  // 24 points at 600 dpi: 200 pixels, b = 2400.
  BYTE bits[sizeof(GLYPHBITS) + 16] = {};
  GLYPHBITS *gb = reinterpret_cast<GLYPHBITS *>(bits);
  gb->ptlOrigin = POINTL{2, -5};
  gb->sizlBitmap = SIZEL{3, 2};
  // Rows are padded to whole bytes, leftmost pixel in the high bit, so each three-pixel row takes
  // one byte.
  gb->aj[0] = 0x80;  // one pixel top left
  gb->aj[1] = 0x20;  // one pixel bottom right
  GLYPHDEF def{};
  def.pgb = gb;
  GLYPHPOS gp{};
  gp.pgdf = &def;
  DlRun run{FONTKIND_BITMAP, "B", XL_BM_SYMBOLSET, 200.0f, FO_SIM_BOLD};
  ASSERT_EQ(xltext_SendChar_BM(&ctx, &run, nullptr, &gp, 4), 0);
  run.flFontType = 0;
  ASSERT_EQ(xltext_SendChar_BM(&ctx, &run, nullptr, &gp, 5), 0);
  auto ops = Take();
  ASSERT_EQ(ops.size(), 2u);
  Bytes b = ops[0].data, p = ops[1].data;
  // left offset 2-1, top offset 2-(-5), width 3+3, height 2+3.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), (Bytes{0, 0, 0, 1, 0, 7, 0, 6, 0, 5}));
  // Ten bytes of header and five rows of six pixels, one byte each.
  ASSERT_EQ(b.size(), 15u);
  // The top-left pixel stamped along the border of (0,0)-(3,3) and at (1,2).
  EXPECT_EQ(b[10], 0xF0);
  // Without the flag the origin, size and bits go out unchanged; the vertical origin -5 is sent as
  // a top offset of 5.
  EXPECT_EQ(p, (Bytes{0, 0, 0, 2, 0, 5, 0, 3, 0, 2, 0x80, 0x20}));
}

TEST_F(DownloadTest, SymbolTextThroughTheFormat4Map) {
  Tables t = BaseTables(40);
  // The delta is added modulo 65,536: 0xF020 + 0x0FE3 = 0x10003, which leaves glyph 3 for the
  // first character.
  t.push_back({"cmap", Cmap4(0, {{0xF020, 0xF07F, WORD(0x10000 - 0xF020 + 3)}})});
  Load(t);
  BOOL map4, symbol;
  ASSERT_EQ(xltext_CheckCmapSubtable4(&ti, &map4, &symbol), 0);
  EXPECT_TRUE(map4);
  EXPECT_TRUE(symbol);
  IFIMETRICS ifi{};
  ifi.wcFirstChar = 0xF020;
  ifi.wcLastChar = 0xF07F;
  ifi.wcDefaultChar = 0x21;  // glyph 4
  const WCHAR text[] = {0x20, 0x41, 0x10, 0xF030, 0x3000};
  WORD g[5];
  ASSERT_EQ(xltext_ConvertSymbolGlyph(&ti, &ifi, text, 5, g), 0);
  // Codes below 0x100 are moved up to 0xF000 first: 0x41 becomes 0xF041, glyph 36. 0xF030 is taken
  // as it is and gives 19. 0x10 and 0x3000 lie outside the font's range and get the default
  // character's glyph, 4.
  EXPECT_EQ(std::vector<WORD>(g, g + 5), (std::vector<WORD>{3, 0x41 - 0x20 + 3, 4, 0x30 - 0x20 + 3, 4}));
  Load(BaseTables(3));
  EXPECT_EQ(xltext_CheckCmapSubtable4(&ti, &map4, &symbol), -1);  // no cmap
}

}  // namespace
