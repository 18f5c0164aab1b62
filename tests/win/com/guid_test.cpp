#include <gtest/gtest.h>

#include <string>

#include "win/objbase.h"
#include "win/prcomoem.h"

namespace {

// A core driver asks with the platform's published IDs: any other value
// gets E_NOINTERFACE and nothing of the plug-in runs.
TEST(Guid, PostScriptPluginInterfacesHaveThePublishedIds) {
  const struct {
    const GUID *id;
    std::u16string text;
  } cases[] = {
      {&IID_IPrintOemPS, u"{688342B5-8E1A-11D1-881F-00C04FB961EC}"},
      {&IID_IPrintOemPS2, u"{BECF7F34-51B3-46C9-8A1C-18679BD21F36}"},
      {&IID_IPrintCorePS2, u"{CDBB0B0B-A917-40D7-9FBF-483B3BE7EF22}"},
      {&CLSID_OEMRENDER, u"{6D6ABF26-9F38-11D1-882A-00C04FB961EC}"},
      {&IID_IUnknown, u"{00000000-0000-0000-C000-000000000046}"},
      {&IID_IClassFactory, u"{00000001-0000-0000-C000-000000000046}"},
  };
  for (const auto &c : cases) {
    WCHAR text[40] = {};
    ASSERT_EQ(StringFromGUID2(*c.id, text, 40), 39);
    EXPECT_EQ(std::u16string(text), c.text);
  }
}

}  // namespace
