// The hard-disk check and the job-text check of the job header.
#include <cstring>
#include <vector>

#include "function.h"
#include "memblock.h"
#include "override.h"

namespace kvps {

// Copies the option chosen for a feature keyword. An option that does not fit with its terminator
// is refused, not cut, and the copy is made before the list is freed because opt can point into
// it.
bool LookupFeatureKeyword(const PdValue &pd, const char *keyword, char *out, size_t outSize) {
  BYTE *list = nullptr;
  DWORD size = 0;
  if (!out || outSize == 0 || !ReadFeatureKeywordList(pd, &list, &size)) return false;
  const char *opt = FindFeatureKeyword(list, size, keyword);
  bool ok = false;
  if (opt) {
    size_t n = std::strlen(opt) + 1;
    if (n <= outSize) {
      std::memcpy(out, opt, n);
      ok = true;
    }
  }
  MemBlockFree(list);
  return ok;
}

// Finds the model code in the private DEVMODE or, without one, through the product name in the
// PPD. The data module is then asked directly; if it does not report a disk, the printer's feature
// keyword decides.
bool HasHardDisk(HANDLE printer, const PdValue &pd, const BYTE *privateDm) {
  DWORD_PTR model = 0;
  if (privateDm) {
    uint16_t code;
    std::memcpy(&code, privateDm + 12, 2);
    model = code;
  } else {
    char product[256];
    DWORD code = 0;
    if (!GetPpdProduct(printer, product, sizeof product) || !CallModel(1, 0, product, &code)) return false;
    model = code;
  }
  DWORD disk = 0;
  if (CallModel(450, model, nullptr, &disk) && disk) return true;
  char keyword[64] = "KVHardDisk";
  char answer[64] = {};
  // The module may name another keyword than KVHardDisk. An empty answer also replaces it, and the
  // result is then false.
  if (CallModel(400, model, nullptr, answer)) {
    answer[sizeof answer - 1] = 0;
    std::memcpy(keyword, answer, sizeof keyword);
  }
  if (!keyword[0]) return false;
  char option[64];
  if (!LookupFeatureKeyword(pd, keyword, option, sizeof option) || !option[0]) return false;
  // Any option other than exactly "False" counts as an installed disk, so sizes or product names
  // work too.
  return std::strcmp(option, "False") != 0;
}

void LoadOwnerCheckTable(OwnerCheckRow rows[kOwnerCheckRows], DWORD_PTR modelCode) {
  static const OwnerCheckRow kBuiltIn[kOwnerCheckRows] = {
      {1, 0, 0x8000F, 0, 0, 32}, {2, 0, 0x4000F, 0, 0, 0}, {7, 0, 0xE000F, 0, 0, 24}, {8, 0, 0xE000F, 0, 0, 24}, {}};
  std::memcpy(rows, kBuiltIn, sizeof kBuiltIn);
  const OwnerCheckRow *model = nullptr;
  // The built-in rows stand if the module has no table. Model rows with a key not built in are
  // ignored, and the last row is never replaced because its zero key ends the search in
  // FindOwnerCheck.
  if (!CallModel(1005, modelCode, nullptr, &model) || !model) return;
  // The model's rows replace the built-in ones of the same key.
  for (int m = 0; m < 16 && model[m].key; ++m)
    for (int i = 0; i < kOwnerCheckRows - 1; ++i)
      if (rows[i].key == model[m].key) rows[i] = model[m];
}

const OwnerCheckRow *FindOwnerCheck(const OwnerCheckRow rows[kOwnerCheckRows], uint16_t key) {
  for (int i = 0; i < kOwnerCheckRows && rows[i].key; ++i)
    if (rows[i].key == key) return &rows[i];
  return nullptr;
}

namespace {

// A refused byte is tested for by itself in CheckJobText, because this bit could also be set in
// the allowed mask.
constexpr uint16_t kNo = 0x8000;

// Sorts a byte by Shift_JIS rules into one bit: 1 digit, 2 other ASCII, 4 single-byte katakana, 8
// lead byte of a pair.
uint16_t ClassS(BYTE b) {
  if (b <= 0x1F) return kNo;
  if (b <= 0x2F) return 2;
  if (b <= 0x39) return 1;
  if (b <= 0x7E) return 2;
  if (b <= 0x80) return kNo;
  if (b <= 0x9F) return 8;
  if (b == 0xA0) return kNo;
  if (b <= 0xDF) return 4;
  if (b <= 0xFC) return 8;
  return kNo;
}

// The single-byte counterpart of ClassS: it never returns 8, so no byte is paired with the next.
// Accepted bytes above ASCII get 16.
uint16_t ClassL(BYTE b) {
  if (b <= 0x1F || b == 0x22) return kNo;
  if (b <= 0x2F) return 2;
  if (b <= 0x39) return 1;
  if (b <= 0x7E) return 2;
  if (b <= 0x9F) return kNo;
  static const BYTE kRefused[] = {0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAC, 0xAE, 0xAF, 0xB0, 0xB1,
                                  0xB2, 0xB3, 0xB4, 0xB6, 0xB8, 0xB9, 0xBC, 0xBD, 0xBE, 0xD0, 0xDE, 0xF0, 0xF7, 0xFE};
  for (BYTE r : kRefused)
    if (b == r) return kNo;
  return 16;
}

}  // namespace

// The low 16 bits of flags are the allowed classes; bit 0x10 also selects ClassL. Of the high
// bits, 0x80000 refuses empty text, 0x10000 checks the length alone, 0x20000 cuts before checking
// and 0x40000 refuses blank text. Cutting affects only the local copy.
int CheckJobText(LPCWSTR text, uint32_t flags, int minimum, int maximum) {
  std::string copy;
  if (text && text[0]) {
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      std::vector<char> buf(static_cast<size_t>(n));
      WideCharToMultiByte(CP_ACP, 0, text, -1, buf.data(), n, nullptr, nullptr);
      copy.assign(buf.data());
    }
  }
  if ((flags & 0x80000) && copy.empty()) return kTextEmpty;
  if (flags & 0x10000) return maximum >= 0 && copy.size() <= size_t(maximum) ? kTextValid : kTextTooLong;
  auto classOf = [&](BYTE b) { return (flags & 0x10) ? ClassL(b) : ClassS(b); };
  if ((flags & 0x20000) && maximum >= 0 && copy.size() > size_t(maximum)) {
    copy.resize(size_t(maximum));
    if ((flags & 0x8) && !copy.empty()) {
      // Drop a lead byte that the cut left without its second byte.
      size_t i = 0;
      bool lastIsLead = false;
      // The walk starts at the front because a second byte can look like a lead byte. With maximum
      // 24, 23 ASCII characters and one pair are cut to 24 bytes; the lead byte left at index 23
      // is dropped, leaving 23.
      while (i < copy.size()) {
        if (classOf(BYTE(copy[i])) == 8) {
          if (i + 1 >= copy.size()) {
            lastIsLead = true;
            break;
          }
          i += 2;
        } else {
          ++i;
        }
      }
      if (lastIsLead) copy.pop_back();
    }
  }
  if (maximum > 0 && size_t(maximum) < copy.size()) return kTextTooLong;
  uint16_t allowed = uint16_t(flags & 0xFFFF);
  if (allowed) {
    bool onlyBlanks = true;
    for (size_t i = 0; i < copy.size(); ++i) {
      BYTE b = BYTE(copy[i]);
      uint16_t cls;
      bool blank = b == ' ';
      if (classOf(b) == 8) {
        if (i + 1 < copy.size()) {
          BYTE t = BYTE(copy[i + 1]);
          cls = ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) ? 8 : kNo;
          // 0x81 0x40 is the full-width space, so a name made only of these counts as blank.
          blank = b == 0x81 && t == 0x40;
          ++i;
        } else {
          cls = kNo;
        }
      } else if (flags == 0x100001 && b == '.') {
        // For exactly this flag value a dot passes as a digit; otherwise it is class 2 and would
        // be refused.
        cls = 1;
      } else {
        cls = classOf(b);
      }
      if (!(cls & allowed) || cls == kNo) return kTextBadChars;
      if (!blank) onlyBlanks = false;
    }
    // onlyBlanks is still true for an empty text, so this refuses that as well.
    if ((flags & 0x40000) && onlyBlanks) return kTextBadChars;
  }
  if (minimum > 0 && !copy.empty() && copy.size() < size_t(minimum)) return kTextTooShort;
  return kTextValid;
}

}  // namespace kvps
