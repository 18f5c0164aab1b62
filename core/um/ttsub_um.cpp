// The printer's substitution table in user mode: read with the model's as
// the fallback, stored, and set up at an upgrade.
#include "core/prndata.h"
#include "core/ttsub.h"

extern "C" {

TrueTypeSubstTable *ttsb_CurrentTrueTypeSubstTableNODEFAULT(HANDLE printer) {
  return ttsb_ReadTrueTypeSubstTable(printer, nullptr);
}

TrueTypeSubstTable *ttsb_CurrentTrueTypeSubstTable(HANDLE printer) {
  if (TrueTypeSubstTable *t = ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer)) return t;
  PFINFO f = cddd_Open(printer);
  if (!f) return nullptr;
  TrueTypeSubstTable *t = ttsb_DefaultTrueTypeSubstTable(f);
  cddd_Close(f);
  return t;
}

BOOL ttsb_SetTrueTypeSubstTable(HANDLE printer, const TrueTypeSubstTable *table) {
  DWORD size = ttsb_TrueTypeSubstTableSize(table, TTSB_MAX_BYTES);
  if (!size) return FALSE;
  return kvSavePrinterDataToRegistry(printer, table, size, PRNREG_FONTSUBTABLE);
}

BOOL UpgradeTrueTypeSubstTable(HANDLE printer, PFINFO model) {
  if (TrueTypeSubstTable *t = ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer)) {
    ttsb_FreeTrueTypeSubstTable(t);
    return TRUE;
  }
  TrueTypeSubstTable *d = ttsb_DefaultTrueTypeSubstTable(model);
  if (!d) return FALSE;
  BOOL ok = ttsb_SetTrueTypeSubstTable(printer, d);
  ttsb_FreeTrueTypeSubstTable(d);
  return ok;
}

}  // extern "C"
