// ClientConnection: the client PC's end of a remote session (the remote-
// desktop client's side of its static virtual channels). It connects to a
// session host's client socket naming its channels, sends messages to the
// session and receives what processes of the session wrote.
//
// Besides whole messages it can send single chunks exactly as given, so a
// test can play a client PC that splits, delays, drops or duplicates chunks
// and disconnects anywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::remote_desktop {

class TORVEN_PLATFORM_API ClientConnection {
 public:
  // Connects to the session host listening at `socket_path` with the static
  // channels `channels` (up to 30 names of 1 to 7 characters). Errors: 2 no
  // host there, 5 not allowed, 183 a client is already connected, 87 a bad
  // channel list.
  static Result<std::unique_ptr<ClientConnection>> Connect(const std::filesystem::path& socket_path,
                                                           const std::vector<std::string>& channels);

  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Sends `message` on `channel` in chunks of 1600 bytes.
  [[nodiscard]] Status Send(std::string_view channel, std::span<const std::uint8_t> message);

  // Sends one chunk as given: `flags` of host_wire.h (first 1, last 2) and
  // the message's `total_length`.
  [[nodiscard]] Status SendChunk(std::string_view channel, std::uint32_t flags, std::uint32_t total_length,
                                 std::span<const std::uint8_t> bytes);

  struct Message {
    std::string channel;
    std::vector<std::uint8_t> bytes;
  };

  // The next whole message a process of the session wrote, waiting up to
  // `wait_ms` of real time; nothing when none came or the session ended.
  std::optional<Message> Receive(std::uint32_t wait_ms);

  // Leaves the session; every open channel of it fails its reads from then on.
  void Disconnect();

  bool connected() const;

  struct Impl;

 private:
  explicit ClientConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace torven::platform::remote_desktop
