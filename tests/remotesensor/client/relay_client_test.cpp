// RemoteSensorClient's add-in against a scripted remote-desktop client and
// the fake provider: requests, memory, attach-handle owners, callbacks and
// disconnects.
#include <chrono>
#include <cstring>
#include <algorithm>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/driver_trace.h"
#include "platform/event_log.h"
#include "platform/last_error.h"
#include "remotesensor/protocol/vc_messages.h"
#include "tests/remotesensor/client/relay_client_fixture.h"

namespace torven::testing {
namespace {

using remotesensor::VCDataType;
using namespace remotesensor;

constexpr ServerProcess kProcessA{2, 100, 11};
constexpr ServerProcess kProcessB{2, 200, 22};
constexpr BioAPI_HANDLE kHandleA = 5;

// The add-in's trace lines while it lives.
class CapturedTrace {
 public:
  CapturedTrace()
      : previous_(platform::wdf::SetTraceSink([this](std::string_view line) {
          const std::lock_guard guard(mutex_);
          lines_.emplace_back(line);
        })) {}
  ~CapturedTrace() { platform::wdf::SetTraceSink(previous_); }
  CapturedTrace(const CapturedTrace&) = delete;
  CapturedTrace& operator=(const CapturedTrace&) = delete;

  // Lines that hold `text`.
  std::ptrdiff_t Count(std::string_view text) {
    const std::lock_guard guard(mutex_);
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  platform::wdf::TraceSink previous_;
};

// Polls `condition` for up to 10 s of real time.
template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

TEST_F(RelayClientTest, EntryTwiceKeepsTheRegistrationAndAnotherTableIsNotCopied) {
  platform::CHANNEL_ENTRY_POINTS broken{};
  EXPECT_EQ(client().VirtualChannelEntry(&broken), 1);  // the first table is kept and answers "already"
  EXPECT_EQ(client().state(), client::AddInState::kRegistered);
}

TEST_F(RelayClientTest, EveryBlockTheProviderHandsOutGoesBackZeroed) {
  Connect();
  ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
  ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
  fake().SetBirData({1, 2, 3}, {4, 5});
  fake().SetPayload({6, 7, 8, 9});
  fake().SetControlOutput({10, 11});
  BioAPI_UUID uuid{};
  uuid[0] = 0x42;
  fake().SetCandidates({FakeCandidate{BioAPI_DB_TYPE, 0, {}, 3}, FakeCandidate{BioAPI_ARRAY_TYPE, 4, {}, 5},
                        FakeCandidate{BioAPI_PRESET_ARRAY_TYPE, 6, {}, 7}});
  BioAPI_UNIT_SCHEMA schema{};
  schema.UnitId = 3;
  fake().SetUnits({{schema, {1, 2, 3, 4}}});
  std::memcpy(const_cast<std::uint8_t*>(fake().Candidates()[0].uuid), uuid, sizeof uuid);

  CVCData_GetBIRFromHandle bir;
  bir.bsp_handle = kHandleA;
  CVCData_ControlUnit control;
  control.bsp_handle = kHandleA;
  CVCData_VerifyMatch verify_match;
  verify_match.bsp_handle = kHandleA;
  CVCData_Verify verify;
  verify.bsp_handle = kHandleA;
  CVCData_IdentifyMatch identify_match;
  identify_match.bsp_handle = kHandleA;
  CVCData_Identify identify;
  identify.bsp_handle = kHandleA;
  CVCData_QueryUnits query;
  std::memcpy(query.bsp_uuid, kClientProvider, sizeof query.bsp_uuid);
  const std::pair<VCDataType, const CVCData*> requests[] = {
      {VCDataType::kGetBIRFromHandle, &bir}, {VCDataType::kControlUnit, &control},
      {VCDataType::kVerifyMatch, &verify_match}, {VCDataType::kVerify, &verify},
      {VCDataType::kIdentifyMatch, &identify_match}, {VCDataType::kIdentify, &identify},
      {VCDataType::kQueryUnits, &query}};
  std::uint32_t sequence = 10;
  for (const auto& [type, request] : requests) {
    Request(sequence, type, kProcessA, *request);
    const auto reply = Written(type, sequence++);
    ASSERT_TRUE(reply) << static_cast<std::uint32_t>(type);
    EXPECT_EQ(ResultOf(*reply), BioAPI_OK);
    EXPECT_EQ(fake().Outstanding(), 0u) << static_cast<std::uint32_t>(type);
  }
  for (const FreedBlock& block : fake().Freed()) EXPECT_TRUE(block.was_zero) << block.size;
}

TEST_F(RelayClientTest, AnotherProcessNamingAnAttachHandleIsRefusedBeforeTheProvider) {
  Connect();
  ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
  ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
  ASSERT_EQ(LoadAs(kProcessB), BioAPI_OK);
  EXPECT_EQ(client().loaded_modules(), 2u);

  CVCData_Capture capture;
  capture.bsp_handle = kHandleA;
  Request(30, VCDataType::kCapture, kProcessB, capture);
  const auto refused = Written(VCDataType::kCapture, 30);
  ASSERT_TRUE(refused);
  EXPECT_EQ(ResultOf(*refused), client::kForeignHandle);
  EXPECT_EQ(fake().Calls(FakeEntry::kCapture), 0);

  Request(31, VCDataType::kCapture, kProcessA, capture);
  const auto served = Written(VCDataType::kCapture, 31);
  ASSERT_TRUE(served);
  EXPECT_EQ(ResultOf(*served), BioAPI_OK);

  // One process unloads; the other goes on with its own module.
  CVCData_BSPUnload unload;
  std::memcpy(unload.bsp_uuid, kClientProvider, sizeof unload.bsp_uuid);
  Request(32, VCDataType::kBSPUnload, kProcessB, unload);
  ASSERT_TRUE(Written(VCDataType::kBSPUnload, 32));
  EXPECT_EQ(client().loaded_modules(), 1u);
  Request(33, VCDataType::kCapture, kProcessA, capture);
  ASSERT_TRUE(Written(VCDataType::kCapture, 33));
}

// Server processes that never unload (killed outright, or made up by a
// hostile server) fill the module table only up to its bound: a load for a
// new process drops the record used least recently, a call running on it
// completes all the same, and the dropped process is answered no more.
TEST_F(RelayClientTest, TheModuleTableKeepsTheMostRecentlyUsedProcessesUpToItsBound) {
  Connect();
  ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
  ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
  ASSERT_EQ(LoadAs(kProcessB), BioAPI_OK);
  // A's cancel runs in the provider; cancels take no provider-call lock, so
  // the loads below go on around it.
  fake().BlockNext(FakeEntry::kCancel);
  CVCData_Cancel cancel;
  cancel.bsp_handle = kHandleA;
  Request(10, VCDataType::kCancel, kProcessA, cancel);
  ASSERT_TRUE(fake().WaitUntilBlocked());

  // More made-up processes than the table holds, while B goes on working.
  constexpr std::uint32_t kMadeUp = client::kMaxLoadedModules + 20;
  const auto made_up = [](std::uint32_t i) { return ServerProcess{2, 1000 + i, 1}; };
  CVCData_Cancel unowned;
  unowned.bsp_handle = 77;
  for (std::uint32_t i = 0; i < kMadeUp; ++i) {
    ASSERT_EQ(LoadAs(made_up(i)), BioAPI_OK) << i;
    if (i % 32 != 0) continue;
    Request(20000 + i, VCDataType::kCancel, kProcessB, unowned);
    ASSERT_TRUE(Written(VCDataType::kCancel, 20000 + i)) << i;
  }
  EXPECT_EQ(client().loaded_modules(), client::kMaxLoadedModules);

  fake().Release();
  const auto running = Written(VCDataType::kCancel, 10);
  ASSERT_TRUE(running);
  EXPECT_EQ(ResultOf(*running), BioAPI_OK);

  // Kept: B and the latest made-up processes; the rest dropped.
  constexpr std::uint32_t kFirstKept = kMadeUp - (client::kMaxLoadedModules - 1);
  const struct {
    ServerProcess process;
    bool kept;
  } cases[] = {
      {kProcessA, false},           {made_up(0), false},        {made_up(kFirstKept - 1), false},
      {made_up(kFirstKept), true}, {made_up(kMadeUp - 1), true}, {kProcessB, true},
  };
  std::uint32_t sequence = 30000;
  for (const auto& c : cases) {
    Request(++sequence, VCDataType::kCancel, c.process, unowned);
    if (c.kept) {
      EXPECT_TRUE(Written(VCDataType::kCancel, sequence)) << c.process.process_id;
    } else {
      EXPECT_TRUE(NothingWritten(VCDataType::kCancel)) << c.process.process_id;
    }
  }
  // A's attach handle went with its record: another process may name it.
  Request(++sequence, VCDataType::kCancel, kProcessB, cancel);
  const auto named = Written(VCDataType::kCancel, sequence);
  ASSERT_TRUE(named);
  EXPECT_EQ(ResultOf(*named), BioAPI_OK);
}

TEST_F(RelayClientTest, BadRequestsGetNoReplyAndTheAddInGoesOn) {
  Connect();
  // Nothing loaded for this process: no module, no reply.
  CVCData_Capture capture;
  Request(1, VCDataType::kCapture, kProcessA, capture);
  EXPECT_TRUE(NothingWritten(VCDataType::kCapture));
  ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
  // Unknown type and a malformed count.
  CSecureBuffer empty;
  Deliver(2, static_cast<VCDataType>(0x4444), kProcessA, empty);
  CSecureBuffer attach_payload;
  attach_payload.Append(kClientProvider, sizeof kClientProvider);
  attach_payload.AppendUInt32(0x20);
  attach_payload.AppendUInt32(0x7FFFFFFF);  // units the payload cannot hold
  Deliver(3, VCDataType::kBSPAttach, kProcessA, attach_payload);
  // A short request whose input BIR names a database record it lacks.
  CSecureBuffer process_payload;
  process_payload.AppendUInt32(kHandleA);
  process_payload.AppendUInt8(BioAPI_DATABASE_ID_INPUT);
  Deliver(4, VCDataType::kProcess, kProcessA, process_payload);
  EXPECT_TRUE(NothingWritten(VCDataType::kBSPAttach));
  EXPECT_TRUE(NothingWritten(VCDataType::kProcess));
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPAttach), 0);
  EXPECT_EQ(fake().Calls(FakeEntry::kProcess), 0);
  // Still serving.
  ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
}

TEST_F(RelayClientTest, ADisconnectCancelsEveryRunningCaptureAndUnloadsOnceTheyEnd) {
  Connect();
  ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
  ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
  fake().BlockNext(FakeEntry::kCapture);
  CVCData_Capture capture;
  capture.bsp_handle = kHandleA;
  Request(40, VCDataType::kCapture, kProcessA, capture);
  ASSERT_TRUE(fake().WaitUntilBlocked());
  // A load queued behind the capture holds the lock's gate; the cancel
  // must reach the provider all the same.
  CVCData_BSPLoad load;
  std::memcpy(load.bsp_uuid, kClientProvider, sizeof load.bsp_uuid);
  Request(41, VCDataType::kBSPLoad, kProcessB, load);

  std::thread disconnect([&] { Disconnect(); });
  EXPECT_TRUE(Eventually([&] { return fake().Calls(FakeEntry::kCancel) == 1; }));
  EXPECT_EQ(fake().LastHandle(FakeEntry::kCancel), kHandleA);
  fake().Release();  // the provider ends its capture as the cancel asks
  disconnect.join();
  EXPECT_EQ(client().loaded_modules(), 0u);
  EXPECT_EQ(client().message_threads(), 0u);
  EXPECT_EQ(client().state(), client::AddInState::kDisconnected);
}

class RelayClientGuiTest : public RelayClientTest {
 protected:
  // Sets process A's GUI state callback and returns the provider's view of it.
  void SetStateCallback() {
    Connect();
    ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
    ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
    CVCData_SetGUICallbacks callbacks;
    callbacks.bsp_handle = kHandleA;
    callbacks.state_callback = 1;
    Request(50, VCDataType::kSetGUICallbacks, kProcessA, callbacks);
    ASSERT_TRUE(Written(VCDataType::kSetGUICallbacks, 50));
    const auto arguments = fake().LastArguments(FakeEntry::kSetGUICallbacks);
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], 0u);  // no streaming callback asked for
    state_callback_ = reinterpret_cast<BioAPI_GUI_STATE_CALLBACK>(arguments[2]);
    context_ = reinterpret_cast<void*>(arguments[3]);
  }

  // Calls the state callback on a provider thread of its own.
  std::future<std::pair<BioAPI_RETURN, BioAPI_GUI_RESPONSE>> RaiseState(BioAPI_GUI_STATE state) {
    return std::async(std::launch::async, [this, state] {
      BioAPI_GUI_RESPONSE response = 0x55;
      const BioAPI_RETURN result = state_callback_(context_, state, &response, 0, 0, nullptr);
      return std::make_pair(result, response);
    });
  }

  void Answer(const WrittenMessage& forwarded, std::vector<std::uint8_t> bytes, ServerProcess as) {
    CSecureBuffer payload;
    payload.Append(bytes.data(), bytes.size());
    Deliver(forwarded.header.sequence, VCDataType::kGuiState, as, payload);
  }

  BioAPI_GUI_STATE_CALLBACK state_callback_ = nullptr;
  void* context_ = nullptr;
};

TEST_F(RelayClientGuiTest, AStateCallbackGoesToItsOwnProcessWhileAnotherProcessIsServed) {
  SetStateCallback();
  ASSERT_EQ(LoadAs(kProcessB), BioAPI_OK);  // the last request dispatched is B's
  auto raised = RaiseState(3);
  const auto forwarded = Written(VCDataType::kGuiState);
  ASSERT_TRUE(forwarded);
  EXPECT_EQ(forwarded->header.process_id, kProcessA.process_id);
  EXPECT_EQ(forwarded->header.thread_id, kProcessA.thread_id);

  // B's answer with A's sequence is not A's answer.
  Answer(*forwarded, {9, 0, 0, 0, 1}, kProcessB);
  EXPECT_EQ(raised.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  Answer(*forwarded, {0, 0, 0, 0, 2}, kProcessA);
  EXPECT_EQ(raised.get(), std::make_pair(BioAPI_RETURN{0}, BioAPI_GUI_RESPONSE{2}));

  // An answer without the response byte gives response 0.
  auto bare = RaiseState(4);
  const auto second = Written(VCDataType::kGuiState);
  ASSERT_TRUE(second);
  Answer(*second, {0, 0, 0, 0}, kProcessA);
  EXPECT_EQ(bare.get(), std::make_pair(BioAPI_RETURN{0}, BioAPI_GUI_RESPONSE{0}));
}

TEST_F(RelayClientGuiTest, ADisconnectEndsACallbackWaitAndTheTimeOutRunsOnTheClock) {
  platform::FakeClock clock;
  SetStateCallback();
  auto timed_out = RaiseState(3);
  ASSERT_TRUE(Written(VCDataType::kGuiState));
  clock.Advance(client::kCallbackTimeoutMs);
  const auto [result, response] = timed_out.get();
  EXPECT_EQ(result, client::kCallbackAborted);
  EXPECT_EQ(response, 0x55);  // left as the provider passed it

  auto cut = RaiseState(3);
  ASSERT_TRUE(Written(VCDataType::kGuiState));
  Disconnect();
  EXPECT_EQ(cut.get().first, client::kCallbackAborted);
}

// The answers that reach a forwarded callback while its own write is still
// held: it takes the first whose five header fields are its own.
TEST_F(RelayClientGuiTest, ACallbackTakesTheFirstAnswerOfItsOwnThread) {
  constexpr ServerProcess kOtherThreadOfA{kProcessA.session_id, kProcessA.process_id, kProcessA.thread_id + 1};
  struct Answered {
    ServerProcess as;
    std::vector<std::uint8_t> bytes;
  };
  struct Case {
    const char* name;
    Answered first;
    Answered second;
  };
  const Case cases[] = {
      {"another thread's answer comes first", {kOtherThreadOfA, {9, 0, 0, 0, 1}}, {kProcessA, {0, 0, 0, 0, 2}}},
      {"the answer comes twice", {kProcessA, {0, 0, 0, 0, 2}}, {kProcessA, {7, 0, 0, 0, 3}}},
  };
  SetStateCallback();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoldWrites();
    auto raised = RaiseState(3);
    const auto forwarded = Written(VCDataType::kGuiState);
    ASSERT_TRUE(forwarded);
    for (const Answered& answered : {c.first, c.second}) {
      Answer(*forwarded, answered.bytes, answered.as);
      ASSERT_TRUE(Eventually([&] { return client().message_threads() == 0; }));  // in this order
    }
    FinishHeldWrites(platform::CHANNEL_EVENT_WRITE_COMPLETE);
    EXPECT_EQ(raised.get(), std::make_pair(BioAPI_RETURN{0}, BioAPI_GUI_RESPONSE{2}));
  }
}

// A write the client refuses gives the reason the client left, never one
// that an earlier call left on the thread, and is logged.
TEST_F(RelayClientTest, ARefusedWriteGivesTheClientsReasonAndIsLogged) {
  struct Case {
    const char* name;
    platform::Win32Error reason;
    com::HRESULT expected;
  };
  const Case cases[] = {
      {"the client says why", platform::kErrorNotEnoughMemory,
       com::HRESULT_FROM_WIN32(platform::kErrorNotEnoughMemory)},
      {"the client says nothing", 0, com::E_FAIL},
  };
  Connect();
  CSecureBuffer message;
  VCBuildMessage(1, VCDataType::kBSPLoad, kProcessA.session_id, kProcessA.process_id, kProcessA.thread_id,
                 CSecureBuffer(), message);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefuseWrites(true, c.reason);
    platform::SetLastWin32Error(platform::kErrorAccessDenied);  // left by an earlier call
    EXPECT_EQ(client().VCSendMessage(message), c.expected);
  }
  auto events = platform::ReadEvents("RemoteSensorClient");
  ASSERT_TRUE(events);
  EXPECT_EQ(std::count_if(events->begin(), events->end(),
                          [](const platform::EventRecord& event) { return event.event_id == kRelayErrorEventId; }),
            2);
}

TEST_F(RelayClientTest, AWriteCompletingAfterItsSenderGaveUpFindsItsBuffer) {
  platform::FakeClock clock;
  Connect();
  HoldWrites();
  CVCData_BSPLoad load;
  std::memcpy(load.bsp_uuid, kClientProvider, sizeof load.bsp_uuid);
  Request(60, VCDataType::kBSPLoad, kProcessA, load);
  ASSERT_TRUE(Written(VCDataType::kBSPLoad, 60));
  clock.Advance(client::kWriteTimeoutMs);
  EXPECT_TRUE(Eventually([&] { return client().message_threads() == 0; }));
  FinishHeldWrites(platform::CHANNEL_EVENT_WRITE_COMPLETE);  // ASan: the context is still alive
}

// A flood of requests: 64 are served at once (each waits in its reply's
// write), the next 256 wait and are served in their order as threads come
// free, and the rest are dropped and logged.
TEST_F(RelayClientTest, AFloodIsServedSixtyFourAtATimeInOrderAndBeyondTheQueueDropped) {
  platform::FakeClock clock;  // no write gives up while the test holds it
  CapturedTrace trace;
  Connect();
  ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
  ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
  HoldWrites();
  constexpr std::uint32_t kFirst = 1000;
  constexpr std::size_t kServed = client::kMaxMessageThreads + client::kMaxWaitingMessages;
  constexpr std::size_t kDropped = 5;
  CVCData_Cancel cancel;
  cancel.bsp_handle = kHandleA;
  for (std::uint32_t i = 0; i < kServed + kDropped; ++i) Request(kFirst + i, VCDataType::kCancel, kProcessA, cancel);
  EXPECT_EQ(trace.Count("dropped"), static_cast<std::ptrdiff_t>(kDropped));

  for (std::uint32_t wave = 0; wave < kServed / client::kMaxMessageThreads; ++wave) {
    std::set<std::uint32_t> replied;
    for (std::size_t i = 0; i < client::kMaxMessageThreads; ++i) {
      const auto reply = Written(VCDataType::kCancel);
      ASSERT_TRUE(reply) << "wave " << wave << ", reply " << i;
      replied.insert(reply->header.sequence);
    }
    EXPECT_EQ(client().message_threads(), client::kMaxMessageThreads);
    std::set<std::uint32_t> next_in_line;
    for (std::uint32_t i = 0; i < client::kMaxMessageThreads; ++i) {
      next_in_line.insert(kFirst + wave * static_cast<std::uint32_t>(client::kMaxMessageThreads) + i);
    }
    EXPECT_EQ(replied, next_in_line) << "wave " << wave;
    FinishHeldWrites(platform::CHANNEL_EVENT_WRITE_COMPLETE, true);
  }
  EXPECT_TRUE(NothingWritten(VCDataType::kCancel));  // the dropped requests were never served
  EXPECT_EQ(fake().Calls(FakeEntry::kCancel), static_cast<int>(kServed));
  FinishHeldWrites(platform::CHANNEL_EVENT_WRITE_COMPLETE);
}

// The bound on the bytes held for a server that does not read, lowered so
// that filling it costs little.
constexpr std::size_t kHeldLimit = 1 << 20;

// A server that stops reading its replies while it goes on sending: the
// requests it sends are taken up to the byte bound, those beyond it are
// refused unanswered, and once it reads again the taken ones are served and
// new ones taken.
TEST_F(RelayClientTest, AServerThatStopsReadingIsRefusedAtTheByteBoundUntilItReadsAgain) {
  platform::FakeClock clock;  // no write gives up while the server does not read
  CapturedTrace trace;
  client().SetHeldByteLimitForTesting(kHeldLimit);
  Connect();
  ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
  ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
  HoldWrites();
  CVCData_Cancel cancel;
  cancel.bsp_handle = kHandleA;
  // Every message thread waits in its reply's write...
  for (std::uint32_t i = 0; i < client::kMaxMessageThreads; ++i) {
    Request(100 + i, VCDataType::kCancel, kProcessA, cancel);
  }
  for (std::size_t i = 0; i < client::kMaxMessageThreads; ++i) ASSERT_TRUE(Written(VCDataType::kCancel)) << i;
  // ...so large requests wait for one, each leaving room for the small
  // requests and replies held already, until the bound.
  constexpr std::uint32_t kTaken = 4;
  constexpr std::size_t kRoom = 16 * 1024;
  CSecureBuffer request;
  cancel.WriteRequest(request);
  std::vector<std::uint8_t> large(kHeldLimit / kTaken - kRoom);  // zeros after the fields are never read
  for (std::uint32_t i = 0; i <= kTaken; ++i) {
    CSecureBuffer head;
    VCBuildMessage(200 + i, VCDataType::kCancel, kProcessA.session_id, kProcessA.process_id, kProcessA.thread_id,
                   request, head);
    std::copy(head.data(), head.data() + head.size(), large.begin());
    DeliverMessage(large);
  }
  EXPECT_EQ(trace.Count("request refused"), 1);
  EXPECT_EQ(fake().Calls(FakeEntry::kCancel), static_cast<int>(client::kMaxMessageThreads));

  FinishHeldWrites(platform::CHANNEL_EVENT_WRITE_COMPLETE);  // the server reads again
  for (std::uint32_t i = 0; i < kTaken; ++i) EXPECT_TRUE(Written(VCDataType::kCancel, 200 + i)) << i;
  Request(300, VCDataType::kCancel, kProcessA, cancel);
  EXPECT_TRUE(Written(VCDataType::kCancel, 300));
  // The refused request never reached the provider.
  EXPECT_EQ(fake().Calls(FakeEntry::kCancel), static_cast<int>(client::kMaxMessageThreads + kTaken + 1));
}

// Replies the server leaves unread count against the same bound: a reply
// that would pass it is not written (its request is taken, and the server's
// call ends with its time-out), and once the server reads, replies go out
// again.
TEST_F(RelayClientTest, RepliesTheServerLeavesUnreadAreBoundedToo) {
  platform::FakeClock clock;
  CapturedTrace trace;
  client().SetHeldByteLimitForTesting(kHeldLimit);
  Connect();
  ASSERT_EQ(LoadAs(kProcessA), BioAPI_OK);
  ASSERT_EQ(AttachAs(kProcessA, kHandleA), BioAPI_OK);
  constexpr std::uint32_t kUnread = 3;
  fake().SetBirData(std::vector<std::uint8_t>(kHeldLimit / (kUnread + 1) + 1024, 7), {});
  HoldWrites();
  CVCData_GetBIRFromHandle bir;
  bir.bsp_handle = kHandleA;
  for (std::uint32_t i = 0; i < kUnread; ++i) {
    Request(10 + i, VCDataType::kGetBIRFromHandle, kProcessA, bir);
    ASSERT_TRUE(Written(VCDataType::kGetBIRFromHandle, 10 + i)) << i;
  }
  Request(20, VCDataType::kGetBIRFromHandle, kProcessA, bir);
  EXPECT_TRUE(Eventually([&] { return trace.Count("write refused") == 1; }));
  EXPECT_EQ(fake().Calls(FakeEntry::kGetBIRFromHandle), static_cast<int>(kUnread + 1));

  FinishHeldWrites(platform::CHANNEL_EVENT_WRITE_COMPLETE);
  Request(21, VCDataType::kGetBIRFromHandle, kProcessA, bir);
  EXPECT_TRUE(Written(VCDataType::kGetBIRFromHandle, 21));
  EXPECT_EQ(trace.Count("write refused"), 1);
}

}  // namespace
}  // namespace torven::testing
