/*
 * Reads and writes a 200-byte private settings block by option keyword. A table maps each keyword
 * to a body offset and storage type, or to a getter and setter for the two options kept partly in
 * flag bits. GetOption and SetOption look up that table, and the printer defaults and the merge go
 * through them. PsDevmodeConvert lifts older layouts one version at a time, and FindPsDevmode
 * locates a block inside a public DEVMODE. DmValue::Get reads an option from a block, or from
 * defaults built on first use, and converts it to the type the caller wants.
 */
#include "psdevmode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvpslog.h"
#include "orvu/bytes.h"
#include "pdvalue.h"

namespace kvps {

namespace {

// Size 200 as a little-endian dword, then signature and version, so one 12-byte compare checks all
// three.
constexpr BYTE kHeader[kPsHeader] = {200, 0, 0, 0, 'Z', 'W', 'N', 'W', '0', '0', '4', '0'};
constexpr size_t kFlagsOff = 20;
// These bits share one dword with the kPsFlag rows of the option table, so a setter must change
// its own bits and keep the others.
constexpr uint32_t kFlagSecure = 0x4, kFlagProof = 0x8, kFlagRotation = 0x20, kFlagDelay = 0x40;
constexpr size_t kRotationModeOff = 166;

// Copies the text only if it fits with its NUL; a short buffer gives false, not a cut text.
// "Normal" needs 7 bytes.
bool PutText(void *out, size_t outSize, const char *text) {
  size_t n = std::strlen(text) + 1;
  if (!out || n > outSize) return false;
  std::memcpy(out, text, n);
  return true;
}

// A text value handed to a setter: it must end within its size.
bool TextArg(const void *value, size_t size, std::string *out) {
  if (!value) return false;
  const char *s = static_cast<const char *>(value);
  // strnlen stops at size, so an unterminated value is not read past its end. "Auto" with size 5
  // gives n = 4 and passes; with size 4 no NUL is found, n equals size and the value is refused.
  size_t n = strnlen(s, size);
  if (n == size) return false;
  out->assign(s, n);
  return true;
}

// Derives the job type from three flag bits. If more than one is set, Secure wins over Proof and
// Proof over Delay; with none set the type is "Normal".
bool GetJobType(const BYTE *body, void *out, size_t outSize) {
  uint32_t f = le_Get32(body + kFlagsOff);
  const char *t = (f & kFlagSecure) ? "Secure" : (f & kFlagProof) ? "Proof" : (f & kFlagDelay) ? "Delay" : "Normal";
  return PutText(out, outSize, t);
}

// Parses the value before touching the body, so an unknown job type leaves the block unchanged.
bool SetJobType(BYTE *body, const void *value, size_t size) {
  std::string v;
  if (!TextArg(value, size, &v)) return false;
  uint32_t bits;
  if (v == "Normal") bits = 0;
  else if (v == "Secure") bits = kFlagSecure;
  else if (v == "Proof") bits = kFlagProof;
  else if (v == "Delay") bits = kFlagDelay;
  else return false;
  uint32_t f = le_Get32(body + kFlagsOff);
  // Clearing the three bits first keeps the job types exclusive while the other flags survive:
  // 0x209 (Proof) set to "Secure" becomes 0x201, then 0x205.
  le_Put32(body + kFlagsOff, (f & ~(kFlagSecure | kFlagProof | kFlagDelay)) | bits);
  return true;
}

// The flag bit decides first: while it is clear the answer is "None", whatever the mode word
// holds. With the bit set, a mode above 2 makes the read fail.
bool GetImageRotation(const BYTE *body, void *out, size_t outSize) {
  if (!(le_Get32(body + kFlagsOff) & kFlagRotation)) return PutText(out, outSize, "None");
  switch (le_Get16(body + kRotationModeOff)) {
    case 0: return PutText(out, outSize, "All");
    case 1: return PutText(out, outSize, "PortOnly");
    case 2: return PutText(out, outSize, "LandOnly");
    default: return false;
  }
}

bool SetImageRotation(BYTE *body, const void *value, size_t size) {
  std::string v;
  if (!TextArg(value, size, &v)) return false;
  uint32_t f = le_Get32(body + kFlagsOff);
  uint16_t mode;
  // Only the flag is cleared; the mode word keeps its old number, which the getter ignores while
  // the flag is off.
  if (v == "None") {
    le_Put32(body + kFlagsOff, f & ~kFlagRotation);
    return true;
  }
  if (v == "All") mode = 0;
  else if (v == "PortOnly") mode = 1;
  else if (v == "LandOnly") mode = 2;
  else {
    KVPS_LOG(kLogError, "Invalid Option Keyword.");
    return false;
  }
  le_Put16(body + kRotationModeOff, mode);
  le_Put32(body + kFlagsOff, f | kFlagRotation);
  return true;
}

using Getter = bool (*)(const BYTE *body, void *out, size_t outSize);
using Setter = bool (*)(BYTE *body, const void *value, size_t size);

// One option. When get or set is present it handles the body alone, and offset, size, options and
// mask are not looked at. Otherwise type selects how the bytes at offset are treated.
struct OptionRow {
  const char *keyword;
  int type;
  int offset;  // body offset, -1 none
  int size;    // 0: by type
  // The body stores a keyword as one byte, its index in this list, so the order of the entries is
  // part of the stored format. In "Portrait", "Landscape" the byte 1 means "Landscape".
  const char *options;  // multi-string, or none
  // Used by kPsFlag rows only: the bit of the dword at offset that belongs to this option.
  uint32_t mask;
  Getter get;
  Setter set;
};

// The extra NUL, together with the literal's own terminator, ends the list with an empty string.
#define KV_LIST(s) s "\0"
const OptionRow kOptions[] = {
    {"$JobType", kPsKeyword, -1, 0, nullptr, 0, GetJobType, SetJobType},
    {"$ImageRotation", kPsKeyword, -1, 0, nullptr, 0, GetImageRotation, SetImageRotation},
    {"$SpecifyDocName", kPsKeyword, 26, 0, KV_LIST("Auto\0Input"), 0, nullptr, nullptr},
    {"$BannerSheet", kPsKeyword, 164, 0, KV_LIST("UsePrinterSetting\0PrintStartPage\0None"), 0, nullptr, nullptr},
    {"$BindMarginLocation", kPsKeyword, 168, 0,
     KV_LIST("None\0TopSef\0LeftSef\0RightSef\0BottomSef\0TopLef\0LeftLef\0RightLef\0BottomLef"), 0, nullptr, nullptr},
    {"$MixSizedOrientation", kPsKeyword, 184, 0, KV_LIST("Portrait\0Landscape"), 0, nullptr, nullptr},
    {"$UseDocumentMonitor", kPsFlag, 20, 0, nullptr, 0x1, nullptr, nullptr},
    {"$StapleNotificationForDocMon", kPsFlag, 20, 0, nullptr, 0x2, nullptr, nullptr},
    {"$IntUserSize", kPsFlag, 20, 0, nullptr, 0x10, nullptr, nullptr},
    {"$DisableFrameNup", kPsFlag, 20, 0, nullptr, 0x200, nullptr, nullptr},
    {"$SaddleMargin", kPsFlag, 20, 0, nullptr, 0x400, nullptr, nullptr},
    {"$MixSizedStapleDocument", kPsFlag, 20, 0, nullptr, 0x800, nullptr, nullptr},
    {"$MixSizedPunchDocument", kPsFlag, 20, 0, nullptr, 0x1000, nullptr, nullptr},
    {"$StartPrintTime", kPsU16, 78, 0, nullptr, 0, nullptr, nullptr},
    {"$IntUserPtWidth", kPsU32, 144, 0, nullptr, 0, nullptr, nullptr},
    {"$IntUserPtHeight", kPsU32, 148, 0, nullptr, 0, nullptr, nullptr},
    {"$BindMarginFrontWidth", kPsU32, 172, 0, nullptr, 0, nullptr, nullptr},
    {"$BindMarginBackWidth", kPsU32, 176, 0, nullptr, 0, nullptr, nullptr},
    {"$SaddleMarginWidth", kPsU32, 180, 0, nullptr, 0, nullptr, nullptr},
    {"$DocumentName", kPsWText, 28, 50, nullptr, 0, nullptr, nullptr},
    {"$IntUserSizeName", kPsWText, 80, 64, nullptr, 0, nullptr, nullptr},
    {"$GraphicsMode", kPsKeyword, 186, 0, KV_LIST("General\0Expert"), 0, nullptr, nullptr},
    {"$ColorBalanceAdjustment", kPsFlag, 20, 0, nullptr, 0x2000, nullptr, nullptr},
    {"$ColorBalanceTarget", kPsKeyword, 186, 0, KV_LIST("Black\0Cyan\0Magenta\0Yellow"), 0, nullptr, nullptr},
    // No storage in this layout: reading or writing them fails.
    {"$ColorDensity", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_BlackLow", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_BlackMiddle", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_BlackHigh", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_CyanLow", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_CyanMiddle", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_CyanHigh", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_MagentaLow", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_MagentaMiddle", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_MagentaHigh", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_YellowLow", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_YellowMiddle", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
    {"$ColorDensity_YellowHigh", kPsKeyword, 186, 0, nullptr, 0, nullptr, nullptr},
};
#undef KV_LIST
static_assert(sizeof(kOptions) / sizeof(kOptions[0]) == 37, "37 options");

// Linear search by exact, case-sensitive keyword, including the leading "$". A null or unknown
// keyword gives nullptr, which GetOption and SetOption turn into false.
const OptionRow *FindRow(const char *keyword) {
  if (!keyword) return nullptr;
  for (const auto &r : kOptions)
    if (std::strcmp(r.keyword, keyword) == 0) return &r;
  return nullptr;
}

// The row's own size wins, which is how the text rows get their byte counts (50 and 64). Keywords
// without a size give 0, which callers treat as not copyable.
size_t StoredSize(const OptionRow &r) {
  if (r.size) return size_t(r.size);
  switch (r.type) {
    case kPsU8:
    case kPsS8:
      return 1;
    case kPsU16:
    case kPsS16:
      return 2;
    case kPsFlag:
    case kPsU32:
    case kPsS32:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

bool PsDevmodeSize(DWORD *out) {
  if (!out) return false;
  *out = kPsDevmodeSize;
  return true;
}

bool PsDevmodeDefaults(BYTE *block) {
  if (!block) return false;
  std::memset(block, 0, kPsDevmodeSize);
  std::memcpy(block, kHeader, kPsHeader);
  BYTE *body = block + kPsHeader;
  le_Put32(body + kFlagsOff, 0x1 | 0x200);  // $UseDocumentMonitor, $DisableFrameNup
  le_Put16(body + 24, 0);
  return true;
}

// Without a PdValue the level counts as 0, which selects "Input".
bool PsDevmodeDefaultsForPrinter(BYTE *block, const PdValue *pd) {
  if (!PsDevmodeDefaults(block)) return false;
  uint16_t level = pd ? pd->GetSupportLevel(2) : 0;
  const char *v = (level >= 2 && level <= 7) ? "Auto" : "Input";
  // The length includes the NUL because SetOption refuses a keyword that does not end within its
  // size.
  return SetOption(block, "$SpecifyDocName", v, std::strlen(v) + 1);
}

bool PsDevmodeIsCurrent(const BYTE *block, size_t avail) {
  // The length test must come before memcmp, so that a short buffer is not read past its end.
  return block && avail >= kPsDevmodeSize && std::memcmp(block, kHeader, kPsHeader) == 0;
}

// Copies an option out in its stored form: keywords as text, flags as a masked dword, numbers and
// UTF-16 texts as raw bytes. The block must be a full 200 bytes, since its length and header are
// not checked here.
bool GetOption(const BYTE *block, const char *keyword, int *outType, void *out, size_t outSize) {
  const OptionRow *r = FindRow(keyword);
  if (!block || !r || !out) return false;
  // Set before the value is read, so a known keyword reports its type even when the read then
  // fails.
  if (outType) *outType = r->type;
  const BYTE *body = block + kPsHeader;
  if (r->get) return r->get(body, out, outSize);
  if (r->offset < 0) return false;
  if (r->type == kPsKeyword) {
    if (!r->options) return false;
    MultiStringList list(r->options);
    // The stored byte comes from the block and may lie outside the list, hence the null check on
    // the result.
    const char *t = list.At(body[r->offset]);
    return t && PutText(out, outSize, t);
  }
  if (r->type == kPsFlag) {
    if (outSize < 4) return false;
    // The result is the masked bit, not 0 or 1: $DisableFrameNup reads as 0x200 when on.
    le_Put32(static_cast<BYTE *>(out), le_Get32(body + r->offset) & r->mask);
    return true;
  }
  size_t n = StoredSize(*r);
  // At least one spare byte is required for the zero written after the value, so a 4-byte number
  // needs a buffer of 5 or more.
  if (n == 0 || n >= outSize) return false;
  auto *o = static_cast<BYTE *>(out);
  std::memcpy(o, body + r->offset, n);
  // Texts stored without their NUL still end inside the caller's buffer.
  o[n] = 0;
  if (n + 1 < outSize) o[n + 1] = 0;
  return true;
}

// The counterpart of GetOption, taking the same stored forms. A refused value leaves the block as
// it was.
bool SetOption(BYTE *block, const char *keyword, const void *value, size_t valueSize) {
  const OptionRow *r = FindRow(keyword);
  if (!block || !r || !value) return false;
  BYTE *body = block + kPsHeader;
  if (r->set) return r->set(body, value, valueSize);
  if (r->offset < 0) return false;
  if (r->type == kPsKeyword) {
    std::string v;
    if (!r->options || !TextArg(value, valueSize, &v)) return false;
    MultiStringList list(r->options);
    int i = list.IndexOf(v.c_str());
    if (i < 0) return false;
    body[r->offset] = BYTE(i);
    return true;
  }
  if (r->type == kPsFlag) {
    if (valueSize < 4) return false;
    uint32_t f = le_Get32(body + r->offset);
    // Any nonzero dword turns the option on, so the masked bit that GetOption returns can be
    // passed straight back.
    le_Put32(body + r->offset, le_Get32(static_cast<const BYTE *>(value)) ? (f | r->mask) : (f & ~r->mask));
    return true;
  }
  size_t n = StoredSize(*r);
  // A text must come in a buffer of the full field size, 50 bytes for $DocumentName, because the
  // whole field is copied, including what follows its NUL.
  if (n == 0 || valueSize < n) return false;
  std::memcpy(body + r->offset, value, n);
  return true;
}

// Carries the settings of in over to out, option by option. Both blocks must have the current
// header. An option that cannot be read from in keeps the value out already had.
bool PsDevmodeMerge(BYTE *out, const BYTE *in, size_t size) {
  if (!out || !in) return false;
  if (!PsDevmodeIsCurrent(out, size) || !PsDevmodeIsCurrent(in, size)) return false;
  for (const auto &r : kOptions) {
    // Zeroed for each row and larger than any stored value, so that the whole buffer can be
    // offered to SetOption as the value size.
    BYTE buf[256] = {0};
    int type = 0;
    if (GetOption(in, r.keyword, &type, buf, sizeof buf)) SetOption(out, r.keyword, buf, sizeof buf);
  }
  BYTE *ob = out + kPsHeader;
  const BYTE *ib = in + kPsHeader;
  // The table does not cover the word at 0, the 16 bytes at 4 and the word at 24, so they are
  // merged by hand. The first two are filled only where out still holds zeros; the last is always
  // taken from in.
  if (le_Get16(ob) == 0) le_Put16(ob, le_Get16(ib));
  static const BYTE kZero16[16] = {0};
  if (std::memcmp(ob + 4, kZero16, 16) == 0) std::memcpy(ob + 4, ib + 4, 16);
  le_Put16(ob + 24, le_Get16(ib + 24));
  return true;
}

namespace {

// The largest body of any version: kPsDevmodeMaxSize less the 12 header bytes.
constexpr size_t kWork = 788;
// Oldest first. The index is the version number used by Step, and each step leads to the next
// entry, so a new version needs a new entry, a new case and a new count.
const char *const kVersions[] = {"0010", "0020", "0030", "0040", "0140"};
constexpr int kVersionCount = 5;

int VersionIndex(const BYTE *v) {
  for (int i = 0; i < kVersionCount; ++i)
    if (std::memcmp(v, kVersions[i], 4) == 0) return i;
  return -1;
}

// Copies a UTF-16 text of at most maxChars from src (unaligned) to dst;
// returns the number of units copied.
size_t CopyWText(BYTE *dst, const BYTE *src, size_t maxChars) {
  // No terminator is written, so the destination must already be zero behind the text.
  size_t n = 0;
  for (; n < maxChars; ++n) {
    uint16_t c = le_Get16(src + 2 * n);
    if (!c) break;
    le_Put16(dst + 2 * n, c);
  }
  return n;
}

// Converts one body from version index from to the next. Both buffers hold kWork bytes. Since b is
// cleared first, a field that the case does not set ends up zero.
void Step(int from, const BYTE *a, BYTE *b) {
  std::memset(b, 0, kWork);
  switch (from) {
    case 0:  // "0010" to "0020"
      le_Put16(b, le_Get16(a));
      CopyWText(b + 2, a + 2, 64);
      le_Put16(b + 130, 0);
      // Two words that each held 1 for on become bits 0x1 and 0x2 of the new flag dword; any other
      // value counts as off.
      le_Put32(b + 132, (le_Get16(a + 132) == 1 ? 0x1u : 0u) | (le_Get16(a + 134) == 1 ? 0x2u : 0u));
      le_Put16(b + 136, le_Get16(a + 786));
      break;
    case 1:  // "0020" to "0030"
      // The part behind byte 504 stays zero, so the name and sizes which the next step reads from
      // 508 on come out empty.
      std::memcpy(b, a, 504);
      break;
    case 2: {  // "0030" to "0040"
      le_Put16(b, le_Get16(a));
      le_Put32(b + 20, le_Get32(a + 132));
      le_Put16(b + 24, le_Get16(a + 136));
      le_Put16(b + 26, le_Get16(a + 138));
      BYTE name[2 * 160] = {0};
      // The old name lies in two pieces of up to 142 and 13 units. They are joined in a 160-unit
      // buffer, and the first 24 units go to the 50-byte field, whose last unit stays zero as the
      // terminator.
      size_t n = CopyWText(name, a + 140, (424 - 140) / 2);
      n += CopyWText(name + 2 * n, a + 424, (450 - 424) / 2);
      std::memcpy(b + 28, name, 2 * (n < 24 ? n : 24));
      le_Put16(b + 78, le_Get16(a + 450));
      // 31 units fill 62 of the field's 64 bytes and leave room for the NUL.
      CopyWText(b + 80, a + 508, 31);
      le_Put32(b + 144, le_Get32(a + 572));
      le_Put32(b + 148, le_Get32(a + 576));
      break;
    }
    case 3:  // "0040" to "0140"
      std::memcpy(b, a, 188);
      break;
  }
}

}  // namespace

// Converts in to the version that out's header names, so out must be initialised before the call.
// Input without the signature is no error: out stays as it is and the result is true.
bool PsDevmodeConvert(BYTE *out, size_t outSize, const BYTE *in, size_t inAvail) {
  if (!out || !in) return false;
  if (inAvail < kPsHeader || std::memcmp(in + 4, "ZWNW", 4) != 0) return true;  // not ours: keep the defaults
  if (outSize < kPsHeader) return false;
  uint32_t inSize = le_Get32(in), outSizeField = le_Get32(out);
  // These bounds protect the copies below: a body of at most 800 - 12 = 788 bytes fits the work
  // buffers, and neither size may exceed its real buffer.
  if (inSize <= kPsHeader || inSize > kPsDevmodeMaxSize || inSize > inAvail) return false;
  if (outSizeField <= kPsHeader || outSizeField > kPsDevmodeMaxSize || outSizeField > outSize) return false;
  // Same size, signature and version: the whole block can be copied as it stands.
  if (inSize == outSizeField && std::memcmp(out + 4, "ZWNW", 4) == 0 && std::memcmp(in + 8, out + 8, 4) == 0) {
    std::memcpy(out, in, inSize);
    return true;
  }
  int cur = VersionIndex(in + 8);
  int target = VersionIndex(out + 8);
  if (cur < 0 || target < 0) return false;
  BYTE a[kWork] = {0}, b[kWork] = {0};
  std::memcpy(a, in + kPsHeader, inSize - kPsHeader);
  for (;;) {
    // Conversion only goes upwards. A target older than the input is never met, so the loop runs
    // to the last version and fails here, with out untouched.
    if (cur + 1 >= kVersionCount) {
      KVPS_LOG(kLogError, "Unknown OEM Private DEVMODE signature.\n");
      return false;
    }
    Step(cur, a, b);
    ++cur;
    // For "0020" to "0040" cur goes from 1 to 2 to 3 and stops after two steps. Only the body is
    // copied, so out keeps the size and version in its own header.
    if (cur == target) {
      std::memcpy(out + kPsHeader, b, outSizeField - kPsHeader);
      return true;
    }
    std::memcpy(a, b, kWork);
  }
}

const BYTE *FindPsDevmode(const DEVMODEW *dm, size_t avail) {
  // dmSize and dmDriverExtra lie before dmFields, so this length is enough to read them both.
  if (!dm || avail < offsetof(DEVMODEW, dmFields)) return nullptr;
  const BYTE *base = reinterpret_cast<const BYTE *>(dm);
  uint64_t pub = le_Get16(base + offsetof(DEVMODEW, dmSize));
  uint64_t extra = le_Get16(base + offsetof(DEVMODEW, dmDriverExtra));
  uint64_t end = pub + extra;
  // The sizes come from the structure itself, so the search is also held to the bytes the caller
  // really has.
  if (end > avail) end = avail;
  // Tries every byte offset, as the block need not be aligned. With dmSize 220 and 500 extra
  // bytes, end is 720 and the last start tried is 520. The result points into dm and lives only as
  // long as it.
  for (uint64_t p = pub; p + kPsDevmodeSize <= end; ++p)
    if (std::memcmp(base + p, kHeader, kPsHeader) == 0) return base + p;
  return nullptr;
}

// ---- DmValue ----------------------------------------------------------------

const BYTE *DmValue::DefaultBlock() {
  // Built once per object, so the printer's support level is not asked again for later reads.
  if (!haveDefault_) {
    PsDevmodeDefaultsForPrinter(default_, pd_);
    haveDefault_ = true;
  }
  return default_;
}

namespace {

// Stops at the first character that is no digit: "12mm" gives 12 and "Auto" gives 0.
long ParseDecimal(const char *s) { return std::strtol(s, nullptr, 10); }

long ParseDecimalW(const BYTE *w, size_t maxUnits) {
  std::string a;
  for (size_t i = 0; i < maxUnits; ++i) {
    uint16_t c = le_Get16(w + 2 * i);
    if (!c) break;
    // A non-ASCII unit becomes '?', which ends the number there.
    a += c < 0x80 ? char(c) : '?';
  }
  return ParseDecimal(a.c_str());
}

// The sign asked for decides the widening: byte 0xFF becomes -1 when signed and 255 when not.
uint64_t ByteVal(const BYTE *raw, bool sign) { return sign ? uint64_t(int64_t(int8_t(raw[0]))) : raw[0]; }
uint64_t WordVal(const BYTE *raw, bool sign) {
  uint16_t w = le_Get16(raw);
  return sign ? uint64_t(int64_t(int16_t(w))) : w;
}

bool PutNumber(void *out, size_t outSize, size_t width, uint64_t v) {
  if (outSize < width) return false;
  // A value too large for width loses its high bytes: 300 written as one byte gives 44.
  std::memcpy(out, &v, width);  // little-endian: the low bytes
  return true;
}

bool PutW(void *out, size_t outSize, const std::u16string &s) {
  if (outSize < 2) return false;
  size_t max = (outSize - 1) / 2;
  size_t n = s.size() < max ? s.size() : max;
  auto *o = static_cast<BYTE *>(out);
  std::memcpy(o, s.data(), n * 2);
  le_Put16(o + 2 * n, 0);
  return true;
}

bool PutA(void *out, size_t outSize, const std::string &s) {
  if (outSize < 1) return false;
  // Unlike PutText this cuts the text to fit: "Secure" in a 5-byte buffer becomes "Secu" and a
  // NUL.
  size_t n = s.size() < outSize - 1 ? s.size() : outSize - 1;
  std::memcpy(out, s.data(), n);
  static_cast<char *>(out)[n] = 0;
  return true;
}

}  // namespace

// Reads the stored value once into raw, derives number and flag forms from it, then writes the
// form named by wanted. The second switch picks the output type, and the tests inside it the
// stored type.
bool DmValue::Get(const char *keyword, int wanted, void *out, size_t outSize, bool useDefault) {
  if (!keyword || !out) return false;
  if (wanted < kPsFlag || wanted > kPsWText) {
    KVPS_LOG(kLogError, "Unsupported dmTypeOut(%d).\n", wanted);
    return false;
  }
  // Without a block of its own the object answers from the defaults, even when useDefault is
  // false.
  const BYTE *block = useDefault || !block_ ? DefaultBlock() : block_;
  BYTE raw[256] = {0};
  int type = 0;
  // Two bytes are held back so that raw ends in a zero UTF-16 unit and can be scanned as text of
  // either width.
  if (!GetOption(block, keyword, &type, raw, sizeof raw - 2)) return false;
  raw[sizeof raw - 2] = raw[sizeof raw - 1] = 0;

  const char *text = reinterpret_cast<const char *>(raw);
  constexpr size_t kWUnits = (sizeof raw - 2) / 2;
  // The raw value as a signed and an unsigned number, where it is one.
  uint64_t u = 0;
  int64_t s = 0;
  bool flag = false;
  switch (type) {
    case kPsFlag: u = le_Get32(raw); s = int64_t(u); flag = u != 0; break;
    case kPsU8: u = raw[0]; s = int64_t(u); break;
    case kPsS8: s = int8_t(raw[0]); u = uint64_t(s); break;
    case kPsU16: u = le_Get16(raw); s = int64_t(u); break;
    case kPsS16: s = int16_t(le_Get16(raw)); u = uint64_t(s); break;
    case kPsU32: u = le_Get32(raw); s = int64_t(u); break;
    case kPsS32: s = int32_t(le_Get32(raw)); u = uint64_t(s); break;
    case kPsKeyword: s = ParseDecimal(text); u = uint64_t(s); break;
    case kPsWText: s = ParseDecimalW(raw, kWUnits); u = uint64_t(s); break;
  }
  // A stored flag arrives as its mask bit, so it is reduced to 0 or 1 for the numeric forms.
  if (type == kPsFlag) u = s = flag ? 1 : 0;

  switch (wanted) {
    case kPsFlag: {
      bool b;
      // Only the exact text "False" is false; other texts, "None" and "0" among them, count as
      // true.
      if (type == kPsKeyword) b = std::strcmp(text, "False") != 0;
      else if (type == kPsWText) {
        static const char16_t kFalse[] = u"False";
        b = std::memcmp(raw, kFalse, sizeof kFalse) != 0;
      } else b = (type == kPsFlag) ? flag : (u & 0xFFFFFFFFu) != 0;
      // Flag to flag passes the mask bit through, so $DisableFrameNup gives 0x200 here but 1 when
      // asked for as kPsU32. Callers should test for nonzero.
      return PutNumber(out, outSize, 4, b ? (type == kPsFlag ? le_Get32(raw) : 1) : 0);
    }
    case kPsU8:
    case kPsS8:
      if (type == kPsFlag) return PutNumber(out, outSize, 1, flag ? 1 : 0);
      if (type == kPsKeyword || type == kPsWText) return PutNumber(out, outSize, 1, u);
      // Wider numbers are cut to their low byte, which comes first in the little-endian raw value.
      return PutNumber(out, outSize, 1, raw[0]);
    case kPsU16:
    case kPsS16: {
      bool sign = wanted == kPsS16;
      if (type == kPsFlag) return PutNumber(out, outSize, 2, flag ? 1 : 0);
      if (type == kPsU8 || type == kPsS8) return PutNumber(out, outSize, 2, ByteVal(raw, sign));
      if (type == kPsKeyword || type == kPsWText) return PutNumber(out, outSize, 2, u);
      return PutNumber(out, outSize, 2, le_Get16(raw));
    }
    case kPsU32:
    case kPsS32: {
      bool sign = wanted == kPsS32;
      if (type == kPsFlag) return PutNumber(out, outSize, 4, flag ? 1 : 0);
      if (type == kPsU16 || type == kPsS16) return PutNumber(out, outSize, 4, WordVal(raw, sign));
      if (type == kPsU32 || type == kPsS32) return PutNumber(out, outSize, 4, le_Get32(raw));
      if (type == kPsKeyword || type == kPsWText) return PutNumber(out, outSize, 4, u);
      // Only the 8-bit types are left at this point.
      return PutNumber(out, outSize, 4, ByteVal(raw, sign));
    }
    case kPsKeyword: {
      char num[32];
      switch (type) {
        case kPsFlag: return PutA(out, outSize, flag ? "True" : "False");
        case kPsKeyword: return PutA(out, outSize, text);
        case kPsU8: case kPsU16: case kPsU32:
          std::snprintf(num, sizeof num, "%u", unsigned(u));
          return PutA(out, outSize, num);
        case kPsS8: case kPsS16: case kPsS32:
          std::snprintf(num, sizeof num, "%d", int(s));
          return PutA(out, outSize, num);
        case kPsWText: {
          std::u16string w(kWUnits, u'\0');
          std::memcpy(w.data(), raw, kWUnits * 2);
          w.resize(std::char_traits<char16_t>::length(w.c_str()));
          // With length -1 the count includes the NUL, which is why the string is cut by one
          // before it is copied out.
          int need = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
          if (need <= 0) return false;
          std::string a(size_t(need), '\0');
          WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, a.data(), need, nullptr, nullptr);
          a.resize(size_t(need - 1));
          return PutA(out, outSize, a);
        }
      }
      return false;
    }
    case kPsWText: {
      char num[32];
      std::string a;
      switch (type) {
        case kPsFlag: a = flag ? "True" : "False"; break;
        case kPsU8: case kPsU16: case kPsU32:
          std::snprintf(num, sizeof num, "%u", unsigned(u));
          a = num;
          break;
        case kPsS8: case kPsS16: case kPsS32:
          std::snprintf(num, sizeof num, "%d", int(s));
          a = num;
          break;
        case kPsWText: {
          std::u16string w(kWUnits, u'\0');
          std::memcpy(w.data(), raw, kWUnits * 2);
          w.resize(std::char_traits<char16_t>::length(w.c_str()));
          return PutW(out, outSize, w);
        }
        case kPsKeyword: {
          int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
          if (need <= 0) return false;
          std::u16string w(size_t(need), u'\0');
          MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), need);
          w.resize(size_t(need - 1));
          return PutW(out, outSize, w);
        }
      }
      // Only "True", "False" and decimal digits get here, so widening char by char is exact; real
      // texts went through the code page above.
      std::u16string w(a.begin(), a.end());
      return PutW(out, outSize, w);
    }
  }
  return false;
}

}  // namespace kvps
