// The spooler's forms database and the form helpers over it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddd.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

// Checks the forms database of the host spooler through the Win32 form calls, then the driver's
// helpers that turn form numbers into names and model papers. Each test gets a freshly reset
// spooler with one printer and its open handle. User forms are numbered after the 116 built-in
// ones, in the order added, and several tests rely on that. SampleModel adds an opened sample
// model on top, so forms can be matched to the papers it lists.
class Forms : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    ASSERT_TRUE(HostSpoolAddPrinter(u"P1", u"LPT1:", u"Orvu C550"));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer_, nullptr));
  }
  // The handle is closed before the spooler is reset. It is null when a test has closed it itself
  // or when SetUp failed before opening it.
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    HostSpoolReset();
    HostTest::TearDown();
  }
  // Asks for the size first, then fetches. The pName pointers of the returned forms point into
  // store, so store must outlive them, and a second call with the same store leaves the earlier
  // result dangling.
  std::vector<FORM_INFO_1W> All(std::vector<BYTE> *store) {
    DWORD need = 0, n = 0;
    EXPECT_FALSE(EnumFormsW(printer_, 1, nullptr, 0, &need, &n));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    store->assign(need, 0);
    DWORD need2 = 0;
    EXPECT_TRUE(EnumFormsW(printer_, 1, store->data(), need, &need2, &n));
    EXPECT_EQ(need2, need);
    auto *f = reinterpret_cast<FORM_INFO_1W *>(store->data());
    return std::vector<FORM_INFO_1W>(f, f + n);
  }
  // Sizes are in thousandths of a millimetre, and the imageable area is the whole sheet. Cx 100000
  // is a form 100 mm wide.
  BOOL Add(const char16_t *name, LONG cx, LONG cy) {
    FORM_INFO_1W fi{FORM_USER, const_cast<LPWSTR>(name), {cx, cy}, {0, 0, cx, cy}};
    return AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&fi));
  }
  HANDLE printer_ = nullptr;
};

// Form number n sits at index n - 1. Up to form 47 the number equals the paper code; form 48 is
// code 50, since the codes 48 and 49 are passed over.
TEST_F(Forms, BuiltinNumbersFollowThePaperCodes) {
  std::vector<BYTE> store;
  auto forms = All(&store);
  ASSERT_EQ(forms.size(), 116u);
  EXPECT_EQ(std::u16string(forms[0].pName), u"Letter");
  EXPECT_EQ(forms[0].Size.cx, 215900);
  EXPECT_EQ(std::u16string(forms[8].pName), u"A4");
  EXPECT_EQ(forms[8].Size.cy, 297000);
  EXPECT_EQ(std::u16string(forms[47].pName), u"Letter Extra") << "form 48 is paper code 50";
  EXPECT_EQ(FormID2DddID(48), 50);
  for (const FORM_INFO_1W &f : forms) EXPECT_EQ(f.Flags, DWORD(FORM_BUILTIN));
}

TEST_F(Forms, SizeProtocolAndBadArguments) {
  DWORD need = 0, n = 0;
  EXPECT_FALSE(EnumFormsW(printer_, 1, nullptr, 0, &need, &n));
  std::vector<BYTE> buf(need);
  DWORD got = 0;
  // The size query above already left ERROR_INSUFFICIENT_BUFFER behind. Clearing it proves that
  // the call one byte short sets the error itself.
  SetLastError(0);
  EXPECT_FALSE(EnumFormsW(printer_, 1, buf.data(), need - 1, &got, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(got, need);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(EnumFormsW(printer_, 1, buf.data(), need, &got, &n));
  EXPECT_FALSE(EnumFormsW(printer_, 2, buf.data(), need, &got, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
  // The value is kept to try the closed handle, and printer_ is nulled so that TearDown does not
  // close it a second time.
  HANDLE stale = printer_;
  ClosePrinter(printer_);
  printer_ = nullptr;
  EXPECT_FALSE(EnumFormsW(stale, 1, buf.data(), need, &got, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(EnumFormsW(nullptr, 1, buf.data(), need, &got, &n));
}

TEST_F(Forms, UserFormsAddedSetAndKept) {
  EXPECT_FALSE(Add(u"Card", 100000, 150000)) << "an ordinary user cannot add forms";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // The same handle that was just refused now succeeds, so the right to add forms follows the
  // current user at the time of the call, not the user who opened the printer.
  HostSetUser(u"admin", TRUE);
  ASSERT_TRUE(Add(u"Zeta", 100000, 150000));
  ASSERT_TRUE(Add(u"Alpha", 90000, 120000));
  // Names are compared without regard to case, so alpha collides with the Alpha added above.
  EXPECT_FALSE(Add(u"alpha", 1000, 1000));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_FALSE(Add(u"a4", 1000, 1000)) << "a built-in name";
  EXPECT_FALSE(Add(u"Bad", 0, 1000));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  std::vector<BYTE> store;
  auto forms = All(&store);
  ASSERT_EQ(forms.size(), 118u);
  EXPECT_EQ(std::u16string(forms[116].pName), u"Zeta") << "user forms in the order added";
  EXPECT_EQ(std::u16string(forms[117].pName), u"Alpha");
  EXPECT_EQ(forms[117].Flags, DWORD(FORM_USER));

  FORM_INFO_1W fi{FORM_USER, const_cast<LPWSTR>(u"Zeta"), {110000, 160000}, {1000, 1000, 109000, 159000}};
  // The form is found by the name argument, again ignoring case. Built-in forms such as A4 cannot
  // be changed, and an unknown name has its own error.
  ASSERT_TRUE(SetFormW(printer_, const_cast<LPWSTR>(u"ZETA"), 1, reinterpret_cast<LPBYTE>(&fi)));
  EXPECT_FALSE(SetFormW(printer_, const_cast<LPWSTR>(u"A4"), 1, reinterpret_cast<LPBYTE>(&fi)));
  EXPECT_FALSE(SetFormW(printer_, const_cast<LPWSTR>(u"None"), 1, reinterpret_cast<LPBYTE>(&fi)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FORM_NAME));

  DWORD need = 0;
  EXPECT_FALSE(GetFormW(printer_, const_cast<LPWSTR>(u"zeta"), 1, nullptr, 0, &need));
  std::vector<BYTE> one(need);
  ASSERT_TRUE(GetFormW(printer_, const_cast<LPWSTR>(u"zeta"), 1, one.data(), need, &need));
  auto *z = reinterpret_cast<FORM_INFO_1W *>(one.data());
  EXPECT_EQ(std::u16string(z->pName), u"Zeta");
  EXPECT_EQ(z->Size.cx, 110000);
  EXPECT_EQ(z->ImageableArea.left, 1000);

  // A damaged stored value is skipped, not read past.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", 0, KEY_ALL_ACCESS,
                          &key),
            ERROR_SUCCESS);
  // Three bytes are too few for a stored form, so the count must stay at 118. All refills store
  // here, which ends the use of forms.
  ASSERT_EQ(RegSetValueExW(key, u"Short", 0, REG_BINARY, reinterpret_cast<const BYTE *>("abc"), 3), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(All(&store).size(), 118u);
}

TEST_F(Forms, HelpersOverTheDatabase) {
  FORM_INFO_1W *forms = nullptr;
  DWORD need = 0, count = 0;
  ASSERT_EQ(MyEnumForms(printer_, &forms, &need, &count), 1);
  EXPECT_EQ(count, 116u);
  free(forms);
  // The helpers return 1 for success, 3 for a null printer and 10 for a bad argument. forms still
  // holds the freed address before this call, so the null check proves that the failure path
  // clears it.
  EXPECT_EQ(MyEnumForms(nullptr, &forms, &need, &count), 3);
  EXPECT_EQ(forms, nullptr);
  EXPECT_EQ(MyEnumForms(printer_, nullptr, &need, &count), 10);

  LPWSTR name = nullptr;
  ASSERT_EQ(GetDatabaseFormNameByID(printer_, 9, &name), 1);
  EXPECT_EQ(std::u16string(name), u"A4");
  free(name);
  // With 116 forms, number 117 is valid but not found and gives 2, while 0 is no form number at
  // all and gives 10.
  EXPECT_EQ(GetDatabaseFormNameByID(printer_, 117, &name), 2);
  EXPECT_EQ(GetDatabaseFormNameByID(printer_, 0, &name), 10);
  EXPECT_EQ(GetDatabaseFormNameByID(nullptr, 1, &name), 3);
  LPWSTR n2 = GetFormNameByID(printer_, 48);
  ASSERT_NE(n2, nullptr);
  EXPECT_EQ(std::u16string(n2), u"Letter Extra");
  free(n2);
  EXPECT_EQ(IsSystemBuiltinPaperID(printer_, 1), 1);
  EXPECT_EQ(IsSystemBuiltinPaperID(printer_, 0), 0);
  HostSetUser(u"admin", TRUE);
  ASSERT_TRUE(Add(u"Mine", 100000, 100000));
  // Form 117 exists by now, but as a user form, so it does not count as built in.
  EXPECT_EQ(IsSystemBuiltinPaperID(printer_, 117), 0);
}

TEST(FormNumbers, ShiftAroundTheUnusedCodes) {
  struct Case {
    WORD in, out;
  };
  // Both tables probe the edges of the shifted range: codes 50 to 255 become forms 48 to 253, and
  // back. Outside it numbers pass unchanged, so the two functions are not inverses there: code 49
  // gives form 49, which lies inside the shifted form range.
  for (Case c : {Case{49, 49}, {50, 48}, {255, 253}, {256, 256}, {1, 1}}) EXPECT_EQ(DddID2FormID(c.in), c.out) << c.in;
  for (Case c : {Case{47, 47}, {48, 50}, {253, 255}, {254, 254}}) EXPECT_EQ(FormID2DddID(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// The sample model in the driver directory, its paper names from its
// resource DLL.
class SampleModel : public Forms {
 protected:
  void SetUp() override {
    Forms::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\drv", nullptr));
    char dir[4096];
    ASSERT_TRUE(HostPathToUnix(u"C:\\drv", dir, sizeof dir));
    ASSERT_TRUE(sampleprinter::Stage(dir, ORVU_MODELS_DIR));
    resource_startToUse(nullptr, u"C:\\drv\\orvuui.dll");  // as a deliverable does at attach
    ASSERT_EQ(ddd_OpenFile(u"C:\\drv\\ORVUC550.DDD", nullptr, &main_, &linked_), DDD_OK);
    // Set only after the open succeeded, so TearDown never closes files that were not opened.
    open_ = true;
  }
  void TearDown() override {
    if (open_) ddd_CloseFile(&main_, &linked_);
    resource_finishToUse();
    Forms::TearDown();
  }
  DDDFILE main_{}, linked_{};
  bool open_ = false;
};

TEST_F(SampleModel, CapabilitiesAndDevice) {
  DWORD caps[2];
  ASSERT_EQ(kvLib_GetDDDCapabilities(&main_, caps), 1);
  EXPECT_EQ(caps[0], 0x03470001u);
  EXPECT_EQ(caps[1], 3u);
  EXPECT_EQ(kvLib_CheckCapability_Indirect(&main_, 0xFFFF0016), 1) << "Letter by locale";
  EXPECT_EQ(kvLib_CheckCapability_Indirect(&main_, 0xFFFF0021), 1);
  EXPECT_EQ(kvLib_WhatDevice(&main_, &linked_), 1);
}

TEST_F(SampleModel, FormsToModelPapers) {
  struct Case {
    DWORD form;
    int listed;
  };
  for (Case c : {Case{9, 1}, {1, 1}, {5, 1}, {11, 1}, {8, 0}, {48, 0}})
    EXPECT_EQ(CheckPaperIDinModel(&main_, &linked_, c.form), c.listed) << c.form;

  HostSetUser(u"admin", TRUE);
  // The order of these two calls fixes the numbers 117 and 118. Form 117 is then matched by name
  // to model paper 262, form 118 has no paper of its name and gives 2, and 119 does not exist and
  // gives 10.
  ASSERT_TRUE(Add(u"User Defined Size", 100000, 150000));  // form 117, named like a model paper
  ASSERT_TRUE(Add(u"Nowhere", 100000, 150000));            // form 118
  struct Lookup {
    DWORD form;
    int rc;
    WORD paper;
  };
  const Lookup cases[] = {{9, 1, 9}, {1, 1, 1}, {117, 1, 262}, {8, 2, 0}, {118, 2, 0}, {119, 10, 0}, {0, 10, 0}};
  for (const Lookup &c : cases) {
    WORD paper = 0;
    EXPECT_EQ(form_GetPaperIDByFormIDInModel(printer_, &main_, &linked_, c.form, &paper), c.rc) << c.form;
    if (c.rc == 1) {
      EXPECT_EQ(paper, c.paper) << c.form;
    }
  }
}

}  // namespace
