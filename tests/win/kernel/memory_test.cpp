/*
 * Checks the Heap, Global and Local memory calls: sizes, zero filling, reallocation, lock counts,
 * and the errors for handles and blocks that do not belong. Blocks are filled with a known byte
 * before they are resized, so kept and newly zeroed parts can be told apart. After a refused call
 * the tests look at the block again, since a refusal must leave it as it was.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "win/windows.h"

namespace {

bool AllZero(const void *p, size_t n) {
  auto *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(HeapTest, MaximumSizeIsEnforced) {
  HANDLE h = HeapCreate(0, 0, 4096);
  ASSERT_NE(h, nullptr);
  void *a = HeapAlloc(h, 0, 3000);
  ASSERT_NE(a, nullptr);
  SetLastError(0);
  // 3000 bytes are taken, so 2000 more would make 5000, past the maximum of 4096.
  EXPECT_EQ(HeapAlloc(h, 0, 2000), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(HeapReAlloc(h, 0, a, 5000), nullptr) << "growing past the maximum";
  EXPECT_EQ(HeapSize(h, 0, a), 3000u) << "a failed reallocation keeps the block";
  // Freeing makes room again.
  ASSERT_TRUE(HeapFree(h, 0, a));
  // 4000 bytes fit under 4096 only because the 3000 were given back. The block is left for
  // HeapDestroy to release.
  void *b = HeapAlloc(h, 0, 4000);
  EXPECT_NE(b, nullptr);
  EXPECT_TRUE(HeapDestroy(h));

  // Without a maximum a heap grows.
  HANDLE g = HeapCreate(0, 0, 0);
  EXPECT_NE(HeapAlloc(g, 0, 1 << 20), nullptr);
  EXPECT_TRUE(HeapDestroy(g)) << "frees its blocks (LeakSanitizer checks)";
}

TEST(HeapTest, ZeroFillAndReAlloc) {
  HANDLE h = GetProcessHeap();
  auto *p = static_cast<unsigned char *>(HeapAlloc(h, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 100));
  EXPECT_EQ(HeapSize(h, 0, p), 100u);
  // A non-zero fill, so the old 100 bytes differ from the 9900 that the reallocation must zero.
  memset(p, 0xAB, 100);
  p = static_cast<unsigned char *>(HeapReAlloc(h, HEAP_ZERO_MEMORY, p, 10000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[99], 0xAB) << "contents kept";
  EXPECT_TRUE(AllZero(p + 100, 9900)) << "the new part zeroed";
  // Shrinking in place has to return the same pointer. The growth to 1 MiB that follows cannot
  // stay in place, so it fails and the size remains 50.
  void *same = HeapReAlloc(h, HEAP_REALLOC_IN_PLACE_ONLY, p, 50);
  EXPECT_EQ(same, p);
  EXPECT_EQ(HeapReAlloc(h, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 20), nullptr);
  EXPECT_EQ(HeapSize(h, 0, p), 50u);
  void *z = HeapAlloc(h, 0, 0);
  EXPECT_NE(z, nullptr) << "zero bytes still give a block";
  EXPECT_TRUE(HeapFree(h, 0, z));
  EXPECT_TRUE(HeapFree(h, 0, p));
  // Freeing null on a valid heap counts as success.
  EXPECT_TRUE(HeapFree(h, 0, nullptr));
}

TEST(HeapTest, ForeignBlocksAndHandlesAreRefused) {
  HANDLE a = HeapCreate(0, 0, 0);
  HANDLE b = HeapCreate(0, 0, 0);
  void *pa = HeapAlloc(a, 0, 16);
  int local = 0;
  struct Case {
    BOOL ok;
    DWORD error;
  };
  SetLastError(0);
  EXPECT_FALSE(HeapFree(b, 0, pa)) << "a block of another heap";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(HeapSize(b, 0, pa), SIZE_T(-1));
  EXPECT_EQ(HeapReAlloc(b, 0, pa, 32), nullptr);
  EXPECT_FALSE(HeapFree(a, 0, &local)) << "not a heap block at all";
  // Succeeds only because the refused calls on the other heap left the block alone.
  ASSERT_TRUE(HeapFree(a, 0, pa));
  SetLastError(0);
  EXPECT_FALSE(HeapFree(a, 0, pa)) << "freed twice";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // A destroyed heap, a stack address and the process heap's destruction.
  ASSERT_TRUE(HeapDestroy(b));
  // Three kinds of bad handle: one that was valid until just now, a pointer to something that is
  // no heap, and null.
  HANDLE bad[] = {b, &local, nullptr};
  for (HANDLE h : bad) {
    SetLastError(0);
    EXPECT_EQ(HeapAlloc(h, 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The heap handle is checked even when the block is null, which a valid heap would accept.
    EXPECT_FALSE(HeapFree(h, 0, nullptr));
    EXPECT_FALSE(HeapDestroy(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  // The process heap cannot be destroyed, though its handle is valid for every other heap call.
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
  EXPECT_TRUE(HeapDestroy(a));
}

TEST(GlobalTest, BlocksAreZeroFilledAndLocksCounted) {
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 64);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(AllZero(f, 64)) << "zero-filled even without GMEM_ZEROINIT";
  // For a fixed block the handle is the address itself, which is why f could be read directly
  // above.
  EXPECT_EQ(GlobalLock(f), f);
  EXPECT_EQ(GlobalFlags(f), 0u) << "fixed blocks have no lock count";
  EXPECT_EQ(GlobalSize(f), 64u);
  EXPECT_EQ(GlobalHandle(f), f);

  HGLOBAL m = GlobalAlloc(GHND, 32);
  void *p = GlobalLock(m);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlobalLock(m), p);
  // Two locks make a count of 2. The first unlock leaves 1 and returns true, the second reaches 0
  // and returns false with NO_ERROR, and the third returns false with ERROR_NOT_LOCKED. So a false
  // result means nothing until the last error is read.
  EXPECT_EQ(GlobalFlags(m) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(m)) << "still locked once";
  // A value other than NO_ERROR, so the next check proves that the call itself cleared it.
  SetLastError(0xBEEF);
  EXPECT_FALSE(GlobalUnlock(m));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR)) << "unlocked now";
  EXPECT_FALSE(GlobalUnlock(m));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));

  // Growing keeps contents and zeroes the rest; shrinking keeps the handle.
  memset(p, 0x5A, 32);
  HGLOBAL m2 = GlobalReAlloc(m, 4096, GMEM_MOVEABLE);
  ASSERT_NE(m2, nullptr);
  auto *q = static_cast<unsigned char *>(GlobalLock(m2));
  EXPECT_EQ(q[31], 0x5A);
  EXPECT_TRUE(AllZero(q + 32, 4096 - 32));
  GlobalUnlock(m2);
  // Shrinking works without GMEM_MOVEABLE and must give back the same handle.
  EXPECT_EQ(GlobalReAlloc(m2, 16, 0), m2);
  EXPECT_EQ(GlobalSize(m2), 16u);

  EXPECT_EQ(GlobalFree(m2), nullptr);
  EXPECT_EQ(GlobalFree(f), nullptr);
  // A freed handle is known as such.
  SetLastError(0);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(f), f);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalSize(f), 0u);
  EXPECT_EQ(GlobalFlags(f), UINT(GMEM_INVALID_HANDLE));
  EXPECT_EQ(GlobalLock(f), nullptr);
  EXPECT_EQ(GlobalHandle(f), nullptr);

  // LPTR gives a fixed, zero-filled block, so the handle can be read as a pointer without a lock.
  HLOCAL l = LocalAlloc(LPTR, 8);
  EXPECT_TRUE(AllZero(l, 8));
  EXPECT_EQ(LocalFree(l), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(GlobalTest, LockedFixedBlockDoesNotMove) {
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 16);
  SetLastError(0);
  // Growing from 16 bytes to 1 MiB would need another place; with no flag to permit that, the call
  // fails and the block keeps its size.
  EXPECT_EQ(GlobalReAlloc(f, 1 << 20, 0), nullptr) << "a fixed block may not move unless allowed";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalSize(f), 16u);
  // With GMEM_MOVEABLE the address may change, so from here on only the returned handle is used.
  HGLOBAL moved = GlobalReAlloc(f, 1 << 20, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(GlobalSize(moved), SIZE_T(1) << 20);
  GlobalFree(moved);
}

}  // namespace
