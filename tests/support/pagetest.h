// The sheet's data over the sample model as the UI opens it, and what the
// UI tests open on it in headless dialogs: a real page of the document or
// printer sheet with its own tables and dialog procedure (PageTest), a
// framework dialog whose window data is a table over the settings
// (DialogTest), and modal dialogs driven by the dialog script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/uitest.h"
#include "ui/fw/uifw.h"
#include "ui/tables/uitables.h"
#include "win/hostuser.h"

namespace pagetest {

// What a user does in a modal dialog once it is shown.
using Script = std::function<void(HWND)>;

// The framework's own dialog procedure, as a root tab's page has it.
inline INT_PTR CALLBACK RootTabProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return uiMsg_DefDlgProc(h, m, w, l, 1, UI_WND_ROOTTAB);
}

class SheetDataTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = FillUiLParam(printer_, nullptr, DM_COPY);
    ASSERT_NE(root_, nullptr);
    ui_ = root_->ui;
    ui_->model = cddd_Open(printer_);
    ASSERT_NE(ui_->model, nullptr);
    ui_->mayChange = 1;
    ui_->sheetKind = UI_SHEET_DOCUMENT;
    ASSERT_EQ(uiData_InitDDDCapabilities(ui_), 1);
    ASSERT_EQ(uiData_InitDefaultUnit(ui_), 1);
  }
  void TearDown() override {
    StopScripts();
    if (tbl_) uiLParamDeleteLParamTbl(&tbl_);
    if (sheet_) DestroyWindow(sheet_);
    if (root_) destroyUiLParam(root_);
    UiTest::TearDown();
  }
  void StopScripts() {
    HostUserSetDialogScript(nullptr, nullptr);
    HostUserSetMessageBoxScript(nullptr, nullptr);
    script_ = nullptr;
  }

  // The framework's tables of the given windows, as the sheet makes them.
  void MakeTables(std::initializer_list<const uiWndInfo *> wnds) {
    for (const uiWndInfo *w : wnds) w->control->stale = 0;
    std::vector<const uiWndInfo *> w(wnds);
    ASSERT_EQ(uiData_CreateDrvUiDoc(ui_, w.data(), DWORD(w.size())), 1);
  }
  // The window that stands for the property sheet: pages' parent, dialogs' owner.
  HWND SheetWindow() {
    if (!sheet_)
      sheet_ = CreateWindowExW(0, u"Static", u"sheet", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    return sheet_;
  }
  // A table over a copy of the sheet's settings, as a sub-dialog is given one.
  LParamTbl *MakeTable(HWND owner) {
    tbl_ = uiLParamMakeLParamTbl(owner, ui_, &root_->current, nullptr);
    EXPECT_NE(tbl_, nullptr);
    return tbl_;
  }
  // A modal dialog of a module's template, run with the user's actions.
  INT_PTR RunDialog(HINSTANCE from, WORD templateId, HWND owner, DLGPROC proc, LPARAM param, Script script) {
    script_ = std::move(script);
    HostUserSetDialogScript(RunScript, this);
    return DialogBoxParamW(from, reinterpret_cast<LPCWSTR>(ULONG_PTR(templateId)), owner, proc, param);
  }

  // The settings the test works on: the sheet's, or the dialog's table's.
  virtual BYTE *Dm() { return root_->current.devmode; }
  bool SetDm(DdmID id, DWORD v) { return Set(Dm(), id, v); }
  LONG Current(WORD id) { return Get(Dm(), id); }

  UiLParam *root_ = nullptr;
  UiData *ui_ = nullptr;
  LParamTbl *tbl_ = nullptr;
  HWND sheet_ = nullptr;

 private:
  static void CALLBACK RunScript(HWND dlg, void *self) {
    Script &s = static_cast<SheetDataTest *>(self)->script_;
    if (s) s(dlg);
  }
  Script script_;
};

class PageTest : public SheetDataTest {
 protected:
  void SetUp() override {
    SheetDataTest::SetUp();
    if (HasFatalFailure()) return;
    psp_.dwSize = sizeof psp_;
    psp_.lParam = reinterpret_cast<LPARAM>(root_);
  }
  void TearDown() override {
    StopScripts();
    // A sheet ends its pages with an apply or a reset, which frees their tables.
    if (page_) Notify(PSN_RESET);
    if (page_) DestroyWindow(page_);
    SheetDataTest::TearDown();
  }
  // The page of the first window, the others' tables made beside its own.
  HWND Open(std::initializer_list<const uiWndInfo *> wnds) {
    MakeTables(wnds);
    const uiTabSheet *tab = (*wnds.begin())->tab;
    page_ = CreateDialogParamW(self_, reinterpret_cast<LPCWSTR>(ULONG_PTR(tab->templateId)), SheetWindow(),
                               tab->dlgProc, reinterpret_cast<LPARAM>(&psp_));
    EXPECT_NE(page_, nullptr) << GetLastError();
    return page_;
  }
  HWND Open(const uiWndInfo &wnd) { return Open({&wnd}); }
  LRESULT Notify(UINT code, LPARAM lp = 0) {
    PSHNOTIFY n{};
    n.hdr.code = code;
    n.lParam = lp;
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
    ASSERT_TRUE(settingstest::SetNumber(root_->current.devmode, root_->current.printerData, id, v)) << std::hex << id;
  }
  LONG Value(WORD id) { return CoreDDM_GetValueEx(root_->current.devmode, root_->current.printerData, id); }
  // The control's own visibility: the page itself is never shown.
  static bool Visible(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0; }
  LONG Pos(const UiIdTbl &row) { return uiTabGetDspPos(page_, &row); }
  WORD Shown(const UiIdTbl &row) { return uiTab_GetNowFuncID(page_, &row); }

  PROPSHEETPAGEW psp_{};
  HWND page_ = nullptr;
};

// A framework dialog (template 800 of the test program) whose window data
// is a table over the sheet's settings, and the message context over it.
class DialogTest : public SheetDataTest {
 protected:
  void SetUp() override {
    SheetDataTest::SetUp();
    if (HasFatalFailure()) return;
    dlg_ = CreateDialogParamW(self_, reinterpret_cast<LPCWSTR>(ULONG_PTR(800)), SheetWindow(), PlainProc, 0);
    ASSERT_NE(dlg_, nullptr) << GetLastError();
    ASSERT_NE(MakeTable(dlg_), nullptr);
    SetWindowLongPtrW(dlg_, DWLP_USER, reinterpret_cast<LONG_PTR>(tbl_));
    ctx_.window = dlg_;
    ctx_.model = ui_->model;
    ctx_.devmode = tbl_->current->devmode;
    ctx_.printerData = tbl_->current->printerData;
    ctx_.tbl = tbl_;
  }
  void TearDown() override {
    if (dlg_) DestroyWindow(dlg_);
    SheetDataTest::TearDown();
  }
  BYTE *Dm() override { return tbl_->current->devmode; }

  HWND dlg_ = nullptr;
  MsgInfo ctx_{};

 private:
  static INT_PTR CALLBACK PlainProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
};

}  // namespace pagetest
