// Models for the reader tests: compiled from source with the model-file
// compiler and opened over memory, or the built sample model.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ddd.h"
#include "tools/dddc.h"

namespace dddtest {

using Bytes = std::vector<unsigned char>;

inline std::vector<dddc::OutputFile> Compile(const std::string &src) {
  std::vector<dddc::OutputFile> out;
  std::string err;
  EXPECT_TRUE(dddc::Compile(src, ".", &out, &err)) << err;
  return out;
}

// A main file (and a linked one) with the given body after the header lines.
inline std::string Model(const std::string &body, const std::string &format = "0x1600") {
  return "file \"T.DDD\" version \"T:1.2.3\" model \"Test\" format " + format + "\n" + body;
}

struct Opened {
  DDDFILE main = {}, linked = {};
  WORD rc = 1;
  std::vector<dddc::OutputFile> files;
  explicit Opened(const std::string &src) : files(Compile(src)) {
    if (files.empty()) return;
    const Bytes &m = files[0].bytes;
    const Bytes *l = files.size() > 1 ? &files[1].bytes : nullptr;
    rc = ddd_OpenImage(m.data(), m.size(), l ? l->data() : nullptr, l ? l->size() : 0, &main, &linked);
  }
  ~Opened() {
    if (main.isOpen || linked.isOpen) ddd_CloseFile(&main, &linked);
  }
  std::string Dump() { return ddddump::List(&main, &linked); }
};

inline std::string Utf8(LPCWSTR s) {
  std::string o;
  for (; s && *s; ++s) o += *s < 0x80 ? static_cast<char>(*s) : '?';
  return o;
}

inline Bytes ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string SampleDir() {
#ifdef ORVU_SAMPLE_MODELS
  return ORVU_SAMPLE_MODELS;
#else
  return "";
#endif
}

}  // namespace dddtest
