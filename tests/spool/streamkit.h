// Renderer-shaped streams for the spool side's tests: PCL XL from the
// encoders with control records framed as the renderer frames them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/xl/xlop.h"
#include "render/xl/xltags.h"
#include "xlctl.h"

namespace streamkit {

using Bytes = std::vector<BYTE>;

// A renderer-shaped stream.
struct Stream {
  Bytes b;
  XlMemorySink sink;
  XlOutput out;
  Stream() { xl_output_initMemory(&out, &sink, XL_SIDE_RENDERER, nullptr); }
  Bytes& bytes() {
    // Copied afresh on each call: bytes written later show up in b only after the next call.
    b = sink.bytes;
    return b;
  }
  void record(BYTE code, const Bytes& payload = {}, bool withPayload = false) {
    const BYTE head[] = {XLCTL_TAG_UBYTE, code, XLCTL_TAG_ATTR_UBYTE, XLCTL_ATTR_COMMAND, XLCTL_OPERATOR};
    xl_write(&out, head, sizeof head);
    // A non-empty payload is written in any case; withPayload matters for an empty one, which then
    // still gets its embedded data of length 0.
    if (withPayload || !payload.empty()) xl_embeddeddata(&out, payload.data(), static_cast<DWORD>(payload.size()));
  }
  template <class T>
  void recordOf(BYTE code, const T& v) {
    // The payload is the value's raw memory, padding included, so T must be trivially copyable.
    Bytes p(sizeof v);
    memcpy(p.data(), &v, sizeof v);
    record(code, p, true);
  }
  void startPage(BYTE color, BYTE tray, BYTE paper) {
    XlIcStartPage sp{0, 0, color, tray, paper, 0};
    recordOf(XLIC_STARTPAGE, sp);
  }
  void matrix(const FLOAT m[6]) {
    // Six FLOATs of 4 bytes; m is a pointer here, so sizeof m would not give 24.
    Bytes p(24);
    memcpy(p.data(), m, 24);
    record(XLIC_SETCOORDINATE, p, true);
  }
};

inline bool contains(const Bytes& hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}
// The result counts from the start of hay, not from the offset: a match at 5 searched from 3 gives
// 5. from must not exceed hay's size.
inline size_t find(const Bytes& hay, const Bytes& needle, size_t from = 0) {
  auto it = std::search(hay.begin() + static_cast<long>(from), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}
inline Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }


}  // namespace streamkit
