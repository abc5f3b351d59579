// ClientHost: our stand-in for the remote-desktop client program on the
// client PC. It loads the virtual-channel add-ins registered for the user
// (HKCU "Software\Microsoft\Terminal Server Client\Default\AddIns\<key>",
// value "Name"; a bare name is a module of the machine root's modules
// folder), calls each one's VirtualChannelEntry with a fresh table
// (platform/channel_addin.h), and serves them over a ClientConnection:
//
// - Connect raises CHANNEL_EVENT_CONNECTED, then every message of the
//   session is raised as CHANNEL_EVENT_DATA_RECEIVED pieces of up to 1600
//   bytes with the total length and chunk flags, all on the one client
//   thread.
// - The table's write returns at once; the writer thread reads the buffer
//   later, sends it and raises CHANNEL_EVENT_WRITE_COMPLETE with the user
//   pointer. Writes still pending when the link goes get
//   CHANNEL_EVENT_WRITE_CANCELLED instead, so a sender that frees its buffer
//   too early is caught.
// - CHANNEL_EVENT_DISCONNECTED when Disconnect is called or the session ends;
//   CHANNEL_EVENT_TERMINATED when the host is destroyed, then the add-ins are
//   unloaded.
//
// One host per process: the table's functions carry no context of their own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::remote_desktop {

// HKCU key under which add-ins are registered.
inline constexpr std::string_view kAddInsKeyPath = "Software\\Microsoft\\Terminal Server Client\\Default\\AddIns";

class TORVEN_PLATFORM_API ClientHost {
 public:
  // Loads the registered add-ins. An add-in that cannot be loaded, has no
  // entry or whose entry answers FALSE is left out. Errors: 183 when a host
  // already lives in this process.
  static Result<std::unique_ptr<ClientHost>> Create();

  ~ClientHost();
  ClientHost(const ClientHost&) = delete;
  ClientHost& operator=(const ClientHost&) = delete;

  // Connects to the session host at `socket_path` with the add-ins'
  // channels and starts serving. Errors: ClientConnection::Connect's, 87
  // when no add-in registered a channel, 183 when already connected.
  Status Connect(const std::filesystem::path& socket_path);

  // Leaves the session (nothing when not connected) and waits until the
  // add-ins have seen CHANNEL_EVENT_DISCONNECTED.
  void Disconnect();

  // False once the session has ended or the link broke.
  bool connected() const;

  // Add-ins that registered channels.
  std::size_t addin_count() const;

  struct Impl;

 private:
  explicit ClientHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace torven::platform::remote_desktop
