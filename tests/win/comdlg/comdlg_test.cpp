// The common dialogs answered by the dialog script: what a path or colour
// typed and confirmed gives the caller, what is refused and Cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/hosttest.h"
#include "win/hostcomdlg.h"
#include "win/hostuser.h"
#include "win/windows.h"

namespace {

// Types each answer in turn and presses OK; after the last, Cancel.
struct Answers {
  // Left empty, the script types nothing and goes straight to Cancel.
  std::vector<std::u16string> typed;
  // Counts the answers used up, so after the call a test can tell how many attempts the dialog
  // took.
  size_t next = 0;
  int kind = 0;
  // The title and initial text are read once, before anything is typed; the note is overwritten
  // after each refusal, so the last one stays.
  std::u16string title, initial, note;
};

// Runs while the dialog is up, with ctx pointing at the test's own Answers, which must therefore
// outlive the dialog call.
void CALLBACK Answer(HWND dlg, void *ctx) {
  auto *a = static_cast<Answers *>(ctx);
  a->kind = HostComdlgKind(dlg);
  WCHAR buf[300] = {};
  GetWindowTextW(dlg, buf, 300);
  a->title = buf;
  GetDlgItemTextW(dlg, HOSTCDLG_EDIT, buf, 300);
  a->initial = buf;
  // The index moves on before OK is pressed, so an accepted answer is counted as well as the
  // refused ones.
  while (a->next < a->typed.size()) {
    SetDlgItemTextW(dlg, HOSTCDLG_EDIT, a->typed[a->next++].c_str());
    HostUserClick(GetDlgItem(dlg, IDOK));
    // An accepted answer closes or hides the dialog. Returning here keeps Cancel from being
    // pressed on a dialog that has already finished.
    if (!IsWindow(dlg) || !IsWindowVisible(dlg)) return;
    GetDlgItemTextW(dlg, HOSTCDLG_NOTE, buf, 300);
    a->note = buf;
  }
  HostUserClick(GetDlgItem(dlg, IDCANCEL));
}

class ComdlgTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\favs", nullptr));
    HANDLE h = CreateFileW(u"C:\\favs\\one.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  // The script still points at the Answers local to the test body, which is gone by now, so it is
  // unhooked.
  void TearDown() override { HostUserSetDialogScript(nullptr, nullptr); }
  // The result arrives in file_, which is shared by every structure made here; text left in it
  // serves as the next dialog's initial name.
  OPENFILENAMEW Ofn(DWORD flags) {
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    o.lpstrFile = file_;
    o.nMaxFile = MAX_PATH;
    o.lpstrInitialDir = u"C:\\favs";
    o.lpstrDefExt = u"ini";
    o.lpstrTitle = u"Read Favourite";
    o.Flags = flags;
    return o;
  }
  WCHAR file_[MAX_PATH] = {};
};

TEST_F(ComdlgTest, OpenTakesAnExistingFileAndRefusesAMissingOne) {
  Answers a;
  a.typed = {u"missing.ini", u"one"};
  HostUserSetDialogScript(Answer, &a);
  OPENFILENAMEW o = Ofn(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  ASSERT_TRUE(GetOpenFileNameW(&o));
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.title, u"Read Favourite");
  EXPECT_EQ(a.next, 2u);  // the first answer was refused, the dialog stayed
  EXPECT_EQ(std::u16string(file_), u"C:\\favs\\one.ini");  // relative to the folder, default extension
  // In "C:\favs\one.ini" the name starts after the seven characters of "C:\favs" and a backslash,
  // at index 8; "ini" starts at 12.
  EXPECT_EQ(o.nFileOffset, 8);
  EXPECT_EQ(o.nFileExtension, 12);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(ComdlgTest, SaveOffersTheInitialNameAndCancelReportsNoError) {
  struct Case {
    std::vector<std::u16string> typed;
    BOOL result;
    const char16_t *path;
  } cases[] = {
      {{u"C:\\favs\\new.ini"}, TRUE, u"C:\\favs\\new.ini"},
      {{u"C:\\nowhere\\new.ini"}, FALSE, u"Draft"},  // refused folder, then Cancel
      {{}, FALSE, u"Draft"},
  };
  for (const Case &c : cases) {
    // An accepted case leaves its path in the shared buffer, so it is wiped before "Draft" goes
    // in.
    std::fill(std::begin(file_), std::end(file_), 0);
    std::u16string name = u"Draft";
    std::copy(name.begin(), name.end(), file_);
    Answers a;
    a.typed = c.typed;
    HostUserSetDialogScript(Answer, &a);
    OPENFILENAMEW o = Ofn(OFN_PATHMUSTEXIST);
    EXPECT_EQ(GetSaveFileNameW(&o), c.result);
    EXPECT_EQ(a.kind, 2);
    EXPECT_EQ(a.initial, u"Draft");
    EXPECT_EQ(std::u16string(file_), c.path);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
  }
}

TEST_F(ComdlgTest, ABufferTooSmallTellsTheSizeItNeeds) {
  Answers a;
  a.typed = {u"C:\\favs\\one.ini"};
  HostUserSetDialogScript(Answer, &a);
  OPENFILENAMEW o = Ofn(OFN_FILEMUSTEXIST);
  o.nMaxFile = 5;
  EXPECT_FALSE(GetOpenFileNameW(&o));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
  // The path has 15 characters and its terminator makes 16; the size comes back in the first
  // element of the buffer.
  EXPECT_EQ(file_[0], 16);
  o.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&o));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST_F(ComdlgTest, ColourDialogTakesRedGreenBlue) {
  // 256 is out of range and "1,2" lacks a part, so both are refused; blanks around a number are
  // accepted. After Cancel the caller's colour stands.
  struct Case {
    std::vector<std::u16string> typed;
    BOOL result;
    COLORREF colour;
  } cases[] = {
      {{u"10,20,30"}, TRUE, RGB(10, 20, 30)},
      {{u"256,0,0", u"1,2", u"0, 128 ,255"}, TRUE, RGB(0, 128, 255)},
      {{u"x"}, FALSE, RGB(1, 2, 3)},
  };
  for (const Case &c : cases) {
    Answers a;
    a.typed = c.typed;
    HostUserSetDialogScript(Answer, &a);
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(1, 2, 3);
    cc.Flags = CC_RGBINIT;
    EXPECT_EQ(ChooseColorW(&cc), c.result);
    EXPECT_EQ(a.kind, 3);
    EXPECT_EQ(a.initial, u"1,2,3");
    EXPECT_EQ(cc.rgbResult, c.colour);
  }
}

}  // namespace
