// The stamp preview: the stamp of the settings drawn with the geometry the
// printed stamp uses, on a small picture of the paper.
#include <cstring>
#include <string>

#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/overlay.h"
#include "ui/pages/pages3.h"
#include "ui/pages/stamp.h"

namespace {

// The control's own window procedure is kept in a window property under this name. uiStampPreview
// stores it when the dialog starts, uiStampDraw looks it up for each message and removes it when
// the control goes away.
constexpr char16_t kSavedProc[] = u"OrvuStampPreviewProc";

// A setting that cannot be read gives 0, so callers cannot tell a failed read from a stored zero.
LONG Number(BYTE *dm, BYTE *pd, WORD id) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (ddm_GetValue(id, dm, pd, &type, &size, &v) != DMA_OK) return 0;
  // One- and two-byte values are sign-extended by their stored size: 0xFF in one byte gives -1,
  // 0xFFF6 in two bytes gives -10. A caller that wants an unsigned byte has to cast the result
  // back.
  return size == 1 ? LONG(static_cast<signed char>(v)) : size == 2 ? LONG(SHORT(v)) : LONG(v);
}

std::u16string Text(BYTE *dm, BYTE *pd, WORD id) {
  // A null result becomes an empty string, so callers test for empty instead of null.
  auto s = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(dm, pd, id, DDM_TYPE_STRING));
  return s ? s : u"";
}

void DrawPaper(HDC dc, const RECT &paper, bool portrait) {
  HMODULE module = resource_get_hInstance_forBitmap();
  HBITMAP bmp = nullptr;
  if (bmp_LoadBitmap(module, nullptr, portrait ? 530 : 529, nullptr, &bmp) == BMP_OK && bmp) {
    // The picture starts two pixels left of and above the paper rectangle that uiStampDraw
    // computes: 40,5 against 42,7 in portrait, with both pairs swapped in landscape. A change to
    // one position must be made to the other.
    LayerEntry layers[2] = {{bmp, portrait ? 40 : 5, portrait ? 5 : 40}, {nullptr, 0, 0}};
    RECT all{0, 0, paper.right + 10, paper.bottom + 10};
    bmp_DrawLayerOnSpecifiedDC(dc, &all, layers, nullptr, TRUE, TRUE, GetSysColor(COLOR_BTNFACE), TRUE);
    DeleteObject(bmp);
    return;
  }
  // Without the picture the paper is a white sheet with its edge.
  const POINT edge[4] = {{paper.left, paper.top}, {paper.right - 1, paper.top}, {paper.right - 1, paper.bottom - 1},
                         {paper.left, paper.bottom - 1}};
  // Stock objects need no deletion, but the old pen and brush go back in, because the DC stays in
  // use after this.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Polygon(dc, edge, 4);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// The stamp over a paper area of w by h at the DC's origin; false when a
// setting or a GDI step fails.
bool DrawStampOn(HDC dc, HWND dialog, BYTE *dm, BYTE *pd, LONG paperW, LONG paperH) {
  const RECT paper{0, 0, paperW, paperH};
  std::u16string name = Text(dm, pd, 0x0129), text = Text(dm, pd, 0x012B);
  // With no stamp name or no text there is nothing to draw. That counts as success, so the bare
  // paper still reaches the screen.
  if (name.empty() || text.empty()) return true;
  UiData *ui = uiGetUiData(dialog);
  int kind = 0;
  BYTE charSet = 0, pitch = 0;
  const LOGFONTW *face = ui ? uiCom_GetLogFont(dialog, ui, 0x0131, &kind, &charSet, &pitch) : nullptr;
  LOGFONTW fallback{};
  std::u16string faceName = Text(dm, pd, 0x0131);
  memcpy(fallback.lfFaceName, faceName.c_str(), std::min<size_t>(faceName.size(), LF_FACESIZE - 1) * sizeof(WCHAR));
  if (!face) face = &fallback;
  LONG resolution = Number(dm, pd, 0x0014);
  if (resolution <= 0) resolution = 600;
  COLORREF rgb = COLORREF(ctl_GetDDMValue(dm, pd, 0x012D, DDM_TYPE_DWORD)) & 0xFFFFFF;
  PALETTEENTRY entries[16];
  COLORREF textColor = 0;
  BOOL gray = ui && uiCom_IsUiGray(dm, ui->model) == 1;
  uiStamp_GetColorPalette(rgb, Number(dm, pd, 0x0507) != 0, gray, entries, &textColor);
  textColor &= 0xFFFFFF;  // the memory bitmap has no palette
  const LONG angle = Number(dm, pd, 0x0137);
  LOGFONTW lf{};
  StampPen pen{};
  // The angle goes in here as stored, while the layout further down takes a tenth of it, so a
  // stored 450 is laid out as 45.
  if (!uiStamp_GetLogFontAndLogPen(face, resolution, Number(dm, pd, 0x0132), Number(dm, pd, 0x013F), angle,
                                   Number(dm, pd, 0x0133), BYTE(Number(dm, pd, 0x0134)), textColor, &lf, &pen))
    return false;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return false;
  const int frame = int(Number(dm, pd, 0x012E));
  const bool framed = frame == 1 || frame == 2;
  // Frame kinds other than 1 and 2 get no pen, and the loop then draws the text alone.
  HPEN hpen = framed ? CreatePen(PS_SOLID, int(pen.width), textColor) : nullptr;
  // The state is saved before the font, pen and brush are selected, so one RestoreDC takes them
  // all out again.
  int saved = SaveDC(dc);
  HGDIOBJ oldFont = SelectObject(dc, font);
  bool ok = false;
  // The block runs once. A failing step breaks out of it with ok still false, and the clean-up
  // below runs on both outcomes.
  do {
    float w = 0, h = 0;
    if (!orvu::ui::GetTextBBoxSize(dc, text.c_str(), lf.lfItalic, &w, &h)) break;
    SIZE box{};
    POINT offset{};
    if (!uiStamp_GetFrameBBox(LONG(w), LONG(h), pen.width, WORD(frame), &box, &offset)) break;
    // A non-zero 0x0508 overrides the stored position code with 0.
    WORD code = Number(dm, pd, 0x0508) ? 0 : WORD(Number(dm, pd, 0x012F));
    orvu::ui::WmlMatrix m;
    int count = orvu::ui::wml_create_wmc(float(paper.right - paper.left), float(paper.bottom - paper.top),
                                         float(box.cx), float(box.cy), int16_t(angle / 10), frame, code, &m);
    // A negative count is a failure. A count of 0 skips the loop and still ends as success.
    if (count < 0) break;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColor);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    if (hpen) {
      SelectObject(dc, hpen);
      SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    }
    const orvu::ui::WmlPoint textAt{float(offset.x), float(offset.y)};
    int i = 0;
    // Text and frame are placed through the same matrix, position by position. If a step fails
    // midway, i stays below count and the whole drawing is reported as failed.
    for (; i < count; ++i) {
      orvu::ui::WmlPoint at;
      if (orvu::ui::wml_transPos(&m, &textAt, i, &at) != 0) break;
      TextOutW(dc, paper.left + int(at.x), paper.top + int(at.y), text.c_str(), int(text.size()));
      if (framed) {
        POINT pts[4] = {};
        if (orvu::ui::GetFramePoint(&m, frame, orvu::ui::WmlPoint{0, 0}, float(box.cx), float(box.cy),
                                    int(pen.width), i, pts) != 1)
          break;
        // The corners are relative to the paper and are moved to its place in the DC. With the
        // paper at the origin, as here, the shift is zero.
        for (POINT &p : pts) p = {p.x + paper.left, p.y + paper.top};
        orvu::ui::DrawFrame(dc, frame, pts);
      }
    }
    ok = i == count;
  } while (false);
  SelectObject(dc, oldFont);
  // The pen must be out of the DC before it is deleted below, and this call takes it out.
  RestoreDC(dc, saved);
  if (hpen) DeleteObject(hpen);
  DeleteObject(font);
  return ok;
}

// The drawing is clipped to the paper area: it is made on a bitmap of that size.
bool DrawStamp(HDC dc, HWND dialog, BYTE *dm, BYTE *pd, const RECT &paper) {
  const LONG w = paper.right - paper.left, h = paper.bottom - paper.top;
  HDC area = CreateCompatibleDC(dc);
  // The bitmap is made compatible with dc, not with the new memory DC, which starts with a
  // monochrome bitmap and would lose the colours.
  HBITMAP bmp = area ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  bool ok = false;
  if (bmp) {
    HGDIOBJ old = SelectObject(area, bmp);
    // The paper already drawn is copied in first, because the stamp text has a transparent
    // background and must fall on it.
    BitBlt(area, 0, 0, w, h, dc, paper.left, paper.top, SRCCOPY);
    ok = DrawStampOn(area, dialog, dm, pd, w, h) && BitBlt(dc, paper.left, paper.top, w, h, area, 0, 0, SRCCOPY);
    SelectObject(area, old);
    DeleteObject(bmp);
  }
  if (area) DeleteDC(area);
  return ok;
}

}  // namespace

LRESULT CALLBACK uiStampDraw(HWND control, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto saved = reinterpret_cast<WNDPROC>(GetPropW(control, kSavedProc));
  if (msg == WM_PAINT) {
    HWND dialog = GetParent(control);
    BYTE *dm = nullptr, *pd = nullptr;
    PAINTSTRUCT ps{};
    // BeginPaint and EndPaint run even when nothing can be drawn. Without them the area would stay
    // invalid and WM_PAINT would keep coming.
    HDC target = BeginPaint(control, &ps);
    RECT client{};
    GetClientRect(control, &client);
    HDC mem = target ? CreateCompatibleDC(target) : nullptr;
    HBITMAP bmp = mem ? CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
    if (bmp && uiGetDdmPrtDataByHDlg(dialog, &dm, &pd) && dm) {
      HGDIOBJ old = SelectObject(mem, bmp);
      FillRect(mem, &client, GetSysColorBrush(COLOR_BTNFACE));
      const bool portrait = Number(dm, pd, 0x0007) == 1;
      // The paper is 106 by 151 pixels, near the proportions of A4, and landscape swaps both the
      // sides and the margins.
      const RECT paper = portrait ? RECT{42, 7, 42 + 106, 7 + 151} : RECT{7, 42, 7 + 151, 42 + 106};
      DrawPaper(mem, paper, portrait);
      // The picture is built off screen and copied once, which avoids flicker. If the stamp fails,
      // nothing is copied to the control.
      if (DrawStamp(mem, dialog, dm, pd, paper))
        BitBlt(target, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    EndPaint(control, &ps);
    return 0;
  }
  // The saved procedure was read before this removal, so the last message still reaches it.
  if (msg == WM_NCDESTROY) RemovePropW(control, kSavedProc);
  return saved ? CallWindowProcW(saved, control, msg, wParam, lParam) : DefWindowProcW(control, msg, wParam, lParam);
}

int uiStampPreview(MsgInfo *ctx, UINT msg, WPARAM, LPARAM lParam, const UiIdTbl *row, const void *) {
  HWND control = ctx ? uiKindControl(ctx, row) : nullptr;
  if (!control) return 0;
  // The property also marks the control as subclassed. A second pass would save uiStampDraw as its
  // own predecessor, and it would then call itself without end.
  if (msg == WM_INITDIALOG && !GetPropW(control, kSavedProc)) {
    WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
    // The property is set before the procedure is swapped, so uiStampDraw finds it from its first
    // message on.
    SetPropW(control, kSavedProc, reinterpret_cast<HANDLE>(own));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&uiStampDraw));
  } else if (msg == UIM_UPDATEDISPLAY || uiKindNotifyCode(msg, lParam) == UINT(PSN_SETACTIVE)) {
    // No background erase is asked for, because the paint covers the whole client area.
    InvalidateRect(control, nullptr, FALSE);
  }
  return 0;
}
