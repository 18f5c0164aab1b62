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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/cddd.h"
#include "core/cdm.h"
#include "core/kvlib.h"
#include "core/nondev.h"
#include "core/prndata.h"
#include "core/resstr.h"
#include "core/ttsub.h"
#include "core/usrreg.h"
#include "ddd.h"
#include "ddm_access.h"
#include "jobscript.h"
#include "jpegmake.h"
#include "pjlsim.h"
#include "psprinter.h"
#include "samplehost.h"
#include "tools/readfile.h"
#include "win/host.h"
#include "win/hostengine.h"
#include "win/hostgdi.h"
#include "win/hostspool.h"
#include "win/hostuser.h"
#include "win/windows.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace fs = std::filesystem;
using namespace printjob;

namespace {

constexpr char16_t kPrinter[] = u"Orvu C550 PCL XL";
constexpr char16_t kDriver[] = u"Orvu C550";
constexpr char16_t kFaxPrinter[] = u"Orvu C550 Fax";  // the fax side, a driver of its own
constexpr char16_t kFaxDriver[] = u"Orvu C550 Fax";
constexpr char16_t kPort[] = u"USB001";
constexpr char kFontDir[] = "/usr/share/fonts/truetype";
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
  bool dialogShown = false;
  HMODULE docMonitor = nullptr;  // the document monitor's API, held to read what it was asked
  std::string printerTimes;      // where the simulated printer's own CPU goes (--printer-times)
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

// GDI's answers for a printer: the figures the driver gave its device.
int DevCaps(void *p, int index) {
  const GDIINFO *g = HostEngDeviceGdiInfo(static_cast<Device *>(p)->eng);
  if (!g) return 0;
  // Sizes may come in micrometres, as negative numbers.
  auto mm = [](ULONG v) { return LONG(v) < 0 ? int(-LONG(v) / 1000) : int(v); };
  switch (index) {
    case HORZSIZE: return mm(g->ulHorzSize);
    case VERTSIZE: return mm(g->ulVertSize);
    case HORZRES: return int(g->ulHorzRes);
    case VERTRES: return int(g->ulVertRes);
    case BITSPIXEL: return int(g->cBitsPixel);
    case PLANES: return int(g->cPlanes);
    case NUMCOLORS: return int(g->ulNumColors);
    case LOGPIXELSX: return int(g->ulLogPixelsX);
    case LOGPIXELSY: return int(g->ulLogPixelsY);
    case PHYSICALWIDTH: return int(g->szlPhysSize.cx);
    case PHYSICALHEIGHT: return int(g->szlPhysSize.cy);
    case PHYSICALOFFSETX: return int(g->ptlPhysOffset.x);
    case PHYSICALOFFSETY: return int(g->ptlPhysOffset.y);
    default: return 0;
  }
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

// What the user interface draws on the page through GDI (its overlays)
// reaches the renderer the way an application's drawing does.
BOOL DevText(void *p, const char *fontFile, LONG emHeight, LONG emWidth, LONG escapement, ULONG sim, LONG x, LONG y,
             LPCWSTR text, ULONG cch, COLORREF color) {
  return HostEngFontText(static_cast<Device *>(p)->eng, fontFile, emHeight, emWidth, escapement, sim, x, y, text, cch,
                         color);
}

BOOL DevPath(void *p, const POINT *pts, const BYTE *types, ULONG c, BOOL fill, COLORREF fillColor, BOOL stroke,
             COLORREF strokeColor, LONG width) {
  ULONG how = (fill ? HOSTENG_PATH_FILL : 0) | (stroke ? HOSTENG_PATH_STROKE : 0);
  return HostEngPath(static_cast<Device *>(p)->eng, pts, types, c, how, fillColor, strokeColor, width);
}

// The settings DLL's access by ID, as the driver's own deliverables use it.
struct Access {
  using Get = WORD (*)(WORD, void *, void *, WORD *, DWORD *, void *, WORD *);
  using Set = WORD (*)(WORD, void *, void *, WORD, DWORD, const void *);
  Get get = nullptr;
  Set set = nullptr;
};
constexpr WORD kBlockPrinterData = 2;

// The model's res(...) texts while it lives: string N of its resource DLL
// in the driver directory, which the driver file's path names.
struct ModelTexts {
  explicit ModelTexts(LPCWSTR driverFile) { resource_startToUse(nullptr, driverFile); }
  ~ModelTexts() { resource_finishToUse(); }
};

// Names of `set` lines: the option names of the model file.
bool ResolveNames(LPCWSTR modelPath, LPCWSTR driverFile, Job *job, std::string *err) {
  bool named = false;
  for (const Setting &s : job->settings) named |= s.id == 0;
  if (!named) return true;
  ModelTexts texts(driverFile);
  DDDFILE main{}, linked{};
  if (ddd_OpenFile(modelPath, nullptr, &main, &linked) != DDD_OK) {
    *err = "cannot open the model file " + Narrow(modelPath);
    return false;
  }
  auto lower = [](std::u16string t) {
    for (char16_t &c : t)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return t;
  };
  std::vector<std::pair<std::u16string, WORD>> names;
  for (WORD kind : {WORD(DDD_DOCOPTION), WORD(DDD_DEVOPTION)}) {
    WORD n = ddd_GetNumOfData(&main, kind);
    for (WORD i = 1; i <= n; ++i) {  // indexes count from 1
      void *rec = nullptr;
      if (ddd_GetDataByIndexX(TRUE, &main, &linked, kind, i, &rec) != DDD_OK || !rec) continue;
      if (LPCWSTR name = ddd_GetNameFromData(rec))
        names.emplace_back(lower(name), static_cast<const DDD_HEAD *>(rec)->id);
      ddd_Free(&rec, DDD_KIND_ANY);
    }
  }
  ddd_CloseFile(&main, &linked);
  for (Setting &s : job->settings) {
    if (s.id) continue;
    for (const auto &[name, id] : names)
      if (name == lower(s.name)) s.id = id;
    if (!s.id) {
      *err = "line " + std::to_string(s.line) + ": the model has no setting named \"" + Narrow(s.name) + "\"";
      return false;
    }
  }
  return true;
}

// The public DEVMODE settings and their dmFields bits: the driver's merge
// takes a public field only when its bit is set.
struct PublicField {
  WORD id;
  DWORD bit;
};
constexpr PublicField kPublicFields[] = {
    {0x0007, DM_ORIENTATION}, {0x0008, DM_PAPERSIZE},  {0x0009, DM_PAPERLENGTH},
    {0x000A, DM_PAPERWIDTH},  {0x000B, DM_SCALE},      {0x000C, DM_COPIES},
    {0x000D, DM_DEFAULTSOURCE}, {0x000E, DM_PRINTQUALITY | DM_YRESOLUTION}, {0x000F, DM_COLOR},
    {0x0010, DM_DUPLEX},      {0x0011, DM_TTOPTION},   {0x0012, DM_COLLATE},
    {0x0013, DM_FORMNAME},    {0x0014, DM_PRINTQUALITY}, {0x0015, DM_YRESOLUTION},
    {0x0016, DM_ICMMETHOD},   {0x0017, DM_ICMINTENT},  {0x0018, DM_MEDIATYPE},
    {0x0019, DM_DITHERTYPE},
};

std::string Hex(WORD id) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", id);
  return b;
}

// Writes one `set` line into the DEVMODE or the printer data, typed as the
// setting is stored.
bool ApplySetting(const Access &a, const Setting &s, void *dm, void *pd, bool *printerData, std::string *err) {
  WORD type = 0, block = 0;
  DWORD size = 0;
  alignas(8) BYTE current[4096] = {};
  WORD code = a.get(s.id, dm, pd, &type, &size, current, &block);
  if (code != 0) {
    *err = "line " + std::to_string(s.line) + ": no setting " + Hex(s.id) + " (error " + std::to_string(code) + ")";
    return false;
  }
  const bool textType = type == 6;
  if (textType != s.isText) {
    *err = "line " + std::to_string(s.line) + ": setting " + Hex(s.id) + " takes " + (textType ? "a text" : "a number");
    return false;
  }
  std::u16string text = s.text;
  const char16_t *str = text.c_str();
  uint64_t number = static_cast<uint32_t>(s.number);
  const void *value = s.isText ? static_cast<const void *>(&str) : &number;
  DWORD bytes = s.isText ? static_cast<DWORD>((text.size() + 1) * 2) : size;
  code = a.set(s.id, dm, pd, type, bytes, value);
  if (code != 0) {
    *err = "line " + std::to_string(s.line) + ": setting " + Hex(s.id) + " refused the value (error " +
           std::to_string(code) + ")";
    return false;
  }
  *printerData |= block == kBlockPrinterData;
  for (const PublicField &f : kPublicFields)
    if (f.id == s.id) static_cast<DEVMODEW *>(dm)->dmFields |= f.bit;
  return true;
}

// The number a setting holds now, for the check after the driver's merge.
bool ReadNumber(const Access &a, WORD id, void *dm, void *pd, uint32_t *v) {
  WORD type = 0, block = 0;
  DWORD size = 0;
  alignas(8) BYTE current[4096] = {};
  if (a.get(id, dm, pd, &type, &size, current, &block) != 0) return false;
  std::memcpy(v, current, 4);
  if (size < 4) *v &= (1u << (8 * size)) - 1;
  return true;
}

// A `set` line stands for a change a user makes in the sheet: what its OK
// works out from the settings (0x0111 from the colour adjustments, the
// public fields from the private settings) is worked out here too, by the
// same code.
bool ApplyAsTheSheetsOk(HANDLE printer, LPCWSTR driverFile, const Access &access, DEVMODEW *dm, LPBYTE pd,
                        std::string *err) {
  ddm_AccessBindDirect(access.get, access.set);
  ModelTexts texts(driverFile);
  PFINFO f = cddd_Open(printer);
  if (!f) {
    *err = "cannot open the printer's model";
    return false;
  }
  // The sheet does not use the answer: a paper of the user's size has no
  // form of the model's, and its job still prints.
  cdmApplyConversions(f, printer, dm, pd);
  cddd_Close(f);
  return true;
}

// The document's DEVMODE: the driver's default with the script's public
// fields and `set` lines, merged by the driver. Printer-data settings are
// stored with the printer before the job starts.
std::vector<BYTE> JobDevmode(HMODULE ui, HANDLE printer, LPCWSTR name, LPCWSTR driverFile, const Job &job,
                             const Access &access, std::string *err) {
  using PFN = LONG(WINAPI *)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
  auto props = reinterpret_cast<PFN>(GetProcAddress(ui, "DrvDocumentProperties"));
  if (!props) return {};
  LONG size = props(nullptr, printer, const_cast<LPWSTR>(name), nullptr, nullptr, 0);
  if (size <= 0 || size > 0x10000) return {};
  std::vector<BYTE> dm(static_cast<size_t>(size));
  auto *d = reinterpret_cast<DEVMODEW *>(dm.data());
  if (props(nullptr, printer, const_cast<LPWSTR>(name), d, nullptr, kDmOutBuffer) < 0) return {};
  std::vector<BYTE> in = dm;
  if (!job.devmodeFile.empty()) {
    // What a sheet handed back, as an application keeps it: the driver merges it.
    std::vector<BYTE> given;
    std::string why;
    if (!tools::ReadWholeFile(job.devmodeFile, &given, &why)) {
      *err = "cannot read " + job.devmodeFile + ": " + why;
      return {};
    }
    DEVMODEW head{};
    if (given.size() >= offsetof(DEVMODEW, dmFields) + sizeof head.dmFields)
      memcpy(&head, given.data(), std::min(given.size(), sizeof head));
    if (given.size() < offsetof(DEVMODEW, dmFields) + sizeof head.dmFields ||
        size_t(head.dmSize) + head.dmDriverExtra > given.size() || head.dmSize < offsetof(DEVMODEW, dmFields) + 4) {
      *err = "cannot read a DEVMODE from " + job.devmodeFile;
      return {};
    }
    given.resize(std::max(given.size(), dm.size()));
    in = given;
  }
  auto *s = reinterpret_cast<DEVMODEW *>(in.data());
  if (job.devmodeFile.empty()) s->dmFields = 0;
  if (job.orientation) s->dmOrientation = job.orientation, s->dmFields |= DM_ORIENTATION;
  if (job.paper) s->dmPaperSize = job.paper, s->dmFields |= DM_PAPERSIZE;
  if (job.copies) s->dmCopies = job.copies, s->dmFields |= DM_COPIES;
  if (job.color) s->dmColor = job.color, s->dmFields |= DM_COLOR;
  if (job.duplex) s->dmDuplex = job.duplex, s->dmFields |= DM_DUPLEX;

  DWORD pdSize = 0;
  LPBYTE pd = nullptr;
  if (!job.settings.empty() && !kvGetPrinterDataFromRegistry(printer, &pdSize, PRNREG_PRINTERDATA, &pd, FALSE, 0)) {
    *err = "the printer has no printer data";
    return {};
  }
  std::unique_ptr<BYTE, decltype(&GlobalFree)> pdOwner(pd, &GlobalFree);
  bool pdChanged = false;
  for (const Setting &set : job.settings)
    if (!ApplySetting(access, set, s, pd, &pdChanged, err)) return {};
  if (pdChanged && !kvSavePrinterDataToRegistry(printer, pd, pdSize, PRNREG_PRINTERDATA)) {
    *err = "the printer data was not stored (error " + std::to_string(GetLastError()) + ")";
    return {};
  }
  if ((s->dmFields || !job.settings.empty() || !job.devmodeFile.empty()) &&
      props(nullptr, printer, const_cast<LPWSTR>(name), d, s, kDmOutBuffer | kDmInBuffer) < 0) {
    *err = "the driver refused the job's settings";
    return {};
  }
  // A value the driver's merge changed would print another job than the
  // script asks for.
  for (const Setting &set : job.settings) {
    uint32_t want = 0, got = 0;
    if (set.isText || !ReadNumber(access, set.id, s, pd, &want) || !ReadNumber(access, set.id, d, pd, &got)) continue;
    // An application's TrueType request (1 to 4) is taken into the font
    // handling and comes back as the handling prints.
    if (set.id == 0x0011 && want >= 1 && want <= 4) continue;
    if (want != got) {
      *err = "line " + std::to_string(set.line) + ": the driver changed setting " + Hex(set.id) + " from " +
             std::to_string(want) + " to " + std::to_string(got);
      return {};
    }
  }
  if (!job.settings.empty() && !ApplyAsTheSheetsOk(printer, driverFile, access, d, pd, err)) return {};
  return dm;
}

// The user's own margins of the job's paper, into the margin store under
// the model's machine key, as the full-scale printing page's OK puts them.
bool StoreMargins(HANDLE printer, LPCWSTR driverFile, const Job &job, const std::vector<BYTE> &devmode,
                  std::string *err) {
  if (!job.ownMargins) return true;
  const auto *d = reinterpret_cast<const DEVMODEW *>(devmode.data());
  ModelTexts texts(driverFile);  // the papers' names
  PFINFO f = cddd_Open(printer);
  if (!f) {
    *err = "cannot open the printer's model";
    return false;
  }
  LPWSTR key = nullptr;
  WORD paper = 0;
  bool ok = ddd_GetPrinterInfo_orderedString(f->main, 30, 0, &key) == DDD_OK && key &&
            form_GetPaperIDByFormIDInModel(printer, f->main, f->linked, d->dmPaperSize, &paper) == 1;
  // The store's order: top, bottom, right, left.
  const LONG ui[4] = {job.margins[1], job.margins[3], job.margins[2], job.margins[0]};
  ok = ok && PpMgn_SetUiMargin(printer, paper, ui, key, WORD(d->dmOrientation)) == PPMGN_OK;
  free(key);
  cddd_Close(f);
  if (!ok) *err = "the margins were not stored for the job's paper";
  return ok;
}

// The user's pairs into the printer's TrueType substitution table, on the
// table it has (the model's default when none is stored).
bool StoreSubstitutes(HANDLE printer, const Job &job, std::string *err) {
  if (job.substitutes.empty()) return true;
  TrueTypeSubstTable *table = ttsb_CurrentTrueTypeSubstTable(printer);
  for (const auto &[face, device] : job.substitutes) {
    TrueTypeSubstTable *next = table ? ttsb_ModifyTrueTypeSubstTable(table, face.c_str(), device.c_str()) : nullptr;
    ttsb_FreeTrueTypeSubstTable(table);
    table = next;
  }
  const bool ok = table && ttsb_SetTrueTypeSubstTable(printer, table);
  ttsb_FreeTrueTypeSubstTable(table);
  if (!ok) *err = "the TrueType substitution table was not stored (error " + std::to_string(GetLastError()) + ")";
  return ok;
}

// The installed TrueType faces: family and style of every file the host's
// font folder is filled from, under the names the engine gives a font made
// of the file (FreeType's, each byte a character) and of the files it
// accepts. FreeType reads the names through the file's mapping: making an
// engine font of each would copy every file whole.
struct FaceFile {
  std::u16string family, style;
  std::string path;
};
const std::vector<FaceFile> &Faces() {
  static std::vector<FaceFile> faces = [] {
    constexpr uintmax_t kMaxFontFile = uintmax_t(64) << 20;  // the engine's limit
    auto wide = [](const char *s) {
      std::u16string w;
      for (; s && *s; ++s) w += char16_t(static_cast<unsigned char>(*s));
      return w;
    };
    std::vector<FaceFile> f;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return f;
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(kFontDir, ec)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".ttf" && ext != ".TTF") continue;
      std::error_code sec;
      const uintmax_t size = fs::file_size(e.path(), sec);
      if (sec || size == 0 || size > kMaxFontFile) continue;
      FT_Face face = nullptr;
      if (FT_New_Face(lib, e.path().c_str(), 0, &face)) continue;
      if (FT_IS_SCALABLE(face) && face->units_per_EM && !FT_Set_Pixel_Sizes(face, 10, 10))
        f.push_back({wide(face->family_name), wide(face->style_name), e.path().string()});
      FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    std::sort(f.begin(), f.end(), [](const FaceFile &a, const FaceFile &b) { return a.path < b.path; });
    return f;
  }();
  return faces;
}

std::u16string Lower(std::u16string t) {
  for (char16_t &c : t)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return t;
}

// The file of a face in the style asked for; the engine simulates bold and
// italic that the face has no file for.
bool FontFor(const Command &c, std::string *path, FLONG *sim) {
  std::u16string family = Lower(c.face.empty() ? std::u16string(u"DejaVu Sans") : c.face);
  // Faces a document names that the host has under another name, with
  // their metrics.
  static const std::pair<const char16_t *, const char16_t *> kStandIns[] = {
      {u"arial", u"liberation sans"},
      {u"helvetica", u"liberation sans"},
      {u"courier new", u"liberation mono"},
      {u"times new roman", u"liberation serif"}};
  bool installed = false;
  for (const FaceFile &f : Faces()) installed |= Lower(f.family) == family;
  for (const auto &[name, standIn] : kStandIns)
    if (!installed && family == name) family = standIn;
  auto styleOf = [](const std::u16string &style) {
    const std::u16string s = Lower(style);
    const bool bold = s.find(u"bold") != std::u16string::npos;
    const bool italic = s.find(u"italic") != std::u16string::npos || s.find(u"oblique") != std::u16string::npos;
    const bool plain = s == u"book" || s == u"regular" || s == u"roman" || s == u"normal";
    return std::pair<int, bool>((bold ? 1 : 0) | (italic ? 2 : 0), plain || bold || italic);
  };
  const int want = (c.bold ? 1 : 0) | (c.italic ? 2 : 0);
  const FaceFile *plain = nullptr;
  for (const FaceFile &f : Faces()) {
    if (Lower(f.family) != family) continue;
    auto [style, known] = styleOf(f.style);
    if (!known) continue;
    if (style == want) {
      *path = f.path;
      *sim = 0;
      return true;
    }
    if (style == 0 && !plain) plain = &f;
  }
  if (!plain) return false;
  *path = plain->path;
  *sim = (c.bold ? FO_SIM_BOLD : 0) | (c.italic ? FO_SIM_ITALIC : 0);
  return true;
}

// A gradient of w by h pixels, bottom-up as DIBs are: 24 bits, or 8 and 1
// bits through a colour table.
bool DrawImage(HOSTENG_DEVICE *eng, const Command &c) {
  const LONG w = c.n[2], h = c.n[3];
  const size_t stride = ((size_t(w) * size_t(c.bits) + 31) / 32) * 4;
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + (c.bits <= 8 ? (size_t(1) << c.bits) * 4 : 0));
  auto *bi = reinterpret_cast<BITMAPINFO *>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = w;
  bi->bmiHeader.biHeight = h;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = static_cast<WORD>(c.bits);
  if (c.bits <= 8) {
    const DWORD n = DWORD(1) << c.bits;
    bi->bmiHeader.biClrUsed = n;
    auto *table = reinterpret_cast<RGBQUAD *>(info.data() + sizeof(BITMAPINFOHEADER));
    for (DWORD i = 0; i < n; ++i) {
      const BYTE v = BYTE(255 * i / (n - 1));
      table[i] = RGBQUAD{v, BYTE(255 - v), BYTE(c.bits == 1 ? v : i * 7), 0};
    }
  }
  std::vector<BYTE> bits(stride * size_t(h));
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      BYTE *row = &bits[size_t(y) * stride];
      const BYTE bx = BYTE(255 * x / (w > 1 ? w - 1 : 1)), gy = BYTE(255 * y / (h > 1 ? h - 1 : 1));
      if (c.bits == 24) {
        BYTE *px = row + size_t(x) * 3;
        px[0] = bx;                // blue
        px[1] = gy;                // green
        px[2] = BYTE(255 - px[0]);  // red
      } else if (c.bits == 8) {
        row[x] = BYTE((bx + gy) / 2);
      } else if (((x / 8) + (y / 8)) % 2) {
        row[x / 8] |= BYTE(0x80 >> (x % 8));
      }
    }
  const LONG dw = c.destWidth ? c.destWidth : w, dh = c.destHeight ? c.destHeight : h;
  RECTL dst{c.n[0], c.n[1], c.n[0] + dw, c.n[1] + dh}, src{0, 0, w, h};
  if (c.mirror) std::swap(dst.left, dst.right);
  return HostEngBlt(eng, bi, static_cast<ULONG>(info.size()), bits.data(), bits.size(), &dst, &src);
}

void Put16(std::vector<BYTE> &b, size_t at, WORD v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::vector<BYTE> &b, size_t at, DWORD v) { std::memcpy(&b[at], &v, 4); }

// The direct-image escape as an application uses it: the gate opened,
// then the JPEG in parts, each with the image's header.
bool DrawJpeg(HDC dc, HOSTENG_DEVICE *eng, const Command &c) {
  constexpr int kGate = 0x1071, kDirect = 0x1072;
  BYTE gate[8] = {8, 0, 0, 0, 1, 0, 0x71, 0x10};  // size 8, subcode 1 (open), function 0x1071
  if (ExtEscape(dc, kGate, sizeof gate, reinterpret_cast<LPCSTR>(gate), 0, nullptr) <= 0) return false;
  const std::vector<BYTE> jpeg = MakeJpeg(c.n[2], c.n[3]);
  if (jpeg.empty()) return false;
  constexpr size_t kPart = 4, kHeader = 40, kInfo = 72, kData = 112;
  const size_t parts = size_t(c.parts), chunk = (jpeg.size() + parts - 1) / parts;
  WORD number = 0;
  for (size_t i = 0, off = 0; off < jpeg.size(); ++i, off += chunk) {
    const size_t n = std::min(chunk, jpeg.size() - off);
    std::vector<BYTE> in(kData + n, 0);
    Put32(in, 0, DWORD(in.size()));
    Put32(in, kPart + 4, kHeader);
    Put32(in, kPart + 8, DWORD(jpeg.size()));
    Put32(in, kPart + 12, DWORD(off));
    Put32(in, kPart + 16, DWORD(n));
    Put16(in, kPart + 20, number);
    Put16(in, kHeader + 4, WORD(c.n[0]));
    Put16(in, kHeader + 6, WORD(c.n[1]));
    Put16(in, kHeader + 8, WORD(c.destWidth ? c.destWidth : c.n[2]));
    Put16(in, kHeader + 10, WORD(c.destHeight ? c.destHeight : c.n[3]));
    Put16(in, kHeader + 16, WORD(c.n[2]));
    Put16(in, kHeader + 18, WORD(c.n[3]));
    Put32(in, kHeader + 20, kData);
    Put32(in, kHeader + 24, kInfo);
    Put32(in, kHeader + 28, 0xCC0020);  // source copy
    Put32(in, kInfo, 40);
    Put32(in, kInfo + 4, DWORD(c.n[2]));
    Put32(in, kInfo + 8, DWORD(c.n[3]));
    Put16(in, kInfo + 12, 1);
    Put16(in, kInfo + 14, 24);
    Put32(in, kInfo + 16, 4);  // JPEG
    Put32(in, kInfo + 20, DWORD(jpeg.size()));
    std::memcpy(&in[kData], &jpeg[off], n);
    const int r = ExtEscape(dc, kDirect, int(in.size()), reinterpret_cast<LPCSTR>(in.data()), 0, nullptr);
    // Drawing between the parts ends the printer's image; the driver then
    // refuses the parts that follow, as an application sees it.
    if (r <= 0) {
      if (c.interrupted && i > 0) {
        std::printf("printjob: line %d: the image was ended by the drawing between its parts\n", c.line);
        return true;
      }
      return false;
    }
    number = WORD(r);
    // What an application may do between two parts.
    if (c.interrupted && i == 0) {
      RECTL box{c.n[0], c.n[1] + c.n[3] + 20, c.n[0] + 100, c.n[1] + c.n[3] + 60};
      if (!HostEngFillRect(eng, &box, 0x000000FF)) return false;
    }
  }
  return true;
}

// The script is written for 600 dots per inch; an application lays out its
// page in the units the device reports (LOGPIXELSX/Y), in which the driver's
// zoom shows: 300 at 50 %.
constexpr LONG kScriptDpi = 600;

struct Layout {
  LONG x = kScriptDpi, y = kScriptDpi;
};

bool LayoutOf(HDC dc, Layout *out) {
  out->x = GetDeviceCaps(dc, LOGPIXELSX);
  out->y = GetDeviceCaps(dc, LOGPIXELSY);
  return out->x > 0 && out->y > 0;
}

int32_t Scale(int32_t v, LONG dpi) {
  return int32_t(std::llround(double(v) * double(dpi) / double(kScriptDpi)));
}

// The command in the device's units: positions and sizes; pixel counts of
// images stay, their destination takes the scale.
Command LaidOut(const Command &c, const Layout &l) {
  if (l.x == kScriptDpi && l.y == kScriptDpi) return c;
  Command o = c;
  auto x = [&](size_t i) {
    if (i < o.n.size()) o.n[i] = Scale(o.n[i], l.x);
  };
  auto y = [&](size_t i) {
    if (i < o.n.size()) o.n[i] = Scale(o.n[i], l.y);
  };
  switch (c.kind) {
    case Command::Rect:
    case Command::Clip: x(0), y(1), x(2), y(3); break;
    case Command::Line: x(0), y(1), x(2), y(3), y(4); break;
    case Command::Polygon:
    case Command::Bezier: {
      const size_t first = c.kind == Command::Bezier ? 1 : 0;
      if (first) y(0);  // the curve's width
      for (size_t i = first; i + 1 < o.n.size(); i += 2) x(i), y(i + 1);
      break;
    }
    case Command::Text:
    case Command::DevText: x(0), y(1), y(2); break;
    case Command::Image:
    case Command::Jpeg:
      x(0), y(1);
      if (c.n.size() >= 4) {
        o.destWidth = Scale(c.destWidth ? c.destWidth : c.n[2], l.x);
        o.destHeight = Scale(c.destHeight ? c.destHeight : c.n[3], l.y);
      }
      break;
  }
  return o;
}

bool Draw(HDC dc, HOSTENG_DEVICE *eng, const Command &c) {
  switch (c.kind) {
    case Command::Rect: {
      RECTL r{c.n[0], c.n[1], c.n[0] + c.n[2], c.n[1] + c.n[3]};
      return HostEngFillRect(eng, &r, c.color);
    }
    case Command::Line: return HostEngLine(eng, c.n[0], c.n[1], c.n[2], c.n[3], c.color, c.n[4]);
    case Command::Polygon:
    case Command::Bezier: {
      const bool bezier = c.kind == Command::Bezier;
      const size_t first = bezier ? 1 : 0;  // a curve's width comes first
      std::vector<POINTL> pts;
      std::vector<BYTE> types;
      for (size_t i = first; i + 1 < c.n.size(); i += 2) {
        pts.push_back({c.n[i], c.n[i + 1]});
        types.push_back(i == first ? HOSTENG_PT_MOVETO : bezier ? HOSTENG_PT_BEZIERTO : HOSTENG_PT_LINETO);
      }
      if (!bezier) types.back() |= HOSTENG_PT_CLOSEFIGURE;
      return HostEngPath(eng, pts.data(), types.data(), static_cast<ULONG>(pts.size()),
                         c.fill ? HOSTENG_PATH_FILL : HOSTENG_PATH_STROKE, c.color, c.color, bezier ? c.n[0] : 4);
    }
    case Command::Text: {
      std::string file;
      FLONG sim = 0;
      if (!FontFor(c, &file, &sim)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
      }
      return HostEngFontText(eng, file.c_str(), c.n[2], 0, c.angle * 10, sim, c.n[0], c.n[1], c.text.c_str(),
                             static_cast<ULONG>(c.text.size()), c.color);
    }
    case Command::DevText:
      return HostEngDeviceText(eng, static_cast<ULONG>(c.n[3]), c.n[2], c.n[0], c.n[1], c.text.c_str(),
                               static_cast<ULONG>(c.text.size()), c.color);
    case Command::Image: return DrawImage(eng, c);
    case Command::Clip: {
      if (c.n.empty()) return HostEngSetClip(eng, nullptr, 0);
      RECTL r{c.n[0], c.n[1], c.n[0] + c.n[2], c.n[1] + c.n[3]};
      return HostEngSetClip(eng, &r, 1);
    }
    case Command::Jpeg: return DrawJpeg(dc, eng, c);
  }
  return false;
}

// The printer's file becomes OUTFILE: moved when the root goes anyway (a
// long job then needs its room on disk once), else copied.
bool Deliver(const std::string &from, const std::string &to, bool move, std::string *err) {
  std::error_code ec;
  if (move) {
    fs::rename(from, to, ec);
    if (!ec) return true;
  }
  if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) return true;
  *err = "cannot write " + to + ": " + ec.message();
  return false;
}

// The printer's send list ("FaxSendList"), as the fax address book keeps
// it: the script's destinations, each a fax number on an ordinary line.
bool StoreSendList(HANDLE printer, const std::vector<FaxDestination> &list, std::string *err) {
  std::vector<BYTE> image(QFAX_HEADER_SIZE + QFAX_RECORD_SIZE * list.size(), 0);
  const char16_t tag[] = u"QFAX001";
  std::memcpy(image.data(), tag, sizeof tag);
  Put16(image, 16, WORD(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    const size_t at = QFAX_HEADER_SIZE + QFAX_RECORD_SIZE * i;
    std::memcpy(&image[at + QFAX_REC_NUMBER], list[i].number.data(), list[i].number.size() * 2);
    std::memcpy(&image[at + QFAX_REC_NAME], list[i].name.data(), list[i].name.size() * 2);
  }
  if (!kvSaveChunkedPrinterData(printer, u"FaxSendList", image.data(), DWORD(image.size()), nullptr)) {
    *err = "the fax destinations were not stored (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

// The user at the job's dialog: the script's actions in order. The host
// cancels a dialog that is still open afterwards.
void CALLBACK AnswerDialog(HWND dlg, void *ctx) {
  const auto &actions = *static_cast<const std::vector<DialogAction> *>(ctx);
  g_run.dialogShown = true;
  for (const DialogAction &a : actions) {
    HWND c = GetDlgItem(dlg, a.control);
    BOOL done = FALSE;
    if (c) {
      switch (a.kind) {
        case DialogAction::Type: done = HostUserType(c, a.text.c_str()); break;
        case DialogAction::Click: done = HostUserClick(c); break;
        case DialogAction::Select: done = HostUserSelect(c, a.index); break;
      }
    }
    if (!done) {
      const std::string n = std::to_string(a.control);
      g_run.problems.push_back("line " + std::to_string(a.line) +
                               (c ? ": the dialog's control " + n + " is disabled or hidden"
                                  : ": the dialog has no control " + n));
      return;
    }
    if (!IsWindow(dlg)) return;  // the action ended the dialog
  }
}

// A file as an application sends a raw job: the spool side copies it
// through (pass-through mode 1) to the language monitor, in the pieces an
// application writes, never the whole file at once.
int PrintRaw(HANDLE printer, const std::string &path) {
  DWORD copy = 1;
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(u"UmThroughMode"), REG_DWORD, reinterpret_cast<LPBYTE>(&copy),
                      sizeof copy) != ERROR_SUCCESS)
    return Fail("cannot set the spool side's pass-through mode");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  DOC_INFO_1W di{const_cast<LPWSTR>(u"Raw job"), nullptr, const_cast<LPWSTR>(u"RAW")};
  if (!StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&di)))
    return Fail("the raw job did not start (error " + std::to_string(GetLastError()) + ")");
  std::vector<char> piece(64 * 1024);
  uintmax_t sent = 0;
  int rc = 0;
  while (rc == 0 && in) {
    in.read(piece.data(), std::streamsize(piece.size()));
    DWORD n = DWORD(in.gcount()), written = 0;
    if (n && (!WritePrinter(printer, piece.data(), n, &written) || written != n))
      rc = Fail("the spooler took " + std::to_string(sent + written) + " bytes of the raw job (error " +
                std::to_string(GetLastError()) + ")");
    sent += written;
  }
  if (rc == 0 && in.bad()) rc = Fail("cannot read " + path);
  if (rc != 0) {
    AbortPrinter(printer);
    return rc;
  }
  if (!EndDocPrinter(printer)) return Fail("the raw job did not end (error " + std::to_string(GetLastError()) + ")");
  std::printf("printjob: raw job of %ju bytes sent\n", sent);
  return 0;
}

// A document monitor as its installer leaves it: the program, and the key
// that names it and its API (the tests' stand-in, which records the calls).
// The stand-in is held loaded so that its record outlives the job's use.
bool InstallDocMonitor(const fs::path &bin, std::string *err) {
  const fs::path api = bin / "zdmstub.so";
  constexpr char16_t kDir[] = u"C:\\Program Files\\DocMon";
  constexpr char kProgram[] = "C:\\Program Files\\DocMon\\zdm.exe", kApi[] = "C:\\Program Files\\DocMon\\zdmstub.dll";
  char dir[4096];
  std::error_code ec;
  if (!fs::exists(api)) return *err = "missing " + api.string() + " (build the tests first)", false;
  if (!HostPathToUnix(kDir, dir, sizeof dir) || !fs::create_directories(dir, ec) || ec)
    return *err = "cannot make the document monitor's folder", false;
  std::ofstream(fs::path(dir) / "zdm.exe").put(0);
  samplehost::StageFile(api, fs::path(dir) / "zdmstub.so", &ec);
  if (ec) return *err = "cannot install " + api.string() + ": " + ec.message(), false;
  HKEY k = nullptr;
  HostSetRunAsSystem(TRUE);
  bool ok = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmar\\Plexane\\Client\\DocMon", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr) == ERROR_SUCCESS &&
            RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(kProgram), sizeof kProgram) ==
                ERROR_SUCCESS &&
            RegSetValueExA(k, "ZdmApi", 0, REG_SZ, reinterpret_cast<const BYTE *>(kApi), sizeof kApi) == ERROR_SUCCESS;
  if (k) RegCloseKey(k);
  HostSetRunAsSystem(FALSE);
  if (!ok) return *err = "cannot register the document monitor", false;
  g_run.docMonitor = LoadLibraryA(kApi);
  if (!g_run.docMonitor) return *err = "cannot load the document monitor's API", false;
  return true;
}

void Usage() {
  std::printf(
      "usage: printjob [--root DIR] [--keep] [--driver pclxl|postscript] [--printer c550|fax]\n"
      "                [--fault LINE]... [--docmonitor] [--printer-times FILE] JOBSCRIPT OUTFILE\n"
      "       printjob [--root DIR] [--keep] [--fault LINE]... [--printer-times FILE] --raw FILE OUTFILE\n\n"
      "Prints the job script on the sample printer (\"Orvu C550 PCL XL\", or with\n"
      "--driver postscript or the script's \"driver postscript\" line \"Orvu C550 PS\",\n"
      "or with --printer fax or the script's \"printer fax\" line its fax side\n"
      "\"Orvu C550 Fax\") through the whole driver set and writes what reached the\n"
      "printer to OUTFILE.\n"
      "The host root (default: a fresh folder under /tmp, removed afterwards\n"
      "unless --keep) holds the installed driver, the registry and the spool.\n"
      "--fault gives the simulated printer a line of its fault script (see\n"
      "pjlprinter --help), for example --fault \"break 5000\" or --fault mute.\n"
      "--raw sends FILE unchanged as a raw job: through the spooler, the spool\n"
      "side's pass-through and the language monitor to the printer.\n"
      "--docmonitor installs a document monitor (the tests' stand-in of its API,\n"
      "zdmstub.so beside printjob) and lists the calls the job made to it.\n"
      "--printer-times writes to FILE the user and system seconds of the simulated\n"
      "printer's own thread (\"user S\" and \"system S\" lines): they count in this\n"
      "process's figures, though on a desk they are the printer's, not the computer's.\n");
}

}  // namespace

namespace {
int Finish(int rc, size_t notDrawn, pjlsim::Printer &printerSim, const std::string &outPath, const std::string &root,
           bool madeRoot, bool keep);
}  // namespace

int main(int argc, char **argv) {
  std::string root, scriptPath, outPath, driver, printerChoice;
  std::vector<std::string> faults;
  bool keep = false, raw = false, docMonitor = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    }
    if (a == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "--driver" && i + 1 < argc) {
      driver = argv[++i];
      if (driver != "pclxl" && driver != "postscript") {
        Usage();
        return 2;
      }
    } else if (a == "--printer" && i + 1 < argc) {
      printerChoice = argv[++i];
      if (printerChoice != "c550" && printerChoice != "fax") {
        Usage();
        return 2;
      }
    } else if (a == "--fault" && i + 1 < argc) {
      faults.push_back(argv[++i]);
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--printer-times" && i + 1 < argc) {
      g_run.printerTimes = argv[++i];
    } else if (a == "--docmonitor") {
      docMonitor = true;
    } else if (a == "--raw") {
      raw = true;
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

  if (raw && !driver.empty()) {
    Usage();
    return 2;
  }
  Job job;
  std::string err, script;
  if (!raw) {
    std::string why;
    if (!tools::ReadWholeFile(scriptPath, &script, &why)) return Fail("cannot read " + scriptPath + ": " + why);
    // Checked whole now, each page read again as it prints: a long job
    // keeps its script as text, not as every page's drawing commands.
    if (!ParseScript(script, &job, &err, false)) return Fail(scriptPath + ": " + err);
    // The script's faults first, then the command line's.
    faults.insert(faults.begin(), job.faults.begin(), job.faults.end());
  }
  if (!driver.empty()) job.postscript = driver == "postscript";
  if (job.postscript && (job.ownMargins || !job.substitutes.empty()))
    return Fail(scriptPath + ": margins and substitute lines are settings of the PCL XL printer");
  if (!printerChoice.empty()) job.fax = printerChoice == "fax";
  if (job.fax && job.postscript) return Fail("the fax printer is a PCL XL printer");
  if (!job.destinations.empty() && !job.fax) return Fail(scriptPath + ": fax destinations need the fax printer");
  const char16_t *pclPrinter = job.fax ? kFaxPrinter : kPrinter, *pclDriver = job.fax ? kFaxDriver : kDriver;
  const char16_t *printerName = job.postscript ? kPsPrinter : pclPrinter;

  bool madeRoot = root.empty();
  if (madeRoot) {
    const char *tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/printjob-XXXXXX";
    if (!mkdtemp(t.data())) return Fail("cannot make a host root");
    root = t;
  }
  std::error_code ec;
  // A root made here goes on every way out, failures too: else each failed
  // run leaves a whole installed driver behind in /tmp.
  struct RootRemover {
    std::string dir;
    ~RootRemover() {
      std::error_code e;
      if (!dir.empty()) fs::remove_all(dir, e);
    }
  } remover{madeRoot && !keep ? root : std::string()};
  fs::create_directories(root, ec);
  if (!HostSetRoot(root.c_str())) return Fail("cannot use host root " + root);
  HostSetUser(u"printuser", TRUE);  // the installer's rights, as the spooler service has them
  HostSetUserLocale(0x0809);         // an A4 country

  const fs::path bin = samplehost::BinDir(), stage = fs::path(root) / "stage";
  if (!samplehost::InstallDriver(bin, stage, pclDriver, &err, job.fax ? samplehost::kFax : samplehost::kC550))
    return Fail(err);
  std::string missing;
  if (!PsStage(bin, stage, &missing)) return Fail("missing " + missing + " (build everything first)");
  if (!PsInstallDriver(stage.string(), &err)) return Fail(err);
  if (docMonitor && !InstallDocMonitor(bin, &err)) return Fail(err);

  // The simulated printer on the printer's USB port.
  const std::string socket = root + "/printer.sock", jobs = root + "/received";
  fs::create_directories(jobs, ec);
  pjlsim::Options po;
  po.socketPath = socket;
  po.outDir = jobs;
  po.keepJobs = false;  // the job streams to its file: memory stays flat however long it is
  pjlsim::Printer printerSim(po);
  if (!printerSim.Start()) return Fail("the simulated printer did not start: " + printerSim.Error());
  for (const auto &f : faults)
    if (!printerSim.RunScriptLine(f)) return Fail("not a line of the printer's fault script: " + f);
  // Type 0 is what a bidirectional USB port reports, and what the language
  // monitor serves with its PJL job wrapper.
  if (!HostPortSetTarget(kPort, ("unix:" + socket).c_str(), 0))
    return Fail("cannot set up the port");
  HOST_PRINTER_W hp{};
  hp.pPrinterName = pclPrinter;
  hp.pPortName = kPort;
  hp.pDriverName = pclDriver;
  if (!HostAddPrinter(&hp)) return Fail("cannot add the printer (error " + std::to_string(GetLastError()) + ")");
  HOST_PRINTER_W psp = hp;
  psp.pPrinterName = kPsPrinter;
  psp.pDriverName = kPsPrinter;
  if (!HostAddPrinter(&psp))
    return Fail("cannot add the PostScript printer (error " + std::to_string(GetLastError()) + ")");

  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &all)) return Fail("cannot open the printer");
  std::vector<BYTE> dbuf;
  const DRIVER_INFO_2W *di = samplehost::PrinterDriver(printer, &dbuf);
  if (!di) return Fail("cannot read the printer's driver");
  g_run.driverPath = di->pDriverPath;
  std::vector<BYTE> devmode;
  if (job.postscript) {
    // The PostScript driver's user interface lies outside the driver set:
    // the runner writes what its installer and its sheets would.
    if (!PsPrinterData(printer, stage.string(), job, &err) || !PsJobDevmode(stage.string(), job, &devmode, &err))
      return Fail(scriptPath + ": " + err);
  } else {
    HMODULE ui = LoadLibraryW(di->pConfigFile);
    if (!ui) return Fail("cannot load the user interface " + Narrow(di->pConfigFile));
    // The printer data the driver sets up names the spool-side DLL.
    samplehost::InitializePrinter(ui, pclPrinter);
    if (raw) {
      int rc = PrintRaw(printer, scriptPath);
      ClosePrinter(printer);
      return Finish(rc, 0, printerSim, outPath, root, madeRoot, keep);
    }
    if (!samplehost::MakePrinterDevmode(ui, pclPrinter))
      return Fail("the driver made no default DEVMODE for the printer");
    if (!job.destinations.empty()) {
      if (!StoreSendList(printer, job.destinations, &err)) return Fail(err);
      // The job's number of destinations is that of the list, unless the
      // script says otherwise later.
      Setting count;
      count.id = 0x017C;
      count.number = int64_t(job.destinations.size());
      count.line = job.destinations.front().line;
      job.settings.insert(job.settings.begin(), count);
    }
    Access access;
    if (!job.settings.empty()) {
      std::u16string dir = di->pConfigFile;
      dir.resize(dir.find_last_of(u"\\/") + 1);
      HMODULE dma = LoadLibraryW((dir + u"orvujdm.dll").c_str());
      access.get = dma ? reinterpret_cast<Access::Get>(GetProcAddress(dma, "dma_GetValue")) : nullptr;
      access.set = dma ? reinterpret_cast<Access::Set>(GetProcAddress(dma, "dma_SetValue")) : nullptr;
      if (!access.get || !access.set) return Fail("cannot load the settings DLL");
      if (!ResolveNames(di->pDataFile, di->pConfigFile, &job, &err)) return Fail(scriptPath + ": " + err);
    }
    devmode = JobDevmode(ui, printer, pclPrinter, di->pConfigFile, job, access, &err);
    if (devmode.empty()) return Fail(err.empty() ? "the driver gave no DEVMODE for the job" : err);
    if (!StoreMargins(printer, di->pConfigFile, job, devmode, &err)) return Fail(scriptPath + ": " + err);
    if (!StoreSubstitutes(printer, job, &err)) return Fail(scriptPath + ": " + err);
  }

  HOST_PRINTER_DEVICE table{nullptr,     DevEnable,  DevReset,  DevDisable, DevEscape, DevStartDoc,
                            DevStartPage, DevEndPage, DevEndDoc, DevText,    DevPath,   DevCaps};
  HostGdiSetPrinterDevice(&table);
  HostUserSetDialogScript(AnswerDialog, &job.dialog);
  int rc = 0;
  size_t notDrawn = 0;
  HDC dc = CreateDCW(nullptr, printerName, nullptr, reinterpret_cast<DEVMODEW *>(devmode.data()));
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
      // A long job's progress a few times a second: a line a page was a
      // write a page, a fiftieth of a long job's system time.
      std::chrono::steady_clock::time_point shown{};
      for (const Page &page : job.pages) {
        ++pageNo;
        if (job.pages.size() >= 10) {
          const auto now = std::chrono::steady_clock::now();
          if (pageNo == 1 || pageNo == job.pages.size() || now - shown >= std::chrono::milliseconds(250)) {
            std::fprintf(stderr, "printjob: page %zu of %zu\n", pageNo, job.pages.size());
            shown = now;
          }
        }
        if (page.resetBefore) {
          std::vector<BYTE> again = devmode;
          auto *d = reinterpret_cast<DEVMODEW *>(again.data());
          if (page.resetOrientation) d->dmOrientation = page.resetOrientation;
          if (!ResetDCW(dc, d)) {
            rc = Fail("ResetDC before page " + std::to_string(pageNo) + " failed (error " +
                      std::to_string(GetLastError()) + ")");
            break;
          }
        }
        std::vector<Command> commands;
        if (!ReadPageCommands(script, page, &commands, &err)) {
          rc = Fail(scriptPath + ": " + err);
          break;
        }
        if (StartPage(dc) <= 0) {
          rc = Fail("page " + std::to_string(pageNo) + " did not start");
          break;
        }
        Layout layout;
        if (!g_run.current || !LayoutOf(dc, &layout)) {
          rc = Fail("page " + std::to_string(pageNo) + ": the device reports no logical resolution");
          break;
        }
        for (const Command &c : commands)
          if (!Draw(dc, g_run.current->eng, LaidOut(c, layout))) {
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
      notDrawn = failed;
    }
    DeleteDC(dc);
  }
  HostGdiSetPrinterDevice(nullptr);
  HostUserSetDialogScript(nullptr, nullptr);
  if (!job.dialog.empty() && !g_run.dialogShown)
    g_run.problems.push_back("line " + std::to_string(job.dialog.front().line) +
                             ": the job showed no dialog to answer");
  ClosePrinter(printer);
  return Finish(rc, notDrawn, printerSim, outPath, root, madeRoot, keep);
}

namespace {

// The job travels to the port when the spooler despools it; the printer's
// file becomes OUTFILE and the run's verdict its exit status.
int Finish(int rc, size_t notDrawn, pjlsim::Printer &printerSim, const std::string &outPath, const std::string &root,
           bool madeRoot, bool keep) {
  std::error_code ec;
  std::string err;
  if (rc == 0) {
    if (printerSim.WaitJobs(1, 20000)) {
      const std::string received = printerSim.JobFile(1);
      if (!printerSim.StoreError().empty()) rc = Fail("the printer could not keep the job: " + printerSim.StoreError());
      else if (!Deliver(received, outPath, madeRoot && !keep, &err))
        rc = Fail(err);
      else
        std::printf("printjob: %ju bytes reached the printer, written to %s\n", uintmax_t(fs::file_size(outPath, ec)),
                    outPath.c_str());
      using PFN_LOG = const char *(*)();
      if (auto log = g_run.docMonitor ? reinterpret_cast<PFN_LOG>(GetProcAddress(g_run.docMonitor, "zdmstub_Log"))
                                      : nullptr)
        std::printf("printjob: the document monitor was asked: %s\n", log());
    } else {
      rc = Fail("no job reached the printer's port");
    }
  }
  HostDespoolClosePorts();
  printerSim.Stop();
  if (!g_run.printerTimes.empty()) {
    double user = 0, sys = 0;
    char line[96] = "";
    if (printerSim.ThreadTimes(&user, &sys))
      std::snprintf(line, sizeof line, "user %.6f\nsystem %.6f\n", user, sys);
    std::ofstream tf(g_run.printerTimes, std::ios::trunc);
    if (!*line)
      g_run.problems.push_back("the simulated printer's times could not be taken");
    else if (!(tf << line) || !tf.flush())
      g_run.problems.push_back("cannot write the printer's times to " + g_run.printerTimes);
  }
  // The printer's file stays for a look, but the run failed.
  if (rc == 0 && notDrawn) rc = Fail(std::to_string(notDrawn) + " drawing command(s) were not drawn");
  for (const std::string &p : g_run.problems) std::fprintf(stderr, "printjob: %s\n", p.c_str());
  // Whatever went wrong on the way fails the run, even when bytes arrived.
  if (rc == 0 && !g_run.problems.empty()) rc = 1;
  if (!madeRoot || keep) std::printf("printjob: host root kept in %s\n", root.c_str());
  return rc;
}

}  // namespace
