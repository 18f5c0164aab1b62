// Conversion of the settings access library's public DmaIDs to setting IDs.
// The pair lists are written as runs (a-b -> c maps a
// to c, a+1 to c+1 ...) and laid out as plain pair lists at compile time;
// the order of the runs is the order of the pairs, and the first pair with a
// DmaID wins.
#include "core/dmaid_tables.h"

#include <array>
#include <cstddef>

namespace {

// Both ends are inclusive, so a single ID is written with first equal to last.
struct Run {
  WORD first, last, func;
};

// Adds up the lengths of the runs. Its result sizes the array that Expand fills, so it has to be a
// constant expression. The one run of kPublic gives 0x19 - 0x01 + 1 = 25.
template <size_t R>
constexpr size_t PairCount(const Run (&runs)[R]) {
  size_t n = 0;
  for (const Run &r : runs) n += size_t(r.last - r.first) + 1;
  return n;
}

// N has to be the PairCount of the same runs. A smaller N would write past the array, which stops
// the build because the lists are constant expressions; a larger one would only add zero pairs at
// the end.
template <size_t N, size_t R>
constexpr std::array<DmaIdPair, N + 1> Expand(const Run (&runs)[R]) {
  std::array<DmaIdPair, N + 1> out{};
  size_t k = 0;
  // The counter is wider than WORD so that a run ending at 0xFFFF would still finish instead of
  // wrapping to 0. The run {0x0121, 0x0122, 0x0728} yields the pairs 0x0121 -> 0x0728 and 0x0122
  // -> 0x0729.
  for (const Run &r : runs)
    for (unsigned id = r.first; id <= r.last; ++id) out[k++] = {WORD(id), WORD(r.func + (id - r.first))};
  return out;  // the last pair stays zero
}

// clang-format off
constexpr Run kPublic[] = {{0x0001, 0x0019, 0x0001}};
constexpr Run kPrivate1[] = {{0x0101, 0x0120, 0x0101}, {0x0121, 0x0122, 0x0728}, {0x0123, 0x012F, 0x0123}};
constexpr Run kPrivate2[] = {{0x0130, 0x0150, 0x0130}, {0x0151, 0x0151, 0x0725}, {0x0152, 0x015A, 0x0152},
                             {0x015B, 0x015B, 0x0727}, {0x015C, 0x015F, 0x015C}};
constexpr Run kPrivate3[] = {{0x0160, 0x0179, 0x0160}, {0x017A, 0x017A, 0x0726}, {0x017B, 0x018F, 0x017B}};
constexpr Run kPrivate4[] = {{0x0190, 0x019E, 0x0190}, {0x019F, 0x01B2, 0x072A}, {0x01B3, 0x01BF, 0x01B3}};
// The second run skips the setting IDs 0x01C8 and 0x01C9, which kPdInit reaches from 0x040D and
// 0x041F. Joining the two runs would shift 0x1009 and its followers by two.
constexpr Run kPrivate5[] = {{0x1001, 0x1008, 0x01C0}, {0x1009, 0x100E, 0x01CA}};
// 0x01FA and 0x01FB have pairs but lie outside the row's range.
constexpr Run kBitFlag[] = {{0x01C1, 0x01F3, 0x0501}, {0x01F4, 0x01FB, 0x0537}};
// The target IDs jump from 0x0724 to 0x073F because the private lists use 0x0725 to 0x073D, and
// from 0x0742 to 0x0745 because kPdInit uses the two between.
constexpr Run kNonDev[] = {{0x0201, 0x0224, 0x0701}, {0x0225, 0x0228, 0x073F}, {0x0229, 0x0245, 0x0745}};
// 0x0327 and 0x0328 likewise; 0x0320 has no pair.
constexpr Run kPdOption[] = {{0x0301, 0x0309, 0x1001}, {0x031F, 0x031F, 0x101F}, {0x030A, 0x031E, 0x100A},
                             {0x0328, 0x0328, 0x1108}, {0x0327, 0x0327, 0x1107}, {0x0321, 0x0326, 0x1101}};
constexpr Run kPdBitFlag[] = {{0x0381, 0x03A0, 0x1201}};
// The single-ID runs break an otherwise constant offset of 0x1000: 0x0403 gives 0x1403, but 0x0404
// gives 0x0534. They must stay separate from their neighbours.
constexpr Run kPdInit[] = {{0x0401, 0x0401, 0x1401}, {0x0402, 0x0402, 0x0535}, {0x0403, 0x0403, 0x1403},
                           {0x0404, 0x0404, 0x0534}, {0x0405, 0x0407, 0x1405}, {0x0408, 0x0408, 0x0536},
                           {0x0409, 0x040C, 0x1409}, {0x040D, 0x040D, 0x01C8}, {0x040E, 0x0412, 0x140E},
                           {0x0413, 0x0414, 0x0743}, {0x0415, 0x041E, 0x1415}, {0x041F, 0x041F, 0x01C9},
                           {0x0420, 0x0443, 0x1420}};
// The DmaIDs have holes, such as 0x0502 to 0x0510 and 0x05A0 to 0x05FF. These lie within the row's
// range but convert to 0.
constexpr Run kPdOther[] = {{0x0501, 0x0501, 0x2009}, {0x0511, 0x0512, 0x200A}, {0x051B, 0x051E, 0x200C},
                            {0x051F, 0x0528, 0x1701}, {0x0529, 0x0532, 0x1715}, {0x0533, 0x053C, 0x1729},
                            {0x053D, 0x0587, 0x1801}, {0x0588, 0x0591, 0x1901}, {0x0592, 0x0595, 0x2010},
                            {0x0596, 0x059F, 0x170B}, {0x0600, 0x0609, 0x171F}, {0x060A, 0x0613, 0x1733}};
// These targets are shared with other lists: 0x9001 and 0x0427 both give 0x1427, and 0x9005 and
// 0x0228 both give 0x0742. A setting ID therefore does not lead back to a single DmaID.
constexpr Run kWithEncripting[] = {{0x9001, 0x9003, 0x1427}, {0x9004, 0x9004, 0x1437}, {0x9005, 0x9005, 0x0742},
                                   {0x9006, 0x9007, 0x143D}, {0x9008, 0x9008, 0x1441}};
// clang-format on

constexpr auto CnvFnkID_DM_Public = Expand<PairCount(kPublic)>(kPublic);
constexpr auto CnvFnkID_DM_Private1 = Expand<PairCount(kPrivate1)>(kPrivate1);
constexpr auto CnvFnkID_DM_Private2 = Expand<PairCount(kPrivate2)>(kPrivate2);
constexpr auto CnvFnkID_DM_Private3 = Expand<PairCount(kPrivate3)>(kPrivate3);
constexpr auto CnvFnkID_DM_Private4 = Expand<PairCount(kPrivate4)>(kPrivate4);
constexpr auto CnvFnkID_DM_Private5 = Expand<PairCount(kPrivate5)>(kPrivate5);
constexpr auto CnvFnkID_DM_BitFlag = Expand<PairCount(kBitFlag)>(kBitFlag);
constexpr auto CnvFnkID_NonDev = Expand<PairCount(kNonDev)>(kNonDev);
constexpr auto CnvFnkID_PD_Option = Expand<PairCount(kPdOption)>(kPdOption);
constexpr auto CnvFnkID_PD_BitFlag = Expand<PairCount(kPdBitFlag)>(kPdBitFlag);
constexpr auto CnvFnkID_PD_Init = Expand<PairCount(kPdInit)>(kPdInit);
constexpr auto CnvFnkID_PD_Other = Expand<PairCount(kPdOther)>(kPdOther);
constexpr auto CnvFnkID_WithEncripting = Expand<PairCount(kWithEncripting)>(kWithEncripting);
// The added 1 is the closing zero pair. The 59 comes from runs of 51 and 8 and includes the two
// pairs outside the row's range. A change to the length of a run in either list needs a new number
// here.
static_assert(CnvFnkID_PD_Other.size() == 156 + 1 && CnvFnkID_DM_BitFlag.size() == 59 + 1, "pair counts");

}  // namespace

// The ranges do not overlap, so the order of the rows does not affect a result at present; a new
// row that overlapped another would make it matter. The null list in the last row stops the
// search.
const DmaConvertRow SerchConvertFuncID_Tbl[kDmaConvertRows + 1] = {
    {CnvFnkID_DM_Public.data(), 0x0001, 0x0019},
    {CnvFnkID_DM_Private1.data(), 0x0101, 0x012F},
    {CnvFnkID_DM_Private2.data(), 0x0130, 0x015F},
    {CnvFnkID_DM_Private3.data(), 0x0160, 0x018F},
    {CnvFnkID_DM_Private4.data(), 0x0190, 0x01BF},
    {CnvFnkID_DM_Private5.data(), 0x1001, 0x100E},
    {CnvFnkID_DM_BitFlag.data(), 0x01C1, 0x01F9},
    {CnvFnkID_NonDev.data(), 0x0201, 0x0245},
    {CnvFnkID_PD_Option.data(), 0x0301, 0x0326},
    {CnvFnkID_PD_BitFlag.data(), 0x0381, 0x03A0},
    {CnvFnkID_PD_Init.data(), 0x0401, 0x0443},
    {CnvFnkID_PD_Other.data(), 0x0501, 0x0613},
    {CnvFnkID_WithEncripting.data(), 0x9001, 0x9008},
    {nullptr, 0, 0},
};

// Picks a row by range, then searches its list pair by pair. 0x0122 falls in the second row and
// gives 0x0729. 0x0320 passes its row's range but has no pair, and 0 lies in no range; both give
// 0.
WORD DmaConvertFuncID(WORD dmaId) {
  for (const DmaConvertRow *row = SerchConvertFuncID_Tbl; row->list; ++row) {
    // The range decides before the list is read, which is why 0x01FA gives 0 although kBitFlag has
    // a pair for it.
    if (dmaId < row->lowId || dmaId > row->highId) continue;
    for (const DmaIdPair *p = row->list; p->dmaId != 0; ++p)
      if (p->dmaId == dmaId) return p->funcId;
    // A miss inside the matching row is final; later rows are not tried.
    return 0;
  }
  return 0;
}
