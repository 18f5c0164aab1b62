// The job-control header in front of a PostScript job and the trailer
// behind it, in the dialect that "OEMSupportJCL" selects: 1 the "@"
// dialect, 2 PJL, 3 PJL with the "@" attributes in JOBATTR lines.
#pragma once

#include "builtins.h"
#include "jobinfo.h"
#include "override.h"

namespace kvps {

enum JobType { kJobNormal = 0, kJobSecure = 1, kJobProof = 2, kJobDelayed = 3 };

class JclWriter {
 public:
  JclWriter(const DEVMODEW *dm, DWORD dmAvail, const PdValue *pd, JobInfoTable *table,
            const OptionOverrides *overrides, HANDLE printer);

  bool WriteHeader(ByteBuffer *out);
  bool WriteTrailer(ByteBuffer *out);
  int JobTypeOf();
  int dialect() const { return dialect_; }

 private:
  void PjlSet(ByteBuffer *out, const char *name, const char *value, bool quoted);
  void AtAttribute(ByteBuffer *out, const char *name, const char *value);
  void Body(ByteBuffer *out);

  const DEVMODEW *dm_;
  const BYTE *private_;
  const PdValue *pd_;
  JobInfoTable *table_;
  HANDLE printer_;
  int dialect_;
  OwnerCheckRow rows_[kOwnerCheckRows];
  OverrideDmValue value_;
};

// Seconds from now to the next hour:minute of a 16-bit start time (hour in
// the high byte), today or tomorrow; and that moment as local time.
ULONGLONG SecondsUntil(uint16_t start, SYSTEMTIME *when);

// The spool side's JclHandler: header at the post-begin-stream event,
// trailer at the system end-stream event.
class SplJclHandler : public JclHandler {
 public:
  explicit SplJclHandler(const OptionOverrides *overrides) : overrides_(overrides) {}
  HRESULT OnPostBeginStream() override;
  HRESULT OnSystemEndStream() override;
  bool headerWritten() const { return headerWritten_; }

 private:
  const OptionOverrides *overrides_;
  bool headerWritten_ = false;
};

}  // namespace kvps
