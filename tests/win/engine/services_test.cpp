// Code pages, time, debug output, system attributes, files and modules,
// printer access.
#include <cstring>
#include <functional>
#include <fstream>

#include "engtest.h"
#include "win/hostspool.h"
#include "win/winspool.h"

namespace {

// Checks the engine's service calls against host state that each test sets up through hooks: code
// page, clock, file paths, user and spooler. Spooler tests share one order: reset the spooler, add
// a printer, open it by name, query or write through the handle, then close it. The tests that
// change the clock or the user put them back themselves. Failures are read from the thread's last
// error, apart from calls that return their error or a count directly.
class EngServices : public hosttest::HostTest {};

TEST_F(EngServices, MultiByteToUnicodeNCountsBytesAndStopsAtTheBuffer) {
  ASSERT_TRUE(HostSetAnsiCodePage(1252));
  // The escape ends at z because z is not a hex digit, so the array is three characters and a
  // terminator.
  char in[] = "A\x80z";  // 0x80 is the euro sign in 1252
  WCHAR out[8] = {};
  ULONG got = 99;
  EngMultiByteToUnicodeN(out, sizeof out, &got, in, 3);
  // Sizes on the Unicode side are bytes: three characters are 6.
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(out[1], u'\x20AC');
  // Room for two characters: two are converted, nothing written beyond.
  WCHAR small[3] = {0, 0, 0x5555};
  EngMultiByteToUnicodeN(small, 4, &got, in, 3);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(small[2], 0x5555);
  // A zero-length buffer converts nothing and still sets the count.
  EngMultiByteToUnicodeN(small, 0, &got, in, 3);
  EXPECT_EQ(got, 0u);
}

TEST_F(EngServices, UnicodeToMultiByteNAndTheCodePageForms) {
  ASSERT_TRUE(HostSetAnsiCodePage(1252));
  // The literal is in two pieces because b is a hex digit and would otherwise be read as part of
  // the escape.
  WCHAR in[] = u"\x20AC" u"b";
  char out[4] = {};
  ULONG got = 0;
  // The input length is in bytes, so 4 means two characters, and each becomes a single byte in
  // 1252.
  EngUnicodeToMultiByteN(out, sizeof out, &got, in, 4);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(uint8_t(out[0]), 0x80);
  char mb[] = "abc";
  WCHAR w[4];
  // Code page 0 stands for the current ANSI page. The result is in bytes: three characters give 6.
  EXPECT_EQ(EngMultiByteToWideChar(0, w, sizeof w, mb, 3), 6);
  EXPECT_EQ(EngMultiByteToWideChar(1252, w, sizeof w, nullptr, 3), -1);
  // Reads back the w that was filled above, so it depends on that call having succeeded.
  EXPECT_EQ(EngWideCharToMultiByte(1252, w, 6, out, sizeof out), 3);
  EXPECT_EQ(EngWideCharToMultiByte(1252, nullptr, 6, out, 4), -1);
}

TEST_F(EngServices, CurrentCodePageFollowsTheHostLocale) {
  ASSERT_TRUE(HostSetAnsiCodePage(932));
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, 932);
  // Page 932 serves as both the OEM and the ANSI page. A 1252 locale has a different OEM page, so
  // only ansi is checked after the next switch.
  EXPECT_EQ(oem, 932);
  ASSERT_TRUE(HostSetAnsiCodePage(1252));
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, 1252);
}

TEST_F(EngServices, LocalTimeFollowsTheHostClock) {
  HostClockSetManual(TRUE);
  // 2024-02-29 13:14:15.016 UTC, a Thursday; local time one hour ahead.
  const ULONGLONG ms1601 = 13353686055016ull;
  HostClockSetMs(ms1601);
  HostClockSetUtcOffsetMinutes(60);
  ENG_TIME_FIELDS tf{};
  EngQueryLocalTime(&tf);
  // The fields are already in tf, so the clock can be put back before they are checked.
  HostClockSetUtcOffsetMinutes(0);
  HostClockSetManual(FALSE);
  EXPECT_EQ(tf.usYear, 2024);
  EXPECT_EQ(tf.usMonth, 2);
  EXPECT_EQ(tf.usDay, 29);
  // 13 UTC plus the offset of 60 minutes.
  EXPECT_EQ(tf.usHour, 14);
  EXPECT_EQ(tf.usMinute, 14);
  EXPECT_EQ(tf.usSecond, 15);
  EXPECT_EQ(tf.usMilliseconds, 16);
  // Days count from Sunday as 0.
  EXPECT_EQ(tf.usWeekday, 4);
}

// EngDebugPrint takes a va_list, so this wrapper gathers the arguments the way a driver's own
// print routine would.
void Print(PCHAR prefix, PCHAR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  EngDebugPrint(prefix, fmt, ap);
  va_end(ap);
}

TEST_F(EngServices, DebugPrintFormatsOneLine) {
  static std::vector<std::string> lines;
  lines.clear();
  HostEngSetDebugSink([](const char *l) { lines.push_back(l); });
  // The parameters are pointers to non-const characters, so these are arrays rather than literals.
  char prefix[] = "ORVU: ", fmt[] = "value %d %s\n", empty[] = "";
  char name[] = "x";
  Print(prefix, fmt, 42, name);
  Print(empty, name);
  HostEngSetDebugSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  // The trailing newline ends the line and is not part of what the sink receives.
  EXPECT_EQ(lines[0], "ORVU: value 42 x");
  // A message without a newline arrives as well, and an empty prefix adds nothing.
  EXPECT_EQ(lines[1], "x");
}

TEST_F(EngServices, LastErrorIsTheThreadsOwn) {
  EngSetLastError(ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(EngGetLastError(), ULONG(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(EngServices, SystemAttributes) {
  DWORD v = 0;
  EXPECT_TRUE(EngQuerySystemAttribute(EngNumberOfProcessors, &v));
  EXPECT_GE(v, 1u);
  EXPECT_FALSE(EngQuerySystemAttribute(EngNumberOfProcessors, nullptr));
  SetLastError(0);
  // The cast makes a value outside the enumeration, which must be reported rather than answered.
  EXPECT_FALSE(EngQuerySystemAttribute(ENG_SYSTEM_ATTRIBUTE(99), &v));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// Translates the Windows path to the host's and replaces the file's content. The stream is a
// temporary, so the data is flushed and closed when the statement ends. A failed ASSERT leaves
// only this helper; the caller carries on.
void WriteFileBytes(LPCWSTR winPath, const std::string &bytes) {
  char unixPath[1024];
  ASSERT_TRUE(HostPathToUnix(winPath, unixPath, sizeof unixPath));
  std::ofstream(unixPath, std::ios::binary) << bytes;
}

TEST_F(EngServices, LoadModuleMapsAFileReadOnlyAndKernelPathsResolve) {
  WCHAR dir[260];
  ASSERT_GT(GetSystemDirectoryW(dir, 260), 0u);
  std::u16string path = std::u16string(dir) + u"\\orvu.cfg";
  WriteFileBytes(path.c_str(), "LOG=0x3");
  // Names the file just written by its kernel path, so loading it shows that \SystemRoot leads to
  // the same directory as GetSystemDirectoryW.
  std::u16string kernelPath = u"\\SystemRoot\\system32\\orvu.cfg";
  HANDLE m = EngLoadModule(kernelPath.data());
  ASSERT_NE(m, nullptr) << GetLastError();
  ULONG size = 0;
  const char *view = static_cast<const char *>(EngMapModule(m, &size));
  ASSERT_NE(view, nullptr);
  // The view has no terminator, so its length must come from size.
  EXPECT_EQ(std::string(view, size), "LOG=0x3");
  // A data file has no resources.
  ULONG rs = 5;
  EXPECT_EQ(EngFindResource(m, 1, 6, &rs), nullptr);
  // A failed lookup clears the size instead of leaving the old 5.
  EXPECT_EQ(rs, 0u);
  EngFreeModule(m);
  SetLastError(0);
  // The handle ended with EngFreeModule, so mapping it again fails.
  EXPECT_EQ(EngMapModule(m, &size), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  std::u16string missing = u"\\SystemRoot\\system32\\none.cfg";
  EXPECT_EQ(EngLoadModule(missing.data()), nullptr);
  std::u16string outside = u"\\SystemRoot\\..\\..\\..\\etc\\passwd";
  // Parent steps that climb out of the Windows tree yield no module.
  EXPECT_EQ(EngLoadModule(outside.data()), nullptr);
}

TEST_F(EngServices, MapFileCreatesWritesAndKeeps) {
  std::u16string path = u"C:\\WINDOWS\\Temp\\eng.map";
  ULONG_PTR iFile = 0;
  // A size of 16 gives a new file that length. iFile identifies the mapping for the later unmap.
  char *p = static_cast<char *>(EngMapFile(path.data(), 16, &iFile));
  ASSERT_NE(p, nullptr) << GetLastError();
  memcpy(p, "persisted", 9);
  EXPECT_TRUE(EngUnmapFile(iFile));
  EXPECT_FALSE(EngUnmapFile(iFile));
  // Size 0 maps the existing file at the length it has, so the bytes written through the first
  // mapping are there.
  p = static_cast<char *>(EngMapFile(path.data(), 0, &iFile));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 9), "persisted");
  EXPECT_TRUE(EngUnmapFile(iFile));
  // Without a place to return iFile the caller could never unmap, so the call fails.
  EXPECT_EQ(EngMapFile(path.data(), 0, nullptr), nullptr);
}

TEST_F(EngServices, PrinterDataAndFormsKeepTheSpoolerConventions) {
  HostSpoolReset();
  // Full access to the printer is requested below, which needs an administrator. The ordinary user
  // is restored at the end.
  HostSetUser(u"admin", TRUE);
  ASSERT_TRUE(HostSpoolAddPrinter(u"EngP", u"LPT1:", u"Drv"));
  HANDLE h = nullptr;
  std::u16string name = u"EngP";
  PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
  std::u16string value = u"Probe";
  DWORD data = 0x11223344;
  ASSERT_EQ(SetPrinterDataW(h, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&data), 4), DWORD(ERROR_SUCCESS));
  DWORD type = 0, need = 0;
  BYTE small[2];
  // This call returns its error code directly and uses ERROR_MORE_DATA for a short buffer.
  // EngEnumForms below returns FALSE and sets ERROR_INSUFFICIENT_BUFFER instead.
  EXPECT_EQ(EngGetPrinterData(h, value.data(), &type, small, 2, &need), DWORD(ERROR_MORE_DATA));
  EXPECT_EQ(need, 4u);
  DWORD got = 0;
  EXPECT_EQ(EngGetPrinterData(h, value.data(), &type, reinterpret_cast<LPBYTE>(&got), 4, &need), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(got, data);
  need = 0;
  DWORD count = 0;
  SetLastError(0);
  EXPECT_FALSE(EngEnumForms(h, 1, nullptr, 0, &need, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(need, 0u);
  ClosePrinter(h);
  HostSetUser(u"tester", FALSE);
}

// The spooler queries through the engine keep the size-needed protocol:
// too small a buffer fails with ERROR_INSUFFICIENT_BUFFER and the size,
// which then succeeds.
TEST_F(EngServices, QueriesProbeTheNeededSize) {
  HostSpoolReset();
  ASSERT_TRUE(HostSpoolAddPrinter(u"EngQ", u"LPT1:", u"Drv"));
  HANDLE h = nullptr;
  std::u16string name = u"EngQ", form = u"A4", none = u"No Such Form";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  // Gives three calls with different parameters one signature, so a single loop can run the same
  // steps on each.
  struct Query {
    const char *what;
    std::function<BOOL(LPBYTE, DWORD, LPDWORD)> call;
  } queries[] = {
      {"printer 2", [&](LPBYTE b, DWORD cb, LPDWORD need) { return EngGetPrinter(h, 2, b, cb, need); }},
      {"form", [&](LPBYTE b, DWORD cb, LPDWORD need) { return EngGetForm(h, form.data(), 1, b, cb, need); }},
      {"forms", [&](LPBYTE b, DWORD cb, LPDWORD need) {
         DWORD n = 0;
         return EngEnumForms(h, 1, b, cb, need, &n);
       }},
  };
  for (const Query &q : queries) {
    DWORD need = 0;
    SetLastError(0);
    EXPECT_FALSE(q.call(nullptr, 0, &need)) << q.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER)) << q.what;
    ASSERT_GT(need, 0u) << q.what;
    // Whole 64-bit elements keep the buffer aligned for structures that hold pointers. The
    // division rounds down, so one more is added: 100 bytes need 100 / 8 + 1 = 13 elements.
    std::vector<uint64_t> buf(need / 8 + 1);
    DWORD need2 = 0;
    SetLastError(0);
    // One byte short must fail and report the same size, which shows that need is exact.
    EXPECT_FALSE(q.call(reinterpret_cast<LPBYTE>(buf.data()), need - 1, &need2)) << q.what;
    EXPECT_EQ(need2, need) << q.what;
    EXPECT_TRUE(q.call(reinterpret_cast<LPBYTE>(buf.data()), need, &need2)) << q.what << " " << GetLastError();
  }
  DWORD need = 0;
  BYTE b[256];
  EXPECT_FALSE(EngGetForm(h, none.data(), 1, b, sizeof b, &need));
  EXPECT_FALSE(EngGetPrinter(h, 77, b, sizeof b, &need));
  // The unknown level is reported as such although the buffer may also be too small.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
  ClosePrinter(h);
  int junk = 0;
  // The address of a local is not a handle the spooler gave out.
  EXPECT_FALSE(EngGetPrinter(&junk, 2, b, sizeof b, &need));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(EngServices, WritePrinterGoesToTheJobOfThePrinterHandle) {
  HostSpoolReset();
  ASSERT_TRUE(HostSpoolAddPrinter(u"EngW", u"LPT1:", u"Drv"));
  HANDLE h = nullptr;
  std::u16string name = u"EngW", doc = u"doc";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_NE(job, 0u) << GetLastError();
  // The percent sign ends the hex escape. The sequence is 9 bytes, and the terminator is not sent.
  char bytes[] = "\x1b%-12345X";
  DWORD written = 0;
  // Takes the printer handle, not the job number; the data goes to the document started on that
  // handle.
  ASSERT_TRUE(EngWritePrinter(h, bytes, 9, &written));
  EXPECT_EQ(written, 9u);
  // Zero bytes is a success that resets written from 9 to 0.
  ASSERT_TRUE(EngWritePrinter(h, bytes, 0, &written)) << "nothing to write";
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  BYTE got[32];
  DWORD need = 0;
  ASSERT_TRUE(HostSpoolJobData(job, got, sizeof got, &need)) << GetLastError();
  // The job holds just the nine bytes, so the empty write left no trace.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(got), need), std::string(bytes, 9));
  ClosePrinter(h);
}

TEST_F(EngServices, WritePrinterChecksItsArguments) {
  DWORD written = 7;
  BYTE b[4] = {1, 2, 3, 4};
  SetLastError(0);
  EXPECT_FALSE(EngWritePrinter(nullptr, b, 4, &written));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // The count is cleared on failure too, replacing the 7 it started with.
  EXPECT_EQ(written, 0u);
  int fake = 0;
  // The handle is not null but not real either. The null buffer is reported first, or the error
  // would be the invalid handle.
  EXPECT_FALSE(EngWritePrinter(&fake, nullptr, 4, &written));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EngWritePrinter(&fake, b, 4, nullptr));
}

}  // namespace
