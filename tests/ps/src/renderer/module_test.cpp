// The deliverable as a loader finds it: its class object through the
// module's export, and nothing else exported.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/hosttest.h"
#include "win/objbase.h"
#include "win/prcomoem.h"
#include "win/windows.h"

namespace {

class ModuleTest : public hosttest::HostTest {};

TEST_F(ModuleTest, ClassObjectComesFromTheLoadedModule) {
  std::string path = std::string(ORVU_BUILD_BIN) + "/orvupsk.so";
  std::u16string wpath = u"\\\\?\\unix" + std::u16string(path.begin(), path.end());
  for (char16_t &c : wpath)
    if (c == u'/') c = u'\\';
  HMODULE m = LoadLibraryW(wpath.c_str());
  ASSERT_NE(m, nullptr) << GetLastError();
  void *p = nullptr;
  ASSERT_EQ(HostGetClassObject(m, CLSID_OEMRENDER, IID_IClassFactory, &p), S_OK);
  auto *factory = static_cast<IClassFactory *>(p);
  void *obj = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, &obj), S_OK);
  // The plug-in holds its own place in the module, so it stays usable after its factory is gone.
  factory->Release();
  auto *plugin = static_cast<IPrintOemPS2 *>(obj);
  char sig[4];
  DWORD needed = 0;
  ASSERT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, sig, 4, &needed), S_OK);
  EXPECT_EQ(std::string(sig, 4), "ZWNW");
  auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(m, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  // The live plug-in keeps the module in use. It must be released before FreeLibrary, since its
  // code lies in the module; only then does the answer turn to S_OK.
  EXPECT_EQ(canUnload(), S_FALSE);
  plugin->Release();
  EXPECT_EQ(canUnload(), S_OK);
  // An internal function must not be visible among the exports.
  EXPECT_EQ(GetProcAddress(m, "BindRendererPlatform"), nullptr);
  FreeLibrary(m);
}

}  // namespace
