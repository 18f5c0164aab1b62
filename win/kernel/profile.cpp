// INI profiles with the semantics of the Windows private-profile functions.
//
// A file is read whole into lines; a write changes the lines it means and
// writes every other line back as it was, in the file's own encoding (ANSI,
// UTF-16 LE with a BOM, or UTF-8 with a BOM), to a temporary file that is
// then renamed over the old one, so a crash leaves the old file or the new
// one and never half of either.
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "hostpath.h"
#include "orvu/filestamp.h"
#include "sys.h"
#include "win/hostfile.h"

namespace host {
namespace {

enum class Kind { Other, Pair, Bare };  // Other: blank or comment

using View = std::u16string_view;

// Text of a file's lines: where it stands in its Ini's text, so that a file
// is held in one block however many lines it has.
struct Span {
  size_t at = 0, len = 0;
};

struct Line {
  Span raw;  // written back as it stands
  Kind kind = Kind::Other;
  Span key, value;
};

struct Section {
  Span header;  // raw "[name]" line
  Span name;
  std::vector<Line> lines;
};

enum class Enc { Ansi, Utf16, Utf8 };

struct Ini {
  Enc enc = Enc::Ansi;
  std::u16string text;  // the file as read, then what edits added
  std::vector<Line> preamble;  // lines before the first section
  std::vector<Section> sections;
  // Its lines are those a read of what Encode makes of it finds: no line
  // an edit added reads back as a section's header.
  bool readsBack = true;

  View operator[](Span s) const { return View(text).substr(s.at, s.len); }
  // The span of v, which lies in text.
  Span SpanOf(View v) const { return Span{size_t(v.data() - text.data()), v.size()}; }
  Span Add(View v) {
    Span s{text.size(), v.size()};
    text.append(v);
    return s;
  }
};

std::mutex g_lock;  // one read-modify-write at a time in this process

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

View Trim(View s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Lanes of four UTF-16 units in a word that equal c's, as their top bits.
inline uint64_t LanesOf(uint64_t w, char16_t c) {
  const uint64_t v = w ^ (0x0001000100010001u * c);
  return (v - 0x0001000100010001u) & ~v & 0x8000800080008000u;
}

// The first unit of s from at on that is one of the stops (at most four), or
// s.size(); four units a step, as a file is mostly plain text.
template <size_t N>
size_t FindAny(View s, size_t at, const char16_t (&stops)[N]) {
  static_assert(N <= 4);
  for (uint64_t w; at + 4 <= s.size(); at += 4) {
    std::memcpy(&w, s.data() + at, 8);
    uint64_t hit = 0;
    for (char16_t c : stops) hit |= LanesOf(w, c);
    if (hit) break;
  }
  for (; at < s.size(); ++at)
    for (char16_t c : stops)
      if (s[at] == c) return at;
  return s.size();
}

std::u16string Decode(const std::string &bytes, Enc *enc) {
  const auto *u = reinterpret_cast<const unsigned char *>(bytes.data());
  size_t n = bytes.size();
  if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
    *enc = Enc::Utf16;
    std::u16string w((n - 2) / 2, u'\0');
    for (size_t i = 0; i < w.size(); ++i) w[i] = char16_t(u[2 + 2 * i] | (u[3 + 2 * i] << 8));
    return w;
  }
  if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    *enc = Enc::Utf8;
    return Utf8ToUtf16(bytes.substr(3));
  }
  *enc = Enc::Ansi;
  // No code page gives more units than bytes: one pass into that room.
  std::u16string w(n, u'\0');
  const int got = n && n <= size_t(INT32_MAX) ? MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(n), w.data(), int(n)) : 0;
  if (got <= 0) return AnsiToWide(bytes.data(), n);
  w.resize(size_t(got));
  return w;
}

// The line whose text is at raw in ini's text (no NUL in it: text after one
// is not part of the line).
Line ParseLine(const Ini &ini, Span at) {
  const View raw = ini[at];
  Line l;
  l.raw = at;
  View t = Trim(raw);
  if (t.empty() || t[0] == u';') return l;
  static constexpr char16_t kEq[] = {u'='};
  size_t eq = FindAny(t, 0, kEq);
  if (eq == t.size()) eq = View::npos;
  if (eq == View::npos) {
    l.kind = Kind::Bare;
    l.key = ini.SpanOf(t);
  } else {
    l.kind = Kind::Pair;
    l.key = ini.SpanOf(Trim(t.substr(0, eq)));
    l.value = ini.SpanOf(Trim(t.substr(eq + 1)));
  }
  return l;
}

bool SectionHeader(View raw, View *name) {
  size_t a = 0;
  while (a < raw.size() && IsBlank(raw[a])) ++a;
  if (a >= raw.size() || raw[a] != u'[') return false;
  size_t end = raw.find(u']', a + 1);
  *name = Trim(raw.substr(a + 1, end == View::npos ? View::npos : end - a - 1));
  return true;
}

// A line an edit makes, its text added to ini's.
Line NewLine(Ini &ini, View raw) {
  Line l = ParseLine(ini, ini.Add(raw));
  View name;
  if (SectionHeader(ini[l.raw], &name)) ini.readsBack = false;
  return l;
}

Ini Parse(const std::string &bytes) {
  Ini ini;
  ini.text = Decode(bytes, &ini.enc);
  const View all(ini.text);
  size_t i = 0, n = all.size();
  static constexpr char16_t kEnd[] = {u'\r', u'\n', u'\0'}, kBreak[] = {u'\r', u'\n'};
  while (i < n) {
    // A line ends at its break; text after a NUL is not part of it.
    size_t cut = FindAny(all, i, kEnd), j = cut;
    if (j < n && all[j] == u'\0') j = FindAny(all, j, kBreak);
    const View line = all.substr(i, cut - i);
    if (j < n && all[j] == u'\r' && j + 1 < n && all[j + 1] == u'\n') ++j;
    i = j + 1;
    View name;
    if (SectionHeader(line, &name)) {
      Section &s = ini.sections.emplace_back();
      s.header = ini.SpanOf(line);
      s.name = ini.SpanOf(name);
    } else {
      (ini.sections.empty() ? ini.preamble : ini.sections.back().lines).push_back(ParseLine(ini, ini.SpanOf(line)));
    }
  }
  return ini;
}

// Whether every unit of s is ASCII, four at a time.
bool AllAscii(const std::u16string &s) {
  size_t i = 0;
  for (uint64_t w; i + 4 <= s.size(); i += 4) {
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0xFF80FF80FF80FF80u) return false;
  }
  for (; i < s.size(); ++i)
    if (s[i] >= 0x80) return false;
  return true;
}

// *same: decoding what it gives yields ini's text as written, line for line.
std::string Encode(const Ini &ini, bool *same = nullptr) {
  std::u16string text;
  auto put = [&](Span l) {
    text += ini[l];
    text += u"\r\n";
  };
  for (const Line &l : ini.preamble) put(l.raw);
  for (const Section &s : ini.sections) {
    put(s.header);
    for (const Line &l : s.lines) put(l.raw);
  }
  std::string out;
  switch (ini.enc) {
    case Enc::Utf16:
      out = "\xFF\xFE";
      for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
      }
      break;
    case Enc::Utf8:
      out = "\xEF\xBB\xBF" + Utf16ToUtf8(text.data(), text.size());
      break;
    case Enc::Ansi:
      out = WideToAnsi(text.data(), text.size());
      break;
  }
  // What edits left behind in ini's text (lines replaced, sections
  // removed) stays only while it is small beside what is written.
  if (same) {
    Enc back = ini.enc;
    *same = ini.text.size() <= 2 * text.size() + 4096 &&
            (ini.enc == Enc::Utf16 || AllAscii(text) || (Decode(out, &back) == text && back == ini.enc));
  }
  return out;
}

bool SameName(View a, View b) { return NameEqualNoCase(a.data(), a.size(), b.data(), b.size()); }

template <class I>
auto FindSection(I &ini, View name) -> decltype(&ini.sections[0]) {
  for (auto &s : ini.sections)
    if (SameName(ini[s.name], name)) return &s;
  return nullptr;
}

template <class S>
auto FindKey(const Ini &ini, S &s, View key) -> decltype(&s.lines[0]) {
  for (auto &l : s.lines)
    if (l.kind != Kind::Other && SameName(ini[l.key], key)) return &l;
  return nullptr;
}

// A file name without a folder lives in the Windows directory.
std::u16string ProfilePath(const WCHAR *file) {
  std::u16string f(file);
  if (f.find_first_of(u"\\/:") == std::u16string::npos) return u"C:\\WINDOWS\\" + f;
  return f;
}

// The files read last and what they said. A caller may ask for one value
// at a time, reading the same file again for each. A file whose stamps had
// settled when it was read is taken as it was while its identity is the
// same; one changed too recently for that is read again and parsed again
// only when its bytes differ, so every change, by whoever made it, is seen.
// A write through these functions drops the file's entry.
struct Parsed {
  std::string upath;
  orvu::FileStamp id;
  bool settled = false;
  std::string bytes;  // while not settled: what it was parsed from
  std::shared_ptr<const Ini> ini;
};
constexpr size_t kParsedKept = 16;
constexpr size_t kParsedMaxBytes = 1 << 20;
std::mutex g_parsedLock;
std::vector<Parsed> g_parsed;  // the most recent first

// Called with g_parsedLock held: the entry for upath moved to the front.
Parsed *KeptEntry(const std::string &upath) {
  for (size_t i = 0; i < g_parsed.size(); ++i)
    if (g_parsed[i].upath == upath) {
      std::rotate(g_parsed.begin(), g_parsed.begin() + long(i), g_parsed.begin() + long(i) + 1);
      return &g_parsed.front();
    }
  return nullptr;
}

// The parse kept of a file that had settled, while the file the path
// resolved to (st: its lstat) is as it was; none when there is no such
// parse.
std::shared_ptr<const Ini> KeptSettled(const std::string &upath, const struct stat &st) {
  orvu::FileStamp was;
  std::shared_ptr<const Ini> ini;
  {
    std::lock_guard<std::mutex> l(g_parsedLock);
    Parsed *p = KeptEntry(upath);
    if (!p || !p->settled) return nullptr;
    was = p->id;
    ini = p->ini;
  }
  if (!S_ISREG(st.st_mode) || !(orvu::FileStamp::Of(st) == was)) return nullptr;
  return ini;
}

// Files read under a watch of their paths: while the watch reports nothing,
// the parse kept answers without a look at the files at all (a file written
// a moment ago, which the stamps cannot vouch for, included).
struct Watched {
  std::u16string key;  // the host root, the current folder and the path as asked for
  HostPath where;      // what it was found at
  HPATHWATCH watch = nullptr;
  std::shared_ptr<const Ini> ini;
};
std::vector<Watched> g_watched;  // under g_parsedLock, the most recent first

// Called with g_parsedLock held.
template <class Which>
void DropWatched(Which which) {
  std::erase_if(g_watched, [&](const Watched &w) {
    if (!which(w)) return false;
    HostPathWatchClose(w.watch);
    return true;
  });
}

void ForgetKept(const std::string &upath) {
  std::lock_guard<std::mutex> l(g_parsedLock);
  std::erase_if(g_parsed, [&](const Parsed &p) { return p.upath == upath; });
  // The watch stays until the next read has made its own, so that the
  // marks they share are not taken down and made again.
  for (Watched &w : g_watched)
    if (w.where.upath == upath) w.ini = nullptr;
}

std::shared_ptr<const Ini> ParseKept(const std::string &upath, const orvu::FileStamp &id, bool settled, std::string &&bytes) {
  if (bytes.size() > kParsedMaxBytes) {
    ForgetKept(upath);
    return std::make_shared<const Ini>(Parse(bytes));
  }
  std::lock_guard<std::mutex> l(g_parsedLock);
  Parsed *p = KeptEntry(upath);
  if (!p) {
    if (g_parsed.size() == kParsedKept) g_parsed.pop_back();
    g_parsed.insert(g_parsed.begin(), Parsed{upath, {}, false, {}, nullptr});
    p = &g_parsed.front();
  }
  // The same bytes as last read: the same parse.
  if (!p->ini || p->settled || p->bytes != bytes) {
    p->ini = std::make_shared<const Ini>(Parse(bytes));
    p->bytes = std::move(bytes);
  }
  p->id = id;
  p->settled = settled;
  if (settled) p->bytes = std::string();
  return p->ini;
}

// Reads the file; a missing file is an empty profile. Returns an error only
// for a path that cannot be used at all. found: *where holds what a look
// just found, else it is looked up.
DWORD LoadShared(const WCHAR *file, std::shared_ptr<const Ini> *ini, HostPath *where, bool found = false) {
  if (!found)
    if (DWORD e = PathResolve(ProfilePath(file).c_str(), where)) return e;
  static const auto *empty = new std::shared_ptr<const Ini>(std::make_shared<const Ini>());
  *ini = *empty;
  if (!where->exists) return ERROR_SUCCESS;
  if (S_ISDIR(where->mode)) return ERROR_ACCESS_DENIED;
  const Sys &s = SysGet();
  const long long began = orvu::FileStamp::NowNs();
  if (auto kept = KeptSettled(where->upath, where->st)) {
    *ini = std::move(kept);
    return ERROR_SUCCESS;
  }
  struct stat st;
  int fd = s.open(where->upath.c_str(), O_RDONLY | O_NOFOLLOW, 0);
  if (fd < 0) return SysErrorToWin(errno);
  std::string bytes;
  int err = s.fstat(fd, &st) == 0 ? 0 : errno;
  if (err == 0 && st.st_size > 0) {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    err = SysReadAll(fd, bytes.data(), bytes.size(), 0, &got);
    bytes.resize(got);
  }
  s.close(fd);
  if (err) return SysErrorToWin(err);
  const orvu::FileStamp id = orvu::FileStamp::Of(st);
  // Only a file read whole, as its stamps say, may be taken by them later.
  const bool settled = S_ISREG(st.st_mode) && off_t(bytes.size()) == st.st_size && id.SettledBefore(began);
  *ini = ParseKept(where->upath, id, settled, std::move(bytes));
  return ERROR_SUCCESS;
}

bool SameKey(const std::u16string &a, const std::u16string &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// What the watch of key vouches for, when it still does (found moves to the
// front). Called with g_parsedLock held; *at: the entry's place, also when
// it no longer vouches.
Watched *VouchedLocked(const std::u16string &key, size_t *at) {
  for (size_t i = 0; i < g_watched.size(); ++i) {
    if (!SameKey(g_watched[i].key, key)) continue;
    *at = i;
    if (!g_watched[i].ini || !HostPathWatchUnchanged(g_watched[i].watch)) return nullptr;
    std::rotate(g_watched.begin(), g_watched.begin() + long(i), g_watched.begin() + long(i) + 1);
    *at = 0;
    return &g_watched.front();
  }
  *at = g_watched.size();
  return nullptr;
}

// The key of a file's watch: the stamp of the host root and the current
// folder (a relative path is found from there), then the path, from *path
// on. Built in one buffer kept for the purpose: every caller holds g_lock.
const std::u16string &WatchKey(const WCHAR *file, size_t *path) {
  static std::u16string *key = new std::u16string;
  const uint64_t context = PathContextStamp();
  key->resize(4);
  for (int i = 0; i < 4; ++i) (*key)[size_t(i)] = char16_t(context >> (16 * i));
  *path = key->size();
  if (View(file).find_first_of(u"\\/:") == View::npos) *key += u"C:\\WINDOWS\\";  // as ProfilePath
  *key += file;
  return *key;
}

// LoadShared for a read: the parse kept while the path's watch has seen no
// change; else read under a new watch, made first so that it vouches for
// what the read finds. *exists: whether the file was there. Called with
// g_lock held.
DWORD LoadWatched(const WCHAR *file, std::shared_ptr<const Ini> *ini, bool *exists) {
  size_t at = 0;
  const std::u16string &key = WatchKey(file, &at);
  HPATHWATCH old = nullptr;
  {
    std::lock_guard<std::mutex> l(g_parsedLock);
    size_t place = 0;
    if (const Watched *w = VouchedLocked(key, &place)) {
      *ini = w->ini;
      *exists = w->where.exists;
      return ERROR_SUCCESS;
    }
    if (place < g_watched.size()) {
      old = g_watched[place].watch;
      g_watched.erase(g_watched.begin() + long(place));
    }
  }
  const std::u16string path = key.substr(at);
  HostPath where;
  HPATHWATCH watch = PathWatchFound(path.c_str(), &where);
  HostPathWatchClose(old);  // after the new one: the marks they share stay
  DWORD e = LoadShared(file, ini, &where, watch != nullptr);
  *exists = !e && where.exists;
  if (e || !watch) {
    HostPathWatchClose(watch);
    return e;
  }
  std::lock_guard<std::mutex> l(g_parsedLock);
  DropWatched([&](const Watched &w) { return SameKey(w.key, key); });
  if (g_watched.size() == kParsedKept) {
    HostPathWatchClose(g_watched.back().watch);
    g_watched.pop_back();
  }
  g_watched.insert(g_watched.begin(), Watched{key, std::move(where), watch, *ini});
  return ERROR_SUCCESS;
}

// The same, as a copy to change and write back: what a read just found,
// while its watch vouches for it (*watch: that watch, null otherwise), else
// the file read again (without a watch of its own: the write about to be
// made would end it at once).
DWORD Load(const WCHAR *file, Ini *ini, HostPath *where, HPATHWATCH *watch) {
  *watch = nullptr;
  {
    size_t at = 0;
    const std::u16string &key = WatchKey(file, &at);
    std::lock_guard<std::mutex> l(g_parsedLock);
    if (const Watched *w = VouchedLocked(key, &at)) {
      *ini = *w->ini;
      *where = w->where;
      *watch = w->watch;
      return ERROR_SUCCESS;
    }
  }
  std::shared_ptr<const Ini> shared;
  DWORD e = LoadShared(file, &shared, where);
  if (!e) *ini = *shared;
  return e;
}

std::atomic<uint32_t> g_tempCounter{0};

// Writes ini over the file at where. watch: the watch that vouched for
// what ini was made from, if any; when it saw nothing but this write, what
// was written is kept under it as the file's parse.
DWORD Save(Ini &&ini, const HostPath &where, HPATHWATCH watch) {
  if (!where.parentOk) return ERROR_PATH_NOT_FOUND;
  const Sys &s = SysGet();
  bool same = false;
  std::string data = Encode(ini, &same);
  std::string tmp = where.upath + ".~" + std::to_string(getpid()) + "-" + std::to_string(g_tempCounter++);
  mode_t mode = where.exists ? (where.mode & 07777) : CreateFileMode();
  int fd = s.open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (fd < 0) return SysErrorToWin(errno);
  size_t done = 0;
  int err = SysWriteAll(fd, data.data(), data.size(), -1, &done);
  if (!err && s.fsync(fd) != 0) err = errno;
  struct stat made {};
  if (!err && watch && s.fstat(fd, &made) != 0) watch = nullptr;
  if (s.close(fd) != 0 && !err) err = errno;
  bool vouched = false;
  if (!err) {
    auto replace = [&] { return s.rename(tmp.c_str(), where.upath.c_str()) == 0 ? 0 : errno; };
    if (watch) vouched = PathWatchReplaceFile(watch, tmp, made, where.upath, replace, &err);
    else err = replace();
  }
  ForgetKept(where.upath);
  if (err) {
    s.unlink(tmp.c_str());
    return SysErrorToWin(err);
  }
  if (vouched) {
    // What was written is what the file holds, as a read would find it.
    auto written = std::make_shared<const Ini>(same && ini.readsBack ? std::move(ini) : Parse(data));
    std::lock_guard<std::mutex> l(g_parsedLock);
    for (Watched &w : g_watched)
      if (w.watch == watch) {
        w.ini = std::move(written);
        w.where.exists = true;
        w.where.mode = made.st_mode;
        w.where.st = made;
        break;
      }
  }
  return ERROR_SUCCESS;
}

// What a query yields: one string, or a list of them, pointing into the
// parse it keeps, the caller's arguments or its own text.
struct Answer {
  Answer() = default;
  Answer(const Answer &) = delete;  // items may point into own
  bool list = false;
  std::vector<View> items;  // one item when !list
  std::shared_ptr<const Ini> kept;
  std::u16string own;
};

View Unquote(View v) {
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

void Query(const WCHAR *app, const WCHAR *key, const WCHAR *def, const WCHAR *file, Answer &a) {
  bool exists = false;
  DWORD e = file ? LoadWatched(file, &a.kept, &exists) : ERROR_INVALID_PARAMETER;
  static const Ini kNone;
  const Ini &ini = a.kept ? *a.kept : kNone;
  if (!e && !exists) e = ERROR_FILE_NOT_FOUND;
  const View appName = app ? Trim(app) : View();
  const View keyName = key ? Trim(key) : View();
  if (!app) {
    a.list = true;
    for (const Section &s : ini.sections) a.items.push_back(ini[s.name]);
  } else if (const Section *s = FindSection(ini, appName); s && !key) {
    a.list = true;
    for (const Line &l : s->lines)
      if (l.kind != Kind::Other) a.items.push_back(ini[l.key]);
  } else if (const Line *l = (s && key) ? FindKey(ini, *s, keyName) : nullptr) {
    a.items.push_back(Unquote(ini[l->value]));
  } else {
    // Windows drops the default's trailing blanks.
    View d = def ? View(def) : View();
    while (!d.empty() && d.back() == u' ') d.remove_suffix(1);
    a.items.push_back(d);
  }
  if (e) SetLastError(e);
}

void SectionLines(const WCHAR *app, const WCHAR *file, Answer &a) {
  a.list = true;
  bool exists = false;
  if (!app || !file || LoadWatched(file, &a.kept, &exists)) return;
  const Section *s = FindSection(*a.kept, Trim(app));
  if (!s) return;
  // Each line as "key=value" (or the bare key), one after the other.
  std::vector<size_t> ends;
  for (const Line &l : s->lines) {
    if (l.kind == Kind::Other) continue;
    a.own += (*a.kept)[l.key];
    if (l.kind == Kind::Pair) {
      a.own += u'=';
      a.own += (*a.kept)[l.value];
    }
    ends.push_back(a.own.size());
  }
  size_t from = 0;
  for (size_t end : ends) {
    a.items.push_back(View(a.own).substr(from, end - from));
    from = end;
  }
}

// Copies the first n units of the items, each followed by its NUL when
// nul, into buf.
template <class Ch>
void CopyItems(const std::vector<std::basic_string_view<Ch>> &items, bool nul, Ch *buf, size_t n) {
  for (const auto &s : items) {
    const size_t k = std::min(s.size(), n);
    if (k) std::memcpy(buf, s.data(), k * sizeof(Ch));
    buf += k;
    n -= k;
    if (!nul || n == 0) continue;
    *buf++ = Ch(0);
    if (--n == 0) return;
  }
}

// Copies an answer with Windows' truncation rules: a string cut at nSize-1
// returns nSize-1, a list cut short returns nSize-2 and ends with two NULs.
template <class Ch>
DWORD CopyItemsOut(const std::vector<std::basic_string_view<Ch>> &items, bool list, Ch *buf, DWORD nSize) {
  if (!buf || nSize == 0) return 0;
  size_t total = 0;
  for (const auto &s : items) total += s.size() + (list ? 1 : 0);
  if (!list) {
    size_t n = std::min<size_t>(total, nSize - 1);
    CopyItems(items, false, buf, n);
    buf[n] = 0;
    return DWORD(n);
  }
  // total counts every item with its NUL; the list's own final NUL follows.
  if (total + 1 <= nSize) {
    CopyItems(items, true, buf, total);
    buf[total] = 0;
    if (total == 0 && nSize > 1) buf[1] = 0;
    return DWORD(total);
  }
  if (nSize < 2) {
    buf[0] = 0;
    return 0;
  }
  CopyItems(items, true, buf, nSize - 2);
  buf[nSize - 2] = 0;
  buf[nSize - 1] = 0;
  return nSize - 2;
}

DWORD CopyAnswer(const Answer &a, WCHAR *buf, DWORD nSize) { return CopyItemsOut(a.items, a.list, buf, nSize); }

DWORD CopyAnswer(const Answer &a, char *buf, DWORD nSize) {
  if (!buf || nSize == 0) return 0;
  std::vector<std::string> ansi;
  ansi.reserve(a.items.size());
  for (View s : a.items) ansi.push_back(WideToAnsi(s.data(), s.size()));
  std::vector<std::string_view> items(ansi.begin(), ansi.end());
  return CopyItemsOut(items, a.list, buf, nSize);
}

bool HasLineBreak(const WCHAR *s) {
  for (; s && *s; ++s)
    if (*s == u'\r' || *s == u'\n') return true;
  return false;
}

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// A section name that would read back as something else: a line break
// ends the header, a ']' closes it early.
bool BadSectionName(const std::u16string &app) {
  return HasLineBreak(app.c_str()) || app.find(u']') != std::u16string::npos;
}

// The section named name, added at the end of the file when it has none.
Section &SectionFor(Ini &ini, const std::u16string &name) {
  if (Section *s = FindSection(ini, name)) return *s;
  Section &ns = ini.sections.emplace_back();
  ns.header = ini.Add(u"[" + name + u"]");
  ns.name = Span{ns.header.at + 1, name.size()};
  return ns;
}

// One change to a file under the lock: edit answers whether it changed
// anything, and only a changed file is written back.
template <class Edit>
BOOL EditFile(LPCWSTR file, Edit edit) {
  std::lock_guard<std::mutex> l(g_lock);
  Ini ini;
  HostPath where;
  HPATHWATCH watch = nullptr;
  DWORD e = Load(file, &ini, &where, &watch);
  if (e) return Fail(e);
  if (!edit(ini)) return TRUE;
  e = Save(std::move(ini), where, watch);
  if (e) return Fail(e);
  return TRUE;
}

UINT ParseInt(View v, INT def) {
  if (v.empty()) return UINT(def);
  size_t i = 0;
  bool neg = false;
  if (v[i] == u'-' || v[i] == u'+') neg = v[i++] == u'-';
  uint32_t r = 0;
  if (i + 1 < v.size() && v[i] == u'0' && (v[i + 1] == u'x' || v[i + 1] == u'X')) {
    for (i += 2; i < v.size(); ++i) {
      char16_t c = v[i];
      int d = (c >= u'0' && c <= u'9') ? c - u'0'
              : (c >= u'a' && c <= u'f') ? c - u'a' + 10
              : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                          : -1;
      if (d < 0) break;
      r = r * 16 + uint32_t(d);
    }
  } else {
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) r = r * 10 + uint32_t(v[i] - u'0');
  }
  return neg ? 0u - r : r;
}

}  // namespace
}  // namespace host

using namespace host;

namespace {

std::u16string W(const char *s) { return AnsiToWide(s); }
const WCHAR *P(const char *s, const std::u16string &w) { return s ? w.c_str() : nullptr; }

}  // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                      LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  std::lock_guard<std::mutex> l(g_lock);
  Answer ans;
  Query(lpAppName, lpKeyName, lpDefault, lpFileName, ans);
  return CopyAnswer(ans, lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName) {
  std::u16string a = W(lpAppName), k = W(lpKeyName), d = W(lpDefault), f = W(lpFileName);
  std::lock_guard<std::mutex> l(g_lock);
  Answer ans;
  Query(P(lpAppName, a), P(lpKeyName, k), P(lpDefault, d), P(lpFileName, f), ans);
  return CopyAnswer(ans, lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return UINT(nDefault);
  std::lock_guard<std::mutex> l(g_lock);
  Answer a;
  Query(lpAppName, lpKeyName, nullptr, lpFileName, a);
  return ParseInt(a.items.empty() ? View() : a.items[0], nDefault);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return UINT(nDefault);
  std::u16string a = W(lpAppName), k = W(lpKeyName), f = W(lpFileName);
  return GetPrivateProfileIntW(a.c_str(), k.c_str(), nDefault, P(lpFileName, f));
}

DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                       LPCWSTR lpFileName) {
  std::lock_guard<std::mutex> l(g_lock);
  Answer ans;
  SectionLines(lpAppName, lpFileName, ans);
  return CopyAnswer(ans, lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  std::u16string a = W(lpAppName), f = W(lpFileName);
  std::lock_guard<std::mutex> l(g_lock);
  Answer ans;
  SectionLines(P(lpAppName, a), P(lpFileName, f), ans);
  return CopyAnswer(ans, lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  std::lock_guard<std::mutex> l(g_lock);
  Answer ans;
  Query(nullptr, nullptr, nullptr, lpFileName, ans);
  return CopyAnswer(ans, lpszReturnBuffer, nSize);
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  std::u16string f = W(lpFileName);
  std::lock_guard<std::mutex> l(g_lock);
  Answer ans;
  Query(nullptr, nullptr, nullptr, P(lpFileName, f), ans);
  return CopyAnswer(ans, lpszReturnBuffer, nSize);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName) {
    // All NULL asks to flush the cache: every write is on disk already, and
    // what was kept of the files read is let go.
    if (!lpKeyName && !lpString) {
      // Under the file lock too: a write may be using a watch.
      std::lock_guard<std::mutex> file(g_lock);
      std::lock_guard<std::mutex> l(g_parsedLock);
      g_parsed.clear();
      g_parsed.shrink_to_fit();
      DropWatched([](const Watched &) { return true; });
      g_watched.shrink_to_fit();
      return TRUE;
    }
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!lpFileName) return Fail(ERROR_INVALID_PARAMETER);
  // A line break or a '=' in a key would make the file say something else
  // when it is read back.
  std::u16string app(lpAppName);
  if (BadSectionName(app) || HasLineBreak(lpKeyName) || HasLineBreak(lpString) ||
      (lpKeyName && std::u16string(lpKeyName).find(u'=') != std::u16string::npos))
    return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string name(Trim(app));
  return EditFile(lpFileName, [&](Ini &ini) {
    Section *s = FindSection(ini, name);
    if (!lpKeyName) {
      if (!s) return false;
      std::erase_if(ini.sections, [&](const Section &x) { return SameName(ini[x.name], name); });
      return true;
    }
    std::u16string key(Trim(lpKeyName));
    Line *line = s ? FindKey(ini, *s, key) : nullptr;
    if (!lpString) {
      if (!line) return false;
      s->lines.erase(s->lines.begin() + (line - s->lines.data()));
      return true;
    }
    // A replaced entry keeps the key as the file spells it.
    Line nl = NewLine(ini, (line ? std::u16string(ini[line->key]) : key) + u"=" + lpString);
    if (line) {
      *line = nl;
      return true;
    }
    Section &into = SectionFor(ini, name);
    // After the last entry, ahead of the blank lines that part sections.
    auto pos = into.lines.end();
    while (pos != into.lines.begin() && Trim(ini[(pos - 1)->raw]).empty()) --pos;
    into.lines.insert(pos, nl);
    return true;
  });
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  std::u16string a = W(lpAppName), k = W(lpKeyName), s = W(lpString), f = W(lpFileName);
  return WritePrivateProfileStringW(P(lpAppName, a), P(lpKeyName, k), P(lpString, s), P(lpFileName, f));
}

BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName || !lpFileName) return Fail(ERROR_INVALID_PARAMETER);
  if (!lpString) return WritePrivateProfileStringW(lpAppName, nullptr, nullptr, lpFileName);
  std::u16string app(lpAppName);
  if (BadSectionName(app)) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<View> texts;
  for (const WCHAR *p = lpString; *p; p += Wcslen(p) + 1) {
    if (HasLineBreak(p)) return Fail(ERROR_INVALID_PARAMETER);
    texts.push_back(p);
  }
  const std::u16string name(Trim(app));
  return EditFile(lpFileName, [&](Ini &ini) {
    Section &section = SectionFor(ini, name);
    std::vector<Line> lines;
    for (View t : texts) lines.push_back(NewLine(ini, t));
    section.lines = std::move(lines);
    return true;
  });
}

}  // extern "C"
