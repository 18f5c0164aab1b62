// The sample model's device fonts as the device describes them: to the
// engine through the deliverable, and the default fonts by the settings.
#include <gtest/gtest.h>

#include "core/ttsub.h"
#include "render/devfont.h"
#include "render/fontsel.h"
#include "render/rops.h"
#include "tests/render/kmfixture.h"
#include "tests/render/fonttest.h"
#include "win/hostengine.h"

namespace kmtest {
namespace {

// Reaches the sample model's two device fonts by two ways. The first group lets the engine create
// the device and reads the resulting DEVINFO; the tests that need a family list write it before
// that, because it decides which faces are offered. The second group calls EnablePDEVDeviceFonts
// on a bare device and looks into the tables, where entry 0 is Orvu Sans and entry 1 Orvu Mono.
// Selection, metrics and reset all work on those tables.
void WriteFamilyList(const std::u16string &names) {
  ASSERT_TRUE(fonttest::WriteHostFile(fonttest::kFamilyListPath, fonttest::FamilyList(names)));
}

class DeviceFontsThroughTheEngine : public EngineTest {
 protected:
  // Gives null when no device could be created, so the tests check the pointer first and print the
  // last error. The structure is obtained from the device kept in dev_.
  const DEVINFO *Create() {
    dev_ = CreateDevice();
    return dev_ ? HostEngDeviceDevInfo(dev_) : nullptr;
  }
};

TEST_F(DeviceFontsThroughTheEngine, TheSampleOffersItsTwoFaces) {
  const DEVINFO *i = Create();
  ASSERT_NE(i, nullptr) << GetLastError();
  EXPECT_EQ(i->cFonts, 2u);
  EXPECT_EQ(std::u16string(i->lfDefaultFont.lfFaceName), u"Orvu Sans") << "no default stored: the first font";
  EXPECT_EQ(i->lfDefaultFont.lfWeight, 400);
  EXPECT_EQ(i->lfDefaultFont.lfPitchAndFamily, 0x21);
  EXPECT_EQ(std::u16string(i->lfAnsiVarFont.lfFaceName), u"Helvetica");
  EXPECT_EQ(i->lfAnsiVarFont.lfPitchAndFamily, 0x22);
  EXPECT_EQ(std::u16string(i->lfAnsiFixFont.lfFaceName), u"Courier");
  EXPECT_EQ(i->lfAnsiFixFont.lfPitchAndFamily, 0x31);
}

TEST_F(DeviceFontsThroughTheEngine, AnInstalledFamilyKeepsItsNamesakeOut) {
  // The length is passed because the text holds NULs, at which a plain literal would be cut. The
  // list is a row of NUL-terminated names closed by an empty one: 11 + 1 + 4 + 1 + 1 = 18
  // characters.
  WriteFamilyList(std::u16string(u"DejaVu Sans\0Sans\0\0", 18));
  const DEVINFO *i = Create();
  ASSERT_NE(i, nullptr) << GetLastError();
  EXPECT_EQ(i->cFonts, 1u) << "Orvu Sans's second name is an installed family";
}

TEST_F(DeviceFontsThroughTheEngine, ADamagedFamilyListIsIgnored) {
  // Without its terminators the list is dropped as a whole. Had the name been read anyway, the
  // count would fall to 1 as in the test above.
  WriteFamilyList(std::u16string(u"Sans", 4));  // no terminating names
  const DEVINFO *i = Create();
  ASSERT_NE(i, nullptr) << GetLastError();
  EXPECT_EQ(i->cFonts, 2u);
}

class DefaultFonts : public KmTest {
 protected:
  void SetUp() override {
    KmTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from there, so p_ may not be usable yet.
    if (HasFatalFailure()) return;
    // The heap has to stand before the device fonts are enabled.
    p_->heap = HEAPCREATE();
    ASSERT_EQ(EnablePDEVDeviceFonts(p_), 1);
  }
  void TearDown() override {
    // The heap goes while the device still exists; p_ can be null after a failed set-up.
    if (p_) HEAPDESTROY(p_->heap);
    KmTest::TearDown();
  }
};

TEST_F(DefaultFonts, TheSettingsNameTheFontAndItsSize) {
  Set(p_, 384, 0x3C);
  // Tenths of a point: 120 is 12 points, and 12 * 600 / 72 makes 100 pixels. The sign is the
  // LOGFONT convention for a character height without internal leading.
  Set(p_, 385, 120);
  Set(p_, 0x0014, 600);
  LOGFONTW def{}, var{}, fix{};
  ULONG count = 0;
  ASSERT_EQ(rop_describeFonts(p_, &def, &var, &fix, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(def.lfFaceName), u"Orvu Mono");
  EXPECT_EQ(def.lfHeight, -100) << "12 points at 600 dots per inch";
  EXPECT_EQ(def.lfPitchAndFamily, 0x30);
  // The stored size reaches the variable-pitch default too, not just the font that the settings
  // name.
  EXPECT_EQ(var.lfHeight, -100);
  DevFontTables *t = dfont_Tables(p_);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->info[1].xlName, "OrvuMono        ");
  EXPECT_EQ(t->info[1].symbolSet, 14);
  EXPECT_EQ(t->info[0].fontId, 0x1A2Bu);
  // The sample's widths: a table, extended pairs, an area.
  NTFM *m = dfont_FaceMetrics(p_, 1);
  ASSERT_NE(m, nullptr);
  // Face 1 is entry 0, since faces count from 1. The three lookups hit one kind of table each: the
  // width table for A, a pair for 0x20AC and an area for 0x0402.
  EXPECT_EQ(xfm_getCharWidth(&m->reader, 'A'), 667);
  EXPECT_EQ(xfm_getCharWidth(&m->reader, 0x20AC), 556);
  EXPECT_EQ(xfm_getCharWidth(&m->reader, 0x0402), 620);
  EXPECT_EQ(ntfm_Ifi(m)->cKerningPairs, 2u);
}

TEST_F(DefaultFonts, ThePrintersTableSubstitutesTheSampleFonts) {
  FONTOBJ *fo = HostEngCreateFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 40, 0, 0);
  ASSERT_NE(fo, nullptr);
  FONTOBJ_pifi(fo)->jWinCharSet = 0;
  DevFontTables *t = dfont_Tables(p_);
  ASSERT_NE(t, nullptr);
  // The first selection loads the table into the slot and the later ones use it again, so one slot
  // serves the whole test and is freed once at the end.
  void *slot = nullptr;  // loaded on first use: the model's default pairs
  const struct {
    LPCWSTR face;
    WORD result;
    DWORD index;
  } cases[] = {{u"Helvetica", FONTSEL_FOUND, 0}, {u"Courier New", FONTSEL_FOUND, 1}, {u"Symbol", FONTSEL_NONE, 0}};
  for (const auto &c : cases) {
    // Reset for each face, so that an index from the row before cannot pass for a result.
    DWORD i = 0;
    EXPECT_EQ(common_selectSubstFont(&slot, fo, c.face, printer_, &p_->model, t->entries, t->info, &i), c.result);
    EXPECT_EQ(i, c.index);
  }
  EXPECT_NE(slot, nullptr);
  // The best match finds the mono face for a fixed-pitch face of no known name.
  FONTOBJ_pifi(fo)->jWinPitchAndFamily = 0x31;
  // Starts at 0 so that the expected 1 can only come from the call.
  DWORD i = 0;
  EXPECT_EQ(common_selectDevFont(&slot, fo, u"Fixedsys", printer_, &p_->model, t->entries, t->info, &i),
            FONTSEL_FOUND);
  EXPECT_EQ(i, 1u);
  ttsb_FreeTrueTypeSubstTable(static_cast<TrueTypeSubstTable *>(slot));
  HostEngDeleteFont(fo);
}

TEST_F(DefaultFonts, AResetKeepsEachDeviceItsOwnTables) {
  PDEV *n = NewDevice();
  ASSERT_NE(n, nullptr);
  n->heap = HEAPCREATE();
  ASSERT_EQ(EnablePDEVDeviceFonts(n), 1);
  // Remembered before the reset, because the check is about where this pointer ends up.
  void *mine = n->layers.fonts;
  ASSERT_EQ(rop_fontReset(n, p_), 0);
  // Whatever the entry carries from the old device to the new is the new one's.
  EXPECT_EQ(p_->layers.fonts, mine);
  HEAPDESTROY(n->heap);
  FreeDevice(n);
}

}  // namespace
}  // namespace kmtest
