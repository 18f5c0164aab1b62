// A document monitor installed in the host root as its installer leaves it:
// the program's file, and its key naming the program and the client
// library (a stand-in built with the tests). Needs an administrator.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "win/winbase.h"
#include "win/winreg.h"

namespace docmonitor {

inline void Install(const char *api = "zdmstub.dll") {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files\\DocMon", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  HANDLE f = CreateFileW(u"C:\\Program Files\\DocMon\\zdm.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmar\\Plexane\\Client\\DocMon", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            0);
  const char program[] = "C:\\Program Files\\DocMon\\zdm.exe";
  RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(program), sizeof program);
  RegSetValueExA(k, "ZdmApi", 0, REG_SZ, reinterpret_cast<const BYTE *>(api), DWORD(strlen(api) + 1));
  RegCloseKey(k);
}

}  // namespace docmonitor
