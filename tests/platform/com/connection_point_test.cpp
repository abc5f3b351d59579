/*
 * Checks how sinks connect to the sample counter's event source: which cookies they get, which
 * requests are refused and who keeps a sink alive. SetUp gets the connection point from a fresh
 * counter; setting the count on that counter then calls Changed on the connected sinks, and
 * Recorder keeps the values it was told.
 */
#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/object.h"
#include "tests/platform/com/sample_server_fixture.h"

namespace torven::com::sample {
namespace {

// A sink that records the counts it is told.
class Recorder : public Dual<ISampleEvents> {
 public:
  void* FindInterface(REFIID iid) { return InterfaceFor<ISampleEvents, IDispatch>(this, iid); }
  HRESULT Changed(LONG count) override {
    counts.push_back(count);
    return S_OK;
  }
  std::vector<LONG> counts;
};

class Deaf : public IUnknown {
 public:
  // Finds no interface at all, so a query for ISampleEvents fails and Advise has to turn the sink
  // away.
  void* FindInterface(REFIID) { return nullptr; }
};

class ConnectionPointTest : public SampleServerTest {
 protected:
  void SetUp() override {
    // Comes first because NewCounter and all that follows depend on the sample server.
    SampleServerTest::SetUp();
    counter_ = NewCounter();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(counter_.As(&container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(ISampleEvents::kIid, point_.Receive()), S_OK);
  }
  static ComPtr<ISampleEvents> NewRecorder() {
    ComPtr<ISampleEvents> sink;
    EXPECT_EQ(ComObject<Recorder>::Create(&sink), S_OK);
    return sink;
  }
  static const std::vector<LONG>& CountsOf(const ComPtr<ISampleEvents>& sink) {
    // The cast holds only for sinks made by NewRecorder; any other ISampleEvents would be read as
    // the wrong type.
    return static_cast<Recorder*>(sink.get())->counts;
  }

  ComPtr<ISampleCounter> counter_;
  ComPtr<IConnectionPoint> point_;
};

TEST_F(ConnectionPointTest, CookiesAreOneBasedPositionsAndAFreedOneIsReused) {
  auto first = NewRecorder(), second = NewRecorder(), third = NewRecorder();
  DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
  ASSERT_EQ(point_->Advise(first.get(), &cookie1), S_OK);
  ASSERT_EQ(point_->Advise(second.get(), &cookie2), S_OK);
  EXPECT_EQ(cookie1, 1u);
  EXPECT_EQ(cookie2, 2u);
  // Frees position 1 while second keeps 2, so third moves into the gap instead of getting 3.
  ASSERT_EQ(point_->Unadvise(1), S_OK);
  ASSERT_EQ(point_->Advise(third.get(), &cookie3), S_OK);
  EXPECT_EQ(cookie3, 1u);

  ASSERT_EQ(counter_->put_Count(5), S_OK);
  // first left before the count was set and must have heard nothing.
  EXPECT_TRUE(CountsOf(first).empty());
  EXPECT_EQ(CountsOf(second), std::vector<LONG>{5});
  EXPECT_EQ(CountsOf(third), std::vector<LONG>{5});
}

TEST_F(ConnectionPointTest, BadCookiesAndSinksWithoutTheInterfaceAreRefused) {
  auto sink = NewRecorder();
  DWORD cookie = 0;
  ASSERT_EQ(point_->Advise(sink.get(), &cookie), S_OK);
  // With one sink at position 1, these are just below it, just past it and the largest value there
  // is.
  for (DWORD bad : {0u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(point_->Unadvise(bad), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(point_->Unadvise(cookie), S_OK);
  EXPECT_EQ(point_->Unadvise(cookie), CONNECT_E_NOCONNECTION);

  ComPtr<IUnknown> deaf;
  ASSERT_EQ(ComObject<Deaf>::Create(&deaf), S_OK);
  EXPECT_EQ(point_->Advise(deaf.get(), &cookie), CONNECT_E_CANNOTCONNECT);
  // The cookie still held the value from the earlier Advise, so the zero shows that a refused one
  // clears it.
  EXPECT_EQ(cookie, 0u);

  IID iid{};
  EXPECT_EQ(point_->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, ISampleEvents::kIid);
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(point_->GetConnectionPointContainer(container.Receive()), S_OK);
  EXPECT_NE(container.get(), nullptr);
}

TEST_F(ConnectionPointTest, ThePointHoldsItsSinksUntilTheyLeave) {
  DWORD cookie = 0;
  IUnknown* raw = nullptr;
  {
    // The only reference held here ends with the block, which leaves the sink to the connection
    // point.
    auto sink = NewRecorder();
    ASSERT_EQ(point_->Advise(sink.get(), &cookie), S_OK);
    raw = sink.get();
  }
  ASSERT_EQ(counter_->put_Count(3), S_OK);  // the sink still lives
  raw->AddRef();
  // Release returns the references left: after the extra one is undone, the connection point's own
  // remains.
  EXPECT_EQ(raw->Release(), 1u);
  // This drops the last reference, so raw must not be used from here on.
  EXPECT_EQ(point_->Unadvise(cookie), S_OK);
}

}  // namespace
}  // namespace torven::com::sample
