// fuzz-libs: orvuuiconst orvucore winspool winreg winkernel
//
// The constraint engine over a model file from outside: its option and
// option-item records name constraint records whose targets, conditions,
// connectors, grouped values, size-check types and solutions the engine
// walks. Every setting below is evaluated in every mode, its messages are
// built, a change is run and the whole-DEVMODE pass writes the solutions
// into a scratch copy of the sample printer's default settings.
//
// Input: a model-description file image (no linked file).
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cdm.h"
#include "ui/const/cnst.h"
#include "win/winbase.h"
#include "tests/fuzz/sample_printer.h"

namespace {

PFINFO g_sample;
HANDLE g_printer;
HMODULE g_strings;
std::vector<BYTE> g_dm, g_pd;

int AnswerOk(void *, HWND, LPCWSTR, LPCWSTR, UINT) { return CNST_ID_OK; }

constexpr WORD kIds[] = {0x0007, 0x0008, 0x000C, 0x000D, 0x0010, 0x0011, 0x0012, 0x0106,
                         0x0107, 0x0109, 0x0128, 0x0141, 0x1001, 0x1002, 0x9001};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!fuzzprinter::Setup("orvu-cnstfuzz", u"cnsttest_bound.dll", &g_sample, &g_printer)) abort();
  g_strings = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\cnsttest_bound.dll");
  g_dm.assign(VRD_FULL_SIZE, 0);
  g_pd.assign(DDM_PRINTERDATA_SIZE, 0);
  cdm_SetDefaultDevmode(g_sample, g_dm.data(), g_pd.data(), u"C550");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DDDFILE main{}, linked{};
  if (ddd_OpenImage(data, size, nullptr, 0, &main, &linked) != DDD_OK) {
    ddd_CloseFile(&main, &linked);
    return 0;
  }
  FINFO model{&main, &linked, nullptr};
  std::vector<BYTE> dm(g_dm), pd(g_pd);
  CNST_ENV env{&model, dm.data(), pd.data()};
  CNST_UI ui{};
  ui.resources = g_strings;
  ui.messageBox = AnswerOk;
  ConstData *state = const_AllocConstData();
  for (WORD id : kIds) {
    WORD type = 0;
    DWORD vsize = 0;
    ULONG_PTR cell = 0;
    bool readable = ddm_GetValue(id, dm.data(), pd.data(), &type, &vsize, &cell) == 0;
    for (WORD mode = 0; mode < 4; ++mode) {
      for (int withValue = 0; withValue < 2; ++withValue) {
        const void *value = withValue && readable ? &cell : nullptr;
        WORD *out = nullptr;
        cnstUtil_ClearConstInfo(state);
        if (const_UpdateConstDataX(mode, g_printer, &model, dm.data(), pd.data(), nullptr, id, type, value, state,
                                   &out, static_cast<WORD>(withValue ^ (mode & 1)))) {
          if (out) GlobalFree(out);
          continue;
        }
        if (out) GlobalFree(out);
        if (mode == 0) {
          CNST_ITEM item{id, type, value};
          constDDD_ActionConfirmMsg(&ui, &env, &item, nullptr, state);
          cnstDDD_MsgConstraintsCHANGE_CONFIRM(&ui, &env, &item, state);
        }
      }
    }
    if (readable) {
      cnstUtil_ClearConstInfo(state);
      WORD *out = nullptr;
      if (!const_UpdateConstDataX(0, g_printer, &model, dm.data(), pd.data(), nullptr, id, type, &cell, state,
                                  nullptr, 0))
        const_CheckCnst_CnfmMsg_SetDev(&ui, g_printer, &model, dm.data(), pd.data(), id, type, &cell, &out, state,
                                       nullptr);
      if (out) GlobalFree(out);
    }
  }
  const_FreeConstData(state);
  LPWSTR text = nullptr;
  if (const_CheckAndSolveDEVMODE(FALSE, &ui, g_printer, &model, dm.data(), pd.data(), -3, &text) == 4 && text)
    GlobalFree(text);
  text = nullptr;
  if (const_CheckDEVMODE_POSTER(&ui, g_printer, &model, dm.data(), pd.data(), &text) == 11 && text) GlobalFree(text);
  WORD failed[20];
  uiCnstIA_CheckUsrDfnPpr_ImageableArea(g_printer, dm.data(), pd.data(), &model, failed);
  ddd_CloseFile(&main, &linked);
  return 0;
}
