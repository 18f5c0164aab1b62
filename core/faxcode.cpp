// Fax destination lines of the ZJCL header: the code string of one
// destination record of the fax address book.
//
// Code string: a short number "'NN'", or the number (outside-line prefix
// and fax number) followed by groups "{kind text}": 1 relay, 4 confidential
// box, 2 line kind, 3 communication mode, 5 F-code, 6 P-code.
//
// Every text of the record is checked against what its field can hold
// (digits and the dialling signs), so a destination cannot end the line or
// a group and carry commands of its own.
#include <string.h>

#include <string>

#include "encipher.h"
#include "orvu/bytes.h"
#include "win/winnls.h"
#include "zjcl.h"
#include "zjcl_text.h"

using zjcltext::wideField;

namespace {

// Destination record fields (offsets and byte sizes).
constexpr DWORD kRecordSize = 742;
constexpr DWORD kKind = 0, kNumber = 2, kNumberBytes = 258, kLine = 260, kMode = 510, kSpecial = 512, kBox = 514,
                kBoxPass = 516, kBoxPassBytes = 18, kRelayBox = 534, kRelayReport = 536, kRelayList = 538,
                kRelayListBytes = 120, kFCode = 658, kPCode = 700, kSubBytes = 42;
constexpr int kRelayDigitsMax = 80;

// Every character of these texts is ASCII (allOf), so the conversion is exact.
bool toAnsi(const std::u16string &w, std::string &out) {
  out = zjcltext::ansi(w);
  return out.size() == w.size();
}

bool allOf(const std::u16string &s, const char *allowed) {
  for (char16_t c : s)
    if (c >= 0x80 || !strchr(allowed, static_cast<char>(c)) || c == 0) return false;
  return true;
}

constexpr char kDialChars[] = "0123456789*#-";
constexpr char kDigits[] = "0123456789";
constexpr char kCodeChars[] = "0123456789*# ";
// The decoder skips white space, so a stored text is held to the alphabet.
constexpr char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// A secret of the record: plain in form 1; in form 2 scrambled and
// Base64-coded, or as stored when it is stored so. plainLen is what the
// limit counts.
bool secret(const std::u16string &w, WORD form, BOOL enciphered, std::string &out, size_t &plainLen) {
  if (form != FAX_FORM_FAEN) {
    if (!allOf(w, kCodeChars) || !toAnsi(w, out)) return false;
    plainLen = out.size();
    return true;
  }
  if (enciphered) {
    // Stored Base64: decoding it both measures the secret and proves that the
    // text holds nothing but the alphabet.
    std::string b64;
    if (!allOf(w, kBase64Chars) || !toAnsi(w, b64) || b64.empty()) return false;
    int cap = ZSPB64ToBinAndEncryptBuffSize(static_cast<int>(b64.size())) - 1;
    std::string plain(static_cast<size_t>(cap > 0 ? cap : 1), '\0');
    int n = 0;
    if (ZSPB64ToBin(b64.c_str(), static_cast<int>(b64.size()), reinterpret_cast<BYTE *>(plain.data()), &n, cap) !=
        ZSP_OK)
      return false;
    if (n <= 0) return false;
    out = b64;
    plainLen = static_cast<size_t>(n);
    return true;
  }
  std::string plain;
  if (!allOf(w, kCodeChars) || !toAnsi(w, plain) || plain.empty()) return false;
  int cap = ZSPEncryptAndBinToB64BuffSize(static_cast<int>(plain.size()));
  std::string b64(static_cast<size_t>(cap), '\0');
  int n = 0;
  if (ZSPEncryptAndBinToB64(reinterpret_cast<const BYTE *>(plain.data()), static_cast<int>(plain.size()), b64.data(),
                            &n, cap) != ZSP_OK)
    return false;
  b64.resize(static_cast<size_t>(n));
  out = b64;
  plainLen = plain.size();
  return true;
}

// Relay short numbers: items of 1 or 2 digits, written as 4 digits each.
bool relayDigits(const std::u16string &list, std::string &out) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(u',', start);
    std::u16string item = list.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
    bool last = comma == std::u16string::npos;
    if (item.empty() && last) break;  // an empty last item is ignored
    if (item.size() < 1 || item.size() > 2 || !allOf(item, kDigits)) return false;
    out.append(4 - item.size(), '0');
    for (char16_t c : item) out += static_cast<char>(c);
    if (static_cast<int>(out.size()) > kRelayDigitsMax) return false;
    if (last) break;
    start = comma + 1;
  }
  return true;
}

// The code string; -1 in *tooLong when a limit was passed.
bool codeString(WORD form, const BYTE *rec, const FAXSENDERINFO *s, BOOL enciphered, std::string &out,
                bool &tooLong) {
  tooLong = false;
  out.clear();
  std::string a;
  if (le_Get16(rec, kKind) == 1) {
    std::u16string number = wideField(rec + kNumber, kNumberBytes);
    if (number.empty() || !allOf(number, kDigits) || !toAnsi(number, a)) return false;
    out = "'" + a + "'";
    if (static_cast<int>(out.size()) > FAX_CODES_MAIN_MAX) return tooLong = true, false;
    return true;
  }

  WORD line = le_Get16(rec, kLine);
  std::u16string prefix;
  WORD sw = s->switchOther;
  if (line == 2) {
    prefix = wideField(reinterpret_cast<const BYTE *>(s->prefixLine2), sizeof s->prefixLine2);
    sw = s->switchLine2;
  } else if (line == 1) {
    prefix = wideField(reinterpret_cast<const BYTE *>(s->prefixLine1), sizeof s->prefixLine1);
    sw = s->switchLine1;
  }
  int lineCode = sw == 0 ? 2 : 1;
  std::u16string number = wideField(rec + kNumber, kNumberBytes);
  if (number.empty() || !allOf(prefix, kDialChars) || !allOf(number, kDialChars) || !toAnsi(prefix + number, a))
    return false;
  std::string main = a;
  char g[32];

  WORD special = le_Get16(rec, kSpecial);
  size_t hidden = 0;  // enciphered bytes beyond the plain length they count as
  if (special == 2) {
    std::string digits;
    if (!relayDigits(wideField(rec + kRelayList, kRelayListBytes), digits)) return false;
    snprintf(g, sizeof g, "%d%04d%d", 1, le_Get16(rec, kRelayBox), le_Get16(rec, kRelayReport) == 1 ? 1 : 0);
    main += "{" + std::string(g) + digits + "}";
  } else if (special == 1) {
    std::string pass;
    size_t plainLen = 0;
    std::u16string w = wideField(rec + kBoxPass, kBoxPassBytes);
    if (!w.empty() && !secret(w, form, enciphered, pass, plainLen)) return false;
    snprintf(g, sizeof g, "%d%04d", 4, le_Get16(rec, kBox));
    main += "{" + std::string(g) + pass + "}";
    hidden = pass.size() - plainLen;
  }
  snprintf(g, sizeof g, "{%d%d}", 2, lineCode != 2 ? 1 : 0);
  main += g;
  WORD mode = le_Get16(rec, kMode);
  int modeCode = mode == 0 ? 0 : mode == 1 ? 2 : mode == 2 ? 4 : -1;
  if (modeCode < 0) return false;
  snprintf(g, sizeof g, "{%d%d}", 3, modeCode);
  main += g;
  if (static_cast<int>(main.size() - hidden) > FAX_CODES_MAIN_MAX) return tooLong = true, false;

  std::string sub;
  size_t subCount = 0;
  std::u16string f = wideField(rec + kFCode, kSubBytes);
  if (!f.empty()) {
    if (!allOf(f, kCodeChars) || !toAnsi(f, a)) return false;
    sub += "{5" + a + "}";
    subCount += a.size() + 3;
  }
  std::u16string p = wideField(rec + kPCode, kSubBytes);
  if (!p.empty()) {
    std::string code;
    size_t plainLen = 0;
    if (!secret(p, form, enciphered, code, plainLen)) return false;
    sub += "{6" + code + "}";
    subCount += plainLen + 3;
  }
  if (static_cast<int>(subCount) > FAX_CODES_SUB_MAX) return tooLong = true, false;
  out = main + sub;
  return true;
}

}  // namespace

extern "C" int GetFANUString(WORD form, const BYTE *record, const FAXSENDERINFO *sender, DWORD bufferSize,
                             BOOL jobAttr, BOOL enciphered, char *output, int *outLen) {
  if (!record || !sender || !outLen || (form != FAX_FORM_FANU && form != FAX_FORM_FAEN)) return 0;
  static_assert(kRecordSize == 742 && kPCode + kSubBytes == kRecordSize, "destination record is 742 bytes");
  std::string codes;
  bool tooLong = false;
  if (!codeString(form, record, sender, enciphered, codes, tooLong)) {
    *outLen = tooLong ? -1 : 0;
    return 0;
  }
  if (!output) {
    *outLen = static_cast<int>(codes.size());
    return 1;
  }
  std::string line;
  if (jobAttr) line = "@PJL SET JOBATTR=\"";
  line += form == FAX_FORM_FAEN ? "@FAEN=" : "@FANU=";
  line += codes;
  if (jobAttr) line += "\"";
  line += "\r\n";
  if (static_cast<uint64_t>(line.size()) + 1 > bufferSize) {
    *outLen = 0;
    return 0;
  }
  memcpy(output, line.c_str(), line.size() + 1);
  *outLen = static_cast<int>(line.size());
  return 1;
}
