// What the PostScript plug-ins' tests build alike: a printer's feature
// keyword list and an installed driver.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "win/hostspool.h"
#include "win/windows.h"

namespace pstest {

// The "FeatureKeyword" layout: feature NUL option NUL LF per record, a NUL last.
inline std::vector<BYTE> FeatureKeywordList(const std::vector<std::pair<std::string, std::string>> &pairs) {
  std::vector<BYTE> list;
  for (auto &p : pairs) {
    list.insert(list.end(), p.first.begin(), p.first.end());
    list.push_back(0);
    list.insert(list.end(), p.second.begin(), p.second.end());
    list.push_back(0);
    list.push_back('\n');
  }
  list.push_back(0);
  return list;
}

// Installs a driver of that name from small stand-in files under dir;
// dependents: a multi-string of file names or nullptr.
inline bool InstallDriver(const std::string &dir, LPCWSTR name, LPCWSTR dependents = nullptr) {
  std::filesystem::create_directories(dir);
  for (const char *f : {"ps5.so", "ps5ui.so", "xy.ppd", "orvupsk.so", "orvupse.cfg"}) std::ofstream(dir + "/" + f) << f;
  HOST_DRIVER_W d{};
  d.pName = name;
  d.sourceDir = dir.c_str();
  d.pDriverPath = u"ps5.dll";
  d.pDataFile = u"xy.ppd";
  d.pConfigFile = u"ps5ui.dll";
  d.pDependentFiles = dependents;
  return HostInstallDriver(&d);
}

}  // namespace pstest
