// The printer's PPD as the core driver reads it: the features of its
// OpenUI blocks with their options and invocation code, the defaults, and
// each page size's dimensions and imageable area.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pscore {

struct PpdOption {
  std::string name;
  std::string invocation;
};

struct PpdFeature {
  std::string keyword;  // without the asterisk
  std::string defaultOption;
  bool installable = false;  // in the InstallableOptions group: no code in the job
  std::vector<PpdOption> options;
  const PpdOption *Find(const std::string &option) const;
};

struct PpdBox {
  double llx = 0, lly = 0, urx = 0, ury = 0;
};

struct Ppd {
  std::string product;
  std::string nickName;
  int languageLevel = 2;
  std::vector<PpdFeature> features;  // in the order of the file
  std::map<std::string, PpdBox> imageable;   // by PageSize option
  std::map<std::string, PpdBox> dimension;   // urx, ury: width, height
  const PpdFeature *Find(const std::string &keyword) const;
};

// Parses PPD text; false with the line of the first malformed entry.
// Lines it does not use are skipped, so a PPD of any printer reads.
bool ParsePpd(const char *text, size_t size, Ppd *out, std::string *error);

}  // namespace pscore
