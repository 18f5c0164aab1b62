// Printer events from the spooler, the driver upgrade that brings a
// printer's stored settings to the current version, and the system
// TrueType family list file that the renderer reads.
//
// Family list file "kvxttpcl.tmp" in the system folder, little-endian:
//   0 DWORD n: bytes of the list   4 n bytes: UTF-16 face names each ended
//   by NUL, then one more NUL. The file is exactly n + 4 bytes; n is at
//   most 0x100000, else the file stays empty.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/environ.h"
#include "core/logout.h"
#include "core/nondev.h"
#include "core/ttsub.h"
#include "core/usrreg.h"
#include "ddm_types.h"
#include "ui/fw/uifw.h"
#include "ui/uihost.h"
#include "win/host.h"
#include "win/windows.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace {

constexpr DWORD kMaxListBytes = 0x100000;
constexpr DWORD kMaxCommandBytes = 260;

struct SystemAdd {
  UI_TTFAMILY_ADD add;
  void *context;
};

int OnFamily(const LOGFONTW *lf, DWORD fontType, void *p) {
  const auto *s = static_cast<const SystemAdd *>(p);
  if (fontType & TRUETYPE_FONTTYPE) s->add(lf->lfFaceName, s->context);
  return 1;
}

// The screen's families stand for the desktop window's: the host has none.
int SystemEnumerator(UI_TTFAMILY_ADD add, void *context) {
  SystemAdd s{add, context};
  return uiCom_EnumScreenFonts(OnFamily, &s);
}

UI_TTFAMILY_ENUM g_enum = SystemEnumerator;

struct Count {
  std::vector<char16_t> *buffer;  // none: count only
  size_t chars = 0;
};

void AddFamily(LPCWSTR name, void *context) {
  auto *c = static_cast<Count *>(context);
  size_t len = std::char_traits<char16_t>::length(name);
  if (c->buffer) {
    // The second pass never writes past what the first counted.
    if (c->chars + len + 1 > c->buffer->size() - 1) return;
    memcpy(c->buffer->data() + c->chars, name, len * sizeof(char16_t));
  }
  c->chars += len + 1;
}

HANDLE OpenFull(LPWSTR name) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)};
  return name && OpenPrinterW(name, &h, &d) ? h : nullptr;
}

// The installer command named in the driver's machine key, started and left.
void StartInstallerCommand(PFINFO f) {
  LPWSTR key = nullptr;
  if (ddd_GetPrinterInfo_orderedString(f->main, 30, 0, &key) != DDD_OK || !key) return;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) == ERROR_SUCCESS) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(k, u"CreateProcess", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        size <= kMaxCommandBytes && size > 0) {
      // One character more than the value holds: a value without its NUL still ends.
      WCHAR command[kMaxCommandBytes / 2 + 1] = {};
      DWORD got = kMaxCommandBytes;
      if (RegQueryValueExW(k, u"CreateProcess", nullptr, &type, reinterpret_cast<BYTE *>(command), &got) ==
              ERROR_SUCCESS &&
          (type == REG_SZ || type == REG_EXPAND_SZ)) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOW;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si,
                           &pi)) {
          CloseHandle(pi.hThread);
          CloseHandle(pi.hProcess);
        }
      }
    }
    RegCloseKey(k);
  }
  free(key);
}

}  // namespace

void uiSetTrueTypeFamilyEnumerator(UI_TTFAMILY_ENUM e) { g_enum = e ? e : SystemEnumerator; }

LPWSTR GetSysTTFListFileName(void) {
  WCHAR dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::u16string path = std::u16string(dir, n) + u"\\kvxttpcl.tmp";
  auto *out = static_cast<LPWSTR>(malloc((path.size() + 1) * sizeof(WCHAR)));
  if (out) memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return out;
}

int SetSystemTrueTypeFontFamilyList(void) {
  LPWSTR name = GetSysTTFListFileName();
  if (!name) return 0;
  HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  free(name);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int result = 1;
  Count counting{nullptr};
  if (!g_enum(AddFamily, &counting)) {
    result = 0;
  } else {
    std::vector<char16_t> list(counting.chars + 1, 0);
    Count filling{&list};
    if (!g_enum(AddFamily, &filling)) result = 0;
    uint64_t n = 2ull * counting.chars + 2;
    if (result && n <= kMaxListBytes) {
      BYTE head[4];
      DWORD n32 = static_cast<DWORD>(n);
      memcpy(head, &n32, 4);
      DWORD written = 0;
      if (!WriteFile(file, head, 4, &written, nullptr) || written != 4) result = 0;
      if (result && (!WriteFile(file, list.data(), n32, &written, nullptr) || written != n32)) result = 0;
    }
  }
  CloseHandle(file);
  return result;
}

int UpgradePrinterProperties(HANDLE printer, PFINFO f, BOOL full) {
  if (!printer || !f) return 0;
  std::vector<BYTE> pd(DDM_PRINTERDATA_SIZE, 0);
  if (!pd_GetPrinterData(printer, pd.data(), f) || !pd_SetPrinterData(printer, pd.data(), TRUE)) return 0;
  std::vector<BYTE> nondev(VRD_NONDEV_SIZE, 0);
  BYTE *swb = nullptr;
  DWORD swbSize = 0;
  if (!nonDev_LoadNonDevDat(printer, nullptr, nullptr, nondev.data(), &swb, &swbSize)) {
    swb = nullptr;
    swbSize = 0;
    if (!nonDev_SetDefaultData(printer, nondev.data())) return 0;
  }
  BOOL saved = nonDev_SaveNonDevDat(printer, nullptr, nullptr, 0, nondev.data(), swb, swbSize);
  if (swb) GlobalFree(swb);
  if (!saved) return 0;
  UpgradeTrueTypeSubstTable(printer, f);
  return 1;
}

extern "C" {

BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM lParam) {
  Logout_InDDIFunctionTraceLog(u"DrvPrinterEvent");
  if (event == PRINTER_EVENT_ADD_CONNECTION) {
    if (HANDLE h = OpenFull(printerName)) {
      SetSPLUMName(h);
      ClosePrinter(h);
    }
  } else if (event == PRINTER_EVENT_INITIALIZE) {
    if (HANDLE h = OpenFull(printerName)) {
      if (PFINFO f = cddd_Open(h)) {
        SetSPLUMName(h);
        UpgradePrinterProperties(h, f, TRUE);
        AddPrinterForms(h, f);
        StartInstallerCommand(f);
        cddd_Close(f);
      }
      ClosePrinter(h);
    }
  }
  Logout_OutDDIFunctionTraceLog(u"DrvPrinterEvent");
  return TRUE;
}

BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info) {
  Logout_InDDIFunctionTraceLog(u"DrvUpgradePrinter");
  BOOL ok = FALSE;
  HANDLE h = level == 1 && info ? OpenFull(reinterpret_cast<DRIVER_UPGRADE_INFO_1 *>(info)->pPrinterName) : nullptr;
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    if (PFINFO f = cddd_Open(h)) {
      BYTE id[PRNID_SIZE];
      if (!getPRNID(h, id) && CrUsrReg_KvzCreatePRNID(h, id)) setPRNID(h, id);
      AddPrinterForms(h, f);
      ok = UpgradePrinterProperties(h, f, TRUE) ? TRUE : FALSE;
      cddd_Close(f);
    }
    ClosePrinter(h);
  }
  Logout_OutDDIFunctionTraceLog(u"DrvUpgradePrinter RetValue = %d", ok);
  return ok;
}

}  // extern "C"
