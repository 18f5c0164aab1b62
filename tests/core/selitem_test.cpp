// Select-item records: choices from the model file with their icons and
// palettes, from the descriptor callbacks, relabelled user papers, and
// icons whose headers claim more than their record holds.
#include "core/selitem.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/kvlib.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "tests/core/ddd_fixture.h"
#include "tests/support/hosttest.h"
#include "tests/support/sampleprinter.h"
#include "win/winbase.h"

namespace {

using Bytes = std::vector<BYTE>;

// A packed icon DIB: header with the doubled height, colour table, image
// rows (each pixel the given index or colour byte) and the mask rows.
Bytes iconDib(WORD bpp, LONG w, LONG h, DWORD colors, BYTE fill, DWORD maskWord) {
  BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = w;
  // An icon's header counts the colour rows and the mask rows together, so a 4-pixel-high icon
  // states 8.
  hd.biHeight = 2 * h;
  hd.biPlanes = 1;
  hd.biBitCount = bpp;
  hd.biClrUsed = colors;
  Bytes b(sizeof hd);
  memcpy(b.data(), &hd, sizeof hd);
  // A count of 0 stands for the full table of the depth: 256 entries at 8 bits, 16 at 4 bits.
  // Above 8 bits no table is written.
  DWORD table = bpp <= 8 ? (colors ? colors : 1u << bpp) : 0;
  for (DWORD i = 0; i < table; ++i) {
    // Entry 7 becomes blue 7, green 248 and red 21, a colour the pixel checks can recognise. Red
    // wraps from entry 86 on, where 258 is stored as 2.
    BYTE q[4] = {BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};  // blue, green, red
    b.insert(b.end(), q, q + 4);
  }
  // Rows are padded to whole 32-bit words: 4 pixels at 4 bits give (16 + 31) / 32 * 4 = 4 bytes,
  // and the same 4 bytes at 8 bits.
  LONG stride = (w * bpp + 31) / 32 * 4;
  for (LONG i = 0; i < stride * h; ++i) b.push_back(fill);
  // A mask row is fixed at 4 bytes, enough for widths up to 32. The top byte goes first, so
  // 0xF0000000 is written as F0 00 00 00 and sets the four leftmost pixels.
  for (LONG r = 0; r < h; ++r)
    for (int k = 0; k < 4; ++k) b.push_back(BYTE(maskWord >> (24 - 8 * k)));  // big-endian bit order of a row
  return b;
}

std::string hex(const Bytes &b) {
  std::string s;
  // Two digits and the terminator that snprintf adds.
  char t[3];
  for (BYTE x : b) {
    snprintf(t, sizeof t, "%02x", x);
    s += t;
  }
  return s;
}

// Fixture that compiles a small model from text, opens it and builds records from it. SetUp
// readies the data access before a record is made, and TearDown closes the model first and ends
// the access before its module is released. The records belong to the tests, which free them with
// cdmSelectInfoFree.
class SelectItems : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    inst_ = LoadLibraryW(u"usertest_bound.dll");
    ASSERT_NE(inst_, nullptr);
    ASSERT_EQ(ddm_AccessInit(inst_), 1);
    res_ = LoadLibraryExW(u"orvuselt.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(res_, nullptr);
  }
  void TearDown() override {
    // Not every run gets as far as opening a model, and a failed SetUp still reaches this point,
    // so the handles are checked.
    if (f_) cddd_Close(f_);
    if (res_) FreeLibrary(res_);
    ddm_AccessEnd();
    if (inst_) FreeLibrary(inst_);
    HostTest::TearDown();
  }
  // Compiles the body into C:\m\T.DDD and opens it.
  void open(const std::string &body) {
    auto files = dddtest::Compile(dddtest::Model(body));
    ASSERT_FALSE(files.empty());
    // RootDir()/c is the directory behind drive C:, which is why the file written here is opened
    // below as C:\m\T.DDD.
    std::filesystem::create_directories(RootDir() + "/c/m");
    // The stream is a temporary that dies at the end of this statement, so the bytes are flushed
    // and the file closed before cddd_OpenPath reads it.
    std::ofstream(RootDir() + "/c/m/T.DDD", std::ios::binary)
        .write(reinterpret_cast<const char *>(files[0].bytes.data()), std::streamsize(files[0].bytes.size()));
    f_ = cddd_OpenPath(u"C:\\m\\T.DDD");
    ASSERT_NE(f_, nullptr);
  }
  // Returns null when the record is refused; otherwise the caller must free it. The same metric
  // units are passed in both unit arguments, and the data blocks are read as they stand at the
  // call, so a test stores its values beforehand.
  SELECT_ITEM_INFO *create(WORD id) {
    return cdmCreateSelectItemInfo(res_, f_, id, nullptr, nullptr, &mm_, dm_.data(), pd_.data(), &mm_);
  }
  // The text is put together at the call and takes icon3_ as it is then, so a test that wants a
  // damaged icon changes the member before open(model()). Icon 1 has 256 colours, icons 2 and 3
  // have 16. Paper value 262 is a user-defined paper, and key 4 gives the upper bound of the
  // built-in list 0x000C.
  std::string model() {
    return "key 4 = 250\n"
           "docoption 0x0008 { name = \"Paper Size\" display = 1 default = 1 items = [1, 2] icon = 1 }\n"
           "docitem 1 { name = \"A4\" category = 0 target = 0 value = word 9 icon = 1 }\n"
           "docitem 2 { name = \"Custom\" category = 0 target = 0 value = word 262 icon = 2 }\n"
           "docoption 0x011A { name = \"Contrast\" display = 2 default = 1 items = [31, 32] }\n"
           "docitem 31 { name = \"Normal\" category = 0 target = 0 value = str \"normal\" }\n"
           "docitem 32 { name = \"Normaler\" category = 0 target = 0 value = str \"higher\" }\n"
           "docoption 0x010E { name = \"Colour\" display = 1 default = 1 items = [21, 22] }\n"
           "docitem 21 { name = \"Colour\" category = 0 target = 0 value = byte 1 icon = 3 }\n"
           "docitem 22 { name = \"Mono\" category = 0 target = 0 value = byte 0 }\n"
           "icon 1 { data = hex\"" + hex(iconDib(8, 4, 4, 0, 7, 0xF0000000)) + "\" }\n"
           "icon 2 { data = hex\"" + hex(iconDib(4, 4, 4, 16, 0x11, 0)) + "\" }\n" +
           "icon 3 { data = hex\"" + hex(icon3_) + "\" }\n";
  }
  HMODULE inst_ = nullptr, res_ = nullptr;
  PFINFO f_ = nullptr;
  // FALSE selects millimetres; the paper test passes TRUE to get inches.
  CDM_UNITS mm_{FALSE, 0};
  // Both blocks start zeroed at their full size, so settings a test does not store read as zero.
  Bytes dm_ = Bytes(VRD_FULL_SIZE), pd_ = Bytes(DDM_PRINTERDATA_SIZE);
  Bytes icon3_ = iconDib(4, 4, 4, 16, 0, 0);
};

TEST_F(SelectItems, ModelChoicesWithIconsAndPalettes) {
  open(model());
  SELECT_ITEM_INFO *s = create(0x011A);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::u16string(cdmGetSelectFuncName(s)), u"Contrast");
  // The method is the option's display number, 2 for this one.
  EXPECT_EQ(cdmGetSelMethod(s), 2);
  ASSERT_EQ(cdmGetSelectItemNum(s), 2);
  EXPECT_EQ(s->type, DDM_TYPE_STRING);
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(cdmGetSelectItemData(s, 1)->value)), u"higher");
  // Both sides of the valid range 0 to 1 give null instead of a pointer outside the choices.
  EXPECT_EQ(cdmGetSelectItemData(s, -1), nullptr);
  EXPECT_EQ(cdmGetSelectItemData(s, 2), nullptr);
  // The search takes the given text as the beginning of a choice's name, and the first match wins.
  // "Norm" begins both names and gives choice 0, "Normale" begins only "Normaler" and gives choice
  // 1, and "Normalest" begins neither.
  EXPECT_EQ(cdmGetSelectItemDevDataByItemName(s, u"Norm"), cdmGetSelectItemData(s, 0));
  EXPECT_EQ(cdmGetSelectItemDevDataByItemName(s, u"Normalest"), nullptr);
  EXPECT_EQ(cdmGetSelectItemDevDataByItemName(s, u"Normale"), cdmGetSelectItemData(s, 1));
  EXPECT_TRUE(cdmSetSelMethod(s, 3));
  EXPECT_EQ(cdmGetSelMethod(s), 3);
  EXPECT_EQ(cdmSelectInfoFree(s), 1);
  EXPECT_EQ(cdmSelectInfoFree(nullptr), 0);
  // A null record counts as -1, not as an empty list of 0.
  EXPECT_EQ(cdmGetSelectItemNum(nullptr), -1);

  // Choice 0 has a 256-colour icon and so a palette; choice 1 a 16-colour one.
  s = create(0x0008);
  ASSERT_NE(s, nullptr);
  HICON icon = cdmGetIconHandle(s, 0);
  ASSERT_NE(icon, nullptr);
  HPALETTE pal = cdmGetPaletteHandle(s, 0);
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY e{};
  // Pixel value 7 in the icon refers to table entry 7, which iconDib gave red 7 * 3 = 21 and blue
  // 7.
  ASSERT_EQ(GetPaletteEntries(pal, 7, 1, &e), 1u);
  EXPECT_EQ(e.peRed, 21);
  EXPECT_EQ(e.peBlue, 7);
  EXPECT_NE(cdmGetIconHandle(s, 1), nullptr);
  EXPECT_EQ(cdmGetPaletteHandle(s, 1), nullptr);
  ICONINFO ii{};
  // GetIconInfo hands out new bitmaps that the caller must delete; the icon itself stays with the
  // record.
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ii.hbmColor);
  EXPECT_EQ(GetPixel(dc, 2, 3), RGB(21, 248, 7)) << "colour of table entry 7";
  // In a monochrome mask a set bit reads as white and marks a pixel where the background shows
  // through.
  SelectObject(dc, ii.hbmMask);
  // Mask rows are stored bottom-up with the first four pixels set; all rows alike.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DeleteDC(dc);
  cdmSelectInfoFree(s);
}

TEST_F(SelectItems, UserPaperIsLabelledWithItsSize) {
  open(model());
  ASSERT_TRUE(kvLib_IsUsrDefPaper(262));
  // The index places this paper in three parallel runs of settings for width, length and name,
  // whose ids start 0x14 apart.
  WORD idx = kvLib_GetUsrDefPapIndex(262);
  // Sizes are in tenths of a millimetre: 1000 by 1500 appears as 100 x 150 mm.
  DWORD width = 1000, length = 1500;
  ASSERT_EQ(ddm_SetValue(DdmID(0x1701 + idx), nullptr, pd_.data(), DDM_TYPE_WORD, 2, &width), 0);
  ASSERT_EQ(ddm_SetValue(DdmID(0x1715 + idx), nullptr, pd_.data(), DDM_TYPE_WORD, 2, &length), 0);
  const char16_t *name = u"Card";
  // A string is passed as the address of its pointer. The size 10 matches "Card" with its
  // terminator, five 16-bit units.
  ASSERT_EQ(ddm_SetValue(DdmID(0x1729 + idx), nullptr, pd_.data(), DDM_TYPE_STRING, 10, &name), 0);
  SELECT_ITEM_INFO *s = create(0x0008);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::u16string(cdmGetSelectItemName(s, 0)), u"A4");
  EXPECT_EQ(std::u16string(cdmGetSelectItemName(s, 1)), u"Card 100 x 150 mm");
  CDM_UNITS inch{TRUE, 0};
  // The finished record is relabelled in place, with no need to build it again. The new label
  // starts from the stored name and not from the old label, and the ordinary paper beside it needs
  // no size.
  EXPECT_EQ(cdmEditPaperSelectData(res_, s->type, s, dm_.data(), pd_.data(), &inch), 1);
  EXPECT_EQ(std::u16string(cdmGetSelectItemName(s, 1)).substr(0, 5), u"Card ") << "the size in inches";
  EXPECT_NE(std::u16string(cdmGetSelectItemName(s, 1)).find(u" in"), std::u16string::npos);
  cdmSelectInfoFree(s);
  // The head alone already knows it will have 2 choices while its choice pointer is still null, so
  // a data lookup must return null even for an index below the count.
  SELECT_ITEM_INFO *head =
      local_CreateSelectInfoExceptItemInfo(res_, f_, 0x0008, nullptr, nullptr, &mm_, dm_.data(), pd_.data(), &mm_);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(cdmGetSelectItemNum(head), 2);
  EXPECT_EQ(cdmGetSelectItem(head), nullptr);
  EXPECT_EQ(cdmGetSelectItemData(head, 0), nullptr);
  cdmSelectInfoFree(head);
}

TEST_F(SelectItems, IconCountsAreCheckedAgainstTheRecord) {
  // The record is 136 bytes: 40 of header, 16 colours of 4 bytes, and 16 bytes each of image and
  // mask rows.
  Bytes good = iconDib(4, 4, 4, 16, 0, 0);
  HICON icon = nullptr;
  HPALETTE pal = nullptr;
  // The undamaged icon must succeed first; otherwise the refusals below could have some cause
  // other than the one byte or field changed.
  ASSERT_EQ(cdmCreateSelectItemIcon(nullptr, good.data(), DWORD(good.size()), &icon, &pal), 1);
  DestroyIcon(icon);
  // The damaged fields are found by their offsets in BITMAPINFOHEADER: size at 0, width at 4,
  // height at 8, compression at 16 and colours used at 32. FF 7F makes the header size 32767 in a
  // record of 136 bytes. Height 7 cannot be split into equal colour and mask halves, and 17
  // colours exceed the 16 that 4 bits can address.
  struct Case {
    const char *what;
    Bytes b;
  } cases[] = {
      {"one byte short", Bytes(good.begin(), good.end() - 1)},
      {"more colours than bits", [] { Bytes b = iconDib(4, 4, 4, 16, 0, 0); b[32] = 17; return b; }()},
      {"header larger than the record", [] { Bytes b = iconDib(4, 4, 4, 16, 0, 0); b[0] = 0xFF; b[1] = 0x7F; return b; }()},
      {"odd height", [] { Bytes b = iconDib(4, 4, 4, 16, 0, 0); b[8] = 7; return b; }()},
      {"wider than a mask row", [] { Bytes b = iconDib(4, 4, 4, 16, 0, 0); b[4] = 33; return b; }()},
      {"compressed", [] { Bytes b = iconDib(8, 4, 4, 0, 0, 0); b[16] = 1; return b; }()},
  };
  for (const Case &c : cases) {
    // With no spare bytes behind the record, a read past its end leaves the block, where a
    // sanitizer build can report it.
    Bytes exact(c.b);  // a heap block of exactly the record's size
    EXPECT_EQ(cdmCreateSelectItemIcon(nullptr, exact.data(), DWORD(exact.size()), &icon, &pal), 0) << c.what;
    // At the first case icon still holds the handle destroyed above, so null here shows that a
    // failing call clears its output.
    EXPECT_EQ(icon, nullptr) << c.what;
  }
  EXPECT_EQ(cdmDIBNumColors(good.data()), 16);
  // The older core header has no field for colours used, so the count follows from the depth: 8
  // bits give 256.
  BITMAPCOREHEADER core{sizeof core, 4, 4, 1, 8};
  EXPECT_EQ(cdmDIBNumColors(&core), 256);
}

TEST_F(SelectItems, ABrokenIconFailsTheRecord) {
  // Removes the last 4 bytes, one mask row. This has to come before open(), since model() copies
  // the icon's bytes into the text.
  icon3_ = Bytes(icon3_.begin(), icon3_.end() - 4);
  open(model());
  // Option 0x010E reaches icon 3 through its first choice. The second choice has no icon, yet the
  // whole record is refused.
  EXPECT_EQ(create(0x010E), nullptr);
  SELECT_ITEM_INFO *s = create(0x011A);
  EXPECT_NE(s, nullptr) << "other settings stand";
  cdmSelectInfoFree(s);
}

// A record holds one kind of value, freed by its type: a typed text's
// length range (numbers) with its default text as the valueless third
// choice stands; texts and numbers mixed among valued choices fail.
TEST_F(SelectItems, ChoicesOfOneRecordHoldOneKindOfValue) {
  // Owner's first two choices are the numbers 0 and 31 and its third is a string. The two Mixed
  // options share choices 4 and 5 in opposite order.
  open("docoption 0x1401 { name = \"Owner\" display = 6 default = 3 items = [1, 2, 3] }\n"
       "docitem 1 { name = \"\" value = short 0 }\n"
       "docitem 2 { name = \"\" value = short 31 }\n"
       "docitem 3 { name = \"\" value = str \"nobody\" }\n"
       "docoption 0x011A { name = \"Mixed\" display = 2 default = 1 items = [4, 5] }\n"
       "docitem 4 { name = \"A\" value = word 3 }\n"
       "docitem 5 { name = \"B\" value = str \"b\" }\n"
       "docoption 0x0116 { name = \"Mixed\" display = 2 default = 1 items = [5, 4] }\n");
  SELECT_ITEM_INFO *s = create(0x1401);
  ASSERT_NE(s, nullptr);
  // The type comes from the numeric choices, so the default text, which could not be freed under
  // it, is not kept as a value.
  EXPECT_EQ(s->type, DDM_TYPE_SHORT);
  EXPECT_EQ(cdmGetSelectItemData(s, 1)->value, 31u);
  EXPECT_FALSE(cdmGetSelectItemData(s, 2)->hasValue);
  EXPECT_EQ(cdmSelectInfoFree(s), 1);  // the sanitizer build sees a number freed as a block
  // Here the number comes first and the string second; 0x0116 lists them the other way round, so
  // the refusal may not depend on which kind settles the type.
  EXPECT_EQ(create(0x011A), nullptr);
  EXPECT_EQ(create(0x0116), nullptr);
}

// A model without an option for a built-in list still offers the list.
TEST_F(SelectItems, BuiltInListWithoutAModelOption) {
  open(model());
  SELECT_ITEM_INFO *s = create(0x000C);
  ASSERT_NE(s, nullptr);
  // The title would come from the model's option, and this model has none for 0x000C.
  EXPECT_EQ(cdmGetSelectFuncName(s), nullptr);
  ASSERT_EQ(cdmGetSelectItemNum(s), 3);
  // The upper bound is the model's key 4 = 250.
  EXPECT_EQ(cdmGetSelectItemData(s, 1)->value, 250u);
  cdmSelectInfoFree(s);
}

// Runs the same checks on a staged sample model in place of compiled text, so these tests do not
// call open(). The resource DLL is put to use before the model is opened and given up after the
// base class has closed it.
class SampleModel : public SelectItems {
 protected:
  void SetUp() override {
    SelectItems::SetUp();
    std::string dir = RootDir() + "/c/m";
    ASSERT_TRUE(sampleprinter::Stage(dir, ORVU_SAMPLE_MODELS));
    // Names given as res(1, N) come from the resource DLL beside the model.
    resource_startToUse(nullptr, u"C:\\m\\orvuui.dll");
    f_ = cddd_OpenPath(u"C:\\m\\ORVUC550.DDD");
    ASSERT_NE(f_, nullptr);
  }
  void TearDown() override {
    SelectItems::TearDown();
    resource_finishToUse();
  }
};

TEST_F(SampleModel, CopiesRangeAndPlainLists) {
  SELECT_ITEM_INFO *s = create(0x000C);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(cdmGetSelectFuncName(s), nullptr) << "the built-in range is named by the model's option";
  EXPECT_EQ(std::u16string(cdmGetSelectFuncName(s)), u"Copies");
  // Method 4 is described by three values in order: 1 and 999 are the bounds, and a third value
  // follows them.
  EXPECT_EQ(cdmGetSelMethod(s), 4);
  ASSERT_EQ(cdmGetSelectItemNum(s), 3);
  EXPECT_EQ(cdmGetSelectItemData(s, 0)->value, 1u);
  EXPECT_EQ(cdmGetSelectItemData(s, 1)->value, 999u);
  EXPECT_EQ(cdmGetSelectItemData(s, 2)->value, 1u);
  cdmSelectInfoFree(s);
  s = create(0x0152);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::u16string(cdmGetSelectFuncName(s)), u"Form Name");
  ASSERT_EQ(cdmGetSelectItemNum(s), 2);
  EXPECT_EQ(std::u16string(cdmGetSelectItemName(s, 1)), u"Fine");
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(cdmGetSelectItemData(s, 0)->value)), u"draft");
  cdmSelectInfoFree(s);
  // Two different refusals give the same null: the id is known but has no list, or the id does not
  // exist.
  EXPECT_EQ(create(0x0001), nullptr) << "a setting without a list";
  EXPECT_EQ(create(0x0FFF), nullptr) << "no such setting";
}

// The face list holds the fonts found; its name is the model's.
TEST_F(SampleModel, FaceListsAreNamedByTheModel) {
  // The names lie one after another, each with its own terminator, and the literal's implicit
  // terminator closes the list with an empty string. The count beside it must match the two names.
  WCHAR faces[] = u"Sans\0Serif\0";
  CDM_ENUM_ITEM_DATA names{2, faces};
  // create() passes no enumerated names, so the call is written out here.
  SELECT_ITEM_INFO *s = cdmCreateSelectItemInfo(res_, f_, 0x0166, nullptr, &names, &mm_, dm_.data(), pd_.data(), &mm_);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(cdmGetSelectFuncName(s), nullptr);
  EXPECT_EQ(std::u16string(cdmGetSelectFuncName(s)), u"Header Font");
  ASSERT_EQ(cdmGetSelectItemNum(s), 2);
  EXPECT_EQ(std::u16string(cdmGetSelectItemName(s, 1)), u"Serif");
  cdmSelectInfoFree(s);
}

// The record head and its choices made in two steps, as the property
// pages do when they show a setting before its list.
TEST_F(SampleModel, ChoicesAddedToARecordHead) {
  SELECT_ITEM_INFO *s =
      local_CreateSelectInfoExceptItemInfo(res_, f_, 0x000C, nullptr, nullptr, &mm_, dm_.data(), pd_.data(), &mm_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cdmGetSelectItem(s), nullptr);
  // The record's head was made for 0x000C, so choices of another setting are refused. The record
  // is left usable, as the next call fills it.
  EXPECT_EQ(cdmInitSelectItemDataTbl(f_, 0x000D, s, res_, nullptr, dm_.data(), pd_.data(), &mm_), 0)
      << "the record of another setting";
  ASSERT_EQ(cdmInitSelectItemDataTbl(f_, 0x000C, s, res_, nullptr, dm_.data(), pd_.data(), &mm_), 1);
  ASSERT_EQ(cdmGetSelectItemNum(s), 3);
  EXPECT_EQ(cdmGetSelectItemData(s, 1)->value, 999u);
  // A second filling is refused, which keeps the choices already made from being replaced without
  // being freed.
  EXPECT_EQ(cdmInitSelectItemDataTbl(f_, 0x000C, s, res_, nullptr, dm_.data(), pd_.data(), &mm_), 0)
      << "choices already made";
  cdmSelectInfoFree(s);
}

// The sample's icons by what they show: a sheet (16x16, 16 colours), colour
// bands (16x16, 256 colours with a palette) and a unit with a drawer (32x32).
std::string drawing(HICON icon, HPALETTE pal) {
  if (!icon) return "none";
  ICONINFO ii{};
  if (!GetIconInfo(icon, &ii)) return "unreadable";
  BITMAP bm{};
  GetObjectW(ii.hbmColor, sizeof bm, &bm);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ii.hbmColor);
  // Point (15, 20) lies outside a 16x16 bitmap, where GetPixel gives CLR_INVALID, so c is used
  // just in the 32x32 test.
  COLORREF a = GetPixel(dc, 8, 2), b = GetPixel(dc, 8, 12), c = GetPixel(dc, 15, 20);
  SelectObject(dc, ii.hbmMask);
  COLORREF corner = GetPixel(dc, 0, 0), middle = GetPixel(dc, 8, 8);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  // White in the mask lets the background through and black covers it, so a sheet must have a
  // clear corner and a solid middle.
  bool seeThrough = corner == RGB(255, 255, 255) && middle == RGB(0, 0, 0);
  if (bm.bmWidth == 16 && bm.bmHeight == 16 && !pal && a == RGB(255, 255, 255) && seeThrough) return "sheet";
  // The palette is required here and ruled out for the sheet, so a 256-colour icon that lost its
  // palette reads as "other".
  if (bm.bmWidth == 16 && bm.bmHeight == 16 && pal && a == RGB(255, 0, 0) && b == RGB(0, 0, 255)) return "bands";
  if (bm.bmWidth == 32 && bm.bmHeight == 32 && !pal && c == RGB(0, 0, 255) && corner == RGB(255, 255, 255))
    return "unit";
  return "other";
}

TEST_F(SampleModel, IconListsComeBackWhole) {
  // The last paper name is split into two literals because a hex escape takes every hex digit that
  // follows; joined, the 1 would become part of the character before it. Its size reads 0 x 0
  // because pd_ is still zeroed.
  struct Case {
    WORD id;
    std::vector<std::u16string> names;
    std::vector<std::string> icons;
  } cases[] = {
      // The user-defined paper is named after user paper 1 (the built-in
      // name without the resource file) and its size, none stored here.
      {0x0008,
       {u"A4", u"Letter", u"Legal", u"A5", u"\x30E6\x30FC\x30B6\x30FC\x5B9A\x7FA9" u"1 0 x 0 mm"},
       {"sheet", "sheet", "none", "none", "none"}},
      {0x000D, {u"Automatically Select", u"Tray 1 (Bypass)", u"Tray 2", u"Optional Tray 3"}, {"none", "none", "none", "none"}},
      {0x010E, {u"Colour", u"Black and White", u"Auto Colour"}, {"bands", "bands", "bands"}},
      {0x1001, {u"Not Installed", u"Installed"}, {"unit", "unit"}},
      {0x1002, {u"Not Installed", u"Installed"}, {"none", "none"}},
  };
  for (const Case &c : cases) {
    SELECT_ITEM_INFO *s = create(c.id);
    EXPECT_NE(s, nullptr) << std::hex << c.id;
    // A missing record skips to the next list instead of ending the test, so one run reports on
    // the remaining lists too.
    if (!s) continue;
    EXPECT_EQ(cdmGetSelectItemNum(s), LONG(c.names.size())) << std::hex << c.id;
    // With a wrong count the loop below could ask for a name that is not there, so the record is
    // freed and the list left.
    if (cdmGetSelectItemNum(s) != LONG(c.names.size())) {
      cdmSelectInfoFree(s);
      continue;
    }
    for (size_t i = 0; i < c.names.size(); ++i) {
      LONG k = LONG(i);
      EXPECT_EQ(std::u16string(cdmGetSelectItemName(s, k)), c.names[i]) << std::hex << c.id << " " << i;
      EXPECT_EQ(drawing(cdmGetIconHandle(s, k), cdmGetPaletteHandle(s, k)), c.icons[i]) << std::hex << c.id << " " << i;
    }
    cdmSelectInfoFree(s);
  }
}

}  // namespace
