/*
 * Keeps one length in two scales at once and derives each reading from the closer one. Set fills
 * both values, Get scales the matching one to the wanted decimals, and Format prints what Get
 * returns. Conversions in Set truncate; the rounding flag acts only when Get drops digits.
 */
#include "multiunit.h"

#include <cstdio>

#include "kvpslog.h"

namespace kvps {

namespace {

// Decimal digits of each unit's scale: 1, 1000, 100000, 100000.
constexpr int kScaleZeros[4] = {0, 3, 5, 5};

uint64_t Pow10(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

void MultiUnitValue::Set(uint32_t value, int unit) {
  switch (unit) {
    case kUnitMicrometre:
      metricValue_ = value;
      // One inch is 25400 micrometres, so 25400 gives 100000. The product needs 64 bits.
      inchValue_ = uint32_t(uint64_t(value) * 1000000u / 254000u);
      break;
    case kUnitMillimetre:
      metricValue_ = uint32_t(uint64_t(value) * 1000u);
      inchValue_ = uint32_t(uint64_t(metricValue_) * 1000000u / 254000u);
      break;
    case kUnitInch100k:
      inchValue_ = value;
      metricValue_ = uint32_t(uint64_t(value) * 254000u / 1000000u);
      break;
    case kUnitPoint100k:
      // There are 72 points to the inch. 595 points arrive as 59500000 and are kept as 826388, the
      // remainder being lost.
      inchValue_ = value / 72;
      metricValue_ = uint32_t(uint64_t(inchValue_) * 254000u / 1000000u);
      break;
    default:
      KVPS_LOG(kLogError, "Unknown aUnit(%d).\n", unit);
      break;
  }
}

uint32_t MultiUnitValue::Get(int decimals, int unit) const {
  uint64_t base;
  switch (unit) {
    case kUnitMicrometre:
    case kUnitMillimetre:
      base = metricValue_;
      break;
    case kUnitInch100k:
      base = inchValue_;
      break;
    case kUnitPoint100k:
      base = uint64_t(inchValue_) * 72u;
      break;
    default:
      KVPS_LOG(kLogError, "Unknown aUnit(%d).\n", unit);
      return 0;
  }
  if (decimals < 0) decimals = 0;
  int drop = kScaleZeros[unit] - decimals;
  if (drop > 0) {
    uint64_t div = Pow10(drop);
    // Adding half the divisor rounds to nearest. The 826388 above reads back as 59499936, which at
    // two decimals gives 59500 with rounding and 59499 without.
    if (rounding_) base += div / 2;
    base /= div;
  } else if (drop < 0) {
    // More decimals than the unit keeps: the stored value has no more digits.
    base *= Pow10(-drop);
  }
  return uint32_t(base);
}

bool MultiUnitValue::Format(char *out, size_t outSize, int decimals, int unit) const {
  if (!out || outSize == 0) return true;
  if (decimals < 0) decimals = 0;
  if (decimals > 5) decimals = 5;
  size_t cap = outSize < 64 ? outSize : 64;
  uint32_t v = Get(decimals, unit);
  if (decimals == 0) {
    std::snprintf(out, cap, "%u", v);
  } else {
    uint32_t div = uint32_t(Pow10(decimals));
    // The fraction is padded with leading zeros, so 2105 at two decimals prints as "21.05", not
    // "21.5".
    std::snprintf(out, cap, "%u.%0*u", v / div, decimals, v % div);
  }
  return true;
}

}  // namespace kvps
