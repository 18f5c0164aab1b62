// The keyed chain list behind every run-time table: newest entry first,
// searched by two keys; it never owns its data.
#include <cstdlib>

#include "ui/fw/uifw.h"

ChainList *uiComChainListCreate(void) { return static_cast<ChainList *>(calloc(1, sizeof(ChainList))); }

int uiComChainListAdd(ChainList *l, DWORD key, DWORD key2, void *data) {
  if (!l || !data) return 0;
  auto *n = static_cast<ChainNode *>(malloc(sizeof(ChainNode)));
  if (!n) return 0;
  *n = {key, key2, l->head, data};
  l->head = n;
  ++l->count;
  return 1;
}

namespace {
bool Match(const ChainNode *n, DWORD key, DWORD key2) {
  return n->key == key && (key2 == UI_ANYKEY || n->key2 == key2);
}
}  // namespace

void *uiComChainListSearchForChainList(const ChainList *l, DWORD key, DWORD key2, ChainNode **before) {
  if (before) *before = nullptr;
  if (!l) return nullptr;
  ChainNode *prev = nullptr;
  for (ChainNode *n = l->head; n; prev = n, n = n->next)
    if (Match(n, key, key2)) {
      if (before) *before = prev;
      return n->data;
    }
  return nullptr;
}

void *uiComChainListSearch(const ChainList *l, DWORD key, DWORD key2) {
  return uiComChainListSearchForChainList(l, key, key2, nullptr);
}

int uiComChainListDelete(ChainList *l, DWORD key, DWORD key2) {
  if (!l) return 0;
  for (ChainNode **p = &l->head; *p; p = &(*p)->next)
    if (Match(*p, key, key2)) {
      ChainNode *n = *p;
      *p = n->next;
      free(n);
      --l->count;
      return 1;
    }
  return 0;
}

void uiComChainListDestroy(ChainList **l) {
  if (!l || !*l) return;
  for (ChainNode *n = (*l)->head; n;) {
    ChainNode *next = n->next;
    free(n);
    n = next;
  }
  free(*l);
  *l = nullptr;
}

ChainNode *uiComChainListSeqSearchStart(const ChainList *l, void **data) {
  ChainNode *n = l ? l->head : nullptr;
  if (data) *data = n ? n->data : nullptr;
  return n;
}

ChainNode *uiComChainListSeqSearchNext(ChainNode *node, void **data) {
  ChainNode *n = node ? node->next : nullptr;
  if (data) *data = n ? n->data : nullptr;
  return n;
}

namespace {
// Index 0 is the oldest entry: the node at list position count-1-index.
ChainNode **SlotOf(ChainList *l, DWORD index) {
  DWORD from = l->count - 1 - index;
  ChainNode **p = &l->head;
  for (DWORD i = 0; i < from && *p; ++i) p = &(*p)->next;
  return p;
}
}  // namespace

void *uiComChainListGetDataByIndex(const ChainList *l, DWORD index) {
  if (!l || index >= l->count) return nullptr;
  ChainNode **p = SlotOf(const_cast<ChainList *>(l), index);
  return *p ? (*p)->data : nullptr;
}

int uiComChainListDeleteByIndex(ChainList *l, DWORD index) {
  if (!l || index >= l->count) return 0;
  ChainNode **p = SlotOf(l, index);
  ChainNode *n = *p;
  if (!n) return 0;
  *p = n->next;
  free(n);
  --l->count;
  return 1;
}

int uiComChainListAddByIndex(ChainList *l, DWORD index, DWORD key, DWORD key2, void *data) {
  if (!l || !data || index >= l->count) return 0;
  // The new node goes behind (older side of) the one now at the index, so
  // that it takes the index and the entries from there move up.
  ChainNode **p = SlotOf(l, index);
  ChainNode *at = *p;
  auto *n = static_cast<ChainNode *>(malloc(sizeof(ChainNode)));
  if (!n || !at) {
    free(n);
    return 0;
  }
  *n = {key, key2, at->next, data};
  at->next = n;
  ++l->count;
  return 1;
}
