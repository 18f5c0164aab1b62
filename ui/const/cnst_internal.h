// Helpers shared by the constraint engine's modules.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "cnst.h"
#include "ddd.h"
#include "ddm_access.h"

namespace cnsti {

// An empty state: no hits, no relations, its lists' entries inline.
void InitState(ConstData *s);

// A value read by ID: its reported type, size and cell (strings: address).
struct Value {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // The bytes a comparison reads: the cell, or the string itself.
  const void *Bytes() const {
    return type == DDM_TYPE_STRING ? reinterpret_cast<const void *>(cell) : static_cast<const void *>(&cell);
  }
};

// The settings access's code.
inline WORD Read(const CNST_ENV *env, WORD id, Value *v) {
  *v = Value{};
  return ddm_GetValue(id, env->devmode, env->printerData, &v->type, &v->size, &v->cell);
}

// The proposed value when the item is that setting and has one, else the
// current value; false on a failed read.
bool ValueOf(const CNST_ENV *env, const CNST_ITEM *item, WORD id, Value *v);

// Integers of the cell by type; strings are not numbers.
LONG AsLong(WORD type, ULONG_PTR cell);

// A proposed value as a cell.
void CellOfItem(const CNST_ITEM *item, Value *v);

// Strings of the settings may lie at odd addresses.
std::u16string StrAt(const void *p, size_t maxChars = 4096);

// The expanded values of a record item.
struct Values {
  DDD_GROUPED g{};
  bool ok = false;
  Values(const DDD_HEAD *owner, const DDD_ITEM &it) {
    ok = owner && owner->file && DFILE_ExpandGroupedDevmodeValues(owner->file, &it.value, &g) == DDD_OK;
  }
  ~Values() { free(g.owned); }
  Values(const Values &) = delete;
  Values &operator=(const Values &) = delete;
  const void *At(WORD i) const { return static_cast<const BYTE *>(g.elems) + static_cast<size_t>(i) * g.elemSize; }
};

// A model-file record freed at scope end.
struct Rec {
  void *p = nullptr;
  Rec() = default;
  ~Rec() {
    if (p) ddd_Free(&p, DDD_KIND_ANY);
  }
  Rec(const Rec &) = delete;
  Rec &operator=(const Rec &) = delete;
  WORD Kind() const { return p ? static_cast<const DDD_HEAD *>(p)->kind : 0; }
};

inline bool IsOptionKind(WORD k) { return k == DDD_DEVOPTION || k == DDD_DOCOPTION; }
inline bool IsItemKind(WORD k) { return k == DDD_DEVITEM || k == DDD_DOCITEM; }

// The option record of a setting (value null) or the option item of a value
// (bytes of the value; for strings the characters), with constraint lists.
WORD GetData(const CNST_ENV *env, WORD id, const void *valueBytes, Rec *out);
// The bytes ddma_GetDataX compares for an item's value.
const void *LookupBytes(const CNST_ITEM *item);

// A constraint record by its number.
WORD GetConstraint(const CNST_ENV *env, WORD kind, WORD number, Rec *out);

// The lists of an option or option-item record.
const DDD_REFLIST *ConsList(const void *option, WORD kind);
WORD SizeNumberOf(const void *option);

// Strings of the resource module.
std::u16string LoadStr(HMODULE module, UINT id, int chars = 1024);

// A GlobalAlloc copy of a text.
LPWSTR HeapText(const std::u16string &s, size_t minChars = 0);

// The model's default of a numeric setting, as wide as the model stores it.
bool DefaultNumber(const CNST_ENV *env, WORD id, DWORD *value, WORD *type);

// A solution's value with the default markers 0x8000 (the setting's own
// default) and 0x8001 (the default paper) replaced; zero-padded so that it
// can be read at any width. False when a default cannot be had.
bool SolutionValue(const CNST_ENV *env, const DDD_ITEM &solution, const DDD_GROUPED &values, std::string *out);

// The size in bytes that a value of a type occupies when written.
DWORD WriteSize(WORD type, const void *value);

}  // namespace cnsti
