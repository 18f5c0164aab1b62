// A writer fixture: a memory sink with the renderer's state cache; at the end
// of each test the bytes written must read back as a well-formed stream.
#pragma once

#include "render/xl/xlop.h"
#include "tests/render/xl/xlreader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

inline std::string hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (BYTE c : b) {
    std::snprintf(t, sizeof t, "%02X ", c);
    s += t;
  }
  return s;
}

// Little-endian bytes of a real, for building expectations.
inline Bytes realBytes(float f) {
  DWORD u = xl_realBits(f);
  return {BYTE(u), BYTE(u >> 8), BYTE(u >> 16), BYTE(u >> 24)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

class XlWriterTest : public ::testing::Test {
 protected:
  XlMemorySink sink;
  XlStateCache cache{};
  XlOutput out{};
  // How the stream is checked at the end of the test.
  xltest::ReadMode checkMode = xltest::ReadMode::Operators;
  bool truncatedOk = false;
  // Every stream produced in the test, each checked at the end.
  std::vector<Bytes> streams;

  void SetUp() override {
    xl_initcgs(&cache);
    xl_output_initMemory(&out, &sink, XL_SIDE_RENDERER, &cache);
  }

  // Hands back what was written and starts a fresh stream.
  Bytes take() {
    Bytes b = sink.bytes;
    streams.push_back(b);
    sink.bytes.clear();
    return b;
  }

  void TearDown() override {
    streams.push_back(sink.bytes);
    for (const Bytes& s : streams) {
      auto r = xltest::readXl(s, checkMode, truncatedOk);
      EXPECT_TRUE(r.ok) << r.error << " at " << r.errorOffset << " in " << hex(s);
    }
  }
};
