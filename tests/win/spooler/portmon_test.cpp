// The host's port monitor against the simulated printer: device ID,
// writes the device accepts in part or refuses, the back channel, a
// device that does not answer, and raw network ports.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pjlsim.h"
#include "tests/support/hosttest.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

// Calls the port monitor's function table directly, in the order open, start document, write or
// read, end document, close, with a simulated printer at the other end. The printer is reached as
// USB001 through a socket file and as IP_1 through TCP. Tests tell it how to misbehave, such as
// taking fewer bytes or staying silent, and then compare what it received with what was sent. A
// write needs an open document, and a job is compared after its document has ended.
class PortMonTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSpoolReset();
    pjlsim::Options o;
    o.socketPath = RootDir() + "/p.sock";
    // Port 0 lets the system pick a free port, so the number is known only after Start and the
    // IP_1 target has to be set after it.
    o.tcpPort = 0;
    sim_ = std::make_unique<pjlsim::Printer>(o);
    ASSERT_TRUE(sim_->Start()) << sim_->Error();
    ASSERT_TRUE(HostPortSetTarget(u"USB001", ("unix:" + o.socketPath).c_str(), 0));
    ASSERT_TRUE(HostPortSetTarget(u"IP_1", ("tcp:127.0.0.1:" + std::to_string(sim_->TcpPort())).c_str(), 0));
    m_ = HostPortMonitor(nullptr, &hMon_);
    ASSERT_NE(m_, nullptr);
  }
  HANDLE OpenPort(const char16_t *name) {
    HANDLE h = nullptr;
    // A failed open is recorded but does not stop the test; the caller then gets a null handle.
    EXPECT_TRUE(m_->pfnOpenPort(hMon_, const_cast<LPWSTR>(name), &h)) << GetLastError();
    return h;
  }
  BOOL StartDoc(HANDLE h) {
    DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    return m_->pfnStartDocPort(h, const_cast<LPWSTR>(u"P"), 1, 1, reinterpret_cast<LPBYTE>(&di));
  }
  BOOL Write(HANDLE h, const std::string &s, DWORD *w) {
    // Success does not mean that everything was taken: w holds the number of bytes accepted, and
    // the caller has to send the rest.
    return m_->pfnWritePort(h, reinterpret_cast<LPBYTE>(const_cast<char *>(s.data())), DWORD(s.size()), w);
  }
  std::unique_ptr<pjlsim::Printer> sim_;
  LPMONITOR2 m_ = nullptr;
  HANDLE hMon_ = nullptr;
};

TEST_F(PortMonTest, DeviceIdWithItsLengthAndSilence) {
  HANDLE h = OpenPort(u"USB001");
  BYTE buf[512];
  DWORD got = 0;
  ASSERT_TRUE(m_->pfnGetPrinterDataFromPort(h, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                            reinterpret_cast<LPWSTR>(buf), sizeof buf, &got));
  std::string id(reinterpret_cast<char *>(buf), got);
  EXPECT_EQ(id, sim_->DeviceId());
  // The first two bytes hold the length, high byte first, and count themselves: 0x01 0x2C would
  // mean 300 bytes in all.
  EXPECT_EQ((size_t(BYTE(id[0])) << 8 | BYTE(id[1])), id.size());
  EXPECT_NE(id.find("MDL:Laser Printer M770;"), std::string::npos);
  EXPECT_NE(id.find(";STS:"), std::string::npos);
  // A buffer too small for the ID: the size needed.
  SetLastError(0);
  EXPECT_FALSE(m_->pfnGetPrinterDataFromPort(h, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                             reinterpret_cast<LPWSTR>(buf), 4, &got));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(got, id.size());
  // The next query gets no answer and has to end in a time-out instead of hanging.
  sim_->SilenceDeviceId(1);
  EXPECT_FALSE(m_->pfnGetPrinterDataFromPort(h, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                             reinterpret_cast<LPWSTR>(buf), sizeof buf, &got));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  // The mode controls of IEEE 1284 are not offered.
  EXPECT_FALSE(m_->pfnGetPrinterDataFromPort(h, IOCTL_IEEE1284_GET_MODE, nullptr, nullptr, 0,
                                             reinterpret_cast<LPWSTR>(buf), 4, &got));
  EXPECT_TRUE(m_->pfnClosePort(h));
}

TEST_F(PortMonTest, WritesAcceptedInPartOrRefused) {
  HANDLE h = OpenPort(u"USB001");
  DWORD w = 9;
  EXPECT_FALSE(Write(h, "x", &w));  // no document open
  ASSERT_TRUE(StartDoc(h));
  EXPECT_FALSE(StartDoc(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
  // The first write has 3 of its 6 bytes taken and succeeds; the second has none taken and fails
  // with a time-out.
  sim_->QueueAccept(3);
  sim_->QueueAccept(0);
  ASSERT_TRUE(Write(h, "abcdef", &w));
  EXPECT_EQ(w, 3u);
  EXPECT_FALSE(Write(h, "def", &w));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(w, 0u);
  sim_->QueueDelay(50);  // slow, but within the write time-out
  // Sends the refused bytes again. The job must read "abcdef", which shows that the refused write
  // left nothing behind.
  ASSERT_TRUE(Write(h, "def", &w));
  EXPECT_EQ(w, 3u);
  ASSERT_TRUE(m_->pfnEndDocPort(h));
  // Asserted before Jobs() is indexed, because element 0 does not exist until the job has arrived.
  ASSERT_TRUE(sim_->WaitJobs(1, 5000));
  EXPECT_EQ(sim_->Jobs()[0], "abcdef");
  EXPECT_TRUE(m_->pfnClosePort(h));
  EXPECT_FALSE(m_->pfnClosePort(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(PortMonTest, BackChannelArrivesInPieces) {
  HANDLE h = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(h));
  // Replies come in pieces of 4 while the buffer holds 7 bytes, so one read need not match one
  // piece or the whole reply.
  sim_->SplitReplies(4);
  DWORD w = 0;
  ASSERT_TRUE(Write(h, "\x1B%-12345X@PJL INFO PAGECOUNT\r\n", &w));
  std::string got;
  BYTE buf[7];
  // The form feed marks the end of the reply. The limit of 100 reads stops the loop if it never
  // comes, since a read may succeed with no bytes.
  for (int i = 0; i < 100 && got.find('\f') == std::string::npos; ++i) {
    DWORD n = 0;
    ASSERT_TRUE(m_->pfnReadPort(h, buf, sizeof buf, &n));
    got.append(reinterpret_cast<char *>(buf), n);
  }
  EXPECT_EQ(got, "@PJL INFO PAGECOUNT\r\nPAGECOUNT=1234\r\n\f");
  EXPECT_TRUE(m_->pfnEndDocPort(h));
  EXPECT_TRUE(m_->pfnClosePort(h));
}

TEST_F(PortMonTest, NetworkPortIsARawStreamPerJob) {
  HANDLE h = OpenPort(u"IP_1");
  // Both documents use one open handle, and each must arrive as its own job, not joined to the one
  // before.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(StartDoc(h));
    DWORD w = 0;
    std::string job = "job " + std::to_string(i);
    ASSERT_TRUE(Write(h, job, &w));
    EXPECT_EQ(w, job.size());
    ASSERT_TRUE(m_->pfnEndDocPort(h));
    ASSERT_TRUE(sim_->WaitJobs(size_t(i) + 1, 5000));
    EXPECT_EQ(sim_->Jobs()[size_t(i)], job);
  }
  DWORD got = 0;
  BYTE buf[8];
  // A raw network stream has no device ID to offer, so the same query that works on USB001 must
  // fail here.
  EXPECT_FALSE(m_->pfnGetPrinterDataFromPort(h, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                             reinterpret_cast<LPWSTR>(buf), sizeof buf, &got));
  EXPECT_TRUE(m_->pfnClosePort(h));
  HANDLE none = nullptr;
  EXPECT_FALSE(m_->pfnOpenPort(hMon_, const_cast<LPWSTR>(u"LPT7:"), &none));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PORT));
}

// The printer keeps jobs in files as they arrive, not in memory: a long
// binary stretch without a line end neither grows it nor hides the PJL
// line after it, even when that line starts in one write and ends in the next.
TEST_F(PortMonTest, JobsStreamToFilesAndPjlOutlivesLongBinary) {
  const std::string dir = RootDir() + "/received";
  std::filesystem::create_directories(dir);
  pjlsim::Options o;
  // The same socket path as in SetUp, so the existing USB001 target leads to this printer. The
  // assignment below destroys the old one before the new one starts on that path.
  o.socketPath = RootDir() + "/p.sock";
  o.outDir = dir;
  o.keepJobs = false;
  sim_ = std::make_unique<pjlsim::Printer>(o);
  ASSERT_TRUE(sim_->Start()) << sim_->Error();
  std::string binary;
  // The bytes run from 0 to 250 over and over, with the line feed replaced by x, so 300000 bytes
  // pass without a line end.
  for (size_t i = 0; i < 300000; ++i) binary += char(i % 251 == '\n' ? 'x' : i % 251);
  constexpr size_t kPiece = 1000;
  std::string job = "\x1B%-12345X@PJL JOB NAME=\"long\"\r\n" + binary;
  // The job is 300031 bytes so far: 300031 / 1000 + 2 = 302 pieces, less 2 bytes, makes 301998.
  // "@P" then fills the last two bytes of piece 302, and "JL EOJ" opens the next write.
  job.resize((job.size() / kPiece + 2) * kPiece - 2, 'y');  // "@P" ends a piece
  job += "@PJL EOJ NAME=\"long\"\r\n\x1B%-12345X";
  HANDLE h = OpenPort(u"USB001");
  ASSERT_TRUE(StartDoc(h));
  for (size_t at = 0; at < job.size(); at += kPiece) {
    DWORD w = 0;
    ASSERT_TRUE(Write(h, job.substr(at, kPiece), &w));
    ASSERT_EQ(w, std::min(kPiece, job.size() - at));
  }
  ASSERT_TRUE(m_->pfnEndDocPort(h));
  ASSERT_TRUE(sim_->WaitJobs(1, 5000));
  EXPECT_EQ(sim_->JobCount(), 1u);
  EXPECT_EQ(sim_->Jobs()[0], "");  // not kept in memory
  std::ifstream f(sim_->JobFile(1), std::ios::binary);
  std::stringstream stored;
  stored << f.rdbuf();
  // Compared as a plain truth value, so a failure prints the two sizes and not hundreds of
  // thousands of bytes.
  EXPECT_TRUE(stored.str() == job) << "stored " << stored.str().size() << " of " << job.size() << " bytes";
  std::vector<pjlsim::PjlJob> seen = sim_->PjlJobs();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "long");
  EXPECT_TRUE(seen[0].ended);
  EXPECT_EQ(seen[0].endName, "long");
  EXPECT_TRUE(sim_->StoreError().empty()) << sim_->StoreError();
  // A document the printer never sees end leaves no file behind.
  ASSERT_TRUE(StartDoc(h));
  DWORD w = 0;
  ASSERT_TRUE(Write(h, "unfinished", &w));
  // Stopping comes before the end of the document, so the job count and the number of files must
  // both stay at 1.
  sim_->Stop();
  EXPECT_EQ(sim_->JobCount(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  // The results are ignored because the printer is already stopped; the calls just release the
  // document and the handle.
  m_->pfnEndDocPort(h);
  m_->pfnClosePort(h);
}

}  // namespace
