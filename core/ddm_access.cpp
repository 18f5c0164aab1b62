// Settings access by ID through the settings DLL (bound by um/ddm_access_um.cpp)
// or the linked access (the renderer binds it directly), and the helpers
// over it.
//
// The binding is process-wide and unlocked: ddm_AccessInit and
// ddm_AccessEnd run at process attach and detach, which the loader
// serialises; the lazy look-ups of the entry points may race harmlessly
// (both threads store the same address).
#include "ddm_access.h"

#include <string.h>

#include <atomic>

#include "ddm_layout.h"
#include "ddm_resid.h"
#include "core/coreplat.h"
#include "dma.h"
#include "win/winbase.h"

namespace {

// Reads and writes printer settings by numeric ID through two function pointers, either installed
// by ddm_AccessBindDirect or looked up by name on first use. Reads and writes funnel through
// ddm_GetValue and ddm_SetValue; the number helpers and the ctl_ functions add type and size
// handling on top. CoreDDM_GetValue is a further layer that replaces some values according to
// other settings, such as colour mode or ICM mode. ddm_CompFavoriteDevmode walks the driver's
// devmode tables and compares raw values, without that replacement.
struct Binding {
  PFN_DMA_GETVALUE get = nullptr;
  PFN_DMA_SETVALUE set = nullptr;
};
Binding g_bind;
// Starts at 1, so a holder of cached results can use 0 for "nothing seen yet".
std::atomic<ULONGLONG> g_bindings{1};

// A failed look-up leaves the cache null, so the next call tries again. Binding null pointers
// through ddm_AccessBindDirect likewise brings the look-up by name back.
template <class Fn>
Fn entryPoint(Fn &cached, const char *name) {
  if (!cached) cached = reinterpret_cast<Fn>(corePlat_SettingsEntry(name));
  return cached;
}

bool inRange(DdmID id, DdmID lo, DdmID hi) { return id >= lo && id <= hi; }

// Error is kept apart from No because CoreDDM_GetValue turns No into a zero value but Error into a
// failure.
enum class Avail { Yes, No, Error };

Avail icmAllows(void *dm, void *pd) {
  DWORD icm = 0;
  if (!ddm_GetNumber(DDMID_ICM_MODE, dm, pd, &icm)) return Avail::Error;
  return (icm == 2 || icm == 4) ? Avail::Yes : Avail::No;
}

// Whether the colour and ICM settings leave a setting in force.
Avail availability(DdmID id, void *dm, void *pd) {
  DWORD v = 0;
  // These IDs need both a colour mode other than 1 and an ICM mode of 2 or 4. With colour mode 1
  // the answer is No and the ICM mode is not read. The next test leaves a gap from 0x0116 to
  // 0x0119 for them.
  if (inRange(id, 0x0116, 0x0119) || id == 0x0123) {
    if (!ddm_GetNumber(DDMID_COLOR_MODE, dm, pd, &v)) return Avail::Error;
    if (v == 1) return Avail::No;
    return icmAllows(dm, pd);
  }
  if (inRange(id, 0x0111, 0x0115) || inRange(id, 0x011A, 0x0120) || id == 0x0517 || id == 0x0518 ||
      id == 0x0728 || id == 0x0729)
    return icmAllows(dm, pd);
  if (inRange(id, 0x0188, 0x0190) || id == 0x0525) {
    if (!ddm_GetNumber(DDMID_COLOR_MODE, dm, pd, &v)) return Avail::Error;
    return v == 1 ? Avail::No : Avail::Yes;
  }
  if (id == 0x01C6 || id == 0x051C || id == 0x051F || id == 0x0526) {
    if (!ddm_GetNumber(DDMID_COLOR_MODE, dm, pd, &v)) return Avail::Error;
    return v == 1 ? Avail::Yes : Avail::No;
  }
  if (id == 0x051B) {
    if (!ddm_GetNumber(DDMID_IMAGE_DEPTH, dm, pd, &v)) return Avail::Error;
    return v == 8 ? Avail::Yes : Avail::No;
  }
  return Avail::Yes;
}

// Width of the neutral value of an unavailable setting; 0 when it has none.
int neutralWidth(DdmID id) {
  // Each ID that availability can answer No for must have a width here, otherwise CoreDDM_GetValue
  // fails for it instead of giving 0.
  if (id == 0x0111 || inRange(id, 0x0188, 0x0190) || id == 0x0517 || id == 0x0518 || id == 0x051B ||
      id == 0x051C || id == 0x051F || id == 0x0525 || id == 0x0526 || id == 0x0728 || id == 0x0729)
    return 4;
  if (inRange(id, 0x0112, 0x0120) || id == 0x0123) return 2;
  if (id == 0x01C6) return 1;
  return 0;
}

// Settings the favourites do not compare.
bool leftOutOfFavorites(DdmID id) {
  static constexpr DdmID kSingle[] = {0x0009, 0x000A, 0x000D, 0x000E, 0x0011, 0x0016, 0x0018, 0x0019,
                                      0x0101, 0x0102, 0x0104, 0x0105, 0x010A, 0x015D, 0x0176, 0x01B7,
                                      0x01BA, 0x01CF, 0x050F, 0x0701};
  if (inRange(id, 0x0001, 0x0006) || inRange(id, 0x0013, 0x0015) || inRange(id, 0x016D, 0x0174) ||
      inRange(id, 0x0720, 0x0724))
    return true;
  for (DdmID s : kSingle)
    if (s == id) return true;
  return false;
}

// One setting as ddm_GetValue returns it: cell holds the number itself, or for strings and fonts
// an address inside the block that was read.
struct Read {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
};

bool readSetting(DdmID id, void *dm, void *pd, Read &r) {
  return ddm_GetValue(id, dm, pd, &r.type, &r.size, &r.cell) == DMA_OK;
}

bool sameValue(const Read &a, const Read &b) {
  if (a.type != b.type) return false;
  if (a.type == DDM_TYPE_STRING) {
    // The sizes include the NUL; the addresses may be odd.
    return a.size == b.size &&
           memcmp(reinterpret_cast<const void *>(a.cell), reinterpret_cast<const void *>(b.cell), a.size) == 0;
  }
  // Right for numbers only. A font's cell is an address, which would differ between two devmodes
  // even for equal fonts, so the caller skips fonts first.
  return a.cell == b.cell;
}

bool stampNameSet(const Read &r) {
  const BYTE *p = reinterpret_cast<const BYTE *>(r.cell);
  // Tests the first UTF-16 unit byte by byte, as the address may be odd; fewer than two bytes
  // count as no name.
  return r.size >= 2 && (p[0] != 0 || p[1] != 0);
}

}  // namespace

void ddm_AccessBindDirect(PFN_DMA_GETVALUE get, PFN_DMA_SETVALUE set) {
  g_bind.get = get;
  g_bind.set = set;
  ddm_AccessRebound();
}

void ddm_AccessRebound(void) { g_bindings.fetch_add(1, std::memory_order_relaxed); }

ULONGLONG ddm_AccessGeneration(void) { return g_bindings.load(std::memory_order_relaxed); }

WORD ddm_GetValue(DdmID id, void *devmode, void *printerData, WORD *type, DWORD *size, ULONG_PTR *value) {
  PFN_DMA_GETVALUE get = entryPoint(g_bind.get, "dma_GetValue");
  if (!get) return DDM_ERR_NO_DLL;
  // Cleared before the call so that bytes the callee leaves unwritten read as 0. Without an entry
  // point the function has already returned and *value is untouched.
  if (value) *value = 0;
  WORD block = 0;
  WORD code = get(id, devmode, printerData, type, size, value, &block);
  // Strings and fonts come back as an offset into the block reported in block, and are turned into
  // an address here. Offset 0x40 in DDM_BLOCK_NONDEV becomes devmode + VRD_NONDEV_OFFSET + 0x40.
  // The address lives only as long as the caller's buffer.
  if (code == DMA_OK && type && value && (*type == DDM_TYPE_STRING || *type == DDM_TYPE_FONT)) {
    BYTE *base = block == DDM_BLOCK_DEVMODE  ? static_cast<BYTE *>(devmode)
                 : block == DDM_BLOCK_NONDEV ? static_cast<BYTE *>(devmode) + VRD_NONDEV_OFFSET
                                             : static_cast<BYTE *>(printerData);
    *value = reinterpret_cast<ULONG_PTR>(base + static_cast<DWORD>(*value));
  }
  return code;
}

WORD ddm_SetValue(DdmID id, void *devmode, void *printerData, WORD type, DWORD size, const void *value) {
  PFN_DMA_SETVALUE set = entryPoint(g_bind.set, "dma_SetValue");
  if (!set) return DDM_ERR_NO_DLL;
  return set(id, devmode, printerData, type, size, value);
}

// Meant for numeric IDs: the type is not checked, and a string's address would be cut to 32 bits.
// On failure *out keeps its old value.
bool ddm_GetNumber(DdmID id, void *devmode, void *printerData, DWORD *out) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, devmode, printerData, &type, &size, &cell) != DMA_OK) return false;
  *out = static_cast<DWORD>(cell);
  return true;
}

bool ddm_SetNumber(DdmID id, void *devmode, void *printerData, DWORD value) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // The read serves to learn the type and size the setting has, so that the write can pass the
  // same ones back.
  if (ddm_GetValue(id, devmode, printerData, &type, &size, &cell) != DMA_OK) return false;
  if (type == DDM_TYPE_STRING || type == DDM_TYPE_FONT) return false;
  return ddm_SetValue(id, devmode, printerData, type, size, &value) == DMA_OK;
}

// Returns 0 for a failed read, an unsupported type or a size mismatch, so callers can't tell these
// from a stored 0. For strings the result is an address inside the caller's blocks.
LONG_PTR ctl_GetDDMValue(void *devmode, void *printerData, DdmID id, WORD type) {
  DWORD expect = 0;
  switch (type) {
    case DDM_TYPE_FLAG: case DDM_TYPE_LONG: case DDM_TYPE_DWORD: expect = 4; break;
    case DDM_TYPE_SHORT: case DDM_TYPE_WORD: expect = 2; break;
    case DDM_TYPE_BYTE: expect = 1; break;
    case DDM_TYPE_STRING: break;
    default: return 0;
  }
  WORD t = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  if (ddm_GetValue(id, devmode, printerData, &t, &size, &cell) != DMA_OK) return 0;
  // Only the width is compared, so a LONG may be asked for as a DWORD, but a 4-byte setting asked
  // for as a WORD gives 0.
  if (type != DDM_TYPE_STRING && size != expect) return 0;
  return static_cast<LONG_PTR>(cell);
}

int ctl_SetDDMValue(void *devmode, void *printerData, DdmID id, WORD type, LONG_PTR value) {
  if (!devmode) return -1;
  // The value goes with the size the setting really has: flags and font
  // members are 4 bytes wide in the driver's tables, strings count their NUL.
  uint32_t v = static_cast<uint32_t>(value);
  const void *ref = &v;
  DWORD size = 0;
  switch (type) {
    case DDM_TYPE_FLAG: case DDM_TYPE_LONG: case DDM_TYPE_DWORD: case DDM_TYPE_FONTMEMBER: size = 4; break;
    case DDM_TYPE_SHORT: case DDM_TYPE_WORD: size = 2; break;
    case DDM_TYPE_BYTE: size = 1; break;
    case DDM_TYPE_STRING: {
      const BYTE *s = reinterpret_cast<const BYTE *>(value);
      if (!s) return DMA_ERR_FAIL;
      // Counts bytes in pairs, which also works at an odd address. "AB" stops at n = 4 and gives
      // size 6, terminator included.
      size_t n = 0;
      while (s[n] != 0 || s[n + 1] != 0) n += 2;
      size = static_cast<DWORD>(n + 2);
      // Strings and fonts are handed over as the address of the pointer, not as the data itself.
      ref = &value;
      break;
    }
    case DDM_TYPE_FONT:
      if (!value) return DMA_ERR_FAIL;
      size = sizeof(LOGFONTW);
      ref = &value;
      break;
    default: return DMA_ERR_FAIL;
  }
  return ddm_SetValue(id, devmode, printerData, type, size, ref);
}

WORD CoreDDM_GetValue(DdmID id, void *devmode, void *printerData, WORD *type, DWORD *size, ULONG_PTR *value) {
  constexpr WORD kFail = 3;
  if (!type || !size || !value) return kFail;
  if (ddm_GetValue(id, devmode, printerData, type, size, value) != DMA_OK) return kFail;
  DWORD v = 0;
  // The stored value stands only at print quality 600; if the quality can't be read, it also
  // stands.
  if (id == 0x015A) {
    if (ddm_GetNumber(DDMID_PRINTQUALITY, devmode, printerData, &v) && v != 600) *value = 0;
    return 0;
  }
  if (id == 0x200D) {
    if (ddm_GetNumber(DDMID_FORM_CREATE, devmode, printerData, &v) && v == 1) *value = 0x1010802;
    return 0;
  }
  switch (availability(id, devmode, printerData)) {
    case Avail::Yes: return 0;
    case Avail::Error: return kFail;
    case Avail::No: break;
  }
  // Only zero or non-zero matters here; type and size stay as ddm_GetValue reported them. For
  // example, 0x051B at an image depth other than 8 ends up as 0.
  if (neutralWidth(id) == 0) return kFail;
  *value = 0;
  return 0;
}

LONG CoreDDM_GetValueEx(void *devmode, void *printerData, DdmID id) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // 3 is the failure code of CoreDDM_GetValue. A stored 0xFFFFFFFF also comes out as -1.
  if (CoreDDM_GetValue(id, devmode, printerData, &type, &size, &cell) == 3) return -1;
  return static_cast<LONG>(static_cast<DWORD>(cell));
}

int ddm_IsStampDdmId(DdmID id) { return (inRange(id, 0x0129, 0x0140) || inRange(id, 0x0506, 0x0508)) ? 1 : 0; }

// Returns 1 when the compared settings match, and 0 when one differs or can't be read.
int ddm_CompFavoriteDevmode(void *devmodeA, void *devmodeB, void *printerData) {
  Read nameA, nameB;
  if (!readSetting(DDMID_STAMP_NAME, devmodeA, printerData, nameA) ||
      !readSetting(DDMID_STAMP_NAME, devmodeB, printerData, nameB))
    return 0;
  // One named stamp on either side is enough to compare the stamp settings; with no name on both
  // sides, their differences are ignored.
  bool stamps = stampNameSet(nameA) || stampNameSet(nameB);

  for (int row = 0;; ++row) {
    WORD block = 0;
    if (!dmGetDevmodeTableKind(row, &block)) break;
    // Both sides are read with the same printerData, so these rows could not differ.
    if (block == DDM_BLOCK_PRINTERDATA) continue;
    for (int n = 0;; ++n) {
      DdmID id = dmGetDevmodeDdmID(row, n);
      if (id == 0) break;
      if (leftOutOfFavorites(id)) continue;
      if (id == DDMID_COLOR_MODE || id == DDMID_IMAGE_DEPTH || id == 0x0159) {
        DWORD p1 = 0, p2 = 0;
        if (!ddm_GetNumber(DDMID_COLOR_PROTECT, devmodeA, printerData, &p1) ||
            !ddm_GetNumber(0x1443, devmodeA, printerData, &p2))
          return 0;
        // Returns at once, so later settings are not looked at. The expected value is 0x401 for
        // the image depth and 1 for the other two IDs.
        if (p1 != 0 || p2 != 0) {
          // Colour protection in force decides the comparison alone.
          Read a, b;
          if (!readSetting(id, devmodeA, printerData, a) || !readSetting(id, devmodeB, printerData, b)) return 0;
          ULONG_PTR want = id == DDMID_IMAGE_DEPTH ? 0x401 : 1;
          return a.cell == want ? 1 : 0;
        }
      }
      if (!stamps && ddm_IsStampDdmId(id)) continue;
      Read a, b;
      if (!readSetting(id, devmodeA, printerData, a)) return 0;
      if (a.type == DDM_TYPE_FONT) continue;
      if (!readSetting(id, devmodeB, printerData, b)) return 0;
      if (!sameValue(a, b)) return 0;
    }
  }
  return 1;
}
