// Identity: the user and computer names, tokens and SIDs.
//
// The host decides who the process runs as (HostSetUser, HostSetRunAsSystem);
// a token is a snapshot of that identity taken when it is opened.
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "sync.h"
#include "win/host.h"
#include "win/windows.h"

using namespace host;

namespace {

// A SID as its bytes: revision 1, count, 6-byte big-endian authority,
// then count little-endian 32-bit sub-authorities.
using SidBytes = std::vector<uint8_t>;
constexpr size_t kSidHeader = 8;
// Caps a SID at 8 + 4 * 15 = 68 bytes for whatever passes SidValid.
constexpr BYTE kMaxSubAuthorities = 15;

// Takes an authority that fits the last of the six authority bytes. MakeSid(5, {32, 544}) gives
// the 16 bytes 01 02 00 00 00 00 00 05 20 00 00 00 20 02 00 00. Keep subs within
// kMaxSubAuthorities, or SidValid rejects the result.
SidBytes MakeSid(uint8_t authority, std::initializer_list<uint32_t> subs) {
  SidBytes s(kSidHeader + 4 * subs.size(), 0);
  s[0] = 1;
  s[1] = uint8_t(subs.size());
  s[7] = authority;
  size_t o = kSidHeader;
  for (uint32_t v : subs) {
    for (int k = 0; k < 4; ++k) s[o + size_t(k)] = uint8_t(v >> (8 * k));
    o += 4;
  }
  return s;
}

// The shared identity that the Host setters change. system overrides user and admin without
// erasing them, so HostSetRunAsSystem(FALSE) brings the previous user back.
struct Identity {
  std::u16string user = u"user";
  bool admin = false;
  bool system = false;
  std::u16string computer;  // empty: from the host name
};

std::mutex &IdLock() {
  static std::mutex m;
  return m;
}
// Hold IdLock for as long as the reference is used. The mutex is not recursive, so code that holds
// it must not call ComputerName or UserName, which lock it themselves.
Identity &Id() {
  static Identity id;
  return id;
}

// HostUserName() hands out pointers that must stay valid after the name
// changes, so every name ever set is kept.
const char16_t *Intern(const std::u16string &s) {
  // Callers hold IdLock, which guards this list too. push_back on a deque leaves existing elements
  // where they are, so pointers handed out earlier stay valid; a vector would move the strings as
  // it grows.
  static std::deque<std::u16string> names;
  for (const auto &n : names)
    if (n == s) return n.c_str();
  names.push_back(s);
  return names.back().c_str();
}

// Cuts the host name at its first dot and at MAX_COMPUTERNAME_LENGTH characters, and upper-cases a
// to z: "node1.lan" becomes "NODE1".
std::u16string DefaultComputerName() {
  char buf[256] = {};
  // buf starts zeroed and gethostname is told of one byte less, so even a truncated name ends in a
  // NUL.
  if (gethostname(buf, sizeof(buf) - 1) != 0 || !buf[0]) strcpy(buf, "localhost");
  std::u16string out;
  for (const char *p = buf; *p && *p != '.' && out.size() < MAX_COMPUTERNAME_LENGTH; ++p)
    out += char16_t((*p >= 'a' && *p <= 'z') ? *p - 32 : uint8_t(*p));
  return out;
}

std::u16string ComputerName() {
  std::lock_guard<std::mutex> lock(IdLock());
  // The host name is looked up on first use and then kept until HostSetComputerName replaces or
  // empties it.
  if (Id().computer.empty()) Id().computer = DefaultComputerName();
  return Id().computer;
}

std::u16string UserName() {
  std::lock_guard<std::mutex> lock(IdLock());
  return Id().system ? u"SYSTEM" : Id().user;
}

// A user SID of this machine's domain, stable for one user name.
SidBytes UserSid(const std::u16string &name) {
  // The name is hashed one UTF-16 unit at a time, case included, and the halves of the hash go
  // into separate sub-authorities: h = 0x12345678 gives 0x1F5678 and 0x2E1234.
  uint32_t h = 2166136261u;
  for (char16_t c : name) h = (h ^ c) * 16777619u;
  return MakeSid(5, {21, 0x1F0000u | (h & 0xFFFF), 0x2E0000u | (h >> 16), 0x3A0000u, 1001});
}

// SnapshotToken fills this and nothing here changes it afterwards, so a later HostSetUser does not
// reach a token already open. groups pairs each SID with its SE_GROUP_ attributes.
struct TokenObj : KObject {
  TokenObj() : KObject(ObjType::Token) {}
  SidBytes user;
  std::vector<std::pair<SidBytes, DWORD>> groups;
};

// Copies the identity under the lock and builds the SIDs outside it. The caller has to hand the
// new object on, to HandleInsert or to an ObjRef.
TokenObj *SnapshotToken() {
  Identity id;
  {
    std::lock_guard<std::mutex> lock(IdLock());
    id = Id();
  }
  auto *t = new TokenObj;
  const DWORD on = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
  const SidBytes admins = MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
  if (id.system) {
    t->user = MakeSid(5, {SECURITY_LOCAL_SYSTEM_RID});
    t->groups.push_back({admins, on | SE_GROUP_OWNER});
    t->groups.push_back({MakeSid(1, {0}), on});   // Everyone
    t->groups.push_back({MakeSid(5, {11}), on});  // Authenticated Users
    return t;
  }
  t->user = UserSid(id.user);
  t->groups.push_back({MakeSid(1, {0}), on});
  // An ordinary user keeps the group for deny entries only, as a filtered
  // token does: it never grants access.
  t->groups.push_back({admins, id.admin ? on | SE_GROUP_OWNER : SE_GROUP_USE_FOR_DENY_ONLY});
  t->groups.push_back({MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}), on});
  t->groups.push_back({MakeSid(5, {4}), on});   // INTERACTIVE
  t->groups.push_back({MakeSid(5, {11}), on});  // Authenticated Users
  return t;
}

// Checks the revision and the count, which has to happen before SidLen can bound a read. It looks
// at two bytes and relies on the caller for the rest of the SID being there.
bool SidValid(const void *p) {
  if (!p) return false;
  auto *b = static_cast<const uint8_t *>(p);
  return b[0] == 1 && b[1] <= kMaxSubAuthorities;
}

size_t SidLen(const void *p) { return kSidHeader + 4 * size_t(static_cast<const uint8_t *>(p)[1]); }

bool SidIs(const void *p, const SidBytes &s) { return SidLen(p) == s.size() && !memcmp(p, s.data(), s.size()); }

std::mutex &SidLock() {
  static std::mutex m;
  return m;
}
// Addresses that AllocateAndInitializeSid has handed out and FreeSid has not yet taken back,
// guarded by SidLock.
std::unordered_set<void *> &Sids() {
  static std::unordered_set<void *> s;
  return s;
}

// Writes a name and its NUL; the two-pass protocol counts the NUL in both
// the size needed and, for GetUserName, the size written.
template <class Ch>
bool PutName(const std::basic_string<Ch> &s, Ch *buf, LPDWORD size, DWORD tooSmallError, bool countNul) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // For "user" this is 5. A 4-character buffer fails with *size set to 5; success leaves 5 when
  // countNul is set and 4 when it is not. A null buf serves as a size query.
  DWORD needed = DWORD(s.size() + 1);
  if (!buf || *size < needed) {
    *size = needed;
    SetLastError(tooSmallError);
    return false;
  }
  memcpy(buf, s.c_str(), needed * sizeof(Ch));
  *size = countNul ? needed : needed - 1;
  return true;
}

// The length is passed explicitly, so the result holds just the characters and no NUL. Converting
// before PutName makes the A functions count code page bytes, not UTF-16 units.
std::string Narrow(const std::u16string &s) {
  int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

extern "C" {

void HostSetUser(LPCWSTR userName, BOOL isAdmin) {
  std::lock_guard<std::mutex> lock(IdLock());
  Id().user = userName && *userName ? std::u16string(userName, Wcslen(userName)) : u"user";
  Id().admin = isAdmin != FALSE;
  Id().system = false;
}

void HostSetRunAsSystem(BOOL isSystem) {
  std::lock_guard<std::mutex> lock(IdLock());
  Id().system = isSystem != FALSE;
}

void HostSetComputerName(LPCWSTR name) {
  std::u16string n;
  for (size_t i = 0; name && name[i] && n.size() < MAX_COMPUTERNAME_LENGTH; ++i)
    n += (name[i] >= u'a' && name[i] <= u'z') ? char16_t(name[i] - 32) : name[i];
  std::lock_guard<std::mutex> lock(IdLock());
  Id().computer = n;  // empty: back to the host name
}

BOOL HostUserIsAdmin(void) {
  std::lock_guard<std::mutex> lock(IdLock());
  return Id().admin || Id().system ? TRUE : FALSE;
}

LPCWSTR HostUserName(void) {
  // UserName takes IdLock itself, so it has to return before the lock is taken here for Intern.
  std::u16string name = UserName();
  std::lock_guard<std::mutex> lock(IdLock());
  return Intern(name);
}

BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  return PutName(UserName(), lpBuffer, pcbBuffer, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  return PutName(Narrow(UserName()), lpBuffer, pcbBuffer, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  return PutName(ComputerName(), lpBuffer, nSize, ERROR_BUFFER_OVERFLOW, false);
}

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  return PutName(Narrow(ComputerName()), lpBuffer, nSize, ERROR_BUFFER_OVERFLOW, false);
}

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD, PHANDLE TokenHandle) {
  // The handle is checked to be a process but does not select an identity: whichever process it
  // names, the token describes the host's current user.
  ObjRef<KObject> proc(HandleGetOrPseudo(ProcessHandle, ObjType::Process));
  if (!proc) return FALSE;
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE h = HandleInsert(SnapshotToken());
  if (!h) return FALSE;
  *TokenHandle = h;
  return TRUE;
}

// Fails on every path, and the error tells why: a bad thread handle is noticed first, then a null
// TokenHandle. Callers commonly answer ERROR_NO_TOKEN by trying OpenProcessToken.
BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD, BOOL, PHANDLE TokenHandle) {
  ObjRef<KObject> thread(HandleGetOrPseudo(ThreadHandle, ObjType::Thread));
  if (!thread) return FALSE;
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // No thread of the host impersonates anyone.
  SetLastError(ERROR_NO_TOKEN);
  return FALSE;
}

BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS cls, LPVOID info, DWORD len,
                                PDWORD ReturnLength) {
  ObjRef<TokenObj> t(static_cast<TokenObj *>(HandleGet(TokenHandle, ObjType::Token)));
  if (!t) return FALSE;
  // Layout: the fixed record, the SID_AND_ATTRIBUTES array, then the SIDs
  // those entries point at, all inside the caller's buffer.
  std::vector<std::pair<const SidBytes *, DWORD>> entries;
  size_t head;
  if (cls == TokenUser) {
    entries.push_back({&t->user, 0});
    head = sizeof(TOKEN_USER);
  } else if (cls == TokenGroups) {
    for (const auto &g : t->groups) entries.push_back({&g.first, g.second});
    head = offsetof(TOKEN_GROUPS, Groups) + entries.size() * sizeof(SID_AND_ATTRIBUTES);
  } else {
    HostStub("GetTokenInformation(class)");
    return FALSE;
  }
  // On a 64-bit build the three groups of the system token take 8 + 3 * 16 = 56 bytes of head and
  // 16 + 12 + 12 = 40 of SIDs, 96 together. ReturnLength receives the total even when the buffer
  // is too small, so a caller can ask first and allocate after.
  size_t needed = head;
  for (const auto &e : entries) needed += e.first->size();
  if (ReturnLength) *ReturnLength = DWORD(needed);
  if (!info || len < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto *base = static_cast<uint8_t *>(info);
  size_t sidOff = head;
  size_t recOff = cls == TokenUser ? offsetof(TOKEN_USER, User) : offsetof(TOKEN_GROUPS, Groups);
  if (cls == TokenGroups) {
    DWORD count = DWORD(entries.size());
    memcpy(base + offsetof(TOKEN_GROUPS, GroupCount), &count, sizeof(count));
  }
  for (const auto &e : entries) {
    // The record holds the absolute address its SID is copied to just below, so a byte copy of the
    // buffer would still point into this one.
    SID_AND_ATTRIBUTES sa{base + sidOff, e.second};
    memcpy(base + recOff, &sa, sizeof(sa));
    memcpy(base + sidOff, e.first->data(), e.first->size());
    recOff += sizeof(SID_AND_ATTRIBUTES);
    sidOff += e.first->size();
  }
  return TRUE;
}

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY auth, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                                     DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID *pSid) {
  if (!auth || !pSid || count > 8) {
    SetLastError(count > 8 ? ERROR_INVALID_SID : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  auto *b = static_cast<uint8_t *>(calloc(1, kSidHeader + 4 * size_t(count)));
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  b[0] = 1;
  b[1] = count;
  memcpy(b + 2, auth->Value, 6);
  for (BYTE i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) b[kSidHeader + 4 * i + size_t(k)] = uint8_t(subs[i] >> (8 * k));
  {
    std::lock_guard<std::mutex> lock(SidLock());
    Sids().insert(b);
  }
  *pSid = b;
  return TRUE;
}

PVOID WINAPI FreeSid(PSID pSid) {
  if (!pSid) return nullptr;
  {
    // Whoever erases the address frees it, so two threads racing with the same pointer free it
    // once. A SID inside a GetTokenInformation buffer was not registered here and is handed back
    // untouched.
    std::lock_guard<std::mutex> lock(SidLock());
    // Not one of ours (or freed already): give it back, as a failure.
    if (!Sids().erase(pSid)) return pSid;
  }
  free(pSid);
  return nullptr;
}

BOOL WINAPI IsValidSid(PSID pSid) { return SidValid(pSid) ? TRUE : FALSE; }

DWORD WINAPI GetLengthSid(PSID pSid) { return SidValid(pSid) ? DWORD(SidLen(pSid)) : 0; }

BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!SidValid(a) || !SidValid(b)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // FALSE has two meanings, so the last error is cleared to tell unequal SIDs from an invalid one.
  SetLastError(ERROR_SUCCESS);
  return SidLen(a) == SidLen(b) && !memcmp(a, b, SidLen(a)) ? TRUE : FALSE;
}

BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) {
  if (!SidValid(SidToCheck) || !IsMember) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TokenObj *t;
  if (TokenHandle) {
    t = static_cast<TokenObj *>(HandleGet(TokenHandle, ObjType::Token));
    if (!t) return FALSE;
  } else {
    t = SnapshotToken();  // the caller's own identity
  }
  ObjRef<TokenObj> ref(t);
  // The token's own user SID counts as membership too. An ordinary user's administrators entry
  // lacks SE_GROUP_ENABLED, so the loop passes over it; an admin's entry matches.
  bool member = SidIs(SidToCheck, t->user);
  // Deny-only groups never make their holder a member.
  for (const auto &g : t->groups)
    if ((g.second & SE_GROUP_ENABLED) && !(g.second & SE_GROUP_USE_FOR_DENY_ONLY) && SidIs(SidToCheck, g.first))
      member = true;
  *IsMember = member ? TRUE : FALSE;
  return TRUE;
}

}  // extern "C"
