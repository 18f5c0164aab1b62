// Settings by ID for the job blocks.
#include "render/ctl/ctlsetting.h"

#include "include/ddm_types.h"
#include "include/dma.h"

#include <cstdint>

namespace {

// Common lookup for numbers and strings. The value and block are zeroed before the call, and
// callers must not use them unless the result is DMA_OK.
WORD read(const BYTE* devmode, const BYTE* printerData, WORD id, WORD* type, DWORD* value, WORD* block) {
  DWORD size = 0;
  *value = 0;
  *block = 0;
  // The access code takes its blocks unqualified but only reads on a get.
  return dma_GetValue(id, const_cast<BYTE*>(devmode), const_cast<BYTE*>(printerData), type, &size, value, block);
}

}  // namespace

bool ctl_getSetting(const BYTE* devmode, const BYTE* printerData, WORD id, LONG* value) {
  WORD type = 0, block = 0;
  DWORD v = 0;
  if (!value || read(devmode, printerData, id, &type, &v, &block) != DMA_OK) return false;
  // The stored type decides the widening: raw 0xFFFF becomes -1 as a SHORT but 65535 as a WORD.
  switch (type) {
    case DDM_TYPE_SHORT:
      *value = static_cast<SHORT>(v & 0xFFFF);
      break;
    case DDM_TYPE_WORD:
      *value = static_cast<LONG>(v & 0xFFFF);
      break;
    case DDM_TYPE_BYTE:
      *value = static_cast<LONG>(v & 0xFF);
      break;
    case DDM_TYPE_FLAG:
      *value = v ? 1 : 0;
      break;
    default:
      *value = static_cast<LONG>(v);
      break;
  }
  return true;
}

LONG ctl_setting(const BYTE* devmode, const BYTE* printerData, WORD id) {
  LONG v = 0;
  return ctl_getSetting(devmode, printerData, id, &v) ? v : 0;
}

bool ctl_stringNonEmpty(const BYTE* devmode, const BYTE* printerData, WORD id) {
  WORD type = 0, block = 0;
  DWORD offset = 0;
  if (read(devmode, printerData, id, &type, &offset, &block) != DMA_OK || type != DDM_TYPE_STRING) return false;
  // For a string the value is an offset into its own block, so base and limit must change
  // together.
  const BYTE* base = devmode;
  DWORD limit = VRD_FULL_SIZE;
  if (block == DDM_BLOCK_PRINTERDATA) {
    base = printerData;
    limit = DDM_PRINTERDATA_SIZE;
  } else if (block == DDM_BLOCK_NONDEV) {
    base = devmode ? devmode + VRD_NONDEV_OFFSET : nullptr;
    limit = VRD_NONDEV_SIZE;
  }
  // The sum is taken in 64 bits so that a huge offset cannot wrap past the test. Two bytes must
  // fit: with a limit of 100, offset 98 is the last accepted.
  if (!base || static_cast<uint64_t>(offset) + 2 > limit) return false;
  return base[offset] || base[offset + 1];
}
