#include "platform/com/local_server.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/com/class_factory.h"
#include "platform/com/object.h"
#include "tests/support/child_process.h"
#include "tests/support/com_raw_caller.h"
#include "tests/support/machine_root_fixture.h"
#include "tests/support/other_user.h"

namespace torven::com {
namespace {

using testing::RawCaller;

// The one interface the test server's objects serve across: Ping counts
// the calls that reached an object.
struct IProbe : IUnknown {
  static constexpr IID kIid{0x6C1F44A2, 0x3B7D, 0x4E55, {0x9A, 0x10, 0x52, 0xC4, 0x7E, 0x0B, 0x93, 0x21}};
  static constexpr std::uint32_t kMethodPing = 3;
  virtual HRESULT Ping() = 0;

 protected:
  ~IProbe() = default;
};

constexpr CLSID kProbeClass{0x6C1F44A3, 0x3B7D, 0x4E55, {0x9A, 0x10, 0x52, 0xC4, 0x7E, 0x0B, 0x93, 0x21}};

std::atomic<int> g_probes_alive{0};
std::atomic<int> g_probes_made{0};
std::atomic<int> g_pings{0};

class Probe : public IProbe {
 public:
  Probe() {
    ++g_probes_alive;
    ++g_probes_made;
  }
  ~Probe() { --g_probes_alive; }
  void* FindInterface(REFIID iid) { return InterfaceFor<IProbe>(this, iid); }
  HRESULT Ping() override {
    ++g_pings;
    return S_OK;
  }
};

bool ProbeStub(IUnknown* object, std::uint32_t method, wire::Reader& arguments, wire::Writer& reply) {
  if (method != IProbe::kMethodPing || !arguments.AtEnd()) return false;
  reply.U32(static_cast<std::uint32_t>(static_cast<IProbe*>(object)->Ping()));
  return true;
}

HRESULT NoProxy(std::shared_ptr<Channel>, REFIID, void**) { return E_NOTIMPL; }

// A server of Probe objects in this process, on a fake clock installed
// before any of its threads looks at the time.
class LocalServerTest : public testing::MachineRootTest {
 protected:
  LocalServerTest() {
    g_probes_made = 0;
    g_pings = 0;
    RegisterInterfaceMarshaller({IProbe::kIid, &NoProxy, &ProbeStub});
  }

  void Serve(const AccessRule& rule) {
    ASSERT_EQ(server_.InitializeSecurity(rule), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassFactory<Probe>(IClassFactory::kIid, factory.ReceiveVoid()), S_OK);
    ASSERT_EQ(server_.RegisterClassObject(kProbeClass, factory.get()), S_OK);
  }

  // Creates the caller's object and calls it once: the call's HRESULT, or
  // nullopt when the server hung up on the way.
  static std::optional<HRESULT> CreateAndPing(RawCaller& caller) {
    if (!caller.Send(RawCaller::CreateRequest(kProbeClass, IUnknown::kIid)) || caller.Reply() != S_OK) {
      return std::nullopt;
    }
    if (!caller.Send(RawCaller::CallRequest(IProbe::kIid, IProbe::kMethodPing))) return std::nullopt;
    return caller.Reply();
  }

  // Moves fake time on in steps of `step` until the server hangs up on
  // `caller`: how far it moved, or 0 when the server never did.
  std::uint64_t FakeTimeUntilClosed(RawCaller& caller, std::uint64_t step) {
    for (std::uint64_t moved = step; moved <= 20 * step; moved += step) {
      clock_.Advance(step);
      // A short real wait: the server's threads look at fake time every
      // half millisecond.
      pollfd ready{caller.fd(), POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) return caller.Closed() ? moved : 0;
    }
    return 0;
  }

  static void AwaitNoProbes() {
    while (g_probes_alive != 0) std::this_thread::yield();
  }

  platform::FakeClock clock_;
  LocalServer server_;
};

// Reads, without waiting, what a refused caller should find: the server's
// E_ACCESSDENIED and then the end of the connection.
bool FoundRefusedAndClosed(int fd) {
  std::uint8_t reply[9] = {};
  if (::recv(fd, reply, sizeof reply, MSG_DONTWAIT) != 8) return false;
  const std::uint8_t denied[8] = {4, 0, 0, 0, 0x05, 0x00, 0x07, 0x80};  // E_ACCESSDENIED, little-endian
  return std::memcmp(reply, denied, sizeof denied) == 0 && ::recv(fd, reply, sizeof reply, MSG_DONTWAIT) == 0;
}

TEST_F(LocalServerTest, CallersOutsideTheRuleAreRefusedUnreadAndTakeNoSlot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another uid";
  testing::OtherUser child(root(), [](testing::Link& link) {
    // As many idle connections as the server has slots; none sends a byte.
    std::vector<std::unique_ptr<RawCaller>> callers;
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
      callers.push_back(std::make_unique<RawCaller>(kProbeClass));
      if (!callers.back()->connected()) return 3;
    }
    link.Send('h');
    if (link.Receive() != 'c') return 4;  // root was served after all of them
    for (const auto& caller : callers) {
      if (!FoundRefusedAndClosed(caller->fd())) return 1;
    }
    return 0;
  });
  Serve(AccessRule{{0}});
  child.ServerUp();
  ASSERT_EQ(child.link().Receive(), 'h');
  RawCaller root_caller(kProbeClass);
  EXPECT_EQ(CreateAndPing(root_caller), S_OK);
  child.link().Send('c');
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(g_probes_made, 1);
}

TEST_F(LocalServerTest, RootKeepsItsReservedSlotsWhileAnotherAdmittedUserHoldsAllItMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another uid";
  testing::OtherUser child(root(), [](testing::Link& link) {
    // Tries every slot, each holding an object it never lets go of.
    std::vector<std::unique_ptr<RawCaller>> callers;
    char created = 0;
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
      callers.push_back(std::make_unique<RawCaller>(kProbeClass));
      if (callers.back()->Send(RawCaller::CreateRequest(kProbeClass, IUnknown::kIid)) &&
          callers.back()->Reply() == S_OK) {
        ++created;
      }
    }
    link.Send(created);
    return link.Receive() == 'd' ? 0 : 1;
  });
  Serve(AccessRule{{0, testing::kNobody}});
  child.ServerUp();
  EXPECT_EQ(static_cast<std::size_t>(child.link().Receive()), kMaxConnections - kReservedConnections);

  std::vector<std::unique_ptr<RawCaller>> root_callers;
  for (std::size_t i = 0; i < kReservedConnections; ++i) {
    root_callers.push_back(std::make_unique<RawCaller>(kProbeClass));
    EXPECT_EQ(CreateAndPing(*root_callers.back()), S_OK) << "root's connection " << i;
  }
  EXPECT_EQ(server_.live_objects(), kMaxConnections);
  RawCaller one_too_many(kProbeClass);  // every slot is taken now
  EXPECT_EQ(CreateAndPing(one_too_many), std::nullopt);
  child.link().Send('d');
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(LocalServerTest, ACallerThatStallsBeforeOrInsideARequestIsClosedAfterTheTimeLimit) {
  Serve(AccessRule{{::geteuid()}});
  const auto create = RawCaller::Frame(RawCaller::CreateRequest(kProbeClass, IUnknown::kIid));
  const auto call = RawCaller::Frame(RawCaller::CallRequest(IProbe::kIid, IProbe::kMethodPing));
  struct StallCase {
    const char* name;
    bool holds_object;                // it created its object first
    std::vector<std::uint8_t> sent;   // what it sends before it stops
  };
  const StallCase cases[] = {
      {"nothing at all", false, {}},
      {"part of a creation's byte count", false, {create.begin(), create.begin() + 2}},
      {"a creation's count and part of the request", false, {create.begin(), create.begin() + 9}},
      {"part of a call", true, {call.begin(), call.begin() + 6}},
  };
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.name);
    RawCaller caller(kProbeClass);
    if (c.holds_object) {
      ASSERT_TRUE(caller.SendRaw(create));
      ASSERT_EQ(caller.Reply(), S_OK);
    }
    ASSERT_TRUE(caller.SendRaw(c.sent));
    const std::uint64_t moved = FakeTimeUntilClosed(caller, kRequestTimeLimitMs / 2);
    EXPECT_GE(moved, kRequestTimeLimitMs);
    if (moved != 0) AwaitNoProbes();  // the object of a closed connection is released
  }
  EXPECT_EQ(g_pings, 0);
}

TEST_F(LocalServerTest, AFrameFinishedInTimeIsServedAndAnObjectsHolderMayWaitBetweenCalls) {
  Serve(AccessRule{{::geteuid()}});
  RawCaller caller(kProbeClass);
  const auto create = RawCaller::Frame(RawCaller::CreateRequest(kProbeClass, IUnknown::kIid));
  ASSERT_TRUE(caller.SendRaw({create.begin(), create.begin() + 9}));
  clock_.Advance(kRequestTimeLimitMs - 1);
  ASSERT_TRUE(caller.SendRaw({create.begin() + 9, create.end()}));
  ASSERT_EQ(caller.Reply(), S_OK);

  clock_.Advance(10 * kRequestTimeLimitMs);
  ASSERT_TRUE(caller.Send(RawCaller::CallRequest(IProbe::kIid, IProbe::kMethodPing)));
  EXPECT_EQ(caller.Reply(), S_OK);
  EXPECT_EQ(g_pings, 1);
}

TEST_F(LocalServerTest, ARequestOutOfOrderGetsInvalidDataAndEndsTheConnectionWithoutACall) {
  Serve(AccessRule{{::geteuid()}});
  struct OrderCase {
    const char* name;
    bool create_first;
    wire::Writer request;
    int objects_made;
  };
  const OrderCase cases[] = {
      {"a call before any creation", false, RawCaller::CallRequest(IProbe::kIid, IProbe::kMethodPing), 0},
      {"a second creation", true, RawCaller::CreateRequest(kProbeClass, IUnknown::kIid), 1},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_probes_made = 0;
    RawCaller caller(kProbeClass);
    if (c.create_first) {
      ASSERT_TRUE(caller.Send(RawCaller::CreateRequest(kProbeClass, IUnknown::kIid)));
      ASSERT_EQ(caller.Reply(), S_OK);
    }
    ASSERT_TRUE(caller.Send(c.request));
    EXPECT_EQ(caller.Reply(), RPC_E_INVALID_DATA);
    EXPECT_TRUE(caller.Closed());
    AwaitNoProbes();
    EXPECT_EQ(g_probes_made, c.objects_made);
  }
  EXPECT_EQ(g_pings, 0);
  EXPECT_EQ(server_.live_objects(), 0u);
}

// Once its last object is released, a server that ends with it makes no
// more: a caller that connected before but asks only now is told
// CO_E_SERVER_STOPPING, one that comes later is hung up on; either way its
// creation goes to the class's next server instead of to an object that
// dies with this one.
TEST_F(LocalServerTest, AServerEndingWithItsLastObjectMakesNoMore) {
  Serve(AccessRule{{::geteuid()}});
  RawCaller early(kProbeClass);
  {
    RawCaller holder(kProbeClass);
    ASSERT_TRUE(holder.Send(RawCaller::CreateRequest(kProbeClass, IUnknown::kIid)));
    ASSERT_EQ(holder.Reply(), S_OK);
  }
  server_.Wait(/*end_with_last_object=*/true);
  ASSERT_TRUE(early.Send(RawCaller::CreateRequest(kProbeClass, IUnknown::kIid)));
  EXPECT_EQ(early.Reply(), CO_E_SERVER_STOPPING);
  RawCaller late(kProbeClass);
  if (late.Send(RawCaller::CreateRequest(kProbeClass, IUnknown::kIid))) EXPECT_EQ(late.Reply(), std::nullopt);
  EXPECT_EQ(g_probes_made, 1);
  EXPECT_EQ(server_.live_objects(), 0u);
}

}  // namespace
}  // namespace torven::com
