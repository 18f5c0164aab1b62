// MemBlock: every heap block of the PostScript deliverables carries a
// 16-byte header ahead of the caller's data, checked when the block is freed
// or resized, so that a stray pointer is refused instead of corrupting the heap.
//
//   0  4  magic "KVpD" (0x4B567044)
//   4  4  caller value (0 in the rendering plug-in)
//   8  4  data size
//  12  4  low 32 bits of the data address (the header's address + 16)
//
// Where the storage comes from (engine memory, a private heap) is set by the
// deliverable; the default is the C heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvps {

constexpr uint32_t kMemBlockMagic = 0x4B567044;  // "KVpD"
constexpr size_t kMemBlockHeader = 16;

struct MemBackend {
  void *(*alloc)(void *ctx, size_t bytes);  // need not zero
  void (*free)(void *ctx, void *p);
  void *ctx;
};

// Installs the storage of this module's blocks; nullptr restores the default.
void SetMemBackend(const MemBackend *backend);

void *MemBlockAlloc(size_t size, bool zero, uint32_t callerValue = 0);
// Refuses (and keeps) a block whose header does not check; returns false then.
bool MemBlockFree(void *data);
// A new block with the old data copied; the old one is freed. nullptr when
// the old block does not check or memory runs out (the old block stays).
void *MemBlockRealloc(void *data, size_t size, bool zero);
// Size of a valid block, 0 otherwise.
size_t MemBlockSize(const void *data);

}  // namespace kvps
