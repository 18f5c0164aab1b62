// Non-device data, security-mark data and fax destination data in the
// document-property file and in the printer data, and the fax address book.
//
// Every size and count read back is checked against the bytes really
// there and against the buffer it fills.
#include "core/nondev.h"

#include <string.h>

#include <string>
#include <vector>

#include "core/cddd.h"
#include "ddm_types.h"
#include "orvu/bytes.h"
#include "core/environ.h"
#include "core/keptsource.h"
#include "core/prndata.h"
#include "core/tempfile.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace {

constexpr WCHAR kNDevTag[] = u"NDEV001";
constexpr WCHAR kSwbTag[] = u"SWBINFO";
constexpr WCHAR kFaxTag[] = u"QFAX001";
constexpr WCHAR kNDevValue[] = u"N_Dev";
constexpr WCHAR kSwbValue[] = u"SWBInfo";
constexpr WCHAR kFaxValue[] = u"FaxSendList";
// Eight 16-bit units: the seven characters of a tag and its terminator.
constexpr DWORD kTagBytes = 16;

// The stored tag, up to its terminator inside the 16 bytes, equals want.
bool tagIs(const BYTE *p, const WCHAR *want) {
  for (DWORD i = 0; i < kTagBytes / 2; ++i) {
    WCHAR c;
    // Copied rather than read through a WCHAR pointer, because a block can start at any byte
    // offset in an image.
    memcpy(&c, p + 2 * i, 2);
    if (c != want[i]) return false;
    if (!c) return true;
  }
  return false;
}

// The whole field is cleared first and the loop stops one unit short, so the stored tag is
// terminated and its tail is zero.
void putTag(BYTE *p, const WCHAR *tag) {
  memset(p, 0, kTagBytes);
  for (DWORD i = 0; tag[i] && i < kTagBytes / 2 - 1; ++i) memcpy(p + 2 * i, &tag[i], 2);
}


// A size of 0 still asks for one byte, so a null result can only mean that the allocation failed.
BYTE *newBlock(DWORD bytes) { return static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes ? bytes : 1)); }
// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void freeBlock(BYTE *&p) {
  if (p) GlobalFree(p);
  p = nullptr;
}

// The unread rest of an image. skip does not check its argument, so each reader compares the size
// with left first.
struct Cursor {
  const BYTE *p;
  DWORD left;
  void skip(DWORD n) {
    p += n;
    left -= n;
  }
};

// A non-device-data block into the caller's 3836 bytes. Without a printer
// an older block is refused: its defaults would need the model.
bool takeNonDev(Cursor &c, HANDLE printer, BYTE *nonDev) {
  if (c.left < NONDEV_HEADER_SIZE || !tagIs(c.p, kNDevTag)) return false;
  // The header is the tag in bytes 0 to 15, the version at 16 and the data size at 20.
  DWORD version = le_Get32(c.p + 16), size = le_Get32(c.p + 20);
  if (version > NONDEV_VERSION) return false;
  // The size is compared with what is left after the header. Adding the header to a size read from
  // the image could wrap around; the subtraction cannot, since the line above made sure that a
  // whole header is there.
  if (size > c.left - NONDEV_HEADER_SIZE || size > NONDEV_DATA_SIZE) return false;
  // The model's defaults go in first and the older data is laid over them, so fields that the
  // older block was too short to hold keep their defaults. A version newer than this code knows
  // has been refused above.
  if (version < NONDEV_VERSION && (!printer || !nonDev_SetDefaultData(printer, nonDev))) return false;
  memcpy(nonDev, c.p + NONDEV_HEADER_SIZE, size);
  // The data starts with its own version word. The copy may have brought an old one, so the
  // current version is stamped over it.
  WORD v = NONDEV_VERSION;
  memcpy(nonDev, &v, 2);
  c.skip(NONDEV_HEADER_SIZE + size);
  return true;
}

// With a null swb the section is still checked and skipped, so the cursor reaches the fax data
// behind it, and the size is reported as 0. An empty section succeeds with a null block.
bool takeSwb(Cursor &c, BYTE **swb, DWORD *swbSize) {
  if (c.left < SWB_HEADER_SIZE || !tagIs(c.p, kSwbTag)) return false;
  DWORD size = le_Get32(c.p + 16);
  if (size > c.left - SWB_HEADER_SIZE) return false;
  BYTE *copy = nullptr;
  if (size && swb) {
    if (!(copy = newBlock(size))) return false;
    memcpy(copy, c.p + SWB_HEADER_SIZE, size);
  }
  if (swb) *swb = copy;
  if (swbSize) *swbSize = swb ? size : 0;
  c.skip(SWB_HEADER_SIZE + size);
  return true;
}

// The fax data must fill the rest exactly.
bool takeFax(Cursor &c, BYTE **fax) {
  if (!nonDev_CheckFaxImage(c.p, c.left, TRUE)) return false;
  if (!(*fax = newBlock(c.left))) return false;
  memcpy(*fax, c.p, c.left);
  c.skip(c.left);
  return true;
}

bool readWholeFile(LPCWSTR path, std::vector<BYTE> &out) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER size;
  // The limit is tested before memory is taken, and it also keeps the size within what ReadFile's
  // DWORD can carry.
  if (GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart <= DOCPROP_MAX_FILE) {
    out.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file counts as read here; the parser then refuses it for lack of a header. A short
    // read is a failure.
    ok = out.empty() || (ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr) && got == out.size());
  }
  CloseHandle(h);
  return ok;
}

bool writeAll(HANDLE h, const void *p, DWORD n) {
  DWORD done = 0;
  return n == 0 || (WriteFile(h, p, n, &done, nullptr) && done == n);
}

void nonDevHeader(BYTE *h) {
  putTag(h, kNDevTag);
  le_Put32(h + 16, NONDEV_VERSION);
  le_Put32(h + 20, NONDEV_DATA_SIZE);
}
void swbHeader(BYTE *h, DWORD size) {
  putTag(h, kSwbTag);
  le_Put32(h + 16, size);
}

bool saveToFile(LPCWSTR path, const BYTE *fax, DWORD faxLength, const BYTE *nonDev, const BYTE *swb, DWORD swbSize) {
  // Both saving and loading accept just the files that are registered as temporary files, so an
  // arbitrary path is neither truncated nor read.
  if (!nonDev_IsDocPropFileUsable(path)) return false;
  // The file must exist already; nonDev_MakeDocPropFile creates it. The old content is dropped,
  // and no one else can open the file during the write.
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BYTE nh[NONDEV_HEADER_SIZE], sh[SWB_HEADER_SIZE];
  nonDevHeader(nh);
  swbHeader(sh, swbSize);
  // nonDev_ParseFileImage reads in this same order. The security-mark header is written even for a
  // size of 0, because the parser insists on it. The fax data comes last since its reader takes
  // everything that is left.
  bool ok = writeAll(h, nh, sizeof nh) && writeAll(h, nonDev, NONDEV_DATA_SIZE) && writeAll(h, sh, sizeof sh) &&
            writeAll(h, swb, swbSize) && (!fax || writeAll(h, fax, faxLength));
  CloseHandle(h);
  return ok;
}

// Uses two printer values: the fax data follows the non-device data in the first, and the
// security-mark data has the second to itself. nonDev_LoadNonDevDat expects this split.
bool saveToPrinter(HANDLE printer, const BYTE *fax, DWORD faxLength, const BYTE *nonDev, const BYTE *swb,
                   DWORD swbSize) {
  std::vector<BYTE> ndev(NONDEV_HEADER_SIZE + NONDEV_DATA_SIZE + (fax ? faxLength : 0));
  nonDevHeader(ndev.data());
  memcpy(ndev.data() + NONDEV_HEADER_SIZE, nonDev, NONDEV_DATA_SIZE);
  if (fax) memcpy(ndev.data() + NONDEV_HEADER_SIZE + NONDEV_DATA_SIZE, fax, faxLength);
  if (!kvSaveChunkedPrinterData(printer, kNDevValue, ndev.data(), static_cast<DWORD>(ndev.size()), nullptr))
    return false;
  // Added in 64 bits, so that a size near the top of the DWORD range cannot wrap to a small sum
  // and pass.
  if (uint64_t(swbSize) + SWB_HEADER_SIZE > PRNDATA_MAX_BYTES) return false;
  std::vector<BYTE> sb(SWB_HEADER_SIZE + swbSize);
  swbHeader(sb.data(), swbSize);
  if (swbSize) memcpy(sb.data() + SWB_HEADER_SIZE, swb, swbSize);
  return kvSaveChunkedPrinterData(printer, kSwbValue, sb.data(), static_cast<DWORD>(sb.size()), nullptr) != FALSE;
}

// A chunked value of the printer into a vector. A document reads the same
// values at every start, each a round of spooler and registry reads.
bool readChunked(HANDLE printer, LPCWSTR name, std::vector<BYTE> &out) {
  static KeptAnswers<std::u16string, std::vector<BYTE>, 4> kept;
  // The reader runs for an answer that is not kept. It copies the global block into the vector and
  // frees it at once, so the callers have no block to release.
  return kept.Get(printer, nullptr, name, &out, [&](std::vector<BYTE> *v) {
    DWORD total = 0;
    LPBYTE data = nullptr;
    if (!kvGetChunkedPrinterData(printer, name, &total, &data, FALSE, 0, nullptr) || !data) return false;
    v->assign(data, data + total);
    GlobalFree(data);
    return true;
  });
}

}  // namespace

// The size needed is the header plus the record count times the record size, reckoned in 64 bits.
// With exact set it must equal the length, as for saved data; otherwise extra bytes behind the
// records are allowed, as for the address book.
int nonDev_CheckFaxImage(const BYTE *data, DWORD length, BOOL exact) {
  if (!data || length < QFAX_HEADER_SIZE || !tagIs(data, kFaxTag)) return 0;
  DWORD count = le_Get16(data + 16);
  if (count > QFAX_MAX_RECORDS) return 0;
  uint64_t need = QFAX_HEADER_SIZE + uint64_t(QFAX_RECORD_SIZE) * count;
  return exact ? need == length : need <= length;
}

// Passes no printer, so a block of an older version is refused. On FALSE fax and swb are left as
// they were, but nonDev may already have been written. On TRUE the caller owns the blocks and
// frees them with GlobalFree. A null fax means that trailing bytes are ignored; without such bytes
// *fax becomes null.
BOOL nonDev_ParseFileImage(const BYTE *data, DWORD length, BYTE **fax, BYTE *nonDev, BYTE **swb, DWORD *swbSize) {
  if (!data || !nonDev) return FALSE;
  Cursor c{data, length};
  BYTE *faxOut = nullptr, *swbOut = nullptr;
  DWORD swbLen = 0;
  bool ok = takeNonDev(c, nullptr, nonDev) && takeSwb(c, swb ? &swbOut : nullptr, &swbLen) &&
            (!fax || !c.left || takeFax(c, &faxOut));
  if (!ok) {
    freeBlock(faxOut);
    freeBlock(swbOut);
    return FALSE;
  }
  if (fax) *fax = faxOut;
  if (swb) *swb = swbOut;
  if (swbSize) *swbSize = swbLen;
  return TRUE;
}

// For the printer's first value, where no security-mark section stands between the two parts. With
// a printer given, a block of an older version can be completed from the model's defaults.
BOOL nonDev_ParseNDevImage(HANDLE printer, const BYTE *data, DWORD length, BYTE **fax, BYTE *nonDev) {
  if (!data || !nonDev) return FALSE;
  Cursor c{data, length};
  BYTE *faxOut = nullptr;
  if (!takeNonDev(c, printer, nonDev) || (fax && c.left && !takeFax(c, &faxOut))) return FALSE;
  if (fax) *fax = faxOut;
  return TRUE;
}

BOOL nonDev_ParseSwbImage(const BYTE *data, DWORD length, BYTE **swb, DWORD *swbSize) {
  if (!data) return FALSE;
  Cursor c{data, length};
  return takeSwb(c, swb, swbSize) ? TRUE : FALSE;
}

BOOL nonDev_SaveNonDevDat(HANDLE printer, LPCWSTR path, const BYTE *fax, DWORD faxLength, const BYTE *nonDev,
                          const BYTE *swb, DWORD swbSize) {
  // A pointer and its size go together: data given with a size of 0 is refused, while a null swb
  // makes the size 0 whatever was passed.
  if (!nonDev || (swb && !swbSize) || (fax && !faxLength)) return FALSE;
  if (!swb) swbSize = 0;
  // What is saved must load again: a whole image whose length fits 16 bits.
  if (fax && (faxLength > QFAX_MAX_BYTES || !nonDev_CheckFaxImage(fax, faxLength, TRUE))) return FALSE;
  // A path takes precedence over the printer; the printer is used when no path is given.
  if (path) return saveToFile(path, fax, faxLength, nonDev, swb, swbSize) ? TRUE : FALSE;
  if (printer) return saveToPrinter(printer, fax, faxLength, nonDev, swb, swbSize) ? TRUE : FALSE;
  return FALSE;
}

BOOL nonDev_LoadNonDevDat(HANDLE printer, LPCWSTR path, BYTE **fax, BYTE *nonDev, BYTE **swb, DWORD *swbSize) {
  // The security-mark block is of no use without its length, so asking for one requires the other.
  if (!nonDev || (swb && !swbSize)) return FALSE;
  if (path) {
    std::vector<BYTE> file;
    if (!nonDev_IsDocPropFileUsable(path) || !readWholeFile(path, file)) return FALSE;
    return nonDev_ParseFileImage(file.data(), static_cast<DWORD>(file.size()), fax, nonDev, swb, swbSize);
  }
  if (!printer) return FALSE;
  std::vector<BYTE> ndev;
  BYTE *faxOut = nullptr, *swbOut = nullptr;
  DWORD swbLen = 0;
  if (!readChunked(printer, kNDevValue, ndev) ||
      !nonDev_ParseNDevImage(printer, ndev.data(), static_cast<DWORD>(ndev.size()), fax ? &faxOut : nullptr, nonDev))
    return FALSE;
  if (swb) {
    std::vector<BYTE> sb;
    if (!readChunked(printer, kSwbValue, sb) ||
        !nonDev_ParseSwbImage(sb.data(), static_cast<DWORD>(sb.size()), &swbOut, &swbLen)) {
      // The fax block was already made by the first value and has not been handed out yet, so it
      // is released here. The caller's pointers are set after both values have parsed.
      freeBlock(faxOut);
      return FALSE;
    }
    *swb = swbOut;
    *swbSize = swbLen;
  }
  if (fax) *fax = faxOut;
  return TRUE;
}

// The buffer must hold MAX_PATH characters, which GetTempFileNameW demands of its callers.
BOOL nonDev_MakeDocPropFile(LPWSTR path) {
  if (!path) return FALSE;
  WCHAR dir[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  // The 0 makes GetTempFileNameW choose a unique name and create the file, which the later
  // TRUNCATE_EXISTING relies on.
  if (!n || n > MAX_PATH || !GetTempFileNameW(dir, kDocPropFilePrefix, 0, path)) return FALSE;
  RegFile_SetTmpFile(nullptr, path);
  // Registration is checked by asking for it afterwards. An unregistered file would be refused by
  // saving and loading alike, so it is deleted instead of handed out.
  if (RegTempFile_IsRegistered(path)) return TRUE;
  DeleteFileW(path);
  return FALSE;
}

int nonDev_IsDocPropFileUsable(LPCWSTR path) { return RegTempFile_IsRegistered(path); }

// ---- fax address book --------------------------------------------------------

BOOL LoadFaxAddressDataToRegistry(HANDLE printer, BYTE **out, DWORD *bytes) {
  if (!out) return FALSE;
  *out = nullptr;
  if (!printer) return FALSE;
  DWORD total = 0;
  LPBYTE data = nullptr;
  if (!kvGetChunkedPrinterData(printer, kFaxValue, &total, &data, FALSE, 0, nullptr) || !data) return FALSE;
  *out = data;
  if (bytes) *bytes = total;
  return TRUE;
}

// Makes a book from a copy of the given image, or from the printer when image is null; in that
// case bytes is replaced by the size read. The result is the caller's own and ends with
// DeleteFaxAddressInfo.
FAXADDRESSBOOK CreateFaxAddressInfoFromMem(HANDLE printer, DWORD bytes, const BYTE *image, WORD *count) {
  BYTE *book = nullptr;
  if (image) {
    if (!(book = newBlock(bytes))) return nullptr;
    memcpy(book, image, bytes);
  } else if (!LoadFaxAddressDataToRegistry(printer, &book, &bytes)) {
    return nullptr;
  }
  // The count is checked against the bytes here once, so that every later
  // look-up by index stays inside the block.
  if (!nonDev_CheckFaxImage(book, bytes, FALSE)) {
    freeBlock(book);
    return nullptr;
  }
  if (count) *count = le_Get16(book + 16);
  return book;
}

// Selector 0 gives the start of the book and 1 gives a record. With three records the indexes 0 to
// 2 are good and 3 is refused. The pointer leads into the book itself, so it is valid until the
// book is deleted.
BOOL GetAddressDataPointer(int which, FAXADDRESSBOOK book, DWORD index, BYTE **out) {
  if (!book || !out) return FALSE;
  if (which == 0) {
    *out = book;
    return TRUE;
  }
  if (which != 1 || index >= le_Get16(book + 16)) return FALSE;
  *out = book + QFAX_HEADER_SIZE + uint64_t(QFAX_RECORD_SIZE) * index;
  return TRUE;
}

BOOL GetFaxAddressHeaderInfo(FAXADDRESSBOOK book, BYTE *header) {
  if (!book || !header) return FALSE;
  memcpy(header, book, QFAX_HEADER_SIZE);
  return TRUE;
}

BOOL GetFaxAddressData(FAXADDRESSBOOK book, DWORD index, BYTE *record) {
  BYTE *p = nullptr;
  if (!record || !GetAddressDataPointer(1, book, index, &p)) return FALSE;
  memcpy(record, p, QFAX_RECORD_SIZE);
  return TRUE;
}

int DeleteFaxAddressInfo(FAXADDRESSBOOK book) {
  if (book) GlobalFree(book);
  return 1;
}

// Builds a full set of defaults for the printer's model in a scratch structure and copies out just
// the non-device part. If any step fails, nonDev stays untouched. The scratch structure and the
// opened model data are released on either path.
BOOL nonDev_SetDefaultData(HANDLE printer, BYTE *nonDev) {
  if (!printer || !nonDev) return FALSE;
  PFINFO f = cddd_Open(printer);
  VRDDEVMODE *full = dmCreateVRDDEVMODE(VRD_KIND_FULL);
  BOOL ok = f && full && env_WriteDefaults(f, full, nullptr, u"DummyName") == 1;
  if (ok) memcpy(nonDev, reinterpret_cast<BYTE *>(full) + VRD_NONDEV_OFFSET, NONDEV_DATA_SIZE);
  dmDeleteVRDDEVMODE(full);
  if (f) cddd_Close(f);
  return ok;
}
