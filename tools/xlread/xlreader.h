// A small PCL XL reader for the tests: splits a stream into tokens with the
// shared tag table and checks that it is well formed and canonically encoded
// (the short forms wherever they fit), then groups it into operators.
#pragma once

#include "render/xl/xltags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xltest {

struct Value {
  BYTE type = 0;            // data-type tag
  DWORD count = 0;          // elements
  std::vector<BYTE> bytes;  // element bytes as on the wire

  bool isArray() const;
  int64_t integer(size_t i = 0) const;
  float real(size_t i = 0) const;
  std::string text() const;  // a ubyte array as characters
};

struct Attribute {
  WORD id = 0;
  Value value;
};

struct Operator {
  BYTE tag = 0;
  size_t offset = 0;
  std::vector<Attribute> attributes;
  bool hasData = false;
  std::vector<BYTE> data;

  const Attribute* find(WORD id) const;
};

enum class ReadMode {
  Tokens,     // a fragment: only each token must be well formed
  Operators,  // a whole stream: values, attributes and operators in order
};

struct ReadResult {
  bool ok = false;
  std::string error;
  size_t errorOffset = 0;
  std::vector<Operator> ops;
  size_t tokens = 0;
};

// allowTruncated: the stream may stop anywhere (after a refused write).
ReadResult readXl(const std::vector<BYTE>& stream, ReadMode mode, bool allowTruncated = false);

// Operator tags in order, for compact expectations.
std::vector<BYTE> opTags(const ReadResult& r);

}  // namespace xltest
