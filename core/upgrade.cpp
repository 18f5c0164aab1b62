// Upgrade of DEVMODEs and printer-data blocks (see upgrade.h).
//
// Every setting is read and written by ID in blocks of our own: a source
// from outside is first laid over a block of defaults as far as its bytes
// go, so that nothing is ever read past it.
#include "upgrade.h"

#include <string.h>

#include <memory>
#include <vector>

#include "ddm_access.h"
#include "ddm_layout.h"
#include "orvu/bytes.h"

namespace {

// Brings a stored DEVMODE or printer-data block to the current layout. The public entry points
// read a key from the source and one from the model's defaults, and the version checks choose
// between keeping, the current stage, the legacy stage and plain defaults. The legacy stage
// translates old fields into an intermediate block, which then passes through the same current
// stage. One Ctx per call carries the environment, the model ID and the cached defaults. A failed
// step falls back to whole defaults, never a half-converted block; results are 1 kept, 0 upgraded,
// 2 defaults, -1 failure.
constexpr WORD kLegacyDmVersion = 0x5003;  // what the legacy stage makes of a DEVMODE
constexpr WORD kLegacyPdVersion = 0x5000;  // and of a printer-data block
constexpr DdmID ID_DRIVERVERSION = 0x0003, ID_DMSIZE = 0x0004, ID_DRIVEREXTRA = 0x0005,
                ID_DEFAULTSOURCE = 0x000D, ID_COLLATE = 0x0012, ID_MODELID = 0x1411;

using Block = std::vector<BYTE>;

// ---- access by ID ---------------------------------------------------------------

bool setText(DdmID id, void *dm, void *pd, const BYTE *text, DWORD bytes) {
  // Up to the first NUL inside the field, always ended.
  std::vector<WCHAR> s(bytes / 2 + 1, 0);
  // An odd trailing byte is dropped, and the extra zero element ends the scan below even when the
  // field has no NUL. A full 30-byte field gives 15 characters, passed on as 32 bytes.
  memcpy(s.data(), text, bytes / 2 * 2);
  DWORD n = 0;
  while (s[n]) ++n;
  const WCHAR *p = s.data();
  return ddm_SetValue(id, dm, pd, DDM_TYPE_STRING, (n + 1) * 2, &p) == DMA_OK;
}

// ---- a source from outside ------------------------------------------------------

// Bytes of an old block, read only within its length.
struct Old {
  const BYTE *p;
  DWORD len;
  // The sum is taken in 64 bits, so a large offset cannot wrap round and appear to fit. The
  // readers below leave their output unchanged when they return false.
  bool has(DWORD off, DWORD n) const { return uint64_t(off) + n <= len; }
  bool u16(DWORD off, DWORD &v) const {
    if (!has(off, 2)) return false;
    v = le_Get16(p + off);
    return true;
  }
  bool u32(DWORD off, DWORD &v) const {
    if (!has(off, 4)) return false;
    v = le_Get32(p + off);
    return true;
  }
  bool u8(DWORD off, DWORD &v) const {
    if (!has(off, 1)) return false;
    v = p[off];
    return true;
  }
};

WCHAR fold(WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c; }

// The names are fields of 32 characters that may fill their space without a NUL, so 32 equal
// characters count as a match.
bool sameModel(const WCHAR *a, const WCHAR *b) {
  for (int i = 0; i < 32; ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}

// ---- the run of one upgrade -----------------------------------------------------

struct Ctx {
  const UPGRADE_ENV *env;
  LPCWSTR device;
  WORD currentModelId = 0;
  // Clears the low four bits: model 115, which is 0x73, belongs to family 0x70. It is meaningful
  // only after readCurrentModelId has set the ID.
  WORD family() const { return WORD(currentModelId & 0xFFF0); }

  // The defaults are asked for at several stages of one run, for one model
  // and device: they are built once for it.
  struct Made {
    bool done = false, ok = false;
    Block block;
  };
  // Mutable because the const accessors fill them on first use.
  mutable Made madeDm{}, madePd{};
  bool defaultsDm(Block &full) const { return defaults(madeDm, VRD_FULL_SIZE, true, full); }
  bool defaultsPd(Block &pd) const { return defaults(madePd, DDM_PRINTERDATA_SIZE, false, pd); }
  // Hands out a copy, so a caller may change its block without spoiling the cache. A failed build
  // is remembered too and not tried again.
  bool defaults(Made &m, size_t size, bool devmode, Block &out) const {
    if (!m.done) {
      m.block.assign(size, 0);
      // Exactly one of the two block pointers is non-null; that tells the callback which kind of
      // defaults to build.
      m.ok = env->setDefaults(env->model, devmode ? m.block.data() : nullptr, devmode ? nullptr : m.block.data(),
                              device) == 1;
      m.done = true;
    }
    out = m.block;
    return m.ok;
  }
  bool reset(DdmID id, void *dm, void *pd) const { return env->resetToDefault(env->model, id, dm, pd) == 1; }
};

// Takes the ID from the model's default printer data, not from the source. It must run before
// family() or readPdKey is used.
bool readCurrentModelId(Ctx &c) {
  Block pd;
  DWORD v = 0;
  if (!c.defaultsPd(pd) || !ddm_GetNumber(ID_MODELID, nullptr, pd.data(), &v)) return false;
  c.currentModelId = WORD(v);
  return true;
}

bool keyOfOwnDm(const Block &full, UpgradeDmKey &key) { return upgrade_ReadDmKey(full.data(), &key) == 1; }

// ---- DEVMODE: current stage -----------------------------------------------------

// ColorToBlack and GrayH: two flags of the source into one value.
bool deriveFromFlags(DdmID target, DdmID a, DdmID b, void *src, void *dst) {
  // The flags count as 1 and 2 and are added: both set give 3, only the second gives 2. Either one
  // being unreadable fails the whole upgrade stage.
  DWORD fa = 0, fb = 0;
  if (!ddm_GetNumber(a, src, nullptr, &fa) || !ddm_GetNumber(b, src, nullptr, &fb)) return false;
  DWORD v = (fa && fb) ? 3 : fa ? 1 : fb ? 2 : 0;
  return ddm_SetNumber(target, dst, nullptr, v);
}

// Reads from the padded source and writes to the converted block, so no correction sees the result
// of an earlier one. Returning false makes upgradeDmCurrent discard the conversion.
bool currentCorrections(const Ctx &c, WORD structVersion, void *src, void *dst) {
  if (c.family() == 0x20) c.reset(DDMID_IMAGE_DEPTH, dst, nullptr);  // its result does not count
  DWORD v = 0;
  if (!ddm_GetNumber(0x015E, src, nullptr, &v)) return false;
  // A stored zero is replaced by the model's default; other values stay as copied.
  if (v == 0 && !c.reset(0x015E, dst, nullptr)) return false;
  if (structVersion <= 0x5004) {
    if (!deriveFromFlags(0x01C6, 0x051C, 0x051F, src, dst)) return false;
    if (!deriveFromFlags(0x01C7, 0x051A, 0x051D, src, dst)) return false;
  }
  // The intermediate of the legacy stage carries 0x5003 and so comes through here as well.
  // Settings that now live in the DEVMODE are fetched from the printer data; without a working
  // readPrinterData callback the upgrade ends in defaults.
  if (structVersion < 0x5005) {
    Block pd(DDM_PRINTERDATA_SIZE, 0);
    if (!c.env->readPrinterData || c.env->readPrinterData(c.env->model, c.device, pd.data()) != 1) return false;
    for (const CopyPdToDmPair &pair : CopyFuncPDtoDM) {
      DWORD x = 0;
      if (!ddm_GetNumber(pair.pd, nullptr, pd.data(), &x) || !ddm_SetNumber(pair.dm, dst, nullptr, x)) return false;
    }
  }
  return true;
}

// Copies a source (own full block, or an outside one laid over defaults)
// over the defaults; 0 upgraded, 2 defaults, -1 failure.
int upgradeDmCurrent(const Ctx &c, const UpgradeDmKey &srcKey, const BYTE *src, void *dst) {
  Block def;
  if (!c.defaultsDm(def)) return -1;
  // Two WORDs added as DWORDs cannot overflow.
  DWORD srcLen = DWORD(srcKey.dmSize) + srcKey.driverExtra;
  // The source as far as it goes, then the defaults: what the corrections read.
  Block padded = def;
  // One straight copy suffices because the version check admits only sources whose dmSize equals
  // that of the defaults, so the private part starts at the same offset.
  memcpy(padded.data(), src, srcLen < VRD_DEVMODE_SIZE ? srcLen : VRD_DEVMODE_SIZE);

  // local_ConvertDevmode
  Block out = def;
  DWORD pub = srcKey.dmSize < VRD_PUBLIC_SIZE ? srcKey.dmSize : VRD_PUBLIC_SIZE;
  memcpy(out.data(), src, pub);
  // The public copy has just brought in the source's own sizes, so ours are written back over
  // them. The version numbers follow the private copy for the same reason.
  WORD size = VRD_PUBLIC_SIZE, extra = VRD_DRIVER_EXTRA;
  memcpy(out.data() + offsetof(DEVMODEW, dmSize), &size, 2);
  memcpy(out.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
  DWORD priv = srcKey.driverExtra < VRD_DRIVER_EXTRA ? srcKey.driverExtra : VRD_DRIVER_EXTRA;
  memcpy(out.data() + VRD_PRIVATE_OFFSET, src + srcKey.dmSize, priv);
  bool ok = ddm_SetNumber(DDMID_PRIVATE_VERSION, out.data(), nullptr, VRD_STRUCT_VERSION) &&
            ddm_SetNumber(DDMID_PRIVATE_DRIVERVERSION, out.data(), nullptr, VRD_DRIVER_VERSION);
  // A source with a part longer than ours was cut by the copies and is refused: four extra private
  // bytes leave the sum four short, and defaults result. A shorter source is accepted, with
  // defaults in its tail.
  ok = ok && pub + priv == srcLen && currentCorrections(c, srcKey.structVersion, padded.data(), out.data());
  const Block &result = ok ? out : def;
  memcpy(dst, result.data(), VRD_DEVMODE_SIZE);
  return ok ? 0 : 2;
}

// ---- DEVMODE: legacy stage ------------------------------------------------------

const TransDmGeneration *generationOf(WORD version) {
  for (DWORD i = 0; i < TransDM_GenerationCount; ++i)
    if (version >= TransDM_GenerationTbl[i].low && version <= TransDM_GenerationTbl[i].high)
      return &TransDM_GenerationTbl[i];
  return nullptr;
}

// One old field into the intermediate; a field beyond the source keeps its default.
bool translateField(const Old &old, int generation, DdmID id, WORD type, DWORD off, DWORD size, void *inter) {
  switch (type) {
    case DDM_TYPE_STRING:
      if (!old.has(off, size)) return true;
      return setText(id, inter, nullptr, old.p + off, size);
    case DDM_TYPE_FONT: {
      if (!old.has(off, size)) return true;
      Block f(old.p + off, old.p + off + size);
      const BYTE *p = f.data();
      return ddm_SetValue(id, inter, nullptr, DDM_TYPE_FONT, size, &p) == DMA_OK;
    }
    case DDM_TYPE_SHORT:
    case DDM_TYPE_WORD: {
      // The second generation keeps byte settings in one byte, as today.
      const DdmLayoutRow *row = upgrade_LayoutRow(id);
      // Only the read becomes narrower; the value is still handed to ddm_SetValue as two bytes
      // under the table's type.
      bool narrow = generation == 2 && row && row->type == DDM_TYPE_BYTE;
      DWORD v = 0;
      if (!(narrow ? old.u8(off, v) : old.u16(off, v))) return true;
      // A bit flag takes any non-zero old value as set.
      WORD w = WORD(ddmIsBitFlagId(id) ? v != 0 : v);
      return ddm_SetValue(id, inter, nullptr, type, 2, &w) == DMA_OK;
    }
    case DDM_TYPE_BYTE: {
      DWORD v = 0;
      if (!old.u8(off, v)) return true;
      BYTE b = BYTE(ddmIsBitFlagId(id) ? v != 0 : v);
      return ddm_SetValue(id, inter, nullptr, DDM_TYPE_BYTE, 1, &b) == DMA_OK;
    }
    case DDM_TYPE_FLAG: {
      DWORD v = 0;
      if (!old.u32(off, v)) return true;
      DWORD f = v ? 1 : 0;
      return ddm_SetValue(id, inter, nullptr, DDM_TYPE_FLAG, 4, &f) == DMA_OK;
    }
    case DDM_TYPE_LONG:
    case DDM_TYPE_DWORD: {
      DWORD v = 0;
      if (!old.u32(off, v)) return true;
      if (ddmIsBitFlagId(id)) v = v != 0;
      return ddm_SetValue(id, inter, nullptr, type, 4, &v) == DMA_OK;
    }
    default:
      return false;  // type 7 and anything unknown
  }
}

bool translateDevmode(const Old &old, WORD version, void *inter) {
  const TransDmGeneration *g = generationOf(version);
  if (!g) return false;
  // Tables build on one another: each one up to the source's version is applied, and a later one
  // may overwrite an earlier one's settings. The loop stops at the first newer table, so they must
  // be sorted by ascending version.
  for (size_t t = 0; t < g->count && g->tables[t].version <= version; ++t) {
    const TransDmTable &tbl = g->tables[t];
    for (size_t r = 0; r < tbl.count; ++r) {
      const TransDmRun &run = tbl.runs[r];
      // A run describes consecutive IDs at evenly spaced offsets: IDs 10 to 12 from offset 100
      // with step 2 are read at 100, 102 and 104.
      DWORD off = run.offset, step = TransDM_FieldStep(run.type, run.size);
      for (DWORD id = run.first; id <= run.last; ++id, off += step)
        if (!translateField(old, g->generation, DdmID(id), run.type, off, run.size, inter)) return false;
    }
  }
  return true;
}

// Rounds to the nearest ten with halves going up: 304 becomes 300 and 305 becomes 310.
DWORD roundTen(DWORD v) { return (v + 5) / 10 * 10; }

// Must follow translateDevmode, because it goes back to the raw old offsets and overwrites what
// the tables stored. An offset beyond the source skips its correction, while a setting that cannot
// be written fails the legacy stage.
bool gen1Corrections(const Ctx &c, const Old &old, WORD ver, void *inter) {
  DWORD w = 0;
  if (ver == 0x0100 && old.u16(308, w)) {
    // Maps old codes to counts: 0 gives 1, 2 gives 2, 5 gives 4, and anything above 6 falls back
    // to 1.
    DWORD n = w == 0 ? 1 : w <= 2 ? 2 : w <= 6 ? 4 : 1;
    if (!ddm_SetNumber(DDMID_NUP_COUNT, inter, nullptr, n)) return false;
  }
  if (ver == 0x0100 && old.u16(342, w) && w == 2 && !ddm_SetNumber(DDMID_COLOR_MODE, inter, nullptr, 0)) return false;
  if (ver == 0x2000 && old.u16(1014, w)) {
    // A zero sets 514 and clears the companion setting; any other value is kept and switches the
    // companion on.
    if (!ddm_SetNumber(0x0128, inter, nullptr, w ? w : 514) || !ddm_SetNumber(0x0141, inter, nullptr, w ? 1 : 0))
      return false;
  }
  if (ver <= 0x3002) {
    if (old.u16(324, w) && !ddm_SetNumber(0x010C, inter, nullptr, roundTen(w))) return false;
    if (old.u16(326, w) && !ddm_SetNumber(0x010D, inter, nullptr, roundTen(w))) return false;
    if (ver >= 0x3000 && old.u16(1364, w) && !ddm_SetNumber(0x0144, inter, nullptr, roundTen(w))) return false;
    DWORD d = 0;
    if (old.u32(316, d) && !ddm_SetNumber(0x014B, inter, nullptr, d ? 1 : 0)) return false;
    // Unlike its neighbours this does not depend on the old block: the setting is cleared for
    // every version up to 0x3002.
    if (!ddm_SetNumber(0x0123, inter, nullptr, 0)) return false;
    if (old.u16(346, w) && !ddm_SetNumber(0x0186, inter, nullptr, (w == 3 || w == 5) ? 0 : w)) return false;
    if (old.u16(344, w)) {
      // Only the codes 1 and 8 can be converted, to 150 and 200. Any other value rejects the
      // source, and the caller gets defaults.
      if (w != 1 && w != 8) return false;
      if (!ddm_SetNumber(0x015C, inter, nullptr, w == 1 ? 150 : 200)) return false;
    }
  }
  if (ver >= 0x4000 && ver <= 0x4003 && old.u16(88, w) && w == 263 &&
      !ddm_SetNumber(ID_DEFAULTSOURCE, inter, nullptr, 15))
    return false;
  DWORD d = 0;
  if (ver <= 0x4004 && old.u32(304, d) && !ddm_SetNumber(ID_COLLATE, inter, nullptr, d ? 1 : 0)) return false;
  if (ver >= 0x4000 && ver <= 0x4002) {
    if (old.u16(342, w) && !ddm_SetNumber(DDMID_COLOR_MODE, inter, nullptr, w == 3 ? 0 : w)) return false;
    if (!ddm_SetNumber(0x0509, inter, nullptr, 0)) return false;
  }
  if (ver <= 0x4006 && !c.reset(0x052C, inter, nullptr)) return false;
  if (ver < 0x4000 || ver == 0x4003) {
    // Comes after the 263 case above, so for version 0x4003 the model's default is what remains.
    if (!c.reset(ID_DEFAULTSOURCE, inter, nullptr)) return false;
    if (old.u16(310, w) && w == 258 && !c.reset(0x0109, inter, nullptr)) return false;
  }
  // Holds for every model from 0x10 to 0x1F, whatever the old version.
  if (c.family() == 0x10 && !c.reset(0x0516, inter, nullptr)) return false;
  return true;
}

// Renumbers the old choices: 2 becomes 3, 11 becomes 12, 12 becomes 1 and 15 becomes 2. For the
// rest, such as 0 or 13, the caller keeps the translated value.
DWORD outputSelection(DWORD old) {
  if (old >= 2 && old <= 11) return old + 1;
  if (old == 12) return 1;
  if (old == 15) return 2;
  return 0xFFFFFFFFu;  // leave it
}

// Runs for every generation, after the first generation's own corrections. The same settings sit
// at different offsets and widths in the two layouts, hence the choice by generation at each read.
bool commonCorrections(const Ctx &c, const Old &old, int generation, WORD ver, void *inter, BOOL printerDefault) {
  if (ver < 0x5001 && !ddm_SetNumber(ID_DRIVERVERSION, inter, nullptr, kLegacyDmVersion)) return false;
  if (ver < 0x5002) {
    // Old flag 0x050A: a 4-byte flag at 1348, or bit 9 of the flags at 288.
    DWORD f = 0, n = 0, sel = 0;
    bool hasFlag = generation == 1 ? old.u32(1348, f) : old.u32(288, f);
    if (generation != 1) f &= 0x200;
    if (hasFlag && !ddm_SetNumber(0x01BE, inter, nullptr, f ? 2 : 0)) return false;
    bool hasCount = generation == 1 ? old.u16(1352, n) : old.u8(1203, n);
    // Caps the count at 20: an old 25 becomes 20, while values up to 20 stay as translated.
    if (hasCount && n > 20 && !ddm_SetNumber(0x0143, inter, nullptr, 20)) return false;
    if (generation == 1 ? old.u16(312, sel) : old.u16(304, sel)) {
      DWORD v = outputSelection(sel);
      if (v != 0xFFFFFFFFu && !ddm_SetNumber(0x01BC, inter, nullptr, v)) return false;
    }
  }
  // Only the printer's own default settings speak for the printer-wide "N_Dev".
  if (printerDefault) {
    // The callback works on an area inside the intermediate, which defaultsDm made VRD_FULL_SIZE
    // bytes long. It comes last, so a failed correction never reaches it, but its effect is not
    // undone if the current stage later falls back to defaults. A missing callback counts as
    // failure.
    if (!c.env->saveNonDev ||
        c.env->saveNonDev(c.env->model, c.device, static_cast<BYTE *>(inter) + VRD_NONDEV_OFFSET) != 1)
      return false;
  }
  return true;
}

bool legacyDm(const Ctx &c, const UpgradeDmKey &srcKey, const BYTE *src, const UpgradeDmKey &interKey, Block &inter,
              BOOL printerDefault) {
  // Starting from defaults gives every setting without an old counterpart a valid value.
  if (!c.defaultsDm(inter)) return false;
  Old old{src, DWORD(srcKey.dmSize) + srcKey.driverExtra};
  WORD ver = srcKey.structVersion;
  if (!translateDevmode(old, ver, inter.data())) return false;
  // Translation may have stored the old sizes. The block must agree with interKey again, since
  // upgradeDmCurrent splits it by the sizes in that key.
  if (!ddm_SetNumber(ID_DMSIZE, inter.data(), nullptr, interKey.dmSize) ||
      !ddm_SetNumber(ID_DRIVEREXTRA, inter.data(), nullptr, interKey.driverExtra))
    return false;
  // Cannot be null here: translateDevmode has already failed for a version without a generation.
  int generation = generationOf(ver)->generation;
  if (generation == 1 && !gen1Corrections(c, old, ver, inter.data())) return false;
  return commonCorrections(c, old, generation, ver, inter.data(), printerDefault);
}

// The usual way out after a failure. The destination stays untouched when even the defaults cannot
// be built.
int writeDmDefaults(const Ctx &c, void *dst) {
  Block def;
  if (!c.defaultsDm(def)) return -1;
  memcpy(dst, def.data(), VRD_DEVMODE_SIZE);
  return 2;
}

// ---- printer data ------------------------------------------------------------------

bool readPdKey(const Ctx &c, const Old &b, UpgradePdKey &key) {
  DWORD size, structVer, driver;
  if (!b.u16(0, size) || !b.u16(2, structVer) || !b.u16(4, driver)) return false;
  key.size = WORD(size);
  key.structVersion = WORD(structVer);
  key.driverVersion = WORD(driver);
  // For these blocks the model ID is not read from the source; the current one is assumed, so the
  // model comparison in the version check passes for them.
  if (key.structVersion < 0x4003 || (key.structVersion == 0x4005 && c.currentModelId == 115)) {
    key.modelId = c.currentModelId;
    return true;
  }
  const DdmLayoutRow *row = upgrade_LayoutRow(ID_MODELID);
  DWORD id = 0;
  if (!row || !b.u16(row->offset, id)) return false;
  key.modelId = WORD(id);
  return true;
}

int writePdDefaults(const Ctx &c, void *dst) {
  Block def;
  if (!c.defaultsPd(def)) return -1;
  memcpy(dst, def.data(), DDM_PRINTERDATA_SIZE);
  return 2;
}

int upgradePdCurrent(const Ctx &c, const UpgradePdKey &srcKey, const Old &src, const UpgradePdKey &cur, void *dst) {
  Block out;
  if (!c.defaultsPd(out)) return -1;
  // Copies no more than the block claims, the current layout holds and the caller really supplied.
  // If that is less than the claimed size, the result is rejected below; a block that claims less
  // keeps defaults at its end.
  DWORD n = srcKey.size < cur.size ? srcKey.size : cur.size;
  if (n > src.len) n = src.len;
  if (n > DDM_PRINTERDATA_SIZE) n = DDM_PRINTERDATA_SIZE;
  memcpy(out.data(), src.p, n);
  // Written after the copy, which has overwritten the header with the source's values.
  bool ok = ddm_SetNumber(DDMID_PD_DRIVERVERSION, nullptr, out.data(), cur.driverVersion) &&
            ddm_SetNumber(DDMID_PD_VERSION, nullptr, out.data(), cur.structVersion) &&
            ddm_SetNumber(DDMID_PD_SIZE, nullptr, out.data(), cur.size) && n == srcKey.size;
  if (ok && srcKey.structVersion == 0x5002) {
    DWORD v = 0;
    // An unreadable setting counts as non-zero and is left alone; only a stored 0 is replaced by
    // the model's default.
    if (!ddm_GetNumber(0x1426, nullptr, out.data(), &v)) v = 1;
    if (v == 0) ok = c.reset(0x1426, nullptr, out.data());
  }
  // The block already holds source bytes by now, so fresh defaults are written instead.
  if (!ok) return writePdDefaults(c, dst);
  memcpy(dst, out.data(), DDM_PRINTERDATA_SIZE);
  return 0;
}

// Ten (new layout) or five (old layout) user papers into the settings.
bool userPapers(const Old &b, void *pd, int count, DWORD widthAt, DWORD widthStep, DWORD lengthAt, DWORD lengthStep,
                DWORD nameAt, DWORD nameStep) {
  for (int j = 0; j < count; ++j) {
    DWORD w = 0, l = 0;
    DWORD nameOff = nameAt + nameStep * j;
    // A paper not wholly inside the source is skipped, not treated as an error, and keeps what the
    // settings already hold.
    if (!b.u16(widthAt + widthStep * j, w) || !b.u16(lengthAt + lengthStep * j, l) || !b.has(nameOff, 30)) continue;
    if (!ddm_SetNumber(DdmID(0x1701 + j), nullptr, pd, w) || !ddm_SetNumber(DdmID(0x1715 + j), nullptr, pd, l) ||
        !setText(DdmID(0x1729 + j), nullptr, pd, b.p + nameOff, 30))
      return false;
  }
  return true;
}

bool legacyPd(const Ctx &c, const UpgradePdKey &srcKey, const Old &src, const UpgradePdKey &interKey, Block &inter) {
  if (!c.defaultsPd(inter)) return false;
  // The block's own size field is not taken on its word: it is limited by the bytes present and by
  // the current layout.
  DWORD stored = srcKey.size < src.len ? srcKey.size : src.len;
  if (stored > DDM_PRINTERDATA_SIZE) stored = DDM_PRINTERDATA_SIZE;
  Old b{src.p, stored};
  WORD ver = srcKey.structVersion;
  if (ver > 0x4005) {
    memcpy(inter.data(), src.p, stored < 1608 ? stored : 1608);
    // Each paper is one 34-byte record of width, length and a 30-byte name: the second has them at
    // 1642, 1644 and 1646. They are stored by ID because only the first 1608 bytes are carried
    // over as they stand.
    if (!userPapers(b, inter.data(), 10, 1608, 34, 1610, 34, 1612, 34)) return false;
  } else {
    memcpy(inter.data(), src.p, stored);
  }
  void *pd = inter.data();
  if (!ddm_SetNumber(DDMID_PD_SIZE, nullptr, pd, interKey.size)) return false;
  if (ver == 0x0100 && c.env->isStandardOption && c.env->isStandardOption(c.env->model, 0x1007) == 1 &&
      !ddm_SetNumber(0x1007, nullptr, pd, 1))
    return false;
  // In these versions the copied bytes at the ID's place are not relied on; the current model's ID
  // is written there.
  if ((ver == 0x4001 || ver == 0x4002 || (ver == 0x4005 && c.currentModelId == 115)) &&
      !ddm_SetNumber(ID_MODELID, nullptr, pd, c.currentModelId))
    return false;
  if (ver <= 0x3000) {
    DWORD pdl = 0;
    if (!ddm_GetNumber(0x1405, nullptr, pd, &pdl)) return false;
    // The old value is translated per model family. Without a matching row the setting keeps the
    // value it has.
    for (const PdlVersionRow &row : aPdlVerTbl)
      if (row.family == c.family() && row.oldValue == pdl) {
        if (!ddm_SetNumber(0x200D, nullptr, pd, row.newValue)) return false;
        break;
      }
  }
  if (ver <= 0x4004 && !c.reset(0x200E, nullptr, pd)) return false;
  // The older layout holds three separate arrays: five widths from 896, five lengths from 906 and
  // five 30-byte names from 916. Reading goes to the source, so the settings already written
  // cannot disturb it.
  if (ver < 0x4006 && !userPapers(b, pd, 5, 896, 2, 906, 2, 916, 30)) return false;
  return true;
}

}  // namespace

// The first index range that contains the ID decides: if its table lacks the ID, later ranges are
// not searched. A null table ends the index and a zero ID ends each table.
const DdmLayoutRow *upgrade_LayoutRow(DdmID id) {
  for (const DdmLayoutIndexRow &ix : aId_FuncTbl) {
    if (!ix.table) break;
    if (id < ix.lowId || id > ix.highId) continue;
    for (const DdmLayoutRow *r = ix.table; r->id; ++r)
      if (r->id == id) return r;
    return nullptr;
  }
  return nullptr;
}

// Gets no length, so the caller must supply readable memory for as many bytes as the two size
// fields announce. The key is filled only after both size checks pass.
int upgrade_ReadDmKey(const void *devmode, UpgradeDmKey *key) {
  if (!devmode || !key) return 0;
  const BYTE *p = static_cast<const BYTE *>(devmode);
  DWORD dmSize = le_Get16(p + offsetof(DEVMODEW, dmSize));
  // The fields up to and including dmDriverExtra end at byte 72; a smaller public part could not
  // hold the sizes just read.
  if (dmSize < 72) return 0;
  DWORD extra = le_Get16(p + offsetof(DEVMODEW, dmDriverExtra));
  if (dmSize + 68 > dmSize + extra) return 0;  // private versions and model name
  key->dmSize = WORD(dmSize);
  key->specVersion = WORD(le_Get16(p + offsetof(DEVMODEW, dmSpecVersion)));
  key->driverExtra = WORD(extra);
  key->structVersion = WORD(le_Get16(p + dmSize));
  key->driverVersion = WORD(le_Get16(p + dmSize + 2));
  memcpy(key->model, p + dmSize + 4, 64);
  key->model[32] = 0;
  return 1;
}

// A source from a newer driver is never converted down, and equal driver versions with different
// layouts are not trusted to match. From an older driver, layout 0x4002 goes to the legacy stage
// and 0x5003 straight to the current one.
int local_VersionUpCheck_DM(const UpgradeDmKey *s, const UpgradeDmKey *c) {
  if (s->dmSize != c->dmSize || s->specVersion != c->specVersion || !sameModel(s->model, c->model))
    return UPGRADE_DEFAULTS;
  if (s->driverVersion > c->driverVersion) return UPGRADE_DEFAULTS;
  if (s->driverVersion == c->driverVersion) return s->structVersion == c->structVersion ? UPGRADE_KEEP : UPGRADE_DEFAULTS;
  return s->structVersion < 0x5003 ? UPGRADE_LEGACY : UPGRADE_CURRENT;
}

// Follows the DEVMODE rules, but compares model IDs in place of sizes and names, and the legacy
// stage ends below 0x5000.
int local_VersionUpCheck_PD(const UpgradePdKey *s, const UpgradePdKey *c) {
  if (s->modelId != c->modelId) return UPGRADE_DEFAULTS;
  if (s->driverVersion > c->driverVersion) return UPGRADE_DEFAULTS;
  if (s->driverVersion == c->driverVersion) return s->structVersion == c->structVersion ? UPGRADE_KEEP : UPGRADE_DEFAULTS;
  return s->structVersion < 0x5000 ? UPGRADE_LEGACY : UPGRADE_CURRENT;
}

int upgrade_Devmode(const UPGRADE_ENV *env, const void *src, void *dst, LPCWSTR deviceName, BOOL printerDefault) {
  // Only these two callbacks are required for every call; the others are tested where a particular
  // version needs them.
  if (!env || !env->setDefaults || !env->resetToDefault || !dst) return -1;
  Ctx c{env, deviceName};
  Block def;
  UpgradeDmKey srcKey{}, cur{};
  // A missing or unreadable source is not an error but yields defaults. The model ID is read here
  // because the later corrections depend on its family.
  if (!src || !c.defaultsDm(def) || !keyOfOwnDm(def, cur) || !readCurrentModelId(c) ||
      !upgrade_ReadDmKey(src, &srcKey))
    return writeDmDefaults(c, dst);
  const BYTE *s = static_cast<const BYTE *>(src);
  switch (local_VersionUpCheck_DM(&srcKey, &cur)) {
    case UPGRADE_KEEP:
      // Only a whole DEVMODE is kept as it is; a shorter one is laid over the defaults.
      if (srcKey.driverExtra >= VRD_DRIVER_EXTRA) {
        memcpy(dst, src, VRD_DEVMODE_SIZE);
        return 1;
      }
      // The versions match, but the private part is short, so the result is 0 for upgraded rather
      // than 1 for kept.
      return upgradeDmCurrent(c, srcKey, s, dst);
    case UPGRADE_CURRENT:
      return upgradeDmCurrent(c, srcKey, s, dst);
    case UPGRADE_LEGACY: {
      UpgradeDmKey interKey = cur;
      // The key describes the intermediate, not the source: current sizes with the legacy layout
      // version, so the current stage still applies its corrections for old layouts.
      interKey.structVersion = kLegacyDmVersion;
      Block inter;
      if (!legacyDm(c, srcKey, s, interKey, inter, printerDefault)) return writeDmDefaults(c, dst);
      return upgradeDmCurrent(c, interKey, inter.data(), dst);
    }
    default:
      return writeDmDefaults(c, dst);
  }
}

int upgrade_PrinterData(const UPGRADE_ENV *env, const void *src, DWORD srcBytes, void *dst) {
  // Here a null source is a failure, whereas upgrade_Devmode answers it with defaults.
  if (!env || !env->setDefaults || !env->resetToDefault || !src || !dst) return -1;
  // Printer data belongs to no device name in this call, so a fixed one goes to the defaults
  // callback.
  Ctx c{env, u"DummyName"};
  Old s{static_cast<const BYTE *>(src), srcBytes < DDM_PRINTERDATA_SIZE ? srcBytes : DDM_PRINTERDATA_SIZE};
  Block def;
  UpgradePdKey srcKey{}, cur{};
  if (!readCurrentModelId(c) || !c.defaultsPd(def) || !readPdKey(c, Old{def.data(), DWORD(def.size())}, cur) ||
      !readPdKey(c, s, srcKey))
    return writePdDefaults(c, dst);
  switch (local_VersionUpCheck_PD(&srcKey, &cur)) {
    case UPGRADE_KEEP:
      // The length was limited to this size above, so the test means a complete block. A shorter
      // one is laid over defaults.
      if (s.len >= DDM_PRINTERDATA_SIZE) {
        memcpy(dst, src, DDM_PRINTERDATA_SIZE);
        return 1;
      }
      return upgradePdCurrent(c, srcKey, s, cur, dst);
    case UPGRADE_CURRENT:
      return upgradePdCurrent(c, srcKey, s, cur, dst);
    case UPGRADE_LEGACY: {
      UpgradePdKey interKey = cur;
      // With 0x5000 in the key, the correction reserved for layout 0x5002 does not run on the
      // intermediate.
      interKey.structVersion = kLegacyPdVersion;
      Block inter;
      if (!legacyPd(c, srcKey, s, interKey, inter)) return writePdDefaults(c, dst);
      return upgradePdCurrent(c, interKey, Old{inter.data(), DWORD(inter.size())}, cur, dst);
    }
    default:
      return writePdDefaults(c, dst);
  }
}
