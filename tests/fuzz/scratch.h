// Scratch folders of the fuzz targets (host roots, files written per
// input): in memory where the machine has a tmpfs, as the registry's
// database is written at every settings change, and removed when the
// target exits, so that campaigns do not fill the machine's memory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fuzzscratch {

// A new folder "<prefix>-XXXXXX"; empty when none can be made.
inline std::string Dir(const char *prefix) {
  static std::mutex lock;
  static std::vector<std::string> *made = nullptr;
  std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
  dir += std::string(prefix) + "-XXXXXX";
  if (!mkdtemp(dir.data())) return {};
  std::lock_guard<std::mutex> l(lock);
  if (!made) {
    made = new std::vector<std::string>;
    atexit([] {
      for (const std::string &d : *made) {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
      }
    });
  }
  made->push_back(dir);
  return dir;
}

}  // namespace fuzzscratch
