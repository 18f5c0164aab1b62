// A job context for the colour stage and the graphics-state filter, groups
// built from PCL XL bytes, and settings answered from a table.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "spool/color.h"
#include "spool/gsfilter.h"
#include "spool/spoolctx.h"
#include "tests/spool/groupbuild.h"
#include "tests/support/hosttest.h"

namespace stagetest {

using Bytes = std::vector<BYTE>;

// One table per process, even when several sources include this header; a test edits it in place
// to change the answers.
inline std::map<DdmID, LONG> &Settings() {
  static std::map<DdmID, LONG> s;
  return s;
}

inline std::map<DdmID, std::u16string> &StringSettings() {
  static std::map<DdmID, std::u16string> s;
  return s;
}

// A string entry wins over a number under the same id. An id in neither table returns 3 and leaves
// the outputs untouched, so an absent setting differs from one set to 0.
inline WORD FakeGet(DdmID id, void *, void *, WORD *type, DWORD *size, ULONG_PTR *value) {
  if (auto s = StringSettings().find(id); s != StringSettings().end()) {
    *type = DDM_TYPE_STRING;
    *size = 258;
    *value = reinterpret_cast<ULONG_PTR>(s->second.c_str());
    // The value points into the map's own string, so it holds only until that entry is changed or
    // cleared.
    return 0;
  }
  auto it = Settings().find(id);
  if (it == Settings().end()) return 3;
  *type = DDM_TYPE_SHORT;
  *size = 2;
  *value = (ULONG_PTR)(WORD)it->second;
  // The WORD cast drops the sign: an entry of -1 is answered as 65535.
  return 0;
}

class StageTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ctx_ = static_cast<StreamJobContext *>(calloc(1, sizeof(StreamJobContext)));
    ctx_->signature = SJC_SIGNATURE;
    ctx_->jobGood = 1;
    ctx_->heap = HeapCreate(0, 1, 0);
    ctx_->stages = XLStages_Color();
    // Automatic colour: every page starts undecided.
    SjcPut32(ctx_->pageCtrl + PAGECTRL_OUTPUT_STATE, 7);
    // Assignment replaces the whole table, so no entry of an earlier test survives.
    Settings() = {{CC_ID_COLORMODE, 0},       {CC_ID_PER_OBJECT, 0},  {CC_ID_ADJ_OBJECTS, 0},
                  {CC_ID_PROFILE_TYPE, 0},    {CC_ID_TEXT_GRAYH, 0},  {CC_ID_GRAPH_GRAYH, 0},
                  {CC_ID_ENHANCE, 0},         {CC_ID_BLACK, 0},       {CC_ID_IMAGE_COMPRESSION, 0}};
    StringSettings().clear();
    XLCC_SetSettingReader(FakeGet);
  }
  void TearDown() override {
    ExitXLCC(ctx_);
    XLCC_Abort(ctx_);
    XLCGS_Dispose(ctx_);
    // Counted after the stages have ended and before the heap is destroyed.
    EXPECT_EQ(ctx_->poolCount, 0u) << "tag nodes left in use";
    XLCC_SetSettingReader(nullptr);
    HeapDestroy(ctx_->heap);
    free(ctx_);
  }

  XLTagNode *Nodes(const Bytes &b) {
    XLTagNode *head = BuildNodes(ctx_, b.data(), b.size());
    EXPECT_NE(head, nullptr) << "not whole tags";
    return head;
  }
  XLOperatorGroup Group(const Bytes &b) {
    XLOperatorGroup g{Nodes(b), 0, XL_GROUP_STREAM};
    // The list is a ring, so the walk ends on meeting the head again. With several operators the
    // last one gives op; with none it stays 0.
    for (XLTagNode *n = g.head; n; n = n->next == g.head ? nullptr : n->next)
      if (IsOperator(n)) g.op = n->tag;
    return g;
  }
  static Bytes Flat(const XLTagNode *head) {
    Bytes out;
    for (const XLTagNode *n = head; n; n = n->next == head ? nullptr : n->next)
      out.insert(out.end(), n->data(), n->data() + n->dataLength);
    return out;
  }
  void Free(XLOperatorGroup *g) {
    if (g->head) XLDataListFree(ctx_, &g->head);
  }
  // What the tokenizer's dispatch does with the stages: the bytes written.
  Bytes Run(const Bytes &b, int *verdict = nullptr) {
    XLOperatorGroup g = Group(b);
    int v = XLColorConv(ctx_, &g);
    if (verdict) *verdict = v;
    Bytes out;
    // The filter is asked only about groups the colour stage keeps, so an empty result can come
    // from either; verdict tells them apart.
    if (v == XL_STAGE_KEEP && IsNewXLCGSAttr(ctx_, &g)) out = Flat(g.head);
    Free(&g);
    return out;
  }
  // Graphics-state filter alone: whether the group is written, and what.
  bool Filter(const Bytes &b, Bytes *written = nullptr, BYTE mark = XL_GROUP_STREAM, BYTE op = 0) {
    XLOperatorGroup g = Group(b);
    // With the defaults the group stays as parsed; another mark or a nonzero op overrides what
    // Group found.
    if (mark != XL_GROUP_STREAM) g.mark = mark;
    if (op) g.op = op;
    bool w = IsNewXLCGSAttr(ctx_, &g);
    if (written) *written = w ? Flat(g.head) : Bytes{};
    Free(&g);
    return w;
  }

  StreamJobContext *ctx_ = nullptr;
};

}  // namespace stagetest
