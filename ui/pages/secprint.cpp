// The held-job dialogs (secure, sample, delayed and box print): their edit
// rules follow the model's capabilities; the entries a printer must accept
// are checked before they are stored.
#include <cstdio>
#include <cstring>

#include "ui/fw/uifw.h"
#include "ui/pages/secprint.h"

namespace {

constexpr WORD kEvery = 0xFFFF, kLeaving = 0x35, kValidation = 0x11;

}  // namespace

int uiSec_GetEditRule(int field, DWORD jobType, BOOL dbcs, BOOL cipher, SecEditRule *out) {
  if (!out) return 0;
  *out = SecEditRule{};
  const DWORD names[3] = {9235, 9220, 9221};
  auto nameLists = [&](DWORD dbcsList) {
    memcpy(out->single, names, sizeof names);
    out->dbcs = dbcsList;
  };
  switch (field) {
    case SEC_DOCNAME:
      out->setting = 0x0727;
      if (jobType == 3) {
        *out = {0x0727, 0x0102, 24, {}, 0, 4723, kValidation};
        nameLists(9222);
      } else if (dbcs) {
        *out = {0x0727, 0x0202, 24, {}, 0, 425, kEvery};
        nameLists(9222);
      } else {
        *out = {0x0727, 0x0202, 12, {}, 0, 445, kEvery};
        nameLists(9233);
      }
      return 1;
    case SEC_USERID:
      *out = {0x1409, 0x0302, WORD(dbcs ? 24 : 8), {}, 0, DWORD(dbcs ? 425 : 445), kEvery};
      nameLists(dbcs ? 9222 : 9233);
      return 1;
    case SEC_PASSWORD:
      *out = cipher ? SecEditRule{0x1427, 0x2602, 12, {9219, 0, 0}, 9233, 0, kEvery}
                    : SecEditRule{0x140A, 0x0602, 4, {9219, 0, 0}, 9233, 0, kEvery};
      return 1;
    case SEC_BOXNUMBER: *out = {0x01B3, 0x0102, 3, {9219, 0, 0}, 9233, 4726, kLeaving}; return 1;
    case SEC_BOXPASSWORD:
      *out = cipher ? SecEditRule{0x0742, 0x2302, 20, {9219, 0, 0}, 9233, 737, kLeaving}
                    : SecEditRule{0x01B4, 0x0302, 4, {9219, 0, 0}, 9233, 737, kLeaving};
      return 1;
    case SEC_TIME: *out = {0, 0x0021, 2, {}, 0, 0, kEvery}; return 1;
    default: return 0;
  }
}

int local_StvBoxNumValidation(LPCWSTR text) {
  if (!text || !text[0]) return 0;
  char ansi[16] = {};
  int i = 0;
  for (; text[i]; ++i) {
    // Only digits make a number; longer texts than the field holds are no number either.
    if (i >= 15 || text[i] > 0x7F) return 2;
    ansi[i] = char(text[i]);
  }
  LONG v = 0;
  if (uiComAtoDW(ansi, &v) != 1) return 2;
  return v >= 1 && v <= 500 ? 0 : 1;
}

int local_StvBoxPasswordCheck(LPCWSTR text, BOOL cipher) {
  if (!text || !text[0]) return 0;
  const size_t full = cipher ? 20 : 4;
  return std::char_traits<char16_t>::length(text) < full ? 1 : 0;
}

LONG local_DelayTimeWrap(LONG value, LONG position, LONG minimum, LONG maximum) {
  if (position <= minimum && value == minimum) return maximum;
  if (position >= maximum && value == maximum) return minimum;
  return position;
}

int local_DelayTimePadding(LONG value, LPWSTR out, int cch) {
  if (!out || cch <= 0) return 0;
  char buf[16];
  snprintf(buf, sizeof buf, value >= 0 && value < 10 ? "0%ld" : "%ld", long(value));
  int i = 0;
  for (; buf[i] && i < cch - 1; ++i) out[i] = WCHAR(buf[i]);
  out[i] = 0;
  return 1;
}
