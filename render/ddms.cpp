// One setting of a device's own DEVMODE and printer-data block.
#include "render/ddms.h"

#include "core/km/kmplat.h"
#include "dma.h"
#include "render/pdev.h"

// Reads and writes single settings over the device's DEVMODE and printer-data blocks, and resolves
// a string setting to an address inside them. A null device reads as -1, FALSE or nullptr.
LONG DDMS_GetWord(PDEV *p, DdmID id) { return p ? km_GetSetting(p->devmode, p->printerData, id) : -1; }

BOOL DDMS_GetBool(PDEV *p, DdmID id) { return DDMS_GetWord(p, id) == 1; }

BOOL DDMS_SetShort(PDEV *p, DdmID id, LONG value) {
  return p ? km_SetSetting(p->devmode, p->printerData, id, value) : FALSE;
}

const BYTE *DDMS_GetPStr(PDEV *p, DdmID id) {
  if (!p) return nullptr;
  WORD type = 0, block = 0;
  DWORD size = 0;
  DWORD offset = 0;
  if (dma_GetValue(id, p->devmode, p->printerData, &type, &size, &offset, &block) != DMA_OK) return nullptr;
  if (type != DDM_TYPE_STRING && type != DDM_TYPE_FONT) return nullptr;
  // The offset counts from the start of its own block and is checked against that block's size;
  // the NONDEV part sits inside the DEVMODE buffer at VRD_NONDEV_OFFSET.
  switch (block) {
    case DDM_BLOCK_DEVMODE: return offset < VRD_DEVMODE_SIZE ? p->devmode + offset : nullptr;
    case DDM_BLOCK_NONDEV: return offset < VRD_NONDEV_SIZE ? p->devmode + VRD_NONDEV_OFFSET + offset : nullptr;
    default: return p->printerData && offset < DDM_PRINTERDATA_SIZE ? p->printerData + offset : nullptr;
  }
}
