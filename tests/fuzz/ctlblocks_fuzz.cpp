// fuzz-libs: orvuctl
//
// The renderer's job blocks, page matrices and pages from any DEVMODE and
// printer-data bytes, and the ZJCL header block of escape 0x5025 as the
// control-record writer takes it: nothing reads or writes outside its
// buffers, and every record written is whole.
#include "render/ctl/jobinfo.h"
#include "render/ctl/pagemat.h"
#include "render/ctl/pdlctrl.h"
#include "render/ctl/pipeline.h"
#include "render/xl/xlic.h"
#include "include/dma.h"

#include <cstring>
#include <vector>

namespace {

int trayArg(void*, WORD tray, BYTE* arg) {
  *arg = static_cast<BYTE>(tray);
  return 0;
}
int paperArg(void*, WORD id, BYTE* arg, BOOL* fixed) {
  *arg = static_cast<BYTE>(id);
  *fixed = id & 1;
  return 0;
}
int paperDuplex(void*, WORD id, WORD, WORD) { return id % 3 == 0 ? -1 : id & 1; }
int allow(void*, WORD v) { return v != 3; }
int feed(void*, WORD tray, WORD, WORD* f) {
  *f = tray % 4;
  return 0;
}
const CtlModel kModel{trayArg, paperArg, paperDuplex, allow, allow, allow, feed};
int ok(void*) { return 0; }
const CtlHooks kHooks{ok, nullptr, ok, ok, ok, ok, ok, ok, ok, ok, ok, ok, ok, ok, nullptr};


void setValue(std::vector<BYTE>& dm, std::vector<BYTE>& pd, WORD id, LONG v) {
  WORD type = 0, block = 0;
  DWORD size = 0, cell = 0, n = 4;
  if (dma_GetValue(id, dm.data(), pd.data(), &type, &size, &cell, &block) != DMA_OK) return;
  dma_GetDataSize(id, type, &n);
  dma_SetValue(id, dm.data(), pd.data(), type, n, &v);
}

}  // namespace

// Input: 8 bytes of capability words, then patches of three bytes (16-bit
// offset into the DEVMODE followed by the printer data, one byte value) up
// to an offset of 0xFFFF, then the ZJCL header block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> dm(XLIC_DEVMODE_SIZE), pd(XLIC_SIZE_SETPRINTERDATA);
  // A plain job to start from, so that the patches reach the pages.
  const std::pair<WORD, LONG> plain[] = {{16, 1}, {295, 1}, {270, 2}, {20, 600}, {7, 1},
                                         {12, 1}, {263, 100}, {8205, 0x02000000}};
  for (const auto& [id, v] : plain) setValue(dm, pd, id, v);
  size_t at = 0;
  DWORD caps[2] = {};
  if (size >= sizeof caps) {
    std::memcpy(caps, data, sizeof caps);
    at = sizeof caps;
  }
  while (at + 3 <= size) {
    WORD off;
    std::memcpy(&off, data + at, 2);
    const BYTE v = data[at + 2];
    at += 3;
    if (off == 0xFFFF) break;
    if (off < dm.size())
      dm[off] = v;
    else if (off - dm.size() < pd.size())
      pd[off - dm.size()] = v;
  }

  XlMemorySink mem;
  mem.limit = 1 << 20;
  XlOutput out{};
  xl_output_initMemory(&out, &mem, XL_SIDE_RENDERER, nullptr);
  jobInfo ji{};
  layoutInfo li{};
  pageCtrl pc{};
  CtlJob job;
  ctljob_init(&job, &out, &ji, &li, &pc, dm.data(), pd.data());
  std::memcpy(job.caps, caps, sizeof caps);
  job.model = &kModel;
  job.hooks = &kHooks;
  job.curForm = CtlForm{152390, 215490, 3048, 3048, 149342, 212442, FALSE};
  job.outForm = job.curForm;

  // The rest is the ZJCL header block as an application could send it.
  if (at < size) {
    const DWORD n = static_cast<DWORD>(size - at);
    xl_ic_setjclheaders(&out, data + at, n);
    const uint64_t span = jclHeaderBlock_checkedSize(data + at, n);
    if (span) {
      JCLHeaderBlock head;
      std::memcpy(&head, data + at, sizeof head);
      for (DWORD i = 0; i < head.count && i < 64; ++i)
        jclHeaderBlock_item(data + at, span, i, nullptr, nullptr, nullptr);
    }
  }

  if (setJobCtrl_atJobStart(&job) == 0) {
    pc.state = PAGECTRL_STARTED | PAGECTRL_HEADER;
    setUsermode_pdl(&job);
    for (int page = 0; page < 5; ++page) {
      if (!(pc.state & PAGECTRL_PHYSICAL)) StartPage_Physical(&job);
      StartPage_Logical(&job);
      EndPage_Logical(&job);
    }
    pipeline_endDocPages(&job);
  }
  // Matrices of a layout block taken as it stands.
  layoutInfo raw{};
  std::memcpy(&raw, dm.data(), sizeof raw);
  FLOAT m[6];
  for (DWORD cell = 0; cell < 33; cell += 4) pagemat_setPageMatrix_byLayoutInfo(m, &raw, cell, cell & 1);
  job.li = &raw;
  pagemat_setPageMatrix_NupFrame(&job, m);
  pagemat_setPageMatrix_phsycalStamppPaper(&job, m, 100, -100, 1);
  RECTL r;
  pagemat_setLogPageArea_current(&job, &r, 3);
  return 0;
}
