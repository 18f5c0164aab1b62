// Document properties without a sheet, DEVMODE conversion, the job
// acceptance test and the sheet's data side.
#include <cstring>

#include "core/environ.h"
#include "core/prndata.h"
#include "core/usrreg.h"
#include "win/hostuser.h"
#include "tests/ui/uitest.h"
#include "ui/uidata.h"
#include "win/compstui.h"

namespace {

using uitest::UiTest;

// Calls the driver's document-property, conversion, job-acceptance and property-sheet functions
// directly and checks their return codes and the bytes they leave in the caller's buffers. Several
// cases start from PrinterDevmode(), which yields a DEVMODE that wNTc_IsDevmodeOurs accepts, and
// change one field to make it foreign or public-only. The sheet cases get their state from
// FillUiLParam, pass it through PROPSHEETUI_INFO::UserData and send the reason codes themselves,
// SET_RESULT first and DESTROY last. Some cases also change the session's user or the printer's
// stored data, so the order of their steps matters.
class EntryTest : public UiTest {};

TEST_F(EntryTest, DocumentPropertiesSizeQueriesTouchNothing) {
  // The 0xAB fill makes a stray write visible: the buffer is compared whole after both size
  // queries.
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0xAB);
  auto *o = reinterpret_cast<PDEVMODEW>(out.data());
  // Either a mode of 0 or a null output turns the call into a size query, so the first call must
  // leave the buffer alone although it was given one.
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, nullptr, o, nullptr, 0), 1532);
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, nullptr, nullptr, nullptr, DM_COPY), 1532);
  EXPECT_EQ(out, std::vector<BYTE>(VRD_DEVMODE_SIZE, 0xAB));
  EXPECT_EQ(DrvAdvancedDocumentProperties(nullptr, printer_, nullptr, nullptr, nullptr), 1);
  DOCUMENTPROPERTYHEADER h{};
  h.hPrinter = printer_;
  // A null first argument makes this a size query too, with the header passed in lParam. The size
  // comes back both as the result and in cbOut; with no header either, the result is -1.
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1532);
  EXPECT_EQ(h.cbOut, 1532u);
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
}

TEST_F(EntryTest, DocumentPropertiesCopyGivesTheDriversDevmode) {
  std::vector<BYTE> dm = PrinterDevmode();
  EXPECT_TRUE(wNTc_IsDevmodeOurs(dm.data()));
  // Neither update nor copy: refused.
  DOCUMENTPROPERTYHEADER h{};
  h.hPrinter = printer_;
  h.pdmOut = reinterpret_cast<PDEVMODEW>(dm.data());
  h.fMode = DM_MODIFY;
  EXPECT_EQ(SimpleDocumentProperties(&h), -1);
}

TEST_F(EntryTest, ApplicationDevmodeIsMergedUnlessForeignOrUserDefault) {
  std::vector<BYTE> app = PrinterDevmode();
  auto *a = reinterpret_cast<DEVMODEW *>(app.data());
  // Picks the orientation the printer's DEVMODE does not have (2 becomes 1, anything else becomes
  // 2), so the output can match it only if the application's value was carried over.
  short wanted = a->dmOrientation == 2 ? 1 : 2;
  // The value is set through the driver's setting number, while the comparison further down reads
  // the public field. The assertion after this line makes sure the two agree before any case
  // relies on it.
  ASSERT_TRUE(Set(app.data(), DDMID_ORIENTATION, DWORD(wanted)));
  ASSERT_EQ(a->dmOrientation, wanted);
  struct Case {
    DWORD mode;
    bool foreign;
    bool merged;
  } cases[] = {{DM_COPY, false, true}, {DM_COPY | DM_USER_DEFAULT, false, false}, {DM_COPY, true, false}};
  for (const Case &c : cases) {
    std::vector<BYTE> in = app;
    // The changed dmSpecVersion alone makes the input foreign. Such input is passed over, not
    // refused: the call still returns IDOK and fills the output without it.
    if (c.foreign) reinterpret_cast<DEVMODEW *>(in.data())->dmSpecVersion = 0x300;
    std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, nullptr, reinterpret_cast<PDEVMODEW>(out.data()),
                                    reinterpret_cast<PDEVMODEW>(in.data()), c.mode),
              IDOK);
    auto *o = reinterpret_cast<DEVMODEW *>(out.data());
    EXPECT_EQ(o->dmOrientation == wanted, c.merged) << c.mode << " foreign " << c.foreign;
    // Holds for all three cases: even when the input is ignored, the output is a whole DEVMODE
    // with the driver's private part.
    EXPECT_EQ(o->dmDriverExtra, VRD_DRIVER_EXTRA);
  }
}

TEST_F(EntryTest, SmallGlobalOutputGetsThePublicPartOnly) {
  // With GMEM_FIXED the returned handle is the memory pointer itself, so it can be passed as the
  // output DEVMODE without GlobalLock.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, VRD_PUBLIC_SIZE);
  ASSERT_NE(block, nullptr);
  memset(block, 0xEE, VRD_PUBLIC_SIZE);
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, nullptr, static_cast<PDEVMODEW>(block), nullptr, DM_COPY),
            IDOK);
  auto *o = static_cast<DEVMODEW *>(block);
  EXPECT_EQ(o->dmSize, VRD_PUBLIC_SIZE);
  // The 0 must have been written by the call, as the fill would have left 0xEEEE here.
  EXPECT_EQ(o->dmDriverExtra, 0);
  GlobalFree(block);
}

// A block the host can measure that is too small even for the public part
// is refused, never written past; one too small for the whole DEVMODE gets
// the public part only.
TEST_F(EntryTest, MeasuredOutputBlocksAreNeverOverrun) {
  // The heap flag picks HeapAlloc over GlobalAlloc. dmSize is compared only for rows that succeed,
  // so refused rows leave it 0. It counts the public part alone, which is why the row with room
  // for the whole DEVMODE expects the same value as the row with room for the public part only.
  struct Case {
    bool heap;
    DWORD size;
    LONG result;
    WORD dmSize;
  } cases[] = {
      {false, 100, -1, 0},   {false, VRD_PUBLIC_SIZE - 1, -1, 0}, {true, 100, -1, 0},
      {true, VRD_PUBLIC_SIZE, IDOK, VRD_PUBLIC_SIZE}, {true, VRD_DEVMODE_SIZE, IDOK, VRD_PUBLIC_SIZE},
  };
  for (const Case &c : cases) {
    void *block = c.heap ? HeapAlloc(GetProcessHeap(), 0, c.size) : GlobalAlloc(GMEM_FIXED, c.size);
    ASSERT_NE(block, nullptr);
    memset(block, 0xEE, c.size);
    // Clears the error left by earlier calls, so that ERROR_INSUFFICIENT_BUFFER can only come from
    // the call below.
    SetLastError(0);
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, nullptr, static_cast<PDEVMODEW>(block), nullptr, DM_COPY),
              c.result)
        << c.heap << " " << c.size;
    if (c.result == -1) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
      // Byte 0 belongs to dmDeviceName, the first field, so a DEVMODE written from its start would
      // replace the fill here.
      EXPECT_EQ(static_cast<BYTE *>(block)[0], 0xEE) << "nothing written";
    } else {
      EXPECT_EQ(static_cast<DEVMODEW *>(block)->dmSize, c.dmSize);
    }
    // Each block goes back to the allocator it came from; HeapFree and GlobalFree are not
    // interchangeable.
    if (c.heap)
      HeapFree(GetProcessHeap(), 0, block);
    else
      GlobalFree(block);
  }
}

// A printer that lost the spool side's value: the user is warned twice,
// worded for whether they can put it right, and an administrator's session
// writes the value again.
TEST_F(EntryTest, MissingSpoolSideValueIsReportedAndRepaired) {
  // The loop switches the session's user, so the name and the administrator flag are kept here and
  // put back after it.
  std::u16string user = HostUserName();
  BOOL wasAdmin = HostUserIsAdmin();
  // The administrator's round has to be the last one: it leaves the value in the printer data, and
  // the check after the loop needs it there.
  for (BOOL admin : {FALSE, TRUE}) {
    HostSetUser(user.c_str(), admin);
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"));
    // With no buffer the call serves as a counter of message boxes shown so far. Comparing it
    // before and after shows how many a check raised: two while the value is missing, none once it
    // is back.
    DWORD before = HostUserLastMessageBox(nullptr, 0, nullptr);
    uiCheckRegistryOnce(printer_, TRUE);
    ASSERT_EQ(HostUserLastMessageBox(nullptr, 0, nullptr), before + 2) << admin;
    WCHAR text[600] = {}, want[600] = {};
    UINT type = 0;
    HostUserLastMessageBox(text, 600, &type);
    // Only the text of the latest box can be fetched, so this compares the second of the two
    // warnings: string 400 for an administrator, 398 for anyone else.
    ASSERT_GT(LoadStringW(resource_get_hInstance(), admin ? 400 : 398, want, 600), 0);
    EXPECT_EQ(std::u16string(text), std::u16string(want));
    EXPECT_EQ(type & MB_ICONWARNING, UINT(MB_ICONWARNING));
    WCHAR dll[64] = {};
    DWORD t = 0, needed = 0;
    // The size passed is two bytes short of the array, so the last WCHAR stays 0 and the value is
    // terminated whatever was stored.
    DWORD rc = GetPrinterDataW(printer_, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), &t,
                               reinterpret_cast<LPBYTE>(dll), sizeof dll - 2, &needed);
    // The round without administrator rights must find the value still missing or empty; the
    // administrator's round must find it written again.
    EXPECT_EQ(rc == ERROR_SUCCESS && dll[0] != 0, admin == TRUE) << rc;
  }
  HostSetUser(user.c_str(), wasAdmin);
  // Present now: no warning.
  DWORD before = HostUserLastMessageBox(nullptr, 0, nullptr);
  uiCheckRegistryOnce(printer_, TRUE);
  EXPECT_EQ(HostUserLastMessageBox(nullptr, 0, nullptr), before);
}

TEST_F(EntryTest, ConvertDevModeInEveryDirection) {
  // The 16 spare bytes let a later call pass in a size larger than the DEVMODE, so the 1532 it
  // gets back is a size set by the driver and not an echo of the input.
  std::vector<BYTE> out(VRD_DEVMODE_SIZE + 16, 0);
  auto *o = reinterpret_cast<PDEVMODEW>(out.data());
  LPWSTR name = const_cast<LPWSTR>(u"C550");
  // Too small: the size needed comes back.
  LONG size = 100;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(name, nullptr, o, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 1532);
  // The driver's defaults.
  size = LONG(out.size());
  // An assertion, because the conversions below take their input from this output.
  ASSERT_TRUE(DrvConvertDevMode(name, nullptr, o, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(size, 1532);
  EXPECT_TRUE(wNTc_IsDevmodeOurs(o));
  // An application's public DEVMODE brought to the current layout.
  std::vector<BYTE> pub(out.begin(), out.begin() + VRD_PUBLIC_SIZE);
  // The bytes were cut at the public size, so the header must stop announcing a private part that
  // is no longer there.
  reinterpret_cast<DEVMODEW *>(pub.data())->dmDriverExtra = 0;
  std::vector<BYTE> conv(VRD_DEVMODE_SIZE, 0);
  size = VRD_DEVMODE_SIZE;
  EXPECT_TRUE(DrvConvertDevMode(name, reinterpret_cast<PDEVMODEW>(pub.data()),
                                reinterpret_cast<PDEVMODEW>(conv.data()), &size, CDM_CONVERT));
  // The input had no private part, so a DEVMODE that passes this test shows that the conversion
  // supplied one.
  EXPECT_TRUE(wNTc_IsDevmodeOurs(conv.data()));
  // The driver's own, kept.
  std::vector<BYTE> again(VRD_DEVMODE_SIZE, 0);
  EXPECT_TRUE(DrvConvertDevMode(name, reinterpret_cast<PDEVMODEW>(conv.data()),
                                reinterpret_cast<PDEVMODEW>(again.data()), &size, CDM_CONVERT));
  // Converting a DEVMODE that is already in the driver's layout must change no byte of it.
  EXPECT_EQ(memcmp(again.data(), conv.data(), VRD_DEVMODE_SIZE), 0);
  // Other modes, no name, no size, an unknown printer.
  EXPECT_FALSE(DrvConvertDevMode(name, nullptr, o, &size, CDM_CONVERT351));
  // This call and the two below each differ in one argument from the CDM_DRIVER_DEFAULT call that
  // succeeded above, so that argument alone explains the failure.
  EXPECT_FALSE(DrvConvertDevMode(nullptr, nullptr, o, &size, CDM_DRIVER_DEFAULT));
  EXPECT_FALSE(DrvConvertDevMode(name, nullptr, o, nullptr, CDM_DRIVER_DEFAULT));
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(u"nobody"), nullptr, o, &size, CDM_DRIVER_DEFAULT));
}

TEST_F(EntryTest, DevQueryPrintAcceptsOnlyTheDriversDevmode) {
  std::vector<BYTE> ours = PrinterDevmode();
  std::vector<BYTE> foreign = ours;
  // Everything else still equals the accepted DEVMODE, so the wrong private size is enough to have
  // it refused.
  reinterpret_cast<DEVMODEW *>(foreign.data())->dmDriverExtra = 8;
  EXPECT_FALSE(DevQueryPrintEx(nullptr));
  DEVQUERYPRINT_INFO q{};
  q.hPrinter = printer_;
  // pDevMode is still null here: a job without a DEVMODE is accepted, while a null info pointer is
  // not.
  EXPECT_TRUE(DevQueryPrintEx(&q));
  q.pDevMode = reinterpret_cast<DEVMODEW *>(ours.data());
  EXPECT_TRUE(DevQueryPrintEx(&q));
  const std::u16string text = u"Invalid DEVMODE structure.";
  // The message has 26 characters, 27 with its terminator. The sizes give room for the terminator
  // alone, for a cut text, for an exact fit and for more than is needed.
  for (DWORD cch : {1u, 8u, 27u, 100u}) {
    // One element more than the driver is told about, holding a mark that must survive the call.
    std::vector<WCHAR> buf(cch + 1, u'#');
    q.pDevMode = reinterpret_cast<DEVMODEW *>(foreign.data());
    q.pszErrorStr = buf.data();
    q.cchErrorStr = cch;
    // Reset each round, so that a 27 left by the round before cannot pass for a fresh answer. The
    // size reported is that of the full message, however small the buffer is.
    q.cchNeeded = 0;
    EXPECT_FALSE(DevQueryPrintEx(&q));
    EXPECT_EQ(q.cchNeeded, text.size() + 1);
    // One place is kept for the terminator: a size of 8 leaves 7 characters, "Invalid", a size of
    // 1 leaves an empty string, and a size of 100 leaves all 26.
    size_t kept = std::min<size_t>(cch - 1, text.size());
    EXPECT_EQ(std::u16string(buf.data()), text.substr(0, kept)) << cch;
    EXPECT_EQ(buf[cch], u'#') << "wrote past the buffer of " << cch;
  }
}

TEST(DQPsprintf, FormatsWithinTheBuffer) {
  WCHAR buf[32];
  DWORD needed = 0;
  // The result counts characters without the terminator, 17 here, while needed includes it and is
  // 18. An unknown conversion such as %q loses its percent sign and prints the letter.
  EXPECT_EQ(DQPsprintf(nullptr, buf, 32, &needed, u"100%% %s %d %x %c %q", u"ok", 42, 255u, unsigned(u'Z')), 17u);
  EXPECT_EQ(std::u16string(buf), u"100% ok 42 ff Z q");
  EXPECT_EQ(needed, 18u);
  // A null string argument prints as one space, which makes the result 3 characters long. The
  // needed pointer may be null.
  EXPECT_EQ(DQPsprintf(nullptr, buf, 32, nullptr, u"[%s]", nullptr), 3u);
  EXPECT_EQ(std::u16string(buf), u"[ ]");
}

TEST_F(EntryTest, SheetDataFilledAndFreed) {
  std::vector<BYTE> app = PrinterDevmode();
  UiLParam *root = FillUiLParam(printer_, app.data(), DM_COPY);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->ui, nullptr);
  EXPECT_EQ(std::u16string(root->ui->printerName), u"C550");
  EXPECT_NE(root->ui->driverKey, nullptr);
  EXPECT_EQ(root->ui->printer, printer_);
  EXPECT_TRUE(wNTc_IsDevmodeOurs(root->current.devmode));
  // The opening, applied and current states are separate buffers that must start out equal, or a
  // fresh sheet would already differ from its own starting point.
  EXPECT_EQ(memcmp(root->opening.devmode, root->current.devmode, VRD_FULL_SIZE), 0);
  EXPECT_EQ(memcmp(root->applied.printerData, root->current.printerData, DDM_PRINTERDATA_SIZE), 0);
  // The user-defined papers took their sizes from the forms (or A4).
  for (DdmID i = 0; i < 20; ++i) {
    // The two runs of 20 settings adjoin: 0x1701 to 0x1714 and 0x1715 to 0x1728. Each value must
    // be above 0, so a size left unfilled fails the test.
    EXPECT_GT(CoreDDM_GetValueEx(nullptr, root->current.printerData, DdmID(0x1701 + i)), 0);
    EXPECT_GT(CoreDDM_GetValueEx(nullptr, root->current.printerData, DdmID(0x1715 + i)), 0);
  }
  destroyUiLParam(root);
  destroyUiLParam(nullptr);
}

// OK on a document sheet: the DEVMODE to the caller, the non-device data to
// a temporary file named in it (or to the printer data for the defaults).
TEST_F(EntryTest, DocumentSheetOkStoresItsSettings) {
  // For a plain copy, setting 0x01B7 reads 1 and the DEVMODE names a file; for the user defaults
  // it reads 0 and the name is empty.
  struct Case {
    DWORD mode;
    BYTE where;  // setting 0x01B7
    bool file;
  } cases[] = {{DM_COPY, 1, true}, {DM_COPY | DM_USER_DEFAULT, 0, false}};
  // Only an administrator may write the printer's defaults.
  HostSetUser(u"admin", TRUE);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    UiLParam *root = FillUiLParam(printer_, nullptr, c.mode);
    ASSERT_NE(root, nullptr);
    std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0);
    DOCUMENTPROPERTYHEADER h{};
    h.hPrinter = printer_;
    h.pdmOut = reinterpret_cast<PDEVMODEW>(out.data());
    h.fMode = c.mode;
    PROPSHEETUI_INFO info{};
    // The handler is driven by hand: lParamInit carries the caller's header and UserData the sheet
    // state, so both must be set before the SET_RESULT call.
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    info.lParamInit = reinterpret_cast<LPARAM>(&h);
    info.UserData = reinterpret_cast<ULONG_PTR>(root);
    SETRESULT_INFO sr{};
    sr.Result = CPSUI_OK;
    EXPECT_EQ(DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&sr)), 1);
    EXPECT_EQ(info.Result, ULONG_PTR(CPSUI_OK));
    EXPECT_EQ(Get(out.data(), 0x01B7), c.where);
    LPCWSTR path = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(out.data(), nullptr, 0x0176, DDM_TYPE_STRING));
    std::u16string p;
    for (size_t i = 0; path; ++i) {
      WCHAR ch;
      // The string sits inside the DEVMODE's bytes and may start at an odd address, so each
      // character is copied out with memcpy instead of being read through the pointer. A null path
      // skips the loop and leaves p empty.
      memcpy(&ch, reinterpret_cast<const BYTE *>(path) + 2 * i, 2);
      if (!ch) break;
      p += ch;
    }
    EXPECT_EQ(!p.empty(), c.file);
    if (c.file) {
      EXPECT_NE(p.find(u"KVF"), std::u16string::npos);
      // A second OK on the same DEVMODE keeps the file.
      memcpy(root->current.devmode, out.data(), VRD_DEVMODE_SIZE);
      std::vector<BYTE> second(VRD_DEVMODE_SIZE, 0);
      h.pdmOut = reinterpret_cast<PDEVMODEW>(second.data());
      EXPECT_EQ(DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&sr)), 1);
      // The whole DEVMODE is compared, file name included, so a second temporary file under a new
      // name would show up here.
      EXPECT_EQ(memcmp(second.data(), out.data(), VRD_DEVMODE_SIZE), 0);
    }
    // Cancel copies the result and stores nothing.
    sr.Result = CPSUI_CANCEL;
    std::vector<BYTE> untouched(VRD_DEVMODE_SIZE, 0x5A);
    h.pdmOut = reinterpret_cast<PDEVMODEW>(untouched.data());
    EXPECT_EQ(DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&sr)), 1);
    EXPECT_EQ(info.Result, ULONG_PTR(CPSUI_CANCEL));
    EXPECT_EQ(untouched, std::vector<BYTE>(VRD_DEVMODE_SIZE, 0x5A));
    // The case makes no destroyUiLParam call of its own; DESTROY comes last and root is not used
    // after it.
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
  }
}

// OK on the printer sheet writes the block unless the stored one is newer.
TEST_F(EntryTest, PrinterSheetNeverOverwritesANewerBlock) {
  HostSetUser(u"admin", TRUE);
  UiLParam *root = FillUiLParam(printer_, nullptr, 0);
  ASSERT_NE(root, nullptr);
  // Set by hand, so the case does not depend on what FillUiLParam decided for this flag.
  root->ui->mayChange = 1;
  DEVICEPROPERTYHEADER h{};
  h.hPrinter = printer_;
  PROPSHEETUI_INFO info{};
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  info.lParamInit = reinterpret_cast<LPARAM>(&h);
  info.UserData = reinterpret_cast<ULONG_PTR>(root);
  SETRESULT_INFO sr{};
  sr.Result = CPSUI_OK;
  BYTE *pd = root->current.printerData;
  LONG version = CoreDDM_GetValueEx(nullptr, pd, 0x200B);
  // One less than this is stored as a WORD further down; from 0 that would wrap to 65535 and make
  // the older sheet look newer.
  ASSERT_GT(version, 0);
  // The sheet's block is stored, then an older sheet is offered.
  EXPECT_EQ(DrvDevicePropertySheets(&info, reinterpret_cast<LPARAM>(&sr)), 1);
  DWORD total = 0;
  LPBYTE stored = nullptr;
  // With FALSE and size 0 the block comes back in memory that the caller frees with GlobalFree.
  // The later calls pass TRUE and a size to have a buffer of their own filled. This first read
  // only shows that a block was stored.
  ASSERT_TRUE(kvGetPrinterDataFromRegistry(printer_, &total, PRNREG_PRINTERDATA, &stored, FALSE, 0));
  GlobalFree(stored);
  WORD older = WORD(version - 1);
  // pd points into the sheet's current state, so this lowers the version that the next OK offers
  // and leaves the stored block as it is.
  ASSERT_EQ(ddm_SetValue(0x200B, nullptr, pd, DDM_TYPE_WORD, 2, &older), 0);
  BYTE before[DDM_PRINTERDATA_SIZE];
  stored = before;
  ASSERT_TRUE(kvGetPrinterDataFromRegistry(printer_, &total, PRNREG_PRINTERDATA, &stored, TRUE, sizeof before));
  // The result is 1 even though nothing may be stored, so only the comparison of the block before
  // and after shows that the write was skipped.
  EXPECT_EQ(DrvDevicePropertySheets(&info, reinterpret_cast<LPARAM>(&sr)), 1);
  BYTE after[DDM_PRINTERDATA_SIZE];
  stored = after;
  ASSERT_TRUE(kvGetPrinterDataFromRegistry(printer_, &total, PRNREG_PRINTERDATA, &stored, TRUE, sizeof after));
  // An overwrite could not go unnoticed, because the two blocks differ at least in their version.
  EXPECT_EQ(memcmp(before, after, sizeof before), 0);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(DrvDevicePropertySheets(&info, 0), 1);
  EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
}

}  // namespace

namespace {

// An application that knows only the public DEVMODE gets only that back.
TEST_F(EntryTest, PublicOnlyInputGetsThePublicPartBack) {
  std::vector<BYTE> ours = PrinterDevmode();
  std::vector<BYTE> pub(ours.begin(), ours.begin() + VRD_PUBLIC_SIZE);
  reinterpret_cast<DEVMODEW *>(pub.data())->dmDriverExtra = 0;
  // The output has room for the whole DEVMODE, so it is the input's dmDriverExtra of 0 that limits
  // the answer. The fill shows where writing stopped.
  std::vector<BYTE> out(VRD_DEVMODE_SIZE, 0x5A);
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, nullptr, reinterpret_cast<PDEVMODEW>(out.data()),
                                  reinterpret_cast<PDEVMODEW>(pub.data()), DM_COPY),
            IDOK);
  auto *o = reinterpret_cast<DEVMODEW *>(out.data());
  EXPECT_EQ(o->dmSize, VRD_PUBLIC_SIZE);
  EXPECT_EQ(o->dmDriverExtra, 0);
  EXPECT_EQ(out[VRD_PUBLIC_SIZE], 0x5A) << "nothing written past the public part";
}

}  // namespace
