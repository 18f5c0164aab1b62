// fuzz-libs: orvucore winspool winreg winkernel
// The document-property file, "N_Dev", "SWBInfo" and fax address book
// readers over arbitrary bytes. The input is copied to a block of exactly
// its length, so any read past it is caught.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "core/nondev.h"
#include "win/winbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > DOCPROP_MAX_FILE) return 0;
  std::unique_ptr<BYTE[]> copy(new BYTE[size ? size : 1]);
  if (size) memcpy(copy.get(), data, size);
  DWORD n = static_cast<DWORD>(size);
  BYTE nonDev[NONDEV_DATA_SIZE];
  BYTE *fax = nullptr, *swb = nullptr;
  DWORD swbSize = 0;
  if (nonDev_ParseFileImage(copy.get(), n, &fax, nonDev, &swb, &swbSize)) {
    if (fax) GlobalFree(fax);
    if (swb) GlobalFree(swb);
  }
  fax = nullptr;
  if (nonDev_ParseNDevImage(nullptr, copy.get(), n, &fax, nonDev) && fax) GlobalFree(fax);
  swb = nullptr;
  if (nonDev_ParseSwbImage(copy.get(), n, &swb, &swbSize) && swb) GlobalFree(swb);
  WORD count = 0;
  if (FAXADDRESSBOOK book = CreateFaxAddressInfoFromMem(nullptr, n, copy.get(), &count)) {
    BYTE rec[QFAX_RECORD_SIZE];
    for (DWORD i = 0; i <= count; ++i) GetFaxAddressData(book, i, rec);
    DeleteFaxAddressInfo(book);
  }
  return 0;
}
