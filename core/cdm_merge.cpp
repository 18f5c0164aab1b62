// Merging a foreign DEVMODE into the driver's and keeping public fields in
// step with private settings.
//
// A source DEVMODE comes from an application, the spooler or a file: it is
// first made whole (cdmi::MakeSafe), so that nothing past its dmSize and
// dmDriverExtra is read, its strings are terminated, and only the fields
// that lie inside it count as present. Values the checks refuse stay as the
// destination had them; private values the model file does not offer are
// brought back to the model's defaults.
#include <string.h>

#include <new>

#include "cdm.h"
#include "cdm_internal.h"
#include "selitem.h"

using namespace cdmi;

namespace {

struct FieldEnd {
  DWORD bit;
  size_t end;  // the field's last byte + 1
};
#define END(bit, member) {bit, offsetof(DEVMODEW, member) + sizeof(DEVMODEW::member)}
const FieldEnd kFieldEnds[] = {
    END(DM_ORIENTATION, dmOrientation),   END(DM_PAPERSIZE, dmPaperSize),     END(DM_PAPERLENGTH, dmPaperLength),
    END(DM_PAPERWIDTH, dmPaperWidth),     END(DM_SCALE, dmScale),             END(DM_POSITION, dmPosition),
    END(DM_NUP, dmNup),                   END(DM_DISPLAYORIENTATION, dmDisplayOrientation),
    END(DM_COPIES, dmCopies),             END(DM_DEFAULTSOURCE, dmDefaultSource),
    END(DM_PRINTQUALITY, dmPrintQuality), END(DM_COLOR, dmColor),             END(DM_DUPLEX, dmDuplex),
    END(DM_YRESOLUTION, dmYResolution),   END(DM_TTOPTION, dmTTOption),       END(DM_COLLATE, dmCollate),
    END(DM_FORMNAME, dmFormName),         END(DM_LOGPIXELS, dmLogPixels),     END(DM_BITSPERPEL, dmBitsPerPel),
    END(DM_PELSWIDTH, dmPelsWidth),       END(DM_PELSHEIGHT, dmPelsHeight),   END(DM_DISPLAYFLAGS, dmDisplayFlags),
    END(DM_DISPLAYFREQUENCY, dmDisplayFrequency), END(DM_ICMMETHOD, dmICMMethod),
    END(DM_ICMINTENT, dmICMIntent),       END(DM_MEDIATYPE, dmMediaType),     END(DM_DITHERTYPE, dmDitherType),
    END(DM_PANNINGWIDTH, dmPanningWidth), END(DM_PANNINGHEIGHT, dmPanningHeight),
    END(DM_DISPLAYFIXEDOUTPUT, dmDisplayFixedOutput),
};
#undef END

// dmFields bit and the setting that carries it, in the order of the merge.
struct MergePair {
  DWORD bit;
  DdmID id;
};
constexpr MergePair kMergePairs[] = {
    {DM_ORIENTATION, 0x0007}, {DM_SCALE, 0x000B},     {DM_COPIES, 0x000C},    {DM_DEFAULTSOURCE, 0x000D},
    {DM_DUPLEX, 0x0010},      {DM_TTOPTION, 0x0011},  {DM_COLLATE, 0x0012},   {DM_ICMINTENT, 0x0017},
    {DM_MEDIATYPE, 0x0018},   {DM_DITHERTYPE, 0x0019},
};

constexpr DWORD kPaperFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;  // 0x1000E
constexpr DWORD kResolutionFields = DM_PRINTQUALITY | DM_YRESOLUTION;                          // 0x2400

// The value of the index-th item (from 1) of a setting, as a typed cell.
bool ItemCell(PFINFO f, DdmID id, WORD index, WORD type, ULONG_PTR *cell) {
  DDD_GUIDATA_REC *g = nullptr;
  WORD err = 0;
  if (!cdddGetSelectItemData(f, id, index, &g, &err)) return false;
  const void *value = nullptr;
  WORD t = 0;
  cdddGetSelectItemForDataTbl(g, &value, nullptr, &t, nullptr);
  DWORD raw = 0;
  bool ok = value && t == type && type != DDM_TYPE_STRING && type != DDM_TYPE_FONT;
  if (ok) memcpy(&raw, value, g->valueSize < 4 ? g->valueSize : 4);
  cdddSelectItemDataFree(g);
  if (ok) cdmSetData(cell, type, raw);
  return ok;
}

// Whether the model allows the setting's value: a range option (methods 4
// and 6: minimum, maximum, ...) allows what lies between its first two
// items; a list allows exactly its items.
bool ModelAllows(PFINFO f, DdmID id, void *dm, void *pd) {
  WORD display = 0, err = 0;
  LONG count = 0;
  LPCWSTR name = nullptr;
  void *rec = nullptr;
  if (!cdddGetSelectItemInfo(f, id, &display, &count, &name, &rec, &err)) return true;  // nothing to hold it to
  cdddSelectItemInfoFree(rec);
  // A typed value without a range (a text) is the user's: its one item is only the default.
  if (display == SELMETHOD_INPUT && count < 2) return true;
  if ((display != SELMETHOD_MAXMIN && display != SELMETHOD_INPUT) || count < 2)
    return cdmCheckData(f, id, dm, pd, CDM_MODE_CHECK) != 0;
  ULONG_PTR v = 0, lo = 0, hi = 0;
  WORD type = 0;
  // A value that cannot be read (a stamp angle whose two fields differ) is not known to be refused.
  if (!Get(id, dm, pd, &v, &type)) return true;
  if (!ItemCell(f, id, 1, type, &lo) || !ItemCell(f, id, 2, type, &hi)) return false;
  int below = cdmCompare(type, &v, &lo), above = cdmCompare(type, &v, &hi);
  return below != 2 && above != 2 && below >= 0 && above <= 0;
}

// Private settings of the model file's options whose value the model does
// not allow get the model's default back; every other value is kept.
void DefaultsForUnknownChoices(PFINFO f, void *dst, void *pd) {
  for (DWORD kind = 5; kind <= 10; ++kind) {
    const CdmDmDataFuncRow *table = nullptr;
    WORD rows = 0;
    if (!local_GetCdmDmDataFuncTbl(kind, &table, &rows, nullptr)) continue;
    for (WORD i = 0; i < rows; ++i) {
      if (table[i].desc) continue;  // built-in defaults and checks: the callbacks' business
      DdmID id = DdmID(table[i].id);
      ULONG_PTR dflt = 0;
      WORD dtype = 0, err = 0;
      if (!cdddGetDefaultDataInfo(f, id, &dflt, &dtype, &err)) continue;  // no option of the model
      cdddGetDefaultDataFree(dflt, dtype);
      if (!ModelAllows(f, id, dst, pd)) cdmSetDefaultData(f, dst, id, pd);
    }
  }
}

}  // namespace

namespace cdmi {

void TerminatePrivateStrings(void *devmode) {
  BYTE *b = static_cast<BYTE *>(devmode);
  for (int r = 0; r < DDM_LAYOUT_INDEX_ROWS; ++r) {
    if (aId_FuncTbl[r].block != DDM_BLOCK_DEVMODE) continue;
    for (const DdmLayoutRow *row = aId_FuncTbl[r].table; row->id; ++row) {
      if (row->offset < VRD_PRIVATE_OFFSET || uint64_t(row->offset) + row->size > VRD_DEVMODE_SIZE) continue;
      if (row->type == DDM_TYPE_STRING && row->size >= 2) {
        b[row->offset + row->size - 2] = 0;
        b[row->offset + row->size - 1] = 0;
      } else if (row->type == DDM_TYPE_FONT && row->size >= sizeof(LOGFONTW)) {
        size_t face = row->offset + offsetof(LOGFONTW, lfFaceName) + sizeof(LOGFONTW::lfFaceName) - 2;
        b[face] = b[face + 1] = 0;
      }
    }
  }
}

void MakeSafe(const void *src, SafeDevmode *out) {
  memset(&out->dm, 0, sizeof out->dm);
  out->hasPrivate = false;
  out->fields = 0;
  if (!src) return;
  const BYTE *s = static_cast<const BYTE *>(src);
  WORD size = 0, extra = 0;
  memcpy(&size, s + offsetof(DEVMODEW, dmSize), 2);
  memcpy(&extra, s + offsetof(DEVMODEW, dmDriverExtra), 2);
  // The header up to dmFields is there in every DEVMODE; the rest only as
  // far as dmSize says.
  size_t pub = size < VRD_PUBLIC_SIZE ? size : VRD_PUBLIC_SIZE;
  if (pub < offsetof(DEVMODEW, dmFields)) pub = offsetof(DEVMODEW, dmFields);
  BYTE *d = reinterpret_cast<BYTE *>(&out->dm);
  memcpy(d, s, pub);
  if (size >= offsetof(DEVMODEW, dmFields) + 4) {
    DWORD fields = 0;
    memcpy(&fields, s + offsetof(DEVMODEW, dmFields), 4);
    for (const FieldEnd &fe : kFieldEnds)
      if ((fields & fe.bit) && fe.end <= size) out->fields |= fe.bit;
  }
  out->dm.dm.dmPublic.dmFields = out->fields;
  out->dm.dm.dmPublic.dmDeviceName[CCHDEVICENAME - 1] = 0;
  out->dm.dm.dmPublic.dmFormName[CCHFORMNAME - 1] = 0;
  if (size >= VRD_PUBLIC_SIZE && uint64_t(size) + extra >= VRD_DEVMODE_SIZE) {
    memcpy(d + VRD_PRIVATE_OFFSET, s + VRD_PRIVATE_OFFSET, VRD_DRIVER_EXTRA);
    TerminatePrivateStrings(d);
    out->hasPrivate = true;
  } else {
    // What the private part cannot hold must not pass for ours.
    out->dm.dm.dmPublic.dmSize = WORD(pub);
    out->dm.dm.dmPublic.dmDriverExtra = 0;
  }
}

}  // namespace cdmi

int cdm_ModifyDevmode(PFINFO f, void *dst, const void *src, void *printerData, HANDLE printer, int mode) {
  if (!dst || !printerData) return 0;
  if (!src) return 1;
  auto *safe = new (std::nothrow) SafeDevmode;
  if (!safe) return 0;
  MakeSafe(src, safe);
  void *s = &safe->dm;
  bool ours = safe->hasPrivate && cdm_IsDevmode(f, s, printerData);
  if (ours) {
    memcpy(static_cast<BYTE *>(dst) + VRD_PRIVATE_OFFSET, static_cast<BYTE *>(s) + VRD_PRIVATE_OFFSET,
           cdm_GetExtraSize());
    DefaultsForUnknownChoices(f, dst, printerData);
  }
  DWORD srcFields = safe->fields;
  DWORD dstFields = Pub(dst)->dmFields;
  DWORD merge = 0;
  if (!cdmGetFields(f, &merge, CDM_FIELDS_MERGE)) {
    delete safe;
    return 0;
  }
  if (ours && GetNum(0x052C, s, printerData, 1) == 0) merge &= ~DWORD(DM_SCALE);
  for (const MergePair &p : kMergePairs) {
    if (!(merge & p.bit) || !(srcFields & p.bit)) continue;
    if (!cdmPublicDataCheck(f, s, printerData, p.id, mode)) continue;
    ULONG_PTR v = 0;
    WORD type = 0;
    if (!Get(p.id, s, printerData, &v, &type)) continue;
    if (cdm_SetValue(p.id, dst, printerData, -1, type, &v)) dstFields |= p.bit;
  }
  Pub(dst)->dmFields = dstFields;
  int r = local_AdjustDevmode(f, dst, s, printerData, printer, merge, srcFields, mode);
  if (f && f->preconfig) PreConfig_SetAllDataToDDM(f->preconfig, dst, printerData, PRECONFIG_KIND_ENFORCED);
  delete safe;
  return r;
}

int local_AdjustDevmode(PFINFO f, void *dst, void *src, void *printerData, HANDLE printer, DWORD mergeFields,
                        DWORD srcFields, int mode) {
  if (mergeFields & srcFields & kPaperFields)
    if (!cdmCheckAndModifyPaper(f, dst, src, printerData, printer, srcFields)) return 0;
  if (mergeFields & srcFields & kResolutionFields)
    if (!local_CheckAndModifyResolution(f, dst, src, printerData, mode)) return 0;
  return cdmConvertTTOptionAndFontType(dst, printerData, 0x0011) && cdmColorCapabilityTodmColor(dst, printerData) &&
                 cdmApplicationZoomToDmScale(dst) && cdmDefaultSourceToInputBin(dst, printerData) &&
                 cdmIcmModeToIcmMethod(dst, printerData)
             ? 1
             : 0;
}

int local_CheckAndModifyResolution(PFINFO f, void *dst, void *src, void *printerData, int mode) {
  if (!dst || !src) return 0;
  if (mode == CDM_MODE_CHECK) {
    ULONG_PTR pair = 0;
    WORD type = 0;
    if (!Get(DDMID_RESOLUTION, src, printerData, &pair, &type)) return 0;
    if (!cdddSearchItemData(f, DDMID_RESOLUTION, &pair)) return 1;
    if (!cdm_SetValue(DDMID_RESOLUTION, dst, printerData, -1, type, &pair)) return 0;
  } else {
    SHORT q = Pub(src)->dmPrintQuality;
    if (q <= 0) return 1;
    Pub(dst)->dmPrintQuality = q;
    Pub(dst)->dmYResolution = q;
  }
  Pub(dst)->dmFields |= kResolutionFields;
  return 1;
}

int cdmConvertInputBinAndDefaultSource(void *devmode, void *printerData, DWORD neutral, DdmID from, DdmID to) {
  if (!devmode) return 0;
  if (GetNum(0x01C9, devmode, printerData, 0) == 0) return 1;
  ULONG_PTR v = 0;
  WORD type = 0;
  if (!Get(from, devmode, printerData, &v, &type)) return 0;
  if (cdmDmConvertDWORD(type, v) == neutral) return 1;
  return SetNum(to, devmode, printerData, cdmDmConvertDWORD(type, v)) ? 1 : 0;
}

int cdmInputBinToDefaultSource(void *devmode, void *printerData) {
  return cdmConvertInputBinAndDefaultSource(devmode, printerData, 258, 0x0109, 0x000D);
}

int cdmDefaultSourceToInputBin(void *devmode, void *printerData) {
  return cdmConvertInputBinAndDefaultSource(devmode, printerData, 15 /* DMBIN_FORMSOURCE */, 0x000D, 0x0109);
}

int cdmGetColorFromColorCapability(WORD type, ULONG_PTR value, WORD *color) {
  if (!color) return 0;
  *color = cdmDmConvertDWORD(type, value) == 1 ? 1 : 2;
  return 1;
}

int cdmColorCapabilityTodmColor(void *devmode, void *printerData) {
  if (!devmode) return 0;
  ULONG_PTR v = 0;
  WORD type = 0, color = 2;
  if (!Get(0x0159, devmode, printerData, &v, &type)) return 0;
  cdmGetColorFromColorCapability(type, v, &color);
  Pub(devmode)->dmColor = SHORT(color);
  Pub(devmode)->dmFields |= DM_COLOR;
  return 1;
}

int cdmIcmModeToIcmMethod(void *devmode, void *printerData) {
  if (!devmode) return 0;
  Pub(devmode)->dmICMMethod = GetNum(DDMID_ICM_MODE, devmode, printerData, 0) == 3 ? 2 : 1;
  Pub(devmode)->dmFields |= DM_ICMMETHOD;
  return 1;
}

int cdmApplicationZoomToDmScale(void *devmode) {
  if (!devmode) return 0;
  if (GetNum(0x052C, devmode, nullptr, 0) == 1)
    Pub(devmode)->dmFields |= DM_SCALE;
  else
    Pub(devmode)->dmFields &= ~DWORD(DM_SCALE);
  return 1;
}

int cdmEnableDmPaperWidthLength(void *devmode) {
  if (!devmode) return 0;
  if (GetNum(0x0533, devmode, nullptr, 0) == 1)
    Pub(devmode)->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  else
    Pub(devmode)->dmFields &= ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH);
  return 1;
}

int cdmAdjustObjectSet(void *devmode, void *printerData) {
  if (!devmode) return 0;
  auto any = [&](DdmID a, DdmID b, DdmID c) {
    return GetNum(a, devmode, printerData, 0) || GetNum(b, devmode, printerData, 0) ||
           GetNum(c, devmode, printerData, 0);
  };
  DWORD bits = 0;
  if (GetNum(0x0522, devmode, printerData, 0) == 1) {
    if (any(0x0113, 0x0117, 0x011B)) bits |= 1;
    if (any(0x0114, 0x0118, 0x011C)) bits |= 2;
    if (any(0x0115, 0x0119, 0x011D)) bits |= 4;
  } else if (any(0x0112, 0x0116, 0x011A)) {
    bits = 7;
  }
  return SetNum(0x0111, devmode, printerData, bits) ? 1 : 0;
}

int cdmApplyConversions(PFINFO f, HANDLE printer, void *devmode, void *printerData) {
  if (!f || !devmode) return 0;
  // Each step stands alone: one that fails (a paper of the user's size has
  // no form of the model's) must not leave the later ones undone, or the
  // colour adjustments of such a document would never print.
  bool ok = cdmConvertPaperSize_NT(f, printer, devmode, printerData) == 1;
  ok = cdmConvertTTOptionAndFontType(devmode, printerData, 292) == 1 && ok;
  ok = cdmAdjustObjectSet(devmode, printerData) == 1 && ok;
  ok = cdmInputBinToDefaultSource(devmode, printerData) == 1 && ok;
  ok = cdmIcmModeToIcmMethod(devmode, printerData) == 1 && ok;
  ok = cdmColorCapabilityTodmColor(devmode, printerData) == 1 && ok;
  ok = cdmApplicationZoomToDmScale(devmode) == 1 && ok;
  ok = cdmEnableDmPaperWidthLength(devmode) == 1 && ok;
  return ok ? 1 : 0;
}

int cdmGetPrinterColor(PFINFO f) { return cdddGetPrinterColor(f); }
