// A JPEG work file over a host temporary file, for the image finisher's
// tests that run without the spool library.
#pragma once

#include <stdlib.h>

#include "spool/recomp.h"
#include "win/windows.h"

namespace stagetest {

struct HostWork {
  JpegWorkFile ops;
  HANDLE file;
  WCHAR name[MAX_PATH];
};

inline JpegWorkFile *HostWorkCreate() {
  HostWork *w = static_cast<HostWork *>(calloc(1, sizeof(HostWork)));
  // calloc leaves 0 here, which isUsable would take for an open file.
  w->file = INVALID_HANDLE_VALUE;
  w->ops.arg = w;
  w->ops.isUsable = [](void *a) -> BOOL { return static_cast<HostWork *>(a)->file != INVALID_HANDLE_VALUE; };
  w->ops.open = [](void *a) -> BOOL {
    HostWork *h = static_cast<HostWork *>(a);
    WCHAR dir[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, dir);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small. With 0
    // as its number, GetTempFileNameW creates the file itself, hence CREATE_ALWAYS below.
    if (!n || n >= MAX_PATH || !GetTempFileNameW(dir, u"KVP", 0, h->name)) return FALSE;
    h->file = CreateFileW(h->name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    return h->file != INVALID_HANDLE_VALUE;
  };
  w->ops.seek = [](void *a, DWORD pos) -> BOOL {
    return SetFilePointer(static_cast<HostWork *>(a)->file, (LONG)pos, nullptr, FILE_BEGIN) == pos;
  };
  w->ops.write = [](void *a, const BYTE *data, DWORD bytes) -> BOOL {
    DWORD done = 0;
    // A short write counts as a failure.
    return WriteFile(static_cast<HostWork *>(a)->file, data, bytes, &done, nullptr) && done == bytes;
  };
  w->ops.read = [](void *a, BYTE *data, DWORD bytes, DWORD *got) -> BOOL {
    *got = 0;
    // At the end of the file this succeeds with *got at 0.
    return ReadFile(static_cast<HostWork *>(a)->file, data, bytes, got, nullptr);
  };
  return &w->ops;
}

inline void HostWorkClose(JpegWorkFile *wf) {
  HostWork *w = static_cast<HostWork *>(wf->arg);
  if (w->file != INVALID_HANDLE_VALUE) CloseHandle(w->file);
  // Tested apart from the handle, since the name may exist although CreateFileW failed. The handle
  // is closed first because it was opened without sharing.
  if (w->name[0]) DeleteFileW(w->name);
  // ops lies inside w, so wf is invalid from here on.
  free(w);
}

}  // namespace stagetest
