// The manual host clock, moved on whenever a thread waits with a time-out:
// the 1 to 120-second waits of monitors and the spooler pass at once, while
// peers on real time (the simulated printer) keep theirs.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "win/host.h"

namespace hosttest {

class ClockPump {
 public:
  ClockPump() {
    HostClockSetManual(TRUE);
    t_ = std::thread([this] {
      while (!stop_) {
        if (HostClockWaiterCount() > 0) {
          // Counted first: a waiter woken by the step may read the count at once.
          advanced_ += 50;
          HostClockAdvanceMs(50);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~ClockPump() {
    stop_ = true;
    t_.join();
    HostClockSetManual(FALSE);
  }
  ClockPump(const ClockPump &) = delete;
  ClockPump &operator=(const ClockPump &) = delete;
  // Milliseconds the pump has moved the clock on.
  uint64_t Advanced() const { return advanced_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> advanced_{0};
  std::thread t_;
};

}  // namespace hosttest
