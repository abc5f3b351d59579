/*
 * Checks what the sample server's registration exports write to the classes root and what they
 * remove again. The first test makes no registration call of its own and reads what the fixture
 * has set up; the other two unregister first and look at what remains. Expected texts repeat the
 * ids and names from the sample server's sources, so a change there has to be made here too.
 */
#include "platform/com/registration.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/classes_root.h"
#include "platform/text.h"
#include "tests/platform/com/sample_server_fixture.h"

namespace torven::com::sample {
namespace {

using platform::registry::Access;

// Reads a named value of a key, or its default value when the name is empty. A missing key and a
// missing value give different marker texts, so a row can expect a key that exists without a
// value, and a failure shows which of the two was absent.
std::u16string DefaultOf(std::u16string_view path, std::u16string_view value = u"") {
  auto key = OpenClassesRoot(path, Access::kRead);
  if (!key) return u"<missing>";
  auto text = key->GetString(value);
  return text ? *text : u"<no value>";
}

using RegistrationTest = SampleServerTest;

// Two rows expect no value: Programmable is a key whose presence is all that counts, and the class
// ending in 04 is listed by the server with a null AppID. That second row alone would not tell a
// registered class from one with an empty key.
TEST_F(RegistrationTest, WritesTheClassProgIdsAppIdLibraryAndInterfaces) {
  const std::u16string clsid = u"CLSID\\{5A3F0C11-1D2E-4B7A-9C01-223344556602}";
  const struct {
    std::u16string path;
    std::u16string value;
    std::u16string expected;
  } rows[] = {
      {u"Torven.SampleCounter.1", u"", u"SampleCounter Class"},
      {u"Torven.SampleCounter.1\\CLSID", u"", u"{5A3F0C11-1D2E-4B7A-9C01-223344556602}"},
      {u"Torven.SampleCounter", u"", u"SampleCounter Class"},
      {u"Torven.SampleCounter\\CLSID", u"", u"{5A3F0C11-1D2E-4B7A-9C01-223344556602}"},
      {u"Torven.SampleCounter\\CurVer", u"", u"Torven.SampleCounter.1"},
      {clsid, u"", u"SampleCounter Class"},
      {clsid, u"AppID", u"{5A3F0C11-1D2E-4B7A-9C01-223344556605}"},
      {clsid + u"\\ProgID", u"", u"Torven.SampleCounter.1"},
      {clsid + u"\\VersionIndependentProgID", u"", u"Torven.SampleCounter"},
      {clsid + u"\\Programmable", u"", u"<no value>"},
      {clsid + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {clsid + u"\\TypeLib", u"", u"{5A3F0C11-1D2E-4B7A-9C01-223344556601}"},
      {u"CLSID\\{5A3F0C11-1D2E-4B7A-9C01-223344556604}", u"AppID", u"<no value>"},
      {u"AppID\\{5A3F0C11-1D2E-4B7A-9C01-223344556605}", u"", u"SampleServer"},
      {u"AppID\\SampleServer.dll", u"AppID", u"{5A3F0C11-1D2E-4B7A-9C01-223344556605}"},
      {u"TypeLib\\{5A3F0C11-1D2E-4B7A-9C01-223344556601}\\1.0", u"", u"Sample 1.0 Type Library"},
      {u"Interface\\{5A3F0C11-1D2E-4B7A-9C01-223344556610}", u"", u"ISampleCounter"},
      {u"Interface\\{5A3F0C11-1D2E-4B7A-9C01-223344556610}\\TypeLib", u"Version", u"1.0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::text::Utf16ToUtf8Lossy(row.path + u" " + row.value));
    EXPECT_EQ(DefaultOf(row.path, row.value), row.expected);
  }
  // The adjacent literals join into one, and the empty u"" gives the server path its char16_t
  // type.
  EXPECT_EQ(DefaultOf(clsid + u"\\InprocServer32"), u"" TORVEN_SAMPLE_SERVER);
  EXPECT_EQ(DefaultOf(u"TypeLib\\{5A3F0C11-1D2E-4B7A-9C01-223344556601}\\1.0\\0\\win64"), u"" TORVEN_SAMPLE_SERVER);
}

TEST_F(RegistrationTest, UnregistrationLeavesNothingBehind) {
  ASSERT_EQ(RunExport("DllUnregisterServer"), S_OK);
  auto root = OpenClassesRoot(u"", Access::kRead);
  ASSERT_TRUE(root);
  for (const char16_t* folder : {u"CLSID", u"AppID", u"TypeLib", u"Interface"}) {
    auto key = platform::registry::Key::Open(*root, std::u16string_view(folder), Access::kRead);
    if (!key) continue;  // removing the folders too is fine
    auto info = key->QueryInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subkey_count, 0u) << platform::text::Utf16ToUtf8Lossy(folder);
  }
  auto info = root->QueryInfo();
  ASSERT_TRUE(info);
  // Counts which of the shared folders survived, so that the root may hold exactly those. With two
  // folders left the root must have 2 subkeys; a forgotten ProgID would make it 3.
  std::uint32_t folders = 0;
  for (const char16_t* folder : {u"CLSID", u"AppID", u"TypeLib", u"Interface"}) {
    folders += platform::registry::Key::Open(*root, std::u16string_view(folder), Access::kRead).ok() ? 1 : 0;
  }
  EXPECT_EQ(info->subkey_count, folders);  // no ProgID is left
  EXPECT_EQ(RunExport("DllUnregisterServer"), S_OK);  // and again is no error
}

TEST_F(RegistrationTest, WithoutTheMachineWriteRightNothingIsWritten) {
  // The keys go first because registering over existing ones would leave the subkey count
  // unchanged, and a forbidden write would go unnoticed. The right is withdrawn only after this
  // call.
  ASSERT_EQ(RunExport("DllUnregisterServer"), S_OK);
  auto root = OpenClassesRoot(u"", Access::kRead);
  const std::uint32_t before = root ? root->QueryInfo()->subkey_count : 0;
  platform::registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(RunExport("DllRegisterServer"), E_ACCESSDENIED);
  // Opened afresh, since the root may have been absent before; an absent root counts as 0 both
  // times.
  root = OpenClassesRoot(u"", Access::kRead);
  EXPECT_EQ(root ? root->QueryInfo()->subkey_count : 0, before);
}

}  // namespace
}  // namespace torven::com::sample
