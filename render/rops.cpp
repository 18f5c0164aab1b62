// The table the renderer's layers plug into.
#include "render/rops.h"

RenderOps g_renderOps = {};

void render_RegisterOps(const RenderOps *ops) {
  if (!ops) return;
#define RENDER_OP_TAKE(name, stub, params, args) \
  if (ops->name) g_renderOps.name = ops->name;
  RENDER_OPS(RENDER_OP_TAKE)
#undef RENDER_OP_TAKE
}

void render_ClearOps(void) { g_renderOps = RenderOps{}; }
