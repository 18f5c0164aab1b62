// Shared pieces of the control-record tests: a DEVMODE and printer-data
// pair whose settings the tests set by ID, and a walker that finds the
// control records in a stream.
#pragma once

#include "include/ddm_types.h"
#include "include/dma.h"
#include "include/xlctl.h"
#include "render/ctl/ctljob.h"
#include "render/xl/xlout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ctltest {

// Millimetres in the renderer's PostScript-real units, and an A4 form with
// 4.2 mm margins.
inline LONG psreal(double mm) { return static_cast<LONG>(mm / 25.4 * 18432 + 0.5); }

inline CtlForm a4() {
  CtlForm f{};
  f.width = psreal(210);
  f.height = psreal(297);
  f.left = f.top = psreal(4.2);
  f.right = psreal(210 - 4.2);
  f.bottom = psreal(297 - 4.2);
  return f;
}

struct Settings {
  std::vector<BYTE> devmode = std::vector<BYTE>(VRD_FULL_SIZE);
  std::vector<BYTE> printerData = std::vector<BYTE>(DDM_PRINTERDATA_SIZE);

  // A plain job: simplex, 1-up, colour, 600 dpi, portrait, copies 1.
  Settings() {
    set(16, 1);
    set(295, 1);
    set(270, 2);
    set(20, 600);
    set(7, 1);
    set(12, 1);
    set(263, 100);
  }
  void set(WORD id, LONG value) {
    WORD type = 0;
    DWORD size = 0;
    DWORD cell = 0;
    WORD block = 0;
    ASSERT_EQ(dma_GetValue(id, devmode.data(), printerData.data(), &type, &size, &cell, &block), DMA_OK) << id;
    DWORD n = 4;
    dma_GetDataSize(id, type, &n);
    ASSERT_EQ(dma_SetValue(id, devmode.data(), printerData.data(), type, n, &value), DMA_OK) << id;
  }
  void setString(WORD id, const char16_t* text) {
    const void* p = text;
    WORD type = DDM_TYPE_STRING;
    DWORD size = 0;
    while (text[size]) ++size;
    ASSERT_EQ(dma_SetValue(id, devmode.data(), printerData.data(), type, (size + 1) * 2, &p), DMA_OK) << id;
  }
  // A value the access code would not store, straight into its byte.
  void raw(DWORD offset, BYTE value) { devmode[offset] = value; }
  BYTE* dm() { return devmode.data(); }
  BYTE* pd() { return printerData.data(); }
};

// The blocks of one job over a settings pair, its PCL XL going to memory.
struct JobBlocks {
  Settings s;
  jobInfo ji{};
  layoutInfo li{};
  pageCtrl pc{};
  CtlJob job{};
  XlMemorySink mem;
  XlOutput out{};

  JobBlocks() { xl_output_initMemory(&out, &mem, XL_SIDE_RENDERER, nullptr); }
  JobBlocks(const JobBlocks&) = delete;
  JobBlocks& operator=(const JobBlocks&) = delete;
  // The job over the blocks, as job control makes it at its start.
  void init() { ctljob_init(&job, &out, &ji, &li, &pc, s.dm(), s.pd()); }
  // A job that may store pages: the settings the storing features need.
  void storable() {
    s.set(8205, 0x02000000);
    s.set(262, 9);
    s.set(265, 1);
    s.set(13, 1);
  }
};

// One control record found in a stream.
struct Record {
  BYTE code = 0;
  size_t offset = 0;
  std::vector<BYTE> payload;
  template <class T>
  T as() const {
    T v{};
    EXPECT_EQ(payload.size(), sizeof v);
    std::memcpy(&v, payload.data(), payload.size() < sizeof v ? payload.size() : sizeof v);
    return v;
  }
};

// Walks the stream with the PCL XL reader and returns the control records
// in order; other operators are noted as code 0 with their tag in payload.
std::vector<Record> records(const std::vector<BYTE>& stream, bool withOperators = false);
std::vector<BYTE> codes(const std::vector<Record>& list);

}  // namespace ctltest
