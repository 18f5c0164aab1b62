// Default and check descriptors: for each table kind, the IDs whose default
// the DEVMODE core writes, and for some of them where the default, the check
// and the list of choices come from (a built-in constant or a callback of
// the core); every other source is the model file.
//
// Descriptor flags: bit 0 the default comes from the descriptor, bit 1 the
// check is its callback's, bit 2 the description of the list of choices,
// bit 3 the choices themselves. Callbacks are named by CdmCallback; the
// DEVMODE core maps each to its function.
#pragma once

#include <iterator>

#include "ddm_types.h"

// Maps setting IDs to the places their default, check and choices come from, as constant tables
// with two lookup functions. An ID is first placed in a kind by its number range, the kind then
// selects a descriptor table and its memory block, and a linear search finds the ID's row. The row
// points to a descriptor, which names a built-in constant or a callback and says by flag bits
// which sources apply. The core can also walk the kind tables in their listed order to write the
// defaults. Everything here is constant data, so lookups need no setup and share no changing
// state.
enum CdmCallback : WORD {
  // Zero marks a descriptor without a callback; the three descriptors built on a constant use it.
  CDM_CB_NONE = 0,
  CDM_CB_DEVICENAME,      // cdmDeviceName
  CDM_CB_SPECVERSION,     // cdmSpecVersion
  CDM_CB_DEVMODESIZE,     // cdmDevmodeSize
  CDM_CB_DRIVEREXTRA,     // cdmDriverExtra
  CDM_CB_FIELDS,          // cdmFields
  CDM_CB_ORIENTATION,     // cdmOrientation
  CDM_CB_PAPERLENGTH,     // cdmPaperLength
  CDM_CB_PAPERWIDTH,      // cdmPaperWidth
  CDM_CB_SCALE,           // cdmScale
  CDM_CB_COPIES,          // cdmCopies
  CDM_CB_DEFAULTSOURCE,   // cdmDefaultSource
  CDM_CB_COLOR,           // cdmColor
  CDM_CB_DUPLEX,          // cdmDuplex
  CDM_CB_TTOPTION,        // cdmTTOption
  CDM_CB_COLLATE,         // cdmCollate
  CDM_CB_FORMNAME,        // cdmFormName
  CDM_CB_ICMMETHOD,       // cdmIcmMethod
  CDM_CB_ICMINTENT,       // cdmIcmIntent
  CDM_CB_MEDIATYPE,       // cdmMediaType
  CDM_CB_DRIVERVERSION,   // cdmDriverVersion
  CDM_CB_MODELNAME,       // cdmModelName
  CDM_CB_STAMPNAMELIST,   // cdmStampNameList
  CDM_CB_FACENAME,        // cdmFaceName
  CDM_CB_HEADERLOGFONT,   // cdmHeaderLogFont
  CDM_CB_HEADERFACENAME,  // cdmHeaderFaceName
  CDM_CB_DEFINEWIDTH,     // cdmDefineWidth
  CDM_CB_DEFINELENGTH,    // cdmDefineLength
  // The values are implicit and run on from CDM_CB_NONE, so a name inserted higher up renumbers
  // those after it. A new callback goes after this one to keep the existing numbers, and needs its
  // entry in the core's mapping.
  CDM_CB_DEFINENAME,      // cdmDefineName
};

// Bits tested in CdmDescriptor::flags. The descriptors below use four patterns: 0xFFFF sets all
// four bits, 0x12 sets the check bit but not the default bit, and 0x10 and 0 set none of the four.
// Bit 4, the 0x10 in two of these patterns, has no name here.
enum : DWORD {
  CDM_DESC_DEFAULT = 0x1,
  CDM_DESC_CHECK = 0x2,
  CDM_DESC_LISTINFO = 0x4,
  CDM_DESC_LIST = 0x8,
};

// A built-in constant: flags (bit 0 default, bit 2 list description, bit 3
// choices), value type, length (-1: the type's), value, list description.
struct CdmConstRecord {
  // Uses the same bit positions as the descriptor flags, but tells what this record really holds.
  // The three records below have 1: a default and no list, even where the descriptor pointing to
  // them has 0xFFFF.
  WORD flags;
  WORD type;
  // Signed so that -1 can stand for the natural size of the type: 2 bytes for a WORD record, 1 for
  // a BYTE record. A constant of variable length would need its real length here.
  LONG length;
  // Pointer-sized, like the value cells of the access functions, so one field can carry a small
  // number or an address.
  ULONG_PTR value;
  // Has a meaning when bit 2 of flags is set; null in the records below, which describe no list.
  const void *listInfo;
};

// One source of settings data. In the descriptors below either constant or callback is filled,
// never both. Descriptors hold no ID, so one can serve several rows, and the row's ID is what
// tells those settings apart.
struct CdmDescriptor {
  // Null when a callback is the source. It points to a constant of static lifetime, so nobody
  // frees it.
  const CdmConstRecord *constant;
  CdmCallback callback;
  // Decides whether the constant or callback is used at all: a source named above without its bit
  // here leaves that item to the model file.
  DWORD flags;
  // Zero in each descriptor below.
  DWORD zero;
};

// Ties an ID to its descriptor. A null desc is a valid entry: the ID belongs to the kind and gets
// a default, but default, check and choices all come from the model file. This differs from an ID
// without a row, for which the search returns null.
struct CdmDmDataFuncRow {
  DWORD id;
  // May be null, so test it before reading flags or callback, even when the row itself was found.
  const CdmDescriptor *desc;
};

// One kind with its table. The position in cdmFuncTbl sets the order of writing and does not
// follow the kind number: kind 5 stands first and kind 4 last, so a kind must be searched for and
// not used as an index.
struct CdmFuncTblRow {
  DWORD kind;
  const CdmDmDataFuncRow *table;
  // The row count has to travel with the pointer, which no longer knows the array's size. It is
  // filled from std::size inside braces, so a table of more than 65535 rows fails to compile
  // instead of being cut short.
  WORD rows;
  // The block the IDs of this kind live in: the DEVMODE, its non-device part or the printer data.
  // One value covers the whole table, so IDs from different blocks cannot share a kind.
  WORD block;
};

// Number range of a kind. A range may be wider than the table of its kind, so falling inside it
// does not prove that an ID has a row.
struct CdmKindRange {
  DWORD kind;
  // Both ends belong to the range: 0x1201 and 0x1220 are both of kind 1.
  WORD lowId;
  WORD highId;
};

// The structure version as a 2-byte number. Four IDs in different blocks take it through one
// descriptor (0x0003, 0x0101, 0x0701 and 0x200C), so a change here changes the default of all
// four.
inline constexpr CdmConstRecord SetDataDmStructVersion{1, DDM_TYPE_WORD, -1, VRD_STRUCT_VERSION, nullptr};
// A single zero byte, referred to by kCdmDescDocPropType, whose own flags decide whether it is
// taken.
inline constexpr CdmConstRecord SetDataDocPropType{1, DDM_TYPE_BYTE, -1, 0, nullptr};
// Taken from the size constant of the printer data, so the default of ID 0x200A follows when that
// constant changes. The record type is WORD, so the size has to fit in 16 bits.
inline constexpr CdmConstRecord SetDataPrinterDataSize{1, DDM_TYPE_WORD, -1, DDM_PRINTERDATA_SIZE, nullptr};

// The descriptors are inline constexpr, so each has one address across all source files that
// include this header, and the tables can point to them. With 0xFFFF this one claims default,
// check, list description and choices for its callback.
inline constexpr CdmDescriptor kCdmDescDevName{nullptr, CDM_CB_DEVICENAME, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescSpecVer{nullptr, CDM_CB_SPECVERSION, 0xFFFF, 0};
// Pairs a constant with 0xFFFF and no callback. The check bit is set too, so code that follows it
// must first look for CDM_CB_NONE.
inline constexpr CdmDescriptor kCdmDescStructVer{&SetDataDmStructVersion, CDM_CB_NONE, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescDmSize{nullptr, CDM_CB_DEVMODESIZE, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescDrvExtra{nullptr, CDM_CB_DRIVEREXTRA, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescFields{nullptr, CDM_CB_FIELDS, 0xFFFF, 0};
// 0x12 has bit 1 set and bit 0 clear: the callback checks the value, while the default comes from
// the model file. Scale, TrueType option, collate and ICM intent follow the same pattern.
inline constexpr CdmDescriptor kCdmDescOrientation{nullptr, CDM_CB_ORIENTATION, 0x12, 0};
inline constexpr CdmDescriptor kCdmDescPaperLength{nullptr, CDM_CB_PAPERLENGTH, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescPaperWidth{nullptr, CDM_CB_PAPERWIDTH, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescScale{nullptr, CDM_CB_SCALE, 0x12, 0};
inline constexpr CdmDescriptor kCdmDescCopies{nullptr, CDM_CB_COPIES, 0xFFFF, 0};
// 0x10 has none of the four named bits, so default, check and choices are the model file's
// although a callback is named. Duplex is set up the same way.
inline constexpr CdmDescriptor kCdmDescDefaultSource{nullptr, CDM_CB_DEFAULTSOURCE, 0x10, 0};
inline constexpr CdmDescriptor kCdmDescColor{nullptr, CDM_CB_COLOR, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescDuplex{nullptr, CDM_CB_DUPLEX, 0x10, 0};
inline constexpr CdmDescriptor kCdmDescTTOption{nullptr, CDM_CB_TTOPTION, 0x12, 0};
inline constexpr CdmDescriptor kCdmDescCollate{nullptr, CDM_CB_COLLATE, 0x12, 0};
inline constexpr CdmDescriptor kCdmDescFormName{nullptr, CDM_CB_FORMNAME, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescIcmMethod{nullptr, CDM_CB_ICMMETHOD, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescIcmIntent{nullptr, CDM_CB_ICMINTENT, 0x12, 0};
// Without any flag the named callback supplies nothing by the flag rules, and the model file is
// the source. IDs 0x0018 and 0x0019 share this descriptor.
inline constexpr CdmDescriptor kCdmDescMediaType{nullptr, CDM_CB_MEDIATYPE, 0, 0};
// Shared by ID 0x0102 in the DEVMODE and ID 0x200B in the printer data, so both blocks get their
// driver version from one callback.
inline constexpr CdmDescriptor kCdmDescDriverVer{nullptr, CDM_CB_DRIVERVERSION, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescModelName{nullptr, CDM_CB_MODELNAME, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescStampNameList{nullptr, CDM_CB_STAMPNAMELIST, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescFaceName{nullptr, CDM_CB_FACENAME, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescHeaderLogFont{nullptr, CDM_CB_HEADERLOGFONT, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescHeaderFaceName{nullptr, CDM_CB_HEADERFACENAME, 0xFFFF, 0};
// The flags are 0, so by the flag rules the default is the model file's, not the zero byte of the
// constant. IDs 0x01B7 and 0x01CF both point here.
inline constexpr CdmDescriptor kCdmDescDocPropType{&SetDataDocPropType, CDM_CB_NONE, 0, 0};
inline constexpr CdmDescriptor kCdmDescPrinterDataSize{&SetDataPrinterDataSize, CDM_CB_NONE, 0xFFFF, 0};
// One descriptor for twenty IDs, 0x1701 to 0x1714. The length and name descriptors below also
// serve twenty IDs each, so their callbacks cannot learn from the descriptor which entry is meant.
inline constexpr CdmDescriptor kCdmDescDefineWidth{nullptr, CDM_CB_DEFINEWIDTH, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescDefineLength{nullptr, CDM_CB_DEFINELENGTH, 0xFFFF, 0};
inline constexpr CdmDescriptor kCdmDescDefineName{nullptr, CDM_CB_DEFINENAME, 0xFFFF, 0};

// clang-format off
inline constexpr CdmDmDataFuncRow CdmDmDataFuncPrinterDataOption[] = {
    {0x1001, nullptr},
    {0x1002, nullptr},
    {0x1003, nullptr},
    {0x1004, nullptr},
    {0x1005, nullptr},
    {0x1006, nullptr},
    {0x1007, nullptr},
    {0x1008, nullptr},
    {0x1009, nullptr},
    {0x100A, nullptr},
    {0x100B, nullptr},
    {0x100C, nullptr},
    {0x100D, nullptr},
    {0x100E, nullptr},
    {0x100F, nullptr},
    {0x1010, nullptr},
    {0x1011, nullptr},
    {0x1012, nullptr},
    {0x1013, nullptr},
    {0x1014, nullptr},
    {0x1015, nullptr},
    {0x1016, nullptr},
    {0x1017, nullptr},
    {0x1018, nullptr},
    {0x1019, nullptr},
    {0x101A, nullptr},
    {0x101B, nullptr},
    {0x101C, nullptr},
    {0x101D, nullptr},
    {0x101E, nullptr},
    {0x101F, nullptr},
    {0x1020, nullptr},
    {0x1108, nullptr},
    {0x1107, nullptr},
    {0x1101, nullptr},
    {0x1102, nullptr},
    {0x1103, nullptr},
    {0x1104, nullptr},
    {0x1105, nullptr},
    {0x1106, nullptr},
};
// The 32 IDs from 0x1201 to 0x1220 without a gap, all from the model file.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncPrinterDataBitFlag[] = {
    {0x1201, nullptr},
    {0x1202, nullptr},
    {0x1203, nullptr},
    {0x1204, nullptr},
    {0x1205, nullptr},
    {0x1206, nullptr},
    {0x1207, nullptr},
    {0x1208, nullptr},
    {0x1209, nullptr},
    {0x120A, nullptr},
    {0x120B, nullptr},
    {0x120C, nullptr},
    {0x120D, nullptr},
    {0x120E, nullptr},
    {0x120F, nullptr},
    {0x1210, nullptr},
    {0x1211, nullptr},
    {0x1212, nullptr},
    {0x1213, nullptr},
    {0x1214, nullptr},
    {0x1215, nullptr},
    {0x1216, nullptr},
    {0x1217, nullptr},
    {0x1218, nullptr},
    {0x1219, nullptr},
    {0x121A, nullptr},
    {0x121B, nullptr},
    {0x121C, nullptr},
    {0x121D, nullptr},
    {0x121E, nullptr},
    {0x121F, nullptr},
    {0x1220, nullptr},
};
// The IDs have gaps, for example 0x1402, 0x1404 and 0x1408. Those numbers lie in the range of kind
// 2 but have no row, so a search for them gives null and no default is listed for them.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncPrinterDataInit[] = {
    {0x1401, nullptr},
    {0x1403, nullptr},
    {0x1405, nullptr},
    {0x1406, nullptr},
    {0x1407, nullptr},
    {0x1409, nullptr},
    {0x140A, nullptr},
    {0x140B, nullptr},
    {0x140C, nullptr},
    {0x140E, nullptr},
    {0x140F, nullptr},
    {0x1410, nullptr},
    {0x1411, nullptr},
    {0x1412, nullptr},
    {0x1415, nullptr},
    {0x1416, nullptr},
    {0x1417, nullptr},
    {0x1418, nullptr},
    {0x1419, nullptr},
    {0x141A, nullptr},
    {0x141B, nullptr},
    {0x141C, nullptr},
    {0x141D, nullptr},
    {0x141E, nullptr},
    {0x1420, nullptr},
    {0x1421, nullptr},
    {0x1422, nullptr},
    {0x1423, nullptr},
    {0x1424, nullptr},
    {0x1425, nullptr},
    {0x1426, nullptr},
    {0x1427, nullptr},
    {0x1428, nullptr},
    {0x1429, nullptr},
    {0x142A, nullptr},
    {0x142B, nullptr},
    {0x142C, nullptr},
    {0x142D, nullptr},
    {0x142E, nullptr},
    {0x142F, nullptr},
    {0x1430, nullptr},
    {0x1431, nullptr},
    {0x1432, nullptr},
    {0x1433, nullptr},
    {0x1434, nullptr},
    {0x1435, nullptr},
    {0x1436, nullptr},
    {0x1437, nullptr},
    {0x1438, nullptr},
    {0x1439, nullptr},
    {0x143A, nullptr},
    {0x143B, nullptr},
    {0x143C, nullptr},
    {0x143D, nullptr},
    {0x143E, nullptr},
    {0x143F, nullptr},
    {0x1440, nullptr},
    {0x1441, nullptr},
    {0x1442, nullptr},
    {0x1443, nullptr},
};
// The rows do not rise by ID: 0x2009 to 0x200F come first, then the 0x18xx, 0x19xx and 0x17xx
// groups, and 0x2010 to 0x2013 at the end. A binary search would therefore fail here, and sorting
// the rows would change the order in which the defaults are written.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncPrinterDataOther[] = {
    {0x2009, nullptr},
    {0x200A, &kCdmDescPrinterDataSize},
    {0x200B, &kCdmDescDriverVer},
    {0x200C, &kCdmDescStructVer},
    {0x200D, nullptr},
    {0x200E, nullptr},
    {0x200F, nullptr},
    {0x1801, nullptr},
    {0x1802, nullptr},
    {0x1803, nullptr},
    {0x1804, nullptr},
    {0x1805, nullptr},
    {0x1806, nullptr},
    {0x1807, nullptr},
    {0x1808, nullptr},
    {0x1809, nullptr},
    {0x180A, nullptr},
    {0x180B, nullptr},
    {0x180C, nullptr},
    {0x180D, nullptr},
    {0x180E, nullptr},
    {0x180F, nullptr},
    {0x1810, nullptr},
    {0x1811, nullptr},
    {0x1812, nullptr},
    {0x1813, nullptr},
    {0x1814, nullptr},
    {0x1815, nullptr},
    {0x1816, nullptr},
    {0x1817, nullptr},
    {0x1818, nullptr},
    {0x1819, nullptr},
    {0x181A, nullptr},
    {0x181B, nullptr},
    {0x181C, nullptr},
    {0x181D, nullptr},
    {0x181E, nullptr},
    {0x181F, nullptr},
    {0x1820, nullptr},
    {0x1821, nullptr},
    {0x1822, nullptr},
    {0x1823, nullptr},
    {0x1824, nullptr},
    {0x1825, nullptr},
    {0x1826, nullptr},
    {0x1827, nullptr},
    {0x1828, nullptr},
    {0x1829, nullptr},
    {0x182A, nullptr},
    {0x182B, nullptr},
    {0x182C, nullptr},
    {0x182D, nullptr},
    {0x182E, nullptr},
    {0x182F, nullptr},
    {0x1830, nullptr},
    {0x1831, nullptr},
    {0x1832, nullptr},
    {0x1833, nullptr},
    {0x1834, nullptr},
    {0x1835, nullptr},
    {0x1836, nullptr},
    {0x1837, nullptr},
    {0x1838, nullptr},
    {0x1839, nullptr},
    {0x183A, nullptr},
    {0x183B, nullptr},
    {0x183C, nullptr},
    {0x183D, nullptr},
    {0x183E, nullptr},
    {0x183F, nullptr},
    {0x1840, nullptr},
    {0x1841, nullptr},
    {0x1842, nullptr},
    {0x1843, nullptr},
    {0x1844, nullptr},
    {0x1845, nullptr},
    {0x1846, nullptr},
    {0x1847, nullptr},
    {0x1848, nullptr},
    {0x1849, nullptr},
    {0x184A, nullptr},
    {0x184B, nullptr},
    {0x1901, nullptr},
    {0x1902, nullptr},
    {0x1903, nullptr},
    {0x1904, nullptr},
    {0x1905, nullptr},
    {0x1906, nullptr},
    {0x1907, nullptr},
    {0x1908, nullptr},
    {0x1909, nullptr},
    {0x190A, nullptr},
    {0x1701, &kCdmDescDefineWidth},
    {0x1702, &kCdmDescDefineWidth},
    {0x1703, &kCdmDescDefineWidth},
    {0x1704, &kCdmDescDefineWidth},
    {0x1705, &kCdmDescDefineWidth},
    {0x1706, &kCdmDescDefineWidth},
    {0x1707, &kCdmDescDefineWidth},
    {0x1708, &kCdmDescDefineWidth},
    {0x1709, &kCdmDescDefineWidth},
    {0x170A, &kCdmDescDefineWidth},
    {0x170B, &kCdmDescDefineWidth},
    {0x170C, &kCdmDescDefineWidth},
    {0x170D, &kCdmDescDefineWidth},
    {0x170E, &kCdmDescDefineWidth},
    {0x170F, &kCdmDescDefineWidth},
    {0x1710, &kCdmDescDefineWidth},
    {0x1711, &kCdmDescDefineWidth},
    {0x1712, &kCdmDescDefineWidth},
    {0x1713, &kCdmDescDefineWidth},
    {0x1714, &kCdmDescDefineWidth},
    {0x1715, &kCdmDescDefineLength},
    {0x1716, &kCdmDescDefineLength},
    {0x1717, &kCdmDescDefineLength},
    {0x1718, &kCdmDescDefineLength},
    {0x1719, &kCdmDescDefineLength},
    {0x171A, &kCdmDescDefineLength},
    {0x171B, &kCdmDescDefineLength},
    {0x171C, &kCdmDescDefineLength},
    {0x171D, &kCdmDescDefineLength},
    {0x171E, &kCdmDescDefineLength},
    {0x171F, &kCdmDescDefineLength},
    {0x1720, &kCdmDescDefineLength},
    {0x1721, &kCdmDescDefineLength},
    {0x1722, &kCdmDescDefineLength},
    {0x1723, &kCdmDescDefineLength},
    {0x1724, &kCdmDescDefineLength},
    {0x1725, &kCdmDescDefineLength},
    {0x1726, &kCdmDescDefineLength},
    {0x1727, &kCdmDescDefineLength},
    {0x1728, &kCdmDescDefineLength},
    {0x1729, &kCdmDescDefineName},
    {0x172A, &kCdmDescDefineName},
    {0x172B, &kCdmDescDefineName},
    {0x172C, &kCdmDescDefineName},
    {0x172D, &kCdmDescDefineName},
    {0x172E, &kCdmDescDefineName},
    {0x172F, &kCdmDescDefineName},
    {0x1730, &kCdmDescDefineName},
    {0x1731, &kCdmDescDefineName},
    {0x1732, &kCdmDescDefineName},
    {0x1733, &kCdmDescDefineName},
    {0x1734, &kCdmDescDefineName},
    {0x1735, &kCdmDescDefineName},
    {0x1736, &kCdmDescDefineName},
    {0x1737, &kCdmDescDefineName},
    {0x1738, &kCdmDescDefineName},
    {0x1739, &kCdmDescDefineName},
    {0x173A, &kCdmDescDefineName},
    {0x173B, &kCdmDescDefineName},
    {0x173C, &kCdmDescDefineName},
    {0x2010, nullptr},
    {0x2011, nullptr},
    {0x2012, nullptr},
    {0x2013, nullptr},
};
// Listed last in cdmFuncTbl, so the public DEVMODE defaults are written after the private ones and
// after the printer data. IDs 0x0014 and 0x0015 have no row here, although CdmFieldType lists both
// as supported fields.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncDevmodePublic[] = {
    {0x0001, &kCdmDescDevName},
    {0x0002, &kCdmDescSpecVer},
    {0x0003, &kCdmDescStructVer},
    {0x0004, &kCdmDescDmSize},
    {0x0005, &kCdmDescDrvExtra},
    {0x0006, &kCdmDescFields},
    {0x0007, &kCdmDescOrientation},
    {0x0008, nullptr},
    {0x0009, &kCdmDescPaperLength},
    {0x000A, &kCdmDescPaperWidth},
    {0x000B, &kCdmDescScale},
    {0x000C, &kCdmDescCopies},
    {0x000D, &kCdmDescDefaultSource},
    {0x000E, nullptr},
    {0x000F, &kCdmDescColor},
    {0x0010, &kCdmDescDuplex},
    {0x0011, &kCdmDescTTOption},
    {0x0012, &kCdmDescCollate},
    {0x0013, &kCdmDescFormName},
    {0x0016, &kCdmDescIcmMethod},
    {0x0017, &kCdmDescIcmIntent},
    {0x0018, &kCdmDescMediaType},
    {0x0019, &kCdmDescMediaType},
};
// The first table of cdmFuncTbl, so writing of the defaults starts with these IDs. 0x0121 and
// 0x0122 are in the range of kind 5 but have no row.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncDevmodePrivate_1[] = {
    {0x0101, &kCdmDescStructVer},
    {0x0102, &kCdmDescDriverVer},
    {0x0103, &kCdmDescModelName},
    {0x0104, nullptr},
    {0x0105, nullptr},
    {0x0106, nullptr},
    {0x0107, nullptr},
    {0x0108, nullptr},
    {0x0109, nullptr},
    {0x010A, nullptr},
    {0x010B, nullptr},
    {0x010C, nullptr},
    {0x010D, nullptr},
    {0x010E, nullptr},
    {0x010F, nullptr},
    {0x0110, nullptr},
    {0x0111, nullptr},
    {0x0112, nullptr},
    {0x0113, nullptr},
    {0x0114, nullptr},
    {0x0115, nullptr},
    {0x0116, nullptr},
    {0x0117, nullptr},
    {0x0118, nullptr},
    {0x0119, nullptr},
    {0x011A, nullptr},
    {0x011B, nullptr},
    {0x011C, nullptr},
    {0x011D, nullptr},
    {0x011E, nullptr},
    {0x011F, nullptr},
    {0x0120, nullptr},
    {0x0123, nullptr},
    {0x0124, nullptr},
    {0x0125, nullptr},
    {0x0126, nullptr},
    {0x0127, nullptr},
    {0x0128, nullptr},
    {0x0129, nullptr},
    {0x012A, &kCdmDescStampNameList},
    {0x012B, nullptr},
    {0x012C, nullptr},
    {0x012D, nullptr},
    {0x012E, nullptr},
    {0x012F, nullptr},
};
// The range of kind 6 starts at 0x0130, the table at 0x0131. Other numbers without a row include
// 0x0135, 0x0136 and 0x0138 to 0x013F.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncDevmodePrivate_2[] = {
    {0x0131, &kCdmDescFaceName},
    {0x0132, nullptr},
    {0x0133, nullptr},
    {0x0134, nullptr},
    {0x0137, nullptr},
    {0x0140, nullptr},
    {0x0141, nullptr},
    {0x0142, nullptr},
    {0x0143, nullptr},
    {0x0144, nullptr},
    {0x0145, nullptr},
    {0x0146, nullptr},
    {0x0147, nullptr},
    {0x0148, nullptr},
    {0x0149, nullptr},
    {0x014A, nullptr},
    {0x014B, nullptr},
    {0x014C, nullptr},
    {0x014D, nullptr},
    {0x014E, nullptr},
    {0x014F, nullptr},
    {0x0150, nullptr},
    {0x0152, nullptr},
    {0x0153, nullptr},
    {0x0154, nullptr},
    {0x0155, nullptr},
    {0x0156, nullptr},
    {0x0157, nullptr},
    {0x0158, nullptr},
    {0x0159, nullptr},
    {0x015A, nullptr},
    {0x015C, nullptr},
    {0x015D, nullptr},
    {0x015E, nullptr},
    {0x015F, nullptr},
};
// Two rows take their data from callbacks, the header font at 0x0165 and its face name at 0x0166.
// The font row comes first, so its default is written before the name. 0x016A to 0x0174 and 0x017A
// have no row.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncDevmodePrivate_3[] = {
    {0x0160, nullptr},
    {0x0161, nullptr},
    {0x0162, nullptr},
    {0x0163, nullptr},
    {0x0164, nullptr},
    {0x0165, &kCdmDescHeaderLogFont},
    {0x0166, &kCdmDescHeaderFaceName},
    {0x0167, nullptr},
    {0x0168, nullptr},
    {0x0169, nullptr},
    {0x0175, nullptr},
    {0x0176, nullptr},
    {0x0177, nullptr},
    {0x0178, nullptr},
    {0x0179, nullptr},
    {0x017B, nullptr},
    {0x017C, nullptr},
    {0x017D, nullptr},
    {0x017E, nullptr},
    {0x017F, nullptr},
    {0x0180, nullptr},
    {0x0181, nullptr},
    {0x0182, nullptr},
    {0x0183, nullptr},
    {0x0184, nullptr},
    {0x0185, nullptr},
    {0x0186, nullptr},
    {0x0187, nullptr},
    {0x0188, nullptr},
    {0x0189, nullptr},
    {0x018A, nullptr},
    {0x018B, nullptr},
    {0x018C, nullptr},
    {0x018D, nullptr},
    {0x018E, nullptr},
    {0x018F, nullptr},
};
// Holds 27 rows for a range of 48 numbers: 0x019F to 0x01B2 and 0x01BA are left out.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncDevmodePrivate_4[] = {
    {0x0190, nullptr},
    {0x0191, nullptr},
    {0x0192, nullptr},
    {0x0193, nullptr},
    {0x0194, nullptr},
    {0x0195, nullptr},
    {0x0196, nullptr},
    {0x0197, nullptr},
    {0x0198, nullptr},
    {0x0199, nullptr},
    {0x019A, nullptr},
    {0x019B, nullptr},
    {0x019C, nullptr},
    {0x019D, nullptr},
    {0x019E, nullptr},
    {0x01B3, nullptr},
    {0x01B4, nullptr},
    {0x01B5, nullptr},
    {0x01B6, nullptr},
    {0x01B7, &kCdmDescDocPropType},
    {0x01B8, nullptr},
    {0x01B9, nullptr},
    {0x01BB, nullptr},
    {0x01BC, nullptr},
    {0x01BD, nullptr},
    {0x01BE, nullptr},
    {0x01BF, nullptr},
};
// Covers its range 0x01C0 to 0x01CF completely, with 16 rows.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncDevmodePrivate_5[] = {
    {0x01C0, nullptr},
    {0x01C1, nullptr},
    {0x01C2, nullptr},
    {0x01C3, nullptr},
    {0x01C4, nullptr},
    {0x01C5, nullptr},
    {0x01C6, nullptr},
    {0x01C7, nullptr},
    {0x01C8, nullptr},
    {0x01C9, nullptr},
    {0x01CA, nullptr},
    {0x01CB, nullptr},
    {0x01CC, nullptr},
    {0x01CD, nullptr},
    {0x01CE, nullptr},
    {0x01CF, &kCdmDescDocPropType},
};
// All 96 IDs from 0x0501 to 0x0560 in order, with the model file as their source.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncDevmodeBitFlag[] = {
    {0x0501, nullptr},
    {0x0502, nullptr},
    {0x0503, nullptr},
    {0x0504, nullptr},
    {0x0505, nullptr},
    {0x0506, nullptr},
    {0x0507, nullptr},
    {0x0508, nullptr},
    {0x0509, nullptr},
    {0x050A, nullptr},
    {0x050B, nullptr},
    {0x050C, nullptr},
    {0x050D, nullptr},
    {0x050E, nullptr},
    {0x050F, nullptr},
    {0x0510, nullptr},
    {0x0511, nullptr},
    {0x0512, nullptr},
    {0x0513, nullptr},
    {0x0514, nullptr},
    {0x0515, nullptr},
    {0x0516, nullptr},
    {0x0517, nullptr},
    {0x0518, nullptr},
    {0x0519, nullptr},
    {0x051A, nullptr},
    {0x051B, nullptr},
    {0x051C, nullptr},
    {0x051D, nullptr},
    {0x051E, nullptr},
    {0x051F, nullptr},
    {0x0520, nullptr},
    {0x0521, nullptr},
    {0x0522, nullptr},
    {0x0523, nullptr},
    {0x0524, nullptr},
    {0x0525, nullptr},
    {0x0526, nullptr},
    {0x0527, nullptr},
    {0x0528, nullptr},
    {0x0529, nullptr},
    {0x052A, nullptr},
    {0x052B, nullptr},
    {0x052C, nullptr},
    {0x052D, nullptr},
    {0x052E, nullptr},
    {0x052F, nullptr},
    {0x0530, nullptr},
    {0x0531, nullptr},
    {0x0532, nullptr},
    {0x0533, nullptr},
    {0x0534, nullptr},
    {0x0535, nullptr},
    {0x0536, nullptr},
    {0x0537, nullptr},
    {0x0538, nullptr},
    {0x0539, nullptr},
    {0x053A, nullptr},
    {0x053B, nullptr},
    {0x053C, nullptr},
    {0x053D, nullptr},
    {0x053E, nullptr},
    {0x053F, nullptr},
    {0x0540, nullptr},
    {0x0541, nullptr},
    {0x0542, nullptr},
    {0x0543, nullptr},
    {0x0544, nullptr},
    {0x0545, nullptr},
    {0x0546, nullptr},
    {0x0547, nullptr},
    {0x0548, nullptr},
    {0x0549, nullptr},
    {0x054A, nullptr},
    {0x054B, nullptr},
    {0x054C, nullptr},
    {0x054D, nullptr},
    {0x054E, nullptr},
    {0x054F, nullptr},
    {0x0550, nullptr},
    {0x0551, nullptr},
    {0x0552, nullptr},
    {0x0553, nullptr},
    {0x0554, nullptr},
    {0x0555, nullptr},
    {0x0556, nullptr},
    {0x0557, nullptr},
    {0x0558, nullptr},
    {0x0559, nullptr},
    {0x055A, nullptr},
    {0x055B, nullptr},
    {0x055C, nullptr},
    {0x055D, nullptr},
    {0x055E, nullptr},
    {0x055F, nullptr},
    {0x0560, nullptr},
};
// The one table for DDM_BLOCK_NONDEV; the others belong to the DEVMODE or the printer data. It
// lists 0x0701 to 0x0761 without a gap, and its first row carries the same structure version as
// the other blocks.
inline constexpr CdmDmDataFuncRow CdmDmDataFuncDevmodeNonDevDat[] = {
    {0x0701, &kCdmDescStructVer},
    {0x0702, nullptr},
    {0x0703, nullptr},
    {0x0704, nullptr},
    {0x0705, nullptr},
    {0x0706, nullptr},
    {0x0707, nullptr},
    {0x0708, nullptr},
    {0x0709, nullptr},
    {0x070A, nullptr},
    {0x070B, nullptr},
    {0x070C, nullptr},
    {0x070D, nullptr},
    {0x070E, nullptr},
    {0x070F, nullptr},
    {0x0710, nullptr},
    {0x0711, nullptr},
    {0x0712, nullptr},
    {0x0713, nullptr},
    {0x0714, nullptr},
    {0x0715, nullptr},
    {0x0716, nullptr},
    {0x0717, nullptr},
    {0x0718, nullptr},
    {0x0719, nullptr},
    {0x071A, nullptr},
    {0x071B, nullptr},
    {0x071C, nullptr},
    {0x071D, nullptr},
    {0x071E, nullptr},
    {0x071F, nullptr},
    {0x0720, nullptr},
    {0x0721, nullptr},
    {0x0722, nullptr},
    {0x0723, nullptr},
    {0x0724, nullptr},
    {0x0725, nullptr},
    {0x0726, nullptr},
    {0x0727, nullptr},
    {0x0728, nullptr},
    {0x0729, nullptr},
    {0x072A, nullptr},
    {0x072B, nullptr},
    {0x072C, nullptr},
    {0x072D, nullptr},
    {0x072E, nullptr},
    {0x072F, nullptr},
    {0x0730, nullptr},
    {0x0731, nullptr},
    {0x0732, nullptr},
    {0x0733, nullptr},
    {0x0734, nullptr},
    {0x0735, nullptr},
    {0x0736, nullptr},
    {0x0737, nullptr},
    {0x0738, nullptr},
    {0x0739, nullptr},
    {0x073A, nullptr},
    {0x073B, nullptr},
    {0x073C, nullptr},
    {0x073D, nullptr},
    {0x073E, nullptr},
    {0x073F, nullptr},
    {0x0740, nullptr},
    {0x0741, nullptr},
    {0x0742, nullptr},
    {0x0743, nullptr},
    {0x0744, nullptr},
    {0x0745, nullptr},
    {0x0746, nullptr},
    {0x0747, nullptr},
    {0x0748, nullptr},
    {0x0749, nullptr},
    {0x074A, nullptr},
    {0x074B, nullptr},
    {0x074C, nullptr},
    {0x074D, nullptr},
    {0x074E, nullptr},
    {0x074F, nullptr},
    {0x0750, nullptr},
    {0x0751, nullptr},
    {0x0752, nullptr},
    {0x0753, nullptr},
    {0x0754, nullptr},
    {0x0755, nullptr},
    {0x0756, nullptr},
    {0x0757, nullptr},
    {0x0758, nullptr},
    {0x0759, nullptr},
    {0x075A, nullptr},
    {0x075B, nullptr},
    {0x075C, nullptr},
    {0x075D, nullptr},
    {0x075E, nullptr},
    {0x075F, nullptr},
    {0x0760, nullptr},
    {0x0761, nullptr},
};
// clang-format on

// In the order in which the defaults are written.
inline constexpr CdmFuncTblRow cdmFuncTbl[] = {
    {5, CdmDmDataFuncDevmodePrivate_1, std::size(CdmDmDataFuncDevmodePrivate_1), DDM_BLOCK_DEVMODE},
    {6, CdmDmDataFuncDevmodePrivate_2, std::size(CdmDmDataFuncDevmodePrivate_2), DDM_BLOCK_DEVMODE},
    {7, CdmDmDataFuncDevmodePrivate_3, std::size(CdmDmDataFuncDevmodePrivate_3), DDM_BLOCK_DEVMODE},
    {8, CdmDmDataFuncDevmodePrivate_4, std::size(CdmDmDataFuncDevmodePrivate_4), DDM_BLOCK_DEVMODE},
    {9, CdmDmDataFuncDevmodePrivate_5, std::size(CdmDmDataFuncDevmodePrivate_5), DDM_BLOCK_DEVMODE},
    {10, CdmDmDataFuncDevmodeBitFlag, std::size(CdmDmDataFuncDevmodeBitFlag), DDM_BLOCK_DEVMODE},
    {11, CdmDmDataFuncDevmodeNonDevDat, std::size(CdmDmDataFuncDevmodeNonDevDat), DDM_BLOCK_NONDEV},
    {0, CdmDmDataFuncPrinterDataOption, std::size(CdmDmDataFuncPrinterDataOption), DDM_BLOCK_PRINTERDATA},
    {1, CdmDmDataFuncPrinterDataBitFlag, std::size(CdmDmDataFuncPrinterDataBitFlag), DDM_BLOCK_PRINTERDATA},
    {2, CdmDmDataFuncPrinterDataInit, std::size(CdmDmDataFuncPrinterDataInit), DDM_BLOCK_PRINTERDATA},
    {3, CdmDmDataFuncPrinterDataOther, std::size(CdmDmDataFuncPrinterDataOther), DDM_BLOCK_PRINTERDATA},
    {4, CdmDmDataFuncDevmodePublic, std::size(CdmDmDataFuncDevmodePublic), DDM_BLOCK_DEVMODE},
};

// Kind of an ID: the first row whose range holds it; ends with kind 12.
inline constexpr CdmKindRange cdmKindTbl[] = {
    {0, 0x1001, 0x1108}, {1, 0x1201, 0x1220}, {2, 0x1401, 0x1443}, {3, 0x1601, 0x2013},
    {4, 0x0001, 0x0019}, {5, 0x0101, 0x012F}, {6, 0x0130, 0x015F}, {7, 0x0160, 0x018F},
    {8, 0x0190, 0x01BF}, {9, 0x01C0, 0x01CF}, {10, 0x0501, 0x0560}, {11, 0x0701, 0x0761},
    {12, 0, 0},
};
// Kinds run from 0 to 11, and 12 marks the closing row of cdmKindTbl. A new kind needs this number
// and the closing row raised together, else the search takes its row for the end of the table; it
// also needs a row in cdmFuncTbl.
inline constexpr DWORD CDM_KIND_COUNT = 12;

// The descriptor table, its row count and its block for a kind; 0 for a
// kind that is not listed.
inline int local_GetCdmDmDataFuncTbl(DWORD kind, const CdmDmDataFuncRow **table, WORD *rows, WORD *block) {
  // Compares kinds one by one because the rows stand in writing order. Asking for kind 4, for
  // instance, passes eleven rows before it matches.
  for (const CdmFuncTblRow &r : cdmFuncTbl)
    if (r.kind == kind) {
      // Each output is optional: a caller passes null for what it does not need, as the ID search
      // does for the block.
      if (table) *table = r.table;
      if (rows) *rows = r.rows;
      if (block) *block = r.block;
      return 1;
    }
  // The outputs keep whatever they held before, so a caller must look at the result or preset
  // them.
  return 0;
}

// The descriptor-table row of an ID, or none.
inline const CdmDmDataFuncRow *cdmSerchDmDataFuncTbl(DWORD id) {
  // Finds the kind by range, then the row by exact ID. For 0x1715 the first three ranges end too
  // low, 0x1601 to 0x2013 holds it, and row 112 of that table matches, which leads to the length
  // descriptor. For 0x0014 kind 4 matches by range, but no row does, so the result is null.
  for (const CdmKindRange &k : cdmKindTbl) {
    // Must come before the range test: the closing row has the range 0 to 0, which would otherwise
    // hold ID 0 as if it were a setting of kind 12.
    if (k.kind >= CDM_KIND_COUNT) break;
    if (id < k.lowId || id > k.highId) continue;
    const CdmDmDataFuncRow *t = nullptr;
    WORD rows = 0;
    // Guards against a kind that has a range but no table; with the tables as they stand, kinds 0
    // to 11 all have one.
    if (!local_GetCdmDmDataFuncTbl(k.kind, &t, &rows, nullptr)) return nullptr;
    // A full scan in table order, needed because some tables are not sorted: kind 0 lists 0x1108
    // and 0x1107 ahead of 0x1101. The returned row is part of the constant table, so it stays
    // valid and must not be freed.
    for (WORD i = 0; i < rows; ++i)
      if (t[i].id == id) return &t[i];
    // The ranges do not overlap, so once one holds the ID no later kind can have it, and the
    // search ends here.
    return nullptr;
  }
  // Reached by IDs outside all ranges, such as 0, 0x0200 or 0x3000.
  return nullptr;
}

// Public fields the driver supports with their dmFields bit and a support
// word per operating-system variant (9x 0x101, 0x102; NT 0x201, 0x202):
// bit 0 the driver's own dmFields, bit 1 taken over in a merge, bit 2 only
// with ICM.
struct CdmFieldTypeRow {
  // The DM_ bit as it appears in dmFields, not the setting's ID; the two are linked only by
  // standing in the same row.
  DWORD field;
  // The same ID as in the descriptor tables, but a field can be listed here without having a row
  // there.
  DdmID id;
  // Indexed by variant in the order 0x101, 0x102, 0x201, 0x202. The value 3 (bits 0 and 1) means
  // reported in dmFields and merged, 7 adds the ICM condition, and 0 means not supported on that
  // variant.
  WORD support[4];
};
// Rows follow neither the ID order nor that of the descriptor table. The form name has {0, 0, 3,
// 3}, so it counts on the NT variants but not on 9x. IDs 0x0009 and 0x000A, paper length and
// width, have callbacks for their defaults but no row here, so a field mask built from this table
// does not contain their bits.
inline constexpr CdmFieldTypeRow CdmFieldType[] = {
    {DM_ORIENTATION, 0x0007, {3, 3, 3, 3}},   {DM_PAPERSIZE, 0x0008, {3, 3, 3, 3}},
    {DM_SCALE, 0x000B, {3, 3, 3, 3}},         {DM_COPIES, 0x000C, {3, 3, 3, 3}},
    {DM_DEFAULTSOURCE, 0x000D, {3, 3, 3, 3}}, {DM_PRINTQUALITY, 0x0014, {3, 3, 3, 3}},
    {DM_COLOR, 0x000F, {3, 3, 3, 3}},         {DM_DUPLEX, 0x0010, {3, 3, 3, 3}},
    {DM_YRESOLUTION, 0x0015, {3, 3, 3, 3}},   {DM_TTOPTION, 0x0011, {3, 3, 3, 3}},
    {DM_COLLATE, 0x0012, {3, 3, 3, 3}},       {DM_FORMNAME, 0x0013, {0, 0, 3, 3}},
    {DM_ICMMETHOD, 0x0016, {7, 7, 7, 7}},     {DM_ICMINTENT, 0x0017, {7, 7, 7, 7}},
    {DM_MEDIATYPE, 0x0018, {7, 7, 7, 7}},     {DM_DITHERTYPE, 0x0019, {7, 7, 7, 7}},
};
