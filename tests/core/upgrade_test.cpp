// Upgrade of old DEVMODEs and printer-data blocks. Old blocks are built
// byte by byte from the translation tables; the model's defaults come from
// a small stand-in of the DEVMODE core.
#include "core/upgrade.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ddm_access.h"
#include "ddm_layout.h"
#include "tests/support/hosttest.h"
#include "win/windows.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies bytes because old layouts may place fields at unaligned offsets. The value is cut to 16
// bits, and the caller makes sure that both bytes lie inside the block.
void put16(BYTE *b, size_t at, DWORD v) {
  WORD w = WORD(v);
  memcpy(b + at, &w, 2);
}
void put32(BYTE *b, size_t at, DWORD v) { memcpy(b + at, &v, 4); }
// Callers pass null for the block in which the ID does not live. For numbers only: a string or
// font ID returns an address inside the block, which the cast to DWORD could cut off.
DWORD get(void *dm, void *pd, DdmID id) {
  WORD t;
  DWORD s;
  ULONG_PTR v = 0;
  EXPECT_EQ(ddm_GetValue(id, dm, pd, &t, &s, &v), 0) << std::hex << id;
  return DWORD(v);
}
// Reads first to learn the type and size that ddm_SetValue needs. A failed ASSERT leaves this
// helper but not the test that called it.
void set(void *dm, void *pd, DdmID id, DWORD v) {
  WORD t;
  DWORD s;
  ULONG_PTR old = 0;
  ASSERT_EQ(ddm_GetValue(id, dm, pd, &t, &s, &old), 0) << std::hex << id;
  ASSERT_EQ(ddm_SetValue(id, dm, pd, t, s, &v), 0) << std::hex << id;
}

constexpr WORD kModelId = 0x0013;  // family 0x10

// The stand-in DEVMODE core and printer.
struct Env {
  WORD modelId = kModelId;
  // Left empty it stands for a printer whose data cannot be read; readPrinterData then returns 0.
  Bytes printerData;
  int printerReads = 0;
  std::vector<Bytes> savedNonDev;
  bool duplexStandard = false;
  UPGRADE_ENV env{};

  // The lambdas capture nothing, so they convert to plain function pointers and get their Env back
  // through the model pointer. That pointer refers to this very object: a copied or moved Env
  // would still call into the old one.
  Env() {
    env.model = this;
    // Fills whichever of the two blocks is given. IDs not listed keep what the block held, so a
    // caller that wants them to be 0 passes a zeroed block. It writes through setting IDs and
    // therefore works only after ddm_AccessInit.
    env.setDefaults = [](void *m, void *dm, void *pd, LPCWSTR) -> int {
      Env *e = static_cast<Env *>(m);
      if (dm) {
        set(dm, nullptr, 0x0002, 0x401);
        set(dm, nullptr, 0x0003, 0x5010);
        set(dm, nullptr, 0x0004, 220);
        set(dm, nullptr, 0x0005, 1312);
        set(dm, nullptr, 0x0101, 0x5010);
        set(dm, nullptr, 0x0102, 0x1004);
        const WCHAR *name = u"ORVU C1";
        // A string is passed as the address of its pointer. The 16 bytes are seven characters and
        // the terminator.
        EXPECT_EQ(ddm_SetValue(0x0103, dm, nullptr, DDM_TYPE_STRING, 16, &name), 0);
        set(dm, nullptr, 0x000C, 1);
        set(dm, nullptr, 0x000D, 7);
        set(dm, nullptr, 0x0109, 3);
        set(dm, nullptr, 0x010F, 8);
        set(dm, nullptr, 0x015E, 5);
        set(dm, nullptr, 0x052C, 1);
        set(dm, nullptr, 0x0516, 1);
        set(dm, nullptr, 0x0701, 0x5010);
        set(dm, nullptr, 0x0702, 0x33);
      }
      if (pd) {
        set(nullptr, pd, 0x200A, DDM_PRINTERDATA_SIZE);
        set(nullptr, pd, 0x200B, 0x1004);
        set(nullptr, pd, 0x200C, 0x5010);
        set(nullptr, pd, 0x1411, e->modelId);
        set(nullptr, pd, 0x1426, 10);
        set(nullptr, pd, 0x200E, 1);
      }
      return 1;
    };
    // Builds complete defaults in two scratch blocks and carries the one ID over, so the rest of
    // the caller's blocks stays untouched. It moves the value as a number and thus suits numeric
    // settings only. An ID that setDefaults does not set comes back as 0.
    env.resetToDefault = [](void *m, DdmID id, void *dm, void *pd) -> int {
      Env *e = static_cast<Env *>(m);
      Bytes d(VRD_FULL_SIZE), p(DDM_PRINTERDATA_SIZE);
      e->env.setDefaults(m, d.data(), p.data(), nullptr);
      WORD t;
      DWORD s;
      ULONG_PTR v = 0;
      if (ddm_GetValue(id, d.data(), p.data(), &t, &s, &v) != 0) return 0;
      DWORD x = DWORD(v);
      return ddm_SetValue(id, dm, pd, t, s, &x) == 0;
    };
    env.readPrinterData = [](void *m, LPCWSTR, BYTE *block) -> int {
      Env *e = static_cast<Env *>(m);
      // Counted before the check for data, so failed reads are included.
      ++e->printerReads;
      if (e->printerData.empty()) return 0;
      memcpy(block, e->printerData.data(), DDM_PRINTERDATA_SIZE);
      return 1;
    };
    env.saveNonDev = [](void *m, LPCWSTR, const BYTE *nd) -> int {
      // Stores a copy of the bytes, so the tests can look at them after upgrade_Devmode has
      // returned.
      static_cast<Env *>(m)->savedNonDev.emplace_back(nd, nd + VRD_NONDEV_SIZE);
      return 1;
    };
    env.isStandardOption = [](void *m, DdmID id) -> int {
      return id == 0x1007 && static_cast<Env *>(m)->duplexStandard;
    };
  }
  // Once the settings access is bound.
  void makePrinter() {
    // The values set below are nonzero so that a copy is told from an untouched field: the tests
    // expect 7 and 1 in 0x01C8 and 0x01C9, the numbers given here to 0x1613 and 0x1614.
    printerData.assign(DDM_PRINTERDATA_SIZE, 0);
    env.setDefaults(this, nullptr, printerData.data(), nullptr);
    set(nullptr, printerData.data(), 0x1613, 7);
    set(nullptr, printerData.data(), 0x1614, 1);
    set(nullptr, printerData.data(), 0x1611, 1);
    set(nullptr, printerData.data(), 0x1612, 1);
  }
};

// Fixture with the settings access bound for the whole test. makePrinter comes last in SetUp
// because it writes through setting IDs, whereas the Env constructor, which runs before SetUp,
// just stores pointers.
class Upgrade : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    inst_ = LoadLibraryW(u"upgradetest_bound.dll");
    ASSERT_NE(inst_, nullptr);
    ASSERT_EQ(ddm_AccessInit(inst_), 1);
    env_.makePrinter();
  }
  void TearDown() override {
    ddm_AccessEnd();
    FreeLibrary(inst_);
    HostTest::TearDown();
  }
  // The 1532-byte DEVMODE part of the defaults.
  Bytes defaultsPart() {
    // Starts from a full block because the defaults include 0x0701 and 0x0702, which lie behind
    // the DEVMODE part, and cuts it to size afterwards.
    Bytes full(VRD_FULL_SIZE);
    env_.env.setDefaults(&env_, full.data(), nullptr, nullptr);
    full.resize(VRD_DEVMODE_SIZE);
    return full;
  }
  HMODULE inst_ = nullptr;
  Env env_;
};

// ---- old DEVMODEs from the tables ------------------------------------------------

const TransDmGeneration *generationOf(WORD v) {
  for (DWORD i = 0; i < TransDM_GenerationCount; ++i)
    if (v >= TransDM_GenerationTbl[i].low && v <= TransDM_GenerationTbl[i].high) return &TransDM_GenerationTbl[i];
  return nullptr;
}

// offset and width say which bytes of the old block hold the field; size is the figure from the
// table. The two can differ, as when a word field is reduced to a width of 1.
struct Field {
  DdmID id;
  WORD type;
  DWORD offset, size, width;
};

bool currentIsByte(DdmID id) {
  const DdmLayoutRow *r = upgrade_LayoutRow(id);
  return r && r->type == DDM_TYPE_BYTE;
}

// Every field an old version lays out, in table order.
std::vector<Field> fieldsOf(WORD version) {
  std::vector<Field> out;
  const TransDmGeneration *g = generationOf(version);
  // The tables add up: a version has the fields of each table up to its own. The loop ends at the
  // first newer table, so it relies on their ascending order.
  for (size_t t = 0; g && t < g->count && g->tables[t].version <= version; ++t)
    for (size_t r = 0; r < g->tables[t].count; ++r) {
      const TransDmRun &run = g->tables[t].runs[r];
      DWORD off = run.offset;
      for (DWORD id = run.first; id <= run.last; ++id, off += TransDM_FieldStep(run.type, run.size)) {
        DWORD w = TransDM_FieldStep(run.type, run.size);
        // A word field of the second generation whose setting is a byte today counts as one byte
        // wide. The run still advances by the full step, so the offsets of the following IDs do
        // not change.
        if ((run.type == DDM_TYPE_WORD || run.type == DDM_TYPE_SHORT) && g->generation == 2 && currentIsByte(DdmID(id)))
          w = 1;
        out.push_back({DdmID(id), run.type, off, run.size, w});
      }
    }
  return out;
}

// An old DEVMODE of the version: every field a value of its own, then the
// key. Its length is dmSize + dmDriverExtra, exactly.
Bytes oldDevmode(WORD version, DWORD length = 0) {
  std::vector<Field> fields = fieldsOf(version);
  DWORD end = 0;
  // The end of the furthest field. The buffer is made at least this long even when a shorter
  // length is asked for, so the fields can be written first and cut off at the end.
  for (const Field &f : fields) end = std::max(end, f.offset + f.width);
  if (!length) length = std::max<DWORD>(end, VRD_DEVMODE_SIZE);
  Bytes b(std::max<DWORD>(length, end), 0);
  // Numbers are 1 plus the ID modulo 97, that is 1 to 97: never 0 and small enough for a byte. ID
  // 0x0702 is 1794, with remainder 48, and gets 49.
  for (const Field &f : fields) {
    BYTE *p = b.data() + f.offset;
    // Coupled settings take values that stand together: a margin code of
    // 0-8, positions 0 (no binding-edge pairing needed), portrait.
    DWORD v = 1 + f.id % 97;
    if (f.id == 0x010B) v = 3;
    if (f.id == 0x0140 || f.id == 0x0155) v = 0;
    if (f.id == 0x0007) v = 1;
    switch (f.type) {
      case DDM_TYPE_STRING: {
        // Spells the ID in letters, so strings that changed places would be noticed: 0x0103 gives
        // "Tbad".
        char16_t text[5] = {u'T', char16_t(u'a' + (f.id >> 8) % 26), char16_t(u'a' + (f.id >> 4) % 16),
                            char16_t(u'a' + f.id % 16), 0};
        memset(p, 0, f.size);
        // Two bytes stay free for the terminator, which the memset has already written. Short
        // fields hold fewer than the four letters.
        memcpy(p, text, std::min<DWORD>(f.size - 2, 8));
        break;
      }
      case DDM_TYPE_FONT:
        for (DWORD i = 0; i < f.size; ++i) p[i] = BYTE(i + f.id);
        break;
      case DDM_TYPE_FLAG:
        // Odd IDs are set and even ones clear, so both states pass through the translation.
        put32(p, 0, f.id & 1);
        break;
      default:
        if (f.width == 1) p[0] = BYTE(v);
        else if (f.width == 2) put16(p, 0, v);
        else put32(p, 0, v);
    }
  }
  BYTE *p = b.data();
  // Written after the fields, since the loop has filled these places too. In a DEVMODE, 64 is the
  // public version, 66 the driver version, 68 dmSize and 70 dmDriverExtra. The private part begins
  // at 220 with the structure version, followed by the driver version and the model name.
  put16(p, 64, 0x401);
  put16(p, 66, version);
  put16(p, 68, 220);
  put16(p, 70, length - 220);
  put16(p, 220, version);
  put16(p, 222, 0x1000);
  memset(p + 224, 0, 64);
  memcpy(p + 224, u"orvu c1", 14);  // the model name is compared without case
  if (version <= 0x3002) put16(p, 344, 8);  // the only pattern resolutions there were: 1, 8
  b.resize(length);
  return b;
}

// Settings that corrections set rather than carry over, and the key.
const std::set<DdmID> kDerived = {0x0104, 0x0105, 0x0002, 0x0003, 0x0004, 0x0005, 0x000D, 0x000E, 0x0012, 0x0014, 0x0015, 0x0101,
                                  0x0102, 0x0103, 0x0109, 0x010C, 0x010D, 0x010E, 0x0123, 0x0127, 0x0128, 0x0141,
                                  0x0143, 0x0144, 0x014B, 0x015C, 0x0186, 0x0509, 0x0516, 0x052C, 0x01BC, 0x01BE,
                                  0x01C6, 0x01C7, 0x01C8, 0x01C9, 0x0534, 0x0535, 0x0536};

TEST_F(Upgrade, EveryOldLayoutIsTranslated) {
  const WORD versions[] = {0x0100, 0x2000, 0x3000, 0x3002, 0x4000, 0x4001, 0x4002, 0x4003,
                           0x4004, 0x4005, 0x4006, 0x4007, 0x5000, 0x5001, 0x5002};
  for (WORD v : versions) {
    SCOPED_TRACE(testing::Message() << std::hex << "version " << v);
    Bytes src = oldDevmode(v);
    std::unique_ptr<BYTE[]> exact(new BYTE[src.size()]);  // a read past it is caught
    memcpy(exact.get(), src.data(), src.size());
    Bytes dst(VRD_FULL_SIZE);
    env_.savedNonDev.clear();
    ASSERT_EQ(upgrade_Devmode(&env_.env, exact.get(), dst.data(), u"P", TRUE), 0);
    EXPECT_EQ(get(dst.data(), nullptr, 0x0101), 0x5010u);
    EXPECT_EQ(get(dst.data(), nullptr, 0x0102), 0x1004u);
    EXPECT_EQ(get(dst.data(), nullptr, 0x0004), 220u);
    EXPECT_EQ(get(dst.data(), nullptr, 0x0005), 1312u);
    ASSERT_EQ(env_.savedNonDev.size(), 1u) << "the printer's default hands its non-device data on";
    // The upgrade leaves the two parts in different places: the DEVMODE in dst and the non-device
    // data with saveNonDev. Joined in one block, both can be read by setting ID.
    Bytes full(VRD_FULL_SIZE);
    memcpy(full.data(), dst.data(), VRD_DEVMODE_SIZE);
    memcpy(full.data() + VRD_NONDEV_OFFSET, env_.savedNonDev[0].data(), VRD_NONDEV_SIZE);
    int checked = 0;
    for (const Field &f : fieldsOf(v)) {
      if (kDerived.count(f.id)) continue;
      SCOPED_TRACE(testing::Message() << std::hex << "id " << f.id);
      WORD t;
      DWORD s;
      ULONG_PTR cell = 0;
      ASSERT_EQ(ddm_GetValue(f.id, full.data(), nullptr, &t, &s, &cell), 0);
      const BYTE *old = src.data() + f.offset;
      if (f.type == DDM_TYPE_STRING) {
        std::u16string want, got;
        // The size is in bytes, so the loop goes by two and also ends at the field's end when no
        // terminator comes first.
        for (DWORD i = 0; i + 1 < f.size; i += 2) {
          WCHAR c;
          memcpy(&c, old + i, 2);
          if (!c) break;
          want += c;
        }
        // The cell holds the value's address inside the block.
        const BYTE *at = reinterpret_cast<const BYTE *>(cell);
        // Checked before the address is followed, so a wrong one fails the test instead of reading
        // foreign memory.
        ASSERT_TRUE(at >= full.data() && at < full.data() + full.size());
        for (const BYTE *q = at; q + 2 <= full.data() + full.size(); q += 2) {
          WCHAR c;
          memcpy(&c, q, 2);
          if (!c) break;
          got += c;
        }
        EXPECT_EQ(got, want);
      } else if (f.type == DDM_TYPE_FONT) {
        EXPECT_EQ(memcmp(reinterpret_cast<const BYTE *>(cell), old, f.size), 0);
      } else if (f.type == DDM_TYPE_FLAG || ddmIsBitFlagId(f.id)) {
        DWORD o = 0;
        // Copies as many bytes as the field had into a zeroed DWORD. Just zero against nonzero is
        // compared, so it does not matter how either layout stores a flag.
        memcpy(&o, old, f.width);
        EXPECT_EQ(cell != 0, o != 0);
      } else {
        // The old bytes read as the current layout reads them (byte lanes
        // of a shared field, a byte field reached by a word).
        const DdmLayoutRow *row = upgrade_LayoutRow(f.id);
        ASSERT_NE(row, nullptr);
        // Puts the old bytes at the setting's current place and lets ddm_GetValue read them, which
        // yields the expected number in the current type. Offsets of IDs from 0x0701 on count from
        // the non-device part. The four spare bytes give room when the old field is wider than the
        // current one at the block's end.
        Bytes scratch(VRD_FULL_SIZE + 4);
        memcpy(scratch.data() + (f.id >= 0x0701 ? VRD_NONDEV_OFFSET : 0) + row->offset, old, f.width);
        ULONG_PTR want = 0;
        ASSERT_EQ(ddm_GetValue(f.id, scratch.data(), nullptr, &t, &s, &want), 0);
        EXPECT_EQ(DWORD(cell), DWORD(want));
      }
      ++checked;
    }
    // Without this an empty field list would pass unnoticed.
    EXPECT_GT(checked, 0);
  }
}

TEST_F(Upgrade, VersionDecision) {
  struct Case {
    const char *what;
    WORD structVer, driverVer, dmSize, pubVersion;
    const char16_t *model;
    int result;
  };
  // Result 1 means the source is kept as it is, 0 that it was upgraded, and 2 that the defaults
  // took its place. Having current versions is not enough: another model still gives 2.
  const Case cases[] = {
      {"current versions are kept", 0x5010, 0x1004, 220, 0x401, u"ORVU C1", 1},
      {"another model gets the defaults", 0x5010, 0x1004, 220, 0x401, u"ORVU C2", 2},
      {"a newer driver gets the defaults", 0x5010, 0x1005, 220, 0x401, u"ORVU C1", 2},
      {"same driver, other structure", 0x5008, 0x1004, 220, 0x401, u"ORVU C1", 2},
      {"other public DEVMODE version", 0x5004, 0x1003, 220, 0x400, u"ORVU C1", 2},
      {"older driver, current stage", 0x5004, 0x1003, 220, 0x401, u"ORVU C1", 0},
      {"dmSize 60 has no key", 0x5010, 0x1004, 60, 0x401, u"ORVU C1", 2},
      {"a structure no table knows", 0x4500, 0x1000, 220, 0x401, u"ORVU C1", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes src = defaultsPart(), dst(VRD_DEVMODE_SIZE, 0xEE);
    put16(src.data(), 64, c.pubVersion);
    put16(src.data(), 68, c.dmSize);
    put16(src.data(), 220, c.structVer);
    put16(src.data(), 222, c.driverVer);
    memset(src.data() + 224, 0, 64);
    memcpy(src.data() + 224, c.model, 14);
    set(src.data(), nullptr, 0x000C, 42);
    // 0x000C was set to 42 just before and has the default 1, so this one setting tells a
    // carried-over DEVMODE from the defaults. The final FALSE says that this is not the printer's
    // default, so no non-device data may be saved.
    EXPECT_EQ(upgrade_Devmode(&env_.env, src.data(), dst.data(), u"P", FALSE), c.result);
    if (c.result == 1) {
      EXPECT_EQ(dst, src);
    } else {
      EXPECT_EQ(get(dst.data(), nullptr, 0x000C), c.result == 0 ? 42u : 1u) << "carried over or defaults";
    }
  }
  EXPECT_TRUE(env_.savedNonDev.empty()) << "no DEVMODE but the printer's default writes N_Dev";
}

TEST_F(Upgrade, CorrectionsOfOldLayouts) {
  struct Poke {
    DWORD offset, width, value;
  };
  struct Case {
    const char *what;
    WORD version;
    std::vector<Poke> pokes;
    std::map<DdmID, DWORD> expect;  // empty: the defaults (result 2)
  };
  // The pokes use byte offsets of the old layout, while the expectations use setting IDs of the
  // current one. Margins go to the nearest ten: 44 gives 40, 45 gives 50 and 96 gives 100. For the
  // paired colour flags the first counts 1 and the second 2, so both together give 3.
  const Case cases[] = {
      {"N-up 0", 0x0100, {{308, 2, 0}}, {{0x0127, 1}}},
      {"N-up 2", 0x0100, {{308, 2, 2}}, {{0x0127, 2}}},
      {"N-up 5", 0x0100, {{308, 2, 5}}, {{0x0127, 4}}},
      {"N-up 7", 0x0100, {{308, 2, 7}}, {{0x0127, 1}}},
      {"colour mode 2 of the first layout", 0x0100, {{342, 2, 2}}, {{0x010E, 0}}},
      {"page composition set", 0x2000, {{1014, 2, 3}}, {{0x0128, 3}, {0x0141, 1}}},
      {"page composition unset", 0x2000, {{1014, 2, 0}}, {{0x0128, 514}, {0x0141, 0}}},
      {"margins rounded to tens", 0x3002, {{324, 2, 44}, {326, 2, 45}, {1364, 2, 96}},
       {{0x010C, 40}, {0x010D, 50}, {0x0144, 100}}},
      {"offset catch", 0x3000, {{316, 4, 0x10000}}, {{0x014B, 1}, {0x0123, 0}}},
      {"preset adjust 5 is dropped", 0x3000, {{346, 2, 5}}, {{0x0186, 0}}},
      {"preset adjust 2 stays", 0x3000, {{346, 2, 2}}, {{0x0186, 2}}},
      {"pattern resolution 1", 0x3002, {{344, 2, 1}}, {{0x015C, 150}}},
      {"pattern resolution 2 cannot be upgraded", 0x3002, {{344, 2, 2}}, {}},
      {"input bin 263", 0x4001, {{88, 2, 263}}, {{0x000D, 15}}},
      {"priority input bin back to its default", 0x4003, {{88, 2, 263}, {310, 2, 258}}, {{0x000D, 7}, {0x0109, 3}}},
      {"collate", 0x4004, {{304, 4, 0x100}}, {{0x0012, 1}}},
      {"colour mode 3 and vague auto", 0x4002, {{342, 2, 3}, {1332, 4, 1}}, {{0x010E, 0}, {0x0509, 0}}},
      {"application zoom back to its default", 0x4006, {{992, 4, 0}}, {{0x052C, 1}}},
      {"resolution conversion of family 0x10", 0x4004, {{1868, 1, 0}}, {{0x0516, 1}}},
      {"booklet partition, number and output", 0x4004, {{1348, 4, 1}, {1352, 2, 30}, {312, 2, 12}},
       {{0x01BE, 2}, {0x0143, 20}, {0x01BC, 1}, {0x0003, 0x5003}}},
      {"output 15", 0x4004, {{312, 2, 15}, {1348, 4, 0}}, {{0x01BC, 2}, {0x01BE, 0}}},
      {"second generation booklet and output", 0x5000, {{288, 4, 0x200}, {1203, 1, 25}, {304, 2, 9}},
       {{0x01BE, 2}, {0x0143, 20}, {0x01BC, 10}}},
      {"colour to black and grey from flags", 0x4004, {{944, 4, 1}, {952, 4, 1}, {956, 4, 0}, {964, 4, 0}},
       {{0x01C7, 1}, {0x01C6, 1}}},
      {"both flags of each", 0x4004, {{944, 4, 1}, {952, 4, 1}, {956, 4, 1}, {964, 4, 1}},
       {{0x01C7, 3}, {0x01C6, 3}}},
      {"only the second flag", 0x4004, {{944, 4, 0}, {952, 4, 0}, {956, 4, 1}, {964, 4, 1}},
       {{0x01C7, 2}, {0x01C6, 2}}},
      {"printer-data pairs copied", 0x4004, {}, {{0x01C8, 7}, {0x01C9, 1}, {0x0534, 1}, {0x0535, 0}, {0x0536, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes src = oldDevmode(c.version);
    // Applied after the DEVMODE is complete, so they replace the generated values at those offsets
    // and leave the rest in place.
    for (const Poke &p : c.pokes) {
      if (p.width == 1) src[p.offset] = BYTE(p.value);
      else if (p.width == 2) put16(src.data(), p.offset, p.value);
      else put32(src.data(), p.offset, p.value);
    }
    Bytes dst(VRD_DEVMODE_SIZE);
    int r = upgrade_Devmode(&env_.env, src.data(), dst.data(), u"P", FALSE);
    if (c.expect.empty()) {
      EXPECT_EQ(r, 2);
      // The source holds 13 here (1 plus 12), so a 1 shows that a failed correction discards the
      // whole translation and not just the one field.
      EXPECT_EQ(get(dst.data(), nullptr, 0x000C), 1u);
      continue;
    }
    ASSERT_EQ(r, 0);
    for (auto [id, v] : c.expect) EXPECT_EQ(get(dst.data(), nullptr, id), v) << c.what << std::hex << " id " << id;
  }
}

TEST_F(Upgrade, CurrentStageOfARecentDevmode) {
  Bytes src = defaultsPart();
  // The structure is older than the current one but already has the current layout, so no table
  // translation is needed: values stay where they are and the corrections of the last stage apply.
  put16(src.data(), 220, 0x5004);
  put16(src.data(), 222, 0x1003);
  set(src.data(), nullptr, 0x051C, 1);
  set(src.data(), nullptr, 0x051F, 1);
  set(src.data(), nullptr, 0x051D, 1);
  set(src.data(), nullptr, 0x015E, 0);
  set(src.data(), nullptr, 0x000C, 9);
  Bytes dst(VRD_DEVMODE_SIZE);
  ASSERT_EQ(upgrade_Devmode(&env_.env, src.data(), dst.data(), u"P", FALSE), 0);
  EXPECT_EQ(get(dst.data(), nullptr, 0x000C), 9u);
  EXPECT_EQ(get(dst.data(), nullptr, 0x01C6), 3u);
  EXPECT_EQ(get(dst.data(), nullptr, 0x01C7), 2u);
  EXPECT_EQ(get(dst.data(), nullptr, 0x015E), 5u) << "a threshold of 0 takes its default";
  EXPECT_EQ(get(dst.data(), nullptr, 0x01C8), 7u);
  // One upgrade reads the printer once, however many settings it takes from there. Checked here
  // because the next call may read again.
  EXPECT_EQ(env_.printerReads, 1);

  // Without the printer's data the step fails and the defaults stand.
  env_.printerData.clear();
  ASSERT_EQ(upgrade_Devmode(&env_.env, src.data(), dst.data(), u"P", FALSE), 2);
  EXPECT_EQ(get(dst.data(), nullptr, 0x000C), 1u);
}

TEST_F(Upgrade, TruncatedDevmodeKeepsDefaultsBeyondItsEnd) {
  // A 0x4004 layout reaches 4920 bytes; this one stops at 3000.
  Bytes src = oldDevmode(0x4004, 3000);
  std::unique_ptr<BYTE[]> exact(new BYTE[src.size()]);
  memcpy(exact.get(), src.data(), src.size());
  Bytes dst(VRD_DEVMODE_SIZE);
  ASSERT_EQ(upgrade_Devmode(&env_.env, exact.get(), dst.data(), u"P", TRUE), 0);
  ASSERT_EQ(env_.savedNonDev.size(), 1u);
  Bytes full(VRD_FULL_SIZE);
  memcpy(full.data() + VRD_NONDEV_OFFSET, env_.savedNonDev[0].data(), VRD_NONDEV_SIZE);
  // 49 comes from the source; the default would be 0x33, which is 51, so the two cannot be
  // confused.
  EXPECT_EQ(get(full.data(), nullptr, 0x0702), 1u + 0x0702 % 97) << "at 2060, inside";
  // The generated value would have been 55.
  EXPECT_EQ(get(full.data(), nullptr, 0x0708), 0u) << "at 3092, beyond: its default";
  EXPECT_EQ(get(dst.data(), nullptr, 0x017C), 0u) << "at 4886, beyond";

  // A current-layout DEVMODE whose private part is cut short.
  Bytes cur = defaultsPart();
  // 220 and 200 make 420 bytes, exactly what is allocated below. The versions are current, yet the
  // result is 0 and not 1: a shortened DEVMODE is not kept as it is but completed from the
  // defaults.
  put16(cur.data(), 70, 200);
  set(cur.data(), nullptr, 0x000C, 5);
  std::unique_ptr<BYTE[]> shortDm(new BYTE[420]);
  memcpy(shortDm.get(), cur.data(), 420);
  EXPECT_EQ(upgrade_Devmode(&env_.env, shortDm.get(), dst.data(), u"P", FALSE), 0);
  EXPECT_EQ(get(dst.data(), nullptr, 0x000C), 5u);
  EXPECT_EQ(get(dst.data(), nullptr, 0x015E), 5u);
}

// ---- printer data -----------------------------------------------------------------

class UpgradePd : public Upgrade {
 protected:
  // A default block whose structure version (offset 2) and driver version (offset 4) are replaced,
  // so a test differs from the defaults in just what it changes itself.
  Bytes block(WORD structVer, WORD driverVer) {
    Bytes b(DDM_PRINTERDATA_SIZE);
    env_.env.setDefaults(&env_, nullptr, b.data(), nullptr);
    put16(b.data(), 2, structVer);
    put16(b.data(), 4, driverVer);
    return b;
  }
  // A smaller byte count hands over the start of the block alone, in an allocation of that exact
  // length; 0 means the whole block. src must hold at least as many bytes as asked for.
  int run(const Bytes &src, Bytes &dst, DWORD bytes = 0) {
    if (!bytes) bytes = DWORD(src.size());
    std::unique_ptr<BYTE[]> exact(new BYTE[bytes]);
    memcpy(exact.get(), src.data(), bytes);
    // Filled with 0xEE, so a byte that the upgrade does not write cannot pass for a zero.
    dst.assign(DDM_PRINTERDATA_SIZE, 0xEE);
    return upgrade_PrinterData(&env_.env, exact.get(), bytes, dst.data());
  }
};

TEST_F(UpgradePd, Decisions) {
  Bytes dst;
  Bytes same = block(0x5010, 0x1004);
  set(nullptr, same.data(), 0x1426, 33);
  EXPECT_EQ(run(same, dst), 1);
  EXPECT_EQ(dst, same);
  EXPECT_EQ(run(block(0x5010, 0x1005), dst), 2) << "newer driver";
  // The versions come from the defaults too; the newer 0x1005 of the source does not survive.
  EXPECT_EQ(get(nullptr, dst.data(), 0x200B), 0x1004u);
  Bytes other = block(0x5010, 0x1004);
  set(nullptr, other.data(), 0x1411, 0x0021);
  EXPECT_EQ(run(other, dst), 2) << "another model";
  // The driver version takes up bytes 4 and 5, so five bytes end in the middle of the key.
  EXPECT_EQ(run(block(0x5010, 0x1004), dst, 5), 2) << "too short for its key";

  Bytes recent = block(0x5002, 0x1003);
  set(nullptr, recent.data(), 0x1426, 0);
  set(nullptr, recent.data(), 0x1405, 4);
  EXPECT_EQ(run(recent, dst), 0);
  EXPECT_EQ(get(nullptr, dst.data(), 0x1426), 10u) << "booklet maximum 0 takes its default";
  EXPECT_EQ(get(nullptr, dst.data(), 0x1405), 4u);
  EXPECT_EQ(get(nullptr, dst.data(), 0x200C), 0x5010u);

  // A stored size that claims more than the bytes there: defaults, nothing read past.
  EXPECT_EQ(run(recent, dst, 2000), 2);
  // The source holds 4, so 0 shows that nothing of the incomplete block was used.
  EXPECT_EQ(get(nullptr, dst.data(), 0x1405), 0u);
}

TEST_F(UpgradePd, LegacyBlocks) {
  Bytes dst;
  // Structure 0x4006: the first 1608 bytes, then ten user papers of 34 bytes.
  Bytes b = block(0x4006, 0x1000);
  set(nullptr, b.data(), 0x1405, 6);
  // A record has a word at 0, a word at 2 and 30 bytes of name from 4 on. The last one starts at
  // 1608 + 306 = 1914 and ends at 1948.
  for (int j = 0; j < 10; ++j) {
    put16(b.data(), 1608 + 34 * j, 1000 + j);
    put16(b.data(), 1610 + 34 * j, 2000 + j);
    memset(b.data() + 1612 + 34 * j, 0, 30);
    memcpy(b.data() + 1612 + 34 * j, u"Paper", 10);
    // The digit follows the five letters, ten bytes into the name. Its upper byte is already zero
    // from the memset, which gives Paper0 to Paper9.
    b[1612 + 34 * j + 10] = BYTE(u'0' + j);
  }
  ASSERT_EQ(run(b, dst), 0);
  EXPECT_EQ(get(nullptr, dst.data(), 0x1405), 6u);
  EXPECT_EQ(get(nullptr, dst.data(), 0x1701 + 9), 1009u);
  EXPECT_EQ(get(nullptr, dst.data(), 0x1715 + 3), 2003u);
  WORD t;
  DWORD s;
  ULONG_PTR off = 0;
  ASSERT_EQ(ddm_GetValue(0x1729 + 2, nullptr, dst.data(), &t, &s, &off), 0);
  EXPECT_EQ(memcmp(reinterpret_cast<const BYTE *>(off), u"Paper2", 14), 0);

  // Structure 0x3000: five papers of the old layout, the PDL version table,
  // the device collate default.
  Bytes old = block(0x3000, 0x1000);
  set(nullptr, old.data(), 0x1405, 1);
  set(nullptr, old.data(), 0x200E, 0);
  // The old layout keeps three arrays side by side instead of records: five words from 896, five
  // from 906 and five names of 30 bytes from 916.
  for (int j = 0; j < 5; ++j) {
    put16(old.data(), 896 + 2 * j, 500 + j);
    put16(old.data(), 906 + 2 * j, 600 + j);
    memset(old.data() + 916 + 30 * j, 0, 30);
    memcpy(old.data() + 916 + 30 * j, u"Old", 6);
  }
  ASSERT_EQ(run(old, dst), 0);
  EXPECT_EQ(get(nullptr, dst.data(), 0x200D), 0x01010702u);
  // The source says 0, so the 1 is the device's default taking the place of the stored value.
  EXPECT_EQ(get(nullptr, dst.data(), 0x200E), 1u);
  EXPECT_EQ(get(nullptr, dst.data(), 0x1701 + 4), 504u);
  EXPECT_EQ(get(nullptr, dst.data(), 0x1715), 600u);

  // Structure 0x4001 takes the current model ID; 0x0100 the standard duplex unit.
  Bytes m = block(0x4001, 0x1000);
  set(nullptr, m.data(), 0x1411, 0x0099);
  // A foreign model ID in a block of the current structure leads to the defaults. Here it is
  // replaced, and the block is upgraded with result 0.
  ASSERT_EQ(run(m, dst), 0);
  EXPECT_EQ(get(nullptr, dst.data(), 0x1411), kModelId);
  env_.duplexStandard = true;
  // The default block leaves 0x1007 at 0, so the 1 read below has to come from the answer of
  // isStandardOption.
  ASSERT_EQ(run(block(0x0100, 0x1000), dst), 0);
  EXPECT_EQ(get(nullptr, dst.data(), 0x1007), 1u);
}

}  // namespace
