// The emergency password: EMKEY written in the form the logon modules
// check (their known answers), and the policy, classified in the user's
// locale without touching the process's.
#include "useradmin/utilities/emergency_password.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "tests/logon/support/emergency_key_vectors.h"
#include "tests/useradmin/utilities/utilities_fixture.h"

namespace torven::useradmin {
namespace {

using torven::testing::kEmergencyKeyGuid;
using torven::testing::kEmergencyKeyVectors;
using torven::testing::ScopedEnvironment;
using fixture::kSuiteRoot;

class EmergencyPasswordTest : public fixture::UtilitiesTest {
 protected:
  static std::u16string StoredKey() {
    const auto stored = Read(kSuiteRoot, u"EMKEY");
    EXPECT_TRUE(stored && stored->type == platform::registry::kRegSz);
    return stored ? platform::registry::FromStringData(stored->data) : u"";
  }
};

TEST_F(EmergencyPasswordTest, TheWrittenKeyIsTheDigestTheLogonModulesCheck) {
  SetText(kSuiteRoot, u"GUID", kEmergencyKeyGuid);
  for (const auto& vector : kEmergencyKeyVectors) {
    std::u16string digest;
    ASSERT_EQ(ComputeEmergencyKeyDigest(vector.key, digest), com::S_OK);
    EXPECT_EQ(digest, vector.digest);
    ASSERT_EQ(WriteEmergencyKey(vector.key), com::S_OK);
    EXPECT_EQ(StoredKey(), std::u16string(vector.digest) + u'\0');
    EXPECT_EQ(VerifyEmergencyKey(vector.key), 0u);
  }
}

TEST_F(EmergencyPasswordTest, FailuresComeBackAsHresults) {
  std::u16string digest;
  EXPECT_EQ(ComputeEmergencyKeyDigest(u"Abc123", digest), com::HRESULT_FROM_WIN32(2));  // no GUID
  EXPECT_EQ(WriteEmergencyKey(u"Abc123"), com::HRESULT_FROM_WIN32(2));
  SetText(kSuiteRoot, u"GUID", u"not a guid");
  EXPECT_EQ(WriteEmergencyKey(u"Abc123"), com::CO_E_CLASSSTRING);
  SetText(kSuiteRoot, u"GUID", kEmergencyKeyGuid);
  EXPECT_EQ(WriteEmergencyKey(u"Abc\xD800" u"123"), static_cast<com::HRESULT>(0x80070459));  // not UTF-16
  platform::registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_EQ(WriteEmergencyKey(u"Abc123"), com::HRESULT_FROM_WIN32(5));
  EXPECT_FALSE(Read(kSuiteRoot, u"EMKEY"));
}

struct PolicyCase {
  std::u16string_view password;
  platform::Win32Error plain;  // under LC_ALL=C
  platform::Win32Error utf8;   // under LC_ALL=C.UTF-8
};

const PolicyCase kPolicyCases[] = {
    {u"Abc123", 0, 0},
    {u"abc123", 1216, 1216},      // no upper-case letter
    {u"ABC123", 1216, 1216},      // no lower-case letter
    {u"Abcdef", 1216, 1216},      // no digit
    {u"Ab1", 2245, 2245},         // too short, whatever it holds
    {u"", 2245, 2245},
    {u"Ab1cd", 2245, 2245},
    {u"Ää1bcd", 1216, 0},         // Ä is an upper-case letter only where the locale knows it
    {u"ÄÖ1ßüx", 1216, 0},
    {u"漢字1Abc", 0, 0},           // length in UTF-16 units; letters without case count as neither
    {u"𐐀𐐨1234", 1216, 0},         // letters outside the BMP, each one character of two units
    {u"𐐀𐐨1", 2245, 2245},         // three characters, five units
    {u"12345Ａ", 1216, 1216},      // full-width A, but no lower-case letter
};

TEST_F(EmergencyPasswordTest, ThePolicyUsesTheUsersLocaleAndLeavesTheProcessLocaleAlone) {
  const std::string process_locale = std::setlocale(LC_ALL, nullptr);
  const std::string global_locale = std::locale().name();
  for (const bool utf8 : {false, true}) {
    const ScopedEnvironment environment("LC_ALL", utf8 ? "C.UTF-8" : "C");
    for (const PolicyCase& c : kPolicyCases) {
      EXPECT_EQ(CheckEmergencyPasswordPolicy(c.password), utf8 ? c.utf8 : c.plain)
          << (utf8 ? "C.UTF-8 " : "C ") << c.password.size();
    }
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), process_locale);
  EXPECT_EQ(std::locale().name(), global_locale);
}

// A locale the system does not have falls back to C.UTF-8.
TEST_F(EmergencyPasswordTest, AnUnknownLocaleFallsBackToUtf8) {
  const ScopedEnvironment environment("LC_ALL", "xx_YY.NOPE");
  EXPECT_EQ(CheckEmergencyPasswordPolicy(u"Ää1bcd"), 0u);
}

}  // namespace
}  // namespace torven::useradmin
