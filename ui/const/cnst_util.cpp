// Lists, constraint states, action priorities, typed comparisons and the
// writing of values: the small pieces every part of the engine uses.
#include <stdlib.h>
#include <string.h>

#include "cnst_internal.h"
#include "win/winbase.h"

using namespace cnsti;

// ---- lists ------------------------------------------------------------------------

void cnstList_Init(CNST_LIST *l, WORD inlineCap) {
  if (!l) return;
  // Wipes the list without freeing a heap block, so this is for fresh memory; a list already in
  // use goes through cnstList_Clear.
  memset(l, 0, sizeof *l);
  // The capacity may not exceed the inline array, since adding trusts it when writing there.
  l->inlineCap = inlineCap > WORD{CNST_LIST_INLINE_MAX} ? WORD{CNST_LIST_INLINE_MAX} : inlineCap;
}

// The heap block, once there is one, replaces the inline words completely. The pointer goes stale
// when the list grows or is cleared.
const WORD *cnstList_Data(const CNST_LIST *l) { return l->ids ? l->ids : l->inl; }

BOOL cnstList_Has(const CNST_LIST *l, WORD id) {
  if (!l) return FALSE;
  const WORD *d = cnstList_Data(l);
  for (WORD i = 0; i < l->count; ++i)
    if (d[i] == id) return TRUE;
  return FALSE;
}

// Entries past the count are never read: an emptied list keeps its old
// inline words (states are emptied several times an evaluation).
void cnstList_Clear(CNST_LIST *l) {
  if (!l) return;
  if (l->ids) GlobalFree(l->ids);
  l->ids = nullptr;
  l->count = 0;
}

// Keeps ids unique and in order of arrival. Returns 0 when the id was added or already present, 1
// for a null list and 2 when there is no room or memory.
WORD cnstUtil_AddWordArray(CNST_LIST *l, WORD id) {
  if (!l) return 1;
  if (cnstList_Has(l, id)) return 0;
  // count is a WORD, so one more entry would wrap it to 0.
  if (l->count == 0xFFFF) return 2;
  // Capacity: inline, then inline + 5 for every started five beyond it.
  DWORD cap = l->inlineCap;
  // The capacity is not stored but worked out from the count. With inlineCap 8, counts 9 to 13
  // mean room for 13, and count 14 means 18. This holds because a block grows by exactly five and
  // only when full.
  if (l->count > l->inlineCap) cap = l->inlineCap + 5u * ((l->count - l->inlineCap + 4u) / 5u);
  if (l->count >= cap) {
    auto *grown = static_cast<WORD *>(GlobalAlloc(GPTR, (cap + 5u) * sizeof(WORD)));
    if (!grown) return 2;
    // The old words are copied before their block is freed, as cnstList_Data may point into that
    // block.
    memcpy(grown, cnstList_Data(l), l->count * sizeof(WORD));
    if (l->ids) GlobalFree(l->ids);
    l->ids = grown;
  }
  WORD *d = l->ids ? l->ids : l->inl;
  d[l->count++] = id;
  return 0;
}

WORD cnstUtil_MergeWordArray(CNST_LIST *l, const WORD *ids, WORD number) {
  // A null array is accepted when number is 0. A failure further down leaves the ids merged so far
  // in place.
  if (!l || (!ids && number)) return 1;
  for (WORD i = 0; i < number; ++i)
    if (WORD rc = cnstUtil_AddWordArray(l, ids[i])) return rc;
  return 0;
}

WORD *cnstList_ToHeap(const CNST_LIST *l) {
  if (!l || l->count == 0) return nullptr;
  // One extra word is allocated and GPTR zeroes it, so the copy ends in a 0: three ids take four
  // words. The caller owns the block. Null can mean an empty list or a failed allocation.
  auto *out = static_cast<WORD *>(GlobalAlloc(GPTR, (l->count + 1u) * sizeof(WORD)));
  if (out) memcpy(out, cnstList_Data(l), l->count * sizeof(WORD));
  return out;
}

WORD cnstList_Copy(CNST_LIST *dst, const CNST_LIST *src) {
  // dst must already be initialised, because clearing it frees whatever its ids pointer holds. dst
  // and src must differ, or the source would be emptied here.
  cnstList_Clear(dst);
  dst->inlineCap = src->inlineCap;
  if (!src->ids) {
    memcpy(dst->inl, src->inl, src->count * sizeof(WORD));
    dst->count = src->count;
    return 0;
  }
  // Copies the whole block, not just the used words: cnstUtil_AddWordArray derives the room from
  // the count and would write past a block trimmed to size.
  SIZE_T bytes = GlobalSize(src->ids);
  auto *copy = static_cast<WORD *>(GlobalAlloc(GPTR, bytes));
  if (!copy) return 2;
  memcpy(copy, src->ids, bytes);
  dst->ids = copy;
  dst->count = src->count;
  return 0;
}

// ---- states ------------------------------------------------------------------------

void cnsti::InitState(ConstData *s) {
  memset(s, 0, sizeof *s);
  // These capacities bypass the clamp in cnstList_Init, so they must stay within
  // CNST_LIST_INLINE_MAX.
  s->hit7.inlineCap = 8;
  s->hit8.inlineCap = 8;
  s->rel.inlineCap = 20;
}

ConstData *const_AllocConstData(void) {
  auto *s = static_cast<ConstData *>(GlobalAlloc(GPTR, sizeof(ConstData)));
  if (s) InitState(s);
  return s;
}

int const_FreeConstData(ConstData *s) {
  if (!s) return 0;
  // The lists may own heap blocks, which have to go before the state that points to them.
  cnstUtil_ClearConstInfo(s);
  GlobalFree(s);
  return 1;
}

WORD cnstUtil_ClearConstInfo(ConstData *s) {
  if (!s) return 0;
  // A state is emptied at every evaluation, several times each: its lists
  // are emptied, not wiped (their capacities stay what InitState made them).
  s->action = 0;
  s->sizeFlags = 0;
  cnstList_Clear(&s->hit7);
  cnstList_Clear(&s->hit8);
  cnstList_Clear(&s->rel);
  return 0;
}

WORD cnstUtil_CopyConstInfo(ConstData *dst, const ConstData *src) {
  // Copying a state onto itself succeeds without doing anything; clearing dst first would
  // otherwise destroy the source.
  if (!dst || !src || dst == src) return dst && src ? 0 : 1;
  cnstUtil_ClearConstInfo(dst);
  dst->action = src->action;
  dst->sizeFlags = src->sizeFlags;
  if (cnstList_Copy(&dst->hit7, &src->hit7) || cnstList_Copy(&dst->hit8, &src->hit8) ||
      cnstList_Copy(&dst->rel, &src->rel)) {
    // A failed copy leaves dst empty, not half filled with one list and lacking the next.
    cnstUtil_ClearConstInfo(dst);
    return 2;
  }
  return 0;
}

// The rank does not follow the numeric codes: 6 beats 1, which beats 7. Code 0 ranks lowest at 100
// but is still a known action, whereas 0 as a rank marks an unknown code.
int cnstUtil_ActionPriority(WORD a) {
  switch (a) {
    case 6: return 900;
    case 1: return 800;
    case 7: return 700;
    case 8: return 600;
    case 15: return 590;
    case 14: return 580;
    case 12: return 555;
    case 10: return 550;
    case 13: return 545;
    case 11: return 540;
    case 2: return 500;
    case 5: return 400;
    case 3: return 300;
    case 9: return 270;
    case 4: return 200;
    case 0: return 100;
    default: return 0;
  }
}

void cnstUtil_UpdateAction(WORD *stored, WORD action) {
  if (!stored) return;
  int p = cnstUtil_ActionPriority(action);
  if (p == 0) return;  // unknown codes are never stored
  // Only a higher rank replaces the stored action, so the order of the calls does not matter. A
  // stored 2 (500) gives way to 8 (600), and a later 5 (400) changes nothing.
  if (p > cnstUtil_ActionPriority(*stored)) *stored = action;
}

BOOL cnstUtil_ModeSkips(WORD mode, WORD aw) {
  // This mode runs just the records marked CNST_AW_MODE3_ONLY. The next two modes skip those
  // records and the ones carrying their own skip bit; other modes skip nothing.
  if (mode == CNST_MODE_DEFAULTVALUE) return (aw & CNST_AW_MODE3_ONLY) ? FALSE : TRUE;
  if (mode == CNST_MODE_DEFAULT) return (aw & (CNST_AW_SKIP_MODE1 | CNST_AW_MODE3_ONLY)) ? TRUE : FALSE;
  if (mode == CNST_MODE_DEVMODE) return (aw & (CNST_AW_SKIP_MODE2 | CNST_AW_MODE3_ONLY)) ? TRUE : FALSE;
  return FALSE;
}

// ---- comparisons ------------------------------------------------------------------

namespace {
// 9 true, 10 false, 11 an operator the records do not have.
template <typename T>
WORD Compare(BYTE op, T a, T b) {
  switch (op) {
    // Operators 7, 8, 10, 11 and 12 are plain equality here, although cnstUtil_TraySizeCheck gives
    // 8, 11 and 12 meanings of their own.
    case 0: case 1: case 7: case 8: case 10: case 11: case 12: return a == b ? 9 : 10;
    case 2: return a != b ? 9 : 10;
    case 3: return a > b ? 9 : 10;
    case 4: return a >= b ? 9 : 10;
    case 5: return a < b ? 9 : 10;
    case 6: return a <= b ? 9 : 10;
    default: return 11;
  }
}
}  // namespace

WORD cnstUtil_CompareSignedValue(BYTE op, LONG a, LONG b) { return Compare(op, a, b); }

WORD cnstUtil_CompareUnSignedValue(BYTE op, DWORD a, DWORD b) { return Compare(op, a, b); }

namespace {

// Admits equality and inequality for values that have no order, and so refuses 3 to 6 as well as 9
// and anything above 12.
bool EqualityOnly(BYTE op) { return op <= 2 || op == 7 || op == 8 || (op >= 10 && op <= 12); }

// Byte width of the integer types. A 0 means "not an integer", and that includes flags (1) and
// strings (6), which callers handle separately.
int Width(WORD type) {
  switch (type) {
    case 2: case 3: return 2;
    case 4: case 5: case 10: return 4;
    case 8: return 1;
    default: return 0;
  }
}

}  // namespace

// Returns 9 or 10 for a comparison that could be made and a CNST_CMP code for null input or
// unsuitable types, so the result must not be tested as a boolean.
WORD cnstUtil_CompareDevmodeValue(BYTE op, WORD t1, const void *a, WORD t2, const void *b) {
  if (!a || !b) return CNST_CMP_NULL;
  if (t1 != t2 && (t1 == 1 || t2 == 1)) {
    // A switch the model writes as "flag" reads back as the setting's own
    // integer type: both are on or off.
    auto on = [](WORD t, const void *p) -> int {
      if (t != 1 && Width(t) == 0) return -1;
      return ddm_LoadValue(t, p) != 0;
    };
    // Both sides are reduced to 0 or 1 before comparing, so an integer 5 equals a flag that is on.
    const int x = on(t1, a), y = on(t2, b);
    if (x < 0 || y < 0) return CNST_CMP_TYPES;
    if (!EqualityOnly(op)) return CNST_CMP_NOTCOMPARABLE;
    return cnstUtil_CompareUnSignedValue(op, DWORD(x), DWORD(y));
  }
  if (t1 != t2) {
    // The model file writes numbers as "word" or "byte" whatever the
    // setting's own type (a BYTE setting reads back as a WORD): two integer
    // types compare by their values.
    if (Width(t1) == 0 || Width(t2) == 0) return CNST_CMP_TYPES;
    // long long holds signed and unsigned 32-bit numbers alike, so neither side has to be cast to
    // the type of the other.
    const long long x = ddm_LoadValue(t1, a), y = ddm_LoadValue(t2, b);
    switch (op) {
      case 0: case 1: case 7: case 8: case 10: case 11: case 12: return x == y ? 9 : 10;
      case 2: return x != y ? 9 : 10;
      case 3: return x > y ? 9 : 10;
      case 4: return x >= y ? 9 : 10;
      case 5: return x < y ? 9 : 10;
      case 6: return x <= y ? 9 : 10;
      // Compare would answer 11 for an unknown operator; this mixed-type path reports
      // CNST_CMP_NOTCOMPARABLE.
      default: return CNST_CMP_NOTCOMPARABLE;
    }
  }
  switch (t1) {
    case 2: case 4: case 10:
      return cnstUtil_CompareSignedValue(op, LONG(ddm_LoadValue(t1, a)), LONG(ddm_LoadValue(t1, b)));
    case 3: case 5: case 8:
      return cnstUtil_CompareUnSignedValue(op, DWORD(ddm_LoadValue(t1, a)), DWORD(ddm_LoadValue(t1, b)));
    case 1: {
      if (!EqualityOnly(op)) return CNST_CMP_NOTCOMPARABLE;
      // Different nonzero values all mean "on", so flags are reduced to 0 or 1 before they are
      // compared.
      DWORD x = ddm_LoadValue(t1, a) ? 1 : 0, y = ddm_LoadValue(t1, b) ? 1 : 0;
      return cnstUtil_CompareUnSignedValue(op, x, y);
    }
    case 6: {
      if (!EqualityOnly(op)) return CNST_CMP_NOTCOMPARABLE;
      // Here a and b point at the characters themselves, not at a pointer to them. The comparison
      // is exact, including case.
      bool eq = StrAt(a) == StrAt(b);
      return (op == 2) ? (eq ? 10 : 9) : (eq ? 9 : 10);
    }
    default: return CNST_CMP_BADTYPE;
  }
}

// ---- values ------------------------------------------------------------------------------

namespace cnsti {

std::u16string StrAt(const void *p, size_t maxChars) {
  std::u16string s;
  if (!p) return s;
  const BYTE *b = static_cast<const BYTE *>(p);
  for (size_t i = 0; i < maxChars; ++i) {
    char16_t c;
    // memcpy is used because the text may sit at an odd address inside a packed block.
    memcpy(&c, b + 2 * i, 2);
    if (!c) break;
    s += c;
  }
  return s;
}

void CellOfItem(const CNST_ITEM *item, Value *v) {
  *v = Value{};
  v->type = item->type;
  const void *p = item->value;
  switch (item->type) {
    case DDM_TYPE_STRING: {
      // A string item stores a pointer to its text. The cell keeps that pointer without copying,
      // so the text must outlive the Value. The size counts the terminator: two characters take 6
      // bytes.
      const void *s = nullptr;
      memcpy(&s, p, sizeof s);
      v->cell = reinterpret_cast<ULONG_PTR>(s);
      v->size = static_cast<DWORD>((StrAt(s).size() + 1) * 2);
      break;
    }
    case 2: case 3: {
      // The cell holds the raw bits without sign: a signed -1 is stored as 0xFFFF, and AsLong uses
      // the type to restore the sign.
      uint16_t w;
      memcpy(&w, p, 2);
      v->cell = w;
      v->size = 2;
      break;
    }
    case 8:
      v->cell = *static_cast<const BYTE *>(p);
      v->size = 1;
      break;
    default: {
      uint32_t d;
      memcpy(&d, p, 4);
      v->cell = d;
      v->size = 4;
      break;
    }
  }
}

bool ValueOf(const CNST_ENV *env, const CNST_ITEM *item, WORD id, Value *v) {
  // This is where a proposed value stands in for the stored one. An item without a value does not
  // count as a proposal, and the setting is read instead.
  if (item && item->id == id && item->value) {
    CellOfItem(item, v);
    return true;
  }
  return Read(env, id, v) == DMA_OK;
}

// The type decides how the same bits are read: 0xFFFF is -1 as type 2, 65535 as type 3 and 255 as
// type 8.
LONG AsLong(WORD type, ULONG_PTR cell) {
  switch (type) {
    case 2: return static_cast<int16_t>(cell & 0xFFFF);
    case 3: return static_cast<LONG>(cell & 0xFFFF);
    case 8: return static_cast<LONG>(cell & 0xFF);
    default: return static_cast<int32_t>(cell & 0xFFFFFFFFu);
  }
}

WORD GetData(const CNST_ENV *env, WORD id, const void *valueBytes, Rec *out) {
  WORD kind = 0;
  if (!env || !env->model || !env->model->main) return DDD_ERR_ARG;
  return ddma_GetDataX(TRUE, env->model->main, env->model->linked, id, valueBytes, &kind, &out->p);
}

const void *LookupBytes(const CNST_ITEM *item) {
  if (!item || !item->value) return nullptr;
  // Numbers are looked up by the bytes inside the item, strings by the text their stored pointer
  // leads to. The result still belongs to the item.
  if (item->type != DDM_TYPE_STRING) return item->value;
  const void *s = nullptr;
  memcpy(&s, item->value, sizeof s);
  return s;
}

WORD GetConstraint(const CNST_ENV *env, WORD kind, WORD number, Rec *out) {
  // Records are named by their numbers, for evaluation and for applying
  // alike, so that a hit and its solutions are always the same record.
  WORD rc = ddd_GetDataByIDX(TRUE, env->model->main, env->model->linked, kind, number, 0, &out->p);
  // A record of another kind is refused, since callers cast the result to the type of the kind
  // they asked for.
  if (rc == DDD_OK && out->Kind() != kind) return DDD_ERR_ARG;
  return rc;
}

const DDD_REFLIST *ConsList(const void *option, WORD kind) {
  WORD k = static_cast<const DDD_HEAD *>(option)->kind;
  // Options and option items are different record layouts, so the kind must be tested before the
  // cast. Kind 0 selects the first list and other values the second; the result points into the
  // record.
  if (IsOptionKind(k)) {
    auto *o = static_cast<const DDD_OPTION_REC *>(option);
    return kind == 0 ? &o->cons1 : &o->cons2;
  }
  if (IsItemKind(k)) {
    auto *o = static_cast<const DDD_OPTITEM_REC *>(option);
    return kind == 0 ? &o->cons1 : &o->cons2;
  }
  return nullptr;
}

WORD SizeNumberOf(const void *option) {
  if (!option) return 0;
  WORD k = static_cast<const DDD_HEAD *>(option)->kind;
  if (IsOptionKind(k)) return static_cast<const DDD_OPTION_REC *>(option)->sizeRange;
  if (IsItemKind(k)) return static_cast<const DDD_OPTITEM_REC *>(option)->sizeRange;
  return 0;
}

std::u16string LoadStr(HMODULE module, UINT id, int chars) {
  std::u16string s(static_cast<size_t>(chars), u'\0');
  // chars must be above zero, because LoadStringW takes a zero size as a request for a pointer to
  // the resource. It returns the length without the terminator, and the string is cut to that
  // length.
  int n = module ? LoadStringW(module, id, s.data(), chars) : 0;
  if (n <= 0) return std::u16string();
  s.resize(static_cast<size_t>(n));
  return s;
}

LPWSTR HeapText(const std::u16string &s, size_t minChars) {
  // Leaves room for at least minChars including the terminator: three characters with a minimum of
  // 10 get 10, and with a minimum of 2 get 4. GPTR zeroes the block, which supplies the
  // terminator.
  size_t n = s.size() + 1 > minChars ? s.size() + 1 : minChars;
  auto *t = static_cast<LPWSTR>(GlobalAlloc(GPTR, n * sizeof(WCHAR)));
  if (t) memcpy(t, s.data(), s.size() * sizeof(WCHAR));
  return t;
}

bool DefaultNumber(const CNST_ENV *env, WORD id, DWORD *value, WORD *type) {
  Rec option, item;
  WORD kind = 0;
  // Goes from the setting to its option record and on to the item at index 0, checking each kind.
  // That item supplies the stored size which limits the copy below.
  if (GetData(env, id, nullptr, &option) != DDD_OK || !IsOptionKind(option.Kind()) ||
      ddd_GetItemDataByIndexX(FALSE, TRUE, env->model->main, env->model->linked, option.p, 0, &kind, &item.p) !=
          DDD_OK ||
      !IsItemKind(item.Kind()))
    return false;
  // The default is copied only as far as the model stores it.
  WORD stored = static_cast<const DDD_OPTITEM_REC *>(item.p)->value.size;
  void *def = nullptr;
  WORD t = 0;
  if (ddma_GetDefaultPDEV(env->model->main, env->model->linked, id, &def, &t) != DDD_OK || !def) return false;
  uint32_t v = 0;
  // v starts at zero, so a default stored in one or two bytes keeps clear upper bytes.
  memcpy(&v, def, stored < 4 ? stored : 4);
  // The default comes back as a separate block released with free, not GlobalFree. It is freed
  // before the type test so that a refused type does not leak it.
  free(def);
  if (Width(t) == 0 && t != DDM_TYPE_FLAG) return false;
  *value = v;
  *type = t;
  return true;
}

bool SolutionValue(const CNST_ENV *env, const DDD_ITEM &s, const DDD_GROUPED &g, std::string *out) {
  if (g.count == 0 || !g.elems) return false;
  out->assign(static_cast<const char *>(g.elems), g.elemSize);
  out->resize(out->size() < 8 ? 8 : out->size() + 2);  // read at any width; a string keeps a terminator
  if ((g.type == 2 || g.type == 3) && g.elemSize >= 2) {
    WORD w;
    memcpy(&w, out->data(), 2);
    // Two word values are placeholders: 0x8000 takes the default of the solution's own setting,
    // 0x8001 that of setting 0x0008. If that default is not a number, the solution has no value
    // and the function fails.
    if (w == 0x8000 || w == 0x8001) {
      DWORD def = 0;
      WORD t = 0;
      if (!DefaultNumber(env, w == 0x8000 ? s.settingId : 0x0008, &def, &t)) return false;
      WORD d = static_cast<WORD>(def);
      memcpy(out->data(), &d, 2);
    }
  }
  return true;
}

// A size of 0 means the value cannot be written. Unlike Width, this gives flags 4 bytes and
// measures a string through the pointer stored in the item.
DWORD WriteSize(WORD type, const void *value) {
  switch (type) {
    case 1: case 4: case 5: case 10: return 4;
    case 2: case 3: return 2;
    case 8: return 1;
    case 6: {
      const void *s = nullptr;
      if (value) memcpy(&s, value, sizeof s);
      return s ? static_cast<DWORD>((StrAt(s).size() + 1) * 2) : 0;
    }
    default: return 0;
  }
}

}  // namespace cnsti

int local_GetCurrentValue(const CNST_ENV *env, const CNST_ITEM *item, WORD wanted, ULONG_PTR *cell, WORD *type) {
  if (!env || !cell) return 0;
  Value v;
  if (!ValueOf(env, item, wanted, &v)) return 0;
  *cell = v.cell;
  if (type) *type = v.type;
  return 1;
}

WORD cnstUtil_SetDevmodeValue(const CNST_ENV *env, const CNST_ITEM *it) {
  if (!env || !it || !it->value) return 1;
  DWORD size = WriteSize(it->type, it->value);
  if (size == 0) return 1;
  WORD rc = ddm_SetValue(it->id, env->devmode, env->printerData, it->type, size, it->value);
  if (rc == DMA_OK) return 0;
  // Only a type mismatch between integers is worth a second try; flags, strings and other errors
  // fail here.
  if (rc != DMA_ERR_TYPE || Width(it->type) == 0) return 1;
  // A number of the model file in another integer type: written as the
  // setting's own type.
  Value cur;
  // The current value is read just to learn the type the setting wants.
  if (Read(env, it->id, &cur) != DMA_OK || Width(cur.type) == 0) return 1;
  LONG n = static_cast<LONG>(ddm_LoadValue(it->type, it->value));
  uint32_t cell = static_cast<uint32_t>(n);
  // Only as many bytes of the cell as the setting's type has are written. On little-endian Windows
  // these are the low ones, so a word 5 reaches a byte setting as 5.
  return ddm_SetValue(it->id, env->devmode, env->printerData, cur.type, static_cast<DWORD>(Width(cur.type)), &cell) ==
                 DMA_OK
             ? 0
             : 1;
}

WORD cnstUtil_IsDevmodeUpdated(const CNST_ENV *env, const CNST_ITEM *item) {
  if (!env || !item) return 1;
  Value cur, prop;
  if (Read(env, item->id, &cur) != DMA_OK) return 1;
  // With no proposed value there is nothing left to write, so the setting counts as up to date.
  if (!item->value) return CNST_CMP_TRUE;
  CellOfItem(item, &prop);
  WORD r = cnstUtil_CompareDevmodeValue(1, prop.type, prop.Bytes(), cur.type, cur.Bytes());
  // Values that cannot be compared are reported as 1, the same as a failed read, so callers need
  // to handle just three results.
  return r == CNST_CMP_TRUE || r == CNST_CMP_FALSE ? r : 1;
}

// ---- displayed values ------------------------------------------------------------

namespace {
LONG ExpBase(WORD id) {
  // The ids run in threes: 392 has base 1, 393 has 256, 394 has 65536, and 395 starts again at 1.
  // The caller makes sure that id is at least 392.
  switch ((id - 392) % 3) {
    case 0: return 1;
    case 1: return 256;
    default: return 65536;
  }
}
}  // namespace

int uiCalcSetData(int direction, WORD id, DWORD, LONG value, LONG *out) {
  if (!out) return 0;
  bool exp = id >= 392 && id <= 403;
  // Outside the exponent settings, only the low 16 bits count and they are signed, so 0xFFFF
  // becomes -1 before scaling.
  LONG v = exp ? value : static_cast<SHORT>(value);
  switch (id) {
    case 268:
    case 269:
    case 311:
    case 324:
      *out = direction == 1 ? v * 10 : v / 10;
      return 1;
    default:
      break;
  }
  // The other settings pass through unchanged, and the return of 0 tells the caller that no
  // conversion took place.
  if (!exp) {
    *out = value;
    return 0;
  }
  long long base = ExpBase(id);
  if (direction == 1) {
    // Steps below -3 stand for half the base, which is 128 for base 256 and 0 for base 1.
    if (v < -3) {
      *out = static_cast<LONG>(base / 2);
    } else {
      // Each step doubles the number, starting from the base at -3: for id 393, step 0 gives 256
      // << 3 = 2048. The limit of 40 keeps even base 65536 inside long long, and the result is
      // then capped at 0x7FFFFFFF.
      int shift = v + 3 > 40 ? 40 : v + 3;
      long long r = base << shift;
      *out = r > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(r);
    }
    return 1;
  }
  // Anything under the base maps to -4, the step that the other direction turns into half the
  // base.
  if (v < base) {
    *out = -4;
    return 1;
  }
  // Finds the first step whose number reaches v, so values in between round up: for id 393, 2048
  // gives 0 and 3000 gives 1.
  int d = -3;
  while ((base << (d + 3)) < v && d < 40) ++d;
  *out = d;
  return 1;
}
