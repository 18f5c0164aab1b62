// The host's common property-sheet UI as a driver sees it: its callback's
// reasons in order, pages shown as one sheet, the pages' result handed back.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/hosttest.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/hostuser.h"
#include "win/windows.h"

namespace {

// Kept in a global because the page procedure and the driver callback both need it. SetUp replaces
// it with a fresh one before each test.
struct Driver {
  std::vector<WORD> reasons;
  std::vector<LRESULT> results;
  bool failInit = false;
  bool addPage = true;
  LONG_PTR pageHandle = 0;
  PROPSHEETUI_INFO *info = nullptr;
  PFNCOMPROPSHEET fn = nullptr;
};
Driver g_drv;

// On apply the page reports its result through the function the host supplied, which brings the
// host back into DriverCallback with the SET_RESULT reason. Cancelling sends no PSN_APPLY, so no
// result is recorded then.
INT_PTR CALLBACK PageProc(HWND h, UINT m, WPARAM, LPARAM l) {
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR *>(l)->code == PSN_APPLY) {
    // As the framework's pages do: only OK reports a result.
    g_drv.info->pfnComPropSheet(g_drv.info->hComPropSheet, CPSFUNC_SET_RESULT, g_drv.pageHandle, CPSUI_OK);
    // A dialog procedure hands back a notification's answer through DWLP_MSGRESULT and returns
    // TRUE to say that it is set.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  return FALSE;
}

LONG CALLBACK DriverCallback(PROPSHEETUI_INFO *info, LPARAM lParam) {
  // Recorded before the switch, so a call that then fails is listed as well.
  g_drv.reasons.push_back(info->Reason);
  g_drv.info = info;
  // Kept apart from info because the last test calls it after the sheet function has returned.
  g_drv.fn = info->pfnComPropSheet;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (g_drv.failInit) return -1;
      EXPECT_EQ(info->lParamInit, 1234);
      if (g_drv.addPage) {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.hInstance = HostModuleFromAddress(reinterpret_cast<const void *>(&PageProc));
        // A template given by number, not by name: dialog 700 in the module that contains
        // PageProc.
        p.pszTemplate = reinterpret_cast<LPCWSTR>(ULONG_PTR(700));
        p.pfnDlgProc = PageProc;
        HPROPSHEETPAGE page = CreatePropertySheetPageW(&p);
        EXPECT_NE(page, nullptr);
        // The returned handle identifies the page later, when PageProc reports its result.
        g_drv.pageHandle = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                 reinterpret_cast<LPARAM>(page), 0);
        EXPECT_NE(g_drv.pageHandle, 0);
      }
      // Set once here and checked in the later reasons, which shows that the host keeps it between
      // calls.
      info->UserData = 77;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto *h = reinterpret_cast<PROPSHEETUI_INFO_HEADER *>(lParam);
      h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      h->pTitle = u"C550";
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto *sr = reinterpret_cast<SETRESULT_INFO *>(lParam);
      EXPECT_EQ(info->UserData, 77u);
      g_drv.results.push_back(sr->Result);
      // Passes the page's result on to the host; the OK test expects it both as the return value
      // and in the caller's DWORD.
      info->Result = ULONG_PTR(sr->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      EXPECT_EQ(info->UserData, 77u);
      return 1;
  }
  return -1;
}

// The host runs the script with the sheet's window in place of a user, so the sheet closes by
// itself.
void PressOk(HWND sheet, void *) { SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); }
void PressCancel(HWND sheet, void *) { SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); }

class CompstuiTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    g_drv = Driver{};
    InitCommonControls();
  }
  // Removes the script so it can't press a button in a later test's dialog.
  void TearDown() override { HostUserSetDialogScript(nullptr, nullptr); }
  HMODULE Load() {
    HMODULE m = LoadLibraryW(u"compstui.dll");
    EXPECT_NE(m, nullptr);
    return m;
  }
};

TEST_F(CompstuiTest, OkRunsEveryReasonInOrderAndReportsTheResult) {
  HMODULE m = Load();
  ASSERT_NE(m, nullptr);
  auto fn = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(GetProcAddress(m, "CommonPropertySheetUIW"));
  ASSERT_NE(fn, nullptr);
  // Must be set before the call below, which returns once the sheet has closed.
  HostUserSetDialogScript(PressOk, nullptr);
  // 99 is neither CPSUI_OK nor CPSUI_CANCEL, so a result that was not written shows up.
  DWORD result = 99;
  EXPECT_EQ(fn(nullptr, DriverCallback, 1234, &result), CPSUI_OK);
  EXPECT_EQ(result, DWORD(CPSUI_OK));
  EXPECT_EQ(g_drv.reasons, (std::vector<WORD>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                                              PROPSHEETUI_REASON_SET_RESULT, PROPSHEETUI_REASON_DESTROY}));
  EXPECT_EQ(g_drv.results, (std::vector<LRESULT>{CPSUI_OK}));
  FreeLibrary(m);
}

TEST_F(CompstuiTest, CancelAndFailedInitialisation) {
  HMODULE m = Load();
  ASSERT_NE(m, nullptr);
  auto fn = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(GetProcAddress(m, "CommonPropertySheetUIW"));
  HostUserSetDialogScript(PressCancel, nullptr);
  DWORD result = 99;
  EXPECT_EQ(fn(nullptr, DriverCallback, 1234, &result), CPSUI_CANCEL);
  EXPECT_EQ(result, DWORD(CPSUI_CANCEL));
  // Without an apply there is no SET_RESULT call, yet DESTROY still comes last.
  EXPECT_TRUE(g_drv.results.empty());
  EXPECT_EQ(g_drv.reasons.back(), PROPSHEETUI_REASON_DESTROY);
  // An initialisation that fails ends at once: no header, no sheet, no DESTROY.
  g_drv = Driver{};
  // Set after the reset, which would otherwise clear it again.
  g_drv.failInit = true;
  EXPECT_LT(fn(nullptr, DriverCallback, 1234, &result), 0);
  EXPECT_EQ(g_drv.reasons, (std::vector<WORD>{PROPSHEETUI_REASON_INIT}));
  // A foreign sheet handle is refused.
  ASSERT_NE(g_drv.fn, nullptr);
  // The address of a local variable stands for a handle the host did not give out. The call is
  // made while the library is still loaded.
  EXPECT_EQ(g_drv.fn(reinterpret_cast<HANDLE>(&result), CPSFUNC_GET_PAGECOUNT, 0, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  FreeLibrary(m);
}

}  // namespace
