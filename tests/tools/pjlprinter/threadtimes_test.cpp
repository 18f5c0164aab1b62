// The printer's own CPU is its thread's, apart from the process that hosts it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "pjlsim.h"

namespace {

// Runs a 32 MB loopback job through the simulated printer, then spins on the test thread, so that
// the printer thread's CPU time can be told from the process's. ProcessSeconds, the user and
// system time of all threads, is both the spin's clock and the upper bound.
double ProcessSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST(PrinterThreadTimes, CountOnlyThePrintersThreadAndOnlyOnceItEnded) {
  pjlsim::Options o;
  o.tcpPort = 0;
  pjlsim::Printer p(o);
  ASSERT_TRUE(p.Start()) << p.Error();
  double user = -1, sys = -1;
  EXPECT_FALSE(p.ThreadTimes(&user, &sys)) << "a running thread's times are not its last";

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The options ask for port 0, so the port in use has to be asked of the started printer.
  sa.sin_port = htons(uint16_t(p.TcpPort()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 32; ++i) ASSERT_EQ(send(fd, chunk.data(), chunk.size(), 0), ssize_t(chunk.size()));
  close(fd);
  ASSERT_TRUE(p.WaitJobs(1, 20000));

  // This thread's own work after the job must not show in the printer's.
  const double spinFrom = ProcessSeconds();
  volatile unsigned sink = 0;
  while (ProcessSeconds() - spinFrom < 0.3)
    for (unsigned i = 0; i < 100000; ++i) sink = sink + i;
  // ThreadTimes refuses until the thread has ended.
  p.Stop();
  ASSERT_TRUE(p.ThreadTimes(&user, &sys));
  EXPECT_GT(user + sys, 0.0) << "32 MB read and kept";
  // The spin took at least 0.3 s; 0.25 leaves 0.05 s of slack.
  EXPECT_LT(user + sys, ProcessSeconds() - 0.25) << "the process's time, not the thread's";
}

}  // namespace
