// The deliverable as the spooler loads it: its entry points and its table.
#include <gtest/gtest.h>

#include "tests/support/hosttest.h"
#include "win/hostspool.h"
#include "win/windows.h"

namespace {

// It adds nothing to the host fixture; the name only groups the test.
class EntryTest : public hosttest::HostTest {};

TEST_F(EntryTest, LoadsAndFillsExactlyItsSlots) {
  HOST_MONITOR m;
  ASSERT_TRUE(HostMonitorLoad(u"ORVULM.DLL", u"ORVULM", &m)) << GetLastError();
  ASSERT_NE(m.table, nullptr);
  const MONITOR2 &t = *m.table;
  // On a 64-bit build this is the size member padded to 8 bytes plus nineteen pointers of 8 bytes.
  // The checks below go through all nineteen: eight filled, eleven null.
  EXPECT_EQ(t.cbSize, 160u);
  EXPECT_NE(t.pfnOpenPortEx, nullptr);
  EXPECT_NE(t.pfnStartDocPort, nullptr);
  EXPECT_NE(t.pfnWritePort, nullptr);
  EXPECT_NE(t.pfnReadPort, nullptr);
  EXPECT_NE(t.pfnEndDocPort, nullptr);
  EXPECT_NE(t.pfnClosePort, nullptr);
  EXPECT_NE(t.pfnGetPrinterDataFromPort, nullptr);
  EXPECT_NE(t.pfnShutdown, nullptr);
  EXPECT_EQ(t.pfnEnumPorts, nullptr);
  // Only the extended open is offered, because a language monitor needs the port monitor's table
  // that comes with that call.
  EXPECT_EQ(t.pfnOpenPort, nullptr);
  EXPECT_EQ(t.pfnAddPort, nullptr);
  EXPECT_EQ(t.pfnAddPortEx, nullptr);
  EXPECT_EQ(t.pfnConfigurePort, nullptr);
  EXPECT_EQ(t.pfnDeletePort, nullptr);
  EXPECT_EQ(t.pfnSetPortTimeOuts, nullptr);
  EXPECT_EQ(t.pfnXcvOpenPort, nullptr);
  EXPECT_EQ(t.pfnXcvDataPort, nullptr);
  EXPECT_EQ(t.pfnXcvClosePort, nullptr);
  EXPECT_EQ(t.pfnSendRecvBidiDataFromPort, nullptr);
  // Null handles are refused at every port entry.
  DWORD n = 5;
  BYTE b[4];
  // The last error is cleared so that the code read below must come from the refused write. In the
  // same way the count starts at 5, and its 0 shows that a refusal resets it.
  SetLastError(0);
  EXPECT_FALSE(t.pfnWritePort(nullptr, b, 4, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(t.pfnEndDocPort(nullptr));
  EXPECT_FALSE(t.pfnClosePort(nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // An unknown handle is not a port: closing it does nothing.
  int notAPort = 0;
  EXPECT_TRUE(t.pfnClosePort(&notAPort));

  auto init2 = reinterpret_cast<PFN_INITIALIZEPRINTMONITOR2>(GetProcAddress(m.module, "InitializePrintMonitor2"));
  ASSERT_NE(init2, nullptr);
  // The copy lacks only the registry functions, so nothing else can cause the refusal, and the
  // loaded monitor's own data stays intact for the unload.
  MONITORINIT bad = m.init;
  bad.pMonitorReg = nullptr;
  HANDLE h = nullptr;
  SetLastError(0);
  EXPECT_EQ(init2(&bad, &h), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetProcAddress(m.module, "LmStartDocPort"), nullptr);  // nothing else is exported
  HostMonitorUnload(&m);
}

}  // namespace
