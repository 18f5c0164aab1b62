// Applying a device ID and its status block to the port: the status
// variables, the installed-option values and the input-buffer figures.
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

// LmApplyDeviceId takes the raw ID, stores its text fields under the port lock, and passes a
// decodable status block of a supported printer on to LmApplyStatusBlock. That one evaluates the
// block, stores the results, updates the back state and settles the jobs already sent. Both gather
// whether a stored value changed, and the news goes out once, at the end, after the lock is
// released. The option helpers read the stored list, edit a copy and write it back whole.
bool Store(LmPortContext *c, const char *name, const void *data, DWORD size) {
  return LmStoreStatus(c, name, data, size) != FALSE;
}

// The option entries of PrinterOptConfig, read into a list of at most 16.
struct OptList {
  DWORD count = 0;
  LmOptEntry e[16];
};

// A variable that isn't there or has no value gives an empty list, so the first LmSetOption starts
// from nothing.
OptList ReadOpts(LmPortContext *c) {
  OptList l;
  StatusVariable *r = LmFindStatusVariable("PrinterOptConfig", c->statusTable, c, FALSE);
  if (!r || !r->value) return l;
  DWORD count;
  memcpy(&count, r->value, 4);
  // A value we stored ourselves; its count is still checked against the list.
  if (count > 16) count = 16;
  l.count = count;
  memcpy(l.e, r->value + 4, count * sizeof(LmOptEntry));
  return l;
}

bool WriteOpts(LmPortContext *c, const OptList &l) {
  BYTE v[4 + 16 * sizeof(LmOptEntry)];
  memcpy(v, &l.count, 4);
  memcpy(v + 4, l.e, l.count * sizeof(LmOptEntry));
  return Store(c, "PrinterOptConfig", v, 4 + l.count * DWORD(sizeof(LmOptEntry)));
}

}  // namespace

// Adds or replaces the entry when present is set, otherwise removes it. It takes no lock itself;
// LmApplyStatusBlock calls it with the port lock held.
void LmSetOption(LmPortContext *c, WORD id, DWORD extra, BOOL present) {
  OptList l = ReadOpts(c);
  // An index equal to the count means not found.
  DWORD at = l.count;
  for (DWORD i = 0; i < l.count; ++i)
    if (l.e[i].kind == id && l.e[i].id == id) at = i;
  if (present) {
    if (at == l.count) {
      // A full list drops the new option and leaves the stored value as it is.
      if (l.count == 16) return;
      ++l.count;
    }
    l.e[at] = LmOptEntry{id, id, extra};
  } else {
    if (at == l.count) return;
    // Closes the gap and keeps the order. For the last entry the length is 0.
    memmove(&l.e[at], &l.e[at + 1], (l.count - at - 1) * sizeof(LmOptEntry));
    --l.count;
  }
  WriteOpts(c, l);
}

BOOL LmApplyStatusBlock(const LmStatusBlock *b, LmPortContext *c) {
  LmBackState *s = LmBackOf(c);
  if (!b || !c->statusTable || !s) return FALSE;
  EnterCriticalSection(&c->portLock);
  // Read once under the lock, so the evaluation and the job logic below work from the same answer.
  bool sentQueued = c->sentHead != nullptr;
  LmBlockEval e;
  LmEvalStatusBlock(b, sentQueued, &e);
  bool changed = false;
  // Zero means the block named no memory size, and the earlier figures stay.
  if (e.memoryKb) {
    changed |= Store(c, "PrinterMemory", &e.memoryKb, 4);
    s->options.memoryKb = e.memoryKb;
    s->options.memoryMb = e.memoryMb;
  }
  changed |= Store(c, "ErrCoverOpen", &e.coverOpen, 4);
  changed |= Store(c, "TonerRemain", e.tonerRemain, 4);
  changed |= Store(c, "CRURemain", e.cruRemain, 4);
  changed |= Store(c, "ErrPaperJam", &e.paperJam, 4);
  BYTE bins[4 + LM_TRAY_SLOTS * sizeof(LmBinEntry)];
  // The value is the count followed by just the trays in use, so its size varies with the count.
  memcpy(bins, &e.binCount, 4);
  memcpy(bins + 4, e.bins, e.binCount * sizeof(LmBinEntry));
  changed |= Store(c, "PrinterBinConfig", bins, 4 + e.binCount * DWORD(sizeof(LmBinEntry)));
  s->options.trayCount = e.binCount;
  memcpy(s->options.trays, e.trayList, sizeof e.trayList);
  LmSetOption(c, 1, 0, TRUE);
  LmSetOption(c, 7001, 1, e.hardDisk);
  LmSetOption(c, 3001, 1, e.option3001);
  s->options.hardDisk = e.hardDisk ? 1 : 0;
  s->options.ramDisk = e.ramDisk ? 1 : 0;
  s->options.duplex = 1;
  changed |= Store(c, "ErrSupplies", e.supplies, 4);
  changed |= Store(c, "ErrPeriodicChange", e.periodic, 4);
  if (e.hwErrorSet) changed |= Store(c, "ErrHWError", &e.hwError, 4);
  c->bufferUnit = e.bufferUnit;
  c->bufferUnitsFree = static_cast<signed char>(e.bufferUnitsFree);
  c->bufferFree = LONG(e.bufferFree);
  s->drumWorse = e.drumWorse;

  // The job state of the port.
  DWORD state = e.state;
  bool completeSent = false, abandon = false, cancelled = false;
  if (state >= 41 && state <= 44) {
    c->cancelConfirmed = TRUE;
    if (c->trailerSent) {
      completeSent = true;
      c->trailerSent = FALSE;
    }
    if (sentQueued && !(c->jobFlags & JF_ACTIVE)) {
      // Counts blocks in a row that report states 41 to 44 while sent jobs wait and none is
      // active. The third one gives the jobs up; a block that doesn't fit starts the count again.
      if (++s->cancelBlocks >= 3) {
        abandon = true;
        s->cancelBlocks = 0;
      }
    } else {
      s->cancelBlocks = 0;
    }
  } else {
    s->cancelBlocks = 0;
  }
  // States above 36 get through only when nothing is queued and the indicator is neither 1 nor 2.
  // State 42 with a sent job queued is stored as 36, and with indicator 2 and an empty queue as
  // 33.
  if (b->jobIndicator != 1 && state != 36 && !sentQueued) {
    if (b->jobIndicator == 2) {
      if (state > 33) state = 33;
      c->cancelConfirmed = TRUE;
    }
  } else if (state > 36) {
    state = 36;
  }
  cancelled = state == 4;
  DWORD words[3], icon;
  LmPrinterStatusOfState(state, words, &icon);
  changed |= Store(c, "PrinterStatus", words, 12);
  changed |= Store(c, "IconState", &icon, 4);
  if (e.feederKnown) {
    changed |= Store(c, "CurrentFeeder", &e.currentFeeder, 4);
    changed |= Store(c, "ErrNoPaper2", e.noPaper2, 8);
  }
  s->options.haveBlock = TRUE;
  s->options.stamp = GetTickCount();
  // The loop ends because completing a job takes it off the head of the queue.
  if (completeSent)
    while (c->sentHead) LmCompleteSentJob(c, c->sentHead);
  LeaveCriticalSection(&c->portLock);
  // These two calls wait until the port lock is released, which is why the decisions were kept in
  // flags.
  if (abandon) LmAbandonSentJobs(c, TRUE);
  if (cancelled) LmSetJobStatusBits(c, 0x4, TRUE);
  return changed ? TRUE : FALSE;
}

// Works without a back state too: the variables are still stored and only the copy of the model
// name is left out.
void LmApplyDeviceId(LmPortContext *c, const BYTE *id, DWORD got, BOOL supported) {
  LmBackState *s = LmBackOf(c);
  if (!id || got < 2 || !c->statusTable) return;
  // The text ends where the stated length or the bytes returned end.
  size_t stated = size_t(id[0]) << 8 | id[1];
  // For example, a stated length of 300 with 200 bytes received ends at 200. Both figures include
  // the two length bytes.
  size_t end = stated < got ? stated : got;
  if (end < 2) return;
  const char *text = reinterpret_cast<const char *>(id + 2);
  size_t n = end - 2;
  LmDeviceIdFields f;
  LmScanDeviceId(text, n, &f);
  char field[32];
  EnterCriticalSection(&c->portLock);
  bool changed = false;
  if (f.mfg) {
    LmCopyField32(field, f.mfg, f.mfgLen);
    changed |= Store(c, "PrinterManufacturer", field, 32);
  }
  if (f.mdl) {
    LmCopyField32(field, f.mdl, f.mdlLen);
    changed |= Store(c, "PrinterModel", field, 32);
    if (s && supported) memcpy(s->options.sysName, field, 32);
  }
  if (supported && f.cmd) {
    DWORD emu[3];
    DWORD size = LmEmulationInfo(f.cmd, f.cmdLen, emu);
    changed |= Store(c, "EmulationInfo", emu, size);
  }
  LeaveCriticalSection(&c->portLock);
  LmStatusBlock block;
  // The order of the tests matters: block is filled only if decoding succeeds, and an unsupported
  // printer's STS field isn't decoded at all.
  bool blockChanged = supported && f.sts && LmDecodeStatusBlock(f.sts, f.stsLen, &block) &&
                      LmApplyStatusBlock(&block, c);
  if (changed || blockChanged) LmPublishChangedStatus(c);
  if (blockChanged) LmPushStatusToNodes(c);
}
