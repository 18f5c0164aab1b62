// The model-description file ("DDD") reader: the open file handles, the
// records it returns and the operations on them.
//
// File layout (all little-endian except the format version):
//   0    64  descriptive text          96  64  model name
//   64   24  version text "X:maj.min.build"
//   88    4  unused                    160 64  linked-file name (bare name)
//   92    4  format version, big-endian, each byte taken signed
//   224      printer-information keys 0..39, back to back (def_PrinterInfo)
//   228+key0 category table: u32, u16 count, 21 entries of 7 bytes
//            {3 unused bytes, u32 offset of the data-offset table}
//   data-offset table: u32, u16 count, entries of 7 bytes
//            {u8 location (2 main, else linked), u16 record ID, u32 offset}
//   record:  u32, u16 record ID, then the fields of its category
//
// Results of the status operations: DDD_OK, DDD_ERR_ARG (bad argument,
// malformed field, read outside the file), DDD_ERR_NOTFOUND, DDD_ERR_NOMEM,
// DDD_ERR_VERSION. Records come back freshly allocated; free them with
// ddd_Free before the file handles are closed, since values that they do not
// own point into the file image.
#pragma once

#include <stddef.h>

#include "win/windef.h"

WIN_BEGIN_DECLS

constexpr WORD DDD_OK = 0;
constexpr WORD DDD_ERR_ARG = 1;
constexpr WORD DDD_ERR_NOTFOUND = 2;
constexpr WORD DDD_ERR_NOMEM = 4;
constexpr WORD DDD_ERR_VERSION = 8;

// Record kinds: the category numbers, and the element kinds the reader adds.
enum : WORD {
  DDD_FILEINFO = 1,
  DDD_PRINTERINFO = 2,
  DDD_DEVOPTION = 3,
  DDD_DOCOPTION = 4,
  DDD_INTRAY = 5,
  DDD_OUTTRAY = 6,
  DDD_CONSTRAINT1 = 7,
  DDD_CONSTRAINT2 = 8,
  DDD_IMAGECOND = 9,
  DDD_PAPER = 10,
  DDD_FONT = 11,
  DDD_IMAGE = 12,
  DDD_DEVITEM = 13,
  DDD_DOCITEM = 14,
  DDD_ZJCL = 15,
  DDD_FAMILY = 16,
  DDD_SIZE = 17,
  DDD_ICON = 18,
  DDD_PAPERTYPE = 19,
  DDD_GROUP = 20,
  DDD_FAVORITE = 21,
  DDD_QUERY = 22,
  DDD_TRAYINDEX = 23,
  DDD_KIND_REF = 515,
  DDD_KIND_ITEM = 517,
  DDD_KIND_PLACEMENT = 518,
  DDD_KIND_POINT = 519,
  DDD_KIND_STRING = 520,
  DDD_KIND_CONDITION = 521,
  DDD_KIND_RAWICON = 522,
  DDD_KIND_GUIDATA = 523,
  DDD_KIND_TRAYENTRY = 526,
  DDD_KIND_VALUE = 527,
  DDD_KIND_ANY = 0xFFFF,
};

// Value types beside DdmValueType (ddm_types.h): 7 float, 128 group reference.
enum : WORD {
  DDD_TYPE_GROUPREF = 128,
};

// Format versions that add optional fields.
enum : DWORD {
  DDD_FMT_FONTFLAG = 0x0100,
  DDD_FMT_DUPLEX = 0x0200,
  DDD_FMT_FAVORITE = 0x0300,
  DDD_FMT_DESCRIPTION = 0x0400,
  DDD_FMT_FLAG = 0x0500,
  DDD_FMT_QUERYFLAG = 0x1000,
  DDD_FMT_CAPS2 = 0x1600,
};

enum : DWORD {
  DDD_HEADER_SIZE = 224,
  DDD_OFF_DESCRIPTION = 0,
  DDD_OFF_VERSION = 64,
  DDD_OFF_FORMAT = 92,
  DDD_OFF_MODEL = 96,
  DDD_OFF_LINKED = 160,
  DDD_OFF_KEYS = 224,
  DDD_CATEGORY_BASE = 228,  // key 0 counts from here
  DDD_LOCATION_MAIN = 2,
  DDD_LOCATION_LINKED = 1,
  DDD_KEY_END = 40,
  DDD_NUM_CATEGORIES = 21,
};

struct DDD_RESACCESS;

// One open file. The caller owns the storage (zero-filled before the first
// open); the reader owns what it points to.
typedef struct _DDDFILE {
  BYTE *image;  // private copy of the whole file
  DWORD size;
  BOOL isOpen;
  DWORD cursor;
  WORD which;             // DDD_LOCATION_MAIN or DDD_LOCATION_LINKED
  DWORD fileVersion;      // major << 24 | minor << 16 | build
  DWORD formatVersion;    // gates the optional fields of this file's records
  struct _DDDFILE *main;  // the linked file's main file
  struct DDD_RESACCESS *res;
  WCHAR path[260];
  struct DDD_INDEX *index;  // where the keys and the records' entries lie, made at first use
} DDDFILE;

typedef struct _DDD_HEAD {
  WORD id;
  WORD kind;
  WORD location;
  DDDFILE *file;
  void *blocks;  // every block the record owns, freed with it
} DDD_HEAD;

// A text: UTF-16 with its byte length including the NUL; none when empty.
typedef struct _DDD_STRING {
  WORD bytes;
  LPWSTR str;
} DDD_STRING;

// A typed value. Types 1 and 10 are held in the cell (size 4); type 6 is a
// UTF-16 string the record owns; every other type points into the image.
typedef struct _DDD_VALUE {
  WORD type;
  WORD size;
  DWORD cell;
  const void *ref;
  BOOL owned;
} DDD_VALUE;

typedef struct _DDD_POINT {
  WORD x;
  WORD y;
} DDD_POINT;

typedef struct _DDD_REFLIST {
  WORD count;
  WORD *ids;
} DDD_REFLIST;

typedef struct _DDD_ITEM {
  WORD reserved;
  BYTE compare;
  WORD settingId;
  DDD_VALUE value;
} DDD_ITEM;

typedef struct _DDD_CONDITION {
  DDD_ITEM item;
  BYTE extra;
} DDD_CONDITION;

typedef struct _DDD_ITEMLIST {
  WORD count;
  DDD_ITEM *items;
} DDD_ITEMLIST;

typedef struct _DDD_CONDLIST {
  WORD count;
  DDD_CONDITION *conds;
} DDD_CONDLIST;

typedef struct _DDD_STRLIST {
  WORD count;
  DDD_STRING *strs;
} DDD_STRLIST;

typedef struct _DDD_VALUELIST {
  WORD count;
  DDD_VALUE *values;
} DDD_VALUELIST;

typedef struct _DDD_PLACEMENT {
  WORD x;
  WORD y;
  WORD image;
} DDD_PLACEMENT;

typedef struct _DDD_TRAYENTRY {
  WORD v[3];
} DDD_TRAYENTRY;

typedef struct _DDD_RAWICON {
  DDD_HEAD h;
  WORD size;
  BYTE *data;
} DDD_RAWICON;

typedef struct _DDD_FILEINFO_REC {
  DDD_HEAD h;
  DDD_STRING description;
  DDD_STRING model;
  DDD_STRING linked;
  WORD major;
  WORD minor;
  WORD build;
  DWORD formatVersion;
} DDD_FILEINFO_REC;

typedef struct _DDD_OPTION_REC {  // kinds 3 and 4
  DDD_HEAD h;
  DDD_STRING name;
  WORD sizeRange;
  DDD_REFLIST cons1;
  DDD_REFLIST cons2;
  WORD display;
  WORD defaultItem;
  DDD_REFLIST items;
  WORD icon;
  DDD_STRING description;
} DDD_OPTION_REC;

typedef struct _DDD_TRAY_REC {  // kinds 5 and 6
  DDD_HEAD h;
  DDD_STRING name;
  DDD_STRING description;
  WORD sizeId;
  DDD_POINT lower;
  DDD_POINT upper;
  WORD trayArg;
  DDD_REFLIST papers;
  DDD_REFLIST feeds;
  BYTE duplex;
} DDD_TRAY_REC;

typedef struct _DDD_CONSTRAINT_REC {  // kinds 7 and 8
  DDD_HEAD h;
  DDD_ITEM target;
  WORD value;
  DDD_STRING message;
  DDD_CONDLIST conditions;
  DDD_ITEMLIST solutions;
} DDD_CONSTRAINT_REC;

typedef struct _DDD_IMAGECOND_REC {
  DDD_HEAD h;
  DDD_CONDLIST conditions;
  DDD_PLACEMENT placement;
} DDD_IMAGECOND_REC;

typedef struct _DDD_PAPER_REC {
  DDD_HEAD h;
  DDD_STRING name;
  WORD paperByte;
  DDD_POINT lower;
  DDD_POINT upper;
  DDD_POINT marginLT;  // left, top
  DDD_POINT marginRB;  // right, bottom
  DDD_POINT imageableLower;
  DDD_POINT imageableUpper;
  WORD portraitArg;
  WORD secondArg;
  BYTE duplex;
  DDD_POINT duplexLower;
  DDD_POINT duplexUpper;
  WORD additionalFlag;
  WORD sizeIds[4];  // paper, imageable, margins, duplex
} DDD_PAPER_REC;

typedef struct _DDD_FONT_REC {
  DDD_HEAD h;
  DDD_STRING name;
  DDD_STRING secondName;
  DDD_STRLIST substitutes;
  DDD_STRLIST texts;
  DWORD metricsSize;
  BYTE *metrics;  // only when read with full data
  WORD additionalFlag;
  DDD_VALUELIST values;
} DDD_FONT_REC;

typedef struct _DDD_IMAGE_REC {
  DDD_HEAD h;
  BYTE format;
  WORD first;
  WORD second;
  DWORD bitmapSize;  // the bitmap without its 14-byte file header
  BYTE *bitmap;      // only when read with data
} DDD_IMAGE_REC;

typedef struct _DDD_OPTITEM_REC {  // kinds 13 and 14
  DDD_HEAD h;
  DDD_STRING name;
  WORD sizeRange;
  DDD_REFLIST cons1;
  DDD_REFLIST cons2;
  WORD targetCategory;
  WORD target;
  DDD_VALUE value;
  WORD icon;
} DDD_OPTITEM_REC;

typedef struct _DDD_ZJCL_REC {
  DDD_HEAD h;
  DDD_CONDLIST conditions;
  DDD_STRING command;
  DDD_STRING argument;
  WORD setting;
  WORD flag;
} DDD_ZJCL_REC;

typedef struct _DDD_FAMILY_REC {
  DDD_HEAD h;
  DDD_CONDLIST conditions;
  BYTE first;
  BYTE second;
  WORD dataSize;
  BYTE *data;
} DDD_FAMILY_REC;

typedef struct _DDD_SIZE_REC {
  DDD_HEAD h;
  DDD_POINT lower;
  DDD_POINT upper;
} DDD_SIZE_REC;

typedef struct _DDD_ICON_REC {
  DDD_HEAD h;
  DDD_RAWICON *raw;
} DDD_ICON_REC;

typedef struct _DDD_PAPERTYPE_REC {
  DDD_HEAD h;
  DDD_STRING name;
  BYTE duplex;
  DDD_STRING description;
} DDD_PAPERTYPE_REC;

typedef struct _DDD_GROUP_REC {
  DDD_HEAD h;
  WORD first;
  WORD elemType;
  WORD count;
  WORD elemSize;
  const BYTE *elems;  // in the image
} DDD_GROUP_REC;

typedef struct _DDD_FAVSETTING {
  WORD settingId;
  DDD_VALUE value;
} DDD_FAVSETTING;

typedef struct _DDD_FAVORITE_REC {
  DDD_HEAD h;
  DDD_STRING name;
  WORD count;
  DDD_FAVSETTING *settings;
} DDD_FAVORITE_REC;

typedef struct _DDD_QUERY_REC {
  DDD_HEAD h;
  WORD first;
  WORD second;
  WORD valueType;
  WORD valueSize;
  WORD third;
  WORD additionalFlag;
  WORD fourth;
  DDD_STRLIST queries;
  DDD_VALUELIST values;
} DDD_QUERY_REC;

typedef struct _DDD_TRAYINDEX_REC {
  DDD_HEAD h;
  DDD_CONDLIST conditions;
  WORD count;
  DDD_TRAYENTRY *trays;
} DDD_TRAYINDEX_REC;

typedef struct _DDD_GUIDATA_REC {
  DDD_HEAD h;
  DDD_STRING name;
  void *value;  // new block the record owns
  DWORD valueSize;
  WORD valueType;
  DDD_RAWICON *icon;
} DDD_GUIDATA_REC;

// A row of def_PrinterInfo: count 0 reads a 16-bit count from the file, item
// size 0 a 16-bit size before each item.
typedef struct _DDD_KEYDEF {
  DWORD key;
  WORD count;
  WORD itemSize;
} DDD_KEYDEF;
extern const DDD_KEYDEF def_PrinterInfo[41];

// A group reference expanded (or any value as a group of one).
typedef struct _DDD_GROUPED {
  WORD type;
  WORD elemSize;
  WORD count;
  const void *elems;  // cells of 4 bytes for types 1 and 10, else in the image
  void *owned;        // free() it
} DDD_GROUPED;

// ---- opening and closing --------------------------------------------------

WORD ddd_OpenFile(LPCWSTR path, void *reserved, DDDFILE *main, DDDFILE *linked);
// The same over images in memory (copied); linkedImage may be none when the
// main file names no linked file.
WORD ddd_OpenImage(const void *mainImage, size_t mainSize, const void *linkedImage, size_t linkedSize,
                   DDDFILE *main, DDDFILE *linked);
WORD ddd_CloseFile(DDDFILE *main, DDDFILE *linked);
WORD ddd_VersionCheck(DDDFILE *f);
WORD ddd_GetFileInfo(DDDFILE *f, DDD_FILEINFO_REC **out);
WORD ddd_Free(void *recordRef, WORD kind);
// The format version of the main file opened last (kept for callers that
// report it; records are gated by their own file's version).
extern DWORD dwDACCESSSTATICPackedDDDFormatVersion;

// Parsing helpers, shared with the compiler and lister.
WORD ddd_ParseVersionText(const char *text, size_t n, WORD *major, WORD *minor, WORD *build);
DWORD ddd_DecodeFormatVersion(const BYTE b[4]);
void ddd_EncodeFormatVersion(DWORD version, BYTE out[4]);

// ---- printer information ----------------------------------------------------

const DDD_KEYDEF *ddd_GotoPrinterInfoDef(DDDFILE *f, DWORD key);
WORD ddd_GetPrinterInfo_numOfItem(DDDFILE *f, DWORD key);
WORD ddd_GetPrinterInfo_orderedItem(DDDFILE *f, DWORD key, WORD itemSize, WORD index, void *dst);
DWORD ddd_GetPrinterInfo_orderedItem_Indirect(DDDFILE *f, DWORD key, WORD itemSize, WORD index);
WORD ddd_GetPrinterInfo_allItems(DDDFILE *f, DWORD key, WORD itemSize, WORD *count, void **block);
WORD ddd_GetPrinterInfo_orderedString(DDDFILE *f, DWORD key, WORD index, LPWSTR *out);
LPWSTR ddd_GetPrinterInfo_orderedString_Indirect(DDDFILE *f, DWORD key, WORD index);
WORD ddd_GetDLLName(DDDFILE *f, WORD kind, LPWSTR *out);
WORD ddd_GetRegistry(DDDFILE *f, WORD kind, LPWSTR *out);
void *ddd_GetPrinterLogoBitmap(DDDFILE *main, DDDFILE *linked, WORD *first, WORD *second, DWORD *size);

// ---- records by category ----------------------------------------------------

WORD ddd_GetNumOfData(DDDFILE *main, WORD category);
WORD ddd_GetDataByIndexX(BOOL full, DDDFILE *main, DDDFILE *linked, WORD category, WORD index, void **out);
WORD ddd_GetDataByIDX(BOOL full, DDDFILE *main, DDDFILE *linked, WORD category, WORD id, WORD itemIndex,
                      void **out);
WORD ddd_GetItemDataByIndexX(BOOL full, BOOL useDefault, DDDFILE *main, DDDFILE *linked, const void *option,
                             WORD index, WORD *outKind, void **out);
WORD DFILE_ExpandGroupedDevmodeValues(DDDFILE *f, const DDD_VALUE *value, DDD_GROUPED *out);

// ---- settings by setting ID -----------------------------------------------

WORD DDMIDtoCategory(WORD settingId, const void *value, WORD *category, WORD *recordId);
// value: null for the option record; a number zero-extended into at least
// four readable bytes (a ULONG_PTR cell), or a NUL-terminated string. The
// model's item decides how many bytes are compared, not the caller.
WORD ddma_GetDataX(BOOL full, DDDFILE *main, DDDFILE *linked, WORD settingId, const void *value, WORD *outKind,
                   void **out);
WORD ddma_GetItemDataX(BOOL full, DDDFILE *main, DDDFILE *linked, WORD settingId, WORD index, WORD *outKind,
                       void **out);
WORD ddma_GetItemDataByDEVMODE(BOOL full, DDDFILE *main, DDDFILE *linked, const void *option, const void *value,
                               WORD *outKind, void **out);
WORD ddma_GetNameAndDEVMODE(BOOL full, DDDFILE *main, DDDFILE *linked, WORD settingId, WORD index, LPWSTR *name,
                            void **value, WORD *valueType);
WORD ddma_GetNameFromDDD(DDDFILE *main, DDDFILE *linked, WORD settingId, const void *value, LPWSTR *name);
WORD ddma_GetRefDataX(BOOL full, DDDFILE *main, DDDFILE *linked, const void *item, WORD *outKind, void **out);
WORD ddma_GetDefaultPDEV(DDDFILE *main, DDDFILE *linked, WORD settingId, void **value, WORD *valueType);
// As ddma_GetDefaultPDEV, also giving how many bytes the model stores. The
// block is zero-padded to at least 4 bytes (and a string is terminated), so
// a reader that takes a 32-bit value never leaves it.
WORD ddma_GetDefaultPDEVSized(DDDFILE *main, DDDFILE *linked, WORD settingId, void **value, WORD *valueType,
                              WORD *storedSize);
WORD ddma_IsDefaultOption(DDDFILE *main, DDDFILE *linked, WORD settingId);
WORD ddma_GetIconData(DDDFILE *main, DDDFILE *linked, const void *record, DDD_RAWICON **out);
WORD ddma_GetGUIData(DDDFILE *main, DDDFILE *linked, WORD settingId, WORD index, DDD_GUIDATA_REC **out);

// ---- record accessors (n counted from 1) -------------------------------------

LPCWSTR ddd_GetNameFromData(const void *record);
WORD ddd_GetAdditionalFlag(const void *record, WORD *flag);
WORD ddd_GetImageFromImageCondition(DDDFILE *main, DDDFILE *linked, const void *record, WORD *x, WORD *y,
                                    void **bitmap, DWORD *size);
DDD_POINT ddd_GetTrayLowerPaper(const void *tray);
DDD_POINT ddd_GetTrayUpperPaper(const void *tray);
WORD ddd_GetAcceptablePaperID(const void *tray, WORD n, WORD *id);
WORD ddd_GetAcceptableFeedID(const void *tray, WORD n, WORD *id);
DDD_POINT ddd_GetPaperLower(const void *paper);
DDD_POINT ddd_GetPaperUpper(const void *paper);
WORD ddd_GetMarginDefault(const void *paper, DDD_POINT *leftTop, DDD_POINT *rightBottom);
DDD_POINT ddd_GetImageableSizeLower(const void *paper);
DDD_POINT ddd_GetImageableSizeUpper(const void *paper);
WORD ddd_GetSubstFontName(const void *font, WORD n, LPCWSTR *name);
const BYTE *ddd_GetXFMData(const void *font);
DWORD ddd_GetXFMSize(const void *font);
WORD ddd_GetNumOfDataEx(const void *record, WORD *count);
WORD ddd_GetDataEx(const void *record, WORD n, WORD *size, WORD *type, const void **value);
LPCWSTR ddd_GetZJCLCommand(const void *zjcl);
LPCWSTR ddd_GetZJCLArgument(const void *zjcl);
WORD ddd_GetPaperTypeDuplexAvailability(const void *paperType, BYTE *duplex);
WORD ddd_GetFavoriteSettingNum(const void *favorite, WORD *count);
WORD ddd_GetFavoriteSetting(const void *favorite, WORD n, WORD *id, WORD *size, WORD *type, const void **value);
WORD ddd_GetQueryString(const void *query, WORD n, LPCWSTR *str);
WORD ddd_GetTrayVRDArg(const void *tray, WORD *arg);
WORD ddd_GetTrayDuplexAvailability(const void *tray, BYTE *duplex);
WORD ddd_GetPortraitArg(const void *paper);
WORD ddd_GetPaperDuplexAvailability(const void *paper, BYTE *duplex, DDD_POINT *lower, DDD_POINT *upper);
// The bytes of a value: the cell for types 1 and 10, else its reference.
const void *ddd_ValueBytes(const DDD_VALUE *v);

WIN_END_DECLS
