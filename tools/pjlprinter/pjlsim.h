// The simulated printer: takes jobs on a local socket (the framed device
// wire of a parallel or USB cable, win/spooler/portwire.h) or on a TCP
// port (a raw stream, as a network printer), answers the device-ID
// request and PJL queries (over the raw port on the same connection),
// sends unsolicited USTATUS replies and keeps every job it receives. Tests
// drive it through the calls below; the command-line tool through a script
// file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pjlsim {

// One job as the printer's PJL reader saw it: a JOB line, ended by an EOJ
// (nested jobs end innermost first), by a cancel at the printer, or not at all.
struct PjlJob {
  std::string name;        // NAME of the JOB line
  std::string endName;     // NAME of the EOJ line that ended it
  bool ended = false;      // an EOJ ended it
  bool cancelled = false;  // the printer cancelled it
};

// A tray word of the status block: tray state (0 no tray; 1 a manual
// feeder, 2 a cassette, 3 a large cassette), level, media code and
// paper-size code of the paper loaded.
constexpr uint16_t TrayWord(unsigned state, unsigned level, unsigned media, unsigned sizeCode) {
  return uint16_t((state & 3u) << 14 | (level & 3u) << 12 | (media & 0x1Fu) << 7 | (sizeCode & 0x1Fu));
}
// Media codes and paper-size codes of the words.
constexpr unsigned kMediaPlain = 1, kMediaHeavy = 4;
constexpr unsigned kSizeA4 = 2, kSizeA5 = 3, kSizeLetter = 6, kSizeLegal = 9;

struct Options {
  std::string socketPath;    // unix socket (framed); empty: none
  int tcpPort = -1;          // raw TCP on 127.0.0.1; 0 picks a free port
  std::string model = "Laser Printer M770";
  std::string outDir;        // jobs written here as job-<n>.prn when set, as they arrive
  bool keepJobs = true;      // Jobs() holds every job's bytes; off, only files and counts
  std::string serviceTag = "7ABC123";
  unsigned pageCount = 1234;
  // What the status block reports: installed memory (a multiple of 32 MB)
  // and the trays of the slots 2001 (the bypass tray), 1 to 4. The sample
  // printer's: the bypass tray with A4 plain paper, the standard cassette
  // with Letter plain paper, the optional cassette with A4 heavy paper.
  unsigned memoryMb = 1024;
  uint16_t trays[5] = {TrayWord(1, 0, kMediaPlain, kSizeA4), TrayWord(2, 0, kMediaPlain, kSizeLetter),
                       TrayWord(2, 0, kMediaHeavy, kSizeA4), 0, 0};
};

class Printer {
 public:
  explicit Printer(Options o);
  ~Printer();
  Printer(const Printer &) = delete;
  Printer &operator=(const Printer &) = delete;

  // Starts listening; false with a message in Error() when it cannot.
  bool Start();
  void Stop();
  const std::string &Error() const { return error_; }
  int TcpPort() const { return tcpPort_; }

  // ---- script ----
  // The next writes accept at most n bytes each (0: refused), one entry per write.
  void QueueAccept(uint32_t n);
  // The next write's answer comes after ms milliseconds.
  void QueueDelay(uint32_t ms);
  // The next n device-ID requests get no answer.
  void SilenceDeviceId(unsigned n);
  // Replies are sent in pieces of at most n bytes (0: whole).
  void SplitReplies(size_t n);
  // The trays the status block reports from now on (slots 2001, 1 to 4).
  void ReportTrays(const uint16_t (&words)[5]);
  // Sends back-channel bytes now (on the framed connection).
  void SendReply(const std::string &bytes);
  // Waits up to ms real milliseconds for a framed connection to reply to.
  bool WaitConnected(int ms);
  // Cancels the running job at the printer (as from its panel): it says so
  // on the back channel, reports the job's end and drops the job's data up
  // to the next universal exit. With no job running, the next job is
  // cancelled at its first data.
  void CancelCurrentJob();
  // The same once the job running then has received n bytes of data.
  void CancelAfter(size_t n);
  // The connection breaks (the cable is pulled) once n more bytes of data
  // have come.
  void BreakAfter(size_t n);
  // From the next job's end on (its EOJ line, or the end of its document)
  // the printer answers nothing: no device ID, no replies.
  void MuteAfterJob();
  // Runs one script line; false for a line it does not know. Lines that
  // need a connection or a job wait for one:
  //   accept N | refuse | delay MS | silent N | split N | model MDL
  //   reply TEXT (with \r \n \f \t \xHH)   sent once a cable is connected
  //   cancel [N]   the running job (or the next), after N bytes of its data
  //   break N      the connection, after N more bytes of data
  //   mute         silence from the end of the next job's document on
  bool RunScriptLine(const std::string &line);

  // ---- what happened ----
  // Jobs received whole (documents with data), in order; empty strings
  // when keepJobs is off.
  std::vector<std::string> Jobs();
  size_t JobCount();
  // The file of job n (from 1) under outDir.
  std::string JobFile(size_t n) const;
  // Why a job's file could not be written; empty when all were.
  std::string StoreError();
  // Waits up to ms real milliseconds for at least n jobs.
  bool WaitJobs(size_t n, int ms);
  unsigned DeviceIdRequests();
  unsigned Resets();
  unsigned Writes();
  // Every job the PJL reader saw, in order; EOJ lines that ended no job
  // (the printer still reports their end).
  std::vector<PjlJob> PjlJobs();
  unsigned StrayEojs();
  // The CPU the printer's own thread used (user and system seconds): what a
  // real printer would spend, not the computer. Known once Stop() has
  // joined the thread; false before.
  bool ThreadTimes(double *userSeconds, double *systemSeconds);

  // The device ID the printer answers (with its two length bytes).
  // A printer that is busy (printing a job) says so in its status block.
  std::string DeviceId(bool busy = false);

 private:
  void Run();
  void HandleFramed(int fd);
  void HandleRaw(int fd);
  void OnData(const std::string &bytes);
  void ScanPjl();
  void Reply(const std::string &text);
  std::string InTrays() const;
  void FinishJob();
  void SendLocked(const std::string &frameBytes);
  void Take(const std::string &bytes);
  void Feed(const std::string &bytes);
  void CancelLocked();
  void Connected();
  void StartJob();
  void Store(const std::string &bytes);
  void DropJobFile();

  Options o_;
  std::string error_;
  int listenUnix_ = -1, listenTcp_ = -1, tcpPort_ = -1;
  int wake_[2] = {-1, -1};
  int conn_ = -1;  // the framed connection, for unsolicited replies
  int replyRaw_ = -1;  // the raw connection whose data is being read
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::deque<uint32_t> accepts_;
  std::deque<uint32_t> delays_;
  unsigned silent_ = 0;
  bool pjlJob_ = false;  // between a "@PJL JOB" and its "@PJL EOJ"
  unsigned busyAnswers_ = 0;  // device-ID answers still busy after a job's end
  size_t split_ = 0;
  std::string job_, lineBuf_, currentName_;
  size_t jobBytes_ = 0;  // of the running job, kept or not
  int jobFd_ = -1;       // the running job's file, open from its first byte
  std::string storeError_;
  bool inJob_ = false, ustatusJob_ = false, ustatusDevice_ = false;
  std::vector<std::string> jobs_;
  std::vector<std::string> pendingReplies_;  // script replies waiting for a cable
  std::vector<PjlJob> pjlJobs_;
  std::vector<size_t> openJobs_;  // indexes into pjlJobs_, innermost last
  unsigned strayEojs_ = 0;
  bool dropping_ = false;         // a cancelled job's data, up to the next UEL
  std::string uelScan_;           // the last bytes seen while dropping
  long cancelAt_ = -1;            // cancel once the running job has this many bytes
  bool cancelArmed_ = false;
  long breakAt_ = -1;             // bytes still to come before the cable breaks
  bool breakNow_ = false;
  bool muteArmed_ = false, muted_ = false;
  unsigned idRequests_ = 0, resets_ = 0, writes_ = 0, jobCounter_ = 0;
  bool timed_ = false;  // the thread's times below are taken
  double userSeconds_ = 0, systemSeconds_ = 0;
};

// Base64 of bytes (the STS field of the device ID).
std::string Base64(const std::string &bytes);

}  // namespace pjlsim
