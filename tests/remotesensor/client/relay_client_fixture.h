// The relay client add-in in this process, under a remote-desktop client
// played by the test: the add-in registers with a scripted entry-point table,
// the test raises its events, delivers server requests in chunks and reads
// what the add-in writes. The client PC's provider is the fake provider,
// named by the relay table.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "bioapi/biospi.h"
#include "platform/channel_addin.h"
#include "platform/result.h"
#include "platform/module_loader.h"
#include "remotesensor/client/relay_client.h"
#include "remotesensor/protocol/vc_data.h"
#include "remotesensor/protocol/vc_message.h"
#include "tests/bioframework/fake_provider/fake_provider_control.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::testing {

inline constexpr BioAPI_UUID kClientProvider = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                                0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};

struct WrittenMessage {
  remotesensor::VCMessageHeader header;
  std::vector<std::uint8_t> payload;
};

// A server process as the requests name it.
struct ServerProcess {
  std::uint32_t session_id = 2;
  std::uint32_t process_id = 100;
  std::uint32_t thread_id = 1;
};

class RelayClientTest : public MachineRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Raises the connected event (the add-in opens its channel).
  void Connect();
  void Disconnect();

  // Delivers a request in chunks of 1600 bytes.
  void Deliver(std::uint32_t sequence, remotesensor::VCDataType type, const ServerProcess& from,
               const CSecureBuffer& payload);
  void Request(std::uint32_t sequence, remotesensor::VCDataType type, const ServerProcess& from,
               const remotesensor::CVCData& message);
  // Delivers a whole message, header and payload, in chunks of 1600 bytes.
  void DeliverMessage(std::span<const std::uint8_t> message);

  // The next message the add-in wrote of `type` (and `sequence` when given),
  // waiting up to 10 s of real time.
  std::optional<WrittenMessage> Written(remotesensor::VCDataType type,
                                        std::optional<std::uint32_t> sequence = std::nullopt);
  // True when nothing of `type` is written within 200 ms of real time.
  bool NothingWritten(remotesensor::VCDataType type);

  // Loads and attaches `process` with attach handle `handle`; the replies' results.
  BioAPI_RETURN LoadAs(const ServerProcess& process);
  BioAPI_RETURN AttachAs(const ServerProcess& process, BioAPI_HANDLE handle);
  // Reads the result of a reply (first uint32).
  static BioAPI_RETURN ResultOf(const WrittenMessage& reply);

  // While `refuse`, the client's write function refuses every write,
  // leaving `reason` as the thread's last error when it is not 0.
  void RefuseWrites(bool refuse, platform::Win32Error reason = 0);

  // Writes are completed by the test: the add-in's sender waits until then.
  void HoldWrites();
  // Completes (11) or cancels (12) every held write; later writes are held
  // again when `keep_holding`.
  void FinishHeldWrites(std::uint32_t event, bool keep_holding = false);

  FakeBspControl& fake() { return *fake_; }
  remotesensor::client::CRelayClient& client() { return remotesensor::client::RelayClient(); }

 private:
  std::unique_ptr<platform::Module> fake_module_;
  FakeBspControl* fake_ = nullptr;
};

}  // namespace torven::testing
