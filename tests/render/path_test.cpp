// The path hooks over a device of the sample printer: clipping, path output,
// the shortcuts and the line attributes, read back from the PCL XL.
#include "tests/render/gfxfixture.h"

#include "render/xl/xltags.h"

namespace gfxtest {
namespace {

using Tags = std::vector<BYTE>;
// Both bytes hold 0x0D, R2_COPYPEN: the low byte is the foreground mix and the high byte the
// background mix.
constexpr MIX kCopyPen = 0x0D0D;

// Tests call a hook through Fill or Stroke and then read the operators written since the previous
// Take. The device stays the same within a test, so a second identical call shows what the driver
// remembers. A Take left out between two calls would mix their operators.
class PathTest : public GfxTest {
 protected:
  BOOL Fill(PATHOBJ *ppo, CLIPOBJ *pco, MIX mix = kCopyPen) {
    return DDI_DrvFillPath(Surface(p_), ppo, pco, Solid(0x0000FF), nullptr, mix, FP_WINDINGMODE);
  }
  // The attributes come in by value, so a test can change its own copy between strokes. A null
  // transform is enough for a cosmetic pen, but a geometric one needs pxo.
  BOOL Stroke(PATHOBJ *ppo, CLIPOBJ *pco, LINEATTRS la, XFORMOBJ *pxo = nullptr) {
    return DDI_DrvStrokePath(Surface(p_), ppo, pco, pxo, Solid(0), nullptr, &la, kCopyPen);
  }
  // The operators up to the drawing, without the colour set-up.
  static Tags ClipTags(const std::vector<xltest::Operator> &ops) {
    // Stream order is kept, so comparing against a list checks the sequence of the clip operators
    // as well as their number.
    Tags t;
    for (const auto &o : ops)
      if (o.tag == xl::kSetClipToPage || o.tag == xl::kSetClipRectangle || o.tag == xl::kSetClipReplace ||
          o.tag == xl::kSetClipMode)
        t.push_back(o.tag);
    return t;
  }
  PATHOBJ *Rect(LONG l, LONG t, LONG r, LONG b) { return Path({{{fx(l, t), fx(r, t), fx(r, b), fx(l, b)}, true}}); }
  PATHOBJ *Triangle() { return Path({{{fx(10, 10), fx(50, 10), fx(30, 40)}, true}}); }
};

TEST_F(PathTest, ARectangleClipThatHoldsTheObjectClipsToThePageOnce) {
  // The triangle spans 10 to 50 across and 10 to 40 down, wholly inside this clip, so no rectangle
  // has to be written.
  CLIPOBJ *big = Clip({{0, 0, 1000, 1000}});
  ASSERT_TRUE(Fill(Triangle(), big));
  EXPECT_EQ(ClipTags(Take()), (Tags{xl::kSetClipToPage}));
  ASSERT_TRUE(Fill(Triangle(), big));
  EXPECT_EQ(ClipTags(Take()), Tags{});
  // A clip that cuts it: one rectangle, then nothing for the same clip.
  CLIPOBJ *cut = Clip({{20, 0, 40, 1000}});
  // The clip keeps x from 20 to 40 of a triangle that reaches from 10 to 50, so it really cuts and
  // must be written.
  ASSERT_TRUE(Fill(Triangle(), cut));
  auto ops = Take();
  EXPECT_EQ(ClipTags(ops), (Tags{xl::kSetClipRectangle}));
  for (const auto &o : ops)
    if (o.tag == xl::kSetClipRectangle) {
      const auto *box = o.find(xl::kBoundingBox);
      EXPECT_EQ(box->value.integer(0), 20);
      EXPECT_EQ(box->value.integer(2), 40);
      // In PCL XL, 0 selects the interior of the box as the region that stays visible.
      EXPECT_EQ(o.find(xl::kClipRegion)->value.integer(), 0);
    }
  ASSERT_TRUE(Fill(Triangle(), cut));
  EXPECT_EQ(ClipTags(Take()), Tags{});
  // No clip at all goes back to the page; a new page starts unknown.
  ASSERT_TRUE(Fill(Triangle(), nullptr));
  EXPECT_EQ(ClipTags(Take()), (Tags{xl::kSetClipToPage}));
  // Starting a page drops the remembered clip. The next fill writes SetClipToPage again, although
  // the last one written was the same.
  ASSERT_EQ(gfx_InitPage(p_), 0);
  ASSERT_TRUE(Fill(Triangle(), nullptr));
  EXPECT_EQ(ClipTags(Take()), (Tags{xl::kSetClipToPage}));
}

TEST_F(PathTest, AComplexClipPathIsWrittenOnceUntilItChanges) {
  // Two separate rectangles can't be given as one SetClipRectangle, so the clip is sent as a path:
  // first back to the page, then the mode, then the replacement.
  const std::vector<RECTL> two = {{0, 0, 20, 20}, {30, 0, 50, 20}};
  ASSERT_TRUE(Fill(Triangle(), Clip(two)));
  auto ops = Take();
  EXPECT_EQ(ClipTags(ops), (Tags{xl::kSetClipToPage, xl::kSetClipMode, xl::kSetClipReplace}));
  size_t rects = 0;
  // Each closed subpath counts one, as the comparison adds 0 or 1.
  for (const auto &o : ops) rects += o.tag == xl::kCloseSubPath;
  EXPECT_EQ(rects, 3u);  // two clip rectangles and the triangle
  ASSERT_TRUE(Fill(Triangle(), Clip(two)));
  EXPECT_EQ(ClipTags(Take()), Tags{});
  // Same size, one point moved.
  ASSERT_TRUE(Fill(Triangle(), Clip({{0, 0, 20, 20}, {30, 0, 51, 20}})));
  EXPECT_EQ(ClipTags(Take()), (Tags{xl::kSetClipToPage, xl::kSetClipMode, xl::kSetClipReplace}));
}

TEST_F(PathTest, AClosedTwoPointFillBecomesAOnePixelQuadrilateral) {
  // POINTFIX has four fraction bits, so 160 and 16 are 10 and 1 pixels: a line from (0,0) to
  // (10,1) that encloses no area.
  PATHOBJ *ppo = Path({{{POINTFIX{0, 0}, POINTFIX{160, 16}}, true}});
  ASSERT_TRUE(Fill(ppo, nullptr));
  auto ops = Take();
  Tags drawn;
  size_t at = 0;
  // The loop runs to the end on purpose and leaves the index of the last NewPath, the one that
  // starts the drawing.
  for (size_t i = 0; i < ops.size(); ++i)
    if (ops[i].tag == xl::kNewPath) at = i;
  for (size_t i = at; i < ops.size(); ++i) drawn.push_back(ops[i].tag);
  EXPECT_EQ(drawn, (Tags{xl::kNewPath, xl::kSetCursor, xl::kLineRelPath, xl::kCloseSubPath, xl::kPaintPath}));
  EXPECT_EQ(ops[at + 1].find(xl::kPoint)->value.bytes, (std::vector<BYTE>{0, 0}));
  EXPECT_EQ(ops[at + 2].find(xl::kPointType)->value.integer(), xl::eSByte);
  // Signed byte pairs, each relative to the point before: (10,1), (0,1), (-10,-1). From (0,0) they
  // reach (10,1), (10,2) and (0,1), and closing the subpath gives a band one pixel high.
  EXPECT_EQ(ops[at + 2].data, (std::vector<BYTE>{10, 1, 0, 1, 0xF6, 0xFF}));
  // Another mix fills it as the path it is.
  ASSERT_TRUE(Fill(Path({{{POINTFIX{0, 0}, POINTFIX{160, 16}}, true}}), nullptr, 0x0D07));
  ops = Take();
  // The final operator is the paint, so counting back from the end gives the close and, before it,
  // the line.
  EXPECT_EQ(ops[ops.size() - 2].tag, xl::kCloseSubPath);
  EXPECT_EQ(ops[ops.size() - 3].tag, xl::kLineRelPath);
}

TEST_F(PathTest, ARectangleFillUnderACuttingClipIsOneRectangleOfTheIntersection) {
  // The rectangle 10..100 by 10..100 meets the clip 50..200 by 0..60 in 50..100 by 10..60. The
  // result already lies inside the clip, so the clip itself is opened to the page and no
  // SetClipRectangle appears.
  ASSERT_TRUE(Fill(Rect(10, 10, 100, 100), Clip({{50, 0, 200, 60}})));
  auto ops = Take();
  EXPECT_EQ(ClipTags(ops), (Tags{xl::kSetClipToPage}));
  ASSERT_EQ(ops.back().tag, xl::kRectangle);
  const auto *box = ops.back().find(xl::kBoundingBox);
  EXPECT_EQ(box->value.integer(0), 50);
  EXPECT_EQ(box->value.integer(1), 10);
  EXPECT_EQ(box->value.integer(2), 100);
  EXPECT_EQ(box->value.integer(3), 60);
  bool brush = false;
  for (const auto &o : ops) brush |= o.tag == xl::kSetBrushSource && o.find(xl::kRGBColor);
  EXPECT_TRUE(brush);
  // Entirely outside the clip: nothing is drawn.
  ASSERT_TRUE(Fill(Rect(10, 10, 40, 40), Clip({{50, 0, 200, 60}})));
  ops = Take();
  for (const auto &o : ops) EXPECT_NE(o.tag, xl::kRectangle);
}

TEST_F(PathTest, StrokeShortcutsAndTheWholePath) {
  // A cosmetic solid pen strokes a rectangle as one operator.
  ASSERT_TRUE(Stroke(Rect(5, 6, 70, 80), nullptr, Cosmetic()));
  auto ops = Take();
  ASSERT_EQ(ops.back().tag, xl::kRectangle);
  EXPECT_EQ(ops.back().find(xl::kBoundingBox)->value.integer(3), 80);
  // An ellipse path with such a pen is one Ellipse of its bounds.
  PATHOBJ *e = Triangle();
  // The flag is set by hand on a triangle, which shows that the shortcut goes by PO_ELLIPSE and
  // not by the points.
  e->fl |= PO_ELLIPSE;
  ASSERT_TRUE(Stroke(e, nullptr, Cosmetic()));
  EXPECT_EQ(Take().back().tag, xl::kEllipse);
  // Beziers and lines of an open path.
  PATHOBJ *b = Path({{{fx(0, 0), fx(10, 20), fx(30, 20), fx(40, 0)}, false, true}});
  ASSERT_TRUE(Stroke(b, nullptr, Cosmetic()));
  Tags t;
  for (const auto &o : Take()) t.push_back(o.tag);
  const Tags tail = {xl::kNewPath, xl::kSetCursor, xl::kBezierRelPath, xl::kPaintPath};
  // Colour and line attributes come first, so only the last four operators are compared. The size
  // check keeps t.end() - 4 inside the vector.
  ASSERT_GE(t.size(), tail.size());
  EXPECT_EQ(Tags(t.end() - 4, t.end()), tail);
  // Only moves: a cursor but nothing painted, and the stroke succeeds.
  ASSERT_TRUE(Stroke(Path({{{fx(3, 3)}}, {{fx(9, 9)}}}), nullptr, Cosmetic()));
  ops = Take();
  EXPECT_EQ(ops.back().tag, xl::kSetCursor);
}

TEST_F(PathTest, LineAttributesAreWrittenOnlyWhenTheyChange) {
  // This 600 is the value that enters the dash unit further down.
  Set(p_, 0x0014, 600);
  LINEATTRS la = Cosmetic(3);
  la.eMiterLimit = 0.5f;
  la.iJoin = JOIN_ROUND;
  la.iEndCap = ENDCAP_SQUARE;
  ASSERT_TRUE(Stroke(Triangle(), nullptr, la));
  auto ops = Take();
  // The lambda holds ops by reference, so after each new Take it searches the new operators and
  // need not be made again.
  auto find = [&](BYTE tag) { return Find(ops, tag); };
  ASSERT_NE(find(xl::kSetMiterLimit), nullptr);
  EXPECT_EQ(find(xl::kSetMiterLimit)->find(xl::kMiterLength)->value.type, xl::kUInt16);
  // A limit of 0.5 goes out as the whole number 1.
  EXPECT_EQ(find(xl::kSetMiterLimit)->find(xl::kMiterLength)->value.integer(), 1);
  EXPECT_EQ(find(xl::kSetLineJoin)->find(xl::kLineJoinStyle)->value.integer(), xl::eRoundJoin);
  EXPECT_EQ(find(xl::kSetLineCap)->find(xl::kLineCapStyle)->value.integer(), xl::eSquareCap);
  EXPECT_EQ(find(xl::kSetPenWidth)->find(xl::kPenWidth)->value.integer(), 3);
  EXPECT_NE(find(xl::kSetLineDash)->find(xl::kSolidLine), nullptr);
  ASSERT_TRUE(Stroke(Triangle(), nullptr, la));
  ops = Take();
  for (BYTE tag : {xl::kSetMiterLimit, xl::kSetLineJoin, xl::kSetLineCap, xl::kSetPenWidth, xl::kSetLineDash})
    EXPECT_EQ(find(tag), nullptr) << int(tag);
  // A cosmetic style goes in twenty-fifths of an inch; with a start gap the
  // last entry leads and the offset grows by it.
  FLOAT_LONG style[3];
  // A cosmetic pen keeps its style in the integer member of FLOAT_LONG; a geometric one would use
  // the float.
  style[0].l = 1;
  style[1].l = 2;
  style[2].l = 3;
  la.cstyle = 3;
  la.pstyle = style;
  la.fl = LA_STARTGAP;
  la.elStyleState.l = 1;
  ASSERT_TRUE(Stroke(Triangle(), nullptr, la));
  ops = Take();
  // One twenty-fifth of an inch at 600 dots per inch is 600 / 25 = 24 dots.
  const LONG unit = 24;  // 48 * 600 / 1200
  const auto *dash = find(xl::kSetLineDash);
  ASSERT_NE(dash, nullptr);
  const auto &v = dash->find(xl::kLineDashStyle)->value;
  ASSERT_EQ(v.count, 3u);
  // The style 1, 2, 3 is rotated to 3, 1, 2 and scaled to 72, 24, 48. The start state 1 plus the
  // moved entry 3 gives an offset of 4 units, 96.
  EXPECT_EQ(v.integer(0), 3 * unit);
  EXPECT_EQ(v.integer(1), 1 * unit);
  EXPECT_EQ(v.integer(2), 2 * unit);
  ASSERT_NE(dash->find(xl::kDashOffset), nullptr) << unit;
  EXPECT_EQ(dash->find(xl::kDashOffset)->value.integer(), 4 * unit);
}

TEST_F(PathTest, AGeometricPenIsMeasuredUnderItsTransform) {
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.iJoin = JOIN_MITER;
  la.iEndCap = ENDCAP_ROUND;
  la.elWidth.e = 2.0f;
  la.eMiterLimit = 4;
  const FLOATL m[6] = {3, 0, 0, 3, 5, 5};
  XFORMOBJ *pxo = HostEngCreateXform(m);
  ASSERT_TRUE(Stroke(Triangle(), nullptr, la, pxo));
  // The transform is deleted before the output is read, so it has to live only for the length of
  // the call.
  HostEngDeleteXform(pxo);
  Tags t;
  for (const auto &o : Take()) t.push_back(o.tag);
  // The paint is bracketed by two control records. Their contents are not examined here.
  const Tags tail = {xl::kControlRecord, xl::kPaintPath, xl::kControlRecord};
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(Tags(t.end() - 3, t.end()), tail);
  // Without its transform the stroke is refused.
  SetLastError(0);
  EXPECT_FALSE(DDI_DrvStrokePath(Surface(p_), Triangle(), nullptr, nullptr, Solid(0), nullptr, &la, kCopyPen));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PathTest, BadArgumentsAndAbortedOutput) {
  LINEATTRS la = Cosmetic();
  SetLastError(0);
  EXPECT_FALSE(DDI_DrvStrokePath(Surface(p_), nullptr, nullptr, nullptr, nullptr, nullptr, &la, kCopyPen));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The return values differ: a missing path gives -1 from the fill hook but FALSE from the stroke
  // hook.
  EXPECT_EQ(DDI_DrvFillPath(Surface(p_), nullptr, nullptr, nullptr, nullptr, kCopyPen, 0), -1);
  EXPECT_FALSE(DDI_DrvStrokeAndFillPath(Surface(p_), Triangle(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, kCopyPen, 0));
  // A complex clip whose path cannot be written fails the object.
  sink_.limit = sink_.bytes.size() + 20;
  EXPECT_FALSE(Fill(Triangle(), Clip({{0, 0, 20, 20}, {30, 0, 50, 20}})));
  // A fresh sink removes the limit, so the calls below fail because of the device flag alone. Both
  // hooks then return -1 and write nothing.
  sink_ = XlMemorySink{};
  p_->flags |= PDEVF_OUTPUT_FAILED;
  EXPECT_EQ(Fill(Triangle(), nullptr), -1);
  EXPECT_EQ(Stroke(Triangle(), nullptr, la), -1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(PathTest, TheStateMovesWithTheLayersOfAReset) {
  // A cutting clip leaves CLIP_RECT in the state, a value that can be recognised on the new
  // device.
  ASSERT_TRUE(Fill(Triangle(), Clip({{20, 0, 40, 1000}})));
  Take();
  PDEV *next = NewDevice();
  ASSERT_NE(next, nullptr);
  XlMemorySink other;
  xl_output_initMemory(&next->out, &other, XL_SIDE_RENDERER, nullptr);
  next->layers = p_->layers;  // as DrvResetPDEV hands them over
  // Ownership moves with the pointers. If the old device kept them, releasing it would free the
  // state that the new one now uses.
  p_->layers = PdevLayers{};
  gfx_Release(p_);  // the old device has nothing left to free
  GfxState *st = gfx_State(next);
  ASSERT_NE(st, nullptr);
  // The output was set up before the layers arrived, so it is gfx_State that ties its cache to the
  // state taken over.
  EXPECT_EQ(next->out.cache, &st->cache);
  EXPECT_EQ(st->clipState, CLIP_RECT);
  gfx_Release(next);
  EXPECT_EQ(next->layers.graphics, nullptr);
  EXPECT_EQ(next->out.cache, nullptr);
  FreeDevice(next);
}

TEST_F(PathTest, StrokeAndFillSetsBothSourcesAndPaintsOnce) {
  LINEATTRS la = Cosmetic(2);
  ASSERT_TRUE(DDI_DrvStrokeAndFillPath(Surface(p_), Triangle(), nullptr, nullptr, Solid(0x00FF00), &la,
                                       Solid(0xFF0000), nullptr, kCopyPen, FP_ALTERNATEMODE));
  auto ops = Take();
  size_t pens = 0, brushes = 0, paints = 0;
  for (const auto &o : ops) {
    pens += o.tag == xl::kSetPenSource;
    brushes += o.tag == xl::kSetBrushSource;
    paints += o.tag == xl::kPaintPath;
    // FP_ALTERNATEMODE corresponds to the even-odd rule of PCL XL.
    if (o.tag == xl::kSetFillMode) {
      EXPECT_EQ(o.find(xl::kFillMode)->value.integer(), xl::eEvenOdd);
    }
  }
  EXPECT_EQ(pens, 1u);
  EXPECT_EQ(brushes, 1u);
  // One PaintPath draws outline and interior together, since both sources are set before it.
  EXPECT_EQ(paints, 1u);
}

}  // namespace
}  // namespace gfxtest
