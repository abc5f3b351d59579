// Virtual-channel add-ins of the remote-desktop client: our stand-in for the
// interface a client add-in sees (cchannel.h of the client). The client
// host (remote_desktop/client_host.h) loads each registered add-in, calls
// its one export VirtualChannelEntry with a fresh entry-point table, and
// raises the init and open events below on the procedures it was given.
#pragma once

#include <cstdint>

namespace torven::platform {

using ChannelUint = std::uint32_t;

// Results of the table's functions.
inline constexpr ChannelUint CHANNEL_RC_OK = 0;
inline constexpr ChannelUint CHANNEL_RC_ALREADY_INITIALIZED = 1;
inline constexpr ChannelUint CHANNEL_RC_NOT_INITIALIZED = 2;
inline constexpr ChannelUint CHANNEL_RC_ALREADY_CONNECTED = 3;
inline constexpr ChannelUint CHANNEL_RC_NOT_CONNECTED = 4;
inline constexpr ChannelUint CHANNEL_RC_TOO_MANY_CHANNELS = 5;
inline constexpr ChannelUint CHANNEL_RC_BAD_CHANNEL = 6;
inline constexpr ChannelUint CHANNEL_RC_BAD_CHANNEL_HANDLE = 7;
inline constexpr ChannelUint CHANNEL_RC_NULL_DATA = 10;
inline constexpr ChannelUint CHANNEL_RC_ZERO_LENGTH = 11;
inline constexpr ChannelUint CHANNEL_RC_BAD_INIT_HANDLE = 14;
inline constexpr ChannelUint CHANNEL_RC_NOT_OPEN = 15;
inline constexpr ChannelUint CHANNEL_RC_BAD_PROC = 16;
inline constexpr ChannelUint CHANNEL_RC_NO_MEMORY = 17;
inline constexpr ChannelUint CHANNEL_RC_UNSUPPORTED_VERSION = 20;

// Init events.
inline constexpr ChannelUint CHANNEL_EVENT_CONNECTED = 1;
inline constexpr ChannelUint CHANNEL_EVENT_DISCONNECTED = 3;
inline constexpr ChannelUint CHANNEL_EVENT_TERMINATED = 4;
// Open events.
inline constexpr ChannelUint CHANNEL_EVENT_DATA_RECEIVED = 10;
inline constexpr ChannelUint CHANNEL_EVENT_WRITE_COMPLETE = 11;
inline constexpr ChannelUint CHANNEL_EVENT_WRITE_CANCELLED = 12;

// Chunk flags of a received piece and its length.
inline constexpr ChannelUint CHANNEL_FLAG_MIDDLE = 0;
inline constexpr ChannelUint CHANNEL_FLAG_FIRST = 1;
inline constexpr ChannelUint CHANNEL_FLAG_LAST = 2;
inline constexpr ChannelUint CHANNEL_FLAG_ONLY = CHANNEL_FLAG_FIRST | CHANNEL_FLAG_LAST;
inline constexpr ChannelUint CHANNEL_CHUNK_LENGTH = 1600;

inline constexpr std::uint32_t CHANNEL_OPTION_INITIALIZED = 0x80000000;
inline constexpr std::uint32_t VIRTUAL_CHANNEL_VERSION_WIN2000 = 1;
inline constexpr int CHANNEL_NAME_LEN = 7;
inline constexpr int CHANNEL_MAX_COUNT = 30;

struct CHANNEL_DEF {
  char name[CHANNEL_NAME_LEN + 1];
  std::uint32_t options;
};

using PCHANNEL_INIT_EVENT_FN = void (*)(void* init_handle, ChannelUint event, void* data, ChannelUint data_length);
using PCHANNEL_OPEN_EVENT_FN = void (*)(std::uint32_t open_handle, ChannelUint event, void* data,
                                        std::uint32_t data_length, std::uint32_t total_length,
                                        std::uint32_t data_flags);

using PVIRTUALCHANNELINIT = ChannelUint (*)(void** init_handle, CHANNEL_DEF* channels, int channel_count,
                                            std::uint32_t version_requested, PCHANNEL_INIT_EVENT_FN init_event);
using PVIRTUALCHANNELOPEN = ChannelUint (*)(void* init_handle, std::uint32_t* open_handle, const char* channel_name,
                                            PCHANNEL_OPEN_EVENT_FN open_event);
using PVIRTUALCHANNELCLOSE = ChannelUint (*)(std::uint32_t open_handle);
// Returns at once; the client reads `data` later and raises
// CHANNEL_EVENT_WRITE_COMPLETE (or _CANCELLED) with `user_data`.
using PVIRTUALCHANNELWRITE = ChannelUint (*)(std::uint32_t open_handle, void* data, std::uint32_t data_length,
                                             void* user_data);

struct CHANNEL_ENTRY_POINTS {
  std::uint32_t cbSize;
  std::uint32_t protocolVersion;
  PVIRTUALCHANNELINIT pVirtualChannelInit;
  PVIRTUALCHANNELOPEN pVirtualChannelOpen;
  PVIRTUALCHANNELCLOSE pVirtualChannelClose;
  PVIRTUALCHANNELWRITE pVirtualChannelWrite;
};

// The export every add-in has: TRUE (1) when it registered its channels.
using PVIRTUALCHANNELENTRY = int (*)(CHANNEL_ENTRY_POINTS* entry_points);

}  // namespace torven::platform
