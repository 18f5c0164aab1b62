// The Paper page over the sample model: the scale following the sizes and
// manual zoom, the copies limit, the print-type button and the Default
// button's colour resets.
#include "tests/support/pagetest.h"
#include "ui/pages/pages1.h"

#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

constexpr WORD kPaper = 0x0008, kOutPaper = 0x0106, kScale = 0x0107, kManualZoom = 0x0501;

class PaperTest : public pagetest::PageTest {};

// Redisplays the page as the value path does after a change of ids.
void Redisplay(HWND page, std::initializer_list<WORD> ids) {
  MsgInfo *ctx = uiInitMsgInfo(page, 1, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  auto *list = static_cast<WORD *>(calloc(ids.size() + 1, sizeof(WORD)));
  size_t i = 0;
  for (WORD id : ids) list[i++] = id;
  uiUpdateDisplay(ctx, list);
  free(list);
  uiFreeMsgInfo(ctx);
}

TEST_F(PaperTest, TurningManualZoomOnShowsAHundredInTheFocusedEdit) {
  SetValue(kManualZoom, 0);
  SetValue(kOutPaper, DWORD(Value(kPaper)));
  ASSERT_NE(Open(uiWndInfoPaper), nullptr);
  Activate();
  SetValue(kManualZoom, 1);
  SetValue(kScale, 77);
  Redisplay(page_, {0x0008});  // another change leaves the typed scale
  EXPECT_EQ(Value(kScale), 77);
  Redisplay(page_, {kManualZoom});
  EXPECT_EQ(Value(kScale), 100);
  EXPECT_EQ(TextOf(1010), u"100");
  EXPECT_EQ(GetFocus(), Item(1010));
  // The typed scale stays while manual zoom is on.
  SetValue(kScale, 150);
  Activate();
  EXPECT_EQ(Value(kScale), 150);
  EXPECT_EQ(TextOf(1010), u"150");
}

TEST_F(PaperTest, CopiesEditTakesAsManyDigitsAsTheMaximumHas) {
  ASSERT_NE(Open(uiWndInfoPaper), nullptr);
  Activate();
  SELECT_ITEM_INFO *si = uiTabGetSelInfoTblPtr(nullptr, 0x000C);
  (void)si;
  LRESULT limit = SendMessageW(Item(1011), EM_GETLIMITTEXT, 0, 0);
  MsgInfo *ctx = uiInitMsgInfo(page_, 1, UI_WND_ROOTTAB);
  ASSERT_NE(ctx, nullptr);
  SELECT_ITEM_INFO *copies = uiTabGetSelInfoTblPtr(ctx, 0x000C);
  uiFreeMsgInfo(ctx);
  ASSERT_NE(copies, nullptr);
  ASSERT_GE(copies->count, 2);
  EXPECT_EQ(DWORD(limit), uiPap_DigitCount(copies->items[1].value));
}

struct Opened {
  std::vector<std::u16string> captions;
};
void CALLBACK Record(HWND dlg, void *ctx) {
  WCHAR b[64] = {};
  GetWindowTextW(dlg, b, 64);
  static_cast<Opened *>(ctx)->captions.push_back(b);
  EndDialog(dlg, IDCANCEL);
}

TEST_F(PaperTest, PrintTypeButtonOpensTheDialogOfThePrintType) {
  ASSERT_NE(Open(uiWndInfoPaper), nullptr);
  Activate();
  Opened o;
  HostUserSetDialogScript(Record, &o);
  SetValue(0x014E, 0);
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(3833, BN_CLICKED), LPARAM(Item(3833)));
  EXPECT_TRUE(o.captions.empty());
  SetValue(0x014E, 2);
  SendMessageW(page_, WM_COMMAND, MAKEWPARAM(3833, BN_CLICKED), LPARAM(Item(3833)));
  ASSERT_EQ(o.captions.size(), 1u);
  EXPECT_EQ(o.captions[0], u"Sample Print");
}

// Grey output set with a colour mode other than black and white is reset
// with the public colour field; with black and white both stay.
TEST_F(PaperTest, DefaultResetsGreyOutputOfANonMonochromeMode) {
  PFINFO model = root_->ui->model;
  BYTE *dm = root_->current.devmode, *pd = root_->current.printerData;
  constexpr WORD kColourMode = 0x010E, kGrey = 0x0159, kPublicColour = 0x000F;
  std::vector<BYTE> fresh(dm, dm + VRD_FULL_SIZE);
  ASSERT_EQ(cdmSetDefaultData(model, fresh.data(), kGrey, pd), 1);
  ASSERT_EQ(CoreDDM_GetValueEx(fresh.data(), pd, kGrey), 0) << "the model's default is colour output";
  struct Case {
    DWORD mode;
    LONG grey, publicColour;
  } cases[] = {{2, 0, DMCOLOR_COLOR}, {0, 0, DMCOLOR_COLOR}, {1, 1, DMCOLOR_MONOCHROME}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    SetValue(kColourMode, c.mode);
    SetValue(kGrey, 1);
    SetValue(kPublicColour, DMCOLOR_MONOCHROME);
    ASSERT_EQ(uiPap_DefaultFollowUp(model, dm, pd), 1);
    EXPECT_EQ(Value(kGrey), c.grey);
    EXPECT_EQ(Value(kPublicColour), c.publicColour);
  }
  EXPECT_EQ(uiPap_DefaultFollowUp(nullptr, dm, pd), 0);
}

}  // namespace
