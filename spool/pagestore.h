// The spool side's job data record and its page store.
//
// Page store state machine (storing word, page-control offset 4):
//   0 idle --132--> 0x8000 set up --133--> 0x8001|capture storing a page
//   --134--> 0x8000 --135--> 0
// Cursor: idle -> writing (page start) -> idle (page stop);
//         idle -> reading (replay) -> idle at the page's end.
// Invariants:
//   1. mode is JOBDATA_PAGESTORE exactly while a page is stored.
//   2. tmp.size is the end of the file's data; every page's index item lies
//      inside it.
//   3. Each command block's distance field leads to the next block header of
//      the same page, or is 0 for its last block.
//
// Page-store file: each page's PCL XL bytes interleaved with command blocks
//   block header, 8 bytes: +0 u16 type, +2 u16 parameter length,
//                          +4 u32 distance to the next header (0 = last)
//   type 0 start of page (52 bytes, StoredStartPage), 1 show page,
//   2 end of page, 3 page transform (24 bytes: six float32)
#pragma once

#include <win/windows.h>

#include "render/xl/jobdata.h"
#include "render/xl/varray.h"

struct TempFile {
  HINSTANCE resource;
  HANDLE file;  // INVALID_HANDLE_VALUE while closed
  WCHAR name[MAX_PATH];
  DWORD size;
  DWORD position;
  DWORD access;
};

enum : WORD { CMDBLOCK_IDLE = 0, CMDBLOCK_READING = 1, CMDBLOCK_WRITING = 2 };

struct CmdBlock {
  WORD state;
  LONG first;       // offset of the page's first block, -1 none
  LONG last;        // offset of the last block written
  LONG nextHeader;  // reading: the next block header, -1 none
  DWORD end;        // end of the page's data
  DWORD position;
};

enum : WORD {
  CMDBLOCK_STARTPAGE = 0,
  CMDBLOCK_SHOWPAGE = 1,
  CMDBLOCK_ENDPAGE = 2,
  CMDBLOCK_TRANSFORM = 3,
};

#pragma pack(push, 1)
struct CmdBlockHeader {
  WORD type;
  WORD length;
  DWORD distance;
};
// Start-of-page parameters as stored.
struct StoredStartPage {
  BYTE colorArg;
  BYTE binArg;
  BYTE paperArg;
  BYTE zero0;
  FLOAT width;
  FLOAT height;
  BYTE outputPaper[32];
  WORD inputTray;
  WORD zero1;
  DWORD chargeKind;
};
struct PageIndexItem {
  DWORD start;
  DWORD end;
  LONG firstBlock;
};
#pragma pack(pop)
static_assert(sizeof(CmdBlockHeader) == 8);
static_assert(sizeof(StoredStartPage) == 52);
static_assert(offsetof(StoredStartPage, outputPaper) == 12 && offsetof(StoredStartPage, inputTray) == 44 &&
              offsetof(StoredStartPage, chargeKind) == 48);
static_assert(sizeof(PageIndexItem) == 12);

// Page-information item: 36 zero bytes, the few-colour record, the page
// colour mode, both as at the page's end.
inline constexpr DWORD PAGEINFO_SIZE = 116;
inline constexpr DWORD PAGEINFO_FEWCOLOR = 36;
inline constexpr DWORD PAGEINFO_COLORMODE = 112;

// The job data record with the page store; the spool side writes through
// its own calls, so the record's io stays null.
struct SpoolJobData : JobData {
  TempFile tmp;
  HINSTANCE resource;
  VariableArray pageIndex;
  CmdBlock cursor;
  WORD storeStep;  // the store's growth step, as record 132 gave it
};

// Temporary file of the page store.
void tempFile_init(TempFile* t, BOOL purge, HINSTANCE resource);
int tempFile_open(TempFile* t);
// Closes and deletes the file, if there is one, and empties the store.
int tempFile_closeAndDelete(TempFile* t);
// Empties the open file, keeping it, its name and its registry entry; -1
// when it is not open, access was stopped or it cannot be cut.
int tempFile_empty(TempFile* t);
int tempFile_write(TempFile* t, const void* data, DWORD count);
int tempFile_read(TempFile* t, void* data, DWORD count);
int tempFile_seekSet(TempFile* t, DWORD offset);
int tempFile_seekLast(TempFile* t);
int tempFile_status(const TempFile* t);
DWORD tempFile_getWritten(const TempFile* t);
void tempFile_stop_access(TempFile* t);
// What a failed write does: TRUE retries, FALSE gives up. The default gives
// up (a spooler has no one to ask); tests put their own in.
typedef BOOL (*TempFileRetryFn)(const TempFile* t);
// Who decides to retry a failed write: the warning box when none is set.
void tempFile_setRetry(TempFileRetryFn fn);
// The warning box of a failed write (OK retries, Cancel stops); the button pressed.
int tempFile_writeErrorMessageBox(const TempFile* t);
