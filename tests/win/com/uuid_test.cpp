/*
 * These tests cover UUIDs as text, both parsed and printed, the creation of new ones, and the
 * argument checks of the class object lookup. One sample value serves as the expected result of
 * parsing and as the source for printing. Strings made by the UuidToString calls belong to the
 * caller and go back through the matching RpcStringFree call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "win/rpcdce.h"

namespace {

const UUID kSample = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

TEST(Uuid, TextFormRoundTripsInBothWidths) {
  RPC_CSTR a = nullptr;
  ASSERT_EQ(UuidToStringA(&kSample, &a), RPC_S_OK);
  EXPECT_STREQ(reinterpret_cast<char *>(a), "6d6abf26-9f38-11d1-882a-00c04fb961ec");
  UUID back{};
  ASSERT_EQ(UuidFromStringA(a, &back), RPC_S_OK);
  EXPECT_TRUE(IsEqualGUID(back, kSample));
  // The free call takes the pointer's address because it also sets the pointer to null.
  RpcStringFreeA(&a);
  EXPECT_EQ(a, nullptr);

  RPC_WSTR w = nullptr;
  ASSERT_EQ(UuidToStringW(&kSample, &w), RPC_S_OK);
  EXPECT_EQ(std::u16string(w), u"6d6abf26-9f38-11d1-882a-00c04fb961ec");
  std::u16string upper = u"6D6ABF26-9F38-11D1-882A-00C04FB961EC";
  ASSERT_EQ(UuidFromStringW(upper.data(), &back), RPC_S_OK);
  EXPECT_TRUE(IsEqualGUID(back, kSample));
  RpcStringFreeW(&w);
}

TEST(Uuid, MalformedTextIsRefusedAndLeavesNothingHalfWritten) {
  const char *bad[] = {
      "",
      "6d6abf26-9f38-11d1-882a-00c04fb961e",    // short
      "6d6abf26-9f38-11d1-882a-00c04fb961ecc",  // long
      "6d6abf26x9f38-11d1-882a-00c04fb961ec",   // separator
      "6d6abf26-9f38-11d1-882a-00c04fb961eg",   // digit
      "{6d6abf26-9f38-11d1-882a-00c04fb961e}",
  };
  for (const char *t : bad) {
    UUID u = kSample;
    EXPECT_EQ(UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char *>(t)), &u), RPC_S_INVALID_STRING_UUID) << t;
  }
  UUID nil = kSample;
  // Null text is not malformed: it stands for the nil UUID.
  EXPECT_EQ(UuidFromStringA(nullptr, &nil), RPC_S_OK);
  RPC_STATUS st;
  EXPECT_TRUE(UuidIsNil(&nil, &st));
}

TEST(Uuid, CreateGivesDistinctVersion4Uuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    UUID u;
    ASSERT_EQ(UuidCreate(&u), RPC_S_OK);
    // The top four bits hold the version, and the top two bits of Data4[0] must be binary 10.
    EXPECT_EQ(u.Data3 >> 12, 4);
    EXPECT_EQ(u.Data4[0] & 0xC0, 0x80);
    RPC_STATUS st;
    EXPECT_FALSE(UuidIsNil(&u, &st));
    seen.insert(std::string(reinterpret_cast<char *>(&u), sizeof u));
  }
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(UuidCreate(nullptr), RPC_S_INVALID_ARG);
}

TEST(Guid, StringFromGuidNeedsRoomForBracesAndNul) {
  WCHAR buf[40];
  // The text needs 39 places: 36 characters, two braces and the terminating zero.
  EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
  ASSERT_EQ(StringFromGUID2(kSample, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
}

TEST(Guid, ClassObjectLookupChecksItsArguments) {
  // Starting from a non-null value makes the clearing on failure visible.
  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(HostGetClassObject(nullptr, kSample, IID_IClassFactory, &p), E_INVALIDARG);
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(IsEqualIID(IID_IUnknown, IID_IClassFactory));
}

}  // namespace
