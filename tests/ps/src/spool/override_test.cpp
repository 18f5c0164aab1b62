/*
 * Covers how settings from a configuration file replace the options of a job, and the checks on
 * job text and PPD files that go with them. The first tests feed sections from memory to
 * OptionOverrides and read the records back, directly or through OverrideDmValue. The later ones
 * put a configuration file or a data module into the spooler's directory, run a whole job and
 * compare the PJL header it sends. That directory and the ANSI code page are shared by the
 * process, so tests set them up for themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "override.h"
#include "splfixture.h"
#include "win/host.h"

using namespace kvps;
using spltest::SpoolTest;

namespace {

// Lays the entries out as Windows returns a profile section: each ends in a zero, and one more
// zero closes the list. The size passed on to LoadSection includes these zeros.
std::string Section(std::initializer_list<const char *> entries) {
  std::string s;
  for (const char *e : entries) {
    s += e;
    s += '\0';
  }
  return s + '\0';
}

TEST(Overrides, EntriesAreNormalisedIntoRecords) {
  OptionOverrides ov;
  std::string s = Section({"SECURE_PRINT=on", "jobtype.DISPLAY=hide", "Color.default=GRAY", "Plain=17",
                           "Long.enforced=0123456789012345678901234567890123456789012345678901234567890123",
                           "broken entry"});
  ov.LoadSection(s.data(), s.size());
  // Two entries meet in this record. SECURE_PRINT supplies the value and the enforcement, and the
  // display entry finds the same option although it is written in small letters and without the
  // dollar sign.
  const OverrideRecord *job = ov.Find("$JobType");
  ASSERT_NE(job, nullptr);
  EXPECT_STREQ(job->value, "Secure");
  EXPECT_EQ(job->enforced, 1u);
  EXPECT_EQ(job->display, 3u);  // the appended dimout comes after hide
  // No entry names this option. Its record is derived while the section is loaded, and it is not
  // enforced.
  const OverrideRecord *disk = ov.Find("KVHardDisk");
  ASSERT_NE(disk, nullptr);
  EXPECT_STREQ(disk->value, "True");
  EXPECT_EQ(disk->enforced, 0u);
  ASSERT_NE(ov.Find("Color"), nullptr);
  EXPECT_STREQ(ov.Find("Color")->value, "GRAY");  // only the named options take value words
  EXPECT_STREQ(ov.Find("Plain")->value, "17");
  // An entry without a suffix counts as enforced.
  EXPECT_EQ(ov.Find("Plain")->enforced, 1u);
  // The value has 64 characters, and the entry is dropped as a whole, not stored in a shortened
  // form.
  EXPECT_EQ(ov.Find("Long"), nullptr);
  EXPECT_EQ(ov.Find("SECURE_PRINT"), nullptr);
}

TEST(Overrides, SecurePrintNameIgnoresCase) {
  for (const char *entry : {"secure_print=on", "Secure_Print=TRUE", "SECURE_PRINT=1"}) {
    OptionOverrides ov;
    std::string s = Section({entry});
    ov.LoadSection(s.data(), s.size());
    ASSERT_NE(ov.Find("$JobType"), nullptr) << entry;
    EXPECT_STREQ(ov.Find("$JobType")->value, "Secure") << entry;
    EXPECT_EQ(ov.Find("$JobType")->enforced, 1u) << entry;
  }
}

TEST(Overrides, ValuesOutsideTheMapStayAsTheyAre) {
  OptionOverrides ov;
  std::string s = Section({"JobType=box_print"});
  ov.LoadSection(s.data(), s.size());
  ASSERT_NE(ov.Find("$JobType"), nullptr);
  // The word is not kept: box_print is stored as the text "3".
  EXPECT_STREQ(ov.Find("$JobType")->value, "3");
}

TEST(Overrides, OnlyEnforcedEntriesChangeWhatTheSpoolSideReads) {
  OptionOverrides ov;
  std::string s = Section({"JobType.default=secure_print", "$SpecifyDocName=Input"});
  ov.LoadSection(s.data(), s.size());
  BYTE block[200];
  PsDevmodeDefaults(block);
  // The block says Auto, so Input can only come from the override.
  ASSERT_TRUE(SetOption(block, "$SpecifyDocName", "Auto", 5));
  PdValue pd(nullptr, nullptr);
  OverrideDmValue v(&pd, block, &ov);
  char text[64];
  // The entry ends in .default and is not enforced, so the plain call returns the block's own
  // Normal. Only the call with the extra true sees the override.
  ASSERT_TRUE(v.Get("$JobType", kPsKeyword, text, sizeof text));
  EXPECT_STREQ(text, "Normal");
  ASSERT_TRUE(v.Get("$JobType", kPsKeyword, text, sizeof text, true));
  EXPECT_STREQ(text, "Secure");
  ASSERT_TRUE(v.Get("$SpecifyDocName", kPsKeyword, text, sizeof text));
  EXPECT_STREQ(text, "Input");
}

TEST(Overrides, SectionNameReplacesBlanksSlashesAndDashes) {
  char out[64];
  // The same rule leads from the driver name "Tarvo PS" to the section [Tarvo_PS] used further
  // down.
  OverrideSectionName("Tarvo C-600 PS/2", out, sizeof out);
  EXPECT_STREQ(out, "Tarvo_C_600_PS_2");
}

TEST(JobText, ChecksOfTheJobNameRow) {
  const struct {
    std::u16string text;
    uint32_t flags;
    int minimum, maximum, want;
  } cases[] = {
      {u"ABCDEFGHIJKLMNOPQRSTUVWXY", 0xE000F, 0, 24, kTextValid},  // checked on its first 24 bytes
      {u"", 0xE000F, 0, 24, kTextEmpty},
      {u"    ", 0xE000F, 0, 24, kTextBadChars},
      {u"a\tb", 0xE000F, 0, 24, kTextBadChars},
      {u"abcdef", 0x10000, 0, 5, kTextTooLong},
      {u"abcde", 0x10000, 0, 5, kTextValid},
      {u"abcdef", 0xF, 0, 5, kTextTooLong},
      {u"ab", 0xF, 3, 5, kTextTooShort},
      {u"1.5", 0x100001, 0, 8, kTextValid},
      {u"1.5", 0x1, 0, 8, kTextBadChars},
      {u"caf\u00e9", 0x12, 0, 8, kTextValid},
      {u"caf\u00e9", 0x2, 0, 8, kTextBadChars},
      {u"say \"hi\"", 0x12, 0, 16, kTextBadChars},
  };
  // Several rows repeat a text with one flag bit changed, which ties the result to that bit: "1.5"
  // passes with 0x100001 but not with 0x1, and the accented word passes with 0x12 but not with
  // 0x2.
  for (const auto &c : cases)
    EXPECT_EQ(CheckJobText(c.text.c_str(), c.flags, c.minimum, c.maximum), c.want)
        << std::string(c.text.begin(), c.text.end()) << " " << std::hex << c.flags;
}

TEST(JobText, CutDropsALoneLeadByte) {
  ASSERT_TRUE(HostSetAnsiCodePage(932));
  // "a" and two double-byte characters: five bytes, cut to four leaves a lead byte.
  std::u16string text = u"a\u3042\u3044";
  // The cut after four bytes keeps "a", one whole character and half of the next. With that half
  // dropped, three good bytes remain.
  EXPECT_EQ(CheckJobText(text.c_str(), 0x2000F, 0, 4), kTextValid);
  EXPECT_EQ(CheckJobText(text.c_str(), 0x20007, 0, 4), kTextBadChars);  // double-byte not allowed
  // The code page holds for the whole process and would change how later tests count bytes.
  HostSetAnsiCodePage(1252);
}

TEST(Ppd, ProductNameIsTheTextInsideTheParentheses) {
  const std::string ppd = "*PPD-Adobe: \"4.3\"\n*Product: \"(Tarvo C600)\"\n*PSVersion: \"(3010)\"\n";
  char out[64];
  ASSERT_TRUE(FindPpdProduct(ppd.data(), ppd.size(), out, sizeof out));
  EXPECT_STREQ(out, "Tarvo C600");
  // The name has ten characters and needs eleven bytes with its zero, so a buffer of five is
  // refused.
  EXPECT_FALSE(FindPpdProduct(ppd.data(), ppd.size(), out, 5));
  // The text ends before the closing parenthesis, so there is no complete name to return.
  const std::string cut = "x\n*Product: \"(Tarvo";
  EXPECT_FALSE(FindPpdProduct(cut.data(), cut.size(), out, sizeof out));
}

// The printer's driver installed, so that its name picks the section.
class OverrideFileTest : public SpoolTest {
 protected:
  void SetUp() override {
    SpoolTest::SetUp();
    ASSERT_TRUE(pstest::InstallDriver(RootDir() + "/drv", u"Tarvo PS")) << GetLastError();
  }
};

TEST_F(OverrideFileTest, DriversSectionWinsOverDefaultAndForcesSecurePrint) {
  SetDword(u"OEMSupportJCL", 2);
  SetFeatures({{"KVHardDisk", "True"}});
  // The directory may be left over from another test, which is no failure.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\cfg", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  kvps::Spl().dir = u"C:\\cfg";
  const char cfg[] = "[DEFAULT]\r\nJobType=proof\r\n[Tarvo_PS]\r\nSECURE_PRINT=on\r\n";
  HANDLE f = CreateFileW(u"C:\\cfg\\orvupse.cfg", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  // The terminating zero of the array is not part of the file.
  WriteFile(f, cfg, sizeof cfg - 1, &n, nullptr);
  CloseHandle(f);
  spltest::JobDevmode dm;
  kvps::JobInfoTable t;
  t.SetText(kvps::kSecureUserName, u"ann");
  std::string out = RunJob(dm, t);
  // The job itself does not ask for secure printing, so the hold command must come from the
  // driver's section. If the user name line were absent, find would return npos and the whole
  // output would be compared, which fails.
  EXPECT_EQ(out.substr(0, out.find("@PJL SET USERNAME")), "\x1B%-12345X@PJL SET HOLD=STORE\r\n");
}

}  // namespace

namespace {

TEST_F(OverrideFileTest, DataModuleAnswersForTheModelOfThePrivateDevmode) {
  SetDword(u"OEMSupportJCL", 2);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\cfg", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  kvps::Spl().dir = u"C:\\cfg";
  char unix[1024];
  // The copy goes through std::filesystem, which needs the host's path and not the Windows one.
  ASSERT_TRUE(HostPathToUnix(u"C:\\cfg\\orvupse.kpl", unix, sizeof unix));
  std::filesystem::copy_file(PS_MODEL_STUB, unix, std::filesystem::copy_options::overwrite_existing);
  spltest::JobDevmode dm;
  dm.Set("$JobType", "Secure");
  kvps::JobInfoTable t;
  t.SetText(kvps::kSecureUserName, u"ann");
  // No hard disk in the printer data and another model: a normal job.
  std::string out = RunJob(dm, t);
  EXPECT_EQ(out.substr(0, out.find("%!PS")), "\x1B%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
  // Model 0x33 has a disk, and its job-name row takes at most 4 bytes.
  WORD model = 0x33;
  // The model number is the 16-bit value at byte 12 of the private block.
  std::memcpy(dm.Private() + 12, &model, 2);
  spltest::PortOut().clear();
  out = RunJob(dm, t);
  EXPECT_EQ(out.substr(0, out.find("%!PS")),
            "\x1B%-12345X@PJL SET HOLD=STORE\r\n@PJL SET USERNAME=\"ann\"\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
}

}  // namespace

namespace {

// Jobs of several printers may be the first to ask the data module at the
// same moment: it is loaded once and every one of them gets its answer.
TEST_F(OverrideFileTest, DataModuleLoadedOnceForJobsAskingAtOnce) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\cfg", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  kvps::Spl().dir = u"C:\\cfg";
  char unix[1024];
  ASSERT_TRUE(HostPathToUnix(u"C:\\cfg\\orvupse.kpl", unix, sizeof unix));
  std::filesystem::copy_file(PS_MODEL_STUB, unix, std::filesystem::copy_options::overwrite_existing);
  // An earlier test may have left the module loaded, and then the threads would not meet at the
  // first load.
  kvps::UnloadModel();
  constexpr int kJobs = 8;
  DWORD codes[kJobs] = {};
  int answers[kJobs] = {};
  std::vector<std::thread> jobs;
  // Each thread writes only to its own slots, and i is captured by value because the loop goes on
  // changing it. The arrays need no lock, since they are read after all threads have been joined.
  for (int i = 0; i < kJobs; ++i)
    jobs.emplace_back([&, i] { answers[i] = kvps::CallModel(1, 0, "Orvu C550", &codes[i]); });
  for (std::thread &t : jobs) t.join();
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(answers[i], 1) << i;
    EXPECT_EQ(codes[i], 0x33u) << i;
  }
  kvps::UnloadModel();
}

}  // namespace
