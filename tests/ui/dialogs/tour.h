// A tour of the document sheet, opened as an application opens it (through
// the spooler): the dialog script opens the sheet, goes to
// a page and runs the test's steps there; every modal window the steps open
// (sub-dialogs, file dialogs) is handed to the step registered for it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/prndata.h"
#include "core/usrreg.h"
#include "tests/ui/uitest.h"
#include "ui/tables/uitables.h"
#include "win/commctrl.h"
#include "win/hostcomdlg.h"
#include "win/hostuser.h"
#include "win/winspool.h"

namespace tour {

using Step = std::function<void(HWND)>;

struct Tour {
  int page = 0;                     // the tab the steps run on
  Step onPage;                      // on the page; the sheet ends with OK unless cancel
  bool cancelSheet = false;
  std::map<DWORD, Step> dialogs;    // by template number
  std::vector<Step> fileDialogs;    // in the order they open
  size_t nextFile = 0;
  std::vector<DWORD> opened;        // template numbers of the dialogs that opened
  std::vector<std::u16string> boxes;  // message boxes the dialogs showed, in order
  int depth = 0;                    // dialogs of the tour open
  std::vector<int> answers;         // answers of the message boxes in order; OK after the last
};

inline bool IsSheet(HWND h) {
  WCHAR cls[64] = {};
  GetClassNameW(h, cls, 64);
  return std::u16string(cls) == u"HostPropertySheet";
}

inline DWORD TemplateOf(HWND h) { return DWORD(reinterpret_cast<ULONG_PTR>(GetPropW(h, u"HostTemplateId"))); }

inline void CALLBACK Run(HWND h, void *ctx) {
  auto *t = static_cast<Tour *>(ctx);
  if (IsSheet(h)) {
    if (SendMessageW(h, PSM_SETCURSEL, WPARAM(t->page), 0) && t->onPage) {
      HWND page = reinterpret_cast<HWND>(SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0));
      if (page) t->onPage(page);
    }
    SendMessageW(h, PSM_PRESSBUTTON, t->cancelSheet ? PSBTN_CANCEL : PSBTN_OK, 0);
    return;
  }
  if (HostComdlgKind(h)) {
    if (t->nextFile < t->fileDialogs.size()) {
      ++t->depth;
      t->fileDialogs[t->nextFile++](h);
      --t->depth;
    }
    return;  // unanswered: cancelled
  }
  DWORD id = TemplateOf(h);
  t->opened.push_back(id);
  auto it = t->dialogs.find(id);
  if (it == t->dialogs.end()) return;
  ++t->depth;
  it->second(h);
  --t->depth;
}

inline int CALLBACK Box(HWND, LPCWSTR text, LPCWSTR, UINT, void *ctx) {
  auto *t = static_cast<Tour *>(ctx);
  // What the sheet says as it opens (a printer set up wrongly) is not the dialogs'.
  if (!t->depth) return IDOK;
  t->boxes.push_back(text ? text : u"");
  size_t i = t->boxes.size() - 1;
  return i < t->answers.size() ? t->answers[i] : IDOK;
}

// Types a path into a file dialog and confirms it.
inline Step Answer(std::u16string path) {
  return [path](HWND d) {
    SetDlgItemTextW(d, HOSTCDLG_EDIT, path.c_str());
    HostUserClick(GetDlgItem(d, IDOK));
  };
}

inline std::u16string TextOf(HWND d, int id) {
  WCHAR buf[512] = {};
  GetDlgItemTextW(d, id, buf, 512);
  return buf;
}

inline std::u16string ComboSelText(HWND d, int id) {
  HWND c = GetDlgItem(d, id);
  LRESULT at = SendMessageW(c, CB_GETCURSEL, 0, 0);
  WCHAR buf[128] = {};
  if (at >= 0) SendMessageW(c, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(buf));
  return buf;
}

inline std::vector<std::u16string> ListTexts(HWND d, int id) {
  std::vector<std::u16string> out;
  HWND l = GetDlgItem(d, id);
  LRESULT n = SendMessageW(l, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR buf[128] = {};
    SendMessageW(l, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
    out.push_back(buf);
  }
  return out;
}

class TourTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    InitCommonControls();
    MakePrinterId();
    if (HasFatalFailure()) return;
    windows_ = HostUserWindowCount();
  }
  void TearDown() override {
    HostUserSetDialogScript(nullptr, nullptr);
    HostUserSetMessageBoxScript(nullptr, nullptr);
    EXPECT_EQ(HostUserWindowCount(), windows_);
    UiTest::TearDown();
  }
  // Opens the document sheet for the tour; the settings it hands back.
  LONG Open(Tour *t, std::vector<BYTE> *out) {
    out->assign(VRD_DEVMODE_SIZE, 0);
    HostUserSetDialogScript(tour::Run, t);
    HostUserSetMessageBoxScript(tour::Box, t);
    return DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"C550"),
                                 reinterpret_cast<PDEVMODEW>(out->data()), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  // The settings a favourite holds, with its name and comment.
  struct Fav {
    bool found = false;
    std::vector<BYTE> devmode;
    std::u16string name, comment;
    DWORD flag = 0;
  };
  Fav Favourite(WORD number) {
    Fav f;
    UiLParam *root = FillUiLParam(printer_, nullptr, DM_COPY);
    EXPECT_NE(root, nullptr);
    if (!root) return f;
    f.devmode.assign(VRD_FULL_SIZE, 0);
    WCHAR name[34] = {}, comment[256] = {};
    f.found = LoadCurrentUserUserSel(printer_, root->current.devmode, root->current.printerData, number,
                                     f.devmode.data(), name, 34, comment, 256, &f.flag, 40) != FALSE;
    f.name = name;
    f.comment = comment;
    destroyUiLParam(root);
    return f;
  }
  // The favourites' comparison: the same settings, leaving out what a
  // favourite does not carry.
  bool SameSettings(std::vector<BYTE> a, std::vector<BYTE> b) {
    UiLParam *root = FillUiLParam(printer_, nullptr, DM_COPY);
    EXPECT_NE(root, nullptr);
    if (!root) return false;
    bool same = ddm_CompFavoriteDevmode(a.data(), b.data(), root->current.printerData) == 1;
    destroyUiLParam(root);
    return same;
  }
  // The order list once the Paper page has made the model's favourites.
  std::vector<WORD> Baseline() {
    Tour t;
    std::vector<BYTE> out;
    EXPECT_EQ(Open(&t, &out), IDOK);
    return Order();
  }
  std::vector<WORD> Order() {
    std::vector<WORD> order(40, 0);
    if (!LoadCurrentUserUserInfo(printer_, order.data(), 40)) return {};
    std::vector<WORD> out;
    for (WORD w : order)
      if (w) out.push_back(w);
      else break;
    return out;
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> out;
    for (WORD n : Order()) out.push_back(Favourite(n).name);
    return out;
  }
  DWORD windows_ = 0;
};

}  // namespace tour
