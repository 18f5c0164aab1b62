// Model-file lookups of the page pipeline.
#include "render/ctl/ctlmodel.h"

namespace {

// The settings whose values name the records looked up here.
enum : WORD {
  S_PAPERSIZE = 0x0008,
  S_PAPERSOURCE = 0x000D,
  S_OUTTRAY = 0x010A,
  S_MEDIATYPE = 0x0184,
};

constexpr WORD kPaperUser = 256;    // DMPAPER_USER
constexpr WORD kPaperCustom = 262;  // the model's custom paper

// The model's record for a setting's value: the record the setting's
// option item of that value refers to; a model without the option numbers
// its records by the value itself. Freed when the holder goes.
struct Rec {
  void* p = nullptr;
  Rec(void* ctx, WORD settingId, WORD value, WORD category) {
    auto* f = static_cast<CtlModelFiles*>(ctx);
    if (!f || !f->main || !f->linked) return;
    void* option = nullptr;
    if (ddd_GetDataByIDX(TRUE, f->main, f->linked, DDD_DOCOPTION, settingId, 0, &option) != DDD_OK) {
      if (ddd_GetDataByIDX(TRUE, f->main, f->linked, category, value, 0, &p) != DDD_OK) p = nullptr;
      return;
    }
    void* item = nullptr;
    WORD kind = 0;
    ULONG_PTR wide = value;
    if (ddma_GetItemDataByDEVMODE(TRUE, f->main, f->linked, option, &wide, &kind, &item) == DDD_OK) {
      if (ddma_GetRefDataX(TRUE, f->main, f->linked, item, &kind, &p) != DDD_OK || kind != category) {
        if (p) ddd_Free(&p, DDD_KIND_ANY);
        p = nullptr;
      }
      ddd_Free(&item, DDD_KIND_ANY);
    }
    ddd_Free(&option, DDD_KIND_ANY);
    // An application's own size (DMPAPER_USER) is no choice of the model's:
    // it prints on the model's custom paper, as its output form does.
    if (!p && category == DDD_PAPER && value == kPaperUser &&
        ddd_GetDataByIDX(TRUE, f->main, f->linked, DDD_PAPER, kPaperCustom, 0, &p) != DDD_OK)
      p = nullptr;
  }
  ~Rec() {
    if (p) ddd_Free(&p, DDD_KIND_ANY);
  }
  Rec(const Rec&) = delete;
  Rec& operator=(const Rec&) = delete;
};

int trayArg(void* ctx, WORD tray, BYTE* arg) {
  Rec r(ctx, S_PAPERSOURCE, tray, DDD_INTRAY);
  WORD v = 0;
  if (!r.p || !arg || ddd_GetTrayVRDArg(r.p, &v) != DDD_OK) return -1;
  *arg = static_cast<BYTE>(v);
  return 0;
}

int paperArg(void* ctx, WORD paperId, BYTE* arg, BOOL* fixedSize) {
  Rec r(ctx, S_PAPERSIZE, paperId, DDD_PAPER);
  if (!r.p || !arg || !fixedSize) return -1;
  const DDD_POINT lo = ddd_GetPaperLower(r.p), hi = ddd_GetPaperUpper(r.p);
  *arg = static_cast<BYTE>(ddd_GetPortraitArg(r.p));
  *fixedSize = lo.x == hi.x && lo.y == hi.y;
  return 0;
}

int paperDuplex(void* ctx, WORD paperId, WORD width, WORD height) {
  Rec r(ctx, S_PAPERSIZE, paperId, DDD_PAPER);
  BYTE avail = 0;
  DDD_POINT lo{}, hi{};
  if (!r.p || ddd_GetPaperDuplexAvailability(r.p, &avail, &lo, &hi) != DDD_OK) return -1;
  if (avail == 0) return 0;
  if (avail == 2) return width >= lo.x && width <= hi.x && height >= lo.y && height <= hi.y ? 1 : 0;
  return 1;
}

// Missing data allows duplex; only a stated 0 forbids it.
int trayAllows(void* ctx, WORD settingId, WORD category, WORD tray) {
  if (tray == 0) return 1;
  Rec r(ctx, settingId, tray, category);
  BYTE avail = 1;
  if (!r.p || ddd_GetTrayDuplexAvailability(r.p, &avail) != DDD_OK) return 1;
  return avail != 0;
}
int inTray(void* ctx, WORD tray) { return trayAllows(ctx, S_PAPERSOURCE, DDD_INTRAY, tray); }
int outTray(void* ctx, WORD tray) { return trayAllows(ctx, S_OUTTRAY, DDD_OUTTRAY, tray); }

int media(void* ctx, WORD type) {
  Rec r(ctx, S_MEDIATYPE, type, DDD_PAPERTYPE);
  BYTE avail = 1;
  if (!r.p || ddd_GetPaperTypeDuplexAvailability(r.p, &avail) != DDD_OK) return 1;
  return avail != 0;
}

int feedId(void* ctx, WORD tray, WORD paperId, WORD* feed) {
  Rec r(ctx, S_PAPERSOURCE, tray, DDD_INTRAY);
  Rec paper(ctx, S_PAPERSIZE, paperId, DDD_PAPER);
  if (!r.p || !paper.p || !feed) return -1;
  // The tray lists the model's paper records.
  const WORD record = static_cast<const DDD_HEAD*>(paper.p)->id;
  for (DWORD n = 1; n <= 0xFFFF; ++n) {
    WORD id = 0;
    if (ddd_GetAcceptablePaperID(r.p, static_cast<WORD>(n), &id) != DDD_OK) break;
    if (id != record) continue;
    return ddd_GetAcceptableFeedID(r.p, static_cast<WORD>(n), feed) == DDD_OK ? 0 : -1;
  }
  return -1;
}

int paperRecord(void* ctx, WORD record, PaperInfo* out, BYTE* arg) {
  auto* f = static_cast<CtlModelFiles*>(ctx);
  if (!f || !f->main || !f->linked || !out) return -1;
  void* p = nullptr;
  if (ddd_GetDataByIDX(TRUE, f->main, f->linked, DDD_PAPER, record, 0, &p) != DDD_OK || !p) return -1;
  const DDD_POINT size = ddd_GetPaperLower(p), image = ddd_GetImageableSizeLower(p);
  DDD_POINT lt{}, rb{};
  const bool margins = ddd_GetMarginDefault(p, &lt, &rb) == DDD_OK;
  PaperInfo q{};
  q.paperId = record;
  q.width = size.x;
  q.height = size.y;
  q.printWidth = image.x < size.x ? image.x : size.x;
  q.printHeight = image.y < size.y ? image.y : size.y;
  q.left = static_cast<WORD>((q.width - q.printWidth + 1) / 2);
  q.top = static_cast<WORD>((q.height - q.printHeight + 1) / 2);
  if (margins) {
    q.marginLeft = lt.x;
    q.marginTop = lt.y;
    q.marginRight = rb.x;
    q.marginBottom = rb.y;
  }
  *out = q;
  if (arg) *arg = static_cast<BYTE>(ddd_GetPortraitArg(p));
  ddd_Free(&p, DDD_KIND_ANY);
  return 0;
}

constexpr CtlModel kTable{trayArg, paperArg, paperDuplex, inTray, outTray, media, feedId, paperRecord};

}  // namespace

const CtlModel* ctlmodel_table() { return &kTable; }
