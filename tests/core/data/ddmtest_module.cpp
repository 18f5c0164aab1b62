// A module standing in for a deliverable that binds the settings DLL.
#include "win/windef.h"

#ifdef DDMTEST_GET_ONLY
// A settings DLL without dma_SetValue; its reads answer a marker code.
extern "C" DRVEXPORT WORD dma_GetValue(WORD, void *, void *, WORD *, DWORD *, void *, WORD *) { return 0x55; }
#else
extern "C" DRVEXPORT int ddmtest_marker(void) { return 1; }
#endif
