// "UserSettingInfo": taken from and given to a printer-data block, stored,
// and older or damaged stored blocks.
#include <string.h>

#include "core/usrreg.h"
#include "tests/core/usertest.h"

namespace {

// Moves user settings between three places: a printer-data block, a packed block of USI_SIZE bytes
// and the registry. Get fills the packed block from printer data and Set writes it back, while
// Save and Load exchange it with the registry; Set and Save also take a part mask. The tests fill
// pd through setStr and setNum, then check the packed block at fixed byte offsets. storeRaw plants
// blocks of other versions and lengths for Load to deal with.
class UserSetting : public usertest::PrinterTest {
 protected:
  std::vector<BYTE> pd = std::vector<BYTE>(DDM_PRINTERDATA_SIZE);
  // The size is in bytes and includes the terminator, so "doc" passes 8. The value argument is the
  // address of the pointer, not the text itself.
  void setStr(DdmID id, const char16_t *s) {
    const char16_t *p = s;
    DWORD n = static_cast<DWORD>((std::char_traits<char16_t>::length(s) + 1) * 2);
    ASSERT_EQ(ddm_SetValue(id, nullptr, pd.data(), DDM_TYPE_STRING, n, &p), 0) << std::hex << id;
  }
  // Passing the address of a DWORD also serves sizes 1 and 2, because the low bytes come first in
  // memory: 0x1234 is stored as 34 12.
  void setNum(DdmID id, WORD type, DWORD size, DWORD v) {
    ASSERT_EQ(ddm_SetValue(id, nullptr, pd.data(), type, size, &v), 0) << std::hex << id;
  }
  std::u16string str(const BYTE *b, DWORD off) { return std::u16string(reinterpret_cast<const char16_t *>(b + off)); }
  // Goes round SaveCurrentUserSettingInfo, so the version and length reach the registry just as
  // the test made them.
  void storeRaw(const std::vector<BYTE> &b) {
    ASSERT_TRUE(SaveCurrentUserData(printer_, b.data(), DWORD(b.size()), REG_BINARY, nullptr, u"UserSettingInfo"));
  }
};

TEST_F(UserSetting, RoundTripThroughTheRegistry) {
  setStr(0x1409, u"Doc user");
  setStr(0x141E, u"Printer user");
  setNum(0x141A, DDM_TYPE_WORD, 2, 0x1234);
  setNum(0x1431, DDM_TYPE_FLAG, 4, 1);
  setNum(0x142D, DDM_TYPE_BYTE, 1, 0x42);
  BYTE usi[USI_SIZE];
  ASSERT_TRUE(GetCurrentUserSettingInfo(printer_, pd.data(), usi));
  EXPECT_EQ(usi[0], 3);
  EXPECT_EQ(str(usi, 74), u"Doc user");
  EXPECT_EQ(str(usi, 432), u"Printer user");
  EXPECT_EQ(usi[134] | usi[135] << 8, 0x1234);
  EXPECT_EQ(usi[624], 0x42);
  // The test never puts this name into pd; Get adds it to the block.
  EXPECT_EQ(str(usi, 8), u"Orvu C550 PCL XL");
  ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_, usi, USI_PART_ALL));
  EXPECT_TRUE(CurrentUserSettingInfoRegCheck(printer_));

  BYTE loaded[USI_SIZE];
  ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_, loaded));
  EXPECT_EQ(memcmp(loaded, usi, USI_SIZE), 0);
  std::vector<BYTE> fresh(DDM_PRINTERDATA_SIZE);
  ASSERT_TRUE(SetCurrentUserSettingInfo(printer_, fresh.data(), loaded, USI_PART_ALL));
  BYTE again[USI_SIZE];
  ASSERT_TRUE(GetCurrentUserSettingInfo(printer_, fresh.data(), again));
  // Both arrays start uninitialised, so this comparison relies on Get writing every byte from
  // USI_DOC_OFFSET to the end.
  EXPECT_EQ(memcmp(again + USI_DOC_OFFSET, usi + USI_DOC_OFFSET, USI_SIZE - USI_DOC_OFFSET), 0);
}

TEST_F(UserSetting, PartsWrittenAlone) {
  setStr(0x1409, u"doc");
  setStr(0x141E, u"prn");
  BYTE usi[USI_SIZE];
  ASSERT_TRUE(GetCurrentUserSettingInfo(printer_, pd.data(), usi));
  std::vector<BYTE> only(DDM_PRINTERDATA_SIZE);
  ASSERT_TRUE(SetCurrentUserSettingInfo(printer_, only.data(), usi, USI_PART_DOCUMENT));
  BYTE back[USI_SIZE];
  ASSERT_TRUE(GetCurrentUserSettingInfo(printer_, only.data(), back));
  EXPECT_EQ(str(back, 74), u"doc");
  EXPECT_EQ(str(back, 432), u"") << "the second block leaves the printer part";

  // Saving the second block keeps the stored printer part, whatever the block holds.
  ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_, usi, USI_PART_ALL));
  memcpy(usi + 432, u"new", 8);
  memcpy(usi + 74, u"DOC", 8);
  // usi now holds "new" in the printer part, but only the document part is saved: "DOC" replaces
  // "doc" and the stored "prn" stays.
  ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_, usi, USI_PART_DOCUMENT));
  ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_, back));
  EXPECT_EQ(str(back, 432), u"prn");
  EXPECT_EQ(str(back, 74), u"DOC");
}

TEST_F(UserSetting, OlderVersionsAreBroughtToThree) {
  // Version 1 is shorter and orders its fields differently, so Load has to move each one: 72 goes
  // to 432, 164 to 74, 224 to 134 and 226 to 136.
  std::vector<BYTE> v1(484);
  v1[0] = 1;
  memcpy(&v1[72], u"P1", 6);    // 0x141E
  memcpy(&v1[164], u"D1", 6);   // 0x1409
  v1[224] = 0x77;               // 0x141A
  memcpy(&v1[226], u"C1", 6);   // 0x141B
  storeRaw(v1);
  BYTE b[USI_SIZE];
  ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_, b));
  EXPECT_EQ(str(b, 432), u"P1");
  EXPECT_EQ(str(b, 74), u"D1");
  EXPECT_EQ(b[134], 0x77);
  EXPECT_EQ(str(b, 136), u"C1");
  EXPECT_EQ(b[628], 1) << "everything else keeps its default";

  // The 0x41 fill shows which bytes were copied: 555 still has it, while 556 and 557 are back to
  // 0.
  std::vector<BYTE> v2(USI_V2_BYTES, 0x41);
  v2[0] = 2;
  v2[1] = 0;
  storeRaw(v2);
  ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_, b));
  EXPECT_EQ(b[0], 3) << "an upgraded block is a version-3 block";
  EXPECT_EQ(b[72], USI_DOC_SIZE & 0xFF);
  EXPECT_EQ(b[555], 0x41);
  EXPECT_EQ(b[556], 0) << "0x1429 loses its last two bytes to the default";
  EXPECT_EQ(b[557], 0);
  EXPECT_EQ(b[632], 1);
}

TEST_F(UserSetting, DamagedStoredBlocksLeaveTheDefaults) {
  // Load succeeds for each case but must take nothing from the stored bytes. The 0x33 fill would
  // show at offsets 74 and 700 if it did. Bytes 0 and 1 are both set because the version is a
  // word; with the fill left in byte 1, a 3 would read as 0x3303.
  struct Case {
    const char *what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"unknown version", [] { std::vector<BYTE> b(USI_SIZE, 0x33); b[0] = 9; b[1] = 0; return b; }()},
      {"version 3 too short", [] { std::vector<BYTE> b(600, 0x33); b[0] = 3; b[1] = 0; return b; }()},
      {"version 1 too short", [] { std::vector<BYTE> b(100, 0x33); b[0] = 1; b[1] = 0; return b; }()},
      {"longer than the block", [] { std::vector<BYTE> b(USI_SIZE + 20, 0x33); b[0] = 3; b[1] = 0; return b; }()},
  };
  for (auto &c : cases) {
    storeRaw(c.bytes);
    BYTE b[USI_SIZE];
    ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_, b)) << c.what;
    EXPECT_EQ(b[0], 3) << c.what;
    EXPECT_EQ(b[74], 0) << c.what;
    EXPECT_EQ(b[628], 1) << c.what;
    EXPECT_EQ(b[700], 0) << c.what;
  }
}

}  // namespace
