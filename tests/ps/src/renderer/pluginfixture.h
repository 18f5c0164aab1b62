// The rendering plug-in made through its class factory over the stand-in
// core, with one PDEV enabled and its hooks at hand.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "builtins.h"
#include "corestub.h"
#include "memblock.h"
#include "plugin.h"
#include "psdevmode.h"

namespace pstest {

using namespace kvps;

// The record names in a spooled stream, in order, until the first line that
// is not a record.
inline std::vector<std::string> RecordNames(const std::string &spooled, std::string *rest = nullptr) {
  std::vector<std::string> names;
  size_t p = 0;
  // The size check comes first, so IsProperty is not called with zero bytes left. ReadProperty
  // reports the length of the record in end, and p moves by that much to the next one.
  while (p < spooled.size() && PropertyHandler::IsProperty(spooled.data() + p, spooled.size() - p)) {
    PropertyRecord r;
    size_t end = 0;
    // A record that looks right but cannot be read ends the walk with p still at its start, so it
    // comes back at the head of rest.
    if (FAILED(PropertyHandler::ReadProperty(spooled.data() + p, spooled.size() - p, &r, &end))) break;
    names.push_back(std::string(r.owner) + "/" + r.name);
    // The owner and name are copied into the string before the data block, which belongs to the
    // caller, is freed.
    MemBlockFree(r.data);
    p += end;
  }
  if (rest) *rest = spooled.substr(p);
  return names;
}

// Each test gets a freshly made plug-in. SetUp follows the order in which a driver core would
// bring it up, and the helpers below then call it through the hooks it handed out or through its
// COM interface.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine() = pstest::EngineState();
    // The table is static so that it outlives SetUp, because the plug-in works through these
    // functions until TearDown sets them back to null.
    static const EngOps ops = {pstest::TestAlloc, pstest::TestFree, pstest::TestWrite, pstest::TestPrinterData,
                               pstest::TestDataFile};
    SetEngOps(&ops);
    ASSERT_TRUE(DllInitialize(1));
    core_.options = {{"%OutputFormat", "Normal"}, {"%CtrlDAfter", "False"}, {"%PagePerSheet", "1"},
                     {"%Mirroring", "False"}, {"%Orientation", "Portrait"}, {"InputSlot", "Tray1"}};
    void *f = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &f), S_OK);
    auto *factory = static_cast<IClassFactory *>(f);
    void *p = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, &p), S_OK);
    // The object made by the factory holds its own reference, so the factory can go at once.
    factory->Release();
    plugin_ = static_cast<IPrintOemPS2 *>(p);
    core_.plugin = plugin_;
    ASSERT_EQ(plugin_->PublishDriverInterface(&core_), S_OK);
    DRVENABLEDATA ded = {};
    ASSERT_EQ(plugin_->EnableDriver(0x20000, sizeof ded, &ded), S_OK);
    ASSERT_EQ(ded.c, 4u);
    // Hooks are filed by their function index, so tests do not depend on the order of the
    // plug-in's table.
    for (ULONG i = 0; i < ded.c; ++i) hooks_[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
    Enable(&pdev_);
  }
  // Undoes SetUp in reverse order. The reference count of the core and DllCanUnloadNow are looked
  // at only after the last Release, when a reference still held would show up in either.
  void TearDown() override {
    plugin_->DisablePDEV(&pdev_.devobj);
    plugin_->DisableDriver();
    plugin_->Release();
    EXPECT_EQ(core_.refs, 1);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    DllInitialize(0);
    SetEngOps(nullptr);
  }
  // Tests may call this again after DisablePDEV to get a new block with other settings.
  void Enable(pstest::CorePdev *pd) {
    auto *dm = reinterpret_cast<DEVMODEW *>(pd->dm);
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = pstest::kCoreExtra;
    dm->dmCopies = 1;
    dm->dmOrientation = 1;
    dm->dmPaperSize = 9;
    PsDevmodeDefaults(pd->oemDm);
    pd->devobj.dwSize = sizeof(DEVOBJ);
    pd->devobj.hPrinter = reinterpret_cast<HANDLE>(0x10);
    pd->devobj.hEngine = reinterpret_cast<HANDLE>(0x20);
    pd->devobj.pPublicDM = dm;
    pd->devobj.pOEMDM = pd->oemDm;
    // The hooks receive only the surface, so the DEVOBJ has to be reachable through dhpdev.
    pd->surface.dhpdev = reinterpret_cast<DHPDEV>(&pd->devobj);
    // These are the core's own functions, offered to EnablePDEV. The count of 4 given below has to
    // match this table.
    static DRVFN coreFns[] = {{INDEX_DrvStartDoc, reinterpret_cast<PFN>(pstest::CoreStartDoc)},
                              {INDEX_DrvEndDoc, reinterpret_cast<PFN>(pstest::CoreEndDoc)},
                              {INDEX_DrvSendPage, reinterpret_cast<PFN>(pstest::CoreSendPage)},
                              {INDEX_DrvEscape, reinterpret_cast<PFN>(pstest::CoreEscape)}};
    DRVENABLEDATA core = {0x20000, 4, coreFns};
    PDEVOEM out = nullptr;
    ASSERT_EQ(plugin_->EnablePDEV(&pd->devobj, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &core, &out), S_OK);
    // The hooks and Block() find the plug-in's block here, so it must be stored before any
    // document starts.
    pd->devobj.pdevOEM = out;
  }

  BOOL StartDoc(LPCWSTR name = u"Doc", DWORD job = 7) {
    return reinterpret_cast<PFN_DrvStartDoc>(hooks_[INDEX_DrvStartDoc])(&pdev_.surface, const_cast<LPWSTR>(name),
                                                                         job);
  }
  BOOL EndDoc() { return reinterpret_cast<PFN_DrvEndDoc>(hooks_[INDEX_DrvEndDoc])(&pdev_.surface, 0); }
  BOOL SendPage() { return reinterpret_cast<PFN_DrvSendPage>(hooks_[INDEX_DrvSendPage])(&pdev_.surface); }
  ULONG Escape(ULONG esc, ULONG cj, PVOID in) {
    return reinterpret_cast<PFN_DrvEscape>(hooks_[INDEX_DrvEscape])(&pdev_.surface, esc, cj, in, 0, nullptr);
  }
  void CoreWrites(const std::string &ps) {
    DWORD written = 0;
    ASSERT_EQ(plugin_->WritePrinter(&pdev_.devobj, const_cast<char *>(ps.data()), DWORD(ps.size()), &written), S_OK);
    EXPECT_EQ(written, ps.size());
  }
  HRESULT Command(DWORD index) {
    DWORD result = 0;
    return plugin_->Command(&pdev_.devobj, index, nullptr, 0, &result);
  }
  OemPdev *Block() { return static_cast<OemPdev *>(pdev_.devobj.pdevOEM); }

  pstest::StandInCore core_;
  IPrintOemPS2 *plugin_ = nullptr;
  std::map<ULONG, PFN> hooks_;
  pstest::CorePdev pdev_;
};

}  // namespace pstest
