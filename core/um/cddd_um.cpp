// Opening a printer's model file in user mode: its path from the printer's
// driver information, and the administrator's pre-configuration with it.
#include <stdlib.h>

#include "core/cddd.h"
#include "core/preconfig.h"
#include "core/prndata.h"
#include "win/windows.h"
#include "win/winspool.h"

LPWSTR cdddGetFileName(HANDLE printer) {
  if (!printer) return nullptr;
  auto *info = reinterpret_cast<DRIVER_INFO_2W *>(MyGetPrinterDriver(printer, 2));
  if (!info) return nullptr;
  LPWSTR path = info->pDataFile && *info->pDataFile ? cddd_CopyString(info->pDataFile) : nullptr;
  GlobalFree(info);
  return path;
}

PFINFO cddd_OpenPath(LPCWSTR path) {
  if (!path) return nullptr;
  PFINFO f = cdddAllocFinfo();
  if (!f) return nullptr;
  if (ddd_OpenFile(path, nullptr, f->main, f->linked) != DDD_OK) {
    cddd_HandleFree(f);
    return nullptr;
  }
  // A missing pre-configuration file is no failure: the handle carries none.
  LPWSTR cfg = PreConfig_GetPreConfigFileName(f->main);
  LPWSTR model = cdddGetModelName(f, nullptr);
  if (cfg && model) f->preconfig = PreConfig_OpenFileEx(model, cfg);
  free(cfg);
  free(model);
  return f;
}

PFINFO cddd_Open(HANDLE printer) {
  if (!printer) return nullptr;
  LPWSTR path = cdddGetFileName(printer);
  PFINFO f = cddd_OpenPath(path);
  free(path);
  return f;
}
