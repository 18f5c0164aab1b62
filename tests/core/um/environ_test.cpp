// The settings environment over the sample model: conversion results, the
// printer-data block read and stored, the spool-side DLL registration.
#include "core/environ.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/cddd.h"
#include "core/nondev.h"
#include "core/prndata.h"
#include "core/upgrade.h"
#include "core/usrreg.h"
#include "tests/core/devmode_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// Tests share printer_, sample_, Defaults, Set and Num with the base fixture. Set and Num take a
// DEVMODE pointer and a printer-data pointer, and a call fills in the one that holds the setting
// and passes null for the other. Settings are named by numeric id.
class Environ : public devmodetest::ModelTest {
 protected:
  // The user is chosen after the base set-up, so each test begins as admin. A test that needs
  // another user switches by itself once its data is prepared.
  void SetUp() override {
    ModelTest::SetUp();
    HostSetUser(u"admin", TRUE);
  }
  // Asks for the value with no buffer, so a stored value answers ERROR_MORE_DATA and an empty one
  // ERROR_SUCCESS. Any other code, a missing value among them, counts as not there.
  bool hasValue(const char16_t *name) {
    DWORD type = 0, need = 0;
    DWORD rc = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, nullptr, 0, &need);
    return rc == ERROR_MORE_DATA || rc == ERROR_SUCCESS;
  }
  // Cut to VRD_DEVMODE_SIZE so that the vector can be compared whole with a conversion target of
  // that size. The printer-data half of the defaults is dropped.
  Bytes defaultsDm() {
    Bytes dm, pd;
    Defaults(&dm, &pd);
    dm.resize(VRD_DEVMODE_SIZE);
    return dm;
  }
};

TEST_F(Environ, GetUpgradedPrinterDataSizes) {
  struct Case {
    bool buffer;
    DWORD size;
    int result;
    DWORD sizeAfter;
  };
  // No buffer with size 0 is the size query: it succeeds and reports 4472. No buffer with any
  // other size, here 10, fails, and so does a buffer one byte short at 4471; both leave the size
  // as it was.
  const Case cases[] = {{false, 0, 1, 4472}, {false, 10, 0, 10}, {true, 4471, 0, 4471}, {true, 4472, 1, 4472}};
  for (const Case &c : cases) {
    // The buffer has its full length in every case; only the size passed in claims less, so a
    // short case cannot overrun it.
    Bytes buf(DDM_PRINTERDATA_SIZE);
    DWORD size = c.size;
    EXPECT_EQ(GetUpgradedPrinterData(printer_, c.buffer ? buf.data() : nullptr, &size), c.result) << c.size;
    EXPECT_EQ(size, c.sizeAfter);
  }
  EXPECT_EQ(GetUpgradedPrinterData(printer_, nullptr, nullptr), 0);
}

TEST_F(Environ, ConvertDevmodeResults) {
  Bytes cur = defaultsDm(), dst(VRD_DEVMODE_SIZE);
  // 3 differs from the default of 1, so this setting tells below whether the caller's values were
  // kept or replaced by defaults.
  Set(cur.data(), nullptr, 0x000C, 3);
  // 1000 is too small for the 1532 bytes needed. The call answers -1 and writes 1532 back, and the
  // later calls rely on that corrected size.
  DWORD size = 1000;
  EXPECT_EQ(CommonConvertDevmode(u"C550", cur.data(), dst.data(), &size, 1), -1);
  EXPECT_EQ(size, 1532u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(CommonConvertDevmode(u"C550", cur.data(), dst.data(), &size, 2), -2) << "no mode 2";
  // Clears the code left by the calls above, so that ERROR_INVALID_PARAMETER can only come from
  // the call with no size pointer.
  SetLastError(0);
  EXPECT_EQ(CommonConvertDevmode(u"C550", cur.data(), dst.data(), nullptr, 1), -2);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CommonConvertDevmode(u"nosuch", cur.data(), dst.data(), &size, 1), -2);
  EXPECT_EQ(CommonConvertDevmode(u"C550", nullptr, dst.data(), &size, 1), -2);

  // Result 2 means the input was already current: the output equals it byte for byte.
  EXPECT_EQ(CommonConvertDevmode(u"C550", cur.data(), dst.data(), &size, 1), 2);
  EXPECT_EQ(dst, cur);
  Bytes older = cur;
  // Lowering the two version fields makes the DEVMODE an older one of the same driver. Result 1
  // means upgraded: setting 0x000C keeps its 3, while 0x0101 rises from 0x5004 to 0x5010.
  Set(older.data(), nullptr, 0x0101, 0x5004);
  Set(older.data(), nullptr, 0x0102, 0x1003);
  EXPECT_EQ(CommonConvertDevmode(u"C550", older.data(), dst.data(), &size, 1), 1);
  EXPECT_EQ(Num(dst.data(), nullptr, 0x000C), 3);
  EXPECT_EQ(Num(dst.data(), nullptr, 0x0101), 0x5010);
  Bytes foreign = cur;
  // The twelve bytes are five UTF-16 letters and their terminator. With another name at offset 224
  // the DEVMODE counts as foreign, and result 3 means the output holds defaults, so 0x000C is back
  // at 1.
  memcpy(foreign.data() + 224, u"Other", 12);
  EXPECT_EQ(CommonConvertDevmode(u"C550", foreign.data(), dst.data(), &size, 1), 3);
  EXPECT_EQ(Num(dst.data(), nullptr, 0x000C), 1);

  Bytes def(VRD_DEVMODE_SIZE);
  // Mode 4 builds the defaults and needs no source, whereas mode 1 answered -2 to a null source
  // above.
  EXPECT_EQ(CommonConvertDevmode(u"C550", nullptr, def.data(), &size, 4), 3);
  EXPECT_TRUE(wNTc_IsDevmodeOurs(def.data()));
  // Decided by the checks of the private structure version, the sizes and the driver
  // version: every size the driver's own DEVMODEs have had is ours.
  struct Case {
    DdmID id;
    DWORD value;
    bool ours;
  } cases[] = {
      {0x0004, 220, true},  {0x0004, 228, true},   {0x0004, 1532, true},   {0x0004, 221, false},
      {0x0002, 0x400, false}, {0x0005, 1311, false}, {0x0102, 0x1003, false},
  };
  // Each case changes one field in a fresh copy of a DEVMODE known to be accepted, so a refusal
  // can only be due to that field. For id 0x0004, 228 is accepted and 221 is not.
  for (const Case &c : cases) {
    Bytes dm = def;
    Set(dm.data(), nullptr, c.id, c.value);
    EXPECT_EQ(wNTc_IsDevmodeOurs(dm.data()) == 1, c.ours) << std::hex << c.id << " " << c.value;
  }
}

TEST_F(Environ, OldDefaultDevmodeIsUpgradedForAnOrdinaryUser) {
  // A version-0x5004 default: the current stage copies five printer-data
  // settings, which needs only the right to use the printer.
  Bytes older = defaultsDm(), dst(VRD_DEVMODE_SIZE);
  Set(older.data(), nullptr, 0x0101, 0x5004);
  Set(older.data(), nullptr, 0x0102, 0x1003);
  Set(older.data(), nullptr, 0x000C, 4);
  // Rights are dropped only now, after the old DEVMODE has been prepared as admin, so just the
  // upgrade itself runs as the ordinary user.
  HostSetUser(u"tester", FALSE);
  // Success is 0 here, unlike the positive results of CommonConvertDevmode.
  EXPECT_EQ(UpgradeDefaultDevmode(older.data(), dst.data(), u"C550", sample_), 0);
  EXPECT_EQ(Num(dst.data(), nullptr, 0x000C), 4);
}

TEST_F(Environ, OnlyThePrintersDefaultWritesNDev) {
  // An old layout: version 0x4006, the private part long enough for every field.
  Bytes old(4940, 0);
  Bytes cur = defaultsDm();
  // The public part goes in first, because it carries its own dmDriverExtra at offset 70, which
  // must then be replaced by the length of this private part: 4940 - 220 = 4720.
  memcpy(old.data(), cur.data(), VRD_PUBLIC_SIZE);
  WORD extra = WORD(old.size() - 220), ver = 0x4006, drv = 0x1000;
  memcpy(old.data() + 70, &extra, 2);
  memcpy(old.data() + 220, &ver, 2);
  memcpy(old.data() + 222, &drv, 2);
  // The 64 bytes at offset 224 hold the name that marks a DEVMODE as this driver's; with another
  // one there it would be taken as foreign instead of old.
  memcpy(old.data() + 224, cur.data() + 224, 64);
  Bytes dst(VRD_DEVMODE_SIZE);
  // The FALSE call has to come first: the TRUE call leaves N_DevSize in the printer data, and its
  // absence could no longer be checked.
  EXPECT_EQ(UpgradeDefaultDevmodeEx(old.data(), dst.data(), u"C550", sample_, FALSE), 0);
  EXPECT_FALSE(hasValue(u"N_DevSize")) << "an application's DEVMODE leaves the printer alone";
  EXPECT_EQ(UpgradeDefaultDevmodeEx(old.data(), dst.data(), u"C550", sample_, TRUE), 0);
  EXPECT_TRUE(hasValue(u"N_DevSize"));
}

TEST_F(Environ, PrinterDataReadAndStored) {
  Bytes dm, pd, out(DDM_PRINTERDATA_SIZE);
  Defaults(&dm, &pd);
  ASSERT_EQ(pd_GetPrinterData(printer_, out.data(), sample_), 1) << "nothing stored: the defaults";
  EXPECT_EQ(Num(nullptr, out.data(), 0x200B), 0x1004);

  // The user's own fields reach the printer-wide block only as defaults.
  Set(nullptr, pd.data(), 0x141A, 77);
  // Unlike 0x141A this is a printer-wide setting, so its 3 must survive in the stored block.
  Set(nullptr, pd.data(), 0x1405, 3);
  // Storing takes a handle with the right to administer the printer.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
  EXPECT_EQ(pd_SetPrinterData(printer_, pd.data(), TRUE), 0) << "a handle only to use the printer";
  ASSERT_EQ(pd_SetPrinterData(admin, pd.data(), TRUE), 1);
  EXPECT_EQ(Num(nullptr, pd.data(), 0x141A), 77) << "the caller keeps them";
  DWORD total = 0;
  LPBYTE stored = nullptr;
  // Reads the raw block. pd_GetPrinterData would lay the user's settings over it and show 77
  // again, hiding that the stored field is 0.
  ASSERT_TRUE(kvGetPrinterDataFromRegistry(printer_, &total, PRNREG_PRINTERDATA, &stored, FALSE, 0));
  EXPECT_EQ(Num(nullptr, stored, 0x141A), 0);
  EXPECT_EQ(Num(nullptr, stored, 0x1405), 3);
  GlobalFree(stored);
  EXPECT_EQ(pd_SetPrinterData(printer_, pd.data(), FALSE), 0) << "without the store flag";

  ASSERT_EQ(pd_GetPrinterData(printer_, out.data(), sample_), 1);
  EXPECT_EQ(Num(nullptr, out.data(), 0x1405), 3);
  EXPECT_EQ(Num(nullptr, out.data(), 0x141A), 77) << "the user's settings back in";

  // A stored block of a newer driver gives the defaults.
  Bytes newer = pd;
  Set(nullptr, newer.data(), 0x200B, 0x1005);
  // Stored by the raw call, so the block lands with version 0x1005, one above the 0x1004 that the
  // defaults carry.
  ASSERT_TRUE(kvSavePrinterDataToRegistry(admin, newer.data(), DDM_PRINTERDATA_SIZE, PRNREG_PRINTERDATA));
  ClosePrinter(admin);
  ASSERT_EQ(pd_GetPrinterData(printer_, out.data(), sample_), 1);
  EXPECT_EQ(Num(nullptr, out.data(), 0x200B), 0x1004);
  EXPECT_NE(Num(nullptr, out.data(), 0x1405), 3);
}

// The block is read at every document event: read again with nothing
// changed it is the same, and each change to what it is read from shows
// in the next read: the printer's block stored by another process, the
// user's own settings, another user's.
TEST_F(Environ, PrinterDataReadAgainSeesEveryChange) {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the model's files settled: its parse is kept
  PFINFO f = cddd_Open(printer_);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(cdddKeptSerial(f), 0u);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
  Bytes dm, pd, out(DDM_PRINTERDATA_SIZE);
  Defaults(&dm, &pd);
  // Refills the whole of out at each call, so a caller may also compare out afterwards. It uses
  // EXPECT because a fatal ASSERT cannot return from a function that yields a value.
  auto read = [&](DdmID id) {
    EXPECT_EQ(pd_GetPrinterData(printer_, out.data(), f), 1);
    return Num(nullptr, out.data(), id);
  };
  Set(nullptr, pd.data(), 0x1405, 3);
  ASSERT_EQ(pd_SetPrinterData(admin, pd.data(), TRUE), 1);
  EXPECT_EQ(read(0x1405), 3);
  const Bytes first = out;
  EXPECT_EQ(read(0x1405), 3);
  EXPECT_EQ(out, first) << "read again, nothing changed";

  Set(nullptr, pd.data(), 0x1405, 2);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child writes through the handle it inherited and leaves with _exit, which skips the test
  // program's exit handlers. Its exit code is the only news of success, and nothing it changed in
  // its own memory reaches the parent.
  if (pid == 0) _exit(kvSavePrinterDataToRegistry(admin, pd.data(), DDM_PRINTERDATA_SIZE, PRNREG_PRINTERDATA) ? 0 : 1);
  int status = -1;
  // Waiting here guarantees that the block is stored before the parent reads again.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read(0x1405), 2) << "stored by another process";

  BYTE usi[USI_SIZE];
  Set(nullptr, pd.data(), 0x141A, 77);
  // The user's part is first drawn from the printer data into usi and then saved for the current
  // user, so the 77 set above becomes admin's own value.
  ASSERT_TRUE(GetCurrentUserSettingInfo(printer_, pd.data(), usi));
  ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_, usi, USI_PART_ALL));
  EXPECT_EQ(read(0x141A), 77) << "the user's own settings";
  // The saved settings belong to one user: 77 vanishes for another and returns with admin, while
  // the printer-wide 2 stays throughout.
  HostSetUser(u"another", TRUE);
  EXPECT_NE(read(0x141A), 77) << "another user";
  HostSetUser(u"admin", TRUE);
  EXPECT_EQ(read(0x141A), 77);
  EXPECT_EQ(read(0x1405), 2);
  ClosePrinter(admin);
  cddd_Close(f);
}

TEST_F(Environ, SpoolSideDllRegistration) {
  EXPECT_EQ(CheckRegistryData(printer_, nullptr, 0, nullptr), 0) << "flag 8 clear";
  EXPECT_EQ(CheckRegistryData(nullptr, nullptr, 8, nullptr), 0);
  // The result is the flag of what is missing, not a success code: 8 was asked for and is absent,
  // so 8 comes back. After ValidateRegistryData has registered it the same call gives 0.
  EXPECT_EQ(CheckRegistryData(printer_, nullptr, 8, nullptr), 8) << "missing";
  // Called only to learn whether the model names such a DLL; the string belongs to the caller and
  // is released with free.
  LPWSTR dll = MakeUMDllName(printer_);
  if (!dll) GTEST_SKIP() << "the sample model names no spool-side DLL";
  free(dll);
  EXPECT_EQ(ValidateRegistryData(printer_, 8), 1);
  EXPECT_EQ(CheckRegistryData(printer_, nullptr, 8, nullptr), 0);
  EXPECT_EQ(ValidateRegistryData(nullptr, 0), 0);
}

}  // namespace

namespace {

TEST_F(Environ, OlderNonDeviceDataInNDevIsLaidOverTheDefaults) {
  Bytes dm, pd;
  Defaults(&dm, &pd);
  // "NDEV001", version 0x5000, 100 stored bytes.
  Bytes image(24 + 100, 0);
  const char16_t tag[] = u"NDEV001";
  // Copies the seven letters without a terminator; the zeros of the buffer supply it. The version
  // follows at 16, the size at 20 and the data at 24.
  memcpy(image.data(), tag, 14);
  DWORD version = 0x5000, size = 100;
  memcpy(image.data() + 16, &version, 4);
  memcpy(image.data() + 20, &size, 4);
  // The values wrap at a byte: index 95 gives 0xFF and index 96 gives 0.
  for (int i = 0; i < 100; ++i) image[24 + i] = BYTE(0xA0 + i);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"C550"), &admin, &all));
  ASSERT_TRUE(kvSaveChunkedPrinterData(admin, u"N_Dev", image.data(), DWORD(image.size()), nullptr));
  ClosePrinter(admin);
  // The 0xEE fill would show up in the comparison wherever the load left a byte unwritten.
  Bytes out(NONDEV_DATA_SIZE, 0xEE);
  ASSERT_TRUE(nonDev_LoadNonDevDat(printer_, nullptr, nullptr, out.data(), nullptr, nullptr));
  // The expected result is built in layers: the defaults, then the 100 stored bytes, then the
  // first two bytes as 0x5010 in little-endian order, because the loaded data carries the current
  // version and not the stored one.
  Bytes want(dm.begin() + VRD_NONDEV_OFFSET, dm.end());
  memcpy(want.data(), image.data() + 24, 100);
  want[0] = 0x10;
  want[1] = 0x50;
  EXPECT_EQ(out, want);
}

}  // namespace

namespace {

TEST_F(Environ, EnvironmentConvertsThePrintersDefault) {
  Bytes buffer(VRD_DEVMODE_SIZE);
  DWORD size = VRD_DEVMODE_SIZE;
  int converted = 0;
  // Without a stored default there is nothing to convert: the result is null and converted stays
  // 0.
  EXPECT_EQ(wNTc_MakeEnvironment(printer_, sample_, buffer.data(), &size, &converted), nullptr) << "no default yet";
  EXPECT_EQ(converted, 0);

  // The spooler keeps the printer's default DEVMODE beside the printer.
  Bytes older = defaultsDm();
  Set(older.data(), nullptr, 0x0101, 0x5004);
  Set(older.data(), nullptr, 0x0102, 0x1003);
  Set(older.data(), nullptr, 0x000C, 6);
  HKEY k = nullptr;
  // The test writes the default straight into the printer's registry key, in an older version, so
  // the next call has something to upgrade.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\C550", 0,
                          KEY_ALL_ACCESS, &k),
            0);
  ASSERT_EQ(RegSetValueExW(k, u"Default DevMode", 0, REG_BINARY, older.data(), DWORD(older.size())), 0);
  RegCloseKey(k);
  PRINTER_INFO_2W *info = wNTc_MakeEnvironment(printer_, sample_, buffer.data(), &size, &converted);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(converted, 1);
  // The returned info points into the caller's buffer, so the buffer must outlive it. Freeing info
  // releases only the info block.
  EXPECT_EQ(static_cast<void *>(info->pDevMode), buffer.data());
  EXPECT_EQ(Num(buffer.data(), nullptr, 0x0101), 0x5010);
  EXPECT_EQ(Num(buffer.data(), nullptr, 0x000C), 6);
  GlobalFree(info);
}

}  // namespace
