// The bytes of each control record.
#include "render/xl/xlic.h"

#include "tests/render/ctl/ctlfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// An output over its own memory, without a state cache. The tests make a new one for each case, so
// no bytes carry over.
struct Sink {
  XlMemorySink mem;
  XlOutput out{};
  Sink() { xl_output_initMemory(&out, &mem, XL_SIDE_RENDERER, nullptr); }
  std::vector<BYTE>& bytes() { return mem.bytes; }
};

TEST(XlIc, RecordsWithoutPayloadAreFiveBytes) {
  // Each record is the code as a byte value (C0 and the code), an attribute (F8 FF) and the
  // closing byte FF: 2 + 2 + 1 bytes.
  const std::vector<std::pair<BYTE, std::function<int(XlOutput*)>>> cases = {
      {128, xl_ic_enable},          {129, xl_ic_disable},         {131, xl_ic_close},
      {135, xl_ic_pageStoring_dispose}, {139, xl_ic_showpage},    {140, xl_ic_endpage},
      {142, xl_ic_startjob},        {143, xl_ic_openprinter},     {146, xl_ic_beginstamp},
      {147, xl_ic_endstamp},        {148, xl_ic_linkimagestart},  {149, xl_ic_linkimageend},
  };
  for (const auto& [code, write] : cases) {
    Sink s;
    ASSERT_EQ(write(&s.out), 0);
    EXPECT_EQ(s.bytes(), (std::vector<BYTE>{0xC0, code, 0xF8, 0xFF, 0xFF})) << int(code);
  }
}

TEST(XlIc, ColorModeRecordBytesWithZeroPadding) {
  Sink s;
  ASSERT_EQ(xl_ic_setcolormode(&s.out, 1, 2), 0);
  // 0x8D is record 141. Its 8-byte payload holds each argument in four bytes, low byte first, and
  // the upper three must be written as 0 instead of being left undefined.
  EXPECT_EQ(s.bytes(), (std::vector<BYTE>{0xC0, 0x8D, 0xF8, 0xFF, 0xFF, 0xFB, 0x08, 1, 0, 0, 0, 2, 0, 0, 0}));
}

TEST(XlIc, PayloadLengthFormSwitchesAt256) {
  for (DWORD n : {0u, 1u, 255u, 256u, 1000u}) {
    Sink s;
    std::vector<BYTE> payload(n, 0x5A);
    ASSERT_EQ(xl_ic_record(&s.out, 200, payload.data(), n), 0);
    const std::vector<BYTE>& b = s.bytes();
    // An empty payload leaves out the embedded data element altogether, instead of writing one of
    // length 0.
    if (n == 0) {
      EXPECT_EQ(b.size(), 5u);
    } else if (n < 256) {
      // 5 record bytes, then FB and a one-byte length. From 256 on it is FA and a four-byte
      // length, which makes 10.
      ASSERT_EQ(b.size(), 7u + n);
      EXPECT_EQ(b[5], 0xFB);
      EXPECT_EQ(b[6], n);
    } else {
      ASSERT_EQ(b.size(), 10u + n);
      EXPECT_EQ(b[5], 0xFA);
      DWORD len;
      // The length starts at offset 6, which need not be aligned for a DWORD, so it is copied out
      // and not read through a cast pointer.
      std::memcpy(&len, &b[6], 4);
      EXPECT_EQ(len, n);
    }
  }
}

TEST(XlIc, FixedPayloadRecordsDecode) {
  Sink s;
  const FLOAT m[6] = {1, 0, 0, 1, 12.5f, -3};
  ASSERT_EQ(xl_ic_pageStoring_init(&s.out, 3, 80), 0);
  // The last two fields, 7 and 9, share the fifth 32-bit value of the payload: 7 in its low half
  // and 9 in its high half, together 0x00090007.
  XlIcStoringStart st{2, XLIC_STORE_ALL, 1, 1, 7, 9};
  ASSERT_EQ(xl_ic_pageStoring_start(&s.out, &st), 0);
  ASSERT_EQ(xl_ic_pageStoring_stop(&s.out, 7), 0);
  ASSERT_EQ(xl_ic_output_aStoredPage_withOtherPageColor(&s.out, m, XLIC_REPLAY_WHOLE, 7, -1, 2, 0xFFFF), 0);
  ASSERT_EQ(xl_ic_setcoordinate(&s.out, m), 0);
  ASSERT_EQ(xl_ic_startpage(&s.out, 210.5f, 297, 2, 4, XLIC_PAPER_CUSTOM), 0);
  ASSERT_EQ(xl_ic_closeprinter(&s.out, TRUE), 0);
  ASSERT_EQ(xl_ic_timeout(&s.out, XLIC_TIME_VERSION), 0);

  const auto r = ctltest::records(s.bytes());
  // The decoded records must come in the order of the calls above; the indexes into r below rely
  // on it.
  ASSERT_EQ(ctltest::codes(r), (std::vector<BYTE>{132, 133, 134, 136, 137, 138, 144, 145}));
  auto init = r[0].as<XlIcStoringInit>();
  EXPECT_EQ(init.firstPage, 3);
  EXPECT_EQ(init.growth, 80);
  // The spool side reads record 133 as five 32-bit values.
  DWORD five[5];
  std::memcpy(five, r[1].payload.data(), 20);
  EXPECT_EQ(five[4] & 0xFFFF, 7u);
  EXPECT_EQ(five[4] >> 16, 9u);
  auto rep = r[3].as<XlIcReplay>();
  EXPECT_EQ(rep.kind, 1u);
  EXPECT_EQ(rep.page, 7);
  EXPECT_EQ(rep.colorMode, -1);
  EXPECT_EQ(rep.jobColorMode, 2u);
  EXPECT_EQ(rep.last, 0xFFFF);
  EXPECT_EQ(rep.zero, 0);
  EXPECT_EQ(rep.matrix[4], 12.5f);
  EXPECT_EQ(r[4].payload.size(), 24u);
  auto sp = r[5].as<XlIcStartPage>();
  EXPECT_EQ(sp.width, 210.5f);
  EXPECT_EQ(sp.colorArg, 2);
  EXPECT_EQ(sp.trayArg, 4);
  EXPECT_EQ(sp.paperArg, 81);
  EXPECT_EQ(sp.zero, 0);
  // Read as one 32-bit value the arguments carry no stray bits.
  DWORD third;
  std::memcpy(&third, r[5].payload.data() + 8, 4);
  // From the low byte up: colour argument 2, tray argument 4, paper argument 81 (0x51), and a zero
  // byte on top.
  EXPECT_EQ(third, 0x00510402u);
  EXPECT_EQ(r[6].payload, std::vector<BYTE>{1});
  EXPECT_EQ(r[7].payload, std::vector<BYTE>{6});
}

TEST(XlIc, StoringStartRefusesModeBitsOutsideTheMask) {
  // 0x102 has a bit above the low byte, so the mask has to be applied to the whole DWORD.
  for (DWORD bits : {0x0u, 0x1u, 0x3u, 0x40u, 0x3Fu, 0x102u}) {
    Sink s;
    XlIcStoringStart st{0, bits, 0, 0, 1, 0};
    EXPECT_EQ(xl_ic_pageStoring_start(&s.out, &st), -1) << bits;
    // The check comes before the first write, so a refused call leaves no half record behind.
    EXPECT_TRUE(s.bytes().empty());
  }
  for (DWORD bits : {XLIC_STORE_ALL, XLIC_STORE_AUTOCOLOR, XLIC_STORE_POSTER, XLIC_STORE_BOOKLET}) {
    Sink s;
    XlIcStoringStart st{0, bits, 0, 0, 1, 0};
    EXPECT_EQ(xl_ic_pageStoring_start(&s.out, &st), 0) << bits;
  }
}

TEST(XlIc, DevmodeRecordIsAlways8192Bytes) {
  Sink s;
  std::vector<BYTE> dm(XLIC_DEVMODE_SIZE, 0xA5);
  ASSERT_EQ(xl_ic_setdevmode(&s.out, dm.data()), 0);
  const auto r = ctltest::records(s.bytes());
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].payload.size(), 8192u);
  EXPECT_TRUE(std::equal(dm.begin(), dm.end(), r[0].payload.begin()));
  // The block given is shorter than the payload; the bytes from 5368 to 8191 are padding and must
  // be 0. The 0xA5 fill of the source makes any copied byte there stand out.
  EXPECT_TRUE(std::all_of(r[0].payload.begin() + 5368, r[0].payload.end(), [](BYTE b) { return b == 0; }));
}

TEST(XlIc, DocumentNameRecords) {
  struct Case {
    DWORD units;  // characters in the name
    bool terminated;
    size_t bytes;
  };
  // The payload is (units + 1) * 2 bytes, as the terminator is sent too: 5 characters give 12
  // bytes, 260 give 522.
  for (const Case& c : {Case{0, true, 2}, Case{5, true, 12}, Case{259, true, 520}, Case{260, false, 522}}) {
    std::vector<WCHAR> name(261, 0);
    for (DWORD i = 0; i < c.units; ++i) name[i] = u'a' + i % 26;
    if (!c.terminated) name[260] = u'X';  // past the field: never sent
    Sink s;
    // This call gets the field size and must find the end of the name itself, while xl_ic_open
    // gets the exact length; both must send the same payload. For 260 characters no terminator
    // lies within the field, so the writer has to add one instead of reading on into the X.
    ASSERT_EQ(xl_ic_setdocname(&s.out, name.data(), 260), 0);
    ASSERT_EQ(xl_ic_open(&s.out, name.data(), c.units), 0);
    const auto r = ctltest::records(s.bytes());
    ASSERT_EQ(ctltest::codes(r), (std::vector<BYTE>{152, 130}));
    for (const auto& rec : r) {
      ASSERT_EQ(rec.payload.size(), c.bytes) << c.units;
      EXPECT_EQ(rec.payload[c.bytes - 1], 0);
      EXPECT_EQ(rec.payload[c.bytes - 2], 0);
    }
  }
}

TEST(XlIc, BlockRecordsCarryTheirBlocks) {
  // One field in each zeroed block gets a value of its own, enough to show that every record
  // carries its own block.
  jobInfo ji{};
  ji.copies = 3;
  layoutInfo li{};
  li.zoom = 100;
  pageCtrl pc{};
  pc.state = 3;
  std::vector<BYTE> pd(XLIC_SIZE_SETPRINTERDATA, 7);
  Sink s;
  ASSERT_EQ(xl_ic_setprinterdata(&s.out, pd.data()), 0);
  ASSERT_EQ(xl_ic_setjobinfo(&s.out, &ji), 0);
  ASSERT_EQ(xl_ic_setlayoutinfo(&s.out, &li), 0);
  ASSERT_EQ(xl_ic_setpagectrl(&s.out, &pc), 0);
  const auto r = ctltest::records(s.bytes());
  ASSERT_EQ(ctltest::codes(r), (std::vector<BYTE>{151, 153, 154, 155}));
  EXPECT_EQ(r[0].payload, pd);
  EXPECT_EQ(r[1].as<jobInfo>().copies, 3);
  EXPECT_EQ(r[2].as<layoutInfo>().zoom, 100);
  EXPECT_EQ(r[3].as<pageCtrl>().state, 3u);
}

// Builds a block of a 16-byte header, count slots of itemSize bytes and count DWORDs at the end. A
// slot starts with its text length, followed by the text. For 2 slots of 64 bytes the slots begin
// at 16 and 80, the DWORDs at 144 and 148, and the block ends at 152. itemSize must be at least 7
// to hold the length and the text; bytes not set stay 0xEE.
std::vector<BYTE> jclBlock(DWORD count, DWORD itemSize, size_t extra = 0) {
  std::vector<BYTE> b(jclHeaderBlock_size(count, itemSize) + extra, 0xEE);
  JCLHeaderBlock h{count, itemSize, 0xDEAD, 0xBEEF};
  std::memcpy(b.data(), &h, sizeof h);
  for (DWORD i = 0; i < count; ++i) {
    DWORD n = 3;
    std::memcpy(&b[16 + i * itemSize], &n, 4);
    std::memcpy(&b[16 + i * itemSize + 4], "@PJ", 3);
    DWORD off = 2 + i;
    std::memcpy(&b[16 + count * itemSize + 4 * i], &off, 4);
  }
  return b;
}

TEST(XlIc, JclHeaderRecordLengthComesFromTheBlock) {
  // Given more bytes than the block spans, only the span goes out.
  std::vector<BYTE> b = jclBlock(2, 64, 100);
  Sink s;
  // 252 bytes are offered, but the header describes 152, and that is the length sent.
  ASSERT_EQ(xl_ic_setjclheaders(&s.out, b.data(), static_cast<DWORD>(b.size())), 0);
  const auto r = ctltest::records(s.bytes());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, 156);
  ASSERT_EQ(r[0].payload.size(), 16u + 2 * (64 + 4));
  EXPECT_TRUE(std::equal(r[0].payload.begin(), r[0].payload.end(), b.begin()));

  const BYTE* text = nullptr;
  DWORD n = 0, placeholder = 0;
  ASSERT_TRUE(jclHeaderBlock_item(r[0].payload.data(), r[0].payload.size(), 1, &text, &n, &placeholder));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::memcmp(text, "@PJ", 3), 0);
  // Item 1 was given 2 + 1 = 3 by the builder. Index 2 is one past the last item and must be
  // refused.
  EXPECT_EQ(placeholder, 3u);
  EXPECT_FALSE(jclHeaderBlock_item(r[0].payload.data(), r[0].payload.size(), 2, &text, &n, &placeholder));
}

TEST(XlIc, JclHeaderRecordRefusesBlocksThatClaimMoreThanGiven) {
  struct Case {
    DWORD count, itemSize;
    DWORD given;
  };
  const std::vector<BYTE> b = jclBlock(2, 64);
  // In turn: shorter than the header, one byte short of the 152 needed, and sizes whose product
  // passes 32 bits. Computed in 32 bits that last span would wrap to 16 + 0xFFFFFFFF * 3 = 13 and
  // seem to fit in 4096.
  for (const Case& c : {Case{2, 64, 15}, Case{2, 64, 16 + 2 * 68 - 1}, Case{0xFFFFFFFF, 0xFFFFFFFF, 4096},
                        Case{3, 64, 16 + 2 * 68}}) {
    // The buffer is larger than or equal to each length given, so the refusal depends on the
    // stated length and not on the memory behind it.
    std::vector<BYTE> blk(4096, 0);
    JCLHeaderBlock h{c.count, c.itemSize, 0, 0};
    std::memcpy(blk.data(), &h, 16);
    Sink s;
    EXPECT_EQ(xl_ic_setjclheaders(&s.out, blk.data(), c.given), -1) << c.count << " " << c.given;
    EXPECT_TRUE(s.bytes().empty());
  }
  // An item whose text length passes its slot is no item.
  std::vector<BYTE> bad = b;
  // A 64-byte slot has 60 bytes left after its length field, so 61 is the first length that no
  // longer fits.
  DWORD n = 61;
  std::memcpy(&bad[16], &n, 4);
  EXPECT_FALSE(jclHeaderBlock_item(bad.data(), bad.size(), 0, nullptr, nullptr, nullptr));
}

TEST(XlIc, RefusedWriteStopsTheRecord) {
  std::vector<BYTE> dm(XLIC_DEVMODE_SIZE, 1);
  // The full record would be 5 + 5 + 8192 = 8202 bytes. The limits cut it before the first byte,
  // within the leading bytes, right after them, inside the length, in the copied data and in the
  // zero padding; each cut must be reported as -1.
  for (size_t limit : {0u, 3u, 5u, 7u, 100u, 8000u}) {
    Sink s;
    s.mem.limit = limit;
    EXPECT_EQ(xl_ic_setdevmode(&s.out, dm.data()), -1) << limit;
    EXPECT_LE(s.bytes().size(), limit);
  }
}

}  // namespace
