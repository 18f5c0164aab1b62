// fuzz-libs: ddddtools orvucore winspool winreg winkernel
//
// The merge of an application's DEVMODE into the driver's, over the sample
// model installed as a printer driver. The source buffer holds exactly the
// dmSize + dmDriverExtra bytes it claims, so any read past them is caught.
//
// Input: byte 0 picks the check mode (bit 0), whether the source starts
// as the driver's own default DEVMODE (bit 1) with the rest laid over it,
// and the printer (bit 2: the variant model, whose options hold values of
// every kind); bytes 1.. are the DEVMODE.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"
#include "tests/fuzz/sample_printer.h"

namespace {

// The sample printer and the variant one.
struct Printer {
  PFINFO f;
  HANDLE handle;
  std::vector<BYTE> defaults, pd;
} g_printers[2];

bool Defaults(Printer *p, LPCWSTR name) {
  p->defaults.assign(VRD_FULL_SIZE, 0);
  p->pd.assign(DDM_PRINTERDATA_SIZE, 0);
  return cdm_SetDefaultDevmode(p->f, p->defaults.data(), p->pd.data(), name) == 1;
}

bool Setup() {
  return fuzzprinter::Setup("orvu-cdmfuzz", u"cdmtest_bound.dll", &g_printers[0].f, &g_printers[0].handle) &&
         Defaults(&g_printers[0], u"C550") && fuzzprinter::SetupVariant(&g_printers[1].f, &g_printers[1].handle) &&
         Defaults(&g_printers[1], u"C550V");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!Setup()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int mode = (data[0] & 1) ? CDM_MODE_CAPS : CDM_MODE_CHECK;
  bool fromOurs = (data[0] & 2) != 0;
  const Printer &p = g_printers[(data[0] >> 2) & 1];
  ++data;
  --size;
  // The DEVMODE: the input laid over the default one (or over nothing).
  const size_t under = fromOurs ? VRD_DEVMODE_SIZE : 0, whole = std::max(under, size);
  if (whole < offsetof(DEVMODEW, dmFields)) return 0;
  auto at = [&](size_t i) -> WORD { return i < size ? data[i] : i < under ? p.defaults[i] : 0; };
  auto word = [&](size_t i) { return WORD(at(i) | at(i + 1) << 8); };
  size_t claimed = size_t(word(offsetof(DEVMODEW, dmSize))) + word(offsetof(DEVMODEW, dmDriverExtra));
  if (claimed < offsetof(DEVMODEW, dmFields)) claimed = offsetof(DEVMODEW, dmFields);
  // Exactly the bytes the DEVMODE claims, on the heap so overreads show.
  std::vector<BYTE> src(claimed, 0);
  const size_t kept = std::min(claimed, whole);
  memcpy(src.data(), p.defaults.data(), std::min(kept, under));
  if (size) memcpy(src.data(), data, std::min(kept, size));
  std::vector<BYTE> dst = p.defaults, pd = p.pd;
  cdm_ModifyDevmode(p.f, dst.data(), src.data(), pd.data(), p.handle, mode);
  return 0;
}
