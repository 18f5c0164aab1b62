// The favourites' settings tree of the Edit dialog: groups like the pages
// of the sheet, one line per setting ("name : value"), "*" in front of a
// value that differs from the model's default, and every group holding
// such a line opened.
#pragma once

#include "core/cddd.h"
#include "win/windows.h"

inline constexpr DWORD FAVTREE_END = static_cast<DWORD>(-3);

// Title string (0 none, FAVTREE_END ends a table), setting (0 a title line
// only) and children.
struct FavTreeRow {
  DWORD title;
  WORD id;
  const FavTreeRow *children;
};

extern const FavTreeRow UserDevmodeTbl[];
extern const FavTreeRow UserDevmodeTblMono[];  // the colour group of monochrome printers
// Children of the rows that choose them by value (334, 321) or by the
// cover and insert dialog kind (0x900A); none for other values.
const FavTreeRow *favTree_ChildrenByValue(WORD id, LONG value);

// What the tree is built from.
struct FavTreeEnv {
  HANDLE printer;
  PFINFO model;
  HMODULE resources;   // title strings
  BYTE *devmode;       // the favourite's settings (internal VRDDEVMODE)
  BYTE *printerData;   // the sheet's
  WORD unit;           // the sheet's default unit: 0 millimetres, 1 inches
  BOOL monochrome;
  DWORD coverKind;     // the cover and insert dialog kind
  DWORD caps[2];       // the model's capability words
  WORD number;         // the favourite's number: its stored margins
};

// Empties tree and builds it from UserDevmodeTbl; 1, 0 on bad arguments.
int favTree_Build(const FavTreeEnv *env, HWND tree);
// The same from another table of the same shape.
int favTree_BuildFrom(const FavTreeEnv *env, HWND tree, const FavTreeRow *rows);

struct MsgInfo;
// The Edit dialog's tree control treeId shows devmode, or favourite number
// from the store when devmode is none, through the work area's buffer; 0
// without the sheet's data or the favourite.
int uiDispFavoriteTree(MsgInfo *ctx, HWND dialog, PFINFO model, const BYTE *devmode, WORD number, DWORD treeId);
