// The graphics-state filter: a state operator is written only when it
// changes what the printer holds.
#include "spool/gsfilter.h"

#include <stdlib.h>
#include <string.h>

#include "spool/spoolctx.h"

namespace {

// Attribute ids as they appear in the payload of a one-byte attribute node. The value belonging to
// an id is in the node just before it, which is why ValueIn returns the predecessor.
enum : BYTE {
  AT_PALETTE_DEPTH = 2,
  AT_COLORSPACE = 3,
  AT_NULL_BRUSH = 4,
  AT_NULL_PEN = 5,
  AT_PALETTE = 6,
  AT_ROP3 = 44,
  AT_TXMODE = 45,
  AT_BOUNDING_BOX = 66,
  AT_DASH_OFFSET = 67,
  AT_FILL_MODE = 70,
  AT_LINE_CAP = 71,
  AT_LINE_JOIN = 72,
  AT_MITER = 73,
  AT_DASH_STYLE = 74,
  AT_PEN_WIDTH = 75,
  AT_SOLID_LINE = 78,
  AT_CLIP_REGION = 83,
  AT_CLIP_MODE = 84,
  AT_CONTROL = 255,
};

constexpr BYTE kCtlPageTransform = 137;
// A dash that is written but cannot be compared: never solid, never the same.
constexpr WORD kDashUnknown = 0xFFFF;

// Creates the state on first use. The pointer is stored before InitXLCGS is called, which would
// otherwise call back here without end. Null means the allocation failed.
XLCGSState *CgsOf(StreamJobContext *ctx) {
  if (!ctx->cgsState) {
    ctx->cgsState = static_cast<XLCGSState *>(calloc(1, sizeof(XLCGSState)));
    if (ctx->cgsState) InitXLCGS(ctx);
  }
  return ctx->cgsState;
}

XLTagNode *NextIn(XLTagNode *head, XLTagNode *n) { return n->next == head ? nullptr : n->next; }

// The value of a one-byte attribute among the nodes from head up to and
// including stop (the whole ring for a null stop).
XLTagNode *ValueIn(XLTagNode *head, XLTagNode *stop, BYTE id) {
  if (!head) return nullptr;
  for (XLTagNode *n = head; n; n = (n == stop) ? nullptr : NextIn(head, n)) {
    // A match on the head has no value: in a ring its predecessor is the last node, which does not
    // belong to it.
    if (n->tag == xl::kAttrUByte && n->payloadLength == 1 && n->payload[0] == id) return n == head ? nullptr : n->prev;
    if (n == stop) break;
  }
  return nullptr;
}

bool HasAttr(XLTagNode *head, XLTagNode *stop, BYTE id) {
  if (!head) return false;
  for (XLTagNode *n = head; n; n = NextIn(head, n)) {
    if (n->tag == xl::kAttrUByte && n->payloadLength == 1 && n->payload[0] == id) return true;
    if (n == stop) break;
  }
  return false;
}

// Compares one attribute with its tracked field. The field changes only on CGS_STORED, and a
// payload must fill it exactly: with a 2-byte field, 1 byte gives CGS_SHORT and 3 bytes
// CGS_WRONG_TYPE. A tracked length of 0 forces a mismatch, so leftover bytes in the field are not
// taken for the printer's state.
int SetCgsDataIn(XLTagNode *head, XLTagNode *stop, BYTE id, BYTE expectedTag, BYTE *field,
                 const WORD *trackedLength, DWORD fieldSize, LONG *newLength) {
  *newLength = -1;
  XLTagNode *v = ValueIn(head, stop, id);
  if (!v) return CGS_ABSENT;
  if (v->tag != expectedTag || v->payloadLength > fieldSize) return CGS_WRONG_TYPE;
  if (v->payloadLength < fieldSize) return CGS_SHORT;
  bool sameLength = trackedLength ? *trackedLength == v->payloadLength : true;
  if (sameLength && memcmp(field, v->payload, fieldSize) == 0) return CGS_SAME;
  memcpy(field, v->payload, fieldSize);
  *newLength = (LONG)v->payloadLength;
  return CGS_STORED;
}

// One scalar attribute: TRUE (write) unless it repeats the tracked value.
BOOL Scalar(XLTagNode *head, BYTE id, BYTE tag, void *field, DWORD size) {
  // An absent, short or mistyped value also answers TRUE: when in doubt the operator is written.
  LONG n;
  return SetCgsDataIn(head, nullptr, id, tag, static_cast<BYTE *>(field), nullptr, size, &n) != CGS_SAME;
}

// The SetColorSpace row over the nodes from head to stop.
BOOL ColorSpaceRow(XLCGSState *st, XLTagNode *head, XLTagNode *stop) {
  if (HasAttr(head, stop, AT_NULL_BRUSH) || HasAttr(head, stop, AT_NULL_PEN)) return FALSE;
  LONG n;
  int cs = SetCgsDataIn(head, stop, AT_COLORSPACE, xl::kUByte, &st->colorSpace, nullptr, 1, &n);
  bool hasDepth = HasAttr(head, stop, AT_PALETTE_DEPTH), hasPalette = HasAttr(head, stop, AT_PALETTE);
  if (!hasDepth && !hasPalette) return cs != CGS_SAME;
  // Depth and palette are both evaluated before the answer is formed, so the tracked copies follow
  // the record even if the colour space alone would decide it. One of them missing counts as a
  // change.
  int depth = SetCgsDataIn(head, stop, AT_PALETTE_DEPTH, xl::kUByte, &st->paletteDepth, nullptr, 1, &n);
  int pal = SetCgsDataIn(head, stop, AT_PALETTE, xl::kUByteArray, st->palette, &st->paletteLength,
                         sizeof st->palette, &n);
  if (pal == CGS_STORED) st->paletteLength = (WORD)n;
  else if (pal != CGS_SAME && hasPalette) st->paletteLength = 0;  // what the printer now holds is unknown
  return !(cs == CGS_SAME && depth == CGS_SAME && pal == CGS_SAME);
}

XLTagNode *FirstOperator(XLTagNode *head, BYTE op) {
  for (XLTagNode *n = head; n; n = NextIn(head, n))
    if (IsOperator(n) && n->tag == op) return n;
  return nullptr;
}

// A joined group: its SetColorSpace part judged; a redundant part is cut off.
BOOL JoinedGroup(StreamJobContext *ctx, XLCGSState *st, XLOperatorGroup *g) {
  // The judged part ends at the first 0x6A operator. If it is redundant, its nodes are freed from
  // the front, so attributes, 0x6A, attributes, 0x63 becomes attributes, 0x63. A redundant group
  // without that operator is dropped whole.
  XLTagNode *op = FirstOperator(g->head, 0x6A);
  if (ColorSpaceRow(st, g->head, op)) return TRUE;
  if (!op) return FALSE;
  for (;;) {
    XLTagNode *n = g->head;
    bool last = n == op;
    g->head = n->next == n ? nullptr : n->next;
    XLDataFree(ctx, n);
    if (last || !g->head) break;
  }
  return g->head != nullptr;
}

BOOL TrackedSource(StreamJobContext *ctx, XLCGSState *st, XLOperatorGroup *g, XLTagNode **tracked) {
  // The comparison and the copy use the whole group as it arrived. The copy must come before
  // JoinedGroup, which may cut nodes off the group; a later identical group would otherwise not
  // match.
  if (*tracked && XLDataListIsEqual(g->head, *tracked)) return FALSE;
  if (*tracked) XLDataListFree(ctx, tracked);
  *tracked = XLDataListCopy(ctx, g->head);
  return JoinedGroup(ctx, st, g);
}

// Takes the nodes of one sub-group (up to its operator and the embedded
// data right after it) off the front of *ring.
XLTagNode *PopSubGroup(XLTagNode **ring, BYTE *op) {
  XLTagNode *sub = nullptr;
  *op = 0;
  while (*ring) {
    XLTagNode *n = *ring;
    *ring = XLListRemove(n);
    XLListInit(n);
    XLListAddTail(&sub, n);
    if (IsOperator(n)) {
      *op = n->tag;
      // Embedded data belongs to the operator before it; left on the ring, it would open the next
      // sub-group and outlive a dropped operator.
      if (*ring && IsEmbedData(*ring)) {
        XLTagNode *e = *ring;
        *ring = XLListRemove(e);
        XLListInit(e);
        XLListAddTail(&sub, e);
      }
      break;
    }
  }
  return sub;
}

// Splits the composite and sends its sub-groups through IsNewXLCGSAttr again; the sub-group mark
// keeps that from coming back here. Survivors are joined in their old order and the rest freed.
// FALSE means no operator is left, even if trailing nodes are.
BOOL ThinComposite(StreamJobContext *ctx, XLOperatorGroup *g) {
  XLTagNode *rest = g->head, *kept = nullptr;
  bool anyOperator = false;
  while (rest) {
    BYTE op = 0;
    XLTagNode *sub = PopSubGroup(&rest, &op);
    if (!op) {  // nodes after the last operator go along as they are
      XLListAddTailList(&kept, sub);
      continue;
    }
    XLOperatorGroup sg{sub, op, XL_GROUP_SUBGROUP};
    if (IsNewXLCGSAttr(ctx, &sg) && sg.head) {
      XLListAddTailList(&kept, sg.head);
      anyOperator = true;
    } else if (sg.head) {
      XLDataListFree(ctx, &sg.head);
    }
  }
  g->head = kept;
  return anyOperator;
}

// Control records are not for the printer, so the answer is always FALSE. One code still resets
// what is known of transform and clip, as operators 0x75 to 0x77 do.
BOOL ControlRecord(XLCGSState *st, XLOperatorGroup *g) {
  XLTagNode *v = ValueIn(g->head, nullptr, AT_CONTROL);
  if (v && v->tag == xl::kUByte && v->payloadLength == 1 && v->payload[0] == kCtlPageTransform) {
    st->defaultCtm = 0;
    memset(st->clipRect, 0, sizeof st->clipRect);
  }
  return FALSE;
}

}  // namespace

int SetCgsData(XLTagNode *head, BYTE id, BYTE expectedTag, BYTE *field, const WORD *trackedLength, DWORD fieldSize,
               LONG *newLength) {
  LONG dummy;
  return SetCgsDataIn(head, nullptr, id, expectedTag, field, trackedLength, fieldSize, newLength ? newLength : &dummy);
}

// Sets the tracked values the printer is taken to start with; a wrong default here would suppress
// an operator that is needed. A zero dash length stands for a solid line, and a zero palette
// length for an unknown palette.
void InitXLCGS(StreamJobContext *ctx) {
  XLCGSState *st = ctx->cgsState;
  if (!st) {
    CgsOf(ctx);  // makes and resets it
    return;
  }
  ExitXLCGS(ctx);
  st->colorSpace = xl::eRGB;
  st->paletteLength = 0;
  st->fillMode = 0;
  st->miterU16 = 10;
  st->miterReal = 10.0f;
  st->lineCap = st->lineJoin = 0;
  st->dashLength = 0;
  st->penWidth = 1;
  st->clipState = 0;
  st->clipMode = st->clipRegion = 0;
  memset(st->clipRect, 0, sizeof st->clipRect);
  st->paintTx = st->sourceTx = 0;
  st->rop3 = 252;
  st->defaultCtm = 1;
}

// Forgets brush and pen alone, so the next one of each is no longer compared with a tracked group;
// the scalar values stay.
void ExitXLCGS(StreamJobContext *ctx) {
  XLCGSState *st = ctx->cgsState;
  if (!st) return;
  if (st->brush) XLDataListFree(ctx, &st->brush);
  if (st->pen) XLDataListFree(ctx, &st->pen);
  st->brush = st->pen = nullptr;
}

void XLCGS_Dispose(StreamJobContext *ctx) {
  ExitXLCGS(ctx);
  free(ctx->cgsState);
  ctx->cgsState = nullptr;
}

void XLCGS_TxModes(StreamJobContext *ctx, BYTE *paint, BYTE *source) {
  XLCGSState *st = ctx->cgsState;
  *paint = st ? st->paintTx : 0;
  *source = st ? st->sourceTx : 0;
}

// TRUE means the group must be written. A call can also update the tracked state and shorten the
// group's list, so a group is to be passed once and in output order.
BOOL IsNewXLCGSAttr(StreamJobContext *ctx, XLOperatorGroup *g) {
  if (!ctx || !g) return TRUE;
  XLCGSState *st = CgsOf(ctx);
  if (!st) return g->op != XL_OP_CONTROL;
  XLTagNode *h = g->head;
  LONG n;
  switch (g->op) {
    case 0x44: ExitXLCGS(ctx); return TRUE;
    case 0x62:
    case 0x67:
      // State 2 is a clip that is not a tracked rectangle, so the next 0x68 is written even with
      // equal coordinates; 1 is a tracked rectangle, and 0 is the state that 0x69 restores.
      st->clipState = 2;
      SetCgsDataIn(h, nullptr, AT_CLIP_REGION, xl::kUByte, &st->clipRegion, nullptr, 1, &n);
      return TRUE;
    case 0x68: {
      DWORD prev = st->clipState;
      int r = SetCgsDataIn(h, nullptr, AT_CLIP_REGION, xl::kUByte, &st->clipRegion, nullptr, 1, &n);
      int b = SetCgsDataIn(h, nullptr, AT_BOUNDING_BOX, xl::kSInt16Box, st->clipRect, nullptr, 8, &n);
      st->clipState = 1;
      return !(prev == 1 && r == CGS_SAME && b == CGS_SAME);
    }
    case 0x69:
      if (st->clipState == 0) return FALSE;
      st->clipState = 0;
      return TRUE;
    case 0x6A:
      switch (g->mark) {
        case 0x6A: return ColorSpaceRow(st, h, nullptr);
        case 0x63: return TrackedSource(ctx, st, g, &st->brush);
        case 0x79: return TrackedSource(ctx, st, g, &st->pen);
        case XL_GROUP_SUBGROUP:
          return SetCgsDataIn(h, nullptr, AT_COLORSPACE, xl::kUByte, &st->colorSpace, nullptr, 1, &n) != CGS_SAME;
        default: return JoinedGroup(ctx, st, g);
      }
    case 0x6B: return g->mark == XL_GROUP_COMPOSITE ? ThinComposite(ctx, g) : TRUE;
    case 0x6E: return Scalar(h, AT_FILL_MODE, xl::kUByte, &st->fillMode, 1);
    case 0x70: {
      if (HasAttr(h, nullptr, AT_SOLID_LINE)) {
        if (st->dashLength == 0) return FALSE;
        st->dashLength = 0;
        return TRUE;
      }
      int d = SetCgsDataIn(h, nullptr, AT_DASH_STYLE, xl::kUInt16Array, st->dash, &st->dashLength, sizeof st->dash, &n);
      if (d == CGS_STORED) st->dashLength = (WORD)n;
      else if (d != CGS_SAME) st->dashLength = kDashUnknown;
      int o = SetCgsDataIn(h, nullptr, AT_DASH_OFFSET, xl::kUInt16, reinterpret_cast<BYTE *>(&st->dashOffset), nullptr,
                           2, &n);
      return !(d == CGS_SAME && o == CGS_SAME);
    }
    case 0x71: return Scalar(h, AT_LINE_CAP, xl::kUByte, &st->lineCap, 1);
    case 0x72: return Scalar(h, AT_LINE_JOIN, xl::kUByte, &st->lineJoin, 1);
    // The limit can come as an integer or a real, and storing one form spoils the other. After
    // integer 4, real 4.0 is compared with -1 and written. Both start at 10, so either form of 10
    // is redundant at first.
    case 0x73: {
      int r = SetCgsDataIn(h, nullptr, AT_MITER, xl::kUInt16, reinterpret_cast<BYTE *>(&st->miterU16), nullptr, 2, &n);
      if (r == CGS_SAME || r == CGS_STORED) {
        st->miterReal = -1.0f;
        return r != CGS_SAME;
      }
      r = SetCgsDataIn(h, nullptr, AT_MITER, xl::kReal32, reinterpret_cast<BYTE *>(&st->miterReal), nullptr, 4, &n);
      if (r == CGS_SAME || r == CGS_STORED) {
        st->miterU16 = 0xFFFF;
        return r != CGS_SAME;
      }
      return TRUE;
    }
    case 0x74:
      if (st->defaultCtm) return FALSE;
      st->defaultCtm = 1;
      memset(st->clipRect, 0, sizeof st->clipRect);
      return TRUE;
    case 0x75:
    case 0x76:
    case 0x77:
      st->defaultCtm = 0;
      // The same clip coordinates mean another place after a transform change, so the remembered
      // rectangle is cleared.
      memset(st->clipRect, 0, sizeof st->clipRect);
      return TRUE;
    case 0x78: return Scalar(h, AT_TXMODE, xl::kUByte, &st->paintTx, 1);
    case 0x7A: return Scalar(h, AT_PEN_WIDTH, xl::kUInt16, &st->penWidth, 2);
    case 0x7B: return Scalar(h, AT_ROP3, xl::kUByte, &st->rop3, 1);
    case 0x7C: return Scalar(h, AT_TXMODE, xl::kUByte, &st->sourceTx, 1);
    case 0x7F: return Scalar(h, AT_CLIP_MODE, xl::kUByte, &st->clipMode, 1);
    case XL_OP_CONTROL: return ControlRecord(st, g);
    // Operators without tracked state are written as they are.
    default: return TRUE;
  }
}
