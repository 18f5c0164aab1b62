// Model-file lookups of the page pipeline.
#include "render/ctl/ctlmodel.h"

namespace {

// A record by category and ID, freed when the holder goes.
struct Rec {
  void* p = nullptr;
  Rec(void* ctx, WORD category, WORD id) {
    auto* f = static_cast<CtlModelFiles*>(ctx);
    if (!f || !f->main || ddd_GetDataByIDX(TRUE, f->main, f->linked, category, id, 0, &p) != DDD_OK) p = nullptr;
  }
  ~Rec() {
    if (p) ddd_Free(&p, DDD_KIND_ANY);
  }
  Rec(const Rec&) = delete;
  Rec& operator=(const Rec&) = delete;
};

int trayArg(void* ctx, WORD tray, BYTE* arg) {
  Rec r(ctx, DDD_INTRAY, tray);
  WORD v = 0;
  if (!r.p || !arg || ddd_GetTrayVRDArg(r.p, &v) != DDD_OK) return -1;
  *arg = static_cast<BYTE>(v);
  return 0;
}

int paperArg(void* ctx, WORD paperId, BYTE* arg, BOOL* fixedSize) {
  Rec r(ctx, DDD_PAPER, paperId);
  if (!r.p || !arg || !fixedSize) return -1;
  const DDD_POINT lo = ddd_GetPaperLower(r.p), hi = ddd_GetPaperUpper(r.p);
  *arg = static_cast<BYTE>(ddd_GetPortraitArg(r.p));
  *fixedSize = lo.x == hi.x && lo.y == hi.y;
  return 0;
}

int paperDuplex(void* ctx, WORD paperId, WORD width, WORD height) {
  Rec r(ctx, DDD_PAPER, paperId);
  BYTE avail = 0;
  DDD_POINT lo{}, hi{};
  if (!r.p || ddd_GetPaperDuplexAvailability(r.p, &avail, &lo, &hi) != DDD_OK) return -1;
  if (avail == 0) return 0;
  if (avail == 2) return width >= lo.x && width <= hi.x && height >= lo.y && height <= hi.y ? 1 : 0;
  return 1;
}

// Missing data allows duplex; only a stated 0 forbids it.
int trayAllows(void* ctx, WORD category, WORD tray) {
  if (tray == 0) return 1;
  Rec r(ctx, category, tray);
  BYTE avail = 1;
  if (!r.p || ddd_GetTrayDuplexAvailability(r.p, &avail) != DDD_OK) return 1;
  return avail != 0;
}
int inTray(void* ctx, WORD tray) { return trayAllows(ctx, DDD_INTRAY, tray); }
int outTray(void* ctx, WORD tray) { return trayAllows(ctx, DDD_OUTTRAY, tray); }

int media(void* ctx, WORD type) {
  Rec r(ctx, DDD_PAPERTYPE, type);
  BYTE avail = 1;
  if (!r.p || ddd_GetPaperTypeDuplexAvailability(r.p, &avail) != DDD_OK) return 1;
  return avail != 0;
}

int feedId(void* ctx, WORD tray, WORD paperId, WORD* feed) {
  Rec r(ctx, DDD_INTRAY, tray);
  if (!r.p || !feed) return -1;
  for (DWORD n = 1; n <= 0xFFFF; ++n) {
    WORD id = 0;
    if (ddd_GetAcceptablePaperID(r.p, static_cast<WORD>(n), &id) != DDD_OK) break;
    if (id != paperId) continue;
    return ddd_GetAcceptableFeedID(r.p, static_cast<WORD>(n), feed) == DDD_OK ? 0 : -1;
  }
  return -1;
}

constexpr CtlModel kTable{trayArg, paperArg, paperDuplex, inTray, outTray, media, feedId};

}  // namespace

const CtlModel* ctlmodel_table() { return &kTable; }
