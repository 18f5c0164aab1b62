// The simulated printer's engine (see pjlsim.h).
#include "pjlsim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "win/spooler/portwire.h"

namespace pjlsim {

namespace {

// Simulates a PJL printer on one thread that polls a wake pipe, two listeners, one raw TCP stream
// and the framed connections. Job bytes pass from Run through OnData and Take to the job's file
// and to Feed, whose line scan answers PJL commands through Reply. StartJob and FinishJob bracket
// a document, while JOB and EOJ lines open and close PJL jobs inside the stream. The public
// methods queue faults or read counters from other threads; m_ guards what they share with Run,
// and cv_ wakes those who wait for a job or a connection.
void SendAll(int fd, const std::string &b) {
  size_t done = 0;
  while (fd >= 0 && done < b.size()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; a SIGPIPE would end the
    // process. The rest of the bytes is then dropped.
    ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

// Resolves the escapes of a script's reply line. A backslash before any other character stands for
// that character, and one at the very end is kept as it is.
std::string Unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 'f') out += '\f';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < s.size()) {
      // With \x1B, i stands on the x: the two digits after it give 0x1B, and i moves to the last
      // digit so that the loop's step leaves the escape.
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

// The text after NAME= in a PJL line, without its quotes.
std::string NameOf(const std::string &line) {
  size_t p = line.find("NAME=");
  if (p == std::string::npos) return "";
  p += 5;
  if (p < line.size() && line[p] == '"') {
    size_t e = line.find('"', p + 1);
    // For NAME="ab" the quote is at p = 5 and the closing one at e = 8, so 8 - 5 - 1 = 2
    // characters are taken. Without a closing quote the name runs to the end of the line.
    return line.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
  }
  size_t e = line.find_first_of(" \r\n", p);
  return line.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

}  // namespace

std::string Base64(const std::string &in) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The casts to uint8_t matter where char is signed: a byte from 0x80 up would be sign-extended
    // and spoil the bits of its neighbours.
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
    out += k[v & 63];
  }
  // One byte left over gives two characters and "==", two bytes give three and "=". The 45-byte
  // status block divides evenly into 60 characters without padding.
  if (i + 1 == in.size()) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8;
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Printer::Printer(Options o) : o_(std::move(o)) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// at the latest. After an earlier Stop there is no thread to join and the descriptors are at -1.
Printer::~Printer() { Stop(); }

// Opens the wake pipe, then the listeners asked for, and starts the thread last, so Run finds the
// descriptors set. On failure error_ tells why, and what was opened stays in the members until
// Stop closes it.
bool Printer::Start() {
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return false;
  }
  if (!o_.socketPath.empty()) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // The path needs room for its terminating zero as well, so one that fills sun_path exactly is
    // refused too.
    if (o_.socketPath.size() >= sizeof sa.sun_path) {
      error_ = "socket path too long";
      return false;
    }
    memcpy(sa.sun_path, o_.socketPath.c_str(), o_.socketPath.size() + 1);
    // A socket file left from an earlier run would make bind fail.
    unlink(o_.socketPath.c_str());
    listenUnix_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenUnix_ < 0 || bind(listenUnix_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        listen(listenUnix_, 4) != 0) {
      error_ = "cannot listen on " + o_.socketPath;
      return false;
    }
  }
  if (o_.tcpPort >= 0) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(uint16_t(o_.tcpPort));
    listenTcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(listenTcp_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof sa;
    // With port 0 the system chooses the port, so getsockname reads back the one really bound.
    if (listenTcp_ < 0 || bind(listenTcp_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        listen(listenTcp_, 4) != 0 || getsockname(listenTcp_, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
      error_ = "cannot listen on TCP";
      return false;
    }
    tcpPort_ = ntohs(sa.sin_port);
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Order matters: the flag is set, the poll woken and the thread joined before the job file and the
// descriptors are touched, since Run uses both.
void Printer::Stop() {
  if (thread_.joinable()) {
    {
      // The lock ends with this block: Run takes m_ at the top of its loop, so joining with it
      // held would hang.
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    // Run polls without a timeout; this byte is what makes it look at stop_.
    char b = 1;
    if (write(wake_[1], &b, 1) < 0) {
    }
    thread_.join();
  }
  {
    std::lock_guard<std::mutex> g(m_);
    DropJobFile();  // a job that never ended is no job
  }
  for (int *fd : {&listenUnix_, &listenTcp_, &wake_[0], &wake_[1]})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  if (!o_.socketPath.empty()) unlink(o_.socketPath.c_str());
}

// The thread's event loop. A raw TCP connection is one job from accept to close, one connection at
// a time; on framed connections the start and end frames mark the jobs.
void Printer::Run() {
  // Its own name: a profile tells the printer's samples from the computer's.
  pthread_setname_np(pthread_self(), "pjlprinter");
  int raw = -1;
  struct Conn {
    int fd;
    std::string rx;
  };
  std::vector<Conn> conns;  // framed connections: one per host port
  // A job arrives in frames of up to 1 MB: reads of a few KB cost a poll
  // and a read call per few KB of the job.
  std::vector<char> buf(256 * 1024);
  for (;;) {
    {
      // A Stop that comes between this check and the poll is not missed: its byte waits in the
      // pipe and makes the poll return at once.
      std::lock_guard<std::mutex> g(m_);
      if (stop_) break;
    }
    std::vector<pollfd> pf;
    // The listeners go in before the connections, so a pass does its accepts before its closes. A
    // descriptor number freed in this pass therefore cannot come back as a new connection while
    // its old entry is still to be visited.
    pf.push_back({wake_[0], POLLIN, 0});
    if (listenUnix_ >= 0) pf.push_back({listenUnix_, POLLIN, 0});
    // While a raw job runs its listener is left out, and the next client waits in the backlog.
    if (listenTcp_ >= 0 && raw < 0) pf.push_back({listenTcp_, POLLIN, 0});
    if (raw >= 0) pf.push_back({raw, POLLIN, 0});
    for (auto &c : conns) pf.push_back({c.fd, POLLIN, 0});
    if (poll(pf.data(), nfds_t(pf.size()), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (const auto &p : pf) {
      // A hangup or error takes the same path as data: the read then returns 0 or fails, and that
      // closes the connection.
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int fd = p.fd;
      if (fd == wake_[0]) {
        char b[16];
        if (read(fd, b, sizeof b) < 0) {
        }
      } else if (fd == listenUnix_) {
        int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          conns.push_back({c, std::string()});
          std::lock_guard<std::mutex> g(m_);
          // Has to be set before Connected, because Reply drops its text while conn_ is negative
          // and the held replies would be lost.
          conn_ = c;  // until another port speaks
          Connected();
          cv_.notify_all();
        }
      } else if (fd == listenTcp_) {
        raw = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> g(m_);
        StartJob();
      } else if (fd == raw) {
        ssize_t r = read(fd, buf.data(), buf.size());
        std::lock_guard<std::mutex> g(m_);
        if (r > 0) {
          size_t n = size_t(r);
          // With 100 bytes left before the break and 256 read, the first 100 still reach the job
          // and the connection is closed below. With 1000 left and 300 read, 700 remain.
          if (breakAt_ >= 0 && n >= size_t(breakAt_)) {
            n = size_t(breakAt_);
            breakAt_ = -1;
            breakNow_ = true;
          } else if (breakAt_ >= 0) {
            breakAt_ -= long(n);
          }
          // Set just for the time OnData runs, with m_ held, so answers to this data go back on
          // the raw connection while replies from other threads go to the framed port.
          replyRaw_ = raw;
          OnData(std::string(buf.data(), n));
          replyRaw_ = -1;
        }
        if (r <= 0 || breakNow_) {
          breakNow_ = false;
          close(raw);
          raw = -1;
          FinishJob();
        }
      } else {
        auto it = conns.begin();
        while (it != conns.end() && it->fd != fd) ++it;
        if (it == conns.end()) continue;
        ssize_t r = read(fd, buf.data(), buf.size());
        if (r <= 0) {
          std::lock_guard<std::mutex> g(m_);
          // Just the connection that spoke last can end the running job by closing; the close of
          // another one leaves it alone.
          if (conn_ == fd) {
            conn_ = -1;
            if (inJob_) FinishJob();
          }
          close(fd);
          conns.erase(it);
          continue;
        }
        // A read may end in the middle of a frame, so bytes gather here and the loop below takes
        // frames as long as Parse finds a whole one.
        it->rx.append(buf.data(), size_t(r));
        uint8_t type;
        std::string payload;
        bool cut = false;
        while (!cut && portwire::Parse(it->rx, &type, &payload) == 1) {
          // Locked per frame, so other threads get their turn between two frames; a unique_lock
          // because the delay below has to let it go.
          std::unique_lock<std::mutex> g(m_);
          // Replies go to the port that spoke last, as on a shared cable.
          conn_ = fd;
          switch (type) {
            case portwire::kStartDoc:
              StartJob();
              break;
            case portwire::kEndDoc:
              FinishJob();
              break;
            case portwire::kReset:
              ++resets_;
              break;
            case portwire::kIdRequest:
              // Counted before the answer is decided, so requests left unanswered show in
              // DeviceIdRequests too.
              ++idRequests_;
              if (silent_) {
                --silent_;
              } else if (!muted_) {
                // The page still leaves the printer at the first look after the job.
                std::string id = DeviceId(pjlJob_ || busyAnswers_ > 0);
                if (busyAnswers_) --busyAnswers_;
                SendLocked(portwire::Frame(portwire::kDeviceId, id.data(), id.size()));
              }
              break;
            case portwire::kWrite: {
              ++writes_;
              uint32_t take = uint32_t(payload.size());
              if (!accepts_.empty()) {
                // One queued limit serves one write: with a limit of 100, a write of 4096 bytes
                // puts 100 into the job and is answered with 100. A limit of 0 refuses the write.
                take = std::min(take, accepts_.front());
                accepts_.pop_front();
              }
              uint32_t delay = 0;
              if (!delays_.empty()) {
                delay = delays_.front();
                delays_.pop_front();
              }
              if (delay) {
                // Sleeping with m_ held would block every public method for the whole delay. The
                // thread itself serves no other connection meanwhile.
                g.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                g.lock();
              }
              if (breakAt_ >= 0 && take >= uint32_t(breakAt_)) {
                // The cable goes in the middle of this write: no answer comes.
                OnData(payload.substr(0, size_t(breakAt_)));
                breakAt_ = -1;
                // The close waits until the frame loop has ended, because erasing the connection
                // here would destroy the rx buffer that the loop still parses.
                cut = true;
                break;
              }
              if (breakAt_ >= 0) breakAt_ -= long(take);
              // What was not accepted stays out of the job. The data goes in before the write is
              // answered, so PJL replies it causes are sent ahead of kAccepted.
              OnData(payload.substr(0, take));
              SendLocked(portwire::FrameU32(portwire::kAccepted, take));
              break;
            }
            default:
              break;
          }
        }
        if (cut) {
          std::lock_guard<std::mutex> g(m_);
          if (conn_ == fd) conn_ = -1;
          if (inJob_) FinishJob();
          close(fd);
          conns.erase(it);
        }
      }
    }
  }
  std::lock_guard<std::mutex> g(m_);
  // A job still running is not finished here: it goes uncounted, and Stop removes its .part file.
  for (auto &c : conns) close(c.fd);
  conn_ = -1;
  if (raw >= 0) close(raw);
  // Summed over every run of the thread (a printer started again).
  rusage ru{};
  // RUSAGE_THREAD covers the calling thread alone, so the times have to be taken here, before the
  // thread ends.
  if (getrusage(RUSAGE_THREAD, &ru) == 0) {
    userSeconds_ += double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6;
    systemSeconds_ += double(ru.ru_stime.tv_sec) + double(ru.ru_stime.tv_usec) / 1e6;
    timed_ = true;
  }
}

// The caller holds m_. Without a connection conn_ is -1 and SendAll sends nothing.
void Printer::SendLocked(const std::string &f) { SendAll(conn_, f); }

// Builds the answer to a device-ID request: a two-byte length, then the key fields with the status
// block in Base64.
std::string Printer::DeviceId(bool busy) {
  // A ready printer: status code 0x0E10, covers closed (bit 0 of the
  // big-endian cover word), toners and drum full (0x6403), units 0x3C,
  // its memory and trays, room in its input buffer.
  // A busy one: code 0x0D00 and the job indicator 1.
  std::string sts(45, '\0');
  sts[2] = char(busy ? 0x0D : 0x0E);
  sts[3] = char(busy ? 0x00 : 0x10);
  sts[8] = char(busy ? 1 : 0);
  // Memory counts in units of 32 MB and is capped at what one byte holds: 512 MB gives 16.
  sts[9] = char(std::min(o_.memoryMb / 32, 255u));
  sts[11] = 1;
  // The five tray words lie at bytes 24 to 33, high byte first.
  for (size_t k = 0; k < 5; ++k) {
    sts[24 + 2 * k] = char(o_.trays[k] >> 8);
    sts[25 + 2 * k] = char(o_.trays[k] & 0xFF);
  }
  for (int at = 12; at <= 20; at += 2) {
    sts[size_t(at)] = char(0x64);
    sts[size_t(at) + 1] = char(0x03);
  }
  sts[23] = char(0x3C);
  // Input buffer: 32 free units of 8 KB (what ECP flow control reads).
  sts[42] = char(8);
  sts[43] = char(32);
  std::string body = "MFG:Tarvo;CMD:PJL,PCLXL,POSTSCRIPT;MDL:" + o_.model + ";CLS:PRINTER;STS:" + Base64(sts) + ";";
  // The length counts its own two bytes: a body of 300 gives 302, sent as 0x01 0x2E.
  size_t len = body.size() + 2;
  std::string id;
  id += char((len >> 8) & 0xFF);
  id += char(len & 0xFF);
  return id + body;
}

// Splits the data at the byte where a cancel is due. The caller holds m_.
void Printer::OnData(const std::string &bytes) {
  if (cancelAt_ >= 0 && jobBytes_ + bytes.size() >= size_t(cancelAt_)) {
    // With the cancel due at 1000, 900 bytes in and 300 arriving, k is 100: those count before the
    // cancel and the other 200 after it. If the point has already passed, k is 0.
    size_t k = size_t(cancelAt_) > jobBytes_ ? size_t(cancelAt_) - jobBytes_ : 0;
    cancelAt_ = -1;
    Take(bytes.substr(0, k));
    CancelLocked();
    Take(bytes.substr(k));
    return;
  }
  Take(bytes);
}

// Counts and stores the bytes even while a cancelled job is being dropped, so the job file holds
// all that was sent; Feed alone skips them.
void Printer::Take(const std::string &bytes) {
  jobBytes_ += bytes.size();
  if (o_.keepJobs) job_ += bytes;
  Store(bytes);
  Feed(bytes);
}

// Resets what belongs to one document. Open PJL jobs and the dropping of a cancelled one carry
// over, as they follow the byte stream.
void Printer::StartJob() {
  DropJobFile();  // the document before never ended
  job_.clear();
  jobBytes_ = 0;
  lineBuf_.clear();
  inJob_ = true;
}

std::string Printer::JobFile(size_t n) const { return o_.outDir + "/job-" + std::to_string(n) + ".prn"; }

// The job goes to its file as it comes, so a job of any size costs no
// memory; it takes its name once it has ended.
void Printer::Store(const std::string &bytes) {
  if (o_.outDir.empty() || bytes.empty()) return;
  // jobCounter_ counts finished jobs, so the running one is the next number. DropJobFile builds
  // the same name, and FinishJob raises the counter before it renames.
  const std::string part = JobFile(jobCounter_ + 1) + ".part";
  if (jobFd_ < 0) {
    jobFd_ = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (jobFd_ < 0) {
      storeError_ = "cannot create " + part + ": " + strerror(errno);
      return;
    }
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(jobFd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      storeError_ = "cannot write " + part + ": " + strerror(errno);
      return;
    }
    done += size_t(n);
  }
}

void Printer::DropJobFile() {
  if (jobFd_ < 0) return;
  close(jobFd_);
  jobFd_ = -1;
  unlink((JobFile(jobCounter_ + 1) + ".part").c_str());
}

// Hands the stream to the PJL scan, or skips it after a cancel.
void Printer::Feed(const std::string &bytes) {
  if (!dropping_) {
    lineBuf_ += bytes;
    ScanPjl();
    return;
  }
  // A cancelled job's data goes unread up to the next universal exit.
  uelScan_ += bytes;
  size_t u = uelScan_.find("\x1B%-12345X");
  if (u == std::string::npos) {
    // The exit sequence is nine bytes long and may be split between two chunks, so the last eight
    // are kept.
    if (uelScan_.size() > 8) uelScan_.erase(0, uelScan_.size() - 8);
    return;
  }
  dropping_ = false;
  std::string rest = uelScan_.substr(u + 9);
  uelScan_.clear();
  // dropping_ is already cleared, so the rest is scanned as ordinary data.
  Feed(rest);
}

// Cancels the open PJL jobs, nested ones included, and reports it under the outermost one's name.
// The caller holds m_.
void Printer::CancelLocked() {
  if (openJobs_.empty()) {
    cancelArmed_ = true;  // the next job, once it starts
    return;
  }
  const std::string name = pjlJobs_[openJobs_.front()].name;
  Reply("@PJL USTATUS JOB\r\nCANCELED\r\nNAME=\"" + name + "\"\r\n\f");
  for (size_t i : openJobs_) pjlJobs_[i].cancelled = true;
  openJobs_.clear();
  if (ustatusJob_) Reply("@PJL USTATUS JOB\r\nEND\r\nNAME=\"" + name + "\"\r\nPAGE=0\r\n\f");
  currentName_.clear();
  pjlJob_ = false;
  dropping_ = true;
  // The unscanned tail may already hold the exit sequence or its beginning, so it moves over to
  // the search that Feed makes.
  uelScan_ = lineBuf_;
  lineBuf_.clear();
}

void Printer::Connected() {
  for (const auto &r : pendingReplies_) Reply(r);
  pendingReplies_.clear();
}

// Looks at each whole line of the stream for the PJL the printer answers.
void Printer::ScanPjl() {
  // from steps over the finished lines and they are erased together after the loop; erasing line
  // by line would move the whole buffer each time.
  size_t lf, from = 0;
  while ((lf = lineBuf_.find('\n', from)) != std::string::npos) {
    // A line is cut out only when it holds a command: binary data has a
    // line end every few hundred bytes, and copying each line to look at it
    // was most of the printer's time.
    const char *start = lineBuf_.data() + from, *end = lineBuf_.data() + lf;
    from = lf + 1;
    // The command may stand behind an exit sequence or binary data on the same line. The copy
    // starts at the "@PJL", so the rfind(..., 0) tests below check for a prefix.
    const void *at = memmem(start, size_t(end - start), "@PJL", 4);
    if (!at) continue;
    std::string line(static_cast<const char *>(at), end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("@PJL USTATUS JOB=ON", 0) == 0) ustatusJob_ = true;
    else if (line.rfind("@PJL USTATUS DEVICE=ON", 0) == 0) ustatusDevice_ = true;
    else if (line.rfind("@PJL INFO STATUS", 0) == 0)
      Reply("@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f");
    else if (line.rfind("@PJL INFO PAGECOUNT", 0) == 0)
      Reply("@PJL INFO PAGECOUNT\r\nPAGECOUNT=" + std::to_string(o_.pageCount) + "\r\n\f");
    else if (line.rfind("@PJL INFO SERVICETAG", 0) == 0)
      Reply("@PJL INFO SERVICETAG\r\n" + o_.serviceTag + "\r\n\f");
    else if (line.rfind("@PJL INFO CONFIG", 0) == 0)
      Reply("@PJL INFO CONFIG\r\nINTRAY1 TYPE=NORMAL\r\nDUPLEX\r\n"
            "OUT TRAYS [2 ENUMERATED]\r\n\tOUTTRAY1\r\n\tOUTTRAY2\r\nMEMORY=262144\r\n\f");
    else if (line.rfind("@PJL INFO MEMORY", 0) == 0)
      Reply("@PJL INFO MEMORY\r\nTOTAL=" + std::to_string(uint64_t(o_.memoryMb) << 20) +
            "\r\nLARGEST=" + std::to_string(uint64_t(o_.memoryMb) << 20) + "\r\n\f");
    else if (line.rfind("@PJL INFO INTRAYS", 0) == 0)
      Reply(InTrays());
    else if (line.rfind("@PJL INFO VARIABLES", 0) == 0)
      Reply("@PJL INFO VARIABLES\r\nPAPERSORT=ON\r\nPOWERSAVETIME=30\r\nOUTBIN=OUTTRAY1\r\n\f");
    else if (line.rfind("@PJL INQUIRE ", 0) == 0) {
      // 13 is the length of "@PJL INQUIRE ".
      std::string var = line.substr(13);
      Reply("@PJL INQUIRE " + var + "\r\n" + (var == "POWERSAVETIME" ? "30" : "ON") + "\r\n\f");
    } else if (line.rfind("@PJL JOB", 0) == 0) {
      PjlJob j;
      j.name = NameOf(line);
      // The size before the push is the index of the new entry. Indexes stay valid when pjlJobs_
      // grows, where pointers would not.
      openJobs_.push_back(pjlJobs_.size());
      pjlJobs_.push_back(j);
      currentName_ = j.name;
      pjlJob_ = true;
      if (ustatusJob_) Reply("@PJL USTATUS JOB\r\nSTART\r\nNAME=\"" + currentName_ + "\"\r\n\f");
      if (cancelArmed_) {
        cancelArmed_ = false;
        // Leaves just the text behind the JOB line for CancelLocked to take over. The empty Feed
        // then searches it at once, and the return is needed because lineBuf_ has changed under
        // the loop.
        lineBuf_.erase(0, from);
        CancelLocked();
        Feed(std::string());
        return;
      }
    } else if (line.rfind("@PJL EOJ", 0) == 0) {
      // An EOJ ends the innermost job; the printer reports the end under
      // the EOJ's own name, as it reports the start under the JOB's.
      const std::string name = NameOf(line);
      if (muteArmed_) muted_ = true;  // the job's end goes unreported
      // An EOJ without an open job, such as one that follows a cancel, is counted as stray but
      // still gets its replies.
      if (openJobs_.empty()) {
        ++strayEojs_;
      } else {
        PjlJob &j = pjlJobs_[openJobs_.back()];
        openJobs_.pop_back();
        j.ended = true;
        j.endName = name;
      }
      if (ustatusJob_)
        Reply("@PJL USTATUS JOB\r\nEND\r\nNAME=\"" + name + "\"\r\nPAGE=1\r\nCOLORPAGE=0\r\nBWPAGE=1\r\n\f");
      Reply("@PJL USTATUS EOJ\r\nEND\r\nNAME=\"" + name + "\"\r\nPAGE=1\r\n\f");
      if (ustatusDevice_) Reply("@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f");
      currentName_ = openJobs_.empty() ? std::string() : pjlJobs_[openJobs_.back()].name;
      pjlJob_ = !openJobs_.empty();
      // The first device-ID request after the last open job's end still reads busy, the next one
      // ready.
      if (!pjlJob_) busyAnswers_ = 1;
    }
  }
  lineBuf_.erase(0, from);
  // What waits for its line end stays small however long the binary data
  // runs without one: only a PJL command matters, and only its start.
  constexpr size_t kLongestLine = 64 * 1024;
  // 5000 binary bytes without a line end or command shrink to their last 3. With a command, the
  // bytes before it go, and the cap cuts from the far end.
  const size_t at = lineBuf_.find("@PJL");
  if (at == std::string::npos) {
    if (lineBuf_.size() > 3) lineBuf_.erase(0, lineBuf_.size() - 3);  // "@PJ" may go on
  } else {
    lineBuf_.erase(0, at);
    if (lineBuf_.size() > kLongestLine) lineBuf_.resize(kLongestLine);
  }
}

// The trays of the status block as the printer lists them, numbered from 1
// in slot order, with the paper each holds.
std::string Printer::InTrays() const {
  struct Size {
    unsigned code;
    int feed, across;  // 0.1 mm
  };
  static const Size kSizes[] = {{kSizeA4, 2970, 2100}, {kSizeA5, 2100, 1480},
                                {kSizeLetter, 2794, 2159}, {kSizeLegal, 3556, 2159}};
  static const struct {
    unsigned code;
    const char *name;
  } kMedia[] = {{kMediaPlain, "PLAIN"}, {kMediaHeavy, "HEAVY"}};
  std::string lines;
  unsigned n = 0;
  for (uint16_t w : o_.trays) {
    // Slots whose top two bits are zero are skipped without using up a number: with slots 1 and 3
    // filled, the list shows INTRAY1 and INTRAY2.
    if (!(w >> 14)) continue;
    lines += "\tINTRAY" + std::to_string(++n);
    // Bits 7 to 11 give the medium and bits 0 to 4 the size: 0x8083 has medium code 1 and size
    // code 3. A code not in the tables leaves its field out.
    for (const auto &m : kMedia)
      if (m.code == ((w >> 7) & 0x1Fu)) lines += std::string(" MEDIATYPE=") + m.name;
    for (const Size &z : kSizes)
      if (z.code == (w & 0x1Fu)) lines += " FEED=" + std::to_string(z.feed) + " ACROSS=" + std::to_string(z.across);
    lines += " DIRECTION=3\r\n";
  }
  return "@PJL INFO INTRAYS\r\nIN TRAYS [" + std::to_string(n) + " ENUMERATED]\r\n" + lines + "\f";
}

// Sends a back-channel text; the caller holds m_. When muted, or with no port to answer on, the
// text is lost.
void Printer::Reply(const std::string &text) {
  if (muted_) return;
  if (replyRaw_ >= 0) {
    // What came over the raw port is answered there, unframed.
    SendAll(replyRaw_, text);
    return;
  }
  if (conn_ < 0) return;
  // A split of 10 sends 25 bytes as frames of 10, 10 and 5; 0 sends the text whole. Raw replies
  // are not split.
  size_t step = split_ ? split_ : text.size();
  for (size_t i = 0; i < text.size(); i += step) {
    std::string piece = text.substr(i, step);
    SendLocked(portwire::Frame(portwire::kBackChannel, piece.data(), piece.size()));
  }
}

// Closes the document, with m_ held by the caller. One without any bytes is not counted and leaves
// no file.
void Printer::FinishJob() {
  inJob_ = false;
  if (jobBytes_ == 0) return;
  if (muteArmed_) muted_ = true;
  // Pushed even when keepJobs is off and job_ is empty, because WaitJobs counts these entries.
  jobs_.push_back(job_);
  ++jobCounter_;
  if (jobFd_ >= 0) {
    const std::string name = JobFile(jobCounter_);
    // An error from an earlier write is kept; a failure to close or rename does not replace it.
    if (close(jobFd_) != 0 && storeError_.empty()) storeError_ = "cannot write " + name + ": " + strerror(errno);
    jobFd_ = -1;
    if (rename((name + ".part").c_str(), name.c_str()) != 0 && storeError_.empty())
      storeError_ = "cannot name " + name + ": " + strerror(errno);
  }
  job_.clear();
  jobBytes_ = 0;
  lineBuf_.clear();
  cv_.notify_all();
}

// Applies to framed writes; the raw port does not look at this queue or at the delays.
void Printer::QueueAccept(uint32_t n) {
  std::lock_guard<std::mutex> g(m_);
  accepts_.push_back(n);
}
void Printer::QueueDelay(uint32_t ms) {
  std::lock_guard<std::mutex> g(m_);
  delays_.push_back(ms);
}
void Printer::SilenceDeviceId(unsigned n) {
  std::lock_guard<std::mutex> g(m_);
  silent_ = n;
}
void Printer::ReportTrays(const uint16_t (&words)[5]) {
  std::lock_guard<std::mutex> g(m_);
  std::copy(words, words + 5, o_.trays);
}
void Printer::SplitReplies(size_t n) {
  std::lock_guard<std::mutex> g(m_);
  split_ = n;
}
// Held until a framed port connects. With one connected it goes through Reply, so muting and
// splitting apply.
void Printer::SendReply(const std::string &bytes) {
  std::lock_guard<std::mutex> g(m_);
  if (conn_ < 0)
    pendingReplies_.push_back(bytes);
  else
    Reply(bytes);
}
void Printer::CancelCurrentJob() {
  std::lock_guard<std::mutex> g(m_);
  CancelLocked();
}
// Measured from the start of the running document, or of the next one if none is running.
void Printer::CancelAfter(size_t n) {
  std::lock_guard<std::mutex> g(m_);
  cancelAt_ = long(n);
}
// Counts accepted bytes from this call on, across the ends of documents.
void Printer::BreakAfter(size_t n) {
  std::lock_guard<std::mutex> g(m_);
  breakAt_ = long(n);
}
// Takes effect at the next EOJ or at the end of the document, whichever comes first.
void Printer::MuteAfterJob() {
  std::lock_guard<std::mutex> g(m_);
  muteArmed_ = true;
}

// Runs one line of the fault script; blank lines and # comments count as done. False means an
// unknown command or an argument that does not fit it.
bool Printer::RunScriptLine(const std::string &raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty() || line[0] == '#') return true;
  size_t sp = line.find(' ');
  std::string cmd = line.substr(0, sp), arg = sp == std::string::npos ? "" : line.substr(sp + 1);
  auto num = [&](unsigned long *v) {
    char *end = nullptr;
    *v = strtoul(arg.c_str(), &end, 10);
    // The whole argument has to be a number: "accept 12x" stops at the x and the line is rejected.
    return !arg.empty() && end && *end == 0;
  };
  unsigned long v = 0;
  if (cmd == "accept" && num(&v)) QueueAccept(uint32_t(v));
  else if (cmd == "refuse") QueueAccept(0);
  else if (cmd == "delay" && num(&v)) QueueDelay(uint32_t(v));
  else if (cmd == "silent" && num(&v)) SilenceDeviceId(unsigned(v));
  else if (cmd == "split" && num(&v)) SplitReplies(size_t(v));
  else if (cmd == "reply" && !arg.empty()) SendReply(Unescape(arg));
  else if (cmd == "cancel" && arg.empty()) CancelCurrentJob();
  else if (cmd == "cancel" && num(&v)) CancelAfter(size_t(v));
  else if (cmd == "break" && num(&v)) BreakAfter(size_t(v));
  else if (cmd == "mute" && arg.empty()) MuteAfterJob();
  else if (cmd == "model" && !arg.empty()) {
    // The printer's thread reads the model when it builds a device ID, hence the lock.
    std::lock_guard<std::mutex> g(m_);
    o_.model = arg;
  } else return false;
  return true;
}

std::vector<std::string> Printer::Jobs() {
  std::lock_guard<std::mutex> g(m_);
  return jobs_;
}

size_t Printer::JobCount() {
  std::lock_guard<std::mutex> g(m_);
  return jobCounter_;
}

std::string Printer::StoreError() {
  std::lock_guard<std::mutex> g(m_);
  return storeError_;
}

// False when the time runs out first. jobs_ and jobCounter_ grow together in FinishJob, so a
// number from JobCount fits here.
bool Printer::WaitJobs(size_t n, int ms) {
  std::unique_lock<std::mutex> g(m_);
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return jobs_.size() >= n; });
}

// Sees framed connections alone, as a raw one does not set conn_.
bool Printer::WaitConnected(int ms) {
  std::unique_lock<std::mutex> g(m_);
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return conn_ >= 0; });
}

unsigned Printer::DeviceIdRequests() {
  std::lock_guard<std::mutex> g(m_);
  return idRequests_;
}
unsigned Printer::Resets() {
  std::lock_guard<std::mutex> g(m_);
  return resets_;
}
unsigned Printer::Writes() {
  std::lock_guard<std::mutex> g(m_);
  return writes_;
}
std::vector<PjlJob> Printer::PjlJobs() {
  std::lock_guard<std::mutex> g(m_);
  return pjlJobs_;
}
unsigned Printer::StrayEojs() {
  std::lock_guard<std::mutex> g(m_);
  return strayEojs_;
}

bool Printer::ThreadTimes(double *userSeconds, double *systemSeconds) {
  std::lock_guard<std::mutex> g(m_);
  // Run adds up the times as its last act, so they are given out once Stop has joined the thread;
  // before that the outputs stay untouched.
  if (!timed_ || thread_.joinable()) return false;
  *userSeconds = userSeconds_;
  *systemSeconds = systemSeconds_;
  return true;
}

}  // namespace pjlsim
