// The match parameters and running status of NvCryptoBridge.dll through its
// exports: the checks of the parameter administration, the lock-out on the
// fake clock (one reference or several), the rate ceiling and disclosure
// flag, and the update calls' refusals and stored values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/settings_password.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/registry.h"
#include "tests/bioframework/cryptobridge_fixture.h"

namespace torven::testing {
namespace {

namespace registry = platform::registry;

// Tests which calls the wrapper accepts, counts or locks out for a provisioned host, mostly
// through the status codes its exports return. A test provisions a host, loads the wrapper as it
// and sets parameters, then alternates a status check with a report of the match result. The
// reports supply failures and successes, while the check is where a used-up limit turns into a
// lock, so the two calls must be paired in that order to walk up to it. The fake clock decides
// when a lock ends, and some tests read the encrypted registry values directly to confirm what a
// call stored.
constexpr char kStatusHost[] = "VeinHost";
constexpr std::uint64_t kMinuteMs = 60'000;

// The parameters one test sets for the host, verification and identification alike.
struct Parameters {
  // The largest positive rate, so the 100 that CheckVerify and CheckIdentify request stays below
  // it and the lock tests do not run into the rate refusal 0x0800081C.
  BioAPI_FMR ceiling = 0x7FFFFFFF;
  std::int32_t limit = 0;
  std::int32_t minutes = 0;
  std::uint8_t disclose = 1;
};

class WrapperStatusTest : public WrapperTest {
 protected:
  // Provisions the host and loads the wrapper as it, then sets `parameters`
  // in this process (so its caches hold them at once).
  void StartHost(const Parameters& parameters) {
    // The host must exist before the wrapper is loaded as it. The function returns void because
    // ASSERT_EQ can only be used in such functions.
    Provision(kStatusHost);
    LoadAs(kStatusHost);
    ASSERT_EQ(SetParameters(parameters), 0u);
  }
  BioAPI_RETURN SetParameters(const Parameters& p) {
    const BioAPI_RETURN verify = wrapper().InitVerifyParameter(kStatusHost, p.ceiling, p.limit, p.minutes, p.disclose,
                                                               Challenge(NVCB_CHALLENGE_SIGNED), kAdministratorText);
    // Stops at the first refusal, so a result of 0 means that both parameter sets were accepted.
    if (verify != 0) return verify;
    return wrapper().InitIdentifyParameter(kStatusHost, p.ceiling, p.limit, p.minutes, p.disclose,
                                           Challenge(NVCB_CHALLENGE_SIGNED), kAdministratorText);
  }

  // Drops the allowed rate and the flag because its callers look at the status alone. The call is
  // not a pure query: once the limit is used up, it is this check that sets the lock.
  BioAPI_RETURN CheckVerify(std::vector<std::uint8_t>& reference_data, BioAPI_FMR requested = 100) {
    const BioAPI_BIR reference = RecordOver(reference_data);
    BioAPI_FMR allowed = 0;
    std::uint8_t flag = 0;
    return wrapper().VerifySecurityStatas(&reference, requested, &allowed, &flag);
  }
  // Takes the raw result byte rather than a bool, so a test can report a value such as 2. The 60
  // lies in the 0 to 100 range that the update accepts for its last argument.
  BioAPI_RETURN ReportVerify(std::uint8_t result, std::vector<std::uint8_t>& reference_data) {
    const BioAPI_BIR reference = RecordOver(reference_data);
    return wrapper().UpdateVerifyStatus(result, &reference, 10, 60);
  }
  // A status check and, when it passes, the match's result.
  BioAPI_RETURN Attempt(std::vector<std::uint8_t>& reference_data, std::uint8_t result) {
    // A refused check returns its own code and reports nothing, so an attempt against a lock adds
    // no failure.
    const BioAPI_RETURN check = CheckVerify(reference_data);
    if (check != 0) return check;
    return ReportVerify(result, reference_data);
  }
  // A null first argument is accepted here, whereas VerifySecurityStatas refuses a null reference
  // with 0x08000807.
  BioAPI_RETURN CheckIdentify() {
    BioAPI_FMR allowed = 0;
    std::uint8_t flag = 0;
    return wrapper().IdentifySecurityStatas(nullptr, 100, &allowed, &flag);
  }
  // Reports an identification that found `count` candidates.
  BioAPI_RETURN ReportIdentify(std::uint32_t count) {
    std::uint32_t index = 4;
    // Holds at least one element even for a count of 0, so the array pointer is valid and the
    // count alone tells the wrapper that nothing was found. The candidates all point at the local
    // `index`, which lives until the call returns.
    std::vector<BioAPI_CANDIDATE> candidates(std::max(count, 1u), BioAPI_CANDIDATE{BioAPI_ARRAY_TYPE, {}, 25});
    for (BioAPI_CANDIDATE& candidate : candidates) candidate.BIR.BIRInArray = &index;
    BioAPI_CANDIDATE* array = candidates.data();
    return wrapper().UpdateIdentifyStatus(&count, &array, 70);
  }

  // Opens the host's UserInfo subkey past the wrapper.
  static void OpenUserInfo(cryptobridge::CRegCtrl& key) {
    // The key is named by the leading kIdentityKeyLength characters of the application identity,
    // not by the host name. Read access is enough, as the tests only inspect what the wrapper
    // stored.
    const auto identity = cryptobridge::MakeApplicationId(kStatusHost);
    ASSERT_TRUE(key.Open(cryptobridge::ApplicationKeyPath(identity->substr(0, cryptobridge::kIdentityKeyLength)) +
                             "\\" + cryptobridge::kUserInfoKeyName,
                         false, registry::Access::kRead));
  }
  // Builds the password that the encrypted UserInfo values are read with.
  CSecureBuffer Password() {
    auto password = cryptobridge::BuildSettingsPassword();
    EXPECT_TRUE(password);
    return *password;
  }

  // The lock tests check single milliseconds at the edge of a lock, so time must stand still
  // between calls to Advance.
  platform::FakeClock clock_;
};

TEST_F(WrapperStatusTest, ParameterCallsCheckTheirArgumentsInOrder) {
  Provision(kStatusHost);
  Provision("ModeThree");
  LoadAs("Admin");
  // Puts the second host in mode 3 beforehand, so its row below is refused for the mode although
  // its ceiling, limit, minutes and challenge type are all wrong too. That row proves the order;
  // the other refused rows have one wrong argument apiece.
  ASSERT_EQ(wrapper().RestrictBSPFunction("ModeThree", 3, 0, kAdministratorText), 0u);
  const std::string longest(255, 'k');
  // As long as the whole key size, which leaves no room for a terminator. The longest key accepted
  // is 255 characters.
  std::string unterminated(NVCB_CHALLENGE_KEY_SIZE, 'k');
  struct Case {
    const char* name;
    const char* app;
    // -1 is the lowest ceiling accepted, as the 255-character row shows; -2 is refused.
    BioAPI_FMR ceiling;
    std::int32_t limit;
    std::int32_t minutes;
    NvBioSPI_CHALLENGE_PARAM challenge;
    const char* admin;
    BioAPI_RETURN expected;
  };
  const Case cases[] = {
      {"missing name", nullptr, 0, 0, 0, Challenge(30), kAdministratorText, 0x08000805},
      {"missing text", kStatusHost, 0, 0, 0, Challenge(30), nullptr, 0x08000804},
      {"wrong text", kStatusHost, 0, 0, 0, Challenge(30), "not the text", 0x08000804},
      {"mode 3 before the other arguments", "ModeThree", -2, -1, -1, Challenge(35), kAdministratorText, 0x08000806},
      {"ceiling -2", kStatusHost, -2, 0, 0, Challenge(30), kAdministratorText, 0x0800080A},
      {"negative limit", kStatusHost, 0, -1, 0, Challenge(30), kAdministratorText, 0x0800080B},
      {"negative minutes", kStatusHost, 0, 0, -1, Challenge(30), kAdministratorText, 0x0800080C},
      {"type 35", kStatusHost, 0, 0, 0, Challenge(35), kAdministratorText, 0x0800080D},
      {"type 40 without key", kStatusHost, 0, 0, 0, Challenge(40), kAdministratorText, 0x0800080E},
      {"type 40, 256 characters", kStatusHost, 0, 0, 0, Challenge(40, std::string(256, 'k')), kAdministratorText,
       0x0800080E},
      {"type 40 without terminator", kStatusHost, 0, 0, 0, Challenge(40, unterminated), kAdministratorText, 0x0800080E},
      {"type 40, 255 characters", kStatusHost, -1, 3, 10, Challenge(40, longest), kAdministratorText, 0},
      {"type 30", kStatusHost, 0, 0, 0, Challenge(30), kAdministratorText, 0},
  };
  // Both exports must give the same code for a row. Rows that succeed change the host's stored
  // parameters, which does not disturb later rows because they pass a full set of their own.
  for (const Case& c : cases) {
    EXPECT_EQ(wrapper().InitVerifyParameter(c.app, c.ceiling, c.limit, c.minutes, 1, c.challenge, c.admin),
              c.expected)
        << c.name;
    EXPECT_EQ(wrapper().InitIdentifyParameter(c.app, c.ceiling, c.limit, c.minutes, 1, c.challenge, c.admin),
              c.expected)
        << c.name;
  }
}

// Limit 3, lock 10 minutes: after three failed verifications the fourth
// check sets the lock; checks inside it are refused; the first after it
// passes with the count reset.
TEST_F(WrapperStatusTest, ThreeFailuresLockVerificationForTenMinutes) {
  std::vector<std::uint8_t> reference(64, 1);
  std::vector<std::uint8_t> other(64, 2);
  StartHost({.limit = 3, .minutes = 10});
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_EQ(Attempt(reference, 0), 0u) << attempt;
  }
  // The same call twice gives two codes: the first check finds three failures and sets the lock,
  // the second finds the lock already running.
  EXPECT_EQ(CheckVerify(reference), 0x08000819u);
  EXPECT_EQ(CheckVerify(reference), 0x0800081Bu);
  // One millisecond short of the end, at 599,999 ms, the lock still holds. It also refuses a
  // reference that never failed, so it covers verification as a whole. The next millisecond makes
  // 600,000 and ends it.
  clock_.Advance(10 * kMinuteMs - 1);
  EXPECT_EQ(CheckVerify(other), 0x0800081Bu);
  clock_.Advance(1);
  EXPECT_EQ(CheckVerify(reference), 0u);
  cryptobridge::CRegCtrl user_info;
  OpenUserInfo(user_info);
  const CSecureBuffer password = Password();
  // Reads the stored count directly, since a passing check alone would not tell a count of 0 from
  // one of 1 or 2.
  auto count = user_info.GetEncryptedInt(cryptobridge::kVerifyFailureCountValue, {password.data(), password.size()});
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 0);
  // One failure after the lock is not enough for another.
  ASSERT_EQ(ReportVerify(0, reference), 0u);
  EXPECT_EQ(CheckVerify(reference), 0u);
}

// A person's references are compared one at a time: a failed round through
// them counts once, at the reference that failed first since the last
// success, whatever the order of the others.
TEST_F(WrapperStatusTest, ARoundThroughSeveralReferencesCountsOnce) {
  std::vector<std::vector<std::uint8_t>> references;
  for (std::uint8_t i = 0; i < 4; ++i) references.emplace_back(48, static_cast<std::uint8_t>(0x10 + i));
  StartHost({.limit = 3, .minutes = 10});

  // The genuine person, whose matching reference is tried last.
  for (int logon = 0; logon < 5; ++logon) {
    // Fifteen failures pass here with a limit of 3. In each logon the failure at reference 0
    // counts, those at 1 and 2 do not, and the match at 3 clears the count.
    for (std::size_t i = 0; i < references.size(); ++i) {
      ASSERT_EQ(Attempt(references[i], i == 3 ? 1 : 0), 0u) << "logon " << logon << " reference " << i;
    }
  }
  // An impostor cycling through the same references: three failed rounds,
  // then the first check of the fourth sets the lock.
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < references.size(); ++i) {
      // Visits the references in the order 1, 2, 3, 0, so the first failure since the last success
      // is now at references[1] and the rounds are counted there. The third round still passes to
      // its end although it opened with the third failure against that reference; the lock waits
      // until references[1] is checked again.
      ASSERT_EQ(Attempt(references[(i + 1) % 4], 0), 0u) << "round " << round << " reference " << i;
    }
  }
  EXPECT_EQ(CheckVerify(references[1]), 0x08000819u);
}

// Failures against another person's reference in between neither count
// against the first person nor restart their count.
TEST_F(WrapperStatusTest, AnotherPersonsFailuresInBetweenDoNotCount) {
  std::vector<std::uint8_t> first(40, 0xA1);
  std::vector<std::uint8_t> second_a(40, 0xB1);
  std::vector<std::uint8_t> second_b(40, 0xB2);
  StartHost({.limit = 3, .minutes = 10});
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Attempt(first, 0), 0u) << round;
    // Adds nine failures to the three against `first`. If they counted, one of these attempts
    // would be refused; if they restarted the count, the final check would pass.
    for (auto* other : {&second_a, &second_b, &second_a}) ASSERT_EQ(Attempt(*other, 0), 0u) << round;
  }
  EXPECT_EQ(CheckVerify(first), 0x08000819u) << "exactly the first person's three failures";
}

TEST_F(WrapperStatusTest, ASuccessResetsTheFailureCount) {
  std::vector<std::uint8_t> reference(32, 9);
  StartHost({.limit = 2, .minutes = 1});
  // Three failures in all but no two in a row, so the count runs 1, 0, 1, 0, 1 and stays below the
  // limit of 2. One more failure then reaches it.
  const std::uint8_t results[] = {0, 1, 0, 1, 0};
  for (std::uint8_t result : results) {
    ASSERT_EQ(CheckVerify(reference), 0u);
    ASSERT_EQ(ReportVerify(result, reference), 0u);
  }
  EXPECT_EQ(CheckVerify(reference), 0u) << "one failure since the last success";
  ASSERT_EQ(ReportVerify(0, reference), 0u);
  EXPECT_EQ(CheckVerify(reference), 0x08000819u);
}

TEST_F(WrapperStatusTest, IdentificationsWithoutCandidatesLockIdentification) {
  StartHost({.limit = 2, .minutes = 5});
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_EQ(CheckIdentify(), 0u);
    ASSERT_EQ(ReportIdentify(0), 0u);
  }
  EXPECT_EQ(CheckIdentify(), 0x08000819u);
  EXPECT_EQ(CheckIdentify(), 0x0800081Bu);
  std::vector<std::uint8_t> reference(16, 5);
  // Run while identification is still locked, so a lock shared by both kinds of match would show
  // here.
  EXPECT_EQ(CheckVerify(reference), 0u) << "verification has its own lock";
  clock_.Advance(5 * kMinuteMs);
  EXPECT_EQ(CheckIdentify(), 0u);
  ASSERT_EQ(ReportIdentify(1), 0u);
  EXPECT_EQ(CheckIdentify(), 0u);
}

// Any number of candidates is a success: it restarts the count.
TEST_F(WrapperStatusTest, AnIdentificationWithTwoCandidatesRestartsTheCount) {
  StartHost({.limit = 2, .minutes = 5});
  // The count runs 1, 0, 1, 2. Were two candidates ignored instead, the third report would already
  // bring it to 2 and the fourth check would be refused inside the loop.
  for (const std::uint32_t found : {0u, 2u, 0u, 0u}) {
    ASSERT_EQ(CheckIdentify(), 0u) << "after " << found;
    ASSERT_EQ(ReportIdentify(found), 0u);
  }
  EXPECT_EQ(CheckIdentify(), 0x08000819u);
}

TEST_F(WrapperStatusTest, TheCeilingCapsTheRequestedRateAndTheFlagIsReported) {
  std::vector<std::uint8_t> reference(16, 5);
  const BioAPI_BIR record = RecordOver(reference);
  // The ceiling is inclusive and compared as a signed number: 1000 passes under 1000 and 1001 does
  // not, and 0 is above -1. A request below the ceiling comes back unchanged, as 20 does. A
  // disclosure value of 7 is reported as 0, unlike 1.
  const struct {
    BioAPI_FMR ceiling;
    std::uint8_t disclose;
    BioAPI_FMR requested;
    BioAPI_RETURN expected;
    BioAPI_FMR allowed;
    std::uint8_t flag;
  } cases[] = {
      {-1, 1, 0, 0x0800081C, -1, 0xEE},  {-1, 1, -1, 0, -1, 1},       {1000, 0, 1001, 0x0800081C, 1000, 0xEE},
      {1000, 0, 1000, 0, 1000, 0},       {1000, 7, 20, 0, 20, 0},       {1000, 1, 20, 0, 20, 1},
  };
  Provision(kStatusHost);
  LoadAs(kStatusHost);
  for (const auto& c : cases) {
    ASSERT_EQ(SetParameters({.ceiling = c.ceiling, .disclose = c.disclose}), 0u);
    for (bool verify : {true, false}) {
      // Both outputs start with values that the wrapper would not produce here. A refusal must
      // replace the rate with the ceiling but leave the flag at 0xEE.
      BioAPI_FMR allowed = 12345;
      std::uint8_t flag = 0xEE;
      const BioAPI_RETURN result = verify ? wrapper().VerifySecurityStatas(&record, c.requested, &allowed, &flag)
                                          : wrapper().IdentifySecurityStatas(nullptr, c.requested, &allowed, &flag);
      EXPECT_EQ(result, c.expected) << c.ceiling << " " << c.requested << " verify " << verify;
      EXPECT_EQ(allowed, c.allowed);
      EXPECT_EQ(flag, c.flag);
    }
  }
}

TEST_F(WrapperStatusTest, ARestrictedHostWithoutParametersCannotMatch) {
  Provision("Bare");
  // Provisioning set parameters; remove them as an old installation lacks them.
  LoadAs("Admin");
  // The deletion and the mode change are made as Admin before the wrapper is loaded as the host,
  // so that load starts from a restricted host without parameters.
  ASSERT_EQ(wrapper().DeleteParameter("Bare"), 0u);
  ASSERT_EQ(wrapper().RestrictBSPFunction("Bare", 4, 0, kAdministratorText), 0u);
  LoadAs("Bare");
  std::vector<std::uint8_t> reference(16, 5);
  // 0x08000807 is also the answer to a missing pointer, but these calls pass complete arguments,
  // so the refusal comes from the absent parameters.
  EXPECT_EQ(CheckVerify(reference), 0x08000807u);
  EXPECT_EQ(CheckIdentify(), 0x08000807u);
}

TEST_F(WrapperStatusTest, UpdatesRefuseWhatTheyCannotRecord) {
  StartHost({.limit = 3, .minutes = 10});
  std::vector<std::uint8_t> data(16, 5);
  const BioAPI_BIR reference = RecordOver(data);
  BioAPI_BIR no_data = reference;
  // Keeps the length and clears only the pointer, so the refusal is due to the missing data.
  no_data.BiometricData.Data = nullptr;
  std::uint32_t count = 1;
  EXPECT_EQ(wrapper().UpdateVerifyStatus(1, &reference, 0, 101), 0x0800081Au);
  EXPECT_EQ(wrapper().UpdateVerifyStatus(1, &reference, 0, -1), 0x0800081Au);
  EXPECT_EQ(wrapper().UpdateVerifyStatus(1, nullptr, 0, 50), 0x0800081Au);
  EXPECT_EQ(wrapper().UpdateVerifyStatus(1, &no_data, 0, 50), 0x0800081Au);
  // The same arguments with 100 succeed, which shows that 101 and -1 alone caused the refusals
  // above and that 100 is still in range.
  EXPECT_EQ(wrapper().UpdateVerifyStatus(1, &reference, 0, 100), 0u);
  // A valid pointer to a null array, as opposed to a null argument: the first gives 0x0800081A,
  // the second 0x08000807. The call with 101 has two things wrong, so the one with 50 is needed to
  // pin down the null array.
  BioAPI_CANDIDATE* no_array = nullptr;
  EXPECT_EQ(wrapper().UpdateIdentifyStatus(nullptr, &no_array, 50), 0x08000807u);
  EXPECT_EQ(wrapper().UpdateIdentifyStatus(&count, nullptr, 50), 0x08000807u);
  EXPECT_EQ(wrapper().UpdateIdentifyStatus(&count, &no_array, 101), 0x0800081Au);
  EXPECT_EQ(wrapper().UpdateIdentifyStatus(&count, &no_array, 50), 0x0800081Au);
  BioAPI_FMR allowed = 0;
  std::uint8_t flag = 0;
  // The status checks answer a null reference with 0x08000807, while UpdateVerifyStatus answers it
  // with 0x0800081A.
  EXPECT_EQ(wrapper().VerifySecurityStatas(nullptr, 0, &allowed, &flag), 0x08000807u);
  EXPECT_EQ(wrapper().VerifySecurityStatas(&reference, 0, nullptr, &flag), 0x08000807u);
  EXPECT_EQ(wrapper().IdentifySecurityStatas(nullptr, 0, &allowed, nullptr), 0x08000807u);
}

TEST_F(WrapperStatusTest, TheVerificationUpdateStoresTheResultAndTheReferenceDigest) {
  StartHost({.limit = 3, .minutes = 10});
  std::vector<std::uint8_t> data{'a', 'b', 'c'};
  // Reported without a check first: the update does not depend on one.
  ASSERT_EQ(ReportVerify(2, data), 0u);
  const CSecureBuffer password = Password();
  // A view into `password`, which must therefore outlive it.
  const std::span<const std::uint8_t> key(password.data(), password.size());
  cryptobridge::CRegCtrl user_info;
  OpenUserInfo(user_info);
  auto result = user_info.GetEncryptedInt(cryptobridge::kLastVerifyResultValue, key);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 0) << "only exactly 1 is a match";
  // 20 bytes is the length of a SHA-1 digest.
  auto digest = user_info.GetEncryptedBinary(cryptobridge::kLastReferenceDigestValue, 20, key);
  ASSERT_TRUE(digest);
  // SHA-1 of "abc" (openssl dgst -sha1).
  const std::vector<std::uint8_t> expected{0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                           0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
  // Equality with the digest of "abc" shows that the biometric data alone is hashed, without the
  // record's header.
  EXPECT_EQ(std::vector<std::uint8_t>(digest->data(), digest->data() + digest->size()), expected);
}

}  // namespace
}  // namespace torven::testing
