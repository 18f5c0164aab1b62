/*
 * Registers a print job with the document-monitor client when the stream begins and starts it when
 * the stream ends. OnBeginStream opens the client, gets the job and client ids, fills the record
 * from the job's texts and settings and hands it over. OnEndStream runs the client only if that
 * hand-over succeeded, then closes it. client_, record_ and handedOver_ carry the state from one
 * event to the other.
 */
#include "docmon.h"

#include <cstdio>
#include <cstring>

#include "jcl.h"

namespace kvps {

namespace {
// Copies at most the field's size; a text that fills it stays unterminated.
void CopyField(char *field, size_t size, const char *text) {
  std::memset(field, 0, size);
  size_t n = strnlen(text, size);
  std::memcpy(field, text, n);
}

// FILETIME counts 100 ns steps from 1601: dividing by 10,000,000 gives seconds, and 11644473600 is
// the number of seconds from 1601 to 1970.
DWORD NowUnix() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULONGLONG t = ULONGLONG(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
  return DWORD(t / 10000000ULL - 11644473600ULL);
}
}  // namespace

SpoolDocumentMonitor::~SpoolDocumentMonitor() { Release(); }

void SpoolDocumentMonitor::Reset() {
  std::memset(&record_, 0, sizeof record_);
  std::memset(clientId, 0, sizeof clientId);
  handedOver_ = false;
}

void SpoolDocumentMonitor::Release() {
  if (client_) UnInitializeDocMon(client_);
  client_ = nullptr;
}

HRESULT SpoolDocumentMonitor::OnBeginStream() {
  PdValue pd = Printer();
  OverrideDmValue value(&pd, GetPrivateDevmode(), overrides_);
  // A second begin event without an end event must neither leak the earlier client nor reuse its
  // record.
  if (client_) {
    Release();
    Reset();
  }
  client_ = InitializeDocMon(0);
  if (!client_) return S_OK;
  // Without both ids nothing is handed over, and S_OK keeps this from counting as a failed event.
  if (!CreateJobId(client_, record_.dest.jobId) || !CreateClientId(client_, clientId)) {
    Release();
    Reset();
    return S_OK;
  }
  ZDM_DATA &h = record_.header;
  ZDM_DEST &d = record_.dest;
  h.headerSize = sizeof(ZDM_DATA);
  h.count = 1;
  h.recordKind = 3;
  h.version = 11;
  CopyField(h.port, sizeof h.port, jobInfo_->GetText(kPortName));
  CopyField(h.printer, sizeof h.printer, jobInfo_->GetText(kPrinterName));
  CopyField(h.user, sizeof h.user, jobInfo_->GetText(kUserName));
  d.size = sizeof(ZDM_DEST);
  CopyField(d.port, sizeof d.port, jobInfo_->GetText(kPortName));
  CopyField(d.document, sizeof d.document, jobInfo_->GetText(kDocumentName));
  CopyField(d.destination, sizeof d.destination, jobInfo_->GetText(kEscapeText));
  char key[128];
  // The ids are fixed-size byte fields, so the extra zero byte ends them for %s.
  char job[PXDM_ID_BYTES + 1] = {}, client[PXDM_ID_BYTES + 1] = {};
  std::memcpy(job, d.jobId, PXDM_ID_BYTES);
  std::memcpy(client, clientId, PXDM_ID_BYTES);
  int n = std::snprintf(key, sizeof key, "%s.%s", client, job);
  if (n > 0 && size_t(n) < sizeof key) jobInfo_->SetTextA(kDocMonJobKey, key);

  char type[64] = {};
  DWORD kind = 0;
  if (value.Get("$JobType", kPsKeyword, type, sizeof type)) {
    if (std::strcmp(type, "Secure") == 0) kind = 3;
    else if (std::strcmp(type, "Proof") == 0) kind = 4;
    else if (std::strcmp(type, "Delay") == 0) kind = 5;
  }
  d.kind = kind;
  uint32_t staple = 0;
  d.value = value.Get("$StapleNotificationForDocMon", kPsFlag, &staple, sizeof staple) && staple ? 1 : 0;
  uint32_t start = 0;
  if (value.Get("$StartPrintTime", kPsU32, &start, sizeof start)) startTime_ = uint16_t(start);
  d.submitTime = NowUnix();
  if (kind == 5) d.delay = DWORD(SecondsUntil(startTime_, nullptr));
  // The record goes over as one block: the destination follows the header.
  h.firstOffset = sizeof(ZDM_DATA);
  handedOver_ = SetZdmDataEx(client_, &record_.header) != 0;
  return S_OK;
}

HRESULT SpoolDocumentMonitor::OnEndStream() {
  // ExecDocMon needs the open handle, so it comes before Release, which clears client_.
  if (handedOver_ && client_) ExecDocMon(client_);
  Release();
  Reset();
  return S_OK;
}

}  // namespace kvps
