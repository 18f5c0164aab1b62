// Translation tables of old private DEVMODE layouts: for each old private
// structure version the fields it introduced (generation 1) or its whole
// layout (generation 2), as runs of consecutive setting IDs whose fields lie
// directly after each other from the run's offset.
#include "upgrade.h"

#include <iterator>

namespace {

// One-letter aliases keep each table row short. In a row of first, last, type, offset and size,
// the type also fixes the distance between neighbours: S and W fields lie 2 bytes apart, B fields
// 1, D, L and F fields 4, and T and FN fields their own size. That is why number rows carry size
// 0.
constexpr WORD S = DDM_TYPE_SHORT, W = DDM_TYPE_WORD, D = DDM_TYPE_DWORD, L = DDM_TYPE_LONG, B = DDM_TYPE_BYTE,
               F = DDM_TYPE_FLAG, T = DDM_TYPE_STRING, FN = DDM_TYPE_FONT;

// clang-format off
constexpr TransDmRun TransDM_Ver0x0100[] = {
    {0x0001, 0x0001, T, 0, 64},     {0x0002, 0x0005, W, 64, 0},     {0x0006, 0x0006, D, 72, 0},
    {0x0007, 0x000D, S, 76, 0},     {0x000E, 0x000E, D, 90, 0},     {0x000F, 0x0010, S, 92, 0},
    {0x0011, 0x0012, S, 98, 0},     {0x0013, 0x0013, T, 102, 64},   {0x0014, 0x0014, S, 90, 0},
    {0x0015, 0x0015, S, 96, 0},     {0x0016, 0x0019, D, 188, 0},    {0x0101, 0x0102, W, 220, 0},
    {0x0103, 0x0103, T, 224, 64},   {0x052B, 0x052B, F, 288, 0},    {0x0106, 0x0106, W, 292, 0},
    {0x0501, 0x0501, F, 296, 0},    {0x0107, 0x0107, W, 300, 0},    {0x0502, 0x0502, F, 304, 0},
    {0x0108, 0x010A, W, 308, 0},    {0x0184, 0x0184, W, 320, 0},    {0x010B, 0x010D, W, 322, 0},
    {0x0503, 0x0503, F, 328, 0},    {0x0521, 0x0521, F, 336, 0},    {0x0185, 0x0185, W, 340, 0},
    {0x010E, 0x010F, W, 342, 0},    {0x0186, 0x0186, W, 346, 0},    {0x0522, 0x0522, F, 348, 0},
    {0x0110, 0x0110, W, 352, 0},    {0x0111, 0x0111, D, 356, 0},    {0x0112, 0x011D, S, 360, 0},
    {0x0523, 0x0523, F, 384, 0},    {0x0187, 0x0187, W, 388, 0},    {0x0188, 0x0188, D, 392, 0},
    {0x0189, 0x0189, D, 392, 0},    {0x018A, 0x018B, D, 392, 0},    {0x018C, 0x018C, D, 396, 0},
    {0x018D, 0x018E, D, 396, 0},    {0x018F, 0x018F, D, 400, 0},    {0x0190, 0x0191, D, 400, 0},
    {0x0192, 0x0192, D, 404, 0},    {0x0193, 0x0193, D, 404, 0},    {0x011E, 0x0120, W, 408, 0},
    {0x0728, 0x0728, T, 414, 258},  {0x0517, 0x0517, F, 672, 0},    {0x0729, 0x0729, T, 676, 258},
    {0x0518, 0x051F, F, 936, 0},    {0x0123, 0x0123, W, 968, 0},    {0x0524, 0x0528, F, 972, 0},
    {0x052C, 0x052C, F, 992, 0},    {0x0124, 0x0126, W, 996, 0},    {0x0529, 0x0529, F, 1004, 0},
};
// Continues where the 0x0100 fields end, at 1004 + 4 = 1008. IDs 0x0129 and 0x012A both name the
// string at 1020. They need two rows, because a single run would place the second ID 66 bytes
// further on, at 1086.
constexpr TransDmRun TransDM_Ver0x2000[] = {
    {0x0504, 0x0504, D, 1008, 0},   {0x0127, 0x0128, W, 1012, 0},   {0x0505, 0x0505, F, 1016, 0},
    {0x0129, 0x0129, T, 1020, 66},  {0x012A, 0x012A, T, 1020, 66},  {0x0506, 0x0506, F, 1088, 0},
    {0x012B, 0x012B, T, 1092, 130}, {0x012C, 0x012C, W, 1222, 0},   {0x012D, 0x012D, D, 1224, 0},
    {0x0507, 0x0507, F, 1228, 0},   {0x012E, 0x012F, W, 1232, 0},   {0x0130, 0x0130, FN, 1236, 92},
    {0x0508, 0x0509, F, 1328, 0},
};
// Runs are split wherever alignment leaves a hole. 0x0140 to 0x0142 fill 1340 to 1345, and the
// next flag starts at 1348, so it cannot be reached by stepping. The 49-byte string at 1374 ends
// at 1423, one byte before 0x014A.
constexpr TransDmRun TransDM_Ver0x3000[] = {
    {0x0140, 0x0142, W, 1340, 0},   {0x050A, 0x050A, F, 1348, 0},   {0x0143, 0x0143, W, 1352, 0},
    {0x050B, 0x050C, F, 1356, 0},   {0x0144, 0x0148, W, 1364, 0},   {0x0149, 0x0149, T, 1374, 49},
    {0x014A, 0x014A, W, 1424, 0},   {0x050D, 0x050F, F, 1428, 0},
};
// The type belongs to this layout's field, not to the ID range: 0x052A is a WORD here, while the
// 0x05xx IDs of the tables before it are flags or a DWORD. Bytes 1456 to 1481 have no row, so
// nothing in them is translated.
constexpr TransDmRun TransDM_Ver0x3002[] = {
    {0x052A, 0x052A, W, 1444, 0},   {0x014B, 0x014F, W, 1446, 0},   {0x0150, 0x0150, W, 1482, 0},
    {0x0725, 0x0725, T, 1484, 256}, {0x0152, 0x0152, T, 1740, 18},  {0x0153, 0x0153, W, 1758, 0},
    {0x0154, 0x0154, T, 1760, 18},  {0x0155, 0x0159, W, 1784, 0},
};
// The byte at 1800 is followed by one unused byte, so that the string starts at the even offset
// 1802. With its 50 bytes it ends exactly at 1852, where 0x015C lies.
constexpr TransDmRun TransDM_Ver0x4000[] = {
    {0x015A, 0x015A, B, 1800, 0},   {0x0727, 0x0727, T, 1802, 50},  {0x015C, 0x015C, W, 1852, 0},
};
constexpr TransDmRun TransDM_Ver0x4001[] = {
    {0x015D, 0x015D, W, 1860, 0},
};
constexpr TransDmRun TransDM_Ver0x4002[] = {
    {0x0516, 0x0516, B, 1868, 0},   {0x015E, 0x015E, W, 1870, 0},
};
// 0x0194 to 0x019E are 11 WORDs, 1992 + 22 = 2014, which is where the second run starts. The IDs
// jump there, so the two runs cannot be merged although their fields touch.
constexpr TransDmRun TransDM_Ver0x4003[] = {
    {0x0194, 0x019E, W, 1992, 0},   {0x072A, 0x073D, W, 2014, 0},
};
// These fields lie on both sides of those of 0x4003: the first rows end at 1992 and the later ones
// start at 2060. An offset therefore cannot be derived from the order of versions. Rows with two
// strings rely on the size as step, such as 0x0176 at 4370 and 0x0177 at 4370 + 258 = 4628.
constexpr TransDmRun TransDM_Ver0x4004[] = {
    {0x0510, 0x0515, B, 1876, 0},   {0x015F, 0x0164, W, 1882, 0},   {0x0165, 0x0165, FN, 1896, 92},
    {0x0175, 0x0175, D, 1988, 0},   {0x0702, 0x0702, W, 2060, 0},   {0x0703, 0x0703, T, 2062, 258},
    {0x0704, 0x0704, W, 2320, 0},   {0x0705, 0x0705, T, 2322, 82},  {0x0706, 0x0706, T, 2404, 166},
    {0x0707, 0x0707, T, 2570, 522}, {0x0708, 0x070B, W, 3092, 0},   {0x0178, 0x0179, W, 3100, 0},
    {0x0726, 0x0726, T, 3104, 258}, {0x070C, 0x070C, W, 3362, 0},   {0x070D, 0x070D, T, 3364, 10},
    {0x017B, 0x017B, W, 3374, 0},   {0x070E, 0x070E, T, 3376, 58},  {0x070F, 0x0714, W, 3434, 0},
    {0x0715, 0x0715, T, 3446, 10},  {0x0716, 0x0717, W, 3456, 0},   {0x0718, 0x0718, T, 3460, 120},
    {0x0719, 0x071A, T, 3580, 42},  {0x071B, 0x071C, T, 3664, 82},  {0x071D, 0x071D, T, 3828, 418},
    {0x071E, 0x071F, T, 4246, 62},  {0x0176, 0x0177, T, 4370, 258}, {0x017C, 0x017F, W, 4886, 0},
    {0x0720, 0x0720, W, 4894, 0},   {0x0721, 0x0724, L, 4896, 0},   {0x0180, 0x0183, W, 4912, 0},
};
constexpr TransDmRun TransDM_Ver0x4005[] = {
    {0x01B3, 0x01B4, T, 4924, 10},
};
// A complete layout with offsets of its own, so rows of generation 1 must not be mixed in: 0x0728
// lies at 376 here but at 414 there. WORD-typed IDs whose offsets are one byte apart, such as
// 0x011E, 0x011F and 0x0120 at 372, 373 and 374, need a row each, because a WORD run steps by two.
// IDs 0x0188 to 0x0193 share the four DWORDs from 356 to 371, so they are split into short runs
// that return to the same offset.
constexpr TransDmRun TransDM_Ver0x5000[] = {
    {0x0001, 0x0001, T, 0, 64},     {0x0002, 0x0005, W, 64, 0},     {0x0006, 0x0006, D, 72, 0},
    {0x0007, 0x000D, S, 76, 0},     {0x000E, 0x000E, D, 90, 0},     {0x000F, 0x0010, S, 92, 0},
    {0x0011, 0x0012, S, 98, 0},     {0x0013, 0x0013, T, 102, 64},   {0x0014, 0x0014, S, 90, 0},
    {0x0015, 0x0015, S, 96, 0},     {0x0016, 0x0019, D, 188, 0},    {0x0101, 0x0102, W, 220, 0},
    {0x0103, 0x0103, T, 224, 64},   {0x0104, 0x0105, D, 288, 0},    {0x0106, 0x010A, W, 296, 0},
    {0x010B, 0x010D, W, 308, 0},    {0x010E, 0x010F, W, 316, 0},    {0x0110, 0x0110, W, 321, 0},
    {0x0111, 0x0111, D, 324, 0},    {0x0112, 0x011D, S, 328, 0},    {0x011E, 0x011E, W, 372, 0},
    {0x011F, 0x011F, W, 373, 0},    {0x0120, 0x0120, W, 374, 0},    {0x0728, 0x0729, T, 376, 258},
    {0x0123, 0x0123, W, 892, 0},    {0x0124, 0x0124, W, 893, 0},    {0x0125, 0x0125, W, 894, 0},
    {0x0126, 0x0126, W, 895, 0},    {0x0127, 0x0128, W, 896, 0},    {0x0129, 0x0129, T, 900, 66},
    {0x012A, 0x012A, T, 900, 66},   {0x012B, 0x012B, T, 966, 130},  {0x012C, 0x012C, W, 1096, 0},
    {0x012D, 0x012D, D, 1100, 0},   {0x012E, 0x012F, W, 1104, 0},   {0x0130, 0x0130, FN, 1108, 92},
    {0x0140, 0x0140, W, 1200, 0},   {0x0141, 0x0141, W, 1201, 0},   {0x0142, 0x0142, W, 1202, 0},
    {0x0143, 0x0143, W, 1203, 0},   {0x0144, 0x0148, W, 1204, 0},   {0x0149, 0x0149, T, 1213, 49},
    {0x014A, 0x014A, W, 1262, 0},   {0x014B, 0x014B, W, 1263, 0},   {0x014C, 0x014E, W, 1264, 0},
    {0x014F, 0x014F, W, 1269, 0},   {0x0150, 0x0150, W, 1270, 0},   {0x0725, 0x0725, T, 1272, 256},
    {0x0152, 0x0152, T, 1528, 18},  {0x0153, 0x0153, W, 1546, 0},   {0x0154, 0x0154, T, 1548, 18},
    {0x0155, 0x0155, W, 1566, 0},   {0x0156, 0x0156, W, 1567, 0},   {0x0157, 0x0159, W, 1568, 0},
    {0x015A, 0x015A, B, 1573, 0},   {0x0727, 0x0727, T, 1574, 50},  {0x015C, 0x0164, W, 1624, 0},
    {0x0165, 0x0165, FN, 1644, 92}, {0x0175, 0x0175, D, 1736, 0},   {0x0176, 0x0177, T, 1798, 258},
    {0x0178, 0x0178, W, 2314, 0},   {0x0179, 0x0179, W, 2315, 0},   {0x0726, 0x0726, T, 2316, 258},
    {0x017B, 0x017D, W, 2574, 0},   {0x017E, 0x017E, W, 2579, 0},   {0x017F, 0x0182, W, 2580, 0},
    {0x0183, 0x0183, W, 2587, 0},   {0x0184, 0x0184, W, 306, 0},    {0x0185, 0x0185, W, 314, 0},
    {0x0186, 0x0186, W, 320, 0},    {0x0187, 0x0187, W, 352, 0},    {0x0188, 0x0188, D, 356, 0},
    {0x0189, 0x0189, D, 356, 0},    {0x018A, 0x018B, D, 356, 0},    {0x018C, 0x018C, D, 360, 0},
    {0x018D, 0x018E, D, 360, 0},    {0x018F, 0x018F, D, 364, 0},    {0x0190, 0x0191, D, 364, 0},
    {0x0192, 0x0192, D, 368, 0},    {0x0193, 0x0193, D, 368, 0},    {0x0194, 0x0194, W, 1740, 0},
    {0x0195, 0x0195, W, 1741, 0},   {0x0196, 0x019A, W, 1742, 0},   {0x019B, 0x019B, W, 1754, 0},
    {0x019C, 0x019C, W, 1752, 0},   {0x019D, 0x019D, W, 1753, 0},   {0x019E, 0x019E, W, 1756, 0},
    {0x072A, 0x073D, W, 1758, 0},   {0x01B3, 0x01B4, T, 2588, 10},  {0x01B5, 0x01BB, B, 2608, 0},
};
// Only the seven bytes 2620 to 2626 are new against 0x5000. Everything else is still described by
// that table.
constexpr TransDmRun TransDM_Ver0x5002[] = {
    {0x01BC, 0x01C2, B, 2620, 0},
};

// Each table holds only its version's additions, so the layout of version 0x3000 is made up of the
// tables 0x0100, 0x2000 and 0x3000. Entries without runs keep 0x4006 and 0x4007 listed as versions
// of their own, with the same fields as 0x4005.
constexpr TransDmTable TransDM_StructVerTbl_G1[] = {
    {TransDM_Ver0x0100, std::size(TransDM_Ver0x0100), 0x0100},
    {TransDM_Ver0x2000, std::size(TransDM_Ver0x2000), 0x2000},
    {TransDM_Ver0x3000, std::size(TransDM_Ver0x3000), 0x3000},
    {TransDM_Ver0x3002, std::size(TransDM_Ver0x3002), 0x3002},
    {TransDM_Ver0x4000, std::size(TransDM_Ver0x4000), 0x4000},
    {TransDM_Ver0x4001, std::size(TransDM_Ver0x4001), 0x4001},
    {TransDM_Ver0x4002, std::size(TransDM_Ver0x4002), 0x4002},
    {TransDM_Ver0x4003, std::size(TransDM_Ver0x4003), 0x4003},
    {TransDM_Ver0x4004, std::size(TransDM_Ver0x4004), 0x4004},
    {TransDM_Ver0x4005, std::size(TransDM_Ver0x4005), 0x4005},
    {nullptr, 0, 0x4006},
    {nullptr, 0, 0x4007},
};
// The first entry is the base and later ones add to it: 0x5001 has exactly the fields of 0x5000,
// and 0x5002 has those plus its own run.
constexpr TransDmTable TransDM_StructVerTbl_G2[] = {
    {TransDM_Ver0x5000, std::size(TransDM_Ver0x5000), 0x5000},
    {nullptr, 0, 0x5001},
    {TransDM_Ver0x5002, std::size(TransDM_Ver0x5002), 0x5002},
};
// clang-format on

}  // namespace

// The bounds are inclusive and repeat the first and last version of each table list, so a version
// added to a list must also widen its range here. 0x5001 falls into generation 2. A version
// between 0x4008 and 0x4FFF, or the current 0x5010, falls into none.
const TransDmGeneration TransDM_GenerationTbl[] = {
    {1, 0x0100, 0x4007, TransDM_StructVerTbl_G1, std::size(TransDM_StructVerTbl_G1)},
    {2, 0x5000, 0x5002, TransDM_StructVerTbl_G2, std::size(TransDM_StructVerTbl_G2)},
};
// Other sources see the array declared without a bound and cannot take its size, so the count is
// exported next to it.
const DWORD TransDM_GenerationCount = std::size(TransDM_GenerationTbl);

// The pairs follow no common offset: 0x1610 goes to 0x0535 but 0x1611 to 0x0534. They have to be
// listed one by one, and the header fixes their number at five.
const CopyPdToDmPair CopyFuncPDtoDM[5] = {
    {0x1613, 0x01C8}, {0x1614, 0x01C9}, {0x1611, 0x0534}, {0x1610, 0x0535}, {0x1612, 0x0536},
};

// A model ID of 0x0013 masks to family 0x0010, so an old value of 1 selects 0x01010702. Other
// families, and old values other than 0 and 1, have no row.
const PdlVersionRow aPdlVerTbl[2] = {
    {0x0010, 0, 0x01010501},
    {0x0010, 1, 0x01010702},
};

// The field of an ID lies at offset + (ID - first) * step. For 0x000A in the run from 0x0007 at 76
// that is 76 + 3 * 2 = 82.
DWORD TransDM_FieldStep(WORD type, DWORD size) {
  switch (type) {
    case DDM_TYPE_SHORT:
    case DDM_TYPE_WORD:
      return 2;
    case DDM_TYPE_BYTE:
      return 1;
    case DDM_TYPE_STRING:
    case DDM_TYPE_FONT:
      // A string or font row must state its real size: with 0, all IDs of the run would fall on
      // the same field.
      return size;
    default:
      // Covers DWORD, LONG and FLAG. A type without a case also gets 4, so a new type of another
      // width needs its own case above.
      return 4;
  }
}
