// The sample PostScript printer of the print runner: the host's PostScript
// core driver with the sample's PPD and the PostScript plug-ins, installed
// beside the PCL XL printer on the same port.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "jobscript.h"
#include "win/windows.h"

namespace printjob {

extern const char16_t kPsPrinter[];

// Copies the PostScript driver's files into the installer's source folder.
bool PsStage(const std::filesystem::path &bin, const std::filesystem::path &stage, std::string *missing);
// Installs the driver from the staged folder.
bool PsInstallDriver(const std::string &stageDir, std::string *err);
// The printer data the driver's installer writes, then the job's printer-
// data `set` lines.
bool PsPrinterData(HANDLE printer, const std::string &stageDir, const Job &job, std::string *err);
// The job's DEVMODE: the public fields, the core driver's settings (PPD
// features and "%" features of `set` lines) and the plug-ins' private
// DEVMODE (its "$" options). Settings of the PCL XL printer's model are
// passed over with a note, so one script prints on either printer.
bool PsJobDevmode(const std::string &stageDir, const Job &job, std::vector<BYTE> *devmode, std::string *err);

}  // namespace printjob
