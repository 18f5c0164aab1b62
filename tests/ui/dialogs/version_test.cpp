// The version dialog opened from the Detail page's About button: the
// product and version texts of the sample model, and the web button
// handing the model's support address to the shell.
#include "tests/ui/dialogs/tour.h"
#include "win/hostshell.h"

namespace {

using namespace tour;

constexpr int kDetailPage = 4, kAbout = 3312, kProduct = 1215, kVersionText = 1213, kWeb = 1353, kOk = 1092;
constexpr DWORD kVersionTemplate = 510;

class VersionTour : public TourTest {};

TEST_F(VersionTour, AboutShowsTheProductAndTheWebButtonOpensTheSupportPage) {
  Tour t;
  t.page = kDetailPage;
  t.onPage = [](HWND page) { EXPECT_TRUE(HostUserClick(GetDlgItem(page, kAbout))); };
  std::u16string product, version;
  DWORD before = HostShellRequests(nullptr);
  t.dialogs[kVersionTemplate] = [&](HWND d) {
    InvalidateRect(d, nullptr, TRUE);  // the texts are set as the dialog paints
    UpdateWindow(d);
    product = TextOf(d, kProduct);
    version = TextOf(d, kVersionText);
    EXPECT_TRUE(HostUserClick(GetDlgItem(d, kWeb)));
    HostUserClick(GetDlgItem(d, kOk));
  };
  std::vector<BYTE> out;
  EXPECT_EQ(Open(&t, &out), IDOK);
  EXPECT_EQ(t.opened, std::vector<DWORD>{kVersionTemplate});
  EXPECT_EQ(product, u"Orvu C550");
  EXPECT_NE(version.find(u"Orvu C550 PCL XL driver"), std::u16string::npos);
  HOSTSHELLREQUEST last{};
  ASSERT_EQ(HostShellRequests(&last), before + 1);
  EXPECT_EQ(std::u16string(last.verb), u"open");
  EXPECT_EQ(std::u16string(last.file), u"https://support.example.invalid/c550");
}

}  // namespace
