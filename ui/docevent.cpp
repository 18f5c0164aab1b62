// Document events: the DEVMODE the graphics engine gets at create and
// reset DC, one record per printer handle from create to delete DC, and the
// private escapes that hand the renderer what only user mode knows (the
// non-device data, the print-time answers, header and footer texts, the
// document name, the printer-data block and the job-control header block).
//
// Record list: one lock, made at the first create DC and kept for the life
// of the process, guards the list head and links; the events work on their
// record without it (a DC is used on one thread).
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/cddd.h"
#include "core/cdm.h"
#include "core/environ.h"
#include "core/keptsource.h"
#include "core/kvlib.h"
#include "core/logout.h"
#include "core/nondev.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "core/tempfile.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "pxdm.h"
#include "ui/docevent.h"
#include "ui/fw/uifw.h"
#include "ui/pages/pages2.h"
#include "ui/uiescape.h"
#include "ui/uihost.h"
#include "win/host.h"
#include "win/windows.h"
#include "win/winspool.h"
#include "zjcl.h"

namespace {

// Head of a singly linked list, newest record first. Read or change it, and the next links, only
// under ListLock.
DocEventData *S_lpRootDocEventData = nullptr;

// Made at the first create DC and kept while the DLL is loaded.
std::mutex &ListLock() {
  static std::mutex S_csDocEventData;
  return S_csDocEventData;
}

// The DLL loaded once more by its own file name, so it stays while a DC lives.
HMODULE LoadLibraryForStay() {
  HMODULE self = driver_get_hInstance();
  if (!self) return nullptr;
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut, and loading a cut name could find another module
  // or none.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return LoadLibraryW(path);
}

// Callers read the result as ExtEscape gives it: above zero is success, while zero (not supported)
// and negative (failed) are both treated as failure.
int Esc(HDC hdc, int code, DWORD cbIn, const void *in, DWORD cbOut, void *out) {
  return ExtEscape(hdc, code, static_cast<int>(cbIn), static_cast<LPCSTR>(in), static_cast<int>(cbOut),
                   static_cast<LPSTR>(out));
}

LONG Num(void *dm, void *pd, DdmID id) { return CoreDDM_GetValueEx(dm, pd, id); }

// The value of a setting read as its type, or false.
bool ReadWord(void *dm, void *pd, DdmID id, DWORD *out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // Strings and fonts are refused because they have no number to convert. On false, *out keeps the
  // caller's value.
  if (ddm_GetValue(id, dm, pd, &type, &size, &cell) != DMA_OK || type == DDM_TYPE_STRING || type == DDM_TYPE_FONT)
    return false;
  *out = cdmDmConvertDWORD(type, cell);
  return true;
}

// Copies up to maxChars characters and one NUL, so the field needs room for maxChars + 1. A null
// source makes an empty field; characters behind the NUL are left as they were.
void CopyChars(BYTE *dst, LPCWSTR src, size_t maxChars) {
  size_t n = 0;
  if (src)
    while (n < maxChars && src[n]) ++n;
  memcpy(dst, src, n * sizeof(WCHAR));
  memset(dst + n * sizeof(WCHAR), 0, sizeof(WCHAR));
}

// Copied bytewise because block offsets, such as those behind an odd-sized slot, need not be
// aligned for a DWORD.
void PutDword(BYTE *p, DWORD v) { memcpy(p, &v, 4); }

// Gives an empty string when the model has no such item, so the caller can pass c_str() on without
// a null test.
std::u16string DriverKey(PFINFO f) {
  LPWSTR key = nullptr;
  std::u16string s;
  if (ddd_GetPrinterInfo_orderedString(f->main, 30, 0, &key) == DDD_OK && key) s = key;
  free(key);
  return s;
}

}  // namespace

// ---- record list -------------------------------------------------------------------

void ReleaseDocEventData(DocEventData *d) {
  // Each pointer is nulled after its release, because a record is released at every start of a
  // document and again at delete DC; stale pointers would be freed twice.
  free(d->jclHeader);
  d->jclHeader = nullptr;
  free(d->docMonIds);
  d->docMonIds = nullptr;
  free(d->faxData);
  d->faxData = nullptr;
}

// Drops the pointers without freeing them, so on a used record it may run only after
// ReleaseDocEventData. The printer handle, the link and the module reference belong to the DC, not
// the document, and stay.
void InitialDocEventData(DocEventData *d) {
  d->startDoc = d->faxJob = d->emf = d->formFile = 0;
  d->docName[0] = 0;
  memset(d->headerFooter, 0, 4);
  d->jclHeader = nullptr;
  d->faxData = nullptr;
  d->faxSize = 0;
  memset(d->escStatus, 0, sizeof d->escStatus);
}

int ResetDocEventData(DocEventData *d) {
  ReleaseDocEventData(d);
  InitialDocEventData(d);
  return 1;
}

DocEventData *CreateDocEventData(HANDLE printer) {
  // The zeroed memory already equals an empty document, so no separate initialisation follows.
  auto *d = static_cast<DocEventData *>(calloc(1, sizeof(DocEventData)));
  if (!d) return nullptr;
  d->printer = printer;
  // Loaded before the lock is taken, which keeps the loader's work out of the locked stretch. A
  // null module is accepted: the record is still usable.
  d->stay = LoadLibraryForStay();
  std::lock_guard<std::mutex> g(ListLock());
  // Pushed in front, so if a handle is entered twice, lookup and delete both meet the newer record
  // first, and each delete DC removes just one.
  d->next = S_lpRootDocEventData;
  S_lpRootDocEventData = d;
  return d;
}

// The lock covers the walk only. The returned record stays valid until DeleteDocEventData runs for
// this handle, so callers must not keep it past delete DC.
DocEventData *GetDocEventData(HANDLE printer) {
  std::lock_guard<std::mutex> g(ListLock());
  for (DocEventData *d = S_lpRootDocEventData; d; d = d->next)
    if (d->printer == printer) return d;
  return nullptr;
}

int DeleteDocEventData(HANDLE printer) {
  DocEventData *found = nullptr;
  {
    std::lock_guard<std::mutex> g(ListLock());
    // Walking the address of each link instead of the record lets the head be unlinked in the same
    // way as a later entry.
    for (DocEventData **p = &S_lpRootDocEventData; *p; p = &(*p)->next) {
      if ((*p)->printer == printer) {
        found = *p;
        *p = found->next;
        break;
      }
    }
  }
  if (found) {
    ReleaseDocEventData(found);
    // The module handle is saved before the record that holds it is freed, and given back last,
    // when nothing of the record is needed any more. An unknown handle still counts as success.
    HMODULE stay = found->stay;
    free(found);
    if (stay) FreeLibrary(stay);
  }
  return 1;
}

// ---- helpers the events share -------------------------------------------------------

int getAppMarginByPaperID(HANDLE printer, LPCWSTR driverKey, WORD paper, WORD margins[4]) {
  LONG m[4] = {PPMGN_DEFAULT, PPMGN_DEFAULT, PPMGN_DEFAULT, PPMGN_DEFAULT};
  int rc = 0;
  // Three sources in turn: the margins of this paper, the stored default, then the constant. Only
  // the last gives -1, and the array is filled in all cases.
  if (PpMgn_GetMargin(printer, driverKey, paper, m) != PPMGN_OK && PpMgn_GetDefaultMargin(m) != PPMGN_OK) {
    for (LONG &v : m) v = PPMGN_DEFAULT;
    rc = -1;
  }
  // Stored top, bottom, right, left; the renderer takes them third first.
  const int order[4] = {2, 3, 0, 1};
  // Stored values 10, 20, 30, 40 come out as 30, 40, 10, 20.
  for (int i = 0; i < 4; ++i) margins[i] = static_cast<WORD>(m[order[i]]);
  return rc;
}

namespace {

// A form's paper in the model and that paper's application margins, as
// create DC and every page ask for them.
struct FormMargins {
  int paperRc = 0;   // form_GetPaperIDByFormIDInModel's
  WORD paper = 0;
  int marginRc = 0;  // getAppMarginByPaperID's, when the paper was found
  WORD margin[4] = {};
};

FormMargins FormMarginsOf(HANDLE printer, PFINFO f, WORD form) {
  static KeptAnswers<WORD, FormMargins, 8> kept;
  FormMargins a;
  // A form without a paper is an answer too: the function returns true for it, and the caller
  // learns of the miss from paperRc, with paper and margins left at their initial 0.
  kept.Get(printer, f, form, &a, [&](FormMargins *r) {
    r->paperRc = form_GetPaperIDByFormIDInModel(printer, f->main, f->linked, form, &r->paper);
    if (r->paperRc == 1) {
      // Held in a variable so that the characters outlive the call that gets their address.
      std::u16string key = DriverKey(f);
      r->marginRc = getAppMarginByPaperID(printer, key.c_str(), r->paper, r->margin);
    }
    return true;
  });
  return a;
}

}  // namespace

// The limit n counts bytes of the ANSI text, not characters, and dst needs n + 1 places. A null
// pointer or an n above 1023 returns 0 with dst untouched.
int WStringCopy(LPCWSTR src, LPWSTR dst, DWORD n) {
  if (!src || !dst || n > 1023) return 0;
  // Whole, then cut: a conversion into a short buffer fails outright.
  LPSTR ansi = allocAndCopyWC2MB(0, src);
  if (!ansi) {
    dst[0] = 0;
    return 0;
  }
  if (strlen(ansi) > n) ansi[n] = 0;
  CopyStr2WideChar(0, dst, ansi, static_cast<int>(n + 1));
  dst[n] = 0;
  free(ansi);
  return 1;
}

int uiGetJobUserName(LPWSTR buffer, DWORD *cch) {
  int ok = kvLib_GetUserName(buffer, cch) ? 1 : 0;
  // The scan below needs a terminated string, so a failed call must leave an empty one. An empty
  // name then counts as blank.
  if (!ok && *cch) buffer[0] = 0;
  bool blank = true;
  for (LPCWSTR p = buffer; *p; ++p)
    if (*p != u' ' && *p != 0x3000) blank = false;
  if (blank) {
    static const char16_t kUnknown[] = u"UnknownUser";
    DWORD n = sizeof kUnknown / sizeof kUnknown[0];
    // The text takes 12 places with its NUL, and the length reported is 11. A smaller buffer keeps
    // the blank name. The return value still tells whether the lookup worked, not whether a
    // substitute was used.
    if (*cch >= n) {
      memcpy(buffer, kUnknown, sizeof kUnknown);
      *cch = n - 1;
    }
  }
  return ok;
}

int HeaderFooterStartDocProc(BYTE *hf, HANDLE printer, void *dm, void *pd, LPCWSTR docName, PFINFO f) {
  // Fields whose setting is off must read as empty, and the switch at the end must be 0 when no
  // text is wanted.
  memset(hf, 0, HF_BLOCK_SIZE);
  DWORD on = 0;
  WCHAR user[1025] = {};
  auto flag = [&](DdmID id) { return Num(dm, pd, id) == 1; };
  if (flag(0x0510)) {
    DWORD cch = 1024;
    uiGetJobUserName(user, &cch);
    WCHAR cut[64] = {};
    WStringCopy(user, cut, 63);
    CopyChars(hf + HF_OFF_USER, cut, 63);
    on = 1;
  }
  if (flag(0x0511)) {
    // The name is asked for again only if the field before did not already fetch it.
    if (!user[0]) {
      DWORD cch = 1024;
      uiGetJobUserName(user, &cch);
    }
    std::u16string s = user;
    // Models with this capability get the user name alone; others get user and computer joined by
    // a backslash. The joined text is cut as a whole, so a long user name can push the computer
    // out.
    if (!kvLib_CheckCapability_Indirect(f->main, 0x2000000)) {
      WCHAR host[64] = {};
      DWORD n = 64;
      s += u"\\";
      s += GetComputerNameW(host, &n) ? std::u16string(host) : std::u16string(u"UnkownHost");
    }
    WCHAR cut[32] = {};
    WStringCopy(s.c_str(), cut, 31);
    CopyChars(hf + HF_OFF_USERHOST, cut, 31);
    on = 1;
  }
  if (flag(0x0512)) {
    CopyChars(hf + HF_OFF_DOCNAME, docName, HF_DOCNAME_CHARS - 1);
    on = 1;
  }
  // This setting adds no text here; it only turns the block on.
  if (flag(0x0513)) on = 1;
  SYSTEMTIME t{};
  // One clock reading serves both fields, so date and time cannot fall on two sides of midnight.
  if (flag(0x0514) || flag(0x0515)) GetLocalTime(&t);
  HMODULE res = resource_get_hInstance();
  if (flag(0x0514)) {
    WCHAR order[8] = {};
    int idate = 2;
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, order, 8) > 0) {
      idate = order[0] - u'0';
      // Only a single digit from 0 to 2 is accepted. Anything else, such as a two-character
      // answer, falls back to 2, which keeps the string number below within its three formats.
      if (idate < 0 || idate > 2 || order[1]) idate = 2;
    }
    WCHAR format[13] = {};
    WCHAR out[12] = {};
    // The locale's order picks one of the strings 5179 to 5181: order 1 loads 5180. If the string
    // is missing, the field stays empty but the block is still switched on.
    if (res && LoadStringW(res, 5179 + idate, format, 13) > 0) {
      char m[8], d[8];
      // The remainder caps the number at two digits, so the two characters copied next are the
      // whole number: month 3 gives 0 and 3.
      snprintf(m, sizeof m, "%02u", unsigned(t.wMonth % 100));
      snprintf(d, sizeof d, "%02u", unsigned(t.wDay % 100));
      WCHAR mw[4] = {WCHAR(m[0]), WCHAR(m[1]), 0}, dw[4] = {WCHAR(d[0]), WCHAR(d[1]), 0};
      OrderedSprintf(out, HF_DATE_CHARS, format, "dss", int(t.wYear), mw, dw);
    }
    CopyChars(hf + HF_OFF_DATE, out, HF_DATE_CHARS - 1);
    on = 1;
  }
  if (flag(0x0515)) {
    WCHAR format[11] = {};
    WCHAR out[8] = {};
    if (res && LoadStringW(res, 5178, format, 11) > 0) {
      char hh[8], mm[8];
      snprintf(hh, sizeof hh, "%02u", unsigned(t.wHour % 100));
      snprintf(mm, sizeof mm, "%02u", unsigned(t.wMinute % 100));
      WCHAR hw[4] = {WCHAR(hh[0]), WCHAR(hh[1]), 0}, mw[4] = {WCHAR(mm[0]), WCHAR(mm[1]), 0};
      OrderedSprintf(out, HF_TIME_CHARS, format, "ss", hw, mw);
    }
    CopyChars(hf + HF_OFF_TIME, out, HF_TIME_CHARS - 1);
    on = 1;
  }
  PutDword(hf + HF_OFF_SWITCH, on);
  return 1;
}

int PrinterStartDocProc(HANDLE printer, HDC, void *dm, void *pd, PFINFO f, DWORD faxJob) {
  LONG selector = Num(dm, pd, 0x142B);
  // The selector decides which of two settings tells whether to ask at all. If that one is not 1,
  // the job goes on with its settings unchanged.
  DdmID prompt = selector == 0 ? 0x142C : 0x142D;
  if (Num(dm, pd, prompt) != 1) return 1;
  // The dialog edits a copy: what Cancel leaves behind never reaches the job.
  auto *copy = static_cast<BYTE *>(malloc(VRD_FULL_SIZE));
  if (!copy) return -1;
  memcpy(copy, dm, VRD_FULL_SIZE);
  UiJacParam param{printer, copy, static_cast<BYTE *>(pd), f,
                   DWORD(faxJob && Num(dm, pd, 0x017D) != 1 ? 1 : 0), DWORD(selector == 0 ? 1 : 0)};
  // A headless host has no active window to own the dialog.
  INT_PTR answer = DialogBoxParamW(uiGetDlgHInst(nullptr), reinterpret_cast<LPCWSTR>(ULONG_PTR(3550)), nullptr,
                                   uiDlgJACPopup, reinterpret_cast<LPARAM>(&param));
  // Only an answer of 0 stops the job, and the DEVMODE in the record is then as it was before the
  // dialog.
  if (answer == 0) {
    free(copy);
    return -1;
  }
  memcpy(dm, copy, VRD_FULL_SIZE);
  free(copy);
  BYTE usi[USI_SIZE];
  // The choices are remembered for the user after they are accepted, and failing to save them does
  // not fail the job.
  if (GetCurrentUserSettingInfo(printer, pd, usi)) SaveCurrentUserSettingInfo(printer, usi, 0);
  return 1;
}

// ---- ZJCL header block and the document monitor ------------------------------------------

// A fax job goes out once per destination only where the renderer sends it
// again to each (one send for all off, two destinations or more, a cover
// sheet, not the cover sheet alone); sent once, its one header must carry
// every destination, or all but the first would never be dialled.
bool SentPerDestination(DocEventData *d, DWORD dests) {
  return Num(d->devmode, d->printerData, 0x017B) == 0 && dests >= 2 && Num(d->devmode, d->printerData, 0x0178) == 1 &&
         Num(d->devmode, d->printerData, 0x017D) != 1;
}

int GetJCLHeader_StartDocPost(HANDLE printer, HDC hdc) {
  DocEventData *d = GetDocEventData(printer);
  // Returning 1 without a block means that no header is needed. The sender sees that from the null
  // pointer, not from this result.
  if (!d || Num(d->devmode, d->printerData, 0x0535) <= 0) return 1;
  DWORD fax = 0;
  if (Esc(hdc, ESC_GETISFAX, 0, nullptr, 4, &fax) <= 0) return 1;
  PFINFO f = cddd_Open(printer);
  if (!f) return 1;
  int result = 1;
  DWORD n = 1;
  bool oneGroup = true;
  DWORD dests = 0;
  FAXADDRESSBOOK book = nullptr;
  if (fax) {
    dests = static_cast<DWORD>(Num(d->devmode, d->printerData, 0x017C));
    // The send list holds no more destinations than this: a count beyond it
    // is a damaged DEVMODE, not a job to send (a header for each of 65,535
    // would take minutes to write).
    if (dests > QFAX_MAX_RECORDS) {
      cddd_Close(f);
      return -1;
    }
    // A single group has one header for all destinations, so n stays 1; otherwise each destination
    // gets its own.
    oneGroup = !SentPerDestination(d, dests);
    if (!oneGroup) n = dests;
    WORD count = 0;
    if (d->faxData) book = CreateFaxAddressInfoFromMem(printer, d->faxSize, d->faxData, &count);
  }
  int s = zjcl_bufferSizeHead(f->main, f->linked);
  // A slot starts with a 4-byte length and leaves s - 4 bytes for the commands, so a tiny size
  // could not hold a usable header.
  if (s > 8 && n > 0) {
    // Computed in 64 bits so that the product cannot wrap before it is compared. The block is the
    // fixed header, n slots of s bytes, then n DWORDs of offsets: with n 3 and s 1000 the slots
    // start at 0, 1000 and 2000 behind the header, the offsets at 3000.
    uint64_t alloc = (uint64_t(s) + 8) * n + JCL_BLOCK_HEADER;
    BYTE *block = alloc <= 0x7FFFFFFF ? static_cast<BYTE *>(calloc(1, alloc)) : nullptr;
    if (block) {
      PutDword(block, n);
      PutDword(block + 4, DWORD(s));
      const BYTE *ids = d->docMonIds;
      WORD idCount = 0;
      // The id block starts with a WORD count, followed by one 64-byte id per job.
      if (ids) memcpy(&idCount, ids, 2);
      BYTE *patch = block + JCL_BLOCK_HEADER + uint64_t(n) * DWORD(s);
      for (DWORD i = 0; i < n && block; ++i) {
        ZJCLHeaderArgs args{};
        args.devmode = d->devmode;
        args.printerData = d->printerData;
        // The ids may be fewer than the headers, or absent; a header without one leaves the
        // monitor flag off.
        if (ids && i < idCount) {
          args.docMonFlag = pxdm_IsValid() ? 1 : 0;
          memcpy(args.docMonJobId, ids + 2 + 64 * i, 64);
          args.docMonJobId[63] = 0;
        }
        args.documentName = d->docName;
        args.hardCoded = 1;
        ZJCLFaxRange range{};
        if (fax) {
          // With three destinations in one group the range is 0 to 2; sent one by one, the second
          // header covers 1 to 1.
          range.first = WORD(oneGroup ? 0 : i);
          range.last = WORD(oneGroup ? (dests ? dests - 1 : 0) : i);
          range.book = book;
          args.fax = &range;
        }
        args.printer = printer;
        BYTE *slot = block + JCL_BLOCK_HEADER + uint64_t(i) * DWORD(s);
        int len = zjcl_getZJCLCommandsHead(f->main, f->linked, &args, reinterpret_cast<char *>(slot + 4),
                                           DWORD(s) - 4);
        // One failed header voids them all. The block kept from an earlier call goes as well, so
        // that the batch cannot send a header that belongs to older settings.
        if (len < 0) {
          free(block);
          block = nullptr;
          free(d->jclHeader);
          d->jclHeader = nullptr;
          result = -1;
          break;
        }
        PutDword(slot, DWORD(len));
        PutDword(patch + 4 * i, args.bookletOffset);
      }
      if (block) {
        // A reset DC builds the header again within the same document, so an earlier block may
        // still be held.
        free(d->jclHeader);
        d->jclHeader = block;
      }
    }
  }
  if (book) DeleteFaxAddressInfo(book);
  cddd_Close(f);
  return result;
}

// Counts one slot and one offset for each header, which is 4 bytes per header less than was
// allocated. With n 3 and s 1000 that is 3012 bytes behind the fixed header, against 3024 set
// aside.
DWORD JCLHeaderBlockSize(const BYTE *block) {
  DWORD n, s;
  memcpy(&n, block, 4);
  memcpy(&s, block + 4, 4);
  return static_cast<DWORD>((uint64_t(s) + 4) * n + JCL_BLOCK_HEADER);
}

int Plexane_StartDocPost(HANDLE printer) {
  DocEventData *d = GetDocEventData(printer);
  if (!d || Num(d->devmode, d->printerData, 0x0535) <= 0 || Num(d->devmode, d->printerData, 0x2009) <= 0 ||
      Num(d->devmode, d->printerData, 0x0529) <= 0 || !pxdm_IsValid())
    return 1;
  PFINFO f = cddd_Open(printer);
  if (!f) return 1;
  DWORD jobs = 1, perJob = 1;
  if (d->faxJob) {
    DWORD dests = static_cast<DWORD>(Num(d->devmode, d->printerData, 0x017C));
    // The count must fit the WORD fields below; a larger one is treated as no destinations, which
    // also rules out one job for each.
    if (dests > 0xFFFF) dests = 0;
    if (SentPerDestination(d, dests)) {
      // Either many jobs with one destination each, or one job with them all: three destinations
      // give jobs 3 and perJob 1, or jobs 1 and perJob 3.
      jobs = dests;
    } else {
      perJob = dests;
    }
  }
  int result = 1;
  // A WORD count and 64 bytes for each id: three jobs take 194 bytes. GetJCLHeader_StartDocPost
  // reads this same layout.
  auto *ids = static_cast<BYTE *>(calloc(1, 2 + 64 * uint64_t(jobs)));
  if (!ids) {
    cddd_Close(f);
    return -1;
  }
  WORD count = WORD(jobs);
  memcpy(ids, &count, 2);
  for (DWORD i = 0; i < jobs; ++i) {
    PXDM_PARAM p{};
    p.printer = printer;
    p.devmode = d->devmode;
    p.printerData = d->printerData;
    p.main = f->main;
    p.linked = f->linked;
    p.document = d->docName;
    p.resource = resource_get_hInstance();
    p.destIndex = WORD(i);
    p.destCount = WORD(perJob);
    p.faxJob = d->faxJob ? TRUE : FALSE;
    p.faxBook = d->faxData;
    p.faxBookBytes = d->faxSize;
    HZDM h = Plexane_Ready(&p, reinterpret_cast<char *>(ids + 2 + 64 * i));
    if (!h || pxdm_Go(h) != 1) {
      result = -1;
      break;
    }
  }
  if (result == 1) {
    // The record takes over the ids only when all jobs were started, so the headers never carry a
    // partly filled list.
    free(d->docMonIds);
    d->docMonIds = ids;
  } else {
    free(ids);
  }
  cddd_Close(f);
  return result;
}

// ---- the job-data batch ---------------------------------------------------------------

int PutEscapeInStartDocPost(HANDLE printer, HDC hdc) {
  DocEventData *d = GetDocEventData(printer);
  if (!d) return -1;
  // A reset DC before any document has started has nothing to hand over, and this is success.
  if (!d->startDoc) return 1;
  // The renderer's current DEVMODE is fetched first because the header and the batch below are
  // both made from the record's copy.
  Esc(hdc, ESC_GETDEVMODE, 0, nullptr, VRD_FULL_SIZE, d->devmode);
  int result = GetJCLHeader_StartDocPost(printer, hdc);
  // A failed escape marks the result but does not end the batch, so the closing status is still
  // sent.
  auto send = [&](int code, DWORD cb, const void *in) {
    if (Esc(hdc, code, cb, in, 0, nullptr) <= 0) result = -1;
  };
  // The status 0 opens the batch and 1 closes it; the data escapes have to stay between the two.
  WORD begin = 0, end = 1;
  send(ESC_SETSTATUS, 2, &begin);
  if (PFINFO f = cddd_Open(printer)) {
    WORD letter = WORD(driver_get_letter_flag(kvLib_CheckCapability_Indirect(f->main, 0x400000)));
    cddd_Close(f);
    send(ESC_SETLETTERFLAG, 2, &letter);
  } else {
    result = -1;
  }
  send(ESC_SETDOCNAME, sizeof d->docName, d->docName);
  send(ESC_SETDEVMODE, VRD_FULL_SIZE, d->devmode);
  send(ESC_SETPRINTERDATA, DDM_PRINTERDATA_SIZE, d->printerData);
  send(ESC_SETHEADERFOOTER, HF_BLOCK_SIZE, d->headerFooter);
  send(ESC_SETPESCAPESTATUS, ESCSTATUS_SIZE, d->escStatus);
  if (d->formFile) send(ESC_DISABLEFORMFILE, 4, &d->formFile);
  if (d->faxJob) {
    // A fax without a destination cannot be sent: the job fails here, not
    // at the renderer's refusal of an empty list.
    if (d->faxData && d->faxSize) {
      send(ESC_SETFAXADDRESSINFO, d->faxSize, d->faxData);
    } else {
      Logout_OutputString(u"fax job without destinations");
      result = -1;
    }
  }
  // The escape takes its length from the block's own first two DWORDs, so these must be written
  // before the block is stored in the record.
  if (d->jclHeader) send(ESC_SETJCLHEADER, JCLHeaderBlockSize(d->jclHeader), d->jclHeader);
  send(ESC_SETSTATUS, 2, &end);
  return result;
}

// ---- the events ------------------------------------------------------------------------

namespace {

// The DEVMODE for the engine: the printer's, brought up to date, with the
// application's merged in, and the application margins behind it when the
// setting asks for them and the form is one of the model's papers.
int commonCreateAndResetDCPre(HANDLE printer, const DEVMODEW *app, ULONG cbOut, PVOID out, bool create) {
  // Cleared before anything can fail, so that the caller does not find, and later free, a stray
  // pointer.
  if (out && cbOut >= sizeof(PDEVMODEW)) memset(out, 0, sizeof(PDEVMODEW));
  // On the stack: every DC's create asks for both.
  alignas(16) std::array<BYTE, VRD_FULL_SIZE> dm{};
  alignas(16) std::array<BYTE, DDM_PRINTERDATA_SIZE> pd{};
  PFINFO f = cddd_Open(printer);
  if (!f) return DOCUMENTEVENT_FAILURE;
  int result = DOCUMENTEVENT_FAILURE;
  DWORD size = VRD_FULL_SIZE;
  int converted = 0;
  PRINTER_INFO_2W *info = wNTc_MakeEnvironment(printer, f, dm.data(), &size, &converted);
  if (info) {
    GlobalFree(info);
    if (pd_GetPrinterData(printer, pd.data(), f) &&
        (!app || cdm_ModifyDevmode(f, dm.data(), app, pd.data(), printer, 2) == 1))
      result = DOCUMENTEVENT_SUCCESS;
  }
  if (result == DOCUMENTEVENT_SUCCESS && out && cbOut >= sizeof(PDEVMODEW)) {
    BYTE *handed = nullptr;
    DWORD margins = 0;
    if (ReadWord(dm.data(), pd.data(), 0x0183, &margins)) {
      // With margins off, the engine gets a plain copy. When the setting cannot be read or the
      // form has no paper in the model, the pointer handed out stays null.
      if (margins == 0) {
        handed = static_cast<BYTE *>(malloc(VRD_DEVMODE_SIZE));
        if (handed) memcpy(handed, dm.data(), VRD_DEVMODE_SIZE);
      } else {
        WORD form = 0;
        memcpy(&form, dm.data() + offsetof(DEVMODEW, dmPaperSize), 2);
        const FormMargins fm = FormMarginsOf(printer, f, form);
        if (fm.paperRc == 1) {
          AppMarginInfo rec{};
          // The record is keyed by the form number here, while the start of a page keys it by the
          // paper the form maps to.
          rec.key = form;
          memcpy(rec.margin, fm.margin, sizeof rec.margin);
          DWORD extra = 0;
          // Setting 5 is the size of the driver's private part. It is raised before the copy is
          // made, so that the DEVMODE handed out declares the margin record behind it as its own.
          if (ReadWord(dm.data(), nullptr, 5, &extra)) {
            WORD raised = WORD(extra + APPMARGIN_SIZE);
            if (ddm_SetValue(5, dm.data(), nullptr, DDM_TYPE_WORD, 2, &raised) == DMA_OK) {
              handed = static_cast<BYTE *>(malloc(VRD_DEVMODE_SIZE + APPMARGIN_SIZE));
              if (handed) {
                memcpy(handed, dm.data(), VRD_DEVMODE_SIZE);
                memcpy(handed + VRD_DEVMODE_SIZE, &rec, APPMARGIN_SIZE);
              }
            }
          }
        }
      }
    }
    // Ownership goes to the caller with the pointer: it must come from malloc, because FreeHanded
    // releases it with free at the matching post event.
    memcpy(out, &handed, sizeof handed);
  }
  cddd_Close(f);
  // The record is made last and for create only, so a failed create leaves none behind and a reset
  // keeps using the existing one.
  if (create && result == DOCUMENTEVENT_SUCCESS && !CreateDocEventData(printer)) result = DOCUMENTEVENT_FAILURE;
  return result;
}

// A copy of a whole fax destination image of at most `avail` bytes.
void KeepFaxImage(DocEventData *d, const BYTE *image, DWORD avail) {
  // The image is checked before its count is trusted for the size. The record must hold no list
  // yet, as the pointer is overwritten; both callers see to that.
  if (!nonDev_CheckFaxImage(image, avail, FALSE)) return;
  WORD count = 0;
  memcpy(&count, image + 16, 2);
  // The size follows from the count, not from avail, since a global block can be larger than what
  // was asked for.
  DWORD bytes = QFAX_HEADER_SIZE + QFAX_RECORD_SIZE * DWORD(count);
  d->faxData = static_cast<BYTE *>(malloc(bytes));
  if (!d->faxData) return;
  memcpy(d->faxData, image, bytes);
  d->faxSize = bytes;
}

void FreeHanded(ULONG cbIn, PVOID in) {
  if (!in || cbIn < sizeof(PDEVMODEW)) return;
  void *p = nullptr;
  // The input is the address of a pointer, not the DEVMODE itself. A null pointer inside is fine
  // for free.
  memcpy(&p, in, sizeof p);
  free(p);
}

int DocEventStartDoc(HANDLE printer, HDC hdc, ULONG cbIn, PVOID in) {
  DocEventData *d = hdc ? GetDocEventData(printer) : nullptr;
  if (!d) return DOCUMENTEVENT_FAILURE;
  // The record outlives a document, so the lists, header and monitor ids of the one before are
  // dropped here, ahead of any data of the new one.
  ResetDocEventData(d);
  d->startDoc = 1;
  if (Esc(hdc, ESC_SETSTARTDOCFLAG, 4, &d->startDoc, 0, nullptr) <= 0 ||
      Esc(hdc, ESC_GETDEVMODE, 0, nullptr, VRD_FULL_SIZE, d->devmode) <= 0)
    return DOCUMENTEVENT_FAILURE;
  d->docName[0] = 0;
  // The structure is read only if the caller passed all of it. Without a name, the document name
  // stays empty.
  if (in && cbIn >= sizeof(DOCINFOW)) {
    const auto *di = static_cast<const DOCINFOW *>(in);
    if (di->lpszDocName) {
      size_t n = 0;
      while (n < DOCNAME_CHARS && di->lpszDocName[n]) ++n;
      memcpy(d->docName, di->lpszDocName, n * sizeof(WCHAR));
      d->docName[n] = 0;
    }
  }
  PFINFO f = cddd_Open(printer);
  if (!f) return DOCUMENTEVENT_FAILURE;
  int result = DOCUMENTEVENT_SUCCESS;
  if (!pd_GetPrinterData(printer, d->printerData, f) ||
      Esc(hdc, ESC_GETPESCAPESTATUS, 0, nullptr, ESCSTATUS_SIZE, d->escStatus) <= 0) {
    cddd_Close(f);
    return DOCUMENTEVENT_FAILURE;
  }
  RegFile_DeleteTmpFile();
  BYTE *nonDev = d->devmode + VRD_NONDEV_OFFSET;
  WCHAR path[MAX_PATH] = {};
  uiGetDocPropPath(d->devmode, path);
  BYTE *fax = nullptr, *swb = nullptr;
  DWORD swbSize = 0;
  // The file named in the DEVMODE is tried first, then the printer's own data by a null path, then
  // defaults. The result lands in the record's DEVMODE, as nonDev points into it.
  bool loaded = path[0] && nonDev_LoadNonDevDat(printer, path, &fax, nonDev, &swb, &swbSize);
  if (!loaded) loaded = nonDev_LoadNonDevDat(printer, nullptr, &fax, nonDev, &swb, &swbSize);
  if (!loaded) nonDev_SetDefaultData(printer, nonDev);
  if (swb) GlobalFree(swb);
  // The fax destinations travel with the document's data ("QFAX001").
  if (fax) {
    // The size of the global block is only an upper limit; KeepFaxImage works out how much of it
    // is the list.
    KeepFaxImage(d, fax, DWORD(GlobalSize(fax)));
    GlobalFree(fax);
  }
  DWORD isFax = 0;
  if (Esc(hdc, ESC_GETISFAX, 0, nullptr, 4, &isFax) <= 0) {
    result = DOCUMENTEVENT_FAILURE;
  } else {
    d->faxJob = isFax;
    // A document without its own list goes to the printer's send list.
    BYTE *list = nullptr;
    DWORD listBytes = 0;
    if (isFax && !d->faxData && LoadFaxAddressDataToRegistry(printer, &list, &listBytes)) {
      KeepFaxImage(d, list, listBytes);
      GlobalFree(list);
    }
    // The dialog can change the settings, so it runs before the DEVMODE goes back to the renderer
    // and before the header texts are chosen from it.
    if (PrinterStartDocProc(printer, hdc, d->devmode, d->printerData, f, isFax) == -1)
      result = DOCUMENTEVENT_FAILURE;
    if (Esc(hdc, ESC_SETDEVMODE, VRD_FULL_SIZE, d->devmode, 0, nullptr) <= 0) result = DOCUMENTEVENT_FAILURE;
    HeaderFooterStartDocProc(d->headerFooter, printer, d->devmode, d->printerData, d->docName, f);
  }
  cddd_Close(f);
  return result;
}

int GetEMFSpoolStatus(HANDLE printer, HDC hdc) {
  DocEventData *d = GetDocEventData(printer);
  if (!d || !d->startDoc) return DOCUMENTEVENT_FAILURE;
  DWORD emf = 0;
  if (Esc(hdc, ESC_QUERY_EMFSPOOL, 0, nullptr, 4, &emf) <= 0) return DOCUMENTEVENT_FAILURE;
  d->emf = emf;
  // The question further down arises only for an EMF job with this setting on; otherwise there is
  // nothing to ask.
  if (emf != 1 || Num(d->devmode, d->printerData, 0x0150) != 1) return DOCUMENTEVENT_SUCCESS;
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(printer, 2));
  // The bits are the shared and network attributes of the printer, and both must be set. Missing
  // printer info counts as not shared.
  bool shared = pi && (pi->Attributes & 0x8) && (pi->Attributes & 0x10);
  if (pi) GlobalFree(pi);
  if (!shared) return DOCUMENTEVENT_SUCCESS;
  WCHAR text[261] = {};
  HMODULE res = resource_get_hInstance();
  if (!res || LoadStringW(res, 3, text, 261) <= 0) return DOCUMENTEVENT_FAILURE;
  // The title is the DEVMODE's device name (setting 1), NUL-ended in its field.
  WCHAR title[CCHDEVICENAME + 1] = {};
  memcpy(title, d->devmode, CCHDEVICENAME * sizeof(WCHAR));
  if (MessageBoxW(nullptr, text, title, MB_OKCANCEL | MB_ICONWARNING) != IDOK) return DOCUMENTEVENT_FAILURE;
  // Set only after the user agrees; PutEscapeInStartDocPost then sends it to turn the form file
  // off.
  d->formFile = 1;
  return DOCUMENTEVENT_SUCCESS;
}

int DocEventStartDocPost(HANDLE printer, HDC hdc) {
  if (!hdc) return DOCUMENTEVENT_FAILURE;
  int r = GetEMFSpoolStatus(printer, hdc);
  if (r != DOCUMENTEVENT_SUCCESS) return r;
  // Must come before the batch, because the headers built there take up the monitor ids made here.
  // Its result does not stop the job: without ids, the headers go out with the monitor flag off.
  Plexane_StartDocPost(printer);
  return PutEscapeInStartDocPost(printer, hdc);
}

int DocEventStartPage(HANDLE printer, HDC hdc) {
  if (!hdc) return DOCUMENTEVENT_FAILURE;
  alignas(16) std::array<BYTE, VRD_FULL_SIZE> dm{};
  if (Esc(hdc, ESC_GETDEVMODE, 0, nullptr, VRD_FULL_SIZE, dm.data()) <= 0) return DOCUMENTEVENT_FAILURE;
  // These values are sent when the model does not open, the form has no paper or its margins are
  // not stored, so a page does not start without margins.
  AppMarginInfo rec{256, {46, 46, 46, 46}};
  if (PFINFO f = cddd_Open(printer)) {
    WORD form = 0;
    memcpy(&form, dm.data() + offsetof(DEVMODEW, dmPaperSize), 2);
    const FormMargins fm = FormMarginsOf(printer, f, form);
    // Stricter than create DC: margins that came from the last-resort constant give a marginRc of
    // -1 and are passed over for the values above.
    if (fm.paperRc == 1 && fm.marginRc == 0) {
      rec.key = fm.paper;
      memcpy(rec.margin, fm.margin, sizeof rec.margin);
    }
    cddd_Close(f);
  }
  return Esc(hdc, ESC_SETAPPMARGIN, APPMARGIN_SIZE, &rec, 0, nullptr) > 0 ? DOCUMENTEVENT_SUCCESS
                                                                         : DOCUMENTEVENT_FAILURE;
}

}  // namespace

extern "C" int WINAPI DrvDocumentEvent(HANDLE printer, HDC hdc, int event, ULONG cbIn, PVOID in, ULONG cbOut,
                                       PVOID out) {
  Logout_InDDIFunctionTraceLog(u"DrvDocumentEvent");
  if (!printer) return DOCUMENTEVENT_FAILURE;
  int r;
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE: {
      const DEVMODEW *app = nullptr;
      // At create the DEVMODE pointer sits inside a structure, at reset the input is the address
      // of the pointer alone. In both, too short an input means no application DEVMODE.
      if (in && cbIn >= sizeof(DOCEVENT_CREATEDCPRE)) app = static_cast<DOCEVENT_CREATEDCPRE *>(in)->pdm;
      r = commonCreateAndResetDCPre(printer, app, cbOut, out, true);
      break;
    }
    case DOCUMENTEVENT_RESETDCPRE: {
      const DEVMODEW *app = nullptr;
      if (in && cbIn >= sizeof(PDEVMODEW)) memcpy(&app, in, sizeof app);
      r = commonCreateAndResetDCPre(printer, app, cbOut, out, false);
      break;
    }
    case DOCUMENTEVENT_CREATEDCPOST:
      FreeHanded(cbIn, in);
      r = DOCUMENTEVENT_SUCCESS;
      break;
    case DOCUMENTEVENT_RESETDCPOST:
      FreeHanded(cbIn, in);
      // The settings may have changed, so the whole batch is sent again for a document already
      // started.
      r = PutEscapeInStartDocPost(printer, hdc);
      break;
    case DOCUMENTEVENT_STARTDOC:
      r = DocEventStartDoc(printer, hdc, cbIn, in);
      break;
    case DOCUMENTEVENT_STARTDOCPOST:
      r = DocEventStartDocPost(printer, hdc);
      break;
    case DOCUMENTEVENT_STARTPAGE:
      r = DocEventStartPage(printer, hdc);
      break;
    case DOCUMENTEVENT_ENDPAGE:
      // The last argument tells the two uses apart: 0 at the end of a page, 1 at the end of the
      // document.
      r = hdc ? stampCheckAndCall(printer, hdc, 0) : DOCUMENTEVENT_FAILURE;
      break;
    case DOCUMENTEVENT_ENDDOC:
      r = hdc ? stampCheckAndCall(printer, hdc, 1) : DOCUMENTEVENT_FAILURE;
      break;
    case DOCUMENTEVENT_DELETEDC:
      r = DeleteDocEventData(printer);
      break;
    default:
      r = DOCUMENTEVENT_UNSUPPORTED;
  }
  Logout_OutDDIFunctionTraceLog(u"DrvDocumentEvent RetValue = %d", r);
  return r;
}
