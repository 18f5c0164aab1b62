// Keyword translation between the plug-in's "KV" keywords and the model
// prefix of the printer's PPD file. The prefix keeps the keyword's length,
// so counts and sizes pass through unchanged.
#include <cctype>
#include <cstring>

#include "kvpslog.h"
#include "plugin.h"

namespace kvps {

namespace {
// Size of a translation buffer, terminator included, so a single translated keyword holds at most
// 1023 characters.
constexpr size_t kWork = 1024;
}

// Takes its own reference on the real interface, and the destructor gives it back. With the prefix
// "KV" nothing differs, so translation is switched off and strings pass through uncopied.
CorePS2Proxy::CorePS2Proxy(IPrintCorePS2 *real, const char prefix[2]) : real_(real) {
  real_->AddRef();
  prefix_[0] = prefix[0];
  prefix_[1] = prefix[1];
  translate_ = !(prefix_[0] == 'K' && prefix_[1] == 'V');
}

CorePS2Proxy::~CorePS2Proxy() { real_->Release(); }

// For "C:\ppd\ab12.ppd" the result is "AB". A base name with fewer than two characters before its
// dot leaves the caller's prefix as it was, so the caller must set a default first. A character
// beyond ASCII becomes '?'.
void CorePS2Proxy::PrefixOf(LPCWSTR path, char prefix[2]) {
  // Base name: after the last separator or drive colon, before the extension.
  LPCWSTR base = path;
  for (LPCWSTR p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') base = p + 1;
  char a[2] = {0, 0};
  for (int i = 0; i < 2 && base[i] && base[i] != u'.'; ++i) {
    WCHAR c = base[i];
    a[i] = c < 0x80 ? char(std::toupper(int(c))) : '?';
  }
  if (a[0] && a[1]) {
    prefix[0] = a[0];
    prefix[1] = a[1];
  }
}

STDMETHODIMP CorePS2Proxy::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPrintCorePS2) || IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IPrintCorePS2 *>(this);
    AddRef();
    return S_OK;
  }
  // Other ids are passed to the real object, so an interface obtained this way does no
  // translation.
  return real_->QueryInterface(riid, ppv);
}

// With prefix "AB", "KVFold" becomes "ABFold". Strings without "KV" in front come back as the
// caller's own pointer; others point into work, which must outlive the use of the result and hold
// kWork bytes.
const char *CorePS2Proxy::In(const char *keyword, char *work) {
  if (!translate_ || !keyword || keyword[0] != 'K' || keyword[1] != 'V') return keyword;
  size_t n = strnlen(keyword, kWork - 1);
  std::memcpy(work, keyword, n);
  work[n] = 0;
  work[0] = prefix_[0];
  work[1] = prefix_[1];
  return work;
}

// Walks a list of NUL-terminated strings up to an empty one or the end of the buffer, restoring
// "KV" in place. Any string that starts with the model prefix is changed, values as well as
// keywords.
void CorePS2Proxy::Back(char *multi, DWORD size) {
  if (!translate_ || !multi) return;
  for (DWORD p = 0; p < size && multi[p];) {
    if (p + 1 < size && multi[p] == prefix_[0] && multi[p + 1] == prefix_[1]) {
      multi[p] = 'K';
      multi[p + 1] = 'V';
    }
    size_t n = strnlen(multi + p, size - p);
    // Steps over the string and its NUL. An unterminated last string ends the loop, because
    // strnlen stops at the buffer's end.
    p += DWORD(n) + 1;
  }
}

STDMETHODIMP CorePS2Proxy::DrvWriteSpoolBuf(PDEVOBJ d, PVOID buffer, DWORD size, DWORD *written) {
  return real_->DrvWriteSpoolBuf(d, buffer, size, written);
}

STDMETHODIMP CorePS2Proxy::GetGlobalAttribute(PDEVOBJ d, DWORD flags, PCSTR attribute, PDWORD type, PBYTE out,
                                              DWORD size, PDWORD needed) {
  return real_->GetGlobalAttribute(d, flags, attribute, type, out, size, needed);
}

STDMETHODIMP CorePS2Proxy::GetFeatureAttribute(PDEVOBJ d, DWORD flags, PCSTR feature, PCSTR attribute, PDWORD type,
                                               PBYTE out, DWORD size, PDWORD needed) {
  // The feature is translated but the attribute is not, as it names a property of the feature and
  // not a model keyword.
  char work[kWork];
  return real_->GetFeatureAttribute(d, flags, In(feature, work), attribute, type, out, size, needed);
}

STDMETHODIMP CorePS2Proxy::GetOptionAttribute(PDEVOBJ d, DWORD flags, PCSTR feature, PCSTR option, PCSTR attribute,
                                              PDWORD type, PBYTE out, DWORD size, PDWORD needed) {
  // Feature and option may both be translated for the same call, so they need separate buffers.
  char w1[kWork], w2[kWork];
  return real_->GetOptionAttribute(d, flags, In(feature, w1), In(option, w2), attribute, type, out, size, needed);
}

STDMETHODIMP CorePS2Proxy::GetOptions(PDEVOBJ d, DWORD flags, PCSTR in, DWORD inSize, PSTR out, DWORD outSize,
                                      PDWORD needed) {
  PCSTR request = in;
  char work[kWork];
  if (translate_ && in) {
    // A list that does not fit is refused, since cutting it would lose the empty string that ends
    // it. The copy is needed because the caller's list is const.
    if (inSize > kWork) return E_INVALIDARG;
    std::memcpy(work, in, inSize);
    for (DWORD p = 0; p < inSize && work[p];) {
      if (p + 1 < inSize && work[p] == 'K' && work[p + 1] == 'V') {
        work[p] = prefix_[0];
        work[p + 1] = prefix_[1];
      }
      p += DWORD(strnlen(work + p, inSize - p)) + 1;
    }
    request = work;
  }
  HRESULT hr = real_->GetOptions(d, flags, request, inSize, out, outSize, needed);
  // The output is translated back on success alone; after a failure its contents cannot be relied
  // on.
  if (SUCCEEDED(hr)) Back(out, outSize);
  return hr;
}

STDMETHODIMP CorePS2Proxy::EnumFeatures(PDEVOBJ d, DWORD flags, PSTR out, DWORD size, PDWORD needed) {
  HRESULT hr = real_->EnumFeatures(d, flags, out, size, needed);
  if (SUCCEEDED(hr)) Back(out, size);
  return hr;
}

STDMETHODIMP CorePS2Proxy::EnumOptions(PDEVOBJ d, DWORD flags, PCSTR feature, PSTR out, DWORD size, PDWORD needed) {
  char work[kWork];
  HRESULT hr = real_->EnumOptions(d, flags, In(feature, work), out, size, needed);
  if (SUCCEEDED(hr)) Back(out, size);
  return hr;
}

}  // namespace kvps
