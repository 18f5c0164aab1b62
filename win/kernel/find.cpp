// FindFirstFile and friends. A find handle holds the matching entries of
// the directory as they were when the search began.
#include <errno.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hostpath.h"
#include "sys.h"

namespace host {

namespace {

struct FindObj : KObject {
  FindObj() : KObject(ObjType::FindFile) {}
  std::vector<WIN32_FIND_DATAW> items;
  size_t next = 0;
};

bool Match(const char16_t *p, size_t np, const char16_t *n, size_t nn) {
  // Iterative '*' backtracking: at most one resume point is needed.
  size_t pi = 0, ni = 0, star = size_t(-1), mark = 0;
  while (ni < nn) {
    if (pi < np && (p[pi] == u'?' || FoldChar(p[pi]) == FoldChar(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < np && p[pi] == u'*') {
      star = pi++;
      mark = ni;
    } else if (star != size_t(-1)) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < np && p[pi] == u'*') ++pi;
  return pi == np;
}

}  // namespace

// Wildcards as Windows applies them: '*' and '?' without case, "*.*" is
// everything, and a trailing ".*" or "." also takes names without a dot.
static bool WildcardMatch(const std::u16string &pat, const std::u16string &name) {
  if (pat == u"*" || pat == u"*.*") return true;
  if (Match(pat.data(), pat.size(), name.data(), name.size())) return true;
  bool noDot = name.find(u'.') == std::u16string::npos;
  if (noDot && pat.size() >= 2 && pat.compare(pat.size() - 2, 2, u".*") == 0)
    return Match(pat.data(), pat.size() - 2, name.data(), name.size());
  if (noDot && !pat.empty() && pat.back() == u'.') return Match(pat.data(), pat.size() - 1, name.data(), name.size());
  return false;
}

}  // namespace host

using namespace host;

namespace {

bool FillEntry(const struct stat &st, const std::u16string &name, WIN32_FIND_DATAW *fd) {
  if (name.size() >= MAX_PATH) return false;
  std::memset(fd, 0, sizeof *fd);
  fd->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                                             : (FILE_ATTRIBUTE_ARCHIVE | (st.st_mode & S_IWUSR ? 0 : FILE_ATTRIBUTE_READONLY));
  fd->ftCreationTime = FileTimeFromUnix(st.st_ctim);
  fd->ftLastAccessTime = FileTimeFromUnix(st.st_atim);
  fd->ftLastWriteTime = FileTimeFromUnix(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    fd->nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    fd->nFileSizeLow = DWORD(uint64_t(st.st_size));
  }
  std::memcpy(fd->cFileName, name.data(), name.size() * sizeof(WCHAR));
  return true;
}

}  // namespace

extern "C" {

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  HostPath p;
  DWORD e = PathResolve(lpFileName, &p, kPathWildcardLast);
  if (!e) {
    size_t n = Wcslen(lpFileName);
    // "dir\" names no entry; the root has no entry of its own either.
    if (p.isRoot || (n && (lpFileName[n - 1] == u'\\' || lpFileName[n - 1] == u'/'))) e = ERROR_FILE_NOT_FOUND;
    else if (!p.parentOk) e = ERROR_PATH_NOT_FOUND;
  }
  if (e) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  const Sys &s = SysGet();
  DIR *d = s.opendir(p.upathParent.c_str());
  if (!d) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : SysErrorToWin(errno));
    return INVALID_HANDLE_VALUE;
  }
  // The pattern as given: the trailing dot of "*." means something here.
  std::u16string pattern = p.name;
  {
    std::u16string raw(lpFileName);
    size_t cut = raw.find_last_of(u"\\/");
    if (cut == std::u16string::npos) cut = raw.size() > 1 && raw[1] == u':' ? 1 : std::u16string::npos;
    std::u16string last = raw.substr(cut == std::u16string::npos ? 0 : cut + 1);
    if (last.find_first_of(u"*?") != std::u16string::npos) pattern = last;
  }
  auto *f = new FindObj();
  bool isDriveRoot = p.upathParent == RootDir() + "/c";
  while (struct dirent *de = s.readdir(d)) {
    bool dot = !std::strcmp(de->d_name, ".") || !std::strcmp(de->d_name, "..");
    // The root of a drive lists no "." and "..", other directories do.
    if (dot && isDriveRoot) continue;
    std::u16string name = Utf8ToUtf16(de->d_name);
    if (!WildcardMatch(pattern, name)) continue;
    struct stat st;
    std::string full = p.upathParent + "/" + de->d_name;
    if ((dot ? s.stat(full.c_str(), &st) : s.lstat(full.c_str(), &st)) != 0) continue;
    // Links lead out of the Windows tree; they are not part of it.
    if (S_ISLNK(st.st_mode)) continue;
    WIN32_FIND_DATAW item;
    if (FillEntry(st, name, &item)) f->items.push_back(item);
  }
  s.closedir(d);
  if (f->items.empty()) {
    ObjRelease(f);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Windows lists "." and ".." first.
  std::stable_partition(f->items.begin(), f->items.end(), [](const WIN32_FIND_DATAW &x) {
    return x.cFileName[0] == u'.' && (x.cFileName[1] == 0 || (x.cFileName[1] == u'.' && x.cFileName[2] == 0));
  });
  *lpFindFileData = f->items[0];
  f->next = 1;
  HANDLE h = HandleInsert(f);
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  ObjRef<FindObj> f(HandleGetAs<FindObj>(hFindFile, ObjType::FindFile));
  if (!f) return FALSE;
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (f->next >= f->items.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = f->items[f->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  {
    ObjRef<FindObj> f(HandleGetAs<FindObj>(hFindFile, ObjType::FindFile));
    if (!f) return FALSE;
  }
  return HandleClose(hFindFile);
}

}  // extern "C"
