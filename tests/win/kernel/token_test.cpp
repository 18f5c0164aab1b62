/*
 * Checks how the process token, SIDs and user and computer names follow the identity set through
 * the host's setters. A test sets a user, opens a token and reads it with GetInfo, which also
 * exercises the usual query for the buffer size. The results are compared with SIDs built by Sid
 * and with CheckTokenMembership, so the token's contents and the membership answer must agree. The
 * chosen identity is shared state, which the fixture resets after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "win/host.h"
#include "win/windows.h"

namespace {

class TokenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    HostSetRunAsSystem(FALSE);
    HostSetUser(u"user", FALSE);
    HostSetComputerName(nullptr);
  }
};

PSID Sid(BYTE authority, std::vector<DWORD> subs) {
  SID_IDENTIFIER_AUTHORITY a = {{0, 0, 0, 0, 0, authority}};
  // Taken before the resize, which pads the list with zeros because the API takes eight
  // sub-authorities whatever the count. For {32, 544} the count stays 2.
  BYTE count = BYTE(subs.size());
  subs.resize(8, 0);
  PSID s = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&a, count, subs[0], subs[1], subs[2], subs[3], subs[4],
                                       subs[5], subs[6], subs[7], &s));
  return s;
}

// Asks for the size, tries one byte less, then the exact size. The short call must fail yet still
// report the full size. The returned buffer owns whatever SIDs its structures point to.
std::vector<unsigned char> GetInfo(HANDLE tok, TOKEN_INFORMATION_CLASS cls) {
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetTokenInformation(tok, cls, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  std::vector<unsigned char> buf(needed);
  DWORD got = 0;
  EXPECT_FALSE(GetTokenInformation(tok, cls, buf.data(), needed - 1, &got)) << "one byte short";
  EXPECT_EQ(got, needed);
  EXPECT_TRUE(GetTokenInformation(tok, cls, buf.data(), needed, &got));
  return buf;
}

// Administrators' attributes in the process token, or ~0 when missing.
DWORD AdminsAttributes() {
  HANDLE tok = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &tok));
  auto buf = GetInfo(tok, TokenGroups);
  auto *groups = reinterpret_cast<TOKEN_GROUPS *>(buf.data());
  PSID admins = Sid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
  DWORD attrs = ~0u;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    // Every SID points inside the buffer.
    auto *sid = static_cast<unsigned char *>(groups->Groups[i].Sid);
    EXPECT_GE(sid, buf.data());
    EXPECT_LE(sid + GetLengthSid(groups->Groups[i].Sid), buf.data() + buf.size());
    if (EqualSid(groups->Groups[i].Sid, admins)) attrs = groups->Groups[i].Attributes;
  }
  BOOL member = TRUE;
  EXPECT_TRUE(CheckTokenMembership(nullptr, admins, &member));
  // A group that is present only for deny entries lacks the enabled bit, so it must not count as
  // membership.
  EXPECT_EQ(member, (attrs & SE_GROUP_ENABLED) ? TRUE : FALSE);
  FreeSid(admins);
  CloseHandle(tok);
  return attrs;
}

TEST_F(TokenTest, AdministratorsGroupFollowsTheUser) {
  HostSetUser(u"alice", TRUE);
  EXPECT_TRUE(HostUserIsAdmin());
  DWORD a = AdminsAttributes();
  EXPECT_TRUE(a & SE_GROUP_ENABLED);
  EXPECT_FALSE(a & SE_GROUP_USE_FOR_DENY_ONLY);

  HostSetUser(u"bob", FALSE);
  EXPECT_FALSE(HostUserIsAdmin());
  a = AdminsAttributes();
  // For an ordinary user the group stays in the list, marked deny-only, so its absence would be a
  // failure and not another way of saying "not an administrator".
  ASSERT_NE(a, ~0u) << "present, for deny entries";
  EXPECT_TRUE(a & SE_GROUP_USE_FOR_DENY_ONLY);
  EXPECT_FALSE(a & SE_GROUP_ENABLED);

  HostSetRunAsSystem(TRUE);
  EXPECT_TRUE(HostUserIsAdmin());
  EXPECT_TRUE(AdminsAttributes() & SE_GROUP_ENABLED);
  EXPECT_EQ(std::u16string(HostUserName()), u"SYSTEM");
}

TEST_F(TokenTest, TokenUserDiffersPerUserAndMatchesMembership) {
  HANDLE tok;
  HostSetUser(u"alice", FALSE);
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &tok));
  auto alice = GetInfo(tok, TokenUser);
  // Points into the alice buffer, which therefore has to stay alive until the comparisons with bob
  // below.
  PSID aliceSid = reinterpret_cast<TOKEN_USER *>(alice.data())->User.Sid;
  ASSERT_TRUE(IsValidSid(aliceSid));
  BOOL member = FALSE;
  EXPECT_TRUE(CheckTokenMembership(tok, aliceSid, &member));
  EXPECT_TRUE(member);
  CloseHandle(tok);

  HostSetUser(u"bob", FALSE);
  // Opened anew after the change of user, so that the token describes bob.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &tok));
  auto bob = GetInfo(tok, TokenUser);
  EXPECT_FALSE(EqualSid(aliceSid, reinterpret_cast<TOKEN_USER *>(bob.data())->User.Sid));
  EXPECT_TRUE(CheckTokenMembership(tok, aliceSid, &member));
  EXPECT_FALSE(member);
  CloseHandle(tok);

  // No impersonation, ever.
  HANDLE t2 = nullptr;
  SetLastError(0);
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &t2));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_TOKEN));
  // The pseudo handle names a process, not a token, so it is refused as a handle before any size
  // is reported.
  EXPECT_FALSE(GetTokenInformation(GetCurrentProcess(), TokenUser, nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(TokenTest, SidFunctions) {
  PSID a = Sid(5, {32, 544});
  PSID b = Sid(5, {32, 544});
  PSID c = Sid(5, {32, 545});
  // A SID has 8 bytes before its sub-authorities and 4 for each of them: 8 + 2 * 4 = 16.
  EXPECT_EQ(GetLengthSid(a), 16u);
  EXPECT_TRUE(EqualSid(a, b));
  EXPECT_FALSE(EqualSid(a, c));
  // The first byte is the revision. 7 is not the valid one, 1, so the SID is rejected whatever
  // follows.
  unsigned char junk[16] = {7, 1};
  EXPECT_FALSE(IsValidSid(junk));
  EXPECT_FALSE(EqualSid(a, junk));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SID));
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID too = nullptr;
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &too));
  // FreeSid returns null on success and the pointer itself on failure, as the next two checks
  // expect.
  EXPECT_EQ(FreeSid(a), nullptr);
  EXPECT_EQ(FreeSid(a), a) << "freed twice";
  EXPECT_EQ(FreeSid(junk), junk) << "not allocated here";
  FreeSid(b);
  FreeSid(c);
}

TEST_F(TokenTest, NameSizeProtocols) {
  HostSetUser(u"tester", FALSE);  // 6 characters
  // Six characters and the NUL need 7: sizes 0 and 6 fail, 7 fits exactly and 8 leaves room to
  // spare.
  for (DWORD size : {0u, 6u, 7u, 8u}) {
    SCOPED_TRACE(size);
    WCHAR buf[16];
    char abuf[16];
    DWORD n = size, an = size;
    BOOL ok = GetUserNameW(buf, &n);
    BOOL aok = GetUserNameA(abuf, &an);
    EXPECT_EQ(ok, size >= 7);
    EXPECT_EQ(aok, size >= 7);
    EXPECT_EQ(n, 7u) << "the count includes the NUL, either way";
    EXPECT_EQ(an, 7u);
    if (ok) {
      EXPECT_EQ(std::u16string(buf), u"tester");
      EXPECT_STREQ(abuf, "tester");
    } else {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    }
  }
  // The computer name: upper case, at most 15, count without the NUL.
  HostSetComputerName(u"printhost-with-a-long-name");
  WCHAR buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD n = 15;
  EXPECT_FALSE(GetComputerNameW(buf, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(n, 16u);
  // Uses the 16 that the failed call stored in n, enough for 15 characters and the NUL. On success
  // n becomes 15, without the NUL.
  ASSERT_TRUE(GetComputerNameW(buf, &n));
  EXPECT_EQ(n, 15u);
  EXPECT_EQ(std::u16string(buf), u"PRINTHOST-WITH-");
  HostSetComputerName(nullptr);
  n = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(buf, &n));
  EXPECT_GT(n, 0u);
}

TEST_F(TokenTest, UserNamePointerOutlivesAChange) {
  HostSetUser(u"first", FALSE);
  LPCWSTR p = HostUserName();
  // The pointer obtained before must keep its old text, so the new name may not overwrite that
  // storage.
  HostSetUser(u"second", TRUE);
  EXPECT_EQ(std::u16string(p), u"first");
  EXPECT_EQ(std::u16string(HostUserName()), u"second");
}

}  // namespace
