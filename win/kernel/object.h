// Kernel objects and the process handle table, shared by every part of the
// host layer that hands out kernel HANDLEs (files, mappings, events,
// mutexes, semaphores, threads, tokens, find handles, heaps are separate).
//
// A handle value is ((generation << 16 | slot + 1) << 2): never 0, never
// INVALID_HANDLE_VALUE, and a closed or foreign value fails the generation
// check with ERROR_INVALID_HANDLE instead of reaching a freed object.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "win/windows.h"

namespace host {

enum class ObjType : uint32_t {
  Any = 0,
  File,
  Mapping,
  Event,
  Mutex,
  Semaphore,
  Thread,
  Process,
  Token,
  FindFile,
  Other,
};

// Reference-counted; the handle table holds one reference per handle and
// every HandleGet() one more until ObjRelease().
struct HOSTAPI KObject {
  explicit KObject(ObjType t) : type(t) {}
  virtual ~KObject();
  KObject(const KObject &) = delete;
  KObject &operator=(const KObject &) = delete;

  const ObjType type;
  std::atomic<int> refs{1};
};

HOSTAPI void ObjAddRef(KObject *obj);
HOSTAPI void ObjRelease(KObject *obj);

// Inserts obj, taking over the caller's reference. Returns NULL (last error
// ERROR_NOT_ENOUGH_MEMORY) when the table is full; the object is released then.
HOSTAPI HANDLE HandleInsert(KObject *obj);
// Resolves h to an object of the given type (Any: of any type) and adds a
// reference. Returns nullptr with ERROR_INVALID_HANDLE otherwise.
HOSTAPI KObject *HandleGet(HANDLE h, ObjType type);
// Removes h from the table and drops its reference.
HOSTAPI BOOL HandleClose(HANDLE h);
// Number of open handles (tests use it to find leaks).
HOSTAPI size_t HandleCount();

template <class T>
T *HandleGetAs(HANDLE h, ObjType type) {
  return static_cast<T *>(HandleGet(h, type));
}

// Keeps a reference for the lifetime of a scope.
template <class T>
class ObjRef {
 public:
  explicit ObjRef(T *p = nullptr) : p_(p) {}
  ~ObjRef() {
    if (p_) ObjRelease(p_);
  }
  ObjRef(const ObjRef &) = delete;
  ObjRef &operator=(const ObjRef &) = delete;
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T *p_;
};

// UTF-16 helpers for the host's own use (paths, names). Lone surrogates are
// replaced by U+FFFD in both directions.
HOSTAPI std::string Utf16ToUtf8(const WCHAR *s, size_t n);
HOSTAPI std::string Utf16ToUtf8(const WCHAR *s);
HOSTAPI std::u16string Utf8ToUtf16(const std::string &s);
HOSTAPI size_t Wcslen(const WCHAR *s);

}  // namespace host
