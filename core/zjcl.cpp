// The ZJCL job-control header: comment lines and the model's command records
// with their cut memory and conditions.
//
// Header:  ESC "%-12345X"
//          "@PJL COMMENT DATE=mm/dd/yyyy" LF, "... TIME=hh:mm:ss" LF,
//          "... DNAME=document" LF
//          one line per applying command record, each ended by LF
// In the job-attribute dialect (key 26 bit 0x40000) a command with a
// setting is written as  command '"' argument value '"'.
#include <string.h>

#include <string>

#include "ddm_access.h"
#include "kvlib.h"
#include "win/winbase.h"
#include "win/winnls.h"
#include "zjcl_internal.h"
#include "zjcl_text.h"

namespace zjcl {

// Builds the ZJCL header text in the caller's buffer. zjcl_getZJCLCommandsHead writes the
// universal exit, the comment lines and then the command records in index order. Each record is
// compared with the cut memory in State, tested against its conditions, and then turned into a
// line, or handed to hardCoded when its command starts with '%'. The text goes through Out, and a
// piece that does not fit ends the header with an error. zjcl_bufferSizeHead works out the size to
// allocate beforehand.
bool Out::put(const char *s, size_t n) {
  // The extra byte is for the terminating NUL: a capacity of 10 takes at most 9 characters. The
  // sum is made in 64 bits so that a len near the DWORD limit cannot wrap past the test. A refused
  // piece leaves the earlier text as it was.
  if (static_cast<uint64_t>(len) + n + 1 > cap) return false;
  memcpy(buf + len, s, n);
  len += static_cast<DWORD>(n);
  buf[len] = 0;
  return true;
}

// For a number the cell holds the value itself; for a string it holds the address of the UTF-16
// text, which textOf reads. Check the type before using the cell.
int get(State &st, WORD id, Value &v) {
  v = Value{};
  WORD rc = ddm_GetValue(id, st.args->devmode, st.args->printerData, &v.type, &v.size, &v.cell);
  if (rc == DMA_OK) return 0;
  return rc == DMA_ERR_RANGE ? ZJCL_ERR_UNAVAILABLE : ZJCL_ERR_ACCESS;
}

// The cell is narrowed to the stored type first, so a SHORT keeps its sign. A DWORD above
// 0x7FFFFFFF comes out negative; a caller that needs the full range must cast it back. Strings
// give ZJCL_ERR_TYPE.
int number(State &st, WORD id, LONG &out) {
  Value v;
  int rc = get(st, id, v);
  if (rc) return rc;
  switch (v.type) {
    case DDM_TYPE_SHORT: out = static_cast<SHORT>(v.cell); break;
    case DDM_TYPE_WORD: out = static_cast<WORD>(v.cell); break;
    case DDM_TYPE_BYTE: out = static_cast<BYTE>(v.cell); break;
    case DDM_TYPE_FLAG: case DDM_TYPE_LONG: case DDM_TYPE_DWORD: case DDM_TYPE_FONTMEMBER:
      out = static_cast<LONG>(static_cast<DWORD>(v.cell));
      break;
    default: return ZJCL_ERR_TYPE;
  }
  return 0;
}

LONG numberOr0(State &st, WORD id) {
  LONG v = 0;
  return number(st, id, v) ? 0 : v;
}

std::u16string textOf(const Value &v) { return zjcltext::wideField(reinterpret_cast<const BYTE *>(v.cell), v.size); }

// On an error out is left untouched, so a caller that ignores the result must pass in an empty
// string.
int text(State &st, WORD id, std::u16string &out) {
  Value v;
  int rc = get(st, id, v);
  if (rc) return rc;
  if (v.type != DDM_TYPE_STRING) return ZJCL_ERR_TYPE;
  out = textOf(v);
  return 0;
}

std::string ansi(const std::u16string &w) { return zjcltext::ansi(w); }

std::string clean(std::string s) {
  zjclUtil_SanitizeText(s.data(), s.size());
  return s;
}

}  // namespace zjcl

using namespace zjcl;

namespace {

// Longest key the cut memory keeps; a record with a longer key is still written but is not
// remembered.
constexpr size_t kKeyMax = 127;

std::string narrow(LPCWSTR w) { return w ? ansi(std::u16string(w)) : std::string(); }

int comments(Out &out, const ZJCLHeaderArgs *args) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char line[64];
  snprintf(line, sizeof line, "@PJL COMMENT DATE=%02d/%02d/%04d\n", t.wMonth, t.wDay, t.wYear);
  if (!out.put(line, strlen(line))) return ZJCL_ERR_COPY;
  snprintf(line, sizeof line, "@PJL COMMENT TIME=%02d:%02d:%02d\n", t.wHour, t.wMinute, t.wSecond);
  if (!out.put(line, strlen(line))) return ZJCL_ERR_COPY;
  // The name is only informative: it is cut to the room the header size
  // keeps for it rather than failing the header.
  std::string name = clean(zjcltext::cutAnsi(narrow(args ? args->documentName : nullptr), 220));
  // 19 is the length of the literal before the name. The name itself may be empty, as when args or
  // its document name is null.
  if (!out.put("@PJL COMMENT DNAME=", 19) || !out.put(name) || !out.put("\n", 1)) return ZJCL_ERR_COPY;
  return 0;
}

// ---- conditions -----------------------------------------------------------------

WORD widthOf(WORD type) {
  switch (type) {
    case DDM_TYPE_SHORT: case DDM_TYPE_WORD: return 2;
    case DDM_TYPE_BYTE: return 1;
    default: return 4;
  }
}

// 1 holds, 0 does not, or an error code.
int holds(State &st, const DDD_CONDITION &c) {
  const DDD_ITEM &it = c.item;
  BYTE op = it.compare;
  // Valid operators are 1 to 8 and 10 to 12. Of these 2 is "not equal", 3 to 6 are the orderings,
  // and the others all mean "equal".
  if (op == 0 || op == 9 || op > 12) return ZJCL_ERR_OPERATOR;
  bool eq = op == 1 || op >= 7, ordering = op >= 3 && op <= 6;
  WORD type = it.value.type;
  switch (type) {
    case DDM_TYPE_SHORT: case DDM_TYPE_WORD: case DDM_TYPE_LONG: case DDM_TYPE_FONTMEMBER: case DDM_TYPE_DWORD:
    case DDM_TYPE_BYTE: break;
    case DDM_TYPE_FLAG: case DDM_TYPE_STRING:
      if (ordering) return ZJCL_ERR_ORDERING;
      break;
    default: return ZJCL_ERR_TYPE;
  }
  Value v;
  // The setting is read before the condition's own value is looked at, so an unreadable setting is
  // an error even when the condition has no value.
  int rc = get(st, it.settingId, v);
  if (rc) return rc;
  // The access hands out byte-stored settings as 16-bit words; a condition
  // written for the stored byte still means that setting.
  bool sameType = v.type == type || (type == DDM_TYPE_BYTE && v.type == DDM_TYPE_WORD);
  if (!sameType) return ZJCL_ERR_CONDTYPE;
  if (type != DDM_TYPE_STRING && v.size != widthOf(v.type)) return ZJCL_ERR_SIZE;
  const void *cv = ddd_ValueBytes(&it.value);
  if (!cv || it.value.size == 0) return 0;  // a condition without a value never holds
  int cmp;
  if (type == DDM_TYPE_STRING) {
    std::u16string have = textOf(v), want;
    const BYTE *p = static_cast<const BYTE *>(cv);
    // Read two bytes at a time with memcpy because the value may be unaligned. It ends at a NUL or
    // at the field's end, and an odd last byte is ignored.
    for (WORD i = 0; i + 1 < it.value.size; i += 2) {
      char16_t ch;
      memcpy(&ch, p + i, 2);
      if (!ch) break;
      want += ch;
    }
    // Strings know only equal and different; the ordering operators were turned away above.
    cmp = have == want ? 0 : 1;
  } else {
    if (it.value.size < widthOf(type)) return ZJCL_ERR_SIZE;
    // The full word is compared with a byte condition, not its low byte: a setting of 300 does not
    // match a condition of 44, although 300 & 0xFF is 44.
    long long have = v.type == DDM_TYPE_WORD && type == DDM_TYPE_BYTE ? static_cast<WORD>(v.cell)
                                                                       : ddm_LoadValue(v.type, &v.cell);
    long long want = ddm_LoadValue(type, cv);
    cmp = have < want ? -1 : have > want ? 1 : 0;
  }
  if (eq) return cmp == 0;
  switch (op) {
    case 2: return cmp != 0;
    case 3: return cmp < 0;
    case 4: return cmp <= 0;
    case 5: return cmp > 0;
    // Only operator 6 is left here.
    default: return cmp >= 0;
  }
}

// Groups end at connector 3 or 4; within a group every condition must hold,
// except that a run joined by connector 2 holds when one of it holds.
int applies(State &st, const DDD_CONDLIST &list) {
  // A record without conditions always applies.
  if (list.count == 0) return 1;
  bool groupFailed = false, orHeld = false, orOpen = false, any = false;
  for (WORD i = 0; i < list.count; ++i) {
    const DDD_CONDITION &c = list.conds[i];
    bool endGroup = c.extra == 3 || c.extra == 4, joinNext = c.extra == 2;
    any = true;
    // Once a group has failed, its remaining conditions are not evaluated, so errors in them do
    // not surface either. The loop only looks for the connector that ends the group.
    if (!groupFailed) {
      bool h = true;
      // One held member settles an "or" run. With A(2) B(0) C(3) and A true, B is not read and
      // counts as held, then C alone decides the group.
      if (!orHeld) {
        int rc = holds(st, c);
        if (rc < 0) return rc;
        h = rc == 1;
      }
      if (joinNext) {
        orOpen = true;
        if (h) orHeld = true;
      } else {
        if (!h) groupFailed = true;
        orOpen = orHeld = false;
      }
    }
    if (endGroup) {
      // The groups are alternatives: the first one that holds decides, and later groups are not
      // read.
      if (!groupFailed && !orOpen) return 1;
      groupFailed = orHeld = orOpen = any = false;
    }
  }
  // Handles a last group that has no end connector. If the list stopped right after a closed
  // group, any is false and the result is 0, since that group had failed. A run left open by a
  // final connector 2 needs one held member.
  return any && !groupFailed && (!orOpen || orHeld) ? 1 : 0;
}

// ---- records ------------------------------------------------------------------------

std::u16string str(const DDD_STRING &s) { return s.str ? std::u16string(s.str) : std::u16string(); }

// The key of the cut memory; malformed is set for a job attribute without '='.
std::string keyOf(State &st, const DDD_ZJCL_REC *r, bool &malformed) {
  malformed = false;
  std::u16string cmd = str(r->command), arg = str(r->argument);
  // In the job-attribute dialect many records share one command, so the attribute has to tell them
  // apart. A literal argument "ABC=1 gives the key ABC=, so another value of the same attribute
  // counts as a repeat.
  if (st.jobAttr && r->argument.str) {
    if (r->setting) return ansi(arg);
    if (cmd == u"@PJL SET JOBATTR=") {
      std::u16string a = arg;
      if (!a.empty() && a[0] == u'"') a.erase(0, 1);
      size_t eq = a.find(u'=');
      if (eq == std::u16string::npos) {
        malformed = true;
        return ansi(a);
      }
      return ansi(a.substr(0, eq + 1));
    }
  }
  // Elsewhere the key is the command alone; records that differ only in argument are repeats of
  // each other.
  return ansi(cmd);
}

// The line of a record; an empty result writes nothing.
int commandLine(State &st, const DDD_ZJCL_REC *r, std::string &line) {
  line.clear();
  if (!r->command.str) return ZJCL_ERR_NOCOMMAND;
  std::string cmd = ansi(str(r->command));
  // Setting 0 marks a fixed line, made of command and argument. With a setting, the argument is
  // used only in the job-attribute dialect.
  if (r->setting == 0) {
    if (!r->argument.str) return ZJCL_ERR_NOARGUMENT;
    line = cmd + ansi(str(r->argument));
    return 0;
  }
  std::string value;
  // Call this once per line: for some settings, reading the value also resets it.
  int rc = valueForSetting(st, r->setting, value);
  if (!st.jobAttr) {
    if (rc) return rc;
    if (!value.empty()) line = cmd + value;
    return 0;
  }
  // A job attribute that cannot be made is left out, not an error.
  if (rc || value.empty()) return 0;
  std::string prefix = cmd;
  if (r->argument.str) {
    prefix += "\"" + ansi(str(r->argument));
  } else {
    Value v;
    if (get(st, r->setting, v) == 0 && v.type == DDM_TYPE_STRING) prefix += "\"";
  }
  line = prefix + value + "\"";
  return 0;
}

int records(State &st, Out &out) {
  WORD count = ddd_GetNumOfData(st.main, DDD_ZJCL);
  // Records count from 1. The DWORD index can pass a WORD count of 65535, where a WORD index would
  // wrap and never end the loop.
  for (DWORD index = 1; index <= count; ++index) {
    void *rec = nullptr;
    if (ddd_GetDataByIndexX(FALSE, st.main, st.linked, DDD_ZJCL, index, &rec) != DDD_OK || !rec) return ZJCL_ERR_READ;
    auto *r = static_cast<DDD_ZJCL_REC *>(rec);
    int rc = 0;
    bool malformed = false;
    std::string key = keyOf(st, r, malformed);
    // Cut test: repeats of an applied command, and in form-creation mode
    // everything not marked for it.
    bool cut = false;
    // Neighbouring records with one key act as a list of choices. If the first does not apply, the
    // second is tested; if that applies, the third is cut. A different key in between replaces the
    // memory.
    if (st.haveLast && st.lastApplied && key == st.lastKey) {
      cut = true;
    } else if (st.formCreate && !(r->flag & 1)) {
      // Remembered as applied, so following records with the same key are cut as well, even those
      // marked for form creation.
      st.lastKey = key;
      st.haveLast = st.lastApplied = true;
      cut = true;
    }
    if (!cut) {
      rc = applies(st, r->conditions);
      if (rc >= 0) {
        bool ok = rc == 1;
        rc = 0;
        // A malformed attribute fails the header even if its conditions do not hold, but not if
        // the record was cut.
        if (malformed) {
          rc = ZJCL_ERR_MALFORMED;
        } else if (key.size() > kKeyMax) {
          st.haveLast = st.lastApplied = false;
          st.lastKey.clear();
        } else {
          st.lastKey = key;
          st.haveLast = true;
          // Set before the line is made: a record that applies but yields an empty line still cuts
          // its repeats.
          st.lastApplied = ok;
        }
        if (!rc && ok) {
          if (r->command.str && r->command.str[0] == u'%') {
            rc = hardCoded(st, out);
          } else {
            std::string line;
            rc = commandLine(st, r, line);
            if (!rc && !line.empty() && (!out.put(line) || !out.put("\n", 1))) rc = ZJCL_ERR_COPY;
          }
        }
      }
    }
    // Each record read is released here before an error is returned, so the steps above set rc
    // instead of returning.
    ddd_Free(&rec, DDD_ZJCL);
    if (rc) return rc;
  }
  return 0;
}

bool readCaps(DDDFILE *main, DWORD &caps) {
  // Two words are filled in, and only the first is used as the capability bits.
  DWORD c[2];
  if (!kvLib_GetDDDCapabilities(main, c)) return false;
  caps = c[0];
  return true;
}

}  // namespace

extern "C" {

size_t zjclUtil_SanitizeText(char *text, size_t n) {
  if (!text) return 0;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up are not taken for control characters. Each replacement
    // is one byte for one, so the length stays the same.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) text[i] = ' ';
    else if (c == '"') text[i] = '\'';
  }
  return n;
}

int zjclUtil_WriteUniversalExit(char *buffer, DWORD capacity) {
  Out o{buffer, capacity};
  // Needs a capacity of at least 10: nine characters and the NUL. The returned 9 leaves out the
  // NUL.
  return buffer && o.put("\x1B%-12345X", 9) ? 9 : -1;
}

int zjclUtil_GetCommandDelimiter(char *buffer, DWORD capacity) {
  Out o{buffer, capacity};
  return buffer && o.put("\n", 1) ? 1 : -1;
}

int zjclUtil_WriteStringToBuffer(LPCWSTR text, char *buffer, DWORD capacity) {
  if (!buffer) return -1;
  Out o{buffer, capacity};
  std::string s = clean(narrow(text));
  return o.put(s) ? static_cast<int>(o.len) : -1;
}

int zjclUtil_WriteCommandDirect(LPCSTR command, LPCSTR value, char *buffer, DWORD capacity) {
  if (!buffer || !command) return -1;
  Out o{buffer, capacity};
  // Only the value is cleaned. The command is copied as given, since its quotes and controls may
  // be wanted.
  std::string v = clean(value ? value : "");
  return o.put(command, strlen(command)) && o.put(v) ? static_cast<int>(o.len) : -1;
}

int zjcl_bufferSizeHead(DDDFILE *main, DDDFILE *linked) {
  if (!main) return ZJCL_ERR_NOSIZE;
  BYTE b[4];
  if (ddd_GetPrinterInfo_orderedItem(main, 2, 4, 0, b) != DDD_OK) return ZJCL_ERR_NOSIZE;
  LONG base;
  memcpy(&base, b, 4);
  if (base <= 0) return ZJCL_ERR_NOSIZE;
  DWORD caps = 0;
  if (!readCaps(main, caps)) return ZJCL_ERR_NOSIZE;
  bool ja = (caps & ZJCL_CAP_JOBATTR) != 0;
  // Summed in 64 bits so that a total beyond an int is caught at the end instead of wrapping.
  long long size = static_cast<long long>(base) + 9 + 84 + (ja ? 20 : 0);
  if (caps & ZJCL_CAP_BOOKLET) size += ja ? 41 : 23;
  // 18, 28 and 47 here are also the buffer sizes of the library calls behind these lines. The
  // dialect adds 19: an 18-byte prefix and a closing quote. If those buffers grow, these sums must
  // grow too.
  if (caps & ZJCL_CAP_NUP) size += ja ? 37 : 18;
  if (caps & ZJCL_CAP_HOSTADDRESS) size += ja ? 47 : 28;
  if (caps & ZJCL_CAP_COMPUTERNAME) size += ja ? 66 : 47;
  size += (ja ? 66 : 47) + 178;
  if (kvLib_WhatDevice(main, linked) == 2) {
    WORD n24 = 0, n25 = 0;
    if (ddd_GetPrinterInfo_orderedItem(main, 24, 2, 0, &n24) || ddd_GetPrinterInfo_orderedItem(main, 25, 2, 0, &n25) ||
        n24 == 0 || n25 == 0)
      return ZJCL_ERR_NOSIZE;
    // Both factors are at most 65535, so the product fits easily.
    size += static_cast<long long>(n24) * n25 + (ja ? 40 : 21);
  }
  size += 3 * (13 + 221) + 6 + 5 + 5;
  return size > 0x7FFFFFFF ? ZJCL_ERR_NOSIZE : static_cast<int>(size);
}

int zjcl_getZJCLCommandsHeadComment(DDDFILE *, DDDFILE *, char *buffer, DWORD capacity,
                                    const ZJCLHeaderArgs *args) {
  if (!buffer || capacity == 0) return ZJCL_ERR_COPY;
  buffer[0] = 0;
  Out o{buffer, capacity};
  int rc = comments(o, args);
  return rc ? rc : static_cast<int>(o.len);
}

int zjcl_getZJCLCommandsHead(DDDFILE *main, DDDFILE *linked, ZJCLHeaderArgs *args, char *buffer, DWORD capacity) {
  if (!buffer || capacity == 0) return ZJCL_ERR_COPY;
  // Cleared before the argument checks, so that a failed call leaves an empty string.
  buffer[0] = 0;
  if (!main || !args || !args->devmode || !args->printerData) return ZJCL_ERR_ACCESS;
  // 0 means no booklet placeholder. A real offset cannot be 0 because the universal exit comes
  // first.
  args->bookletOffset = 0;
  State st;
  st.main = main;
  st.linked = linked;
  st.args = args;
  if (!readCaps(main, st.caps)) return ZJCL_ERR_READ;
  st.jobAttr = (st.caps & ZJCL_CAP_JOBATTR) != 0;
  st.formCreate = numberOr0(st, DDMID_FORM_CREATE) == 1;
  Out o{buffer, capacity};
  int rc = o.put("\x1B%-12345X", 9) ? 0 : ZJCL_ERR_COPY;
  if (!rc) rc = comments(o, args);
  if (!rc) rc = records(st, o);
  // Runs on success and on error, before rc is looked at, so the library never outlives the
  // header.
  freeLibrary(st);
  if (rc) {
    // A header that failed halfway is withdrawn whole, together with any placeholder offset that
    // pointed into it.
    buffer[0] = 0;
    args->bookletOffset = 0;
    return rc;
  }
  return static_cast<int>(o.len);
}

}  // extern "C"
