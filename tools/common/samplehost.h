// What the tools that run the sample printer share: the build's folders,
// the driver's installation into a host root, and the printer's default
// settings as the spooler has the driver make them.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "win/windows.h"

namespace samplehost {

// The folder of the running program (the build's bin/).
std::filesystem::path BinDir();

// The sample models: the colour laser printer and its fax side.
enum Model { kC550, kFax };

// Puts a file into a stage: linked where it can be (the stage only feeds
// an install, which copies), so a run neither copies it nor frees its
// blocks again when its root goes; copied across file systems.
void StageFile(const std::filesystem::path &from, const std::filesystem::path &to, std::error_code *ec);

// Gathers the driver's files and the model's from the build into stage and
// installs the driver under that name; false with what is missing or
// failed in *err.
bool InstallDriver(const std::filesystem::path &bin, const std::filesystem::path &stage, LPCWSTR driverName,
                   std::string *err, Model model = kC550);

// The printer's driver record (level 2), held in *buf; null where the
// printer gives none.
const DRIVER_INFO_2W *PrinterDriver(HANDLE printer, std::vector<BYTE> *buf);

// What the spooler does when the printer is added: the driver (ui) sets up
// its printer data.
void InitializePrinter(HMODULE ui, LPCWSTR printer);

// The printer's default DEVMODE, made by the driver (ui) and kept where the
// spooler keeps it, as the spooler has it made for a new printer.
bool MakePrinterDevmode(HMODULE ui, LPCWSTR printer);

}  // namespace samplehost
