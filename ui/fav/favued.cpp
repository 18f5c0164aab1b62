// The Edit dialog's file buttons around the export file: the file name
// proposed from a favourite's name, and a file read in as a new line of the
// dialog, its settings made to fit the printer before they are kept.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/usrreg.h"
#include "ui/fav/fav.h"
#include "ui/fw/uifw.h"
#include "win/windows.h"

namespace {

constexpr UINT kMsgCorrected = 4720;
constexpr UINT kMsgChangedHead = 4714;
constexpr DWORD kTitle = 265;

}  // namespace

extern "C" {

int uiUed_ProposedFileName(LPCWSTR name, LPWSTR out, DWORD cch) {
  if (!name || !out || cch == 0) return 0;
  std::u16string s(name);
  uiComNotFileChar(s.data(), u"\\/:,;*?\"<>|");
  s.resize(std::char_traits<char16_t>::length(s.c_str()));
  if (s.size() > 32) s.resize(32);
  if (s.size() + 1 > cch) s.resize(cch - 1);
  memcpy(out, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return 1;
}

UedAllList *uiUed_ReadFile(HWND owner, const FavFileEnv *env, UedAllList *const *lines, DWORD count, LPCWSTR path,
                           const DWORD unit[2]) {
  if (!env || (!lines && count) || !path) return nullptr;
  std::vector<WORD> used;
  for (DWORD i = 0; i < count; ++i) used.push_back(static_cast<WORD>(lines[i]->number));
  WORD number = local_GetNoUseUserSelIndex(used.data(), count, env->largest);
  if (!number) return nullptr;
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0);
  auto *line = static_cast<UedAllList *>(calloc(1, sizeof(UedAllList)));
  WCHAR comment[FAV_COMMENT_CHARS] = {};
  if (!line || !local_CheckUserSelFile(env, path, number, dm.data(), line->name, comment)) {
    free(line);
    return nullptr;
  }
  line->comment = uiComDupString(comment);
  line->flag = 1;
  line->number = number;

  // The printer reading the file may differ from the one that wrote it.
  UiConstQueue *queue = nullptr;
  if (uiComAllConstCheckCreate(resource_get_hInstance(), env->printer, env->model, dm.data(), env->printerData, 0,
                               1, FALSE, static_cast<int>(kMsgChangedHead), unit, &queue) &&
      queue) {
    DWORD status = 0;
    LPCWSTR changes = uiComAllConstCheckStrGet(queue, 0, &status);
    if (changes && changes[0]) {
      LPWSTR head = nullptr, text = nullptr;
      WCHAR headText[257] = {};
      if (LoadStringW(resource_get_hInstance(), kMsgChangedHead, headText, 257) > 0) head = headText;
      if (uiMakeMsg(nullptr, &text, 1022, kMsgCorrected, "sss", head ? head : u"", line->name, changes) && text)
        uiMsgWindow(owner, kTitle, nullptr, MB_ICONWARNING | MB_OK, UI_NONE, text);
      free(text);
      // The box has only OK: the fitted settings are what the favourite keeps.
      if (!SaveCurrentUserUserSel(env->printer, number, dm.data(), nullptr, nullptr, nullptr)) {
        uiComAllConstCheckDestroy(&queue);
        uiUed_FreeLine(line);
        return nullptr;
      }
    }
    uiComAllConstCheckDestroy(&queue);
  }
  return line;
}

}  // extern "C"
