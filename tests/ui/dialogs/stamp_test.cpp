// The Stamp page of the document sheet over the sample printer: choosing a
// stamp of the user's list, making one in the New dialog, changing one in
// the Edit dialog and deleting one; what reaches the user's stamp list and
// the settings, and what Cancel leaves alone.
#include "tests/ui/dialogs/tour.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ddm_access.h"
#include "win/hostcomdlg.h"

namespace {

using namespace tour;

constexpr int kStampPage = 3;
constexpr DWORD kStampTemplate = 525;
constexpr int kList = 1361, kNew = 1358, kEdit = 1359, kDelete = 1360, kName = 1389, kText = 1388, kFrame = 1380,
              kColour = 1372, kAngle = 1382, kAngleUpDown = 1383, kRepeat = 1446, kDefault = 1406, kOk = 1408, kCancel = 1091, kPosTopLeft = 1437;
const std::vector<std::u16string> kBuiltIns = {u"Confidential", u"Draft", u"Copy", u"Urgent", u"Top Secret",
                                               u"Sample"};

class StampTour : public TourTest {
 protected:
  StampInfo Stored(const std::u16string &name, bool *found) {
    StampInfo e{};
    *found = kvStamp_GetStampInfo(printer_, name.c_str(), &e, FALSE, nullptr) == STAMP_OK;
    return e;
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> out;
    DWORD count = 0, bytes = 0;
    kvStamp_GetStampList(printer_, nullptr, &count, &bytes, nullptr);
    std::vector<WCHAR> buf(bytes / sizeof(WCHAR) + 1);
    if (kvStamp_GetStampList(printer_, buf.data(), &count, &bytes, nullptr) != STAMP_OK) return out;
    for (const WCHAR *p = buf.data(); *p && out.size() < count; p += std::char_traits<char16_t>::length(p) + 1)
      out.push_back(p);
    return out;
  }
  static std::u16string DmText(std::vector<BYTE> &dm, WORD id) {
    auto s = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(dm.data(), nullptr, id, DDM_TYPE_STRING));
    return s ? s : u"";
  }
  static DWORD DmNumber(std::vector<BYTE> &dm, WORD id, WORD) { return DWORD(CoreDDM_GetValueEx(dm.data(), nullptr, id)); }
  static void Type(HWND d, int id, const char16_t *text) {
    HWND c = GetDlgItem(d, id);
    SetFocus(c);
    SetWindowTextW(c, u"");
    EXPECT_TRUE(HostUserType(c, text));
    SetFocus(GetDlgItem(d, kFrame));  // leaving the edit takes its text
  }
  static Step Click(int id) {
    return [id](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, id))); };
  }
  // A stamp of the user's own made in the New dialog; the settings the sheet hands back.
  LONG MakeStamp(const char16_t *name, std::vector<BYTE> *out) {
    Tour make;
    make.page = kStampPage;
    make.onPage = Click(kNew);
    make.dialogs[kStampTemplate] = [name](HWND d) {
      Type(d, kName, name);
      HostUserClick(GetDlgItem(d, kOk));
    };
    return Open(&make, out);
  }
  // The user's list filled up to `room` short of the store's limit: "Extra A", "Extra B", ...
  void FillStampList(int room = 0) {
    for (int i = 0; i < int(STAMP_MAX) - int(kBuiltIns.size()) - room; ++i) {
      StampInfo e{};
      ASSERT_EQ(kvStamp_GetStampInfo(printer_, u"Draft", &e, TRUE, nullptr), STAMP_OK);
      std::u16string n = u"Extra " + std::u16string(1, char16_t(u'A' + i));
      memset(e.name, 0, sizeof e.name);
      memcpy(e.name, n.c_str(), n.size() * sizeof(WCHAR));
      ASSERT_EQ(kvStamp_Registration(printer_, &e, nullptr), STAMP_OK);
    }
  }
  // The sheet opened over given settings.
  LONG OpenWith(Tour *t, std::vector<BYTE> &in, std::vector<BYTE> *out) {
    out->assign(VRD_DEVMODE_SIZE, 0);
    HostUserSetDialogScript(tour::Run, t);
    HostUserSetMessageBoxScript(tour::Box, t);
    return DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                 reinterpret_cast<PDEVMODEW>(out->data()), reinterpret_cast<PDEVMODEW>(in.data()),
                                 DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
  }
  static int Line(HWND page, const std::u16string &name) {
    std::vector<std::u16string> lines = ListTexts(page, kList);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == name) return int(i);
    return -1;
  }
  static Step Choose(const std::u16string &name) {
    return [name](HWND page) {
      int at = Line(page, name);
      ASSERT_GE(at, 0) << "no line for the stamp";
      EXPECT_TRUE(HostUserSelect(GetDlgItem(page, kList), at));
    };
  }
};

TEST_F(StampTour, TheListShowsTheUsersStampsAndAChoiceLoadsItsSettings) {
  Tour t;
  t.page = kStampPage;
  std::vector<std::u16string> lines;
  t.onPage = [&](HWND page) {
    lines = ListTexts(page, kList);
    Choose(u"Draft")(page);
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Open(&t, &out), IDOK);
  std::vector<std::u16string> want = {u"None"};
  want.insert(want.end(), kBuiltIns.begin(), kBuiltIns.end());
  EXPECT_EQ(lines, want);
  EXPECT_EQ(DmText(out, 0x0129), u"Draft");
  EXPECT_EQ(DmText(out, 0x012B), u"DRAFT");
  EXPECT_EQ(DmNumber(out, 0x012F, DDM_TYPE_WORD), 0x0301u);  // the built-in's place: right, top
  EXPECT_TRUE(t.boxes.empty());
}

TEST_F(StampTour, ANewStampIsNamedByItsTextRegisteredWithOkAndForgottenWithCancel) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Tour t;
    t.page = kStampPage;
    t.onPage = Click(kNew);
    std::u16string nameShown;
    t.dialogs[kStampTemplate] = [&](HWND d) {
      Type(d, kText, u"FOR REVIEW ONLY, PLEASE DO NOT COPY");  // 35 characters
      nameShown = TextOf(d, kName);
      EXPECT_TRUE(HostUserSelect(GetDlgItem(d, kFrame), 2));   // a circle
      EXPECT_TRUE(HostUserSelect(GetDlgItem(d, kColour), 4));  // blue
      EXPECT_TRUE(HostUserClick(GetDlgItem(d, kPosTopLeft)));
      EXPECT_TRUE(HostUserClick(GetDlgItem(d, kRepeat)));
      Type(d, kAngle, u"30");  // degrees, stored in tenths
      EXPECT_TRUE(HostUserScroll(GetDlgItem(d, kAngleUpDown), SB_LINEUP, 0));
      EXPECT_EQ(TextOf(d, kAngle), u"31");
      HostUserClick(GetDlgItem(d, ok ? kOk : kCancel));
    };
    std::vector<BYTE> out;
    ASSERT_EQ(Open(&t, &out), IDOK);
    EXPECT_EQ(t.opened, std::vector<DWORD>{kStampTemplate});
    // The name follows the text, cut to 32 bytes.
    const std::u16string name = u"FOR REVIEW ONLY, PLEASE DO NOT C";
    EXPECT_EQ(nameShown, name);
    bool found = false;
    StampInfo e = Stored(name, &found);
    EXPECT_EQ(found, ok);
    if (!ok) {
      EXPECT_EQ(DmText(out, 0x0129), u"");
      continue;
    }
    EXPECT_EQ(std::u16string(e.text), u"FOR REVIEW ONLY, PLEASE DO NOT COPY");
    EXPECT_EQ(e.value012E, 2);
    EXPECT_EQ(e.value012F, 0x0101);
    EXPECT_EQ(e.kind, 5);
    EXPECT_EQ(e.color, 0xCC6633u);
    EXPECT_EQ(e.flag0508, 1u);
    EXPECT_EQ(e.font.lfEscapement, 310);
    EXPECT_EQ(e.font.lfOrientation, 310);
    // The settings carry the stamp made, the one a job prints.
    EXPECT_EQ(DmText(out, 0x0129), name);
    EXPECT_EQ(DmText(out, 0x012B), u"FOR REVIEW ONLY, PLEASE DO NOT COPY");
    EXPECT_EQ(DmNumber(out, 0x012E, DDM_TYPE_BYTE), 2u);
    EXPECT_EQ(DmNumber(out, 0x012D, DDM_TYPE_DWORD), 0xCC6633u);
  }
  EXPECT_EQ(Names().size(), kBuiltIns.size() + 1);
}

TEST_F(StampTour, EditOverwritesUnaskedAnExistingNameIsAskedForAndDeleteKeepsTheBuiltIns) {
  struct Case {
    const char *what;
    Step page;
    Step dialog;
    std::vector<int> answers;
    size_t boxes;
    std::vector<std::u16string> names;  // the user's list afterwards
    std::u16string changedText;         // of "Draft", empty: unchanged
  } cases[] = {
      {"edit keeps the name", Choose(u"Draft"),
       [](HWND d) {
         Type(d, kText, u"DRAFT 2");
         HostUserClick(GetDlgItem(d, kOk));
       },
       {}, 0, kBuiltIns, u"DRAFT 2"},
      {"edit, then Default brings the built-in back and keeps the name", Choose(u"Draft"),
       [](HWND d) {
         Type(d, kText, u"CHANGED");
         HostUserClick(GetDlgItem(d, kDefault));
         EXPECT_EQ(TextOf(d, kName), u"Draft");
         HostUserClick(GetDlgItem(d, kOk));
       },
       {}, 0, kBuiltIns, u"DRAFT"},
      {"a new stamp of an existing name, kept open by Cancel", Choose(u"Copy"),
       [](HWND d) {
         Type(d, kName, u"Draft");
         HostUserClick(GetDlgItem(d, kOk));  // asked: Cancel keeps the dialog
         Type(d, kText, u"REPLACED");
         HostUserClick(GetDlgItem(d, kOk));  // asked: OK replaces
       },
       {IDCANCEL, IDOK}, 2, kBuiltIns, u"REPLACED"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Tour t;
    t.page = kStampPage;
    bool useNew = std::string(c.what).find("new") != std::string::npos;
    t.onPage = [&](HWND page) {
      c.page(page);
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, useNew ? kNew : kEdit)));
    };
    t.dialogs[kStampTemplate] = c.dialog;
    t.answers = c.answers;
    std::vector<BYTE> out;
    ASSERT_EQ(Open(&t, &out), IDOK);
    EXPECT_EQ(t.boxes.size(), c.boxes);
    EXPECT_EQ(Names(), c.names);
    bool found = false;
    EXPECT_EQ(std::u16string(Stored(u"Draft", &found).text), c.changedText);
  }
}

TEST_F(StampTour, DeleteAsksForAUsersStampAndRefusesABuiltInSilently) {
  // A stamp of the user's own first.
  std::vector<BYTE> out;
  ASSERT_EQ(MakeStamp(u"Mine", &out), IDOK);
  ASSERT_EQ(Names().size(), kBuiltIns.size() + 1);
  struct Case {
    const char16_t *name;
    int answer;
    size_t boxes, left;
  } cases[] = {{u"Confidential", IDOK, 0, 7}, {u"Mine", IDCANCEL, 1, 7}, {u"Mine", IDOK, 1, 6}};
  for (const Case &c : cases) {
    Tour t;
    t.page = kStampPage;
    t.onPage = [&](HWND page) {
      Choose(c.name)(page);
      // The tour counts the boxes of its dialogs: the page's question is one.
      ++t.depth;
      // A built-in stamp cannot be deleted: the button is greyed.
      EXPECT_EQ(HostUserClick(GetDlgItem(page, kDelete)) != FALSE, c.boxes != 0);
      --t.depth;
    };
    t.answers = {c.answer};
    ASSERT_EQ(Open(&t, &out), IDOK);
    EXPECT_EQ(t.boxes.size(), c.boxes);
    EXPECT_EQ(Names().size(), c.left);
  }
  EXPECT_EQ(DmText(out, 0x0129), u"");
}

// The list fills while the New dialog is up (another sheet of the user
// adds the last stamp): OK refuses the new name and the dialog stays.
TEST_F(StampTour, AListFilledMeanwhileRefusesANewNameAndKeepsTheDialogOpen) {
  FillStampList(1);
  if (HasFatalFailure()) return;
  Tour t;
  t.page = kStampPage;
  t.onPage = Click(kNew);
  bool stillOpen = false;
  t.dialogs[kStampTemplate] = [&](HWND d) {
    StampInfo e{};
    ASSERT_EQ(kvStamp_GetStampInfo(printer_, u"Draft", &e, TRUE, nullptr), STAMP_OK);
    memset(e.name, 0, sizeof e.name);
    memcpy(e.name, u"Elsewhere", 9 * sizeof(WCHAR));
    ASSERT_EQ(kvStamp_Registration(printer_, &e, nullptr), STAMP_OK);
    Type(d, kName, u"One Too Many");
    HostUserClick(GetDlgItem(d, kOk));
    stillOpen = IsWindow(d) && IsWindowVisible(d);
    HostUserClick(GetDlgItem(d, kCancel));
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Open(&t, &out), IDOK);
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find(u"No more stamps"), std::u16string::npos);
  EXPECT_EQ(Names().size(), size_t(STAMP_MAX));
}

// New on a full list says so and opens nothing; with room again the dialog opens.
TEST_F(StampTour, NewOnAFullListIsRefusedBeforeTheDialogOpens) {
  FillStampList();
  if (HasFatalFailure()) return;
  struct Case {
    const char *name;
    bool full;
  } cases[] = {{"full", true}, {"room for one more", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.full) {
      ASSERT_EQ(kvStamp_Elimination(printer_, u"Extra A", nullptr), STAMP_OK);
    }
    Tour t;
    t.page = kStampPage;
    t.onPage = [&t](HWND page) {
      ++t.depth;  // the page's own boxes are the tour's here
      EXPECT_TRUE(HostUserClick(GetDlgItem(page, kNew)));
      --t.depth;
    };
    t.dialogs[kStampTemplate] = [](HWND d) { HostUserClick(GetDlgItem(d, kCancel)); };
    std::vector<BYTE> out;
    ASSERT_EQ(Open(&t, &out), IDOK);
    EXPECT_EQ(t.opened, c.full ? std::vector<DWORD>{} : std::vector<DWORD>{kStampTemplate});
    ASSERT_EQ(t.boxes.size(), c.full ? 1u : 0u);
    if (c.full) {
      EXPECT_NE(t.boxes[0].find(u"No more stamps"), std::u16string::npos);
    }
  }
}

TEST_F(StampTour, TheSettingsStampUnknownToTheUserIsAddedWhenThePageOpens) {
  std::vector<BYTE> dm(VRD_DEVMODE_SIZE, 0);
  Tour first;
  ASSERT_EQ(Open(&first, &dm), IDOK);
  std::u16string name = u"From a colleague";
  ctl_SetDDMValue(dm.data(), nullptr, 0x0129, DDM_TYPE_STRING, reinterpret_cast<LONG_PTR>(name.c_str()));
  ctl_SetDDMValue(dm.data(), nullptr, 0x012B, DDM_TYPE_STRING, reinterpret_cast<LONG_PTR>(u"HELLO"));
  Tour t;
  t.page = kStampPage;
  t.depth = 1;
  std::vector<std::u16string> lines;
  t.onPage = [&](HWND page) { lines = ListTexts(page, kList); };
  std::vector<BYTE> out;
  ASSERT_EQ(OpenWith(&t, dm, &out), IDOK);
  // Asked once, among what the sheet says of the printer as it opens.
  EXPECT_EQ(std::count_if(t.boxes.begin(), t.boxes.end(),
                          [](const std::u16string &b) { return b.find(u"has been added") != std::u16string::npos; }),
            1);
  bool found = false;
  EXPECT_EQ(std::u16string(Stored(name, &found).text), u"HELLO");
  EXPECT_TRUE(found);
  EXPECT_NE(std::find(lines.begin(), lines.end(), name), lines.end());
}

TEST_F(StampTour, AFavouritesStampUnknownToTheUserIsAddedWhenThePaperPageChoosesIt) {
  // Settings with a stamp of the user's, kept as a favourite.
  std::vector<BYTE> stamped, kept;
  ASSERT_EQ(MakeStamp(u"Travelling", &stamped), IDOK);
  Tour keep;
  keep.onPage = Click(1355);  // Add favourite
  keep.dialogs[929] = [](HWND d) {
    SetDlgItemTextW(d, 1698, u"");
    EXPECT_TRUE(HostUserType(GetDlgItem(d, 1698), u"With stamp"));
    HostUserClick(GetDlgItem(d, 1092));
  };
  ASSERT_EQ(OpenWith(&keep, stamped, &kept), IDOK);
  ASSERT_EQ(kvStamp_Elimination(printer_, u"Travelling", nullptr), STAMP_OK);
  Fav f = Favourite(Order().at(0));
  ASSERT_EQ(f.name, u"With stamp");
  ASSERT_EQ(DmText(f.devmode, 0x0129), u"Travelling");
  // Choosing the favourite brings its stamp back into the user's list, once.
  Tour choose;
  choose.onPage = [&](HWND page) {
    ++choose.depth;
    HWND combo = GetDlgItem(page, 1013);
    for (const char16_t *name : {u"Draft, black and white", u"With stamp"}) {
      int at = -1;
      for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
        WCHAR text[64] = {};
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        std::u16string line = text;
        if (line.rfind(u"* ", 0) == 0) line = line.substr(2);  // the chosen one, changed since
        if (line == name) at = int(i);
      }
      ASSERT_GE(at, 0);
      EXPECT_TRUE(HostUserSelect(combo, at));
    }
    --choose.depth;
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Open(&choose, &out), IDOK);
  EXPECT_EQ(DmText(out, 0x0129), u"Travelling");
  ASSERT_EQ(choose.boxes.size(), 1u);
  EXPECT_NE(choose.boxes[0].find(u"has been added"), std::u16string::npos);
  bool found = false;
  Stored(u"Travelling", &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(DmText(out, 0x0129), u"Travelling");
}

// What the print runner lists of a job printed with the settings a sheet
// handed back: one line per page and per text it draws.
std::string PrintWith(const std::vector<BYTE> &devmode) {
  namespace fs = std::filesystem;
  char dir[] = "/tmp/stamp-print-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const fs::path d = dir;
  std::ofstream(d / "sheet.dm", std::ios::binary).write(reinterpret_cast<const char *>(devmode.data()),
                                                       std::streamsize(devmode.size()));
  std::ofstream(d / "job.txt") << "document \"Stamped\"\ndevmode \"" << (d / "sheet.dm").string()
                               << "\"\npage\n  text 320 700 120 #000000 \"Body\"\nend\n";
  const std::string bin = ORVU_BUILD_BIN;
  std::string cmd = bin + "/printjob " + (d / "job.txt").string() + " " + (d / "job.prn").string() + " > " +
                    (d / "log").string() + " 2>&1 && " + bin + "/xlread " + (d / "job.prn").string() + " > " +
                    (d / "list").string() + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::stringstream list;
  list << std::ifstream(d / (rc == 0 ? "list" : "log")).rdbuf();
  fs::remove_all(d);
  return (rc == 0 ? "" : "failed: ") + list.str();
}

// Whether the listing has a text of that content: device-font texts are
// listed as they are, downloaded ones as one "?" a glyph.
bool Printed(const std::string &list, const std::string &text) {
  return list.find("text \"" + text + "\"") != std::string::npos ||
         list.find("text \"" + std::string(text.size(), '?') + "\"") != std::string::npos;
}

TEST_F(StampTour, TheStampMadeInTheSheetIsTheOnePrinted) {
  Tour t;
  t.page = kStampPage;
  t.onPage = Click(kNew);
  t.dialogs[kStampTemplate] = [](HWND d) {
    Type(d, kText, u"MADE IN SHEET");  // 13 characters, the page's own text has 4
    HostUserClick(GetDlgItem(d, kOk));
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Open(&t, &out), IDOK);
  ASSERT_EQ(DmText(out, 0x012B), u"MADE IN SHEET");
  std::string printed = PrintWith(out);
  ASSERT_EQ(printed.find("failed"), std::string::npos) << printed;
  EXPECT_NE(printed.find("1 page"), std::string::npos) << printed;
  EXPECT_TRUE(Printed(printed, "MADE IN SHEET")) << printed;
  // The list's None prints the page alone.
  Tour none;
  none.page = kStampPage;
  none.onPage = Choose(u"None");
  ASSERT_EQ(Open(&none, &out), IDOK);
  printed = PrintWith(out);
  EXPECT_TRUE(Printed(printed, "Body")) << printed;
  EXPECT_FALSE(Printed(printed, "MADE IN SHEET")) << printed;
}

}  // namespace
