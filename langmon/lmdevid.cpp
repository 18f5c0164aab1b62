// Reading the IEEE 1284 device ID and telling a supported model from any
// other printer. The status block that the ID carries is applied by the
// status-block code; this file only classifies.
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

bool KeyIs(const BYTE *p, size_t n, const char *key) {
  size_t k = strlen(key);
  if (n != k) return false;
  for (size_t i = 0; i < k; ++i) {
    BYTE c = p[i];
    if (c >= 'a' && c <= 'z') c = BYTE(c - 32);
    if (c != BYTE(key[i])) return false;
  }
  return true;
}

}  // namespace

uint64_t LmParseDeviceId(const BYTE *id, size_t n, char *mdl, size_t mdlSize) {
  if (mdl && mdlSize) mdl[0] = 0;
  if (!id || n < 2) return 0;
  // The first two bytes give the length of the whole ID, big-endian.
  size_t stated = size_t(id[0]) << 8 | id[1];
  if (stated < 2) return 0;
  size_t end = stated < n ? stated : n;
  size_t i = 2;
  while (i < end) {
    size_t colon = i;
    while (colon < end && id[colon] != ':' && id[colon] != ';') ++colon;
    if (colon >= end) break;
    if (id[colon] == ';') {
      i = colon + 1;
      continue;
    }
    size_t semi = colon + 1;
    while (semi < end && id[semi] != ';') ++semi;
    if (KeyIs(id + i, colon - i, "MDL") || KeyIs(id + i, colon - i, "MODEL")) {
      const BYTE *v = id + colon + 1;
      size_t vl = semi - colon - 1;
      if (mdl && mdlSize) {
        size_t c = vl < mdlSize - 1 ? vl : mdlSize - 1;
        memcpy(mdl, v, c);
        mdl[c] = 0;
      }
      return LmModelClassOf(reinterpret_cast<const char *>(v), vl);
    }
    i = semi + 1;
  }
  return 0;
}

namespace {

// The printer stopped answering: the status managers see it offline. The
// queued jobs stay with the spooler, which sends them again once the
// printer answers; a silent cable is no reason to delete a user's job.
void EnterSilentState(LmPortContext *c) {
  DWORD w[3] = {0, 0, 0};
  LmReadPrinterStatus(c, w);
  LmSetPrinterStatusWords(c, 0, 0x100, w[2] & 0x8);
  LmRefreshErrorValues(c, TRUE);
  LmRefreshDisplayValues(c, TRUE);
  DWORD now[3] = {0, 0x100, w[2] & 0x8};
  // The list changes under the port lock when a job brings another printer.
  EnterCriticalSection(&c->portLock);
  for (LmPrinterNode *n = c->printerNodes; n; n = n->next) LmPushPrinterStatus(c, n, now);
  LeaveCriticalSection(&c->portLock);
}

}  // namespace

BOOL LmQueryDeviceId(LmPortContext *c) {
  if (!(c->portKind & PK_BIDI)) return TRUE;
  BYTE id[2048];
  DWORD got = 0;
  BOOL ok = FALSE;
  int attempts = (c->resetRequested || (c->jobFlags & JF_ACTIVE)) ? 3 : 1;
  c->resetRequested = FALSE;
  for (int i = 0; i < attempts; ++i) {
    if (i) Sleep(1000);
    got = 0;
    ok = LmPortIoctl(c, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(id),
                     sizeof id - 1, &got);
    if (ok && c->ecpSkipped) {
      c->ecpSkipped = FALSE;
      return TRUE;
    }
    if (ok && got >= 2) break;
  }
  if (!ok || got < 2) {
    EnterCriticalSection(&c->portLock);
    bool wasSilent = c->jobFlags & JF_DEVICE_SILENT;
    c->jobFlags |= JF_DEVICE_SILENT;
    c->jobFlags &= ~JF_MODEL;
    if (!(c->jobFlags & JF_ACTIVE)) c->portMode = 0;
    if (!wasSilent || !c->silentSince) c->silentSince = GetTickCount() | 1;
    LeaveCriticalSection(&c->portLock);
    if (!wasSilent) EnterSilentState(c);
    return FALSE;
  }
  if (got > sizeof id - 1) got = sizeof id - 1;
  size_t stated = size_t(id[0]) << 8 | id[1];
  size_t end = stated < got ? stated : got;
  if (end < 2 || !LmDeviceIdComplete(reinterpret_cast<const char *>(id + 2), end - 2))
    return (c->jobFlags & JF_MODEL) != 0;  // a torn answer tells nothing new
  EnterCriticalSection(&c->portLock);
  if (c->jobFlags & JF_DEVICE_SILENT) c->jobFlags |= JF_RECONNECTED;
  c->jobFlags &= ~JF_DEVICE_SILENT;
  c->silentSince = 0;
  c->modelClass = LmParseDeviceId(id, got, nullptr, 0);
  bool supported = (c->modelClass & LM_SUPPORTED_CLASS) != 0;
  if (supported) {
    if (!(c->jobFlags & JF_MODEL)) c->jobFlags |= JF_RECONNECTED;
    c->jobFlags |= JF_MODEL;
  } else {
    c->jobFlags &= ~JF_MODEL;
  }
  LeaveCriticalSection(&c->portLock);
  LmApplyDeviceId(c, id, got, supported);
  return supported;
}
