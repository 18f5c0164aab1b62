// Resources: the .res parser, FindResource and kin, string tables.
#include <elf.h>

#include <cstring>
#include <string>

#include "object.h"
#include "orvu/bytes.h"
#include "res.h"
#include "win/windows.h"

namespace host {
namespace {

char16_t FoldUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 letters, as the resource compiler folds them.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// Reads a TYPE or NAME field at p, which may not pass end. Returns the
// bytes it took, 0 when it does not fit.
size_t ReadName(const BYTE *p, const BYTE *end, ResName *out) {
  if (end - p < 2) return 0;
  if (le_Get16(p) == 0xFFFF) {
    if (end - p < 4) return 0;
    out->isId = true;
    out->id = le_Get16(p + 2);
    return 4;
  }
  out->isId = false;
  out->str.clear();
  for (const BYTE *q = p; end - q >= 2; q += 2) {
    char16_t c = le_Get16(q);
    if (c == 0) return static_cast<size_t>(q - p) + 2;
    out->str.push_back(FoldUpper(c));
  }
  return 0;
}

// A caller's type or name: an integer id, "#123" (an id written as text),
// or a name.
ResName NameFromArg(LPCWSTR s) {
  ResName n;
  if (IS_INTRESOURCE(s)) {
    n.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(s));
    return n;
  }
  if (s[0] == u'#' && s[1] != 0) {
    uint32_t v = 0;
    const WCHAR *q = s + 1;
    while (*q >= u'0' && *q <= u'9' && v <= 0xFFFF) v = v * 10 + (*q++ - u'0');
    if (*q == 0 && v <= 0xFFFF) {
      n.id = static_cast<WORD>(v);
      return n;
    }
  }
  n.isId = false;
  for (; *s; ++s) n.str.push_back(FoldUpper(*s));
  return n;
}

WORD PrimaryLang(WORD lang) { return lang & 0x3FF; }

void AppendKey(const ResName &n, std::u16string *k) {
  // Names never hold a NUL, so it can end one part of a key.
  if (n.isId) {
    k->push_back(u'#');
    k->push_back(static_cast<char16_t>(n.id));
  } else {
    k->push_back(u'$');
    k->append(n.str);
  }
  k->push_back(0);
}

// Language fallback: the exact language, then the neutral form of its
// primary language, then neutral, then the first one present.
const ResEntry *FindEntry(const ResTable &t, const ResName &type, const ResName &name, WORD lang,
                          DWORD *err) {
  const ResEntry *byPrimary = nullptr, *neutral = nullptr, *any = nullptr;
  auto it = t.byName.find(ResKey(type, name));
  if (it != t.byName.end()) {
    for (uint32_t i : it->second) {
      const ResEntry &e = t.entries[i];
      if (e.lang == lang) return &e;
      if (!byPrimary && e.lang == PrimaryLang(lang) && PrimaryLang(lang) != 0) byPrimary = &e;
      if (!neutral && e.lang == 0) neutral = &e;
      if (!any) any = &e;
    }
  }
  if (byPrimary) return byPrimary;
  if (neutral) return neutral;
  if (any) return any;
  *err = t.types.count(ResKey(type)) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
  return nullptr;
}

// Resolves a module's table and an HRSRC of it; the caller holds the lock.
const ResEntry *CheckResInfo(HMODULE h, HRSRC info) {
  const ResTable *t = ModuleResources(h);
  if (!t) return nullptr;
  auto *e = reinterpret_cast<const ResEntry *>(info);
  const ResEntry *first = t->entries.data();
  if (!e || t->entries.empty() || e < first || e >= first + t->entries.size()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return e;
}

HRSRC FindResourceImpl(HMODULE h, LPCWSTR type, LPCWSTR name, WORD lang, bool anyLang) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ModuleLockGuard lock;
  const ResTable *t = ModuleResources(h);
  if (!t) return nullptr;
  ResName ty = NameFromArg(type), nm = NameFromArg(name);
  DWORD err = ERROR_RESOURCE_NAME_NOT_FOUND;
  const ResEntry *e = nullptr;
  if (anyLang) {
    // The language-less lookup prefers neutral, then the user's language.
    e = FindEntry(*t, ty, nm, 0, &err);
    if (e && e->lang != 0) {
      const ResEntry *u = FindEntry(*t, ty, nm, GetUserDefaultLangID(), &err);
      if (u) e = u;
    }
  } else {
    e = FindEntry(*t, ty, nm, lang, &err);
  }
  if (!e) {
    SetLastError(err);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<ResEntry *>(e));
}

// The UTF-16 text of string uID: a pointer into the module's image and its
// length. Returns false (last error set) when its block is missing or
// malformed; an entry that is empty gives true with length 0.
bool FindString(HINSTANCE h, UINT uID, const WCHAR **text, size_t *len) {
  if (uID > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  HRSRC info = FindResourceImpl(h, RT_STRING, MAKEINTRESOURCEW(uID / 16 + 1), 0, true);
  if (!info) return false;
  auto *e = reinterpret_cast<const ResEntry *>(info);
  const BYTE *p = e->data, *end = e->data + e->size;
  for (UINT i = 0;; ++i) {
    if (end - p < 2) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return false;
    }
    size_t n = le_Get16(p);
    p += 2;
    if (static_cast<size_t>(end - p) / 2 < n) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return false;
    }
    if (i == uID % 16) {
      // Every string starts on a WORD boundary: the parser accepts only
      // DWORD-aligned images and the lengths are WORDs.
      *text = reinterpret_cast<const WCHAR *>(p);
      *len = n;
      return true;
    }
    p += 2 * n;
  }
}

}  // namespace

bool ResLooksLikeResFile(const void *p, size_t n) {
  static const BYTE kEmpty[kResHeaderMin] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
  return n >= kResHeaderMin && std::memcmp(p, kEmpty, kResHeaderMin) == 0;
}

std::u16string ResKey(const ResName &type) {
  std::u16string k;
  AppendKey(type, &k);
  return k;
}

std::u16string ResKey(const ResName &type, const ResName &name) {
  std::u16string k;
  AppendKey(type, &k);
  AppendKey(name, &k);
  return k;
}

DWORD ResParse(const void *image, size_t n, ResTable *out) {
  out->entries.clear();
  out->byName.clear();
  out->types.clear();
  auto *base = static_cast<const BYTE *>(image);
  if (!ResLooksLikeResFile(image, n) || reinterpret_cast<uintptr_t>(base) % 4 != 0) return ERROR_BAD_EXE_FORMAT;
  uint64_t off = kResHeaderMin;
  while (off < n) {
    if (n - off < 8) return ERROR_BAD_EXE_FORMAT;
    const BYTE *p = base + off;
    uint64_t dataSize = le_Get32(p), headerSize = le_Get32(p + 4);
    uint64_t avail = n - off;
    if (headerSize < 8 + 4 + 4 + 16 || headerSize % 4 != 0 || headerSize > avail || dataSize > avail - headerSize)
      return ERROR_BAD_EXE_FORMAT;
    const BYTE *hend = p + headerSize;
    ResEntry e;
    const BYTE *q = p + 8;
    size_t used = ReadName(q, hend, &e.type);
    if (!used) return ERROR_BAD_EXE_FORMAT;
    q += used;
    used = ReadName(q, hend, &e.name);
    if (!used) return ERROR_BAD_EXE_FORMAT;
    q += used;
    uint64_t fixed = (static_cast<uint64_t>(q - p) + 3) & ~uint64_t{3};
    if (fixed + 16 != headerSize) return ERROR_BAD_EXE_FORMAT;
    e.lang = le_Get16(p + fixed + 6);
    e.data = hend;
    e.size = static_cast<DWORD>(dataSize);
    out->entries.push_back(std::move(e));
    // The padding after the last entry's data may be missing.
    off += headerSize + ((dataSize + 3) & ~uint64_t{3});
  }
  for (uint32_t i = 0; i < out->entries.size(); ++i) {
    const ResEntry &e = out->entries[i];
    out->byName[ResKey(e.type, e.name)].push_back(i);
    out->types.insert(ResKey(e.type));
  }
  return ERROR_SUCCESS;
}

bool ResFindInNotes(const void *notes, size_t n, const void **img, size_t *imgLen) {
  auto *p = static_cast<const BYTE *>(notes);
  uint64_t off = 0;
  while (n - off >= 12) {
    uint64_t namesz = le_Get32(p + off), descsz = le_Get32(p + off + 4);
    uint32_t type = le_Get32(p + off + 8);
    uint64_t nameOff = off + 12;
    uint64_t descOff = nameOff + ((namesz + 3) & ~uint64_t{3});
    if (descOff > n || descsz > n - descOff) return false;
    if (type == kResNoteType && namesz == 5 && std::memcmp(p + nameOff, "ORVU", 5) == 0) {
      *img = p + descOff;
      *imgLen = descsz;
      return true;
    }
    off = descOff + ((descsz + 3) & ~uint64_t{3});
    if (off > n) return false;
  }
  return false;
}

bool ResFindInElfFile(const void *file, size_t n, const void **img, size_t *imgLen) {
  auto *p = static_cast<const BYTE *>(file);
  Elf64_Ehdr eh;
  if (n < sizeof eh) return false;
  std::memcpy(&eh, p, sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr))
    return false;
  uint64_t phEnd = eh.e_phoff + uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr);
  if (eh.e_phoff > n || phEnd > n) return false;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, p + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type != PT_NOTE || ph.p_offset > n || ph.p_filesz > n - ph.p_offset) continue;
    if (ResFindInNotes(p + ph.p_offset, ph.p_filesz, img, imgLen)) return true;
  }
  return false;
}

}  // namespace host

using host::ModuleLockGuard;
using host::ResEntry;

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return host::FindResourceImpl(hModule, lpType, lpName, 0, true);
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  return host::FindResourceImpl(hModule, lpType, lpName, wLanguage, false);
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  ModuleLockGuard lock;
  const ResEntry *e = host::CheckResInfo(hModule, hResInfo);
  return e ? const_cast<BYTE *>(e->data) : nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  ModuleLockGuard lock;
  const ResEntry *e = host::CheckResInfo(hModule, hResInfo);
  return e ? e->size : 0;
}

// Resources stay mapped with their module; there is nothing to free.
BOOL WINAPI FreeResource(HGLOBAL hResData) { return FALSE; }

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR *text = nullptr;
  size_t len = 0;
  bool found = host::FindString(hInstance, uID, &text, &len);
  if (cchBufferMax == 0) {
    // The caller asked for a read-only pointer into the resource.
    if (!found) return 0;
    const WCHAR *ro = text;
    std::memcpy(lpBuffer, &ro, sizeof ro);
    return static_cast<int>(len);
  }
  if (!found) {
    lpBuffer[0] = 0;
    return 0;
  }
  size_t n = len < static_cast<size_t>(cchBufferMax) - 1 ? len : static_cast<size_t>(cchBufferMax) - 1;
  std::memcpy(lpBuffer, text, n * sizeof(WCHAR));
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  lpBuffer[0] = 0;
  const WCHAR *text = nullptr;
  size_t len = 0;
  if (!host::FindString(hInstance, uID, &text, &len)) return 0;
  // Whole characters only: a double-byte character that does not fit is
  // left out rather than split.
  size_t room = static_cast<size_t>(cchBufferMax) - 1, used = 0;
  for (size_t i = 0; i < len;) {
    int units = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < len) ? 2 : 1;
    char tmp[8];
    int bytes = WideCharToMultiByte(CP_ACP, 0, text + i, units, tmp, sizeof tmp, nullptr, nullptr);
    if (bytes <= 0 || used + static_cast<size_t>(bytes) > room) break;
    std::memcpy(lpBuffer + used, tmp, static_cast<size_t>(bytes));
    used += static_cast<size_t>(bytes);
    i += static_cast<size_t>(units);
  }
  lpBuffer[used] = 0;
  return static_cast<int>(used);
}

}  // extern "C"
