// The button kind's file dialogs and shell "open": a file whose folder,
// name or path become settings once they pass the row's checks, and the
// model's web page or a document opened by the shell.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/resstr.h"
#include "ddd.h"
#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "win/commdlg.h"
#include "win/shellapi.h"

namespace {

// Lets the user pick a file and turns its name, folder and path into settings, and opens a page or
// document through the shell. The dialog function collects its start folder, filter and current
// name from the record and the settings, then passes the chosen path to SetData. That checks
// lengths, characters and the record's own test before it stores anything. A refusal starts the
// dialog again from the current settings; an accepted file marks the changed settings and requests
// an update.
constexpr DWORD kTitle = 265, kMsgFolderTooLong = 448;
constexpr DWORD kDefaultFlags = OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON;
constexpr DWORD kPathChars = 261;

std::u16string LoadText(DWORD id, int cch = 127) {
  // Both "no ID" values give an empty text, which callers turn into a null pointer or a skipped
  // step.
  if (id == UI_NONE || id == 0) return {};
  std::u16string s(size_t(cch) + 1, u'\0');
  int n = LoadStringW(resource_get_hInstance(), id, s.data(), cch + 1);
  // LoadStringW returns the length without the terminator, so the text is cut to what was loaded;
  // a missing string becomes empty.
  s.resize(n > 0 ? size_t(n) : 0);
  return s;
}

// The length in bytes of the device code page, without the terminator.
int Bytes(const std::u16string &s) {
  // WideCharToMultiByte fails for a length of 0, and an empty text would then count as
  // unmeasurable instead of as 0 bytes.
  if (s.empty()) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  // A text that cannot be measured passes no length check.
  return n > 0 ? n : INT_MAX;
}

// The initial folder: the folder setting when that folder exists, else the
// record's string or the model's default data, macros expanded.
std::u16string InitialFolder(MsgInfo *ctx, const UiFileDlgRecord *r) {
  if (r->folderOut) {
    auto v = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, r->folderOut, DDM_TYPE_STRING));
    // A folder that no longer exists is passed over, and the default below takes its place.
    if (v && v[0] && uiComExistDir(v)) return v;
  }
  std::u16string text;
  if (r->folderStringId != UI_NONE) {
    text = LoadText(r->folderStringId, 260);
  } else if (r->folderDataId && ctx->model) {
    ULONG_PTR value = 0;
    WORD type = 0, err = 0;
    if (cdddGetDefaultDataInfo(ctx->model, r->folderDataId, &value, &type, &err) == 1) {
      // The text is copied before the data is released on the next line, which needs the type to
      // free it properly.
      if (type == DDM_TYPE_STRING && value) text = reinterpret_cast<LPCWSTR>(value);
      cdddGetDefaultDataFree(value, type);
    }
  }
  if (text.empty()) return {};
  LPWSTR parsed = nullptr;
  // Without a parsed folder the result is empty, and the dialog gets no initial folder.
  if (!uiButtonParseDirString(text.c_str(), &parsed) || !parsed) return {};
  std::u16string out(parsed);
  free(parsed);
  return out;
}

void ErrMsg(MsgInfo *ctx, const UiFileDlgRecord *r, HWND dialog, DWORD id) {
  if (id == UI_NONE || id == 0) return;
  // This message needs the record's limits filled in; the others are shown by their ID alone.
  if (id == kMsgFolderTooLong) {
    LPWSTR text = nullptr;
    if (uiMakeMsg(nullptr, &text, 1022, id, "ddddd", 1, int(r->maxFolder), int(r->maxFolder), int(r->maxFolder / 2),
                  int(r->maxName)) &&
        text)
      uiMsgWindow(dialog, kTitle, nullptr, MB_ICONWARNING | MB_OK, UI_NONE, text);
    free(text);
    return;
  }
  (void)ctx;
  uiMsgWindow(dialog, kTitle, nullptr, MB_ICONWARNING | MB_OK, id, nullptr);
}

bool PassesRule(const std::u16string &text, const UiCharRule *rule) {
  if (!rule) return true;
  HMODULE res = resource_get_hInstance();
  // A list the rule lacks stays a null table. All four are freed after the test, where freeing
  // null does nothing.
  BYTE *t[4] = {rule->allow1 ? uiComMakeCharTable(res, rule->allow1) : nullptr,
                rule->allow2 ? uiComMakeCharTable(res, rule->allow2) : nullptr,
                rule->deny1 ? uiComMakeCharTable(res, rule->deny1) : nullptr,
                rule->deny2 ? uiComMakeCharTable(res, rule->deny2) : nullptr};
  bool ok = uiIsStr(text.c_str(), t[0], t[1], t[2], t[3], 0x102, 0) != 0;
  for (BYTE *p : t) free(p);
  return ok;
}

// Stores one text setting. An ID or a limit of 0 means the record does not want it, which counts
// as success. The value is passed by copy, so cutting it to the limit leaves the caller's text
// whole.
bool Store(MsgInfo *ctx, WORD id, std::u16string value, DWORD limit) {
  if (!id || limit == 0) return true;
  if (value.size() > limit) value.resize(limit);
  return ctl_SetDDMValue(ctx->devmode, ctx->printerData, id, DDM_TYPE_STRING, reinterpret_cast<LONG_PTR>(value.c_str())) ==
         0;
}

// kAgain reopens the dialog, while kFailed ends it with an error.
enum Outcome { kTaken, kAgain, kFailed };

// The checks of the chosen path in their order; a refusal has shown its message.
Outcome SetData(HWND dialog, MsgInfo *ctx, const UiFileDlgRecord *r, LPWSTR path, WORD fileOffset, WORD extOffset) {
  std::u16string full(path);
  // substr would throw for an offset past the end.
  if (fileOffset > full.size()) return kFailed;
  std::u16string name = full.substr(fileOffset);
  if (r->checks & UI_FILE_NOEXT) {
    // Cuts at the first dot, so "report.v2.txt" becomes "report". The later checks and the name
    // setting use the short form, while full keeps the whole path.
    size_t dot = name.find(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
  }
  if ((r->checks & UI_FILE_NAMELEN) && Bytes(name) > int(r->maxName)) {
    ErrMsg(ctx, r, dialog, r->longMsgId);
    return kAgain;
  }
  // The folder keeps its trailing backslash: for "C:\data\a.txt" the offset is 8 and the folder is
  // "C:\data\", which also counts towards its length.
  std::u16string folder = full.substr(0, fileOffset);
  if (((r->checks & UI_FILE_FOLDERLEN) && Bytes(folder) > int(r->maxFolder)) ||
      ((r->checks & UI_FILE_PATHLEN) && Bytes(full) > int(r->maxPath))) {
    ErrMsg(ctx, r, dialog, r->longMsgId);
    return kAgain;
  }
  if ((r->checks & UI_FILE_NAMECHARS) && !PassesRule(name, r->nameRule)) {
    ErrMsg(ctx, r, dialog, r->nameRule ? r->nameRule->messageId : UI_NONE);
    return kAgain;
  }
  if ((r->checks & UI_FILE_FOLDERCHARS) && !PassesRule(folder, r->folderRule)) {
    ErrMsg(ctx, r, dialog, r->folderRule ? r->folderRule->messageId : UI_NONE);
    return kAgain;
  }
  // The record's own check comes last, so it sees only paths that passed the length and character
  // checks the record asks for.
  if (r->check && !r->check(&path, ctx, full.c_str(), fileOffset, extOffset)) {
    ErrMsg(ctx, r, dialog, r->refuseMsgId);
    return kAgain;
  }
  if (!Store(ctx, r->nameOut, name, r->maxName) || !Store(ctx, r->folderOut, folder, r->maxFolder) ||
      !Store(ctx, r->pathOut, full, r->maxPath))
    return kAgain;
  return kTaken;
}

}  // namespace

// Returns 1 when a file was taken, 2 when the user cancelled and -1 on an error. The loop repeats
// until one of these holds.
int uiButtonOpenFileDialog(HWND dialog, MsgInfo *ctx, const UiIdTbl *row, const UiButtonParam *param) {
  const auto *r = param ? static_cast<const UiFileDlgRecord *>(param->record) : nullptr;
  if (!dialog || !ctx || !row || !r || !ctx->devmode) return -1;
  for (;;) {
    std::u16string folder = InitialFolder(ctx, r);
    std::u16string title = LoadText(r->titleId), ext = LoadText(r->defExtId);
    std::u16string filter;
    if (r->filterId != UI_NONE) {
      filter = LoadText(r->filterId);
      // The filter is a list of pairs, each part ended by a null and the list by one more, which
      // c_str() supplies: "Text", null, "*.txt", null, null.
      filter += u'\0';
      filter += LoadText(r->patternId);
      filter += u'\0';
    }
    WCHAR file[kPathChars] = {};
    if (r->nameSettingId) {
      auto v = reinterpret_cast<LPCWSTR>(
          ctl_GetDDMValue(ctx->devmode, ctx->printerData, r->nameSettingId, DDM_TYPE_STRING));
      // Copies at most 260 characters, so the last element of the zeroed buffer remains as
      // terminator.
      for (DWORD i = 0; v && v[i] && i + 1 < kPathChars; ++i) file[i] = v[i];
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.hInstance = uiGetDlgHInst(dialog);
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = r->filterIndex;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kPathChars;
    ofn.Flags = r->flags == UI_FILE_DEFAULTFLAGS ? kDefaultFlags : r->flags;
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    BOOL ok = param->type == UI_BTN_SAVE ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    // An extended error of 0 means the user closed or cancelled the dialog; other values are real
    // failures.
    if (!ok) return CommDlgExtendedError() == 0 ? 2 : -1;
    Outcome o = SetData(dialog, ctx, r, file, ofn.nFileOffset, ofn.nFileExtension);
    if (o == kFailed) return -1;
    if (o == kAgain) continue;
    // Two places are enough, since only the folder and the name are reported as changed.
    WORD ids[2];
    DWORD n = 0;
    if (r->folderOut) ids[n++] = r->folderOut;
    if (r->nameOut) ids[n++] = r->nameOut;
    if (n) {
      // The IDs have to be added first, because the update on the next line passes on the list
      // they were added to.
      uiAddChangedId(ctx, ids, n);
      uiSetUpDateMsgInfo(ctx, 1, uiGetChangedID(ctx), row);
    }
    return 1;
  }
}

int uiButtonShellOpen(MsgInfo *ctx, const UiShellRecord *record) {
  if (!ctx || !record) return 0;
  std::u16string target;
  // UI_NONE takes the target from the model's data, and any other ID from the string resources. A
  // missing model or string gives 0 and opens nothing.
  if (record->stringId == UI_NONE) {
    PFINFO f = ctx->model;
    LPWSTR s = nullptr;
    if (!f || ddd_GetPrinterInfo_orderedString(f->main, 29, 0, &s) != DDD_OK || !s) return 0;
    target = s;
    free(s);
  } else {
    target = LoadText(record->stringId, 259);
  }
  if (target.empty()) return 0;
  HINSTANCE h = ShellExecuteW(nullptr, u"open", target.c_str(), u"", u"", SW_SHOW);
  // ShellExecuteW returns a number in the form of a handle; values above 32 mean success.
  return reinterpret_cast<INT_PTR>(h) > 32 ? 1 : 0;
}
