// Inside the spooler: the A forms of packed records.
#pragma once

#include <vector>

#include "jobpack.h"
#include <string>

#include "win/windows.h"

namespace spool {

// ANSI text of the A functions, in the host's ANSI code page.
std::u16string ToWide(const char *s, size_t n);
std::u16string ToWide(const char *s);
std::string ToAnsi(const char16_t *s, size_t n);

// Repacks count records of recSize bytes whose LPWSTR fields lie at the
// given offsets into out as their A forms (same layout, ANSI strings behind
// the records), with the two-pass size protocol. Fields that are not
// strings are copied as they are. A field may hold a list of strings ended
// by an empty one when its offset is in lists.
BOOL NarrowRecords(const BYTE *w, DWORD count, size_t recSize, const std::vector<size_t> &strings, LPBYTE out,
                   DWORD cb, LPDWORD pcbNeeded, const std::vector<size_t> &lists = {});

}  // namespace spool
