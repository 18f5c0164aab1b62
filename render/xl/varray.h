// The growable item array: fixed-size items in one zero-filled block that
// grows by a fixed number of items. Capacity, item size and step are 16-bit,
// so an array never holds more than 65,535 items.
#pragma once

#include <win/windef.h>

struct VariableArray {
  WORD capacity;  // item slots allocated
  WORD itemSize;  // bytes per item
  WORD step;      // slots added at each growth
  BYTE* data;     // capacity * itemSize bytes; none while empty
};

inline constexpr DWORD VARRAY_MAX_ITEMS = 0xFFFF;

// Each returns 0, or -1 for a missing array or argument, a slot index not
// below the capacity, or memory that runs out.
int variableArray_init(VariableArray* a);
int variableArray_create(VariableArray* a, WORD itemSize, WORD count);
// Refused (-1, the array unchanged) when the capacity would pass 65,535.
int variableArray_expand(VariableArray* a);
WORD variableArray_getArrayNum(const VariableArray* a);
WORD variableArray_getBlockSize(const VariableArray* a);
int variableArray_setItem(VariableArray* a, DWORD index, const void* source);
int variableArray_getItem(const VariableArray* a, DWORD index, void* destination);
int variableArray_setFillData(VariableArray* a, DWORD index, BYTE fill);
int variableArray_dispose(VariableArray* a);
