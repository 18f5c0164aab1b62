// The raw access by setting ID that applications reach under the names
// dma_GetValue and dma_SetValue: here the application build (ANSI blocks,
// 16-bit size out). dma.h declares the driver build under those names for
// the renderer and the settings DLL, so its declarations are renamed here.
#define dma_GetValue dma_GetValueDriverBuild
#define dma_SetValue dma_SetValueDriverBuild
#include "dma.h"
#undef dma_GetValue
#undef dma_SetValue

#include <type_traits>

#include "dma/dma_export.h"

extern "C" {

DRVEXPORT WORD dma_GetValue(WORD id, void *devmode, void *printerData, WORD *type, WORD *size, void *value,
                            WORD *block) {
  return dmaA_GetValue(id, devmode, printerData, type, size, value, block);
}

DRVEXPORT WORD dma_SetValue(WORD id, void *devmode, void *printerData, WORD type, DWORD size, const void *value) {
  return dmaA_SetValue(id, devmode, printerData, type, size, value);
}

}  // extern "C"

// The exports keep the signatures that applications are given.
static_assert(std::is_same_v<decltype(&dma_GetValue), PFN_DMAA_GETVALUE>);
static_assert(std::is_same_v<decltype(&dma_SetValue), PFN_DMAA_SETVALUE>);
