/*
 * Writes the printer commands that surround a PostScript job and decides which hold mode, owner
 * and job name they carry. SplJclHandler builds a fresh JclWriter for each of its two events, lets
 * it fill a buffer and sends that buffer to the rendering system. JclWriter reads the settings
 * through value_, so option overrides win over the job's own settings. headerWritten_ ties the
 * events together: no second header is sent, and no trailer without a header.
 */
#include "jcl.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kvpslog.h"

namespace kvps {

namespace {

// This is the universal exit language sequence; its users append sizeof kUel - 1 bytes to leave
// out the terminating zero.
constexpr char kUel[] = "\x1B%-12345X";

// Converts at most maxUnits characters, so the text need not be terminated within them. Passing
// the counted length also keeps a terminating zero out of the returned string.
std::string ToAnsi(LPCWSTR text, size_t maxUnits) {
  if (!text) return {};
  size_t n = 0;
  while (n < maxUnits && text[n]) ++n;
  if (n == 0) return {};
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, int(n), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(size_t(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, int(n), out.data(), bytes, nullptr, nullptr);
  return out;
}

// A value must stay inside its line and, when quoted, inside its quotes:
// control characters and double quotes are left out.
std::string LineSafe(const char *value) {
  std::string out;
  for (const char *p = value; p && *p; ++p) {
    // As a signed char, a byte from 0x80 up would be negative and be dropped as a control
    // character.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '"') continue;
    out += char(c);
  }
  return out;
}

void Append(ByteBuffer *out, const std::string &s) { out->Append(s.data(), s.size()); }

}  // namespace

JclWriter::JclWriter(const DEVMODEW *dm, DWORD dmAvail, const PdValue *pd, JobInfoTable *table,
                     const OptionOverrides *overrides, HANDLE printer)
    : dm_(dm),
      private_(FindPsDevmode(dm, dmAvail)),
      pd_(pd),
      table_(table),
      printer_(printer),
      dialect_(pd->GetSupportLevel(0)),
      value_(pd, private_, overrides) {
  // The model code is the 16-bit value at byte 12 of the private DEVMODE, copied because the
  // address may be unaligned. It stays 0 without a private DEVMODE; WriteHeader and WriteTrailer
  // then refuse to write.
  DWORD_PTR model = 0;
  if (private_) {
    uint16_t code;
    std::memcpy(&code, private_ + 12, 2);
    model = code;
  }
  LoadOwnerCheckTable(rows_, model);
}

void JclWriter::PjlSet(ByteBuffer *out, const char *name, const char *value, bool quoted) {
  if (dialect_ != 2 && dialect_ != 3) return;
  std::string v = LineSafe(value);
  Append(out, std::string("@PJL SET ") + name + (quoted ? "=\"" + v + "\"" : "=" + v) + "\r\n");
}

// ACPR with PROOF becomes @ACPR=PROOF in dialect 1 and @PJL SET JOBATTR="@ACPR=PROOF" in dialect
// 3. Dialect 2 has no form for it and gets no line.
void JclWriter::AtAttribute(ByteBuffer *out, const char *name, const char *value) {
  std::string v = LineSafe(value);
  if (dialect_ == 1) Append(out, std::string("@") + name + "=" + v + "\r\n");
  else if (dialect_ == 3) Append(out, std::string("@PJL SET JOBATTR=\"@") + name + "=" + v + "\"\r\n");
}

int JclWriter::JobTypeOf() {
  char text[64] = {};
  int type = kJobNormal;
  if (value_.Get("$JobType", kPsKeyword, text, sizeof text)) {
    if (std::strcmp(text, "Secure") == 0) type = kJobSecure;
    else if (std::strcmp(text, "Proof") == 0) type = kJobProof;
    else if (std::strcmp(text, "Delay") == 0) type = kJobDelayed;
  }
  if (type == kJobNormal) return type;
  // From here on a special job falls back to a normal one when a condition is missing: a hard disk
  // for all three types, a user name for secure and proof jobs, and at least two copies for proof
  // jobs.
  if (!HasHardDisk(printer_, *pd_, private_)) return kJobNormal;
  if (type == kJobSecure || type == kJobProof) {
    if (!table_->GetText(kSecureUserName)[0]) return kJobNormal;
    if (type == kJobProof && dm_->dmCopies < 2) return kJobNormal;
  }
  return type;
}

// Takes the current time back to midnight and adds the start time. At 14:30:20, start 0x0F00
// (15:00) gives 1780 seconds, and 0x0900 (09:00) has passed, so a day is added and the result is
// 66580. A start within the current minute stays today and gives 0.
ULONGLONG SecondsUntil(uint16_t start, SYSTEMTIME *when) {
  int hour = start >> 8, minute = start & 0xFF;
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME ft;
  SystemTimeToFileTime(&now, &ft);
  ULONGLONG t = (ULONGLONG(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000000ULL;
  ULONGLONG target = t - (ULONGLONG(now.wHour) * 3600 + now.wMinute * 60 + now.wSecond) + ULONGLONG(hour) * 3600 +
                     ULONGLONG(minute) * 60;
  if (hour * 60 + minute < now.wHour * 60 + now.wMinute) target += 86400;
  if (when) {
    ULONGLONG ticks = target * 10000000ULL;
    // Neither SYSTEMTIME conversion applies a time zone, so local time goes in and local time
    // comes out.
    FILETIME out = {DWORD(ticks), DWORD(ticks >> 32)};
    FileTimeToSystemTime(&out, when);
  }
  return target > t ? target - t : 0;
}

void JclWriter::Body(ByteBuffer *out) {
  int type = JobTypeOf();
  // A normal job gets no attributes at all, not even a user or job name.
  if (type == kJobNormal) return;
  const char *user = table_->GetText(kSecureUserName);
  const char *pin = table_->GetText(kSecurePIN);
  switch (type) {
    case kJobSecure:
      if (dialect_ == 1) {
        AtAttribute(out, "ACPR", "CONFIDENTIAL");
        if (pin[0]) AtAttribute(out, pd_->HasCapability(0x10000) ? "EPWD" : "ACPW", pin);
      } else {
        PjlSet(out, "HOLD", "STORE", false);
        if (pin[0]) {
          PjlSet(out, "HOLDTYPE", "PRIVATE", false);
          PjlSet(out, "HOLDKEY", pin, true);
        }
      }
      break;
    case kJobProof:
      if (dialect_ == 1) AtAttribute(out, "ACPR", "PROOF");
      else PjlSet(out, "HOLD", "PROOF", false);
      break;
    case kJobDelayed: {
      uint32_t start = 0;
      if (value_.Get("$StartPrintTime", kPsU32, &start, sizeof start)) {
        SYSTEMTIME when;
        SecondsUntil(uint16_t(start), &when);
        char text[32];
        std::snprintf(text, sizeof text, "%4d:%02d:%02d:%02d:%02d", when.wYear, when.wMonth, when.wDay, when.wHour,
                      when.wMinute);
        // Only the "@" form exists for the start time, so dialect 2 writes nothing here.
        AtAttribute(out, "PRTM", text);
      }
      break;
    }
  }
  if (type != kJobDelayed && user[0]) {
    if (dialect_ == 1) AtAttribute(out, "ACID", user);
    else PjlSet(out, "USERNAME", user, true);
  }
  // Job name: the DEVMODE's own name when the user asked for it.
  char which[16] = {};
  bool input = value_.Get("$SpecifyDocName", kPsKeyword, which, sizeof which) && std::strcmp(which, "Input") == 0;
  WCHAR name[256] = {};
  table_->GetTextW(input ? kDevmodeDocName : kDocumentName, name, sizeof name);
  name[255] = 0;
  const OwnerCheckRow *row = FindOwnerCheck(rows_, 8);
  // The job name is optional: if there is no row with key 8, or the name fails that row's check,
  // the header simply goes without it.
  if (!row || CheckJobText(name, row->flags, row->minimum, row->maximum) != kTextValid) return;
  std::string ansi = ToAnsi(name, 255);
  if (dialect_ == 1) AtAttribute(out, "ACNA", ansi.c_str());
  else PjlSet(out, "JOBNAME", ansi.c_str(), true);
}

bool JclWriter::WriteHeader(ByteBuffer *out) {
  if (!dm_ || !private_) return false;
  WCHAR docName[128] = {};
  // This must come before Body, which reads kDevmodeDocName back from the table when the user
  // typed a name.
  if (value_.Get("$DocumentName", kPsWText, docName, sizeof docName)) {
    docName[127] = 0;
    table_->SetText(kDevmodeDocName, docName);
  }
  // An unknown dialect is no error: the buffer stays empty, and the caller sends nothing.
  if (dialect_ < 1 || dialect_ > 3) return true;
  out->Append(kUel, sizeof kUel - 1);
  Body(out);
  Append(out, dialect_ == 1 ? "@PL>PostScript\r\n" : "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
  return true;
}

bool JclWriter::WriteTrailer(ByteBuffer *out) {
  if (!dm_ || !private_) return false;
  if (dialect_ < 1 || dialect_ > 3) return true;
  out->Append(kUel, sizeof kUel - 1);
  // The PJL header opens no job, so a PJL trailer has none to end: the
  // language monitor's JOB and EOJ wrap the whole job, and a second EOJ
  // would be unmatched. The exit language alone ends the PostScript.
  if (dialect_ == 1) Append(out, "@EOJO\r\n");
  return true;
}

HRESULT SplJclHandler::OnPostBeginStream() {
  if (noHeader_ || headerWritten_) return S_OK;
  HRESULT hr = Attach(rs_);
  if (FAILED(hr)) return hr;
  PdValue pd = Printer();
  JclWriter w(publicDm_, publicDmAvail_, &pd, jobInfo_, overrides_, printer_);
  ByteBuffer buf(0x8000);
  // The flag is set only after a successful write, so a failed header is not followed by a
  // trailer.
  if (w.WriteHeader(&buf) && buf.Size() > 0 && SUCCEEDED(rs_->WriteDirect(buf.Data(), buf.Size())))
    headerWritten_ = true;
  return S_OK;
}

HRESULT SplJclHandler::OnSystemEndStream() {
  if (noHeader_ || ctrlDAfter_ || !headerWritten_) return S_OK;
  PdValue pd = Printer();
  JclWriter w(publicDm_, publicDmAvail_, &pd, jobInfo_, overrides_, printer_);
  ByteBuffer buf(0x8000);
  if (w.WriteTrailer(&buf) && buf.Size() > 0) rs_->Write(buf.Data(), buf.Size());
  return S_OK;
}

}  // namespace kvps
