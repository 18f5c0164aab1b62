/*
 * Maps process handles to reference-counted objects and converts text between UTF-16 and UTF-8.
 * Inserting stores an object in a slot and encodes slot and generation into the handle; lookup and
 * close decode it and compare both against the table. One mutex guards the slots, the free list
 * and the open count. A successful lookup leaves the caller a reference to release, so an object
 * can outlive its handle.
 */
#include "object.h"

#include <mutex>
#include <vector>

namespace host {

KObject::~KObject() = default;

// Relaxed order is enough because the caller already has a reference or holds the table lock, so
// the count cannot reach zero meanwhile.
void ObjAddRef(KObject *obj) { obj->refs.fetch_add(1, std::memory_order_relaxed); }

// Acquire-release order makes other threads' earlier writes to the object visible before the last
// holder deletes it.
void ObjRelease(KObject *obj) {
  if (obj && obj->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete obj;
}

namespace {

struct Slot {
  KObject *obj = nullptr;
  uint16_t gen = 1;
};

// Keeps slot + 1 at 0x4000 or less, within the 16 bits Encode leaves below the generation.
constexpr size_t kMaxSlots = 1u << 14;

std::mutex &TableLock() {
  static std::mutex m;
  return m;
}
std::vector<Slot> &Table() {
  static std::vector<Slot> t;
  return t;
}
std::vector<uint32_t> &FreeList() {
  static std::vector<uint32_t> f;
  return f;
}
size_t g_open = 0;

// Slot 0 at generation 1 gives 0x10001 << 2 = 0x40004; after a close the same slot gives 0x80004.
HANDLE Encode(uint32_t slot, uint16_t gen) {
  uintptr_t v = ((uintptr_t(gen) << 16) | (slot + 1)) << 2;
  return reinterpret_cast<HANDLE>(v);
}

bool Decode(HANDLE h, uint32_t *slot, uint16_t *gen) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // Encoded values have two clear low bits and 32 bits above them, so anything else is rejected
  // before the table is touched.
  if (v == 0 || (v & 3) || (v >> 34) != 0) return false;
  v >>= 2;
  uint32_t s = uint32_t(v & 0xFFFF);
  if (s == 0) return false;
  *slot = s - 1;
  *gen = uint16_t(v >> 16);
  return true;
}

}  // namespace

HANDLE HandleInsert(KObject *obj) {
  std::lock_guard<std::mutex> lock(TableLock());
  auto &t = Table();
  auto &fl = FreeList();
  uint32_t slot;
  if (!fl.empty()) {
    slot = fl.back();
    fl.pop_back();
  } else if (t.size() < kMaxSlots) {
    slot = uint32_t(t.size());
    t.emplace_back();
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    ObjRelease(obj);
    return nullptr;
  }
  t[slot].obj = obj;
  ++g_open;
  return Encode(slot, t[slot].gen);
}

KObject *HandleGet(HANDLE h, ObjType type) {
  uint32_t slot;
  uint16_t gen;
  if (Decode(h, &slot, &gen)) {
    std::lock_guard<std::mutex> lock(TableLock());
    auto &t = Table();
    // Decode accepts slot numbers beyond the table's size, so the bound is checked before
    // indexing.
    if (slot < t.size() && t[slot].gen == gen && t[slot].obj &&
        (type == ObjType::Any || t[slot].obj->type == type)) {
      // Taken under the lock, or a concurrent HandleClose could drop the last reference first.
      ObjAddRef(t[slot].obj);
      return t[slot].obj;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL HandleClose(HANDLE h) {
  uint32_t slot;
  uint16_t gen;
  KObject *obj = nullptr;
  if (Decode(h, &slot, &gen)) {
    std::lock_guard<std::mutex> lock(TableLock());
    auto &t = Table();
    if (slot < t.size() && t[slot].gen == gen && t[slot].obj) {
      obj = t[slot].obj;
      t[slot].obj = nullptr;
      // Generation 0 is never handed out, so a wrapped counter cannot
      // revive a handle value that was closed long ago into a valid one at once.
      if (++t[slot].gen == 0) t[slot].gen = 1;
      FreeList().push_back(slot);
      --g_open;
    }
  }
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Runs after the lock's scope has ended, so a destructor triggered here may use the handle table
  // itself.
  ObjRelease(obj);
  return TRUE;
}

size_t HandleCount() {
  std::lock_guard<std::mutex> lock(TableLock());
  return g_open;
}

size_t Wcslen(const WCHAR *s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

std::string Utf16ToUtf8(const WCHAR *s) { return Utf16ToUtf8(s, Wcslen(s)); }

std::string Utf16ToUtf8(const WCHAR *s, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string &s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char b = (unsigned char)s[i];
    uint32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      out += char16_t(0xFFFD);
      ++i;
      continue;
    }
    bool ok = i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char cb = (unsigned char)s[i + k];
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3F);
    }
    // Smallest code point for each length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += char16_t(0xFFFD);
      // Skips only the lead byte, so E2 41 yields U+FFFD and then a plain A.
      ++i;
      continue;
    }
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

}  // namespace host
