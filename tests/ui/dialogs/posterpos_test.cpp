// The poster and booklet dialog of the Paper page, the print-position page
// of the margin sub-sheet and the ICC-profile page of the colour sub-sheet,
// toured on the sample printer: what each shows for the settings, what OK
// stores and what Cancel drops.
#include "tests/ui/dialogs/tour.h"

#include <functional>
#include <string>
#include <vector>

#include "core/nondev.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/pages/layout.h"
#include "win/winbase.h"

namespace {

using namespace tour;

// The first group is read with Get from the returned DEVMODE. The three bits and the monitor path
// lie outside it and are read with Flag and Text from the block that Whole puts together.
constexpr WORD kLayout = 0x0141, kDivision = 0x0128, kCutLines = 0x0505, kDirection = 0x0142, kPartition = 0x01BE,
               kSheets = 0x0143, kGutterOn = 0x050B, kGutter = 0x0144, kReference = 0x017E, kAdjust = 0x01CB, kOffsetX = 0x01CC,
               kOffsetY = 0x01CD, kMonitorBit = 0x0517, kImageBit = 0x0518, kPrinterImageBit = 0x0519,
               kMonitorPath = 0x0728;
constexpr DWORD kPosterTemplate = 529;
constexpr int kGraphicsTab = 2, kPosterButton = 1352, kMarginButton = 1354, kProfileButton = 1088, kOk = 1092, kCancel = 1091;

// IsWindowVisible also looks at the parent windows, so the dialog itself must be on screen. An id
// the dialog lacks counts as hidden, since GetDlgItem then gives null.
bool Shown(HWND d, int id) { return IsWindowVisible(GetDlgItem(d, id)) != FALSE; }

// The icon a static control shows is the resource file's shared icon of that number.
bool ShowsIcon(HWND d, int id, WORD number) {
  // LoadIconW returns the same shared handle when one module's icon is loaded again, so comparing
  // handles is enough and nothing has to be destroyed here.
  HICON want = LoadIconW(resource_get_hInstance_forBitmap(), MAKEINTRESOURCEW(number));
  // Without the check on want, a number with no icon would match a control that shows none, as
  // both sides would be null.
  return want && reinterpret_cast<HICON>(SendDlgItemMessageW(d, id, STM_GETICON, 0, 0)) == want;
}

// A tour that also reaches the sub-sheets a page opens: the first sheet is
// the document sheet, a second one the sub-sheet, turned to its page.
struct SubTour : Tour {
  // Zero-based index of the sub-sheet's page, as PSM_SETCURSEL takes it.
  int subPage = 0;
  Step onSubPage;
  bool cancelSub = false;
  // Counts the property sheets seen, dialogs left out. RunSub tells the document sheet from the
  // sub-sheet by it, and the tests expect 2 as proof that the sub-sheet really opened.
  int sheets = 0;
};

// Called again while the document sheet's onPage click is still running, because that click opens
// the sub-sheet. Plain dialogs and the first sheet go on to Run. The order of the test matters: a
// dialog ends it before the count is raised, so a dialog is not taken for a sheet.
void CALLBACK RunSub(HWND h, void *ctx) {
  auto *t = static_cast<SubTour *>(ctx);
  if (!IsSheet(h) || t->sheets++ == 0) return Run(h, ctx);
  // Message boxes raised while the sub-page is turned to and used count among the tour's boxes at
  // this depth. It is lowered again before the closing button is pressed.
  ++t->depth;
  // The turn comes before the page handle is asked for, since the sheet reports its current page.
  // If the turn fails the steps are skipped, but the sheet is still closed below so that the outer
  // click can return.
  if (SendMessageW(h, PSM_SETCURSEL, WPARAM(t->subPage), 0) && t->onSubPage) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (page) t->onSubPage(page);
  }
  --t->depth;
  SendMessageW(h, PSM_PRESSBUTTON, t->cancelSub ? PSBTN_CANCEL : PSBTN_OK, 0);
}

class PosterPositionTour : public TourTest {
 protected:
  // Opens the document sheet with RunSub as its script in place of Run. No input DEVMODE is given,
  // so the sheet starts from the printer's own settings. The result is that of the document sheet:
  // it is IDOK even when the sub-sheet was cancelled.
  LONG OpenSub(SubTour *t, std::vector<BYTE> *out) {
    out->assign(VRD_DEVMODE_SIZE, 0);
    HostUserSetDialogScript(RunSub, t);
    HostUserSetMessageBoxScript(Box, t);
    return DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                 reinterpret_cast<PDEVMODEW>(out->data()), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  // Replaces an edit's text as a user would: focus, clear, type, then move the focus on. The last
  // step matters, because the dialogs take and check a typed value when the edit is left.
  static void Type(HWND d, int id, const char16_t *text) {
    HWND c = GetDlgItem(d, id);
    SetFocus(c);
    SetWindowTextW(c, u"");
    EXPECT_TRUE(HostUserType(c, text));
    SetFocus(GetDlgItem(d, kOk));
  }
  // The settings a document keeps outside its DEVMODE (the profiles' bits
  // and paths), read back from its document-property file.
  std::vector<BYTE> Whole(const std::vector<BYTE> &out) {
    // The DEVMODE goes to the front and the document-property file's part to VRD_NONDEV_OFFSET,
    // which gives the one block that Flag and Text look settings up in.
    std::vector<BYTE> full(VRD_FULL_SIZE, 0);
    memcpy(full.data(), out.data(), VRD_DEVMODE_SIZE);
    WCHAR path[MAX_PATH] = {};
    uiGetDocPropPath(const_cast<BYTE *>(out.data()), path);
    BYTE *fax = nullptr, *swb = nullptr;
    DWORD swbSize = 0;
    EXPECT_TRUE(nonDev_LoadNonDevDat(printer_, path, &fax, full.data() + VRD_NONDEV_OFFSET, &swb, &swbSize));
    // The loader hands back these two further buffers as global memory that the caller owns. They
    // are not needed here, so they are released at once.
    if (fax) GlobalFree(fax);
    if (swb) GlobalFree(swb);
    return full;
  }
  static LONG Flag(std::vector<BYTE> &full, WORD id) {
    return LONG(ctl_GetDDMValue(full.data(), nullptr, id, DDM_TYPE_FLAG));
  }
  // A null string becomes an empty one, so a path that is not set can be compared with u"".
  static std::u16string Text(std::vector<BYTE> &full, WORD id) {
    auto s = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(full.data(), nullptr, id, DDM_TYPE_STRING));
    return s ? s : u"";
  }
  // A colour profile's header: an RGB profile of the device class given.
  static bool WriteProfile(LPCWSTR path, const char cls[5]) {
    // The 128-byte ICC header and a tag count of zero, 132 bytes together. Unset fields stay zero.
    BYTE h[132] = {};
    auto put = [&](size_t at, const char *four) { memcpy(h + at, four, 4); };
    // The size field is big-endian and starts at offset 0, so 132 fits in its last byte, index 3.
    h[3] = sizeof h;
    put(12, cls);
    put(16, "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    bool ok = WriteFile(f, h, sizeof h, &n, nullptr) && n == sizeof h;
    // CloseHandle stands first so that the handle is closed after a failed or short write too; the
    // other order would skip it.
    return CloseHandle(f) && ok;
  }
};

TEST_F(PosterPositionTour, PosterAndBookletShowTheirControlsAndOkStoresThem) {
  struct Case {
    const char *name;
    std::function<void(HWND)> steps;  // in the dialog, before OK
    // Setting ids with the values expected in the DEVMODE once both the dialog and the document
    // sheet have been closed with OK.
    std::vector<std::pair<WORD, LONG>> stored;
  } cases[] = {
      {"a booklet in parts of seven sheets with a binding margin",
       [](HWND d) {
         EXPECT_FALSE(Shown(d, 1519));  // no group for a normal layout
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1515)));
         EXPECT_EQ(TextOf(d, 1519), u"Booklet");
         for (int id : {1498, 1503, 1504, 1531, 1508, 1777}) EXPECT_TRUE(Shown(d, id)) << id;
         // The printer's largest booklet part: 20 sheets of four pages.
         EXPECT_NE(TextOf(d, 1777).find(u"20 sheets (80 pages)"), std::u16string::npos);
         // 1518 divides the booklet into parts, stored as partition 2, and 1501 takes the sheets
         // per part.
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1518)));
         Type(d, 1501, u"7");
         EXPECT_EQ(TextOf(d, 1501), u"7");
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1505)));
         EXPECT_EQ(TextOf(d, 1509), u"10");  // the model's 10 mm
         // The edit shows millimetres and the setting holds tenths, so 12 is stored as 120.
         Type(d, 1509, u"12");
       },
       {{kLayout, 2}, {kPartition, 2}, {kSheets, 7}, {kGutterOn, 1}, {kGutter, 120}}},
      {"a poster of three by three sheets with cut lines",
       [](HWND d) {
         // The booklet is chosen first so that its controls have been shown; the checks below then
         // prove that the poster hides them.
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1515)));
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1514)));
         // Going from booklet to poster hides the booklet's controls again.
         EXPECT_EQ(TextOf(d, 1519), u"Poster");
         EXPECT_TRUE(Shown(d, 1519));
         for (int id : {1498, 1503, 1504, 1531, 1508, 1777}) EXPECT_FALSE(Shown(d, id)) << id;
         // The division keeps one count in each of its two bytes: three by three is 0x0303, and
         // the untouched default is 0x0202.
         EXPECT_TRUE(HostUserSelect(GetDlgItem(d, 1476), 1));
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1477)));
       },
       {{kLayout, 1}, {kDivision, 0x0303}, {kCutLines, 1}}},
      {"the booklet pictures follow the binding side and the margin",
       [](HWND d) {
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1515)));
         EXPECT_TRUE(ShowsIcon(d, 1531, 807));
         EXPECT_TRUE(ShowsIcon(d, 1508, 806));
         // 1497 changes the binding side, stored as direction 1. Both pictures are checked after
         // this step and again after the margin is switched on, since each depends on both
         // choices.
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1497)));
         EXPECT_TRUE(ShowsIcon(d, 1531, 801));
         EXPECT_TRUE(ShowsIcon(d, 1508, 805));
         EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1505)));
         EXPECT_TRUE(ShowsIcon(d, 1531, 802));
         EXPECT_TRUE(ShowsIcon(d, 1508, 803));
       },
       {{kLayout, 2}, {kDirection, 1}, {kGutterOn, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tour t;
    t.onPage = [](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, kPosterButton))); };
    // Runs while the click on the poster button is still in progress. The dialog has to be closed
    // here, or that click would not return and the document sheet could not go on to its own OK.
    t.dialogs[kPosterTemplate] = [&](HWND d) {
      c.steps(d);
      HostUserClick(GetDlgItem(d, kOk));
    };
    std::vector<BYTE> out;
    EXPECT_EQ(Open(&t, &out), IDOK);
    EXPECT_EQ(t.opened, std::vector<DWORD>{kPosterTemplate});
    EXPECT_TRUE(t.boxes.empty());
    for (auto [id, want] : c.stored) EXPECT_EQ(Get(out.data(), id), want) << "setting " << id;
  }
}

// A booklet part is 1 to 20 sheets, the model's byte range.
TEST_F(PosterPositionTour, BookletSheetsPerPartOutsideItsRangeAreRefusedWithTheBounds) {
  // Both bounds are accepted without a message. One step outside either bound gives one message
  // and leaves the default of 5 sheets, so 21 and 0 both end as 5.
  struct Case {
    const char16_t *typed;
    size_t boxes;
    LONG stored;
  } const cases[] = {{u"20", 0, 20}, {u"1", 0, 1}, {u"21", 1, 5}, {u"0", 1, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    Tour t;
    t.onPage = [](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, kPosterButton))); };
    t.dialogs[kPosterTemplate] = [&](HWND d) {
      EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1515)));
      EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1518)));
      Type(d, 1501, c.typed);
      // Type has already left the edit once. Moving the focus again and pressing OK must not
      // repeat the refusal, which the exact box count checks.
      SetFocus(GetDlgItem(d, 1509));
      HostUserClick(GetDlgItem(d, kOk));
    };
    std::vector<BYTE> out;
    EXPECT_EQ(Open(&t, &out), IDOK);
    // Fatal on a mismatch, because the first box is read next.
    ASSERT_EQ(t.boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_NE(t.boxes[0].find(u"20"), std::u16string::npos) << "the message names the upper bound";
    }
    EXPECT_EQ(Get(out.data(), kSheets), c.stored);
  }
}

TEST_F(PosterPositionTour, PosterDialogCancelStoresNothing) {
  Tour t;
  t.onPage = [](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, kPosterButton))); };
  t.dialogs[kPosterTemplate] = [](HWND d) {
    EXPECT_TRUE(HostUserClick(GetDlgItem(d, 1514)));
    EXPECT_TRUE(HostUserSelect(GetDlgItem(d, 1476), 2));
    HostUserClick(GetDlgItem(d, kCancel));
  };
  std::vector<BYTE> out;
  // The document sheet itself is still confirmed, so the default layout and division below show
  // that the dialog's Cancel dropped the choices.
  EXPECT_EQ(Open(&t, &out), IDOK);
  EXPECT_EQ(Get(out.data(), kLayout), 0);
  EXPECT_EQ(Get(out.data(), kDivision), 0x0202);
}

TEST_F(PosterPositionTour, PrintPositionShowsOffsetsOnlyForAnAdjustment) {
  struct Case {
    const char *name;
    std::function<void(HWND)> steps;  // on the print-position page, then OK
    bool cancel;
    std::vector<std::pair<WORD, LONG>> stored;
  } cases[] = {
      {"centred and moved by typed offsets",
       [](HWND p) {
         // The offset controls stay hidden until 2787 switches the adjustment on.
         for (int id : {2781, 2771, 2774, 2778}) EXPECT_FALSE(Shown(p, id)) << id;
         EXPECT_TRUE(ShowsIcon(p, 1645, 893));
         EXPECT_TRUE(ShowsIcon(p, 1646, 891));
         EXPECT_TRUE(HostUserSelect(GetDlgItem(p, 1648), 4));
         EXPECT_TRUE(ShowsIcon(p, 1645, 887));
         EXPECT_TRUE(ShowsIcon(p, 1646, 885));
         EXPECT_NE(TextOf(p, 1651).find(u"centred"), std::u16string::npos);
         EXPECT_TRUE(HostUserClick(GetDlgItem(p, 2787)));
         for (int id : {2781, 2771, 2774, 2778}) EXPECT_TRUE(Shown(p, id)) << id;
         // Offsets are typed in millimetres and stored in tenths: 5.5 becomes 55 and -3 becomes
         // -30.
         Type(p, 2774, u"5.5");
         EXPECT_EQ(TextOf(p, 2774), u"5.5");
         Type(p, 2778, u"-3");
       },
       false, {{kReference, 4}, {kAdjust, 1}, {kOffsetX, 55}, {kOffsetY, -30}}},
      {"an offset beyond the printer's range is refused",
       [](HWND p) {
         EXPECT_TRUE(HostUserClick(GetDlgItem(p, 2787)));
         Type(p, 2774, u"30");
         // The refused 30 falls back to zero while the adjustment stays on, so the stored pair is
         // 1 and 0.
         EXPECT_EQ(TextOf(p, 2774), u"0.0");
       },
       false, {{kAdjust, 1}, {kOffsetX, 0}}},
      {"cancel drops the change",
       [](HWND p) {
         EXPECT_TRUE(HostUserClick(GetDlgItem(p, 2787)));
         EXPECT_TRUE(HostUserSelect(GetDlgItem(p, 1648), 1));
       },
       true, {{kReference, 0}, {kAdjust, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SubTour t;
    t.onPage = [](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, kMarginButton))); };
    t.subPage = 1;
    t.onSubPage = c.steps;
    t.cancelSub = c.cancel;
    std::vector<BYTE> out;
    EXPECT_EQ(OpenSub(&t, &out), IDOK);
    // Needed for the cancel case above all: its expected values are the defaults, which would also
    // be found if the sub-sheet had not opened.
    EXPECT_EQ(t.sheets, 2);
    // The offsets are signed.
    for (auto [id, want] : c.stored) EXPECT_EQ(SHORT(Get(out.data(), id)), want) << "setting " << id;
  }
}

TEST_F(PosterPositionTour, ProfilesAreCheckedWhenChosenAndWhenThePageOpens) {
  // CreateDirectoryW fails for a folder that exists, and the deleted-profile test makes the same
  // one, so each of the two must start without it.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\profiles", nullptr));
  ASSERT_TRUE(WriteProfile(u"C:\\profiles\\screen.icm", "mntr"));
  ASSERT_TRUE(WriteProfile(u"C:\\profiles\\printer.icm", "prtr"));
  ASSERT_TRUE(WriteProfile(u"C:\\profiles\\scanner.icc", "scnr"));
  struct Case {
    const char *name;
    // Taken in order, one for each time a file dialog opens, so their order must match the clicks
    // in steps.
    std::vector<std::u16string> files;  // answers of the file dialogs
    std::function<void(HWND)> steps;    // on the page, then OK
    size_t boxes;
    std::vector<std::pair<WORD, LONG>> stored;
    std::u16string monitorPath;
  } cases[] = {
      {"a monitor profile and an image profile",
       {u"C:\\profiles\\screen.icm", u"C:\\profiles\\scanner.icc"},
       [](HWND p) {
         EXPECT_EQ(ComboSelText(p, 1081), u"(no profile)");
         EXPECT_TRUE(HostUserClick(GetDlgItem(p, 1000)));
         EXPECT_EQ(ComboSelText(p, 1081), u"screen.icm");
         EXPECT_TRUE(HostUserClick(GetDlgItem(p, 1001)));
         // A profile file sets the image bit and leaves the printer bit at 0. The box's own
         // entries set the two alike: 1 and 1 for entry 0, 0 and 0 for entry 1.
         EXPECT_EQ(ComboSelText(p, 1082), u"scanner.icc");
       },
       0, {{kMonitorBit, 1}, {kImageBit, 1}, {kPrinterImageBit, 0}}, u"C:\\profiles\\screen.icm"},
      {"a printer profile is refused and the dialog opens again",
       {u"C:\\profiles\\printer.icm", u"C:\\profiles\\missing.icm"},
       [](HWND p) {
         // This one click uses both answers: the printer profile has the wrong class and the
         // second file does not exist. Each refusal brings a message, which makes the two boxes
         // expected.
         EXPECT_TRUE(HostUserClick(GetDlgItem(p, 1000)));
         EXPECT_EQ(ComboSelText(p, 1081), u"(no profile)");
       },
       2, {{kMonitorBit, 0}}, u""},
      {"the image box's first two entries set both bits",
       {},
       [](HWND p) {
         EXPECT_TRUE(HostUserSelect(GetDlgItem(p, 1082), 1));
         EXPECT_EQ(ComboSelText(p, 1082), u"(no profile)");
       },
       0, {{kImageBit, 0}, {kPrinterImageBit, 0}}, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SubTour t;
    t.page = kGraphicsTab;
    t.onPage = [](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, kProfileButton))); };
    t.subPage = 2;
    t.onSubPage = c.steps;
    for (const auto &f : c.files) t.fileDialogs.push_back(Answer(f));
    std::vector<BYTE> out;
    EXPECT_EQ(OpenSub(&t, &out), IDOK);
    EXPECT_EQ(t.sheets, 2);
    EXPECT_EQ(t.boxes.size(), c.boxes);
    std::vector<BYTE> full = Whole(out);
    for (auto [id, want] : c.stored) EXPECT_EQ(Flag(full, id), want) << "setting " << id;
    EXPECT_EQ(Text(full, kMonitorPath), c.monitorPath);
  }
  // The other way round: entry 0 of the image box asks for the printer's own profile.
  SubTour t;
  t.page = kGraphicsTab;
  t.onPage = [](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, kProfileButton))); };
  t.subPage = 2;
  t.onSubPage = [](HWND p) {
    // Entry 1 clears both bits first, so the ones read at the end come from choosing entry 0 and
    // not from the defaults.
    EXPECT_TRUE(HostUserSelect(GetDlgItem(p, 1082), 1));
    EXPECT_TRUE(HostUserSelect(GetDlgItem(p, 1082), 0));
  };
  std::vector<BYTE> out;
  EXPECT_EQ(OpenSub(&t, &out), IDOK);
  std::vector<BYTE> full = Whole(out);
  EXPECT_EQ(Flag(full, kImageBit), 1);
  EXPECT_EQ(Flag(full, kPrinterImageBit), 1);
}

// A profile chosen once and deleted afterwards is dropped, with its name,
// when the page opens again.
TEST_F(PosterPositionTour, DeletedProfileIsDroppedWhenThePageOpens) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\profiles", nullptr));
  ASSERT_TRUE(WriteProfile(u"C:\\profiles\\gone.icm", "mntr"));
  SubTour t;
  int opened = 0;
  t.page = kGraphicsTab;
  t.onPage = [&](HWND page) {
    // The whole first visit to the sub-sheet happens inside this click, including its OK, so the
    // profile is already chosen when the file is deleted below.
    EXPECT_TRUE(HostUserClick(GetDlgItem(page, kProfileButton)));
    ASSERT_TRUE(DeleteFileW(u"C:\\profiles\\gone.icm"));
    t.sheets = 1;  // the page's sub-sheet again, whose opening speaks
    // Raised around the click because the message about the lost profile may come before RunSub
    // gets the new sheet; it has to be counted for the box check at the end.
    ++t.depth;
    EXPECT_TRUE(HostUserClick(GetDlgItem(page, kProfileButton)));
    --t.depth;
  };
  t.subPage = 2;
  // One answer is enough, as the second visit opens no file dialog.
  t.fileDialogs.push_back(Answer(u"C:\\profiles\\gone.icm"));
  t.onSubPage = [&](HWND p) {
    // The first visit chooses the profile; the second touches nothing and looks at what opening
    // the page has left.
    if (opened++ == 0) {
      EXPECT_TRUE(HostUserClick(GetDlgItem(p, 1000)));
      EXPECT_EQ(ComboSelText(p, 1081), u"gone.icm");
      return;
    }
    EXPECT_EQ(ComboSelText(p, 1081), u"(no profile)");
    // A count of 1 means that the name has gone from the list too, not just from the selection.
    EXPECT_EQ(SendDlgItemMessageW(p, 1081, CB_GETCOUNT, 0, 0), 1);
  };
  std::vector<BYTE> out;
  EXPECT_EQ(OpenSub(&t, &out), IDOK);
  EXPECT_EQ(opened, 2);
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find(u"gone.icm"), std::u16string::npos);
  std::vector<BYTE> full = Whole(out);
  EXPECT_EQ(Flag(full, kMonitorBit), 0);
  EXPECT_EQ(Text(full, kMonitorPath), u"");
}

}  // namespace

namespace {

// Pages per sheet on the Paper page bring a page order that suits them,
// and the layout picture shows the sheet for it.
TEST_F(PosterPositionTour, PagesPerSheetBringAnOrderTheirPictureCanShow) {
  constexpr WORD kNup = 0x0127, kOrder = 0x0108;
  struct Case {
    int nupLine;  // of 1351: 1, 2, 4, 8, ...
    LONG nup, order;
    const char16_t *shown;
  } cases[] = {
      {2, 4, 3, u"Right, then Down"},
      {1, 2, 1, u"Left to Right"},
      {4, 16, 3, u"Right, then Down"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nup);
    Tour t;
    t.onPage = [&](HWND page) {
      EXPECT_TRUE(HostUserSelect(GetDlgItem(page, 1351), c.nupLine));
      // The order box is not touched by the test, so its text shows that the page picked the order
      // itself: 1 for two pages, 3 for four or sixteen.
      EXPECT_EQ(ComboSelText(page, 1007), c.shown);
      BYTE *dm = nullptr, *pd = nullptr;
      // Gives the settings as the open page holds them, so the picture is built for the new choice
      // before OK has stored it.
      ASSERT_TRUE(uiGetDdmPrtDataByHDlg(page, &dm, &pd));
      LayerEntry *layers = nullptr;
      HPALETTE palette = nullptr;
      EXPECT_EQ(bmp_MakeLayerLayout(uiGetDlgHInst(page), GetDlgItem(page, 1186), 1186, dm, pd, &layers, &palette),
                BMP_OK);
      EXPECT_NE(layers, nullptr);
      // The layers and the palette are released separately, and the palette may be null.
      bmp_FreeBitmap(&layers);
      if (palette) DeleteObject(palette);
    };
    std::vector<BYTE> out;
    EXPECT_EQ(Open(&t, &out), IDOK);
    EXPECT_EQ(Get(out.data(), kNup), c.nup);
    EXPECT_EQ(Get(out.data(), kOrder), c.order);
  }
}

}  // namespace
