/*
 * Puts the sample server under load from several threads: first late-bound calls that race to find
 * the type library, then sinks that connect and disconnect while events are sent. Threads count
 * their failures in an atomic, and the main thread checks the total once all of them have been
 * joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/com/object.h"
#include "tests/platform/com/sample_server_fixture.h"

namespace torven::com::sample {
namespace {

using ComConcurrencyTest = SampleServerTest;

constexpr int kThreads = 4;

// The first late-bound calls of the process, from several threads at once,
// all find the library (it is loaded once and shared).
TEST_F(ComConcurrencyTest, FirstLateBoundCallsFromManyThreadsAllFindTheLibrary) {
  // Made before the threads start, one object each, so the type library is what the threads meet
  // over, not a counter.
  std::vector<ComPtr<IDispatch>> objects(kThreads);
  for (auto& object : objects) ASSERT_EQ(NewCounter().As(&object), S_OK);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing t while the thread runs.
    threads.emplace_back([&, t] {
      for (int call = 0; call < 50; ++call) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        Variant count;
        if (objects[t]->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, count.get(), nullptr, nullptr) != S_OK) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

class Sink : public Dual<ISampleEvents> {
 public:
  void* FindInterface(REFIID iid) { return InterfaceFor<ISampleEvents, IDispatch>(this, iid); }
  HRESULT Changed(LONG) override { return S_OK; }
};

// Sinks joining and leaving from several threads while events go out get
// cookies no other connected sink holds.
TEST_F(ComConcurrencyTest, SinksComeAndGoWhileEventsGoOut) {
  ComPtr<ISampleCounter> counter = NewCounter();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(counter.As(&container), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(ISampleEvents::kIid, point.Receive()), S_OK);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ComPtr<ISampleEvents> sink;
      if (FAILED(ComObject<Sink>::Create(&sink))) ++failures;
      for (int round = 0; round < 100; ++round) {
        DWORD cookie = 0;
        // When Advise fails, Unadvise is skipped, as there is no cookie to give back. If two
        // connected sinks shared a cookie, the second Unadvise would find nothing and be counted
        // as a failure.
        if (point->Advise(sink.get(), &cookie) != S_OK || point->Unadvise(cookie) != S_OK) ++failures;
      }
    });
  }
  // Each put_Count tells the sinks connected at that moment, so sends overlap with the joining and
  // leaving above.
  std::thread events([&] {
    for (int round = 0; round < 100; ++round) counter->put_Count(round);
  });
  // The threads use locals of this test by reference, so all must have ended before it returns.
  for (auto& thread : threads) thread.join();
  events.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace torven::com::sample
