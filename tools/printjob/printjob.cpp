// The print runner: plays the operating system's part in one PCL XL print
// job of the sample printer. It installs the driver set into a host root,
// starts a simulated printer on the printer's port, and prints a job script
// through the user interface's document events (a printer DC of the host's
// GDI), the renderer (through the host's graphics engine), the spool side
// and the language monitor (through the host's spooler) to the port. The
// printer's job file is the result.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "jobscript.h"
#include "pjlsim.h"
#include "samplehost.h"
#include "win/host.h"
#include "win/hostengine.h"
#include "win/hostgdi.h"
#include "win/hostspool.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace fs = std::filesystem;
using namespace printjob;

namespace {

constexpr char16_t kPrinter[] = u"Orvu C550 PCL XL";
constexpr char16_t kDriver[] = u"Orvu C550";
constexpr char16_t kPort[] = u"USB001";
constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPrinterEventInitialize = 3;
constexpr DWORD kDmOutBuffer = 2, kDmInBuffer = 8;

int Fail(const std::string &what) {
  std::fprintf(stderr, "printjob: %s\n", what.c_str());
  return 1;
}

std::string Narrow(const std::u16string &s) {
  std::string r;
  for (char16_t c : s) r += c < 0x80 ? char(c) : '?';
  return r;
}

// The device side of the printer DC: the engine's device for the renderer,
// and the spooler's document on the DC's printer handle.
struct Device {
  HOSTENG_DEVICE *eng = nullptr;
  HANDLE printer = nullptr;
  DWORD job = 0;
};

struct Runner {
  std::u16string driverPath;
  Device *current = nullptr;
  std::vector<std::string> problems;
};
Runner g_run;

BOOL DevEnable(void *, HANDLE printer, LPCWSTR device, const DEVMODEW *dm, void **pdev) {
  auto *d = new Device;
  d->printer = printer;
  d->eng = HostEngCreateDevice(g_run.driverPath.c_str(), printer, dm, device);
  if (!d->eng) {
    g_run.problems.push_back("the renderer did not enable a device (error " + std::to_string(GetLastError()) + ")");
    delete d;
    return FALSE;
  }
  *pdev = d;
  g_run.current = d;
  return TRUE;
}

BOOL DevReset(void *p, const DEVMODEW *dm) { return HostEngResetDevice(static_cast<Device *>(p)->eng, dm); }

void DevDisable(void *p) {
  auto *d = static_cast<Device *>(p);
  HostEngDeleteDevice(d->eng);
  if (g_run.current == d) g_run.current = nullptr;
  delete d;
}

int DevEscape(void *p, int code, int cbIn, const void *in, int cbOut, void *out) {
  if (cbIn < 0 || cbOut < 0) return -1;
  ULONG r = HostEngEscape(static_cast<Device *>(p)->eng, static_cast<ULONG>(code), static_cast<ULONG>(cbIn),
                          const_cast<void *>(in), static_cast<ULONG>(cbOut), out);
  return static_cast<int>(r);
}

DWORD DevStartDoc(void *p, const DOCINFOW *info) {
  auto *d = static_cast<Device *>(p);
  DOC_INFO_1W di{const_cast<LPWSTR>(info && info->lpszDocName ? info->lpszDocName : u"Document"), nullptr,
                 const_cast<LPWSTR>(u"RAW")};
  d->job = StartDocPrinterW(d->printer, 1, reinterpret_cast<LPBYTE>(&di));
  if (!d->job) {
    g_run.problems.push_back("the spooler refused the document (error " + std::to_string(GetLastError()) + ")");
    return 0;
  }
  if (!HostEngStartDoc(d->eng, di.pDocName, d->job)) {
    g_run.problems.push_back("the renderer refused the start of the document");
    AbortPrinter(d->printer);
    return 0;
  }
  return d->job;
}

BOOL DevStartPage(void *p) {
  auto *d = static_cast<Device *>(p);
  return StartPagePrinter(d->printer) && HostEngStartPage(d->eng);
}

BOOL DevEndPage(void *p) {
  auto *d = static_cast<Device *>(p);
  BOOL ok = HostEngSendPage(d->eng);
  return EndPagePrinter(d->printer) && ok;
}

BOOL DevEndDoc(void *p, BOOL aborted) {
  auto *d = static_cast<Device *>(p);
  BOOL ok = HostEngEndDoc(d->eng, aborted ? ED_ABORTDOC : 0);
  if (aborted || !ok) {
    AbortPrinter(d->printer);
    return FALSE;
  }
  return EndDocPrinter(d->printer);
}

// The document's DEVMODE: the driver's default with the script's public
// fields, merged by the driver.
std::vector<BYTE> JobDevmode(HMODULE ui, HANDLE printer, const Job &job) {
  using PFN = LONG(WINAPI *)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
  auto props = reinterpret_cast<PFN>(GetProcAddress(ui, "DrvDocumentProperties"));
  if (!props) return {};
  LONG size = props(nullptr, printer, const_cast<LPWSTR>(kPrinter), nullptr, nullptr, 0);
  if (size <= 0 || size > 0x10000) return {};
  std::vector<BYTE> dm(static_cast<size_t>(size));
  auto *d = reinterpret_cast<DEVMODEW *>(dm.data());
  if (props(nullptr, printer, const_cast<LPWSTR>(kPrinter), d, nullptr, kDmOutBuffer) < 0) return {};
  std::vector<BYTE> in = dm;
  auto *s = reinterpret_cast<DEVMODEW *>(in.data());
  s->dmFields = 0;
  if (job.orientation) s->dmOrientation = job.orientation, s->dmFields |= DM_ORIENTATION;
  if (job.paper) s->dmPaperSize = job.paper, s->dmFields |= DM_PAPERSIZE;
  if (job.copies) s->dmCopies = job.copies, s->dmFields |= DM_COPIES;
  if (job.color) s->dmColor = job.color, s->dmFields |= DM_COLOR;
  if (job.duplex) s->dmDuplex = job.duplex, s->dmFields |= DM_DUPLEX;
  if (s->dmFields && props(nullptr, printer, const_cast<LPWSTR>(kPrinter), d, s, kDmOutBuffer | kDmInBuffer) < 0)
    return {};
  return dm;
}

// A gradient of w by h pixels, 24 bits, bottom-up as DIBs are.
bool DrawImage(HOSTENG_DEVICE *eng, const Command &c) {
  LONG w = c.n[2], h = c.n[3];
  size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  std::vector<BYTE> bits(stride * size_t(h));
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      BYTE *px = &bits[size_t(y) * stride + size_t(x) * 3];
      px[0] = BYTE(255 * x / (w > 1 ? w - 1 : 1));  // blue
      px[1] = BYTE(255 * y / (h > 1 ? h - 1 : 1));  // green
      px[2] = BYTE(255 - px[0]);                    // red
    }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  RECTL dst{c.n[0], c.n[1], c.n[0] + w, c.n[1] + h}, src{0, 0, w, h};
  return HostEngBlt(eng, &bi, sizeof(BITMAPINFOHEADER), bits.data(), bits.size(), &dst, &src);
}

bool Draw(HOSTENG_DEVICE *eng, const Command &c) {
  switch (c.kind) {
    case Command::Rect: {
      RECTL r{c.n[0], c.n[1], c.n[0] + c.n[2], c.n[1] + c.n[3]};
      return HostEngFillRect(eng, &r, c.color);
    }
    case Command::Line: return HostEngLine(eng, c.n[0], c.n[1], c.n[2], c.n[3], c.color, c.n[4]);
    case Command::Polygon: {
      std::vector<POINTL> pts;
      std::vector<BYTE> types;
      for (size_t i = 0; i + 1 < c.n.size(); i += 2) {
        pts.push_back({c.n[i], c.n[i + 1]});
        types.push_back(i == 0 ? HOSTENG_PT_MOVETO : HOSTENG_PT_LINETO);
      }
      types.back() |= HOSTENG_PT_CLOSEFIGURE;
      return HostEngPath(eng, pts.data(), types.data(), static_cast<ULONG>(pts.size()),
                         c.fill ? HOSTENG_PATH_FILL : HOSTENG_PATH_STROKE, c.color, c.color, 4);
    }
    case Command::Text:
      return HostEngText(eng, kFontFile, c.n[2], c.n[0], c.n[1], c.text.c_str(), static_cast<ULONG>(c.text.size()),
                         c.color);
    case Command::Image: return DrawImage(eng, c);
  }
  return false;
}

void Usage() {
  std::printf(
      "usage: printjob [--root DIR] [--keep] JOBSCRIPT OUTFILE\n\n"
      "Prints the job script on the sample printer (\"Orvu C550 PCL XL\") through\n"
      "the whole driver set and writes what reached the printer to OUTFILE.\n"
      "The host root (default: a fresh folder under /tmp, removed afterwards\n"
      "unless --keep) holds the installed driver, the registry and the spool.\n");
}

}  // namespace

int main(int argc, char **argv) {
  std::string root, scriptPath, outPath;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    }
    if (a == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else if (scriptPath.empty()) {
      scriptPath = a;
    } else if (outPath.empty()) {
      outPath = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (scriptPath.empty() || outPath.empty()) {
    Usage();
    return 2;
  }

  std::ifstream sf(scriptPath, std::ios::binary);
  if (!sf) return Fail("cannot read " + scriptPath);
  std::stringstream text;
  text << sf.rdbuf();
  Job job;
  std::string err;
  if (!ParseScript(text.str(), &job, &err)) return Fail(scriptPath + ": " + err);

  bool madeRoot = root.empty();
  if (madeRoot) {
    std::string t = "/tmp/printjob-XXXXXX";
    if (!mkdtemp(t.data())) return Fail("cannot make a host root");
    root = t;
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  if (!HostSetRoot(root.c_str())) return Fail("cannot use host root " + root);
  HostSetUser(u"printuser", TRUE);  // the installer's rights, as the spooler service has them
  HostSetUserLocale(0x0809);         // an A4 country

  if (!samplehost::InstallDriver(samplehost::BinDir(), fs::path(root) / "stage", kDriver, &err)) return Fail(err);

  // The simulated printer on the printer's USB port.
  const std::string socket = root + "/printer.sock", jobs = root + "/received";
  fs::create_directories(jobs, ec);
  pjlsim::Options po;
  po.socketPath = socket;
  po.outDir = jobs;
  pjlsim::Printer printerSim(po);
  if (!printerSim.Start()) return Fail("the simulated printer did not start: " + printerSim.Error());
  // Type 0 is what a bidirectional USB port reports, and what the language
  // monitor serves with its PJL job wrapper.
  if (!HostPortSetTarget(kPort, ("unix:" + socket).c_str(), 0))
    return Fail("cannot set up the port");
  HOST_PRINTER_W hp{};
  hp.pPrinterName = kPrinter;
  hp.pPortName = kPort;
  hp.pDriverName = kDriver;
  if (!HostAddPrinter(&hp)) return Fail("cannot add the printer (error " + std::to_string(GetLastError()) + ")");

  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &all)) return Fail("cannot open the printer");
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> dbuf(needed ? needed : 1);
  if (!GetPrinterDriverW(printer, nullptr, 2, dbuf.data(), needed, &needed))
    return Fail("cannot read the printer's driver");
  auto *di = reinterpret_cast<DRIVER_INFO_2W *>(dbuf.data());
  g_run.driverPath = di->pDriverPath;
  HMODULE ui = LoadLibraryW(di->pConfigFile);
  if (!ui) return Fail("cannot load the user interface " + Narrow(di->pConfigFile));
  // What the spooler does when the printer is added: the driver sets up
  // its printer data (the spool-side DLL's name among them).
  using PFNEVENT = BOOL(WINAPI *)(LPWSTR, int, DWORD, LPARAM);
  if (auto ev = reinterpret_cast<PFNEVENT>(GetProcAddress(ui, "DrvPrinterEvent")))
    ev(const_cast<LPWSTR>(kPrinter), kPrinterEventInitialize, 0, 0);
  if (!samplehost::MakePrinterDevmode(ui, kPrinter)) return Fail("the driver made no default DEVMODE for the printer");
  std::vector<BYTE> devmode = JobDevmode(ui, printer, job);
  if (devmode.empty()) return Fail("the driver gave no DEVMODE for the job");

  HOST_PRINTER_DEVICE table{nullptr,    DevEnable,    DevReset,   DevDisable, DevEscape,
                            DevStartDoc, DevStartPage, DevEndPage, DevEndDoc};
  HostGdiSetPrinterDevice(&table);
  int rc = 0;
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW *>(devmode.data()));
  if (!dc) {
    rc = Fail("no printer DC (error " + std::to_string(GetLastError()) + ")");
  } else {
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = job.document.c_str();
    if (StartDocW(dc, &doc) <= 0) {
      rc = Fail("the document did not start");
    } else {
      size_t pageNo = 0, failed = 0;
      for (const Page &page : job.pages) {
        ++pageNo;
        if (StartPage(dc) <= 0) {
          rc = Fail("page " + std::to_string(pageNo) + " did not start");
          break;
        }
        for (const Command &c : page.commands)
          if (!g_run.current || !Draw(g_run.current->eng, c)) {
            ++failed;
            g_run.problems.push_back("line " + std::to_string(c.line) + " was not drawn (error " +
                                     std::to_string(GetLastError()) + ")");
          }
        if (EndPage(dc) <= 0) {
          rc = Fail("page " + std::to_string(pageNo) + " did not end");
          break;
        }
      }
      if (rc == 0 && EndDoc(dc) <= 0) rc = Fail("the document did not end");
      if (rc != 0) AbortDoc(dc);
      std::printf("printjob: %zu page(s), %zu drawing command(s) not drawn\n", pageNo, failed);
    }
    DeleteDC(dc);
  }
  HostGdiSetPrinterDevice(nullptr);
  ClosePrinter(printer);

  // The job travels to the port when the spooler despools it.
  if (rc == 0) {
    if (printerSim.WaitJobs(1, 20000)) {
      std::string bytes = printerSim.Jobs().front();
      std::ofstream out(outPath, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) rc = Fail("cannot write " + outPath);
      else std::printf("printjob: %zu bytes reached the printer, written to %s\n", bytes.size(), outPath.c_str());
    } else {
      rc = Fail("no job reached the printer's port");
    }
  }
  HostDespoolClosePorts();
  printerSim.Stop();
  for (const std::string &p : g_run.problems) std::fprintf(stderr, "printjob: %s\n", p.c_str());
  if (madeRoot && !keep) fs::remove_all(root, ec);
  else std::printf("printjob: host root kept in %s\n", root.c_str());
  return rc;
}
