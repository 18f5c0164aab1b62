// The library's own tables: the secret strings and their input limits, and
// the rows that copy the per-user settings block to and from the
// printer-data block. The DmaID conversion is the data core's.
#pragma once

#include "core/dmaid_tables.h"
#include "ddm_types.h"

// {FuncID, value type, offset in the block, size}; a table ends in a zero row.
struct DmaUserSettingRow {
  WORD funcId;
  WORD type;
  DWORD offset;
  DWORD size;
};
extern const DmaUserSettingRow CurUser_HeaderDataTable[];
extern const DmaUserSettingRow CurUser_DocDataTable[];
extern const DmaUserSettingRow CurUser_PrnDataTable[];

// Per-user block, layout version 3: version at 0, model name at 8.
inline constexpr DWORD kUserModelNameOffset = 8;
inline constexpr DWORD kUserModelNameSize = 34;

// The secret strings: {DmaID, FuncID, input limit in bytes with the NUL}.
// They are passwords (secure print, job owner, document box, accounting
// user), and so are write-only and stored enciphered whichever DmaID reaches
// them: the plain DmaIDs of the same settings (0x0427 for 0x1427, the
// secure-print password, and its siblings) are never read back in the clear
// and never store clear text.
struct DmaSecretRow {
  WORD dmaId;
  WORD funcId;
  DWORD limit;
};
inline constexpr int kDmaSecrets = 8;
extern const DmaSecretRow BuffSize_EncryptedPasswordWithEncrypting[kDmaSecrets];

// The secret whose setting this is, or none.
const DmaSecretRow *DmaSecretOfFuncID(WORD funcId);
