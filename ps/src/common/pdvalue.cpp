/*
 * Reads named printer settings through a reader callback and falls back to a built-in table when
 * the printer cannot supply a value. Most typed getters go through Get, which applies that
 * fallback; the job account information and the PS feature switch call Read directly and handle
 * failure themselves. Job account information is a multi-string of key=value entries, parsed over
 * a structure that already holds defaults.
 */
#include "pdvalue.h"

#include <cstring>
#include <string>
#include <string_view>

#include "kvpslog.h"

namespace kvps {

namespace {

struct DefaultRow {
  const char16_t *name;
  DWORD size;
  BYTE bytes[24];
};

// "UnknownUser" in UTF-16 LE with its NUL.
#define KV_UNKNOWN_USER {'U', 0, 'n', 0, 'k', 0, 'n', 0, 'o', 0, 'w', 0, 'n', 0, 'U', 0, 's', 0, 'e', 0, 'r', 0, 0, 0}

// The size column, not the 24-byte array, says how many bytes count, and bytes not listed are
// zero. OEMEnableFunction is thus four 32-bit words of which the first is 2.
constexpr DefaultRow kDefaults[] = {
    {u"OEMLastCheckedPort", 2, {0}},
    {u"OEMPrinterID", 2, {0}},
    {u"OEMSecurePrintUserName", 16, {0}},
    {u"OEMSecurePrintPIN", 16, {0}},
    {u"OEMSpecifyJobOwner", 4, {7, 0, 0, 0}},
    {u"OEMJobOwnerName", 24, KV_UNKNOWN_USER},
    {u"OEMJobOwnerPassword", 2, {0}},
    {u"OEMNetAddress", 2, {0}},
    {u"OEMDisablePSFeatures", 4, {0}},
    {u"OEMSupportCapability", 16, {0}},
    {u"OEMEnableFunction", 16, {2, 0, 0, 0}},
    {u"OEMJobAccountMode", 4, {1, 0, 0, 0}},
    {u"OEMMailAddress", 2, {0}},
    {u"SupportJobOwnerTool", 1, {1}},
};

// A null name becomes an empty view, which matches no row.
std::u16string_view View(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }

}  // namespace

// The result points into the static table and must not be freed. The size is written only when a
// row matches.
const BYTE *PdDefault(LPCWSTR name, DWORD *size) {
  for (const auto &row : kDefaults) {
    if (View(name) == row.name) {
      *size = row.size;
      return row.bytes;
    }
  }
  return nullptr;
}

DWORD PdValue::Read(LPCWSTR name, void *buffer, DWORD size, DWORD *needed) const {
  *needed = 0;
  // Get treats this error like any other failed read and turns to the defaults.
  if (!reader_) return ERROR_INVALID_FUNCTION;
  DWORD type = 0;
  return reader_(printer_, name, &type, static_cast<LPBYTE>(buffer), size, needed);
}

bool PdValue::Get(LPCWSTR name, void *buffer, DWORD size, int source) const {
  if (!name || !buffer) return false;
  if (source == kPdPrinter) {
    std::memset(buffer, 0, size);  // a shorter value must not leave stale bytes
    DWORD needed = 0;
    DWORD rc = Read(name, buffer, size, &needed);
    if (rc == ERROR_SUCCESS) return true;
    // A value that exists but is too long is reported as a failure and not replaced by the
    // default, which would hide the printer's own setting.
    if (rc == ERROR_MORE_DATA) {
      KVPS_LOG(kLogWarn, "Insufficient buffer size more than %u.", needed);
      return false;
    }
    // Anything else falls back to the defaults.
  } else if (source != kPdDefaults) {
    KVPS_LOG(kLogError, "Invalid DataSource type(%d).", source);
    return false;
  }
  DWORD dsize = 0;
  const BYTE *def = PdDefault(name, &dsize);
  // A default is never cut: OEMJobOwnerName needs 24 bytes, so a 16-byte buffer fails.
  if (!def || dsize > size) return false;
  // Cleared again because the failed read may have written to the buffer.
  std::memset(buffer, 0, size);
  std::memcpy(buffer, def, dsize);
  return true;
}

// Since v starts at zero, a value shorter than four bytes is zero-extended. The missing value is
// returned when Get fails, for instance for a name without a default row or a value longer than
// four bytes.
uint32_t PdValue::Read32(LPCWSTR name, int source, uint32_t missing) const {
  uint32_t v = 0;
  return Get(name, &v, sizeof v, source) ? v : missing;
}

// Only the first of the four words is tested, and one matching bit of the mask is enough.
bool PdValue::HasCapability(uint32_t mask) const {
  BYTE caps[16];
  if (!Get(u"OEMSupportCapability", caps, sizeof caps, kPdPrinter)) return false;
  uint32_t first;
  std::memcpy(&first, caps, 4);
  return (first & mask) != 0;
}

bool PdValue::IsFunctionEnabled(uint32_t mask, int slot, int source) const {
  if (slot < 1 || slot > 4) {
    KVPS_LOG(kLogError, "Invalid slot no = %d.", slot);
    return false;
  }
  BYTE fn[16];
  if (!Get(u"OEMEnableFunction", fn, sizeof fn, source)) return false;
  uint32_t word;
  // Slots count from 1, so slot 3 reads bytes 8 to 11.
  std::memcpy(&word, fn + 4 * (slot - 1), 4);
  return (word & mask) != 0;
}

bool PdValue::IsPSFeatureDisabled(int scope) const {
  uint32_t v = 0;
  DWORD needed = 0;
  // Any failure counts as not disabled, and bytes from a partial read are discarded.
  if (Read(u"OEMDisablePSFeatures", &v, sizeof v, &needed) != ERROR_SUCCESS) v = 0;
  // The top bit disables the features for every scope, whereas a value of 1 does so for scope 0
  // only.
  if (int32_t(v) < 0) return true;
  uint32_t mask = scope == 0 ? 0x1u : scope == 1 ? 0x80000000u : 0u;
  return (v & mask) != 0;
}

uint16_t PdValue::GetSupportLevel(int which) const {
  // None of these names has a default row, so a printer without the value gets level 0.
  static const char16_t *const kNames[] = {u"OEMSupportJCL", u"OEMSupportQuillora", u"OEMSupportSecurePrint"};
  if (which < 0 || which > 2) return 0;
  return uint16_t(Read32(kNames[which], kPdPrinter, 0) & 0xFFFF);
}

void JobAccountInfoDefaults(JobAccountInfo *info) {
  std::memset(info, 0, sizeof *info);
  info->flags = 28;
}

namespace {

// Maps a key to a text member of the structure; chars is the member's full length including the
// NUL.
struct AccountField {
  const char16_t *key;
  size_t offset;
  size_t chars;
};

// Offset and length come from the structure itself, so resizing a member needs no change in the
// table. The paste turns the key into a UTF-16 literal.
#define KV_FIELD(k, m) {u##k, offsetof(JobAccountInfo, m), sizeof(JobAccountInfo::m) / sizeof(WCHAR)}
const AccountField kAccountFields[] = {
    KV_FIELD("UserId", userId),
    KV_FIELD("AccountId", accountId),
    KV_FIELD("Password", password),
    KV_FIELD("ChargeUserId", chargeUserId),
    KV_FIELD("ChargePassword", chargePassword),
    KV_FIELD("PopupUserId", popupUserId),
    KV_FIELD("PopupAccountId", popupAccountId),
    KV_FIELD("PopupPassword", popupPassword),
    KV_FIELD("PopupChargeUserId", popupChargeUserId),
    KV_FIELD("PopupChargePassword", popupChargePassword),
};
#undef KV_FIELD

}  // namespace

// Changes only the fields that the data names, so the caller must set defaults first. The entries
// "Flags=5" and "UserId=ann" set these two and leave the rest; a repeated key overwrites the
// earlier one.
void JobAccountInfoApply(JobAccountInfo *info, const BYTE *data, size_t bytes) {
  // The value is read unaligned and bounded by what was really read.
  std::u16string all(bytes / 2, u'\0');
  if (!all.empty()) std::memcpy(all.data(), data, all.size() * 2);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t nul = all.find(u'\0', pos);
    if (nul == std::u16string::npos || nul == pos) break;  // unterminated, or the empty end string
    std::u16string_view s(all.data() + pos, nul - pos);
    pos = nul + 1;
    // Splits at the first equals sign, so a value may contain more of them. Entries without one
    // are skipped.
    size_t eq = s.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    std::u16string_view key = s.substr(0, eq), value = s.substr(eq + 1);
    if (key == u"Flags") {
      uint32_t v = 0;
      for (char16_t c : value) {
        // Parsing stops at the first character that is not a digit: "12x" gives 12, and a value
        // without leading digits gives 0.
        if (c < u'0' || c > u'9') break;
        v = v * 10 + uint32_t(c - u'0');
      }
      info->flags = v;
      continue;
    }
    for (const auto &f : kAccountFields) {
      if (key != f.key) continue;
      auto *field = reinterpret_cast<WCHAR *>(reinterpret_cast<BYTE *>(info) + f.offset);
      // Longer values are cut to leave room for the NUL that the clearing below provides.
      size_t n = value.size() < f.chars - 1 ? value.size() : f.chars - 1;
      std::memset(field, 0, f.chars * sizeof(WCHAR));
      std::memcpy(field, value.data(), n * sizeof(WCHAR));
      break;
    }
  }
}

void PdValue::GetJobAccountInfo(JobAccountInfo *info, int source) const {
  if (!info) return;
  // Defaults go in before anything can fail, so the structure is filled on every later return.
  JobAccountInfoDefaults(info);
  if (source == kPdDefaults) return;
  BYTE buf[2048];
  DWORD needed = 0;
  std::memset(buf, 0, sizeof buf);
  if (Read(u"OEMJobAccountInfo", buf, sizeof buf, &needed) != ERROR_SUCCESS) return;
  // The size reported by the reader is capped at the buffer, so parsing never runs past it.
  JobAccountInfoApply(info, buf, needed < sizeof buf ? needed : sizeof buf);
}

uint16_t PdValue::GetSpecifyJobOwner(int source) const {
  return uint16_t(Read32(u"OEMSpecifyJobOwner", source, 0) & 0xFFFF);
}
// When the printer has no name set, this yields "UnknownUser", provided the buffer holds 24 bytes.
bool PdValue::GetJobOwnerName(void *b, DWORD s) const { return Get(u"OEMJobOwnerName", b, s, kPdPrinter); }
bool PdValue::GetJobOwnerPassword(void *b, DWORD s) const { return Get(u"OEMJobOwnerPassword", b, s, kPdPrinter); }
bool PdValue::GetSecurePrintUserName(void *b, DWORD s) const {
  return Get(u"OEMSecurePrintUserName", b, s, kPdPrinter);
}
bool PdValue::GetSecurePrintPIN(void *b, DWORD s) const { return Get(u"OEMSecurePrintPIN", b, s, kPdPrinter); }
bool PdValue::GetMailAddress(void *b, DWORD s) const { return Get(u"OEMMailAddress", b, s, kPdPrinter); }
uint32_t PdValue::GetJobAccountMode(int source) const { return Read32(u"OEMJobAccountMode", source, 0); }
// With the built-in defaults this is false, since the first word is 2 and bit 0 is clear.
bool PdValue::IsAccountFunctionEnabled(int source) const { return IsFunctionEnabled(1, 1, source); }

}  // namespace kvps
