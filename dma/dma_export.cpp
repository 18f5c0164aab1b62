// The public interface of the settings access library: settings by DmaID in
// an application's context, strings and fonts through their own functions,
// secrets written only in scrambled form, and the per-user settings block.
//
// Every access goes through the application build with the sizes that the
// context promises (the full ANSI DEVMODE, the ANSI printer-data block), and
// the private part is reached only behind a DEVMODE header that is ours.
// The one thing kept between calls is the table of attached blocks that the
// context's 32-bit references name.
#include "dma/dma_export.h"

#include <string.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/encipher.h"
#include "dma.h"
#include "orvu/bytes.h"
#include "dma/dma_export_tables.h"
#include "win/winbase.h"

namespace {

static_assert(sizeof(LOGFONTA) == DMA_LOGFONT_SIZE, "LOGFONTA is 60 bytes");

// The setting a DmaID stands for, as the layout tables describe it.
struct Target {
  WORD funcId = 0;
  WORD type = 0;
  WORD reported = 0;
  DWORD dataSize = 0;
  DWORD sizeField = 0;
  DMA_BLOCKS blocks{};
};

// ---- the attached blocks ----------------------------------------------------------
//
// Reference r names slot r - 1; a slot's generation goes into the high bits,
// so that a reference detached and reused elsewhere no longer names the
// block that now holds its slot.

constexpr DWORD kSlotBits = 16;
constexpr DWORD kMaxSlots = DWORD(1) << kSlotBits;

struct Slot {
  void *block = nullptr;
  DWORD bytes = 0;
  DWORD generation = 1;
};

std::mutex &TableLock() {
  static std::mutex m;
  return m;
}
std::vector<Slot> &Table() {
  static std::vector<Slot> t;
  return t;
}

DWORD RefOf(DWORD slot, DWORD generation) { return (generation << kSlotBits) | (slot + 1); }

// The block a reference names when it holds at least `need` bytes; none for
// 0, a stale reference or a smaller block.
void *Resolve(DWORD ref, DWORD need) {
  if (!ref) return nullptr;
  std::lock_guard<std::mutex> lock(TableLock());
  DWORD slot = (ref & (kMaxSlots - 1)) - 1;
  if (slot >= Table().size()) return nullptr;
  const Slot &s = Table()[slot];
  if (!s.block || RefOf(slot, s.generation) != ref || s.bytes < need) return nullptr;
  return s.block;
}

DMA_BLOCKS BlocksOf(const DmaContext *ctx) {
  DMA_BLOCKS b{};
  b.devmode = Resolve(ctx->dwDevmode, DMAA_FULL_SIZE);
  b.devmodeBytes = b.devmode ? DMAA_FULL_SIZE : 0;
  b.printerData = static_cast<BYTE *>(Resolve(ctx->dwPrinterData, DMAA_PRINTERDATA_SIZE));
  b.printerDataBytes = b.printerData ? DMAA_PRINTERDATA_SIZE : 0;
  return b;
}

int Lookup(DmaContext *ctx, WORD dmaId, Target &t) {
  t.funcId = DmaConvertFuncID(dmaId);
  if (t.funcId == 0) return DMA_RESULT_NO_FUNCID;
  if (!ctx) return DMA_RESULT_FAILED;
  t.blocks = BlocksOf(ctx);
  if (dmaA_GetInfo(t.funcId, &t.type, &t.reported, &t.dataSize, &t.sizeField, t.blocks.devmode,
                   t.blocks.printerData, nullptr, nullptr, nullptr) != DMA_OK)
    return DMA_RESULT_FAILED;
  return DMA_RESULT_OK;
}

// Where a string or font lies: read through the bounded access, which hands
// back its offset in its block, and only then turned into an address.
BYTE *ValueAddress(const Target &t) {
  WORD type = 0, size = 0, block = 0;
  DWORD offset = 0;
  if (dmaA_GetValueInBlocks(t.funcId, &t.blocks, &type, &size, &offset, &block) != DMA_OK) return nullptr;
  switch (block) {
    case DDM_BLOCK_DEVMODE: return static_cast<BYTE *>(t.blocks.devmode) + offset;
    case DDM_BLOCK_NONDEV: return static_cast<BYTE *>(t.blocks.devmode) + DMAA_NONDEV_OFFSET + offset;
    default: return static_cast<BYTE *>(t.blocks.printerData) + offset;
  }
}

void ClearSecret(void *p, size_t n) {
  volatile BYTE *b = static_cast<volatile BYTE *>(p);
  for (size_t i = 0; i < n; ++i) b[i] = 0;
}

int StoreString(const Target &t, const char *text, DWORD bytesWithNul) {
  const char *p = text;
  return dmaA_SetValueInBlocks(t.funcId, &t.blocks, DDM_TYPE_STRING, bytesWithNul, &p) == DMA_OK ? DMA_RESULT_OK
                                                                                                 : DMA_RESULT_FAILED;
}

// A secret goes in scrambled and as Base64 text. It is never cut: its NUL
// must lie within the size given and within its limit.
int StoreSecret(const Target &t, const DmaSecretRow &secret, LPCSTR text, DWORD size) {
  if (size > secret.limit) return DMA_RESULT_TOO_LARGE;
  size_t n = strnlen(text, size);
  if (n + 1 > size) return DMA_RESULT_TOO_LARGE;
  if (n == 0) return StoreString(t, "", 1);
  char out[64];
  int cap = ZSPEncryptAndBinToB64BuffSize(int(n));
  if (cap <= 0 || size_t(cap) > sizeof out) return DMA_RESULT_FAILED;
  int written = 0;
  int result = DMA_RESULT_FAILED;
  if (ZSPEncryptAndBinToB64(reinterpret_cast<const BYTE *>(text), int(n), out, &written, cap) == ZSP_OK &&
      written < cap) {
    out[written] = 0;
    result = StoreString(t, out, DWORD(written) + 1);
  }
  ClearSecret(out, sizeof out);
  return result;
}

// The packed 50-byte font record of the application build.
constexpr DWORD kFontFaceOffset = 18;
static_assert(kFontFaceOffset + LF_FACESIZE == DMAA_FONT_SIZE, "font record is 50 bytes");


// ---- per-user block ---------------------------------------------------------

void PutVersion(BYTE *block, WORD v) { memcpy(block, &v, 2); }

// Brings a block of a known layout version to version 3.
bool VersionUpCurrentUserSettingInfo(const BYTE *in, BYTE *out) {
  WORD version = 0;
  memcpy(&version, in, 2);
  memset(out, 0, DMA_USERSETTING_SIZE);
  switch (version) {
    case 1: {
      struct Move {
        DWORD from, to, size;
      };
      static constexpr Move kMoves[] = {{40, 222, 33}, {73, 255, 13}, {86, 42, 25},
                                        {111, 67, 5},  {116, 72, 2},  {118, 74, 129}};
      for (const Move &m : kMoves) memcpy(out + m.to, in + m.from, m.size);
      break;
    }
    case 2: memcpy(out, in, 285); break;
    case 3: memcpy(out, in, DMA_USERSETTING_SIZE); break;
    default: return false;
  }
  PutVersion(out, DMA_USERSETTING_VERSION);
  return true;
}

const DmaUserSettingRow *const kReadTables[] = {CurUser_HeaderDataTable, CurUser_DocDataTable,
                                                CurUser_PrnDataTable};
const DmaUserSettingRow *const kWriteTables[] = {CurUser_DocDataTable, CurUser_PrnDataTable};

}  // namespace

extern "C" {

DRVEXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) { return TRUE; }

int DMA_GetValue(DmaContext *ctx, WORD dmaId, DWORD *value) {
  Target t;
  if (int r = Lookup(ctx, dmaId, t); r != DMA_RESULT_OK) return r;
  if (t.type == DDM_TYPE_STRING) return DMA_RESULT_IS_STRING;
  if (t.type == DDM_TYPE_FONT) return DMA_RESULT_IS_FONT;
  if (!value) return DMA_RESULT_FAILED;
  *value = 0;
  WORD type = 0, size = 0;
  DWORD cell = 0;
  if (dmaA_GetValueInBlocks(t.funcId, &t.blocks, &type, &size, &cell, nullptr) != DMA_OK) return DMA_RESULT_FAILED;
  *value = cell;
  return DMA_RESULT_OK;
}

int DMA_SetValue(DmaContext *ctx, WORD dmaId, DWORD value) {
  Target t;
  if (int r = Lookup(ctx, dmaId, t); r != DMA_RESULT_OK) return r;
  if (t.type == DDM_TYPE_STRING) return DMA_RESULT_IS_STRING;
  if (t.type == DDM_TYPE_FONT) return DMA_RESULT_IS_FONT;
  return dmaA_SetValueInBlocks(t.funcId, &t.blocks, t.type, t.dataSize, &value) == DMA_OK ? DMA_RESULT_OK
                                                                                          : DMA_RESULT_FAILED;
}

int DMA_GetStringData(DmaContext *ctx, WORD dmaId, LPSTR buffer, DWORD *size) {
  Target t;
  if (int r = Lookup(ctx, dmaId, t); r != DMA_RESULT_OK) return r;
  if (t.type == DDM_TYPE_FONT) return DMA_RESULT_IS_FONT;
  if (t.type != DDM_TYPE_STRING) return DMA_RESULT_WRONG_KIND;
  if (!size) return DMA_RESULT_FAILED;
  // A secret is write-only under whichever DmaID reaches it: its stored form
  // is only a scramble of the clear text.
  const DmaSecretRow *secret = DmaSecretOfFuncID(t.funcId);
  DWORD need = secret ? secret->limit : t.sizeField;
  if (!buffer && *size == 0) {
    *size = need;
    return DMA_RESULT_MORE_DATA;
  }
  if (secret || !buffer) return DMA_RESULT_FAILED;
  if (*size < need) {
    *size = need;
    return DMA_RESULT_MORE_DATA;
  }
  const BYTE *at = ValueAddress(t);
  if (!at) return DMA_RESULT_FAILED;
  memcpy(buffer, at, need);
  *size = need;
  return DMA_RESULT_OK;
}

int DMA_SetStringData(DmaContext *ctx, WORD dmaId, LPCSTR text, DWORD size) {
  Target t;
  if (int r = Lookup(ctx, dmaId, t); r != DMA_RESULT_OK) return r;
  if (t.type == DDM_TYPE_FONT) return DMA_RESULT_IS_FONT;
  if (t.type != DDM_TYPE_STRING) return DMA_RESULT_WRONG_KIND;
  if (!text) return DMA_RESULT_FAILED;
  if (const DmaSecretRow *secret = DmaSecretOfFuncID(t.funcId)) return StoreSecret(t, *secret, text, size);
  if (size > t.sizeField) return DMA_RESULT_TOO_LARGE;
  if (t.sizeField == 0) return DMA_RESULT_FAILED;
  // At most the size given and never past the string's NUL; the field is
  // always left terminated.
  size_t n = strnlen(text, size);
  if (n > t.sizeField - 1) n = t.sizeField - 1;
  char copy[512];
  if (n >= sizeof copy) return DMA_RESULT_FAILED;
  memcpy(copy, text, n);
  copy[n] = 0;
  return StoreString(t, copy, DWORD(n) + 1);
}

int DMA_GetLogFontData(DmaContext *ctx, WORD dmaId, LOGFONTA *font, DWORD *size) {
  Target t;
  if (int r = Lookup(ctx, dmaId, t); r != DMA_RESULT_OK) return r;
  if (t.type == DDM_TYPE_STRING) return DMA_RESULT_IS_STRING;
  if (t.type != DDM_TYPE_FONT) return DMA_RESULT_WRONG_KIND;
  if (!size) return DMA_RESULT_FAILED;
  if (!font && *size == 0) {
    *size = DMA_LOGFONT_SIZE;
    return DMA_RESULT_MORE_DATA;
  }
  if (!font) return DMA_RESULT_FAILED;
  if (*size < DMA_LOGFONT_SIZE) {
    *size = DMA_LOGFONT_SIZE;
    return DMA_RESULT_MORE_DATA;
  }
  if (t.sizeField != DMAA_FONT_SIZE) return DMA_RESULT_FAILED;
  const BYTE *rec = ValueAddress(t);
  if (!rec) return DMA_RESULT_FAILED;
  LOGFONTA lf;
  lf.lfHeight = int16_t(le_Get16(rec + 0));
  lf.lfWidth = int16_t(le_Get16(rec + 2));
  lf.lfEscapement = int16_t(le_Get16(rec + 4));
  lf.lfOrientation = int16_t(le_Get16(rec + 6));
  lf.lfWeight = int16_t(le_Get16(rec + 8));
  memcpy(&lf.lfItalic, rec + 10, 8);  // lfItalic .. lfPitchAndFamily
  memcpy(lf.lfFaceName, rec + kFontFaceOffset, LF_FACESIZE);
  memcpy(font, &lf, sizeof lf);
  *size = DMA_LOGFONT_SIZE;
  return DMA_RESULT_OK;
}

int DMA_SetLogFontData(DmaContext *ctx, WORD dmaId, const LOGFONTA *font, DWORD size) {
  Target t;
  if (int r = Lookup(ctx, dmaId, t); r != DMA_RESULT_OK) return r;
  if (t.type == DDM_TYPE_STRING) return DMA_RESULT_IS_STRING;
  if (t.type != DDM_TYPE_FONT) return DMA_RESULT_WRONG_KIND;
  if (!font) return DMA_RESULT_FAILED;
  if (size > DMA_LOGFONT_SIZE) return DMA_RESULT_TOO_LARGE;
  // The whole LOGFONTA is read: a shorter one would be read past its end.
  if (size < DMA_LOGFONT_SIZE) return DMA_RESULT_FAILED;
  if (t.sizeField != DMAA_FONT_SIZE) return DMA_RESULT_FAILED;
  LOGFONTA lf;
  memcpy(&lf, font, sizeof lf);
  BYTE rec[DMAA_FONT_SIZE];
  le_Put16(rec + 0, uint16_t(lf.lfHeight));
  le_Put16(rec + 2, uint16_t(lf.lfWidth));
  le_Put16(rec + 4, uint16_t(lf.lfEscapement));
  le_Put16(rec + 6, uint16_t(lf.lfOrientation));
  le_Put16(rec + 8, uint16_t(lf.lfWeight));
  memcpy(rec + 10, &lf.lfItalic, 8);
  memcpy(rec + kFontFaceOffset, lf.lfFaceName, LF_FACESIZE);
  const BYTE *p = rec;
  return dmaA_SetValueInBlocks(t.funcId, &t.blocks, DDM_TYPE_FONT, DMAA_FONT_SIZE, &p) == DMA_OK
             ? DMA_RESULT_OK
             : DMA_RESULT_FAILED;
}

DWORD DMA_AttachBlock(void *block, DWORD bytes) {
  if (!block || !bytes) return 0;
  std::lock_guard<std::mutex> lock(TableLock());
  std::vector<Slot> &t = Table();
  DWORD slot = 0;
  while (slot < t.size() && t[slot].block) ++slot;
  if (slot >= kMaxSlots - 1) return 0;
  if (slot == t.size()) t.emplace_back();
  Slot &s = t[slot];
  s.block = block;
  s.bytes = bytes;
  return RefOf(slot, s.generation);
}

int DMA_DetachBlock(DWORD ref) {
  if (!ref) return 0;
  std::lock_guard<std::mutex> lock(TableLock());
  DWORD slot = (ref & (kMaxSlots - 1)) - 1;
  if (slot >= Table().size()) return 0;
  Slot &s = Table()[slot];
  if (!s.block || RefOf(slot, s.generation) != ref) return 0;
  s.block = nullptr;
  s.bytes = 0;
  // The next block in this slot gets another reference; 0 never comes out.
  s.generation = (s.generation + 1) & ((DWORD(1) << (32 - kSlotBits)) - 1);
  if (s.generation == 0) s.generation = 1;
  return 1;
}

int DMA_GetUserSettingInfo(DmaContext *ctx, BYTE *buffer, DWORD *size) {
  if (!size) return DMA_RESULT_FAILED;
  if (!buffer) {
    if (*size != 0) return DMA_RESULT_FAILED;
    *size = DMA_USERSETTING_SIZE;
    return DMA_RESULT_MORE_DATA;
  }
  if (*size < DMA_USERSETTING_SIZE) {
    *size = DMA_USERSETTING_SIZE;
    return DMA_RESULT_MORE_DATA;
  }
  if (!ctx) return DMA_RESULT_FAILED;
  auto *printerData = static_cast<BYTE *>(Resolve(ctx->dwPrinterData, DMAA_PRINTERDATA_SIZE));
  if (!printerData) return DMA_RESULT_FAILED;
  DMA_BLOCKS pd{};
  pd.printerData = printerData;
  pd.printerDataBytes = DMAA_PRINTERDATA_SIZE;

  // Built aside, so that a failed read leaves the caller's buffer as it was.
  BYTE block[DMA_USERSETTING_SIZE] = {};
  PutVersion(block, DMA_USERSETTING_VERSION);
  size_t name = strnlen(ctx->szModelName, sizeof ctx->szModelName);
  if (name > kUserModelNameSize - 1) name = kUserModelNameSize - 1;
  memcpy(block + kUserModelNameOffset, ctx->szModelName, name);
  for (const DmaUserSettingRow *table : kReadTables) {
    for (const DmaUserSettingRow *row = table; row->funcId != 0; ++row) {
      WORD type = 0, got = 0, at = 0;
      DWORD cell = 0;
      if (dmaA_GetValueInBlocks(row->funcId, &pd, &type, &got, &cell, &at) != DMA_OK ||
          at != DDM_BLOCK_PRINTERDATA)
        return DMA_RESULT_FAILED;
      if (row->type == DDM_TYPE_STRING) {
        // The access found the NUL inside the field.
        size_t n = strnlen(reinterpret_cast<const char *>(printerData + cell), row->size - 1);
        memcpy(block + row->offset, printerData + cell, n);
      } else {
        memcpy(block + row->offset, &cell, row->size);
      }
    }
  }
  memcpy(buffer, block, sizeof block);
  *size = DMA_USERSETTING_SIZE;
  return DMA_RESULT_OK;
}

int DMA_SetUserSettingInfo(DmaContext *ctx, const BYTE *in, DWORD reserved) {
  if (!in || !ctx) return DMA_RESULT_FAILED;
  void *printerData = Resolve(ctx->dwPrinterData, DMAA_PRINTERDATA_SIZE);
  if (!printerData) return DMA_RESULT_FAILED;
  BYTE block[DMA_USERSETTING_SIZE];
  if (!VersionUpCurrentUserSettingInfo(in, block)) return DMA_RESULT_FAILED;
  // Every string must end inside its row before anything is written.
  for (const DmaUserSettingRow *table : kWriteTables)
    for (const DmaUserSettingRow *row = table; row->funcId != 0; ++row)
      if (row->type == DDM_TYPE_STRING && !memchr(block + row->offset, 0, row->size)) return DMA_RESULT_FAILED;

  DMA_BLOCKS pd{};
  pd.printerData = printerData;
  pd.printerDataBytes = DMAA_PRINTERDATA_SIZE;
  for (const DmaUserSettingRow *table : kWriteTables) {
    for (const DmaUserSettingRow *row = table; row->funcId != 0; ++row) {
      WORD code;
      if (row->type == DDM_TYPE_STRING) {
        const BYTE *s = block + row->offset;
        DWORD n = DWORD(strlen(reinterpret_cast<const char *>(s))) + 1;
        code = dmaA_SetValueInBlocks(row->funcId, &pd, DDM_TYPE_STRING, n, &s);
      } else {
        DWORD v = 0;
        memcpy(&v, block + row->offset, row->size);
        code = dmaA_SetValueInBlocks(row->funcId, &pd, row->type, row->size, &v);
      }
      if (code != DMA_OK) return DMA_RESULT_FAILED;
    }
  }
  return DMA_RESULT_OK;
}

}  // extern "C"
