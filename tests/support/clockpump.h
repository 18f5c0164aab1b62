// The manual host clock, moved on whenever a thread waits with a time-out:
// the 1 to 120-second waits of monitors and the spooler pass at once, while
// peers on real time (the simulated printer) keep theirs.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "win/host.h"

namespace hosttest {

class ClockPump {
 public:
  // whenStill: the clock moves only while no other thread of the process is
  // running or waiting for a processor, so that a peer on real time slowed
  // by a busy machine is not taken for one that does not answer.
  explicit ClockPump(bool whenStill = false) : whenStill_(whenStill) {
    HostClockSetManual(TRUE);
    t_ = std::thread([this] {
      const pid_t self = pid_t(syscall(SYS_gettid));
      int held = 0;
      while (!stop_) {
        // At most some 0.1 s of real time held: a thread that never sleeps
        // must not stop the clock for good.
        if (HostClockWaiterCount() > 0 && (!whenStill_ || !OthersRunning(self) || ++held >= 500)) {
          held = 0;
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
  static bool OthersRunning(pid_t self) {
    DIR *d = opendir("/proc/self/task");
    if (!d) return false;
    bool running = false;
    while (dirent *e = readdir(d)) {
      const pid_t tid = pid_t(atoi(e->d_name));
      if (tid <= 0 || tid == self) continue;
      char path[64], buf[512];
      snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
      const int fd = open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const ssize_t n = read(fd, buf, sizeof buf - 1);
      close(fd);
      if (n <= 0) continue;
      buf[n] = 0;
      // The state follows the name's closing parenthesis.
      const char *at = strrchr(buf, ')');
      if (at && at[1] == ' ' && (at[2] == 'R' || at[2] == 'D')) {
        running = true;
        break;
      }
    }
    closedir(d);
    return running;
  }

  const bool whenStill_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> advanced_{0};
  std::thread t_;
};

}  // namespace hosttest
