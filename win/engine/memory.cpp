// Engine memory: pool blocks with a tag, user-mode blocks. Every block the
// engine hands out is known by address, so freeing a foreign or already
// freed pointer is refused (and traced) instead of corrupting the heap.
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "eng.h"

namespace {

struct BlockInfo {
  size_t size;
  ULONG tag;
  bool user;
};

std::mutex &Lock() {
  static std::mutex m;
  return m;
}
std::unordered_map<void *, BlockInfo> &Blocks() {
  static auto *b = new std::unordered_map<void *, BlockInfo>;
  return *b;
}

void *Alloc(size_t cj, ULONG tag, bool zero, bool user) {
  // Blocks of 0 bytes still get an address of their own.
  void *p = zero ? calloc(1, cj ? cj : 1) : malloc(cj ? cj : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(Lock());
  Blocks()[p] = BlockInfo{cj, tag, user};
  return p;
}

void Free(void *p, bool user, const char *who) {
  if (!p) return;
  {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Blocks().find(p);
    if (it == Blocks().end() || it->second.user != user) {
      eng::DebugSink(who);
      return;
    }
    Blocks().erase(it);
  }
  free(p);
}

}  // namespace

PVOID EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag) {
  return Alloc(MemSize, Tag, (Flags & FL_ZERO_MEMORY) != 0, false);
}

void EngFreeMem(PVOID Mem) { Free(Mem, false, "EngFreeMem: not an engine block"); }

PVOID EngAllocUserMem(SIZE_T cj, ULONG Tag) {
  if (cj > 0x7FFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // User blocks are zero-filled, as fresh pages of a process are.
  return Alloc(cj, Tag, true, true);
}

void EngFreeUserMem(PVOID pv) { Free(pv, true, "EngFreeUserMem: not a user block"); }

size_t HostEngLiveBlocks(void) {
  std::lock_guard<std::mutex> g(Lock());
  return Blocks().size();
}

BOOL HostEngBlockInfo(PVOID p, SIZE_T *size, ULONG *tag) {
  std::lock_guard<std::mutex> g(Lock());
  auto it = Blocks().find(p);
  if (it == Blocks().end()) return FALSE;
  if (size) *size = it->second.size;
  if (tag) *tag = it->second.tag;
  return TRUE;
}
