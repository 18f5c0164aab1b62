/*
 * Supplies option values that take precedence over a job's own settings, and answers model
 * questions from a data module. OptionOverrides reads a profile section, turns its entries into
 * records and finds them by name; names_ and records_ share one index. OverrideDmValue::Get asks
 * those records first and the DEVMODE second. CallModel loads the data module on first use and
 * keeps it, under g_modelLock, until UnloadModel. The PPD functions get the product name from the
 * driver's data file.
 */
#include "override.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kvpslog.h"
#include "splstate.h"

namespace kvps {

namespace {

// This size includes the terminator, so the longest part SplitEntry accepts has 63 characters.
constexpr size_t kField = 64;

struct ValueWord {
  const char *word;
  const char *value;
};
// The words of several options share this table, so one number has several names: "gray", "dimout"
// and "secure_print" all give "1". A word not listed here is kept as it is.
constexpr ValueWord kValueWords[] = {
    {"on", "1"},          {"off", "0"},          {"true", "1"},        {"false", "0"},
    {"auto_color", "0"},  {"gray", "1"},         {"color", "2"},       {"hide", "0"},
    {"dimout", "1"},      {"show", "2"},         {"normal_print", "0"}, {"secure_print", "1"},
    {"sample_print", "2"}, {"box_print", "3"},   {"delay_print", "4"},
};

struct NamedOption {
  const char *name;
  const char *canonical;
  const char *const *map;  // value "0", "1", ... to text; nullptr ends
  int mapSize;
};
// The index is the number from kValueWords. The null at 3 is a gap, not the end: "box_print" has
// no text and stays "3", while "delay_print" at 4 gives "Delay".
const char *const kJobTypeMap[] = {"Normal", "Secure", "Proof", nullptr, "Delay"};
const char *const kHardDiskMap[] = {"False", "True"};
constexpr NamedOption kNamed[] = {
    {"JobType", "$JobType", kJobTypeMap, 5},
    {"Option_HardDisk", "KVHardDisk", kHardDiskMap, 2},
};

std::string ValueWordOf(const std::string &v) {
  for (const auto &w : kValueWords)
    if (strcasecmp(v.c_str(), w.word) == 0) return w.value;
  return v;
}

struct Entry {
  std::string name, attribute, value;
};

// name[.attribute]=value; each part under 64 characters.
bool SplitEntry(const char *text, Entry *e) {
  // The first equals sign ends the key, so a value may contain more of them.
  const char *eq = std::strchr(text, '=');
  if (!eq) return false;
  std::string key(text, size_t(eq - text));
  e->value = eq + 1;
  size_t dot = key.find('.');
  if (dot == std::string::npos) {
    e->name = key;
    // A bare name is the strongest form: JobType=secure_print means the same as
    // JobType.enforced=secure_print.
    e->attribute = "enforced";
  } else {
    e->name = key.substr(0, dot);
    e->attribute = key.substr(dot + 1);
  }
  return !e->name.empty() && e->name.size() < kField && e->attribute.size() < kField && e->value.size() < kField;
}

}  // namespace

// Turns a driver name into a section name: "My Driver-A/4" becomes "My_Driver_A_4". A name that is
// too long is cut, and a null name gives an empty section name, which makes Load use DEFAULT.
void OverrideSectionName(const char *driver, char *out, size_t outSize) {
  if (!out || outSize == 0) return;
  size_t i = 0;
  for (; driver && driver[i] && i + 1 < outSize; ++i) {
    char c = driver[i];
    out[i] = (c == ' ' || c == '/' || c == '-') ? '_' : c;
  }
  out[i] = 0;
}

// Expects a list of zero-terminated lines closed by an empty line, and also stops at size. Lines
// that SplitEntry refuses are skipped.
void OptionOverrides::LoadSection(const char *section, size_t size) {
  names_.Init(nullptr);
  count_ = 0;
  std::vector<Entry> entries;
  for (size_t p = 0; section && p < size && section[p];) {
    size_t n = strnlen(section + p, size - p);
    std::string line(section + p, n);
    p += n + 1;
    Entry e;
    if (SplitEntry(line.c_str(), &e)) entries.push_back(e);
  }
  // SECURE_PRINT=on stands for a secure job forced on a printer with a disk.
  bool secure = false;
  for (size_t i = 0; i < entries.size();) {
    if (strcasecmp(entries[i].name.c_str(), "SECURE_PRINT") == 0 && ValueWordOf(entries[i].value) == "1") {
      // After erase, the next entry sits at the same index, so i must not advance.
      entries.erase(entries.begin() + long(i));
      secure = true;
      continue;
    }
    ++i;
  }
  if (secure) {
    // These go to the end of the list because later entries overwrite earlier ones; an earlier
    // JobType line therefore cannot undo the secure job.
    entries.push_back({"Option_HardDisk", "default", "on"});
    entries.push_back({"JobType", "display", "dimout"});
    entries.push_back({"JobType", "enforced", "secure_print"});
  }
  for (Entry &e : entries) {
    if (strcasecmp(e.attribute.c_str(), "display") == 0) {
      e.value = ValueWordOf(e.value);
    } else {
      for (const auto &n : kNamed) {
        if (strcasecmp(e.name.c_str(), n.name) != 0) continue;
        e.value = ValueWordOf(e.value);
        char *end = nullptr;
        long idx = std::strtol(e.value.c_str(), &end, 10);
        // Only a value that is a whole number with a text in the map is replaced: "secure_print"
        // becomes "1" and then "Secure", while a value already given as "Secure" stays.
        if (end && *end == 0 && !e.value.empty() && idx >= 0 && idx < n.mapSize && n.map[idx]) e.value = n.map[idx];
        // Callers look options up by the canonical name, so a record kept under "JobType" would
        // not be found as "$JobType".
        e.name = n.canonical;
      }
    }
    int index = names_.IndexOf(e.name.c_str());
    if (index < 0) {
      // The name and the record are added together to keep their indexes equal. Once kMaxRecords
      // is reached new names are dropped, but known ones can still be updated.
      if (count_ >= kMaxRecords || !names_.AppendString(e.name.c_str())) continue;
      index = count_++;
      std::memset(&records_[index], 0, sizeof records_[index]);
    }
    OverrideRecord &r = records_[index];
    if (strcasecmp(e.attribute.c_str(), "enforced") == 0) {
      // Enforced and default entries share the one value field, so the later line wins; a default
      // line does not clear the enforced mark.
      std::snprintf(r.value, sizeof r.value, "%s", e.value.c_str());
      r.enforced = 1;
      r.display = 3;
    } else if (strcasecmp(e.attribute.c_str(), "default") == 0) {
      std::snprintf(r.value, sizeof r.value, "%s", e.value.c_str());
    } else if (strcasecmp(e.attribute.c_str(), "display") == 0) {
      // Translates the configured number into the stored code: "hide" is "0" and gives 2, "dimout"
      // is "1" and gives 3, "show" is "2" and gives 1. Other values leave the code as it was.
      if (e.value == "0") r.display = 2;
      else if (e.value == "1") r.display = 3;
      else if (e.value == "2") r.display = 1;
    }
  }
}

const OverrideRecord *OptionOverrides::Find(const char *name) const {
  int i = name ? names_.IndexOf(name) : -1;
  return i >= 0 && i < count_ ? &records_[i] : nullptr;
}

void OptionOverrides::Load(HANDLE printer) {
  // Clearing first means that a failure further down leaves no overrides, not those of an earlier
  // load.
  names_.Init(nullptr);
  count_ = 0;
  SplProcess &p = Spl();
  std::u16string path = p.dir + u"\\" + kDataModuleBase + u".cfg";
  char pathA[MAX_PATH * 2];
  if (!WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, pathA, sizeof pathA, nullptr, nullptr)) return;
  char driverA[256] = "";
  DWORD needed = 0;
  // This first call has no buffer and only reports the size needed.
  GetPrinterDriverW(printer, nullptr, 1, nullptr, 0, &needed);
  if (needed) {
    std::vector<BYTE> buf(needed);
    if (GetPrinterDriverW(printer, nullptr, 1, buf.data(), needed, &needed)) {
      auto *info = reinterpret_cast<DRIVER_INFO_1W *>(buf.data());
      if (info->pName) WideCharToMultiByte(CP_ACP, 0, info->pName, -1, driverA, sizeof driverA, nullptr, nullptr);
    }
  }
  char section[256];
  OverrideSectionName(driverA, section, sizeof section);
  char data[MultiStringList::kAreaSize] = {};
  DWORD n = section[0] ? GetPrivateProfileSectionA(section, data, sizeof data, pathA) : 0;
  // DEFAULT stands in for a driver section that is missing or empty; the two are never merged.
  if (n == 0) n = GetPrivateProfileSectionA("DEFAULT", data, sizeof data, pathA);
  if (n == 0) return;
  // The returned count leaves out the closing zero, hence n + 1.
  LoadSection(data, n < sizeof data ? n + 1 : sizeof data);
}

bool OverrideDmValue::Get(const char *keyword, int wanted, void *out, size_t outSize, bool useDefault) {
  const OverrideRecord *r = ov_ ? ov_->Find(keyword) : nullptr;
  // An override that is not enforced answers only when useDefault is set; otherwise the DEVMODE
  // decides. Once an override is chosen there is no way back: a value that does not fit returns
  // false.
  if (!r || !(useDefault || r->enforced)) return dm_.Get(keyword, wanted, out, outSize, useDefault);
  if (!out) return false;
  const char *text = r->value;
  auto putNumber = [&](size_t width, uint64_t v) {
    if (outSize < width) return false;
    // Copies the low bytes, which come first on a little-endian machine; -1 as a 16-bit value
    // gives FF FF.
    std::memcpy(out, &v, width);
    return true;
  };
  long num = std::strtol(text, nullptr, 10);
  switch (wanted) {
    case kPsFlag: return putNumber(4, std::strcmp(text, "False") != 0 && std::strcmp(text, "0") != 0 ? 1 : 0);
    case kPsU8: case kPsS8: return putNumber(1, uint64_t(num));
    case kPsU16: case kPsS16: return putNumber(2, uint64_t(num));
    case kPsU32: case kPsS32: return putNumber(4, uint64_t(num));
    case kPsKeyword: {
      size_t n = std::strlen(text) + 1;
      if (n > outSize) return false;
      std::memcpy(out, text, n);
      return true;
    }
    case kPsWText: {
      size_t n = std::strlen(text) + 1;
      // The size is in bytes, two per character with the terminator: "Ab" needs 6.
      if (2 * n > outSize) return false;
      auto *w = static_cast<BYTE *>(out);
      for (size_t i = 0; i < n; ++i) {
        WCHAR c = WCHAR(static_cast<unsigned char>(text[i]));
        std::memcpy(w + 2 * i, &c, 2);
      }
      return true;
    }
  }
  return false;
}

// ---- data module ------------------------------------------------------------------

namespace {
// Jobs of several printers may ask at once; the first load is shared.
std::mutex g_modelLock;
HMODULE g_model = nullptr;
OupmFunctionProc g_oupm = nullptr;
// Remembers a failed load too, so that not every call tries again and logs the error.
bool g_modelTried = false;
}  // namespace

// Clearing g_modelTried lets the next CallModel load the module again. No CallModel may be running
// at this time, because it calls into the module after giving up the lock.
void UnloadModel() {
  std::lock_guard<std::mutex> hold(g_modelLock);
  if (g_model) FreeLibrary(g_model);
  g_model = nullptr;
  g_oupm = nullptr;
  g_modelTried = false;
}

// Returns 1 when the module supports the function and it was called, not when the answer is
// positive; callers must look at the output as well.
int CallModel(DWORD code, DWORD_PTR context, const void *input, void *output) {
  SplProcess &p = Spl();
  OupmFunctionProc oupm = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_modelLock);
    if (!g_oupm && !g_modelTried) {
      g_modelTried = true;
      std::u16string path = p.dir + u"\\" + kDataModuleBase + u".kpl";
      g_model = LoadLibraryW(path.c_str());
      if (!g_model) {
        std::string nameA(path.begin(), path.end());
        KVPS_LOG(kLogError, "Cannot load the Printer DLL [name = %s, err = %d].", nameA.c_str(), int(GetLastError()));
        return 0;
      }
      g_oupm = reinterpret_cast<OupmFunctionProc>(GetProcAddress(g_model, "OupmFunction"));
    }
    oupm = g_oupm;
  }
  if (!oupm) return 0;
  DWORD supported = 0;
  // Function 0 asks whether the module knows the code given as input, and is asked before every
  // real call.
  oupm(0, context, &code, &supported);
  if (!supported) return 0;
  oupm(code, context, input, output);
  return 1;
}

// Takes the text between the parentheses: a line *Product: "(Model X)" gives Model X. The text has
// no terminating zero, so each scan is bounded by size. A name that does not fit is refused, not
// cut.
bool FindPpdProduct(const char *ppd, size_t size, char *out, size_t outSize) {
  // The leading newline ties the keyword to the start of a line, so mentions inside other lines do
  // not match.
  static const char kKey[] = "\n*Product";
  const size_t k = sizeof kKey - 1;
  for (size_t i = 0; i + k <= size; ++i) {
    if (std::memcmp(ppd + i, kKey, k) != 0) continue;
    size_t q = i + k;
    while (q < size && ppd[q] != '"' && ppd[q] != '\n') ++q;
    if (q >= size || ppd[q] != '"') return false;
    size_t start = q + 2;  // past the quote and the opening parenthesis
    size_t e = start;
    while (e < size && ppd[e] != ')') ++e;
    if (start > size || e >= size) return false;
    size_t n = e - start;
    if (n + 1 > outSize) return false;
    std::memcpy(out, ppd + start, n);
    out[n] = 0;
    return true;
  }
  return false;
}

bool GetPpdProduct(HANDLE printer, char *out, size_t outSize) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (!needed) return false;
  std::vector<BYTE> buf(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, buf.data(), needed, &needed)) return false;
  auto *info = reinterpret_cast<DRIVER_INFO_2W *>(buf.data());
  // For a PostScript driver the data file is the PPD.
  if (!info->pDataFile) return false;
  HANDLE f = CreateFileW(info->pDataFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // Only the first megabyte is read, so the product line must lie within it.
  std::vector<char> text(1 << 20);
  DWORD got = 0;
  BOOL ok = ReadFile(f, text.data(), DWORD(text.size()), &got, nullptr);
  CloseHandle(f);
  return ok && FindPpdProduct(text.data(), got, out, outSize);
}

}  // namespace kvps
