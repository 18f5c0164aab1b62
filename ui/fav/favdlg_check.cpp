// The Add dialog's text checks: what the name box and the comment edit
// accept, and which message a refusal shows.
#include <cstdlib>

#include "core/resstr.h"
#include "ui/fav/fav.h"
#include "ui/pages/pages1.h"

namespace {

// Owns both tables for one check and frees them on every return; a copy would free them twice, so
// copying is deleted.
struct CharTables {
  BYTE *single = nullptr;
  BYTE *dbcs = nullptr;
  CharTables(const DWORD *singleIds, const DWORD *dbcsIds) {
    single = uiComMakeCharTable(resource_get_hInstance(), singleIds);
    dbcs = uiComMakeCharTable(resource_get_hInstance(), dbcsIds);
  }
  ~CharTables() {
    free(single);
    free(dbcs);
  }
  CharTables(const CharTables &) = delete;
  CharTables &operator=(const CharTables &) = delete;
};

const DWORD kNameSingle[] = {9235, 9220, 9221, 0};
const DWORD kCommentSingle[] = {9231, 9235, 9220, 9221, 0};
const DWORD kDbcs[] = {9222, 0};

// Exact match, case included: "Draft" and "draft" differ, and "Draft" against "Draft 2" fails
// because only one side has reached its NUL.
bool SameText(LPCWSTR a, LPCWSTR b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

}  // namespace

// The clash with an unflagged entry is tested first, so such a name gets FAV_MSG_MODEL_NAME
// whatever its length or characters.
UINT uiUad_CheckNameText(const UiFavWork *work, LPCWSTR text) {
  if (!text) return FAV_MSG_BAD_TEXT;
  if (work && work->entries)
    for (DWORD i = 0; i < work->entryCount; ++i)
      if (!work->entries[i].flag && SameText(work->entries[i].name, text)) return FAV_MSG_MODEL_NAME;
  if (uiCom_GetStringLength(text) > 32) return FAV_MSG_BAD_TEXT;
  CharTables t(kNameSingle, kDbcs);
  return uiIsStr(text, t.single, t.dbcs, nullptr, nullptr, 0x202, 0) ? 0 : FAV_MSG_BAD_TEXT;
}

// Unlike uiUad_CheckNameText, this refuses empty text itself, passes uiIsStr no tables and looks
// for no name clash.
UINT uiUad_CheckOkName(LPCWSTR text) {
  if (!text || !text[0]) return FAV_MSG_BAD_TEXT;
  return uiIsStr(text, nullptr, nullptr, nullptr, nullptr, 0x102, 0) ? 0 : FAV_MSG_BAD_TEXT;
}

UINT uiUad_CheckCommentText(LPCWSTR text) {
  if (!text) return FAV_MSG_BAD_TEXT;
  // A length of exactly 255 still passes; 256 is refused before any table is built.
  if (uiCom_GetStringLength(text) > 255) return FAV_MSG_BAD_TEXT;
  CharTables t(kCommentSingle, kDbcs);
  return uiIsStr(text, t.single, t.dbcs, nullptr, nullptr, 0x202, 0) ? 0 : FAV_MSG_BAD_TEXT;
}
