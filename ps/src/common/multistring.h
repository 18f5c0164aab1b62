// A multi-string (NUL-separated strings ended by an empty string) in a fixed
// 2048-byte area, always ended by an empty string.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvps {

class MultiStringList {
 public:
  static constexpr size_t kAreaSize = 2048;

  MultiStringList() { Init(nullptr); }
  explicit MultiStringList(const char *multi) { Init(multi); }
  virtual ~MultiStringList() = default;

  // Slot order of the virtual operations is that of the shared interface.
  virtual const char *Next();
  virtual bool AppendString(const char *text);
  virtual bool Contains(const char *text) const;
  virtual bool AppendList(const char *multi);
  virtual const char *At(int index) const;

  void Init(const char *multi);
  const char *First();
  int IndexOf(const char *text) const;
  int Count() const { return count_; }
  const char *Data() const { return area_; }
  // Bytes of the list including the final empty string.
  size_t Size() const { return end_ + 1; }

 private:
  char area_[kAreaSize];
  int count_ = 0;
  size_t read_ = 0;  // offset of the string at the read position
  size_t end_ = 0;   // offset of the final empty string
};

// Copies the multi-string src (at most srcMax bytes are looked at) with its
// final NUL into out when it fits; returns the end of the copy (the final
// NUL) and the number of strings, or nullptr when it does not fit or src is
// not ended within srcMax bytes.
char *CopyMultiString(char *out, size_t outSize, const char *src, size_t srcMax, int *countOut);

}  // namespace kvps
