// fuzz-libs: orvuuilib orvucore wingdi winspool winreg winkernel
//
// Favourite export files read back over a printer of the sample model:
// the header, the comment block, the setting sections and the margin lines
// of an INI file, and the favourite stored from them.
//
// Input: the file's bytes.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/cdm.h"
#include "core/environ.h"
#include "core/usrreg.h"
#include "tests/fuzz/sample_printer.h"
#include "ui/fav/fav.h"
#include "win/registry/hostreg.h"

namespace {

PFINFO g_f;
HANDLE g_printer;
std::vector<BYTE> g_cur, g_pd;
constexpr WORD kLargest = 40;

bool Setup() {
  HANDLE plain = nullptr;
  if (!fuzzprinter::Setup("orvu-favfuzz", u"orvuui.dll", &g_f, &plain)) return false;
  // Full access, as an administrator: the first per-user write gives the
  // printer its ID.
  HostSetUser(u"tester", TRUE);
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(u"C550"), &g_printer, &def)) return false;
  g_pd.assign(DDM_PRINTERDATA_SIZE, 0);
  if (pd_GetPrinterData(g_printer, g_pd.data(), g_f) != 1) return false;
  // Favourite 1 as the model's first favourite is made: from its defaults.
  g_cur.assign(VRD_FULL_SIZE, 0);
  cdm_SetDefaultDevmode(g_f, g_cur.data(), nullptr, u"C550");
  DWORD zero = 0;
  if (!SaveCurrentUserUserSel(g_printer, 1, g_cur.data(), u"Standard", u"Defaults", &zero)) return false;
  return LoadCurrentUserUserSel(g_printer, nullptr, nullptr, 1, g_cur.data(), nullptr, 0, nullptr, 0, nullptr,
                                kLargest) != FALSE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = Setup();
  if (!ready) abort();
  HANDLE h = CreateFileW(u"C:\\fav.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) abort();
  DWORD written = 0;
  if (size && !WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr)) abort();
  CloseHandle(h);
  FavFileEnv env{g_printer, g_f, g_cur.data(), g_pd.data(), kLargest};
  std::vector<BYTE> dm(VRD_FULL_SIZE, 0);
  WCHAR name[FAV_NAME_CHARS], comment[FAV_COMMENT_CHARS];
  local_CheckUserSelFile(&env, u"C:\\fav.ini", 30, dm.data(), name, comment);
  // What the profile functions and the registry kept of this input is let
  // go, so that libFuzzer does not run the input again looking for a leak.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
  HostRegistryForget();
  return 0;
}
