// The renderer's device block: one per device context, from the device's own
// heap, with "TVPX" at both ends. Every hook but the two enables checks both
// signatures before it touches anything else.
//
// The three job blocks (xlctl.h) live here as they leave the renderer in
// control records 153 to 155; the job state flags are pageCtrl.state.
#pragma once

#include <string.h>

#include "core/cddd.h"
#include "ddd.h"
#include "ddm_types.h"
#include "render/ctl/ctljob.h"
#include "render/xl/xlout.h"
#include "win/winddi.h"
#include "win/windef.h"
#include "xlctl.h"

inline constexpr DWORD PDEV_SIGNATURE = 0x58505654;  // "TVPX" in memory order
inline constexpr DWORD PDEV_OUTBUF_SIZE = 4096;

// Device flag word.
enum : DWORD {
  PDEVF_DOC_STARTED = 0x4,
  PDEVF_OUTPUT_FAILED = 0x8,
  PDEVF_PAGE_BEGUN = 0x4000,
  PDEVF_PAGE_OPEN = 0x8000,
  PDEVF_TOOK_OVER_JOB = 0x100000,
};

inline constexpr DWORD DOCNAME_UNITS = 260;

// Escape status word bits.
enum : WORD { ESCST_BATCH = 0x1, ESCST_LOCKED = 0x10 };

// A page geometry in PSReal (1/18432 inch) from the paper's top left corner.
struct KmForm {
  WCHAR name[32];
  LONG left, top, right, bottom;  // imageable area
  LONG width, height;             // paper
  BOOL landscape;
  BOOL isDefault;          // the model's default, taken for want of the DEVMODE's paper
  DDD_PAPER_REC *paper;    // the model's paper record, owned by the device
};

// The private-escape state; carried over by DrvResetPDEV.
struct PEscState {
  DWORD gate;
  DWORD pdlVersion;
  DWORD layoutFunctions;  // printer-data setting 4103
  DWORD pageColorSupported;
  WORD lastImage;
  WORD currentImage;
  DWORD imageTotal;
  DWORD imageReceived;
  WORD imageRotation;
  WORD imageWritten;  // the image's operators are open in the stream
  WORD forced[6];  // pages per sheet, page order, orientation on sheet, poster/booklet, poster grid, duplex
  WORD pageColorValue;
  DWORD pageColorControl;
  DWORD forcedInDevmode;
  WORD saved[7];  // the six above and the colour mode
};

// The header and footer texts of escape 0x5007, in engine memory outside
// the device heap; freed at the end of each job.
struct HFTexts {
  WCHAR *userName;  // 64 units
  WCHAR *userHost;  // 32 units
  WCHAR *docName;   // 261 units
  WCHAR *date;      // 11 units
  WCHAR *time;      // 6 units
  BOOL set;
};

struct KmHeap;
struct PDEV;

// The parts other layers hang on the device. Each layer owns its own record
// and frees it; the entry only carries the pointers over at a reset.
struct PdevLayers {
  void *jobData;     // job data buffer (render/xl jobdata)
  void *fonts;       // device-font tables
  void *graphics;    // graphics state (paths, brushes)
  void *image;       // merged-image state
  void *fax;         // fax destinations
  void *pipeline;    // page pipeline's own state
  void *textDownload;  // soft-font download cache (render/ttdl)
};

struct PDEV {
  DWORD signature;
  BYTE devmode[VRD_FULL_SIZE];  // the internal VRDDEVMODE, full form
  BYTE *printerData;            // DDM_PRINTERDATA_SIZE bytes from the heap
  KmHeap *heap;
  HANDLE printer;
  LONG logicalDpi;
  DWORD copies;
  HDEV hdev;
  HSURF surface;
  HPALETTE palette;
  DWORD flags;
  KmForm curForm;
  KmForm outForm;
  DDDFILE *dddMain;  // from the heap
  DDDFILE *dddLinked;
  FINFO model;       // the two above as a handle for the data core
  DWORD caps[2];     // the model's capability words
  DWORD stampMode;   // last value of escape 0x5003
  void *ttSubst;     // TrueType substitution table (engine memory)
  jobInfo ji;     // job-information block
  layoutInfo li;  // layout block
  pageCtrl pc;    // page-control block; pc.state holds the job state flags
  HFTexts hf;
  DWORD isFax;
  DWORD startDocFlag;
  PEscState pesc;
  DWORD obCapacity;
  DWORD obPos;
  DWORD obCount;
  BYTE obData[PDEV_OUTBUF_SIZE];
  BYTE *csdx;  // copy of escape 0x502C, 2112 bytes
  BYTE *swbData;
  DWORD swbSize;
  BYTE *swbJcid;
  DWORD swbJcidSize;
  WORD appMargin[5];  // from behind the DEVMODE at enable; paper number first
  BOOL hasAppMargin;
  PdevLayers layers;
  XlOutput out;  // the PCL XL writers' context over the output buffer
  CtlJob ctl;    // the page pipeline's view of this device; points into it
  DWORD signatureEnd;
};

inline BOOL pdev_IsValid(const PDEV *p) {
  return p && p->signature == PDEV_SIGNATURE && p->signatureEnd == PDEV_SIGNATURE;
}

inline DWORD pdev_JobFlags(const PDEV *p) { return p->pc.state; }
