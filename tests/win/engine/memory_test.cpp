// Engine memory and semaphores.
#include <atomic>
#include <thread>

#include "engtest.h"

namespace {

// Drives the engine's pool and user allocators and its semaphores through their public calls, with
// Host hooks exposing block records, the live count and the debug trace. A refused call shows up
// as a traced line rather than as a crash or a return value. The sinks are lambdas without
// captures, so what they fill has to be static and is cleared at the start of the test.
TEST(EngMemory, ZeroFlagTagAndSize) {
  size_t live = HostEngLiveBlocks();
  BYTE *p = static_cast<BYTE *>(EngAllocMem(FL_ZERO_MEMORY, 100, 0x6D737052));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  SIZE_T size = 0;
  ULONG tag = 0;
  ASSERT_TRUE(HostEngBlockInfo(p, &size, &tag));
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(tag, 0x6D737052u);
  EXPECT_EQ(HostEngLiveBlocks(), live + 1);
  EngFreeMem(p);
  EXPECT_EQ(HostEngLiveBlocks(), live);
  EXPECT_FALSE(HostEngBlockInfo(p, nullptr, nullptr));
}

TEST(EngMemory, ForeignAndTwiceFreedBlocksAreRefused) {
  static std::vector<std::string> lines;
  lines.clear();
  HostEngSetDebugSink([](const char *l) { lines.push_back(l); });
  int onStack = 0;
  EngFreeMem(&onStack);
  void *p = EngAllocMem(0, 8, 1);
  EngFreeMem(p);
  EngFreeMem(p);
  // A pool block is not a user block, nor the other way round.
  void *u = EngAllocUserMem(16, 2);
  EngFreeMem(u);
  EXPECT_TRUE(HostEngBlockInfo(u, nullptr, nullptr));
  EngFreeUserMem(u);
  EngFreeMem(nullptr);
  HostEngSetDebugSink(nullptr);
  // One line each for the stack address, the second free of p and the pool free of u. The matching
  // frees and the null free add none.
  EXPECT_EQ(lines.size(), 3u);
}

TEST(EngMemory, UserMemoryIsZeroAndHugeRequestsFail) {
  BYTE *u = static_cast<BYTE *>(EngAllocUserMem(64, 3));
  ASSERT_NE(u, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(u[i], 0);
  EngFreeUserMem(u);
  SetLastError(0);
  // The cast comes before the shift because shifting a plain int by 40 is undefined.
  EXPECT_EQ(EngAllocUserMem(SIZE_T(1) << 40, 3), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(EngSemaphore, RecursiveForItsOwnerExclusiveForOthers) {
  HSEMAPHORE s = EngCreateSemaphore();
  ASSERT_NE(s, nullptr);
  EngAcquireSemaphore(s);
  EngAcquireSemaphore(s);
  EXPECT_TRUE(EngIsSemaphoreOwnedByCurrentThread(s));
  std::atomic<bool> got{false};
  std::thread t([&] {
    EXPECT_FALSE(EngIsSemaphoreOwnedByCurrentThread(s));
    EngAcquireSemaphore(s);
    got = true;
    EngReleaseSemaphore(s);
  });
  EngReleaseSemaphore(s);
  // Gives the thread time to slip in if one release were wrongly enough. A slow thread cannot make
  // this fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got) << "still held once";
  EngReleaseSemaphore(s);
  t.join();
  EXPECT_TRUE(got);
  EXPECT_FALSE(EngIsSemaphoreOwned(s));
  EngDeleteSemaphore(s);
}

TEST(EngSemaphore, BadHandlesAndForeignReleasesDoNothing) {
  static int traces;
  traces = 0;
  HostEngSetDebugSink([](const char *) { ++traces; });
  HSEMAPHORE s = EngCreateSemaphore();
  EngReleaseSemaphore(s);  // not held
  int junk = 0;
  EngAcquireSemaphore(reinterpret_cast<HSEMAPHORE>(&junk));
  EngDeleteSemaphore(s);
  EngAcquireSemaphore(s);  // deleted
  EXPECT_FALSE(EngIsSemaphoreOwned(s));
  HostEngSetDebugSink(nullptr);
  // The release without a hold, the acquires of junk and of the deleted handle, and the ownership
  // query on the deleted handle trace one line each.
  EXPECT_EQ(traces, 4);
}

}  // namespace
