// The shipped resource file against the window tables: every window that
// a sheet reaches has its template there, with a control for each of its
// rows and each row's label, every short-cut string a row names and the
// string a static text shows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/ui/uitest.h"
#include "ui/kinds/kinds.h"
#include "ui/tables/uitables.h"
#include "win/hostuser.h"

namespace {

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Window number -> template, as the sheets and the buttons open them.
std::set<std::pair<DWORD, DWORD>> Templates() {
  std::set<std::pair<DWORD, DWORD>> out;
  for (DWORD i = 0; i < uiAllWndInfoCount; ++i) {
    const uiWndInfo *w = uiAllWndInfo[i];
    if (w->tab) out.emplace(w->number, w->tab->templateId);
  }
  for (DWORD i = 0; i < uiAllWndInfoCount; ++i) {
    const uiControlInfo *ci = uiAllWndInfo[i]->control;
    for (DWORD r = 0; ci && r < ci->rowCount; ++r) {
      const UiIdTbl &row = ci->rows[r];
      if ((row.kind & 0xFFFF) != 6 || !row.param) continue;
      auto *bp = static_cast<const UiButtonParam *>(row.param);
      const Dialog *d = nullptr;
      if (bp->type == UI_BTN_DIALOG && bp->record) d = static_cast<const UiSubDlgRecord *>(bp->record)->dialogs;
      if (bp->type == UI_BTN_SHEET && bp->record) d = static_cast<const UiSubSheetRecord *>(bp->record)->dialogs;
      for (; d && d->templateId; ++d) out.emplace(d->number, d->templateId);
    }
  }
  // The header-print dialog of the Stamp page.
  out.emplace(25, 536);
  return out;
}

const uiControlInfo *ControlOf(DWORD number) {
  for (DWORD i = 0; i < uiAllWndInfoCount; ++i)
    if (uiAllWndInfo[i]->number == number) return uiAllWndInfo[i]->control;
  return nullptr;
}

class ShippedResources : public uitest::UiTest {};

TEST_F(ShippedResources, EveryRowOfEveryWindowHasItsControlInTheTemplate) {
  HMODULE res = resource_get_hInstance();
  ASSERT_NE(res, nullptr);
  // Pages are child windows: they need a frame to live in.
  HWND frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  for (const auto &[number, templ] : Templates()) {
    HWND dlg = CreateDialogParamW(res, MAKEINTRESOURCEW(templ), frame, Quiet, 0);
    ASSERT_NE(dlg, nullptr) << "template " << templ << " of window " << number;
    // The two Graphics variants share window 3; each has its own rows.
    std::set<const uiControlInfo *> infos;
    for (DWORD i = 0; i < uiAllWndInfoCount; ++i) {
      const uiWndInfo *w = uiAllWndInfo[i];
      if (w->number != number) continue;
      if (w->tab && w->tab->templateId != templ) continue;
      infos.insert(w->control);
    }
    if (infos.empty()) infos.insert(ControlOf(number));
    for (const uiControlInfo *ci : infos) {
      for (DWORD r = 0; ci && r < ci->rowCount; ++r) {
        const UiIdTbl &row = ci->rows[r];
        if (row.controlId != UI_NONE && (row.kind & 0xFFFF) != 14) {
          EXPECT_NE(GetDlgItem(dlg, int(row.controlId)), nullptr)
              << "template " << templ << " lacks control " << row.controlId;
        }
        if (row.labelId != UI_NONE) {
          EXPECT_NE(GetDlgItem(dlg, int(row.labelId)), nullptr)
              << "template " << templ << " lacks label " << row.labelId;
        }
        // A labelled row's name marks the label's short-cut; an unlabelled
        // row's names it in messages.
        if (row.nameId != UI_NONE) {
          WCHAR s[64] = {};
          EXPECT_GT(LoadStringW(res, row.nameId, s, 64), 0) << "name string " << row.nameId;
          if (row.labelId != UI_NONE) {
            EXPECT_NE(std::u16string(s).find(u'&'), std::u16string::npos) << "short-cut string " << row.nameId;
          }
        }
        if ((row.kind & 0xFFFF) == 10 && row.param) {
          auto *text = static_cast<const UiStaticTextParam *>(row.param);
          WCHAR s[256] = {};
          if ((text->type & 0xFFFF) == 2) {
            EXPECT_GT(LoadStringW(res, text->value, s, 256), 0) << "string " << text->value;
          }
        }
      }
    }
    DestroyWindow(dlg);
  }
  DestroyWindow(frame);
}

// Controls without a row of their own that a page's handlers show, hide or
// focus: a template without them leaves the handler acting on nothing.
TEST_F(ShippedResources, TemplatesHoldTheControlsTheirHandlersDrive) {
  struct Case {
    DWORD templ;
    std::vector<int> controls;
  };
  const Case cases[] = {
      // The value's label, the monitor note, the help caption, the zoom's label and range.
      {504, {3304, 3302, 3309, 3305, 1185}},
      // The option list's caption, the option's and the picture's frames, the type name's label.
      {503, {1050, 3740, 1330, 1748}},
      // The header positions' frame and its row and column captions.
      {536, {1396, 1609, 1610, 1611, 1612, 1613}},
  };
  HMODULE res = resource_get_hInstance();
  ASSERT_NE(res, nullptr);
  HWND frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  for (const Case &c : cases) {
    HWND dlg = CreateDialogParamW(res, MAKEINTRESOURCEW(c.templ), frame, Quiet, 0);
    ASSERT_NE(dlg, nullptr) << "template " << c.templ;
    for (int id : c.controls) {
      EXPECT_NE(GetDlgItem(dlg, id), nullptr) << "template " << c.templ << " lacks control " << id;
    }
    DestroyWindow(dlg);
  }
  DestroyWindow(frame);
}

}  // namespace
