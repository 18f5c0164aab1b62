// fuzz-libs: orvucore wingdi winspool winreg winkernel
//
// The renderer's escape replies as the user-interface DLL's document events
// read them: the internal DEVMODE (whose settings name a document-property
// file, the header and footer texts and the prompt), the fax answer, the
// EMF answer, the escape status and the page information, over a whole
// document on a printer DC.
//
// Input: byte 0 bit 0 lays the reply DEVMODE over the driver's own; bytes 1
// to 4 the fax answer, 5 to 8 the EMF answer, 9 a mask of escapes that
// fail (bit n: the n-th of 0x5002, 0x5009, 0x502A, 0x5028, 0x5001 and the
// sends), 10 to 53 the page information, 54 to 65 the escape status; the
// rest lies over the reply DEVMODE, or with byte 0 bit 1 is a list of
// settings set on it (a 16-bit ID, a length byte, the value: a number,
// little-endian, or UTF-16 text), a short way to what the overlays read
// (stamp text and font, header and footer items and places). The header
// and footer block is read back as the document events sent it, as the
// renderer keeps it, and the DC is in its document and page (GDI's calls
// around the events, which this printer's driver does not send itself), so
// the input reaches the overlays' drawing.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/sample_printer.h"
#include "win/hostgdi.h"
#include "win/winddiui.h"

namespace {

PFINFO g_f;
HANDLE g_printer;
PFN_DRVDOCUMENTEVENT g_event;
std::vector<BYTE> g_ours;

struct Reply {
  std::vector<BYTE> devmode;
  BYTE fax[4], emf[4], page[44], status[12];
  BYTE failMask;
  std::vector<BYTE> headerFooter;
} g_r;

// A number of the reply DEVMODE, 0 when it has none.
std::vector<BYTE> &PrinterData() {
  static std::vector<BYTE> pd(4472, 0);
  return pd;
}
DWORD Setting(WORD id) {
  alignas(8) BYTE current[4096] = {};
  WORD type = 0;
  DWORD size = 0;
  if (ddm_GetValue(id, g_r.devmode.data(), PrinterData().data(), &type, &size,
                   reinterpret_cast<ULONG_PTR *>(current)) || size > 4)
    return 0;
  DWORD v = 0;
  memcpy(&v, current, size);
  return v;
}

int Fails(int code) {
  int bit = 5;
  switch (code) {
    case 0x5002: bit = 0; break;
    case 0x5009: bit = 1; break;
    case 0x502A: bit = 2; break;
    case 0x5028: bit = 3; break;
    case 0x5001: bit = 4; break;
    default: break;
  }
  return (g_r.failMask >> bit) & 1;
}

int Escape(void *, int code, int cbIn, const void *in, int cbOut, void *out) {
  if (Fails(code)) return -1;
  if (code == 0x5007 && cbIn == 768 && in) {
    g_r.headerFooter.assign(static_cast<const BYTE *>(in), static_cast<const BYTE *>(in) + 768);
    // The renderer places the items that are on where the job's settings
    // say (0x015F on), the others not at all.
    for (WORD i = 0; i < 6; ++i) {
      WORD pos = 0xFFFF;
      if (Setting(WORD(0x0510 + i)) == 1) pos = WORD(Setting(WORD(0x015F + i)));
      memcpy(g_r.headerFooter.data() + 4 + 2 * i, &pos, 2);
    }
    return 1;
  }
  auto give = [&](const void *src, int n) {
    if (cbOut != n || !out) return -1;
    memcpy(out, src, size_t(n));
    return 1;
  };
  switch (code) {
    case 0x5002: return give(g_r.devmode.data(), 5368);
    case 0x5009: return cbOut >= 4 ? give(g_r.fax, 4) : 0;
    case 0x502A: return give(g_r.emf, 4);
    case 0x5028: return give(g_r.status, 12);
    case 0x5001: return give(g_r.page, 44);
    case 0x5006: return g_r.headerFooter.size() == 768 ? give(g_r.headerFooter.data(), 768) : -1;
    default: return cbIn >= 0 ? 1 : -1;
  }
}
BOOL Enable(void *, HANDLE, LPCWSTR, const DEVMODEW *, void **pdev) {
  *pdev = &g_r;
  return TRUE;
}
DWORD StartDoc(void *, const DOCINFOW *) { return 1; }
BOOL StartPage(void *) { return TRUE; }
BOOL EndPage(void *) { return TRUE; }
BOOL EndDoc(void *, BOOL) { return TRUE; }
BOOL Text(void *, const char *, LONG, LONG, LONG, ULONG, LONG, LONG, LPCWSTR text, ULONG cch, COLORREF) {
  return text || cch == 0;
}
BOOL Path(void *, const POINT *pts, const BYTE *types, ULONG c, BOOL, COLORREF, BOOL, COLORREF, LONG) {
  return c == 0 || (pts && types);
}

// The settings records of the input, set with the data core; a record it
// refuses is skipped.
void SetSettings(const uint8_t *p, size_t n) {
  std::vector<BYTE> &printerData = PrinterData();
  while (n >= 3) {
    const WORD id = WORD(p[0] | p[1] << 8);
    const size_t len = p[2];
    p += 3;
    n -= 3;
    if (len > n) return;
    alignas(8) BYTE current[4096] = {};
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(id, g_r.devmode.data(), printerData.data(), &type, &size,
                     reinterpret_cast<ULONG_PTR *>(current)) == 0) {
      if (type == DDM_TYPE_STRING) {
        std::u16string text;
        for (size_t i = 0; i + 1 < len; i += 2) text += char16_t(p[i] | p[i + 1] << 8);
        const char16_t *str = text.c_str();
        ddm_SetValue(id, g_r.devmode.data(), printerData.data(), type, DWORD((text.size() + 1) * 2), &str);
      } else if (type == DDM_TYPE_FONT && size <= sizeof current) {
        // A font is set through a pointer to a whole LOGFONTW; its bytes are the input's.
        alignas(8) BYTE font[sizeof current] = {};
        memcpy(font, p, std::min<size_t>(len, size));
        const BYTE *record = font;
        ddm_SetValue(id, g_r.devmode.data(), printerData.data(), type, size, &record);
      } else if (size <= sizeof current) {
        // The bytes lie over the current value.
        memcpy(current, p, std::min<size_t>(len, size));
        ddm_SetValue(id, g_r.devmode.data(), printerData.data(), type, size, current);
      }
    }
    p += len;
    n -= len;
  }
}

bool Setup() {
  if (!fuzzprinter::Setup("orvu-uiescfuzz", u"orvuui.dll", &g_f, &g_printer)) return false;
  HMODULE ui = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\orvuui.dll");
  if (!ui) return false;
  g_event = reinterpret_cast<PFN_DRVDOCUMENTEVENT>(GetProcAddress(ui, "DrvDocumentEvent"));
  using Convert = BOOL(WINAPI *)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
  auto convert = reinterpret_cast<Convert>(GetProcAddress(ui, "DrvConvertDevMode"));
  if (!g_event || !convert) return false;
  g_ours.assign(5368, 0);
  LONG size = 5368;
  if (!convert(const_cast<LPWSTR>(u"C550"), nullptr, reinterpret_cast<PDEVMODEW>(g_ours.data()), &size,
               CDM_DRIVER_DEFAULT))
    return false;
  HostSetRunAsSystem(TRUE);
  HKEY k = nullptr;
  bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\C550", 0,
                          KEY_ALL_ACCESS, &k) == 0 &&
            RegSetValueExW(k, u"Default DevMode", 0, REG_BINARY, g_ours.data(), 1532) == 0;
  if (k) RegCloseKey(k);
  HostSetRunAsSystem(FALSE);
  static HOST_PRINTER_DEVICE dev{};
  dev.Enable = Enable;
  dev.Escape = Escape;
  dev.StartDoc = StartDoc;
  dev.StartPage = StartPage;
  dev.EndPage = EndPage;
  dev.EndDoc = EndDoc;
  dev.Text = Text;
  dev.Path = Path;
  HostGdiSetPrinterDevice(&dev);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!Setup()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 66) return 0;
  g_r.devmode.assign(5368, 0);
  if (data[0] & 1) g_r.devmode = g_ours;
  memcpy(g_r.fax, data + 1, 4);
  memcpy(g_r.emf, data + 5, 4);
  g_r.failMask = data[9];
  g_r.headerFooter.clear();
  memcpy(g_r.page, data + 10, 44);
  memcpy(g_r.status, data + 54, 12);
  if (data[0] & 2) SetSettings(data + 66, size - 66);
  else memcpy(g_r.devmode.data(), data + 66, std::min<size_t>(size - 66, 5368));
  HDC dc = CreateDCW(u"Orvu C550", u"C550", nullptr, nullptr);
  if (!dc) abort();
  DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, nullptr, FALSE};
  PDEVMODEW handed = nullptr;
  if (g_event(g_printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof handed, &handed) == 1) {
    g_event(g_printer, dc, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
    DOCINFOW di{sizeof di, u"fuzz", nullptr, nullptr, 0};
    const bool inDoc = StartDocW(dc, &di) > 0;
    g_event(g_printer, dc, DOCUMENTEVENT_STARTDOC, sizeof di, &di, 0, nullptr);
    g_event(g_printer, dc, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr);
    const bool inPage = inDoc && StartPage(dc) > 0;
    g_event(g_printer, dc, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr);
    g_event(g_printer, dc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
    if (inPage) EndPage(dc);
    g_event(g_printer, dc, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr);
    if (inDoc) EndDoc(dc);
    g_event(g_printer, dc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
  }
  DeleteDC(dc);
  return 0;
}
