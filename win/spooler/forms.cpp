// The spooler's forms database: the built-in forms (their numbers are the
// DEVMODE paper codes, 1-47 and 50-118) and the forms users add, kept in the
// registry under HKLM\SYSTEM\CurrentControlSet\Control\Print\Forms as
// Windows keeps them, one binary value per form:
//
//   offset size  field
//   0      4     width     (thousandths of a millimetre, as every field)
//   4      4     length
//   8      4     imageable left
//   12     4     imageable top
//   16     4     imageable right
//   20     4     imageable bottom
//   24     4     order in which the form was added (enumeration order)
//   28     4     flags (FORM_USER)
//
// The forms are the server's: a printer handle only has to be valid.
// Adding and changing forms needs an administrator.
#include <string.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "jobpack.h"
#include "orvu/bytes.h"
#include "registry/hostreg.h"
#include "spool_printer.h"
#include "win/host.h"
#include "win/windows.h"

namespace {

constexpr const char16_t *kFormsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";

struct Builtin {
  WORD paper;
  const char16_t *name;
  LONG cx, cy;
};

// The built-in forms in their enumeration order.
constexpr std::array<Builtin, 116> kBuiltins = {{
    {1, u"Letter", 215900, 279400},
    {2, u"Letter Small", 215900, 279400},
    {3, u"Tabloid", 279400, 431800},
    {4, u"Ledger", 431800, 279400},
    {5, u"Legal", 215900, 355600},
    {6, u"Statement", 139700, 215900},
    {7, u"Executive", 184150, 266700},
    {8, u"A3", 297000, 420000},
    {9, u"A4", 210000, 297000},
    {10, u"A4 Small", 210000, 297000},
    {11, u"A5", 148000, 210000},
    {12, u"B4 (JIS)", 257000, 364000},
    {13, u"B5 (JIS)", 182000, 257000},
    {14, u"Folio", 215900, 330200},
    {15, u"Quarto", 215000, 275000},
    {16, u"10x14", 254000, 355600},
    {17, u"11x17", 279400, 431800},
    {18, u"Note", 215900, 279400},
    {19, u"Envelope #9", 98425, 225425},
    {20, u"Envelope #10", 104775, 241300},
    {21, u"Envelope #11", 114300, 263525},
    {22, u"Envelope #12", 120650, 279400},
    {23, u"Envelope #14", 127000, 292100},
    {24, u"C size sheet", 431800, 558800},
    {25, u"D size sheet", 558800, 863600},
    {26, u"E size sheet", 863600, 1117600},
    {27, u"Envelope DL", 110000, 220000},
    {28, u"Envelope C5", 162000, 229000},
    {29, u"Envelope C3", 324000, 458000},
    {30, u"Envelope C4", 229000, 324000},
    {31, u"Envelope C6", 114000, 162000},
    {32, u"Envelope C65", 114000, 229000},
    {33, u"Envelope B4", 250000, 353000},
    {34, u"Envelope B5", 176000, 250000},
    {35, u"Envelope B6", 176000, 125000},
    {36, u"Envelope", 110000, 230000},
    {37, u"Envelope Monarch", 98425, 190500},
    {38, u"6 3/4 Envelope", 92075, 165100},
    {39, u"US Std Fanfold", 377825, 279400},
    {40, u"German Std Fanfold", 215900, 304800},
    {41, u"German Legal Fanfold", 215900, 330200},
    {42, u"B4 (ISO)", 250000, 353000},
    {43, u"Japanese Postcard", 100000, 148000},
    {44, u"9x11", 228600, 279400},
    {45, u"10x11", 254000, 279400},
    {46, u"15x11", 381000, 279400},
    {47, u"Envelope Invite", 220000, 220000},
    {50, u"Letter Extra", 241300, 304800},
    {51, u"Legal Extra", 241300, 381000},
    {52, u"Tabloid Extra", 304800, 457200},
    {53, u"A4 Extra", 235480, 322326},
    {54, u"Letter Transverse", 215900, 279400},
    {55, u"A4 Transverse", 210000, 297000},
    {56, u"Letter Extra Transverse", 241300, 304800},
    {57, u"Super A", 227000, 356000},
    {58, u"Super B", 305000, 487000},
    {59, u"Letter Plus", 215900, 322326},
    {60, u"A4 Plus", 210000, 330000},
    {61, u"A5 Transverse", 148000, 210000},
    {62, u"B5 (JIS) Transverse", 182000, 257000},
    {63, u"A3 Extra", 322000, 445000},
    {64, u"A5 Extra", 174000, 235000},
    {65, u"B5 (ISO) Extra", 201000, 276000},
    {66, u"A2", 420000, 594000},
    {67, u"A3 Transverse", 297000, 420000},
    {68, u"A3 Extra Transverse", 322000, 445000},
    {69, u"Japanese Double Postcard", 200000, 148000},
    {70, u"A6", 105000, 148000},
    {71, u"Japanese Envelope Kaku #2", 240000, 332000},
    {72, u"Japanese Envelope Kaku #3", 216000, 277000},
    {73, u"Japanese Envelope Chou #3", 120000, 235000},
    {74, u"Japanese Envelope Chou #4", 90000, 205000},
    {75, u"Letter Rotated", 279400, 215900},
    {76, u"A3 Rotated", 420000, 297000},
    {77, u"A4 Rotated", 297000, 210000},
    {78, u"A5 Rotated", 210000, 148000},
    {79, u"B4 (JIS) Rotated", 364000, 257000},
    {80, u"B5 (JIS) Rotated", 257000, 182000},
    {81, u"Japanese Postcard Rotated", 148000, 100000},
    {82, u"Double Japan Postcard Rotated", 148000, 200000},
    {83, u"A6 Rotated", 148000, 105000},
    {84, u"Japan Envelope Kaku #2 Rotated", 332000, 240000},
    {85, u"Japan Envelope Kaku #3 Rotated", 277000, 216000},
    {86, u"Japan Envelope Chou #3 Rotated", 235000, 120000},
    {87, u"Japan Envelope Chou #4 Rotated", 205000, 90000},
    {88, u"B6 (JIS)", 128000, 182000},
    {89, u"B6 (JIS) Rotated", 182000, 128000},
    {90, u"12x11", 304800, 279400},
    {91, u"Japan Envelope You #4", 105000, 235000},
    {92, u"Japan Envelope You #4 Rotated", 235000, 105000},
    {93, u"PRC 16K", 146000, 215000},
    {94, u"PRC 32K", 97000, 151000},
    {95, u"PRC 32K(Big)", 97000, 151000},
    {96, u"PRC Envelope #1", 102000, 165000},
    {97, u"PRC Envelope #2", 102000, 176000},
    {98, u"PRC Envelope #3", 125000, 176000},
    {99, u"PRC Envelope #4", 110000, 208000},
    {100, u"PRC Envelope #5", 110000, 220000},
    {101, u"PRC Envelope #6", 120000, 230000},
    {102, u"PRC Envelope #7", 160000, 230000},
    {103, u"PRC Envelope #8", 120000, 309000},
    {104, u"PRC Envelope #9", 229000, 324000},
    {105, u"PRC Envelope #10", 324000, 458000},
    {106, u"PRC 16K Rotated", 215000, 146000},
    {107, u"PRC 32K Rotated", 151000, 97000},
    {108, u"PRC 32K(Big) Rotated", 151000, 97000},
    {109, u"PRC Envelope #1 Rotated", 165000, 102000},
    {110, u"PRC Envelope #2 Rotated", 176000, 102000},
    {111, u"PRC Envelope #3 Rotated", 176000, 125000},
    {112, u"PRC Envelope #4 Rotated", 208000, 110000},
    {113, u"PRC Envelope #5 Rotated", 220000, 110000},
    {114, u"PRC Envelope #6 Rotated", 230000, 120000},
    {115, u"PRC Envelope #7 Rotated", 230000, 160000},
    {116, u"PRC Envelope #8 Rotated", 309000, 120000},
    {117, u"PRC Envelope #9 Rotated", 324000, 229000},
    {118, u"PRC Envelope #10 Rotated", 458000, 324000},
}};

// The stored record of a user form.
struct StoredForm {
  BYTE bytes[32];
};
static_assert(sizeof(StoredForm) == 32, "stored form record");
constexpr size_t kOffOrder = 24;
constexpr size_t kOffFlags = 28;

struct Form {
  std::u16string name;
  DWORD flags = FORM_USER;
  SIZEL size{};
  RECTL area{};
  DWORD order = 0;
};


StoredForm Pack(const Form &f) {
  StoredForm s{};
  const LONG v[6] = {f.size.cx, f.size.cy, f.area.left, f.area.top, f.area.right, f.area.bottom};
  for (int i = 0; i < 6; ++i) le_Put32(s.bytes + 4 * i, DWORD(v[i]));
  le_Put32(s.bytes + kOffOrder, f.order);
  le_Put32(s.bytes + kOffFlags, f.flags);
  return s;
}

bool Unpack(const BYTE *b, DWORD n, Form *f) {
  if (n != sizeof(StoredForm)) return false;
  LONG v[6];
  for (int i = 0; i < 6; ++i) v[i] = LONG(le_Get32(b + 4 * i));
  f->size = {v[0], v[1]};
  f->area = {v[2], v[3], v[4], v[5]};
  f->order = le_Get32(b + kOffOrder);
  f->flags = le_Get32(b + kOffFlags) & ~DWORD(FORM_BUILTIN);  // only the table's forms are built in
  return true;
}

Form FromBuiltin(const Builtin &b) {
  Form f;
  f.name = b.name;
  f.flags = FORM_BUILTIN;
  f.size = {b.cx, b.cy};
  f.area = {0, 0, b.cx, b.cy};
  return f;
}

std::mutex &Lock() {
  static std::mutex *m = new std::mutex;
  return *m;
}

bool SameName(const std::u16string &a, const std::u16string &b) {
  return a.size() == b.size() && lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// The user forms in the order they were added; malformed values are skipped.
bool ReadUserForms(std::vector<Form> *out) {
  out->clear();
  // Every merge of settings asks: the key is opened and read in one
  // transaction.
  LONG rc = HostRegReadSubKeyValues(
      HKEY_LOCAL_MACHINE, kFormsKey,
      [](void *ctx, LPCWSTR name, DWORD cch, DWORD type, const BYTE *data, DWORD bytes) -> BOOL {
        Form f;
        // Too long a name or value is no form.
        if (cch > MAX_PATH || bytes > sizeof(StoredForm) + 1) return TRUE;
        if (type != REG_BINARY || cch == 0 || !Unpack(data, bytes, &f)) return TRUE;
        f.name.assign(name, cch);
        bool builtinName = std::any_of(kBuiltins.begin(), kBuiltins.end(),
                                       [&](const Builtin &b) { return SameName(f.name, b.name); });
        if (!builtinName) static_cast<std::vector<Form> *>(ctx)->push_back(f);
        return TRUE;
      },
      out);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) {
    out->clear();
    SetLastError(DWORD(rc));
    return false;
  }
  std::stable_sort(out->begin(), out->end(), [](const Form &a, const Form &b) { return a.order < b.order; });
  return true;
}

// The user forms as last read, with the machine keys' change stamp taken
// before the read: every merge of settings enumerates the forms, and they
// change only with a commit (this process's or another's), which moves the
// stamp. Guarded by Lock().
struct KeptForms {
  bool valid = false;
  ULONGLONG stamp = 0;
  std::vector<Form> forms;
};

bool UserForms(std::vector<Form> *out) {
  static KeptForms *kept = new KeptForms;
  ULONGLONG stamp = 0;
  const bool stamped = spool::MachineStamp(&stamp);
  if (stamped && kept->valid && kept->stamp == stamp) {
    *out = kept->forms;
    return true;
  }
  kept->valid = false;
  if (!ReadUserForms(out)) return false;
  if (stamped) {
    kept->forms = *out;
    kept->stamp = stamp;
    kept->valid = true;
  }
  return true;
}

// Made once: every merge of settings enumerates the forms.
const std::vector<Form> &BuiltinForms() {
  static const std::vector<Form> *forms = [] {
    auto *v = new std::vector<Form>;
    for (const Builtin &b : kBuiltins) v->push_back(FromBuiltin(b));
    return v;
  }();
  return *forms;
}

// Every form, the built-in ones first; the user forms are read into *user,
// which the list points into.
bool AllForms(std::vector<Form> *user, std::vector<const Form *> *out) {
  if (!UserForms(user)) return false;
  const std::vector<Form> &builtin = BuiltinForms();
  out->clear();
  out->reserve(builtin.size() + user->size());
  for (const Form &f : builtin) out->push_back(&f);
  for (const Form &f : *user) out->push_back(&f);
  return true;
}

// The forms belong to the server; the handle must still be a live printer's
// (its kept record serves while nothing changed).
bool CheckPrinter(HANDLE h) {
  std::u16string name;
  if (h && spool::PrinterFromHandle(h, &name, nullptr) && spool::PrinterShared(name.c_str())) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

void PackForms(const std::vector<const Form *> &forms, LPBYTE buf, spool::Packer &pk) {
  for (const Form *f : forms) pk.Count(f->name);
  if (!pk.Fits()) return;
  for (size_t i = 0; i < forms.size(); ++i) {
    FORM_INFO_1W fi{};
    fi.Flags = forms[i]->flags;
    fi.pName = pk.Place(forms[i]->name);
    fi.Size = forms[i]->size;
    fi.ImageableArea = forms[i]->area;
    memcpy(buf + i * sizeof(FORM_INFO_1W), &fi, sizeof fi);
  }
}

// A form record from a caller: a name of at most MAX_PATH - 1 characters,
// a positive size and an imageable area inside it.
bool ValidForm(const FORM_INFO_1W *fi, Form *out) {
  if (!fi || !fi->pName || !fi->pName[0]) return false;
  size_t n = 0;
  while (fi->pName[n] && n < MAX_PATH) ++n;
  if (n >= MAX_PATH) return false;
  const SIZEL &s = fi->Size;
  const RECTL &a = fi->ImageableArea;
  if (s.cx <= 0 || s.cy <= 0 || a.left < 0 || a.top < 0 || a.left > a.right || a.top > a.bottom ||
      a.right > s.cx || a.bottom > s.cy)
    return false;
  out->name.assign(fi->pName, n);
  out->size = s;
  out->area = a;
  out->flags = FORM_USER;
  return true;
}

bool StoreForm(const Form &f) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    StoredForm s = Pack(f);
    rc = RegSetValueExW(key, f.name.c_str(), 0, REG_BINARY, s.bytes, sizeof s.bytes);
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS) SetLastError(DWORD(rc));
  return rc == ERROR_SUCCESS;
}

bool CheckAdmin() {
  if (HostUserIsAdmin()) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

// What every entry point checks first: a live printer and level 1.
bool Enter(HANDLE printer, DWORD level) {
  if (!CheckPrinter(printer)) return false;
  if (level == 1) return true;
  SetLastError(ERROR_INVALID_LEVEL);
  return false;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Every form, built-in and stored, as the calls below look them up.
struct FormSet {
  std::vector<Form> user;  // the stored forms, which all points into
  std::vector<const Form *> all;

  bool Load() { return AllForms(&user, &all); }
  // The form of that name, or null with ERROR_INVALID_FORM_NAME.
  const Form *Named(LPCWSTR name) const {
    std::u16string n(name);
    auto it = std::find_if(all.begin(), all.end(), [&](const Form *f) { return SameName(f->name, n); });
    if (it != all.end()) return *it;
    Fail(ERROR_INVALID_FORM_NAME);
    return nullptr;
  }
};

}  // namespace

extern "C" {

BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (!Enter(hPrinter, Level)) return FALSE;
  std::lock_guard<std::mutex> g(Lock());
  FormSet forms;
  if (!forms.Load()) return FALSE;
  spool::Packer pk(pForm, cbBuf, forms.all.size() * sizeof(FORM_INFO_1W));
  PackForms(forms.all, pForm, pk);
  if (!spool::PackResult(pk, pcbNeeded)) return FALSE;
  *pcReturned = DWORD(forms.all.size());
  return TRUE;
}

BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  if (!Enter(hPrinter, Level)) return FALSE;
  if (!pFormName) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(Lock());
  FormSet forms;
  if (!forms.Load()) return FALSE;
  const Form *it = forms.Named(pFormName);
  if (!it) return FALSE;
  spool::Packer pk(pForm, cbBuf, sizeof(FORM_INFO_1W));
  PackForms({it}, pForm, pk);
  return spool::PackResult(pk, pcbNeeded);
}

BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  if (!Enter(hPrinter, Level)) return FALSE;
  Form f;
  if (!ValidForm(reinterpret_cast<const FORM_INFO_1W *>(pForm), &f)) return Fail(ERROR_INVALID_PARAMETER);
  if (!CheckAdmin()) return FALSE;
  std::lock_guard<std::mutex> g(Lock());
  FormSet forms;
  if (!forms.Load()) return FALSE;
  DWORD order = 0;
  for (const Form *o : forms.all) {
    if (SameName(o->name, f.name)) return Fail(ERROR_FILE_EXISTS);
    if (o->flags != FORM_BUILTIN && o->order >= order) order = o->order + 1;
  }
  f.order = order;
  return StoreForm(f) ? TRUE : FALSE;
}

BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
  if (!Enter(hPrinter, Level)) return FALSE;
  Form f;
  if (!pFormName || !ValidForm(reinterpret_cast<const FORM_INFO_1W *>(pForm), &f))
    return Fail(ERROR_INVALID_PARAMETER);
  if (!CheckAdmin()) return FALSE;
  std::lock_guard<std::mutex> g(Lock());
  FormSet forms;
  if (!forms.Load()) return FALSE;
  const Form *it = forms.Named(pFormName);
  if (!it) return FALSE;
  if (it->flags & FORM_BUILTIN) return Fail(ERROR_INVALID_PARAMETER);  // the built-in forms are fixed
  // The form keeps its name (as stored) and its place in the enumeration.
  f.name = it->name;
  f.order = it->order;
  return StoreForm(f) ? TRUE : FALSE;
}

}  // extern "C"
