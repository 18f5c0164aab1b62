/*
 * Drives the spool side directly through its DrvSpl entry points and compares what reaches the
 * port with the expected text. Most tests set printer data first, since that chooses the header
 * dialect and the features, then send property records and PostScript through the fixture's RunJob
 * or through single writes. Records are consumed on the way and turn into a header ahead of the
 * PostScript and a trailer behind it. Other tests look into the job context behind the handle, or
 * check refused input and its error codes. The last ones cover the log line's format and the level
 * that filters it.
 */
#include <gtest/gtest.h>

#include "kvpslog.h"
#include "splfixture.h"

using namespace spltest;
using kvps::JobInfoTable;

namespace {

// In dialects 1 to 3 this sequence opens the header and also starts the trailer.
const std::string kUel = "\x1B%-12345X";

TEST_F(SpoolTest, JobWithoutRecordsPassesUnchangedWithoutHeader) {
  // Dialect 2 would allow a header, so the bare output below is due to the missing records and not
  // to the printer's setting.
  SetDword(u"OEMSupportJCL", 2);
  HANDLE job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(Write(job, "%!PS-Adobe-3.0\n"));
  ASSERT_TRUE(Write(job, "showpage\n"));
  EXPECT_TRUE(DrvSplEndDoc(job));
  DrvSplClose(job);
  EXPECT_EQ(PortOut(), "%!PS-Adobe-3.0\nshowpage\n");
}

TEST_F(SpoolTest, NormalJobGetsHeaderAheadOfThePostScriptAndTrailerBehind) {
  JobDevmode dm;
  JobInfoTable t;
  // A normal job has the same header in dialects 2 and 3. Dialect 1 has its own language line and
  // adds a closing command after the escape sequence. 0 and the out-of-range 7 both leave the
  // PostScript bare.
  const struct {
    DWORD dialect;
    std::string want;
  } cases[] = {
      {0, "%!PS-Adobe-3.0\n"},
      {1, kUel + "@PL>PostScript\r\n%!PS-Adobe-3.0\n" + kUel + "@EOJO\r\n"},
      {2, kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0\n" + kUel},
      {3, kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0\n" + kUel},
      {7, "%!PS-Adobe-3.0\n"},
  };
  for (const auto &c : cases) {
    SetDword(u"OEMSupportJCL", c.dialect);
    PortOut().clear();
    EXPECT_EQ(RunJob(dm, t), c.want) << c.dialect;
  }
}

TEST_F(SpoolTest, SecureJobInEachDialect) {
  // Without the hard disk a secure job would be printed as a normal one, as the fallback test
  // below shows.
  SetFeatures({{"KVHardDisk", "True"}});
  JobDevmode dm;
  dm.Set("$JobType", "Secure");
  JobInfoTable t;
  t.SetText(kvps::kSecureUserName, u"ann");
  t.SetText(kvps::kSecurePIN, u"1234");
  const struct {
    // The capability value 0x10000 changes a single line in dialect 1: the PIN goes out as @EPWD
    // instead of @ACPW, while the other lines stay the same.
    DWORD dialect, capability;
    std::string body;
  } cases[] = {
      {2, 0,
       "@PJL SET HOLD=STORE\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"1234\"\r\n"
       "@PJL SET USERNAME=\"ann\"\r\n@PJL SET JOBNAME=\"Report\"\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n"},
      {1, 0, "@ACPR=CONFIDENTIAL\r\n@ACPW=1234\r\n@ACID=ann\r\n@ACNA=Report\r\n@PL>PostScript\r\n"},
      {1, 0x10000, "@ACPR=CONFIDENTIAL\r\n@EPWD=1234\r\n@ACID=ann\r\n@ACNA=Report\r\n@PL>PostScript\r\n"},
      {3, 0,
       "@PJL SET HOLD=STORE\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"1234\"\r\n"
       "@PJL SET USERNAME=\"ann\"\r\n@PJL SET JOBNAME=\"Report\"\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n"},
  };
  for (const auto &c : cases) {
    SetDword(u"OEMSupportJCL", c.dialect);
    SetDword(u"OEMSupportCapability", c.capability);
    PortOut().clear();
    std::string out = RunJob(dm, t);
    // Only the part ahead of "%!PS" is compared; the trailer is covered by the test of the normal
    // job.
    EXPECT_EQ(out.substr(0, out.find("%!PS")), kUel + c.body) << c.dialect << " " << c.capability;
  }
}

TEST_F(SpoolTest, JobTypeFallsBackToNormalWhereThePrinterCannotHoldIt) {
  SetDword(u"OEMSupportJCL", 2);
  // The header of a normal job. Comparing its length plus four characters proves that "%!PS"
  // follows at once, with no hold line in between.
  const std::string plain = kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n";
  JobDevmode proof;
  proof.Set("$JobType", "Proof");
  JobInfoTable withUser;
  withUser.SetText(kvps::kSecureUserName, u"ann");
  // No hard disk: nothing is held.
  EXPECT_EQ(RunJob(proof, withUser).substr(0, plain.size() + 4), plain + "%!PS");
  // The printer keeps the disk for the rest of this test, so the later cases differ only in their
  // job settings.
  SetFeatures({{"KVHardDisk", "True"}});
  // A proof of one copy is a normal job.
  PortOut().clear();
  EXPECT_EQ(RunJob(proof, withUser).substr(0, plain.size() + 4), plain + "%!PS");
  // With more than one copy the proof becomes a held job; three copies give HOLD=PROOF with the
  // user and the job name.
  proof.Public()->dmCopies = 3;
  PortOut().clear();
  std::string out = RunJob(proof, withUser);
  EXPECT_EQ(out.substr(0, out.find("%!PS")),
            kUel + "@PJL SET HOLD=PROOF\r\n@PJL SET USERNAME=\"ann\"\r\n@PJL SET JOBNAME=\"Report\"\r\n"
                   "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
  // A secure job without a PIN is stored without the key lines.
  JobDevmode secure;
  // The table has a user but no PIN, so both HOLDTYPE and HOLDKEY are missing while HOLD=STORE
  // remains.
  secure.Set("$JobType", "Secure");
  PortOut().clear();
  out = RunJob(secure, withUser);
  EXPECT_EQ(out.substr(0, out.find("%!PS")),
            kUel + "@PJL SET HOLD=STORE\r\n@PJL SET USERNAME=\"ann\"\r\n@PJL SET JOBNAME=\"Report\"\r\n"
                   "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
}

TEST_F(SpoolTest, DelayedJobIsScheduledAndDialectTwoWritesNoTime) {
  SetFeatures({{"KVHardDisk", "True"}});
  // The clock must stand still, because the expected header contains a date worked out from the
  // current time.
  HostClockSetManual(TRUE);
  // The third field is the day of the week, which SystemTimeToFileTime ignores, so the date is 14
  // March 2026.
  SYSTEMTIME st = {2026, 3, 0, 14, 15, 30, 0, 0};  // 15:30 local
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  // A FILETIME counts units of 100 nanoseconds; dividing by 10000 gives the milliseconds the clock
  // is set in.
  HostClockSetMs((ULONGLONG(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000);
  JobDevmode dm;
  dm.Set("$JobType", "Delay");
  // The hour is in the high byte and the minute in the low byte. 09:05 has already passed at
  // 15:30, so the job is due the next day and the header reads 2026:03:15:09:05.
  dm.SetU32("$StartPrintTime", 9 << 8 | 5);  // 09:05, earlier in the day
  JobInfoTable t;
  t.SetText(kvps::kSecureUserName, u"ann");
  SetDword(u"OEMSupportJCL", 1);
  std::string out = RunJob(dm, t);
  EXPECT_EQ(out.substr(0, out.find("%!PS")), kUel + "@PRTM=2026:03:15:09:05\r\n@ACNA=Report\r\n@PL>PostScript\r\n");
  SetDword(u"OEMSupportJCL", 2);
  PortOut().clear();
  out = RunJob(dm, t);
  // In dialect 2 the delayed job keeps only its job name: no time, no hold line and no user name.
  EXPECT_EQ(out.substr(0, out.find("%!PS")), kUel + "@PJL SET JOBNAME=\"Report\"\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
  // Nothing above leaves the test body early, since a failed ASSERT in a helper returns only from
  // that helper. The clock is therefore released even when a comparison fails.
  HostClockSetManual(FALSE);
}

TEST_F(SpoolTest, CtrlDAfterKeepsTheTrailerAndNoHeaderDropsBoth) {
  SetDword(u"OEMSupportJCL", 2);
  JobDevmode dm;
  JobInfoTable t;
  // The first flag leaves the header in place but omits the closing escape sequence. The second
  // flag, tried next, removes header and trailer together.
  EXPECT_EQ(RunJob(dm, t, true, false), kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0\n");
  PortOut().clear();
  EXPECT_EQ(RunJob(dm, t, false, true), "%!PS-Adobe-3.0\n");
}

TEST_F(SpoolTest, JobNameIsCheckedOnItsFirstBytesAndWrittenInFull) {
  SetDword(u"OEMSupportJCL", 2);
  SetFeatures({{"KVHardDisk", "True"}});
  JobDevmode dm;
  dm.Set("$JobType", "Secure");
  dm.Set("$SpecifyDocName", "Auto");
  const struct {
    // The position of a character decides its effect. A tab as the fourth character drops the
    // whole JOBNAME line, as do blanks alone. In the last case the quote is the 25th character,
    // after A to X, so the name is kept and only the quote and the line break are taken out. The
    // 25 letters of the first case show that a long name is not cut.
    std::u16string name;
    std::string line;
  } cases[] = {
      {u"ABCDEFGHIJKLMNOPQRSTUVWXY", "@PJL SET JOBNAME=\"ABCDEFGHIJKLMNOPQRSTUVWXY\"\r\n"},
      {u"    ", ""},
      {u"tab\there", ""},
      // What would leave the quoted value never reaches the printer.
      {u"ABCDEFGHIJKLMNOPQRSTUVWX\"\r\n@PJL SET HOLD=OFF", "@PJL SET JOBNAME=\"ABCDEFGHIJKLMNOPQRSTUVWX@PJL SET HOLD=OFF\"\r\n"},
  };
  for (const auto &c : cases) {
    JobInfoTable t;
    t.SetText(kvps::kSecureUserName, u"ann");
    t.SetText(kvps::kDocumentName, c.name.c_str());
    // The spooler's name wins over the record's: give the job this name.
    HostSpoolRemoveJob(jobId_);
    // RunJob opens the job by jobId_, so the new number has to be stored before the next run.
    jobId_ = HostSpoolAddJob(u"PS1", c.name.c_str(), u"ann");
    PortOut().clear();
    std::string out = RunJob(dm, t);
    // The cut is made at "@PJL ENTER" because the last name itself contains "@PJL SET", which must
    // stay in the compared part. There is no PIN in the table, so no key lines are expected.
    std::string head = out.substr(0, out.find("@PJL ENTER"));
    EXPECT_EQ(head, kUel + "@PJL SET HOLD=STORE\r\n@PJL SET USERNAME=\"ann\"\r\n" + c.line);
  }
}

TEST_F(SpoolTest, RecordsSplitOrJoinedAcrossBuffersLoseNothing) {
  SetDword(u"OEMSupportJCL", 2);
  JobDevmode dm;
  JobInfoTable t;
  HANDLE job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  // Four records joined without any separator beyond the line end that each one carries.
  std::string all = dm.AsRecord() + JobInfoRecord(t) + JclState(false, false) + StartDocRecord(u"R");
  // Split inside the first record's digits, then the rest in one buffer.
  ASSERT_TRUE(Write(job, all.substr(0, 60)));
  ASSERT_TRUE(Write(job, all.substr(60)));
  // The begin-stream record and the PostScript in one buffer.
  ASSERT_TRUE(Write(job, BeginStreamRecord() + "%!PS\n"));
  DrvSplEndDoc(job);
  DrvSplClose(job);
  EXPECT_EQ(PortOut(), kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS\n" + kUel);
}

TEST_F(SpoolTest, RecordCutInsideItsPrefixStillCarriesTheHeader) {
  SetDword(u"OEMSupportJCL", 2);
  JobDevmode dm;
  JobInfoTable t;
  HANDLE job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  std::string all = dm.AsRecord() + JobInfoRecord(t) + JclState(false, false) + StartDocRecord(u"R") +
                    BeginStreamRecord();
  // Seven bytes are "%KVPS P", too few to tell a record from PostScript. They have to be kept
  // until the next write completes the prefix; sent on, they would end up at the port ahead of the
  // header.
  ASSERT_TRUE(Write(job, all.substr(0, 7)));
  ASSERT_TRUE(Write(job, all.substr(7)));
  // PostScript that only starts like a record is held and then sent.
  ASSERT_TRUE(Write(job, "%"));
  // The first "%" is joined with "!PS" and released, since that can no longer be a record. The "%"
  // at the end of this buffer is held in turn, with nothing to follow it.
  ASSERT_TRUE(Write(job, "!PS\n%"));
  // The end of the document sends the held "%" before it writes the trailer, so the output ends
  // with "%" and then the escape sequence.
  EXPECT_TRUE(DrvSplEndDoc(job));
  DrvSplClose(job);
  EXPECT_EQ(PortOut(), kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS\n%" + kUel);
}

TEST_F(SpoolTest, RecordThatCannotBeCompletedFailsTheJobInsteadOfHoldingItsData) {
  // A size of 100 bytes calls for 200 hex digits, so each case below leaves the record far from
  // complete.
  const std::string head = "%KVPS PROPERTY owner=a name=b type=BINARY size=100 data=";
  // PostScript where the digits should go on: refused at once.
  HANDLE job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  // The line end arrives after four digits, where 196 are still due. The write fails and none of
  // the PostScript behind it reaches the port.
  EXPECT_FALSE(Write(job, head + "0102\r\n%!PS-Adobe-3.0\nshowpage\n"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  DrvSplClose(job);
  EXPECT_EQ(PortOut(), "");
  // Digits that stop with the job: the end of the document fails.
  Aborts() = 0;
  job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  // Eight digits in two writes are still a valid beginning, so both writes succeed. Only the end
  // of the document shows that the rest will not come, and it then aborts the job once.
  EXPECT_TRUE(Write(job, head + "0102"));
  EXPECT_TRUE(Write(job, "0304"));
  EXPECT_FALSE(DrvSplEndDoc(job));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  EXPECT_EQ(Aborts(), 1);
  DrvSplClose(job);
  // A size beyond anything held back is refused at once.
  job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  // The write fails on the announced size alone, without waiting for the digits.
  EXPECT_FALSE(Write(job, "%KVPS PROPERTY owner=a name=b type=BINARY size=99999999 data=00"));
  DrvSplClose(job);
}

BOOL RefuseWrite(HANDLE, LPVOID, DWORD, LPDWORD written) {
  if (written) *written = 0;
  // With the last error cleared, the ERROR_PRINT_CANCELLED that the test sees must have been set
  // by the spool side and not by the port.
  SetLastError(0);
  return FALSE;
}

TEST_F(SpoolTest, PortWriteRefusedWithoutAnErrorCodeFailsTheJob) {
  static const kvps::SplPortOps refusing = {RefuseWrite, CatchAbort};
  HANDLE job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  // The refusing table goes in after the job has started, so the first port write to fail is the
  // one for the PostScript.
  kvps::SetSplPortOps(&refusing);
  EXPECT_FALSE(Write(job, "%!PS\n"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  // The job handle is the address of the context, which lets a test look behind it.
  auto *ctx = static_cast<kvps::SplJobContext *>(job);
  EXPECT_TRUE(FAILED(ctx->rs->WriteDirect("x", 1)));
  static const kvps::SplPortOps catching = {CatchWrite, CatchAbort};
  // The accepting table is back before the job is closed. It is static because it stays installed
  // until TearDown resets it.
  kvps::SetSplPortOps(&catching);
  DrvSplClose(job);
}

TEST_F(SpoolTest, HeldSecureJobTakesItsUserAndPinFromThePrinterData) {
  SetDword(u"OEMSupportJCL", 2);
  SetFeatures({{"KVHardDisk", "True"}});
  // These values fill in for a table that carries neither user nor PIN. The PIN from the printer
  // data is enough to bring back the HOLDTYPE and HOLDKEY lines.
  SetText(u"OEMSecurePrintUserName", u"ann");
  SetText(u"OEMSecurePrintPIN", u"1234");
  JobDevmode dm;
  dm.Set("$JobType", "Secure");
  // The rendering side's table, as a held job sends it: no user, no PIN.
  JobInfoTable t;
  std::string out = RunJob(dm, t);
  EXPECT_EQ(out.substr(0, out.find("@PJL SET JOBNAME")),
            kUel + "@PJL SET HOLD=STORE\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"1234\"\r\n"
                   "@PJL SET USERNAME=\"ann\"\r\n");
  // A user the document carried itself wins over the printer's.
  t.SetText(kvps::kSecureUserName, u"bob");
  PortOut().clear();
  out = RunJob(dm, t);
  // Only the user line is looked for, because this second run is about which of the two names
  // wins.
  EXPECT_NE(out.find("@PJL SET USERNAME=\"bob\"\r\n"), std::string::npos);
}

TEST_F(SpoolTest, BadRecordsAndHandlesFailTheWrite) {
  HANDLE job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  // Lower-case digits: the record is refused and the job aborted.
  SetLastError(0);
  // Apart from its digits the record is well formed: one byte announced, two digits given. The
  // refusal therefore comes from the lower case alone.
  EXPECT_FALSE(Write(job, "%KVPS PROPERTY owner=a name=b type=BINARY size=1 data=ab\r\n"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  EXPECT_EQ(Aborts(), 1);
  // A begin-stream record whose value is not 3 is an ordinary record: no owner takes it.
  EXPECT_TRUE(Write(job, BeginStreamRecord(4)));
  DrvSplClose(job);

  // A zeroed block with the size and alignment of a context, so that the check can read it like a
  // real one. It must be turned down for its contents, with ERROR_INVALID_HANDLE.
  alignas(8) static BYTE fake[sizeof(kvps::SplJobContext)] = {};
  SetLastError(0);
  EXPECT_FALSE(DrvSplWritePrinter(fake, const_cast<char *>("x"), 1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DrvSplEndDoc(nullptr));
  EXPECT_EQ(DrvSplStartDoc(nullptr, 1), nullptr);
}

TEST_F(SpoolTest, JobInformationComesFromTheSpoolerLast) {
  SetDword(u"OEMDisablePSFeatures", 1);
  SetText(u"OEMSecurePrintUserName", u"from printer");
  JobDevmode dm;
  JobInfoTable t;
  // This name competes with the "Report" under which SetUp added the job, and it loses. The user
  // is likewise the job's "ann" and not the one in the printer data.
  t.SetText(kvps::kDocumentName, u"from the stream");
  HANDLE job = DrvSplStartDoc(printer_, jobId_);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(Write(job, dm.AsRecord()));
  ASSERT_TRUE(Write(job, JobInfoRecord(t)));
  // The table is read while the job is still open, since it is reached through the context.
  auto *ctx = static_cast<kvps::SplJobContext *>(job);
  EXPECT_STREQ(ctx->table->GetText(kvps::kDocumentName), "Report");
  EXPECT_STREQ(ctx->table->GetText(kvps::kUserName), "ann");
  EXPECT_STREQ(ctx->table->GetText(kvps::kPrinterName), "PS1");
  EXPECT_STREQ(ctx->table->GetText(kvps::kPortName), "USB001");
  EXPECT_EQ(ctx->table->Get32(kvps::kJobId), jobId_);
  DrvSplClose(job);
}

TEST(SpoolLog, LineCarriesLevelFileAndLineAndIsCut) {
  // The path is reduced to the file name, level 4 prints as ERROR, and the message keeps its own
  // line end.
  EXPECT_EQ(kvps::FormatLogLine(4, "C:\\src\\spool\\job.cpp", 12, "boom\n"), "KVPS[ERROR]: job.cpp(12): boom\n");
  std::string lng(400, 'x');
  // The 400 characters alone exceed the limit; prefix and message together are cut to 255.
  EXPECT_EQ(kvps::FormatLogLine(1, "a.cpp", 1, lng.c_str()).size(), 255u);
}

}  // namespace

namespace {

// Returns the log and deletes it, so the next call sees only lines written since. A log that does
// not exist gives an empty string, which is what a level that lets nothing through looks like.
std::string ReadLog() {
  WCHAR dir[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, dir);
  // GetTempPathW returns a path that ends in a backslash, so the file name can follow directly.
  std::u16string path = std::u16string(dir, n) + kvps::Spl().fileName + u".log";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string text(65536, '\0');
  DWORD got = 0;
  ReadFile(f, text.data(), DWORD(text.size()), &got, nullptr);
  CloseHandle(f);
  DeleteFileW(path.c_str());
  text.resize(got);
  return text;
}

TEST_F(SpoolTest, DebugLevelChoosesWhichLinesReachTheLog) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kvps::kDriverKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The level is a threshold: a line is logged when its own level is at least as high. 4 lets
  // errors and asserts through, 1 lets all four pass, and 6 lies above them all.
  const struct {
    DWORD level;
    std::vector<std::string> want;
  } cases[] = {
      {4, {"KVPS[ERROR]: ", "KVPS[ASSERT]: "}},
      {1, {"KVPS[INFO]: ", "KVPS[WARN]: ", "KVPS[ERROR]: ", "KVPS[ASSERT]: "}},
      {6, {}},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(RegSetValueExW(key, u"DebugLevel", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&c.level), 4),
              ERROR_SUCCESS);
    // The registry value changes while the spool side is attached. Detaching and attaching again
    // makes it start with the new level.
    kvps::SplDetach();
    ASSERT_TRUE(kvps::SplAttach(nullptr));
    // Called for its side effect: it throws away whatever the log held before the four messages.
    ReadLog();
    for (int level : {kvps::kLogInfo, kvps::kLogWarn, kvps::kLogError, kvps::kLogAssert})
      KVPS_LOG(level, "message %d\n", level);
    std::string log = ReadLog();
    std::vector<std::string> got;
    // Collects the start of each line up to and including the first blank, such as "KVPS[WARN]: ".
    // The increment moves past the current match, or the search would find it again.
    for (size_t p = 0; (p = log.find("KVPS[", p)) != std::string::npos; ++p)
      got.push_back(log.substr(p, log.find(' ', p) - p + 1));
    EXPECT_EQ(got, c.want) << c.level;
    // At level 6 the log is empty, and size() - 2 would wrap around.
    if (!c.want.empty()) {
      EXPECT_NE(log.find("spljob_test.cpp("), std::string::npos);
      // The messages end in "\n" alone; the file has a carriage return in front of it.
      EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    }
  }
  RegCloseKey(key);
}

}  // namespace
