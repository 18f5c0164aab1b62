// fuzz-libs: winkernel winreg
// fuzz-sources: samples/adc/orvudc.cpp samples/adc/orvudcpjl.cpp
// The sample device-configuration DLL: the address a user stored and the
// port's name, as the Web button hands them over, and what it then reports;
// and the printer's replies to its configuration query.
// Input: a mode byte, then the stored address and the port name, separated
// by a NUL. A mode byte with bit 7 set makes the rest the printer's replies
// instead (a configuration query itself would go out to the network).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "samples/adc/orvudcpjl.h"
#include "win/windows.h"

extern "C" {
ULONG_PTR KVZADC_OpenDevice(const char *, const char *, DWORD);
int KVZADC_SetAttribute(ULONG_PTR, const char *, const void *);
int KVZADC_SelectDevice(ULONG_PTR, HWND, const char *, const char *, const char *);
int KVZADC_GetValueString(ULONG_PTR, const char *, DWORD, char *);
int KVZADC_GetValueInteger(ULONG_PTR, const char *, DWORD, LONG *);
int KVZADC_CloseDevice(ULONG_PTR);
}

namespace {

void Replies(const uint8_t *data, size_t size) {
  orvudc::DeviceConfig c;
  c.memoryMb = -7;
  if (!orvudc::ParseReplies(reinterpret_cast<const char *>(data), size, &c)) {
    if (c.memoryMb != -7 || !c.trays.empty()) abort();  // a refused answer leaves nothing
    return;
  }
  if (c.memoryMb < 0 || c.trays.size() > 16) abort();
  for (const orvudc::DeviceTray &t : c.trays) {
    if (t.feed < 0 || t.feed > 100000 || t.across < 0 || t.across > 100000 || t.direction < 0) abort();
    if (!orvudc::MediaTypeName(t.media)[0]) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 0x80) {
    Replies(data + 1, size - 1);
    return 0;
  }
  const DWORD mode = data[0] % 4 == 1 ? 2 : data[0] % 4;
  const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::string stored = rest.substr(0, nul), port = nul == std::string::npos ? "" : rest.substr(nul + 1);
  ULONG_PTR h = KVZADC_OpenDevice("ORVUDC1.DAT", "ORVUDC2.DAT", 0);
  if (!h) abort();
  DWORD lang = 1033;
  KVZADC_SetAttribute(h, "_KVZADC_LangId", &lang);
  KVZADC_SetAttribute(h, "_KVZADC_Mode", &mode);
  KVZADC_SetAttribute(h, "_KVZADC_EWSTryAddress", stored.c_str());
  char out[256];
  memset(out, 'x', sizeof out);
  if (KVZADC_SelectDevice(h, nullptr, port.c_str(), "Orvu C550 PCL XL", "ORVUDC.INI") == 0) {
    if (KVZADC_GetValueString(h, "_KVZADC_NetworkAddress", 0, out) != 0) abort();
    // The address found is one of the two given, whole and ended.
    const size_t n = strnlen(out, sizeof out);
    if (n == 0 || n == sizeof out) abort();
    const std::string found(out, n);
    if (found != stored && port.find(found) == std::string::npos) abort();
  } else if (KVZADC_GetValueString(h, "_KVZADC_NetworkAddress", 0, out) == 0) {
    abort();  // no device, no address
  }
  LONG v = 0;
  KVZADC_GetValueInteger(h, "NumberOfInputTray", 0, &v);
  if (KVZADC_CloseDevice(h) != 0 || KVZADC_CloseDevice(h) == 0) abort();
  return 0;
}
