// What the spool side adds to the private DEVMODE and the printer data: the
// administrator's option-override file, the PostScript driver's data module,
// the hard-disk check and the job-text check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "multistring.h"
#include "pdvalue.h"
#include "psdevmode.h"
#include "win/windows.h"

namespace kvps {

struct OverrideRecord {
  char value[64];
  uint32_t enforced;
  uint32_t display;  // 1 show, 2 hide, 3 dimout
};

class OptionOverrides {
 public:
  static constexpr int kMaxRecords = 128;

  // Reads the printer driver's section of the file beside the DLL (else
  // "DEFAULT"); no file or no section leaves no overrides.
  void Load(HANDLE printer);
  // Processes a section as GetPrivateProfileSectionA gives it (entries
  // ended by NUL, an empty one last), at most size bytes.
  void LoadSection(const char *section, size_t size);
  const OverrideRecord *Find(const char *name) const;
  int Count() const { return count_; }

 private:
  MultiStringList names_;
  OverrideRecord records_[kMaxRecords] = {};
  int count_ = 0;
};

// The private DEVMODE read through the overrides: an enforced entry (or
// any entry when the default is asked for) wins.
class OverrideDmValue {
 public:
  OverrideDmValue(const PdValue *pd, const BYTE *block, const OptionOverrides *ov)
      : dm_(pd, block), ov_(ov) {}
  bool Get(const char *keyword, int wantedType, void *out, size_t outSize, bool useDefault = false);

 private:
  DmValue dm_;
  const OptionOverrides *ov_;
};

// The section name for a driver name: " ", "/" and "-" become "_".
void OverrideSectionName(const char *driver, char *out, size_t outSize);

// ---- the data module ------------------------------------------------------------
using OupmFunctionProc = DWORD (*)(DWORD code, DWORD_PTR context, const void *input, void *output);
// 1 when the module supports the code and was called, else 0.
int CallModel(DWORD code, DWORD_PTR context, const void *input, void *output);
void UnloadModel();

bool GetPpdProduct(HANDLE printer, char *out, size_t outSize);
// Finds the product name in the bytes of a PPD file.
bool FindPpdProduct(const char *ppd, size_t size, char *out, size_t outSize);
bool LookupFeatureKeyword(const PdValue &pd, const char *keyword, char *out, size_t outSize);
bool HasHardDisk(HANDLE printer, const PdValue &pd, const BYTE *privateDm);

// ---- job texts ------------------------------------------------------------------
enum JobTextResult { kTextValid = 0, kTextBadChars = 1, kTextTooShort = 2, kTextTooLong = 3, kTextEmpty = 4 };

struct OwnerCheckRow {
  uint16_t key;
  uint16_t unused1;
  uint32_t flags;
  uint32_t unused2;
  uint16_t minimum;
  uint16_t maximum;
};
static_assert(sizeof(OwnerCheckRow) == 16, "owner-check rows are 16 bytes");

constexpr int kOwnerCheckRows = 5;
// The built-in rows, then what the data module gives for the model.
void LoadOwnerCheckTable(OwnerCheckRow rows[kOwnerCheckRows], DWORD_PTR modelCode);
const OwnerCheckRow *FindOwnerCheck(const OwnerCheckRow rows[kOwnerCheckRows], uint16_t key);

int CheckJobText(LPCWSTR text, uint32_t flags, int minimum, int maximum);

}  // namespace kvps
