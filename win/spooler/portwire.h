// The wire between the host's port monitor and a device on a local socket
// (the simulated printer). A parallel or USB cable carries more than a byte
// stream: the device ID is asked out of band, the device accepts as much
// of a write as it has room for, and the back channel runs beside the data.
// So every message is a frame:
//
//   offset 0  u8   type
//   offset 1  u32  payload length, little-endian (at most kWireMaxPayload)
//   offset 5  payload
//
// host -> device: 'S' start of a document (payload: document name, UTF-8),
//   'W' data to write, 'E' end of the document, 'I' device-ID request,
//   'C' port reset (PARALLEL_INIT).
// device -> host: 'A' answer to a 'W': u32 bytes accepted (0 = refused,
//   the device has no room); 'I' the IEEE 1284 device ID, its first two
//   bytes the big-endian length including themselves; 'B' back-channel
//   bytes (PJL replies), sent whenever the device has any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace portwire {

constexpr size_t kHeaderSize = 5;
constexpr uint32_t kMaxPayload = 1u << 20;

enum : uint8_t {
  kStartDoc = 'S',
  kWrite = 'W',
  kEndDoc = 'E',
  kIdRequest = 'I',
  kReset = 'C',
  kAccepted = 'A',
  kDeviceId = 'I',
  kBackChannel = 'B',
};

// The head of a frame of n payload bytes, for a sender that sends the
// payload from where it lies.
inline void Header(uint8_t type, size_t n, char out[kHeaderSize]) {
  out[0] = char(type);
  uint32_t len = uint32_t(n);
  for (int i = 0; i < 4; ++i) out[1 + i] = char((len >> (8 * i)) & 0xFF);
}

inline std::string Frame(uint8_t type, const void *data, size_t n) {
  std::string f(kHeaderSize + n, '\0');
  Header(type, n, &f[0]);
  if (n) memcpy(&f[kHeaderSize], data, n);
  return f;
}

inline std::string FrameU32(uint8_t type, uint32_t v) {
  unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return Frame(type, b, 4);
}

// Takes one whole frame off the front of buf. Returns 1 with the frame,
// 0 when more bytes are needed, -1 when the length is out of range.
inline int Parse(std::string &buf, uint8_t *type, std::string *payload) {
  if (buf.size() < kHeaderSize) return 0;
  uint32_t len = 0;
  for (int i = 0; i < 4; ++i) len |= uint32_t(uint8_t(buf[1 + i])) << (8 * i);
  if (len > kMaxPayload) return -1;
  if (buf.size() - kHeaderSize < len) return 0;
  *type = uint8_t(buf[0]);
  payload->assign(buf, kHeaderSize, len);
  buf.erase(0, kHeaderSize + size_t(len));
  return 1;
}

inline uint32_t U32(const std::string &p) {
  if (p.size() < 4) return 0;
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}

}  // namespace portwire
