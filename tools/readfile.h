// A whole file read by a tool: a folder, a device or a read error is a
// reason the tool reports, never an exception out of a stream buffer.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tools {

// Buf is any byte container with size(), resize() and data().
template <class Buf>
bool ReadWholeFile(const std::string &path, Buf *out, std::string *why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  struct stat st;
  bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    *why = !known ? strerror(errno) : S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file";
    close(fd);
    return false;
  }
  out->resize(0);
  size_t have = 0;
  for (;;) {
    if (out->size() - have < 65536) out->resize(have + 65536 + have / 2);
    ssize_t n = read(fd, reinterpret_cast<char *>(out->data()) + have, out->size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = strerror(errno);
      close(fd);
      out->resize(0);
      return false;
    }
    if (n == 0) break;
    have += size_t(n);
  }
  close(fd);
  out->resize(have);
  return true;
}

}  // namespace tools
