// The job data record, renderer build.
#include "render/xl/jobdata.h"

#include <cstdlib>

namespace {

// Index of a page's item, or -1 when the page lies outside the stored range.
int64_t pageSlot(const JobData* jd, WORD page, DWORD size) {
  // An array that was never created or has been disposed has item size 0, so the zero test keeps a
  // caller's size of 0 from matching it. The equality test guarantees that the later copy moves
  // exactly the bytes the caller's buffer holds.
  if (!jd || size == 0 || size != jd->pageInfo.itemSize) return -1;
  // The signed 64-bit difference turns a page before the first one into a negative slot: first
  // page 5 and page 3 give -2, which is refused. The upper bound is the capacity, not pageCount,
  // so a page's record can be filled in before jobData_page_endToStore counts the page.
  int64_t s = static_cast<int64_t>(page) - jd->firstPage;
  if (s < 0 || s >= jd->pageInfo.capacity) return -1;
  return s;
}

}  // namespace

JobData* jobData_enable(const JobDataIo* io) {
  auto* jd = static_cast<JobData*>(std::calloc(1, sizeof(JobData)));
  if (!jd) return nullptr;
  jd->io = io;
  jobData_page_enable(jd);
  return jd;
}

int jobData_disable(JobData* jd) {
  if (!jd) return -1;
  // Nothing is flushed or closed here, so jobData_close has to run earlier if bytes are buffered
  // or the handle is still open.
  int r = jobData_page_disable(jd);
  std::free(jd);
  return r;
}

int jobData_open(JobData* jd, HANDLE printer, LPCWSTR, LPCWSTR, DWORD) {
  if (!jd) return -1;
  // The kernel build's printer open hands the handle back unchanged.
  jd->printer = printer;
  if (!printer) {
    jd->mode = JOBDATA_CLOSED;
    return -1;
  }
  jd->buffered = 0;
  jd->mode = JOBDATA_PRINTER;
  return 0;
}

int jobData_close(JobData* jd, BOOL) {
  if (!jd) return -1;
  // The flush needs the handle and the printer mode, so it runs before both are cleared. On a
  // record that is already closed it fails, and the close returns -1.
  int r = jobData_spool_flush(jd);
  if (!jd->printer)
    r = -1;
  else if (jd->io && jd->io->close && !jd->io->close(jd->printer))
    r = -1;
  jd->printer = nullptr;
  jd->mode = JOBDATA_CLOSED;
  return r;
}

int jobData_page_enable(JobData* jd) {
  if (!jd) return -1;
  jd->firstPage = 0;
  jd->pageCount = 0;
  return variableArray_init(&jd->pageInfo);
}

int jobData_page_startToUse(JobData* jd, WORD firstPage, WORD itemSize, WORD block) {
  if (!jd) return -1;
  jd->pageCount = 0;
  jd->firstPage = firstPage;
  // variableArray_create overwrites the fields without freeing, so the old block would leak
  // without this call.
  variableArray_dispose(&jd->pageInfo);
  if (variableArray_create(&jd->pageInfo, itemSize, block)) {
    variableArray_dispose(&jd->pageInfo);
    return -1;
  }
  return 0;
}

int jobData_page_disable(JobData* jd) {
  if (!jd) return -1;
  jd->firstPage = 0;
  jd->pageCount = 0;
  return variableArray_dispose(&jd->pageInfo);
}

int jobData_page_setPageInfo(JobData* jd, WORD page, DWORD size, const void* source) {
  int64_t s = pageSlot(jd, page, size);
  if (s < 0 || !source) return -1;
  return variableArray_setItem(&jd->pageInfo, static_cast<DWORD>(s), source);
}

int jobData_page_getPageInfo(JobData* jd, WORD page, DWORD size, void* destination) {
  int64_t s = pageSlot(jd, page, size);
  if (s < 0 || !destination) return -1;
  return variableArray_getItem(&jd->pageInfo, static_cast<DWORD>(s), destination);
}

int jobData_page_startToStore(JobData* jd, WORD page) {
  if (!jd) return -1;
  // Pages are accepted only in sequence: with first page 3 and two pages stored, only page 5
  // passes. The sum is taken in 32 bits so that it cannot wrap back to a low page number.
  if (static_cast<DWORD>(page) != static_cast<DWORD>(jd->firstPage) + jd->pageCount) return -1;
  jobData_spool_flush(jd);
  DWORD s = jd->pageCount;
  // Pages arrive one after another, so one growth step always suffices.
  if (s >= jd->pageInfo.capacity && variableArray_expand(&jd->pageInfo)) return -1;
  // A page started again before it was ended reuses its slot, so the clearing removes what the
  // earlier attempt left there.
  return variableArray_setFillData(&jd->pageInfo, s, 0);
}

int jobData_page_endToStore(JobData* jd) {
  if (!jd) return -1;
  int r = jobData_spool_flush(jd);
  // One more page would wrap the 16-bit count to 0 and send the next page to slot 0.
  if (jd->pageCount == 0xFFFF) return -1;
  // The page counts even when the flush failed; the caller learns of the failure only from the
  // result.
  ++jd->pageCount;
  return r;
}

int jobData_spool_flush(JobData* jd) {
  if (!jd || jd->mode != JOBDATA_PRINTER) return -1;
  if (jd->buffered == 0) return 0;
  // The cap keeps the write inside the buffer. A count beyond it still ends as a failure, through
  // the comparison with buffered below.
  DWORD count = jd->buffered < JOBDATA_BUFFER_SIZE ? jd->buffered : JOBDATA_BUFFER_SIZE;
  DWORD written = 0;
  bool ok = jd->io && jd->io->write && jd->io->write(jd->printer, jd->buffer, count, &written) &&
            written == count && count == jd->buffered;
  // A short write drops the bytes: the job has failed either way.
  jd->buffered = 0;
  return ok ? 0 : -1;
}
