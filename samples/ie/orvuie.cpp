// The sample printer's image-enhancement engine (ORVUIE.DLL): a levels
// stretch of photographs. The spool side hands it the pieces of one image
// (24-bit pixels, blue-green-red, rows packed), first to look at, then to
// convert; every piece of an image gets the same mapping, so bands drawn
// one after the other do not show seams.
//
// The mapping: one histogram of every colour byte of the image (the three
// channels together, so the stretch keeps the colours' balance). The
// darkest and the lightest bytes are clipped - 0.5 % at either end in mode
// 1 ("Standard"), 2 % in mode 2 ("Strong") - and what lies between is
// spread over 0..255 alike in the three channels. A nearly flat image (a
// span under 64 levels) is spread over 64 levels at most, so a plain
// colour is not pushed to black or white. Other modes are declined.
//
// Calls and results (0 is success; the spool side tests the low 16 bits):
//   QIE_LoadQIE32(data file)            an instance, 0 when none can be made
//   QIE_CreateParam_Begin32(i, mode)    starts an image
//   QIE_CreateParam32(i, px, w, rows)   looks at one piece
//   QIE_CreateParam_End32(i)            works out the mapping
//   QIE_ColorConvert32(i, src, dst, w, rows)  converts one piece (dst may be src)
//   QIE_DeleteParam32(i)                forgets the image
//   QIE_FreeQIE32(i)                    ends the instance
// Errors: 1 no such instance, 2 a null pointer or a size out of range
// (0, over 65,535, or over 2 GiB of pixels), 3 a call out of order, 4 a
// mode the engine does not offer. The engine has no data of its own: the
// data file the model names is not read.
#include <stdint.h>
#include <string.h>

#include <map>
#include <memory>
#include <mutex>

#include "win/windows.h"

namespace {

enum : WORD { kOk = 0, kNoInstance = 1, kBadArgument = 2, kOutOfOrder = 3, kNoSuchMode = 4 };

constexpr uint64_t kMaxSide = 0xFFFF;
constexpr uint64_t kMaxBytes = 0x7FFFFFFF;
constexpr int kMinSpan = 64;

struct Engine {
  enum State { Idle, Collecting, Ready } state = Idle;
  BYTE mode = 0;
  uint64_t histogram[256] = {};
  uint64_t total = 0;
  BYTE map[256] = {};
};

std::mutex g_lock;
std::map<DWORD, std::unique_ptr<Engine>> g_engines;
DWORD g_next = 1;

// An instance belongs to one job, whose one thread calls it: only the table
// is shared.
Engine *Find(DWORD instance) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_engines.find(instance);
  return it == g_engines.end() ? nullptr : it->second.get();
}

// Bytes of a piece of w x rows pixels; 0 when the size is out of range.
uint64_t PieceBytes(DWORD width, DWORD rows) {
  if (!width || !rows || width > kMaxSide || rows > kMaxSide) return 0;
  uint64_t n = uint64_t(width) * rows * 3;
  return n > kMaxBytes ? 0 : n;
}

// Parts per thousand clipped at either end, by mode.
unsigned ClipOf(BYTE mode) { return mode == 1 ? 5 : mode == 2 ? 20 : 0; }

void MakeMap(Engine *e) {
  const uint64_t clip = e->total * ClipOf(e->mode) / 1000;
  int lo = 0, hi = 255;
  for (uint64_t seen = 0; lo < 255 && (seen += e->histogram[lo]) <= clip;) ++lo;
  for (uint64_t seen = 0; hi > 0 && (seen += e->histogram[hi]) <= clip;) --hi;
  if (hi < lo) hi = lo;
  if (hi - lo < kMinSpan) {
    int mid = (lo + hi) / 2;
    lo = mid - kMinSpan / 2;
    if (lo < 0) lo = 0;
    if (lo > 255 - kMinSpan) lo = 255 - kMinSpan;
    hi = lo + kMinSpan;
  }
  for (int v = 0; v < 256; ++v) {
    int out = v <= lo ? 0 : v >= hi ? 255 : ((v - lo) * 255 + (hi - lo) / 2) / (hi - lo);
    e->map[v] = BYTE(out);
  }
}

}  // namespace

extern "C" {

DRVEXPORT DWORD WINAPI QIE_LoadQIE32(LPCWSTR dataPath) {
  if (!dataPath) return 0;
  std::lock_guard<std::mutex> l(g_lock);
  auto e = std::make_unique<Engine>();
  DWORD id = g_next++;
  if (!id || g_engines.count(id)) return 0;  // the numbers ran round
  g_engines[id] = std::move(e);
  return id;
}

DRVEXPORT void WINAPI QIE_FreeQIE32(DWORD instance) {
  std::lock_guard<std::mutex> l(g_lock);
  g_engines.erase(instance);
}

DRVEXPORT WORD WINAPI QIE_CreateParam_Begin32(DWORD instance, BYTE mode) {
  Engine *e = Find(instance);
  if (!e) return kNoInstance;
  if (!ClipOf(mode)) return kNoSuchMode;
  *e = Engine{};
  e->mode = mode;
  e->state = Engine::Collecting;
  return kOk;
}

DRVEXPORT WORD WINAPI QIE_CreateParam32(DWORD instance, const BYTE *pixels, DWORD width, DWORD rows) {
  Engine *e = Find(instance);
  if (!e) return kNoInstance;
  const uint64_t n = PieceBytes(width, rows);
  if (!pixels || !n) return kBadArgument;
  if (e->state != Engine::Collecting) return kOutOfOrder;
  for (uint64_t i = 0; i < n; ++i) ++e->histogram[pixels[i]];
  e->total += n;
  return kOk;
}

DRVEXPORT WORD WINAPI QIE_CreateParam_End32(DWORD instance) {
  Engine *e = Find(instance);
  if (!e) return kNoInstance;
  if (e->state != Engine::Collecting || !e->total) return kOutOfOrder;
  MakeMap(e);
  e->state = Engine::Ready;
  return kOk;
}

DRVEXPORT WORD WINAPI QIE_ColorConvert32(DWORD instance, const BYTE *src, BYTE *dst, DWORD width, DWORD rows) {
  Engine *e = Find(instance);
  if (!e) return kNoInstance;
  const uint64_t n = PieceBytes(width, rows);
  if (!src || !dst || !n) return kBadArgument;
  if (e->state != Engine::Ready) return kOutOfOrder;
  for (uint64_t i = 0; i < n; ++i) dst[i] = e->map[src[i]];
  return kOk;
}

DRVEXPORT void WINAPI QIE_DeleteParam32(DWORD instance) {
  if (Engine *e = Find(instance)) *e = Engine{};
}

}  // extern "C"
