// The device heap and general engine memory.
#include <string.h>

#include "core/km/kmplat.h"

namespace {

// Gives out engine memory in two ways: heaps whose blocks are chained so they can be released
// together, and single blocks freed one at a time. HEAPALLOC returns the address just past a link,
// so its pointers must go to HEAPFREE or HEAPDESTROY and not to NTKernel_MFree. No lock guards a
// chain, so calls on one heap must not overlap.
constexpr ULONG kTagHeap = 0x68737052;  // "Rpsh" in memory order
constexpr ULONG kTagMem = 0x6D737052;   // "Rpsm"

// Each block carries the link to the previous one ahead of the caller's
// bytes; the head holds the newest.
struct Block {
  Block *prev;
};
constexpr size_t kLink = sizeof(Block);

}  // namespace

struct KmHeap {
  Block *newest;
};

KmHeap *HEAPCREATE(void) {
  // The zero fill leaves newest null, which is the empty heap.
  auto *h = static_cast<KmHeap *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(KmHeap), kTagHeap));
  return h;
}

void *HEAPALLOC(KmHeap *heap, size_t size, DWORD flags) {
  (void)flags;
  // The bound leaves room for the link, so the sum can neither wrap nor be cut by the cast to
  // ULONG.
  if (!heap || size > 0x7FFFFFFF - kLink) return nullptr;
  auto *b = static_cast<Block *>(EngAllocMem(0, static_cast<ULONG>(size + kLink), kTagHeap));
  if (!b) return nullptr;
  b->prev = heap->newest;
  heap->newest = b;
  return reinterpret_cast<BYTE *>(b) + kLink;
}

void HEAPFREE(KmHeap *heap, void *block) {
  if (!heap || !block) return;
  Block *target = reinterpret_cast<Block *>(static_cast<BYTE *>(block) - kLink);
  // Walking the links themselves lets the newest block and a middle one be unhooked alike.
  for (Block **link = &heap->newest; *link; link = &(*link)->prev) {
    if (*link == target) {
      *link = target->prev;
      EngFreeMem(target);
      return;
    }
  }
}

void HEAPDESTROY(KmHeap *heap) {
  if (!heap) return;
  for (Block *b = heap->newest; b;) {
    // The link lies inside the block, so it is read before the block is freed.
    Block *prev = b->prev;
    EngFreeMem(b);
    b = prev;
  }
  EngFreeMem(heap);
}

void *NTKernel_MAlloc(size_t size) {
  // Zero bytes give null, so MEMREALLOC to size 0 fails and leaves the old block in place.
  if (size == 0 || size > 0x7FFFFFFF) return nullptr;
  return EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(size), kTagMem);
}

void NTKernel_MFree(void *block) {
  if (block) EngFreeMem(block);
}

void *MEMREALLOC(void *block, size_t oldSize, size_t newSize) {
  void *n = NTKernel_MAlloc(newSize);
  if (!n) return nullptr;
  if (block) {
    memcpy(n, block, oldSize < newSize ? oldSize : newSize);
    EngFreeMem(block);
  }
  return n;
}
