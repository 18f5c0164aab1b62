// Device capabilities: each supported index answered by its handler from
// the model file, the printer's settings merged with the caller's DEVMODE
// and the printer-data block; the bin list asks the constraint engine which
// trays the settings leave usable.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/environ.h"
#include "core/kvlib.h"
#include "core/logout.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/devcaps.h"
#include "ui/uihost.h"
#include "win/windows.h"
#include "win/winspool.h"
#ifdef ORVU_HAVE_UICONST
#include "ui/const/cnst.h"
#else
#include "win/host.h"
#endif

namespace {

// Failure is the same all-ones DWORD a Win32 caller of DeviceCapabilities sees as -1, so no
// handler may use it as a genuine count or value.
constexpr DWORD kFail = GDI_ERROR;
constexpr WORD kFlagModel = 1;
// Two bits that are set together and tested together: a test must compare with the whole mask,
// since one bit alone would not mean that both blocks are filled.
constexpr WORD kFlagEnv = 6;
constexpr WORD kAll = kFlagModel | kFlagEnv;

// What one query has to work with. The dm and pd pointers borrow buffers owned by
// DrvDeviceCapabilities, and f is null when the model did not open, so a handler must test flags
// before it touches any of the three.
struct Env {
  HANDLE printer;
  void *output;
  WORD flags;
  BYTE *dm;
  BYTE *pd;
  PFINFO f;
};

// Reads one numeric setting from the merged DEVMODE and printer data. Both a missing environment
// and a failed read give the fallback, so the caller cannot tell a fallback from a stored value.
DWORD Value(const Env &e, DdmID id, DWORD fallback) {
  if ((e.flags & kFlagEnv) != kFlagEnv) return fallback;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, e.dm, e.pd, &type, &size, &cell) != DMA_OK) return fallback;
  return cdmDmConvertDWORD(type, cell);
}

// Answers from the best source there is: the merged settings first, then the model's own field
// mask, then a constant. Only the model path can report failure; an unreadable setting gives 0.
DWORD DcFields(const Env &e) {
  if ((e.flags & kFlagEnv) == kFlagEnv) return Value(e, 6, 0);
  if (e.flags & kFlagModel) {
    DWORD fields = 0;
    return cdmGetFields(e.f, &fields, CDM_FIELDS_MERGE) ? fields : kFail;
  }
  return 0x1FF13;
}

DWORD DcPapers(const Env &e, WORD index) {
  if ((e.flags & kAll) != kAll) return kFail;
  std::vector<DcPaperEntry> papers;
  // The first call only counts, to size the vector for the second. A second answer that differs
  // from n is taken as failure, so a half-filled list is not handed out.
  int n = local_GetDDDPaperInfo(e.printer, e.dm, e.pd, e.f, nullptr);
  if (n <= 0) return kFail;
  // The two extents are computed from the records and returned in the result itself, so they need
  // the full list even when the caller passes no output buffer.
  bool fill = e.output || index == DC_MINEXTENT || index == DC_MAXEXTENT;
  if (!fill) return DWORD(n);
  papers.resize(size_t(n));
  if (local_GetDDDPaperInfo(e.printer, e.dm, e.pd, e.f, papers.data()) != n) return kFail;
  if (index == DC_MINEXTENT || index == DC_MAXEXTENT) {
    bool min = index == DC_MINEXTENT;
    // The minimum starts at the largest DWORD and the maximum at 0, so the first paper replaces
    // either. Width and length are tracked apart and may come from different papers.
    DWORD w = min ? 0xFFFFFFFF : 0, l = min ? 0xFFFFFFFF : 0;
    for (const auto &p : papers) {
      w = min ? std::min(w, p.width) : std::max(w, p.width);
      l = min ? std::min(l, p.length) : std::max(l, p.length);
    }
    // Length goes in the high word and width in the low one: 2100 by 2970 gives 0x0B9A0834. The
    // masks keep a large width from spilling into the length.
    return (l & 0xFFFF) << 16 | (w & 0xFFFF);
  }
  // No buffer size reaches this code. The caller must have room for n slots of 2 bytes for form
  // numbers, 8 for sizes or 128 for names.
  BYTE *out = static_cast<BYTE *>(e.output);
  for (size_t i = 0; i < papers.size(); ++i) {
    const auto &p = papers[i];
    if (index == DC_PAPERS) {
      memcpy(out + 2 * i, &p.form, 2);
    } else if (index == DC_PAPERSIZE) {
      LONG pt[2] = {LONG(p.width), LONG(p.length)};
      memcpy(out + 8 * i, pt, 8);
    } else {
      // A 64-character name fills its slot without a NUL.
      WCHAR slot[64] = {};
      size_t k = 0;
      for (; k < 64 && p.name[k]; ++k) slot[k] = p.name[k];
      memcpy(out + sizeof slot * i, slot, sizeof slot);
    }
  }
  return DWORD(n);
}

DWORD DcBins(const Env &e, WORD index) {
  if ((e.flags & kAll) != kAll) return kFail;
  std::vector<DcBinEntry> bins;
  // The return value only tells success; the count is the size of the vector. A printer whose bins
  // are all ruled out thus answers 0, not failure.
  if (!local_GetDDDBinInfo(e.printer, e.f, e.dm, e.pd, &bins)) return kFail;
  if (e.output) {
    BYTE *out = static_cast<BYTE *>(e.output);
    for (size_t i = 0; i < bins.size(); ++i) {
      if (index == DC_BINS) {
        memcpy(out + 2 * i, &bins[i].bin, 2);
      } else {
        WCHAR slot[24] = {};
        // Stopping at 23 leaves the last of the 24 characters zero, so a bin name ends in a NUL,
        // unlike a paper name of full length.
        for (size_t k = 0; k < 23 && bins[i].name[k]; ++k) slot[k] = bins[i].name[k];
        memcpy(out + sizeof slot * i, slot, sizeof slot);
      }
    }
  }
  return DWORD(bins.size());
}

DWORD DcResolutions(const Env &e) {
  if (!(e.flags & kFlagModel)) return kFail;
  int n = local_GetDDDResInfo(e.f, nullptr);
  if (n <= 0) return kFail;
  if (!e.output) return DWORD(n);
  // Two LONGs for each resolution: three resolutions make six LONGs, and 24 bytes go to the
  // caller. Filling a local vector first keeps the caller's buffer untouched when an item fails.
  std::vector<LONG> pairs(2 * size_t(n));
  if (local_GetDDDResInfo(e.f, pairs.data()) != n) return kFail;
  memcpy(e.output, pairs.data(), pairs.size() * sizeof(LONG));
  return DWORD(n);
}

DWORD Dispatch(const Env &e, WORD index) {
  switch (index) {
    case DC_FIELDS: return DcFields(e);
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES:
    case DC_MINEXTENT:
    case DC_MAXEXTENT: return DcPapers(e, index);
    case DC_BINS:
    case DC_BINNAMES: return DcBins(e, index);
    case DC_DUPLEX:
      if ((e.flags & kFlagEnv) != kFlagEnv) return kFail;
      // A negative or zero answer counts as no duplex, so a setting that cannot be read as a
      // positive number is not reported as an ability.
      return CoreDDM_GetValueEx(e.dm, e.pd, 0x1007) > 0 ? 1 : 0;
    case DC_SIZE: return Value(e, 4, VRD_PUBLIC_SIZE);
    case DC_EXTRA: return Value(e, 5, VRD_DRIVER_EXTRA);
    case DC_VERSION: return Value(e, 2, VRD_SPEC_VERSION);
    case DC_DRIVER: return Value(e, 258, VRD_DRIVER_VERSION);
    case DC_ENUMRESOLUTIONS: return DcResolutions(e);
    case DC_FILEDEPENDENCIES:
      // The list is empty but still needs its terminator, or a caller that reads the buffer in
      // spite of the 0 would run into stale text.
      if (e.output) *static_cast<WCHAR *>(e.output) = 0;
      return 0;
    case DC_TRUETYPE: return DCTT_DOWNLOAD | DCTT_SUBDEV;
    case DC_ORIENTATION: return 90;
    case DC_COPIES:
      // The item lives in the model file, so without one a fixed 999 is answered instead of a
      // failure.
      if (!(e.flags & kFlagModel)) return 999;
      return ddd_GetPrinterInfo_orderedItem_Indirect(e.f->main, 4, 2, 0) & 0xFFFF;
    default: return kFail;
  }
}

// The forms database entry of that name: its position + 1 and size, or 0.
WORD FormByName(const FORM_INFO_1W *forms, DWORD count, LPCWSTR name, DWORD *w, DWORD *l) {
  // A null name ends the loop before the first entry, so callers may pass the result of a failed
  // name lookup. The first match wins.
  for (DWORD i = 0; name && i < count; ++i) {
    if (forms[i].pName && std::u16string(forms[i].pName) == name) {
      // Form sizes come in thousandths of a millimetre, the entries hold tenths: 210000 becomes
      // 2100. The sizes are written only on a match, so the caller must preset them.
      if (w) *w = DWORD(forms[i].Size.cx) / 100;
      if (l) *l = DWORD(forms[i].Size.cy) / 100;
      return WORD(i + 1);
    }
  }
  return 0;
}

}  // namespace

int local_GetDDDPaperInfo(HANDLE printer, void *dm, void *pd, PFINFO f, DcPaperEntry *out) {
  void *option = nullptr;
  WORD kind = 0;
  if (ddma_GetDataX(FALSE, f->main, f->linked, 8, nullptr, &kind, &option) != DDD_OK || !option) return 0;
  int count = static_cast<DDD_OPTION_REC *>(option)->items.count;
  // Only the item count is needed from the option record, so it is released at once; each item is
  // fetched on its own below.
  ddd_Free(&option, DDD_KIND_ANY);
  if (!out) return count;
  FORM_INFO_1W *forms = nullptr;
  DWORD needed = 0, nforms = 0;
  if (MyEnumForms(printer, &forms, &needed, &nforms) != 1) return 0;
  HMODULE res = resource_get_hInstance();
  int result = count;
  if (!res) result = 0;
  // The result doubles as the loop guard: without the resource module it is 0, no item is read,
  // and control still reaches the release of the forms.
  for (int i = 0; result && i < count; ++i) {
    void *item = nullptr, *paper = nullptr;
    WORD k1 = 0, k2 = 0;
    if (ddma_GetItemDataX(FALSE, f->main, f->linked, 8, WORD(i + 1), &k1, &item) != DDD_OK || !item ||
        ddma_GetRefDataX(FALSE, f->main, f->linked, item, &k2, &paper) != DDD_OK || !paper) {
      if (item) ddd_Free(&item, DDD_KIND_ANY);
      result = 0;
      break;
    }
    auto *p = static_cast<DDD_PAPER_REC *>(paper);
    DcPaperEntry &e = out[i];
    // Zeroing gives the name its terminator whatever length is copied, and leaves form and sizes 0
    // for a user-defined paper that has no form.
    memset(&e, 0, sizeof e);
    WORD id = p->h.id;
    if (kvLib_IsUsrDefPaper(id)) {
      WORD idx = kvLib_GetUsrDefPapIndex(id);
      LPCWSTR user = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(dm, pd, DdmID(0x1729 + idx), DDM_TYPE_STRING));
      std::u16string uname;
      if (user)
        for (size_t k = 0; k < 64; ++k) {
          WCHAR c;
          // The characters are copied bytewise because the string may lie at an odd address in its
          // block. At most 64 are taken, should no NUL turn up.
          memcpy(&c, reinterpret_cast<const BYTE *>(user) + 2 * k, 2);
          if (!c) break;
          uname += c;
        }
      // Its form carries the name the sheets gave it when they added it;
      // a form under the paper record's own name serves as well.
      WCHAR formName[64] = {};
      kvLib_GetUsrDefPap_DefaultName(idx, formName, 64);
      e.form = FormByName(forms, nforms, formName, &e.width, &e.length);
      if (!e.form) e.form = FormByName(forms, nforms, ddd_GetNameFromData(paper), &e.width, &e.length);
      WCHAR format[128] = {};
      if (LoadStringW(res, 5174, format, 128) > 0) {
        // The sizes are cut to whole millimetres, so 2159 shows as 215. Without the format string
        // the user's name stands alone.
        OrderedSprintf(e.name, 65, format, "sdd", uname.c_str(), int(e.width / 10), int(e.length / 10));
      } else {
        for (size_t k = 0; k < 64 && k < uname.size(); ++k) e.name[k] = uname[k];
      }
    } else {
      e.width = p->lower.x;
      e.length = p->lower.y;
      if (LPCWSTR n = ddd_GetNameFromData(item))
        for (size_t k = 0; k < 64 && n[k]; ++k) e.name[k] = n[k];
      // The item's value is the paper's code as the DEVMODE holds it.
      WORD code = id;
      const DDD_VALUE &v = static_cast<DDD_OPTITEM_REC *>(item)->value;
      // A value shorter than two bytes, or none, leaves the paper record's own id as the code.
      if (const void *b = ddd_ValueBytes(&v); b && v.size >= 2) memcpy(&code, b, 2);
      WORD form = DddID2FormID(code);
      // A converted number is used only if this printer knows it as a built-in form; otherwise the
      // forms are searched by the paper's name. The sizes are already set from the record, hence
      // the null pointers.
      e.form = form && IsSystemBuiltinPaperID(printer, form) ? form
                                                            : FormByName(forms, nforms, ddd_GetNameFromData(paper),
                                                                         nullptr, nullptr);
    }
    ddd_Free(&paper, DDD_KIND_ANY);
    ddd_Free(&item, DDD_KIND_ANY);
  }
  free(forms);
  return result;
}

namespace {

struct NamedValue {
  std::u16string name;
  DWORD value;
  WORD type;
};

bool ReadOption(PFINFO f, WORD id, std::vector<NamedValue> *out) {
  // Items count from 1 and the list ends where the lookup finds nothing. The counter is wider than
  // a WORD because a WORD would wrap from 0xFFFF to 0 and the loop would not end.
  for (DWORD i = 1; i <= 0xFFFF; ++i) {
    LPWSTR name = nullptr;
    void *value = nullptr;
    WORD type = 0;
    WORD rc = ddma_GetNameAndDEVMODE(FALSE, f->main, f->linked, id, WORD(i), &name, &value, &type);
    if (rc == DDD_ERR_NOTFOUND) return true;
    if (rc != DDD_OK) return false;
    ULONG_PTR cell = 0;
    // The cell starts at zero and takes two bytes for the 16-bit types and four for others, so no
    // stale upper bytes reach the conversion. A missing value counts as 0.
    if (value) memcpy(&cell, value, type == DDM_TYPE_WORD || type == DDM_TYPE_SHORT ? 2 : 4);
    out->push_back({name ? name : u"", cdmDmConvertDWORD(type, cell), type});
    free(name);
    free(value);
  }
  return true;
}

}  // namespace

int local_GetDDDBinInfo(HANDLE printer, PFINFO f, void *dm, void *pd, std::vector<DcBinEntry> *out) {
  std::vector<NamedValue> bins, trays;
  if (!ReadOption(f, 13, &bins) || !ReadOption(f, 265, &trays)) return 0;
  out->clear();
  for (const NamedValue &b : bins) {
    // A bin whose value also occurs in option 265 is checked through that option, others through
    // option 13. If 265 holds 5 and 6, bin 5 is asked there and bin 7 under 13.
    bool marked = false;
    for (const NamedValue &t : trays)
      if (t.value == b.value) marked = true;
#ifdef ORVU_HAVE_UICONST
    ConstData *state = const_AllocConstData();
    if (!state) return 0;
    WORD v16 = WORD(b.value);
    SHORT s16 = SHORT(b.value);
    WORD rc = marked ? const_UpdateConstDataX(CNST_MODE_DISPLAY, printer, f, dm, pd, nullptr, 265, DDM_TYPE_WORD,
                                              &v16, state, nullptr, 0)
                     : const_UpdateConstDataX(CNST_MODE_DISPLAY, printer, f, dm, pd, nullptr, 13, DDM_TYPE_SHORT,
                                              &s16, state, nullptr, 0);
    // The action is copied out first because the state is freed before the result is looked at,
    // which keeps both exits from leaking it.
    WORD action = state->action;
    const_FreeConstData(state);
    // One failed check fails the whole list. Entries already added stay in the vector, so the
    // caller must ignore it when 0 comes back.
    if (rc != 0) return 0;
    if (action == CNST_ACT_GREY || action == CNST_ACT_HIDE) continue;
#else
    (void)marked;
    HostStub("constraint engine");
    return 0;
#endif
    DcBinEntry e{};
    e.bin = WORD(b.value);
    // The entry can hold 24 characters and its zeroed 25th is the terminator; DcBins shortens the
    // name further for the caller's slot.
    for (size_t k = 0; k < 24 && k < b.name.size(); ++k) e.name[k] = b.name[k];
    out->push_back(e);
  }
  return 1;
}

int local_GetDDDResInfo(PFINFO f, LONG *pairs) {
  void *option = nullptr;
  WORD kind = 0;
  if (ddma_GetDataX(FALSE, f->main, f->linked, 14, nullptr, &kind, &option) != DDD_OK || !option) return 0;
  int count = static_cast<DDD_OPTION_REC *>(option)->items.count;
  ddd_Free(&option, DDD_KIND_ANY);
  if (!pairs) return count;
  for (int i = 0; i < count; ++i) {
    LPWSTR name = nullptr;
    void *value = nullptr;
    WORD type = 0;
    if (ddma_GetNameAndDEVMODE(FALSE, f->main, f->linked, 14, WORD(i + 1), &name, &value, &type) != DDD_OK ||
        !value) {
      free(name);
      free(value);
      return -1;
    }
    DWORD v = 0;
    memcpy(&v, value, 4);
    // Both numbers share one DWORD, x in the low word and y in the high: 0x04B00258 gives the pair
    // 600, 1200.
    pairs[2 * i] = LONG(v & 0xFFFF);
    pairs[2 * i + 1] = LONG(v >> 16);
    free(name);
    free(value);
  }
  return count;
}

extern "C" DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, PWSTR device, WORD index, PVOID output,
                                              PDEVMODEW devmode) {
  Logout_InDDIFunctionTraceLog(u"DrvDeviceCapabilities");
  Env e{printer, output, 0, nullptr, nullptr, cddd_Open(printer)};
  // Both blocks live until this function returns, which keeps the pointers in e valid throughout
  // Dispatch.
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0), pd(DDM_PRINTERDATA_SIZE, 0);
  e.dm = dm.data();
  e.pd = pd.data();
  if (e.f) {
    e.flags |= kFlagModel;
    DWORD size = VRD_FULL_SIZE;
    int converted = 0;
    if (PRINTER_INFO_2W *info = wNTc_MakeEnvironment(printer, e.f, e.dm, &size, &converted)) {
      // Only success matters here: the settings are already in e.dm, so the printer info can go at
      // once.
      GlobalFree(info);
      // The order counts: the printer data must be loaded before the caller's DEVMODE is merged,
      // as the merge is given that block. Without a caller's DEVMODE the printer's settings stand.
      if (pd_GetPrinterData(printer, e.pd, e.f) &&
          (!devmode || cdm_ModifyDevmode(e.f, e.dm, devmode, e.pd, printer, CDM_MODE_CAPS) == 1))
        e.flags |= kFlagEnv;
    }
  }
  // The query runs even when the model or the settings failed to load, since some indexes have
  // fixed answers. The model stays open until the handler is done with it.
  DWORD r = Dispatch(e, index);
  if (e.f) cddd_Close(e.f);
  Logout_OutDDIFunctionTraceLog(u"DrvDeviceCapabilities RetValue = 0x%08lX", r);
  return r;
}
