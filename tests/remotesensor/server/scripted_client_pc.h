// A client PC for the relay's tests and benchmarks, over the session
// stand-in's ClientConnection: one thread receives what the server writes,
// another hands each request in turn to the script, which answers (or not)
// with replies, callbacks or raw bytes, and may wait for the server's
// replies to its callbacks meanwhile. By default a request is answered with
// result 0 and empty outputs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/remote_desktop/client_connection.h"
#include "remotesensor/protocol/vc_data.h"
#include "remotesensor/protocol/vc_message.h"

namespace torven::testing {

class ScriptedClientPc {
 public:
  struct Request {
    remotesensor::VCMessageHeader header;
    std::vector<std::uint8_t> payload;
  };
  // Called on the client's thread for every request.
  using Script = std::function<void(ScriptedClientPc&, const Request&)>;

  explicit ScriptedClientPc(std::unique_ptr<platform::remote_desktop::ClientConnection> connection);
  ~ScriptedClientPc();

  void SetScript(Script script);

  // Replies to `request` with `message` (its WriteReply), copying the header.
  void Reply(const Request& request, const remotesensor::CVCData& message);
  // Answers with result 0 and default outputs (the default script).
  void ReplyDefault(const Request& request);
  // Sends a callback message of `type` with `message`'s request payload,
  // carrying `request`'s session, process and thread ids.
  void SendCallback(const remotesensor::VCMessageHeader& request, remotesensor::VCDataType type,
                    std::uint32_t sequence, const remotesensor::CVCData& message);
  // Sends `header` and `payload` as one message.
  void Send(const remotesensor::VCMessageHeader& header, std::span<const std::uint8_t> payload);
  void SendBytes(std::span<const std::uint8_t> bytes);

  // Waits (real time, bounded) until `count` requests came; all of them.
  std::vector<Request> WaitForRequests(std::size_t count);
  std::vector<Request> Requests();
  // The same for the server's replies to callback messages.
  std::vector<Request> WaitForCallbackReplies(std::size_t count);

  platform::remote_desktop::ClientConnection& connection() { return *connection_; }

  void Disconnect();

 private:
  void Receive();
  void Serve();

  std::unique_ptr<platform::remote_desktop::ClientConnection> connection_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Script script_;
  std::vector<Request> requests_;
  std::vector<Request> callback_replies_;
  std::deque<Request> unserved_;
  bool stop_ = false;
  std::thread receiver_;
  std::thread server_;
};

}  // namespace torven::testing
