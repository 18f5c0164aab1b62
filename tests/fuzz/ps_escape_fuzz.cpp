// fuzz-libs: orvupsk_core
// Payloads of the rendering plug-in's private escape, as applications send
// them, through the plug-in's escape hook over the stand-in core driver.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin.h"
#include "tests/ps/src/renderer/corestub.h"

namespace {

struct Setup {
  pstest::StandInCore core;
  pstest::CorePdev pdev;
  IPrintOemPS2 *plugin = nullptr;
  PFN_DrvEscape escape = nullptr;
  bool ok = false;

  Setup() {
    // Static, so the table outlives this constructor.
    static const kvps::EngOps ops = {pstest::TestAlloc, pstest::TestFree, pstest::TestWrite, pstest::TestPrinterData,
                                     pstest::TestDataFile};
    kvps::SetEngOps(&ops);
    DllInitialize(1);
    core.options = {{"%OutputFormat", "Normal"}, {"%CtrlDAfter", "False"}, {"%PagePerSheet", "1"}};
    void *f = nullptr, *p = nullptr;
    // Leaving here keeps ok false, and every input is then skipped.
    if (DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &f) != S_OK) return;
    static_cast<IClassFactory *>(f)->CreateInstance(nullptr, IID_IPrintOemPS2, &p);
    static_cast<IClassFactory *>(f)->Release();
    plugin = static_cast<IPrintOemPS2 *>(p);
    core.plugin = plugin;
    plugin->PublishDriverInterface(&core);
    DRVENABLEDATA ded = {};
    plugin->EnableDriver(0x20000, sizeof ded, &ded);
    PFN_DrvStartDoc start = nullptr;
    // The hooks are found by their index, not by their place in the table EnableDriver filled in.
    for (ULONG i = 0; i < ded.c; ++i) {
      if (ded.pdrvfn[i].iFunc == INDEX_DrvEscape) escape = reinterpret_cast<PFN_DrvEscape>(ded.pdrvfn[i].pfn);
      if (ded.pdrvfn[i].iFunc == INDEX_DrvStartDoc) start = reinterpret_cast<PFN_DrvStartDoc>(ded.pdrvfn[i].pfn);
    }
    auto *dm = reinterpret_cast<DEVMODEW *>(pdev.dm);
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = pstest::kCoreExtra;
    kvps::PsDevmodeDefaults(pdev.oemDm);
    pdev.devobj.hPrinter = reinterpret_cast<HANDLE>(0x10);
    pdev.devobj.pPublicDM = dm;
    pdev.devobj.pOEMDM = pdev.oemDm;
    // The surface leads to the device object through dhpdev, and both hooks are called with this
    // surface.
    pdev.surface.dhpdev = reinterpret_cast<DHPDEV>(&pdev.devobj);
    static DRVFN coreFns[] = {{INDEX_DrvStartDoc, reinterpret_cast<PFN>(pstest::CoreStartDoc)},
                              {INDEX_DrvEscape, reinterpret_cast<PFN>(pstest::CoreEscape)}};
    // The core's own StartDoc and Escape, handed to EnablePDEV as the driver table beneath the
    // plug-in.
    DRVENABLEDATA coreTable = {0x20000, 2, coreFns};
    PDEVOEM out = nullptr;
    plugin->EnablePDEV(&pdev.devobj, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &coreTable, &out);
    // Must be stored before StartDoc runs, since the hooks get only the surface and reach the
    // plug-in's own device data through devobj.
    pdev.devobj.pdevOEM = out;
    // A null hook stops the chain before the call, and a StartDoc that returns false leaves ok
    // false.
    ok = escape && start && start(&pdev.surface, const_cast<LPWSTR>(u"Doc"), 1);
  }
};

}  // namespace

// Sends each input through the escape twice, once bare and once behind a four-byte tag, on the one
// document that Setup started. Plug-in state can therefore carry over from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup s;
  if (!s.ok) return 0;
  std::vector<uint8_t> in(4 + size);
  const uint32_t tag = kvps::kEscKVPS;
  std::memcpy(in.data(), &tag, 4);
  if (size) std::memcpy(in.data() + 4, data, size);
  // The payload as it comes, and behind the "KVPS" tag.
  s.escape(&s.pdev.surface, kvps::kEscKVPV, ULONG(size), size ? const_cast<uint8_t *>(data) : nullptr, 0, nullptr);
  // Ten input bytes go out as 14 here, the tag first.
  s.escape(&s.pdev.surface, kvps::kEscKVPV, ULONG(in.size()), in.data(), 0, nullptr);
  // Emptied after each input, so that recorded calls do not pile up over a long run.
  pstest::Engine().coreCalls.clear();
  return 0;
}
