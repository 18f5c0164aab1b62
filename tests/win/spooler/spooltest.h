// What the despooling tests share: job bytes, the names in a PJL job, and
// a job's state in the queue.
#pragma once

#include <cstring>
#include <string>

#include "win/hostspool.h"
#include "win/windows.h"

namespace spooltest {

inline std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char('A' + (i * 7 + i / 251) % 26);
  return s;
}

// The NAME="..." of the first `line` (say "@PJL JOB") in text, "" when none.
inline std::string NameIn(const std::string &text, const std::string &line) {
  size_t p = text.find(line + " NAME=\"");
  if (p == std::string::npos) return "";
  p += line.size() + 7;
  return text.substr(p, text.find('"', p) - p);
}

// The job's status, or ~0 when the printer's queue has no such job.
inline DWORD JobStatus(const char16_t *printer, DWORD job) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return ~0u;
  BYTE buf[1024];
  DWORD needed = 0, status = ~0u;
  if (GetJobW(h, job, 1, buf, sizeof buf, &needed)) {
    JOB_INFO_1W ji;
    memcpy(&ji, buf, sizeof ji);
    status = ji.Status;
  }
  ClosePrinter(h);
  return status;
}

// The job still has its spool file.
inline bool JobHasData(DWORD job) {
  DWORD needed = 0;
  SetLastError(0);
  return HostSpoolJobData(job, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

}  // namespace spooltest
