// The TrueType substitution table: the model's defaults, editing, finding,
// storing and damaged stored tables.
#include <string.h>

#include "core/prndata.h"
#include "core/ttsub.h"
#include "tests/core/usertest.h"

namespace {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// The pairs of a table, walked independently of the code under test.
Pairs pairsOf(const WCHAR *t) {
  // A table is a run of face and device names, each with its NUL, closed by an empty face. The
  // walk has no length limit, so it may only be given tables that are properly closed.
  Pairs out;
  while (*t) {
    std::u16string f(t);
    t += f.size() + 1;
    std::u16string d(t);
    t += d.size() + 1;
    out.emplace_back(f, d);
  }
  return out;
}

// Builds the stored form: {"A", "B"} becomes A, NUL, B, NUL and the closing NUL, five characters
// or 10 bytes. No pairs at all give just the 2 closing bytes.
std::vector<BYTE> bytesOf(const Pairs &pairs) {
  std::u16string s;
  for (auto &p : pairs) s += p.first + u'\0' + p.second + u'\0';
  s += u'\0';
  std::vector<BYTE> b(s.size() * 2);
  memcpy(b.data(), s.data(), b.size());
  return b;
}

// The order counts, as the comparisons with this list are made pair by pair.
const Pairs kModel = {{u"Arial", u"Orvu Sans"}, {u"Helvetica", u"Orvu Sans"}, {u"Courier New", u"Orvu Mono"}};

class SubstTable : public usertest::PrinterTest {
 protected:
  // Writes the bytes as they are, so that malformed tables can be stored too.
  void store(const std::vector<BYTE> &b) {
    ASSERT_TRUE(kvSavePrinterDataToRegistry(printer_, b.data(), DWORD(b.size()), PRNREG_FONTSUBTABLE));
  }
};

TEST_F(SubstTable, DefaultFromTheModelAndUpgradeStoresIt) {
  ASSERT_TRUE(OpenPrinterModel());
  TrueTypeSubstTable *d = ttsb_DefaultTrueTypeSubstTable(model_);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(pairsOf(d), kModel);
  EXPECT_EQ(ttsb_TrueTypeSubstTableSize(d, TTSB_MAX_BYTES), bytesOf(kModel).size());
  ttsb_FreeTrueTypeSubstTable(d);

  // Nothing is stored yet: this variant says so with null, while the next one falls back to the
  // model. That difference shows below that the upgrade really stored the table.
  EXPECT_EQ(ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer_), nullptr);
  TrueTypeSubstTable *c = ttsb_CurrentTrueTypeSubstTable(printer_);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pairsOf(c), kModel);
  ttsb_FreeTrueTypeSubstTable(c);

  ASSERT_TRUE(UpgradeTrueTypeSubstTable(printer_, model_));
  TrueTypeSubstTable *s = ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pairsOf(s), kModel);
  ttsb_FreeTrueTypeSubstTable(s);
  ttsb_FreeTrueTypeSubstTable(nullptr);
}

TEST_F(SubstTable, ModifyReplacesRemovesAndAppends) {
  std::vector<BYTE> b = bytesOf(kModel);
  // Each case starts again from this same table, since a modification returns a new one that the
  // caller must free.
  auto *t = reinterpret_cast<const TrueTypeSubstTable *>(b.data());
  struct Case {
    const char16_t *face, *device;
    // The expected lists fix the order as well: a replaced pair keeps its place, a new one goes to
    // the end, and removing an unknown face gives an equal copy.
    Pairs want;
  } cases[] = {
      {u"Helvetica", u"Orvu Mono", {kModel[0], {u"Helvetica", u"Orvu Mono"}, kModel[2]}},
      {u"Helvetica", nullptr, {kModel[0], kModel[2]}},
      {u"Times", u"Orvu Serif", {kModel[0], kModel[1], kModel[2], {u"Times", u"Orvu Serif"}}},
      {u"Times", nullptr, kModel},
      {u"arial", nullptr, kModel},  // faces compare exactly
  };
  for (const Case &c : cases) {
    TrueTypeSubstTable *m = ttsb_ModifyTrueTypeSubstTable(t, c.face, c.device);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(pairsOf(m), c.want);
    ttsb_FreeTrueTypeSubstTable(m);
  }
  // Removing the only pair leaves a valid empty table of 2 bytes, not null.
  std::vector<BYTE> one = bytesOf({{u"A", u"B"}});
  TrueTypeSubstTable *empty =
      ttsb_ModifyTrueTypeSubstTable(reinterpret_cast<const TrueTypeSubstTable *>(one.data()), u"A", nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(ttsb_TrueTypeSubstTableSize(empty, TTSB_MAX_BYTES), 2u);
  ttsb_FreeTrueTypeSubstTable(empty);

  EXPECT_EQ(std::u16string(ttsb_FindTrueTypeSubstTable(t, u"Courier New")), u"Orvu Mono");
  EXPECT_EQ(ttsb_FindTrueTypeSubstTable(t, u"Courier"), nullptr);
  EXPECT_EQ(ttsb_FindTrueTypeSubstTable(t, u"Orvu Sans"), nullptr) << "device names are no faces";
}

TEST_F(SubstTable, SixteenBitSizesDoNotWrap) {
  std::u16string longName(16000, u'x');
  Pairs big = {{longName + u"1", longName}};
  std::vector<BYTE> b = bytesOf(big);  // 64,006 bytes
  auto *t = reinterpret_cast<const TrueTypeSubstTable *>(b.data());
  // The new pair needs 801 + 2 = 803 characters, or 1,606 bytes, which takes the table to 65,614
  // bytes. A 16-bit size would wrap to 78 and the buffer would be far too small, so the call must
  // return null.
  EXPECT_EQ(ttsb_ModifyTrueTypeSubstTable(t, (std::u16string(800, u'y')).c_str(), u"z"), nullptr);
  // A pair of 8 bytes still fits below 65,536, so it is the size of the sum that is refused and
  // not the large table itself.
  TrueTypeSubstTable *ok = ttsb_ModifyTrueTypeSubstTable(t, u"y", u"z");
  ASSERT_NE(ok, nullptr);
  ttsb_FreeTrueTypeSubstTable(ok);
}

TEST_F(SubstTable, StoredTablesAreUsedOnlyWhenWellFormed) {
  // Only the closing empty name. It counts as a stored choice of no substitutions, so the model's
  // defaults must not replace it.
  store({0, 0});
  TrueTypeSubstTable *s = ttsb_CurrentTrueTypeSubstTable(printer_);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(pairsOf(s).empty()) << "a stored table without pairs stands";
  ttsb_FreeTrueTypeSubstTable(s);

  std::vector<BYTE> good = bytesOf({{u"Arial", u"Dev"}});
  // The good table has 22 bytes. This one has 23, which is no whole number of characters; the next
  // has 20 and ends after the device name.
  std::vector<BYTE> odd = good;
  odd.push_back(0);
  std::vector<BYTE> open = good;
  open.resize(open.size() - 2);  // no closing empty name
  // Face "A" with an empty device name: the closing empty name must follow.
  std::vector<BYTE> halfPair = {'A', 0, 0, 0, 0, 0, 0, 0};
  // Ends in a NUL character, but its 70,000 bytes are more than a 16-bit size can express.
  std::vector<BYTE> huge(70000, 'a');
  huge[69998] = huge[69999] = 0;
  for (const auto *bad : {&odd, &open, &huge}) {
    store(*bad);
    // Both readers are asked: one must report the bad table as absent, the other must then fall
    // back to the model.
    EXPECT_EQ(ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer_), nullptr) << bad->size();
    TrueTypeSubstTable *c = ttsb_CurrentTrueTypeSubstTable(printer_);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pairsOf(c), kModel) << "the model's defaults";
    ttsb_FreeTrueTypeSubstTable(c);
  }
  // The empty device name at bytes 4 and 5 must not be taken for the end of the table, which is at
  // bytes 6 and 7. Limits of 6 and 7 cut that last character off or in half, so the size is 0.
  EXPECT_EQ(ttsb_TrueTypeSubstTableSize(halfPair.data(), DWORD(halfPair.size())), 8u);
  EXPECT_EQ(ttsb_TrueTypeSubstTableSize(halfPair.data(), 6), 0u);
  EXPECT_EQ(ttsb_TrueTypeSubstTableSize(halfPair.data(), 7), 0u);
}

}  // namespace
