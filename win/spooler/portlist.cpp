// The spooler's list of ports: where each port of the host's port monitor
// leads (HostPortSetTarget), EnumPortsW (levels 1 and 2) and SetPortW
// (level 3, the status a language monitor reports for its port).
#include <map>
#include <mutex>
#include <string>

#include "jobpack.h"
#include "portlist.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

// HostPortSetTarget fills name, target and type, and SetPortW fills the rest, so a port can be
// listed and opened before any status has come. hasStatus tells a reported status of 0 from no
// report at all.
struct PortEntry {
  std::u16string name;
  std::string target;
  DWORD type = PORT_TYPE_WRITE;
  bool hasStatus = false;
  DWORD status = 0, severity = 0, statusCount = 0;
};

struct Ports {
  std::mutex lock;
  std::map<std::u16string, PortEntry> byKey;  // key: upper-case name
};

// Allocated once and never freed, so the list and its mutex stay usable while other statics are
// destroyed at exit.
Ports &P() {
  static Ports *p = new Ports;
  return *p;
}

std::u16string Key(LPCWSTR name) {
  std::u16string k(name);
  // Only ASCII letters fold: "lpt1:" and "LPT1:" share one key, while accented letters that differ
  // in case stay distinct.
  for (auto &c : k)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return k;
}

const char16_t kMonitorName[] = u"Local Port";

}  // namespace

namespace spool {

bool PortTarget(LPCWSTR name, std::string *target) {
  if (!name) return false;
  Ports &p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.byKey.find(Key(name));
  if (it == p.byKey.end()) return false;
  *target = it->second.target;
  return true;
}

void PortsReset() {
  Ports &p = P();
  std::lock_guard<std::mutex> g(p.lock);
  p.byKey.clear();
}

}  // namespace spool

extern "C" {

void HostSpoolResetJobs(void);

void HostSpoolReset(void) {
  HostSpoolResetJobs();
  spool::PortsReset();
}

// Adds a port or redirects a known one. Redirecting replaces name, target and type in place and
// leaves a reported status and its count as they were.
BOOL HostPortSetTarget(LPCWSTR portName, const char *target, DWORD fPortType) {
  if (!portName || !*portName || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Ports &p = P();
  std::lock_guard<std::mutex> g(p.lock);
  PortEntry &e = p.byKey[Key(portName)];
  e.name = portName;
  e.target = target;
  e.type = fPortType;
  return TRUE;
}

BOOL HostSpoolGetPortStatus(LPCWSTR portName, DWORD *status, DWORD *severity) {
  if (!portName) return FALSE;
  Ports &p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.byKey.find(Key(portName));
  // An unknown port and a port without a report give the same FALSE, and neither sets a last
  // error.
  if (it == p.byKey.end() || !it->second.hasStatus) return FALSE;
  if (status) *status = it->second.status;
  if (severity) *severity = it->second.severity;
  return TRUE;
}

DWORD HostSpoolPortStatusCount(LPCWSTR portName) {
  if (!portName) return 0;
  Ports &p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.byKey.find(Key(portName));
  return it == p.byKey.end() ? 0 : it->second.statusCount;
}

BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  Ports &p = P();
  // Held from counting to placing: a port added in between would need room that was never counted.
  std::lock_guard<std::mutex> g(p.lock);
  size_t rec = Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
  // The third argument reserves the fixed records. Three ports at level 2 reserve three
  // PORT_INFO_2W and then count nine strings, the same ones that the second loop places.
  spool::Packer pk(pPorts, cbBuf, p.byKey.size() * rec);
  for (auto &e : p.byKey) {
    pk.Count(e.second.name);
    if (Level == 2) {
      pk.Count(kMonitorName);
      pk.Count(u"");
    }
  }
  if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
  size_t i = 0;
  for (auto &e : p.byKey) {
    if (Level == 1) {
      PORT_INFO_1W pi{pk.Place(e.second.name)};
      // The record is built locally and copied, because a byte buffer from the caller need not be
      // aligned for pointers.
      memcpy(pPorts + i * rec, &pi, sizeof pi);
    } else {
      PORT_INFO_2W pi{};
      pi.pPortName = pk.Place(e.second.name);
      pi.pMonitorName = pk.Place(kMonitorName);
      pi.pDescription = pk.Place(u"");
      pi.fPortType = e.second.type;
      memcpy(pPorts + i * rec, &pi, sizeof pi);
    }
    ++i;
  }
  *pcReturned = DWORD(i);
  return TRUE;
}

BOOL WINAPI SetPortW(LPWSTR pName, LPWSTR pPortName, DWORD dwLevel, LPBYTE pPortInfo) {
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (dwLevel != 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!pPortName || !pPortInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PORT_INFO_3W pi;
  memcpy(&pi, pPortInfo, sizeof pi);
  // Checked before the lookup, so a severity above PORT_STATUS_TYPE_INFO gives
  // ERROR_INVALID_PARAMETER even for an unknown port, and no entry changes.
  if (pi.dwSeverity > PORT_STATUS_TYPE_INFO) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Ports &p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.byKey.find(Key(pPortName));
  if (it == p.byKey.end()) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return FALSE;
  }
  it->second.hasStatus = true;
  it->second.status = pi.dwStatus;
  it->second.severity = pi.dwSeverity;
  // Counts reports, not changes: the same status sent twice adds two.
  ++it->second.statusCount;
  return TRUE;
}

}  // extern "C"
