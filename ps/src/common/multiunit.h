// A length kept in micrometres and in 1/100000 inch, given in any of the
// four units with a fixed number of decimals.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvps {

enum Unit { kUnitMicrometre = 0, kUnitMillimetre = 1, kUnitInch100k = 2, kUnitPoint100k = 3 };

class MultiUnitValue {
 public:
  explicit MultiUnitValue(bool rounding = false) : rounding_(rounding) {}

  void Set(uint32_t value, int unit);
  // The value in units of 10^-decimals of the unit.
  uint32_t Get(int decimals, int unit) const;
  // "%d" or "%d.%0Nd" (N = 1..5); out holds at least 64 bytes.
  bool Format(char *out, size_t outSize, int decimals, int unit) const;

  void SetRounding(bool on) { rounding_ = on; }
  uint32_t metricValue() const { return metricValue_; }
  uint32_t inchValue() const { return inchValue_; }

 private:
  uint32_t metricValue_ = 0;  // micrometres
  uint32_t inchValue_ = 0;    // 1/100000 inch
  bool rounding_;
};

}  // namespace kvps
