/*
 * Checks the version and error objects and, at greatest length, the lookup that turns an error
 * number into text. That lookup draws on system messages, network libraries, a table put in force
 * by a ServerStrings object, and a shared text library found in the modules folder or through a
 * PATH value in the registry. The tests run on the ModalHub servers fixture because source names
 * come from registered ProgIDs, and some of them remove or move library files to see what the
 * lookup falls back to. The last test separates the calls that need ModalHub's registration from
 * those that do not.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/version_error/mhub_error.h"
#include "common/version_error/mhub_version.h"
#include "common/version_error/server_strings.h"
#include "platform/com/dispatch.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven::MHub {
namespace {

using com::ComPtr;
using modalhub::IMHubError;
using modalhub::IMHubVersion;

std::u16string TextOf(com::HRESULT (IMHubError::*getter)(com::BSTR*), IMHubError* error) {
  com::Bstr text;
  EXPECT_EQ((error->*getter)(text.Receive()), com::S_OK);
  return std::u16string(text.view());
}

using VersionErrorTest = testing::ModalHubServersTest;

TEST_F(VersionErrorTest, AVersionNamesTheRegisteredProgIdAndTheClassText) {
  ComPtr<IMHubVersion> version;
  ASSERT_EQ(Version::Create(modalhub::CLSID_MHubBaseModalityProvider, 1, 0, version.Receive()), com::S_OK);
  com::Bstr name, guid;
  // The 9s differ from both expected numbers; a minor version of 0 could otherwise pass without
  // having been written.
  com::ULONG major = 9, minor = 9;
  EXPECT_EQ(version->get_Name(name.Receive()), com::S_OK);
  EXPECT_EQ(version->get_GUID(guid.Receive()), com::S_OK);
  EXPECT_EQ(version->get_Major(&major), com::S_OK);
  EXPECT_EQ(version->get_Minor(&minor), com::S_OK);
  EXPECT_EQ(name.view(), u"ModalHub.BaseModalityProvider.1");
  EXPECT_EQ(guid.view(), u"{BD85EE3E-E819-4430-8C17-DB3AB49495FF}");
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);

  // An unregistered class leaves the name empty; the object is still made.
  ASSERT_EQ(Version::Create(modalhub::CLSID_MHubError, 2, 5, version.Receive()), com::S_OK);
  // The Bstr still held the ProgID from above, so the empty text proves that get_Name replaced it.
  EXPECT_EQ(version->get_Name(name.Receive()), com::S_OK);
  EXPECT_EQ(name.view(), u"");
  EXPECT_EQ(Version::Create(modalhub::CLSID_MHubError, 1, 0, nullptr), com::E_POINTER);
  EXPECT_EQ(version->get_Major(nullptr), com::E_POINTER);
}

TEST_F(VersionErrorTest, ErrorsKeepTheirNumberSourceAndDescription) {
  ComPtr<IMHubError> error;
  // Null texts are allowed at creation and read back as empty strings with S_OK.
  ASSERT_EQ(Error::Create(-5, nullptr, nullptr, error.Receive()), com::S_OK);
  com::LONG number = 0;
  EXPECT_EQ(error->get_Number(&number), com::S_OK);
  EXPECT_EQ(number, -5);
  EXPECT_EQ(TextOf(&IMHubError::get_Source, error.get()), u"");
  EXPECT_EQ(TextOf(&IMHubError::get_Description, error.get()), u"");

  // Here the source is not passed as text: it is the ProgID registered for the given class.
  ASSERT_EQ(Error::CreateForClass(7, modalhub::CLSID_MHubCredential, u"what went wrong", error.Receive()), com::S_OK);
  EXPECT_EQ(TextOf(&IMHubError::get_Source, error.get()), u"ModalHub.Credential.1");
  EXPECT_EQ(TextOf(&IMHubError::get_Description, error.get()), u"what went wrong");
  // A getter frees the string its out parameter holds (the leak check of the
  // sanitizer build would see it otherwise).
  com::BSTR reused = nullptr;
  EXPECT_EQ(error->get_Source(&reused), com::S_OK);
  EXPECT_EQ(error->get_Description(&reused), com::S_OK);
  EXPECT_EQ(com::BstrView(reused), u"what went wrong");
  // A bare BSTR has no owner object, so the last string received must be freed by hand.
  com::SysFreeString(reused);

  // The class supplies the source and the number supplies the description. The cast is needed
  // because 0x80004005 does not fit a signed LONG as written.
  ASSERT_EQ(Error::CreateFromNumber(modalhub::CLSID_TorvenModalityProvider, static_cast<com::LONG>(0x80004005),
                                    error.Receive()),
            com::S_OK);
  EXPECT_EQ(TextOf(&IMHubError::get_Source, error.get()), u"ModalHub.TorvenModalityProvider.1");
  EXPECT_EQ(TextOf(&IMHubError::get_Description, error.get()), u"Unspecified error\r\n");
  EXPECT_EQ(Error::Create(1, u"", u"", nullptr), com::E_POINTER);
}

// Strings of the server's own table for the routing cases below.
platform::ui::ResourceSet OwnStrings() {
  platform::ui::ResourceSet::Contents contents;
  auto& strings = contents.texts[platform::ui::kLanguageJapanese].strings;
  // The ids sit on both edges of the range 0xF000 to 0xFFFE: one below, the first two, the last
  // and one above. With text stored for the outer two as well, a boundary that is off by one shows
  // up as "own ..." where nothing is expected.
  for (std::uint32_t id : {0xEFFFu, 0xF000u, 0xF001u, 0xFFFEu, 0xFFFFu}) {
    strings[id] = u"own " + platform::text::Utf8ToUtf16Lossy(std::to_string(id));
  }
  return platform::ui::ResourceSet(std::move(contents));
}

TEST_F(VersionErrorTest, NumbersAreRoutedToTheirSourceOfText) {
  const platform::ui::ResourceSet own = OwnStrings();
  // GetMessageText takes no table, so the lookup finds this one through the living ServerStrings
  // object. The resource set is declared first and is therefore destroyed after it.
  const ServerStrings strings(own);
  // The low 16 bits choose the source. 0x80070837 gives 0x0837, which is 2103, and 0x80072EFD
  // gives 0x2EFD, which is 12029. 0x8004F001 gives 0xF001, or 61441, and so reaches the server's
  // strings although its upper half is not zero.
  const struct {
    std::uint32_t number;
    std::u16string expected;
  } rows[] = {
      {0x80004005, u"Unspecified error\r\n"},                                     // the system
      {0x80070837, u"The server could not be located.\r\n"},                     // netmsg.dll, 2103
      {0x80072EFD, u"A connection with the server could not be established\r\n"},  // wininet.dll, 12029
      {0xEFFF, u""},                                                              // a system code the system lacks
      {0xFFFF, u""},                                                              // likewise, above the string range
      {0xF000, u"own 61440"},                                                     // the server's strings
      {0xFFFE, u"own 65534"},
      {0x8004F001, u"own 61441"},  // judged by the low 16 bits
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(Error::GetMessageText(static_cast<com::LONG>(row.number)), row.expected);
  }
}

TEST_F(VersionErrorTest, NetworkNumbersWithoutTheirLibraryFallBackToTheSystem) {
  // With the library gone, 2103 is looked up among the system messages, which have no text for it,
  // so the result is empty and not an error.
  std::filesystem::remove(platform::ModulesFolder() / "netmsg.dll");
  EXPECT_EQ(Error::GetMessageText(static_cast<com::LONG>(0x80070837)), u"");
  // 0x80070005 carries 5 in its low 16 bits, so both forms must give the same text.
  EXPECT_EQ(Error::GetMessageText(static_cast<com::LONG>(0x80070005)), Error::GetMessageText(5));
}

TEST_F(VersionErrorTest, SuiteNumbersComeFromTheServerThenSharedTextThenNowhere) {
  constexpr std::u16string_view kShared = u"指静脈センサーが接続されていません。";
  {
    // The inner block limits the life of the server's table. Once it closes, the same number 61441
    // is answered from the shared text library.
    const platform::ui::ResourceSet own = OwnStrings();
    const ServerStrings strings(own);
    EXPECT_EQ(Error::GetMessageText(61441), u"own 61441");
  }
  EXPECT_EQ(Error::GetMessageText(61441), kShared);

  // Not in the modules folder: the folder the settings root's PATH names.
  const std::filesystem::path elsewhere = root() / "shared";
  std::filesystem::create_directories(elsewhere);
  // Moved and not copied, so the modules folder no longer offers the file. PATH has not been
  // written by this test yet, hence the empty text that follows.
  std::filesystem::rename(platform::ModulesFolder() / "SharedText.dll", elsewhere / "SharedText.dll");
  EXPECT_EQ(Error::GetMessageText(61441), u"");
  auto settings = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                                  "Software\\NORTAVI SOFT\\TORVEN", platform::registry::Access::kAll);
  ASSERT_TRUE(settings);
  ASSERT_TRUE(settings->SetString("PATH", elsewhere.string()));
  // Asks the shared library alone, without the routing in GetMessageText. The file is found right
  // after PATH is set, so the earlier failure was not remembered.
  EXPECT_EQ(Error::LoadSharedText(61441), kShared);
  EXPECT_EQ(Error::LoadSharedText(61446), u"");  // a number it does not carry

  ASSERT_TRUE(settings->SetString(u"PATH", std::u16string(300, u'x')));  // longer than a path may be
  EXPECT_EQ(Error::LoadSharedText(61441), u"");
}

// It runs in a process of its own (OWN_PROCESS): this is the process's first
// late-bound call, made on an error object from outside ModalHub (as
// VeinModality makes them, through the class library).
TEST_F(VersionErrorTest, LateBoundCallsNeedModalHubLibButVtableCallsDoNot) {
  // Unregistering has to come before the first Invoke; type information loaded by an earlier call
  // could otherwise answer it.
  ASSERT_EQ(RunServerExport("ModalHub.dll", "DllUnregisterServer"), com::S_OK);
  ComPtr<IMHubError> error;
  // Creation still works because it calls the class directly and looks up no CLSID.
  ASSERT_EQ(Error::Create(3, u"source", u"description", error.Receive()), com::S_OK);
  ComPtr<com::IDispatch> dispatch;
  ASSERT_EQ(error.As(&dispatch), com::S_OK);
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  com::Variant result;
  EXPECT_EQ(dispatch->Invoke(1, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, result.get(), nullptr, nullptr),
            com::TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(TextOf(&IMHubError::get_Description, error.get()), u"description");

  ASSERT_EQ(RunServerExport("ModalHub.dll", "DllRegisterServer"), com::S_OK);
  // The same object succeeds once the library is registered again, so its first failure is not
  // kept. Member 1 is the description and member 2 the number, as the results show.
  ASSERT_EQ(dispatch->Invoke(1, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, result.get(), nullptr, nullptr),
            com::S_OK);
  EXPECT_EQ(com::BstrView(result->bstrVal), u"description");
  // The Variant still owns the description string here, so it is passed through Receive() and not
  // through get() as before.
  ASSERT_EQ(dispatch->Invoke(2, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, result.Receive(), nullptr,
                             nullptr),
            com::S_OK);
  EXPECT_EQ(result->lVal, 3);
}

}  // namespace
}  // namespace torven::MHub
