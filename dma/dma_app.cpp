// The application build of the access by ID: ANSI DEVMODE without the
// panning fields, one byte per character, the 50-byte packed font record,
// non-device data at 925, the ANSI printer-data block.
#include "dma_core.h"
#include "dma_tables_app.h"

namespace {

// The ANSI DEVMODE's fields (DEVMODEA up to dmPanningWidth).
constexpr DWORD kDmSizeA = offsetof(DEVMODEA, dmSize);
constexpr DWORD kDmDriverExtraA = offsetof(DEVMODEA, dmDriverExtra);
constexpr DWORD kQualityA = offsetof(DEVMODEA, dmPrintQuality);
constexpr DWORD kYResA = offsetof(DEVMODEA, dmYResolution);
// The 32-byte device name and two WORDs put dmSize at 36. The header check reads these offsets as
// raw bytes, so a packing change that moves a field has to stop the build.
static_assert(kDmSizeA == 36 && kDmDriverExtraA == 38 && kQualityA == 58 && kYResA == 64, "ANSI DEVMODE fields");
static_assert(offsetof(DEVMODEA, dmPanningWidth) == DMAA_PUBLIC_SIZE, "private part follows dmDitherType");

struct AppBuild {
  using Row = DdmLayoutRowA;
  static constexpr const auto &kIndex = aId_FuncTblA;
  // Order counts when an ID stands in more than one table: the first row found gives the mask.
  // Each table must end with a row whose ID is 0, which is what stops the walk.
  static constexpr const DdmBitFlagRowA *kMaskTables[] = {DevmodeBitFlagTblA, OptionTblA, PrinterDataBitFlagTblA};
  static constexpr DWORD kPublicSize = DMAA_PUBLIC_SIZE;
  static constexpr DWORD kPrivateOffset = DMAA_PUBLIC_SIZE;
  static constexpr DWORD kDevmodeSize = DMAA_DEVMODE_SIZE;
  static constexpr DWORD kNonDevOffset = DMAA_NONDEV_OFFSET;
  static constexpr DWORD kFullSize = DMAA_FULL_SIZE;
  static constexpr DWORD kPrinterDataSize = DMAA_PRINTERDATA_SIZE;
  static constexpr DWORD kDmSizeOffset = kDmSizeA;
  static constexpr DWORD kDmDriverExtraOffset = kDmDriverExtraA;
  static constexpr DWORD kQualityOffset = kQualityA;
  static constexpr DWORD kYResOffset = kYResA;
  // Each copy is 2 bytes wide, so the setting reaches up to byte 384. A set also writes the copy
  // at 382, and a get fails when the two differ.
  static constexpr DWORD kStampAngle1 = 380, kStampAngle2 = 382;
  static constexpr DWORD kHfAngle2 = 545;
  static constexpr DWORD kAngleWidth = 2;
  static constexpr DWORD kCharSize = 1;
  static constexpr DWORD kFontSize = DMAA_FONT_SIZE;
  // A flag read fills just 2 bytes of the caller's value when the row has no reported type, so a
  // DWORD cell must be zeroed beforehand. The field in the block is still read as 4 bytes.
  static constexpr DWORD kFlagReadSize = 2;
  static constexpr DWORD kType1Size = 2;
  static constexpr DWORD kType10Size = 2;
};

using A = dmacore::Access<AppBuild>;

}  // namespace

// Both blocks are taken to have their full size and the DEVMODE header is not checked, so a
// shorter block must go through dmaA_GetValueInBlocks. For a string or font, value receives the
// offset within its block, not the data.
WORD dmaA_GetValue(WORD id, void *devmode, void *printerData, WORD *type, WORD *size, void *value, WORD *block) {
  return A::getValue(id, A::whole(devmode, printerData), type, size, value, block);
}

WORD dmaA_SetValue(WORD id, void *devmode, void *printerData, WORD type, DWORD size, const void *value) {
  return A::setValue(id, A::whole(devmode, printerData), type, size, value);
}

WORD dmaA_GetValueInBlocks(WORD id, const DMA_BLOCKS *blocks, WORD *type, WORD *size, void *value, WORD *block) {
  return A::getValue(id, A::given(blocks), type, size, value, block);
}

WORD dmaA_SetValueInBlocks(WORD id, const DMA_BLOCKS *blocks, WORD type, DWORD size, const void *value) {
  return A::setValue(id, A::given(blocks), type, size, value);
}

// On failure block is still filled, except with DMA_ERR_RANGE; the other outputs are written only
// on success.
WORD dmaA_GetInfo(WORD id, WORD *type, WORD *reported, DWORD *dataSize, DWORD *sizeField, void *devmode,
                  void *printerData, BYTE **address, DWORD *offset, WORD *block) {
  return A::getInfoOut(id, type, reported, dataSize, sizeField, devmode, printerData, address, offset, block);
}

int dmaA_GetDataSize(WORD id, WORD type, DWORD *size) { return A::dataSizeOut(id, type, size); }

int dmaA_GetBitFlagValue(WORD id, DWORD *mask) { return A::bitFlagMaskOut(id, mask); }
