// "UserSettingInfo": the per-user copy of selected printer-data settings.
//
// Layout version 3, 980 bytes, little-endian, strings UTF-16 with NUL:
//   0 2 version 3   2 2 setting 0x200B   4 2 0x200C   6 2 0x1411
//   8 64 model name   72 2 document part size 354   74 354 document part
//   428 4 printer part size 548   432 548 printer part
//   979 1 installed-option bit 31 of the printer-data block, as last matched
// Versions 1 and 2 are brought to 3 over the defaults; the part sizes are
// always the fixed ones, whatever a stored block says.
#include <string.h>

#include <algorithm>
#include <iterator>

#include "core/prndata.h"
#include "core/resstr.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "ddm_types.h"
#include "orvu/bytes.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

// Ties a printer-data setting to its field in the block. The offset counts from the start of the
// block, not of the part, and the size is the whole field including a string's NUL. Every table
// ends with a row of ID 0, which stops the loops.
struct UsiRow {
  WORD id;
  WORD type;
  DWORD offset;
  DWORD size;
};

// These three settings are only copied into the block. SetCurrentUserSettingInfo does not walk
// this table, so they never go back to the printer data.
constexpr UsiRow CurUser_HeaderDataTable[] = {
    {0x200B, DDM_TYPE_WORD, 2, 2}, {0x200C, DDM_TYPE_WORD, 4, 2}, {0x1411, DDM_TYPE_WORD, 6, 2}, {0, 0, 0, 0}};
// The fields fill the part without gaps: 74 + 50 = 124, and so on up to 394 + 34 = 428, where the
// size of the printer part starts.
constexpr UsiRow CurUser_DocDataTable[] = {
    {0x1409, DDM_TYPE_STRING, 74, 50},  {0x140A, DDM_TYPE_STRING, 124, 10}, {0x141A, DDM_TYPE_WORD, 134, 2},
    {0x141B, DDM_TYPE_STRING, 136, 258}, {0x1427, DDM_TYPE_STRING, 394, 34}, {0, 0, 0, 0}};
// Single bytes at 624 and 892 leave padding before the next aligned field. The last row ends at
// 979, and the byte there is no setting, so it has no row.
constexpr UsiRow CurUser_PrnDataTable[] = {
    {0x141E, DDM_TYPE_STRING, 432, 66}, {0x141C, DDM_TYPE_STRING, 498, 26}, {0x1429, DDM_TYPE_STRING, 524, 34},
    {0x142F, DDM_TYPE_STRING, 558, 66}, {0x142D, DDM_TYPE_BYTE, 624, 1},    {0x1431, DDM_TYPE_FLAG, 628, 4},
    {0x1433, DDM_TYPE_FLAG, 632, 4},    {0x1435, DDM_TYPE_FLAG, 636, 4},    {0x143A, DDM_TYPE_WORD, 640, 2},
    {0x1436, DDM_TYPE_STRING, 642, 66}, {0x1437, DDM_TYPE_STRING, 708, 34}, {0x1438, DDM_TYPE_STRING, 742, 66},
    {0x143C, DDM_TYPE_STRING, 808, 50}, {0x143E, DDM_TYPE_STRING, 858, 34}, {0x143F, DDM_TYPE_BYTE, 892, 1},
    {0x1440, DDM_TYPE_STRING, 894, 50}, {0x1441, DDM_TYPE_STRING, 944, 34}, {0x1442, DDM_TYPE_BYTE, 978, 1},
    {0, 0, 0, 0}};

constexpr DWORD kModelOffset = 8, kModelBytes = 64;
constexpr DWORD kDocSizeOffset = 72, kPrnSizeOffset = 428;
constexpr char16_t kValueName[] = u"UserSettingInfo";

// Every row lies inside its part of the block.
constexpr bool rowsInside(const UsiRow *t, DWORD lo, DWORD hi) {
  for (; t->id; ++t)
    if (t->offset < lo || t->offset + t->size > hi) return false;
  return true;
}
// The lower bound 2 keeps the rows off the version number in the first two bytes.
static_assert(rowsInside(CurUser_HeaderDataTable, 2, 8), "header rows");
static_assert(rowsInside(CurUser_DocDataTable, USI_DOC_OFFSET, USI_DOC_OFFSET + USI_DOC_SIZE), "document rows");
static_assert(rowsInside(CurUser_PrnDataTable, USI_PRN_OFFSET, USI_PRN_OFFSET + USI_PRN_SIZE), "printer rows");
static_assert(USI_PRN_OFFSET + USI_PRN_SIZE == USI_SIZE, "the printer part ends the block");


// Touches only the version and the two sizes, so it may run on an empty or a filled block. The
// printer size field has four bytes but only two are written, hence the clearing first.
void initHeader(BYTE *b) {
  le_Put16(b, USI_VERSION);
  le_Put16(b + kDocSizeOffset, USI_DOC_SIZE);
  memset(b + kPrnSizeOffset, 0, 4);
  le_Put16(b + kPrnSizeOffset, USI_PRN_SIZE);
}

// Gives 0 or 1 from the top bit of the DWORD at byte 8. The copy avoids relying on the alignment
// of the block.
BYTE optionBit(const void *printerData) {
  DWORD w;
  memcpy(&w, static_cast<const BYTE *>(printerData) + 8, 4);
  return static_cast<BYTE>(w >> 31);
}

// A string setting into its field, always NUL-terminated inside it.
bool readRow(const UsiRow &r, void *printerData, BYTE *block) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // The cell receives either the number itself or, for a string, the address of the text. The
  // reported type decides which, so it is checked before use.
  if (ddm_GetValue(r.id, nullptr, printerData, &type, &size, &cell) != DMA_OK) return false;
  BYTE *dst = block + r.offset;
  memset(dst, 0, r.size);
  if (r.type == DDM_TYPE_STRING) {
    if (type != DDM_TYPE_STRING || !cell) return false;
    // The last two bytes stay zero from the clearing above. A 10-byte field thus takes at most 8
    // bytes, or four characters, and a longer text is cut.
    memcpy(dst, reinterpret_cast<const void *>(cell), std::min<DWORD>(size, r.size - 2));
    return true;
  }
  // A number field must not take the address of a text as its value.
  if (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) return false;
  // Stores the low byte first, as many bytes as the field has.
  for (DWORD i = 0; i < r.size; ++i) dst[i] = static_cast<BYTE>(cell >> (8 * i));
  return true;
}

// The reverse of readRow: one field of the block goes into the printer data through the setting's
// ID.
bool writeRow(const UsiRow &r, void *printerData, const BYTE *block) {
  const BYTE *src = block + r.offset;
  if (r.type == DDM_TYPE_STRING) {
    WCHAR text[130] = {};
    memcpy(text, src, r.size - 2);  // a stored text without its NUL ends at the field
    const WCHAR *p = text;
    DWORD bytes = 0;
    while (text[bytes / 2]) bytes += 2;
    // The size passed includes the NUL, so an empty text is set with 2 bytes. The setter gets the
    // address of the pointer, not the text itself.
    return ddm_SetValue(r.id, nullptr, printerData, DDM_TYPE_STRING, bytes + 2, &p) == DMA_OK;
  }
  DWORD v = le_GetN(src, r.size);
  return ddm_SetValue(r.id, nullptr, printerData, r.type, r.size, &v) == DMA_OK;
}
static_assert(sizeof(WCHAR) * 130 >= 258, "text buffer holds the longest field");

// The buffer is filled only when the result is 0. A stored value longer than 980 bytes gives 1,
// like a missing one, so callers must look at the result before using the bytes.
int loadStored(HANDLE printer, BYTE *buf, DWORD *read) {
  DWORD type = 0;
  return LoadCurrentUserData(printer, buf, USI_SIZE, &type, nullptr, kValueName, read);
}

}  // namespace

extern "C" {

// Setting 0x1443 decides first: 1 means protected, and any value other than 0 and 1 means
// unprotected. Only 0 passes the decision on to the protection setting itself.
BOOL usrreg_DefaultColorProtect(void *printerData) {
  LONG v = CoreDDM_GetValueEx(nullptr, printerData, 0x1443);
  if (v == 1) return TRUE;
  if (v != 0) return FALSE;
  return CoreDDM_GetValueEx(nullptr, printerData, DDMID_COLOR_PROTECT) == 1;
}

// Builds a block from the printer data without storing it. On failure the output may be partly
// filled and must not be used.
BOOL GetCurrentUserSettingInfo(HANDLE printer, void *printerData, BYTE *out) {
  if (!printer || !printerData || !out) return FALSE;
  memset(out, 0, USI_SIZE);
  initHeader(out);
  for (const UsiRow *t : {CurUser_HeaderDataTable, CurUser_DocDataTable, CurUser_PrnDataTable})
    for (; t->id; ++t)
      if (!readRow(*t, printerData, out)) return FALSE;
  LPWSTR model = nullptr;
  if (usrreg_GetModelName(printer, &model) != 1) return FALSE;
  // At most 31 characters are copied, so the cleared field keeps its NUL.
  size_t n = 0;
  while (model[n] && n < kModelBytes / 2 - 1) ++n;
  memcpy(out + kModelOffset, model, n * 2);
  free(model);
  out[USI_OPTION_STATE] = optionBit(printerData);
  return TRUE;
}

// Can change more than the printer data: when the option bit differs from the stored one, the
// caller's block and the stored block are corrected too. Rows are written one by one, so after a
// failure the earlier ones remain set.
BOOL SetCurrentUserSettingInfo(HANDLE printer, void *printerData, BYTE *block, int part) {
  if (!printer || !printerData || !block) return FALSE;
  for (const UsiRow *t : {CurUser_DocDataTable, CurUser_PrnDataTable}) {
    // Any part value other than the two single parts writes both tables.
    if ((t == CurUser_DocDataTable && part == USI_PART_PRINTER) ||
        (t == CurUser_PrnDataTable && part == USI_PART_DOCUMENT))
      continue;
    for (; t->id; ++t) {
      if (t->id == DDMID_COLOR_PROTECT) {
        // The installed option changed since the user's block was matched:
        // the printer's default protection takes over again.
        BYTE bit = optionBit(printerData);
        BYTE loaded[USI_SIZE];
        // Even a failed load fills the buffer with defaults, whose option state is 0, so the
        // comparison below is valid. The result only decides whether a corrected block may be
        // stored.
        BOOL ok = LoadCurrentUserSettingInfo(printer, loaded);
        if (loaded[USI_OPTION_STATE] != bit) {
          block[USI_COLOR_PROTECT] = usrreg_DefaultColorProtect(printerData) ? 1 : 0;
          block[USI_OPTION_STATE] = bit;
          if (ok) {
            loaded[USI_COLOR_PROTECT] = block[USI_COLOR_PROTECT];
            loaded[USI_OPTION_STATE] = bit;
            // The loaded block is already complete, so it is saved whole, without merging in the
            // stored parts again.
            SaveCurrentUserSettingInfo(printer, loaded, USI_PART_ALL);
          }
        }
      }
      if (!writeRow(*t, printerData, block)) return FALSE;
    }
  }
  return TRUE;
}

// Resets both parts but keeps the header settings, the model name and the size fields, which lie
// outside them. The option state becomes 0.
int SetDefaultCurrentUserSettingInfo(HANDLE printer, BYTE *block) {
  if (!block) return 0;
  memset(block + USI_DOC_OFFSET, 0, USI_DOC_SIZE);
  memset(block + USI_PRN_OFFSET, 0, USI_PRN_SIZE);
  WCHAR name[33] = {};
  // The buffer of 33 characters is 66 bytes, exactly the size of the string fields at 432 and 642.
  // If the text is missing, both stay empty.
  if (LoadStringW(resource_get_hInstance(), 5052, name, 33) > 0) {
    memcpy(block + 432, name, sizeof name);
    memcpy(block + 642, name, sizeof name);
  }
  // Writing the low byte is enough to make each cleared four-byte flag 1.
  for (DWORD off : {628u, 632u, 636u}) block[off] = 1;
  BYTE pd[DDM_PRINTERDATA_SIZE];
  LPBYTE p = pd;
  DWORD total = 0;
  // A block of any other length is ignored, and the colour protection then stays 0.
  if (printer && kvGetPrinterDataFromRegistry(printer, &total, PRNREG_PRINTERDATA, &p, TRUE, sizeof pd) &&
      total == sizeof pd)
    block[USI_COLOR_PROTECT] = usrreg_DefaultColorProtect(pd) ? 1 : 0;
  return 1;
}

// The output must already hold a complete block of defaults: whatever the old version lacks is
// kept from it. Work is done on a copy, so a refused block leaves the output unchanged.
BOOL VersionUpCurrentUserSettingInfo(const BYTE *stored, DWORD storedBytes, BYTE *out) {
  if (!stored || !out || storedBytes < 2) return FALSE;
  struct Move {
    DWORD from, to, size;
  };
  // Version 1 had the printer fields before the document fields. Nothing below byte 72 is taken
  // over, so the header settings and model name stay those of the output.
  static constexpr Move kVersion1[] = {{72, 432, 66}, {138, 498, 26}, {164, 74, 50},
                                       {214, 124, 10}, {224, 134, 2},  {226, 136, 258}};
  BYTE work[USI_SIZE];
  memcpy(work, out, USI_SIZE);
  switch (le_GetN(stored, 2)) {
    case 1:
      // The last move ends at 226 + 258 = 484.
      if (storedBytes < 484) return FALSE;
      for (const Move &m : kVersion1) memcpy(work + m.to, stored + m.from, m.size);
      break;
    case 2:
      if (storedBytes < USI_V2_BYTES) return FALSE;
      // The copy stops at 556, so the last two bytes of the field at 524 and all later fields keep
      // their defaults.
      memcpy(work, stored, USI_V2_BYTES);
      break;
    case 3:
      if (storedBytes != USI_SIZE) return FALSE;
      memcpy(work, stored, USI_SIZE);
      break;
    default: return FALSE;
  }
  // The result is a version-3 block: stored again, it must not be taken for
  // an older one (that would drop its tail at every load).
  initHeader(work);
  memcpy(out, work, USI_SIZE);
  return TRUE;
}

// Fills the output with a usable block whatever the result. Nothing stored still counts as success
// with the defaults; FALSE means that the model file is unusable.
BOOL LoadCurrentUserSettingInfo(HANDLE printer, BYTE *out) {
  if (!out) return FALSE;
  BYTE buf[USI_SIZE];
  DWORD read = 0;
  int rc = loadStored(printer, buf, &read);
  memset(out, 0, USI_SIZE);
  initHeader(out);
  SetDefaultCurrentUserSettingInfo(printer, out);
  if (rc == -1) return FALSE;
  if (rc == 0) VersionUpCurrentUserSettingInfo(buf, read, out);  // refused: the defaults stand
  return TRUE;
}

// One registry value holds both parts, so saving a single part first replaces the other part of
// the caller's block by the stored one. The block passed in is therefore changed.
BOOL SaveCurrentUserSettingInfo(HANDLE printer, BYTE *block, int part) {
  if (!printer || !block) return FALSE;
  if (part == USI_PART_PRINTER || part == USI_PART_DOCUMENT) {
    BYTE buf[USI_SIZE];
    DWORD read = 0;
    int rc = loadStored(printer, buf, &read);
    if (rc == -1) return FALSE;
    BYTE stored[USI_SIZE] = {};
    initHeader(stored);
    SetDefaultCurrentUserSettingInfo(printer, stored);
    // Without a readable stored block, the caller's other part is saved as it stands.
    if (rc == 0 && VersionUpCurrentUserSettingInfo(buf, read, stored)) {
      if (part == USI_PART_PRINTER)
        memcpy(block + USI_DOC_OFFSET, stored + USI_DOC_OFFSET, USI_DOC_SIZE);
      else
        memcpy(block + USI_PRN_OFFSET, stored + USI_PRN_OFFSET, USI_PRN_SIZE);
    }
  }
  initHeader(block);
  return SaveCurrentUserData(printer, block, USI_SIZE, REG_BINARY, nullptr, kValueName);
}

// Tells only that a value of at most 980 bytes exists. Its version is not looked at, so a block
// that loading would refuse also counts.
BOOL CurrentUserSettingInfoRegCheck(HANDLE printer) {
  BYTE buf[USI_SIZE];
  return loadStored(printer, buf, nullptr) == 0;
}

}  // extern "C"
