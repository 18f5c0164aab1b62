// The sample printer's device-configuration DLL (ORVUDC.DLL): finds the
// printer on the network and reports its address. The user interface binds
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
// An address is a dotted IPv4 address or a host name. The sample does not
// reach the device over the network: it has no protocol to ask it with, so
// it reports the address and answers no configuration attribute (the
// configuration query then fails; nothing is taken over). The data files
// and the select argument are not read.
//
// Errors: 1 no such handle, 2 a null or malformed argument, 3 an attribute
// the DLL does not answer, 4 no device found, 5 a call out of order.
#include <stdint.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>

#include "win/windows.h"

namespace {

enum : int { kOk = 0, kNoHandle = 1, kBadArgument = 2, kUnknown = 3, kNotFound = 4, kOutOfOrder = 5 };

constexpr size_t kTextBytes = 256;

struct Device {
  DWORD mode = 0;  // 0 until set
  DWORD langId = 0;
  std::string tryAddress;
  std::string address;  // set once the device is found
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

Device *Find(ULONG_PTR h) {
  auto it = g_devices.find(h);
  return it == g_devices.end() ? nullptr : &it->second;
}

// The device's configuration is not known to the sample (see above).
int NoNumber(ULONG_PTR h, const char *name, LONG *out) {
  std::lock_guard<std::mutex> l(g_lock);
  if (!Find(h)) return kNoHandle;
  if (!name || !out) return kBadArgument;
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
  std::lock_guard<std::mutex> l(g_lock);
  Device *d = Find(h);
  if (!d) return kNoHandle;
  if (!port || !model || !model[0]) return kBadArgument;
  if (d->mode == 0) return kOutOfOrder;
  d->address.clear();
  if (d->mode == 2 && IsAddress(d->tryAddress)) {
    d->address = d->tryAddress;
  } else {
    d->address = PortAddress(port);
  }
  return d->address.empty() ? kNotFound : kOk;
}

DRVEXPORT int KVZADC_GetValueString(ULONG_PTR h, const char *name, DWORD,
                                                                 char *out) {
  std::lock_guard<std::mutex> l(g_lock);
  Device *d = Find(h);
  if (!d) return kNoHandle;
  if (!name || !out) return kBadArgument;
  if (strcmp(name, "_KVZADC_NetworkAddress") != 0) return kUnknown;
  if (d->address.empty()) return kOutOfOrder;
  // Addresses are found only when they fit (at most 253 characters).
  memcpy(out, d->address.c_str(), d->address.size() + 1);
  return kOk;
}

DRVEXPORT int KVZADC_GetValueBoolean(ULONG_PTR h, const char *name, DWORD,
                                                                  LONG *out) {
  return NoNumber(h, name, out);
}

DRVEXPORT int KVZADC_GetValueInteger(ULONG_PTR h, const char *name, DWORD,
                                                                  LONG *out) {
  return NoNumber(h, name, out);
}

DRVEXPORT int KVZADC_GetValueUInteger(ULONG_PTR h, const char *name, DWORD,
                                                                   LONG *out) {
  return NoNumber(h, name, out);
}

DRVEXPORT int KVZADC_CloseDevice(ULONG_PTR h) {
  std::lock_guard<std::mutex> l(g_lock);
  return g_devices.erase(h) ? kOk : kNoHandle;
}

}  // extern "C"
