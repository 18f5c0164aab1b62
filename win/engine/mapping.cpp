// Files and modules as a graphics driver reaches them: read-only images of
// files (EngLoadModule), read-write mapped files (EngMapFile), and resources
// of a module file.
#include "eng.h"
#include "win/windows.h"

namespace {

// Maps files into memory for a driver and gives out the address of a heap record as the handle of
// each mapping. Loading a module or mapping a file goes through MapPath, which fills a View; the
// record is then entered in the live-object table under its kind, and later calls look the handle
// up there before touching it. Freeing takes the record out of the table first, then releases the
// view and deletes the record. Resources come from a separate load of the module file, made when
// one is first asked for.
struct View {
  HANDLE mapping = nullptr;
  void *base = nullptr;
  ULONG size = 0;
};

// Opens and maps a file. want 0: the whole existing file; otherwise the file
// is created or resized to want bytes (writable only).
bool MapPath(LPCWSTR kernelPath, bool writable, ULONG want, View *out) {
  if (!kernelPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::u16string path = eng::KernelPathToWin32(kernelPath);
  // Only a writable mapping with a nonzero want may create the file; in the other cases a missing
  // file is an error.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0), FILE_SHARE_READ, nullptr,
                         writable && want ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER sz{};
  bool ok = GetFileSizeEx(f, &sz) != FALSE;
  uint64_t size = want ? want : uint64_t(sz.QuadPart);
  // The size is passed on as 32 bits, so a larger file has to be refused here: one of 0x100000001
  // bytes would otherwise be cut to a length of 1.
  if (ok && size > 0xFFFFFFFFull) {
    SetLastError(ERROR_FILE_INVALID);
    ok = false;
  }
  HANDLE m = nullptr;
  if (ok) m = CreateFileMappingW(f, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, DWORD(size), nullptr);
  // The mapping object keeps the file open by itself, so the file handle is closed here on success
  // and failure alike.
  CloseHandle(f);
  if (!m) return false;
  void *v = MapViewOfFile(m, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
  if (!v) {
    // CloseHandle may change the last error, so the reason for the failed view is kept across it.
    DWORD e = GetLastError();
    CloseHandle(m);
    SetLastError(e);
    return false;
  }
  out->mapping = m;
  out->base = v;
  out->size = ULONG(size);
  return true;
}

// Skips members that are null and leaves the view empty, so a second call on the same view does
// nothing.
void Unmap(View &v) {
  if (v.base) UnmapViewOfFile(v.base);
  if (v.mapping) CloseHandle(v.mapping);
  v = View{};
}

// The record behind a module handle. The path is kept because the resource load happens later and
// opens the file again.
struct Module {
  std::u16string path;
  View view;
  HMODULE res = nullptr;   // the same file loaded as a data module, for resources
};

struct MappedFile {
  View view;
};

}  // namespace

namespace {

// Modules of the driver set are installed as "x.so" where Windows has
// "x.dll": a name that is not there as such is tried that way.
std::u16string ModuleFile(LPCWSTR kernelPath) {
  std::u16string p = eng::KernelPathToWin32(kernelPath);
  // The length test also protects the substr below, where size() - 4 would wrap around for a
  // shorter name.
  if (GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES || p.size() < 4) return p;
  std::u16string ext = p.substr(p.size() - 4);
  // Only this copy of the extension is lowered, so "FONT.DLL" becomes "FONT.so" with its stem
  // unchanged.
  for (auto &c : ext) c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  if (ext == u".dll") return p.substr(0, p.size() - 4) + u".so";
  return p;
}

}  // namespace

HANDLE EngLoadModule(LPWSTR pwsz) {
  Module *m = new (std::nothrow) Module;
  if (!m) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::u16string file = pwsz ? ModuleFile(pwsz) : std::u16string();
  // A null name is passed on as null, so that MapPath reports it as an invalid parameter instead
  // of trying an empty path.
  if (!MapPath(pwsz ? file.c_str() : nullptr, false, 0, &m->view)) {
    delete m;
    return nullptr;
  }
  m->path = file;
  eng::Register(m, eng::Kind::Module);
  return m;
}

// The view already exists since EngLoadModule, so repeated calls return the same address. It is
// valid until EngFreeModule.
PVOID EngMapModule(HANDLE h, PULONG pSize) {
  Module *m = eng::As<Module>(h, eng::Kind::Module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (pSize) *pSize = m->view.size;
  return m->view.base;
}

PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
  // Cleared before any check, so each failure leaves a size of 0.
  if (pulSize) *pulSize = 0;
  Module *m = eng::As<Module>(h, eng::Kind::Module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Integer resource names hold 16 bits; without this check 0x10001 would be looked up as 1.
  if (iName <= 0 || iName > 0xFFFF || iType <= 0 || iType > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Loaded once and kept until EngFreeModule. A failed load leaves res null, so the next call
  // tries again.
  if (!m->res) {
    m->res = LoadLibraryExW(m->path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m->res) return nullptr;
  }
  HRSRC r = FindResourceW(m->res, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(m->res, r);
  void *p = g ? LockResource(g) : nullptr;
  if (!p) return nullptr;
  if (pulSize) *pulSize = SizeofResource(m->res, r);
  return p;
}

void EngFreeModule(HANDLE h) {
  Module *m = eng::As<Module>(h, eng::Kind::Module);
  if (!m) {
    eng::DebugSink("EngFreeModule: bad module");
    return;
  }
  eng::Unregister(m);
  Unmap(m->view);
  if (m->res) FreeLibrary(m->res);
  delete m;
}

// A cjSize of 0 maps an existing file at its present length. piFile is required because its value
// is what EngUnmapFile needs to release the mapping.
PVOID EngMapFile(LPWSTR pwsz, ULONG cjSize, ULONG_PTR *piFile) {
  if (piFile) *piFile = 0;
  if (!piFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MappedFile *f = new (std::nothrow) MappedFile;
  if (!f) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!MapPath(pwsz, true, cjSize, &f->view)) {
    delete f;
    return nullptr;
  }
  eng::Register(f, eng::Kind::MappedFile);
  *piFile = reinterpret_cast<ULONG_PTR>(f);
  return f->view.base;
}

BOOL EngUnmapFile(ULONG_PTR iFile) {
  MappedFile *f = eng::As<MappedFile>(reinterpret_cast<void *>(iFile), eng::Kind::MappedFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Must come before the delete: the heap can give the address out again, and a leftover entry
  // would make the new block pass for a mapped file.
  eng::Unregister(f);
  Unmap(f->view);
  delete f;
  return TRUE;
}
