/*
 * Plays the remote-desktop client under the relay add-in. A static entry-point table hands the
 * add-in plain functions that keep its callbacks and record what it writes in one process-wide
 * state. The fixture raises events through those callbacks and takes replies out of the record.
 * SetUp has to register the table before an event can be raised, and the connected event has to
 * come before requests are delivered. Add-in threads and the test thread meet at the state's mutex
 * and condition variable.
 */
#include "tests/remotesensor/client/relay_client_fixture.h"

#include <chrono>
#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/registry.h"
#include "remotesensor/protocol/vc_messages.h"
#include "remotesensor/settings/relay_registry.h"

namespace torven::testing {
namespace {

namespace registry = platform::registry;
using remotesensor::VCDataType;

constexpr std::uint32_t kOpenHandle = 7;

// The remote-desktop client the test plays; its table's functions are plain
// functions, so its state is the process's.
struct ScriptedClient {
  // Not recursive, so it is released before an event function is called: the add-in may call Open
  // or Write from inside one.
  std::mutex mutex;
  std::condition_variable changed;
  platform::PCHANNEL_INIT_EVENT_FN init_event = nullptr;
  platform::PCHANNEL_OPEN_EVENT_FN open_event = nullptr;
  // Oldest first; Written takes messages out, NothingWritten only looks.
  std::deque<WrittenMessage> written;
  // The user_data of writes accepted but not yet completed, in the order they came.
  std::vector<void*> held;
  bool hold = false;
  bool refuse = false;
  platform::Win32Error refuse_reason = 0;
};

// Built on first use and kept for the life of the process, so the callbacks registered by one test
// are still there for the next.
ScriptedClient& Scripted() {
  static ScriptedClient scripted;
  return scripted;
}

int init_token;

platform::ChannelUint Init(void** handle, platform::CHANNEL_DEF* channels, int, std::uint32_t,
                           platform::PCHANNEL_INIT_EVENT_FN init_event) {
  std::lock_guard guard(Scripted().mutex);
  *handle = &init_token;
  // A callback left by an earlier registration means a repeat, which is answered with "already
  // initialized" while the new callback still replaces the old one.
  const bool again = Scripted().init_event != nullptr;
  Scripted().init_event = init_event;
  channels[0].options = platform::CHANNEL_OPTION_INITIALIZED;
  return again ? platform::CHANNEL_RC_ALREADY_INITIALIZED : platform::CHANNEL_RC_OK;
}

platform::ChannelUint Open(void*, std::uint32_t* handle, const char*, platform::PCHANNEL_OPEN_EVENT_FN open_event) {
  std::lock_guard guard(Scripted().mutex);
  Scripted().open_event = open_event;
  *handle = kOpenHandle;
  return platform::CHANNEL_RC_OK;
}

platform::ChannelUint Close(std::uint32_t) { return platform::CHANNEL_RC_OK; }

// A refused write is neither recorded nor completed. An accepted one is recorded if it splits into
// header and payload, and is completed either way: at once on the writing thread, or later by
// FinishHeldWrites.
platform::ChannelUint Write(std::uint32_t, void* data, std::uint32_t length, void* user_data) {
  {
    std::lock_guard guard(Scripted().mutex);
    if (Scripted().refuse) {
      // With reason 0 the thread's last error stays as an earlier call left it, which lets a test
      // check that the add-in does not report a stale one.
      if (Scripted().refuse_reason != 0) platform::SetLastWin32Error(Scripted().refuse_reason);
      return platform::CHANNEL_RC_NOT_CONNECTED;
    }
  }
  const auto message = remotesensor::SplitMessage({static_cast<const std::uint8_t*>(data), length});
  platform::PCHANNEL_OPEN_EVENT_FN complete = nullptr;
  {
    std::lock_guard guard(Scripted().mutex);
    if (message) {
      Scripted().written.push_back({message->header, {message->payload.begin(), message->payload.end()}});
    }
    if (Scripted().hold) {
      Scripted().held.push_back(user_data);
    } else {
      // Only copied here; the call waits until the lock is released.
      complete = Scripted().open_event;
    }
    Scripted().changed.notify_all();
  }
  if (complete != nullptr) complete(kOpenHandle, platform::CHANNEL_EVENT_WRITE_COMPLETE, user_data, length, length, 3);
  return platform::CHANNEL_RC_OK;
}

platform::CHANNEL_ENTRY_POINTS table{sizeof(platform::CHANNEL_ENTRY_POINTS), 1, Init, Open, Close, Write};

}  // namespace

void RelayClientTest::SetUp() {
  registry::SetMachineWriteAllowedForTesting(true);
  const std::string path = std::string(FAKE_BSP_DIR) + "/FakeBSP.dll";
  // The braces spell the same bytes as kClientProvider; the two must change together, or the
  // add-in's loads would not find this entry.
  auto provider = registry::Key::Create(registry::Hive::kLocalMachine,
                                        std::string(remotesensor::kRBSPRootKeyPath) +
                                            "\\{e41a9357-67df-44d5-80e3-64935d21b642}",
                                        registry::Access::kAll);
  ASSERT_TRUE(provider);
  ASSERT_TRUE(provider->SetString("Path", path).ok());
  auto module = platform::Module::Load(path);
  ASSERT_TRUE(module);
  fake_module_ = std::move(*module);
  using Control = FakeBspControl* (*)();
  fake_ = reinterpret_cast<Control>(fake_module_->Resolve("FakeBsp_Control"))();
  fake_->Reset();
  {
    std::lock_guard guard(Scripted().mutex);
    Scripted().written.clear();
    Scripted().hold = false;
    Scripted().refuse = false;
  }
  ASSERT_EQ(client().VirtualChannelEntry(&table), 1);
}

// The disconnect comes first, so the add-in drops its modules while the test's settings still
// hold. It is also raised when a test never connected or has disconnected already.
void RelayClientTest::TearDown() {
  Disconnect();
  client().SetHeldByteLimitForTesting(std::nullopt);
  registry::SetMachineWriteAllowedForTesting(std::nullopt);
}

void RelayClientTest::Connect() { Scripted().init_event(&init_token, platform::CHANNEL_EVENT_CONNECTED, nullptr, 0); }

void RelayClientTest::Disconnect() {
  Scripted().init_event(&init_token, platform::CHANNEL_EVENT_DISCONNECTED, nullptr, 0);
}

void RelayClientTest::Deliver(std::uint32_t sequence, VCDataType type, const ServerProcess& from,
                              const CSecureBuffer& payload) {
  CSecureBuffer message;
  remotesensor::VCBuildMessage(sequence, type, from.session_id, from.process_id, from.thread_id, payload, message);
  DeliverMessage({message.data(), message.size()});
}

// A message of 4000 bytes goes as 1600 (first), 1600 (middle) and 800 (last), each with the total
// 4000. One of up to 1600 bytes is a single chunk flagged both first and last, and so is an empty
// one, because the loop body runs before its test.
void RelayClientTest::DeliverMessage(std::span<const std::uint8_t> message) {
  const auto total = static_cast<std::uint32_t>(message.size());
  std::uint32_t at = 0;
  do {
    const std::uint32_t length = std::min<std::uint32_t>(platform::CHANNEL_CHUNK_LENGTH, total - at);
    std::uint32_t flags = at == 0 ? platform::CHANNEL_FLAG_FIRST : platform::CHANNEL_FLAG_MIDDLE;
    if (at + length == total) flags |= platform::CHANNEL_FLAG_LAST;
    Scripted().open_event(kOpenHandle, platform::CHANNEL_EVENT_DATA_RECEIVED,
                          const_cast<std::uint8_t*>(message.data()) + at, length, total, flags);
    at += length;
  } while (at < total);
}

void RelayClientTest::Request(std::uint32_t sequence, VCDataType type, const ServerProcess& from,
                              const remotesensor::CVCData& message) {
  CSecureBuffer payload;
  message.WriteRequest(payload);
  Deliver(sequence, type, from, payload);
}

// The record is searched before any waiting, so a message written earlier is found at once. The
// match is removed and others stay, so a repeated call gives the next one; a time-out gives
// nullopt.
std::optional<WrittenMessage> RelayClientTest::Written(VCDataType type, std::optional<std::uint32_t> sequence) {
  std::unique_lock lock(Scripted().mutex);
  std::optional<WrittenMessage> found;
  Scripted().changed.wait_for(lock, std::chrono::seconds(10), [&] {
    auto& written = Scripted().written;
    for (auto it = written.begin(); it != written.end(); ++it) {
      if (it->header.type == static_cast<std::uint32_t>(type) && (!sequence || it->header.sequence == *sequence)) {
        found = std::move(*it);
        written.erase(it);
        return true;
      }
    }
    return false;
  });
  return found;
}

// A matching message that was recorded earlier and not yet taken also makes this false.
bool RelayClientTest::NothingWritten(VCDataType type) {
  std::unique_lock lock(Scripted().mutex);
  return !Scripted().changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
    for (const auto& message : Scripted().written) {
      if (message.header.type == static_cast<std::uint32_t>(type)) return true;
    }
    return false;
  });
}

// A payload shorter than 4 bytes gives 0.
BioAPI_RETURN RelayClientTest::ResultOf(const WrittenMessage& reply) {
  std::uint32_t result = 0;
  if (reply.payload.size() >= 4) std::memcpy(&result, reply.payload.data(), 4);
  return result;
}

// Loads all use sequence 1; taking each reply out of the record keeps a later load from reading an
// earlier one's. No reply in time gives 0xFFFFFFFF.
BioAPI_RETURN RelayClientTest::LoadAs(const ServerProcess& process) {
  remotesensor::CVCData_BSPLoad load;
  std::memcpy(load.bsp_uuid, kClientProvider, sizeof load.bsp_uuid);
  load.event_handler = 1;
  load.bfp_enumeration_handler = 1;
  load.memory_free_handler = 1;
  Request(1, VCDataType::kBSPLoad, process, load);
  const auto reply = Written(VCDataType::kBSPLoad, 1);
  return reply ? ResultOf(*reply) : 0xFFFFFFFF;
}

BioAPI_RETURN RelayClientTest::AttachAs(const ServerProcess& process, BioAPI_HANDLE handle) {
  remotesensor::CVCData_BSPAttach attach;
  std::memcpy(attach.bsp_uuid, kClientProvider, sizeof attach.bsp_uuid);
  attach.version = 0x20;
  attach.bsp_handle = handle;
  Request(2, VCDataType::kBSPAttach, process, attach);
  const auto reply = Written(VCDataType::kBSPAttach, 2);
  return reply ? ResultOf(*reply) : 0xFFFFFFFF;
}

void RelayClientTest::RefuseWrites(bool refuse, platform::Win32Error reason) {
  std::lock_guard guard(Scripted().mutex);
  Scripted().refuse = refuse;
  Scripted().refuse_reason = reason;
}

void RelayClientTest::HoldWrites() {
  std::lock_guard guard(Scripted().mutex);
  Scripted().hold = true;
}

void RelayClientTest::FinishHeldWrites(std::uint32_t event, bool keep_holding) {
  std::vector<void*> held;
  {
    std::lock_guard guard(Scripted().mutex);
    // Swapped out under the lock, so a write that arrives while these are being completed is left
    // for the next call.
    held.swap(Scripted().held);
    // Set before the events are raised: a completed sender frees its thread, and the next reply
    // may be written at once and must already find the new setting.
    Scripted().hold = keep_holding;
  }
  for (void* user_data : held) Scripted().open_event(kOpenHandle, event, user_data, 0, 0, 0);
}

}  // namespace torven::testing
