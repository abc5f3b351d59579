// In a remote session the relay sends each supported call to the client PC
// and copies the reply's outputs into the caller's memory.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/event_log.h"
#include "platform/machine_root.h"
#include "platform/session.h"
#include "platform/virtual_channel.h"
#include "remotesensor/protocol/vc_messages.h"
#include "remotesensor/server/entry_frame.h"
#include "remotesensor/server/relay_memory.h"
#include "remotesensor/server/server_write_mutex.h"
#include "tests/remotesensor/server/relay_server_fixture.h"

namespace torven::testing {
namespace {

using namespace remotesensor;

// Adds a simulated remote session with a scripted client PC to the base fixture, so that relay
// calls travel over the link. Tests read what was sent from client_ and set its answers with a
// script.
class RelayRemoteModeTest : public RelayServerTest {
 protected:
  void SetUp() override {
    RelayServerTest::SetUp();
    EnterRemoteSession();
  }

  // Answers requests of `type` through `fill`, which sets the reply's
  // outputs on a message read from the request; others get the default.
  template <class Message>
  void AnswerWith(VCDataType type, std::function<void(Message&)> fill) {
    // The script holds type and fill by value because it runs after AnswerWith has returned.
    // Whatever fill itself captures by reference must still exist when the request arrives. A
    // later SetScript, including the next AnswerWith, takes the place of this one.
    client_->SetScript([type, fill](ScriptedClientPc& client, const ScriptedClientPc::Request& request) {
      // Requests of other types still get an answer, so a test can script one call and leave the
      // rest, such as the unload, to the default.
      if (request.header.type != static_cast<std::uint32_t>(type)) return client.ReplyDefault(request);
      Message message;
      (void)message.ReadRequest(request.payload);
      fill(message);
      client.Reply(request, message);
    });
  }
};

TEST_F(RelayRemoteModeTest, ALoadRelaysItsUuidAndTheHandlersOnlyAsPresence) {
  ASSERT_EQ(Load(), BioAPI_OK);
  const auto requests = client_->WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  // The number is written out rather than taken from VCDataType, so that a change to the enum's
  // value for a load shows up here.
  EXPECT_EQ(requests[0].header.type, 0x0001u);
  EXPECT_EQ(requests[0].header.session_id, host_->session_id());
  EXPECT_EQ(requests[0].header.process_id, platform::CurrentProcessId());
  CVCData_BSPLoad load;
  ASSERT_EQ(load.ReadRequest(requests[0].payload), VCReadResult::kWhole);
  EXPECT_EQ(std::memcmp(load.bsp_uuid, kX64Provider, sizeof kX64Provider), 0);
  // Each handler travels as a flag of 1 when it is present, hence 1 + 1 + 1 = 3. The pointers
  // themselves would mean nothing on another PC.
  EXPECT_EQ(load.event_handler + load.bfp_enumeration_handler + load.memory_free_handler, 3u);
  EXPECT_EQ(link().state(), LinkState::kStarted);
}

// A load needs all four of its arguments: one that lacks any single one is
// refused before it starts the link or sends anything.
TEST_F(RelayRemoteModeTest, ALoadLackingAnyOneArgumentIsRefusedWithoutALink) {
  // A lambda without captures converts to a plain function pointer, which is what the handler
  // types need.
  const BioSPI_EventHandler event = [](const BioAPI_UUID*, BioAPI_UNIT_ID, const BioAPI_UNIT_SCHEMA*,
                                       BioAPI_EVENT) -> BioAPI_RETURN { return 0; };
  const BioSPI_BFP_ENUMERATION_HANDLER enumeration = [](BioAPI_BFP_SCHEMA**, std::uint32_t*) -> BioAPI_RETURN {
    return 0;
  };
  const BioSPI_MEMORY_FREE_HANDLER memory_free = [](void*) -> BioAPI_RETURN { return 0; };
  struct Case {
    const char* name;
    const BioAPI_UUID* uuid;
    BioSPI_EventHandler event;
    BioSPI_BFP_ENUMERATION_HANDLER enumeration;
    BioSPI_MEMORY_FREE_HANDLER memory_free;
  };
  // Each row drops one argument and keeps the other three, so the refusal can only come from the
  // one that is absent.
  const Case cases[] = {
      {"no UUID", nullptr, event, enumeration, memory_free},
      {"no event handler", &kX64Provider, nullptr, enumeration, memory_free},
      {"no enumeration handler", &kX64Provider, event, nullptr, memory_free},
      {"no memory free handler", &kX64Provider, event, enumeration, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BioSPI_BSPLoad(c.uuid, c.event, c.enumeration, c.memory_free), kBadInput);
    // Checked after each row, since a link started by one refused load would otherwise carry over
    // into the next.
    EXPECT_EQ(link().state(), LinkState::kStopped);
  }
  EXPECT_TRUE(client_->Requests().empty());
}

TEST_F(RelayRemoteModeTest, LoadsThatCannotStartFailWithoutSendingAndKeepAWorkingLink) {
  // Without the relay's key the link has no settings to start from, and the load fails before a
  // channel or a request exists.
  RemoveRelayKey();
  EXPECT_EQ(Load(), kLinkNotStarted);
  EXPECT_EQ(link().state(), LinkState::kStopped);
  EXPECT_TRUE(client_->Requests().empty());

  // Importing the table again restores the key, so the same process can load after an earlier
  // failure.
  ImportRelayTable();
  ASSERT_EQ(Load(), BioAPI_OK);
  // A load with a null argument is refused before it can stop the link.
  EXPECT_EQ(BioSPI_BSPLoad(&kX64Provider, nullptr, nullptr, nullptr), kBadInput);
  EXPECT_EQ(link().state(), LinkState::kStarted);
  // And one under another UUID cannot take the first one's place.
  EXPECT_EQ(Load(kX86Provider), kLoadFailed);
  // The detach proves that the link still carries calls after both refused loads, beyond merely
  // reporting kStarted.
  EXPECT_EQ(BioSPI_BSPDetach(3), BioAPI_OK);
  // The two requests are the successful load and the detach; neither refused load sent one.
  EXPECT_EQ(client_->Requests().size(), 2u);
}

TEST_F(RelayRemoteModeTest, WithNoClientPcTheChannelCannotOpenAndTheEventLogSaysSo) {
  client_->Disconnect();
  // The host learns of the disconnect with a delay. Waiting up to ten seconds until it has no
  // client keeps the load from opening a channel to a client that is just leaving.
  ASSERT_TRUE(host_->WaitForClient(10000, false));
  EXPECT_EQ(Load(), kLinkNotStarted);
  auto events = platform::ReadEvents("RemoteSensorServer");
  ASSERT_TRUE(events);
  // One entry means that the failed opening is logged once, with no entry for a close, as there
  // was no channel to close.
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->front().type, platform::EventType::kError);
  EXPECT_EQ(events->front().event_id, kRelayErrorEventId);
}

TEST_F(RelayRemoteModeTest, OpeningAndClosingTheChannelAreLogged) {
  ASSERT_EQ(Load(), BioAPI_OK);
  EXPECT_EQ(BioSPI_BSPUnload(&kX64Provider), BioAPI_OK);
  EXPECT_EQ(link().state(), LinkState::kStopped);
  auto events = platform::ReadEvents("RemoteSensorServer");
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 2u);
  for (const auto& event : *events) EXPECT_EQ(event.event_id, kRelayInformationEventId);
  // Opening and closing share one event id, so only their strings tell them apart.
  EXPECT_NE((*events)[0].strings, (*events)[1].strings);
}

TEST_F(RelayRemoteModeTest, AChannelThatWillNotCloseIsLoggedAsAWarning) {
  ASSERT_EQ(Load(), BioAPI_OK);
  // Injected after the load, so that it hits the close made by the unload and not an earlier step.
  platform::InjectChannelFailure(platform::ChannelCall::kClose, platform::kErrorInvalidHandle);
  // The unload still succeeds: a failing close costs a log entry, not the caller's result.
  EXPECT_EQ(BioSPI_BSPUnload(&kX64Provider), BioAPI_OK);
  auto events = platform::ReadEvents("RemoteSensorServer");
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 2u);
  // The first entry is the one for opening, so the warning has to be the last.
  EXPECT_EQ(events->back().type, platform::EventType::kWarning);
  EXPECT_EQ(events->back().event_id, kRelayWarningEventId);
}

TEST_F(RelayRemoteModeTest, AWriteMutexThatCannotBeMadeFailsTheStartWithItsReasonAndClosesTheChannel) {
  // A symbolic link where the mutex's file goes is never followed, so the
  // mutex can neither be made nor opened.
  std::string file;
  // Rebuilds the file name used for the mutex: each backslash becomes %5C, so A\B turns into
  // A%5CB. It has to match the platform layer's own encoding, or the link below would land beside
  // the mutex's file and block nothing.
  for (const char c : platform::SessionObjectName(kServerWriteMutexName)) file += c == '\\' ? "%5C" : std::string(1, c);
  std::filesystem::create_symlink(platform::MachineRoot() / "elsewhere",
                                  platform::MachineFolder(std::filesystem::path("kernel") / "mutex") / file);

  // Start() is called directly because it returns the system's reason, while a load reduces the
  // same failure to kLinkNotStarted.
  EXPECT_EQ(link().Start(), com::HRESULT_FROM_WIN32(platform::kErrorAccessDenied));
  EXPECT_EQ(link().state(), LinkState::kStopped);
  EXPECT_EQ(Load(), kLinkNotStarted);
  auto events = platform::ReadEvents("RemoteSensorServer");
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 4u);  // opened and closed again, twice
  // The entries cover the channel alone. The mutex failure reaches the caller as a return code and
  // adds no error or warning of its own.
  for (const auto& event : *events) EXPECT_EQ(event.event_id, kRelayInformationEventId);
  EXPECT_TRUE(client_->Requests().empty());
}

TEST_F(RelayRemoteModeTest, GuiCallbacksThatCouldNotBeSetAreForgotten) {
  ASSERT_EQ(Load(), BioAPI_OK);
  auto state = [](void*, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE*, BioAPI_GUI_MESSAGE, BioAPI_GUI_PROGRESS,
                  const BioAPI_GUI_BITMAP*) -> BioAPI_RETURN { return 0; };
  int context = 0;
  // The first call succeeds, so there are stored callbacks that the failing call below has to
  // clear.
  ASSERT_EQ(BioSPI_SetGUICallbacks(1, nullptr, nullptr, state, &context), BioAPI_OK);
  EXPECT_EQ(link().gui_callbacks().state_context, &context);
  // The link stays started, but the next write to the channel fails, so the second request cannot
  // go out.
  platform::InjectChannelFailure(platform::ChannelCall::kWrite, platform::kErrorPipeNotConnected);
  EXPECT_EQ(BioSPI_SetGUICallbacks(1, nullptr, nullptr, state, &context), kCallFailed);
  // Both the callback and its context are cleared, even though an earlier call had set the same
  // pair successfully. A caller whose call failed may release its context, so the link must not
  // keep it.
  EXPECT_EQ(link().gui_callbacks().state, nullptr);
  EXPECT_EQ(link().gui_callbacks().state_context, nullptr);
}

TEST_F(RelayRemoteModeTest, RequiredArgumentsAreCheckedBeforeAnythingIsSent) {
  // The link has to be up, so that each code below comes from the argument check and not from a
  // missing link.
  ASSERT_EQ(Load(), BioAPI_OK);
  BioAPI_BIR_HANDLE handle = 0;
  BioAPI_BOOL result = 0;
  BioAPI_FMR fmr = 0;
  std::uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  BioAPI_UNIT_SCHEMA* schemas = nullptr;
  BioAPI_BIR bir{};
  BioAPI_BIR_HEADER header{};
  // The form promises a full record but the pointer is null, so checking the outer pointer alone
  // would not catch it.
  const BioAPI_INPUT_BIR no_record{BioAPI_FULLBIR_INPUT, {nullptr}};
  BioAPI_BIR_HANDLE held = 4;
  // Braces initialise a union's first member, so the address of the handle is cast to that
  // member's type. The form field tells the relay to read it as a handle.
  const BioAPI_INPUT_BIR by_handle{BioAPI_BIR_HANDLE_INPUT, {reinterpret_cast<BioAPI_DBBIR_ID*>(&held)}};
  const BioAPI_IDENTIFY_POPULATION no_database{BioAPI_DB_TYPE, {nullptr}};
  const BioAPI_DB_HANDLE database = 1;
  const BioAPI_IDENTIFY_POPULATION in_database{BioAPI_DB_TYPE, {const_cast<BioAPI_DB_HANDLE*>(&database)}};
  // Claims three members but has no array, so the relay must look at the pointer as well as the
  // count.
  BioAPI_BIR_ARRAY_POPULATION empty_array{3, nullptr};
  const BioAPI_IDENTIFY_POPULATION no_members{BioAPI_ARRAY_TYPE, {reinterpret_cast<BioAPI_DB_HANDLE*>(&empty_array)}};
  struct Case {
    const char* what;
    std::function<BioAPI_RETURN()> call;
    BioAPI_RETURN code;
  };
  // The rows that expect kBadOutput pass acceptable inputs, so an input error cannot hide the
  // missing output. Each row leaves out what its name says, and the first argument found wanting
  // decides the code.
  const Case cases[] = {
      {"attach without UUID", [] { return BioSPI_BSPAttach(nullptr, 0x20, nullptr, 0, 1); }, kBadInput},
      {"attach without its units", [] { return BioSPI_BSPAttach(&kX64Provider, 0x20, nullptr, 2, 1); }, kBadInput},
      {"query without UUID", [&] { return BioSPI_QueryUnits(nullptr, &schemas, &count); }, kBadInput},
      {"query without array", [&] { return BioSPI_QueryUnits(&kX64Provider, nullptr, &count); }, kBadOutput},
      {"query without count", [&] { return BioSPI_QueryUnits(&kX64Provider, &schemas, nullptr); }, kBadOutput},
      {"BIR without output", [] { return BioSPI_GetBIRFromHandle(1, 2, nullptr); }, kBadOutput},
      {"header without output", [] { return BioSPI_GetHeaderFromHandle(1, 2, nullptr); }, kBadOutput},
      {"GUI without state callback", [] { return BioSPI_SetGUICallbacks(1, nullptr, nullptr, nullptr, nullptr); },
       kBadInput},
      {"capture without output", [] { return BioSPI_Capture(1, 1, 0, nullptr, nullptr, 0, nullptr); }, kBadOutput},
      {"template from nothing", [&] { return BioSPI_CreateTemplate(1, nullptr, nullptr, nullptr, &handle, nullptr, nullptr); },
       kBadInput},
      {"template from a record form without record",
       [&] { return BioSPI_CreateTemplate(1, &no_record, nullptr, nullptr, &handle, nullptr, nullptr); }, kBadInput},
      {"template without output",
       [&] { return BioSPI_CreateTemplate(1, &by_handle, nullptr, nullptr, nullptr, nullptr, nullptr); }, kBadOutput},
      {"process without record", [&] { return BioSPI_Process(1, &no_record, nullptr, &handle); }, kBadInput},
      {"process without output", [&] { return BioSPI_Process(1, &by_handle, nullptr, nullptr); }, kBadOutput},
      {"match without reference",
       [&] { return BioSPI_VerifyMatch(1, 0, &by_handle, nullptr, nullptr, &result, &fmr, nullptr); }, kBadInput},
      {"match without result",
       [&] { return BioSPI_VerifyMatch(1, 0, &by_handle, &by_handle, nullptr, nullptr, &fmr, nullptr); }, kBadOutput},
      {"identify match in no database",
       [&] { return BioSPI_IdentifyMatch(1, 0, &by_handle, &no_database, 0, 0, 1, &count, &candidates, 0); },
       kBadInput},
      {"identify match in an array without members",
       [&] { return BioSPI_IdentifyMatch(1, 0, &by_handle, &no_members, 0, 0, 1, &count, &candidates, 0); },
       kBadInput},
      {"identify match without candidates",
       [&] { return BioSPI_IdentifyMatch(1, 0, &by_handle, &in_database, 0, 0, 1, &count, nullptr, 0); }, kBadOutput},
      {"enrol without output",
       [] { return BioSPI_Enroll(1, 1, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr); }, kBadOutput},
      {"verify without reference",
       [&] { return BioSPI_Verify(1, 0, nullptr, 0, nullptr, &result, &fmr, nullptr, 0, nullptr); }, kBadInput},
      {"verify without FMR",
       [&] { return BioSPI_Verify(1, 0, &by_handle, 0, nullptr, &result, nullptr, nullptr, 0, nullptr); },
       kBadOutput},
      {"identify without population",
       [&] { return BioSPI_Identify(1, 0, 0, nullptr, 0, 0, 1, &count, &candidates, 0, nullptr); }, kBadInput},
      {"identify without count",
       [&] {
         // This form passes the input check with a null pointer, whereas a database population
         // with a null pointer gives kBadInput. The missing count is therefore what gets reported.
         const BioAPI_IDENTIFY_POPULATION preset{9, {nullptr}};
         return BioSPI_Identify(1, 0, 0, &preset, 0, 0, 1, nullptr, &candidates, 0, nullptr);
       },
       kBadOutput},
      {"unload without UUID", [] { return BioSPI_BSPUnload(nullptr); }, kBadInput},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
  EXPECT_EQ(client_->Requests().size(), 1u);  // the load only
  EXPECT_EQ(bir.BiometricData.Data, nullptr);
  EXPECT_EQ(header.HeaderVersion, 0);
  // Several refused template and process calls were given this handle, and none of them wrote to
  // it.
  EXPECT_EQ(handle, 0u);
}

TEST_F(RelayRemoteModeTest, OutputsAreCopiedIntoBlocksThatFreeGivesBack) {
  ASSERT_EQ(Load(), BioAPI_OK);
  const std::uint8_t property[] = {1, 2, 3};
  AnswerWith<CVCData_QueryUnits>(VCDataType::kQueryUnits, [&](CVCData_QueryUnits& m) {
    // These schemas are gone once the lambda returns, and AnswerWith replies only after that, so
    // SetResult has to take over their contents here.
    BioAPI_UNIT_SCHEMA schemas[2]{};
    schemas[0].UnitId = 5;
    schemas[0].UnitProperty = {sizeof property, const_cast<std::uint8_t*>(property)};
    schemas[1].UnitId = 6;
    m.SetResult(schemas, 2, 0x42);
  });
  BioAPI_UNIT_SCHEMA* schemas = nullptr;
  std::uint32_t count = 0;
  // The result 0x42 is not BioAPI_OK, yet the outputs are filled in: the code from the client PC
  // is passed on beside them.
  ASSERT_EQ(BioSPI_QueryUnits(&kX64Provider, &schemas, &count), 0x42u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(schemas[1].UnitId, 6u);
  ASSERT_EQ(schemas[0].UnitProperty.Length, sizeof property);
  EXPECT_EQ(std::memcmp(schemas[0].UnitProperty.Data, property, sizeof property), 0);
  EXPECT_EQ(schemas[1].UnitProperty.Data, nullptr);
  // One block holds the array of two and one holds the three property bytes. Unit 6 has no
  // property, so its pointer is null and takes no block.
  EXPECT_EQ(RelayOutstandingBlocks(), 2u);

  const std::uint8_t payload[] = {9, 8};
  AnswerWith<CVCData_VerifyMatch>(VCDataType::kVerifyMatch, [&](CVCData_VerifyMatch& m) {
    m.adapted_bir = 11;
    m.match_result = 1;
    m.fmr_achieved = 77;
    // The bytes go into the message's own storage so that they last until the reply is written.
    m.payload = {sizeof payload, m.storage().Copy(payload, sizeof payload)};
  });
  BioAPI_BIR_HANDLE held = 4;
  const BioAPI_INPUT_BIR by_handle{BioAPI_BIR_HANDLE_INPUT, {reinterpret_cast<BioAPI_DBBIR_ID*>(&held)}};
  BioAPI_BIR_HANDLE adapted = 0;
  BioAPI_BOOL result = 0;
  BioAPI_FMR fmr = 0;
  BioAPI_DATA verify_payload{};
  ASSERT_EQ(BioSPI_VerifyMatch(1, 0, &by_handle, &by_handle, &adapted, &result, &fmr, &verify_payload), BioAPI_OK);
  EXPECT_EQ(adapted, 11u);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(fmr, 77);
  ASSERT_EQ(verify_payload.Length, 2u);
  EXPECT_EQ(static_cast<const std::uint8_t*>(verify_payload.Data)[1], 8);

  AnswerWith<CVCData_IdentifyMatch>(VCDataType::kIdentifyMatch, [&](CVCData_IdentifyMatch& m) {
    std::uint32_t index = 3;
    BioAPI_UUID uuid = {7};
    // The candidate's form decides which union member is valid: a position for an array, a UUID
    // for a database. One of each makes the relay copy both kinds.
    BioAPI_CANDIDATE found[2] = {{BioAPI_ARRAY_TYPE, {.BIRInArray = &index}, 5},
                                 {BioAPI_DB_TYPE, {.BIRInDataBase = &uuid}, 6}};
    m.SetResult(found, 2, 0);
  });
  const BioAPI_DB_HANDLE database = 1;
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_DB_TYPE, {const_cast<BioAPI_DB_HANDLE*>(&database)}};
  BioAPI_CANDIDATE* candidates = nullptr;
  ASSERT_EQ(BioSPI_IdentifyMatch(1, 0, &by_handle, &population, 0, 0, 2, &count, &candidates, 0), BioAPI_OK);
  ASSERT_EQ(count, 2u);
  // The position and the UUID were locals of the script, so reading them here shows that the
  // values were copied and not just the pointers.
  EXPECT_EQ(*candidates[0].BIR.BIRInArray, 3u);
  EXPECT_EQ((*candidates[1].BIR.BIRInDataBase)[0], 7);
  EXPECT_EQ(candidates[1].FMRAchieved, 6);

  const std::uint8_t data[] = {4, 4, 4, 4};
  AnswerWith<CVCData_GetBIRFromHandle>(VCDataType::kGetBIRFromHandle, [&](CVCData_GetBIRFromHandle& m) {
    m.bir.Header.Quality = 80;
    m.bir.BiometricData = {sizeof data, m.storage().Copy(data, sizeof data)};
  });
  BioAPI_BIR bir{};
  ASSERT_EQ(BioSPI_GetBIRFromHandle(1, 2, &bir), BioAPI_OK);
  EXPECT_EQ(bir.Header.Quality, 80);
  EXPECT_EQ(bir.BiometricData.Length, 4u);
  // A part that the reply leaves empty comes back as a null pointer and adds no block to the count
  // below.
  EXPECT_EQ(bir.SecurityBlock.Data, nullptr);

  // The schema array and one property block, the payload, the candidate
  // array and its two values, the record's data.
  EXPECT_EQ(RelayOutstandingBlocks(), 2u + 1u + 3u + 1u);
  // Each block is given back on its own, as freeing an array does not free what its elements point
  // to. The pointers are all read while the list is built, before the first free, so releasing an
  // array does not disturb the later entries.
  for (void* block : {static_cast<void*>(schemas[0].UnitProperty.Data), static_cast<void*>(schemas),
                      static_cast<void*>(verify_payload.Data), static_cast<void*>(candidates[0].BIR.BIRInArray),
                      static_cast<void*>(candidates[1].BIR.BIRInDataBase), static_cast<void*>(candidates),
                      static_cast<void*>(bir.BiometricData.Data)}) {
    EXPECT_EQ(BioSPI_Free(block), BioAPI_OK);
  }
  EXPECT_EQ(RelayOutstandingBlocks(), 0u);
  // A block that is not the relay's is refused, never freed.
  EXPECT_EQ(BioSPI_Free(&count), kBadInput);

  AnswerWith<CVCData_IdentifyMatch>(VCDataType::kIdentifyMatch, [](CVCData_IdentifyMatch& m) { m.SetResult(nullptr, 0, 0); });
  // Starts from a pointer that is not null, so the null afterwards must have been written by the
  // relay. An empty result thus clears the caller's pointer instead of leaving an old one.
  candidates = reinterpret_cast<BioAPI_CANDIDATE*>(&count);
  ASSERT_EQ(BioSPI_IdentifyMatch(1, 0, &by_handle, &population, 0, 0, 2, &count, &candidates, 0), BioAPI_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(candidates, nullptr);
}

TEST_F(RelayRemoteModeTest, AMalformedReplyFails701AndLeavesTheOutputsAlone) {
  ASSERT_EQ(Load(), BioAPI_OK);
  // The first four bytes are a result of 0, so the failure cannot come from the client's code. The
  // next four, lowest byte first, are 0x000F4240, which is 1,000,000. The relay must check such a
  // count against the bytes that are left before it relies on it.
  client_->SetScript([](ScriptedClientPc& client, const ScriptedClientPc::Request& request) {
    // A result, then a count of a million candidates and no bytes for them.
    const std::uint8_t payload[] = {0, 0, 0, 0, 0x40, 0x42, 0x0F, 0};
    client.Send(request.header, payload);
  });
  BioAPI_BIR_HANDLE held = 4;
  const BioAPI_INPUT_BIR by_handle{BioAPI_BIR_HANDLE_INPUT, {reinterpret_cast<BioAPI_DBBIR_ID*>(&held)}};
  const BioAPI_DB_HANDLE database = 1;
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_DB_TYPE, {const_cast<BioAPI_DB_HANDLE*>(&database)}};
  // Both outputs start with recognisable values, 99 and the address of count, so that even a
  // partial write would show.
  std::uint32_t count = 99;
  BioAPI_CANDIDATE* candidates = reinterpret_cast<BioAPI_CANDIDATE*>(&count);
  EXPECT_EQ(BioSPI_IdentifyMatch(1, 0, &by_handle, &population, 0, 0, 2, &count, &candidates, 0), kCallFailed);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(candidates, reinterpret_cast<BioAPI_CANDIDATE*>(&count));
  // A reply given up halfway must leave no block behind, since the caller received no pointer to
  // free.
  EXPECT_EQ(RelayOutstandingBlocks(), 0u);
}

TEST_F(RelayRemoteModeTest, WhenTheSessionCannotBeFoundNothingIsSent) {
  ASSERT_EQ(Load(), BioAPI_OK);
  // Replaces the session override with one for the same session whose lookup fails with access
  // denied. The load came first, so the link is already started and it is the next call that meets
  // the error.
  session_.emplace(host_->session_id(), platform::kErrorAccessDenied);
  EXPECT_EQ(BioSPI_BSPDetach(1), kCallFailed);
  // The one request is the load; the detach failed before it was sent.
  EXPECT_EQ(client_->Requests().size(), 1u);
}

}  // namespace
}  // namespace torven::testing
