/*
 * Wraps a replaceable allocator so that each block is preceded by a header tying it to its own
 * address. Allocation writes the header, and freeing, resizing and size queries go through Check
 * before they trust it. The backend is one module-wide setting without a lock.
 */
#include "memblock.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "kvpslog.h"

namespace kvps {

namespace {

void *DefaultAlloc(void *, size_t bytes) { return std::malloc(bytes); }
void DefaultFree(void *, void *p) { std::free(p); }

MemBackend g_backend = {DefaultAlloc, DefaultFree, nullptr};

struct Header {
  uint32_t magic;
  uint32_t caller;
  uint32_t size;
  uint32_t dataLow;
};
static_assert(sizeof(Header) == kMemBlockHeader, "MemBlock header is 16 bytes");

// Reads the 16 bytes ahead of data, so these must be readable. Comparing the stored address also
// refuses a header that was copied elsewhere along with its data.
const Header *Check(const void *data) {
  if (!data) return nullptr;
  const auto *h = reinterpret_cast<const Header *>(static_cast<const uint8_t *>(data) - kMemBlockHeader);
  if (h->magic != kMemBlockMagic || h->dataLow != uint32_t(reinterpret_cast<uintptr_t>(data))) return nullptr;
  return h;
}

}  // namespace

// Blocks do not record their backend, so install one before the first allocation; otherwise older
// blocks are released through the wrong free function.
void SetMemBackend(const MemBackend *backend) {
  g_backend = backend ? *backend : MemBackend{DefaultAlloc, DefaultFree, nullptr};
}

void *MemBlockAlloc(size_t size, bool zero, uint32_t callerValue) {
  // Keeps size plus header within 32 bits, so the header's size field cannot be cut short.
  if (size > std::numeric_limits<uint32_t>::max() - kMemBlockHeader) {
    KVPS_LOG(kLogError, "dwSize(%zu).\n", size);
    return nullptr;
  }
  auto *raw = static_cast<uint8_t *>(g_backend.alloc(g_backend.ctx, size + kMemBlockHeader));
  if (!raw) {
    KVPS_LOG(kLogError, "dwSize(%zu).\n", size);
    return nullptr;
  }
  uint8_t *data = raw + kMemBlockHeader;
  Header h = {kMemBlockMagic, callerValue, uint32_t(size), uint32_t(reinterpret_cast<uintptr_t>(data))};
  std::memcpy(raw, &h, sizeof h);
  if (zero) std::memset(data, 0, size);
  return data;
}

bool MemBlockFree(void *data) {
  if (!data) return false;
  if (!Check(data)) {
    KVPS_LOG(kLogError, "Invalid MemBlock, addr = %p.\n", data);
    return false;
  }
  auto *raw = static_cast<uint8_t *>(data) - kMemBlockHeader;
  std::memset(raw, 0, kMemBlockHeader);  // a second free fails the check
  g_backend.free(g_backend.ctx, raw);
  return true;
}

void *MemBlockRealloc(void *data, size_t size, bool zero) {
  const Header *h = Check(data);
  if (!h) {
    KVPS_LOG(kLogError, "Invalid MemBlock, addr = %p.\n", data);
    return nullptr;
  }
  // With zero set the new block is cleared before the copy, so a grown tail reads as zero; without
  // it the tail is undefined. The caller value carries over.
  void *fresh = MemBlockAlloc(size, zero, h->caller);
  if (!fresh) return nullptr;
  std::memcpy(fresh, data, h->size < size ? h->size : size);
  MemBlockFree(data);
  return fresh;
}

size_t MemBlockSize(const void *data) {
  const Header *h = Check(data);
  return h ? h->size : 0;
}

}  // namespace kvps
