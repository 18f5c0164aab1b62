// Stored strings of the model file: byte-inverted ANSI texts, or references
// {kind, string ID} into the resource DLLs that printer-information key 35
// names. The DLLs are loaded only from the driver directory and only under a
// bare file name.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/coreplat.h"
#include "core/ddd_internal.h"
#include "core/resstr.h"
#include "win/windows.h"

constexpr DWORD kKeyResourceDlls = 35;
constexpr int kMaxResString = 512;
constexpr size_t kMaxTextChars = (0xFFFF - 2) / 2;

WORD local_initAccel(DDD_RESACCESS **out) {
  auto *res = static_cast<DDD_RESACCESS *>(calloc(1, sizeof(DDD_RESACCESS)));
  if (!res) return DDD_ERR_NOMEM;
  res->resolveRefs = TRUE;
  *out = res;
  return DDD_OK;
}

void local_releaseAccel(DDD_RESACCESS *res) {
  if (!res) return;
  if (res->firstDll) corePlat_FreeModule(res->firstDll);
  free(res);
}

BOOL DFILE_IsBareFileName(LPCWSTR name) {
  if (!name || !*name) return FALSE;
  for (LPCWSTR p = name; *p; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') return FALSE;
  return !(name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0)));
}

LPCWSTR DFILE_DriverDirectory(void) { return resource_DriverDirectory(); }

namespace {

// Where a text goes: a string of its own (calloc), or a block of the record
// being read, so that it is not made twice. Both give zeroed memory.
struct TextRoom {
  void *record = nullptr;
  LPWSTR Get(size_t chars) const {
    return static_cast<LPWSTR>(record ? DALLOC_Block(record, chars * sizeof(WCHAR)) : calloc(chars, sizeof(WCHAR)));
  }
  void Drop(LPWSTR w) const {
    if (!record) free(w);  // a block goes with its record
  }
};

WORD Readable(const BYTE *inverted, WORD n, const TextRoom &room, LPWSTR *out, WORD *bytes) {
  // The terminator is an inverted 0; the field up to it is ASCII when every
  // inverted byte has its top bit set. Fields run to 64 KB: both are found
  // without a branch per byte.
  const void *end = memchr(inverted, 0xFF, n);
  if (!end) return DDD_ERR_ARG;  // no terminator inside the field
  const size_t len = static_cast<size_t>(static_cast<const BYTE *>(end) - inverted);
  // A text is at most as long as a 16-bit byte count with its terminator holds.
  if (len > kMaxTextChars) return DDD_ERR_ARG;
  uint64_t all = ~uint64_t(0);
  size_t i = 0;
  for (uint64_t word; i + 8 <= len; i += 8) {
    memcpy(&word, inverted + i, 8);
    all &= word;
  }
  BYTE tail = 0xFF;
  for (; i < len; ++i) tail &= inverted[i];
  const bool ascii = (all & 0x8080808080808080ull) == 0x8080808080808080ull && (tail & 0x80);
  // Most texts of a model are ASCII, which every ANSI code page maps to
  // itself: only the others go through the code page, once (no code page
  // makes more UTF-16 units of a text than it has bytes).
  LPWSTR w = room.Get(len + 1);
  if (!w) return DDD_ERR_NOMEM;
  int chars = static_cast<int>(len);
  if (ascii) {
    for (size_t k = 0; k < len; ++k) w[k] = static_cast<WCHAR>(static_cast<BYTE>(~inverted[k]));
  } else {
    // Most texts are short: those are turned back on the stack.
    char shortText[256];
    std::vector<char> longText(len > sizeof shortText ? len : 0);
    char *text = len > sizeof shortText ? longText.data() : shortText;
    for (size_t k = 0; k < len; ++k) text[k] = static_cast<char>(~inverted[k]);
    chars = corePlat_AnsiToWide(CP_ACP, text, static_cast<int>(len), w, static_cast<int>(len));
    if (chars <= 0) {
      room.Drop(w);
      return DDD_ERR_ARG;
    }
  }
  *out = w;
  *bytes = static_cast<WORD>(chars * 2 + 2);
  return DDD_OK;
}

}  // namespace

WORD DFILE_GetReadableString(const BYTE *inverted, WORD n, LPWSTR *out, WORD *bytes) {
  return Readable(inverted, n, TextRoom{}, out, bytes);
}

static WORD ReadStoredString(DDDFILE *f, WORD n, const TextRoom &room, LPWSTR *out, WORD *bytes, bool allowRefs);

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
    if (ok && !DFILE_ReadU16(f, &len) && len) ReadStoredString(f, len, TextRoom{}, &name, &bytes, false);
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

static WORD LoadFromDll(HMODULE h, WORD id, const TextRoom &room, LPWSTR *out, WORD *bytes) {
  WCHAR buf[kMaxResString];
  int n = corePlat_LoadString(h, id, buf, kMaxResString);
  if (n < 0) n = 0;
  LPWSTR w = room.Get(static_cast<size_t>(n) + 1);
  if (!w) return DDD_ERR_NOMEM;
  memcpy(w, buf, static_cast<size_t>(n) * sizeof(WCHAR));
  *out = w;
  *bytes = static_cast<WORD>(n * 2 + 2);
  return DDD_OK;
}

// DDD_ERR_NOTFOUND: not resolvable here, read the bytes as text.
static WORD ResolveReference(DDDFILE *f, const BYTE *b, WORD n, const TextRoom &room, LPWSTR *out, WORD *bytes) {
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
    return LoadFromDll(res->firstDll, id, room, out, bytes);
  }
  HMODULE h = LoadResourceDll(f, static_cast<WORD>(kind - 1));
  if (!h) return DDD_ERR_NOTFOUND;
  WORD rc = LoadFromDll(h, id, room, out, bytes);
  corePlat_FreeModule(h);
  return rc;
}

static WORD ReadStoredString(DDDFILE *f, WORD n, const TextRoom &room, LPWSTR *out, WORD *bytes, bool allowRefs) {
  *out = nullptr;
  *bytes = 0;
  if (!f || !f->res || n == 0) return DDD_ERR_ARG;
  // The image does not change while the file is open: the text is read in place.
  const BYTE *buf = DFILE_Take(f, n);
  if (!buf) return DDD_ERR_ARG;
  WORD rc = DDD_ERR_NOTFOUND;
  if (allowRefs && f->res->resolveRefs) rc = ResolveReference(f, buf, n, room, out, bytes);
  if (rc == DDD_ERR_NOTFOUND) rc = Readable(buf, n, room, out, bytes);
  return rc;
}

WORD DFILE_ReadNegativeString(DDDFILE *f, WORD n, LPWSTR *out, WORD *bytes) {
  return ReadStoredString(f, n, TextRoom{}, out, bytes, true);
}

WORD DFILE_ReadNegativeStringIn(DDDFILE *f, WORD n, void *record, DDD_STRING *out) {
  *out = DDD_STRING{};
  LPWSTR w;
  WORD bytes;
  WORD rc = ReadStoredString(f, n, TextRoom{record}, &w, &bytes, true);
  if (rc) return rc;
  out->str = w;
  out->bytes = bytes;
  return DDD_OK;
}

WORD DFILE_ReadLenStringIn(DDDFILE *f, void *record, DDD_STRING *out) {
  WORD n;
  *out = DDD_STRING{};
  if (DFILE_ReadU16(f, &n)) return DDD_ERR_ARG;
  return n ? DFILE_ReadNegativeStringIn(f, n, record, out) : DDD_OK;
}

WORD DFILE_ReadLenString(DDDFILE *f, LPWSTR *out, WORD *bytes) {
  WORD n;
  *out = nullptr;
  *bytes = 0;
  if (DFILE_ReadU16(f, &n)) return DDD_ERR_ARG;
  return n ? DFILE_ReadNegativeString(f, n, out, bytes) : DDD_OK;
}
