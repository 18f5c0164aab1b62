// The item array: creation, growth up to its 16-bit limit, checked slots.
#include "render/xl/varray.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The zeroed array lets the destructor dispose even when creation was refused or an ASSERT left
// the test early.
struct ArrayGuard {
  VariableArray a{};
  ~ArrayGuard() { variableArray_dispose(&a); }
};

TEST(VariableArray, CreateRefusesEmptyShapesAndLeavesAnEmptyArray) {
  struct {
    WORD size, count;
    int result;
  } rows[] = {{0, 5, -1}, {4, 0, -1}, {4, 5, 0}};
  for (auto r : rows) {
    ArrayGuard g;
    g.a.capacity = 7;  // left-overs are not trusted
    EXPECT_EQ(variableArray_create(&g.a, r.size, r.count), r.result);
    EXPECT_EQ(variableArray_getArrayNum(&g.a), r.result ? 0 : r.count);
    EXPECT_EQ(variableArray_getBlockSize(&g.a), r.result ? 0 : r.size);
    // The step takes the initial count, so a later growth adds that many slots again.
    EXPECT_EQ(g.a.step, r.result ? 0 : r.count);
    EXPECT_EQ(g.a.data == nullptr, r.result != 0);
  }
  EXPECT_EQ(variableArray_create(nullptr, 1, 1), -1);
  EXPECT_EQ(variableArray_getArrayNum(nullptr), 0);
  EXPECT_EQ(variableArray_getBlockSize(nullptr), 0);
}

TEST(VariableArray, GrowsByItsStepAndKeepsItsItems) {
  ArrayGuard g;
  ASSERT_EQ(variableArray_create(&g.a, 36, 80), 0);
  BYTE item[36];
  for (DWORD i = 0; i < 80; ++i) {
    std::memset(item, int(i + 1), sizeof item);
    ASSERT_EQ(variableArray_setItem(&g.a, i, item), 0);
  }
  // setItem never grows the array by itself; the caller has to expand first and then write.
  EXPECT_EQ(variableArray_setItem(&g.a, 80, item), -1);  // the 81st needs growth
  ASSERT_EQ(variableArray_expand(&g.a), 0);
  EXPECT_EQ(variableArray_getArrayNum(&g.a), 160);
  for (DWORD i = 0; i < 80; ++i) {
    ASSERT_EQ(variableArray_getItem(&g.a, i, item), 0);
    // The first and last byte are both checked, so a wrong item stride shows up. The pattern i + 1
    // is never 0 here, which keeps old items apart from zero-filled slots.
    EXPECT_EQ(item[0], BYTE(i + 1));
    EXPECT_EQ(item[35], BYTE(i + 1));
  }
  ASSERT_EQ(variableArray_getItem(&g.a, 159, item), 0);
  EXPECT_EQ(item[0], 0);  // new slots are zero-filled
}

// 65,520 + 80 would wrap a 16-bit capacity to 64 and shrink the block.
TEST(VariableArray, GrowthStopsAtTheSixteenBitLimit) {
  struct {
    WORD step;  // also the initial count
    DWORD growths;  // that still fit
  } rows[] = {{80, 818}, {0xFFFF, 0}, {0x8000, 0}, {0x7FFF, 1}};
  for (auto r : rows) {
    ArrayGuard g;
    // Items of one byte keep the block below 64 KB while the slot count runs up to the limit. For
    // step 0x7FFF one growth gives 65,534; a second would need 98,301.
    ASSERT_EQ(variableArray_create(&g.a, 1, r.step), 0);
    for (DWORD i = 0; i < r.growths; ++i) ASSERT_EQ(variableArray_expand(&g.a), 0) << i;
    WORD before = g.a.capacity;
    BYTE* data = g.a.data;
    EXPECT_EQ(variableArray_expand(&g.a), -1) << r.step;
    // A refused growth must leave the array usable as it was, with the same capacity and the same
    // block.
    EXPECT_EQ(g.a.capacity, before);
    EXPECT_EQ(g.a.data, data);
    // The last slot is still there and the one past it is refused.
    EXPECT_EQ(variableArray_setFillData(&g.a, before - 1u, 0xEE), 0);
    EXPECT_EQ(variableArray_setFillData(&g.a, before, 0xEE), -1);
  }
}

TEST(VariableArray, SlotsOutsideTheArrayAreRefused) {
  ArrayGuard g;
  BYTE item[4] = {1, 2, 3, 4}, back[4] = {};
  EXPECT_EQ(variableArray_setItem(&g.a, 0, item), -1);  // empty array
  ASSERT_EQ(variableArray_create(&g.a, 4, 2), 0);
  EXPECT_EQ(variableArray_setItem(&g.a, 2, item), -1);
  EXPECT_EQ(variableArray_getItem(&g.a, 2, back), -1);
  EXPECT_EQ(variableArray_setFillData(&g.a, 2, 0), -1);
  EXPECT_EQ(variableArray_setItem(&g.a, 1, nullptr), -1);
  ASSERT_EQ(variableArray_setItem(&g.a, 1, item), 0);
  ASSERT_EQ(variableArray_setFillData(&g.a, 1, 9), 0);
  ASSERT_EQ(variableArray_getItem(&g.a, 1, back), 0);
  // Byte 3 held 4 before the fill, so 9 shows that the fill reaches the end of the slot.
  EXPECT_EQ(back[3], 9);
  EXPECT_EQ(variableArray_expand(nullptr), -1);
  // The guard disposes once more after this, so a second dispose of an emptied array must do no
  // harm.
  EXPECT_EQ(variableArray_dispose(&g.a), 0);
  EXPECT_EQ(g.a.capacity, 0);
  EXPECT_EQ(g.a.data, nullptr);
}

}  // namespace
