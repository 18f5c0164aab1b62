// The sample printer's device-configuration DLL (ORVUDC.DLL): finds the
// printer on the network, reports its address and, for a configuration
// query, what the printer says of its duplex unit, memory and trays. The user interface binds
// it by path at each call and frees it again, so the devices it opened live
// in a table of the module, which stays loaded for the life of the process
// (it is linked not to be unloaded).
//
// Calls (all strings ANSI; 0 is success except for the open):
//   KVZADC_OpenDevice(data file 1, data file 2, 0)       a handle, 0 on failure
//   KVZADC_SetAttribute(h, name, value)                  "_KVZADC_LangId" (DWORD),
//        "_KVZADC_Mode" (DWORD: 1 configuration, 2 address), "_KVZADC_EWSTryAddress" (text)
//   KVZADC_SelectDevice(h, window, port, model, select)  finds the device
//   KVZADC_GetValueBoolean/Integer/UInteger(h, name, index, out LONG)
//   KVZADC_GetValueString(h, name, index, out 256 bytes)
//   KVZADC_CloseDevice(h)
//
// Finding the device: in mode 2 the address the user stored is tried first;
// otherwise (or when it is no address) the port names it, as a standard
// TCP/IP port does ("IP_192.168.1.20") or as a port named by its address.
// An address is a dotted IPv4 address or a host name. A configuration query
// (mode 1) then asks the printer over its raw port (the TCP/IP port's
// PortNumber, 9100 when none is configured) with PJL; a printer that
// refuses, stays silent past the time-out or answers malformed is not found,
// so the query takes nothing over. The data files and the select argument
// are not read.
//
// Attributes answered after a configuration query: "DuplexModule"
// (boolean), "MemorySizeInMByte", "NumberOfInputTray" and, per tray index
// from 0, "InputTrayIndex", "InputTrayMediaDirection",
// "InputTrayMediaDimFeedDirChosen", "InputTrayMediaDimXFeedDirChosen"
// (integers, the dimensions in micrometres; the unsigned read gives the same) and "InputTrayMediaType"
// (string).
//
// Errors: 1 no such handle, 2 a null or malformed argument, 3 an attribute
// the DLL does not answer, 4 no device found, 5 a call out of order.
#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "orvudcpjl.h"
#include "win/windows.h"
#include "win/winreg.h"

namespace {

enum : int { kOk = 0, kNoHandle = 1, kBadArgument = 2, kUnknown = 3, kNotFound = 4, kOutOfOrder = 5 };

constexpr size_t kTextBytes = 256;

struct Device {
  DWORD mode = 0;  // 0 until set
  DWORD langId = 0;
  std::string tryAddress;
  std::string address;  // set once the device is found
  bool asked = false;   // config holds the printer's answers
  orvudc::DeviceConfig config;
};

std::mutex g_lock;
std::map<ULONG_PTR, Device> g_devices;
ULONG_PTR g_next = 1;

bool IsIpv4(const std::string &s) {
  int parts = 0;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = i;
    unsigned v = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - i < 3) v = v * 10 + unsigned(s[j++] - '0');
    if (j == i || v > 255 || (j < s.size() && s[j] != '.')) return false;
    ++parts;
    i = j + 1;
  }
  return parts == 4;
}

// RFC 1123: labels of letters, digits and inner hyphens, at most 63 each.
bool IsHostName(const std::string &s) {
  if (s.empty() || s.size() > 253) return false;
  size_t label = 0;
  bool letter = false;
  for (size_t i = 0; i <= s.size(); ++i) {
    char c = i < s.size() ? s[i] : '.';
    if (c == '.') {
      if (label == 0 || label > 63 || s[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && !(c >= '0' && c <= '9') && !(c == '-' && label > 0)) return false;
    letter = letter || alpha || c == '-';
    ++label;
  }
  return letter;  // all digits is a malformed IPv4 address, not a name
}

bool IsAddress(const std::string &s) { return IsIpv4(s) || IsHostName(s); }

// The address a port name gives, empty when it gives none.
std::string PortAddress(const char *port) {
  std::string p = port;
  if (p.size() > 3 && (p.compare(0, 3, "IP_") == 0)) p = p.substr(3);
  return IsAddress(p) ? p : std::string();
}

// The raw port the TCP/IP port monitor keeps for the port.
unsigned RawPort(const char *port) {
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
  for (const char *p = port; *p; ++p) key += char16_t(static_cast<unsigned char>(*p));
  DWORD number = 9100, size = sizeof number, type = 0;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
    DWORD v = 0;
    if (RegQueryValueExW(k, u"PortNumber", nullptr, &type, reinterpret_cast<BYTE *>(&v), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof v && v > 0 && v < 65536)
      number = v;
    RegCloseKey(k);
  }
  return number;
}

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Waits for the socket until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, long long deadline) {
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, int(left));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

// Asks the printer at the address; false when it cannot be reached or does
// not answer whole within the time-out.
constexpr int kTimeoutMs = 3000;
constexpr size_t kMaxReply = 64 * 1024;

bool AskPrinter(const std::string &address, unsigned port, orvudc::DeviceConfig *out) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
  const long long deadline = NowMs() + kTimeoutMs;
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool ok = false;
  if (fd >= 0) {
    int r = connect(fd, found->ai_addr, found->ai_addrlen);
    int err = 0;
    socklen_t len = sizeof err;
    bool connected = r == 0 || (errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline) &&
                                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0);
    size_t sent = 0;
    const size_t total = strlen(orvudc::kRequest);
    while (connected && sent < total) {
      ssize_t n = send(fd, orvudc::kRequest + sent, total - sent, MSG_NOSIGNAL);
      if (n > 0) sent += size_t(n);
      else if (n < 0 && errno == EINTR) continue;
      else if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, deadline)) continue;
      else connected = false;
    }
    std::string reply;
    char buf[4096];
    while (connected && !ok && reply.size() < kMaxReply && WaitFor(fd, POLLIN, deadline)) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      reply.append(buf, size_t(n));
      ok = orvudc::ParseReplies(reply.data(), reply.size(), out);
    }
    close(fd);
  }
  freeaddrinfo(found);
  return ok;
}

Device *Find(ULONG_PTR h) {
  auto it = g_devices.find(h);
  return it == g_devices.end() ? nullptr : &it->second;
}

// A number the printer told, by attribute name and tray index.
int Number(ULONG_PTR h, const char *name, DWORD index, LONG *out, bool boolean) {
  std::lock_guard<std::mutex> l(g_lock);
  Device *d = Find(h);
  if (!d) return kNoHandle;
  if (!name || !out) return kBadArgument;
  if (!d->asked) return kOutOfOrder;
  const orvudc::DeviceConfig &c = d->config;
  if (boolean) {
    if (strcmp(name, "DuplexModule") != 0) return kUnknown;
    *out = c.duplex;
    return kOk;
  }
  if (strcmp(name, "MemorySizeInMByte") == 0) {
    *out = LONG(c.memoryMb);
    return kOk;
  }
  if (strcmp(name, "NumberOfInputTray") == 0) {
    *out = LONG(c.trays.size());
    return kOk;
  }
  static const char *const kPerTray[] = {"InputTrayIndex", "InputTrayMediaDirection",
                                         "InputTrayMediaDimFeedDirChosen", "InputTrayMediaDimXFeedDirChosen"};
  for (size_t k = 0; k < 4; ++k) {
    if (strcmp(name, kPerTray[k]) != 0) continue;
    if (index >= c.trays.size()) return kBadArgument;
    const orvudc::DeviceTray &t = c.trays[index];
    // The printer tells 0.1 mm; the query reads micrometres.
    const long v[] = {long(index) + 1, t.direction, t.feed * 100, t.across * 100};
    *out = LONG(v[k]);
    return kOk;
  }
  return kUnknown;
}

}  // namespace

extern "C" {

DRVEXPORT ULONG_PTR KVZADC_OpenDevice(const char *data1, const char *data2, DWORD) {
  if (!data1 || !data2) return 0;
  std::lock_guard<std::mutex> l(g_lock);
  ULONG_PTR h = g_next++;
  g_devices[h] = Device{};
  return h;
}

DRVEXPORT int KVZADC_SetAttribute(ULONG_PTR h, const char *name, const void *value) {
  std::lock_guard<std::mutex> l(g_lock);
  Device *d = Find(h);
  if (!d) return kNoHandle;
  if (!name || !value) return kBadArgument;
  if (strcmp(name, "_KVZADC_LangId") == 0) {
    memcpy(&d->langId, value, sizeof(DWORD));
    return kOk;
  }
  if (strcmp(name, "_KVZADC_Mode") == 0) {
    DWORD mode;
    memcpy(&mode, value, sizeof mode);
    if (mode != 1 && mode != 2) return kBadArgument;
    d->mode = mode;
    return kOk;
  }
  if (strcmp(name, "_KVZADC_EWSTryAddress") == 0) {
    const char *s = static_cast<const char *>(value);
    size_t n = strnlen(s, kTextBytes);
    if (n == kTextBytes) return kBadArgument;
    d->tryAddress.assign(s, n);
    return kOk;
  }
  return kUnknown;
}

DRVEXPORT int KVZADC_SelectDevice(ULONG_PTR h, HWND, const char *port,
                                                               const char *model, const char *) {
  std::unique_lock<std::mutex> l(g_lock);
  Device *d = Find(h);
  if (!d) return kNoHandle;
  if (!port || !model || !model[0]) return kBadArgument;
  if (d->mode == 0) return kOutOfOrder;
  d->address.clear();
  d->asked = false;
  if (d->mode == 2 && IsAddress(d->tryAddress)) {
    d->address = d->tryAddress;
  } else {
    d->address = PortAddress(port);
  }
  if (d->address.empty()) return kNotFound;
  if (d->mode != 1) return kOk;
  // The printer is asked without the lock: other handles go on meanwhile.
  const std::string address = d->address;
  const unsigned rawPort = RawPort(port);
  l.unlock();
  orvudc::DeviceConfig config;
  const bool answered = AskPrinter(address, rawPort, &config);
  l.lock();
  if (!(d = Find(h))) return kNoHandle;  // closed meanwhile
  if (!answered) {
    d->address.clear();
    return kNotFound;
  }
  d->config = config;
  d->asked = true;
  return kOk;
}

DRVEXPORT int KVZADC_GetValueString(ULONG_PTR h, const char *name, DWORD index,
                                                                 char *out) {
  std::lock_guard<std::mutex> l(g_lock);
  Device *d = Find(h);
  if (!d) return kNoHandle;
  if (!name || !out) return kBadArgument;
  if (strcmp(name, "InputTrayMediaType") == 0) {
    if (!d->asked) return kOutOfOrder;
    if (index >= d->config.trays.size()) return kBadArgument;
    const char *type = orvudc::MediaTypeName(d->config.trays[index].media);
    memcpy(out, type, strlen(type) + 1);
    return kOk;
  }
  if (strcmp(name, "_KVZADC_NetworkAddress") != 0) return kUnknown;
  if (d->address.empty()) return kOutOfOrder;
  // Addresses are found only when they fit (at most 253 characters).
  memcpy(out, d->address.c_str(), d->address.size() + 1);
  return kOk;
}

DRVEXPORT int KVZADC_GetValueBoolean(ULONG_PTR h, const char *name, DWORD index,
                                                                  LONG *out) {
  return Number(h, name, index, out, true);
}

DRVEXPORT int KVZADC_GetValueInteger(ULONG_PTR h, const char *name, DWORD index,
                                                                  LONG *out) {
  return Number(h, name, index, out, false);
}

DRVEXPORT int KVZADC_GetValueUInteger(ULONG_PTR h, const char *name, DWORD index,
                                                                   LONG *out) {
  return Number(h, name, index, out, false);
}

DRVEXPORT int KVZADC_CloseDevice(ULONG_PTR h) {
  std::lock_guard<std::mutex> l(g_lock);
  return g_devices.erase(h) ? kOk : kNoHandle;
}

}  // extern "C"
