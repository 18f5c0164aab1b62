// Pages kept on the spool side after they are drawn and printed later:
// store-all (reverse order, collation by the driver), automatic colour (the
// page's colour mode is known only once it is drawn), form registration and
// the end of a job whose pages wait in the store.
//
// Storing word (pc->storingState): 0 idle, 0x8000 set up, 0x8001 | capture
// bits while a page is stored. Store-all and form registration keep one
// store for the whole job; automatic colour without store-all sets one up,
// replays and disposes it for every page. Stored slots are physical page
// numbers and follow one another.
//
// Every function returns 0 or -1; the results of its steps are or-ed and
// later steps still run, so that the records stay paired.
#pragma once

#include "render/ctl/ctljob.h"

// Replay flags of record 136: which parts of the page framing the spool side
// writes anew around the stored page.
inline constexpr DWORD STORE_REPLAY_AS_STORED = 1;
inline constexpr DWORD STORE_REPLAY_START = 9;   // start of page and transform
inline constexpr DWORD STORE_REPLAY_FINISH = 14; // transform, show and end of page
inline constexpr DWORD STORE_REPLAY_ALONE = 15;
// Other-slot values: none (the page's own colour), none beside a booklet page.
inline constexpr SHORT STORE_NO_PARTNER = -1;
inline constexpr SHORT STORE_NO_PAGE = -100;
// Input bin of a replay that keeps the stored one.
inline constexpr WORD STORE_KEEP_BIN = 0xFFFF;
// Growth steps of the stored-page table: a store for the job, or one page.
inline constexpr WORD STORE_BLOCK_JOB = 80;
inline constexpr WORD STORE_BLOCK_PAGE = 1;

// The slot of the physical page being drawn.
inline WORD store_currentSlot(const CtlJob* job) { return job->pc->physicalPages; }
inline bool store_isSetUp(const CtlJob* job) { return job->pc->storingState == XLIC_STORING_READY; }
inline bool store_isStoring(const CtlJob* job) {
  return (job->pc->storingState & XLIC_STORING_PAGE) == XLIC_STORING_PAGE;
}

// The layout block with the slot's stored paper put back.
int store_storedLayout(CtlJob* job, WORD slot, layoutInfo* layout);
// The slot holds a skipped duplex back side.
bool store_isWhiteSide(CtlJob* job, WORD slot);
// The graphics layer's state reset; nothing without a graphics layer.
int store_resetGraphics(CtlJob* job);

// Record 133 for the current slot with the job's colour and few-colour
// values, and the slot's paper kept for its replay.
int store_startSlot(CtlJob* job, DWORD captureBits);

int storeAllPage_start(CtlJob* job);
int storeAllPage_startPage(CtlJob* job);
int storeAllPage_endPage(CtlJob* job);
int storeAllPage_finish(CtlJob* job);
int outputStoredPage_allPage(CtlJob* job);

int autoColor_start(CtlJob* job);
int autoColor_endPage(CtlJob* job);

int formRegister_finish(CtlJob* job);
int outputStoredPage_forFormRegister(CtlJob* job);

// Record 135 when the store is set up; nothing otherwise.
int pageStoring_dispose(CtlJob* job);

// The end of a job whose pages wait in the store: form registration, fax
// repeat send, or the (delayed) header, the stored pages and the footer.
// The store itself is disposed by the caller.
int storeAll_endJob(CtlJob* job);
