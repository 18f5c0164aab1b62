// The device the engine's fuzz targets draw on.
#pragma once

#include <cstdlib>

#include "win/hostengine.h"

namespace engfuzz {

// The engine tests' recording driver hooks nothing unless told: every
// drawing call lands in the engine's own fallbacks.
inline HOSTENG_DEVICE *Device() {
  static HOSTENG_DEVICE *dev = [] {
    HOSTENG_DEVICE *d = HostEngCreateDevice(u"enginestub.dll", nullptr, nullptr, nullptr);
    if (!d) abort();
    return d;
  }();
  return dev;
}

}  // namespace engfuzz
