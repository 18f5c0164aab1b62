// Defaults and checks of the DEVMODE core: the callbacks the descriptor
// tables name, the default of one setting, all defaults of a fresh
// VRDDEVMODE and printer-data block, the check of one value and whether a
// DEVMODE is the driver's own.
//
// Precedence of a default: the descriptor's constant or callback, else the
// model file; the pre-configuration file may then replace it.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#ifndef ORVU_CORE_KM
#include <mutex>
#include <vector>
#endif

#include "cdm.h"
#include "cdm_internal.h"
#include "ddm_access.h"
#include "ddm_layout.h"
#include "kvlib.h"
#include "resstr.h"
#include "usrreg.h"


namespace cdmi {

const DdmLayoutRow *LayoutRow(DdmID id) {
  int indexRow;
  return ddmFindLayoutRow<aId_FuncTbl>(id, &indexRow);
}

WORD RowType(DdmID id) {
  const DdmLayoutRow *r = LayoutRow(id);
  return r ? r->type : 0;
}

bool Get(DdmID id, void *dm, void *pd, ULONG_PTR *value, WORD *type) {
  WORD t = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, dm, pd, &t, &size, &cell) != DMA_OK) return false;
  if (value) *value = cell;
  if (type) *type = t;
  return true;
}

DWORD GetNum(DdmID id, void *dm, void *pd, DWORD dflt) {
  ULONG_PTR v = 0;
  WORD t = 0;
  return Get(id, dm, pd, &v, &t) ? cdmDmConvertDWORD(t, v) : dflt;
}

bool SetNum(DdmID id, void *dm, void *pd, DWORD v) {
  ULONG_PTR cell = v;
  return cdm_SetValue(id, dm, pd, -1, RowType(id), &cell) == 1;
}

bool OsVariant(DWORD *variant) { return osVer_GetOS(variant) == 1; }

}  // namespace cdmi

using namespace cdmi;

namespace {

LPWSTR NewString(DWORD bytes) { return static_cast<LPWSTR>(calloc(1, bytes < 2 ? 2 : bytes)); }

// A string default: a zero-filled block of the field's size holding text.
bool StringDefault(CDM_DEFAULT *out, DWORD bytes, LPCWSTR text, size_t maxChars) {
  LPWSTR s = NewString(bytes);
  if (!s) return false;
  size_t n = text ? std::char_traits<char16_t>::length(text) : 0;
  if (n > maxChars) n = maxChars;
  if ((n + 1) * sizeof(WCHAR) > bytes) n = bytes / sizeof(WCHAR) - 1;
  if (n) memcpy(s, text, n * sizeof(WCHAR));
  out->type = DDM_TYPE_STRING;
  out->value = reinterpret_cast<ULONG_PTR>(s);
  out->size = bytes;
  return true;
}

void Number(CDM_DEFAULT *out, WORD type, DWORD v) {
  out->type = type;
  out->value = v;
  out->size = cdmSetParamSize(&out->value, type, -1);
}

// What one build of every default finds once: the model does not change
// while it runs, and the user-defined paper slots all ask the same.
struct DefaultsRun {
  bool userPaperAsked = false, userPaperFound = false;
  WORD userWidth = 0, userLength = 0;
};

struct CbArgs {
  PFINFO f;
  void *dm;
  void *pd;
  LPCWSTR device;
  int mode;
  DdmID id;
  ULONG_PTR value;  // the value to check
  WORD type;
  DefaultsRun *run = nullptr;  // none: every answer is looked up
};

bool IsCheck(int mode) { return mode == CDM_MODE_CHECK || mode == CDM_MODE_CAPS; }

// Checks that hold in both check modes.
int InSet(const CbArgs &a, std::initializer_list<LONG> ok) {
  if (!IsCheck(a.mode)) return 0;
  LONG v = LONG(cdmDmConvertDWORD(a.type, a.value));
  for (LONG o : ok)
    if (v == o) return 1;
  return 0;
}

bool IcmAnyValue() {
  DWORD os = 0;
  return OsVariant(&os) && (os == OSVER_95 || os == OSVER_NT4);
}

// The smallest size of the paper the model selects by setting 0x0008.
bool DefaultPaper(PFINFO f, WORD *width, WORD *length) {
  WORD err = 0;
  return cdddGetDefaultPaperSize(f, 0x0008, width, length, nullptr, nullptr, &err) == 1;
}

bool UserPaperSize(PFINFO f, DefaultsRun *run, WORD *width, WORD *length) {
  WORD nine = 9;
  WORD err = 0;
  if (!run) return cdddGetPaperSize(f, 0x0008, &nine, width, length, nullptr, nullptr, &err) == 1;
  if (!run->userPaperAsked) {
    run->userPaperFound =
        cdddGetPaperSize(f, 0x0008, &nine, &run->userWidth, &run->userLength, nullptr, nullptr, &err) == 1;
    run->userPaperAsked = true;
  }
  *width = run->userWidth;
  *length = run->userLength;
  return run->userPaperFound;
}

int Callback(CdmCallback cb, const CbArgs &a, CDM_DEFAULT *out) {
  bool def = a.mode == CDM_MODE_DEFAULT;
  LONG v = LONG(cdmDmConvertDWORD(a.type, a.value));
  switch (cb) {
    case CDM_CB_DEVICENAME:
      return def && StringDefault(out, 64, a.device, 31);
    case CDM_CB_SPECVERSION:
      if (def) return Number(out, RowType(0x0002), VRD_SPEC_VERSION), 1;
      return a.mode == CDM_MODE_CHECK && v == VRD_SPEC_VERSION;
    case CDM_CB_DEVMODESIZE:
      if (def) return Number(out, RowType(0x0004), VRD_PUBLIC_SIZE), 1;
      return a.mode == CDM_MODE_CHECK && (v == 220 || v == 228 || v == 1532);
    case CDM_CB_DRIVEREXTRA:
      if (def) return Number(out, RowType(0x0005), VRD_DRIVER_EXTRA), 1;
      return a.mode == CDM_MODE_CHECK && v == LONG(VRD_DRIVER_EXTRA);
    case CDM_CB_FIELDS: {
      DWORD fields = 0;
      if (!def || !cdmGetFields(a.f, &fields, CDM_FIELDS_OWN)) return 0;
      return Number(out, DDM_TYPE_DWORD, fields), 1;
    }
    case CDM_CB_ORIENTATION: return InSet(a, {1, 2});
    case CDM_CB_PAPERLENGTH:
    case CDM_CB_PAPERWIDTH: {
      WORD w = 0, l = 0;
      if (!def || !DefaultPaper(a.f, &w, &l)) return 0;
      return Number(out, DDM_TYPE_SHORT, cb == CDM_CB_PAPERLENGTH ? l : w), 1;
    }
    case CDM_CB_SCALE: return IsCheck(a.mode) && SHORT(v) > 0;
    case CDM_CB_COPIES:
      if (def) return Number(out, DDM_TYPE_SHORT, 1), 1;
      if (a.mode == CDM_MODE_CHECK) return SHORT(v) >= 1 && SHORT(v) <= LONG(cdddGetMaxCopies(a.f));
      return a.mode == CDM_MODE_CAPS && SHORT(v) > 0;
    case CDM_CB_DEFAULTSOURCE: return a.mode == CDM_MODE_CAPS && SHORT(v) > 0;
    case CDM_CB_COLOR: {
      if (!def) return InSet(a, {1, 2});
      ULONG_PTR c = 0;
      WORD t = 0, err = 0;
      bool one = cdddGetDefaultDataInfo(a.f, 0x0159, &c, &t, &err) == 1 && cdmDmConvertDWORD(t, c) == 1;
      if (t == DDM_TYPE_STRING) cdddGetDefaultDataFree(c, t);
      return Number(out, DDM_TYPE_SHORT, one ? 1 : 2), 1;
    }
    case CDM_CB_DUPLEX: return a.mode == CDM_MODE_CAPS && v >= 1 && v <= 3;
    case CDM_CB_TTOPTION: return InSet(a, {1, 2, 3, 4});
    case CDM_CB_COLLATE: return InSet(a, {0, 1});
    case CDM_CB_FORMNAME: {
      if (!def) return 0;  // never valid: the form search decides
      WORD err = 0;
      LPWSTR name = cdddGetDefaultPaperName(a.f, 0x0008, &err);
      if (!name) return 0;
      bool ok = StringDefault(out, 64, name, 31);
      free(name);
      return ok;
    }
    case CDM_CB_ICMMETHOD:
      if (def) return Number(out, DDM_TYPE_DWORD, 1), 1;
      return IsCheck(a.mode) && (IcmAnyValue() || (v >= 1 && v <= 4));
    case CDM_CB_ICMINTENT: return IsCheck(a.mode) && (IcmAnyValue() || (v >= 1 && v <= 3));
    case CDM_CB_MEDIATYPE: return IsCheck(a.mode);
    case CDM_CB_DRIVERVERSION:
      if (def) return Number(out, RowType(a.id), VRD_DRIVER_VERSION), 1;
      return a.mode == CDM_MODE_CHECK && v == VRD_DRIVER_VERSION;
    case CDM_CB_MODELNAME: {
      WORD err = 0;
      LPWSTR model = cdddGetModelName(a.f, &err);
      if (!model) return 0;
      int r = 0;
      if (def) {
        const DdmLayoutRow *row = LayoutRow(a.id);
        r = StringDefault(out, row ? row->size : 64, model, 0xFFFF);
      } else if (a.mode == CDM_MODE_CHECK && a.value) {
        r = std::u16string(reinterpret_cast<LPCWSTR>(a.value)) == model;
      }
      free(model);
      return r;
    }
    case CDM_CB_STAMPNAMELIST: return def && StringDefault(out, 66, u"", 0);
    case CDM_CB_FACENAME: return def && StringDefault(out, 64, u"", 0);
    case CDM_CB_HEADERLOGFONT:
    case CDM_CB_HEADERFACENAME: {
      if (!def) return 0;
      LOGFONTW lf{};
      if (!SetDefaultHeaderLogFont(&lf)) return 0;
      lf.lfFaceName[31] = 0;
      if (cb == CDM_CB_HEADERFACENAME) return StringDefault(out, 64, lf.lfFaceName, 31);
      auto *copy = static_cast<LOGFONTW *>(malloc(sizeof lf));
      if (!copy) return 0;
      *copy = lf;
      out->type = DDM_TYPE_FONT;
      out->value = reinterpret_cast<ULONG_PTR>(copy);
      out->size = sizeof lf;
      return 1;
    }
    case CDM_CB_DEFINEWIDTH:
    case CDM_CB_DEFINELENGTH: {
      WORD w = 0, l = 0;
      if (!def || !UserPaperSize(a.f, a.run, &w, &l)) return 0;
      return Number(out, DDM_TYPE_WORD, cb == CDM_CB_DEFINEWIDTH ? w : l), 1;
    }
    case CDM_CB_DEFINENAME: {
      if (!def) return 0;
      WCHAR name[64] = {};
      if (!kvLib_GetUsrDefPap_DefaultName(WORD(a.id - 0x1729), name, 64)) return 0;
      const DdmLayoutRow *row = LayoutRow(a.id);
      return StringDefault(out, row && row->size ? row->size : 64, name, 63);
    }
    case CDM_CB_NONE: break;
  }
  return 0;
}

void FreeValue(ULONG_PTR value, WORD type) {
  if (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) free(reinterpret_cast<void *>(value));
}

}  // namespace

DWORD cdmSetParamSize(const ULONG_PTR *value, WORD type, LONG size) {
  switch (type) {
    case DDM_TYPE_FLAG: case DDM_TYPE_LONG: case DDM_TYPE_DWORD: case DDM_TYPE_FONTMEMBER: return 4;
    case DDM_TYPE_SHORT: case DDM_TYPE_WORD: return 2;
    case DDM_TYPE_BYTE: return 1;
    case DDM_TYPE_FONT: return sizeof(LOGFONTW);
    case DDM_TYPE_STRING:
      if (size != -1) return DWORD(size);
      if (!value || !*value) return 0;
      return DWORD(std::char_traits<char16_t>::length(reinterpret_cast<LPCWSTR>(*value)) * 2 + 2);
  }
  return size == -1 ? 0 : DWORD(size);
}

DWORD cdmSetParamDefaultData(ULONG_PTR value, WORD type, LONG size, CDM_DEFAULT *out) {
  if (!out) return 0;
  out->type = type;
  out->value = value;
  out->size = cdmSetParamSize(&out->value, type, size);
  return out->size;
}

namespace {

bool Numeric(WORD t) {
  return t == DDM_TYPE_FLAG || t == DDM_TYPE_SHORT || t == DDM_TYPE_WORD || t == DDM_TYPE_LONG ||
         t == DDM_TYPE_DWORD || t == DDM_TYPE_BYTE || t == DDM_TYPE_FONTMEMBER;
}

}  // namespace

int cdm_SetValue(DdmID id, void *devmode, void *printerData, LONG size, WORD type, const ULONG_PTR *value) {
  if (!value) return 0;
  // A number of another width (a model file's word for a short field) is
  // stored in the field's own type.
  ULONG_PTR cell = 0;
  WORD rowType = RowType(id);
  if (Numeric(type) && Numeric(rowType) && type != rowType) {
    cell = cdmDmConvertDWORD(type, *value);
    value = &cell;
    type = rowType;
    size = -1;
  }
  DWORD n = cdmSetParamSize(value, type, size);
  return ddm_SetValue(id, devmode, printerData, type, n, value) == DMA_OK ? 1 : 0;
}

namespace {

int DefaultDataInfo(PFINFO f, void *printerData, LPCWSTR deviceName, const CdmDmDataFuncRow *row, ULONG_PTR *value,
                    WORD *type, DWORD *size, WORD *err, DefaultsRun *run) {
  if (err) *err = 0;
  if (!row || !value || !type) {
    if (err) *err = CDDD_ERR_FAIL;
    return 0;
  }
  CDM_DEFAULT d{};
  const CdmDescriptor *desc = row->desc;
  if (desc && (desc->flags & CDM_DESC_DEFAULT)) {
    if (desc->constant && (desc->constant->flags & CDM_DESC_DEFAULT)) {
      const CdmConstRecord *c = desc->constant;
      if (c->type == DDM_TYPE_STRING) {
        auto src = reinterpret_cast<LPCWSTR>(c->value);
        size_t n = src ? std::char_traits<char16_t>::length(src) : 0;
        if (!StringDefault(&d, DWORD((n + 1) * 2), src, n)) {
          if (err) *err = CDDD_ERR_NOMEM;
          return 0;
        }
      } else {
        cdmSetParamDefaultData(c->value, c->type, c->length, &d);
      }
    } else {
      CbArgs a{f, nullptr, printerData, deviceName, CDM_MODE_DEFAULT, DdmID(row->id), 0, 0, run};
      if (!Callback(desc->callback, a, &d)) {
        if (err) *err = CDDD_ERR_FAIL;
        return 0;
      }
    }
  } else {
    if (!cdddGetDefaultDataInfo(f, WORD(row->id), &d.value, &d.type, err)) return 0;
    d.size = cdmSetParamSize(&d.value, d.type, -1);
  }
  // The administrator's presets win over every other source.
  if (f && f->preconfig) {
    ULONG_PTR cell = d.value;
    if (d.type != DDM_TYPE_STRING && d.type != DDM_TYPE_FONT &&
        PreConfig_GetDefaultData(WORD(row->id), f->preconfig, &cell, d.type))
      d.value = cell;
  }
  *value = d.value;
  *type = d.type;
  if (size) *size = d.size;
  return 1;
}

}  // namespace

int cdmGetDefaultDataInfo(PFINFO f, void *printerData, LPCWSTR deviceName, const CdmDmDataFuncRow *row,
                          ULONG_PTR *value, WORD *type, DWORD *size, WORD *err) {
  return DefaultDataInfo(f, printerData, deviceName, row, value, type, size, err, nullptr);
}

int cdmGetDefaultDataFree(const CdmDmDataFuncRow *, ULONG_PTR value, WORD type) {
  FreeValue(value, type);
  return 1;
}

int cdmDmIdDefaultDataFree(DdmID id, ULONG_PTR value, WORD type) {
  return cdmGetDefaultDataFree(cdmSerchDmDataFuncTbl(id), value, type);
}

int cdmGetDefaultData(PFINFO f, DdmID id, WORD *type, DWORD *size, ULONG_PTR *value) {
  const CdmDmDataFuncRow *row = cdmSerchDmDataFuncTbl(id);
  if (!row || !type || !value) return -1;
  WORD err = 0;
  if (cdmGetDefaultDataInfo(f, nullptr, nullptr, row, value, type, size, &err)) return 1;
  return err == CDDD_ERR_NOTFOUND ? 2 : -1;
}

int cdmSetDefaultData(PFINFO f, void *devmode, DdmID id, void *printerData) {
  const CdmDmDataFuncRow *row = cdmSerchDmDataFuncTbl(id);
  if (!row) return 0;
  ULONG_PTR v = 0;
  WORD type = 0, err = 0;
  DWORD size = 0;
  if (!cdmGetDefaultDataInfo(f, printerData, nullptr, row, &v, &type, &size, &err))
    return err == CDDD_ERR_NOTFOUND ? 1 : 0;
  int r = cdm_SetValue(id, devmode, printerData, LONG(size), type, &v);
  FreeValue(v, type);
  return r;
}

// Beside the defaults rather than with the merge: the renderer's build of
// a fresh DEVMODE needs it, and the merge's paper search is not for it.
int cdmConvertTTOptionAndFontType(void *devmode, void *printerData, DdmID direction) {
  if (!devmode) return 0;
  // Handling 0 substitutes device fonts (the user's table, then the best
  // match), 2 downloads all but the faces the user's table maps, 1 downloads
  // every face. Both substitutions go out as DMTT_SUBDEV, which the renderer
  // needs to look at the table, so that option keeps the handling stored;
  // an application asking for downloads gets them. Its request then goes
  // out as the handling does, as the sheets' OK would send it: left as it
  // came, the user's table would apply only once the sheet had been opened.
  if (direction == 0x0011) {
    const SHORT option = Pub(devmode)->dmTTOption;
    DWORD handling = GetNum(0x0124, devmode, printerData, 0);
    DWORD v = option == DMTT_BITMAP ? 1
              : option == DMTT_DOWNLOAD || option == DMTT_DOWNLOAD_OUTLINE || handling != 0 ? 2
                                                                                           : 0;
    if (!SetNum(0x0124, devmode, printerData, v)) return 0;
  }
  Pub(devmode)->dmTTOption = GetNum(0x0124, devmode, printerData, 0) == 1 ? DMTT_BITMAP : DMTT_SUBDEV;
  return 1;
}

namespace {

// The fields every caller decides "the driver's own block" by.
bool CarriesDriverKey(void *dm, void *pd) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (dm && (ddm_GetValue(DDMID_PRIVATE_VERSION, dm, nullptr, &type, &size, &v) != DMA_OK || v != VRD_STRUCT_VERSION ||
             ddm_GetValue(0x0004, dm, nullptr, &type, &size, &v) != DMA_OK || v != VRD_PUBLIC_SIZE))
    return false;
  if (pd && (ddm_GetValue(DDMID_PD_SIZE, nullptr, pd, &type, &size, &v) != DMA_OK || v != DDM_PRINTERDATA_SIZE))
    return false;
  return true;
}

}  // namespace

namespace {

// Writes every default; *transient when a setting failed for want of
// memory, so that the blocks are not the inputs' own result.
int BuildDefaults(PFINFO f, void *devmode, void *printerData, LPCWSTR deviceName, bool *transient) {
  if (devmode) memset(devmode, 0, VRD_FULL_SIZE);
  if (printerData) memset(printerData, 0, DDM_PRINTERDATA_SIZE);
  // Kinds 0 to 11 in that order, not the order of the table of tables. A
  // failed setting ends its kind; the kinds after it are still written.
  DefaultsRun run;
  for (DWORD kind = 0; kind < CDM_KIND_COUNT; ++kind) {
    const CdmDmDataFuncRow *table = nullptr;
    WORD rows = 0, block = 0;
    if (!local_GetCdmDmDataFuncTbl(kind, &table, &rows, &block)) continue;
    if (block == DDM_BLOCK_PRINTERDATA ? !printerData : !devmode) continue;
    for (WORD i = 0; i < rows; ++i) {
      ULONG_PTR v = 0;
      WORD type = 0, err = 0;
      DWORD size = 0;
      if (!DefaultDataInfo(f, printerData, deviceName, &table[i], &v, &type, &size, &err, &run)) {
        if (err == CDDD_ERR_NOTFOUND) continue;
        if (err == CDDD_ERR_NOMEM) *transient = true;
        break;
      }
      int ok = cdm_SetValue(DdmID(table[i].id), devmode, printerData, LONG(size), type, &v);
      FreeValue(v, type);
      if (!ok) break;
    }
  }
  // The font handling decides how TrueType text prints, and every OK of the
  // sheets derives dmTTOption from it: a fresh DEVMODE must carry the same
  // pair, or the document prints otherwise once any setting is changed.
  if (devmode && !cdmConvertTTOptionAndFontType(devmode, printerData, 292)) return 0;
  return CarriesDriverKey(devmode, printerData) ? 1 : 0;
}

#ifndef ORVU_CORE_KM
// The defaults of the last few models asked for. Every entry point builds
// them again, each time the same: they are kept while every input they are
// made of stands - the parse of the model and its pre-configuration (the
// handle cache's serial), the resource module the strings come from, the
// settings DLL's binding that writes them, the system's version and colour
// management, the paper defaults of the user's country, the device name and
// which blocks were asked for.
struct DefaultsKey {
  ULONGLONG model = 0, resources = 0, binding = 0;
  DWORD os = 0;
  int icm = 0, letter = 0;
  BYTE paperGroup = 0, paper8K16K = 0;
  bool devmode = false, printerData = false;
  std::u16string device;

  bool operator==(const DefaultsKey &o) const {
    return model == o.model && resources == o.resources && binding == o.binding && os == o.os && icm == o.icm &&
           letter == o.letter && paperGroup == o.paperGroup && paper8K16K == o.paper8K16K && devmode == o.devmode &&
           printerData == o.printerData && device == o.device;
  }
};

struct KeptDefaults {
  DefaultsKey key;
  std::vector<BYTE> devmode, printerData;
  int result = 0;
};

constexpr size_t kKeptDefaults = 4;

struct DefaultsCache {
  std::mutex lock;
  std::vector<KeptDefaults> kept;  // the latest first
};

DefaultsCache &Kept() {
  static DefaultsCache *c = new DefaultsCache;  // outlives other modules' exit paths
  return *c;
}

// False for a model no serial names (a handle not kept, an image of the caller's).
bool KeyOf(PFINFO f, void *devmode, void *printerData, LPCWSTR deviceName, DefaultsKey *k) {
  k->model = f ? cdddKeptSerial(f) : 0;
  if (!k->model || !deviceName) return false;
  k->resources = resource_Generation();
  k->binding = ddm_AccessGeneration();
  if (osVer_GetOS(&k->os) != 1) return false;
  k->icm = osVer_IsAvaliableICM(nullptr);
  k->letter = driver_get_letter_flag(1);
  k->paperGroup = kvlib_GetPaperSizeGroupDefault();
  k->paper8K16K = kvlib_Get8K16KDefault();
  k->devmode = devmode != nullptr;
  k->printerData = printerData != nullptr;
  k->device = deviceName;
  return true;
}

bool FromKept(const DefaultsKey &k, void *devmode, void *printerData, int *result) {
  DefaultsCache &c = Kept();
  std::lock_guard<std::mutex> g(c.lock);
  for (size_t i = 0; i < c.kept.size(); ++i) {
    if (!(c.kept[i].key == k)) continue;
    const KeptDefaults &e = c.kept[i];
    if (devmode) memcpy(devmode, e.devmode.data(), VRD_FULL_SIZE);
    if (printerData) memcpy(printerData, e.printerData.data(), DDM_PRINTERDATA_SIZE);
    *result = e.result;
    if (i) std::rotate(c.kept.begin(), c.kept.begin() + std::ptrdiff_t(i), c.kept.begin() + std::ptrdiff_t(i) + 1);
    return true;
  }
  return false;
}

void Keep(const DefaultsKey &k, const void *devmode, const void *printerData, int result) {
  KeptDefaults e;
  e.key = k;
  if (devmode) e.devmode.assign(static_cast<const BYTE *>(devmode), static_cast<const BYTE *>(devmode) + VRD_FULL_SIZE);
  if (printerData)
    e.printerData.assign(static_cast<const BYTE *>(printerData),
                         static_cast<const BYTE *>(printerData) + DDM_PRINTERDATA_SIZE);
  e.result = result;
  DefaultsCache &c = Kept();
  std::lock_guard<std::mutex> g(c.lock);
  for (const KeptDefaults &o : c.kept)
    if (o.key == k) return;  // another thread built the same
  c.kept.insert(c.kept.begin(), std::move(e));
  if (c.kept.size() > kKeptDefaults) c.kept.pop_back();
}
#endif

}  // namespace

int cdm_SetDefaultDevmode(PFINFO f, void *devmode, void *printerData, LPCWSTR deviceName) {
  bool transient = false;
#ifndef ORVU_CORE_KM
  DefaultsKey key;
  const bool keyed = (devmode || printerData) && KeyOf(f, devmode, printerData, deviceName, &key);
  int result = 0;
  if (keyed && FromKept(key, devmode, printerData, &result)) return result;
  result = BuildDefaults(f, devmode, printerData, deviceName, &transient);
  // The inputs are read again after the build: one that moved meanwhile
  // leaves the result unkept.
  DefaultsKey after;
  if (keyed && !transient && KeyOf(f, devmode, printerData, deviceName, &after) && after == key)
    Keep(key, devmode, printerData, result);
  return result;
#else
  return BuildDefaults(f, devmode, printerData, deviceName, &transient);
#endif
}

int cdmCheckData(PFINFO f, DdmID id, void *devmode, void *printerData, int mode) {
  ULONG_PTR v = 0;
  WORD type = 0;
  if (!Get(id, devmode, printerData, &v, &type)) return 0;
  const CdmDmDataFuncRow *row = cdmSerchDmDataFuncTbl(id);
  if (!row) return 0;
  const CdmDescriptor *desc = row->desc;
  if (!desc || (mode == CDM_MODE_CHECK && !(desc->flags & CDM_DESC_CHECK))) {
    if (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) return cdddSearchItemData(f, id, reinterpret_cast<const void *>(v));
    return cdddSearchItemData(f, id, &v);
  }
  CbArgs a{f, devmode, printerData, nullptr, mode, id, v, type};
  CDM_DEFAULT unused{};
  return Callback(desc->callback, a, &unused) ? 1 : 0;
}

int cdm_IsDevmode(PFINFO f, void *devmode, void *printerData) {
  if (!devmode) return 0;
  // The private settings lie past the public part: a DEVMODE whose own
  // sizes do not reach them cannot be ours and is not read there.
  WORD size = 0, extra = 0;
  memcpy(&size, static_cast<BYTE *>(devmode) + offsetof(DEVMODEW, dmSize), 2);
  memcpy(&extra, static_cast<BYTE *>(devmode) + offsetof(DEVMODEW, dmDriverExtra), 2);
  if (uint64_t(size) + extra < VRD_DEVMODE_SIZE || size < VRD_PUBLIC_SIZE) return 0;
  for (DdmID id : {DdmID{0x0002}, DdmID{0x0004}, DdmID{0x0005}, DdmID{0x0102}, DdmID{0x0103}})
    if (!cdmCheckData(f, id, devmode, printerData, CDM_MODE_CHECK)) return 0;
  return 1;
}

int cdmPublicDataCheck(PFINFO f, void *devmode, void *printerData, DdmID id, int mode) {
  for (DdmID c : {0x000C, 0x000D, 0x0010, 0x0007, 0x0011, 0x0016, 0x000F, 0x000B, 0x0012, 0x0017})
    if (c == id) return cdmCheckData(f, id, devmode, printerData, mode);
  return 1;
}

int cdmGetFields(PFINFO, DWORD *fields, int selector) {
  if (!fields) return 0;
  *fields = 0;
  DWORD os = 0;
  if (!OsVariant(&os)) return 0;
  int column = os == OSVER_95 ? 0 : os == OSVER_98 ? 1 : os == OSVER_NT4 ? 2 : os == OSVER_NT5 ? 3 : -1;
  if (column < 0) return 0;
  int icm = osVer_IsAvaliableICM(nullptr);
  if (icm < 0) return 0;
  WORD want = selector == CDM_FIELDS_MERGE ? 2 : 1;
  for (const CdmFieldTypeRow &r : CdmFieldType) {
    WORD s = r.support[column];
    if (!(s & want)) continue;
    if ((s & 4) && icm != 1) continue;
    *fields |= r.field;
  }
  return 1;
}
