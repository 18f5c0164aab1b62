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
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Proposes an export file name for a favourite, turns a file into a new dialog line, and keeps the
// dialog's buttons and list order in step. Reading picks a free number first, loads the file under
// it, then runs the settings through the constraint check of the shared page helpers and saves
// them again if that check reports changes. The dialog functions hold no state: what they need
// comes from their arguments or from the list box itself.
constexpr UINT kMsgCorrected = 4720;
constexpr UINT kMsgChangedHead = 4714;
constexpr DWORD kTitle = 265;

}  // namespace

extern "C" {

int uiUed_ProposedFileName(LPCWSTR name, LPWSTR out, DWORD cch) {
  if (!name || !out || cch == 0) return 0;
  std::u16string s(name);
  uiComNotFileChar(s.data(), u"\\/:,;*?\"<>|");
  // The filter shortens the text in place but leaves the string object's size alone, so the size
  // is set again from the new terminator.
  s.resize(std::char_traits<char16_t>::length(s.c_str()));
  if (s.size() > 32) s.resize(32);
  // Room is kept for the terminator: a cch of 10 leaves at most 9 characters. cch is at least 1
  // here, so the subtraction cannot wrap.
  if (s.size() + 1 > cch) s.resize(cch - 1);
  memcpy(out, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return 1;
}

// Returns a heap line that the caller owns, or null when an argument is bad, no number is free,
// the file is refused or the fitted settings can't be saved.
UedAllList *uiUed_ReadFile(HWND owner, const FavFileEnv *env, UedAllList *const *lines, DWORD count, LPCWSTR path,
                           const DWORD unit[2]) {
  if (!env || (!lines && count) || !path) return nullptr;
  std::vector<WORD> used;
  for (DWORD i = 0; i < count; ++i) used.push_back(static_cast<WORD>(lines[i]->number));
  // Numbers of the lines in the dialog count as taken; 0 means none is left.
  WORD number = local_GetNoUseUserSelIndex(used.data(), count, env->largest);
  if (!number) return nullptr;
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0);
  auto *line = static_cast<UedAllList *>(calloc(1, sizeof(UedAllList)));
  WCHAR comment[FAV_COMMENT_CHARS] = {};
  // The line is tested first, since its name buffer is passed on. A plain free is enough on
  // failure because the comment has not been allocated yet.
  if (!line || !local_CheckUserSelFile(env, path, number, dm.data(), line->name, comment)) {
    free(line);
    return nullptr;
  }
  line->comment = uiComDupString(comment);
  line->flag = 1;
  line->number = number;

  // The printer reading the file may differ from the one that wrote it.
  UiConstQueue *queue = nullptr;
  // Checks is 1 and userPaper FALSE, so only the general settings check runs. It works on dm
  // itself; a null queue after success means there is nothing to report.
  if (uiComAllConstCheckCreate(resource_get_hInstance(), env->printer, env->model, dm.data(), env->printerData, 0,
                               1, FALSE, static_cast<int>(kMsgChangedHead), unit, &queue) &&
      queue) {
    DWORD status = 0;
    // This text belongs to the queue, which therefore has to outlive the message built from it.
    LPCWSTR changes = uiComAllConstCheckStrGet(queue, 0, &status);
    if (changes && changes[0]) {
      LPWSTR head = nullptr, text = nullptr;
      WCHAR headText[257] = {};
      if (LoadStringW(resource_get_hInstance(), kMsgChangedHead, headText, 257) > 0) head = headText;
      // If the message can't be built, for instance because it is too long, no box appears but the
      // settings are still saved below.
      if (uiMakeMsg(nullptr, &text, 1022, kMsgCorrected, "sss", head ? head : u"", line->name, changes) && text)
        uiMsgWindow(owner, kTitle, nullptr, MB_ICONWARNING | MB_OK, UI_NONE, text);
      free(text);
      // The box has only OK: the fitted settings are what the favourite keeps.
      if (!SaveCurrentUserUserSel(env->printer, number, dm.data(), nullptr, nullptr, nullptr)) {
        uiComAllConstCheckDestroy(&queue);
        // By now the line owns its comment, so it goes through uiUed_FreeLine rather than free.
        uiUed_FreeLine(line);
        return nullptr;
      }
    }
    uiComAllConstCheckDestroy(&queue);
  }
  return line;
}

}  // extern "C"

namespace {

enum : int {
  kList = 1707, kDelete = 1708, kDown = 1709, kUp = 1710, kName = 1705, kComment = 1702,
  kNameLabel = 1704, kCommentLabel = 1703, kRead = 1715, kWrite = 1716, kTree = 1759,
};

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

}  // namespace

extern "C" {

void local_setStateUed(HWND dialog, BOOL userMade, LONG lines, LONG selection, WORD largest) {
  if (!dialog) return;
  // With largest at 10, nine lines still allow reading a file and ten do not.
  Enable(dialog, kRead, lines < static_cast<LONG>(largest));
  // A negative selection means no line is chosen: texts and tree are emptied and everything but
  // Read that acts on a line is disabled.
  if (selection < 0) {
    SetDlgItemTextW(dialog, kName, u"");
    SetDlgItemTextW(dialog, kComment, u"");
    for (int id : {kName, kComment, kNameLabel, kCommentLabel, kUp, kDown, kDelete, kWrite}) Enable(dialog, id, false);
    SendDlgItemMessageW(dialog, kTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    return;
  }
  for (int id : {kName, kComment, kNameLabel, kCommentLabel, kDelete, kWrite}) Enable(dialog, id, userMade != FALSE);
  Enable(dialog, kUp, selection != 0);
  // A list of one line leaves Down enabled: pressing it does nothing.
  Enable(dialog, kDown, !(selection == lines - 1 && selection != 0));
}

// Moves the selected line by delta and returns 1, or 0 when nothing is selected or the target lies
// outside the list. The line is removed and inserted again, so its text and item data are both
// read beforehand.
int local_uiListPositionChange(HWND dialog, int delta) {
  HWND list = GetDlgItem(dialog, kList);
  if (!list) return 0;
  LONG count = static_cast<LONG>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  LONG at = static_cast<LONG>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  LONG target = at + delta;
  if (at < 0 || target < 0 || target >= count) return 0;
  LRESULT chars = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (chars < 0) return 0;
  std::vector<WCHAR> text(static_cast<size_t>(chars) + 1, 0);
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
  // The target index holds after the removal too: in A, B, C, moving B by 1 leaves A, C, and
  // inserting at 2 gives A, C, B.
  SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(target), reinterpret_cast<LPARAM>(text.data()));
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(target), data);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
  if (target == 0) {
    SetFocus(GetDlgItem(dialog, kDown));
    Enable(dialog, kUp, false);
    Enable(dialog, kDown, true);
  } else if (target == count - 1) {
    SetFocus(GetDlgItem(dialog, kUp));
    Enable(dialog, kDown, false);
    Enable(dialog, kUp, true);
  } else {
    Enable(dialog, kUp, true);
    Enable(dialog, kDown, true);
  }
  return 1;
}

}  // extern "C"
