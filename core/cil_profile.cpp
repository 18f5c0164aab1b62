// Colour library: reading an ICC profile (version 2 tags) into a transform.
//
// Header (big-endian):
//   offset  size  meaning
//        0     4  profile size (not trusted: the bytes really there count)
//       12     4  device class: "mntr" or "scnr"
//       16     4  colour space: "RGB "
//       20     4  connection space: "XYZ " or "Lab "
//       36     4  file signature "acsp"
//      128     4  tag count, then 12 bytes per tag: signature, offset, size
//
// Every tag is read whole and checked against the bytes of its type before
// use, so a short or lying tag fails with CIL_E_READ instead of reading past.
#include <math.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "core/cil_internal.h"
#include "orvu/bytes.h"
#include "win/winbase.h"

namespace {

constexpr uint32_t Sig(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

inline double S15Fixed16(const uint8_t *p) { return int32_t(be_Get32(p)) / 65536.0; }

constexpr uint32_t kHeaderBytes = 132;
constexpr uint32_t kTagEntryBytes = 12;

// Where the profile's bytes come from: a file through the host, or memory.
class Source {
 public:
  virtual ~Source() = default;
  // CIL_OK, or CIL_E_READ when the bytes are not all there.
  virtual int Read(uint64_t offset, void *buf, uint32_t len) = 0;
  uint64_t size = 0;
};

class MemSource : public Source {
 public:
  MemSource(const BYTE *data, SIZE_T n) : data_(data) { size = n; }
  int Read(uint64_t offset, void *buf, uint32_t len) override {
    if (offset > size || len > size - offset) return CIL_E_READ;
    memcpy(buf, data_ + offset, len);
    return CIL_OK;
  }

 private:
  const BYTE *data_;
};

class FileSource : public Source {
 public:
  explicit FileSource(HANDLE h) : h_(h) {}
  int Init() {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(h_, &n) || n.QuadPart < 0) return CIL_E_READ;
    size = uint64_t(n.QuadPart);
    return CIL_OK;
  }
  int Read(uint64_t offset, void *buf, uint32_t len) override {
    if (offset > size || len > size - offset) return CIL_E_READ;
    LARGE_INTEGER pos;
    pos.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(h_, pos, nullptr, FILE_BEGIN)) return CIL_E_READ;
    auto *p = static_cast<uint8_t *>(buf);
    while (len > 0) {
      DWORD got = 0;
      if (!ReadFile(h_, p, len, &got, nullptr) || got == 0) return CIL_E_READ;
      p += got;
      len -= got;
    }
    return CIL_OK;
  }

 private:
  HANDLE h_;
};

struct Header {
  uint32_t deviceClass, colourSpace, pcs;
};

// The checks of the 132-byte header. strictClass: a display profile must
// have the XYZ connection space (the transform cannot use Lab there).
int CheckHeader(Source &src, bool strictClass, Header *h, uint32_t *tagCount) {
  uint8_t hdr[kHeaderBytes];
  if (int rc = src.Read(0, hdr, sizeof hdr)) return rc;
  if (be_Get32(hdr + 36) != Sig("acsp")) return CIL_E_NOTICC;
  h->deviceClass = be_Get32(hdr + 12);
  h->colourSpace = be_Get32(hdr + 16);
  h->pcs = be_Get32(hdr + 20);
  if (h->colourSpace != Sig("RGB ")) return CIL_E_CLASS;
  if (h->pcs != Sig("XYZ ") && h->pcs != Sig("Lab ")) return CIL_E_TAGS;
  const bool display = h->deviceClass == Sig("mntr"), input = h->deviceClass == Sig("scnr");
  if (!display && !input) return CIL_E_CLASS;
  if (strictClass && display && h->pcs != Sig("XYZ ")) return CIL_E_CLASS;
  *tagCount = be_Get32(hdr + 128);
  return CIL_OK;
}

// A tag read whole; Data() null when the read failed for want of memory.
struct TagBytes {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
};

int ReadTag(Source &src, uint32_t offset, uint32_t size, TagBytes *out) {
  if (uint64_t(offset) + size > src.size) return CIL_E_READ;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!buf) return CIL_E_MEMORY;
  if (int rc = src.Read(offset, buf.get(), size)) return rc;
  out->data = std::move(buf);
  out->size = size;
  return CIL_OK;
}

// curveType to a 256-entry tone curve.
// Types the library does not know leave the tag unread (kSkip).
constexpr int kSkip = 1;

inline bool OfType(const TagBytes &t, uint32_t type) { return t.size >= 4 && be_Get32(t.data.get()) == type; }

int ReadCurve(const TagBytes &t, WORD curve[256]) {
  if (!OfType(t, Sig("curv"))) return kSkip;
  if (t.size < 12) return CIL_E_READ;
  const uint64_t n = be_Get32(t.data.get() + 8);
  if (12 + 2 * n > t.size) return CIL_E_READ;
  const uint8_t *e = t.data.get() + 12;
  if (n == 0) {
    for (int i = 0; i < 256; i++) curve[i] = WORD(257 * i);
  } else if (n == 1) {
    const double g = be_Get16(e) / 256.0;
    for (int i = 0; i < 256; i++) {
      double v = pow(i / 255.0, g);
      v = v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
      curve[i] = WORD(65535.0 * v);
    }
  } else {
    std::vector<uint16_t> s(n);
    for (uint64_t i = 0; i < n; i++) s[i] = be_Get16(e + 2 * i);
    cil::Resample(s.data(), uint32_t(n), curve, 256);
  }
  return CIL_OK;
}

int ReadXYZ(const TagBytes &t, double xyz[3]) {
  if (!OfType(t, Sig("XYZ "))) return kSkip;
  if (t.size < 20) return CIL_E_READ;
  for (int i = 0; i < 3; i++) xyz[i] = S15Fixed16(t.data.get() + 8 + 4 * i);
  return CIL_OK;
}

// XYZ2sRGBMatrix times the adaptation from the media white.
bool ToSRGB(const double white[3], double m[9]) {
  double a[9];
  if (!cil::WhiteAdaptation(white, a)) return false;
  mulmat33(XYZ2sRGBMatrix, a, m);
  return true;
}

// Where each of the 17 points of an axis falls in the profile's grid: the
// offset of its cell's first node and the step to the next node (0 at the
// top, where the node is its own neighbour), and the fraction inside the cell.
struct AxisPoint {
  uint64_t offset, step;
  double f;
};

void PlaceAxis(uint32_t grid, uint64_t stride, AxisPoint axis[CIL_LUT_GRID]) {
  const double scale = double(grid - 1) / (CIL_LUT_GRID - 1);
  for (int i = 0; i < CIL_LUT_GRID; i++) {
    const double pos = i * scale;
    uint64_t cell = uint64_t(pos);
    if (cell > grid - 1u) cell = grid - 1u;
    axis[i] = {cell * stride, cell + 1 < grid ? stride : 0, pos - double(cell)};
  }
}

// A table value as 16 bits; 8-bit values are taken times 256.
template <bool kWide>
inline uint16_t Sample(const uint8_t *table, uint64_t index) {
  return kWide ? be_Get16(table + 2 * index) : uint16_t(table[index] << 8);
}

// The 17 x 17 x 17 points from the profile's CLUT (first input slowest) and
// output tables resampled to 4096 entries. The loop runs for every point of
// every table built, so the per-axis work is done once beforehand.
template <bool kWide>
void FillLut(const uint8_t *clut, uint32_t grid, const uint16_t *outTab, uint32_t pcs, const double white[3],
             const double toRgb[9], WORD *dst) {
  AxisPoint axis[3][CIL_LUT_GRID];
  PlaceAxis(grid, uint64_t(grid) * grid * 3, axis[0]);
  PlaceAxis(grid, uint64_t(grid) * 3, axis[1]);
  PlaceAxis(grid, 3, axis[2]);
  const bool lab = pcs == Sig("Lab ");
  double toWhite[3];
  for (int c = 0; c < 3; c++) toWhite[c] = white[c] / d50WhiteXYZ[c];
  for (int i = 0; i < CIL_LUT_GRID; i++)
    for (int j = 0; j < CIL_LUT_GRID; j++)
      for (int k = 0; k < CIL_LUT_GRID; k++, dst += 3) {
        const AxisPoint &r = axis[0][i], &g = axis[1][j], &b = axis[2][k];
        const uint8_t *cell = clut + (kWide ? 2 : 1) * (r.offset + g.offset + b.offset);
        // Node offsets of the cell's corners, by corner number (bit 2 red, bit 1 green, bit 0 blue).
        const uint64_t corner[8] = {0,          b.step,          g.step,          g.step + b.step,
                                    r.step,     r.step + b.step, r.step + g.step, r.step + g.step + b.step};
        const auto tet = cil::TetraOf<double>(r.f, g.f, b.f, 1.0);
        const uint64_t at[4] = {corner[tet.corner[0]], corner[tet.corner[1]], corner[tet.corner[2]],
                                corner[tet.corner[3]]};
        double pcsValue[3];
        for (int c = 0; c < 3; c++) {
          double s = 0;
          for (int v = 0; v < 4; v++) s += tet.weight[v] * Sample<kWide>(cell, at[v] + c);
          const uint32_t node = uint32_t(floor(s + 0.5));
          pcsValue[c] = outTab[c * 4096 + (node > 0xFFFF ? 0xFFFF : node) / 16];
        }
        double xyz[3];
        if (lab) {
          cil::Lab2XYZ(pcsValue[0] * 100.0 / 65280.0, pcsValue[1] / 256.0 - 128.0, pcsValue[2] / 256.0 - 128.0,
                       d50WhiteXYZ, xyz);
        } else {
          for (int c = 0; c < 3; c++) xyz[c] = pcsValue[c] / 32768.0;
        }
        for (int c = 0; c < 3; c++) xyz[c] *= toWhite[c];
        for (int c = 0; c < 3; c++) {
          double v = (toRgb[c * 3] * xyz[0] + toRgb[c * 3 + 1] * xyz[1] + toRgb[c * 3 + 2] * xyz[2]) * 65535.0;
          // Written so that a NaN lands on 0.
          dst[c] = v >= 65535.0 ? 65535 : (v > 0.0 ? WORD(v) : 0);
        }
      }
}

// The 17-point table from an A2B0 lut8Type ("mft1") or lut16Type ("mft2").
//   offset  size  meaning
//        8     1  input channels (3)     9  1  output channels (3)
//       10     1  grid points (>= 2)    12 36  matrix (not used)
//   lut16 only: 48 2 input entries (>= 2), 50 2 output entries (>= 2)
//   then input tables, CLUT (first input slowest), output tables.
int BuildLut(const TagBytes &t, uint32_t pcs, const double white[3], cil_CST_Param *param) {
  const uint8_t *d = t.data.get();
  const bool lut16 = be_Get32(d) == Sig("mft2");
  const uint64_t head = lut16 ? 52 : 48;
  if (t.size < head) return CIL_E_READ;
  const uint32_t in = d[8], out = d[9], grid = d[10];
  const uint64_t inEntries = lut16 ? be_Get16(d + 48) : 256, outEntries = lut16 ? be_Get16(d + 50) : 256;
  if (in != 3 || out != 3 || grid < 2 || inEntries < 2 || outEntries < 2) return CIL_E_MEMORY;
  const uint64_t width = lut16 ? 2 : 1;
  const uint64_t nodes = uint64_t(grid) * grid * grid;
  const uint64_t need = head + width * (3 * inEntries + nodes * 3 + 3 * outEntries);
  if (need > t.size) return CIL_E_READ;

  const uint8_t *tables = d + head;
  auto value = [&](uint64_t index) -> uint16_t {
    return lut16 ? Sample<true>(tables, index) : Sample<false>(tables, index);
  };
  std::vector<uint16_t> tab(std::max(inEntries, outEntries));
  std::vector<uint16_t> outTab(3 * 4096);
  for (uint32_t c = 0; c < 3; c++) {
    for (uint64_t i = 0; i < inEntries; i++) tab[i] = value(c * inEntries + i);
    cil::Resample(tab.data(), uint32_t(inEntries), param->trc[c], 256);
  }
  const uint64_t clutBase = 3 * inEntries, outBase = clutBase + nodes * 3;
  for (uint32_t c = 0; c < 3; c++) {
    for (uint64_t i = 0; i < outEntries; i++) tab[i] = value(outBase + c * outEntries + i);
    cil::Resample(tab.data(), uint32_t(outEntries), &outTab[c * 4096], 4096);
  }

  double toRgb[9];
  if (!ToSRGB(white, toRgb)) return CIL_E_MEMORY;
  WORD *lut = static_cast<WORD *>(cil_MAlloc(CIL_LUT_BYTES));
  if (!lut) return CIL_E_MEMORY;
  const uint8_t *clut = tables + clutBase * width;
  if (lut16)
    FillLut<true>(clut, grid, outTab.data(), pcs, white, toRgb, lut);
  else
    FillLut<false>(clut, grid, outTab.data(), pcs, white, toRgb, lut);
  param->lut = lut;
  return CIL_OK;
}

// The matrix path: colourants scaled to the media white, adapted to D65.
int BuildMatrix(const double xyz[3][3], const double white[3], cil_CST_Param *param) {
  double m[9];
  for (int row = 0; row < 3; row++) {
    const double sum = xyz[0][row] + xyz[1][row] + xyz[2][row];
    if (sum == 0.0) return CIL_E_TAGS;
    for (int col = 0; col < 3; col++) m[row * 3 + col] = xyz[col][row] * white[row] / sum;
  }
  double toRgb[9], total[9];
  if (!ToSRGB(white, toRgb)) return CIL_E_TAGS;
  mulmat33(toRgb, m, total);
  for (int i = 0; i < 9; i++)
    if (!cil::ToFixed(total[i], &param->matrix[i])) return CIL_E_TAGS;
  return CIL_OK;
}

enum Seen { kRTRC = 1, kGTRC = 2, kBTRC = 4, kRXYZ = 8, kGXYZ = 16, kBXYZ = 32, kWtpt = 64, kA2B0 = 128 };

int LoadProfile(Source &src, cil_CST_Param *param) {
  Header h;
  uint32_t count;
  if (int rc = CheckHeader(src, true, &h, &count)) return rc;
  const uint64_t tableBytes = uint64_t(count) * kTagEntryBytes;
  if (kHeaderBytes + tableBytes > src.size || tableBytes > UINT32_MAX) return CIL_E_READ;
  std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[tableBytes ? tableBytes : 1]);
  if (!table) return CIL_E_MEMORY;
  if (int rc = src.Read(kHeaderBytes, table.get(), uint32_t(tableBytes))) return rc;

  unsigned seen = 0;
  double colourant[3][3] = {}, white[3] = {};
  TagBytes a2b0;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *e = table.get() + uint64_t(i) * kTagEntryBytes;
    const uint32_t sig = be_Get32(e);
    int trc = -1, xyzIndex = -1;
    switch (sig) {
      case Sig("rTRC"): trc = 0; break;
      case Sig("gTRC"): trc = 1; break;
      case Sig("bTRC"): trc = 2; break;
      case Sig("rXYZ"): xyzIndex = 0; break;
      case Sig("gXYZ"): xyzIndex = 1; break;
      case Sig("bXYZ"): xyzIndex = 2; break;
      case Sig("wtpt"): xyzIndex = 3; break;
      case Sig("A2B0"): break;
      default: continue;
    }
    TagBytes tag;
    if (int rc = ReadTag(src, be_Get32(e + 4), be_Get32(e + 8), &tag)) return rc;
    if (trc >= 0) {
      const int rc = ReadCurve(tag, param->trc[trc]);
      if (rc < 0) return rc;
      if (rc == CIL_OK) seen |= kRTRC << trc;
    } else if (xyzIndex >= 0) {
      const int rc = ReadXYZ(tag, xyzIndex == 3 ? white : colourant[xyzIndex]);
      if (rc < 0) return rc;
      if (rc == CIL_OK) seen |= xyzIndex == 3 ? kWtpt : kRXYZ << xyzIndex;
    } else if (OfType(tag, Sig("mft1")) || OfType(tag, Sig("mft2"))) {
      a2b0 = std::move(tag);
      seen |= kA2B0;
    }
  }

  if ((seen & kA2B0) && (seen & kWtpt) && h.deviceClass == Sig("scnr")) {
    if (int rc = BuildLut(a2b0, h.pcs, white, param)) return rc;
    param->mode = CIL_MODE_LUT;
    return CIL_OK;
  }
  const unsigned matrixTags = kRTRC | kGTRC | kBTRC | kRXYZ | kGXYZ | kBXYZ | kWtpt;
  if ((seen & matrixTags) == matrixTags) {
    if (int rc = BuildMatrix(colourant, white, param)) return rc;
    param->mode = CIL_MODE_MATRIX;
    return CIL_OK;
  }
  return CIL_E_TAGS;
}

// Loads under a guard: running out of memory inside the standard library
// is an error code here, never an exception.
int Load(Source &src, cil_CST_Param *param) {
  int rc;
  try {
    rc = LoadProfile(src, param);
  } catch (const std::bad_alloc &) {
    rc = CIL_E_MEMORY;
  }
  if (rc != CIL_OK) cil_Dispose_CST_Param(param);
  return rc;
}

HANDLE OpenProfile(LPCSTR path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs fn over the file; a failing close turns success into CIL_E_CLOSE.
template <class Fn>
int WithFile(LPCSTR path, Fn fn) {
  HANDLE h = OpenProfile(path);
  if (h == INVALID_HANDLE_VALUE || !h) return CIL_E_OPEN;
  FileSource src(h);
  int rc = src.Init();
  if (rc == CIL_OK) rc = fn(src);
  if (!CloseHandle(h) && rc == CIL_OK) rc = CIL_E_CLOSE;
  return rc;
}

}  // namespace

int cil_Create_CST_Param_ProfMem(cil_CST_Param *param, const BYTE *data, SIZE_T size) {
  if (!param) return CIL_E_PARAM;
  cil::ClearParam(param);
  if (!data) return CIL_E_READ;
  MemSource src(data, size);
  return Load(src, param);
}

int cil_Create_CST_Param_Prof(cil_CST_Param *param, LPCSTR path) {
  if (!param) return CIL_E_PARAM;
  cil::ClearParam(param);
  if (!path) return CIL_E_OPEN;
  const int rc = WithFile(path, [param](Source &src) { return Load(src, param); });
  if (rc != CIL_OK) cil_Dispose_CST_Param(param);  // also after a failing close
  return rc;
}

int cil_Check_ICC_ProfMem(const BYTE *data, SIZE_T size) {
  if (!data) return CIL_E_READ;
  MemSource src(data, size);
  Header h;
  uint32_t count;
  return CheckHeader(src, false, &h, &count);
}

int cil_Check_ICC_Prof(LPCSTR path) {
  if (!path) return CIL_E_PARAM;
  return WithFile(path, [](Source &src) {
    Header h;
    uint32_t count;
    return CheckHeader(src, false, &h, &count);
  });
}
