// Inside the DEVMODE core: layout look-ups and typed access shared by its files.
#pragma once

#include "cdm.h"
#include "ddm_layout.h"

namespace cdmi {

const DdmLayoutRow *LayoutRow(DdmID id);
WORD RowType(DdmID id);
// A setting's value cell and type; false when the access refuses it.
bool Get(DdmID id, void *dm, void *pd, ULONG_PTR *value, WORD *type);
DWORD GetNum(DdmID id, void *dm, void *pd, DWORD dflt);
// Writes a number in the setting's own type.
bool SetNum(DdmID id, void *dm, void *pd, DWORD v);
bool OsVariant(DWORD *variant);

// A DEVMODE from outside as a whole VRDDEVMODE: the public bytes its dmSize
// covers, the private part only when its sizes reach it, every string
// terminated; dmFields keeps only the fields that lie inside dmSize.
struct SafeDevmode {
  VRDDEVMODE_FULL dm;
  bool hasPrivate = false;
  DWORD fields = 0;
};
void MakeSafe(const void *src, SafeDevmode *out);
// Ends every string and font face of the private part inside its field.
void TerminatePrivateStrings(void *devmode);

inline DEVMODEW *Pub(void *dm) { return static_cast<DEVMODEW *>(dm); }

}  // namespace cdmi
