/*
 * Checks typed reading of printer data, parsing of job account strings, and the guarded memory
 * blocks. PdValue gets its reader as a function, so FakeRead can serve values from the global
 * g_data in place of a spooler. Tests fill that map and then ask for values; one that is absent
 * takes a built-in default where there is one. A stored value too large for the buffer is a
 * failure and is not replaced by the default.
 */
#include "pdvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "memblock.h"

namespace kvps {
namespace {

// Printer data of one fake printer, read with the spooler's contract.
std::map<std::u16string, std::vector<BYTE>> g_data;

// Reports the needed size before comparing it with the buffer, so a caller that gets
// ERROR_MORE_DATA knows how much to provide. A name not in g_data leaves the outputs untouched.
DWORD FakeRead(HANDLE, LPCWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
  auto it = g_data.find(name);
  if (it == g_data.end()) return ERROR_FILE_NOT_FOUND;
  *type = REG_BINARY;
  *needed = DWORD(it->second.size());
  if (it->second.size() > size) return ERROR_MORE_DATA;
  std::memcpy(data, it->second.data(), it->second.size());
  return ERROR_SUCCESS;
}

std::vector<BYTE> Dword(uint32_t v) {
  std::vector<BYTE> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Copies each string with its NUL, then adds two zero bytes as the empty string that ends the
// list.
std::vector<BYTE> Utf16Strings(std::initializer_list<std::u16string> items) {
  std::vector<BYTE> b;
  for (const auto &s : items) {
    const BYTE *p = reinterpret_cast<const BYTE *>(s.c_str());
    b.insert(b.end(), p, p + 2 * (s.size() + 1));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

class PdValueTest : public ::testing::Test {
 protected:
  // g_data is global, so values stored by one test would otherwise answer the next.
  void SetUp() override { g_data.clear(); }
  PdValue pd{reinterpret_cast<HANDLE>(1), FakeRead};
};

TEST_F(PdValueTest, MissingValuesTakeTheirDefaults) {
  EXPECT_EQ(pd.GetSupportLevel(0), 0);  // no job-control header
  EXPECT_EQ(pd.GetSpecifyJobOwner(kPdPrinter), 7);
  EXPECT_EQ(pd.GetJobAccountMode(kPdPrinter), 1u);
  EXPECT_TRUE(pd.IsFunctionEnabled(2, 1, kPdPrinter));
  EXPECT_FALSE(pd.IsFunctionEnabled(2, 2, kPdPrinter));
  EXPECT_FALSE(pd.IsFunctionEnabled(2, 5, kPdPrinter));
  WCHAR owner[16];
  ASSERT_TRUE(pd.GetJobOwnerName(owner, sizeof owner));
  EXPECT_EQ(std::u16string(owner), u"UnknownUser");
  // "UnknownUser" with its NUL is 12 characters, or 24 bytes. It fits the 32-byte array, but not
  // the 20 bytes offered here.
  EXPECT_FALSE(pd.GetJobOwnerName(owner, 20));  // the default does not fit
  BYTE b[4];
  EXPECT_FALSE(pd.Get(u"OEMSupportJCL", b, sizeof b, kPdPrinter));  // no default at all
  // This value has a default, so the failure comes from the last argument, 7, which is no known
  // source.
  EXPECT_FALSE(pd.Get(u"OEMSpecifyJobOwner", b, sizeof b, 7));
}

TEST_F(PdValueTest, StoredValuesWinAndOversizeIsNotReplaced) {
  g_data[u"OEMSupportJCL"] = Dword(0x10002);
  g_data[u"OEMSpecifyJobOwner"] = Dword(3);
  g_data[u"OEMSupportCapability"] = std::vector<BYTE>(16, 0);
  // Byte 1 is the second lowest of a little-endian number, so setting it to 1 gives 0x100.
  g_data[u"OEMSupportCapability"][1] = 0x01;  // 0x100
  g_data[u"OEMJobOwnerName"] = std::vector<BYTE>(100, 'a');
  EXPECT_EQ(pd.GetSupportLevel(0), 2);  // low 16 bits
  EXPECT_EQ(pd.GetSpecifyJobOwner(kPdPrinter), 3);
  // kPdDefaults asks for the built-in value, so the stored 3 is passed over and 7 comes back.
  EXPECT_EQ(pd.GetSpecifyJobOwner(kPdDefaults), 7);
  EXPECT_TRUE(pd.HasCapability(0x100));
  EXPECT_FALSE(pd.HasCapability(0x2));
  BYTE owner[32];
  EXPECT_FALSE(pd.GetJobOwnerName(owner, sizeof owner));
}

// The value is a bit mask read as a signed number. 0x1 disables scope 0 alone, 0x2 none of the
// three, and a set top bit disables all three whatever the other bits say.
TEST_F(PdValueTest, DisabledFeatureScopes) {
  struct {
    bool stored;
    uint32_t value;
    bool scope0, scope1, scope2;
  } cases[] = {
      {false, 0, false, false, false},
      {true, 0x1, true, false, false},
      {true, 0x80000000u, true, true, true},  // negative: everything
      {true, 0x2, false, false, false},
  };
  for (const auto &c : cases) {
    g_data.clear();
    if (c.stored) g_data[u"OEMDisablePSFeatures"] = Dword(c.value);
    EXPECT_EQ(pd.IsPSFeatureDisabled(0), c.scope0) << std::hex << c.value;
    EXPECT_EQ(pd.IsPSFeatureDisabled(1), c.scope1) << std::hex << c.value;
    EXPECT_EQ(pd.IsPSFeatureDisabled(2), c.scope2) << std::hex << c.value;
  }
}

TEST_F(PdValueTest, JobAccountInfoParsesKnownKeysOnly) {
  // "Password" has no '=' and sets nothing. "AccountIdX" only begins like a known key, so keys
  // must match in full. The 40 nines are cut to 32 so that the field keeps room for its NUL.
  g_data[u"OEMJobAccountInfo"] =
      Utf16Strings({u"Flags=5", u"UserId=alice", u"Password", u"AccountIdX=1", u"AccountId=" + std::u16string(40, u'9'),
                    u"ChargePassword=pw"});
  JobAccountInfo info;
  pd.GetJobAccountInfo(&info, kPdDefaults);
  EXPECT_EQ(info.flags, 28u);
  EXPECT_EQ(info.userId[0], 0);
  pd.GetJobAccountInfo(&info, kPdPrinter);
  EXPECT_EQ(info.flags, 5u);
  EXPECT_EQ(std::u16string(info.userId), u"alice");
  EXPECT_EQ(std::u16string(info.accountId), std::u16string(32, u'9'));  // cut to the field
  EXPECT_EQ(std::u16string(info.chargePassword), u"pw");
  EXPECT_EQ(info.password[0], 0);
}

TEST(JobAccountInfo, UnterminatedDataStaysInBounds) {
  std::u16string s = u"UserId=bob";  // no NUL, no end string
  std::vector<BYTE> raw(reinterpret_cast<const BYTE *>(s.data()), reinterpret_cast<const BYTE *>(s.data()) + 2 * s.size());
  JobAccountInfo info;
  JobAccountInfoDefaults(&info);
  JobAccountInfoApply(&info, raw.data(), raw.size());
  // Text that runs to the end of the data without a NUL is not taken, not even in part, so userId
  // stays empty.
  EXPECT_EQ(info.userId[0], 0);
  JobAccountInfoApply(&info, raw.data(), 3);  // odd byte count
  EXPECT_EQ(info.userId[0], 0);
}

TEST(MemBlock, RefusesForeignAndFreedBlocks) {
  void *p = MemBlockAlloc(10, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemBlockSize(p), 10u);
  EXPECT_EQ(static_cast<BYTE *>(p)[9], 0);
  // The block may move when it grows, so from here on only q is used and freed.
  void *q = MemBlockRealloc(p, 100, true);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(MemBlockSize(q), 100u);
  BYTE local[64] = {0};
  // The pointer is set 16 bytes into the array so that memory just before it, where a block header
  // would be looked for, still belongs to the array.
  EXPECT_FALSE(MemBlockFree(local + 16));
  EXPECT_EQ(MemBlockRealloc(local + 16, 8, false), nullptr);
  EXPECT_TRUE(MemBlockFree(q));
}

}  // namespace
}  // namespace kvps
