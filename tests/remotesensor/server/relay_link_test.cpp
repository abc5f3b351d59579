// The channel link on the fake clock: time-outs, callbacks served while a
// request waits, late replies, a client PC that misbehaves or leaves.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <future>

#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/mutex_descriptor.h"
#include "remotesensor/protocol/vc_messages.h"
#include "remotesensor/server/entry_frame.h"
#include "remotesensor/server/server_write_mutex.h"
#include "tests/remotesensor/server/relay_server_fixture.h"

namespace torven::testing {
namespace {

using namespace remotesensor;
using Request = ScriptedClientPc::Request;

// Waits (real time, bounded) until `done` holds.
template <class Done>
bool Eventually(Done&& done) {
  // Twenty thousand rounds of at least a millisecond give about 20 seconds or more. Real sleeps
  // are used because the fake clock does not follow real time, while the threads being waited for
  // do.
  for (int round = 0; round < 20000; ++round) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look covers a condition that became true during the final sleep.
  return done();
}

// Written by whichever thread serves the callback and read by the test and client script, hence
// the atomics.
struct GuiSpy {
  std::atomic<int> state_calls{0};
  std::atomic<void*> context{nullptr};
  std::atomic<std::uint64_t> advance_ms{0};
  // While set, the state callback stays inside (after marking `inside`).
  std::atomic<bool> hold{false};
  // Tells a script that the callback has been taken off the queue and is now running.
  std::atomic<bool> inside{false};
};
// StateCallback is passed as a plain function pointer, so it reports through a global; SetUp
// clears the counters and switches between tests.
GuiSpy gui_spy;

// Leaves recognisable marks, response 3 and return value 0x55, which a test can look for in the
// answer sent to the client. It can also be held inside or made to spend time on the platform
// clock.
BioAPI_RETURN StateCallback(void* context, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response, BioAPI_GUI_MESSAGE,
                            BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
  gui_spy.context = context;
  ++gui_spy.state_calls;
  *response = 3;
  // Set after the call has been counted, so a thread that sees this flag also sees the new
  // state_calls.
  gui_spy.inside = true;
  while (gui_spy.hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Time spent here must not count against the waiting request.
  if (const std::uint64_t ms = gui_spy.advance_ms.load(); ms != 0) platform::clock::Sleep(static_cast<std::uint32_t>(ms));
  return 0x55;
}

// Runs the real link against a scripted client PC in a remote session. A typical test starts a
// blocking call on another thread, waits until the client has seen the request, and only then
// moves the clock or sends a reply. Without that wait the clock could move before the request was
// even sent.
class RelayLinkTest : public RelayServerTest {
 protected:
  void SetUp() override {
    RelayServerTest::SetUp();
    EnterRemoteSession();
    gui_spy.state_calls = 0;
    gui_spy.advance_ms = 0;
    gui_spy.hold = false;
    gui_spy.inside = false;
  }

  void TearDown() override {
    // One test lowers this limit; lifting it here keeps it from reaching the next test.
    link().SetQueuedByteLimitForTesting(std::nullopt);
    RelayServerTest::TearDown();
  }

  // Requests of `type` are left unanswered; others get the default reply.
  void Ignore(VCDataType type) {
    // The type is captured by value because the script runs later, after this method has returned.
    client_->SetScript([type](ScriptedClientPc& client, const Request& request) {
      if (request.header.type != static_cast<std::uint32_t>(type)) client.ReplyDefault(request);
    });
  }

  // The async policy forces a separate thread. A deferred call would not start until get(), and
  // the test would wait forever for a request that was never sent.
  static std::future<BioAPI_RETURN> Async(std::function<BioAPI_RETURN()> call) {
    return std::async(std::launch::async, std::move(call));
  }

  static BioAPI_RETURN Capture(BioAPI_HANDLE handle, BioAPI_BIR_HANDLE* captured) {
    return BioSPI_Capture(handle, 1, 0, nullptr, captured, -1, nullptr);
  }

  // As a member it is in place before SetUp and outlives TearDown, so the link runs on fake time
  // throughout.
  platform::FakeClock clock_;
};

// Each row loads and unloads once, because the values are taken when the link starts. Settings
// build up from row to row: nothing set gives 30000 and 2000, a string value leaves the default of
// 30000 in force, and the dwords of the last row are used.
TEST_F(RelayLinkTest, TimeOutsAreReadFromTheRelayKeyAtEachStart) {
  struct Case {
    std::function<void()> set;
    std::uint32_t response;
    std::uint32_t terminate;
  };
  const Case cases[] = {
      {[] {}, 30000, 2000},
      {[] { SetRelayString("ResponseTimeout", "60000"); }, 30000, 2000},
      {[] {
         SetRelayDword("ResponseTimeout", 60000);
         SetRelayDword("ResponseTimeoutTerminate", 500);
       },
       60000, 500},
  };
  for (const Case& c : cases) {
    c.set();
    ASSERT_EQ(Load(), BioAPI_OK);
    EXPECT_EQ(link().response_timeout(), c.response);
    EXPECT_EQ(link().terminate_timeout(), c.terminate);
    // The unload must succeed, or the next row's load would not start the link afresh and would
    // not read the new values.
    ASSERT_EQ(BioSPI_BSPUnload(&kX64Provider), BioAPI_OK);
    EXPECT_EQ(link().state(), LinkState::kStopped);
  }
}

// Tests both sides of the 2000 ms limit. A reply after 1999 ms is accepted; at 2000 ms the call is
// aborted and its reply, arriving afterwards, must be discarded without disturbing the next
// detach.
TEST_F(RelayLinkTest, ADetachWaitsItsTerminateTimeAndALateReplyIsDroppedNeverTaken) {
  ASSERT_EQ(Load(), BioAPI_OK);
  Ignore(VCDataType::kBSPDetach);
  auto detach = Async([] { return BioSPI_BSPDetach(1); });
  // The load was the first request, so the second one is the detach.
  const Request late = client_->WaitForRequests(2).back();
  clock_.Advance(1999);
  client_->ReplyDefault(late);
  EXPECT_EQ(detach.get(), BioAPI_OK);

  detach = Async([] { return BioSPI_BSPDetach(2); });
  const Request given_up = client_->WaitForRequests(3).back();
  clock_.Advance(2000);
  EXPECT_EQ(detach.get(), kCallAborted);
  // The link remembers the abandoned request so that it can recognise the late reply; the record
  // goes once that reply has come.
  EXPECT_EQ(link().timed_out_requests(), 1u);
  client_->ReplyDefault(given_up);
  // Both counts are needed: the record is gone and the reply was not left in the queue. It is
  // polled because the reply arrives on another thread.
  EXPECT_TRUE(Eventually([&] { return link().timed_out_requests() == 0 && link().queued_messages() == 0; }));
  client_->SetScript([](ScriptedClientPc& client, const Request& request) { client.ReplyDefault(request); });
  EXPECT_EQ(BioSPI_BSPDetach(3), BioAPI_OK);
}

// The callback spends 100000 ms, more than the whole 60000 ms allowed for the capture, and the
// capture must still succeed.
TEST_F(RelayLinkTest, TimeInCallbacksDoesNotCountAndTheySeeTheSavedContext) {
  SetRelayDword("ResponseTimeout", 60000);
  ASSERT_EQ(Load(), BioAPI_OK);
  int context = 0;
  ASSERT_EQ(BioSPI_SetGUICallbacks(1, nullptr, nullptr, StateCallback, &context), BioAPI_OK);
  gui_spy.advance_ms = 100000;
  client_->SetScript([](ScriptedClientPc& client, const Request& request) {
    if (request.header.type != static_cast<std::uint32_t>(VCDataType::kCapture)) return client.ReplyDefault(request);
    CVCData_GuiState state;
    state.gui_state = 1;
    // The script sends the callback first and holds back the capture's reply until the callback is
    // answered, so the callback is certain to be served inside the waiting call.
    client.SendCallback(request.header, VCDataType::kGuiState, 0, state);
    (void)client.WaitForCallbackReplies(1);
    CVCData_Capture capture;
    capture.captured_bir = 55;
    client.Reply(request, capture);
  });
  BioAPI_BIR_HANDLE captured = 0;
  EXPECT_EQ(Capture(1, &captured), BioAPI_OK);
  EXPECT_EQ(captured, 55u);
  EXPECT_EQ(gui_spy.state_calls, 1);
  EXPECT_EQ(gui_spy.context, &context);
  const auto replies = client_->WaitForCallbackReplies(1);
  CVCData_GuiState answer;
  // Only a malformed answer is refused here; the fields that matter are checked by value below.
  ASSERT_NE(answer.ReadReply(replies[0].payload), VCReadResult::kMalformed);
  EXPECT_EQ(answer.result, 0x55u);
  EXPECT_EQ(answer.response, 3);
}

// Starting at 7 shows that an aborted capture leaves the caller's output alone. The link must then
// send a cancel by itself, with the capture's handle 9, as the third request after the load and
// the capture.
TEST_F(RelayLinkTest, ACaptureThatGivesUpCancelsTheCaptureOnTheClientPc) {
  ASSERT_EQ(Load(), BioAPI_OK);
  Ignore(VCDataType::kCapture);
  BioAPI_BIR_HANDLE captured = 7;
  auto capture = Async([&] { return Capture(9, &captured); });
  (void)client_->WaitForRequests(2);
  clock_.Advance(30000);
  EXPECT_EQ(capture.get(), kCallAborted);
  EXPECT_EQ(captured, 7u);
  const Request cancel = client_->WaitForRequests(3).back();
  EXPECT_EQ(cancel.header.type, static_cast<std::uint32_t>(VCDataType::kCancel));
  CVCData_Cancel message;
  (void)message.ReadRequest(cancel.payload);
  EXPECT_EQ(message.bsp_handle, 9u);
}

// Callbacks arriving while no call is waiting stay queued. The next request, here a cancel, must
// serve them before it takes its own reply.
TEST_F(RelayLinkTest, ACallbackWithNoRequestWaitingIsServedFirstByTheNextRequest) {
  ASSERT_EQ(Load(), BioAPI_OK);
  // The callbacks copy the header of the load, which ties them to this process and session; a
  // foreign header would be dropped.
  const Request load = client_->WaitForRequests(1).front();
  CVCData_UnitEventHandler event;
  event.unit_id = 4;
  event.event_type = BioAPI_NOTIFY_INSERT;
  client_->SendCallback(load.header, VCDataType::kUnitEventHandler, 0, event);
  // A state callback with no GUI callbacks saved is answered 0x01000104.
  client_->SendCallback(load.header, VCDataType::kGuiState, 1, CVCData_GuiState());
  ASSERT_TRUE(Eventually([&] { return link().queued_messages() == 2; }));
  // Both messages are in the queue by now, so no events means that nothing serves them until a
  // request comes.
  EXPECT_EQ(Spy().events, 0);
  // The cancel's reply is withheld until both callbacks are answered, so the cancel can only
  // return if it served them itself.
  client_->SetScript([](ScriptedClientPc& client, const Request& request) {
    (void)client.WaitForCallbackReplies(2);
    client.ReplyDefault(request);
  });
  EXPECT_EQ(BioSPI_Cancel(1), BioAPI_OK);
  EXPECT_EQ(Spy().events, 1);
  EXPECT_EQ(Spy().last_unit, 4u);
  const auto replies = client_->WaitForCallbackReplies(2);
  ASSERT_EQ(replies.size(), 2u);
  CVCData_UnitEventHandler event_answer;
  ASSERT_NE(event_answer.ReadReply(replies[0].payload), VCReadResult::kMalformed);
  EXPECT_EQ(event_answer.result, 0x77u);
  CVCData_GuiState state_answer;
  ASSERT_NE(state_answer.ReadReply(replies[1].payload), VCReadResult::kMalformed);
  EXPECT_EQ(state_answer.result, kBadInput);
  EXPECT_EQ(state_answer.response, 0);
}

// Either thread may pick up a callback, but a reply must reach the thread whose request it
// answers.
TEST_F(RelayLinkTest, TwoCapturingThreadsEachGetTheirOwnReplyWhileEitherServesTheGuiCallbacks) {
  ASSERT_EQ(Load(), BioAPI_OK);
  ASSERT_EQ(BioSPI_SetGUICallbacks(1, nullptr, nullptr, StateCallback, nullptr), BioAPI_OK);
  // Numbers the callbacks 0 and 1, and makes the script wait for one answer in total at the first
  // capture and two at the second. It is shared because the script keeps its own copy of the
  // pointer.
  auto served = std::make_shared<std::atomic<std::size_t>>(0);
  client_->SetScript([served](ScriptedClientPc& client, const Request& request) {
    if (request.header.type != static_cast<std::uint32_t>(VCDataType::kCapture)) return client.ReplyDefault(request);
    CVCData_Capture capture;
    (void)capture.ReadRequest(request.payload);
    client.SendCallback(request.header, VCDataType::kGuiState, static_cast<std::uint32_t>(*served), CVCData_GuiState());
    (void)client.WaitForCallbackReplies(++*served);
    // The reply is derived from the request's handle, so handle 1 gives 101 and handle 2 gives
    // 102, and swapped replies would be noticed.
    capture.captured_bir = capture.bsp_handle + 100;
    client.Reply(request, capture);
  });
  BioAPI_BIR_HANDLE first = 0;
  BioAPI_BIR_HANDLE second = 0;
  auto one = Async([&] { return Capture(1, &first); });
  auto two = Async([&] { return Capture(2, &second); });
  EXPECT_EQ(one.get(), BioAPI_OK);
  EXPECT_EQ(two.get(), BioAPI_OK);
  EXPECT_EQ(first, 101u);
  EXPECT_EQ(second, 102u);
  EXPECT_EQ(gui_spy.state_calls, 2);
}

// The clock is never advanced, so a time-out can't be what ends the capture; the lost connection
// has to. A call begun after that gets kCallFailed rather than kCallAborted.
TEST_F(RelayLinkTest, AClientPcThatLeavesMidCallEndsTheCallAtOnce) {
  ASSERT_EQ(Load(), BioAPI_OK);
  client_->SetScript([](ScriptedClientPc& client, const Request&) { client.Disconnect(); });
  BioAPI_BIR_HANDLE captured = 0;
  EXPECT_EQ(Capture(1, &captured), kCallAborted);
  EXPECT_EQ(BioSPI_BSPDetach(1), kCallFailed);
}

// A time-out that makes a detach return kCallAborted is reported as success for an unload, and the
// link stops all the same.
TEST_F(RelayLinkTest, AnUnloadWithoutReplyAnswers0AndStopsTheLink) {
  ASSERT_EQ(Load(), BioAPI_OK);
  Ignore(VCDataType::kBSPUnload);
  auto unload = Async([] { return BioSPI_BSPUnload(&kX64Provider); });
  (void)client_->WaitForRequests(2);
  clock_.Advance(2000);
  EXPECT_EQ(unload.get(), BioAPI_OK);
  EXPECT_EQ(link().state(), LinkState::kStopped);
  // A new load starts it again.
  EXPECT_EQ(Load(), BioAPI_OK);
  EXPECT_EQ(link().state(), LinkState::kStarted);
}

// Each bad header differs from a good one in a single field, so each reason for dropping a message
// is tried on its own.
TEST_F(RelayLinkTest, MessagesNoRequestCouldTakeAreDroppedAndTheQueueIsBounded) {
  ASSERT_EQ(Load(), BioAPI_OK);
  const VCMessageHeader ours = client_->WaitForRequests(1).front().header;
  VCMessageHeader foreign_process = ours;
  foreign_process.process_id += 1;
  VCMessageHeader foreign_session = ours;
  foreign_session.session_id += 1;
  VCMessageHeader unknown_type = ours;
  unknown_type.type = 0x9999;
  const std::uint8_t short_message[10] = {};
  client_->SendBytes(short_message);
  for (const VCMessageHeader& header : {foreign_process, foreign_session, unknown_type}) client_->Send(header, {});
  // A good message is sent last. Once it is queued, the reader has dealt with the four before it,
  // and a count of 1 shows that they were dropped.
  VCMessageHeader event = ours;
  event.type = static_cast<std::uint32_t>(VCDataType::kUnitEventHandler);
  client_->Send(event, {});
  ASSERT_TRUE(Eventually([&] { return link().queued_messages() >= 1; }));
  EXPECT_EQ(link().queued_messages(), 1u);

  // Together with the event already queued this sends 45 more than the limit, and the count must
  // settle at the limit.
  for (std::uint32_t i = 0; i < kMaxQueuedMessages + 44; ++i) {
    event.sequence = i;
    client_->Send(event, {});
  }
  ASSERT_TRUE(Eventually([&] { return link().queued_messages() == kMaxQueuedMessages; }));
  event.sequence = 0xFFFF;
  client_->Send(event, {});
  VCMessageHeader probe = ours;
  probe.type = static_cast<std::uint32_t>(VCDataType::kCancel);
  client_->Send(probe, {});  // after the flood: the reader has taken everything once this is queued
  CSecureBuffer payload;
  ASSERT_TRUE(Eventually([&] {
    return link().FindReply(probe.type, probe.sequence, probe.session_id, probe.process_id, probe.thread_id, payload);
  }));
  // The probe pushed out the oldest message on entering the full queue and was then taken by
  // FindReply, which leaves one place free.
  EXPECT_EQ(link().queued_messages(), kMaxQueuedMessages - 1);
}

// A client that sends more than the queue's bytes while a capture is busy
// in a callback: its reply, the oldest message, goes to make room, the
// capture ends as if no reply had come, and the bytes are counted down as
// messages go or are taken.
TEST_F(RelayLinkTest, TheQueueIsBoundedByBytesAndARequestWhoseReplyWentTimesOut) {
  ASSERT_EQ(Load(), BioAPI_OK);
  ASSERT_EQ(BioSPI_SetGUICallbacks(1, nullptr, nullptr, StateCallback, nullptr), BioAPI_OK);
  constexpr std::size_t kFillerPayload = 1000;
  // Headers count towards the limit too, so exactly two filler messages fit.
  constexpr std::size_t kLimit = 2 * (kVCMessageHeaderSize + kFillerPayload);
  link().SetQueuedByteLimitForTesting(kLimit);
  // While the callback is held, the capturing thread can't return to the queue and take its reply
  // before the fillers push it out.
  gui_spy.hold = true;
  // Replies to no request of ours, as large as two fill the queue.
  const auto filler = [](const VCMessageHeader& capture, std::uint32_t i) {
    // The header keeps the capture's process, session and thread, so the message is queued, but
    // its type and sequence match no waiting request.
    VCMessageHeader header = capture;
    header.type = static_cast<std::uint32_t>(VCDataType::kCancel);
    header.sequence = 0xF000 + i;
    return header;
  };
  client_->SetScript([filler](ScriptedClientPc& client, const Request& request) {
    if (request.header.type != static_cast<std::uint32_t>(VCDataType::kCapture)) return client.ReplyDefault(request);
    client.SendCallback(request.header, VCDataType::kGuiState, 0, CVCData_GuiState());
    // The callback must be running before the reply is sent. Its message has then left the queue,
    // which makes the reply the oldest one there.
    ASSERT_TRUE(Eventually([] { return gui_spy.inside.load(); }));
    CVCData_Capture capture;
    capture.captured_bir = 55;
    client.Reply(request, capture);
    const std::vector<std::uint8_t> payload(kFillerPayload, 0xA5);
    for (std::uint32_t i = 0; i < 2; ++i) client.Send(filler(request.header, i), payload);
  });
  BioAPI_BIR_HANDLE captured = 0;
  auto capture = Async([&] { return Capture(1, &captured); });
  // The load and the GUI callback registration came first, so the capture is the third request.
  const Request sent = client_->WaitForRequests(3).back();
  // Once the reader has taken both fillers, the reply has gone for them.
  ASSERT_TRUE(Eventually([&] { return link().queued_bytes() == kLimit; }));
  EXPECT_EQ(link().queued_messages(), 2u);

  gui_spy.hold = false;
  // The moment at which the capture resumes waiting isn't known, so time is moved in small steps
  // until the call ends; a single jump could come too early.
  ASSERT_TRUE(Eventually([&] {
    clock_.Advance(100);
    return capture.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(capture.get(), kCallAborted);
  EXPECT_EQ(captured, 0u);
  EXPECT_EQ(gui_spy.state_calls, 1);

  // The capture's cancel is answered: its reply pushed out the older filler.
  CSecureBuffer taken;
  // Giving up on the capture sends a cancel, which is the fourth request.
  const VCMessageHeader cancel = client_->WaitForRequests(4).back().header;
  ASSERT_EQ(cancel.type, static_cast<std::uint32_t>(VCDataType::kCancel));
  ASSERT_TRUE(Eventually([&] {
    return link().FindReply(cancel.type, cancel.sequence, cancel.session_id, cancel.process_id, cancel.thread_id,
                            taken);
  }));
  // The cancel's reply displaced the first filler and has itself just been taken, so the second
  // filler, half the limit, is all that remains.
  EXPECT_EQ(link().queued_bytes(), kLimit / 2);

  // A message larger than the whole bound is not queued; taken ones count down.
  client_->Send(filler(sent.header, 2), std::vector<std::uint8_t>(kLimit, 0));
  // An empty one under the second filler's header: queued once the large one was seen.
  const VCMessageHeader second = filler(sent.header, 1);
  client_->Send(second, {});
  ASSERT_TRUE(Eventually([&] { return link().queued_messages() == 2; }));
  // The oversized message neither entered the queue nor pushed anything out: only the second
  // filler and one bare header are counted.
  EXPECT_EQ(link().queued_bytes(), kLimit / 2 + kVCMessageHeaderSize);
  EXPECT_TRUE(link().FindReply(second.type, second.sequence, second.session_id, second.process_id, second.thread_id,
                               taken));
  EXPECT_TRUE(link().FindReply(second.type, second.sequence, second.session_id, second.process_id, second.thread_id,
                               taken));
  // Both messages share one header. The 1000-byte payload comes out last, so the newer, empty one
  // was found first.
  EXPECT_EQ(taken.size(), kFillerPayload);
  EXPECT_EQ(link().queued_bytes(), 0u);
  EXPECT_EQ(link().queued_messages(), 0u);
}

// A send has to get the session-wide write mutex first. When it can't within the request's time,
// the call fails before anything is sent.
TEST_F(RelayLinkTest, AWriteMutexHeldElsewhereFailsTheSendAfterTheRequestsTimeOut) {
  ASSERT_EQ(Load(), BioAPI_OK);
  std::promise<void> taken;
  std::promise<void> release;
  // The mutex is taken and released on its own thread because it is owned by a thread. The two
  // promises fix the order: held before the detach starts, freed after it has failed.
  std::thread holder([&] {
    auto mutex = platform::Mutex::Create(platform::SessionObjectName(kServerWriteMutexName));
    ASSERT_TRUE(mutex);
    ASSERT_EQ((*mutex)->Wait(0), platform::WaitResult::kSignalled);
    taken.set_value();
    release.get_future().wait();
    (void)(*mutex)->Release();
  });
  taken.get_future().wait();
  auto detach = Async([] { return BioSPI_BSPDetach(1); });
  ASSERT_TRUE(Eventually([&] {
    clock_.Advance(100);
    return detach.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(detach.get(), kCallFailed);
  // Must come before the join, since the holder waits for it.
  release.set_value();
  holder.join();
  // The load is still the only request, so the failed detach never reached the client.
  EXPECT_EQ(client_->Requests().size(), 1u);
}

// The second process of the test below: the same program, started again in
// the session that test made.
constexpr char kSecondProcessVariable[] = "TORVEN_RELAY_SECOND_PROCESS";

// The second process has no fixture or spy, so the load gets callbacks that do nothing.
BioAPI_RETURN NoEvent(const BioAPI_UUID*, BioAPI_UNIT_ID, const BioAPI_UNIT_SCHEMA*, BioAPI_EVENT) { return 0; }
BioAPI_RETURN NoBfps(BioAPI_BFP_SCHEMA**, uint32_t*) { return 0; }
BioAPI_RETURN NoFree(void*) { return 0; }

// Run in the ordinary way this test skips itself. It does its work only when the parent test
// starts it with the variable set, and it attaches and detaches the relay itself because it has no
// fixture.
TEST(RelaySecondProcess, LoadsAndDetachesInTheSessionItWasStartedIn) {
  if (std::getenv(kSecondProcessVariable) == nullptr) GTEST_SKIP() << "started by TwoProcessesOfOneSession...";
  ASSERT_TRUE(platform::IsRemoteSession());
  ASSERT_TRUE(RelayProcessAttach());
  EXPECT_EQ(BioSPI_BSPLoad(&kX64Provider, NoEvent, NoBfps, NoFree), BioAPI_OK);
  EXPECT_EQ(BioSPI_BSPDetach(2), BioAPI_OK);
  EXPECT_EQ(BioSPI_BSPUnload(&kX64Provider), BioAPI_OK);
  RelayProcessDetach();
}

// Runs this same program as a second process in the session, sharing the client PC. Each process
// must ignore the replies meant for the other.
TEST_F(RelayLinkTest, TwoProcessesOfOneSessionTakeOnlyTheirOwnReplies) {
  ASSERT_EQ(Load(), BioAPI_OK);
  const VCMessageHeader ours = client_->WaitForRequests(1).front().header;
  const std::string session = std::to_string(host_->session_id());
  // Our environment (machine root, sanitizer options), in the session, as the second process.
  std::vector<std::string> environment = {std::string(kSecondProcessVariable) + "=1",
                                          std::string(platform::kSessionIdVariable) + "=" + session};
  // The inherited entries go after the two set above, because getenv searches from the front and a
  // duplicate name must find ours.
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  // The pointers refer into the strings, so they are collected only once the vector has stopped
  // growing. posix_spawn also needs the closing null.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=RelaySecondProcess.*";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  // Waiting for the exit means that all requests of the second process have been made before they
  // are counted.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // A skipped test also exits with 0, so the request count below is what shows that the child
  // really made its calls.
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const auto requests = client_->WaitForRequests(4);
  // Our own load, then the other process's load, detach and unload.
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_NE(requests[i].header.process_id, ours.process_id);
  // The other process's replies reached this one's channel too, and were
  // dropped: once a reply of ours sent after them is queued, it is alone.
  VCMessageHeader probe = ours;
  probe.type = static_cast<std::uint32_t>(VCDataType::kCancel);
  probe.sequence = 999;
  client_->Send(probe, {});
  ASSERT_TRUE(Eventually([&] { return link().queued_messages() == 1; }));
  CSecureBuffer payload;
  EXPECT_TRUE(link().FindReply(probe.type, probe.sequence, probe.session_id, probe.process_id, probe.thread_id,
                               payload));
}

// Windows reads access entries in order, so the denial has to stand before the grant; in the other
// order the grant of everything would be met first. The expected size is 2 * 12 + 32 = 56 bytes.
TEST(ServerWriteMutexTest, ItsDescriptorDeniesChangingItThenGrantsEverythingToEveryone) {
  const platform::MutexDescriptor descriptor = ServerWriteMutexDescriptor();
  EXPECT_EQ(descriptor.acl_revision, 2);
  EXPECT_EQ(descriptor.acl_size, 2u * 12u + 32u);
  ASSERT_EQ(descriptor.dacl.size(), 2u);
  EXPECT_EQ(descriptor.dacl[0].type, platform::kAccessDeniedAceType);
  EXPECT_EQ(descriptor.dacl[0].mask, 0x000C0000u);
  EXPECT_EQ(descriptor.dacl[1].type, platform::kAccessAllowedAceType);
  EXPECT_EQ(descriptor.dacl[1].mask, 0x10000000u);
  for (const auto& entry : descriptor.dacl) EXPECT_EQ(entry.sid, "S-1-1-0");
}

}  // namespace
}  // namespace torven::testing
