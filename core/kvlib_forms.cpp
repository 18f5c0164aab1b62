// The spooler's forms beside the model's paper IDs. Form numbers count the
// forms of the build's MyEnumForms from 1; built-in form numbers are the DEVMODE paper
// codes without the unused codes 48 and 49, hence the shift of 2.
#include <stdlib.h>
#include <string.h>

#include "core/kvlib.h"
#include "win/windows.h"

namespace {

constexpr WORD kPaperSizeSetting = 0x0008;

// The name of form n of the enumeration, or a code.
int FormAt(HANDLE printer, DWORD form, LPWSTR *name, DWORD *flags) {
  FORM_INFO_1W *forms = nullptr;
  DWORD needed = 0, count = 0;
  int rc = MyEnumForms(printer, &forms, &needed, &count);
  if (rc != 1) return rc;
  // Form numbers start at 1. Callers must rule out 0 first, because form - 1 would wrap and index
  // far outside the array.
  if (form > count) {
    free(forms);
    return 2;
  }
  // f points into the enumerated array, so flags and name are copied out before that array is
  // freed.
  const FORM_INFO_1W &f = forms[form - 1];
  if (flags) *flags = f.Flags;
  if (name) {
    *name = nullptr;
    if (f.pName) {
      size_t n = 0;
      while (f.pName[n]) ++n;
      *name = static_cast<LPWSTR>(malloc((n + 1) * sizeof(WCHAR)));
      // No early return here: the array still has to be freed below.
      if (!*name) rc = 10;
      else memcpy(*name, f.pName, (n + 1) * sizeof(WCHAR));
    }
  }
  free(forms);
  return rc;
}

// Case counts, and a null text equals nothing, not even another null.
bool SameText(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return false;
  size_t i = 0;
  for (; a[i] && a[i] == b[i]; ++i) {
  }
  // The loop stops at the first difference or at the end of a. Comparing the units there rejects a
  // text that is just the start of the other.
  return a[i] == b[i];
}

// The 16-bit value of an item of the paper-size setting.
bool ItemPaperValue(const void *item, WORD kind, WORD *value) {
  // The cast below is valid for these two item kinds, so others are refused first.
  if (!item || (kind != DDD_DOCITEM && kind != DDD_DEVITEM)) return false;
  const auto *it = static_cast<const DDD_OPTITEM_REC *>(item);
  const void *bytes = ddd_ValueBytes(&it->value);
  if (!bytes || it->value.size < 2) return false;
  // Copied bytewise, so the value's bytes need no particular alignment.
  memcpy(value, bytes, 2);
  return true;
}

}  // namespace

extern "C" {

int GetDatabaseFormNameByID(HANDLE printer, DWORD form, LPWSTR *name) {
  if (!name) return 10;
  *name = nullptr;
  if (form == 0) return 10;
  int rc = FormAt(printer, form, name, nullptr);
  // The form exists but the spooler gave it no name. Code 1 therefore means that *name is set, and
  // the caller frees it with free().
  if (rc == 1 && !*name) rc = 10;
  return rc;
}

LPWSTR GetFormNameByID(HANDLE printer, DWORD form) {
  LPWSTR name = nullptr;
  return GetDatabaseFormNameByID(printer, form, &name) == 1 ? name : nullptr;
}

int IsSystemBuiltinPaperID(HANDLE printer, DWORD form) {
  DWORD flags = 0;
  if (form == 0 || FormAt(printer, form, nullptr, &flags) != 1) return 0;
  return (flags & FORM_BUILTIN) ? 1 : 0;
}

// Shifts 50-255 down to 48-253 and passes the rest through: paper 66 is form 64.
WORD DddID2FormID(WORD paperId) { return paperId >= 50 && paperId <= 255 ? WORD(paperId - 2) : paperId; }

// The opposite shift, over 48-253: form 64 is paper 66. Numbers from 254 up stay as they are.
WORD FormID2DddID(WORD form) { return form >= 48 && form <= 253 ? WORD(form + 2) : form; }

int CheckPaperIDinModel(DDDFILE *main, DDDFILE *linked, DWORD form) {
  if (!main || !linked) return 0;
  // The walk ends at the first item that cannot be read. The test for 0 stops it after item 65535,
  // when the WORD wraps.
  for (WORD i = 1; i != 0; ++i) {
    void *item = nullptr;
    WORD kind = 0;
    if (ddma_GetItemDataX(FALSE, main, linked, kPaperSizeSetting, i, &kind, &item) != DDD_OK) break;
    WORD value = 0;
    bool match = ItemPaperValue(item, kind, &value) && DddID2FormID(value) == form;
    // value was copied out, so the item can be released before the result is used.
    ddd_Free(&item, kind);
    if (match) return 1;
  }
  return 0;
}

int form_GetPaperIDByFormIDInModel(HANDLE printer, DDDFILE *main, DDDFILE *linked, DWORD form, WORD *paperId) {
  if (!paperId) return 10;
  if (!main || !linked || !main->isOpen) return 10;
  // A built-in form that the model offers is converted by number alone. Other forms are searched
  // for by name below.
  if (IsSystemBuiltinPaperID(printer, form) && CheckPaperIDinModel(main, linked, form)) {
    *paperId = FormID2DddID(WORD(form));
    return 1;
  }
  LPWSTR name = nullptr;
  if (GetDatabaseFormNameByID(printer, form, &name) != 1) return 10;
  // Stays 2 when the walk ends without a paper of that name.
  int rc = 2;
  for (WORD i = 1; i != 0; ++i) {
    void *item = nullptr;
    WORD kind = 0;
    if (ddma_GetItemDataX(FALSE, main, linked, kPaperSizeSetting, i, &kind, &item) != DDD_OK) break;
    void *paper = nullptr;
    WORD pkind = 0;
    bool stop = false;
    // An item whose paper record cannot be fetched is passed over and the walk goes on.
    if (ddma_GetRefDataX(FALSE, main, linked, item, &pkind, &paper) == DDD_OK) {
      LPCWSTR pname = ddd_GetNameFromData(paper);
      if (!pname || !pname[0]) {
        rc = 0;  // a paper without a name ends the walk
        stop = true;
      } else if (SameText(pname, name)) {
        WORD value = 0;
        // A matching name with an unreadable value does not end the search. *paperId is written
        // just where rc becomes 1.
        if (ItemPaperValue(item, kind, &value)) {
          *paperId = value;
          rc = 1;
          stop = true;
        }
      }
      ddd_Free(&paper, pkind);
    }
    ddd_Free(&item, kind);
    // Left through a flag and not from inside the branches, so that the paper and the item are
    // both freed first.
    if (stop) break;
  }
  free(name);
  return rc;
}

}  // extern "C"
