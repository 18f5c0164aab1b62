// Job accounting on the colour printer: the IDs a user types at the
// print-time prompt reach the printer in the job's header; without the
// prompt the owner is as the printer sheet forms it; a prompt cancelled
// prints nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/printed.h"

namespace {

constexpr char kOwner[] = "@PJL SET JOBATTR=\"@JOAU=";
constexpr char kAccount[] = "@PJL SET JOBATTR=\"@ACNT=";

// The job's header: from its start to its PCL XL stream.
std::string Header(const std::string &job) { return job.substr(0, job.find(") HP-PCL XL;")); }

TEST(Accounting, TheIdsTypedAtThePromptReachThePrinter) {
  const std::string page = "page\n  text 320 700 120 #000000 \"Report\"\nend\n";
  const std::string userIds = "dialog type 1343 \"alice\"\ndialog type 1347 \"pw12\"\ndialog type 3523 \"acct7\"\n";
  struct Case {
    const char *name;
    std::string setup;
    const char *owner;    // the owner line, whole
    const char *account;  // the account line, whole; null: none
  } cases[] = {
      {"user ID, password and account ID", "set 0x142C 1\n" + userIds + "dialog click 1092\n",
       "@PJL SET JOBATTR=\"@JOAU=3:alice:1:0\"", "@PJL SET JOBATTR=\"@ACNT=acct7\""},
      // A charge user ID owns no job by name; the user-ID entries given up
      // before OK are not sent.
      {"charge user ID", "set 0x142C 1\ndialog type 3523 \"acct7\"\ndialog click 3553\ndialog type 3531 \"bob\"\n"
                         "dialog type 3532 \"1234\"\ndialog click 1092\n",
       "@PJL SET JOBATTR=\"@JOAU=3:UnknownUser:1:0\"", nullptr},
      // Without the prompt an account ID left in the printer's data is not
      // the job's: the owner is the user and computer.
      {"prompt off", "set 0x1438 \"stale\"\n", "@PJL SET JOBATTR=\"@JOAU=3:printuser@", nullptr},
      {"owner name entered in the printer sheet", "set 0x1407 7\nset 0x1401 \"Front Desk\"\n",
       "@PJL SET JOBATTR=\"@JOAU=3:Front Desk:1:0\"", nullptr},
      // An entered name left empty does not stop the printer's jobs.
      {"owner name entered empty", "set 0x1407 7\n", "@PJL SET JOBATTR=\"@JOAU=3:UnknownUser:1:0\"", nullptr},
      // The owner line carries the pages per sheet and the tray.
      {"two pages per sheet from tray 2", "set 0x142C 1\n" + userIds + "dialog click 1092\nset 0x0127 2\nset 0x0109 1\n",
       "@PJL SET JOBATTR=\"@JOAU=3:alice:2:1\"", "@PJL SET JOBATTR=\"@ACNT=acct7\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::Printed r = e2e::Print("document \"Report\"\n" + c.setup + page);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string h = Header(r.job);
    EXPECT_NE(h.find(c.owner), std::string::npos) << h;
    EXPECT_EQ(e2e::Count(h, kOwner), 1u) << h;
    if (c.account) {
      EXPECT_NE(h.find(c.account), std::string::npos) << h;
    }
    EXPECT_EQ(e2e::Count(h, kAccount), c.account ? 1u : 0u) << h;
    // A password typed never goes out in the clear.
    EXPECT_EQ(r.job.find("pw12"), std::string::npos);
  }
}

TEST(Accounting, APromptCancelledPrintsNothing) {
  const e2e::Printed r = e2e::Print(
      "document \"Report\"\nset 0x142C 1\ndialog type 1343 \"alice\"\ndialog click 1091\n"
      "page\n  text 320 700 120 #000000 \"Report\"\nend\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("the document did not start"), std::string::npos) << r.output;
  EXPECT_TRUE(r.job.empty()) << Header(r.job);
}

}  // namespace
