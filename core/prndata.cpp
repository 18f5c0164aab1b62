// Chunked printer data over the build's printer-data calls.
#include "prndata.h"

#include <cstring>
#include <string>

#include "core/coreplat.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace {

// Stores a block of bytes in printer data as a size value plus numbered binary chunks, and reads
// it back. Both directions derive the chunk count from the byte total, so the size value alone
// decides how many chunks a reader asks for. The functions taking a kind look up its base name in
// a table and pass it to the general functions, which take any base name and fall back to the
// build's own printer-data calls when given none.
struct RegInfo {
  LPCWSTR sizeName;
  LPCWSTR baseName;
};

// printerRegInfo: kinds 1, 3 and 4 are stored by nothing but stay valid.
constexpr RegInfo kPrinterRegInfo[PRNREG_KINDS] = {
    {u"FontSubTableSize", u"FontSubTable"},
    {u"SysTTFontListSize", u"SysTTFontList"},
    {u"PrinterDataSize", u"PrinterData"},
    {u"UserSettingInfoSize", u"UserSettingInfo"},
    {u"PaperMarginArraySize", u"PaperMarginArray"},
};

// Rounds up in 64 bits, so a total near the top of a DWORD cannot wrap to a small count: 768 gives
// 1, 769 gives 2, 0 gives 0.
DWORD ChunkCount(DWORD total) { return DWORD((uint64_t(total) + PRNDATA_CHUNK - 1) / PRNDATA_CHUNK); }

std::u16string ChunkName(LPCWSTR base, DWORD i) {
  std::u16string n = base;
  for (char c : std::to_string(i)) n += char16_t(c);
  return n;
}

}  // namespace

LPCWSTR kvPrinterRegInfoName(DWORD kind) { return kind < PRNREG_KINDS ? kPrinterRegInfo[kind].baseName : nullptr; }

// A block of 1000 bytes becomes a size value of 1000, chunk 1 with 768 bytes and chunk 2 with 232.
BOOL kvSaveChunkedPrinterData(HANDLE hPrinter, LPCWSTR baseName, const void *data, DWORD cb, PRNDATA_SET set) {
  if (!hPrinter || !baseName || !data || cb == 0) return FALSE;
  if (!set) set = corePlat_PrinterDataSet();
  DWORD n = ChunkCount(cb);
  if (n > PRNDATA_MAX_CHUNKS) return FALSE;
  std::u16string sizeName = std::u16string(baseName) + u"Size";
  DWORD total = cb;
  // The size goes first, so a chunk refused later leaves the new total standing over chunks that
  // were not all rewritten.
  if (set(hPrinter, sizeName.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&total), sizeof total) != ERROR_SUCCESS)
    return FALSE;
  const BYTE *at = static_cast<const BYTE *>(data);
  DWORD left = cb;
  for (DWORD i = 1; i <= n; ++i) {
    DWORD part = left < PRNDATA_CHUNK ? left : DWORD(PRNDATA_CHUNK);
    std::u16string name = ChunkName(baseName, i);
    if (set(hPrinter, name.data(), REG_BINARY, const_cast<LPBYTE>(at), part) != ERROR_SUCCESS) return FALSE;
    at += part;
    left -= part;
  }
  return TRUE;
}

// Once the arguments are accepted, a failure also nulls the caller's buffer pointer, so a caller
// that owns the buffer must keep a second copy of its address.
BOOL kvGetChunkedPrinterData(HANDLE hPrinter, LPCWSTR baseName, DWORD *total, LPBYTE *data, BOOL useCallerBuffer,
                             DWORD capacity, PRNDATA_GET get) {
  if (!hPrinter || !baseName || !total || !data) return FALSE;
  if (useCallerBuffer && !*data) return FALSE;
  if (!get) get = corePlat_PrinterDataGet();
  std::u16string sizeName = std::u16string(baseName) + u"Size";
  BYTE field[4] = {};
  DWORD type = 0, needed = 0;
  if (get(hPrinter, sizeName.data(), &type, field, sizeof field, &needed) != ERROR_SUCCESS) {
    *data = nullptr;
    return FALSE;
  }
  // Built byte by byte with the lowest byte first, whatever type the value was stored with.
  DWORD stored = DWORD(field[0]) | DWORD(field[1]) << 8 | DWORD(field[2]) << 16 | DWORD(field[3]) << 24;
  DWORD n = ChunkCount(stored);
  // The caller's buffer holds capacity bytes and not one more.
  if (stored == 0 || n > PRNDATA_MAX_CHUNKS || (useCallerBuffer && stored > capacity)) {
    *data = nullptr;
    return FALSE;
  }
  LPBYTE buf = useCallerBuffer ? *data : static_cast<LPBYTE>(corePlat_Alloc(stored));
  if (!buf) {
    *data = nullptr;
    return FALSE;
  }
  LPBYTE at = buf;
  DWORD left = stored;
  for (DWORD i = 1; i <= n; ++i) {
    DWORD part = left < PRNDATA_CHUNK ? left : DWORD(PRNDATA_CHUNK);
    std::u16string name = ChunkName(baseName, i);
    // A chunk longer than its slice is refused by the spooler (more data);
    // a shorter one leaves the rest of the slice as it was.
    if (get(hPrinter, name.data(), &type, at, part, &needed) != ERROR_SUCCESS) {
      // Frees just the block allocated here; a caller's buffer stays the caller's.
      if (!useCallerBuffer) corePlat_Free(buf);
      *data = nullptr;
      return FALSE;
    }
    at += part;
    left -= part;
  }
  *total = stored;
  *data = buf;
  return TRUE;
}

BOOL kvSavePrinterDataToRegistry(HANDLE hPrinter, const void *data, DWORD cb, DWORD kind) {
  if (kind >= PRNREG_KINDS) return FALSE;
  return kvSaveChunkedPrinterData(hPrinter, kPrinterRegInfo[kind].baseName, data, cb, nullptr);
}

BOOL kvGetPrinterDataFromRegistry(HANDLE hPrinter, DWORD *total, DWORD kind, LPBYTE *data, BOOL useCallerBuffer,
                                  DWORD capacity) {
  if (kind >= PRNREG_KINDS) return FALSE;
  return kvGetChunkedPrinterData(hPrinter, kPrinterRegInfo[kind].baseName, total, data, useCallerBuffer, capacity,
                                 nullptr);
}
