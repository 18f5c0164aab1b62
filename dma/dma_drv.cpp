// The driver build of the access by ID: wide DEVMODE, UTF-16 strings,
// LOGFONTW fonts, non-device data at 1532. The kernel-mode renderer links it;
// the settings DLL exports its dma_GetValue and dma_SetValue.
#include "dma_core.h"

namespace {

struct DrvBuild {
  using Row = DdmLayoutRow;
  static constexpr const auto &kIndex = aId_FuncTbl;
  static constexpr const DdmBitFlagRow *kMaskTables[] = {DevmodeBitFlagTbl, OptionTbl, PrinterDataBitFlagTbl};
  static constexpr DWORD kPublicSize = VRD_PUBLIC_SIZE;
  static constexpr DWORD kPrivateOffset = VRD_PRIVATE_OFFSET;
  static constexpr DWORD kDevmodeSize = VRD_DEVMODE_SIZE;
  static constexpr DWORD kNonDevOffset = VRD_NONDEV_OFFSET;
  static constexpr DWORD kFullSize = VRD_FULL_SIZE;
  static constexpr DWORD kPrinterDataSize = DDM_PRINTERDATA_SIZE;
  static constexpr DWORD kDmSizeOffset = offsetof(DEVMODEW, dmSize);
  static constexpr DWORD kDmDriverExtraOffset = offsetof(DEVMODEW, dmDriverExtra);
  // A resolution of 600 by 600 travels as 600 * 65536 + 600 = 39322200: this field takes the high
  // word and dmYResolution the low one.
  static constexpr DWORD kQualityOffset = offsetof(DEVMODEW, dmPrintQuality);
  static constexpr DWORD kYResOffset = offsetof(DEVMODEW, dmYResolution);
  static constexpr DWORD kStampAngle1 = 596, kStampAngle2 = 600;  // lfEscapement, lfOrientation
  static constexpr DWORD kHfAngle2 = 828;
  static constexpr DWORD kAngleWidth = 4;
  // A string ends at two zero bytes lying at an even distance from its start, so "abc" measures 8
  // bytes with its NUL.
  static constexpr DWORD kCharSize = sizeof(WCHAR);
  static constexpr DWORD kFontSize = sizeof(LOGFONTW);
  static constexpr DWORD kFlagReadSize = 4;
  static constexpr DWORD kType1Size = 4;
  static constexpr DWORD kType10Size = 4;
};
static_assert(DrvBuild::kQualityOffset == 90 && DrvBuild::kYResOffset == 96, "resolution fields");

using A = dmacore::Access<DrvBuild>;

}  // namespace

WORD dma_GetValue(WORD id, void *devmode, void *printerData, WORD *type, DWORD *size, void *value, WORD *block) {
  return A::getValue(id, A::whole(devmode, printerData), type, size, value, block);
}

// Set DDMID_NUP_COUNT and DDMID_ORIENTATION before DDMID_POSITION1 or DDMID_POSITION2: storing a
// position also works out its edge from the values the blocks hold at that moment.
WORD dma_SetValue(WORD id, void *devmode, void *printerData, WORD type, DWORD size, const void *value) {
  return A::setValue(id, A::whole(devmode, printerData), type, size, value);
}

// The sizes come from the caller here, and the DEVMODE header is checked first: a public field
// must end within dmSize, and the private part needs the build's own public size, enough driver
// extra and the right version. Null blocks reach no setting.
WORD dma_GetValueInBlocks(WORD id, const DMA_BLOCKS *blocks, WORD *type, DWORD *size, void *value, WORD *block) {
  return A::getValue(id, A::given(blocks), type, size, value, block);
}

WORD dma_SetValueInBlocks(WORD id, const DMA_BLOCKS *blocks, WORD type, DWORD size, const void *value) {
  return A::setValue(id, A::given(blocks), type, size, value);
}

WORD dma_GetInfo(WORD id, WORD *type, WORD *reported, DWORD *dataSize, DWORD *sizeField, void *devmode,
                 void *printerData, BYTE **address, DWORD *offset, WORD *block) {
  return A::getInfoOut(id, type, reported, dataSize, sizeField, devmode, printerData, address, offset, block);
}

int dma_GetDataSize(WORD id, WORD type, DWORD *size) { return A::dataSizeOut(id, type, size); }

int dma_GetBitFlagValue(WORD id, DWORD *mask) { return A::bitFlagMaskOut(id, mask); }

// dataSize must come in holding the size of rowType and is replaced when type matches rowReported
// instead: for a DWORD row reported as WORD, 4 becomes 2, and size must then be 2. Strings and
// fonts are measured against sizeField.
WORD dma_CheckTypeAndSize(WORD id, const void *value, WORD type, DWORD size, WORD rowType, WORD rowReported,
                          DWORD *dataSize, DWORD sizeField) {
  if (!value || !dataSize) return DMA_ERR_FAIL;
  // The check does not use the row's offset, so 0 will do.
  DdmLayoutRow row{id, rowType, rowReported, 0, sizeField};
  return A::checkTypeAndSize(id, value, type, size, row, *dataSize);
}
