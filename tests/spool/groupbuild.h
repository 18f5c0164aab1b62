// Tag nodes of PCL XL bytes (binary, low byte first), as the tokenizer makes
// them; shared by the stage tests and the colour-stage fuzz target.
#pragma once

#include <string.h>

#include "spool/spoolctx.h"

namespace stagetest {

// Bytes of the whole tag at b (its operands included) and its payload;
// false when size does not hold it or the tag is not one.
inline bool TagLength(const BYTE *b, size_t size, size_t *len, size_t *payload) {
  if (!size) return false;
  xl::TagInfo info = XLParseTable[b[0]];
  auto little = [&](size_t at, size_t bytes) {
    unsigned long long v = 0;
    for (size_t k = 0; k < bytes; ++k) v |= (unsigned long long)b[at + k] << (8 * k);
    return v;
  };
  unsigned long long l = 1, p = 0;
  switch (info.kind) {
    case xl::TagKind::Operator: break;
    case xl::TagKind::DataType:
      p = (unsigned long long)info.elementSize * info.count;
      l = 1 + p;
      break;
    case xl::TagKind::Array: {
      if (size < 2 || b[1] < 0xC0 || b[1] > 0xC5) return false;
      size_t lb = xl::kScalarSizes[b[1] - 0xC0];
      if (size < 2 + lb) return false;
      p = little(2, lb) * info.elementSize;
      l = 2 + lb + p;
      break;
    }
    case xl::TagKind::Attribute:
      p = info.elementSize;
      l = 1 + p;
      break;
    case xl::TagKind::EmbeddedData: {
      size_t lb = info.elementSize;
      if (size < 1 + lb) return false;
      p = little(1, lb);
      l = 1 + lb + p;
      break;
    }
    default: return false;
  }
  if (l > size) return false;
  *len = (size_t)l;
  *payload = (size_t)p;
  return true;
}

// The nodes of b, or NULL (nothing left allocated) when b does not hold
// whole tags.
inline XLTagNode *BuildNodes(StreamJobContext *ctx, const BYTE *b, size_t size) {
  XLTagNode *head = nullptr;
  for (size_t i = 0; i < size;) {
    size_t len = 0, payload = 0;
    XLTagNode *n = TagLength(b + i, size - i, &len, &payload) ? XLDataAlloc(ctx, (DWORD)len) : nullptr;
    if (!n) {
      if (head) XLDataListFree(ctx, &head);
      return nullptr;
    }
    memcpy(n->data(), b + i, len);
    n->tag = b[i];
    n->payloadLength = (DWORD)payload;
    n->payload = n->data() + len - payload;
    XLListAddTail(&head, n);
    i += len;
  }
  return head;
}

}  // namespace stagetest
