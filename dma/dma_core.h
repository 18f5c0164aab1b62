// The access by ID, written once over a build's tables (B: DrvBuild in
// dma_drv.cpp, AppBuild in dma_app.cpp). Nothing here keeps state.
//
// Every access is bounded: the first step works out the furthest byte the
// setting reaches (the extent) and refuses it when that lies past the bytes
// of its block, so neither a table nor a caller's block can make it read or
// write outside.
#pragma once

#include <string.h>

#include <cstdint>

#include "ddm_layout.h"
#include "dma.h"
#include "orvu/bytes.h"
#include "transedge.h"

namespace dmacore {

// The caller's blocks and how many bytes each really has. From outside, the
// private part is reached only behind a header that is the driver's.
struct Blocks {
  BYTE *devmode = nullptr;
  uint64_t devmodeBytes = 0;
  BYTE *printerData = nullptr;
  uint64_t printerDataBytes = 0;
  bool outside = false;
};


inline bool isByteLane(DdmID id) { return id >= 0x0188 && id <= 0x0193; }
inline uint32_t laneMask(DdmID id) { return 0xFFu << (8 * ((id - 0x0188) % 3)); }

template <class B>
struct Access {
  using Row = typename B::Row;

  struct Info {
    Row row{};
    WORD block = 0;
    BYTE *base = nullptr;  // base of the row's block
    DWORD dataSize = 0;
  };

  static bool dataSize(DdmID id, WORD type, DWORD &size) {
    switch (type) {
      case DDM_TYPE_FLAG: size = ddmIsBitFlagId(id) ? 4 : B::kType1Size; return true;
      case DDM_TYPE_SHORT: case DDM_TYPE_WORD: size = 2; return true;
      case DDM_TYPE_LONG: case DDM_TYPE_DWORD: case DDM_TYPE_STRING: case DDM_TYPE_FONT: size = 4; return true;
      case DDM_TYPE_BYTE: size = 1; return true;
      case DDM_TYPE_FONTMEMBER: size = B::kType10Size; return true;
      default: return false;
    }
  }

  // The bit-flag IDs' masks by slot, worked out from the tables when the
  // build is compiled: every flag read asks one, and walking the tables
  // took up to some 130 comparisons.
  static constexpr int maskSlot(DdmID id) {
    if (id >= 0x0501 && id <= 0x0560) return id - 0x0501;
    if (id >= 0x1001 && id <= 0x1020) return 96 + (id - 0x1001);
    if (id >= 0x1201 && id <= 0x1220) return 128 + (id - 0x1201);
    return -1;
  }
  struct MaskSlots {
    DWORD mask[160] = {};
    bool has[160] = {};
  };
  static constexpr MaskSlots makeMaskSlots() {
    MaskSlots m;
    for (const auto *t : B::kMaskTables)
      for (; t->id != 0; ++t) {
        const int s = maskSlot(t->id);
        if (s >= 0 && !m.has[s]) m.has[s] = true, m.mask[s] = t->mask;  // the first row of an ID
      }
    return m;
  }
  static constexpr MaskSlots kMaskSlots = makeMaskSlots();

  static bool bitFlagMask(DdmID id, DWORD &mask) {
    const int s = maskSlot(id);
    if (s >= 0) {
      if (!kMaskSlots.has[s]) return false;
      mask = kMaskSlots.mask[s];
      return true;
    }
    for (const auto *t : B::kMaskTables)  // an ID outside the flag ranges
      for (; t->id != 0; ++t)
        if (t->id == id) {
          mask = t->mask;
          return true;
        }
    return false;
  }

  // Bytes a plain value takes in its block: a BYTE stays one byte even when it
  // is passed as a WORD, and 0x0761 keeps to its first byte, since 0x0745 to
  // 0x0747 follow at once.
  static DWORD storedWidth(const Row &row) {
    if (row.id == DDMID_NONDEV_FLAG) return 1;
    DWORD w = 0;
    dataSize(row.id, row.type, w);
    return w;
  }

  // One past the furthest byte of the block that the setting reaches.
  static uint64_t extent(const Row &row) {
    uint64_t off = row.offset;
    if (row.id == DDMID_RESOLUTION) return (B::kQualityOffset > B::kYResOffset ? B::kQualityOffset : B::kYResOffset) + 2;
    if (row.id == DDMID_STAMP_ANGLE) return B::kStampAngle2 + B::kAngleWidth;
    if (row.id == DDMID_HF_ANGLE) return B::kHfAngle2 + B::kAngleWidth;
    if (row.type == DDM_TYPE_STRING || row.type == DDM_TYPE_FONT) return off + row.size;
    if (ddmIsBitFlagId(row.id) || isByteLane(row.id)) return off + 4;
    return off + storedWidth(row);
  }

  // The driver's own header: only then has the private part its layout.
  static bool headerIsOurs(const Blocks &bl) {
    if (bl.devmodeBytes < B::kPrivateOffset + 2) return false;
    uint32_t dmSize = le_GetN(bl.devmode + B::kDmSizeOffset, 2);
    uint32_t extra = le_GetN(bl.devmode + B::kDmDriverExtraOffset, 2);
    uint32_t version = le_GetN(bl.devmode + B::kPrivateOffset, 2);
    return dmSize == B::kPublicSize && extra >= B::kDevmodeSize - B::kPublicSize && version == VRD_STRUCT_VERSION;
  }

  static const Row *findRow(DdmID id, WORD &block, WORD &code) {
    int indexRow;
    const Row *r = ddmFindLayoutRow<B::kIndex>(id, &indexRow);
    if (indexRow < 0) {
      code = DMA_ERR_RANGE;
      return nullptr;
    }
    block = B::kIndex[indexRow].block;
    if (!r) code = DMA_ERR_FAIL;
    return r;
  }

  static WORD getInfo(DdmID id, const Blocks &bl, Info &out) {
    WORD code = DMA_OK;
    const Row *r = findRow(id, out.block, code);
    if (!r) return code;
    out.row = *r;
    BYTE *base = nullptr;
    uint64_t limit = 0;
    uint64_t ext = extent(out.row);
    switch (out.block) {
      case DDM_BLOCK_DEVMODE:
      case DDM_BLOCK_NONDEV: {
        if (!bl.devmode) return DMA_ERR_FAIL;
        if (bl.outside) {
          if (bl.devmodeBytes < B::kDmDriverExtraOffset + 2) return DMA_ERR_FAIL;  // no header
          bool inPublic = out.block == DDM_BLOCK_DEVMODE && ext <= B::kPublicSize;
          if (inPublic) {
            if (ext > le_GetN(bl.devmode + B::kDmSizeOffset, 2)) return DMA_ERR_FAIL;
          } else if (!headerIsOurs(bl)) {
            return DMA_ERR_FAIL;
          }
        }
        if (out.block == DDM_BLOCK_DEVMODE) {
          base = bl.devmode;
          limit = bl.devmodeBytes < B::kDevmodeSize ? bl.devmodeBytes : B::kDevmodeSize;
        } else {
          if (bl.devmodeBytes <= B::kNonDevOffset) return DMA_ERR_FAIL;
          base = bl.devmode + B::kNonDevOffset;
          limit = bl.devmodeBytes - B::kNonDevOffset;
        }
        break;
      }
      default:
        if (!bl.printerData) return DMA_ERR_FAIL;
        base = bl.printerData;
        limit = bl.printerDataBytes;
        break;
    }
    if (ext > limit) return DMA_ERR_FAIL;
    out.base = base;
    if (!dataSize(id, out.row.type, out.dataSize)) return DMA_ERR_FAIL;
    return DMA_OK;
  }

  // Length in bytes with the NUL of a string of at most max bytes; 0 when it
  // has no NUL there.
  static DWORD stringBytes(const BYTE *s, uint64_t max) {
    for (uint64_t i = 0; i + B::kCharSize <= max; i += B::kCharSize) {
      bool nul = true;
      for (DWORD k = 0; k < B::kCharSize; ++k) nul = nul && s[i + k] == 0;
      if (nul) return static_cast<DWORD>(i + B::kCharSize);
    }
    return 0;
  }

  template <class SizeOut>
  static WORD getValue(DdmID id, const Blocks &bl, WORD *type, SizeOut *size, void *value, WORD *block) {
    if (!type || !size || !value) return DMA_ERR_FAIL;
    Info in;
    WORD code = getInfo(id, bl, in);
    if (code != DMA_OK) return code;
    const Row &row = in.row;
    BYTE *at = in.base + row.offset;
    if (id == DDMID_STAMP_ANGLE &&
        le_GetN(in.base + B::kStampAngle1, B::kAngleWidth) != le_GetN(in.base + B::kStampAngle2, B::kAngleWidth))
      return DMA_ERR_FAIL;

    uint32_t v = 0;
    DWORD n = in.dataSize;
    if (id == DDMID_RESOLUTION) {
      int64_t q = static_cast<int16_t>(le_GetN(in.base + B::kQualityOffset, 2));
      int64_t y = static_cast<int16_t>(le_GetN(in.base + B::kYResOffset, 2));
      v = static_cast<uint32_t>(q * 65536 + y);
    } else if (isByteLane(id)) {
      v = le_GetN(at, 4) & laneMask(id);
    } else if (ddmIsBitFlagId(id)) {
      DWORD mask = 0;
      if (!bitFlagMask(id, mask)) return DMA_ERR_FAIL;
      bool set = (le_GetN(at, 4) & mask) != 0;
      v = (id == DDMID_INVERTED_FLAG) ? !set : set;
      n = B::kFlagReadSize;
    } else if (row.type == DDM_TYPE_STRING || row.type == DDM_TYPE_FONT) {
      v = row.offset;
    } else {
      v = le_GetN(at, storedWidth(row));
    }

    WORD outType = row.type;
    DWORD outSize = n;
    if (row.reported != 0) {
      outType = static_cast<WORD>(row.reported);
      if (!dataSize(id, outType, outSize)) return DMA_ERR_FAIL;
    }
    DWORD sizeOut = outSize;
    if (row.type == DDM_TYPE_STRING) {
      sizeOut = stringBytes(at, row.size);
      if (sizeOut == 0) return DMA_ERR_TOOLONG;  // no NUL inside the field
    } else if (row.type == DDM_TYPE_FONT) {
      sizeOut = B::kFontSize;
    }
    memset(value, 0, outSize);
    memcpy(value, &v, n);
    *size = static_cast<SizeOut>(sizeOut);
    *type = outType;
    if (block) *block = in.block;
    return DMA_OK;
  }

  static WORD checkTypeAndSize(DdmID id, const void *value, WORD type, DWORD size, const Row &row, DWORD &dsize) {
    if (type != row.type) {
      if (row.reported == 0 || type != static_cast<WORD>(row.reported)) return DMA_ERR_TYPE;
      if (!dataSize(id, type, dsize)) return DMA_ERR_FAIL;
    }
    if (row.type == DDM_TYPE_STRING) {
      const BYTE *s = nullptr;
      memcpy(&s, value, sizeof s);
      if (!s) return DMA_ERR_FAIL;
      if (size > row.size) return DMA_ERR_TOOLONG;
      // Measured only within what the caller declared and the field holds.
      if (stringBytes(s, size) == 0) return DMA_ERR_TOOLONG;
      return DMA_OK;
    }
    if (row.type == DDM_TYPE_FONT) {
      const BYTE *f = nullptr;
      memcpy(&f, value, sizeof f);
      if (!f) return DMA_ERR_FAIL;
      if (size > row.size) return DMA_ERR_TOOLONG;
      // The whole record is copied: a shorter one would be read past its end.
      if (size < row.size) return DMA_ERR_SIZE;
      return DMA_OK;
    }
    return size == dsize ? DMA_OK : DMA_ERR_SIZE;
  }

  static WORD setWord(DdmID id, const Blocks &bl, WORD v) { return setValue(id, bl, DDM_TYPE_WORD, 2, &v); }

  static WORD setValue(DdmID id, const Blocks &bl, WORD type, DWORD size, const void *value) {
    if (!value) return DMA_ERR_FAIL;
    Info in;
    WORD code = getInfo(id, bl, in);
    if (code != DMA_OK) return code;
    const Row &row = in.row;
    if (ddmIsBitFlagId(id) && row.reported == 0) size = 4;
    DWORD dsize = in.dataSize;
    code = checkTypeAndSize(id, value, type, size, row, dsize);
    if (code != DMA_OK) return code;

    BYTE *at = in.base + row.offset;
    const BYTE *src = static_cast<const BYTE *>(value);
    uint32_t stored = 0;  // the plain value as stored, for the follow-ups
    if (row.type == DDM_TYPE_STRING || row.type == DDM_TYPE_FONT) {
      const BYTE *data = nullptr;
      memcpy(&data, value, sizeof data);
      DWORD n = row.type == DDM_TYPE_STRING ? stringBytes(data, size) : row.size;
      memmove(at, data, n);
      memset(at + n, 0, row.size - n);  // no tail of an earlier value stays behind
    } else if (id == DDMID_RESOLUTION) {
      uint32_t v = le_GetN(src, 4);
      le_PutN(in.base + B::kQualityOffset, v >> 16, 2);
      le_PutN(in.base + B::kYResOffset, v & 0xFFFF, 2);
    } else if (isByteLane(id)) {
      uint32_t m = laneMask(id);
      le_PutN(at, (le_GetN(at, 4) & ~m) | (le_GetN(src, 4) & m), 4);
    } else if (ddmIsBitFlagId(id)) {
      DWORD mask = 0;
      if (!bitFlagMask(id, mask)) return DMA_ERR_FAIL;
      bool set = src[0] != 0;
      if (id == DDMID_INVERTED_FLAG) set = (src[0] & 1) == 0;
      uint32_t c = le_GetN(at, 4);
      le_PutN(at, set ? (c | mask) : (c & ~mask), 4);
    } else {
      DWORD w = storedWidth(row);
      uint32_t v = le_GetN(src, dsize < 4 ? dsize : 4);
      if (w < 4 && (v >> (8 * w)) != 0) return DMA_ERR_SIZE;  // would not fit its field
      le_PutN(at, v, w);
      stored = v;
      if (id == DDMID_STAMP_ANGLE) le_PutN(in.base + B::kStampAngle2, v, B::kAngleWidth);
      if (id == DDMID_HF_ANGLE) le_PutN(in.base + B::kHfAngle2, v, B::kAngleWidth);
    }

    if (id == DDMID_MARGIN_SIDE) {
      WORD edge = 0;
      if (TransEdge_TranslateMarginToEdge(static_cast<WORD>(stored), &edge) != 0) return DMA_ERR_FAIL;
      return setWord(DDMID_MARGIN_EDGE, bl, edge);
    }
    if (id == DDMID_POSITION1 || id == DDMID_POSITION2) {
      WORD t = 0, nup = 0;
      DWORD cell = 0;
      DWORD sz = 0;
      if (getValue(DDMID_NUP_COUNT, bl, &t, &sz, &cell, nullptr) != DMA_OK) return DMA_ERR_FAIL;
      nup = static_cast<WORD>(cell);
      cell = 0;
      code = getValue(DDMID_ORIENTATION, bl, &t, &sz, &cell, nullptr);
      if (code != DMA_OK) return code;
      TRANSEDGE_RECORD rec{static_cast<WORD>(cell), nup, static_cast<WORD>(stored)};
      WORD edge = 0;
      if (TransEdge_TranslatePosToEdge(id, &rec, &edge) != 0) return DMA_ERR_FAIL;
      return setWord(id == DDMID_POSITION1 ? DDMID_POSITION1_EDGE : DDMID_POSITION2_EDGE, bl, edge);
    }
    return DMA_OK;
  }

  // The caller's blocks taken whole, as the plain entry points promise them.
  static Blocks whole(void *devmode, void *printerData) {
    Blocks b;
    b.devmode = static_cast<BYTE *>(devmode);
    b.devmodeBytes = B::kFullSize;
    b.printerData = static_cast<BYTE *>(printerData);
    b.printerDataBytes = B::kPrinterDataSize;
    return b;
  }

  static Blocks given(const DMA_BLOCKS *g) {
    Blocks b;
    if (!g) return b;
    b.devmode = static_cast<BYTE *>(g->devmode);
    b.devmodeBytes = g->devmode ? g->devmodeBytes : 0;
    b.printerData = static_cast<BYTE *>(g->printerData);
    b.printerDataBytes = g->printerData ? g->printerDataBytes : 0;
    b.outside = true;
    return b;
  }

  static int dataSizeOut(WORD id, WORD type, DWORD *size) {
    DWORD s = 0;
    if (!dataSize(id, type, s)) return 0;
    if (size) *size = s;
    return 1;
  }

  static int bitFlagMaskOut(WORD id, DWORD *mask) {
    DWORD m = 0;
    if (!bitFlagMask(id, m)) return 0;
    if (mask) *mask = m;
    return 1;
  }

  static WORD getInfoOut(WORD id, WORD *type, WORD *reported, DWORD *dsize, DWORD *sizeField, void *devmode,
                         void *printerData, BYTE **address, DWORD *offset, WORD *block) {
    Info in;
    WORD code = getInfo(id, whole(devmode, printerData), in);
    if (block && code != DMA_ERR_RANGE) *block = in.block;
    if (code != DMA_OK) return code;
    if (type) *type = in.row.type;
    if (reported) *reported = static_cast<WORD>(in.row.reported);
    if (dsize) *dsize = in.dataSize;
    if (sizeField) *sizeField = in.row.size;
    if (address) *address = in.base + in.row.offset;
    if (offset) *offset = in.row.offset;
    return DMA_OK;
  }
};

}  // namespace dmacore
