// The stamp page's services: a stamp moves between the user's registry
// list and the nine stamp settings of the DEVMODE as one StampInfo, so a
// job prints the same stamp even where the list differs.
#include <cmath>
#include <cstring>

#include "core/cdm.h"
#include "ddm_access.h"
#include "ui/pages/stamp.h"

namespace {

// Carries a stamp between the DEVMODE settings and a StampInfo, and works out colours, font, pen
// and frame for drawing it. Reads go through ReadCell, whose type and size tell the caller how to
// take the cell; number writes ask it first, so that a setting keeps its own width. Loading
// fetches the whole entry from the registry functions before the first setting is written. The
// drawing helpers share no state and work from their arguments, apart from the colour table.
enum : WORD {
  kName = 0x0129,
  kText = 0x012B,
  kColor = 0x012D,
  kLight = 0x0507,
  kFrame = 0x012E,
  kPosition = 0x012F,
  kRepeat = 0x0508,
  kColorCode = 0x012C,
  kFont = 0x0130,
};

// The cell is the value itself for a number and an address for a text or a font, so callers must
// look at type or size before using it.
bool ReadCell(BYTE *dm, BYTE *pd, WORD id, WORD *type, DWORD *size, ULONG_PTR *cell) {
  return ddm_GetValue(id, dm, pd, type, size, cell) == DMA_OK;
}

// A text setting into a fixed field; its bytes lie inside the DEVMODE,
// maybe at an odd address, and are bounded by the setting's size.
bool ReadText(BYTE *dm, BYTE *pd, WORD id, WCHAR *out, DWORD chars) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (!ReadCell(dm, pd, id, &type, &size, &cell) || type != DDM_TYPE_STRING || !cell) return false;
  memset(out, 0, chars * sizeof(WCHAR));
  const BYTE *b = reinterpret_cast<const BYTE *>(cell);
  // The first bound keeps the last character zero from the memset, the second keeps both bytes of
  // a character inside the setting. A size of 5 yields two characters and ignores the odd byte.
  for (DWORD i = 0; i + 1 < chars && 2 * i + 1 < size; ++i) {
    memcpy(&out[i], b + 2 * i, 2);
    if (!out[i]) break;
  }
  return true;
}

// Only the bytes the setting owns are kept: size 1 masks to 0xFF, size 2 to 0xFFFF, and every
// other size takes the low 32 bits.
bool ReadNumber(BYTE *dm, BYTE *pd, WORD id, DWORD *v) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (!ReadCell(dm, pd, id, &type, &size, &cell)) return false;
  *v = size == 1 ? DWORD(cell & 0xFF) : size == 2 ? DWORD(cell & 0xFFFF) : DWORD(cell);
  return true;
}

// A number in the setting's own type and width.
bool WriteNumber(BYTE *dm, BYTE *pd, WORD id, DWORD v) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // The setting is read first just for its type and size. A size above that of ULONG_PTR is
  // refused, because the write below would name more bytes than the local value has.
  if (!ReadCell(dm, pd, id, &type, &size, &cell) || size > sizeof(ULONG_PTR)) return false;
  ULONG_PTR value = v;  // little-endian: its first bytes are the value
  return ddm_SetValue(id, dm, pd, type, size, &value) == DMA_OK;
}

bool WritePointer(BYTE *dm, BYTE *pd, WORD id, WORD type, const void *p) {
  return ctl_SetDDMValue(dm, pd, id, type, reinterpret_cast<LONG_PTR>(p)) == DMA_OK;
}

}  // namespace

// Fields are stored as they are read, so a return of 0 can leave the entry partly filled; use it
// only after 1.
int uiStampGetInfoFromDevmode(BYTE *devmode, BYTE *pd, StampInfo *out) {
  if (!devmode || !out) return 0;
  memset(out, 0, sizeof *out);
  DWORD v = 0;
  if (!ReadText(devmode, pd, kName, out->name, STAMP_NAME_CHARS) ||
      !ReadText(devmode, pd, kText, out->text, STAMP_TEXT_CHARS))
    return 0;
  if (!ReadNumber(devmode, pd, kColor, &v)) return 0;
  out->color = v;
  if (!ReadNumber(devmode, pd, kColorCode, &v)) return 0;
  out->kind = WORD(v);
  if (!ReadNumber(devmode, pd, kLight, &v)) return 0;
  out->flag0507 = v;
  if (!ReadNumber(devmode, pd, kFrame, &v)) return 0;
  out->value012E = WORD(v);
  if (!ReadNumber(devmode, pd, kPosition, &v)) return 0;
  out->value012F = WORD(v);
  if (!ReadNumber(devmode, pd, kRepeat, &v)) return 0;
  out->flag0508 = v;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // The font setting may be larger than a LOGFONTW but not smaller, since exactly that many bytes
  // are copied.
  if (!ReadCell(devmode, pd, kFont, &type, &size, &cell) || !cell || size < sizeof(LOGFONTW)) return 0;
  memcpy(&out->font, reinterpret_cast<const void *>(cell), sizeof(LOGFONTW));
  return 1;
}

int uiStampEntryToDevmodeFor(HANDLE printer, LPCWSTR name, int mode, PFINFO model, BYTE *devmode,
                             BYTE *pd) {
  if (!devmode) return -3;
  // From here null is the only form of "no name": the user mode refuses it, the built-in mode
  // passes it on.
  if (name && !name[0]) name = nullptr;  // an empty name counts as none
  StampInfo e{};
  switch (mode) {
    // The empty stamp is the entry read without a name, with name and text blanked; its colour,
    // font and frame still reach the settings.
    case UI_STAMP_EMPTY:
      if (kvStamp_GetStampInfo(printer, nullptr, &e, TRUE, model) != STAMP_OK) return -3;
      memset(e.name, 0, sizeof e.name);
      memset(e.text, 0, sizeof e.text);
      break;
    case UI_STAMP_USER:
      if (!name || kvStamp_GetStampInfo(printer, name, &e, FALSE, model) != STAMP_OK) return -3;
      break;
    case UI_STAMP_BUILTIN:
      // A name that is no built-in stamp gets the built-in default entry.
      if (kvStamp_GetStampInfo(printer, name, &e, TRUE, model) != STAMP_OK) return -3;
      break;
    default: return -3;
  }
  // The texts are handed on as bare pointers without a length, so both must end inside their
  // arrays.
  e.name[STAMP_NAME_CHARS - 1] = 0;
  e.text[STAMP_TEXT_CHARS - 1] = 0;
  // The fixed order: a failure leaves the settings before it written.
  if (!WritePointer(devmode, pd, kName, DDM_TYPE_STRING, e.name) ||
      !WritePointer(devmode, pd, kText, DDM_TYPE_STRING, e.text) || !WriteNumber(devmode, pd, kColor, e.color) ||
      !WriteNumber(devmode, pd, kLight, e.flag0507 ? 1 : 0) || !WriteNumber(devmode, pd, kFrame, e.value012E) ||
      !WriteNumber(devmode, pd, kPosition, e.value012F) || !WriteNumber(devmode, pd, kRepeat, e.flag0508 ? 1 : 0) ||
      !WriteNumber(devmode, pd, kColorCode, e.kind) || !WritePointer(devmode, pd, kFont, DDM_TYPE_FONT, &e.font))
    return -1;
  return 0;
}

int uiStampEntryToDevmode(LPCWSTR name, HWND dialog, int mode, PFINFO model, BYTE *devmode, BYTE *pd) {
  UiData *ui = uiGetUiData(dialog);
  return uiStampEntryToDevmodeFor(ui ? ui->printer : nullptr, name, mode, model, devmode, pd);
}

int uiStampNameFromText(LPCWSTR text, LPWSTR name, int cch) {
  if (!name || cch <= 0) return 0;
  name[0] = 0;
  if (!text) return 0;
  int bytes = 0, n = 0;
  for (; text[n] && n < cch - 1; ++n) {
    // One byte for ASCII, two for every other character of the system code page.
    char buf[8] = {};
    int b = WideCharToMultiByte(CP_ACP, 0, &text[n], 1, buf, sizeof buf, nullptr, nullptr);
    if (b <= 0) b = 1;
    // The whole character has to fit: after 31 ASCII bytes a two-byte character would make 33, so
    // the name ends at 31 bytes.
    if (bytes + b > 32) break;
    bytes += b;
    name[n] = text[n];
  }
  name[n] = 0;
  return 1;
}

int uiStampOkAction(int check, BOOL editDialog, BOOL nameUnchanged) {
  switch (check) {
    case 1: return UI_STAMPOK_REGISTER;
    case 4: return UI_STAMPOK_FULL;
    // An existing name is registered again without a question only when the Edit dialog still
    // holds the name it opened with.
    case 2: return editDialog && nameUnchanged ? UI_STAMPOK_REGISTER : UI_STAMPOK_ASK;
    default: return UI_STAMPOK_CLOSE;
  }
}

int uiStamp_GetColorPalette(COLORREF stampColor, BOOL light, BOOL gray, PALETTEENTRY e[16], COLORREF *text) {
  if (!e) return 0;
  COLORREF base[8];
  for (int i = 0; i < 7; ++i) {
    // The position is passed by address, so a copy keeps the call from changing the loop counter.
    int pos = i;
    base[i] = cdmStampColorGet(0, &pos);
  }
  base[7] = stampColor & 0xFFFFFF;
  // Halves the distance to white: 0 becomes 128 and 255 stays 255, as 128 + 127.
  auto tint = [](COLORREF c) {
    return RGB(128 + GetRValue(c) / 2, 128 + GetGValue(c) / 2, 128 + GetBValue(c) / 2);
  };
  for (int i = 0; i < 16; ++i) {
    COLORREF c = i < 8 ? base[i] : tint(base[i - 8]);
    BYTE r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    // The weights 85, 86 and 85 add up to 256, so white stays 255 and black 0.
    if (gray) r = g = b = BYTE(((r + b) * 85 + g * 86) / 256);
    e[i].peRed = r;
    e[i].peGreen = g;
    e[i].peBlue = b;
    e[i].peFlags = 0x04;  // no collapse
  }
  if (text) {
    // Entry 7 is the stamp's colour and 15 its tint. Taking the text colour from the entries gives
    // it the same grey conversion.
    const PALETTEENTRY &t = e[light ? 15 : 7];
    *text = 0x02000000 | RGB(t.peRed, t.peGreen, t.peBlue);
  }
  return 1;
}

int uiStamp_GetLogFontAndLogPen(const LOGFONTW *face, LONG resolution, LONG sizePoints, LONG widthPoints,
                                LONG angle, LONG weight, BYTE italic, COLORREF color, LOGFONTW *font,
                                StampPen *pen) {
  if (!face || !font || !pen || resolution <= 0) return 0;
  // The resolution cancels out except for rounding: size 72 gives 600 * 0.0222 at 600 and 300 *
  // 0.0444 at 300, about 13.3 both times.
  const double scale = 106.0 / (double(resolution) * 7.952756);
  // The product is formed in 64 bits so it cannot overflow, and half the divisor is added to round
  // positive values to the nearest.
  auto mulDiv = [](LONG a, LONG b, LONG c) { return LONG((int64_t(a) * b + c / 2) / c); };
  const double height = double(mulDiv(sizePoints, resolution, 72)) * scale;
  LONG h = LONG(height);
  if (h < 4) h = 4;
  *font = *face;
  // A negative lfHeight asks GDI for the character height rather than the cell height.
  font->lfHeight = -h;
  font->lfWidth = LONG(double(mulDiv(widthPoints, resolution, 72)) * scale);
  font->lfEscapement = font->lfOrientation = angle;
  font->lfWeight = weight;
  font->lfItalic = italic;
  // The pen follows the height before its minimum of 4 is applied: 60 gives 3, while 13.3 gives 0,
  // which is raised to 1.
  LONG w = LONG(height * 0.06);
  pen->width = w < 2 ? 1 : w;
  pen->color = color;
  return 1;
}

int uiStamp_GetFrameBBox(LONG tw, LONG th, LONG pw, WORD frame, SIZE *box, POINT *offset) {
  if (!box || !offset) return 0;
  if (frame == 1) {
    // Text of 100 by 50 with a pen of 2 gives a box of 122 by 62 and an offset of 11 and 6.
    box->cx = LONG(tw * 1.2) + pw;
    box->cy = LONG(th * 1.2) + pw;
  } else if (frame == 2) {
    // The circle must enclose the text's corners, so its diameter starts from the diagonal: 30 by
    // 40 with a pen of 2 gives 50 + 4 = 54, and offsets of 12 and 7.
    LONG d = LONG(std::sqrt(double(tw) * tw + double(th) * th));
    box->cx = box->cy = d + 2 * pw;
  } else {
    box->cx = tw;
    box->cy = th;
  }
  offset->x = (box->cx - tw) / 2;
  offset->y = (box->cy - th) / 2;
  return 1;
}
