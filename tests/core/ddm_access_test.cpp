// Binding of the settings DLL by string 32766 and the helpers over it.
#include <gtest/gtest.h>

#include <vector>

#include "ddm_access.h"
#include "tests/support/hosttest.h"
#include "win/winbase.h"

namespace {

// Loads a stand-in deliverable and binds the settings DLL through it.
class Binding : public hosttest::HostTest {
 protected:
  // An ASSERT here ends only this helper: when the module does not load, bound_ stays false and
  // TearDown ends no attach. An attach that answers 0 still sets bound_, so it too is paired with
  // ddm_AccessEnd.
  void bind(const char16_t *module, int expect) {
    inst_ = LoadLibraryW(module);
    ASSERT_NE(inst_, nullptr);
    EXPECT_EQ(ddm_AccessInit(inst_), expect);
    bound_ = true;
  }
  // The binding ends while the module it was made through is still loaded, and the base class is
  // torn down last.
  void TearDown() override {
    if (bound_) ddm_AccessEnd();
    if (inst_) FreeLibrary(inst_);
    HostTest::TearDown();
  }
  HMODULE inst_ = nullptr;
  bool bound_ = false;
};

// Starts each test with the DLL bound and with two zero-filled settings blocks, a and b, that
// share one printer-data block. The comparisons depend on the zeros: a setting not written yet is
// equal in both blocks.
class Settings : public Binding {
 protected:
  void SetUp() override {
    Binding::SetUp();
    bind(u"ddmtest_bound.dll", 1);
  }
  // Passes the address of a 32-bit copy whatever the size, so a size of 1 or 2 relies on the low
  // bytes coming first, as on a little-endian machine. The block comes before the ID here, the
  // other way round from ddm_SetValue.
  WORD set(void *dm, DdmID id, WORD type, DWORD size, uint32_t v) { return ddm_SetValue(id, dm, pd.data(), type, size, &v); }
  std::vector<BYTE> a = std::vector<BYTE>(VRD_FULL_SIZE), b = std::vector<BYTE>(VRD_FULL_SIZE),
                    pd = std::vector<BYTE>(DDM_PRINTERDATA_SIZE);
};

// The failed load is remembered: the second ddm_AccessInit answers 1, yet reads and writes still
// answer 16. Two attaches need two ends, one at the close of this test and one in TearDown.
TEST_F(Binding, MissingDllAnswers16AndIsNotRetried) {
  bind(u"ddmtest_nodll.dll", 0);
  WORD t;
  DWORD s;
  ULONG_PTR v;
  std::vector<BYTE> dm(VRD_FULL_SIZE);
  EXPECT_EQ(ddm_GetValue(0x000C, dm.data(), nullptr, &t, &s, &v), 16);
  EXPECT_EQ(ddm_SetValue(0x000C, dm.data(), nullptr, 2, 2, &v), 16);
  EXPECT_EQ(ddm_AccessInit(inst_), 1) << "a later attach finds the first one's work done";
  EXPECT_EQ(ddm_GetValue(0x000C, dm.data(), nullptr, &t, &s, &v), 16);
  ddm_AccessEnd();
}

TEST_F(Binding, MissingEntryPointAnswers16) {
  bind(u"ddmtest_half.dll", 1);
  WORD t;
  DWORD s;
  ULONG_PTR v;
  EXPECT_EQ(ddm_GetValue(0x000C, nullptr, nullptr, &t, &s, &v), 0x55);
  EXPECT_EQ(ddm_SetValue(0x000C, nullptr, nullptr, 2, 2, &v), 16);
}

TEST_F(Binding, WithoutInstanceFails) {
  EXPECT_EQ(ddm_AccessInit(nullptr), 0);
  // Set by hand because bind() is not used here; TearDown then ends the failed attach as well.
  bound_ = true;
}

// Attaches are counted. After two attaches and one end, reads still answer 0; after the second end
// they answer 16. The extra end must not push the count below zero, or the attach after it would
// not bind again.
TEST_F(Binding, LastDetachUnloadsAndNextAttachLoadsAgain) {
  bind(u"ddmtest_bound.dll", 1);
  EXPECT_EQ(ddm_AccessInit(inst_), 1);
  ddm_AccessEnd();
  std::vector<BYTE> dm(VRD_FULL_SIZE);
  WORD t;
  DWORD s;
  ULONG_PTR v;
  EXPECT_EQ(ddm_GetValue(0x000C, dm.data(), nullptr, &t, &s, &v), 0) << "one attach is still open";
  ddm_AccessEnd();
  bound_ = false;
  EXPECT_EQ(ddm_GetValue(0x000C, dm.data(), nullptr, &t, &s, &v), 16);
  ddm_AccessEnd();  // unmatched: no effect
  EXPECT_EQ(ddm_AccessInit(inst_), 1);
  bound_ = true;
  EXPECT_EQ(ddm_GetValue(0x000C, dm.data(), nullptr, &t, &s, &v), 0);
}

TEST_F(Settings, StringsComeBackAsAddressesInTheirBlock) {
  const char16_t name[] = u"Box";
  EXPECT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x0703, 6, reinterpret_cast<LONG_PTR>(name)), 0);
  WORD t;
  DWORD s;
  ULONG_PTR v;
  ASSERT_EQ(ddm_GetValue(0x0703, a.data(), pd.data(), &t, &s, &v), 0);
  // The value is an address inside the caller's block, not a copy, so it is good only as long as
  // that block lives. The size counts bytes with the NUL: three letters and the NUL make 8.
  EXPECT_EQ(v, reinterpret_cast<ULONG_PTR>(a.data() + 1532 + 4));
  EXPECT_EQ(s, sizeof name);
  EXPECT_EQ(ctl_GetDDMValue(a.data(), pd.data(), 0x0703, 6), static_cast<LONG_PTR>(v));
  EXPECT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x1401, 6, reinterpret_cast<LONG_PTR>(u"Owner")), 0);
  ASSERT_EQ(ddm_GetValue(0x1401, a.data(), pd.data(), &t, &s, &v), 0);
  // This string lies in the printer data instead: the ID decides which of the two blocks holds the
  // text.
  EXPECT_EQ(v, reinterpret_cast<ULONG_PTR>(pd.data() + 18));
}

// The type given to a read must fit the size the setting reports, or the answer is 0. Setting
// 0x0108 is written as type 8 but reports 2 bytes, so type 3 reads the stored 2 and type 8 reads
// 0.
TEST_F(Settings, TypedWrappersCheckSizesAndReportCodes) {
  EXPECT_EQ(ctl_SetDDMValue(nullptr, pd.data(), 0x0108, 8, 2), -1);
  EXPECT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x0108, 8, 2), 0);
  EXPECT_EQ(ctl_GetDDMValue(a.data(), pd.data(), 0x0108, 3), 2) << "a BYTE reads as its reported WORD";
  EXPECT_EQ(ctl_GetDDMValue(a.data(), pd.data(), 0x0108, 8), 0) << "the reported size is 2";
  EXPECT_EQ(ctl_GetDDMValue(a.data(), pd.data(), 0x0108, 9), 0);
  // A flag outside the bit-flag ranges is 4 bytes wide: it must be written so.
  EXPECT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x1430, 1, 1), 0);
  EXPECT_EQ(ctl_GetDDMValue(a.data(), pd.data(), 0x1430, 1), 1);
  EXPECT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x0521, 1, 1), 0);
  EXPECT_EQ(ctl_GetDDMValue(a.data(), pd.data(), 0x0521, 1), 1);
  // Failed writes keep distinct codes: 16 and 2 for these two settings, and 4 for a text that is
  // too long, as against the -1 for a null block at the top.
  EXPECT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x0121, 3, 1), 16) << "failures are reported";
  EXPECT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x0106, 5, 1), 2);
  EXPECT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x1401, 6, reinterpret_cast<LONG_PTR>(u"a name far longer than thirty-two characters")),
            4);
}

// A stored value outlives the condition that hides it: the 7 in 0x0113 reads as 0 while 0x0125 is
// 1, and as 7 once 0x0125 is 2, without being written again.
TEST_F(Settings, UnavailableSettingsReadAsNeutral) {
  ASSERT_EQ(set(a.data(), 0x0113, 2, 2, 7), 0);
  ASSERT_EQ(set(a.data(), 0x0191, 5, 4, 0x33), 0);
  ASSERT_EQ(set(a.data(), 0x0125, 8, 1, 1), 0);  // ICM mode 1
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x0113), 0);
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x0191), 0x33) << "no condition";
  ASSERT_EQ(set(a.data(), 0x0125, 8, 1, 2), 0);
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x0113), 7);
  ASSERT_EQ(set(a.data(), 0x0116, 2, 2, 9), 0);
  ASSERT_EQ(set(a.data(), 0x010E, 8, 1, 1), 0);  // colour mode 1
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x0116), 0);
  ASSERT_EQ(set(a.data(), 0x01C6, 8, 1, 4), 0);
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x01C6), 4);
  ASSERT_EQ(set(a.data(), 0x010E, 8, 1, 2), 0);
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x01C6), 0);
  // A failed read gives -1, which keeps it apart from the neutral 0. This is the ID whose write
  // answers 16 in the test above.
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x0121), -1);
  WORD t;
  DWORD s;
  EXPECT_EQ(CoreDDM_GetValue(0x000C, a.data(), pd.data(), &t, &s, nullptr), 3);
}

// A second setting corrects each read. 0x015A gives 0 until 0x0014 holds 600, then its stored 5;
// 0x200D gives its stored 0x77 until 0x0150 is 1, then the fixed 0x1010802.
TEST_F(Settings, CorrectionsOfTwoSettings) {
  ASSERT_EQ(set(a.data(), 0x015A, 8, 1, 5), 0);
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x015A), 0) << "not at 600 dpi";
  ASSERT_EQ(set(a.data(), 0x0014, 2, 2, 600), 0);
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x015A), 5);
  ASSERT_EQ(set(a.data(), 0x200D, 5, 4, 0x77), 0);
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x200D), 0x77);
  ASSERT_EQ(set(a.data(), 0x0150, 8, 1, 1), 0);
  EXPECT_EQ(CoreDDM_GetValueEx(a.data(), pd.data(), 0x200D), 0x1010802);
}

// The answer 1 means the blocks match and 0 that they differ. A change that made them differ is
// taken back before the next step, since a leftover difference would decide the later comparisons.
TEST_F(Settings, FavoritesCompareWhatTheUserChose) {
  EXPECT_EQ(ddm_CompFavoriteDevmode(a.data(), b.data(), pd.data()), 1);
  ASSERT_EQ(ctl_SetDDMValue(b.data(), pd.data(), 0x0013, 6, reinterpret_cast<LONG_PTR>(u"A4")), 0);
  EXPECT_EQ(ddm_CompFavoriteDevmode(a.data(), b.data(), pd.data()), 1) << "the form name is left out";
  ASSERT_EQ(set(b.data(), 0x000C, 2, 2, 2), 0);
  EXPECT_EQ(ddm_CompFavoriteDevmode(a.data(), b.data(), pd.data()), 0) << "copies differ";
  ASSERT_EQ(set(b.data(), 0x000C, 2, 2, 0), 0);
  ASSERT_EQ(ctl_SetDDMValue(b.data(), pd.data(), 0x0703, 6, reinterpret_cast<LONG_PTR>(u"x")), 0);
  EXPECT_EQ(ddm_CompFavoriteDevmode(a.data(), b.data(), pd.data()), 0) << "non-device data counts";
  ASSERT_EQ(ctl_SetDDMValue(b.data(), pd.data(), 0x0703, 6, reinterpret_cast<LONG_PTR>(u"")), 0);

  // Stamp settings count only while a stamp is named.
  ASSERT_EQ(set(b.data(), 0x0506, 1, 4, 1), 0);
  EXPECT_EQ(ddm_CompFavoriteDevmode(a.data(), b.data(), pd.data()), 1);
  // The name goes into both blocks so that it is no difference itself. What remains is 0x0506, 1
  // in b and 0 in a, which was ignored a moment ago.
  ASSERT_EQ(ctl_SetDDMValue(a.data(), pd.data(), 0x0129, 6, reinterpret_cast<LONG_PTR>(u"Draft")), 0);
  ASSERT_EQ(ctl_SetDDMValue(b.data(), pd.data(), 0x0129, 6, reinterpret_cast<LONG_PTR>(u"Draft")), 0);
  EXPECT_EQ(ddm_CompFavoriteDevmode(a.data(), b.data(), pd.data()), 0);
  ASSERT_EQ(set(b.data(), 0x0506, 1, 4, 0), 0);

  // Colour protection decides alone, by A's colour mode.
  ASSERT_EQ(set(b.data(), 0x000C, 2, 2, 3), 0);
  // The copies differ again, 3 in b against 0 in a, which gave 0 earlier. With 0x1442 set and
  // colour mode 1 in a the answer is 1 all the same; with colour mode 2 it is 0.
  ASSERT_EQ(set(a.data(), 0x1442, 8, 1, 1), 0);
  ASSERT_EQ(set(a.data(), 0x010E, 8, 1, 1), 0);
  EXPECT_EQ(ddm_CompFavoriteDevmode(a.data(), b.data(), pd.data()), 1);
  ASSERT_EQ(set(a.data(), 0x010E, 8, 1, 2), 0);
  EXPECT_EQ(ddm_CompFavoriteDevmode(a.data(), b.data(), pd.data()), 0);
}

// Two inclusive ranges count, 0x0129 to 0x0140 and 0x0506 to 0x0508. Both ends of each and the
// neighbours just outside are tried.
TEST(StampIds, Ranges) {
  for (DdmID id : {0x0129, 0x0137, 0x0140, 0x0506, 0x0508}) EXPECT_EQ(ddm_IsStampDdmId(id), 1) << id;
  for (DdmID id : {0x0128, 0x0141, 0x0505, 0x0509}) EXPECT_EQ(ddm_IsStampDdmId(id), 0) << id;
}

}  // namespace
