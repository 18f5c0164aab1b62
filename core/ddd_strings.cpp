// Stored strings of the model file: byte-inverted ANSI texts, or references
// {kind, string ID} into the resource DLLs that printer-information key 35
// names. The DLLs are loaded only from the driver directory and only under a
// bare file name.
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/coreplat.h"
#include "core/ddd_internal.h"
#include "core/resstr.h"
#include "win/windows.h"

constexpr WORD kMinStringBuffer = 1024;
constexpr DWORD kKeyResourceDlls = 35;
constexpr int kMaxResString = 512;

WORD local_initAccel(DDD_RESACCESS **out) {
  auto *res = static_cast<DDD_RESACCESS *>(calloc(1, sizeof(DDD_RESACCESS)));
  if (!res) return DDD_ERR_NOMEM;
  res->resolveRefs = TRUE;
  *out = res;
  return DDD_OK;
}

void local_releaseAccel(DDD_RESACCESS *res) {
  if (!res) return;
  for (DDD_STRBUF &b : res->bufs) free(b.buf);
  if (res->firstDll) corePlat_FreeModule(res->firstDll);
  free(res);
}

static BYTE *local_getStringBuffer(DDD_RESACCESS *res, WORD need, DDD_STRBUF **slot) {
  WORD want = need > kMinStringBuffer ? need : kMinStringBuffer;
  for (DDD_STRBUF &b : res->bufs) {
    if (b.inUse) continue;
    if (b.cap < want) {
      free(b.buf);
      b.buf = static_cast<BYTE *>(malloc(want));
      b.cap = b.buf ? want : 0;
      if (!b.buf) return nullptr;
    }
    b.inUse = TRUE;
    *slot = &b;
    return b.buf;
  }
  return nullptr;
}

BOOL DFILE_IsBareFileName(LPCWSTR name) {
  if (!name || !*name) return FALSE;
  for (LPCWSTR p = name; *p; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') return FALSE;
  return !(name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0)));
}

LPCWSTR DFILE_DriverDirectory(void) { return resource_DriverDirectory(); }

WORD DFILE_GetReadableString(const BYTE *inverted, WORD n, LPWSTR *out, WORD *bytes) {
  size_t len = n;
  bool ascii = true;
  for (WORD i = 0; i < n && len == n; ++i) {
    const BYTE c = static_cast<BYTE>(~inverted[i]);
    if (c == 0) len = i;
    else if (c >= 0x80) ascii = false;
  }
  if (len == n) return DDD_ERR_ARG;  // no terminator inside the field
  // Most texts of a model are ASCII, which every ANSI code page maps to
  // itself: only the others go through the code page.
  std::vector<char> text;
  int chars = static_cast<int>(len);
  if (!ascii) {
    text.resize(len);
    for (size_t i = 0; i < len; ++i) text[i] = static_cast<char>(~inverted[i]);
    chars = corePlat_AnsiToWide(CP_ACP, text.data(), static_cast<int>(len), nullptr, 0);
    if (chars <= 0) return DDD_ERR_ARG;
  }
  auto *w = static_cast<LPWSTR>(calloc(static_cast<size_t>(chars) + 1, sizeof(WCHAR)));
  if (!w) return DDD_ERR_NOMEM;
  if (ascii) {
    for (size_t i = 0; i < len; ++i) w[i] = static_cast<WCHAR>(static_cast<BYTE>(~inverted[i]));
  } else {
    corePlat_AnsiToWide(CP_ACP, text.data(), static_cast<int>(len), w, chars);
  }
  *out = w;
  *bytes = static_cast<WORD>(chars * 2 + 2);
  return DDD_OK;
}

static WORD ReadStoredString(DDDFILE *f, WORD n, LPWSTR *out, WORD *bytes, bool allowRefs);

// Item `index` of key 35 of file f, read without moving its cursor and
// without resolving references (a DLL name that referred to a DLL would
// chase itself).
static LPWSTR ResourceDllName(DDDFILE *f, WORD index) {
  DWORD saved = f->cursor;
  LPWSTR name = nullptr;
  WORD count, len, bytes;
  if (!DFILE_KeyCount(f, kKeyResourceDlls, &count, nullptr) && index < count) {
    bool ok = true;
    for (WORD i = 0; i < index && ok; ++i) ok = !DFILE_ReadU16(f, &len) && !DFILE_Seek(f, len, DFILE_SEEK_CUR);
    if (ok && !DFILE_ReadU16(f, &len) && len) ReadStoredString(f, len, &name, &bytes, false);
  }
  f->cursor = saved;
  return name;
}

static HMODULE LoadResourceDll(DDDFILE *f, WORD index) {
  LPWSTR name = ResourceDllName(f, index);
  HMODULE h = nullptr;
  LPCWSTR dir = DFILE_DriverDirectory();
  if (name && dir && *dir && DFILE_IsBareFileName(name)) {
    std::u16string path(dir);
    path += name;
    if (path.size() < 260) h = corePlat_LoadResourceModule(path.c_str());
  }
  free(name);
  return h;
}

static WORD LoadFromDll(HMODULE h, WORD id, LPWSTR *out, WORD *bytes) {
  WCHAR buf[kMaxResString];
  int n = corePlat_LoadString(h, id, buf, kMaxResString);
  if (n < 0) n = 0;
  auto *w = static_cast<LPWSTR>(calloc(static_cast<size_t>(n) + 1, sizeof(WCHAR)));
  if (!w) return DDD_ERR_NOMEM;
  memcpy(w, buf, static_cast<size_t>(n) * sizeof(WCHAR));
  *out = w;
  *bytes = static_cast<WORD>(n * 2 + 2);
  return DDD_OK;
}

// DDD_ERR_NOTFOUND: not resolvable here, read the bytes as text.
static WORD ResolveReference(DDDFILE *f, const BYTE *b, WORD n, LPWSTR *out, WORD *bytes) {
  if (n <= 5 || b[n - 1] != 0) return DDD_ERR_NOTFOUND;
  WORD kind = static_cast<WORD>(b[n - 5] | b[n - 4] << 8);
  WORD id = static_cast<WORD>(b[n - 3] | b[n - 2] << 8);
  if (!kind || !id) return DDD_ERR_NOTFOUND;
  DDD_RESACCESS *res = f->res;
  if (kind == 1) {
    DDDFILE *main = f->which == DDD_LOCATION_MAIN ? f : f->main;
    if (!main) return DDD_ERR_NOTFOUND;
    if (!res->firstDll) res->firstDll = LoadResourceDll(main, 0);
    if (!res->firstDll) {
      res->resolveRefs = FALSE;  // for the main file and its linked file alike
      return DDD_ERR_NOTFOUND;
    }
    return LoadFromDll(res->firstDll, id, out, bytes);
  }
  HMODULE h = LoadResourceDll(f, static_cast<WORD>(kind - 1));
  if (!h) return DDD_ERR_NOTFOUND;
  WORD rc = LoadFromDll(h, id, out, bytes);
  corePlat_FreeModule(h);
  return rc;
}

static WORD ReadStoredString(DDDFILE *f, WORD n, LPWSTR *out, WORD *bytes, bool allowRefs) {
  *out = nullptr;
  *bytes = 0;
  if (!f || !f->res || n == 0) return DDD_ERR_ARG;
  DDD_STRBUF *slot = nullptr;
  BYTE *buf = local_getStringBuffer(f->res, n, &slot);
  if (!buf) return DDD_ERR_NOMEM;
  WORD rc = DFILE_ReadFile(f, buf, n);
  if (!rc) {
    rc = DDD_ERR_NOTFOUND;
    if (allowRefs && f->res->resolveRefs) rc = ResolveReference(f, buf, n, out, bytes);
    if (rc == DDD_ERR_NOTFOUND) rc = DFILE_GetReadableString(buf, n, out, bytes);
  }
  slot->inUse = FALSE;
  return rc;
}

WORD DFILE_ReadNegativeString(DDDFILE *f, WORD n, LPWSTR *out, WORD *bytes) {
  return ReadStoredString(f, n, out, bytes, true);
}

WORD DFILE_ReadLenString(DDDFILE *f, LPWSTR *out, WORD *bytes) {
  WORD n;
  *out = nullptr;
  *bytes = 0;
  if (DFILE_ReadU16(f, &n)) return DDD_ERR_ARG;
  return n ? DFILE_ReadNegativeString(f, n, out, bytes) : DDD_OK;
}
