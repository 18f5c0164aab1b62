// A printer of the sample model with its model favourites in the user's
// store, the settings a dialog would hold (favourite 1 and the printer's
// printer data) and helpers to read and change settings.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/cdm.h"
#include "core/environ.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "ui/fav/fav.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace favtest {

using sampleprinter::kDriverDir;

// SetUp builds a chain in which later steps use earlier ones: driver files, printer, resources,
// settings access, model, printer data, favourites. Derived fixtures call it first and check
// HasFatalFailure before using the members.
class FavTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostSetUser(u"tester", TRUE);
    namespace fs = std::filesystem;
    fs::path stage = fs::path(RootDir()) / "stage";
    ASSERT_TRUE(sampleprinter::Stage(stage.string(), ORVU_SAMPLE_MODELS, ORVU_BUILD_BIN, {"orvures.zrs"}));
    std::string dir = stage.string();
    // The file list ends with two nulls: the one written after the last name and the literal's own
    // terminator.
    ASSERT_TRUE(sampleprinter::Install({dir.c_str(), nullptr, nullptr, u"ORVUC55L.DDD\0orvures.zrs\0"}))
        << GetLastError();
    ASSERT_TRUE(sampleprinter::Open(&printer_, PRINTER_ALL_ACCESS)) << GetLastError();
    // The test program stands in for the DLL: its strings name the settings
    // DLL (beside it in the build) and the resource file (in the driver folder).
    resource_startToUse(nullptr, (std::u16string(kDriverDir) + u"orvuui.dll").c_str());
    // The address of a function linked into the test program yields the program's own module.
    self_ = HostModuleFromAddress(reinterpret_cast<const void *>(&local_saveUserSelFile));
    ASSERT_EQ(ddm_AccessInit(self_), 1);
    model_ = cddd_Open(printer_);
    ASSERT_NE(model_, nullptr);
    pd_.assign(DDM_PRINTERDATA_SIZE, 0);
    ASSERT_EQ(pd_GetPrinterData(printer_, pd_.data(), model_), 1);
    largest_ = 40;
    std::vector<WORD> list(largest_, 0);
    BYTE changed = 0;
    // Puts the model's favourites into the user's store and their numbers into list; favourite 1
    // can be loaded just because this ran before.
    ASSERT_TRUE(CreateCurrentUserBaseSel(printer_, model_, u"C550", list.data(), &changed, largest_));
    cur_.assign(VRD_FULL_SIZE, 0);
    ASSERT_EQ(list[0], 1) << "the sample model's first favourite";
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_, nullptr, nullptr, 1, cur_.data(), nullptr, 0, nullptr, 0, nullptr,
                                       largest_));
    // env_ holds pointers into cur_ and pd_, so neither vector may be resized or reassigned after
    // this; tests copy cur_ and change the copy.
    env_ = {printer_, model_, cur_.data(), pd_.data(), largest_};
    path_ = u"C:\\fav.ini";
  }
  // The null checks matter because a failed ASSERT can leave SetUp before the model or the printer
  // is open.
  void TearDown() override {
    if (model_) cddd_Close(model_);
    ddm_AccessEnd();
    if (printer_) ClosePrinter(printer_);
    resource_finishToUse();
    HostTest::TearDown();
  }

  static LONG Get(void *dm, DdmID id) { return CoreDDM_GetValueEx(dm, nullptr, id); }
  // Reads the setting first to learn its type, since the write needs the type and a matching byte
  // count: 1 for a byte, 2 for types 2 and 3, otherwise 4. Returns false if the read or the write
  // fails.
  static bool Set(void *dm, DdmID id, DWORD v) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR old = 0;
    if (ddm_GetValue(id, dm, nullptr, &type, &size, &old) != 0) return false;
    // The value is passed by address and its low bytes are taken, which relies on little-endian
    // order.
    ULONG_PTR cell = v;
    return ddm_SetValue(id, dm, nullptr, type, type == DDM_TYPE_BYTE ? 1 : (type == 2 || type == 3) ? 2 : 4, &cell) == 0;
  }
  std::u16string Text(const std::vector<BYTE> &dm, DdmID id) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR v = 0;
    if (ddm_GetValue(id, const_cast<BYTE *>(dm.data()), pd_.data(), &type, &size, &v) != 0 || type != DDM_TYPE_STRING)
      return u"<none>";
    // For a string, v is the address of the characters and size counts bytes, so half of it is the
    // number of characters.
    std::u16string s(size / 2, 0);
    memcpy(s.data(), reinterpret_cast<const void *>(v), s.size() * 2);
    // Cuts at the first null; with no null in the buffer, find gives npos and the whole string is
    // kept.
    return s.substr(0, s.find(u'\0'));
  }
  void SetText(std::vector<BYTE> &dm, DdmID id, const std::u16string &s) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR old = 0;
    // The read makes sure the setting exists before it is written; the old value is not used.
    ASSERT_EQ(ddm_GetValue(id, dm.data(), pd_.data(), &type, &size, &old), 0);
    LPCWSTR p = s.c_str();
    // A string is passed as the address of a pointer to it, with the size in bytes including the
    // terminator: "Draft" gives (5 + 1) * 2 = 12.
    ASSERT_EQ(ddm_SetValue(id, dm.data(), pd_.data(), DDM_TYPE_STRING, DWORD((s.size() + 1) * 2), &p), 0);
  }
  std::u16string Ini(LPCWSTR section, LPCWSTR key) {
    WCHAR buf[512] = {};
    // The default text makes a missing key differ from a key with an empty value.
    GetPrivateProfileStringW(section, key, u"<none>", buf, 512, path_.c_str());
    return buf;
  }
  void SetIni(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, path_.c_str()));
  }
  std::vector<std::u16string> Sections() {
    std::vector<WCHAR> buf(4096, 0);
    // The names come back one after another, each ended by a null, and n leaves out the list's
    // final null. For sections 1 and 20 the buffer holds 1, null, 2, 0, null and n is 5, so the
    // loop pushes both names.
    DWORD n = GetPrivateProfileSectionNamesW(buf.data(), 4096, path_.c_str());
    std::vector<std::u16string> out;
    std::u16string cur;
    for (DWORD i = 0; i < n; ++i) {
      if (buf[i]) cur += buf[i];
      else {
        out.push_back(cur);
        cur.clear();
      }
    }
    return out;
  }
  static std::u16string Dec(long v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  }
  // The access-ID section of a setting.
  static std::u16string SectionOf(DdmID id) {
    WORD dma = 0;
    // Files name the section by this converted ID in decimal, not by the DdmID itself.
    EXPECT_TRUE(kvLib_ConvertFuncIDtoDmaID(id, &dma));
    return Dec(dma);
  }
  int Write(const std::vector<BYTE> &dm, WORD number, LPCWSTR name, LPCWSTR comment) {
    return local_saveUserSelFile(&env_, number, dm.data(), name, comment, path_.c_str());
  }
  // Callers may leave out the outputs they don't need. The outputs are filled whatever the result
  // is, so check the returned value before relying on them.
  int Read(WORD number, std::vector<BYTE> *dm = nullptr, std::u16string *name = nullptr,
           std::u16string *comment = nullptr) {
    std::vector<BYTE> out(VRD_FULL_SIZE, 0);
    WCHAR n[FAV_NAME_CHARS] = {}, c[FAV_COMMENT_CHARS] = {};
    int r = local_CheckUserSelFile(&env_, path_.c_str(), number, out.data(), n, c);
    if (dm) *dm = out;
    if (name) *name = n;
    if (comment) *comment = c;
    return r;
  }

  HANDLE printer_ = nullptr;
  HMODULE self_ = nullptr;
  PFINFO model_ = nullptr;
  std::vector<BYTE> pd_, cur_;
  WORD largest_ = 0;
  FavFileEnv env_{};
  std::u16string path_;
};

}  // namespace favtest
