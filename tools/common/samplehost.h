// What the tools that run the sample printer share: the build's folders,
// the driver's installation into a host root, and the printer's default
// settings as the spooler has the driver make them.
#pragma once

#include <filesystem>
#include <string>

#include "win/windows.h"

namespace samplehost {

// The folder of the running program (the build's bin/).
std::filesystem::path BinDir();

// Gathers the driver's files from the build into stage and installs the
// driver under that name; false with what is missing or failed in *err.
bool InstallDriver(const std::filesystem::path &bin, const std::filesystem::path &stage, LPCWSTR driverName,
                   std::string *err);

// The printer's default DEVMODE, made by the driver (ui) and kept where the
// spooler keeps it, as the spooler has it made for a new printer.
bool MakePrinterDevmode(HMODULE ui, LPCWSTR printer);

}  // namespace samplehost
