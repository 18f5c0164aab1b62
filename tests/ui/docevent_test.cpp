// Document events on a printer DC: the DEVMODE the device is enabled with,
// the escape batch of a document in its order with its sizes, the page's
// application margins, and the record's life from create to delete DC.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "core/environ.h"
#include "core/nondev.h"
#include "core/prndata.h"
#include "core/usrreg.h"
#include "tests/ui/uitest.h"
#include "ui/docevent.h"
#include "ui/uiescape.h"
#include "win/hostuser.h"

namespace {

using uitest::Recorder;
using uitest::UiTest;

class DocEventTest : public UiTest {
 protected:
  HDC Create(const std::vector<BYTE> *app) {
    return CreateDCW(u"Orvu C550", u"C550", nullptr, app ? reinterpret_cast<const DEVMODEW *>(app->data()) : nullptr);
  }
  // Returns the first call with the code at or after index from, or null. The pointer leads into
  // rec_.calls, so it must not be used after the list is cleared or more escapes are recorded.
  const Recorder::Call *Find(int code, size_t from = 0) const {
    for (size_t i = from; i < rec_.calls.size(); ++i)
      if (rec_.calls[i].code == code) return &rec_.calls[i];
    return nullptr;
  }
  // The header and footer block a document "Report.txt" sends at its start.
  void Header(const std::vector<BYTE> *app, std::vector<BYTE> *out) {
    rec_.calls.clear();
    HDC dc = Create(app);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Report.txt", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    const Recorder::Call *hf = Find(0x5007);
    // Walks to the last 0x5007 call: each search starts one past the previous match, and hf keeps
    // the last one found. With matches at 3 and 9 it searches from 4, then from 10, finds nothing
    // and leaves hf at 9.
    for (const Recorder::Call *next = hf; next;) {
      hf = next;
      next = Find(0x5007, size_t(next - rec_.calls.data()) + 1);
    }
    ASSERT_NE(hf, nullptr);
    ASSERT_EQ(hf->in.size(), 768u);
    *out = hf->in;
    EXPECT_EQ(EndDoc(dc), 1);
    EXPECT_TRUE(DeleteDC(dc));
  }
};

TEST_F(DocEventTest, DeviceGetsTheMergedDevmodeWithApplicationMargins) {
  struct Case {
    const char *name;
    DWORD margins;   // setting 387
    short paper;     // dmPaperSize
    // 1532 bytes are the DEVMODE with its private part; a margin record of 10 bytes, a key and
    // four margins of 2 bytes each, is appended where margins apply, giving 1542.
    size_t size;     // bytes the device is enabled with
  } cases[] = {
      {"margins off", 0, 9, 1532},
      {"margins on, a paper of the model", 1, 9, 1542},
      {"margins on, a form the model lacks", 1, 8, 1532},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> app = PrinterDevmode();
    ASSERT_TRUE(Set(app.data(), 0x0183, c.margins));
    auto *a = reinterpret_cast<DEVMODEW *>(app.data());
    a->dmPaperSize = c.paper;
    a->dmFields |= DM_PAPERSIZE;
    HDC dc = Create(&app);
    ASSERT_NE(dc, nullptr) << GetLastError();
    ASSERT_EQ(rec_.enabledWith.size(), c.size);
    auto *got = reinterpret_cast<const DEVMODEW *>(rec_.enabledWith.data());
    if (c.size == 1542) {
      // The driver-extra count has to grow with the block, as a DEVMODE's length is read from
      // dmSize plus dmDriverExtra.
      EXPECT_EQ(got->dmDriverExtra, VRD_DRIVER_EXTRA + 10);
      AppMarginInfo m;
      memcpy(&m, rec_.enabledWith.data() + 1532, 10);
      EXPECT_EQ(m.key, 9);
      for (WORD v : m.margin) EXPECT_EQ(v, 46);
    } else {
      EXPECT_EQ(got->dmDriverExtra, VRD_DRIVER_EXTRA);
    }
    if (c.paper == 8) {
      // Nothing handed over: the device keeps the application's own.
      EXPECT_EQ(memcmp(rec_.enabledWith.data(), app.data(), 1532), 0);
    }
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST_F(DocEventTest, StartOfDocumentSendsTheBatchInOrder) {
  std::vector<BYTE> app = PrinterDevmode();
  ASSERT_TRUE(Set(app.data(), 0x0535, 1));  // the job-control header is wanted
  HDC dc = Create(&app);
  ASSERT_NE(dc, nullptr);
  std::u16string longName(300, u'd');
  DOCINFOW di{sizeof(DOCINFOW), longName.c_str(), nullptr, nullptr, 0};
  EXPECT_EQ(StartDocW(dc, &di), 7);
  std::vector<int> codes = rec_.Codes();
  // STARTDOC, then STARTDOCPOST's batch between the two status escapes.
  std::vector<int> start = {0x5020, 0x5002, 0x5028, 0x5009, 0x5005, 0x502A, 0x5002};
  ASSERT_GE(codes.size(), start.size());
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + start.size()), start);
  auto first = std::find(codes.begin(), codes.end(), 0x5021);
  ASSERT_NE(first, codes.end());
  // The batch is taken up to the end of the record, so an escape sent after the closing 0x5021
  // would also fail the comparison.
  std::vector<int> batch(first, codes.end());
  std::vector<int> want = {0x5021, 0x5100, 0x5023, 0x5005, 0x500B, 0x5007, 0x5029};
  bool jcl = true;
  want.push_back(0x5025);
  want.push_back(0x5021);
  EXPECT_EQ(batch, want);
  // Searches for the batch's data start here because 0x5005 has been sent once before the batch,
  // and a search from 0 would find that call.
  size_t at = size_t(first - codes.begin());
  struct Size {
    int code;
    size_t bytes;
  } sizes[] = {{0x5021, 2}, {0x5100, 2}, {0x5023, 522}, {0x5005, 5368}, {0x500B, 4472}, {0x5007, 768}, {0x5029, 12}};
  for (const Size &s : sizes) {
    const Recorder::Call *c = Find(s.code, at);
    ASSERT_NE(c, nullptr) << std::hex << s.code;
    EXPECT_EQ(c->in.size(), s.bytes) << std::hex << s.code;
  }
  EXPECT_EQ(Find(0x5021, at)->in, (std::vector<BYTE>{0, 0}));
  // The same code opens and closes the batch; its 2-byte argument tells them apart, 0 at the start
  // and 1 at the end.
  EXPECT_EQ(rec_.calls.back().in, (std::vector<BYTE>{1, 0}));
  // The escape status read at STARTDOC goes back unchanged.
  EXPECT_EQ(memcmp(Find(0x5029, at)->in.data(), rec_.escStatus, 12), 0);
  // The document name is cut to 260 characters and terminated.
  const std::vector<BYTE> &name = Find(0x5023, at)->in;
  // The name block is 522 bytes, 261 characters of 2 bytes: the last kept letter is at byte 518
  // and the terminator at 520. The 300 letters of the name are thus cut, not refused.
  WCHAR c259, c260;
  memcpy(&c259, name.data() + 2 * 259, 2);
  memcpy(&c260, name.data() + 2 * 260, 2);
  EXPECT_EQ(c259, u'd');
  EXPECT_EQ(c260, 0);
  if (jcl) {
    const std::vector<BYTE> &b = Find(0x5025, at)->in;
    // The block starts with the number of headers and the size s of one record. The first record
    // is at byte 16 and begins with the length of its data, which leaves s - 4 bytes for the data
    // itself. Altogether the block has 16 bytes plus s + 4 for each header.
    DWORD n, s, len;
    memcpy(&n, b.data(), 4);
    memcpy(&s, b.data() + 4, 4);
    memcpy(&len, b.data() + 16, 4);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(b.size(), size_t(s + 4) * n + 16);
    EXPECT_GT(len, 0u);
    EXPECT_LE(len, s - 4);
  }
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DocEventTest, PagesCarryTheirApplicationMargins) {
  struct Case {
    short paper;
    // A page's record is sent even for a paper the model lacks, then with key 256, whereas
    // creating a DC leaves the record out in that case.
    WORD key;
  } cases[] = {{9, 9}, {8, 256}};  // A4 is a paper of the model, A3 is not
  for (const Case &c : cases) {
    std::vector<BYTE> app = PrinterDevmode();
    HDC dc = Create(&app);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    // The paper is changed in the device's DEVMODE after the document has started, not in the
    // application's copy, so the key shows which of the two StartPage goes by.
    reinterpret_cast<DEVMODEW *>(rec_.devmode.data())->dmPaperSize = c.paper;
    rec_.calls.clear();
    EXPECT_EQ(StartPage(dc), 1);
    ASSERT_EQ(rec_.Codes(), (std::vector<int>{0x5002, 0x5010}));
    AppMarginInfo m;
    ASSERT_EQ(rec_.calls[1].in.size(), 10u);
    memcpy(&m, rec_.calls[1].in.data(), 10);
    EXPECT_EQ(m.key, c.key);
    for (WORD v : m.margin) EXPECT_EQ(v, 46);
    rec_.calls.clear();
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), 1);
    ASSERT_EQ(rec_.Codes(), (std::vector<int>{0x5001, 0x5001}));
    // EndPage and EndDoc use the same code; a 4-byte value, low byte first, is 0 for the page and
    // 1 for the document.
    EXPECT_EQ(rec_.calls[0].in, (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(rec_.calls[1].in, (std::vector<BYTE>{1, 0, 0, 0}));
    EXPECT_TRUE(DeleteDC(dc));
  }
  // The steps are not cleared between the two cases, so the list holds both rounds. Disable is the
  // trace of DeleteDC.
  EXPECT_EQ(rec_.steps, (std::vector<std::string>{"StartDoc", "StartPage", "EndPage", "EndDoc", "Disable",
                                                  "StartDoc", "StartPage", "EndPage", "EndDoc", "Disable"}));
}

TEST_F(DocEventTest, ResetBeforeADocumentSendsNothingAndAfterItTheBatchAgain) {
  std::vector<BYTE> app = PrinterDevmode();
  HDC dc = Create(&app);
  ASSERT_NE(dc, nullptr);
  rec_.calls.clear();
  EXPECT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW *>(app.data())), dc);
  EXPECT_TRUE(rec_.calls.empty());
  DOCINFOW di{sizeof(DOCINFOW), u"doc", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  rec_.calls.clear();
  EXPECT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW *>(app.data())), dc);
  std::vector<int> codes = rec_.Codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 0x5002);
  // One opening and one closing mark make two: the batch is sent exactly once more.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x5021), 2);
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DocEventTest, FailedEscapesFailTheDocument) {
  std::vector<BYTE> app = PrinterDevmode();
  HDC dc = Create(&app);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"doc", nullptr, nullptr, 0};
  // A refused DEVMODE in the batch: every escape is still sent, the job fails.
  rec_.failCode = 0x500B;
  EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);
  EXPECT_EQ(rec_.calls.back().code, 0x5021) << "the batch went to its end";
  // The batch is sent after the spooler has accepted the document, so its failure has to abort a
  // job that exists.
  EXPECT_EQ(rec_.steps.back(), "AbortDoc");
  // The start-of-document mark refused: STARTDOC itself fails at once.
  rec_.failCode = 0x5020;
  rec_.calls.clear();
  EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);
  EXPECT_EQ(rec_.Codes(), (std::vector<int>{0x5020}));
  EXPECT_TRUE(DeleteDC(dc));
}

// The events through this program's own copy of the code: what needs a
// record for the printer handle fails without one.
TEST_F(DocEventTest, EventsWithoutARecord) {
  std::vector<BYTE> app = PrinterDevmode();
  HDC dc = Create(&app);
  ASSERT_NE(dc, nullptr);
  rec_.calls.clear();
  // The results are those of the document event interface: 1 for success, 0 for an event that is
  // not handled, -1 for failure. Creating the DC made no record for printer_ here, because GDI's
  // events went through another copy of the code, which keeps records of its own.
  EXPECT_EQ(DrvDocumentEvent(nullptr, dc, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(DrvDocumentEvent(printer_, dc, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(DrvDocumentEvent(printer_, dc, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), -1);
  // ESCAPE and ABORTDOC need no record and are answered as not handled rather than as failed.
  EXPECT_EQ(DrvDocumentEvent(printer_, dc, DOCUMENTEVENT_ESCAPE, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(DrvDocumentEvent(printer_, dc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr), -1);
  // A record made and not started: STARTDOCPOST fails, a reset sends nothing.
  ASSERT_NE(CreateDocEventData(printer_), nullptr);
  EXPECT_EQ(DrvDocumentEvent(printer_, dc, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr), -1);
  // The event's input is the address of a DEVMODE pointer, here a null one; the reset still
  // succeeds, as no document is under way.
  PDEVMODEW none = nullptr;
  EXPECT_EQ(DrvDocumentEvent(printer_, dc, DOCUMENTEVENT_RESETDCPOST, sizeof none, &none, 0, nullptr), 1);
  EXPECT_TRUE(rec_.calls.empty());
  // DELETEDC ends the record's life, so the explicit delete that follows finds no record and still
  // reports 1.
  EXPECT_EQ(DrvDocumentEvent(printer_, dc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(GetDocEventData(printer_), nullptr);
  EXPECT_EQ(DeleteDocEventData(printer_), 1) << "an unknown handle changes nothing";
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DocEventTest, RecordsAreFoundNewestFirstAndResetClean) {
  // The handle is merely a key for the records and is not opened, so any value that no other
  // record uses will do.
  HANDLE h = reinterpret_cast<HANDLE>(0x77);
  DocEventData *a = CreateDocEventData(h);
  DocEventData *b = CreateDocEventData(h);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetDocEventData(h), b);
  // The record takes over this buffer: the test keeps no pointer to it, and the reset must leave
  // jclHeader null.
  b->jclHeader = static_cast<BYTE *>(malloc(16));
  b->startDoc = 1;
  b->docName[0] = u'x';
  memset(b->escStatus, 1, sizeof b->escStatus);
  EXPECT_EQ(ResetDocEventData(b), 1);
  EXPECT_EQ(b->jclHeader, nullptr);
  EXPECT_EQ(b->startDoc, 0u);
  EXPECT_EQ(b->docName[0], 0);
  // The last of the 12 bytes is looked at, since clearing just a part would leave its 1 in place.
  EXPECT_EQ(b->escStatus[11], 0);
  DeleteDocEventData(h);
  EXPECT_EQ(GetDocEventData(h), a);
  DeleteDocEventData(h);
  EXPECT_EQ(GetDocEventData(h), nullptr);
}

TEST(WStringCopy, KeepsWhatSurvivesTheCodePage) {
  WCHAR out[8];
  // The limit counts characters without the terminator, so five letters take six places of out.
  // The result is 1 when the text was cut and 0 when it fitted.
  EXPECT_EQ(WStringCopy(u"abcdefghij", out, 5), 1);
  EXPECT_EQ(std::u16string(out), u"abcde");
  EXPECT_EQ(WStringCopy(u"abc", out, 1024), 0);
}

}  // namespace

namespace {

// Reads a text field of at most chars characters, which may fill its place without a terminator.
// Nothing checks the block's end, so offset + 2 * chars must lie within it: the farthest field
// read below ends at 754 + 2 * 6 = 766 of 768 bytes.
std::u16string TextAt(const std::vector<BYTE> &b, size_t offset, size_t chars) {
  std::u16string s;
  for (size_t i = 0; i < chars; ++i) {
    char16_t c;
    memcpy(&c, b.data() + offset + 2 * i, 2);
    if (!c) break;
    s += c;
  }
  return s;
}

TEST_F(DocEventTest, HeaderAndFooterTextsGoWithTheBatch) {
  HostSetComputerName(u"HOST1");
  HostClockSetManual(TRUE);
  HostClockSetMs(13417074360000ull);  // 2026-03-04 05:06 local time (offset 0)
  std::vector<BYTE> app = PrinterDevmode();
  for (DdmID id = 0x0510; id <= 0x0515; ++id) ASSERT_TRUE(Set(app.data(), id, 1)) << std::hex << id;
  // The date in the order of the user's locale.
  const struct {
    LCID locale;
    const char16_t *date;
  } locales[] = {{0x0409, u"03/04/2026"}, {0x0809, u"04/03/2026"}, {0x0411, u"2026/03/04"}};
  const LCID was = GetUserDefaultLCID();
  for (const auto &l : locales) {
    SCOPED_TRACE(l.locale);
    HostSetUserLocale(l.locale);
    std::vector<BYTE> hf;
    Header(&app, &hf);
    // An ASSERT inside Header ends just Header; without this check the code below would read from
    // an empty block.
    if (HasFatalFailure()) return;
    DWORD on;
    memcpy(&on, hf.data(), 4);
    EXPECT_EQ(on, 1u);
    // The fields lie close together: user from byte 16, account name from 144, document from 208,
    // date from 732 and time from 754. Each length given to TextAt ends at or before the next
    // field, as in 16 + 2 * 64 = 144.
    EXPECT_EQ(TextAt(hf, 16, 64), u"tester");
    // The printer accounts jobs to the user alone.
    EXPECT_EQ(TextAt(hf, 144, 32), u"tester");
    EXPECT_EQ(TextAt(hf, 208, 260), u"Report.txt");
    EXPECT_EQ(TextAt(hf, 732, 11), l.date);
    EXPECT_EQ(TextAt(hf, 754, 6), u"05:06");
  }
  // A printer of the line without job accounting names the computer too.
  UseSampleWithoutAccounting();
  std::vector<BYTE> hf;
  Header(&app, &hf);
  if (HasFatalFailure()) return;
  EXPECT_EQ(TextAt(hf, 144, 32), u"tester\\HOST1");
  HostSetUserLocale(was);
  HostClockSetManual(FALSE);
}

TEST_F(DocEventTest, StoredMarginsTravelInTheRenderersOrder) {
  // The user's margins live under the printer's ID, which an upgrade makes.
  HostSetUser(u"admin", TRUE);
  DRIVER_UPGRADE_INFO_1 up{const_cast<LPWSTR>(u"C550"), nullptr};
  ASSERT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&up)));
  PFINFO f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  LPWSTR key = nullptr;
  // The string belongs to the caller: it stays in use after the model file is closed and is freed
  // at the end of the test.
  ASSERT_EQ(ddd_GetPrinterInfo_orderedString(f->main, 30, 0, &key), 0);
  // Stored top, bottom, right, left for A4 (the model's paper 9).
  const LONG stored[4] = {11, 22, 33, 44};
  ASSERT_EQ(PpMgn_SetMargin(printer_, key, 9, stored), PPMGN_OK);
  WORD m[4];
  EXPECT_EQ(getAppMarginByPaperID(printer_, key, 9, m), 0);
  // The renderer wants right, left, top, bottom, so the two pairs change places: stored 11, 22,
  // 33, 44 comes back as 33, 44, 11, 22.
  EXPECT_EQ(std::vector<WORD>(m, m + 4), (std::vector<WORD>{33, 44, 11, 22}));
  // The return value is 0 with and without stored margins, so a caller cannot tell defaults from
  // stored values by it.
  EXPECT_EQ(getAppMarginByPaperID(printer_, key, 10, m), 0) << "defaults for a paper without stored margins";
  EXPECT_EQ(std::vector<WORD>(m, m + 4), (std::vector<WORD>{46, 46, 46, 46}));
  cddd_Close(f);
  std::vector<BYTE> app = PrinterDevmode();
  ASSERT_TRUE(Set(app.data(), 0x0183, 1));
  // Asked again at every DC and page: margins stored in between are seen
  // (the model's files settled first, so its parse and the answers are kept).
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Expected margins of each pass: the first two read the same stored values, the third those
  // stored just before it, 5, 6, 7, 8 turned into 7, 8, 5, 6.
  const std::vector<WORD> renderer[] = {{33, 44, 11, 22}, {33, 44, 11, 22}, {7, 8, 5, 6}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    if (i == 2) {
      const LONG changed[4] = {5, 6, 7, 8};
      ASSERT_EQ(PpMgn_SetMargin(printer_, key, 9, changed), PPMGN_OK);
    }
    rec_.calls.clear();
    HDC dc = Create(&app);
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(rec_.enabledWith.size(), 1542u);
    AppMarginInfo rec;
    memcpy(&rec, rec_.enabledWith.data() + 1532, 10);
    EXPECT_EQ(rec.key, 9);
    EXPECT_EQ(std::vector<WORD>(rec.margin, rec.margin + 4), renderer[i]);
    DOCINFOW di{sizeof(DOCINFOW), u"doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    // The page's key comes from the device's DEVMODE, which is set to paper 9 so that the stored
    // margins apply.
    reinterpret_cast<DEVMODEW *>(rec_.devmode.data())->dmPaperSize = 9;
    rec_.calls.clear();
    EXPECT_EQ(StartPage(dc), 1);
    const Recorder::Call *page = Find(0x5010);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->in.size(), 10u);
    memcpy(&rec, page->in.data(), 10);
    EXPECT_EQ(rec.key, 9);
    EXPECT_EQ(std::vector<WORD>(rec.margin, rec.margin + 4), renderer[i]) << "the page's";
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), 1);
    EXPECT_TRUE(DeleteDC(dc));
  }
  free(key);
}

}  // namespace

namespace {

// A fax job: one job-control header for all destinations, or one each.
// A fax destination image of fax numbers ("QFAX001").
std::vector<BYTE> FaxList(const std::vector<std::u16string> &numbers) {
  // A zero-filled block of one header and a record per number. The zeros serve as terminators and
  // padding, which is why the texts are copied without their ending.
  std::vector<BYTE> b(QFAX_HEADER_SIZE + QFAX_RECORD_SIZE * numbers.size(), 0);
  memcpy(b.data(), u"QFAX001", 14);
  WORD n = WORD(numbers.size());
  memcpy(b.data() + 16, &n, 2);
  for (size_t i = 0; i < numbers.size(); ++i) {
    BYTE *r = b.data() + QFAX_HEADER_SIZE + QFAX_RECORD_SIZE * i;
    WORD kind = 2;
    memcpy(r, &kind, 2);
    memcpy(r + 2, numbers[i].data(), numbers[i].size() * 2);
  }
  return b;
}

TEST_F(DocEventTest, FaxJobsGetAHeaderPerDestinationGroup) {
  // The printer's send list, as a document without its own list uses it.
  const std::vector<BYTE> list = FaxList({u"0301111", u"0302222", u"0303333"});
  // Stored by an administrator, as the fax utility stores it.
  HostSetRunAsSystem(TRUE);
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
  EXPECT_TRUE(kvSaveChunkedPrinterData(admin, u"FaxSendList", list.data(), DWORD(list.size()), nullptr));
  ClosePrinter(admin);
  HostSetRunAsSystem(FALSE);
  // Separate headers only where the renderer sends the job once per
  // destination; a job sent once names all three in its one header.
  struct Case {
    // Three headers are due in one combination out of four: not one group, a cover, and more than
    // the cover sent. With one group, without a cover, or with the cover alone, one header serves
    // the three destinations.
    DWORD oneGroup, cover, coverOnly;  // settings 379, 376, 381
    DWORD headers;
  } cases[] = {{1, 1, 0, 1}, {0, 1, 0, 3}, {0, 0, 0, 1}, {0, 1, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.oneGroup << c.cover << c.coverOnly);
    std::vector<BYTE> app = PrinterDevmode();
    ASSERT_TRUE(Set(app.data(), 0x0535, 1));
    ASSERT_TRUE(Set(app.data(), 0x017B, c.oneGroup));
    ASSERT_TRUE(Set(app.data(), 0x017C, 3));
    ASSERT_TRUE(Set(app.data(), 0x0178, c.cover));
    ASSERT_TRUE(Set(app.data(), 0x017D, c.coverOnly));
    rec_.fax = 1;
    rec_.calls.clear();
    HDC dc = Create(&app);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"fax", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    const Recorder::Call *jcl = nullptr, *fax = nullptr;
    // Both pointers lead into rec_.calls and are used before EndDoc adds to the list.
    for (const Recorder::Call &k : rec_.calls) {
      if (k.code == 0x5025) jcl = &k;
      if (k.code == 0x5024) fax = &k;
    }
    ASSERT_NE(fax, nullptr);
    EXPECT_EQ(fax->in, list);
    ASSERT_NE(jcl, nullptr);
    DWORD n, s;
    memcpy(&n, jcl->in.data(), 4);
    memcpy(&s, jcl->in.data() + 4, 4);
    EXPECT_EQ(n, c.headers);
    EXPECT_EQ(jcl->in.size(), size_t(s + 4) * n + 16);
    for (DWORD i = 0; i < n; ++i) {
      DWORD len;
      // Records follow each other at a distance of s bytes from byte 16, so the second length is
      // at 16 + s.
      memcpy(&len, jcl->in.data() + 16 + size_t(i) * s, 4);
      EXPECT_GT(len, 0u) << i;
      EXPECT_LE(len, s - 4) << i;
    }
    EXPECT_EQ(EndDoc(dc), 1);
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST_F(DocEventTest, FaxJobWithMoreDestinationsThanAListHoldsIsNotSent) {
  // The first count above the limit and the largest 16-bit value are tried; with one group off and
  // a cover, the count would decide how many headers are built.
  for (DWORD dests : {DWORD(QFAX_MAX_RECORDS + 1), DWORD(0xFFFF)}) {
    SCOPED_TRACE(dests);
    std::vector<BYTE> app = PrinterDevmode();
    ASSERT_TRUE(Set(app.data(), 0x0535, 1));
    ASSERT_TRUE(Set(app.data(), 0x017B, 0));
    ASSERT_TRUE(Set(app.data(), 0x017C, dests));
    ASSERT_TRUE(Set(app.data(), 0x0178, 1));
    rec_.fax = 1;
    rec_.calls.clear();
    HDC dc = Create(&app);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"fax", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);
    for (const Recorder::Call &k : rec_.calls) EXPECT_NE(k.code, 0x5025) << "no header block";
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST_F(DocEventTest, FaxJobWithoutDestinationsIsNotSent) {
  std::vector<BYTE> app = PrinterDevmode();
  rec_.fax = 1;
  HDC dc = Create(&app);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"fax", nullptr, nullptr, 0};
  EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);
  EXPECT_EQ(rec_.steps.back(), "AbortDoc");
  for (const Recorder::Call &k : rec_.calls) EXPECT_NE(k.code, 0x5024) << "no empty destination list";
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace

namespace {

// A printer-data setting of the printer, stored as an administrator.
void SetPrinterSetting(HANDLE printer, DdmID id, DWORD v) {
  // Reads the whole block, changes one setting and writes the block back, so the other settings
  // keep their values.
  std::vector<BYTE> pd(DDM_PRINTERDATA_SIZE, 0);
  PFINFO f = cddd_Open(printer);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(pd_GetPrinterData(printer, pd.data(), f));
  cddd_Close(f);
  WORD type = 0;
  DWORD cb = 0;
  ULONG_PTR old = 0, cell = v;
  // The old value is not used; the call supplies the type and size that ddm_SetValue needs for
  // this id.
  EXPECT_EQ(ddm_GetValue(id, nullptr, pd.data(), &type, &cb, &old), 0);
  EXPECT_EQ(ddm_SetValue(id, nullptr, pd.data(), type, cb, &cell), 0);
  HostSetRunAsSystem(TRUE);
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
  EXPECT_TRUE(kvSavePrinterDataToRegistry(admin, pd.data(), DWORD(pd.size()), PRNREG_PRINTERDATA));
  ClosePrinter(admin);
  HostSetRunAsSystem(FALSE);
}

// The callback below ignores its context and runs whatever this holds; an empty function leaves
// the dialog unanswered.
std::function<void(HWND)> g_dialog;
void CALLBACK RunDialog(HWND dlg, void *) {
  if (g_dialog) g_dialog(dlg);
}

// The accounting prompt at the start of the document: OK hands the typed
// user ID to the job, Cancel cancels it before the spooler sees it.
TEST_F(DocEventTest, PrintTimePromptHandsItsIdsToTheJobOrCancelsIt) {
  SetPrinterSetting(printer_, 0x142C, 1);
  for (int button : {1092, 1091}) {
    SCOPED_TRACE(button);
    rec_.calls.clear();
    rec_.steps.clear();
    // Runs while StartDocW waits in the prompt: it types the ID and then presses the button of
    // this round.
    g_dialog = [&](HWND dlg) {
      HostUserType(GetDlgItem(dlg, 1343), u"alice");
      HostUserClick(GetDlgItem(dlg, button));
    };
    HostUserSetDialogScript(RunDialog, nullptr);
    std::vector<BYTE> app = PrinterDevmode();
    HDC dc = Create(&app);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"ids", nullptr, nullptr, 0};
    int job = StartDocW(dc, &di);
    HostUserSetDialogScript(nullptr, nullptr);
    // The DEVMODE goes back to the renderer either way.
    EXPECT_NE(std::find(rec_.Codes().begin(), rec_.Codes().end(), 0x5005), rec_.Codes().end());
    if (button == 1092) {
      ASSERT_GT(job, 0);
      const Recorder::Call *pd = nullptr;
      for (const Recorder::Call &k : rec_.calls)
        if (k.code == 0x500B) pd = &k;
      ASSERT_NE(pd, nullptr);
      std::vector<BYTE> block = pd->in;
      WORD type = 0;
      DWORD cb = 0;
      ULONG_PTR v = 0;
      ASSERT_EQ(ddm_GetValue(0x1436, nullptr, block.data(), &type, &cb, &v), 0);
      EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(v)), u"alice");
      EXPECT_EQ(EndDoc(dc), 1);
    } else {
      EXPECT_EQ(job, SP_ERROR);
      // StartDoc must be missing from the steps altogether: unlike a failed batch, a cancelled
      // prompt leaves no job to abort.
      EXPECT_EQ(std::find(rec_.steps.begin(), rec_.steps.end(), "StartDoc"), rec_.steps.end())
          << "nothing reaches the spooler";
    }
    EXPECT_TRUE(DeleteDC(dc));
  }
  g_dialog = nullptr;
}

int CALLBACK Answer(HWND, LPCWSTR, LPCWSTR, UINT, void *ctx) { return *static_cast<int *>(ctx); }

// A job played back from EMF that would store forms on a shared network
// printer asks first: OK goes on without forms, Cancel ends the job.
TEST_F(DocEventTest, EmfPlaybackOnASharedNetworkPrinterAsksFirst) {
  HOST_PRINTER_W p{};
  p.pPrinterName = u"Shared";
  p.pPortName = u"LPT1:";
  p.pDriverName = u"Orvu C550";
  // These attributes together with setting 0x0150 and the EMF flag below lead to the question; the
  // local printer of the next test has the same setting and flag but is not asked about.
  p.Attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
  ASSERT_TRUE(HostAddPrinter(&p));
  std::vector<BYTE> app = PrinterDevmode();
  SetPrinterDevmode(app, u"Shared");
  ASSERT_TRUE(Set(app.data(), 0x0150, 1));
  rec_.emf = 1;
  for (int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer);
    rec_.calls.clear();
    HostUserSetMessageBoxScript(Answer, &answer);
    DWORD before = HostUserLastMessageBox(nullptr, 0, nullptr);
    HDC dc = CreateDCW(u"Orvu C550", u"Shared", nullptr, reinterpret_cast<const DEVMODEW *>(app.data()));
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"emf", nullptr, nullptr, 0};
    int job = StartDocW(dc, &di);
    HostUserSetMessageBoxScript(nullptr, nullptr);
    UINT type = 0;
    // The function returns a running count, so exactly one box must have appeared since before was
    // read.
    EXPECT_EQ(HostUserLastMessageBox(nullptr, 0, &type), before + 1);
    EXPECT_EQ(type, UINT(MB_OKCANCEL | MB_ICONWARNING));
    const Recorder::Call *form = nullptr;
    for (const Recorder::Call &k : rec_.calls)
      if (k.code == 0x502B) form = &k;
    if (answer == IDOK) {
      EXPECT_GT(job, 0);
      ASSERT_NE(form, nullptr);
      // After OK the job carries the escape 0x502B with the value 1, which the local job does not
      // get.
      EXPECT_EQ(form->in, (std::vector<BYTE>{1, 0, 0, 0}));
      EXPECT_EQ(EndDoc(dc), 1);
    } else {
      EXPECT_EQ(job, SP_ERROR);
      EXPECT_EQ(form, nullptr);
    }
    EXPECT_TRUE(DeleteDC(dc));
  }
}

// ... and on a local printer it goes on unasked.
TEST_F(DocEventTest, EmfPlaybackOnALocalPrinterGoesOn) {
  std::vector<BYTE> app = PrinterDevmode();
  ASSERT_TRUE(Set(app.data(), 0x0150, 1));
  rec_.emf = 1;
  HDC dc = Create(&app);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"emf", nullptr, nullptr, 0};
  EXPECT_GT(StartDocW(dc, &di), 0);
  for (const Recorder::Call &c : rec_.calls) EXPECT_NE(c.code, 0x502B) << "no form-file flag unasked";
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
