// The favourites' Add and Edit dialogs: the name and comment of a new
// favourite and its registration, and the Edit dialog's list with its
// reordering, renaming, deleting, export and import. Nothing reaches the
// store before OK, except a favourite read from a file.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/fav/fav.h"
#include "ui/fav/favdlg.h"
#include "ui/fav/favtree.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages1.h"
#include "win/commctrl.h"

namespace {

// kOk and kCancel serve both dialogs. The Add dialog's row table has no row for kCancel, yet
// FocusOnCancel looks the control up there too, so the ID has to stay the same in both.
enum : int {
  kAddName = 1698, kAddComment = 1700, kOk = 1092, kCancel = 1091,
  kList = 1707, kDelete = 1708, kDown = 1709, kUp = 1710, kName = 1705, kComment = 1702,
  kRead = 1715, kWrite = 1716, kTree = 1759,
};
constexpr UINT kMsgFull = 482, kMsgDelete = 484, kMsgBadFile = 4716;
constexpr DWORD kTitle = 265, kStrName = 4712, kStrComment = 4713, kStrFavourite = 4714;
// kFavoritePos is read and written as one byte. kFilePath carries the export path into and out of
// the save dialog, and kFavoriteDir is looked up as default data of the model file, where it has
// to be a string.
constexpr WORD kFavoritePos = 0x01BA, kFilePath = 0x0177, kFavoriteDir = 0x9016;
// A folder or name beyond its limit is pointed out with the limits.
constexpr DWORD kTooLong = 448;
// Both limits count bytes of the device code page, not UTF-16 units. A name of 32 bytes therefore
// holds 32 single-byte characters but only 16 double-byte ones.
constexpr DWORD kNameBytes = 32, kCommentBytes = 255;

const DWORD kNameSingle[] = {9235, 9220, 9221, 0};
const DWORD kDbcs[] = {9222, 0};

// A null anywhere along the chain gives null instead of a fault, so handlers may call StoreWork
// before they test ctx itself.
UiData *UiOf(MsgInfo *ctx) { return ctx && ctx->tbl ? ctx->tbl->ui : nullptr; }
UserSelWorkArea *StoreWork(MsgInfo *ctx) {
  return static_cast<UserSelWorkArea *>(uiGetUserSelWorkAreabyUiData(UiOf(ctx)));
}
// This is the sheet's own work block and is not freed here. It can be null, and the handlers then
// start with an empty name and comment or with list position 0.
UiFavWork *PaperWork(MsgInfo *ctx) {
  UiData *ui = UiOf(ctx);
  return ui ? static_cast<UiFavWork *>(ui->paperFavWork) : nullptr;
}

// ctx must not be null here, unlike in the lookups above. The result only borrows the pointers of
// ctx, so it is built afresh for each operation and not kept; without a work area the largest
// number is 0.
FavFileEnv EnvOf(MsgInfo *ctx, const UserSelWorkArea *work) {
  UiData *ui = UiOf(ctx);
  return FavFileEnv{ui ? ui->printer : nullptr, ctx->model, ctx->devmode, ctx->printerData,
                    work ? work->largest : WORD(0)};
}

// A missing control gives an empty string. The buffer has one character more than the reported
// length for the NUL, and the final resize cuts at the real end because Windows may report a
// length larger than the text.
std::u16string Text(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  int n = c ? GetWindowTextLengthW(c) : 0;
  std::u16string s(size_t(n > 0 ? n : 0) + 1, u'\0');
  if (c) GetWindowTextW(c, s.data(), int(s.size()));
  s.resize(std::char_traits<char16_t>::length(s.c_str()));
  return s;
}

// cch counts the NUL and must be at least 1. With cch 33 a text of 40 characters is cut to 32 and
// the NUL lands at index 32; a shorter text is copied whole.
void Copy(WCHAR *dst, size_t cch, const std::u16string &src) {
  size_t n = src.size() < cch ? src.size() : cch - 1;
  memcpy(dst, src.data(), n * sizeof(WCHAR));
  dst[n] = 0;
}

std::u16string LoadText(DWORD id) {
  WCHAR buf[257] = {};
  int n = LoadStringW(resource_get_hInstance(), id, buf, 257);
  return std::u16string(buf, n > 0 ? size_t(n) : 0);
}

// Takes over text and frees it whether or not a message was shown, so callers must not touch it
// afterwards.
void Warn(HWND owner, LPWSTR text) {
  if (text) uiMsgWindow(owner, kTitle, nullptr, MB_ICONWARNING | MB_OK, UI_NONE, text);
  free(text);
}

// Message 425 for a name (string 4712, 1, 32, 32, 16) or a comment.
void BadText(HWND owner, DWORD what, int minimum, int maximum) {
  LPWSTR text = nullptr;
  std::u16string s = LoadText(what);
  // The last number is the limit in double-byte characters: a comment's 255 bytes give 127. text
  // is released on both paths, by Warn on success and directly when the message could not be
  // built.
  if (uiMakeMsg(nullptr, &text, 1022, FAV_MSG_BAD_TEXT, "sdddd", s.c_str(), minimum, maximum, maximum, maximum / 2))
    Warn(owner, text);
  else
    free(text);
}

// what is the string ID of the word put before the name. The Edit dialog uses the same message for
// a name that another line of its list already has.
void NameTaken(HWND owner, DWORD what, const std::u16string &name) {
  LPWSTR text = nullptr;
  std::u16string s = LoadText(what);
  if (uiMakeMsg(nullptr, &text, 1022, FAV_MSG_MODEL_NAME, "ss", s.c_str(), name.c_str()))
    Warn(owner, text);
  else
    free(text);
}

// The text checks are skipped while Cancel has the focus. Otherwise clicking Cancel with a refused
// text in an edit would raise the message and pull the focus back into that edit.
bool FocusOnCancel(HWND dialog) { return GetFocus() == GetDlgItem(dialog, kCancel); }

// Texts are counted in bytes of the device code page.
bool TooLong(const std::u16string &s, DWORD bytes) { return DWORD(uiCom_GetStringLength(s.c_str())) > bytes; }

// Keeps only the low byte of v, so the caller's value has to lie between 0 and 255; 256 would be
// stored as 0.
void SetByte(MsgInfo *ctx, WORD id, LONG v) {
  BYTE b = BYTE(v);
  ddm_SetValue(id, ctx->devmode, ctx->printerData, DDM_TYPE_BYTE, 1, &b);
}

// ---- Add dialog -------------------------------------------------------------------------------

int AddNameCheck(MsgInfo *ctx, UserSelWorkArea *work, bool quiet) {
  // Returns 0 after an accepted name was copied to work->name and 1 after a refusal. quiet is the
  // check made for OK, the other form runs when the box loses the focus.
  HWND dialog = ctx->window;
  std::u16string text = Text(dialog, kAddName);
  UINT refusal = uiUad_CheckNameText(PaperWork(ctx), text.c_str());
  if (!refusal) {
    Copy(work->name, FAV_NAME_CHARS, text);
    return 0;
  }
  // No message is shown here. If the name box still had the focus, as when OK is triggered from
  // the keyboard, moving it away sends CBN_KILLFOCUS, and the check that follows from there shows
  // the message and restores the text.
  if (quiet) {
    SetFocus(GetDlgItem(dialog, kAddComment));
    return 1;
  }
  if (refusal == FAV_MSG_MODEL_NAME)
    NameTaken(dialog, kStrName, text);
  else
    BadText(dialog, kStrName, 1, int(kNameBytes));
  // work->name still holds the last accepted name, because a refused one is not copied into it.
  SetDlgItemTextW(dialog, kAddName, work->name);
  SetFocus(GetDlgItem(dialog, kAddName));
  return 1;
}

// Accepts into work->comment, from where the OK handler takes the comment. Unlike the name check,
// a quiet refusal also puts back the last accepted text and moves the focus to this edit.
int AddCommentCheck(MsgInfo *ctx, UserSelWorkArea *work, bool quiet) {
  HWND dialog = ctx->window;
  std::u16string text = Text(dialog, kAddComment);
  if (!uiUad_CheckCommentText(text.c_str())) {
    Copy(work->comment, FAV_COMMENT_CHARS, text);
    return 0;
  }
  if (!quiet) BadText(dialog, kStrComment, 1, int(kCommentBytes));
  SetDlgItemTextW(dialog, kAddComment, work->comment);
  SetFocus(GetDlgItem(dialog, kAddComment));
  return 1;
}

// ---- Edit dialog ------------------------------------------------------------------------------

HWND ListOf(MsgInfo *ctx) { return GetDlgItem(ctx->window, kList); }

// Each row's item data is the pointer to its UedAllList. An index outside the list gives LB_ERR
// and so null, and a row whose data was set to 0 gives null as well.
UedAllList *LineAt(HWND list, LRESULT at) {
  LRESULT data = SendMessageW(list, LB_GETITEMDATA, WPARAM(at), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<UedAllList *>(data);
}

// Collects the lines in display order, which is the order a commit stores. The pointers still
// belong to the list box rows, so the vector must not be used after FreeLines.
std::vector<UedAllList *> Lines(HWND list) {
  std::vector<UedAllList *> out;
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (UedAllList *l = LineAt(list, i)) out.push_back(l);
  return out;
}

// The rows themselves stay in the list box. Their data is set to 0 so that a later redraw or
// selection change finds no line instead of a freed one.
void FreeLines(HWND list) {
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    uiUed_FreeLine(LineAt(list, i));
    SendMessageW(list, LB_SETITEMDATA, WPARAM(i), 0);
  }
}

// A negative position adds with LB_ADDSTRING, otherwise the row is inserted at that index. On
// success the row holds the line; on -1 nothing refers to it and the caller still owns it.
int AddLine(HWND list, UedAllList *line, LRESULT at = -1) {
  LRESULT pos = at < 0 ? SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line->name))
                       : SendMessageW(list, LB_INSERTSTRING, WPARAM(at), reinterpret_cast<LPARAM>(line->name));
  // Catches both LB_ERR (-1) and LB_ERRSPACE (-2).
  if (pos < 0) return -1;
  SendMessageW(list, LB_SETITEMDATA, WPARAM(pos), reinterpret_cast<LPARAM>(line));
  return int(pos);
}

// The selected line's favourite in the tree and the edits, and the controls' states.
void ShowSelected(MsgInfo *ctx) {
  HWND dialog = ctx->window, list = ListOf(ctx);
  UserSelWorkArea *work = StoreWork(ctx);
  if (!work) return;
  LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  LONG count = LONG(SendMessageW(list, LB_GETCOUNT, 0, 0));
  UedAllList *line = sel >= 0 ? LineAt(list, sel) : nullptr;
  // Without a selected line the tree and the edits keep their contents; only the control states
  // are set, with -1 standing for no selection.
  if (!line) {
    local_setStateUed(dialog, FALSE, count, -1, work->largest);
    return;
  }
  uiDispFavoriteTree(ctx, dialog, ctx->model, line->devmode, WORD(line->number), kTree);
  SetDlgItemTextW(dialog, kName, line->name);
  SetDlgItemTextW(dialog, kComment, line->comment ? line->comment : u"");
  local_setStateUed(dialog, line->flag == 1, count, LONG(sel), work->largest);
}

// LB_SETCURSEL sent by a program raises no LBN_SELCHANGE, so the tree and the edits have to be
// refreshed explicitly. An index of -1 clears the selection.
void Select(MsgInfo *ctx, LRESULT at) {
  SendMessageW(ListOf(ctx), LB_SETCURSEL, WPARAM(at), 0);
  ShowSelected(ctx);
}

// Finds the row of favourite 1, wherever it was moved to. If there is none the first row is taken,
// and -1 is returned for an empty list.
LRESULT FirstBaseLine(HWND list) {
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (UedAllList *l = LineAt(list, i); l && l->number == 1) return i;
  return n > 0 ? 0 : -1;
}

// The rule for a renamed favourite: not empty, at most 32 bytes, and made of characters from the
// two tables. The tables are allocated for this one test and released before the result is
// returned.
bool NameRule(const std::u16string &text) {
  if (text.empty() || TooLong(text, kNameBytes)) return false;
  BYTE *single = uiComMakeCharTable(resource_get_hInstance(), kNameSingle);
  BYTE *dbcs = uiComMakeCharTable(resource_get_hInstance(), kDbcs);
  bool ok = uiIsStr(text.c_str(), single, dbcs, nullptr, nullptr, 0x102, 0) != 0;
  free(single);
  free(dbcs);
  return ok;
}

// Compares exactly, so names differing only in case are distinct. The row at self is skipped,
// since a line would otherwise collide with its own name; model favourites count like user ones.
bool DuplicateName(HWND list, LRESULT self, const std::u16string &name) {
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (UedAllList *l = LineAt(list, i); i != self && l && name == l->name) return true;
  return false;
}

// Renames the selected line. 0 means either accepted or nothing to check: no selection, a model
// favourite, a disabled edit or an unchanged name. 1 means the text was refused. The store is not
// touched, only the line and its row.
int EditNameCheck(MsgInfo *ctx, bool quiet) {
  HWND dialog = ctx->window, list = ListOf(ctx);
  LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  UedAllList *line = sel >= 0 ? LineAt(list, sel) : nullptr;
  if (!line || line->flag != 1 || !IsWindowEnabled(GetDlgItem(dialog, kName))) return 0;
  std::u16string text = Text(dialog, kName);
  // Leaving an unchanged name alone also spares the row from being removed and inserted again each
  // time the edit loses the focus.
  if (text == line->name) return 0;
  bool dup = DuplicateName(list, sel, text), bad = !NameRule(text);
  if (!dup && !bad) {
    // The field has 34 characters but names are limited to 32, so the character at index 32 is
    // cleared after the copy.
    Copy(line->name, 34, text);
    line->name[32] = 0;
    // A list box cannot change the text of a row, so the row is deleted and inserted at the same
    // index. Deleting it does not free the line, which is attached again, and the selection is set
    // anew because it goes with the deleted row.
    SendMessageW(list, LB_DELETESTRING, WPARAM(sel), 0);
    AddLine(list, line, sel);
    SendMessageW(list, LB_SETCURSEL, WPARAM(sel), 0);
    return 0;
  }
  if (quiet) {
    SetFocus(GetDlgItem(dialog, kComment));
    return 1;
  }
  // A text that is both taken and malformed is reported as taken.
  if (dup)
    NameTaken(dialog, kStrFavourite, text);
  else
    BadText(dialog, kStrName, 1, int(kNameBytes));
  SetDlgItemTextW(dialog, kName, line->name);
  SetFocus(GetDlgItem(dialog, kName));
  return 1;
}

// Like the name check, this acts only on a user favourite with an enabled edit. A refusal restores
// the line's comment and the focus even when quiet; quiet only drops the message.
int EditCommentCheck(MsgInfo *ctx, bool quiet) {
  HWND dialog = ctx->window, list = ListOf(ctx);
  LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  UedAllList *line = sel >= 0 ? LineAt(list, sel) : nullptr;
  if (!line || line->flag != 1 || !IsWindowEnabled(GetDlgItem(dialog, kComment))) return 0;
  std::u16string text = Text(dialog, kComment);
  if (!uiUad_CheckCommentText(text.c_str())) {
    // The copy is made before the old comment is freed, so the line keeps its old comment when
    // memory runs out, and the 1 returned then stops OK.
    LPWSTR copy = uiComDupString(text.c_str());
    if (!copy) return 1;
    free(line->comment);
    line->comment = copy;
    return 0;
  }
  if (!quiet) BadText(dialog, kStrComment, 0, int(kCommentBytes));
  SetDlgItemTextW(dialog, kComment, line->comment ? line->comment : u"");
  SetFocus(GetDlgItem(dialog, kComment));
  return 1;
}

// A live text longer than its limit goes back to what was accepted.
void KeepWithin(HWND dialog, int id, DWORD bytes, LPCWSTR accepted) {
  // EM_LIMITTEXT counts characters, not bytes: 20 double-byte characters pass a limit of 32 but
  // take 40 bytes. The accepted text should itself fit the limit, because setting it can raise
  // EN_CHANGE and bring the check back here.
  std::u16string text = Text(dialog, id);
  if (TooLong(text, bytes)) SetDlgItemTextW(dialog, id, accepted ? accepted : u"");
}

// The line the Read button's check appended; the click shows it afterwards.
UedAllList *g_readLine = nullptr;

// ---- file records -------------------------------------------------------------------------------

const UiFileDlgRecord kReadRecord{4707, 4708, 1, 128, 128, 256, kTooLong, 0, 0, UI_NONE, kFavoriteDir, 4709,
                                  UI_FILE_DEFAULTFLAGS, 4711, uiDspUed_CheckFile, 0, 0, 0,
                                  UI_FILE_FOLDERLEN | UI_FILE_NAMELEN, nullptr, nullptr};
const UiFileDlgRecord kWriteRecord{4707, 4708, 1, 128, 128, 128, kTooLong, 0, kFilePath, UI_NONE, kFavoriteDir,
                                   4710, UI_FILE_DEFAULTFLAGS, 4711, nullptr, 0, 0, kFilePath,
                                   // The path is kept in a setting of 128 characters: a longer
                                   // one would be cut and the file written elsewhere.
                                   UI_FILE_FOLDERLEN | UI_FILE_NAMELEN | UI_FILE_PATHLEN, nullptr, nullptr};
const UiButtonParam bpRead{UI_BTN_OPEN, &kReadRecord, {}}, bpWrite{UI_BTN_SAVE, &kWriteRecord, {}};
const UiButtonParam bpOk{UI_BTN_OK, nullptr, {}}, bpCancel{UI_BTN_CANCEL, nullptr, {}};

}  // namespace

// ---- Add dialog --------------------------------------------------------------------------------

int uiUadNameEditComb(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *, const void *) {
  UserSelWorkArea *work = StoreWork(ctx);
  if (!ctx || !ctx->window || !work) return 0;
  HWND dialog = ctx->window, combo = GetDlgItem(dialog, kAddName);
  if (msg == WM_INITDIALOG) {
    UiData *ui = UiOf(ctx);
    // Read again at every opening, since the store may have changed after the sheet's work area
    // was made.
    uiUed_ReloadUserSelList(work, ui ? ui->printer : nullptr, ctx->devmode, ctx->printerData);
    // Only the user's own names are offered: choosing one means overwriting that favourite, while
    // a model favourite's name is refused.
    for (DWORD i = 0; i < work->list->count; ++i)
      if (UserSelInfo *info = uiUed_GetUserSel(work, i); info && info->flag == 1)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(info->name));
    UiFavWork *paper = PaperWork(ctx);
    Copy(work->name, FAV_NAME_CHARS, paper ? paper->addName : u"");
    SetWindowTextW(combo, work->name);
    return 0;
  }
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    SendMessageW(combo, CB_LIMITTEXT, kNameBytes, 0);
    return 0;
  }
  if (msg == UIM_CHECKINPUT) return FocusOnCancel(dialog) ? 0 : AddNameCheck(ctx, work, true);
  if (msg != WM_COMMAND) return 0;
  switch (HIWORD(wParam)) {
    case CBN_EDITCHANGE: {
      std::u16string text = Text(dialog, kAddName);
      // The name is cut to 32 bytes instead of being put back. The length is taken again from the
      // NUL because cutting in place does not change the string object's size, and the caret goes
      // to the end because setting the text moves it to the start.
      if (TooLong(text, kNameBytes)) {
        uiCom_CutString(int(kNameBytes), text.data());
        SetWindowTextW(combo, text.c_str());
        DWORD end = DWORD(std::char_traits<char16_t>::length(text.c_str()));
        SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(end, end));
      }
      return 0;
    }
    case CBN_SELCHANGE: {
      // CB_GETLBTEXTLEN does not count the NUL, so a text of up to 33 characters fits the buffer
      // of 34; a longer one is not fetched. The text is set here because the edit part does not
      // yet show the new choice when this notification arrives.
      LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      WCHAR name[FAV_NAME_CHARS + 1] = {};
      if (at >= 0 && SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(at), 0) <= LRESULT(FAV_NAME_CHARS)) {
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(name));
        SetWindowTextW(combo, name);
      }
      return 0;
    }
    case CBN_KILLFOCUS: return FocusOnCancel(dialog) ? 0 : AddNameCheck(ctx, work, false);
  }
  return 0;
}

// work->comment changes only at the start and when a check accepts the text. Typing beyond 255
// bytes therefore goes back to the text last accepted, not to the one before the last key.
int uiUadCommentEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *, const void *) {
  UserSelWorkArea *work = StoreWork(ctx);
  if (!ctx || !ctx->window || !work) return 0;
  HWND dialog = ctx->window;
  if (msg == WM_INITDIALOG) {
    UiFavWork *paper = PaperWork(ctx);
    Copy(work->comment, FAV_COMMENT_CHARS, paper ? paper->comment : u"");
    SetDlgItemTextW(dialog, kAddComment, work->comment);
    return 0;
  }
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    SendDlgItemMessageW(dialog, kAddComment, EM_LIMITTEXT, kCommentBytes, 0);
    return 0;
  }
  // OK takes what stands in the edit even when it never lost the focus.
  if (msg == UIM_CHECKINPUT) return FocusOnCancel(dialog) ? 0 : AddCommentCheck(ctx, work, true);
  if (msg != WM_COMMAND) return 0;
  if (HIWORD(wParam) == EN_CHANGE) KeepWithin(dialog, kAddComment, kCommentBytes, work->comment);
  if (HIWORD(wParam) == EN_KILLFOCUS && !FocusOnCancel(dialog)) return AddCommentCheck(ctx, work, false);
  return 0;
}

// On a click the rows are checked first, then the name alone, then the favourite is stored.
// uiButton gets the click only after the store succeeded; every other outcome returns 0 without
// passing it on.
int uiUadOKButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  if (msg != WM_COMMAND) return uiButton(ctx, msg, wParam, lParam, row, param);
  UserSelWorkArea *work = StoreWork(ctx);
  const UiIdTbl *rows = nullptr;
  DWORD count = 0;
  if (!ctx || !work || !uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &count)) return 0;
  HWND dialog = ctx->window;
  // This runs the quiet checks of both text rows, which copy the edits into work. The name and
  // comment are read from work below, so the call has to come first.
  if (uiAllControl(ctx, UIM_CHECKINPUT, 0, 0, rows, count, 0) != 0) return 0;
  // The row's check lets an empty name pass, so that the box can be left blank while other
  // controls are used. A new favourite needs a name, so it is tested again here.
  if (uiUad_CheckOkName(work->name)) {
    BadText(dialog, kStrName, 1, int(kNameBytes));
    SetFocus(GetDlgItem(dialog, kAddName));
    return 0;
  }
  FavFileEnv env = EnvOf(ctx, work);
  switch (uiUad_AddFavorite(&env, work, ctx->devmode, work->name, work->comment)) {
    case FAV_ADD_DONE:
      // The page's list shows the new favourite first, selected and unchanged.
      uiPap_ReloadFavEntries(ctx, 0);
      return uiButton(ctx, msg, wParam, lParam, row, &bpOk);
    case FAV_ADD_FULL: {
      LPWSTR text = nullptr;
      std::u16string s = LoadText(kStrFavourite);
      if (uiMakeMsg(nullptr, &text, 1022, kMsgFull, "sd", s.c_str(), int(work->largest)))
        Warn(dialog, text);
      else
        free(text);
      SetFocus(GetDlgItem(dialog, kAddName));
      return 0;
    }
    default:
      return 0;  // a model favourite's name, or the store failed: the dialog stays
  }
}

// ---- Edit dialog ------------------------------------------------------------------------------

int uiUedAllList(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  UserSelWorkArea *work = StoreWork(ctx);
  if (!ctx || !ctx->window || !work) return 0;
  HWND list = ListOf(ctx);
  if (msg == WM_DRAWITEM) {
    // A favourite the user made shows the icon after the model's own.
    auto *dis = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    UedAllList *line = dis && dis->itemID != UINT(-1) ? LineAt(list, LRESULT(dis->itemID)) : nullptr;
    if (!line) return 0;
    return uiFav_DrawLine(ctx, dis, row, FALSE, line->flag ? LONG(work->modelCount) : LONG(line->number), FALSE);
  }
  if (msg == WM_INITDIALOG) {
    UiData *ui = UiOf(ctx);
    uiUed_ReloadUserSelList(work, ui ? ui->printer : nullptr, ctx->devmode, ctx->printerData);
    // Every row gets its own copy of the favourite, comment included. Renaming, reordering and
    // deleting then leave the work area alone until OK. If a copy cannot be made, the list ends at
    // that point.
    for (DWORD i = 0; i < work->list->count; ++i) {
      UserSelInfo *info = uiUed_GetUserSel(work, i);
      auto *line = static_cast<UedAllList *>(calloc(1, sizeof(UedAllList)));
      if (!info || !line) {
        free(line);
        break;
      }
      memcpy(line->name, info->name, sizeof line->name);
      line->comment = uiComDupString(info->comment ? info->comment : u"");
      line->flag = info->flag;
      line->number = info->number;
      if (AddLine(list, line) < 0) {
        uiUed_FreeLine(line);
        break;
      }
    }
    UiFavWork *paper = PaperWork(ctx);
    work->startPos = paper ? paper->editIndex : 0;
    SendMessageW(list, LB_SETCURSEL, work->startPos, 0);
    return 0;
  }
  // Activation counts too, because the selection made during WM_INITDIALOG sends no notification
  // and the tree and edits would stay empty.
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE) ||
      (msg == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE))
    ShowSelected(ctx);
  // Every cancel, Escape too, hands the rows the restore: the lines go with it.
  if (msg == UIM_RESTOREDATA) FreeLines(list);
  return 0;
}

int uiUedUpButton(MsgInfo *ctx, UINT msg, WPARAM, LPARAM, const UiIdTbl *, const void *) {
  if (ctx && msg == WM_COMMAND) local_uiListPositionChange(ctx->window, -1);
  return 0;
}

int uiUedDownButton(MsgInfo *ctx, UINT msg, WPARAM, LPARAM, const UiIdTbl *, const void *) {
  if (ctx && msg == WM_COMMAND) local_uiListPositionChange(ctx->window, +1);
  return 0;
}

int uiUedDeleteButton(MsgInfo *ctx, UINT msg, WPARAM, LPARAM, const UiIdTbl *, const void *) {
  if (!ctx || msg != WM_COMMAND) return 0;
  HWND dialog = ctx->window, list = ListOf(ctx);
  LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  UedAllList *line = sel >= 0 ? LineAt(list, sel) : nullptr;
  if (!line) return 0;
  // A model favourite cannot be deleted; the button is only disabled in case it was still enabled.
  if (line->flag != 1) {
    EnableWindow(GetDlgItem(dialog, kDelete), FALSE);
    return 0;
  }
  LPWSTR text = nullptr;
  // The question names what goes: the stamp page asks with the same message.
  if (!uiMakeMsg(nullptr, &text, 1022, kMsgDelete, "s", line->name)) {
    free(text);
    return 0;
  }
  int answer = uiMsgWindow(dialog, kTitle, nullptr, MB_ICONINFORMATION | MB_OKCANCEL, UI_NONE, text);
  free(text);
  if (answer != IDOK) return 0;
  // The row goes before its line is freed, so no row ever points to freed memory. Afterwards the
  // line of favourite 1 is selected, or nothing when the list is empty.
  SendMessageW(list, LB_DELETESTRING, WPARAM(sel), 0);
  uiUed_FreeLine(line);
  LRESULT base = FirstBaseLine(list);
  Select(ctx, base);
  if (base >= 0) SetFocus(list);
  return 0;
}

int uiUedNameEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window) return 0;
  HWND dialog = ctx->window;
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    SendDlgItemMessageW(dialog, kName, EM_LIMITTEXT, kNameBytes, 0);
    return 0;
  }
  if (msg == UIM_CHECKINPUT) return FocusOnCancel(dialog) ? 0 : EditNameCheck(ctx, true);
  if (msg != WM_COMMAND) return 0;
  if (HIWORD(wParam) == EN_CHANGE) {
    LRESULT sel = SendMessageW(ListOf(ctx), LB_GETCURSEL, 0, 0);
    // Without a selected line, an overlong text is replaced by an empty one.
    UedAllList *line = sel >= 0 ? LineAt(ListOf(ctx), sel) : nullptr;
    KeepWithin(dialog, kName, kNameBytes, line ? line->name : u"");
  }
  if (HIWORD(wParam) == EN_KILLFOCUS && !FocusOnCancel(dialog)) return EditNameCheck(ctx, false);
  return 0;
}

int uiUedCommentEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *, const void *) {
  if (!ctx || !ctx->window) return 0;
  HWND dialog = ctx->window;
  if (uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    SendDlgItemMessageW(dialog, kComment, EM_LIMITTEXT, kCommentBytes, 0);
    return 0;
  }
  if (msg == UIM_CHECKINPUT) return FocusOnCancel(dialog) ? 0 : EditCommentCheck(ctx, true);
  if (msg != WM_COMMAND) return 0;
  if (HIWORD(wParam) == EN_CHANGE) {
    LRESULT sel = SendMessageW(ListOf(ctx), LB_GETCURSEL, 0, 0);
    UedAllList *line = sel >= 0 ? LineAt(ListOf(ctx), sel) : nullptr;
    KeepWithin(dialog, kComment, kCommentBytes, line ? line->comment : u"");
  }
  if (HIWORD(wParam) == EN_KILLFOCUS && !FocusOnCancel(dialog)) return EditCommentCheck(ctx, false);
  return 0;
}

// Named in kReadRecord as the check of the chosen file. Returns 1 after the favourite was appended
// to the list and its line left in g_readLine, and 0 when the file was refused or no row could be
// added.
int uiDspUed_CheckFile(LPWSTR *, MsgInfo *ctx, LPCWSTR full, WORD, WORD) {
  UserSelWorkArea *work = StoreWork(ctx);
  if (!ctx || !work || !full) return 0;
  HWND list = ListOf(ctx);
  std::vector<UedAllList *> lines = Lines(list);
  FavFileEnv env = EnvOf(ctx, work);
  DWORD unit[2] = {0, 0};
  uiCom_GetPaperSizeUnit(UiOf(ctx), unit);
  UedAllList *line = uiUed_ReadFile(ctx->window, &env, lines.data(), DWORD(lines.size()), full, unit);
  if (!line) {
    LPWSTR text = nullptr;
    if (uiMakeMsg(nullptr, &text, 1022, kMsgBadFile, "s", full))
      Warn(ctx->window, text);
    else
      free(text);
    return 0;
  }
  if (AddLine(list, line) < 0) {
    uiUed_FreeLine(line);
    return 0;
  }
  g_readLine = line;
  return 1;
}

int uiUedReadFileButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (msg != WM_COMMAND) return uiButton(ctx, msg, wParam, lParam, row, &bpRead);
  // Cleared before the dialog runs and again after it, so that a line from an earlier read is not
  // taken for the result of this one.
  g_readLine = nullptr;
  int r = uiButton(ctx, msg, wParam, lParam, row, &bpRead);
  UedAllList *line = g_readLine;
  g_readLine = nullptr;
  if (!ctx || uiMsgInf_GetCtrRet(ctx) != 1 || !line) return r;
  HWND list = ListOf(ctx);
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0), at = -1;
  // Only the line's pointer is handed over, so its row is searched for here; the list box decides
  // where an added row lands.
  for (LRESULT i = 0; i < n; ++i)
    if (LineAt(list, i) == line) at = i;
  if (at < 0) return r;
  // A name that is already in the list is only reported. The line stays, and the focus moves to
  // the name edit so that it can be renamed.
  if (DuplicateName(list, at, line->name)) NameTaken(ctx->window, kStrFavourite, line->name);
  Select(ctx, at);
  SetFocus(GetDlgItem(ctx->window, kName));
  return r;
}

// Creates the folder that the model file gives as the default for favourites. Returns 0 when there
// is no such default, it is not a string, it is empty or it cannot be resolved.
int local_CreateFavoriteDir(MsgInfo *ctx) {
  if (!ctx || !ctx->model) return 0;
  ULONG_PTR value = 0;
  WORD type = 0, err = 0;
  if (cdddGetDefaultDataInfo(ctx->model, kFavoriteDir, &value, &type, &err) != 1) return 0;
  // The text is copied because the value is released on the next line.
  std::u16string text = type == DDM_TYPE_STRING && value ? reinterpret_cast<LPCWSTR>(value) : u"";
  cdddGetDefaultDataFree(value, type);
  LPWSTR dir = nullptr;
  if (text.empty() || !uiButtonParseDirString(text.c_str(), &dir) || !dir) return 0;
  int ok = uiCom_CreateDirectory(dir);
  free(dir);
  return ok;
}

int uiUedWriteFileButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (msg != WM_COMMAND) return uiButton(ctx, msg, wParam, lParam, row, &bpWrite);
  UserSelWorkArea *work = StoreWork(ctx);
  if (!ctx || !work) return 0;
  HWND dialog = ctx->window, list = ListOf(ctx);
  LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  UedAllList *line = sel >= 0 ? LineAt(list, sel) : nullptr;
  if (!line) return 0;
  // The proposed name goes into the file path setting before the save dialog runs, and the chosen
  // path is read from the same setting afterwards. These steps must keep their order.
  WCHAR proposed[FAV_NAME_CHARS + 1] = {};
  uiUed_ProposedFileName(line->name, proposed, FAV_NAME_CHARS + 1);
  ctl_SetDDMValue(ctx->devmode, ctx->printerData, kFilePath, DDM_TYPE_STRING, reinterpret_cast<LONG_PTR>(proposed));
  local_CreateFavoriteDir(ctx);
  int r = uiButton(ctx, msg, wParam, lParam, row, &bpWrite);
  // What is exported is what the dialog shows: the settings of the tree and the texts of the two
  // edits, which may differ from the line when they were not accepted yet.
  if (uiMsgInf_GetCtrRet(ctx) == 1 && work->treeDevmode) {
    auto path = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, kFilePath, DDM_TYPE_STRING));
    std::u16string p = path ? path : u"";
    FavFileEnv env = EnvOf(ctx, work);
    // A failed write keeps what was written, without a message.
    if (!p.empty())
      local_saveUserSelFile(&env, WORD(line->number), work->treeDevmode, Text(dialog, kName).c_str(),
                            Text(dialog, kComment).c_str(), p.c_str());
  }
  // The setting is only a carrier for the dialog. It is emptied after a cancel as well, so that no
  // path stays behind in the settings.
  ctl_SetDDMValue(ctx->devmode, ctx->printerData, kFilePath, DDM_TYPE_STRING, reinterpret_cast<LONG_PTR>(u""));
  return r;
}

int uiUedOKButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  if (msg != WM_COMMAND) return uiButton(ctx, msg, wParam, lParam, row, &bpOk);
  UserSelWorkArea *work = StoreWork(ctx);
  const UiIdTbl *rows = nullptr;
  DWORD count = 0;
  if (!ctx || !work || !uiGetControlTblPtrAndNum(ctx->window, ctx->number, &rows, &count)) return 0;
  if (uiAllControl(ctx, UIM_CHECKINPUT, 0, 0, rows, count, 0) != 0) return 0;
  HWND list = ListOf(ctx);
  std::vector<UedAllList *> lines = Lines(list);
  // Goes in as the current position and comes back as the position to store, since reordering and
  // deleting can move the favourite it refers to.
  LONG position = LONG(ctl_GetDDMValue(ctx->devmode, ctx->printerData, kFavoritePos, DDM_TYPE_BYTE));
  FavFileEnv env = EnvOf(ctx, work);
  if (!uiUed_Commit(&env, work, lines.data(), DWORD(lines.size()), &position)) return 0;
  SetByte(ctx, kFavoritePos, position);
  UiFavWork *paper = PaperWork(ctx);
  uiPap_ReloadFavEntries(ctx, paper ? paper->modified : 0);
  // The lines are freed only after a successful commit, which works on these same pointers. When
  // it fails the function has already returned, and the dialog still has its list.
  FreeLines(list);
  return uiButton(ctx, msg, wParam, lParam, row, &bpOk);
}

// Frees nothing itself: the lines are released by the list row when UIM_RESTOREDATA arrives.
int uiUedCancelButton(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *) {
  return uiButton(ctx, msg, wParam, lParam, row, &bpCancel);
}

// ---- rows -----------------------------------------------------------------------------------------

const UiIdTbl UiIdTblUad[UI_ROWS_UAD] = {
    {kAddName, 0, nullptr, 1, uiUadNameEditComb, nullptr, UI_NONE, UI_NONE, nullptr},
    {kAddComment, 0, nullptr, 4, uiUadCommentEdit, nullptr, UI_NONE, UI_NONE, nullptr},
    {kOk, 0, nullptr, 6, uiUadOKButton, &bpOk, UI_NONE, UI_NONE, nullptr},
};

// The row count is fixed by UI_ROWS_UED. A row too many does not compile, but one too few does and
// leaves a zeroed row at the end, so the count has to change together with the table.
const UiIdTbl UiIdTblUed[UI_ROWS_UED] = {
    {kList, 0, nullptr, 2, uiUedAllList, nullptr, UI_NONE, UI_NONE, nullptr},
    {kUp, 0, nullptr, 6, uiUedUpButton, nullptr, UI_NONE, UI_NONE, nullptr},
    {kDown, 0, nullptr, 6, uiUedDownButton, nullptr, UI_NONE, UI_NONE, nullptr},
    {kDelete, 0, nullptr, 6, uiUedDeleteButton, nullptr, UI_NONE, UI_NONE, nullptr},
    {kName, 0, nullptr, 4, uiUedNameEdit, nullptr, UI_NONE, UI_NONE, nullptr},
    {kComment, 0, nullptr, 4, uiUedCommentEdit, nullptr, UI_NONE, UI_NONE, nullptr},
    {kRead, 0, nullptr, 6, uiUedReadFileButton, &bpRead, UI_NONE, UI_NONE, nullptr},
    {kWrite, 0, nullptr, 6, uiUedWriteFileButton, &bpWrite, UI_NONE, UI_NONE, nullptr},
    {kOk, 0, nullptr, 6, uiUedOKButton, &bpOk, UI_NONE, UI_NONE, nullptr},
    {kCancel, 0, nullptr, 6, uiUedCancelButton, &bpCancel, UI_NONE, UI_NONE, nullptr},
};
