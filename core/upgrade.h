// Upgrade of DEVMODEs and printer-data blocks written by other versions of
// the driver to the current layout (private structure version 0x5010,
// driver version 0x1004).
//
// Each block's key (sizes, versions, model) against the key of the model's
// defaults decides: keep it, bring it up in the current stage (copy over
// the defaults, then fixed per-setting corrections), bring it up from an
// old layout first (legacy stage: field by field through the translation
// tables), or replace it by the defaults.
//
// A DEVMODE from outside is trusted to hold dmSize + dmDriverExtra bytes and
// no more; whatever an old layout keeps beyond them keeps its default. A
// printer-data block is trusted only as far as the bytes given.
#pragma once

#include <stddef.h>

#include "ddm_types.h"

WIN_BEGIN_DECLS

// ---- translation tables -------------------------------------------------------

// Consecutive IDs first..last of one value type whose fields lie directly
// after each other from offset (each size bytes for strings and fonts).
struct TransDmRun {
  WORD first, last, type;
  DWORD offset, size;
};
struct TransDmTable {
  const TransDmRun *runs;  // none: the version added no fields
  size_t count;
  WORD version;
};
struct TransDmGeneration {
  int generation;
  WORD low, high;
  const TransDmTable *tables;  // ascending versions
  size_t count;
};
extern const TransDmGeneration TransDM_GenerationTbl[];
extern const DWORD TransDM_GenerationCount;
// Bytes from one field of a run to the next.
DWORD TransDM_FieldStep(WORD type, DWORD size);
// The current layout row of a setting, or none.
const struct DdmLayoutRow *upgrade_LayoutRow(DdmID id);

struct CopyPdToDmPair {
  DdmID pd, dm;
};
extern const CopyPdToDmPair CopyFuncPDtoDM[5];

// {model family (model ID & 0xFFF0), old value of 0x1405, new value of 0x200D}
struct PdlVersionRow {
  WORD family;
  WORD oldValue;
  DWORD newValue;
};
extern const PdlVersionRow aPdlVerTbl[2];

// ---- keys and decisions ---------------------------------------------------------

struct UpgradeDmKey {
  WORD dmSize, specVersion, driverExtra, structVersion, driverVersion;
  WCHAR model[33];
};
struct UpgradePdKey {
  WORD driverVersion, structVersion, size, modelId;
};

enum : int {
  UPGRADE_DEFAULTS = 1,
  UPGRADE_KEEP = 2,
  UPGRADE_CURRENT = 3,
  UPGRADE_LEGACY = 4,
};
int local_VersionUpCheck_DM(const UpgradeDmKey *source, const UpgradeDmKey *current);
int local_VersionUpCheck_PD(const UpgradePdKey *source, const UpgradePdKey *current);

// The key of a DEVMODE from outside; 0 without one (dmSize below 72, or
// the private versions and model name beyond dmSize + dmDriverExtra).
int upgrade_ReadDmKey(const void *devmode, UpgradeDmKey *key);

// ---- where the defaults come from ---------------------------------------------

// The model's defaults and the printer, as the upgrade reaches them. The
// driver binds them to the DEVMODE core and the printer's data.
typedef struct _UPGRADE_ENV {
  void *model;
  // Every default into a zero-filled full VRDDEVMODE and/or printer-data
  // block (either may be none). 1 on success.
  int (*setDefaults)(void *model, void *fullDevmode, void *printerData, LPCWSTR deviceName);
  // One setting back to its default. 1 on success.
  int (*resetToDefault)(void *model, DdmID id, void *fullDevmode, void *printerData);
  // The printer's current printer-data block (4472 bytes). 1 on success.
  int (*readPrinterData)(void *model, LPCWSTR deviceName, BYTE *block);
  // Stores non-device data (3836 bytes) as the printer's "N_Dev". 1 on success.
  int (*saveNonDev)(void *model, LPCWSTR deviceName, const BYTE *nonDev);
  // 1 when the model has the option as standard equipment.
  int (*isStandardOption)(void *model, DdmID id);
} UPGRADE_ENV;

// Results of both upgrades.
enum : int {
  UPGRADE_RESULT_UPGRADED = 0,
  UPGRADE_RESULT_KEPT = 1,
  UPGRADE_RESULT_DEFAULTS = 2,
  UPGRADE_RESULT_FAILED = -1,
};

// Writes the 1532-byte DEVMODE part into dst. printerDefault: the source is
// the printer's own default DEVMODE, whose non-device data an old layout
// hands on to the printer's "N_Dev"; no other DEVMODE touches it.
int upgrade_Devmode(const UPGRADE_ENV *env, const void *src, void *dst, LPCWSTR deviceName, BOOL printerDefault);
// Writes the 4472-byte block into dst; srcBytes are the bytes really there.
int upgrade_PrinterData(const UPGRADE_ENV *env, const void *src, DWORD srcBytes, void *dst);

WIN_END_DECLS
