/*
 * Checks the property record format, the function container, the start-of-document records, the
 * feature keyword lookup and the conditions of DocumentMonitor. The tests add Functions to a
 * container, initialise it with a FakeRs and dispatch events. Records then land in the FakeRs's
 * direct strings, while Probe logs which Functions ran and in what order. Printer data is one
 * static map, so the fixture empties it before each test and a test fills in what it needs before
 * the dispatch or lookup that reads it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins.h"
#include "fakers.h"
#include "memblock.h"
#include "tests/support/pstestutil.h"

using namespace kvps;
using pstest::FakeRs;

namespace {

// Records each call in one shared log, answers as told.
class Probe : public RenderingFunction {
 public:
  // The log is borrowed and can be shared by several Probes, which is how a test sees the order
  // between them. The answer applies to calls that go through Note; GetName and SerializeState
  // succeed regardless and leave no entry.
  Probe(std::string name, std::vector<std::string> *log, HRESULT answer = S_OK)
      : name_(std::move(name)), log_(log), answer_(answer) {}
  HRESULT GetName(const char **n) override {
    *n = name_.c_str();
    return S_OK;
  }
  HRESULT SerializeState() override { return S_OK; }
  HRESULT OnBeginStream() override { return Note("begin"); }
  HRESULT Command(DWORD index) override { return Note("cmd" + std::to_string(index)); }
  HRESULT ReceiveProperty(const char *name, const BYTE *, DWORD) override { return Note(std::string("prop:") + name); }

 private:
  HRESULT Note(const std::string &what) {
    log_->push_back(name_ + "." + what);
    return answer_;
  }
  std::string name_;
  std::vector<std::string> *log_;
  HRESULT answer_;
};

class TestContainer : public FunctionContainer {};

// The list and its length are two separate printer values, and the lookup needs both: with
// FeatureKeywordSize erased, options are no longer found.
void FeatureList(const std::vector<std::pair<std::string, std::string>> &pairs) {
  std::vector<BYTE> list = pstest::FeatureKeywordList(pairs);
  pstest::PrinterData()[u"FeatureKeyword"] = list;
  pstest::SetDword(u"FeatureKeywordSize", DWORD(list.size()));
}

class FunctionTest : public ::testing::Test {
 protected:
  void SetUp() override { pstest::PrinterData().clear(); }
};

TEST_F(FunctionTest, PropertyRecordsRoundTripThroughTheLineFormat) {
  FakeRs rs;
  PropertyHandler ph;
  ASSERT_EQ(ph.Initialize(&rs), S_OK);
  for (size_t n : {size_t(1), size_t(2), size_t(300)}) {
    std::vector<BYTE> data(n);
    // Gives 1, 38, 75 and so on, wrapping at 256 (i = 7 gives 260, stored as 4). As 37 is odd, no
    // value repeats within 256 bytes, so shifted or swapped bytes would show.
    for (size_t i = 0; i < n; ++i) data[i] = BYTE(i * 37 + 1);
    rs.direct.clear();
    ASSERT_EQ(ph.WriteProperty("JclHandler", "__Serialize__", kPropertyBinary, DWORD(n), data.data()), S_OK);
    ASSERT_EQ(rs.direct.size(), 1u);
    const std::string &line = rs.direct[0];
    ASSERT_TRUE(PropertyHandler::IsProperty(line.data(), line.size()));
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    PropertyRecord r;
    ASSERT_EQ(PropertyHandler::ReadProperty(line.data(), line.size(), &r), S_OK) << n;
    EXPECT_STREQ(r.owner, "JclHandler");
    EXPECT_STREQ(r.name, "__Serialize__");
    ASSERT_EQ(r.size, n);
    EXPECT_EQ(std::vector<BYTE>(r.data, r.data + n), data);
    // A record that was read successfully owns a block which the caller must free with
    // MemBlockFree.
    MemBlockFree(r.data);
  }
  rs.direct.clear();
  BYTE two[2] = {1, 0};
  ph.WriteProperty("JclHandler", "__Serialize__", kPropertyBinary, 2, two);
  // Bytes go out in memory order, two upper-case hex digits each: {1, 0} becomes 0100.
  EXPECT_EQ(rs.direct[0], "%KVPS PROPERTY owner=JclHandler name=__Serialize__ type=BINARY size=2 data=0100\r\n");
  EXPECT_EQ(ph.WriteProperty("a", "b", 2, 2, two), E_NOTIMPL);
}

TEST_F(FunctionTest, EmptyRecordIsWrittenButRefusedOnReading) {
  FakeRs rs;
  PropertyHandler ph;
  ASSERT_EQ(ph.Initialize(&rs), S_OK);
  BYTE none = 0;
  // Writing zero bytes succeeds and leaves nothing behind "data=". Reading such a line back gives
  // E_OUTOFMEMORY, not the E_FAIL of a malformed record.
  ASSERT_EQ(ph.WriteProperty("o", "n", kPropertyBinary, 0, &none), S_OK);
  const std::string &line = rs.direct.at(0);
  EXPECT_EQ(line.substr(line.size() - 7), "data=\r\n");
  PropertyRecord r;
  EXPECT_EQ(PropertyHandler::ReadProperty(line.data(), line.size(), &r), E_OUTOFMEMORY);
}

TEST_F(FunctionTest, MalformedRecordsAreRefused) {
  const std::string longWord(81, 'x');
  const struct {
    const char *what;
    std::string text;
  } cases[] = {
      {"lower-case digits", "%KVPS PROPERTY owner=a name=b type=BINARY size=1 data=ab\r\n"},
      {"digits cut short", "%KVPS PROPERTY owner=a name=b type=BINARY size=3 data=0102"},
      {"size beyond 31 bits", "%KVPS PROPERTY owner=a name=b type=BINARY size=99999999999 data=00"},
      {"owner too long", "%KVPS PROPERTY owner=" + longWord + " name=b type=BINARY size=1 data=00"},
      {"no data field", "%KVPS PROPERTY owner=a name=b type=BINARY size=1 date=00"},
      {"no size", "%KVPS PROPERTY owner=a name=b type=BINARY size= data=00"},
      {"head cut", "%KVPS PROPERTY owner="},
      {"another prefix", "%KVPS PROPERTIES owner=a name=b type=BINARY size=1 data=00"},
  };
  for (const auto &c : cases) {
    PropertyRecord r;
    EXPECT_EQ(PropertyHandler::ReadProperty(c.text.data(), c.text.size(), &r), E_FAIL) << c.what;
    // A refused record leaves data null, so there is nothing to free after a failure.
    EXPECT_EQ(r.data, nullptr) << c.what;
  }
  // The length bounds the parse even where the text runs on.
  std::string ok = "%KVPS PROPERTY owner=a name=b type=BINARY size=2 data=0A0B";
  PropertyRecord r;
  // One character less leaves the digits 0A0, three where size=2 needs four. The closing B still
  // lies in memory, so success here would mean a read past the given length.
  EXPECT_EQ(PropertyHandler::ReadProperty(ok.data(), ok.size() - 1, &r), E_FAIL);
  ASSERT_EQ(PropertyHandler::ReadProperty(ok.data(), ok.size(), &r), S_OK);
  EXPECT_EQ(r.data[1], 0x0B);
  MemBlockFree(r.data);
}

TEST_F(FunctionTest, ContainerRunsSystemFunctionsFirstAndDropsThoseThatAnsweredOtherThanZero) {
  FakeRs rs;
  std::vector<std::string> log;
  auto *c = new TestContainer;
  // The first argument decides the order: 1 puts "system" ahead of "plain", although "plain" was
  // added earlier. The container takes over the Functions it accepts, so the test does not delete
  // them.
  c->AddFunction(0, new Probe("plain", &log));
  c->AddFunction(1, new Probe("system", &log));
  c->AddFunction(0, new Probe("quiet", &log, S_FALSE));
  EXPECT_EQ(c->AddFunction(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(c->Dispatch(RF_COMMAND, nullptr, nullptr), E_FAIL);  // not initialised
  ASSERT_EQ(c->Initialize(&rs), S_OK);
  // Initialising adds one reference in total, although three Functions were added.
  EXPECT_EQ(rs.refs, 2);
  DWORD index = 16;
  EXPECT_EQ(c->Dispatch(RF_COMMAND, &index, nullptr), S_OK);
  EXPECT_EQ(c->Dispatch(RF_COMMAND, &index, nullptr), S_OK);
  // The first round reaches all three; "quiet" answers S_FALSE there and is missing from the
  // second. Dropping it does not change the result of Dispatch, which is S_OK both times.
  EXPECT_EQ(log, (std::vector<std::string>{"system.cmd16", "plain.cmd16", "quiet.cmd16", "system.cmd16",
                                           "plain.cmd16"}));
  // An unknown event number is accepted and does nothing visible, whereas the reserved one is
  // refused.
  EXPECT_EQ(c->Dispatch(42, nullptr, nullptr), S_OK);
  EXPECT_EQ(c->Dispatch(RF_RESERVED, nullptr, nullptr), E_NOTIMPL);
  c->Release();
  // Releasing the container gives back its reference to the rendering system.
  EXPECT_EQ(rs.refs, 1);
}

TEST_F(FunctionTest, FailedFunctionFailsEveryLaterDispatchWithoutBeingCalled) {
  FakeRs rs;
  std::vector<std::string> log;
  auto *c = new TestContainer;
  c->AddFunction(0, new Probe("bad", &log, E_FAIL));
  ASSERT_EQ(c->Initialize(&rs), S_OK);
  EXPECT_EQ(c->Dispatch(RF_BEGINSTREAM, nullptr, nullptr), E_FAIL);
  // The failure outlasts its event: RF_BEGINSTREAM logs one call and fails, then RF_ENDDOC, a
  // different event, answers E_FAIL too and the log stays at one entry.
  EXPECT_EQ(c->Dispatch(RF_ENDDOC, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(log.size(), 1u);
  c->Release();
}

TEST_F(FunctionTest, SixtyFifthFunctionIsRefused) {
  std::vector<std::string> log;
  auto *c = new TestContainer;
  // Fills the container to its limit; adding needs no Initialize beforehand.
  for (int i = 0; i < FunctionContainer::kMaxFunctions; ++i) ASSERT_EQ(c->AddFunction(0, new Probe("p", &log)), S_OK);
  auto *extra = new Probe("extra", &log);
  EXPECT_EQ(c->AddFunction(0, extra), E_OUTOFMEMORY);
  // A refused Function stays with the caller, so it has to be deleted here.
  delete extra;
  c->Release();
}

TEST_F(FunctionTest, PropertiesGoToTheOwnerByExactName) {
  FakeRs rs;
  std::vector<std::string> log;
  auto *c = new TestContainer;
  // Two Functions share a name on purpose. The first answers S_FALSE, so the search goes on to the
  // second, whose S_OK becomes the result; that one dispatch accounts for both log entries.
  c->AddFunction(0, new Probe("Owner", &log, S_FALSE));
  c->AddFunction(0, new Probe("Owner", &log));
  BYTE b = 1;
  EXPECT_EQ(c->DispatchProperty("Owner", "x", 1, 1, &b), E_FAIL);  // not initialised
  ASSERT_EQ(c->Initialize(&rs), S_OK);
  EXPECT_EQ(c->DispatchProperty("Owner", "x", 1, 1, &b), S_OK);
  // The comparison is case-sensitive: "owner" matches nobody, which gives S_FALSE and no log
  // entry, not an error.
  EXPECT_EQ(c->DispatchProperty("owner", "x", 1, 1, &b), S_FALSE);
  EXPECT_EQ(c->DispatchProperty("Owner", "x", 1, 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(log, (std::vector<std::string>{"Owner.prop:x", "Owner.prop:x"}));
  c->Release();
}

TEST_F(FunctionTest, StartOfDocumentWritesTheJobSectionsOnTheRenderingSideOnly) {
  // These two settings end up in the first two bytes of the JclHandler record checked below:
  // CtrlDAfter in byte 0, the EPS format in byte 1.
  FeatureList({{"%OutputFormat", "EPS"}, {"%CtrlDAfter", "True"}});
  for (LONG kind : {LONG(kRsRendering), LONG(kRsSpool)}) {
    FakeRs rs(kind);
    auto *ph = new PropertyHandler;
    auto *jcl = new JclHandler;
    // Without this link FakeRs::WriteProperty fails. With it, a record passes from a Function
    // through the rendering system to the PropertyHandler, and from there to rs.direct.
    rs.props = ph;
    auto *c = new TestContainer;
    c->AddFunction(1, jcl);
    c->AddFunction(1, ph);
    ASSERT_EQ(c->Initialize(&rs), S_OK);
    StartDocPayload sd{u"Report", 7};
    EXPECT_EQ(c->Dispatch(RF_STARTDOC, &sd, nullptr), S_OK);
    if (kind == kRsSpool) {
      EXPECT_TRUE(rs.direct.empty());
      EXPECT_FALSE(jcl->noHeader());  // read only on the rendering side
    } else {
      ASSERT_EQ(rs.direct.size(), 4u);
      const char *names[] = {"__PublicDM__", "__JobInfo__", "__Serialize__", "__StartDoc__"};
      for (int i = 0; i < 4; ++i) {
        PropertyRecord r;
        ASSERT_EQ(PropertyHandler::ReadProperty(rs.direct[i].data(), rs.direct[i].size(), &r), S_OK);
        EXPECT_STREQ(r.name, names[i]);
        if (i == 0) {
          // The record holds the private bytes as well as the public DEVMODEW.
          EXPECT_EQ(r.size, sizeof(DEVMODEW) + 200);
        }
        if (i == 2) {
          EXPECT_STREQ(r.owner, "JclHandler");
          EXPECT_EQ(r.data[0], 1);  // Ctrl-D after
          EXPECT_EQ(r.data[1], 1);  // EPS: no header
        }
        if (i == 3) {
          // Seven characters are the six of "Report" and its NUL, so the terminator travels in the
          // record.
          EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(r.data), 7), std::u16string(u"Report\0", 7));
        }
        MemBlockFree(r.data);
      }
      // Removes the four start records, so that the count of two belongs to the begin-of-stream
      // event alone. The data 03000000 is the number 3 as four little-endian bytes.
      rs.direct.clear();
      EXPECT_EQ(c->Dispatch(RF_BEGINSTREAM, nullptr, nullptr), S_OK);
      ASSERT_EQ(rs.direct.size(), 2u);
      EXPECT_NE(rs.direct[1].find("name=__BeginStream__ type=BINARY size=4 data=03000000"), std::string::npos);
    }
    c->Release();
  }
}

TEST_F(FunctionTest, FeatureOptionsComeFromPrinterDataWithoutACoreDriver) {
  FeatureList({{"KVHardDisk", "True"}, {"%PagePerSheet", "4"}});
  FakeRs rs;
  auto *f = new DocumentMonitor;  // any Function will do
  // The qualified call runs the base class's Initialize instead of DocumentMonitor's, which would
  // test printer settings that are absent here. FakeRs offers no driver interface, so the options
  // have to come from the printer data.
  ASSERT_EQ(static_cast<RenderingFunction *>(f)->RenderingFunction::Initialize(&rs), S_OK);
  char opt[64];
  ASSERT_TRUE(f->GetFeatureOption("KVHardDisk", opt, sizeof opt));
  EXPECT_STREQ(opt, "True");
  long n = 0;
  ASSERT_TRUE(f->GetFeatureNumber("%PagePerSheet", &n));
  EXPECT_EQ(n, 4);
  EXPECT_FALSE(f->GetFeatureOption("Missing", opt, sizeof opt));
  EXPECT_FALSE(f->GetFeatureOption("KVHardDisk", opt, 4));  // "True" and its NUL need 5
  EXPECT_FALSE(f->GetFeatureOption(std::string(62, 'k').c_str(), opt, sizeof opt));
  pstest::PrinterData().erase(u"FeatureKeywordSize");
  EXPECT_FALSE(f->GetFeatureOption("KVHardDisk", opt, sizeof opt));
  delete f;
}

TEST_F(FunctionTest, FeatureKeywordListIsReadWithinItsBytes) {
  // A record is keyword, NUL, option, NUL, then further bytes up to a line feed; "xx" has to be
  // skipped to reach B. An empty keyword ends the list.
  const BYTE good[] = "A\0one\0xx\nB\0two\0\n\0";
  EXPECT_STREQ(FindFeatureKeyword(good, sizeof good, "B"), "two");
  EXPECT_EQ(FindFeatureKeyword(good, sizeof good, "C"), nullptr);
  // The arrays have no closing NUL of their own, so the size is all that stops the search: "on"
  // runs to the last byte and does not count as an option.
  const BYTE cut[] = {'A', 0, 'o', 'n'};  // option not ended
  EXPECT_EQ(FindFeatureKeyword(cut, sizeof cut, "A"), nullptr);
  const BYTE noEnd[] = {'A', 0, 'o', 0, 'x', 'x'};  // no line feed, no end record
  EXPECT_EQ(FindFeatureKeyword(noEnd, sizeof noEnd, "B"), nullptr);
}

TEST_F(FunctionTest, DocumentMonitorIsActiveOnlyWithHoldingDisabledCapabilityAndSetting) {
  const struct {
    DWORD disable, capability;
    bool use;
    HRESULT want;
  } cases[] = {
      {0, 2, true, S_FALSE},
      {1, 0, true, S_FALSE},
      {1, 2, false, S_FALSE},
      {1, 2, true, S_OK},
      {0x80000000, 2, true, S_OK},
  };
  // S_OK needs all three: a nonzero disable value (1 and 0x80000000 both do), capability 2 and the
  // option switched on. The first three cases each lack one of them and give S_FALSE, which is no
  // failure but leaves the Function inactive.
  for (const auto &c : cases) {
    pstest::PrinterData().clear();
    pstest::SetDword(u"OEMDisablePSFeatures", c.disable);
    pstest::SetDword(u"OEMSupportCapability", c.capability);
    FakeRs rs(kRsSpool);
    uint32_t on = c.use ? 1 : 0;
    ASSERT_TRUE(SetOption(rs.Private(), "$UseDocumentMonitor", &on, sizeof on));
    // Declared after rs, so it is destroyed first, while the rendering system still exists.
    DocumentMonitor dm;
    EXPECT_EQ(dm.Initialize(&rs), c.want) << c.disable << " " << c.capability << " " << c.use;
  }
}

}  // namespace
