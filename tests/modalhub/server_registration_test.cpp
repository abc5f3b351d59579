/*
 * Checks what the COM servers write under the classes root when registered and what is left after
 * their DllUnregisterServer export has run. The first test walks a table of expected classes; the
 * others cover AppIDs, type libraries, interfaces, removal and a denied registration. Most checks
 * read through ValueOf, which turns an absent key or value into marker text that a failed
 * comparison then prints. No test registers the servers before reading, so they count on the
 * fixture having done it.
 */
#include <gtest/gtest.h>

#include <string>

#include "include/modalhub/modalhub_ids.h"
#include "platform/com/classes_root.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/com/guid_text.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven::modalhub {
namespace {

using platform::registry::Access;
using platform::text::Utf16ToUtf8Lossy;

// The two markers keep different failures apart: "<missing>" means the key could not be opened,
// "<no value>" that it opened but gave no such string. Without a `value` argument the key's
// default value is read.
std::u16string ValueOf(std::u16string_view path, std::u16string_view value = u"") {
  auto key = com::OpenClassesRoot(path, Access::kRead);
  if (!key) return u"<missing>";
  auto text = key->GetString(value);
  return text ? *text : u"<no value>";
}

// The braced form has 32 hex digits, 4 hyphens and 2 braces, 38 characters, so 39 leaves room for
// the terminator.
std::u16string Text(const com::GUID& guid) {
  char16_t text[39];
  com::StringFromGUID2(guid, text, 39);
  return text;
}

// One expected registration. The ids that several classes share are held by pointer, which also
// lets `app_id` be null.
struct ClassRow {
  const char16_t* prog_id;
  com::CLSID clsid;
  const char16_t* description;
  const com::GUID* app_id;  // null: no AppID value
  const com::GUID* libid;
  const char16_t* server;
  // Because this defaults to false, a row that leaves it out expects CLASS_E_CLASSNOTAVAILABLE.
  bool served = false;  // its class factory is built
};

// Only classes listed here are checked, so a new class needs its own row. The server cannot be
// told from the ProgID: classes in VeinModality.dll and LocalAuthStore.dll also start with
// "ModalHub.".
const ClassRow kClasses[] = {
    {u"ModalHub.Account", CLSID_MHubAccount, u"MHubAccount Class", &kModalHubAppId, &kModalHubLibId, u"ModalHub.dll", true},
    {u"ModalHub.Person", CLSID_MHubPerson, u"MHubPerson Class", &kModalHubAppId, &kModalHubLibId, u"ModalHub.dll", true},
    {u"ModalHub.ModalityProviderFactory", CLSID_MHubModalityProviderFactory, u"MHubModalityProviderFactory Class",
     &kModalHubAppId, &kModalHubLibId, u"ModalHub.dll", true},
    {u"ModalHub.BaseModalityProvider", CLSID_MHubBaseModalityProvider, u"MHubBaseModalityProvider Class",
     &kModalHubAppId, &kModalHubLibId, u"ModalHub.dll", true},
    {u"ModalHub.MHubFingerTemplate", CLSID_MHubFingerTemplate, u"MHubFingerTemplate Class", &kModalHubAppId,
     &kModalHubLibId, u"ModalHub.dll", true},
    {u"ModalHub.MatchResult", CLSID_MHubMatchResult, u"MHubMatchResult Class", &kModalHubAppId, &kModalHubLibId,
     u"ModalHub.dll", true},
    {u"ModalHub.DispatchCollection", CLSID_MHubDispatchCollection, u"MHubDispatchCollection Class", &kModalHubAppId,
     &kModalHubLibId, u"ModalHub.dll", true},
    {u"ModalHub.Credential", CLSID_MHubCredential, u"Credential Class", nullptr, &kModalHubLibId, u"ModalHub.dll", true},
    {u"ModalHub.VxInputData", CLSID_MHubVxInputData, u"MHubVxInputData Class", &kModalHubAppId, &kModalHubLibId,
     u"ModalHub.dll", true},
    {u"ModalHub.VxProcData", CLSID_MHubVxProcData, u"MHubVxProcData Class", &kModalHubAppId, &kModalHubLibId,
     u"ModalHub.dll", true},
    {u"ModalHub.VxMasterData", CLSID_MHubVxMasterData, u"MHubVxMasterData Class", &kModalHubAppId, &kModalHubLibId,
     u"ModalHub.dll", true},
    {u"ModalHub.VxMonitorData", CLSID_MHubVxMonitorData, u"MHubVxMonitorData Class", &kModalHubAppId,
     &kModalHubLibId, u"ModalHub.dll", true},
    {u"ModalHub.TorvenModalityProvider", CLSID_TorvenModalityProvider, u"TorvenModalityProvider Class",
     &kVeinModalityAppId, &kVeinModalityLibId, u"VeinModality.dll", true},
    {u"ModalHub.Q410DeviceAdapter", CLSID_Q410DeviceAdapter, u"Q410DeviceAdapter Class", &kVeinModalityAppId,
     &kVeinModalityLibId, u"VeinModality.dll", true},
    {u"ModalHub.AutoTorvenDeviceAdapter", CLSID_AutoTorvenDeviceAdapter, u"AutoTorvenDeviceAdapter Class",
     &kVeinModalityAppId, &kVeinModalityLibId, u"VeinModality.dll", true},
    {u"ModalHub.FileAuthenticationProvider", CLSID_FileAuthenticationProvider, u"FileAuthenticationProvider Class",
     &kLocalAuthStoreAppId, &kLocalAuthStoreLibId, u"LocalAuthStore.dll", true},
};

using ServerRegistrationTest = testing::ModalHubServersTest;

// Follows the links in both directions, from ProgID to CLSID and back. For ModalHub.Account the
// versioned name is ModalHub.Account.1, which CurVer and the class key's ProgID must both give,
// while VersionIndependentProgID gives the name without the suffix.
TEST_F(ServerRegistrationTest, EveryClassIsRegisteredAsItsServerDescribesIt) {
  for (const ClassRow& row : kClasses) {
    const std::u16string prog_id = row.prog_id;
    const std::u16string versioned = prog_id + u".1";
    const std::u16string key = com::ClassKeyPath(row.clsid);
    // Names the row in each failure message; the EXPECT checks let the remaining rows run after
    // one fails.
    SCOPED_TRACE(Utf16ToUtf8Lossy(prog_id));
    EXPECT_EQ(ValueOf(versioned), row.description);
    EXPECT_EQ(ValueOf(versioned + u"\\CLSID"), Text(row.clsid));
    EXPECT_EQ(ValueOf(prog_id), row.description);
    EXPECT_EQ(ValueOf(prog_id + u"\\CLSID"), Text(row.clsid));
    EXPECT_EQ(ValueOf(prog_id + u"\\CurVer"), versioned);
    EXPECT_EQ(ValueOf(key), row.description);
    // A class without an AppID must yield "<no value>", not "<missing>", since the class key
    // itself has to exist.
    EXPECT_EQ(ValueOf(key, u"AppID"), row.app_id != nullptr ? Text(*row.app_id) : u"<no value>");
    EXPECT_EQ(ValueOf(key + u"\\ProgID"), versioned);
    EXPECT_EQ(ValueOf(key + u"\\VersionIndependentProgID"), prog_id);
    // Programmable counts by its presence alone: the key must exist and have no default value.
    // "<missing>" here would mean that the key was not written.
    EXPECT_EQ(ValueOf(key + u"\\Programmable"), u"<no value>");
    // The folder depends on where the servers were built, so only the end of the path is compared.
    // The leading slash makes the whole file name match, not just its tail.
    EXPECT_TRUE(ValueOf(key + u"\\InprocServer32").ends_with(std::u16string(u"/") + row.server));
    EXPECT_EQ(ValueOf(key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
    EXPECT_EQ(ValueOf(key + u"\\TypeLib"), Text(*row.libid));

    // These lookups go through COM itself, showing that the keys read above also resolve. Both ids
    // start zeroed, so a failed lookup cannot pass as a match.
    com::CLSID by_name{}, by_version{};
    EXPECT_EQ(com::CLSIDFromProgID(row.prog_id, &by_name), com::S_OK);
    EXPECT_EQ(com::CLSIDFromProgID(versioned.c_str(), &by_version), com::S_OK);
    EXPECT_EQ(by_name, row.clsid);
    EXPECT_EQ(by_version, row.clsid);

    // A class whose behaviour comes later is not available until then.
    com::ComPtr<com::IClassFactory> factory;
    // Asks for the class factory only, so the server must load and know the class, but no object
    // of the class is created.
    EXPECT_EQ(com::CoGetClassObject(row.clsid, com::CLSCTX_INPROC_SERVER, nullptr, com::IClassFactory::kIid,
                                    factory.ReceiveVoid()),
              row.served ? com::S_OK : com::CLASS_E_CLASSNOTAVAILABLE);
  }
}

TEST_F(ServerRegistrationTest, AppIdsLibrariesAndInterfacesAreRecorded) {
  EXPECT_EQ(ValueOf(u"AppID\\" + Text(kModalHubAppId)), u"ModalHub");
  // This key maps a module name to its AppID through a value that is also called AppID. The module
  // name expected here is Framework.DLL, not the server's file name.
  EXPECT_EQ(ValueOf(u"AppID\\Framework.DLL", u"AppID"), Text(kModalHubAppId));
  EXPECT_EQ(ValueOf(u"AppID\\" + Text(kVeinModalityAppId)), u"VeinModality");
  EXPECT_EQ(ValueOf(u"AppID\\" + Text(kLocalAuthStoreAppId)), u"LocalAuthStore");
  // The version key's default value is the library's display name; the Japanese part means "type
  // library" and must match exactly, space included.
  EXPECT_EQ(ValueOf(u"TypeLib\\" + Text(kModalHubLibId) + u"\\1.0"), u"ModalHub 1.0 タイプ ライブラリ");
  for (const auto& [libid, server] : {std::pair{kModalHubLibId, u"/ModalHub.dll"},
                                      std::pair{kVeinModalityLibId, u"/VeinModality.dll"},
                                      std::pair{kLocalAuthStoreLibId, u"/LocalAuthStore.dll"}}) {
    // In the path, 1.0 is the library version, 0 the neutral language id and win64 the platform
    // whose file is named.
    EXPECT_TRUE(ValueOf(u"TypeLib\\" + Text(libid) + u"\\1.0\\0\\win64").ends_with(server));
  }
  auto interfaces = com::OpenClassesRoot(u"Interface", Access::kRead);
  // Has to stop the test on failure, because the key is dereferenced below.
  ASSERT_TRUE(interfaces);
  // The count is exact, so registering one interface more or fewer means changing it, and no
  // interface from elsewhere may be under this root.
  EXPECT_EQ(interfaces->QueryInfo()->subkey_count, 22u);  // all but the event source
  EXPECT_EQ(ValueOf(u"Interface\\{4046FA8D-6641-474A-831A-93CD04599DA6}"), u"IMHubAuthenticationProvider");
  // The line above shows that the interface key exists, so "<missing>" here refers to the TypeLib
  // subkey alone.
  EXPECT_EQ(ValueOf(u"Interface\\{4046FA8D-6641-474A-831A-93CD04599DA6}\\TypeLib"), u"<missing>");
  EXPECT_EQ(ValueOf(u"Interface\\{947DD0A4-700B-4B35-9F46-5F9BA1218888}"), u"<missing>");
}

// ProgID keys sit directly under the root, so a leftover one fails the name check below. The four
// shared folders may stay, but only without subkeys; they need not exist.
TEST_F(ServerRegistrationTest, UnregistrationRemovesEverythingItWrote) {
  for (const char* server : kServers) {
    EXPECT_EQ(RunServerExport(server, "DllUnregisterServer"), com::S_OK) << server;
  }
  auto root = com::OpenClassesRoot(u"", Access::kRead);
  ASSERT_TRUE(root);
  char16_t name[256];
  // Runs until EnumKey finds no further key. Nothing is deleted inside the loop, so the indexes do
  // not shift.
  for (std::uint32_t index = 0;; ++index) {
    // Carries the buffer's capacity in and the name's length out, so it is reset on each pass.
    // After "AppID" it would otherwise stay at 5, too small for the longer "Interface".
    std::uint32_t length = 256;
    if (!root->EnumKey(index, name, &length)) break;
    auto folder = platform::registry::Key::Open(*root, std::u16string_view(name, length), Access::kRead);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->QueryInfo()->subkey_count, 0u) << Utf16ToUtf8Lossy(std::u16string_view(name, length));
    EXPECT_TRUE(std::u16string_view(name, length) == u"CLSID" || std::u16string_view(name, length) == u"AppID" ||
                std::u16string_view(name, length) == u"TypeLib" || std::u16string_view(name, length) == u"Interface")
        << Utf16ToUtf8Lossy(std::u16string_view(name, length));
  }
}

// Empties the root first, so that a single key written by a refused registration shows up in the
// final count.
TEST_F(ServerRegistrationTest, WithoutTheMachineWriteRightNothingIsWritten) {
  for (const char* server : kServers) ASSERT_EQ(RunServerExport(server, "DllUnregisterServer"), com::S_OK);
  auto root = com::OpenClassesRoot(u"", Access::kAll);
  ASSERT_TRUE(root);
  // Unregistration may leave the shared folders behind, and they would spoil the zero count at the
  // end.
  ASSERT_TRUE(root->DeleteTree(u""));
  // Switched off only after the clean-up, which itself has to change the registry.
  platform::registry::SetMachineWriteAllowedForTesting(false);
  for (const char* server : kServers) {
    EXPECT_EQ(RunServerExport(server, "DllRegisterServer"), com::E_ACCESSDENIED) << server;
  }
  // An access-denied result alone would not rule out a partial write; this shows that no key was
  // created before the refusal.
  EXPECT_EQ(root->QueryInfo()->subkey_count, 0u);
}

}  // namespace
}  // namespace torven::modalhub
