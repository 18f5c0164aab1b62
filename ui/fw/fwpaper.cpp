// Paper geometry and fonts that several pages share: the imageable area of
// a paper, the zoom that fits one paper onto another, the zoom-condition
// text with its tool tip, the resolution that follows the colour depth,
// and the sheet font list.
#include <cstring>

#include "core/cdm.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddd.h"
#include "ddm_access.h"
#include "ui/fw/fwinternal.h"
#include "win/commctrl.h"
#include "win/host.h"

namespace {

bool Get(BYTE *devmode, BYTE *printerData, WORD id, DWORD *v) { return uiFw_GetValue(devmode, printerData, id, v); }

// Owns one database record and frees it at the end of the scope, so early returns need no
// clean-up. Pass it by pointer: a copy would free the same record twice. get() does not check the
// kind of the record; LoadPaper does that first.
struct PaperRec {
  void *rec = nullptr;
  ~PaperRec() {
    if (rec) ddd_Free(&rec, DDD_KIND_ANY);
  }
  DDD_PAPER_REC *get() const { return static_cast<DDD_PAPER_REC *>(rec); }
};

// The paper record a value of the paper setting stands for: the target of
// its item when that names a paper, else the paper of that number; every
// user-defined paper code stands for the one user-defined paper.
bool LoadPaper(PFINFO model, WORD paper, PaperRec *out) {
  if (!model) return false;
  PaperRec item;
  WORD kind = 0;
  ULONG_PTR wide = paper;
  // A failed lookup is no error. The number is then used as a paper number directly.
  if (ddma_GetDataX(FALSE, model->main, model->linked, 8, &wide, &kind, &item.rec) == DDD_OK && item.rec) {
    auto *h = static_cast<const DDD_HEAD *>(item.rec);
    if (h->kind == DDD_DEVITEM || h->kind == DDD_DOCITEM) {
      auto *it = static_cast<const DDD_OPTITEM_REC *>(item.rec);
      if (it->targetCategory == DDD_PAPER && it->target) paper = it->target;
    }
  }
  WORD rc = ddd_GetDataByIDX(TRUE, model->main, model->linked, DDD_PAPER, paper, 0, &out->rec);
  // Paper 262 is the shared record for user-defined codes. The last test avoids repeating the
  // lookup that has just failed.
  if (rc != DDD_OK && kvLib_IsUsrDefPaper(paper) && paper != 262)
    rc = ddd_GetDataByIDX(TRUE, model->main, model->linked, DDD_PAPER, 262, 0, &out->rec);
  return rc == DDD_OK && out->rec && static_cast<const DDD_HEAD *>(out->rec)->kind == DDD_PAPER;
}

}  // namespace

// Fills two flags that uiCom_EngineUi passes on: unit[0] selects inches, unit[1] tenths. Inches
// need both the capability and a default unit of 1; with either missing the flag is 0.
int uiCom_GetPaperSizeUnit(UiData *ui, DWORD unit[2]) {
  if (!ui || !unit) return 0;
  unit[0] = uiCom_CheckCapability(ui, 0xFFFF0000 + 34) && uiData_GetDefaultUnit(ui) == 1 ? 1 : 0;
  unit[1] = uiCom_CheckCapability(ui, 0xFFFF0000 + 35) ? 1 : 0;
  return 1;
}

namespace {
int EngineBox(void *, HWND owner, LPCWSTR text, LPCWSTR title, UINT style) {
  return MessageBoxW(owner, text, title, style);
}
}  // namespace

// Without UI data the two flags keep their 0. The message box goes through EngineBox because the
// structure wants a function with an extra context argument.
CNST_UI uiCom_EngineUi(HWND window, UiData *ui) {
  CNST_UI e{};
  e.window = window;
  e.resources = resource_get_hInstance();
  DWORD u[2] = {0, 0};
  uiCom_GetPaperSizeUnit(ui, u);
  e.inch = u[0] ? TRUE : FALSE;
  e.tenths = u[1] ? TRUE : FALSE;
  e.messageBox = EngineBox;
  return e;
}

CNST_UI uiCom_EngineUi(MsgInfo *ctx) {
  return uiCom_EngineUi(ctx ? ctx->window : nullptr, ctx && ctx->tbl ? ctx->tbl->ui : nullptr);
}

// Looks up which settings hold the width and length of this paper code and then reads both. The
// outputs are written after the two reads succeed, so a failure leaves them unchanged.
int uiCom_GetUserDefPaperSize(BYTE *devmode, BYTE *printerData, WORD paper, WORD *width, WORD *height, WORD type) {
  if (!devmode || !width || !height) return 0;
  DdmID w = 0, l = 0, n = 0;
  WCHAR name[64];
  if (!cdmSearchDefineId(paper, type, &w, &l, &n, name, 64)) return 0;
  DWORD vw = 0, vl = 0;
  if (!Get(devmode, printerData, w, &vw) || !Get(devmode, printerData, l, &vl)) return 0;
  *width = WORD(vw);
  *height = WORD(vl);
  return 1;
}

// A user-defined paper has no fixed printable size: it is the entered size less the margins, held
// within the model's limits. A width of 2100 with margins of 50 on both sides gives 2000, and an
// upper limit of 1950 cuts that to 1950. If the paper record is not found, the full size is used.
int uiCom_GetImageableArea(PFINFO model, BYTE *devmode, BYTE *printerData, WORD paper, WORD type, WORD *width,
                           WORD *height) {
  if (!model || !width || !height) return 0;
  PaperRec rec;
  if (kvLib_IsUsrDefPaper(paper)) {
    WORD w = 0, h = 0;
    if (!uiCom_GetUserDefPaperSize(devmode, printerData, paper, &w, &h, type)) return 0;
    if (LoadPaper(model, paper, &rec)) {
      DDD_POINT a{}, b{};
      if (ddd_GetMarginDefault(rec.get(), &a, &b) == DDD_OK) {
        // Margins larger than the paper leave nothing, never a wrapped size.
        LONG nw = LONG(w) - a.x - b.x, nh = LONG(h) - a.y - b.y;
        w = WORD(nw > 0 ? nw : 0);
        h = WORD(nh > 0 ? nh : 0);
        DDD_POINT lo = ddd_GetImageableSizeLower(rec.get()), hi = ddd_GetImageableSizeUpper(rec.get());
        // An upper size of 0 by 0 means that no limits are given. The lower limit is applied last,
        // so it wins if the two contradict each other.
        if (hi.x || hi.y) {
          if (w > hi.x) w = hi.x;
          if (h > hi.y) h = hi.y;
          if (w < lo.x) w = lo.x;
          if (h < lo.y) h = lo.y;
        }
      }
    }
    *width = w;
    *height = h;
    return 1;
  }
  if (!LoadPaper(model, paper, &rec)) return 0;
  DDD_POINT lo = ddd_GetImageableSizeLower(rec.get());
  *width = lo.x;
  *height = lo.y;
  return 1;
}

namespace {
// Gives the whole sheet including its margins, whereas uiCom_GetImageableArea gives the printable
// part.
bool FullSize(PFINFO model, BYTE *devmode, BYTE *printerData, WORD paper, WORD type, WORD *w, WORD *h) {
  if (kvLib_IsUsrDefPaper(paper)) return uiCom_GetUserDefPaperSize(devmode, printerData, paper, w, h, type);
  PaperRec rec;
  if (!LoadPaper(model, paper, &rec)) return false;
  DDD_POINT p = ddd_GetPaperLower(rec.get());
  *w = p.x;
  *h = p.y;
  return true;
}
}  // namespace

// Finds the largest percentage at which the source paper fits the output paper in both directions.
// The division and the margin are read just when the settings that need them are on, so a failed
// read of an unused one does no harm.
int local_CalcZoomScale(PFINFO model, BYTE *devmode, BYTE *printerData, WORD paper, WORD outPaper, WORD type,
                        LONG *percent) {
  if (!percent) return 0;
  DWORD whole = 0, edge = 0, flag = 0, margin = 0, comp = 0, division = 0;
  if (!Get(devmode, printerData, 383, &whole) || !Get(devmode, printerData, 267, &edge) ||
      !Get(devmode, printerData, 1283, &flag))
    return 0;
  if (flag && !Get(devmode, printerData, 268, &margin)) return 0;
  if (!Get(devmode, printerData, 321, &comp)) return 0;
  if (comp == 1 && !Get(devmode, printerData, 296, &division)) return 0;
  WORD sw = 0, sh = 0, tw = 0, th = 0;
  // When setting 383 is 1, full sheets are compared; otherwise the printable areas are. Source and
  // output must use the same measure, or the ratio would be skewed by the margins.
  bool ok = whole == 1 ? FullSize(model, devmode, printerData, paper, type, &sw, &sh) &&
                             FullSize(model, devmode, printerData, outPaper, type, &tw, &th)
                       : uiCom_GetImageableArea(model, devmode, printerData, paper, type, &sw, &sh) &&
                             uiCom_GetImageableArea(model, devmode, printerData, outPaper, type, &tw, &th);
  // The source sizes are divisors further down, so a size of 0 has to end here.
  if (!ok || !sw || !sh) return 0;
  LONG w = tw, h = th;
  if (flag && edge) {
    DDD_POINT a{}, b{};
    PaperRec rec;
    // When full sheets are compared, the paper's own margins do not count and both points stay 0.
    if (whole != 1 && LoadPaper(model, outPaper, &rec)) ddd_GetMarginDefault(rec.get(), &a, &b);
    WORD pw = 0, ph = 0;
    if (FullSize(model, devmode, printerData, outPaper, type, &pw, &ph)) {
      LONG m = LONG(margin);
      // The code names the edge that gets the extra margin. If that is larger than the paper's own
      // margin there, the usable size is worked out again from the full sheet. With a width of
      // 2100, own margins of 50 and a wanted 150, it is 2100 - 50 - 150 = 1900. A smaller wanted
      // margin changes nothing.
      switch (edge) {
        case 1:
        case 3:
          if (a.x < m) w = LONG(pw) - b.x - m;
          break;
        case 2:
        case 7:
          if (b.x < m) w = LONG(pw) - a.x - m;
          break;
        case 4:
        case 8:
          if (a.y < m) h = LONG(ph) - b.y - m;
          break;
        case 5:
        case 6:
          if (b.y < m) h = LONG(ph) - a.y - m;
          break;
        default:
          break;
      }
    }
  }
  // The output is spread over several sheets, so the target grows. The low byte counts sheets
  // across and the next byte sheets down: 0x0302 doubles the width and triples the height.
  if (comp == 1) {
    w *= LONG(division & 0xFF);
    h *= LONG((division >> 8) & 0xFF);
  }
  // A margin wider than the sheet makes the size negative. It becomes 0, and so does the
  // percentage.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // Works in tenths of a percent and then rounds: 2970 on 4200 gives 707 tenths, and (707 + 5) /
  // 10 is 71. The 64-bit type keeps the multiplication by 1000 from overflowing. The smaller of
  // the two results is used, so that neither direction runs off the paper.
  long long px = (static_cast<long long>(w) * 1000 / sw + 5) / 10;
  long long py = (static_cast<long long>(h) * 1000 / sh + 5) / 10;
  *percent = static_cast<LONG>(px < py ? px : py);
  return 1;
}

int uiCom_GetZoomScale(MsgInfo *ctx, LONG *percent) {
  if (!ctx || !percent || !ctx->devmode) return 0;
  DWORD out = 0, manual = 0, paper = 0;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // Reads the raw value because its type is needed as well: the calculation passes it on to the
  // search for user-defined sizes.
  if (ddm_GetValue(262, ctx->devmode, ctx->printerData, &type, &size, &cell) != DMA_OK) return 0;
  out = cdmDmConvertDWORD(type, cell);
  // The value 267 stands for output on the original paper, as ZoomText also assumes. The scale is
  // 100 without looking at any size.
  if (out == 267) {
    *percent = 100;
    return 1;
  }
  if (!Get(ctx->devmode, ctx->printerData, 1281, &manual)) return 0;
  // With setting 1281 on, the entered scale is returned as it is and nothing is fitted to the
  // papers.
  if (manual) {
    DWORD z = 0;
    if (!Get(ctx->devmode, ctx->printerData, 263, &z)) return 0;
    *percent = LONG(z);
    return 1;
  }
  if (!Get(ctx->devmode, ctx->printerData, 8, &paper)) return 0;
  return local_CalcZoomScale(ctx->model, ctx->devmode, ctx->printerData, WORD(paper), WORD(out), type, percent);
}

namespace {

// An item name up to its last opening parenthesis, with the character
// before it (the blank) dropped when one was cut.
std::u16string CutName(LPCWSTR name) {
  std::u16string s = name ? name : u"";
  // The last parenthesis counts, so one that belongs to the name survives: "Card (S) (90 x 55)"
  // becomes "Card (S)".
  size_t at = s.rfind(u'(');
  if (at == std::u16string::npos) return s;
  s.resize(at);
  if (!s.empty()) s.pop_back();
  return s;
}

// A missing string gives an empty text, so the callers can append or compare it without a test.
std::u16string Res(UINT id) {
  WCHAR b[257] = {};
  int n = LoadStringW(resource_get_hInstance(), id, b, 257);
  return n > 0 ? std::u16string(b, size_t(n)) : std::u16string();
}

bool ZoomText(MsgInfo *ctx, std::u16string *text) {
  LPCWSTR name = nullptr;
  if (!uiDoc_GetNowSelectItemNameByDdmID(ctx, 8, &name)) return false;
  std::u16string t = CutName(name);
  DWORD out = 0, nup = 1, comp = 0;
  if (!Get(ctx->devmode, ctx->printerData, 262, &out)) return false;
  if (out != 267) {
    LPCWSTR outName = nullptr;
    if (!uiDoc_GetNowSelectItemNameByDdmID(ctx, 262, &outName)) return false;
    t += Res(9242);
    t += CutName(outName);
  }
  // Both results are ignored on purpose: if a value cannot be read, the preset 1 or 0 stays and
  // the text shows a percentage.
  Get(ctx->devmode, ctx->printerData, 295, &nup);
  Get(ctx->devmode, ctx->printerData, 321, &comp);
  // For several pages on a sheet, or when setting 321 is 2, a fixed text takes the place of the
  // percentage.
  if (nup != 1 || comp == 2) {
    t += Res(9244);
  } else {
    LONG pct = 0;
    if (!uiCom_GetZoomScale(ctx, &pct)) return false;
    std::u16string f = Res(9243);
    WCHAR b[128] = {};
    OrderedSprintf(b, 128, f.c_str(), "d", int(pct));
    t += b;
  }
  *text = t;
  return true;
}

// The tool is known by the window and the control's number, not by the control's handle. The tool
// tip therefore cannot follow the control by itself and needs a rectangle. Add, move and text
// messages must use the same window and number to reach the same tool.
void Tool(HWND tips, HWND window, HWND ctl, UINT msg, LPCWSTR text, const RECT *r) {
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = window;
  ti.uId = static_cast<UINT_PTR>(GetDlgCtrlID(ctl));
  ti.hinst = resource_get_hInstance();
  ti.lpszText = const_cast<LPWSTR>(text);
  if (r) ti.rect = *r;
  SendMessageW(tips, msg, 0, reinterpret_cast<LPARAM>(&ti));
}

}  // namespace

// The standard handler of the row's kind runs first and its result is returned unchanged; text and
// tool tip are an addition. WM_INITDIALOG adds an empty tool, and an activation or display update
// fills it.
int uiZoomCondition(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  int r = ctx && ctx->kindFn ? ctx->kindFn(ctx, msg, wParam, lParam, row, param) : 0;
  if (!ctx || !row || !ctx->tbl) return r;
  UiData *ui = ctx->tbl->ui;
  HWND ctl = GetDlgItem(ctx->window, int(row->controlId));
  HWND tips = uiData_GetToolTip(ui, ctx->windowKind);
  if (!ctl) return r;
  bool active = msg == UIM_UPDATEDISPLAY ||
                (msg == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR *>(lParam)->code == PSN_SETACTIVE);
  if (msg == WM_INITDIALOG) {
    uiData_SetZoomToolTipString(ui, u"");
    if (tips) Tool(tips, ctx->window, ctl, TTM_ADDTOOLW, u"", nullptr);
  } else if (active) {
    std::u16string text;
    // If the text cannot be built, the control and the tip keep what they showed before.
    if (!ZoomText(ctx, &text)) return r;
    SetWindowTextW(ctl, text.c_str());
    if (tips) {
      RECT rc{};
      GetWindowRect(ctl, &rc);
      // GetWindowRect gives screen coordinates, while a tool's rectangle is relative to its
      // window. Both corners are converted as two points.
      MapWindowPoints(nullptr, ctx->window, reinterpret_cast<POINT *>(&rc), 2);
      Tool(tips, ctx->window, ctl, TTM_NEWTOOLRECTW, nullptr, &rc);
      Tool(tips, ctx->window, ctl, TTM_UPDATETIPTEXTW, text.c_str(), nullptr);
      uiData_SetZoomToolTipString(ui, text.c_str());
    }
  }
  return r;
}

// Sets both directions to the same resolution. If the first write fails, the second is not tried.
int uiCom_SetPrintQualityXY(BYTE *devmode, BYTE *printerData, WORD resolution) {
  if (!devmode) return 0;
  return ddm_SetValue(20, devmode, printerData, DDM_TYPE_WORD, 2, &resolution) == DMA_OK &&
                 ddm_SetValue(21, devmode, printerData, DDM_TYPE_WORD, 2, &resolution) == DMA_OK
             ? 1
             : 0;
}

// Matches the resolution to the setting that was changed. A result of 1 also covers the cases
// where nothing has to change; 0 means that a value could not be read or written.
int uiCom_SetPrtQltyByDpthAndRsltn(MsgInfo *ctx, WORD changedId) {
  if (!ctx || !ctx->tbl || !ctx->devmode) return 0;
  if (!uiCom_CheckCapability(ctx->tbl->ui, 0x80000)) return 1;
  WORD res = 0;
  if (changedId == 271) {
    DWORD v443 = 0, f1 = 0, f2 = 0;
    if (!Get(ctx->devmode, ctx->printerData, 443, &v443)) return 0;
    if (v443) return 1;
    if (!Get(ctx->devmode, ctx->printerData, 5186, &f1) || !Get(ctx->devmode, ctx->printerData, 5187, &f2)) return 0;
    // When setting 271 itself was changed, two further settings decide: both 0 gives 300, any
    // other pair 600. A nonzero setting 443 has already left the resolution alone.
    res = f1 == 0 && f2 == 0 ? 300 : 600;
  } else {
    DWORD depth = 0;
    if (!Get(ctx->devmode, ctx->printerData, 271, &depth)) return 0;
    // When something else was changed, the current depth decides: 257, 776 and 1025 need 600, and
    // 264 needs 300. Other depths keep their resolution.
    if (depth == 257 || depth == 776 || depth == 1025)
      res = 600;
    else if (depth == 264)
      res = 300;
    else
      return 1;
  }
  return uiCom_SetPrintQualityXY(ctx->devmode, ctx->printerData, res);
}

// The status is 0 when the face is found, 2 for missing arguments, 10 when there is no font list
// and 11 when the face is not in it. The result points into the list of the UI data and must not
// be freed.
const LOGFONTW *uiGetLogFontList(UiData *ui, LPCWSTR face, int *status) {
  int dummy;
  if (!status) status = &dummy;
  if (!ui || !face) {
    *status = 2;
    return nullptr;
  }
  UiFwData *fw = ui->fw;
  if (!fw || !fw->fonts || !fw->fontCount) {
    *status = 10;
    return nullptr;
  }
  for (DWORD i = 0; i < fw->fontCount; ++i) {
    // A face name may fill its array without a closing zero. The extra character makes sure that
    // the copy ends. The comparison is exact, so upper and lower case matter.
    WCHAR name[LF_FACESIZE + 1] = {};
    memcpy(name, fw->fonts[i].lfFaceName, sizeof fw->fonts[i].lfFaceName);
    if (std::u16string(name) == face) {
      *status = 0;
      return &fw->fonts[i];
    }
  }
  *status = 11;
  return nullptr;
}

// Finds the screen font for a font setting, in falling order of fit. The kind is 1 for the face
// itself, 3 for the substitute of a device font, 2 for the fallback of an unknown name, 4 when the
// chosen substitute is not in the list and the fallback is, and 0 when nothing is found.
const LOGFONTW *uiCom_GetLogFont(HWND window, UiData *ui, WORD id, int *kind, BYTE *charSet, BYTE *pitch) {
  if (kind) *kind = 0;
  BYTE *devmode = nullptr, *pd = nullptr;
  if (!ui || !uiGetDdmPrtDataByHDlg(window, &devmode, &pd)) return nullptr;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, devmode, pd, &type, &size, &cell) != DMA_OK || type != DDM_TYPE_STRING || !cell)
    return nullptr;
  std::u16string face;
  {
    // The value lies inside the DEVMODE, maybe at an odd address.
    const BYTE *b = reinterpret_cast<const BYTE *>(cell);
    // The size is in bytes and bounds the loop even when no zero follows. With a size of 5 two
    // characters are read and the odd last byte is ignored.
    for (DWORD i = 0; 2 * i + 1 < size; ++i) {
      char16_t c;
      memcpy(&c, b + 2 * i, 2);
      if (!c) break;
      face += c;
    }
  }
  int st = 0;
  if (const LOGFONTW *lf = uiGetLogFontList(ui, face.c_str(), &st)) {
    if (kind) *kind = 1;
    return lf;
  }
  std::u16string tt, fallback = Res(735);
  int k = 2;
  if (ui->model) {
    WORD n = ddd_GetNumOfData(ui->model->main, DDD_FONT);
    for (WORD i = 1; i <= n; ++i) {
      void *rec = nullptr;
      if (ddd_GetDataByIndexX(FALSE, ui->model->main, ui->model->linked, DDD_FONT, i, &rec) != DDD_OK || !rec) break;
      auto *f = static_cast<DDD_FONT_REC *>(rec);
      LPCWSTR name = ddd_GetNameFromData(f);
      if (name && face == name) {
        // The substitute named in the font record is preferred. Without one, two known names have
        // their own replacement from the resources, and other device fonts get the general
        // fallback.
        LPCWSTR second = nullptr;
        if (ddd_GetSubstFontName(f, 1, &second) == DDD_OK && second && second[0])
          tt = second;
        else if (face == Res(731))
          tt = Res(733);
        else if (face == Res(732))
          tt = Res(734);
        else
          tt = fallback;
        k = 3;
        // The text has been copied into tt by now. The record may hold the names that were read
        // from it, so it is freed after that and not before.
        ddd_Free(&rec, DDD_KIND_ANY);
        break;
      }
      ddd_Free(&rec, DDD_KIND_ANY);
    }
  }
  if (k == 2) tt = fallback;
  if (const LOGFONTW *lf = uiGetLogFontList(ui, tt.c_str(), &st)) {
    if (kind) *kind = k;
    // Character set and pitch are written in this case alone. A caller that wants them must preset
    // both values.
    if (charSet) *charSet = lf->lfCharSet;
    if (pitch) *pitch = lf->lfPitchAndFamily;
    return lf;
  }
  if (const LOGFONTW *lf = uiGetLogFontList(ui, fallback.c_str(), &st)) {
    if (kind) *kind = 4;
    return lf;
  }
  return nullptr;
}

// ---- stamp fonts -------------------------------------------------------------------------------

namespace {
// Packs a callback and its context into the single parameter that the Windows enumeration can
// carry.
struct ScreenEnum {
  UI_FONTENUMPROC proc;
  void *context;
};

int CALLBACK OnScreenFamily(const LOGFONTW *lf, const TEXTMETRICW *, DWORD fontType, LPARAM p) {
  const auto *s = reinterpret_cast<const ScreenEnum *>(p);
  return s->proc(lf, fontType, s->context);
}

}  // namespace

// The enumeration finishes before the call returns, so the local structure lives long enough. The
// result is 1 even if the callback stopped early; a callback that fails has to note that in its
// own context.
int uiCom_EnumScreenFonts(UI_FONTENUMPROC proc, void *context) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  ScreenEnum s{proc, context};
  EnumFontFamiliesW(dc, nullptr, OnScreenFamily, reinterpret_cast<LPARAM>(&s));
  DeleteDC(dc);
  return 1;
}

namespace {
// Shared by the whole process and read without a lock. Setting a null enumerator brings back the
// standard one, so the pointer is never null when it is called.
UI_SCREENFONTENUM g_screenFonts = uiCom_EnumScreenFonts;
constexpr DWORD kTrueTypeFont = 0x0004;

// The tail points to the link that the next node goes into, at first the list head itself. This
// appends in the order of enumeration without walking the list.
struct FontCollect {
  UiStampFontInfo *info;
  UiFontNode **tail;
  bool failed;
};
}  // namespace

void uiCom_SetScreenFontEnumerator(UI_SCREENFONTENUM e) { g_screenFonts = e ? e : uiCom_EnumScreenFonts; }

int uiCom_EnumFontInfoProc(const LOGFONTW *lf, DWORD fontType, void *context) {
  auto *c = static_cast<FontCollect *>(context);
  if (!c || !lf) return 0;
  // Other font types are skipped, but the 1 lets the enumeration go on.
  if (!(fontType & kTrueTypeFont)) return 1;
  auto *node = static_cast<UiFontNode *>(calloc(1, sizeof(UiFontNode)));
  WCHAR face[LF_FACESIZE + 1] = {};
  memcpy(face, lf->lfFaceName, sizeof lf->lfFaceName);
  if (node) {
    node->name = uiComDupString(face);
    node->logFont = static_cast<LOGFONTW *>(malloc(sizeof(LOGFONTW)));
    if (node->logFont) memcpy(node->logFont, lf, sizeof(LOGFONTW));
  }
  // Either everything for the node was allocated or all of it is given back. A full 16-bit counter
  // counts as a failure too, as one more font would wrap it to 0. Returning 0 ends the
  // enumeration.
  if (!node || !node->name || !node->logFont || c->info->ttCount == 0xFFFF) {
    if (node) {
      free(node->name);
      free(node->logFont);
      free(node);
    }
    c->failed = true;
    return 0;
  }
  *c->tail = node;
  c->tail = &node->next;
  ++c->info->ttCount;
  return 1;
}

// Collects TrueType families from the screen and font names from the model. It is all or nothing:
// a failure at any step frees what was gathered and gives null. The caller releases the result
// with uiCom_FreeStampFontInfo.
UiStampFontInfo *uiCom_GetStampFontInfo(PFINFO model) {
  if (!model) return nullptr;
  auto *info = static_cast<UiStampFontInfo *>(calloc(1, sizeof(UiStampFontInfo)));
  if (!info) return nullptr;
  FontCollect c{info, &info->tt, false};
  if (!g_screenFonts(uiCom_EnumFontInfoProc, &c) || c.failed) {
    uiCom_FreeStampFontInfo(info);
    return nullptr;
  }
  WORD n = ddd_GetNumOfData(model->main, DDD_FONT);
  if (n) {
    // Room for one name per font record is the most that can be needed, since repeated names are
    // dropped. With no device fonts the array stays null.
    info->dev = static_cast<WCHAR(*)[33]>(calloc(n, sizeof *info->dev));
    if (!info->dev) {
      uiCom_FreeStampFontInfo(info);
      return nullptr;
    }
  }
  for (WORD i = 1; i <= n; ++i) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, model->main, model->linked, DDD_FONT, i, &rec) != DDD_OK || !rec) {
      uiCom_FreeStampFontInfo(info);
      return nullptr;
    }
    LPCWSTR name = ddd_GetNameFromData(rec);
    WCHAR cut[33] = {};
    // Names are cut to 32 characters so that the 33rd stays 0. Only neighbours are compared below,
    // so equal names have to follow each other in the database to be merged.
    for (size_t k = 0; name && name[k] && k < 32; ++k) cut[k] = name[k];
    // Names repeat for the sizes of one family: each is kept once.
    if (cut[0] && (info->devCount == 0 || std::u16string(info->dev[info->devCount - 1]) != cut))
      memcpy(info->dev[info->devCount++], cut, sizeof cut);
    ddd_Free(&rec, DDD_KIND_ANY);
  }
  return info;
}

// Accepts null and also a partly filled structure, because its memory started zeroed. The link to
// the next node is read before the node is freed.
void uiCom_FreeStampFontInfo(UiStampFontInfo *info) {
  if (!info) return;
  for (UiFontNode *n = info->tt; n;) {
    UiFontNode *next = n->next;
    free(n->name);
    free(n->logFont);
    free(n);
    n = next;
  }
  free(info->dev);
  free(info);
}
