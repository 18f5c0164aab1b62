/*
 * Holds the code behind several built-in functions. PropertyHandler writes a binary value as a
 * one-line PostScript comment with hexadecimal data and parses such a line back, using a bounded
 * cursor for its head. JclHandler takes two output switches from the job's features and carries
 * them through a saved state. DocumentMonitor decides from the private DEVMODE and the printer's
 * data whether it applies to the job.
 */
#include "builtins.h"

#include <cstdio>
#include <cstring>

#include "kvpslog.h"
#include "memblock.h"

namespace kvps {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

int Nibble(char c) {
  // strchr would also find the terminator, so NUL is excluded first. Lower-case digits are not in
  // the table and give -1.
  const char *p = c ? std::strchr(kDigits, c) : nullptr;
  return p ? int(p - kDigits) : -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A cursor over text[0..length): never reads past the end.
struct Cursor {
  const char *text;
  size_t length;
  size_t pos = 0;

  // A space in lit matches any run of blanks, even an empty one; other characters must match
  // exactly. On a mismatch pos stays where matching stopped, which ReadProperty uses to tell
  // cut-off text from wrong text.
  bool Literal(const char *lit) {
    for (; *lit; ++lit) {
      if (*lit == ' ') {
        while (pos < length && IsBlank(text[pos])) ++pos;
        continue;
      }
      if (pos >= length || text[pos] != *lit) return false;
      ++pos;
    }
    return true;
  }
  // Skips blanks, then copies up to a blank, a NUL or the end of the text. out needs max + 1
  // bytes; an empty or longer word fails.
  bool Word(char *out, size_t max) {
    while (pos < length && IsBlank(text[pos])) ++pos;
    size_t n = 0;
    while (pos < length && text[pos] && !IsBlank(text[pos])) {
      if (n == max) return false;
      out[n++] = text[pos++];
    }
    out[n] = 0;
    return n > 0;
  }
  bool Number(uint64_t *out) {
    while (pos < length && IsBlank(text[pos])) ++pos;
    size_t start = pos;
    uint64_t v = 0;
    while (pos < length && text[pos] >= '0' && text[pos] <= '9') {
      v = v * 10 + uint64_t(text[pos++] - '0');
      // Checked after each digit, so v cannot overflow however many digits follow.
      if (v > 0x7FFFFFFF) return false;
    }
    *out = v;
    return pos > start;
  }
};
}  // namespace

// ---- PropertyHandler ----------------------------------------------------------

bool PropertyHandler::IsProperty(const void *buffer, size_t length) {
  constexpr size_t n = sizeof kPropertyPrefix - 1;
  return buffer && length >= n && std::memcmp(buffer, kPropertyPrefix, n) == 0;
}

int PropertyHandler::HexToByte(const char *text) {
  int hi = Nibble(text[0]);
  // The second character is read only if the first is a digit, so a text ending there is not
  // overrun. "4F" gives 4 << 4 | 15 = 79.
  int lo = hi < 0 ? -1 : Nibble(text[1]);
  return lo < 0 ? -1 : hi << 4 | lo;
}

// Writes two digits without a NUL and returns the position behind them, so calls can be chained.
char *PropertyHandler::ByteToHex(char *out, BYTE b) {
  out[0] = kDigits[b >> 4];
  out[1] = kDigits[b & 15];
  return out + 2;
}

HRESULT PropertyHandler::WriteProperty(const char *owner, const char *name, DWORD type, DWORD size,
                                       const void *data) {
  if (type != kPropertyBinary) return E_NOTIMPL;
  if (!rs_ || !owner || !name || (size && !data)) return E_INVALIDARG;
  if (std::strlen(owner) > kPropertyWordMax || std::strlen(name) > kPropertyWordMax) return E_INVALIDARG;
  // Two digits per byte plus 324 for the head, line end and NUL: 10 bytes take 344. The sum is
  // 64-bit so that a large size cannot wrap before the limit is tested.
  uint64_t total = 2 * uint64_t(size) + 324;
  if (total > 0x7FFFFFFF) return E_OUTOFMEMORY;
  auto *line = static_cast<char *>(MemBlockAlloc(size_t(total), false));
  if (!line) return E_OUTOFMEMORY;
  int head = std::snprintf(line, size_t(total) - 1, "%%KVPS PROPERTY owner=%s name=%s type=%s size=%d data=", owner,
                           name, "BINARY", int(size));
  if (head < 0 || uint64_t(head) >= total - 1) {
    MemBlockFree(line);
    return E_FAIL;
  }
  char *p = line + head;
  const BYTE *bytes = static_cast<const BYTE *>(data);
  for (DWORD i = 0; i < size; ++i) p = ByteToHex(p, bytes[i]);
  *p++ = '\r';
  *p++ = '\n';
  *p = 0;
  // The length leaves out the NUL.
  HRESULT hr = rs_->WriteDirect(line, DWORD(p - line));
  MemBlockFree(line);
  return hr;
}

HRESULT PropertyHandler::ReadProperty(const char *text, size_t length, PropertyRecord *out, size_t *end,
                                      bool *truncated) {
  if (truncated) *truncated = false;
  // Unless a later step finds a better position, the caller is told that the whole text was used.
  if (end) *end = length;
  if (!text || !out) return E_INVALIDARG;
  std::memset(out, 0, sizeof *out);
  Cursor c{text, length};
  char type[kPropertyWordMax + 1];
  uint64_t size = 0;
  auto fail = [&]() {
    // Running out of text inside the head means the record goes on elsewhere.
    if (truncated && c.pos >= length) *truncated = true;
    return E_FAIL;
  };
  if (!c.Literal("%KVPS PROPERTY owner=") || !c.Word(out->owner, kPropertyWordMax)) return fail();
  if (!c.Literal(" name=") || !c.Word(out->name, kPropertyWordMax)) return fail();
  if (!c.Literal(" type=") || !c.Word(type, kPropertyWordMax)) return fail();
  if (!c.Literal(" size=") || !c.Number(&size)) return fail();
  if (!c.Literal(" data=")) return fail();
  if (size == 0) return E_OUTOFMEMORY;  // no block of 0 bytes
  // Each byte needs two digits, so size=10 requires 20 more characters. If they are not there,
  // owner, name and size are already filled in and data stays null.
  if (uint64_t(c.pos) + 2 * size > length) {
    // The caller learns where the digits start and how many are owed.
    if (truncated) *truncated = true;
    if (end) *end = c.pos;
    out->size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(size);
    return E_FAIL;
  }
  auto *data = static_cast<BYTE *>(MemBlockAlloc(size_t(size), false));
  if (!data) return E_OUTOFMEMORY;
  for (uint64_t i = 0; i < size; ++i) {
    int b = HexToByte(text + c.pos + 2 * i);
    if (b < 0) {
      // A bad digit drops the partly filled block, so a failed call leaves the caller nothing to
      // free.
      MemBlockFree(data);
      return E_FAIL;
    }
    data[i] = BYTE(b);
  }
  if (end) {
    size_t e = c.pos + size_t(2 * size);
    // Takes CR, LF or both, so end points at the start of the next line.
    if (e < length && text[e] == '\r') ++e;
    if (e < length && text[e] == '\n') ++e;
    *end = e;
  }
  out->type = kPropertyBinary;  // whatever the type word says
  out->size = DWORD(size);
  // The block from MemBlockAlloc now belongs to the record.
  out->data = data;
  return S_OK;
}

// ---- JclHandler -----------------------------------------------------------------

HRESULT JclHandler::Initialize(RenderingSystem *rs) {
  HRESULT hr = RenderingFunction::Initialize(rs);
  if (FAILED(hr)) return hr;
  // Other kinds succeed without reading the features and keep both switches as they were.
  if (kind_ != kRsRendering && kind_ != 2) return S_OK;
  char format[63];
  if (!GetFeatureOption("%OutputFormat", format, sizeof format)) return E_FAIL;
  if (std::strcmp(format, "EPS") == 0 || std::strcmp(format, "Archive") == 0) noHeader_ = true;
  bool after = false;
  if (!GetFeatureBool("%CtrlDAfter", &after)) return E_FAIL;
  // Assigned only after a successful read, so a failure leaves the member alone.
  ctrlDAfter_ = after;
  return S_OK;
}

HRESULT JclHandler::SerializeState() {
  // RestoreState reads these two bytes in the same order, so both must change together.
  BYTE state[2] = {BYTE(ctrlDAfter_ ? 1 : 0), BYTE(noHeader_ ? 1 : 0)};
  return SUCCEEDED(WriteState(state, sizeof state)) ? S_OK : E_FAIL;
}

HRESULT JclHandler::RestoreState(const BYTE *data, DWORD size) {
  // Longer data is accepted and the rest ignored.
  if (!data || size < 2) return E_INVALIDARG;
  ctrlDAfter_ = data[0] != 0;
  noHeader_ = data[1] != 0;
  return S_OK;
}

// ---- DocumentMonitor --------------------------------------------------------------

HRESULT DocumentMonitor::Initialize(RenderingSystem *rs) {
  HRESULT hr = RenderingFunction::Initialize(rs);
  if (FAILED(hr)) return hr;
  const BYTE *priv = GetPrivateDevmode();
  if (!priv) return E_FAIL;
  // A missing private DEVMODE is an error, but an unmet condition from here on gives S_FALSE:
  // HoldingDisabled() must be true, the printer must have capability 0x2, and $UseDocumentMonitor
  // must be on.
  if (!HoldingDisabled()) return S_FALSE;
  PdValue pd = Printer();
  if (!pd.HasCapability(0x2)) return S_FALSE;
  // dm keeps a pointer to pd, so pd must outlive it.
  DmValue dm(&pd, priv);
  uint32_t use = 0;
  if (!dm.Get("$UseDocumentMonitor", kPsFlag, &use, sizeof use, false) || !use) return S_FALSE;
  return S_OK;
}

}  // namespace kvps
