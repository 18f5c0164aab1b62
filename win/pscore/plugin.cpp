// The printer's rendering plug-in: found through the driver's plug-in file
// ([OEMFiles] OEMDriverFile1 of the .INI among the dependent files), made
// through its class factory, given the core's services over the PPD, and
// asked at each injection point. One plug-in object serves every PDEV of
// the process that names the same module, so that a reset hands a running
// document from one PDEV to the next inside the same object.
#include <cstring>
#include <map>
#include <mutex>

#include "pscore.h"
#include "win/objbase.h"
#include "win/windows.h"
#include "win/winspool.h"

namespace pscore {

// Keeps one counted Plugin per module path and ties it to each Pdev in stages. PluginLoad takes a
// reference, builds the DEVMODE and parks the Plugin in p->loaded; PluginEnable moves it to
// p->plugin once EnablePDEV has succeeded; PluginDetach gives back whichever of the two is set.
// Calls run both ways: the plug-in reaches the PPD and the output through g_services, and its
// hooks replace the core's functions in the Pdev's hooked slots. The map and the user counts are
// touched only under g_lock.
struct Plugin {
  std::u16string path;
  HMODULE module = nullptr;
  IPrintOemPS2 *obj = nullptr;
  DRVENABLEDATA hooks{};
  int users = 0;
};

namespace {

std::mutex g_lock;
std::map<std::u16string, Plugin *> g_plugins;

// Position k here, in g_coreFns and in Pdev::hooked means the same function, so the three must
// change together.
constexpr ULONG kHookIndex[4] = {INDEX_DrvStartDoc, INDEX_DrvEndDoc, INDEX_DrvSendPage, INDEX_DrvEscape};

// The core's services as a plug-in sees them; the DEVOBJ of each call
// leads to its PDEV.
class CoreServices : public IPrintCorePS2 {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintCorePS2)) {
      *ppv = static_cast<IPrintCorePS2 *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One object for the process: it outlives every plug-in.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // The counts are constants: g_services is a static object, and no Release may delete it.
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP DrvWriteSpoolBuf(PDEVOBJ d, PVOID buffer, DWORD size, DWORD *written) override {
    Pdev *p = AsPdev(d);
    // A null buffer is accepted only together with a size of zero.
    if (!p || (!buffer && size)) return E_INVALIDARG;
    Emit(p, std::string(static_cast<const char *>(buffer), size));
    if (written) *written = size;
    return S_OK;
  }
  STDMETHODIMP GetGlobalAttribute(PDEVOBJ d, DWORD, PCSTR attribute, PDWORD type, PBYTE out, DWORD size,
                                  PDWORD needed) override {
    Pdev *p = AsPdev(d);
    if (!p || !attribute || !needed) return E_INVALIDARG;
    std::string v;
    // Numbers are answered as text: language level 3 becomes "3" and a NUL, so needed is 2.
    if (std::strcmp(attribute, "LanguageLevel") == 0) v = std::to_string(p->ppd->languageLevel);
    else if (std::strcmp(attribute, "Product") == 0) v = p->ppd->product;
    else if (std::strcmp(attribute, "NickName") == 0) v = p->ppd->nickName;
    else return E_INVALIDARG;
    return Answer(v, kADT_ASCII, type, out, size, needed);
  }
  STDMETHODIMP GetFeatureAttribute(PDEVOBJ d, DWORD, PCSTR feature, PCSTR attribute, PDWORD type, PBYTE out,
                                   DWORD size, PDWORD needed) override {
    Pdev *p = AsPdev(d);
    if (!p || !feature || !attribute || !needed) return E_INVALIDARG;
    const PpdFeature *f = p->ppd->Find(feature);
    if (!f || std::strcmp(attribute, "DefaultOption") != 0) return E_INVALIDARG;
    return Answer(f->defaultOption, kADT_ASCII, type, out, size, needed);
  }
  STDMETHODIMP GetOptionAttribute(PDEVOBJ d, DWORD, PCSTR feature, PCSTR option, PCSTR attribute, PDWORD type,
                                  PBYTE out, DWORD size, PDWORD needed) override {
    Pdev *p = AsPdev(d);
    if (!p || !feature || !option || !attribute || !needed) return E_INVALIDARG;
    const PpdFeature *f = p->ppd->Find(feature);
    const PpdOption *o = f ? f->Find(option) : nullptr;
    if (!o || std::strcmp(attribute, "Invocation") != 0) return E_INVALIDARG;
    // An invocation goes out as binary without a closing NUL, so needed is exactly its length.
    return Answer(o->invocation, kADT_BINARY, type, out, size, needed, false);
  }
  // Without a request it answers for the PPD's features; with one, only for those named. Request
  // and answer are lists of NUL-terminated strings closed by an extra NUL: asking for "PageSize"
  // when A4 is set gives PageSize, NUL, A4, NUL, NUL, which is 13 bytes.
  STDMETHODIMP GetOptions(PDEVOBJ d, DWORD, PCSTR in, DWORD inSize, PSTR out, DWORD outSize,
                          PDWORD needed) override {
    Pdev *p = AsPdev(d);
    if (!p || !needed) return E_INVALIDARG;
    std::string answer;
    if (in) {
      for (DWORD at = 0; at < inSize && in[at];) {
        // The search for the NUL is bounded by inSize, so a request that lacks its terminator is
        // not read past its end.
        size_t n = strnlen(in + at, inSize - at);
        if (at + n >= inSize) break;  // a name without its NUL inside the request
        std::string feature(in + at, n);
        at += DWORD(n) + 1;
        std::string option = OptionOf(p, feature);
        // A name without a setting is left out of the answer rather than failing the request; only
        // an answer with nothing in it is an error.
        if (option.empty()) continue;
        answer += feature;
        answer += '\0';
        answer += option;
        answer += '\0';
      }
    } else {
      for (const PpdFeature &f : p->ppd->features) {
        answer += f.keyword;
        answer += '\0';
        answer += OptionOf(p, f.keyword);
        answer += '\0';
      }
    }
    if (answer.empty()) {
      *needed = 0;
      return E_INVALIDARG;
    }
    answer += '\0';
    return Copy(answer, out, outSize, needed);
  }
  STDMETHODIMP EnumFeatures(PDEVOBJ d, DWORD, PSTR out, DWORD size, PDWORD needed) override {
    Pdev *p = AsPdev(d);
    if (!p || !needed) return E_INVALIDARG;
    std::string all;
    for (const PpdFeature &f : p->ppd->features) all += f.keyword + '\0';
    // These names do not come from the PPD and are listed after its features.
    for (const char *k : {"%PagePerSheet", "%OutputFormat", "%CtrlDAfter", "%Mirroring", "%Orientation"})
      all += std::string(k) + '\0';
    all += '\0';
    return Copy(all, out, size, needed);
  }
  STDMETHODIMP EnumOptions(PDEVOBJ d, DWORD, PCSTR feature, PSTR out, DWORD size, PDWORD needed) override {
    Pdev *p = AsPdev(d);
    if (!p || !feature || !needed) return E_INVALIDARG;
    const PpdFeature *f = p->ppd->Find(feature);
    if (!f) return E_INVALIDARG;
    std::string all;
    for (const PpdOption &o : f->options) all += o.name + '\0';
    all += '\0';
    return Copy(all, out, size, needed);
  }

 private:
  // Sets needed before testing the buffer, so a caller can ask with a null buffer, allocate that
  // many bytes and ask again. A buffer that is too small gets nothing, not a part.
  static HRESULT Copy(const std::string &v, PSTR out, DWORD size, PDWORD needed) {
    *needed = DWORD(v.size());
    if (!out || size < v.size()) return E_OUTOFMEMORY;
    std::memcpy(out, v.data(), v.size());
    return S_OK;
  }
  // The type is reported even when the buffer turns out too small, so the sizing call already
  // learns it.
  static HRESULT Answer(const std::string &v, DWORD kind, PDWORD type, PBYTE out, DWORD size, PDWORD needed,
                        bool nul = true) {
    if (type) *type = kind;
    std::string data = nul ? v + '\0' : v;
    return Copy(data, reinterpret_cast<PSTR>(out), size, needed);
  }
};

CoreServices g_services;

// The plug-in module the driver's plug-in file names, as a full path.
std::u16string FindPluginModule(HANDLE printer) {
  DWORD need = 0;
  // The first call only asks for the size.
  EngGetPrinterDriver(printer, nullptr, 3, nullptr, 0, &need);
  if (!need) return {};
  // Eight-byte elements keep the structure aligned, with the count rounded up: 100 bytes need 13
  // elements. The strings di points to lie in this buffer, so it must outlive the loop.
  std::vector<uint64_t> buf((need + 7) / 8);
  if (!EngGetPrinterDriver(printer, nullptr, 3, reinterpret_cast<BYTE *>(buf.data()), need, &need)) return {};
  const auto *di = reinterpret_cast<const DRIVER_INFO_3W *>(buf.data());
  // Names follow each other, each with its NUL, and an empty name ends the list.
  for (LPCWSTR f = di->pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1) {
    std::u16string name(f);
    if (name.size() < 4) continue;
    std::u16string ext = name.substr(name.size() - 4);
    // Only ASCII letters are raised, enough for ".ini" and ".Ini" to match.
    for (char16_t &c : ext) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    if (ext != u".INI") continue;
    WCHAR module[MAX_PATH] = {};
    if (!GetPrivateProfileStringW(u"OEMFiles", u"OEMDriverFile1", u"", module, MAX_PATH, name.c_str()) ||
        !module[0])
      continue;
    size_t slash = name.find_last_of(u"\\/");
    // The module is looked for beside the .INI file: "C:\drv\a.ini" naming "x.dll" gives
    // "C:\drv\x.dll".
    std::u16string dir = slash == std::u16string::npos ? std::u16string() : name.substr(0, slash + 1);
    return dir + module;
  }
  return {};
}

// Returns the Plugin with one reference taken for the caller, to be given back through
// UnloadPlugin, or null with the last error set. The lock is held through the whole load, so two
// devices cannot each load the same module.
Plugin *LoadPlugin(const std::u16string &path) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_plugins.find(path);
  if (it != g_plugins.end()) {
    ++it->second->users;
    return it->second;
  }
  auto *pl = new Plugin;
  pl->path = path;
  pl->module = LoadLibraryW(path.c_str());
  void *factory = nullptr, *obj = nullptr;
  bool ok = pl->module && SUCCEEDED(HostGetClassObject(pl->module, CLSID_OEMRENDER, IID_IClassFactory, &factory));
  if (ok) {
    auto *f = static_cast<IClassFactory *>(factory);
    ok = SUCCEEDED(f->CreateInstance(nullptr, IID_IPrintOemPS2, &obj)) && obj;
    // The factory is needed only to create the object and is released whether or not that worked.
    f->Release();
  }
  if (ok) {
    pl->obj = static_cast<IPrintOemPS2 *>(obj);
    DWORD needed = 0, sig = 0, version = 0;
    // The chain stops at the first failure. The core's services are published before EnableDriver,
    // so the plug-in has them by the time it fills in its hooks.
    ok = SUCCEEDED(pl->obj->GetInfo(OEMGI_GETSIGNATURE, &sig, sizeof sig, &needed)) &&
         SUCCEEDED(pl->obj->GetInfo(OEMGI_GETINTERFACEVERSION, &version, sizeof version, &needed)) &&
         SUCCEEDED(pl->obj->PublishDriverInterface(static_cast<IPrintCorePS2 *>(&g_services))) &&
         SUCCEEDED(pl->obj->EnableDriver(DDI_DRIVER_VERSION_NT4, sizeof pl->hooks, &pl->hooks));
  }
  if (!ok) {
    // The object goes before its module, since its Release runs code inside that module.
    if (pl->obj) pl->obj->Release();
    if (pl->module) FreeLibrary(pl->module);
    delete pl;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  pl->users = 1;
  // Entered in the map only when fully working, so a later request never finds a half-made Plugin.
  g_plugins[path] = pl;
  return pl;
}

// Drops one reference; the last one shuts the plug-in down. DisableDriver and Release both run
// code in the module, so FreeLibrary must follow them, and the map entry goes while pl->path still
// exists.
void UnloadPlugin(Plugin *pl) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (--pl->users > 0) return;
  g_plugins.erase(pl->path);
  pl->obj->DisableDriver();
  pl->obj->Release();
  FreeLibrary(pl->module);
  delete pl;
}

DRVFN g_coreFns[] = {{INDEX_DrvStartDoc, reinterpret_cast<PFN>(CoreStartDoc)},
                     {INDEX_DrvEndDoc, reinterpret_cast<PFN>(CoreEndDoc)},
                     {INDEX_DrvSendPage, reinterpret_cast<PFN>(CoreSendPage)},
                     {INDEX_DrvEscape, reinterpret_cast<PFN>(CoreEscape)}};

// The job's DEVMODE: the public part and the core's settings as given (or
// their defaults), and the plug-in's private part made by the plug-in from
// what came in.
bool BuildDevmode(Pdev *p, const DEVMODEW *in, Plugin *pl) {
  // The block built here is the public DEVMODEW, then HOSTPS_DEVMODE, then oemSize bytes for the
  // plug-in.
  const size_t pub = sizeof(DEVMODEW);
  DWORD oemSize = 0;
  OEMDMPARAM q{};
  q.cbSize = sizeof q;
  q.pdriverobj = &p->devobj;
  q.hPrinter = p->printer;
  if (pl) {
    // Asked first because the whole buffer is allocated at once, and the pointers taken into it
    // later must not move.
    if (FAILED(pl->obj->DevMode(OEMDM_SIZE, &q))) return false;
    oemSize = q.cbBufSize;
    if (oemSize < sizeof(OEM_DMEXTRAHEADER) || oemSize > 0x10000) return false;
  }
  // The zero fill matters: public fields beyond the caller's dmSize stay 0, and the defaults below
  // are chosen by testing for 0.
  p->devmode.assign(pub + sizeof(HOSTPS_DEVMODE) + oemSize, 0);
  auto *dm = p->Public();
  const size_t inPub = in ? std::min<size_t>(in->dmSize, pub) : 0;
  if (in) std::memcpy(dm, in, inPub);
  // The copy brought in the caller's sizes; they are replaced by those of the block built here.
  dm->dmSize = WORD(pub);
  dm->dmDriverExtra = WORD(sizeof(HOSTPS_DEVMODE) + oemSize);
  if (!dm->dmCopies) dm->dmCopies = 1;
  if (!dm->dmOrientation) dm->dmOrientation = DMORIENT_PORTRAIT;
  if (!PaperOption(dm->dmPaperSize)) dm->dmPaperSize = 9;
  p->core = reinterpret_cast<HOSTPS_DEVMODE *>(p->devmode.data() + pub);
  // What came in behind the public fields: our settings, then the plug-in's.
  const BYTE *extra = in ? reinterpret_cast<const BYTE *>(in) + in->dmSize : nullptr;
  const size_t extraSize = in ? in->dmDriverExtra : 0;
  HOSTPS_DEVMODE given{};
  bool haveCore = extraSize >= sizeof given;
  if (haveCore) {
    std::memcpy(&given, extra, sizeof given);
    // Size and signature must both match before the bytes are taken as the core's settings;
    // otherwise they are ignored and defaults are used.
    haveCore = given.dwSize == sizeof given && given.dwSignature == HOSTPS_SIGNATURE;
  }
  if (haveCore) {
    // Two zeros at the end close the feature list even if the incoming one fills the whole array.
    given.szFeatures[HOSTPS_FEATURES - 1] = given.szFeatures[HOSTPS_FEATURES - 2] = 0;
    *p->core = given;
  } else {
    p->core->dwSize = sizeof(HOSTPS_DEVMODE);
    p->core->dwSignature = HOSTPS_SIGNATURE;
    p->core->dwPagesPerSheet = 1;
  }
  p->devobj.pPublicDM = dm;
  if (!pl) return true;
  BYTE *oem = p->devmode.data() + pub + sizeof(HOSTPS_DEVMODE);
  p->devobj.pOEMDM = oem;
  q.pPublicDMIn = q.pPublicDMOut = dm;
  q.pOEMDMOut = oem;
  q.cbBufSize = oemSize;
  // Defaults are written first, with pOEMDMIn still null, so the plug-in's part is filled even
  // when nothing usable came in.
  if (FAILED(pl->obj->DevMode(OEMDM_DEFAULT, &q))) return false;
  // The plug-in's block is located by the size of the core's, so it is looked for only when the
  // core's block was recognised.
  if (haveCore && extraSize >= sizeof given + sizeof(OEM_DMEXTRAHEADER)) {
    const BYTE *given = extra + sizeof(HOSTPS_DEVMODE);
    OEM_DMEXTRAHEADER h;
    std::memcpy(&h, given, sizeof h);
    // Only a block that lies whole inside what came in is converted.
    if (h.dwSize >= sizeof h && h.dwSize <= extraSize - sizeof(HOSTPS_DEVMODE)) {
      // The plug-in converts from a copy, so the caller's const DEVMODE cannot be changed by it.
      std::vector<BYTE> copy(given, given + h.dwSize);
      q.pOEMDMIn = copy.data();
      if (FAILED(pl->obj->DevMode(OEMDM_CONVERT, &q))) return false;
    }
  }
  return true;
}

}  // namespace

IPrintOemPS2 *PluginObject(Pdev *p) { return p->plugin ? p->plugin->obj : nullptr; }

// Leaves the plug-in in p->loaded, not yet enabled for this device. On failure no reference is
// kept.
bool PluginLoad(Pdev *p, const DEVMODEW *in) {
  std::u16string path = FindPluginModule(p->printer);
  Plugin *pl = path.empty() ? nullptr : LoadPlugin(path);
  if (!path.empty() && !pl) return false;  // a plug-in named and not usable fails the device
  if (!BuildDevmode(p, in, pl)) {
    if (pl) UnloadPlugin(pl);
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Every slot starts with the core's function, so the engine's calls have a target even without a
  // plug-in.
  for (int i = 0; i < 4; ++i) p->hooked[i] = g_coreFns[i].pfn;
  p->loaded = pl;
  return true;
}

// Takes over the reference in p->loaded: it ends up in p->plugin on success and is given back on
// failure, so PluginDetach cannot release it twice.
bool PluginEnable(Pdev *p, PWSTR deviceName, GDIINFO *gdi, DEVINFO *info) {
  Plugin *pl = p->loaded;
  p->loaded = nullptr;
  if (!pl) return true;
  // Passes the core's own four functions to the plug-in along with the PDEV.
  DRVENABLEDATA core{DDI_DRIVER_VERSION_NT4, 4, g_coreFns};
  PDEVOEM block = nullptr;
  if (FAILED(pl->obj->EnablePDEV(&p->devobj, deviceName, 0, nullptr, sizeof *gdi, gdi, sizeof *info, info, &core,
                                 &block))) {
    UnloadPlugin(pl);
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  p->devobj.pdevOEM = block;
  p->plugin = pl;
  // Only the four indexes of kHookIndex are taken over; other hooks and null pointers leave the
  // slots as they were.
  for (ULONG i = 0; i < pl->hooks.c && pl->hooks.pdrvfn; ++i)
    for (int k = 0; k < 4; ++k)
      if (pl->hooks.pdrvfn[i].iFunc == kHookIndex[k] && pl->hooks.pdrvfn[i].pfn) p->hooked[k] = pl->hooks.pdrvfn[i].pfn;
  // The margins of the imageable area, in micrometres: left, top, right, bottom.
  DWORD margins[4] = {DWORD(p->imageable.llx * 25400 / 72), DWORD((p->paperH - p->imageable.ury) * 25400 / 72),
                      DWORD((p->paperW - p->imageable.urx) * 25400 / 72), DWORD(p->imageable.lly * 25400 / 72)};
  BOOL done = FALSE;
  pl->obj->GetPDEVAdjustment(&p->devobj, PDEV_ADJUST_PAPER_MARGIN_TYPE, margins, sizeof margins, &done);
  return true;
}

// Can run at any stage after PluginLoad and does nothing the second time. DisablePDEV is called
// only for an enabled plug-in, and before its reference is dropped, because that may unload the
// module.
void PluginDetach(Pdev *p) {
  if (p->loaded) UnloadPlugin(p->loaded);
  p->loaded = nullptr;
  if (!p->plugin) return;
  p->plugin->obj->DisablePDEV(&p->devobj);
  UnloadPlugin(p->plugin);
  p->plugin = nullptr;
}

bool PluginReset(Pdev *from, Pdev *to) {
  // Two PDEVs without a plug-in need no handover and succeed; a plug-in on one side only, or a
  // different one on each, refuses the reset.
  if (!from->plugin || from->plugin != to->plugin) return !from->plugin && !to->plugin;
  return SUCCEEDED(from->plugin->obj->ResetPDEV(&from->devobj, &to->devobj));
}

void Inject(Pdev *p, DWORD index) {
  if (!p->plugin) return;
  DWORD result = 0;
  p->plugin->obj->Command(&p->devobj, index, nullptr, 0, &result);
}

}  // namespace pscore
