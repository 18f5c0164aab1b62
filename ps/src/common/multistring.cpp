/*
 * Stores strings back to back in a fixed area, with end_ marking the final empty string that the
 * next append overwrites. Appends check the room first and either store everything or change
 * nothing. First and Next share one read position, while At and IndexOf walk from the start and
 * leave it alone.
 */
#include "multistring.h"

#include <cstring>

namespace kvps {

void MultiStringList::Init(const char *multi) {
  std::memset(area_, 0, sizeof area_);
  count_ = 0;
  read_ = 0;
  end_ = 0;
  if (multi && *multi) AppendList(multi);
}

bool MultiStringList::AppendList(const char *multi) {
  if (!multi) return false;
  // Measure first so that a list that does not fit changes nothing.
  size_t room = kAreaSize - 1 - end_;  // the final NUL stays
  size_t len = 0;
  int n = 0;
  // For "ab", "c" and the final empty string, len goes 3, 5 and n ends at 2.
  while (multi[len]) {
    size_t s = std::strlen(multi + len) + 1;
    len += s;
    ++n;
    if (len > room) return false;
  }
  std::memcpy(area_ + end_, multi, len);
  end_ += len;
  area_[end_] = 0;
  count_ += n;
  return true;
}

// An empty string is refused because it would read as the end of the list.
bool MultiStringList::AppendString(const char *text) {
  if (!text || !*text) return false;
  size_t s = std::strlen(text) + 1;
  if (s > kAreaSize - 1 - end_) return false;
  std::memcpy(area_ + end_, text, s);
  end_ += s;
  area_[end_] = 0;
  ++count_;
  return true;
}

const char *MultiStringList::First() {
  read_ = 0;
  return count_ ? area_ : nullptr;
}

// Advances before answering, so a walk starts with First; calling Next right after Init gives the
// second string.
const char *MultiStringList::Next() {
  if (read_ >= end_) return nullptr;
  read_ += std::strlen(area_ + read_) + 1;
  return read_ < end_ ? area_ + read_ : nullptr;
}

const char *MultiStringList::At(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  size_t off = 0;
  for (int i = 0; i < index; ++i) off += std::strlen(area_ + off) + 1;
  return area_ + off;
}

int MultiStringList::IndexOf(const char *text) const {
  if (!text) return -1;
  size_t off = 0;
  for (int i = 0; i < count_; ++i) {
    if (std::strcmp(area_ + off, text) == 0) return i;
    off += std::strlen(area_ + off) + 1;
  }
  return -1;
}

bool MultiStringList::Contains(const char *text) const { return IndexOf(text) != -1; }

char *CopyMultiString(char *out, size_t outSize, const char *src, size_t srcMax, int *countOut) {
  if (!out || !src) return nullptr;
  size_t len = 0;
  int n = 0;
  // With "ab", "c" and the final NUL, srcMax 6 stops at len 5, copies 6 bytes and returns out + 5
  // with a count of 2. With srcMax 5 the final NUL is out of reach and the copy is refused.
  while (len < srcMax && src[len]) {
    const void *nul = std::memchr(src + len, 0, srcMax - len);
    if (!nul) return nullptr;
    len = size_t(static_cast<const char *>(nul) - src) + 1;
    ++n;
  }
  if (len >= srcMax) return nullptr;  // no final empty string within srcMax
  if (len + 1 > outSize) return nullptr;
  std::memcpy(out, src, len + 1);
  if (countOut) *countOut = n;
  return out + len;
}

}  // namespace kvps
