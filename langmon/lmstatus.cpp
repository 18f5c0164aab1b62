// Status variables: the per-port table, finding and setting values,
// publication to the status managers of the port's printer nodes by kind,
// the error and display defaults, and the port status reported to the spooler.
#include <array>
#include <cstring>

#include "langmon/backchannel/lmback.h"

namespace {

// A row with this mask passes the model test by equality, so it is found even while the port's
// model class is still 0.
constexpr uint64_t kAll = ~0ull;
// Bits 32 to 35 are clear. With a model class of 0x400000000 alone, rows under this mask are not
// found.
constexpr uint64_t kNotM4 = 0xFFFFFFF0FFFFFFFFull;
// Marks a row whose value carries its own length: a 4-byte count, then that many elements.
constexpr DWORD kVar = 0xFFFFFFFFu;

// name, mask, size, element size, kind, group, flags
struct Tpl {
  // Field order must match the template's initialisers. Flags 3 is SVF_PUBLISH_ALL with SVF_KEEP;
  // with flags 0 a value is freed once it has been published.
  const char *name;
  uint64_t mask;
  DWORD size, element, kind, group, flags;
};
// Rows are published from top to bottom. The kind picks the receivers in PublishRow: 1 is all
// nodes, 2 the node of the job, 5 each node with a sent job, 6 the current node, 8 all nodes with
// a substitute for other model classes, 9 nodes sharing the port's class, 0 none. The number of
// rows must stay LM_STATUS_ROWS: a shorter list would leave null names for strcmp.
constexpr std::array<Tpl, LM_STATUS_ROWS> kTemplate = {{
    {"ErrPeriodicChange", kAll, 4, 0, 1, 0, 3},
    {"TonerRemain", kAll, 4, 0, 1, 0x1, 3},
    {"CRURemain", kAll, 4, 0, 1, 0x1, 3},
    {"ErrBinError", kAll, 4, 0, 1, 0, 3},
    {"ErrHWError", kAll, 4, 0, 1, 0, 3},
    {"ErrSupplies", kAll, 4, 0, 1, 0, 3},
    {"ErrPaperJam", kAll, 4, 0, 1, 0, 3},
    {"ErrPaperSizeError", kAll, 4, 0, 1, 0, 3},
    {"ErrNoPaper2", kAll, 8, 0, 1, 0, 3},
    {"ErrCoverOpen", kAll, 4, 0, 1, 0x1, 3},
    {"PowerSaveEnd", kAll, 4, 0, 1, 0x2, 3},
    {"CurrentFeeder", kAll, 4, 0, 1, 0x2, 3},
    {"PrinterBinConfig", kAll, kVar, 12, 1, 0x2, 3},
    {"PrinterExtConfig", kAll, 4, 0, 1, 0x1, 3},
    {"PrinterStatus", kAll, 12, 0, 8, 0x1, 3},
    {"PrinterDisplay", kAll, 132, 0, 1, 0x8, 3},
    {"ServiceTag", kAll, 32, 0, 9, 0x10, 3},
    {"PrinterExtStatus", kAll, 4, 0, 1, 0x1, 3},
    {"PrinterManufacturer", kAll, 32, 0, 1, 0x2, 3},
    {"PrinterModel", kAll, 32, 0, 1, 0x2, 3},
    {"JobStatus", kAll, 4, 0, 6, 0, 3},
    {"SendingJobInfo", kAll, 292, 0, 2, 0, 0},
    {"PrintingJobInfo2", kAll, 320, 0, 2, 0, 0},
    {"PrinterQueue", kAll, 4, 0, 5, 0, 0},
    {"PrinterOptConfig", kAll, kVar, 8, 9, 0x2, 3},
    {"PrinterMemory", kAll, 4, 0, 9, 0x2, 3},
    {"EmulationInfo", kAll, kVar, 4, 9, 0x2, 3},
    {"PageCount", kAll, 4, 0, 9, 0, 3},
    {"PrinterName", kAll, 0, 0, 0, 0, 0},
    {"Port", kAll, 0, 0, 0, 0, 0},
    {"OppPowerSaveTime", kAll, 4, 0, 9, 0x4, 3},
    {"OppPowerSaveTime2", kNotM4, 4, 0, 9, 0x4, 3},
    {"OppPaperType", kAll, 4, 0, 9, 0x4, 3},
    {"OppPaperType1", kAll, 4, 0, 9, 0x4, 3},
    {"OppPaperType2", kAll, 4, 0, 9, 0x4, 3},
    {"OppPaperType3", kAll, 4, 0, 9, 0x4, 3},
    {"OppPaperType4", kAll, 4, 0, 9, 0x4, 3},
    {"OppPaperType5", kNotM4, 4, 0, 9, 0x4, 3},
    {"OppIntrayMTDir", kAll, 4, 0, 9, 0x4, 3},
    {"OppPaperSort", kAll, 4, 0, 9, 0x4, 3},
    {"OppOuttray", kAll, 4, 0, 9, 0x4, 3},
    {"SpooledFileInfo", kAll, 300, 0, 6, 0, 3},
    {"CurrentStatus", kAll, 0, 0, 0, 0x1, 0},
    {"PrinterStatusEx", kAll, 0, 0, 0, 0x1, 0},
    {"PortEx", kAll, 0, 0, 0, 0x1, 0},
    {"IconState", kAll, 4, 0, 1, 0x2, 3},
}};

// masks w0, w1, w2; change bits; PORT_INFO_3 status; severity
struct PortRow {
  DWORD m0, m1, m2, bits, status, severity;
};
// Row order matters to LmPortStatusFor, which takes the first match, but not to LmPortStatusBits,
// which joins all matches. The two leading rows carry status 0, so word 1 bit 0x100 or 0x200 hides
// the status of any row below.
constexpr std::array<PortRow, 45> kPortMap = {{
    {0, 0x100, 0, 0x100000, 0, 0},        {0, 0x200, 0, 0x1000, 0, 0},
    {0, 0x80, 0, 0x100000, 8, 1},         {0, 0, 0x20, 0x8000, 0, 0},
    {0x80, 0, 0, 0x100000, 8, 1},         {0, 0, 0x8000, 0x400000, 7, 1},
    {0, 0, 0x2000, 0x100000, 8, 1},       {0x8000, 0, 0, 0x100000, 8, 1},
    {0, 0x80000000, 0, 0x100000, 8, 1},   {0, 0x1000000, 0, 0x100000, 8, 1},
    {0, 0x4, 0, 0x100000, 8, 1},          {0, 0, 0x10000, 0x8, 2, 1},
    {0, 0, 0x1000000, 0x800, 8, 1},       {0x8, 0, 0, 0x100000, 8, 1},
    {0, 0x8, 0, 0x40, 5, 1},              {0, 0x10, 0, 0x100000, 8, 1},
    {0, 0, 0x4000, 0x40000, 6, 2},        {0, 0, 0x40000, 0x40, 5, 1},
    {0, 0, 0x80000, 0x100000, 8, 2},      {0, 0, 0x100000, 0x200000, 9, 1},
    {0, 0, 0x200000, 0x200000, 9, 1},     {0, 0, 0x400000, 0x200000, 9, 1},
    {0x2000, 0, 0, 0x100000, 8, 1},       {0, 0, 0x40000000, 0x10, 3, 1},
    {0, 0, 0x800000, 0x10, 3, 1},         {0, 0, 0x4000000, 0x40, 5, 1},
    {0x10, 0, 0, 0x100000, 8, 1},         {0x20, 0, 0, 0x100000, 8, 1},
    {0, 0, 0x20000, 0x20000, 1, 2},       {0, 0x40000000, 0, 0x100000, 1, 1},
    {0, 0, 0x80000, 0x100000, 8, 2},      {0, 0, 0x1000, 0x80, 1, 1},
    {0, 0, 0x100, 0, 0, 0},               {0, 0, 0x8000000, 0x200, 0, 0},
    {0, 0, 0x10000000, 0x200, 0, 0},      {0, 0, 0x200, 0x200, 0, 0},
    {0, 0, 0x10, 0x10000, 11, 3},         {0, 0x8000, 0, 0x10000, 11, 3},
    {0, 0, 0x8, 0x400, 0, 0},             {0, 0x4000, 0, 0x100000, 8, 2},
    {0, 0, 0x2, 0x20000, 10, 2},          {0, 0, 0x800, 0x100000, 8, 2},
    {0, 0, 0x4, 0, 0, 0},                 {0, 0, 0x40, 0, 0, 0},
    {0, 0, 0x1, 0, 0, 0},
}};

// One common bit in any of the three words is enough; a status of all zeros matches no row.
bool Applies(const PortRow &r, const DWORD s[3]) { return (r.m0 & s[0]) || (r.m1 & s[1]) || (r.m2 & s[2]); }

// The masks name the PrinterStatus bits under which a stored error value still counts. When none
// of them is set, LmRefreshErrorValues falls back to the default.
struct ErrDefault {
  const char *name;
  DWORD m0, m1, m2;
  BYTE fill;  // every byte of the default
};
constexpr ErrDefault kErrDefaults[] = {
    {"ErrPaperJam", 0, 0, 0x40000, 0xFF},       {"ErrPaperSizeError", 0, 0, 0x4840000, 0xFF},
    {"ErrNoPaper2", 0, 0, 0x8000, 0xFF},        {"ErrCoverOpen", 0, 0x80, 0, 0x00},
    {"ErrHWError", 0, 0x80000000, 0x26002, 0xFF}, {"ErrSupplies", 0, 0x40004010, 0, 0xFF},
    {"ErrBinError", 0, 0, 0x80800, 0xFF},       {"ErrPeriodicChange", 0, 0, 0, 0xFF},
};

// For a variable-size row the length comes from the stored count: 5 bins of 12 bytes give 4 + 5 x
// 12 = 64. No value yet counts as 4 bytes, the count alone.
DWORD CurrentSize(const StatusVariable *r) {
  if (r->size != kVar) return r->size;
  if (!r->value) return 4;
  DWORD count;
  memcpy(&count, r->value, 4);
  // Computed in 64 bits so that a huge count cannot wrap to a small size.
  uint64_t n = 4 + uint64_t(count) * r->elementSize;
  // A result above 65536 bytes is taken as a bad count, and just the 4 count bytes are used. With
  // 12-byte elements 5461 still fits exactly, 5462 does not.
  return n > 0x10000 ? 4 : DWORD(n);
}

// A class of 0 shares with nothing, not even with another 0.
bool SharesClass(uint64_t a, uint64_t b) { return (a & b) != 0; }

// One publication of a row to one node; TRUE when done (or skipped as done).
bool PublishTo(LmPrinterNode *n, const StatusVariable *r, const void *data, DWORD size) {
  // Tested before the handle: a suspended node counts as served, so it does not keep the row
  // marked as changed. It gets the value later only through another publication.
  if (n->suspended) return true;
  // Without a manager the row counts as not done, stays changed and is tried again by the next
  // pass.
  if (!n->managerHandle) return false;
  return LmManagerUpdate(n, r->name, data, size) == SRM_OK;
}

// Clears the printing bit of PrinterStatus without publishing; the caller's
// publication pass takes it.
void ClearPrintingBitQuietly(LmPortContext *c) {
  StatusVariable *r = LmFindStatusVariable("PrinterStatus", c->statusTable, c, FALSE);
  if (!r || !r->value) return;
  DWORD s[3];
  memcpy(s, r->value, 12);
  if (!(s[2] & 0x8)) return;
  s[2] &= ~0x8u;
  memcpy(r->value, s, 12);
  r->changed = TRUE;
}

// Job information goes to the node of the sent job it names, else to the
// current one. What the printer reports of a job's start and end completes
// the sent jobs it is done with, so that the queue (and polling) ends.
bool PublishJobInfo(LmPortContext *c, StatusVariable *r, DWORD size) {
  // ID 0 matches no sent job, so information without a job goes to the current node.
  DWORD id = 0;
  memcpy(&id, r->value + 288, 4);  // both job-information layouts hold the job ID here
  LmSentJob *job = nullptr;
  for (LmSentJob *j = c->sentHead; j && !job; j = j->next)
    if (id && j->jobId == id) job = j;
  if (!job) return c->currentNode ? PublishTo(c->currentNode, r, r->value, size) : false;
  // Only the printer's own report (PrintingJobInfo2) completes jobs; the
  // end mark of SendingJobInfo says the spooler's side is done.
  bool printers = strcmp(r->name, "PrintingJobInfo2") == 0;
  bool started = printers && (r->flags & SVF_JOB_START), ended = printers && (r->flags & SVF_JOB_END);
  // Example: jobs 5, 6 and 7 are queued and the printer reports the start of 7. Jobs 5 and 6 each
  // get a block that is empty but for their ID, and are then completed in order.
  if (started && job != c->sentHead) {
    // The printer runs a later job: the earlier ones are done.
    BYTE older[320] = {};
    // The loop ends only because LmCompleteSentJob takes the head off the list. The record is gone
    // after that call, so its ID and node are used first.
    while (c->sentHead && c->sentHead != job) {
      LmSentJob *o = c->sentHead;
      memcpy(older + 288, &o->jobId, 4);
      if (o->node) PublishTo(o->node, r, older, size);
      LmCompleteSentJob(c, o);
    }
  }
  // Read before any completion below, because the job record does not outlive it.
  LmPrinterNode *target = job->node ? job->node : c->currentNode;
  // The row stays changed here. Earlier jobs completed above are off the list already, so a retry
  // does not report them twice.
  if (!target) return false;
  bool done = PublishTo(target, r, r->value, size);
  if (!ended) return done;
  // After the real report a second one goes out with the ID zeroed, so the manager's last value no
  // longer names a finished job. Only the first report decides the result.
  BYTE cleared[320];
  memcpy(cleared, r->value, size);
  DWORD zero = 0;
  memcpy(cleared + 288, &zero, 4);
  if (started && size >= 296) memcpy(cleared + 292, &zero, 4);
  PublishTo(target, r, cleared, size);
  // Both marks are used up here; otherwise a repeated publication of this row would end the job
  // again.
  r->flags &= ~(SVF_JOB_START | SVF_JOB_END);
  if (job == c->sentHead) {
    // On USB one end report covers all records with that ID at the head of the list: with 7, 7, 8
    // queued, the end of 7 leaves 8. Other ports drop a single record. The loop compares the local
    // copy of the ID because the job record is already gone.
    bool usb = LmIsUsbName(c->portName);
    LmCompleteSentJob(c, job);
    while (usb && c->sentHead && c->sentHead->jobId == id) LmCompleteSentJob(c, c->sentHead);
  }
  // With no sent job left nothing is printing, so PrinterStatus must drop its printing bit as
  // well.
  if (!c->sentHead) ClearPrintingBitQuietly(c);
  return done;
}

// The caller holds the port lock and has checked that the row has a value. FALSE keeps the row
// marked as changed. A failure at one node does not stop the others, so on a retry the nodes
// already served get the value again.
bool PublishRow(LmPortContext *c, StatusVariable *r) {
  DWORD size = CurrentSize(r);
  bool done = true;
  switch (r->kind) {
    case 1:
      // With no node yet the row stays changed and waits for the first one.
      if (!c->printerNodes) return false;
      for (LmPrinterNode *n = c->printerNodes; n; n = n->next) done &= PublishTo(n, r, r->value, size);
      return done;
    case 2:
      return PublishJobInfo(c, r, size);
    case 5: {
      if (!c->sentHead) return c->currentNode ? PublishTo(c->currentNode, r, r->value, size) : false;
      // Each node is served once, at its first job in the list: jobs on nodes A, B, A publish to A
      // and B. The inner loop looks for the same node among the earlier jobs.
      for (LmSentJob *j = c->sentHead; j; j = j->next) {
        bool seen = false;
        for (LmSentJob *k = c->sentHead; k != j; k = k->next) seen |= k->node == j->node;
        if (!seen && j->node) done &= PublishTo(j->node, r, r->value, size);
      }
      return done;
    }
    case 6:
      return c->currentNode ? PublishTo(c->currentNode, r, r->value, size) : false;
    case 8: {
      if (!c->printerNodes) return false;
      DWORD s[3];
      memcpy(s, r->value, 12);
      for (LmPrinterNode *n = c->printerNodes; n; n = n->next) {
        // A node of another model class must not show this device's state, so it gets word 1 =
        // 0x200 instead. If any of bits 8 to 12 of word 1 is set, the real status goes to every
        // node.
        if (!SharesClass(n->modelClass, c->modelClass) && !(s[1] & 0x1F00)) {
          DWORD other[3] = {0, 0x200, 0};
          done &= PublishTo(n, r, other, 12);
        } else {
          done &= PublishTo(n, r, s, 12);
        }
      }
      return done;
    }
    case 9:
      // Nodes of another class are passed over without counting as a failure, so the row is done
      // even when no node matches.
      for (LmPrinterNode *n = c->printerNodes; n; n = n->next)
        if (SharesClass(n->modelClass, c->modelClass)) done &= PublishTo(n, r, r->value, size);
      return done;
    default:
      return true;
  }
}

}  // namespace

// The caller owns the table and releases it with LmFreeStatusTable. Rows start without a value;
// names point to the static template and are not freed.
StatusVariable *LmNewStatusTable() {
  auto *t = static_cast<StatusVariable *>(LmAlloc(sizeof(StatusVariable) * LM_STATUS_ROWS));
  if (!t) return nullptr;
  for (size_t i = 0; i < LM_STATUS_ROWS; ++i) {
    const Tpl &p = kTemplate[i];
    t[i] = StatusVariable{p.name, p.mask, nullptr, p.size, p.element, p.kind, FALSE, p.group, p.flags};
  }
  return t;
}

// The table must not be null, as its rows are read first. The values go before the table that
// holds their pointers.
void LmFreeStatusTable(StatusVariable *t) {
  for (size_t i = 0; i < LM_STATUS_ROWS; ++i) LmFree(t[i].value);
  LmFree(t);
}

// Returns NULL for an unknown name and also for a row that does not apply to the port's model, so
// callers must treat a missing row as normal.
StatusVariable *LmFindStatusVariable(const char *name, StatusVariable *t, const LmPortContext *c, BOOL create) {
  if (!name || !t) return nullptr;
  for (size_t i = 0; i < LM_STATUS_ROWS; ++i) {
    StatusVariable *r = &t[i];
    if (strcmp(r->name, name) != 0) continue;
    if (r->modelMask != kAll && !(r->modelMask & c->modelClass)) continue;
    // A failed allocation still returns the row, with a null value, which is why callers that ask
    // for creation test the value too. A variable-size row starts with room for its count only.
    if (create && !r->value && r->size != 0) r->value = static_cast<BYTE *>(LmAlloc(r->size == kVar ? 4 : r->size));
    return r;
  }
  return nullptr;
}

// FALSE does not have to mean failure: an equal value is not stored either unless forced, which
// spares a needless publication. Marking the row as changed is left to the caller, as is holding
// the port lock. A fixed-size row takes exactly its own size, so PrinterStatus needs 12 bytes.
BOOL LmSetStatusVariable(StatusVariable *r, const void *data, DWORD size, BOOL force) {
  if (!r || r->size == 0 || (!data && size)) return FALSE;
  if (r->size != kVar && size != r->size) return FALSE;
  // The sizes are compared before the bytes, so memcmp stays inside the stored value.
  if (r->value && !force && !(r->flags & SVF_STORE_EQUAL) && CurrentSize(r) == size &&
      memcmp(r->value, data, size) == 0)
    return FALSE;
  if (!r->value || CurrentSize(r) != size) {
    // The new block is obtained before the old one is freed, so a failed allocation leaves the old
    // value in place. The data must not point into the old value, which is gone before the copy.
    auto *v = static_cast<BYTE *>(LmAlloc(size));
    if (!v) return FALSE;
    LmFree(r->value);
    r->value = v;
  }
  memcpy(r->value, data, size);
  return TRUE;
}

// Returns the number of completed row publications; a row served in both passes counts twice.
DWORD LmPublishChangedStatus(LmPortContext *c) {
  if (!c->statusTable) return 0;
  EnterCriticalSection(&c->portLock);
  DWORD n = 0;
  // A job's end may change a row that stands earlier: a second pass takes it.
  for (int pass = 0; pass < 2; ++pass) {
    bool jobInfo = false;
    for (size_t i = 0; i < LM_STATUS_ROWS; ++i) {
      StatusVariable *r = &c->statusTable[i];
      if (!r->changed || !r->value || r->kind == 0) continue;
      // Set before the attempt, because even a job row that fails may have completed earlier jobs
      // and changed PrinterStatus.
      jobInfo |= r->kind == 2;
      // A row that did not reach all its receivers keeps its mark and its value for the next call.
      if (!PublishRow(c, r)) continue;
      r->changed = FALSE;
      ++n;
      // One-shot rows such as PrinterQueue lose their value here, so nothing old is left to send
      // later.
      if (!(r->flags & SVF_KEEP)) {
        LmFree(r->value);
        r->value = nullptr;
      }
    }
    if (!jobInfo) break;
  }
  LeaveCriticalSection(&c->portLock);
  return n;
}

// Brings one node up to date with the stored values, whether or not they changed. The change marks
// stay as they are, so the other nodes still get what is due to them.
DWORD LmPublishAllStatus(LmPortContext *c, LmPrinterNode *node) {
  if (!c->statusTable || !node) return 0;
  EnterCriticalSection(&c->portLock);
  DWORD n = 0;
  for (size_t i = 0; i < LM_STATUS_ROWS; ++i) {
    StatusVariable *r = &c->statusTable[i];
    if (!(r->flags & SVF_PUBLISH_ALL) || !r->value || strcmp(r->name, "SpooledFileInfo") == 0) continue;
    if (r->kind == 9 && !SharesClass(node->modelClass, c->modelClass)) continue;
    if (r->kind != 1 && r->kind != 6 && r->kind != 8 && r->kind != 9) continue;
    // A suspended node counts each row as done, so the result can be above zero with nothing sent.
    n += PublishTo(node, r, r->value, CurrentSize(r));
  }
  LeaveCriticalSection(&c->portLock);
  return n;
}

// TRUE tells that the value was stored, not that it reached a manager. Storing an equal value
// returns FALSE and publishes nothing.
BOOL LmSetAndPublish(LmPortContext *c, const char *name, const void *data, DWORD size) {
  EnterCriticalSection(&c->portLock);
  StatusVariable *r = LmFindStatusVariable(name, c->statusTable, c, FALSE);
  BOOL stored = r && LmSetStatusVariable(r, data, size, FALSE);
  if (stored) r->changed = TRUE;
  LeaveCriticalSection(&c->portLock);
  if (stored) LmPublishChangedStatus(c);
  return stored;
}

// Replaces all three words, including the printing bit 0x8 of the third. A caller that wants it
// kept must pass it in.
void LmSetPrinterStatusWords(LmPortContext *c, DWORD w0, DWORD w1, DWORD w2) {
  DWORD s[3] = {w0, w1, w2};
  LmSetAndPublish(c, "PrinterStatus", s, sizeof s);
}

void LmResetPrinterStatusOpen(LmPortContext *c) {
  // Both values lie within the bits that PublishRow lets through to nodes of any model class, so
  // no node gets the substitute status.
  LmSetPrinterStatusWords(c, 0, (c->portKind & PK_BIDI) ? 0x800 : 0x400, 0);
}

void LmSetPrinterExtStatus(LmPortContext *c) {
  DWORD v = c->portKind == PK_OPEN ? 1 : c->portKind;
  // A bidirectional port reports bit 0x2 as well, whatever its kind: 0x44 becomes 0x46.
  if (c->portKind & PK_BIDI) v |= 0x6;
  LmSetAndPublish(c, "PrinterExtStatus", &v, sizeof v);
}

void LmSetPrintingBit(LmPortContext *c, BOOL on) {
  EnterCriticalSection(&c->portLock);
  StatusVariable *r = LmFindStatusVariable("PrinterStatus", c->statusTable, c, TRUE);
  if (r && r->value) {
    DWORD s[3];
    memcpy(s, r->value, 12);
    DWORD before = s[2];
    s[2] = on ? (s[2] | 0x8) : (s[2] & ~0x8u);
    // Marked only when the bit really flips, so setting it twice publishes once.
    if (s[2] != before && LmSetStatusVariable(r, s, 12, FALSE)) r->changed = TRUE;
  }
  LeaveCriticalSection(&c->portLock);
  // Runs even if the bit did not change and so also retries rows left over from earlier passes.
  LmPublishChangedStatus(c);
}

void LmSetJobStatusBits(LmPortContext *c, DWORD bits, BOOL set) {
  // The polling thread suspends and drops nodes under the port lock.
  EnterCriticalSection(&c->portLock);
  // The current value is read from the manager rather than the table, then changed and written
  // back under the lock. Clearing 0x4 from 0x5 writes 0x1. The table's own JobStatus row is not
  // touched.
  LmPrinterNode *n = c->currentNode;
  if (n && n->managerHandle) {
    DWORD cur = 0, needed = 0;
    // After a failed read the value counts as 0, so setting bits writes just those bits and
    // clearing writes nothing.
    if (LmManagerGet(n, "JobStatus", &cur, sizeof cur, &needed) != SRM_OK) cur = 0;
    DWORD next = set ? (cur | bits) : (cur & ~bits);
    if (next != cur && !n->suspended) LmManagerUpdate(n, "JobStatus", &next, sizeof next);
  }
  LeaveCriticalSection(&c->portLock);
}

void LmClearJobStatus(LmPortContext *c) {
  DWORD z = 0;
  EnterCriticalSection(&c->portLock);
  StatusVariable *r = LmFindStatusVariable("JobStatus", c->statusTable, c, TRUE);
  // Forced, because LmSetJobStatusBits changes only the manager's value: the table may already
  // hold 0 while the manager does not.
  if (r && LmSetStatusVariable(r, &z, 4, TRUE)) r->changed = TRUE;
  LeaveCriticalSection(&c->portLock);
  LmPublishChangedStatus(c);
}

void LmFillSendingJobInfo(LmPortContext *c) {
  // Layout: document name from 0, user name from 256, job ID at 288. The conversions get 255 and
  // 31 bytes, so the last byte of each name field keeps its initial 0.
  BYTE info[292] = {};
  HANDLE h = c->currentNode ? c->currentNode->printer : nullptr;
  bool opened = false;
  // The node's own handle is preferred and must stay open; only a handle opened here is closed
  // below.
  if (!h && c->printerName && OpenPrinterW(c->printerName, &h, nullptr)) opened = true;
  if (h) {
    DWORD needed = 0;
    // The size query is expected to fail with ERROR_INSUFFICIENT_BUFFER. Any other error gets one
    // more try after 120 ms, with the port lock not yet taken.
    if (!GetJobW(h, c->jobId, 1, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      Sleep(120);
      GetJobW(h, c->jobId, 1, nullptr, 0, &needed);
    }
    BYTE *buf = needed ? static_cast<BYTE *>(LmAlloc(needed)) : nullptr;
    if (buf && GetJobW(h, c->jobId, 1, buf, needed, &needed)) {
      JOB_INFO_1W j;
      // The copied structure still points to strings inside the buffer, so the buffer is freed
      // only after both conversions.
      memcpy(&j, buf, sizeof j);
      if (j.pDocument)
        WideCharToMultiByte(CP_ACP, 0, j.pDocument, -1, reinterpret_cast<char *>(info), 255, nullptr, nullptr);
      if (j.pUserName)
        WideCharToMultiByte(CP_ACP, 0, j.pUserName, -1, reinterpret_cast<char *>(info + 256), 31, nullptr, nullptr);
    } else {
      c->jobFlags |= JF_JOB_GONE;
    }
    LmFree(buf);
    if (opened) ClosePrinter(h);
  }
  // Filled in even when the spooler gave no names, because PublishJobInfo finds the node by this
  // ID.
  memcpy(info + 288, &c->jobId, 4);
  EnterCriticalSection(&c->portLock);
  StatusVariable *r = LmFindStatusVariable("SendingJobInfo", c->statusTable, c, FALSE);
  if (r && LmSetStatusVariable(r, info, sizeof info, TRUE)) {
    // Keeps the value past its publication for as long as the job is being sent, and removes the
    // end mark a previous job may have left.
    r->flags = (r->flags | SVF_KEEP) & ~SVF_JOB_END;
    r->changed = TRUE;
  }
  LeaveCriticalSection(&c->portLock);
  LmPublishChangedStatus(c);
}

void LmClearSendingJobInfo(LmPortContext *c) {
  BYTE info[292] = {};
  // The names are emptied but the ID stays, so that the end reaches the same node as the start
  // did.
  memcpy(info + 288, &c->jobId, 4);
  EnterCriticalSection(&c->portLock);
  StatusVariable *r = LmFindStatusVariable("SendingJobInfo", c->statusTable, c, FALSE);
  if (r && LmSetStatusVariable(r, info, sizeof info, TRUE)) {
    // Without SVF_KEEP the value is freed once this last publication succeeds.
    r->flags = (r->flags & ~SVF_KEEP) | SVF_JOB_END;
    r->changed = TRUE;
  }
  LeaveCriticalSection(&c->portLock);
  LmPublishChangedStatus(c);
}

void LmPublishPrinterQueue(LmPortContext *c, DWORD count) {
  EnterCriticalSection(&c->portLock);
  StatusVariable *r = LmFindStatusVariable("PrinterQueue", c->statusTable, c, FALSE);
  // Forced, so the count goes out again even if the same number is still waiting from a failed
  // publication.
  if (r && LmSetStatusVariable(r, &count, 4, TRUE)) r->changed = TRUE;
  LeaveCriticalSection(&c->portLock);
  LmPublishChangedStatus(c);
}

void LmRefreshErrorValues(LmPortContext *c, BOOL mark) {
  EnterCriticalSection(&c->portLock);
  StatusVariable *ps = LmFindStatusVariable("PrinterStatus", c->statusTable, c, FALSE);
  DWORD s[3] = {0, 0, 0};
  if (ps && ps->value) memcpy(s, ps->value, 12);
  // The stored error details count only if the device answers, word 1 lacks 0x100 and the model is
  // supported.
  bool live = !(c->jobFlags & JF_DEVICE_SILENT) && !(s[1] & 0x100) && (c->modelClass & LM_SUPPORTED_CLASS);
  bool markRest = false;
  for (const auto &d : kErrDefaults) {
    StatusVariable *r = LmFindStatusVariable(d.name, c->statusTable, c, TRUE);
    if (!r || !r->value) continue;
    bool isCover = strcmp(d.name, "ErrCoverOpen") == 0, isSupplies = strcmp(d.name, "ErrSupplies") == 0;
    // Without a live device the cover and supplies states are unknown: both become 0xFFFFFFFF and
    // are marked whatever the caller asked. Rows after them in the list that fall back to their
    // default are then marked too.
    if (!live && (isCover || isSupplies)) {
      DWORD v = 0xFFFFFFFF;
      LmSetStatusVariable(r, &v, 4, TRUE);
      r->changed = TRUE;
      markRest = true;
      continue;
    }
    // A live device's supplies and periodic-change values stay as stored.
    if (live && (isSupplies || strcmp(d.name, "ErrPeriodicChange") == 0)) continue;
    // Example: with word 2 = 0x8000 ErrNoPaper2 keeps its details, while ErrPaperJam, whose bit
    // 0x40000 is clear, goes back to its default.
    if (!((d.m0 & s[0]) || (d.m1 & s[1]) || (d.m2 & s[2]))) {
      // Eight bytes cover the largest row in the list, ErrNoPaper2; the others take the first
      // four.
      BYTE def[8];
      memset(def, d.fill, sizeof def);
      if (!isCover) LmSetStatusVariable(r, def, r->size, TRUE);
      if (mark || markRest) r->changed = TRUE;
    }
  }
  LeaveCriticalSection(&c->portLock);
  LmPublishChangedStatus(c);
}

void LmRefreshDisplayValues(LmPortContext *c, BOOL mark) {
  bool live = !(c->jobFlags & JF_DEVICE_SILENT) && (c->modelClass & LM_SUPPORTED_CLASS);
  // A live supported device keeps its stored values; the placeholders below are for a silent or
  // unsupported one.
  if (live) return;
  EnterCriticalSection(&c->portLock);
  DWORD minus = 0xFFFFFFFF;
  for (const char *n : {"IconState", "TonerRemain", "CRURemain"}) {
    StatusVariable *r = LmFindStatusVariable(n, c->statusTable, c, FALSE);
    if (r && LmSetStatusVariable(r, &minus, 4, TRUE)) r->changed = TRUE;
  }
  BYTE display[132] = {};
  StatusVariable *d = LmFindStatusVariable("PrinterDisplay", c->statusTable, c, FALSE);
  if (d && LmSetStatusVariable(d, display, sizeof display, TRUE)) d->changed = TRUE;
  // A count, then one 12-byte bin entry per tray.
  const LmBinEntry rows[LM_TRAY_SLOTS] = {
      {2001, 2001, 0xFFFF, 0xFF, 0, 0}, {1, 3, 9, 249, 0, 0}, {2, 3, 9, 249, 0, 0},
      {3, 3, 9, 249, 0, 0},             {4, 3, 9, 249, 0, 0}};
  // The count must equal the number of entries, since CurrentSize derives the length from it: five
  // entries make 4 + 5 x 12 = 64 bytes.
  BYTE bins[4 + sizeof rows];
  const DWORD count = LM_TRAY_SLOTS;
  memcpy(bins, &count, 4);
  memcpy(bins + 4, rows, sizeof rows);
  StatusVariable *b = LmFindStatusVariable("PrinterBinConfig", c->statusTable, c, FALSE);
  if (b && LmSetStatusVariable(b, bins, sizeof bins, TRUE)) b->changed = TRUE;
  LeaveCriticalSection(&c->portLock);
  LmPublishChangedStatus(c);
}

// Fills the table without marking or publishing anything. These values go out through
// LmPublishAllStatus, or when a later step marks their rows.
void LmInitialStatusValues(LmPortContext *c) {
  EnterCriticalSection(&c->portLock);
  DWORD unknown = 0xFFFFFFFF, zero = 0;
  for (const char *n : {"TonerRemain", "CRURemain", "ErrSupplies", "ErrCoverOpen", "ErrPeriodicChange",
                        "ErrHWError", "ErrPaperJam", "ErrPaperSizeError", "ErrBinError"}) {
    StatusVariable *r = LmFindStatusVariable(n, c->statusTable, c, FALSE);
    if (r) LmSetStatusVariable(r, &unknown, 4, TRUE);
  }
  // Set apart from the loop above because this row is 8 bytes long and a 4-byte value would be
  // refused.
  BYTE eight[8];
  memset(eight, 0xFF, sizeof eight);
  if (StatusVariable *r = LmFindStatusVariable("ErrNoPaper2", c->statusTable, c, FALSE))
    LmSetStatusVariable(r, eight, 8, TRUE);
  if (StatusVariable *r = LmFindStatusVariable("JobStatus", c->statusTable, c, FALSE))
    LmSetStatusVariable(r, &zero, 4, TRUE);
  LeaveCriticalSection(&c->portLock);
}

// Joins the bits of all matching rows: word 1 = 0x80 with word 2 = 0x40000 gives 0x100000 | 0x40 =
// 0x100040.
DWORD LmPortStatusBits(const DWORD s[3]) {
  DWORD bits = 0;
  for (const auto &r : kPortMap)
    if (Applies(r, s)) bits |= r.bits;
  return bits;
}

void LmPortStatusFor(const DWORD s[3], DWORD *st, DWORD *sev) {
  *st = 0;
  *sev = 0;
  for (const auto &r : kPortMap)
    if (Applies(r, s)) {
      *st = r.status;
      *sev = r.severity;
      // Stops at the first match. For word 1 = 0x80 with word 2 = 0x40000 that is the 0x80 row,
      // giving status 8 and severity 1; without a match both stay 0.
      return;
    }
}

BOOL LmSetPortStatus(LmPortContext *c, const DWORD s[3]) {
  PORT_INFO_3W pi{};
  // Only the first node is compared. If its class differs from the port's, status and severity
  // stay 0; without any node the status is reported as it is.
  if (!c->printerNodes || SharesClass(c->printerNodes->modelClass, c->modelClass))
    LmPortStatusFor(s, &pi.dwStatus, &pi.dwSeverity);
  return SetPortW(nullptr, c->portName, 3, reinterpret_cast<LPBYTE>(&pi));
}

void LmPushPrinterStatus(LmPortContext *c, LmPrinterNode *node, const DWORD status[3]) {
  DWORD s[3] = {status[0], status[1], status[2]};
  DWORD bits = LmPortStatusBits(s);
  // 0x1000 is also what the table yields for word 1 = 0x200, the substitute PublishRow sends to a
  // node of another class.
  if (node && !SharesClass(node->modelClass, c->modelClass) && !(s[1] & 0x0F00)) bits = 0x1000;
  // The spooler is told only when the bits differ from the last ones it accepted for this node.
  // Without a node there is no such memory and each call goes on.
  if (node && node->lastPortBitsValid && node->lastPortBits == bits) return;
  HANDLE m = CreateMutexW(nullptr, FALSE, u"QERPMON:OpenPrinterMutex");
  if (!m) return;
  // Does not wait: if another holder has the mutex, this push is dropped. The remembered bits stay
  // as they were, so a later call with the same status tries again.
  DWORD w = WaitForSingleObject(m, 0);
  // An abandoned mutex is owned by this thread as well and must be released in the same way.
  if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED_0) {
    // Remembered only after SetPortW succeeded, so a failed report is not taken for a delivered
    // one.
    if (LmSetPortStatus(c, s) && node) {
      node->lastPortBits = bits;
      node->lastPortBitsValid = TRUE;
    }
    ReleaseMutex(m);
  }
  CloseHandle(m);
}
