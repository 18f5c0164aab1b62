// The device-configuration query: installed options, memory and trays read
// from a printer on a local bidirectional port through the language
// monitor's "LM_" printer-data values, or from a network printer through
// the maker's device-configuration DLL; the answers become items for the
// printer-data block, the trays matched to the model's.
//
// LM_InputTray as read here: DWORD count (0xFFFFFFFF: absent), then per
// tray eight DWORDs {number from 1, capacity kind, capacity sub-kind, media
// code, -, dimension along the feed, across it (0.1 mm), media direction}.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kvlib.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/adcctl.h"
#include "win/host.h"
#include "win/shellapi.h"
#include "win/windows.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace {

constexpr DWORD kTrayFields = 8;
constexpr DWORD kTrayAbsent = 0xFFFFFFFF;
// 512 bytes are 256 UTF-16 units: the exact size a string must have in the spooler's answer, and
// the smallest block TextItem allocates.
constexpr DWORD kTextBytes = 512;

struct MediaType {
  LONG code;
  const char16_t *name;
};
// The null name ends the table, so loops test the name and not the code -1. Each "(reverse)" entry
// has the code of its plain entry plus 16, as 1 and 17.
constexpr MediaType mediatypetbl[] = {
    {0, u"Anything"},          {1, u"stationery"},           {17, u"stationery(reverse)"},
    {8, u"fineQuality"},       {24, u"fineQuality(reverse)"}, {6, u"recycled"},
    {22, u"recycled(reverse)"}, {4, u"heavyWeight"},          {20, u"heavyWeight(reverse)"},
    {10, u"heavyWeight2"},     {26, u"heavyWeight2(reverse)"}, {7, u"coated"},
    {23, u"coated(reverse)"},  {11, u"coated2"},              {27, u"coated2(reverse)"},
    {12, u"coated3"},          {28, u"coated3(reverse)"},     {2, u"dummy"},
    {3, u"dummy"},             {15, u"envelope"},             {14, u"postcard"},
    {30, u"postcard(reverse)"}, {-1, nullptr},
};

// ---- the local road -----------------------------------------------------------------

// A value counts as read only with exactly the size asked for (the
// spooler passes it on from the port's language monitor).
bool ReadPrinterData(HANDLE printer, const std::u16string &name, BYTE *buf, DWORD size) {
  // The type is fetched but not looked at; the size alone decides. A shorter or longer value
  // counts as not read.
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name.c_str()), &type, buf, size, &needed);
  return rc == ERROR_SUCCESS && needed == size;
}

// The tray list is fetched once per context. A failed attempt is remembered as well: read is then
// true and ok stays false, so later names do not ask the spooler again.
struct LocalTrays {
  bool read = false;
  bool ok = false;
  DWORD count = 0;
  std::vector<DWORD> fields;  // count x 8
};

bool LoadInputTray(HANDLE printer, LocalTrays *t) {
  if (t->read) return t->ok;
  t->read = true;
  DWORD type = 0, needed = 0;
  // A sizing call: with no buffer it is expected to fail, so its return code is ignored and only
  // the needed size is used.
  GetPrinterDataW(printer, const_cast<LPWSTR>(u"LM_InputTray"), &type, nullptr, 0, &needed);
  // Four bytes are the least that can hold the count; the upper bound of 1 MiB keeps a wild size
  // from driving the allocation. If the list changes size before the second read, that read fails
  // on its size check.
  if (needed < 4 || needed > 0x100000) return false;
  std::vector<BYTE> raw(needed);
  if (!ReadPrinterData(printer, u"LM_InputTray", raw.data(), needed)) return false;
  t->ok = adc_ParseInputTray(raw.data(), needed, &t->count, &t->fields) != 0;
  return t->ok;
}

struct LocalCtx {
  HANDLE printer;
  LocalTrays trays;
};

// Names are tried in order: values derived from the tray list, then fields of one tray record,
// then any other name as a printer-data value of its own. Returns 0 without touching the outputs
// when the value cannot be read or the kind does not fit the name.
int LocalRead(void *context, WORD kind, LPCWSTR name, DWORD index, LONG *number, std::u16string *text) {
  auto *c = static_cast<LocalCtx *>(context);
  std::u16string n = name ? name : u"";
  LocalTrays &t = c->trays;
  // There is no bounds check here: the tray list must have loaded and tray must be below t.count.
  auto field = [&](DWORD tray, DWORD k) { return t.fields[size_t(tray) * kTrayFields + k]; };
  if (n == u"InputTrayMaxCapacityLevel") {
    if (!LoadInputTray(c->printer, &t)) return 0;
    LONG level = 0;
    for (DWORD i = 0; i < t.count; ++i) {
      // Records are found by the tray number they carry, not by position: index 0 looks for number
      // 1. With no match the level stays 0.
      if (field(i, 0) != index + 1) continue;
      DWORD cap = field(i, 1);
      // Kind 3 gives 4 when the sub-kind is 1 and 3 otherwise; kind 4 gives 5; other kinds give 0.
      level = cap == 3 ? (field(i, 2) == 1 ? 4 : 3) : cap == 4 ? 5 : 0;
    }
    // For index 1 the level becomes a flag: level 3 gives 0 and any other gives 1, so level 5 is
    // reported as 1.
    if (index == 1) level = level != 3 ? 1 : 0;
    *number = level;
    return 1;
  }
  // Both flags come from the tray count alone: 3 trays set only InTrayEx1, 4 set only InTrayEx2,
  // and 5 set both.
  if (n == u"InTrayEx1" || n == u"InTrayEx2") {
    if (!LoadInputTray(c->printer, &t)) return 0;
    *number = n == u"InTrayEx1" ? (t.count == 3 || t.count == 5) : (t.count > 3);
    return 1;
  }
  // Maps an attribute name to the position of its DWORD within the eight of a tray record.
  struct PerTray {
    const char16_t *name;
    int field;
  } perTray[] = {{u"InputTrayIndex", 0},
                 {u"InputTrayMediaDirection", 7},
                 {u"InputTrayMediaDimFeedDirChosen", 5},
                 {u"InputTrayMediaDimXFeedDirChosen", 6},
                 {u"InputTrayMediaType", 3}};
  if (n == u"NumberOfInputTray") {
    if (kind != ADC_KIND_INT || !LoadInputTray(c->printer, &t)) return 0;
    *number = LONG(t.count);
    return 1;
  }
  for (const PerTray &p : perTray) {
    if (n != p.name) continue;
    // Here index is the record's position from 0, unlike the capacity level above, which searches
    // by tray number. An index past the last record is a value that cannot be read.
    if (!LoadInputTray(c->printer, &t) || index >= t.count) return 0;
    DWORD v = field(index, DWORD(p.field));
    if (p.field == 3) {
      // The media code is handed out only as a name, the other record fields only as integers. A
      // code missing from the table keeps the default "Anything".
      if (kind != ADC_KIND_STRING) return 0;
      *text = u"Anything";
      for (const MediaType *m = mediatypetbl; m->name; ++m)
        if (DWORD(m->code) == v) {
          *text = m->name;
          break;
        }
      return 1;
    }
    if (kind != ADC_KIND_INT) return 0;
    *number = LONG(v);
    return 1;
  }
  // The index plays no part from here on, so a value read this way is the same for every index.
  std::u16string value = u"LM_" + n;
  if (kind == ADC_KIND_BOOL) {
    WORD b = 0;
    // A boolean must be exactly 2 bytes and a number exactly 4, since ReadPrinterData compares
    // sizes. A boolean stored as a DWORD is therefore refused.
    if (!ReadPrinterData(c->printer, value, reinterpret_cast<BYTE *>(&b), 2)) return 0;
    *number = b;
    return 1;
  }
  if (kind == ADC_KIND_INT || kind == ADC_KIND_UINT) {
    DWORD v = 0;
    if (!ReadPrinterData(c->printer, value, reinterpret_cast<BYTE *>(&v), 4)) return 0;
    *number = LONG(v);
    return 1;
  }
  if (kind == ADC_KIND_STRING) {
    std::vector<char16_t> buf(kTextBytes / 2 + 1, 0);
    if (!ReadPrinterData(c->printer, value, reinterpret_cast<BYTE *>(buf.data()), kTextBytes)) return 0;
    // The last unit read is overwritten with the terminator, so a text without one is cut to 255
    // characters.
    buf[kTextBytes / 2 - 1] = 0;
    *text = buf.data();
    return 1;
  }
  return 0;
}

// ---- the network road: the maker's DLL, bound by path at each call ----------------------

std::string l_szDriverADC;  // fixed by the first successful binding of the process

using PfnOpen = ULONG_PTR (*)(const char *, const char *, DWORD);
using PfnSetAttr = int (*)(ULONG_PTR, const char *, const void *);
using PfnSelect = int (*)(ULONG_PTR, HWND, const char *, const char *, const char *);
using PfnGetNum = int (*)(ULONG_PTR, const char *, DWORD, LONG *);
using PfnGetStr = int (*)(ULONG_PTR, const char *, DWORD, char *);
using PfnClose = int (*)(ULONG_PTR);

// The first accepted path holds for the life of the process. A later call passes only with the
// same path, compared byte for byte, so a second DLL path cannot be used in the same process.
bool StubInit(const std::string &path) {
  if (path.empty() || path.size() >= 260) return false;
  if (l_szDriverADC.empty()) {
    l_szDriverADC = path;
    return true;
  }
  return l_szDriverADC == path;
}

// Calls fn of the DLL with the arguments; `missing` when it cannot be bound.
template <class Fn, class R, class... A>
R CallDll(const char *fn, R missing, A... args) {
  // R is deduced from `missing`, so that argument sets both the failure value and the width of the
  // result. The argument types are deduced too and must suit Fn.
  if (l_szDriverADC.empty()) return missing;
  std::u16string path;
  LPWSTR w = nullptr;
  int chars = 0;
  if (!(w = allocAndCopyMB2WC(0, l_szDriverADC.c_str(), &chars))) return missing;
  path = w;
  free(w);
  // With this flag and a full path, the DLL's own dependencies are searched for in its directory
  // rather than in the program's.
  HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m) return missing;
  auto f = reinterpret_cast<Fn>(GetProcAddress(m, fn));
  R r = f ? f(args...) : missing;
  FreeLibrary(m);
  return r;
}

struct NetCtx {
  ULONG_PTR device;
};

int NetString(ULONG_PTR device, const char *attr, DWORD index, std::u16string *text) {
  char buf[257] = {};
  // Zero is success for these functions, so 1 as the missing value makes an unbound DLL look like
  // a failed call.
  if (CallDll<PfnGetStr>("KVZADC_GetValueString", 1, device, attr, index, buf) != 0) return 0;
  buf[256] = 0;
  LPWSTR w = nullptr;
  int chars = 0;
  if (!(w = allocAndCopyMB2WC(0, buf, &chars))) return 0;
  std::u16string s = w;
  free(w);
  // The text stays below 256 characters with its terminator not counted; a longer one is refused,
  // not cut, and the caller's text is left as it was.
  if (s.size() >= 256) return 0;
  *text = s;
  return 1;
}

int NetNumber(ULONG_PTR device, WORD kind, const char *attr, DWORD index, LONG *number) {
  // Any kind other than boolean and integer is read as unsigned; NetRead lets only the three
  // number kinds through to here.
  const char *fn = kind == ADC_KIND_BOOL ? "KVZADC_GetValueBoolean"
                   : kind == ADC_KIND_INT ? "KVZADC_GetValueInteger"
                                          : "KVZADC_GetValueUInteger";
  LONG v = 0;
  if (CallDll<PfnGetNum>(fn, 1, device, attr, index, &v) != 0) return 0;
  *number = v;
  return 1;
}

// The network counterpart of LocalRead, with the same contract. The capacity level and the
// InTrayEx flags are derived here as well, so the model's query records work on both roads.
int NetRead(void *context, WORD kind, LPCWSTR name, DWORD index, LONG *number, std::u16string *text) {
  auto *c = static_cast<NetCtx *>(context);
  LPSTR a = allocAndCopyWC2MB(0, name);
  if (!a) return 0;
  std::string attr = a;
  free(a);
  if (attr == "InputTrayMaxCapacityLevel") {
    LONG cap = 0;
    std::u16string model;
    if (!NetNumber(c->device, ADC_KIND_INT, "InputTrayMaxCapacityInSheets", index, &cap) ||
        !NetString(c->device, "InputTrayModelName", index, &model))
      return 0;
    // 250 sheets give 4 when the tray's model name contains "(L)" and 3 otherwise; 500 sheets give
    // 5; other capacities give 0.
    LONG level = cap == 250 ? (model.find(u"(L)") != std::u16string::npos ? 4 : 3) : cap == 500 ? 5 : 0;
    // Index 1 is again reported as a flag, but only for the two known capacities: 500 gives 1, 250
    // without "(L)" gives 0, and an unknown capacity stays 0.
    if ((cap == 250 || cap == 500) && index == 1) level = level != 3 ? 1 : 0;
    *number = level;
    return 1;
  }
  if (attr == "InTrayEx1" || attr == "InTrayEx2") {
    LONG count = 0;
    if (!NetNumber(c->device, ADC_KIND_INT, "NumberOfInputTray", index, &count)) return 0;
    *number = attr == "InTrayEx1" ? (count == 3 || count == 5) : (count > 3);
    return 1;
  }
  if (kind == ADC_KIND_STRING) return NetString(c->device, attr.c_str(), index, text);
  if (kind == ADC_KIND_BOOL || kind == ADC_KIND_INT || kind == ADC_KIND_UINT)
    return NetNumber(c->device, kind, attr.c_str(), index, number);
  return 0;
}

// Everything is held as narrow strings because the DLL's functions take char pointers.
struct ConfigFiles {
  std::string port, model, dll, open1, open2, select;
};

// Gathers all that OpenDevice needs, or fails as a whole. AdcCtl_GetInfo calls it before choosing
// a road, so a missing entry stops the query for a local printer too.
bool GatherConfig(PFINFO f, LPCWSTR port, LPCWSTR model, ConfigFiles *out) {
  auto ansi = [](LPCWSTR w, std::string *s) {
    if (!w) return false;
    LPSTR a = allocAndCopyWC2MB(0, w);
    if (!a) return false;
    *s = a;
    free(a);
    return true;
  };
  auto dllName = [&](WORD kind, std::u16string *s) {
    LPWSTR n = nullptr;
    if (ddd_GetDLLName(f->main, kind, &n) != DDD_OK || !n) return false;
    *s = n;
    free(n);
    return true;
  };
  WCHAR dir[MAX_PATH] = {};
  std::u16string dll, o1, o2, sel;
  LPWSTR s = nullptr;
  // The checks run left to right, so s is still null if an early one fails and free(s) does
  // nothing.
  if (!kvlib_GetDriverDirectory(dir, sizeof dir) || !dllName(6, &dll) || !dllName(7, &o1) || !dllName(8, &o2) ||
      ddd_GetPrinterInfo_orderedString(f->main, 37, 0, &s) != DDD_OK || !s) {
    free(s);
    return false;
  }
  sel = s;
  free(s);
  // Only the DLL's name gets the driver directory in front, and no separator is added between the
  // two.
  return ansi(port, &out->port) && ansi(model, &out->model) && ansi((std::u16string(dir) + dll).c_str(), &out->dll) &&
         ansi(o1.c_str(), &out->open1) && ansi(o2.c_str(), &out->open2) && ansi(sel.c_str(), &out->select);
}

// The order is bind, open, set language and mode, offer the stored address, select the device.
// Returns the open handle, which the caller must close, or 0; after a successful open each failure
// closes the handle here.
ULONG_PTR OpenDevice(HWND window, const ConfigFiles &c, DWORD mode, LPCWSTR storedAddress) {
  if (!StubInit(c.dll)) return 0;
  // The typed zero makes CallDll return a full-width handle; a plain 0 would make the result an
  // int and cut the handle on 64-bit systems.
  ULONG_PTR h = CallDll<PfnOpen>("KVZADC_OpenDevice", ULONG_PTR(0), c.open1.c_str(), c.open2.c_str(), DWORD(0));
  if (!h) return 0;
  bool ok = false;
  WCHAR lang[5] = {};
  HMODULE res = resource_get_hInstance();
  if (res && LoadStringW(res, 5146, lang, 5) > 0) {
    DWORD langId = DWORD(kvLib_atoi(lang));
    ok = CallDll<PfnSetAttr>("KVZADC_SetAttribute", 1, h, "_KVZADC_LangId", static_cast<const void *>(&langId)) == 0 &&
         CallDll<PfnSetAttr>("KVZADC_SetAttribute", 1, h, "_KVZADC_Mode", static_cast<const void *>(&mode)) == 0;
  }
  // The stored address is offered only in mode 2, and the result is not checked: if it cannot be
  // set, the selection goes ahead without it.
  if (ok && mode == 2 && storedAddress) {
    if (LPSTR a = allocAndCopyWC2MB(0, storedAddress)) {
      CallDll<PfnSetAttr>("KVZADC_SetAttribute", 1, h, "_KVZADC_EWSTryAddress", static_cast<const void *>(a));
      free(a);
    }
  }
  ok = ok && CallDll<PfnSelect>("KVZADC_SelectDevice", 1, h, window, c.port.c_str(), c.model.c_str(),
                                c.select.c_str()) == 0;
  if (!ok) {
    CallDll<PfnClose>("KVZADC_CloseDevice", 1, h);
    return 0;
  }
  return h;
}

// The record's sub-entries two by two: {key, result}.
bool SpecialTable(const DDD_QUERY_REC *q, std::vector<std::pair<DWORD, WORD>> *rows) {
  WORD n = 0;
  // Sub-entries count from 1 and must pair up: four of them make two rows, 1 with 2 and 3 with 4.
  // An odd number or a text entry refuses the whole table.
  if (ddd_GetNumOfDataEx(q, &n) != DDD_OK || n % 2) return false;
  for (WORD i = 1; i + 1 <= n; i += 2) {
    WORD s1, t1, s2, t2;
    const void *v1 = nullptr, *v2 = nullptr;
    if (ddd_GetDataEx(q, i, &s1, &t1, &v1) != DDD_OK || ddd_GetDataEx(q, WORD(i + 1), &s2, &t2, &v2) != DDD_OK ||
        !v1 || !v2 || t1 == 6 || t2 == 6)
      return false;
    DWORD key = 0, result = 0;
    // At most four bytes go into a zeroed DWORD, so on the little-endian platform a 2-byte value
    // keeps its number.
    memcpy(&key, v1, std::min<WORD>(s1, 4));
    memcpy(&result, v2, std::min<WORD>(s2, 4));
    rows->push_back({key, WORD(result)});
  }
  return true;
}

// Frees the text blocks first, then the array that holds their addresses. A null array is allowed;
// the texts must come from malloc or calloc.
void FreeItems(AdcItem *items, DWORD count) {
  for (DWORD i = 0; items && i < count; ++i)
    if (items[i].type == 6 && items[i].value) free(reinterpret_cast<void *>(items[i].value));
  free(items);
}

// The block is at least 512 bytes and zero-filled, while size counts only the text: "ab" gives
// size 6. If memory runs out value is 0, which callers must test.
AdcItem TextItem(WORD id, const std::u16string &s) {
  size_t bytes = (s.size() + 1) * 2;
  auto *t = static_cast<char16_t *>(calloc(1, std::max<size_t>(bytes, kTextBytes)));
  if (t) memcpy(t, s.c_str(), bytes);
  return AdcItem{id, 6, DWORD(bytes), reinterpret_cast<ULONG_PTR>(t)};
}

}  // namespace

// Checks a raw tray list and copies it out; on failure the outputs stay untouched. 68 bytes hold
// at most two trays (4 + 2 x 32), and surplus bytes are ignored. A count of 0 is valid. The size
// test is done in 64 bits because a count of 0x08000000 times 32 would wrap to 0 in 32.
int adc_ParseInputTray(const BYTE *raw, DWORD size, DWORD *count, std::vector<DWORD> *fields) {
  if (!raw || size < 4) return 0;
  DWORD n;
  memcpy(&n, raw, 4);
  if (n == kTrayAbsent) return 0;
  // The count is the monitor's; the records must really be there.
  if (uint64_t(n) * kTrayFields * 4 + 4 > size) return 0;
  *count = n;
  fields->resize(size_t(n) * kTrayFields);
  if (n) memcpy(fields->data(), raw + 4, fields->size() * 4);
  return 1;
}

// Fills the tray cache from the given bytes and marks it as read, so LocalRead answers the tray
// names without asking a printer.
int adc_TrayListValue(const BYTE *raw, DWORD size, WORD kind, LPCWSTR name, DWORD index, LONG *number,
                      std::u16string *text) {
  LocalCtx c{nullptr, {}};
  c.trays.read = true;
  c.trays.ok = adc_ParseInputTray(raw, size, &c.trays.count, &c.trays.fields) != 0;
  return LocalRead(&c, kind, name, index, number, text);
}

const char16_t *adc_MediaTypeName(LONG code) {
  for (const MediaType *m = mediatypetbl; m->name; ++m)
    if (m->code == code) return m->name;
  return u"Anything";
}

// The port is taken from the printer's own settings, not from the second argument. LPT names must
// match exactly, USB only by its start, and bidirectional support must be switched on.
int ladc_CheckLocalPort(HANDLE printer, LPCWSTR) {
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(printer, 2));
  if (!pi) return 0;
  std::u16string port = pi->pPortName ? pi->pPortName : u"";
  bool local = (port == u"LPT1:" || port == u"LPT2:" || port == u"LPT3:" || port.rfind(u"USB", 0) == 0) &&
               (pi->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI);
  GlobalFree(pi);
  return local ? 1 : 0;
}

int uiAdcDsp_GetUserDefSizeData(WORD *index, void *printerData, WORD *code, WORD *width, WORD *length,
                                LPCWSTR *name) {
  if (!index || !printerData) return 0;
  // Index 0 asks for the number of rows, and then the other outputs must be null. Rows are then
  // read with index 1 to 20.
  if (*index == 0) {
    if (code || width || length || name) return 0;
    *index = 20;
    return 1;
  }
  if (*index > 20) return 0;
  WORD row = WORD(*index - 1);
  // The codes form two runs: indexes 1 to 5 give 262 to 266, and 6 to 20 give 287 to 301.
  WORD rowCode = row < 5 ? WORD(262 + row) : WORD(287 + row - 5);
  WORD t = 0;
  DWORD s = 0;
  ULONG_PTR w = 0, l = 0, n = 0;
  // Widths, lengths and names lie in three runs of 20 IDs, so index 6 reads 5894, 5914 and 5934.
  // All three must read even if the caller wants only one. The name is returned by address, not
  // copied here.
  if (ddm_GetValue(DdmID(5889 + row), nullptr, printerData, &t, &s, &w) != DMA_OK ||
      ddm_GetValue(DdmID(5909 + row), nullptr, printerData, &t, &s, &l) != DMA_OK ||
      ddm_GetValue(DdmID(5929 + row), nullptr, printerData, &t, &s, &n) != DMA_OK)
    return 0;
  if (code) *code = rowCode;
  if (width) *width = WORD(w);
  if (length) *length = WORD(l);
  if (name) *name = reinterpret_cast<LPCWSTR>(n);
  return 1;
}

// Types 13 to 17 map onto settings 6401 to 6405, so 15 gives 6403.
int uiAdcDsp_GetPaperTypeNameFuncId(WORD type, WORD *setting) {
  if (type < 13 || type > 17 || !setting) return 0;
  *setting = WORD(6401 + (type - 13));
  return 1;
}

// Works on a partly filled result as well, because the structure starts zeroed and the counts grow
// with the items. AdcCtl_GetInfo relies on this when it gives up midway.
int AdcCtl_DelInfo(AdcInfo *info) {
  if (!info) return 0;
  if (info->address) FreeItems(info->address, 1);
  FreeItems(info->sheetItems, info->sheetCount);
  FreeItems(info->trayItems, info->trayCount);
  FreeItems(info->storedItems, info->storedCount);
  free(info);
  return 1;
}

// Picks a road and its reader, turns the model's query records into items through that reader,
// then matches the trays. On success the caller owns *out and frees it with AdcCtl_DelInfo; on
// failure *out is null once the arguments have passed.
int AdcCtl_GetInfo(HWND window, HANDLE printer, PFINFO f, LPCWSTR port, LPCWSTR model, WORD userCount,
                   const WORD *userSizes, AdcInfo **out) {
  if (!out || !f) return 0;
  *out = nullptr;
  bool local = printer && ladc_CheckLocalPort(printer, port);
  ConfigFiles cfg;
  if (!GatherConfig(f, port, model, &cfg)) return 0;
  LocalCtx lctx{printer, {}};
  NetCtx nctx{0};
  AdcReader reader{};
  auto *info = static_cast<AdcInfo *>(calloc(1, sizeof(AdcInfo)));
  if (!info) return 0;
  bool ok = true;
  if (local) {
    reader = {&lctx, true, LocalRead};
  } else {
    nctx.device = OpenDevice(window, cfg, 1, nullptr);
    ok = nctx.device != 0;
    reader = {&nctx, false, NetRead};
    std::u16string address;
    // On the network road the address is required: without it the whole query fails. It is kept
    // under ID 8209, the setting uiAdcDsp_DispEWSWindow later reads as the stored address.
    if (ok && NetString(nctx.device, "_KVZADC_NetworkAddress", 0, &address)) {
      info->address = static_cast<AdcItem *>(calloc(1, sizeof(AdcItem)));
      ok = info->address != nullptr;
      if (ok) *info->address = TextItem(8209, address);
      ok = ok && info->address->value;
    } else {
      ok = false;
    }
  }
  // Query records into sheet items and stored items.
  WORD n = ok ? ddd_GetNumOfData(f->main, DDD_QUERY) : 0;
  // A record yields at most one item, in one of the two arrays, so n slots in each are enough.
  if (ok && n) {
    info->sheetItems = static_cast<AdcItem *>(calloc(n, sizeof(AdcItem)));
    info->storedItems = static_cast<AdcItem *>(calloc(n, sizeof(AdcItem)));
    ok = info->sheetItems && info->storedItems;
  }
  // The counter is wider than n on purpose: a WORD would wrap after 65535 and the loop would not
  // end. A record that cannot be fetched is skipped and does not fail the query.
  for (DWORD i = 1; ok && i <= n; ++i) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(TRUE, f->main, f->linked, DDD_QUERY, WORD(i), &rec) != DDD_OK || !rec) continue;
    auto *q = static_cast<DDD_QUERY_REC *>(rec);
    WORD flags = 0;
    if (ddd_GetAdditionalFlag(q, &flags) != DDD_OK) {
      ddd_Free(&rec, DDD_KIND_ANY);
      continue;
    }
    // Only records with flag 0x01 carry an index; the others ask for index 0.
    DWORD index = (flags & 0x01) ? q->fourth : 0;
    WORD kind = q->third;
    LPCWSTR first = nullptr;
    bool made = false;
    AdcItem item{q->second, q->valueType, q->valueSize, 0};
    std::u16string text;
    LONG number = 0;
    // Kind 129 marks a value that is computed through a table. With flag 0x40 a local printer
    // simply gets 1, and a network printer has three numbers compared with the rows; flag 0x80
    // looks one number up exactly.
    if (kind == 129) {
      std::vector<std::pair<DWORD, WORD>> rows;
      if ((flags & 0x40) && local) {
        item.value = 1;
        made = true;
      } else if ((flags & 0x40) && q->queries.count == 3 && SpecialTable(q, &rows) && !rows.empty()) {
        DWORD packed = 0;
        bool read = true;
        for (WORD k = 0; k < 3 && read; ++k) {
          LPCWSTR s = nullptr;
          LONG v = 0;
          read = ddd_GetQueryString(q, WORD(k + 1), &s) == DDD_OK &&
                 reader.read(reader.context, ADC_KIND_INT, s, index, &v, &text);
          // The three numbers are packed with the first on top, so 2, 5 and 1 give 0x020501 and
          // compare like a version number.
          packed |= DWORD(v) << (16 - 8 * k);
        }
        if (read) {
          // The first row with a key above the packed number wins, so row order matters. With keys
          // 0x020000 and 0x030000, 0x020501 takes the second row; 0x040000 is above both and also
          // gets the last row's result.
          item.value = rows.back().second;
          for (const auto &r : rows)
            if (r.first > packed) {
              item.value = r.second;
              break;
            }
          made = true;
        }
      } else if ((flags & 0x80) && q->queries.count == 1 && SpecialTable(q, &rows) &&
                 ddd_GetQueryString(q, 1, &first) == DDD_OK &&
                 reader.read(reader.context, ADC_KIND_INT, first, index, &number, &text)) {
        // Here the key must match exactly; with no match no item is made.
        for (const auto &r : rows)
          if (r.first == DWORD(number)) {
            item.value = r.second;
            made = true;
            break;
          }
      }
    } else if (q->queries.count == 1 && ddd_GetQueryString(q, 1, &first) == DDD_OK &&
               reader.read(reader.context, kind, first, index, &number, &text)) {
      if (q->valueType == 6) {
        // Flag 0x08 keeps the item but drops what was read: a text becomes empty and a number
        // stays 0.
        item = TextItem(q->second, (flags & 0x08) ? std::u16string() : text);
        ok = item.value != 0;
      } else if (!(flags & 0x08)) {
        // Going through DWORD stops sign extension: -1 is stored as 0xFFFFFFFF on 64-bit systems
        // too.
        item.value = ULONG_PTR(DWORD(number));
      }
      made = true;
    }
    if (made && ok) {
      // Sheet items are kept apart because the tray matching tests its conditions against them;
      // that is why this loop must finish before local_GetInputTrayInfo runs.
      if (q->first == 3) {
        info->sheetItems[info->sheetCount++] = item;
      } else {
        info->storedItems[info->storedCount++] = item;
      }
    }
    ddd_Free(&rec, DDD_KIND_ANY);
  }
  std::vector<TmUserSize> users;
  // userSizes holds three WORDs per size: code, width, length.
  for (WORD i = 0; userSizes && i < userCount; ++i)
    users.push_back({userSizes[3 * i], userSizes[3 * i + 1], userSizes[3 * i + 2]});
  std::vector<AdcItem> trays;
  if (ok) ok = local_GetInputTrayInfo(f, reader, info->sheetItems, info->sheetCount, users, &trays);
  if (ok && !trays.empty()) {
    info->trayItems = static_cast<AdcItem *>(calloc(trays.size(), sizeof(AdcItem)));
    ok = info->trayItems != nullptr;
    if (ok) {
      memcpy(info->trayItems, trays.data(), trays.size() * sizeof(AdcItem));
      info->trayCount = DWORD(trays.size());
      // The copied items now own the text blocks. The vector is emptied so that tm_FreeItems below
      // does not free them a second time; if the allocation failed, it still frees them.
      trays.clear();
    }
  }
  tm_FreeItems(&trays);
  if (nctx.device) CallDll<PfnClose>("KVZADC_CloseDevice", 1, nctx.device);
  if (!ok) {
    AdcCtl_DelInfo(info);
    return 0;
  }
  *out = info;
  return 1;
}

// Asks the device for its present address, with the stored one as a hint. `out` must have room for
// 256 characters, terminator included.
int AdcCtl_GetDeviceIPAddress(HWND window, PFINFO f, LPCWSTR port, LPCWSTR model, LPCWSTR stored, LPWSTR out) {
  if (!out || !stored || !f) return 0;
  ConfigFiles cfg;
  if (!GatherConfig(f, port, model, &cfg)) return 0;
  ULONG_PTR h = OpenDevice(window, cfg, 2, stored);
  if (!h) return 0;
  std::u16string address;
  int ok = NetString(h, "_KVZADC_NetworkAddress", 0, &address);
  CallDll<PfnClose>("KVZADC_CloseDevice", 1, h);
  if (!ok) return 0;
  // The device's answer is cut to the caller's 256 characters.
  if (address.size() > 255) address.resize(255);
  memcpy(out, address.c_str(), (address.size() + 1) * 2);
  return 1;
}

namespace {

// One argument of a command line as the platform splits it: quoted only
// when it must be, so that a name of spaces or quotes stays one argument.
std::u16string QuotedArgument(const std::u16string &a) {
  // An empty argument is quoted too, since otherwise it would vanish from the command line.
  if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string::npos) return a;
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : a) {
    if (c == u'\\') {
      ++slashes;
    } else {
      // Backslashes are held back until the next character is known. Before a quote they are
      // doubled and one more escapes the quote; before anything else they are written unchanged.
      out.append(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
      slashes = 0;
    }
    if (c != u'\\') out += c;
  }
  // Trailing backslashes stand before the closing quote and must be doubled, or the last one would
  // escape it: `a b\` becomes `"a b\\"`.
  out.append(slashes * 2, u'\\');
  return out + u"\"";
}

// The model's own status viewer, when it is installed on this machine:
// started for this printer, 1 when it started.
int OpenLocalEWS(HANDLE printer, PFINFO f) {
  HMODULE res = resource_get_hInstance();
  WCHAR root[100] = {}, models[100] = {}, value[100] = {};
  if (!LoadStringW(res, 9400, root, 100) || !LoadStringW(res, 9401, models, 100) || !LoadStringW(res, 9402, value, 100))
    return 0;
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(printer, 2));
  if (!pi) return 0;
  const std::u16string name = pi->pPrinterName ? pi->pPrinterName : u"";
  GlobalFree(pi);
  LPWSTR model = cdddGetModelName(f, nullptr);
  if (!model || name.empty()) {
    free(model);
    return 0;
  }
  std::u16string key = (std::u16string(root) + models + model).substr(0, 99);
  free(model);
  HKEY k = nullptr;
  // Only the existence of the model's key matters, so it is closed at once; the program's path is
  // read from the root key.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
  RegCloseKey(k);
  WCHAR path[MAX_PATH + 1] = {};
  DWORD type = 0, bytes = MAX_PATH * sizeof(WCHAR);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, root, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
  LONG rc = RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<BYTE *>(path), &bytes);
  RegCloseKey(k);
  // A registry string need not end in a terminator, so one is set after the bytes received. The
  // array has one unit more than the size offered, which leaves room for it.
  path[std::min<DWORD>(bytes / sizeof(WCHAR), MAX_PATH)] = 0;
  // A path cannot hold a quote: one would end the program's name early.
  if (rc != ERROR_SUCCESS || type != REG_SZ || !path[0] || std::u16string(path).find(u'"') != std::u16string::npos)
    return 0;
  std::u16string command = u"\"" + std::u16string(path) + u"\" /L:" + QuotedArgument(name);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION started{};
  // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
  // constant.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &started)) return 0;
  // Closing the handles does not end the viewer; it only gives up this process's hold on it.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 1;
}

}  // namespace

int uiAdcDsp_DispEWSWindow(MsgInfo *ctx) {
  UiData *ui = ctx && ctx->tbl ? ctx->tbl->ui : nullptr;
  UiFwData *fw = uiData_Fw(ui);
  if (!fw || !ctx->model || !ctx->printerData) return 0;
  // A local printer whose viewer is not installed or does not start goes on to the browser road
  // below.
  if (ladc_CheckLocalPort(ui->printer, fw->portName) && OpenLocalEWS(ui->printer, ctx->model)) return 1;
  auto stored = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, 8209, DDM_TYPE_STRING));
  auto model = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(ctx->devmode, ctx->printerData, 259, DDM_TYPE_STRING));
  if (!stored || !model) return 0;
  WCHAR address[256] = {};
  if (!AdcCtl_GetDeviceIPAddress(ctx->window, ctx->model, fw->portName, model, stored, address) || !address[0])
    return 0;
  const std::u16string url = u"http://" + std::u16string(address) + u"/";
  HINSTANCE h = ShellExecuteW(nullptr, u"open", url.c_str(), u"", u"", SW_SHOW);
  // ShellExecuteW reports success with a value above 32; lower values are error codes.
  return reinterpret_cast<INT_PTR>(h) > 32 ? 1 : 0;
}
