// The container: version texts, format versions, stored strings, key and
// category lookups, and files cut short or damaged.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/ddd_internal.h"
#include "ddd_fixture.h"

using namespace dddtest;

TEST(DddVersionText, ParsesAndRejectsAsTheHeaderRulesSay) {
  struct Case {
    const char *text;
    WORD rc, major, minor, build;
  } cases[] = {
      {"X:1.2.3", DDD_OK, 1, 2, 3},
      {"ORVU:255.255.65535", DDD_OK, 255, 255, 65535},
      {"X:1.2", DDD_ERR_ARG, 0, 0, 0},     // ends after the minor number
      {"X:1.2.", DDD_ERR_ARG, 0, 0, 0},    // ends right after its separator
      {"X:300.1.1", DDD_ERR_ARG, 0, 0, 0}, // major above 255
      {"X:1.256.1", DDD_ERR_ARG, 0, 0, 0},
      {"X:1.2.65536", DDD_ERR_ARG, 0, 0, 0},
      {"X:1.2.b7", DDD_OK, 1, 2, 0},       // a letter where the build begins
      {"X: 1.2.3", DDD_OK, 0, 1, 2},       // the blank is the major's separator
      {"no colon 1.2.3", DDD_ERR_ARG, 0, 0, 0},
  };
  for (const Case &c : cases) {
    WORD a = 0, b = 0, d = 0;
    EXPECT_EQ(ddd_ParseVersionText(c.text, 24, &a, &b, &d), c.rc) << c.text;
    if (c.rc == DDD_OK) {
      EXPECT_EQ(a, c.major) << c.text;
      EXPECT_EQ(b, c.minor) << c.text;
      EXPECT_EQ(d, c.build) << c.text;
    }
  }
}

TEST(DddFormatVersion, BytesCountSignedBothWays) {
  struct Case {
    BYTE b[4];
    DWORD v;
  } cases[] = {{{0, 0, 0x16, 0x80}, 0x1580}, {{0, 0, 5, 0}, 0x0500}, {{0, 0, 0x16, 0xFF}, 0x15FF},
               {{0, 0, 2, 0xFF}, 0x01FF},    {{0, 0, 0x16, 0}, 0x1600}};
  for (const Case &c : cases) {
    EXPECT_EQ(ddd_DecodeFormatVersion(c.b), c.v);
    BYTE out[4];
    ddd_EncodeFormatVersion(c.v, out);
    EXPECT_EQ(ddd_DecodeFormatVersion(out), c.v);
  }
  BYTE out[4];
  ddd_EncodeFormatVersion(0x15FF, out);
  EXPECT_EQ(memcmp(out, "\0\0\x16\xFF", 4), 0);
}

TEST(DddStoredString, InvertedTextNeedsItsTerminatorInsideTheField) {
  const BYTE abc[] = {static_cast<BYTE>(~'a'), static_cast<BYTE>(~'b'), 0xFF};
  LPWSTR s = nullptr;
  WORD bytes = 0;
  ASSERT_EQ(DFILE_GetReadableString(abc, 3, &s, &bytes), DDD_OK);
  EXPECT_EQ(std::u16string(s), u"ab");
  EXPECT_EQ(bytes, 6);
  free(s);
  const BYTE unterminated[] = {static_cast<BYTE>(~'a'), static_cast<BYTE>(~'b')};
  EXPECT_EQ(DFILE_GetReadableString(unterminated, 2, &s, &bytes), DDD_ERR_ARG);
}

// Long texts: a byte outside ASCII anywhere, also past the first eight, goes
// through the code page; a text is at most as long as its 16-bit byte count
// (terminator included) can say.
TEST(DddStoredString, LongTextsKeepEveryCharacterAndTheirByteCount) {
  struct Case {
    size_t chars;
    size_t highAt;  // where a byte 0xE9 stands, or SIZE_MAX
    WORD rc;
  } cases[] = {{20, SIZE_MAX, DDD_OK}, {20, 11, DDD_OK},         {20, 19, DDD_OK},
               {32766, SIZE_MAX, DDD_OK}, {32766, 32000, DDD_OK}, {32767, SIZE_MAX, DDD_ERR_ARG}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.chars << " chars, high byte at " << c.highAt);
    std::vector<BYTE> field(c.chars + 1);
    std::u16string want;
    for (size_t i = 0; i < c.chars; ++i) {
      BYTE ch = i == c.highAt ? 0xE9 : static_cast<BYTE>('a' + i % 26);
      field[i] = static_cast<BYTE>(~ch);
      want.push_back(static_cast<char16_t>(ch));
    }
    field[c.chars] = 0xFF;
    LPWSTR s = nullptr;
    WORD bytes = 0;
    ASSERT_EQ(DFILE_GetReadableString(field.data(), static_cast<WORD>(field.size()), &s, &bytes), c.rc);
    if (c.rc != DDD_OK) continue;
    EXPECT_EQ(std::u16string(s), want);
    EXPECT_EQ(bytes, 2 * c.chars + 2);
    free(s);
  }
}

// Without a resource DLL a reference reads as inverted text; the six bytes
// of a reference hold no 0xFF, so they have no terminator and the read fails.
TEST(DddStoredString, UnresolvableReferenceFallsBackToText) {
  Opened m(Model("key 35 = [\"MISSING.DLL\"]\n"
                 "paper 1 { name = res(1, 5) size = 1 imageable = 1 margins = 1 }\n"
                 "paper 2 { name = raw hex\"0001000500ff\" size = 1 imageable = 1 margins = 1 }\n"
                 "paper 3 { name = raw hex\"be\" size = 1 imageable = 1 margins = 1 }\n"
                 "size 1 { lower = (1, 2) upper = (3, 4) }\n"));
  ASSERT_EQ(m.rc, DDD_OK);
  void *rec;
  EXPECT_EQ(ddd_GetDataByIDX(FALSE, &m.main, &m.linked, DDD_PAPER, 1, 0, &rec), DDD_ERR_ARG);
  EXPECT_FALSE(m.main.res->resolveRefs);  // the first DLL failed: references are off for good
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &m.main, &m.linked, DDD_PAPER, 2, 0, &rec), DDD_OK);
  EXPECT_EQ(std::u16string(ddd_GetNameFromData(rec)), u"\u00ff\u00fe\u00ff\u00fa\u00ff");
  ddd_Free(&rec, DDD_PAPER);
  // Five bytes or fewer are always text.
  ASSERT_EQ(ddd_GetDataByIDX(FALSE, &m.main, &m.linked, DDD_PAPER, 3, 0, &rec), DDD_ERR_ARG);
}

TEST(DddKeys, NumbersStringsAndCounts) {
  Opened m(Model("key 4 = 250 key 12 = 0x5 key 34 = [7, 8] key 36 = [\"A\", \"B\", \"C\", \"D\", \"E\", \"F\", \"G\", \"H\"]\n"
                 "key 30 = \"HKLM\\\\Key\" key 39 = [0x11]\n"));
  ASSERT_EQ(m.rc, DDD_OK);
  EXPECT_EQ(ddd_GetPrinterInfo_orderedItem_Indirect(&m.main, 4, 2, 0), 250u);
  EXPECT_EQ(ddd_GetPrinterInfo_numOfItem(&m.main, 34), 2);
  EXPECT_EQ(ddd_GetPrinterInfo_orderedItem_Indirect(&m.main, 34, 2, 1), 8u);
  WORD item;
  EXPECT_EQ(ddd_GetPrinterInfo_orderedItem(&m.main, 34, 2, 2, &item), DDD_ERR_NOTFOUND);  // not item 0
  LPWSTR s = nullptr;
  EXPECT_EQ(ddd_GetDLLName(&m.main, 13, &s), DDD_OK);
  EXPECT_EQ(std::u16string(s), u"H");
  free(s);
  s = nullptr;
  EXPECT_EQ(ddd_GetDLLName(&m.main, 14, &s), DDD_ERR_ARG);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ddd_GetRegistry(&m.main, 0, &s), DDD_OK);
  EXPECT_EQ(std::u16string(s), u"HKLM\\Key");
  free(s);
  EXPECT_EQ(ddd_GetPrinterInfo_orderedItem_Indirect(&m.main, 39, 4, 0), 0x11u);
  EXPECT_EQ(ddd_GetPrinterInfo_orderedString_Indirect(&m.main, 40, 0), nullptr);
}

TEST(DddCategories, SizeCategoryIsTheFifthEntryAndUnknownsAreNotFound) {
  Opened m(Model("size 9 { lower = (1, 2) upper = (3, 4) } outtray 1 { size = 9 } constraint1 1 { }\n"));
  ASSERT_EQ(m.rc, DDD_OK);
  EXPECT_EQ(ddd_GetNumOfData(&m.main, DDD_SIZE), 1);
  EXPECT_EQ(ddd_GetNumOfData(&m.main, DDD_OUTTRAY), 1);
  EXPECT_EQ(ddd_GetNumOfData(&m.main, DDD_CONSTRAINT1), 1);
  // The entry of category 17 is found by position 4 of the fixed order.
  WORD count;
  ASSERT_EQ(DFILE_GotoDataOffsetTable(&m.main, DDD_SIZE, &count), DDD_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(DFILE_GotoDataOffsetTable(&m.main, 1, &count), DDD_ERR_NOTFOUND);
  EXPECT_EQ(DFILE_GotoDataOffsetTable(&m.main, 24, &count), DDD_ERR_NOTFOUND);
  void *rec;
  EXPECT_EQ(ddd_GetDataByIndexX(FALSE, &m.main, &m.linked, DDD_SIZE, 0, &rec), DDD_ERR_ARG);
  EXPECT_EQ(ddd_GetDataByIndexX(FALSE, &m.main, &m.linked, DDD_SIZE, 2, &rec), DDD_ERR_NOTFOUND);
  EXPECT_EQ(ddd_GetDataByIDX(FALSE, &m.main, &m.linked, DDD_SIZE, 8, 0, &rec), DDD_ERR_NOTFOUND);
}

// Every prefix of the sample model, and random damage to it, fails cleanly:
// nothing is read outside the image (the sanitizer build checks that).
TEST(DddDamage, TruncatedAndFlippedModelsFailCleanly) {
  if (SampleDir().empty()) GTEST_SKIP();
  Bytes full = ReadFile(SampleDir() + "/ORVUC550.DDD");
  Bytes linked = ReadFile(SampleDir() + "/ORVUC55L.DDD");
  ASSERT_GT(full.size(), 1000u);
  auto walk = [&](const Bytes &img) {
    DDDFILE m = {}, l = {};
    if (ddd_OpenImage(img.data(), img.size(), linked.data(), linked.size(), &m, &l)) return;
    std::string text = ddddump::List(&m, &l);
    EXPECT_FALSE(text.empty());
    ddd_CloseFile(&m, &l);
  };
  for (size_t n = 0; n < full.size(); n += (n < 400 ? 1 : 7)) walk(Bytes(full.begin(), full.begin() + static_cast<long>(n)));
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    Bytes img = full;
    for (int k = 0; k < 4; ++k) img[rng() % img.size()] ^= static_cast<BYTE>(1u << (rng() % 8));
    walk(img);
  }
}

// Lookups by ID over a table the file may have damaged: the first entry of
// an ID wins, the cursor stops past it, and a table claiming more entries
// than the file holds is an error only when the ID is not among those there.
TEST(DddLookups, ByIdTakesTheFirstEntryAndTellsAShortTableFromAMissingId) {
  Opened m(Model("docitem 1 { name = \"A\" value = word 1 } docitem 2 { name = \"B\" value = word 2 }\n"
                 "docitem 3 { name = \"C\" value = word 3 }\n"));
  ASSERT_EQ(m.rc, DDD_OK);
  WORD count = 0;
  ASSERT_EQ(DFILE_GotoDataOffsetTable(&m.main, DDD_DOCITEM, &count), DDD_OK);
  ASSERT_EQ(count, 3);
  const DWORD table = m.main.cursor;  // the entries: location, ID, offset
  const Bytes clean(m.main.image, m.main.image + m.main.size);
  auto entryOffset = [&](const Bytes &img, int i) {
    const BYTE *e = img.data() + table + 7 * i;
    return DWORD(e[3] | e[4] << 8 | e[5] << 16 | DWORD(e[6]) << 24);
  };
  struct Case {
    const char *what;
    int duplicateOf;  // entry 2 takes this entry's ID (-1: none)
    WORD claimed;     // the table's count
    WORD id;
    WORD rc;
    int entry;  // the entry found
  } cases[] = {
      {"plain", -1, 3, 2, DDD_OK, 1},
      {"missing", -1, 3, 0xBEEF, DDD_ERR_NOTFOUND, -1},
      {"duplicate: the first wins", 0, 3, 1, DDD_OK, 0},
      {"duplicate: the shadowed ID is gone", 0, 3, 3, DDD_ERR_NOTFOUND, -1},
      {"a count past the file: present", -1, 4000, 3, DDD_OK, 2},
      {"a count past the file: absent", -1, 4000, 0xBEEF, DDD_ERR_ARG, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes img = clean;
    if (c.duplicateOf >= 0) memcpy(img.data() + table + 7 * 2 + 1, img.data() + table + 7 * c.duplicateOf + 1, 2);
    img[table - 2] = BYTE(c.claimed);
    img[table - 1] = BYTE(c.claimed >> 8);
    const Bytes linked(m.linked.image, m.linked.image + m.linked.size);
    DDDFILE f = {}, l = {};
    ASSERT_EQ(ddd_OpenImage(img.data(), img.size(), linked.data(), linked.size(), &f, &l), DDD_OK);
    // Again and again: the first lookups search the table in place, the
    // later ones answer from its index; both must agree.
    for (int round = 0; round < 1000; ++round) {
      SCOPED_TRACE(round);
      BYTE location = 0;
      DWORD offset = 0;
      EXPECT_EQ(DFILE_GotoDataOffsetByID(&f, DDD_DOCITEM, c.id, &location, &offset), c.rc);
      if (c.entry >= 0) {
        EXPECT_EQ(offset, entryOffset(img, c.entry));
        EXPECT_EQ(f.cursor, table + 7 * DWORD(c.entry + 1));
      }
    }
    ddd_CloseFile(&f, &l);
  }
}

// A long table out of ID order, its IDs given many times over and spread
// over both bytes: its index must answer every ID with its first entry, as
// the table read in place does.
TEST(DddLookups, LongTableOutOfOrderAnswersEachIdWithItsFirstEntry) {
  // Spread IDs given many times over; and a dense run across the top of the
  // ID range and back to 0, each ID once or twice.
  struct IdSet {
    const char *what;
    WORD (*id)(std::mt19937 &, int);
  } sets[] = {
      {"spread", [](std::mt19937 &rng, int) { return WORD(rng() % 400 * 163); }},
      {"dense over the top", [](std::mt19937 &, int i) { return WORD(0xFFFF - 350 + i % 500); }},
  };
  for (const IdSet &set : sets) {
    SCOPED_TRACE(set.what);
    std::string src;
    constexpr int kEntries = 700;
    for (int i = 1; i <= kEntries; ++i) src += "docitem " + std::to_string(i) + " { name = \"I\" value = word 1 }\n";
    Opened m(Model(src.c_str()));
    ASSERT_EQ(m.rc, DDD_OK);
    WORD count = 0;
    ASSERT_EQ(DFILE_GotoDataOffsetTable(&m.main, DDD_DOCITEM, &count), DDD_OK);
    ASSERT_EQ(count, kEntries);
    const DWORD table = m.main.cursor;
    Bytes img(m.main.image, m.main.image + m.main.size);
    std::mt19937 rng(11);
    std::vector<WORD> ids(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      ids[i] = set.id(rng, i);
      img[table + 7 * i + 1] = BYTE(ids[i]);
      img[table + 7 * i + 2] = BYTE(ids[i] >> 8);
    }
    const Bytes linked(m.linked.image, m.linked.image + m.linked.size);
    std::vector<int> firstOf(0x10000, -1);
    for (int i = kEntries - 1; i >= 0; --i) firstOf[ids[i]] = i;
    DDDFILE f = {}, l = {};
    ASSERT_EQ(ddd_OpenImage(img.data(), img.size(), linked.data(), linked.size(), &f, &l), DDD_OK);
    for (int round = 0; round < 3; ++round)
      for (unsigned want = 0; want <= 0xFFFF; ++want) {
        const int i = firstOf[want];
        BYTE location = 0;
        DWORD offset = 0;
        const WORD rc = DFILE_GotoDataOffsetByID(&f, DDD_DOCITEM, WORD(want), &location, &offset);
        if (i < 0) {
          EXPECT_EQ(rc, DDD_ERR_NOTFOUND) << want;
          continue;
        }
        const BYTE *e = img.data() + table + 7 * i;
        EXPECT_EQ(rc, DDD_OK) << want;
        EXPECT_EQ(offset, DWORD(e[3] | e[4] << 8 | e[5] << 16 | DWORD(e[6]) << 24)) << want;
        EXPECT_EQ(f.cursor, table + 7 * DWORD(i + 1)) << want;
      }
    ddd_CloseFile(&f, &l);
  }
}
