// sheetshot: the sample printer's document and printer sheets opened
// headless, every page and every dialog its buttons open written to a PNG,
// so that a person can look at what the user interface shows. What a user
// would see as wrong is written out as well, and fails the run: texts cut
// off, controls over each other, across a group box's edge or outside their
// window, a short-cut letter written after a name that lacks it or after no
// name, a button without a name.
//
//   sheetshot --out DIR [--root DIR] [--actions FILE]
//
// --root keeps the host root (a new, empty folder) for a look afterwards.
//
// The actions file has one user action a line, done on a page or dialog
// before it is written: "<page caption> click <control ID>", "<page caption> select
// <control ID> <index>" or "<page caption> type <control ID> <text>"; lines
// beginning with "#" are comments.
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "samplehost.h"
#include "win/commctrl.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/hostuser.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kPrinter[] = u"Orvu C550", kDriver[] = u"Orvu C550 PCL XL";

struct Action {
  std::string page, verb, text;
  int id = 0, index = 0;
};

struct Run {
  fs::path out;
  std::vector<Action> actions;
  std::string prefix;  // the sheet being toured
  int written = 0, failed = 0, depth = 0, faults = 0;
  std::set<std::string> shot;
};
Run g;

std::string Narrow(const std::u16string &s) {
  std::string o;
  for (char16_t c : s) o += (c < 0x80) ? char(c) : '_';
  return o;
}

std::string CaptionOf(HWND h) {
  WCHAR t[128] = {};
  GetWindowTextW(h, t, 128);
  return Narrow(t);
}

// A file name from a caption: letters and digits, the rest as '-'.
std::string Slug(const std::string &s) {
  std::string o;
  for (char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c))) o += char(std::tolower(static_cast<unsigned char>(c)));
    else if (c != '&' && !o.empty() && o.back() != '-') o += '-';
  }
  while (!o.empty() && o.back() == '-') o.pop_back();
  return o.empty() ? "untitled" : o;
}

bool WritePng(HBITMAP bmp, const fs::path &path) {
  BITMAP bm{};
  if (!GetObjectW(bmp, sizeof bm, &bm)) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, bmp);
  std::vector<png_byte> rows(size_t(bm.bmWidth) * 3 * size_t(bm.bmHeight));
  for (LONG y = 0; y < bm.bmHeight; ++y)
    for (LONG x = 0; x < bm.bmWidth; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      png_byte *p = &rows[(size_t(y) * size_t(bm.bmWidth) + size_t(x)) * 3];
      p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(bm.bmWidth);
  img.height = png_uint_32(bm.bmHeight);
  img.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&img, path.c_str(), 0, rows.data(), bm.bmWidth * 3, nullptr) != 0;
  if (!ok) std::cerr << "sheetshot: " << path << ": " << img.message << "\n";
  png_image_free(&img);
  return ok;
}

// The file read back: a PNG of the window's size.
bool Check(const fs::path &path, HWND h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_file(&img, path.c_str()) != 0;
  RECT r{};
  GetWindowRect(h, &r);
  ok = ok && LONG(img.width) == r.right - r.left && LONG(img.height) == r.bottom - r.top;
  png_image_free(&img);
  return ok;
}

// ---- what a user would see as wrong ---------------------------------------------------------

struct Seen {
  HWND h;
  std::u16string cls, text;
  DWORD style;
  RECT rc;  // in the window's client area
};

std::u16string ClassOf(HWND h) {
  WCHAR c[64] = {};
  GetClassNameW(h, c, 64);
  std::u16string s(c);
  for (auto &ch : s) ch = char16_t(std::toupper(int(ch)));
  return s;
}

std::u16string TextOfWindow(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string t(size_t(std::max(n, 0)) + 1, u'\0');
  GetWindowTextW(h, t.data(), int(t.size()));
  t.resize(std::char_traits<char16_t>::length(t.c_str()));
  return t;
}

bool IsGroupBox(const Seen &c) { return c.cls == u"BUTTON" && (c.style & BS_TYPEMASK) == BS_GROUPBOX; }
bool IsPicture(const Seen &c) {
  DWORD t = c.style & SS_TYPEMASK;
  return c.cls == u"STATIC" && (t == SS_BITMAP || t == SS_ICON || t == SS_OWNERDRAW);
}
bool Meets(const RECT &a, const RECT &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Inside(const RECT &in, const RECT &out) {
  return in.left >= out.left && in.top >= out.top && in.right <= out.right && in.bottom <= out.bottom;
}

// A short-cut letter written after a name that lacks it ("Tray&S:", "&C:"),
// or after no name at all (" (&C):"), reads as part of the name.
bool StrayShortCut(const std::u16string &t) {
  size_t at = t.find(u'&');
  if (at == std::u16string::npos || at + 1 >= t.size() || t[at + 1] == u'&') return false;
  if (at > 0 && t[at - 1] == u'(' && t.find_first_not_of(u" (") >= at) return true;
  char16_t letter = t[at + 1];
  bool upper = letter >= u'A' && letter <= u'Z';
  bool afterLower = at > 0 && t[at - 1] >= u'a' && t[at - 1] <= u'z';
  bool alone = at == 0 && (at + 2 == t.size() || t[at + 2] == u':');
  return (upper && afterLower) || alone;
}

// The width a text needs on one line in the control's font.
SIZE Extent(HDC dc, HWND h, const std::u16string &text, UINT fmt, LONG width) {
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(h, WM_GETFONT, 0, 0)));
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &r, fmt | DT_CALCRECT);
  if (old) SelectObject(dc, old);
  return {r.right, r.bottom};
}

// Texts cut off, controls over each other, outside their group box or their
// window: each written as one line, the number found returned.
int Audit(HWND h, const std::string &name) {
  RECT client{};
  GetClientRect(h, &client);
  std::vector<Seen> kids;
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    Seen k{c, ClassOf(c), TextOfWindow(c), DWORD(GetWindowLongW(c, GWL_STYLE)), {}};
    GetWindowRect(c, &k.rc);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT *>(&k.rc), 2);
    kids.push_back(k);
  }
  HDC dc = CreateCompatibleDC(nullptr);
  int found = 0;
  auto fault = [&](const Seen &c, const std::string &what) {
    ++found;
    std::cerr << "sheetshot: " << name << ": control " << GetDlgCtrlID(c.h) << " \"" << Narrow(c.text) << "\" at "
              << c.rc.left << "," << c.rc.top << "-" << c.rc.right << "," << c.rc.bottom << " " << what << "\n";
  };
  for (size_t i = 0; i < kids.size(); ++i) {
    const Seen &c = kids[i];
    const LONG w = c.rc.right - c.rc.left, ht = c.rc.bottom - c.rc.top;
    if (!Inside(c.rc, client)) fault(c, "lies outside its window");
    if ((c.cls == u"STATIC" || c.cls == u"BUTTON") && StrayShortCut(c.text))
      fault(c, "shows a short-cut letter that is not in its name");
    const DWORD kind = c.style & BS_TYPEMASK;
    if (c.cls == u"BUTTON" && c.text.empty() && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) &&
        !(c.style & (BS_ICON | BS_BITMAP)))
      fault(c, "is a button without a name");
    if (c.cls == u"COMBOBOX" && !(c.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
      // The choice shown in the closed field, beside the drop-down button.
      int cur = int(SendMessageW(c.h, CB_GETCURSEL, 0, 0)), n = cur >= 0 ? int(SendMessageW(c.h, CB_GETLBTEXTLEN, WPARAM(cur), 0)) : -1;
      if (n > 0) {
        std::u16string t(size_t(n) + 1, u'\0');
        SendMessageW(c.h, CB_GETLBTEXT, WPARAM(cur), reinterpret_cast<LPARAM>(t.data()));
        t.resize(size_t(n));
        if (Extent(dc, c.h, t, DT_SINGLELINE | DT_NOPREFIX, w).cx > w - 17 - 4)
          fault(c, "shows its choice \"" + Narrow(t) + "\" cut off");
      }
    }
    if (!c.text.empty() && !IsPicture(c)) {
      if (c.cls == u"STATIC") {
        SIZE need = Extent(dc, c.h, c.text, DT_WORDBREAK, w);
        if (need.cx > w || need.cy > ht) fault(c, "is cut off");
      } else if (c.cls == u"BUTTON" && !IsGroupBox(c)) {
        bool box = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE ||
                   kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
        SIZE need = Extent(dc, c.h, c.text, DT_SINGLELINE, w);
        // A box no wider than itself shows none of its text (a name for screen readers only).
        bool shown = !box || w > 17;
        if (shown && (need.cx + (box ? 17 : 6) > w || need.cy > ht)) fault(c, "is cut off");
      }
    }
    if (IsGroupBox(c)) {
      for (const Seen &o : kids)
        if (&o != &c && !IsGroupBox(o) && Meets(o.rc, c.rc) && !Inside(o.rc, c.rc))
          fault(o, "crosses the edge of group box " + std::to_string(GetDlgCtrlID(c.h)));
      continue;
    }
    for (size_t j = i + 1; j < kids.size(); ++j) {
      const Seen &o = kids[j];
      if (IsGroupBox(o) || IsPicture(c) || IsPicture(o) || !Meets(c.rc, o.rc)) continue;
      fault(c, "lies over control " + std::to_string(GetDlgCtrlID(o.h)));
    }
  }
  DeleteDC(dc);
  return found;
}

void Shoot(HWND h, const std::string &name) {
  if (!g.shot.insert(name).second) return;  // a sub-sheet met again from another of its buttons
  g.faults += Audit(h, name);
  HBITMAP b = HostUserCaptureWindow(h);
  fs::path path = g.out / (name + ".png");
  if (b && WritePng(b, path) && Check(path, h)) {
    ++g.written;
    std::cout << path.string() << "\n";
  } else {
    ++g.failed;
    std::cerr << "sheetshot: cannot write " << path << "\n";
  }
  if (b) DeleteObject(b);
}

bool IsSheet(HWND h) {
  WCHAR cls[64] = {};
  GetClassNameW(h, cls, 64);
  return std::u16string(cls) == u"HostPropertySheet";
}

void DoActions(HWND page, const std::string &caption) {
  for (const Action &a : g.actions) {
    if (Slug(a.page) != Slug(caption)) continue;
    HWND c = GetDlgItem(page, a.id);
    std::u16string text(a.text.begin(), a.text.end());
    bool ok = a.verb == "click" ? HostUserClick(c) : a.verb == "select" ? HostUserSelect(c, a.index)
                                                                       : HostUserType(c, text.c_str());
    if (!ok) std::cerr << "sheetshot: " << caption << ": " << a.verb << " " << a.id << " was refused\n";
  }
}

// Buttons that open a dialog say so with "...".
std::vector<HWND> DialogButtons(HWND page) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    WCHAR cls[32] = {};
    GetClassNameW(c, cls, 32);
    std::string t = CaptionOf(c);
    if (std::u16string(cls) == u"BUTTON" && t.size() > 3 && t.compare(t.size() - 3, 3, "...") == 0 &&
        IsWindowVisible(c) && IsWindowEnabled(c))
      out.push_back(c);
  }
  return out;
}

void CALLBACK Script(HWND h, void *) {
  if (g.depth > 3) return;  // a dialog opened from a dialog's dialog ends as cancelled
  ++g.depth;
  const std::string base = g.prefix;
  if (!IsSheet(h)) {
    DoActions(h, CaptionOf(h));
    Shoot(h, base + "-dlg-" + Slug(CaptionOf(h)));
    --g.depth;
    return;  // ends as cancelled
  }
  for (WPARAM i = 0; SendMessageW(h, PSM_SETCURSEL, i, 0); ++i) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (!page) continue;
    std::string caption = CaptionOf(page);
    char num[8];
    std::snprintf(num, sizeof num, "%02u", unsigned(i + 1));
    std::string name = base + "-" + num + "-" + Slug(caption);
    DoActions(page, caption);
    Shoot(page, name);
    for (HWND b : DialogButtons(page)) {
      g.prefix = name;
      HostUserClick(b);
      g.prefix = base;
    }
  }
  SendMessageW(h, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  --g.depth;
}

bool ReadActions(const std::string &path, std::string *err) {
  std::ifstream f(path);
  if (!f) {
    *err = "cannot read " + path;
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(f, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    Action a;
    std::string id;
    if (!(in >> a.page >> a.verb >> id) || (a.verb != "click" && a.verb != "select" && a.verb != "type")) {
      *err = path + ":" + std::to_string(n) + ": expected <page> click|select|type <ID> ...";
      return false;
    }
    a.id = std::atoi(id.c_str());
    if (a.verb == "select" && !(in >> a.index)) {
      *err = path + ":" + std::to_string(n) + ": select needs an index";
      return false;
    }
    if (a.verb == "type") std::getline(in >> std::ws, a.text);
    g.actions.push_back(a);
  }
  return true;
}

int Fail(const std::string &m) {
  std::cerr << "sheetshot: " << m << "\n";
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::string root, actions;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--out" || a == "--root" || a == "--actions") && i + 1 < argc) {
      const char *v = argv[++i];
      if (a == "--out") g.out = v;
      else if (a == "--root") root = v;
      else actions = v;
    } else {
      std::cerr << "usage: sheetshot --out DIR [--root DIR] [--actions FILE]\n";
      return 2;
    }
  }
  if (g.out.empty()) return Fail("--out is needed");
  std::string err;
  if (!actions.empty() && !ReadActions(actions, &err)) return Fail(err);
  std::error_code ec;
  fs::create_directories(g.out, ec);
  // A host root of its own, gone again at the end, unless one is given.
  struct Temporary {
    fs::path dir;
    ~Temporary() {
      std::error_code e;
      if (!dir.empty()) fs::remove_all(dir, e);
    }
  } temporary;
  if (root.empty()) {
    std::string t = "/tmp/sheetshot-XXXXXX";
    if (!mkdtemp(t.data())) return Fail("cannot make a host root");
    root = temporary.dir = t;
  }
  fs::create_directories(root, ec);
  if (!HostSetRoot(root.c_str())) return Fail("cannot use host root " + root);
  HostSetUser(u"admin", TRUE);
  HostSetUserLocale(0x0809);
  if (!samplehost::InstallDriver(samplehost::BinDir(), fs::path(root) / "stage", kDriver, &err)) return Fail(err);
  HOST_PRINTER_W hp{};
  hp.pPrinterName = kPrinter;
  hp.pPortName = u"LPT1:";
  hp.pDriverName = kDriver;
  if (!HostAddPrinter(&hp)) return Fail("cannot add the printer (error " + std::to_string(GetLastError()) + ")");
  InitCommonControls();
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &all)) return Fail("cannot open the printer");
  std::vector<BYTE> dbuf;
  const DRIVER_INFO_2W *di = samplehost::PrinterDriver(printer, &dbuf);
  if (!di) return Fail("cannot read the driver");
  HMODULE ui = LoadLibraryW(di->pConfigFile);
  if (!ui) return Fail("cannot load the user interface");
  samplehost::InitializePrinter(ui, kPrinter);
  if (!samplehost::MakePrinterDevmode(ui, kPrinter)) return Fail("the driver made no default DEVMODE for the printer");
  using PFNDOC = LONG(WINAPI *)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
  using PFNPRN = BOOL(WINAPI *)(HWND, HANDLE);
  auto doc = reinterpret_cast<PFNDOC>(GetProcAddress(ui, "DrvDocumentProperties"));
  auto prn = reinterpret_cast<PFNPRN>(GetProcAddress(ui, "PrinterProperties"));
  if (!doc || !prn) return Fail("the user interface lacks its sheet entry points");
  HostSetUser(u"user", FALSE);  // the sheets as a user opens them
  HostUserSetDialogScript(Script, nullptr);
  LONG size = doc(nullptr, printer, const_cast<LPWSTR>(kPrinter), nullptr, nullptr, 0);
  std::vector<BYTE> dm(size > 0 ? size_t(size) : 1);
  g.prefix = "document";
  if (size <= 0 || doc(nullptr, printer, const_cast<LPWSTR>(kPrinter), reinterpret_cast<PDEVMODEW>(dm.data()), nullptr,
                       DM_IN_PROMPT | DM_OUT_BUFFER) < 0) {
    std::cerr << "sheetshot: the document sheet did not open (error " << GetLastError() << ")\n";
    ++g.failed;
  }
  g.prefix = "printer";
  // The printer's own settings are the administrator's to change: as a
  // user they are all greyed and show nothing of what they offer.
  HostSetUser(u"admin", TRUE);
  if (!prn(nullptr, printer) && !g.written) {
    std::cerr << "sheetshot: the printer sheet did not open (error " << GetLastError() << ")\n";
    ++g.failed;
  }
  HostUserSetDialogScript(nullptr, nullptr);
  ClosePrinter(printer);
  std::cout << "sheetshot: " << g.written << " pictures in " << g.out.string() << "\n";
  if (g.faults) return Fail(std::to_string(g.faults) + " faults a user would see");
  if (g.failed) return Fail(std::to_string(g.failed) + " pictures could not be written");
  return g.written ? 0 : Fail("no page was shown");
}
