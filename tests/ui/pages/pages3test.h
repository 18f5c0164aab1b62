// A sheet of the sample model and one framework dialog (template 800 of
// the test program) whose window data is a table over the sheet's settings.
#pragma once

#include <gtest/gtest.h>

#include "tests/ui/uitest.h"
#include "ui/fw/uifw.h"
#include "ui/pages/pages3.h"

namespace pages3test {

// Sets up a dialog whose handlers can be called directly with ctx_, without a page procedure in
// between. PlainProc handles no message, so SetUp does the wiring itself: it opens the model,
// creates the windows, makes the table and copies its pointers into ctx_. TearDown undoes this
// from the windows inwards.
inline INT_PTR CALLBACK PlainProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class SheetTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = FillUiLParam(printer_, nullptr, DM_COPY);
    ASSERT_NE(root_, nullptr);
    root_->ui->model = cddd_Open(printer_);
    ASSERT_NE(root_->ui->model, nullptr);
    root_->ui->mayChange = 1;
    sheet_ = CreateWindowExW(0, u"Static", u"sheet", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    dlg_ = CreateDialogParamW(self_, reinterpret_cast<LPCWSTR>(ULONG_PTR(800)), sheet_, PlainProc, 0);
    ASSERT_NE(dlg_, nullptr) << GetLastError();
    tbl_ = uiLParamMakeLParamTbl(dlg_, root_->ui, &root_->current, nullptr);
    ASSERT_NE(tbl_, nullptr);
    // Attached after creation, so the dialog's WM_INITDIALOG has already passed without a table.
    SetWindowLongPtrW(dlg_, DWLP_USER, reinterpret_cast<LONG_PTR>(tbl_));
    ctx_.window = dlg_;
    ctx_.model = root_->ui->model;
    ctx_.devmode = tbl_->current->devmode;
    ctx_.printerData = tbl_->current->printerData;
    ctx_.tbl = tbl_;
  }
  void TearDown() override {
    // The windows go first because the dialog still holds the table's pointer; the table was made
    // from root_'s data, so root_ goes last.
    if (dlg_) DestroyWindow(dlg_);
    if (sheet_) DestroyWindow(sheet_);
    uiLParamDeleteLParamTbl(&tbl_);
    if (root_) {
      uiDspCom_ForgetSheet(root_->ui);
      destroyUiLParam(root_);
    }
    UiTest::TearDown();
  }
  BYTE *Dm() { return tbl_->current->devmode; }
  bool SetDm(DdmID id, DWORD v) { return Set(Dm(), id, v); }

  UiLParam *root_ = nullptr;
  LParamTbl *tbl_ = nullptr;
  HWND dlg_ = nullptr;
  HWND sheet_ = nullptr;
  MsgInfo ctx_{};
};

}  // namespace pages3test
