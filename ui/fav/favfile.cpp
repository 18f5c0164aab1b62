// The favourite export file: written from a favourite's DEVMODE as its
// differences to favourite 1, read back on top of the reading printer's
// favourite 1. Everything read from the file is outside input: numbers are
// parsed strictly, texts are bounded by the settings they go into, and only
// settings of the DEVMODE that a written file can carry are taken.
#include "ui/fav/fav.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/kvlib.h"
#include "core/usrreg.h"
#include "ddd.h"
#include "ddm_access.h"
#include "ddm_layout.h"
#include "ui/fw/uifw.h"
#include "win/windows.h"

namespace {

constexpr DdmID kDeviceName = 0x0001;
constexpr DdmID kDdmVersion = 0x0101;  // 257
constexpr DdmID kDrvVersion = 0x0102;  // 258
constexpr DdmID kModelName = 0x0103;   // 259
constexpr DdmID kOrientation = 0x0007;
constexpr DdmID kStampName = 0x0129;   // 297
constexpr DdmID kAppMargin = 0x0183;   // 387

constexpr DWORD kSectionChars = 2048;
constexpr DWORD kValueChars = 64;
// A string block never needs more: settings and comments are far smaller.
constexpr LONG kMaxBlockSize = 4096;

std::u16string W(const char *s) { return std::u16string(s, s + strlen(s)); }

std::u16string Dec(long v) {
  char t[24];
  snprintf(t, sizeof t, "%ld", v);
  return W(t);
}

// Settings a file never carries: identity and layout fields of the DEVMODE,
// the device name, the file path, the display position and the margins.
bool IsExcluded(DdmID id) {
  switch (id) {
    case 0x0001: case 0x0006: case 0x0104: case 0x0105: case 0x0176: case 0x01B7: case 0x01BA:
      return true;
  }
  return id >= 0x0720 && id <= 0x0724;  // 1824-1828
}

// Read only: a file that names them would rewrite the DEVMODE's own
// identity (version, size, driver-extra size) instead of a setting.
bool IsIdentity(DdmID id) { return id >= 0x0002 && id <= 0x0005; }

// The layout row of an ID (its block and, for strings, the field's size).
const DdmLayoutRow *LayoutOf(DdmID id, WORD *block) {
  for (int r = 0; r < DDM_LAYOUT_INDEX_ROWS; ++r) {
    if (id < aId_FuncTbl[r].lowId || id > aId_FuncTbl[r].highId) continue;
    for (const DdmLayoutRow *row = aId_FuncTbl[r].table; row && row->id; ++row)
      if (row->id == id) {
        *block = aId_FuncTbl[r].block;
        return row;
      }
    return nullptr;
  }
  return nullptr;
}

bool ReadSetting(DdmID id, const BYTE *dm, BYTE *pd, WORD *type, DWORD *size, ULONG_PTR *cell) {
  *cell = 0;
  return ddm_GetValue(id, const_cast<BYTE *>(dm), pd, type, size, cell) == 0;
}

// A string setting as text (its cell points into the block, maybe unaligned).
std::u16string CellText(ULONG_PTR cell, DWORD size) {
  std::u16string s(size / 2, u'\0');
  if (cell) memcpy(s.data(), reinterpret_cast<const void *>(cell), s.size() * 2);
  size_t n = s.find(u'\0');
  if (n != std::u16string::npos) s.resize(n);
  return s;
}

bool Write(LPCWSTR section, LPCWSTR key, const std::u16string &value, LPCWSTR path) {
  return WritePrivateProfileStringW(section, key, value.c_str(), path) != FALSE;
}

// The profile reader trims blanks and one pair of quotes around a value:
// a line that would lose either goes in quotes.
std::u16string Quoted(const std::u16string &line) {
  if (line.empty()) return line;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  bool quotes = line.size() >= 2 && (line[0] == u'"' || line[0] == u'\'') && line.back() == line[0];
  if (blank(line.front()) || blank(line.back()) || quotes) return u"\"" + line + u"\"";
  return line;
}

std::vector<std::u16string> Lines(const std::u16string &text) {
  std::vector<std::u16string> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Up to chars characters of one key's text (def when it is not there).
std::u16string ReadKey(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPCWSTR path, DWORD chars) {
  // Settings' values are short: read on the stack, a long block aside.
  WCHAR small[128];
  std::vector<WCHAR> large;
  WCHAR *buf = small;
  if (chars + 1 > std::size(small)) {
    large.resize(chars + 1);
    buf = large.data();
  }
  DWORD n = GetPrivateProfileStringW(section, key, def, buf, chars + 1, path);
  return std::u16string(buf, n < chars ? n : chars);
}

std::u16string ReadText(LPCWSTR section, LPCWSTR key, LPCWSTR path, DWORD chars) {
  return ReadKey(section, key, u"", path, chars);
}

// One key's text; false when the key is not there at all.
bool ReadLine(LPCWSTR section, LPCWSTR key, LPCWSTR path, DWORD chars, std::u16string *out) {
  static const char16_t kAbsent[] = u"\x01absent";
  std::u16string t = ReadKey(section, key, kAbsent, path, chars);
  if (t == kAbsent) return false;
  *out = std::move(t);
  return true;
}

// Whole multi-string answer (section names, section lines) split at its NULs.
std::vector<std::u16string> Split(const std::vector<WCHAR> &buf, DWORD n) {
  std::vector<std::u16string> out;
  std::u16string cur;
  for (DWORD i = 0; i < n && i < buf.size(); ++i) {
    if (buf[i]) {
      cur += buf[i];
      continue;
    }
    if (cur.empty()) break;
    out.push_back(cur);
    cur.clear();
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool ParseNumber(const std::u16string &t, LONG *v) {
  std::string a;
  for (char16_t c : t) {
    if (c > 0x7F) return false;
    a += static_cast<char>(c);
  }
  return uiComAtoDW(a.c_str(), v) != 0;
}

// The value of a "Data" key fits the setting's type.
bool FitsType(WORD type, LONG v) {
  switch (type) {
    case DDM_TYPE_SHORT: return v >= -32768 && v <= 32767;
    case DDM_TYPE_WORD: return v >= 0 && v <= 65535;
    case DDM_TYPE_BYTE: return v >= 0 && v <= 255;
    case DDM_TYPE_FLAG: case DDM_TYPE_LONG: case DDM_TYPE_DWORD: case DDM_TYPE_FONTMEMBER: return true;
  }
  return false;
}

DWORD TypeBytes(WORD type) {
  switch (type) {
    case DDM_TYPE_SHORT: case DDM_TYPE_WORD: return 2;
    case DDM_TYPE_BYTE: return 1;
  }
  return 4;
}

// One setting section into the DEVMODE: the type and size come from the
// dialog's settings, never from the file.
bool ApplySection(const FavFileEnv *env, const std::u16string &section, WORD dataVersion, LPCWSTR path,
                  BYTE *devmode) {
  LONG dma = 0;
  if (section.empty() || section[0] < u'0' || section[0] > u'9' || !ParseNumber(section, &dma) || dma <= 0 ||
      dma > 0xFFFF)
    return false;
  WORD id = 0;
  if (!kvLib_ConvertDmaIDtoFuncID(static_cast<WORD>(dma), &id, dataVersion) || !id) return false;
  WORD block = 0;
  const DdmLayoutRow *layout = LayoutOf(id, &block);
  if (!layout || (block != DDM_BLOCK_DEVMODE && block != DDM_BLOCK_NONDEV)) return false;
  if (IsExcluded(id) || IsIdentity(id)) return false;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (!ReadSetting(id, env->current, env->printerData, &type, &size, &cell)) return false;
  if (type == DDM_TYPE_STRING) {
    LPWSTR text = local_CheckUserSelFileString(section.c_str(), path);
    if (!text) return false;
    // The field's own size bounds the text; a longer one is refused, not cut.
    size_t chars = std::char_traits<char16_t>::length(text);
    DWORD field = layout->size;
    bool ok = field >= 2 && (chars + 1) * 2 <= field;
    if (ok) {
      std::vector<WCHAR> buf(field / 2, 0);
      memcpy(buf.data(), text, chars * 2);
      LPCWSTR p = buf.data();
      ok = ddm_SetValue(id, devmode, nullptr, DDM_TYPE_STRING, DWORD((chars + 1) * 2), &p) == 0;
    }
    free(text);
    return ok;
  }
  LONG v = 0;
  if (!local_CheckUserSelFileValue(section.c_str(), u"Data", path, &v) || !FitsType(type, v)) return false;
  ULONG_PTR value = static_cast<DWORD>(v);
  return ddm_SetValue(id, devmode, nullptr, type, TypeBytes(type), &value) == 0;
}

// The "Paper Margin" section into the store of favourite number.
bool ReadMargins(const FavFileEnv *env, WORD number, WORD orientation, LPCWSTR path) {
  std::vector<WCHAR> buf(kSectionChars, 0);
  DWORD n = GetPrivateProfileSectionW(u"Paper Margin", buf.data(), kSectionChars, path);
  if (n == 0) return true;
  // A section cut short would store a partial margin line.
  if (n >= kSectionChars - 2) return false;
  DWORD count = 0;
  for (const std::u16string &line : Split(buf, n)) {
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) return false;
    std::u16string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && (key.back() == u' ' || key.back() == u'\t')) key.pop_back();
    // Paper numbers only: any other value name would clash with "Num".
    LONG paper = 0;
    if (key.empty() || key[0] < u'0' || key[0] > u'9' || !ParseNumber(key, &paper) || paper < 1 || paper > 0xFFFF)
      return false;
    LONG m[4];
    if (!local_CheckFilePaperMarginValue(value.c_str(), u'L', &m[0]) ||
        !local_CheckFilePaperMarginValue(value.c_str(), u'R', &m[1]) ||
        !local_CheckFilePaperMarginValue(value.c_str(), u'T', &m[2]) ||
        !local_CheckFilePaperMarginValue(value.c_str(), u'B', &m[3]))
      return false;
    std::u16string name = Dec(paper);
    if (!SaveCurrentUserUserSelPpMgnbyPaperID(env->printer, number, orientation, name.c_str(), m)) return false;
    ++count;
  }
  return SaveCurrentUserUserSelPpMgnNum(env->printer, number, count) != FALSE;
}

bool ValidEnv(const FavFileEnv *env) { return env && env->printer && env->model && env->current; }

}  // namespace

extern "C" {

DWORD fav_PackVersion(WORD major, WORD minor, WORD build) {
  return (static_cast<DWORD>(major) << 16) | (static_cast<DWORD>(minor & 0xFF) << 8) | (build & 0xFF);
}

WORD local_GetNoUseUserSelIndex(const WORD *used, DWORD count, WORD largest) {
  for (WORD n = 1; n <= largest && n != 0; ++n) {
    bool taken = false;
    for (DWORD i = 0; used && i < count && !taken; ++i) taken = used[i] == n;
    if (!taken) return n;
  }
  return 0;
}

int local_saveUserSelFileValue(LPCWSTR section, WORD type, ULONG_PTR value, LPCWSTR path) {
  if (!section || !path || type == DDM_TYPE_STRING) return 0;
  LPWSTR text = cdmDmConvertStr(type, value);
  if (!text) return 0;
  BOOL ok = WritePrivateProfileStringW(section, u"Data", text, path);
  free(text);
  return ok ? 1 : 0;
}

int local_saveUserSelFileString(LPCWSTR section, WORD type, LPCWSTR text, LPCWSTR path) {
  if (!section || !path || !text || type != DDM_TYPE_STRING) return 0;
  int bytes = uiCom_GetStringLength(text);
  std::vector<std::u16string> lines = Lines(text);
  if (!Write(section, u"Size", Dec(bytes + 1), path)) return 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::u16string key = u"String" + Dec(static_cast<long>(i + 1));
    if (!Write(section, key.c_str(), Quoted(lines[i]), path)) return 0;
  }
  return Write(section, u"Num", Dec(static_cast<long>(lines.size())), path) ? 1 : 0;
}

int local_saveUserSelFile(const FavFileEnv *env, WORD number, const BYTE *devmode, LPCWSTR name, LPCWSTR comment,
                          LPCWSTR path) {
  if (!ValidEnv(env) || !devmode || !path || !number) return 0;
  DeleteFileW(path);
  std::vector<BYTE> base(VRD_FULL_SIZE, 0);
  if (!LoadCurrentUserUserSel(env->printer, env->current, env->printerData, 1, base.data(), nullptr, 0, nullptr, 0,
                              nullptr, env->largest))
    return 0;
  BYTE *pd = env->printerData;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (!ReadSetting(kModelName, devmode, pd, &type, &size, &cell) || type != DDM_TYPE_STRING) return 0;
  if (!Write(u"Header", u"Model Name", CellText(cell, size), path)) return 0;
  for (DdmID id : {kDrvVersion, kDdmVersion}) {
    if (!ReadSetting(id, devmode, pd, &type, &size, &cell)) return 0;
    LPWSTR text = cdmDmConvertStr(type, cell);
    bool ok = text && type != DDM_TYPE_STRING &&
              WritePrivateProfileStringW(u"Header", id == kDrvVersion ? u"DRVVersion" : u"DDMVersion", text, path);
    free(text);
    if (!ok) return 0;
  }
  DDD_FILEINFO_REC *info = nullptr;
  if (ddd_GetFileInfo(env->model->main, &info) == DDD_OK && info) {
    DWORD v = fav_PackVersion(info->major, info->minor, info->build);
    ddd_Free(&info, DDD_KIND_ANY);
    if (!Write(u"Header", u"DDDVersion", Dec(static_cast<long>(v)), path)) return 0;
  }
  if (!Write(u"Header", u"FavoriteFileVersion", Dec(FAV_FILE_VERSION), path)) return 0;
  if (!Write(u"Header", u"Lang", Dec(GetUserDefaultLangID()), path)) return 0;
  std::u16string nm = name ? name : u"";
  if (nm.size() > FAV_NAME_CHARS - 1) nm.resize(FAV_NAME_CHARS - 1);
  if (!Write(u"Header", u"Sel Name", Quoted(nm), path)) return 0;
  if (!local_saveUserSelFileString(u"Sel Comment", DDM_TYPE_STRING, comment ? comment : u"", path)) return 0;

  ULONG_PTR stamp = 0;
  bool noStamp = !ReadSetting(kStampName, devmode, pd, &type, &size, &stamp) || CellText(stamp, size).empty();
  for (int row = 0;; ++row) {
    WORD block = 0;
    if (!dmGetDevmodeTableKind(row, &block)) break;
    if (block == DDM_BLOCK_PRINTERDATA) continue;
    for (int col = 0;; ++col) {
      DdmID id = dmGetDevmodeDdmID(row, col);
      if (!id) break;
      if (IsExcluded(id) || (noStamp && ddm_IsStampDdmId(id))) continue;
      ULONG_PTR mine = 0, theirs = 0;
      WORD baseType = 0;
      DWORD baseSize = 0;
      if (!ReadSetting(id, devmode, pd, &type, &size, &mine)) return 0;
      if (type == DDM_TYPE_FONT) continue;
      if (!ReadSetting(id, base.data(), pd, &baseType, &baseSize, &theirs)) return 0;
      std::u16string a, b;
      ULONG_PTR pa = mine, pb = theirs;
      if (type == DDM_TYPE_STRING) {
        // Compared and written as terminated copies: the block's own may be full.
        a = CellText(mine, size);
        b = CellText(theirs, baseSize);
        pa = reinterpret_cast<ULONG_PTR>(a.c_str());
        pb = reinterpret_cast<ULONG_PTR>(b.c_str());
      }
      int cmp = cdmCompare(type, &pa, &pb);
      if (cmp == 2) return 0;
      if (cmp == 0) continue;
      WORD dma = 0;
      if (!kvLib_ConvertFuncIDtoDmaID(id, &dma) || !dma) return 0;
      std::u16string section = Dec(dma);
      if (type == DDM_TYPE_STRING) {
        if (!local_saveUserSelFileString(section.c_str(), type, a.c_str(), path)) return 0;
      } else {
        LPWSTR text = cdmDmConvertStr(type, mine);
        if (!text) continue;  // no text form: no section
        free(text);
        if (!local_saveUserSelFileValue(section.c_str(), type, mine, path)) return 0;
      }
    }
  }

  if (CoreDDM_GetValueEx(const_cast<BYTE *>(devmode), pd, kAppMargin) == 1) {
    WORD orientation = static_cast<WORD>(CoreDDM_GetValueEx(const_cast<BYTE *>(devmode), pd, kOrientation));
    HKEY key = nullptr;
    if (!OpenCurrentUserUserSelPpMgn(env->printer, &key, number)) return 0;
    bool ok = true;
    WCHAR valueName[256];
    for (DWORD i = 0;; ++i) {
      LONG ui[4];
      valueName[0] = 0;
      SetLastError(0);
      if (!GetCurrentUserUserSelPpMgnbyIndex(key, i, orientation, valueName, ui)) {
        // "Num" and other values that are no margins are passed over.
        if (GetLastError() == ERROR_INVALID_DATA) continue;
        break;
      }
      char t[64];
      snprintf(t, sizeof t, "L%ld,R%ld,T%ld,B%ld", long(ui[0]), long(ui[1]), long(ui[2]), long(ui[3]));
      if (!Write(u"Paper Margin", valueName, W(t), path)) {
        ok = false;
        break;
      }
    }
    RegCloseKey(key);
    if (!ok) return 0;
  }
  return 1;
}

LPWSTR local_CheckUserSelFileString(LPCWSTR section, LPCWSTR path) {
  if (!section || !path) return nullptr;
  LONG size = 0, num = 0;
  if (!local_CheckUserSelFileValue(section, u"Size", path, &size) ||
      !local_CheckUserSelFileValue(section, u"Num", path, &num))
    return nullptr;
  if (size <= 0 || num <= 0 || size > kMaxBlockSize || num > size) return nullptr;
  // Size + 3 characters hold the joined lines and the NUL.
  DWORD cap = static_cast<DWORD>(size) + 3;
  std::u16string out;
  for (LONG i = 1; i <= num; ++i) {
    std::u16string key = u"String" + Dec(i);
    // An empty line is a line (an empty comment is written as one); only a
    // missing key breaks the block.
    std::u16string line;
    if (!ReadLine(section, key.c_str(), path, cap, &line)) return nullptr;
    if (i > 1) out += u"\r\n";
    out += line;
    if (out.size() + 1 > cap) return nullptr;
  }
  auto *w = static_cast<LPWSTR>(malloc((out.size() + 1) * sizeof(WCHAR)));
  if (!w) return nullptr;
  memcpy(w, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
  return w;
}

int local_CheckUserSelFileValue(LPCWSTR section, LPCWSTR key, LPCWSTR path, LONG *value) {
  if (!section || !key || !path || !value) return 0;
  std::u16string t = ReadText(section, key, path, kValueChars - 1);
  LONG v = 0;
  if (t.empty() || !ParseNumber(t, &v)) return 0;
  *value = v;
  return 1;
}

int local_CheckFilePaperMarginValue(LPCWSTR text, WCHAR letter, LONG *value) {
  if (!text || !value) return 0;
  std::u16string s(text);
  // The letter opens an item: at the start or after a ','.
  size_t at = std::u16string::npos;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == letter && (i == 0 || s[i - 1] == u',')) {
      at = i;
      break;
    }
  if (at == std::u16string::npos) return 0;
  size_t end = s.find(u',', at + 1);
  std::u16string digits = s.substr(at + 1, end == std::u16string::npos ? std::u16string::npos : end - at - 1);
  LONG v = 0;
  if (digits.empty() || digits[0] < u'0' || digits[0] > u'9' || !ParseNumber(digits, &v) || v < 0 || v > 0xFFFF)
    return 0;
  *value = v;
  return 1;
}

int local_CheckUserSelFile(const FavFileEnv *env, LPCWSTR path, WORD number, BYTE *devmode, LPWSTR name,
                           LPWSTR comment) {
  if (!ValidEnv(env) || !path || !number || !devmode || !name || !comment) return 0;
  DeleteCurrentUserUserSelPpMgn(env->printer, number);

  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (!ReadSetting(kModelName, env->current, env->printerData, &type, &size, &cell) || type != DDM_TYPE_STRING)
    return 0;
  std::u16string model = CellText(cell, size);
  if (model.empty() || ReadText(u"Header", u"Model Name", path, 31) != model) return 0;
  LONG drv = 0, ddmv = 0;
  if (!local_CheckUserSelFileValue(u"Header", u"DRVVersion", path, &drv) ||
      !local_CheckUserSelFileValue(u"Header", u"DDMVersion", path, &ddmv))
    return 0;
  std::u16string selName = ReadText(u"Header", u"Sel Name", path, FAV_NAME_CHARS - 1);
  if (selName.empty()) return 0;
  LPWSTR text = local_CheckUserSelFileString(u"Sel Comment", path);
  if (!text) return 0;
  std::u16string selComment(text);
  free(text);
  // The Edit dialog keeps comments of 255 device bytes.
  if (uiCom_GetStringLength(selComment.c_str()) > FAV_COMMENT_CHARS - 1) return 0;

  std::vector<BYTE> dm(VRD_FULL_SIZE, 0);
  if (!LoadCurrentUserUserSel(env->printer, env->current, env->printerData, 1, dm.data(), nullptr, 0, nullptr, 0,
                              nullptr, env->largest))
    return 0;
  if (!ReadSetting(kDeviceName, env->current, env->printerData, &type, &size, &cell) || type != DDM_TYPE_STRING)
    return 0;
  {
    std::vector<WCHAR> dev(size / 2 + 1, 0);
    memcpy(dev.data(), reinterpret_cast<const void *>(cell), size / 2 * 2);
    LPCWSTR p = dev.data();
    if (ddm_SetValue(kDeviceName, dm.data(), nullptr, DDM_TYPE_STRING, size, &p) != 0) return 0;
  }

  std::vector<WCHAR> names(kSectionChars, 0);
  DWORD n = GetPrivateProfileSectionNamesW(names.data(), kSectionChars, path);
  // Cut short, the last name read would not be the file's.
  if (n >= kSectionChars - 2) return 0;
  std::vector<std::u16string> sections = Split(names, n);
  for (size_t i = 2; i < sections.size(); ++i) {
    if (sections[i] == u"Paper Margin") break;
    if (!ApplySection(env, sections[i], static_cast<WORD>(ddmv), path, dm.data())) return 0;
  }
  for (DdmID id : {kDrvVersion, kDdmVersion}) {
    ULONG_PTR v = static_cast<WORD>(id == kDrvVersion ? drv : ddmv);
    if (ddm_SetValue(id, dm.data(), nullptr, DDM_TYPE_WORD, 2, &v) != 0) return 0;
  }

  DWORD one = 1;
  if (!SaveCurrentUserUserSel(env->printer, number, dm.data(), selName.c_str(), selComment.c_str(), &one)) return 0;
  WORD orientation = static_cast<WORD>(CoreDDM_GetValueEx(dm.data(), nullptr, kOrientation));
  if (!ReadMargins(env, number, orientation, path)) return 0;

  memcpy(devmode, dm.data(), VRD_FULL_SIZE);
  memcpy(name, selName.c_str(), (selName.size() + 1) * sizeof(WCHAR));
  memcpy(comment, selComment.c_str(), (selComment.size() + 1) * sizeof(WCHAR));
  return 1;
}

}  // extern "C"
