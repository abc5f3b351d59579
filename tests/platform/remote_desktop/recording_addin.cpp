// See recording_addin.h.
#include "tests/platform/remote_desktop/recording_addin.h"

#include <thread>

#include "platform/channel_addin.h"

namespace {

using namespace torven::platform;

// The callbacks below share this state. The entry function fills table before it registers
// InitEvent, and the connected event sets client_thread and open_handle.
torven::testing::RecordingAddInControl control;
CHANNEL_ENTRY_POINTS table{};
void* init_handle = nullptr;
std::uint32_t open_handle = 0;
std::thread::id client_thread;
std::vector<std::uint8_t> received;
std::vector<std::uint8_t> echo;  // read by the host's writer after Write returned
// The addresses of these two go along with the writes and come back in the completion events, so
// they must outlive Received.
int first_echo = 1;
int second_echo = 2;

// Compares the whole value, not single bits: a flag word with further bits set would be named
// "middle".
const char* FlagName(ChannelUint flags) {
  switch (flags) {
    case CHANNEL_FLAG_FIRST:
      return "first";
    case CHANNEL_FLAG_LAST:
      return "last";
    case CHANNEL_FLAG_ONLY:
      return "only";
    default:
      return "middle";
  }
}

const char* Thread() { return std::this_thread::get_id() == client_thread ? "client thread" : "other thread"; }

void Received(const void* data, ChannelUint length, ChannelUint total, ChannelUint flags) {
  control.Note("data " + std::to_string(length) + " of " + std::to_string(total) + " " + FlagName(flags) + " on " +
               Thread());
  // An "only" chunk has both the first and the last bit, so it passes both tests here: it clears
  // the old bytes and is echoed at once.
  if ((flags & CHANNEL_FLAG_FIRST) != 0) received.clear();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  received.insert(received.end(), bytes, bytes + length);
  if ((flags & CHANNEL_FLAG_LAST) == 0) return;
  // The writes read from echo, so received can be cleared for the next message while they are
  // pending.
  echo = received;
  for (int* tag : {&first_echo, &second_echo}) {
    const ChannelUint written =
        table.pVirtualChannelWrite(open_handle, echo.data(), static_cast<std::uint32_t>(echo.size()), tag);
    control.Note("write " + std::to_string(*tag) + " returned " + std::to_string(written));
  }
}

void OpenEvent(std::uint32_t, ChannelUint event, void* data, ChannelUint length, ChannelUint total,
               ChannelUint flags) {
  if (event == CHANNEL_EVENT_DATA_RECEIVED) return Received(data, length, total, flags);
  // A null pointer is noted as tag 0, which neither echo uses.
  const int tag = data != nullptr ? *static_cast<int*>(data) : 0;
  control.Note(std::string(event == CHANNEL_EVENT_WRITE_COMPLETE ? "complete " : "cancelled ") +
               std::to_string(tag) + " on " + Thread());
  // Noted before the hold, so a test that sees the writer held also finds "complete 1" among the
  // events.
  if (event == CHANNEL_EVENT_WRITE_COMPLETE && tag == first_echo) control.HoldWriter();
}

void InitEvent(void* handle, ChannelUint event, void*, ChannelUint) {
  // Must come before the note, because Thread() compares with it. Until then it holds the default
  // id, which no running thread has, so earlier events read "other thread".
  if (event == CHANNEL_EVENT_CONNECTED) client_thread = std::this_thread::get_id();
  control.Note("init " + std::to_string(event) + " on " + Thread());
  if (event == CHANNEL_EVENT_CONNECTED) {
    const ChannelUint opened = table.pVirtualChannelOpen(handle, &open_handle, "TVREC", OpenEvent);
    if (opened != CHANNEL_RC_OK) control.Note("open failed");
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int VirtualChannelEntry(CHANNEL_ENTRY_POINTS* entry_points) {
  // Copied because the callbacks go on calling through it after this function has returned.
  table = *entry_points;
  CHANNEL_DEF channel{"TVREC", 0};
  const ChannelUint result =
      table.pVirtualChannelInit(&init_handle, &channel, 1, VIRTUAL_CHANNEL_VERSION_WIN2000, InitEvent);
  control.Note("entry");
  return result == CHANNEL_RC_OK ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) torven::testing::RecordingAddInControl* RecordingAddIn_Control() {
  return &control;
}
