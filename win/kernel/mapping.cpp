// File mappings over mmap. A mapping keeps its own descriptor of the file,
// so the file handle may be closed once the mapping exists, as on Windows.
#include <errno.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "hostpath.h"
#include "sys.h"
#include "win/host.h"

namespace host {
namespace {

// Views may start only at multiples of this, as on Windows.
constexpr uint64_t kGranularity = 64 * 1024;

// Owns fd, a duplicate of the file's descriptor, and closes it when the object is destroyed. Views
// don't depend on that: a mmap region outlives the descriptor it was made from.
struct MappingObj : KObject {
  MappingObj() : KObject(ObjType::Mapping) {}
  ~MappingObj() override {
    if (fd >= 0) SysGet().close(fd);
  }
  int fd = -1;
  // Fixed at creation and never zero; MapViewOfFile checks each view against it, not against the
  // file's current length.
  uint64_t size = 0;
  DWORD protect = 0;
};

struct View {
  size_t length;
};

std::mutex g_viewsLock;
// Live views by base address. UnmapViewOfFile is given only the address, while munmap also needs
// the length.
std::map<uintptr_t, View> &Views() {
  static std::map<uintptr_t, View> v;
  return v;
}

}  // namespace
}  // namespace host

using namespace host;

extern "C" {

HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (hFile == INVALID_HANDLE_VALUE) {
    HostStub("CreateFileMappingW without a file");
    return nullptr;
  }
  if (lpName) {
    HostStub("CreateFileMappingW with a name");
    return nullptr;
  }
  // Only the low byte holds the page protection; higher flag bits are dropped, so 0x8000004 is
  // treated as 4, PAGE_READWRITE.
  DWORD prot = flProtect & 0xFF;
  if (prot != PAGE_READONLY && prot != PAGE_READWRITE && prot != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ObjRef<FileObj> f(HandleGetAs<FileObj>(hFile, ObjType::File));
  if (!f) return nullptr;
  // Read access is needed for every protection, since each view is mapped with PROT_READ.
  // PAGE_WRITECOPY needs no write access, because its changes never reach the file.
  if (!f->canRead || (prot == PAGE_READWRITE && !f->canWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const Sys &s = SysGet();
  struct stat st;
  if (s.fstat(f->fd, &st) != 0) {
    SetLastError(SysErrorToWin(errno));
    return nullptr;
  }
  uint64_t want = (uint64_t(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  uint64_t have = uint64_t(st.st_size);
  // A size of zero means the whole file as it is now, so an empty file leaves nothing to map.
  if (want == 0) {
    if (have == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    want = have;
  } else if (want > have) {
    // Only a writable mapping may grow its file.
    if (prot != PAGE_READWRITE) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // The range test comes first so that the cast to off_t cannot turn negative. The file grows
    // here, before any view exists.
    if (want > uint64_t(INT64_MAX) || s.ftruncate(f->fd, off_t(want)) != 0) {
      SetLastError(want > uint64_t(INT64_MAX) ? ERROR_NOT_ENOUGH_MEMORY : SysErrorToWin(errno));
      return nullptr;
    }
  }
  int fd = s.dup(f->fd);
  if (fd < 0) {
    SetLastError(SysErrorToWin(errno));
    return nullptr;
  }
  auto *m = new MappingObj();
  m->fd = fd;
  m->size = want;
  m->protect = prot;
  HANDLE h = HandleInsert(m);
  // Clears an older error, as callers may read the last error even after success.
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  ObjRef<MappingObj> m(HandleGetAs<MappingObj>(hFileMappingObject, ObjType::Mapping));
  if (!m) return nullptr;
  bool write = dwDesiredAccess & FILE_MAP_WRITE;
  // A copy view writes to private pages only.
  bool copy = (dwDesiredAccess & FILE_MAP_COPY) && !write;
  if (write && m->protect == PAGE_READONLY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Writes to a write-copy mapping go to private pages, even when the view asks for
  // FILE_MAP_WRITE.
  if (write && m->protect == PAGE_WRITECOPY) copy = true;
  uint64_t off = (uint64_t(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (off % kGranularity) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  uint64_t len = dwNumberOfBytesToMap;
  // Testing off first keeps the subtraction from wrapping. With size 100000 and off 65536, 34464
  // bytes remain, so a len of 40000 is refused.
  if (off >= m->size || len > m->size - off) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (len == 0) len = m->size - off;
  if (len > SIZE_MAX) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
  int flags = copy ? MAP_PRIVATE : MAP_SHARED;
  void *p = SysGet().mmap(nullptr, size_t(len), prot, flags, m->fd, off_t(off));
  if (p == MAP_FAILED) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : SysErrorToWin(errno));
    return nullptr;
  }
  std::lock_guard<std::mutex> l(g_viewsLock);
  Views()[uintptr_t(p)] = View{size_t(len)};
  return p;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  size_t len;
  {
    std::lock_guard<std::mutex> l(g_viewsLock);
    auto it = Views().find(uintptr_t(lpBaseAddress));
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    len = it->second.length;
    // The entry goes before munmap: once the range is free, another thread's mmap may get the same
    // address, and a later erase would remove its entry.
    Views().erase(it);
  }
  if (SysGet().munmap(const_cast<void *>(lpBaseAddress), len) != 0) {
    SetLastError(SysErrorToWin(errno));
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
