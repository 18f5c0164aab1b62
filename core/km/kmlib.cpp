// Settings, printer data, forms, code pages and output of the kernel-mode
// build over the engine's services.
#include <stdlib.h>
#include <string.h>

#include "core/cdm.h"
#include "core/coreplat.h"
#include "core/environ.h"
#include "core/kvlib.h"
#include "core/prndata.h"
#include "core/ttsub.h"
#include "dma.h"
#include "core/km/kmplat.h"
#include "win/winbase.h"
#include "win/winerror.h"

// ---- settings -------------------------------------------------------------------

LONG km_GetSetting(void *devmode, void *printerData, DdmID id) {
  WORD type = 0, block = 0;
  DWORD size = 0;
  BYTE cell[4] = {};
  if (dma_GetValue(id, devmode, printerData, &type, &size, cell, &block) != DMA_OK) return -1;
  // The cell holds the value low byte first, and bytes a shorter type leaves unset stay zero: 34
  // 12 00 00 becomes 0x1234.
  DWORD v = static_cast<DWORD>(cell[0]) | static_cast<DWORD>(cell[1]) << 8 | static_cast<DWORD>(cell[2]) << 16 |
            static_cast<DWORD>(cell[3]) << 24;
  switch (type) {
    // Only this narrow type is sign-extended: 0xFFFE reads as -2 here and as 65534 for a WORD.
    case DDM_TYPE_SHORT: return static_cast<SHORT>(v & 0xFFFF);
    case DDM_TYPE_FLAG:
    case DDM_TYPE_WORD: return static_cast<LONG>(v & 0xFFFF);
    case DDM_TYPE_BYTE: return static_cast<LONG>(v & 0xFF);
    case DDM_TYPE_LONG:
    case DDM_TYPE_DWORD: return static_cast<LONG>(v);
    default: return -1;
  }
}

BOOL km_SetSetting(void *devmode, void *printerData, DdmID id, LONG value) {
  WORD type = 0, block = 0;
  DWORD size = 0;
  BYTE cell[4] = {};
  // The read serves only to learn the setting's type, which fixes how many bytes are stored below;
  // the value read is dropped. A setting that cannot be read is therefore not written either.
  if (dma_GetValue(id, devmode, printerData, &type, &size, cell, &block) != DMA_OK) return FALSE;
  DWORD bytes = 0;
  switch (type) {
    case DDM_TYPE_FLAG:
    case DDM_TYPE_SHORT:
    case DDM_TYPE_WORD: bytes = 2; break;
    case DDM_TYPE_LONG:
    case DDM_TYPE_DWORD: bytes = 4; break;
    case DDM_TYPE_BYTE: bytes = 1; break;
    default: return FALSE;
  }
  // Low byte first, as km_GetSetting reads it back. Only the first bytes of this array count for
  // the type, so 0x12345 put into a WORD is stored as 0x2345.
  BYTE v[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
               static_cast<BYTE>(value >> 24)};
  return dma_SetValue(id, devmode, printerData, type, bytes, v) == DMA_OK;
}

// ---- printer data ---------------------------------------------------------------

DWORD km_GetPrinterDataCall(HANDLE printer, LPWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
  return EngGetPrinterData(printer, name, type, data, size, needed);
}

BOOL km_GetPrinterData(HANDLE printer, BYTE *block, PFINFO model) {
  if (!block) return FALSE;
  DWORD total = 0;
  LPBYTE stored = nullptr;
  BOOL ok = FALSE;
  if (kvGetChunkedPrinterData(printer, u"PrinterData", &total, &stored, FALSE, 0, km_GetPrinterDataCall) && stored) {
    // The version sits in bytes 4 and 5, low byte first. A block too short to hold it counts as
    // version 0.
    WORD version = total >= 6 ? static_cast<WORD>(stored[4] | stored[5] << 8) : 0;
    // The length is tested along with the version because the copy reads the full
    // DDM_PRINTERDATA_SIZE from the stored block.
    if (total >= DDM_PRINTERDATA_SIZE && version == VRD_DRIVER_VERSION) {
      memcpy(block, stored, DDM_PRINTERDATA_SIZE);
      ok = TRUE;
    } else {
      // A short block or one of another version goes through the converter, where a negative
      // result means failure and leads to the defaults below.
      ok = CommonConvertPrinterDataEx(stored, total, block, model) >= 0;
    }
    corePlat_Free(stored);
  }
  if (!ok) {
    // Clears whatever a failed conversion wrote, so the defaults are laid over an all-zero block.
    memset(block, 0, DDM_PRINTERDATA_SIZE);
    ok = cdm_SetDefaultDevmode(model, nullptr, block, u"DummyName") == 1;
  }
  return ok;
}

void *km_CurrentTrueTypeSubstTable(HANDLE printer, PFINFO model) {
  // The printer's own table wins; the model's is built only when there is none. Either way the
  // caller frees it with km_FreeTrueTypeSubstTable.
  TrueTypeSubstTable *t = ttsb_ReadTrueTypeSubstTable(printer, km_GetPrinterDataCall);
  if (!t && model) t = ttsb_DefaultTrueTypeSubstTable(model);
  return t;
}

void km_FreeTrueTypeSubstTable(void *table) {
  if (table) ttsb_FreeTrueTypeSubstTable(static_cast<TrueTypeSubstTable *>(table));
}

// ---- forms -----------------------------------------------------------------------

namespace {

// EngEnumForms at level 1: the size first (a refusal with last error 122),
// then the forms into a block of the given allocator.
int EnumForms(HANDLE printer, FORM_INFO_1W **forms, DWORD *size, DWORD *count, void *(*alloc)(size_t),
              void (*release)(void *)) {
  if (!forms || !count) return 10;
  *forms = nullptr;
  *count = 0;
  DWORD needed = 0, returned = 0;
  // Cleared first, so that an error left by an earlier call cannot pass for the expected "buffer
  // too small" refusal.
  EngSetLastError(ERROR_SUCCESS);
  // With no buffer, the refusal is the wanted outcome. Success or another error ends here: 3 when
  // no size was asked for, 10 otherwise.
  if (EngEnumForms(printer, 1, nullptr, 0, &needed, &returned) || EngGetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return needed == 0 ? 3 : 10;
  }
  if (needed == 0) return 3;
  // The allocator and its release come as a pair, since km_EnumForms hands out engine memory and
  // MyEnumForms a block for free().
  auto *block = static_cast<BYTE *>(alloc(needed));
  if (!block) return 10;
  // The forms' strings lie in the same block as the records, so one release frees both. On failure
  // the outputs keep their null and zero, and the caller has nothing to free.
  if (!EngEnumForms(printer, 1, block, needed, &needed, &returned) || returned == 0) {
    release(block);
    return 3;
  }
  *forms = reinterpret_cast<FORM_INFO_1W *>(block);
  if (size) *size = needed;
  *count = returned;
  return 1;
}

// Zero-filled like NTKernel_MAlloc, so both callers of EnumForms get the same kind of block.
void *ZeroedMalloc(size_t n) { return calloc(1, n); }

}  // namespace

int km_EnumForms(HANDLE printer, FORM_INFO_1W **forms, DWORD *count) {
  return EnumForms(printer, forms, nullptr, count, NTKernel_MAlloc, NTKernel_MFree);
}

// The data core's own callers free the block with free().
extern "C" int MyEnumForms(HANDLE printer, FORM_INFO_1W **forms, DWORD *needed, DWORD *count) {
  // The size is required here, although EnumForms itself accepts null for it.
  if (!needed) return 10;
  *needed = 0;
  return EnumForms(printer, forms, needed, count, ZeroedMalloc, free);
}

// ---- code pages ------------------------------------------------------------------

UINT MyGetACP(void) {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  return ansi;
}

BOOL IsDBCSCodePage(UINT cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

BOOL MyIsDBCSLeadByteEx(UINT cp, BYTE b) {
  if (!IsDBCSCodePage(cp)) return FALSE;
  if (cp == 932) return b > 0x7E && b != 0x7F && !(b >= 0xA1 && b <= 0xDE);
  return (b & 0x80) != 0;
}

namespace {
// Each row pairs a character set with its code page. No value repeats within a column, so a search
// from either side has one answer: 128 finds 932, and 932 finds 128.
constexpr DWORD kCharsets[][2] = {{0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},
                                  {136, 950},  {177, 1255}, {178, 1256}, {161, 1253}, {162, 1254},
                                  {186, 1257}, {238, 1250}, {204, 1251}, {222, 874}};
}

BOOL MyTranslateCharsetInfo(DWORD value, DWORD out[2], DWORD kind) {
  if (!out || (kind != KM_TCI_SRCCHARSET && kind != KM_TCI_SRCCODEPAGE)) return FALSE;
  for (const auto &row : kCharsets) {
    // The kind picks the column to search, and both columns are returned. When no row matches, out
    // is left untouched.
    if (row[kind == KM_TCI_SRCCHARSET ? 0 : 1] == value) {
      out[0] = row[0];
      out[1] = row[1];
      return TRUE;
    }
  }
  return FALSE;
}

void CopyStringW(LPWSTR dst, LPCWSTR src, size_t count) {
  if (!dst || count == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < count && src[i]; ++i) dst[i] = src[i];
  // The copy stops one unit short of count, so at least one zero follows. With count 5, "A4" fills
  // two units and three become zero; a null source zeroes them all.
  for (; i < count; ++i) dst[i] = 0;
}

// ---- letter flag -----------------------------------------------------------------

namespace {
// One value for the whole driver, shared by its devices and not kept per printer.
int g_letterFlag = 0;  // 0 none stored
}

int km_GetLetterFlag(BOOL modelHasLetter) {
  if (!modelHasLetter || g_letterFlag == 0) return 2;
  return g_letterFlag;
}

void km_PutLetterFlag(int value) {
  // Zero is refused too, so only km_ResetLetterFlag returns to "none stored".
  if (value == 1 || value == 2) g_letterFlag = value;
}

void km_ResetLetterFlag(void) { g_letterFlag = 0; }

// ---- output ---------------------------------------------------------------------

HANDLE drvio_printer_open(HANDLE printer) { return printer; }

// Opening just passed the caller's handle through, so there is nothing to release and the handle
// stays the caller's.
BOOL drvio_printer_close(HANDLE printer) { return printer != nullptr; }

BOOL drvio_printer_write(HANDLE printer, const void *bytes, DWORD count, DWORD *written) {
  // Set before the checks, so an early return leaves no stale count.
  if (written) *written = 0;
  if (!printer || !bytes) return FALSE;
  // An empty write succeeds without reaching the engine.
  if (count == 0) return TRUE;
  DWORD n = 0;
  BOOL ok = EngWritePrinter(printer, const_cast<void *>(bytes), count, &n);
  // A failed write reports 0 bytes, whatever count the engine left in n.
  if (written) *written = ok ? n : 0;
  return ok;
}
