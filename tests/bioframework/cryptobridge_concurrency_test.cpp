// The security wrapper under calls from several threads at once: record
// operations of the host while administration calls change other
// applications and the host's own restriction. Every export is serialised,
// so each answer is one of those a lone call could give.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/bioframework/cryptobridge_fixture.h"

namespace torven::testing {
namespace {

class WrapperConcurrencyTest : public WrapperTest {};

TEST_F(WrapperConcurrencyTest, RecordAndAdministrationCallsFromManyThreadsStayConsistent) {
  Provision("HostA");
  Provision("HostB");
  Wrapper& host = LoadAs("HostA");
  constexpr int kRounds = 20;
  std::atomic<int> failures{0};

  auto round_trips = [&](std::uint8_t seed) {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::uint8_t> plain(300, static_cast<std::uint8_t>(seed + round));
      const BioAPI_BIR input = RecordOver(plain);
      std::vector<std::uint8_t> cipher_text(320);
      BioAPI_BIR encrypted = RecordOver(cipher_text);
      std::vector<std::uint8_t> decrypted(320);
      BioAPI_BIR output = RecordOver(decrypted);
      if (host.EncryptBIR(&input, &encrypted) != 0 || host.DecryptBIR(&encrypted, &output) != 0 ||
          output.BiometricData.Length != plain.size() ||
          !std::equal(plain.begin(), plain.end(), decrypted.begin())) {
        ++failures;
      }
    }
  };
  auto administer = [&] {
    for (int round = 0; round < kRounds; ++round) {
      const std::uint32_t mode = round % 2 == 0 ? 3 : 4;
      if (host.RestrictBSPFunction("HostB", mode, 0, kAdministratorText) != 0) ++failures;
      const BioAPI_RETURN check = host.CheckMode(0x4);
      if (check != 0) ++failures;  // HostA's own mode is never touched
    }
  };

  std::vector<std::thread> threads;
  for (std::uint8_t seed = 0; seed < 3; ++seed) threads.emplace_back(round_trips, seed * 50);
  threads.emplace_back(administer);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// Threads of one host fail verifications at once: the failures are counted
// one at a time, so the limit sets the lock exactly once and every check
// after it is refused.
TEST_F(WrapperConcurrencyTest, ConcurrentFailuresSetTheLockExactlyOnce) {
  platform::FakeClock clock;
  Provision("HostA");
  Wrapper& host = LoadAs("HostA");
  NvBioSPI_CHALLENGE_PARAM challenge{};
  challenge.ChallengeType = NVCB_CHALLENGE_SIGNED;
  ASSERT_EQ(host.InitVerifyParameter("HostA", 0x7FFFFFFF, 5, 10, 1, challenge, kAdministratorText), 0u);
  constexpr int kRounds = 15;
  std::atomic<int> locks_set{0};
  std::atomic<int> unexpected{0};
  auto fail_verifications = [&](std::uint8_t seed) {
    std::vector<std::uint8_t> data(64, seed);
    const BioAPI_BIR reference = RecordOver(data);
    for (int round = 0; round < kRounds; ++round) {
      BioAPI_FMR allowed = 0;
      std::uint8_t disclose = 0;
      const BioAPI_RETURN check = host.VerifySecurityStatas(&reference, 10, &allowed, &disclose);
      if (check == NVCB_CODE(NVCB_LOCK_SET)) {
        ++locks_set;
      } else if (check == 0) {
        if (host.UpdateVerifyStatus(0, &reference, 0, 50) != 0) ++unexpected;
      } else if (check != NVCB_CODE(NVCB_LOCKED)) {
        ++unexpected;
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::uint8_t seed = 0; seed < 4; ++seed) threads.emplace_back(fail_verifications, seed);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(locks_set.load(), 1);
}

}  // namespace
}  // namespace torven::testing
