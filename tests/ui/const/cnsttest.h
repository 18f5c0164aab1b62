// A printer of the sample driver (for the stamp and margin stores), the
// settings DLL bound through a stand-in module that carries the engine's
// strings, the sample's default settings, and a small model compiled from
// source for each test.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "tests/support/boundprinter.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "tests/support/settings.h"
#include "tools/dddc.h"
#include "ui/const/cnst.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace cnsttest {

// The engine's own model: three papers (A4 9, Letter 1, user-defined 262),
// a bypass tray with a user-size range, a cassette without one, a manual
// tray 4 that takes A4 only, and options whose constraint lists a test
// fills in through the placeholders $O1 $O2 (duplex option), $A1 $A2 (duplex
// off), $B1 $B2 (long edge), $M1 (media option), $C1 (copies), $P1 (paper
// source cassette), $R1 (portrait) and $X (more records).
inline const char *kBaseModel = R"(
file "T.DDD" version "T:1.0.0" model "Test" format 0x1600
key 26 = 0x00000001
key 30 = "SOFTWARE\\Orvu\\Test\\"
size 1 { lower = (2100, 2970) upper = (2100, 2970) }
size 2 { lower = (2159, 2794) upper = (2159, 2794) }
size 5 { lower = (900, 1480) upper = (2159, 3556) }
size 6 { lower = (42, 42) upper = (42, 42) }
size 7 { lower = (2016, 2886) upper = (2016, 2886) }
size 8 { lower = (2075, 2710) upper = (2075, 2710) }
size 11 { lower = (816, 1396) upper = (2075, 3472) }
size 13 { lower = (1480, 2100) upper = (2970, 4200) }
paper 9 { name = "A4" size = 1 imageable = 7 margins = 6 }
paper 1 { name = "Letter" size = 2 imageable = 8 margins = 6 }
paper 262 { name = "User" size = 5 imageable = 11 margins = 6 }
intray 1 { name = "Bypass" size = 5 papers = [9, 1, 262] }
intray 2 { name = "Cassette" size = 1 papers = [9, 1] }
intray 4 { name = "Manual" size = 1 papers = [9, 262] }
outtray 1 { name = "Face Down" size = 5 papers = [9, 1, 262] }
docoption 0x0008 { name = "Paper Size" display = 1 default = 1 items = [1, 2, 3] }
docitem 1 { name = "A4" category = 10 target = 9 value = short 9 }
docitem 2 { name = "Letter" category = 10 target = 1 value = short 1 }
docitem 3 { name = "User Size" category = 10 target = 262 sizerange = 13 value = short 262 }
docoption 0x0106 { name = "Output Size" display = 1 default = 1 items = [6, 7, 8] }
docitem 6 { name = "Same" value = word 267 }
docitem 7 { name = "A4" category = 10 target = 9 value = word 9 }
docitem 8 { name = "User Size" category = 10 target = 262 sizerange = 13 value = word 262 }
docoption 0x0109 { name = "Paper Source" display = 1 default = 1 items = [11, 12] }
docitem 11 { name = "Bypass Tray" category = 5 target = 1 value = word 1 }
docitem 12 { name = "Cassette" category = 5 target = 2 value = word 2 cons1 = $P1 }
docoption 0x0010 { name = "Duplex" display = 1 default = 1 items = [21, 22, 23] cons1 = $O1 cons2 = $O2 }
docitem 21 { name = "Off" value = short 1 cons1 = $A1 cons2 = $A2 }
docitem 22 { name = "Long Edge" value = short 2 cons1 = $B1 cons2 = $B2 }
docitem 23 { name = "Short Edge" value = short 3 }
docoption 0x0011 { name = "Media" display = 1 default = 1 items = [31, 32, 33] cons1 = $M1 }
docitem 31 { name = "Plain\nOrdinary paper" value = short 1 }
docitem 32 { name = "Thick" value = short 2 }
docitem 33 { name = "Film" value = short 3 }
docoption 0x0012 { name = "Collate" display = 1 default = 1 items = [41, 42] }
docitem 41 { name = "Off" value = short 0 }
docitem 42 { name = "On" value = short 1 }
docoption 0x000C { name = "Copies" display = 1 default = 1 items = [51, 52] cons1 = $C1 }
docitem 51 { name = "min" value = short 1 }
docitem 52 { name = "max" value = short 99 }
docoption 0x0007 { name = "Orientation" display = 1 default = 1 items = [61, 62] }
docitem 61 { name = "Portrait" value = short 1 cons1 = $R1 }
docitem 62 { name = "Landscape" value = short 2 }
docoption 0x0129 { name = "Stamp" display = 1 default = 1 items = [71] }
docitem 71 { name = "None" value = str "" }
docoption 0x0141 { name = "Page Layout" display = 1 default = 1 items = [81, 82] }
docitem 81 { name = "Normal" value = byte 0 }
docitem 82 { name = "Poster" value = byte 1 }
docoption 0x1409 { name = "User ID" display = 1 default = 1 items = [91] }
docitem 91 { name = "-" value = str "" }
docoption 0x014E { name = "Print Type" display = 1 default = 1 items = [92, 93, 94, 95] }
docitem 92 { name = "Normal" value = byte 0 }
docitem 93 { name = "Secure" value = byte 1 }
docoption 0x0127 { name = "!Pages per sheet" display = 1 default = 1 items = [96] }
docitem 96 { name = "1" value = byte 1 }
docitem 94 { name = "Sample" value = byte 2 }
docoption 0x0128 { name = "Poster" display = 1 default = 1 items = [97, 102] }
docitem 97 { name = "1 x 1" value = word 0x0101 }
docitem 102 { name = "2 x 2" value = word 0x0202 }
docoption 0x0501 { name = "Overlap" display = 1 default = 1 items = [98, 99] }
docitem 98 { name = "Off" value = flag 0 }
docitem 99 { name = "On" value = flag 1 }
docoption 0x0107 { name = "Overlap Width" display = 1 default = 1 items = [100, 101] }
docitem 100 { name = "min" value = word 0 }
docitem 101 { name = "max" value = word 300 }
docitem 95 { name = "Delayed" value = byte 4 }
$X
)";

// Record 1 on duplex long edge (0x0010 = 2) with the given action, hitting
// while the media (0x0011) is film (3) and, with both, collate (0x0012) is
// on; its solutions set plain media and collate off.
inline std::string DuplexRecord(int action, bool withCollate) {
  std::string conditions =
      withCollate ? "[(1, 0x0011, short 3, 1), (1, 0x0012, short 1, 3)]" : "[(1, 0x0011, short 3, 3)]";
  return "constraint1 1 { target = (1, 0x0010, short 2) value = " + std::to_string(action) +
         " conditions = " + conditions + " solutions = [(1, 0x0011, short 1), (1, 0x0012, short 0)] }";
}

struct Box {
  std::u16string text, title;
  UINT style;
};

class CnstTest : public hosttest::BoundPrinterTest {
 protected:
  // An administrator: the per-printer ID is made on first use.
  CnstTest() : BoundPrinterTest(u"cnsttest_bound.dll", true) {}
  void SetUp() override {
    BoundPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    dm_.assign(VRD_FULL_SIZE, 0);
    pd_.assign(DDM_PRINTERDATA_SIZE, 0);
    ASSERT_TRUE(cdm_SetDefaultDevmode(sample_, dm_.data(), pd_.data(), u"C550"));
    ui_.resources = module_;
    ui_.messageBox = &CnstTest::BoxHook;
    ui_.context = this;
  }
  void TearDown() override {
    CloseModel();
    BoundPrinterTest::TearDown();
  }

  // Compiles the base model with the placeholders filled ("[]" when not
  // named) and opens it as the model-file handle of the environment.
  void Model(std::vector<std::pair<std::string, std::string>> fill = {}) {
    std::string src = kBaseModel;
    for (const char *key : {"$O1", "$O2", "$A1", "$A2", "$B1", "$B2", "$M1", "$C1", "$P1", "$R1", "$X"}) {
      std::string with = key == std::string("$X") ? "" : "[]";
      for (auto &f : fill)
        if (f.first == key) with = f.second;
      size_t at = src.find(key);
      ASSERT_NE(at, std::string::npos) << key;
      src.replace(at, strlen(key), with);
    }
    Open(src);
  }
  void Open(const std::string &src) {
    CloseModel();
    std::string err;
    files_.clear();
    ASSERT_TRUE(dddc::Compile(src, ".", &files_, &err)) << err;
    const auto &m = files_[0].bytes;
    ASSERT_EQ(ddd_OpenImage(m.data(), m.size(), nullptr, 0, &main_, &linked_), DDD_OK);
    model_ = FINFO{&main_, &linked_, nullptr};
    open_ = true;
  }
  void CloseModel() {
    if (open_) ddd_CloseFile(&main_, &linked_);
    main_ = DDDFILE{};
    linked_ = DDDFILE{};
    open_ = false;
  }

  CNST_ENV Env() { return CNST_ENV{&model_, dm_.data(), pd_.data()}; }

  LONG Get(DdmID id) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR v = 0;
    if (ddm_GetValue(id, dm_.data(), pd_.data(), &type, &size, &v) != 0) return -99999;
    return type == 2 ? LONG(int16_t(v)) : type == 3 ? LONG(v & 0xFFFF) : LONG(int32_t(v));
  }
  void Set(DdmID id, DWORD v) { ASSERT_TRUE(settingstest::SetNumber(dm_.data(), pd_.data(), id, v)) << std::hex << id; }
  std::u16string GetStr(DdmID id) { return settingstest::Text(dm_.data(), pd_.data(), id); }
  void SetStr(DdmID id, const std::u16string &s) {
    LPCWSTR p = s.c_str();
    ASSERT_EQ(ddm_SetValue(id, dm_.data(), pd_.data(), DDM_TYPE_STRING, DWORD((s.size() + 1) * 2), &p), 0)
        << std::hex << id;
  }
  // A user-defined paper 262 of the given size, output paper as the paper.
  void UserPaper(WORD w, WORD l) {
    Set(0x0008, 262);
    Set(0x0106, 267);
    Set(0x1701, w);
    Set(0x1715, l);
  }

  static int BoxHook(void *ctx, HWND, LPCWSTR text, LPCWSTR title, UINT style) {
    auto *t = static_cast<CnstTest *>(ctx);
    t->boxes_.push_back({text, title, style});
    if (t->answers_.empty()) return CNST_ID_OK;
    int a = t->answers_.front();
    t->answers_.pop_front();
    return a;
  }

  static std::vector<WORD> List(const WORD *l) {
    std::vector<WORD> v;
    for (; l && *l; ++l) v.push_back(*l);
    return v;
  }
  static std::vector<WORD> List(const CNST_LIST &l) {
    const WORD *d = cnstList_Data(&l);
    return std::vector<WORD>(d, d + l.count);
  }

  std::vector<BYTE> dm_, pd_;
  std::vector<dddc::OutputFile> files_;
  DDDFILE main_{}, linked_{};
  FINFO model_{};
  bool open_ = false;
  CNST_UI ui_{};
  std::vector<Box> boxes_;
  std::deque<int> answers_;
};

// A state freed with its blocks.
struct State {
  ConstData *p = const_AllocConstData();
  ~State() { const_FreeConstData(p); }
  ConstData *operator->() { return p; }
};

}  // namespace cnsttest
