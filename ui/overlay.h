// Print-time overlays: the placement geometry shared by the drawers and
// the stamp preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/windows.h"

namespace orvu::ui {

// Where a text or framed box goes on the area, and how it is turned.
struct WmlMatrix {
  float m0 = 1, m1 = 0, m2 = 0, m3 = 1;  // rotation
  float tx = 0, ty = 0;                  // offset
  float stepX = 0, stepY = 0;            // tile step
  uint16_t columns = 0, rows = 0;        // both 0 for a single placement
};

struct WmlPoint {
  float x = 0, y = 0;
};

enum : int { WML_FRAME_NONE = 0, WML_FRAME_RECT = 1, WML_FRAME_CIRCLE = 2 };

// Number of placements, -1 for a null matrix or an area or box that cannot
// be tiled.
int wml_create_wmc(float areaW, float areaH, float boxW, float boxH, int16_t angle, int frameType, uint16_t code,
                   WmlMatrix *out);
// 0, or -1 for a null argument or an index beyond the tiles.
int wml_transPos(const WmlMatrix *m, const WmlPoint *in, int32_t index, WmlPoint *out);

// The font in device units from one in points.
int stpMakeLOGFONT(int resolution, const LOGFONTW *points, LOGFONTW *device);
// The frame's pen width in device pixels for a font height in points.
int FramePenWidth(LONG heightPoints, int resolution, LONG weight);
// The box a frame of the type needs around a W by H text; 0 for no or an
// unknown frame.
int GetFrameBBoxSize(int frameType, float textW, float textH, int penWidth, float *boxW, float *boxH);
// The frame's points for placement `index` (rectangle: 4 corners; circle:
// the ellipse's bounding rectangle in points 0 and 1): 1, 0 for an unknown
// frame type, -1 for an index beyond the placements.
int GetFramePoint(const WmlMatrix *m, int frameType, WmlPoint origin, float boxW, float boxH, int penWidth,
                  int32_t index, POINT out[4]);

// ---- the drawers, on the printer DC ------------------------------------------

// The printable area (area switch 1) or the paper extents (0) of the
// renderer's page information, in device pixels.
int GetImageableSize(const uint8_t info[44], int areaSwitch, float *width, float *height);
// The text's box as the DC's font draws it, widened for a slanted font.
int GetTextBBoxSize(HDC hdc, LPCWSTR text, BOOL italic, float *width, float *height);
// The frame's solid pen for a font height in points.
int MakeFramePen(COLORREF color, const LOGFONTW *points, int resolution, LOGPEN *pen);
int DrawFrame(HDC hdc, int frameType, const POINT pts[4]);
// Places the text (tiled, or once at the placement code) on the area, turned
// by the font's escapement, framed or not: 1, or -1 on any failure.
int PrintWaterMark(HDC hdc, const uint8_t info[44], int resolution, uint16_t code, const LOGFONTW *points,
                   LPCWSTR text, COLORREF color, int frameType, int areaSwitch);
// The stamp and the header/footer line of the job's DEVMODE (5368 bytes).
int PrintStamp(HDC hdc, uint8_t *devmode, const uint8_t info[44]);
int HeaderFooter(HDC hdc, uint8_t *devmode, const uint8_t info[44]);

// One header/footer line: the texts of all items at one position, joined.
struct HeaderFooterText {
  uint16_t position = 0;
  std::u16string text;
};

// The lines of a 768-byte header/footer block, in item order, for the page
// number text's suffix; empty when the block is short or printing is off.
std::vector<HeaderFooterText> HeaderFooterLines(const uint8_t *block, size_t size, const std::u16string &pageSuffix);

}  // namespace orvu::ui
