/*
 * Keeps a job's items in one fixed data area described by a parallel table of descriptors, and
 * converts that area to and from a packed little-endian image. The constructor lays out the slots,
 * and every later write goes through SetBytes, which checks the capacity and marks the item
 * present. Serialize writes out the present items, and ApplyImage merges such an image into an
 * existing table. The growable byte buffer at the end is independent of the table and takes its
 * storage from the MemBlock allocator.
 */
#include "jobinfo.h"

#include <cstring>
#include <string>

#include "memblock.h"
#include "orvu/bytes.h"
#include "pdvalue.h"

namespace kvps {

namespace {

struct ItemRow {
  uint32_t kind;
  uint32_t capacity;
};

// Indexed by item id, with row 0 as an unused filler because ids start at 1. Text capacities count
// bytes including the NUL, so 16 holds at most 15 bytes of text. Changing a capacity changes the
// sum that kDataSize must match.
constexpr ItemRow kItems[kJobInfoItems + 1] = {
    {0, 0},          {kItem32, 4},    {kItemText, 261}, {kItemText, 257}, {kItemText, 33},
    {kItemText, 16}, {kItemText, 261}, {kItem16, 2},    {kItem16, 2},     {kItemText, 129},
    {kItemText, 81}, {kItemText, 64}, {kItemText, 64},  {kItemText, 64},  {kItemText, 64},
    {kItemBlock, 536}, {kItemText, 64}, {kItemText, 64}, {kItemText, 64}, {kItemText, 129},
};

constexpr size_t DataSize() {
  size_t n = 0;
  for (const auto &r : kItems) n += r.capacity;
  return n;
}

}  // namespace

JobInfoTable::JobInfoTable() {
  static_assert(DataSize() == kDataSize, "data area holds every item");
  std::memset(desc_, 0, sizeof desc_);
  std::memset(data_, 0, sizeof data_);
  uint32_t off = 0;
  // Slots are packed in id order without padding: id 1 is at offset 0, id 2 at 4, id 3 at 265.
  // Items may therefore be unaligned, which is why numbers are read by byte copies and not through
  // casts.
  for (int id = 1; id <= kJobInfoItems; ++id) {
    desc_[id] = {uint32_t(id), kItems[id].kind, kItems[id].capacity, off, 0};
    off += kItems[id].capacity;
  }
  totalSize_ = uint32_t(sizeof(totalSize_) + sizeof desc_ + sizeof data_);
  JobAccountInfo account;
  JobAccountInfoDefaults(&account);
  // SetBlock copies the full 536 bytes of the slot, so the account structure must be at least that
  // large.
  SetBlock(kJobAccount, &account);
  SetTextA(kUserName, "UnknownUser");
  SetTextA(kHostName, "UnknownHost");
}

bool JobInfoTable::SetBytes(int id, const void *data, size_t length) {
  if (!Valid(id) || !data || length > desc_[id].capacity) return false;
  BYTE *dst = data_ + desc_[id].offset;
  // The whole slot is cleared first, so a shorter value leaves no tail of the previous one behind.
  std::memset(dst, 0, desc_[id].capacity);
  std::memcpy(dst, data, length);
  desc_[id].present = 1;
  return true;
}

bool JobInfoTable::SetTextA(int id, const char *text) {
  if (!KindIs(id, kItemText) || !text) return false;
  size_t n = std::strlen(text);
  // Text that does not fit is dropped, not cut, and the item keeps its earlier value. The result
  // is still true, so true does not prove that the text was stored.
  if (n + 1 <= desc_[id].capacity) SetBytes(id, text, n + 1);
  return true;
}

bool JobInfoTable::SetText(int id, LPCWSTR text) {
  if (!KindIs(id, kItemText) || !text) return false;
  // With a length of -1 the count includes the NUL, so need compares directly with the capacity.
  int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return true;  // cannot be converted: ignored
  if (uint32_t(need) > desc_[id].capacity) return true;
  std::string ansi(size_t(need), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), need, nullptr, nullptr) != need) return true;
  SetBytes(id, ansi.data(), size_t(need));
  return true;
}

uint32_t JobInfoTable::Get32(int id) const {
  if (!KindIs(id, kItem32)) return 0;
  return le_Get32(data_ + desc_[id].offset);
}

uint16_t JobInfoTable::Get16(int id) const {
  if (!KindIs(id, kItem16)) return 0;
  uint16_t v;
  std::memcpy(&v, data_ + desc_[id].offset, 2);
  return v;
}

const char *JobInfoTable::GetText(int id) const {
  if (!KindIs(id, kItemText) || !desc_[id].present) return "";
  return reinterpret_cast<const char *>(data_ + desc_[id].offset);
}

bool JobInfoTable::GetTextW(int id, LPWSTR out, size_t outBytes) const {
  if (!KindIs(id, kItemText) || !desc_[id].present || !out) return false;
  const char *t = GetText(id);
  size_t n = std::strlen(t) + 1;
  // Two output bytes are required for each ANSI byte including the NUL, so "UnknownUser" needs 24.
  if (outBytes < 2 * n) return false;
  return MultiByteToWideChar(CP_ACP, 0, t, -1, out, int(outBytes / 2)) > 0;
}

const BYTE *JobInfoTable::GetBlock(int id) const {
  if (!KindIs(id, kItemBlock)) return nullptr;
  return data_ + desc_[id].offset;
}

// Text is trimmed to its used bytes plus the NUL, while other kinds always take their full
// capacity. The id is not checked here, so callers must pass a valid one.
uint32_t JobInfoTable::Length(int id) const {
  if (desc_[id].kind == kItemText) {
    const char *t = reinterpret_cast<const char *>(data_ + desc_[id].offset);
    return uint32_t(strnlen(t, desc_[id].capacity - 1) + 1);
  }
  return desc_[id].capacity;
}

// A freshly made table has three items present and gives 16 + (12 + 12) + (12 + 12) + (12 + 536) =
// 612.
size_t JobInfoTable::SerializedSize() const {
  size_t n = 16;
  for (int id = 1; id <= kJobInfoItems; ++id)
    if (desc_[id].present) n += 12 + Length(id);
  return n;
}

size_t JobInfoTable::Serialize(void *out, size_t outSize) const {
  size_t total = SerializedSize();
  if (!out || outSize < total) return 0;
  BYTE *p = static_cast<BYTE *>(out);
  uint32_t count = 0;
  size_t pos = 16;
  for (int id = 1; id <= kJobInfoItems; ++id) {
    if (!desc_[id].present) continue;
    uint32_t len = Length(id);
    le_Put32(p + pos, uint32_t(id));
    le_Put32(p + pos + 4, desc_[id].kind);
    le_Put32(p + pos + 8, len);
    std::memcpy(p + pos + 12, data_ + desc_[id].offset, len);
    pos += 12 + len;
    ++count;
  }
  // The header is written last because the record count is known only after the loop.
  le_Put32(p, kJobInfoSignature);
  le_Put32(p + 4, kJobInfoVersion);
  le_Put32(p + 8, count);
  le_Put32(p + 12, uint32_t(total - 16));
  return total;
}

bool JobInfoTable::ApplyImage(const void *image, size_t size) {
  if (!image || size < 16) return false;
  const BYTE *p = static_cast<const BYTE *>(image);
  if (le_Get32(p) != kJobInfoSignature || le_Get32(p + 4) != kJobInfoVersion) return false;
  // Held in 64 bits so that sums with lengths taken from the image cannot wrap around and pass the
  // bounds checks.
  uint64_t count = le_Get32(p + 8), bytes = le_Get32(p + 12);
  if (16 + bytes > size) return false;
  // Walk once to check that every record lies inside the image.
  uint64_t pos = 16, end = 16 + bytes;
  for (uint64_t i = 0; i < count; ++i) {
    if (pos + 12 > end) return false;
    uint64_t len = le_Get32(p + pos + 8);
    if (pos + 12 + len > end) return false;
    pos += 12 + len;
  }
  pos = 16;
  // The second pass can read without bounds checks because the first one covered the same records.
  // Items that the image does not name keep their values, and when an id is repeated the last
  // accepted record wins.
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t id = le_Get32(p + pos), kind = le_Get32(p + pos + 4), len = le_Get32(p + pos + 8);
    const BYTE *data = p + pos + 12;
    pos += 12 + uint64_t(len);
    if (!Valid(int(id)) || desc_[id].kind != kind || len == 0 || len > desc_[id].capacity) continue;
    if (kind == kItemText && std::memchr(data, 0, len) == nullptr) continue;
    SetBytes(int(id), data, len);
  }
  return true;
}

ByteBuffer::~ByteBuffer() {
  if (data_) MemBlockFree(data_);
}

bool ByteBuffer::Append(const void *data, size_t length) {
  if (!data || length == 0) return false;
  // Doubling runs in 64 bits and starts from 1 when the capacity is 0. With capacity 4, 3 bytes
  // used and 6 more to add, 8 leaves only 5 free, so the capacity becomes 16.
  uint64_t cap = capacity_ ? capacity_ : 1;
  while (cap - used_ < length) cap *= 2;
  if (cap > UINT32_MAX) return false;
  // The first append allocates even when the initial capacity is already enough.
  if (!data_ || cap != capacity_) {
    BYTE *fresh = static_cast<BYTE *>(MemBlockAlloc(size_t(cap), false));
    if (!fresh) return false;
    if (data_) {
      std::memcpy(fresh, data_, used_);
      MemBlockFree(data_);
    }
    data_ = fresh;
    capacity_ = uint32_t(cap);
  }
  std::memcpy(data_ + used_, data, length);
  used_ += uint32_t(length);
  return true;
}

}  // namespace kvps
