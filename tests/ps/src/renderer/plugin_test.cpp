#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pluginfixture.h"

using namespace kvps;
using pstest::Engine;
using pstest::PluginTest;
using pstest::RecordNames;

namespace {

TEST_F(PluginTest, HeldOutputGoesOutAtTheFirstPageBehindTheRecords) {
  ASSERT_TRUE(StartDoc());
  EXPECT_EQ(Engine().coreCalls, std::vector<std::string>{"StartDoc"});
  ASSERT_EQ(Command(PSINJECT_BEGINSTREAM), S_OK);
  CoreWrites("%!PS-Adobe-3.0\n");
  // The output is held while no page has been sent, so neither the PostScript nor the records of
  // the two earlier events have reached the spooler.
  EXPECT_EQ(Engine().spooled, "");
  ASSERT_TRUE(SendPage());
  std::string rest;
  // RecordNames lists the records as owner/name and puts the bytes that belong to no record into
  // rest. Four records stem from the start of the document and two from the begin of the stream.
  EXPECT_EQ(RecordNames(Engine().spooled, &rest),
            (std::vector<std::string>{"__Serialize__/__PublicDM__", "__Serialize__/__JobInfo__",
                                      "JclHandler/__Serialize__", "__Serialize__/__StartDoc__",
                                      "__Serialize__/__PublicDM__", "__Serialize__/__BeginStream__"}));
  EXPECT_EQ(rest, "%!PS-Adobe-3.0\n");
  // Passing from now on.
  CoreWrites("showpage\n");
  EXPECT_EQ(Engine().spooled.substr(Engine().spooled.size() - 9), "showpage\n");
  EXPECT_EQ(Command(PSINJECT_ENDSTREAM), S_OK);
  EXPECT_TRUE(EndDoc());
  EXPECT_TRUE(Block()->doc->ended);
  EXPECT_EQ(Engine().coreCalls, (std::vector<std::string>{"StartDoc", "SendPage", "EndDoc"}));
  EXPECT_EQ(Block()->doc->table.Get32(kJobId), 7u);
}

TEST_F(PluginTest, WithHoldingDisabledRecordsComeAtStartAndBeginOfStream) {
  // Has to be set before StartDoc, where it makes the document start in passing mode. Records then
  // go out with the event that makes them: four at the start, two at the begin of the stream.
  pstest::SetPrinterDword(u"OEMDisablePSFeatures", 1);
  ASSERT_TRUE(StartDoc());
  EXPECT_EQ(RecordNames(Engine().spooled),
            (std::vector<std::string>{"__Serialize__/__PublicDM__", "__Serialize__/__JobInfo__",
                                      "JclHandler/__Serialize__", "__Serialize__/__StartDoc__"}));
  // Emptied between steps, so that each check sees the output of one step alone.
  Engine().spooled.clear();
  CoreWrites("%!PS\n");
  EXPECT_EQ(Engine().spooled, "%!PS\n");
  Engine().spooled.clear();
  ASSERT_EQ(Command(PSINJECT_BEGINSTREAM), S_OK);
  std::string rest;
  EXPECT_EQ(RecordNames(Engine().spooled, &rest),
            (std::vector<std::string>{"__Serialize__/__PublicDM__", "__Serialize__/__BeginStream__"}));
  EXPECT_EQ(rest, "");
  // The next document on the PDEV makes new Functions and passes again.
  EXPECT_TRUE(EndDoc());
  Engine().spooled.clear();
  ASSERT_TRUE(StartDoc(u"Second", 8));
  EXPECT_EQ(RecordNames(Engine().spooled).size(), 4u);
  EXPECT_TRUE(Block()->doc->passThrough);
}

TEST_F(PluginTest, DocumentWithoutPagesSpoolsNothingAndIsFreedWithThePdev) {
  ASSERT_TRUE(StartDoc());
  CoreWrites(std::string(1000, 'x'));
  EXPECT_TRUE(EndDoc());
  // Counts calls, not bytes: without a page the 1000 held bytes never lead to a write, not even an
  // empty one.
  EXPECT_EQ(Engine().writes, 0);
}

TEST_F(PluginTest, NextDocumentOnThePdevDoesNotSendWhatAPagelessOneHeld) {
  ASSERT_TRUE(StartDoc(u"Empty", 7));
  CoreWrites("%!PS first\n");
  EXPECT_TRUE(EndDoc());
  ASSERT_TRUE(StartDoc(u"Second", 8));
  ASSERT_EQ(Command(PSINJECT_BEGINSTREAM), S_OK);
  // If the first document's held bytes survived its end, "%!PS first" would come out ahead of this
  // text at the page below.
  CoreWrites("%!PS second\n");
  ASSERT_TRUE(SendPage());
  std::string rest;
  RecordNames(Engine().spooled, &rest);
  EXPECT_EQ(rest, "%!PS second\n");
}

TEST_F(PluginTest, PagesPerSheetOfTheCoreDriverIsJobItemSeven) {
  // Set before StartDoc, which reads the option and stores its text "4" as a 16-bit number in the
  // job table.
  core_.options["%PagePerSheet"] = "4";
  ASSERT_TRUE(StartDoc());
  EXPECT_EQ(Block()->doc->table.Get16(kPagesPerSide), 4u);
}

TEST_F(PluginTest, RefusedPassThroughWriteIsAFailureWhateverItsErrorCode) {
  pstest::SetPrinterDword(u"OEMDisablePSFeatures", 1);
  ASSERT_TRUE(StartDoc());
  Engine().failWrites = true;
  const struct {
    DWORD error;
    // HRESULT_FROM_WIN32(0) is S_OK, so a refused write without an error code would look like a
    // success; it has to become E_FAIL. A real code is passed on in its HRESULT form.
    HRESULT want;
  } cases[] = {{0, E_FAIL}, {ERROR_NOT_ENOUGH_MEMORY, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)}};
  for (const auto &c : cases) {
    Engine().failError = c.error;
    // Starts at 5, the full length, so the 0 checked below must come from the plug-in.
    DWORD written = 5;
    EXPECT_EQ(plugin_->WritePrinter(&pdev_.devobj, const_cast<char *>("%!PS\n"), 5, &written), c.want) << c.error;
    EXPECT_EQ(written, 0u);
  }
  // Engine() is shared by the tests, so the refusal is lifted before this one ends.
  Engine().failWrites = false;
}

TEST_F(PluginTest, HeldBufferGrowsAsNeededAndFlushesPastItsLimit) {
  ASSERT_TRUE(StartDoc());
  CoreWrites(std::string(0x30000, 'a'));  // three times the first capacity
  EXPECT_GE(Block()->doc->held.Capacity(), 0x40000u);
  EXPECT_EQ(Engine().spooled, "");
  // Together with the 0x30000 bytes already held this exceeds the limit, and the buffer is flushed
  // without any page. All six records still come first, though no begin-of-stream command was
  // given, and both pieces follow them complete.
  CoreWrites(std::string(kHeldFlushAt, 'b'));
  EXPECT_TRUE(Block()->doc->passThrough);
  std::string rest;
  EXPECT_EQ(RecordNames(Engine().spooled, &rest).size(), 6u);
  EXPECT_EQ(rest.size(), 0x30000u + kHeldFlushAt);
}

TEST_F(PluginTest, CommandNeedsADocumentAndTheSecondInterface) {
  // The fixture's PDEV exists, but its container is made at StartDoc.
  EXPECT_EQ(Command(PSINJECT_BEGINSETUP), E_FAIL);  // no container yet
  DWORD r;
  EXPECT_EQ(plugin_->Command(nullptr, 1, nullptr, 0, &r), E_INVALIDARG);
  EXPECT_EQ(plugin_->Command(&pdev_.devobj, 1, nullptr, 0, nullptr), E_INVALIDARG);

  // A plug-in the core driver only asked for IPrintOemPS injects nothing.
  void *f = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &f), S_OK);
  void *p = nullptr;
  ASSERT_EQ(static_cast<IClassFactory *>(f)->CreateInstance(nullptr, IID_IPrintOemPS, &p), S_OK);
  static_cast<IClassFactory *>(f)->Release();
  auto *old = static_cast<IPrintOemPS2 *>(p);
  // The same kind of call failed above for want of a container. Here it succeeds, since a plug-in
  // asked for under the older interface answers before it needs one.
  EXPECT_EQ(old->Command(&pdev_.devobj, PSINJECT_BEGINSETUP, nullptr, 0, &r), S_OK);
  old->Release();
}

TEST_F(PluginTest, PrivateEscapeIsAnsweredHereAndEverythingElseByTheCore) {
  ASSERT_TRUE(StartDoc());
  // Escape 8 carries the number of the escape it asks about. The plug-in answers 1 for its own
  // number, leaves others to the core, whose stub returns 77, and answers 0 itself when the input
  // is null.
  DWORD q = kEscKVPV;
  EXPECT_EQ(Escape(8, 4, &q), 1u);
  q = 0x1234;
  EXPECT_EQ(Escape(8, 4, &q), 77u);
  EXPECT_EQ(Escape(8, 4, nullptr), 0u);
  EXPECT_EQ(Escape(4100, 0, nullptr), 77u);

  JobInfoTable t;
  t.SetText(kSecureUserName, u"bob");
  // The input is a four-byte tag followed by a serialised job table.
  std::vector<BYTE> in(4 + t.SerializedSize());
  DWORD tag = kEscKVPS;
  std::memcpy(in.data(), &tag, 4);
  t.Serialize(in.data() + 4, in.size() - 4);
  // Short or foreign inputs change nothing and are still answered.
  EXPECT_EQ(Escape(kEscKVPV, 2, in.data()), 1u);
  // One byte short, the table is refused whole: the user name stays empty, yet the escape still
  // answers 1.
  EXPECT_EQ(Escape(kEscKVPV, DWORD(in.size() - 1), in.data()), 1u);
  EXPECT_STREQ(Block()->doc->table.GetText(kSecureUserName), "");
  EXPECT_EQ(Escape(kEscKVPV, DWORD(in.size()), in.data()), 1u);
  EXPECT_STREQ(Block()->doc->table.GetText(kSecureUserName), "bob");
  EXPECT_EQ(Engine().coreCalls.size(), 3u);  // StartDoc and two escapes
}

TEST_F(PluginTest, KeywordsAreTranslatedForAPpdOfAnotherPrefix) {
  const struct {
    std::u16string ppd;
    std::string asked;
  } cases[] = {
      {u"C:\\drivers\\xyc600.ppd", "XYHardDisk"},
      {u"C:\\drivers\\KVC600.PPD", "KVHardDisk"},
  };
  // The prefix comes from the PPD's file name: xyc600.ppd makes the core get XYHardDisk for
  // KVHardDisk, while KVC600.PPD leaves the keyword as it is. The caller sees KVHardDisk in both
  // cases.
  for (const auto &c : cases) {
    Engine().ppdPath = c.ppd;
    core_.options[c.asked] = "True";
    ASSERT_TRUE(StartDoc());
    void *face = nullptr;
    RenderingSystem *rs = nullptr;
    ASSERT_EQ(plugin_->QueryInterface(IID_RenderingSystem, &face), S_OK);
    rs = static_cast<RenderingSystem *>(face);
    IUnknown *drv = nullptr;
    ASSERT_EQ(rs->GetDriverInterface(&drv), S_OK);
    void *cp = nullptr;
    ASSERT_EQ(drv->QueryInterface(IID_IPrintCorePS2, &cp), S_OK);
    auto *proxy = static_cast<IPrintCorePS2 *>(cp);
    char answer[64] = {};
    DWORD needed = 0;
    // StartDoc may already have asked the core for options, so the list is emptied to leave this
    // one request.
    core_.lastRequest.clear();
    // The 12 bytes are ten letters, the keyword's NUL and a second NUL that ends the list.
    ASSERT_EQ(proxy->GetOptions(&pdev_.devobj, 0, "KVHardDisk\0", 12, answer, sizeof answer, &needed), S_OK);
    EXPECT_EQ(core_.lastRequest, std::vector<std::string>{c.asked});
    EXPECT_STREQ(answer, "KVHardDisk");
    proxy->Release();
    drv->Release();
    rs->Release();
    EXPECT_TRUE(EndDoc());
    plugin_->DisableDriver();  // the next document makes a new wrapper
    plugin_->PublishDriverInterface(&core_);
  }
}

TEST_F(PluginTest, InfoAndDevmodeModes) {
  BYTE buf[4];
  DWORD needed = 0;
  EXPECT_EQ(plugin_->GetInfo(OEMGI_GETSIGNATURE, buf, 4, nullptr), E_INVALIDARG);
  // A buffer that is too small fails but still reports the four bytes needed.
  EXPECT_EQ(plugin_->GetInfo(OEMGI_GETSIGNATURE, buf, 3, &needed), E_FAIL);
  EXPECT_EQ(needed, 4u);
  ASSERT_EQ(plugin_->GetInfo(OEMGI_GETSIGNATURE, buf, 4, &needed), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 4), "ZWNW");
  ASSERT_EQ(plugin_->GetInfo(OEMGI_GETVERSION, buf, 4, &needed), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 4), "0040");
  EXPECT_EQ(plugin_->GetInfo(9, buf, 4, &needed), E_NOTIMPL);

  OEMDMPARAM p = {};
  EXPECT_EQ(plugin_->DevMode(OEMDM_SIZE, nullptr), E_INVALIDARG);
  // Asking for the size works while the buffer pointers are still null; the later modes need them
  // set.
  ASSERT_EQ(plugin_->DevMode(OEMDM_SIZE, &p), S_OK);
  EXPECT_EQ(p.cbBufSize, 200u);
  BYTE out[200], in[200];
  DEVMODEW pub = {};
  p.pOEMDMOut = out;
  p.pOEMDMIn = in;
  p.pPublicDMOut = &pub;
  ASSERT_EQ(plugin_->DevMode(OEMDM_DEFAULT, &p), S_OK);
  PsDevmodeDefaults(in);
  // The size 6 counts the NUL of "Proof". Merging this job type switches on collation in the
  // public DEVMODE, which started as zeros.
  ASSERT_TRUE(SetOption(in, "$JobType", "Proof", 6));
  ASSERT_EQ(plugin_->DevMode(OEMDM_MERGE, &p), S_OK);
  EXPECT_EQ(pub.dmCollate, 1);
  EXPECT_EQ(plugin_->DevMode(77, &p), E_FAIL);
}

TEST_F(PluginTest, FactoryAndModuleCounts) {
  void *p = nullptr;
  GUID other = CLSID_OEMRENDER;
  // One flipped bit is enough to make it a class the module does not offer.
  other.Data1 ^= 1;
  EXPECT_EQ(DllGetClassObject(other, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &p), S_OK);
  auto *f = static_cast<IClassFactory *>(p);
  void *obj = nullptr;
  // The factory merely serves as some non-null outer object; aggregation is refused.
  EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown *>(f), IID_IPrintOemPS2, &obj), CLASS_E_NOAGGREGATION);
  // The lock belongs to the module, not to this factory: it outlives the Release, and a second
  // factory can undo it. Left in place, it would keep DllCanUnloadNow at S_FALSE.
  f->LockServer(TRUE);
  f->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &p), S_OK);
  static_cast<IClassFactory *>(p)->LockServer(FALSE);
  static_cast<IClassFactory *>(p)->Release();
}

}  // namespace

namespace {

TEST_F(PluginTest, ResetMovesTheDocumentAndItsFunctionsToTheNewPdev) {
  ASSERT_TRUE(StartDoc());
  OemPdev *old = Block();
  FunctionContainer *c = old->container;
  DocumentInfo *doc = old->doc;
  pstest::CorePdev fresh;
  Enable(&fresh);
  // Moves the two pointers instead of copying them. The old block is left with nulls, so the
  // container and the document have a single owner when both PDEVs are disabled.
  ASSERT_EQ(plugin_->ResetPDEV(&pdev_.devobj, &fresh.devobj), S_OK);
  auto *now = static_cast<OemPdev *>(fresh.devobj.pdevOEM);
  EXPECT_EQ(now->container, c);
  EXPECT_EQ(now->doc, doc);
  EXPECT_EQ(old->container, nullptr);
  EXPECT_EQ(old->doc, nullptr);
  DWORD r = 0;
  EXPECT_EQ(plugin_->Command(&fresh.devobj, PSINJECT_BEGINSETUP, nullptr, 0, &r), S_OK);
  EXPECT_EQ(Command(PSINJECT_BEGINSETUP), E_FAIL);  // the old block has no Functions left
  EXPECT_EQ(plugin_->ResetPDEV(nullptr, &fresh.devobj), E_INVALIDARG);
  // This PDEV was enabled here and lives on the stack, so it must be disabled before the test
  // returns.
  plugin_->DisablePDEV(&fresh.devobj);
}

}  // namespace
