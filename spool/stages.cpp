// The stage tables a job can run with.
#include "spool/color.h"
#include "spool/spoolctx.h"

namespace {

constexpr XLStageOps kNeutral{};

}  // namespace

const XLStageOps* XLStages_Neutral(void) { return &kNeutral; }

const XLStageOps* XLStages_Default(void) { return XLStages_Color(); }
