// Global, local and heap memory.
//
// Every block is entered in a table of its owner (the global table, or its
// heap's), so a foreign pointer, a block of another heap or a second free
// is found by a look-up and refused, never followed. Heap handles are
// checked against the table of live heaps before their signature is read.
//
// GMEM_MOVEABLE blocks are not moved behind the caller's back: their
// handle is their address. Lock counts are kept all the same, so
// GlobalLock/GlobalUnlock/GlobalFlags answer as on Windows.
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "object.h"
#include "win/host.h"
#include "win/windows.h"

namespace {

// Beyond this no single request is honoured; it keeps size arithmetic far
// from overflow.
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 46;

void *RawAlloc(SIZE_T n, bool zero) {
  if (n == 0) n = 1;  // every block has an address of its own
  return zero ? calloc(1, n) : malloc(n);
}

// ---- global and local memory -----------------------------------------------

struct GlobalBlock {
  SIZE_T size;
  UINT flags;
  UINT locks;
};

std::mutex &GlobalLockM() {
  static std::mutex m;
  return m;
}
std::unordered_map<void *, GlobalBlock> &Globals() {
  static std::unordered_map<void *, GlobalBlock> g;
  return g;
}

GlobalBlock *FindGlobal(HGLOBAL h) {
  auto it = Globals().find(h);
  if (it == Globals().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

HGLOBAL AllocGlobal(UINT flags, SIZE_T n) {
  if (n > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Zero-filled whatever the flags: the driver set relies on it.
  void *p = RawAlloc(n, true);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(GlobalLockM());
  Globals()[p] = GlobalBlock{n, flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_DDESHARE), 0};
  return p;
}

HGLOBAL FreeGlobal(HGLOBAL h) {
  if (!h) return nullptr;
  {
    std::lock_guard<std::mutex> lock(GlobalLockM());
    if (!Globals().erase(h)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return h;
    }
  }
  free(h);
  return nullptr;
}

// ---- heaps -------------------------------------------------------------------

constexpr uint32_t kHeapSig = 0x50414548;  // "HEAP"

struct Heap {
  uint32_t sig = kHeapSig;
  DWORD flags = 0;
  SIZE_T max = 0;  // 0: grows without limit
  SIZE_T used = 0;
  std::mutex m;
  std::unordered_map<void *, SIZE_T> blocks;
};

std::mutex &HeapsLock() {
  static std::mutex m;
  return m;
}
std::unordered_set<Heap *> &Heaps() {
  static std::unordered_set<Heap *> h;
  return h;
}

Heap *ProcessHeap() {
  static Heap *h = [] {
    auto *p = new Heap;  // lives as long as the process
    std::lock_guard<std::mutex> lock(HeapsLock());
    Heaps().insert(p);
    return p;
  }();
  return h;
}

// A live heap with its lock taken, or nullptr with ERROR_INVALID_HANDLE.
// HeapsLock is held only for the look-up; HeapDestroy takes the heap's own
// lock after removing it, so a heap found here outlives the call.
class HeapGuard {
 public:
  explicit HeapGuard(HANDLE h) {
    ProcessHeap();
    std::lock_guard<std::mutex> lock(HeapsLock());
    auto *p = static_cast<Heap *>(h);
    if (Heaps().count(p) && p->sig == kHeapSig) {
      heap_ = p;
      heap_->m.lock();
    } else {
      SetLastError(ERROR_INVALID_HANDLE);
    }
  }
  ~HeapGuard() {
    if (heap_) heap_->m.unlock();
  }
  HeapGuard(const HeapGuard &) = delete;
  HeapGuard &operator=(const HeapGuard &) = delete;
  Heap *operator->() const { return heap_; }
  explicit operator bool() const { return heap_ != nullptr; }

 private:
  Heap *heap_ = nullptr;
};

bool Fits(const Heap &h, SIZE_T more) { return more <= kMaxBlock && (h.max == 0 || h.used + more <= h.max); }

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return AllocGlobal(uFlags, dwBytes); }

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return FreeGlobal(hMem); }

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  std::lock_guard<std::mutex> lock(GlobalLockM());
  GlobalBlock *b = FindGlobal(hMem);
  if (!b) return nullptr;
  if (uFlags & GMEM_MODIFY) {
    b->flags = (b->flags & ~UINT(GMEM_DISCARDABLE)) | (uFlags & GMEM_DISCARDABLE);
    if (uFlags & GMEM_MOVEABLE) b->flags |= GMEM_MOVEABLE;
    return hMem;
  }
  if (dwBytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (dwBytes <= b->size) {
    b->size = dwBytes;  // shrinking never moves a block
    return hMem;
  }
  // Growing may move it: allowed for an unlocked moveable block, or when
  // the caller says GMEM_MOVEABLE.
  if (!(uFlags & GMEM_MOVEABLE) && !((b->flags & GMEM_MOVEABLE) && b->locks == 0)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  GlobalBlock nb = *b;
  Globals().erase(hMem);  // before realloc: the old address is dead after it
  void *p = realloc(hMem, dwBytes);
  if (!p) {
    Globals()[hMem] = nb;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  memset(static_cast<char *>(p) + nb.size, 0, dwBytes - nb.size);
  nb.size = dwBytes;
  Globals()[p] = nb;
  return p;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(GlobalLockM());
  GlobalBlock *b = FindGlobal(hMem);
  return b ? b->size : 0;
}

UINT WINAPI GlobalFlags(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(GlobalLockM());
  GlobalBlock *b = FindGlobal(hMem);
  if (!b) return GMEM_INVALID_HANDLE;
  return (b->locks & GMEM_LOCKCOUNT) | (b->flags & (GMEM_DISCARDABLE | GMEM_DDESHARE));
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(GlobalLockM());
  GlobalBlock *b = FindGlobal(hMem);
  if (!b) return nullptr;
  if ((b->flags & GMEM_MOVEABLE) && b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return hMem;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(GlobalLockM());
  GlobalBlock *b = FindGlobal(hMem);
  if (!b) return FALSE;
  if (!(b->flags & GMEM_MOVEABLE)) return TRUE;  // fixed blocks have no lock count
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
  std::lock_guard<std::mutex> lock(GlobalLockM());
  return FindGlobal(const_cast<void *>(pMem)) ? const_cast<void *>(pMem) : nullptr;
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return AllocGlobal(uFlags, uBytes); }

HLOCAL WINAPI LocalFree(HLOCAL hMem) { return FreeGlobal(hMem); }

HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T, SIZE_T dwMaximumSize) {
  auto *h = new Heap;
  h->flags = flOptions;
  h->max = dwMaximumSize;
  std::lock_guard<std::mutex> lock(HeapsLock());
  Heaps().insert(h);
  return h;
}

BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  Heap *h = nullptr;
  {
    ProcessHeap();
    std::lock_guard<std::mutex> lock(HeapsLock());
    auto *p = static_cast<Heap *>(hHeap);
    if (!Heaps().count(p) || p->sig != kHeapSig) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (p == ProcessHeap()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Heaps().erase(p);
    h = p;
  }
  // Wait for calls that found the heap before it left the table.
  h->m.lock();
  for (auto &b : h->blocks) free(b.first);
  h->blocks.clear();
  h->sig = 0;
  h->m.unlock();
  delete h;
  return TRUE;
}

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  HeapGuard h(hHeap);
  if (!h) return nullptr;
  void *p = Fits(*h.operator->(), dwBytes) ? RawAlloc(dwBytes, dwFlags & HEAP_ZERO_MEMORY) : nullptr;
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h->blocks[p] = dwBytes;
  h->used += dwBytes;
  return p;
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  HeapGuard h(hHeap);
  if (!h) return nullptr;
  auto it = h->blocks.find(lpMem);
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T old = it->second;
  if (dwBytes <= old) {
    // Shrinking stays in place, so HEAP_REALLOC_IN_PLACE_ONLY always holds.
    it->second = dwBytes;
    h->used -= old - dwBytes;
    return lpMem;
  }
  if ((dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) || !Fits(*h.operator->(), dwBytes - old)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h->blocks.erase(it);  // before realloc: the old address is dead after it
  void *p = realloc(lpMem, dwBytes);
  if (!p) {
    h->blocks[lpMem] = old;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (dwFlags & HEAP_ZERO_MEMORY) memset(static_cast<char *>(p) + old, 0, dwBytes - old);
  h->blocks[p] = dwBytes;
  h->used += dwBytes - old;
  return p;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  HeapGuard h(hHeap);
  if (!h) return FALSE;
  if (!lpMem) return TRUE;
  auto it = h->blocks.find(lpMem);
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  h->used -= it->second;
  h->blocks.erase(it);
  free(lpMem);
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  HeapGuard h(hHeap);
  if (!h) return SIZE_T(-1);
  auto it = h->blocks.find(const_cast<void *>(lpMem));
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SIZE_T(-1);
  }
  return it->second;
}

HANDLE WINAPI GetProcessHeap(void) { return ProcessHeap(); }

}  // extern "C"
