/*
 * Holds the PJL query and turns the printer's raw reply bytes into a DeviceConfig. The caller
 * appends each received chunk to one buffer and passes the whole of it to ParseReplies again, so
 * parsing restarts from the first byte and keeps no state between calls. ParseReplies cuts the
 * buffer into replies by category, Lines splits each body, and Config, Memory and Trays fill a
 * local result. False therefore means either "read more" or "malformed"; the caller's deadline and
 * size cap end the wait.
 */
#include "orvudcpjl.h"

#include <string.h>

namespace orvudc {

// Sent by strlen, so it must contain no NUL. The replies may come in another order, since they are
// matched by category.
const char kRequest[] =
    "\x1B%-12345X@PJL\r\n@PJL INFO CONFIG\r\n@PJL INFO MEMORY\r\n@PJL INFO INTRAYS\r\n\x1B%-12345X";

namespace {

constexpr size_t kMaxTrays = 16;
// In tenths of a millimetre; the later conversion to micrometres peaks at 10,000,000, which fits a
// 32-bit LONG.
constexpr long kMaxDimension = 100000;  // 10 m, far beyond any paper

// A decimal number of at most max; false for anything else.
bool Number(const std::string &s, unsigned long long max, unsigned long long *out) {
  // Nineteen digits stay below 2^64, so the loop cannot overflow before the range test.
  if (s.empty() || s.size() > 19) return false;
  unsigned long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

// Drops blank lines and leading blanks; Trays relies on this when it compares the line count.
std::vector<std::string> Lines(const std::string &body) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < body.size()) {
    size_t lf = body.find('\n', at);
    if (lf == std::string::npos) lf = body.size();
    std::string line = body.substr(at, lf - at);
    at = lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string::npos) continue;
    lines.push_back(line.substr(lead));
  }
  return lines;
}

// Cannot fail: without a DUPLEX line the field keeps its default.
bool Config(const std::vector<std::string> &lines, DeviceConfig *out) {
  for (const std::string &l : lines)
    if (l == "DUPLEX" || l.rfind("DUPLEX ", 0) == 0) out->duplex = true;
  return true;
}

bool Memory(const std::vector<std::string> &lines, DeviceConfig *out) {
  for (const std::string &l : lines) {
    unsigned long long bytes;
    if (l.rfind("TOTAL=", 0) != 0) continue;
    if (!Number(l.substr(6), 1ull << 50, &bytes)) return false;
    // Whole mebibytes, rounded down: 134217728 gives 128. The 2^50 cap keeps the result within a
    // 32-bit long.
    out->memoryMb = long(bytes >> 20);
    return true;
  }
  return false;
}

// "IN TRAYS [n ENUMERATED]", then one line per tray:
// "INTRAYk MEDIATYPE=name FEED=d ACROSS=d DIRECTION=d", k from 1.
bool Trays(const std::vector<std::string> &lines, DeviceConfig *out) {
  if (lines.empty()) return false;
  const std::string &head = lines[0];
  const std::string open = "IN TRAYS [", close = " ENUMERATED]";
  // The length test comes before the subtraction: a bare "IN TRAYS [" would wrap 10 - 12 and make
  // compare throw.
  if (head.rfind(open, 0) != 0 || head.size() < open.size() + close.size() ||
      head.compare(head.size() - close.size(), close.size(), close) != 0)
    return false;
  unsigned long long n;
  // "IN TRAYS [3 ENUMERATED]" yields 3 and needs exactly four lines.
  if (!Number(head.substr(open.size(), head.size() - open.size() - close.size()), kMaxTrays, &n) ||
      lines.size() != n + 1)
    return false;
  out->trays.clear();
  for (size_t k = 1; k <= n; ++k) {
    const std::string &l = lines[k];
    const std::string name = "INTRAY" + std::to_string(k);
    // The space test keeps INTRAY1 from matching INTRAY10.
    if (l.compare(0, name.size(), name) != 0 || (l.size() > name.size() && l[name.size()] != ' ')) return false;
    DeviceTray t;
    size_t at = name.size();
    while (at < l.size()) {
      size_t start = l.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      size_t end = l.find(' ', start);
      if (end == std::string::npos) end = l.size();
      const std::string word = l.substr(start, end - start);
      at = end;
      const size_t eq = word.find('=');
      if (eq == std::string::npos) return false;
      const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
      unsigned long long v = 0;
      if (key == "MEDIATYPE") {
        if (value.empty() || value.size() > 32) return false;
        t.media = value;
      } else if (key == "FEED" || key == "ACROSS" || key == "DIRECTION") {
        if (!Number(value, kMaxDimension, &v)) return false;
        (key == "FEED" ? t.feed : key == "ACROSS" ? t.across : t.direction) = long(v);
      }  // other keys are the printer's own
    }
    out->trays.push_back(t);
  }
  return true;
}

}  // namespace

bool ParseReplies(const char *data, size_t size, DeviceConfig *out) {
  const std::string all(data, size);
  const std::string lead = "@PJL INFO ";
  DeviceConfig c;
  bool config = false, memory = false, trays = false;
  size_t at = 0;
  while ((at = all.find(lead, at)) != std::string::npos) {
    const size_t ff = all.find('\f', at);
    // A form feed ends each reply; one cut off before it waits for a later call.
    if (ff == std::string::npos) break;  // not whole yet
    const size_t lf = all.find('\n', at);
    if (lf == std::string::npos || lf > ff) return false;
    std::string category = all.substr(at + lead.size(), lf - at - lead.size());
    if (!category.empty() && category.back() == '\r') category.pop_back();
    const std::vector<std::string> lines = Lines(all.substr(lf + 1, ff - lf - 1));
    at = ff + 1;
    if (category == "CONFIG") {
      config = Config(lines, &c);
    } else if (category == "MEMORY") {
      // The bad reply stays in the buffer, so later calls fail here too.
      if (!(memory = Memory(lines, &c))) return false;
    } else if (category == "INTRAYS") {
      if (!(trays = Trays(lines, &c))) return false;
    }
  }
  // Until all three replies are in, the caller's struct stays untouched.
  if (!config || !memory || !trays) return false;
  *out = c;
  return true;
}

// Matches case-sensitively. The caller copies the name into a 256-byte buffer unchecked, so added
// names must stay short.
const char *MediaTypeName(const std::string &media) {
  static const struct {
    const char *printer, *query;
  } kNames[] = {{"PLAIN", "stationery"}, {"HEAVY", "heavyWeight"}, {"RECYCLED", "recycled"},
                {"COATED", "coated"},    {"ENVELOPE", "envelope"},  {"POSTCARD", "postcard"}};
  for (const auto &n : kNames)
    if (media == n.printer) return n.query;
  return "Anything";
}

}  // namespace orvudc
