// The layout picture's tool tips: one tool over each small icon of the
// layout preview (orientation, collation, added paper, image merge, mixed
// sizes, folding) saying what it stands for.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/kinds/kinds.h"
#include "ui/pages/layout.h"
#include "ui/pages/pages3.h"
#include "ui/traydisp.h"
#include "win/commctrl.h"

namespace {

// Holds one text and one tool rectangle for each of the six small icons and keeps both in step
// with the layout settings. uiBitmap_withToolTip is the entry: WM_INITDIALOG makes the text block
// and registers the tools, and page activation or a display update reads the settings again,
// rebuilds the texts and moves the tools. The block and the tool tip windows are kept in the UI
// data's fw record, so an update does nothing until the set-up has run. Messages go on to uiBitmap
// afterwards, whose result is returned.
constexpr int kIcons = 6;
constexpr UINT_PTR kFirstTool = 7000;
constexpr DWORD kTextChars = 256;
constexpr UINT kSubclass = TTF_SUBCLASS;

struct LayoutToolTip {
  struct {
    DWORD shown;
    WCHAR text[kTextChars];
  } icon[kIcons];
};

std::u16string Str(UINT id) {
  WCHAR buf[kTextChars] = {};
  return LoadStringW(resource_get_hInstance(), id, buf, int(kTextChars)) > 0 ? std::u16string(buf) : std::u16string();
}

// "name: choice" of a setting's item whose value is v; false when none has it.
bool Part(MsgInfo *ctx, WORD id, DWORD v, std::u16string *out) {
  // Values are compared as DWORD, and items without a value or a name are passed over. On false,
  // *out keeps its earlier content, so the caller must look at the result first.
  SELECT_ITEM_INFO *si = uiAdcDsp_SelInfo(ctx, id);
  if (!si) return false;
  for (LONG i = 0; i < cdmGetSelectItemNum(si); ++i) {
    SELECT_ITEM_DATA *d = cdmGetSelectItemData(si, i);
    if (!d || !d->hasValue || DWORD(d->value) != v || !d->name) continue;
    std::u16string choice = d->name;
    // The choice's name is cut at its first carriage return, so only its first line reaches the
    // tip.
    size_t cr = choice.find(u'\r');
    if (cr != std::u16string::npos) choice.resize(cr);
    LPCWSTR name = cdmGetSelectFuncName(si);
    *out = std::u16string(name ? name : u"") + Str(5314) + choice;
    return true;
  }
  return false;
}

struct Builder {
  std::u16string text;
  void Add(const std::u16string &part) {
    if (!text.empty()) text += Str(5315);
    text += part;
  }
};

std::u16string StampName(MsgInfo *ctx) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // A failed read, another value type or a null pointer gives an empty name, which BuildTexts
  // takes as no stamp.
  if (ddm_GetValue(0x0129, ctx->devmode, ctx->printerData, &type, &size, &cell) != DMA_OK || type != DDM_TYPE_STRING)
    return {};
  LPCWSTR s = reinterpret_cast<LPCWSTR>(cell);
  return s ? std::u16string(s) : std::u16string();
}

// The six texts; a part without a matching choice empties its icon's text
// and leaves the icons after it as they were.
void BuildTexts(MsgInfo *ctx, const LayoutOption &o, bool fax, LayoutToolTip *t) {
  for (int i = 0; i < kIcons; ++i) {
    Builder b;
    std::u16string p;
    bool ok = true;
    // After one failed part the later ones of the same icon are skipped, so no half-built text is
    // stored.
    auto add = [&](WORD id, DWORD v) {
      if (!ok) return;
      if (Part(ctx, id, v, &p)) b.Add(p);
      else ok = false;
    };
    switch (i) {
      case 0:
        add(7, o.orientation);
        if (o.rotation) add(437, o.rotation);
        break;
      case 1:
        if (!fax) add(18, o.collate);
        break;
      case 2:
        if (o.addedPaper) add(1313, 1);
        if (o.banner) add(332, o.banner);
        if (o.value01CA == 1) add(458, 1);
        break;
      case 3: {
        std::u16string stamp = StampName(ctx);
        if (!stamp.empty()) b.Add(Str(481) + Str(5314) + stamp);
        if (o.headerFooter) b.Add(Str(5122) + Str(5314) + Str(5316));
        if (o.value0153 == 1) add(339, 1);
        break;
      }
      case 4:
        if (o.staple == 9 || o.staple == 10) add(320, o.staple);
        if (o.punch == 5) add(341, o.punch);
        if (o.mixedSizes) add(1330, 1);
        break;
      default:
        if (o.foldKind) add(448, o.foldKind);
    }
    if (!ok) {
      t->icon[i].shown = 0;
      t->icon[i].text[0] = 0;
      return;
    }
    // copy writes no terminator, so the length is held to 255 and the zero is written behind it.
    size_t n = std::min<size_t>(b.text.size(), kTextChars - 1);
    b.text.copy(t->icon[i].text, n);
    t->icon[i].text[n] = 0;
    t->icon[i].shown = n ? 1 : 0;
  }
}

HWND TipsOf(MsgInfo *ctx, UiData *ui, bool make) {
  // The reference lets a newly made window land straight in the slot for this window kind, so a
  // later call finds it instead of making another.
  HWND &tips = ctx->windowKind == 1 ? ui->fw->toolTipRoot : ui->fw->toolTipChild;
  if (!tips && make) tips = uiTltp_InitToolTip(ctx->window, kTextChars);
  return tips;
}

void Update(MsgInfo *ctx, UiData *ui, HWND control) {
  auto *t = static_cast<LayoutToolTip *>(ui->fw->layoutToolTip);
  HWND tips = TipsOf(ctx, ui, false);
  LayoutOption o;
  if (!t || !tips || bmp_GetLayoutOption(ctx->devmode, ctx->window, &o) != 0) return;
  BuildTexts(ctx, o, uiCom_IsFaxDriver(ui) != 0, t);
  RECT c{};
  GetWindowRect(control, &c);
  // The tools belong to the dialog, so both corners of the control's rectangle are converted from
  // screen to dialog coordinates.
  MapWindowPoints(nullptr, ctx->window, reinterpret_cast<POINT *>(&c), 2);
  for (int i = 0; i < kIcons; ++i) {
    // A hidden icon's tool stays registered but gets an empty rectangle, so the mouse cannot hit
    // it.
    RECT r{0, 0, 0, 0};
    if (t->icon[i].shown) {
      // Four icons go down the first column and the rest into the second: icon 5 has column 1 and
      // row 1, so it starts 36 pixels right of the control's corner and 32 below it.
      LONG x = c.left + 2 + 34 * (i / 4), y = c.top + 32 * (i % 4);
      r = {x, y, x + 32, y + 32};
    }
    uiTltp_NewToolRect(tips, ctx->window, kFirstTool + UINT_PTR(i), &r);
    uiTltp_UpdateText(tips, kSubclass, ctx->window, kFirstTool + UINT_PTR(i), t->icon[i].text);
  }
}

void SetUp(MsgInfo *ctx, UiData *ui) {
  if (!ui->fw->layoutToolTip) ui->fw->layoutToolTip = calloc(1, sizeof(LayoutToolTip));
  auto *t = static_cast<LayoutToolTip *>(ui->fw->layoutToolTip);
  HWND tips = t ? TipsOf(ctx, ui, true) : nullptr;
  if (!tips) return;
  for (int i = 0; i < kIcons; ++i)
    uiTltp_AddTool(tips, kSubclass, ctx->window, kFirstTool + UINT_PTR(i), t->icon[i].text);
}

}  // namespace

int uiBitmap_withToolTip(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row,
                         const void *param) {
  HWND control = ctx && row ? GetDlgItem(ctx->window, int(row->controlId)) : nullptr;
  UiData *ui = control ? uiGetUiData(ctx->window) : nullptr;
  if (ui && ui->fw) {
    const NMHDR *n = msg == WM_NOTIFY ? reinterpret_cast<const NMHDR *>(lParam) : nullptr;
    if (msg == WM_INITDIALOG) SetUp(ctx, ui);
    else if ((n && n->code == UINT(PSN_SETACTIVE)) || msg == UIM_UPDATEDISPLAY) Update(ctx, ui, control);
  }
  return uiBitmap(ctx, msg, wParam, lParam, row, param);
}
