// The administrator's pre-configuration file: an INI file beside the driver,
// named after the model's linked file with the extension "cfg", with one
// section per model (blanks, '-' and '/' made '_') or "default". Keys are a
// setting name and ".default", ".enforced" or ".display" ("hide", "dimout",
// "show"), or a macro name alone.
#pragma once

#include "ddd.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

// Flags of a preset.
enum : WORD {
  PRECONFIG_DEFAULT = 1,
  PRECONFIG_ENFORCED = 2,  // wins over the default
  PRECONFIG_HIDE = 4,
  PRECONFIG_DIMOUT = 8,
  PRECONFIG_SHOW = 16,
};

// Kinds of PreConfig_SetAllDataToDDM.
enum : int {
  PRECONFIG_KIND_DEFAULTS = 0,  // defaults and enforced values
  PRECONFIG_KIND_ENFORCED = 1,  // enforced values only (after a merge)
};

typedef struct _PRECONFIG_NAME {  // a setting or macro name and its ID
  const WCHAR *name;
  DWORD id;
} PRECONFIG_NAME;

typedef struct _PRECONFIG_WORD {  // a value word and its number
  const WCHAR *word;
  DWORD value;
} PRECONFIG_WORD;

typedef struct _PRECONFIG_PRESET {
  WORD id;
  DWORD value;
  WORD flags;
} PRECONFIG_PRESET;

typedef struct _PRECONFIG_MACRO {
  DWORD id;
  DWORD value;
} PRECONFIG_MACRO;

// Entries lie in the reverse of the order in which they were read.
typedef struct _PRECONFIG {
  WORD presetCount;
  WORD macroCount;
  PRECONFIG_PRESET *presets;
  PRECONFIG_MACRO *macros;
} PRECONFIG;

extern const PRECONFIG_NAME PreConfigFuncIdTbl[];
extern const PRECONFIG_WORD PreConfigValueTbl[];
extern const PRECONFIG_NAME PreConfigMacroIdTbl[];

// The file's path beside the driver (free with free()), or none: no driver
// directory, a linked-file name that is not a bare name with an extension,
// or a path of 260 characters or more.
LPWSTR PreConfig_GetPreConfigFileName(DDDFILE *main);
// The section a model's presets are read from.
void PreConfig_SectionName(LPCWSTR modelName, LPWSTR section, DWORD cch);
// None when the file does not exist; re-reads the trace switch after it.
PRECONFIG *PreConfig_OpenFileEx(LPCWSTR modelName, LPCWSTR path);
// The tables end in a row with a null name or word.
PRECONFIG *PreConfig_OpenFile(LPCWSTR modelName, LPCWSTR path, const PRECONFIG_NAME *names,
                              const PRECONFIG_WORD *words, const PRECONFIG_NAME *macros);
int PreConfig_CloseFileEx(PRECONFIG *pc);
int PreConfig_CloseFile(PRECONFIG *pc);
// Writes the presets through the settings access: the file's own first,
// then the groups of macros that are on (so these win). Failures of single
// settings are ignored; 1.
int PreConfig_SetAllDataToDDM(const PRECONFIG *pc, void *devmode, void *printerData, int kind);
// The preset default or enforced value of a setting, translated, in the
// caller's pointer-sized value cell; FALSE when there is none.
BOOL PreConfig_GetDefaultData(WORD id, const PRECONFIG *pc, ULONG_PTR *cell, WORD type);
// The flags of a setting, macros first; FALSE when none names it.
BOOL PreConfig_GetPropertyFlg(WORD id, const PRECONFIG *pc, WORD *flags);
// A value text as a number: a word of the value table, else a leading
// decimal number, else 0.
DWORD PreConfig_ValueOf(LPCWSTR text, const PRECONFIG_WORD *words);

WIN_END_DECLS
