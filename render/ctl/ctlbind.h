// The control-record layer and the page pipeline in the renderer's layer
// table (render/rops.h). The renderer registers them at load; a test that
// empties the table registers them again with this.
#pragma once

void ctl_RegisterOps(void);
