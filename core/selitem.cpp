// Select-item records built from the descriptor tables and the model file,
// and the icons of the model file's choices.
#include "core/selitem.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/kvlib.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "ddm_cdm.h"
#include "win/winbase.h"

namespace {

// Counts outside 1 to this limit are refused when the head is made and again before the choices
// are allocated.
constexpr LONG kMaxChoices = 0x10000;
constexpr DWORD kMaxNameChars = 128;

// Gives a new calloc block for the caller to free, or null for a null source or when memory runs
// out. Text past 4096 characters is dropped.
LPWSTR copyName(LPCWSTR s) {
  if (!s) return nullptr;
  size_t n = 0;
  while (s[n] && n < 4096) ++n;
  auto *d = static_cast<LPWSTR>(calloc(n + 1, sizeof(WCHAR)));
  if (d) memcpy(d, s, n * sizeof(WCHAR));
  return d;
}

// The settings whose choice values are paper codes; relabelPapers is run for these alone.
bool isPaperList(WORD id) { return id == 0x0008 || id == 0x0106 || id == 0x0720 || (id >= 0x1801 && id <= 0x180A); }

// A model-file value as a cell: strings and fonts as new blocks, numbers
// from at most their own width of the bytes that are there.
bool cellFromValue(WORD type, const void *value, DWORD size, ULONG_PTR *cell) {
  const BYTE *b = static_cast<const BYTE *>(value);
  *cell = 0;
  if (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) {
    DWORD bytes = type == DDM_TYPE_FONT ? sizeof(LOGFONTW) : size;
    // The two zeroed bytes past the data end a string whose stored bytes carry no NUL. A font
    // block is a full LOGFONTW whatever size came in.
    BYTE *copy = static_cast<BYTE *>(calloc(1, bytes + 2));
    if (!copy) return false;
    // A short font record leaves the tail zero and a long one is cut. A null value leaves an empty
    // string or a zeroed font.
    if (b) memcpy(copy, b, std::min(size, bytes));
    *cell = reinterpret_cast<ULONG_PTR>(copy);
    return true;
  }
  DWORD width = type == DDM_TYPE_BYTE ? 1 : (type == DDM_TYPE_SHORT || type == DDM_TYPE_WORD) ? 2 : 4;
  DWORD v = 0;
  // Low byte first, stopping at the bytes present: for a two-byte type, 34 12 gives 0x1234 and a
  // lone 34 gives 0x34.
  for (DWORD i = 0; b && i < width && i < size; ++i) v |= static_cast<DWORD>(b[i]) << (8 * i);
  // Signed types keep their sign across the whole cell: FE FF becomes -2 as a short but 65534 as a
  // word.
  if (type == DDM_TYPE_SHORT) *cell = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<SHORT>(v)));
  else if (type == DDM_TYPE_LONG) *cell = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(v)));
  else *cell = v;
  return true;
}

// These types keep a heap pointer in the value cell, the others the number itself. Storing,
// clearing and freeing all follow this test, so they must agree on it.
bool ownsBlock(WORD type) { return type == DDM_TYPE_STRING || type == DDM_TYPE_FONT; }

// The constant list description of a descriptor, when it has one for
// the given part (bit 2 the description, bit 3 the choices).
const CDM_SELECT_LIST_DESC *constantList(const CdmDescriptor *desc, DWORD part) {
  // On null the callers turn to cdmGetDescriptorListInfo or cdmGetDescriptorListItem, provided the
  // descriptor itself flags the part.
  if (!desc || !desc->constant || !(desc->constant->flags & part)) return nullptr;
  return static_cast<const CDM_SELECT_LIST_DESC *>(desc->constant->listInfo);
}

LONG constantCount(const CDM_SELECT_LIST_DESC &d) {
  switch (d.method) {
    case SELMETHOD_BOOL: return 2;
    // Clamped to one above the limit before the cast, so a huge unsigned count cannot turn
    // negative or pass as valid; cdmSetParamSelectItemInfoData then refuses it.
    case SELMETHOD_LIST: return static_cast<LONG>(std::min<DWORD>(d.count, kMaxChoices + 1));
    case SELMETHOD_ONE: return 1;
    case SELMETHOD_MAXMIN:
    case SELMETHOD_INPUT: return 3;
  }
  // An unknown method yields a count that the same range check refuses.
  return -1;
}

// A string of the resource module of at most `chars` characters, or none.
std::u16string resourceString(HMODULE resources, LONG id, int chars, bool *ok) {
  std::vector<WCHAR> buf(static_cast<size_t>(chars) + 1, 0);
  // Ids outside 16 bits are not looked up, as the cast could otherwise hit another string. A
  // length of 0, for a missing or an empty string, counts as failure.
  int n = id >= 0 && id <= 0xFFFF ? LoadStringW(resources, static_cast<UINT>(id), buf.data(), chars + 1) : 0;
  *ok = n > 0;
  return *ok ? std::u16string(buf.data(), static_cast<size_t>(n)) : std::u16string();
}

// Null when the record has no choices yet or the index lies outside the count, which makes the
// filler fail instead of writing out of bounds.
SELECT_ITEM_DATA *frameChoice(CDM_SELECT_FRAME *frame) {
  if (!frame || !frame->info || !frame->info->items || frame->index < 0 || frame->index >= frame->info->count)
    return nullptr;
  return &frame->info->items[frame->index];
}

// The type must be the one the value was stored under, since it decides whether the cell is a
// pointer to free. Icon and palette are left alone.
void clearChoice(WORD type, SELECT_ITEM_DATA &c) {
  free(c.name);
  if (ownsBlock(type) && c.hasValue) free(reinterpret_cast<void *>(c.value));
  c.name = nullptr;
  c.value = 0;
  c.hasValue = FALSE;
}

// Every filler ends here: the choice at the frame's index gets the name and
// (unless hasValue is false) the value, a string or font as a new block.
bool storeChoice(CDM_SELECT_FRAME *frame, WORD type, ULONG_PTR value, bool hasValue, LPCWSTR name) {
  SELECT_ITEM_DATA *c = frameChoice(frame);
  if (!c) return false;
  SELECT_ITEM_INFO *info = frame->info;
  // One value type for the whole record: cdmSelectInfoFree frees by it.
  if (type != info->type && (ownsBlock(type) || ownsBlock(info->type)))
    for (LONG i = 0; i < info->count; ++i)
      if (i != frame->index && info->items[i].hasValue) return false;
  // Done under the old type, hence before info->type changes. The old name and block are gone from
  // here on, so the name and value passed in must not point at them.
  clearChoice(info->type, *c);
  info->type = type;
  if (name && !(c->name = copyName(name))) return false;
  if (!hasValue) return true;
  if (ownsBlock(type)) {
    const void *p = reinterpret_cast<const void *>(value);
    DWORD size = 0;
    // Size in bytes without the NUL, which cellFromValue adds. A null pointer keeps size 0 and is
    // stored as an empty string or zeroed font, still counting as a value.
    if (p && type == DDM_TYPE_STRING) {
      size_t n = 0;
      while (static_cast<LPCWSTR>(p)[n] && n < 4096) ++n;
      size = static_cast<DWORD>(n * sizeof(WCHAR));
    } else if (p) {
      size = sizeof(LOGFONTW);
    }
    if (!cellFromValue(type, p, size, &c->value)) return false;
  } else if (!cdmSetData(&c->value, type, value)) {
    return false;
  }
  // Set last: after a failure above, the choice has no value and cdmSelectInfoFree leaves its cell
  // alone.
  c->hasValue = TRUE;
  return true;
}

// Method, count and name of the model file's option; with `nameOnly` the
// name alone, and an option the model lacks is no failure.
bool modelInfo(PFINFO f, SELECT_ITEM_INFO *info, bool nameOnly = false) {
  WORD display = 0;
  LONG count = 0;
  LPCWSTR name = nullptr;
  void *rec = nullptr;
  if (!cdddGetSelectItemInfo(f, info->id, &display, &count, &name, &rec, nullptr)) return nameOnly;
  if (!nameOnly) {
    info->method = display;
    info->count = count;
  }
  // Copied out before the record is released, because the name may point into it.
  std::u16string n = name ? std::u16string(name).substr(0, kMaxNameChars) : std::u16string();
  cdddSelectItemInfoFree(rec);
  // The field is overwritten without a free, so info must come in without a name. An empty model
  // name leaves it null.
  if (!n.empty() && !(info->name = copyName(n.c_str()))) return false;
  return true;
}

bool constantChoice(const CDM_SELECT_LIST_DESC &d, CDM_SELECT_FRAME *frame) {
  LONG i = frame->index;
  // Positions past the table, or a missing table, read as 0.
  auto at = [&](DWORD k) { return d.values && k < d.count ? d.values[k] : 0; };
  switch (d.method) {
    // The first choice is 1 and the second 0.
    case SELMETHOD_BOOL: return cdmSetParamSelectItemBoolData(d.type, 1, 0, frame) == 1;
    case SELMETHOD_LIST: {
      if (!d.values || i >= static_cast<LONG>(d.count)) return false;
      // A non-negative nameBase numbers the resource strings: base 500 gives the choice at index 3
      // string 503. With a negative base the name comes from the table, or there is none.
      LPCWSTR name = d.nameBase < 0 && d.names ? d.names[i] : nullptr;
      return cdmSetParamSelectItemListData(d.type, d.values[i], d.nameBase < 0 ? -1 : d.nameBase + i, name, frame) == 1;
    }
    // Without a value in the table the single choice still exists but is marked as having none.
    case SELMETHOD_ONE: return storeChoice(frame, d.type, at(0), d.values && d.count, nullptr);
    case SELMETHOD_MAXMIN:
      if (!d.values || d.count < 3) return false;
      return cdmSetParamSelectItemMaxMinData(d.type, static_cast<LONG>(at(0)), static_cast<LONG>(at(1)),
                                             static_cast<LONG>(at(2)), frame) == 1;
    case SELMETHOD_INPUT:
      // Two values are enough, since the third choice of an input range carries no value.
      if (!d.values || d.count < 2) return false;
      return cdmSetParamSelectItemInputData(static_cast<LONG>(at(0)), static_cast<LONG>(at(1)), frame) == 1;
  }
  return false;
}

bool callbackChoice(PFINFO f, const CDM_ENUM_ITEM_DATA *names, CDM_SELECT_FRAME *frame) {
  CDM_LIST_ITEM item{};
  if (!cdmGetDescriptorListItem(f, frame->info->id, names, frame->index, &item)) return false;
  bool noValue = frame->info->method == SELMETHOD_INPUT && frame->index == 2;
  bool ok = storeChoice(frame, item.type, item.value, !noValue, item.name);
  // storeChoice has made its own copies by now, so the item can be released whether or not it
  // succeeded.
  cdmListItemFree(&item);
  return ok;
}

bool modelChoice(PFINFO f, SELECT_ITEM_INFO *info, LONG index) {
  SELECT_ITEM_DATA &c = info->items[index];
  DDD_GUIDATA_REC *data = nullptr;
  // The model file numbers choices from 1, so index 0 asks for choice 1.
  if (!cdddGetSelectItemData(f, info->id, static_cast<WORD>(index + 1), &data, nullptr)) return false;
  const void *value = nullptr;
  LPCWSTR name = nullptr;
  WORD type = 0;
  const DDD_RAWICON *icon = nullptr;
  bool ok = cdddGetSelectItemForDataTbl(data, &value, &name, &type, &icon) != 0;
  if (ok && name) ok = (c.name = copyName(name)) != nullptr;
  // One value type for the whole record, as cdmSelectInfoFree frees by it:
  // a choice without a value (the third of an input range, often the
  // setting's default text) leaves it alone, and a choice that would mix
  // blocks with numbers fails the record.
  if (ok && !(info->method == SELMETHOD_INPUT && index == 2)) {
    // Choices are filled in rising order, so those before this index are the ones that can already
    // hold a value.
    if (type != info->type && (ownsBlock(type) || ownsBlock(info->type)))
      for (LONG i = 0; i < index && ok; ++i) ok = !info->items[i].hasValue;
    if (ok) {
      info->type = type;
      ok = cellFromValue(type, value, data->valueSize, &c.value);
      c.hasValue = ok;
    }
  }
  // A choice may lack an icon, but one whose icon cannot be made fails, and the whole record with
  // it.
  if (ok && icon && icon->data)
    ok = cdmCreateSelectItemIcon(nullptr, icon->data, icon->size, &c.icon, &c.palette) == 1;
  // Name, value and icon are the record's own copies by now; the model data goes on success and
  // failure alike.
  cdddSelectItemDataFree(data);
  return ok;
}

// User-defined papers show their names and sizes; the custom size of a
// tray (275) shows the size its tray settings hold.
void relabelPapers(HMODULE resources, SELECT_ITEM_INFO *info, void *devmode, void *printerData, void *context1,
                   void *context2, const CDM_UNITS *paperUnits, const CDM_UNITS *userUnits) {
  bool custom = false;
  for (LONG i = 0; i < info->count; ++i) {
    SELECT_ITEM_DATA &c = info->items[i];
    // A string or font cell holds a pointer, which must not be read as a paper code.
    if (!c.hasValue || ownsBlock(info->type)) continue;
    WORD code = static_cast<WORD>(c.value);
    LPWSTR label = nullptr;
    if (kvLib_IsUsrDefPaper(code) && userUnits) {
      CDM_DEFINE_INFO d{};
      WCHAR fallback[32] = {};
      // The fallback buffer supplies the label text when the definition found has an empty name.
      if (cdmSearchDefineInfo(devmode, printerData, code, info->type, &d, fallback, 32)) {
        CDM_PAPER_TEXT t{d.width, d.length, d.name[0] ? d.name : fallback};
        label = cdmGetDefinePaperName(resources, context1, context2, &t, userUnits);
      }
    } else if (code == 275 && !custom && paperUnits) {
      // Set before the lookup, so just the first choice with this code is tried, even if no label
      // comes of it.
      custom = true;
      WORD wid = 0, len = 0;
      if (ioBinLib_GetDimIdByConfigTray(info->id, &wid, &len)) {
        CDM_PAPER_TEXT t{static_cast<WORD>(CoreDDM_GetValueEx(devmode, printerData, wid)),
                         static_cast<WORD>(CoreDDM_GetValueEx(devmode, printerData, len)), u""};
        label = cdmGetDefinePaperName(resources, context1, context2, &t, paperUnits);
      }
    }
    // Without a label the name from the model or the built-in list stays. A new label becomes the
    // record's property and is later released with free.
    if (label) {
      free(c.name);
      c.name = label;
    }
  }
}

}  // namespace

extern "C" {

// The record without choices, and the names the callbacks need; the stamp
// list is made here and freed by the caller.
static SELECT_ITEM_INFO *createHead(HMODULE resources, PFINFO f, WORD id, void *context1, void *context2,
                                    const CdmDmDataFuncRow **row, const CDM_ENUM_ITEM_DATA **names,
                                    CDM_ENUM_ITEM_DATA **stamps) {
  *row = cdmSerchDmDataFuncTbl(id);
  // Pseudo settings (0x9000 and up) are answered by the model file alone.
  if (!*row && id < 0x9000) return nullptr;
  // Zeroed, so cdmSelectInfoFree can take the record at whatever stage building stops.
  auto *info = static_cast<SELECT_ITEM_INFO *>(calloc(1, sizeof(SELECT_ITEM_INFO)));
  if (!info) return nullptr;
  info->id = id;
  *names = static_cast<const CDM_ENUM_ITEM_DATA *>(context2);
  // For this setting the names come from the list made here and not from context2. It is handed
  // out through stamps even when the next step fails, so the caller must free it in both cases.
  if (id == 0x012A) *names = *stamps = cdmCreateEnumItemData(static_cast<HANDLE>(context1), f);
  if (!cdmCreateSelectItemInfoData(f, id, context1, info, *row, resources, *names)) {
    cdmSelectInfoFree(info);
    return nullptr;
  }
  return info;
}

// Sets the head of a record. With stringId -1 the present name stays.
int cdmSetParamSelectItemInfoData(WORD method, LONG count, LONG stringId, CDM_SELECT_FRAME *frame) {
  if (!frame || !frame->info || count <= 0 || count > kMaxChoices) return 0;
  SELECT_ITEM_INFO *info = frame->info;
  // The choices, once made, are sized by the count.
  if (info->items && count != info->count) return 0;
  // The name is loaded and copied before a field is touched, so a failure leaves the record as it
  // was.
  LPWSTR name = nullptr;
  if (stringId != -1) {
    bool ok = false;
    std::u16string s = resourceString(frame->resources, stringId, kMaxNameChars, &ok);
    if (!ok || !(name = copyName(s.c_str()))) return 0;
  }
  info->method = method;
  info->count = count;
  if (name) {
    free(info->name);
    info->name = name;
  }
  return 1;
}

int cdmSetParamSelectItemListData(WORD type, ULONG_PTR value, LONG stringId, LPCWSTR name, CDM_SELECT_FRAME *frame) {
  // The resource name lives in this call's own buffer: records may be
  // built on several threads.
  std::u16string text;
  // A string id takes precedence over the name passed in, and a missing string fails the choice.
  // The text need only last until storeChoice has copied it.
  if (stringId != -1) {
    bool ok = false;
    text = resourceString(frame ? frame->resources : nullptr, stringId, 255, &ok);
    if (!ok) return 0;
    name = text.c_str();
  }
  return storeChoice(frame, type, value, true, name) ? 1 : 0;
}

// Fills one of three choices by the frame's index: 0 the minimum, 1 the maximum, 2 the step. The
// caller runs through the indexes.
int cdmSetParamSelectItemMaxMinData(WORD type, LONG minimum, LONG maximum, LONG step, CDM_SELECT_FRAME *frame) {
  if (!frame || frame->index < 0 || frame->index > 2) return 0;
  LONG v = frame->index == 0 ? minimum : frame->index == 1 ? maximum : step;
  return storeChoice(frame, type, static_cast<ULONG_PTR>(v), true, nullptr) ? 1 : 0;
}

int cdmSetParamSelectItemBoolData(WORD type, ULONG_PTR first, ULONG_PTR second, CDM_SELECT_FRAME *frame) {
  if (!frame || frame->index < 0 || frame->index > 1) return 0;
  return storeChoice(frame, type, frame->index == 0 ? first : second, true, nullptr) ? 1 : 0;
}

int cdmSetParamSelectItemInputData(LONG minimum, LONG maximum, CDM_SELECT_FRAME *frame) {
  if (!frame || frame->index < 0 || frame->index > 2) return 0;
  LONG v = frame->index == 0 ? minimum : maximum;
  // Index 2 is stored without a value but under the same type, so the record's type does not
  // change between the three choices.
  return storeChoice(frame, DDM_TYPE_WORD, static_cast<ULONG_PTR>(v), frame->index != 2, nullptr) ? 1 : 0;
}

// Takes the head from one of three sources: the descriptor's constant list, its callbacks, or the
// model file when the descriptor has no list information or there is no row.
int cdmCreateSelectItemInfoData(PFINFO f, WORD id, void *, SELECT_ITEM_INFO *info, const CdmDmDataFuncRow *row,
                                HMODULE resources, const CDM_ENUM_ITEM_DATA *names) {
  if (!info) return 0;
  info->id = id;
  const CdmDescriptor *desc = row ? row->desc : nullptr;
  bool ok;
  if (desc && (desc->flags & CDM_DESC_LISTINFO)) {
    CDM_SELECT_FRAME frame{info, 0, resources};
    if (const CDM_SELECT_LIST_DESC *d = constantList(desc, CDM_DESC_LISTINFO)) {
      ok = cdmSetParamSelectItemInfoData(d->method, constantCount(*d), d->stringId, &frame) == 1;
    } else {
      CDM_LIST_INFO li{};
      // The callback's name is not used: -1 leaves it empty for the model file to supply below.
      ok = cdmGetDescriptorListInfo(f, id, names, &li) && cdmSetParamSelectItemInfoData(li.method, li.count, -1, &frame) == 1;
    }
    // The built-in lists know no name: the model's option of the setting
    // carries it, as it does for every other setting.
    if (ok && !info->name) ok = modelInfo(f, info, true);
  } else {
    ok = modelInfo(f, info);
  }
  // Also catches a count from modelInfo, which stores what the model file says unchecked.
  return ok && info->count > 0 && info->count <= kMaxChoices ? 1 : 0;
}

int cdmInitSelectItemDataTblFromRow(PFINFO f, const CdmDmDataFuncRow *row, SELECT_ITEM_INFO *info,
                                    HMODULE resources, const CDM_ENUM_ITEM_DATA *names) {
  // A record is filled once: existing choices are refused, as replacing them would lose their
  // blocks.
  if (!info || info->items || info->count <= 0 || info->count > kMaxChoices) return 0;
  // Zeroed entries have no name, value or icon, so a table filled halfway can still be freed.
  if (!(info->items = static_cast<SELECT_ITEM_DATA *>(calloc(info->count, sizeof(SELECT_ITEM_DATA))))) return 0;
  const CdmDescriptor *desc = row ? row->desc : nullptr;
  const CDM_SELECT_LIST_DESC *constant = constantList(desc, CDM_DESC_LIST);
  for (LONG i = 0; i < info->count; ++i) {
    CDM_SELECT_FRAME frame{info, i, resources};
    // The source is picked by the descriptor's list flag, apart from the head's flag: a head may
    // come from the descriptor and its choices from the model file.
    bool ok = !desc || !(desc->flags & CDM_DESC_LIST) ? modelChoice(f, info, i)
              : constant                              ? constantChoice(*constant, &frame)
                                                      : callbackChoice(f, names, &frame);
    // The partly filled table stays in the record; the owner releases it with cdmSelectInfoFree.
    if (!ok) return 0;
  }
  return 1;
}

int cdmInitSelectItemDataTbl(PFINFO f, WORD id, SELECT_ITEM_INFO *info, HMODULE resources,
                             const CDM_ENUM_ITEM_DATA *names, void *devmode, void *printerData,
                             const CDM_UNITS *units) {
  // The id must match the head, since it selects the descriptor row that fills the choices.
  if (!info || info->id != id) return 0;
  if (!cdmInitSelectItemDataTblFromRow(f, cdmSerchDmDataFuncTbl(id), info, resources, names)) return 0;
  if (isPaperList(id)) relabelPapers(resources, info, devmode, printerData, nullptr, nullptr, units, units);
  return 1;
}

// Gives the head alone, with items null. cdmInitSelectItemDataTbl can fill it later and needs the
// names passed again, as a list made here is gone on return.
SELECT_ITEM_INFO *local_CreateSelectInfoExceptItemInfo(HMODULE resources, PFINFO f, WORD id, void *context1,
                                                       void *context2, const CDM_UNITS *, void *, void *,
                                                       const CDM_UNITS *) {
  const CdmDmDataFuncRow *row = nullptr;
  const CDM_ENUM_ITEM_DATA *names = nullptr;
  CDM_ENUM_ITEM_DATA *stamps = nullptr;
  SELECT_ITEM_INFO *info = createHead(resources, f, id, context1, context2, &row, &names, &stamps);
  cdmDestroyEnumItemData(stamps);
  return info;
}

// Renews paper labels on a filled record, for instance after the device settings changed. It needs
// the choices in place, and returns 1 even when the setting or type calls for no relabelling.
int cdmEditPaperSelectData(HMODULE resources, WORD type, SELECT_ITEM_INFO *info, void *devmode, void *printerData,
                           const CDM_UNITS *units) {
  if (!info) return 0;
  if (isPaperList(info->id) && type == info->type)
    relabelPapers(resources, info, devmode, printerData, nullptr, nullptr, units, units);
  return 1;
}

// Builds the complete record: head, choices, then paper labels. The caller owns the result and
// releases it with cdmSelectInfoFree; on failure nothing is left behind.
SELECT_ITEM_INFO *cdmCreateSelectItemInfo(HMODULE resources, PFINFO f, WORD id, void *context1, void *context2,
                                          const CDM_UNITS *paperUnits, void *devmode, void *printerData,
                                          const CDM_UNITS *userUnits) {
  const CdmDmDataFuncRow *row = nullptr;
  const CDM_ENUM_ITEM_DATA *names = nullptr;
  CDM_ENUM_ITEM_DATA *stamps = nullptr;
  SELECT_ITEM_INFO *info = createHead(resources, f, id, context1, context2, &row, &names, &stamps);
  bool ok = info && cdmInitSelectItemDataTblFromRow(f, row, info, resources, names);
  if (ok && isPaperList(id)) relabelPapers(resources, info, devmode, printerData, context1, context2, paperUnits, userUnits);
  // Not sooner: names may point at this list while the callbacks fill the choices.
  cdmDestroyEnumItemData(stamps);
  if (!ok) {
    cdmSelectInfoFree(info);
    return nullptr;
  }
  return info;
}

int cdmSelectInfoFree(SELECT_ITEM_INFO *info) {
  if (!info) return 0;
  // A head without choices has a count but no items, so both are tested.
  for (LONG i = 0; info->items && i < info->count; ++i) {
    SELECT_ITEM_DATA &c = info->items[i];
    free(c.name);
    // The record's single type decides for every cell, which is why the fillers refuse to mix
    // blocks with numbers.
    if (ownsBlock(info->type) && c.hasValue) free(reinterpret_cast<void *>(c.value));
    if (c.icon) DestroyIcon(c.icon);
    if (c.palette) DeleteObject(c.palette);
  }
  free(info->items);
  free(info->name);
  free(info);
  return 1;
}

LPCWSTR cdmGetSelectFuncName(const SELECT_ITEM_INFO *info) { return info ? info->name : nullptr; }
SELECT_ITEM_DATA *cdmGetSelectItem(const SELECT_ITEM_INFO *info) { return info ? info->items : nullptr; }
// This is the head's count, which may be positive while the choices are not made yet.
LONG cdmGetSelectItemNum(const SELECT_ITEM_INFO *info) { return info ? info->count : -1; }

SELECT_ITEM_DATA *cdmGetSelectItemData(const SELECT_ITEM_INFO *info, LONG index) {
  if (!info || !info->items || index < 0 || index >= info->count) return nullptr;
  return &info->items[index];
}
SELECT_ITEM_DATA *cdmGetSelectItemDevData(const SELECT_ITEM_INFO *info, LONG index) {
  return cdmGetSelectItemData(info, index);
}
LPCWSTR cdmGetSelectItemName(const SELECT_ITEM_INFO *info, LONG index) {
  const SELECT_ITEM_DATA *c = cdmGetSelectItemData(info, index);
  return c ? c->name : nullptr;
}

// Finds the first choice whose name begins with the given text, so "A4" also finds "A4 Wide" if
// that comes first. The record must have its choices.
SELECT_ITEM_DATA *cdmGetSelectItemDevDataByItemName(const SELECT_ITEM_INFO *info, LPCWSTR name) {
  if (!info || !name) return nullptr;
  size_t n = std::char_traits<char16_t>::length(name);
  for (LONG i = 0; i < info->count; ++i) {
    LPCWSTR have = info->items[i].name;
    // The length test comes first and keeps memcmp inside a shorter name.
    if (have && std::char_traits<char16_t>::length(have) >= n && memcmp(have, name, n * sizeof(WCHAR)) == 0)
      return &info->items[i];
  }
  return nullptr;
}

// The icon stays the record's and is destroyed with it; callers must not destroy it. The same
// holds for the palette below.
HICON cdmGetIconHandle(const SELECT_ITEM_INFO *info, LONG index) {
  const SELECT_ITEM_DATA *c = cdmGetSelectItemData(info, index);
  return c ? c->icon : nullptr;
}
HPALETTE cdmGetPaletteHandle(const SELECT_ITEM_INFO *info, LONG index) {
  const SELECT_ITEM_DATA *c = cdmGetSelectItemData(info, index);
  return c ? c->palette : nullptr;
}
WORD cdmGetSelMethod(const SELECT_ITEM_INFO *info) { return info ? info->method : 0; }
int cdmSetSelMethod(SELECT_ITEM_INFO *info, WORD method) {
  if (!info) return 0;
  info->method = method;
  return 1;
}

// Number of colour table entries. The header's first field, its size, tells a core header from an
// info header; the copies avoid relying on alignment.
WORD cdmDIBNumColors(const void *header) {
  if (!header) return 0;
  DWORD size;
  memcpy(&size, header, 4);
  if (size == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER c;
    memcpy(&c, header, sizeof c);
    // A core header has no colour count: the depth gives the table.
    return c.bcBitCount <= 8 ? static_cast<WORD>(1u << c.bcBitCount) : 0;
  }
  BITMAPINFOHEADER h;
  memcpy(&h, header, sizeof h);
  // An explicit count wins over the depth and is capped to fit a WORD; callers check it against
  // their own limits.
  if (h.biClrUsed) return h.biClrUsed > 0xFFFF ? 0xFFFF : static_cast<WORD>(h.biClrUsed);
  switch (h.biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

HPALETTE cdmDIBCreatePalette(const void *header, DWORD size) {
  if (!header || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  memcpy(&h, header, sizeof h);
  WORD n = cdmDIBNumColors(header);
  // The sum is done in 64 bits so a large biSize cannot wrap. A full table with a 40-byte header
  // needs 40 + 256 * 4 = 1064 bytes.
  if (!n || n > 256 || h.biSize < sizeof h || static_cast<ULONGLONG>(h.biSize) + n * 4ULL > size) return nullptr;
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  auto *lp = reinterpret_cast<LOGPALETTE *>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = n;
  const BYTE *table = static_cast<const BYTE *>(header) + h.biSize;
  for (WORD i = 0; i < n; ++i) {
    // The table stores blue, green, red, while a palette entry wants red first: bytes 10 20 30
    // become red 30, green 20, blue 10.
    PALETTEENTRY e{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
    memcpy(buf.data() + offsetof(LOGPALETTE, palPalEntry) + i * sizeof e, &e, sizeof e);
  }
  return CreatePalette(lp);
}

// Builds an icon from one block holding header, colour table, colour rows and mask rows. Both
// outputs are cleared first, so they are null after a failure; on success the caller owns them.
int cdmCreateSelectItemIcon(HINSTANCE, const void *bitmap, DWORD size, HICON *icon, HPALETTE *palette) {
  if (icon) *icon = nullptr;
  if (palette) *palette = nullptr;
  if (!bitmap || !icon || size < sizeof(BITMAPINFOHEADER)) return 0;
  const BYTE *raw = static_cast<const BYTE *>(bitmap);
  BITMAPINFOHEADER h;
  memcpy(&h, raw, sizeof h);
  // The mask is one 32-bit word per row: at most 32 pixels wide.
  if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biWidth > 32 || h.biHeight <= 0 ||
      h.biHeight % 2 != 0 || h.biPlanes != 1 || h.biCompression != BI_RGB ||
      (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32))
    return 0;
  ULONGLONG colors = cdmDIBNumColors(raw);
  if (h.biBitCount <= 8 && colors > (1ULL << h.biBitCount)) return 0;
  if (h.biBitCount > 8) colors = 0;
  // The stored height covers colour image and mask together, so each has half the rows.
  LONG rows = h.biHeight / 2;
  // Colour rows are padded to 32 bits. For 32 by 64 at 4 bits: stride 16, image at 40 + 64 = 104,
  // mask at 104 + 512 = 616, end at 616 + 128 = 744.
  ULONGLONG stride = (static_cast<ULONGLONG>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  ULONGLONG image = h.biSize + colors * 4, mask = image + stride * rows, end = mask + 4ULL * rows;
  if (end > size) return 0;

  // Header and table of the colour image alone, on a copy.
  std::vector<BYTE> bmi(sizeof(BITMAPINFOHEADER) + colors * 4 + 4);
  BITMAPINFOHEADER ch = h;
  ch.biSize = sizeof ch;
  ch.biHeight = rows;
  ch.biClrUsed = static_cast<DWORD>(colors);
  ch.biSizeImage = 0;
  memcpy(bmi.data(), &ch, sizeof ch);
  // The table must directly follow the 40-byte header in the copy, even where the source header is
  // longer. The size check above covers this read.
  memcpy(bmi.data() + sizeof ch, raw + h.biSize, colors * 4);

  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  HPALETTE pal = nullptr, oldPal = nullptr;
  if (colors == 256) {
    pal = cdmDIBCreatePalette(bmi.data(), static_cast<DWORD>(bmi.size()));
    if (pal) {
      // Selected before the bitmap is made so its colours are matched through this palette.
      oldPal = SelectPalette(dc, pal, FALSE);
      RealizePalette(dc);
    }
  }
  HBITMAP color = CreateDIBitmap(dc, &ch, CBM_INIT, raw + image, reinterpret_cast<const BITMAPINFO *>(bmi.data()),
                                 DIB_RGB_COLORS);
  // The stored mask rows run bottom-up; a device bitmap's run top-down.
  LONG maskStride = (h.biWidth + 15) / 16 * 2;
  std::vector<BYTE> maskBits(static_cast<size_t>(maskStride) * rows);
  // Each mask row keeps its leading bytes, as CreateBitmap wants rows padded to 16 bits: width 16
  // takes 2 of the 4 stored bytes, width 17 all 4.
  for (LONG r = 0; r < rows; ++r) memcpy(&maskBits[r * maskStride], raw + mask + 4 * (rows - 1 - r), maskStride);
  HBITMAP maskBm = CreateBitmap(h.biWidth, rows, 1, 1, maskBits.data());
  HICON made = nullptr;
  if (color && maskBm) {
    ICONINFO ii{TRUE, 0, 0, maskBm, color};
    made = CreateIconIndirect(&ii);
  }
  // CreateIconIndirect copies both bitmaps, so they are released whether or not the icon was made.
  if (color) DeleteObject(color);
  if (maskBm) DeleteObject(maskBm);
  // The palette must leave the device context before it can be deleted or handed to the caller.
  if (oldPal) SelectPalette(dc, oldPal, FALSE);
  DeleteDC(dc);
  if (!made) {
    if (pal) DeleteObject(pal);
    return 0;
  }
  *icon = made;
  if (palette) *palette = pal;
  else if (pal) DeleteObject(pal);
  return 1;
}

}  // extern "C"
