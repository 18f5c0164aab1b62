// Shared by the registry tests: a fresh host root per test and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/hosttest.h"
#include "win/registry/hostreg.h"
#include "win/windows.h"
#include "win/winreg.h"

namespace regtest {

class RegTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    handles_ = HostRegistryHandleCount();
  }
  void TearDown() override {
    for (HKEY h : opened_) RegCloseKey(h);
    EXPECT_EQ(HostRegistryHandleCount(), handles_) << "a test leaked an HKEY";
    HostRegistryClose();
  }

  // Creates (or opens) base\path and keeps the handle for TearDown.
  HKEY Create(HKEY base, const char16_t *path, REGSAM sam = KEY_ALL_ACCESS, DWORD *disp = nullptr) {
    HKEY h = nullptr;
    LONG e = RegCreateKeyExW(base, path, 0, nullptr, 0, sam, nullptr, &h, disp);
    EXPECT_EQ(e, ERROR_SUCCESS) << "create failed";
    if (h) opened_.push_back(h);
    return h;
  }
  HKEY Open(HKEY base, const char16_t *path, REGSAM sam, LONG *err) {
    HKEY h = nullptr;
    *err = RegOpenKeyExW(base, path, 0, sam, &h);
    if (h) opened_.push_back(h);
    return h;
  }
  // Closes now a handle made by Create or Open.
  void Close(HKEY h) {
    ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    std::erase(opened_, h);
  }
  static LONG SetSz(HKEY h, const char16_t *name, const std::u16string &s) {
    return RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(s.c_str()), DWORD((s.size() + 1) * 2));
  }
  static LONG SetDword(HKEY h, const char16_t *name, DWORD v) {
    return RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v);
  }
  // The value's bytes, or an empty string with *err set.
  static std::string Get(HKEY h, const char16_t *name, LONG *err = nullptr, DWORD *type = nullptr) {
    DWORD cb = 0, t = 0;
    LONG e = RegQueryValueExW(h, name, nullptr, &t, nullptr, &cb);
    std::string buf(cb, '\0');
    if (!e) e = RegQueryValueExW(h, name, nullptr, &t, reinterpret_cast<BYTE *>(buf.data()), &cb);
    if (err) *err = e;
    if (type) *type = t;
    return e ? std::string() : buf.substr(0, cb);
  }
  static std::string Bytes(const std::u16string &s) {
    return std::string(reinterpret_cast<const char *>(s.c_str()), (s.size() + 1) * 2);
  }

 private:
  std::vector<HKEY> opened_;
  DWORD handles_ = 0;
};

}  // namespace regtest
