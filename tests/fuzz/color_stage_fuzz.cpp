// The colour stage and the graphics-state filter over groups of any bytes:
// the first bytes choose the settings, the rest is PCL XL split into
// operator groups as the tokenizer splits them. Built from
// tests/spool/CMakeLists.txt, beside the spool library.
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "spool/color.h"
#include "spool/gsfilter.h"
#include "spool/spoolctx.h"
#include "tests/spool/groupbuild.h"
#include "win/host.h"

namespace {

// The current input's first six bytes. FuzzGet reads them at each call, so the reader installed
// once by Setup follows every new input.
BYTE g_settings[6];

// Masks or reduces each byte to a small range before handing it out as a 16-bit value; a byte 4 of
// 0x31 gives profile type 1 and white point 3. An ID not listed returns 3 and leaves the outputs
// untouched.
WORD FuzzGet(DdmID id, void *, void *, WORD *type, DWORD *size, ULONG_PTR *value) {
  LONG v;
  switch (id) {
    case CC_ID_COLORMODE: v = g_settings[0] & 1; break;
    case CC_ID_TEXT_GRAYH: v = g_settings[1] & 1; break;
    case CC_ID_GRAPH_GRAYH: v = (g_settings[1] >> 1) & 1; break;
    case CC_ID_BLACK: v = g_settings[2] & 3; break;
    case CC_ID_IMAGE_COMPRESSION: v = g_settings[3] % 3; break;
    case CC_ID_PROFILE_TYPE: v = (g_settings[4] & 1) ? 1 : 0; break;
    case CC_ID_WHITEPOINT: v = g_settings[4] >> 4 & 3; break;
    case CC_ID_GAMMA: v = g_settings[5] % 6; break;
    case CC_ID_PER_OBJECT: case CC_ID_ADJ_OBJECTS: case CC_ID_ENHANCE: v = 0; break;
    default: return 3;
  }
  *type = DDM_TYPE_SHORT;
  *size = 2;
  *value = (ULONG_PTR)(WORD)v;
  return 0;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string root = (std::filesystem::temp_directory_path() / "orvu-fuzz-colorstage").string();
  std::filesystem::create_directories(root);
  HostSetRoot(root.c_str());
  XLCC_SetSettingReader(FuzzGet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup();
  if (size < sizeof g_settings) return 0;
  memcpy(g_settings, data, sizeof g_settings);
  data += sizeof g_settings;
  size -= sizeof g_settings;
  StreamJobContext *ctx = static_cast<StreamJobContext *>(calloc(1, sizeof(StreamJobContext)));
  ctx->signature = SJC_SIGNATURE;
  ctx->jobGood = 1;
  ctx->heap = HeapCreate(0, 1, 0);
  SjcPut32(ctx->pageCtrl + PAGECTRL_OUTPUT_STATE, 7);
  fewColor_init(reinterpret_cast<FewColorRecord *>(ctx->pageCtrl + PAGECTRL_FEWCOLOR), 1, 15, 0);
  InitXLCC(ctx);
  InitXLCGS(ctx);
  // Groups as the tokenizer makes them: the tags up to an operator and at
  // most one embedded-data block right after it.
  size_t start = 0, i = 0;
  bool prevOperator = false;
  // Runs one group through both stages and returns false when the walk must stop: on an unexpected
  // verdict or a job no longer good. A range that yields no nodes counts as success.
  auto dispatch = [&](size_t from, size_t to) -> bool {
    XLOperatorGroup g{stagetest::BuildNodes(ctx, data + from, to - from), 0, XL_GROUP_STREAM};
    if (!g.head) return true;
    // The node list is circular, so the walk ends on coming back to the head. With several
    // operators the last one wins.
    for (XLTagNode *n = g.head; n; n = n->next == g.head ? nullptr : n->next)
      if (IsOperator(n)) g.op = n->tag;
    if (g.op == 0x6B && (g_settings[5] & 0x80)) g.mark = XL_GROUP_COMPOSITE;
    int v = XLColorConv(ctx, &g);
    if (v == XL_STAGE_KEEP) IsNewXLCGSAttr(ctx, &g);
    // Nodes still held after the stages are freed whatever the verdict, or the pool count checked
    // at the end would not return to zero.
    if (g.head) XLDataListFree(ctx, &g.head);
    return (v == XL_STAGE_KEEP || v == XL_STAGE_DROP) && SjcGood(ctx);
  };
  bool going = true;
  while (going && i < size) {
    size_t len, payload;
    // An unmeasurable tag ends the walk, but the whole tags gathered before it still go out as the
    // last group.
    if (!stagetest::TagLength(data + i, size - i, &len, &payload)) break;
    xl::TagKind kind = XLParseTable[data[i]].kind;
    // An operator closes its group only once the next tag is known, since embedded data right
    // after it belongs to the same group.
    if (i > start && prevOperator && kind != xl::TagKind::EmbeddedData) {
      going = dispatch(start, i);
      start = i;
    }
    i += len;
    prevOperator = kind == xl::TagKind::Operator;
    if (going && kind == xl::TagKind::EmbeddedData) {
      going = dispatch(start, i);
      start = i;
      prevOperator = false;
    }
  }
  if (going && i > start) dispatch(start, i);
  ExitXLCC(ctx);
  XLCC_Abort(ctx);
  XLCGS_Dispose(ctx);
  // Every node must be back by now. The check comes before the heap is destroyed, while the
  // context can still be read.
  if (ctx->poolCount != 0) abort();
  HeapDestroy(ctx->heap);
  free(ctx);
  return 0;
}
