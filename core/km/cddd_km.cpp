// The model files of the kernel-mode build: mapped through the engine's
// module loader instead of being read with file calls, then handed to the
// reader as images.
#include <stdlib.h>
#include <string.h>

#include "core/cddd.h"
#include "ddd.h"
#include "core/km/kmplat.h"
#include "win/winspool.h"

BOOL km_MapFile(LPCWSTR path, HANDLE *module, void **view, DWORD *size) {
  if (!path || !module || !view) return FALSE;
  *module = nullptr;
  *view = nullptr;
  HANDLE m = EngLoadModule(const_cast<LPWSTR>(path));
  if (!m) return FALSE;
  ULONG n = 0;
  void *v = EngMapModule(m, &n);
  if (!v) {
    EngFreeModule(m);
    return FALSE;
  }
  *module = m;
  *view = v;
  if (size) *size = n;
  return TRUE;
}

namespace {

// The linked file's bare name from header offset 160 (ANSI, at most 64
// bytes) placed in the main file's folder.
bool linkedPath(LPCWSTR mainPath, const BYTE *image, DWORD size, WCHAR *out, size_t cch) {
  if (size < DDD_OFF_LINKED + 64) return false;
  const BYTE *name = image + DDD_OFF_LINKED;
  size_t n = 0;
  while (n < 64 && name[n]) ++n;
  if (n == 0) return false;
  size_t dir = 0;
  for (size_t i = 0; mainPath[i]; ++i)
    if (mainPath[i] == u'\\' || mainPath[i] == u'/') dir = i + 1;
  if (dir + n + 1 > cch) return false;
  memcpy(out, mainPath, dir * sizeof(WCHAR));
  for (size_t i = 0; i < n; ++i) {
    if (name[i] >= 0x80 || name[i] == '\\' || name[i] == '/' || name[i] == ':') return false;  // a bare name only
    out[dir + i] = name[i];
  }
  out[dir + n] = 0;
  return true;
}

// The model file at path and its linked file into the two records.
BOOL OpenModelPath(LPCWSTR path, DDDFILE *main, DDDFILE *linked) {
  HANDLE mm = nullptr, lm = nullptr;
  void *mv = nullptr, *lv = nullptr;
  DWORD ms = 0, ls = 0;
  if (!km_MapFile(path, &mm, &mv, &ms)) return FALSE;
  WCHAR lpath[260];
  bool hasLinked = linkedPath(path, static_cast<const BYTE *>(mv), ms, lpath, 260);
  if (hasLinked && !km_MapFile(lpath, &lm, &lv, &ls)) {
    EngFreeModule(mm);
    return FALSE;
  }
  WORD st = ddd_OpenImage(mv, ms, lv, ls, main, linked);
  // The reader keeps its own copies of both images.
  EngFreeModule(mm);
  if (lm) EngFreeModule(lm);
  if (st != DDD_OK) {
    ddd_CloseFile(main, linked);
    return FALSE;
  }
  size_t n = 0;
  while (path[n] && n + 1 < 260) {
    main->path[n] = path[n];
    ++n;
  }
  main->path[n] = 0;
  return TRUE;
}

}  // namespace

BOOL km_OpenModel(HDEV hdev, DDDFILE *main, DDDFILE *linked) {
  if (!main || !linked) return FALSE;
  LPWSTR path = EngGetPrinterDataFileName(hdev);
  return path ? OpenModelPath(path, main, linked) : FALSE;
}

// The printer's model file through the engine's driver information.
LPWSTR cdddGetFileName(HANDLE printer) {
  if (!printer) return nullptr;
  DWORD needed = 0;
  EngGetPrinterDriver(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_2W)) return nullptr;
  auto *info = static_cast<BYTE *>(NTKernel_MAlloc(needed));
  if (!info) return nullptr;
  LPWSTR path = nullptr;
  if (EngGetPrinterDriver(printer, nullptr, 2, info, needed, &needed)) {
    LPCWSTR file = reinterpret_cast<DRIVER_INFO_2W *>(info)->pDataFile;
    path = file && *file ? cddd_CopyString(file) : nullptr;
  }
  NTKernel_MFree(info);
  return path;
}

// A model-file handle without pre-configuration data.
PFINFO cddd_Open(HANDLE printer) {
  LPWSTR path = cdddGetFileName(printer);
  if (!path) return nullptr;
  PFINFO f = cdddAllocFinfo();
  if (f && !OpenModelPath(path, f->main, f->linked)) {
    cddd_HandleFree(f);
    f = nullptr;
  }
  free(path);
  return f;
}

// The kernel-mode build opens its model once per device and keeps none.
BOOL cdddReturnHandle(PFINFO) { return FALSE; }
