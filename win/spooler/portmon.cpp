// The host's port monitor ("Local Port"): LPT, USB, COM and network ports
// whose far end is a device on a local socket or a TCP peer (see
// portwire.h and HostPortSetTarget).
//
// Port states:
//   closed --OpenPort--> open (unix: connected) --StartDocPort--> in document
//   in document --EndDocPort--> open --ClosePort--> closed
// Invariants:
//   1. a "unix:" port holds its connection from OpenPort to ClosePort, so
//      back-channel bytes sent between documents are not lost;
//   2. a "tcp:" port connects at StartDocPort and disconnects at
//      EndDocPort: one connection is one job, as a network printer takes it;
//   3. a write that the device never answers breaks the connection: the
//      bytes' fate is unknown, so nothing more is sent on it;
//   4. every wait for the device ends on the host clock: under a test's
//      clock a device that never answers costs no real time.
// An "ecp:" target is a "unix:" device on a parallel cable whose port
// offers ECP hardware mode (IEEE 1284 mode requests; the bytes are the same).
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "portlist.h"
#include "portwire.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "kernel/object.h"
#include "kernel/sys.h"
#include "win/windows.h"

namespace {

constexpr DWORD kPortSig = 0x54524F50;  // "PORT"
constexpr int kDeviceIdWaitMs = 500;
constexpr DWORD kDefaultWriteWaitMs = 5000;
constexpr DWORD kMaxWaitMs = 10000;

// IEEE 1284 modes (the masks of the mode requests).
constexpr WORD kModeCompat = 0x0001, kModeNibble = 0x0004, kModeEcpHw = 0x0100;

struct PmPort {
  DWORD sig = kPortSig;
  std::u16string name;
  std::string target;
  bool framed = false;
  bool ecp = false;  // the cable offers ECP hardware mode
  WORD readMode = kModeNibble, writeMode = kModeCompat;
  int fd = -1;
  bool inDoc = false;
  bool broken = false;
  std::string rx;    // unparsed frame bytes
  std::string back;  // back-channel bytes not yet read
  COMMTIMEOUTS to{};
  std::mutex m;
};

std::mutex g_live;
std::set<PmPort *> &Live() {
  static auto *s = new std::set<PmPort *>;
  return *s;
}

PmPort *Resolve(HANDLE h) {
  std::lock_guard<std::mutex> g(g_live);
  auto *p = static_cast<PmPort *>(h);
  if (!p || !Live().count(p) || p->sig != kPortSig) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

// The port of a write or read of count bytes at buffer, its count of bytes
// done cleared first; null, with the last error, for bad arguments or handle.
PmPort *TransferPort(HANDLE h, const BYTE *buffer, DWORD count, LPDWORD done) {
  if (!done || (!buffer && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *done = 0;
  return Resolve(h);
}

// Waits up to ms for input on fd. The device runs on real time and the
// wait ends on the host clock: with the clock a test moves on, the wait
// polls in short real slices and sleeps on the host clock between them.
bool WaitInput(int fd, int64_t ms) {
  if (!HostClockIsManual()) {
    pollfd pf{fd, POLLIN, 0};
    int64_t end = int64_t(GetTickCount64()) + ms;
    for (;;) {
      int64_t left = end - int64_t(GetTickCount64());
      int pr = poll(&pf, 1, int(left < 0 ? 0 : left));
      if (pr < 0 && errno == EINTR) continue;
      return pr > 0;
    }
  }
  ULONGLONG end = GetTickCount64() + ULONGLONG(ms < 0 ? 0 : ms);
  for (;;) {
    pollfd pf{fd, POLLIN, 0};
    int pr = poll(&pf, 1, 2);
    if (pr > 0) return true;
    if (pr < 0 && errno != EINTR) return false;
    if (GetTickCount64() >= end) return false;
    Sleep(10);
  }
}

int ConnectUnix(const std::string &path) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  if (path.size() >= sizeof(sa.sun_path)) return -1;
  memcpy(sa.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Room for a whole frame of the despooler's size: it goes in one call and
  // the device takes it in one read, not in turns of the default 208 KB.
  int room = int(portwire::kMaxPayload + portwire::kHeaderSize);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);  // a smaller limit only costs turns
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    host::SysGet().close(fd);
    return -1;
  }
  return fd;
}

int ConnectTcp(const std::string &hostPort) {
  size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string hostName = hostPort.substr(0, colon), port = hostPort.substr(colon + 1);
  addrinfo hints{}, *res = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(hostName.c_str(), port.c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo *a = res; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    host::SysGet().close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  return fd;
}

void Disconnect(PmPort &p) {
  if (p.fd >= 0) host::SysGet().close(p.fd);
  p.fd = -1;
}

// Sends head and then body as one stream, the body from where it lies: a
// job's data is not copied into a frame of its own.
bool SendAll(PmPort &p, const void *head, size_t headSize, const void *body, size_t bodySize) {
  iovec v[2] = {{const_cast<void *>(head), headSize}, {const_cast<void *>(body), bodySize}};
  size_t first = 0;
  while (first < 2) {
    if (v[first].iov_len == 0) {
      ++first;
      continue;
    }
    msghdr m{};
    m.msg_iov = v + first;
    m.msg_iovlen = 2 - first;
    ssize_t n = sendmsg(p.fd, &m, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      p.broken = true;
      return false;
    }
    size_t k = size_t(n);
    for (size_t i = first; i < 2 && k; ++i) {
      size_t t = std::min(k, v[i].iov_len);
      v[i].iov_base = static_cast<char *>(v[i].iov_base) + t;
      v[i].iov_len -= t;
      k -= t;
    }
  }
  return true;
}

bool SendAll(PmPort &p, const std::string &bytes) { return SendAll(p, bytes.data(), bytes.size(), nullptr, 0); }

// A frame whose payload is sent from the caller's buffer.
bool SendFrame(PmPort &p, uint8_t type, const void *payload, size_t n) {
  char head[portwire::kHeaderSize];
  portwire::Header(type, n, head);
  return SendAll(p, head, sizeof head, payload, n);
}

// Reads what arrives within waitMs (real time: the device is a process of
// its own). Framed ports sort frames: back-channel bytes go to p.back, a
// frame of type `want` ends the wait. Returns true when `want` came (or,
// with want 0, when any byte came).
bool Pump(PmPort &p, int waitMs, uint8_t want, std::string *payload) {
  ULONGLONG deadline = GetTickCount64() + ULONGLONG(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    if (p.framed) {
      uint8_t type;
      std::string body;
      int r;
      while ((r = portwire::Parse(p.rx, &type, &body)) == 1) {
        if (type == portwire::kBackChannel) {
          p.back += body;
          if (want == 0) return true;
        } else if (want && type == want) {
          if (payload) *payload = std::move(body);
          return true;
        }
        // Anything else is a late answer to a request given up on.
      }
      if (r < 0) {
        p.broken = true;
        return false;
      }
    }
    if (p.fd < 0 || p.broken) return false;
    ULONGLONG now = GetTickCount64();
    if (!WaitInput(p.fd, now >= deadline ? 0 : int64_t(deadline - now))) return false;
    char buf[4096];
    ssize_t n = host::SysGet().read(p.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      p.broken = true;
      return false;
    }
    if (p.framed) {
      p.rx.append(buf, size_t(n));
    } else {
      p.back.append(buf, size_t(n));
      if (want == 0) return true;
    }
  }
}

DWORD WriteWait(const PmPort &p) {
  DWORD w = p.to.WriteTotalTimeoutConstant ? p.to.WriteTotalTimeoutConstant : kDefaultWriteWaitMs;
  return std::min(w, kMaxWaitMs);
}

BOOL WINAPI PmEnumPorts(HANDLE, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                        LPDWORD pcReturned) {
  return EnumPortsW(pName, Level, pPorts, cbBuf, pcbNeeded, pcReturned);
}

BOOL WINAPI PmOpenPort(HANDLE, LPWSTR pName, PHANDLE pHandle) {
  if (!pName || !pHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string target;
  if (!spool::PortTarget(pName, &target)) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return FALSE;
  }
  auto *p = new PmPort;
  p->name = pName;
  bool ecp = target.rfind("ecp:", 0) == 0;
  if (target.rfind("unix:", 0) == 0 || ecp) {
    p->framed = true;
    p->ecp = ecp;
    p->target = target.substr(ecp ? 4 : 5);
    p->fd = ConnectUnix(p->target);
    if (p->fd < 0) {
      delete p;
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  } else if (target.rfind("tcp:", 0) == 0) {
    p->target = target.substr(4);
  } else {
    delete p;
    SetLastError(ERROR_UNKNOWN_PORT);
    return FALSE;
  }
  p->to.ReadTotalTimeoutConstant = 100;
  {
    std::lock_guard<std::mutex> g(g_live);
    Live().insert(p);
  }
  *pHandle = p;
  return TRUE;
}

BOOL WINAPI PmStartDocPort(HANDLE hPort, LPWSTR, DWORD, DWORD Level, LPBYTE pDocInfo) {
  PmPort *p = Resolve(hPort);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> g(p->m);
  if (p->inDoc) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  std::string docName;
  if (pDocInfo && Level >= 1 && Level <= 3) {
    LPWSTR name;
    memcpy(&name, pDocInfo, sizeof name);  // pDocName leads all three levels
    if (name) docName = host::Utf16ToUtf8(name);
  }
  if (!p->framed) {
    p->broken = false;
    p->back.clear();
    p->fd = ConnectTcp(p->target);
    if (p->fd < 0) {
      SetLastError(ERROR_PRINTER_NOT_FOUND);
      return FALSE;
    }
  } else if (p->broken || p->fd < 0) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  } else if (!SendAll(*p, portwire::Frame(portwire::kStartDoc, docName.data(), docName.size()))) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  p->inDoc = true;
  return TRUE;
}

BOOL WINAPI PmWritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  PmPort *p = TransferPort(hPort, pBuffer, cbBuf, pcbWritten);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> g(p->m);
  if (!p->inDoc) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (p->broken || p->fd < 0) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  if (cbBuf == 0) return TRUE;
  if (!p->framed) {
    if (!SendAll(*p, pBuffer, cbBuf, nullptr, 0)) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    *pcbWritten = cbBuf;
    return TRUE;
  }
  DWORD n = std::min<DWORD>(cbBuf, portwire::kMaxPayload);
  std::string ack;
  if (!SendFrame(*p, portwire::kWrite, pBuffer, n) ||
      !Pump(*p, int(WriteWait(*p)), portwire::kAccepted, &ack)) {
    // A connection that went is a port gone; one that only did not answer
    // in time may have taken the bytes, so it is not used again either.
    SetLastError(p->broken ? ERROR_DEVICE_NOT_CONNECTED : ERROR_TIMEOUT);
    p->broken = true;
    return FALSE;
  }
  DWORD accepted = std::min(portwire::U32(ack), n);
  if (accepted == 0) {
    // The device had no room: what a parallel port reports after its time-out.
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  *pcbWritten = accepted;
  return TRUE;
}

BOOL WINAPI PmReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  PmPort *p = TransferPort(hPort, pBuffer, cbBuffer, pcbRead);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> g(p->m);
  if (p->back.empty()) {
    DWORD wait = std::min(p->to.ReadTotalTimeoutConstant, kMaxWaitMs);
    Pump(*p, int(wait), 0, nullptr);
  } else {
    Pump(*p, 0, 0, nullptr);
  }
  if (p->back.empty() && (p->broken || p->fd < 0)) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  DWORD n = DWORD(std::min<size_t>(cbBuffer, p->back.size()));
  if (n) memcpy(pBuffer, p->back.data(), n);
  p->back.erase(0, n);
  *pcbRead = n;
  return TRUE;
}

BOOL WINAPI PmEndDocPort(HANDLE hPort) {
  PmPort *p = Resolve(hPort);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> g(p->m);
  if (!p->inDoc) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  p->inDoc = false;
  if (!p->framed) {
    Disconnect(*p);
    return TRUE;
  }
  if (!p->broken && p->fd >= 0) SendAll(*p, portwire::Frame(portwire::kEndDoc, nullptr, 0));
  return TRUE;
}

BOOL WINAPI PmClosePort(HANDLE hPort) {
  PmPort *p = Resolve(hPort);
  if (!p) return FALSE;
  {
    std::lock_guard<std::mutex> g(g_live);
    Live().erase(p);
  }
  {
    std::lock_guard<std::mutex> g(p->m);
    p->sig = 0;
    Disconnect(*p);
  }
  delete p;
  return TRUE;
}

bool IsLpt(const std::u16string &name) {
  return name.size() > 3 && (name[0] | 0x20) == u'l' && (name[1] | 0x20) == u'p' && (name[2] | 0x20) == u't' &&
         name[3] >= u'1' && name[3] <= u'9';
}

// The IEEE 1284 mode requests of a parallel port: its current modes, the
// modes its hardware offers, and a negotiation for a mode. The cable
// offers compatibility and nibble mode, and ECP hardware mode when it is
// an "ecp:" one.
BOOL ModeRequest(PmPort &p, DWORD control, LPWSTR in, DWORD inSize, LPWSTR out, DWORD outSize, LPDWORD returned) {
  if (!IsLpt(p.name)) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  WORD answer[2];
  DWORD n = 4;
  if (control == IOCTL_PAR_GET_DEVICE_CAPS) {
    answer[0] = WORD(kModeCompat | kModeNibble | (p.ecp ? kModeEcpHw : 0));
    n = 2;
  } else {
    if (control == IOCTL_IEEE1284_NEGOTIATE) {
      WORD want[2];
      if (!in || inSize < sizeof want) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      memcpy(want, in, sizeof want);
      // A mode the port cannot give falls back to what every port can.
      p.readMode = want[0] == kModeNibble || (p.ecp && want[0] == kModeEcpHw) ? want[0] : kModeNibble;
      p.writeMode = want[1] == kModeCompat || (p.ecp && want[1] == kModeEcpHw) ? want[1] : kModeCompat;
    }
    answer[0] = p.readMode;
    answer[1] = p.writeMode;
  }
  if (!out || outSize < n) {
    if (returned) *returned = n;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(out, answer, n);
  if (returned) *returned = n;
  return TRUE;
}

BOOL WINAPI PmGetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                     DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer,
                                     LPDWORD lpcbReturned) {
  PmPort *p = Resolve(hPort);
  if (!p) return FALSE;
  if (lpcbReturned) *lpcbReturned = 0;
  std::lock_guard<std::mutex> g(p->m);
  if (ControlID == 0 || !p->framed) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (p->broken || p->fd < 0) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  if (ControlID == IOCTL_PAR_QUERY_DEVICE_ID) {
    std::string id;
    if (!SendAll(*p, portwire::Frame(portwire::kIdRequest, nullptr, 0)) ||
        !Pump(*p, kDeviceIdWaitMs, portwire::kDeviceId, &id)) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
    if (!lpOutBuffer || cbOutBuffer < id.size()) {
      if (lpcbReturned) *lpcbReturned = DWORD(id.size());
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    memcpy(lpOutBuffer, id.data(), id.size());
    if (lpcbReturned) *lpcbReturned = DWORD(id.size());
    return TRUE;
  }
  if (ControlID == IOCTL_PAR_SET_INFORMATION) {
    if (!lpInBuffer || cbInBuffer < 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    uint8_t mode;
    memcpy(&mode, lpInBuffer, 1);
    if (mode & PARALLEL_INIT) SendAll(*p, portwire::Frame(portwire::kReset, nullptr, 0));
    return TRUE;
  }
  if (ControlID == IOCTL_IEEE1284_GET_MODE || ControlID == IOCTL_PAR_GET_DEVICE_CAPS ||
      ControlID == IOCTL_IEEE1284_NEGOTIATE)
    return ModeRequest(*p, ControlID, lpInBuffer, cbInBuffer, lpOutBuffer, cbOutBuffer, lpcbReturned);
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL WINAPI PmSetPortTimeOuts(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD) {
  PmPort *p = Resolve(hPort);
  if (!p) return FALSE;
  if (!lpCTO) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(p->m);
  p->to = *lpCTO;
  return TRUE;
}

VOID WINAPI PmShutdown(HANDLE) {}

MONITOR2 g_table = [] {
  MONITOR2 m{};
  m.cbSize = sizeof(MONITOR2);
  m.pfnEnumPorts = PmEnumPorts;
  m.pfnOpenPort = PmOpenPort;
  m.pfnStartDocPort = PmStartDocPort;
  m.pfnWritePort = PmWritePort;
  m.pfnReadPort = PmReadPort;
  m.pfnEndDocPort = PmEndDocPort;
  m.pfnClosePort = PmClosePort;
  m.pfnGetPrinterDataFromPort = PmGetPrinterDataFromPort;
  m.pfnSetPortTimeOuts = PmSetPortTimeOuts;
  m.pfnShutdown = PmShutdown;
  return m;
}();

char g_monitorHandle;

}  // namespace

extern "C" LPMONITOR2 HostPortMonitor(PMONITORINIT, PHANDLE phMonitor) {
  if (!phMonitor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *phMonitor = &g_monitorHandle;
  return &g_table;
}
