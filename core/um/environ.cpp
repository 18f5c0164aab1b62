// The settings environment of a printer and the DEVMODE conversion (see
// environ.h), and the upgrade bound to the DEVMODE core and the printer.
#include "core/environ.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/cddd.h"
#include "core/cdm.h"
#include "ddm_access.h"
#include "core/nondev.h"
#include "core/preconfig.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "core/upgrade.h"
#include "core/usrreg.h"
#include "registry/hostreg.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/winbase.h"
#include "win/winerror.h"
#include "win/winuser.h"

namespace {

// Brings stored printer settings into the form the current model uses: DEVMODEs through
// CommonConvertDevmodeEx, the printer-data block through pd_GetPrinterData. The two meet in the
// upgrade environment, whose callback reads the printer's block while a DEVMODE is upgraded.
// Models taken with cddd_Open are given back with cddd_Close before the function returns. Blocks
// read lately are kept under g_keptLock and handed out as copies while their sources stay the
// same. The rest stores the name of the spool-side DLL with the printer and checks that it is
// there.
constexpr WCHAR kSplValue[] = u"SPLUserModePrinterDriver";
constexpr WCHAR kDummyName[] = u"DummyName";

// An access of 0 passes no defaults, so the spooler chooses the rights. A null name is turned away
// first, because OpenPrinterW would open the print server for it.
HANDLE openPrinter(LPCWSTR name, ACCESS_MASK access) {
  if (!name) return nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, access};
  HANDLE h = nullptr;
  return OpenPrinterW(const_cast<LPWSTR>(name), &h, access ? &d : nullptr) ? h : nullptr;
}

// ---- the upgrade over the DEVMODE core ---------------------------------------------

}  // namespace

namespace {

// Reading needs no more than the right to use the printer: an ordinary
// user can upgrade too.
int envReadPrinterData(void *model, LPCWSTR device, BYTE *block) {
  HANDLE h = openPrinter(device, PRINTER_ACCESS_USE);
  if (!h) return 0;
  // The model pointer is the PFINFO that the upgrade environment was made from; it is borrowed
  // here and not closed.
  int r = pd_GetPrinterData(h, block, static_cast<PFINFO>(model));
  ClosePrinter(h);
  return r;
}

// Storing needs full rights on the printer: a user without them gets 0 and nothing is written.
int envSaveNonDev(void *model, LPCWSTR device, const BYTE *nonDev) {
  HANDLE h = openPrinter(device, PRINTER_ALL_ACCESS);
  if (!h) return 0;
  BOOL ok = nonDev_SaveNonDevDat(h, nullptr, nullptr, 0, nonDev, nullptr, 0);
  ClosePrinter(h);
  return ok ? 1 : 0;
}


// ---- helpers ----------------------------------------------------------------------

std::u16string printerNameOf(HANDLE printer) {
  // The name is copied before the info block is freed, since pPrinterName points into that block.
  // An empty result means that the printer's information could not be read.
  std::u16string name;
  auto *info = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(printer, 2));
  if (info && info->pPrinterName) name = info->pPrinterName;
  if (info) GlobalFree(info);
  return name;
}

// Either target may be null: wNTc_MakeEnvironment passes only a DEVMODE, ReadPrinterData only a
// block. Without a pre-configuration nothing changes.
void applyEnforced(PFINFO f, void *dm, void *pd) {
  if (f && f->preconfig) PreConfig_SetAllDataToDDM(f->preconfig, dm, pd, PRECONFIG_KIND_ENFORCED);
}

// The defaults are written for a DEVMODE and a block together. Only the block is wanted here, so
// the DEVMODE is a scratch one with a placeholder name and is deleted again.
bool pdDefaults(PFINFO f, void *dst) {
  VRDDEVMODE *full = dmCreateVRDDEVMODE(VRD_KIND_FULL);
  if (!full) return false;
  bool ok = env_WriteDefaults(f, full, dst, kDummyName) == 1;
  dmDeleteVRDDEVMODE(full);
  return ok;
}

// Brings the user's own settings into a stored block (steps 2.2 and 2.3).
void userSettingsIntoBlock(HANDLE printer, HANDLE second, bool mayCreateId, BYTE *block) {
  // A block whose version cannot be read is left as it is. Otherwise the version decides which way
  // the settings flow: from the user's store into the block, or from an old block into the user's
  // store.
  DWORD version = 0;
  if (!ddm_GetNumber(DDMID_PD_VERSION, nullptr, block, &version)) return;
  BYTE usi[USI_SIZE];
  BYTE id[PRNID_SIZE];
  bool hasId = getPRNID(printer, id) != FALSE;
  // From 0x4005 on, the user's stored settings replace those in the block if they load; if not,
  // the block keeps its own. A missing printer ID is created first where allowed.
  if (version >= 0x4005) {
    if (!hasId && mayCreateId && CrUsrReg_KvzCreatePRNID(second, id)) setPRNID(second, id);
    if (LoadCurrentUserSettingInfo(printer, usi)) SetCurrentUserSettingInfo(printer, block, usi, USI_PART_ALL);
  } else if (hasId && LoadCurrentUserSettingInfo(printer, usi)) {
    // An older block takes the user's stored settings only if the printer already has an ID.
    // Without an ID, or when loading fails, the block's own user fields are saved as the user's
    // settings instead.
    SetCurrentUserSettingInfo(printer, block, usi, USI_PART_ALL);
  } else if (GetCurrentUserSettingInfo(printer, block, usi)) {
    SaveCurrentUserSettingInfo(printer, usi, USI_PART_ALL);
  }
}

// Any other result, such as the -1 for a missing model, becomes CCD_FAILED.
int mapUpgrade(int r) {
  switch (r) {
    case UPGRADE_RESULT_UPGRADED: return CCD_UPGRADED;
    case UPGRADE_RESULT_KEPT: return CCD_COPIED;
    case UPGRADE_RESULT_DEFAULTS: return CCD_DEFAULTS;
    default: return CCD_FAILED;
  }
}

}  // namespace

// Adds to the model's environment the two callbacks that need a real printer. Both open it by
// device name, so the upgrade needs no printer handle from its caller.
UPGRADE_ENV env_PrinterUpgradeEnv(PFINFO f) {
  UPGRADE_ENV e = env_ModelUpgradeEnv(f);
  e.readPrinterData = envReadPrinterData;
  e.saveNonDev = envSaveNonDev;
  return e;
}

// ---- the upgrade -----------------------------------------------------------------

int UpgradeDefaultDevmodeEx(const void *src, void *dst, LPCWSTR deviceName, PFINFO f, BOOL printerDefault) {
  // Without a model there is nothing to upgrade to; -1 is returned and dst is not touched.
  if (!f) return -1;
  UPGRADE_ENV e = env_PrinterUpgradeEnv(f);
  return upgrade_Devmode(&e, src, dst, deviceName, printerDefault);
}

int UpgradeDefaultDevmode(const void *src, void *dst, LPCWSTR deviceName, PFINFO f) {
  return UpgradeDefaultDevmodeEx(src, dst, deviceName, f, FALSE);
}

// ---- DEVMODE conversion ------------------------------------------------------------

int CommonConvertDevmodeEx(LPCWSTR printerName, const void *src, void *dst, DWORD *size, DWORD mode,
                           BOOL printerDefault) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CCD_FAILED;
  }
  HANDLE h = openPrinter(printerName, 0);
  if (!h) return CCD_FAILED;
  // From here on the name that the spooler reports is used, not the caller's spelling.
  std::u16string name = printerNameOf(h);
  PFINFO f = name.empty() ? nullptr : cddd_Open(h);
  ClosePrinter(h);
  if (!f) return CCD_FAILED;

  int result = CCD_FAILED;
  if (mode == CCD_MODE_CONVERT || mode == CCD_MODE_DEFAULT) {
    // The size is checked before src and dst, so a caller can pass *size as 0 with no buffer and
    // learn the size needed from CCD_TOO_SMALL. The model must be given back on this early way out
    // too.
    if (*size < VRD_DEVMODE_SIZE) {
      *size = VRD_DEVMODE_SIZE;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      cddd_Close(f);
      return CCD_TOO_SMALL;
    }
    *size = VRD_DEVMODE_SIZE;
  }
  // A mode without the buffers it needs falls through both branches and ends as CCD_FAILED.
  if (mode == CCD_MODE_CONVERT && src && dst) {
    result = mapUpgrade(UpgradeDefaultDevmodeEx(src, dst, name.c_str(), f, printerDefault));
  } else if (mode == CCD_MODE_DEFAULT && dst) {
    VRDDEVMODE *full = dmCreateVRDDEVMODE(VRD_KIND_FULL);
    if (full) {
      bool ok = env_WriteDefaults(f, full, nullptr, name.c_str()) == 1;
      HANDLE again = openPrinter(name.c_str(), 0);
      // The paper size is converted even if writing the defaults failed, since ok is tested last;
      // the result is CCD_DEFAULTS only if both steps worked.
      ok = again && cdmConvertPaperSize_NT(f, again, full, nullptr) == 1 && ok;
      if (again) ClosePrinter(again);
      // dst is filled in either case, so its contents count only when the result is CCD_DEFAULTS.
      memcpy(dst, full, VRD_DEVMODE_SIZE);
      dmDeleteVRDDEVMODE(full);
      result = ok ? CCD_DEFAULTS : CCD_FAILED;
    }
  }
  cddd_Close(f);
  return result;
}

int CommonConvertDevmode(LPCWSTR printerName, const void *src, void *dst, DWORD *size, DWORD mode) {
  return CommonConvertDevmodeEx(printerName, src, dst, size, mode, FALSE);
}

// On success the caller owns the returned info and frees it with GlobalFree. Its pDevMode then
// points at the caller's buffer, which must live as long as the info is used.
PRINTER_INFO_2W *wNTc_MakeEnvironment(HANDLE printer, PFINFO f, void *buffer, DWORD *size, int *converted) {
  if (!printer || !f || !buffer || !size || !converted) return nullptr;
  auto *info = reinterpret_cast<PRINTER_INFO_2W *>(MyGetPrinter(printer, 2));
  if (!info) return nullptr;
  if (info->pDevMode) {
    // The printer's own default settings.
    int r = CommonConvertDevmodeEx(info->pPrinterName, info->pDevMode, buffer, size, CCD_MODE_CONVERT, TRUE);
    // The flag is set here but never cleared, and the test below reads it: a caller must pass it
    // in as 0 to have a failed conversion reported.
    if (r >= CCD_UPGRADED && r <= CCD_DEFAULTS) *converted = 1;
  }
  if (!*converted) {
    GlobalFree(info);
    return nullptr;
  }
  // Enforced values go in after the conversion, so that they override what the printer had stored.
  applyEnforced(f, buffer, nullptr);
  info->pDevMode = static_cast<LPDEVMODEW>(buffer);
  return info;
}

int wNTc_IsDevmodeOurs(const void *devmode) {
  if (!devmode) return 0;
  // The driver version lies in the private part: a DEVMODE whose own sizes
  // do not reach it is not read there.
  WORD size = 0, extra = 0;
  // Copied bytewise, so the caller's pointer needs no particular alignment.
  memcpy(&size, static_cast<const BYTE *>(devmode) + offsetof(DEVMODEW, dmSize), 2);
  memcpy(&extra, static_cast<const BYTE *>(devmode) + offsetof(DEVMODEW, dmDriverExtra), 2);
  if (size < VRD_PUBLIC_SIZE || uint64_t(size) + extra < VRD_DEVMODE_SIZE) return 0;
  void *dm = const_cast<void *>(devmode);
  // All four fields must pass the check; the first that fails rejects the DEVMODE.
  for (DdmID id : {DdmID{0x0002}, DdmID{0x0004}, DdmID{0x0005}, DdmID{0x0102}})
    if (!cdmCheckData(nullptr, id, dm, nullptr, CDM_MODE_CHECK)) return 0;
  return 1;
}

// ---- the printer-data block ----------------------------------------------------------

namespace {

// Reads the block from the registry, merges the user's settings into it, and then copies or
// converts it. If a step on the way fails, the model's defaults take its place; 0 is returned only
// when those cannot be written either.
int ReadPrinterData(HANDLE printer, void *dst, PFINFO f) {
  std::vector<BYTE> block(DDM_PRINTERDATA_SIZE, 0);
  LPBYTE p = block.data();
  DWORD total = 0;
  bool ok = false;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR cell = 0;
  // The registry data lands directly in the vector, whose size is passed as the limit. A block
  // without a version value counts as unreadable.
  if (kvGetPrinterDataFromRegistry(printer, &total, PRNREG_PRINTERDATA, &p, TRUE, DDM_PRINTERDATA_SIZE) &&
      ddm_GetValue(DDMID_PD_VERSION, nullptr, block.data(), &type, &size, &cell) == DMA_OK) {
    std::u16string name = printerNameOf(printer);
    HANDLE second = openPrinter(name.c_str(), PRINTER_ALL_ACCESS);
    // Only a refusal for lack of rights forbids creating an ID; after another failure it is tried
    // with the caller's handle. The error must be read right after the open, before another call
    // can replace it.
    bool mayCreateId = second || GetLastError() != ERROR_ACCESS_DENIED;
    userSettingsIntoBlock(printer, second ? second : printer, mayCreateId, block.data());
    if (second) ClosePrinter(second);
    ULONG_PTR driver = 0;
    // A plain copy needs both the current driver version and the full length. A shorter block goes
    // to the conversion with its real length, even if its version is current.
    if (ddm_GetValue(DDMID_PD_DRIVERVERSION, nullptr, block.data(), &type, &size, &driver) == DMA_OK &&
        driver == VRD_DRIVER_VERSION && total >= DDM_PRINTERDATA_SIZE) {
      memcpy(dst, block.data(), DDM_PRINTERDATA_SIZE);
      ok = true;
    } else {
      ok = CommonConvertPrinterDataEx(block.data(), total, dst, f) != -1;
    }
  }
  if (!ok) ok = pdDefaults(f, dst);
  if (!ok) return 0;
  // Applied last, so that the enforced values hold for copied, converted and default blocks alike.
  applyEnforced(f, nullptr, dst);
  return 1;
}

// What a block is read from: the registry (the printer's data, the user's
// settings and the printer's ID, whose change stamp every commit moves, by
// this process or another), the printer's kept model, the strings, and
// whose block it is (host root, printer, user and rights). False when one
// of them cannot be told.
struct BlockSource {
  std::u16string who;
  // A model serial of 0 means that the handle is not a kept one; SourceOf then fails and the block
  // is not cached.
  ULONGLONG registry = 0, model = 0;
  HMODULE strings = nullptr;
  bool operator==(const BlockSource &o) const {
    return registry == o.registry && model == o.model && strings == o.strings && who == o.who;
  }
};

bool SourceOf(HANDLE printer, PFINFO f, BlockSource *s) {
  WCHAR name[256];
  DWORD needed = 0;
  if (!HostSpoolPrinterName(printer, name, 256, &needed) || HostRegChangeStamp(&s->registry) != ERROR_SUCCESS)
    return false;
  s->model = cdddKeptSerial(f);
  s->strings = resource_get_hInstance();
  const char *root = HostGetRoot();
  const LPCWSTR user = HostUserName();
  // Widened through unsigned char, so that a byte such as 0xE9 becomes 0x00E9 on platforms with
  // signed char too, not 0xFFE9.
  for (const char *c = root ? root : ""; *c; ++c) s->who.push_back(char16_t(static_cast<unsigned char>(*c)));
  // The zeros keep the parts apart: root "a" with printer "bc" must not equal root "ab" with
  // printer "c". The rights need none, being always the single last character.
  s->who.push_back(0);
  s->who += name;
  s->who.push_back(0);
  if (user) s->who += user;
  s->who.push_back(HostUserIsAdmin() ? u'A' : u'U');
  return s->model != 0;
}

// The blocks last read, newest last: a document reads its printer's block
// at every event, each read a dozen registry reads and the user's keys.
struct KeptBlock {
  BlockSource source;
  std::vector<BYTE> block;
};
// Guards g_kept only. It is not held during a registry read, so two threads may read the same
// block at once.
std::mutex g_keptLock;
std::vector<KeptBlock> g_kept;

}  // namespace

int pd_GetPrinterData(HANDLE printer, void *dst, PFINFO f) {
  if (!printer || !dst || !f) return 0;
  constexpr size_t kMaxKept = 4;
  BlockSource before;
  // Must be taken before the read, so that a commit during the read shows as a difference
  // afterwards.
  const bool known = SourceOf(printer, f, &before);
  if (known) {
    std::lock_guard<std::mutex> g(g_keptLock);
    for (const KeptBlock &k : g_kept)
      if (k.source == before) {
        // The caller gets a copy and may change it without touching the kept one.
        memcpy(dst, k.block.data(), DDM_PRINTERDATA_SIZE);
        return 1;
      }
  }
  if (!ReadPrinterData(printer, dst, f)) return 0;
  // Kept only when nothing was committed while it was read (the read's own
  // stores included): the same stamps then mean the same block.
  BlockSource after;
  // A read that itself stored something, such as a new printer ID, moves the stamp and is not
  // kept; a later read that stores nothing can be.
  if (known && SourceOf(printer, f, &after) && after == before) {
    std::lock_guard<std::mutex> g(g_keptLock);
    // Drops this reader's earlier block and those read under another registry stamp. Going
    // backwards keeps the remaining indexes right while entries are erased.
    for (size_t i = g_kept.size(); i-- > 0;)
      if (g_kept[i].source.who == before.who || g_kept[i].source.registry != before.registry)
        g_kept.erase(g_kept.begin() + ptrdiff_t(i));
    // With four blocks still kept, the oldest makes room for the new one.
    if (g_kept.size() >= kMaxKept) g_kept.erase(g_kept.begin());
    const BYTE *b = static_cast<const BYTE *>(dst);
    g_kept.push_back({std::move(before), std::vector<BYTE>(b, b + DDM_PRINTERDATA_SIZE)});
  }
  return 1;
}

int pd_SetPrinterData(HANDLE printer, void *block, BOOL store) {
  if (!printer || !block) return 0;
  // The result is ignored: a user who may not write to the printer can still save personal
  // settings below.
  SetSPLUMName(printer);
  BYTE usi[USI_SIZE];
  if (!GetCurrentUserSettingInfo(printer, block, usi)) return 0;
  SaveCurrentUserSettingInfo(printer, usi, USI_PART_PRINTER);
  // Without store the user's part has been saved by now, yet the result is 0.
  if (!store) return 0;
  // The printer-wide block keeps the per-user defaults: clear the user's
  // own fields (passwords, account IDs) in a copy, so they are never stored.
  std::vector<BYTE> copy(static_cast<BYTE *>(block), static_cast<BYTE *>(block) + DDM_PRINTERDATA_SIZE);
  BYTE defaults[USI_SIZE];
  // The defaults are made in a second buffer because usi is needed unchanged for the last step.
  memcpy(defaults, usi, USI_SIZE);
  if (!SetDefaultCurrentUserSettingInfo(printer, defaults) ||
      !SetCurrentUserSettingInfo(printer, copy.data(), defaults, USI_PART_ALL) ||
      !kvSavePrinterDataToRegistry(printer, copy.data(), DDM_PRINTERDATA_SIZE, PRNREG_PRINTERDATA))
    return 0;
  // Puts the user's own values into the caller's block, which goes on being used after the cleared
  // copy was stored.
  return SetCurrentUserSettingInfo(printer, block, usi, USI_PART_ALL) ? 1 : 0;
}

// ---- the spool-side DLL ----------------------------------------------------------------

LPWSTR MakeUMDllName(HANDLE printer) {
  // The result is the caller's to free(); null means that the model could not be opened or names
  // no such DLL.
  PFINFO f = cddd_Open(printer);
  if (!f) return nullptr;
  LPWSTR name = nullptr, copy = nullptr;
  if (ddd_GetDLLName(f->main, 2, &name) == DDD_OK && name && name[0]) {
    size_t n = 0;
    while (name[n]) ++n;
    copy = static_cast<LPWSTR>(malloc((n + 1) * sizeof(WCHAR)));
    if (copy) memcpy(copy, name, (n + 1) * sizeof(WCHAR));
  }
  free(name);
  cddd_Close(f);
  return copy;
}

int SetSPLUMName(HANDLE printer) {
  LPWSTR dll = MakeUMDllName(printer);
  if (!dll) return 0;
  int ok = 0;
  std::u16string name = printerNameOf(printer);
  // The caller's handle may lack the right to write, so the printer is opened again by name with
  // full access.
  HANDLE h = openPrinter(name.c_str(), PRINTER_ALL_ACCESS);
  if (h) {
    size_t n = 0;
    while (dll[n]) ++n;
    // The byte count leaves out the terminator: a name of 7 characters is stored as 14 bytes.
    ok = SetPrinterDataW(h, const_cast<LPWSTR>(kSplValue), REG_SZ, reinterpret_cast<LPBYTE>(dll),
                         DWORD(n * sizeof(WCHAR))) == ERROR_SUCCESS;
    ClosePrinter(h);
  }
  free(dll);
  return ok;
}

namespace {

// The window the user works in: the top-level window holding the focus.
HWND ActiveTopWindow() {
  // GetFocus sees only the calling thread's windows; if none has the focus, the result is null and
  // the messages have no owner.
  HWND w = GetFocus();
  while (w && GetParent(w)) w = GetParent(w);
  return w;
}

// Two warnings that the spool side is not registered, worded for whether
// the user can put it right.
void WarnSpoolSideMissing(HMODULE resources) {
  WCHAR title[49] = {};
  LoadStringW(resources, 265, title, 49);
  // The texts come in pairs: 399 and 400 for a user with the permission, 397 and 398 for one
  // without.
  UINT first = uiGetUserPermission() ? 399 : 397;
  HWND owner = ActiveTopWindow();
  for (UINT id : {first, first + 1}) {
    WCHAR text[513] = {};
    LoadStringW(resources, id, text, 513);
    MessageBoxW(owner, text, title, MB_OK | MB_ICONWARNING);
  }
}

}  // namespace

int CheckRegistryData(HANDLE printer, HMODULE resources, DWORD flags, void *reserved) {
  (void)reserved;
  // Only flag 8 asks for this check. The result is 0 when nothing is missing and 8 when the
  // warnings were shown.
  if (!printer || !(flags & 8)) return 0;
  DWORD type = 0, needed = 0;
  // This call has no buffer and only asks for the size. An empty value counts as missing, just
  // like an absent one.
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kSplValue), &type, nullptr, 0, &needed);
  if ((rc == ERROR_MORE_DATA || rc == ERROR_SUCCESS) && needed > 0) {
    std::vector<BYTE> v(needed);
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(kSplValue), &type, v.data(), needed, &needed) == ERROR_SUCCESS)
      return 0;
  }
  WarnSpoolSideMissing(resources);
  return 8;
}

int ValidateRegistryData(HANDLE printer, DWORD flags) {
  if (!printer) return 0;
  // Without flag 8 there is nothing to store and the answer is 1; with it, the answer tells
  // whether the DLL's name was written.
  return (!(flags & 8) || SetSPLUMName(printer)) ? 1 : 0;
}

int GetUpgradedPrinterData(HANDLE printer, void *buffer, DWORD *size) {
  if (!size) return 0;
  if (!buffer) {
    // A null buffer is a size query only if *size is 0; with another size it is refused.
    if (*size != 0) return 0;
    *size = DDM_PRINTERDATA_SIZE;
    return 1;
  }
  if (*size < DDM_PRINTERDATA_SIZE) return 0;
  PFINFO f = cddd_Open(printer);
  if (!f) return 0;
  int r = pd_GetPrinterData(printer, buffer, f);
  cddd_Close(f);
  return r;
}
