// Reading the faces of a TrueType file: FreeType parses the tables; what we
// take from them (names, style, metrics) is range-checked here before any
// of it reaches a LOGFONT or a text metric.
#include "fontface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace gdi {

namespace {

// Bounds on the work one file can cause: faces past the 64th are not read, and a name is cut at
// 256 UTF-16 units.
constexpr long kMaxFaces = 64;
constexpr size_t kMaxNameUnits = 256;

// A name of the Windows platform (UTF-16BE), US English preferred.
std::u16string WindowsName(FT_Face face, FT_UShort id) {
  std::u16string best;
  int bestRank = 0;
  FT_UInt n = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < n; ++i) {
    FT_SfntName nm;
    if (FT_Get_Sfnt_Name(face, i, &nm) || nm.platform_id != TT_PLATFORM_MICROSOFT || nm.name_id != id) continue;
    if (nm.encoding_id != TT_MS_ID_UNICODE_CS && nm.encoding_id != TT_MS_ID_SYMBOL_CS) continue;
    int rank = nm.language_id == 0x0409 ? 2 : 1;
    // A later record wins only with a higher rank, so US English replaces another language and the
    // first of equals stays.
    if (rank <= bestRank || !nm.string) continue;
    std::u16string s;
    // The length counts bytes and no NUL is promised; halving it drops an odd last byte.
    size_t units = std::min<size_t>(nm.string_len / 2, kMaxNameUnits);
    for (size_t k = 0; k < units; ++k) {
      char16_t c = static_cast<char16_t>(nm.string[2 * k] << 8 | nm.string[2 * k + 1]);
      if (!c) break;
      s.push_back(c);
    }
    // An empty name must not claim its rank, or a usable record after it would be passed over.
    if (s.empty()) continue;
    best = std::move(s);
    bestRank = rank;
  }
  return best;
}

std::u16string Latin1(const char *s) {
  std::u16string out;
  // The cast keeps bytes above 0x7F from being sign-extended: 0xE9 becomes U+00E9, not U+FFE9. A
  // null string gives an empty name.
  for (size_t i = 0; s && s[i] && i < kMaxNameUnits; ++i) out.push_back(static_cast<unsigned char>(s[i]));
  return out;
}

// Returns the FF_* nibble, leaving the low bits clear for the pitch that enumeration ORs in.
// PANOSE bytes 2, 11, x, 4 (Latin text, sans serif, not monospaced) give 0x20, FF_SWISS.
uint8_t FamilyBits(const TT_OS2 *os2, bool fixed) {
  if (fixed) return 0x30;  // FF_MODERN
  if (!os2) return 0;
  switch (os2->panose[0]) {
    case 2: return os2->panose[3] == 9 ? 0x30 : (os2->panose[1] >= 11 && os2->panose[1] <= 13 ? 0x20 : 0x10);
    case 3: return 0x40;
    case 4: return 0x50;
    default: return 0;
  }
}

// Fills *f from FreeType's general values first, then lets the OS/2 table override them. On false
// *f may be half filled, so the caller drops it.
bool ReadFace(FT_Face face, long index, FaceInfo *f) {
  if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face)) return false;
  // The limits below are multiples of this value, so it has to be in range before they mean
  // anything.
  if (face->units_per_EM < 16 || face->units_per_EM > 16384) return false;
  f->index = index;
  f->family = WindowsName(face, TT_NAME_ID_FONT_FAMILY);
  if (f->family.empty()) f->family = Latin1(face->family_name);
  if (f->family.empty()) return false;
  f->style = WindowsName(face, TT_NAME_ID_FONT_SUBFAMILY);
  if (f->style.empty()) f->style = Latin1(face->style_name);
  f->full = WindowsName(face, TT_NAME_ID_FULL_NAME);
  if (f->full.empty()) f->full = f->family + (f->style.empty() ? u"" : u" " + f->style);
  f->unitsPerEm = face->units_per_EM;
  f->fixedPitch = FT_IS_FIXED_WIDTH(face);
  const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto *hhea = static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  f->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  f->weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  int hAsc = hhea ? hhea->Ascender : face->ascender;
  // The file stores the descender as negative below the baseline; FaceInfo wants it positive, so
  // -500 becomes 500.
  int hDesc = hhea ? -hhea->Descender : -face->descender;
  int hGap = hhea ? hhea->Line_Gap : 0;
  f->ascent = hAsc;
  f->descent = hDesc;
  f->maxWidth = hhea ? hhea->advance_Width_Max : face->max_advance_width;
  f->avgWidth = f->maxWidth / 2;
  // FreeType marks an absent OS/2 table with version 0xFFFF.
  if (os2 && os2->version != 0xFFFF) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) f->weight = os2->usWeightClass;
    if (os2->fsSelection & 1) f->italic = true;
    // With both Windows values zero the cell stays the one from hhea.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      f->ascent = os2->usWinAscent;
      f->descent = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) f->avgWidth = os2->xAvgCharWidth;
    f->firstChar = os2->usFirstCharIndex;
    f->lastChar = os2->usLastCharIndex;
    f->unicodeRanges[0] = static_cast<uint32_t>(os2->ulUnicodeRange1);
    f->unicodeRanges[1] = static_cast<uint32_t>(os2->ulUnicodeRange2);
    f->unicodeRanges[2] = static_cast<uint32_t>(os2->ulUnicodeRange3);
    f->unicodeRanges[3] = static_cast<uint32_t>(os2->ulUnicodeRange4);
    if (os2->version >= 1) {
      f->codePages[0] = static_cast<uint32_t>(os2->ulCodePageRange1);
      f->codePages[1] = static_cast<uint32_t>(os2->ulCodePageRange2);
    }
  }
  if (!f->codePages[0]) f->codePages[0] = 1;  // Latin 1 when the file names none
  // The cell must be a sane size: a bad table would give absurd pixel metrics.
  if (f->ascent < 0 || f->descent < -f->ascent || f->ascent + f->descent <= 0 ||
      f->ascent + f->descent > 4 * f->unitsPerEm)
    return false;
  // The leading is what the hhea line has beyond the chosen cell. With hhea 1900 + 500 + 100 and a
  // Windows cell of 2400 it is 100; with a cell of 2600 it would be -100 and becomes 0.
  f->lineGap = std::max(0, hAsc + hDesc + hGap - (f->ascent + f->descent));
  f->lineGap = std::min(f->lineGap, f->unitsPerEm);
  f->maxWidth = std::clamp(f->maxWidth, 0, 4 * f->unitsPerEm);
  f->avgWidth = std::clamp(f->avgWidth, 0, 4 * f->unitsPerEm);
  if (f->lastChar < f->firstChar) std::swap(f->firstChar, f->lastChar);
  f->family_bits = FamilyBits(os2, f->fixedPitch);
  return true;
}

}  // namespace

namespace {

// Every face of what args opens, through FreeType.
bool ReadFacesOf(FT_Open_Args *args, std::vector<FaceInfo> *faces) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) return false;
  FT_Face probe = nullptr;
  bool any = false;
  // Index -1 opens no particular face and only tells how many the file has. FreeType returns 0 for
  // success.
  if (!FT_Open_Face(lib, args, -1, &probe)) {
    long n = std::min<long>(probe->num_faces, kMaxFaces);
    FT_Done_Face(probe);
    for (long i = 0; i < n; ++i) {
      FT_Face face = nullptr;
      // A face that fails to open or is refused is skipped; one good face is enough for true.
      if (FT_Open_Face(lib, args, i, &face)) continue;
      FaceInfo f;
      if (ReadFace(face, i, &f)) {
        faces->push_back(std::move(f));
        any = true;
      }
      FT_Done_Face(face);
    }
  }
  FT_Done_FreeType(lib);
  return any;
}

unsigned long WindowRead(FT_Stream stream, unsigned long offset, unsigned char *buffer, unsigned long count);

}  // namespace

// FreeType's reads of a file, through a window of the file so that its
// many small reads of neighbouring tables cost one system call. pread: a
// file cut short while it is read gives a short read (an error to
// FreeType), never a fault.
struct FontFileStream::Window {
  int fd = -1;
  // The window holds file bytes from start up to, not including, start + len; len 0 means it is
  // empty.
  unsigned long start = 0, len = 0;
  unsigned char bytes[64 * 1024];

  // Replaces the window with up to 64 KB from offset. A pread may return less than asked, so it
  // repeats until the buffer is full, the file ends or an error stops it; bytes already read are
  // kept.
  bool Fetch(unsigned long offset) {
    start = offset;
    len = 0;
    while (len < sizeof bytes) {
      ssize_t n = pread(fd, bytes + len, sizeof bytes - len, static_cast<off_t>(offset + len));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      len += static_cast<unsigned long>(n);
    }
    return len > 0;
  }
};

FontFileStream::FontFileStream(int fd, size_t size, bool closes)
    : window_(std::make_unique<Window>()), closes_(closes) {
  window_->fd = fd;
  // FreeType gets raw pointers to the window and to stream_, so this object has to stay at its
  // address while a face uses it.
  stream_.descriptor.pointer = window_.get();
  stream_.size = static_cast<unsigned long>(size);
  // The stream's close callback stays null, so closing a face leaves fd open and the same stream
  // serves the probe and each face after it.
  stream_.read = WindowRead;
  args_.flags = FT_OPEN_STREAM;
  args_.stream = &stream_;
}

FontFileStream::~FontFileStream() {
  if (closes_ && window_->fd >= 0) close(window_->fd);
}

namespace {

// FreeType's convention: for count 0 the result is an error code, otherwise the number of bytes
// read, where fewer than count means failure.
unsigned long WindowRead(FT_Stream stream, unsigned long offset, unsigned char *buffer, unsigned long count) {
  if (count == 0) return offset <= stream->size ? 0 : 1;  // a seek: 0 when it is in the file
  auto *w = static_cast<FontFileStream::Window *>(stream->descriptor.pointer);
  unsigned long done = 0;
  while (done < count) {
    unsigned long at = offset + done;
    // A read may straddle windows. With bytes 0 to 65535 loaded, 1000 bytes at 65000 copy 536,
    // fetch at 65536 and copy the other 464.
    if ((at < w->start || at >= w->start + w->len) && !w->Fetch(at)) break;
    unsigned long n = std::min(count - done, w->start + w->len - at);
    std::copy_n(w->bytes + (at - w->start), n, buffer + done);
    done += n;
  }
  return done;
}

}  // namespace

bool ReadFaces(const uint8_t *data, size_t size, std::vector<FaceInfo> *faces) {
  // FreeType takes the size as a signed long, so a larger one would not survive the cast below.
  if (!data || !size || size > static_cast<size_t>(LONG_MAX)) return false;
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = data;
  args.memory_size = static_cast<FT_Long>(size);
  return ReadFacesOf(&args, faces);
}

bool ReadFileFaces(int fd, size_t size, std::vector<FaceInfo> *faces) {
  if (fd < 0 || !size || size > static_cast<size_t>(LONG_MAX)) return false;
  // The caller keeps ownership of fd. ReadFacesOf closes its faces before it returns, so the
  // stream outlives them.
  FontFileStream stream(fd, size, false);
  return ReadFacesOf(stream.Args(), faces);
}

}  // namespace gdi
