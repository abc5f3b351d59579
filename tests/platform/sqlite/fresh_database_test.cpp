// Many threads opening a database that does not exist yet: the first calls of
// a freshly provisioned machine. Every thread must succeed, whichever of them
// creates the file and switches it to WAL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <latch>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_log.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

constexpr int kThreads = 8;
// Each round starts from a new machine root; several rounds make a lost race
// show up reliably instead of now and then.
constexpr int kRounds = 12;

EventHeader Header(std::uint32_t event_id) {
  return EventHeader{.source = "NvBioAPI", .type = EventType::kInformation, .category = 0, .event_id = event_id,
                     .user = ""};
}

Status Report(int thread) { return ReportEvent(Header(static_cast<std::uint32_t>(thread))); }
Status Read(int) { return ReadEvents().error(); }
Status OpenUserHive(int) {
  return registry::Key::Open(registry::Hive::kCurrentUser, "", registry::Access::kRead).error();
}

// Runs `first_call` on kThreads threads released together; the errors seen.
std::vector<Win32Error> RaceOnFreshRoot(const std::function<Status(int)>& first_call) {
  std::vector<Win32Error> results(kThreads, kSuccess);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      results[static_cast<std::size_t>(t)] = first_call(t).error();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::erase(results, kSuccess);
  return results;
}

TEST(FreshDatabaseTest, ThreadsOpeningANewDatabaseTogetherAllSucceed) {
  struct Case {
    const char* what;
    std::function<Status(int)> first_call;
  };
  const std::vector<Case> cases = {
      {"event log report", Report},
      {"event log read", Read},
      {"event log report and read", [](int t) { return t % 2 == 0 ? Report(t) : Read(t); }},
      {"registry open", OpenUserHive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < kRounds; ++round) {
      torven::testing::ScopedMachineRoot root;
      EXPECT_EQ(RaceOnFreshRoot(c.first_call), std::vector<Win32Error>{}) << "round " << round;
    }
  }
}

TEST(FreshDatabaseTest, EveryEventReportedByRacingThreadsIsStored) {
  torven::testing::ScopedMachineRoot root;
  ASSERT_EQ(RaceOnFreshRoot(Report), std::vector<Win32Error>{});
  auto records = ReadEvents();
  ASSERT_TRUE(records) << records.error();
  std::vector<std::uint32_t> stored;
  for (const EventRecord& record : *records) stored.push_back(record.event_id);
  std::ranges::sort(stored);
  std::vector<std::uint32_t> reported(kThreads);
  std::iota(reported.begin(), reported.end(), 0u);
  EXPECT_EQ(stored, reported) << "each thread's event stored once";
}

}  // namespace
}  // namespace torven::platform
