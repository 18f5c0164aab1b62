// The pipeline's model-file lookups over the printer's open model file and
// its linked file: hand ctlmodel_table() to CtlJob.model with a CtlModelFiles
// as CtlJob.modelCtx.
#pragma once

#include "include/ddd.h"
#include "render/ctl/ctljob.h"

struct CtlModelFiles {
  DDDFILE* main;
  DDDFILE* linked;
};

const CtlModel* ctlmodel_table();
