// Packing of spooler records into a caller's buffer: fixed records first,
// their strings behind them, as the spooler's enumeration functions return
// them. The size needed is always counted, whether or not it fits.
#pragma once

#include <cstring>
#include <string>

#include "win/windows.h"

namespace spool {

class Packer {
 public:
  Packer(LPBYTE buf, DWORD cb, size_t fixedBytes) : buf_(buf), cb_(cb), fixed_(fixedBytes), strings_(0) {}
  // Total bytes needed so far.
  DWORD Needed() const { return DWORD(fixed_ + strings_); }
  bool Fits() const { return buf_ && uint64_t(fixed_) + strings_ <= cb_; }
  // Counts a string; call for every string before Place().
  void Count(const std::u16string &s) { strings_ += (s.size() + 1) * sizeof(WCHAR); }
  // After counting, lays strings out from the end of the fixed part.
  LPWSTR Place(const std::u16string &s) {
    size_t n = (s.size() + 1) * sizeof(WCHAR);
    LPWSTR p = reinterpret_cast<LPWSTR>(buf_ + fixed_ + placed_);
    memcpy(p, s.c_str(), n);
    placed_ += n;
    return p;
  }

 private:
  LPBYTE buf_;
  DWORD cb_;
  size_t fixed_;
  size_t strings_;
  size_t placed_ = 0;
};

// The two-pass ending: ERROR_INSUFFICIENT_BUFFER with the size written, or TRUE.
inline BOOL PackResult(const Packer &p, LPDWORD pcbNeeded) {
  if (pcbNeeded) *pcbNeeded = p.Needed();
  if (!p.Fits()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

}  // namespace spool
