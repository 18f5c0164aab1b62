// Inside the spooler: the port list that the port monitor consults.
#pragma once

#include <string>

#include "win/windows.h"

namespace spool {

// The target set by HostPortSetTarget for a port (names compare without case).
bool PortTarget(LPCWSTR name, std::string *target);
void PortsReset();

}  // namespace spool
