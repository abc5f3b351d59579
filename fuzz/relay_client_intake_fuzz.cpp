// Any bytes as what the remote-desktop client hands RemoteSensorClient in
// one session: chunks of server messages with any flags, and a server that
// stops and starts reading what the add-in writes. The requests reach the
// spying provider (relay_spy_setup.h). The bounds on the bytes held for the
// server and on the module table are lowered so that inputs reach them: the
// add-in never holds more, and once the session has ended it holds nothing
// and every block the provider handed out is back.
//
// The input is a run of steps, each picked by its first byte:
//   0 mod 3  a chunk: its flags byte, its length (two bytes, little-endian,
//            at most 1600), then its bytes (fewer when the input ends)
//   1 mod 3  the server stops reading: writes wait
//   2 mod 3  the server reads: the waiting writes complete
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "fuzz/relay_spy_setup.h"
#include "platform/channel_addin.h"
#include "remotesensor/client/relay_client.h"

namespace {

using namespace torven;
using namespace torven::remotesensor;

constexpr std::size_t kHeldLimit = 8 * 1024;
constexpr std::size_t kModuleLimit = 4;
constexpr std::uint32_t kOpenHandle = 3;

void Check(bool holds) {
  if (!holds) std::abort();
}

// The remote-desktop client the target plays.
struct Scripted {
  std::mutex mutex;
  platform::PCHANNEL_INIT_EVENT_FN init_event = nullptr;
  platform::PCHANNEL_OPEN_EVENT_FN open_event = nullptr;
  bool hold = false;
  std::vector<void*> held;
};

Scripted& RdpClient() {
  static Scripted scripted;
  return scripted;
}

int init_token;

platform::ChannelUint Init(void** handle, platform::CHANNEL_DEF* channels, int, std::uint32_t,
                           platform::PCHANNEL_INIT_EVENT_FN init_event) {
  *handle = &init_token;
  RdpClient().init_event = init_event;
  channels[0].options = platform::CHANNEL_OPTION_INITIALIZED;
  return platform::CHANNEL_RC_OK;
}

platform::ChannelUint Open(void*, std::uint32_t* handle, const char*, platform::PCHANNEL_OPEN_EVENT_FN open_event) {
  RdpClient().open_event = open_event;
  *handle = kOpenHandle;
  return platform::CHANNEL_RC_OK;
}

platform::ChannelUint Close(std::uint32_t) { return platform::CHANNEL_RC_OK; }

platform::ChannelUint Write(std::uint32_t, void*, std::uint32_t, void* user_data) {
  {
    std::lock_guard guard(RdpClient().mutex);
    if (RdpClient().hold) {
      RdpClient().held.push_back(user_data);
      return platform::CHANNEL_RC_OK;
    }
  }
  RdpClient().open_event(kOpenHandle, platform::CHANNEL_EVENT_WRITE_COMPLETE, user_data, 0, 0, 0);
  return platform::CHANNEL_RC_OK;
}

platform::CHANNEL_ENTRY_POINTS table{sizeof(platform::CHANNEL_ENTRY_POINTS), 1, Init, Open, Close, Write};

// Ends the held writes with `event`; later writes wait when `hold`.
void FinishHeld(std::uint32_t event, bool hold) {
  std::vector<void*> held;
  {
    std::lock_guard guard(RdpClient().mutex);
    held.swap(RdpClient().held);
    RdpClient().hold = hold;
  }
  for (void* user_data : held) RdpClient().open_event(kOpenHandle, event, user_data, 0, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::RelaySpyOutstanding outstanding = fuzzing::PrepareRelaySpy();
  client::CRelayClient& relay = client::RelayClient();
  static const bool registered = [&] {
    relay.SetHeldByteLimitForTesting(kHeldLimit);
    relay.SetModuleLimitForTesting(kModuleLimit);
    return relay.VirtualChannelEntry(&table) == 1;
  }();
  Check(registered);
  RdpClient().init_event(&init_token, platform::CHANNEL_EVENT_CONNECTED, nullptr, 0);
  // No message half-joined by the last input: a first chunk of no bytes
  // leaves the joiner as it was made.
  RdpClient().open_event(kOpenHandle, platform::CHANNEL_EVENT_DATA_RECEIVED, nullptr, 0, 0, platform::CHANNEL_FLAG_FIRST);
  for (std::size_t at = 0; at < size;) {
    const std::uint8_t step = data[at++];
    if (step % 3 == 1) {
      FinishHeld(platform::CHANNEL_EVENT_WRITE_COMPLETE, true);
    } else if (step % 3 == 2) {
      FinishHeld(platform::CHANNEL_EVENT_WRITE_COMPLETE, false);
    } else if (size - at >= 3) {
      const std::uint32_t flags = data[at];
      const std::size_t asked = (data[at + 1] | (data[at + 2] << 8)) % (platform::CHANNEL_CHUNK_LENGTH + 1);
      at += 3;
      const std::size_t length = std::min(asked, size - at);
      RdpClient().open_event(kOpenHandle, platform::CHANNEL_EVENT_DATA_RECEIVED, const_cast<std::uint8_t*>(data + at),
                          static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(length), flags);
      at += length;
    } else {
      break;
    }
    Check(relay.held_request_bytes() <= kHeldLimit && relay.unread_bytes() <= kHeldLimit &&
          relay.loaded_modules() <= kModuleLimit);
  }
  // A server reading at the end lets every request end: the module table
  // they leave holds no more than its bound.
  const bool holding = [] {
    std::lock_guard guard(RdpClient().mutex);
    return RdpClient().hold;
  }();
  if (!holding) {
    while (relay.message_threads() != 0) std::this_thread::yield();
    Check(relay.loaded_modules() <= kModuleLimit);
  }
  // The session ends; the client cancels the writes it never sent.
  RdpClient().init_event(&init_token, platform::CHANNEL_EVENT_DISCONNECTED, nullptr, 0);
  FinishHeld(platform::CHANNEL_EVENT_WRITE_CANCELLED, false);
  Check(relay.held_request_bytes() == 0 && relay.unread_bytes() == 0 && relay.loaded_modules() == 0 &&
        outstanding() == 0);
  return 0;
}
