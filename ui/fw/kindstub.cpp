// Stand-ins of the control kinds until their own files give them: each
// fails loudly, and the row is left as it is.
#include "ui/fw/uifw.h"
#include "win/host.h"

#define UI_KIND_STUB(name)                                                                     \
  __attribute__((weak)) int name(MsgInfo *, UINT, WPARAM, LPARAM, const UiIdTbl *, const void *) { \
    HostStub(#name);                                                                           \
    return 0;                                                                                  \
  }
UI_KIND_STUB(uiComboBox)
UI_KIND_STUB(uiListBox)
UI_KIND_STUB(uiEdit)
UI_KIND_STUB(uiRadio)
UI_KIND_STUB(uiButton)
UI_KIND_STUB(uiCheckBox)
UI_KIND_STUB(uiScroll)
UI_KIND_STUB(uiSpin)
UI_KIND_STUB(uiStaticText)
UI_KIND_STUB(uiHelpText)
UI_KIND_STUB(uiSlider)
UI_KIND_STUB(uiIcon)
UI_KIND_STUB(uiCtDmy)
#undef UI_KIND_STUB

// The list kinds measure their items; without them a list has no height of its own.
__attribute__((weak)) int uiListItemHeight(HWND, DWORD) { return 0; }
