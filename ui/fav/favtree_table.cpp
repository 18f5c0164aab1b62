// The shape of the favourites' settings tree: groups named like the pages
// and dialogs of the sheet, one row per setting under them. Rows of 334,
// 321 and 0x900A take their children by value (favtree.cpp).
#include "ui/fav/favtree.h"

namespace {

// Builds the settings tree as constant arrays linked by pointers: a row may carry a title string,
// a setting, or both, and its children field leads to another array one level down. A walk goes
// through an array until its end row and descends wherever children is set. Arrays are defined
// before the rows that point at them, so the leaves come first and the two exported top-level
// tables last. Children that depend on a setting's present value are not linked in the rows;
// favTree_ChildrenByValue hands them out on request.
constexpr DWORD E = FAVTREE_END;

// Title 0 means the row brings no title string of its own, only the setting.
#define S(id) {0, id, nullptr}
// Setting 0 makes a pure title line; sub may be null, as for 5133, which then has nothing below
// it.
#define T(title, sub) {title, 0, sub}
// A row with a setting number and fixed children, but no title string.
#define G(id, sub) {0, id, sub}
// Title and setting together: 5131 is used this way for both 305 and 358.
#define ST(title, id) {title, id, nullptr}
// Arrays carry no length, so each one must close with this row or a walk would run past its end.
#define END {E, 0, nullptr}

const FavTreeRow t267[] = {ST(5134, 267), S(1283), S(268), S(269), END};
const FavTreeRow t9011[] = {S(382), S(459), S(460), S(461), END};
const FavTreeRow t5110[] = {S(387), T(5133, nullptr), END};
const FavTreeRow t9010[] = {G(267, t267), G(0x9011, t9011), T(5110, t5110), END};
// 321 has no fixed children here, because they differ by value; the same goes for 334 in t5102 and
// 0x900A in t5103.
const FavTreeRow t901B[] = {S(321), S(437), S(294), S(1330), END};
const FavTreeRow t5102[] = {S(334),  S(8),   S(7),    S(262),         S(12),          S(1281), S(263), S(16), S(270),
                            S(295),  S(264), S(1337), G(0x9010, t9010), G(0x901B, t901B), END};

const FavTreeRow t9022[] = {S(388), S(438), END};
const FavTreeRow t9023[] = {S(453), END};
const FavTreeRow t9012[] = {S(1313), S(441), S(389), S(388), END};
const FavTreeRow t5147[] = {S(8), S(7), END};
const FavTreeRow t5148[] = {S(327), S(328), END};
const FavTreeRow t9004[] = {T(5147, t5147), T(5148, t5148), S(437), S(342), S(343), S(445), S(1329), END};
const FavTreeRow t5103[] = {S(265), G(0x9022, t9022), G(0x9023, t9023), S(0x900A), G(0x9012, t9012), S(444), S(331),
                            S(18),  S(320),          S(341),           S(445),   S(448),           S(449), S(450),
                            G(0x9004, t9004), END};

const FavTreeRow t5130[] = {S(274), S(278), S(282), END};
const FavTreeRow t5127[] = {S(275), S(279), S(283), END};
const FavTreeRow t5128[] = {S(276), S(280), S(284), END};
const FavTreeRow t5129[] = {S(277), S(281), S(285), END};
const FavTreeRow t5117[] = {S(1314), T(5130, t5130), T(5127, t5127), T(5128, t5128), T(5129, t5129), END};
const FavTreeRow t5123[] = {S(401), S(402), S(403), END};
const FavTreeRow t5124[] = {S(392), S(393), S(394), END};
const FavTreeRow t5125[] = {S(395), S(396), S(397), END};
const FavTreeRow t5126[] = {S(398), S(399), S(400), END};
const FavTreeRow t5118[] = {S(1315), T(5123, t5123), T(5124, t5124), T(5125, t5125), T(5126, t5126), END};
const FavTreeRow t5119[] = {S(286), S(287), S(288), S(1832), S(1833), END};
const FavTreeRow t5104[] = {S(270), S(1289), S(271), S(293), S(390), S(23), S(291),
                            T(5117, t5117), T(5118, t5118), T(5119, t5119), END};

const FavTreeRow t5132[] = {S(301), END};
const FavTreeRow t5121[] = {S(297), S(299), ST(5131, 305), S(306),  S(307),  S(308), S(300),
                            T(5132, t5132), S(1287), S(302), S(303), S(1288), S(311), END};
const FavTreeRow t5122[] = {S(1296), S(1297), S(1298), S(1299), S(1300), S(1301), S(351), S(352), S(353),
                            S(354),  S(355),  S(356),  ST(5131, 358), S(359), S(360), S(361), S(373), END};
const FavTreeRow t901E[] = {T(5121, t5121), S(1286), S(336), S(1829), S(338), S(339), S(340), T(5122, t5122), END};

const FavTreeRow t5177[] = {S(457),  S(1332), S(1324), S(11),   S(1333), S(1331), S(1336), S(1341), S(8206),
                            S(440),  S(1321), S(1854), S(1342), S(1318), S(1316), S(455),  S(454),  S(1293),
                            S(1294), S(1302), S(330),  S(1319), S(443),  S(345),  S(1325), S(386),  END};
const FavTreeRow t5106[] = {S(292), S(1335), S(384), S(385), END};
// Titles and settings are separate number ranges: 5147 is a setting in this array but a title
// string in t9004.
const FavTreeRow t5120[] = {S(1334), S(1320), S(458), S(5146), S(5147), S(456), T(5177, t5177), T(5106, t5106), END};

// Children by value.
const FavTreeRow t334v1[] = {S(5129), S(5130), S(335), S(1831), END};
// The list for value 1 without 5130; 335 and 1831 close all four lists of 334.
const FavTreeRow t334v2[] = {S(5129), S(335), S(1831), END};
const FavTreeRow t334v3[] = {S(435), S(436), S(335), S(1831), END};
const FavTreeRow t334v4[] = {S(451), S(452), S(335), S(1831), END};
const FavTreeRow t321v1[] = {S(296), S(1285), END};
const FavTreeRow t321v2[] = {S(322), S(446), S(323), S(1291), S(1292), S(324), S(1328), END};
const FavTreeRow t5136[] = {S(410), S(414), S(412), END};
const FavTreeRow t5137[] = {S(411), S(447), S(413), END};
const FavTreeRow t9260[] = {S(447), END};
const FavTreeRow tCover0[] = {S(332), S(333), S(388), END};
const FavTreeRow tCover1[] = {S(404), S(407), S(405), S(408), S(406), S(409), S(1834), T(5136, t5136), T(5137, t5137),
                              END};
const FavTreeRow tCoverN[] = {S(404), S(1340), S(407), S(405), S(408), S(406), S(409), S(1834), T(9260, t9260), END};

#undef S
#undef T
#undef G
#undef ST
#undef END

}  // namespace

const FavTreeRow UserDevmodeTbl[] = {
    {5102, 0, t5102}, {5103, 0, t5103}, {5104, 0, t5104}, {0, 0x901E, t901E}, {5120, 0, t5120}, {E, 0, nullptr},
};
// A flat group that shares the arrays t5130, t5127, t5128 and t5129 with t5117, so an edit to one
// of those changes both tables.
const FavTreeRow UserDevmodeTblMono[] = {
    {0, 271, nullptr},   {0, 1314, nullptr},  {5130, 0, t5130}, {5127, 0, t5127},
    {5128, 0, t5128},    {5129, 0, t5129},    {E, 0, nullptr},
};

// The result points at static data and must not be freed. For 334 with value 2 it is t334v2; 334
// with value 5 leaves the switch and ends at the null return.
const FavTreeRow *favTree_ChildrenByValue(WORD id, LONG value) {
  if (id == 334) {
    switch (value) {
      case 1: return t334v1;
      case 2: return t334v2;
      case 3: return t334v3;
      case 4: return t334v4;
    }
  } else if (id == 321) {
    if (value == 1) return t321v1;
    if (value == 2) return t321v2;
  } else if (id == 0x900A) {
    // Unlike the other two settings this one has no empty case: 0 and 1 have their own lists and
    // every other value, 2 included, gets tCoverN.
    return value == 0 ? tCover0 : value == 1 ? tCover1 : tCoverN;
  }
  return nullptr;
}
