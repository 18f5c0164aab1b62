// Tray matching: tray-index conditions, paper size, orientation and paper
// type of what the printer reports, and the tray items they make.
#include <cstring>

#include "core/usrreg.h"
#include "tests/ui/uitest.h"
#include "ui/adc.h"

namespace {

// The tests feed hand-made settings, trays and papers to the tray-matching functions and compare
// the answers with tables of cases. They work from the bottom up: one condition, a list of
// conditions, the records that give a tray its index, then paper size, orientation and paper type,
// and the packed items that join these results. The last test gets its tray indexes from the
// sample's model file instead. A condition answers 1 for met, 0 for not met and -1 for an error; a
// tray index of 0 means that none was found.
AdcItem Word(WORD id, WORD v) { return AdcItem{id, 3, 2, v}; }
// The defaults, type 3 and size 2, match the items Word makes. The connector says how a condition
// joins the one after it.
TmCondition Cond(BYTE op, WORD id, LONG v, BYTE connector, WORD type = 3) {
  TmCondition c{};
  c.op = op;
  c.id = id;
  c.type = type;
  c.size = 2;
  c.hasValue = true;
  c.number = v;
  c.connector = connector;
  return c;
}

TEST(TrayMatch, ConditionOperatorsByType) {
  // The -3 is stored as 65533, so the type 2 case "-3 < -2" is met only if the 16 bits are read as
  // signed.
  const AdcItem items[] = {Word(1, 5), AdcItem{2, 2, 2, ULONG_PTR(uint16_t(-3))}, AdcItem{3, 1, 4, 1},
                           AdcItem{4, 8, 1, 7}, AdcItem{5, 3, 4, 5}};
  struct Case {
    TmCondition c;
    int want;
  } cases[] = {
      {Cond(1, 1, 5, 0), 1},  {Cond(2, 1, 5, 0), 0},  {Cond(3, 1, 6, 0), 1},  {Cond(4, 1, 5, 0), 1},
      {Cond(5, 1, 5, 0), 0},  {Cond(6, 1, 5, 0), 1},  {Cond(7, 1, 5, 0), 1},  {Cond(12, 1, 5, 0), 1},
      {Cond(0, 1, 5, 0), -1}, {Cond(9, 1, 5, 0), -1}, {Cond(13, 1, 5, 0), -1},
      {Cond(3, 2, -2, 0, 2), 1},  // signed: -3 < -2
      {Cond(1, 3, 1, 0, 1), 1},   {Cond(3, 3, 1, 0, 1), -1},  // booleans take only = and !=
      {Cond(5, 4, 6, 0, 8), 1},
      {Cond(1, 5, 5, 0), -1},     // a 16-bit type with a 4-byte item
      {Cond(1, 9, 5, 0), -1},     // a setting the query did not read
      {Cond(1, 1, 5, 0, 5), -1},  // another type than the item's
  };
  for (const Case &c : cases)
    EXPECT_EQ(local_CheckOptionCondition(c.c, items, std::size(items)), c.want)
        << int(c.c.op) << " on " << c.c.id;
  TmCondition none = Cond(1, 1, 5, 0);
  // Item 1 does equal 5, so the 0 shows that a condition without a value counts as not met, not as
  // an error.
  none.hasValue = false;
  EXPECT_EQ(local_CheckOptionCondition(none, items, std::size(items)), 0);
}

// Connector 0 joins with "and", 2 with "or", and 3 closes a group. A met group decides the list at
// once, while a failed one passes the turn to the next group. In "alternatives passed over" the
// first T(2) settles the whole "or" run, which reaches up to and includes F(0); T(3) is then
// tested and closes the group as met.
TEST(TrayMatch, ConditionListsWithGroupsAndAlternatives) {
  const AdcItem items[] = {Word(1, 1), Word(2, 2)};
  auto T = [](BYTE c) { return Cond(1, 1, 1, c); };  // met
  auto F = [](BYTE c) { return Cond(1, 1, 0, c); };  // not met
  struct Case {
    const char *name;
    std::vector<TmCondition> list;
    int want;
  } cases[] = {
      {"empty", {}, 1},
      {"one met", {T(0)}, 1},
      {"one not met", {F(0)}, 0},
      {"and, second fails", {T(0), F(0)}, 0},
      {"and, first fails", {F(0), T(0)}, 0},
      {"or, first met", {T(2), F(0)}, 1},
      {"or, second met", {F(2), T(0)}, 1},
      {"failed group, then a met one", {F(3), T(3)}, 1},
      {"met group ends the list", {T(3), F(0)}, 1},
      {"alternatives passed over", {T(2), F(2), F(0), T(3)}, 1},
      {"error", {Cond(1, 7, 1, 0)}, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(local_TrayIndexCheckConditionsOf(c.list, items, 2), c.want) << c.name;
}

TEST(TrayMatch, TrayIndexFromTheFirstRecordThatApplies) {
  const AdcItem items[] = {Word(0x1001, 1)};
  std::vector<TmIndexRecord> records(3);
  records[0].conditions = {Cond(1, 0x1001, 0, 0)};  // does not apply
  records[0].trays = {{1, 9}};
  records[1].conditions = {Cond(1, 0x1001, 1, 0)};
  records[1].trays = {{1, 2}, {2, 4}};
  records[2].trays = {{3, 5}};
  // Tray 1 skips the first record, whose condition wants 0 where the setting is 1, and takes 2
  // from the second. Tray 3 is not listed in the second record, so the search goes on to the
  // third, which has no conditions and therefore applies.
  EXPECT_EQ(local_GetTrayIndex(1, records, items, 1), 2);
  EXPECT_EQ(local_GetTrayIndex(3, records, items, 1), 5);
  EXPECT_EQ(local_GetTrayIndex(8, records, items, 1), 0);
  // An error stops the search for that tray.
  records.insert(records.begin(), TmIndexRecord{{Cond(1, 0x7777, 1, 0)}, {{3, 6}}});
  // Setting 0x7777 is absent, so the new first record gives -1. The result is 0, although the last
  // record would still give 5.
  EXPECT_EQ(local_GetTrayIndex(3, records, items, 1), 0);
}

class PaperSize : public ::testing::Test {
 protected:
  // Model sizes are in tenths of a millimetre and device sizes in thousandths: 297000 from the
  // device is 2970 here. Paper 262 has the same size as paper 1 but is not among the tray's
  // papers.
  std::vector<TmPaper> papers{{1, 2100, 2970}, {262, 2100, 2970}, {2, 2159, 2794}};
  TmTray tray{1, 900, 1480, 2159, 3556, {1, 2}, 1};
  std::vector<TmUserSize> users{{287, 1000, 1500}};
  WORD Code(LONG feed, LONG across, const TmTray &t, WORD *w = nullptr, WORD *l = nullptr) {
    WORD ww, ll;
    TmDeviceTray d{1, 1, feed, across, u""};
    WORD c = local_SearchPaperSizeId(d, t, papers, users, &ww, &ll);
    if (w) *w = ww;
    if (l) *l = ll;
    return c;
  }
};

TEST_F(PaperSize, ModelPaperUserSizeOrLimits) {
  WORD w, l;
  EXPECT_EQ(Code(297000, 210000, tray, &w, &l), 1);
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  TmTray other = tray;
  other.papers = {2};
  // The sides are given in the other order here, and 2100 by 2970 still fits limits of 900 to 2159
  // by 1480 to 3556.
  EXPECT_EQ(Code(210000, 297000, other), TM_PAPER_CUSTOM) << "not the tray's paper: within the limits";
  other.upperLength = 2900;
  EXPECT_EQ(Code(210000, 297000, other), TM_PAPER_UNKNOWN);
  // This size also lies within the tray's limits, so the user's sizes must be tried before the
  // custom answer.
  EXPECT_EQ(Code(101000, 151000, tray), 287) << "1 mm off in both";
  EXPECT_EQ(Code(101001, 150000, tray), TM_PAPER_CUSTOM) << "1.001 mm off";
  EXPECT_EQ(Code(-1, 210000, tray, &w, &l), TM_PAPER_UNKNOWN);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(Code(50000, 60000, tray), TM_PAPER_UNKNOWN) << "below the tray's smallest size";
}

// With direction 1 the longer side decides: feed above across gives 1, feed below gives 2, and the
// capability bit swaps the two. Equal sides give 2 with or without the bit. Direction 3 answers
// like a longer feed and direction 2 like a longer across.
TEST(TrayMatch, OrientationByDirectionAndCapability) {
  struct Case {
    LONG dir, feed, across;
    bool bit;
    WORD want;
  } cases[] = {{1, 100, 100, false, 2}, {1, 100, 100, true, 2}, {1, 200, 100, true, 2}, {1, 200, 100, false, 1},
               {1, 100, 200, false, 2}, {1, 100, 200, true, 1}, {3, 1, 1, true, 2},     {3, 1, 1, false, 1},
               {2, 1, 1, false, 2},     {2, 1, 1, true, 1},     {0, 1, 1, false, 1}};
  for (const Case &c : cases)
    EXPECT_EQ(tm_Orientation(TmDeviceTray{1, c.dir, c.feed, c.across, u""}, c.bit), c.want)
        << c.dir << " " << c.feed << " " << c.across << " " << c.bit;
}

TEST(TrayMatch, PaperTypeByNameAndCustomTypes) {
  std::vector<TmPaperType> types{{1, u"Plain"}, {13, u"User"}, {2, u"User(Heavy)"}};
  struct Case {
    std::u16string media;
    WORD want;
    std::u16string name;
  } cases[] = {{u"Plain", 1, u""},         {u"plain", TM_TYPE_UNKNOWN, u""}, {u"User(Glossy)", 13, u"Glossy"},
               {u"User()", 13, u""},       {u"User (Glossy)", TM_TYPE_UNKNOWN, u""},
               {u"User(broken", TM_TYPE_UNKNOWN, u""}, {u"Other", TM_TYPE_UNKNOWN, u""}};
  for (const Case &c : cases) {
    // The name starts as "x" so that a case expecting an empty name proves it was cleared, even
    // when the type is unknown.
    std::u16string name = u"x";
    EXPECT_EQ(local_SearchPaperTypeId(c.media, types, &name), c.want);
    EXPECT_EQ(name, c.name);
  }
}

TEST(TrayMatch, ItemsPackedSixSlotsPerDeviceTray) {
  std::vector<TmPaper> papers{{1, 2100, 2970}};
  std::vector<TmPaperType> types{{1, u"Plain"}, {14, u"Mine"}};
  // Model tray 1 at index 2; model tray 2 (no configuration row) at index 3.
  std::vector<TmTray> trays{{1, 900, 1480, 2159, 3556, {1}, 2}, {9, 0, 0, 0, 0, {}, 3}, {2, 0, 0, 0, 0, {}, 2}};
  // A device tray's first number is looked up among the model trays' indexes, their last field.
  // Two model trays have index 2, and the first of them, tray 1, is used.
  std::vector<TmDeviceTray> devices{{7, 1, 297000, 210000, u"Plain"},  // no model tray
                                    {2, 1, 297000, 210000, u"Mine(Card)"},
                                    {3, 1, 1, 1, u"Plain"}};            // a tray without configuration row
  std::vector<AdcItem> items;
  ASSERT_TRUE(local_SearchInputBinPapers(devices, trays, papers, types, {}, false, &items));
  // Three device trays with six slots each make 18, though one tray alone fills its slots.
  ASSERT_EQ(items.size(), 18u);
  WORD ids[5];
  ASSERT_TRUE(ioBinLib_GetInputBinConfig(1, ids));
  // The matched tray's items come first: size, width, length, orientation, type, name.
  EXPECT_EQ(items[0].id, ids[0]);
  EXPECT_EQ(items[0].value, 1u);
  EXPECT_EQ(items[1].id, ids[3]);
  EXPECT_EQ(items[1].value, 2100u);
  EXPECT_EQ(items[2].id, ids[4]);
  EXPECT_EQ(items[2].value, 2970u);
  EXPECT_EQ(items[3].id, ids[1]);
  EXPECT_EQ(items[3].value, 1u);
  EXPECT_EQ(items[4].id, ids[2]);
  EXPECT_EQ(items[4].value, 14u);
  EXPECT_EQ(items[5].id, 6402);
  EXPECT_EQ(items[5].type, 6);
  // Four letters and the terminating zero, two bytes each; the value itself is a pointer to them.
  EXPECT_EQ(items[5].size, 10u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(items[5].value)), u"Card");
  for (size_t i = 6; i < items.size(); ++i) EXPECT_EQ(items[i].id, 0) << i;
  tm_FreeItems(&items);
}

// The sample's trays and tray indexes read from its model file.
class TrayModel : public uitest::UiTest {};

TEST_F(TrayModel, SampleTraysTakeTheirIndexFromTheInstalledOptions) {
  PFINFO f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  for (WORD unit : {0, 1}) {
    const AdcItem sheet[] = {AdcItem{0x1001, 1, 4, unit}};
    std::vector<TmPaper> papers;
    std::vector<TmPaperType> types;
    std::vector<TmTray> trays;
    ASSERT_TRUE(tm_ReadModel(f, sheet, 1, &papers, &types, &trays));
    EXPECT_EQ(papers.size(), 5u);
    ASSERT_EQ(types.size(), 8u);  // three and the user's own five, 13 to 17
    EXPECT_EQ(types[3].id, 13);
    EXPECT_EQ(types[7].id, 17);
    ASSERT_EQ(trays.size(), 3u);
    EXPECT_EQ(trays[0].index, 2);
    EXPECT_EQ(trays[1].index, 4);
    EXPECT_EQ(trays[2].index, unit ? 5 : 0) << "the third tray only with the unit installed";
  }
  // Without the setting the conditions test, no tray has an index.
  std::vector<TmPaper> papers;
  std::vector<TmPaperType> types;
  std::vector<TmTray> trays;
  // Each condition on the absent setting is an error, so even the first two trays lose the index
  // they had with the unit at 0 and at 1.
  ASSERT_TRUE(tm_ReadModel(f, nullptr, 0, &papers, &types, &trays));
  for (const TmTray &t : trays) EXPECT_EQ(t.index, 0);
  cddd_Close(f);
}

}  // namespace
