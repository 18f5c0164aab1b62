// Item icons of owner-drawn lists: one choice's value (the first WORD of its
// device data) becomes the resource ID of its picture, by the paper
// orientation where the picture depends on it.
#include <cstring>

#include "ddm_access.h"
#include "ui/kinds/kinds.h"

namespace {

// Finds the picture for a list item by looking up its value in a small table that ends with a
// marker row. Some tables hold one picture for each value, others a pair chosen by the paper
// orientation, which is read from the current settings. The duplex lookup first works out the
// orientation of the finished sheet. In all of them 0 means no picture. The end of the file gives
// lists with item icons taller rows.
constexpr WORD kEnd = 0xFFFF;  // a table's last row
// Both columns hold the same ID where orientation makes no difference, as for value 1 in
// ResID_Nup.
struct Icon2 {
  WORD value, portrait, landscape;
};
struct Icon1 {
  WORD value, icon;
};

constexpr Icon2 ResID_Nup[] = {{1, 2357, 2357},   {2, 2358, 2359},   {4, 2360, 2361}, {8, 2362, 2363},
                               {16, 2364, 2365}, {32, 2366, 2367}, {kEnd, 0, 0}};
// The row for value 0 gives 0, the same answer as a value that is not in the table.
constexpr Icon2 ResID_NupOrient[] = {{0, 0, 0},       {1, 2369, 2371}, {2, 2368, 2370}, {3, 2375, 2375},
                                     {4, 2374, 2374}, {5, 2373, 2373}, {6, 2372, 2372}, {kEnd, 0, 0}};
constexpr Icon2 ResID_Dup[] = {{1, 2354, 2405}, {2, 2355, 2406}, {3, 2356, 2407}, {kEnd, 0, 0}};
constexpr Icon1 ResID_ColorMode[] = {{0, 2376}, {1, 2377}, {2, 2378}, {kEnd, 0}};
constexpr Icon1 ResID_PboDivision[] = {{514, 2379}, {771, 2380}, {1028, 2381}, {kEnd, 0}};
constexpr Icon1 ResID_QIE[] = {{0, 2400}, {3, 2401}, {4, 2402}, {5, 2403}, {6, 2404}, {kEnd, 0}};

constexpr WORD kOrientation = 7, kDuplexSide = 321, kLayout = 295;

// Reads one setting as a WORD. On failure it returns 0 and leaves *value unchanged.
int local_GetWordValue(const void *devmode, const void *printerData, WORD id, WORD *value) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  if (ddm_GetValue(id, const_cast<void *>(devmode), const_cast<void *>(printerData), &type, &size, &v) != 0)
    return 0;
  *value = WORD(v);
  return 1;
}

WORD ValueOf(const void *deviceData) {
  WORD v;
  // Copying the bytes works for data at any address, where reading through a WORD pointer would
  // need alignment. The data has to hold at least two bytes.
  memcpy(&v, deviceData, sizeof v);
  return v;
}

template <size_t N>
WORD local_SelectIconIDByOrient(WORD orientation, WORD value, const Icon2 (&table)[N]) {
  for (const Icon2 &r : table) {
    // The marker is tested before the value, so an item value of 0xFFFF finds no picture.
    if (r.value == kEnd) break;
    // Orientation 1 is portrait and 2 is landscape; anything else gives 0. In ResID_Nup value 4
    // with orientation 2 gives 2361.
    if (r.value == value) return orientation == 1 ? r.portrait : orientation == 2 ? r.landscape : 0;
  }
  return 0;
}

template <size_t N>
WORD local_SelectIconIDByPaperOrient(const void *devmode, const void *printerData, WORD value,
                                     const Icon2 (&table)[N]) {
  WORD orientation = 0;
  if (!local_GetWordValue(devmode, printerData, kOrientation, &orientation)) return 0;
  return local_SelectIconIDByOrient(orientation, value, table);
}

// The lookup for tables without an orientation. It reads no setting, yet it still returns 0 when
// devmode or printerData is null, like the other selectors.
template <size_t N>
WORD Single(const void *data, const void *devmode, const void *printerData, const Icon1 (&table)[N]) {
  if (!data || !devmode || !printerData) return 0;
  WORD value = ValueOf(data);
  for (const Icon1 &r : table) {
    if (r.value == kEnd) break;
    if (r.value == value) return r.icon;
  }
  return 0;
}

// Duplex pictures follow how the sheet comes out: a layout other than the
// plain ones turns the page across the sheet.
int local_IsOutPaperOrient(const void *devmode, const void *printerData, WORD *orientation) {
  WORD side = 0, orient = 0;
  if (!local_GetWordValue(devmode, printerData, kDuplexSide, &side) ||
      !local_GetWordValue(devmode, printerData, kOrientation, &orient))
    return 0;
  // A side value of 2 keeps the paper orientation, whatever the layout is.
  if (side != 2) {
    WORD layout = 0;
    if (!local_GetWordValue(devmode, printerData, kLayout, &layout)) return 0;
    // Layouts 1, 4 and 16 keep the orientation and others swap it. With side 1, orientation 1 and
    // layout 2 the result is 2, so duplex value 1 shows picture 2405 instead of 2354.
    if (layout != 1 && layout != 4 && layout != 16) {
      *orientation = orient == 1 ? 2 : 1;
      return 1;
    }
  }
  *orientation = orient;
  return 1;
}

}  // namespace

WORD ItemIcon_SelectIconResID_Nup(DWORD, const void *data, const void *devmode, const void *printerData) {
  if (!data || !devmode || !printerData) return 0;
  return local_SelectIconIDByPaperOrient(devmode, printerData, ValueOf(data), ResID_Nup);
}

WORD ItemIcon_SelectIconResID_NupOrient(DWORD, const void *data, const void *devmode, const void *printerData) {
  if (!data || !devmode || !printerData) return 0;
  return local_SelectIconIDByPaperOrient(devmode, printerData, ValueOf(data), ResID_NupOrient);
}

WORD ItemIcon_SelectIconResID_Duplex(DWORD, const void *data, const void *devmode, const void *printerData) {
  if (!data || !devmode || !printerData) return 0;
  WORD orientation = 0;
  // If a setting needed for the orientation cannot be read, no picture is chosen.
  if (!local_IsOutPaperOrient(devmode, printerData, &orientation)) return 0;
  return local_SelectIconIDByOrient(orientation, ValueOf(data), ResID_Dup);
}

WORD ItemIcon_SelectIconResID_ColorMode(DWORD, const void *data, const void *devmode, const void *printerData) {
  return Single(data, devmode, printerData, ResID_ColorMode);
}
WORD ItemIcon_SelectIconResID_PboDivision(DWORD, const void *data, const void *devmode, const void *printerData) {
  return Single(data, devmode, printerData, ResID_PboDivision);
}
WORD ItemIcon_SelectIconResID_QIE(DWORD, const void *data, const void *devmode, const void *printerData) {
  return Single(data, devmode, printerData, ResID_QIE);
}

namespace {
// A list with item icons has to be named here to get the taller rows; the selectors above do not
// consult this table.
constexpr DWORD LcbxWithItemIcon[] = {1012, 1351, 1007, 1615, 1476, 1018, 1019, 1020, 1079, 1225};
}

int Lcbx_IsItemIconCtr(DWORD controlId) {
  for (DWORD id : LcbxWithItemIcon)
    if (id == controlId) return 1;
  return 0;
}

// Control 1012 is in the table and gets 26; a control outside it gets 15.
int uiLcbx_SetHeight(DWORD controlId) { return Lcbx_IsItemIconCtr(controlId) ? 26 : 15; }

// The height depends on the control ID alone, so the window is not used.
int uiListItemHeight(HWND, DWORD controlId) { return uiLcbx_SetHeight(controlId); }
