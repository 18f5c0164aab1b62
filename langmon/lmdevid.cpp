// Reading the IEEE 1284 device ID and telling a supported model from any
// other printer. The status block that the ID carries is applied by the
// status-block code; this file only classifies.
#include <cstring>

#include "langmon/lmport.h"

namespace {

struct ModelRow {
  const char *mdl;
  uint64_t modelClass;
};
constexpr ModelRow kModels[] = {
    {"Laser Printer M770", 0x0000000400000000ull},
};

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
      for (const auto &m : kModels)
        if (strlen(m.mdl) == vl && memcmp(m.mdl, v, vl) == 0) return m.modelClass;
      return 0;
    }
    i = semi + 1;
  }
  return 0;
}

BOOL LmQueryDeviceId(LmPortContext *c) {
  BYTE id[1024];
  DWORD got = 0;
  BOOL ok = LmPortIoctl(c, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(id),
                        sizeof id, &got);
  if (ok && c->ecpSkipped) {
    c->ecpSkipped = FALSE;
    return TRUE;
  }
  EnterCriticalSection(&c->portLock);
  if (!ok || got < 2) {
    c->jobFlags |= JF_DEVICE_SILENT;
    c->jobFlags &= ~JF_MODEL;
    LeaveCriticalSection(&c->portLock);
    return FALSE;
  }
  if (c->jobFlags & JF_DEVICE_SILENT) c->jobFlags |= JF_RECONNECTED;
  c->jobFlags &= ~JF_DEVICE_SILENT;
  c->modelClass = LmParseDeviceId(id, got > sizeof id ? sizeof id : got, nullptr, 0);
  if (c->modelClass & LM_SUPPORTED_CLASS)
    c->jobFlags |= JF_MODEL;
  else
    c->jobFlags &= ~JF_MODEL;
  LeaveCriticalSection(&c->portLock);
  return TRUE;
}
