// The output context that every PCL XL writer writes through, and its sinks.
//
// A writer hands whole elements (a tag with its value bytes) to the sink; the
// sink takes all of them or fails. The renderer's sink is its buffered output
// (which, once it has failed, refuses everything for the rest of the job);
// the spool side's is its output call, which reports how many bytes it took.
#pragma once

#include <win/windef.h>

#include <vector>

struct XlStateCache;

// Which build a writer runs in; the two differ in a few documented details
// (the rotation of a mirrored quarter-turn page matrix).
enum XlSide : BYTE { XL_SIDE_RENDERER = 0, XL_SIDE_SPOOL = 1 };

// Takes all count bytes (TRUE) or refuses them (FALSE).
typedef BOOL (*XlWriteFn)(void* sink, const BYTE* data, DWORD count);

struct XlOutput {
  XlWriteFn write;
  void* sink;
  XlSide side;
  // The operator state cache; none on the spool side, where every cached
  // writer then always writes.
  XlStateCache* cache;
};

// The renderer's buffered output: non-zero when the bytes were taken.
typedef BOOL (*XlBufferWriteFn)(void* device, const BYTE* data, DWORD count);
// The spool side's output call: the number of bytes taken, or -1.
typedef LONG (*XlPutDataFn)(void* job, const BYTE* data, DWORD count);

// Adapters that turn each side's own output call into a sink. The PutData
// adapter keeps the call in a small record that must outlive the context.
struct XlPutDataSink {
  XlPutDataFn putData;
  void* job;
};

void xl_output_initBuffered(XlOutput* out, XlBufferWriteFn write, void* device, XlStateCache* cache);
void xl_output_initPutData(XlOutput* out, XlPutDataSink* sink, XlPutDataFn putData, void* job);

// A memory sink: collects the bytes; with a limit it refuses the first write
// that would pass it and every write after that, as the renderer's output
// does after a short write to the spooler.
struct XlMemorySink {
  std::vector<BYTE> bytes;
  size_t limit = static_cast<size_t>(-1);
  bool failed = false;
  DWORD writesAfterFailure = 0;
};

void xl_output_initMemory(XlOutput* out, XlMemorySink* sink, XlSide side, XlStateCache* cache);

// Sends count bytes to the context's sink: 0 when taken, -1 otherwise.
int xl_write(XlOutput* out, const BYTE* data, DWORD count);
