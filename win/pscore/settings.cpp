// What the job's settings are, by feature keyword.
#include <cstring>

#include "pscore.h"

namespace pscore {

namespace {
// Settles a feature's option for the job by asking sources in a fixed order and taking the first
// answer that holds. Keywords starting with "%" are answered from the core's settings or the
// public orientation and need no PPD. For the rest the PPD must know the feature; the stored user
// choice comes first, then the public DEVMODE fields, then the PPD default.
const char *kFormats[] = {"Speed", "Portability", "EPS", "Archive"};

// The PPD options a user chose, kept as pairs in the private DEVMODE.
std::string Chosen(const HOSTPS_DEVMODE *core, const std::string &feature) {
  if (!core) return {};
  const char *p = core->szFeatures, *end = core->szFeatures + sizeof core->szFeatures;
  // The buffer holds keyword and option as NUL-ended strings in turn, and an empty keyword ends
  // the list: "Duplex", "None", "" is one pair. A pair cut off by the end of the array counts as
  // absent.
  while (p < end && *p) {
    size_t nf = strnlen(p, size_t(end - p));
    if (p + nf + 1 >= end) break;
    const char *opt = p + nf + 1;
    size_t no = strnlen(opt, size_t(end - opt));
    if (opt + no >= end) break;
    if (feature == std::string(p, nf)) return std::string(opt, no);
    p = opt + no + 1;
  }
  return {};
}
}  // namespace

const char *PaperOption(short dmPaperSize) {
  switch (dmPaperSize) {
    case 1: return "Letter";
    case 5: return "Legal";
    case 9: return "A4";
    case 11: return "A5";
  }
  return nullptr;
}

ULONG PagesPerSheet(const Pdev *p) {
  ULONG n = p->core ? p->core->dwPagesPerSheet : 1;
  // A count outside this list, such as 3 or 0, prints one page per sheet.
  switch (n) {
    case 2: case 4: case 6: case 8: case 9: case 16: return n;
  }
  return 1;
}

std::string OptionOf(Pdev *p, const std::string &feature) {
  const DEVMODEW *dm = p->Public();
  const DWORD flags = p->core ? p->core->dwFlags : 0;
  if (feature == "%PagePerSheet") return std::to_string(PagesPerSheet(p));
  if (feature == "%OutputFormat") {
    DWORD f = p->core ? p->core->dwOutputFormat : 0;
    return kFormats[f < 4 ? f : 0];
  }
  if (feature == "%CtrlDAfter") return flags & HOSTPS_FLAG_CTRLD_AFTER ? "True" : "False";
  if (feature == "%Mirroring") return flags & HOSTPS_FLAG_MIRROR ? "True" : "False";
  if (feature == "%Orientation") return dm->dmOrientation == DMORIENT_LANDSCAPE ? "Landscape" : "Portrait";
  const PpdFeature *f = p->ppd ? p->ppd->Find(feature) : nullptr;
  if (!f) return {};
  std::string chosen = Chosen(p->core, feature);
  // A stored choice the PPD does not list is passed over, and the public fields decide.
  if (!chosen.empty() && f->Find(chosen)) return chosen;
  // The public fields speak for the features they stand for.
  std::string pub;
  if (feature == "PageSize" || feature == "PageRegion") {
    if (const char *o = PaperOption(dm->dmPaperSize)) pub = o;
  } else if (feature == "Duplex" && (dm->dmFields & DM_DUPLEX)) {
    pub = dm->dmDuplex == DMDUP_VERTICAL ? "DuplexNoTumble" : dm->dmDuplex == DMDUP_HORIZONTAL ? "DuplexTumble" : "None";
  } else if (feature == "Collate" && (dm->dmFields & DM_COLLATE)) {
    pub = dm->dmCollate == DMCOLLATE_TRUE ? "True" : "False";
  } else if (feature == "ColorModel" && (dm->dmFields & DM_COLOR)) {
    pub = dm->dmColor == DMCOLOR_MONOCHROME ? "Gray" : "CMYK";
  }
  if (!pub.empty() && f->Find(pub)) return pub;
  return f->defaultOption;
}

}  // namespace pscore
