// The emergency key's digest (known answers computed outside this code),
// its check against EMKEY with the tile's message and log entries, and the
// password-change notice to the modality provider.
#include <gtest/gtest.h>

#include "logon/common/emergency_key/emergency_key.h"
#include "logon/common/module_resources.h"
#include "logon/tileprovider/mhub_cred_prov.h"
#include "platform/event_log.h"
#include "platform/text.h"
#include "tests/logon/support/emergency_key_vectors.h"
#include "tests/logon/support/logon_fixture.h"
#include "tests/modalhub/modality_provider_double.h"

namespace torven {
namespace {

using testing::kSuiteRoot;

constexpr std::u16string_view kGuid = testing::kEmergencyKeyGuid;

class EmergencyKeyTest : public testing::LogonServersTest {
 protected:
  // Takes the first string of each entry, in log order, so a test can compare the whole log with
  // one list. A log that can't be read gives an empty list.
  static std::vector<std::string> EventTexts() {
    std::vector<std::string> texts;
    if (auto events = platform::ReadEvents("Torven CredProv")) {
      for (const auto& event : *events) texts.push_back(event.strings.at(0));
    }
    return texts;
  }
  static std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }
  static std::u16string Str(std::uint32_t id) { return logon::LoadModuleString(id); }
};

// A GUID's bytes in memory don't follow its text: on a little-endian machine 00112233-4455 is
// stored as 33 22 11 00 55 44. Hashing the text order would therefore give other digests than the
// vectors.
TEST_F(EmergencyKeyTest, DigestHashesGuidMemoryBytesThenUtf8Key) {
  for (const testing::EmergencyKeyVector& c : testing::kEmergencyKeyVectors) {
    std::u16string digest;
    ASSERT_EQ(ComputeEmergencyKeyDigest(kGuid, c.key, digest), com::S_OK);
    EXPECT_EQ(digest, c.digest);
  }
  // Starts with old text to show that a failing call empties the output instead of leaving it as
  // it was.
  std::u16string digest = u"stale";
  // The first text lacks the braces and the second is one digit short; both are refused as
  // malformed class strings.
  for (std::u16string_view bad : {u"00112233-4455-6677-8899-AABBCCDDEEFF", u"{00112233-4455-6677-8899-AABBCCDDEEF}",
                                  u""}) {
    EXPECT_EQ(ComputeEmergencyKeyDigest(bad, u"emergency", digest), com::CO_E_CLASSSTRING);
    EXPECT_EQ(digest, u"");
  }
}

TEST_F(EmergencyKeyTest, VerifyComparesExactly) {
  // The two missing values are told apart by form: without EMKEY the result is the bare Win32 code
  // 2, without GUID it is the HRESULT made from 2. EMKEY is reported first when both are missing.
  EXPECT_EQ(VerifyEmergencyKey(u"emergency"), 2u);  // no EMKEY
  SetText(kSuiteRoot, u"EMKEY", u"e834a048af44219b7667d8922746d2ac4cec68c7");
  EXPECT_EQ(VerifyEmergencyKey(u"emergency"), static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(2)));  // no GUID
  SetText(kSuiteRoot, u"GUID", kGuid);
  EXPECT_EQ(VerifyEmergencyKey(u"emergency"), 0u);
  // 86 is the Win32 code for an invalid password; a change of case in the key is enough to get it.
  EXPECT_EQ(VerifyEmergencyKey(u"Emergency"), 86u);
  // The stored digest is compared as text, so the same digits in upper case don't match.
  SetText(kSuiteRoot, u"EMKEY", u"E834A048AF44219B7667D8922746D2AC4CEC68C7");
  EXPECT_EQ(VerifyEmergencyKey(u"emergency"), 86u);
  // One digit short: a matching beginning isn't enough.
  SetText(kSuiteRoot, u"EMKEY", u"e834a048af44219b7667d8922746d2ac4cec68c");
  EXPECT_EQ(VerifyEmergencyKey(u"emergency"), 86u);
  // EMKEY is still the short one, yet the malformed GUID is reported rather than a mismatch,
  // because no digest can be made to compare.
  SetText(kSuiteRoot, u"GUID", u"not a guid");
  EXPECT_EQ(VerifyEmergencyKey(u"emergency"), static_cast<std::uint32_t>(com::CO_E_CLASSSTRING));
}

TEST_F(EmergencyKeyTest, CheckGivesTheTileItsMessageAndLogsTheOutcome) {
  SetText(kSuiteRoot, u"GUID", kGuid);
  SetText(kSuiteRoot, u"EMKEY", u"e834a048af44219b7667d8922746d2ac4cec68c7");
  MHubCredProv prov;
  std::u16string message;
  EXPECT_EQ(prov.CheckEmergencyKey(u"emergency", message), 0u);
  // A plain mismatch gives string 61441 with no detail; the malformed GUID below adds the system's
  // error text under it.
  EXPECT_EQ(prov.CheckEmergencyKey(u"wrong", message), 86u);
  EXPECT_EQ(message, Str(61441));
  SetText(kSuiteRoot, u"GUID", u"{bad}");
  EXPECT_EQ(prov.CheckEmergencyKey(u"emergency", message), static_cast<std::uint32_t>(com::CO_E_CLASSSTRING));
  EXPECT_EQ(message, Str(61441) + u"\n\n詳細: Invalid class string\r\n");
  // One entry for each of the three checks, in order: string 505 for the success, 506 for the
  // mismatch, and 506 with the error text for the bad GUID.
  EXPECT_EQ(EventTexts(), (std::vector<std::string>{Utf8(Str(505)), Utf8(Str(506)),
                                                    Utf8(Str(506) + u"Invalid class string\r\n")}));
}

TEST_F(EmergencyKeyTest, PasswordChangeNoticeOutcomes) {
  testing::ModalityProviderDouble* provider = nullptr;
  auto made = testing::ModalityProviderDouble::Make(&provider);
  com::HRESULT create_result = com::S_OK;
  MHubCredProv prov;
  // Captures by reference, so the assignment to create_result further down changes what the next
  // notice meets.
  prov.create_provider = [&](com::ComPtr<modalhub::IMHubModalityProvider>* out) {
    *out = made;
    return create_result;
  };
  EXPECT_EQ(prov.NotifyPasswordChange(u"CORP", u"alice", u"old", u"new"), com::S_OK);
  EXPECT_EQ(provider->change_notices, std::vector<std::u16string>{u"CORP|alice|old|new"});
  // Here the provider's call succeeds but reports status 1326, a logon failure. The notice turns
  // that into E_FAIL and logs string 508 with no system text.
  provider->change_status = 1326;
  EXPECT_EQ(prov.NotifyPasswordChange(u"CORP", u"alice", u"bad", u"new"), com::E_FAIL);
  // The status is still 1326, but a failed call takes precedence and its own HRESULT is returned.
  provider->change_result = com::E_ACCESSDENIED;
  EXPECT_EQ(prov.NotifyPasswordChange(u"CORP", u"alice", u"old", u"new"), com::E_ACCESSDENIED);
  // Creation now fails before the provider is asked, so this error replaces the access-denied
  // result that is still scripted.
  create_result = com::REGDB_E_CLASSNOTREG;
  EXPECT_EQ(prov.NotifyPasswordChange(u"CORP", u"alice", u"old", u"new"), com::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(EventTexts(), (std::vector<std::string>{
                              Utf8(Str(507) + u"The operation completed successfully.\r\n"), Utf8(Str(508)), Utf8(Str(508) + u"Access is denied.\r\n"),
                              Utf8(Str(508) + u"Class not registered\r\n")}));
}

}  // namespace
}  // namespace torven
