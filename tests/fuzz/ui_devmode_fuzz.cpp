// fuzz-libs: orvucore wingdi winspool winreg winkernel
//
// DEVMODEs from applications handed to the user-interface DLL's entry
// points, over the sample model: document properties, the job acceptance
// test, DEVMODE conversion, device capabilities and the DEVMODE of a new
// DC. The DEVMODE buffer holds exactly the dmSize + dmDriverExtra bytes it
// claims (the callers' contract), so any read past them is caught.
//
// Input: byte 0 picks the entry point (low 3 bits), for device
// capabilities the question (bits 3-5), and whether the DEVMODE starts as
// the driver's own (bit 7) with the rest laid over it; bytes 1.. are the
// DEVMODE.
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <vector>

#include "tests/fuzz/sample_printer.h"
#include "win/compstui.h"
#include "win/winddiui.h"

namespace {

PFINFO g_f;
HANDLE g_printer;
std::vector<BYTE> g_ours;

using DocProps = LONG(WINAPI *)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
using QueryPrint = BOOL(WINAPI *)(PDEVQUERYPRINT_INFO);
using Convert = BOOL(WINAPI *)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
using Caps = DWORD(WINAPI *)(HANDLE, PWSTR, WORD, PVOID, PDEVMODEW);
DocProps g_docProps;
QueryPrint g_query;
Convert g_convert;
Caps g_caps;
PFN_DRVDOCUMENTEVENT g_event;

bool Setup() {
  if (!fuzzprinter::Setup("orvu-uidmfuzz", u"orvuui.dll", &g_f, &g_printer)) return false;
  HMODULE ui = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\orvuui.dll");
  if (!ui) return false;
  g_docProps = reinterpret_cast<DocProps>(GetProcAddress(ui, "DrvDocumentProperties"));
  g_query = reinterpret_cast<QueryPrint>(GetProcAddress(ui, "DevQueryPrintEx"));
  g_convert = reinterpret_cast<Convert>(GetProcAddress(ui, "DrvConvertDevMode"));
  g_caps = reinterpret_cast<Caps>(GetProcAddress(ui, "DrvDeviceCapabilities"));
  g_event = reinterpret_cast<PFN_DRVDOCUMENTEVENT>(GetProcAddress(ui, "DrvDocumentEvent"));
  if (!g_docProps || !g_query || !g_convert || !g_caps || !g_event) return false;
  // The printer's default DEVMODE, as the spooler keeps it.
  g_ours.assign(1532, 0);
  LONG size = 1532;
  if (!g_convert(const_cast<LPWSTR>(u"C550"), nullptr, reinterpret_cast<PDEVMODEW>(g_ours.data()), &size,
                 CDM_DRIVER_DEFAULT))
    return false;
  HostSetRunAsSystem(TRUE);
  HKEY k = nullptr;
  bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\C550", 0,
                          KEY_ALL_ACCESS, &k) == 0 &&
            RegSetValueExW(k, u"Default DevMode", 0, REG_BINARY, g_ours.data(), DWORD(g_ours.size())) == 0;
  if (k) RegCloseKey(k);
  HostSetRunAsSystem(FALSE);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!Setup()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int entry = data[0] & 7;
  // One question an input: each answer builds the DEVMODE environment anew.
  static const WORD kQuestions[] = {DC_FIELDS, DC_PAPERS, DC_PAPERNAMES, DC_BINS, DC_DUPLEX};
  const WORD question = kQuestions[((data[0] >> 3) & 7) % std::size(kQuestions)];
  bool fromOurs = (data[0] & 0x80) != 0;
  ++data;
  --size;
  std::vector<BYTE> image(fromOurs ? g_ours.size() : 0);
  if (fromOurs) memcpy(image.data(), g_ours.data(), g_ours.size());
  if (image.size() < size) image.resize(size);
  if (size) memcpy(image.data(), data, size);
  if (image.size() < offsetof(DEVMODEW, dmFields)) return 0;
  WORD dmSize = 0, extra = 0;
  memcpy(&dmSize, image.data() + offsetof(DEVMODEW, dmSize), 2);
  memcpy(&extra, image.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
  size_t claimed = size_t(dmSize) + extra;
  if (claimed < offsetof(DEVMODEW, dmFields)) return 0;
  std::vector<BYTE> in(claimed, 0);
  memcpy(in.data(), image.data(), std::min(claimed, image.size()));
  auto *dm = reinterpret_cast<PDEVMODEW>(in.data());
  std::vector<BYTE> out(1532 + 16, 0);
  auto *o = reinterpret_cast<PDEVMODEW>(out.data());
  switch (entry) {
    case 0:
      g_docProps(nullptr, g_printer, nullptr, o, dm, DM_COPY);
      break;
    case 1:
      g_docProps(nullptr, g_printer, nullptr, o, dm, DM_COPY | DM_USER_DEFAULT);
      break;
    case 2: {
      WCHAR err[16];
      DEVQUERYPRINT_INFO q{};
      q.hPrinter = g_printer;
      q.pDevMode = dm;
      q.pszErrorStr = err;
      q.cchErrorStr = 16;
      g_query(&q);
      break;
    }
    case 3: {
      LONG cb = LONG(out.size());
      g_convert(const_cast<LPWSTR>(u"C550"), dm, o, &cb, CDM_CONVERT);
      break;
    }
    case 4: {
      std::vector<BYTE> caps(64 * 64, 0);
      g_caps(g_printer, nullptr, question, caps.data(), dm);
      break;
    }
    default: {
      DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, dm, FALSE};
      PDEVMODEW handed = nullptr;
      if (g_event(g_printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof handed, &handed) == 1) {
        g_event(g_printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
        g_event(g_printer, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
      }
      break;
    }
  }
  return 0;
}
