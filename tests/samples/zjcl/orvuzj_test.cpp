// The sample ZJCL string library's owner texts, in the 47 bytes the header
// writer gives them: a typed owner whole or not at all, a user the driver
// cannot name as UnknownUser, a user and computer too long for the line
// as the user alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win/host.h"
#include "win/windows.h"

namespace {

using FromInput = int (*)(WORD, LPCSTR, WORD, WORD, LPSTR, LPDWORD, WORD);
using FromUserHost = int (*)(WORD, WORD, WORD, LPSTR, LPDWORD, WORD);

class SampleZjcl : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = dlopen(ORVU_SAMPLE_MODELS "/ORVUZJ.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    input_ = reinterpret_cast<FromInput>(dlsym(lib_, "QLGetZJCLStringOfJobOwnerFromInputA"));
    userHost_ = reinterpret_cast<FromUserHost>(dlsym(lib_, "QLGetZJCLStringOfJobOwnerStringFromUserHostName"));
    ASSERT_NE(input_, nullptr);
    ASSERT_NE(userHost_, nullptr);
  }
  void TearDown() override {
    HostSetUser(u"user", FALSE);
    HostSetComputerName(nullptr);
    if (lib_) dlclose(lib_);
  }
  // The text answered, "-" for a refusal; the size must be the text's with its NUL.
  template <class Call>
  static std::string Answer(Call call) {
    char out[47];
    memset(out, 'x', sizeof out);
    DWORD size = sizeof out;
    if (!call(out, &size)) return "-";
    std::string t(out, strnlen(out, sizeof out));
    EXPECT_EQ(size, t.size() + 1);
    return t;
  }
  void *lib_ = nullptr;
  FromInput input_ = nullptr;
  FromUserHost userHost_ = nullptr;
};

TEST_F(SampleZjcl, TypedOwnerWholeOrNotAtAll) {
  const std::string id32(32, 'a');
  struct Case {
    const char *owner;
    WORD layout, bin;
    std::string want;
  } cases[] = {
      {"alice", 1, 0, "@JOAU=3:alice:1:0"},
      // An entered name left empty prints as a user nobody named.
      {"", 1, 0, "@JOAU=3:UnknownUser:1:0"},
      {nullptr, 2, 11, "@JOAU=3:UnknownUser:2:11"},
      // A name cannot end the field or the job attribute.
      {"a:b\"c", 1, 0, "@JOAU=3:a_b_c:1:0"},
      {id32.c_str(), 16, 11, "@JOAU=3:" + id32 + ":16:11"},
      // One byte too long: an ID cut would account the job to someone else.
      {id32.c_str(), 100, 11, "-"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Answer([&](LPSTR out, LPDWORD size) { return input_(3, c.owner, c.layout, c.bin, out, size, 0); }),
              c.want);
  }
}

TEST_F(SampleZjcl, UserAndComputerOrTheUserAloneWhereBothDoNotFit) {
  const std::u16string u30(30, u'u'), u45(45, u'u');
  struct Case {
    std::u16string user;
    std::string want;
  } cases[] = {
      {u"ann", "@JOAU=3:ann@FRONTDESK-PC-01:1:0"},
      {u30, "@JOAU=3:" + std::string(30, 'u') + ":1:0"},
      {u45, "@JOAU=3:" + std::string(34, 'u') + ":1:0"},
  };
  HostSetComputerName(u"frontdesk-pc-01");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    HostSetUser(c.user.c_str(), FALSE);
    EXPECT_EQ(Answer([&](LPSTR out, LPDWORD size) { return userHost_(3, 1, 0, out, size, 0); }), c.want);
  }
}

}  // namespace
