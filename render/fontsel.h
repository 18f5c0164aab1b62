// Which device font stands in for a TrueType face: the printer's
// substitution table first, then, where the settings allow it, a score of
// every device font against the face (character set, name and its alias
// group, pitch and family, italic and weight). Also the list of installed
// TrueType families that keeps like-named device fonts out of the engine.
//
// kvxttpcl.tmp (written by the user interface into the system folder):
//   0  4  byte count n, little-endian
//   4  n  UTF-16 family names, each NUL-terminated, the list ended by an
//         empty name; the file is exactly n + 4 bytes.
#pragma once

#include "core/cddd.h"
#include "render/devfont.h"
#include "win/winddi.h"
#include "win/windef.h"

// Results of a selection.
enum : WORD {
  FONTSEL_NONE = 1,
  FONTSEL_FOUND = 2,
  FONTSEL_NOMEM = 3,
  FONTSEL_NOMETRICS = 4,
  FONTSEL_FAIL = 5,
};

// slot: the device's substitution table (loaded on first use, freed with
// the device). The index is that of the device-font entry.
WORD common_selectSubstFont(void **slot, FONTOBJ *fo, LPCWSTR face, HANDLE printer, PFINFO model, DWORD count,
                            const DevFontInfo *entries, DWORD *index);
WORD common_selectDevFont(void **slot, FONTOBJ *fo, LPCWSTR face, HANDLE printer, PFINFO model, DWORD count,
                          const DevFontInfo *entries, DWORD *index);
// 2 selects the PCL alias table (the only one) and gives 1; else 0.
int common_set_Fontset(int set);

enum : int { ALIAS_REQ_COUNT = 1, ALIAS_REQ_NAME = 2 };
// Request 1: the number of groups. Request 2: a new copy (NTKernel_MFree)
// of the index-th name of the group, none after its last. FALSE for a
// group beyond the table or a bad request.
BOOL aliasTableFuncs(int request, DWORD *groups, DWORD group, DWORD index, WCHAR **name);
int aliasFace(LPCWSTR face, DWORD group);
// Case-insensitive comparison of the first min(len a, len b) characters:
// 0 when equal, -1 for a missing string, else 1.
int compareLimitStringL(LPCWSTR a, LPCWSTR b);

// The scoring steps over a score buffer of one byte per entry; each gives
// 0 for a missing argument or an entry without a face name, else 1.
struct FontScore {
  BYTE *scores;
  DWORD count;
  BYTE best;
};
int scoreSubstFonts(FontScore *s, const DevFontInfo *entries, LPCWSTR device);
int scoreSameCharsetFonts(FontScore *s, const DevFontInfo *entries, BYTE charSet);
int scoreNearCharsetFonts(FontScore *s, const DevFontInfo *entries, BYTE charSet);
int scoreFaceName(FontScore *s, const DevFontInfo *entries, LPCWSTR face);
int scorePitchAndFamily(FontScore *s, const DevFontInfo *entries, LPCWSTR face, BYTE pitchAndFamily);
int scoreItalicsAndBold(FontScore *s, const DevFontInfo *entries, USHORT weight, BOOL italic);
int scoreCharset(BYTE entry, BYTE font);
int scoreNearCharset(BYTE entry, BYTE font);
int scoreNames(LPCWSTR entryFace, LPCWSTR fontFace, DWORD group);
int scorePAndF(LPCWSTR fontFace, BYTE entryPF, BYTE fontPF);
int scoreIAndB(WORD entryWeight, WORD fontWeight, BYTE entryItalic, BOOL italicWanted);

// The installed families as one engine block (NTKernel_MFree) of
// NUL-terminated names ended by an empty one, or none.
WCHAR *GetSystemTrueTypeFontFamilyList(HDEV hdev);
// The list file's path from the model file's: up to the last "system32",
// then "\kvxttpcl.tmp"; FALSE when there is no "system32".
BOOL GetSysTTFListFileName(LPCWSTR modelPath, WCHAR *out, DWORD units);
WCHAR *GetSystemTrueTypeFontList_FromFile(LPCWSTR path);
// The names out of the file's bytes; none unless they are well formed.
WCHAR *dfont_ParseTTFamilyList(const BYTE *bytes, DWORD size);
