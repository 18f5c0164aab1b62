// Reading the pre-configuration file and applying it through setting IDs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/preconfig.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "tests/core/modelimage.h"
#include "tests/support/hosttest.h"
#include "win/windows.h"

namespace {

using utiltest::ModelImage;
using utiltest::OpenModel;

// Write recreates this one file on each call, so a test that opens several texts in turn finds no
// lines left from the text before.
constexpr const char16_t *kPath = u"C:\\drv\\orvuc550.cfg";

// Fixture that turns a text into an open PRECONFIG. Open writes the text to kPath, closes the
// previous handle and keeps the new one in pc_, where Flags, ExpectPresets and TearDown find it.
// Tests that read or write settings by ID call Bind first, because Get and Set go through the
// access layer that Bind initialises.
class PreConfig : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // CreateFileW makes a file but not its parent directory, so the directory has to exist before
    // the first Write.
    CreateDirectoryW(u"C:\\drv", nullptr);
    resource_startToUse(nullptr, u"C:\\drv\\orvuui.dll");
  }
  // Releases in the reverse of the order of use: the access layer ends before the module it was
  // initialised with is unloaded. The guards cover tests that opened no file or did not call Bind.
  void TearDown() override {
    if (pc_) PreConfig_CloseFileEx(pc_);
    if (bound_) ddm_AccessEnd();
    if (inst_) FreeLibrary(inst_);
    resource_finishToUse();
    HostTest::TearDown();
  }
  // Share mode 0 blocks a second open while this handle lives, so it must be closed before Open
  // hands the path to PreConfig_OpenFileEx. A failed ASSERT marks the test as failed but returns
  // from this helper alone, and the caller goes on.
  void Write(const std::string &text) {
    HANDLE h = CreateFileW(kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr));
    CloseHandle(h);
  }
  // The fixture owns the result. The next Open or TearDown closes it, so a test must neither close
  // it nor keep the pointer across a second Open. The default model name selects the section
  // Laser_X_2_S, or [default] when the text has no such section.
  PRECONFIG *Open(const std::string &text, const char16_t *model = u"Laser X-2/S") {
    Write(text);
    if (pc_) PreConfig_CloseFileEx(pc_);
    pc_ = PreConfig_OpenFileEx(model, kPath);
    return pc_;
  }
  void Bind() {
    inst_ = LoadLibraryW(u"utiltest_bound.dll");
    ASSERT_NE(inst_, nullptr);
    ASSERT_EQ(ddm_AccessInit(inst_), 1);
    // Set last: TearDown then calls ddm_AccessEnd only after a successful init, while inst_ is
    // freed even if the init failed.
    bound_ = true;
  }
  DWORD Get(DdmID id) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR v = 0;
    EXPECT_EQ(ddm_GetValue(id, dm.data(), pd.data(), &type, &size, &v), 0) << std::hex << id;
    return DWORD(v);
  }
  // Takes the block as a parameter so that a test can change a copy of dm. The read comes first
  // because ddm_SetValue wants the type and size of the setting, and ddm_GetValue reports both.
  void Set(std::vector<BYTE> &block, DdmID id, DWORD v) {
    WORD type = 0;
    DWORD size = 0;
    ULONG_PTR old = 0;
    ASSERT_EQ(ddm_GetValue(id, block.data(), pd.data(), &type, &size, &old), 0);
    ASSERT_EQ(ddm_SetValue(id, block.data(), pd.data(), type, size, &v), 0);
  }
  WORD Flags(WORD id) {
    WORD f = 0xEEEE;
    return PreConfig_GetPropertyFlg(id, pc_, &f) ? f : 0xEEEE;
  }
  // What the open file says of a setting: its flags (0xEEEE: none) and its
  // default, when it gives one.
  struct Preset {
    WORD id;
    WORD flags;
    bool hasValue;
    DWORD value;
  };
  template <size_t N>
  void ExpectPresets(const Preset (&cases)[N]) {
    for (const Preset &c : cases) {
      EXPECT_EQ(Flags(c.id), c.flags) << std::hex << c.id;
      // Reset in each round, so a call that returns true without storing a value shows up as 0xAA
      // instead of passing on the number of the case before.
      ULONG_PTR v = 0xAA;
      EXPECT_EQ(PreConfig_GetDefaultData(c.id, pc_, &v, DDM_TYPE_SHORT) != FALSE, c.hasValue) << std::hex << c.id;
      if (c.hasValue) {
        EXPECT_EQ(v, c.value) << std::hex << c.id;
      }
    }
  }
  // Both blocks are zero-filled, and googletest builds a new fixture for each test, so no setting
  // leaks from one test into the next.
  std::vector<BYTE> dm = std::vector<BYTE>(VRD_FULL_SIZE), pd = std::vector<BYTE>(DDM_PRINTERDATA_SIZE);
  PRECONFIG *pc_ = nullptr;
  HMODULE inst_ = nullptr;
  bool bound_ = false;
};

// The last extension alone is replaced: a.b.dat becomes a.b.cfg. Names holding a separator or a
// drive colon give null, so the result cannot point outside the driver's directory.
TEST_F(PreConfig, FileNameFromTheLinkedFile) {
  struct Case {
    const char *linked;
    const char16_t *path;
  };
  const Case cases[] = {
      {"orvuc550.dat", u"C:\\drv\\orvuc550.cfg"},
      {"a.b.dat", u"C:\\drv\\a.b.cfg"},
      {"noext", nullptr},           // nothing to replace
      {"..\\evil.dat", nullptr},    // not a bare name
      {"sub/evil.dat", nullptr},
      {"C:evil.dat", nullptr},
  };
  for (const Case &c : cases) {
    ModelImage m, l;
    m.linked = c.linked;
    OpenModel f(m, &l);
    // The model reader may refuse a linked name before a path is asked for. That passes only where
    // the case expects null anyway.
    if (f.rc != DDD_OK) {
      EXPECT_EQ(c.path, nullptr) << c.linked << " is refused by the reader already";
      continue;
    }
    LPWSTR p = PreConfig_GetPreConfigFileName(&f.main);
    if (c.path) {
      ASSERT_NE(p, nullptr) << c.linked;
      EXPECT_EQ(std::u16string(p), c.path);
    } else {
      EXPECT_EQ(p, nullptr) << c.linked;
    }
    // The name is heap memory owned by the caller. free accepts null, so the refused names need no
    // branch of their own.
    free(p);
  }
  ModelImage none;
  OpenModel f(none);
  ASSERT_EQ(f.rc, DDD_OK);
  EXPECT_EQ(PreConfig_GetPreConfigFileName(&f.main), nullptr) << "no linked file";
}

// A null PRECONFIG is a valid state meaning "no presets": the getters return FALSE, while applying
// and closing report success with 1. Callers can therefore pass on the result of a failed open
// unchecked.
TEST_F(PreConfig, MissingFileHasNoPresets) {
  EXPECT_EQ(PreConfig_OpenFileEx(u"Laser X-2/S", u"C:\\drv\\none.cfg"), nullptr);
  ULONG_PTR v = 7;
  WORD f = 7;
  EXPECT_FALSE(PreConfig_GetDefaultData(0x0010, nullptr, &v, DDM_TYPE_SHORT));
  EXPECT_FALSE(PreConfig_GetPropertyFlg(0x0010, nullptr, &f));
  EXPECT_EQ(PreConfig_SetAllDataToDDM(nullptr, dm.data(), pd.data(), 0), 1);
  EXPECT_EQ(PreConfig_CloseFileEx(nullptr), 1);
}

TEST_F(PreConfig, SectionForTheModelElseDefault) {
  WCHAR s[32];
  PreConfig_SectionName(u"Laser X-2/S", s, 32);
  EXPECT_EQ(std::u16string(s), u"Laser_X_2_S");
  const std::string file =
      "[Laser_X_2_S]\nduplex.default=1\n"
      "[empty]\n"
      "[default]\nduplex.default=2\n";
  ASSERT_NE(Open(file), nullptr);
  ULONG_PTR v = 0;
  ASSERT_TRUE(PreConfig_GetDefaultData(0x0010, pc_, &v, DDM_TYPE_SHORT));
  EXPECT_EQ(v, 2u) << "duplex 1 is dmDuplex 2";
  // "Other" has no section and "empty" has one without keys; both fall back to [default], where
  // duplex 2 becomes 3.
  for (const char16_t *model : {u"Other", u"empty"}) {
    ASSERT_NE(Open(file, model), nullptr);
    ASSERT_TRUE(PreConfig_GetDefaultData(0x0010, pc_, &v, DDM_TYPE_SHORT));
    EXPECT_EQ(v, 3u) << "the default section";
  }
}

TEST_F(PreConfig, KeysValuesAndFlags) {
  ASSERT_NE(Open("[default]\n"
                 "duplex.enforced=off\nduplex.default=2\n"        // enforced wins
                 "ColorMode.display=dimout\n"                     // display only
                 "staple.default=9\nstaple.display=HIDE\n"
                 "punch.default=12abc\n"                          // no translation for 12
                 "banner.default=-1\n"                            // reads as 0
                 "JobType.default=SECURE_PRINT\nJobType.display=shown\n"
                 "fonttype.default=NODATA\n"                      // absent
                 "font_subst.enforced=0\n"
                 "unknown.default=1\n"),
            nullptr);
  const Preset cases[] = {
      {0x0010, PRECONFIG_ENFORCED, true, 1},
      {0x010E, PRECONFIG_DIMOUT, false, 0},
      {0x0140, PRECONFIG_DEFAULT | PRECONFIG_HIDE, true, 10},
      {0x0155, PRECONFIG_DEFAULT, false, 0},
      {0x014C, PRECONFIG_DEFAULT, true, 0},
      {0x014E, PRECONFIG_DEFAULT, true, 1},
      {0x0537, 0xEEEE, false, 0},
      {0x0124, PRECONFIG_ENFORCED, true, 2},
  };
  ExpectPresets(cases);
  // Entries lie in the reverse of the reading order.
  ASSERT_EQ(pc_->presetCount, 7);
  // Of the nine names in the text, fonttype (NODATA) and unknown leave no entry, which makes
  // seven. The order is not that of the lines: duplex stands first in the text, yet ColorMode
  // holds the last index.
  EXPECT_EQ(pc_->presets[0].id, 0x0124);
  EXPECT_EQ(pc_->presets[6].id, 0x010E);
}

// The file is read as the profile functions read it: keys in any case and
// with blanks around, the first of two same keys, quotes taken off, a key
// without "=" and a comment as no value, a value cut at 31 characters, and
// a section far larger than one read of it.
TEST_F(PreConfig, LinesReadAsTheProfileFunctionsReadThem) {
  std::string filler;
  // A line has 37 to 39 characters, so the 400 lines come to 15,490. The names are unknown ones
  // and add no presets.
  for (int i = 0; i < 400; ++i) filler += "filler" + std::to_string(i) + ".default=" + std::string(20, 'x') + "\n";
  ASSERT_NE(Open("[default]\n" + filler +
                 "  DUPLEX.Default =  \"2\"  \nduplex.default=1\n"
                 "staple.default\nstaple.display=hide\n"
                 ";ColorMode.default=2\n"
                 "banner.default=" + std::string(30, '0') + "2\n"
                 "punch.default=" + std::string(31, '0') + "3\n"
                 "JobType.default='1'\n"),
            nullptr);
  const Preset cases[] = {
      {0x0010, PRECONFIG_DEFAULT, true, 3},   // "2", the first of the two
      {0x0140, PRECONFIG_HIDE, false, 0},     // the bare key is no default
      {0x010E, 0xEEEE, false, 0},             // commented out
      {0x014C, PRECONFIG_DEFAULT, true, 2},   // 31 characters: all there
      {0x0155, PRECONFIG_DEFAULT, true, 0},   // 32: the 3 is cut off
      {0x014E, PRECONFIG_DEFAULT, true, 1},   // single quotes too
  };
  ExpectPresets(cases);
}

TEST_F(PreConfig, ValueWordsAndNumbers) {
  struct Case {
    const char16_t *text;
    DWORD value;
  };
  // These are the raw numbers before a setting translates them: 12abc gives 12 here, although
  // punch has no translation for 12 and so no value. Negative numbers and unknown words give 0,
  // and a number beyond 32 bits stops at the largest DWORD.
  const Case cases[] = {{u"ON", 1},           {u"False", 0}, {u"color", 2},    {u"delay_print", 4},
                        {u"12abc", 12},       {u"-1", 0},    {u"abc", 0},      {u"", 0},
                        {u"99999999999", ~0u}, {u"07", 7},    {u"dimout", 1}};
  for (const Case &c : cases) EXPECT_EQ(PreConfig_ValueOf(c.text, PreConfigValueTbl), c.value);
}

// Both directions are checked, since a translation of 9 alone would let 9 and 10 both end as 10.
TEST_F(PreConfig, StapleTranslationSwapsNineAndTen) {
  ASSERT_NE(Open("[default]\nstaple.default=9\n"), nullptr);
  ULONG_PTR v = 0;
  ASSERT_TRUE(PreConfig_GetDefaultData(0x0140, pc_, &v, DDM_TYPE_WORD));
  EXPECT_EQ(v, 10u);
  ASSERT_NE(Open("[default]\nstaple.default=10\n"), nullptr);
  ASSERT_TRUE(PreConfig_GetDefaultData(0x0140, pc_, &v, DDM_TYPE_WORD));
  EXPECT_EQ(v, 9u);
}

TEST_F(PreConfig, MacrosComeFirstAndWin) {
  ASSERT_NE(Open("[default]\nColorMode.enforced=color\nMONOCOLOR_PRINT=on\nSECURE_PRINT=off\n"), nullptr);
  // The file's own ColorMode line has no display key, so the dim-out flag can come from the macro
  // alone.
  EXPECT_EQ(Flags(0x010E), PRECONFIG_ENFORCED | PRECONFIG_DIMOUT) << "the macro's flags";
  EXPECT_EQ(Flags(0x050F), PRECONFIG_ENFORCED);
  EXPECT_EQ(Flags(0x014E), 0xEEEE) << "a macro that is off adds nothing";
  ULONG_PTR v = 0;
  ASSERT_TRUE(PreConfig_GetDefaultData(0x010E, pc_, &v, DDM_TYPE_WORD));
  EXPECT_EQ(v, 1u);
  EXPECT_FALSE(PreConfig_GetDefaultData(0x010E, pc_, &v, DDM_TYPE_STRING));
}

TEST_F(PreConfig, AppliedThroughSettingIds) {
  Bind();
  ASSERT_NE(Open("[Laser_X_2_S]\n"
                 "duplex.enforced=off\n"
                 "banner.default=2\n"
                 "ColorMode.enforced=color\nColorMode.display=dimout\n"
                 "MONOCOLOR_PRINT=1\n"),
            nullptr);
  ASSERT_EQ(PreConfig_SetAllDataToDDM(pc_, dm.data(), pd.data(), PRECONFIG_KIND_DEFAULTS), 1);
  EXPECT_EQ(Get(0x0010), 1u) << "duplex off is dmDuplex 1";
  EXPECT_EQ(Get(0x014C), 2u);
  EXPECT_EQ(Get(0x010E), 1u) << "the macro overrides the file's own preset";

  // A merged application DEVMODE: only the enforced values come back.
  std::vector<BYTE> app = dm;
  Set(app, 0x0010, 3);
  Set(app, 0x014C, 0);
  // Get reads from dm, so the merged copy has to replace it. The run with the enforced kind then
  // turns duplex from 3 back to 1 and leaves the banner at 0.
  dm = app;
  ASSERT_EQ(PreConfig_SetAllDataToDDM(pc_, dm.data(), pd.data(), PRECONFIG_KIND_ENFORCED), 1);
  EXPECT_EQ(Get(0x0010), 1u) << "the enforced value survives a merge";
  EXPECT_EQ(Get(0x014C), 0u) << "a default does not";
}

TEST_F(PreConfig, BrokenFileIsReadAsFarAsItMakesSense) {
  std::string junk = "\x01\x02 junk\n[default]\nduplex.default\n=1\n\x01\x02=\x03\nstaple.default==\nduplex.display=hide\n";
  junk += std::string(5000, 'x') + "\n";
  ASSERT_NE(Open(junk), nullptr);
  // "duplex.default" has no "=" and the "=1" on the next line has no key, so neither gives a
  // default and the display line alone counts.
  EXPECT_EQ(Flags(0x0010), PRECONFIG_HIDE);
  // An empty file opens as a PRECONFIG with no entries, unlike a missing file, which gives null.
  ASSERT_NE(Open(""), nullptr);
  EXPECT_EQ(pc_->presetCount, 0);
  EXPECT_EQ(pc_->macroCount, 0);
}

}  // namespace

namespace {

// The sample file shipped for the sample model reads as its comments say.
TEST_F(PreConfig, SampleFileForTheSampleModel) {
  // This path belongs to the build host, so it is read with stdio. Open then writes the same bytes
  // to kPath for the code under test.
  std::string src = std::string(ORVU_SOURCE_DIR) + "/samples/preconfig/ORVUC55L.cfg";
  FILE *f = fopen(src.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  fclose(f);
  ASSERT_NE(Open(text, u"Orvu C550 PCL XL"), nullptr);
  EXPECT_EQ(Flags(0x0010), PRECONFIG_ENFORCED | PRECONFIG_DIMOUT);
  EXPECT_EQ(Flags(0x014E), PRECONFIG_DEFAULT | PRECONFIG_SHOW);
  ULONG_PTR v = 0;
  ASSERT_TRUE(PreConfig_GetDefaultData(0x0010, pc_, &v, DDM_TYPE_SHORT));
  EXPECT_EQ(v, 2u);
}

}  // namespace
