// The spool side's document monitor: registers a PostScript job with the
// maker's document-monitor client at the begin-stream event and starts it
// at the end-stream event, when holding is disabled for the printer.
#pragma once

#include "builtins.h"
#include "override.h"
#include "pxdm.h"

namespace kvps {

class SpoolDocumentMonitor : public DocumentMonitor {
 public:
  explicit SpoolDocumentMonitor(const OptionOverrides *overrides) : overrides_(overrides) { Reset(); }
  ~SpoolDocumentMonitor() override;
  HRESULT OnBeginStream() override;
  HRESULT OnEndStream() override;

  // The record as it was handed over (tests).
  const ZDM_DATA &header() const { return record_.header; }
  const ZDM_DEST &destination() const { return record_.dest; }

 private:
  void Release();
  void Reset();

  struct Record {
    ZDM_DATA header;
    ZDM_DEST dest;
  };
  const OptionOverrides *overrides_;
  HZDM client_ = nullptr;
  Record record_;
  char clientId[PXDM_ID_BYTES];
  bool handedOver_ = false;
  uint16_t startTime_ = 0;
};

}  // namespace kvps
