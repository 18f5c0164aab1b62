// A fresh host root per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "win/host.h"

namespace hosttest {

class TempRoot {
 public:
  TempRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvu-root-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
};

// Gives every test its own host root and the default identity (an
// ordinary user, not an administrator) and the real clock.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HostSetRoot(root_.dir().c_str()));
    HostSetUser(u"tester", FALSE);
    HostClockSetManual(FALSE);
  }
  const std::string &RootDir() const { return root_.dir(); }

 private:
  TempRoot root_;
};

}  // namespace hosttest
