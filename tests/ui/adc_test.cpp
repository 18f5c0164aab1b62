// The device-configuration query: which road a printer takes, the user
// sizes and custom paper types it reports with, and a query on the local
// road over the monitor's tray list.
#include <cstring>

#include "core/prndata.h"
#include "tests/ui/uitest.h"
#include "ui/adcctl.h"

namespace {

// Tests the device-configuration query against printers added to the host spooler. The port and
// the bidirectional attribute decide between the local and the network road; on the local one
// AdcCtl_GetInfo works from the tray list that SetTrays puts into the printer data. A query needs
// an open printer and the model handle of cddd_Open, and its result goes back through
// AdcCtl_DelInfo. The lookups of user sizes and paper types need no printer, only a printer-data
// block or a code.
class AdcTest : public uitest::UiTest {
 protected:
  // The handle has the default rights, and the caller closes it. The checks are EXPECTs because an
  // ASSERT can't leave a function that returns a value; after a failed open the result is null.
  HANDLE AddPrinter(LPCWSTR name, LPCWSTR port, DWORD attributes) {
    HOST_PRINTER_W p{};
    p.pPrinterName = name;
    p.pPortName = port;
    p.pDriverName = u"Orvu C550";
    p.Attributes = attributes;
    EXPECT_TRUE(HostAddPrinter(&p));
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr));
    return h;
  }
  // The monitor's tray list, as the printer data holds it here.
  void SetTrays(HANDLE h, const std::vector<DWORD> &words) {
    // The data is written through a second handle with full rights, opened by the fixed name
    // "local", so a printer of that name must have been added before. The administrator stays the
    // current user afterwards.
    HostSetUser(u"admin", TRUE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)};
    HANDLE w = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"local"), &w, &all));
    // The size is in bytes: a list of two trays is a count and two records of eight words, 17
    // words or 68 bytes.
    ASSERT_EQ(SetPrinterDataW(w, const_cast<LPWSTR>(u"LM_InputTray"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(const_cast<DWORD *>(words.data())),
                              DWORD(words.size() * 4)),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(w);
    (void)h;
  }
};

TEST_F(AdcTest, LocalRoadOnlyForBidirectionalLptAndUsbPorts) {
  const DWORD bidi = PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL;
  struct Case {
    LPCWSTR name, port;
    DWORD attributes;
    // 1 needs both the bidirectional attribute and a matching port name. The match is
    // case-sensitive, and LPT3: is accepted while LPT4: is not.
    int local;
  } cases[] = {{u"a", u"LPT1:", bidi, 1},  {u"b", u"LPT3:", bidi, 1},  {u"c", u"USB001", bidi, 1},
               {u"d", u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, 0}, {u"e", u"lpt1:", bidi, 0},
               {u"f", u"LPT4:", bidi, 0}, {u"g", u"IP_10.0.0.1", bidi, 0}};
  for (const Case &c : cases) {
    HANDLE h = AddPrinter(c.name, c.port, c.attributes);
    EXPECT_EQ(ladc_CheckLocalPort(h, nullptr), c.local) << std::string(c.port, c.port + 3);
    ClosePrinter(h);
  }
  EXPECT_EQ(ladc_CheckLocalPort(nullptr, nullptr), 0);
}

TEST_F(AdcTest, UserSizesAndCustomTypeNames) {
  std::vector<BYTE> pd(DDM_PRINTERDATA_SIZE, 0);
  WORD w = 1234;
  // The widths of the user sizes have consecutive IDs from 5889, so this is the sixth, read back
  // below at index 6.
  ASSERT_EQ(ddm_SetValue(5889 + 5, nullptr, pd.data(), DDM_TYPE_WORD, 2, &w), 0);
  WORD index = 0, code = 0, width = 0, length = 0;
  LPCWSTR name = nullptr;
  // Index 0 with no output pointers asks for the number of sizes, returned in index itself. With
  // even one output given, as in the next call, index 0 is refused.
  EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(&index, pd.data(), nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(index, 20);
  index = 0;
  EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(&index, pd.data(), &code, nullptr, nullptr, nullptr), 0);
  // One past the last of the 20 sizes.
  index = 21;
  EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(&index, pd.data(), &code, &width, &length, &name), 0);
  index = 1;
  EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(&index, pd.data(), &code, &width, &length, &name), 1);
  EXPECT_EQ(code, 262);
  // The paper codes don't run on from the first one: index 1 is 262, but index 6 is 287, not 267.
  index = 6;
  EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(&index, pd.data(), &code, &width, &length, &name), 1);
  EXPECT_EQ(code, 287);
  EXPECT_EQ(width, 1234);
  EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(nullptr, pd.data(), &code, &width, &length, &name), 0);
  WORD setting = 0;
  // Types 13 and 17 lead to settings 6401 and 6405, a constant distance of 6388; type 12 has no
  // name setting.
  EXPECT_EQ(uiAdcDsp_GetPaperTypeNameFuncId(13, &setting), 1);
  EXPECT_EQ(setting, 6401);
  EXPECT_EQ(uiAdcDsp_GetPaperTypeNameFuncId(17, &setting), 1);
  EXPECT_EQ(setting, 6405);
  EXPECT_EQ(uiAdcDsp_GetPaperTypeNameFuncId(12, &setting), 0);
  EXPECT_EQ(std::u16string(adc_MediaTypeName(20)), u"heavyWeight(reverse)");
  // A code without a name of its own still gives a text, not null.
  EXPECT_EQ(std::u16string(adc_MediaTypeName(99)), u"Anything");
}

TEST_F(AdcTest, LocalQueryOverTheMonitorsTrayList) {
  HANDLE h = AddPrinter(u"local", u"LPT1:", PRINTER_ATTRIBUTE_ENABLE_BIDI);
  PFINFO f = cddd_Open(h);
  ASSERT_NE(f, nullptr);
  // Two trays: {number, capacity kind, sub-kind, media, -, feed, across, direction}.
  SetTrays(h, {2, 1, 3, 1, 1, 0, 2970, 2100, 1, 2, 4, 0, 4, 0, 2970, 2100, 1});
  AdcInfo *info = nullptr;
  ASSERT_EQ(AdcCtl_GetInfo(nullptr, h, f, u"LPT1:", u"Orvu C550", 0, nullptr, &info), 1);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->address, nullptr);
  // Twelve although the list holds two trays, so this isn't the list's own count.
  EXPECT_EQ(info->trayCount, 12u);
  EXPECT_EQ(AdcCtl_DelInfo(info), 1);
  EXPECT_EQ(AdcCtl_DelInfo(nullptr), 0);

  struct Bad {
    const char *name;
    // The second list promises three records, which would take 25 words, but has nine.
    std::vector<DWORD> words;
  } bad[] = {{"absent", {0xFFFFFFFF}}, {"fewer records than its count", {3, 1, 3, 1, 1, 0, 2970, 2100, 1}}};
  for (const Bad &b : bad) {
    SetTrays(h, b.words);
    // A non-null start value shows that a failed query clears the pointer.
    info = reinterpret_cast<AdcInfo *>(1);
    EXPECT_EQ(AdcCtl_GetInfo(nullptr, h, f, u"LPT1:", u"Orvu C550", 0, nullptr, &info), 0) << b.name;
    EXPECT_EQ(info, nullptr);
  }
  cddd_Close(f);
  ClosePrinter(h);
}

TEST_F(AdcTest, NetworkRoadWithoutTheMakersDllFails) {
  PFINFO f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  AdcInfo *info = nullptr;
  // The port name LPT1: alone doesn't make the road local.
  EXPECT_EQ(AdcCtl_GetInfo(nullptr, printer_, f, u"LPT1:", u"Orvu C550", 0, nullptr, &info), 0);
  WCHAR address[256];
  // The address lookup fails alike with a device address and with null.
  EXPECT_EQ(AdcCtl_GetDeviceIPAddress(nullptr, f, u"LPT1:", u"Orvu C550", u"10.0.0.1", address), 0);
  EXPECT_EQ(AdcCtl_GetDeviceIPAddress(nullptr, f, u"LPT1:", u"Orvu C550", nullptr, address), 0);
  cddd_Close(f);
}

}  // namespace
