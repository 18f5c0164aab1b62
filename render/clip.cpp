// Clipping: the clip state of the page, the clip rectangle and the clip path
// cache in the device's graphics state.
#include "render/clip.h"

#include <string.h>

#include "core/km/kmplat.h"
#include "render/xl/xlgfx.h"
#include "render/xl/xltags.h"

namespace {

// True when the clip covers all of b, edges included. Unknown bounds (null) give false, so the
// clip is then written out.
bool inside(const RECTL &clip, const RECTL *b) {
  return b && clip.left <= b->left && clip.top <= b->top && clip.right >= b->right && clip.bottom >= b->bottom;
}

// Returns 0 on success, unlike the functions that call it. The state changes only after the write
// succeeded, so a failed write is tried again next time.
int toPage(PDEV *p, GfxState *st) {
  if (st->clipState == CLIP_PAGE) return 0;
  if (xl_setcliptopage(&p->out)) return -1;
  st->clipState = CLIP_PAGE;
  return 0;
}

void freeCache(GfxState *st) {
  NTKernel_MFree(st->clipPath);
  st->clipPath = nullptr;
  st->clipSize = st->clipCount = 0;
}

// Each record of the path up to the first empty one, for the two passes
// that measure and copy it; false as soon as visit refuses one.
template <class Visit>
bool eachRecord(PATHOBJ *ppo, Visit visit) {
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    // The last record arrives together with a FALSE from PATHOBJ_bEnum, so it is visited before
    // the loop condition is tested.
    if (!pd.count && !pd.flags) break;
    if (!visit(pd)) return false;
  } while (more);
  return true;
}

// The clip path from a copy or from the engine, as the interior of its
// even-odd region.
int writeClipPath(PDEV *p, GfxState *st, PATHOBJ *ppo, bool fromCache) {
  // Leaving CLIP_PATH first matters on failure: the cache may already hold the new path, and with
  // the state at CLIP_PAGE DoCacheClipPath cannot later report it as in force.
  if (toPage(p, st)) return 0;
  int ok = fromCache ? DrvCommonPath(p, nullptr, st->clipPath, st->clipCount, nullptr, 2)
                     : DrvCommonPath(p, ppo, nullptr, 0, nullptr, 2);
  if (!ok || xl_setclipmode(&p->out, xl::eEvenOdd) || xl_setclipreplace(&p->out, xl::eInterior)) return 0;
  st->clipState = CLIP_PATH;
  return 1;
}

}  // namespace

BOOL GetPathDataSize(PATHOBJ *ppo, DWORD *size, DWORD *count) {
  if (!ppo || !size || !count) return FALSE;
  ULONGLONG bytes = 0, records = 0;
  if (!eachRecord(ppo, [&](const PATHDATA &pd) {
        bytes += sizeof(PathRec) + 8ull * pd.count;
        ++records;
        // Checked after each record, which stops the sum long before it could wrap. Each point
        // takes 8 bytes, so records of 4 and 3 points need two headers plus 56 bytes.
        return bytes <= 0x7FFFFFFF;
      }))
    return FALSE;
  *size = static_cast<DWORD>(bytes);
  *count = static_cast<DWORD>(records);
  return TRUE;
}

// Lays out all record headers first and then the points in one run, each header holding the offset
// of its points. Both passes over the path must agree exactly: a path that grew or shrank since
// measuring gives FALSE.
BOOL EnumPathData(PATHOBJ *ppo, BYTE *block, DWORD size, DWORD count) {
  if (!ppo || !block) return FALSE;
  ULONGLONG at = static_cast<ULONGLONG>(count) * sizeof(PathRec);
  DWORD rec = 0;
  if (!eachRecord(ppo, [&](const PATHDATA &pd) {
        // The path must not have grown since it was measured.
        if (rec >= count || at + 8ull * pd.count > size || (pd.count && !pd.pptfx)) return false;
        PathRec r{static_cast<DWORD>(pd.flags), pd.count, static_cast<DWORD>(at)};
        memcpy(block + sizeof(PathRec) * rec, &r, sizeof r);
        if (pd.count) memcpy(block + at, pd.pptfx, 8ull * pd.count);
        at += 8ull * pd.count;
        ++rec;
        return true;
      }))
    return FALSE;
  return rec == count && at == size;
}

// Both blocks must have the same size and count. Offsets are not compared because they follow from
// the counts, and once the headers agree the points can be compared as one run.
int PathDataCmp(const BYTE *a, const BYTE *b, DWORD size, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    PathRec ra, rb;
    memcpy(&ra, a + sizeof(PathRec) * i, sizeof ra);
    memcpy(&rb, b + sizeof(PathRec) * i, sizeof rb);
    if (ra.flags != rb.flags || ra.count != rb.count) return 1;
  }
  const size_t head = sizeof(PathRec) * static_cast<size_t>(count);
  return memcmp(a + head, b + head, size - head) != 0;
}

int DoCacheClipPath(PDEV *p, PATHOBJ *ppo) {
  GfxState *st = gfx_State(p);
  DWORD size = 0, count = 0;
  if (!st || !GetPathDataSize(ppo, &size, &count) || size == 0) return 0;
  // The copy says something about the printer only while a path clip is in force; clipPath is null
  // when that path was written straight from the engine.
  if (st->clipState == CLIP_PATH && st->clipPath && size == st->clipSize && count == st->clipCount) {
    BYTE *tmp = static_cast<BYTE *>(NTKernel_MAlloc(size));
    if (!tmp) {
      // The path will now be written without a copy, so the old one would no longer describe the
      // clip in force.
      freeCache(st);
      return 3;
    }
    int r = 0;
    if (!EnumPathData(ppo, tmp, size, count)) {
      r = 0;
    } else if (PathDataCmp(tmp, st->clipPath, size, count) == 0) {
      r = 1;
    } else {
      // Size and count are equal here, so the old block is reused and both fields stay right.
      memcpy(st->clipPath, tmp, size);
      r = 2;
    }
    NTKernel_MFree(tmp);
    return r;
  }
  freeCache(st);
  BYTE *block = static_cast<BYTE *>(NTKernel_MAlloc(size));
  if (!block) return 3;
  if (!EnumPathData(ppo, block, size, count)) {
    NTKernel_MFree(block);
    return 0;
  }
  st->clipPath = block;
  st->clipSize = size;
  st->clipCount = count;
  return 2;
}

// Moves from the cheapest clip to the dearest: page, rectangle, then path, and writes nothing when
// the state already matches.
int bDoClipObj(PDEV *p, CLIPOBJ *pco, const RECTL *bounds) {
  GfxState *st = gfx_State(p);
  if (!st) return 0;
  if (st->clipState == CLIP_UNSET) {
    if (xl_setcliptopage(&p->out)) return 0;
    st->clipState = CLIP_PAGE;
  }
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return toPage(p, st) == 0;
  if (pco->iDComplexity == DC_RECT) {
    const RECTL &c = pco->rclBounds;
    // A rectangle that does not cut the object has no effect on it, so the page clip serves and
    // neighbouring objects need no new rectangle.
    if (inside(c, bounds)) return toPage(p, st) == 0;
    if (st->clipState == CLIP_RECT && st->clipRect[0] == c.left && st->clipRect[1] == c.top &&
        st->clipRect[2] == c.right && st->clipRect[3] == c.bottom)
      return 1;
    RECTL r;
    VRD_WinRect2DevRectLONG(&r, c.left, c.top, c.right, c.bottom, 0);
    if (xl_setcliprectangle(&p->out, xl::eInterior, r.left, r.top, r.right, r.bottom)) return 0;
    // Keeps the engine's coordinates, not the converted ones in r, because the comparison above is
    // made with the engine's.
    st->clipRect[0] = c.left;
    st->clipRect[1] = c.top;
    st->clipRect[2] = c.right;
    st->clipRect[3] = c.bottom;
    st->clipState = CLIP_RECT;
    return 1;
  }
  if (pco->iDComplexity != DC_COMPLEX) return 0;
  PATHOBJ *ppo = CLIPOBJ_ppoGetPath(pco);
  if (!ppo) return 0;
  int ok = 1;
  switch (DoCacheClipPath(p, ppo)) {
    case 1: break;
    case 2: ok = writeClipPath(p, st, ppo, true); break;
    case 3: ok = writeClipPath(p, st, ppo, false); break;
    default: ok = 0; break;
  }
  // Reached from every case, since the path obtained from the clip object has to be given back
  // also on failure.
  EngDeletePath(ppo);
  return ok;
}

BOOL IsOneRect(PATHOBJ *ppo, POINTFIX pts[4]) {
  if (!ppo) return FALSE;
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  if (PATHOBJ_bEnum(ppo, &pd)) return FALSE;  // more than one record
  const FLONG need = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE;
  if (pd.count != 4 || !pd.pptfx || (pd.flags & need) != need || (pd.flags & PD_BEZIERS)) return FALSE;
  const POINTFIX *q = pd.pptfx;
  // Accepts (0,0) (10,0) (10,5) (0,5) in this order; the same rectangle begun along a vertical
  // edge fails the first test.
  if (q[0].y != q[1].y || q[1].x != q[2].x || q[2].y != q[3].y || q[3].x != q[0].x) return FALSE;
  if (pts) memcpy(pts, q, 4 * sizeof(POINTFIX));
  return TRUE;
}

BOOL IsSelfClip(PATHOBJ *ppo, CLIPOBJ *pco, const RECTL *bounds) {
  // A clip that does not cut the object needs no clipping by the fill; with a cutting one and no
  // path the answer is TRUE.
  if (!pco || pco->iDComplexity != DC_RECT || inside(pco->rclBounds, bounds)) return FALSE;
  // An ellipse is never drawn as the rectangle it may enumerate as.
  return !ppo || (!(ppo->fl & PO_ELLIPSE) && IsOneRect(ppo, nullptr));
}
