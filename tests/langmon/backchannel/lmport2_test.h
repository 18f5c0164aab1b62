// A port context made by hand over a scripted lower port: reads hand out
// the chunks queued in `replies`, device-ID queries answer `deviceId`,
// writes are kept in `written`.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "langmon/backchannel/lmback.h"
#include "tests/langmon/lmtest.h"
#include "tests/support/clockpump.h"
#include "tests/support/hosttest.h"
#include "win/host.h"

namespace lm2test {

struct Lower {
  std::deque<std::string> replies;
  std::string deviceId;  // the text; its two length bytes are added
  std::string written;
  std::string answer;  // what the printer answers to the next write
  int refuseWrites = 0;  // the next writes fail with ERROR_TIMEOUT
  int reads = 0;
  bool failReads = false;  // every read fails with error 31 and no bytes
  std::mutex lock;
  std::vector<ULONGLONG> queries;  // test-clock times of the device-ID queries
  size_t Queries() {
    std::lock_guard<std::mutex> g(lock);
    return queries.size();
  }
};
inline Lower *g_lower = nullptr;

inline BOOL WINAPI LowerRead(HANDLE, LPBYTE buf, DWORD size, LPDWORD got) {
  ++g_lower->reads;
  *got = 0;
  if (g_lower->failReads) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // The polling thread reads while a test queues replies.
  std::lock_guard<std::mutex> g(g_lower->lock);
  if (g_lower->replies.empty()) return TRUE;
  std::string &r = g_lower->replies.front();
  DWORD n = DWORD(std::min<size_t>(size, r.size()));
  memcpy(buf, r.data(), n);
  r.erase(0, n);
  if (r.empty()) g_lower->replies.pop_front();
  *got = n;
  return TRUE;
}
inline BOOL WINAPI LowerWrite(HANDLE, LPBYTE buf, DWORD size, LPDWORD done) {
  *done = 0;
  if (g_lower->refuseWrites > 0) {
    --g_lower->refuseWrites;
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  g_lower->written.append(reinterpret_cast<char *>(buf), size);
  std::lock_guard<std::mutex> g(g_lower->lock);
  if (!g_lower->answer.empty()) g_lower->replies.push_back(std::move(g_lower->answer));
  g_lower->answer.clear();
  *done = size;
  return TRUE;
}
inline BOOL WINAPI LowerStartDoc(HANDLE, LPWSTR, DWORD, DWORD, LPBYTE) { return TRUE; }
inline BOOL WINAPI LowerEndDoc(HANDLE) { return TRUE; }
inline BOOL WINAPI LowerData(HANDLE, DWORD control, LPWSTR, LPWSTR, DWORD, LPWSTR out, DWORD outSize, LPDWORD got) {
  *got = 0;
  if (control != IOCTL_PAR_QUERY_DEVICE_ID) return FALSE;
  {
    std::lock_guard<std::mutex> g(g_lower->lock);
    g_lower->queries.push_back(HostClockNowMs());
  }
  if (g_lower->deviceId.empty()) return FALSE;
  std::string id = g_lower->deviceId;
  size_t n = id.size() + 2;
  std::string all = std::string(1, char(n >> 8)) + char(n & 0xFF) + id;
  DWORD c = DWORD(std::min<size_t>(outSize, all.size()));
  memcpy(out, all.data(), c);
  *got = c;
  return TRUE;
}

using ClockPump = hosttest::ClockPump;

class PortTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    lmtest::AttachOnce();  // one private heap for every test of the program
    g_lower = &lower_;
    c_ = static_cast<LmPortContext *>(LmAlloc(sizeof(LmPortContext)));
    c_->tag = LM_CONTEXT_TAG;
    c_->portName = const_cast<LPWSTR>(u"USB001");
    c_->portKind = PK_OPEN | PK_LOCAL | PK_BIDI;
    c_->jobFlags = JF_MODEL;
    c_->modelClass = LM_SUPPORTED_CLASS;
    c_->statusTable = LmNewStatusTable();
    c_->oneByteTick = -1;
    InitializeCriticalSection(&c_->portLock);
    c_->portMutex = CreateMutexW(nullptr, FALSE, nullptr);
    c_->suspendDoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    c_->lowerMonitor.cbSize = sizeof(MONITOR2);
    c_->lowerMonitor.pfnReadPort = LowerRead;
    c_->lowerMonitor.pfnWritePort = LowerWrite;
    c_->lowerMonitor.pfnStartDocPort = LowerStartDoc;
    c_->lowerMonitor.pfnEndDocPort = LowerEndDoc;
    c_->lowerMonitor.pfnGetPrinterDataFromPort = LowerData;
  }
  void TearDown() override {
    LmBackRelease(c_);
    LmFreeNodes(c_);
    LmFreeSentJobs(c_);
    LmFreeStatusTable(c_->statusTable);
    CloseHandle(c_->portMutex);
    CloseHandle(c_->suspendDoneEvent);
    if (c_->pollStopEvent) CloseHandle(c_->pollStopEvent);
    DeleteCriticalSection(&c_->portLock);
    LmFree(c_->pendingOutput);
    LmFree(c_->printerName);
    LmFree(c_);
    g_lower = nullptr;
  }
  // The value's bytes as they stand (a variable-size value by its count).
  std::vector<BYTE> Bytes(const char *name) {
    StatusVariable *r = LmFindStatusVariable(name, c_->statusTable, c_, FALSE);
    if (!r || !r->value) return {};
    DWORD size = r->size;
    if (size == 0xFFFFFFFFu) {
      DWORD count;
      memcpy(&count, r->value, 4);
      size = 4 + count * r->elementSize;
    }
    return std::vector<BYTE>(r->value, r->value + size);
  }
  template <typename T>
  T Value(const char *name) {
    std::vector<BYTE> b = Bytes(name);
    T v{};
    if (!b.empty()) memcpy(&v, b.data(), std::min(sizeof v, b.size()));
    return v;
  }
  bool Has(const char *name) {
    StatusVariable *r = LmFindStatusVariable(name, c_->statusTable, c_, FALSE);
    return r && r->value;
  }

  Lower lower_;
  LmPortContext *c_ = nullptr;
};

}  // namespace lm2test
