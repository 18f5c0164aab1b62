// The stage tables a job can run with.
#include "spool/spoolctx.h"

namespace {

constexpr XLStageOps kNeutral{};

}  // namespace

const XLStageOps* XLStages_Neutral(void) { return &kNeutral; }

// The colour stages take this place once they are linked in.
const XLStageOps* XLStages_Default(void) { return &kNeutral; }
