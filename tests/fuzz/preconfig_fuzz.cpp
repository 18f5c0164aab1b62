// Arbitrary bytes as a pre-configuration file: parsed under a few model
// names, every setting queried and the presets applied.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/preconfig.h"
#include "ddm_types.h"
#include "tests/fuzz/scratch.h"
#include "win/host.h"
#include "win/windows.h"

namespace {

// Unix path of C:\fuzz.cfg, set once by Init. Each input is written through this path and opened
// again by its Windows name.
std::string g_file;

bool Init() {
  std::string root = fuzzscratch::Dir("orvu-pcfuzz");
  if (root.empty() || !HostSetRoot(root.c_str())) abort();
  char upath[4096];
  if (!HostPathToUnix(u"C:\\fuzz.cfg", upath, sizeof upath)) abort();
  g_file = upath;
  return true;
}

const char16_t *const kModels[] = {u"Laser X-2/S", u"default", u"", u"Orvu C550 PCL XL"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = Init();
  (void)ready;
  if (size == 0) return 0;
  {
    // The inner scope closes the stream, so the bytes are on file before PreConfig_OpenFileEx
    // reads them.
    std::ofstream f(g_file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data + 1), std::streamsize(size - 1));
  }
  PRECONFIG *pc = PreConfig_OpenFileEx(kModels[data[0] % 4], u"C:\\fuzz.cfg");
  if (!pc) abort();  // the file exists: a parsed (perhaps empty) result
  // The table ends at an entry with a null name.
  for (const PRECONFIG_NAME *n = PreConfigFuncIdTbl; n->name; ++n) {
    WORD flags = 0;
    ULONG_PTR v = 0;
    PreConfig_GetPropertyFlg(WORD(n->id), pc, &flags);
    PreConfig_GetDefaultData(WORD(n->id), pc, &v, DDM_TYPE_WORD);
  }
  std::vector<BYTE> dm(VRD_FULL_SIZE), pd(DDM_PRINTERDATA_SIZE);
  // Bit 0 of the first byte also took part in picking the model: 6 gives the empty name with 0, 7
  // gives the last name with 1.
  PreConfig_SetAllDataToDDM(pc, dm.data(), pd.data(), data[0] & 1);
  PreConfig_CloseFileEx(pc);
  return 0;
}
