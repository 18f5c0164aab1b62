// What tells a file's later change apart: its identity and stamps, and
// whether those stamps are old enough to be trusted for that.
#pragma once

#include <sys/stat.h>
#include <time.h>

namespace orvu {

struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};

  static FileStamp Of(const struct stat &st) {
    FileStamp f;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtime = st.st_mtim;
    f.ctime = st.st_ctim;
    return f;
  }

  bool operator==(const FileStamp &o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }

  // The kernel stamps files from a clock that lags real time by up to a
  // tick, so two writes in one tick may leave the same stamps: a change is
  // told apart by them only once they are older than this when looked at.
  static constexpr long long kSettleNs = 100LL * 1000 * 1000;

  static long long Ns(const timespec &t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

  static long long NowNs() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return Ns(t);
  }

  // Whether stamps seen after the moment began (NowNs) will change with
  // any later change to the file.
  bool SettledBefore(long long began) const {
    return Ns(mtime) <= began - kSettleNs && Ns(ctime) <= began - kSettleNs;
  }
};

}  // namespace orvu
