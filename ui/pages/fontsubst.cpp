// The Font dialog (served by its kinds) and the TrueType substitution
// dialog, which edits the printer's face-to-device-font table by hand over
// the framework and writes it to the printer data on its own OK.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/prndata.h"
#include "core/resstr.h"
#include "core/ttsub.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/pages2.h"
#include "ui/tables/uitables.h"
#include "win/host.h"
#include "win/winspool.h"

// ---- Font dialog ----------------------------------------------------------------------------

namespace {

// Serves two dialogs: a font page driven by its control table, and a dialog pairing TrueType faces
// with device fonts. The second keeps a UiFontInfo on UiData, built at initialisation from the
// enumerated faces, the printer's current table and the model's font records. Its combo must be
// filled before its list, because list lines take their device names from the combo. The control
// handlers change a face's index and then bring the table into line with it; OK passes the table
// to the printer. OK, Cancel and destruction all release the state and clear the pointer, so a
// second release finds nothing.
const DspInfo kTrueType[] = {{0x0124, 3}};
const DspInfo kAsBitmap[] = {{0x0537, 3}};
const DspInfo kDefFont[] = {{0x0180, 3}};
const DspInfo kDefSize[] = {{0x0181, 3}};
const DWORD kTrueTypeRadio[] = {1036, 1037};
const UiRadioParam UiRadioTblFnt{2, kTrueTypeRadio};
const UiLbCbParam kNormal{UI_LBCB_NORMAL, 0, 0, 0, nullptr, nullptr, nullptr};
// The size is stored in tenths of a point and typed in points, such as 10.5.
UiNumFormat gFontSizeFormat{1, 0};
// Not const, because UiEditParam points to its edit information through a plain, writable pointer.
UiEditInfo gFontSizeEdit{UI_EDIT_NUMBER | UI_EDIT_UNSIGNED | UI_EDIT_DECIMAL, 0, 4, nullptr, &gFontSizeFormat,
                         UI_CHECK_KILLFOCUS | UI_CHECK_INPUT};
UiEditParam gFontSizeEditParam{&gFontSizeEdit};
const UiLbCbParam LbCbTblFntFontSize{UI_LBCB_NORMAL, 0, 0, UI_LBCB_EDIT, &gFontSizeEditParam, nullptr, nullptr};

}  // namespace

// The two radio buttons are separate rows that share one setting and one radio parameter, so a
// change to either row has to be made in both.
const UiIdTbl UiIdTblFont[UI_ROWS_FONT] = {
    {1036, 1, kTrueType, 5, nullptr, &UiRadioTblFnt, UI_NONE, UI_NONE, nullptr},
    {1037, 1, kTrueType, 5, nullptr, &UiRadioTblFnt, UI_NONE, UI_NONE, nullptr},
    {3140, 1, kAsBitmap, 7, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {871, 1, kDefFont, 1, nullptr, &kNormal, 870, 9044, nullptr},
    {1390, 1, kDefSize, 1, nullptr, &LbCbTblFntFontSize, 872, 9034, nullptr},
};

// The base handler runs first and its result is what the dialog gets back; the text of control
// 1315 is then joined from two string resources.
INT_PTR uiFntInitDialog(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number, UiHandlerCtx *hc) {
  UI_MSGFUNC base = uiMsg_BaseHandler(msg, wParam, lParam, UI_WND_CHILDDLG);
  INT_PTR r = base ? base(window, msg, wParam, lParam, number, hc) : 0;
  // Room for each part and also the limit for the joined text, end included.
  constexpr int kChars = 770;
  WCHAR first[kChars] = {}, second[kChars] = {};
  HMODULE res = resource_get_hInstance();
  int n1 = LoadStringW(res, 9257, first, kChars);
  int n2 = LoadStringW(res, 9258, second, kChars);
  std::u16string text(first, n1 > 0 ? size_t(n1) : 0);
  // The second part only when both fit, with the line feed and the end.
  if (n2 > 0 && text.size() + 1 + size_t(n2) < size_t(kChars)) {
    // With a first part of 500 characters, a second of 268 gives 769 and is added; one of 269
    // gives 770, leaves no place for the end, and is dropped whole rather than cut.
    text += u'\n';
    text.append(second, size_t(n2));
  }
  SetDlgItemTextW(window, 1315, text.c_str());
  return r;
}

// Finds the handler for the message, lets uiMsg_ReplaceMsgFnc put uiFntInitDialog in its place
// according to the slot, and calls what results. A message for which the lookup fails is reported
// as not handled.
INT_PTR CALLBACK uiDlgFont(HWND h, UINT m, WPARAM w, LPARAM l) {
  UI_MSGFUNC handler = nullptr;
  int slot = 0;
  if (!uiMsg_GetMsgFncTemplete(m, w, l, UI_WND_CHILDDLG, &handler, &slot)) return 0;
  uiMsg_ReplaceMsgFnc(uiFntInitDialog, 1, &handler, slot);
  return uiMsg_CallMsgFnc(h, m, w, l, 4, UI_WND_CHILDDLG, handler);
}

// ---- TrueType substitution dialog -----------------------------------------------------------

namespace {

// Carried through both levels of the enumeration by way of lParam. ok falls to 0 when the receiver
// refuses a face, and is also the callbacks' return value, so one refusal ends both loops.
struct FaceWalk {
  HDC dc;
  UI_TTFACE_ADD add;
  void *context;
  int ok;
};

// Inner level: runs once for each style of a family and passes its full name on.
int CALLBACK FaceProc(const LOGFONTW *lf, const TEXTMETRICW *, DWORD type, LPARAM lParam) {
  auto *w = reinterpret_cast<FaceWalk *>(lParam);
  // TrueType fonts come as ENUMLOGFONTW: their full name follows the LOGFONTW.
  const LPCWSTR full = reinterpret_cast<const ENUMLOGFONTW *>(lf)->elfFullName;
  if (!w->add(full, type, w->context)) w->ok = 0;
  return w->ok;
}

// Outer level: called once per family. TrueType families are enumerated again by name, since the
// outer walk shows just one font of each; other families are passed over.
int CALLBACK FamilyProc(const LOGFONTW *lf, const TEXTMETRICW *, DWORD type, LPARAM lParam) {
  auto *w = reinterpret_cast<FaceWalk *>(lParam);
  if (type & TRUETYPE_FONTTYPE) EnumFontFamiliesW(w->dc, lf->lfFaceName, FaceProc, lParam);
  return w->ok;
}

// The screen's TrueType faces by full name; a display context stands for
// the desktop window's, held only during the enumeration.
int DesktopFaces(UI_TTFACE_ADD add, void *context) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  // Starts at 1, so an enumeration that meets no TrueType face still counts as a success. The
  // result is read from here and not from EnumFontFamiliesW.
  FaceWalk w{dc, add, context, 1};
  EnumFontFamiliesW(dc, nullptr, FamilyProc, reinterpret_cast<LPARAM>(&w));
  DeleteDC(dc);
  return w.ok;
}
// Never null: the setter turns null into DesktopFaces, so uiInitFontInfo calls it without a test.
UI_TTFACE_ENUM g_faces = DesktopFaces;

// Null before initialisation has succeeded and again after the release, so the handlers test it
// before use.
UiFontInfo *InfoOf(HWND window) {
  UiData *ui = uiGetUiData(window);
  return ui ? static_cast<UiFontInfo *>(ui->fontInfo) : nullptr;
}

DWORD MayChange(HWND window) {
  UiData *ui = uiGetUiData(window);
  return ui ? ui->mayChange : 0;
}

// tail is the address of the pointer the next node goes into: first the list head, then the last
// node's next. Faces are appended in enumeration order without walking the list.
struct EnumState {
  UiFontInfo *info;
  UiFontFace **tail;
};

// Returns 1 to go on, also for faces it skips (not TrueType, unnamed or already listed), and 0 to
// stop. A stop also clears enumOk, so the failure is seen even if the enumerator itself reports
// success.
int AddFace(LPCWSTR fullName, DWORD fontType, void *context) {
  auto *st = static_cast<EnumState *>(context);
  if (!(fontType & TRUETYPE_FONTTYPE) || !fullName || !*fullName) return 1;
  for (UiFontFace *f = st->info->faces; f; f = f->next)
    if (std::u16string_view(f->name) == std::u16string_view(fullName)) return 1;
  size_t len = std::char_traits<char16_t>::length(fullName);
  DWORD bytes = DWORD((len + 1) * sizeof(WCHAR));
  auto *node = static_cast<UiFontFace *>(calloc(1, sizeof(UiFontFace)));
  LPWSTR copy = node ? static_cast<LPWSTR>(calloc(len + 1, sizeof(WCHAR))) : nullptr;
  // Neither total may pass 0xFFFF, as nameBytes is kept in a WORD and would wrap. With 65500 bytes
  // used, a name of 20 characters needs 42 more, makes 65542 and is refused.
  if (!copy || st->info->faceCount == 0xFFFF || DWORD(st->info->nameBytes) + bytes > 0xFFFF) {
    free(node);
    free(copy);
    st->info->enumOk = 0;
    return 0;
  }
  memcpy(copy, fullName, bytes);
  // The node owns the copy from here on; FreeInfo frees both.
  node->name = copy;
  *st->tail = node;
  st->tail = &node->next;
  ++st->info->faceCount;
  st->info->nameBytes = WORD(st->info->nameBytes + bytes);
  return 1;
}

// Also takes a half-built structure: it was allocated zeroed, so parts not reached yet are null
// and are passed over.
void FreeInfo(UiFontInfo *info) {
  if (!info) return;
  for (UiFontFace *f = info->faces; f;) {
    // Read before the node is freed, since the loop needs it afterwards.
    UiFontFace *next = f->next;
    free(f->name);
    free(f);
    f = next;
  }
  if (info->table) ttsb_FreeTrueTypeSubstTable(info->table);
  free(info->devices);
  free(info);
}

}  // namespace

void uiSetTrueTypeFaceEnumerator(UI_TTFACE_ENUM e) { g_faces = e ? e : DesktopFaces; }

// Succeeds as a whole or leaves ui->fontInfo as it was: each failure frees what has been gathered,
// and the pointer is stored as the last step.
int uiInitFontInfo(HWND, UiData *ui, const SettingData *) {
  if (!ui || !ui->model) return 0;
  auto *info = static_cast<UiFontInfo *>(calloc(1, sizeof(UiFontInfo)));
  if (!info) return 0;
  // The zeroed allocation would read as a failed enumeration; AddFace clears this again when it
  // has to stop.
  info->enumOk = 1;
  EnumState st{info, &info->faces};
  int ok = g_faces(AddFace, &st);
  if (!ok || !info->enumOk) {
    FreeInfo(info);
    return 0;
  }
  info->table = ui->printer ? ttsb_CurrentTrueTypeSubstTable(ui->printer) : nullptr;
  if (!info->table) {
    FreeInfo(info);
    return 0;
  }
  WORD fonts = ddd_GetNumOfData(ui->model->main, DDD_FONT);
  // A model without device fonts is valid: devices stays null, deviceCount stays 0, and the combo
  // then offers its first entry alone.
  if (fonts) {
    info->devices = static_cast<WCHAR(*)[32]>(calloc(fonts, sizeof *info->devices));
    if (!info->devices) {
      FreeInfo(info);
      return 0;
    }
  }
  // Font records are numbered from 1 and the array from 0, so record i goes to devices[i - 1].
  for (WORD i = 1; i <= fonts; ++i) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, ui->model->main, ui->model->linked, DDD_FONT, i, &rec) != DDD_OK || !rec) {
      FreeInfo(info);
      return 0;
    }
    const auto *font = static_cast<const DDD_FONT_REC *>(rec);
    // A record without a name keeps an empty slot; skipping it would shift the numbers of the
    // fonts after it.
    if (font->name.str) {
      size_t n = std::char_traits<char16_t>::length(font->name.str);
      if (n > 31) n = 31;  // cut to the name array, its end kept
      memcpy(info->devices[i - 1], font->name.str, n * sizeof(WCHAR));
    }
    ddd_Free(&rec, DDD_KIND_ANY);
    info->deviceCount = i;
  }
  ui->fontInfo = info;
  return 1;
}

void uiFreeFontInfo(UiData *ui) {
  if (!ui) return;
  FreeInfo(static_cast<UiFontInfo *>(ui->fontInfo));
  ui->fontInfo = nullptr;
}

// Gives the array position plus one, which is also the combo index: a match in devices[2] returns
// 3. 0 means no device font, or one the model does not list, and is the combo's first entry.
DWORD uiFindPRNFont(const UiFontInfo *info, LPCWSTR device) {
  if (!info || !device) return 0;
  for (WORD i = 0; i < info->deviceCount; ++i)
    if (std::u16string_view(info->devices[i]) == std::u16string_view(device)) return DWORD(i) + 1;
  return 0;
}

// Recomputes each face's subst from the table. It has to run after the table is replaced as a
// whole and before list lines are built from subst.
void uiSelectPRNFontSel(UiFontInfo *info) {
  for (UiFontFace *f = info ? info->faces : nullptr; f; f = f->next)
    f->subst = uiFindPRNFont(info, ttsb_FindTrueTypeSubstTable(info->table, f->name));
}

// Entry 0 stands for no substitution and entry i + 1 for devices[i]. subst is used directly as a
// combo index, so the combo must keep the order in which the entries are added.
int uiInitPRNFontCB(HWND window, UiFontInfo *info) {
  if (!info) return 0;
  SendDlgItemMessageW(window, 1268, CB_RESETCONTENT, 0, 0);
  WCHAR none[128] = {};
  LoadStringW(resource_get_hInstance(), 81, none, 128);
  SendDlgItemMessageW(window, 1268, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
  for (WORD i = 0; i < info->deviceCount; ++i) {
    // One character longer than the array's entries, so the copied name has an end in any case.
    WCHAR name[33] = {};
    memcpy(name, info->devices[i], sizeof info->devices[i]);
    SendDlgItemMessageW(window, 1268, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  SendDlgItemMessageW(window, 1268, CB_SETCURSEL, 0, 0);
  uiSelectPRNFontSel(info);
  return 1;
}

namespace {

std::u16string ComboText(HWND window, DWORD index) {
  LRESULT n = SendDlgItemMessageW(window, 1268, CB_GETLBTEXTLEN, index, 0);
  // CB_ERR is negative and gives an empty text, as does a length beyond the limit.
  if (n < 0 || n > 4096) return {};
  // The extra character takes the terminator that CB_GETLBTEXT writes; the resize below drops it
  // again.
  std::u16string s(size_t(n) + 1, u'\0');
  LRESULT got = SendDlgItemMessageW(window, 1268, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(got > 0 ? size_t(got) : 0);
  return s;
}

// The tab splits the line into two columns, at the stop that uiInitFontLB sets.
std::u16string LineText(HWND window, const UiFontFace *f) {
  return std::u16string(f->name) + u'\t' + ComboText(window, f->subst);
}

// The item data points into info->faces without owning the node, so it must not be used once the
// font information is released.
UiFontFace *LineFace(HWND window, LRESULT line) {
  if (line < 0) return nullptr;
  LRESULT d = SendDlgItemMessageW(window, 1223, LB_GETITEMDATA, WPARAM(line), 0);
  return d == LB_ERR ? nullptr : reinterpret_cast<UiFontFace *>(d);
}

}  // namespace

// Selects the line and brings the combo to that face's device font. CB_SETCURSEL sends no
// CBN_SELCHANGE, so this does not run uiPRNFontSubstCombo.
void uiSelectFontLB(HWND window, LRESULT line, DWORD mayChange) {
  SendDlgItemMessageW(window, 1223, LB_SETCURSEL, WPARAM(line), 0);
  if (const UiFontFace *f = LineFace(window, line)) SendDlgItemMessageW(window, 1268, CB_SETCURSEL, f->subst, 0);
  EnableWindow(GetDlgItem(window, 1268), mayChange ? TRUE : FALSE);
}

// Rebuilds the list from the faces. The combo must be filled and each subst current, as LineText
// uses both.
int uiInitFontLB(HWND window, UiFontInfo *info) {
  if (!info) return 0;
  // 1000 dialog units are mapped at once, so that the pixel width of one unit keeps its fraction.
  RECT map{0, 0, 1000, 0}, header{};
  MapDialogRect(window, &map);
  GetClientRect(GetDlgItem(window, 1318), &header);
  int tab = 115;
  double unit = map.right * 0.001;
  // List tab stops are in dialog units, the header's width in pixels. If 1000 units map to 1750
  // pixels, a header 206 wide gives (206 + 4) / 1.75 = 120. The preset 115 stays when the mapping
  // yields nothing.
  if (map.right > 0) tab = int(std::lround((header.right + 4) / unit));
  SendDlgItemMessageW(window, 1223, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  SendDlgItemMessageW(window, 1223, LB_RESETCONTENT, 0, 0);
  for (UiFontFace *f = info->faces; f; f = f->next) {
    std::u16string line = LineText(window, f);
    // The returned index, not the loop's position, receives the item data, so the pairing also
    // holds in a sorted list.
    LRESULT at = SendDlgItemMessageW(window, 1223, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (at >= 0) SendDlgItemMessageW(window, 1223, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(f));
  }
  uiSelectFontLB(window, 0, MayChange(window));
  return 1;
}

// Expects f->subst to hold the new choice already; it brings the table and then the list line into
// line with it.
int uiUpdateFontLB(HWND window, UiFontInfo *info, LRESULT line) {
  UiFontFace *f = LineFace(window, line);
  if (!info || !f) return 0;
  std::u16string device = ComboText(window, f->subst);
  TrueTypeSubstTable *next =
      ttsb_ModifyTrueTypeSubstTable(info->table, f->name, f->subst ? device.c_str() : nullptr);
  // A null result keeps the old table. The old one is freed only after the new one has been made
  // from it.
  if (next) {
    ttsb_FreeTrueTypeSubstTable(info->table);
    info->table = next;
  }
  std::u16string text = LineText(window, f);
  // A list box cannot change a line's text, so the line is deleted and inserted at the same place.
  // That loses its item data and the selection, and both are set again.
  SendDlgItemMessageW(window, 1223, LB_DELETESTRING, WPARAM(line), 0);
  LRESULT at =
      SendDlgItemMessageW(window, 1223, LB_INSERTSTRING, WPARAM(line), reinterpret_cast<LPARAM>(text.c_str()));
  if (at >= 0) SendDlgItemMessageW(window, 1223, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(f));
  uiSelectFontLB(window, line, MayChange(window));
  return 1;
}

int uiFontSubstList(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (msg != WM_COMMAND) return 0;
  HWND w = ctx->window;
  LRESULT line = SendDlgItemMessageW(w, 1223, LB_GETCURSEL, 0, 0);
  if (HIWORD(wParam) == LBN_SELCHANGE) {
    uiSelectFontLB(w, line, ctx->mayChange);
  } else if (HIWORD(wParam) == LBN_DBLCLK && ctx->mayChange) {
    UiFontInfo *info = InfoOf(w);
    UiFontFace *f = LineFace(w, line);
    if (!info || !f) return 0;
    // A double click steps through the device fonts and wraps: with three of them subst goes 0, 1,
    // 2, 3 and back to 0.
    f->subst = f->subst >= info->deviceCount ? 0 : f->subst + 1;
    uiUpdateFontLB(w, info, line);
  }
  return 0;
}

int uiPRNFontSubstCombo(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (msg != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return 0;
  HWND w = ctx->window;
  UiFontInfo *info = InfoOf(w);
  LRESULT line = SendDlgItemMessageW(w, 1223, LB_GETCURSEL, 0, 0);
  LRESULT sel = SendDlgItemMessageW(w, 1268, CB_GETCURSEL, 0, 0);
  UiFontFace *f = LineFace(w, line);
  // deviceCount itself is a valid index, since entry 0 comes in addition to the device fonts.
  if (!info || !f || sel < 0 || sel > info->deviceCount) return 0;
  f->subst = DWORD(sel);
  uiUpdateFontLB(w, info, line);
  return 0;
}

// Closes the dialog whether or not the table could be written.
int uiFontSubstOK(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  HWND w = ctx->window;
  UiData *ui = uiGetUiData(w);
  UiFontInfo *info = InfoOf(w);
  if (ui && info && ui->printer) {
    // Fetched for the printer's name, which is needed to open a second handle with the access the
    // write asks for.
    auto *p2 = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(ui->printer, 2));
    if (p2 && p2->pPrinterName) {
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
      HANDLE full = nullptr;
      // Without full access nothing is written, and nothing is said.
      if (OpenPrinterW(p2->pPrinterName, &full, &defaults)) {
        ttsb_SetTrueTypeSubstTable(full, info->table);
        ClosePrinter(full);
      }
    }
    if (p2) GlobalFree(p2);
  }
  // Must follow the write, which still uses info->table.
  uiFreeFontInfo(ui);
  EndDialog(w, 1307);
  return 0;
}

// The edits lived in the font information alone, so releasing it discards them.
int uiFontSubstCANCEL(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  uiFreeFontInfo(uiGetUiData(ctx->window));
  EndDialog(ctx->window, 1308);
  return 0;
}

// Replaces the whole table by the model's default one and redraws the list. The combo stays as it
// is, since the device fonts are the same, and the printer's data is not touched until OK.
int uiFontSubstDEFAULT(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM, const UiIdTbl *, const void *) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  HWND w = ctx->window;
  SetFocus(GetDlgItem(w, 1309));
  UiFontInfo *info = InfoOf(w);
  TrueTypeSubstTable *table = info ? ttsb_DefaultTrueTypeSubstTable(ctx->model) : nullptr;
  // Without a default table the present one stays in use.
  if (!table) return 0;
  ttsb_FreeTrueTypeSubstTable(info->table);
  info->table = table;
  uiSelectPRNFontSel(info);
  uiInitFontLB(w, info);
  return 0;
}

// These rows name no setting: their handlers work on the font information and not on the device
// settings.
const UiIdTbl UiIdTblFntSbst[UI_ROWS_FONTSUBST] = {
    {1223, 0, nullptr, 0, uiFontSubstList, nullptr, UI_NONE, 9046, SubIdTbl_Admin},
    {1268, 0, nullptr, 0, uiPRNFontSubstCombo, nullptr, UI_NONE, 9047, nullptr},
    // OK stays usable on a read-only sheet: it writes the (unchanged) table.
    {1307, 0, nullptr, 0, uiFontSubstOK, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1308, 0, nullptr, 0, uiFontSubstCANCEL, nullptr, UI_NONE, UI_NONE, SubIdTbl_Admin},
    {1309, 0, nullptr, 0, uiFontSubstDEFAULT, nullptr, UI_NONE, UI_NONE, nullptr},
};

INT_PTR uiDlgFontSubst_InitDialog(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number,
                                  UiHandlerCtx *hc) {
  auto *tbl = reinterpret_cast<LParamTbl *>(lParam);
  if (!tbl || !tbl->ui) return 0;
  // Set ahead of the helpers below, some of which look the UiData up from the window alone.
  SetWindowLongPtrW(window, DWLP_USER, lParam);
  if (!uiInitFontInfo(window, tbl->ui, tbl->current)) return 0;
  UiFontInfo *info = static_cast<UiFontInfo *>(tbl->ui->fontInfo);
  // Combo first: the list lines copy their device names from it.
  uiInitPRNFontCB(window, info);
  uiInitFontLB(window, info);
  UI_MSGFUNC base = uiMsg_BaseHandler(msg, wParam, lParam, UI_WND_CHILDDLG);
  return base ? base(window, msg, wParam, lParam, number, hc) : 0;
}

INT_PTR uiDlgFontSubst_Command(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DWORD number,
                               UiHandlerCtx *hc) {
  // Esc and the close box arrive as IDCANCEL, which is not the Cancel button's id 1308, so
  // uiFontSubstCANCEL does not see them.
  if (LOWORD(wParam) == IDCANCEL) uiFreeFontInfo(uiGetUiData(window));
  UI_MSGFUNC base = uiMsg_BaseHandler(msg, wParam, lParam, UI_WND_CHILDDLG);
  return base ? base(window, msg, wParam, lParam, number, hc) : 0;
}

// After OK or Cancel the pointer is already null and the release on WM_DESTROY does nothing.
INT_PTR CALLBACK uiDlgFontSubst(HWND h, UINT m, WPARAM w, LPARAM l) {
  // A dialog destroyed without OK or Cancel must not keep its font information.
  if (m == WM_DESTROY) uiFreeFontInfo(uiGetUiData(h));
  return uiMsg_ChildDlgProc(h, m, w, l, 23, uiDlgFontSubst_InitDialog, uiDlgFontSubst_Command);
}
