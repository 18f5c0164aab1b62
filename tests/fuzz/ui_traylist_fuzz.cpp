// fuzz-libs: orvuuilib orvuuiconst orvucore wingdi winspool winreg winkernel
//
// The language monitor's tray list (LM_InputTray) as the device-
// configuration query reads it, and the tray matching over the trays it
// reports: every tray attribute by index, then the trays against a small
// fixed model.
//
// Input: the bytes of the tray list.
#include <string.h>

#include <string>
#include <vector>

#include "ui/adcctl.h"

namespace {

struct Raw {
  const BYTE *data;
  DWORD size;
};

int Read(void *context, WORD kind, LPCWSTR name, DWORD index, LONG *number, std::u16string *text) {
  auto *r = static_cast<Raw *>(context);
  return adc_TrayListValue(r->data, r->size, kind, name, index, number, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0x10000) return 0;
  std::vector<BYTE> copy(data, data + size);  // exactly the bytes there
  Raw raw{copy.data(), DWORD(copy.size())};
  LONG n = 0;
  std::u16string text;
  for (const char16_t *name : {u"InputTrayMaxCapacityLevel", u"InTrayEx1", u"InTrayEx2"})
    for (DWORD i = 0; i < 3; ++i) adc_TrayListValue(raw.data, raw.size, 4, name, i, &n, &text);
  AdcReader reader{&raw, true, Read};
  std::vector<TmDeviceTray> devices;
  if (!local_GetInputBinStatus(reader, &devices)) return 0;
  std::vector<TmPaper> papers{{1, 2100, 2970}, {2, 2159, 2794}, {262, 2100, 2970}};
  std::vector<TmPaperType> types{{1, u"stationery"}, {13, u"heavyWeight"}, {2, u"recycled"}};
  std::vector<TmTray> trays{{1, 900, 1480, 2159, 3556, {1, 2}, 1}, {2, 1480, 2100, 2159, 3556, {1}, 2}};
  std::vector<TmUserSize> users{{287, 1000, 1500}};
  std::vector<AdcItem> items;
  if (local_SearchInputBinPapers(devices, trays, papers, types, users, size & 1, &items)) tm_FreeItems(&items);
  return 0;
}
