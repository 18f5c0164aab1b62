// The Function container: events run over the Functions in two passes,
// the system Functions (kind 1) first. A Function whose last answer was not
// 0 is never called again until the container is initialised again.
#include <cstring>
#include <string>
#include <vector>

#include "function.h"
#include "kvpslog.h"

namespace kvps {

// The Functions hold an uncounted pointer to the RenderingSystem, so they are deleted first, while
// the container's own reference still keeps it alive.
FunctionContainer::~FunctionContainer() {
  for (int i = 0; i < count_; ++i) delete entries_[i].function;
  if (rs_) rs_->Release();
}

// Both accepted ids get the same IUnknown pointer, and the caller owes one Release for it. A
// refused id clears the out value, so no stale pointer is left behind.
STDMETHODIMP FunctionContainer::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_FunctionContainer)) {
    *ppv = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  KVPS_LOG(kLogWarn, "unsupported interface id.\n");
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// May be called again with another RenderingSystem. The new one is counted before the old one is
// released, and passing the same one again leaves the count alone.
HRESULT FunctionContainer::Initialize(RenderingSystem *rs) {
  if (!rs) return E_INVALIDARG;
  if (rs != rs_) {
    rs->AddRef();
    if (rs_) rs_->Release();
    rs_ = rs;
  }
  for (int i = 0; i < count_; ++i) {
    Entry &e = entries_[i];
    if (!e.function) continue;
    // Until one call has run to the end, each Function gets its full Initialize. After that only
    // Attach is called, which renews the pointers and handles without repeating one-time set-up,
    // and only for Functions whose last result is S_OK.
    if (!initialized_) e.result = e.function->Initialize(rs);
    else if (e.result == S_OK) e.result = e.function->Attach(rs);
    if (FAILED(e.result)) {
      KVPS_LOG(kLogError, "Function[%s] initialization failed.\n", e.name);
      return E_FAIL;
    }
  }
  initialized_ = true;
  return S_OK;
}

// On S_OK the container owns the Function and deletes it in its destructor. On either error it
// stores nothing and the caller still owns the object.
HRESULT FunctionContainer::AddFunction(int kind, RenderingFunction *function) {
  if (!function) return E_INVALIDARG;
  if (count_ >= kMaxFunctions) return E_OUTOFMEMORY;
  Entry &e = entries_[count_++];
  e.kind = kind;
  e.function = function;
  e.result = S_OK;
  const char *name = nullptr;
  // The name is the key that DispatchProperty compares with a record's owner. It is cut to 63
  // characters, and stays empty when the Function gives none.
  e.name[0] = 0;
  if (SUCCEEDED(function->GetName(&name)) && name) {
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.name[sizeof e.name - 1] = 0;
  }
  return S_OK;
}

// Always answers S_OK, since each outcome is kept in its entry for Dispatch to examine. S_FALSE
// also takes a Function out of later passes, though it does not count as a failure.
HRESULT FunctionContainer::Pass(int kind, HRESULT (*step)(RenderingFunction *, const void *), const void *payload) {
  for (int i = 0; i < count_; ++i) {
    Entry &e = entries_[i];
    if (!e.function || e.result != S_OK || e.kind != kind) continue;
    e.result = step(e.function, payload);
  }
  return S_OK;
}

namespace {

using Step = HRESULT (*)(RenderingFunction *, const void *);

HRESULT StepStartDoc(RenderingFunction *f, const void *p) {
  auto *sd = static_cast<const StartDocPayload *>(p);
  return f->OnStartDoc(sd ? sd->docName : nullptr, sd ? sd->jobId : 0);
}
HRESULT StepSerialize(RenderingFunction *f, const void *) { return f->SerializeState(); }
HRESULT StepEndDoc(RenderingFunction *f, const void *) { return f->OnEndDoc(); }
HRESULT StepSysBegin(RenderingFunction *f, const void *) { return f->OnSystemBeginStream(); }
HRESULT StepBegin(RenderingFunction *f, const void *) { return f->OnBeginStream(); }
HRESULT StepEnd(RenderingFunction *f, const void *) { return f->OnEndStream(); }
HRESULT StepSysEnd(RenderingFunction *f, const void *) { return f->OnSystemEndStream(); }
HRESULT StepPostBegin(RenderingFunction *f, const void *) { return f->OnPostBeginStream(); }
HRESULT StepPreEnd(RenderingFunction *f, const void *) { return f->OnPreEndStream(); }
HRESULT StepCommand(RenderingFunction *f, const void *p) {
  return f->Command(p ? *static_cast<const DWORD *>(p) : 0);
}

}  // namespace

// The serialised job sections that only the rendering plug-in writes.
HRESULT FunctionContainer::WriteSections(DWORD event, const void *payload) {
  PDEVMODEW dm = nullptr;
  DWORD avail = 0;
  HRESULT hr = rs_->GetPublicDevmode(&dm, &avail);
  if (FAILED(hr)) return hr;
  // The sizes inside the DEVMODE are capped by the bytes known to be readable. With dmSize 220,
  // dmDriverExtra 1000 and avail 1000, the sum 1220 is cut to 1000.
  uint64_t dmBytes = uint64_t(dm->dmSize) + dm->dmDriverExtra;
  if (dmBytes > avail) dmBytes = avail;
  hr = rs_->WriteProperty("__Serialize__", "__PublicDM__", kPropertyBinary, DWORD(dmBytes), dm);
  if (FAILED(hr)) return hr;
  // The stream section ends here: the DEVMODE and one DWORD, with no job table and no Function
  // state.
  if (event == RF_BEGINSTREAM) {
    DWORD three = 3;
    return rs_->WriteProperty("__Serialize__", "__BeginStream__", kPropertyBinary, sizeof three, &three);
  }
  JobInfoTable *table = nullptr;
  hr = rs_->GetJobInfo(&table);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> image(table->SerializedSize());
  size_t n = table->Serialize(image.data(), image.size());
  if (n == 0) return E_FAIL;
  hr = rs_->WriteProperty("__Serialize__", "__JobInfo__", kPropertyBinary, DWORD(n), image.data());
  if (FAILED(hr)) return hr;
  // SerializeState results are not checked here. A failing Function is marked in its entry, the
  // remaining sections are still written, and the scan at the end of Dispatch reports it.
  Pass(1, StepSerialize, nullptr);
  Pass(0, StepSerialize, nullptr);
  auto *sd = static_cast<const StartDocPayload *>(payload);
  LPCWSTR name = sd && sd->docName ? sd->docName : u"";
  size_t len = 0;
  while (len < 0x7FFF && name[len]) ++len;
  std::u16string copy(name, len);  // always ended by its NUL
  // The size is in bytes and includes the final NUL: "Doc" has length 3 and gives 2 * 3 + 2 = 8. A
  // missing name is written as the NUL alone, 2 bytes.
  return rs_->WriteProperty("__Serialize__", "__StartDoc__", kPropertyBinary, DWORD(2 * len + 2), copy.c_str());
}

HRESULT FunctionContainer::Dispatch(DWORD event, const void *payload, void *) {
  if (!initialized_ || !rs_) return E_FAIL;
  if (event < RF_STARTDOC || event > RF_RESERVED) return S_OK;
  if (event == RF_RESERVED) return E_NOTIMPL;
  const bool rendering = rs_->GetKind() == kRsRendering;
  switch (event) {
    case RF_STARTDOC:
      // The Functions see the start of the document before WriteSections serialises them, so what
      // they set in OnStartDoc is part of the written state.
      Pass(1, StepStartDoc, payload);
      Pass(0, StepStartDoc, payload);
      if (rendering) {
        HRESULT hr = WriteSections(event, payload);
        if (FAILED(hr)) return hr;
      }
      break;
    case RF_ENDDOC:
      Pass(1, StepEndDoc, payload);
      Pass(0, StepEndDoc, payload);
      break;
    case RF_BEGINSTREAM:
      Pass(1, StepSysBegin, payload);
      Pass(1, StepBegin, payload);
      Pass(0, StepBegin, payload);
      if (rendering) {
        HRESULT hr = WriteSections(event, payload);
        if (FAILED(hr)) return hr;
      }
      break;
    // Mirrors the begin order: the system hook of the kind 1 Functions opens the stream before the
    // others and closes it after them.
    case RF_ENDSTREAM:
      Pass(1, StepEnd, payload);
      Pass(0, StepEnd, payload);
      Pass(1, StepSysEnd, payload);
      break;
    case RF_POSTBEGINSTREAM:
      Pass(1, StepPostBegin, payload);
      Pass(0, StepPostBegin, payload);
      break;
    case RF_PREENDSTREAM:
      Pass(1, StepPreEnd, payload);
      Pass(0, StepPreEnd, payload);
      break;
    case RF_COMMAND:
      Pass(1, StepCommand, payload);
      Pass(0, StepCommand, payload);
      break;
  }
  // Covers every entry, not just those called for this event, so one earlier failure makes each
  // later event that gets this far answer E_FAIL.
  for (int i = 0; i < count_; ++i)
    if (FAILED(entries_[i].result)) return E_FAIL;
  return S_OK;
}

// Routes a record to the Functions whose stored name equals owner, whatever their last result.
// With duplicate names the first S_OK ends the search; otherwise the last answer is returned, or
// S_FALSE when no name matches.
HRESULT FunctionContainer::DispatchProperty(const char *owner, const char *name, DWORD type, DWORD size,
                                            const BYTE *data) {
  if (!owner || !name || !data) return E_INVALIDARG;
  if (!initialized_) return E_FAIL;
  HRESULT hr = S_FALSE;
  for (int i = 0; i < count_; ++i) {
    Entry &e = entries_[i];
    if (!e.function || std::strcmp(e.name, owner) != 0) continue;
    hr = e.function->ReceiveProperty(name, data, size);
    if (hr == S_OK) return hr;
  }
  return hr;
}

}  // namespace kvps
