// The security wrapper under calls from several threads at once: record
// operations of the host while administration calls change other
// applications and the host's own restriction. Every export is serialised,
// so each answer is one of those a lone call could give.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/settings_password.h"
#include "platform/clock.h"
#include "platform/registry.h"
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

// The machine number behind the settings password: on an empty root,
// threads of several processes ask for it at once, and all read the one
// number that was chosen (a second choice would orphan every setting
// encrypted under the first).
using MachineNumberConcurrencyTest = MachineRootTest;

TEST_F(MachineNumberConcurrencyTest, ThreadsAndProcessesOnAnEmptyRootReadOneNumber) {
  namespace registry = platform::registry;
  registry::SetMachineWriteAllowedForTesting(true);
  ASSERT_TRUE(registry::Key::Create(registry::Hive::kLocalMachine, cryptobridge::kSettingsRootPath,
                                    registry::Access::kAll));
  // Each thread's number, or -1 when it got none.
  const auto read_in_threads = [] {
    constexpr int kThreads = 8;
    std::vector<std::int64_t> numbers(kThreads, -1);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        for (--waiting; waiting.load() > 0;) std::this_thread::yield();
        if (auto number = cryptobridge::ReadOrCreateMachineNumber()) numbers[static_cast<std::size_t>(i)] = *number;
      });
    }
    for (auto& thread : threads) thread.join();
    return numbers;
  };
  constexpr int kProcesses = 3;
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (const std::int64_t number : read_in_threads()) {
        if (write(results[1], &number, sizeof number) != sizeof number) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(results[1]);
  std::set<std::int64_t> seen;
  for (const std::int64_t number : read_in_threads()) seen.insert(number);
  for (std::int64_t number = 0; read(results[0], &number, sizeof number) == sizeof number;) seen.insert(number);
  close(results[0]);
  for (const pid_t pid : children) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  registry::SetMachineWriteAllowedForTesting(std::nullopt);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_GE(*seen.begin(), 0);
  EXPECT_LT(*seen.begin(), std::int64_t{cryptobridge::kMachineNumberLimit});
}

}  // namespace
}  // namespace torven::testing
