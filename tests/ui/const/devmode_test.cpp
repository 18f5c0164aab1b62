// The whole-DEVMODE pass: a DEVMODE from outside repaired against the
// model, the poster check of a whole DEVMODE and the Default search.
#include "core/cdm.h"
#include "core/kvlib.h"
#include "transedge.h"
#include "cnsttest.h"

using namespace cnsttest;

namespace {

// Runs whole DEVMODEs through the repair pass, the poster check and the Default search, and
// compares return codes, stored values and message text. A test first compiles its model and then,
// mostly through Agreeable, brings the sample DEVMODE into line with it before upsetting a few
// settings. That order matters because Agreeable runs the check against the open model. The repair
// writes into the shared buffers dm_ and pd_, so a second Solve in the same test starts from what
// the first one left behind.
class CnstWhole : public CnstTest {
 protected:
  // A DEVMODE in agreement with the test model.
  void Agreeable() {
    Set(0x0008, 9);
    Set(0x0011, 1);
    Set(0x0012, 0);
    Set(0x0007, 1);
    SetStr(0x1409, u"bob");
    Set(0x014E, 0);
    Set(0x0127, 1);
    // Edges in step with the orientation and the pages per sheet.
    CNST_ENV env = Env();
    CNST_LIST changed;
    cnstList_Init(&changed, 5);
    // One silent pass here absorbs the edge adjustments, so a later Solve reports the test's own
    // disturbance and not leftovers of the sample defaults.
    ASSERT_EQ(cnstDev_CheckDDD(printer_, &env, &changed), 0);
    cnstList_Clear(&changed);
  }
  WORD Solve(BOOL formFlag, int stringId, std::u16string *text) {
    LPWSTR t = nullptr;
    WORD rc = const_CheckAndSolveDEVMODE(formFlag, &ui_, printer_, &model_, dm_.data(), pd_.data(), stringId, &t);
    *text = t ? std::u16string(t) : u"<none>";
    if (t) GlobalFree(t);
    return rc;
  }
};

}  // namespace

TEST_F(CnstWhole, ADevmodeThatNeedsNoChangeMakesNoMessage) {
  Model();
  Agreeable();
  std::u16string text;
  // Throughout these tests 3 means that nothing reportable changed, and 4 that at least one
  // setting was changed and named in the message.
  EXPECT_EQ(Solve(FALSE, 800, &text), 3);
  EXPECT_EQ(text, u"<none>");
}

TEST_F(CnstWhole, APaperTheModelLacksBecomesTheDefaultPaper) {
  Model();
  Agreeable();
  Set(0x0008, 5);
  std::u16string text;
  EXPECT_EQ(Solve(FALSE, 800, &text), 4);
  EXPECT_EQ(Get(0x0008), 9);
  EXPECT_EQ(text, u"UPDATED[<Paper Size=A4>]");
  // With the form flag: a form of the system the model offers stays; a
  // form number the system does not have gets the default paper.
  Set(0x0008, 1);
  // With -3 as the string number the message is the bare list of settings; 800 wraps the same list
  // in the "UPDATED[...]" string of the module.
  EXPECT_EQ(Solve(TRUE, -3, &text), 3);
  EXPECT_EQ(Get(0x0008), 1);
  Set(0x0008, 500);
  EXPECT_EQ(Solve(TRUE, -3, &text), 4);
  EXPECT_EQ(Get(0x0008), 9);
  EXPECT_EQ(text, u"<Paper Size=A4>");
}

TEST_F(CnstWhole, AFormNamedLikeAPaperOfTheModelBecomesThatPaper) {
  Model();
  Agreeable();
  FORM_INFO_1W form{};
  // The name is what ties the form to the model: it equals the name of paper 262.
  form.pName = const_cast<LPWSTR>(u"User");
  form.Size = {150000, 200000};
  form.ImageableArea = {0, 0, 150000, 200000};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
  FORM_INFO_1W *forms = nullptr;
  DWORD needed = 0, count = 0;
  ASSERT_EQ(MyEnumForms(printer_, &forms, &needed, &count), 1);
  DWORD number = 0;
  // A form's number is its one-based place in the enumeration, so 0 can stand for "not found" in
  // the check below.
  for (DWORD i = 0; i < count; ++i)
    if (std::u16string(forms[i].pName) == u"User") number = i + 1;
  free(forms);
  ASSERT_NE(number, 0u);
  Set(0x0008, number);
  std::u16string text;
  EXPECT_EQ(Solve(TRUE, -3, &text), 3) << "a conversion is not a change the user is told of";
  EXPECT_EQ(Get(0x0008), 262);
}

TEST_F(CnstWhole, SecureAndSamplePrintNeedAUserId) {
  Model();
  struct Case {
    const char16_t *user;
    DWORD type;
    DWORD after;
    WORD rc;
  } cases[] = {
      {u"", 1, 0, 4}, {u"", 2, 0, 4}, {u"", 4, 4, 3}, {u"bob", 1, 1, 3}, {u"", 0, 0, 3},
  };
  for (const Case &c : cases) {
    // Agreeable stores the user "bob" and print type 0, so it must run before the case's own
    // values, and again for each case because the previous pass may have reset the type.
    Agreeable();
    SetStr(0x1409, c.user);
    Set(0x014E, c.type);
    std::u16string text;
    EXPECT_EQ(Solve(FALSE, 800, &text), c.rc) << c.type;
    EXPECT_EQ(Get(0x014E), LONG(c.after)) << c.type;
    if (c.rc == 4) {
      EXPECT_EQ(text, u"UPDATED[<Print Type=Normal>]");
    }
  }
}

TEST_F(CnstWhole, RecordsThatHitWriteTheirSolutionsAndTheOrientationStays) {
  // Record 3 would hold for collate 0 as well as 1, since both differ from 5. Only the 0x0100 bit
  // in its action word keeps its solution, Letter, from being written.
  Model({{"$C1", "[1, 3]"},
         {"$R1", "[2]"},
         {"$X", "constraint1 1 { target = (1, 0x000C, none) value = 2 conditions = [(1, 0x0012, short 1, 3)] "
                "solutions = [(1, 0x0012, short 0)] }\n"
                // Checked against the other orientation: landscape while portrait is set.
                "constraint1 2 { target = (1, 0x0007, short 1) value = 3 conditions = [(1, 0x0007, short 2, 3)] "
                "solutions = [(1, 0x0011, short 2), (1, 0x0007, short 2)] }\n"
                "constraint1 3 { target = (1, 0x000C, none) value = 0x0102 conditions = [(2, 0x0012, short 5, 3)] "
                "solutions = [(1, 0x0008, short 1)] }"}});
  Agreeable();
  Set(0x0012, 1);
  // Seven copies matches neither item value, 1 or 99, so the record can be reached only through
  // the option's own list.
  Set(0x000C, 7);
  std::u16string text;
  EXPECT_EQ(Solve(FALSE, -3, &text), 4);
  EXPECT_EQ(Get(0x0012), 0) << "copies checked by the setting's own records";
  EXPECT_EQ(Get(0x0011), 2);
  EXPECT_EQ(Get(0x0007), 1) << "the orientation gets its value back";
  EXPECT_EQ(Get(0x0008), 9) << "bit 8: not in this pass";
  // In the order of the writes; the orientation was written and set back.
  EXPECT_EQ(text, u"<Media=Thick><Orientation=Portrait><Collate=Off>");
}

TEST_F(CnstWhole, BindingEdgesFollowTheOrientation) {
  Model();
  Agreeable();
  Set(0x0145, 3);  // the edge; the settings access keeps the margin in step for this orientation
  Set(0x0007, 2);
  // The three numbers repeat what the DEVMODE now holds: orientation 2, one page per sheet, edge
  // 3. The expected margin is thus computed by the same translation instead of being written down
  // as a literal.
  TRANSEDGE_RECORD rec{2, 1, 3};
  WORD margin = 0;
  ASSERT_EQ(TransEdge_TranslateOtherToMargin(&rec, &margin), 0);
  // Without this difference the pass could do nothing and the test would still succeed.
  ASSERT_NE(Get(0x010B), margin) << "the turn leaves the margin behind";
  CNST_ENV env = Env();
  CNST_LIST changed;
  cnstList_Init(&changed, 5);
  EXPECT_EQ(cnstDev_CheckDDD(printer_, &env, &changed), 0);
  EXPECT_EQ(Get(0x010B), margin);
  EXPECT_TRUE(cnstList_Has(&changed, 0x010B));
  cnstList_Clear(&changed);
}

TEST_F(CnstWhole, PosterCheckOfAWholeDevmode) {
  Model();
  Set(0x0008, 9);
  Set(0x0106, 267);
  Set(0x0141, 1);
  Set(0x0501, 1);
  // Division 0x0101 is 1 x 1 and 0x0202 is 2 x 2. Code 12 is an accepted combination without text;
  // 11 is a refused one, whose text starts with the string for its reason.
  struct Case {
    DWORD division, width;
    WORD rc;
    const char16_t *prefix;
  } cases[] = {{0x0101, 50, 12, nullptr}, {0x0101, 101, 11, u"POSTER13["}, {0x0202, 0, 11, u"POSTER14["}};
  for (const Case &c : cases) {
    Set(0x0128, c.division);
    Set(0x0107, c.width);
    LPWSTR text = nullptr;
    EXPECT_EQ(const_CheckDEVMODE_POSTER(&ui_, printer_, &model_, dm_.data(), pd_.data(), &text), c.rc);
    if (c.prefix) {
      ASSERT_NE(text, nullptr);
      std::u16string t(text);
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test.
      EXPECT_EQ(t.rfind(c.prefix, 0), 0u);
      EXPECT_NE(t.find(u"<Poster="), std::u16string::npos) << "all five settings";
      GlobalFree(text);
    } else {
      EXPECT_EQ(text, nullptr);
    }
  }
  LPWSTR text = nullptr;
  EXPECT_EQ(const_CheckDEVMODE_POSTER(nullptr, printer_, &model_, dm_.data(), pd_.data(), &text), 1);
}

TEST_F(CnstWhole, DefaultSearchReportsTwiceThenSkips) {
  // A warning on the current duplex value; the media greyed.
  Model({{"$A1", "[1]"},
         {"$M1", "[2]"},
         {"$X", "constraint1 1 { target = (1, 0x0010, short 1) value = 3 conditions = [(1, 0x0012, short 1, 3)] }\n"
                "constraint1 2 { target = (1, 0x0011, none) value = 1 conditions = [(1, 0x0012, short 1, 3)] }"}});
  Agreeable();
  Set(0x0012, 1);
  Set(0x0010, 1);
  // The skip array and the last setting carry the progress of the search from call to call; both
  // must outlive the loop.
  CDM_SKIP *skip = cdmNewSkipArray();
  ASSERT_NE(skip, nullptr);
  WORD last = 0;
  std::vector<std::vector<WORD>> reports;
  int rc = 0;
  // Code 2 hands out one report and asks for another call. The expected run is 2, 2, 1; the limit
  // of five ends the loop even if the search kept reporting.
  for (int call = 0; call < 5; ++call) {
    WORD *list = nullptr;
    rc = cdmAllDataConstUpdate(module_, printer_, &model_, dm_.data(), pd_.data(), &list, nullptr, skip, &last);
    if (rc != 2) break;
    reports.push_back(List(list));
    GlobalFree(list);
  }
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(reports.size(), 2u) << "the greyed media is never reported";
  // The setting named in the condition comes first, followed by the setting that was checked.
  EXPECT_EQ(reports[0], (std::vector<WORD>{0x0012, 0x0010}));
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_EQ(last, 0x0010);
  EXPECT_EQ(cdmFindSkipDataByDdmID(skip, 0x0010, FALSE), 1);
  EXPECT_EQ(Get(0x0012), 1) << "the search changes nothing";
  dmDeleteVRDDEVMODE(skip);
  // The skip array is mandatory: without one the call answers -1.
  EXPECT_EQ(cdmAllDataConstUpdate(module_, printer_, &model_, dm_.data(), pd_.data(), nullptr, nullptr, nullptr,
                                  &last),
            -1);
}
