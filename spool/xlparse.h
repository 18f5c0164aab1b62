// The spool side's PCL XL tokenizer: tag nodes, operator groups, the list
// and lookup helpers over them, and the stage interface through which the
// colour stage, the image recompression and the graphics-state filter see
// every group before it is written.
//
// A tag node keeps one tag with its operand bytes exactly as read, so that
// writing a node's data reproduces the stream. The nodes of one group form
// a circular doubly linked list (the head's prev is the last node): the
// attributes and data in front of one operator, the operator, and at most
// one embedded-data block right after it.
//
// Node memory (header, then data bytes in the same block):
//   small nodes (header + data <= XL_POOL_SLOT_SIZE) come from the 16-slot
//   pool of the job context while a slot is free; every other node is a
//   separate zero-filled block (slot -1).
#pragma once

#include <win/windef.h>

#include "render/xl/xltags.h"

struct StreamJobContext;

// One row per tag byte: kind, element size, count (xl::kCountedElements for
// arrays). The table is shared with the encoders.
inline constexpr const std::array<xl::TagInfo, 256>& XLParseTable = xl::kTagTable;

inline constexpr DWORD XL_POOL_SLOTS = 16;
inline constexpr DWORD XL_POOL_SLOT_SIZE = 256;
// The largest node the tokenizer makes: a length beyond it is taken as a
// corrupt stream rather than allocated.
inline constexpr DWORD XL_NODE_MAX_DATA = 256u * 1024 * 1024;
// The operator byte of the renderer's control records.
inline constexpr BYTE XL_OP_CONTROL = 0xFF;

// Group marks.
enum : BYTE {
  XL_GROUP_STREAM = 0,       // read from the stream
  XL_GROUP_SUBGROUP = 176,   // built by the graphics-state filter from a composite
  XL_GROUP_COMPOSITE = 178,  // a linked image made into one group
};

struct XLTagNode {
  XLTagNode* next;
  XLTagNode* prev;
  LONG slot;            // pool slot, or -1 for a separate block
  DWORD dataLength;     // stream bytes held in data()
  BYTE tag;
  DWORD payloadLength;  // the last payloadLength bytes of data()
  BYTE* payload;

  BYTE* data() { return reinterpret_cast<BYTE*>(this + 1); }
  const BYTE* data() const { return reinterpret_cast<const BYTE*>(this + 1); }
};

// A group as ParseOperator and the stages see it. head is NULL for an empty
// group. A stage that takes nodes out of the list (holds or moves them) must
// leave head pointing at what is left, or NULL.
struct XLOperatorGroup {
  XLTagNode* head;
  BYTE op;    // the operator's tag byte (0 before one was read)
  BYTE mark;  // XL_GROUP_*
};

// ---- Stage interface ----------------------------------------------------

// Verdicts of the colour stage.
enum : int {
  XL_STAGE_KEEP = 1,  // write the group (after the graphics-state filter)
  XL_STAGE_DROP = 2,  // the stage freed, held or moved what it wanted; the rest is freed
  // anything else: failure, the group is freed and the job ends
};

// The stages of a job, called on its parser thread. Every entry may be NULL,
// which stands for the neutral stage (keep; write everything except control
// records; nothing to start or end).
struct XLStageOps {
  // XLColorConv: the colour verdict on one group, control records and
  // composite groups included.
  int (*colorConv)(StreamJobContext* ctx, XLOperatorGroup* group);
  // IsNewXLCGSAttr: TRUE when the group changes the printer's state and
  // must be written. Control records must be answered FALSE.
  BOOL (*isNewCgsAttr)(StreamJobContext* ctx, XLOperatorGroup* group);
  // InitXLCC / ExitXLCC: colour processing of the job (record 142 and
  // BeginSession; record 129, EndSession and the end of the thread).
  int (*initColor)(StreamJobContext* ctx);
  int (*exitColor)(StreamJobContext* ctx);
  // InitXLCGS / ExitXLCGS: the tracked graphics state (record 138; EndPage,
  // record 134 and the end of the thread).
  void (*initCgs)(StreamJobContext* ctx);
  void (*exitCgs)(StreamJobContext* ctx);
  // Record 148 and 149 of a linked image (the image-enhancement engine's
  // begin and end). linkImageEnd returns 1 when the collected image was
  // written into ctx's linked-image list ready to replace the record's group.
  void (*linkImageStart)(StreamJobContext* ctx);
  int (*linkImageEnd)(StreamJobContext* ctx);
  // Abort: free the colour parameters, the judgement information and the
  // rotation handle. Also called when the job context is freed while a
  // stage state (colorState, cgsState) is still there: it must free all of
  // it and may run twice.
  void (*abort)(StreamJobContext* ctx);
  // The few-colour record (76 bytes) of the page store: reset at the job
  // output's open (0, 0, 0) and at each stored page's start (the values of
  // record 133); merged when two stored pages are replayed together; its
  // count bits added to a replayed page's colour argument. The neutral set
  // keeps the record inactive (zero) and the argument unchanged.
  void (*fewColorInit)(StreamJobContext* ctx, BYTE* record, DWORD on, WORD limit, DWORD whiteMode);
  void (*fewColorMerge)(StreamJobContext* ctx, BYTE* record, const BYTE* other);
  BYTE (*fewColorArg)(StreamJobContext* ctx, const BYTE* record, BYTE colorArg);
};

// The stages every new job gets: the colour stages when the deliverable
// carries them, else the neutral set.
const XLStageOps* XLStages_Default(void);
// The neutral set (also what tests install).
const XLStageOps* XLStages_Neutral(void);

// ---- Tokenizer -----------------------------------------------------------

// Reads one tag with its operands: its node, or NULL at the end of input or
// on failure (which also clears the job-good flag).
XLTagNode* ParseTag(StreamJobContext* ctx);
// An array's length: a scalar type tag (0xC0..0xC5) and its bytes,
// unsigned little-endian. 1, or 0 after clearing job good.
int GetDataArrayLen(StreamJobContext* ctx, DWORD* length, BYTE* lengthType);

// Normal processing and pass-through modes 3 and 4: groups tags until the
// end of input or a failure, handing each group to ParseOperator.
void XLParseGroups(StreamJobContext* ctx);
// Pass-through modes 5 (write) and 6 (drop): tag by tag.
void XLParseTags(StreamJobContext* ctx, BOOL write);

// One group: control records executed, header and trailer around the
// session, the stages, then written or freed. The group's nodes are gone
// afterwards.
void ParseOperator(StreamJobContext* ctx, BYTE op, XLOperatorGroup* group);
// Writes every node's data with PutData, freeing each; FALSE when the
// output refused bytes (the rest is freed).
BOOL OutputOperator(StreamJobContext* ctx, XLOperatorGroup* group);
void FreeOperator(StreamJobContext* ctx, XLOperatorGroup* group);

// ---- Lookups -------------------------------------------------------------

BOOL IsOperator(const XLTagNode* n);
BOOL IsDataType(const XLTagNode* n);  // data type or array
BOOL IsAttribute(const XLTagNode* n);
BOOL IsEmbedData(const XLTagNode* n);
// The first one-byte attribute node (0xF8) with the identifier; two-byte
// identifiers never match.
XLTagNode* SearchAttribute(XLTagNode* head, BYTE id);
// The node before that attribute: its value (NULL when the attribute is
// absent or first in the ring).
XLTagNode* SearchAttributeData(XLTagNode* head, BYTE id);
XLTagNode* SearchTag(XLTagNode* head, BYTE tag);
XLTagNode* SearchEmbedData(XLTagNode* head);
XLTagNode* SearchOperator(XLTagNode* head);

// ---- Lists of nodes ------------------------------------------------------

void XLListInit(XLTagNode* n);
// Appends n (a ring of one) to the list at *head; an empty list becomes n.
void XLListAddTail(XLTagNode** head, XLTagNode* n);
// Appends a whole ring.
void XLListAddTailList(XLTagNode** head, XLTagNode* ring);
BOOL XLListIsAlone(const XLTagNode* n);
// Unlinks n; its successor, or NULL when it was alone.
XLTagNode* XLListRemove(XLTagNode* n);

// A node for dataLength stream bytes (a ring of one, zero-filled), or NULL
// when memory runs out or the size does not fit.
XLTagNode* XLDataAlloc(StreamJobContext* ctx, DWORD dataLength);
// Unlinks and frees n; its successor or NULL.
XLTagNode* XLDataFree(StreamJobContext* ctx, XLTagNode* n);
XLTagNode* XLDataCopy(StreamJobContext* ctx, const XLTagNode* n);
BOOL XLDataIsEqual(const XLTagNode* a, const XLTagNode* b);
void XLDataListAddTail(XLTagNode** head, XLTagNode* n);
void XLDataListAddTailList(XLTagNode** head, XLTagNode* ring);
// Frees every node of the list at *head and clears it.
void XLDataListFree(StreamJobContext* ctx, XLTagNode** head);
// A copy node by node, or NULL (nothing left behind) when memory runs out.
XLTagNode* XLDataListCopy(StreamJobContext* ctx, const XLTagNode* head);
// TRUE only for two non-empty lists of equal length whose nodes are equal
// pair by pair.
BOOL XLDataListIsEqual(const XLTagNode* a, const XLTagNode* b);
