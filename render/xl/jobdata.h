// The job data record: the job's output handle with a 2,048-byte output
// buffer, and the bookkeeping of stored pages (first page number, pages
// stored, one information record per stored page).
//
// The renderer keeps one per job for its stored pages and never buffers
// output in it; the spool side extends it with its page store.
#pragma once

#include "render/xl/varray.h"

enum JobDataMode : WORD {
  JOBDATA_CLOSED = 0,
  JOBDATA_PRINTER = 1,
  JOBDATA_PAGESTORE = 2,  // spool side only
};

inline constexpr DWORD JOBDATA_BUFFER_SIZE = 2048;

// How the record reaches the printer: the renderer's EngWritePrinter, the
// spool side's WritePrinter. close may be none.
struct JobDataIo {
  BOOL (*write)(HANDLE printer, const void* data, DWORD count, DWORD* written);
  BOOL (*close)(HANDLE printer);
};

struct JobData {
  WORD mode;
  HANDLE printer;
  WORD firstPage;
  WORD pageCount;
  VariableArray pageInfo;
  DWORD buffered;
  BYTE buffer[JOBDATA_BUFFER_SIZE];
  const JobDataIo* io;
};

// The renderer's record of a stored page: the logical paper description of
// the layout block when the page was stored, and its orientation flag.
struct StoredPageInfo {
  BYTE paper[32];
  DWORD landscape;
};
static_assert(sizeof(StoredPageInfo) == 36);

// A new zero-filled record, closed, its page part enabled; none when memory
// runs out.
JobData* jobData_enable(const JobDataIo* io);
// Disables the page part and frees the record; the page part's result.
int jobData_disable(JobData* jd);
int jobData_open(JobData* jd, HANDLE printer, LPCWSTR documentName, LPCWSTR secondName, DWORD flag);
int jobData_close(JobData* jd, BOOL success);

int jobData_page_enable(JobData* jd);
int jobData_page_startToUse(JobData* jd, WORD firstPage, WORD itemSize, WORD block);
int jobData_page_disable(JobData* jd);
int jobData_page_setPageInfo(JobData* jd, WORD page, DWORD size, const void* source);
int jobData_page_getPageInfo(JobData* jd, WORD page, DWORD size, void* destination);
int jobData_page_startToStore(JobData* jd, WORD page);
int jobData_page_endToStore(JobData* jd);

int jobData_spool_flush(JobData* jd);
