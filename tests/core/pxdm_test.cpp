// The document-monitor client over the stand-in monitor API, installed as
// the registry names it.
#include <string.h>

#include <string>
#include <vector>

#include "pxdm.h"
#include "win/hostspool.h"
#include "win/winspool.h"
#include "win/winreg.h"
#include "zjcltest.h"

namespace {

using zjcltest::Fixture;

// Drives the document-monitor client against stub libraries that log the calls they get and keep
// the last record. The registry key below names the monitor program and its API library.
// pxdm_ReadyEx registers a job and returns a handle, and pxdm_Go starts the job and releases the
// handle even when the start is refused. Plexane_Ready does the same registration from job
// settings, a fax book or the printer. Install has to run before Log, Record or Api, because it
// loads the library they look into.
constexpr char kKey[] = "SOFTWARE\\Velmar\\Plexane\\Client\\DocMon";

// Record fields are copied out because an offset into a byte vector need not be aligned for a
// direct 32-bit read.
DWORD U32(const std::vector<BYTE> &b, size_t off) {
  DWORD v = 0;
  memcpy(&v, &b[off], 4);
  return v;
}
// The length is bounded by the field, so text that fills it without a terminator does not run into
// the next field.
std::string Text(const std::vector<BYTE> &b, size_t off, size_t n) {
  return std::string(reinterpret_cast<const char *>(&b[off]), strnlen(reinterpret_cast<const char *>(&b[off]), n));
}

class DocMon : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // TRUE lets this user write the machine key. Install needs that, and so does finding the
    // monitor, as the first test shows.
    HostSetUser(u"tester", TRUE);
    std::filesystem::create_directories(zjcltest::Unix(u"C:\\Program Files\\DocMon"));
    // An empty file is enough, since the client is expected to check that the program exists.
    FILE *f = fopen(zjcltest::Unix(u"C:\\Program Files\\DocMon\\zdm.exe").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  void TearDown() override {
    if (api_) FreeLibrary(api_);
    Fixture::TearDown();
  }
  // A null argument leaves that value out, which lets a test build an incomplete installation. The
  // program path is the key's default value and the library has a named one.
  void Install(const char *api = "zdmstub.dll", const char *program = "C:\\Program Files\\DocMon\\zdm.exe") {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    if (program) RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(program), DWORD(strlen(program) + 1));
    if (api) RegSetValueExA(k, "ZdmApi", 0, REG_SZ, reinterpret_cast<const BYTE *>(api), DWORD(strlen(api) + 1));
    RegCloseKey(k);
    if (api_) FreeLibrary(api_);
    // The test holds its own reference to the library, so the log and record stay available after
    // the client has unloaded it. The previous reference is dropped first, because a test may
    // install several times.
    api_ = LoadLibraryA(api ? api : "zdmstub.dll");
    ASSERT_NE(api_, nullptr);
    Api<void (*)()>("zdmstub_Reset")();
  }
  template <class Fn>
  Fn Api(const char *name) {
    Fn f = reinterpret_cast<Fn>(GetProcAddress(api_, name));
    // A fatal assertion returns without a value and cannot be used in a function that returns one,
    // so this check is the non-fatal kind.
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  std::string Log() { return Api<const char *(*)()>("zdmstub_Log")(); }
  std::vector<BYTE> Record() {
    std::vector<BYTE> b(8192);
    DWORD n = Api<DWORD (*)(BYTE *, DWORD)>("zdmstub_Record")(b.data(), DWORD(b.size()));
    b.resize(n);
    return b;
  }
  int Ready(HZDM *h, char *id, int mode = 0, DWORD kind = 0, const char *doc = "Report", WORD delayed = 0,
            const char *user = "alice") {
    // The fixed 7 and the texts are what the record tests look for at their offsets.
    return pxdm_ReadyEx(h, id, mode, 7, 0, kind, "LPT1:", doc, "Tray A", "Office", user, 0, "Bob", "123", delayed);
  }
  HMODULE api_ = nullptr;
};

TEST_F(DocMon, FoundOnlyWhenTheInstallationIsComplete) {
  EXPECT_EQ(pxdm_IsValid(), 0);  // no key
  Install(nullptr);
  EXPECT_EQ(pxdm_IsValid(), 0);  // no "ZdmApi"
  Install("zdmstub.dll", "C:\\Program Files\\DocMon\\missing.exe");
  EXPECT_EQ(pxdm_IsValid(), 0);  // the monitor program is not there
  Install("zdmstubhalf.dll");
  EXPECT_EQ(pxdm_IsValid(), 0);  // a required entry point is missing
  Install();
  EXPECT_EQ(pxdm_IsValid(), 1);
  // The probe opens the monitor and closes it again, leaving no instance behind.
  EXPECT_EQ(Log(), "Init;UnInit;");
  EXPECT_EQ(pxdm_InstanceCount(), 0);
  // A user who may read the key but not write it finds no monitor.
  HostSetUser(u"tester", FALSE);
  EXPECT_EQ(pxdm_IsValid(), 0);
}

TEST_F(DocMon, VersionFourRecord) {
  Install();
  HZDM h = nullptr;
  char id[48];
  ASSERT_EQ(Ready(&h, id), PXDM_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(id, "CLIENT1.JOB42");
  EXPECT_EQ(pxdm_InstanceCount(), 1);
  EXPECT_EQ(Api<int (*)()>("zdmstub_Version")(), 4);
  std::vector<BYTE> r = Record();
  // A 600-byte header is followed by one destination of 812 bytes. The header starts with its own
  // size and ends, at offset 596, with the position of the destination, which in turn starts with
  // its size.
  ASSERT_EQ(r.size(), 600u + 812u);
  EXPECT_EQ(U32(r, 0), 600u);
  EXPECT_EQ(U32(r, 4), 1u);
  EXPECT_EQ(U32(r, 8), 3u);
  EXPECT_EQ(U32(r, 12), 11u);
  EXPECT_EQ(Text(r, 16, 260), "LPT1:");
  EXPECT_EQ(Text(r, 276, 256), "Office");
  EXPECT_EQ(Text(r, 532, 64), "alice");
  EXPECT_EQ(U32(r, 596), 600u);
  const size_t d = 600;
  EXPECT_EQ(U32(r, d + 0), 812u);
  EXPECT_EQ(U32(r, d + 4), 0u);
  EXPECT_EQ(U32(r, d + 8), 1773480615u);  // 2026-03-14 09:30:15 UTC
  EXPECT_EQ(Text(r, d + 12, 260), "LPT1:");
  EXPECT_EQ(Text(r, d + 272, 64), "JOB42");
  EXPECT_EQ(Text(r, d + 336, 260), "Report");
  // A print job leaves the recipient empty although Ready passes one.
  EXPECT_EQ(Text(r, d + 596, 32), "");
  EXPECT_EQ(U32(r, d + 660), 7u);
  EXPECT_EQ(Text(r, d + 732, 80), "Tray A");
  EXPECT_EQ(pxdm_Go(h), PXDM_OK);
  // The first four calls belong to the registration. Exec and UnInit come from pxdm_Go, so the
  // monitor stays open between the two steps.
  EXPECT_EQ(Log(), "Init;ClientId;JobId;SetDataEx;Exec;UnInit;");
  EXPECT_EQ(pxdm_InstanceCount(), 0);
  EXPECT_EQ(pxdm_Go(nullptr), PXDM_ERR_ARGUMENT);
}

TEST_F(DocMon, VersionThreeForAnOlderMonitor) {
  Install("zdmstub3.dll");
  HZDM h = nullptr;
  char id[48];
  ASSERT_EQ(Ready(&h, id, 1, PXDM_KIND_TIMERFAX), PXDM_OK);
  EXPECT_EQ(Api<int (*)()>("zdmstub_Version")(), 3);
  std::vector<BYTE> r = Record();
  // The older record is 532 + 660 bytes. Its header has neither the leading size nor the 64-byte
  // user name, so the port moves from 16 to 12 and the destination's position from 596 to 528. The
  // destination fields checked below keep their offsets.
  ASSERT_EQ(r.size(), 1192u);
  EXPECT_EQ(U32(r, 0), 1u);
  EXPECT_EQ(U32(r, 4), 2u);
  EXPECT_EQ(U32(r, 8), 11u);
  EXPECT_EQ(Text(r, 12, 260), "LPT1:");
  EXPECT_EQ(Text(r, 272, 256), "Office");
  EXPECT_EQ(U32(r, 528), 532u);
  EXPECT_EQ(U32(r, 532), 660u);
  EXPECT_EQ(U32(r, 536), 1u);
  EXPECT_EQ(Text(r, 532 + 272, 64), "JOB42");
  EXPECT_EQ(Text(r, 532 + 336, 260), "Report");
  EXPECT_EQ(Text(r, 532 + 596, 32), "Bob");
  EXPECT_EQ(Text(r, 532 + 628, 32), "123");
  EXPECT_EQ(pxdm_Go(h), PXDM_OK);

  // Destination kinds: only the timer fax is a fax to the older monitor.
  for (DWORD kind : {0u, 1u, 4u, 5u, 6u, 8u, 9u}) {
    // The converter receives a pointer to the header alone, so the destination must lie directly
    // behind it in one block.
    struct {
      ZDM_DATA head;
      ZDM_DEST dest;
    } v4{};
    v4.head.count = 1;
    v4.head.recordKind = 1;
    v4.dest.kind = kind;
    std::vector<BYTE> v3(532 + 660);
    ConvertZdm4To3(&v4.head, v3.data());
    EXPECT_EQ(U32(v3, 4), 0u);
    EXPECT_EQ(U32(v3, 536), kind == 6 ? 1u : 0u) << kind;
  }
}

TEST_F(DocMon, RegistrationRefused) {
  Install();
  // Starts non-null so that the check after a failed registration can show that the handle was
  // cleared.
  HZDM h = reinterpret_cast<HZDM>(1);
  char id[48];
  // Each text is exactly as long as its record field, which leaves no place for the terminator.
  std::string tooLong260(260, 'd'), tooLong64(64, 'u');
  struct Case {
    const char *what;
    int rc;
    // The calls run while this table is being initialised, so they are finished before the loop
    // compares their results.
    int got;
  } cases[] = {
      {"no document", PXDM_ERR_ARGUMENT,
       pxdm_ReadyEx(&h, id, 0, 0, 0, 0, "P", nullptr, "T", "Pr", "U", 0, nullptr, nullptr, 0)},
      {"print without destination", PXDM_ERR_ARGUMENT,
       pxdm_ReadyEx(&h, id, 0, 0, 0, 0, "P", "D", nullptr, "Pr", "U", 0, nullptr, nullptr, 0)},
      {"fax without recipient", PXDM_ERR_ARGUMENT,
       pxdm_ReadyEx(&h, id, 1, 0, 0, 1, "P", "D", nullptr, "Pr", "U", 0, "R", nullptr, 0)},
      {"unknown mode", PXDM_ERR_MODE, pxdm_ReadyEx(&h, id, 2, 0, 0, 0, "P", "D", "T", "Pr", "U", 0, "R", "R", 0)},
      {"document of 260", PXDM_ERR_TOOLONG, Ready(&h, id, 0, 0, tooLong260.c_str())},
      {"user of 64", PXDM_ERR_TOOLONG, Ready(&h, id, 0, 0, "D", 0, tooLong64.c_str())},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.rc) << c.what;
  // An empty log means that the arguments are checked before the monitor is called at all.
  EXPECT_EQ(Log(), "");

  // Identifiers of 20 and 30 make 51 characters: refused, handle released.
  Api<void (*)(const char *, const char *)>("zdmstub_SetIds")(std::string(20, 'c').c_str(),
                                                              std::string(30, 'j').c_str());
  EXPECT_EQ(Ready(&h, id), PXDM_ERR_TOOLONG);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(pxdm_InstanceCount(), 0);
  // The stub counts its open handles, so 0 shows that the failed registration closed what it had
  // opened.
  EXPECT_EQ(Api<int (*)()>("zdmstub_Open")(), 0);
  // An identifier not ended within 64 bytes is not taken.
  Api<void (*)(const char *, const char *)>("zdmstub_SetIds")(std::string(64, 'c').c_str(), "J");
  EXPECT_EQ(Ready(&h, id), PXDM_ERR_MONITOR);
  // The monitor refusing the record.
  Api<void (*)(const char *, const char *)>("zdmstub_SetIds")("C", "J");
  Api<void (*)(const char *)>("zdmstub_Refuse")("SetDataEx");
  EXPECT_EQ(Ready(&h, id), PXDM_ERR_MONITOR);
  EXPECT_EQ(pxdm_InstanceCount(), 0);
  EXPECT_EQ(Api<int (*)()>("zdmstub_Open")(), 0);
  // Start refused: the handle is released all the same.
  Api<void (*)(const char *)>("zdmstub_Refuse")("Exec");
  ASSERT_EQ(Ready(&h, id), PXDM_OK);
  EXPECT_EQ(pxdm_Go(h), PXDM_ERR_MONITOR);
  EXPECT_EQ(pxdm_InstanceCount(), 0);
}

TEST_F(DocMon, DelayedPrintUsesTheHeaderRule) {
  Install();
  // The clock stands at 09:30:15. The current minute means at once; 09:31 is 45 seconds ahead;
  // 09:29 has passed, so it is taken for the next day, 86400 - 75 seconds away; 10:00 is 29
  // minutes 45 seconds ahead, or 1785.
  struct Case {
    WORD hour, minute;
    DWORD delay;
  } cases[] = {{9, 30, 0}, {9, 31, 45}, {9, 29, 86400 - 75}, {10, 0, 1785}};
  for (const Case &c : cases) {
    HZDM h = nullptr;
    char id[48];
    // The hour is in the low byte and the minute in the high byte, so 09:31 is passed as 0x1F09.
    ASSERT_EQ(Ready(&h, id, 0, PXDM_KIND_DELAYED, "D", WORD(c.hour | c.minute << 8)), PXDM_OK);
    EXPECT_EQ(U32(Record(), 600 + 664), c.delay) << c.hour << ":" << c.minute;
    pxdm_Go(h);
  }
}

// A fax address book image of destinations {kind, number, name}.
struct Dest {
  WORD kind;
  std::u16string number, name;
};
// A 1442-byte header holds a seven-character mark and the count at offset 16; entries of 742 bytes
// follow. In an entry the number starts at 2 and the name at 262. The vector starts zeroed, which
// terminates the texts, so a number must stay under 130 characters.
std::vector<BYTE> Book(const std::vector<Dest> &d) {
  std::vector<BYTE> b(1442 + 742 * d.size());
  memcpy(b.data(), u"QFAX001", 14);
  WORD c = WORD(d.size());
  memcpy(&b[16], &c, 2);
  for (size_t i = 0; i < d.size(); ++i) {
    BYTE *r = &b[1442 + 742 * i];
    memcpy(r, &d[i].kind, 2);
    memcpy(r + 2, d[i].number.data(), d[i].number.size() * 2);
    memcpy(r + 262, d[i].name.data(), d[i].name.size() * 2);
  }
  return b;
}

TEST_F(DocMon, FaxRecipientTexts) {
  std::vector<BYTE> book = Book({{0, u"0123456789", std::u16string(28, u'N')},
                                 {1, u"42", u"Short"},
                                 {0, std::u16string(30, u'9'), u"Ann"}});
  char r1[32], r2[32];
  // A count above one adds "+" and the number of further recipients to the name, and a space to
  // the telephone number. The 28-character name fits when alone but is cut to 20 before "+2". An
  // entry of kind 1 gets "#" in front, and the 30-digit number is cut to 25 digits and marked with
  // "~".
  struct Case {
    WORD index, count;
    std::string one, two;
  } cases[] = {
      {0, 3, std::string(20, 'N') + "+2", "0123456789 "},
      {0, 1, std::string(28, 'N'), "0123456789"},
      {1, 2, "Short +1", "#42 "},
      {2, 2, "Ann +1", std::string(25, '9') + "~"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(GetRecipNameForPX(book.data(), DWORD(book.size()), c.index, c.count, bound_, r1, r2), 1);
    EXPECT_EQ(std::string(r1), c.one) << c.index << "/" << c.count;
    EXPECT_EQ(std::string(r2), c.two) << c.index << "/" << c.count;
  }
  EXPECT_EQ(GetRecipNameForPX(book.data(), DWORD(book.size()), 3, 1, bound_, r1, r2), 0);
  // The third entry ends exactly at the end of the book, so one byte less makes it incomplete and
  // it is refused.
  EXPECT_EQ(GetRecipNameForPX(book.data(), DWORD(book.size() - 1), 2, 1, bound_, r1, r2), 0);
}

TEST_F(DocMon, JobsOfAPrinterAndOfAFax) {
  Install();
  std::u16string doc = u"Report";
  PXDM_PARAM p{};
  p.devmode = dm.data();
  p.printerData = pd.data();
  p.document = doc.c_str();
  p.port = u"LPT1:";
  p.printerName = u"Office";
  p.resource = bound_;
  p.destCount = 1;
  char id[64];
  // A print job: one group of one; owner from the job-owner setting.
  Set(0x1407, 1);
  SetText(0x1401, u"alice");
  dm[680] = 5;  // setting 0x0140, stored as a byte (its write also moves the binding edge)
  HZDM h = Plexane_Ready(&p, id);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(id, "CLIENT1.JOB42");
  std::vector<BYTE> r = Record();
  EXPECT_EQ(Text(r, 532, 64), "alice");
  EXPECT_EQ(U32(r, 600 + 4), 0u);
  // The 5 put into the device mode above arrives at the offset where Ready's 7 was found.
  EXPECT_EQ(U32(r, 600 + 660), 5u);
  EXPECT_EQ(pxdm_Go(h), PXDM_OK);

  // Delayed print and form registration.
  Set(0x014E, 4);
  // These two settings are the hour and minute of the delayed print. 10:00 gives the same 1785
  // seconds as in the header rule test.
  Set(0x01C3, 10);
  Set(0x01C4, 0);
  h = Plexane_Ready(&p, id);
  ASSERT_NE(h, nullptr);
  r = Record();
  EXPECT_EQ(U32(r, 600 + 4), 5u);
  EXPECT_EQ(U32(r, 600 + 664), 1785u);
  pxdm_Go(h);
  // The delay setting is still 4 here, so kind 8 in the record shows that form registration takes
  // precedence. The form's name then stands in the destination text.
  Set(0x0150, 1);
  SetText(0x0152, u"FORM1");
  h = Plexane_Ready(&p, id);
  ASSERT_NE(h, nullptr);
  r = Record();
  EXPECT_EQ(U32(r, 600 + 4), 8u);
  EXPECT_EQ(Text(r, 600 + 732, 80), "FORM1");
  pxdm_Go(h);
  // Both settings are cleared so that the fax jobs below do not inherit them.
  Set(0x0150, 0);
  Set(0x014E, 0);

  // A fax job of three: one registration for all, or one per destination.
  std::vector<BYTE> book = Book({{0, u"111", u"Ann"}, {0, u"222", u"Ben"}, {0, u"333", u"Cy"}});
  p.faxJob = TRUE;
  p.faxBook = book.data();
  p.faxBookBytes = DWORD(book.size());
  p.destIndex = 0;
  p.destCount = 3;
  h = Plexane_Ready(&p, id);
  ASSERT_NE(h, nullptr);
  r = Record();
  EXPECT_EQ(U32(r, 600 + 4), 1u);
  EXPECT_EQ(Text(r, 600 + 596, 32), "Ann +2");
  EXPECT_EQ(Text(r, 600 + 628, 32), "111 ");
  // The 5 still in the device mode is not carried into a fax record.
  EXPECT_EQ(U32(r, 600 + 660), 0u);
  pxdm_Go(h);
  const char *names[] = {"Ann", "Ben", "Cy"};
  // With a count of one, the index picks the recipient and the name has no "+" suffix.
  for (WORD i = 0; i < 3; ++i) {
    p.destIndex = i;
    p.destCount = 1;
    h = Plexane_Ready(&p, id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Text(Record(), 600 + 596, 32), names[i]);
    pxdm_Go(h);
  }
  // A destination outside the book registers nothing.
  p.destIndex = 3;
  EXPECT_EQ(Plexane_Ready(&p, id), nullptr);
  EXPECT_EQ(pxdm_InstanceCount(), 0);
}

}  // namespace

namespace {

// Without names in the record they come from the printer and the logon.
TEST_F(DocMon, NamesFromThePrinterAndTheUser) {
  Install();
  HostSpoolReset();
  ASSERT_TRUE(HostSpoolAddPrinter(u"P1", u"LPT1:", u"Orvu C550"));
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer, nullptr));
  // Document, port and printer name stay null. The port and printer name are then taken from the
  // open printer and the user from the logon, while the document name becomes an empty string.
  PXDM_PARAM p{};
  p.printer = printer;
  p.devmode = dm.data();
  p.printerData = pd.data();
  p.destCount = 1;
  char id[64];
  HZDM h = Plexane_Ready(&p, id);
  ASSERT_NE(h, nullptr);
  std::vector<BYTE> r = Record();
  EXPECT_EQ(Text(r, 16, 260), "LPT1:");
  EXPECT_EQ(Text(r, 276, 256), "P1");
  EXPECT_EQ(Text(r, 532, 64), "tester");
  EXPECT_EQ(Text(r, 600 + 336, 260), "");
  pxdm_Go(h);
  // The system account is not a job's user; the name is asked again after
  // a millisecond, which a manual clock would never let pass.
  HostClockSetManual(FALSE);
  HostSetUser(u"SYSTEM", TRUE);
  h = Plexane_Ready(&p, id);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Text(Record(), 532, 64), "UnknownUser");
  pxdm_Go(h);
  // The printer is closed before the spooler that owns it is reset.
  ClosePrinter(printer);
  HostSpoolReset();
}

}  // namespace
