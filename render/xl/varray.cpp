// The growable item array.
#include "render/xl/varray.h"

#include <cstdlib>
#include <cstring>

namespace {

BYTE* slot(const VariableArray* a, DWORD index) {
  // Callers get null for a bad index and turn it into -1. The bound is the allocated capacity; the
  // array does not track which slots have been filled.
  if (!a || !a->data || index >= a->capacity) return nullptr;
  return a->data + static_cast<size_t>(index) * a->itemSize;
}

}  // namespace

int variableArray_init(VariableArray* a) {
  if (!a) return -1;
  *a = VariableArray{};
  return 0;
}

// Whatever the array held is forgotten, not freed, so a used one must be disposed first. On
// failure it is left empty.
int variableArray_create(VariableArray* a, WORD itemSize, WORD count) {
  if (!a) return -1;
  *a = VariableArray{};
  if (itemSize == 0 || count == 0) return -1;
  auto* data = static_cast<BYTE*>(std::calloc(count, itemSize));
  if (!data) return -1;
  a->data = data;
  a->itemSize = itemSize;
  a->capacity = count;
  // The first size is also the growth step: an array made with 16 slots grows to 32, then 48.
  a->step = count;
  return 0;
}

int variableArray_expand(VariableArray* a) {
  if (!a || !a->data || a->step == 0) return -1;
  // Added in 32 bits, 40,000 + 40,000 gives 80,000 and is refused; in 16 bits it would read
  // 14,464.
  DWORD capacity = static_cast<DWORD>(a->capacity) + a->step;
  // A 16-bit capacity would wrap and the block shrink under the caller.
  if (capacity > VARRAY_MAX_ITEMS) return -1;
  size_t oldBytes = static_cast<size_t>(a->capacity) * a->itemSize;
  // The old block stays in place until the new one is filled, so a failed allocation changes
  // nothing. The added slots start out zeroed. Growth moves the items, so no pointer into the
  // block may be kept across it.
  auto* data = static_cast<BYTE*>(std::calloc(capacity, a->itemSize));
  if (!data) return -1;
  std::memcpy(data, a->data, oldBytes);
  std::free(a->data);
  a->data = data;
  a->capacity = static_cast<WORD>(capacity);
  return 0;
}

WORD variableArray_getArrayNum(const VariableArray* a) { return a ? a->capacity : 0; }

WORD variableArray_getBlockSize(const VariableArray* a) { return a ? a->itemSize : 0; }

int variableArray_setItem(VariableArray* a, DWORD index, const void* source) {
  BYTE* p = slot(a, index);
  if (!p || !source) return -1;
  std::memcpy(p, source, a->itemSize);
  return 0;
}

int variableArray_getItem(const VariableArray* a, DWORD index, void* destination) {
  const BYTE* p = slot(a, index);
  if (!p || !destination) return -1;
  std::memcpy(destination, p, a->itemSize);
  return 0;
}

int variableArray_setFillData(VariableArray* a, DWORD index, BYTE fill) {
  BYTE* p = slot(a, index);
  if (!p) return -1;
  std::memset(p, fill, a->itemSize);
  return 0;
}

int variableArray_dispose(VariableArray* a) {
  if (!a) return -1;
  // Clearing the fields after the free lets a second dispose run without freeing the block twice.
  std::free(a->data);
  *a = VariableArray{};
  return 0;
}
