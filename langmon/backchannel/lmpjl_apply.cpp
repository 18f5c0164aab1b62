// Reading the back channel of a port and applying the printer's replies:
// the display, counters and variables, the printer's view of the jobs and
// the cancels it confirms.
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

struct Apply {
  LmPortContext *c;
  LmBackState *s;
};

bool Store(LmPortContext *c, const char *name, const void *data, DWORD size) {
  return LmStoreStatus(c, name, data, size) != FALSE;
}

StatusVariable *JobInfoRow(LmPortContext *c) {
  return LmFindStatusVariable("PrintingJobInfo2", c->statusTable, c, TRUE);
}

// Page and coverage figures of a job that has both started and ended.
void FillCounts(const LmPageCounters &p, BYTE info[320]) {
  DWORD v[7];
  v[0] = p.colorPages + p.bwPages;
  v[1] = p.colorPages;
  v[2] = p.bwPages;
  v[3] = p.colorPages ? DWORD(p.sumY / p.colorPages) : 0;
  v[4] = p.colorPages ? DWORD(p.sumM / p.colorPages) : 0;
  v[5] = p.colorPages ? DWORD(p.sumC / p.colorPages) : 0;
  uint64_t all = uint64_t(p.colorPages) + p.bwPages;
  DWORD k = all ? DWORD(p.sumK / all) : 0;
  memcpy(info + 292, v, sizeof v);
  memcpy(info + 320 - 4, &k, 4);
}

// The sent job a printer's name stands for; 0 when none.
DWORD FindSentJob(LmPortContext *c, const char *name, bool byEnd) {
  for (LmSentJob *j = c->sentHead; j; j = j->next) {
    char *field = byEnd ? j->endName : j->startName;
    if (strlen(field) == 24 && memcmp(field, name, 24) == 0) {
      if (!byEnd) field[0] = 0;  // a start name matches once
      return j->jobId;
    }
  }
  return 0;
}

void PlaceJob(Apply &a, DWORD jobId) {
  LmPortContext *c = a.c;
  LmBackState *s = a.s;
  LmPreparedJob &pj = s->prepared;
  memcpy(pj.info + 288, &jobId, 4);
  StatusVariable *r = JobInfoRow(c);
  if (!r) return;
  bool end = pj.flags & SVF_JOB_END;
  if (end || !s->reportedJobs) {
    if (end && (pj.flags & SVF_JOB_START)) FillCounts(s->pages, pj.info);
    if (!end) {
      // This job is now the one the printer runs.
      while (LmReportedJob *j = s->reportedJobs) {
        s->reportedJobs = j->next;
        LmFree(j);
      }
      if (auto *j = static_cast<LmReportedJob *>(LmAlloc(sizeof(LmReportedJob)))) {
        memcpy(j->info, pj.info, 320);
        j->flags = pj.flags;
        s->reportedJobs = j;
      }
    }
    LmSetStatusVariable(r, pj.info, 320, TRUE);
    r->flags = (r->flags & ~(SVF_JOB_START | SVF_JOB_END)) | (pj.flags & (SVF_JOB_START | SVF_JOB_END));
    r->changed = TRUE;
    if (end) s->pages.skipCoverage = TRUE;
  } else if (auto *j = static_cast<LmReportedJob *>(LmAlloc(sizeof(LmReportedJob)))) {
    // Another job runs: this one waits behind it.
    memcpy(j->info, pj.info, 320);
    j->flags = pj.flags;
    LmReportedJob **tail = &s->reportedJobs;
    while (*tail) tail = &(*tail)->next;
    *tail = j;
  }
  pj.active = FALSE;
}

void OnEvent(void *user, const LmPjlEvent *e, BOOL publish) {
  Apply &a = *static_cast<Apply *>(user);
  LmPortContext *c = a.c;
  LmBackState *s = a.s;
  LmPageCounters &pg = s->pages;
  bool afterLock = false;
  EnterCriticalSection(&c->portLock);
  switch (e->kind) {
    case LPE_DISPLAY:
      Store(c, "PrinterDisplay", e->data, 132);
      break;
    case LPE_PAGECOUNT:
      Store(c, "PageCount", &e->a, 4);
      break;
    case LPE_SERVICETAG:
      memcpy(s->serviceTagText, e->text, 7);
      s->serviceTagText[7] = 0;
      if (s->serviceTagWanted) {
        BYTE tag[32] = {};
        memcpy(tag, e->text, 7);
        Store(c, "ServiceTag", tag, 32);
      }
      break;
    case LPE_VARIABLE:
      Store(c, e->text, &e->a, 4);
      break;
    case LPE_CONFIG_BEGIN:
      LmSetOption(c, 1001, 0, FALSE);
      LmSetOption(c, 1, 0, FALSE);
      break;
    case LPE_CONFIG_INTRAY: {
      StatusVariable *r = LmFindStatusVariable("PrinterBinConfig", c->statusTable, c, FALSE);
      if (!r || !r->value) break;
      DWORD count;
      memcpy(&count, r->value, 4);
      if (count > LM_TRAY_SLOTS) break;
      BYTE v[4 + LM_TRAY_SLOTS * sizeof(LmBinEntry)];
      DWORD size = 4 + count * DWORD(sizeof(LmBinEntry));
      memcpy(v, r->value, size);
      for (DWORD i = 0; i < count; ++i) {
        LmBinEntry en;
        memcpy(&en, v + 4 + i * sizeof en, sizeof en);
        if (en.tray != e->a) continue;
        en.capacity = WORD(e->b);
        memcpy(v + 4 + i * sizeof en, &en, sizeof en);
      }
      Store(c, "PrinterBinConfig", v, size);
      break;
    }
    case LPE_CONFIG_DUPLEX:
      LmSetOption(c, 1, 0, TRUE);
      break;
    case LPE_CONFIG_OUTTRAY2:
      LmSetOption(c, 6001, 0, TRUE);
      break;
    case LPE_JOB_START:
      memset(&s->prepared, 0, sizeof s->prepared);
      s->prepared.active = TRUE;
      s->prepared.flags = SVF_JOB_START | 0x2;
      break;
    case LPE_JOB_END: {
      StatusVariable *r = JobInfoRow(c);
      DWORD rowFlags = r ? r->flags & (SVF_JOB_START | SVF_JOB_END) : 0;
      memset(&s->prepared, 0, sizeof s->prepared);
      s->prepared.active = TRUE;
      s->prepared.flags = rowFlags | SVF_JOB_END | (s->reportedJobs ? 0x2u : 0u);
      s->lastPageNumber = 0;
      break;
    }
    case LPE_JOB_NAME:
    case LPE_JOB_ID: {
      if (!s->prepared.active) break;
      bool byEnd = s->prepared.flags & SVF_JOB_END;
      DWORD id = e->kind == LPE_JOB_ID ? e->a : FindSentJob(c, e->text, byEnd);
      if (!id) break;
      PlaceJob(a, id);
      afterLock = byEnd;
      break;
    }
    case LPE_PAGE: {
      StatusVariable *r = JobInfoRow(c);
      if (!r || !r->value) break;
      DWORD pages;
      memcpy(&pages, r->value + 292, 4);
      DWORD last = pages ? s->lastPageNumber : 0;
      if (e->a > last) {
        pages += e->a - last;
        memcpy(r->value + 292, &pages, 4);
        r->changed = TRUE;
      }
      s->lastPageNumber = e->a;
      break;
    }
    case LPE_COLORPAGE:
      if (!pg.skipCoverage) {
        pg.colorPages += e->a;
        pg.lastColorPages = e->a;
      }
      break;
    case LPE_COVERAGE:
      if (pg.skipCoverage) break;
      switch (char(e->a)) {
        case 'C': pg.lastC = e->b; break;
        case 'M': pg.lastM = e->b; break;
        case 'Y': pg.lastY = e->b; break;
        default: pg.lastK = e->b; break;
      }
      break;
    case LPE_BWPAGE:
      if (pg.skipCoverage) {
        pg.skipCoverage = FALSE;
        break;
      }
      pg.bwPages += e->a;
      pg.sumC += uint64_t(pg.lastColorPages) * pg.lastC;
      pg.sumM += uint64_t(pg.lastColorPages) * pg.lastM;
      pg.sumY += uint64_t(pg.lastColorPages) * pg.lastY;
      pg.sumK += (uint64_t(e->a) + pg.lastColorPages) * pg.lastK;
      pg.lastC = pg.lastM = pg.lastY = pg.lastK = pg.lastColorPages = 0;
      break;
    case LPE_CANCELED:
      if (e->a) c->cancelConfirmed = TRUE;
      afterLock = true;
      break;
    case LPE_REPLY_DONE:
      if (publish) memset(&s->prepared, 0, sizeof s->prepared);
      afterLock = publish;
      break;
    default:
      break;
  }
  LeaveCriticalSection(&c->portLock);
  if (!afterLock) return;
  // What calls out of the port (the status manager, the spooler) runs
  // with the port lock released.
  switch (e->kind) {
    case LPE_JOB_NAME:
    case LPE_JOB_ID:
      LmPauseAfterJobEnd(c);
      break;
    case LPE_CANCELED:
      if (e->a)
        LmAbandonSentJobs(c, TRUE);
      else
        LmSetJobStatusBits(c, 0x4, TRUE);
      break;
    case LPE_REPLY_DONE:
      LmPublishChangedStatus(c);
      LmRefreshErrorValues(c, FALSE);
      LmPushStatusToNodes(c);
      break;
    default:
      break;
  }
}

DWORD ReadSize(const LmPortContext *c) { return LmIsUsbName(c->portName) ? 1024 : 1023; }

// One read from the lower port; a failed read brought no bytes.
DWORD ReadOnce(LmPortContext *c, BYTE *buf) {
  DWORD size = ReadSize(c), got = 0;
  if (!c->lowerMonitor.pfnReadPort || !c->lowerMonitor.pfnReadPort(c->lowerPort, buf, size, &got)) return 0;
  return got < size ? got : size;
}

}  // namespace

// The pause after a job's end lets the status manager take the value. A
// port that is closing publishes its closed state next: it skips the pause,
// and a close that comes during it ends it (the close signals the polling
// thread's stop event first; the signal is put back for the thread's own
// wait, so a wake request that ends the pause is not lost either).
void LmPauseAfterJobEnd(LmPortContext *c) {
  if (c->jobFlags & JF_CLOSING) return;
  HANDLE stop = c->pollStopEvent;
  if (!stop) {
    Sleep(100);
  } else if (WaitForSingleObject(stop, 100) == WAIT_OBJECT_0) {
    SetEvent(stop);
  }
}

void LmResetPageCounters(LmPortContext *c) {
  if (LmBackState *s = LmBackOf(c)) {
    s->pages = LmPageCounters{};
    s->lastPageNumber = 0;
  }
}

void LmFreeReportedJobs(LmPortContext *c) {
  LmBackState *s = LmBackOf(c);
  if (!s) return;
  EnterCriticalSection(&c->portLock);
  while (LmReportedJob *j = s->reportedJobs) {
    s->reportedJobs = j->next;
    LmFree(j);
  }
  LeaveCriticalSection(&c->portLock);
}

BOOL LmReadReplies(LmPortContext *c, BOOL publish) {
  if (!(c->portKind & PK_BIDI)) return TRUE;
  LmBackState *s = LmBackOf(c);
  if (!s) return FALSE;
  bool opened = false;
  if (!(c->jobFlags & JF_LOWER_DOC)) {
    if (!LmOpenStatusDoc(c)) {
      if (LmIsUsbName(c->portName)) {
        c->jobFlags |= JF_DEVICE_SILENT;
        c->portMode = 0;
      }
      return FALSE;
    }
    opened = true;
  }
  Apply a{c, s};
  LmPjlSink sink{&a, OnEvent};
  BYTE buf[1024];
  // Reads go on while they bring bytes; a failing port ends the loop. A
  // port that is closing reads only until the jobs it sent are reported:
  // one more read would only wait out its time-out.
  for (;;) {
    DWORD got = ReadOnce(c, buf);
    LmPjlFeed(&s->parser, buf, got, &sink, publish);
    if (!got || ((c->jobFlags & JF_CLOSING) && !LmSentJobsLeft(c))) break;
  }
  if (opened) LmCloseStatusDoc(c);
  return TRUE;
}

void LmDrainBackChannel(BOOL wait, LmPortContext *c) {
  bool opened = false;
  if (!(c->jobFlags & JF_LOWER_DOC)) {
    if (!LmOpenStatusDoc(c)) return;
    opened = true;
    if (!LmIsUsbName(c->portName)) LmSetReadTimeouts(c);
  }
  // Without the wait the drain takes only what has come: the last read's
  // time-out would be a fixed pause at every job's start.
  if (!wait) LmSetNoWaitReads(c, TRUE);
  BYTE buf[1024];
  uint64_t total = 0;
  for (int round = 0; round < 2; ++round) {
    for (;;) {
      if (wait) Sleep(1100);
      DWORD got = ReadOnce(c, buf);
      if (!got) break;
      total += got;
    }
    if (total <= 4500 || round == 1) break;
    Sleep(4000);
  }
  if (!wait) LmSetNoWaitReads(c, FALSE);
  if (opened) LmCloseStatusDoc(c);
}
