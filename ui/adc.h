// The device-configuration query's items and the tray matching: what the
// printer reports of its trays turned into the model's paper codes,
// orientations and paper types.
#pragma once

#include <string>
#include <vector>

#include "core/cddd.h"
#include "win/windef.h"

// One answer. Inside the process only: a text (type 6) is held by address
// and belongs to the result.
struct AdcItem {
  WORD id;          // setting ID; 0 an empty slot
  WORD type;        // 1 boolean, 2 and 3 16-bit, 4 and 5 32-bit, 6 UTF-16 text
  DWORD size;       // bytes; text: (characters + 1) x 2
  ULONG_PTR value;  // the value, or the text's address
};

// Value kinds of a query.
enum : WORD { ADC_KIND_BOOL = 1, ADC_KIND_INT = 4, ADC_KIND_UINT = 5, ADC_KIND_STRING = 6 };

// How a query reads one value by attribute name: 1 with the value (a 32-bit
// number, or for strings the text), 0 when it cannot be read.
struct AdcReader {
  void *context;
  bool local;  // the local road: dimensions come in 0.1 mm
  int (*read)(void *context, WORD kind, LPCWSTR name, DWORD index, LONG *number, std::u16string *text);
};

// ---- tray matching --------------------------------------------------------

struct TmPaper {
  WORD id;
  WORD width;   // 0.1 mm
  WORD length;
};
struct TmPaperType {
  WORD id;
  std::u16string name;
};
struct TmTray {
  WORD id;
  WORD lowerWidth, lowerLength, upperWidth, upperLength;  // 0.1 mm
  std::vector<WORD> papers;
  WORD index;  // 0: no tray-index record applies
};
struct TmCondition {
  BYTE op;
  WORD id;
  WORD type;
  WORD size;
  bool hasValue;
  LONG number;           // the value of a number type
  std::u16string text;   // of type 6
  BYTE connector;        // 2 OR with the next, 3 or 4 end of a group, else AND
};
struct TmIndexRecord {
  std::vector<TmCondition> conditions;
  std::vector<std::pair<WORD, WORD>> trays;  // tray ID -> tray index
};
struct TmDeviceTray {
  LONG index;
  LONG direction;
  LONG feed;     // dimension along the feed direction, um
  LONG across;   // across it, um
  std::u16string mediaType;
};
struct TmUserSize {
  WORD code;
  WORD width;   // 0.1 mm
  WORD length;
};

enum : WORD {
  TM_PAPER_UNKNOWN = 273,  // no size reported, or outside the tray's limits
  TM_PAPER_CUSTOM = 275,   // a size within the tray's limits that no paper has
  TM_TYPE_UNKNOWN = 28,
};

// 1 met, 0 not met, -1 error (no such sheet item, another type or size, an
// unknown operator).
int local_CheckOptionCondition(const TmCondition &c, const AdcItem *items, size_t count);
int local_TrayIndexCheckConditionsOf(const std::vector<TmCondition> &conditions, const AdcItem *items, size_t count);
WORD local_GetTrayIndex(WORD trayId, const std::vector<TmIndexRecord> &records, const AdcItem *items, size_t count);

// The paper code, width and length (0.1 mm) of a device tray's size.
WORD local_SearchPaperSizeId(const TmDeviceTray &t, const TmTray &tray, const std::vector<TmPaper> &papers,
                             const std::vector<TmUserSize> &users, WORD *width, WORD *length);
WORD tm_Orientation(const TmDeviceTray &t, bool capBit31);
// The paper type and, for a custom type, its name (empty for none).
WORD local_SearchPaperTypeId(const std::u16string &mediaType, const std::vector<TmPaperType> &types,
                             std::u16string *name);
// Six slots per device tray, packed from the start. Texts of the items are
// new blocks (malloc) that the caller frees with tm_FreeItems.
bool local_SearchInputBinPapers(const std::vector<TmDeviceTray> &devices, const std::vector<TmTray> &trays,
                                const std::vector<TmPaper> &papers, const std::vector<TmPaperType> &types,
                                const std::vector<TmUserSize> &users, bool capBit31, std::vector<AdcItem> *out);
void tm_FreeItems(std::vector<AdcItem> *items);

// Text between the first "(" and the last ")"; false when there is none.
bool uiCom_CutOutString(const std::u16string &text, std::u16string *out);

// The whole matching over the model file and the device's answers.
bool local_GetInputTrayInfo(PFINFO f, const AdcReader &reader, const AdcItem *sheetItems, size_t sheetCount,
                            const std::vector<TmUserSize> &users, std::vector<AdcItem> *out);
// Reading the model's lists (each must have an entry and every record must read).
bool tm_ReadModel(PFINFO f, const AdcItem *sheetItems, size_t sheetCount, std::vector<TmPaper> *papers,
                  std::vector<TmPaperType> *types, std::vector<TmTray> *trays);
bool local_GetInputBinStatus(const AdcReader &reader, std::vector<TmDeviceTray> *out);
