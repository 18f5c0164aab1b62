// Inside the ZJCL header writer: the bounded output, the state of one
// header and the setting reads shared by its files.
#pragma once

#include <string>

#include "ddm_types.h"
#include "zjcl.h"

namespace zjcl {

// Appends within a fixed capacity; the text stays NUL-terminated.
struct Out {
  char *buf;
  DWORD cap;
  DWORD len = 0;
  bool put(const char *s, size_t n);
  bool put(const std::string &s) { return put(s.data(), s.size()); }
};

struct State {
  DDDFILE *main;
  DDDFILE *linked;
  ZJCLHeaderArgs *args;
  DWORD caps = 0;
  bool jobAttr = false;
  bool formCreate = false;
  // The last command written or cut.
  std::string lastKey;
  bool haveLast = false;
  bool lastApplied = false;
  // The ZJCL string library, loaded on first use within the header.
  HMODULE lib = nullptr;
  bool libTried = false;
};

// One setting as the settings access hands it out.
struct Value {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
};

// 0 and the value, or ZJCL_ERR_UNAVAILABLE / ZJCL_ERR_ACCESS.
int get(State &st, WORD id, Value &v);
// The value as a number; 0 or an error code.
int number(State &st, WORD id, LONG &out);
// A number that only steers a choice: 0 when it cannot be read.
LONG numberOr0(State &st, WORD id);
// The UTF-16 text of a string setting, read bytewise.
std::u16string textOf(const Value &v);
int text(State &st, WORD id, std::u16string &out);
std::string ansi(const std::u16string &w);
std::string clean(std::string s);

// The value written for a record's setting ID; an empty result writes
// nothing. 0 or an error code.
int valueForSetting(State &st, WORD id, std::string &out);
int plainValue(State &st, WORD id, std::string &out);
// The hard-coded commands at a "%" record.
int hardCoded(State &st, Out &out);
void freeLibrary(State &st);

}  // namespace zjcl
