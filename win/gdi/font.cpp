// The installed fonts: the fonts folder of the host root, filled from the
// host's font source, read face by face, and the choice and sizing of the
// face a LOGFONTW asks for.
#include "font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "gdiobj.h"
#include "kernel/sys.h"
#include "win/host.h"
#include "win/hostgdi.h"
#include "win/winbase.h"
#include "win/winerror.h"

namespace fs = std::filesystem;

namespace gdi {

namespace {

constexpr uintmax_t kMaxFontFile = 64u << 20;
constexpr LONG kMaxPpem = 2048;

struct Loaded {
  std::unique_ptr<FontFileStream> file;  // FreeType reads the face from here
  FT_Face face = nullptr;
};

// What a realisation depends on in a LOGFONTW; the face name up to its end.
struct FontKey {
  LONG height, width, weight;
  BYTE italic, underline, strikeOut, charSet;
  WCHAR face[LF_FACESIZE];
  bool operator==(const FontKey &o) const { return memcmp(this, &o, sizeof o) == 0; }
};

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

// Tells most keys apart without comparing them whole.
uint64_t HashOf(const FontKey &k) {
  uint64_t h = Mix(Mix(Mix(0, uint32_t(k.height)), uint32_t(k.width)), uint32_t(k.weight));
  h = Mix(h, uint64_t(k.italic) | uint64_t(k.underline) << 8 | uint64_t(k.strikeOut) << 16 | uint64_t(k.charSet) << 24);
  for (size_t i = 0; i < LF_FACESIZE && k.face[i]; ++i) h = Mix(h, k.face[i]);
  return h;
}

FontKey KeyOf(const LOGFONTW &lf) {
  FontKey k;
  memset(&k, 0, sizeof k);  // the padding too: keys compare as bytes
  k.height = lf.lfHeight, k.width = lf.lfWidth, k.weight = lf.lfWeight;
  k.italic = lf.lfItalic, k.underline = lf.lfUnderline, k.strikeOut = lf.lfStrikeOut, k.charSet = lf.lfCharSet;
  for (size_t i = 0; i < LF_FACESIZE - 1 && lf.lfFaceName[i]; ++i) k.face[i] = lf.lfFaceName[i];
  return k;
}

// A realisation made before.
struct Kept {
  FontKey key;
  uint64_t hash;
  Realized r;
};

struct Advanced {
  FT_Face ft = nullptr;  // null: an empty slot
  LONG xppem = 0, ppem = 0;
  char32_t c = 0;
  LONG advance = 0;
};
constexpr size_t kAdvanceSlots = 1 << 14;

struct State {
  bool sourceSet = false;
  std::string source;
  std::string root;  // the root the list was read for; empty: not read
  std::vector<InstalledFace> faces;
  FT_Library lib = nullptr;
  std::map<std::string, std::unique_ptr<Loaded>> loaded;
  // Text asks for the same few fonts at every call: the choice of face and
  // its metrics are kept while the faces stand (they point into them).
  std::vector<Kept> kept;  // the newest last
  size_t lastIndex = SIZE_MAX;  // the entry of kept the last call used, for lastAsked
  LOGFONTW lastAsked{};
  // The size each face was last set to: a face is shared by every font of
  // it, so it is set again only when another size was set in between.
  std::map<FT_Face, std::pair<FT_UInt, FT_UInt>> sized;
  FT_Face lastSized = nullptr;  // the last entry of sized asked for
  std::pair<FT_UInt, FT_UInt> lastSize;
  // Each character's advance by face and size: measuring loads and hints
  // the glyph, and the same text is measured at every call (a tiled stamp
  // a few hundred times a page). One slot a hash, overwritten on a
  // collision: a look-up is one comparison and nothing is allocated after
  // the first.
  std::vector<Advanced> advances;
};

State &St() {
  static State s;
  return s;
}

uint64_t g_facesSerial = 1;

void Forget() {
  State &s = St();
  ++g_facesSerial;
  for (auto &[k, l] : s.loaded)
    if (l->face) FT_Done_Face(l->face);
  s.loaded.clear();
  s.kept.clear();
  s.lastIndex = SIZE_MAX;
  s.sized.clear();
  s.lastSized = nullptr;
  std::fill(s.advances.begin(), s.advances.end(), Advanced{});
  s.faces.clear();
  s.root.clear();
}

bool IsTrueTypeName(const fs::path &p) {
  std::string e = p.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return e == ".ttf" || e == ".ttc";
}

std::string FontsFolder() {
  char buf[4096];
  if (!HostPathToUnix(u"C:\\WINDOWS\\Fonts", buf, sizeof buf)) return {};
  return buf;
}

// The faces of a font file, read from the file where FreeType looks.
bool FileFaces(const fs::path &p, std::vector<FaceInfo> *faces, int *fdOut = nullptr) {
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && uintmax_t(st.st_size) <= kMaxFontFile &&
            ReadFileFaces(fd, static_cast<size_t>(st.st_size), faces);
  if (ok && fdOut) {
    *fdOut = fd;
  } else {
    close(fd);
  }
  return ok;
}

// Puts the source's TrueType files that are fonts into the folder, linked
// where the file system allows (the host makes a linked file the root's
// own before it writes it); a file of the same name already there is kept.
// The faces of each go to *read, so the folder's scan need not read it again.
void Fill(const std::string &folder, const std::string &source, std::map<std::string, std::vector<FaceInfo>> *read) {
  std::error_code ec;
  if (source.empty() || !fs::is_directory(source, ec)) return;
  for (fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || !IsTrueTypeName(it->path())) continue;
    fs::path dst = fs::path(folder) / it->path().filename();
    if (fs::exists(dst, ec)) continue;
    std::vector<FaceInfo> faces;
    if (!FileFaces(it->path(), &faces)) continue;
    if (host::SysLinkOrCopy(it->path().c_str(), dst.c_str()) == 0) (*read)[dst.string()] = std::move(faces);
  }
}

void Scan() {
  State &s = St();
  Forget();
  const char *root = HostGetRoot();
  s.root = root ? root : "";
  std::string folder = FontsFolder();
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::map<std::string, std::vector<FaceInfo>> read;
  Fill(folder, s.sourceSet ? s.source : std::string("/usr/share/fonts/truetype"), &read);
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && IsTrueTypeName(it->path())) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const auto &p : files) {
    std::vector<FaceInfo> faces;
    if (auto r = read.find(p.string()); r != read.end()) {
      faces = std::move(r->second);
    } else if (!FileFaces(p, &faces)) {
      continue;
    }
    auto path = std::make_shared<const std::string>(p.string());
    for (auto &f : faces) s.faces.push_back({std::move(f), path});
  }
}

FT_Face Load(const InstalledFace &f) {
  State &s = St();
  if (!s.lib && FT_Init_FreeType(&s.lib)) {
    s.lib = nullptr;
    return nullptr;
  }
  std::string key = *f.path + "#" + std::to_string(f.info.index);
  auto &slot = s.loaded[key];
  if (slot) return slot->face;
  auto l = std::make_unique<Loaded>();
  // The file may have changed since it was read: it is checked again. The
  // face reads it as it needs it, so only what text uses is read.
  std::vector<FaceInfo> check;
  int fd = -1;
  if (FileFaces(*f.path, &check, &fd)) {
    struct stat st;
    size_t size = fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    l->file = std::make_unique<FontFileStream>(fd, size, true);
    if (FT_Open_Face(s.lib, l->file->Args(), f.info.index, &l->face)) l->face = nullptr;
  }
  slot = std::move(l);
  return slot->face;
}

LONG Scale(int64_t v, LONG ppem, int upem) {
  int64_t n = v * ppem;
  return static_cast<LONG>((n >= 0 ? n + upem / 2 : n - upem / 2) / upem);
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

bool SameName(const std::u16string &a, const WCHAR *b) {
  size_t i = 0;
  for (; i < a.size() && i < LF_FACESIZE - 1; ++i)
    if (!b[i] || Fold(a[i]) != Fold(b[i])) return false;
  return i == LF_FACESIZE - 1 || !b[i];
}

void CopyName(WCHAR *dst, size_t cap, const std::u16string &s) {
  size_t n = std::min(s.size(), cap - 1);
  std::copy(s.begin(), s.begin() + static_cast<ptrdiff_t>(n), dst);
  std::fill(dst + n, dst + cap, char16_t(0));
}

std::vector<CharSetName> CharSetsOf(const FaceInfo &f) {
  static constexpr struct {
    int bit;
    BYTE cs;
    const char16_t *script;
  } kSets[] = {{0, ANSI_CHARSET, u"Western"},      {1, 238, u"Central European"}, {2, 204, u"Cyrillic"},
               {3, 161, u"Greek"},                 {4, 162, u"Turkish"},          {5, 177, u"Hebrew"},
               {6, 178, u"Arabic"},                {7, 186, u"Baltic"},           {8, 163, u"Vietnamese"},
               {16, 222, u"Thai"},                 {17, SHIFTJIS_CHARSET, u"Japanese"},
               {18, 134, u"CHINESE_GB2312"},       {19, 129, u"Hangul"},          {20, 136, u"CHINESE_BIG5"},
               {31, SYMBOL_CHARSET, u"Symbol"}};
  std::vector<CharSetName> out;
  for (const auto &k : kSets)
    if (f.codePages[0] >> k.bit & 1) out.push_back({k.cs, k.script});
  if (out.empty()) out.push_back({ANSI_CHARSET, u"Western"});
  return out;
}

const std::vector<InstalledFace> &InstalledFaces() {
  const char *root = HostGetRoot();
  if (St().root.empty() || St().root != (root ? root : "")) Scan();
  return St().faces;
}

namespace {

bool SetSize(FT_Face ft, FT_UInt w, FT_UInt h) {
  State &s = St();
  // The size set last, on the face set last: text asks for one font call
  // after call.
  if (ft == s.lastSized && s.lastSize == std::make_pair(w, h)) return true;
  auto it = s.sized.find(ft);
  if (it == s.sized.end() || it->second != std::make_pair(w, h)) {
    if (FT_Set_Pixel_Sizes(ft, w, h)) {
      s.sized.erase(ft);
      s.lastSized = nullptr;
      return false;
    }
    s.sized[ft] = {w, h};
  }
  s.lastSized = ft;
  s.lastSize = {w, h};
  return true;
}

bool RealizeNew(const LOGFONTW &lf, Realized *r);

}  // namespace

uint64_t FacesSerial() { return g_facesSerial; }

LONG Advance(const Realized &r, char32_t c) {
  auto &adv = St().advances;
  if (adv.empty()) adv.resize(kAdvanceSlots);
  const uint64_t h = Mix(Mix(Mix(reinterpret_cast<uintptr_t>(r.ft), uint32_t(r.xppem)), uint32_t(r.ppem)), c);
  Advanced &slot = adv[(h ^ h >> 29) & (kAdvanceSlots - 1)];
  if (r.ft && slot.ft == r.ft && slot.xppem == r.xppem && slot.ppem == r.ppem && slot.c == c) return slot.advance;
  // A face is shared by every size of it: a realisation kept by its DC may
  // find another size set since.
  if (!r.ft || !SetSize(r.ft, r.sizeW, r.sizeH)) return -1;
  LONG a = -1;
  if (!FT_Load_Glyph(r.ft, FT_Get_Char_Index(r.ft, c), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO))
    a = static_cast<LONG>((r.ft->glyph->advance.x + 32) >> 6);
  slot = {r.ft, r.xppem, r.ppem, c, a};
  return a;
}

bool Realize(const LOGFONTW &lf, Realized *r) {
  constexpr size_t kMaxKept = 16;
  InstalledFaces();  // a new root or font source forgets what was kept
  State &s = St();
  auto use = [&](size_t i) {
    const Kept &k = s.kept[i];
    if (!SetSize(k.r.ft, k.r.sizeW, k.r.sizeH)) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    s.lastIndex = i;
    s.lastAsked = lf;
    *r = k.r;
    return true;
  };
  // Text asks for the font it asked for last, with the same LOGFONTW.
  if (s.lastIndex < s.kept.size() && memcmp(&lf, &s.lastAsked, sizeof lf) == 0) return use(s.lastIndex);
  const FontKey key = KeyOf(lf);
  const uint64_t hash = HashOf(key);
  for (size_t i = s.kept.size(); i-- > 0;)
    if (s.kept[i].hash == hash && s.kept[i].key == key) return use(i);
  s.lastIndex = SIZE_MAX;
  if (!RealizeNew(lf, r)) return false;
  if (s.kept.size() >= kMaxKept) s.kept.erase(s.kept.begin());
  s.kept.push_back({key, hash, *r});
  return true;
}

namespace {

bool RealizeNew(const LOGFONTW &lf, Realized *r) {
  const auto &faces = InstalledFaces();
  if (faces.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // The family asked for, else the first of the usual sans-serif families
  // that is installed, else the first family.
  std::u16string family;
  for (const auto &f : faces)
    if (SameName(f.info.family, lf.lfFaceName)) family = f.info.family;
  for (const char16_t *d : {u"Arial", u"Liberation Sans", u"DejaVu Sans"})
    for (const auto &f : faces)
      if (family.empty() && f.info.family == d) family = d;
  if (family.empty()) family = faces.front().info.family;
  const LONG want = lf.lfWeight > 0 && lf.lfWeight <= 1000 ? lf.lfWeight : FW_NORMAL;
  const bool italic = lf.lfItalic != 0;
  const InstalledFace *best = nullptr;
  int64_t bestScore = INT64_MAX;
  for (const auto &f : faces) {
    if (f.info.family != family) continue;
    int64_t score = std::abs(int64_t(f.info.weight) - want) + (f.info.italic != italic ? 10000 : 0);
    if (score < bestScore) {
      bestScore = score;
      best = &f;
    }
  }
  const FaceInfo &fi = best->info;
  // Negative heights are the em, positive ones the cell; 64 bits because
  // the numbers are the caller's.
  int64_t h = lf.lfHeight == 0 ? -16 : lf.lfHeight;
  int64_t ppem = h < 0 ? -h : (h * fi.unitsPerEm + (fi.ascent + fi.descent) / 2) / (fi.ascent + fi.descent);
  ppem = std::clamp<int64_t>(ppem, 1, kMaxPpem);
  FT_Face ft = Load(*best);
  if (!ft) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // A width is the average character width, of either sign; 0 keeps the
  // face's own proportions.
  const int64_t wantWidth = std::llabs(int64_t(lf.lfWidth));
  int64_t w = 0;
  if (wantWidth > 0 && fi.avgWidth > 0) w = std::clamp<int64_t>(wantWidth * fi.unitsPerEm / fi.avgWidth, 1, kMaxPpem);
  r->sizeW = static_cast<FT_UInt>(w);
  r->sizeH = static_cast<FT_UInt>(ppem);
  if (!SetSize(ft, r->sizeW, r->sizeH)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  r->face = best;
  r->ft = ft;
  r->ppem = static_cast<LONG>(ppem);
  r->ascent = Scale(fi.ascent, r->ppem, fi.unitsPerEm);
  r->descent = Scale(fi.descent, r->ppem, fi.unitsPerEm);
  r->internalLeading = std::max<LONG>(0, r->ascent + r->descent - r->ppem);
  r->externalLeading = Scale(fi.lineGap, r->ppem, fi.unitsPerEm);
  r->xppem = w ? static_cast<LONG>(w) : r->ppem;
  const LONG wppem = r->xppem;
  r->avgWidth = Scale(fi.avgWidth, wppem, fi.unitsPerEm);
  r->maxWidth = Scale(fi.maxWidth, wppem, fi.unitsPerEm);
  r->weight = want >= 600 && fi.weight < 600 ? FW_BOLD : fi.weight;
  r->italic = italic || fi.italic;
  r->underline = lf.lfUnderline != 0;
  r->strikeOut = lf.lfStrikeOut != 0;
  auto sets = CharSetsOf(fi);
  r->charSet = sets.front().charSet;
  for (const auto &c : sets)
    if (c.charSet == lf.lfCharSet) r->charSet = c.charSet;
  return true;
}

}  // namespace

}  // namespace gdi

extern "C" {

void HostGdiSetFontSource(const char *unixDir) {
  std::lock_guard<std::recursive_mutex> g(gdi::Lock());
  gdi::St().sourceSet = unixDir != nullptr;
  gdi::St().source = unixDir ? unixDir : "";
  gdi::Forget();
}

void HostGdiRescanFonts(void) {
  std::lock_guard<std::recursive_mutex> g(gdi::Lock());
  gdi::Forget();
}

}  // extern "C"
