// The per-user list of temporary document-property files, its purge, and
// the driver's plain file deletion.
//
// Entry: value "QFaxInfo_<n>" (n from 1, no leading zeros), REG_BINARY, 532 bytes:
//   0    524  the file's full path, UTF-16, NUL-terminated, the rest zero
//   524  4    owner: the process that registered the file
//   528  4    owner's instance: that process's start time, so that a reused
//             process id does not keep a file alive
// Host windows live inside their process, so the process stands for the
// owner window: a file stays while the property sheet's process runs.
//
// A purge deletes only files the driver made itself (KVF*.tmp in the
// temporary folder); an entry naming any other path only loses its entry.
#pragma once

#include "win/windef.h"

WIN_BEGIN_DECLS

inline constexpr DWORD REGTEMPFILE_ENTRY_SIZE = 532;
inline constexpr DWORD REGTEMPFILE_PATH_CHARS = 262;  // with the NUL
inline constexpr DWORD REGTEMPFILE_OWNER_OFFSET = 524;
inline constexpr DWORD REGTEMPFILE_INSTANCE_OFFSET = 528;
inline constexpr DWORD REGTEMPFILE_MAX_AGE_SECONDS = 604800;

extern const WCHAR kRegTempFileKey[];     // current list, under HKEY_CURRENT_USER
extern const WCHAR kRegTempFileOldKey[];  // older list, only purged
extern const WCHAR kDocPropFilePrefix[];  // "KVF"

// Purges both keys, then registers the file for the calling process.
void RegFile_SetTmpFile(HWND window, LPCWSTR path);
// Purges the older key, then the current key.
void RegFile_DeleteTmpFile(void);
// Adds an entry unless an equal one exists (path compared without case).
// A path that does not fit 261 characters is refused.
void RegTempFile_Add(LPCWSTR path, DWORD owner, DWORD instance);
// Purges one key under HKEY_CURRENT_USER.
void RegTempFile_TryAllDelete(LPCWSTR keyPath);
BOOL drvio_file_delete(LPCWSTR path);

// The calling process as an owner.
void RegTempFile_CurrentOwner(DWORD *owner, DWORD *instance);
// 1 while the process runs and its start time is the stored instance.
int RegTempFile_IsOwnerAlive(DWORD owner, DWORD instance);

// 1 when the path names a file of the driver's own kind: directly in the
// temporary folder, a name "KVF*.tmp" (without case).
int RegTempFile_IsDriverTempName(LPCWSTR path);
// 1 when the path is of the driver's kind and listed in the current key.
int RegTempFile_IsRegistered(LPCWSTR path);

WIN_END_DECLS
