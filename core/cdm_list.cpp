// The lists of choices that the DEVMODE core's callbacks give: the spin
// range of copies, the stamp list and the face-name lists.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cdm.h"
#include "resstr.h"
#include "usrreg.h"
#include "win/windows.h"

namespace {

constexpr UINT kNoStampString = 426;  // the first choice of the stamp list

// The block is malloc'd with its terminator, so the caller owns it and releases it with free; null
// means no memory.
LPWSTR Copy(const std::u16string &s) {
  auto *p = static_cast<LPWSTR>(malloc((s.size() + 1) * sizeof(WCHAR)));
  if (p) memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return p;
}

// The n-th name (from 0) of a names block.
bool NthName(const CDM_ENUM_ITEM_DATA *names, DWORD n, std::u16string *out) {
  if (!names || !names->names || n >= names->count) return false;
  LPCWSTR p = names->names;
  // Names lie back to back, each with its own terminator: in "A\0BC\0", n = 1 moves p by 2
  // characters, to "BC". The walk has no end check of its own and relies on count matching the
  // block.
  for (DWORD i = 0; i < n; ++i) p += std::char_traits<char16_t>::length(p) + 1;
  *out = p;
  return true;
}

// Value and name get separate copies because cdmListItemFree frees both. On failure the item is
// already emptied.
bool StringItem(const std::u16string &text, CDM_LIST_ITEM *out) {
  out->type = DDM_TYPE_STRING;
  out->value = reinterpret_cast<ULONG_PTR>(Copy(text));
  out->name = Copy(text);
  if (!out->value || !out->name) {
    cdmListItemFree(out);
    return false;
  }
  return true;
}

}  // namespace

CDM_ENUM_ITEM_DATA *cdmCreateEnumItemData(HANDLE printer, PFINFO f) {
  DWORD count = 0, bytes = 0;
  // With no buffer this call only supplies the sizes; the second one below fills the names.
  kvStamp_GetStampList(printer, nullptr, &count, &bytes, f);
  if (bytes < 2) return nullptr;
  auto *d = static_cast<CDM_ENUM_ITEM_DATA *>(calloc(1, sizeof(CDM_ENUM_ITEM_DATA)));
  if (!d) return nullptr;
  // The extra zeroed WCHAR keeps a terminator behind the last byte asked for.
  d->names = static_cast<LPWSTR>(calloc(1, bytes + 2));
  if (!d->names || kvStamp_GetStampList(printer, d->names, &count, &bytes, f) != STAMP_OK) {
    cdmDestroyEnumItemData(d);
    return nullptr;
  }
  d->count = count;
  return d;
}

void cdmDestroyEnumItemData(CDM_ENUM_ITEM_DATA *data) {
  if (!data) return;
  free(data->names);
  free(data);
}

int cdmGetDescriptorListInfo(PFINFO f, DdmID id, const CDM_ENUM_ITEM_DATA *names, CDM_LIST_INFO *out) {
  if (!out) return 0;
  switch (id) {
    case 0x000C: *out = {4, 3}; return 1;
    // One more than the names, for the "none" choice at index 0: 3 names give 4 items, and a null
    // block still gives 1.
    case 0x012A: *out = {2, LONG(names ? names->count : 0) + 1}; return 1;
    case 0x0131:
    case 0x0166:
      if (!names) return 0;
      *out = {2, LONG(names->count)};
      return 1;
  }
  return 0;
}

int cdmGetDescriptorListItem(PFINFO f, DdmID id, const CDM_ENUM_ITEM_DATA *names, LONG index, CDM_LIST_ITEM *out) {
  if (!out || index < 0) return 0;
  *out = {};
  std::u16string text;
  switch (id) {
    case 0x000C: {
      if (index > 2) return 0;
      // A maximum of 99 gives 1, 99, 1 for indexes 0 to 2; name stays null.
      LONG v = index == 0 ? 1 : index == 1 ? LONG(cdddGetMaxCopies(f)) : 1;
      out->type = DDM_TYPE_SHORT;
      out->value = ULONG_PTR(v);
      return 1;
    }
    case 0x012A: {
      if (index == 0) {
        WCHAR none[256] = {};
        if (LoadStringW(resource_get_hInstance(), kNoStampString, none, 256) <= 0) return 0;
        // "None" stands for the empty name: that is the value the settings hold.
        if (!StringItem(u"", out)) return 0;
        // Only the shown text is replaced; value stays the empty string.
        free(out->name);
        out->name = Copy(none);
        if (!out->name) {
          cdmListItemFree(out);
          return 0;
        }
        return 1;
      }
      // Index 0 is taken, so index 1 reads name 0.
      return NthName(names, DWORD(index - 1), &text) && StringItem(text, out);
    }
    case 0x0131:
    case 0x0166: return NthName(names, DWORD(index), &text) && StringItem(text, out);
  }
  return 0;
}

void cdmListItemFree(CDM_LIST_ITEM *item) {
  if (!item) return;
  // Only a string's value is a pointer to free; a number's is the number itself.
  if (item->type == DDM_TYPE_STRING) free(reinterpret_cast<void *>(item->value));
  free(item->name);
  *item = {};
}
