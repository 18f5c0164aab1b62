// The property records the rendering plug-in would have written, built
// for the spool side's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jobinfo.h"
#include "psdevmode.h"
#include "win/windows.h"

namespace spltest {

// The size field counts the raw bytes, while the data has two upper-case hex digits for each. The
// four bytes 03 00 00 00 become "size=4 data=03000000" and a line end.
inline std::string Record(const std::string &owner, const std::string &name, const void *data, size_t size) {
  std::string line = "%KVPS PROPERTY owner=" + owner + " name=" + name + " type=BINARY size=" +
                     std::to_string(size) + " data=";
  const auto *b = static_cast<const BYTE *>(data);
  for (size_t i = 0; i < size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b[i]);
    line += hex;
  }
  return line + "\r\n";
}

// The public DEVMODE with the private one behind it.
struct JobDevmode {
  // One block for both parts, so that a single record can carry them. The 200 extra bytes must
  // match dmDriverExtra below.
  BYTE bytes[sizeof(DEVMODEW) + 200] = {};
  JobDevmode() {
    auto *dm = reinterpret_cast<DEVMODEW *>(bytes);
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 200;
    dm->dmCopies = 1;
    kvps::PsDevmodeDefaults(Private());
  }
  BYTE *Private() { return bytes + sizeof(DEVMODEW); }
  DEVMODEW *Public() { return reinterpret_cast<DEVMODEW *>(bytes); }
  // The length includes the terminator. A keyword or value that is refused fails the test and is
  // named in the message.
  void Set(const char *keyword, const char *text) {
    EXPECT_TRUE(kvps::SetOption(Private(), keyword, text, std::strlen(text) + 1)) << keyword;
  }
  void SetU32(const char *keyword, uint32_t v) { EXPECT_TRUE(kvps::SetOption(Private(), keyword, &v, sizeof v)) << keyword; }
  std::string AsRecord() const { return Record("__Serialize__", "__PublicDM__", bytes, sizeof bytes); }
};

inline std::string JobInfoRecord(const kvps::JobInfoTable &t) {
  std::vector<BYTE> image(t.SerializedSize());
  t.Serialize(image.data(), image.size());
  return Record("__Serialize__", "__JobInfo__", image.data(), image.size());
}
inline std::string JclState(bool ctrlD, bool noHeader) {
  // One byte per flag, in this order; exchanging them would swap the control-D and the no-header
  // cases.
  BYTE s[2] = {BYTE(ctrlD), BYTE(noHeader)};
  return Record("JclHandler", "__Serialize__", s, 2);
}
inline std::string StartDocRecord(const std::u16string &name) {
  // UTF-16 with its terminator, counted in bytes: "R" takes 4.
  return Record("__Serialize__", "__StartDoc__", name.c_str(), 2 * name.size() + 2);
}
// The value 3 marks the start of the stream. Tests pass another number to get a record that is
// treated as an ordinary one.
inline std::string BeginStreamRecord(DWORD v = 3) { return Record("__Serialize__", "__BeginStream__", &v, 4); }

}  // namespace spltest
