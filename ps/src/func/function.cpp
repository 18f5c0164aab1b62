/*
 * Connects each Function to its RenderingSystem and gives it text output, property records and
 * printer feature lookups. Attach fetches the printer handle, public DEVMODE and job table, which
 * must all be present, and the device object and core driver interface, which may be absent; the
 * other methods work from these stored values. Feature lookups ask the core driver first and fall
 * back to a keyword list read through the module's printer-data reader. That reader is
 * process-wide and has to be set before the fallback can find anything.
 */
#include "function.h"

#include <cstdlib>
#include <cstring>

#include "kvpslog.h"
#include "memblock.h"

namespace kvps {

const IID IID_RenderingSystem = {0x91B71B91, 0xF738, 0x4559, {0xA5, 0x85, 0xE2, 0xC3, 0xEE, 0x02, 0x8C, 0xB7}};
const IID IID_FunctionContainer = {0xFF01F86A, 0x4A88, 0x443E, {0x80, 0xB2, 0x75, 0xA3, 0xD2, 0x2F, 0x83, 0x69}};

namespace {
std::atomic<PrinterDataReader> g_reader{nullptr};

// Stands in until a reader is set, so callers can use GetPrinterDataReader's result without a null
// check and simply find no value.
DWORD NoPrinterData(HANDLE, LPCWSTR, LPDWORD, LPBYTE, DWORD, LPDWORD needed) {
  if (needed) *needed = 0;
  return ERROR_FILE_NOT_FOUND;
}
}  // namespace

// The counter is a local static, so it exists before the first object counts itself, even one
// built during static initialisation in another source file.
std::atomic<long> &LiveObjectCount() {
  static std::atomic<long> count{0};
  return count;
}

void SetPrinterDataReader(PrinterDataReader reader) { g_reader.store(reader); }
PrinterDataReader GetPrinterDataReader() {
  PrinterDataReader r = g_reader.load();
  return r ? r : NoPrinterData;
}

// ---- RenderingFunction ------------------------------------------------------

RenderingFunction::~RenderingFunction() {
  if (core_) core_->Release();
}

HRESULT RenderingFunction::Initialize(RenderingSystem *rs) {
  if (!rs) return E_INVALIDARG;
  if (initialized_) KVPS_LOG(kLogWarn, "Function is already initialized.\n");
  HRESULT hr = Attach(rs);
  if (SUCCEEDED(hr)) initialized_ = true;
  return hr;
}

// Can be repeated to move a Function to another RenderingSystem, and leaves initialized_ alone. If
// a required item is missing, rs_ is cleared again, so WriteText and WriteProperty refuse to
// write.
HRESULT RenderingFunction::Attach(RenderingSystem *rs) {
  if (!rs) return E_INVALIDARG;
  rs_ = rs;
  kind_ = rs->GetKind();
  HANDLE printer = nullptr;
  PDEVMODEW dm = nullptr;
  DWORD avail = 0;
  JobInfoTable *table = nullptr;
  if (FAILED(rs->GetPrinterHandle(&printer)) || !printer || FAILED(rs->GetPublicDevmode(&dm, &avail)) || !dm ||
      FAILED(rs->GetJobInfo(&table)) || !table) {
    KVPS_LOG(kLogError, "Function initialization failed.\n");
    rs_ = nullptr;
    kind_ = 0;
    printer_ = nullptr;
    return E_FAIL;
  }
  printer_ = printer;
  publicDm_ = dm;
  publicDmAvail_ = avail;
  jobInfo_ = table;
  PDEVOBJ pdev = nullptr;
  devobj_ = SUCCEEDED(rs->GetPdev(&pdev)) ? pdev : nullptr;
  IUnknown *given = nullptr;
  // The interface received here is only used to ask for IPrintCorePS2 and is then released. The
  // old core_ reference is dropped before a new one is stored, so repeated attaching leaks none.
  if (SUCCEEDED(rs->GetDriverInterface(&given)) && given) {
    if (core_) {
      core_->Release();
      core_ = nullptr;
    }
    void *core = nullptr;
    if (SUCCEEDED(given->QueryInterface(IID_IPrintCorePS2, &core))) core_ = static_cast<IPrintCorePS2 *>(core);
    given->Release();
  }
  return S_OK;
}

// The receiving end of WriteState: data written under "__Serialize__" comes back through
// RestoreState. S_FALSE means the name is not handled here, which lets the container try another
// Function.
HRESULT RenderingFunction::ReceiveProperty(const char *name, const BYTE *data, DWORD size) {
  if (!name || !data || size == 0) return E_INVALIDARG;
  if (std::strcmp(name, "__Serialize__") == 0) return RestoreState(data, size);
  return S_FALSE;
}

// When there is a device object its block alone decides. A missing or non-current one gives
// nullptr, without a search in the public DEVMODE.
const BYTE *RenderingFunction::GetPrivateDevmode() const {
  if (devobj_) {
    const BYTE *oem = static_cast<const BYTE *>(devobj_->pOEMDM);
    return oem && PsDevmodeIsCurrent(oem, kPsDevmodeSize) ? oem : nullptr;
  }
  return FindPsDevmode(publicDm_, publicDmAvail_);
}

// A length of 0 means that text is NUL-ended and gets measured. Lengths beyond 32 bits are
// refused, because the cast to DWORD would cut them.
bool RenderingFunction::WriteText(const char *text, size_t length) {
  if (!rs_ || !text) return false;
  if (length == 0) length = std::strlen(text);
  if (length > 0xFFFFFFFFu) return false;
  return SUCCEEDED(rs_->Write(text, DWORD(length)));
}

HRESULT RenderingFunction::WriteProperty(const char *name, const void *data, DWORD size) {
  if (!rs_) return E_FAIL;
  // The Function's own name becomes the record's owner, by which DispatchProperty finds the
  // Function again. One without a name cannot write records.
  const char *owner = nullptr;
  if (FAILED(GetName(&owner)) || !owner) return E_FAIL;
  return rs_->WriteProperty(owner, name, kPropertyBinary, size, data);
}

bool RenderingFunction::HoldingDisabled() const { return Printer().IsPSFeatureDisabled(0); }

// Each string must end inside the list, or the search stops with nullptr. For "Duplex" NUL "None"
// NUL LF the option starts at 7, the scan for the line feed at 12, and the next record at 13. The
// result points into list and is valid only as long as the list is.
const char *FindFeatureKeyword(const BYTE *list, size_t size, const char *feature) {
  if (!list || !feature) return nullptr;
  size_t p = 0;
  while (p < size && list[p] != 0) {
    const char *f = reinterpret_cast<const char *>(list + p);
    size_t fl = strnlen(f, size - p);
    if (p + fl >= size) return nullptr;  // feature not ended inside the list
    size_t o = p + fl + 1;
    if (o >= size) return nullptr;
    const char *opt = reinterpret_cast<const char *>(list + o);
    size_t ol = strnlen(opt, size - o);
    if (o + ol >= size) return nullptr;
    if (std::strcmp(f, feature) == 0) return opt;
    // The rest of the record runs up to and including a line feed.
    size_t q = o + ol + 1;
    while (q < size && list[q] != '\n') ++q;
    p = q + 1;
  }
  return nullptr;
}

bool ReadFeatureKeywordList(const PdValue &pd, BYTE **list, DWORD *size) {
  *list = nullptr;
  *size = 0;
  PrinterDataReader read = GetPrinterDataReader();
  DWORD type = 0, needed = 0, n = 0;
  // The length is read first and must be a whole DWORD from 1 to 0x100000, which bounds the
  // allocation. On success the caller owns the block and frees it with MemBlockFree.
  if (read(pd.printer(), u"FeatureKeywordSize", &type, reinterpret_cast<BYTE *>(&n), sizeof n, &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof n || n == 0 || n > 0x100000)
    return false;
  auto *buf = static_cast<BYTE *>(MemBlockAlloc(n, true));
  if (!buf) return false;
  if (read(pd.printer(), u"FeatureKeyword", &type, buf, n, &needed) != ERROR_SUCCESS) {
    MemBlockFree(buf);
    return false;
  }
  *list = buf;
  *size = needed < n ? needed : n;
  return true;
}

// request holds NUL-ended keywords closed by an empty one; answer gets keyword and option pairs in
// the same form. In the fallback, unknown keywords are skipped, and true means at least one pair
// was stored.
bool RenderingFunction::GetFeatureOptions(const char *request, DWORD requestSize, char *answer, DWORD answerSize) {
  if (!request || !answer || answerSize == 0) return false;
  if (devobj_ && core_) {
    DWORD needed = 0;
    if (SUCCEEDED(core_->GetOptions(devobj_, 0, request, requestSize, answer, answerSize, &needed))) return true;
  }
  BYTE *list = nullptr;
  DWORD listSize = 0;
  if (!ReadFeatureKeywordList(Printer(), &list, &listSize)) return false;
  size_t used = 0;
  bool any = false;
  for (size_t p = 0; p < requestSize && request[p];) {
    const char *feature = request + p;
    size_t fl = strnlen(feature, requestSize - p);
    if (p + fl >= requestSize) break;
    p += fl + 1;
    const char *opt = FindFeatureKeyword(list, listSize, feature);
    if (!opt) continue;
    size_t ol = std::strlen(opt);
    // Room is kept for both NULs and the closing one: "Duplex" with "None" needs 6 + 1 + 4 + 1 + 1
    // = 13 bytes. The first pair that does not fit ends the answer, keeping the earlier ones.
    if (uint64_t(used) + fl + 1 + ol + 1 + 1 > answerSize) break;
    std::memcpy(answer + used, feature, fl + 1);
    used += fl + 1;
    std::memcpy(answer + used, opt, ol + 1);
    used += ol + 1;
    any = true;
  }
  answer[used] = 0;
  MemBlockFree(list);
  return any;
}

bool RenderingFunction::GetFeatureOption(const char *keyword, char *out, size_t outSize) {
  if (!keyword || !out || outSize == 0) return false;
  size_t kl = std::strlen(keyword);
  // The keyword and its two NULs must fit the request buffer, so 61 characters is the longest
  // keyword accepted.
  if (kl + 2 > 63) {
    KVPS_LOG(kLogError, "pszFeature length too long.");
    return false;
  }
  char request[64];
  std::memcpy(request, keyword, kl + 1);
  request[kl + 1] = 0;
  constexpr DWORD kAnswer = 1024;
  std::memset(work_, 0, sizeof work_);
  if (!GetFeatureOptions(request, DWORD(kl + 2), work_, kAnswer)) return false;
  // Two NULs are needed: if a keyword runs up to the first one, its option starts on the second
  // and reads as empty, so both strlen calls below stay inside work_.
  work_[kAnswer] = work_[kAnswer + 1] = 0;  // the answer is ended whatever the core driver wrote
  for (size_t p = 0; p < kAnswer && work_[p];) {
    const char *f = work_ + p;
    size_t fl = std::strlen(f);
    const char *opt = f + fl + 1;
    size_t ol = std::strlen(opt);
    if (std::strcmp(f, keyword) == 0) {
      // An option that does not fit is refused, not shortened.
      if (ol + 1 > outSize) return false;
      std::memcpy(out, opt, ol + 1);
      return true;
    }
    p += fl + 1 + ol + 1;
  }
  return false;
}

// Any option other than exactly "False" counts as true. When the lookup fails, out is left as it
// was.
bool RenderingFunction::GetFeatureBool(const char *keyword, bool *out) {
  char v[64];
  if (!out || !GetFeatureOption(keyword, v, sizeof v)) return false;
  *out = std::strcmp(v, "False") != 0;
  return true;
}

// Text without leading digits gives 0 and still returns true, so the result only tells that the
// option was found.
bool RenderingFunction::GetFeatureNumber(const char *keyword, long *out) {
  char v[64];
  if (!out || !GetFeatureOption(keyword, v, sizeof v)) return false;
  *out = std::strtol(v, nullptr, 10);
  return true;
}

}  // namespace kvps
