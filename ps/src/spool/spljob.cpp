// Job path of the spool side:
//   DrvSplStartDoc   context, JclHandler and PropertyHandler, no container
//   property records the first __PublicDM__ makes the container;
//                    __BeginStream__ fires begin-stream and post-begin-stream,
//                    which put the job header out
//   other data       passed to the port unchanged
//   DrvSplEndDoc     end-of-document event
//   DrvSplClose      pre-end-stream and end-stream events (the trailer), all freed
#include "spljob.h"

#include <cstring>
#include <string>
#include <vector>

#include "docmon.h"
#include "kvpslog.h"
#include "memblock.h"
#include "splstate.h"

namespace kvps {

namespace {
// A refused write is a failure also when it set no error code.
HRESULT LastErrorResult() {
  DWORD e = GetLastError();
  return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}
}  // namespace

// A constructor has no result to hand back, so a monitor that cannot be allocated or added leaves
// a container without one. AddFunction takes ownership only when it succeeds, hence the delete on
// failure.
SystemFunction::SystemFunction(const OptionOverrides *overrides) {
  auto *dm = new (std::nothrow) SpoolDocumentMonitor(overrides);
  if (dm && FAILED(AddFunction(0, dm))) delete dm;
}

STDMETHODIMP UmpdRenderingSystem::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_RenderingSystem)) {
    *ppv = static_cast<RenderingSystem *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Clears the caller's pointer before refusing, so a caller that skips the result check finds null
// and not garbage.
STDMETHODIMP UmpdRenderingSystem::GetPdev(PDEVOBJ *out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP UmpdRenderingSystem::GetDriverInterface(IUnknown **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP UmpdRenderingSystem::GetPrinterHandle(HANDLE *out) {
  if (!out) return E_INVALIDARG;
  *out = job_ ? job_->printer : nullptr;
  return *out ? S_OK : E_FAIL;
}
// The pointer leads into the job context itself and is good only until FreeJob. It is non-null as
// soon as there is a job, even when no DEVMODE has arrived; avail is then 0 and tells the two
// cases apart.
STDMETHODIMP UmpdRenderingSystem::GetPublicDevmode(PDEVMODEW *out, DWORD *avail) {
  if (!out) return E_INVALIDARG;
  *out = job_ ? reinterpret_cast<PDEVMODEW>(job_->devmode) : nullptr;
  if (avail) *avail = job_ ? job_->devmodeBytes : 0;
  return *out ? S_OK : E_FAIL;
}
STDMETHODIMP UmpdRenderingSystem::GetJobInfo(JobInfoTable **out) {
  if (!out) return E_INVALIDARG;
  *out = job_ ? job_->table : nullptr;
  return *out ? S_OK : E_FAIL;
}
STDMETHODIMP UmpdRenderingSystem::WriteProperty(const char *owner, const char *name, DWORD type, DWORD size,
                                                const void *data) {
  if (!job_ || !job_->props) return E_FAIL;
  return job_->props->WriteProperty(owner, name, type, size, data);
}

// The other write methods of this class end here. The bytes go straight to the port and skip the
// record scan of WriteData, so what a Function writes is never parsed as a property record.
STDMETHODIMP UmpdRenderingSystem::WriteDirect(const void *data, DWORD size) {
  if (!data) return E_INVALIDARG;
  if (!job_) return E_FAIL;
  DWORD written = 0;
  if (!SplPort().write(job_->printer, const_cast<void *>(data), size, &written)) return LastErrorResult();
  return S_OK;
}

// Past the argument check, *out stays null unless every step succeeds. The factory is released
// whether or not it made an object, and a container whose Initialize fails is released here, so
// the caller owns something only on S_OK.
HRESULT UmpdRenderingSystem::CreateFunctionFromModule(HMODULE module, RenderingSystem *rs, FunctionContainer **out) {
  if (!module || !out || !rs) return E_INVALIDARG;
  *out = nullptr;
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) return E_FAIL;
  void *p = nullptr;
  HRESULT hr = get(CLSID_OEMRENDER, IID_IClassFactory, &p);
  if (FAILED(hr)) return hr;
  auto *factory = static_cast<IClassFactory *>(p);
  void *c = nullptr;
  hr = factory->CreateInstance(nullptr, IID_FunctionContainer, &c);
  factory->Release();
  if (FAILED(hr)) return hr;
  auto *container = static_cast<FunctionContainer *>(static_cast<IUnknown *>(c));
  hr = container->Initialize(rs);
  if (FAILED(hr)) {
    container->Release();
    return hr;
  }
  *out = container;
  return S_OK;
}

// Parses one record and routes it by owner and name. Four "__Serialize__" records are handled
// here, the rest go to the container. Needs a job set, which CheckJob sees to for the exports.
HRESULT UmpdRenderingSystem::HandleProperty(const char *buffer, size_t size, size_t *end, bool *truncated) {
  PropertyRecord r;
  HRESULT hr = PropertyHandler::ReadProperty(buffer, size, &r, end, truncated);
  if (FAILED(hr)) return hr;
  SplJobContext *job = job_;
  const bool serialize = std::strcmp(r.owner, "__Serialize__") == 0;
  if (serialize && std::strcmp(r.name, "__PublicDM__") == 0) {
    // Clearing first keeps the tail of a longer earlier DEVMODE from showing behind a shorter new
    // one; a record larger than the area is clipped to it.
    std::memset(job->devmode, 0, sizeof job->devmode);
    job->devmodeBytes = r.size < sizeof job->devmode ? r.size : DWORD(sizeof job->devmode);
    std::memcpy(job->devmode, r.data, job->devmodeBytes);
    hr = S_OK;
    // Only the first such record builds the container. A later one just replaces the DEVMODE bytes
    // and may refresh the table.
    if (!job->container) {
      auto *c = new (std::nothrow) SystemFunction(&job->overrides);
      if (!c) {
        hr = E_OUTOFMEMORY;
      } else {
        // Stored before Initialize runs, so FreeJob releases the container even when Initialize
        // fails.
        job->container = c;
        hr = c->Initialize(this);
        // The two system Functions pass to the container's keeping.
        if (job->jcl && SUCCEEDED(c->AddFunction(1, job->jcl))) job->jcl = nullptr;
        // A pointer is cleared only after a successful add. FreeJob deletes whatever is still set,
        // so clearing too early would leak the Function and not clearing would free it twice.
        if (job->props && SUCCEEDED(c->AddFunction(1, job->props))) job->props = nullptr;
      }
    }
    PdValue pd(job->printer, GetPrinterDataReader());
    if (SUCCEEDED(hr) && pd.IsPSFeatureDisabled(0)) FillFromPrinterData(job->table, pd, kPdPrinter, false);
  } else if (serialize && std::strcmp(r.name, "__JobInfo__") == 0) {
    // The image must go in first: the keepPresent call below decides by what the table holds after
    // it.
    job->table->ApplyImage(r.data, r.size);
    // The rendering side reads no printer data: the secure-print user and
    // PIN, the owner and the account come from here, unless the image
    // carried them.
    FillFromPrinterData(job->table, PdValue(job->printer, GetPrinterDataReader()), kPdPrinter, true);
    // This has no keep-present test, so the names the spooler reports and the job number are set
    // again over those from the image.
    FillFromSpooler(job->table, job->printer, job->jobId);
    hr = S_OK;
  } else if (serialize && std::strcmp(r.name, "__StartDoc__") == 0) {
    hr = S_OK;
    if (job->container) {
      std::u16string name;
      // Reads UTF-16 units up to a zero unit or the end of the data. The i + 1 test drops an odd
      // last byte: with size 5, units at 0 and 2 are read and byte 4 is ignored. memcpy avoids
      // relying on the alignment of r.data.
      for (DWORD i = 0; i + 1 < r.size; i += 2) {
        char16_t c;
        std::memcpy(&c, r.data + i, 2);
        if (!c) break;
        name += c;
      }
      // The payload borrows the text of the local string, so it is valid only during this
      // Dispatch.
      StartDocPayload sd{name.c_str(), job->jobId};
      hr = job->container->Dispatch(RF_STARTDOC, &sd, nullptr);
    }
  } else if (serialize && std::strcmp(r.name, "__BeginStream__") == 0 && r.size >= 4 &&
             (r.data[0] | r.data[1] << 8 | r.data[2] << 16 | uint32_t(r.data[3]) << 24) == 3) {
    // Reached only when the first four bytes, low byte first, make 3, as in 03 00 00 00. Any other
    // value falls through to the general dispatch below.
    hr = S_OK;
    if (job->container) {
      hr = job->container->Dispatch(RF_BEGINSTREAM, nullptr, nullptr);
      if (SUCCEEDED(hr)) hr = job->container->Dispatch(RF_POSTBEGINSTREAM, nullptr, nullptr);
    }
  } else {
    // Before the container exists the result is S_FALSE, which counts as success: the record is
    // consumed and the job goes on.
    hr = job->container ? job->container->DispatchProperty(r.owner, r.name, r.type, r.size, r.data) : S_FALSE;
  }
  // ReadProperty allocated the data, and every branch above comes through here to free it. A new
  // branch must not return early.
  MemBlockFree(r.data);
  return hr;
}

namespace {
constexpr char kPrefix[] = "%KVPS PROPERTY ";
// Without the closing NUL this is 15 characters.
constexpr size_t kPrefixLen = sizeof kPrefix - 1;
// Owner, name and type are words of at most 80 characters: a head that
// has not reached "data=" within this many bytes is no record.
constexpr size_t kMaxHead = 400;

// The start of a record cut short before its prefix was complete.
bool IsPrefixOfRecord(const char *p, size_t n) { return n < kPrefixLen && std::memcmp(p, kPrefix, n) == 0; }

// A record that ran out of text can only be waited for while what came is
// still the record: a head not yet too long, or upper-case digits of no
// more than the size says, within the bound of what is ever held.
bool CanComplete(const char *p, size_t n, size_t digitsAt, DWORD owed) {
  // WriteData sets digitsAt to n before parsing, so equality means that no digits have been
  // reached yet.
  if (digitsAt == n && n <= kMaxHead) return true;  // inside the head
  // Each data byte takes two digits. A head of 60 and 100 bytes owed give 60 + 200 + 2 = 262,
  // which may wait; 8388608 bytes owed need 16777216 digits, which with the head exceeds the
  // bound. The 64-bit sum keeps a huge size from wrapping to a small one.
  if (digitsAt > kMaxHead || uint64_t(digitsAt) + 2 * uint64_t(owed) + 2 > kMaxPendingRecord) return false;
  for (size_t i = digitsAt; i < n; ++i)
    if (!((p[i] >= '0' && p[i] <= '9') || (p[i] >= 'A' && p[i] <= 'F'))) return false;
  return true;
}
}  // namespace

// A buffer may hold several records and PostScript behind them, and a
// record may run on into the next buffer: each part goes its own way and
// nothing of the data is lost. A record that cannot be completed fails
// the write rather than holding back what follows it.
HRESULT UmpdRenderingSystem::WriteData(const void *buffer, DWORD size, DWORD *written) {
  if (!buffer || !written) return E_INVALIDARG;
  std::string joined;
  const char *p = static_cast<const char *>(buffer);
  size_t n = size;
  if (!job_->pending.empty()) {
    // The swap empties pending, so the held bytes are used once. From here p points into joined,
    // which must stay unchanged until the function returns.
    joined.swap(job_->pending);
    joined.append(p, n);
    p = joined.data();
    n = joined.size();
  }
  while (n > 0) {
    if (IsPrefixOfRecord(p, n)) {
      // The caller's bytes are reported as taken although they are only held; reporting fewer
      // would invite the caller to send them again. A buffer ending in "%KVPS" waits here until
      // the next one shows whether a record follows.
      job_->pending.assign(p, n);
      *written = size;
      return S_OK;
    }
    // The first thing that is no record ends the scan, and all that remains goes to the port in
    // one piece. Records are therefore recognised only at the front of the data or directly behind
    // another record.
    if (!PropertyHandler::IsProperty(p, n)) break;
    size_t end = n;
    bool truncated = false;
    PropertyRecord owed;
    HRESULT hr = S_OK;
    {
      // Only the parse tells whether the record is whole; a whole one is
      // then applied.
      size_t digitsAt = n;
      HRESULT parsed = PropertyHandler::ReadProperty(p, n, &owed, &digitsAt, &truncated);
      // HandleProperty parses the record again and frees its own copy, so the one from this trial
      // parse is dropped at once.
      if (SUCCEEDED(parsed)) MemBlockFree(owed.data);
      if (FAILED(parsed) && truncated) {
        if (CanComplete(p, n, digitsAt, owed.size)) {
          job_->pending.assign(p, n);
          *written = size;
          return S_OK;
        }
        hr = parsed;
      } else {
        hr = HandleProperty(p, n, &end, &truncated);
      }
    }
    if (FAILED(hr)) {
      KVPS_LOG(kLogError, "handleProperty() failed.\n");
      *written = 0;
      return hr;
    }
    // An end of 0 would repeat the same record forever, and one past n would make the unsigned n
    // wrap. Either way the rest counts as consumed.
    if (end == 0 || end > n) end = n;
    p += end;
    n -= end;
  }
  if (n > 0) {
    // With held bytes joined in, n can be larger than size, so the caller is told size and not
    // this count.
    DWORD done = 0;
    if (!SplPort().write(job_->printer, const_cast<char *>(p), DWORD(n), &done)) {
      KVPS_LOG(kLogError, "WritePrinter() failed.\n");
      *written = 0;
      return LastErrorResult();
    }
  }
  *written = size;
  return S_OK;
}

HRESULT UmpdRenderingSystem::FinishPending() {
  if (job_->pending.empty()) return S_OK;
  std::string rest;
  // Emptying pending makes a second call do nothing, which matters because both DrvSplEndDoc and
  // DrvSplClose call this.
  rest.swap(job_->pending);
  // The first bytes of a record and nothing after them were PostScript.
  if (IsPrefixOfRecord(rest.data(), rest.size())) {
    DWORD done = 0;
    if (SplPort().write(job_->printer, rest.data(), DWORD(rest.size()), &done)) return S_OK;
    KVPS_LOG(kLogError, "WritePrinter() failed.\n");
    return LastErrorResult();
  }
  KVPS_LOG(kLogError, "property record cut short at the end of the job.\n");
  return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

// ---- job information from the spooler and the printer data ----------------------

namespace {
std::vector<BYTE> Query(BOOL (*get)(HANDLE, DWORD, DWORD, LPBYTE, DWORD, LPDWORD), HANDLE printer, DWORD id,
                        DWORD level) {
  // The first call, with no buffer, only asks for the size. The strings of the returned structure
  // lie in the same buffer, so callers must keep the vector alive while they read them.
  DWORD needed = 0;
  get(printer, id, level, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> buf(needed);
  if (!get(printer, id, level, buf.data(), needed, &needed)) return {};
  return buf;
}
BOOL GetJobLevel(HANDLE p, DWORD id, DWORD level, LPBYTE b, DWORD n, LPDWORD need) {
  return GetJobW(p, id, level, b, n, need);
}
BOOL GetPrinterLevel(HANDLE p, DWORD, DWORD level, LPBYTE b, DWORD n, LPDWORD need) {
  return GetPrinterW(p, level, b, n, need);
}
}  // namespace

// The two queries are independent: when one fails the result is false, but the other still fills
// its items and the job number is set regardless.
bool FillFromSpooler(JobInfoTable *table, HANDLE printer, DWORD jobId) {
  bool ok = true;
  std::vector<BYTE> p5 = Query(GetPrinterLevel, printer, 0, 5);
  if (!p5.empty()) {
    auto *info = reinterpret_cast<PRINTER_INFO_5W *>(p5.data());
    if (info->pPortName) table->SetText(kPortName, info->pPortName);
    if (info->pPrinterName) table->SetText(kPrinterName, info->pPrinterName);
  } else {
    ok = false;
  }
  std::vector<BYTE> j2 = Query(GetJobLevel, printer, jobId, 2);
  if (!j2.empty()) {
    auto *info = reinterpret_cast<JOB_INFO_2W *>(j2.data());
    if (info->pDocument) table->SetText(kDocumentName, info->pDocument);
    if (info->pUserName) table->SetText(kUserName, info->pUserName);
    if (info->pMachineName) {
      LPCWSTR m = info->pMachineName;
      // Turns \\PC7 into PC7; a name without the two backslashes is taken as it is.
      if (m[0] == u'\\' && m[1] == u'\\') m += 2;
      table->SetText(kHostName, m);
    }
  } else {
    ok = false;
  }
  table->Set32(kJobId, jobId);
  return ok;
}

void FillFromPrinterData(JobInfoTable *table, const PdValue &pd, int source, bool keepPresent) {
  WCHAR text[257];
  // Fetches one text through a PdValue getter. The getter is offered 256 characters of the 257,
  // and the last is forced to zero, so the text is terminated whatever the getter wrote. A getter
  // that returns false leaves the item untouched.
  auto put = [&](int id, bool (PdValue::*get)(void *, DWORD) const) {
    if (keepPresent && table->IsPresent(id)) return;
    std::memset(text, 0, sizeof text);
    if ((pd.*get)(text, 256 * sizeof(WCHAR))) {
      text[256] = 0;
      table->SetText(id, text);
    }
  };
  // The rendering side's table always carries the default account record;
  // only one it was given on purpose is kept.
  JobAccountInfo defaults;
  JobAccountInfoDefaults(&defaults);
  const BYTE *had = table->GetBlock(kJobAccount);
  const bool accountGiven = had && std::memcmp(had, &defaults, sizeof defaults) != 0;
  if (pd.HasCapability(0x20000) && !(keepPresent && accountGiven)) {
    JobAccountInfo info;
    pd.GetJobAccountInfo(&info, source);
    // With 0x2 set the popup values replace the stored ones, and 0x20 picks the pair. Flags 0x22
    // fill the charge user and password and blank the user, account and password; 0x2 alone does
    // the opposite. Without 0x2 the record is stored as read.
    if (info.flags & 0x2) {
      if (info.flags & 0x20) {
        info.userId[0] = info.accountId[0] = info.password[0] = 0;
        std::memcpy(info.chargeUserId, info.popupChargeUserId, sizeof info.chargeUserId);
        std::memcpy(info.chargePassword, info.popupChargePassword, sizeof info.chargePassword);
      } else {
        std::memcpy(info.userId, info.popupUserId, sizeof info.userId);
        std::memcpy(info.accountId, info.popupAccountId, sizeof info.accountId);
        std::memcpy(info.password, info.popupPassword, sizeof info.password);
        info.chargeUserId[0] = info.chargePassword[0] = 0;
      }
    }
    table->SetBlock(kJobAccount, &info);
  } else if (!pd.HasCapability(0x20000)) {
    // The capability is tested again above so that an account record kept from the image does not
    // end up here and add owner texts beside it.
    put(kJobOwnerName, &PdValue::GetJobOwnerName);
    put(kJobOwnerPassword, &PdValue::GetJobOwnerPassword);
  }
  put(kSecureUserName, &PdValue::GetSecurePrintUserName);
  put(kSecurePIN, &PdValue::GetSecurePrintPIN);
  if (pd.IsAccountFunctionEnabled(source)) put(kMailAddress, &PdValue::GetMailAddress);
}

}  // namespace kvps

// ---- exports ------------------------------------------------------------------------

using namespace kvps;

namespace {

// Every export except DrvSplStartDoc and DllMain enters through here. It rejects null or a block
// without the signature, and aims the rendering system at this job before any of its methods run.
SplJobContext *CheckJob(HANDLE h) {
  auto *job = static_cast<SplJobContext *>(h);
  if (!job || job->signature != kJobSignature) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  job->rs->Point(job);
  return job;
}

// Also takes a half-built job, as unset pointers are null. The container goes first, while the
// rendering system, the table and the overrides that its Functions were given still exist.
void FreeJob(SplJobContext *job) {
  if (job->container) job->container->Release();
  delete job->jcl;
  delete job->props;
  if (job->rs) job->rs->Release();
  delete job->table;
  job->signature = 0;
  // The job was built by placement new in a MemBlockAlloc block, so its destructor must be called
  // by hand, which frees the strings and overrides, before the block is returned.
  job->~SplJobContext();
  MemBlockFree(job);
}

}  // namespace

extern "C" {

HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD JobId) {
  if (!hPrinter) return nullptr;
  void *mem = MemBlockAlloc(sizeof(SplJobContext), true);
  // The empty parentheses zero the plain fields, which FreeJob relies on when a later step fails.
  SplJobContext *job = mem ? new (mem) SplJobContext() : nullptr;
  bool ok = false;
  if (job) {
    job->signature = kJobSignature;
    job->printer = hPrinter;
    job->jobId = JobId;
    job->rs = new (std::nothrow) UmpdRenderingSystem(job);
    job->table = new (std::nothrow) JobInfoTable();
    if (!job->rs || !job->table) SetLastError(ERROR_OUTOFMEMORY);
    else ok = true;
  } else {
    SetLastError(ERROR_OUTOFMEMORY);
  }
  if (ok) {
    FillFromSpooler(job->table, hPrinter, JobId);
    DWORD needed = 0;
    GetJobW(hPrinter, JobId, 2, nullptr, 0, &needed);
    if (needed) {
      std::vector<BYTE> buf(needed);
      if (GetJobW(hPrinter, JobId, 2, buf.data(), needed, &needed)) {
        auto *info = reinterpret_cast<JOB_INFO_2W *>(buf.data());
        if (info->pDevMode) {
          // The driver's private bytes follow the public part directly, so both are copied as one
          // run: dmSize 220 and dmDriverExtra 2000 give 2220 bytes, cut to the area if larger.
          uint64_t n = uint64_t(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
          if (n > sizeof job->devmode) n = sizeof job->devmode;
          std::memcpy(job->devmode, info->pDevMode, size_t(n));
          job->devmodeBytes = DWORD(n);
        }
      }
    }
    // Loaded before the handlers are made, since they keep to the overrides inside this job. The
    // container itself waits for the first __PublicDM__ record.
    job->overrides.Load(hPrinter);
    job->jcl = new (std::nothrow) SplJclHandler(&job->overrides);
    job->props = new (std::nothrow) PropertyHandler;
    if (!job->jcl || !job->props || FAILED(job->jcl->Initialize(job->rs)) || FAILED(job->props->Initialize(job->rs))) {
      KVPS_LOG(kLogError, "cannot create the SystemFunction, DrvSplStartDoc failed.\n");
      ok = false;
    }
  }
  if (ok) return job;
  KVPS_LOG(kLogError, "error exit.\n");
  if (job) FreeJob(job);
  SplPort().abort(hPrinter);
  // Set last, so that the cleanup and the abort cannot replace the code the caller sees.
  SetLastError(ERROR_PRINT_CANCELLED);
  return nullptr;
}

BOOL WINAPI DrvSplWritePrinter(HANDLE hDriver, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  SplJobContext *job = CheckJob(hDriver);
  if (!job) return FALSE;
  DWORD written = 0;
  HRESULT hr = job->rs->WriteData(pBuf, cbBuf, pcWritten ? pcWritten : &written);
  if (SUCCEEDED(hr)) return TRUE;
  // The job is aborted at the port but not freed; the handle stays valid until DrvSplClose.
  SplPort().abort(job->printer);
  SetLastError(ERROR_PRINT_CANCELLED);
  return FALSE;
}

BOOL WINAPI DrvSplEndDoc(HANDLE hDriver) {
  SplJobContext *job = CheckJob(hDriver);
  if (!job) return FALSE;
  // Held bytes must reach the port before the end-of-document event, or whatever that event writes
  // would come ahead of them.
  if (FAILED(job->rs->FinishPending())) {
    SplPort().abort(job->printer);
    SetLastError(ERROR_PRINT_CANCELLED);
    return FALSE;
  }
  if (job->container) job->container->Dispatch(RF_ENDDOC, nullptr, nullptr);
  return TRUE;
}

void WINAPI DrvSplClose(HANDLE hDriver) {
  SplJobContext *job = CheckJob(hDriver);
  if (!job) return;
  // Has work to do only when DrvSplEndDoc was not called or bytes came after it.
  if (FAILED(job->rs->FinishPending())) SplPort().abort(job->printer);
  if (job->container) {
    job->container->Dispatch(RF_PREENDSTREAM, nullptr, nullptr);
    job->container->Dispatch(RF_ENDSTREAM, nullptr, nullptr);
  }
  FreeJob(job);
}

BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
  // A false result from SplAttach makes the DLL load fail. Thread notifications fall through to
  // TRUE.
  if (reason == DLL_PROCESS_ATTACH) return SplAttach(hinst);
  if (reason == DLL_PROCESS_DETACH) SplDetach();
  return TRUE;
}

}  // extern "C"
