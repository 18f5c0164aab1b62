// Fixture of the header-writer and document-monitor tests: a host root
// with the driver directory, the settings access bound through a stand-in
// deliverable, the stand-in ZJCL string library installed where the model
// names it, and a fixed local time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ddm_access.h"
#include "core/resstr.h"
#include "tests/core/ddd_fixture.h"
#include "tests/support/hosttest.h"
#include "win/winbase.h"
#include "zjcl.h"

namespace zjcltest {

inline std::string Unix(const char16_t *win) {
  char buf[4096];
  return HostPathToUnix(win, buf, sizeof buf) ? buf : "";
}

class Fixture : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // 2026-03-14 09:30:15 local time (offset 0).
    HostClockSetManual(TRUE);
    HostClockSetUtcOffsetMinutes(0);
    SYSTEMTIME t{};
    t.wYear = 2026, t.wMonth = 3, t.wDay = 14, t.wHour = 9, t.wMinute = 30, t.wSecond = 15;
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&t, &ft));
    HostClockSetMs((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000);
    std::filesystem::create_directories(Unix(u"C:\\drv"));
    resource_startToUse(nullptr, u"C:\\drv\\orvuui.dll");
    bound_ = LoadLibraryW(u"zjcltest_bound.dll");
    ASSERT_NE(bound_, nullptr);
    ASSERT_EQ(ddm_AccessInit(bound_), 1);
    Set(DDMID_COPIES, 1);
    Set(DDMID_NUP_COUNT, 1);
    Set(0x0011, 1);  // simplex
  }
  void TearDown() override {
    ddm_AccessEnd();
    if (stub_) FreeLibrary(stub_);
    if (bound_) FreeLibrary(bound_);
    resource_finishToUse();
    HostTest::TearDown();
  }

  // The string library, copied into the driver directory under its model name.
  void InstallLibrary() {
    std::filesystem::copy_file(std::string(ZJCL_STUB_DIR) + "/ORVUZJ.so", Unix(u"C:\\drv\\ORVUZJ.so"),
                               std::filesystem::copy_options::overwrite_existing);
    stub_ = LoadLibraryW(u"C:\\drv\\ORVUZJ.DLL");
    ASSERT_NE(stub_, nullptr);
    Call<void (*)()>("zjclstub_Reset")();
  }
  template <class Fn>
  Fn Call(const char *name) {
    Fn f = reinterpret_cast<Fn>(GetProcAddress(stub_, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  std::string LibLog() { return Call<const char *(*)()>("zjclstub_Log")(); }

  void Set(DdmID id, DWORD v) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR old = 0;
    ASSERT_EQ(ddm_GetValue(id, dm.data(), pd.data(), &type, &size, &old), 0) << std::hex << id;
    ASSERT_EQ(ddm_SetValue(id, dm.data(), pd.data(), type, size, &v), 0) << std::hex << id;
  }
  void SetText(DdmID id, const std::u16string &s) {
    const char16_t *p = s.c_str();
    ASSERT_EQ(ddm_SetValue(id, dm.data(), pd.data(), DDM_TYPE_STRING, DWORD((s.size() + 1) * 2), &p), 0)
        << std::hex << id;
  }

  std::vector<BYTE> dm = std::vector<BYTE>(VRD_FULL_SIZE), pd = std::vector<BYTE>(DDM_PRINTERDATA_SIZE);
  HMODULE bound_ = nullptr, stub_ = nullptr;
};

}  // namespace zjcltest
