// Control-record writers.
#include "render/xl/xlic.h"

#include "render/xl/xlenc.h"

#include <cstring>

namespace {

// Opens every record with the code as a value, the attribute that names it and the control
// operator, in the value, attribute, operator order of the rest of the stream.
int head(XlOutput* out, BYTE code) {
  if (xl_data_ubyte(out, code)) return -1;
  if (xl_attribute(out, XLCTL_ATTR_COMMAND)) return -1;
  return xl_tag(out, XLCTL_OPERATOR);
}

// A payload made of several pieces: head, data header, then each piece.
struct Piece {
  const void* data;  // none: zeros
  DWORD size;
};

// Sends all pieces as one embedded-data block. The length stands in front of the data, so the
// sizes are added first, in 64 bits, and a total beyond 32 bits is refused before anything is
// written.
int pieces(XlOutput* out, BYTE code, const Piece* list, int count) {
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += list[i].size;
  if (total > 0xFFFFFFFFu) return -1;
  if (head(out, code)) return -1;
  if (xl_embeddeddata_hdr(out, static_cast<DWORD>(total))) return -1;
  static const BYTE zeros[1024] = {};
  for (int i = 0; i < count; ++i) {
    if (list[i].data) {
      // An empty piece is skipped without a call to xl_write.
      if (list[i].size && xl_write(out, static_cast<const BYTE*>(list[i].data), list[i].size)) return -1;
      continue;
    }
    // Zero runs longer than the buffer go out in slices. The 2824 zero bytes after a DEVMODE are
    // written as 1024, 1024 and 776.
    for (DWORD left = list[i].size; left;) {
      DWORD n = left < sizeof zeros ? left : static_cast<DWORD>(sizeof zeros);
      if (xl_write(out, zeros, n)) return -1;
      left -= n;
    }
  }
  return 0;
}

int bare(XlOutput* out, BYTE code) { return head(out, code); }

}  // namespace

int xl_ic_record(XlOutput* out, BYTE code, const void* payload, DWORD size) {
  if (!out || (size && !payload)) return -1;
  // A record without payload ends after its head; no data header of length 0 follows.
  if (!size) return head(out, code);
  Piece p{payload, size};
  return pieces(out, code, &p, 1);
}

int xl_ic_enable(XlOutput* out) { return bare(out, XLIC_ENABLE); }
int xl_ic_disable(XlOutput* out) { return bare(out, XLIC_DISABLE); }
int xl_ic_close(XlOutput* out) { return bare(out, XLIC_CLOSE); }
int xl_ic_pageStoring_dispose(XlOutput* out) { return bare(out, XLIC_PAGESTORING_DISPOSE); }
int xl_ic_showpage(XlOutput* out) { return bare(out, XLIC_SHOWPAGE); }
int xl_ic_endpage(XlOutput* out) { return bare(out, XLIC_ENDPAGE); }
int xl_ic_startjob(XlOutput* out) { return bare(out, XLIC_STARTJOB); }
int xl_ic_openprinter(XlOutput* out) { return bare(out, XLIC_OPENPRINTER); }
int xl_ic_beginstamp(XlOutput* out) { return bare(out, XLIC_BEGINSTAMP); }
int xl_ic_endstamp(XlOutput* out) { return bare(out, XLIC_ENDSTAMP); }
int xl_ic_linkimagestart(XlOutput* out) { return bare(out, XLIC_LINKIMAGESTART); }
int xl_ic_linkimageend(XlOutput* out) { return bare(out, XLIC_LINKIMAGEEND); }

int xl_ic_open(XlOutput* out, LPCWSTR name, DWORD n) {
  if (!out || (n && !name)) return -1;
  // The second piece has no data and so supplies the two zero bytes of the terminator; the
  // caller's name need not be terminated. Three units give 6 + 2 = 8 bytes.
  Piece p[2] = {{name, n * 2}, {nullptr, 2}};
  return pieces(out, XLIC_OPEN, p, 2);
}

int xl_ic_pageStoring_init(XlOutput* out, WORD firstPage, WORD growth) {
  XlIcStoringInit r{firstPage, growth};
  return xl_ic_record(out, XLIC_PAGESTORING_INIT, &r, sizeof r);
}

int xl_ic_pageStoring_start(XlOutput* out, const XlIcStoringStart* start) {
  // The first test refuses bits outside the mask, the second a value with none of the mask's bits;
  // both come before any output.
  if (!start || (start->modeBits & ~XLIC_STORE_MASK) || !(start->modeBits & XLIC_STORE_MASK)) return -1;
  return xl_ic_record(out, XLIC_PAGESTORING_START, start, sizeof *start);
}

int xl_ic_pageStoring_stop(XlOutput* out, WORD page) {
  return xl_ic_record(out, XLIC_PAGESTORING_STOP, &page, sizeof page);
}

int xl_ic_output_aStoredPage_withOtherPageColor(XlOutput* out, const FLOAT matrix[6], DWORD kind, WORD page,
                                                SHORT colorMode, DWORD jobColorMode, WORD last) {
  if (!matrix) return -1;
  XlIcReplay r{};
  // The size is taken from the record's own array, because the matrix parameter is really a
  // pointer and sizeof on it would give the pointer size.
  std::memcpy(r.matrix, matrix, sizeof r.matrix);
  r.kind = kind;
  r.page = page;
  r.colorMode = colorMode;
  r.jobColorMode = jobColorMode;
  r.last = last;
  return xl_ic_record(out, XLIC_OUTPUT_STOREDPAGE, &r, sizeof r);
}

int xl_ic_setcoordinate(XlOutput* out, const FLOAT matrix[6]) {
  if (!matrix) return -1;
  // The length is a constant for want of an array size: the parameter is only a pointer, and the
  // caller must supply all six values.
  return xl_ic_record(out, XLIC_SETCOORDINATE, matrix, XLIC_SIZE_SETCOORDINATE);
}

int xl_ic_startpage(XlOutput* out, FLOAT width, FLOAT height, BYTE colorArg, BYTE trayArg, BYTE paperArg) {
  XlIcStartPage r{};
  r.width = width;
  r.height = height;
  r.colorArg = colorArg;
  r.trayArg = trayArg;
  r.paperArg = paperArg;
  return xl_ic_record(out, XLIC_STARTPAGE, &r, sizeof r);
}

int xl_ic_setcolormode(XlOutput* out, DWORD vagueAuto, WORD pageColorMode) {
  XlIcColorMode r{};
  r.vagueAuto = vagueAuto;
  r.pageColorMode = pageColorMode;
  return xl_ic_record(out, XLIC_SETCOLORMODE, &r, sizeof r);
}

int xl_ic_closeprinter(XlOutput* out, BOOL succeeded) {
  // Any non-zero BOOL becomes 1, so the wire carries just 0 or 1.
  BYTE b = succeeded ? 1 : 0;
  return xl_ic_record(out, XLIC_CLOSEPRINTER, &b, 1);
}

int xl_ic_timeout(XlOutput* out, BYTE code) { return xl_ic_record(out, XLIC_TIMEOUT, &code, 1); }

int xl_ic_setdevmode(XlOutput* out, const void* devmode) {
  if (!out || !devmode) return -1;
  // Exactly XLIC_DEVMODE_SIZE bytes are read from the caller's block, whatever sizes it states
  // itself; the zero piece fills the record up to its fixed length.
  Piece p[2] = {{devmode, XLIC_DEVMODE_SIZE}, {nullptr, XLIC_SIZE_SETDEVMODE - XLIC_DEVMODE_SIZE}};
  return pieces(out, XLIC_SETDEVMODE, p, 2);
}

int xl_ic_setprinterdata(XlOutput* out, const void* printerData) {
  if (!printerData) return -1;
  // The caller's block must hold the full XLIC_SIZE_SETPRINTERDATA bytes, as no length is passed
  // to check against.
  return xl_ic_record(out, XLIC_SETPRINTERDATA, printerData, XLIC_SIZE_SETPRINTERDATA);
}

int xl_ic_setdocname(XlOutput* out, const WCHAR* name, DWORD maxUnits) {
  if (!out || (maxUnits && !name)) return -1;
  // Counts the units before the terminator. The bound is tested before the unit is read, so a name
  // that fills the buffer is not read past its end. The terminator itself always comes from the
  // zero piece, found in the name or not.
  DWORD n = 0;
  while (n < maxUnits && name[n]) ++n;
  Piece p[2] = {{name, n * 2}, {nullptr, 2}};
  return pieces(out, XLIC_SETDOCNAME, p, 2);
}

int xl_ic_setjobinfo(XlOutput* out, const jobInfo* block) {
  if (!block) return -1;
  return xl_ic_record(out, XLIC_SETJOBINFO, block, sizeof *block);
}

int xl_ic_setlayoutinfo(XlOutput* out, const layoutInfo* block) {
  if (!block) return -1;
  return xl_ic_record(out, XLIC_SETLAYOUTINFO, block, sizeof *block);
}

int xl_ic_setpagectrl(XlOutput* out, const pageCtrl* block) {
  if (!block) return -1;
  return xl_ic_record(out, XLIC_SETPAGECTRL, block, sizeof *block);
}

int xl_ic_setjclheaders(XlOutput* out, const void* block, DWORD length) {
  // A span of 0 means the block was refused. The span, not the length passed in, decides what is
  // sent: with two items of 12 bytes it is 16 + 2 x 16 = 48, and with a length of 100 the last 52
  // bytes stay behind.
  const uint64_t span = jclHeaderBlock_checkedSize(block, length);
  if (!span) return -1;
  return xl_ic_record(out, XLIC_SETJCLHEADERS, block, static_cast<DWORD>(span));
}
