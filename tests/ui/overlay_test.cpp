// Print-time overlays on a printer DC of the sample printer: what the user
// interface draws at the end of a page and of the document when the
// renderer says a stamp or the header/footer line is due, as the device
// receives it (text with its font and turn, frames as paths) between the
// renderer's drawing modes and placed with the stamp-sheet offset.
#include <cmath>
#include <cstring>

#include "tests/ui/uitest.h"
#include "ui/uiescape.h"

namespace {

using uitest::Recorder;
using uitest::UiTest;

constexpr float kPrintable[4] = {0, 0, 4800, 6800};
constexpr float kPaper[4] = {0, 0, 4960, 7016};

std::vector<BYTE> PageInfo(DWORD sheet, DWORD page, DWORD hf) {
  std::vector<BYTE> b(44, 0);
  DWORD f[3] = {sheet, page, hf};
  memcpy(b.data(), f, 12);
  memcpy(b.data() + 12, kPrintable, 16);
  memcpy(b.data() + 28, kPaper, 16);
  return b;
}

class OverlayTest : public UiTest {
 protected:
  // A job DEVMODE with the stamp of the stamp page's settings.
  std::vector<BYTE> StampDevmode(DWORD place, DWORD frame, DWORD tile, LONG escapement) {
    std::vector<BYTE> dm = PrinterDevmode();
    EXPECT_TRUE(SetText(dm.data(), 0x0129, u"Confidential"));
    EXPECT_TRUE(SetText(dm.data(), 0x012B, u"CONFIDENTIAL"));
    EXPECT_TRUE(SetText(dm.data(), 0x0131, u"DejaVu Sans"));
    EXPECT_TRUE(Set(dm.data(), 0x012F, place));
    EXPECT_TRUE(Set(dm.data(), 0x012E, frame));
    EXPECT_TRUE(Set(dm.data(), 0x0508, tile));
    EXPECT_TRUE(Set(dm.data(), 0x0132, 36));  // points
    EXPECT_TRUE(Set(dm.data(), 0x0135, DWORD(escapement)));
    EXPECT_TRUE(Set(dm.data(), 0x012D, 0x0000FF));
    return dm;
  }
  static bool SetText(void *dm, DdmID id, LPCWSTR text) { return settingstest::SetText(dm, nullptr, id, text); }
  // One page of a document; the result of EndPage.
  int PrintPage(const std::vector<BYTE> &dm, int *endDoc = nullptr) {
    HDC dc = CreateDCW(u"Orvu C550", u"C550", nullptr, reinterpret_cast<const DEVMODEW *>(dm.data()));
    EXPECT_NE(dc, nullptr);
    if (!dc) return 0;
    DOCINFOW di{sizeof(DOCINFOW), u"report", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    rec_.calls.clear();
    EXPECT_GT(StartPage(dc), 0);
    int r = EndPage(dc);
    int e = EndDoc(dc);
    if (endDoc) *endDoc = e;
    DeleteDC(dc);
    return r;
  }
  std::vector<const Recorder::Drawn *> Drawn(const char *kind) const {
    std::vector<const Recorder::Drawn *> v;
    for (const auto &d : rec_.drawn)
      if (d.kind == kind) v.push_back(&d);
    return v;
  }
  // A page with one framed page stamp: its text and its frame, or nulls.
  std::pair<const Recorder::Drawn *, const Recorder::Drawn *> FramedStamp(DWORD place, DWORD frame, LONG turn) {
    rec_.pageInfo = {PageInfo(0, 1, 0)};
    EXPECT_GT(PrintPage(StampDevmode(place, frame, 0, turn)), 0);
    auto texts = Drawn("text");
    auto paths = Drawn("path");
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(paths.size(), 1u);
    if (texts.size() != 1 || paths.size() != 1) return {nullptr, nullptr};
    return {texts[0], paths[0]};
  }
  // The 4-byte inputs of an escape, in order.
  std::vector<std::vector<int32_t>> Inputs(int code) const {
    std::vector<std::vector<int32_t>> v;
    for (const auto &c : rec_.calls)
      if (c.code == code) {
        std::vector<int32_t> w(c.in.size() / 4);
        memcpy(w.data(), c.in.data(), w.size() * 4);
        v.push_back(w);
      }
    return v;
  }
};

TEST_F(OverlayTest, SingleFramedStampSitsInTheMiddleOfThePrintableArea) {
  auto [text, frame] = FramedStamp(0x0202, 1, 0);
  ASSERT_TRUE(text && frame);
  const auto &t = *text;
  EXPECT_EQ(t.text, u"CONFIDENTIAL");
  EXPECT_EQ(t.em, 300);  // 36 points at 600 dots per inch
  EXPECT_EQ(t.escapement, 0);
  EXPECT_EQ(t.color, 0x0000FFu);
  EXPECT_NE(t.file.find("DejaVuSans"), std::string::npos) << t.file;
  // The frame: a closed four-point outline in the stamp's colour, its pen
  // 6 % of the font's height.
  const auto &f = *frame;
  ASSERT_EQ(f.pts.size(), 4u);
  EXPECT_TRUE(f.stroke);
  EXPECT_FALSE(f.fill);
  EXPECT_EQ(f.width, 18);
  EXPECT_EQ(f.color, 0x0000FFu);
  const int pen = 18, half = pen / 2;
  const double left = f.pts[0].x - half, top = f.pts[0].y - half;
  const double boxW = f.pts[1].x - f.pts[0].x + pen, boxH = f.pts[3].y - f.pts[0].y + pen;
  EXPECT_NEAR(left + boxW / 2, 2400, 2);
  EXPECT_NEAR(top + boxH / 2, 3400, 2);
  // The text sits centred in the box, which is 1.2 times it plus the pen.
  const double textW = (boxW - pen) / 1.2;
  EXPECT_NEAR(t.x, left + (boxW - textW) / 2, 2);
  // Between the stamp mode's start and end, with no sheet offset for a
  // placement in the printable area.
  auto modes = Inputs(ESC_GETSETSTAMPMODE);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0][0], 1);
  EXPECT_EQ(modes[1][0], 0);
  EXPECT_TRUE(Inputs(ESC_SETPAPEROFFSET).empty());
  size_t begin = 0, end = 0;
  for (size_t i = 0; i < rec_.calls.size(); ++i)
    if (rec_.calls[i].code == ESC_GETSETSTAMPMODE) (begin ? end : begin) = i + 1;
  ASSERT_EQ(rec_.drawnAfter.size(), 2u);
  EXPECT_GE(rec_.drawnAfter[0], begin);
  EXPECT_LT(rec_.drawnAfter[0], end);
}

TEST_F(OverlayTest, TurnedStampKeepsItsTurnAndItsBoxInTheArea) {
  auto [text, frame] = FramedStamp(0x0101, 2, 300);
  ASSERT_TRUE(text && frame);
  EXPECT_EQ(text->escapement, 300);
  // A circle: four Bezier arcs about the box centre, inside the area.
  const auto &c = *frame;
  ASSERT_EQ(c.pts.size(), 13u);
  EXPECT_EQ(c.types[1], PT_BEZIERTO);
  for (const POINT &p : c.pts) {
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
  }
  // Turned anticlockwise about the circle's centre, the baseline origin
  // lies left of and below the centre.
  const POINT &right = c.pts[0], &bottom = c.pts[3];
  const double cx = bottom.x, cy = right.y;
  EXPECT_LT(text->x, cx);
  EXPECT_GT(text->y, cy);
}

TEST_F(OverlayTest, TiledStampCoversTheSheetOneOffsetPerTile) {
  rec_.pageInfo = {PageInfo(1, 0, 0)};
  ASSERT_GT(PrintPage(StampDevmode(0x0202, 0, 1, 0)), 0);
  auto texts = Drawn("text");
  auto offsets = Inputs(ESC_SETPAPEROFFSET);
  ASSERT_GT(texts.size(), 1u);
  ASSERT_EQ(offsets.size(), texts.size());
  // Every tile is drawn at the first one's place, the sheet moved under it.
  for (const auto *t : texts) {
    EXPECT_EQ(t->x, texts[0]->x);
    EXPECT_EQ(t->y, texts[0]->y);
  }
  EXPECT_EQ(offsets[0], (std::vector<int32_t>{0, 0}));
  int32_t stepX = 0, stepY = 0;
  for (const auto &o : offsets) {
    if (!stepX && o[0]) stepX = o[0];
    if (!stepY && o[1]) stepY = o[1];
  }
  ASSERT_GT(stepX, 0);
  ASSERT_GT(stepY, 0);
  const size_t columns = size_t(std::ceil(kPaper[2] / stepX)), rows = size_t(std::ceil(kPaper[3] / stepY));
  EXPECT_EQ(texts.size(), columns * rows) << stepX << " " << stepY;
  EXPECT_EQ(offsets.back()[1] / stepY, int32_t(rows - 1));
}

TEST_F(OverlayTest, HeaderAndFooterItemsAtOnePositionShareOneLine) {
  std::vector<BYTE> hf(HF_BLOCK_SIZE, 0);
  DWORD on = 1;
  memcpy(hf.data(), &on, 4);
  const WORD pos[6] = {0x0101, 0xFFFF, 0x0201, 0x0303, 0x0101, 0xFFFF};
  memcpy(hf.data() + HF_OFF_POSITIONS, pos, sizeof pos);
  auto put = [&](size_t off, const std::u16string &s) { memcpy(hf.data() + off, s.data(), s.size() * 2); };
  put(HF_OFF_USER, u"alice");
  put(HF_OFF_DOCNAME, u"report");
  put(HF_OFF_DATE, u"2026/12/27");
  WORD page = 7;
  memcpy(hf.data() + HF_OFF_PAGE, &page, 2);
  rec_.headerFooter = hf;
  rec_.pageInfo = {PageInfo(0, 0, 1)};
  std::vector<BYTE> dm = PrinterDevmode();
  ASSERT_TRUE(Set(dm.data(), 0x0167, 10));
  ASSERT_TRUE(SetText(dm.data(), 0x0166, u"DejaVu Sans"));
  ASSERT_GT(PrintPage(dm), 0);
  auto texts = Drawn("text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, u"alice : 2026/12/27");
  EXPECT_EQ(texts[1]->text, u"report");
  EXPECT_EQ(texts[2]->text, u"7 page");
  for (const auto *t : texts) EXPECT_EQ(t->em, 83);  // 10 points
  // Each line on the paper: the sheet moved to its place, the text at the
  // moved sheet's corner.
  auto offsets = Inputs(ESC_SETPAPEROFFSET);
  ASSERT_EQ(offsets.size(), 3u);
  EXPECT_EQ(offsets[0], (std::vector<int32_t>{0, 0}));
  EXPECT_GT(offsets[1][0], 1500);
  EXPECT_LT(offsets[1][0], 2480);
  EXPECT_EQ(offsets[1][1], 0);
  EXPECT_GT(offsets[2][0], 4000);
  EXPECT_GT(offsets[2][1], 6800);
  for (const auto *t : texts) EXPECT_EQ(t->x, 0);
  auto modes = Inputs(ESC_GETSETHEADERMODE);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0][0], 1);
  EXPECT_EQ(modes[1][0], 0);
}

TEST_F(OverlayTest, PartlyFilledLastSheetGetsOneMorePageAtTheEnd) {
  // Nothing at the page's end; the sheet stamp and the header at the end.
  std::vector<BYTE> hf(HF_BLOCK_SIZE, 0);
  DWORD on = 1;
  memcpy(hf.data(), &on, 4);
  WORD pos[6] = {0x0101, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  memcpy(hf.data() + HF_OFF_POSITIONS, pos, sizeof pos);
  memcpy(hf.data() + HF_OFF_USER, u"alice", 10);
  rec_.headerFooter = hf;
  rec_.pageInfo = {PageInfo(0, 0, 0), PageInfo(1, 0, 1), PageInfo(0, 0, 0)};
  std::vector<BYTE> dm = StampDevmode(0x0202, 0, 1, 0);
  ASSERT_TRUE(Set(dm.data(), 0x0167, 10));
  int endDoc = 0;
  ASSERT_GT(PrintPage(dm, &endDoc), 0);
  EXPECT_GT(endDoc, 0);
  auto at = [&](const char *s) {
    for (size_t i = 0; i < rec_.steps.size(); ++i)
      if (rec_.steps[i] == s) return i;
    return rec_.steps.size();
  };
  // StartDoc, the page, then one more page for both overlays, then the end.
  std::vector<std::string> want = {"StartDoc", "StartPage", "EndPage", "StartPage", "EndPage", "EndDoc"};
  std::vector<std::string> got(rec_.steps.begin() + at("StartDoc"), rec_.steps.begin() + at("EndDoc") + 1);
  EXPECT_EQ(got, want);
  auto texts = Drawn("text");
  ASSERT_GT(texts.size(), 1u);
  EXPECT_EQ(texts.back()->text, u"alice");
}

TEST_F(OverlayTest, AFailedDrawingFailsThePageAndClosesTheStampMode) {
  rec_.pageInfo = {PageInfo(0, 1, 0)};
  rec_.failDrawing = true;
  EXPECT_LE(PrintPage(StampDevmode(0x0202, 1, 0, 0)), 0);
  auto modes = Inputs(ESC_GETSETSTAMPMODE);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[1][0], 0);
}

TEST_F(OverlayTest, NothingDueDrawsNothing) {
  ASSERT_GT(PrintPage(StampDevmode(0x0202, 1, 0, 0)), 0);
  EXPECT_TRUE(rec_.drawn.empty());
  EXPECT_TRUE(Inputs(ESC_GETSETSTAMPMODE).empty());
}

}  // namespace
