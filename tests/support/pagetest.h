// A real page of the document or printer sheet over the sample model in a
// headless dialog, with its own tables and dialog procedure: the sheet's
// data as the UI opens it, the page made from its window table, and the
// messages a sheet sends it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/uitest.h"
#include "ui/fw/uifw.h"
#include "ui/tables/uitables.h"
#include "win/hostuser.h"

namespace pagetest {

class PageTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = FillUiLParam(printer_, nullptr, DM_COPY);
    ASSERT_NE(root_, nullptr);
    UiData *ui = root_->ui;
    ui->model = cddd_Open(printer_);
    ASSERT_NE(ui->model, nullptr);
    ui->mayChange = 1;
    ui->sheetKind = UI_SHEET_DOCUMENT;
    ASSERT_EQ(uiData_InitDDDCapabilities(ui), 1);
    ASSERT_EQ(uiData_InitDefaultUnit(ui), 1);
    psp_.dwSize = sizeof psp_;
    psp_.lParam = reinterpret_cast<LPARAM>(root_);
  }
  void TearDown() override {
    HostUserSetDialogScript(nullptr, nullptr);
    HostUserSetMessageBoxScript(nullptr, nullptr);
    // A sheet ends its pages with an apply or a reset, which frees their tables.
    if (page_) Notify(PSN_RESET);
    if (page_) DestroyWindow(page_);
    if (sheet_) DestroyWindow(sheet_);
    if (root_) {
      // What the sheet's destruction frees.
      uiFreeToolTip(root_->ui);
      uiData_FreeFw(root_->ui);
      destroyUiLParam(root_);
    }
    UiTest::TearDown();
  }
  HWND Open(const uiWndInfo &wnd) {
    wnd.control->stale = 0;
    const uiWndInfo *w[] = {&wnd};
    EXPECT_EQ(uiData_CreateDrvUiDoc(root_->ui, w, 1), 1);
    sheet_ = CreateWindowExW(0, u"Static", u"sheet", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    page_ = CreateDialogParamW(self_, reinterpret_cast<LPCWSTR>(ULONG_PTR(wnd.tab->templateId)), sheet_,
                               wnd.tab->dlgProc, reinterpret_cast<LPARAM>(&psp_));
    EXPECT_NE(page_, nullptr) << GetLastError();
    return page_;
  }
  LRESULT Notify(UINT code) {
    PSHNOTIFY n{};
    n.hdr.code = code;
    SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    return GetWindowLongPtrW(page_, DWLP_MSGRESULT);
  }
  void Activate() { Notify(PSN_SETACTIVE); }
  HWND Item(int id) { return GetDlgItem(page_, id); }
  std::u16string TextOf(int id) {
    WCHAR b[128] = {};
    GetDlgItemTextW(page_, id, b, 128);
    return b;
  }
  void SetValue(WORD id, DWORD v) { ASSERT_TRUE(Set(root_->current.devmode, id, v)) << std::hex << id; }
  void SetPrinterValue(WORD id, DWORD v) {
    ULONG_PTR cell = v;
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR old = 0;
    ASSERT_EQ(ddm_GetValue(id, root_->current.devmode, root_->current.printerData, &type, &size, &old), 0);
    ASSERT_EQ(cdm_SetValue(id, root_->current.devmode, root_->current.printerData, -1, type, &cell), 1);
  }
  LONG Value(WORD id) { return CoreDDM_GetValueEx(root_->current.devmode, root_->current.printerData, id); }
  // The control's own visibility: the page itself is never shown.
  static bool Visible(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0; }
  LONG Pos(const UiIdTbl &row) { return uiTabGetDspPos(page_, &row); }
  WORD Shown(const UiIdTbl &row) { return uiTab_GetNowFuncID(page_, &row); }

  UiLParam *root_ = nullptr;
  PROPSHEETPAGEW psp_{};
  HWND page_ = nullptr;
  HWND sheet_ = nullptr;
};

}  // namespace pagetest
