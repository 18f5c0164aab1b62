// PCL XL tokenizer, operator grouping and the group dispatcher.
#include "spool/xlparse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "spool/spoolctx.h"
#include "spool/spoolint.h"

namespace {

using xl::TagKind;

// Turns the PCL XL bytes of a print job into tag nodes, gathers the nodes into operator groups and
// sends each group to the output or back to memory. ParseTag builds one node per tag from GetData.
// XLParseGroups links the nodes into a ring until an operator and its data are complete, then
// hands the ring to ParseOperator, while XLParseTags passes each node on alone. ParseOperator
// consumes the group: the pass-through modes, session header, control records and stages decide
// whether its nodes are written or just freed. A failure calls SjcFail, and the NULL from ParseTag
// then ends the loops.
TagKind kindOf(const XLTagNode* n) { return XLParseTable[n->tag].kind; }

}  // namespace

// ---- Nodes ----------------------------------------------------------------

XLTagNode* XLDataAlloc(StreamJobContext* ctx, DWORD dataLength) {
  // Summed in 64 bits so that the header plus a length near 4 GiB cannot wrap before the limit is
  // tested.
  uint64_t total = sizeof(XLTagNode) + static_cast<uint64_t>(dataLength);
  if (dataLength > XL_NODE_MAX_DATA) return nullptr;
  XLTagNode* n = nullptr;
  if (ctx && total <= XL_POOL_SLOT_SIZE && ctx->poolCount < XL_POOL_SLOTS) {
    for (DWORD i = 0; i < XL_POOL_SLOTS; ++i) {
      if (ctx->poolInUse[i]) continue;
      ctx->poolInUse[i] = 1;
      ++ctx->poolCount;
      // A slot still holds the bytes of its last node; clearing it gives the same zero-filled
      // start as the calloc path below.
      memset(ctx->pool[i], 0, XL_POOL_SLOT_SIZE);
      n = reinterpret_cast<XLTagNode*>(ctx->pool[i]);
      n->slot = static_cast<LONG>(i);
      break;
    }
  }
  if (!n) {
    n = static_cast<XLTagNode*>(std::calloc(1, static_cast<size_t>(total)));
    if (!n) return nullptr;
    n->slot = -1;
  }
  n->dataLength = dataLength;
  // With payloadLength still 0 the payload is the empty range at the end of the data. Whoever
  // fills the node sets both fields.
  n->payload = n->data() + dataLength;
  XLListInit(n);
  return n;
}

XLTagNode* XLDataFree(StreamJobContext* ctx, XLTagNode* n) {
  if (!n) return nullptr;
  // Unlinked first, while the links are still readable; the successor is what lets a caller free a
  // whole ring in a loop.
  XLTagNode* next = XLListRemove(n);
  // The address must match the slot in this very context, so a pool node has to come back with the
  // ctx it was allocated from. Separate blocks carry slot -1 and go to std::free.
  if (n->slot >= 0 && ctx && static_cast<DWORD>(n->slot) < XL_POOL_SLOTS &&
      reinterpret_cast<BYTE*>(n) == ctx->pool[n->slot]) {
    ctx->poolInUse[n->slot] = 0;
    --ctx->poolCount;
  } else {
    std::free(n);
  }
  return next;
}

XLTagNode* XLDataCopy(StreamJobContext* ctx, const XLTagNode* n) {
  if (!n) return nullptr;
  XLTagNode* c = XLDataAlloc(ctx, n->dataLength);
  if (!c) return nullptr;
  // Slot and links stay those of the new node, since the copy may live in other memory and starts
  // as a ring of one.
  c->tag = n->tag;
  c->payloadLength = n->payloadLength;
  memcpy(c->data(), n->data(), n->dataLength);
  // The payload pointer is rebuilt from its offset, because the source's pointer refers to the
  // source's block. With 5 data bytes and a payload of 4 it lands at data() + 1.
  c->payload = c->data() + (n->dataLength - n->payloadLength);
  return c;
}

// Compares stream content; slot, links and addresses play no part. Two NULL nodes count as
// unequal.
BOOL XLDataIsEqual(const XLTagNode* a, const XLTagNode* b) {
  if (!a || !b) return FALSE;
  return a->dataLength == b->dataLength && a->tag == b->tag && a->payloadLength == b->payloadLength &&
         memcmp(a->data(), b->data(), a->dataLength) == 0;
}

// ---- Lists ----------------------------------------------------------------

void XLListInit(XLTagNode* n) {
  if (n) n->next = n->prev = n;
}

void XLListAddTailList(XLTagNode** head, XLTagNode* ring) {
  if (!head || !ring) return;
  if (!*head) {
    *head = ring;
    return;
  }
  // Both tails are read before any link changes: ring->prev is overwritten below, and without
  // ringLast the ring's end would be lost. No walk is needed, as each head's prev is its last
  // node.
  XLTagNode* first = *head;
  XLTagNode* last = first->prev;
  XLTagNode* ringLast = ring->prev;
  last->next = ring;
  ring->prev = last;
  ringLast->next = first;
  first->prev = ringLast;
}

void XLListAddTail(XLTagNode** head, XLTagNode* n) {
  if (!n) return;
  // Resets the links without unlinking, so n must already be out of any other list, or its old
  // neighbours would keep pointing at it.
  XLListInit(n);
  XLListAddTailList(head, n);
}

BOOL XLListIsAlone(const XLTagNode* n) { return n && n->next == n; }

// No head pointer is adjusted here. A caller that removes the head must store the returned
// successor as the new head, and NULL then means the list is empty.
XLTagNode* XLListRemove(XLTagNode* n) {
  if (!n) return nullptr;
  if (n->next == n) return nullptr;
  XLTagNode* next = n->next;
  n->prev->next = n->next;
  n->next->prev = n->prev;
  XLListInit(n);
  return next;
}

void XLDataListAddTail(XLTagNode** head, XLTagNode* n) { XLListAddTail(head, n); }
void XLDataListAddTailList(XLTagNode** head, XLTagNode* ring) { XLListAddTailList(head, ring); }

void XLDataListFree(StreamJobContext* ctx, XLTagNode** head) {
  if (!head) return;
  XLTagNode* n = *head;
  while (n) n = XLDataFree(ctx, n);
  *head = nullptr;
}

XLTagNode* XLDataListCopy(StreamJobContext* ctx, const XLTagNode* head) {
  if (!head) return nullptr;
  XLTagNode* copy = nullptr;
  const XLTagNode* n = head;
  do {
    XLTagNode* c = XLDataCopy(ctx, n);
    if (!c) {
      // The partial copy goes back to the pool or heap, so a caller sees either a full list or
      // NULL.
      XLDataListFree(ctx, &copy);
      return nullptr;
    }
    XLListAddTail(&copy, c);
    n = n->next;
  } while (n != head);
  return copy;
}

BOOL XLDataListIsEqual(const XLTagNode* a, const XLTagNode* b) {
  if (!a || !b) return FALSE;
  const XLTagNode* x = a;
  const XLTagNode* y = b;
  do {
    if (!XLDataIsEqual(x, y)) return FALSE;
    x = x->next;
    y = y->next;
  } while (x != a && y != b);
  // The loop stops when either list is back at its start, and equal lists get there together. With
  // 2 and 3 nodes that match so far, x is back at a while y stands on the third node, giving
  // FALSE.
  return x == a && y == b;
}

// ---- Lookups --------------------------------------------------------------

BOOL IsOperator(const XLTagNode* n) { return n && kindOf(n) == TagKind::Operator; }
BOOL IsDataType(const XLTagNode* n) {
  return n && (kindOf(n) == TagKind::DataType || kindOf(n) == TagKind::Array);
}
BOOL IsAttribute(const XLTagNode* n) { return n && kindOf(n) == TagKind::Attribute; }
BOOL IsEmbedData(const XLTagNode* n) { return n && kindOf(n) == TagKind::EmbeddedData; }

namespace {

// Visits the ring once from head, so the first match in stream order wins.
template <class Pred>
XLTagNode* findNode(XLTagNode* head, Pred pred) {
  if (!head) return nullptr;
  XLTagNode* n = head;
  do {
    if (pred(n)) return n;
    n = n->next;
  } while (n != head);
  return nullptr;
}

}  // namespace

XLTagNode* SearchAttribute(XLTagNode* head, BYTE id) {
  return findNode(head, [id](XLTagNode* n) {
    return n->tag == xl::kAttrUByte && n->payloadLength == 1 && n->payload[0] == id;
  });
}

XLTagNode* SearchAttributeData(XLTagNode* head, BYTE id) {
  XLTagNode* a = SearchAttribute(head, id);
  // The value stands in front of its attribute. For the head, prev would wrap round to the last
  // node of the ring, which is not its value.
  if (!a || a == head) return nullptr;
  return a->prev;
}

XLTagNode* SearchTag(XLTagNode* head, BYTE tag) {
  return findNode(head, [tag](XLTagNode* n) { return n->tag == tag; });
}
XLTagNode* SearchEmbedData(XLTagNode* head) {
  return findNode(head, [](XLTagNode* n) { return IsEmbedData(n) != FALSE; });
}
XLTagNode* SearchOperator(XLTagNode* head) {
  return findNode(head, [](XLTagNode* n) { return IsOperator(n) != FALSE; });
}

// ---- Tokenizer ------------------------------------------------------------

namespace {

// Reads exactly count bytes; a short read ends the job.
bool readAll(StreamJobContext* ctx, BYTE* dst, DWORD count) {
  // An empty payload needs no input, so it succeeds even when the stream has ended.
  if (count == 0) return true;
  if (GetData(ctx, dst, count) == count) return true;
  SjcFail(ctx);
  return false;
}

DWORD leValue(const BYTE* p, DWORD size) {
  DWORD v = 0;
  // Runs from the highest byte down: the bytes 2C 01 give 0x01 first, then 0x012C, which is 300. A
  // DWORD holds at most four bytes, so size must not exceed 4.
  for (DWORD i = size; i > 0; --i) v = (v << 8) | p[i - 1];
  return v;
}

// Arrays and embedded data longer than this are read as their bytes come,
// the node growing with them: a corrupt length must not allocate and clear
// up to XL_NODE_MAX_DATA before the short read shows it.
constexpr DWORD kNodeFirstBlock = 1u << 20;

// Reads the payload of *node, whose whole length is full and which holds
// the head bytes already; the node may move. false after a short read or
// when memory runs out (the job failed; *node still to be freed).
bool readPayload(StreamJobContext* ctx, XLTagNode** node, DWORD full) {
  XLTagNode* n = *node;
  // Reading starts behind the head bytes the caller stored: the tag and, ahead of the payload, the
  // length fields.
  DWORD at = full - n->payloadLength;
  for (;;) {
    const DWORD upto = n->dataLength;
    if (!readAll(ctx, n->data() + at, upto - at)) return false;
    at = upto;
    if (at == full) break;
    // Doubles the block but stops at full: a 5 MiB node is read at 1, 2, 4 and then 5 MiB. Growth
    // starts only when full exceeds kNodeFirstBlock, far above a pool slot, so the block given to
    // realloc came from calloc.
    const DWORD next = static_cast<DWORD>(std::min<uint64_t>(2ull * upto, full));
    auto* grown = static_cast<XLTagNode*>(std::realloc(n, sizeof(XLTagNode) + next));
    if (!grown) {
      SjcFail(ctx);
      return false;
    }
    // The caller's pointer follows at once, so that a later failure frees the block that now
    // exists. When realloc fails, the old block stays valid and *node still names it.
    n = *node = grown;
    n->dataLength = next;
    // The node is a ring of one whose links point at itself; after a move they would point at the
    // old address.
    XLListInit(n);
  }
  // Set again at the end, since the pointer made before the reads may refer to a block that has
  // moved.
  n->payload = n->data() + (full - n->payloadLength);
  return true;
}

}  // namespace

int GetDataArrayLen(StreamJobContext* ctx, DWORD* length, BYTE* lengthType) {
  BYTE type = 0;
  if (!readAll(ctx, &type, 1)) return 0;
  const xl::TagInfo& info = XLParseTable[type];
  // Only a scalar can be a length; types with several elements are refused. Both outputs are
  // written on success alone.
  if (info.kind != TagKind::DataType || info.count != 1) {
    SjcFail(ctx);
    return 0;
  }
  BYTE bytes[4] = {};
  if (!readAll(ctx, bytes, info.elementSize)) return 0;
  *length = leValue(bytes, info.elementSize);
  *lengthType = type;
  return 1;
}

XLTagNode* ParseTag(StreamJobContext* ctx) {
  BYTE tag = 0;
  // A job no longer good reads nothing: GetData releases what it holds.
  if (GetData(ctx, &tag, 1) < 1) return nullptr;
  const xl::TagInfo& info = XLParseTable[tag];
  // Sizes are kept in 64 bits: 0x80000001 two-byte elements make 0x100000002 bytes, which would
  // wrap to 2 in a DWORD and slip past the limit below.
  uint64_t payload = 0;
  uint64_t dataLength = 0;
  DWORD arrayLength = 0;
  BYTE lengthType = 0;
  BYTE lengthBytes[4] = {};
  DWORD lengthSize = 0;
  switch (info.kind) {
    case TagKind::Operator:
      dataLength = 1;
      break;
    case TagKind::DataType:
      payload = static_cast<uint64_t>(info.count) * info.elementSize;
      dataLength = payload + 1;
      break;
    case TagKind::Array:
      if (!GetDataArrayLen(ctx, &arrayLength, &lengthType)) return nullptr;
      lengthSize = XLParseTable[lengthType].elementSize;
      payload = static_cast<uint64_t>(arrayLength) * info.elementSize;
      // The 2 covers the tag and the length's type byte. A two-byte length of 300 with two-byte
      // elements gives 600 payload bytes and 2 + 600 + 2 = 604 in all.
      dataLength = lengthSize + payload + 2;
      break;
    case TagKind::Attribute:
      payload = info.elementSize;
      dataLength = payload + 1;
      break;
    case TagKind::EmbeddedData:
      lengthSize = info.elementSize;
      // The length goes into a local buffer first, because the node cannot be sized without it;
      // its bytes are copied into the node later so that output reproduces them.
      if (!readAll(ctx, lengthBytes, lengthSize)) return nullptr;
      payload = leValue(lengthBytes, lengthSize);
      dataLength = lengthSize + payload + 1;
      break;
    default:
      SjcFail(ctx);
      return nullptr;
  }
  if (dataLength > XL_NODE_MAX_DATA) {
    SjcFail(ctx);
    return nullptr;
  }
  const DWORD full = static_cast<DWORD>(dataLength);
  XLTagNode* n = XLDataAlloc(ctx, std::min(full, kNodeFirstBlock));
  if (!n) {
    SjcFail(ctx);
    return nullptr;
  }
  n->tag = tag;
  n->payloadLength = static_cast<DWORD>(payload);
  n->payload = n->data() + (dataLength - payload);
  BYTE* d = n->data();
  d[0] = tag;
  bool ok = true;
  switch (info.kind) {
    case TagKind::DataType:
    case TagKind::Attribute:
      ok = readAll(ctx, d + 1, full - 1);
      break;
    case TagKind::Array: {
      d[1] = lengthType;
      // The length's bytes as they came, low byte first.
      for (DWORD i = 0; i < lengthSize; ++i) d[2 + i] = static_cast<BYTE>(arrayLength >> (8 * i));
      ok = readPayload(ctx, &n, full);
      break;
    }
    case TagKind::EmbeddedData:
      memcpy(d + 1, lengthBytes, lengthSize);
      ok = readPayload(ctx, &n, full);
      break;
    default:
      break;
  }
  if (!ok) {
    // readPayload takes n by address, so this frees the current block even after a move.
    XLDataFree(ctx, n);
    return nullptr;
  }
  return n;
}

void XLParseGroups(StreamJobContext* ctx) {
  XLOperatorGroup g{nullptr, 0, XL_GROUP_STREAM};
  TagKind prev = TagKind::Invalid;
  BYTE lastOp = 0;
  while (XLTagNode* n = ParseTag(ctx)) {
    TagKind kind = kindOf(n);
    // An operator does not close its group at once, since embedded data may still follow. The next
    // tag decides: data joins the group, anything else sends it off and starts a new one.
    if (g.head && prev == TagKind::Operator && kind != TagKind::EmbeddedData) {
      ParseOperator(ctx, g.op, &g);
      g = {nullptr, 0, XL_GROUP_STREAM};
    }
    XLListAddTail(&g.head, n);
    prev = kind;
    if (kind == TagKind::Operator) {
      g.op = n->tag;
      lastOp = n->tag;
    }
    if (kind == TagKind::EmbeddedData) {
      // Data that follows no operator of its own belongs to the last one seen.
      if (!g.op) g.op = lastOp;
      ParseOperator(ctx, g.op, &g);
      g = {nullptr, 0, XL_GROUP_STREAM};
      prev = TagKind::Invalid;
    }
  }
  // Takes the last operator, which no later tag pushed out, and any nodes left over when ParseTag
  // failed. ParseOperator also releases them.
  if (g.head) ParseOperator(ctx, g.op, &g);
}

namespace {
void writeGroup(StreamJobContext* ctx, XLOperatorGroup* group);
}

void XLParseTags(StreamJobContext* ctx, BOOL write) {
  while (XLTagNode* n = ParseTag(ctx)) {
    // Each node travels as a group of its own straight to the output or to release, so no stage,
    // control record or session header comes into play.
    XLOperatorGroup g{n, n->tag, XL_GROUP_STREAM};
    if (write)
      writeGroup(ctx, &g);
    else
      FreeOperator(ctx, &g);
  }
}

// ---- Groups ---------------------------------------------------------------

BOOL OutputOperator(StreamJobContext* ctx, XLOperatorGroup* group) {
  BOOL ok = TRUE;
  XLTagNode* n = group ? group->head : nullptr;
  while (n) {
    // After the first refusal nothing more is written, but the loop goes on so that every node is
    // freed.
    if (ok && PutData(ctx, n->data(), n->dataLength) < 0) ok = FALSE;
    n = XLDataFree(ctx, n);
  }
  if (group) group->head = nullptr;
  return ok;
}

void FreeOperator(StreamJobContext* ctx, XLOperatorGroup* group) {
  if (!group) return;
  XLDataListFree(ctx, &group->head);
}

namespace {

// A write that an open output refused (the printer failed) ends the job;
// bytes with no output open, or after an abort, are dropped by design.
void writeGroup(StreamJobContext* ctx, XLOperatorGroup* group) {
  if (!OutputOperator(ctx, group) && jobOutput_isWritable(ctx) && !SjcAborted(ctx)) SjcFail(ctx);
}

}  // namespace

void ParseOperator(StreamJobContext* ctx, BYTE op, XLOperatorGroup* group) {
  if (!group) return;
  group->op = op;
  // Both pass-through modes return before the header, control records and stages: 4 drops the
  // group, 3 writes it unchanged.
  if (ctx->throughMode == 4) {
    FreeOperator(ctx, group);
    return;
  }
  if (ctx->throughMode == 3) {
    writeGroup(ctx, group);
    return;
  }
  const XLStageOps* st = SjcStages(ctx);
  if (op == xl::kBeginSession) {
    // A job whose header cannot be written must not print as if it had one.
    if (!OutputZJCL(ctx, TRUE)) {
      SjcFail(ctx);
      FreeOperator(ctx, group);
      return;
    }
    OutputHeader(ctx);
  }
  // Runs ahead of the colour stage, which then sees the group as the record's handler left it.
  if (op == XL_OP_CONTROL) ParseKVNTKMUMComm(ctx, group);
  int verdict = st->colorConv ? st->colorConv(ctx, group) : XL_STAGE_KEEP;
  if (verdict == XL_STAGE_KEEP) {
    // Reads group->op instead of op, because the handler and the colour stage get the group by
    // pointer and may have changed it.
    BOOL write = st->isNewCgsAttr ? st->isNewCgsAttr(ctx, group) : (group->op != XL_OP_CONTROL);
    if (write)
      writeGroup(ctx, group);
    else
      FreeOperator(ctx, group);
    // Comes after the session's last group and depends on the KEEP verdict, not on write: the
    // trailer goes out even when the filter answered FALSE for the EndSession group.
    if (op == xl::kEndSession) OutputZJCL(ctx, FALSE);
  } else if (verdict == XL_STAGE_DROP) {
    FreeOperator(ctx, group);
  } else {
    FreeOperator(ctx, group);
    SjcFail(ctx);
  }
}
