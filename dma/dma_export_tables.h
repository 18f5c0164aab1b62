// The library's own tables: the conversion of public DmaIDs to setting IDs,
// the secret strings and their input limits, and the rows that copy the
// per-user settings block to and from the printer-data block.
#pragma once

#include "ddm_types.h"

// {DmaID, FuncID}; a list ends in a zero pair.
struct DmaIdPair {
  WORD dmaId;
  WORD funcId;
};

// {list, lowest DmaID, highest DmaID}; the table ends in a zero row.
struct DmaConvertRow {
  const DmaIdPair *list;
  WORD lowId;
  WORD highId;
};

inline constexpr int kDmaConvertRows = 13;
extern const DmaConvertRow SerchConvertFuncID_Tbl[kDmaConvertRows + 1];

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

// 0 when the DmaID has no setting.
WORD DmaConvertFuncID(WORD dmaId);
// The secret whose setting this is, or none.
const DmaSecretRow *DmaSecretOfFuncID(WORD funcId);
