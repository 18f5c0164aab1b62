// Select-item records from constant list descriptions, and the fillers of
// each selection method.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "core/selitem.h"
#include "tests/support/hosttest.h"
#include "win/winbase.h"

namespace {

// Fixture that feeds hand-written descriptions through the same two steps a real table row takes.
// row_ points to desc_, desc_ to rec_ and rec_ to the caller's description, so the three live in
// the fixture and the next build() overwrites them. The description itself must stay alive for the
// length of the call.
class ConstantLists : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    res_ = LoadLibraryExW(u"orvuselt.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(res_, nullptr);
  }
  void TearDown() override {
    // googletest runs TearDown even after a failed ASSERT in SetUp, so res_ can still be null
    // here.
    if (res_) FreeLibrary(res_);
    HostTest::TearDown();
  }
  // A record of the description through a descriptor row of its own; none
  // when either step refuses it.
  SELECT_ITEM_INFO *build(const CDM_SELECT_LIST_DESC &d) {
    rec_ = CdmConstRecord{CDM_DESC_LISTINFO | CDM_DESC_LIST, d.type, -1, 0, &d};
    desc_ = CdmDescriptor{&rec_, CDM_CB_NONE, CDM_DESC_LISTINFO | CDM_DESC_LIST, 0};
    row_ = CdmDmDataFuncRow{0x0123, &desc_};
    // The record starts zeroed because a refusal at either step hands it, perhaps partly filled,
    // to cdmSelectInfoFree.
    auto *info = static_cast<SELECT_ITEM_INFO *>(calloc(1, sizeof(SELECT_ITEM_INFO)));
    // The head comes first and the choices second; when the head is refused, the short circuit
    // skips the second step.
    if (!cdmCreateSelectItemInfoData(nullptr, 0x0123, nullptr, info, &row_, res_, nullptr) ||
        !cdmInitSelectItemDataTblFromRow(nullptr, &row_, info, res_, nullptr)) {
      EXPECT_EQ(cdmSelectInfoFree(info), 1);
      return nullptr;
    }
    return info;
  }
  HMODULE res_ = nullptr;
  CdmConstRecord rec_{};
  CdmDescriptor desc_{};
  CdmDmDataFuncRow row_{};
};

// All bits set serves as the marker. It differs from the sign-extended -20 in the range below,
// whose low byte is 0xEC.
constexpr ULONG_PTR kNoValue = ~ULONG_PTR(0);

// The switch row gives neither count nor values and still yields two choices, 1 and then 0. In the
// resource row 910 names the title, while 900 names the first choice and the following ids the
// next ones, so three levels read Low, Medium and High.
TEST_F(ConstantLists, EachMethodGivesItsChoices) {
  static const ULONG_PTR levels[] = {3, 5, 7};
  // -20 is sign-extended to the full pointer width here. The SHORT row expects WORD(-20), which is
  // 65516, so the stored value keeps 16 bits and the upper ones are gone.
  static const ULONG_PTR range[] = {ULONG_PTR(-20), 20, 5};
  static const LPCWSTR given[] = {u"Off", nullptr, u"On"};
  struct Case {
    const char *what;
    CDM_SELECT_LIST_DESC desc;
    const char16_t *title;
    // Its length is also the expected number of choices, which can exceed the count in the
    // description: the input row gives 2 and expects 3.
    std::vector<ULONG_PTR> values;  // kNoValue: the choice has none
    std::vector<const char16_t *> names;
  } cases[] = {
      {"switch stores 1 and 0", {SELMETHOD_BOOL, DDM_TYPE_FLAG, -1, 0, nullptr, -1, nullptr}, nullptr, {1, 0},
       {nullptr, nullptr}},
      {"list named by resource strings", {SELMETHOD_LIST, DDM_TYPE_WORD, 910, 3, levels, 900, nullptr},
       u"Toner Density", {3, 5, 7}, {u"Low", u"Medium", u"High"}},
      {"list with given names", {SELMETHOD_LIST, DDM_TYPE_BYTE, -1, 3, levels, -1, given}, nullptr, {3, 5, 7},
       {u"Off", nullptr, u"On"}},
      {"one entry", {SELMETHOD_ONE, DDM_TYPE_WORD, -1, 1, levels, -1, nullptr}, nullptr, {3}, {nullptr}},
      {"range keeps the sign", {SELMETHOD_MAXMIN, DDM_TYPE_SHORT, -1, 3, range, -1, nullptr}, nullptr,
       {WORD(-20), 20, 5}, {nullptr, nullptr, nullptr}},
      {"input range, third without value", {SELMETHOD_INPUT, DDM_TYPE_LONG, -1, 2, levels, -1, nullptr}, nullptr,
       {3, 5, kNoValue}, {nullptr, nullptr, nullptr}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SELECT_ITEM_INFO *s = build(c.desc);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cdmGetSelMethod(s), c.desc.method);
    // Fatal on a mismatch, because the loop below reads through the returned pointers without a
    // null check.
    ASSERT_EQ(cdmGetSelectItemNum(s), LONG(c.values.size()));
    if (c.title) {
      EXPECT_EQ(std::u16string(cdmGetSelectFuncName(s)), c.title);
    } else {
      EXPECT_EQ(cdmGetSelectFuncName(s), nullptr);
    }
    for (size_t i = 0; i < c.values.size(); ++i) {
      const SELECT_ITEM_DATA *d = cdmGetSelectItemData(s, LONG(i));
      EXPECT_EQ(d->hasValue, c.values[i] != kNoValue) << i;
      if (c.values[i] != kNoValue) {
        EXPECT_EQ(d->value, c.values[i]) << i;
      }
      if (c.names[i]) {
        EXPECT_EQ(std::u16string(d->name), c.names[i]) << i;
      } else {
        EXPECT_EQ(d->name, nullptr) << i;
      }
    }
    cdmSelectInfoFree(s);
  }
}

// The rows each spoil one thing: the method number, the count, the value pointer, the three values
// a range needs, or a string id. 4321 is used once as title and once as first choice name, so a
// failed lookup is refused in both places.
TEST_F(ConstantLists, IncompleteDescriptionsAreRefused) {
  static const ULONG_PTR two[] = {1, 2};
  struct Case {
    const char *what;
    CDM_SELECT_LIST_DESC desc;
  } cases[] = {
      {"unknown method", {5, DDM_TYPE_WORD, -1, 2, two, -1, nullptr}},
      {"empty list", {SELMETHOD_LIST, DDM_TYPE_WORD, -1, 0, two, -1, nullptr}},
      {"list without values", {SELMETHOD_LIST, DDM_TYPE_WORD, -1, 2, nullptr, -1, nullptr}},
      {"range of two values", {SELMETHOD_MAXMIN, DDM_TYPE_WORD, -1, 2, two, -1, nullptr}},
      {"missing record name", {SELMETHOD_BOOL, DDM_TYPE_FLAG, 4321, 0, nullptr, -1, nullptr}},
      {"missing choice name", {SELMETHOD_LIST, DDM_TYPE_WORD, -1, 2, two, 4321, nullptr}},
  };
  // A refused build has already released its record and checked the result of that, so nothing is
  // left to free.
  for (const Case &c : cases) EXPECT_EQ(build(c.desc), nullptr) << c.what;
}

TEST_F(ConstantLists, StringValuesAreOwnCopiesAndNamesAreCut) {
  // A writable array, so that the source can be changed after the record is built.
  WCHAR text[] = u"duplex";
  const ULONG_PTR values[] = {reinterpret_cast<ULONG_PTR>(text)};
  SELECT_ITEM_INFO *s = build({SELMETHOD_LIST, DDM_TYPE_STRING, 911, 1, values, -1, nullptr});
  ASSERT_NE(s, nullptr);
  // Had the record kept the caller's pointer, the value would now read "Xuplex".
  text[0] = u'X';
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(cdmGetSelectItemData(s, 0)->value)), u"duplex");
  std::u16string title = cdmGetSelectFuncName(s);
  // 128 is the length without the terminator; string 911 is longer than that and is cut, not
  // refused.
  EXPECT_EQ(title.size(), 128u);
  EXPECT_EQ(title.substr(0, 14), u"A name longer ");
  cdmSelectInfoFree(s);
}

// The fillers write only the choice their frame names, and one record keeps
// one kind of value so that freeing it frees what it owns.
TEST_F(ConstantLists, FillersStayInsideTheirRecord) {
  // The record and its choices sit on the stack, so cdmSelectInfoFree is not used here and the
  // test frees the strings itself at the end.
  SELECT_ITEM_INFO info{};
  CDM_SELECT_FRAME frame{&info, 0, res_};
  EXPECT_EQ(cdmSetParamSelectItemInfoData(SELMETHOD_LIST, 0, -1, &frame), 0) << "no choices";
  EXPECT_EQ(cdmSetParamSelectItemInfoData(SELMETHOD_LIST, 2, -1, &frame), 1);
  // The count is 2 by now but items is still null, so a filler that checked the index alone would
  // write through a null pointer.
  EXPECT_EQ(cdmSetParamSelectItemListData(DDM_TYPE_WORD, 1, -1, u"a", &frame), 0) << "choices not made yet";
  SELECT_ITEM_DATA items[2] = {};
  info.items = items;
  // Accepting 3 would let index 2 pass the range check and write beyond the two choices in place.
  EXPECT_EQ(cdmSetParamSelectItemInfoData(SELMETHOD_LIST, 3, -1, &frame), 0) << "count of the choices made";
  // With two choices the valid indexes are 0 and 1; 2 is the first one past the end, and -1 below
  // covers the other side.
  frame.index = 2;
  EXPECT_EQ(cdmSetParamSelectItemListData(DDM_TYPE_WORD, 1, -1, u"a", &frame), 0);
  frame.index = -1;
  EXPECT_EQ(cdmSetParamSelectItemBoolData(DDM_TYPE_FLAG, 1, 0, &frame), 0);
  EXPECT_EQ(cdmSetParamSelectItemListData(DDM_TYPE_WORD, 1, -1, u"a", nullptr), 0);

  frame.index = 0;
  // Without a given name, string 900 supplies it. This first fill also settles that the record
  // holds strings.
  ASSERT_EQ(cdmSetParamSelectItemListData(DDM_TYPE_STRING, reinterpret_cast<ULONG_PTR>(u"one"), 900, nullptr, &frame), 1);
  EXPECT_EQ(std::u16string(items[0].name), u"Low");
  frame.index = 1;
  EXPECT_EQ(cdmSetParamSelectItemListData(DDM_TYPE_WORD, 7, -1, u"b", &frame), 0) << "a number beside a string";
  ASSERT_EQ(cdmSetParamSelectItemListData(DDM_TYPE_STRING, reinterpret_cast<ULONG_PTR>(u"two"), -1, u"b", &frame), 1);
  frame.index = 0;
  // Filling a choice again with the same kind of value is allowed. The loop at the end frees just
  // the final strings, so the earlier "Low" and "one" are the filler's to release.
  ASSERT_EQ(cdmSetParamSelectItemListData(DDM_TYPE_STRING, reinterpret_cast<ULONG_PTR>(u"uno"), 902, nullptr, &frame), 1)
      << "a choice filled again";
  EXPECT_EQ(std::u16string(items[0].name), u"High");
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(items[0].value)), u"uno");
  for (SELECT_ITEM_DATA &d : items) {
    free(d.name);
    free(reinterpret_cast<void *>(d.value));
  }
}

// The list filler's name buffer belongs to its call: records built at once
// on several threads keep their own names.
TEST_F(ConstantLists, RecordsBuiltOnSeveralThreads) {
  // The description, its row and the resource module are shared by the threads and only read; the
  // record is made anew in each round.
  static const ULONG_PTR levels[] = {3, 5, 7};
  static const CDM_SELECT_LIST_DESC desc{SELMETHOD_LIST, DDM_TYPE_WORD, -1, 3, levels, 900, nullptr};
  static const CdmConstRecord rec{CDM_DESC_LISTINFO | CDM_DESC_LIST, DDM_TYPE_WORD, -1, 0, &desc};
  static const CdmDescriptor d{&rec, CDM_CB_NONE, CDM_DESC_LISTINFO | CDM_DESC_LIST, 0};
  static const CdmDmDataFuncRow row{0x0123, &d};
  // One int per thread, so the threads write to separate objects and need no lock. A vector of
  // bool would pack the flags together and lose that.
  std::vector<int> bad(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < 200; ++n) {
        SELECT_ITEM_INFO *s = static_cast<SELECT_ITEM_INFO *>(calloc(1, sizeof(SELECT_ITEM_INFO)));
        // Results are gathered in a plain bool and counted, leaving the one assertion to the main
        // thread after the joins.
        bool ok = cdmCreateSelectItemInfoData(nullptr, 0x0123, nullptr, s, &row, res_, nullptr) &&
                  cdmInitSelectItemDataTblFromRow(nullptr, &row, s, res_, nullptr);
        const char16_t *want[] = {u"Low", u"Medium", u"High"};
        // The loop ends at the first mismatch, so a record adds at most 1 to its thread's count
        // and a slot can reach 200 at most.
        for (LONG i = 0; ok && i < 3; ++i)
          ok = std::u16string(cdmGetSelectItemName(s, i)) == want[i] && cdmGetSelectItemData(s, i)->value == levels[i];
        if (!ok) ++bad[t];
        cdmSelectInfoFree(s);
      }
    });
  // The counts may be read only after the joins, which order the threads' writes before the
  // comparison.
  for (auto &th : threads) th.join();
  EXPECT_EQ(bad, std::vector<int>(8, 0));
}

}  // namespace
