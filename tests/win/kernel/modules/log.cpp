// A log shared by the test modules and the tests, so that entry-point calls
// stay visible after a module is gone.
#include <string>

#include "win/windef.h"

namespace {
std::string &Text() {
  static std::string t;  // freed when the log library is unloaded
  return t;
}
}  // namespace

extern "C" {
DRVEXPORT void TmodLog(const char *event) {
  if (!Text().empty()) Text() += ",";
  Text() += event;
}
DRVEXPORT const char *TmodLogText() { return Text().c_str(); }
DRVEXPORT void TmodLogClear() { Text().clear(); }
}
