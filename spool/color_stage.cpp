// The colour stage: holds each SetColorSpace until the group that uses it,
// judges and converts solid colours, raster patterns and images, delivers
// red-green-blue, and hands images to the finisher for their new ReadImage.
#include <stdlib.h>
#include <string.h>

#include "core/resstr.h"
#include "ddm_access.h"
#include "spool/color.h"
#include "spool/gsfilter.h"
#include "spool/pagestore.h"
#include "spool/spoolctx.h"
#include "spool/spoolint.h"
#include "win/winuser.h"

namespace {

// Operators and attributes the stage looks at.
enum : BYTE {
  OP_BEGIN_SESSION = 0x41,
  OP_END_SESSION = 0x42,
  OP_SET_BRUSH = 0x63,
  OP_SET_COLORSPACE = 0x6A,
  OP_SET_CURSOR = 0x6B,
  OP_SET_PEN = 0x79,
  OP_SET_ROP = 0x7B,
  OP_SET_PAGE_ROTATION = 0x76,
  OP_BEGIN_IMAGE = 0xB0,
  OP_READ_IMAGE = 0xB1,
  OP_END_IMAGE = 0xB2,
  OP_BEGIN_PATTERN = 0xB3,
  OP_READ_PATTERN = 0xB4,
  OP_END_PATTERN = 0xB5,
};
enum : BYTE {
  AT_COLORSPACE = 0x03,
  AT_PALETTE = 0x06,
  AT_GRAYLEVEL = 0x09,
  AT_RGBCOLOR = 0x0B,
  AT_PAGE_ANGLE = 0x29,
  AT_ROP3 = 0x2C,
  AT_COLOR_DEPTH = 0x62,
  AT_BLOCK_HEIGHT = 0x63,
  AT_COLOR_MAPPING = 0x64,
  AT_COMPRESS_MODE = 0x65,
  AT_SOURCE_HEIGHT = 0x6B,
  AT_SOURCE_WIDTH = 0x6C,
  AT_START_LINE = 0x6D,
  AT_PAD_MULTIPLE = 0x6E,
};

// The pointer is shared by the jobs of the process. SettingsOf copies it on each call, so a change
// takes effect with the next setting that is read.
ColorSettingGet g_settingGet = nullptr;  // null: CoreDDM_GetValue

// The page's colour state through the job output.
int PageFixed(void *a) { return jobOutput_isFixedAutoColorMode(static_cast<StreamJobContext *>(a)); }
// The argument of this callback and its neighbours is the job context that JudgeObject puts first
// in ColorJudgePage.
int PageStrict(void *a) { return jobOutput_isFixedVagueAutoColor(static_cast<StreamJobContext *>(a)); }
int PageColor(void *a) { return jobOutput_setColorModeToColor(static_cast<StreamJobContext *>(a)); }

ColorSettings SettingsOf(StreamJobContext *ctx) { return {ctx->devmode, g_settingGet}; }

// The state is made zeroed on first use, so held, scratch and work start out null. Null comes back
// when memory runs out, and callers must test for it. XLCC_Abort frees the state and clears the
// pointer, after which a new call starts afresh.
XLCCState *StateOf(StreamJobContext *ctx) {
  if (!ctx->colorState) ctx->colorState = static_cast<XLCCState *>(calloc(1, sizeof(XLCCState)));
  return ctx->colorState;
}

// A work buffer of at least n bytes for one conversion of an image's pixels
// or palette, its old contents left in it. It is kept for the job's next
// images: a fresh one for each, freed at once, had the heap hand its pages
// back to the kernel and take them cleared again for every image.
BYTE *Scratch(StreamJobContext *ctx, XLCCState *st, size_t n) {
  // The buffer only grows, and growing frees the old block first, so earlier contents survive only
  // while the request fits. After a failed allocation the capacity is 0, and the next request of
  // one byte or more tries again. Callers ask for 1 byte when an image is empty, because they read
  // null as failure.
  if (n > st->scratchCap) {
    if (st->scratch) HeapFree(ctx->heap, 0, st->scratch);
    st->scratch = static_cast<BYTE *>(HeapAlloc(ctx->heap, 0, n));
    st->scratchCap = st->scratch ? n : 0;
  }
  return st->scratch;
}

// The work file of the job's JPEG compressions: a temporary file of the
// page store's kind, entered in the list of live temporary files.
struct WorkFile {
  // ops.arg points back at the WorkFile that holds it. The callbacks below and CloseWork reach the
  // temporary file that way, so the struct must not be copied or moved once OpenWork has filled
  // it.
  JpegWorkFile ops;
  TempFile tmp;
};

BOOL WorkUsable(void *a) { return tempFile_status(&static_cast<WorkFile *>(a)->tmp) == 1; }
BOOL WorkOpen(void *a) { return tempFile_open(&static_cast<WorkFile *>(a)->tmp) == 0; }
BOOL WorkSeek(void *a, DWORD pos) { return tempFile_seekSet(&static_cast<WorkFile *>(a)->tmp, pos) == 0; }
// A short write counts as a failure, since the result must equal the full byte count.
BOOL WorkWrite(void *a, const BYTE *data, DWORD bytes) {
  return tempFile_write(&static_cast<WorkFile *>(a)->tmp, data, bytes) == (int)bytes;
}
// A read of 0 bytes still succeeds with *got at 0. Only a negative result is a failure, and it
// leaves *got at 0 too.
BOOL WorkRead(void *a, BYTE *data, DWORD bytes, DWORD *got) {
  int n = tempFile_read(&static_cast<WorkFile *>(a)->tmp, data, bytes);
  *got = n > 0 ? (DWORD)n : 0;
  return n >= 0;
}

// This sets up the structure without calling tempFile_open, which is left to the WorkOpen
// callback. CloseWork releases what is returned here.
JpegWorkFile *OpenWork() {
  WorkFile *w = static_cast<WorkFile *>(calloc(1, sizeof(WorkFile)));
  if (!w) return nullptr;
  tempFile_init(&w->tmp, FALSE, nullptr);
  w->ops = {w, WorkUsable, WorkOpen, WorkSeek, WorkWrite, WorkRead};
  return &w->ops;
}

void CloseWork(XLCCState *st) {
  if (!st->work) return;
  WorkFile *w = static_cast<WorkFile *>(st->work->arg);
  tempFile_closeAndDelete(&w->tmp);
  free(w);
  st->work = nullptr;
}

// The node lists are rings. Null stands for having come round to the head again, so loops built on
// this end after one pass, even in a ring of one node.
XLTagNode *NextIn(XLTagNode *head, XLTagNode *n) { return n->next == head ? nullptr : n->next; }

XLTagNode *Value(XLTagNode *head, BYTE id) { return head ? SearchAttributeData(head, id) : nullptr; }
// The value of a one-byte attribute among the nodes from `from` to the end
// of the list.
XLTagNode *ValueFrom(XLTagNode *list, XLTagNode *from, BYTE id) {
  // A value node stands directly before its identifier node, so the search finds the identifier
  // and steps back one. When the identifier is `from` itself, its value lies before the range and
  // the answer is null.
  if (!list || !from) return nullptr;
  for (XLTagNode *n = from; n; n = NextIn(list, n))
    if (n->tag == xl::kAttrUByte && n->payloadLength == 1 && n->payload[0] == id) return n == from ? nullptr : n->prev;
  return nullptr;
}
bool IsUByte(const XLTagNode *v) { return v && v->tag == xl::kUByte && v->payloadLength == 1; }
bool IsUInt16(const XLTagNode *v) { return v && v->tag == xl::kUInt16 && v->payloadLength == 2; }
bool IsSInt16(const XLTagNode *v) { return v && v->tag == xl::kSInt16 && v->payloadLength == 2; }
// Three bytes are the least that hold the tag, the type tag of the length and one length byte,
// which ShrinkArray reads and rewrites.
bool IsUByteArray(const XLTagNode *v) { return v && v->tag == xl::kUByteArray && v->dataLength >= 3; }
// The payload may lie at an odd address inside the node's bytes, so it is copied out and not read
// through a WORD pointer. Callers check the type and length first.
WORD Get16(const XLTagNode *v) {
  WORD w;
  memcpy(&w, v->payload, 2);
  return w;
}

// Unlinks and frees n, keeping *head on what is left.
void FreeInList(StreamJobContext *ctx, XLTagNode **head, XLTagNode *n) {
  // The head must move before the node is freed. In a ring of one node nothing is left, and the
  // list becomes null.
  if (n == *head) *head = (n->next == n) ? nullptr : n->next;
  XLDataFree(ctx, n);
}

// Puts `fresh` where `old` stands and frees `old`.
void ReplaceNode(StreamJobContext *ctx, XLTagNode **head, XLTagNode *old, XLTagNode *fresh) {
  // The insertion works on a local copy of the pointer, because adding at the tail of a ring that
  // starts at `old` means adding just before `old`. The caller's head changes only if `old` was
  // the head, so the order of the list is kept.
  XLTagNode *at = old;
  XLListAddTail(&at, fresh);  // lands just before old
  if (*head == old) *head = fresh;
  XLDataFree(ctx, old);
}

// The node's bytes are the tag followed by `rest`, and the payload is the last payloadBytes of
// them. For a six-byte array `rest` has 8 bytes (length type, length, six elements), so the node
// has 9 and its payload starts at offset 3. Null means the allocation failed.
XLTagNode *MakeNode(StreamJobContext *ctx, BYTE tag, const BYTE *rest, DWORD restBytes, DWORD payloadBytes) {
  XLTagNode *n = XLDataAlloc(ctx, restBytes + 1);
  if (!n) return nullptr;
  n->tag = tag;
  n->data()[0] = tag;
  if (restBytes) memcpy(n->data() + 1, rest, restBytes);
  n->payloadLength = payloadBytes;
  n->payload = n->data() + n->dataLength - payloadBytes;
  return n;
}

// Bytes of an array's length value after its type tag.
DWORD LengthBytes(BYTE lengthTag) {
  switch (lengthTag) {
    case xl::kUByte: return 1;
    case xl::kUInt16:
    case xl::kSInt16: return 2;
    default: return 4;
  }
}

// An array or embedded-data node cut down to its first `count` elements.
void ShrinkArray(XLTagNode *v, DWORD count) {
  // The length field keeps its width, so the payload does not move and only the counts change. A
  // 768-element array with a 16-bit length cut to 256 has 2 + 2 + 256 = 260 bytes. The caller must
  // already have put the wanted elements at the front.
  BYTE *d = v->data();
  DWORD lb = LengthBytes(d[1]);
  if (lb == 1)
    d[2] = (BYTE)count;
  else
    SjcPut16(d + 2, (WORD)count);
  v->dataLength = 2 + lb + count;
  v->payloadLength = count;
}
// The byte form has a one-byte length after the tag, the other form a four-byte one. Cutting 192
// bytes to 64 gives 66 bytes in the first form and 69 in the second.
void ShrinkEmbedded(XLTagNode *v, DWORD count) {
  BYTE *d = v->data();
  if (v->tag == xl::kEmbeddedDataByte) {
    d[1] = (BYTE)count;
    v->dataLength = 2 + count;
  } else {
    SjcPut32(d + 1, count);
    v->dataLength = 5 + count;
  }
  v->payloadLength = count;
}

void SetColorSpaceIn(XLTagNode *list, XLTagNode *from, BYTE cs) {
  XLTagNode *v = ValueFrom(list, from, AT_COLORSPACE);
  if (IsUByte(v)) v->payload[0] = cs;
}

void SetHeldColorSpace(XLCCState *st, BYTE cs) {
  XLTagNode *v = Value(st->held, AT_COLORSPACE);
  if (IsUByte(v)) v->payload[0] = cs;
}

// Whether the page (few-colour record in the page-control block) and the
// judgement information can take one object.
int JudgeObject(StreamJobContext *ctx, XLCCState *st, const ColorJudgeObject *obj) {
  // The record lies inside a plain byte block, so it is copied to a typed local and back. It is
  // written back whatever the result, as the judge is given it to update. Callers that look at the
  // result convert colours only when it is 0.
  FewColorRecord few;
  memcpy(&few, ctx->pageCtrl + PAGECTRL_FEWCOLOR, sizeof few);
  ColorJudgePage page = {ctx, PageFixed, PageStrict, PageColor};
  int r = ColorJudge_JudgeObjectColor(st->judge, &few, &page, obj);
  memcpy(ctx->pageCtrl + PAGECTRL_FEWCOLOR, &few, sizeof few);
  return r;
}

// The held nodes come first and the group's own nodes after them. The merged group then goes out
// as a SetColorSpace group, with `mark` keeping the operator it came with. Ownership of the held
// list passes to the group.
void Join(XLCCState *st, XLOperatorGroup *g) {
  XLTagNode *held = st->held;
  if (g->head) XLListAddTailList(&held, g->head);
  g->head = held;
  g->mark = g->op;
  g->op = OP_SET_COLORSPACE;
  st->held = nullptr;
}

// The nodes move to the held list and the group is left empty, so the group's owner no longer has
// them to free. Callers answer XL_STAGE_DROP afterwards.
void Hold(XLCCState *st, XLOperatorGroup *g) {
  if (g->head) XLListAddTailList(&st->held, g->head);
  g->head = nullptr;
}

// ---- Solid colours and patterns ---------------------------------------------

void SolidColor(StreamJobContext *ctx, XLCCState *st, XLOperatorGroup *g) {
  // A value that is not exactly three bytes is left as it is, and graySource keeps its earlier
  // setting.
  XLTagNode *v = Value(g->head, AT_RGBCOLOR);
  if (!IsUByteArray(v) || v->payloadLength != 3) return;
  DWORD bytes = 3;
  // The byte count tells the outcome: 1 means the colour became gray, 3 that it stays a colour. In
  // the second case the conversion has already put the value in red-green-blue order in place.
  if (XLCC_ColorConv(ctx, v->payload, 1, 1, &bytes) && bytes == 1) {
    // The two nodes are rewritten in place from an RGB array to a one-byte gray level. The new
    // form is shorter, so no allocation is needed and nothing can fail halfway.
    XLTagNode *id = SearchAttribute(g->head, AT_RGBCOLOR);
    id->data()[1] = AT_GRAYLEVEL;
    id->payload = id->data() + 1;
    // The gray value is taken out before the node's bytes are rewritten, since the payload points
    // into the same bytes.
    BYTE gray = v->payload[0];
    BYTE *d = v->data();
    d[0] = xl::kUByte;
    d[1] = gray;
    v->tag = xl::kUByte;
    v->dataLength = 2;
    v->payloadLength = 1;
    v->payload = d + 1;
    // The colour space held for this group must change along with the value, or the gray level
    // would be read against an RGB space. graySource remembers the result for a later gray pattern
    // palette.
    SetHeldColorSpace(st, xl::eGray);
    st->graySource = 1;
  } else {
    st->graySource = 0;
  }
}

// A palette converted as one row of graphics colours.
void ColorJudAndConvert(StreamJobContext *ctx, XLCCState *st, const XLTagNode *data, DWORD width, DWORD rows) {
  // The result is written into the held palette node itself, and the held colour space is changed
  // to match when the palette turns gray. Without both nodes nothing is done.
  XLTagNode *palNode = Value(st->held, AT_PALETTE);
  XLTagNode *cs = Value(st->held, AT_COLORSPACE);
  if (!IsUByteArray(palNode) || !IsUByte(cs)) return;
  if (cs->payload[0] == xl::eGray) {
    // A gray palette stays gray only if the last solid colour became gray too. Otherwise it is
    // spelled out as RGB. SetGrayPalette frees palNode, so it must not be used after this call.
    if (!st->graySource) {
      cs->payload[0] = xl::eRGB;
      SetGrayPalette(ctx, &st->held, palNode);
    }
    return;
  }
  DWORD n = palNode->payloadLength / 3;
  BYTE *pal = palNode->payload;
  int judged = -1;
  // With fewer entries than pixels the palette itself is judged as a row of colours. Otherwise the
  // pixels are judged through it, since a large palette may hold colours that no pixel uses. For
  // an 8 x 8 pattern, 2 entries are less than 64 and are judged directly, while 256 entries are
  // judged by pixels.
  if ((unsigned long long)n < (unsigned long long)width * rows) {
    ColorJudgeObject o = ColorJudge_DirectObject(pal, n, 1);
    judged = JudgeObject(ctx, st, &o);
  } else {
    XLTagNode *depth = Value(st->held, AT_COLOR_DEPTH);
    // Depth codes 0, 1 and 2 mean 1, 4 and 8 bits per pixel. With another code, or no code, the
    // object is not judged and the palette is merely reordered.
    int bits = !IsUByte(depth) ? 0 : depth->payload[0] == 0 ? 1 : depth->payload[0] == 1 ? 4 : depth->payload[0] == 2 ? 8 : 0;
    if (bits && data) {
      ColorJudgeObject o{};
      o.pixels = data->payload;
      o.pixelBytes = data->payloadLength;
      o.width = width;
      o.rows = rows;
      o.palette = pal;
      o.paletteEntries = n;
      o.kind = XLIMG_RGB_INDEXED;
      o.bitsPerPixel = (BYTE)bits;
      judged = JudgeObject(ctx, st, &o);
    }
  }
  // The buffer is made only when the judge answered 0 and there are entries to convert. A failed
  // allocation takes the same way out as a refused palette, which still has to leave in
  // red-green-blue order.
  BYTE *buf = judged == 0 && n ? static_cast<BYTE *>(HeapAlloc(ctx->heap, HEAP_ZERO_MEMORY, (SIZE_T)n * 3)) : nullptr;
  if (!buf) {
    BGRtoRGB(pal, n, 1);
    return;
  }
  ColorSettings s = SettingsOf(ctx);
  int r = ColorConv_ConvertTextGraph(st->param, st->judge, &s, pal, buf, n, 1, 1, 1, ctx->stampFlag != 0);
  BYTE paint = 0, source = 0;
  XLCGS_TxModes(ctx, &paint, &source);
  // This covers a two-entry palette (6 bytes) of object kind 0 drawn with a transparent paint or
  // source mode.
  bool transparent = st->objectKind == 0 && (paint == xl::eTransparent || source == xl::eTransparent) &&
                     palNode->payloadLength == 6;
  if (r == 1) {
    if (transparent) {
      // White stays transparent and the colour stays visible.
      if (buf[0] == 255 && buf[1] == 255 && buf[2] == 255) buf[0] = buf[1] = buf[2] = 254;
      // The second entry is forced to white as the transparent one. A first entry that is white
      // has just been moved to 254, so the two stay apart.
      buf[3] = buf[4] = buf[5] = 255;
    }
    BGRtoRGB(buf, n, 1);
    // A result of 1 keeps three bytes an entry, so the converted row fits the palette node
    // exactly.
    memcpy(pal, buf, (size_t)n * 3);
  } else if (r == 2) {
    if (transparent) {
      // This is the same rule with one gray byte an entry: a converted pair of 255 and 40 becomes
      // 254 and 255.
      if (buf[0] == 255) buf[0] = 254;
      buf[1] = 255;
    }
    memcpy(pal, buf, n);
    // The array shrinks from three bytes an entry to one. The gray bytes were copied to its front
    // first, and the colour space has to follow.
    ShrinkArray(palNode, n);
    cs->payload[0] = xl::eGray;
  } else {
    BGRtoRGB(pal, n, 1);
  }
  HeapFree(ctx->heap, 0, buf);
}

// The width comes from the held groups, while the height, the compression mode and the data come
// from this group. It must therefore run before the group is joined to the held list. Only data
// with compression mode 0 is touched.
void ReadRastPattern(StreamJobContext *ctx, XLCCState *st, XLOperatorGroup *g) {
  XLTagNode *mode = Value(g->head, AT_COMPRESS_MODE);
  XLTagNode *w = Value(st->held, AT_SOURCE_WIDTH);
  XLTagNode *h = Value(g->head, AT_BLOCK_HEIGHT);
  XLTagNode *data = g->head ? SearchEmbedData(g->head) : nullptr;
  if (!IsUByte(mode) || mode->payload[0] != 0 || !IsUInt16(w) || !IsUInt16(h) || !data) return;
  DWORD width = Get16(w), rows = Get16(h);
  // Exactly three bytes a pixel means direct colour, and another length is taken as palette
  // indices. An 8 x 8 pattern has 192 bytes in the first case. The product is formed in 64 bits
  // because two 16-bit sides times 3 can exceed 32 bits.
  if ((unsigned long long)data->payloadLength == 3ull * width * rows) {
    DWORD bytes = data->payloadLength;
    // One byte a pixel coming back means the pattern turned gray, so the embedded data is cut and
    // the held colour space changed. If it stays in colour, the pixels have been changed in place
    // at the same length.
    if (XLCC_ColorConv(ctx, data->payload, width, rows, &bytes) && bytes == width * rows) {
      ShrinkEmbedded(data, bytes);
      SetHeldColorSpace(st, xl::eGray);
    }
  } else {
    ColorJudAndConvert(ctx, st, data, width, rows);
  }
}

// ---- Images -----------------------------------------------------------------

// The image's own SetColorSpace and palette lie in `list` from `from` on.
int Image_ColorConvert(StreamJobContext *ctx, XLCCState *st, ImageDesc *img, XLTagNode *list, XLTagNode *from) {
  // An indexed image is converted through its palette alone, a direct one through its pixels. The
  // steps build on each other: the engine first, then the colour adjustment, then gray for a
  // black-and-white job. The return value is 0 only if the colour mode setting cannot be read.
  bool indexed = img->palette != nullptr;
  DWORD bytes = indexed ? img->paletteBytes : img->pixelBytes;
  BYTE *buf = Scratch(ctx, st, bytes ? bytes : 1);
  ColorConvParam *p = st->param;
  if (ctx->engineBegun) {
    // The flag is cleared before the attempt and set again only on success. One piece that fails,
    // is indexed or is too short therefore keeps the engine from the following pieces as well.
    ctx->engineBegun = 0;
    // A piece the engine cannot convert prints as with enhancement off: its
    // colour adjustment and a black-and-white job's gray are still made.
    if (buf && p && p->engine && p->QIE_ColorConvert32) {
      // The engine writes width x rows pixels: the data must hold them.
      const unsigned long long written = (unsigned long long)img->width * img->rows * 3;
      bool whole = !indexed && written <= img->pixelBytes;
      // The engine reports success with the low 16 bits of its result at zero.
      if (whole && !(p->QIE_ColorConvert32(p->engine, img->pixels, buf, img->width, img->rows) & 0xFFFF)) {
        ctx->engineBegun = 1;
        // What follows the pixels leaves cleared, never as an earlier image left the buffer.
        memset(buf + written, 0, img->pixelBytes - written);
        memcpy(img->pixels, buf, img->pixelBytes);
      }
    }
  }
  if (buf && p && p->imageAdj) {
    BYTE *target = indexed ? img->palette : img->pixels;
    // Whole three-byte groups are converted, and one or two odd bytes at the end stay as they are.
    cil_LCC_Conv_sBGR(p->imageAdj, target, buf, bytes / 3);
    memcpy(target, buf, bytes / 3 * 3);
  }
  LONG colorMode = 0;
  ColorSettings s = SettingsOf(ctx);
  if (!ColorConv_ReadSetting(&s, CC_ID_COLORMODE, &colorMode)) return 0;
  // The palette turns gray in a black-and-white job, or when the last raster operation was not
  // 0xCC and CheckBWPalette accepts the palette. The pixel indices keep their meaning, since the
  // number of entries does not change.
  if (img->kind == XLIMG_RGB_INDEXED && img->palette &&
      (colorMode == 1 || (st->lastRop3 != 0xCC && CheckBWPalette(img->palette, img->paletteEntries)))) {
    ColorToBlanceGray(img->palette, img->palette, img->paletteEntries, 1);
    img->kind = XLIMG_GRAY_INDEXED;
    // One byte an entry is left of three, so the byte count, the palette node and the colour space
    // must change together. A 768-byte palette becomes 256 bytes.
    img->paletteBytes = img->paletteEntries;
    XLTagNode *palNode = ValueFrom(list, from, AT_PALETTE);
    if (IsUByteArray(palNode)) ShrinkArray(palNode, img->paletteEntries);
    SetColorSpaceIn(list, from, xl::eGray);
  } else if (img->kind == XLIMG_RGB_DIRECT && colorMode == 1) {
    // One gray byte replaces three colour bytes, so 300 bytes of pixels become 100.
    DWORD pixels = img->pixelBytes / 3;
    ColorToBlanceGray(img->pixels, img->pixels, pixels, 1);
    img->kind = XLIMG_GRAY_DIRECT;
    img->pixelBytes = pixels;
    SetColorSpaceIn(list, from, xl::eGray);
  }
  return 1;
}

// The image attributes of a list from `from` on; false when one is missing.
bool GetListValue(XLTagNode *list, XLTagNode *from, WORD *w, WORD *h, BYTE *depth, XLTagNode **data) {
  // Width, height and depth must be there in their expected types. The outputs for width, height
  // and depth are written only on success.
  XLTagNode *sw = ValueFrom(list, from, AT_SOURCE_WIDTH), *sh = ValueFrom(list, from, AT_SOURCE_HEIGHT);
  XLTagNode *cd = ValueFrom(list, from, AT_COLOR_DEPTH);
  if (!IsUInt16(sw) || !IsUInt16(sh) || !IsUByte(cd)) return false;
  *data = nullptr;
  // The search starts behind the identifier of the colour depth, which is the node after its
  // value, and takes the first embedded data from there.
  for (XLTagNode *n = NextIn(list, cd->next); n; n = NextIn(list, n))
    if (IsEmbedData(n)) {
      *data = n;
      break;
    }
  if (!*data) return false;
  *w = Get16(sw);
  *h = Get16(sh);
  *depth = cd->payload[0];
  return true;
}

// The node `from` itself counts, and the search stops at the end of the list without wrapping to
// its head.
XLTagNode *FirstOperatorFrom(XLTagNode *list, XLTagNode *from, BYTE op) {
  for (XLTagNode *n = from; n; n = NextIn(list, n))
    if (IsOperator(n) && n->tag == op) return n;
  return nullptr;
}

// The image compression setting and the finisher's result for one image;
// null when there is none (the image goes as it stands).
ImageCompResult *RotComp(StreamJobContext *ctx, XLCCState *st, ImageDesc *img) {
  // The caller owns the result and must release it with ImageComp_FreeResult.
  LONG setting = 0;
  ColorSettings s = SettingsOf(ctx);
  if (!ColorConv_ReadSetting(&s, CC_ID_IMAGE_COMPRESSION, &setting)) return nullptr;
  // The work file is made at the first image that needs it and kept in the state for the next ones
  // until CloseWork.
  if (setting == 2 && !st->work) st->work = OpenWork();
  if (!st->bufs) st->bufs = imgcomp_CreateBuffers();  // none: each image allocates its own
  RecompJob job{st->rotate, st->rot, st->work, st->bufs};
  return Image_RotComp(&job, img, setting);
}

void FinishImage(StreamJobContext *ctx, XLCCState *st, ImageDesc *img) {
  ImageCompResult *r = RotComp(ctx, st, img);
  if (!r) return;
  // The new ReadImage goes in at the tail before the old one is deleted, so a failure leaves the
  // image as it was. DeleteReadImage takes the first one from the head, which is the old one.
  if (OutputReadImage(ctx, &st->held, st->held, r)) {
    DeleteReadImage(ctx, &st->held);
    // JPEG data holds colours and not palette indices, so the held image must be declared as
    // direct pixels.
    if (r->jpeg) SetBeginImage(st->held, xl::eDirectPixel);
  }
  ImageComp_FreeResult(r);
}

// A gray palette of 256 entries has 256 bytes, so the judge is told of 85 entries. An RGB palette
// of 768 bytes gives the full 256.
ColorJudgeObject ObjectOf(const ImageDesc &img) {
  ColorJudgeObject o{};
  o.pixels = img.pixels;
  o.pixelBytes = img.pixelBytes;
  o.width = img.width;
  o.rows = img.rows;
  o.palette = img.palette;
  // The judge reads three bytes an entry: a gray palette holds a third as
  // many of those as it has entries.
  o.paletteEntries = std::min<DWORD>(img.paletteEntries, img.paletteBytes / 3u);
  o.kind = img.kind;
  o.bitsPerPixel = img.bitsPerPixel;
  return o;
}

// A direct 24-bit piece of a linked image from `from` in `list`.
bool PieceOf(XLTagNode *list, XLTagNode *from, BOOL rotate, ImageDesc *img) {
  WORD w, h;
  BYTE depth;
  XLTagNode *data;
  if (!GetListValue(list, from, &w, &h, &depth, &data)) return false;
  *img = ImageDesc{};
  // Under rotation the width and height attributes trade places in the description.
  // OutputImageData does the same, and both must agree on it.
  img->width = rotate ? h : w;
  img->rows = rotate ? w : h;
  img->colorDepth = depth;
  img->pixels = data->payload;
  img->pixelBytes = data->payloadLength;
  img->kind = XLIMG_RGB_DIRECT;
  img->bitsPerPixel = 24;
  return true;
}

// Converts and finishes every piece of the linked-image list in place.
int OutputQIESpool(StreamJobContext *ctx, XLCCState *st) {
  // The reference matters: inserting and deleting nodes may move the head, and the change must
  // reach ctx->linkedImages. A return of 0 means a piece could not be finished; the pieces before
  // it are already converted in the list.
  XLTagNode *&list = ctx->linkedImages;
  if (!list) return 0;
  if (list->next == list) return 1;
  for (XLTagNode *cursor = list;;) {
    ImageDesc img;
    // The attributes are looked up from the cursor on, so the pieces already done are not found
    // again.
    if (!PieceOf(list, cursor, st->rotate, &img)) return 0;
    ColorJudgeObject o = ObjectOf(img);
    // The verdict is not used here. The call lets the page's few-colour record and the judgement
    // information take in the piece.
    JudgeObject(ctx, st, &o);
    Image_ColorConvert(ctx, st, &img, list, cursor);
    ImageCompResult *r = RotComp(ctx, st, &img);
    if (!r) return 0;
    // The cursor is the previous piece's EndImage (or what follows it).
    XLTagNode *end = FirstOperatorFrom(list, cursor == list ? cursor : NextIn(list, cursor), OP_END_IMAGE);
    // The new ReadImage lands directly before this piece's EndImage and so behind the old one. The
    // deletion from the cursor on then meets the old one first.
    if (!end || !OutputReadImage(ctx, &list, end, r)) {
      ImageComp_FreeResult(r);
      return 0;
    }
    DeleteReadImageFrom(ctx, &list, cursor);
    ImageComp_FreeResult(r);
    // The next search begins at this piece's EndImage. If the first operator after it is a page
    // rotation, the cursor moves on to that.
    cursor = end;
    for (XLTagNode *n = NextIn(list, end); n; n = NextIn(list, n))
      if (IsOperator(n)) {
        if (n->tag == OP_SET_PAGE_ROTATION) cursor = n;
        break;
      }
    // Done at the list's end, or when only groups without an image follow
    // (the SetCursor of a piece still to come).
    if (cursor->next == list || !FirstOperatorFrom(list, cursor->next, OP_END_IMAGE)) return 1;
  }
}

// A piece of a linked image offered to the engine; TRUE when it was taken
// into the linked-image list (with the EndImage group).
bool TakeLinkedPiece(StreamJobContext *ctx, XLCCState *st, XLOperatorGroup *g, const ImageDesc &img) {
  ColorConvParam *p = st->param;
  if (ctx->engineBegun) {
    ctx->engineBegun = 0;
    // The engine gets a pointer and two sides but no byte count, so a piece with less data than
    // width x rows x 3 is not offered.
    bool whole = (unsigned long long)img.width * img.rows * 3 <= img.pixelBytes;
    if (whole && p && p->engine && p->QIE_CreateParam32 &&
        (p->QIE_CreateParam32(p->engine, img.pixels, img.width, img.rows) & 0xFFFF) == 0)
      ctx->engineBegun = 1;
  }
  // A refused piece leaves the flag cleared, so later pieces are refused too until
  // XLCC_LinkImageStart sets it again.
  if (!ctx->engineBegun) return false;
  // The held groups go in first and the EndImage group after them, which keeps each piece in
  // printing order. Both former owners are cleared because the nodes now belong to the linked
  // list.
  XLListAddTailList(&ctx->linkedImages, st->held);
  st->held = nullptr;
  if (g->head) XLListAddTailList(&ctx->linkedImages, g->head);
  g->head = nullptr;
  return true;
}

// The pieces collected before a refused one go to the printer ahead of it,
// as the composite group record 149 would have made of them.
void FlushLinkedPieces(StreamJobContext *ctx) {
  XLOperatorGroup comp{ctx->linkedImages, OP_SET_CURSOR, XL_GROUP_COMPOSITE};
  // The composite group owns the nodes from here on, so the context must let go of them before
  // they are written or freed.
  ctx->linkedImages = nullptr;
  if (!comp.head) return;
  if (IsNewXLCGSAttr(ctx, &comp))
    OutputOperator(ctx, &comp);
  else
    FreeOperator(ctx, &comp);
}

// 1 when the image was taken into the linked-image list.
int OutputImageData(StreamJobContext *ctx, XLCCState *st, XLOperatorGroup *g) {
  // The early returns of 0 leave the held image as it stands, and EndImage then joins and sends it
  // unchanged.
  WORD w, h;
  BYTE depth;
  XLTagNode *data;
  if (!GetListValue(st->held, st->held, &w, &h, &depth, &data)) return 0;
  XLTagNode *cs = Value(st->held, AT_COLORSPACE);
  if (!IsUByte(cs)) return 0;
  bool gray = cs->payload[0] == xl::eGray;
  ImageDesc img{};
  img.width = st->rotate ? h : w;
  img.rows = st->rotate ? w : h;
  img.colorDepth = depth;
  img.pixels = data->payload;
  img.pixelBytes = data->payloadLength;
  XLTagNode *pal = Value(st->held, AT_PALETTE);
  if (pal) {
    // A palette goes with depth codes 0 to 2 only, which are 1, 4 and 8 bits per pixel.
    if (!IsUByteArray(pal) || depth > 2) return 0;
    img.kind = XLIMG_RGB_INDEXED;
    img.bitsPerPixel = depth == 0 ? 1 : depth == 1 ? 4 : 8;
    img.palette = pal->payload;
    img.paletteBytes = (WORD)std::min<DWORD>(pal->payloadLength, 0xFFFF);
    // Gray palettes have one byte an entry and RGB palettes three, so 48 bytes are 48 gray entries
    // or 16 colours.
    img.paletteEntries = gray ? img.paletteBytes : img.paletteBytes / 3;
  } else {
    img.kind = XLIMG_RGB_DIRECT;
    img.bitsPerPixel = 24;
    // Only direct images can be linked. When a piece is refused, linking ends: the collected
    // pieces are converted and sent ahead, and this image carries on below as an ordinary one.
    if (ctx->linking) {
      if (TakeLinkedPiece(ctx, st, g, img)) return 1;
      ctx->engineBegun = 0;
      if (!OutputQIESpool(ctx, st)) return 0;
      ctx->linking = 0;
      FlushLinkedPieces(ctx);
    }
  }
  ColorJudgeObject o = ObjectOf(img);
  if (JudgeObject(ctx, st, &o) == 0) {
    DWORD bytes = img.palette ? img.paletteBytes : img.pixelBytes;
    if (BYTE *buf = Scratch(ctx, st, bytes ? bytes : 1)) {
      // The white point table takes precedence over the image profile, and without either this
      // step is skipped.
      const cil_CST_Param *t = st->param ? (st->param->whitePoint ? st->param->whitePoint : st->param->imageProfile)
                                         : nullptr;
      if (t) {
        BYTE *target = img.palette ? img.palette : img.pixels;
        cil_CST_Conv_sBGR(t, target, buf, bytes / 3);
        memcpy(target, buf, bytes / 3 * 3);
      }
      // The gray kind keeps Image_ColorConvert from making the image gray a second time.
      if (gray) img.kind = img.kind == XLIMG_RGB_INDEXED ? XLIMG_GRAY_INDEXED : XLIMG_GRAY_DIRECT;
      Image_ColorConvert(ctx, st, &img, st->held, st->held);
    }
  }
  // The finisher runs whatever the judge said, since rotation and compression do not depend on
  // colour conversion.
  FinishImage(ctx, st, &img);
  return 0;
}

int EndImage(StreamJobContext *ctx, XLCCState *st, XLOperatorGroup *g) {
  if (!st->held) return XL_STAGE_DROP;
  XLTagNode *mode = Value(st->held, AT_COMPRESS_MODE);
  if (!IsUByte(mode)) return XL_STAGE_DROP;
  // Data that is already JPEG passes without conversion. When the image was taken into the linked
  // list, the group has been emptied and is dropped.
  if (mode->payload[0] != xl::eJPEGCompression && OutputImageData(ctx, st, g)) return XL_STAGE_DROP;
  Join(st, g);
  return XL_STAGE_KEEP;
}

void PageRotation(StreamJobContext *ctx, XLCCState *st, XLOperatorGroup *g) {
  XLTagNode *a = Value(g->head, AT_PAGE_ANGLE);
  if (!IsSInt16(a)) return;
  SHORT angle = (SHORT)Get16(a);
  // An angle of 90 turns rotation on and makes the handle once for the job. An angle of 270 turns
  // it off, but not while linking, because OutputQIESpool reads the flag when it describes the
  // collected pieces later. Other angles change nothing.
  if (angle == 90) {
    st->rotate = TRUE;
    if (!st->rot) st->rot = imgrot_CreateHandle();
  } else if (angle == 270 && !ctx->linking) {
    st->rotate = FALSE;
  }
}

// While linking, the group's nodes wait in the linked list so that they keep their place between
// the pieces.
int StoreWhileLinking(StreamJobContext *ctx, XLOperatorGroup *g) {
  if (!ctx->linking) return XL_STAGE_KEEP;
  if (g->head) XLListAddTailList(&ctx->linkedImages, g->head);
  g->head = nullptr;
  return XL_STAGE_DROP;
}

void FreeHeld(StreamJobContext *ctx, XLCCState *st) {
  if (st->held) XLDataListFree(ctx, &st->held);
  st->held = nullptr;
}

}  // namespace

void XLCC_SetSettingReader(ColorSettingGet get) { g_settingGet = get; }

// The pixels arrive blue-green-red and are changed in place. On success *bytes is the new length:
// for 8 x 8 pixels 192 in colour or 64 in gray. On failure the result is 0 and *bytes is
// untouched, but the order is red-green-blue all the same. Object kinds other than 0 and 1 are
// merely reordered and return 1.
int XLCC_ColorConv(StreamJobContext *ctx, BYTE *pixels, DWORD width, DWORD rows, DWORD *bytes) {
  XLCCState *st = StateOf(ctx);
  size_t n = (size_t)width * rows * 3;
  BYTE *buf = st ? static_cast<BYTE *>(HeapAlloc(ctx->heap, HEAP_ZERO_MEMORY, n ? n : 1)) : nullptr;
  int result = 0;
  if (buf) {
    if (st->objectKind == 0 || st->objectKind == 1) {
      ColorJudgeObject o = ColorJudge_DirectObject(pixels, width, rows);
      if (JudgeObject(ctx, st, &o) == 0) {
        ColorSettings s = SettingsOf(ctx);
        int r = ColorConv_ConvertTextGraph(st->param, st->judge, &s, pixels, buf, width, rows,
                                           st->objectKind == 1 ? 0 : 1, 1, ctx->stampFlag != 0);
        if (r == 1) {
          memcpy(pixels, buf, n);
          BGRtoRGB(pixels, width, rows);
          *bytes = (DWORD)n;
          result = 1;
        } else if (r == 2) {
          // Gray takes one byte a pixel, so a third of the buffer is copied and there is no order
          // to swap.
          memcpy(pixels, buf, n / 3);
          *bytes = (DWORD)(n / 3);
          result = 1;
        }
      }
    } else {
      BGRtoRGB(pixels, width, rows);
      HeapFree(ctx->heap, 0, buf);
      return 1;
    }
    HeapFree(ctx->heap, 0, buf);
  }
  // Unconverted colours still leave in red-green-blue order.
  if (!result) BGRtoRGB(pixels, width, rows);
  return result;
}

// The first two gray levels become a two-entry RGB palette: 0 and 255 give 0,0,0 and 255,255,255.
// A single level is used for both entries.
int SetGrayPalette(StreamJobContext *ctx, XLTagNode **list, XLTagNode *value) {
  if (!value || value->payloadLength < 1) return 0;
  XLTagNode *id = value->next;  // the attribute identifier follows its value
  BYTE g0 = value->payload[0], g1 = value->payloadLength > 1 ? value->payload[1] : g0;
  const BYTE arr[] = {xl::kUByte, 6, g0, g0, g0, g1, g1, g1};
  const BYTE attr[] = {AT_PALETTE};
  XLTagNode *nv = MakeNode(ctx, xl::kUByteArray, arr, sizeof arr, 6);
  XLTagNode *ni = MakeNode(ctx, xl::kAttrUByte, attr, 1, 1);
  // Both new nodes must exist before the list is touched, so a failed allocation leaves the old
  // palette whole.
  if (!nv || !ni) {
    if (nv) XLDataFree(ctx, nv);
    if (ni) XLDataFree(ctx, ni);
    SjcFail(ctx);
    return 0;
  }
  ReplaceNode(ctx, list, value, nv);
  ReplaceNode(ctx, list, id, ni);
  return 1;
}

// The group is built as a ring of its own and spliced in only when complete, so on failure the
// list is unchanged. The image data is copied, so the caller may free the result right afterwards.
int OutputReadImage(StreamJobContext *ctx, XLTagNode **list, XLTagNode *before, ImageCompResult *r) {
  BYTE mode = 0, pad = 0;
  const BYTE *data = nullptr;
  DWORD bytes = 0;
  ImageComp_ReadImageChoice(r, &mode, &pad, &data, &bytes);
  WORD rows = (WORD)r->rows;
  const BYTE zero16[2] = {0, 0};
  const BYTE rows16[2] = {(BYTE)rows, (BYTE)(rows >> 8)};
  XLTagNode *ring = nullptr;
  bool ok = true;
  // A failed node only clears `ok`, so the outcome is checked once, after the last node.
  auto add = [&](XLTagNode *n) {
    if (!n) ok = false;
    else XLListAddTail(&ring, n);
  };
  const BYTE aStart[] = {AT_START_LINE}, aHeight[] = {AT_BLOCK_HEIGHT}, aMode[] = {AT_COMPRESS_MODE},
             aPad[] = {AT_PAD_MULTIPLE};
  add(MakeNode(ctx, xl::kUInt16, zero16, 2, 2));
  add(MakeNode(ctx, xl::kAttrUByte, aStart, 1, 1));
  add(MakeNode(ctx, xl::kUInt16, rows16, 2, 2));
  add(MakeNode(ctx, xl::kAttrUByte, aHeight, 1, 1));
  add(MakeNode(ctx, xl::kUByte, &mode, 1, 1));
  add(MakeNode(ctx, xl::kAttrUByte, aMode, 1, 1));
  add(MakeNode(ctx, xl::kUByte, &pad, 1, 1));
  add(MakeNode(ctx, xl::kAttrUByte, aPad, 1, 1));
  add(MakeNode(ctx, OP_READ_IMAGE, nullptr, 0, 0));
  if (ok) {
    // Data below 256 bytes gets the form with a one-byte length: 255 bytes make a node of 257,
    // while 256 bytes need the four-byte length and make 261.
    bool small = bytes < 256;
    DWORD lenBytes = small ? 1 : 4;
    XLTagNode *e = XLDataAlloc(ctx, 1 + lenBytes + bytes);
    if (e) {
      BYTE tag = small ? xl::kEmbeddedDataByte : xl::kEmbeddedData;
      e->tag = tag;
      e->data()[0] = tag;
      if (small)
        e->data()[1] = (BYTE)bytes;
      else
        SjcPut32(e->data() + 1, bytes);
      if (bytes) memcpy(e->data() + 1 + lenBytes, data, bytes);
      e->payloadLength = bytes;
      e->payload = e->data() + 1 + lenBytes;
    }
    add(e);
  }
  if (!ok) {
    if (ring) XLDataListFree(ctx, &ring);
    SjcFail(ctx);
    return 0;
  }
  // When `before` is the head, the ring goes to the tail of the list, not in front of the head.
  // FinishImage relies on this. Passing `list` itself also sets the head of an empty list.
  if (!*list || before == *list) {
    XLListAddTailList(list, ring);
  } else {
    XLTagNode *at = before;
    XLListAddTailList(&at, ring);
  }
  return 1;
}

void DeleteReadImage(StreamJobContext *ctx, XLTagNode **list) { DeleteReadImageFrom(ctx, list, *list); }

void DeleteReadImageFrom(StreamJobContext *ctx, XLTagNode **list, XLTagNode *from) {
  if (!*list || !from) return;
  XLTagNode *op = FirstOperatorFrom(*list, from, OP_READ_IMAGE);
  if (!op) return;
  // The neighbour is noted before the operator is freed. If the operator was the only node, the
  // neighbour is the freed node itself, and the test of *list in the loop keeps it from being
  // read.
  XLTagNode *before = op->prev;
  FreeInList(ctx, list, op);
  // Its attributes, back to the operator before them.
  while (*list && (IsDataType(before) || IsAttribute(before))) {
    XLTagNode *prev = before->prev;
    // A node that is its own neighbour is the last of the ring, and nothing before it is left to
    // visit.
    bool last = before == prev;
    FreeInList(ctx, list, before);
    if (last) break;
    before = prev;
  }
  if (!*list) return;
  XLTagNode *head = *list;
  // The image data follows the place where the operator stood, so the search starts at the
  // operator before the removed attributes, or at the head if there is none.
  XLTagNode *start = IsOperator(before) ? before : head;
  for (XLTagNode *n = start; n; n = NextIn(head, n))
    if (IsEmbedData(n)) {
      FreeInList(ctx, list, n);
      break;
    }
}

void SetBeginImage(XLTagNode *list, BYTE value) {
  XLTagNode *v = Value(list, AT_COLOR_MAPPING);
  if (IsUByte(v)) v->payload[0] = value;
}

int InitXLCC(StreamJobContext *ctx) {
  XLCCState *st = StateOf(ctx);
  // A group still held means the streams are out of step, and a new start is refused. Otherwise
  // the old parameters are disposed of first, because this runs more than once in a job.
  if (!st || st->held) return 0;
  ColorConv_DisposeParam(&st->param);
  ColorJudge_DisposeColorJudgeInfo(&st->judge);
  ColorSettings s = SettingsOf(ctx);
  ColorConvHost host{};
  host.arg = ctx;
  host.dllPath = [](void *a, int kind, LPWSTR buf, DWORD cch) -> BOOL {
    LPWSTR p = MakeDllFullPath(static_cast<StreamJobContext *>(a)->printer, (DWORD)kind);
    if (!p) return FALSE;
    DWORD n = 0;
    while (p[n]) ++n;
    // The length must stay below cch to leave room for the terminating zero: 259 characters fit a
    // buffer of 260. The path from MakeDllFullPath is freed here in either case.
    BOOL ok = n < cch;
    if (ok) memcpy(buf, p, (n + 1) * sizeof(WCHAR));
    free(p);
    return ok;
  };
  // The warning about an unusable ICC profile; a headless host answers it
  // with its default button (OK).
  host.messageBox = [](void *, LPCWSTR text, LPCWSTR caption, UINT type) {
    return MessageBoxW(nullptr, text, caption, type);
  };
  // Told once a job: the block is made at the job's start and again at
  // its session.
  host.engineUnusable = [](void *a) {
    XLCCState *state = static_cast<StreamJobContext *>(a)->colorState;
    if (state->engineReported) return;
    // The flag is set before the box is shown. It lies in the job's state, which a second InitXLCC
    // keeps.
    state->engineReported = TRUE;
    MessageBoxW(nullptr,
                u"Image enhancement is on, but the printer driver's image-enhancement module cannot be used: "
                u"the document was not printed.\nSwitch image enhancement off on the Graphics page, or install "
                u"the printer driver again.",
                u"Image enhancement", MB_OK | MB_ICONERROR);
  };
  host.resources = resource_get_hInstance();
  int r = ColorConv_CreateParam(&st->param, &s, &host);
  st->rotate = FALSE;
  if (ColorJudge_InitColorJudgeInfo(&st->judge) != 0) return 0;
  // The judgement information is set up even if the parameters failed, and only then is the
  // failure reported.
  return r == 0 ? 1 : 0;
}

int ExitXLCC(StreamJobContext *ctx) {
  // This must be read before XLCC_Abort frees the state. A group still waiting at the session's
  // end makes the result 0.
  bool held = ctx->colorState && ctx->colorState->held;
  // The end of colour processing is the end of the session: nothing of the
  // stages' state outlives it.
  XLCC_Abort(ctx);
  XLCGS_Dispose(ctx);
  return held ? 0 : 1;
}

// Linking starts only when enhancement is switched on and the engine accepts its mode. Otherwise
// both flags stay as they were and images take the ordinary way.
void XLCC_LinkImageStart(StreamJobContext *ctx) {
  XLCCState *st = StateOf(ctx);
  ColorConvParam *p = st ? st->param : nullptr;
  LONG mode = 0;
  ColorSettings s = SettingsOf(ctx);
  if (!p || !ColorConv_ReadSetting(&s, CC_ID_ENHANCE, &mode) || !mode || !p->engine || !p->QIE_CreateParam_Begin32)
    return;
  if ((p->QIE_CreateParam_Begin32(p->engine, (BYTE)mode) & 0xFFFF) == 0) ctx->linking = ctx->engineBegun = 1;
}

int XLCC_LinkImageEnd(StreamJobContext *ctx) {
  XLCCState *st = StateOf(ctx);
  if (!st || !ctx->linking) return 0;
  ColorConvParam *p = st->param;
  // The flag comes back only if the engine closes its collection properly. Without it,
  // Image_ColorConvert skips the engine and the pieces get the other conversions alone.
  if (ctx->engineBegun) {
    ctx->engineBegun = 0;
    if (p && p->engine && p->QIE_CreateParam_End32 && (p->QIE_CreateParam_End32(p->engine) & 0xFFFF) == 0)
      ctx->engineBegun = 1;
  }
  int r = OutputQIESpool(ctx, st);
  // The engine's parameters are deleted after the pieces are converted, because QIE_ColorConvert32
  // is called during OutputQIESpool.
  if (p && p->engine && p->QIE_DeleteParam32) p->QIE_DeleteParam32(p->engine);
  return r;
}

// A second call finds no state and does nothing. The held nodes and the scratch buffer are
// released through the context, so its heap must still exist.
void XLCC_Abort(StreamJobContext *ctx) {
  XLCCState *st = ctx->colorState;
  if (!st) return;
  FreeHeld(ctx, st);
  imgrot_DeleteHandle(st->rot);
  imgcomp_DeleteBuffers(st->bufs);
  if (st->scratch) HeapFree(ctx->heap, 0, st->scratch);
  CloseWork(st);
  ColorConv_DisposeParam(&st->param);
  ColorJudge_DisposeColorJudgeInfo(&st->judge);
  free(st);
  ctx->colorState = nullptr;
}

// XL_STAGE_KEEP lets the group go on, XL_STAGE_DROP means it goes no further from here, and 0
// reports a failure or an operator out of order.
int XLColorConv(StreamJobContext *ctx, XLOperatorGroup *g) {
  if (!ctx || !g) return 0;
  XLCCState *st = StateOf(ctx);
  if (!st) return 0;
  bool held = st->held != nullptr;
  switch (g->op) {
    case OP_BEGIN_SESSION: return InitXLCC(ctx) ? XL_STAGE_KEEP : 0;
    case OP_END_SESSION: return ExitXLCC(ctx) ? XL_STAGE_KEEP : 0;
    case OP_SET_COLORSPACE: {
      // One colour space waits at a time, and a second one before the first is used is an error.
      if (held) return 0;
      XLTagNode *v = Value(g->head, XLCC_ATTR_OBJECT_KIND);
      XLTagNode *id = SearchAttribute(g->head, XLCC_ATTR_OBJECT_KIND);
      // Without the attribute, the kind of the previous object stays in force.
      if (IsUByte(v)) st->objectKind = v->payload[0];
      // The object kind is the renderer's own: it never reaches the printer.
      if (v && id && v != g->head && id != g->head) {
        FreeInList(ctx, &g->head, v);
        FreeInList(ctx, &g->head, id);
      }
      Hold(st, g);
      return XL_STAGE_DROP;
    }
    case OP_BEGIN_IMAGE:
    case OP_READ_IMAGE:
    case OP_BEGIN_PATTERN:
    case OP_END_PATTERN:
      if (!held) return 0;
      Hold(st, g);
      return XL_STAGE_DROP;
    case OP_READ_PATTERN:
      if (!held) return 0;
      // The conversion looks for its attributes in the group's own list, so it must come before
      // Hold empties that list.
      ReadRastPattern(ctx, st, g);
      Hold(st, g);
      return XL_STAGE_DROP;
    case OP_SET_BRUSH:
    case OP_SET_PEN:
      if (!held) return 0;
      SolidColor(ctx, st, g);
      Join(st, g);
      return XL_STAGE_KEEP;
    case OP_END_IMAGE: return EndImage(ctx, st, g);
    case OP_SET_ROP: {
      XLTagNode *v = Value(g->head, AT_ROP3);
      if (IsUByte(v)) st->lastRop3 = v->payload[0];
      return XL_STAGE_KEEP;
    }
    // The angle is read first, because storing the group while linking empties it.
    case OP_SET_PAGE_ROTATION: PageRotation(ctx, st, g); return StoreWhileLinking(ctx, g);
    // These operators may come while a colour space is held and do not disturb it.
    case OP_SET_CURSOR:
    case 0x62: case 0x68: case 0x69: case 0x75: case 0x77: case 0x7F:
    case 0x84: case 0x85: case 0x93: case 0x95: case 0x9B: case 0x9D:
      return StoreWhileLinking(ctx, g);
    // An operator not named above is an error while a colour space is held, since none of these
    // cases would use it.
    default: return held ? 0 : XL_STAGE_KEEP;
  }
}

// ---- Stage table ---------------------------------------------------------------

namespace {

void FewInit(StreamJobContext *, BYTE *record, DWORD on, WORD limit, DWORD white) {
  FewColorRecord f;
  memcpy(&f, record, sizeof f);
  // The page's record is replaced only if the set-up returned 0.
  if (fewColor_init(&f, on != 0, limit, white) == 0) memcpy(record, &f, sizeof f);
}
void FewMerge(StreamJobContext *, BYTE *record, const BYTE *other) {
  FewColorRecord a, b;
  memcpy(&a, record, sizeof a);
  memcpy(&b, other, sizeof b);
  // The merge works on copies, and only the first is written back, so `other` stays unchanged.
  fewColor_margeInfo(&a, &b);
  memcpy(record, &a, sizeof a);
}
BYTE FewArg(StreamJobContext *, const BYTE *record, BYTE arg) {
  FewColorRecord f;
  memcpy(&f, record, sizeof f);
  // The output starts as the argument itself, so it comes back unchanged if the call writes
  // nothing.
  BYTE out = arg;
  fewColor_addColorCountBits(&f, arg, &out);
  return out;
}
int Init(StreamJobContext *ctx) { return InitXLCC(ctx); }
void LinkStart(StreamJobContext *ctx) { XLCC_LinkImageStart(ctx); }
int LinkEnd(StreamJobContext *ctx) { return XLCC_LinkImageEnd(ctx); }
int Exit(StreamJobContext *ctx) { return ExitXLCC(ctx); }
// The state of the colour stage and that of the graphics-state stage go together, as in ExitXLCC.
void Abort(StreamJobContext *ctx) {
  XLCC_Abort(ctx);
  XLCGS_Dispose(ctx);
}

// The entries are matched by position, so their order must follow the fields of XLStageOps.
const XLStageOps kColorStages = {
    XLColorConv, IsNewXLCGSAttr, Init, Exit, InitXLCGS, ExitXLCGS, LinkStart, LinkEnd, Abort, FewInit, FewMerge, FewArg,
};

}  // namespace

const XLStageOps *XLStages_Color(void) { return &kColorStages; }
