// The open and save file dialogs and the colour dialog, as headless modal
// dialogs that the dialog script answers (hostcomdlg.h).
#include <cstring>
#include <string>
#include <vector>

#include "win/hostcomdlg.h"
#include "win/windows.h"

namespace {

// Runs the open, save and colour dialogs on one shared dialog procedure. An exported call checks
// the caller's structure, fills a DlgState on its stack and hands it to RunDialog, which builds a
// four-control template in memory and blocks until the dialog ends. CommonProc calls the state's
// init once and its accept on each OK; a refused answer puts the reason in the note and keeps the
// dialog open. An accepted answer waits in the state and is copied to the caller only after OK.
// The last error is kept per thread.
enum Kind : int { kOpen = 1, kSave = 2, kColour = 3 };

// Each dialog call resets this to 0 before its checks, so a FALSE result with 0 here means the
// user cancelled and a nonzero value means the call failed.
thread_local DWORD g_error = 0;
constexpr LPCWSTR kKindProp = u"HostComdlgKind";

// ---- an in-memory template: a note, an edit, OK and Cancel --------------------------------

class TemplateBuilder {
 public:
  // Writes the fixed part of a DLGTEMPLATE, field by field in its binary order. It must be called
  // first, and items must equal the number of Item calls that follow. The style must not ask for a
  // font, since no font data is written after the title.
  void Header(DWORD style, WORD items, short cx, short cy) {
    Dword(style);
    Dword(0);
    Word(items);
    Word(0), Word(0), Word(WORD(cx)), Word(WORD(cy));
    Word(0);  // no menu
    Word(0);  // the dialog class
    Word(0);  // the title comes from the caller
  }
  // Appends one control. Each item has to start on a DWORD boundary, and the text before it has
  // any length, so zero bytes fill the gap first: an item that ends at byte 58 is followed by two
  // of them.
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const char16_t *text = u"") {
    while (bytes_.size() % 4) bytes_.push_back(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(WORD(x)), Word(WORD(y)), Word(WORD(cx)), Word(WORD(cy));
    Word(id);
    // 0xFFFF says that the next word is the ordinal of a predefined class and not the start of a
    // class name.
    Word(0xFFFF), Word(cls);
    for (const char16_t *p = text; *p; ++p) Word(WORD(*p));
    Word(0);
    Word(0);  // no creation data
  }
  // The pointer leads into bytes_, so it holds only while the builder lives and nothing more is
  // appended.
  const DLGTEMPLATE *Get() {
    while (bytes_.size() % 4) bytes_.push_back(0);
    return reinterpret_cast<const DLGTEMPLATE *>(bytes_.data());
  }

 private:
  void Word(WORD v) { bytes_.insert(bytes_.end(), reinterpret_cast<BYTE *>(&v), reinterpret_cast<BYTE *>(&v) + 2); }
  void Dword(DWORD v) { bytes_.insert(bytes_.end(), reinterpret_cast<BYTE *>(&v), reinterpret_cast<BYTE *>(&v) + 4); }
  std::vector<BYTE> bytes_;
};

constexpr WORD kButtonClass = 0x0080, kEditClass = 0x0081, kStaticClass = 0x0082;

// What each common dialog adds to the shared procedure: its start and the
// check of an answer (false: the reason is in the note, the dialog stays).
struct DlgState {
  Kind kind;
  // Called once from WM_INITDIALOG, when the controls exist. Both callbacks cast st down to the
  // derived state, so they must be set together with the matching type.
  void (*init)(HWND dlg, DlgState *st);
  bool (*accept)(HWND dlg, DlgState *st);
};

// Serves all three dialogs; what differs between them is reached through the DlgState stored in
// DWLP_USER.
INT_PTR CALLBACK CommonProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *st = reinterpret_cast<DlgState *>(lp);
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    // The property lets HostComdlgKind tell from outside which dialog a window is. The kinds start
    // at 1 because an absent property reads as 0.
    SetPropW(dlg, kKindProp, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(st->kind)));
    st->init(dlg, st);
    return TRUE;
  }
  auto *st = reinterpret_cast<DlgState *>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (msg == WM_DESTROY) {
    // A window property has to be removed before its window is gone.
    RemovePropW(dlg, kKindProp);
    return FALSE;
  }
  // Messages can arrive before WM_INITDIALOG has stored the state, so st may still be null here.
  if (!st || msg != WM_COMMAND) return FALSE;
  if (LOWORD(wp) == IDCANCEL) {
    EndDialog(dlg, IDCANCEL);
    return TRUE;
  }
  if (LOWORD(wp) != IDOK) return FALSE;
  if (st->accept(dlg, st)) EndDialog(dlg, IDOK);
  return TRUE;
}

// Returns IDOK, IDCANCEL or -1 when no dialog could be made. The call is modal, so the template
// and the caller's state can both live on the stack.
INT_PTR RunDialog(HWND owner, DlgState *state) {
  DLGPROC proc = CommonProc;
  TemplateBuilder t;
  t.Header(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 4, 260, 70);
  t.Item(0, 5, 5, 250, 12, HOSTCDLG_NOTE, kStaticClass);
  t.Item(ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 5, 20, 250, 12, HOSTCDLG_EDIT, kEditClass);
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 150, 50, 50, 14, IDOK, kButtonClass, u"OK");
  t.Item(WS_TABSTOP, 205, 50, 50, 14, IDCANCEL, kButtonClass, u"Cancel");
  return DialogBoxIndirectParamW(nullptr, t.Get(), owner, proc, reinterpret_cast<LPARAM>(state));
}

// Reads a control's text in full. The buffer has one unit more than the reported length for the
// terminator, and the string is then cut at the first null, so the terminator is not part of the
// result.
std::u16string Text(HWND dlg, int id) {
  int n = GetWindowTextLengthW(GetDlgItem(dlg, id));
  std::u16string s(size_t(n > 0 ? n : 0) + 1, u'\0');
  GetDlgItemTextW(dlg, id, s.data(), int(s.size()));
  s.resize(std::char_traits<char16_t>::length(s.c_str()));
  return s;
}

// ---- file dialogs -------------------------------------------------------------------------

struct FileState : DlgState {
  OPENFILENAMEW *ofn;
  std::u16string path;  // the accepted full path
};

// True for a drive with a separator, such as C:\a, and for anything with a leading backslash,
// which covers network paths.
bool IsAbsolute(const std::u16string &p) {
  return (p.size() >= 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/')) || (p.size() >= 1 && p[0] == u'\\');
}

bool IsFolder(const std::u16string &p) {
  DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::u16string &p) {
  DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Index of the first character after the last separator: 8 for C:\docs\a.txt, 0 when there is no
// separator.
size_t NameOffset(const std::u16string &p) {
  size_t slash = p.find_last_of(u"\\/");
  return slash == std::u16string::npos ? 0 : slash + 1;
}

// The answer as the dialog would take it; an empty string with the reason
// when it refuses.
std::u16string Resolve(const FileState &st, std::u16string typed, std::u16string *why) {
  const OPENFILENAMEW *ofn = st.ofn;
  if (typed.empty()) {
    *why = u"Type a file name.";
    return {};
  }
  // Done first, so that the tests below for a leading or a trailing separator need to look for the
  // backslash only.
  for (char16_t &c : typed)
    if (c == u'/') c = u'\\';
  if (!IsAbsolute(typed)) {
    std::u16string base;
    // A relative name is taken from the caller's initial folder, or from the current directory
    // when none is given.
    if (ofn->lpstrInitialDir && ofn->lpstrInitialDir[0]) {
      base = ofn->lpstrInitialDir;
    } else {
      WCHAR cur[MAX_PATH + 1] = {};
      if (GetCurrentDirectoryW(MAX_PATH, cur)) base = cur;
    }
    if (!base.empty() && base.back() != u'\\') base += u'\\';
    typed = base + typed;
  }
  size_t name = NameOffset(typed);
  if (name >= typed.size()) {
    *why = u"Type a file name.";
    return {};
  }
  // The search for a dot starts at the name, so a dot in a folder name does not count as an
  // extension. With txt as the default, C:\docs\a becomes C:\docs\a.txt.
  if (ofn->lpstrDefExt && ofn->lpstrDefExt[0] && typed.find(u'.', name) == std::u16string::npos)
    typed += u"." + std::u16string(ofn->lpstrDefExt);
  std::u16string folder = typed.substr(0, name > 0 ? name - 1 : 0);
  // For C:\a.txt the cut leaves C:, which means the current directory of that drive; the backslash
  // makes it the root.
  if (folder.size() == 2 && folder[1] == u':') folder += u'\\';
  if ((ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(folder)) {
    *why = u"The folder does not exist.";
    return {};
  }
  if (st.kind == kOpen && (ofn->Flags & OFN_FILEMUSTEXIST) && !IsFile(typed)) {
    *why = u"The file does not exist.";
    return {};
  }
  if (IsFolder(typed)) {
    *why = u"That is a folder.";
    return {};
  }
  // Asked last, so the user is not questioned about a path that another check would refuse.
  if (st.kind == kSave && (ofn->Flags & OFN_OVERWRITEPROMPT) && IsFile(typed)) {
    std::u16string q = typed + u" already exists. Replace it?";
    if (MessageBoxW(nullptr, q.c_str(), ofn->lpstrTitle ? ofn->lpstrTitle : u"Save As", MB_YESNO | MB_ICONWARNING) !=
        IDYES) {
      *why = u"Not replaced.";
      return {};
    }
  }
  return typed;
}

void FileInit(HWND dlg, DlgState *base) {
  const OPENFILENAMEW *ofn = static_cast<FileState *>(base)->ofn;
  SetWindowTextW(dlg, ofn->lpstrTitle ? ofn->lpstrTitle : (base->kind == kOpen ? u"Open" : u"Save As"));
  SetDlgItemTextW(dlg, IDOK, base->kind == kOpen ? u"&Open" : u"&Save");
  SetDlgItemTextW(dlg, HOSTCDLG_NOTE, u"File &name:");
  // Stops at nMaxFile - 1 at the latest, so a buffer without a terminator is not read past its
  // end.
  size_t n = 0;
  while (n + 1 < ofn->nMaxFile && ofn->lpstrFile[n]) ++n;
  SetDlgItemTextW(dlg, HOSTCDLG_EDIT, std::u16string(ofn->lpstrFile, n).c_str());
}

bool FileAccept(HWND dlg, DlgState *base) {
  auto *st = static_cast<FileState *>(base);
  std::u16string why;
  std::u16string path = Resolve(*st, Text(dlg, HOSTCDLG_EDIT), &why);
  if (path.empty()) {
    SetDlgItemTextW(dlg, HOSTCDLG_NOTE, why.c_str());
    return false;
  }
  st->path = path;
  return true;
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, Kind kind) {
  g_error = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
    g_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  FileState st;
  st.kind = kind;
  st.init = FileInit;
  st.accept = FileAccept;
  st.ofn = ofn;
  INT_PTR r = RunDialog(ofn->hwndOwner, &st);
  if (r == -1) {
    g_error = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  if (r != IDOK) return FALSE;
  const std::u16string &p = st.path;
  // The terminator counts: C:\docs\a.txt has 13 characters and needs nMaxFile of at least 14.
  if (p.size() + 1 > ofn->nMaxFile) {
    // The caller learns the size it needs from the first WORD, as the platform tells it.
    if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = WCHAR(p.size() + 1 > 0xFFFF ? 0xFFFF : p.size() + 1);
    g_error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, p.c_str(), (p.size() + 1) * sizeof(WCHAR));
  size_t name = NameOffset(p);
  size_t dot = p.find_last_of(u'.');
  ofn->nFileOffset = WORD(name);
  // Index just after the dot, or 0 without an extension. For C:\docs\a.txt the name starts at 8
  // and the extension at 10; a dot before the name belongs to a folder.
  ofn->nFileExtension = WORD(dot != std::u16string::npos && dot >= name ? dot + 1 : 0);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    std::u16string title = p.substr(name);
    // The title is cut to fit, not refused: a.txt with nMaxFileTitle of 4 becomes a.t and the
    // terminator.
    if (title.size() >= ofn->nMaxFileTitle) title.resize(ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, title.c_str(), (title.size() + 1) * sizeof(WCHAR));
  }
  return TRUE;
}

// ---- colour dialog ------------------------------------------------------------------------

struct ColourState : DlgState {
  CHOOSECOLORW *cc;
  COLORREF result;
};

// Reads exactly three decimal numbers with commas between them and spaces allowed around each.
// *out is written only on success; 255, 128, 0 gives 0x0080FF, red lowest.
bool ParseColour(const std::u16string &s, COLORREF *out) {
  unsigned v[3] = {};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    while (at < s.size() && s[at] == u' ') ++at;
    size_t digits = 0;
    unsigned n = 0;
    // Four digits at most keep n from overflowing. 1000 then fails the range check, and in 00255
    // the fifth digit stands where a comma is due.
    while (at < s.size() && s[at] >= u'0' && s[at] <= u'9' && digits < 4) {
      n = n * 10 + unsigned(s[at] - u'0');
      ++at, ++digits;
    }
    if (!digits || n > 255) return false;
    v[i] = n;
    while (at < s.size() && s[at] == u' ') ++at;
    if (i < 2) {
      if (at >= s.size() || s[at] != u',') return false;
      ++at;
    }
  }
  if (at != s.size()) return false;
  *out = RGB(v[0], v[1], v[2]);
  return true;
}

void ColourInit(HWND dlg, DlgState *base) {
  auto *st = static_cast<ColourState *>(base);
  SetWindowTextW(dlg, u"Color");
  // Without CC_RGBINIT the caller's colour is no starting value, and the edit stays empty.
  if (!(st->cc->Flags & CC_RGBINIT)) return;
  COLORREF c = st->cc->rgbResult;
  std::string t =
      std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
  // Digits and commas are plain ASCII, so widening each char is enough. The text has the form
  // ParseColour reads, so OK without an edit gives the same colour back.
  SetDlgItemTextW(dlg, HOSTCDLG_EDIT, std::u16string(t.begin(), t.end()).c_str());
}

bool ColourAccept(HWND dlg, DlgState *base) {
  auto *st = static_cast<ColourState *>(base);
  if (ParseColour(Text(dlg, HOSTCDLG_EDIT), &st->result)) return true;
  SetDlgItemTextW(dlg, HOSTCDLG_NOTE, u"Give the colour as red, green, blue from 0 to 255.");
  return false;
}

}  // namespace

extern "C" {

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, kOpen); }
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, kSave); }

BOOL WINAPI ChooseColorW(LPCHOOSECOLORW cc) {
  g_error = 0;
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
    g_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  ColourState st;
  st.kind = kColour;
  st.init = ColourInit;
  st.accept = ColourAccept;
  st.cc = cc;
  st.result = cc->rgbResult;
  INT_PTR r = RunDialog(cc->hwndOwner, &st);
  if (r == -1) {
    g_error = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  if (r != IDOK) return FALSE;
  cc->rgbResult = st.result;
  return TRUE;
}

DWORD WINAPI CommDlgExtendedError(void) { return g_error; }

// Returns 0 for a handle that is no window and for a window without the property.
int HostComdlgKind(HWND dlg) {
  return IsWindow(dlg) ? int(reinterpret_cast<ULONG_PTR>(GetPropW(dlg, kKindProp))) : 0;
}

}  // extern "C"
