// The model-file compiler and lister as libraries, shared by the tools and
// the tests.
#pragma once

#include <string>
#include <vector>

#include "ddd.h"

namespace dddc {

struct OutputFile {
  std::string name;
  std::vector<unsigned char> bytes;
};

// Compiles a model description (the text format of `dddc --help`) into its
// files: the main file first, then the linked file when there is one.
// baseDir resolves `file "..."` blobs. False and a message "line N: ..." on
// error.
bool Compile(const std::string &source, const std::string &baseDir, std::vector<OutputFile> *out,
             std::string *error);

// The help text, which documents the format.
const char *HelpText();

}  // namespace dddc

namespace ddddump {

// Lists an open model (header, keys, every record of every category with
// its strings decoded) as text.
std::string List(DDDFILE *main, DDDFILE *linked);

// Its parts: the printer-information keys of a file, and one record's fields.
void Keys(std::string &o, DDDFILE *f);
void Record(std::string &o, DDDFILE *main, DDDFILE *linked, const void *rec);

}  // namespace ddddump
